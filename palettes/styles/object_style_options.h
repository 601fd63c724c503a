// The state behind the Object Style Options dialog: the style's parameters
// (every attribute but the name and the parent may be absent, which means
// the style says nothing about it and inherits it), the object the engine's
// create and edit operations take, the dialog's sections, the typed texts
// of its nine number fields, the Based On and swatch choices, the settings
// summary and the name a new style starts with. One model a run of the
// dialog; plain C++, main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "palettes/styles/style_rows.h"
#include "palettes/styles/style_values.h"

namespace vxm::palettes {

struct VXMObjStyleParams {
  std::string name;
  std::string basedOn;
  std::optional<bool> enableFill;
  std::optional<bool> enableStroke;
  std::optional<bool> enableStrokeAndCorner;
  std::optional<bool> nonprinting;
  std::optional<std::string> fillRef;
  std::optional<double> fillTint;
  std::optional<bool> overprintFill;
  std::optional<std::string> strokeRef;
  std::optional<double> strokeTint;
  std::optional<double> strokeWeight;
  std::optional<bool> overprintStroke;
  std::optional<std::string> strokeAlignment;
  std::optional<double> miterLimit;
  std::optional<std::string> endCap;
  std::optional<std::string> endJoin;
  std::optional<std::string> cornerOption;
  std::optional<double> cornerRadius;
  std::optional<std::string> tlCornerOption;
  std::optional<double> tlCornerRadius;
  std::optional<std::string> trCornerOption;
  std::optional<double> trCornerRadius;
  std::optional<std::string> blCornerOption;
  std::optional<double> blCornerRadius;
  std::optional<std::string> brCornerOption;
  std::optional<double> brCornerRadius;
  bool operator==(const VXMObjStyleParams&) const = default;

  // "name" and "basedOn" always; flags and numbers whenever present; texts
  // only when present and not empty. No other key.
  nlohmann::json engineDictionary() const;
  // The empty value without a row; else the row's name and parent and the
  // attributes it declares itself (its resolved fill, stroke and corner
  // fields do not seed the dialog).
  static VXMObjStyleParams fromRow(const VXMObjectStyleRow* row);
};

// "Object Style " and the smallest whole number from 1 that no row's name
// spells exactly.
std::string defaultObjectStyleName(const std::vector<VXMObjectStyleRow>& rows);

enum class VXMObjStyleSection { general, fill, stroke, corners };
// "General", "Fill", "Stroke", "Stroke & Corner Options".
std::string objStyleSectionTitle(VXMObjStyleSection section);
std::optional<VXMObjStyleSection> objStyleSectionFromTitle(const std::string& title);
// The category switch a section row carries (none for General).
std::optional<bool>* objStyleSectionSwitch(VXMObjStyleSection section, VXMObjStyleParams& params);
// A category switch's help text for a state.
std::string objStyleCategoryHelp(VXMObjStyleSection section, std::optional<bool> value);

// What the dialog hands back on OK, or nothing on Cancel.
struct VXMObjStyleDialogResult {
  VXMObjStyleParams params;
  bool applyToSelection = false;
};

class VXMObjStyleOptionsModel {
 public:
  // An empty `basedOn` becomes the none row's id (left empty without one);
  // the field texts are filled from the parameters.
  VXMObjStyleOptionsModel(VXMObjStyleParams params, std::vector<VXMObjectStyleRow> styles,
                          std::vector<VXMCharStyleSwatch> swatches, bool isNew, bool canApplyToSelection,
                          std::optional<std::string> editingID);

  VXMObjStyleParams params;
  VXMObjStyleSection section = VXMObjStyleSection::general;
  bool applyToSelection = false;
  std::map<std::string, std::string> text;
  const std::vector<VXMObjectStyleRow> styles;
  const std::vector<VXMCharStyleSwatch> swatches;
  const bool isNew;
  const bool canApplyToSelection;
  const std::optional<std::string> editingID;

  // The nine number field keys, in commit order.
  static const std::vector<std::string>& numericKeys();
  // The texts from the parameters: a whole number as its digits, any other by "%g", none as "".
  void refreshTexts();
  // Each field text into its number (empty makes it absent, an unreadable
  // text leaves it), then the texts refreshed.
  void commitNumericFields();
  // Commits the texts, then shows the section (also the one shown).
  void selectSection(VXMObjStyleSection s);
  bool nameIsValid() const;
  std::vector<VXMStyleOption> basedOnChoices() const;
  std::vector<VXMStyleOption> swatchChoices(const std::optional<std::string>& current) const;
  std::string settingsSummary() const;

 private:
  std::optional<double>* numberField(const std::string& key);
};

}  // namespace vxm::palettes

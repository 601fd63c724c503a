// The state behind the Character and Paragraph Style Options dialogs: the
// style's parameters (every attribute but the name and the parent may be
// absent, which means the style says nothing about it), the typed texts of
// the number fields, the option lists of the pickers, the settings summary
// and a colour made with New Colour that becomes a swatch on OK; also the
// parameters objects the engine's create and edit operations take. One
// model a run of the dialog; plain C++, main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "palettes/styles/style_rows.h"
#include "palettes/styles/style_values.h"

namespace vxm::palettes {

// Leading in points, or automatic.
struct VXMCharStyleLeading {
  bool isAuto = false;
  double points = 0;
  static VXMCharStyleLeading automatic() { return {true, 0}; }
  static VXMCharStyleLeading of(double points) { return {false, points}; }
  bool operator==(const VXMCharStyleLeading& o) const { return isAuto == o.isAuto && (isAuto || points == o.points); }
};

struct VXMCharStyleParams {
  std::string name;
  std::string basedOn;
  std::optional<std::string> font;
  std::optional<std::string> fontStyle;
  std::optional<double> size;
  std::optional<VXMCharStyleLeading> leading;
  std::optional<std::string> kerning;
  std::optional<double> tracking;
  std::optional<std::string> caseValue;
  std::optional<std::string> position;
  std::optional<bool> underline;
  std::optional<bool> strikeThrough;
  std::optional<bool> ligatures;
  std::optional<bool> noBreak;
  std::optional<double> hScale;
  std::optional<double> vScale;
  std::optional<double> baselineShift;
  std::optional<double> skew;
  std::optional<std::string> language;
  std::optional<std::string> fillRef;
  std::optional<double> fillTint;
  std::optional<std::string> strokeRef;
  std::optional<double> strokeTint;
  std::optional<double> strokeWeight;
  std::optional<bool> overprintFill;
  std::optional<bool> overprintStroke;
  std::optional<double> miterLimit;
  std::optional<std::string> strokeAlignment;
  bool operator==(const VXMCharStyleParams&) const = default;

  // "name" and "basedOn" always; texts only when not empty; numbers and flags
  // whenever present; leading as "Auto" or a number.
  nlohmann::json jsonObject() const;
  // Every field but the name and the parent from the attribute texts.
  void readOwnAttributes(const VXMStyleAttributes& own);
  // The empty parameters with the attributes read.
  static VXMCharStyleParams fromAttributes(const VXMStyleAttributes& own);
  // A new style's (all empty), or the row's name, parent and own attributes.
  static VXMCharStyleParams fromRow(const VXMCharacterStyleRow* row);
};

struct VXMParaStyleParams {
  std::string name;
  std::string basedOn;
  VXMCharStyleParams chars;
  std::optional<std::string> justification;
  std::optional<double> leftIndent;
  std::optional<double> rightIndent;
  std::optional<double> firstLineIndent;
  std::optional<double> lastLineIndent;
  std::optional<double> spaceBefore;
  std::optional<double> spaceAfter;
  std::optional<double> autoLeading;
  std::optional<bool> hyphenation;
  bool operator==(const VXMParaStyleParams&) const = default;

  // One flat object: the character keys at the top level beside the paragraph ones.
  nlohmann::json jsonObject() const;
  static VXMParaStyleParams fromRow(const VXMParagraphStyleRow* row);
};

enum class VXMStyleSection { general, basic, advanced, indents, colour };
std::string styleSectionTitle(VXMStyleSection section);
std::optional<VXMStyleSection> styleSectionFromTitle(const std::string& title);

// Where the font pickers' names come from (the installed fonts unless a test sets its own).
struct VXMStyleFontSource {
  std::function<std::vector<std::string>()> families;
  std::function<std::vector<std::string>(const std::string&)> familyStyles;
  static VXMStyleFontSource installed();
};

// What both dialogs share: everything but the parameters' record and the style list.
class VXMStyleOptionsModel {
 public:
  virtual ~VXMStyleOptionsModel() = default;

  VXMStyleSection section = VXMStyleSection::general;
  bool applyToSelection = false;
  std::map<std::string, std::string> text;
  std::vector<VXMCharStyleSwatch> swatches;
  std::vector<VXMCharStyleLanguage> languages;
  bool isNew = true;
  bool canApplyToSelection = false;
  std::optional<std::string> editingID;
  bool showColorPicker = false;
  std::optional<VXMPendingSwatchMint> pendingFillMint;
  VXMStyleFontSource fonts = VXMStyleFontSource::installed();
  // Called after every change the model makes itself (the dialog redraws).
  std::function<void()> changed;

  // The character half being edited, and the style's own name and parent.
  virtual VXMCharStyleParams& chars() = 0;
  const VXMCharStyleParams& chars() const { return const_cast<VXMStyleOptionsModel*>(this)->chars(); }
  virtual std::string& styleName() = 0;
  virtual std::string& styleBasedOn() = 0;
  // The sections of the dialog in list order.
  virtual std::span<const VXMStyleSection> sections() const = 0;
  virtual std::vector<VXMStyleOption> basedOnOptions() const = 0;
  virtual std::string settingsSummary() const = 0;
  // The field texts from the parameters, and the texts back into them.
  virtual void loadTexts();
  virtual void commitTexts();

  // The style name trimmed of white space is not empty.
  bool hasName() const;
  // Commits the texts, then shows the section.
  void selectSection(VXMStyleSection s);
  // The text of a field key (empty when there is none) and its setter (the parameters do not change).
  std::string fieldText(const std::string& key) const;
  void setFieldText(const std::string& key, const std::string& value);

  std::vector<VXMStyleOption> kerningOptions() const;
  std::vector<VXMStyleOption> languageOptions() const;
  std::vector<VXMStyleOption> strokeSwatchOptions() const;
  std::vector<std::string> fontFamilyNames() const;
  std::vector<std::string> fontStyleNames() const;
  // The New Colour result: the pending colour, one placeholder swatch and the fill pointing at it.
  void stageNewFillColour(const std::string& hex, const std::optional<std::vector<double>>& cmyk);
  // The pending colour when the fill still names the placeholder, else none.
  std::optional<VXMPendingSwatchMint> resultFillMint() const;

 protected:
  void notify() {
    if (changed) changed();
  }
  // Items 2 to 27 of the summary (from the character half); `afterLeading` goes right after the leading item.
  void appendCharacterSummary(std::vector<std::string>& items, const std::optional<std::string>& afterLeading) const;
};

class VXMCharStyleOptionsModel : public VXMStyleOptionsModel {
 public:
  VXMCharStyleParams params;
  std::vector<VXMCharacterStyleRow> styles;

  VXMCharStyleParams& chars() override { return params; }
  std::string& styleName() override { return params.name; }
  std::string& styleBasedOn() override { return params.basedOn; }
  std::span<const VXMStyleSection> sections() const override;
  std::vector<VXMStyleOption> basedOnOptions() const override;
  std::string settingsSummary() const override;
};

class VXMParaStyleOptionsModel : public VXMStyleOptionsModel {
 public:
  VXMParaStyleParams params;
  std::vector<VXMParagraphStyleRow> styles;

  VXMCharStyleParams& chars() override { return params.chars; }
  std::string& styleName() override { return params.name; }
  std::string& styleBasedOn() override { return params.basedOn; }
  std::span<const VXMStyleSection> sections() const override;
  std::vector<VXMStyleOption> basedOnOptions() const override;
  std::string settingsSummary() const override;
  void loadTexts() override;
  void commitTexts() override;
  // One of the seventeen number fields ("size" ... "miterLimit" of the
  // character half, "autoLeading" ... "spaceAfter" of the paragraph); other keys do nothing.
  void commitNumericField(const std::string& key);
};

}  // namespace vxm::palettes

// The view model of the Object Styles palette: the active document's object
// styles and swatches (read one after another; an answer for a load key that
// is no longer current is dropped), the style the selected objects are on as
// the engine reports it, whether objects are selected, the selected row, each
// row's look and tooltip, and putting the selection on a style (a refusal
// hands back the alert's title and text). Plain C++ over the editor-engine
// interface; main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "palettes/styles/object_style_options.h"
#include "palettes/styles/style_rows.h"
#include "palettes/styles/style_values.h"

class VXMEditorEngine;

namespace vxm::palettes {

// How an object style row looks in the list.
struct VXMObjectStyleRowLook {
  std::string label;
  bool plainWeight = false;  // a built-in row
  std::string summary;
  bool applied = false;
  bool selected = false;
  bool dimmed = false;
  std::optional<VXMStyleRGB> fillChip;
  std::optional<VXMStyleRGB> strokeChip;
  bool warning = false;
  std::string tooltip;
};

// "[None]", "[Basic Graphics Frame]", "[Basic Text Frame]", "[Basic Grid]", else the name.
std::string objectStyleDisplayName(const VXMObjectStyleRow& row);
bool objectStyleIsBuiltIn(const VXMObjectStyleRow& row);

// Made with std::make_shared: engine answers hold it weakly.
class VXMObjectStylesModel : public std::enable_shared_from_this<VXMObjectStylesModel> {
 public:
  std::vector<VXMObjectStyleRow> styles;
  std::vector<VXMCharStyleSwatch> swatches;
  bool loaded = false;
  std::optional<std::string> selectedID;
  std::string appliedID;
  bool hasSelection = false;
  std::function<void()> changed;

  const std::string& loadKey() const { return loadKey_; }
  void setLoadKey(std::string key) { loadKey_ = std::move(key); }

  // `loaded` false; the list, then the swatches (a failing operation reads as
  // "[]"); `loaded` true, a selection whose row has gone cleared, then the
  // applied style. No engine: empty lists and no applied style.
  void loadStyles(const std::shared_ptr<VXMEditorEngine>& engine, std::function<void()> done = {});
  // The engine's applied style (empty when the call fails); a reported style means objects are selected.
  void refreshAppliedStyle(const std::shared_ptr<VXMEditorEngine>& engine, std::function<void()> done = {});
  // The canvas selection changed: objects selected or not, then the applied style again.
  void selectionChanged(bool selected, const std::shared_ptr<VXMEditorEngine>& engine);

  VXMObjectStyleRowLook look(const VXMObjectStyleRow& row) const;
  std::string rowHelp(const VXMObjectStyleRow& row) const;
  bool canCreate() const { return loaded && !styles.empty(); }

  // A click: selects the row; with objects selected, puts them on its style.
  void rowClicked(const VXMObjectStyleRow& row, const std::shared_ptr<VXMEditorEngine>& engine,
                  std::function<void(std::string title, std::string detail)> refused);
  // Puts the selection on the style: accepted or a no-op refreshes the
  // applied style; otherwise `refused` with "The object style was not
  // applied." and the alert's informative text.
  void applyStyle(const VXMObjectStyleRow& row, const std::shared_ptr<VXMEditorEngine>& engine,
                  std::function<void(std::string title, std::string detail)> refused);

  // The options dialog, run modally: the parameters to start from, the
  // styles and swatches, whether the style is new, whether objects are
  // selected, the id being edited; the result of OK or none.
  using OptionsDialog = std::function<std::optional<VXMObjStyleDialogResult>(
      const VXMObjStyleParams& params, const std::vector<VXMObjectStyleRow>& styles,
      const std::vector<VXMCharStyleSwatch>& swatches, bool isNew, bool canApplyToSelection,
      const std::optional<std::string>& editingID)>;
  // The create flow without a row, the edit flow with one: the dialog seeded
  // from the row (a new style: the next free "Object Style N", based on the
  // none row, fill and stroke on), the engine's create or edit of what OK
  // gave; a success reads the list again, selects the written style and,
  // when asked, puts the selection on it; a "noop" ends quietly; a refusal
  // calls `refusedModal` (which returns once the alert is dismissed) and
  // opens the dialog again with the values entered. Cancel ends it.
  // `finished` runs once the flow has ended.
  void openStyleOptions(const std::optional<VXMObjectStyleRow>& row, const std::shared_ptr<VXMEditorEngine>& engine,
                        OptionsDialog dialog, std::function<void(std::string title, std::string detail)> refusedModal,
                        std::function<void()> finished = {});

 private:
  void notify() {
    if (changed) changed();
  }
  std::string loadKey_;
};

}  // namespace vxm::palettes

// The view models of the Character Styles and Paragraph Styles palettes: the
// loaded rows, swatches and languages of the active document (read one after
// another from its engine; an answer for a load key that is no longer current
// is dropped), the selection, what each row shows for the canvas's text
// editing state, applying a row through the canvas, and the write of a
// confirmed dialog (a new colour made a swatch first, then create or edit,
// then a reload, the selection and an optional apply, or the refusal text).
// Plain C++ over the editor-engine interface; main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "palettes/styles/style_options_model.h"
#include "palettes/styles/style_rows.h"

class VXMEditorEngine;

namespace vxm::palettes {

// What the palettes ask of the canvas (the document's canvas view).
class VXMStyleCanvas {
 public:
  virtual ~VXMStyleCanvas() = default;
  virtual bool hasCharRange() const = 0;
  virtual bool applyCharStyle(const VXMStyleTwin& style) = 0;
  virtual bool hasParagraph() const = 0;
  virtual bool applyParagraphStyle(const VXMStyleTwin& para, const VXMStyleTwin& chars) = 0;
};

// The reply of a create or edit, members of the wrong type counting as absent.
struct VXMStyleWriteReply {
  bool ok = false;
  std::optional<std::string> self;
  bool noop = false;
  std::optional<std::string> error;
  static VXMStyleWriteReply from(const nlohmann::json& reply);
  // The alert's informative text: the error without a leading "idml: ", "The
  // document refused the change." when that is empty, "The style could not be
  // written." without an error.
  std::string refusalText() const;
};

// How a row looks in the list.
struct VXMStyleRowLook {
  std::string label;
  bool plainWeight = false;  // the none and basic rows
  std::string summary;
  std::optional<VXMStyleRGB> chip;
  bool warning = false;
  bool selected = false;
  bool applied = false;
  bool overrideMark = false;
  bool applicable = false;
  bool dimmed = false;
  std::string tooltip;
  bool editable = false;  // not the none row
};

enum class VXMStyleKind { character, paragraph };

// The list, its loads and its writes; Row is VXMCharacterStyleRow or VXMParagraphStyleRow.
// Made with std::make_shared: engine answers hold it weakly.
template <class Row>
class VXMStyleListModel : public std::enable_shared_from_this<VXMStyleListModel<Row>> {
 public:
  using Params = std::conditional_t<std::is_same_v<Row, VXMCharacterStyleRow>, VXMCharStyleParams, VXMParaStyleParams>;
  static constexpr VXMStyleKind kind =
      std::is_same_v<Row, VXMCharacterStyleRow> ? VXMStyleKind::character : VXMStyleKind::paragraph;

  std::vector<Row> styles;
  std::vector<VXMCharStyleSwatch> swatches;
  std::vector<VXMCharStyleLanguage> languages;
  bool loaded = false;
  std::optional<std::string> selectedID;
  // After every change of the states above.
  std::function<void()> changed;

  // The identity of the current load ("<document>#<ready generation>"); a
  // load's answers are dropped once another key is current.
  const std::string& loadKey() const { return loadKey_; }
  void setLoadKey(std::string key) { loadKey_ = std::move(key); }

  // The load: `loaded` false, then the style list, the swatches and the
  // languages in turn (a failing operation reads as "[]"), then `loaded`
  // true and a selection whose row has gone cleared; no engine: empty lists,
  // loaded. `done` runs when the load finished (not when it was dropped).
  void reload(const std::shared_ptr<VXMEditorEngine>& engine, std::function<void()> done = {});

  // The row's look for the canvas's text-editing facts.
  VXMStyleRowLook look(const Row& row, const VXMStyleCaretFacts& facts) const;
  // The id of the style at the caret while text is edited, else empty.
  std::string appliedStyleRef(const VXMStyleCaretFacts& facts) const;
  // The creation controls: a finished load with at least one row.
  bool canCreate() const { return loaded && !styles.empty(); }

  // A click: selects the row, and applies it when it was applicable.
  void select(const Row& row, bool applicable, VXMStyleCanvas* canvas);
  // Sends the row's twins to the canvas when it has text to take them.
  static bool apply(const Row& row, VXMStyleCanvas* canvas);

  // The dialog's starting parameters (a new style: the first free name, and
  // the parent the palette proposes).
  Params startingParams(const Row* row) const;
  // The id of the first none row (empty without one).
  std::string firstNoneId() const;

  // What a confirmed dialog hands back.
  struct Submission {
    Params params;
    bool applyToSelection = false;
    std::optional<VXMPendingSwatchMint> pendingFillMint;
  };
  // The write after OK. On success: reload, select the written id, apply it
  // when asked; a no-op ends quietly; a refusal calls `refused` with the
  // alert's text and the parameters as submitted (a new colour replaced by
  // its swatch or dropped). `finished` runs at every end but a refusal.
  void submit(const std::shared_ptr<VXMEditorEngine>& engine, Submission submission,
              std::optional<std::string> editingId, std::function<VXMStyleCanvas*()> canvas,
              std::function<void(std::string message, Params params)> refused, std::function<void()> finished = {});

 private:
  void notify() {
    if (changed) changed();
  }
  std::string loadKey_;
};

using VXMCharacterStylesModel = VXMStyleListModel<VXMCharacterStyleRow>;
using VXMParagraphStylesModel = VXMStyleListModel<VXMParagraphStyleRow>;

extern template class VXMStyleListModel<VXMCharacterStyleRow>;
extern template class VXMStyleListModel<VXMParagraphStyleRow>;

}  // namespace vxm::palettes

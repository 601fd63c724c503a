/*
 * Keeps the list of object styles in step with the engine and sends the user's clicks and edits
 * back to it through asynchronous calls. A load is a chain: the styles, then the swatches, then
 * the style the selection is on. A click on a row applies its style if there is a selection; the
 * create and edit flow runs the dialog, writes the result, reloads and may then apply it. Reply
 * callbacks hold the model weakly, and a load's replies are also dropped once loadKey_ has
 * changed. The model must be owned by a shared_ptr, as shared_from_this needs one.
 */
#include "palettes/styles/object_styles_model.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engines/core/editor_engine.h"

namespace vxm::palettes {

std::string objectStyleDisplayName(const VXMObjectStyleRow& row) {
  if (row.isNone) return "[None]";
  if (row.isBasicGraphics) return "[Basic Graphics Frame]";
  if (row.isBasicText) return "[Basic Text Frame]";
  if (row.isBasicGrid) return "[Basic Grid]";
  return row.name;
}

// True for the none row as well, which is why rowHelp tests isNone before asking this.
bool objectStyleIsBuiltIn(const VXMObjectStyleRow& row) {
  return row.isNone || row.isBasicGraphics || row.isBasicText || row.isBasicGrid;
}

// With an engine, the old rows stay in place with loaded false until the first reply arrives. done
// runs after the last step of the chain; a reply that current() rejects ends the chain without it.
void VXMObjectStylesModel::loadStyles(const std::shared_ptr<VXMEditorEngine>& engine, std::function<void()> done) {
  loaded = false;
  notify();
  if (!engine) {
    styles.clear();
    swatches.clear();
    appliedID.clear();
    loaded = true;
    notify();
    if (done) done();
    return;
  }
  std::weak_ptr<VXMObjectStylesModel> weak = shared_from_this();
  std::weak_ptr<VXMEditorEngine> weakEngine = engine;
  const std::string key = loadKey_;
  // Gives the model only if it still exists and still has the key the load began with, so a late
  // reply cannot overwrite the lists of a newer key.
  auto current = [weak, key]() -> std::shared_ptr<VXMObjectStylesModel> {
    auto self = weak.lock();
    return self && self->loadKey_ == key ? self : nullptr;
  };
  // Defined before the styles request because the reply to that request has to pass it on. A
  // failed read is parsed as "[]" and so still finishes the load.
  auto swatchesRead = [current, weakEngine, done](VXMResult<std::string> answer) {
    auto self = current();
    if (!self) return;
    self->swatches = parseStyleSwatchesJSON(answer.ok() ? answer.value() : std::string("[]"));
    self->loaded = true;
    // A remembered selection may name a style that the reload no longer lists, so it is checked
    // now that the new rows are in.
    if (self->selectedID && std::none_of(self->styles.begin(), self->styles.end(), [&](const VXMObjectStyleRow& r) {
          return r.id == *self->selectedID;
        }))
      self->selectedID.reset();
    self->notify();
    self->refreshAppliedStyle(weakEngine.lock(), done);
  };
  engine->js_object_styles_a([current, weakEngine, swatchesRead](VXMResult<std::string> answer) {
    auto self = current();
    if (!self) return;
    self->styles = objectStyleRows(answer.ok() ? answer.value() : std::string("[]"));
    self->notify();
    // With the engine gone, the swatch step is run directly with an empty list; otherwise loaded
    // would stay false and done would not run.
    if (auto e = weakEngine.lock())
      e->js_swatch_get_library_a(swatchesRead);
    else
      swatchesRead(VXMResult<std::string>(std::string("[]")));
  });
}

void VXMObjectStylesModel::refreshAppliedStyle(const std::shared_ptr<VXMEditorEngine>& engine,
                                               std::function<void()> done) {
  if (!engine) {
    appliedID.clear();
    notify();
    if (done) done();
    return;
  }
  std::weak_ptr<VXMObjectStylesModel> weak = shared_from_this();
  const std::string key = loadKey_;
  engine->js_object_style_current_a([weak, key, done](VXMResult<std::string> answer) {
    auto self = weak.lock();
    if (!self || self->loadKey_ != key) return;
    self->appliedID = answer.ok() ? answer.value() : std::string();
    // An applied id implies a selection, but an empty one proves nothing, as it also stands for a
    // failed read, so it leaves the flag as it was.
    if (!self->appliedID.empty()) self->hasSelection = true;
    self->notify();
    if (done) done();
  });
}

void VXMObjectStylesModel::selectionChanged(bool selected, const std::shared_ptr<VXMEditorEngine>& engine) {
  hasSelection = selected;
  notify();
  refreshAppliedStyle(engine);
}

VXMObjectStyleRowLook VXMObjectStylesModel::look(const VXMObjectStyleRow& row) const {
  VXMObjectStyleRowLook l;
  l.label = objectStyleDisplayName(row);
  l.plainWeight = objectStyleIsBuiltIn(row);
  l.summary = row.summary();
  l.applied = row.id == appliedID;
  l.selected = selectedID && *selectedID == row.id;
  l.dimmed = !hasSelection && loaded;
  if (row.fillHex) l.fillChip = styleSwatchColor(*row.fillHex);
  // Needs a weight above zero as well as a colour: a stroke colour with weight 0 or no weight
  // shows no chip.
  if (row.strokeHex && row.strokeWeight && *row.strokeWeight > 0) l.strokeChip = styleSwatchColor(*row.strokeHex);
  l.warning = !row.unpainted.empty();
  l.tooltip = rowHelp(row);
  return l;
}

std::string VXMObjectStylesModel::rowHelp(const VXMObjectStyleRow& row) const {
  std::vector<std::string> lines;
  if (row.isNone)
    lines.push_back("[None] \u2014 the document's built-in \u201Cno object style\u201D, and the root of every Based On chain");
  else if (objectStyleIsBuiltIn(row))
    lines.push_back(objectStyleDisplayName(row) + " \u2014 a built-in of the file, spelled \u201C" + row.name +
                    "\u201D in the package. It can be edited like any other style.");
  else
    lines.push_back(row.name);
  if (std::string s = row.summary(); !s.empty()) lines.push_back(s);
  if (!row.basedOn.empty()) lines.push_back("Based on " + row.basedOn);
  if (!row.unpainted.empty()) {
    std::string names;
    for (size_t i = 0; i < row.unpainted.size(); ++i) names += (i ? ", " : "") + row.unpainted[i];
    lines.push_back("Stored and saved, but not drawn by this build's canvas: " + names + ".");
  }
  if (row.id == appliedID) lines.push_back("This is the style the selection is on.");
  lines.push_back(hasSelection ? "Click to put the selected objects on this style. Their own fill / stroke / corner "
                                 "overrides for what the style declares are cleared, so the style really answers for "
                                 "them."
                               : "Select an object on the canvas to apply this style to it.");
  if (!row.isNone) lines.push_back("Double-click to edit this style.");
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// selectedID marks the row clicked and appliedID the style the engine reports, so without a
// selection a click moves only the first.
void VXMObjectStylesModel::rowClicked(const VXMObjectStyleRow& row, const std::shared_ptr<VXMEditorEngine>& engine,
                                      std::function<void(std::string, std::string)> refused) {
  selectedID = row.id;
  notify();
  if (hasSelection) applyStyle(row, engine, std::move(refused));
}

void VXMObjectStylesModel::applyStyle(const VXMObjectStyleRow& row, const std::shared_ptr<VXMEditorEngine>& engine,
                                      std::function<void(std::string, std::string)> refused) {
  if (!engine) return;
  std::weak_ptr<VXMObjectStylesModel> weak = shared_from_this();
  std::weak_ptr<VXMEditorEngine> weakEngine = engine;
  engine->js_object_style_apply_a(row.id, [weak, weakEngine, refused](VXMResult<VXMJSON> answer) {
    // A failed call is turned into the shape of a refusal, so both take the same path below.
    const VXMJSON reply =
        answer.ok() ? answer.value() : VXMJSON{{"ok", false}, {"error", "The style could not be applied."}};
    auto self = weak.lock();
    if (!self) return;
    const bool ok = reply.is_object() && jsonFlag(reply, "ok").value_or(false);
    const bool noop = reply.is_object() && jsonFlag(reply, "noop").value_or(false);
    // A noop counts as success here. The applied id is read back from the engine, not taken from
    // the row.
    if (ok || noop) return self->refreshAppliedStyle(weakEngine.lock());
    const std::string detail =
        reply.is_object() ? jsonText(reply, "error").value_or("The style could not be applied.")
                          : std::string("The style could not be applied.");
    if (refused) refused("The object style was not applied.", styleRefusalDetail(detail));
  });
}

namespace {

constexpr const char* kObjectStylesNotWritten = "The style could not be written.";

// One run of the create or edit flow; it keeps the engine and the row it
// started with.
struct ObjectStylesFlow : std::enable_shared_from_this<ObjectStylesFlow> {
  // Held weakly so that a waiting flow does not keep the model or the engine alive; the flow
  // itself lives on through the shared pointer in its pending reply.
  std::weak_ptr<VXMObjectStylesModel> model;
  std::weak_ptr<VXMEditorEngine> engine;
  std::optional<VXMObjectStyleRow> row;
  VXMObjectStylesModel::OptionsDialog dialog;
  std::function<void(std::string, std::string)> refused;
  std::function<void()> finished;

  void end() {
    if (finished) finished();
  }

  void open(const VXMObjStyleParams& params) {
    auto m = model.lock();
    if (!m) return end();
    const std::optional<std::string> editing = row ? std::optional<std::string>(row->id) : std::nullopt;
    auto result = dialog(params, m->styles, m->swatches, !row, m->hasSelection, editing);
    if (!result) return end();
    // Locked only after the dialog has returned, since the engine can go away while it is open. In
    // that case a made-up refusal goes through replied, just like a real one.
    auto e = engine.lock();
    auto self = shared_from_this();
    auto replied = [self, result = *result](VXMResult<VXMJSON> answer) { self->replied(result, std::move(answer)); };
    if (!e) return replied(VXMResult<VXMJSON>(VXMJSON{{"ok", false}, {"error", kObjectStylesNotWritten}}));
    const VXMJSON object = result->params.engineDictionary();
    if (row)
      e->js_object_style_edit_a(row->id, object, replied);
    else
      e->js_object_style_create_a(object, replied);
  }

  void replied(const VXMObjStyleDialogResult& result, VXMResult<VXMJSON> answer) {
    const VXMJSON reply =
        answer.ok() && answer.value().is_object() ? answer.value() : VXMJSON{{"ok", false}, {"error", kObjectStylesNotWritten}};
    auto m = model.lock();
    if (!m) return end();
    if (jsonFlag(reply, "ok").value_or(false)) {
      // The id of the written style comes from the reply; an edit can fall back on its row, but a
      // create without an id selects and applies nothing.
      std::optional<std::string> written = jsonText(reply, "self");
      if (!written && row) written = row->id;
      auto self = shared_from_this();
      // The reload comes first because applying needs the row as it now stands in styles, and a
      // newly created style is not in the list before that.
      m->loadStyles(engine.lock(), [self, written, apply = result.applyToSelection] {
        auto me = self->model.lock();
        if (me && written) {
          me->selectedID = *written;
          if (me->changed) me->changed();
          if (apply) {
            auto it = std::find_if(me->styles.begin(), me->styles.end(),
                                   [&](const VXMObjectStyleRow& r) { return r.id == *written; });
            if (it != me->styles.end()) me->applyStyle(*it, self->engine.lock(), self->refused);
          }
        }
        // Ends the flow without waiting for the answer to applyStyle.
        self->end();
      });
      return;
    }
    if (jsonFlag(reply, "noop").value_or(false)) return end();
    const std::optional<std::string> error = jsonText(reply, "error");
    if (refused)
      refused(row ? "The object style was not changed." : "The object style was not created.",
              error ? styleRefusalDetail(*error) : std::string(kObjectStylesNotWritten));
    // A refusal reopens the dialog with the values just entered, so they are not lost; Cancel
    // there ends the flow.
    open(result.params);
  }
};

}  // namespace

void VXMObjectStylesModel::openStyleOptions(const std::optional<VXMObjectStyleRow>& row,
                                            const std::shared_ptr<VXMEditorEngine>& engine, OptionsDialog dialog,
                                            std::function<void(std::string, std::string)> refusedModal,
                                            std::function<void()> finished) {
  if (!engine || !dialog) {
    if (finished) finished();
    return;
  }
  auto flow = std::make_shared<ObjectStylesFlow>();
  flow->model = weak_from_this();
  flow->engine = engine;
  flow->row = row;
  flow->dialog = std::move(dialog);
  flow->refused = std::move(refusedModal);
  flow->finished = std::move(finished);
  VXMObjStyleParams params = VXMObjStyleParams::fromRow(row ? &*row : nullptr);
  // A new style starts with a free name, the none row as parent, and fill and stroke switched on;
  // the other attributes stay absent and are not written unless the dialog sets them.
  if (!row) {
    params.name = defaultObjectStyleName(styles);
    params.basedOn.clear();
    for (const auto& r : styles)
      if (r.isNone) {
        params.basedOn = r.id;
        break;
      }
    params.enableFill = true;
    params.enableStroke = true;
  }
  flow->open(params);
}

}  // namespace vxm::palettes

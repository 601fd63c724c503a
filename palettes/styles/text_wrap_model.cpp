/*
 * Reads the selection's wrap from the engine, derives which controls are usable, and sends edits
 * back. Each setter changes a copy of the state and gives it to apply, whose answer triggers
 * loadState, so the shown values come from a reading and not from the edit itself. Engine answers
 * lock a weak pointer first and do nothing once the model is gone.
 */
#include "palettes/styles/text_wrap_model.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engines/core/editor_engine.h"
#include "palettes/styles/style_values.h"

namespace vxm::palettes {

void VXMTextWrapModel::loadState() {
  std::shared_ptr<VXMEditorEngine> e = engine ? engine() : nullptr;
  if (!e) {
    state = {};
    // Counts as a finished reading, so statusLines reports that wrap is unavailable instead of
    // still reading.
    loaded = true;
    notify();
    return;
  }
  std::weak_ptr<VXMTextWrapModel> weak = shared_from_this();
  const std::string key = loadKey_;
  e->js_text_wrap_state_a([weak, key](VXMResult<std::string> answer) {
    auto self = weak.lock();
    // The key was copied when the request went out. If setLoadKey has changed it since, the answer
    // belongs to an earlier selection and is dropped without a notification.
    if (!self || self->loadKey_ != key) return;
    // The setters return at once while this is set, so replacing the state cannot be taken for an
    // edit.
    self->seeding = true;
    self->state = VXMTextWrapState::fromJSON(answer.ok() ? answer.value() : std::string(R"({"count":0})"));
    self->seeding = false;
    self->loaded = true;
    self->notify();
  });
}

bool VXMTextWrapModel::boxWrap() const {
  const auto m = mode();
  return m && textWrapModeIsBoxWrap(*m);
}

bool VXMTextWrapModel::highlighted(VXMTextWrapMode m) const {
  // An unrecognised mode lights the none button; a mixed selection lights no button.
  return !state.modeMixed && mode().value_or(VXMTextWrapMode::none) == m;
}

bool VXMTextWrapModel::topBottomEnabled() const {
  const auto m = mode();
  // Also true for the two jump modes, where left, right and side stay disabled because they
  // require a box wrap.
  return state.count >= 1 && !state.modeMixed && m && *m != VXMTextWrapMode::none;
}

std::vector<std::string> VXMTextWrapModel::statusLines() const {
  if (state.count < 1)
    return {loaded ? "A per-object text wrap is not available in this document.\nUse Type \u25B8 Wrap \u25B8 Make on a "
                     "drawing instead."
                   : "Reading the selection\u2026"};
  std::vector<std::string> lines;
  if (state.count >= 2)
    lines.push_back(std::to_string(state.count) + " objects selected \u2014 one change writes all of them, in one undo step.");
  if (state.mode == "ContourTextWrap")
    lines.push_back("Stored as a contour wrap; drawn here as the bounding box \u2014 this canvas computes no silhouette.");
  lines.push_back(
      "Contour Options and Include Inside Edges are not offered: they pick the silhouette a contour wrap follows, and "
      "none is computed here. The file's own settings for them are preserved.");
  return lines;
}

void VXMTextWrapModel::setMode(VXMTextWrapMode m) {
  if (state.count < 1 || seeding) return;
  VXMTextWrapState s = state;
  s.mode = std::string(textWrapModeRaw(m));
  s.modeMixed = false;
  // The invert control is disabled outside the box wraps, so a leftover true must not travel with
  // the new mode.
  if (!textWrapModeIsBoxWrap(m)) s.inverse = false;
  apply(s);
}

void VXMTextWrapModel::setInverse(bool on) {
  if (state.count < 1 || seeding) return;
  VXMTextWrapState s = state;
  s.inverse = on;
  s.inverseMixed = false;
  apply(s);
}

void VXMTextWrapModel::setOffset(VXMTextWrapEdge edge, double v) {
  if (state.count < 1 || seeding) return;
  // Written as a negation so that NaN is caught along with negatives; infinity needs the second
  // test. All of them become 0.
  if (!(v >= 0) || !std::isfinite(v)) v = 0;
  VXMTextWrapState s = state;
  if (linked) {
    s.top = s.left = s.bottom = s.right = v;
  } else {
    switch (edge) {
      case VXMTextWrapEdge::top: s.top = v; break;
      case VXMTextWrapEdge::left: s.left = v; break;
      case VXMTextWrapEdge::bottom: s.bottom = v; break;
      case VXMTextWrapEdge::right: s.right = v; break;
    }
  }
  s.offsetsMixed = false;
  apply(s);
}

void VXMTextWrapModel::setSide(const std::string& raw) {
  if (state.count < 1 || seeding || raw.empty()) return;
  VXMTextWrapState s = state;
  s.side = raw;
  // parameters() leaves the side out while it is marked mixed, so without this the chosen side
  // would not be sent.
  s.sideMixed = false;
  apply(s);
}

void VXMTextWrapModel::apply(VXMTextWrapState s) {
  std::shared_ptr<VXMEditorEngine> e = engine ? engine() : nullptr;
  if (!e) return;
  std::weak_ptr<VXMTextWrapModel> weak = shared_from_this();
  e->js_text_wrap_apply_a(s.parameters(), [weak](VXMResult<VXMJSON> answer) {
    auto self = weak.lock();
    if (!self) return;
    const std::optional<std::string> failure =
        textWrapAnswerFailure(answer.ok() ? std::optional<nlohmann::json>(answer.value()) : std::nullopt);
    // Runs after success and refusal alike, so a control showing a refused value is refreshed from
    // the engine.
    self->loadState();
    if (failure && self->refused) self->refused(styleRefusalDetail(*failure));
  });
}

}  // namespace vxm::palettes

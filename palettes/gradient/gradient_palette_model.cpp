/*
 * Keeps the gradient model and the document's selection in step, in both directions. Changes of
 * kind, stops or spread become one delayed write, slider drags become throttled previews, and
 * picked mesh corners are sent singly. The other way, autoLoad() reads the selection's gradient or
 * mesh into the model. Two guards stop the directions from chasing each other: syncing_ marks
 * changes that come from a load, and suppress_until_ holds off reloads of an unchanged selection
 * after an edit. Callbacks lock a weak pointer first, so answers that outlive the model are
 * dropped.
 */
#include "palettes/gradient/gradient_palette_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/values/colour/colour_values.h"
#include "app/values/swatches/swatch.h"
#include "engines/core/editor_engine.h"
#include "engines/panel/selected_panel.h"
#include "palettes/gradient/gradient_model.h"
#include "palettes/gradient/gradient_presets.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace vxm::palettes {

namespace {

using GradientPaletteWeak = std::weak_ptr<VXMGradientPaletteModel*>;

// Runs the work in a later main-queue turn while the model lives.
void gradientPaletteLater(const GradientPaletteWeak& weak, std::function<void(VXMGradientPaletteModel&)> work) {
  // The pointer is locked when the work runs, not when it is posted, so work still queued at the
  // model's destruction does nothing.
  platform::MainQueue::shared().post([weak, work = std::move(work)] {
    if (std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock()) work(**self);
  });
}

// A position in this copy is not an index into vm.stops(): with stops listed at 0, 1 and 0.5, the
// last has position 1 but list index 2. Stepping and the caption use positions; editing a stop
// uses selectedIndex().
std::vector<VXMGradientStop> gradientPaletteSorted(const VXMGradientVM& vm) {
  std::vector<VXMGradientStop> sorted = vm.stops();
  sortStopsByOffset(sorted);
  return sorted;
}

// The position in the sorted stops of the selected one.
std::optional<size_t> gradientPaletteSelectedPosition(const VXMGradientVM& vm,
                                                      const std::vector<VXMGradientStop>& sorted) {
  if (!vm.selected()) return std::nullopt;
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i].id == *vm.selected()) return i;
  return std::nullopt;
}

}  // namespace

VXMGradientPaletteModel::VXMGradientPaletteModel(VXMGradientVM& vm, VXMGradientPresetStore& presets, Ports ports)
    : vm_(vm), presets_(presets), ports_(std::move(ports)) {
  // The observer holds a plain this pointer, so the destructor has to remove it from the model,
  // which is only referenced here.
  observer_ = vm_.observe([this](VXMGradientVM::Field f) { onModelChange(int(f)); });
}

VXMGradientPaletteModel::~VXMGradientPaletteModel() {
  vm_.unobserve(observer_);
  if (live_apply_) live_apply_->cancel();
}

double VXMGradientPaletteModel::now() const { return platform::MainQueue::shared().clock(); }

bool VXMGradientPaletteModel::applyPending() const { return live_apply_ && !live_apply_->is_cancelled(); }

bool VXMGradientPaletteModel::hasSelection() const {
  // Calling an empty std::function throws, so the ports are tested before they are called, here
  // and in the methods below.
  if (!ports_.hasInfoModel || !ports_.hasInfoModel() || !ports_.panel) return false;
  const std::shared_ptr<const SVGSelectedPanel> panel = ports_.panel();
  return panel && panel->has_selection;
}

void VXMGradientPaletteModel::raiseSyncing() {
  // The model's setters publish synchronously, so the changes of a load made in this turn see the
  // flag and are not written back. It drops in a later turn of the queue.
  syncing_ = true;
  gradientPaletteLater(self_, [](VXMGradientPaletteModel& m) { m.syncing_ = false; });
}

void VXMGradientPaletteModel::onModelChange(int field) {
  // A changed selection and changed mesh fields cause no write here; mesh edits are sent by
  // meshCountChanged() and sendMeshCorner().
  switch (VXMGradientVM::Field(field)) {
    case VXMGradientVM::Field::kind:
    case VXMGradientVM::Field::spreadMethod:
    case VXMGradientVM::Field::stops: return requestApply(0);
    case VXMGradientVM::Field::angle:
    case VXMGradientVM::Field::conicalInner:
    case VXMGradientVM::Field::conicalOuter:
    case VXMGradientVM::Field::conicalFocus: return livePreviewChanged();
    default: return;
  }
}

void VXMGradientPaletteModel::setStrokeTarget(bool stroke) {
  if (stroke_ == stroke) return;
  stroke_ = stroke;
  // Fill and stroke of one element share the same panel key. Clearing it makes the selection look
  // new, so autoLoad() reads the other target even inside the suppression window.
  last_panel_key_.clear();
  autoLoad(ports_.hasInfoModel && ports_.hasInfoModel() && ports_.panel ? ports_.panel() : nullptr);
}

// ---- wire formats ----------------------------------------------------------------------------------------

nlohmann::json VXMGradientPaletteModel::gradientDictionary() const {
  nlohmann::json stops = nlohmann::json::array();
  // Sent in offset order because the model keeps added stops at the end of its list.
  for (const VXMGradientStop& s : gradientPaletteSorted(vm_))
    stops.push_back({{"offset", s.offset}, {"color", s.color}, {"opacity", s.opacity}});
  nlohmann::json d = nlohmann::json::object();
  d["target"] = targetName();
  d["type"] = vm_.kind();
  d["stops"] = std::move(stops);
  d["spreadMethod"] = vm_.spreadMethod();
  const std::string& kind = vm_.kind();
  // A radial gradient carries no angle.
  if (kind == "linear" || kind == "sweep" || kind == "conical") d["angle"] = normalizedGradientAngle(vm_.angle());
  if (kind == "conical") {
    d["startRadius"] = vm_.conicalInner() / 100;
    // The outer radius is sent as at least 1 percent: 0.5 goes out as 0.01, and 50 as 0.5. load()
    // multiplies the fractions back into percent.
    d["endRadius"] = (vm_.conicalOuter() <= 1 ? 1 : vm_.conicalOuter()) / 100;
    d["focusOffset"] = vm_.conicalFocus() / 100;
  }
  return d;
}

nlohmann::json VXMGradientPaletteModel::meshDictionary() const {
  nlohmann::json rows = nlohmann::json::array();
  for (const std::vector<std::string>& row : vm_.meshColors()) {
    nlohmann::json line = nlohmann::json::array();
    // The grid stores colours alone, so corners are sent fully opaque.
    for (const std::string& c : row) line.push_back({{"color", c}, {"opacity", 1}});
    rows.push_back(std::move(line));
  }
  return {{"target", targetName()}, {"rows", vm_.meshRows()}, {"cols", vm_.meshCols()}, {"colors", std::move(rows)}};
}

std::string VXMGradientPaletteModel::panelKey(const SVGSelectedPanel* panel) {
  // The empty key stands for no selection. A real key has two bars in it, such as "0|a1|rect", so
  // it cannot equal the empty one even when the element has no id or name.
  if (!panel || !panel->has_selection) return "";
  std::string id;
  if (panel->svgElement && panel->svgElement->attributes && panel->svgElement->attributes->id)
    id = *panel->svgElement->attributes->id;
  return std::to_string(panel->multiselected) + "|" + id + "|" +
         panel->tagName.value_or(panel->nodeName.value_or(""));
}

// ---- keeping in step ---------------------------------------------------------------------------------------

void VXMGradientPaletteModel::suppressAutoLoad() {
  // A change caused by a load is no edit and must not extend the window. Taking the maximum keeps
  // a later deadline already set.
  if (syncing_) return;
  suppress_until_ = std::max(suppress_until_, now() + kSuppressionSeconds);
}

void VXMGradientPaletteModel::requestApply(int attempt) {
  // Extends the window on the first try alone, so reposted tries do not prolong it.
  if (attempt == 0) suppressAutoLoad();
  if (vm_.kind() == "mesh") return;
  // During a load the change is the loaded data itself, and writing it back would be pointless. A
  // colour being picked is a real edit, though, so it is tried again in later turns until the flag
  // has dropped or the limit is reached.
  if (syncing_) {
    if (!picking_stop_) return;
    if (attempt < kRepostLimit)
      gradientPaletteLater(self_, [attempt](VXMGradientPaletteModel& m) { m.requestApply(attempt + 1); });
    else
      tolvendi::ALog.generic_log("Gradient palette: an edit made while the selection loaded was dropped after " +
                                     std::to_string(kRepostLimit) + " tries",
                                 tolvendi::tlog_level::warning);
    return;
  }
  if (!ports_.hasDocument || !ports_.hasDocument() || !ports_.engine || !ports_.engine()) return;
  if (!hasSelection()) return;
  // Replacing the pending write merges a burst of edits into one: three changes within the delay
  // leave the last timer alone to run. The dictionary is built when it fires, so it holds the
  // latest state.
  if (live_apply_) live_apply_->cancel();
  GradientPaletteWeak weak = self_;
  live_apply_ = platform::MainQueue::shared().post_after(kApplyDelaySeconds, [weak](bool cancelled) {
    if (std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock()) (*self)->runDeferredApply(cancelled);
  });
}

void VXMGradientPaletteModel::runDeferredApply(bool cancelled) {
  // The timer's callback can also be told of its cancellation, and then must not write.
  if (cancelled) return;
  // Set directly because suppressAutoLoad() does nothing while syncing_ is up, and the coming
  // write needs the window in either case.
  suppress_until_ = std::max(suppress_until_, now() + kSuppressionSeconds);
  applyNow();
}

void VXMGradientPaletteModel::applyNow() {
  if (!ports_.hasDocument || !ports_.hasDocument()) return;
  suppressAutoLoad();
  std::shared_ptr<VXMEditorEngine> engine = ports_.engine ? ports_.engine() : nullptr;
  if (!engine) return;
  if (vm_.kind() != "mesh") {
    // The dictionary is built now and moved into the closure, so later edits do not alter this
    // write. The closure also holds the engine, which keeps it alive until the call has run.
    platform::MainQueue::shared().post(
        [engine, d = gradientDictionary()] { engine->js_set_gradient_fill_a(d, nullptr); });
  } else {
    platform::MainQueue::shared().post([engine, d = meshDictionary()] { engine->js_apply_mesh_gradient_a(d, nullptr); });
  }
}

void VXMGradientPaletteModel::sliderEditingChanged(bool editing) {
  drag_active_ = editing;
  suppressAutoLoad();
  if (editing) {
    // A write left over from an earlier edit would otherwise land in the middle of the drag.
    if (live_apply_) live_apply_->cancel();
    return;
  }
  // Remembered before the reset, because the end of the drag takes another path when previews were
  // sent.
  const bool previewed = drag_previewing_;
  drag_previewing_ = false;
  // Clears the throttle, so the next drag is not held back by the time of this one's last preview.
  last_preview_ = 0;
  if (previewed && ports_.hasDocument && ports_.hasDocument()) {
    std::shared_ptr<VXMEditorEngine> engine = ports_.engine ? ports_.engine() : nullptr;
    if (!engine) return requestApply(0);
    // Ending the preview hands over the final gradient, including changes the throttle skipped. If
    // the engine answers false, the ordinary delayed write takes its place.
    if (!engine->js_gradient_preview_end_now(gradientDictionary())) requestApply(0);
    return;
  }
  requestApply(0);
}

void VXMGradientPaletteModel::livePreviewChanged() {
  // Values changed outside a slider drag take the ordinary delayed write.
  if (!drag_active_) return requestApply(0);
  suppressAutoLoad();
  if (syncing_ || vm_.kind() == "mesh") return;
  if (!ports_.hasDocument || !ports_.hasDocument()) return;
  std::shared_ptr<VXMEditorEngine> engine = ports_.engine ? ports_.engine() : nullptr;
  if (!engine || !hasSelection()) return;
  const double t = now();
  // Changes that come too soon are dropped, not queued, since the end of the drag sends the
  // complete gradient. The time is stored just when a preview goes out, so skipped changes do not
  // push the next one back.
  if (t - last_preview_ < kPreviewInterval) return;
  last_preview_ = t;
  // Tells sliderEditingChanged() and endPreviewOnDisappear() that the engine has a preview to end.
  drag_previewing_ = true;
  engine->js_gradient_preview_now(gradientDictionary());
}

void VXMGradientPaletteModel::autoLoad(const std::shared_ptr<const SVGSelectedPanel>& panel) {
  const std::string key = panelKey(panel.get());
  const bool changed = key != last_panel_key_;
  last_panel_key_ = key;
  // A different selection is read at once. The same one is read again after the window has passed,
  // so the echo of the palette's own edit does not replace newer values.
  if (!changed && now() < suppress_until_) return;
  // While the user drags or picks, a load would replace the stops being edited.
  if (vm_.stopDragActive || drag_active_ || picking_stop_) return;
  if (!panel || !panel->has_selection) return;
  if (!ports_.hasDocument || !ports_.hasDocument() || !ports_.engine || !ports_.engine()) return;
  // Copied now, so the read asks for the target that was current when the panel changed.
  const std::string target = targetName();
  if (vm_.kind() == "mesh")
    gradientPaletteLater(self_, [target](VXMGradientPaletteModel& m) { m.fetchSelectionMesh(target); });
  else
    gradientPaletteLater(self_, [target](VXMGradientPaletteModel& m) { m.fetchSelectionGradient(target); });
}

template <class Start, class Take>
void VXMGradientPaletteModel::readSelection(Start start, Take take) {
  std::shared_ptr<VXMEditorEngine> engine = ports_.engine ? ports_.engine() : nullptr;
  if (!engine) return;
  // Gradient and mesh reads share this counter, and the newest read wins: if read 5 starts before
  // read 4 has answered, the answer to 4 no longer matches and is dropped.
  const int64_t generation = ++read_generation_;
  GradientPaletteWeak weak = self_;
  start(*engine, [weak, generation, take](VXMResult<VXMOptJSON> r) {
    std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock();
    // A failed read, an empty answer or one that is not an object leaves the model as it is.
    if (!self || !r.ok() || !r.value() || !r.value()->is_object()) return;
    VXMGradientPaletteModel& m = **self;
    if (generation != m.read_generation_) return;
    take(m, *r.value());
  });
}

void VXMGradientPaletteModel::fetchSelectionGradient(const std::string& target) {
  // Capturing target by reference is enough, because readSelection() calls this lambda before it
  // returns; the answer callback does not use it.
  readSelection([&target](VXMEditorEngine& engine, auto answer) { engine.js_get_gradient_fill_a(target, answer); },
                [](VXMGradientPaletteModel& m, const nlohmann::json& fill) {
                  // Not while a stop is dragged or picked, nor over a mesh.
                  if (m.vm_.stopDragActive || m.drag_active_ || m.picking_stop_ || m.vm_.kind() == "mesh") return;
                  // Must come before load(), whose first setter already notifies onModelChange().
                  // The state was tested again above because it may have changed between question
                  // and answer; load() would also turn a mesh into another kind.
                  m.raiseSyncing();
                  m.vm_.load(fill);
                });
}

void VXMGradientPaletteModel::fetchSelectionMesh(const std::string& target) {
  readSelection([&target](VXMEditorEngine& engine, auto answer) { engine.js_get_mesh_gradient_a(target, answer); },
                [](VXMGradientPaletteModel& m, const nlohmann::json& mesh) {
                  // The kind may have been changed while the read was under way.
                  if (m.vm_.kind() != "mesh") return;
                  m.raiseSyncing();
                  m.vm_.loadMesh(mesh);
                });
}

void VXMGradientPaletteModel::selectFirstStopIfNone() {
  if (vm_.selected()) return;
  gradientPaletteLater(self_, [](VXMGradientPaletteModel& m) {
    // Tested again because a load or a click may have selected a stop before this turn came.
    if (m.vm_.selected()) return;
    const std::vector<VXMGradientStop> sorted = gradientPaletteSorted(m.vm_);
    m.vm_.setSelected(sorted.empty() ? std::nullopt : std::optional<std::string>(sorted.front().id));
  });
}

void VXMGradientPaletteModel::endPreviewOnDisappear() {
  if (!drag_previewing_) return;
  // The flags are cleared before the document test, so the palette leaves its drag state even when
  // there is no engine to tell.
  drag_active_ = false;
  drag_previewing_ = false;
  if (!ports_.hasDocument || !ports_.hasDocument()) return;
  // Passes no gradient, unlike the end of a slider drag, which hands over the final one.
  if (std::shared_ptr<VXMEditorEngine> engine = ports_.engine ? ports_.engine() : nullptr)
    engine->js_gradient_preview_end_now(std::nullopt);
}

void VXMGradientPaletteModel::saveCurrentAsPreset() {
  // A preset holds stops and coordinates but no grid of corners, so a mesh is not saved.
  if (vm_.kind() == "mesh") return;
  VXMGradientPayload payload;
  payload.type = vm_.kind();
  for (const VXMGradientStop& s : gradientPaletteSorted(vm_)) payload.stops.push_back({s.offset, s.color, s.opacity});
  // Stored as fractions, 50 percent as 0.5, which applyPreset() converts back to percent.
  if (vm_.kind() == "conical")
    payload.coords = std::map<std::string, double>{
        {"r0", vm_.conicalInner() / 100}, {"r", vm_.conicalOuter() / 100}, {"focus", vm_.conicalFocus() / 100}};
  if (vm_.kind() != "radial") payload.angle = vm_.angle();
  presets_.add(std::move(payload), vm_.spreadMethod());
}

// ---- the stop rows ------------------------------------------------------------------------------------------

namespace {

// Sets one fraction of the selected stop, if one is, from a percentage.
void gradientPaletteSetStopFraction(VXMGradientVM& vm, double VXMGradientStop::*fraction, double percent) {
  // Gives a list index, which fits the unsorted copy changed below. Going through setStops() lets
  // the observer schedule the write, and moving a stop past another does not reorder the list.
  const std::optional<size_t> i = vm.selectedIndex();
  if (!i) return;
  std::vector<VXMGradientStop> stops = vm.stops();
  stops[*i].*fraction = percent / 100;
  vm.setStops(std::move(stops));
}

}  // namespace

void VXMGradientPaletteModel::setSelectedStopOffset(double percent) {
  gradientPaletteSetStopFraction(vm_, &VXMGradientStop::offset, percent);
}

void VXMGradientPaletteModel::setSelectedStopOpacity(double percent) {
  gradientPaletteSetStopFraction(vm_, &VXMGradientStop::opacity, percent);
}

void VXMGradientPaletteModel::pickStopColor() {
  const std::optional<size_t> i = vm_.selectedIndex();
  if (!i) return;
  // Without a document no picker opens, and nothing must wait for one.
  if (!ports_.hasDocument || !ports_.hasDocument() || !ports_.openPicker) return;
  // Copies, since the stop list is replaced while the picker is open. The id finds the stop again
  // wherever it has moved.
  const std::string id = vm_.stops()[*i].id, before = vm_.stops()[*i].color;
  // Set before the picker opens, so a colour reported at once already counts as part of the pick.
  // It keeps autoLoad() out until stopPickFinished() clears it.
  picking_stop_ = id;
  pick_changed_ = false;
  GradientPaletteWeak weak = self_;
  ports_.openPicker(
      before, "Gradient Stop",
      [weak, id, before](bool ok) {
        if (std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock()) (*self)->stopPickFinished(ok, id, before);
      },
      [weak, id](const VXMColor& c) {
        if (std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock()) (*self)->stopPickColor(c, id);
      });
}

void VXMGradientPaletteModel::stopPickColor(const std::optional<VXMColor>& colour, const std::string& id) {
  if (!colour) return;
  const std::vector<VXMGradientStop> before = vm_.stops();
  setStopColor(id, hexStringFromNSColor(*colour), false);
  // Compares the lists because setStopColor() does nothing for a missing stop or an equal colour.
  // The flag records that live colours may have been written and have to be undone on cancel.
  if (vm_.stops() != before) pick_changed_ = true;
}

void VXMGradientPaletteModel::stopPickFinished(bool committed, const std::string& id, const std::string& colorBefore) {
  // Cleared first: with a pick still marked, the restoring change below would be reposted by
  // requestApply() instead of being ignored as syncing.
  picking_stop_.reset();
  // The final state is sent directly below where needed, so a delayed write of a live colour must
  // not follow it.
  if (live_apply_) live_apply_->cancel();
  live_apply_.reset();
  if (committed) {
    suppress_until_ = now() + kSuppressionSeconds;
    applyNow();
    return;
  }
  const std::vector<VXMGradientStop> before = vm_.stops();
  // Marked as syncing, so the observer does not schedule a write of its own.
  setStopColor(id, colorBefore, true);
  // The live colours of the pick may have reached the document: the
  // restored gradient goes there too, once, so the two agree again.
  if (pick_changed_ && vm_.stops() != before) applyNow();
  pick_changed_ = false;
}

void VXMGradientPaletteModel::setStopColor(const std::string& id, const std::string& color, bool markSyncing) {
  std::vector<VXMGradientStop> stops = vm_.stops();
  auto it = std::find_if(stops.begin(), stops.end(), [&](const VXMGradientStop& s) { return s.id == id; });
  if (it == stops.end() || it->color == color) return;
  // Raised after the early return, so the flag goes up just when a change follows, and before
  // setStops(), which notifies at once.
  if (markSyncing) raiseSyncing();
  it->color = color;
  vm_.setStops(std::move(stops));
}

void VXMGradientPaletteModel::selectAdjacentStop(int delta) {
  const std::vector<VXMGradientStop> sorted = gradientPaletteSorted(vm_);
  if (sorted.empty()) return;
  // Without a selection the step counts from the first stop. The target is clamped, so with three
  // stops a step forward from position 2 stays at 2 and changes nothing.
  const long p = long(gradientPaletteSelectedPosition(vm_, sorted).value_or(0));
  const long t = std::clamp(p + delta, 0L, long(sorted.size()) - 1);
  if (t == p) return;
  suppressAutoLoad();
  vm_.setSelected(sorted[size_t(t)].id);
}

void VXMGradientPaletteModel::addStopHalfway() {
  const std::vector<VXMGradientStop> sorted = gradientPaletteSorted(vm_);
  if (sorted.size() < 2) return;
  // The last stop has no gap after it, so the gap before it is used. With stops at 0, 0.4 and 1
  // and the last selected, h = min(2, 1) = 1 and the new stop lands at 0.7.
  const size_t h = std::min(gradientPaletteSelectedPosition(vm_, sorted).value_or(0), sorted.size() - 2);
  suppressAutoLoad();
  vm_.addStop((sorted[h].offset + sorted[h + 1].offset) * 0.5);
  // addStop() has already requested a write through the observer; this request replaces the
  // pending one, so a single write follows.
  requestApply(0);
}

void VXMGradientPaletteModel::deleteSelectedStop() {
  if (!vm_.selected()) return;
  suppressAutoLoad();
  // removeStop() keeps the minimum of two stops and passes the selection on; the change of stops
  // requests the write.
  vm_.removeStop(*vm_.selected());
}

std::string VXMGradientPaletteModel::stopCaption() const {
  const std::vector<VXMGradientStop> sorted = gradientPaletteSorted(vm_);
  char out[64];
  // Counts from one in offset order, as in "Stop 2 of 3". With no selection, or an id that matches
  // no stop, it reads "3 stops".
  if (const std::optional<size_t> p = gradientPaletteSelectedPosition(vm_, sorted))
    std::snprintf(out, sizeof out, "Stop %lld of %lld", static_cast<long long>(*p + 1),
                  static_cast<long long>(sorted.size()));
  else
    std::snprintf(out, sizeof out, "%lld stops", static_cast<long long>(sorted.size()));
  return out;
}

bool VXMGradientPaletteModel::canSelectPrevious() const {
  // Without a selected stop both step tests answer false, although selectAdjacentStop() itself
  // would start from the first stop.
  const std::optional<size_t> p = gradientPaletteSelectedPosition(vm_, gradientPaletteSorted(vm_));
  return p && *p >= 1;
}

bool VXMGradientPaletteModel::canSelectNext() const {
  const std::vector<VXMGradientStop> sorted = gradientPaletteSorted(vm_);
  const std::optional<size_t> p = gradientPaletteSelectedPosition(vm_, sorted);
  return p && *p + 1 < sorted.size();
}

// The same limit as removeStop(): three stops may become two, two may not become one.
bool VXMGradientPaletteModel::canDeleteStop() const { return vm_.stops().size() >= 3; }

// ---- the mesh section ---------------------------------------------------------------------------------------

void VXMGradientPaletteModel::meshCountChanged() {
  // Expects the new counts to be in the model already. The grid has to fit them before
  // meshDictionary() is built below.
  vm_.resizeMeshColors();
  suppressAutoLoad();
  if (!ports_.hasDocument || !ports_.hasDocument()) return;
  std::shared_ptr<VXMEditorEngine> engine = ports_.engine ? ports_.engine() : nullptr;
  if (!engine || !hasSelection()) return;
  const std::string target = targetName();
  const nlohmann::json mesh = meshDictionary();
  GradientPaletteWeak weak = self_;
  // Asks first whether the target has a mesh and applies the new grid in the answer. Mesh and
  // target are copies from this moment, so further edits do not mix into the write.
  platform::MainQueue::shared().post([weak, engine, target, mesh] {
    engine->js_get_mesh_gradient_a(target, [weak, engine, mesh](VXMResult<VXMOptJSON> r) {
      if (!r.ok() || !r.value()) return;  // the selection has no mesh there: nothing is made
      engine->js_apply_mesh_gradient_a(mesh, [weak](VXMResult<std::string> applied) {
        std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock();
        if (!self || !applied.ok()) return;
        VXMGradientPaletteModel& m = **self;
        // The round trip may outlast the window set at the start, so it is extended once the write
        // has arrived.
        m.suppress_until_ = std::max(m.suppress_until_, m.now() + kSuppressionSeconds);
      });
    });
  });
}

void VXMGradientPaletteModel::pickMeshCornerColor(size_t row, size_t col) {
  const auto& grid = vm_.meshColors();
  if (row >= grid.size() || col >= grid[row].size()) return;
  if (!ports_.hasDocument || !ports_.hasDocument() || !ports_.openPicker) return;
  // A copy, because the grid is replaced as colours are picked. Row and column are checked again
  // on use, since the mesh may be resized while the picker is open.
  const std::string before = grid[row][col];
  GradientPaletteWeak weak = self_;
  ports_.openPicker(
      before, "Mesh Corner",
      [weak, row, col, before](bool ok) {
        std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock();
        // An accepted pick needs nothing more: its colours were already stored and sent as they
        // came.
        if (!self || ok) return;
        // The picked colours were sent one by one: the earlier one goes back
        // to the grid and to the document.
        (*self)->restoreMeshCorner(row, col, before);
        (*self)->sendMeshCorner(row, col, before);
      },
      [weak, row, col](const VXMColor& c) {
        if (std::shared_ptr<VXMGradientPaletteModel*> self = weak.lock())
          (*self)->setMeshCornerColor(hexStringFromNSColor(c), row, col);
      });
}

// Changes the grid alone. The observer ignores mesh colours, so the caller sends the corner
// itself.
void VXMGradientPaletteModel::restoreMeshCorner(size_t row, size_t col, const std::string& color) {
  std::vector<std::vector<std::string>> grid = vm_.meshColors();
  if (row >= grid.size() || col >= grid[row].size()) return;
  grid[row][col] = color;
  vm_.setMeshColors(std::move(grid));
}

void VXMGradientPaletteModel::setMeshCornerColor(const std::string& color, size_t row, size_t col) {
  std::vector<std::vector<std::string>> grid = vm_.meshColors();
  if (row >= grid.size() || col >= grid[row].size()) return;
  grid[row][col] = color;
  vm_.setMeshColors(std::move(grid));
  sendMeshCorner(row, col, color);
}

void VXMGradientPaletteModel::sendMeshCorner(size_t row, size_t col, const std::string& color) {
  if (vm_.kind() != "mesh") return;
  if (!ports_.hasDocument || !ports_.hasDocument()) return;
  std::shared_ptr<VXMEditorEngine> engine = ports_.engine ? ports_.engine() : nullptr;
  if (!engine) return;
  // Holds off a reload that could bring back the corner's earlier colour while this write is on
  // its way.
  suppressAutoLoad();
  const std::string target = targetName();
  platform::MainQueue::shared().post([engine, row, col, color, target] {
    engine->js_set_mesh_corner_color_a(int64_t(row), int64_t(col), color, target, nullptr);
  });
}

// ---- presets ---------------------------------------------------------------------------------------------------

void VXMGradientPaletteModel::applyPreset(const VXMGradientPreset& preset) {
  std::vector<VXMSwatchGradientStop> given = preset.payload.stops;
  std::stable_sort(given.begin(), given.end(),
                   [](const VXMSwatchGradientStop& a, const VXMSwatchGradientStop& b) { return a.offset < b.offset; });
  std::vector<VXMGradientStop> stops;
  // Fresh ids keep repeated uses of one preset apart. A missing or infinite opacity becomes 1, an
  // infinite offset 0.
  for (const VXMSwatchGradientStop& s : given)
    stops.push_back({VXMSwatch::newId(), std::isfinite(s.offset) ? std::clamp(s.offset, 0.0, 1.0) : 0.0,
                     normalizeGradientColor(s.color),
                     std::clamp(s.opacity && std::isfinite(*s.opacity) ? *s.opacity : 1.0, 0.0, 1.0)});
  // Tested before any setter runs, so a preset with fewer than two stops leaves the model
  // untouched.
  if (stops.size() < 2) return;
  const std::string& type = preset.payload.type;
  // Accepts "radialGradient" as another name for radial; other unknown types become linear.
  vm_.setKind(type == "conical"                               ? "conical"
              : type == "radial" || type == "radialGradient" ? "radial"
              : type == "sweep"                               ? "sweep"
                                                              : "linear");
  if (type == "conical") {
    vm_.setConicalInner(gradientPercentOfFraction(preset.payload.innerRadius()));
    vm_.setConicalOuter(gradientPercentOfFraction(preset.payload.radius()));
    vm_.setConicalFocus(gradientPercentOfFraction(preset.payload.focusDistance()));
  }
  // Taken before the list is moved away. The stops are stored first, so the new selection names a
  // stop that exists.
  const std::string first = stops.front().id;
  vm_.setStops(std::move(stops));
  vm_.setSelected(first);
  if (preset.payload.angle) vm_.setAngle(normalizedGradientAngle(*preset.payload.angle));
  if (preset.spread && (*preset.spread == "pad" || *preset.spread == "reflect" || *preset.spread == "repeat"))
    vm_.setSpreadMethod(*preset.spread);
  // Each setter above that changed a field restarted the same delayed write, so one write follows.
  // This call also covers a preset equal to the current state, where the setters stay silent.
  requestApply(0);
}

}  // namespace vxm::palettes

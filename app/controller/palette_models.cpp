#include "app/controller/palette_models.h"

#include <QPointer>

#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"

namespace {

// The same engine object (also when it has gone meanwhile), or none both times.
bool sameEngine(const std::weak_ptr<VXMEditorEngine>& held, const std::shared_ptr<VXMEditorEngine>& engine) {
  return !held.owner_before(engine) && !engine.owner_before(held);
}

}  // namespace

// ---- layers ----------------------------------------------------------------------

VXMLayersVM::~VXMLayersVM() {
  if (refresh_task_) refresh_task_->cancel();
}

void VXMLayersVM::setJs(const std::shared_ptr<VXMEditorEngine>& engine) {
  const bool same = sameEngine(js_, engine);
  js_ = engine;
  if (same) return;
  if (refresh_task_) {
    refresh_task_->cancel();
    refresh_task_.reset();
  }
  parse_cache.reset();
  Q_EMIT changed();
}

void VXMLayersVM::setSelectedIds(std::set<std::string> ids) {
  selected_ids_ = std::move(ids);
  Q_EMIT changed();
}

void VXMLayersVM::scheduleRefresh() {
  if (refresh_task_) refresh_task_->cancel();
  // The task holds the model through a guard: a model gone by then does nothing.
  QPointer<VXMLayersVM> self(this);
  std::shared_ptr<platform::DelayedPost> task;
  task = platform::MainQueue::shared().post_after(0.15, [self](bool cancelled) {
    if (cancelled || !self) return;
    self->refresh_task_.reset();
    ++self->refreshes_;
    Q_EMIT self->changed();
  });
  refresh_task_ = std::move(task);
}

// ---- swatches ----------------------------------------------------------------------

void VXMSwatchesVM::setJs(const std::shared_ptr<VXMEditorEngine>& engine) {
  if (sameEngine(js_, engine)) return;
  js_ = engine;
  ++load_gen;
  loaded = false;
  Q_EMIT changed();
}

void VXMSwatchesVM::reload(bool force) {
  if (!js_.lock()) return;
  if (loaded && !force) return;
  loaded = true;
  ++loads_;
  Q_EMIT changed();
}

// ---- links -------------------------------------------------------------------------

void VXMLinksVM::setJs(const std::shared_ptr<VXMEditorEngine>& engine) { js_ = engine; }

void VXMLinksVM::refreshFromEngine() {
  if (!js_.lock()) return;
  ++reloads_;
  Q_EMIT changed();
}

void VXMLinksVM::documentChanged() { refreshFromEngine(); }

// ---- symbols, edit selection, measure ---------------------------------------------------

VXMSymbolsStore& VXMSymbolsStore::shared() {
  static VXMSymbolsStore* store = new VXMSymbolsStore;
  return *store;
}

void VXMSymbolsStore::setCanBreakLink(bool value) {
  if (value == can_break_link_) return;
  can_break_link_ = value;
  Q_EMIT changed();
}

VXMEditSelectionState& VXMEditSelectionState::shared() {
  static VXMEditSelectionState* state = new VXMEditSelectionState;
  return *state;
}

void VXMEditSelectionState::setPageObjectSelected(bool value) {
  pageObjectSelected_ = value;
  Q_EMIT changed();
}

void VXMEditSelectionState::setTextToolArmed(bool value) {
  textToolArmed_ = value;
  Q_EMIT changed();
}

void VXMMeasureVM::setMeasure(std::optional<VXMMeasure> value) {
  measure_ = std::move(value);
  Q_EMIT changed();
}

void VXMLinksVM::setImages(std::vector<std::string> images) {
  images_ = std::move(images);
  Q_EMIT changed();
}

VXMHatchStore& VXMHatchStore::shared() {
  static VXMHatchStore* store = new VXMHatchStore;
  return *store;
}

void VXMHatchStore::clear() {
  ++generation_;
  in_gesture = false;
  selection_is_hatch = false;
  Q_EMIT changed();
}

void VXMHatchStore::sync(const std::shared_ptr<VXMEditorEngine>& engine, bool betaOn) {
  ++syncs_;
  if (!betaOn || !engine) return clear();
  const int64_t generation = ++generation_;
  engine->js_hatch_def_for_selection_a([this, generation](VXMResult<std::optional<VXMHatchDef>> result) {
    if (generation != generation_) return;
    def = result.ok() ? result.value() : std::nullopt;
    selection_is_hatch = def.has_value();
    Q_EMIT changed();
  });
}

void VXMPdfFindVM::pushHighlights() {
  std::vector<gfx::Rect> currentRects;
  if (current >= 0 && current < int64_t(hits.size())) currentRects.push_back(hits[size_t(current)]);
  if (onHighlights) onHighlights(hits, currentRects, visible || !hits.empty());
}

void VXMPdfFindVM::step(int direction) {
  if (hits.empty()) return;
  const int64_t n = int64_t(hits.size());
  current = current < 0 ? (direction < 0 ? n - 1 : 0) : ((current + (direction < 0 ? -1 : 1)) % n + n) % n;
  pushHighlights();
  Q_EMIT changed();
}

void VXMPdfFindVM::reset(bool keepVisible) {
  hits.clear();
  current = -1;
  if (onClearTextSelection) onClearTextSelection();
  if (!keepVisible) visible = false;
  if (onHighlights) onHighlights({}, {}, false);
  Q_EMIT changed();
}

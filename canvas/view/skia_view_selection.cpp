// The canvas selection as a whole: its report to the engine, Select All,
// Deselect All and selecting by a criterion the model interprets.
#include <utility>

#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

std::vector<std::string> VXMSkiaView::selectionNids(bool* dropped) const {
  std::vector<std::string> nids;
  if (dropped) *dropped = false;
  if (!scene_) return nids;
  for (uint64_t nid : selection_) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n) continue;  // gone from the scene: skipped silently
    const svgscene::Attr* a = n->find_attr("data-vxm-nid");
    if (a && !a->value.empty())
      nids.push_back(a->value);
    else if (dropped)
      *dropped = true;
  }
  return nids;
}

void VXMSkiaView::emitSelectionChanged() {
  if (!onNativeSelectionChanged) return;
  bool dropped = false;
  std::vector<std::string> nids = selectionNids(&dropped);
  const bool force = selReport_.forceNextSelEmit_;
  selReport_.forceNextSelEmit_ = false;
  // A report that left out an element without an id is always repeated, so
  // the engine catches up once the element has been given one.
  if (!force && !dropped && !selReport_.lastEmitDroppedNid_ && nids == selReport_.lastEmittedSelNids_) return;
  selReport_.lastEmittedSelNids_ = nids;
  selReport_.lastEmitDroppedNid_ = dropped;
  onNativeSelectionChanged(nids);
}

void VXMSkiaView::replaceSelection(std::vector<uint64_t> nids) {
  selection_ = nids;
  scene_->set_selection(std::move(nids));
  emitSelectionChanged();
  renderNow();
}

void VXMSkiaView::selectAllInLayer() {
  if (!sceneMode_ || !scene_) return;
  auto* model = dynamic_cast<VXMSkiaModelCommands*>(activeModel());
  if (!model) return;
  VXMStrings nids = model->masterSelectAllNids(std::nullopt);
  if (!nids.empty()) applySelectionNids(nids);
}

bool VXMSkiaView::menuSelectAll() {
  if (!sceneMode_ || !scene_) return false;
  if (textEditSelectAll()) return true;
  // Selecting all of a PDF's text belongs to the PDF text tools; until they
  // are on the canvas a PDF falls through to its projected elements.
  selectAllInLayer();
  return true;
}

void VXMSkiaView::deselectAllSelection() {
  if (!sceneMode_ || !scene_) return;
  if (selection_.empty()) return;
  replaceSelection({});
}

int64_t VXMSkiaView::selectByCriterion(const std::string& criterion) {
  if (!sceneMode_ || !scene_ || criterion.empty()) return -1;
  auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get());
  if (!model) return -1;
  model->masterSeedUnmarkedNids();
  // The edited path stands in for an empty selection while anchors are edited.
  std::vector<uint64_t> reference = selection_;
  if (reference.empty() && pathEditActive())
    if (uint64_t node = pathEditReferenceNid()) reference.push_back(node);
  VXMStrings current;
  for (uint64_t nid : reference)
    if (const svgscene::Node* n = scene_->find(nid))
      if (const svgscene::Attr* a = n->find_attr("data-vxm-nid"); a && !a->value.empty())
        current.push_back(a->value);
  std::optional<VXMStrings> answer = model->masterSelectAdvanced(criterion, current);
  if (!answer) return -1;
  if (!answer->empty() && pathEditActive()) exitPathEditReselect(false);
  applySelectionNids(*answer);
  return int64_t(selection_.size());
}

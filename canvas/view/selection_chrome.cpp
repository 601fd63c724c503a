/*
 * Moves the selection's measured boxes between the live caches and a detachable bundle, so that a
 * state shown again need not be measured anew. takeMeasures fills the bundle and giveBack installs
 * it under a new epoch and change count, while restamp leaves the caches in place and advances
 * their change counts. Each cache has its own stamp, so one may qualify while another is skipped.
 */
#include "canvas/view/selection_chrome.h"

VXMSelectionChrome::KeptMeasures VXMSelectionChrome::takeMeasures(uint64_t epoch, uint64_t changes) {
  KeptMeasures k;
  auto made = [&](uint64_t e, uint64_t c) { return e == epoch && c == changes; };
  if (made(shapeBoundsEpoch_, shapeBoundsChanges_) && !shapeBoundsMemo_.bounds.empty()) {
    k.shapeBoundsMemo = std::move(shapeBoundsMemo_);
    // A moved-from memo need not be empty, so a fresh one replaces it; the old stamp stays.
    shapeBoundsMemo_ = VXMShapeBoundsMemo{};
    k.shapeBounds = true;
  }
  if (made(edgeBoxMemoEpoch_, edgeBoxMemoChanges_) && !edgeBoxMemo_.nodes.empty()) {
    k.edgeBoxMemo = std::move(edgeBoxMemo_);
    edgeBoxMemo_ = VXMEdgeBoxMemo{};
    k.edgeBoxes = true;
  }
  if (made(cageNidEpoch_, cageNidChanges_) && !cageNidBoxes_.empty()) {
    k.cageNidBoxes = std::move(cageNidBoxes_);
    cageNidBoxes_.clear();
    k.cageNids = true;
  }
  // Copied, not moved, so the live cache stays valid; a flag rather than emptiness tells whether
  // it holds a box.
  if (cageInkValid_ && made(cageInkEpoch_, cageInkChanges_)) {
    k.cageInkBox = cageInkBox_;
    k.cageInkSel = cageInkSel_;
    k.cageInk = true;
  }
  return k;
}

void VXMSelectionChrome::giveBack(KeptMeasures&& k, uint64_t epoch, uint64_t changes) {
  if (k.shapeBounds) {
    shapeBoundsMemo_ = std::move(k.shapeBoundsMemo);
    shapeBoundsEpoch_ = epoch, shapeBoundsChanges_ = changes;
  }
  if (k.edgeBoxes) {
    edgeBoxMemo_ = std::move(k.edgeBoxMemo);
    edgeBoxMemoEpoch_ = epoch, edgeBoxMemoChanges_ = changes;
  }
  if (k.cageNids) {
    cageNidBoxes_ = std::move(k.cageNidBoxes);
    cageNidEpoch_ = epoch, cageNidChanges_ = changes;
  }
  if (k.cageInk) {
    cageInkBox_ = k.cageInkBox;
    cageInkSel_ = std::move(k.cageInkSel);
    cageInkEpoch_ = epoch, cageInkChanges_ = changes;
    cageInkValid_ = true;
  }
  if (k.shapeBounds || k.edgeBoxes || k.cageNids || k.cageInk) ++measuresGivenBack_;
}

void VXMSelectionChrome::restamp(uint64_t shownEpoch, uint64_t epoch, uint64_t shownChanges, uint64_t changes) {
  // With both epochs 5 and changes going from 10 to 11, a cache stamped (5, 10) becomes (5, 11)
  // and one at (5, 9) stays stale; differing epochs restamp nothing.
  auto forShown = [&](uint64_t e, uint64_t was) { return e == shownEpoch && e == epoch && was == shownChanges; };
  if (forShown(shapeBoundsEpoch_, shapeBoundsChanges_)) shapeBoundsChanges_ = changes;
  if (forShown(edgeBoxMemoEpoch_, edgeBoxMemoChanges_)) edgeBoxMemoChanges_ = changes;
  if (forShown(cageNidEpoch_, cageNidChanges_)) cageNidChanges_ = changes;
  if (cageInkValid_ && forShown(cageInkEpoch_, cageInkChanges_)) cageInkChanges_ = changes;
  if (selEdgeValid_ && forShown(selEdgeEpoch_, selEdgeChanges_)) {
    // Must run before selEdgeChanges_ advances, or the layer's stamp would no longer match it.
    if (selBoxLayer_.epoch == selEdgeEpoch_ && selBoxLayer_.changes == selEdgeChanges_) selBoxLayer_.changes = changes;
    selEdgeChanges_ = changes;
  }
}

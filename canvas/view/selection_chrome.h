// The selection's chrome caches on the canvas (skia_view_chrome.cpp,
// skia_view_select.cpp, skia_view_text_boxes.cpp): the cage's ink box, the boxes and outlines of the
// selected shapes (as paths, as an image, as a layer of boxes), their
// hairlines, the text frames and the marquee's text boxes, each kept for the
// scene's change count and the picture's epoch it was made at. The measures
// kept for a generation are given back when it is shown again. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "canvas/core/box_counts_spare.h"
#include "canvas/core/box_raster.h"
#include "canvas/core/chrome.h"
#include "canvas/core/huge_outlines.h"
#include "canvas/view/path_edit_state.h"
#include "gfx/image.h"
#include "gfx/path.h"
#include "scene/geometry/geom.h"

class QTimer;
namespace svgscene {
struct Node;
class Scene;
}  // namespace svgscene

struct VXMSelectionChrome {
  // The outline of generation to written in place over the one of from (the
  // edited path's alone): each point that changed, ascending, with its value
  // in from. The kept drag frame compares only those places
  // (drawFrameKeptRows), and the outline of from is made again from them
  // when it is to be kept apart (prepareSelectionEdges).
  struct SelEdgeDiff {
    bool valid = false;
    uint64_t from = ~uint64_t(0), to = ~uint64_t(0);
    std::vector<std::pair<uint32_t, gfx::Point>> was, scratch;
  } selEdgeDiff_;
  struct SelBoxLayer {
    // How many rectangles of the held boxes cover each pixel, and the runs
    // of covered pixels per row.
    VXMBoxCounts counts;
    VXMLineSet lines;
    uint32_t colour = 0;
    uint64_t epoch = 0, changes = 0, gen = 0;
    // The selection whose boxes the counts could not take (drawn by strokes).
    uint64_t refusedGen = 0;
    double camA = 0, camE = 0, camF = 0, width = 0;
    size_t stroked = 0, removed = 0;
    uint64_t frame = 0;  // the frame whose boxes were last counted
    // Whether the last frame took the runs straight into its pixels (else
    // it laid the layer's image, made when first needed, over the frame).
    bool direct = false;
    gfx::ImageRef image;
  } selBoxLayer_;
  // The selection's measures (the elements' geometry boxes, the outline's
  // boxes of the subtrees, the cage's boxes) of the state the other
  // generation shows, taken out when that generation was kept, and given
  // back, stamped for the picture's new epoch and the scene's changes, when
  // an undo or redo shows that state again with the same nodes (the same
  // content token and structure revision of the same scene): the frame then
  // measures nothing. Node pointers in them are read only once given back.
  struct KeptMeasures {
    const svgscene::Scene* scene = nullptr;
    uint64_t state = 0, structure = 0;
    bool shapeBounds = false, edgeBoxes = false, cageNids = false, cageInk = false;
    VXMShapeBoundsMemo shapeBoundsMemo;
    VXMEdgeBoxMemo edgeBoxMemo;
    std::unordered_map<uint64_t, svgscene::Rect> cageNidBoxes;
    svgscene::Rect cageInkBox;
    std::vector<uint64_t> cageInkSel;
  } keptMeasures_;

  // Benchmarks: a selection that lost a box starts the kept layer of boxes
  // again rather than taking the box out.
  bool boxLayerStartsAgainOnLoss = false;
  // Tests: the time the marching ants march by (seconds; below 0 the clock's).
  double antsTimeForTests = -1;
  // Path editing's outlines (the path's and its companions', the move-all
  // outline, a spine) laid by the hairline rasteriser (gfx/hairline.h) where
  // the canvas draws straight into raster pixels; false strokes them with
  // Cairo, for tests.
  bool outlineHairline = true;
  // Outlines of huge selected shapes, drawn off the main thread
  // (core/huge_outlines.h): asked for where the selection's outlines are
  // made (huge shapes are left out of those), laid over them, and moved with
  // the move ghost. Made on first use.
  std::unique_ptr<VXMHugeOutlines> hugeOutlines_;
  std::vector<VXMHugeShape> selEdgeHuge_;  // the huge shapes of the outlines kept (selEdgePaths_)
  // The cage box cached for a selection at a document picture epoch.
  mutable svgscene::Rect cageInkBox_;
  mutable std::vector<uint64_t> cageInkSel_;
  mutable uint64_t cageInkEpoch_ = 0, cageInkChanges_ = 0;
  mutable bool cageInkValid_ = false;
  // Each element's share of the cage box, at a picture epoch and scene change count.
  mutable std::unordered_map<uint64_t, svgscene::Rect> cageNidBoxes_;
  mutable uint64_t cageNidEpoch_ = 0, cageNidChanges_ = 0;
  mutable VXMShapeBoundsMemo shapeBoundsMemo_;
  mutable uint64_t shapeBoundsEpoch_ = 0, shapeBoundsChanges_ = 0;
  // The selection's outlines in drawable pixels, cached for a selection, a
  // document picture epoch and a camera.
  std::vector<std::pair<uint32_t, gfx::Path>> selEdgePaths_;
  std::vector<uint32_t> selEdgeSpliced_;
  bool selEdgePathsMade_ = true;
  // The page-layout text frames of the scene, nids in document order, found
  // for the picture's epoch and the scene's changes (a preview of attribute
  // edits carries both along: previewEdited, rollbackPreview).
  std::vector<uint64_t> textFrames_;
  const svgscene::Scene* textFramesScene_ = nullptr;
  uint64_t textFramesEpoch_ = 0, textFramesChanges_ = 0;
  bool textFramesValid_ = false;
  std::vector<uint64_t> selEdgeSel_;
  uint64_t selEdgeEpoch_ = 0, selEdgeChanges_ = 0;
  double selEdgeCamA_ = 0, selEdgeCamE_ = 0, selEdgeCamF_ = 0;
  bool selEdgeValid_ = false, selEdgeBoxes_ = false;
  size_t selEdgeBoxBatch_ = 256;
  // The outlines' pixels, once they were drawn unchanged two frames running.
  uint64_t selEdgeGen_ = 0, selEdgeDrawnGen_ = 0, selEdgeImageGen_ = 0;
  gfx::ImageRef selEdgeImage_;
  gfx::Rect selEdgeImageArea_, selEdgeImageView_;
  // Boxes of one opaque colour, all upright, standing in for the selection's
  // outlines: the lines of the current selection, and a layer of the view's
  // size holding the strokes of the boxes it lists (skia_view_chrome.cpp).
  std::vector<VXMPolyline> selBoxLines_;
  // The selected subtrees' boxes, kept while the picture's epoch and the
  // scene's changes stay (skia_view_chrome.cpp).
  VXMEdgeBoxMemo edgeBoxMemo_;
  uint64_t edgeBoxMemoEpoch_ = 0, edgeBoxMemoChanges_ = 0;
  uint32_t selBoxColour_ = 0;
  bool selBoxOne_ = false, selBoxLayerKept_ = true;
  // The layer counted before the one above, kept while a selection is: an
  // undo or redo back to the boxes it holds takes it again instead of
  // counting them (updateSelectionBoxLayer). Its counts depend only on its
  // lines, the view's size and the line width.
  SelBoxLayer keptBoxLayer_;
  size_t boxLayersTakenBack_ = 0, measuresGivenBack_ = 0;
  // The box layer's counts for the view's size, made while nothing is
  // selected and kept when a selection lets them go (core/box_counts_spare.h).
  VXMSpareBoxCounts spareBoxCounts_;
  // The hairlines of selEdgePaths_ (path editing), for selEdgeHairlineGen_.
  std::vector<VXMPathEditState::EditOutlineHairline> selEdgeHairlines_;
  uint64_t selEdgeHairlineGen_ = ~uint64_t(0);
  // The outline the hairlines took last (its generation), and what a kept
  // drag frame found each path of the outline of generation selEdgeSharedTo_
  // shares with the one of selEdgeSharedFrom_ (verbs at the start and end):
  // the hairlines taking the one after the other are told, not comparing again.
  uint64_t selEdgeHairlineTook_ = ~uint64_t(0);
  std::vector<std::array<size_t, 2>> selEdgeShared_;
  uint64_t selEdgeSharedFrom_ = ~uint64_t(0), selEdgeSharedTo_ = ~uint64_t(0);
  double selEdgeHairlineWidth_ = 0;
  // The shown texts' world boxes a selection marquee tests (per marquee and scene change).
  std::vector<std::pair<uint64_t, svgscene::Rect>> marqTextBoxes_;
  uint64_t marqTextBoxesChanges_ = 0;
  bool marqTextBoxesValid_ = false;
  QTimer* antsTimer_ = nullptr;

  // The measures made for the picture of epoch and the scene at changes,
  // taken out of the caches (the caller stamps what they are of).
  KeptMeasures takeMeasures(uint64_t epoch, uint64_t changes);
  // Measures taken out before, given back for the picture of epoch and the
  // scene at changes.
  void giveBack(KeptMeasures&& kept, uint64_t epoch, uint64_t changes);
  // The measures made for the picture of shownEpoch (still the picture's,
  // epoch) and the scene at shownChanges stand for the scene at changes.
  void restamp(uint64_t shownEpoch, uint64_t epoch, uint64_t shownChanges, uint64_t changes);
  // The measures kept for the other generation are now kept; those kept before.
  KeptMeasures swapKeptMeasures(KeptMeasures kept) { return std::exchange(keptMeasures_, std::move(kept)); }

  // What each path of the outline of generation to shares with the one of
  // from (~0 both: none known), found by a kept drag frame; the vector to
  // find them in (the last ones', for their room).
  void noteShared(std::vector<std::array<size_t, 2>> shared, uint64_t from, uint64_t to) {
    selEdgeShared_ = std::move(shared);
    selEdgeSharedFrom_ = from, selEdgeSharedTo_ = to;
  }
  std::vector<std::array<size_t, 2>> takeSharedScratch() { return std::move(selEdgeShared_); }

  // The box layer's counts were laid over the frame as they are (all their
  // boxes are to be laid again by the next).
  void boxCountsShown() { selBoxLayer_.counts.clearChanged(); }
  void boxCountsAllChanged() { selBoxLayer_.counts.markAllChanged(); }

  // The text frames kept are those of the scene at changes (an edit that
  // touched no text frame moved them on).
  void noteTextFramesAt(uint64_t changes) { textFramesChanges_ = changes; }
  // The text frames kept were found for scene at epoch and changes (and,
  // without a picture, are found again by the next frame).
  bool textFramesFor(const svgscene::Scene* scene, uint64_t epoch, uint64_t changes, bool hasPicture) const {
    return textFramesValid_ && hasPicture && textFramesScene_ == scene && textFramesEpoch_ == epoch &&
           textFramesChanges_ == changes;
  }
  void keepTextFrames(std::vector<uint64_t> frames, const svgscene::Scene* scene, uint64_t epoch, uint64_t changes,
                      bool hasPicture) {
    textFrames_ = std::move(frames);
    textFramesScene_ = scene;
    textFramesEpoch_ = epoch;
    textFramesChanges_ = changes;
    textFramesValid_ = hasPicture;
  }
  // The text frames kept are those of the picture of epoch.
  void noteTextFramesEpoch(uint64_t epoch) { textFramesEpoch_ = epoch; }
};

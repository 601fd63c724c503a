// Path editing's chrome on the frame: the renderer's path of the edited path
// fed from the drag's data (written in place where the feed touched it), and
// the kept rows of the last drag frame, through which a frame draws the
// chrome again only in the rows and columns where it or what lies under it
// changed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "canvas/core/chrome.h"
#include "canvas/core/row_bands.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/mark_stamps.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/renderer.h"

void VXMSkiaView::peHoldFedPath() {
  pathEdit_.peFedPathHeld_ = false;
  if (!renderer_ || !renderer_->pathCache || !pathEdit_.peFedPathIndexed_ ||
      pathEdit_.peFedPathFeed_ != pathEdit_.peEdgeFeeds_ || pathEdit_.peEdgeGeometryNid_ != pathEditNode ||
      pathEditNode == 0)
    return;
  auto& cache = *renderer_->pathCache;
  const auto it = cache.find(pathEditNode);
  if (it == cache.end() || it->second.verbs().size() + 1 != pathEdit_.peFedPathAt_.size() ||
      it->second.points().size() != pathEdit_.peFedPathAt_.back())
    return;
  pathEdit_.peFedPath_ = std::move(it->second);
  cache.erase(it);
  pathEdit_.peFedPathHeld_ = true;
}

void VXMSkiaView::peFeedRendererPath(const std::vector<int>* touched) {
  auto& cache = *renderer_->pathCache;
  const std::vector<svgscene::PathCmd>& cmds = pathEdit_.peEdgeGeometry_.cmds;
  auto verbOf = [](svgscene::PathOp op, gfx::Verb* v) {
    switch (op) {
      case svgscene::PathOp::M: *v = gfx::Verb::Move; return true;
      case svgscene::PathOp::L: *v = gfx::Verb::Line; return true;
      case svgscene::PathOp::Q: *v = gfx::Verb::Quad; return true;
      case svgscene::PathOp::C: *v = gfx::Verb::Cubic; return true;
      case svgscene::PathOp::Z: *v = gfx::Verb::Close; return true;
      case svgscene::PathOp::A: return false;
    }
    return false;
  };
  const bool held = pathEdit_.peFedPathHeld_;
  pathEdit_.peFedPathHeld_ = false;
  pathEdit_.peFedPathIndexed_ = false;
  // The touched commands' points written where they lie, as building the path writes them.
  bool inPlace = held && touched && pathEdit_.peFedPath_.verbs().size() == cmds.size();
  for (size_t k = 0; inPlace && k < touched->size(); ++k) {
    const size_t i = size_t((*touched)[k]);
    gfx::Verb v = gfx::Verb::Move;
    inPlace = i < cmds.size() && verbOf(cmds[i].op, &v) && pathEdit_.peFedPath_.verbs()[i] == v;
  }
  if (inPlace) {
    for (const int t : *touched) {
      const svgscene::PathCmd& c = cmds[size_t(t)];
      const uint32_t at = pathEdit_.peFedPathAt_[size_t(t)];
      const gfx::Point p[3] = {{c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}};
      for (uint32_t k = 0; k < pathEdit_.peFedPathAt_[size_t(t) + 1] - at; ++k)
        pathEdit_.peFedPath_.setPoint(at + k, p[k]);
    }
    cache[pathEditNode] = std::move(pathEdit_.peFedPath_);
    pathEdit_.peFedPath_ = gfx::Path();
    pathEdit_.peFedPathIndexed_ = true;
    ++pathEdit_.peFedPathsInPlace_;
    return;
  }
  gfx::Path built = svgscene::to_skpath(pathEdit_.peEdgeGeometry_, gfx::FillType::Winding);
  // Indexed when it is a verb a command.
  if (built.verbs().size() == cmds.size() && built.conicWeights().empty()) {
    pathEdit_.peFedPathAt_.resize(cmds.size() + 1);
    uint32_t at = 0;
    bool ok = true;
    for (size_t i = 0; ok && i < cmds.size(); ++i) {
      gfx::Verb v = gfx::Verb::Move;
      ok = verbOf(cmds[i].op, &v) && built.verbs()[i] == v;
      pathEdit_.peFedPathAt_[i] = at;
      at += uint32_t(gfx::pointsForVerb(v));
    }
    pathEdit_.peFedPathAt_[cmds.size()] = at;
    pathEdit_.peFedPathIndexed_ = ok && at == built.points().size();
  }
  cache[pathEditNode] = std::move(built);
}

void VXMSkiaView::peOutlineNoteFeed(const std::vector<int>* touched) {
  PEOutlineTouch& O = pathEdit_.peOutlineTouch_;
  const bool chained =
      touched && O.valid && O.feed == pathEdit_.peEdgeFeeds_ && O.segs.size() + touched->size() <= 4096;
  ++pathEdit_.peEdgeFeeds_;
  pathEdit_.peEdgeFeedChanges_ = sceneChangeCount();
  pathEdit_.peFedPathFeed_ = pathEdit_.peFedPathIndexed_ ? pathEdit_.peEdgeFeeds_ : ~uint64_t(0);
  previewKeptNoteFeed(touched, pathEdit_.peEdgeFeeds_ - 1);
  if (!chained) {
    O.valid = false;
    return;
  }
  O.segs.insert(O.segs.end(), touched->begin(), touched->end());
  O.feed = pathEdit_.peEdgeFeeds_;
  O.changes = sceneChangeCount();
}

bool VXMSkiaView::peChromeRowsRoad(gfx::Canvas* canvas, bool shiftedToo) const {
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  // Nothing else is drawn over the frame after the chrome.
  return pathEdit && scene_ && ((peDragging && !xformPts && toolIsDirectSelect()) || xformPointsRowsGesture()) &&
         !peMoveAll && !peMarquee && !penConvert && !peSpineGroup && selection_.empty() && !marquee && !zoomMarquee &&
         !pdfAnnotDrag && !swatchDrop_.shown() && !textEdit && !tpBrk.active && !pdfModel() &&
         !display_.organizeMode_ && (shiftedToo || !previewShiftShown()) && !pathEdit_.peMarksOneByOne &&
         !pathEdit_.peMarksByLevels && pathEdit_.peGripLayerKept && !pencilActive && !textToolArmed &&
         !threadLoadDrag && !penActive && !measureActive && !measureHasLine && !(pendingMove && dragMoved) &&
         !gestureGhost && surface && canvas == surface->getCanvas() && surface->width() == w &&
         surface->height() == h && canvas->getTotalMatrix().isIdentity() && canvas->isClipRect() &&
         canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h);
}

bool VXMSkiaView::peShiftedFrameRoad(gfx::Canvas* canvas) const {
  return previewShiftShown() && layeredPreviews_.previewShiftKept && !layeredPreviews_.previewShiftFresh &&
         pathEdit_.peMoveAllLayerKept && !keptFrames_.keptRowsWhole && !layeredPreviews_.previewBandWhole &&
         pathEdit_.peOutlineMemoKept && pathEdit_.peLineLayerByRuns && selChrome_.outlineHairline && renderer_ &&
         peChromeRowsRoad(canvas, true);
}

std::vector<int64_t> VXMSkiaView::peChromeRowsKey() const {
  // The scene (the draft previewed, and with it the grips, lines and
  // outline), the anchors selected here and in the companions, the handles shown.
  std::vector<int64_t> key{int64_t(sceneChangeCount()), int64_t(docPic_.epoch), peHandlesVisible(), peDragSeg,
                           peDragCtrl, peDragCtrlNum, int64_t(pathEditNode), int64_t(peGrips.size()),
                           int64_t(peLines.size()), int64_t(peSelected.size())};
  key.insert(key.end(), peSelected.begin(), peSelected.end());
  for (const PECompanion& c : peCo) {
    key.push_back(int64_t(c.nid));
    key.push_back(int64_t(c.selected.size()));
    key.insert(key.end(), c.selected.begin(), c.selected.end());
  }
  return key;
}

// During an anchor or handle drag the frame changes from one frame to the
// next only where the drag moves something: the rows the edited path's
// changed segments reach and the rows where the outline, the handle lines or
// the grips moved. The surface holds the last frame; those rows are decided
// before anything is drawn, and the frame is drawn again in them only, from
// the tiles up, under a clip to them across the whole width with strokes
// culled to the view (each row then meets what it meets in a frame drawn
// whole, and gets its pixels). The grip layer and line image are laid in them
// only, the grips stamped over the layer are stamped once after them (opaque
// marks, stamped again where they are already). Any other frame is drawn
// whole and noted (drawChromeKeptRows).
bool VXMSkiaView::drawFrameKeptRows(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M) {
  PEChromeRows& K = pathEdit_.peChromeRows_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const double bs = backingScale();
  pathEdit_.pePathBandsDrawn_ = 0;
  // A path moved whole changes every row it reaches when it moves: its frames
  // are drawn whole, and one drawn again with nothing changed is the last.
  if (K.valid && K.shifted) {
    if (K.serial + 1 != keptFrames_.frameSerial_ || K.surface != surface || !pathEdit_.peChromeRowsKept ||
        !peShiftedFrameRoad(canvas) || !(K.M == M) || K.w != w || K.h != h || K.scale != bs ||
        K.quality != renderer_->quality || K.layers != layeredPreviews_.previewLayers_.get() ||
        K.state != frameOverlayState() || K.key != peChromeRowsKey())
      return false;
    K.serial = keptFrames_.frameSerial_;
    pathEdit_.peChromeRowsDrawn_ = 0;
    pathEdit_.peUnderRowsDrawn_ = 0;
    return true;
  }
  if (!K.valid || K.serial + 1 != keptFrames_.frameSerial_ || K.surface != surface || !peChromeRowsRoad(canvas) ||
      !selChrome_.outlineHairline || !pathEdit_.peChromeRowsKept || keptFrames_.keptRowsWhole ||
      layeredPreviews_.previewBandWhole || !pathEdit_.peOutlineMemoKept || !pathEdit_.peLineLayerByRuns ||
      !(K.M == M) || K.w != w || K.h != h || K.scale != bs || K.state != frameOverlayState() ||
      K.gripLayerGen != pathEdit_.peGripLayerGen_ || K.lineImageGen != pathEdit_.peLineImageGen_)
    return false;
  PreviewBandPlan plan;
  if (!previewLayersRowsPlan(canvas, w, h, M, &plan)) return false;
  // Drawn again with nothing changed: the surface holds the frame.
  std::vector<int64_t> key = peChromeRowsKey();
  if (plan.kind == PreviewBandPlan::KeptAll && key == K.key) {
    previewLayersRowsDone(0);
    K.serial = keptFrames_.frameSerial_;
    pathEdit_.peChromeRowsDrawn_ = 0;
    pathEdit_.peUnderRowsDrawn_ = 0;
    return true;
  }
  const bool marksByChange = peChromeMarksByChange(&pathEdit_.peFrameLines_, &pathEdit_.peFrameGrips_);
  if (!marksByChange) peChromeMarks(&pathEdit_.peFrameLines_, &pathEdit_.peFrameGrips_), peNoteFrameMarksAfresh();
  const bool edges = prepareSelectionEdges();
  if (edges) ensureSelectionEdgePaths();
  // The move grip (the last grip, stamped over everything) that the grip
  // layer leaves out is stamped apart, last, once the pixels under it are
  // kept; a frame after one that kept them puts them back where it was and
  // draws no rows for it. A frame with none kept (the first to stamp it
  // apart) draws the rows of its old place again, without it, whether it
  // moved or not: the pixels kept under it are then free of it.
  svgscene::Point mid;
  const PEGripLayer& GL = pathEdit_.peGripLayer_;
  const bool gripApart = !pathEdit_.peFrameGrips_.empty() && peMoveGripLocal(&mid) &&
                         GL.live.size() == pathEdit_.peFrameGrips_.size() && GL.live.back();
  const bool gripPutBack = gripApart && K.moveGripUnder.valid;
  std::vector<gfx::Point> centres;
  // What lies under the chrome changes only in the path's changed rows: it
  // is drawn again in them and a margin of rows (the rows next to the edge of
  // a clip can come out a level apart from a drawing that goes on past
  // them), and the margin, and the rows only the chrome changed in, take the
  // pixels kept under the last frame's chrome.
  const std::vector<std::pair<int, int>> under = vxm_rows_with_margin(plan.rows, h);
  std::vector<std::pair<int, int>> rows = under, more;
  // The boxes where the chrome changed (outline, lines, grips).
  std::vector<gfx::Rect> boxes, moreBoxes;
  const std::vector<std::pair<uint32_t, gfx::Path>> none;
  // What each path of a new outline shares with the last one is noted for its hairlines.
  const bool newOutline = edges && K.pathsGen != selChrome_.selEdgeGen_;
  // An outline written in place over the kept frame's compares only where it was written.
  const SelEdgeDiff& D = selChrome_.selEdgeDiff_;
  const bool byDiff =
      edges && D.valid && D.to == selChrome_.selEdgeGen_ && K.pathsGen == ~uint64_t(0) && K.pathsOf == D.from;
  std::vector<std::array<size_t, 2>> shared = selChrome_.takeSharedScratch();
  bool known =
      !(edges && selChrome_.selEdgeBoxes_) &&
      (byDiff ? vxm_chrome_changed_rows_at(selChrome_.selEdgePaths_, D.was, bs + 2, h, &more, &boxes, &shared)
              : vxm_chrome_changed_rows(K.pathsGen == selChrome_.selEdgeGen_ ? selChrome_.selEdgePaths_ : K.paths,
                                        edges ? selChrome_.selEdgePaths_ : none, bs + 2, h, &more, &boxes,
                                        newOutline ? &shared : nullptr));
  selChrome_.noteShared(std::move(shared), known && newOutline ? K.pathsOf : ~uint64_t(0),
                        known && newOutline ? selChrome_.selEdgeGen_ : ~uint64_t(0));
  rows.insert(rows.end(), more.begin(), more.end());
  more.clear();
  known = known && peChromeChangedRows(&more, &centres, gripPutBack, &moreBoxes, gripApart && !gripPutBack);
  rows.insert(rows.end(), more.begin(), more.end());
  boxes.insert(boxes.end(), moreBoxes.begin(), moreBoxes.end());
  vxm_merge_row_runs(&rows);
  int count = 0;
  for (const auto& r : rows) count += r.second - r.first;
  if (!known || count * 2 > h || K.under.size() != size_t(w) * size_t(h)) return false;
  const gfx::Rect view = gfx::Rect::WH(w, h);
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  if (gripPutBack) {
    // Before the rows are drawn: those of them it reaches are drawn again.
    const PEChromeRows::GripUnder& U = K.moveGripUnder;
    for (int y = 0; y < U.h; ++y)
      std::copy_n(U.px.data() + size_t(y) * size_t(U.w), size_t(U.w), px + size_t(U.y + y) * stride + size_t(U.x));
  }
  // The last frame's pixels of the rows: put back outside the columns the
  // chrome is drawn again in.
  std::vector<uint32_t>& held = pathEdit_.peChromeRowsHeld_;
  held.resize(size_t(count) * size_t(w));
  {
    size_t at = 0;
    for (const auto& r : rows)
      for (int y = r.first; y < r.second; ++y, at += size_t(w)) std::copy_n(px + size_t(y) * stride, size_t(w), held.data() + at);
  }
  pathEdit_.peFrameMarksFresh_ = true;
  pathEdit_.peDeferredStamps_.clear();
  pathEdit_.peDeferredOpen_ = true;
  pathEdit_.peMoveGripApart_ = gripApart;
  pathEdit_.peMoveGripHeldBack_ = false;
  pathEdit_.peChromeRowsDrawing_ = true;
  // The edited path drawn in bands of rows on the tile threads: the tiles
  // under it laid in every run first, the rest over it after.
  std::vector<std::vector<VXMRowsDraw>> pathDraws;
  const bool banded = pePathBandDraws(canvas, w, h, M, under, &pathDraws);
  auto inRuns = [&](RowsPart part) {
    for (const auto& r : under) {
      canvas->save();
      canvas->clipRect(gfx::Rect::LTRB(0, r.first, w, r.second));
      canvas->setStrokeCullArea(&view);
      canvas->setStrokeBridging(true);
      composePreviewLayersInRows(canvas, w, h, M, part);
      canvas->setStrokeBridging(false);
      canvas->setStrokeCullArea(nullptr);
      canvas->restore();
    }
  };
  if (banded) {
    inRuns(RowsPart::Tiles);
    // No canvas for a band: drawn in each run in its turn.
    if (!pePathInBands(w, h, under, pathDraws)) inRuns(RowsPart::Path);
  }
  for (const auto& r : under) {
    canvas->save();
    canvas->clipRect(gfx::Rect::LTRB(0, r.first, w, r.second));
    canvas->setStrokeCullArea(&view);
    canvas->setStrokeBridging(true);
    composePreviewLayersInRows(canvas, w, h, M, banded ? RowsPart::Above : RowsPart::All);
    drawFrameOverlays(canvas, M);
    canvas->setStrokeBridging(false);
    canvas->setStrokeCullArea(nullptr);
    canvas->restore();
  }
  {
    const std::vector<uint8_t> changed = vxm_rows_marked(plan.rows, h);
    px = surface->pixels();
    pathEdit_.peUnderRowsDrawn_ = 0;
    for (const auto& r : rows)
      for (int y = r.first; y < r.second; ++y) {
        if (changed[size_t(y)]) {
          ++pathEdit_.peUnderRowsDrawn_;
          continue;
        }
        std::copy_n(K.under.data() + size_t(y) * size_t(w), size_t(w), px + size_t(y) * stride);
      }
  }
  // What lies under the chrome is drawn again across the whole width of the
  // rows, as a frame drawn whole draws it (a pixel of a stroke the raster
  // library draws can follow every edge along its row). The chrome is drawn
  // again only in the columns where that changed (the rows compared with the
  // kept ones) or the chrome did (the boxes); elsewhere the last frame's
  // pixels go back. The chrome is laid by the hairline rasteriser, from
  // layers and stamps, whose pixels depend on the pixel alone, but for the
  // handle lines stroked by the raster library: a column run that reaches
  // one takes in all of it, so that no run's edge crosses it.
  std::vector<gfx::Rect> stroked;
  if (peHandlesVisible()) {
    const bool image = pathEdit_.peLineImage_ && !pathEdit_.peMarksOneByOne && !pathEdit_.peMarksByLevels;
    const double reach = bs + 2;
    // Only those in the rows (sorted and apart) are looked up.
    auto inRows = [&](double top, double bottom) {
      auto it = std::upper_bound(rows.begin(), rows.end(), top,
                                 [](double y, const std::pair<int, int>& r) { return y < double(r.second); });
      return it != rows.end() && double(it->first) < bottom;
    };
    auto take = [&](gfx::Point a, gfx::Point b) {
      if (!inRows(std::min(a.y, b.y) - reach - 1, std::max(a.y, b.y) + reach + 1)) return;
      stroked.push_back(gfx::Rect::LTRB(std::floor(std::min(a.x, b.x) - reach), std::floor(std::min(a.y, b.y) - reach),
                                        std::ceil(std::max(a.x, b.x) + reach) + 1,
                                        std::ceil(std::max(a.y, b.y) + reach) + 1));
    };
    // With the image, the lines it lacks in the last frame (the places kept
    // for it) and the lines that changed since hold every line stroked now.
    const PEMarksOf of = peFrameMarksOf();
    if (image && of.base != 0 && of.lines && pathEdit_.peLineRestValid_ &&
        pathEdit_.peLineRestImage_ == pathEdit_.peLineImageGen_ && pathEdit_.peLineSegsPrevTok_ == of.base) {
      for (const std::array<double, 4>& k : pathEdit_.peLineRest_) take({k[0], k[1]}, {k[2], k[3]});
      for (size_t i : *of.lines) take(pathEdit_.peFrameLines_[i].first, pathEdit_.peFrameLines_[i].second);
      ++pathEdit_.peStrokedByChangeFrames_;
    } else {
      for (const auto& [a, b] : pathEdit_.peFrameLines_) {
        if (image) {
          const std::array<double, 4> key{a.x, a.y, b.x, b.y};
          if (std::binary_search(pathEdit_.peLineImageKeys_.begin(), pathEdit_.peLineImageKeys_.end(), key)) continue;
        }
        take(a, b);
      }
    }
  }
  auto column = [w](double x) { return int(std::clamp(x, 0.0, double(w))); };
  px = surface->pixels();
  std::vector<uint8_t> marks(static_cast<size_t>(w));
  std::vector<std::vector<std::pair<int, int>>> columns(rows.size());
  int64_t pixels = 0;
  {
    size_t at = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
      const auto [top, bottom] = rows[k];
      const int n = bottom - top;
      std::fill(marks.begin(), marks.end(), uint8_t(0));
      uint32_t* under = K.under.data() + size_t(top) * size_t(w);
      vxm_mark_changed_columns(px + size_t(top) * stride, stride, under, size_t(w), w, n, marks.data());
      for (int y = 0; y < n; ++y) std::copy_n(px + size_t(top + y) * stride, size_t(w), under + size_t(y) * size_t(w));
      for (const gfx::Rect& b : boxes)
        if (b.bottom > top && b.top < bottom) vxm_mark_columns(column(b.left), column(b.right), w, marks.data());
      for (const auto& [l, r] : vxm_marked_columns(marks.data(), w, pathEdit_.peChromeColumnGap))
        vxm_mark_columns(l, r, w, marks.data());
      // A stroked line a run reaches is taken in whole, until none is cut.
      for (bool grown = true; grown;) {
        grown = false;
        for (const gfx::Rect& b : stroked) {
          if (!(b.bottom > top && b.top < bottom)) continue;
          const int l = column(b.left), r = column(b.right);
          const auto first = marks.begin() + l, last = marks.begin() + r;
          if (std::find(first, last, uint8_t(1)) != last && std::find(first, last, uint8_t(0)) != last) {
            vxm_mark_columns(l, r, w, marks.data());
            grown = true;
          }
        }
      }
      columns[k] = vxm_marked_columns(marks.data(), w, 0);
      // The last frame's pixels outside them.
      for (int y = 0; y < n; ++y, at += size_t(w)) {
        uint32_t* row = px + size_t(top + y) * stride;
        const uint32_t* was = held.data() + at;
        int x = 0;
        for (const auto& [l, r] : columns[k]) {
          std::copy(was + x, was + l, row + x);
          x = r;
        }
        std::copy(was + x, was + w, row + x);
      }
      for (const auto& [l, r] : columns[k]) pixels += int64_t(r - l) * n;
    }
  }
  bool chromeDrawn = false;
  for (size_t k = 0; k < rows.size(); ++k)
    for (const auto& [l, r] : columns[k]) {
      chromeDrawn = true;
      canvas->save();
      canvas->clipRect(gfx::Rect::LTRB(l, rows[k].first, r, rows[k].second));
      canvas->setStrokeCullArea(&view);
      canvas->setStrokeBridging(true);
      drawChrome(canvas);
      drawPathEdit(canvas);
      canvas->setStrokeBridging(false);
      canvas->setStrokeCullArea(nullptr);
      canvas->restore();
    }
  pathEdit_.peChromeRowsDrawing_ = false;
  pathEdit_.pePathRoad_.plainFrameEnds();
  pathEdit_.peDeferredOpen_ = false;
  pathEdit_.peMoveGripApart_ = false;
  if (!pathEdit_.peDeferredStamps_.empty()) {
    std::vector<gfx::MarkStamps::Mark> marks;
    marks.reserve(pathEdit_.peDeferredStamps_.size());
    for (const auto& [c, kind] : pathEdit_.peDeferredStamps_) marks.push_back({c, kind});
    peGripStamps()->draw(canvas, marks);
    pathEdit_.peDeferredStamps_.clear();
  }
  K.moveGripUnder.valid = false;
  // Left out of the runs (or put back, and no run drawn): the frame holds all
  // but the move grip.
  if (gripApart && (pathEdit_.peMoveGripHeldBack_ || (!chromeDrawn && gripPutBack))) {
    const gfx::Point c = centres.back();
    // Its square and outline reach 3 points and a pixel of rounding.
    const double reach = 4 * bs + 2;
    const double l = std::max(std::floor(c.x - reach), 0.0), t = std::max(std::floor(c.y - reach), 0.0);
    const double r = std::min(std::ceil(c.x + reach) + 1, double(w)), b = std::min(std::ceil(c.y + reach) + 1, double(h));
    PEChromeRows::GripUnder& U = K.moveGripUnder;
    U.x = int(l), U.y = int(t), U.w = r > l ? int(r - l) : 0, U.h = b > t ? int(b - t) : 0;
    if (U.w == 0 || U.h == 0) U.w = U.h = 0;
    U.px.resize(size_t(U.w) * size_t(U.h));
    px = surface->pixels();
    for (int y = 0; y < U.h; ++y)
      std::copy_n(px + size_t(U.y + y) * stride + size_t(U.x), size_t(U.w), U.px.data() + size_t(y) * size_t(U.w));
    U.valid = true;
    const gfx::Rect shown = gfx::Rect::WH(w, h).outset(4 * bs, 4 * bs);
    if (shown.contains(c)) peGripStamps()->draw(canvas, {{c, pathEdit_.peFrameGrips_.back().kind}});
  }
  pathEdit_.peMoveGripPutBack_ = gripPutBack;
  pathEdit_.peFrameMarksFresh_ = false;
  previewLayersRowsDone(count);
  // A layer made again while rows were drawn would have changed the others:
  // the next frame is drawn whole.
  K.valid = K.gripLayerGen == pathEdit_.peGripLayerGen_ && K.lineImageGen == pathEdit_.peLineImageGen_;
  K.serial = keptFrames_.frameSerial_;
  K.key = std::move(key);
  K.notePaths(edges, selChrome_.selEdgeGen_);
  // The frame's marks are made afresh before they are read again.
  K.lines.swap(pathEdit_.peFrameLines_);
  K.grips.swap(pathEdit_.peFrameGrips_);
  std::swap(K.marksTok, pathEdit_.peFrameMarksTok_);
  K.centres = std::move(centres);
  pathEdit_.peFrameChangesKnown_ = false;
  peNoteMarksKept(marksByChange);
  pathEdit_.peChromeRowsDrawn_ = count;
  pathEdit_.peChromePixelsDrawn_ = pixels;
  pathEdit_.peChromeRectsDrawn_ = 0;
  for (const auto& c : columns) pathEdit_.peChromeRectsDrawn_ += int(c.size());
  return true;
}

void VXMSkiaView::drawChromeKeptRows(gfx::Canvas* canvas) {
  auto plain = [&] {
    drawChrome(canvas);
    if (pathEdit) drawPathEdit(canvas);
  };
  pathEdit_.peChromeRowsDrawn_ = -1;
  pathEdit_.peChromePixelsDrawn_ = -1;
  pathEdit_.peChromeRectsDrawn_ = -1;
  pathEdit_.peUnderRowsDrawn_ = -1;
  pathEdit_.peMoveGripPutBack_ = false;
  PEChromeRows& K = pathEdit_.peChromeRows_;
  // The frame as it is before the chrome: what lies under it.
  auto keepUnder = [&] {
    gfx::Surface* surface = frame_.cpuSurface_.get();
    const int w = int(camera_.drawableW), h = int(camera_.drawableH);
    if (!surface || canvas != surface->getCanvas() || surface->width() != w || surface->height() != h) {
      K.under.clear();
      return;
    }
    const uint32_t* px = surface->pixels();
    const size_t stride = surface->rowBytes() / sizeof(uint32_t);
    K.under.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) std::copy_n(px + size_t(y) * stride, size_t(w), K.under.data() + size_t(y) * size_t(w));
  };
  if (!peChromeRowsRoad(canvas)) {
    const bool shifted = peShiftedFrameRoad(canvas);
    // Tests draw the frame whole by the same road in between: it stands for the kept one.
    if (shifted && !pathEdit_.peChromeRowsKept) {
      if (K.valid && K.shifted && K.serial + 1 == keptFrames_.frameSerial_) K.serial = keptFrames_.frameSerial_;
      return plain();
    }
    if (K.valid || !K.under.empty()) K = PEChromeRows{}, pathEdit_.peChromeRowsHeld_ = {};
    if (!shifted) return plain();
    // Drawn whole, and noted for a frame drawn again unchanged.
    plain();
    K.M = cameraMatrix(), K.w = int(camera_.drawableW), K.h = int(camera_.drawableH), K.scale = backingScale();
    K.state = frameOverlayState();
    K.serial = keptFrames_.frameSerial_;
    K.surface = frame_.cpuSurface_.get();
    K.key = peChromeRowsKey();
    K.quality = renderer_->quality;
    K.layers = layeredPreviews_.previewLayers_.get();
    K.shifted = K.valid = true;
    pathEdit_.peChromeRowsDrawn_ = K.h;
    return;
  }
  // Cairo's outline (for tests) is not the outline of the frames kept: the
  // next frame is drawn whole.
  if (!selChrome_.outlineHairline) {
    if (K.valid || !K.under.empty()) K = PEChromeRows{}, pathEdit_.peChromeRowsHeld_ = {};
    return plain();
  }
  // Tests draw the frame whole (or a part of it the plain way) in between,
  // leaving what is kept as it was: the frame they draw stands for it.
  if (!pathEdit_.peChromeRowsKept || keptFrames_.keptRowsWhole || layeredPreviews_.previewBandWhole ||
      !pathEdit_.peOutlineMemoKept || !pathEdit_.peLineLayerByRuns) {
    if (K.valid && K.serial + 1 == keptFrames_.frameSerial_) {
      K.serial = keptFrames_.frameSerial_;
      keepUnder();
    }
    return plain();
  }
  // Drawn whole, and noted for the next frame.
  keepUnder();
  peChromeMarks(&pathEdit_.peFrameLines_, &pathEdit_.peFrameGrips_);
  peNoteFrameMarksAfresh();
  pathEdit_.peFrameMarksFresh_ = true;
  const bool edges = prepareSelectionEdges();
  if (edges) ensureSelectionEdgePaths();
  plain();
  std::vector<std::pair<int, int>> unused;
  std::vector<gfx::Point> centres;
  pathEdit_.peFrameChangesKnown_ = false;
  peChromeChangedRows(&unused, &centres);  // for the grips' centres
  pathEdit_.peFrameMarksFresh_ = false;
  K.M = cameraMatrix(), K.w = int(camera_.drawableW), K.h = int(camera_.drawableH), K.scale = backingScale();
  K.state = frameOverlayState();
  K.serial = keptFrames_.frameSerial_;
  K.surface = frame_.cpuSurface_.get();
  K.valid = true;
  K.shifted = false;
  K.key = peChromeRowsKey();
  K.moveGripUnder = {};
  K.gripLayerGen = pathEdit_.peGripLayerGen_, K.lineImageGen = pathEdit_.peLineImageGen_;
  K.notePaths(edges, selChrome_.selEdgeGen_);
  K.lines = pathEdit_.peFrameLines_;
  K.grips = pathEdit_.peFrameGrips_;
  K.marksTok = pathEdit_.peFrameMarksTok_;
  K.centres = std::move(centres);
  peNoteMarksKept(false);
  pathEdit_.peChromeRowsDrawn_ = K.h;
}

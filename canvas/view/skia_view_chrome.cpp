// The editing chrome drawn over the tiles every frame: guides, the outlines
// of the selected elements (cached), the selection box with its nine handles
// in the layer colour, the marching-ants marquees and the move ghost
// (core/chrome.h holds the arithmetic).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <system_error>

#include "canvas/core/box_raster.h"
#include "canvas/core/chrome.h"
#include "canvas/core/ghost.h"
#include "canvas/core/huge_outlines.h"
#include "canvas/core/row_bands.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "platform/core/main_queue.h"
#include "gfx/surface.h"
#include "gfx/canvas.h"
#include "gfx/mark_stamps.h"
#include "gfx/path_effects.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/renderer.h"
#include "scene/structure/guides.h"

namespace {

// Layers of fewer boxes are set on the calling thread: their fill is
// cheaper than starting threads for it. (A few selected groups may hold
// thousands of boxes.)
constexpr size_t kBoxFillBandedMin = 512;

// Sets the box layer's covered pixels inside clip (the layer moved by (dx,
// dy)) in bands of whole rows on up to threads threads: each band writes
// only its own rows, so the pixels are those of one fill. Over a view of
// 10,000 boxes at 3840 x 2160 one fill took 3 ms of a frame.
void chromeFillBoxCounts(const VXMBoxCounts& counts, uint32_t* px, size_t stride, uint32_t colour,
                         const VXMPixelRect& clip, int dx, int dy, int threads) {
  // A band's least rows: fewer do not pay for its thread.
  constexpr int kBandRows = 128;
  const int rows = clip.bottom - clip.top;
  const int bands = std::clamp(rows / kBandRows, 1, 2 * std::max(threads, 1));
  if (threads <= 1 || bands <= 1) return counts.fill(px, stride, colour, clip, dx, dy);
  VXMTileCache::runJobs(size_t(bands), threads, [&](size_t b) {
    VXMPixelRect band = clip;
    band.top = clip.top + int(int64_t(rows) * int64_t(b) / bands);
    band.bottom = clip.top + int(int64_t(rows) * int64_t(b + 1) / bands);
    counts.fill(px, stride, colour, band, dx, dy);
  });
}

gfx::Paint chromeStroke(uint32_t colour, double width, bool antiAlias) {
  gfx::Paint p(colour);
  p.setStroke(true);
  p.setStrokeWidth(width);
  p.setAntiAlias(antiAlias);
  return p;
}

void chromeAddLine(gfx::Path& path, const VXMPolyline& line) { path.addPolyline(line.data(), line.size()); }

gfx::Path chromePath(const std::vector<VXMPolyline>& lines) {
  gfx::Path path;
  size_t points = 0;
  for (const VXMPolyline& line : lines) points += line.size();
  path.reserve(points, points);
  for (const VXMPolyline& line : lines) chromeAddLine(path, line);
  return path;
}

// Whether every segment runs exactly along an axis.
bool chromeUpright(const std::vector<VXMPolyline>& lines) {
  for (const VXMPolyline& line : lines)
    for (size_t i = 1; i < line.size(); ++i)
      if (line[i].x != line[i - 1].x && line[i].y != line[i - 1].y) return false;
  return true;
}

svgscene::Mat3 chromeMat3(const gfx::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

}  // namespace

void VXMSkiaView::drawGuides(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!scene_ || display_.guidesHidden_) return;
  const svgscene::Node* layer = svgscene::find_guides_layer(*scene_);
  if (!layer || layer->attr("display") == "none") return;
  const svgscene::Mat3 lw = svgscene::world_transform(*scene_, layer->nid);
  const gfx::Paint paint = chromeStroke(0xFF00D0FF, backingScale(), false);
  auto num = [](const svgscene::Node& n, const char* name) {
    const double v = n.attr_num(name, 0);
    return std::isfinite(v) ? v : 0.0;
  };
  for (const svgscene::Node& g : layer->children) {
    if (!g.is_element() || g.attr("data-vxm-guide").empty()) continue;
    double x1 = num(g, "x1"), y1 = num(g, "y1"), x2 = num(g, "x2"), y2 = num(g, "y2");
    if (guides_.overrides() && !guides_.id().empty() && g.attr("id") == guides_.id()) {
      if (guides_.kind() == "v")
        x1 = x2 = guides_.coord();
      else
        y1 = y2 = guides_.coord();
    }
    const svgscene::Point a = lw.apply(x1, y1), b = lw.apply(x2, y2);
    canvas->drawLine(M.mapPoint({a.x, a.y}), M.mapPoint({b.x, b.y}), paint);
  }
}

bool VXMSkiaView::prepareSelectionEdges(gfx::Canvas* shiftCanvas) {
  if (!scene_ || display_.edgesHidden_ || creationGestureActive() || (pendingMove && dragMoved) || gestureGhost)
    return false;
  // Path editing outlines its path (when nothing is selected) and its companions.
  std::vector<uint64_t> nodes = selection_;
  if (pathEdit) {
    if (nodes.empty() && pathEditNode) nodes.push_back(pathEditNode);
    for (const PECompanion& c : peCo)
      if (std::find(nodes.begin(), nodes.end(), c.nid) == nodes.end()) nodes.push_back(c.nid);
    if (peMoveAll && (peMoveAllDelta.x != 0 || peMoveAllDelta.y != 0)) return false;
  }
  if (nodes.empty()) {
    // The kept boxes go; their counts' memory is kept for the next selection,
    // or made ready for one on a drawing.
    if (!selChrome_.keptBoxLayer_.counts.empty() || selChrome_.keptBoxLayer_.lines.size() != 0)
      selChrome_.keptBoxLayer_ = SelBoxLayer{};
    if (!selChrome_.selBoxLayer_.counts.empty()) {
      selChrome_.spareBoxCounts_.give(std::move(selChrome_.selBoxLayer_.counts));
      selChrome_.selBoxLayer_ = SelBoxLayer{};
    } else if (sceneMode_ && selChrome_.selBoxLayerKept_ && docPic_.picture && !pdfModel()) {
      selChrome_.spareBoxCounts_.prepare(int(camera_.drawableW), int(camera_.drawableH));
    }
    if (!selChrome_.edgeBoxMemo_.nodes.empty()) selChrome_.edgeBoxMemo_ = VXMEdgeBoxMemo{};
    requestHugeOutlines({});
    return false;
  }
  // A path moved whole under a layered preview lays its outline from a kept
  // layer, shifted as its stroke is (skia_view_preview_layers.cpp).
  if (pathEdit && shiftCanvas && previewShiftLaysOutline(shiftCanvas, nodes, nullptr)) {
    keptFrames_.dropEdgeRows();
    return false;
  }
  const gfx::Matrix M = cameraMatrix();
  const bool hasPicture = docPic_.picture != nullptr;
  const uint64_t changes = sceneChangeCount();
  if (!(selChrome_.selEdgeValid_ && hasPicture && selChrome_.selEdgeEpoch_ == docPic_.epoch &&
        selChrome_.selEdgeChanges_ == changes && selChrome_.selEdgeSel_ == nodes && selChrome_.selEdgeCamA_ == M.a &&
        selChrome_.selEdgeCamE_ == M.e && selChrome_.selEdgeCamF_ == M.f) &&
      !(pathEdit && hasPicture && peOutlineSplice(nodes, M, changes))) {
    // The boxes of the subtrees are kept while nothing changes (a marquee
    // selecting and letting go of the same groups); path editing may answer
    // geometry of its own, so it keeps none.
    if (selChrome_.edgeBoxMemoEpoch_ != docPic_.epoch || selChrome_.edgeBoxMemoChanges_ != changes || pathEdit) {
      selChrome_.edgeBoxMemo_.nodes.clear();
      selChrome_.edgeBoxMemoEpoch_ = docPic_.epoch, selChrome_.edgeBoxMemoChanges_ = changes;
    }
    // Whether the edited path was read from the fed data, through its memo.
    bool fed = false, memoed = false;
    std::vector<VXMHugeShapeRef> huge;
    auto groups = vxm_selection_edges(
        scene_->root(), nodes, chromeMat3(M), vxm_ghost_tolerance(M.a),
        [this](const svgscene::Node& el, svgscene::Rect* b) { return edgesFallbackLocalBoxFor(el.nid, b); }, {0, 0},
        true, &selChrome_.selEdgeBoxes_,
        [this, &fed](const svgscene::Node& el) {
          const svgscene::PathData* given = peEdgeGeometryOf(el);
          fed = fed || (given && el.nid == pathEditNode);
          return given;
        },
        [this, &memoed](const svgscene::Node& el) {
          svgscene::FlattenMemo* memo = peOutlineMemoOf(el);
          memoed = memoed || memo;
          return memo;
        },
        hasPicture && !pathEdit ? &selChrome_.edgeBoxMemo_ : nullptr, shapeBoundsMemo(),
        [this](uint64_t nid, std::vector<const svgscene::Node*>& chain) { return scene_->node_chain(nid, chain); },
        &huge);
    selChrome_.selEdgeHuge_ = hugeShapesOf(huge);
    selChrome_.selBoxOne_ = selChrome_.selEdgeBoxes_ && groups.size() == 1 && (groups.front().first >> 24) == 0xFF &&
                            chromeUpright(groups.front().second);
    selChrome_.selBoxColour_ = selChrome_.selBoxOne_ ? groups.front().first : 0;
    // Boxes the layer may lay are made into paths only once they are to be
    // stroked (ensureSelectionEdgePaths); everything else is made now. The
    // kept frame of a drag drawn with the outline going now takes it along.
    if (pathEdit_.peChromeRows_.pathsGen == selChrome_.selEdgeGen_) {
      pathEdit_.peChromeRows_.keepPaths(std::move(selChrome_.selEdgePaths_), selChrome_.selEdgeGen_);
    } else if (const SelEdgeDiff& D = selChrome_.selEdgeDiff_;
               D.valid && D.to == selChrome_.selEdgeGen_ && pathEdit_.peChromeRows_.pathsGen == ~uint64_t(0) &&
               pathEdit_.peChromeRows_.pathsOf == D.from && selChrome_.selEdgePaths_.size() == 1) {
      // The outline of the kept frame, written over in place since: made again.
      pathEdit_.peChromeRows_.keepPathsAsWere(std::move(selChrome_.selEdgePaths_), D.was);
    }
    selChrome_.selEdgeDiff_.valid = false;
    selChrome_.selEdgePaths_.clear();
    selChrome_.selEdgePathsMade_ = !(selChrome_.selBoxOne_ && selChrome_.selBoxLayerKept_ && !pathEdit);
    if (selChrome_.selEdgePathsMade_) makeSelectionEdgePaths(groups);
    if (!selChrome_.selBoxOne_)
      selChrome_.selBoxLines_ = {};
    else if (selChrome_.selEdgePathsMade_)
      selChrome_.selBoxLines_ = groups.front().second;
    else
      selChrome_.selBoxLines_ = std::move(groups.front().second);
    selChrome_.selEdgeEpoch_ = docPic_.epoch;
    selChrome_.selEdgeChanges_ = changes;
    selChrome_.selEdgeSel_ = nodes;
    selChrome_.selEdgeCamA_ = M.a, selChrome_.selEdgeCamE_ = M.e, selChrome_.selEdgeCamF_ = M.f;
    selChrome_.selEdgeValid_ = hasPicture;
    ++selChrome_.selEdgeGen_;
    // The edited path's outline alone, its points those of its memo one for
    // one: the drag's next feeds are counted from it.
    const svgscene::FlattenMemo* memo = pathEdit_.peOutlineMemo_.get();
    const bool fromFeeds = pathEdit && fed && memoed && nodes.size() == 1 && nodes.front() == pathEditNode &&
              !selChrome_.selEdgeBoxes_ && selChrome_.selEdgePathsMade_ && selChrome_.selEdgePaths_.size() == 1 &&
              memo && pathEdit_.peOutlineMemoNid_ == pathEditNode && memo->mapped &&
              memo->points.size() == size_t(selChrome_.selEdgePaths_.front().second.countPoints()) &&
              memo->cmds.size() == pathEdit_.peEdgeGeometry_.cmds.size();
    pathEdit_.peOutlineTouch_.outlineMade(fromFeeds, selChrome_.selEdgeGen_, pathEdit_.peEdgeFeeds_, changes);
  }
  // The huge shapes of the outlines kept are asked for again (after a
  // selection let go and taken again, nothing else is made anew).
  requestHugeOutlines(selChrome_.selEdgeHuge_);
  return true;
}

// The outline made from the fed data, brought up to the data fed since: the
// flattening memo flattens again only the commands the feeds wrote and those
// they start, and the points that changed are mapped and written into the
// outline's path in place (each the point the whole road maps from the same
// flattening). What they were is kept for the kept drag frame, which then
// compares only those places.
bool VXMSkiaView::peOutlineSplice(const std::vector<uint64_t>& nodes, const gfx::Matrix& M, uint64_t changes) {
  const PEOutlineTouch& O = pathEdit_.peOutlineTouch_;
  svgscene::FlattenMemo* K = pathEdit_.peOutlineMemo_.get();
  if (!pathEdit_.peOutlineByTouch || !O.valid || O.gen != selChrome_.selEdgeGen_ || O.feed != pathEdit_.peEdgeFeeds_ ||
      O.changes != changes || !selChrome_.selEdgeValid_ || selChrome_.selEdgeBoxes_ || !selChrome_.selEdgePathsMade_ ||
      selChrome_.selEdgePaths_.size() != 1 || selChrome_.selEdgeSel_ != nodes || nodes.size() != 1 ||
      nodes.front() != pathEditNode || pathEdit_.peEdgeGeometryNid_ != pathEditNode || !K ||
      pathEdit_.peOutlineMemoNid_ != pathEditNode || !pathEdit_.peOutlineMemoKept || !K->mapped ||
      selChrome_.selEdgeCamA_ != M.a || selChrome_.selEdgeCamE_ != M.e || selChrome_.selEdgeCamF_ != M.f)
    return false;
  gfx::Path& P = selChrome_.selEdgePaths_.front().second;
  if (size_t(P.countPoints()) != K->points.size() ||
      !svgscene::flatten_path_touched(pathEdit_.peEdgeGeometry_, O.segs, K, &selChrome_.selEdgeSpliced_))
    return false;
  const uint64_t from = selChrome_.selEdgeGen_;
  SelEdgeDiff& D = selChrome_.selEdgeDiff_;
  if (pathEdit_.peChromeRows_.pathsGen == from) {
    // The kept frame's outline is this one: what it was is kept as the changes.
    pathEdit_.peChromeRows_.keepPaths({}, from);
    D.valid = true;
    D.from = from;
    D.was.clear();
  } else if (!(D.valid && D.to == from)) {
    D.valid = false;  // the kept frame keeps its outline apart, if any
  }
  D.scratch.clear();
  for (const uint32_t i : selChrome_.selEdgeSpliced_) {
    const svgscene::Point q = K->map.apply(K->points[i]);
    const gfx::Point p{q.x, q.y}, old = P.points()[i];
    if (D.valid && !(old == p)) D.scratch.push_back({i, old});
    P.setPoint(i, p);
  }
  if (D.valid && !D.scratch.empty()) {
    // Merged, a place written before keeping its first value.
    std::vector<std::pair<uint32_t, gfx::Point>> merged;
    merged.reserve(D.was.size() + D.scratch.size());
    size_t a = 0, b = 0;
    while (a < D.was.size() || b < D.scratch.size()) {
      if (b == D.scratch.size() || (a < D.was.size() && D.was[a].first <= D.scratch[b].first)) {
        if (b < D.scratch.size() && D.was[a].first == D.scratch[b].first) ++b;
        merged.push_back(D.was[a++]);
      } else {
        merged.push_back(D.scratch[b++]);
      }
    }
    D.was.swap(merged);
  }
  ++selChrome_.selEdgeGen_;
  D.to = selChrome_.selEdgeGen_;
  selChrome_.selEdgeChanges_ = changes;
  selChrome_.selEdgeEpoch_ = docPic_.epoch;
  pathEdit_.noteOutlineSpliced(selChrome_.selEdgeGen_);
  return true;
}

void VXMSkiaView::makeSelectionEdgePaths(const std::vector<std::pair<uint32_t, std::vector<VXMPolyline>>>& groups) {
  // Cairo's cost for one stroke grows faster than its box count, so boxes
  // that are all upright go in paths of a few hundred. They are hairlines
  // of one opaque colour drawn without anti-aliasing, rounded to pixels box
  // by box: each pixel is the colour or untouched whichever path covers it,
  // and the pixels stay the same. One tilted box sends the whole path down
  // Cairo's general stroker, which rounds otherwise, so such a colour stays
  // one path; so do smooth outlines (their overlaps would blend twice).
  selChrome_.selEdgePaths_.clear();
  selChrome_.selEdgeHairlineGen_ = ~uint64_t(0);
  for (const auto& [colour, lines] : groups) {
    const size_t batch = selChrome_.selEdgeBoxes_ && selChrome_.selEdgeBoxBatch_ > 0 && chromeUpright(lines)
                             ? selChrome_.selEdgeBoxBatch_
                             : lines.size() + 1;
    for (size_t i = 0; i < lines.size(); i += batch) {
      const size_t end = lines.size() - i > batch ? i + batch : lines.size();
      selChrome_.selEdgePaths_.emplace_back(colour,
                                            chromePath({lines.begin() + ptrdiff_t(i), lines.begin() + ptrdiff_t(end)}));
    }
  }
  selChrome_.selEdgePathsMade_ = true;
}

void VXMSkiaView::ensureSelectionEdgePaths() {
  if (selChrome_.selEdgePathsMade_) return;
  // Left unmade only for one colour of boxes, all of them in selBoxLines_.
  makeSelectionEdgePaths({{selChrome_.selBoxColour_, selChrome_.selBoxLines_}});
}

void VXMSkiaView::strokeEditOutline(gfx::Canvas* canvas, const gfx::Path& path, const gfx::Paint& paint,
                                    EditOutlineHairline* hairline) {
  if (selChrome_.outlineHairline && paint.isAntiAlias() && paint.style() == gfx::PaintStyle::Stroke &&
      !paint.shader() && !paint.colorFilter() && !paint.imageFilter() && paint.blendMode() == gfx::BlendMode::SrcOver &&
      paint.strokeCap() == gfx::StrokeCap::Butt && paint.strokeJoin() == gfx::StrokeJoin::Miter) {
    EditOutlineHairline local;
    if (!hairline) local.set(path, paint.strokeWidth()), hairline = &local;
    if (hairline->ok && hairline->stroke.width() == paint.strokeWidth() &&
        gfx::drawHairline(canvas, hairline->stroke, paint.color()))
      return;
  }
  canvas->drawPath(path, paint);
}

std::vector<VXMHugeShape> VXMSkiaView::hugeShapesOf(const std::vector<VXMHugeShapeRef>& refs) const {
  std::vector<VXMHugeShape> shapes;
  shapes.reserve(refs.size());
  for (const VXMHugeShapeRef& r : refs) {
    VXMHugeShape s;
    s.nid = r.element->nid;
    s.colour = r.colour;
    s.toDevice = r.toDevice;
    s.fingerprint = svgscene::text_fingerprint(svgscene::geometry_text(*r.element));
    shapes.push_back(std::move(s));
  }
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (selChrome_.hugeOutlines_ && selChrome_.hugeOutlines_->asked(shapes, w, h, backingScale())) {
    shapes = selChrome_.hugeOutlines_->requested();  // their copies are the thread's already
    return shapes;
  }
  // The thread reads copies: the scene may change while it draws. A shape
  // that only moved or took another colour keeps the copy it had.
  const VXMHugeOutlines* held = selChrome_.hugeOutlines_.get();
  for (size_t i = 0; i < refs.size(); ++i)
    shapes[i].element = held ? held->copyFor(*refs[i].element, shapes[i].fingerprint)
                             : std::make_shared<const svgscene::Node>(*refs[i].element);
  return shapes;
}

void VXMSkiaView::requestHugeOutlines(std::vector<VXMHugeShape> shapes) {
  if (shapes.empty() && !selChrome_.hugeOutlines_) return;
  if (!selChrome_.hugeOutlines_)
    selChrome_.hugeOutlines_ = std::make_unique<VXMHugeOutlines>([life = std::weak_ptr<VXMViewLife>(life_)] {
      platform::MainQueue::shared().post([life] {
        if (auto l = life.lock(); l && l->view) l->view->setNeedsRender();
      });
    });
  selChrome_.hugeOutlines_->request(std::move(shapes), int(camera_.drawableW), int(camera_.drawableH), backingScale());
}

void VXMSkiaView::layHugeOutlines(gfx::Canvas* canvas, double dx, double dy) {
  if (selChrome_.hugeOutlines_) selChrome_.hugeOutlines_->lay(canvas, dx, dy);
}

bool VXMSkiaView::hugeSelected() const {
  return selChrome_.hugeOutlines_ && !selChrome_.hugeOutlines_->requested().empty();
}

bool VXMSkiaView::hugeOutlinesCurrent() const {
  return !selChrome_.hugeOutlines_ || selChrome_.hugeOutlines_->current();
}

void VXMSkiaView::waitHugeOutlines() const {
  if (selChrome_.hugeOutlines_) selChrome_.hugeOutlines_->waitCurrent();
}

void VXMSkiaView::drawSelectionEdges(gfx::Canvas* canvas) {
  if (!prepareSelectionEdges(canvas)) return;
  strokeSelectionEdges(canvas);
  layHugeOutlines(canvas, 0, 0);
}

void VXMSkiaView::strokeSelectionEdges(gfx::Canvas* canvas) {
  // Outlines are smooth; the boxes standing in for many elements are drawn
  // on whole pixels (anti-aliasing thousands of them costs a second a frame).
  // Path editing lays its outlines with the hairline rasteriser: their
  // segments are taken once per outline and read again only in the rows a
  // frame draws, and every run of rows gets the pixels of the whole.
  auto strokeEdges = [&](gfx::Canvas* c) {
    const double width = backingScale();
    if (!pathEdit || selChrome_.selEdgeBoxes_) {
      for (const auto& [colour, path] : selChrome_.selEdgePaths_)
        c->drawPath(path, chromeStroke(colour, width, !selChrome_.selEdgeBoxes_));
      return;
    }
    if (selChrome_.selEdgeHairlineGen_ != selChrome_.selEdgeGen_ || selChrome_.selEdgeHairlineWidth_ != width ||
        selChrome_.selEdgeHairlines_.size() != selChrome_.selEdgePaths_.size()) {
      // A kept drag frame compared this outline with the one they took.
      const bool told = selChrome_.selEdgeSharedTo_ == selChrome_.selEdgeGen_ &&
                        selChrome_.selEdgeSharedFrom_ == selChrome_.selEdgeHairlineTook_ &&
                        selChrome_.selEdgeHairlineWidth_ == width &&
                        selChrome_.selEdgeHairlines_.size() == selChrome_.selEdgePaths_.size() &&
                        selChrome_.selEdgeShared_.size() == selChrome_.selEdgePaths_.size();
      selChrome_.selEdgeHairlines_.resize(selChrome_.selEdgePaths_.size());
      for (size_t i = 0; i < selChrome_.selEdgePaths_.size(); ++i) {
        if (told)
          selChrome_.selEdgeHairlines_[i].set(selChrome_.selEdgePaths_[i].second, width,
                                              selChrome_.selEdgeShared_[i][0], selChrome_.selEdgeShared_[i][1]);
        else
          selChrome_.selEdgeHairlines_[i].set(selChrome_.selEdgePaths_[i].second, width);
      }
      selChrome_.selEdgeHairlineGen_ = selChrome_.selEdgeHairlineTook_ = selChrome_.selEdgeGen_;
      selChrome_.selEdgeHairlineWidth_ = width;
    }
    for (size_t i = 0; i < selChrome_.selEdgePaths_.size(); ++i)
      strokeEditOutline(c, selChrome_.selEdgePaths_[i].second,
                        chromeStroke(selChrome_.selEdgePaths_[i].first, width, true), &selChrome_.selEdgeHairlines_[i]);
  };
  if (pathEdit_.peChromeRowsDrawing_ || pathEdit) ensureSelectionEdgePaths();
  // Rows of the path-edit chrome drawn again (drawChromeKeptRows): stroked
  // straight under their clip, culled to the view and bridged past the runs
  // far from the rows.
  if (pathEdit_.peChromeRowsDrawing_) {
    const bool bridged = canvas->strokeBridging();
    canvas->setStrokeBridging(true);
    strokeEdges(canvas);
    canvas->setStrokeBridging(bridged);
    return;
  }
  // Laid from a layer only as one stroke of one opaque colour (see previewShiftLay).
  if (pathEdit && !selChrome_.selEdgeBoxes_ && selChrome_.selEdgePaths_.size() == 1 &&
      (selChrome_.selEdgePaths_.front().first >> 24) == 0xFF) {
    const std::function<void(gfx::Canvas*)> stroke = strokeEdges;
    if (previewShiftLaysOutline(canvas, selChrome_.selEdgeSel_, &stroke)) {
      keptFrames_.dropEdgeRows();
      return;
    }
  }
  // A hairline of one backing pixel reaches half of it, plus anti-aliasing and
  // rounding. The rows the move-all outline kept are not these.
  keptFrames_.edgeRowsFor(false, selChrome_.outlineHairline);
  if (pathEdit && !selChrome_.selEdgeBoxes_ &&
      drawKeptEdgeRows(canvas, selChrome_.selEdgePaths_, backingScale() + 2, strokeEdges))
    return;
  keptFrames_.dropEdgeRows();
  if (!selChrome_.selBoxOne_ || !selChrome_.selBoxLayerKept_) selChrome_.selBoxLayer_ = SelBoxLayer{};
  if (selChrome_.selBoxOne_ && selChrome_.selBoxLayerKept_ && drawSelectionBoxLayer(canvas)) return;
  ensureSelectionEdgePaths();
  // Outlines that stay as they are (an anchor marquee over a long path, a
  // still selection) are kept as pixels once they were drawn unchanged two
  // frames running: one image over the frame in place of stroking thousands
  // of segments again, with the same pixels (the stroke's coverage of the
  // colour, laid over the frame as the stroke lays it).
  const gfx::Rect view = gfx::Rect::WH(camera_.drawableW, camera_.drawableH);
  if (!(selChrome_.selEdgeImage_ && selChrome_.selEdgeImageGen_ == selChrome_.selEdgeGen_ &&
        selChrome_.selEdgeImageView_ == view)) {
    selChrome_.selEdgeImage_ = nullptr;
    if (selChrome_.selEdgeDrawnGen_ != selChrome_.selEdgeGen_ || !selChrome_.selEdgeValid_ ||
        !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect()) {
      selChrome_.selEdgeDrawnGen_ = selChrome_.selEdgeGen_;
      strokeEdges(canvas);
      return;
    }
    gfx::Rect area;
    for (const auto& entry : selChrome_.selEdgePaths_) {
      const gfx::Rect b = entry.second.bounds().outset(2 * backingScale() + 2, 2 * backingScale() + 2);
      area.join(b);
    }
    area = area.roundOut();
    if (area.intersect(view))
      selChrome_.selEdgeImage_ =
          gfx::drawnImage(int(area.left), int(area.top), int(area.width()), int(area.height()), strokeEdges);
    if (!selChrome_.selEdgeImage_) {
      strokeEdges(canvas);
      return;
    }
    selChrome_.selEdgeImageGen_ = selChrome_.selEdgeGen_;
    selChrome_.selEdgeImageArea_ = area;
    selChrome_.selEdgeImageView_ = view;
  }
  canvas->drawImage(selChrome_.selEdgeImage_, selChrome_.selEdgeImageArea_.left, selChrome_.selEdgeImageArea_.top);
}

// A marquee that grows over many elements adds boxes to the selection frame
// by frame, and one that shrinks lets them go. Upright hairline boxes of one
// opaque colour drawn without anti-aliasing set each pixel to the colour or
// leave it, box by box, however they are split into paths (see the batches
// above), and which pixels a box sets is worked out here exactly as the
// raster library strokes it (core/box_raster.h). So the boxes of the last
// selection are kept as counts of the rectangles covering each pixel: the
// boxes the selection gained are counted up, those it lost down, and the
// covered pixels, set to the colour over the frame, are the pixels of
// stroking all of them. Another colour, camera, width or scene counts them
// afresh. False when the frame cannot take the layer, or a box is not one
// the counts cover (a point far beyond the view or not finite): the boxes are
// then stroked.
bool VXMSkiaView::updateSelectionBoxLayer(gfx::Canvas* canvas) {
  SelBoxLayer& L = selChrome_.selBoxLayer_;
  // Counted once a frame (a kept marquee frame counts before it draws).
  if (L.frame != keptFrames_.frameSerial_) L.stroked = L.removed = 0;
  L.frame = keptFrames_.frameSerial_;
  if (!selChrome_.selEdgeValid_ || !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      L.refusedGen == selChrome_.selEdgeGen_) {
    const uint64_t refused = L.refusedGen;
    L = SelBoxLayer{};
    L.refusedGen = refused;
    return false;
  }
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  const gfx::Matrix M = cameraMatrix();
  const double width = backingScale();
  if (L.gen != selChrome_.selEdgeGen_ || L.counts.empty()) {
    const bool same = !L.counts.empty() && L.counts.width() == w && L.counts.height() == h &&
                      L.colour == selChrome_.selBoxColour_ && L.epoch == selChrome_.selEdgeEpoch_ &&
                      L.changes == selChrome_.selEdgeChanges_ && L.camA == M.a && L.camE == M.e && L.camF == M.f &&
                      L.width == width;
    // Each box once, and whether the counts hold it already.
    std::vector<const VXMPolyline*> fresh, all;
    VXMLineSet now;
    now.reserve(selChrome_.selBoxLines_.size());
    for (const VXMPolyline& line : selChrome_.selBoxLines_) {
      if (!now.insert(line.data(), line.size())) continue;
      all.push_back(&line);
      if (!(same && L.lines.contains(line.data(), line.size()))) fresh.push_back(&line);
    }
    const size_t kept = all.size() - fresh.size(), gone = same ? L.lines.size() - kept : 0;
    std::vector<VXMPixelRect> rects;
    // Far more boxes going than staying (or, for the benchmarks, any going):
    // counting the rest afresh costs less than counting those down.
    if (!same || gone > kept || (gone > 0 && selChrome_.boxLayerStartsAgainOnLoss)) {
      SelBoxLayer& K = selChrome_.keptBoxLayer_;
      // The layer counted before, when it holds these same boxes (an undo or
      // redo back to them): taken again, and this one kept in its place.
      const bool back = !K.counts.empty() && K.counts.width() == w && K.counts.height() == h && K.width == width &&
                        K.lines.size() == all.size() && std::all_of(all.begin(), all.end(), [&](const VXMPolyline* l) {
                          return K.lines.contains(l->data(), l->size());
                        });
      if (back) {
        const uint64_t refused = L.refusedGen;
        std::swap(L, K);
        K.image = nullptr;
        // What the counts changed since is not known: every pixel counts.
        L.counts.markAllChanged();
        L.refusedGen = refused;
        L.colour = selChrome_.selBoxColour_, L.epoch = selChrome_.selEdgeEpoch_, L.changes = selChrome_.selEdgeChanges_;
        L.camA = M.a, L.camE = M.e, L.camF = M.f;
        L.stroked = L.removed = 0;
        L.lines = std::move(now);
        L.gen = selChrome_.selEdgeGen_;
        L.frame = keptFrames_.frameSerial_;
        L.image = nullptr;
        ++selChrome_.boxLayersTakenBack_;
        return true;
      }
      // This layer is kept for a way back to its boxes when other counts of
      // the view's size are at hand: the memory of the layer kept before, or
      // spare counts. Else its own memory is counted afresh (fresh memory
      // costs the main thread its first writes), and spare counts are made
      // ready on their thread for the next time.
      VXMBoxCounts counts;
      const bool ownSize = L.counts.width() == w && L.counts.height() == h;
      const bool keptSize = K.counts.width() == w && K.counts.height() == h;
      if (ownSize && (keptSize || selChrome_.spareBoxCounts_.holds(w, h))) {
        counts = keptSize ? std::move(K.counts) : selChrome_.spareBoxCounts_.take(w, h);
        K = std::move(L);
        K.image = nullptr;
      } else {
        counts = std::move(L.counts);
        if (ownSize) selChrome_.spareBoxCounts_.prepare(w, h);
      }
      if (counts.empty()) counts = selChrome_.spareBoxCounts_.take(w, h);
      const uint64_t refused = L.refusedGen;
      L = SelBoxLayer{};
      L.counts = std::move(counts);
      L.refusedGen = refused;
      if (!L.counts.reset(w, h)) return false;
      fresh = std::move(all);
      L.colour = selChrome_.selBoxColour_, L.epoch = selChrome_.selEdgeEpoch_, L.changes = selChrome_.selEdgeChanges_;
      L.camA = M.a, L.camE = M.e, L.camF = M.f, L.width = width;
    } else if (gone > 0) {
      // Counted down in one go, as they were counted up: with these same rectangles.
      for (size_t i = 0; i < L.lines.size(); ++i) {
        const svgscene::Point* pts = L.lines.line(i);
        const size_t n = L.lines.lineSize(i);
        if (now.contains(pts, n)) continue;
        vxm_upright_stroke_rects(pts, n, width, w, h, &rects);
        ++L.removed;
      }
      L.counts.remove(rects);
    }
    // The new boxes' rectangles are counted in one go: counts that start from
    // 0 are then summed down the view once rather than box by box.
    rects.clear();
    bool counted = true;
    for (const VXMPolyline* line : fresh)
      if (!vxm_upright_stroke_rects(line->data(), line->size(), width, w, h, &rects)) {
        counted = false;
        break;
      }
    if (!counted || !L.counts.add(rects)) {
      L = SelBoxLayer{};
      L.refusedGen = selChrome_.selEdgeGen_;
      return false;
    }
    L.stroked = fresh.size();
    L.lines = std::move(now);
    L.gen = selChrome_.selEdgeGen_;
    L.frame = keptFrames_.frameSerial_;
    L.image = nullptr;
  }
  return true;
}

bool VXMSkiaView::drawSelectionBoxLayer(gfx::Canvas* canvas) {
  if (!updateSelectionBoxLayer(canvas)) return false;
  SelBoxLayer& L = selChrome_.selBoxLayer_;
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  // Over the frame's own pixels, the covered runs are set to the colour,
  // which is what laying the layer over them gives; the clear pixels leave
  // the frame alone.
  gfx::Surface* frame = frame_.cpuSurface_.get();
  const gfx::Rect clip = canvas->getDeviceClipBounds();
  L.direct = frame && canvas == frame->getCanvas() && frame->width() == w && frame->height() == h &&
             clip.left == std::floor(clip.left) && clip.top == std::floor(clip.top) &&
             clip.right == std::floor(clip.right) && clip.bottom == std::floor(clip.bottom);
  if (L.direct) {
    // A kept marquee frame has set them already (drawKeptMarqueeFrame).
    if (clip.isEmpty() || keptFrames_.keptMarqueeLaid_) return true;
    chromeFillBoxCounts(L.counts, frame->pixels(), frame->rowBytes() / sizeof(uint32_t), L.colour,
                        {int(clip.left), int(clip.top), int(clip.right), int(clip.bottom)}, 0, 0,
                        L.lines.size() >= kBoxFillBandedMin ? tileDrawThreads() : 1);
    return true;
  }
  if (!L.image) {
    std::unique_ptr<gfx::Surface> layer = gfx::Surface::MakeRaster(w, h);
    if (layer) {
      L.counts.fill(layer->pixels(), layer->rowBytes() / sizeof(uint32_t), L.colour, {0, 0, w, h});
      L.image = layer->makeImageSnapshot();
    }
  }
  if (!L.image) {
    L = SelBoxLayer{};
    return false;
  }
  canvas->drawImage(L.image, 0, 0);
  return true;
}

std::string VXMSkiaView::frameOverlayState() const {
  std::string state;
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %s %s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d|",
                int(display_.guidesHidden_), int(guides_.overrides()), int(display_.tilingHidden_),
                int(display_.edgesHidden_), int(display_.artboardHidden_), int(display_.showGrid_),
                int(display_.showTransparency_), guides_.id().c_str(), guides_.kind().c_str(), guides_.coord(),
                display_.pageMargin_, display_.gridStep_, display_.gridMargin_, camera_.wx, camera_.wy, camera_.ww,
                camera_.wh, int(pageModel_.curSpread));
  state += buf;
  for (const VXMPageChrome& p : pageModel_.pages) {
    std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g %d %.17g %.17g %.17g %.17g %zu %d ", p.x, p.y, p.w, p.h,
                  int(p.hasMargin), p.marginX, p.marginY, p.marginW, p.marginH, p.columnsX.size(), int(p.spreadIndex));
    state += buf;
    for (double c : p.columnsX) state += std::to_string(c) + ' ';
    state += p.pageName;
    state += '|';
  }
  // The guides, as they are drawn.
  if (const svgscene::Node* layer = scene_ ? svgscene::find_guides_layer(*scene_) : nullptr) {
    state += layer->attr("display");
    for (const svgscene::Node& g : layer->children) {
      if (!g.is_element() || g.attr("data-vxm-guide").empty()) continue;
      for (const char* name : {"id", "x1", "y1", "x2", "y2"}) state += g.attr(name) + ' ';
    }
  }
  return state;
}

void VXMSkiaView::drawMarquees(gfx::Canvas* canvas) {
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  // The rectangle two world points span, in the marching-ants paint.
  auto ants = [&](gfx::Point from, gfx::Point to) {
    svgscene::Rect box;
    for (double x : {from.x, to.x})
      for (double y : {from.y, to.y}) {
        const gfx::Point d = M.mapPoint({x, y});
        box.add_point(d.x, d.y);
      }
    gfx::Path rect;
    rect.addRect(gfx::Rect::LTRB(box.xmin, box.ymin, box.xmax, box.ymax));
    const gfx::Paint paint = chromeStroke(kVXMChromeAccent, bs, false);
    gfx::Path dashed;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(paint.strokeStyle());
    auto dash = gfx::makeDashPathEffect({3 * bs, 2 * bs}, antsPhaseForCycle(5));
    canvas->drawPath(dash && dash->filterPath(rect, &dashed, &rec) ? dashed : rect, paint);
    if (keptFrames_.keptMarqueeNoting_) noteChromeFootprint(rect.bounds(), false);
  };
  if (pdfAnnotDrag && pdfAnnotMoved) ants(pdfAnnotStart, pdfAnnotCur);
  if (marquee || zoomMarquee) ants(marqStart, marqCur);
}

void VXMSkiaView::drawChrome(gfx::Canvas* canvas) {
  // The rows kept for path editing's outline and the transform ghost are let
  // go once they are not drawn.
  keptFrames_.releaseRows(!pathEdit, !gestureGhost);
  pathEdit_.releaseChrome(pathEdit, peMoveAll);
  if (!pathEdit && !selChrome_.selEdgeHairlines_.empty())
    selChrome_.selEdgeHairlines_ = {}, selChrome_.selEdgeHairlineGen_ = selChrome_.selEdgeHairlineTook_ = ~uint64_t(0);
  // Layers made ahead of a drag stay while they are the selection's.
  if (!(pendingMove && dragMoved) && ghostMove_.ghostMoveLayer_ &&
      !(ghostMove_.ghostMoveLayerAhead_ && ghostEdgesHold(cameraMatrix())))
    ghostMove_.dropLayer();
  if (!(pendingMove && dragMoved)) dropNextGhostMoveLayer(false);
  if (!scene_) return;
  drawTextFrameEdges(canvas);
  const bool liveResize = liveResizeInFlight();
  const bool cageShown = !display_.bboxHidden_ && !creationGestureActive() && !toolIsDirectSelect() &&
                         !toolIsScissor() && !selection_.empty() && !liveMoveInFlight();
  // A translation shown from the move's layers: the chrome of the state
  // before, moved with it (the frame after it measures it again).
  const bool moved = ghostMove_.translationChromeFrame_ && !liveResize && drawSelectionEdgesMoved(canvas);
  if (!ghostMove_.translationChromeFrame_) ghostMove_.dropTranslationChrome();
  // The cage of a large selection outlined by boxes, not measured yet, is
  // measured on a thread of its own while the boxes are drawn: laying or
  // stroking them reads only their lines and paths, made by the outline
  // just before, and writes only the box layer, the outline's image and the
  // frame, none of which the cage reads; the cage writes only what it keeps
  // of itself and the geometry boxes, which drawing the boxes does not read.
  std::future<void> cageAhead;
  constexpr size_t kCageAheadMin = 512;
  if (!moved && cageShown && !liveResize && !pathEdit && docPic_.picture && selection_.size() >= kCageAheadMin &&
      !selectionCageBoxKept() && prepareSelectionEdges(canvas) && selChrome_.selEdgeValid_ &&
      selChrome_.selEdgeBoxes_) {
    try {
      cageAhead = std::async(std::launch::async, [this] { (void)selectionCageBoxWorld(); });
    } catch (const std::system_error&) {
      // No thread: measured below, after the boxes.
    }
  }
  if (!moved) drawSelectionEdges(canvas);
  if (cageAhead.valid()) cageAhead.get();
  if (cageShown) {
    const TranslationChrome& T = ghostMove_.translationChrome_;
    svgscene::Rect box = liveResize ? liveResizeBoxWorld()
                         : moved && T.cage
                             ? svgscene::Rect{T.cageBox.xmin + T.dx, T.cageBox.ymin + T.dy, T.cageBox.xmax + T.dx,
                                              T.cageBox.ymax + T.dy}
                             : selectionCageBoxWorld();
    if (pendingMove && dragMoved) {
      box.xmin += ghostDelta.x, box.xmax += ghostDelta.x;
      box.ymin += ghostDelta.y, box.ymax += ghostDelta.y;
    }
    if (!box.empty()) {
      const double bs = backingScale();
      const gfx::Paint stroke = chromeStroke(vxm_layer_colour(*scene_, selection_.front()), bs, false);
      const gfx::Rect r = cameraMatrix().mapRect(gfx::Rect::LTRB(box.xmin, box.ymin, box.xmax, box.ymax));
      canvas->drawRect(r, stroke);
      if (keptFrames_.keptMarqueeNoting_) noteChromeFootprint(r, false);
      if (!liveResize) {
        const std::vector<svgscene::Rect> handles =
            vxm_cage_handle_rects({r.left, r.top, r.right, r.bottom}, 5 * bs);
        for (size_t i = 0; i < handles.size(); ++i) {
          const gfx::Rect h = gfx::Rect::LTRB(handles[i].xmin, handles[i].ymin, handles[i].xmax, handles[i].ymax);
          if (i == 4) canvas->drawRect(h, gfx::Paint(0xFFFFFFFF));
          canvas->drawRect(h, stroke);
          if (keptFrames_.keptMarqueeNoting_) noteChromeFootprint(h, true);
        }
      }
    }
  }
  if (!liveResize) drawTextBaselines(canvas, cameraMatrix());
  drawMarquees(canvas);
  drawGradientChrome(canvas);
  drawTextPathChrome(canvas);
  drawAreaOverflowChrome(canvas, cameraMatrix());
  drawScissorHover(canvas);
  drawSwatchDropTarget(canvas);
  // The transform tools' pivot: placed, fixed for a running gesture, else the
  // centre of what it would transform; a snapped placement is marked.
  if (toolIsXform() && !gestureGhost && (!selection_.empty() || xformPointsAvailable() || xformTool)) {
    gfx::Point pivot = xformPivotWorld;
    if (!xformPivotPlaced && !xformTool) {
      const svgscene::Rect b = selection_.empty() ? peSelectedPointsWorldBBox() : selectionWorldBBox();
      if (b.empty()) return;
      pivot = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
    }
    drawPivotMarker(canvas, pivot);
    if (xformPlacing && xformPivotSnapped) {
      const double bs = backingScale();
      const gfx::Point c = cameraMatrix().mapPoint(pivot);
      const gfx::Rect r = gfx::Rect::XYWH(c.x - 3 * bs, c.y - 3 * bs, 6 * bs, 6 * bs);
      canvas->drawRect(r, gfx::Paint(0xFFFFFFFF));
      canvas->drawRect(r, chromeStroke(kVXMChromeAccent, 1.5 * bs, true));
    }
  }
}

bool VXMSkiaView::drawSelectionEdgesMoved(gfx::Canvas* canvas) {
  const TranslationChrome& T = ghostMove_.translationChrome_;
  if (!T.valid || display_.edgesHidden_ || selChrome_.selEdgeGen_ != T.edgeGen || !selChrome_.selEdgeValid_)
    return false;
  const gfx::Matrix M = cameraMatrix();
  // Whole device pixels, as the layers move the content.
  const double fx = std::round(M.a * T.dx + M.c * T.dy), fy = std::round(M.b * T.dx + M.d * T.dy);
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (!(std::fabs(fx) < w && std::fabs(fy) < h)) return false;
  const int kx = int(fx), ky = int(fy);
  const SelBoxLayer& L = selChrome_.selBoxLayer_;
  gfx::Surface* frame = frame_.cpuSurface_.get();
  if (selChrome_.selBoxOne_ && selChrome_.selBoxLayerKept_ && L.gen == selChrome_.selEdgeGen_ && !L.counts.empty() &&
      L.counts.width() == w && L.counts.height() == h) {
    // The box layer's covered pixels, set over the frame's own moved by the offset.
    const gfx::Rect clip = canvas->getDeviceClipBounds();
    if (!frame || canvas != frame->getCanvas() || frame->width() != w || frame->height() != h ||
        !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() || clip.left != std::floor(clip.left) ||
        clip.top != std::floor(clip.top) || clip.right != std::floor(clip.right) ||
        clip.bottom != std::floor(clip.bottom))
      return false;
    chromeFillBoxCounts(L.counts, frame->pixels(), frame->rowBytes() / sizeof(uint32_t), L.colour,
                        {int(clip.left), int(clip.top), int(clip.right), int(clip.bottom)}, kx, ky,
                        L.lines.size() >= kBoxFillBandedMin ? tileDrawThreads() : 1);
    return true;
  }
  if (!selChrome_.selEdgePathsMade_ || selChrome_.selEdgePaths_.empty()) return false;
  canvas->save();
  canvas->translate(fx, fy);
  for (const auto& [colour, path] : selChrome_.selEdgePaths_)
    canvas->drawPath(path, chromeStroke(colour, backingScale(), !selChrome_.selEdgeBoxes_));
  canvas->restore();
  return true;
}

bool VXMSkiaView::ghostEdgesHold(const gfx::Matrix& M) const {
  return ghostMove_.ghostEdgesValid_ && ghostMove_.ghostEdgesSel_ == selection_ &&
         ghostMove_.ghostEdgesEpoch_ == docPic_.epoch && ghostMove_.ghostEdgesChanges_ == sceneChangeCount() &&
         ghostMove_.ghostEdgesCamera_ == M;
}

void VXMSkiaView::measureGhostEdges(const gfx::Matrix& M) {
  if (ghostEdgesHold(M)) return;
  // Layers still being drawn from the outlines are done with first.
  dropNextGhostMoveLayer(true);
  ghostMove_.forgetEdges();
  std::vector<std::pair<uint32_t, gfx::Path>> paths;
  std::vector<GhostEdgeLines> edgeLines;
  std::vector<VXMHugeShapeRef> huge;
  for (auto& [colour, lines] :
       vxm_selection_edges(scene_->root(), selection_, chromeMat3(M), vxm_ghost_tolerance(M.a),
                           [this](const svgscene::Node& el, svgscene::Rect* b) {
                             return edgesFallbackLocalBoxFor(el.nid, b);
                           },
                           {0, 0}, false, nullptr, {}, {}, nullptr, nullptr, {}, &huge)) {
    paths.emplace_back(colour, chromePath(lines));
    GhostEdgeLines& kept = edgeLines.emplace_back();
    kept.rows.reserve(lines.size());
    for (const VXMPolyline& line : lines) {
      double top = INFINITY, bottom = -INFINITY;
      bool finite = true;
      for (const svgscene::Point& q : line) {
        finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
        top = std::min(top, q.y), bottom = std::max(bottom, q.y);
      }
      // A line Cairo is handed whole wherever it is (not a number among its points).
      kept.rows.emplace_back(finite ? top : -INFINITY, finite ? bottom : INFINITY);
    }
    kept.lines = std::move(lines);
  }
  // The huge shapes' outlines are the selection's, laid where the drag is.
  requestHugeOutlines(hugeShapesOf(huge));
  // The box is measured once with the outlines (and kept for the drag,
  // which reads it too): over a thousand elements it is a third of a ghost frame.
  ghostMove_.keepEdges(std::move(paths), std::move(edgeLines), selection_, docPic_.epoch, sceneChangeCount(), M,
                       moveDragBoxes().box);
}

void VXMSkiaView::drawGhost(gfx::Canvas* canvas) {
  if (!scene_ || !(pendingMove && dragMoved)) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  // The outlines (and the box the centre mark is at) are made once per drag
  // (and camera), or ahead of it (prepareGhostMoveAhead), and moved with it.
  measureGhostEdges(M);
  // Layers made ahead are this drag's now: they go when it ends.
  ghostMove_.layerIsTheDrags();
  const double dx = M.a * ghostDelta.x + M.c * ghostDelta.y, dy = M.b * ghostDelta.x + M.d * ghostDelta.y;
  const uint32_t last = ghostMove_.ghostEdgePaths_.empty() ? kVXMChromeAccent : ghostMove_.ghostEdgePaths_.back().first;
  // Laid from layers at the offset rounded to whole device pixels (the
  // centre mark with them); else stroked where the drag is.
  long kx = 0, ky = 0;
  const bool laid = layGhostMoveLayer(canvas, dx, dy, &kx, &ky);
  // Else laid by the pen where the drag is, as the layers are; Cairo strokes
  // it where the pen does not lay it.
  if (!laid && !strokeGhostMoveAt(canvas, dx, dy)) {
    canvas->save();
    canvas->translate(dx, dy);
    for (const auto& [colour, path] : ghostMove_.ghostEdgePaths_)
      canvas->drawPath(path, chromeStroke(colour, bs, true));
    canvas->restore();
  }
  layHugeOutlines(canvas, dx, dy);
  const svgscene::Rect& b = ghostMove_.ghostEdgesBox_;
  if (b.empty()) return;
  const gfx::Point c =
      laid ? M.mapPoint({(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2}) + gfx::Point{double(kx), double(ky)}
           : M.mapPoint({(b.xmin + b.xmax) / 2 + ghostDelta.x, (b.ymin + b.ymax) / 2 + ghostDelta.y});
  const gfx::Paint cross = chromeStroke(last, bs, true);
  canvas->drawLine({c.x - 5 * bs, c.y}, {c.x + 5 * bs, c.y}, cross);
  canvas->drawLine({c.x, c.y - 5 * bs}, {c.x, c.y + 5 * bs}, cross);
  canvas->drawCircle(c, 2 * bs, chromeStroke(kVXMChromeAccent, bs, true));
}

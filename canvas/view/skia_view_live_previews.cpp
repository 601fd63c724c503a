// Hold to preview: a press on the selection held still for half a second
// makes its move or resize live (the real content moves instead of the
// ghost); a selection of only images is always live. A live move draws the
// selected content from pictures recorded once per drag, interleaved with
// pictures of what lies between, so the moved parts keep their stacking.
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "canvas/core/move_pictures.h"
#include "canvas/core/scene_support.h"
#include "canvas/core/transform_text.h"
#include "canvas/view/shift_layer.h"
#include "canvas/view/skia_view.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace {

constexpr int kHoldLiveMs = 500;
constexpr double kHoldLiveSlack = 4;  // view points

// Whether the world rectangle held lies around need (an empty need: no).
bool liveMoveHolds(const svgscene::Rect& held, const svgscene::Rect& need) {
  return !need.empty() && need.xmin >= held.xmin && need.ymin >= held.ymin && need.xmax <= held.xmax &&
         need.ymax <= held.ymax;
}

}  // namespace

void VXMSkiaView::invalidateHoldLiveTimer() {
  if (liveMove_.holdTimer) liveMove_.holdTimer->stop();
  liveMove_.holdKind = 0;
}

void VXMSkiaView::cancelHoldLiveMove() {
  invalidateHoldLiveTimer();
  holdLiveArmed = holdLiveResizeArmed = false;
}

void VXMSkiaView::armHoldLiveMove() {
  invalidateHoldLiveTimer();
  holdLiveArmed = false;
  if (!pendingMove) return;
  if (!liveMove_.holdTimer) {
    // A child of the view: it stops with the view and never outlives it.
    liveMove_.holdTimer = new QTimer(this);
    liveMove_.holdTimer->setSingleShot(true);
    connect(liveMove_.holdTimer, &QTimer::timeout, this, [this] {
      const int kind = liveMove_.holdKind;
      liveMove_.holdKind = 0;
      if (kind == 1) holdLiveMoveFired();
      if (kind == 2) holdLiveResizeFired();
    });
  }
  liveMove_.holdKind = 1;
  liveMove_.holdTimer->start(kHoldLiveMs);
}

void VXMSkiaView::armHoldLiveResize() {
  const bool pending = pendingMove;
  pendingMove = resizing;  // the timer is made as for a move
  armHoldLiveMove();
  pendingMove = pending;
  holdLiveResizeArmed = false;
  if (liveMove_.holdKind) liveMove_.holdKind = 2;
}

void VXMSkiaView::holdLiveMoveFired() {
  if (pendingMove && !dragMoved && leftMouseDown &&
      std::hypot(pointer_.lastPointerView_.x - downView.x, pointer_.lastPointerView_.y - downView.y) <= kHoldLiveSlack)
    holdLiveArmed = true;
}

void VXMSkiaView::holdLiveResizeFired() {
  if (resizing && !resizeMoved && leftMouseDown &&
      std::hypot(pointer_.lastPointerView_.x - downView.x, pointer_.lastPointerView_.y - downView.y) <= kHoldLiveSlack)
    holdLiveResizeArmed = true;
}

bool VXMSkiaView::moveDragIsLive() const { return holdLiveArmed || selectionIsAllImages(); }

bool VXMSkiaView::liveMoveInFlight() const { return dragMoved && !liveMove_.selPics.empty(); }

bool VXMSkiaView::liveResizeInFlight() const { return resizing && previewTx_ != nullptr && !gestureGhost; }

svgscene::Rect VXMSkiaView::liveResizeBoxWorld() const {
  const svgscene::Rect& b = gestureBaseBox;
  if (b.empty()) return {};
  const gfx::Matrix m = gestureGhostMatrixWorld();
  svgscene::Rect out;
  for (double x : {b.xmin, b.xmax})
    for (double y : {b.ymin, b.ymax}) {
      const gfx::Point p = m.mapPoint({x, y});
      out.add_point(p.x, p.y);
    }
  return out;
}

void VXMSkiaView::clearMovePreviewPictures() {
  liveMove_.clearPictures();
  layeredPreviews_.liveLayers_.clear();
}

void VXMSkiaView::ensureMovePreviewPictures() {
  if (liveMove_.recorded || !scene_ || !renderer_ || selection_.empty() || !moveDragIsLive()) return;
  liveMove_.recorded = true;
  recordMovePictures(&liveMove_.selPics, &liveMove_.restPics, &liveMove_.restHeld, &liveMove_.restCut, false, SIZE_MAX);
}

bool VXMSkiaView::recordMovePictures(std::vector<gfx::PictureRef>* sel, std::vector<gfx::PictureRef>* rests,
                                     svgscene::Rect* restHeld, size_t* cutCount, bool cutOnly, size_t mostBands,
                                     const svgscene::Rect* selectedNeed, bool cutAll) {
  sel->clear();
  rests->clear();
  *restHeld = {};
  *cutCount = 0;
  if (!scene_ || !renderer_ || selection_.empty()) return false;
  const svgscene::Node& root = scene_->root();
  std::unordered_set<uint64_t> moving(selection_.begin(), selection_.end());
  for (uint64_t nid : selection_)
    if (const svgscene::Node* n = scene_->find(nid))
      if (const uint64_t partner = vxm_area_partner(root, *n)) moving.insert(partner);
  const svgscene::PaintIntervals order = renderer_->paint_order();
  std::vector<VXMPaintBand> intervals;
  for (uint64_t nid : moving) {
    const auto it = order.find(nid);
    if (it != order.end()) intervals.push_back({it->second.first, it->second.second});
  }
  std::vector<VXMPaintBand> bands = vxm_move_bands(std::move(intervals));
  if (bands.size() > std::max<size_t>(mostBands, 1)) bands = {{0, bands.back().last}};
  // One picture of the moving nodes (mode 2) or of the others (mode 1)
  // painted between two positions; none for an empty range.
  bool recorded = false;
  auto record = [&](int mode, uint32_t from, uint32_t to) -> gfx::PictureRef {
    if (from >= to) return nullptr;
    recorded = true;
    if (cutAll) return nullptr;
    gfx::PictureRecorder rec;
    renderer_->draw(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), svgscene::Rect{}, &moving, mode,
                    &order, int32_t(from), int32_t(to));
    return rec.finishRecordingAsPicture();
  };
  // The unselected content comes from the document recording while it is
  // that of the scene as it is (no edit waits to be spliced in) and covers
  // what the frame shows; it then holds only the recording's rectangle.
  const svgscene::Rect need = docPictureNeed(int(camera_.drawableW), int(camera_.drawableH), cameraMatrix());
  const svgscene::Rect& held = docPic_.rect;
  const bool covers = held.empty() || liveMoveHolds(held, need);
  const gfx::PictureRef document = ghostMove_.moveRestFromDocPicture && covers && renderer_->pendingDirty.empty() &&
                                           !renderer_->dirtyUnknown && renderer_->recolorNids.empty()
                                       ? docPic_.current
                                       : nullptr;
  bool allCut = true;
  auto rest = [&](uint32_t from, uint32_t to) -> gfx::PictureRef {
    if (from >= to) return nullptr;
    if (gfx::PictureRef cut = vxmMoveRestPicture(document, order, moving, from, to)) {
      ++*cutCount;
      return cut;
    }
    allCut = false;
    return cutOnly ? nullptr : record(1, from, to);
  };
  // The selected content of a band: cut from the document recording too
  // when it holds all that may be shown of it (a whole drawing selected
  // is recorded again otherwise).
  const bool selectedCut = selectedNeed && document && (held.empty() || liveMoveHolds(held, *selectedNeed));
  auto selected = [&](uint32_t from, uint32_t to) -> gfx::PictureRef {
    if (selectedCut)
      if (gfx::PictureRef cut = vxmMoveSelectedPicture(document, root, order, moving, from, to)) {
        ++liveMove_.selectedCut;
        return cut;
      }
    return record(2, from, to);
  };
  // What lies below a band reaches to its end: a band of several parts
  // collapsed into one holds unselected content too (it draws below the
  // selected content); an uncollapsed band holds none.
  uint32_t last = 0;
  bool anySelected = false;
  for (const VXMPaintBand& b : bands) {
    rests->push_back(rest(last, b.last));
    if (!allCut && cutOnly) break;
    sel->push_back(selected(b.first, b.last));
    anySelected = anySelected || sel->back();
    last = b.last;
  }
  if (allCut || !cutOnly) rests->push_back(rest(last, 2147483647u));
  *restHeld = *cutCount ? held : svgscene::Rect{};
  if (!anySelected || (cutOnly && !allCut) || (cutAll && recorded)) {
    sel->clear();
    rests->clear();
    return false;
  }
  return true;
}

VXMSkiaView::LiveMoveLayer VXMSkiaView::rasteriseLiveLayer(const gfx::PictureRef& pic, const gfx::Rect& area,
                                                            const gfx::Matrix& M, double* pixels) const {
  // Pixels kept for the layers: past the budget the pictures are replayed instead.
  constexpr double kBudgetPixels = 48.0 * 1024 * 1024 / 4;
  LiveMoveLayer L;
  L.pic = pic;
  L.left = area.left, L.top = area.top;
  const double px = area.width() * area.height();
  if (area.isEmpty() || *pixels + px > kBudgetPixels) return L;
  if (auto surface = gfx::Surface::MakeRaster(int(area.width()), int(area.height()))) {
    gfx::Canvas* c = surface->getCanvas();
    c->clear(0);
    c->translate(-area.left, -area.top);
    c->concat(M);
    gfx::Matrix inv;
    const gfx::Rect world = M.invert(&inv) ? inv.mapRect(area) : gfx::Rect();
    pic->playback(c, world);
    L.image = surface->makeImageSnapshot();
    *pixels += px;
  }
  return L;
}

size_t VXMSkiaView::liveLayersKeptInRuns() const {
  return size_t(std::count_if(layeredPreviews_.liveLayers_.begin(), layeredPreviews_.liveLayers_.end(),
                              [](const LiveMoveLayer& L) { return L.runs; }));
}

namespace {

// The set pixels of a rasterised layer as runs, in no more than share of the
// bytes the image holds (null past that: the image is kept). Laid run by run,
// a mostly clear layer costs a fraction of drawing its image; a dense one of
// short runs costs more.
std::shared_ptr<const VXMPreviewShiftLayer> liveLayerRuns(const gfx::Image& image, double left, double top,
                                                          double share) {
  gfx::PixmapView pm;
  if (!image.peekPixels(&pm) || pm.isEmpty()) return nullptr;
  const size_t stride = pm.rowBytes / sizeof(uint32_t);
  const size_t cap = size_t(double(pm.width) * double(pm.height) * sizeof(uint32_t) * std::clamp(share, 0.0, 1.0));
  auto out = std::make_shared<VXMPreviewShiftLayer>();
  const bool kept = vxm_for_each_set_run(pm.pixels, stride, pm.width, pm.height, [&](int y, int x, int end) {
    const size_t bytes = (out->px.size() + size_t(end - x)) * sizeof(uint32_t) +
                         (out->runs.size() + 1) * sizeof(VXMPreviewShiftLayer::Run);
    if (bytes > cap) return false;
    const uint32_t* row = pm.row(y);
    out->runs.push_back({y, x, uint32_t(end - x), uint32_t(out->px.size())});
    out->px.insert(out->px.end(), row + x, row + end);
    return true;
  });
  if (!kept) return nullptr;
  out->runs.shrink_to_fit();
  out->px.shrink_to_fit();
  out->region = gfx::Rect::XYWH(left, top, pm.width, pm.height);
  out->valid = true;
  return out;
}

// Lays runs over the frame's pixels moved by whole pixels (kx, ky), as
// drawing their image there blends (each product rounded by adding half).
void liveLayerLayRuns(const VXMPreviewShiftLayer& L, gfx::Surface& frame, int kx, int ky) {
  const size_t stride = frame.rowBytes() / sizeof(uint32_t);
  const int w = frame.width(), h = frame.height();
  const long ox = long(L.region.left) + kx, oy = long(L.region.top) + ky;
  uint32_t* dst = frame.pixels();
  for (const VXMPreviewShiftLayer::Run& r : L.runs) {
    const long y = oy + r.y, x0 = ox + r.x;
    const long from = std::max(x0, 0L), to = std::min(x0 + long(r.n), long(w));
    if (y < 0 || y >= h || from >= to) continue;
    vxm_lay_over(L.px.data() + r.at + size_t(from - x0), dst + size_t(y) * stride + size_t(from), size_t(to - from),
                 0x80);
  }
}

}  // namespace

bool VXMSkiaView::composeLiveMove(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M, gfx::Surface* frame) {
  if (liveMove_.selPics.empty()) return false;
  const gfx::Rect view = gfx::Rect::WH(w, h);
  if (layeredPreviews_.liveLayers_.empty() || !(layeredPreviews_.liveLayersCamera_ == M) ||
      liveMove_.layersDuplicate != moveDuplicating) {
    // Pictures cut from a recording of part of the document are cut again
    // when the view leaves that part.
    if (!liveMove_.restHeld.empty() && !liveMoveHolds(liveMove_.restHeld, docPictureNeed(w, h, M))) {
      clearMovePreviewPictures();
      ensureMovePreviewPictures();
      if (liveMove_.selPics.empty()) return false;
    }
    layeredPreviews_.liveLayers_.clear();
    liveMove_.tiles.dropAll();
    layeredPreviews_.liveLayersCamera_ = M;
    liveMove_.layersDuplicate = moveDuplicating;
    // Where the moving content can be seen: its ink box on the device, within
    // a view's size around the view (a drag farther than that is cut off).
    svgscene::Rect ink = selectionWorldInkBBox();
    gfx::Rect selArea = gfx::Rect::LTRB(-w, -h, 2.0 * w, 2.0 * h);
    if (!ink.empty()) {
      gfx::Rect r = M.mapRect(gfx::Rect::LTRB(ink.xmin, ink.ymin, ink.xmax, ink.ymax));
      r = gfx::Rect::LTRB(std::floor(r.left) - 2, std::floor(r.top) - 2, std::ceil(r.right) + 2, std::ceil(r.bottom) + 2);
      if (!r.intersect(selArea)) r = gfx::Rect();
      selArea = r;
    }
    double pixels = 0;
    auto layer = [&](const gfx::PictureRef& pic, bool moves) {
      if (!pic) return;
      layeredPreviews_.liveLayers_.push_back(rasteriseLiveLayer(pic, moves ? selArea : view, M, &pixels));
      LiveMoveLayer& L = layeredPreviews_.liveLayers_.back();
      L.moves = moves;
      if (layeredPreviews_.liveLayersInRuns && L.image &&
          (L.runs = liveLayerRuns(*L.image, L.left, L.top, layeredPreviews_.liveLayersRunsShare)))
        L.image = nullptr;
    };
    for (size_t i = 0; i < liveMove_.selPics.size(); ++i) {
      if (i > 0 && i < liveMove_.restPics.size()) layer(liveMove_.restPics[i], false);
      if (moveDuplicating) layer(liveMove_.selPics[i], false);
      layer(liveMove_.selPics[i], true);
    }
    if (liveMove_.restPics.size() > liveMove_.selPics.size()) layer(liveMove_.restPics.back(), false);
  }
  const gfx::PictureRef lowest = liveMove_.restPics.empty() ? nullptr : liveMove_.restPics.front();
  const bool scenePresent = scene_ && renderer_;
  if (!liveMove_.tiles.compose(canvas, w, h, M, false,
                          [&](gfx::Canvas* c, const gfx::Rect& area) { drawBase(c, area, scenePresent, &lowest); },
                          tileDrawThreads()))
    return false;
  // The selected layers follow the drag in whole device pixels.
  const double dx = std::round(M.a * ghostDelta.x + M.c * ghostDelta.y);
  const double dy = std::round(M.b * ghostDelta.x + M.d * ghostDelta.y);
  // Runs go straight into the frame's pixels where the canvas draws them
  // there untransformed and unclipped.
  const bool direct = frame && frame->getCanvas() == canvas && frame->width() == w && frame->height() == h &&
                      canvas->getTotalMatrix().isIdentity() && canvas->isClipRect() &&
                      canvas->getDeviceClipBounds().contains(view);
  for (const LiveMoveLayer& L : layeredPreviews_.liveLayers_) {
    const double ox = L.moves ? dx : 0, oy = L.moves ? dy : 0;
    if (L.runs && direct) {
      liveLayerLayRuns(*L.runs, *frame, int(ox), int(oy));
    } else if (L.runs) {
      // Another canvas: the runs drawn as an image of their region.
      const gfx::Rect& r = L.runs->region;
      std::vector<uint32_t> px(size_t(r.width()) * size_t(r.height()), 0u);
      for (const VXMPreviewShiftLayer::Run& run : L.runs->runs)
        std::copy_n(L.runs->px.data() + run.at, run.n, px.data() + size_t(run.y) * size_t(r.width()) + size_t(run.x));
      if (gfx::ImageRef image = gfx::Image::MakeRaster(int(r.width()), int(r.height()), std::move(px)))
        canvas->drawImage(image, r.left + ox, r.top + oy);
    } else if (L.image) {
      canvas->drawImage(L.image, L.left + ox, L.top + oy);
    } else {
      canvas->save();
      canvas->translate(ox, oy);
      canvas->concat(M);
      canvas->drawPicture(L.pic);
      canvas->restore();
    }
  }
  return true;
}

// The transform ghost of a resize, rotate or transform-tool drag that is not
// shown live: the selection's outlines moved by the gesture's matrix, the
// reflection axis across the view and the pivot marker (core/ghost.h). And
// the move ghost's layers: its outlines stroked once per drag and laid at
// each offset in whole device pixels.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>

#include "canvas/core/ghost.h"
#include "canvas/core/ghost_pen.h"
#include "canvas/view/shift_layer.h"
#include "canvas/view/skia_view.h"
#include "platform/core/perf_trace.h"
#include "gfx/canvas.h"
#include "gfx/path_effects.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"

namespace {

constexpr uint32_t kGhostAccent = 0xFF4F80FF;

gfx::Paint ghostPaint(double bs, uint32_t colour = kGhostAccent) {
  gfx::Paint p(colour);
  p.setStroke(true);
  p.setStrokeWidth(bs);
  p.setAntiAlias(true);
  return p;
}

svgscene::Mat3 ghostMat3(const gfx::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

VXMGhostGesture ghostGestureOf(const VXMToolState& t) {
  VXMGhostGesture g;
  g.xformTool = t.xformTool;
  g.xformKind = t.xformKind;
  g.xformPivot = {t.xformPivotWorld.x, t.xformPivotWorld.y};
  g.xformShear = t.xformShear;
  g.xformReflect = t.xformReflect;
  g.resizing = t.resizing;
  g.rotating = t.rotating;
  g.sx = t.curSx, g.sy = t.curSy, g.ax = t.curAX, g.ay = t.curAY;
  g.angle = t.curAngle, g.rotCx = t.rotCx, g.rotCy = t.rotCy;
  return g;
}

}  // namespace

bool previewShiftKeepBlocks(gfx::Surface& s, const gfx::Rect& region, size_t cap, VXMShiftBlocks* out,
                            const VXMPixelRect* part) {
  constexpr int K = VXMShiftBlocks::kWidth;
  *out = VXMShiftBlocks{};
  const size_t stride = s.rowBytes() / sizeof(uint32_t);
  VXMPixelRect p{0, 0, s.width(), s.height()};
  if (part)
    p = {std::clamp(part->left, 0, s.width()), std::clamp(part->top, 0, s.height()),
         std::clamp(part->right, 0, s.width()), std::clamp(part->bottom, 0, s.height())};
  const size_t each = K * sizeof(uint32_t) + sizeof(VXMShiftBlocks::Block);
  for (int y = p.top; y < p.bottom; ++y) {
    const uint32_t* row = s.pixels() + size_t(y) * stride;
    for (int x = p.left; x < p.right;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      if ((out->blocks.size() + 1) * each > cap) {
        *out = VXMShiftBlocks{};
        return false;
      }
      out->blocks.push_back({y, x});
      const int n = std::min(K, p.right - x);
      out->px.insert(out->px.end(), row + x, row + x + n);
      out->px.insert(out->px.end(), size_t(K - n), 0u);
      x += K;
    }
  }
  out->blocks.shrink_to_fit();
  out->px.shrink_to_fit();
  out->region = region;
  out->valid = true;
  return true;
}

// Flattened, so that the blend of a whole block is the fixed step inlined
// here rather than a call of the general loop.
[[gnu::flatten]] void previewShiftLayBlocks(const VXMShiftBlocks& L, uint32_t* dst, size_t stride, int w, int h,
                                            int kx, int ky) {
  constexpr int K = VXMShiftBlocks::kWidth;
  const long ox = long(L.region.left) + kx, oy = long(L.region.top) + ky;
  const size_t count = L.blocks.size();
  const uint32_t* px = L.px.data();
  // The blocks of a thin outline lie a row apart, each in a frame line of
  // its own that no longer sits in the processor's nearest caches: the
  // lines of the blocks ahead are asked for early, so that their reads
  // overlap.
  constexpr size_t kAhead = 64;
  for (size_t i = 0; i < count; ++i, px += K) {
    if (i + kAhead < count) {
      const VXMShiftBlocks::Block& a = L.blocks[i + kAhead];
      const long y = oy + a.y, x = std::max(std::min(ox + a.x, long(w) - K), 0L);
      if (y >= 0 && y < h) {
        __builtin_prefetch(dst + size_t(y) * stride + size_t(x), 1);
        __builtin_prefetch(dst + size_t(y) * stride + size_t(x) + K - 1, 1);
      }
    }
    const VXMShiftBlocks::Block& b = L.blocks[i];
    const long y = oy + b.y, x = ox + b.x;
    if (y < 0 || y >= h) continue;
    uint32_t* d = dst + size_t(y) * stride;
    if (x >= 0 && x + K <= w) {
      vxm_lay_over(px, d + x, K, 0x7F);  // one fixed step
      continue;
    }
    // Cut to the frame.
    const long from = std::max(x, 0L), to = std::min(x + long(K), long(w));
    if (from < to) vxm_lay_over(px + (from - x), d + from, size_t(to - from), 0x7F);
  }
}

// Lays blocks the pen drew over nothing (each pixel's alpha its coverage)
// onto the frame's pixels moved by whole pixels (kx, ky) with the pen's own
// blend of colour: the pixels of the pen laying those lines there.
static void vxm_ghost_pen_lay_blocks(const VXMShiftBlocks& L, uint32_t colour, uint32_t* dst, size_t stride, int w, int h,
                              int kx, int ky) {
  constexpr int K = VXMShiftBlocks::kWidth;
  const long ox = long(L.region.left) + kx, oy = long(L.region.top) + ky;
  const uint32_t* px = L.px.data();
  for (size_t i = 0; i < L.blocks.size(); ++i, px += K) {
    const VXMShiftBlocks::Block& b = L.blocks[i];
    const long y = oy + b.y, x = ox + b.x;
    if (y < 0 || y >= h) continue;
    uint32_t* d = dst + size_t(y) * stride;
    const long from = std::max(x, 0L), to = std::min(x + long(K), long(w));
    if (from < to) vxm_ghost_pen_lay(px + (from - x), colour, d + from, size_t(to - from));
  }
}

// The move ghost's outlines, one layer a colour in their order, stroked at
// the whole device offset (bx, by) for a view of w x h and a line width.
struct VXMGhostMoveLayer {
  std::vector<VXMShiftBlocks> layers;
  gfx::Rect region;
  long bx = 0, by = 0;
  int w = 0, h = 0;
  double width = 0;
  size_t bytes = 0;
};

// The ghost's layers drawn around the view at an offset on a thread of
// their own while the drag goes on with the layers it has.
struct VXMGhostMoveNext {
  std::thread thread;
  std::atomic<bool> done{false};
  std::shared_ptr<VXMGhostMoveLayer> layer;  // null past the cap; set before done
  ~VXMGhostMoveNext() {
    if (thread.joinable()) thread.join();
  }
  std::shared_ptr<VXMGhostMoveLayer> take() {
    if (thread.joinable()) thread.join();
    return std::move(layer);
  }
};

int VXMSkiaView::ghostThreads() const {
  return std::max(1, ghostMove_.ghostBandThreads > 0 ? ghostMove_.ghostBandThreads : VXMTileCache::usableThreads());
}

size_t VXMSkiaView::ghostMoveLayerBytes() const {
  return ghostMove_.ghostMoveLayer_ ? ghostMove_.ghostMoveLayer_->bytes : 0;
}

bool VXMSkiaView::ghostMoveNextPending() const {
  return ghostMove_.ghostMoveNext_ && !ghostMove_.ghostMoveNext_->done.load();
}

// Lays the move ghost's outlines, one layer a colour, with the ghost's pen
// (core/ghost_pen.h) into the region of G at the whole device offset (rx, ry)
// and keeps their pixels in blocks (VXMShiftBlocks), in at most cap bytes
// (false past it). Each pixel keeps the pen's colour at its coverage over
// nothing (its alpha is the coverage), and the layers are laid with the
// pen's own blend, so that at whole device pixels a frame is, pixel for
// pixel, the pen laying the moved outlines onto it (ghostMoveLayerFresh).
// The region is cut into bands of rows laid on the processors the process
// may use, each into a buffer of its own rows holding only the lines that
// reach them: a pixel's coverage depends on the pixel and the lines alone,
// so any band split gives the same pixels. No buffer of the whole region is
// made: at 3840 x 2160 its allocation and first touch alone took longer
// than the lines. (Cairo stroked 10,000 outlines, one band of 512 rows,
// in over a second: its rasteriser's rows grow with the edges they hold.)
// ghostMoveLayerBandRows 0 lays the region whole.
bool VXMSkiaView::buildGhostMoveLayers(VXMGhostMoveLayer& G, long rx, long ry, double width, size_t cap) {
  const gfx::Rect region = G.region;
  const int RW = int(region.width()), RH = int(region.height());
  struct Band {
    size_t colour = 0;
    int top = 0, bottom = 0;  // rows of the region
    VXMShiftBlocks kept;
  };
  std::vector<Band> bands;
  std::vector<VXMPixelRect> parts(ghostMove_.ghostEdgePaths_.size());
  const int rows = ghostMove_.ghostMoveLayerBandRows > 0 ? ghostMove_.ghostMoveLayerBandRows : RH;
  // The pen covers a pixel whose centre lies within width/2 + 1/2 of a line.
  const double reach = width / 2 + 2;
  if (ghostMove_.ghostEdgeLines_.size() != ghostMove_.ghostEdgePaths_.size()) return false;
  for (size_t i = 0; i < ghostMove_.ghostEdgePaths_.size(); ++i) {
    // Only the part the outlines of this colour reach is laid and read.
    const gfx::Rect b = ghostMove_.ghostEdgePaths_[i].second.bounds();
    const VXMPixelRect part{
        int(std::clamp(std::floor(b.left + double(rx) - region.left - reach), 0.0, double(RW))),
        int(std::clamp(std::floor(b.top + double(ry) - region.top - reach), 0.0, double(RH))),
        int(std::clamp(std::ceil(b.right + double(rx) - region.left + reach), 0.0, double(RW))),
        int(std::clamp(std::ceil(b.bottom + double(ry) - region.top + reach), 0.0, double(RH)))};
    if (!b.isFinite() || part.left >= part.right || part.top >= part.bottom) continue;
    parts[i] = part;
    for (int y = part.top; y < part.bottom; y += rows) bands.push_back({i, y, std::min(y + rows, part.bottom), {}});
  }
  std::atomic<bool> over{false};
  std::atomic<size_t> next{0};
  auto work = [&](size_t) {
    std::vector<uint32_t> px;
    std::vector<VXMPolyline> lines;
    for (size_t i; !over && (i = next.fetch_add(1)) < bands.size();) {
      Band& B = bands[i];
      const VXMPixelRect& part = parts[B.colour];
      const int n = B.bottom - B.top;
      // Clear: each band clears what it set once its runs are kept.
      if (px.size() < size_t(RW) * size_t(n)) px.assign(size_t(RW) * size_t(n), 0u);
      std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRasterDirect(RW, n, px.data(), size_t(RW) * 4);
      if (!s) {
        over = true;
        return;
      }
      // The lines that reach the band, in its pixels.
      const GhostEdgeLines& E = ghostMove_.ghostEdgeLines_[B.colour];
      const double sx = double(rx) - region.left, sy = double(ry) - region.top - double(B.top);
      size_t count = 0;
      for (size_t l = 0; l < E.lines.size(); ++l) {
        if (!(E.rows[l].second + sy >= -reach && E.rows[l].first + sy <= double(n) + reach)) continue;
        if (lines.size() <= count) lines.emplace_back();
        VXMPolyline& to = lines[count++];
        to.resize(E.lines[l].size());
        for (size_t k = 0; k < to.size(); ++k) to[k] = {E.lines[l][k].x + sx, E.lines[l][k].y + sy};
      }
      lines.resize(count);
      vxm_ghost_pen(lines, width, ghostMove_.ghostEdgePaths_[B.colour].first, s->pixels(), size_t(RW), RW, 0, n);
      const VXMPixelRect read{part.left, 0, part.right, n};
      if (!previewShiftKeepBlocks(*s, region, cap, &B.kept, &read)) over = true;
      uint32_t* p = s->pixels();
      for (int y = 0; y < n; ++y) std::fill_n(p + size_t(y) * size_t(RW) + size_t(part.left), size_t(part.right - part.left), 0u);
    }
  };
  const int threads = rows >= RH ? 1 : ghostThreads();
  const size_t workers = std::min(size_t(threads), std::max<size_t>(bands.size(), 1));
  VXMTileCache::runJobs(workers, int(workers), work);
  if (over) return false;
  // The bands' blocks, in their order, are the layer's.
  G.layers.assign(ghostMove_.ghostEdgePaths_.size(), VXMShiftBlocks{});
  size_t bytes = 0;
  for (VXMShiftBlocks& L : G.layers) L.region = region, L.valid = true;
  for (size_t i = 0; i < bands.size(); ++i) {
    VXMShiftBlocks& L = G.layers[bands[i].colour];
    const VXMShiftBlocks& k = bands[i].kept;
    if (L.blocks.empty() && L.px.empty()) {
      size_t nb = 0, np = 0;
      for (size_t j = i; j < bands.size() && bands[j].colour == bands[i].colour; ++j)
        nb += bands[j].kept.blocks.size(), np += bands[j].kept.px.size();
      L.blocks.reserve(nb);
      L.px.reserve(np);
    }
    for (VXMShiftBlocks::Block b : k.blocks) {
      b.y += bands[i].top;
      L.blocks.push_back(b);
    }
    L.px.insert(L.px.end(), k.px.begin(), k.px.end());
    bytes += k.bytes();
    if (bytes > cap) return false;
  }
  G.bytes = 0;
  for (const VXMShiftBlocks& L : G.layers) G.bytes += L.bytes();
  return G.bytes <= cap;
}

// Laying ten thousand outlines is most of a ghost frame (and Cairo stroked
// them in seconds). The outlines only move during the drag, so they are laid
// by the pen once into layers over the view grown by previewShiftMargin, kept
// in blocks of a few pixels, and laid each frame moved by the offset rounded
// to whole device pixels: at whole pixels the pixels of the pen laying the
// moved outlines onto the frame, otherwise at most half a device pixel from
// the exact place. The commit moves by the exact offset. One layer a colour,
// laid in the outlines' order, gives the pixels of laying the colours one
// after the other; a translucent colour is stroked by Cairo as before. A drag
// that leaves the region draws the layers again around the view; past the
// cap the outlines are laid by the pen each frame.
bool VXMSkiaView::layGhostMoveLayer(gfx::Canvas* canvas, double dx, double dy, long* kx, long* ky) {
  ghostMove_.ghostMoveLaid_ = 0;
  gfx::Surface* frame = frame_.cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (!ghostMove_.ghostMoveLayerKept || ghostMove_.ghostMoveLayerRefused_ || ghostMove_.ghostEdgePaths_.empty() ||
      !frame || canvas != frame->getCanvas() || frame->width() != w || frame->height() != h ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h)) || !(std::fabs(dx) < 1e8 && std::fabs(dy) < 1e8))
    return false;
  for (const auto& [colour, path] : ghostMove_.ghostEdgePaths_)
    if ((colour >> 24) != 0xFF) return false;
  const long rx = std::lround(dx), ry = std::lround(dy);
  const double width = backingScale();
  // Layers drawn meanwhile around where the drag went take over once done.
  if (ghostMove_.ghostMoveNext_ && ghostMove_.ghostMoveNext_->done.load()) adoptNextGhostMoveLayer(w, h, width);
  VXMGhostMoveLayer* G = nullptr;
  long ox = 0, oy = 0;
  bool build = true;
  auto place = [&] {
    G = ghostMove_.ghostMoveLayer_.get();
    if (G && !(G->w == w && G->h == h && G->width == width && G->layers.size() == ghostMove_.ghostEdgePaths_.size()))
      G = nullptr;
    ox = G ? rx - G->bx : 0, oy = G ? ry - G->by : 0;
    build = !G || !(G->region.left <= double(-ox) && G->region.top <= double(-oy) &&
                    G->region.right >= double(w - ox) && G->region.bottom >= double(h - oy));
  };
  place();
  // Past the layers' region: those being drawn for it are waited for.
  if (build && ghostMove_.ghostMoveNext_ && adoptNextGhostMoveLayer(w, h, width)) place();
  if (build) {
    dropNextGhostMoveLayer(true);
    if (!makeGhostMoveLayer(w, h, rx, ry)) return false;
    G = ghostMove_.ghostMoveLayer_.get();
    ox = oy = 0;
  } else if (!ghostMove_.ghostMoveNext_ && !ghostMove_.ghostMoveLayerFresh) {
    // Half way to the region's edge, the layers around the drag's place
    // are drawn on a thread, so that no frame waits for them.
    const double m = -G->region.left;
    if (std::fabs(double(ox)) > m / 2 || std::fabs(double(oy)) > m / 2) {
      const size_t cap = ghostMove_.ghostMoveLayerCap ? ghostMove_.ghostMoveLayerCap : 4 * size_t(w) * size_t(h);
      auto next = std::make_shared<VXMGhostMoveNext>();
      VXMGhostMoveNext* N = next.get();
      try {
        next->thread = std::thread([this, N, w, h, rx, ry, width, cap] {
          N->layer = drawGhostMoveLayer(w, h, rx, ry, width, cap);
          N->done.store(true);
        });
        ghostMove_.ghostMoveNext_ = std::move(next);
      } catch (const std::system_error&) {
        // No thread: drawn here once the drag leaves the region.
      }
    }
  }
  if (ghostMove_.ghostMoveLayerFresh) {
    // The pen straight onto the frame at the rounded offset (what the layers must show).
    if (!strokeGhostMoveAt(canvas, double(rx), double(ry))) return false;
  } else {
    const size_t stride = frame->rowBytes() / sizeof(uint32_t);
    for (size_t i = 0; i < G->layers.size(); ++i)
      vxm_ghost_pen_lay_blocks(G->layers[i], ghostMove_.ghostEdgePaths_[i].first, frame->pixels(), stride, w, h,
                               int(ox), int(oy));
  }
  ghostMove_.ghostMoveLaid_ = build ? 2 : 1;
  *kx = rx, *ky = ry;
  return true;
}

std::shared_ptr<VXMGhostMoveLayer> VXMSkiaView::drawGhostMoveLayer(int w, int h, long rx, long ry, double width,
                                                                   size_t cap) {
  VXMPerfScope scope("ghost outline layers");
  auto fresh = std::make_shared<VXMGhostMoveLayer>();
  const int m = previewShiftMargin(w, h, width);
  fresh->region = gfx::Rect::LTRB(-m, -m, w + m, h + m);
  if (!buildGhostMoveLayers(*fresh, rx, ry, width, cap)) return nullptr;
  fresh->bx = rx, fresh->by = ry;
  fresh->w = w, fresh->h = h;
  fresh->width = width;
  return fresh;
}

bool VXMSkiaView::makeGhostMoveLayer(int w, int h, long rx, long ry) {
  ghostMove_.ghostMoveLayer_.reset();
  ghostMove_.ghostMoveLayerAhead_ = false;
  const size_t cap = ghostMove_.ghostMoveLayerCap ? ghostMove_.ghostMoveLayerCap : 4 * size_t(w) * size_t(h);
  ghostMove_.ghostMoveLayer_ = drawGhostMoveLayer(w, h, rx, ry, backingScale(), cap);
  if (!ghostMove_.ghostMoveLayer_) {
    ghostMove_.ghostMoveLayerRefused_ = true;
    return false;
  }
  ++ghostMove_.ghostMoveLayerBuilds_;
  return true;
}

void VXMSkiaView::dropNextGhostMoveLayer(bool wait) {
  if (!ghostMove_.ghostMoveNext_ || (!wait && !ghostMove_.ghostMoveNext_->done.load())) return;
  ghostMove_.ghostMoveNext_->take();
  ghostMove_.ghostMoveNext_.reset();
}

bool VXMSkiaView::adoptNextGhostMoveLayer(int w, int h, double width) {
  if (!ghostMove_.ghostMoveNext_) return false;
  std::shared_ptr<VXMGhostMoveLayer> next = ghostMove_.ghostMoveNext_->take();
  ghostMove_.ghostMoveNext_.reset();
  if (!next || next->w != w || next->h != h || next->width != width ||
      next->layers.size() != ghostMove_.ghostEdgePaths_.size())
    return false;
  ghostMove_.ghostMoveLayer_ = std::move(next);
  ++ghostMove_.ghostMoveLayerBuilds_;
  return true;
}

void VXMSkiaView::prepareGhostMoveAhead(int w, int h, const gfx::Matrix& M) {
  if (!scene_ || selection_.empty() || !ghostMove_.ghostMoveLayerKept || ghostMove_.ghostMoveLayerFresh || w < 1 ||
      h < 1)
    return;
  if (ghostMove_.ghostMoveLayerAhead_ && ghostEdgesHold(M)) return;
  VXMPerfScope scope("ghost ahead of a drag");
  // The drag's boxes too, which its first move reads (moveDragged).
  moveDragBoxes();
  measureGhostEdges(M);
  if (ghostMove_.ghostMoveLayerRefused_ || ghostMove_.ghostEdgePaths_.empty()) return;
  for (const auto& [colour, path] : ghostMove_.ghostEdgePaths_)
    if ((colour >> 24) != 0xFF) return;
  if (makeGhostMoveLayer(w, h, 0, 0)) ghostMove_.ghostMoveLayerAhead_ = true;
}

bool VXMSkiaView::strokeGhostMoveAt(gfx::Canvas* canvas, double dx, double dy) {
  if (ghostMove_.ghostEdgeLines_.size() != ghostMove_.ghostEdgePaths_.size()) return false;
  for (const auto& [colour, path] : ghostMove_.ghostEdgePaths_)
    if ((colour >> 24) != 0xFF) return false;
  std::vector<VXMPolyline> moved;
  for (size_t i = 0; i < ghostMove_.ghostEdgeLines_.size(); ++i) {
    const std::vector<VXMPolyline>& lines = ghostMove_.ghostEdgeLines_[i].lines;
    moved.resize(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
      moved[l].resize(lines[l].size());
      for (size_t k = 0; k < lines[l].size(); ++k) moved[l][k] = {lines[l][k].x + dx, lines[l][k].y + dy};
    }
    if (!strokeGhostPen(canvas, moved, backingScale(), nullptr, ghostMove_.ghostEdgePaths_[i].first)) return false;
  }
  return true;
}

// Cairo strokes a thousand outlines as one long walk of its rasteriser over
// every row's edges (40-50 ms a frame). The ghost is chrome, not the
// document: its pen (core/ghost_pen.h) lays the outlines straight into the
// frame's rows, in bands of rows on several threads. A pixel's coverage
// depends on the pixel and the outlines alone, so bands on any count of
// threads give the pixels of laying every outline over the whole frame.
bool VXMSkiaView::strokeGhostPen(gfx::Canvas* canvas, const std::vector<std::vector<svgscene::Point>>& lines,
                                 double width, const VXMGhostPenTrace* trace, uint32_t colour) {
  ghostMove_.ghostBands_ = 0;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (!ghostMove_.ghostPen || (colour >> 24) != 0xFF || !surface || canvas != surface->getCanvas() ||
      surface->width() != w || surface->height() != h || !canvas->getTotalMatrix().isIdentity() ||
      !canvas->isClipRect())
    return false;
  // The rows of a clip across the whole width (all of them, unclipped).
  const gfx::Rect clip = canvas->getDeviceClipBounds();
  if (clip.isEmpty()) return true;
  if (clip.left != 0 || clip.right != w || clip.top < 0 || clip.bottom > h || clip.top != std::floor(clip.top) ||
      clip.bottom != std::floor(clip.bottom))
    return false;
  const int top = int(clip.top), height = int(clip.bottom) - top;
  const int threads = ghostThreads();
  // A few bands a thread, so that the dense rows of the outline do not all
  // fall to one; none thinner than 32 rows.
  const int bands = std::clamp(height / 32, 1, 4 * threads);
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  // Each line's rows once, rather than once a band.
  const std::vector<VXMGhostPenSpan> spans = vxm_ghost_pen_spans(lines);
  VXMGhostPenTrace bandTrace = trace ? *trace : VXMGhostPenTrace{};
  bandTrace.spans = spans.data();
  VXMTileCache::runJobs(size_t(bands), threads, [&](size_t b) {
    const int from = top + int(int64_t(height) * int64_t(b) / bands);
    const int to = top + int(int64_t(height) * int64_t(b + 1) / bands);
    vxm_ghost_pen(lines, width, colour, px, stride, w, from, to, bandTrace);
  });
  ghostMove_.ghostBands_ = bands;
  return true;
}

gfx::Matrix VXMSkiaView::gestureGhostMatrixWorld() const {
  const svgscene::Mat3 m = vxm_gesture_matrix(ghostGestureOf(*this));
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

gfx::Point VXMSkiaView::gestureGhostPivotWorld() const {
  svgscene::Point p;
  if (vxm_gesture_pivot(ghostGestureOf(*this), &p)) return {p.x, p.y};
  const svgscene::Rect b = selectionWorldBBox();
  return {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
}

void VXMSkiaView::drawTransformGhost(gfx::Canvas* canvas) {
  if (!scene_) return;
  const double bs = backingScale();
  const gfx::Matrix C = cameraMatrix();
  const gfx::Matrix G = gestureGhostMatrixWorld();
  const gfx::Paint paint = ghostPaint(bs);
  // The selection is measured once per gesture (and scene state and scale)
  // and mapped by the gesture each frame.
  const double tol = vxm_ghost_tolerance(C.a);
  const uint64_t changes = sceneChangeCount();
  const std::vector<std::vector<svgscene::Point>>& outlines =
      xformGhostOutlines_.map(selection_, docPic_.epoch, changes, tol, scene_, ghostMat3(C) * ghostMat3(G), [&] {
        return vxm_ghost_shapes(scene_->root(), selection_, tol,
                                [this](const svgscene::Node& text, svgscene::Rect* box) {
                                  return textLocalBoxFor(text.nid, box);
                                });
      });
  // The pen lays the outlines into the frame's rows at once; a frame of the
  // kept road (drawKeptGhostFrame) also notes what it touched, and a kept
  // frame lays them over the pixels under the ghost. Elsewhere Cairo strokes
  // them; a frame drawn again with the same ghost over the same pixels then
  // keeps its rows.
  // (A kept frame has made sure the pen can lay them before it touched a
  // pixel; a frame drawn whole that it refuses strokes them with Cairo.)
  bool noted = false;
  if (keptFrames_.keptGhostNoting_) {
    const VXMGhostPenTrace trace = keptFrames_.ghostPenTrace();
    noted = strokeGhostPen(canvas, outlines, paint.strokeWidth(), &trace);
    if (!noted) keptFrames_.keptGhost_.drop();
  }
  if (noted || (!outlines.empty() && strokeGhostPen(canvas, outlines, paint.strokeWidth()))) {
    keptFrames_.ghostLaidWhole(int(camera_.drawableH));
  } else {
    std::vector<std::pair<uint32_t, gfx::Path>> paths(1);
    gfx::Path& path = paths[0].second;
    for (const auto& line : outlines) {
      path.moveTo({line[0].x, line[0].y});
      for (size_t i = 1; i < line.size(); ++i) path.lineTo({line[i].x, line[i].y});
    }
    auto stroke = [&](gfx::Canvas* c) { c->drawPath(path, paint); };
    if (path.isEmpty())
      keptFrames_.dropGhostRows();
    else if (!drawKeptGhostRows(canvas, paths, paint.strokeWidth() + 2, stroke))
      stroke(canvas);
  }
  const gfx::Point pivot = gestureGhostPivotWorld();
  if (xformTool && xformKind == "reflect" && xformMoved) {
    const double t = xformReflect * M_PI / 180;
    const double m = C.a * std::cos(t) + C.c * std::sin(t), o = C.b * std::cos(t) + C.d * std::sin(t);
    const double n = std::hypot(m, o);
    if (n > 1e-9) {
      const double L = std::hypot(camera_.drawableW, camera_.drawableH) + 1;
      const gfx::Point p = C.mapPoint(pivot);
      gfx::Path axis;
      axis.moveTo({p.x - L * m / n, p.y - L * o / n});
      axis.lineTo({p.x + L * m / n, p.y + L * o / n});
      gfx::Paint dashPaint = paint;
      gfx::Path dashed;
      gfx::StrokeRec rec = gfx::StrokeRec::Stroke(dashPaint.strokeStyle());
      auto dash = gfx::makeDashPathEffect({4 * bs, 3 * bs}, 0);
      canvas->drawPath(dash && dash->filterPath(axis, &dashed, &rec) ? dashed : axis, dashPaint);
    }
  }
  drawPivotMarker(canvas, pivot);
}

void VXMSkiaView::drawPivotMarker(gfx::Canvas* canvas, gfx::Point world) {
  const double s = backingScale();
  const gfx::Point v = cameraMatrix().mapPoint(world);
  const gfx::Paint paint = ghostPaint(s);
  if (keptFrames_.keptGhostNoting_) {
    // Two lines 10 wide and a ring of radius 2, a stroke's half width and
    // the anti-aliasing beyond.
    keptFrames_.keptGhost_.noteMark(v.x, v.y, std::ceil(5.5 * s) + 2);
  }
  canvas->drawLine({v.x - 5 * s, v.y}, {v.x + 5 * s, v.y}, paint);
  canvas->drawLine({v.x, v.y - 5 * s}, {v.x, v.y + 5 * s}, paint);
  canvas->drawCircle(v, 2 * s, paint);
}

const VXMSkiaView::MoveDragBoxes& VXMSkiaView::moveDragBoxes() {
  MoveDragBoxes& B = ghostMove_.moveDragBoxes_;
  const uint64_t changes = sceneChangeCount();
  if (!(B.valid && B.sel == selection_ && B.epoch == docPic_.epoch && B.changes == changes)) {
    B.box = selectionWorldBBox();
    B.ink = selectionWorldInkBBox();
    B.sel = selection_;
    B.epoch = docPic_.epoch;
    B.changes = changes;
    B.valid = true;
  }
  return B;
}

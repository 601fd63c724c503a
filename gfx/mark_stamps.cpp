#include "gfx/mark_stamps.h"

#include <cairo/cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "gfx/cairo_canvas.h"
#include "gfx/path.h"
#include "gfx/surface.h"

// Why a stamp gives the pixels of drawing the mark: Cairo turns every
// coordinate into 24.8 fixed point (rounded to nearest, ties to even) and
// rasterises from those integers alone, on a grid aligned with the pixels. A
// mark's coordinates are its centre plus fixed offsets, so two marks whose
// centres share the fractional pixel position up to which side of each
// offset's rounding boundary they fall on hand Cairo the same integers up to
// a shift by whole pixels, and get the same pixels shifted. The key of a mark
// is therefore, per axis, floor(256 * frac) and the rounding interval of the
// rest; centres closer than 1e-6 of a boundary (where the arithmetic building
// the path could tip the rounding) are refused.
//
// Kinds made only of upright rectangles share stamps more widely. Without
// anti-aliasing Cairo sets a pixel of such a shape by which side of the
// pixel's middle each edge's fixed-point coordinate falls (a box's edge is
// rounded to whole pixels, halves down; a scan line samples the pixel's
// middle), and the edges lie at the points' coordinates and, for a stroke,
// half its width either side. So two placements whose edges, per axis, fall
// on the same whole pixels (and alike on exact halves, which either rule
// might take) relative to the centre's pixel get the same pixels shifted by
// whole pixels: per axis, the rounding intervals with the same whole-pixel
// edges are one class, and the class pair is the stamp's key.

namespace gfx {

namespace {

struct MarkStampsKind {
  std::vector<MarkPart> parts;
  // Rounding boundaries of the fractional part of 256 * centre, per axis.
  std::vector<double> cutsX, cutsY;
  // The cell a stamp is drawn in: its size and where the centre's pixel sits.
  int cellW = 0, cellH = 0, originX = 0, originY = 0;
  // For a kind of upright rectangles: per axis, the class of each per-axis
  // key (empty for other kinds).
  std::vector<uint32_t> classX, classY;
  // A kind with curves, and how far its parts reach from the centre: Cairo
  // draws a curve the target's edge cuts a little differently from the whole.
  bool curved = false;
  Rect reach;
};

struct MarkStampsStamp {
  int dx = 0, dy = 0;  // top left, relative to the centre's whole pixel
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // premultiplied
};

double markStampsFrac(double v) { return v - std::floor(v); }

// Per-axis part of the key, or -1 when c sits so near a boundary that the
// arithmetic building the path (a few roundings at the size of c) could tip it.
int64_t markStampsAxisKey(double c, const std::vector<double>& cuts) {
  const double v = markStampsFrac(c) * 256;  // exact: a power of two
  const double q = std::floor(v), r = v - q;
  const double guard = 256 * (std::fabs(c) + 1) * 1e-13;
  for (double t : cuts)
    if (std::fabs(r - t) < guard || std::fabs(r - t + 1) < guard || std::fabs(r - t - 1) < guard) return -1;
  const auto idx = std::upper_bound(cuts.begin(), cuts.end(), r) - cuts.begin();
  return int64_t(q) * int64_t(cuts.size() + 1) + idx;
}

// The classes of an axis's keys (markStampsAxisKey) for a kind of upright
// rectangles: points holds 256 times each point's offset from the centre,
// spreads the fixed-point distances of the edges from them (0, and half a
// stroke's width either side). Keys whose edges fall on the same whole pixels
// relative to the centre's, and alike on exact halves, share a class.
std::vector<uint32_t> markStampsAxisClasses(const std::vector<double>& cuts, const std::vector<double>& points,
                                            const std::vector<int64_t>& spreads) {
  std::vector<uint32_t> classes(256 * (cuts.size() + 1));
  std::vector<std::vector<int64_t>> seen;
  for (int q = 0; q < 256; ++q)
    for (size_t idx = 0; idx <= cuts.size(); ++idx) {
      // Any place in the interval: its points get the same fixed-point coordinates.
      const double lo = idx == 0 ? 0 : cuts[idx - 1], hi = idx == cuts.size() ? 1 : cuts[idx];
      const double r = (lo + hi) / 2;
      std::vector<int64_t> edges;
      for (double a : points)
        for (int64_t d : spreads) {
          // A point's coordinate relative to 256 times the centre's whole pixel.
          const int64_t v = q + int64_t(std::floor(a + r + 0.5)) + d;
          const int64_t pixel = (v + 127 >= 0 ? (v + 127) / 256 : -((-(v + 127) + 255) / 256));
          const int64_t half = ((v % 256) + 256) % 256 == 128;
          edges.push_back(pixel * 2 + half);
        }
      auto at = std::find(seen.begin(), seen.end(), edges);
      if (at == seen.end()) at = seen.insert(seen.end(), std::move(edges));
      classes[size_t(q) * (cuts.size() + 1) + idx] = uint32_t(at - seen.begin());
    }
  return classes;
}

Path markStampsPartPath(const MarkPart& p, Point c) {
  Path path;
  const Rect r = Rect::LTRB(c.x + p.box.left, c.y + p.box.top, c.x + p.box.right, c.y + p.box.bottom);
  if (p.oval)
    path.addOval(r);
  else
    path.addRect(r);
  return path;
}

}  // namespace

struct MarkStamps::Impl {
  std::vector<MarkStampsKind> kinds;
  std::unordered_map<uint64_t, MarkStampsStamp> stamps;
  size_t madeLast = 0;

  // Rasterises the stamps of the keys given (each with the centre of a mark
  // that has it), kind by kind, many to an atlas: cells are far enough apart
  // that no part reaches the next, so each cell holds what drawing its mark
  // alone gives.
  bool make(int kind, const std::vector<std::pair<uint64_t, Point>>& todo) {
    const MarkStampsKind& k = kinds[size_t(kind)];
    constexpr int kCells = 48;
    // Only as many rows as the stamps fill; freed once they are cut out.
    const int rows = int(std::min(todo.size(), size_t(kCells) * kCells) + kCells - 1) / kCells;
    std::unique_ptr<Surface> atlas = Surface::MakeRaster(k.cellW * kCells, k.cellH * rows);
    if (!atlas) return false;
    for (size_t first = 0; first < todo.size(); first += size_t(kCells) * kCells) {
      const size_t n = std::min(todo.size() - first, size_t(kCells) * kCells);
      Canvas* canvas = atlas->getCanvas();
      canvas->clear(0);
      std::vector<Path> merged(k.parts.size());
      for (size_t i = 0; i < n; ++i) {
        const Point c = todo[first + i].second;
        const Point at{double((int(i) % kCells) * k.cellW + k.originX) + markStampsFrac(c.x),
                       double((int(i) / kCells) * k.cellH + k.originY) + markStampsFrac(c.y)};
        for (size_t p = 0; p < k.parts.size(); ++p) merged[p].addPath(markStampsPartPath(k.parts[p], at), Matrix());
      }
      for (size_t p = 0; p < k.parts.size(); ++p) canvas->drawPath(merged[p], k.parts[p].paint);
      const uint32_t* px = atlas->pixels();
      const size_t stride = atlas->rowBytes() / 4;
      for (size_t i = 0; i < n; ++i) {
        const int x0 = (int(i) % kCells) * k.cellW, y0 = (int(i) / kCells) * k.cellH;
        int l = k.cellW, t = k.cellH, r = -1, b = -1;
        for (int y = 0; y < k.cellH; ++y)
          for (int x = 0; x < k.cellW; ++x)
            if (px[size_t(y0 + y) * stride + size_t(x0 + x)]) {
              l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            }
        MarkStampsStamp s;
        if (r >= 0) {
          s.dx = l - k.originX;
          s.dy = t - k.originY;
          s.w = r - l + 1;
          s.h = b - t + 1;
          s.px.resize(size_t(s.w) * size_t(s.h));
          for (int y = 0; y < s.h; ++y)
            std::copy_n(px + size_t(y0 + t + y) * stride + size_t(x0 + l), s.w, s.px.begin() + y * s.w);
        }
        stamps[todo[first + i].first] = std::move(s);
      }
    }
    return true;
  }
};

MarkStamps::MarkStamps() : impl_(std::make_unique<Impl>()) {}
MarkStamps::~MarkStamps() = default;

int MarkStamps::addKind(std::vector<MarkPart> parts) {
  MarkStampsKind k;
  Rect reach = Rect::LTRB(0, 0, 0, 0);
  std::vector<double> xs, ys, pointsX, pointsY;
  std::vector<int64_t> spreads{0};
  // Upright rectangles, filled or stroked with miter corners at a width of
  // whole 1/128 pixels (half of it a whole fixed-point step).
  bool boxes = true;
  for (const MarkPart& p : parts) {
    const Paint& q = p.paint;
    if (!p.box.isFinite() || q.isAntiAlias() || q.shader() || q.colorFilter() || q.imageFilter() ||
        q.blendMode() != BlendMode::SrcOver || q.alphaf() != 1.f || !std::isfinite(q.strokeWidth()))
      return -1;
    const double out = (q.style() == PaintStyle::Fill ? 0 : q.strokeWidth() * std::max(1.0, q.strokeMiter())) + 2;
    reach.join(p.box.sorted().outset(out, out));
    for (const Point& pt : cairoPathPoints(markStampsPartPath(p, {0, 0}))) {
      xs.push_back(markStampsFrac(0.5 - 256 * pt.x));
      ys.push_back(markStampsFrac(0.5 - 256 * pt.y));
      pointsX.push_back(256 * pt.x);
      pointsY.push_back(256 * pt.y);
    }
    if (p.oval) {
      boxes = false;
    } else if (q.style() != PaintStyle::Fill) {
      const double half = 128 * q.strokeWidth();
      if (q.style() != PaintStyle::Stroke || !(half > 0) || half != std::floor(half) || half > 65536 ||
          q.strokeJoin() != StrokeJoin::Miter || !(q.strokeMiter() >= 2))
        boxes = false;
      else
        spreads.insert(spreads.end(), {-int64_t(half), int64_t(half)});
    }
  }
  if (reach.width() > 256 || reach.height() > 256) return -1;
  for (std::vector<double>* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  k.cutsX = std::move(xs);
  k.cutsY = std::move(ys);
  k.curved = !boxes && std::any_of(parts.begin(), parts.end(), [](const MarkPart& p) { return p.oval; });
  k.reach = reach;
  if (boxes) {
    for (std::vector<double>* v : {&pointsX, &pointsY}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    std::sort(spreads.begin(), spreads.end());
    spreads.erase(std::unique(spreads.begin(), spreads.end()), spreads.end());
    k.classX = markStampsAxisClasses(k.cutsX, pointsX, spreads);
    k.classY = markStampsAxisClasses(k.cutsY, pointsY, spreads);
  }
  k.originX = int(std::ceil(-reach.left)) + 1;
  k.originY = int(std::ceil(-reach.top)) + 1;
  k.cellW = k.originX + int(std::ceil(reach.right)) + 2;
  k.cellH = k.originY + int(std::ceil(reach.bottom)) + 2;
  k.parts = std::move(parts);
  impl_->kinds.push_back(std::move(k));
  return int(impl_->kinds.size()) - 1;
}

size_t MarkStamps::stampCount() const { return impl_->stamps.size(); }
size_t MarkStamps::stampsMadeLastDraw() const { return impl_->madeLast; }

bool MarkStamps::draw(Canvas* canvas, const std::vector<Mark>& marks) {
  impl_->madeLast = 0;
  auto* cc = dynamic_cast<CairoCanvas*>(canvas);
  if (!cc || !canvas->getTotalMatrix().isIdentity()) return false;
  // The clip, as rectangles.
  std::vector<cairo_rectangle_t> rects;
  cairo_surface_t* target = cc->straightImageTarget(&rects);
  if (!target) return false;
  std::vector<Rect> clips;
  for (const cairo_rectangle_t& r : rects) clips.push_back(Rect::XYWH(r.x, r.y, r.width, r.height));
  // Cairo rasterises a shape cut by a clip slightly differently from the
  // whole shape, so only an unclipped target (its own edges aside) is written.
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  if (clips.size() != 1 || !clips[0].contains(Rect::WH(tw, th))) return false;

  // Keys first. A mark whose centre sits on a rounding boundary, or whose
  // curves the target's edges cut, is drawn through the canvas in its turn
  // (kNoStamp).
  constexpr uint64_t kNoStamp = ~uint64_t(0), kClassKey = uint64_t(1) << 62;
  const Rect whole = Rect::WH(tw, th);
  std::vector<uint64_t> keys(marks.size());
  for (size_t i = 0; i < marks.size(); ++i) {
    const Mark& m = marks[i];
    if (m.kind < 0 || size_t(m.kind) >= impl_->kinds.size() || !std::isfinite(m.c.x) || !std::isfinite(m.c.y) ||
        std::fabs(m.c.x) > 1e6 || std::fabs(m.c.y) > 1e6)
      return false;
    const MarkStampsKind& k = impl_->kinds[size_t(m.kind)];
    const int64_t kx = markStampsAxisKey(m.c.x, k.cutsX), ky = markStampsAxisKey(m.c.y, k.cutsY);
    const Rect at = k.reach.offset(m.c.x, m.c.y);
    if (k.curved && !(at.left >= whole.left && at.top >= whole.top && at.right <= whole.right &&
                      at.bottom <= whole.bottom))
      keys[i] = kNoStamp;
    else if (kx < 0 || ky < 0)
      keys[i] = kNoStamp;
    else if (!k.classX.empty())
      keys[i] = kClassKey | (uint64_t(m.kind) << 48) | (uint64_t(k.classX[size_t(kx)]) << 24) |
                uint64_t(k.classY[size_t(ky)]);
    else
      keys[i] = (uint64_t(m.kind) << 48) | (uint64_t(kx) << 24) | uint64_t(ky);
  }
  std::vector<std::vector<std::pair<uint64_t, Point>>> todo;
  size_t missing = 0;
  auto gather = [&] {
    todo.assign(impl_->kinds.size(), {});
    missing = 0;
    for (size_t i = 0; i < marks.size(); ++i)
      if (keys[i] != kNoStamp && impl_->stamps.try_emplace(keys[i]).second) {
        todo[size_t(marks[i].kind)].push_back({keys[i], marks[i].c});
        ++missing;
      }
  };
  gather();
  if (impl_->stamps.size() > kMaxStamps) {
    impl_->stamps.clear();  // start afresh with what this draw needs
    gather();
  }
  for (size_t k = 0; k < todo.size(); ++k)
    if (!todo[k].empty() && !impl_->make(int(k), todo[k])) {
      for (const auto& [key, c] : todo[k]) impl_->stamps.erase(key);
      return false;
    }
  impl_->madeLast = missing;

  cairo_surface_flush(target);
  uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target));
  const size_t stride = size_t(cairo_image_surface_get_stride(target)) / 4;
  if (!px) return false;
  const Rect inside = Rect::WH(tw, th);
  for (size_t i = 0; i < marks.size(); ++i) {
    if (keys[i] == kNoStamp) {
      cairo_surface_mark_dirty(target);
      for (const MarkPart& part : impl_->kinds[size_t(marks[i].kind)].parts)
        canvas->drawPath(markStampsPartPath(part, marks[i].c), part.paint);
      cairo_surface_flush(target);
      continue;
    }
    const MarkStampsStamp& s = impl_->stamps[keys[i]];
    if (s.px.empty()) continue;
    const int x0 = int(std::floor(marks[i].c.x)) + s.dx, y0 = int(std::floor(marks[i].c.y)) + s.dy;
    const int l = std::max(x0, int(inside.left)), t = std::max(y0, int(inside.top));
    const int r = std::min(x0 + s.w, int(inside.right)), b = std::min(y0 + s.h, int(inside.bottom));
    for (int y = t; y < b; ++y) {
      const uint32_t* src = s.px.data() + size_t(y - y0) * size_t(s.w) + size_t(l - x0);
      uint32_t* dst = px + size_t(y) * stride + size_t(l);
      for (int x = l; x < r; ++x, ++src, ++dst)
        // Parts are opaque colours drawn without anti-aliasing, so a stamp's
        // pixel is either untouched (0) or fully opaque: copying it is its
        // source-over.
        if (*src) *dst = *src;
    }
  }
  cairo_surface_mark_dirty(target);
  return true;
}

}  // namespace gfx

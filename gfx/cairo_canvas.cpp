#include "gfx/cairo_canvas.h"

#include <cairo/cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "gfx/glyph_masks.h"
#include "gfx/gradient_shade.h"
#include "gfx/image_filter.h"
#include "gfx/noise.h"
#include "gfx/path_ops.h"
#include "gfx/pixel_pool.h"
#include "gfx/picture.h"
#include "gfx/stroke.h"
#include "gfx/typeface.h"

namespace gfx {

namespace {

// The group pushed last, as a pattern in device space (its pixels are the
// target's, whatever the matrix was when it was drawn).
cairo_pattern_t* popGroupInDevice(cairo_t* cr) {
  cairo_pattern_t* group = cairo_pop_group(cr);
  cairo_matrix_t id;
  cairo_matrix_init_identity(&id);
  cairo_pattern_set_matrix(group, &id);
  return group;
}

// Cairo keeps device coordinates in 24.8 fixed point; stay well inside it.
constexpr double kMaxDeviceCoord = 4194304.0;  // 2^22
// Largest raster made for one source (pixels).
constexpr double kMaxRasterPixels = 4096.0 * 4096.0;
// Largest raster a filtered layer draws into; larger layers are drawn at a
// lower resolution (the filter's intermediates are of the same size). The
// filtered layers open at once share it: each nested one needs what the
// filter reaches beyond the one around it, so that its size grows with the
// depth, and a few dozen of them at full size would hold gigabytes and
// take minutes to filter. One begun when the others hold it all still gets
// a small raster.
constexpr double kMaxFilterLayerPixels = 3000.0 * 3000.0;  // more than a 4K screen
constexpr double kMinNestedFilterLayerPixels = 256.0 * 256.0;
// What the filtered layers of the picture tile rasters of one draw may hold
// in all: a tile is played back once for each copy in a block, tiles nest,
// and a drawing takes a pattern's tile again for each shape it paints, each
// mask and each marker whose content paints it, so without a shared budget
// each playback took the whole one again. The filtered layers of content
// drawn for each reference to it (SaveLayerRec::sharedFilterBudget: markers,
// use instances, mask content) spend the same one. Once it is spent, a layer gets at
// most the small raster after it; once those have taken as much again, a
// single pixel, so that what a draw's tiles and references filter stays
// within twice the budget and a pixel a layer.
constexpr double kMaxTileFilterPixels = 2 * kMaxFilterLayerPixels;
constexpr double kSpentFilterLayerPixels = 64.0 * 64.0;
std::atomic<uint64_t> g_filterLayerPixels{0};
constexpr double kMaxLayerSide = 32000;                     // Cairo's image surfaces stop at 32767

// An ARGB32 image for a width x height area at *scale pixels a unit, the
// scale lowered so the image stays within kMaxRasterPixels. Writes the pixel
// size; null when Cairo cannot make the image (a side past its limit, which
// a long thin area keeps even once the area is capped).
cairo_surface_t* makeRasterSurface(double width, double height, double* scale, int* w, int* h) {
  double area = width * height * *scale * *scale;
  if (!std::isfinite(area)) return nullptr;
  if (area > kMaxRasterPixels) *scale *= std::sqrt(kMaxRasterPixels / area);
  const double sw = std::ceil(width * *scale), sh = std::ceil(height * *scale);
  if (!(sw <= kMaxLayerSide && sh <= kMaxLayerSide)) return nullptr;
  *w = std::max(1, static_cast<int>(sw));
  *h = std::max(1, static_cast<int>(sh));
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *w, *h);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  return img;
}

// Each colour of a premultiplied ARGB32 image cut to its alpha.
void cutColourToAlpha(cairo_surface_t* img) {
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  if (!data || cairo_image_surface_get_format(img) != CAIRO_FORMAT_ARGB32) return;
  const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t px = row[x], a = px >> 24;
      const uint32_t r = std::min((px >> 16) & 0xFF, a), g = std::min((px >> 8) & 0xFF, a), b = std::min(px & 0xFF, a);
      row[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(img);
}

cairo_matrix_t toCairo(const Matrix& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.e, m.f);
  return cm;
}

bool cairoInvertible(const Matrix& m) {
  // Cairo refuses a matrix whose determinant is zero or not finite, and then
  // stops drawing for good; never hand it one.
  double det = m.a * m.d - m.b * m.c;
  return std::isfinite(det) && det != 0 && std::isfinite(1.0 / det) && std::isfinite(m.e) && std::isfinite(m.f);
}

// Cairo composes a pattern's matrix with the canvas matrix and inverts the
// results in ways of its own, and asserts (aborting the process) when one of
// them comes out singular or infinite. Matrices whose determinant lies far
// outside anything a drawing uses (1e-100 or 1e100) are refused up front.
bool patternMatrixSafe(const Matrix& m) {
  const double mag = std::fabs(m.a * m.d - m.b * m.c);
  Matrix inv;
  if (!cairoInvertible(m) || !(mag > 1e-100 && mag < 1e100) || !m.invert(&inv)) return false;
  for (const Matrix* x : {&m, static_cast<const Matrix*>(&inv)})
    for (double v : {x->a, x->b, x->c, x->d, x->e, x->f})
      if (!(std::fabs(v) < 1e100)) return false;
  return true;
}

cairo_extend_t toExtend(TileMode t) {
  switch (t) {
    case TileMode::Clamp: return CAIRO_EXTEND_PAD;
    case TileMode::Repeat: return CAIRO_EXTEND_REPEAT;
    case TileMode::Mirror: return CAIRO_EXTEND_REFLECT;
    case TileMode::Decal: return CAIRO_EXTEND_NONE;
  }
  return CAIRO_EXTEND_PAD;
}

cairo_filter_t toFilter(SamplingOptions s) {
  if (s.cubic) return CAIRO_FILTER_BEST;
  if (s.mipmap != MipmapMode::None) return CAIRO_FILTER_GOOD;
  return s.filter == FilterMode::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
}

// Modes whose result depends on the destination outside what the source covers:
// Cairo applies them to the whole clip, so they need coverage handled here.
bool needsCoverageLerp(BlendMode m) {
  return m == BlendMode::SrcIn || m == BlendMode::SrcOut || m == BlendMode::DstIn || m == BlendMode::DstATop ||
         m == BlendMode::Modulate;
}

// Pixman's hue, saturation, colour and luminosity operators go wrong where the
// destination is not opaque (a transparent backdrop yields neither the source
// nor the blend); raster targets blend these modes with the exact formula.
bool nonSeparable(BlendMode m) {
  return m == BlendMode::Hue || m == BlendMode::Saturation || m == BlendMode::Color || m == BlendMode::Luminosity;
}

void destroyImageRef(void* p) { delete static_cast<ImageRef*>(p); }
const cairo_user_data_key_t kImageKey{};

// Applies the tile mode to a coordinate in [0, n): returns -1 for decal outside.
inline double tileCoord(double v, double n, TileMode t) {
  switch (t) {
    case TileMode::Clamp: return std::clamp(v, 0.0, n);
    case TileMode::Repeat: {
      double r = std::fmod(v, n);
      return r < 0 ? r + n : r;
    }
    case TileMode::Mirror: {
      double p = std::fmod(v, 2 * n);
      if (p < 0) p += 2 * n;
      return p < n ? p : 2 * n - p;
    }
    case TileMode::Decal: return (v >= 0 && v <= n) ? v : -1;
  }
  return v;
}

inline float tileT(float t, TileMode m) {
  switch (m) {
    case TileMode::Clamp: return std::clamp(t, 0.f, 1.f);
    case TileMode::Repeat: return t - std::floor(t);
    case TileMode::Mirror: {
      float p = t - 2 * std::floor(t / 2);
      return p <= 1 ? p : 2 - p;
    }
    case TileMode::Decal: return (t >= 0 && t <= 1) ? t : -1.f;
  }
  return t;
}

// A unit value as 8 bits, clamped, NaN as 0.
uint32_t unitToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint32_t>(v * 255.f + 0.5f);
}

uint32_t premulF(Color4f c, float alpha) {
  float a = c.a * alpha;
  return (unitToByte(a) << 24) | (unitToByte(c.r * a) << 16) | (unitToByte(c.g * a) << 8) | unitToByte(c.b * a);
}

// Pixel lookup with bilinear or nearest sampling and per-axis tiling.
struct Sampler {
  PixmapView pm;
  TileMode tx, ty;
  bool linear;

  uint32_t texel(int x, int y) const { return pm.row(y)[x]; }
  // Transparent at a position that is not finite (a degenerate mapping).
  uint32_t at(double u, double v) const {
    if (!std::isfinite(u) || !std::isfinite(v)) return 0;
    double w = pm.width, h = pm.height;
    if (!linear) {
      double x = tileCoord(u, w, tx), y = tileCoord(v, h, ty);
      if (x < 0 || y < 0) return 0;
      return texel(std::min(static_cast<int>(x), pm.width - 1), std::min(static_cast<int>(y), pm.height - 1));
    }
    double fx = u - 0.5, fy = v - 0.5;
    double x0 = std::floor(fx), y0 = std::floor(fy);
    double ax = fx - x0, ay = fy - y0;
    double acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        double wgt = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
        if (wgt <= 0) continue;
        double sx = x0 + i + 0.5, sy = y0 + j + 0.5;
        double tx0 = tileCoord(sx, w, tx), ty0 = tileCoord(sy, h, ty);
        if (tx0 < 0 || ty0 < 0) continue;
        uint32_t p = texel(std::min(static_cast<int>(tx0), pm.width - 1), std::min(static_cast<int>(ty0), pm.height - 1));
        for (int c = 0; c < 4; ++c) acc[c] += wgt * ((p >> (c * 8)) & 0xFF);
      }
    }
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(std::min(255.0, acc[c] + 0.5)) << (c * 8);
    return out;
  }
};

// Clips a closed polygon to a rectangle (Sutherland-Hodgman).
std::vector<Point> clipPolygon(const std::vector<Point>& poly, const Rect& r) {
  std::vector<Point> out = poly, in;
  for (int edge = 0; edge < 4 && !out.empty(); ++edge) {
    in.swap(out);
    out.clear();
    auto inside = [&](Point p) {
      switch (edge) {
        case 0: return p.x >= r.left;
        case 1: return p.x <= r.right;
        case 2: return p.y >= r.top;
        default: return p.y <= r.bottom;
      }
    };
    auto cross = [&](Point a, Point b) {
      double t;
      switch (edge) {
        case 0: t = (r.left - a.x) / (b.x - a.x); break;
        case 1: t = (r.right - a.x) / (b.x - a.x); break;
        case 2: t = (r.top - a.y) / (b.y - a.y); break;
        default: t = (r.bottom - a.y) / (b.y - a.y); break;
      }
      Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      if (edge < 2) p.x = edge == 0 ? r.left : r.right;
      else p.y = edge == 2 ? r.top : r.bottom;
      return p;
    };
    for (size_t i = 0; i < in.size(); ++i) {
      Point a = in[i], b = in[(i + 1) % in.size()];
      bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
  }
  return out;
}

// Line segments for a curve whose control polygon is `len` device pixels
// long: the square root of the length, 1 to 1000, worked out in floating
// point so that huge lengths never overflow an int; a length that is not a
// number (a curve through a non-finite point) gets one segment.
int flatteningSegments(double len) {
  if (!(len >= 0)) return 1;
  return static_cast<int>(std::clamp(std::sqrt(len), 1.0, 1000.0));
}

// True when every point lies beyond one edge of the rectangle.
bool allBeyondOneEdge(const Point* p, int n, const Rect& r) {
  auto all = [&](auto beyond) { return std::all_of(p, p + n, beyond); };
  return all([&](Point q) { return q.x < r.left; }) || all([&](Point q) { return q.x > r.right; }) ||
         all([&](Point q) { return q.y < r.top; }) || all([&](Point q) { return q.y > r.bottom; });
}

// Flattens a path into device-space polygons (one per contour) that are to be
// cut to `window`. A curve lies inside its control polygon, so one whose
// control points are all beyond an edge of the window is cut onto that edge
// wherever it runs: its end point alone winds the same way around every
// point of the window, and spares the segments of a curve that may be
// millions of pixels long.
std::vector<std::vector<Point>> flattenDevice(const Path& path, const Matrix& m, const Rect& window) {
  std::vector<std::vector<Point>> polys;
  Path::Iter it(path, true);
  Verb v;
  Point pts[4];
  auto addCurve = [&](int n, const Point* p) {
    Point d[4];
    for (int i = 0; i < n; ++i) d[i] = m.mapPoint(p[i]);
    if (allBeyondOneEdge(d, n, window)) {
      polys.back().push_back(d[n - 1]);
      return;
    }
    double len = 0;
    for (int i = 1; i < n; ++i) len += Point::distance(d[i - 1], d[i]);
    const int segs = flatteningSegments(len);
    for (int s = 1; s <= segs; ++s) {
      double t = static_cast<double>(s) / segs, u = 1 - t;
      Point q = n == 3 ? d[0] * (u * u) + d[1] * (2 * u * t) + d[2] * (t * t)
                       : d[0] * (u * u * u) + d[1] * (3 * u * u * t) + d[2] * (3 * u * t * t) + d[3] * (t * t * t);
      polys.back().push_back(q);
    }
  };
  while (it.next(&v, pts)) {
    switch (v) {
      case Verb::Move: polys.push_back({m.mapPoint(pts[0])}); break;
      case Verb::Line:
        if (polys.empty()) polys.push_back({m.mapPoint(pts[0])});
        polys.back().push_back(m.mapPoint(pts[1]));
        break;
      case Verb::Quad:
      case Verb::Conic:
        if (polys.empty()) polys.push_back({m.mapPoint(pts[0])});
        addCurve(3, pts);
        break;
      case Verb::Cubic:
        if (polys.empty()) polys.push_back({m.mapPoint(pts[0])});
        addCurve(4, pts);
        break;
      case Verb::Close: break;
    }
  }
  return polys;
}

// True when the path is one contour whose control polygon is convex: its
// winding and even-odd interiors are then the same.
bool isSingleConvexContour(const Path& p) {
  const auto& verbs = p.verbs();
  int moves = 0;
  for (Verb v : verbs)
    if (v == Verb::Move) ++moves;
  if (moves != 1) return false;
  const auto& pts = p.points();
  std::vector<Point> poly;
  for (const Point& q : pts)
    if (poly.empty() || !(poly.back() == q)) poly.push_back(q);
  while (poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
  if (poly.size() < 3) return true;
  int sign = 0;
  double turning = 0;
  size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    Point a = poly[i], b = poly[(i + 1) % n], c = poly[(i + 2) % n];
    double cr = Point::cross(b - a, c - b);
    if (std::fabs(cr) < 1e-12) continue;
    int s = cr > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    else if (s != sign) return false;
    turning += std::atan2(cr, Point::dot(b - a, c - b));
  }
  return std::fabs(std::fabs(turning) - 2 * M_PI) < 1e-3;
}

}  // namespace

cairo_operator_t toCairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Src: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::Dst: return CAIRO_OPERATOR_DEST;
    case BlendMode::SrcOver: return CAIRO_OPERATOR_OVER;
    case BlendMode::DstOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::SrcIn: return CAIRO_OPERATOR_IN;
    case BlendMode::DstIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::SrcOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::DstOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::SrcATop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::DstATop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::Xor: return CAIRO_OPERATOR_XOR;
    case BlendMode::Plus: return CAIRO_OPERATOR_ADD;
    case BlendMode::Modulate: return CAIRO_OPERATOR_MULTIPLY;  // nearest Cairo has; exact path is in software
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  return CAIRO_OPERATOR_OVER;
}

cairo_surface_t* cairoSurfaceForImage(const ImageRef& image, bool shareInPdf) {
  PixmapView pm;
  if (!image || !image->peekPixels(&pm) || pm.isEmpty()) return nullptr;
  if (pm.rowBytes % 4 != 0 || pm.rowBytes < static_cast<size_t>(pm.width) * 4) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pm.pixels)), CAIRO_FORMAT_ARGB32, pm.width, pm.height,
      static_cast<int>(pm.rowBytes));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_set_user_data(s, &kImageKey, new ImageRef(image), destroyImageRef);
  if (!shareInPdf) return s;
  if (image->embedsEncodedInPdf()) {
    // The PDF backend writes these bytes (DCT) in place of the pixels.
    if (DataRef encoded = image->encodedData()) {
      auto* hold = new DataRef(encoded);
      cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, encoded->bytes(), encoded->size(),
                                  [](void* p) { delete static_cast<DataRef*>(p); }, hold);
    }
  }
  // Lets the PDF backend embed each image once however often it is drawn.
  std::string id = std::to_string(image->uniqueId());
  auto* idCopy = new std::string(id);
  cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<const unsigned char*>(idCopy->data()),
                              idCopy->size(), [](void* p) { delete static_cast<std::string*>(p); }, idCopy);
  return s;
}

CairoCanvas::CairoCanvas(cairo_t* cr, const Rect& deviceBounds, bool vectorTarget, double rasterScale)
    : Canvas(deviceBounds), cr_(cairo_reference(cr)), vector_(vectorTarget),
      rasterScale_(vectorTarget && rasterScale > 0 && std::isfinite(rasterScale) ? rasterScale : 1.0) {
  levels_.push_back(Level{});
  cairo_save(cr_);
}

CairoCanvas::~CairoCanvas() {
  finish();
  cairo_restore(cr_);
  cairo_destroy(cr_);
  for (const auto& [id, face] : fontFaces_) cairo_font_face_destroy(face);
}

void CairoCanvas::finish() {
  restoreToCount(1);
  popDiffs(levels_.front());
}

void CairoCanvas::flushPending() {
  if (getSaveCount() != 1 || levels_.front().diffs.empty()) {
    cairo_surface_flush(cairo_get_target(cr_));
    return;
  }
  // Composite the held-back drawing, then hold back again for what follows.
  std::vector<DiffClip> diffs = levels_.front().diffs;
  popDiffs(levels_.front());
  for (const DiffClip& d : diffs) {
    levels_.front().diffs.push_back(d);
    pushDiffGroup();
  }
  cairo_surface_flush(cairo_get_target(cr_));
}

// Opens the group that holds drawing under a difference clip. On raster targets
// it starts as a copy of the destination, so blend modes inside see the real
// backdrop and the group goes back with the source operator through the mask.
bool CairoCanvas::pushDiffGroup() { return pushGroupCopying(true); }

// Opens a group; with `copy`, on raster targets, it starts as a copy of the
// destination. Whether it was copied.
bool CairoCanvas::pushGroupCopying(bool copy) {
  cairo_surface_t* parent = cairo_get_group_target(cr_);
  copy = copy && !vector_ && cairo_surface_get_type(parent) == CAIRO_SURFACE_TYPE_IMAGE;
  if (copy) cairo_surface_reference(parent);
  cairo_push_group(cr_);
  clipGroupToPixels();
  if (copy) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, parent, 0, 0);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(parent);
  }
  return copy;
}

bool CairoCanvas::matrixUsable(const Matrix& m) {
  if (!(m == checkedMatrix_)) {
    checkedMatrix_ = m;
    checkedOk_ = cairoInvertible(m);
  }
  return checkedOk_;
}

void CairoCanvas::clipToDevicePixels(const Rect& deviceRect) {
  const Rect d = deviceRect.roundOut();
  cairo_new_path(cr_);
  cairo_identity_matrix(cr_);
  cairo_rectangle(cr_, d.left, d.top, d.width(), d.height());
  cairo_clip(cr_);
}

void CairoCanvas::clipGroupToPixels() {
  if (vector_) return;
  cairo_matrix_t saved;
  cairo_get_matrix(cr_, &saved);
  cairo_identity_matrix(cr_);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  cairo_reset_clip(cr_);
  cairo_new_path(cr_);
  const Rect d = Rect::LTRB(x1, y1, x2, y2).roundOut();
  cairo_rectangle(cr_, d.left, d.top, d.width(), d.height());
  cairo_clip(cr_);
  cairo_set_matrix(cr_, &saved);
}

bool CairoCanvas::setCTM(const Matrix& m) {
  if (!matrixUsable(m)) return false;
  cairo_matrix_t cm = toCairo(m);
  cairo_set_matrix(cr_, &cm);
  return true;
}

void CairoCanvas::onSave() {
  levels_.emplace_back();
  cairo_save(cr_);
}

void CairoCanvas::onSaveLayer(const SaveLayerRec& rec) {
  Level level;
  level.isLayer = true;
  if (rec.paint) {
    level.paint = std::make_unique<Paint>(*rec.paint);
  }
  cairo_save(cr_);
  if (rec.paint && rec.paint->imageFilter()) {
    beginFilterLayer(level, rec.sharedFilterBudget);
    levels_.push_back(std::move(level));
    return;
  }
  if (rec.bounds) {
    // The bounds only say what the layer can receive: they are clipped as
    // the whole device pixels they reach, never as an anti-aliased turned
    // rectangle, which would fade the edge pixels of what is drawn right
    // up to them a second time.
    Matrix m = getTotalMatrix();
    Rect d = m.mapRect(*rec.bounds);
    if (d.isFinite() && setCTM(m)) {
      // Kept inside the range Cairo's fixed point holds, as a filter layer is.
      d = d.intersect(deviceBounds().outset(kMaxDeviceCoord / 2, kMaxDeviceCoord / 2)) ? d.roundOut() : Rect();
      cairo_new_path(cr_);
      cairo_identity_matrix(cr_);
      cairo_rectangle(cr_, d.left, d.top, d.width(), d.height());
      cairo_clip(cr_);
    }
  }
  level.extent = getDeviceClipBounds();
  level.mask = rec.mask;
  // What lies under the innermost layer open, for a layer begun as a copy of
  // that layer's backdrop.
  cairo_surface_t* backdrop = nullptr;
  if (rec.initWithBackdrop && !vector_)
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it)
      if (it->isLayer) {
        if (!it->filter && it->below) backdrop = it->below.get();
        break;
      }
  if (!vector_)
    level.below = std::shared_ptr<cairo_surface_t>(cairo_surface_reference(cairo_get_group_target(cr_)),
                                                   cairo_surface_destroy);
  levels_.push_back(std::move(level));
  levels_.back().copied = pushGroupCopying(rec.initWithPrevious && !backdrop);
  if (backdrop && cairo_surface_get_type(backdrop) == CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, backdrop, 0, 0);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
}

void CairoCanvas::popDiffs(Level& level) {
  while (!level.diffs.empty()) {
    DiffClip d = std::move(level.diffs.back());
    level.diffs.pop_back();
    cairo_pattern_t* content = popGroupInDevice(cr_);
    if (d.inside) {
      // A held clip path: the group goes back through the path's own coverage.
      cairo_identity_matrix(cr_);
      cairo_set_source(cr_, content);
      cairo_set_operator(cr_, d.copiedDst ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
      if (setCTM(d.matrix)) {
        cairo_new_path(cr_);
        emitPath(d.path, d.matrix);
        cairo_set_fill_rule(cr_, d.path.isEvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(cr_, d.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_fill(cr_);
      }
      cairo_pattern_destroy(content);
      continue;
    }
    // Mask: everything except the path.
    cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
    cairo_identity_matrix(cr_);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    if (setCTM(d.matrix)) {
      cairo_new_path(cr_);
      emitPath(d.path, d.matrix);
      cairo_set_fill_rule(cr_, d.path.isEvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_set_antialias(cr_, d.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
      cairo_fill(cr_);
    }
    cairo_pattern_t* mask = popGroupInDevice(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, d.copiedDst ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_set_source(cr_, content);
    cairo_mask(cr_, mask);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(content);
  }
}

void CairoCanvas::onRestore() {
  if (levels_.size() <= 1) return;
  Level level = std::move(levels_.back());
  levels_.pop_back();
  popDiffs(level);
  if (!level.isLayer) {
    cairo_restore(cr_);
    return;
  }
  cairo_pattern_t* layer = nullptr;
  const ColorFilter* cf = level.paint ? level.paint->colorFilter().get() : nullptr;
  if (level.filter) {
    layer = endFilterLayer(level);  // the colour filter is applied there
    cf = nullptr;
  } else {
    layer = popGroupInDevice(cr_);
  }
  cairo_identity_matrix(cr_);
  double alpha = level.paint ? level.paint->alphaf() : 1.0;
  BlendMode mode = level.paint ? level.paint->blendMode() : BlendMode::SrcOver;
  if (cf && !level.extent.isEmpty()) {
    cairo_surface_t* s = nullptr;
    cairo_pattern_get_surface(layer, &s);
    if (!vector_ && s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) {
      cairo_surface_flush(s);
      unsigned char* data = cairo_image_surface_get_data(s);
      int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      int stride = cairo_image_surface_get_stride(s);
      for (int y = 0; y < h; ++y) cf->filterPixels(reinterpret_cast<uint32_t*>(data + y * stride), w);
      cairo_surface_mark_dirty(s);
    } else {
      cairo_pattern_t* r = rasterizePattern(layer, Matrix(), level.extent, cf, 1.0);
      cairo_pattern_destroy(layer);
      layer = r;
    }
  }
  if (layer && (alpha > 0 || !transparentSourceLeavesDst(mode))) {
    if (!vector_ && (mode == BlendMode::Modulate || nonSeparable(mode))) {
      Geometry g;
      g.kind = Geometry::PaintAll;
      softwareBlend(layer, Matrix(), alpha, mode, g, level.extent);
    } else {
      cairo_set_source(cr_, layer);
      // A layer that began as a copy already holds what lies under it: it
      // goes back as the mix of the two by its alpha (the source operator
      // through a constant mask), whatever the alpha under it.
      const bool mix = level.copied && mode == BlendMode::SrcOver && !cf;
      cairo_set_operator(cr_, mix ? CAIRO_OPERATOR_SOURCE : toCairoOperator(mode));
      if (level.mask) {
        // The layer cut by the mask (drawn as drawPaint draws it), then over
        // what lies under it; begun as a copy, the mask first takes its share
        // out from under the layer, so the two mix by the mask.
        cairo_push_group(cr_);
        clipGroupToPixels();
        cairo_set_source(cr_, layer);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr_);
        Paint cut;
        cut.setShader(level.mask);
        cut.setBlendMode(BlendMode::DstIn);
        drawPaint(cut);
        cairo_pattern_t* masked = popGroupInDevice(cr_);
        cairo_identity_matrix(cr_);
        if (mix) {
          Paint out;
          out.setShader(level.mask);
          out.setBlendMode(BlendMode::DstOut);
          drawPaint(out);
          cairo_identity_matrix(cr_);
        }
        cairo_set_source(cr_, masked);
        cairo_set_operator(cr_, mix ? CAIRO_OPERATOR_ADD : toCairoOperator(mode));
        if (alpha >= 1 || mix) cairo_paint(cr_);
        else cairo_paint_with_alpha(cr_, alpha);
        cairo_pattern_destroy(masked);
      } else if (alpha >= 1) {
        cairo_paint(cr_);
      } else {
        cairo_paint_with_alpha(cr_, alpha);
      }
    }
  }
  if (layer) cairo_pattern_destroy(layer);
  cairo_restore(cr_);
}

void CairoCanvas::beginFilterLayer(Level& level, bool sharedBudget) {
  auto fl = std::make_unique<FilterLayer>();
  fl->ctm = getTotalMatrix();
  fl->visible = parentDeviceClipBounds();
  // What the filter needs (the base canvas widened the clip to it), kept
  // inside the range Cairo can address.
  Rect area = getDeviceClipBounds();
  Rect window = deviceBounds().outset(kMaxDeviceCoord / 2, kMaxDeviceCoord / 2);
  if (!area.intersect(window)) area = Rect::WH(1, 1);
  double held = 0;
  for (const Level& open : levels_)
    if (open.filter) {
      held += double(cairo_image_surface_get_width(open.filter->surface)) *
              cairo_image_surface_get_height(open.filter->surface);
      sharedBudget = sharedBudget || open.sharedFilterBudget;
    }
  double budget = std::max(kMinNestedFilterLayerPixels, kMaxFilterLayerPixels - held);
  // A tile's layers, and the layers of content drawn for each reference to
  // it, spend the budget of the draw under way.
  std::shared_ptr<double> shared = tileFilterPixelsLeft_;
  if (!shared && sharedBudget) shared = tileFilterPixels();
  level.sharedFilterBudget = sharedBudget;
  if (shared) {
    const double left = *shared;
    budget = std::min(budget, left > 0                      ? std::max(kSpentFilterLayerPixels, left)
                              : left > -kMaxTileFilterPixels ? kSpentFilterLayerPixels
                                                             : 1.0);
  }
  double scale = rasterScale_;
  double px = area.width() * area.height() * scale * scale;
  if (px > budget) scale *= std::sqrt(budget / px);
  const double side = std::max(area.width(), area.height()) * scale;
  if (side > kMaxLayerSide) scale *= kMaxLayerSide / side;
  int w = std::max(1, static_cast<int>(std::ceil(area.width() * scale)));
  int h = std::max(1, static_cast<int>(std::ceil(area.height() * scale)));
  if (shared) *shared -= double(w) * h;
  g_filterLayerPixels += uint64_t(w) * uint64_t(h);
  fl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(fl->surface) != CAIRO_STATUS_SUCCESS) {
    // No memory for the layer: draw into a pixel that is thrown away.
    cairo_surface_destroy(fl->surface);
    fl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    fl->visible = Rect();
    scale = 1;
  }
  cairo_surface_set_device_scale(fl->surface, scale, scale);
  cairo_surface_set_device_offset(fl->surface, -area.left * scale, -area.top * scale);
  fl->area = area;
  fl->scale = scale;
  fl->parentCr = cr_;
  fl->parentVector = vector_;
  fl->parentScale = rasterScale_;
  cr_ = cairo_create(fl->surface);
  vector_ = false;
  rasterScale_ = scale;
  level.extent = area;
  level.filter = std::move(fl);
}

cairo_pattern_t* CairoCanvas::endFilterLayer(Level& level) {
  FilterLayer& fl = *level.filter;
  cairo_destroy(cr_);
  cr_ = fl.parentCr;
  vector_ = fl.parentVector;
  rasterScale_ = fl.parentScale;
  cairo_surface_flush(fl.surface);
  PixmapView src;
  src.pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(fl.surface));
  src.width = cairo_image_surface_get_width(fl.surface);
  src.height = cairo_image_surface_get_height(fl.surface);
  src.rowBytes = static_cast<size_t>(cairo_image_surface_get_stride(fl.surface));
  // Raster pixels of the layer, from device space.
  const Matrix toPixels = Matrix::Scale(fl.scale, fl.scale) * Matrix::Translate(-fl.area.left, -fl.area.top);
  FilterPixels out;
  if (!fl.visible.isEmpty() && src.pixels)
    out = level.paint->imageFilter()->apply(src, 0, 0, toPixels * fl.ctm, IRect::RoundOut(toPixels.mapRect(fl.visible)));
  cairo_surface_destroy(fl.surface);
  if (out.bounds.isEmpty()) return nullptr;
  if (const ColorFilter* cf = level.paint->colorFilter().get())
    cf->filterPixels(out.pixels.data(), static_cast<int>(out.pixels.size()));
  int w = out.bounds.width(), h = out.bounds.height();
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y) std::memcpy(data + y * stride, &out.pixels[static_cast<size_t>(y) * w], size_t(w) * 4);
  cairo_surface_mark_dirty(img);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  cairo_matrix_t pm = toCairo(Matrix::Translate(-out.bounds.left, -out.bounds.top) * toPixels);
  cairo_pattern_set_matrix(p, &pm);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
  bool exact = fl.scale == 1 && fl.area.left == std::floor(fl.area.left) && fl.area.top == std::floor(fl.area.top);
  cairo_pattern_set_filter(p, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  return p;
}

void CairoCanvas::emitRect(const Rect& r, const Matrix& m) {
  Rect db = m.mapRect(r);
  if (db.isFinite() && std::fabs(db.left) < kMaxDeviceCoord && std::fabs(db.right) < kMaxDeviceCoord &&
      std::fabs(db.top) < kMaxDeviceCoord && std::fabs(db.bottom) < kMaxDeviceCoord) {
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    return;
  }
  Path p;
  p.addRect(r);
  emitPath(p, m);
}

// The points of a path as emitPath hands them to Cairo (conics and quads as
// cubics), given to out.moveTo / lineTo / curveTo / close.
template <class Out>
void forEachCairoPathVerb(const Path& path, const Matrix& m, Out& out) {
  const auto& verbs = path.verbs();
  const auto& pts = path.points();
  const auto& weights = path.conicWeights();
  size_t pi = 0, wi = 0;
  Point last{};
  std::vector<Point> quads;
  double tol = -1;  // conic flattening tolerance, worked out on the first conic
  for (Verb v : verbs) {
    switch (v) {
      case Verb::Move:
        last = pts[pi++];
        out.moveTo(last);
        break;
      case Verb::Line:
        last = pts[pi++];
        out.lineTo(last);
        break;
      case Verb::Quad: {
        Point c = pts[pi], e = pts[pi + 1];
        pi += 2;
        Point c1 = last + (c - last) * (2.0 / 3.0), c2 = e + (c - e) * (2.0 / 3.0);
        out.curveTo(c1, c2, e);
        last = e;
        break;
      }
      case Verb::Conic: {
        Point c = pts[pi], e = pts[pi + 1];
        pi += 2;
        double w = wi < weights.size() ? weights[wi] : 1.0;
        ++wi;
        quads.clear();
        if (tol < 0) tol = 0.1 / std::max(m.maxScale(), 1e-9);
        Path::conicToQuads(last, c, e, w, tol, &quads);
        Point from = last;
        for (size_t q = 0; q + 1 < quads.size(); q += 2) {
          Point qc = quads[q], qe = quads[q + 1];
          Point c1 = from + (qc - from) * (2.0 / 3.0), c2 = qe + (qc - qe) * (2.0 / 3.0);
          out.curveTo(c1, c2, qe);
          from = qe;
        }
        last = e;
        break;
      }
      case Verb::Cubic: {
        Point a = pts[pi], b = pts[pi + 1], e = pts[pi + 2];
        pi += 3;
        out.curveTo(a, b, e);
        last = e;
        break;
      }
      case Verb::Close: out.close(); break;
    }
  }
}

void CairoCanvas::emitPath(const Path& path, const Matrix& m) {
  Rect db = m.mapRect(path.bounds());
  bool safe = db.isFinite() && std::fabs(db.left) < kMaxDeviceCoord && std::fabs(db.right) < kMaxDeviceCoord &&
              std::fabs(db.top) < kMaxDeviceCoord && std::fabs(db.bottom) < kMaxDeviceCoord;
  if (!safe) {
    // Huge geometry: flatten in device space, cut to a window well outside the
    // device, and hand Cairo the pieces mapped back to user space.
    Matrix inv;
    if (!m.invert(&inv)) return;
    const Rect window = deviceBounds().outset(4096, 4096);
    for (auto& poly : flattenDevice(path, m, window)) {
      auto clipped = clipPolygon(poly, window);
      if (clipped.size() < 2) continue;
      Point p0 = inv.mapPoint(clipped[0]);
      cairo_move_to(cr_, p0.x, p0.y);
      for (size_t i = 1; i < clipped.size(); ++i) {
        Point p = inv.mapPoint(clipped[i]);
        cairo_line_to(cr_, p.x, p.y);
      }
      cairo_close_path(cr_);
    }
    return;
  }
  struct ToCairo {
    cairo_t* cr;
    void moveTo(Point p) { cairo_move_to(cr, p.x, p.y); }
    void lineTo(Point p) { cairo_line_to(cr, p.x, p.y); }
    void curveTo(Point a, Point b, Point e) { cairo_curve_to(cr, a.x, a.y, b.x, b.y, e.x, e.y); }
    void close() { cairo_close_path(cr); }
  } out{cr_};
  forEachCairoPathVerb(path, m, out);
}

std::vector<std::vector<Point>> cairoDevicePolygons(const Path& path, const Matrix& m, const Rect& window) {
  return flattenDevice(path, m, window);
}

std::vector<Point> cairoPathPoints(const Path& path) {
  struct Collect {
    std::vector<Point> pts;
    void moveTo(Point p) { pts.push_back(p); }
    void lineTo(Point p) { pts.push_back(p); }
    void curveTo(Point a, Point b, Point e) { pts.insert(pts.end(), {a, b, e}); }
    void close() {}
  } out;
  forEachCairoPathVerb(path, Matrix(), out);
  return out.pts;
}

bool CairoCanvas::drawsStraightToTarget() const {
  if (vector_) return false;
  for (const Level& l : levels_)
    if (l.isLayer || !l.diffs.empty() || l.filter) return false;
  return cairo_get_group_target(cr_) == cairo_get_target(cr_);
}

cairo_surface_t* CairoCanvas::straightImageTarget(std::vector<cairo_rectangle_t>* clip) const {
  clip->clear();
  if (!drawsStraightToTarget()) return nullptr;
  cairo_surface_t* target = cairo_get_target(cr_);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  double offX = 0, offY = 0;
  cairo_surface_get_device_offset(target, &offX, &offY);
  if (offX != 0 || offY != 0) return nullptr;
  cairo_matrix_t saved;
  cairo_get_matrix(cr_, &saved);
  cairo_identity_matrix(cr_);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr_);
  cairo_set_matrix(cr_, &saved);
  const bool listed = list->status == CAIRO_STATUS_SUCCESS;
  if (listed) clip->assign(list->rectangles, list->rectangles + list->num_rectangles);
  cairo_rectangle_list_destroy(list);
  return listed ? target : nullptr;
}

// Emits the geometry and paints it with the current source and operator.
// Returns false when nothing could be emitted.
bool CairoCanvas::emitCoverage(const Geometry& g) {
  const Matrix& m = getTotalMatrix();
  if (!setCTM(m)) return false;
  cairo_new_path(cr_);
  cairo_set_antialias(cr_, g.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (g.kind == Geometry::PaintAll) {
    cairo_paint(cr_);
    return true;
  }
  bool inverse = g.fill == FillType::InverseWinding || g.fill == FillType::InverseEvenOdd;
  bool evenOdd = g.fill == FillType::EvenOdd || g.fill == FillType::InverseEvenOdd;
  if (inverse && g.kind == Geometry::Fill) {
    // Inverse fill: the device area minus the shape, as one even-odd path.
    cairo_identity_matrix(cr_);
    Rect d = deviceBounds().outset(16, 16);
    cairo_rectangle(cr_, d.left, d.top, d.width(), d.height());
    setCTM(m);
  }
  // A glyph run filled on a vector target: shown as text.
  if (g.glyphs && g.kind == Geometry::Fill && !inverse) {
    cairo_new_path(cr_);
    if (showGlyphs(*g.glyphs)) return true;
  }
  // Cairo has no clipped miter: such a stroke fills the stroker's outline.
  if (g.kind == Geometry::Stroke && g.stroke.join == StrokeJoin::MiterClip && !g.stroke.isHairline()) {
    Path src;
    if (g.path) src = *g.path;
    else if (g.oval) src.addOval(g.rect);
    else src.addRect(g.rect);
    Path outline;
    if (strokeToPath(src, g.stroke, &outline, std::max(1.0, m.maxScale()))) {
      emitPath(outline, m);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr_);
      return true;
    }
  }
  if (g.path) {
    emitPath(*g.path, m);
  } else if (g.oval) {
    Path p;
    p.addOval(g.rect);
    emitPath(p, m);
  } else {
    emitRect(g.rect, m);
  }
  if (g.kind == Geometry::Fill) {
    bool eo = evenOdd || (inverse && isSingleConvexContour(*g.path));
    if (inverse && !evenOdd && !eo) {
      // Winding inverse of an arbitrary path: fill the area the shape leaves.
      cairo_new_path(cr_);
      cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
      cairo_identity_matrix(cr_);
      cairo_set_source_rgba(cr_, 0, 0, 0, 1);
      cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr_);
      setCTM(m);
      emitPath(*g.path, m);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
      cairo_fill(cr_);
      cairo_pattern_t* mask = popGroupInDevice(cr_);
      cairo_identity_matrix(cr_);
      cairo_mask(cr_, mask);
      cairo_pattern_destroy(mask);
      return true;
    }
    cairo_set_fill_rule(cr_, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
    return true;
  }
  // Stroke (and fill).
  if (g.kind == Geometry::StrokeAndFill) {
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill_preserve(cr_);
  }
  const StrokeStyle& s = g.stroke;
  cairo_set_line_cap(cr_, s.cap == StrokeCap::Round    ? CAIRO_LINE_CAP_ROUND
                          : s.cap == StrokeCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, s.join == StrokeJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : s.join == StrokeJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                         : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr_, std::isfinite(s.miterLimit) && s.miterLimit >= 1 ? s.miterLimit : 1.0);
  if (s.isHairline()) {
    cairo_identity_matrix(cr_);
    cairo_set_line_width(cr_, 1.0);
  } else {
    cairo_set_line_width(cr_, s.width);
  }
  cairo_stroke(cr_);
  return true;
}

Rect CairoCanvas::drawBounds(const Geometry& g) const {
  Rect clip = getDeviceClipBounds();
  if (g.kind == Geometry::PaintAll || g.fill == FillType::InverseWinding || g.fill == FillType::InverseEvenOdd)
    return clip;
  const Matrix& m = getTotalMatrix();
  Rect local = g.path ? g.path->bounds() : g.rect;
  Rect d = m.mapRect(local);
  if (g.kind != Geometry::Fill) {
    double w = g.stroke.isHairline() ? 1.0 : g.stroke.width * m.maxScale();
    double k = joinReachesMiter(g.stroke.join) ? std::max(1.0, g.stroke.miterLimit) : 1.5;
    if (g.stroke.cap == StrokeCap::Square) k = std::max(k, 1.5);
    double out = w * k / 2 + 1;
    if (!std::isfinite(out)) return clip;
    d = d.outset(out, out);
  }
  d = d.outset(1, 1);
  if (!d.isFinite()) return clip;
  if (!d.intersect(clip)) return Rect();
  return d.roundOut();
}

// Renders a pattern (under ctm) into an image covering deviceRect, optionally
// colour-filtered, and returns it as a pattern in the same user space.
cairo_pattern_t* CairoCanvas::rasterizePattern(cairo_pattern_t* p, const Matrix& ctm, const Rect& deviceRect,
                                               const ColorFilter* cf, double alpha) {
  if (deviceRect.isEmpty()) return nullptr;
  double scale = rasterScale_;
  int w = 0, h = 0;
  cairo_surface_t* img = makeRasterSurface(deviceRect.width(), deviceRect.height(), &scale, &w, &h);
  if (!img) return nullptr;
  Matrix toImage = Matrix::Scale(scale, scale) * Matrix::Translate(-deviceRect.left, -deviceRect.top);
  cairo_t* t = cairo_create(img);
  cairo_matrix_t cm = toCairo(toImage * ctm);
  cairo_set_matrix(t, &cm);
  cairo_set_source(t, p);
  if (alpha >= 1) cairo_paint(t);
  else cairo_paint_with_alpha(t, alpha);
  cairo_destroy(t);
  cairo_surface_flush(img);
  if (cf) {
    unsigned char* data = cairo_image_surface_get_data(img);
    int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < h; ++y) cf->filterPixels(reinterpret_cast<uint32_t*>(data + y * stride), w);
    cairo_surface_mark_dirty(img);
  }
  cairo_pattern_t* out = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  cairo_matrix_t pm = toCairo(toImage * ctm);  // user -> image pixels
  cairo_pattern_set_matrix(out, &pm);
  cairo_pattern_set_extend(out, CAIRO_EXTEND_NONE);
  cairo_pattern_set_filter(out, scale == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  return out;
}

// Evaluates a shader per pixel over deviceRect (sweep gradients, images whose
// axes tile differently). Returns a pattern in the current user space.
cairo_pattern_t* CairoCanvas::rasterizeShader(const Shader& s, float alpha, const Rect& deviceRect) {
  if (deviceRect.isEmpty()) return nullptr;
  const Matrix total = getTotalMatrix();
  Matrix toShader;
  if (!(total * s.localMatrix()).invert(&toShader)) return nullptr;
  double scale = rasterScale_;
  int w = 0, h = 0;
  cairo_surface_t* img = makeRasterSurface(deviceRect.width(), deviceRect.height(), &scale, &w, &h);
  if (!img) return nullptr;
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  Matrix pixelToShader = toShader * Matrix::Translate(deviceRect.left, deviceRect.top) * Matrix::Scale(1 / scale, 1 / scale);

  if (s.kind() == Shader::Kind::Sweep) {
    constexpr int kLut = 1024;
    std::vector<uint32_t> lut(kLut);
    for (int i = 0; i < kLut; ++i) lut[i] = premulF(s.gradientColorAt(static_cast<float>(i) / (kLut - 1)), alpha);
    double t0 = s.t0(), span = s.t1() - s.t0();
    Point c = s.p0();
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) {
        Point p = pixelToShader.mapPoint({x + 0.5, y + 0.5}) - c;
        double ang = std::atan2(p.y, p.x) * (180.0 / M_PI);
        if (ang < 0) ang += 360;
        // No position along the sweep (a zero span, or a repeated infinite
        // one): nothing is drawn there.
        float t = tileT(static_cast<float>((ang - t0) / span), s.tileX());
        row[x] = t >= 0 && t <= 1 ? lut[static_cast<int>(t * (kLut - 1) + 0.5f)] : 0;
      }
    }
  } else if (s.kind() == Shader::Kind::Image) {
    Sampler smp;
    if (!s.image()->peekPixels(&smp.pm) || smp.pm.isEmpty()) {
      cairo_surface_destroy(img);
      return nullptr;
    }
    smp.tx = s.tileX();
    smp.ty = s.tileY();
    smp.linear = s.sampling().cubic || s.sampling().filter == FilterMode::Linear;
    uint32_t a8 = unitToByte(alpha);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) {
        Point p = pixelToShader.mapPoint({x + 0.5, y + 0.5});
        uint32_t px = smp.at(p.x, p.y);
        if (a8 != 255) {
          uint32_t o = 0;
          for (int sh = 0; sh < 32; sh += 8) o |= mulDiv255((px >> sh) & 0xFF, a8) << sh;
          px = o;
        }
        row[x] = px;
      }
    }
  } else if (s.kind() == Shader::Kind::Noise) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    shadeNoise(s, pixelToShader, IRect{0, 0, w, h}, px.data());
    uint32_t a8 = static_cast<uint32_t>(std::clamp(alpha, 0.f, 1.f) * 255.f + 0.5f);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) {
        uint32_t p = px[static_cast<size_t>(y) * w + x];
        if (a8 != 255) {
          uint32_t o = 0;
          for (int sh = 0; sh < 32; sh += 8) o |= mulDiv255((p >> sh) & 0xFF, a8) << sh;
          p = o;
        }
        row[x] = p;
      }
    }
  } else {
    cairo_surface_destroy(img);
    return nullptr;
  }
  cairo_surface_mark_dirty(img);
  cairo_pattern_t* out = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  Matrix toImage = Matrix::Scale(scale, scale) * Matrix::Translate(-deviceRect.left, -deviceRect.top) * total;
  cairo_matrix_t pm = toCairo(toImage);
  cairo_pattern_set_matrix(out, &pm);
  cairo_pattern_set_extend(out, CAIRO_EXTEND_NONE);
  cairo_pattern_set_filter(out, scale == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  return out;
}

namespace {

std::atomic<uint64_t> g_tileRasters{0};
// What the tiles one canvas keeps may hold in all: a raster of the largest
// size, or many small ones.
constexpr size_t kMaxKeptTileBytes = static_cast<size_t>(kMaxRasterPixels) * 4;
constexpr size_t kMaxKeptTiles = 64;

// A tile's pixels as a pattern in the shader's space.
cairo_pattern_t* tilePattern(cairo_surface_t* img, double sx, double sy, const Rect& tile) {
  cairo_pattern_t* out = cairo_pattern_create_for_surface(img);
  cairo_matrix_t pm = toCairo(Matrix::Scale(sx, sy) * Matrix::Translate(-tile.left, -tile.top));
  cairo_pattern_set_matrix(out, &pm);
  return out;
}

}  // namespace

uint64_t pictureTileRasterCount() { return g_tileRasters.load(); }
uint64_t filterLayerPixelCount() { return g_filterLayerPixels.load(); }

// A picture's tile is rendered whole on a canvas of its own, so its pixels
// at one resolution hang on nothing but the picture, which never changes.
// A soft mask nested in another one is rendered again each time the outer
// one is played back, and that one at each of its uses (a layer's mask is
// read twice as it goes back): kept, the pixels of each are made once
// however deep the nesting. Kept while the canvas lives (one render), the
// least recently used given up first; a picture no longer held elsewhere is
// not kept alive for its pixels.
struct CairoCanvas::TileRasters {
  struct Entry {
    std::weak_ptr<const Picture> picture;
    Rect tile;
    TileMode tileX, tileY;
    double scale;  // as asked for, before the raster's size limit
    cairo_surface_t* image;
    double sx, sy;
    size_t bytes;
  };
  std::vector<Entry> entries;  // least recently used first
  size_t bytes = 0;

  TileRasters() = default;
  TileRasters(const TileRasters&) = delete;
  TileRasters& operator=(const TileRasters&) = delete;
  ~TileRasters() {
    for (Entry& e : entries) cairo_surface_destroy(e.image);
  }

  // The entry for the shader's tile at scale, made the most recently used;
  // the entries of pictures that died are let go on the way.
  const Entry* find(const Shader& s, double scale) {
    for (size_t i = entries.size(); i-- > 0;) {
      const Entry& e = entries[i];
      const PictureRef held = e.picture.lock();
      if (!held) {
        erase(i);
        continue;
      }
      if (held != s.picture() || e.scale != scale || e.tileX != s.tileX() || e.tileY != s.tileY() || e.tile != s.tile())
        continue;
      std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  entries.end());
      return &entries.back();
    }
    return nullptr;
  }

  void erase(size_t i) {
    bytes -= entries[i].bytes;
    cairo_surface_destroy(entries[i].image);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
  }

  void keep(const Shader& s, double scale, cairo_surface_t* img, double sx, double sy) {
    const size_t size = static_cast<size_t>(cairo_image_surface_get_stride(img)) *
                        static_cast<size_t>(cairo_image_surface_get_height(img));
    if (size > kMaxKeptTileBytes) return;
    while (!entries.empty() && (bytes + size > kMaxKeptTileBytes || entries.size() >= kMaxKeptTiles)) erase(0);
    entries.push_back(Entry{s.picture(), s.tile(), s.tileX(), s.tileY(), scale, cairo_surface_reference(img), sx, sy,
                            size});
    bytes += size;
  }
};

std::shared_ptr<double> CairoCanvas::tileFilterPixels() {
  // A tile rendered inside another one spends what that one has left.
  if (tileFilterPixelsLeft_) return tileFilterPixelsLeft_;
  // Else the tiles of one draw share one budget: a draw opens its level
  // (a drawing's renderer saves first) and the budget goes when it closes,
  // so a canvas drawn on again and again gets it back at each draw.
  Level& draw = levels_.size() > 1 ? levels_[1] : levels_.front();
  if (!draw.tileFilterPixels) draw.tileFilterPixels = std::make_shared<double>(kMaxTileFilterPixels);
  return draw.tileFilterPixels;
}

CairoCanvas::TileRasters& CairoCanvas::tileRasters() {
  if (!tileRasters_) tileRasters_ = std::make_shared<TileRasters>();
  return *tileRasters_;
}

// The picture's tile rendered at the resolution it is drawn at, as a pattern in
// the shader's space (local matrix applied by the caller).
cairo_pattern_t* CairoCanvas::picturePattern(const Shader& s) {
  const Rect& tile = s.tile();
  if (vector_ && s.tileX() == s.tileY() && (s.tileX() == TileMode::Repeat || s.tileX() == TileMode::Decal)) {
    // Keep the tile as vector content (a PDF tiling pattern). The recording
    // gets whole-unit extents, so the tile is scaled to a whole size in it and
    // the pattern matrix undoes that scale exactly.
    // One recording unit per device unit keeps any replay to pixels (and the
    // rasterising fallbacks inside the tile) at the drawn resolution.
    double k = (getTotalMatrix() * s.localMatrix()).maxScale();
    if (!(k >= 1) || !std::isfinite(k)) k = 1;
    k = std::min(k, 1e6 / std::max(tile.width(), tile.height()));
    double W = std::max(1.0, std::ceil(tile.width() * k)), H = std::max(1.0, std::ceil(tile.height() * k));
    double sx = W / tile.width(), sy = H / tile.height();
    cairo_rectangle_t ext{0, 0, W, H};
    cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &ext);
    if (cairo_surface_status(rec) == CAIRO_STATUS_SUCCESS && std::isfinite(sx) && std::isfinite(sy)) {
      {
        cairo_t* t = cairo_create(rec);
        CairoCanvas c(t, Rect::WH(W, H), true, rasterScale_);
        cairo_destroy(t);
        tileRasters();
        c.tileRasters_ = tileRasters_;
        c.tileFilterPixelsLeft_ = tileFilterPixels();
        c.scale(sx, sy);
        c.translate(-tile.left, -tile.top);
        s.picture()->playback(&c);
        c.finish();
      }
      cairo_pattern_t* out = cairo_pattern_create_for_surface(rec);
      cairo_surface_destroy(rec);
      cairo_matrix_t pm = toCairo(Matrix::Scale(sx, sy) * Matrix::Translate(-tile.left, -tile.top));
      cairo_pattern_set_matrix(out, &pm);
      return out;
    }
    cairo_surface_destroy(rec);
  }
  double scale = (getTotalMatrix() * s.localMatrix()).maxScale() * rasterScale_;
  if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
  const double asked = scale;
  if (const TileRasters::Entry* kept = tileRasters().find(s, asked))
    return tilePattern(kept->image, kept->sx, kept->sy, tile);
  // A repeating tile whose period is not a whole number of pixels is drawn
  // as a block of several tiles whose size nearly is (37.5 pixels: two
  // tiles in 75), so that the repetition does not stretch the tiles.
  auto tilesFor = [&](double period) {
    int best = 1;
    double err = std::fabs(period - std::round(period));
    if (s.tileX() != TileMode::Repeat || s.tileY() != TileMode::Repeat || period > 256) return best;
    for (int k = 2; k <= 16 && err > 0.02; ++k) {
      double e = std::fabs(k * period - std::round(k * period));
      if (e + 0.02 < err) {
        err = e;
        best = k;
      }
    }
    return best;
  };
  const int kx = tilesFor(tile.width() * scale), ky = tilesFor(tile.height() * scale);
  int w = 0, h = 0;
  cairo_surface_t* img = makeRasterSurface(tile.width() * kx, tile.height() * ky, &scale, &w, &h);
  if (!img) return nullptr;
  if (kx > 1 || ky > 1) {
    // The block's pixel size rounded, not rounded up.
    w = std::max(1, static_cast<int>(std::round(tile.width() * kx * scale)));
    h = std::max(1, static_cast<int>(std::round(tile.height() * ky * scale)));
    cairo_surface_destroy(img);
    img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      return nullptr;
    }
  }
  double sx = w / (tile.width() * kx), sy = h / (tile.height() * ky);
  // A tile of a few pixels a period is drawn several times larger and
  // averaged down, so many pixels to one: at its own size what meets the
  // tile's edges is antialiased twice (by the shape and by the tile's clip)
  // and a fine pattern loses ink.
  const double period = std::min(tile.width() * sx, tile.height() * sy);
  int over = 1;
  if (s.tileX() == TileMode::Repeat && s.tileY() == TileMode::Repeat && period > 0 && period < 4)
    over = static_cast<int>(std::min(16.0, std::ceil(16 / period)));
  cairo_surface_t* big = nullptr;
  if (over > 1) {
    big = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * over, h * over);
    if (cairo_surface_status(big) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(big);
      big = nullptr;
      over = 1;
    }
  }
  {
    cairo_t* t = cairo_create(big ? big : img);
    CairoCanvas c(t, Rect::WH(w * over, h * over), false);
    cairo_destroy(t);
    c.tileRasters_ = tileRasters_;
    c.tileFilterPixelsLeft_ = tileFilterPixels();
    c.scale(sx * over, sy * over);
    // The tiles of a block meet inside pixels: each is clipped to its own
    // area exactly (not to whole pixels, which would move its content by up
    // to half a pixel) in a layer of its own, and the layers are added, so
    // that a pixel two tiles share holds the coverage of both.
    const bool block = kx > 1 || ky > 1;
    Paint add;
    add.setBlendMode(BlendMode::Plus);
    for (int j = 0; j < ky; ++j)
      for (int i = 0; i < kx; ++i) {
        const Rect at = Rect::XYWH(i * tile.width(), j * tile.height(), tile.width(), tile.height());
        int n = block ? c.saveLayer(&at, &add) : c.save();
        c.translate(-tile.left + i * tile.width(), -tile.top + j * tile.height());
        c.clipRect(Rect::LTRB(tile.left, tile.top, tile.right, tile.bottom), block);
        s.picture()->playback(&c);
        c.restoreToCount(n);
      }
    c.finish();
  }
  if (big) {
    // Premultiplied pixels averaged channel by channel.
    cairo_surface_flush(big);
    cairo_surface_flush(img);
    const unsigned char* src = cairo_image_surface_get_data(big);
    unsigned char* dst = cairo_image_surface_get_data(img);
    const int ss = cairo_image_surface_get_stride(big), ds = cairo_image_surface_get_stride(img);
    const uint32_t n = static_cast<uint32_t>(over * over);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int v = 0; v < over; ++v) {
          const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y * over + v) * ss);
          for (int u = 0; u < over; ++u) {
            const uint32_t px = row[x * over + u];
            for (int k = 0; k < 4; ++k) sum[k] += (px >> (8 * k)) & 0xFF;
          }
        }
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) out |= ((sum[k] + n / 2) / n) << (8 * k);
        reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * ds)[x] = out;
      }
    cairo_surface_destroy(big);
    cairo_surface_mark_dirty(img);
  }
  cairo_surface_flush(img);
  ++g_tileRasters;
  tileRasters().keep(s, asked, img, sx, sy);
  cairo_pattern_t* out = tilePattern(img, sx, sy, tile);
  cairo_surface_destroy(img);
  return out;
}

namespace {

const cairo_user_data_key_t kPooledPixelsKey{};

struct PooledPixels {
  void* data;
  size_t bytes;
};

void freePooledPixels(void* p) {
  auto* px = static_cast<PooledPixels*>(p);
  pixelPoolFree(px->data, px->bytes);
  delete px;
}

// An image over pooled pixels, which go back to the pool when Cairo lets the
// image go.
cairo_surface_t* pooledImage(cairo_format_t format, int w, int h, unsigned char** data) {
  const int stride = cairo_format_stride_for_width(format, w);
  const size_t bytes = static_cast<size_t>(stride) * h;
  *data = static_cast<unsigned char*>(pixelPoolAllocate(bytes));
  cairo_surface_t* img = cairo_image_surface_create_for_data(*data, format, w, h, stride);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    pixelPoolFree(*data, bytes);
    return nullptr;
  }
  auto* keep = new PooledPixels{*data, bytes};
  if (cairo_surface_set_user_data(img, &kPooledPixelsKey, keep, freePooledPixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    freePooledPixels(keep);
    return nullptr;
  }
  return img;
}

// The rows [*top, *bottom) of the device area (x0, y0, w, h) from the first
// to the last that holds a pixel outside the loose blocks (the whole area's
// rows when its columns reach outside the blocks); false when every pixel of
// it lies in a loose block.
bool cairoCanvasRowsLeft(const Canvas::LooseBlocks& lb, int x0, int y0, int w, int h, int* top, int* bottom) {
  *top = y0;
  *bottom = y0 + h;
  const double S = lb.size, gy1 = lb.y0 + lb.ny * S;
  if (x0 < lb.x0 || x0 + w > lb.x0 + lb.nx * S) return true;
  const int bx0 = int(std::floor((x0 - lb.x0) / S)), bx1 = std::min(lb.nx, int(std::ceil((x0 + w - lb.x0) / S)));
  auto anyLeft = [&](int by) {
    for (int bx = bx0; bx < bx1; ++bx)
      if (!lb.loose(bx, by)) return true;
    return false;
  };
  // Whole rows of loose blocks from the top, then from the bottom.
  int y = y0;
  while (y < y0 + h && y >= lb.y0 && y < gy1) {
    const int by = int(std::floor((y - lb.y0) / S));
    if (anyLeft(by)) break;
    y = int(lb.y0 + (by + 1) * S);
  }
  if (y >= y0 + h) return false;
  int end = y0 + h;
  while (end > y && end - 1 >= lb.y0 && end - 1 < gy1) {
    const int by = int(std::floor((end - 1 - lb.y0) / S));
    if (anyLeft(by)) break;
    end = int(lb.y0 + by * S);
  }
  *top = y;
  *bottom = end;
  return true;
}

// Whether a draw of g may leave out the rows at its top and bottom that lie
// wholly in loose blocks: a fill (not an inverse one). The raster library
// bounds a fill's polygon by the area it draws in, and edges cut off by that
// only at the top and bottom keep their exact line, so the rows drawn get
// the coverage a draw over the whole area gives them; one row more is kept
// above the first drawn, so that no row drawn is the first of the scan
// converter's area (which a converter may sample apart). A stroke is not
// cut: the raster library's stroker replaces curves beyond the area it
// draws in by lines, which moves the outline's other edges too.
bool cairoCanvasTrimsRows(const CairoCanvas::Geometry& g) {
  return g.kind == CairoCanvas::Geometry::Fill && g.fill != FillType::InverseWinding &&
         g.fill != FillType::InverseEvenOdd;
}

}  // namespace

bool CairoCanvas::shadingArea(const Rect& deviceRect, int* x0, int* y0, int* w, int* h) {
  // Pixels are shaded at the target's own pixel centres: an image target (or
  // a layer of one) one pixel to the device unit, at a whole-pixel offset.
  if (vector_ || rasterScale_ != 1 || deviceRect.isEmpty() || !deviceRect.isFinite()) return false;
  cairo_surface_t* target = cairo_get_group_target(cr_);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  double ox = 0, oy = 0, dsx = 1, dsy = 1;
  cairo_surface_get_device_scale(target, &dsx, &dsy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  if (dsx != 1 || dsy != 1 || ox != std::floor(ox) || oy != std::floor(oy)) return false;
  const Rect r = deviceRect.roundOut();
  if (r.width() * r.height() > kMaxRasterPixels || std::fabs(r.left) > kMaxDeviceCoord ||
      std::fabs(r.top) > kMaxDeviceCoord || r.width() > kMaxLayerSide || r.height() > kMaxLayerSide)
    return false;
  *x0 = static_cast<int>(r.left);
  *y0 = static_cast<int>(r.top);
  *w = static_cast<int>(r.width());
  *h = static_cast<int>(r.height());
  return true;
}

cairo_pattern_t* CairoCanvas::shadedGradient(const Shader& s, float alpha, const Rect& deviceRect,
                                             const ColorFilter* cf) {
  int x0, y0, w, h;
  if (!shadingArea(deviceRect, &x0, &y0, &w, &h)) return nullptr;
  const Matrix toDevice = getTotalMatrix() * s.localMatrix();
  Matrix toShader;
  if (!toDevice.invert(&toShader) || !toShader.isFinite()) return nullptr;
  unsigned char* data = nullptr;
  cairo_surface_t* img = pooledImage(CAIRO_FORMAT_ARGB32, w, h, &data);
  if (!img) return nullptr;
  auto* px = reinterpret_cast<uint32_t*>(data);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(img)) / 4;
  if (!shadeGradient(s, alpha, toDevice, x0, y0, w, h, px, stride)) {
    cairo_surface_destroy(img);
    return nullptr;
  }
  if (cf)
    for (int y = 0; y < h; ++y) cf->filterPixels(px + y * stride, w);
  cairo_surface_mark_dirty(img);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(img);
  cairo_surface_destroy(img);
  cairo_matrix_t pm = toCairo(Matrix::Translate(-x0, -y0));  // device -> image pixels
  cairo_pattern_set_matrix(p, &pm);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  return p;
}

namespace {

// Whether the fill of path under m leaves every pixel of the device box
// without coverage, found from its points alone: one contour whose points,
// control points included, make a convex polygon (which holds the fill)
// with an edge that has the whole box, grown by a pixel, beyond it. A
// triangle's box reaches far past its sides: on a tile the box touches, the
// triangle itself often draws nothing.
bool cairoCanvasFillMisses(const Path& path, const Matrix& m, const Rect& box) {
  constexpr size_t kMostPoints = 16;
  const std::vector<Verb>& verbs = path.verbs();
  if (verbs.empty() || verbs[0] != Verb::Move) return false;
  for (size_t i = 1; i < verbs.size(); ++i)
    if (verbs[i] == Verb::Move || verbs[i] == Verb::Conic) return false;
  const std::vector<Point>& pts = path.points();
  size_t n = pts.size();
  if (n < 3 || n > kMostPoints) return false;
  Point d[kMostPoints];
  for (size_t i = 0; i < n; ++i) {
    d[i] = m.mapPoint(pts[i]);
    if (!std::isfinite(d[i].x) || !std::isfinite(d[i].y)) return false;
  }
  while (n > 3 && d[n - 1].x == d[0].x && d[n - 1].y == d[0].y) --n;
  if (!isConvexPolygon(d, n)) return false;
  const Rect g = box.outset(1, 1);
  const Point corners[4] = {{g.left, g.top}, {g.right, g.top}, {g.right, g.bottom}, {g.left, g.bottom}};
  return outsideConvexPolygon(d, n, convexPolygonTurn(d, n), corners);
}

}  // namespace

bool CairoCanvas::drawShadedGradient(const Geometry& g, const Paint& paint, const Rect& deviceRect) {
  const Shader& s = *paint.shader();
  const BlendMode mode = paint.blendMode();
  if (!gradientShadingEnabled() || needsCoverageLerp(mode) || nonSeparable(mode) || mode == BlendMode::Clear)
    return false;
  // The checks the raster library's own gradient pattern makes: where they
  // fail nothing is drawn, and the other road says so.
  Matrix invLocal;
  const Matrix& m = getTotalMatrix();
  if (!s.localMatrix().invert(&invLocal) || !patternMatrixSafe(s.localMatrix()) || !patternMatrixSafe(m) ||
      !patternMatrixSafe(m * s.localMatrix()))
    return false;
  const Matrix toDevice = m * s.localMatrix();
  Matrix toShader;
  if (!toDevice.invert(&toShader) || !toShader.isFinite()) return false;
  int x0, y0, w, h;
  if (!shadingArea(deviceRect, &x0, &y0, &w, &h)) return false;
  // A fill that covers no pixel of the area draws nothing, as when its mask
  // below comes out empty.
  if (g.kind == Geometry::Fill && g.path && g.fill != FillType::InverseWinding && g.fill != FillType::InverseEvenOdd &&
      cairoCanvasFillMisses(*g.path, m, Rect::XYWH(x0, y0, w, h)))
    return true;
  // Nothing is drawn when every pixel lies in blocks later draws paint over;
  // of a fill, the rows at the top and bottom that do are not rasterised
  // (the mask keeps the loose row above the first one drawn, cleared with
  // the loose blocks below).
  if (const LooseBlocks* lb = looseBlocks(); lb && lb->size > 0 && looseRowTrimmingEnabled()) {
    int top = y0, bottom = y0 + h;
    if (!cairoCanvasRowsLeft(*lb, x0, y0, w, h, &top, &bottom)) return true;
    if (cairoCanvasTrimsRows(g)) {
      if (top > y0) --top;
      y0 = top;
      h = bottom - top;
    }
  }

  // Coverage of the geometry over the area, unclipped (the composite clips).
  unsigned char* maskData = nullptr;
  cairo_surface_t* mask = pooledImage(CAIRO_FORMAT_A8, w, h, &maskData);
  if (!mask) return false;
  const int maskStride = cairo_image_surface_get_stride(mask);
  std::memset(maskData, 0, static_cast<size_t>(maskStride) * h);
  cairo_surface_set_device_offset(mask, -x0, -y0);
  cairo_t* maskCr = cairo_create(mask);
  std::swap(cr_, maskCr);
  cairo_set_source_rgba(cr_, 0, 0, 0, 1);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  const bool drawn = emitCoverage(g);
  std::swap(cr_, maskCr);
  cairo_destroy(maskCr);
  cairo_surface_flush(mask);
  cairo_surface_set_device_offset(mask, 0, 0);
  if (!drawn) {
    cairo_surface_destroy(mask);
    return true;
  }
  // Blocks whose pixels later draws paint over whole are left as they are:
  // no coverage there, so nothing is shaded or laid.
  if (const LooseBlocks* lb = looseBlocks(); lb && lb->size > 0) {
    const double S = lb->size;
    const int by0 = std::max(0, int(std::floor((y0 - lb->y0) / S)));
    const int by1 = std::min(lb->ny, int(std::ceil((y0 + h - lb->y0) / S)));
    const int bx0 = std::max(0, int(std::floor((x0 - lb->x0) / S)));
    const int bx1 = std::min(lb->nx, int(std::ceil((x0 + w - lb->x0) / S)));
    for (int by = by0; by < by1; ++by)
      for (int bx = bx0; bx < bx1;) {
        if (!lb->loose(bx, by)) {
          ++bx;
          continue;
        }
        // A run of loose blocks side by side: their pixels within the mask,
        // cleared row by row at once.
        int end = bx + 1;
        while (end < bx1 && lb->loose(end, by)) ++end;
        const int u0 = std::max(0, int(lb->x0 + bx * S) - x0), u1 = std::min(w, int(lb->x0 + end * S) - x0);
        const int v0 = std::max(0, int(lb->y0 + by * S) - y0), v1 = std::min(h, int(lb->y0 + (by + 1) * S) - y0);
        for (int v = v0; v < v1 && u0 < u1; ++v) std::memset(maskData + size_t(v) * maskStride + u0, 0, size_t(u1 - u0));
        bx = end;
      }
  }

  // Only the box of the covered pixels is shaded and laid: every mode of
  // this road leaves a pixel without coverage as it was.
  int u0 = w, u1 = 0, v0 = h, v1 = 0;
  for (int v = 0; v < h; ++v) {
    const unsigned char* row = maskData + static_cast<size_t>(v) * maskStride;
    int a = 0, b = w;
    uint64_t word;
    while (a + 8 <= b && (std::memcpy(&word, row + a, 8), word == 0)) a += 8;
    while (a < b && !row[a]) ++a;
    if (a == b) continue;
    while (b - 8 >= a && (std::memcpy(&word, row + b - 8, 8), word == 0)) b -= 8;
    while (!row[b - 1]) --b;
    u0 = std::min(u0, a), u1 = std::max(u1, b);
    if (v0 == h) v0 = v;
    v1 = v + 1;
  }
  if (v0 == h) {
    cairo_surface_destroy(mask);
    return true;
  }
  u0 &= ~3;  // the mask's rows stay aligned to four bytes
  cairo_surface_t* covered = mask;
  if (u0 > 0 || v0 > 0 || u1 < w || v1 < h) {
    covered = cairo_image_surface_create_for_data(maskData + static_cast<size_t>(v0) * maskStride + u0, CAIRO_FORMAT_A8,
                                                  u1 - u0, v1 - v0, maskStride);
    if (cairo_surface_status(covered) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(covered);
      covered = mask;
      u0 = v0 = 0, u1 = w, v1 = h;
    }
  }
  auto done = [&] {
    if (covered != mask) cairo_surface_destroy(covered);
    cairo_surface_destroy(mask);
  };
  const int cx = x0 + u0, cy = y0 + v0, cw = u1 - u0, ch = v1 - v0;
  unsigned char* data = nullptr;
  cairo_surface_t* img = pooledImage(CAIRO_FORMAT_ARGB32, cw, ch, &data);
  if (!img) {
    done();
    return false;
  }
  auto* px = reinterpret_cast<uint32_t*>(data);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(img)) / 4;
  if (!shadeGradient(s, paint.alphaf(), toDevice, cx, cy, cw, ch, px, stride,
                     maskData + static_cast<size_t>(v0) * maskStride + u0, static_cast<size_t>(maskStride))) {
    cairo_surface_destroy(img);
    done();
    return false;
  }
  if (const ColorFilter* cf = paint.colorFilter().get())
    for (int y = 0; y < ch; ++y) cf->filterPixels(px + y * stride, cw);
  cairo_surface_mark_dirty(img);

  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_source_surface(cr_, img, cx, cy);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr_, toCairoOperator(mode));
  cairo_mask_surface(cr_, covered, cx, cy);
  cairo_restore(cr_);
  cairo_surface_destroy(img);
  done();
  return true;
}

void CairoCanvas::setSource(const Source& src) {
  if (!src.deviceSpace) {
    cairo_set_source(cr_, src.pattern);
    return;
  }
  // Cairo ties a source to the user space in force when it is set: under the
  // identity its image lands on the device pixels by a whole-pixel shift.
  cairo_matrix_t cur;
  cairo_get_matrix(cr_, &cur);
  cairo_identity_matrix(cr_);
  cairo_set_source(cr_, src.pattern);
  cairo_set_matrix(cr_, &cur);
}

CairoCanvas::Source CairoCanvas::makeSource(const Paint& paint, const Rect& deviceRect) {
  Source src;
  const Shader* sh = paint.shader().get();
  const ColorFilter* cf = paint.colorFilter().get();
  float alpha = paint.alphaf();
  if (!sh || sh->kind() == Shader::Kind::Color) {
    Color4f c = sh ? sh->colors()[0] : paint.color4f();
    if (sh) c.a *= alpha;
    if (cf) c = cf->filterColor4f(c);
    src.pattern = cairo_pattern_create_rgba(c.r, c.g, c.b, c.a);
    return src;
  }
  Matrix local = sh->localMatrix();
  Matrix invLocal;
  // The pattern's own matrix and its product with the canvas matrix must both
  // stay invertible: Cairo (the PDF backend above all) aborts on one that is not.
  if (!local.invert(&invLocal) || !patternMatrixSafe(local) || !patternMatrixSafe(getTotalMatrix()) ||
      !patternMatrixSafe(getTotalMatrix() * local))
    return src;
  // A colour filter is applied to the finished pattern's pixels.
  auto withColorFilter = [&](cairo_pattern_t* pattern) {
    if (cf) {
      src.pattern = rasterizePattern(pattern, getTotalMatrix(), deviceRect, cf, src.extraAlpha);
      cairo_pattern_destroy(pattern);
      src.extraAlpha = 1;
    } else {
      src.pattern = pattern;
    }
    return src;
  };
  cairo_pattern_t* p = nullptr;
  switch (sh->kind()) {
    case Shader::Kind::Linear:
    case Shader::Kind::Radial:
    case Shader::Kind::TwoPointConical: {
      if (gradientShadingEnabled()) {
        if (cairo_pattern_t* shaded = shadedGradient(*sh, alpha, deviceRect, cf)) {
          src.pattern = shaded;
          src.deviceSpace = true;
          return src;
        }
      }
      if (sh->kind() == Shader::Kind::Linear)
        p = cairo_pattern_create_linear(sh->p0().x, sh->p0().y, sh->p1().x, sh->p1().y);
      else if (sh->kind() == Shader::Kind::Radial)
        p = cairo_pattern_create_radial(sh->p0().x, sh->p0().y, 0, sh->p0().x, sh->p0().y, sh->r0());
      else
        p = cairo_pattern_create_radial(sh->p0().x, sh->p0().y, sh->r0(), sh->p1().x, sh->p1().y, sh->r1());
      const auto& cols = sh->colors();
      const auto& pos = sh->positions();
      for (size_t i = 0; i < cols.size(); ++i)
        cairo_pattern_add_color_stop_rgba(p, pos[i], cols[i].r, cols[i].g, cols[i].b, cols[i].a * alpha);
      cairo_pattern_set_extend(p, toExtend(sh->tileX()));
      break;
    }
    case Shader::Kind::Sweep:
    case Shader::Kind::Noise:
      src.pattern = rasterizeShader(*sh, alpha, deviceRect);
      if (src.pattern && cf) {
        cairo_pattern_t* f = rasterizePattern(src.pattern, getTotalMatrix(), deviceRect, cf, 1.0);
        cairo_pattern_destroy(src.pattern);
        src.pattern = f;
      }
      return src;
    case Shader::Kind::Image: {
      if (sh->tileX() != sh->tileY()) {
        src.pattern = rasterizeShader(*sh, alpha, deviceRect);
        if (src.pattern && cf) {
          cairo_pattern_t* f = rasterizePattern(src.pattern, getTotalMatrix(), deviceRect, cf, 1.0);
          cairo_pattern_destroy(src.pattern);
          src.pattern = f;
        }
        return src;
      }
      cairo_surface_t* s = cairoSurfaceForImage(sh->image());
      if (!s) return src;
      p = cairo_pattern_create_for_surface(s);
      cairo_surface_destroy(s);
      cairo_pattern_set_extend(p, toExtend(sh->tileX()));
      cairo_pattern_set_filter(p, toFilter(sh->sampling()));
      src.extraAlpha = alpha;
      break;
    }
    case Shader::Kind::Picture: {
      p = picturePattern(*sh);
      if (!p) return src;
      cairo_matrix_t pm;
      cairo_pattern_get_matrix(p, &pm);
      Matrix tileM{pm.xx, pm.yx, pm.xy, pm.yy, pm.x0, pm.y0};
      cairo_matrix_t full = toCairo(tileM * invLocal);
      cairo_pattern_set_matrix(p, &full);
      if (sh->tileX() != sh->tileY()) {
        // Each axis tiles its own way: sample the rendered tile per pixel.
        cairo_surface_t* tileSurf = nullptr;
        cairo_pattern_get_surface(p, &tileSurf);
        Matrix tileToShader;
        if (!tileSurf || !tileM.invert(&tileToShader)) {
          cairo_pattern_destroy(p);
          return src;
        }
        int tw = cairo_image_surface_get_width(tileSurf), th = cairo_image_surface_get_height(tileSurf);
        int stride = cairo_image_surface_get_stride(tileSurf);
        const unsigned char* data = cairo_image_surface_get_data(tileSurf);
        std::vector<uint32_t> px(static_cast<size_t>(tw) * th);
        for (int y = 0; y < th; ++y) std::memcpy(&px[static_cast<size_t>(y) * tw], data + y * stride, tw * 4u);
        cairo_pattern_destroy(p);
        Matrix imageLocal = local * tileToShader;
        ShaderRef img = Shader::MakeImage(Image::MakeRaster(tw, th, std::move(px)), sh->tileX(), sh->tileY(),
                                          sh->sampling(), &imageLocal);
        src.pattern = img ? rasterizeShader(*img, alpha, deviceRect) : nullptr;
        if (src.pattern && cf) {
          cairo_pattern_t* f = rasterizePattern(src.pattern, getTotalMatrix(), deviceRect, cf, 1.0);
          cairo_pattern_destroy(src.pattern);
          src.pattern = f;
        }
        return src;
      }
      cairo_pattern_set_extend(p, toExtend(sh->tileX()));
      cairo_surface_t* tileSurface = nullptr;
      cairo_pattern_get_surface(p, &tileSurface);
      bool vectorTile = tileSurface && cairo_surface_get_type(tileSurface) == CAIRO_SURFACE_TYPE_RECORDING;
      // A vector tile is replayed at its recording's (large) size where pixels
      // are needed; filter it down properly then.
      cairo_pattern_set_filter(p, vectorTile ? CAIRO_FILTER_GOOD : toFilter(sh->sampling()));
      src.extraAlpha = alpha;
      return withColorFilter(p);
    }
    case Shader::Kind::Mesh: {
      p = cairo_pattern_create_mesh();
      for (const CoonsPatch& patch : sh->patches()) {
        const auto& c = patch.cubics;
        cairo_mesh_pattern_begin_patch(p);
        cairo_mesh_pattern_move_to(p, c[0].x, c[0].y);
        for (int k = 0; k < 4; ++k) {
          const Point& a = c[1 + 3 * k];
          const Point& b = c[2 + 3 * k];
          const Point& e = c[(3 + 3 * k) % 12];
          cairo_mesh_pattern_curve_to(p, a.x, a.y, b.x, b.y, e.x, e.y);
        }
        for (int k = 0; k < 4; ++k) {
          const Color4f& col = patch.colors[k];
          cairo_mesh_pattern_set_corner_color_rgba(p, k, col.r, col.g, col.b, col.a * alpha);
        }
        cairo_mesh_pattern_end_patch(p);
      }
      break;
    }
    case Shader::Kind::Color: break;
  }
  if (!p) return src;
  if (sh->kind() != Shader::Kind::Picture) {
    cairo_matrix_t pm = toCairo(invLocal);
    cairo_pattern_set_matrix(p, &pm);
  }
  if (cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(p);
    return src;
  }
  return withColorFilter(p);
}

// Exact compositing on pixels: dst = lerp(dst, blend(src, dst), coverage), for
// modes Cairo lacks or applies outside the shape. Raster targets only.
bool CairoCanvas::softwareBlend(cairo_pattern_t* src, const Matrix& srcCTM, double alpha, BlendMode mode,
                                const Geometry& g, const Rect& deviceRect) {
  cairo_surface_t* target = cairo_get_group_target(cr_);
  if (vector_ || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  double ox = 0, oy = 0, dsx = 1, dsy = 1;
  cairo_surface_get_device_scale(target, &dsx, &dsy);
  if (dsx != 1 || dsy != 1) return false;  // a filtered layer drawn at another resolution
  cairo_surface_get_device_offset(target, &ox, &oy);
  int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);

  // Coverage of the geometry under the clip.
  cairo_save(cr_);
  cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
  cairo_set_source_rgba(cr_, 0, 0, 0, 1);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  emitCoverage(g);
  cairo_pattern_t* maskPat = cairo_pop_group(cr_);
  cairo_restore(cr_);
  cairo_surface_t* mask = nullptr;
  cairo_pattern_get_surface(maskPat, &mask);
  if (!mask || cairo_surface_get_type(mask) != CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_pattern_destroy(maskPat);
    return false;
  }
  cairo_surface_flush(mask);
  double mox = 0, moy = 0;
  cairo_surface_get_device_offset(mask, &mox, &moy);
  int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask);
  cairo_format_t mf = cairo_image_surface_get_format(mask);

  Rect region = Rect::LTRB(-mox, -moy, -mox + mw, -moy + mh);
  Rect tb = Rect::LTRB(-ox, -oy, -ox + tw, -oy + th);
  Rect dr = deviceRect.roundOut();
  if (!region.intersect(tb) || !region.intersect(dr)) {
    cairo_pattern_destroy(maskPat);
    return true;
  }
  int rx = static_cast<int>(region.left), ry = static_cast<int>(region.top);
  int rw = static_cast<int>(region.width()), rh = static_cast<int>(region.height());

  // Source colours over the region, unclipped.
  cairo_surface_t* srcImg = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rw, rh);
  cairo_t* t = cairo_create(srcImg);
  cairo_matrix_t cm = toCairo(Matrix::Translate(-rx, -ry) * srcCTM);
  cairo_set_matrix(t, &cm);
  cairo_set_source(t, src);
  if (alpha >= 1) cairo_paint(t);
  else cairo_paint_with_alpha(t, alpha);
  cairo_destroy(t);
  cairo_surface_flush(srcImg);

  cairo_surface_flush(target);
  unsigned char* tdata = cairo_image_surface_get_data(target);
  int tstride = cairo_image_surface_get_stride(target);
  unsigned char* sdata = cairo_image_surface_get_data(srcImg);
  int sstride = cairo_image_surface_get_stride(srcImg);
  unsigned char* mdata = cairo_image_surface_get_data(mask);
  int mstride = cairo_image_surface_get_stride(mask);
  std::vector<uint8_t> cov(rw);
  for (int y = 0; y < rh; ++y) {
    int dy = ry + y;
    const uint8_t* mrow = mdata + (dy + static_cast<int>(moy)) * mstride;
    for (int x = 0; x < rw; ++x) {
      int mx = rx + x + static_cast<int>(mox);
      cov[x] = mf == CAIRO_FORMAT_A8 ? mrow[mx] : static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(mrow)[mx] >> 24);
    }
    auto* drow = reinterpret_cast<uint32_t*>(tdata + (dy + static_cast<int>(oy)) * tstride) + (rx + static_cast<int>(ox));
    blendRow(mode, reinterpret_cast<const uint32_t*>(sdata + y * sstride), cov.data(), drow, rw);
  }
  cairo_surface_mark_dirty_rectangle(target, rx + static_cast<int>(ox), ry + static_cast<int>(oy), rw, rh);
  cairo_surface_destroy(srcImg);
  cairo_pattern_destroy(maskPat);
  return true;
}

void CairoCanvas::draw(const Geometry& gIn, const Paint& paint, cairo_pattern_t* sourceOverride) {
  const Geometry* gp = &gIn;
  Geometry outlined;
  Path outline;
  if (vector_ && (gIn.kind == Geometry::Stroke || gIn.kind == Geometry::StrokeAndFill) &&
      needsCoverageLerp(paint.blendMode())) {
    // No pixels to blend on here: turn the stroke into its outline so the
    // shape can clip and the mode is applied through the clip's coverage.
    Path src;
    if (gIn.path) src = *gIn.path;
    else if (gIn.oval) src.addOval(gIn.rect);
    else src.addRect(gIn.rect);
    bool outlinedOk = false;
    if (gIn.stroke.isHairline()) {
      // One device unit wide: outline in device space and map back.
      const Matrix& tm = getTotalMatrix();
      Matrix inv;
      StrokeStyle dev = gIn.stroke;
      dev.width = 1;
      if (tm.invert(&inv) && strokeToPath(src.transformed(tm), dev, &outline, 1.0)) {
        outline.transform(inv);
        outlinedOk = outline.isFinite();
      }
    } else {
      outlinedOk = strokeToPath(src, gIn.stroke, &outline, std::max(getTotalMatrix().maxScale(), 1e-6));
    }
    if (outlinedOk && gIn.kind == Geometry::StrokeAndFill) {
      // The fill and the stroke as one shape.
      src.setFillType(gIn.fill);
      outlinedOk = Op(src, outline, PathOp::Union, &outline);
    }
    if (outlinedOk) {
      outlined = gIn;
      outlined.kind = Geometry::Fill;
      outlined.path = &outline;
      outlined.fill = outline.fillType();
      gp = &outlined;
    }
    // Without an outline Cairo would apply the mode to the whole clip.
    if (!outlinedOk) return;
  }
  const Geometry& g = *gp;
  if (paint.nothingToDraw() && !sourceOverride) return;
  const Matrix& m = getTotalMatrix();
  if (!matrixUsable(m)) return;
  if (g.kind == Geometry::Stroke || g.kind == Geometry::StrokeAndFill) {
    const StrokeStyle& s = g.stroke;
    if (!(s.width >= 0) || !std::isfinite(s.width) || s.width * m.maxScale() > kMaxDeviceCoord) return;
  }
  const Shader* shader = paint.shader().get();
  BlendMode mode = paint.blendMode();
  if (!sourceOverride && !paint.colorFilter() && (!shader || shader->kind() == Shader::Kind::Color) &&
      !needsCoverageLerp(mode) && !(nonSeparable(mode) && !vector_) && mode != BlendMode::Clear &&
      g.kind != Geometry::StrokeAndFill) {
    // The common case: a solid colour filled, stroked or painted in one Cairo call.
    Color4f c = shader ? shader->colors()[0] : paint.color4f();
    if (shader) c.a *= paint.alphaf();
    // As on the gradient road: a draw wholly in loose blocks is left out,
    // and a fill is drawn under a clip to the rows that are not (and the
    // loose row above them), as wide as the clip.
    bool rowsClipped = false;
    if (const LooseBlocks* lb = looseBlocks(); lb && lb->size > 0 && !vector_ && looseRowTrimmingEnabled()) {
      const Rect d = drawBounds(g);
      if (d.isEmpty()) return;
      const Rect clip = getDeviceClipBounds();
      int top = 0, bottom = 0;
      if (d.isFinite() && std::fabs(d.left) < kMaxDeviceCoord && std::fabs(d.right) < kMaxDeviceCoord &&
          std::fabs(d.top) < kMaxDeviceCoord && std::fabs(d.bottom) < kMaxDeviceCoord && clip.isFinite()) {
        const int x0 = int(d.left), y0 = int(d.top), w = int(d.right) - x0, h = int(d.bottom) - y0;
        if (!cairoCanvasRowsLeft(*lb, x0, y0, w, h, &top, &bottom)) return;
        if (cairoCanvasTrimsRows(g) && (top > y0 || bottom < y0 + h)) {
          if (top > y0) --top;
          cairo_save(cr_);
          cairo_identity_matrix(cr_);
          cairo_new_path(cr_);
          const double left = std::floor(clip.left) - 1, right = std::ceil(clip.right) + 1;
          cairo_rectangle(cr_, left, top, right - left, bottom - top);
          cairo_clip(cr_);
          rowsClipped = true;
        }
      }
    }
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_set_operator(cr_, toCairoOperator(mode));
    emitCoverage(g);
    if (rowsClipped) cairo_restore(cr_);
    return;
  }
  Rect deviceRect = drawBounds(g);
  if (deviceRect.isEmpty()) return;
  if (!sourceOverride && shader && isShadedGradient(*shader) && drawShadedGradient(g, paint, deviceRect)) return;
  Source src;
  if (sourceOverride) {
    src.pattern = sourceOverride;
    src.extraAlpha = paint.alphaf();
    if (const ColorFilter* cf = paint.colorFilter().get()) {
      src.pattern = rasterizePattern(sourceOverride, m, deviceRect, cf, src.extraAlpha);
      src.extraAlpha = 1;
    } else {
      cairo_pattern_reference(sourceOverride);
    }
  } else {
    src = makeSource(paint, deviceRect);
  }
  if (!src.pattern) return;
  if (mode == BlendMode::Clear) {
    // Cairo's CLEAR misbehaves on some stroke paths; destination-out with an
    // opaque source is the same operation.
    cairo_pattern_destroy(src.pattern);
    src.pattern = cairo_pattern_create_rgba(0, 0, 0, 1);
    src.extraAlpha = 1;
    mode = BlendMode::DstOut;
  }
  cairo_save(cr_);
  if ((needsCoverageLerp(mode) || nonSeparable(mode)) && !vector_ &&
      softwareBlend(src.pattern, src.deviceSpace ? Matrix() : m, src.extraAlpha, mode, g, deviceRect)) {
    // done on pixels
  } else if (needsCoverageLerp(mode) && g.kind == Geometry::Fill) {
    // Clip to the shape, then paint: Cairo blends through the clip's coverage.
    if (setCTM(m)) {
      cairo_new_path(cr_);
      cairo_set_antialias(cr_, g.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      if (g.path) emitPath(*g.path, m);
      else if (g.oval) { Path p; p.addOval(g.rect); emitPath(p, m); }
      else cairo_rectangle(cr_, g.rect.left, g.rect.top, g.rect.width(), g.rect.height());
      cairo_set_fill_rule(cr_, g.fill == FillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr_);
      setSource(src);
      cairo_set_operator(cr_, toCairoOperator(mode));
      cairo_paint_with_alpha(cr_, src.extraAlpha);
    }
  } else if (g.kind == Geometry::StrokeAndFill || (src.extraAlpha < 1 && g.kind == Geometry::Stroke)) {
    // Union coverage first, so overlaps of fill and stroke are painted once.
    // On a raster the group and the mask cover only the shape's pixels (the
    // group takes the clip's extent, and a whole-pixel clip changes no pixel).
    if (!vector_) clipToDevicePixels(deviceRect);
    cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    emitCoverage(g);
    cairo_pattern_t* mask = popGroupInDevice(cr_);
    if (setCTM(m)) {
      if (src.extraAlpha < 1) {
        cairo_push_group(cr_);
        setSource(src);
        cairo_identity_matrix(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        cairo_mask(cr_, mask);
        cairo_pop_group_to_source(cr_);
        cairo_set_operator(cr_, toCairoOperator(mode));
        cairo_paint_with_alpha(cr_, src.extraAlpha);
      } else {
        setSource(src);
        cairo_identity_matrix(cr_);
        cairo_set_operator(cr_, toCairoOperator(mode));
        cairo_mask(cr_, mask);
      }
    }
    cairo_pattern_destroy(mask);
  } else if (src.extraAlpha < 1) {
    if (setCTM(m)) {
      setSource(src);
      cairo_set_operator(cr_, toCairoOperator(mode));
      if (g.kind == Geometry::PaintAll) {
        cairo_paint_with_alpha(cr_, src.extraAlpha);
      } else {
        cairo_new_path(cr_);
        cairo_set_antialias(cr_, g.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        if (g.path) emitPath(*g.path, m);
        else if (g.oval) { Path p; p.addOval(g.rect); emitPath(p, m); }
        else cairo_rectangle(cr_, g.rect.left, g.rect.top, g.rect.width(), g.rect.height());
        cairo_set_fill_rule(cr_, g.fill == FillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (g.fill == FillType::InverseWinding || g.fill == FillType::InverseEvenOdd) {
          cairo_new_path(cr_);
          cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
          cairo_set_source_rgba(cr_, 0, 0, 0, 1);
          cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
          emitCoverage(g);
          cairo_pattern_t* mask = popGroupInDevice(cr_);
          cairo_push_group(cr_);
          setCTM(m);
          setSource(src);
          cairo_identity_matrix(cr_);
          cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
          cairo_mask(cr_, mask);
          cairo_pop_group_to_source(cr_);
          cairo_identity_matrix(cr_);
          cairo_set_operator(cr_, toCairoOperator(mode));
          cairo_paint_with_alpha(cr_, src.extraAlpha);
          cairo_pattern_destroy(mask);
        } else {
          cairo_clip(cr_);
          cairo_paint_with_alpha(cr_, src.extraAlpha);
        }
      }
    }
  } else {
    // The common case: one Cairo fill, stroke or paint.
    if (setCTM(m)) {
      setSource(src);
      cairo_set_operator(cr_, toCairoOperator(mode));
      emitCoverage(g);
    }
  }
  cairo_restore(cr_);
  cairo_pattern_destroy(src.pattern);
}

void CairoCanvas::onDrawPaint(const Paint& paint) {
  Geometry g;
  g.kind = Geometry::PaintAll;
  draw(g, paint);
}

namespace {

CairoCanvas::Geometry::Kind kindFor(const Paint& p) {
  switch (p.style()) {
    case PaintStyle::Fill: return CairoCanvas::Geometry::Fill;
    case PaintStyle::Stroke: return CairoCanvas::Geometry::Stroke;
    case PaintStyle::StrokeAndFill: return CairoCanvas::Geometry::StrokeAndFill;
  }
  return CairoCanvas::Geometry::Fill;
}

// Cairo draws no square cap on a contour too short for its fixed-point grid
// (1/256 device pixel), while a zero-length subpath or a zero-length dash
// stroked with square caps must show a square. Such contours are stretched to
// a length the grid resolves, along their own direction, or along the x axis
// of user space when they have none. Returns null when nothing needs it.
const Path* withResolvableSquareCaps(const Path& path, const Matrix& m, Path* storage) {
  constexpr double kMinDeviceLength = 1.0 / 32;
  const double scale = m.maxScale();
  if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
  const auto& verbs = path.verbs();
  const auto& pts = path.points();
  const auto& weights = path.conicWeights();
  // The usual case, every contour long enough, costs one pass and no allocation.
  {
    bool anyShort = false, drawing = false;
    size_t start = 0, p = 0;
    double far = 0;
    auto contourEnds = [&] { anyShort = anyShort || (drawing && far < kMinDeviceLength); };
    for (Verb v : verbs) {
      if (v == Verb::Move) {
        contourEnds();
        start = p;
        far = 0;
        drawing = false;
      } else {
        drawing = true;
      }
      for (int k = 0; k < pointsForVerb(v); ++k, ++p)
        if (p != start) far = std::max(far, m.mapVector(pts[p] - pts[start]).length());
    }
    contourEnds();
    if (!anyShort) return nullptr;
  }
  // Contour boundaries: [verb, point) index of each Move.
  struct Span { size_t v0, v1, p0, p1, w0, w1; };
  std::vector<Span> spans;
  size_t p = 0, w = 0;
  for (size_t v = 0; v < verbs.size(); ++v) {
    if (verbs[v] == Verb::Move) {
      if (!spans.empty()) { spans.back().v1 = v; spans.back().p1 = p; spans.back().w1 = w; }
      spans.push_back({v, verbs.size(), p, pts.size(), w, weights.size()});
    }
    p += pointsForVerb(verbs[v]);
    if (verbs[v] == Verb::Conic) ++w;
  }
  bool any = false;
  std::vector<bool> shortOnes(spans.size(), false);
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& c = spans[i];
    if (c.v1 - c.v0 < 2) continue;  // a lone move draws nothing
    double far = 0;
    for (size_t k = c.p0 + 1; k < c.p1; ++k)
      far = std::max(far, m.mapVector(pts[k] - pts[c.p0]).length());
    if (far < kMinDeviceLength) shortOnes[i] = any = true;
  }
  if (!any) return nullptr;
  storage->reset();
  storage->setFillType(path.fillType());
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& c = spans[i];
    if (!shortOnes[i]) {
      // Copy the contour verb by verb.
      size_t q = c.p0, cw = c.w0;
      for (size_t v = c.v0; v < c.v1; ++v) {
        switch (verbs[v]) {
          case Verb::Move: storage->moveTo(pts[q]); break;
          case Verb::Line: storage->lineTo(pts[q]); break;
          case Verb::Quad: storage->quadTo(pts[q], pts[q + 1]); break;
          case Verb::Conic: storage->conicTo(pts[q], pts[q + 1], weights[cw++]); break;
          case Verb::Cubic: storage->cubicTo(pts[q], pts[q + 1], pts[q + 2]); break;
          case Verb::Close: storage->close(); break;
        }
        q += pointsForVerb(verbs[v]);
      }
      continue;
    }
    Point start = pts[c.p0], dir{1, 0};
    double best = 0;
    for (size_t k = c.p0 + 1; k < c.p1; ++k) {
      double d = (pts[k] - start).length();
      if (d > best) { best = d; dir = (pts[k] - start) * (1 / d); }
    }
    Point center = best > 0 ? start + dir * (best / 2) : start;
    double devPerUnit = m.mapVector(dir).length();
    if (!(devPerUnit > 0)) continue;
    Point half = dir * (kMinDeviceLength / devPerUnit / 2);
    storage->moveTo(center - half);
    storage->lineTo(center + half);
  }
  return storage;
}

}  // namespace

void CairoCanvas::onDrawRect(const Rect& r, const Paint& paint) {
  Geometry g;
  g.kind = kindFor(paint);
  g.rect = r;
  g.antiAlias = paint.isAntiAlias();
  g.stroke = paint.strokeStyle();
  draw(g, paint);
}

void CairoCanvas::onDrawOval(const Rect& r, const Paint& paint) {
  Geometry g;
  g.kind = kindFor(paint);
  g.rect = r;
  g.oval = true;
  g.antiAlias = paint.isAntiAlias();
  g.stroke = paint.strokeStyle();
  draw(g, paint);
}

void CairoCanvas::onDrawPath(const Path& path, const Paint& paint) {
  Geometry g;
  g.kind = kindFor(paint);
  g.path = &path;
  g.fill = path.fillType();
  if (g.kind != Geometry::Fill) {
    // Strokes ignore the fill rule's inverse; the filled part of stroke-and-fill keeps it.
    if (g.fill == FillType::InverseWinding) g.fill = FillType::Winding;
    if (g.fill == FillType::InverseEvenOdd) g.fill = FillType::EvenOdd;
  }
  g.antiAlias = paint.isAntiAlias();
  g.stroke = paint.strokeStyle();
  Path stretched;
  if (g.kind != Geometry::Fill && g.stroke.cap == StrokeCap::Square && !g.stroke.isHairline()) {
    if (const Path* p = withResolvableSquareCaps(path, getTotalMatrix(), &stretched)) g.path = p;
  }
  // Culled to the cull area, and with bridging on bridged past the runs far
  // from the clip as well, in one walk. The culled path is written into the
  // thread's storage of the last one (the bands of a frame stroke the same
  // long path one after another), or a path of its own should a draw ever
  // come back here while that storage is being drawn.
  thread_local Path kept;
  thread_local bool keptInUse = false;
  Path own;
  Path* culled = keptInUse ? &own : &kept;
  struct InUse {
    bool* flag;
    bool was;
    ~InUse() { *flag = was; }
  } inUse{&keptInUse, keptInUse};
  if (!vector_ && g.kind == Geometry::Stroke && strokeCullingEnabled()) {
    const Path* p = strokeBridging() ? cullAndBridgeStroke(*g.path, getTotalMatrix(), strokeCullBounds(),
                                                           getDeviceClipBounds(), g.stroke, culled)
                                     : cullStrokeToClip(*g.path, getTotalMatrix(), strokeCullBounds(), g.stroke, culled);
    if (p) {
      g.path = p;
      keptInUse = true;
    }
  }
  draw(g, paint);
}

void CairoCanvas::onDrawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                                  const Paint* paintIn, SrcRectConstraint constraint) {
  // Cairo asserts (and aborts) on a pattern matrix it cannot invert: a
  // destination so vast, or a source so small, that the scale underflows.
  const Matrix imageToDst = Matrix::RectToRect(src, dst);
  if (!patternMatrixSafe(imageToDst) || !patternMatrixSafe(getTotalMatrix()) ||
      !patternMatrixSafe(getTotalMatrix() * imageToDst))
    return;
  bool subset = constraint == SrcRectConstraint::Strict && src != Rect::WH(image->width(), image->height());
  // A subset is its own picture: it must not be shared in a PDF with the whole image.
  cairo_surface_t* s = cairoSurfaceForImage(image, !subset);
  if (!s) return;
  cairo_surface_t* sub = nullptr;
  Rect srcUse = src;
  if (subset) {
    Rect r = src.roundOut();
    r.intersect(Rect::WH(image->width(), image->height()));
    sub = cairo_surface_create_for_rectangle(s, r.left, r.top, r.width(), r.height());
    srcUse = src.offset(-r.left, -r.top);
  }
  cairo_pattern_t* p = cairo_pattern_create_for_surface(sub ? sub : s);
  if (sub) cairo_surface_destroy(sub);
  cairo_surface_destroy(s);
  cairo_matrix_t pm = toCairo(Matrix::RectToRect(dst, srcUse));
  cairo_pattern_set_matrix(p, &pm);
  // Edge pixels extend outwards when sampling blends past the border. PDF
  // viewers do that themselves, and a padded copy would defeat image sharing.
  cairo_pattern_set_extend(p, vector_ ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, toFilter(sampling));
  Paint paint = paintIn ? *paintIn : Paint();
  paint.setStyle(PaintStyle::Fill);
  Geometry g;
  g.kind = Geometry::Fill;
  g.rect = dst;
  g.antiAlias = paint.isAntiAlias();
  if (sampling.cubic && !vector_) {
    // Cairo's best filter (Catmull-Rom) rings at sharp edges, and the ringing
    // can leave a colour above its alpha, which no premultiplied pixel may
    // hold. Sampled once into device pixels, each colour is cut to its alpha
    // there, before anything is composited.
    cairo_pattern_t* sampled = rasterizePattern(p, getTotalMatrix(), drawBounds(g), nullptr, 1.0);
    cairo_pattern_destroy(p);
    if (!sampled) return;
    cairo_surface_t* img = nullptr;
    if (cairo_pattern_get_surface(sampled, &img) == CAIRO_STATUS_SUCCESS && img) cutColourToAlpha(img);
    p = sampled;
  }
  draw(g, paint, p);
  cairo_pattern_destroy(p);
}

void CairoCanvas::onDrawPatch(const Point cubics[12], const Color colors[4], const Paint& paint) {
  Path boundary;
  boundary.moveTo(cubics[0]);
  for (int k = 0; k < 4; ++k) boundary.cubicTo(cubics[1 + 3 * k], cubics[2 + 3 * k], cubics[(3 + 3 * k) % 12]);
  boundary.close();
  Geometry g;
  g.kind = Geometry::Fill;
  g.path = &boundary;
  g.antiAlias = paint.isAntiAlias();
  if (!colors) {
    draw(g, paint);
    return;
  }
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  cairo_mesh_pattern_begin_patch(mesh);
  cairo_mesh_pattern_move_to(mesh, cubics[0].x, cubics[0].y);
  for (int k = 0; k < 4; ++k) {
    const Point& a = cubics[1 + 3 * k];
    const Point& b = cubics[2 + 3 * k];
    const Point& e = cubics[(3 + 3 * k) % 12];
    cairo_mesh_pattern_curve_to(mesh, a.x, a.y, b.x, b.y, e.x, e.y);
  }
  for (int k = 0; k < 4; ++k) {
    Color c = colors[k];
    cairo_mesh_pattern_set_corner_color_rgba(mesh, k, ColorGetR(c) / 255.0, ColorGetG(c) / 255.0,
                                             ColorGetB(c) / 255.0, ColorGetA(c) / 255.0);
  }
  cairo_mesh_pattern_end_patch(mesh);
  Paint p = paint;
  p.setShader(nullptr);
  draw(g, p, mesh);
  cairo_pattern_destroy(mesh);
}

void CairoCanvas::onDrawGlyphRun(const GlyphRun& run, const Paint& paint) {
  if (run.maskCacheable && detail::glyphMasksEnabled() && drawGlyphMasks(run, paint)) return;
  // On a PDF page a filled run is text: its characters stay searchable and
  // selectable, its font embedded once. Stroked, synthetic bold and variable
  // fonts away from their default are drawn as their outlines.
  if (vector_ && run.typeface && run.typeface->data() && paint.style() == PaintStyle::Fill && !run.fakeBold &&
      run.typeface->variationPosition().empty() && std::isfinite(run.size) && run.size > 0 &&
      std::isfinite(run.skewX) && std::isfinite(run.scaleX) && !run.glyphs.empty() &&
      run.positions.size() >= run.glyphs.size() && fontFaceFor(run.typeface)) {
    const Path outlines = glyphRunPath(run);
    Geometry g;
    g.kind = Geometry::Fill;
    g.path = &outlines;
    g.antiAlias = paint.isAntiAlias();
    g.glyphs = &run;
    draw(g, paint, nullptr);
    return;
  }
  Canvas::onDrawGlyphRun(run, paint);
}

namespace {

// The FreeType faces Cairo draws text with in PDF output: a library of their
// own (Cairo locks each face it uses), each face over the typeface's program,
// which the face keeps alive.
std::mutex& cairoFontsMutex() {
  static std::mutex m;
  return m;
}

FT_Library cairoFontsLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

struct CairoFontHold {
  FT_Face face = nullptr;
  DataRef data;
};

const cairo_user_data_key_t kCairoFontHoldKey{};

void cairoFontHoldRelease(void* p) {
  auto* hold = static_cast<CairoFontHold*>(p);
  {
    std::lock_guard<std::mutex> lock(cairoFontsMutex());
    if (hold->face) FT_Done_Face(hold->face);
  }
  delete hold;
}

}  // namespace

cairo_font_face_t* CairoCanvas::fontFaceFor(const TypefaceRef& typeface) {
  const uint32_t id = typeface->uniqueId();
  for (const auto& [known, face] : fontFaces_)
    if (known == id) return face;
  const DataRef& data = typeface->data();
  if (!data || data->empty()) return nullptr;
  auto hold = std::make_unique<CairoFontHold>();
  hold->data = data;
  {
    std::lock_guard<std::mutex> lock(cairoFontsMutex());
    FT_Library lib = cairoFontsLibrary();
    if (!lib || FT_New_Memory_Face(lib, data->bytes(), FT_Long(data->size()), typeface->collectionIndex(),
                                   &hold->face) != 0) {
      hold->face = nullptr;
      return nullptr;
    }
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(hold->face, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kCairoFontHoldKey, hold.get(), cairoFontHoldRelease) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    cairoFontHoldRelease(hold.release());
    return nullptr;
  }
  hold.release();
  fontFaces_.emplace_back(id, face);
  return face;
}

bool CairoCanvas::showGlyphs(const GlyphRun& run) {
  cairo_font_face_t* face = fontFaceFor(run.typeface);
  if (!face) return false;
  cairo_set_font_face(cr_, face);
  cairo_matrix_t fm;
  cairo_matrix_init(&fm, run.size * run.scaleX, 0, run.size * run.skewX, run.size, 0, 0);
  cairo_set_font_matrix(cr_, &fm);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i)
    glyphs[i] = {run.glyphs[i], run.positions[i].x, run.positions[i].y};
  cairo_show_glyphs(cr_, glyphs.data(), int(glyphs.size()));
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

namespace {

// A run covering more device pixels than this (within the clip) is filled as
// outlines rather than gathered into one coverage buffer.
constexpr double kMaxGlyphMaskRunPixels = 16.0 * 1024 * 1024;

// A glyph of a run and where its mask lands, in device pixels.
struct PlacedGlyphMask {
  std::shared_ptr<const detail::GlyphMask> mask;
  int x = 0, y = 0;
};

// Splits a device coordinate into its whole pixel and its subpixel phase.
void glyphMaskPhase(double v, int* pixel, int* phase) {
  const double q = std::floor(v * detail::kGlyphMaskPhases + 0.5);
  const double whole = std::floor(q / detail::kGlyphMaskPhases);
  *pixel = int(whole);
  *phase = int(q - whole * detail::kGlyphMaskPhases);
}

}  // namespace

bool CairoCanvas::drawGlyphMasks(const GlyphRun& run, const Paint& paint) {
  if (vector_ || !run.typeface || !(run.size > 0) || !std::isfinite(run.size)) return false;
  if (paint.style() != PaintStyle::Fill || !paint.isAntiAlias() || paint.colorFilter() || paint.imageFilter() ||
      paint.blendMode() != BlendMode::SrcOver)
    return false;
  const Shader* shader = paint.shader().get();
  if (shader && shader->kind() != Shader::Kind::Color) return false;
  const Matrix& m = getTotalMatrix();
  if (!m.isFinite()) return false;
  // Em units to device pixels, as glyphRunPath places an outline.
  const Matrix em =
      m * Matrix{run.size * run.scaleX, 0, run.size * run.skewX, run.size, 0, 0};
  // Turned, sheared and large glyphs are filled as outlines.
  if (!em.isFinite() || em.b != 0 || em.c != 0 || em.a == 0 || em.d == 0 ||
      std::fabs(em.a) > detail::kGlyphMaskMaxEm || std::fabs(em.d) > detail::kGlyphMaskMaxEm)
    return false;
  // Masks are device pixels of an image target drawn one to one.
  cairo_surface_t* target = cairo_get_group_target(cr_);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  double dsx = 1, dsy = 1;
  cairo_surface_get_device_scale(target, &dsx, &dsy);
  if (dsx != 1 || dsy != 1) return false;
  if (paint.nothingToDraw()) return true;
  Rect clip = getDeviceClipBounds().roundOut();
  if (clip.isEmpty() || !clip.isFinite()) return true;

  const Typeface& face = *run.typeface;
  const double embolden = run.fakeBold ? fakeBoldEmbolden(run.size) : 0;
  // Outlines stay within a few ems of their origins (as the base canvas assumes).
  const double reach = 4 * std::max(std::fabs(em.a), std::fabs(em.d)) + 2;
  const Rect near = clip.outset(reach, reach);
  thread_local std::vector<PlacedGlyphMask> placed;
  placed.clear();
  GlyphRun rest;  // glyphs whose mask cannot be made: filled as outlines
  Rect box;
  const size_t n = std::min(run.glyphs.size(), run.positions.size());
  for (size_t i = 0; i < n; ++i) {
    if (run.glyphs[i] > 0xFFFF) continue;
    const Point o = m.mapPoint(run.positions[i]);
    if (!(o.x >= near.left && o.x <= near.right && o.y >= near.top && o.y <= near.bottom)) continue;
    int px = 0, py = 0, fx = 0, fy = 0;
    glyphMaskPhase(o.x, &px, &fx);
    glyphMaskPhase(o.y, &py, &fy);
    std::shared_ptr<const detail::GlyphMask> mask =
        detail::glyphMask(face, uint16_t(run.glyphs[i]), em.a, em.d, embolden, fx, fy);
    if (!mask) {
      rest.glyphs.push_back(run.glyphs[i]);
      rest.positions.push_back(run.positions[i]);
      continue;
    }
    if (mask->width <= 0) continue;
    PlacedGlyphMask& g = placed.emplace_back();
    g.x = px + mask->left;
    g.y = py + mask->top;
    g.mask = std::move(mask);
    box.join(Rect::LTRB(g.x, g.y, g.x + g.mask->width, g.y + g.mask->height));
  }
  if (!placed.empty() && box.intersect(clip) && box.width() * box.height() > kMaxGlyphMaskRunPixels) {
    placed.clear();
    return false;
  }
  if (!rest.glyphs.empty()) {
    rest.typeface = run.typeface;
    rest.size = run.size;
    rest.skewX = run.skewX;
    rest.scaleX = run.scaleX;
    rest.fakeBold = run.fakeBold;
    Canvas::onDrawGlyphRun(rest, paint);
  }
  if (placed.empty() || !box.intersect(clip)) {
    placed.clear();
    return true;
  }
  const int bx = int(box.left), by = int(box.top), bw = int(box.width()), bh = int(box.height());
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, bw);
  // The run's coverage: masks that share a pixel add up (neighbouring glyphs
  // rarely overlap, and where they do the sum stops at full coverage).
  thread_local std::vector<uint8_t> coverage;
  coverage.assign(size_t(stride) * size_t(bh), 0);
  for (const PlacedGlyphMask& g : placed) {
    const detail::GlyphMask& mk = *g.mask;
    const int x0 = std::max(g.x, bx), x1 = std::min(g.x + mk.width, bx + bw);
    const int y0 = std::max(g.y, by), y1 = std::min(g.y + mk.height, by + bh);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* src = mk.coverage.data() + size_t(y - g.y) * size_t(mk.width) + size_t(x0 - g.x);
      uint8_t* dst = coverage.data() + size_t(y - by) * size_t(stride) + size_t(x0 - bx);
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned sum = unsigned(dst[x]) + src[x];
        dst[x] = uint8_t(sum > 255 ? 255 : sum);
      }
    }
  }
  placed.clear();
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(coverage.data(), CAIRO_FORMAT_A8, bw, bh, stride);
  Color4f c = shader ? shader->colors()[0] : paint.color4f();
  if (shader) c.a *= paint.alphaf();
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_mask_surface(cr_, surface, bx, by);
  cairo_restore(cr_);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return true;
}

void CairoCanvas::clipComplement(const Path* path, const Rect* rect, bool aa) {
  const Matrix& m = getTotalMatrix();
  if (!setCTM(m)) return;
  cairo_new_path(cr_);
  cairo_identity_matrix(cr_);
  Rect d = deviceBounds().outset(16, 16);
  cairo_rectangle(cr_, d.left, d.top, d.width(), d.height());
  setCTM(m);
  if (rect) emitRect(*rect, m);
  else emitPath(*path, m);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_antialias(cr_, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr_);
}

void CairoCanvas::onClipRect(const Rect& r, ClipOp op, bool aa) {
  const Matrix& m = getTotalMatrix();
  if (r.isEmpty() && op == ClipOp::Intersect) {
    cairo_new_path(cr_);
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
    return;
  }
  if (!setCTM(m)) return;
  if (op == ClipOp::Difference) {
    clipComplement(nullptr, &r, aa);
    return;
  }
  cairo_new_path(cr_);
  cairo_set_antialias(cr_, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (!aa && m.rectStaysRect()) {
    // Hard edges round to the nearest pixel boundary (half-way rounds up).
    Rect d = m.mapRect(r);
    d = Rect::LTRB(std::floor(d.left + 0.5), std::floor(d.top + 0.5), std::floor(d.right + 0.5),
                   std::floor(d.bottom + 0.5));
    // Cut to a window well outside the device: Cairo's fixed point holds no more.
    if (!d.isFinite() || !d.intersect(deviceBounds().outset(4096, 4096))) d = Rect();
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, d.left, d.top, d.width(), d.height());
  } else {
    emitRect(r, m);
  }
  cairo_clip(cr_);
}

namespace {
std::atomic<bool> complexClipHoldingOn{true};
}  // namespace

void setComplexClipHolding(bool on) { complexClipHoldingOn.store(on, std::memory_order_relaxed); }
bool complexClipHoldingEnabled() { return complexClipHoldingOn.load(std::memory_order_relaxed); }

namespace {
std::atomic<bool> looseRowTrimmingOn{true};
}  // namespace

void setLooseRowTrimming(bool on) { looseRowTrimmingOn.store(on, std::memory_order_relaxed); }
bool looseRowTrimmingEnabled() { return looseRowTrimmingOn.load(std::memory_order_relaxed); }

// Cairo keeps a clip path as a path and rasterises it again for every draw
// under it: thousands of small fills under one outline of tens of thousands of
// verbs cost more than the page. On raster targets such a clip becomes the
// whole pixels of its box, and what is drawn under it goes into a group that
// starts as a copy of the destination and goes back through the path once, at
// restore (as difference clips do).
bool CairoCanvas::holdsClip(const Path& p, const Matrix& m, bool aa) {
  if (vector_ || !complexClipHoldingEnabled() || p.countVerbs() < kHeldClipVerbs) return false;
  if (cairo_surface_get_type(cairo_get_group_target(cr_)) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  Rect box = m.mapRect(p.bounds());
  if (!box.isFinite() || !box.intersect(deviceBounds().outset(4096, 4096))) return false;
  clipToDevicePixels(box);
  levels_.back().diffs.push_back({p, m, aa, false, true});
  levels_.back().diffs.back().copiedDst = pushDiffGroup();
  return true;
}

void CairoCanvas::onClipPath(const Path& p, ClipOp op, bool aa) {
  const Matrix& m = getTotalMatrix();
  if (!setCTM(m)) return;
  bool inside = (op == ClipOp::Intersect) != p.isInverseFillType();
  if (inside && op == ClipOp::Intersect && holdsClip(p, m, aa)) return;
  if (inside) {
    cairo_new_path(cr_);
    if (p.isEmpty()) {
      cairo_identity_matrix(cr_);
      cairo_rectangle(cr_, 0, 0, 0, 0);
    } else {
      emitPath(p, m);
    }
    cairo_set_fill_rule(cr_, p.isEvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr_, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr_);
    return;
  }
  if (p.isEmpty()) return;  // removing nothing
  if (p.isEvenOdd() || isSingleConvexContour(p)) {
    clipComplement(&p, nullptr, aa);
    return;
  }
  // A winding path's outside cannot be one Cairo clip: draw what follows into a
  // group and composite it through the path's complement at restore.
  Path normal = p;
  normal.setFillType(FillType::Winding);
  levels_.back().diffs.push_back({std::move(normal), m, aa, false});
  levels_.back().diffs.back().copiedDst = pushDiffGroup();
}

}  // namespace gfx

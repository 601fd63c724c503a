/*
 * Reads a mesh gradient's rows, patches and stops into one shared grid of cubic control points and
 * corner colours, then turns that grid into pixels or a list of Coons patches. read_mesh_geometry
 * is the common entry: it fits the grid to the box and leaves it relative to the box's top-left
 * corner, which the raster path uses as pixel origin and mesh_coons_patches undoes. The raster
 * path halves each patch into thin strips, then each strip's top curve into dots, writing pixels
 * without blending, so later pieces overwrite earlier ones. A piece budget passed down the
 * recursion limits the work.
 */
#include "scene/paint/mesh.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <string>

#include "gfx/color.h"
#include "scene/geometry/transform.h"
#include "scene/render/style.h"

namespace svgscene {

namespace {

// The measure is 18 times a squared distance, so 2 means end legs of at most 1/3 pixel, and the
// whole piece spans at most one pixel. A straight curve 3 pixels long with evenly spaced points
// measures 18, its halves 4.5, its quarters 1.125, so it is drawn as four dots.
constexpr double kShort = 2;  // a piece whose measure is at most this is drawn as one pixel
// Most pieces one rasterisation subdivides into; far-flung control points
// would otherwise subdivide without end.
constexpr int64_t kMaxMeshPieces = int64_t(1) << 26;
// Bounds the depth of one chain of halvings, while the budget bounds their total number. A piece
// at this depth is drawn whatever its measure.
constexpr int kMaxSplitDepth = 48;


// The pointers refer into n.children, so they hold only as long as the tree is not changed.
std::vector<const Node*> element_children(const Node& n, std::string_view local) {
  std::vector<const Node*> out;
  for (const Node& c : n.children)
    if (c.is_element() && local_name(c.name) == local) out.push_back(&c);
  return out;
}

// A stop's colour as the mesh reader takes it; false: no colour.
bool stop_rgb(const Node& stop, double rgb[3]) {
  // Only the stop-color attribute is looked at here. When no colour results, read_mesh_geometry
  // leaves the corner at its initial transparent black.
  const Attr* a = stop.find_attr("stop-color");
  std::string t = trim(a ? std::string_view(a->value) : std::string_view());
  std::string l = lower_ascii(t);
  if (l == "inherit" || t.empty()) return false;
  if (t[0] == '#') {
    if (t.size() == 4 || t.size() == 7) {
      for (size_t i = 1; i < t.size(); ++i)
        if (hex_digit_value(t[i]) < 0) return false;
      // A short digit is doubled by the factor 17, since 0xf * 17 = 255: "#f80" gives 255, 136, 0,
      // the same as "#ff8800".
      for (int c = 0; c < 3; ++c)
        rgb[c] = t.size() == 4 ? hex_digit_value(t[size_t(1 + c)]) * 17
                               : hex_digit_value(t[size_t(1 + 2 * c)]) * 16 + hex_digit_value(t[size_t(2 + 2 * c)]);
      return true;
    }
    return false;
  }
  size_t open = l.find('(');
  // Takes the first three runs of digits before the closing bracket and skips whatever stands
  // between them, so "rgb(255, 0, 10)" gives 255, 0, 10. Fewer than three runs mean no colour.
  // Values above 255 are kept, as curve_rec clamps when it writes the pixel.
  if (l.rfind("rgb", 0) == 0 && open != std::string::npos && open + 1 < l.size()) {
    int runs = 0;
    size_t i = open + 1;
    while (i < l.size() && runs < 3) {
      char c = l[i];
      if (c == ')') break;
      if (c >= '0' && c <= '9') {
        double v = 0;
        while (i < l.size() && l[i] >= '0' && l[i] <= '9') v = v * 10 + (l[i++] - '0');
        rgb[runs++] = v;
      } else {
        ++i;
      }
    }
    return runs == 3;
  }
  return false;
}

// Alpha on the 0..255 scale, rounded half up: "0.5" gives 127.5 and so 128. An absent, blank or
// "inherit" value is opaque, and so is text that is not a number. NaN is replaced before the
// clamp, which would let it through.
double stop_alpha(const Node& stop) {
  const Attr* a = stop.find_attr("stop-opacity");
  if (!a) return 255;
  std::string t = trim(a->value);
  if (t.empty() || lower_ascii(t) == "inherit") return 255;
  char* end = nullptr;
  double o = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || std::isnan(o)) o = 1;
  o = std::clamp(o, 0.0, 1.0) * 255;
  return std::floor(o) + ((o - std::floor(o)) >= 0.5 ? 1 : 0);
}

struct RasterBudget {
  int64_t pieces = kMaxMeshPieces;
};

// Halves the curve until a piece is short, then colours the one pixel nearest its start point with
// the start colour. Colours are interpolated linearly in the curve parameter, the midpoint taking
// the mean of both ends. The end colour is never written itself; it only feeds the means.
void curve_rec(const Point p[4], const std::array<double, 4>& a, const std::array<double, 4>& b,
               const MeshPixels& t, RasterBudget& budget, int depth) {
  // Every call costs one unit, splitting calls included. Once the budget is spent, the remaining
  // branches return at once and the raster stays partly filled.
  if (--budget.pieces < 0) return;
  if (depth < kMaxSplitDepth && mesh_curve_measure(p) > kShort) {
    auto [h1, h2] = split_cubic_half(p);
    std::array<double, 4> mid;
    for (int c = 0; c < 4; ++c) mid[size_t(c)] = (a[size_t(c)] + b[size_t(c)]) / 2;
    curve_rec(h1.data(), a, mid, t, budget, depth + 1);
    curve_rec(h2.data(), mid, b, t, budget, depth + 1);
    return;
  }
  double fx = std::floor(p[0].x + 0.5), fy = std::floor(p[0].y + 0.5);
  // Written as a negated range test so that a NaN coordinate is rejected too; the casts to size_t
  // below rely on it.
  if (!(fx >= 0 && fx < t.width && fy >= 0 && fy < t.height)) return;
  uint8_t* px = t.data + (size_t(fy) * size_t(t.width) + size_t(fx)) * 4;
  for (int c = 0; c < 4; ++c) px[c] = static_cast<uint8_t>(std::clamp(std::floor(a[size_t(c)] + 0.5), 0.0, 255.0));
}

// A Bézier patch lies within the bounds of its control points, so a patch whose bounds miss the
// raster can be dropped whole. The margin of one pixel keeps points just beyond the edge that
// still round onto it, such as x = -0.4. One non-finite point discards the patch.
bool outside(const TensorPatch& p, const MeshPixels& t) {
  double x0 = p.points[0].x, x1 = x0, y0 = p.points[0].y, y1 = y0;
  for (const Point& q : p.points) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return true;
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return x1 < -1 || y1 < -1 || x0 > t.width + 1 || y0 > t.height + 1;
}

// Splits only across the rows, until all four column curves are short. What remains is a strip so
// thin that its top row stands for it, and curve_rec then divides that row lengthwise. The bounds
// test runs at each level, so off-raster parts of a large patch are dropped early.
void tensor_rec(const TensorPatch& patch, const MeshPixels& t, RasterBudget& budget, int depth) {
  if (budget.pieces <= 0 || outside(patch, t)) return;
  double worst = 0;
  for (int c = 0; c < 4; ++c) {
    Point col[4] = {patch.points[size_t(c)], patch.points[size_t(4 + c)], patch.points[size_t(8 + c)],
                    patch.points[size_t(12 + c)]};
    worst = std::max(worst, mesh_curve_measure(col));
  }
  if (depth < kMaxSplitDepth && worst > kShort) {
    TensorPatch up = patch, down = patch;
    for (int c = 0; c < 4; ++c) {
      Point col[4] = {patch.points[size_t(c)], patch.points[size_t(4 + c)], patch.points[size_t(8 + c)],
                      patch.points[size_t(12 + c)]};
      auto [h1, h2] = split_cubic_half(col);
      for (int r = 0; r < 4; ++r) {
        up.points[size_t(4 * r + c)] = h1[size_t(r)];
        down.points[size_t(4 * r + c)] = h2[size_t(r)];
      }
    }
    // Colours at the middle of the left and right edges. They become the bottom corners of the
    // upper half and the top corners of the lower half, so both halves agree along the cut.
    std::array<double, 4> left, right;
    for (int k = 0; k < 4; ++k) {
      left[size_t(k)] = (patch.colors[0][size_t(k)] + patch.colors[2][size_t(k)]) / 2;
      right[size_t(k)] = (patch.colors[1][size_t(k)] + patch.colors[3][size_t(k)]) / 2;
    }
    up.colors[2] = left;
    up.colors[3] = right;
    down.colors[0] = left;
    down.colors[1] = right;
    tensor_rec(up, t, budget, depth + 1);
    tensor_rec(down, t, budget, depth + 1);
    return;
  }
  Point top[4] = {patch.points[0], patch.points[1], patch.points[2], patch.points[3]};
  curve_rec(top, patch.colors[0], patch.colors[1], t, budget, 0);
}

}  // namespace

std::vector<const Node*> meshpatch_children(const Node& node) { return element_children(node, "meshpatch"); }

// Reads a leading number and ignores what follows, so "12px" gives 12. Absent, unreadable or
// non-finite values give 0.
double mesh_attr_number(const Node& node, std::string_view name) {
  const Attr* a = node.find_attr(name);
  if (!a || a->value.empty()) return 0;
  char* end = nullptr;
  double v = std::strtod(a->value.c_str(), &end);
  if (end == a->value.c_str() || !std::isfinite(v)) return 0;
  return v;
}

// Tokens without a leading number are dropped, and so is an unpaired last number: "1,2,3" gives
// the single point (1, 2).
std::vector<Point> parse_point_list(std::string_view text) {
  std::vector<double> nums;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    size_t b = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ',') ++i;
    if (i > b) {
      std::string tok(text.substr(b, i - b));
      char* end = nullptr;
      double v = std::strtod(tok.c_str(), &end);
      if (end != tok.c_str()) nums.push_back(v);
    }
  }
  std::vector<Point> out;
  for (size_t k = 0; k + 1 < nums.size(); k += 2) out.push_back({nums[k], nums[k + 1]});
  return out;
}

void translate_points(MeshGeometry& g, double dx, double dy) {
  for (auto& row : g.points)
    for (Point& p : row) p = {p.x + dx, p.y + dy};
}

void scale_points(MeshGeometry& g, double sx, double sy) {
  for (auto& row : g.points)
    for (Point& p : row) p = {p.x * sx, p.y * sy};
}

// Builds the grid in order, since each patch reads corners written by the patches above and to its
// left. Returns false for an empty box, for a mesh without rows or patches, and for a side with
// too few points; g.valid is then still false and the rest of g may be half filled.
bool read_mesh_geometry(const Node& mesh, const Rect& box, MeshGeometry& g) {
  g = MeshGeometry();
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) return false;
  std::vector<const Node*> rows = element_children(mesh, "meshrow");
  if (rows.empty()) return false;
  // The first row sets the number of columns. Extra patches in later rows are ignored, and missing
  // ones leave their cells as initialised.
  const size_t R = rows.size(), C = meshpatch_children(*rows[0]).size();
  if (C == 0) return false;
  g.points.assign(3 * R + 1, std::vector<Point>(3 * C + 1));
  g.colors.assign(R + 1, std::vector<std::array<double, 4>>(C + 1, {0, 0, 0, 0}));
  g.points[0][0] = {mesh_attr_number(mesh, "x"), mesh_attr_number(mesh, "y")};
  for (size_t i = 0; i < R; ++i) {
    std::vector<const Node*> patches = meshpatch_children(*rows[i]);
    for (size_t j = 0; j < C && j < patches.size(); ++j) {
      // Maps a patch's local 4 x 4 points into the grid. Neighbours overlap by one row or column:
      // P(0, 3) of patch j is P(0, 0) of patch j + 1, so writing a shared side once serves both.
      auto P = [&](int r, int c) -> Point& { return g.points[3 * i + size_t(r)][3 * j + size_t(c)]; };
      std::vector<const Node*> stops = element_children(*patches[j], "stop");
      for (size_t k = 0; k < stops.size(); ++k) {
        const Node& stop = *stops[k];
        // Sides run 0 top, 1 right, 2 bottom, 3 left. Below the first row the top side already
        // exists as the bottom of the patch above, so the first stop there describes the right
        // side: k = 0 gives side 1.
        size_t sideNum = i == 0 ? k : k + 1;
        int side = sideNum > 3 ? 3 : int(sideNum);
        const Attr* pa = stop.find_attr("path");
        std::string_view text = pa ? std::string_view(pa->value) : std::string_view();
        size_t at = 0;
        while (at < text.size() && is_xml_space(text[at])) ++at;
        char cmd = 'l';
        if (at < text.size() && (text[at] == 'l' || text[at] == 'L' || text[at] == 'c' || text[at] == 'C')) {
          cmd = text[at++];
          while (at < text.size() && is_xml_space(text[at])) ++at;
        }
        std::vector<Point> pts = parse_point_list(text.substr(at));
        bool firstPatch = j == 0;
        // Start corner of each side and the points a command writes.
        Point start = side == 0 ? P(0, 0) : side == 1 ? P(0, 3) : side == 2 ? P(3, 3) : P(3, 0);
        if (cmd == 'C' || cmd == 'c') {
          // All points of a relative curve are offset from the side's start corner, not from one
          // another.
          Point d = cmd == 'c' ? start : Point{0, 0};
          auto need = [&](size_t n) { return pts.size() >= n; };
          auto at_ = [&](size_t n) { return pts[n] + d; };
          if (side == 0) {
            if (!need(3)) return false;
            P(0, 1) = at_(0), P(0, 2) = at_(1), P(0, 3) = at_(2);
          } else if (side == 1) {
            if (!need(3)) return false;
            P(1, 3) = at_(0), P(2, 3) = at_(1), P(3, 3) = at_(2);
          } else if (side == 2) {
            // Beyond the first column the bottom side ends at a corner the left neighbour has
            // already set, so two inner points are enough. The left side likewise always ends at
            // the known top-left corner.
            if (!need(firstPatch ? 3 : 2)) return false;
            P(3, 2) = at_(0), P(3, 1) = at_(1);
            if (firstPatch) P(3, 0) = at_(2);
          } else {
            if (!need(2)) return false;
            P(2, 0) = at_(0), P(1, 0) = at_(1);
          }
        } else {
          bool rel = cmd == 'l';
          if (side == 0) {
            if (pts.empty()) return false;
            P(0, 3) = rel ? P(0, 0) + pts[0] : pts[0];
          } else if (side == 1) {
            if (pts.empty()) return false;
            P(3, 3) = rel ? P(0, 3) + pts[0] : pts[0];
          } else if (side == 2 && firstPatch) {
            if (pts.empty()) return false;
            P(3, 0) = rel ? P(3, 3) + pts[0] : pts[0];
          }
          // A straight side: its inner points at thirds.
          auto third = [](Point a, Point b, double t) { return a * (1 - t) + b * t; };
          if (side == 0) {
            P(0, 1) = third(P(0, 0), P(0, 3), 1.0 / 3);
            P(0, 2) = third(P(0, 0), P(0, 3), 2.0 / 3);
          } else if (side == 1) {
            P(1, 3) = third(P(0, 3), P(3, 3), 1.0 / 3);
            P(2, 3) = third(P(0, 3), P(3, 3), 2.0 / 3);
          } else if (side == 2) {
            P(3, 1) = third(P(3, 0), P(3, 3), 1.0 / 3);
            P(3, 2) = third(P(3, 0), P(3, 3), 2.0 / 3);
          } else {
            P(1, 0) = third(P(0, 0), P(3, 0), 1.0 / 3);
            P(2, 0) = third(P(0, 0), P(3, 0), 2.0 / 3);
          }
        }
        // A stop colours the corner where its side starts. Except in the very first patch, the
        // first stop's corner was already coloured by a neighbour and is skipped. In row 1, column
        // 0, stops k = 1 and k = 2 colour grid corners (2, 1) and (2, 0).
        if (sideNum <= 3 && (k > 0 || (i == 0 && j == 0))) {
          double rgb[3];
          if (stop_rgb(stop, rgb)) {
            size_t ci = side == 0 ? i : side == 1 ? i : i + 1;
            size_t cj = side == 0 ? j : side == 1 ? j + 1 : side == 2 ? j + 1 : j;
            g.colors[ci][cj] = {rgb[0], rgb[1], rgb[2], stop_alpha(stop)};
          }
        }
      }
      // Interior points of the Coons patch as a tensor patch.
      Point p00 = P(0, 0), p01 = P(0, 1), p02 = P(0, 2), p03 = P(0, 3), p10 = P(1, 0), p13 = P(1, 3),
            p20 = P(2, 0), p23 = P(2, 3), p30 = P(3, 0), p31 = P(3, 1), p32 = P(3, 2), p33 = P(3, 3);
      // The weights sum to 9 before the division, so moving all boundary points moves the interior
      // equally. This must follow the stop loop, as it needs all twelve boundary points.
      P(1, 1) = (p00 * -4 + (p01 + p10) * 6 - (p03 + p30) * 2 + (p31 + p13) * 3 - p33) * (1.0 / 9);
      P(1, 2) = (p03 * -4 + (p02 + p13) * 6 - (p00 + p33) * 2 + (p32 + p10) * 3 - p30) * (1.0 / 9);
      P(2, 1) = (p30 * -4 + (p31 + p20) * 6 - (p33 + p00) * 2 + (p01 + p23) * 3 - p03) * (1.0 / 9);
      P(2, 2) = (p33 * -4 + (p32 + p23) * 6 - (p30 + p03) * 2 + (p20 + p02) * 3 - p00) * (1.0 / 9);
    }
  }
  const double bw = box.xmax - box.xmin, bh = box.ymax - box.ymin;
  bool bboxUnits = trim(mesh.attr("gradientUnits")) == "objectBoundingBox";
  if (bboxUnits) {
    scale_points(g, bw, bh);
  } else {
    // Stretches the mesh so that its patch corners span the box; inner curve points are not
    // measured, so a bulging side may reach beyond it. With corners from x = 10 to 30 and a box
    // from 0 to 100, the factor is 5 and x = 20 lands at 50. A mesh with no width or height is
    // left alone, which avoids dividing by zero.
    double minx = g.points[0][0].x, maxx = minx, miny = g.points[0][0].y, maxy = miny;
    for (size_t r = 0; r < g.points.size(); r += 3)
      for (size_t c = 0; c < g.points[r].size(); c += 3) {
        const Point& p = g.points[r][c];
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
      }
    if (minx < maxx && miny < maxy) {
      double sx = bw / (maxx - minx), sy = bh / (maxy - miny);
      if (std::fabs(sx - 1) >= 1e-9 || std::fabs(sy - 1) >= 1e-9 || std::fabs(minx - box.xmin) >= 1e-9 ||
          std::fabs(miny - box.ymin) >= 1e-9) {
        translate_points(g, -minx, -miny);
        scale_points(g, sx, sy);
        translate_points(g, box.xmin, box.ymin);
      }
    }
  }
  // Applied after the fit, which would otherwise cancel the transform's scaling and translation.
  const std::string& gt = mesh.attr("gradientTransform");
  if (!gt.empty()) {
    Mat3 m = parse_transform(gt);
    for (auto& row : g.points)
      for (Point& p : row) p = m.apply(p.x, p.y);
  }
  // Bounding-box units start at the box corner already; only user-space points need the shift.
  if (!bboxUnits) translate_points(g, -box.xmin, -box.ymin);
  g.valid = true;
  return true;
}

// Uses squared distances, avoiding square roots. The two spans across two legs are divided by 4,
// so evenly spaced points weigh the same in all four terms.
double mesh_curve_measure(const Point p[4]) {
  auto sq = [](Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
  return 18 * std::max({sq(p[0], p[1]), sq(p[2], p[3]), sq(p[0], p[2]) / 4, sq(p[1], p[3]) / 4});
}

// De Casteljau's construction at the midpoint. Both halves contain the same point m, so they join
// without a gap.
std::pair<std::array<Point, 4>, std::array<Point, 4>> split_cubic_half(const Point p[4]) {
  Point m01 = (p[0] + p[1]) * 0.5, m12 = (p[1] + p[2]) * 0.5, m23 = (p[2] + p[3]) * 0.5;
  Point a = (m01 + m12) * 0.5, b = (m12 + m23) * 0.5, m = (a + b) * 0.5;
  return {{p[0], m01, a, m}, {m, b, m23, p[3]}};
}

void draw_mesh_curve(const Point p[4], const std::array<double, 4>& from, const std::array<double, 4>& to,
                     const MeshPixels& target) {
  RasterBudget budget;
  curve_rec(p, from, to, target, budget, 0);
}

void fill_tensor_patch(const TensorPatch& patch, const MeshPixels& target) {
  RasterBudget budget;
  tensor_rec(patch, target, budget, 0);
}

namespace {

bool rasterize_scaled(const Node& mesh, const Rect& box, double scale, std::vector<uint8_t>& rgba, int32_t& width,
                      int32_t& height) {
  MeshGeometry g;
  if (!read_mesh_geometry(mesh, box, g)) return false;
  // The points are relative to the box corner, so scaling about the origin keeps that corner at
  // pixel (0, 0).
  if (scale != 1) scale_points(g, scale, scale);
  width = std::max(1, static_cast<int32_t>(std::ceil((box.xmax - box.xmin) * scale)));
  height = std::max(1, static_cast<int32_t>(std::ceil((box.ymax - box.ymin) * scale)));
  rgba.assign(size_t(width) * size_t(height) * 4, 0);
  MeshPixels t{rgba.data(), width, height};
  // One budget is shared by all patches, so a patch that uses it up leaves later ones undrawn.
  RasterBudget budget;
  const size_t R = (g.points.size() - 1) / 3, C = (g.points[0].size() - 1) / 3;
  for (size_t i = 0; i < R; ++i)
    for (size_t j = 0; j < C; ++j) {
      TensorPatch tp;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) tp.points[size_t(4 * r + c)] = g.points[3 * i + size_t(r)][3 * j + size_t(c)];
      tp.colors = {g.colors[i][j], g.colors[i][j + 1], g.colors[i + 1][j], g.colors[i + 1][j + 1]};
      tensor_rec(tp, t, budget, 0);
    }
  return true;
}

}  // namespace

bool rasterize_mesh(const Node& mesh, const Rect& box, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) {
  return rasterize_scaled(mesh, box, 1, rgba, width, height);
}

double mesh_raster_scale(const Rect& box) {
  const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return 0;
  const double cap = double(kMaxMeshRasterPixels);
  auto pixels = [&](double s) { return std::max(1.0, std::ceil(w * s)) * std::max(1.0, std::ceil(h * s)); };
  if (pixels(1) <= cap) return 1;
  // Sizes in doubles, and no product of the sides: neither a long thin box
  // nor a huge one may overflow.
  double s = std::min(std::sqrt(cap) / (std::sqrt(std::ceil(w)) * std::sqrt(std::ceil(h))), cap / std::max(w, h));
  while (s > 0 && pixels(s) > cap) s *= 0.99;
  return s;
}

bool rasterize_mesh_bounded(const Node& mesh, const Rect& box, std::vector<uint8_t>& rgba, int32_t& width,
                            int32_t& height) {
  const double scale = mesh_raster_scale(box);
  return scale > 0 && rasterize_scaled(mesh, box, scale, rgba, width, height);
}

MeshImage mesh_image(const Node& mesh, const Rect& box) {
  MeshImage out;
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) return out;
  // Very large boxes are rasterised at a lower resolution; the image still
  // reports the box's size in user units.
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  if (!rasterize_mesh_bounded(mesh, box, rgba, w, h)) return out;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (size_t i = 0; i < px.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    // The raster holds straight alpha, so each pixel is premultiplied before it goes into the
    // image.
    px[i] = gfx::premultiply(gfx::ColorSetARGB(p[3], p[0], p[1], p[2]));
  }
  out.image = gfx::Image::MakeRaster(w, h, std::move(px));
  out.width = static_cast<int32_t>(std::clamp(std::ceil(box.xmax - box.xmin), 1.0, double(INT32_MAX)));
  out.height = static_cast<int32_t>(std::clamp(std::ceil(box.ymax - box.ymin), 1.0, double(INT32_MAX)));
  return out;
}

bool mesh_coons_patches(const Node& mesh, const Rect& box, std::vector<CoonsPatch>& out) {
  out.clear();
  MeshGeometry g;
  if (!read_mesh_geometry(mesh, box, g)) return false;
  // Undoes the shift to the box corner, because Coons patches are given in user space.
  translate_points(g, box.xmin, box.ymin);
  if (g.points.size() <= 3 || g.points[0].size() <= 3) return false;
  const size_t R = (g.points.size() - 1) / 3, C = (g.points[0].size() - 1) / 3;
  for (size_t i = 0; i < R; ++i)
    for (size_t j = 0; j < C; ++j) {
      auto P = [&](int r, int c) { return g.points[3 * i + size_t(r)][3 * j + size_t(c)]; };
      CoonsPatch p;
      p.points = {P(0, 0), P(0, 1), P(0, 2), P(0, 3), P(1, 3), P(2, 3),
                  P(3, 3), P(3, 2), P(3, 1), P(3, 0), P(2, 0), P(1, 0)};
      // Clockwise, to match the points: bottom-right comes before bottom-left, unlike the row
      // order in TensorPatch.
      p.colors = {g.colors[i][j], g.colors[i][j + 1], g.colors[i + 1][j + 1], g.colors[i + 1][j]};
      out.push_back(p);
    }
  return !out.empty();
}

}  // namespace svgscene

/*
 * Scatters dots at random around a point and puts them into the scene as one group. spray_dots
 * handles a single emission point; passing the same SprayKeys and vector to each call keeps two
 * dots of a stroke off the same position. spray_stroke then turns the collected dots into circles,
 * or into polygons through spray_dot_path, and inserts the group in one step. Which random numbers
 * are drawn depends on the settings and on dropped dots, so reordering the draws changes the spray
 * a given seed produces.
 */
#include "scene/geometry/spray.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/insert_step.h"
#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {
constexpr double kPi = 3.141592653589793;
// The fused multiply-add rounds once for both the product and the added half, so floor sees the
// closest value; 0.1236 becomes 0.124.
double round_milli(double v) { return std::floor(std::fma(v, 1000.0, 0.5)) / 1000.0; }

// Spreads all bits of a key into the low ones that the slot mask selects. Unmixed, those bits hold
// only y, and dots in one row would all start probing at the same slot.
uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

}  // namespace

void SprayKeys::grow() {
  std::vector<uint64_t> old = std::move(slots_);
  // The size starts at 1024 and doubles, so it stays a power of two, which the mask below relies
  // on.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (uint64_t stored : old) {
    if (stored == 0) continue;
    // Slots hold key + 1, so 1 is taken off to hash the same value as insert_packed. The keys are
    // already distinct and need no comparison here.
    size_t i = static_cast<size_t>(mix(stored - 1)) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = stored;
  }
}

bool SprayKeys::insert_packed(uint64_t key) {
  // This key is the position (-1, -1). Its stored form key + 1 would wrap to 0, the mark of an
  // empty slot, so a flag stands for it.
  if (key == ~uint64_t(0)) {
    if (has_last_key_) return false;
    return has_last_key_ = true;
  }
  // Grows before the table is more than half full (at the 513th key for 1024 slots), so probing
  // always reaches an empty slot. It also allocates the table on first use, before the mask is
  // taken.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(mix(key)) & mask;
  while (slots_[i] != 0) {
    if (slots_[i] == key + 1) return false;
    i = (i + 1) & mask;
  }
  slots_[i] = key + 1;
  ++count_;
  return true;
}

bool SprayKeys::insert(double x, double y) {
  // Positions are compared as the text "x|y" would be: -0 and 0 are one.
  if (x == 0) x = 0;
  if (y == 0) y = 0;
  constexpr double kLimit = 2147483647.0;
  // The range check comes before the casts because converting a double that doesn't fit into
  // int32_t is undefined.
  if (x == std::floor(x) && y == std::floor(y) && std::fabs(x) <= kLimit && std::fabs(y) <= kLimit) {
    const uint64_t hi = static_cast<uint32_t>(static_cast<int32_t>(x));
    // Going through uint32_t stops a negative y from extending its sign into the half that holds
    // x: (1, -1) packs to 0x1ffffffff.
    const uint64_t lo = static_cast<uint32_t>(static_cast<int32_t>(y));
    return insert_packed(hi << 32 | lo);
  }
  // The set's ordering can't cope with NaN; spray_dots drops positions that aren't finite before
  // it calls here.
  return far_.insert({x, y}).second;
}

double spray_width(const SprayParams& params, double scale) {
  if (params.width > 0) return params.width;
  if (!(scale > 0)) return 15;
  return std::max(10.0, 10 * scale);
}

std::string spray_colour(std::string_view fill, std::string_view stroke) {
  if (!fill.empty() && fill != "none") return std::string(fill);
  if (!stroke.empty() && stroke != "none") return std::string(stroke);
  return "#000000";
}

void spray_dots(const SprayParams& p, const SprayRandom& random, SprayKeys& used, std::vector<SprayDot>& dots,
                double cx, double cy, double width) {
  for (double v : {cx, cy, width, p.dot_width, p.dot_variance, p.direction, p.spread, p.edge_fade, p.opacity_var})
    if (!std::isfinite(v)) return;
  const double R = width / 2;
  const double spread = std::clamp(p.spread, 1.0, 360.0) * kPi / 180;
  const double direction = p.direction * kPi / 180;
  const int32_t attempts = std::max(p.density, 1);
  for (int32_t k = 0; k < attempts; ++k) {
    const double r1 = random();
    // The cone lies evenly around the direction: direction 0 and spread 90 give angles from -45 to
    // 45 degrees.
    const double angle = p.direction < 0 ? 2 * kPi * r1 : (r1 - 0.5) * spread + direction;
    const double r2 = random();
    // The square root spreads dots evenly over the area, as a ring's area grows with its radius.
    // For r2 = 0.25 the distance is 0.5 R when even, about 0.11 R for origin 1 and 0.71 R for
    // origin 2.
    const double dist = p.origin == 1 ? R * std::pow(r2, 1.6) : p.origin == 2 ? R * std::pow(r2, 0.25) : R * std::sqrt(r2);
    const double x = std::floor(cx + std::cos(angle) * dist + 0.5);
    const double y = std::floor(cy + std::sin(angle) * dist + 0.5);
    // insert comes last because it takes the position. A dropped dot has used two draws and isn't
    // tried again, so a call may add fewer dots than the density.
    if (!std::isfinite(x) || !std::isfinite(y) || !used.insert(x, y)) continue;
    SprayDot dot;
    dot.x = x;
    dot.y = y;
    double size = p.dot_width;
    if (p.dot_variance != 0) {
      // The lower bound stops at 0.5, so width 1 with variance 1 gives sizes between 0.5 and 2.
      const double lo = std::max(p.dot_width - p.dot_variance, 0.5);
      size = lo + random() * (p.dot_width + p.dot_variance - lo);
    }
    dot.size = std::floor(size * 4 + 0.5) / 4;
    if (p.rotate == 1 && p.shape != SprayShape::Circle) dot.rotation = std::floor(random() * 3600) / 10;
    double o = 1;
    if (R > 0 && p.edge_fade > 0) o = 1 - p.edge_fade * std::min(dist / R, 1.0);
    // The factor runs from 1 - opacity_var up to 1 + opacity_var; a product of 1 or more is
    // written as 1 below, and a very low one is raised to 0.05.
    if (p.opacity_var > 0) o *= 2 * random() * p.opacity_var + 1 - p.opacity_var;
    dot.opacity = o < 1 ? round_milli(std::clamp(o, 0.05, 1.0)) : 1;
    dots.push_back(dot);
  }
}

std::string spray_dot_path(const SprayDot& dot, SprayShape shape) {
  const double R = dot.size;
  std::vector<Point> v;
  // Adds corners on a circle of radius R. With y down, a start of -90 puts the first corner at the
  // top.
  auto ring = [&](int count, double start_deg, double step_deg) {
    for (int j = 0; j < count; ++j) {
      const double a = (start_deg + step_deg * j) * kPi / 180;
      v.push_back({R * std::cos(a), R * std::sin(a)});
    }
  };
  switch (shape) {
    case SprayShape::Triangle: ring(3, -90, 120); break;
    case SprayShape::Diamond: ring(4, 0, 90); break;
    case SprayShape::Star:
      for (int j = 0; j < 10; ++j) {
        const double a = (-90 + 36.0 * j) * kPi / 180, r = j % 2 == 0 ? R : 0.45 * R;
        v.push_back({r * std::cos(a), r * std::sin(a)});
      }
      break;
    case SprayShape::Cross: {
      const double a = 0.34 * R;
      v = {{-a, -R}, {a, -R}, {a, -a}, {R, -a}, {R, a},  {a, a},
           {a, R},   {-a, R}, {-a, a}, {-R, a}, {-R, -a}, {-a, -a}};
      break;
    }
    case SprayShape::Hexagon: ring(6, 0, 60); break;
    // The square has its corners on the diagonals, so the size is half its diagonal, not half its
    // side.
    default: ring(4, 45, 90); break;
  }
  const double rho = dot.rotation * kPi / 180;
  const double c = std::cos(rho), s = std::sin(rho);
  std::string d;
  for (size_t j = 0; j < v.size(); ++j) {
    d += j == 0 ? 'M' : 'L';
    // The corner is turned about the dot's own centre first and moved to its position afterwards.
    d += fmt_milli(dot.x + v[j].x * c - v[j].y * s);
    d += ',';
    d += fmt_milli(dot.y + v[j].x * s + v[j].y * c);
  }
  d += 'Z';
  return d;
}

SprayResult spray_stroke(Scene& scene, uint64_t parent, size_t index, const std::vector<SprayDot>& dots,
                         std::string_view colour, SprayShape shape, const IdSource& make_id, double opacity) {
  SprayResult r;
  // Checked before make_id is called, so an empty spray uses up no id.
  if (dots.empty() || !scene.find(parent)) return r;
  Node group = make_element("g", {{"id", make_id()},
                                  {"fill", std::string(colour)},
                                  {"stroke", "none"}});
  if (opacity < 1) group.attrs.push_back(make_attr("fill-opacity", fmt_short(opacity)));
  group.children.reserve(dots.size());
  for (const SprayDot& dot : dots) {
    Node el = shape == SprayShape::Circle
                  ? make_empty_element("circle", {{"cx", fmt_short(dot.x)}, {"cy", fmt_short(dot.y)}, {"r", fmt_short(dot.size)}})
                  : make_empty_element("path", {{"d", spray_dot_path(dot, shape)}});
    if (dot.opacity < 1) el.attrs.push_back(make_attr("fill-opacity", fmt_short(dot.opacity)));
    group.children.push_back(std::move(el));
  }
  const uint64_t nid = insert_as_one_step(scene, "Spray", parent, index, std::move(group), 0, false);
  // An id of 0 means nothing was inserted; the result then keeps ok false.
  if (nid == 0) return r;
  r.ok = true;
  r.nid = nid;
  r.label = "Spray";
  return r;
}

}  // namespace svgscene

// Brush definitions and the layout of stamps along a spine.
#include <algorithm>
#include <cmath>

#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/numfmt.h"

namespace svgscene {

// Text that matches no keyword, the empty string included, selects Fixed, which
// layout_brush_stamps handles in its final spacing branch.
BrushSpacing parse_brush_spacing(std::string_view t) {
  if (t == "count") return BrushSpacing::Count;
  if (t == "fit") return BrushSpacing::Fit;
  if (t == "scale") return BrushSpacing::Scale;
  if (t == "fit-rand") return BrushSpacing::FitRand;
  if (t == "scale-rand") return BrushSpacing::ScaleRand;
  return BrushSpacing::Fixed;
}

BrushCycle parse_brush_cycle(std::string_view t) {
  if (t == "random") return BrushCycle::Random;
  if (t == "cycle") return BrushCycle::Cycle;
  return BrushCycle::All;
}

BrushRotation parse_brush_rotation(std::string_view t) {
  if (t == "rotate" || t == "step") return BrushRotation::Rotate;
  if (t == "vibra" || t == "vibrate") return BrushRotation::Vibra;
  return BrushRotation::Off;
}

// Maps the four corners rather than two opposite ones, because under a rotation or skew any corner
// can become the extreme one. An empty rect yields a default Rect.
Rect transformed_bounds(const Rect& rect, const Mat3& m) {
  Rect out;
  if (rect.empty()) return out;
  out.add(m.apply(rect.xmin, rect.ymin));
  out.add(m.apply(rect.xmax, rect.ymin));
  out.add(m.apply(rect.xmax, rect.ymax));
  out.add(m.apply(rect.xmin, rect.ymax));
  return out;
}

// BrushStamp::index counts into this filtered list, not into def.markups, since empty entries are
// dropped. The single def.markup serves only when no entry is left.
std::vector<std::string> brush_markups(const BrushDef& def) {
  std::vector<std::string> out;
  for (const std::string& m : def.markups)
    if (!m.empty()) out.push_back(m);
  if (out.empty() && !def.markup.empty()) out.push_back(def.markup);
  return out;
}

// Interpolates linearly between neighbouring positions and holds the end values outside them. With
// positions 0, 0.5, 1 and values 0, 1, 0.5, t = 0.75 lies halfway through the second span and
// gives 0.75. A NaN t fails the first comparison and gets the front value.
double velocity_at(const VelocityProfile& p, double t) {
  if (!p.usable()) return 0;
  const std::vector<double>& pos = p.positions;
  const std::vector<double>& val = p.values;
  if (!(t > pos.front())) return val.front();
  if (t >= pos.back()) return val.back();
  size_t k = 1;
  while (k < pos.size() && !(t <= pos[k])) ++k;
  if (k >= pos.size()) return val.back();
  const double span = pos[k] - pos[k - 1];
  const double f = span > 0 ? (t - pos[k - 1]) / span : 0;
  return std::clamp(val[k - 1] + (val[k] - val[k - 1]) * f, 0.0, 1.0);
}

namespace {

constexpr double kPi = 3.141592653589793;

// The 32-bit xorshift generator every variation draws from.
class Xorshift {
 public:
  // A zero state would stay zero through every shift and xor, so a zero seed is replaced by a
  // fixed non-zero one.
  explicit Xorshift(uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 4294967296.0;
  }
  double signed_next() { return 2 * next() - 1; }

 private:
  uint32_t state_;
};

// Rounds to thousandths with halves going up: 2.0625 becomes 2.063 and -2.0625 becomes -2.062. The
// fma rounds once, so the product is not rounded before the half is added.
double round_milli(double v) { return std::floor(std::fma(v, 1000.0, 0.5)) / 1000.0; }

}  // namespace

// Works in two passes: first the distances along the spine with a size factor for each, then one
// transform per distance. The same seed repeats the same layout because the draws keep a fixed
// order: gaps, then per stamp offset, rotation, scale, opacity and art index. Adding or moving a
// draw changes the stamps after it.
std::vector<BrushStamp> layout_brush_stamps(const ArcSampler& spine, const ArtBox& box, const BrushDef& def,
                                            const VelocityProfile* profile, size_t most) {
  std::vector<BrushStamp> out;
  const double L = spine.length();
  // The negated comparison also turns away a NaN length. A box with one zero side still passes.
  if (!(L > 0) || !std::isfinite(L) || (box.w == 0 && box.h == 0) || most == 0) return out;
  const size_t bound = std::min(most, kMaxBrushStamps);
  for (double v : {box.x, box.y, box.w, box.h})
    if (!std::isfinite(v)) return out;
  const double G = def.scale > 0 ? def.scale : 1;
  // Without a spacing of its own the brush gets its longer scaled side plus a quarter: a 20 by 10
  // box at scale 2 gives 50.
  double S = def.spacing > 0 ? def.spacing : G * std::max(box.w, box.h) * 1.25;
  if (!(S >= 0.5) || !std::isfinite(S)) S = 0.5;
  const bool profile_ok = profile && profile->usable();
  const bool for_size = profile_ok && def.size_velocity != 0;
  const bool for_opacity = profile_ok && def.opacity_velocity != 0;
  Xorshift rng(def.seed);

  std::vector<double> dist, factor;
  const int32_t type = static_cast<int32_t>(def.space_type);
  // Tests the numeric values of BrushSpacing, so reordering that enum changes which modes come
  // here.
  if (type >= 2 && type <= 5) {
    double q = S * (1 + def.adjust_fit / 100);
    if (!(q >= 0.5) || !std::isfinite(q)) q = 0.5;
    // Rounds to the nearest whole number of intervals: a length of 100 with q = 30 gives 3 gaps of
    // 33.33 and so 4 stamps.
    const double raw = std::floor(L / q + 0.5);
    // Below the bound of its own, the intervals of a lowered one (one stamp
    // more than they are).
    const size_t intervals = bound >= kMaxBrushStamps ? kMaxBrushFitIntervals : std::max<size_t>(bound - 1, 1);
    // Clamped while still a double, since a huge ratio would not fit the integer type.
    const size_t n = static_cast<size_t>(std::clamp(raw, 1.0, static_cast<double>(intervals)));
    std::vector<double> gap(n, L / static_cast<double>(n));
    if (def.space_type == BrushSpacing::FitRand || def.space_type == BrushSpacing::ScaleRand) {
      std::vector<double> g(n);
      double sum = 0;
      // Weights lie between 0.5 and 1.5 and are then scaled to add up to L: weights 0.6 and 1.4
      // over a length of 100 give gaps of 30 and 70.
      for (double& v : g) sum += (v = rng.next() + 0.5);
      if (sum > 0)
        for (size_t j = 0; j < n; ++j) gap[j] = g[j] * L / sum;
    }
    const bool scaled = def.space_type == BrushSpacing::Scale || def.space_type == BrushSpacing::ScaleRand;
    double acc = 0;
    for (size_t i = 0; i <= n; ++i) {
      // The last stamp takes L itself, as the accumulated sum may miss it by rounding.
      dist.push_back(i == n ? L : acc);
      if (i < n) acc += gap[i];
      // Size follows the gap after the stamp: a gap of 33.33 at S = 30 gives 1.111. The last stamp
      // has no gap after it and reuses the one before.
      factor.push_back(scaled ? gap[std::min(i, n - 1)] / S : 1);
    }
  } else if (def.space_type == BrushSpacing::Count) {
    if (def.count >= 2) {
      // More than the bound: that many, from end to end.
      const size_t count = std::min(static_cast<size_t>(def.count), bound);
      const double last = static_cast<double>(count) - 1;
      for (size_t i = 0; i < count; ++i) dist.push_back(L * static_cast<double>(i) / last);
    } else {
      // One stamp at the start; the formula above would divide by zero for a count of 1.
      dist.push_back(0);
    }
  } else {
    const bool bySpeed = profile_ok && def.spacing_velocity != 0;
    double d = 0;
    while (d <= L && dist.size() < bound) {
      dist.push_back(d);
      if (bySpeed) {
        const double s = S * (1 + def.spacing_velocity / 100 * velocity_at(*profile, d / L));
        // The floor of 0.5 keeps d advancing when the velocity term brings the step to zero or
        // below.
        d += (s >= 0.5 && std::isfinite(s)) ? s : 0.5;
      } else {
        // Multiplied afresh instead of added up, so rounding errors do not accumulate along a long
        // spine.
        d = static_cast<double>(dist.size()) * S;
      }
    }
    // Stopped by the bound short of the end: the stamps spread over the
    // whole spine, their gaps widened alike (the last at the end).
    if (d <= L && dist.size() >= 2 && dist.back() > 0) {
      // With L = 100, S = 10 and a bound of 5, the stamps at 0 to 40 are widened by 2.5 to 0, 25,
      // 50, 75, 100.
      const double widen = L / dist.back();
      for (double& at : dist) at *= widen;
      dist.back() = L;
    }
  }
  factor.resize(dist.size(), 1);

  const std::vector<std::string> arts = brush_markups(def);
  const size_t m = arts.size();
  const double px0 = box.x + box.w * def.rot_center_x / 100;
  // The vertical percentage counts from the bottom edge upwards: 0 is box.y + box.h and 100 is
  // box.y.
  const double py0 = box.y + box.h * (1 - def.rot_center_y / 100);
  // Written last in the transform list and so applied first: it brings the pivot to the origin,
  // about which the scale and rotation then act.
  const std::string closing = " translate(" + fmt_short(round_milli(-px0)) + "," + fmt_short(round_milli(-py0)) + ")";
  const double probe = std::max(S / 10, 0.5);
  auto direction = [&](double d) {
    const Point a = spine.point_at(std::max(d - probe, 0.0));
    const Point b = spine.point_at(std::min(d + probe, L));
    return std::atan2(b.y - a.y, b.x - a.x) * 180 / kPi;
  };
  const bool faded = !(def.fade_start == 1 && def.fade_end == 1);
  size_t c = 0;
  out.reserve(dist.size());
  for (size_t i = 0; i < dist.size(); ++i) {
    const double d = dist[i];
    Point p = spine.point_at(d);
    const double vel = (for_size || for_opacity) ? velocity_at(*profile, d / L) : 0;
    bool have_theta = false;
    double theta = 0;
    if (def.offset_jitter != 0) {
      theta = direction(d);
      have_theta = true;
      const double j = rng.signed_next() * def.offset_jitter;
      const double rad = theta * kPi / 180;
      // Moves the stamp along the normal (-sin, cos) of the spine, so the jitter does not shift it
      // along its path.
      p.x -= std::sin(rad) * j;
      p.y += std::cos(rad) * j;
    }
    BrushStamp st;
    std::string& t = st.transform;
    t.reserve(64 + closing.size());
    t += "translate(";
    t += fmt_milli(p.x);
    t += ',';
    t += fmt_milli(p.y);
    t += ')';
    double r = def.follow ? (have_theta ? theta : direction(d)) : 0;
    if (def.rot_style == BrushRotation::Rotate) r += def.rot_step * static_cast<double>(i);
    else if (def.rot_style == BrushRotation::Vibra) r += rng.signed_next() * def.rot_jitter;
    if (r != 0) {
      t += " rotate(";
      t += fmt_milli(r);
      t += ')';
    }
    double f = 1;
    if (faded) f = std::clamp(def.fade_start + (def.fade_end - def.fade_start) * std::clamp(d / L, 0.0, 1.0), 0.0, 1.0);
    double z = G * factor[i];
    // Fading shrinks the stamp as well, but not below a twentieth; the opacity further down uses f
    // without that floor.
    if (f != 1) z = std::max(f, 0.05) * z;
    if (def.scale_jitter != 0) z *= 1 + rng.signed_next() * def.scale_jitter / 100;
    if (for_size) z *= std::max(1 - def.size_velocity / 100 * vel, 0.05);
    if (z != 1) {
      t += " scale(";
      t += fmt_milli(z);
      t += ')';
    }
    const double oj = def.opacity_jitter != 0 ? rng.signed_next() * def.opacity_jitter / 100 : 0;
    t += closing;
    if (def.fade_start != 1 || def.fade_end != 1 || oj != 0 || for_opacity) {
      double o = f;
      if (oj != 0) o = std::clamp(o * (1 + oj), 0.0, 1.0);
      if (for_opacity) o = std::clamp(o * (1 - def.opacity_velocity / 100 * vel), 0.0, 1.0);
      st.opacity = round_milli(o);
    }
    if (m >= 2) {
      if (def.cycle == BrushCycle::Random) {
        st.index = static_cast<int32_t>(std::min(static_cast<size_t>(rng.next() * static_cast<double>(m)), m - 1));
      } else if (def.cycle == BrushCycle::Cycle) {
        st.index = static_cast<int32_t>(c);
      }
    }
    // Counts in all cycle modes and wraps after the last art; with no art or one it returns to 0
    // each time.
    if (++c >= m) c = 0;
    // A number that is not finite (from the definition or the profile) makes
    // no stamps at all rather than one written as 0.
    for (double v : {p.x, p.y, r, z, st.opacity})
      if (!std::isfinite(v)) return {};
    out.push_back(std::move(st));
  }
  return out;
}

}  // namespace svgscene

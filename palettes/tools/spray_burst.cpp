/*
 * Works out one preview burst as plain numbers, without painting. sprayBurst first fixes the disc,
 * the cone, the stamp radius and the count, then places the stamps one by one from a single
 * generator; sprayStampPolygon turns a placed stamp into an outline. The order of the random draws
 * is part of the result, so moving one changes the picture for a given seed.
 */
#include "palettes/tools/spray_burst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vxm::palettes {

VXMSprayRandom::VXMSprayRandom(int64_t seed) {
  state_ = uint64_t(seed) * 6364136223846793005ULL + 1;
  // Zero is a fixed point of the xorshift steps: from it every draw would be 0.
  if (state_ == 0) state_ = 0x9E3779B97F4A7C15ULL;
}

double VXMSprayRandom::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // The top 53 bits scaled by 2^-53 fit a double exactly, so 1 is never reached.
  return double((state_ * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
}

namespace {

// Below 0.05, or not a number, gives 0.05; above 1 gives 1.
double spray_burst_alpha(double a) { return !(a >= 0.05) ? 0.05 : std::min(a, 1.0); }

}  // namespace

VXMSprayBurst sprayBurst(const VXMSpraySettings& s, double w, double h) {
  constexpr double pi = std::numbers::pi;
  VXMSprayBurst b;
  b.discRadius = std::min(w, h) * 0.5 - 3;
  // Written as a negation so that NaN also ends here, with no stamps.
  if (!(b.discRadius > 2)) return b;
  const double R = b.discRadius;
  VXMSprayRandom random(s.seed);
  const bool allAround = s.direction == "all";
  const double direction = sprayDirectionAngle(s.direction) * pi / 180;
  const double cone = s.spread >= 1 ? std::min(s.spread, 360.0) * pi / 180 : pi / 180;
  // The exponent shapes a uniform draw: 0.25 lands at 0.5 R for an even disc, 0.11 R for "center"
  // and 0.71 R for "edges".
  const double exponent = s.origin == "center" ? 1.6 : s.origin == "edges" ? 0.25 : 0.5;
  const double half = s.size * 0.5;
  const double relative = half >= 1 ? s.dot_size / half : s.dot_size;
  // Size 15 and dot size 1 give 1 / 7.5 = 0.133, so R = 24 makes stamps of radius 3.2.
  b.stampRadius = std::max(R * (relative < 0.5 ? std::max(relative, 0.02) : 0.5), 0.8);
  double count = s.density * 3;
  if (!(count >= 8)) count = 8;
  count = std::min(count, 180.0);
  const int stamps = int(count);
  const double cx = w / 2, cy = h / 2;
  b.groupAlpha = spray_burst_alpha(s.opacity);
  b.stamps.reserve(size_t(stamps));
  for (int i = 0; i < stamps; ++i) {
    const double u1 = random.next();
    const double theta = allAround ? u1 * 2 * pi : direction + cone * (u1 - 0.5);
    const double d = R * std::pow(random.next(), exponent);
    double a = 1 - std::min(d / R, 1.0) * s.edge_fade;
    // Draws a number only when variation is on, so switching it on shifts the draws of later
    // stamps too.
    if (s.opacity_var > 0) a *= 1 - s.opacity_var + 2 * random.next() * s.opacity_var;
    VXMSprayStamp stamp;
    stamp.alpha = spray_burst_alpha(a);
    stamp.rotation = s.rotate == "random" ? random.next() * 360 : 0;
    stamp.x = cx + std::cos(theta) * d;
    stamp.y = cy + std::sin(theta) * d;
    b.stamps.push_back(stamp);
  }
  return b;
}

std::vector<gfx::Point> sprayStampPolygon(std::string_view shape, double x, double y, double r, double rotation) {
  if (shape == "circle") return {};
  std::vector<gfx::Point> local;
  const auto at = [&](double degrees, double dist) {
    const double a = degrees * std::numbers::pi / 180;
    local.push_back({dist * std::cos(a), dist * std::sin(a)});
  };
  if (shape == "diamond") {
    for (double a : {0.0, 90.0, 180.0, 270.0}) at(a, r);
  } else if (shape == "triangle") {
    for (double a : {-90.0, 30.0, 150.0}) at(a, r);
  } else if (shape == "hexagon") {
    for (int k = 0; k < 6; ++k) at(60.0 * k, r);
  } else if (shape == "star") {
    // Ten vertices from the top, outer and inner in turn.
    for (int k = 0; k < 10; ++k) at(36.0 * k - 90, k % 2 == 0 ? r : 0.45 * r);
  } else if (shape == "cross") {
    const double a = 0.34 * r;
    local = {{-a, -r}, {a, -r}, {a, -a}, {r, -a}, {r, a},   {a, a},
             {a, r},   {-a, r}, {-a, a}, {-r, a}, {-r, -a}, {-a, -a}};
  } else {
    for (double a : {45.0, 135.0, 225.0, 315.0}) at(a, r);
  }
  const double phi = rotation * std::numbers::pi / 180;
  const double c = std::cos(phi), s = std::sin(phi);
  std::vector<gfx::Point> out;
  out.reserve(local.size());
  for (const gfx::Point& p : local) out.push_back({x + c * p.x - s * p.y, y + s * p.x + c * p.y});
  return out;
}

}  // namespace vxm::palettes

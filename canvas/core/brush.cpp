/*
 * Works without stored state: the dot pattern is seeded from the point index alone, so equal
 * arguments give equal dots.
 */
#include "canvas/core/brush.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

double vxmBrushRingCursorPoints(double diameter, double scale, double bs) {
  if (!(bs > 0)) return 0;
  const double pts = diameter * scale / bs;
  return std::isfinite(pts) && pts >= 3 && pts <= 124 ? pts : 0;
}

size_t vxmSprayPreviewStride(size_t n) { return std::max<size_t>(1, n / 400); }

std::vector<gfx::Point> vxmSprayDotOffsets(size_t h, double radius, double bs) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<gfx::Point> dots;
  dots.reserve(8);
  uint32_t t = uint32_t(uint32_t(h) * 0x9E3779B1u) ^ 0x9E3779B9u;
  for (int i = 0; i < 8; ++i) {
    t = t * 1664525u + 1013904223u;
    const double angle = double(t >> 8) / 16777216.0 * 2 * kPi;
    t = t * 1664525u + 1013904223u;
    // The square root spreads the dots evenly over the disc's area; a linear draw would crowd them
    // towards the centre.
    const double dist = bs * radius * std::sqrt(double(t >> 8) / 16777216.0);
    dots.push_back({dist * std::cos(angle), dist * std::sin(angle)});
  }
  return dots;
}

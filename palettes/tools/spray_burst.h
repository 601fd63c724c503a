// The Spray palette's preview burst without a canvas: where each stamp of
// one burst lands, how large and how opaque it is, and the outline of a
// stamp's shape. A generator of its own (xorshift64*, seeded from the
// settings' seed), so the same settings draw the same picture. Plain C++.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/geometry.h"
#include "palettes/tools/spray_store.h"

namespace vxm::palettes {

// xorshift64* with the state seeded as seed × 6364136223846793005 + 1.
class VXMSprayRandom {
 public:
  explicit VXMSprayRandom(int64_t seed);
  double next();  // [0, 1)

 private:
  uint64_t state_;
};

struct VXMSprayStamp {
  double x = 0, y = 0;
  double rotation = 0;  // degrees
  double alpha = 1;     // the stamp's own opacity (fade and variation), without the group's
  bool operator==(const VXMSprayStamp&) const = default;
};

struct VXMSprayBurst {
  double discRadius = 0;   // R; nothing is drawn when it is not above 2
  double stampRadius = 0;
  double groupAlpha = 1;
  std::vector<VXMSprayStamp> stamps;  // in drawing order
};

// At most 180 stamps, at least 8.
VXMSprayBurst sprayBurst(const VXMSpraySettings& s, double width, double height);

// A stamp's outline: empty for "circle" (a circle of the radius); else the
// closed polygon's vertices, turned by the rotation (degrees) round (x, y).
// Unknown shapes draw as "square".
std::vector<gfx::Point> sprayStampPolygon(std::string_view shape, double x, double y, double radius,
                                          double rotation);

}  // namespace vxm::palettes

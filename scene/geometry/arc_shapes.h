// Arcs made into cubics with the part that does not depend on where they
// lie kept, for callers that make the same arcs again at other places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

// What arc_to_cubics reads from an arc's half chord ((start - end) / 2),
// radii, rotation and flags alone: the same for every arc of those inputs,
// wherever it lies.
struct ArcShape {
  double cphi = 1, sphi = 0, rx = 0, ry = 0, cxp = 0, cyp = 0, t = 0;
  bool followable = false;  // false: the arc is drawn as its chord
  int segments = 0;
  // cos and sin of the segments' end angles, the first's start first.
  double cos[5] = {}, sin[5] = {};
};

// arc_to_cubics that keeps the shapes of the arcs it made, so that an arc
// of the same shape inputs as one before (a moved rect's corners, a moved
// circle) makes only its place: the same cubics, bit for bit. Holds at most
// kMaxShapes shapes (it starts again when full): a panel description's
// lanes keep one each, up to twelve, so that is at most 3.3 MB a lane.
class ArcShapeMemo {
 public:
  static constexpr size_t kMaxShapes = size_t(1) << 13;
  void arc_to_cubics(Point start, bool large_arc, bool sweep, Point end, std::vector<CubicSeg>& out, double rx,
                     double ry, double rotation_deg);
  void clear();
  size_t size() const { return size_; }
  // Arcs whose shape was made, and arcs whose shape was taken as kept.
  size_t made() const { return made_; }
  size_t reused() const { return reused_; }

 private:
  struct Key {
    uint64_t bits[5];
    unsigned flags;
    bool used;
    bool operator==(const Key&) const = default;
  };
  // An open table (linear probing) at most half full: keys_ and shapes_
  // side by side, the keys apart so that a probe reads keys only.
  static size_t hash(const Key& k);
  std::vector<Key> keys_;
  std::vector<ArcShape> shapes_;
  size_t size_ = 0;
  size_t made_ = 0, reused_ = 0;
};

}  // namespace svgscene

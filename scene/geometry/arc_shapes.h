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
// lanes keep one each, up to twelve, so that is at most 1.7 MB a lane.
class ArcShapeMemo {
 public:
  static constexpr size_t kMaxShapes = size_t(1) << 13;
  void arc_to_cubics(Point start, bool large_arc, bool sweep, Point end, std::vector<CubicSeg>& out, double rx,
                     double ry, double rotation_deg);
  void clear();
  size_t size() const { return entries_.size(); }
  // Arcs whose shape was made, and arcs whose shape was taken as kept.
  size_t made() const { return made_; }
  size_t reused() const { return reused_; }

 private:
  struct Key {
    uint64_t bits[5];
    unsigned flags;
    bool operator==(const Key&) const = default;
  };
  // A kept shape beside its key, three cache lines (a probe that finds its
  // key finds the shape there too).
  struct alignas(64) Entry {
    Key key;
    ArcShape shape;
  };
  // The entries in the order they were made (a lane that meets the same
  // elements in the same order again reads them in a stream), found
  // through an open table (linear probing, at most half full) of small
  // slots: an entry's index + 1 (0: free) and its hash's high half, which
  // a probe compares before it reads the entry.
  struct Slot {
    uint32_t entry;
    uint32_t tag;
  };
  static uint64_t hash(const Key& k);
  // The entry of the key, added (its shape still to make) when there is none.
  size_t find_or_add(const Key& key, bool& added);
  void grow();
  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  size_t next_ = 0;  // the entry after the one last used
  size_t made_ = 0, reused_ = 0;
};

}  // namespace svgscene

// The hit index: the canvas's picking questions about one scene (topmost
// object under a point, every object under it from the top down, objects a
// rectangle touches), answered from one entry per pickable element and a
// bounding-volume hierarchy over them. As an observer of its scene it learns
// what every commit, undo, redo and rollback touched, and brings itself up
// to date at the start of the next query: entries of touched elements are
// recomputed in place and the boxes refitted; anything else (structure,
// groups, layers, what uses show) rebuilds. Every answer is the one a fresh
// build would give. Main thread only; queries update caches.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/core/scene.h"
#include "scene/structure/hit_entries.h"

namespace svgscene {

enum HitKind : int32_t {
  kHitNone = 0,
  kHitFill = 1,
  kHitStroke = 2,
  kHitBBox = 3,
  kHitArea = 4,
};
// "none", "fill", "stroke", "bbox", "area"; "?" for anything else.
const char* hit_kind_name(int32_t kind);

struct HitNode {
  Rect box;
  int32_t left = -1;
  int32_t right = -1;
  uint32_t first = 0;
  uint32_t count = 0;
};

struct HitQuery {
  bool use_target = true;  // answer what selecting selects, not the element
  double zoom = 1;         // world-to-view scale
  double tolerance = 3;    // view pixels
  bool strokes = true;
  bool area = true;        // closed unfilled stroked shapes by their inside
  // Rectangle queries: an entry counts when what it paints meets the
  // rectangle (an edge of its outline within its stroke's reach, the
  // rectangle inside its fill; images and uses by their box), not when its
  // box merely touches it (the marquee: two shapes whose boxes reach over it
  // and whose paint does not are not taken).
  bool shapes = false;
};

struct HitResult {
  uint64_t key = 0;  // target or nid
  uint64_t nid = 0;
  int32_t kind = kHitNone;
  bool operator==(const HitResult&) const = default;
};

class HitIndex : public UndoObserver {
 public:
  // Nothing is computed until the first query; the owner registers the
  // index with the scene.
  explicit HitIndex(Scene* scene);

  void build() const;
  // Brings the index up to date now, as the next query would (a caller
  // that has time before the first click: a path of a million segments
  // takes a good part of a second to index).
  void prepare() const { refresh(); }
  // The topmost hit at a world point (area hits only when nothing else is
  // hit); all zeros for a miss.
  HitResult hit_test(Point world, const HitQuery& q) const;
  // Every hit at the point, topmost first, one per key; no area hits.
  std::vector<HitResult> hit_test_all(Point world, const HitQuery& q) const;
  // Keys of every entry whose box touches the rectangle (with shapes, whose
  // paint meets it), bottom first, each once. Only use_target and shapes are
  // read.
  std::vector<uint64_t> hit_test_rect(const Rect& world, const HitQuery& q) const;

  void on_change(const ChangeSet& changes, int kind, const TouchedNids& touched) override;

  const std::vector<HitEntry>& entries() const {
    refresh();
    return entries_;
  }
  // Full builds so far (a test of the refresh in place).
  size_t build_count() const { return builds_; }

 private:
  // What point queries read before touching an entry: the world box of its
  // geometry (no margin) and how far a stroke test may reach beyond it.
  struct Probe {
    Rect tight;
    double half_width = 0;  // local units; negative: not stroked
    double scale = 1;
    double stretch = 1;     // bound of the world length of a local unit
  };

  void refresh() const;
  int32_t build_node(uint32_t first, uint32_t count, int depth) const;
  static Probe probe_of(const HitEntry& e);
  // Recomputes the boxes above the entry's leaf.
  void refit(uint32_t entry) const;
  // The entries whose box holds the point and that the query can hit there,
  // in no particular order.
  void candidates_at(Point p, const HitQuery& q, std::vector<uint32_t>& out) const;
  int32_t test_entry(const HitEntry& e, Point p, const HitQuery& q) const;
  bool test_area(const HitEntry& e, Point p) const;
  // Whether what the entry paints meets the world rectangle.
  static bool meets_rect(const HitEntry& e, const Rect& r);
  HitResult result_of(const HitEntry& e, int32_t kind, const HitQuery& q) const;

  Scene* scene_;
  mutable std::unordered_map<uint64_t, uint32_t> nid_map_;
  mutable std::vector<HitEntry> entries_;
  mutable std::vector<Rect> boxes_;  // entries_[i].box, packed for the tree walks
  mutable std::vector<Probe> probes_;
  mutable std::vector<HitNode> nodes_;
  mutable std::vector<int32_t> parent_;   // of each node; -1 for the root
  mutable std::vector<int32_t> leaf_of_;  // the leaf holding each entry
  mutable std::vector<uint32_t> scratch_;
  mutable std::vector<uint32_t> order_;
  mutable int32_t root_ = -1;
  mutable bool paint_ordered_ = true;  // entries_ by rising draw order
  mutable bool built_ = false;
  mutable bool rebuild_ = true;
  mutable std::set<uint64_t> dirty_;
  mutable size_t builds_ = 0;
  // What the bounds of uses read at the last build: an edit of one of these
  // elements, or of an id uses refer to, changes other entries too.
  mutable std::unordered_set<uint64_t> use_read_;
  mutable std::unordered_map<std::string, uint64_t> use_refs_;
  mutable std::unordered_map<uint64_t, std::string> use_ref_owners_;
};

}  // namespace svgscene

// What the hit index can pick and what it keeps for each pickable element:
// a walk in painting order carries the world matrix (each element's
// transform about its transform-origin, as drawn), visibility, lock,
// selection target and paint down the tree and makes one entry per visible,
// unlocked shape, image and use. Text gets no entries (the canvas tests text
// itself); clipping, masks, opacity and markers play no part.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

class Scene;

// The paint state inherited down the tree.
struct Paint {
  bool fill_none = false;
  bool even_odd = false;
  bool stroke = false;
  double stroke_width = 1.0;
  bool non_scaling = false;
};

struct HitEntry {
  uint64_t nid = 0;
  uint64_t target = 0;      // what selecting this element selects
  uint32_t draw_order = 0;  // higher is painted later
  uint32_t tag = 0;
  bool box_kind = false;    // image and use: hit by their box alone
  bool fill = false;
  bool closed = false;
  bool even_odd = false;
  bool stroke = false;
  double half_width = 0;    // local units
  Mat3 world;
  Mat3 inverse;             // identity when world is singular
  double scale = 1;         // √max(|det world|, 1e-12)
  Rect box;                 // world box for culling and rectangle queries
  Rect shape_box;           // local bounds of the geometry
  std::vector<std::vector<Point>> polylines;
  Rect local_box;           // of the polylines: a quick rejection before the point tests
  // Huge geometry (is_huge_geometry): the digest and length of the text the
  // polylines were made of; an edit that leaves the text alone (a move
  // through the transform) keeps them. 0 for any other entry.
  uint64_t text_fingerprint = 0;
  size_t text_size = 0;
};

// Ids of the document (the first element in pre-order keeps an id), the
// bounds of use elements computed so far, and what those bounds read, so
// that an edit of a referenced element or of a referenced id is noticed.
struct UseContext {
  std::map<std::pair<const Node*, int>, Rect> bounds;  // by use element and depth
  std::unordered_set<uint64_t> read;                    // nids that use bounds depend on
  std::unordered_map<std::string, uint64_t> resolved;   // referenced id -> element nid (0 none)

  // The id table is collected on the first lookup: a drawing without uses
  // never pays for it.
  explicit UseContext(const Node& document);
  const Node* by_id(const std::string& id);

 private:
  void collect_ids();
  const Node* document_ = nullptr;
  bool ids_built_ = false;
  std::unordered_map<std::string, const Node*> ids;
};

// Appends the entries of the scene's first svg element in draw order;
// answers what use bounds read (null when none was asked for).
void collect_entries(const Scene& scene, std::vector<HitEntry>& out, UseContext* uses = nullptr);

// "display" none, "visibility" hidden or collapse (attributes only).
bool is_hidden(const Node& el);
// "locked" 1, "data-vxm-locked" true or "data-locked" true.
bool is_locked(const Node& el);
Paint resolve_paint(const Paint& inherited, const Node& el);
// Local box of a use (before its own transform); empty beyond depth 32, for
// an unresolved reference, or for content without bounds. Memoised by use
// and depth within one context.
Rect use_bounds(const Node& use, UseContext& ctx, int depth);
// Matrix, paint and geometry fields of an entry; false when the element no
// longer qualifies (no geometry, an empty box, an image without size). The
// flattening of huge geometry whose text the entry was made of is kept.
bool fill_entry(HitEntry& entry, const Node& el, const Mat3& world, const Paint& paint, UseContext& ctx);

}  // namespace svgscene

// The frame under the path effects that work on a selection: the selected
// nodes become the shape elements under them, one transaction under the
// effect's label hands each shape's geometry to the effect and writes the
// result back (or derives a new path above it), and the transaction is
// committed as one undo step, or rolled back when nothing changed.
//
// The drivers work on each shape once, even when it is reached both itself
// and through a selected group.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/convert_to_path.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

class Scene;
class Transaction;

// What every selection effect answers.
struct SelectionEffectResult {
  bool applied = false;   // the transaction was committed
  int32_t changed = 0;    // shapes rewritten, or that received a derived path
  int32_t unchanged = 0;  // targets left as they were (no geometry, no result)
  std::vector<uint64_t> nids;  // the selection afterwards (only when applied)
};

// Per-path operations. Empty path data means "no result for this shape".
using RewritePathOp = std::function<PathData(const PathData&, const Node&)>;
using MapPathOp = std::function<PathData(const PathData&)>;
using AttrPairs = std::vector<std::pair<std::string, std::string>>;
using PaintPairsOp = std::function<AttrPairs(const Node&)>;

// Appends the node's nid when it is a path, rect, circle, ellipse, line,
// polyline or polygon (local name, case-sensitive); walks into "g" and "a"
// at any depth; nothing for any other node.
void collect_leaf_shapes(const Node& node, std::vector<uint64_t>& out);

// The leaf shapes of the nids taken in document order; nids not in the
// document are passed over. A shape reached twice is listed twice.
std::vector<uint64_t> collect_effect_targets(const Scene& scene, const std::vector<uint64_t>& nids);

// Rewrites each target's geometry in its own user space (transform not
// applied). A path keeps its nid and gets the new "d"; another shape is
// replaced in place by a path carrying its non-geometry attributes. Targets
// without geometry or result stay selected, counted unchanged.
SelectionEffectResult rewrite_selection_paths(Scene& scene, const std::vector<uint64_t>& nids,
                                              std::string_view label, const RewritePathOp& op);
// The rewrite driver for operations that need only the geometry.
SelectionEffectResult map_selection_paths(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label,
                                          const MapPathOp& op);

// Derives a new path from each target's geometry in its parent's user space
// (own transform applied) and inserts it directly above the target with
// "d", a fresh "id" and the paint pairs.
// Only the derived paths are selected afterwards.
SelectionEffectResult derive_selection_paths(Scene& scene, const std::vector<uint64_t>& nids,
                                             std::string_view label, const RewritePathOp& geometry,
                                             const PaintPairsOp& paint, const IdSource& make_id);

// In the open transaction: replaces the shape, in its place, by a
// self-closing path element with its attributes in order, less the geometry
// attributes, and a new "d". Answers the new nid, or 0 (nothing done) when
// the shape has no parent.
uint64_t replace_with_path(Transaction& tx, const Node& shape, std::string_view d);

// New nodes that go directly above their sources, gathered during a command
// and inserted in one pass per parent (so a command over thousands of
// siblings stays linear). The result is what inserting each at its source's
// index plus one, in the order added, would give: of two added above one
// source, the later lies nearer to it.
class AboveInserts {
 public:
  void add(uint64_t parent, size_t source_index, Node node);
  bool empty() const { return items_.empty(); }
  // Inserts everything through the transaction; answers the nids in the
  // order added (0 where the parent was gone).
  std::vector<uint64_t> flush(Transaction& tx);

 private:
  struct Item {
    uint64_t parent;
    size_t source_index;
    size_t order;
    Node node;
  };
  std::vector<Item> items_;
};

// The targets once each, in order.
std::vector<uint64_t> unique_effect_targets(const Scene& scene, const std::vector<uint64_t>& nids);

}  // namespace svgscene

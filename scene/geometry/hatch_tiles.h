// Hatch tile groups: repeated tile artwork on a rotated lattice, clipped to a
// shape's outline, inserted beside (or in place of) the shape as one undo
// step, recognised, read back and removed again.
//
// A group as inserted:
//   <g id class="vxm-hatch-fill" clip-path="url(#clip)"
//      [data-vxm-hatch-src data-vxm-hatch-id data-vxm-hatch-def data-vxm-hatch-eo]>
//     <clipPath id clipPathUnits="userSpaceOnUse"><path d [clip-rule="evenodd"]/></clipPath>
//     <g transform="…">copies of every tile's elements</g> …one per placement
//   </g>
// Tile copies lose their nids and "id" attributes and are written from
// their values. Hostile sizes meet two bounds: kMaxHatchCells lattice cells
// per group, and the command's copy budget (copy_budget.h) for the nodes all
// placements copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/convert_to_path.h"
#include "scene/geometry/geom.h"

namespace svgscene {

class CopyBudget;
class Scene;

// Lattice cells a group may span.
inline constexpr double kMaxHatchCells = 20000;

// The part of a hatch definition the groups are built from.
struct HatchDefinition {
  std::string markup;                // one tile's elements, no enclosing svg
  std::vector<std::string> markups;  // several tiles; used when any is not empty
  double spacing = 0;  // lattice pitch; not a positive finite number: the scaled tile size
  double scale = 1;    // not a positive finite number: 1
  double angle = 0;    // degrees; not finite: 0
};

// What a hatch group records about itself.
struct HatchRef {
  std::string src;       // "data-vxm-hatch-src": the clipped outline's d
  std::string hatch_id;  // "data-vxm-hatch-id"
  std::string def;       // "data-vxm-hatch-def"
  bool even_odd = false; // "data-vxm-hatch-eo" is exactly "1"
  std::string group_id;  // "id" of the group
};

// One shape to hatch.
struct HatchItem {
  uint64_t nid = 0;      // the shape, or the hatch group to replace
  bool replace = false;  // take the element's place instead of going above it
  std::string outline;   // d of the area, in the parent's user space
  Rect box;              // the outline's box
  HatchRef ref;
};

struct HatchApplyResult {
  bool applied = false;
  std::vector<uint64_t> nids;  // the inserted groups
  int32_t placements = 0;      // over all groups
  int32_t failed = 0;          // items that produced no group
  std::string label;
};

struct HatchRemoveResult {
  bool removed = false;
  int32_t count = 0;
  std::vector<uint64_t> nids;  // the shapes selected afterwards
  std::string label;
};

struct HatchGroup {
  bool built = false;
  Node group;
  int32_t placements = 0;
};

// The tile box (a Rect) is the area of the tile artwork in its own
// coordinates.

// The transforms of the lattice placements whose turned tile overlaps the
// box, rows then columns; none for unusable sizes or more than
// kMaxHatchCells cells. Numbers with fmt_milli.
std::vector<std::string> hatch_placements(const Rect& box, const Rect& tile, const HatchDefinition& def);

// The group for one outline; built false for an empty outline, no id source,
// no tile, no placement, or (with a budget) copies beyond what it has left.
// The group keeps ref.group_id when set; the clip path always gets a new id.
HatchGroup build_hatch_group(const std::string& outline, const Rect& box, const Rect& tile,
                             const HatchDefinition& def, const IdSource& make_id, const HatchRef& ref,
                             CopyBudget* budget = nullptr);

// Inserts a group per item ("Apply Hatch" unless label is set), each above
// its shape or in the place of the element it replaces; items that give no
// group count failed. One copy budget serves the whole call.
HatchApplyResult apply_hatch(Scene& scene, const std::vector<HatchItem>& items, const Rect& tile,
                             const HatchDefinition& def, const IdSource& make_id, std::string_view label = {});

// Removes the listed hatch groups ("Remove Hatch" unless label is set) and
// selects the shape directly before each.
HatchRemoveResult remove_hatch(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label = {});

// An element whose class holds the word "vxm-hatch-fill" or whose
// "data-vxm-hatch-src" is not empty.
bool is_hatch_group(const Node& node);

// Fills ref from an element with a non-empty "data-vxm-hatch-src"; false
// (ref untouched) otherwise.
bool read_hatch_ref(const Node& node, HatchRef& ref);

}  // namespace svgscene

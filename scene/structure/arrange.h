// Stacking order (bring to front, send to back, steps up and down) and the
// alignment and distribution of objects by their visual bounds.
//
// Every command answers whether its one transaction recorded a change. Nids
// that name no node are passed over. A move to the place where a node
// already is still records a change.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

class Scene;
class Transaction;

// "Move to top": from the last nid to the first, each node goes to the end
// of its parent's children.
bool move_to_top(Scene& scene, const std::vector<uint64_t>& nids);
// "Send to Back": from the last nid to the first, each node goes to the
// first child of its parent that is not skippable (text, comments, title,
// defs); the end when there is none.
bool send_to_back(Scene& scene, const std::vector<uint64_t>& nids);
// "Move Up" / "Move Down": one step pass; false for an empty list.
bool move_up(Scene& scene, const std::vector<uint64_t>& nids);
bool move_down(Scene& scene, const std::vector<uint64_t>& nids);
// "Reorder": up to steps passes, stopping after one that moves nothing;
// false without a transaction for steps below 1 or an empty list.
bool reorder(Scene& scene, const std::vector<uint64_t>& nids, bool up, int steps);
// One step pass inside the caller's transaction: each listed node (topmost
// first going up, bottom-most first going down) jumps over the next sibling
// that is neither skippable nor listed. Answers whether a node moved.
bool reorder_pass(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids, bool up);

// Align types 0–5: left, horizontal centre, right, top, vertical centre,
// bottom. Reference modes: 0 the selection, 1 the page box, 2 the entry of
// smallest extent along the axis, 3 (and any other) the largest.
// "Align": every unit (nids moving together) whose box is not empty is
// moved by the delta that lines it up with the reference.
bool align_units(Scene& scene, const std::vector<std::vector<uint64_t>>& units, int type, int reference,
                 const Rect& page);
// Each nid its own unit.
bool align_units(Scene& scene, const std::vector<uint64_t>& nids, int type, int reference, const Rect& page);
// Distribute types 0–7: left, centre, right, top, middle, bottom, equal
// horizontal gaps, equal vertical gaps. "Distribute"; false with fewer than
// three units or any unit without bounds.
bool distribute(Scene& scene, const std::vector<std::vector<uint64_t>>& units, int type);

// World box of the node's drawn extent: its geometry (or the text-measure
// hook's box) under its world matrix, grown by the part of its own stroke
// outside the outline, with its descendants' boxes; empty for paint
// servers, defs and filters, and when the nid names no node.
Rect visual_bounds(const Scene& scene, uint64_t nid);
// World box of the node's own geometry, no stroke, no children.
Rect node_world_bounds(const Scene& scene, uint64_t nid);

}  // namespace svgscene

// Small scene queries the canvas tools share: the thread links of area text,
// paint order, an element's own geometry box and end points of path commands.
// (Elements by id: svgscene::find_element_by_id; ancestor chains:
// svgscene::node_chain.)
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_segments.h"

namespace svgscene {
struct Node;
}

// The next box of el's thread: the element its "data-vxm-thread-next" names
// (one leading "#" dropped), when that is another area text; else 0.
uint64_t vxm_thread_next_id(const svgscene::Node& root, const svgscene::Node& el);
// The box whose thread continues into nid (the first in document order); 0 when none.
uint64_t vxm_thread_prev_id(const svgscene::Node& root, uint64_t nid);
// a is painted above b: a comes later among the elements in document order;
// false when b is 0 or a equals b; true for a present and b missing.
bool vxm_paints_above(const svgscene::Node& root, uint64_t a, uint64_t b);
// Whether the tag is one of the basic shapes: path, rect, circle, ellipse,
// line, polyline, polygon.
bool vxm_is_shape_tag(int32_t tag);
// Adds the world box of every image at or below the node (its world matrix
// given): the scene's shape bounds leave images out, and the selection's
// cage and box take them as shapes.
void vxm_add_image_world_boxes_at(const svgscene::Node& node, const svgscene::Mat3& world, svgscene::Rect& box);
// The box of the element's own geometry (a basic shape's), when it has a width
// and a height.
bool vxm_shape_box(const svgscene::Node& el, svgscene::Rect* box);
// Sets (or moves by) the end point of one path command as written; answers
// the command's upper-case letter. Other letters and short argument lists
// are left alone.
char vxm_cmd_set_end(svgscene::PathSeg& cmd, double x, double y);
char vxm_cmd_move_end(svgscene::PathSeg& cmd, double dx, double dy);
// When command i is followed by a Z and ends where its subpath's M began
// (within 1e-6), the index of that M; else -1. Absolute commands.
int64_t vxm_closing_anchor_of(const std::vector<svgscene::PathSeg>& cmds, size_t i);
// Adds to box the world corners of the geometry boxes of every element at or
// below the nodes in ids (searched from node, whose parent maps by m); guides
// layers are skipped. With the document node node stands below, each element
// is drawn about its transform-origin (svgscene::drawn_node_transform_below).
void vxm_nodes_world_box(const svgscene::Node& node, const svgscene::Mat3& m, const std::unordered_set<uint64_t>& ids,
                         svgscene::Rect& box, const svgscene::Node* document = nullptr);

// The bands of a live move: the paint intervals (first, last) of the moving
// nodes, sorted and merged where they touch or overlap; more than eight
// bands collapse into one from 0 to the last band's end, so the moving
// content stacks above everything below its topmost part.
struct VXMPaintBand {
  uint32_t first = 0, last = 0;
  bool operator==(const VXMPaintBand&) const = default;
};
std::vector<VXMPaintBand> vxm_move_bands(std::vector<VXMPaintBand> intervals);
// The same intervals sorted and merged where they touch or overlap, never collapsed.
std::vector<VXMPaintBand> vxm_paint_bands(std::vector<VXMPaintBand> intervals);

// How far objects reach in document coordinates: the boxes the model's
// selection queries, transforms, page fitting, pasting and rasterizing
// measure with. They read the scene only.
//
// Boxes are svgscene::Rect; the empty (invalid) box is 1, 1, 0, 0.
// - Node visual box: the node's own geometry (or, for text, the box of the
//   host's text-measure hook) through its world matrix (the four corners of
//   the local box mapped), widened on every side by the part of its stroke
//   outside the outline. Groups, uses and other elements without geometry of
//   their own have none.
// - Subtree visual box: the node visual box united with those of the element
//   children's subtrees; definitions and paint servers (defs, gradients,
//   stops, patterns, clip paths, filters, filter primitives) have none.
// - Ink box: the node visual box grown to the region of the filter it uses,
//   united with the ink boxes of its element children.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
class Node;
class Scene;
}  // namespace svgscene

// Node visual box of one element (also what the transform commands call the
// element's bounds).
svgscene::Rect vxm_element_bounds(const svgscene::Scene& scene, const svgscene::Node& node);
// The same for an element whose world matrix the caller already has.
svgscene::Rect vxm_element_bounds_at(const svgscene::Scene& scene, const svgscene::Node& node,
                                     const svgscene::Mat3& world);
// The same without the stroke widening.
svgscene::Rect vxm_element_geometry_bounds(const svgscene::Scene& scene, const svgscene::Node& node);

// Unions over the listed nodes that exist (nids naming nothing are passed over).
svgscene::Rect vxm_selection_visual_box(const svgscene::Scene& scene, const std::vector<uint64_t>& nids);
svgscene::Rect vxm_selection_geometry_box(const svgscene::Scene& scene, const std::vector<uint64_t>& nids);

svgscene::Rect vxm_subtree_visual_box(const svgscene::Scene& scene, const svgscene::Node& node);
svgscene::Rect vxm_ink_box(const svgscene::Scene& scene, const svgscene::Node& node);

// World box of the declared frames ("data-vxm-area" "w,h", each side at
// least 1) of the area texts in the subtree.
svgscene::Rect vxm_area_frame_bounds(const svgscene::Scene& scene, const svgscene::Node& node);
// What crop marks surround: the subtree visual boxes and area-text frames of
// the listed nodes.
svgscene::Rect vxm_crop_marks_bounds(const svgscene::Scene& scene, const std::vector<uint64_t>& nids);

// A filter region attribute as a number: trimmed, read as a decimal number,
// divided by 100 when it ends in "%"; the default when empty or unreadable.
double vxm_filter_region_number(const svgscene::Node& filter, std::string_view name, double fallback);

// Adds the filter's reach to the two sums: per offset, blur and drop-shadow
// primitive, |offset| + 3 × |standard deviation| on each axis.
void vxm_filter_reach(const svgscene::Node& filter, double& horizontal, double& vertical);

// What the canvas's transform commits write and check: the number format of
// transform texts, the prepend rule, the geometry signature of an element,
// the partners moved with an object (an area text's frame, a text's path)
// and the links of copies.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {
struct Node;
class Scene;
class Transaction;
}

// "%.4f" with trailing zeros, then a trailing point, removed: 12.5 -> "12.5",
// 3 -> "3", 0.00004 -> "0", -0.00004 -> "-0".
std::string vxm_fmt_num4(double v);

// The new operation applied after the previous transform: op, then one space
// and prev when prev is not empty.
std::string vxmPrependTransform(const std::string& op, const std::string& prev);

// Writes op, a transform of the world, before the element's transform
// start (what it was when the gesture began) in tx: the attribute
// vxmPrependTransform(op, start); but an element turning about a
// transform-origin, or whose style declares its transform, takes op as the
// Transform commands write it (vxm_prepend_transform: outside the origin,
// in the declaration that is drawn), so it is drawn as the same edit made
// by hand.
void vxmCommitPrependedTransform(svgscene::Scene& scene, svgscene::Transaction& tx, uint64_t nid,
                                 const std::string& op, const std::string& start);

// A world delta in the coordinates under a parent transform (the inverse of
// its linear part); unchanged when that part is singular (|det| < 1e-12).
svgscene::Point vxmLocalDelta(const svgscene::Mat3& parentWorld, double dx, double dy);

// The geometry attributes (transform, d, points, x, y, width, height, cx, cy,
// r, rx, ry, x1, y1, x2, y2, in that order) present with a value, each as
// name=value| with numbers written "%.3f " and letters followed by a space.
std::string vxm_geometry_signature(const svgscene::Node& el);

// The partner of an area text (its frame rect) or of a frame (its text),
// both naming each other by "#id"; 0 when the link is missing or one-sided.
uint64_t vxm_area_partner(const svgscene::Node& root, const svgscene::Node& el);
// The element the first textPath child of el refers to; 0 when none.
uint64_t vxm_textpath_partner(const svgscene::Node& root, const svgscene::Node& el);

// In a copy and its descendants: each data-vxm-area-shape, data-vxm-area-text
// and data-vxm-thread-next naming an id in the map is pointed at the new id;
// one naming anything else is removed.
void vxm_remap_clone_links(svgscene::Node& copy, const std::map<std::string, std::string>& idMap);

// The listed nodes of top's subtree that lie under no other listed node, in
// document order: moving each of them once moves every listed node once.
std::vector<uint64_t> vxmOutermostNids(const svgscene::Node& top, const std::vector<uint64_t>& nids);

// Compound paths: several outlines joined into one even-odd path, and one
// path split into one path per subpath.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/structure/groups.h"

namespace svgscene {

class Scene;

// The value of the node's attribute named "d" (any prefix) as stored; ""
// when there is none.
std::string node_attr_d(const Node& node);

// "Make compound path": one new path (id as given, "fill-rule" evenodd, the
// bottom element's paint) in the bottom element's place, its "d" the
// selected outlines in document order: an untransformed path's "d" as it
// stands, any other shape's geometry under its own transform written with
// exact numbers. Every selected element goes. Refusals: "need >=2 selected
// elements", "bottom gone", "no path data", "bottom has no parent".
NodeResult make_compound_path(Scene& scene, const std::vector<uint64_t>& nids, const std::string& id);

// "Release compound path": one path per subpath of the "d" text (each from
// an M or m up to the next, as written), with the compound path's paint,
// fill rule and transform, in its place; ids used in order. Refusals: "not a
// <path>", "single subpath", "not enough ids", "no parent".
NodeListResult release_compound_path(Scene& scene, uint64_t nid, const std::vector<std::string>& ids);

// The piece with a leading relative move ("m dx dy", further pairs being
// relative lines) written with an absolute start at origin + (dx, dy): "M x y
// l …" and the rest of its commands, exact numbers. Any other piece, or one
// that does not read, comes back unchanged.
std::string absolute_subpath_start(const std::string& piece, Point origin);

// The subpaths of "d" text as written (blanks and commas around them cut).
std::vector<std::string> split_subpaths(std::string_view d);

}  // namespace svgscene

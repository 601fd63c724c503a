// Helpers private to the structural commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

class Scene;

namespace structure {

// The nids that name elements of the scene, in the given order.
std::vector<uint64_t> existing_elements(const Scene& scene, const std::vector<uint64_t>& nids);

// The geometry of path, rect, circle, ellipse, line, polyline and polygon
// elements; nothing for any other node (images, text, groups, uses).
PathData shape_path(const Node& node);

// A decimal number at the start of the text (leading blanks skipped, the
// rest ignored); nothing when none can be read or it is not finite.
std::optional<double> leading_number(std::string_view text);

// The parent nid and index of a node below the document node.
bool parent_and_index(const Scene& scene, uint64_t nid, uint64_t& parent, size_t& index);

}  // namespace structure
}  // namespace svgscene

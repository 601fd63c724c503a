// Reset Bounding Box: a rotation or skew in a shape's transform baked into
// its geometry, so its box is axis-aligned again around the same drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/convert_to_path.h"

namespace svgscene {

class Scene;

// A path, rect, circle, ellipse, line, polyline or polygon whose transform
// rotates or skews (b or c beyond 1e-9 of the matrix's size) and that is not
// moved through its transform only (is_transform_only_nid).
bool has_resettable_transform(const Scene& scene, const Node& node);

// Any of the nids names such an element.
bool can_reset_bbox_selection(const Scene& scene, const std::vector<uint64_t>& nids);

// "Reset Bounding Box": each qualifying element's outline with its transform
// applied becomes its "d" (other shapes are replaced in place by a path),
// the transform goes, and a stroke is widened by the transform's scale
// (square root of its determinant). Elements that do not qualify stay
// selected and count skipped.
PathCommandResult reset_bbox_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id);

}  // namespace svgscene

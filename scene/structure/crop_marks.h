// Crop marks: eight hairlines outside the corners of a box, two per corner,
// kept as one marked group (at most one set per document) in the topmost
// layer.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/structure/layers.h"

namespace svgscene {

class Scene;

struct CropMarksResult {
  bool ok = false;
  uint64_t group = 0;
  int32_t count = 0;
  bool replaced = false;
  std::vector<uint64_t> nids;  // the group, then the eight marks
};

// A g with a non-empty "data-vxm-crop-marks".
bool is_crop_marks_group(const Node& node);
Node make_crop_marks_group(const std::string& id);

// "Make Crop Marks": the marks start 3 units outside the box edges and are
// 18 long; the group goes into the topmost titled layer (not the guides
// layer), else under the SVG root, and replaces an earlier set in the same
// step. Refused (every field empty) for a box with a minimum above its
// maximum or values that are not finite, and without an SVG root. An empty
// id source gives no ids.
CropMarksResult crop_marks_make(Scene& scene, const Rect& box, const IdSource& ids);
// "Release Crop Marks": removes the first set; false when there is none.
bool crop_marks_release(Scene& scene);

// The first crop-marks group in pre-order below node, node itself first.
const Node* find_crop_marks_group(const Node& node);
// Whether the node with that nid (below node) is a crop-marks group or lies
// inside one; false when no node has the nid.
bool in_crop_marks_group(const Node& node, uint64_t nid);
// The nids, in order, that are not part of a set of crop marks.
std::vector<uint64_t> outside_crop_marks(const Scene& scene, const std::vector<uint64_t>& nids);

}  // namespace svgscene

// Subdivide and Cut path: whole elements rewritten as path elements with every
// segment halved, or cut at a point the scissor picked. Shapes that are not
// paths are replaced by path elements of their outline.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/geometry/convert_to_path.h"

namespace svgscene {

class Scene;

struct CutPathResult {
  bool applied = false;
  std::vector<uint64_t> nids;  // the pieces to select, in selection order
  uint64_t second_nid = 0;     // 0 when the cut gave one piece
};

// Halves every segment of the selected paths and shapes, in document order,
// as one undo step "Subdivide". Shapes become path elements in their place
// (keeping their other attributes and their id, or taking a fresh one). Every
// nid (or its replacement) is selected afterwards; applied false, with no
// history entry, when nothing changed.
PathCommandResult subdivide_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id);

// Cuts the element at segment `segment`, parameter t (split_path_at, on the
// zoom grid) as one undo step "Cut path". A path element keeps its nid as the
// first piece; a shape is replaced by a path. The second piece, when there is
// one, goes directly above the first with a fresh id. applied false, with the
// scene untouched, when the element is missing, has no outline, cannot be
// split or has no parent.
CutPathResult cut_path_at(Scene& scene, uint64_t nid, uint32_t segment, const IdSource& make_id, double t,
                          double zoom);

}  // namespace svgscene

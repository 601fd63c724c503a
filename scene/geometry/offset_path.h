// Offset Path: a new path at a fixed distance outside (positive) or inside
// (negative) every selected shape, placed directly above it, as one undo step.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/geometry/convert_to_path.h"

namespace svgscene {

class Scene;

struct OffsetPathResult {
  bool applied = false;        // at least one path was inserted and committed
  int32_t created = 0;
  std::vector<uint64_t> nids;  // the new paths in the order they were made (the selection afterwards)
  int32_t skipped = 0;         // shapes visited that gave no path
};

// "Offset Path". Each leaf shape of the selection (in document order; a shape
// selected both itself and through its group is offset twice) gets, above it,
// a path of its offset outline in its parent's user space (own transform
// applied, own "fill-rule" honoured), refitted at tolerance 0.1, with
// "fill-rule" "evenodd", the shape's own paint attributes and, for the join
// keywords "round", "bevel" and "miter", that "stroke-linejoin". Miter limit 4.
// Nothing happens for a distance of 0.
OffsetPathResult offset_selection(Scene& scene, const std::vector<uint64_t>& nids, std::string_view join,
                                  const IdSource& make_id, double distance);

}  // namespace svgscene

// Join paths: the upper of two paths appended to the lower one, in the
// lower path's own coordinates, so that both become one path element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/geometry/path_data.h"

namespace svgscene {

class Scene;

// The second path appended to the first (both absolute, in one space): when
// the second path's last anchor lies nearer to the first path's end than its
// first anchor, it is appended backwards, otherwise forwards, joined by a
// line. Every segment keeps its shape: a reversed cubic swaps its controls,
// a reversed arc flips its sweep; a move inside the second path becomes a
// line and its closing commands are dropped. The text is normalised; "" for
// an empty path or numbers that are not finite.
std::string join_path_data(const PathData& first, const PathData& second);

struct JoinPlan {
  bool ok = false;
  uint64_t lower = 0;  // keeps its attributes and takes the joined "d"
  uint64_t upper = 0;  // removed
  std::string d;
};

// The two listed paths (exactly two elements, both path elements with
// geometry) in document order, the upper mapped into the lower one's user
// space; ok false for anything else or a lower path whose matrix cannot be
// inverted.
JoinPlan plan_join_paths(const Scene& scene, const std::vector<uint64_t>& nids);

}  // namespace svgscene

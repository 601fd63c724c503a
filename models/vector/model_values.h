// The small values that cross the drawing model's boundary: points, nullable
// texts and lists of node-id texts. Light on purpose: the editor-engine
// interface includes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct VXMPoint {
  double x = 0;
  double y = 0;

  bool operator==(const VXMPoint&) const = default;
};

// A nullable text: nullopt is the null callers may send, distinct from "".
using VXMOptString = std::optional<std::string>;
// A list of texts, most often node-id texts ("data-vxm-nid" values).
using VXMStrings = std::vector<std::string>;

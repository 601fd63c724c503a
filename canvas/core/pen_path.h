// The pen's path under construction: anchors with optional in- and
// out-handles (world units), and the path data they are written as.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scene/geometry/geom.h"

struct VXMPenAnchor {
  svgscene::Point pt;
  bool hasIn = false;
  svgscene::Point inPt{};
  bool hasOut = false;
  svgscene::Point outPt{};
};

// The anchors as path data: "M x y", then per segment " C c1x c1y c2x c2y x y"
// when either end has a handle on it (the missing control is the anchor
// itself), else " L x y"; closed adds the segment back to the first anchor and
// " Z". Anchor points are truncated toward zero to the view-point grid of
// zoom (view points per world unit; not positive counts as 1); handles are
// written as they are. Numbers use the shortest text that reads back the same.
// Nothing (nullopt) for fewer than 2 anchors.
std::optional<std::string> vxmPenPathData(const std::vector<VXMPenAnchor>& anchors, bool closed, double zoom);

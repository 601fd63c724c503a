/*
 * Writes pen anchors as path text in one pass, using the same segment step for the open run and
 * for the closing segment.
 */
#include "canvas/core/pen_path.h"

#include <cmath>

#include "scene/geometry/numfmt.h"

std::optional<std::string> vxmPenPathData(const std::vector<VXMPenAnchor>& a, bool closed, double zoom) {
  if (a.size() < 2) return std::nullopt;
  const double z = zoom > 0 && std::isfinite(zoom) ? zoom : 1;
  // At zoom 2, 3.7 becomes trunc(7.4) / 2 = 3.5, and -3.7 becomes -3.5.
  auto q = [z](double v) { return std::trunc(v * z) / z; };
  auto num = [](double v) { return svgscene::fmt_num(v); };
  std::string d = "M " + num(q(a[0].pt.x)) + " " + num(q(a[0].pt.y));
  auto segment = [&](const VXMPenAnchor& prev, const VXMPenAnchor& cur) {
    const std::string x = num(q(cur.pt.x)), y = num(q(cur.pt.y));
    if (prev.hasOut || cur.hasIn) {
      // A control without a handle is the anchor before truncation, so it can lie up to a grid
      // step off the written point.
      const svgscene::Point c1 = prev.hasOut ? prev.outPt : prev.pt;
      const svgscene::Point c2 = cur.hasIn ? cur.inPt : cur.pt;
      d += " C " + num(c1.x) + " " + num(c1.y) + " " + num(c2.x) + " " + num(c2.y) + " " + x + " " + y;
    } else {
      d += " L " + x + " " + y;
    }
  };
  for (size_t i = 1; i < a.size(); ++i) segment(a[i - 1], a[i]);
  if (closed) {
    segment(a.back(), a.front());
    d += " Z";
  }
  return d;
}

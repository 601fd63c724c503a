// The pen's path data: anchors truncated to the view-point grid, handles
// written as they are, curves where either end of a segment has a handle.
#include "canvas/core/pen_path.h"

#include <gtest/gtest.h>

namespace {

VXMPenAnchor at(double x, double y) { return VXMPenAnchor{{x, y}}; }

TEST(PenPath, SegmentsClosingAndTheViewPointGrid) {
  // The 10.5 tells the zooms apart: at zoom 2 it scales to 21, truncates unchanged and divides
  // back to 10.5, while at zoom 1 it drops to 10.
  const std::vector<VXMPenAnchor> three{at(0, 0), at(10.5, 20), at(30, 0)};
  VXMPenAnchor curved = at(0, 0);
  curved.hasOut = true;
  // Off the zoom 1 grid on purpose: 5.25 must come out whole, not as 5.
  curved.outPt = {5.25, -1};
  VXMPenAnchor mirrored = at(20, 10);
  mirrored.hasIn = true;
  mirrored.inPt = {15, 12.5};
  // A missing handle falls back to its own anchor, hence the doubled 10 10. The closing segment
  // stays a line because the first anchor's out handle shapes only the segment leaving it.
  struct Case {
    const char* what;
    std::vector<VXMPenAnchor> anchors;
    bool closed;
    double zoom;
    const char* data;
  } cases[] = {
      {"zoom 1 truncates", three, false, 1, "M 0 0 L 10 20 L 30 0"},
      {"zoom 2 keeps halves", three, false, 2, "M 0 0 L 10.5 20 L 30 0"},
      {"zoom 0 counts as 1", three, false, 0, "M 0 0 L 10 20 L 30 0"},
      {"closed adds the way back", three, true, 1, "M 0 0 L 10 20 L 30 0 L 0 0 Z"},
      {"toward zero", {at(-10.5, -0.5), at(3.99, 1)}, false, 1, "M -10 0 L 3 1"},
      {"out handle curves the next segment", {curved, at(10, 10)}, false, 1, "M 0 0 C 5.25 -1 10 10 10 10"},
      {"in handle curves the segment too", {at(0, 0), mirrored}, false, 1, "M 0 0 C 0 0 15 12.5 20 10"},
      {"closing segment from a curved first", {curved, at(10, 10)}, true, 1,
       "M 0 0 C 5.25 -1 10 10 10 10 L 0 0 Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = vxmPenPathData(c.anchors, c.closed, c.zoom);
    // Stops the test before an empty result is dereferenced.
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, c.data);
  }
  // Fewer than two anchors give no data, even when closed.
  EXPECT_FALSE(vxmPenPathData({at(1, 1)}, true, 1));
  EXPECT_FALSE(vxmPenPathData({}, false, 1));
}

}  // namespace

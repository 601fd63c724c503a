// The transform tools' numbers: each tool's kind, the drag step's examples
// (half a box, across the pivot, onto the pivot and the guard, Shift's mean,
// shear from both sides, reflect at 0°), and the point-set transform of
// selected anchors: handles turn with a rotated anchor, a closed subpath's
// start follows its closing anchor (only when it is that anchor), relative
// commands stay where they were, and the snapshot it starts from.
#include "canvas/core/xform_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::string xformToolsD(const std::vector<RawSeg>& segs) { return vxm_raw_segments_to_d(segs); }

}  // namespace

TEST(XformTools, KindsAndTheScaleGuard) {
  EXPECT_EQ(vxm_xform_kind_for_tool("xscale"), "scale");
  EXPECT_EQ(vxm_xform_kind_for_tool("xrotate"), "rotate");
  EXPECT_EQ(vxm_xform_kind_for_tool("xreflect"), "reflect");
  EXPECT_EQ(vxm_xform_kind_for_tool("xshear"), "shear");
  EXPECT_EQ(vxm_xform_kind_for_tool("select"), "shear");
  struct Case {
    double s, extent, want;
  } cases[] = {
      {0, 200, 1.0 / 200},  {-0.0001, 200, -1.0 / 200}, {0.5, 200, 0.5},  {0, 0.5, 0.001},
      {0, 0, 0.001},        {NAN, 10, 1},               {INFINITY, 10, 1}, {-3, 10, -3},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(vxm_sanitize_scale_factor(c.s, c.extent), c.want) << c.s << " " << c.extent;
}

TEST(XformTools, DragStepsOfTheKinds) {
  const svgscene::Rect box{0, 0, 200, 100};
  struct Case {
    const char* name;
    const char* kind;
    svgscene::Point pivot, down, pointer;
    bool shift;
    double sx, sy, angle, shear, reflect;
  } cases[] = {
      {"right edge to the centre", "scale", {0, 50}, {200, 50}, {100, 50}, false, 0.5, 1, 0, 0, 0},
      {"across the pivot", "scale", {0, 50}, {200, 50}, {-100, 50}, false, -0.5, 1, 0, 0, 0},
      {"onto the pivot stops at 1/200", "scale", {0, 50}, {200, 50}, {0, 50}, false, 1.0 / 200, 1, 0, 0, 0},
      {"Shift takes the mean", "scale", {0, 0}, {10, 10}, {20, -5}, true, 1.25, -1.25, 0, 0, 0},
      {"a press on the pivot's row keeps y", "scale", {0, 50}, {200, 50.0005}, {100, 80}, false, 0.5, 1, 0, 0, 0},
      {"rotate a quarter", "rotate", {0, 0}, {10, 0}, {0, 10}, false, 1, 1, 90, 0, 0},
      {"rotate in 45° steps", "rotate", {0, 0}, {10, 0}, {10, 12}, true, 1, 1, 45, 0, 0},
      {"shear below the pivot", "shear", {0, 0}, {0, 10}, {10, 10}, false, 1, 1, 0, 45, 0},
      {"shear above the pivot", "shear", {0, 0}, {0, -10}, {10, -10}, false, 1, 1, 0, 45, 0},
      {"shear on the pivot's row", "shear", {0, 0}, {0, 0}, {1, 0}, false, 1, 1, 0, 45, 0},
      {"reflect to the right", "reflect", {5, 5}, {0, 0}, {50, 5}, false, 1, 1, 0, 0, 0},
      {"reflect in 45° steps", "reflect", {0, 0}, {0, 0}, {10, 9}, true, 1, 1, 0, 0, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VXMXformStep s = vxm_xform_drag_step(c.kind, c.pivot, c.down, c.pointer, c.shift, box);
    EXPECT_NEAR(s.sx, c.sx, 1e-12);
    EXPECT_NEAR(s.sy, c.sy, 1e-12);
    EXPECT_NEAR(s.angle, c.angle, 1e-9);
    EXPECT_NEAR(s.shear, c.shear, 1e-9);
    EXPECT_NEAR(s.reflect, c.reflect, 1e-9);
  }
  // Reflect at 0° is a vertical flip across the pivot's row.
  const svgscene::Mat3 flip = vxm_about_point({1, 0, 0, -1, 0, 0}, {5, 5});
  EXPECT_EQ(flip.apply(5, 0), (svgscene::Point{5, 10}));
  const svgscene::Point f = vxm_pivot_fractions(box, {50, 100});
  EXPECT_DOUBLE_EQ(f.x, 0.25);
  EXPECT_DOUBLE_EQ(f.y, 1);
  EXPECT_EQ(vxm_pivot_fractions({10, 10, 10, 30}, {10, 20}), (svgscene::Point{0.5, 0.5}));
  EXPECT_EQ(vxm_pivot_fractions({}, {10, 20}), (svgscene::Point{0.5, 0.5}));
}

TEST(XformTools, SelectedAnchorsTransform) {
  const svgscene::Mat3 quarter{0, 1, -1, 0, 20, -20};  // a quarter turn about (20, 0)
  struct Case {
    const char* name;
    const char* d;
    std::vector<int> selected;
    svgscene::Mat3 L;
    const char* want;
  } cases[] = {
      {"a rotated anchor turns its handles, neighbours stay", "M 0 0 C 0 -10 20 -10 20 0 C 20 10 40 10 40 0", {1},
       quarter, "M 0 0 C 0 -10 30 0 20 0 C 10 0 40 10 40 0"},
      {"the closing anchor takes the subpath's start", "M 0 0 L 10 0 L 10 10 L 0 0 Z", {3},
       svgscene::Mat3::translate(-5, -5), "M -5 -5 L 10 0 L 10 10 L -5 -5 Z"},
      {"a start of its own stays", "M 0 0 L 10 0 L 10 10 Z", {2}, svgscene::Mat3::translate(5, 0),
       "M 0 0 L 10 0 L 15 10 Z"},
      {"the closing anchor's outgoing handle", "M 0 0 C 0 5 5 10 10 10 C 15 10 0 -5 0 0 Z", {2},
       svgscene::Mat3::scale(2, 2), "M 0 0 C 0 10 5 10 10 10 C 15 10 0 -10 0 0 Z"},
      {"scaling about the anchor moves only its handles", "M 0 0 C 0 -10 20 -10 20 0 C 20 10 40 10 40 0", {1},
       svgscene::Mat3::translate(20, 0) * svgscene::Mat3::scale(2, 2) * svgscene::Mat3::translate(-20, 0),
       "M 0 0 C 0 -10 20 -20 20 0 C 20 20 40 10 40 0"},
      {"relative commands after a moved anchor keep their place", "m 0 0 l 10 0 l 0 10", {1},
       svgscene::Mat3::translate(5, 0), "m 0 0 l 15 0 l -5 10"},
      {"an M's outgoing handle", "M 0 0 C 5 0 10 5 10 10", {0}, svgscene::Mat3::translate(1, 1),
       "M 1 1 C 6 1 10 5 10 10"},
      {"out of range, Z and repeated indexes", "M 0 0 L 10 0 Z", {-1, 2, 7, 1, 1}, svgscene::Mat3::translate(1, 0),
       "M 0 0 L 11 0 Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xformToolsD(vxm_xform_selected_anchors(vxm_raw_segments_from_d(c.d), c.selected, c.L)), c.want);
  }
}

TEST(XformTools, SnapshotIsAbsolute) {
  EXPECT_EQ(xformToolsD(vxm_xform_snapshot(vxm_raw_segments_from_d("m 10 10 l 10 0 h 5 v 5 z"))),
            "M 10 10 L 20 10 L 25 10 L 25 15 z");
  EXPECT_TRUE(vxm_xform_snapshot({}).empty());
  // Each command stays one segment, so the selection's indexes still hold.
  EXPECT_EQ(vxm_xform_snapshot(vxm_raw_segments_from_d("M 0 0 10 10 20 0")).size(), 3u);
}

// A gesture's plan writes only the numbers the selection moves, event after
// event into the same segments: each event must give what transforming the
// snapshot afresh gives, for curves of every kind, arcs, closed subpaths
// whose start follows the closing anchor, and selections out of range;
// segments with relative, H or V commands (not a snapshot) take the long way
// and give the same.
TEST(XformTools, APlannedGestureWritesWhatTransformingAfreshWrites) {
  struct Case {
    const char* name;
    const char* d;
    std::vector<int> selected;
    bool direct;
  } cases[] = {
      {"cubics, their handles", "M 0 0 C 0 -10 20 -10 20 0 C 20 10 40 10 40 0 C 40 -5 60 -5 60 0", {1, 2}, true},
      {"quads, smooth curves, arcs", "M 0 0 Q 5 -5 10 0 T 20 0 S 30 10 40 0 A 5 5 0 0 1 50 0 L 60 5", {1, 2, 3, 4},
       true},
      {"a closed subpath's start follows", "M 0 0 C 0 5 5 10 10 10 C 15 10 0 -5 0 0 Z M 20 20 L 30 20", {2, 4}, true},
      {"out of range and Z", "M 0 0 L 10 0 Z", {-1, 2, 7, 1, 1}, true},
      {"a subpath closing where it starts, the start moved: the C after the Z starts there",
       "M 0 0 C 5 -5 10 -5 10 0 L 10 10 L 0 0 Z C 3 3 6 6 9 9 M 20 0 L 30 0 Z", {0, 2}, true},
      {"the closing anchor leaves the start and comes back", "M 0 0 L 10 0 L 10 10 L 0 0 Z M 5 5 C 6 6 7 7 8 8", {3},
       true},
      {"every anchor of a closed subpath", "M 0 0 C 0 5 5 10 10 10 L 10 0 L 0 0 Z", {0, 1, 2, 3}, true},
      {"an open start moved: the C after the Z starts there", "M 0 0 L 10 0 L 10 10 Z C 3 3 6 6 9 9", {0}, true},
      {"the last anchor moved onto its subpath's start and off again", "M 0 0 L 10 0 L 10 10 L -3 2 Z", {3}, true},
      {"relative commands", "m 0 0 l 10 0 c 0 5 5 5 5 0 l 0 10", {1, 2}, false},
      {"H and V", "M 0 0 H 10 V 10 L 0 10 Z", {1, 2}, false},
  };
  const svgscene::Mat3 steps[] = {vxm_about_point(svgscene::Mat3::rotate(17), {20, 0}),
                                  vxm_about_point(svgscene::Mat3::scale(1.5, 0.5), {10, 5}),
                                  svgscene::Mat3::translate(3, -2), svgscene::Mat3(),
                                  svgscene::Mat3::skew_x(25), svgscene::Mat3()};
  // The grips and handle lines as the session builds them from the segments.
  auto sameGrips = [](const std::vector<PEGrip>& a, const std::vector<PEGrip>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].ctrl != b[i].ctrl || a[i].seg != b[i].seg || a[i].num != b[i].num || !(a[i].pos == b[i].pos))
        return false;
    return true;
  };
  auto sameLines = [](const std::vector<PELine>& a, const std::vector<PELine>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!(a[i].handle == b[i].handle) || !(a[i].anchor == b[i].anchor)) return false;
    return true;
  };
  int written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RawSeg> raw = vxm_raw_segments_from_d(c.d);
    const std::vector<RawSeg> base = c.direct ? vxm_xform_snapshot(raw) : raw;
    const VXMXformPointsPlan plan = vxm_xform_points_plan(base, c.selected);
    EXPECT_EQ(plan.direct, c.direct);
    std::vector<RawSeg> draft, before;
    std::vector<PEGrip> grips, wantGrips, copiedGrips;
    std::vector<PELine> lines, wantLines, copiedLines;
    bool planned = false, gripsPlanned = false;
    VXMXformGripsWritten wrote;
    for (const svgscene::Mat3& L : steps) {
      vxm_xform_points_apply(plan, L, planned, &draft);
      EXPECT_EQ(draft, vxm_xform_selected_anchors(base, c.selected, L));
      // A planned draft changes only in the segments the plan writes.
      if (planned && plan.direct)
        for (size_t i = 0; i < draft.size(); ++i) {
          if (!std::binary_search(plan.written.begin(), plan.written.end(), int(i))) {
            EXPECT_EQ(draft[i], before[i]) << i;
          }
        }
      planned = true;
      before = draft;
      written += gripsPlanned && plan.direct;
      gripsPlanned = vxm_xform_points_grips(plan, draft, gripsPlanned, &grips, &lines, &wrote);
      vxm_pe_build_grips(draft, &wantGrips, &wantLines);
      EXPECT_TRUE(sameGrips(grips, wantGrips));
      EXPECT_TRUE(sameLines(lines, wantLines));
      // A caller copying only the grips and lines it was told were written
      // holds them all.
      if (wrote.onlyTouched && copiedGrips.size() == grips.size() && copiedLines.size() == lines.size()) {
        for (uint32_t k : wrote.grips) copiedGrips.at(k) = grips[k];
        for (uint32_t k : wrote.lines) copiedLines.at(k) = lines[k];
      } else {
        copiedGrips = grips, copiedLines = lines;
      }
      EXPECT_TRUE(sameGrips(copiedGrips, wantGrips));
      EXPECT_TRUE(sameLines(copiedLines, wantLines));
    }
  }
  // Most events wrote only the moved segments' grips.
  EXPECT_GE(written, 20);
}

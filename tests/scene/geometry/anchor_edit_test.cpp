// Anchor editing on "d" text: exact texts for each operation's main paths,
// its refusals, and the commands before an S or T keeping their shape.
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace svgscene;

namespace {

// Positions count commands from 0, M and Z included: here 0 is the M, 1 to 3 are the L corners and
// 4 is the Z. The edge from (0, 10) back to (0, 0) exists only through the Z, so an edit that
// opens or smooths the square there has to write that edge out as a segment.
const char* kSquare = "M0 0 L10 0 L10 10 L0 10 Z";

}  // namespace

// An edit answers with the whole path rewritten in absolute commands, or with an empty string when
// it changes nothing. The listed numbers refer to the path as given, so {2, 1} halves both lines
// even though halving one shifts the positions after it.
TEST(AnchorHandles, AddMidpointAnchors) {
  struct Case {
    const char* d;
    std::vector<int> segs;
    const char* want;
  };
  // In the S row the mirrored control is (10, 10) reflected about (10, 0), which is (10, -10).
  // After halving, the control before the S is (10, 5), and an S left in place would reflect to
  // (10, -5). It is therefore written out as a C.
  const Case cases[] = {
      {"M0 0 L10 0", {1}, "M0,0L5,0L10,0"},
      {"M0 0 C0 10 10 10 10 0", {1}, "M0,0C0,5 2.5,7.5 5,7.5C7.5,7.5 10,5 10,0"},
      {"M0 0 L10 0 L10 10", {2, 1}, "M0,0L5,0L10,0L10,5L10,10"},
      {"M0 0 L10 0", {1, 1}, "M0,0L2.5,0L5,0L10,0"},  // a repeated number halves the first half again
      {"M0 0 Q5 5 10 0", {0, 1}, ""},                 // position 0 and a quadratic are left alone
      {"M0 0 L10 0", {5, -1}, ""},
      // The S after a halved cubic keeps the control it mirrored.
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", {1}, "M0,0C0,5 2.5,7.5 5,7.5C7.5,7.5 10,5 10,0C10,-10 20,-10 20,0"},
      {"M0 0 L1e999 0", {1}, ""},
      {"", {1}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(add_midpoint_anchors(c.d, c.segs), c.want) << c.d;
}

// Mode 0 toggles, and the last listed segment decides the kind for the whole list: {1, 2} ends on
// a cubic, so both become lines, while {2, 1} ends on a line, so both become cubics. A line turned
// cubic gets its controls at one third and two thirds, as 3 and 6 on a line of length 9.
TEST(AnchorHandles, SetSegmentKind) {
  struct Case {
    const char* d;
    std::vector<int> segs;
    int mode;
    const char* want;
  };
  const char* mixed = "M0 0 L10 0 C10 5 5 10 0 10";
  const Case cases[] = {
      {mixed, {1, 2}, 0, "M0,0L10,0L0,10"},  // toggled by the last listed: a cubic
      {mixed, {2, 1}, 0, "M0,0C3.33333,0 6.66667,0 10,0C6.66667,3.33333 3.33333,6.66667 0,10"},
      {"M0 0 L9 0", {1}, kSegCubic, "M0,0C3,0 6,0 9,0"},
      {"M0 0 L9 0", {1}, kSegLine, ""},  // already a line
      {"M0 0 L9 0", {1}, 5, ""},
      {"M0 0 Q1 1 9 0", {1}, kSegLine, ""},
      // The S after the converted cubic keeps its mirrored control.
      {"M0 0 C0 5 10 5 10 0 S20 5 20 0", {1}, kSegLine, "M0,0L10,0C10,-5 20,5 20,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(set_segment_kind(c.d, c.segs, c.mode), c.want) << c.d << " mode " << c.mode;
}

// A corner is made by moving both controls next to the anchor onto it: the second control of the
// segment that ends there and the first control of the one that follows.
TEST(AnchorHandles, CornersAndSymmetricHandles) {
  const char* closed_curve = "M0 0 C0 5 10 5 10 0 C10 -5 0 -5 0 0 Z";
  EXPECT_EQ(make_corner("M0 0 C0 5 5 5 5 0 C5 -5 10 -5 10 0", 1), "M0,0C0,5 5,0 5,0C5,0 10,-5 10,0");
  EXPECT_EQ(make_corner("M0 0 C0 5 5 0 5 0 C5 0 10 -5 10 0", 1), "");  // handles already on the anchor
  // A closing anchor on the start point also acts on the first segment.
  EXPECT_EQ(make_corner(closed_curve, 2), "M0,0C0,0 10,5 10,0C10,-5 0,0 0,0z");
  // This curve ends at (0, 1), not on the start point (0, 0), so the first segment keeps its
  // control (0, 5) and only the incoming one moves.
  EXPECT_EQ(make_corner("M0 0 C0 5 10 5 10 0 C10 -5 0 -5 0 1 Z", 2), "M0,0C0,5 10,5 10,0C10,-5 0,1 0,1z");
  EXPECT_EQ(make_corner(closed_curve, 3), "");  // a Z
  EXPECT_EQ(make_corner(closed_curve, 9), "");

  // The last two arguments are the outgoing handle's offset from the anchor, and the incoming
  // handle mirrors it: (10, 0) with (3, 4) gives (13, 4) and (7, -4). Lines on either side become
  // cubics whose far controls lie on their far anchors.
  EXPECT_EQ(set_anchor_handles("M0 0 L10 0 L20 0", 1, 3, 4), "M0,0C0,0 7,-4 10,0C13,4 20,0 20,0");
  EXPECT_EQ(set_anchor_handles("M0 0 L10 0 L20 0", 1, 0, 0), "");
  EXPECT_EQ(set_anchor_handles("M0 0 L10 0", 0, 1, 1), "M0,0C1,1 10,0 10,0");
  // Position 2 lies on the start point of a closed subpath, so its outgoing handle (1, 0) belongs
  // to segment 1 and its incoming one (-1, 0) to segment 2.
  EXPECT_EQ(set_anchor_handles("M0 0 L10 0 L0 0 Z", 2, 1, 0), "M0,0C1,0 10,0 10,0C10,0 -1,0 0,0z");
  EXPECT_EQ(set_anchor_handles("M0 0 L10 0", 1, std::nan(""), 1), "");
}

// The handle number is 1 for the control near the segment's start and 2 for the one near its end;
// 0 and 3 are refused. When both controls then lie on their anchors, the cubic is written as a
// line and the flag is set.
TEST(AnchorHandles, RetractHandle) {
  struct Case {
    const char* d;
    int seg, which;
    const char* want;
    bool collapsed;
  };
  const Case cases[] = {
      {"M0 0 C0 0 10 5 10 0", 1, 2, "M0,0L10,0", true},
      {"M0 0 C0 5 10 5 10 0", 1, 2, "M0,0C0,5 10,0 10,0", false},
      {"M0 0 C0 5 10 5 10 0", 1, 1, "M0,0C0,0 10,5 10,0", false},
      {"M0 0 C0 5 10 0 10 0", 1, 2, "", false},  // already on its anchor
      {"M0 0 C0 5 10 5 10 0", 1, 0, "", false},
      {"M0 0 C0 5 10 5 10 0", 1, 3, "", false},
      {"M0 0 C0 5 10 5 10 0", 0, 1, "", false},
      {"M0 0 L10 0", 1, 1, "", false},
      // The S after keeps its own handle instead of collapsing with this one.
      {"M0 0 C0 5 10 5 10 0 S20 5 20 0", 1, 2, "M0,0C0,5 10,0 10,0C10,-5 20,5 20,0", false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected value proves that the call writes the flag on
    // refusals too.
    bool collapsed = !c.collapsed;
    EXPECT_EQ(retract_handle(c.d, c.seg, c.which, &collapsed), c.want) << c.d << " " << c.seg << "/" << c.which;
    EXPECT_EQ(collapsed, c.collapsed) << c.d;
  }
}

// An empty answer has two meanings here, and the flag tells them apart: true means the deletion
// left no path, false means that nothing was changed. Joining bridges the neighbours of a deleted
// anchor, while breaking leaves a gap there. Breaking the square at 2 therefore starts at (0, 10)
// and writes the Z's edge as a line to (0, 0).
TEST(AnchorDelete, JoiningAndBreaking) {
  struct Case {
    const char* d;
    std::vector<int> anchors;
    bool breaking;
    const char* want;
    bool gone;
  };
  const Case cases[] = {
      {kSquare, {2}, false, "M0,0L10,0L0,10z", false},
      {kSquare, {3}, false, "", false},  // closes the subpath: refused
      {"M0 0 C5 5 5 5 10 0 L20 0", {0}, false, "M10,0L20,0", false},
      {"M0 0 L10 0 M20 0 L30 0", {0, 1}, false, "M20,0L30,0", false},
      // A closed subpath left with one segment goes, and so does its M.
      {"M0 0 L10 0 L10 10 Z M20 20 L30 30", {1}, false, "M20,20L30,30", false},
      {"M0 0 L10 0", {1}, false, "", true},
      {"M5 5", {0}, false, "", true},
      {"M0 0 L10 0", {7}, false, "", false},
      // The S whose neighbour went keeps the control it had.
      {"M0 0 C0 5 10 5 10 0 L15 0 S25 5 25 0", {2}, false, "M0,0C0,5 10,5 10,0C15,0 25,5 25,0", false},

      {kSquare, {2}, true, "M0,10L0,0L10,0", false},
      {"M0 0 L10 0 L10 10 L0 10 L0 0 Z", {0}, true, "M10,0L10,10L0,10", false},
      {"M0 0 L10 0 L20 0", {1}, true, "", true},
      {"M0 0 L10 0 L20 0", {2}, true, "M0,0L10,0", false},
      {"M0 0 L10 0 M20 0 L30 0", {0, 1}, true, "M20,0L30,0", false},
      {"M5 5", {0}, true, "", true},
      {"M0 0 L10 0", {5}, true, "", false},
  };
  for (const Case& c : cases) {
    bool gone = !c.gone;
    EXPECT_EQ(delete_anchors(c.d, c.anchors, &gone, c.breaking), c.want) << c.d << (c.breaking ? " breaking" : "");
    EXPECT_EQ(gone, c.gone) << c.d;
  }
}

TEST(AnchorDelete, ManyEmptySubpathsAreCleanedInOnePass) {
  // Deleting every second anchor leaves closed subpaths of one segment, which
  // the clean-up removes; the last subpath keeps its lines.
  std::string d;
  // These are positions in the complete original text, 1, 5, 9 and so on, all passed in a single
  // call; they are not adjusted for earlier deletions.
  std::vector<int> anchors;
  int pos = 0;
  for (int i = 0; i < 20000; ++i) {
    d += "M0 0 L1 0 L1 1 Z ";
    anchors.push_back(pos + 1);
    // One subpath takes four positions: the M, two Ls and the Z.
    pos += 4;
  }
  d += "M5 5 L6 6 L7 7";
  // The trailing open subpath survives, so the flag must be turned to false.
  bool gone = true;
  EXPECT_EQ(delete_anchors(d, anchors, &gone, false), "M5,5L6,6L7,7");
  EXPECT_FALSE(gone);
}

// Opening at the start anchor just drops the implicit closing edge. Opening the square at 2 drops
// the edge that arrives at (10, 10), makes that anchor the new M and writes the former closing
// edge as a line. A refusal sets the selection to -1.
TEST(AnchorSubpaths, CloseAndOpen) {
  struct Case {
    const char* d;
    int anchor;
    const char* want;
    int select;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 10", 2, "M0,0L10,0L10,10L0,0z", 3},
      {"M0 0 L10 0 M20 0 L30 0", 1, "M0,0L10,0L0,0zM20,0L30,0", 3},
      {"M0 0 L10 0 L10 10 Z", 0, "M0,0L10,0L10,10", 0},
      // Opened at another anchor: the gap lies at that anchor.
      {kSquare, 2, "M10,10L0,10L0,0L10,0", 0},
      {kSquare, 4, "", -1},
      {kSquare, -1, "", -1},
  };
  for (const Case& c : cases) {
    int select = 99;
    EXPECT_EQ(toggle_subpath_closed(c.d, c.anchor, &select), c.want) << c.d << " @" << c.anchor;
    EXPECT_EQ(select, c.select) << c.d;
  }
}

TEST(AnchorSubpaths, Reorient) {
  const char* two = "M0 0 L10 0 L10 10 Z M20 20 L30 20 L30 30 Z";
  struct Target {
    std::vector<int> selected;
    int want;
  };
  // A target needs exactly one candidate. A subpath's present start and a Z do not count, so {0,
  // 2} gives 2 and {3, 1} gives 1, while {1, 6} names anchors in two subpaths and gives -1.
  const Target targets[] = {{{2}, 2}, {{0}, -1}, {{0, 2}, 2}, {{3, 1}, 1}, {{}, -1}, {{1, 6}, -1}};
  for (const Target& t : targets) EXPECT_EQ(reorient_target(two, t.selected), t.want);
  EXPECT_EQ(reorient_target("M0 0 L10 0 L10 10", {1}), -1);  // open

  int select = -5;
  // The old closing edge from (10, 10) to (0, 0) becomes a written line, and the line that used to
  // arrive at (10, 10) is now drawn by the z.
  EXPECT_EQ(reorient_subpath("M0 0 L10 0 L10 10 Z", 2, &select), "M10,10L0,0L10,0z");
  EXPECT_EQ(select, 0);
  // A subpath drawn closed by a curve keeps the curve into the old start.
  EXPECT_EQ(reorient_subpath("M0 0 L10 0 C10 10 0 10 0 0 Z", 1, &select), "M10,0C10,10 0,10 0,0z");
  // Position 6 is in the second subpath, so the first one stays in place and the selection is 4,
  // the position of the second subpath's M.
  EXPECT_EQ(reorient_subpath(two, 6, &select), "M0,0L10,0L10,10zM30,30L20,20L30,20z");
  EXPECT_EQ(select, 4);
  EXPECT_EQ(reorient_subpath("M0 0 L10 0 L10 10 Z", 0, &select), "");
  EXPECT_EQ(select, -1);
  // An S moved next to another segment keeps its shape.
  EXPECT_EQ(reorient_subpath("M0 0 C0 5 10 5 10 0 S20 -5 20 0 Z", 1), "M10,0C10,-5 20,-5 20,0L0,0C0,5 10,5 10,0z");
}

// Two ends of the same subpath close it; ends of different subpaths are linked by a line, or
// merged when they nearly touch. Each subpath is turned as needed so that the first runs to its
// joined end and the second starts from its own. Turning an arc flips its sweep flag, from 1 to 0
// in the arc row.
TEST(AnchorSubpaths, Join) {
  struct Case {
    const char* d;
    int b, c;
    const char* want;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 10", 0, 2, "M0,0L10,0L10,10z"},
      {"M0 0 L10 0 M10.3 0.2 L20 0", 1, 2, "M0,0L10,0L20,0"},  // under 0.5 apart: one anchor
      {"M0 0 C0 5 5 5 5 0 M20 0 L30 0", 0, 2, "M5,0C5,5 0,5 0,0L20,0L30,0"},  // reversed, controls swapped
      {"M0 0 A5 5 0 0 1 10 0 M20 0 L30 0", 0, 2, "M10,0A5,5 0 0 0 0,0L20,0L30,0"},  // arcs stay arcs
      {"M9 9 L8 8 M0 0 L10 0 M20 0 L30 0", 3, 4, "M9,9L8,8M0,0L10,0L20,0L30,0"},
      {"M0 0 L10 0 L10 10 Z M20 0 L30 0", 0, 5, ""},  // a closed subpath
      {"M0 0 L10 0 L10 10", 1, 2, ""},                // not an end
      {"M0 0 L10 0 L10 10", 2, 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(join_endpoints(c.d, c.b, c.c), c.want) << c.d << " " << c.b << "+" << c.c;
}

// Each corner is cut back by the radius along both sides and bridged by a quadratic whose control
// is the old corner: (10, 0) with radius 2 gives (8, 0) and (10, 2). The cut stops at half a side,
// so radius 100 on sides of 10 cuts 5. The selection lists the new anchors by their positions in
// the answer, in ascending order whatever the order of the input.
TEST(AnchorFillet, RoundsSelectedCorners) {
  struct Case {
    const char* d;
    std::vector<int> anchors;
    double radius;
    const char* want;
    std::vector<int> select;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 10", {1}, 2, "M0,0L8,0Q10,0 10,2L10,10", {1, 2}},
      {"M0 0 L10 0 L10 10", {1}, 100, "M0,0L5,0Q10,0 10,5L10,10", {1, 2}},
      {kSquare, {0}, 1, "M1,0L10,0L10,10L0,10L0,1Q0,0 1,0z", {0, 4, 5}},
      {kSquare, {3}, 1, "M0,0L10,0L10,10L1,10Q0,10 0,9z", {3, 4}},
      {kSquare, {3, 1, 2}, 1, "M0,0L9,0Q10,0 10,1L10,9Q10,10 9,10L1,10Q0,10 0,9z", {1, 2, 3, 4, 5, 6}},
      // Start anchor and last anchor together share the insertion point.
      {kSquare, {0, 3}, 1, "M1,0L10,0L10,10L1,10Q0,10 0,9L0,1Q0,0 1,0z", {0, 3, 4, 5, 6}},
      // The cubic's first control moves with the cut point.
      {"M0 0 L10 0 C15 0 20 5 20 10", {1}, 2, "M0,0L8,0Q10,0 12,0C17,0 20,5 20,10", {1, 2}},
      {"M0 0 L10 0 L10 10", {1}, 0, "", {}},
      {"M0 0 L10 0 A5 5 0 0 1 20 0", {1}, 2, "", {}},
      {"M0 0 L10 0 L10 0 L20 5", {1}, 2, "", {}},
  };
  for (const Case& c : cases) {
    // The placeholder must not survive: a refusal has to empty the list, and a success has to
    // replace it.
    std::vector<int> select{42};
    EXPECT_EQ(fillet_anchors(c.d, c.anchors, &select, c.radius), c.want) << c.d;
    EXPECT_EQ(select, c.select) << c.d;
  }
}

// Unlike the anchor edits, this one rounds all corners of closed polygons and writes fixed
// three-decimal coordinates, so the texts compared here differ in form. Each rounded subpath
// starts at the first corner's cut on its incoming side, (0, 2) for radius 2.
TEST(AnchorFillet, PolygonCorners) {
  const std::string rounded2 =
      "M0.000,2.000Q0.000,0.000 2.000,0.000L8.000,0.000Q10.000,0.000 10.000,2.000L10.000,8.000Q10.000,10.000 "
      "8.000,10.000L2.000,10.000Q0.000,10.000 0.000,8.000Z";
  EXPECT_EQ(round_polygon_corners(kSquare, 2), rounded2);
  EXPECT_EQ(round_polygon_corners("M0 0 H10 V10 H0 L0 0 Z", 2), rounded2);  // repeated start point dropped
  EXPECT_EQ(round_polygon_corners(kSquare, 100),
            "M0.000,5.000Q0.000,0.000 5.000,0.000L5.000,0.000Q10.000,0.000 10.000,5.000L10.000,5.000Q10.000,10.000 "
            "5.000,10.000L5.000,10.000Q0.000,10.000 0.000,5.000Z");
  // An open path alone offers no corner to round, so the answer is empty; beside a polygon that
  // does change, such a subpath is copied.
  EXPECT_EQ(round_polygon_corners("M0.5 0 L5 5", 2), "");
  EXPECT_EQ(round_polygon_corners(std::string("M0.5 0 L5 5 M1 1 L2 2 Z ") + kSquare, 2),
            "M0.5,0L5,5M1,1L2,2Z" + rounded2);  // carried as they are
  EXPECT_EQ(round_polygon_corners("M0 0 L10 0 Q10 10 0 10 Z", 2), "");
  EXPECT_EQ(round_polygon_corners(kSquare, 0), "");
}

// In the first row the tangent at (10, 0) follows the diagonal from (0, 0) to (10, 10), and each
// handle is a third of its side: 3.33333 times 0.70711 is 2.35702, giving (7.64298, -2.35702) and
// (12.35702, 2.35702). In the T row, the mirror of (15, 5) about (20, 0) is (25, -5), which the
// written Q keeps.
TEST(AnchorSmooth, SmoothsSelectedAnchors) {
  struct Case {
    const char* d;
    std::vector<int> anchors;
    const char* want;
    std::vector<int> select;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 10", {1}, "M0,0C3.33333,0 7.64298,-2.35702 10,0C12.35702,2.35702 10,6.66667 10,10", {1}},
      {"M0 0 L10 0 L20 0", {1}, "M0,0C3.33333,0 6.66667,0 10,0C13.33333,0 16.66667,0 20,0", {1}},
      // The implicit closing line becomes a segment, then the start anchor is smoothed.
      {kSquare, {0}, "M0,0C2.35702,-2.35702 6.66667,0 10,0L10,10L0,10C0,6.66667 -2.35702,2.35702 0,0z", {4}},
      {"M0 0 L10 0 L0 0", {1}, "", {}},
      {"M0 0 A5 5 0 0 1 10 0 L20 0", {1}, "", {}},
      {"M0 0 L10 0 L10 10", {0}, "", {}},
      // The T after the converted quadratic keeps its control.
      {"M0 0 L10 0 Q15 5 20 0 T30 0", {1}, "M0,0C3.33333,0 6.66667,0 10,0C13.33333,0 16.66667,3.33333 20,0Q25,-5 30,0",
       {1}},
  };
  for (const Case& c : cases) {
    std::vector<int> select{42};
    const std::string out = smooth_anchors(c.d, c.anchors, &select);
    EXPECT_EQ(out, c.want) << c.d;
    EXPECT_EQ(select, c.select) << c.d;
    if (!out.empty()) {
      // Smoothing must settle after one pass: the answer, read back from its rounded text, gives
      // no further change at the returned positions.
      EXPECT_EQ(smooth_anchors(out, c.select), "") << "already smooth: " << out;
    }
  }
}

TEST(AnchorSmooth, SmoothPathCarriesSubpathsWithoutLength) {
  const std::string out = smooth_path("M5 5 Z M0 0 L100 0 L100 100 L0 100 Z");
  ASSERT_FALSE(out.empty());
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the carried subpath.
  EXPECT_EQ(out.rfind("M5,5z", 0), 0u) << out;
  EXPECT_EQ(smooth_path("M5 5 Z"), "");
  EXPECT_EQ(smooth_path(""), "");
  EXPECT_EQ(smooth_path("M0 0 L1e999 0"), "");
  EXPECT_EQ(smooth_path("L5 5"), "");
}

TEST(AnchorEditRobustness, SeededRandomPathsGiveReadableAnswers) {
  // Paths mixing every command, relative and absolute, with zero-length
  // segments, coincident anchors, zero-radius arcs and huge coordinates.
  std::mt19937 rng(2024);
  // Gives 0 to n - 1; n must be positive, which is why callers pass n + 1 for a segment count that
  // could be 0.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // One number in four comes from the special list, where repeated zeros and fives make coincident
  // anchors likelier; the rest are whole numbers from -20 to 20.
  auto num = [&] {
    static const char* special[] = {"0", "0", "1e9", "-1e9", "1e-9", "5", "5"};
    if (pick(4) == 0) return std::string(special[pick(7)]);
    return std::to_string(pick(41) - 20);
  };
  const char* letters = "MLHVCSQTAZmlhvcsqtaz";
  for (int round = 0; round < 400; ++round) {
    std::string d = "M" + num() + " " + num();
    const int commands = 1 + pick(14);
    for (int k = 0; k < commands; ++k) {
      const char c = letters[pick(20)];
      d += ' ';
      d += c;
      const int args = std::string("MLTmlt").find(c) != std::string::npos ? 2
                       : std::string("HVhv").find(c) != std::string::npos ? 1
                       : std::string("Cc").find(c) != std::string::npos   ? 6
                       : std::string("SQsq").find(c) != std::string::npos ? 4
                       : std::string("Aa").find(c) != std::string::npos   ? 7
                                                                          : 0;
      // An arc's fourth and fifth arguments are flags and must be 0 or 1; another number there
      // would make the path unreadable.
      for (int a = 0; a < args; ++a) d += " " + ((c == 'A' || c == 'a') && (a == 3 || a == 4) ? std::to_string(pick(2)) : num());
    }
    const int n = static_cast<int>(absolute_segments(d).size());
    std::vector<std::string> answers;
    bool flag = false;
    int pos = 0;
    std::vector<int> sel;
    // Runs from one below the first position to one past the last, so both kinds of out-of-range
    // input reach each edit. The random second position can also equal i or n.
    for (int i = -1; i <= n; ++i) {
      answers.push_back(add_midpoint_anchors(d, {i, pick(n + 1)}));
      answers.push_back(set_segment_kind(d, {i, pick(n + 1)}, pick(2) * 6));
      answers.push_back(make_corner(d, i));
      answers.push_back(set_anchor_handles(d, i, pick(5) - 2, 1e9));
      answers.push_back(retract_handle(d, i, 1 + pick(2), &flag));
      answers.push_back(delete_anchors(d, {i, pick(n + 1)}, &flag, pick(2) == 0));
      answers.push_back(toggle_subpath_closed(d, i, &pos));
      answers.push_back(reorient_subpath(d, i, &pos));
      answers.push_back(join_endpoints(d, i, pick(n + 1)));
      answers.push_back(fillet_anchors(d, {i, pick(n + 1)}, &sel, 1 + pick(3)));
      answers.push_back(smooth_anchors(d, {i, pick(n + 1)}, &sel));
    }
    answers.push_back(round_polygon_corners(d, 2));
    answers.push_back(smooth_path(d));
    for (const std::string& a : answers) {
      // An empty answer is a valid refusal; only written paths are checked.
      if (a.empty()) continue;
      EXPECT_TRUE(parse_path(a).ok) << d << " -> " << a;
      // No path command uses the letter n or i, so finding one means that a number was written as
      // a word.
      EXPECT_EQ(a.find_first_of("ni"), std::string::npos) << d << " -> " << a;  // no nan or inf written
    }
  }
}

// The inputs cover a number that overflows and the words nan and inf. One such value anywhere
// makes each edit refuse the whole path, even when the chosen anchor is not the one that carries
// it.
TEST(AnchorEditRobustness, NonFiniteNumbersChangeNothing) {
  for (const char* d : {"M0 0 L1e999 0 L5 5", "M0 0 L nan 0 L5 5", "M0 0 C1 1 2 2 inf 3 L5 5 Z"}) {
    bool gone = true;
    int select = 0;
    std::vector<int> sel{1};
    EXPECT_EQ(add_midpoint_anchors(d, {1, 2}), "") << d;
    EXPECT_EQ(set_anchor_handles(d, 1, 1, 1), "") << d;
    EXPECT_EQ(delete_anchors(d, {1}, &gone, true), "") << d;
    // Refused is not the same as deleted: the flag starts true and must come back false beside the
    // empty answer.
    EXPECT_FALSE(gone);
    EXPECT_EQ(toggle_subpath_closed(d, 1, &select), "") << d;
    EXPECT_EQ(fillet_anchors(d, {1}, &sel, 2), "") << d;
    EXPECT_EQ(smooth_anchors(d, {1}, &sel), "") << d;
    EXPECT_EQ(round_polygon_corners(d, 2), "") << d;
  }
}

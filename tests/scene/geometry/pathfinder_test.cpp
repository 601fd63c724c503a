// The pathfinder's geometry: operand collection, group flattening, the
// incremental unions of trim and merge, failures that are never empty
// areas, and Join paths' segment shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/join_paths.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/pathfinder.h"
#include "scene/structure/compound.h"

using namespace svgscene;

namespace {

// Draws the left-top corner with an absolute M and three sides with relative commands, leaving z
// to draw the fourth. s must not be negative: the minus sign is glued on as text, so -5 would give
// "h--5", which is no number.
BoolShape square(double x, double y, double s) {
  return {parse_path("M" + std::to_string(x) + " " + std::to_string(y) + " h" + std::to_string(s) + " v" +
                     std::to_string(s) + " h-" + std::to_string(s) + " z"),
          false};
}

}  // namespace

// n overlapping shapes cost one difference and one union per operand below
// the top, not a fresh union of everything above each one.
TEST(Pathfinder, TrimBuildsTheUnionAboveIncrementally) {
  // Bottom to top, the squares span 0 to 10, 5 to 15 and so on up to 25 to 35, so each one hides
  // the right half of the square below it.
  std::vector<BoolShape> shapes;
  for (int i = 0; i < 6; ++i) shapes.push_back(square(i * 5, 0, 10));
  BoolTally tally;
  const std::vector<Piece> pieces = pathfinder_pieces(shapes, PieceMode::Trim, {}, tally);
  // Five operands lie below the top, which takes five differences. The union above starts as the
  // top square itself and then grows by four operands, so four unions: 5 + 4 = 9, the same as 2 *
  // 6 - 3.
  EXPECT_EQ(tally.booleans, 2u * 6 - 3);
  ASSERT_EQ(pieces.size(), 6u);
  // The last piece is left out because nothing covers it; it keeps its full width, unlike the
  // 5-wide strips checked here.
  for (size_t i = 0; i < 5; ++i) {
    const Rect b = path_bounds(pieces[i].path);
    EXPECT_NEAR(b.xmin, i * 5.0, 1e-6);
    EXPECT_NEAR(b.xmax, i * 5.0 + 5, 1e-6) << "only the part no upper shape covers";
    EXPECT_EQ(pieces[i].source, i);
    EXPECT_FALSE(pieces[i].keep_stroke);
  }
  BoolTally merge;
  // Equal paints fuse into one piece even where the strips do not touch: red ends up with 0 to 5,
  // 10 to 15 and 20 to 25. The source of a merged piece is the lowest operand with that paint,
  // hence 0 for red and 1 for blue.
  const std::vector<Piece> merged =
      pathfinder_pieces(shapes, PieceMode::Merge, {"red", "blue", "red", "blue", "red", "blue"}, merge);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].source, 0u);
  EXPECT_EQ(merged[1].source, 1u);
}

TEST(Pathfinder, AFailedBooleanFailsTheComputation) {
  // Each coordinate is still a finite double, but the sum of two of them passes the largest
  // double, about 1.8e308, and becomes infinite. The input therefore parses, and the failure
  // arises in the boolean arithmetic.
  const std::vector<BoolShape> shapes{{parse_path("M1.6e308 0 L1.7e308 0 L1.7e308 1e307 Z"), false},
                                      {parse_path("M1.6e308 0 L1.65e308 0 L1.65e308 1e307 Z"), false}};
  for (PieceMode mode : {PieceMode::Trim, PieceMode::Crop, PieceMode::Divide, PieceMode::Merge}) {
    // A fresh tally for each mode, so that a failure flag left by one mode cannot satisfy the
    // check of the next.
    BoolTally tally;
    EXPECT_TRUE(pathfinder_pieces(shapes, mode, {"a", "b"}, tally).empty());
    // An empty result alone could also mean that no area is left, so callers have to read the flag
    // to tell the two apart.
    EXPECT_TRUE(tally.failed);
  }
  for (ShapeMode mode : {ShapeMode::Unite, ShapeMode::Intersect, ShapeMode::SubtractBack}) {
    BoolTally tally;
    EXPECT_TRUE(combine_shapes(shapes, mode, tally).path.empty());
    EXPECT_TRUE(tally.failed);
  }
  // A result whose numbers do not survive writing is no result either.
  std::string d = "x";
  // The small triangle is fine by itself, yet the whole path is refused rather than written
  // without its huge subpath. d starts as "x" to show that a failure clears it.
  EXPECT_FALSE(pathfinder_d(parse_path("M0 0 L10 0 L10 10 Z M1.6e308 0 L1.7e308 0 L1.7e308 1e307 Z"), d));
  EXPECT_EQ(d, "");
  EXPECT_TRUE(pathfinder_d(parse_path("M0 0 L10 0 L10 10 Z"), d));
  EXPECT_EQ(d, "M0,0 L10,0 L10,10 Z");
  // An empty path is a success with empty text. The return value is what separates it from the
  // failure above, which leaves the same text.
  EXPECT_TRUE(pathfinder_d(PathData{}, d));
  EXPECT_EQ(d, "");
}

TEST(Pathfinder, OperandsAndGroupAreas) {
  // Group g mixes an inherited stroke, a nested transform, a hidden child and a definition. The
  // group "clipped" names a clip path that no element here defines.
  Scene scene(parse_svg(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"g\" fill=\"none\" stroke=\"red\" stroke-width=\"2\">"
      "<path d=\"M0 0 L10 0\"/><g transform=\"translate(20 0)\"><rect width=\"4\" height=\"4\" fill=\"blue\" "
      "stroke=\"none\"/></g><rect width=\"9\" height=\"9\" display=\"none\"/><defs><rect width=\"99\" height=\"99\"/></defs>"
      "</g><text id=\"t\">x</text><g id=\"clipped\" clip-path=\"url(#c)\"><rect width=\"1\" height=\"1\"/>"
      "<rect width=\"1\" height=\"1\"/></g></svg>"));
  const Node* g = find_by_id(scene.root(), "g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(boolable_children(*g).size(), 2u) << "hidden and definition children do not count";
  // Selecting one group stands for its children: two operands come back, not the group as a single
  // one.
  EXPECT_EQ(pathfinder_operands(scene, {g->nid}).size(), 2u);
  // Both rectangles would count on their own; the clip-path on their parent is enough to leave the
  // group with no operands.
  EXPECT_TRUE(boolable_children(*find_by_id(scene.root(), "clipped")).empty());
  EXPECT_FALSE(is_boolable(*find_by_id(scene.root(), "t")));
  BoolTally tally;
  // The stroked line covers y from -1 to 1 and x from 0 to 10, with butt caps adding nothing at
  // its ends. The nested 4 by 4 rectangle moves to x 20 to 24, which gives the right edge of 24.
  const BoolShape area = operand_area(*g, tally);
  const Rect b = path_bounds(area.path);
  EXPECT_NEAR(b.xmin, 0, 1e-6);
  EXPECT_NEAR(b.ymin, -1, 1e-6) << "the stroke outline, half the width above";
  EXPECT_NEAR(b.xmax, 24, 1e-6) << "the child group's transform composed";
  EXPECT_FALSE(area.even_odd);
}

// The second path is run backward when its end lies nearer the end of the first: from 10,0 the
// point 12,0 beats 30,0. Reversing a cubic swaps its two controls, and reversing an arc flips its
// sweep flag from 1 to 0.
TEST(Pathfinder, JoinKeepsEverySegmentsShape) {
  struct Row {
    const char* name;
    const char* first;
    const char* second;
    const char* joined;
  };
  for (const Row& row : std::vector<Row>{
           {"forward line", "M0 0 L10 0", "M20 0 L30 0", "M0,0L10,0L20,0L30,0"},
           {"backward cubic", "M0 0 L10 0", "M30 0 C25 5 15 5 12 0", "M0,0L10,0L12,0C15,5 25,5 30,0"},
           {"backward arc", "M0 0 L10 0", "M30 0 A5 5 0 0 1 20 0", "M0,0L10,0L20,0A5,5 0 0 0 30,0"},
           {"backward quad", "M0 0 L10 0", "M30 0 Q20 9 12 0", "M0,0L10,0L12,0Q20,9 30,0"},
           {"moves become lines", "M0 0 L10 0", "M12 0 L14 0 M16 0 L18 0", "M0,0L10,0L12,0L14,0L16,0L18,0"},
           {"closed first", "M0 0 L10 0 L10 10 Z", "M1 1 L5 5", "M0,0L10,0L10,10zL1,1L5,5"},
       }) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(join_path_data(parse_path(row.first), parse_path(row.second)), row.joined);
  }
  // With nothing to join onto, the result is empty even though the second path could be drawn.
  EXPECT_EQ(join_path_data(parse_path(""), parse_path("M0 0 L1 1")), "");
}

// Pairs after the first one of an m are implied relative lines. Turning m into M would make them
// absolute, so they get their own l: with origin 100,0, "m10 5 5 0" becomes "M110,5 l5,0". Text
// that already starts with M, or whose m lacks a number, comes back unchanged.
TEST(Pathfinder, RelativeSubpathStartsBecomeAbsolute) {
  struct Row {
    const char* piece;
    Point origin;
    const char* out;
  };
  for (const Row& row : std::vector<Row>{
           {"m10 5 5 0 0 5z", {100, 0}, "M110,5 l5,0 l0,5 z"},
           {"m1,2 h3", {0, 0}, "M1,2 h3"},
           {"M1 2 h3", {50, 50}, "M1 2 h3"},
           {"m1", {0, 0}, "m1"},
       }) {
    SCOPED_TRACE(row.piece);
    EXPECT_EQ(absolute_subpath_start(row.piece, row.origin), row.out);
  }
}

namespace {

// FNV-1a of the text: a compact stand-in for long path data.
uint64_t pathfinder_text_hash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  // Reading bytes as unsigned char keeps values above 127 from being sign-extended, and the
  // product wraps modulo 2^64. The hashes expected below depend on both constants and on this
  // order of xor and multiply.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Two half circles, from the leftmost point to the rightmost and back, because an SVG arc whose
// ends coincide draws nothing.
std::string pathfinder_circle_d(double cx, double cy, double r) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "M%.6f %.6f A%.6f %.6f 0 1 0 %.6f %.6f A%.6f %.6f 0 1 0 %.6f %.6f Z", cx - r, cy, r, r,
                cx + r, cy, r, r, cx - r, cy);
  return buf;
}

}  // namespace

// The union of many overlapping curved shapes (each boolean checked before
// its curves are kept), of shapes whose curved answer is refused (an operand
// that overlaps itself) and of shapes apart (carried without a boolean) keeps
// its path data to the byte, and covers what the operands cover.
TEST(Pathfinder, UnionsKeepTheirPathBytes) {
  struct Case {
    const char* name;
    std::vector<std::string> ds;
    size_t size;
    uint64_t hash;
  };
  std::vector<std::string> sunflower;
  for (int i = 0; i < 120; ++i) {
    // The square root spreads the centres evenly by area, from about 9.7 to 149.7 units out.
    // Circles of radius 20 then overlap heavily, at roughly twice the area of the disc they lie
    // in.
    const double a = i * 2.39996322973, r = 150 * std::sqrt((i + 0.5) / 120);
    sunflower.push_back(pathfinder_circle_d(300 + r * std::cos(a), 300 + r * std::sin(a), 20));
  }
  const std::vector<Case> cases = {
      {"sunflower of circles", sunflower, 7550, 17900797211397161215ull},
      {"a self-overlapping curved loop and a circle",
       {"M0 0 C100 0 100 100 0 100 C-50 100 150 -50 60 -20 Z", pathfinder_circle_d(40, 40, 15)},
       10966,
       10390452343096180107ull},
      {"circles side by side and a far one",
       {pathfinder_circle_d(0, 0, 10), pathfinder_circle_d(15, 0, 10), pathfinder_circle_d(100, 100, 5)},
       838,
       18293158962537601959ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BoolShape> shapes;
    for (const std::string& d : c.ds) shapes.push_back({parse_path(d), false});
    BoolTally tally;
    const PathData united = combine_shapes(shapes, ShapeMode::Unite, tally).path;
    // The exact writer is used so that small changes in the result reach the hash instead of being
    // rounded away.
    const std::string d = path_to_d_exact(united);
    EXPECT_FALSE(tally.failed);
    EXPECT_EQ(d.size(), c.size);
    EXPECT_EQ(pathfinder_text_hash(d), c.hash);
    // The union covers a point when an operand does, away from the outlines.
    const Rect box = path_bounds(united);
    std::vector<Rect> bounds;
    for (const BoolShape& s : shapes) bounds.push_back(path_bounds(s.path));
    int checked = 0;
    // Samples the box of the union plus a margin of about one unit, so points outside the shapes
    // are tested as well as points inside.
    for (double y = box.ymin - 1.05; y < box.ymax + 1; y += 3.1) {
      for (double x = box.xmin - 1.05; x < box.xmax + 1; x += 3.1) {
        bool any = false, near = false;
        for (size_t i = 0; i < shapes.size(); ++i) {
          const BoolShape& s = shapes[i];
          const Rect& b = bounds[i];
          // A point more than 1 outside the bounds is not in the shape, and neither are its
          // neighbours 0.1 away, so skipping leaves both flags right and saves most of the
          // containment tests.
          if (x < b.xmin - 1 || x > b.xmax + 1 || y < b.ymin - 1 || y > b.ymax + 1) continue;
          const bool in = path_contains(s.path, {x, y}, false);
          any = any || in;
          // If a diagonal neighbour 0.1 away gives another answer, an operand's outline passes
          // close by. Such points are dropped, since a refitted curve may run slightly to the
          // other side of them.
          for (double dx : {-0.1, 0.1})
            for (double dy : {-0.1, 0.1}) near = near || path_contains(s.path, {x + dx, y + dy}, false) != in;
        }
        if (near) continue;
        ++checked;
        ASSERT_EQ(path_contains(united, {x, y}, false), any) << x << "," << y;
      }
    }
    // Guards against an empty check, where nearly every sample was skipped as too near an outline.
    EXPECT_GT(checked, 100);
  }
}

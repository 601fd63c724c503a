// The selection-effect frame and the outline effects built on it: Round
// Corners, Roughen, Trim Path, Hatch Fill and Pattern Along Path. Geometry
// from gfx's path effects is checked by position within 0.01 (trim points,
// hatch lines) or by counts.
#include <gtest/gtest.h>

#include <cmath>

#include "../geometry/undo_step.h"
#include "area_util.h"
#include "scene/geometry/derived_paths.h"
#include "scene/geometry/outline_effects.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"

using namespace svgscene;

namespace {

constexpr double kEffectsNaN = NAN;

// Moves every point right by one: a rewrite that always has a result.
PathData shift(const PathData& p) {
  // transform_path changes its argument in place, so the work is done on a copy.
  PathData out = p;
  transform_path(out, Mat3::translate(1, 0));
  return out;
}

// Gives one polyline per contour, so the size of the result counts separate pieces of a path.
std::vector<std::vector<Point>> pieces(const std::string& d) { return flatten_path(parse_path(d), 0.25); }

}  // namespace

TEST(SelectionEffects, TargetsAndRewrites) {
  SceneDoc doc(R"(<svg><text id="t">a</text><image id="i" width="2" height="2"/>)"
               R"(<g id="g"><a id="a"><rect id="r" class="c" x="1" y="2" width="3" height="4" rx="1" style="fill:red")"
               R"~( transform="rotate(5)" data-vxm-x="1"/></a><g><path id="p" d="M0 0 L5 0"/></g></g>)~"
               R"(<path id="q" d="M0 0 L1 1"/><svg id="inner"><path d="M0 0 L9 9"/></svg></svg>)");
  EXPECT_TRUE(collect_effect_targets(doc.scene, {doc.nid("t"), doc.nid("i"), 999}).empty());
  // Targets come in document order, not selection order: q is selected first but listed last. The
  // path p appears twice, once through its group and once by itself, and the path inside the
  // nested svg is not collected.
  EXPECT_EQ(collect_effect_targets(doc.scene, {doc.nid("q"), doc.nid("g"), doc.nid("p"), doc.nid("inner")}),
            (std::vector<uint64_t>{doc.nid("r"), doc.nid("p"), doc.nid("p"), doc.nid("q")}));

  int calls = 0;
  // Without a usable target the callback must not run and no undo step may appear. The call
  // counter therefore still stands at 0 when the next rewrite uses it.
  const SelectionEffectResult none = map_selection_paths(doc.scene, {doc.nid("t"), doc.nid("i")}, "X",
                                                         [&](const PathData& p) { return ++calls, shift(p); });
  EXPECT_FALSE(none.applied);
  EXPECT_EQ(none.changed + none.unchanged, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(doc.scene.can_undo());

  const std::string before = doc.text();
  const uint64_t p_nid = doc.nid("p");
  const SelectionEffectResult r = rewrite_selection_paths(
      doc.scene, {doc.nid("g"), doc.nid("p"), doc.nid("q")}, "Shift", [&](const PathData& p, const Node& n) {
        ++calls;
        // An empty result tells the frame to leave the element as it is, so q counts as unchanged.
        return n.attr("id") == "q" ? PathData() : shift(p);
      });
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(calls, 3);  // the path reached twice is worked on once
  EXPECT_EQ(r.changed, 2);
  EXPECT_EQ(r.unchanged, 1);
  EXPECT_EQ(doc.nid("p"), p_nid);
  EXPECT_EQ(doc.attr("p", "d"), "M 1 0 L 6 0");
  const Node& rect = doc.el("r");
  EXPECT_EQ(rect.name, "path");
  std::vector<std::string> names;
  for (const Attr& a : rect.attrs) names.push_back(a.name);
  // Turning the rectangle into a path drops x, y, width, height and rx, which would mean nothing
  // there, keeps the other attributes in their order and appends d.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "class", "style", "transform", "data-vxm-x", "d"}));
  // The outline starts after the corner radius, at (1+1, 2), and its top side ends at x = 1+3-1 =
  // 3. Shifted by one, that reads 3 to 4. The rotation stays in the transform attribute and is not
  // worked into these numbers.
  EXPECT_EQ(rect.attr("d").substr(0, 12), "M 3 2 L 4 2 ");
  // The result lists the unchanged q as well, and names p once although it was reached twice.
  EXPECT_EQ(r.nids, (std::vector<uint64_t>{rect.nid, p_nid, doc.nid("q")}));
  EXPECT_EQ(doc.scene.selection(), r.nids);
  EXPECT_EQ(doc.el("a").children.size(), 1u);
  expect_one_undo_step(doc, before, "Shift");
}

TEST(SelectionEffects, DerivedPathsGoAboveTheirSources) {
  SceneDoc doc(R"~(<svg><rect id="a" width="10" height="10" transform="rotate(30)"/><circle id="b" r="3"/>)~"
               R"(<text id="t">x</text></svg>)");
  const std::string before = doc.text();
  CountingIds ids;
  const SelectionEffectResult r = derive_selection_paths(
      doc.scene, {doc.nid("b"), doc.nid("a"), doc.nid("t")}, "Derive",
      [](const PathData& p, const Node&) { return p; }, [](const Node&) { return AttrPairs{{"fill", "blue"}}; },
      std::ref(ids));
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 2);
  const Node& svg = *doc.scene.svg_root();
  ASSERT_EQ(svg.children.size(), 5u);
  // New paths follow document order although b was selected before a: index 1 is the path above
  // the rectangle, index 3 the one above the circle. The text yields nothing, which makes three
  // originals plus two new children.
  EXPECT_EQ(svg.children[1].nid, r.nids[0]);
  EXPECT_EQ(svg.children[3].nid, r.nids[1]);
  EXPECT_EQ(doc.scene.selection(), r.nids);
  const Node& derived = svg.children[1];
  EXPECT_EQ(derived.attr("id"), "n1");
  EXPECT_EQ(derived.attrs.size(), 3u);
  EXPECT_EQ(derived.attrs[2].name, "fill");
  EXPECT_FALSE(derived.has_attr("style"));
  EXPECT_FALSE(derived.has_attr("transform"));
  // The rotation is in the coordinates: the far corner (10,10) turned by 30 degrees.
  const Rect box = path_bounds(parse_path(derived.attr("d")));
  // The corner's y is 10·sin 30° + 10·cos 30°, about 13.66. The tolerance leaves room for the
  // rounded numbers in the path text.
  EXPECT_NEAR(box.ymax, 10 * std::sin(M_PI / 6) + 10 * std::cos(M_PI / 6), 1e-3);
  expect_one_undo_step(doc, before, "Derive");
}

TEST(RoundCorners, ByElementKind) {
  SceneDoc doc(R"(<svg><rect id="r" width="10" height="10" ry="3"/><circle id="c" r="4"/><ellipse id="e" rx="2" ry="1"/>)"
               R"(<polygon id="pg" points="0,0 10,0 10,10" fill="red"/><path id="p" d="M0 0 L10 0 L10 10 Z"/>)"
               R"(<path id="cv" d="M0 0 C5 0 10 5 10 10 L0 10 Z"/><line id="l" x2="5"/></svg>)");
  CountingIds ids;
  for (double bad : {0.0, -2.0, kEffectsNaN}) EXPECT_FALSE(round_corners_selection(doc.scene, {doc.nid("r")}, bad, ids).applied);
  // Circles, ellipses and single lines have no corners to round, so the command reports them as
  // unchanged and records no undo step.
  SelectionEffectResult r = round_corners_selection(doc.scene, {doc.nid("c"), doc.nid("e"), doc.nid("l")}, 2, ids);
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.unchanged, 3);
  EXPECT_FALSE(doc.scene.can_undo());

  const std::string before = doc.text();
  r = round_corners_selection(doc.scene, {doc.nid("r"), doc.nid("pg"), doc.nid("p"), doc.nid("cv"), doc.nid("c")}, 2,
                              ids);
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 4);
  EXPECT_EQ(r.unchanged, 1);
  // Rounding rewrites elements in place, so no new id may be requested.
  EXPECT_EQ(ids.calls, 0);
  // The rectangle is rounded through its attributes: rx is set to the radius, while the ry of 3
  // that it already had is kept.
  EXPECT_EQ(doc.attr("r", "rx"), "2");
  EXPECT_EQ(doc.attr("r", "ry"), "3");
  EXPECT_EQ(doc.el("pg").name, "path");
  EXPECT_EQ(doc.attr("pg", "fill"), "red");
  // The points attribute must go once the polygon is a path, or the element would carry two
  // descriptions of its outline.
  EXPECT_FALSE(doc.has("pg", "points"));
  EXPECT_NE(doc.attr("pg", "d").find('Q'), std::string::npos);
  EXPECT_NE(doc.attr("p", "d").find('Q'), std::string::npos);
  EXPECT_NE(doc.attr("cv", "d"), "M0 0 C5 0 10 5 10 10 L0 10 Z");
  expect_one_undo_step(doc, before, "Round Corners");
}

TEST(Roughen, SeededAndRefused) {
  SceneDoc doc(R"(<svg><rect id="a" width="40" height="20"/><rect id="b" width="40" height="20"/>)"
               R"(<rect id="c" width="40" height="20"/></svg>)");
  CountingIds ids;
  EXPECT_FALSE(roughen_selection(doc.scene, {doc.nid("a")}, 0, 2, 1, ids).applied);
  EXPECT_FALSE(roughen_selection(doc.scene, {doc.nid("a")}, 2, 0, 1, ids).applied);
  // At 0.0001 the outline, 120 units long, would break into about 1.2 million pieces. The shape is
  // then left alone and counted as unchanged.
  SelectionEffectResult r = roughen_selection(doc.scene, {doc.nid("a")}, 0.0001, 2, 1, ids);
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.unchanged, 1);
  EXPECT_FALSE(doc.scene.can_undo());

  const std::string before = doc.text();
  ASSERT_TRUE(roughen_selection(doc.scene, {doc.nid("a"), doc.nid("b")}, 5, 2, 7, ids).applied);
  expect_one_undo_step(doc, before, "Roughen");
  ASSERT_TRUE(roughen_selection(doc.scene, {doc.nid("c")}, 5, 2, 8, ids).applied);
  // Equal shapes with the same seed match even though they were roughened in one call, and seed 8
  // gives another outline. The third rectangle is done separately so that the undo check above
  // sees only one command.
  EXPECT_EQ(doc.attr("a", "d"), doc.attr("b", "d"));
  EXPECT_NE(doc.attr("a", "d"), doc.attr("c", "d"));
  EXPECT_EQ(doc.attr("a", "d").find_first_of("QCA"), std::string::npos);
  // Every joint stays within the deviation of the outline.
  for (const auto& poly : pieces(doc.attr("a", "d")))
    for (const Point& p : poly) {
      // Distance to the nearest of the lines x = 0, x = 40, y = 0 and y = 20, which carry the
      // rectangle's sides. A point at (20,-1.5), for example, is off by 1.5.
      const double off = std::min({std::fabs(p.x), std::fabs(p.x - 40), std::fabs(p.y), std::fabs(p.y - 20)});
      EXPECT_LE(off, 2.01) << p.x << "," << p.y;
    }
}

TEST(TrimPath, MiddleHalfAndComplement) {
  SceneDoc doc(R"(<svg><path id="p" d="M0 0 L100 0"/><line id="l" x2="100"/></svg>)");
  CountingIds ids;
  EXPECT_FALSE(trim_selection(doc.scene, {doc.nid("p")}, 0.5, 0.5, false, ids).applied);
  EXPECT_FALSE(trim_selection(doc.scene, {doc.nid("p")}, 0, 1, false, ids).applied);
  // The complement of the full range is nothing. Both elements are kept and counted as unchanged
  // instead of being replaced by empty paths.
  SelectionEffectResult r = trim_selection(doc.scene, {doc.nid("p"), doc.nid("l")}, 0, 1, true, ids);
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.unchanged, 2);
  EXPECT_FALSE(doc.scene.can_undo());

  const std::string before = doc.text();
  r = trim_selection(doc.scene, {doc.nid("p"), doc.nid("l")}, 0.25, 0.75, false, ids);
  ASSERT_TRUE(r.applied);
  // The checks that follow read the trimmed paths, so they depend on this helper leaving the
  // change applied.
  expect_one_undo_step(doc, before, "Trim Path");
  for (const char* id : {"p", "l"}) {
    const auto kept = pieces(doc.attr(id, "d"));
    ASSERT_EQ(kept.size(), 1u) << id;
    EXPECT_NEAR(kept[0].front().x, 25, 0.01);
    EXPECT_NEAR(kept[0].back().x, 75, 0.01);
  }
  // The next trim must start from the full line again; without the undo it would cut the piece
  // from 25 to 75.
  doc.scene.undo();
  ASSERT_TRUE(trim_selection(doc.scene, {doc.nid("p")}, 0.25, 0.75, true, ids).applied);
  const auto ends = pieces(doc.attr("p", "d"));
  ASSERT_EQ(ends.size(), 2u);
  // The complement keeps 0 to 25 and 75 to 100, two pieces whose lengths add up to 50.
  EXPECT_NEAR(ends[0].back().x - ends[0].front().x + ends[1].back().x - ends[1].front().x, 50, 0.01);
  // A start of -5 is brought back into range, and the end at half the length stays at x = 50. A
  // fraction that is not a number gives an empty path.
  EXPECT_NEAR(trim_path(parse_path("M0 0 L100 0"), false, -5, 0.5).cmds.back().x, 50, 0.01);
  EXPECT_TRUE(trim_path(parse_path("M0 0 L100 0"), false, NAN, 0.5).empty());
}

TEST(HatchFill, LinesAcrossTheShape) {
  SceneDoc doc(R"(<svg><rect id="r" width="100" height="50" fill="#f00"/>)"
               R"(<rect id="s" x="200" width="10" height="10" fill="none" stroke="Blue"/>)"
               R"(<rect id="n" x="300" width="10" height="10" fill="none"/>)"
               R"~(<rect id="rot" width="40" height="20" transform="rotate(30)"/></svg>)~");
  CountingIds ids;
  EXPECT_FALSE(hatch_selection(doc.scene, {doc.nid("r")}, 0, 0, 1, ids).applied);
  EXPECT_FALSE(hatch_selection(doc.scene, {doc.nid("r")}, 0, 10, 0, ids).applied);
  // An angle that is not a number yields no lines, so the shape counts as unchanged and the
  // document is not touched.
  SelectionEffectResult r = hatch_selection(doc.scene, {doc.nid("r")}, kEffectsNaN, 10, 1, ids);
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.unchanged, 1);
  EXPECT_FALSE(doc.scene.can_undo());

  const std::string before = doc.text();
  r = hatch_selection(doc.scene, {doc.nid("r"), doc.nid("s"), doc.nid("n")}, 0, 10, 1.5, ids);
  ASSERT_TRUE(r.applied);
  ASSERT_EQ(r.nids.size(), 3u);
  const Node& lines = *doc.scene.find(r.nids[0]);
  // The comparison starts at the id, which skips the long path data written before it.
  EXPECT_EQ(serialize(lines).substr(serialize(lines).find(" id=")),
            R"( id="n1" fill="none" stroke="#f00" stroke-width="1.5" stroke-linecap="butt"/>)");
  const auto segs = pieces(lines.attr("d"));
  // A height of 50 at a spacing of 10 holds five lines.
  EXPECT_EQ(segs.size(), 5u);
  for (const auto& s : segs) {
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].y, s[1].y);
    // Both ends may be off by a quarter unit, together 0.5. The absolute value leaves open which
    // way a line was drawn.
    EXPECT_NEAR(std::fabs(s[1].x - s[0].x), 100, 0.5);
  }
  // The line colour comes from the fill, then from the stroke when the fill is none, with its
  // spelling "Blue" kept, and is black when the shape has neither.
  EXPECT_EQ(doc.scene.find(r.nids[1])->attr("stroke"), "Blue");
  EXPECT_EQ(doc.scene.find(r.nids[2])->attr("stroke"), "#000000");
  expect_one_undo_step(doc, before, "Hatch Fill");

  // Lines stay horizontal in the parent's space, inside the rotated rectangle.
  r = hatch_selection(doc.scene, {doc.nid("rot")}, 0, 3, 1, ids);
  ASSERT_TRUE(r.applied);
  const Node& hatched = *doc.scene.find(r.nids[0]);
  EXPECT_FALSE(hatched.has_attr("transform"));
  PathData box = parse_path("M0 0 L40 0 L40 20 L0 20 Z");
  transform_path(box, Mat3::rotate(30));
  const auto across = pieces(hatched.attr("d"));
  // The rotated rectangle is 40·sin 30° + 20·cos 30°, about 37.3, high, which gives about twelve
  // lines at a spacing of 3; asking for ten leaves room at the top and bottom corners.
  EXPECT_GE(across.size(), 10u);
  for (const auto& s : across) {
    EXPECT_EQ(s.front().y, s.back().y);
    const Point mid = (s.front() + s.back()) * 0.5;
    EXPECT_TRUE(path_contains(box, mid, false));
    // The ends lie on the outline, within the quarter-unit grid.
    for (const Point& end : {s.front(), s.back()}) {
      // A step of 0.3, just over the grid size, to the left and right of an end must land once
      // inside and once outside the rectangle.
      const bool near_edge = path_contains(box, end + Point{0.3, 0}, false) != path_contains(box, end - Point{0.3, 0}, false);
      EXPECT_TRUE(near_edge) << end.x << "," << end.y;
    }
  }
}

TEST(HatchFill, FillRulesOfARing) {
  // Both circles run the same way round, so the inner disc has winding number 2: filled under the
  // non-zero rule, a hole under even-odd.
  const std::string ring = "M0 50 A50 50 0 1 0 100 50 A50 50 0 1 0 0 50 Z M30 50 A20 20 0 1 0 70 50 A20 20 0 1 0 30 50 Z";
  const auto through_middle = [](const PathData& lines) {
    for (const auto& s : flatten_path(lines, 0.25))
      if (std::fabs(s.front().y - 50) < 6 && s.front().x < 50 && s.back().x > 50) return true;
    return false;
  };
  EXPECT_FALSE(through_middle(hatch_path(parse_path(ring), true, 0, 4)));
  EXPECT_TRUE(through_middle(hatch_path(parse_path(ring), false, 0, 4)));
}

TEST(PatternAlongPath, StampsAlongTheOutline) {
  const PathData dash = stamp_outline(PatternStamp::Dash, 0.3);
  const Rect db = path_bounds(dash);
  EXPECT_NEAR(db.width(), 0.3, 1e-12);
  EXPECT_NEAR(db.height(), 0.2, 1e-12);
  // The stamp is centred on the origin and spans its size of 2 both ways, with the tip at the top.
  EXPECT_EQ(path_to_d(stamp_outline(PatternStamp::Triangle, 2)), "M 0 -1 L 1 1 L -1 1 Z");
  // A value outside the known stamps falls back to a circle of that diameter.
  EXPECT_EQ(path_to_d(stamp_outline(static_cast<PatternStamp>(9), 2)), "M -1 0 A 1 1 0 1 0 1 0 A 1 1 0 1 0 -1 0 Z");

  // This radius makes the circumference 100, so a spacing of 10 should give about ten stamps. The
  // count check allows one either way.
  const double r = 100 / (2 * M_PI);
  SceneDoc doc("<svg><circle id=\"c\" r=\"" + std::to_string(r) + "\" fill=\"red\" stroke=\"green\"/>" +
               "<circle id=\"f\" cx=\"100\" r=\"" + std::to_string(r) + "\" fill=\"red\" stroke=\"none\"/></svg>");
  CountingIds ids;
  EXPECT_FALSE(
      pattern_along_selection(doc.scene, {doc.nid("c")}, PatternStamp::Square, 0, 10, 0, StampStyle::Rotate, ids)
          .applied);
  const std::string before = doc.text();
  const SelectionEffectResult res = pattern_along_selection(doc.scene, {doc.nid("c"), doc.nid("f")},
                                                            PatternStamp::Square, 2, 10, 0, StampStyle::Rotate, ids);
  ASSERT_TRUE(res.applied);
  const Node& stamps = *doc.scene.find(res.nids[0]);
  // Stamps are filled with the source's stroke colour, green here and not the red fill. The second
  // circle has no stroke, so its stamps take the fill instead.
  EXPECT_EQ(serialize(stamps).substr(serialize(stamps).find(" id=")),
            R"( id="n1" fill="green" stroke="none" fill-rule="nonzero"/>)");
  const size_t count = pieces(stamps.attr("d")).size();
  EXPECT_GE(count, 9u);
  EXPECT_LE(count, 11u);
  EXPECT_EQ(doc.scene.find(res.nids[1])->attr("fill"), "red");
  expect_one_undo_step(doc, before, "Pattern Along Path");
}

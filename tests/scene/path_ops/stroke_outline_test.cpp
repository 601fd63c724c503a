// Presentation values, straight-segment geometry, stroke outlines, Outline
// Stroke, Expand, Reset Bounding Box, and the exact form of result text far
// from the origin. The band texts are the system's own and compared exactly;
// outlines made through gfx are checked by points inside and by area (0.01).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../geometry/undo_step.h"
#include "area_util.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/presentation.h"
#include "scene/geometry/reset_bbox.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/stroke_band.h"
#include "scene/geometry/stroke_commands.h"

using namespace svgscene;

namespace {

// Parses the path text anew, so a check through this helper also needs the text to be readable,
// not just the geometry to be right.
bool covers(const std::string& d, Point p) { return path_contains(parse_path(d), p, true); }

}  // namespace

// The style attribute beats the plain one, the first of two equal declarations wins, and a
// declaration without a colon is ignored. Readable colours come back in one rgb form: #F80 doubles
// its digits to FF, 88, 00 and gives 255, 136, 0. Malformed ones such as #12345 come back as
// written, and a property that is absent gives its default, or empty text for stroke-linecap.
TEST(Presentation, Values) {
  struct Case {
    const char* attrs;
    const char* property;
    const char* value;
  } cases[] = {
      {R"(style="fill: #F80 ; stroke:none" fill="blue")", "fill", "rgb(255, 136, 0)"},
      {R"(style="fill: #F80 ; stroke:none" fill="blue")", "stroke", "none"},
      {R"(style="fill:red; stroke : blue ")", "stroke", "blue"},
      {R"(style="stroke" stroke="green")", "stroke", "green"},
      {R"(style="fill:red;fill:blue")", "fill", "red"},
      {R"(style="fill:red !important")", "fill", "red !important"},
      {"", "fill", "rgb(0, 0, 0)"},
      {"", "stroke", "none"},
      {"", "stroke-width", "1"},
      {"", "opacity", "1"},
      {"", "mix-blend-mode", "normal"},
      {"", "stroke-linecap", ""},
      {R"~(fill="url(#g1)")~", "fill", "url(#g1)"},
      {R"(fill="CurrentColor")", "fill", "currentcolor"},
      {R"(fill="#12345")", "fill", "#12345"},
      {R"(fill="#ffgg00")", "fill", "#ffgg00"},
      {R"(fill="#000000")", "fill", "rgb(0, 0, 0)"},
      {R"~(stroke="rgba(0,0,0,0.5)")~", "stroke", "rgba(0, 0, 0, 0.5)"},
      {R"~(stroke="rgb(10%, 20%, 30%)")~", "stroke", "rgb(10, 20, 30)"},
      {R"~(stroke="rgb(1,2)")~", "stroke", "rgb(1,2)"},
      {R"(stroke="Blue")", "stroke", "blue"},
      {R"(stroke-width=" 3.0px ")", "stroke-width", "3"},
      {R"(style="stroke-width:0.50")", "stroke-width", "0.5"},
      {R"(opacity="50%")", "opacity", "50"},
      {R"(opacity="abc")", "opacity", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attrs) + " " + c.property);
    SceneDoc doc(std::string("<svg><rect id=\"e\" ") + c.attrs + "/></svg>");
    EXPECT_EQ(presentation_value(doc.el("e"), c.property), c.value);
  }
  // An empty declaration counts as absent, so fill falls through to the attribute. This lookup
  // returns the text as written and does not turn red into its rgb form.
  SceneDoc doc(R"(<svg><rect id="e" style="fill:;stroke: red" fill="blue" stroke="green"/></svg>)");
  EXPECT_EQ(style_then_attr(doc.el("e"), "fill"), "blue");
  EXPECT_EQ(style_then_attr(doc.el("e"), "stroke"), "red");
}

// A shape with a curve in it, rounded rects included, has no polylines at all rather than a
// partial answer. Subpaths of one point are dropped, a polygon's repeated last point is merged
// into the closing, and the element's own transform is applied to the points.
TEST(Presentation, StraightGeometry) {
  struct Case {
    const char* element;
    const char* polylines;  // "x,y x,y|z" per polyline, "|z" when closed; "-" when absent
  } cases[] = {
      {R"(<path d="M0 0 L10 0 L10 10 Z M20 20"/>)", "0,0 10,0 10,10|z"},
      {R"(<path d="M0 0 L10 0 Q 5 5 0 10"/>)", "-"},
      // A line after a close starts a new contour at the subpath's start.
      {R"(<path d="M0 0 L10 0 L10 10 Z L0 10"/>)", "0,0 10,0 10,10|z;0,0 0,10"},
      {R"(<path d="L10 0"/>)", "-"},
      {R"(<polygon points="0,0 10,0 10,10 0,0"/>)", "0,0 10,0 10,10|z"},
      {R"(<polyline points="0,0 10,0 10,10"/>)", "0,0 10,0 10,10"},
      {R"(<rect x="1" y="2" width="3" height="4"/>)", "1,2 4,2 4,6 1,6|z"},
      {R"(<rect width="3" height="4" rx="1"/>)", "-"},
      {R"~(<line x2="10" transform="translate(5,0)"/>)~", "5,0 15,0"},
      {R"(<circle r="5"/>)", "-"},
      {R"(<polyline points="0,0"/>)", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    std::string el = c.element;
    // Slips the id in right after the element's name, so that the table can hold plain markup and
    // doc.el can still find it.
    el.insert(el.find(' '), " id=\"e\"");
    SceneDoc doc("<svg>" + el + "</svg>");
    const auto lines = element_polylines(doc.el("e"));
    if (std::string(c.polylines) == "-") {
      EXPECT_FALSE(lines.has_value());
      continue;
    }
    ASSERT_TRUE(lines.has_value());
    std::string got;
    for (const Polyline& p : *lines) {
      if (!got.empty()) got += ";";
      for (size_t i = 0; i < p.points.size(); ++i)
        got += (i ? " " : "") + fmt_short(p.points[i].x) + "," + fmt_short(p.points[i].y);
      if (p.closed) got += "|z";
    }
    EXPECT_EQ(got, c.polylines);
  }
  SceneDoc doc(R"~(<svg><line id="u" x2="5" stroke="url(#p)" stroke-width="2"/><line id="z" x2="5" stroke="red")~"
               R"( stroke-width="0"/><circle id="c" r="3" stroke="red"/><line id="ok" x2="5" stroke="red"/>)"
               R"(<line id="inf" x2="5" stroke="red" stroke-width="inf"/></svg>)");
  // The four refusals are a paint server, a zero width, a curved shape and an infinite width. The
  // accepted line has no stroke-width and relies on the default of 1.
  for (const char* id : {"u", "z", "c", "inf"}) EXPECT_FALSE(can_outline_stroke(doc.el(id))) << id;
  EXPECT_TRUE(can_outline_stroke(doc.el("ok")));
}

TEST(StrokeBand, ExactTexts) {
  // The last argument of stroke_outline_d is half the stroke width, so 1 gives a band from y = -1
  // to y = 1.
  const Polyline line{{{0, 0}, {10, 0}}, false};
  EXPECT_EQ(stroke_outline_d(line, "butt", 1), "M0,-1L10,-1L10,1L0,1Z");
  EXPECT_EQ(stroke_outline_d(line, "round", 1), "M0,-1L10,-1A1,1 0 0,1 10,1L0,1A1,1 0 0,1 0,-1Z");
  // A square cap pushes both ends out by the half width, to x = -1 and x = 11; the butt cap above
  // stops at 0 and 10.
  EXPECT_EQ(stroke_outline_d(line, "square", 1), "M0,-1L10,-1L11,-1L11,1L10,1L0,1L-1,1L-1,-1Z");
  // Cap names are case-sensitive: "Round" is not recognised and gives the butt form.
  EXPECT_EQ(stroke_outline_d(line, "Round", 1), "M0,-1L10,-1L10,1L0,1Z");
  const Polyline square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true};
  // A closed contour becomes two rings, the outer from -1 to 11 and the inner from 1 to 9. Both
  // run the same way, so the hole depends on an even-odd fill.
  EXPECT_EQ(stroke_outline_d(square, "butt", 1), "M-1,-1L11,-1L11,11L-1,11ZM1,1L9,1L9,9L1,9Z");
  const Polyline reversed{{{0, 10}, {10, 10}, {10, 0}, {0, 0}}, true};
  // Running the contour the other way still writes the outer ring first.
  EXPECT_EQ(stroke_outline_d(reversed, "butt", 1), "M-1,11L11,11L11,-1L-1,-1ZM1,9L9,9L9,1L1,1Z");
  // At the corner 10,0 both sides meet in a mitre, at 12,-2 outside and 8,2 inside, and the band
  // then comes back along the inner side as one ring.
  EXPECT_EQ(stroke_outline_d({{{0, 0}, {10, 0}, {10, 10}}, false}, "butt", 2), "M0,-2L12,-2L12,10L8,10L8,2L0,2Z");
  // Points close to the straight line between their neighbours are dropped: 0.5 away goes, 0.7
  // away stays.
  EXPECT_EQ(ring_to_d({{0, 0}, {5, 0.5}, {10, 0}}, false), "M0,0L10,0");
  EXPECT_EQ(ring_to_d({{0, 0}, {5, 0.7}, {10, 0}}, false), "M0,0L5,0.7L10,0");
  // Fewer than two points, or a number that is not finite, gives empty text, so callers can test
  // for it instead of writing a broken path.
  EXPECT_EQ(ring_to_d({{0, 0}}, false), "");
  EXPECT_EQ(stroke_outline_d({{{0, 0}}, false}, "butt", 1), "");
  EXPECT_EQ(stroke_outline_d(line, "butt", NAN), "");
  EXPECT_EQ(stroke_outline_d({{{0, 0}, {NAN, 0}}, false}, "butt", 1), "");
}

TEST(StrokeBand, Offsets) {
  // A turn back on itself offsets the turning vertex by the incoming normal alone.
  EXPECT_EQ(offset_polyline({{0, 0}, {10, 0}, {0, 0.5}}, false, 1)[1], (Point{10, -1}));
  // A repeated vertex follows its other segment; all-coincident points and d = 0 stay.
  const std::vector<Point> repeated = offset_polyline({{0, 0}, {0, 0}, {10, 0}}, false, 1);
  // The zero-length segment has no direction, so the second vertex uses the normal of the segment
  // to 10,0 and moves straight up by 1.
  EXPECT_EQ(repeated[1], (Point{0, -1}));
  const std::vector<Point> same{{3, 3}, {3, 3}, {3, 3}};
  // Coincident points give no direction at all, so there is no normal to move along and the input
  // comes back unchanged.
  EXPECT_EQ(offset_polyline(same, false, 2), same);
  EXPECT_EQ(offset_polyline({{0, 0}, {1, 1}}, false, 0), (std::vector<Point>{{0, 0}, {1, 1}}));
  // A closed contour moves outward whichever way it runs.
  EXPECT_EQ(offset_polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true, 1)[0], (Point{-1, -1}));
}

TEST(StrokeBand, OverlappingBandsCoverTheStroke) {
  // An open polyline crossing itself: its band would leave the crossing empty.
  const std::string cross = stroke_outline_d({{{0, 0}, {20, 20}, {20, 0}, {0, 20}}, false}, "butt", 1);
  EXPECT_TRUE(covers(cross, {10, 10}));
  EXPECT_TRUE(covers(cross, {20, 10}));
  EXPECT_FALSE(covers(cross, {10, 5}));
  // A 2 × 2 square stroked 3 wide: the inner offset folds back over the middle.
  const std::string small = stroke_outline_d({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true}, "butt", 1.5);
  EXPECT_TRUE(covers(small, {1, 1}));
  // The outer edge is 2 + 2 × 1.5 = 5 on a side, which gives 25. The inner edge would be 2 - 3 =
  // -1, so no hole is left to subtract.
  EXPECT_NEAR(area_util::area(small, true), 25, 0.01);
  // A closed contour of two points: its rings have no area, its stroke has.
  EXPECT_NEAR(area_util::area(stroke_outline_d({{{0, 0}, {10, 0}}, true}, "butt", 1), true), 20, 0.01);
}

TEST(OutlineStroke, Command) {
  SceneDoc doc(R"(<svg><line id="l1" x2="100" stroke="#ff0000" stroke-width="4"/>)"
               R"(<rect id="r" width="10" height="10" fill="blue" stroke="#000" stroke-width="2" opacity="0.7"/>)"
               R"(<rect id="o" x="20" width="10" height="10" fill="none" stroke="red" opacity="0.5"/>)"
               R"(<circle id="c" r="3" stroke="red"/><rect id="rx" width="3" height="3" rx="1" stroke="red"/>)"
               R"~(<path id="cv" d="M0 0 Q5 5 10 0" stroke="red"/><line id="u" x2="5" stroke="url(#g)"/>)~"
               R"(<g id="g" stroke="red"><line x2="5" stroke="red"/></g></svg>)");
  CountingIds ids;
  // Curves, rounded corners, a paint server and a group are each refused. The group counts as one
  // skipped item although the line inside it could be outlined by itself, and a call that changes
  // nothing leaves no undo step.
  PathCommandResult r =
      outline_stroke_selection(doc.scene, {doc.nid("c"), doc.nid("rx"), doc.nid("cv"), doc.nid("u"), doc.nid("g")},
                               std::ref(ids));
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.skipped, 5);
  EXPECT_FALSE(doc.scene.can_undo());

  const std::string before = doc.text();
  // The nodes are passed out of order on purpose. The results come back in document order, l1, r,
  // o, which is why the filled rect is found at index 1 below.
  r = outline_stroke_selection(doc.scene, {doc.nid("o"), doc.nid("l1"), doc.nid("r"), doc.nid("c")}, std::ref(ids));
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 3);
  EXPECT_EQ(r.skipped, 1);
  // A line has no area to fill, so the outline alone replaces it and takes over its id. The stroke
  // colour moves to the fill, and stroke="none" stops the new path from being stroked in turn.
  EXPECT_EQ(serialize(doc.el("l1")),
            R"~(<path d="M0,-2L100,-2L100,2L0,2Z" id="l1" fill-rule="evenodd" fill="rgb(255, 0, 0)" stroke="none"/>)~");
  // The rect with a fill: a new group of the fill part below the two-ring outline.
  const Node& group = *doc.scene.find(r.nids[1]);
  // The opacity moves up to the group. On the two parts separately it would let the fill show
  // through the inner half of the stroke, where the two overlap. The fill part comes first, so the
  // outline is painted over it as the stroke was.
  EXPECT_EQ(serialize(group), R"(<g id="n4" opacity="0.7"><path d="M0,0L10,0L10,10L0,10Z" id="n2" stroke="none" )"
                              R"(fill="blue"/><path d="M-1,-1L11,-1L11,11L-1,11ZM1,1L9,1L9,9L1,9Z" id="n3" )"
                              R"~(fill-rule="evenodd" fill="rgb(0, 0, 0)" stroke="none"/></g>)~");
  // With fill="none" there is no fill part to keep, so no group is made and the path itself holds
  // the id and the opacity. The default width of 1 puts the edges half a unit out and in, at 19.5
  // and 20.5.
  EXPECT_EQ(serialize(doc.el("o")), R"(<path d="M19.5,-0.5L30.5,-0.5L30.5,10.5L19.5,10.5ZM20.5,0.5L29.5,0.5L29.5,9.5)"
                                    R"(L20.5,9.5Z" id="o" fill-rule="evenodd" fill="red" stroke="none" opacity="0.5"/>)");
  EXPECT_EQ(doc.scene.selection(), r.nids);
  expect_one_undo_step(doc, before, "Outline Stroke");
}

TEST(OutlineStroke, CapsTransformsAndOpacity) {
  SceneDoc doc(R"(<svg><line id="a" x2="10" stroke="red" style="stroke-linecap:round"/>)"
               R"(<line id="b" x2="10" stroke="red" stroke-linecap="Round"/>)"
               R"~(<polyline id="s" points="0,0 10,0" fill="none" stroke="red" stroke-width="4" transform="scale(2)"/>)~"
               R"(<line id="o" x2="10" stroke="red" stroke-opacity="0.3"/>)"
               R"(<polyline id="x" points="0,0 20,20 20,0 0,20" fill="none" stroke="red" stroke-width="2"/>)"
               R"(<polygon id="q" points="0,0 2,0 2,2 0,2" fill="none" stroke="red" stroke-width="3"/></svg>)");
  CountingIds ids;
  ASSERT_TRUE(outline_stroke_selection(doc.scene, {doc.nid("a"), doc.nid("b"), doc.nid("s"), doc.nid("o"), doc.nid("x"),
                                                   doc.nid("q")},
                                       std::ref(ids))
                  .applied);
  // The cap is read from the style attribute too; an arc command in the text shows that the round
  // form was used.
  EXPECT_NE(doc.attr("a", "d").find('A'), std::string::npos);
  EXPECT_EQ(doc.attr("b", "d"), "M0,-0.5L10,-0.5L10,0.5L0,0.5Z");
  EXPECT_EQ(doc.attr("s", "d"), "M0,-2L20,-2L20,2L0,2Z");
  // The points are already transformed, so an attribute left behind would apply the scale a second
  // time.
  EXPECT_FALSE(doc.has("s", "transform"));
  // The stroke has become a fill, so its opacity has to move to the property that acts on fills.
  EXPECT_EQ(doc.attr("o", "fill-opacity"), "0.3");
  // These two shapes overlap their own stroke, and the points tested are those that a plain
  // even-odd pair of rings would leave empty.
  EXPECT_TRUE(covers(doc.attr("x", "d"), {10, 10}));
  EXPECT_TRUE(covers(doc.attr("q", "d"), {1, 1}));
}

TEST(Expand, ShapesBecomePaths) {
  SceneDoc doc(R"(<svg><g id="g"><rect id="r" width="10" height="10" style="fill:red" stroke="blue"/>)"
               R"(<circle id="c" r="5" clip-rule="evenodd"/></g><line id="l" x2="10" stroke="red"/></svg>)");
  CountingIds ids;
  // With the last argument false, strokes are kept as they are. A line has nothing else to expand,
  // so the command refuses it when it is selected alone.
  EXPECT_FALSE(expand_selection(doc.scene, {doc.nid("l")}, std::ref(ids), false).applied);
  EXPECT_FALSE(doc.scene.can_undo());
  const std::string before = doc.text();
  // The group stands for the shapes inside it, so the count is 2 for the rect and the circle. The
  // line is passed over without being counted as skipped.
  const PathCommandResult r = expand_selection(doc.scene, {doc.nid("g"), doc.nid("l")}, std::ref(ids), false);
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 2);
  EXPECT_EQ(r.skipped, 0);
  // The size attributes give way to a path text, while id, paint and style stay on the element.
  EXPECT_EQ(serialize(doc.el("r")), R"(<path id="r" style="fill:red" stroke="blue" d="M0,0L10,0L10,10L0,10Z"/>)");
  EXPECT_EQ(doc.el("c").name, "path");
  // The circle had just a clip rule; the path made from it also carries that rule as its fill
  // rule.
  EXPECT_EQ(doc.attr("c", "fill-rule"), "evenodd");
  EXPECT_EQ(doc.el("g").children.size(), 2u);
  EXPECT_EQ(doc.el("l").name, "line");
  expect_one_undo_step(doc, before, "Expand");
}

TEST(Expand, OutlinedStrokes) {
  SceneDoc doc(R"(<svg><circle id="c" r="10" fill="none" stroke="blue" stroke-width="2"/>)"
               R"(<rect id="r" width="10" height="10" fill="#0f0" style="stroke:#000;stroke-width:3;opacity:0.8")"
               R"~( opacity="0.5"/><rect id="u" width="5" height="5" stroke="url(#g)"/>)~"
               R"(<rect id="z" width="5" height="5" stroke="red" stroke-width="0"/>)"
               R"(<circle id="zero" r="0" stroke="red"/>)"
               R"(<rect id="d" x="50" width="10" height="10" stroke="red" stroke-dasharray="2 2"/>)"
               R"(<polyline id="x" points="0,0 20,20 20,0 0,20" fill="none" stroke="red" stroke-width="2"/>)"
               R"(<rect id="q" width="2" height="2" fill="none" stroke="red" stroke-width="3"/></svg>)");
  CountingIds ids;
  const std::string before = doc.text();
  const std::vector<uint64_t> all{doc.nid("c"), doc.nid("r"), doc.nid("u"), doc.nid("z"), doc.nid("zero"),
                                  doc.nid("d"), doc.nid("x"), doc.nid("q")};
  const uint64_t zero = doc.nid("zero");
  // The last argument now asks for strokes to be outlined too. Seven of the eight shapes change;
  // the circle of radius 0 has no outline and stays a circle.
  const PathCommandResult r = expand_selection(doc.scene, all, std::ref(ids), true);
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 7);
  // A stroked circle with no fill: one outline path with the circle's id, two rings.
  const Node& c = doc.el("c");
  EXPECT_EQ(c.attr("fill"), "blue");
  EXPECT_EQ(c.attr("fill-rule"), "evenodd");
  // Two move commands mean an outer and an inner ring, with radii 11 and 9 for a stroke 2 wide on
  // a radius of 10.
  EXPECT_EQ(count_of(c.attr("d"), "M"), 2u);
  // Flattened at 0.25 and the rings simplified at 0.6: within 5% of the true ring.
  EXPECT_NEAR(area_util::area(c.attr("d"), true), M_PI * (121 - 81), M_PI * 40 * 0.05);
  // A filled rect with a styled stroke: a group of the fill part and the outline.
  const Node& group = *doc.scene.find(r.nids[1]);
  EXPECT_EQ(group.attr("opacity"), "0.5");
  EXPECT_EQ(group.attr("fill"), "#0f0");
  // The id stays with the fill part, so the group must not repeat it.
  EXPECT_FALSE(group.has_attr("id"));
  ASSERT_EQ(group.children.size(), 2u);
  // The stroke declarations are taken out of the style and the rest of it is left. Had they
  // stayed, the style would override stroke="none" and the stroke would be painted twice.
  EXPECT_EQ(serialize(group.children[0]), R"(<path id="r" fill="#0f0" style="opacity:0.8" d="M0,0L10,0L10,10L0,10Z")"
                                          R"( stroke="none"/>)");
  // Expand copies the stroke colour as written, where Outline Stroke turns the same #000 into its
  // rgb form.
  EXPECT_EQ(group.children[1].attr("fill"), "#000");
  // Strokes that cannot be outlined stay on the path.
  for (const char* id : {"u", "z"}) {
    // A paint server or a zero width rules out the outline but not the conversion: the rect
    // becomes a path and keeps its stroke attributes.
    EXPECT_EQ(doc.el(id).name, "path") << id;
    EXPECT_FALSE(doc.attr(id, "stroke").empty()) << id;
  }
  EXPECT_EQ(doc.scene.find(zero)->name, "circle");
  // A dashed stroke is outlined as a solid band; the dashes leave the fill part.
  const Node& dashed = *doc.scene.find(r.nids[4]);
  EXPECT_FALSE(dashed.children[0].has_attr("stroke-dasharray"));
  // The default width of 1 on a 10 wide rect gives an outer square of 11 and an inner one of 9, so
  // the band has an area of 121 - 81 = 40.
  EXPECT_NEAR(area_util::area(dashed.children[1].attr("d"), true), 11 * 11 - 9 * 9, 0.01);
  // Self-overlapping bands cover the stroke.
  EXPECT_TRUE(covers(doc.attr("x", "d"), {10, 10}));
  EXPECT_TRUE(covers(doc.attr("q", "d"), {1, 1}));
  expect_one_undo_step(doc, before, "Expand");
}

TEST(ResetBoundingBox, BakesRotationsAndSkews) {
  SceneDoc doc(R"~(<svg><rect id="r" width="10" height="10" transform="rotate(45)" stroke="#000" stroke-width="2"/>)~"
               R"~(<rect id="ts" width="10" height="10" transform="translate(5,5) scale(2)"/>)~"
               R"~(<path id="p" d="M0 0 L10 0" transform="rotate(30) scale(2)" stroke="#000" stroke-width="3"/>)~"
               R"~(<path id="n" d="M0 0 L10 0" transform="rotate(30) scale(2)" stroke="none" stroke-width="3"/>)~"
               R"~(<ellipse id="e" rx="5" ry="3" transform="skewX(20)"/>)~"
               R"~(<rect id="rr" width="10" height="10" rx="2" transform="rotate(10)"/>)~"
               R"~(<rect id="pdf" width="10" height="10" transform="rotate(10)" data-pdf-oid="4"/>)~"
               R"~(<g id="g" transform="rotate(10)"><rect width="1" height="1"/></g></svg>)~");
  CountingIds ids;
  // There is nothing to reset in these three: a move with an even scale has no rotation or skew,
  // an element with data-pdf-oid is left alone, and a group is not a shape.
  EXPECT_FALSE(can_reset_bbox_selection(doc.scene, {doc.nid("ts"), doc.nid("pdf"), doc.nid("g")}));
  PathCommandResult r = reset_bbox_selection(doc.scene, {doc.nid("ts"), doc.nid("pdf"), doc.nid("g")}, std::ref(ids));
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.skipped, 3);
  EXPECT_FALSE(doc.scene.can_undo());

  const std::string before = doc.text();
  const uint64_t p_nid = doc.nid("p");
  const std::vector<uint64_t> all{doc.nid("g"), doc.nid("r"), doc.nid("p"), doc.nid("n"), doc.nid("e"), doc.nid("rr")};
  EXPECT_TRUE(can_reset_bbox_selection(doc.scene, all));
  r = reset_bbox_selection(doc.scene, all, std::ref(ids));
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 5);
  EXPECT_EQ(r.skipped, 1);
  // The corner 10,0 turned by 45 degrees lands on 7.07107, 7.07107. The value 8.88178e-16 is the
  // rounding remainder of a coordinate that is zero on paper; it is written as computed.
  EXPECT_EQ(serialize(doc.el("r")), R"(<path id="r" stroke="#000" stroke-width="2" d="M 0 0 L 7.07107 7.07107 )"
                                    R"(L 8.88178e-16 14.1421 L -7.07107 7.07107 Z"/>)");
  // The path is changed in place, so references to its node stay valid after the command.
  EXPECT_EQ(doc.nid("p"), p_nid);
  EXPECT_FALSE(doc.has("p", "transform"));
  // Removing the scale of 2 would thin the stroke, so its width doubles from 3 to 6. The rect
  // above was only rotated and keeps its 2.
  EXPECT_EQ(doc.attr("p", "stroke-width"), "6");
  // Without a stroke to preserve, the width is left as it was.
  EXPECT_EQ(doc.attr("n", "stroke-width"), "3");
  const PathData ellipse = parse_path(doc.attr("e", "d"));
  int cubics = 0;
  for (const PathCmd& c : ellipse.cmds) cubics += c.op == PathOp::C;
  // An ellipse is written as four cubic curves, one per quarter, and these can take a skew point
  // by point.
  EXPECT_EQ(cubics, 4);
  // The rounded corners come out as cubics as well, with no arc command left.
  EXPECT_EQ(doc.attr("rr", "d").find('A'), std::string::npos);
  EXPECT_NE(doc.attr("rr", "d").find('C'), std::string::npos);
  // The group, selected with the others, stays selected.
  EXPECT_NE(std::find(r.nids.begin(), r.nids.end(), doc.nid("g")), r.nids.end());
  expect_one_undo_step(doc, before, "Reset Bounding Box");
}

TEST(ResultText, ExactNumbersFarFromTheOrigin) {
  EXPECT_EQ(result_path_d(parse_path("M0 0 L10 0.5 Z")), "M 0 0 L 10 0.5 Z");
  // Six significant digits are enough here: the loss of about 0.002 is tiny beside a shape 1000
  // wide.
  EXPECT_EQ(result_path_d(parse_path("M1234.5678 0 L2234.5678 100")), "M 1234.57 0 L 2234.57 100");
  // With six digits both x values would read as 1000000000 and the segment's width would vanish,
  // so more digits are written.
  EXPECT_EQ(result_path_d(parse_path("M1000000000 0 L1000000001.5 1")), "M 1000000000 0 L 1000000001.5 1");
  EXPECT_EQ(result_path_d(parse_path("M1e9 1e9 A 2 2 0 0 1 1000000004 1e9")),
            "M 1000000000 1000000000 A 2 2 0 0 1 1000000004 1000000000");
  PathData bad = parse_path("M0 0 L1 1");
  bad.cmds[1].x = INFINITY;
  // One infinite coordinate empties the whole text. Callers depend on this to refuse a result
  // instead of writing it.
  EXPECT_EQ(result_path_d(bad), "");
  // A shape rotated far from the origin keeps its size through Reset Bounding Box.
  SceneDoc doc(R"~(<svg><rect id="r" x="1000000000" width="10" height="10" transform="rotate(90 1000000000 0)"/></svg>)~");
  CountingIds ids;
  // The rect turns about its own corner at x = 1000000000, so its true size stays 10 by 10, and
  // short numbers would flatten its width to nothing. Doubles near 1e9 are spaced about 1.2e-7
  // apart, which is why the tolerance of 1e-6 can be met.
  ASSERT_TRUE(reset_bbox_selection(doc.scene, {doc.nid("r")}, std::ref(ids)).applied);
  const Rect box = path_bounds(parse_path(doc.attr("r", "d")));
  EXPECT_NEAR(box.width(), 10, 1e-6);
  EXPECT_NEAR(box.height(), 10, 1e-6);
}

// Gradients: the stored form, applying and reusing them, reading them back,
// and the gradient tool.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/core/writer.h"
#include "scene/paint/gradient_tool.h"
#include "scene/paint/gradients.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

// The root declares the default SVG namespace and no xlink prefix, so a test that writes
// xlink:href has to build its own root.
std::string gradients_svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

// The kinds used below are 0 for a linear gradient, 1 for radial, 2 for a sweep and 3 for conical.
// Fields other than kind, stops and angle keep their defaults, so a test that wants a centre, a
// radius or explicit points assigns them on the returned value.
GradientSpec spec(int32_t kind, std::vector<GradientStop> stops, double angle = 0) {
  GradientSpec s;
  s.kind = kind;
  s.stops = std::move(stops);
  s.angle = angle;
  return s;
}

// A stop is offset, colour and opacity. The two opacities cover both written forms: 1 leaves
// stop-opacity out, 0.5 writes it.
const std::vector<GradientStop> kRedBlue{{0, "red", 1}, {1, "blue", 0.5}};

// Paints the element with id "e" and answers the stored gradient's text.
std::string stored(const GradientSpec& s) {
  // A new document per call starts without gradients, so the result is inserted under "g1" and
  // never matched against one from an earlier row.
  stest::Doc d(gradients_svg("<rect id='e' width='10' height='10'/>"));
  const PaintServerResult r = set_gradient(d.scene, {d.nid("e")}, PaintTarget::Fill, s, "g1");
  EXPECT_TRUE(r.ok);
  const Node* g = d.scene.find(r.nid);
  // An empty string for a missing node makes the caller's comparison fail instead of dereferencing
  // null.
  return g ? serialize(*g) : "";
}

}  // namespace

// Rows compare the complete serialized element, so attribute order and number formatting are part
// of the expectation, with id written last. The points are fractions of the painted element's box,
// and y grows downward: at angle 90 the axis runs from the bottom, y1=1, to the top, y2=0.
TEST(Gradients, StoredForm) {
  struct Row {
    GradientSpec spec;
    const char* want;
  };
  // With all four points given, the axis is taken from them and not from the angle. 1/3 comes out
  // as 0.3333, since points are written to four decimals. spreadMethod and gradientTransform
  // appear in this row because both fields are filled.
  GradientSpec explicit_axis = spec(0, kRedBlue);
  explicit_axis.x1 = 0.1;
  explicit_axis.y1 = 0.2;
  explicit_axis.x2 = 0.3;
  explicit_axis.y2 = 1.0 / 3;
  explicit_axis.spread = "reflect";
  explicit_axis.transform = "rotate(5)";
  // One point out of four does not make an axis: x1=7 is dropped and the angle alone gives the
  // same points as the plain 90 degree row.
  GradientSpec partial_axis = spec(0, kRedBlue, 90);
  partial_axis.x1 = 7;
  // A sweep is stored as a linear gradient plus data attributes. Its axis passes through the
  // middle of the box at 30 degrees: 0.5 -/+ 0.5*cos 30 gives x from 0.067 to 0.933, and 0.5 +/-
  // 0.5*sin 30 gives y from 0.75 to 0.25. The data holds the centre, then start and end with the
  // angle negated: 0.25, 0.5, -30 and -30+90=60. The changed cx shows up in the data and leaves
  // the axis alone.
  GradientSpec sweep = spec(2, kRedBlue, 30);
  sweep.sweep_span = 90;
  sweep.cx = 0.25;
  // 0.50004 rounds to 0.5 and so falls on the centre; a focus that coincides with the centre is
  // not written.
  GradientSpec focal = spec(1, kRedBlue);
  focal.fx = 0.50004;
  focal.fy = 0.5;
  // With fx alone set, fy takes the centre's 0.5 and both are written.
  GradientSpec offset_focus = spec(1, kRedBlue);
  offset_focus.fx = 0.2;
  offset_focus.r = 0.7;
  // The focus lies focus_offset away from the centre in the direction of the angle: 0.2 at 90
  // degrees is straight up, so fy is 0.5-0.2=0.3. The data attribute lists focus x and y, start
  // radius, centre x and y, end radius. The end radius also becomes r.
  GradientSpec conical = spec(3, kRedBlue, 90);
  conical.start_radius = 0.1;
  conical.end_radius = 0.4;
  conical.focus_offset = 0.2;
  conical.r = 9;  // not used by a conical gradient
  // Negative radii are stored as 0. With no focus offset the focus sits on the centre, so fx and
  // fy are left out while the data attribute still spells the focus out.
  GradientSpec negative_radii = spec(3, kRedBlue);
  negative_radii.start_radius = -1;
  negative_radii.end_radius = -2;
  const Row rows[] = {
      {spec(0, kRedBlue),
       R"(<linearGradient gradientUnits="objectBoundingBox" x1="0" y1="0.5" x2="1" y2="0.5" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></linearGradient>)"},
      {spec(0, kRedBlue, 90),
       R"(<linearGradient gradientUnits="objectBoundingBox" x1="0.5" y1="1" x2="0.5" y2="0" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></linearGradient>)"},
      {explicit_axis,
       R"x(<linearGradient gradientUnits="objectBoundingBox" spreadMethod="reflect" gradientTransform="rotate(5)" )x"
       R"(x1="0.1" y1="0.2" x2="0.3" y2="0.3333" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></linearGradient>)"},
      {partial_axis,
       R"(<linearGradient gradientUnits="objectBoundingBox" x1="0.5" y1="1" x2="0.5" y2="0" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></linearGradient>)"},
      {sweep,
       R"(<linearGradient gradientUnits="objectBoundingBox" x1="0.067" y1="0.75" x2="0.933" y2="0.25" )"
       R"(data-vxm-gradient-type="sweep" data-vxm-sweep="0.25,0.5,-30,60" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></linearGradient>)"},
      {focal,
       R"(<radialGradient gradientUnits="objectBoundingBox" cx="0.5" cy="0.5" r="0.5" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></radialGradient>)"},
      {offset_focus,
       R"(<radialGradient gradientUnits="objectBoundingBox" cx="0.5" cy="0.5" r="0.7" fx="0.2" fy="0.5" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></radialGradient>)"},
      {conical,
       R"(<radialGradient gradientUnits="objectBoundingBox" cx="0.5" cy="0.5" r="0.4" fx="0.5" fy="0.3" )"
       R"(data-vxm-gradient-type="conical" data-vxm-conical="0.5,0.3,0.1,0.5,0.5,0.4" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></radialGradient>)"},
      {negative_radii,
       R"(<radialGradient gradientUnits="objectBoundingBox" cx="0.5" cy="0.5" r="0" )"
       R"(data-vxm-gradient-type="conical" data-vxm-conical="0.5,0.5,0,0.5,0.5,0" id="g1">)"
       R"(<stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue" stop-opacity="0.5"/></radialGradient>)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(stored(r.spec), r.want);
  }
}

// Stop lists are normalised before they are written: a gradient ends up with at least two stops,
// with offsets within 0 to 1 in ascending order.
TEST(Gradients, Stops) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::vector<GradientStop> stops;
    const char* want;  // the stop children
  };
  // A single stop is repeated at offset 1, and an empty list becomes two black stops. Sorting is
  // stable: b and c share 0.2 and keep their order, and a at 0.8 moves behind them. The NaN offset
  // on the second of two stops is written as 1. An opacity of 0.99999 is not equal to 1, so it is
  // written even though it rounds to "1".
  const Row rows[] = {
      {{{0.3, "red", 1}}, R"(<stop offset="0.3" stop-color="red"/><stop offset="1" stop-color="red"/>)"},
      {{}, R"(<stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#000000"/>)"},
      {{{-0.5, "a", 1}, {1.5, "b", 1}}, R"(<stop offset="0" stop-color="a"/><stop offset="1" stop-color="b"/>)"},
      {{{0.8, "a", 1}, {0.2, "b", 1}, {0.2, "c", 1}},
       R"(<stop offset="0.2" stop-color="b"/><stop offset="0.2" stop-color="c"/><stop offset="0.8" stop-color="a"/>)"},
      {{{0, "a", 0.99999}, {kNaN, "b", 2}},
       R"(<stop offset="0" stop-color="a" stop-opacity="1"/><stop offset="1" stop-color="b" stop-opacity="2"/>)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    const std::string text = stored(spec(0, r.stops));
    // The stops close themselves, so the last "</" in the text is the gradient's own end tag, and
    // what lies between is the stops alone.
    const size_t open = text.find("<stop");
    // The test has to end here on a miss, since substr starting at npos would throw.
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(text.substr(open, text.rfind("</") - open), r.want);
  }
}

// Through a chain, a plain href is followed before xlink:href, whichever
// comes first.
TEST(Gradients, HrefWinsOverXlinkHref) {
  // The two targets have a single stop each, whose colour tells which link was followed. g1 and g2
  // carry the same two links in opposite order, and g3 shows that xlink:href works on its own.
  const std::string defs =
      "<defs><linearGradient id='red'><stop offset='0' stop-color='red'/></linearGradient>"
      "<linearGradient id='green'><stop offset='0' stop-color='green'/></linearGradient>"
      "<linearGradient id='g1' href='#green' xlink:href='#red'/><linearGradient id='g2' xlink:href='#red' href='#green'/>"
      "<linearGradient id='g3' xlink:href='#red'/></defs>";
  stest::Doc d("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + defs +
               "<rect id='a' fill='url(#g1)'/><rect id='b' fill='url(#g2)'/><rect id='c' fill='url(#g3)'/></svg>");
  for (const auto& [rect, colour] : {std::pair<const char*, const char*>{"a", "green"}, {"b", "green"}, {"c", "red"}}) {
    const GradientInfo g = get_gradient(d.scene, d.nid(rect), PaintTarget::Fill);
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(g.stops.size(), 1u) << rect;
    EXPECT_EQ(g.stops[0].color, colour) << rect;
  }
}

// The steps share one document, so the gradients stored as "one" and "two" are what the later
// calls match against. Changing the order of the calls changes which of them insert and which
// reuse.
TEST(Gradients, SharedBoxesAndReuse) {
  // a and b together cover x from 0 to 30 and y from 0 to 10. The group holds rects of the same
  // places and sizes, and its translate moves it on the page without changing the box in its own
  // coordinates.
  stest::Doc d(gradients_svg("<rect id='a' width='10' height='10'/><rect id='b' x='20' width='10' height='10'/>"
                   "<g id='g' transform='translate(100 0)'><rect x='0' width='10' height='10'/>"
                   "<rect x='20' width='10' height='10'/></g><text id='t1'>a</text><text id='t2'>b</text>"));
  const GradientSpec s = spec(0, kRedBlue);
  PaintServerResult one;
  stest::expect_step(d.scene, "Fill Gradient",
                     [&] { one = set_gradient(d.scene, {d.nid("a")}, PaintTarget::Fill, s, "one"); });
  // One element with a box of its own can use fractions of that box directly, so no transform is
  // needed.
  EXPECT_EQ(d.scene.find(one.nid)->attr("gradientUnits"), "objectBoundingBox");
  EXPECT_FALSE(d.scene.find(one.nid)->has_attr("gradientTransform"));
  EXPECT_EQ(d.scene.selection(), std::vector<uint64_t>{d.nid("a")});

  PaintServerResult two;
  stest::expect_step(d.scene, "Stroke Gradient",
                     [&] { two = set_gradient(d.scene, {d.nid("a"), d.nid("b")}, PaintTarget::Stroke, s, "two"); });
  const Node* shared = d.scene.find(two.nid);
  // With objectBoundingBox units, two elements would each stretch the gradient over their own box.
  // To run it once across both, the points stay in the unit square and matrix(30 0 0 10 0 0) maps
  // that square to the joint box, 30 wide and 10 high at the origin.
  EXPECT_EQ(shared->attr("gradientUnits"), "userSpaceOnUse");
  EXPECT_EQ(shared->attr("gradientTransform"), "matrix(30 0 0 10 0 0)");
  EXPECT_EQ(d.attr("a", "stroke"), "url(#two)");
  EXPECT_EQ(d.attr("b", "stroke"), "url(#two)");

  // A group of the same two rects gives the same gradient in its own
  // coordinates, so the existing one is reused and the fresh id unused.
  PaintServerResult group = set_gradient(d.scene, {d.nid("g")}, PaintTarget::Fill, s, "three");
  // "two" was made for a stroke and is found again for a fill, so the paint target plays no part
  // in the match.
  EXPECT_TRUE(group.reused);
  EXPECT_EQ(group.id, "two");
  EXPECT_EQ(group.nid, two.nid);
  EXPECT_EQ(d.attr("g", "fill"), "url(#two)");
  EXPECT_EQ(find_by_id(d.scene.root(), "three"), nullptr);

  // Text has no box of its own here: one objectBoundingBox gradient for both.
  PaintServerResult texts = set_gradient(d.scene, {d.nid("t1"), d.nid("t2")}, PaintTarget::Fill, s, "four");
  // Stops, axis and units equal those of "one", which was stored for a rect, so no new definition
  // is needed.
  EXPECT_TRUE(texts.reused);
  EXPECT_EQ(texts.id, "one");
  EXPECT_EQ(d.attr("t2", "fill"), "url(#one)");

  stest::expect_no_step(d.scene, [&] {
    // The document node is not an element and 77777 names no node. Both are dropped, which leaves
    // nothing to paint.
    const PaintServerResult r = set_gradient(d.scene, {d.scene.root().nid, 77777}, PaintTarget::Fill, s, "x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "empty selection");
  });
}

TEST(Gradients, EquivalenceIgnoresIdsAndAttributeOrder) {
  // The first definition matches the spec in everything but id and attribute order. The second has
  // the same axis but one stop instead of two, so it is not equivalent.
  stest::Doc d(gradients_svg("<defs><linearGradient y2='0.5' x2='1' y1='0.5' x1='0' gradientUnits='objectBoundingBox' id='old'>"
                   "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue' stop-opacity='0.5'/>"
                   "</linearGradient><linearGradient gradientUnits='objectBoundingBox' x1='0' y1='0.5' x2='1' "
                   "y2='0.5'><stop offset='0' stop-color='red'/></linearGradient></defs><rect id='e'/>"));
  const PaintServerResult r = set_gradient(d.scene, {d.nid("e")}, PaintTarget::Fill, spec(0, kRedBlue), "new");
  EXPECT_TRUE(r.reused);
  EXPECT_EQ(r.id, "old");
  // A match without an id is not reused.
  stest::Doc anon(gradients_svg("<defs><linearGradient gradientUnits='objectBoundingBox' x1='0' y1='0.5' x2='1' y2='0.5'>"
                      "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue' stop-opacity='0.5'/>"
                      "</linearGradient></defs><rect id='e'/>"));
  const PaintServerResult a = set_gradient(anon.scene, {anon.nid("e")}, PaintTarget::Fill, spec(0, kRedBlue), "new");
  // Elements refer to a gradient by url(#id), so a definition without an id could not be
  // referenced and a new one is inserted.
  EXPECT_FALSE(a.reused);
  EXPECT_EQ(a.id, "new");
}

// A style declaration overrides the attribute of the same name, so a fill left in the style would
// hide the new gradient. Painting therefore takes the property out of the style as well as setting
// the attribute.
TEST(Gradients, PaintingClearsTheStyleProperty) {
  // Removing a property rewrites the remaining ones in a fixed form: "Opacity : .5" becomes
  // "opacity: .5;". A style that does not hold the property keeps its exact text, odd spaces
  // included.
  const std::pair<const char*, const char*> rows[] = {
      {"fill: red; Opacity : .5", "opacity: .5;"},
      {"fill:red", ""},
      {"stroke : blue ;", "stroke : blue ;"},
  };
  for (const auto& [style, after] : rows) {
    SCOPED_TRACE(style);
    stest::Doc d(gradients_svg(std::string("<rect id='e' style='") + style + "'/>"));
    set_gradient(d.scene, {d.nid("e")}, PaintTarget::Fill, spec(0, kRedBlue), "g");
    EXPECT_EQ(d.attr("e", "fill"), "url(#g)");
    EXPECT_EQ(d.attr("e", "style"), after);
    // *after is 0 for an empty expectation. A style that loses its last property is removed as an
    // attribute, which the text comparison above cannot tell from an empty one.
    EXPECT_EQ(d.el("e")->has_attr("style"), *after != 0);
  }
}

// apply_gradient works inside a transaction that its caller opened, where set_gradient records a
// step of its own. This lets a caller show a result and then drop it.
TEST(Gradients, PreviewLivesInTheCallersTransaction) {
  stest::Doc d(gradients_svg("<rect id='e'/>"));
  const std::string before = d.text();
  Transaction tx = d.scene.begin("gradient-preview", true);
  const PaintServerResult r = apply_gradient(d.scene, tx, {d.nid("e")}, PaintTarget::Fill, spec(1, kRedBlue), "p");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(d.attr("e", "fill"), "url(#p)");
  // Rolling back takes out both the fill attribute and the inserted definition, and leaves no step
  // to undo.
  d.scene.rollback(tx);
  EXPECT_EQ(d.text(), before);
  EXPECT_FALSE(d.scene.can_undo());
}

// insert_gradient_def stores a definition and paints nothing, so the rect stays without a fill.
TEST(Gradients, InsertDefinitionForScripts) {
  stest::Doc d(gradients_svg("<rect id='e'/>"));
  Transaction tx = d.scene.begin("script");
  const PaintServerResult first = insert_gradient_def(d.scene, tx, spec(0, kRedBlue), "s1");
  // The transaction is still open here, so the match also sees definitions that are not committed
  // yet.
  const PaintServerResult again = insert_gradient_def(d.scene, tx, spec(0, kRedBlue), "s2");
  d.scene.commit(tx);
  EXPECT_TRUE(first.ok && !first.reused);
  EXPECT_TRUE(again.ok && again.reused);
  EXPECT_EQ(again.id, "s1");
  EXPECT_FALSE(d.el("e")->has_attr("fill"));

  // A document holding only a comment has no svg element to put a definition in, so the insert
  // fails. The caller still owns the transaction and has to close it.
  stest::Doc none("<!--nothing-->");
  Transaction t2 = none.scene.begin("script");
  const PaintServerResult failed = insert_gradient_def(none.scene, t2, spec(0, kRedBlue), "s1");
  none.scene.rollback(t2);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "insertDef failed");
}

// The angle column is the one expected on reading, which can differ from the one written: 270
// comes back as -90, and a conical gradient whose focus is on its centre has no direction left to
// recover, so 60 comes back as 0.
TEST(Gradients, ReadBackWhatWasWritten) {
  struct Row {
    GradientSpec spec;
    double angle;
  };
  GradientSpec sweep = spec(2, kRedBlue, 123.4567);
  sweep.sweep_span = 200;
  GradientSpec conical = spec(3, kRedBlue, 150);
  conical.start_radius = 0.125;
  conical.end_radius = 0.45;
  conical.focus_offset = 0.25;
  GradientSpec still = spec(3, kRedBlue, 60);
  still.focus_offset = 0;
  GradientSpec spread = spec(1, kRedBlue);
  spread.spread = "repeat";
  const Row rows[] = {
      {spec(0, kRedBlue, 0), 0},     {spec(0, kRedBlue, 45), 45},   {spec(0, kRedBlue, 90), 90},
      {spec(0, kRedBlue, 180), 180}, {spec(0, kRedBlue, 270), -90}, {sweep, 123.4567},
      {conical, 150},                {still, 0},                    {spread, 0},
  };
  for (const Row& r : rows) {
    // Kind and angle in one number identify the row, for example 3150 for the conical gradient at
    // 150 degrees.
    SCOPED_TRACE(r.spec.kind * 1000 + r.spec.angle);
    stest::Doc d(gradients_svg("<rect id='e'/>"));
    set_gradient(d.scene, {d.nid("e")}, PaintTarget::Stroke, r.spec, "g");
    const GradientInfo info = get_gradient(d.scene, d.nid("e"), PaintTarget::Stroke);
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.kind, r.spec.kind);
    // Directions agree up to the 4-decimal rounding of the stored points;
    // angles read back lie in [-180, 180].
    EXPECT_NEAR(std::remainder(info.angle - r.angle, 360), 0, 1e-2);
    EXPECT_LE(std::fabs(info.angle), 180);
    EXPECT_EQ(info.stops, kRedBlue);
    // An unset spread reads back as SVG's default, pad.
    EXPECT_EQ(info.spread, r.spec.spread.empty() ? "pad" : r.spec.spread);
    if (r.spec.kind == 2) {
      // The sweep's angles come from the data attribute and not from the rounded axis, so they
      // match exactly: start -123.4567, end 76.5433, a span of 200.
      EXPECT_EQ(info.angle, 123.4567);
      EXPECT_EQ(info.sweep_span, 200);
    }
    // The axis straight down is stored as (0.5,0) to (0.5,1), where rounding costs nothing, so
    // this angle is exact too.
    if (r.spec.kind == 0 && r.spec.angle == 270) {
      EXPECT_EQ(info.angle, -90);
    }
    // The radii fit in four decimals and come back unchanged; unset ones read as 0 and 0.5. The
    // offset is recomputed as the distance from centre to focus. For the row at 150 degrees the
    // focus is rounded to (0.2835, 0.375), which gives about 0.249995 instead of 0.25, hence the
    // tolerance.
    if (r.spec.kind == 3) {
      EXPECT_EQ(info.start_radius, r.spec.start_radius.value_or(0));
      EXPECT_EQ(info.end_radius, r.spec.end_radius.value_or(0.5));
      EXPECT_NEAR(info.focus_offset, r.spec.focus_offset.value_or(0), 1e-4);
    }
  }
}

TEST(Gradients, ReadingEdgeCases) {
  // g1 is defined twice, and the kind 0 expected below shows that the first one in the document is
  // taken. The data attributes of c and s hold fewer numbers than the six and four that are
  // written for their kinds.
  const std::string defs =
      "<defs><linearGradient id='g1' x2='0' y2='1'><stop offset='50%' stop-color='red' stop-opacity='x'/>"
      "<stop style='stop-color:blue'/></linearGradient><radialGradient id='g1'/>"
      "<linearGradient id='ref' href='#g1'/><pattern id='p'/>"
      "<radialGradient id='c' cx='0.4' data-vxm-gradient-type='conical' data-vxm-conical='0.4 0.5'/>"
      "<linearGradient id='s' data-vxm-gradient-type='sweep' data-vxm-sweep='0.2,0.3,40'/></defs>";
  // Quotes around the reference and a space after it are accepted; a space before url, a reference
  // held in style, an empty id and a pattern are not. Where nothing is found kind stays 0, so kind
  // alone does not tell a miss from a linear gradient.
  struct Row {
    const char* fill;
    bool found;
    int32_t kind;
    size_t stops;
  };
  // (A gradient without stops of its own takes those of the gradient its
  // href names, as it is drawn.)
  const Row rows[] = {
      {"fill=\"url('#g1')\"", true, 0, 2}, {"fill='url(#g1 )'", true, 0, 2},  {"fill=' url(#g1)'", false, 0, 0},
      {"style='fill:url(#g1)'", false, 0, 0}, {"fill='url(#ref)'", true, 0, 2}, {"fill='url(#p)'", false, 0, 0},
      {"fill='url(#)'", false, 0, 0},       {"fill='red'", false, 0, 0},       {"fill='url(#c)'", true, 3, 0},
      {"fill='url(#s)'", true, 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fill);
    // The row text brings its own quotes, so a row can vary the quoting, add spaces or use style
    // instead of fill.
    stest::Doc d(gradients_svg(defs + "<rect id='e' " + r.fill + "/>"));
    const GradientInfo info = get_gradient(d.scene, d.nid("e"), PaintTarget::Fill);
    EXPECT_EQ(info.found, r.found);
    EXPECT_EQ(info.kind, r.kind);
    EXPECT_EQ(info.stops.size(), r.stops);
  }
  stest::Doc d(gradients_svg(defs + "<rect id='e' fill='url(#g1)' stroke='url(#c)'/><rect id='w' fill='url(#s)'/>"));
  const GradientInfo g = get_gradient(d.scene, d.nid("e"), PaintTarget::Fill);
  ASSERT_EQ(g.stops.size(), 2u);
  // As drawn: 50% is half way, and a stop without an offset stands where
  // the one before it does.
  EXPECT_EQ(g.stops[0], (GradientStop{0.5, "red", 1}));
  // The blue sits in the stop's style, which is not read, so the colour falls back to black. In
  // the first stop the unreadable opacity 'x' counts as 1.
  EXPECT_EQ(g.stops[1], (GradientStop{0.5, "#000000", 1}));
  // x1 and y1 are absent and count as 0, so the axis runs from (0,0) down to (0,1), which is -90.
  EXPECT_EQ(g.angle, -90);
  const GradientInfo c = get_gradient(d.scene, d.nid("e"), PaintTarget::Stroke);
  EXPECT_EQ(c.fx, 0.4);
  EXPECT_EQ(c.cx, 0.4);
  // The radii missing from the short data read as 0 and 0.5, and a focus on the centre gives the
  // angle 0.
  EXPECT_EQ(c.start_radius, 0);
  EXPECT_EQ(c.end_radius, 0.5);
  EXPECT_EQ(c.angle, 0);
  const GradientInfo s = get_gradient(d.scene, d.nid("w"), PaintTarget::Fill);
  EXPECT_EQ(s.cx, 0.2);
  // The stored start is the negated angle, so 40 reads as -40. Without a stored end the span is a
  // full turn.
  EXPECT_EQ(s.angle, -40);
  EXPECT_EQ(s.sweep_span, 360);
  // Missing and non-element nodes give the defaults.
  EXPECT_FALSE(get_gradient(d.scene, 999999, PaintTarget::Fill).found);
  EXPECT_FALSE(get_gradient(d.scene, d.scene.root().nid, PaintTarget::Fill).found);
}

TEST(GradientTool, CreateOnOneElement) {
  stest::Doc d(gradients_svg("<rect id='e' style='fill:red;stroke:blue'/>"));
  PaintServerResult r;
  stest::expect_step(d.scene, "Gradient Tool", [&] {
    // The tool writes five decimals where set_gradient writes four: 1/3 becomes 0.33333, and
    // -0.000004 rounds to 0 without a minus sign. The empty colour gives the grey first stop
    // #808080; the second stop is white.
    r = gradient_tool_create(d.scene, d.nid("e"), PaintTarget::Fill, "", "t1", 0.1, 1.0 / 3, 0.9, -0.000004);
  });
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.reused);
  EXPECT_EQ(serialize(*d.scene.find(r.nid)),
            R"(<linearGradient gradientUnits="objectBoundingBox" x1="0.1" y1="0.33333" x2="0.9" y2="0" id="t1">)"
            R"(<stop offset="0" stop-color="#808080"/><stop offset="1" stop-color="#ffffff"/></linearGradient>)");
  EXPECT_EQ(d.attr("e", "fill"), "url(#t1)");
  // The fill leaves the style so that the attribute takes effect, and the stroke is kept.
  EXPECT_EQ(d.attr("e", "style"), "stroke: blue;");

  // The same drag again adds a second gradient, never reusing the first.
  const PaintServerResult again =
      gradient_tool_create(d.scene, d.nid("e"), PaintTarget::Fill, "", "t2", 0.1, 1.0 / 3, 0.9, 0);
  EXPECT_NE(again.nid, r.nid);
  EXPECT_EQ(d.attr("e", "fill"), "url(#t2)");
  // t1 stays in the document although no element refers to it any more.
  EXPECT_NE(find_by_id(d.scene.root(), "t1"), nullptr);

  stest::expect_no_step(d.scene, [&] {
    const PaintServerResult bad =
        gradient_tool_create(d.scene, d.scene.root().nid, PaintTarget::Fill, "#f00", "t3", 0, 0, 1, 1);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "bad element");
  });
}

// The unknown id 55555 is skipped and two real elements remain, which is the least this call
// accepts. The points are in user space, so 200 is written as given.
TEST(GradientTool, CreateAcrossElements) {
  stest::Doc d(gradients_svg("<rect id='a'/><circle id='b'/>"));
  PaintServerResult r;
  stest::expect_step(d.scene, "Gradient Tool", [&] {
    r = gradient_tool_create_multi(d.scene, {d.nid("a"), 55555, d.nid("b")}, PaintTarget::Stroke, "#f00", "m", 0,
                                   0, 200, 100);
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(d.scene.find(r.nid)->attr("gradientUnits"), "userSpaceOnUse");
  EXPECT_EQ(d.scene.find(r.nid)->attr("x2"), "200");
  EXPECT_EQ(d.attr("a", "stroke"), "url(#m)");
  EXPECT_EQ(d.attr("b", "stroke"), "url(#m)");
  // Unknown ids do not count towards the two: one real element together with 55555 is refused.
  stest::expect_no_step(d.scene, [&] {
    const PaintServerResult one =
        gradient_tool_create_multi(d.scene, {d.nid("a"), 55555}, PaintTarget::Fill, "", "n", 0, 0, 1, 1);
    EXPECT_EQ(one.error, "multi gradient needs >= 2 elements");
  });
}

TEST(GradientTool, EditInPlace) {
  stest::Doc d(gradients_svg("<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='0'/><pattern id='p'/></defs>"
                   "<rect id='a' fill='url(#g)'/><rect id='b' fill='url(#g)'/>"));
  // Fields left unset in a GradientEdit keep the attribute as it is, so x1 stays "0" below. The
  // new axis from (0,0) to (0.25, 0.66667) points down and to the right, at -atan(0.66667/0.25),
  // about -69.444 degrees.
  GradientEdit edit;
  edit.x2 = 0.25;
  edit.y2 = 2.0 / 3;
  stest::expect_step(d.scene, "Gradient Tool", [&] { EXPECT_TRUE(gradient_tool_edit(d.scene, d.nid("g"), edit)); });
  const Node* g = d.el("g");
  EXPECT_EQ(g->attr("x2"), "0.25");
  EXPECT_EQ(g->attr("y2"), "0.66667");
  EXPECT_EQ(g->attr("x1"), "0");
  // These are id, x1, y1, x2 and y2: the edited attributes were replaced and none was added.
  EXPECT_EQ(g->attrs.size(), 5u);
  // Both rects share the edited gradient.
  for (const char* id : {"a", "b"}) EXPECT_NEAR(get_gradient(d.scene, d.nid(id), PaintTarget::Fill).angle, -69.444, 1e-3);

  GradientEdit radial;
  radial.fx = 0.1;
  stest::expect_step(d.scene, "Gradient Tool", [&] { gradient_tool_edit(d.scene, d.nid("g"), radial); });
  // An attribute that the gradient did not have yet is added after the others.
  EXPECT_EQ(d.el("g")->attrs.back().name, "fx");
  stest::expect_no_step(d.scene, [&] {
    // An edit with no field set, a pattern and a shape are turned down alike, by returning false.
    EXPECT_FALSE(gradient_tool_edit(d.scene, d.nid("g"), GradientEdit{}));
    EXPECT_FALSE(gradient_tool_edit(d.scene, d.nid("p"), edit));
    EXPECT_FALSE(gradient_tool_edit(d.scene, d.nid("a"), edit));
  });
}

// The selection description the panels redraw from: its three shapes, the
// values read from each element, paint descriptions of gradients and
// patterns, frames, and text that always parses as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scene/geometry/element_geometry.h"
#include "scene/paint/panel_json.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;
using Json = nlohmann::ordered_json;

namespace {

// Both namespaces are declared on the root because the gradient chains below use xlink:href next
// to plain href. The body becomes the root's direct content, so tests can also reach nodes by
// position.
std::string panel_json_svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + body +
         "</svg>";
}

// Selects by id attribute, keeping the order and any repeats of the ids, then parses the result.
// Json::parse throws on malformed text, so each test that comes through here also checks that the
// output is valid JSON.
Json panel(const stest::Doc& d, const std::vector<std::string>& ids, bool path_edit = false) {
  std::vector<uint64_t> nids;
  for (const std::string& id : ids) nids.push_back(d.nid(id));
  return Json::parse(selected_panel_json(d.scene, nids, path_edit));
}

// Json is ordered_json, so the keys come back in the order they were written. Comparing this list
// therefore checks order, presence and absence at once.
std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace

// An empty selection, an id that matches no node, the document root and a bare text node must all
// give the same short object, byte for byte.
TEST(PanelJson, NothingSelected) {
  stest::Doc d(panel_json_svg("<rect id='r' width='1' height='1'/>text"));
  // The body ends with loose text, so the root's last child is that text node. The assertion after
  // this stops the test if the parser ever arranges the children differently.
  const Node* text = &d.scene.svg_root()->children.back();
  ASSERT_EQ(text->kind, NodeKind::Text);
  const std::vector<std::vector<uint64_t>> cases = {{}, {999999}, {d.scene.root().nid}, {text->nid}};
  for (const auto& nids : cases) EXPECT_EQ(selected_panel_json(d.scene, nids, false), R"({"has_selection":false,"multiselected":0})");
}

// Compares the raw text, so key order and number formatting count, including the -0 angle of a
// horizontal gradient. A single element reports multiselected 0, not 1. The boundingBox stays in
// the element's own coordinates, while the frame applies the transform and half the stroke: x is
// 10 + 5 - 1 = 14 and width is 30 + 2 = 32.
TEST(PanelJson, OneElementExactly) {
  stest::Doc d(panel_json_svg("<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='0'><stop offset='0' stop-color='red'/>"
                   "<stop offset='1' stop-color='blue' stop-opacity='0.5'/></linearGradient></defs>"
                   "<rect id='r' x='10' y='20' width='30' height='40' fill='url(#g)' stroke='#000' stroke-width='2' "
                   "transform='translate(5,5)'/>"));
  EXPECT_EQ(selected_panel_json(d.scene, {d.nid("r")}, false),
            R"j({"has_selection":true,"multiselected":0,"tagName":"rect","opacity":100,"opacity_mixed":false,)j"
            R"j("angle":0,"blur":0,"blend":"normal","knockout":false,"knockoutGroup":false,"strokeStyle":"none",)j"
            R"j("strokeLinecap":"butt","strokeLinejoin":"miter","strokeMiterlimit":4,"strokeMiterlimit_mixed":false,)j"
            R"j("strokeAlign":"center","strokeAlignClosed":true,"nonScalingStroke":false,"pathEdit":false,)j"
            R"j("fill_mixed":false,"stroke_mixed":false,"fill_paint":{"type":"linear","id":"g",)j"
            R"j("units":"objectBoundingBox","coords":{"x1":0,"y1":0,"x2":1,"y2":0},"angle":-0,"stops":[)j"
            R"j({"offset":0,"color":"red","opacity":1},{"offset":1,"color":"blue","opacity":0.5}]},)j"
            R"j("svg_element":{"tag":"rect","attributes":{"id":"r","fill":"url(#g)","stroke":"#000",)j"
            R"j("transform":"translate(5,5)","stroke-width":"2","boundingBox":{"x":10,"y":20,"width":30,"height":40}}},)j"
            R"j("svgElementFrame":{"x":14,"y":24,"width":32,"height":42},"path_x":14,"path_y":24})j");
}

// With several elements, a value they disagree on is handled per key: strokeLinecap becomes
// "mixed", while knockout and nonScalingStroke are left out altogether. Elements a and b differ in
// all three, which is why the last two are missing from the expected key list.
TEST(PanelJson, SeveralElementsShareOrMix) {
  stest::Doc d(panel_json_svg("<rect id='a' width='10' height='10' fill='red' stroke-linecap='round' stroke-width='2' "
                   "data-vxm-knockout='on' vector-effect='non-scaling-stroke'/>"
                   "<rect id='b' x='20' width='10' height='10' fill='red' stroke-linecap='square' stroke-width='2' "
                   "stroke-dasharray='1 2'/>"
                   "<path id='p' d='M0 0 L5 5' fill='red' stroke-width='2' data-vxm-knockout='1'/>"));
  const Json two = panel(d, {"a", "b"});
  EXPECT_EQ(keys(two), (std::vector<std::string>{"has_selection", "multiselected", "blur", "svgMultiElements",
                                                 "svgMultiElementsFrame", "fill_mixed", "stroke_mixed", "opacity",
                                                 "opacity_mixed", "blend", "knockoutGroup", "strokeWidth",
                                                 "strokeWidth_mixed", "strokeLinecap", "strokeLinejoin",
                                                 "strokeMiterlimit", "strokeMiterlimit_mixed", "strokeAlign",
                                                 "strokeAlignClosed"}));
  EXPECT_EQ(two["multiselected"], 2);
  EXPECT_EQ(two["strokeLinecap"], "mixed");
  EXPECT_EQ(two["strokeLinejoin"], "miter");
  EXPECT_EQ(two["strokeWidth"], 2);
  EXPECT_EQ(two["fill_mixed"], false);
  // The union of the boxes 0..10 and 20..30. Neither rect has a stroke paint, so the stroke width
  // of 2 adds nothing.
  EXPECT_EQ(two["svgMultiElementsFrame"], Json::parse(R"({"x":0,"y":0,"width":30,"height":10})"));
  EXPECT_EQ(two["svgMultiElements"][1]["attributes"]["id"], "b");

  // Knockout "on" and "1" agree; the path is open, so not every shape is closed.
  const Json ap = panel(d, {"a", "p"});
  EXPECT_EQ(ap["knockout"], true);
  EXPECT_EQ(ap["strokeAlignClosed"], false);
  // Only a has the non-scaling effect, so the key is dropped instead of being reported as false or
  // "mixed".
  EXPECT_FALSE(ap.contains("nonScalingStroke"));

  // The same element twice is described twice.
  const Json twice = panel(d, {"a", "a"});
  // A repeated id still counts as two and keeps the several-elements shape; it does not collapse
  // into the description of one element.
  EXPECT_EQ(twice["multiselected"], 2);
  EXPECT_EQ(twice["svgMultiElements"].size(), 2u);
  // An element always agrees with itself, so the key that was missing for a and p is present here.
  EXPECT_EQ(twice["nonScalingStroke"], true);
}

// Each row puts one element in a fresh document and checks one key. The rows fix which source wins
// when a value is given twice, and how much trimming and case folding each source gets.
TEST(PanelJson, ElementValues) {
  struct Row {
    const char* element;
    const char* key;
    // Held as Json so that one table can mix numbers, strings and booleans. The library compares
    // integers and floating-point numbers by value, so 50 matches 50.0.
    Json want;
  };
  // Style beats the attribute, but an unparsable style value falls back to it: abc with 0.2 gives
  // 20. A percent sign is ignored, so "50%" is read as 50 and scaled by 100 to 5000. Property
  // names are case-sensitive. The blend data attribute and the plain attribute are trimmed and
  // lowercased, while the style value is only trimmed and keeps "Screen". A path counts as closed
  // only if every subpath ends in Z. The vector-effect value must match exactly, so a trailing
  // space makes it false.
  const Row rows[] = {
      {"<rect id='e' style='opacity:0.5' opacity='0.2'/>", "opacity", 50},
      {"<rect id='e' style='opacity:abc' opacity='0.2'/>", "opacity", 20},
      {"<rect id='e'/>", "opacity", 100},
      {"<rect id='e' style='opacity: 50%'/>", "opacity", 5000},
      {"<rect id='e' style='Opacity:0.5'/>", "opacity", 100},
      {"<rect id='e' transform='rotate(30)'/>", "angle", 30},
      {"<rect id='e' transform='rotate(-90) scale(2)'/>", "angle", -90},
      {"<rect id='e' data-vxm-blend=' XOR ' style='mix-blend-mode:screen'/>", "blend", "xor"},
      {"<rect id='e' style='mix-blend-mode: Screen ' mix-blend-mode='multiply'/>", "blend", "Screen"},
      {"<rect id='e' mix-blend-mode=' Multiply'/>", "blend", "multiply"},
      {"<rect id='e' data-knockout='TRUE'/>", "knockout", true},
      {"<rect id='e' data-vxm-knockout='0' data-knockout='1'/>", "knockout", false},
      {"<rect id='e' stroke-miterlimit='x'/>", "strokeMiterlimit", 4},
      {"<rect id='e' data-vxm-stroke-align=' Inside '/>", "strokeAlign", "inside"},
      {"<rect id='e' data-vxm-stroke-align='middle'/>", "strokeAlign", "center"},
      {"<path id='e' d='M0 0 L1 0 L1 1 Z M5 5 L6 6 Z'/>", "strokeAlignClosed", true},
      {"<path id='e' d='M0 0 L1 0 L1 1 Z M5 5 L6 6'/>", "strokeAlignClosed", false},
      {"<g id='e'/>", "strokeAlignClosed", false},
      {"<g id='e'/>", "knockoutGroup", true},
      {"<rect id='e' vector-effect='non-scaling-stroke '/>", "nonScalingStroke", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.element);
    stest::Doc d(panel_json_svg(r.element));
    // Indexing the temporary object with a missing key yields null, so an absent key shows up as a
    // failed comparison and not as an exception.
    EXPECT_EQ(panel(d, {"e"})[r.key], r.want);
  }
}

// In filter f the negative deviation is passed over and the blur nested inside a group is found;
// of its "3 2" the first number is reported. Filter z has a blur without a deviation, which counts
// as 0.
TEST(PanelJson, BlurRadius) {
  const std::string filters =
      "<defs><filter id='f'><feGaussianBlur stdDeviation='-1'/><g><feGaussianBlur stdDeviation='3 2'/></g>"
      "</filter><filter id='z'><feGaussianBlur/></filter></defs>";
  // The closing parenthesis is required here but the url( prefix is not: "url(#f" gives 0 while
  // "#f)" gives 3. Paint references behave the other way round, as PaintReferences shows. A
  // missing filter gives 0.
  const std::pair<const char*, double> rows[] = {
      {"url(#f)", 3}, {"url( \"#f\" )", 3}, {"url(#f", 0}, {"#f)", 3}, {"url(#z)", 0}, {"url(#none)", 0},
  };
  for (const auto& [filter, radius] : rows) {
    SCOPED_TRACE(filter);
    stest::Doc d(panel_json_svg(filters + "<rect id='e' filter='" + filter + "'/>"));
    EXPECT_EQ(panel(d, {"e"})["blur"], radius);
  }
  // Several elements report the first one's blur only when all have its kind.
  stest::Doc d(panel_json_svg(filters + "<rect id='a' filter='url(#f)'/><rect id='b'/><circle id='c'/>"));
  // Element b has no filter at all, yet the result is 3: the radii need not agree, only the
  // element kinds. Swapping b for a circle gives 0.
  EXPECT_EQ(panel(d, {"a", "b"})["blur"], 3);
  EXPECT_EQ(panel(d, {"a", "c"})["blur"], 0);
}

// Path editing replaces the tag name with "edit_path" even though the element is a text. Text
// content joins the runs of nested tspans, skips comments and keeps the ampersand in its escaped
// form.
TEST(PanelJson, PathEditAndText) {
  stest::Doc d(panel_json_svg("<text id='t' x='1'>Hi <tspan>&amp; there</tspan><!--c--></text><text id='empty'/>"
                   "<rect id='r' width='2' height='2'/>"));
  const Json t = panel(d, {"t"}, true);
  EXPECT_EQ(t["tagName"], "edit_path");
  EXPECT_EQ(t["pathEdit"], true);
  EXPECT_EQ(t["textContent"], "Hi &amp; there");
  // Without any text the key is left out, not written as an empty string. With several elements it
  // is left out even when one of them has text.
  EXPECT_FALSE(panel(d, {"empty"}).contains("textContent"));
  EXPECT_FALSE(panel(d, {"t", "r"}).contains("textContent"));
}

// A text's letter and word spacing in pixels and its leading, for the Type
// menu's value dialogs; other units and keywords are no value.
TEST(PanelJson, TextMetrics) {
  // The px suffix and surrounding spaces are accepted, so "25px" reads as 25 and " 2.5 " as 2.5.
  // Element b covers a unit and a keyword that give no value, and a leading that is not set.
  stest::Doc d(panel_json_svg("<text id='a' letter-spacing='25px' word-spacing=' 2.5 ' data-vxm-leading='30'>A</text>"
                              "<text id='b' letter-spacing='1em' word-spacing='normal'>B</text><rect id='r'/>"));
  const Json a = panel(d, {"a"});
  EXPECT_EQ(a["text_tracking"], 25);
  EXPECT_EQ(a["text_word_spacing"], 2.5);
  EXPECT_EQ(a["text_leading"], 30);
  const Json b = panel(d, {"b"});
  EXPECT_FALSE(b.contains("text_tracking"));
  EXPECT_FALSE(b.contains("text_word_spacing"));
  EXPECT_FALSE(b.contains("text_leading"));
  // The metrics belong to the one-element shape only, so adding a rect to the selection removes
  // them.
  EXPECT_FALSE(panel(d, {"a", "r"}).contains("text_tracking"));
}

TEST(PanelJson, FrameFollowsStrokeAlignment) {
  // The second value is how far the frame grows on each side: the full width for outside, nothing
  // for inside, half for the default centre. For outside, x is 10 - 4 = 6 and width is 20 + 2 * 4
  // = 28. Without a visible stroke paint the width and alignment have no effect.
  const std::pair<const char*, double> rows[] = {
      {"stroke='#000' stroke-width='4' data-vxm-stroke-align='outside'", 4},
      {"stroke='#000' stroke-width='4' data-vxm-stroke-align='inside'", 0},
      {"stroke='#000' stroke-width='4'", 2},
      {"stroke='none' stroke-width='4' data-vxm-stroke-align='outside'", 0},
      {"stroke-width='4'", 0}};
  for (const auto& [stroke, grow] : rows) {
    SCOPED_TRACE(stroke);
    stest::Doc d(panel_json_svg(std::string("<rect id='e' x='10' y='10' width='20' height='20' ") + stroke + "/>"));
    const Json frame = panel(d, {"e"})["svgElementFrame"];
    EXPECT_EQ(frame["x"], 10 - grow);
    EXPECT_EQ(frame["width"], 20 + 2 * grow);
  }
  // The stroke grows with the world scale; the frame is in root coordinates.
  stest::Doc d(panel_json_svg("<g transform='translate(100 0) scale(2)'><rect id='e' width='10' height='10' stroke='red'/></g>"));
  // The rect maps to 100..120. Its default stroke width of 1 is doubled by the scale, so half of
  // it adds 1 on each side: x is 99 and width is 22.
  EXPECT_EQ(panel(d, {"e"})["svgElementFrame"], Json::parse(R"({"x":99,"y":-1,"width":22,"height":22})"));
}

// Without a measured box, the frame starts at the text's x and y, moved by the group, and takes
// its size from the area attribute. For w, both the width of 0.5 and the absent height come out as
// 1.
TEST(PanelJson, AreaTextAndMeasuredFrames) {
  stest::Doc d(panel_json_svg("<g transform='translate(5 0)'><text id='a' x='10' y='20' data-vxm-area='100,50'>x</text>"
                   "<text id='w' x='10' y='20' data-vxm-area='0.5 '>x</text></g>"));
  EXPECT_EQ(panel(d, {"a"})["svgElementFrame"], Json::parse(R"({"x":15,"y":20,"width":100,"height":50})"));
  EXPECT_EQ(panel(d, {"w"})["svgElementFrame"], Json::parse(R"({"x":15,"y":20,"width":1,"height":1})"));
  // A measured box wins over the area.
  set_text_bbox_hook([](const Node&, const Node&, Rect& out) {
    // The box is in the text's own coordinates: its x of 0 appears as 5 in the frame because the
    // group's translation is still applied.
    out = Rect{0, 0, 4, 2};
    return true;
  });
  EXPECT_EQ(panel(d, {"a"})["svgElementFrame"], Json::parse(R"({"x":5,"y":0,"width":4,"height":2})"));
  // The hook is set through a free function and outlives this test, so it must be cleared or later
  // tests in the same process would get the fake box. The check before it is an EXPECT, which lets
  // a failing run still reach this line.
  set_text_bbox_hook(nullptr);
}

TEST(PanelJson, PaintReferences) {
  const std::string grad = "<defs><linearGradient id='g'><stop offset='0.5' stop-color='red'/></linearGradient>"
                           "<clipPath id='c'/></defs>";
  struct Row {
    const char* attrs;
    bool described;
  };
  // Quotes and spaces inside the parentheses and a missing closing parenthesis are tolerated. The
  // url prefix is case-sensitive, and a leading space spoils the attribute but not the style
  // value. An empty style fill falls back to the attribute. An id that exists but names a clipPath
  // is not a paint.
  const Row rows[] = {
      {"fill=\"url( '#g' )\"", true},
      {"fill='url(#g'", true},
      {"fill='URL(#g)'", false},
      {"fill=' url(#g)'", false},
      {"style='fill: url(#g)'", true},
      {"style='fill:' fill='url(#g)'", true},
      {"fill='url(#c)'", false},
      {"fill='url(#missing)'", false},
      {"fill='url(g)'", false},
      {"fill='url(#)'", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.attrs);
    stest::Doc d(panel_json_svg(grad + "<rect id='e' width='4' height='4' " + r.attrs + "/>"));
    const Json j = panel(d, {"e"});
    EXPECT_EQ(j.contains("fill_paint"), r.described);
    std::string out;
    // Calls the describer directly as well, to show that the panel writes the key exactly when
    // this returns true, and that a false result leaves the output string empty.
    EXPECT_EQ(describe_paint(out, d.scene.root(), *d.el("e"), "fill"), r.described);
    EXPECT_EQ(out.empty(), !r.described);
  }
}

// Angles are the negated direction in y-down coordinates: from (0,1) to (1,0) gives 45, and a
// horizontal line gives -0. For a conical gradient the direction runs from centre to focus, so a
// focus at (0.5,0.4) below a centre y of 0.5 gives 90, and a focus on the centre gives plain 0.
// Plain radial gradients have no angle and ignore fx.
TEST(PanelJson, GradientDescriptions) {
  struct Row {
    const char* defs;
    // The tag is left open so that the loop can append the fill attribute and close it.
    const char* shape;
    const char* want;  // the paint description
  };
  // A user-space radius is divided by the mean of the box sides: 30 / ((100 + 50) / 2) = 0.4. The
  // gradient transform is already applied to the coordinates. The gradient type is case-sensitive,
  // so "Sweep" stays linear. Stop offsets are clamped to 0..1, so 150% becomes 1 and -1 becomes 0,
  // and an unreadable offset is 0. Stop opacity is not clamped, so 2 stays 2, and "0.5 %" becomes
  // 0.005.
  const Row rows[] = {
      // userSpaceOnUse coordinates are normalised to the element's box ...
      {"<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='100'/>", "<rect id='e' width='100' height='50'",
       R"({"type":"linear","id":"g","units":"userSpaceOnUse","coords":{"x1":0,"y1":0,"x2":1,"y2":0},"angle":-0,"stops":[]})"},
      // ... unless the box has no width.
      {"<linearGradient id='g' gradientUnits='userSpaceOnUse' x2='100'/>", "<rect id='e' width='0' height='50'",
       R"({"type":"linear","id":"g","units":"userSpaceOnUse","coords":{"x1":0,"y1":0,"x2":100,"y2":0},"angle":-0,"stops":[]})"},
      {"<linearGradient id='g' x1='0' y1='1' x2='1' y2='0' gradientTransform='translate(1 0)'/>", "<rect id='e'",
       R"({"type":"linear","id":"g","units":"objectBoundingBox","coords":{"x1":1,"y1":1,"x2":2,"y2":0},"angle":45,"stops":[]})"},
      {"<linearGradient id='g' data-vxm-gradient-type='sweep' data-vxm-sweep='0.25 0.75'/>", "<rect id='e'",
       R"({"type":"sweep","id":"g","units":"objectBoundingBox","coords":{"x1":0,"y1":0,"x2":1,"y2":0,"cx":0.25,"cy":0.75},"angle":-0,"stops":[]})"},
      {"<linearGradient id='g' data-vxm-gradient-type='sweep' data-vxm-sweep='0.5,0.5,30,x'/>", "<rect id='e'",
       R"({"type":"sweep","id":"g","units":"objectBoundingBox","coords":{"x1":0,"y1":0,"x2":1,"y2":0,"cx":0.5,"cy":0.5},"angle":-30,"stops":[]})"},
      {"<linearGradient id='g' data-vxm-gradient-type='Sweep'/>", "<rect id='e'",
       R"({"type":"linear","id":"g","units":"objectBoundingBox","coords":{"x1":0,"y1":0,"x2":1,"y2":0},"angle":-0,"stops":[]})"},
      {"<radialGradient id='g' cx='50%' r='0.25' fx='0.9'/>", "<rect id='e'",
       R"({"type":"radial","id":"g","units":"objectBoundingBox","coords":{"cx":0.5,"cy":0.5,"r":0.25},"stops":[]})"},
      {"<radialGradient id='g' data-vxm-gradient-type='conical' data-vxm-conical='0.6,0.5,0.1'/>", "<rect id='e'",
       R"({"type":"conical","id":"g","units":"objectBoundingBox","coords":{"cx":0.5,"cy":0.5,"r":0.5,"r0":0.1,"fx":0.6,"fy":0.5},"angle":-0,"stops":[]})"},
      {"<radialGradient id='g' data-vxm-gradient-type='conical' data-vxm-conical='0.5,0.4'/>", "<rect id='e'",
       R"({"type":"conical","id":"g","units":"objectBoundingBox","coords":{"cx":0.5,"cy":0.5,"r":0.5,"r0":0,"fx":0.5,"fy":0.4},"angle":90,"stops":[]})"},
      {"<radialGradient id='g' data-vxm-gradient-type='conical'/>", "<rect id='e'",
       R"({"type":"conical","id":"g","units":"objectBoundingBox","coords":{"cx":0.5,"cy":0.5,"r":0.5,"r0":0,"fx":0.5,"fy":0.5},"angle":0,"stops":[]})"},
      {"<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='50' cy='25' r='30'/>",
       "<rect id='e' width='100' height='50'",
       R"({"type":"radial","id":"g","units":"userSpaceOnUse","coords":{"cx":0.5,"cy":0.5,"r":0.4},"stops":[]})"},
      {"<linearGradient id='g'><stop offset='150%' style='stop-color: green' stop-color='red'/>"
       "<stop offset='-1' stop-opacity='2'/><stop offset='x' stop-opacity='0.5 %'/></linearGradient>",
       "<rect id='e'",
       R"({"type":"linear","id":"g","units":"objectBoundingBox","coords":{"x1":0,"y1":0,"x2":1,"y2":0},"angle":-0,"stops":[{"offset":1,"color":"green","opacity":1},{"offset":0,"color":"#000000","opacity":2},{"offset":0,"color":"#000000","opacity":0.005}]})"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.defs);
    stest::Doc d(panel_json_svg(std::string("<defs>") + r.defs + "</defs>" + r.shape + " fill='url(#g)'/>"));
    std::string out;
    ASSERT_TRUE(describe_paint(out, d.scene.root(), *d.el("e"), "fill"));
    // Only the text comparison can tell -0 from 0 and notice a change in key order or number
    // format. The parsed comparison then shows that the panel embeds the same description.
    EXPECT_EQ(out, r.want);
    EXPECT_EQ(panel(d, {"e"})["fill_paint"], Json::parse(r.want));
  }
}

TEST(PanelJson, GradientStopsThroughReferences) {
  // A chain of n references from the painted gradient to the one with stops.
  auto chain = [](int n, bool cycle) {
    std::string defs = "<linearGradient id='s0'><stop offset='1' stop-color='red'/></linearGradient>";
    // Each gradient si refers to the one before it, so painting with sn takes n steps to reach the
    // stops in s0. With n = 0 the loop adds nothing and the stops are direct.
    for (int i = 1; i <= n; ++i)
      defs += "<linearGradient id='s" + std::to_string(i) + "' xlink:href='#s" + std::to_string(i - 1) + "'/>";
    // Replaces the whole chain, so n plays no part: s1 and s2 refer to each other, one through
    // href and one through xlink:href, and neither has stops.
    if (cycle) defs = "<linearGradient id='s1' href='#s2'/><linearGradient id='s2' xlink:href='#s1'/>";
    return panel_json_svg("<defs>" + defs + "</defs><rect id='e' fill='url(#s" + std::to_string(cycle ? 1 : n) + ")'/>");
  };
  // Stops are found through up to four references; a fifth gives an empty list. The cycle must
  // also end with no stops instead of looping forever.
  const std::tuple<int, bool, size_t> rows[] = {{0, false, 1}, {1, false, 1}, {4, false, 1}, {5, false, 0}, {0, true, 0}};
  for (const auto& [n, cycle, stops] : rows) {
    SCOPED_TRACE(n);
    stest::Doc d(chain(n, cycle));
    EXPECT_EQ(panel(d, {"e"})["fill_paint"]["stops"].size(), stops);
  }
}

TEST(PanelJson, PatternDescriptions) {
  struct Row {
    const char* pattern;
    const char* tile;
    const char* color;
    const char* background;
    double size;
  };
  // A first rect that covers the tile is the background when another shape follows, but the
  // foreground when it stands alone. A bar of full height gives stripes-v, one of full width
  // stripes-h. A missing or negative width gives size 12. The colour falls back to #808080 when
  // the shape has no usable paint, and a line takes its colour from the stroke. In the checker row
  // the first rect covers 8 by the default 12, and its fill of none leaves the background as
  // "none".
  const Row rows[] = {
      {"<pattern id='p' width='10' height='10'><rect width='10' height='10' fill='red'/>"
       "<rect width='2' height='10' fill='blue'/></pattern>",
       "stripes-v", "blue", "red", 10},
      {"<pattern id='p' width='10' height='10'><rect width='10' height='4' fill='blue'/></pattern>", "stripes-h",
       "blue", "none", 10},
      {"<pattern id='p' width='10' height='10'><rect width='10' height='10' fill='blue'/></pattern>", "unknown",
       "blue", "none", 10},
      {"<pattern id='p'><image href='a.png'/></pattern>", "image", "#808080", "none", 12},
      {"<pattern id='p' width='-3'><circle style='fill:none'/></pattern>", "dots", "#808080", "none", 12},
      {"<pattern id='p'><path d='M0 0 L1 1' stroke='teal'/></pattern>", "stripes-d", "teal", "none", 12},
      {"<pattern id='p'><path d='m0 0 h1'/></pattern>", "unknown", "#808080", "none", 12},
      {"<pattern id='p' width='8'><rect width='8' height='12' fill='none'/><rect/></pattern>", "checker",
       "#808080", "none", 8},
      {"<pattern id='p'><g/></pattern>", "unknown", "#808080", "none", 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pattern);
    // The pattern is applied as a stroke, so these rows also cover stroke_paint, where the
    // gradient tests read fill_paint.
    stest::Doc d(panel_json_svg(std::string("<defs>") + r.pattern + "</defs><rect id='e' stroke='url(#p)'/>"));
    const Json p = panel(d, {"e"})["stroke_paint"];
    // All six keys are written for every tile kind, "unknown" included, so a reader need not test
    // for their presence.
    EXPECT_EQ(keys(p), (std::vector<std::string>{"type", "id", "tile", "tileSize", "color", "background"}));
    EXPECT_EQ(p["type"], "pattern");
    EXPECT_EQ(p["tile"], r.tile);
    EXPECT_EQ(p["color"], r.color);
    EXPECT_EQ(p["background"], r.background);
    EXPECT_EQ(p["tileSize"], r.size);
  }
}

// The bytes cover an id, a paint value and text content. A lone E9, the bytes FF and FE, and a C3
// lead byte with no continuation are all invalid UTF-8, which the JSON parser rejects if it is
// written through unchanged.
TEST(PanelJson, BytesThatAreNotUtf8StillGiveJson) {
  stest::Doc d(panel_json_svg("<rect id='caf\xE9' fill='\xFF\xFE' width='1' height='1'/><text id='t'>\xC3</text>"));
  // Taken by position, since its id contains the invalid byte.
  const Node* rect = &d.scene.svg_root()->children[0];
  const std::string text = selected_panel_json(d.scene, {rect->nid, d.nid("t")}, false);
  Json j;
  ASSERT_NO_THROW(j = Json::parse(text));
  // The bad byte is replaced by U+FFFD, encoded as EF BF BD, while the valid letters before it are
  // kept.
  EXPECT_EQ(j["svgMultiElements"][0]["attributes"]["id"], "caf\xEF\xBF\xBD");
  // Text content appears only when one element is selected, so the text needs its own call; the
  // selection of two above would not cover it.
  EXPECT_TRUE(Json::accept(selected_panel_json(d.scene, {d.nid("t")}, false)));
}

// A text whose runs carry different fills reports fill_mixed and no fill
// paint.
TEST(PanelJson, MixedTextFill) {
  // The text and the rect have the same fill of their own; only the tspan differs. Any mix
  // reported below therefore comes from inside the text.
  stest::Doc d(panel_json_svg("<defs><linearGradient id='g'/></defs>"
                   "<text id='t' fill='url(#g)'>a<tspan fill='red'>b</tspan></text><rect id='r' fill='url(#g)'/>"));
  const Json one = panel(d, {"t"});
  EXPECT_EQ(one["fill_mixed"], true);
  EXPECT_FALSE(one.contains("fill_paint"));
  // Mixing inside one member is enough to mark the whole selection as mixed, even though the
  // elements' own fill attributes agree.
  EXPECT_EQ(panel(d, {"r", "t"})["fill_mixed"], true);
}

// Colour adjustments: the colour functions, which paints the recolouring
// commands touch, swatch links, blends across rows of objects, and commands
// that change nothing.
#include <gtest/gtest.h>

#include "scene/paint/color_adjust.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

// The se prefix has to be declared because the bodies carry se:fill-swatch and se:stroke-swatch.
// The tests look these up by their local names, without the prefix.
std::string color_adjust_svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://example.com/se\">" + body + "</svg>";
}

// Dereferences the parse result unchecked, so the text must be a colour that parse_color accepts.
// Names work as well as hex digits.
RGB hex(const char* text) { return *parse_color(text); }

}  // namespace

TEST(ColorAdjust, ColourFunctions) {
  struct Row {
    const char* in;
    AdjustParams params;
    const char* want;
  };
  // The three parameters are a hue turn in degrees and shifts of saturation and lightness in
  // percentage points. Hue wraps, so 360 and -720 give the colour back; the other two stop at
  // their limits, so saturation +500 leaves pure red as it is. Black with lightness +10 becomes
  // 0.1 * 255 = 25.5, rounded to 26, which is 1A. A grey has no hue to turn.
  const Row adjust[] = {
      {"#FF0000", {120, 0, 0}, "#00FF00"},  {"#FF0000", {0, 0, 50}, "#FFFFFF"},
      {"#FF0000", {0, -100, 0}, "#808080"}, {"#000000", {0, 0, 10}, "#1A1A1A"},
      {"#808080", {77, 0, 0}, "#808080"},   {"#123456", {360, 0, 0}, "#123456"},
      {"#0000FF", {-120, 0, 0}, "#00FF00"}, {"#00FF00", {0, 0, -100}, "#000000"},
      {"#336699", {-720, 0, 0}, "#336699"}, {"#FF0000", {0, 500, 0}, "#FF0000"},
  };
  for (const Row& r : adjust)
    EXPECT_EQ(color_to_hex(adjust_hsl(hex(r.in), r.params)), r.want)
        << r.in << " " << r.params.hue << "/" << r.params.sat << "/" << r.params.light;

  // Grayscale weighs the channels by luminance, not by a plain average: pure red gives 0.2126 *
  // 255 = 54, or 36 in hex, and pure green 0.7152 * 255 = 182, or B6. "transparent" is parsed as
  // black and so inverts to white. The filter value cast from 5 acts like Invert.
  const std::tuple<const char*, ColorFilter, const char*> filters[] = {
      {"#FF0000", ColorFilter::Grayscale, "#363636"}, {"#00FF00", ColorFilter::Grayscale, "#B6B6B6"},
      {"#0000FF", ColorFilter::Grayscale, "#121212"}, {"transparent", ColorFilter::Invert, "#FFFFFF"},
      {"#123456", ColorFilter::Invert, "#EDCBA9"},    {"#123456", ColorFilter(5), "#EDCBA9"},
  };
  for (const auto& [in, filter, want] : filters)
    EXPECT_EQ(color_to_hex(apply_color_filter(hex(in), filter)), want) << in << " " << int(filter);
}

// Each rectangle holds a different reason to change a paint or to leave it: a colour in the style,
// a keyword, a gradient reference, no paint at all, and two plain colours.
TEST(ColorAdjust, OnlyPlainFillAndStrokeAttributesChange) {
  stest::Doc d(color_adjust_svg("<rect id='styled' style='fill:#ff0000' stroke='#00ff00' se:stroke-swatch='s2'/>"
                   "<rect id='none' fill='none' stroke='currentColor'/>"
                   "<rect id='grad' fill='url(#g)' stroke='#000000' se:fill-swatch='s1'/>"
                   "<rect id='bare'/>"
                   "<rect id='both' fill='red' stroke='blue' se:fill-swatch='s1' se:stroke-swatch='s2'/>"));
  RecolorResult r;
  stest::expect_step(d.scene, "Invert Colors", [&] {
    r = filter_colors(d.scene,
                      {d.nid("styled"), d.nid("none"), d.nid("grad"), d.nid("bare"), d.nid("both")},
                      ColorFilter::Invert);
  });
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.label, "Invert Colors");
  // The elements changed are "styled", "grad" and "both". The attributes number four because
  // "both" gives two, its fill and its stroke.
  EXPECT_EQ(r.elements, 3);
  EXPECT_EQ(r.attributes, 4);
  // A colour inside the style is not recoloured, while the stroke attribute on the same element
  // is.
  EXPECT_EQ(d.attr("styled", "style"), "fill:#ff0000");
  EXPECT_EQ(d.attr("styled", "stroke"), "#FF00FF");
  // A recoloured paint loses its swatch link, since its colour is no longer the swatch's. The link
  // is judged per paint, not per element, which is why "grad" keeps the one for its fill.
  EXPECT_FALSE(d.el("styled")->has_attr("stroke-swatch"));
  EXPECT_EQ(d.attr("none", "fill"), "none");
  EXPECT_EQ(d.attr("none", "stroke"), "currentColor");
  EXPECT_EQ(d.attr("grad", "fill"), "url(#g)");
  EXPECT_EQ(d.attr("grad", "fill-swatch"), "s1");  // its fill did not change
  EXPECT_EQ(d.attr("grad", "stroke"), "#FFFFFF");
  // The fill a shape shows by default is not written out as an attribute.
  EXPECT_FALSE(d.el("bare")->has_attr("fill"));
  EXPECT_EQ(d.attr("both", "fill"), "#00FFFF");
  EXPECT_EQ(d.attr("both", "stroke"), "#FFFF00");
  EXPECT_FALSE(d.el("both")->has_attr("fill-swatch"));
  EXPECT_FALSE(d.el("both")->has_attr("stroke-swatch"));
}

// Inverting is a good probe for double visits: a second pass over "a" would bring it back to
// #000000 and the check on its fill would fail.
TEST(ColorAdjust, GroupsAndRepeatedTargets) {
  stest::Doc d(color_adjust_svg("<g id='g' fill='#000000'><rect id='a' fill='#000000'/>"
                   "<g><circle id='b' fill='#000000'/></g><text id='t' fill='#000000'>"
                   "<tspan id='s' fill='#000000'>x</tspan></text></g>"));
  // The group reaches its leaves; the selected child inside it is inverted
  // once, not twice.
  const RecolorResult r = filter_colors(d.scene, {d.nid("g"), d.nid("a")}, ColorFilter::Invert);
  // The three are "a", "b" and "t". The text counts as a leaf, so its tspan is not reached and
  // keeps its own fill, as does the group that was passed in.
  EXPECT_EQ(r.elements, 3);
  for (const char* id : {"a", "b", "t"}) EXPECT_EQ(d.attr(id, "fill"), "#FFFFFF") << id;
  EXPECT_EQ(d.attr("g", "fill"), "#000000");
  EXPECT_EQ(d.attr("s", "fill"), "#000000");
  // The selection afterwards is the list of targets as passed in, not the leaves that were
  // recoloured.
  EXPECT_EQ(d.scene.selection(), (std::vector<uint64_t>{d.nid("g"), d.nid("a")}));
}

TEST(ColorAdjust, NothingVisibleChangedLeavesNoStep) {
  stest::Doc d(color_adjust_svg("<rect id='r' fill='red' stroke='#808080'/><circle id='c' fill='#fefefe'/>"));
  d.scene.set_selection({d.nid("c")});
  stest::expect_no_step(d.scene, [&] {
    const std::vector<uint64_t> both{d.nid("r"), d.nid("c")};
    // All-zero parameters stop early and leave the label empty. A full turn of 360 degrees runs
    // the whole computation, finds the same colours and still reports its label, so the label is
    // no sign that something changed; the changed flag is.
    RecolorResult r = adjust_colors(d.scene, both, {0, 0, 0});
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.label, "");
    r = adjust_colors(d.scene, both, {360, 0, 0});
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.label, "Adjust Colors");
    // A lightness shift of 0.1 percent is about 0.26 of one 8-bit level, so 254 still rounds to
    // 254.
    EXPECT_FALSE(adjust_colors(d.scene, {d.nid("c")}, {0, 0, 0.1}).changed);  // below one step of 8 bits
    EXPECT_FALSE(filter_colors(d.scene, {}, ColorFilter::Invert).changed);
    EXPECT_FALSE(filter_colors(d.scene, {424242}, ColorFilter::Grayscale).changed);
  });
  // "red" keeps its text when the function leaves it as it is.
  stest::expect_step(d.scene, "Convert to Grayscale",
                     [&] { filter_colors(d.scene, {d.nid("r"), d.nid("c")}, ColorFilter::Grayscale); });
  EXPECT_EQ(d.attr("r", "fill"), "#363636");
  EXPECT_EQ(d.attr("r", "stroke"), "#808080");
  // "c" is already grey and is not altered by the filter, yet it is selected along with "r"
  // because it was among the targets.
  EXPECT_EQ(d.scene.selection(), (std::vector<uint64_t>{d.nid("r"), d.nid("c")}));
  stest::expect_step(d.scene, "Adjust Colors", [&] { adjust_colors(d.scene, {d.nid("r")}, {0, 0, 10}); });
  // The fill was 36 in hex, or 54. Adding 10 percent of 255 gives 79.5, which rounds to 80, or 50
  // in hex.
  EXPECT_EQ(d.attr("r", "fill"), "#505050");
}

TEST(ColorAdjust, Blends) {
  // Document order puts "right" first; it lies furthest right.
  const std::string body =
      "<rect id='right' x='100' width='10' height='10' fill='#000000' se:fill-swatch='k'/>"
      "<g transform='translate(50 0)'><rect id='mid' width='10' height='10' fill='#123456'/></g>"
      "<rect id='left' width='10' height='10' y='200' fill='#FFFFFF'/>"
      "<text id='t' x='500' fill='#00ff00'>t</text><g id='g' fill='#ff0000'/>";
  {
    // The ids are passed in the reverse of document order to show that the order of the list does
    // not matter. "right" comes first in the document and gives the black end, "left" gives the
    // white one, and "mid" gets 127.5, rounded to 80 in hex. Its own colour plays no part.
    stest::Doc d(color_adjust_svg(body));
    RecolorResult r;
    stest::expect_step(d.scene, "Blend Front to Back", [&] {
      r = blend_colors(d.scene, {d.nid("left"), d.nid("mid"), d.nid("right")}, BlendAxis::FrontToBack);
    });
    // Just the entries between the two ends are recoloured. The ends supply the colours and are
    // not written, so "right" also keeps its swatch link.
    EXPECT_EQ(r.elements, 1);
    EXPECT_EQ(d.attr("right", "fill"), "#000000");
    EXPECT_EQ(d.attr("mid", "fill"), "#808080");
    EXPECT_EQ(d.attr("left", "fill"), "#FFFFFF");
    EXPECT_EQ(d.attr("right", "fill-swatch"), "k");
  }
  {
    // Left to right: left (x 0), mid (x 50 after its group's move), right.
    stest::Doc d(color_adjust_svg(body));
    // The text and the empty group are dropped before the blend, which leaves the three
    // rectangles. If the text at x 500 counted, it would be the last colour and "mid" would not
    // come out grey.
    stest::expect_step(d.scene, "Blend Horizontally", [&] {
      blend_colors(d.scene, {d.nid("right"), d.nid("t"), d.nid("g"), d.nid("mid"), d.nid("left")},
                   BlendAxis::Horizontal);
    });
    EXPECT_EQ(d.attr("mid", "fill"), "#808080");
    EXPECT_EQ(d.attr("t", "fill"), "#00ff00");  // text has no geometry here
    // Top to bottom: "right" and "mid" tie at y 5 and keep document order, so
    // "right" stays the first colour and "mid" takes the halfway one.
    stest::Doc v(color_adjust_svg(body));
    // "left" has y 200 and comes last. If the tie were broken the other way, "mid" would be an end
    // and keep #123456 while "right" was recoloured, so the sort has to be stable.
    blend_colors(v.scene, {v.nid("left"), v.nid("mid"), v.nid("right")}, BlendAxis::Vertical);
    EXPECT_EQ(v.attr("right", "fill"), "#000000");
    EXPECT_EQ(v.attr("mid", "fill"), "#808080");
  }
  {
    // Front to back counts text with a plain fill, never groups.
    stest::Doc d(color_adjust_svg(body));
    // A blend needs three usable entries. Here the group is left out and two remain; in the next
    // line the text counts as the third; on the horizontal axis the same text is dropped and two
    // remain again.
    EXPECT_FALSE(can_blend_colors(d.scene, {d.nid("right"), d.nid("t"), d.nid("g")}, BlendAxis::FrontToBack));
    EXPECT_TRUE(can_blend_colors(d.scene, {d.nid("right"), d.nid("mid"), d.nid("t")}, BlendAxis::FrontToBack));
    EXPECT_FALSE(can_blend_colors(d.scene, {d.nid("right"), d.nid("mid"), d.nid("t")}, BlendAxis::Horizontal));
  }
}

// The blend and its query have to agree: wherever can_blend_colors says no, blend_colors must
// change nothing and record no step.
TEST(ColorAdjust, BlendsThatDoNothing) {
  stest::Doc d(color_adjust_svg("<rect id='a' fill='#000' stroke='#000'/><rect id='b' fill='#fff'/>"
                   "<rect id='c' stroke='#fff'/><rect id='e' fill='#888' stroke='#888'/>"));
  stest::expect_no_step(d.scene, [&] {
    for (BlendAxis axis : {BlendAxis::FrontToBack, BlendAxis::Horizontal, BlendAxis::Vertical}) {
      EXPECT_FALSE(blend_colors(d.scene, {d.nid("a"), d.nid("b")}, axis).changed);
      EXPECT_FALSE(can_blend_colors(d.scene, {d.nid("a"), d.nid("b")}, axis));
      // "c" has a stroke but no fill, so it is no entry in the blend and two are left. Strokes do
      // not stand in for a missing fill.
      EXPECT_FALSE(blend_colors(d.scene, {d.nid("a"), d.nid("b"), d.nid("c")}, axis).changed);
      EXPECT_FALSE(can_blend_colors(d.scene, {d.nid("a"), d.nid("b"), d.nid("c")}, axis));
      // The same id three times is one entry.
      EXPECT_FALSE(can_blend_colors(d.scene, {d.nid("a"), d.nid("a"), d.nid("a")}, axis));
    }
    // Already evenly spaced: nothing changes at 8 bits.
    stest::Doc even(color_adjust_svg("<rect id='x' fill='#000000'/><rect id='y' fill='#808080'/><rect id='z' fill='#FFFFFF'/>"));
    // The halfway value is 127.5, which rounds to the 80 that "y" already has. The three entries
    // do form a valid blend; it is the comparison at 8 bits that finds nothing to write.
    EXPECT_FALSE(blend_colors(even.scene, {even.nid("x"), even.nid("y"), even.nid("z")}, BlendAxis::FrontToBack)
                     .changed);
  });
}

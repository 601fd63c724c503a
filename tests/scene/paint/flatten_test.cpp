// Flatten Transparency: the worked examples, objects left alone, the
// invisible element that stays invisible, the style rules, and the picture
// over white.
#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "scene/paint/flatten.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

// The wrapper adds no whitespace, so a test can pass its expected body through the same call and
// compare the whole document text. The namespace makes the bare tags SVG elements.
std::string flatten_svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

// The text with its single quotes turned double (new attributes take the
// quotes of an element's first one).
std::string flatten_dq(std::string text) {
  for (char& c : text)
    if (c == '\'') c = '"';
  return text;
}

}  // namespace

// Each row flattens "o" in a fresh document and compares the complete text, which also pins
// attribute order: existing attributes keep their place and added ones follow them.
TEST(Flatten, WorkedExamples) {
  struct Row {
    const char* name;
    const char* object;  // id "o"
    // Empty gives the same result as white. Red at 0.5 has green 0 * 0.5 + 255 * 0.5 = 127.5,
    // written as 80; over black it is red that becomes 127.5, hence #800000.
    const char* background;
    // Repeat the object text exactly to state that nothing may change.
    const char* after;
  };
  // Opacities multiply down the tree before the colour is mixed. In the inherit row the rect takes
  // 0.5 from its group and is also drawn inside it, so its alpha is 0.25 and red becomes 255 *
  // 0.75 = 191.25, or BF. The tspan row shows an inherited fill being written out on the child
  // itself.
  const Row rows[] = {
      {"fill-opacity over white", "<rect id='o' fill='#FF0000' fill-opacity='0.5'/>", "",
       "<rect id='o' fill=\"#FF8080\" fill-opacity=\"1\"/>"},
      {"over black", "<rect id='o' fill='#FF0000' fill-opacity='0.5'/>", "#000000",
       "<rect id='o' fill=\"#800000\" fill-opacity=\"1\"/>"},
      {"the default black fill; the stroke none untouched", "<rect id='o' opacity='0.5'/>", "white",
       "<rect id='o' opacity=\"1\" fill=\"#808080\" fill-opacity=\"1\"/>"},
      {"fill and stroke", "<rect id='o' opacity='0.5' fill='#FF0000' stroke='#000000'/>", "",
       "<rect id='o' opacity=\"1\" fill=\"#FF8080\" stroke=\"#808080\" fill-opacity=\"1\" stroke-opacity=\"1\"/>"},
      {"a group folds into its children",
       "<g id='o' opacity='0.5'><rect id='r' fill='#0000FF'/><circle id='c' fill='#00FF00'/></g>", "",
       "<g id='o' opacity=\"1\"><rect id='r' fill=\"#8080FF\" fill-opacity=\"1\"/><circle id='c' fill=\"#80FF80\" "
       "fill-opacity=\"1\"/></g>"},
      {"text and its tspans",
       "<text id='o' fill='#000000' fill-opacity='0.5'>a<tspan>b</tspan></text>", "",
       "<text id='o' fill=\"#808080\" fill-opacity=\"1\">a<tspan fill=\"#808080\" fill-opacity=\"1\">b</tspan>"
       "</text>"},
      {"the style keeps the values", "<rect id='o' style='fill:red; fill-opacity:.5'/>", "",
       "<rect id='o' style=\"fill:#FF8080; fill-opacity:1\"/>"},
      {"an opacity that inherits compounds the group's",
       "<g id='o' opacity='0.5'><rect fill='#0000FF' style='opacity: inherit'/></g>", "",
       "<g id='o' opacity=\"1\"><rect fill=\"#BFBFFF\" style=\"opacity:1\" fill-opacity=\"1\"/></g>"},
      {"50% reads as opaque", "<rect id='o' fill='#FF0000' opacity='50%'/>", "",
       "<rect id='o' fill='#FF0000' opacity='50%'/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    stest::Doc d(flatten_svg(flatten_dq(row.object)));
    // This compares the raw table strings, before the quotes are turned, so an unchanged row must
    // match its object down to the quote characters.
    const bool changes = std::string(row.after) != row.object;
    // The query has to agree with the operation, and it is asked first, while the transparency is
    // still there.
    EXPECT_EQ(can_flatten_transparency(d.scene, {d.nid("o")}), changes);
    RecolorResult r;
    if (changes)
      stest::expect_step(d.scene, "Flatten Transparency",
                         [&] { r = flatten_transparency(d.scene, {d.nid("o")}, row.background); });
    else
      stest::expect_no_step(d.scene, [&] { r = flatten_transparency(d.scene, {d.nid("o")}, row.background); });
    EXPECT_EQ(r.changed, changes);
    EXPECT_EQ(d.text(), flatten_svg(flatten_dq(row.after)));
  }
}

// One call gets a mixed selection: the objects that cannot be flattened are skipped without
// stopping the one that can.
TEST(Flatten, ObjectsLeftAloneAndTheOthersStillFlattened) {
  stest::Doc d(flatten_svg("<g id='half' opacity='0.5'><rect id='inner' fill='#FF0000'/></g>"
                   "<rect id='grad' fill='url(#g)' opacity='0.5'/>"
                   "<g id='img' opacity='0.5'><image width='1' height='1'/><rect fill='red'/></g>"
                   "<rect id='cur' fill='currentColor' fill-opacity='0.5'/>"
                   "<rect id='ok' fill='#0000FF' fill-opacity='0.5'/>"
                   "<rect id='opaque' fill='#0000FF' opacity='1'/>"
                   "<g id='noPaint' opacity='0.5'><rect fill='none'/></g>"));
  // Inside a semi-transparent group: refused, the group has to be flattened.
  EXPECT_FALSE(can_flatten_transparency(d.scene, {d.nid("inner")}));
  // The reasons differ: a paint server and currentColor are not fixed colours to mix, an image in
  // a group blocks the whole group despite its red rect, "opaque" is already at 1, and "noPaint"
  // has no paint to carry the opacity.
  for (const char* id : {"grad", "img", "cur", "opaque", "noPaint"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(can_flatten_transparency(d.scene, {d.nid(id)}));
  }
  const std::string before = d.text();
  RecolorResult r;
  stest::expect_step(d.scene, "Flatten Transparency", [&] {
    r = flatten_transparency(d.scene, {d.nid("inner"), d.nid("grad"), d.nid("img"), d.nid("cur"), d.nid("ok"),
                                       d.nid("opaque"), d.nid("noPaint")},
                             "none");
  });
  EXPECT_EQ(r.elements, 1);
  // The count is 1 although flattening a fill also sets fill-opacity, so it does not count every
  // attribute written.
  EXPECT_EQ(r.attributes, 1);
  EXPECT_EQ(d.attr("ok", "fill"), "#8080FF");
  EXPECT_EQ(d.attr("grad", "opacity"), "0.5");
  // The group was not in the selection, and asking for its child must not flatten it indirectly.
  EXPECT_EQ(d.attr("half", "opacity"), "0.5");
}

// Invisible children are skipped with their whole subtree while their visible siblings are still
// folded.
TEST(Flatten, AnInvisibleElementStaysInvisible) {
  // Folding would set the hidden rect's opacity to 1 and leave its paint
  // (whose alpha is 0) alone, which would show it.
  stest::Doc d(flatten_svg("<g id='o' opacity='0.5'><rect id='shown' fill='#0000FF'/>"
                   "<rect id='hidden' opacity='0' fill='#FF0000'><title>t</title></rect>"
                   "<g id='gone' opacity='1e-12'><rect id='deep' fill='#00FF00' fill-opacity='0.5'/></g></g>"));
  ASSERT_TRUE(flatten_transparency(d.scene, {d.nid("o")}, "").changed);
  EXPECT_EQ(d.attr("shown", "fill"), "#8080FF");
  EXPECT_EQ(d.attr("hidden", "opacity"), "0");
  EXPECT_EQ(d.attr("hidden", "fill"), "#FF0000");
  // The value is not exactly zero but counts as invisible, so a plain comparison with 0 would fail
  // here. The half-transparent rect inside must also keep its own values.
  EXPECT_EQ(d.attr("gone", "opacity"), "1e-12");
  EXPECT_EQ(d.attr("deep", "fill"), "#00FF00");
  EXPECT_EQ(d.attr("deep", "fill-opacity"), "0.5");
  // Alone, an invisible object has nothing to flatten.
  stest::Doc e(flatten_svg("<rect id='o' opacity='0' fill='#FF0000'/>"));
  EXPECT_FALSE(can_flatten_transparency(e.scene, {e.nid("o")}));
}

TEST(Flatten, StyleReadingAndWriting) {
  // The stray spaces and the capital F are deliberate: names match regardless of case, and both
  // names and values are trimmed.
  Node n = make_element("rect", {{"style", " Fill : red ;fill-opacity:;stroke:blue"}, {"fill-opacity", " 0.3 "}});
  bool in_style = false;
  EXPECT_EQ(flatten::read_paint_property(n, "fill", in_style), "red");
  EXPECT_TRUE(in_style);
  // An empty declaration ends the scan: the attribute answers.
  EXPECT_EQ(flatten::read_paint_property(n, "fill-opacity", in_style), "0.3");
  // The flag was true from the previous call, so this shows that it is reset when the attribute
  // supplies the value.
  EXPECT_FALSE(in_style);
  EXPECT_EQ(flatten::parse_number_text("0.5px"), 0.5);
  // Text without a leading number falls back to 1, that is opaque, while a trailing unit as in
  // "0.5px" is ignored.
  EXPECT_EQ(flatten::parse_number_text("abc"), 1);
  EXPECT_EQ(flatten::parse_number_text(""), 1);
  // The declaration is replaced in place; the space after its colon goes, but the text of the
  // other declarations is kept.
  EXPECT_EQ(flatten::set_style_property("fill: red; stroke:blue", "fill", "#FF8080"), "fill:#FF8080; stroke:blue");
  // A missing property is appended, with a semicolon put in first when the style has text that
  // lacks one, and always one at the end.
  EXPECT_EQ(flatten::set_style_property("stroke:blue", "fill", "#000"), "stroke:blue;fill:#000;");
  EXPECT_EQ(flatten::set_style_property("", "fill", "#000"), "fill:#000;");
}

// The limits on the shapes matter: a flattened shape is opaque, so it would hide anything beneath
// it that used to show through, including the part of a fill that lies under its own
// half-transparent stroke.
TEST(Flatten, ThePictureOverWhiteStays) {
  // Shapes that do not overlap, each only filled or only stroked, on white.
  const std::string body =
      "<rect width='100' height='60' fill='#ffffff'/>"
      "<g id='o'>"
      "<rect id='a' x='5' y='5' width='20' height='20' fill='#3366cc' fill-opacity='0.4'/>"
      "<circle id='b' cx='45' cy='15' r='10' fill='#cc3333' opacity='0.7'/>"
      "<rect id='c' x='65' y='5' width='25' height='20' fill='none' stroke='#119911' stroke-width='4' "
      "stroke-opacity='0.5'/>"
      "<g id='d' opacity='0.5'><rect x='5' y='35' width='30' height='20' style='fill:#000000'/></g></g>";
  stest::Doc d(flatten_svg(body));
  const int changed = stest::picture_change(d.scene, 100, 60, 2, [&] {
    // Without this check the test could pass by doing nothing. ASSERT_TRUE returns only from the
    // lambda, so the comparison below still runs after a failure. The background passed in matches
    // the white rect behind the shapes; shape "a", for instance, gets red 51 * 0.4 + 255 * 0.6 =
    // 173.4 both before and after, up to rounding.
    ASSERT_TRUE(flatten_transparency(d.scene, {d.nid("a"), d.nid("b"), d.nid("c"), d.nid("d")}, "#ffffff").changed);
  });
  EXPECT_EQ(changed, 0);
}

// Opacity, blend modes, knockout groups, stroke attributes and alignment, and
// the general attribute setters: each one labelled undo step, or none.
#include <gtest/gtest.h>

#include "scene/paint/appearance.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

// Wraps a fragment in a root element with the default namespace, so each test spells out just the
// elements it needs and finds them again by id.
std::string svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

}  // namespace

// The expected text shows how the number is formed: the percentage is scaled by 0.01 in double
// arithmetic and written with enough digits to read back exactly. 35 * 0.01 gives
// 0.35000000000000003, where 35 / 100 would give 0.35, so replacing the product with a division
// changes the saved text. Nothing is clamped: 150 percent is stored as 1.5.
TEST(Appearance, Opacity) {
  struct Row {
    const char* element;
    double percent;
    const char* opacity;  // attribute after, nullptr when no step
    const char* style;    // style after ("" absent)
  };
  // The value compared is the one the element shows. With .5 in the style, 50 percent changes
  // nothing and even the style text stays; 60 percent writes the attribute and drops the style's
  // opacity, which would otherwise override it. Declarations that remain are rewritten, so
  // "fill:red" becomes "fill: red;". An unreadable opacity counts as 1, which is why 100 percent
  // over 'x' is no step.
  const Row rows[] = {
      {"<rect id='e'/>", 35, "0.35000000000000003", ""},
      {"<rect id='e'/>", 150, "1.5", ""},
      {"<rect id='e'/>", 70, "0.7000000000000001", ""},
      {"<rect id='e' style='opacity: .5'/>", 50, nullptr, "opacity: .5"},
      {"<rect id='e' style='opacity: .5'/>", 60, "0.6", ""},
      {"<rect id='e' style='fill:red; OPACITY : .5'/>", 60, "0.6", "fill: red;"},
      {"<rect id='e' opacity='0.5'/>", 50, nullptr, ""},
      {"<rect id='e' opacity='x'/>", 100, nullptr, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.element) + " " + std::to_string(r.percent));
    stest::Doc d(svg(r.element));
    if (r.opacity) {
      stest::expect_step(d.scene, "Opacity", [&] {
        const AttrEditResult res = set_opacity(d.scene, {d.nid("e")}, r.percent);
        EXPECT_TRUE(res.ok && res.changed);
      });
      EXPECT_EQ(d.attr("e", "opacity"), r.opacity);
    } else {
      stest::expect_no_step(d.scene, [&] {
        const AttrEditResult res = set_opacity(d.scene, {d.nid("e")}, r.percent);
        EXPECT_TRUE(res.ok);
        EXPECT_FALSE(res.changed);
      });
    }
    // Checked for both kinds of row: when no step is recorded, the style must still be the text
    // that was given.
    EXPECT_EQ(d.attr("e", "style"), r.style);
  }
  stest::Doc d(svg("<rect id='e'/>"));
  // No targets, or an id that matches no element, is a refusal (ok false). That differs from a
  // valid request that finds nothing to do, where ok is true and changed is false.
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(set_opacity(d.scene, {}, 50).ok); });
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(set_opacity(d.scene, {987654}, 50).ok); });
}

// Unlike set_opacity, this command writes the attribute and leaves the style alone. On "e" the
// attribute becomes 0.3 while the style still says .5, and by the CSS rules the style keeps
// winning.
TEST(Appearance, ChangeAttributeIsAPlainSet) {
  stest::Doc d(svg("<rect id='e' style='opacity: .5'/><rect id='f' style='opacity: .5'/>"));
  stest::expect_step(d.scene, "Opacity", [&] {
    const AttrEditResult r = change_attribute(d.scene, {d.nid("e")}, "opacity", "0.3");
    EXPECT_EQ(r.changes, 1u);
  });
  EXPECT_EQ(d.attr("e", "opacity"), "0.3");
  EXPECT_EQ(d.attr("e", "style"), "opacity: .5");
  // Every element already shows 0.5: nothing is recorded.
  stest::expect_no_step(d.scene, [&] {
    // "f" has no opacity attribute at all; the .5 comes from its style and counts as equal to
    // "0.5" although the text differs.
    EXPECT_TRUE(change_attribute(d.scene, {d.nid("f")}, "opacity", "0.5").ok);
  });
  stest::expect_step(d.scene, "Stroke Weight", [&] { change_attribute(d.scene, {d.nid("f")}, "stroke-width", "2"); });
  // An empty optional removes the attribute, under the same undo label as setting it.
  stest::expect_step(d.scene, "Stroke Weight",
                     [&] { change_attribute(d.scene, {d.nid("f")}, "stroke-width", std::nullopt); });
  EXPECT_FALSE(d.el("f")->has_attr("stroke-width"));
}

// Setting a text's fill must take any fill out of its style, or the style would hide the new
// colour. Property names match in any case and repeated declarations all go, so " Fill
// :red;fill:green" leaves nothing. A style without a fill is not rewritten: "stroke : blue ;;"
// keeps its odd spacing and both semicolons.
TEST(Appearance, StripStyleKeepsUnrelatedStylesByteForByte) {
  struct Row {
    const char* style;
    const char* after;  // "" removed
  };
  const Row rows[] = {
      {"FILL: red; Stroke:blue", "stroke: blue;"},
      {"fill:red", ""},
      {"stroke : blue ;;", "stroke : blue ;;"},
      {" Fill :red;fill:green", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    stest::Doc d(svg(std::string("<text id='t' style='") + r.style + "'/>"));
    stest::expect_step(d.scene, "Fill Color", [&] {
      EXPECT_TRUE(set_text_attr(d.scene, {d.nid("t")}, "Fill", std::string("#123456")).changed);
    });
    EXPECT_EQ(d.attr("t", "style"), r.after);
    // A style left without declarations is removed as an attribute. Reading its text alone would
    // not tell an empty style from an absent one.
    EXPECT_EQ(d.el("t")->has_attr("style"), *r.after != 0);
  }
}

TEST(Appearance, BlendModes) {
  stest::Doc d(svg("<rect id='e' style='opacity:1'/>"));
  const uint64_t e = d.nid("e");
  // The mode name is trimmed and lower-cased before it is matched, and the declaration is added
  // behind those already in the style.
  stest::expect_step(d.scene, "Blend Mode", [&] { EXPECT_TRUE(set_blend_mode(d.scene, {e}, "  Multiply ").changed); });
  EXPECT_EQ(d.attr("e", "style"), "opacity: 1; mix-blend-mode: multiply;");
  EXPECT_FALSE(d.el("e")->has_attr("data-vxm-blend"));
  EXPECT_EQ(blend_mode_of(*d.el("e")), "multiply");

  // "xor" is not a CSS blend mode, so it is kept in a data attribute and the CSS declaration is
  // taken out. The two places exclude each other; leaving the old declaration would give the
  // element two modes.
  stest::expect_step(d.scene, "Blend Mode", [&] { set_blend_mode(d.scene, {e}, "xor"); });
  EXPECT_EQ(d.attr("e", "data-vxm-blend"), "xor");
  EXPECT_EQ(d.attr("e", "style"), "opacity: 1;");

  // "normal" is stored as the absence of a mode, so asking for it again has nothing to remove and
  // records no step.
  stest::expect_step(d.scene, "Blend Mode", [&] { set_blend_mode(d.scene, {e}, "normal"); });
  EXPECT_FALSE(d.el("e")->has_attr("data-vxm-blend"));
  stest::expect_no_step(d.scene, [&] {
    const AttrEditResult r = set_blend_mode(d.scene, {e}, "NORMAL");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
  });
  // The whole name has to match: "multiply;" fails on its semicolon, and an empty name is refused,
  // not read as "normal".
  for (const char* refused : {"middle", "", "multiply;", "src_over"})
    stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(set_blend_mode(d.scene, {e}, refused).ok); });

  // The attribute form is folded into the style, and an element already in
  // the mode is left untouched, its style text included.
  stest::Doc a(svg("<rect id='x' mix-blend-mode='Screen'/><rect id='y' style='mix-blend-mode:screen'/>"
                   "<rect id='z' style='mix-blend-mode:Multiply'/>"));
  stest::expect_step(a.scene, "Blend Mode", [&] {
    EXPECT_EQ(set_blend_mode(a.scene, {a.nid("x"), a.nid("y"), a.nid("z")}, "multiply").changes, 3u);
  });
  EXPECT_EQ(a.attr("x", "style"), "mix-blend-mode: multiply;");
  EXPECT_FALSE(a.el("x")->has_attr("mix-blend-mode"));
  EXPECT_EQ(a.attr("y", "style"), "mix-blend-mode: multiply;");
  EXPECT_EQ(a.attr("z", "style"), "mix-blend-mode:Multiply");
}

TEST(Appearance, StrokeAttributesAndAlignment) {
  stest::Doc d(svg("<g id='g'><path id='p' d='M0 0'/><g id='inner'><circle id='c' r='1'/></g></g><rect id='r'/>"));
  // The command goes down through nested groups and writes on the shapes, never on "g" or "inner"
  // themselves. A width on the group would merely be inherited and would lose to a shape's own.
  stest::expect_step(d.scene, "Stroke Weight", [&] { set_stroke_attr(d.scene, {d.nid("g")}, "stroke-width", "3"); });
  EXPECT_EQ(d.attr("p", "stroke-width"), "3");
  EXPECT_EQ(d.attr("c", "stroke-width"), "3");
  EXPECT_FALSE(d.el("g")->has_attr("stroke-width"));
  EXPECT_FALSE(d.el("inner")->has_attr("stroke-width"));
  // An empty value is stored as an empty attribute. It does not mean removal here.
  stest::expect_step(d.scene, "Dash Pattern", [&] { set_stroke_attr(d.scene, {d.nid("r")}, "stroke-dasharray", ""); });
  EXPECT_TRUE(d.el("r")->has_attr("stroke-dasharray"));

  stest::expect_step(d.scene, "Stroke Align", [&] { set_stroke_align(d.scene, {d.nid("g")}, " Outside"); });
  EXPECT_EQ(d.attr("c", "data-vxm-stroke-align"), "outside");
  // Centre is the default alignment and is stored by removing the attribute. "r" never had one, so
  // centring it succeeds without a step.
  stest::expect_step(d.scene, "Stroke Align", [&] { set_stroke_align(d.scene, {d.nid("g")}, "CENTER"); });
  EXPECT_FALSE(d.el("c")->has_attr("data-vxm-stroke-align"));
  stest::expect_no_step(d.scene, [&] {
    const AttrEditResult r = set_stroke_align(d.scene, {d.nid("r")}, "Center");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
  });
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(set_stroke_align(d.scene, {d.nid("r")}, "middle").ok); });
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(set_stroke_attr(d.scene, {424242}, "stroke", "red").ok); });
}

TEST(Appearance, KnockoutGroups) {
  stest::Doc d(svg("<g id='g' data-knockout='true'><g id='inner'/></g><rect id='r'/>"));
  // A target list without a group is refused, yet a rectangle beside a group in the next call does
  // not make that call fail.
  stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(set_knockout_group(d.scene, {d.nid("r")}, true).ok); });
  stest::expect_step(d.scene, "Knockout Group",
                     [&] { EXPECT_EQ(set_knockout_group(d.scene, {d.nid("g"), d.nid("r")}, true).changes, 2u); });
  EXPECT_EQ(d.attr("g", "data-vxm-knockout"), "1");
  // The older data-knockout spelling is replaced when the flag is set, so the two attributes
  // cannot contradict each other later. Nested groups are not reached, unlike with the stroke
  // commands.
  EXPECT_FALSE(d.el("g")->has_attr("data-knockout"));
  EXPECT_FALSE(d.el("inner")->has_attr("data-vxm-knockout"));
  // Switching off removes the attribute; no "0" is written.
  stest::expect_step(d.scene, "Knockout Group", [&] { set_knockout_group(d.scene, {d.nid("g")}, false); });
  EXPECT_FALSE(d.el("g")->has_attr("data-vxm-knockout"));
}

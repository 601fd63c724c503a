// The drawing model's text commands on whole text elements: attributes,
// alignment, character and paragraph options, Change Case and the queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "models/vector/text_measure.h"
#include "scene/core/base64.h"
#include "scene/text/area_layout.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_wrap.h"

using namespace vxmtest;
using Json = nlohmann::json;

namespace {

// The body goes into a titled layer, so the load need not gather loose elements into one. That
// matters because the undo checks compare the saved text with this string byte for byte.
std::string doc_of(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><g id=\"layer1\"><title>L</title>" +
         body + "</g></svg>";
}

// The width the model measures a plain 16-unit sans-serif text at.
double plain_width(const std::string& text) { return vxm_area_measure()(text, svgscene::AreaFont{}); }

// The element must exist and have a numeric x: a missing element is dereferenced as null, and
// std::stod throws on text that holds no number.
double x_of(const VXMSkiaModel& m, const char* id) { return std::stod(by_id(m, id)->attr("x")); }

// "<none>" for an attribute that is absent.
std::string attr_or_none(const VXMSkiaModel& m, const char* id, const char* name) {
  // An absent element and an absent attribute give different markers, so a failed comparison tells
  // which of the two is missing.
  const svgscene::Node* n = by_id(m, id);
  if (!n) return "<no element>";
  auto v = n->attr_opt(name);
  return v ? *v : "<none>";
}

}  // namespace

TEST(ModelText, SetTextAttrTargetsAnchorsAndLabels) {
  const std::string text = doc_of(
      "<g id=\"g\"><rect width=\"5\" height=\"5\"/></g>"
      "<text id=\"p\" x=\"10\" y=\"20\" style=\"text-anchor:start\">Hello</text>"
      "<text id=\"s\" x=\"10\" y=\"60\" font-family=\"serif\" data-vxm-area=\"300,50\" data-vxm-text=\"Ab\">"
      "<tspan x=\"10\" y=\"76\">A<tspan id=\"run\" font-family=\"mono\" letter-spacing=\"2px\">b</tspan>"
      "</tspan></text>");
  // "g" is a group without text, "p" is point text, and "s" is area text whose inner run has a
  // font and spacing of its own.
  auto m = loaded(text);
  const std::string g = nid_of(*m, "g"), p = nid_of(*m, "p"), s = nid_of(*m, "s");

  EXPECT_FALSE(m->masterSetTextAttr({g}, std::string("fill"), std::string("red"), false));  // no text named
  EXPECT_FALSE(m->masterSetTextAttr({p}, std::string("on\"x"), std::string("1"), true));  // breaks the markup
  // NaN has no valid attribute text, so the number is refused before anything is written.
  EXPECT_FALSE(m->masterSetTextAttrNum({p}, std::string("font-size"), std::nan(""), true));
  EXPECT_FALSE(m->canUndo());

  // With the last argument true the change goes to the text elements alone and the group in the
  // selection is passed over. With false, as in the opacity call below, the group gets the
  // attribute too. Either way the selection has to hold a text, or the call is refused as above.
  ASSERT_TRUE(m->masterSetTextAttr({g, p}, std::string("fill"), std::string("red"), true));
  EXPECT_EQ(attr_or_none(*m, "g", "fill"), "<none>");
  // The undo label depends on the attribute: fill, text-anchor, font-family and font-size each
  // give a different one in this test.
  EXPECT_EQ(m->undoLabel(), "Fill Color");
  ASSERT_TRUE(m->masterSetTextAttr({g, p}, std::string("opacity"), std::string("0.5"), false));
  EXPECT_EQ(attr_or_none(*m, "g", "opacity"), "0.5");
  EXPECT_EQ(attr_or_none(*m, "p", "opacity"), "0.5");

  // start to middle keeps the text in place: x moves right by half its width.
  const double w = plain_width("Hello");
  // With a width of zero the moved and unmoved positions would be equal and the checks on x would
  // prove nothing.
  ASSERT_GT(w, 0);
  ASSERT_TRUE(m->masterSetTextAttr({p}, std::string("text-anchor"), std::string("middle"), true));
  EXPECT_NEAR(x_of(*m, "p"), 10 + w / 2, 1e-3);
  // A style declaration overrides a presentation attribute, so a text-anchor left in the style
  // would hide the new value. It was the one declaration there, so the whole style goes.
  EXPECT_EQ(attr_or_none(*m, "p", "style"), "<none>");
  EXPECT_EQ(m->undoLabel(), "Alignment");
  ASSERT_TRUE(m->masterSetTextAttr({p}, std::string("text-anchor"), std::nullopt, true));
  EXPECT_NEAR(x_of(*m, "p"), 10 + w / 2, 1e-3);  // removal moves nothing
  EXPECT_EQ(attr_or_none(*m, "p", "text-anchor"), "<none>");

  // A font attribute clears the characters' own value of it; letter-spacing
  // as a number is a plain change that leaves the runs alone.
  ASSERT_TRUE(m->masterSetTextAttrNum({s}, std::string("letter-spacing"), 3, true));
  EXPECT_EQ(attr_or_none(*m, "s", "letter-spacing"), "3");
  EXPECT_EQ(attr_or_none(*m, "run", "letter-spacing"), "2px");
  // The inner run has "mono" as its own family. If that stayed, its character would not follow the
  // change on the text element.
  ASSERT_TRUE(m->masterSetTextAttr({s}, std::string("font-family"), std::string("sans-serif"), true));
  EXPECT_EQ(m->undoLabel(), "Font");
  EXPECT_EQ(attr_or_none(*m, "s", "font-family"), "sans-serif");
  EXPECT_EQ(svgscene::text_char_summary(*by_id(*m, "s"))["ff"], "sans-serif");  // no run keeps its own
  // Clearing the run's own font must not lose or reorder characters.
  EXPECT_EQ(svgscene::text_content_of(*by_id(*m, "s")), "Ab");

  // Numbers are written as short text: 12.5 stays as it is and 1e21 gets an exponent sign. Zero is
  // written as a value and does not remove the attribute.
  for (auto [number, written] : {std::pair{12.5, "12.5"}, std::pair{0.0, "0"}, std::pair{1e21, "1e+21"}}) {
    ASSERT_TRUE(m->masterSetTextAttrNum({p}, std::string("font-size"), number, true)) << written;
    EXPECT_EQ(attr_or_none(*m, "p", "font-size"), written);
    EXPECT_EQ(m->undoLabel(), "Font Size");
  }
  // The loop wrote 1e21 last, so this sets the same value again. The attribute command reports
  // that as false, while the alignment command in the next test reports true.
  EXPECT_FALSE(m->masterSetTextAttrNum({p}, std::string("font-size"), 1e21, true));  // nothing to change
  expect_undo_all_restores(*m, text);
}

TEST(ModelText, AlignmentAndTrackingReset) {
  // The paragraph data is a base64 JSON list with one entry per paragraph. Here the second
  // paragraph, "two", overrides the alignment with "r".
  const std::string para = svgscene::base64_encode(R"([{"sb":2},{"align":"r"}])");
  const std::string text = doc_of(
      "<text id=\"p\" x=\"10\" y=\"20\">Hello</text>"
      "<text id=\"a\" x=\"0\" y=\"40\" text-anchor=\"middle\" data-vxm-area=\"200,40\" data-vxm-text=\"one\ntwo\" "
      "data-vxm-para=\"" + para + "\"><tspan x=\"0\" y=\"52\">one</tspan><tspan x=\"0\" y=\"70\">two</tspan></text>"
      "<rect id=\"r\" width=\"5\" height=\"5\"/>");
  auto m = loaded(text);
  const std::string p = nid_of(*m, "p"), a = nid_of(*m, "a"), r = nid_of(*m, "r");
  const double w = plain_width("Hello");
  // A selection without text is refused, as is an alignment with no code in it.
  EXPECT_FALSE(m->masterSetTextParaAlign({r}, std::string("c")));
  EXPECT_FALSE(m->masterSetTextParaAlign({p}, std::string()));
  EXPECT_FALSE(m->masterResetTextTracking({r}));
  EXPECT_FALSE(m->canUndo());

  // The rect is passed over because the selection also holds texts.
  ASSERT_TRUE(m->masterSetTextParaAlign({p, a, r}, std::string("jr")));
  EXPECT_EQ(m->undoLabel(), "Alignment");
  EXPECT_EQ(attr_or_none(*m, "p", "data-vxm-align"), "jr");
  EXPECT_EQ(attr_or_none(*m, "p", "text-anchor"), "end");
  // Going from a start to an end anchor moves x right by the full width, 10 + w, so the letters
  // stay where they were.
  EXPECT_NEAR(x_of(*m, "p"), 10 + w, 1e-3);
  EXPECT_EQ(attr_or_none(*m, "a", "data-vxm-align"), "jr");
  // For area text the anchor becomes start although the alignment is "jr". The alignment is kept
  // in data-vxm-align.
  EXPECT_EQ(attr_or_none(*m, "a", "text-anchor"), "start");
  // The paragraph's own alignment is removed so that it cannot override the new one. That leaves
  // the second entry empty and it drops off the end of the list, while the spacing in the first
  // entry stays.
  EXPECT_EQ(attr_or_none(*m, "a", "data-vxm-para"), svgscene::base64_encode(R"([{"sb":2}])"));
  EXPECT_EQ(attr_or_none(*m, "a", "x"), "0");  // area text never moves

  // Earlier steps are still on the history, so canUndo could not show that nothing was added. The
  // cursor can.
  const int64_t steps = m->undoCursor();
  EXPECT_TRUE(m->masterSetTextParaAlign({p, a}, std::string("jr")));  // already so: true, no step
  EXPECT_EQ(m->undoCursor(), steps);
  ASSERT_TRUE(m->masterSetTextParaAlign({p}, std::string("x")));  // any other code anchors at the start
  EXPECT_EQ(attr_or_none(*m, "p", "text-anchor"), "start");
  // The anchor goes back from end to start, so x goes back from 10 + w to 10.
  EXPECT_NEAR(x_of(*m, "p"), 10, 1e-3);

  ASSERT_TRUE(m->masterResetTextTracking({p, r}));
  EXPECT_EQ(m->undoLabel(), "Reset tracking");
  // A reset writes explicit zeros and does not remove the attributes.
  EXPECT_EQ(attr_or_none(*m, "p", "data-vxm-tracking"), "0");
  EXPECT_EQ(attr_or_none(*m, "p", "letter-spacing"), "0px");
  expect_undo_all_restores(*m, text);
}

// Each row is applied to a freshly loaded drawing and then undone, so no row depends on another.
// Attributes that a row does not list in want are not checked.
TEST(ModelText, CharacterOptions) {
  struct Case {
    const char* name;
    const char* attrs;  // on the text
    // The JSON type matters as well as the value: a leading of 14.4 is accepted as a number, while
    // "12" as a string is ignored.
    Json opts;
    std::map<std::string, std::string> want;  // "line." names the positioned tspan's attribute
  };
  // Tracking counts thousandths of an em, so 50 becomes 0.05em. A scale within rounding of 100 is
  // the default and removes the attribute, while 0 and -5 are ignored and keep what was there. For
  // the switches the text "false" means off but "no" means on. If super and sub are both set,
  // super wins, and switching super off leaves a numeric shift alone. Capitals are held in either
  // text-transform or font-variant, so setting one clears the other.
  const std::vector<Case> cases = {
      {"tracking", "", {{"tracking", 50}}, {{"data-vxm-tracking", "5e+01"}, {"letter-spacing", "0.05em"}}},
      {"negative tracking", "", {{"tracking", -25}}, {{"data-vxm-tracking", "-25"}, {"letter-spacing", "-0.025em"}}},
      {"leading auto", "", {{"leading", "auto"}}, {{"data-vxm-leading", "auto"}}},
      {"leading as text", "", {{"leading", "12"}}, {{"data-vxm-leading", "<none>"}}},
      {"leading", "", {{"leading", 14.4}}, {{"data-vxm-leading", "14.4"}}},
      {"kerning", "", {{"kerning", "optical"}}, {{"data-vxm-kerning", "auto"}}},
      {"kerning off", "", {{"kerning", "off"}}, {{"data-vxm-kerning", "off"}}},
      {"kerning number", "", {{"kerning", 3}}, {{"data-vxm-kerning", "<none>"}}},
      {"hscale 100", "data-vxm-hscale=\"120\"", {{"hscale", 100.0000000001}}, {{"data-vxm-hscale", "<none>"}}},
      {"hscale", "", {{"hscale", 120}}, {{"data-vxm-hscale", "1.2e+02"}}},
      {"hscale 0", "data-vxm-hscale=\"120\"", {{"hscale", 0}}, {{"data-vxm-hscale", "120"}}},
      {"vscale -5", "", {{"vscale", -5}}, {{"data-vxm-vscale", "<none>"}}},
      {"underline joins the style's decoration",
       "style=\"text-decoration: line-through\"",
       {{"underline", true}},
       {{"text-decoration", "line-through underline"}, {"style", "<none>"}}},
      {"underline off", "text-decoration=\"underline\"", {{"underline", 0}}, {{"text-decoration", "<none>"}}},
      {"underline as the text no", "", {{"underline", "no"}}, {{"text-decoration", "underline"}}},
      {"strike off keeps underline", "text-decoration=\"none underline line-through\"", {{"strike", "false"}},
       {{"text-decoration", "underline"}}},
      {"super and sub", "", {{"super", 1}, {"sub", 1}}, {{"baseline-shift", "super"}, {"line.baseline-shift", "super"}}},
      {"super off on a number", "baseline-shift=\"4\"", {{"super", 0}}, {{"baseline-shift", "4"}}},
      {"super off", "baseline-shift=\"super\"", {{"super", false}}, {{"baseline-shift", "<none>"}}},
      {"caps all", "font-variant=\"small-caps\"", {{"caps", "all"}},
       {{"text-transform", "uppercase"}, {"font-variant", "<none>"}}},
      {"caps small", "text-transform=\"uppercase\"", {{"caps", "small"}},
       {{"text-transform", "<none>"}, {"font-variant", "small-caps"}}},
      {"family", "", {{"family", ""}}, {{"font-family", ""}}},
      {"weight and style in one step", "style=\"font-weight: 300\"", {{"weight", "bold"}, {"style", "normal"}},
       {{"font-weight", "bold"}, {"font-style", "normal"}, {"style", "<none>"}}},
      {"style alone", "font-weight=\"bold\"", {{"style", "italic"}}, {{"font-weight", "bold"}, {"font-style", "italic"}}},
      {"unknown keys", "", {{"colour", "red"}}, {}},
  };
  for (const Case& c : cases) {
    // The inner tspan has its own x and y, which makes it a positioned line. Rows with a "line."
    // name use it to check that a value reaches the lines too.
    const std::string text = doc_of(std::string("<text id=\"t\" x=\"5\" y=\"20\" ") + c.attrs +
                                    ">Hi<tspan id=\"line\" x=\"5\" y=\"40\">there</tspan></text>"
                                    "<rect id=\"r\" width=\"5\" height=\"5\"/>");
    auto m = loaded(text);
    // The call returns true even for rows where no attribute changes, such as a leading given as
    // text. The result says that a text was found and options were given.
    ASSERT_TRUE(m->masterSetTextChar({nid_of(*m, "t")}, c.opts)) << c.name;
    for (const auto& [name, value] : c.want) {
      // The prefix "line." is five characters long, so substr(5) below leaves the attribute name:
      // "line.baseline-shift" becomes "baseline-shift".
      const bool line = name.rfind("line.", 0) == 0;
      EXPECT_EQ(attr_or_none(*m, line ? "line" : "t", (line ? name.substr(5) : name).c_str()), value)
          << c.name << ": " << name;
    }
    // Rows whose option is ignored record no step, so there is no label to check for them.
    if (m->canUndo()) { EXPECT_EQ(m->undoLabel(), "Text character") << c.name;
    }
    // An unknown key is accepted but must not leave an empty step behind.
    if (c.want.empty()) { EXPECT_FALSE(m->canUndo()) << c.name;
    }
    expect_undo_all_restores(*m, text);
  }
  auto m = loaded(doc_of("<rect id=\"r\" width=\"5\" height=\"5\"/><text id=\"t\">x</text>"));
  EXPECT_FALSE(m->masterSetTextChar({nid_of(*m, "r")}, Json{{"tracking", 1}}));
  // An options object with no keys is refused, unlike one that holds just an unknown key.
  EXPECT_FALSE(m->masterSetTextChar({nid_of(*m, "t")}, Json::object()));
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelText, ParagraphOptions) {
  const std::string text = doc_of(
      "<text id=\"p\" x=\"10\" y=\"20\">Hello</text>"
      "<text id=\"a\" data-vxm-area=\"200,40\" data-vxm-text=\"one\" text-anchor=\"middle\" data-vxm-para=\"" +
      svgscene::base64_encode(R"([null,{"align":"r","sb":3}])") +
      "\"><tspan x=\"0\" y=\"12\">one</tspan></text>");
  auto m = loaded(text);
  const std::string p = nid_of(*m, "p"), a = nid_of(*m, "a");
  const double w = plain_width("Hello");

  ASSERT_TRUE(m->masterSetTextPara({p}, Json{{"align", 1}}));  // not a code: nothing to do
  EXPECT_FALSE(m->canUndo());
  // The options go in as one step for both texts. True is written as "1". Infinity cannot be
  // written as a length, so the space after ends up as "0".
  ASSERT_TRUE(m->masterSetTextPara({p, a}, Json{{"align", "c"}, {"indentLeft", 12.5}, {"hyphenate", true},
                                              {"spaceAfter", std::numeric_limits<double>::infinity()}}));
  EXPECT_EQ(m->undoLabel(), "Text paragraph");
  // Centring point text moves x by half its width, as the anchor goes from start to middle.
  EXPECT_NEAR(x_of(*m, "p"), 10 + w / 2, 1e-3);
  for (const char* id : {"p", "a"}) {
    EXPECT_EQ(attr_or_none(*m, id, "data-vxm-align"), "c") << id;
    EXPECT_EQ(attr_or_none(*m, id, "data-vxm-indent-left"), "12.5") << id;
    EXPECT_EQ(attr_or_none(*m, id, "data-vxm-hyphenate"), "1") << id;
    EXPECT_EQ(attr_or_none(*m, id, "data-vxm-space-after"), "0") << id;
  }
  // The same alignment gives different anchors: point text is centred by its anchor, while area
  // text is set to start.
  EXPECT_EQ(attr_or_none(*m, "p", "text-anchor"), "middle");
  EXPECT_EQ(attr_or_none(*m, "a", "text-anchor"), "start");
  // The null for the first paragraph has to stay, since an entry belongs to a paragraph by its
  // position. Without it the spacing of 3 would move from the second paragraph to the first.
  EXPECT_EQ(attr_or_none(*m, "a", "data-vxm-para"), svgscene::base64_encode(R"([null,{"sb":3}])"));

  const int64_t steps = m->undoCursor();
  // Repeating values that are already set returns true, whereas the empty options below return
  // false.
  EXPECT_TRUE(m->masterSetTextPara({p, a}, Json{{"align", "c"}, {"indentLeft", 12.5}}));
  EXPECT_EQ(m->undoCursor(), steps);  // the same again: no step
  EXPECT_FALSE(m->masterSetTextPara({p}, Json::object()));
  expect_undo_all_restores(*m, text);
}

// The bytes C3 A9 and C3 89 are the UTF-8 forms of the small and capital e with acute, so the test
// covers letters outside ASCII. A hex escape in C++ takes in all hex digits that follow it, so a
// literal with one of the letters a to f right after such an escape would have to be split.
TEST(ModelText, ChangeCase) {
  const std::string text = doc_of(
      "<text id=\"a\" x=\"1\" y=\"20\">caf\xC3\xA9</text>"
      "<text id=\"b\" data-vxm-area=\"200,40\" data-vxm-text=\"\xC3\xA9lan vital\">"
      "<tspan x=\"0\" y=\"12.8\" xml:space=\"preserve\">\xC3\xA9lan vital</tspan></text>"
      "<rect id=\"r\" width=\"5\" height=\"5\"/>");
  auto m = loaded(text);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b"), r = nid_of(*m, "r");
  // The names of the modes are case-sensitive: "UPPER" is refused and "upper" works.
  EXPECT_FALSE(m->masterSetTextCase({a}, std::string("UPPER")));
  EXPECT_FALSE(m->masterSetTextCase({a}, std::nullopt));
  EXPECT_FALSE(m->masterSetTextCase({r}, std::string("upper")));
  EXPECT_FALSE(m->canUndo());
  ASSERT_TRUE(m->masterSetTextCase({a, r}, std::string("upper")));
  EXPECT_EQ(svgscene::text_content_of(*by_id(*m, "a")), "CAF\xC3\x89");
  EXPECT_EQ(m->undoLabel(), "Change Case");
  ASSERT_TRUE(m->masterSetTextCase({b}, std::string("title")));
  // Area text holds its words twice, in data-vxm-text as the source and in the tspans as laid-out
  // lines. Both must change, or a later layout from the source would bring the old case back.
  EXPECT_EQ(by_id(*m, "b")->attr("data-vxm-text"), "\xC3\x89lan Vital");
  EXPECT_EQ(svgscene::text_content_of(*by_id(*m, "b")), "\xC3\x89lan Vital");
  EXPECT_FALSE(m->masterSetTextCase({b}, std::string("title")));  // nothing more to change
  expect_undo_all_restores(*m, text);
}

TEST(ModelText, Queries) {
  auto m = loaded(doc_of(
      "<text id=\"pt\" font-size=\"12pt\">a</text><text id=\"neg\" font-size=\"-3\">b</text>"
      "<text id=\"st\" style=\"font-size:20px\">c</text>"
      "<text id=\"ar\" data-vxm-area=\"\">d</text>"
      "<path id=\"path\" d=\"M0 0 H200\"/>"
      "<text id=\"tp\"><textPath href=\"#path\" startOffset=\"50%\" data-vxm-tp-end=\"-5\" "
      "dominant-baseline=\"hanging\" letter-spacing=\"3px\">on a path</textPath></text>"
      "<text id=\"tp0\"><textPath href=\"#nothing\" startOffset=\"50%\" data-vxm-tp-end=\"0\" "
      "data-vxm-tp-flip=\"1\" data-vxm-tp-effect=\"stairs\">x</textPath></text>"));
  auto n = [&](const char* id) { return nid_of(*m, id); };
  // The number in front of the unit is taken as it stands, so "12pt" gives 12 with no conversion.
  // The first text in the selection decides.
  EXPECT_EQ(m->masterFirstTextFontSize({n("pt"), n("neg")}), 12);
  // A negative size counts as none and gives 0.
  EXPECT_EQ(m->masterFirstTextFontSize({n("neg")}), 0);
  // The size is read from the attribute, so one given in the style is not seen.
  EXPECT_EQ(m->masterFirstTextFontSize({n("st")}), 0);
  EXPECT_EQ(m->masterFirstTextFontSize({n("path")}), 0);

  EXPECT_TRUE(m->masterSelectionIsAreaText({n("ar")}));
  // The query wants a single nid, and naming the same text twice already makes two.
  EXPECT_FALSE(m->masterSelectionIsAreaText({n("ar"), n("ar")}));
  EXPECT_FALSE(m->masterSelectionIsAreaText({n("pt")}));
  // A nid that matches no element is dropped before counting, so one text remains. In the next
  // check the second nid is a real element and the answer is false.
  EXPECT_TRUE(m->masterSelectionIsTextOnPath({n("tp0"), "no such nid"}));
  EXPECT_FALSE(m->masterSelectionIsTextOnPath({n("tp"), n("path")}));

  const Json opts = m->masterTextOnPathOptions({n("tp")});
  ASSERT_TRUE(opts.is_object());
  // The size is pinned so that a key cannot be added or lost unnoticed.
  EXPECT_EQ(opts.size(), 9u);
  EXPECT_NEAR(opts["pathLength"].get<double>(), 200, 1e-6);
  // A percentage is resolved against the path: 50% of 200 is 100.
  EXPECT_NEAR(opts["startOffset"].get<double>(), 100, 1e-6);
  // A negative end is reported as -1, whatever its size.
  EXPECT_EQ(opts["endOffset"], -1.0);
  // The alignment is derived from dominant-baseline: "hanging" reads back as "ascender".
  EXPECT_EQ(opts["align"], "ascender");
  EXPECT_EQ(opts["spacing"], 3.0);
  // This is the effect reported when the textPath names none.
  EXPECT_EQ(opts["effect"], "telvarin");
  EXPECT_EQ(opts["canFlip"], true);
  EXPECT_EQ(opts["flip"], false);
  // The reference leads to no element, so the length is 0 and 50% of it is 0 as well. Flipping is
  // not possible, yet the stored flip and effect are still reported as they are.
  const Json missing = m->masterTextOnPathOptions({n("tp0")});
  EXPECT_EQ(missing["pathLength"], 0.0);
  EXPECT_EQ(missing["startOffset"], 0.0);
  EXPECT_EQ(missing["endOffset"], 0.0);
  EXPECT_EQ(missing["canFlip"], false);
  EXPECT_EQ(missing["flip"], true);
  EXPECT_EQ(missing["effect"], "stairs");
  EXPECT_TRUE(m->masterTextOnPathOptions({n("pt")}).is_null());
  // Options are reported for one text at a time, so two give null even though both are on paths.
  EXPECT_TRUE(m->masterTextOnPathOptions({n("tp"), n("tp0")}).is_null());
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelText, AttributeAndCharacterReports) {
  // The accented letter takes bytes 512 and 513. A sample cut at 512 bytes would end in the middle
  // of it, so the expected sample stops at the 511 letters before it.
  const std::string long_text = std::string(511, 'a') + "\xC3\xA9" + std::string(80, 'b');
  auto m = loaded(doc_of(
      "<rect id=\"r\" width=\"5\" height=\"5\"/>"
      "<text id=\"z\" font-size=\"0\" font-weight=\"700\" data-vxm-area=\"\" data-vxm-leading=\"0\">" + long_text +
      "</text>"
      "<text id=\"h\" font-family=\"Helvetica\" font-size=\"24\" font-weight=\"bold\" data-vxm-leading=\"30\" "
      "text-anchor=\"end\" data-vxm-hscale=\"-4\" data-vxm-hyphenate=\"1.9\" "
      "style=\"font-variation-settings:'wght' 500\">Hi<tspan font-size=\"12\">x</tspan></text>"
      "<text id=\"h2\" font-family=\"Helvetica\"><tspan font-size=\"14\">y</tspan></text>"));
  auto n = [&](const char* id) { return nid_of(*m, id); };

  const Json none = m->masterTextAttrs({n("r")});
  // A selection without text still gets a full report filled with defaults, such as size 24 and
  // Helvetica. The one key it lacks is sampleText, which makes 38 when a text is present.
  EXPECT_EQ(none.size(), 37u);
  EXPECT_EQ(none["isText"], 0);
  EXPECT_EQ(none["size"], 24.0);
  EXPECT_EQ(none["family"], "Helvetica");
  EXPECT_FALSE(none.contains("sampleText"));

  const Json z = m->masterTextAttrs({n("z")});
  // A size of 0 falls back to the default of 24.
  EXPECT_EQ(z["size"], 24.0);
  EXPECT_EQ(z["leading"], "auto");
  // A stored leading of 0 reads as automatic, which is 1.2 times the size: 24 x 1.2 = 28.8.
  EXPECT_EQ(z["leadingComputed"], 28.8);
  // The weight "700" is not reported as bold here, while the word "bold" on the next text is.
  EXPECT_EQ(z["bold"], 0);
  EXPECT_EQ(z["isArea"], 1);
  EXPECT_EQ(z["sampleText"].get<std::string>(), std::string(511, 'a'));  // never half a character

  // The plain values come from the first text. The second one counts in the keys that end in
  // Mixed.
  const Json h = m->masterTextAttrs({n("h"), n("h2")});
  EXPECT_EQ(h.size(), 38u);
  EXPECT_EQ(h["leading"], 30.0);
  EXPECT_EQ(h["leadingComputed"], 30.0);
  EXPECT_EQ(h["align"], "r");
  // A negative scale is not usable and reads as the default of 100.
  EXPECT_EQ(h["hscale"], 100.0);
  // The text "1.9" is read as a whole number, so it gives 1.
  EXPECT_EQ(h["hyphenate"], 1);
  EXPECT_EQ(h["bold"], 1);
  // The variations are taken from the style, where the text has them.
  EXPECT_EQ(h["variations"], "'wght' 500");
  EXPECT_EQ(h["sizeMixed"], 1);  // the second has no font-size: 0
  EXPECT_EQ(h["familyMixed"], 0);
  EXPECT_EQ(h["boldMixed"], 1);
  EXPECT_EQ(h["variationsMixed"], 1);

  EXPECT_TRUE(m->masterTextCharReport({n("r")}).empty());
  const Json one = m->masterTextCharReport({n("h2")});
  // This report goes by characters, not by the text element. The one character of "h2" is in a
  // tspan of size 14, so the result is "14", where the attribute report above found no size.
  EXPECT_EQ(one["fs"], "14");
  const Json both = m->masterTextCharReport({n("h2"), n("h")});
  // The characters have sizes 14, 24 and 12, so there is no common value. The leading space is
  // part of the marker.
  EXPECT_EQ(both["fs"], " mixed");
  EXPECT_EQ(both["ff"], "Helvetica");
  EXPECT_FALSE(m->canUndo());
}

namespace {

// The names keep the order in which they stand on the element, so a comparison also fixes the
// order of writing. The nid is left out of it.
std::vector<std::string> attr_names(const svgscene::Node& n) {
  std::vector<std::string> out;
  for (const svgscene::Attr& a : n.attrs)
    if (a.name != "data-vxm-nid") out.push_back(a.name);
  return out;
}

// Direct children only are searched, and text nodes are passed over. The result is null when no
// child has the name.
const svgscene::Node* child_named(const svgscene::Node& n, std::string_view name) {
  for (const svgscene::Node& c : n.children)
    if (c.is_element() && c.name == name) return &c;
  return nullptr;
}

}  // namespace

TEST(ModelText, CreatePointTextAndTypeOnPath) {
  const std::string text = doc_of("<rect width=\"50\" height=\"20\"/><path id=\"p\" d=\"M0 0 H100\"/>"
                                  "<g id=\"g\"><path d=\"M0 0 H1\"/></g><path id=\"e\" d=\"\"/>");
  auto m = loaded(text);
  // Positions that are not finite are refused, since they cannot be written as coordinates.
  EXPECT_FALSE(m->masterCreateTextAtX(std::nan(""), 1, std::nullopt));
  EXPECT_FALSE(m->masterCreateTextAtX(1, std::numeric_limits<double>::infinity(), std::nullopt));
  for (const char* id : {"g", "e"}) EXPECT_FALSE(m->masterCreateTextOnPathForNid(nid_of(*m, id), std::nullopt)) << id;
  EXPECT_FALSE(m->masterCreateTextOnPathForNid(std::string("999999"), std::nullopt));
  EXPECT_FALSE(m->canUndo());

  // The paint set here applies to the text created next. The list of names below accordingly has a
  // fill but no stroke.
  m->setCurrentTextPaintFill(std::nullopt, std::string("none"));
  const VXMOptString point = m->masterCreateTextAtX(10, 20.5, std::nullopt);
  ASSERT_TRUE(point);
  EXPECT_EQ(m->undoLabel(), "Create text");
  const svgscene::Node* t = by_nid(*m, *point);
  ASSERT_TRUE(t);
  EXPECT_EQ(attr_names(*t), (std::vector<std::string>{"x", "y", "id", "fill", "stroke-width", "font-size",
                                                      "font-family", "text-anchor", "xml:space", "opacity"}));
  EXPECT_EQ(t->attr("y"), "20.5");
  EXPECT_EQ(t->attr("font-size"), "24");
  EXPECT_EQ(t->attr("font-family"), "Helvetica");
  EXPECT_EQ(svgscene::text_content_of(*t), "The quick brown fox jumps over the lazy dog");

  // The shape keeps its id (the load gave it one), loses its paint and
  // carries the text by reference, all in one step.
  m->masterSeedUnmarkedNids();
  // The source gives the rect no id, so it is found by its width.
  const svgscene::Node* rectNode = find_by_attr(m->masterScene()->root(), "width", "50");
  ASSERT_TRUE(rectNode);
  const std::string rect = rectNode->attr("data-vxm-nid"), rectId = rectNode->attr("id");
  // Without a nid the command could not address the rect, and without an id the textPath could not
  // refer to it.
  ASSERT_FALSE(rect.empty());
  ASSERT_FALSE(rectId.empty());
  const VXMOptString onPath = m->masterCreateTextOnPathForNid(rect, std::nullopt);
  ASSERT_TRUE(onPath);
  EXPECT_EQ(m->undoLabel(), "Type on path");
  // The node is looked up again because the command has edited the tree, and the earlier pointer
  // may no longer be valid.
  const svgscene::Node* shape = by_nid(*m, rect);
  EXPECT_EQ(shape->attr("id"), rectId);
  EXPECT_EQ(shape->attr("fill"), "none");
  EXPECT_EQ(shape->attr("stroke"), "none");
  const svgscene::Node* tp = child_named(*by_nid(*m, *onPath), "textPath");
  ASSERT_TRUE(tp);
  EXPECT_EQ(tp->attr("href"), "#" + rectId);
  EXPECT_EQ(by_nid(*m, *onPath)->attr("data-vxm-placeholder"), "The quick brown fox jumps over the lazy dog");
  ASSERT_TRUE(m->undo());
  // One undo has to take back both halves of the command: the paint removed from the shape and the
  // text added beside it.
  EXPECT_FALSE(by_nid(*m, rect)->has_attr("fill"));
  EXPECT_FALSE(by_nid(*m, *onPath));
  expect_undo_all_restores(*m, text);
}

TEST(ModelText, AreaTextFramesAndThreads) {
  const std::string text = doc_of("<text id=\"pt\" x=\"1\" y=\"1\">point</text>");
  auto m = loaded(text);
  // The box is 200 by 100 at (10, 20), and the expected numbers below follow from it.
  const VXMOptString a = m->masterCreateAreaTextAtX(10, 20, 200, 100, false, std::nullopt);
  ASSERT_TRUE(a);
  EXPECT_EQ(m->undoLabel(), "Create Area Text");
  const svgscene::Node* at = by_nid(*m, *a);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->attr("x"), "1e+01");  // numbers are shortest %g texts
  EXPECT_EQ(at->attr("data-vxm-area"), "2e+02,1e+02");
  EXPECT_EQ(at->attr("data-vxm-inset"), "4");
  EXPECT_EQ(at->attr("data-vxm-text"), "The quick brown fox jumps over the lazy dog");
  EXPECT_FALSE(at->has_attr("data-vxm-para-engine"));
  EXPECT_GT(at->children.size(), 1u);  // the story laid out in lines
  // The text refers to its frame as "#id", so the first character is cut off before the lookup.
  const svgscene::Node* frame = by_id(*m, at->attr("data-vxm-area-shape").substr(1));
  ASSERT_TRUE(frame);
  // The frame lies half a unit inside the box on each side: x goes from 10 to 10.5 and the width
  // from 200 to 199.
  for (auto [name, value] : {std::pair{"x", "10.5"}, std::pair{"y", "20.5"}, std::pair{"width", "199"},
                             std::pair{"height", "99"}, std::pair{"stroke", "#000000"}})
    EXPECT_EQ(frame->attr(name), value) << name;
  // The frame points back to the text, so either can be found from the other.
  EXPECT_EQ(frame->attr("data-vxm-area-text"), "#" + at->attr("id"));

  struct Box {
    double w, h;
    const char* area;
    const char* inset;
  };
  // Small boxes cannot hold the usual inset of 4. A width of 5 lowers it to 2, and a box of 0.5 by
  // 0.5 is raised to 1 by 1 with no inset. The true passed below is what adds the paragraph engine
  // attribute, which the first box did not get.
  for (const Box& b : {Box{5, 40, "5,4e+01", "2"}, Box{0.5, 0.5, "1,1", "0"}}) {
    const VXMOptString n = m->masterCreateAreaTextAtX(0, 0, b.w, b.h, true, std::nullopt);
    ASSERT_TRUE(n) << b.area;
    EXPECT_EQ(by_nid(*m, *n)->attr("data-vxm-area"), b.area);
    EXPECT_EQ(by_nid(*m, *n)->attr("data-vxm-inset"), b.inset);
    EXPECT_EQ(by_nid(*m, *n)->attr("data-vxm-para-engine"), "skia");
  }

  // Three boxes have been created by now, so the refusals are measured against the current cursor.
  const int64_t steps = m->undoCursor();
  // Point text cannot start a thread, nor can an unknown nid, and a box cannot be linked to
  // itself.
  EXPECT_FALSE(m->masterThreadNewAreaBoxFromNid(nid_of(*m, "pt"), 0, 0, 50, 50));
  EXPECT_FALSE(m->masterThreadNewAreaBoxFromNid(std::string("999999"), 0, 0, 50, 50));
  EXPECT_FALSE(m->masterThreadLinkFromNid(*a, *a));
  EXPECT_EQ(m->undoCursor(), steps);
  const VXMOptString next = m->masterThreadNewAreaBoxFromNid(*a, 300, 20, 100, 100);
  ASSERT_TRUE(next);
  EXPECT_EQ(m->undoLabel(), "Link New Threaded Text");
  // Creating the second box edited the tree, so the first text is fetched again before it is read.
  at = by_nid(*m, *a);
  const svgscene::Node* nt = by_nid(*m, *next);
  // The link holds the bare id, without the "#" that the frame references have.
  EXPECT_EQ(at->attr("data-vxm-thread-next"), nt->attr("id"));
  EXPECT_EQ(nt->attr("font-family"), at->attr("font-family"));
  EXPECT_EQ(nt->attr("x"), "3e+02");
  EXPECT_FALSE(m->masterThreadLinkFromNid(*next, *a));  // a cycle
  // The label is still that of the last successful command, which shows that the refused link
  // added no step.
  EXPECT_EQ(m->undoLabel(), "Link New Threaded Text");
  expect_undo_all_restores(*m, text);
}

// The rows use a straight path of length 250, so the limits can be read off directly. The part
// after the table covers a text whose path does not exist.
TEST(ModelText, TypeOnAPathOptions) {
  struct Case {
    const char* name;
    const char* tpAttrs;
    Json opts;
    std::map<std::string, std::string> want;
  };
  // Offsets are rounded to two decimals: 12.345 gives 12.35 and 12.344 gives 12.34. A start of -5
  // is kept if overhang is allowed and otherwise becomes 0, which is stored as no attribute. Even
  // with overhang, a start of 1000 is held to the length, 250. Values equal to the default are
  // removed, not written: an end at the full length, the baseline alignment and the effect
  // "telvarin".
  const std::vector<Case> cases = {
      {"negative start", "startOffset=\"9\"", {{"startOffset", -5}}, {{"startOffset", "<none>"}}},
      {"overhang", "", {{"startOffset", -5}, {"allowOverhang", true}}, {{"startOffset", "-5"}}},
      {"start past the end", "", {{"startOffset", 1000}, {"allowOverhang", 1}}, {{"startOffset", "2.5e+02"}}},
      {"start rounded", "", {{"startOffset", 12.345}}, {{"startOffset", "12.35"}}},
      {"end at the length", "data-vxm-tp-end=\"3\"", {{"endOffset", 250}}, {{"data-vxm-tp-end", "<none>"}}},
      {"end", "", {{"endOffset", 12.344}}, {{"data-vxm-tp-end", "12.34"}}},
      {"flip", "", {{"flip", true}}, {{"data-vxm-tp-flip", "1"}}},
      {"align", "", {{"align", "center"}}, {{"dominant-baseline", "central"}, {"data-vxm-tp-align", "center"}}},
      {"baseline", "dominant-baseline=\"central\" data-vxm-tp-align=\"center\"", {{"align", "baseline"}},
       {{"dominant-baseline", "<none>"}, {"data-vxm-tp-align", "<none>"}}},
      {"spacing", "", {{"spacing", 1.5}}, {{"letter-spacing", "1.5"}}},
      {"default effect", "data-vxm-tp-effect=\"stairs\"", {{"effect", "telvarin"}}, {{"data-vxm-tp-effect", "<none>"}}},
  };
  for (const Case& c : cases) {
    const std::string text = doc_of(std::string("<path id=\"p\" d=\"M0 0 H250\"/><text id=\"t\"><textPath id=\"tp\" "
                                                "href=\"#p\" ") + c.tpAttrs + ">abc</textPath></text>");
    auto m = loaded(text);
    ASSERT_TRUE(m->masterSetTextOnPathOptions({nid_of(*m, "t")}, c.opts)) << c.name;
    // The options are stored on the textPath, not on the text element around it.
    for (const auto& [name, value] : c.want) EXPECT_EQ(attr_or_none(*m, "tp", name.c_str()), value) << c.name;
    EXPECT_EQ(m->undoLabel(), "Type on a Path Options") << c.name;
    expect_undo_all_restores(*m, text);
  }
  const std::string text = doc_of("<text id=\"t\"><textPath id=\"tp\" href=\"#gone\">abc</textPath></text>"
                                  "<text id=\"u\">x</text>");
  auto m = loaded(text);
  const std::string t = nid_of(*m, "t");
  // The label in the options becomes the undo label in place of the usual one.
  ASSERT_TRUE(m->masterSetTextOnPathOptions({t}, Json{{"flip", true}, {"endOffset", 900}, {"label", "Drag"}}));
  EXPECT_EQ(attr_or_none(*m, "tp", "data-vxm-tp-flip"), "<none>");  // no path to flip over
  EXPECT_EQ(attr_or_none(*m, "tp", "data-vxm-tp-end"), "9e+02");   // no length to keep it under
  EXPECT_EQ(m->undoLabel(), "Drag");
  const int64_t steps = m->undoCursor();
  // A label alone changes no attribute, so the call succeeds without a step.
  EXPECT_TRUE(m->masterSetTextOnPathOptions({t}, Json{{"label", "Only"}}));
  EXPECT_EQ(m->undoCursor(), steps);
  EXPECT_FALSE(m->masterSetTextOnPathOptions({t, nid_of(*m, "u")}, Json{{"flip", true}}));
  expect_undo_all_restores(*m, text);
}

// Each row draws a text along a straight line and checks how it is divided, then undoes it. The
// whole text must be there however the runs turn out.
TEST(ModelText, TextPencilRuns) {
  const std::string text = doc_of("<rect width=\"5\" height=\"5\"/>");
  struct Case {
    const char* name;
    const char* text;
    // The runs have to join up to exactly the given text to be used. Scales and fills belong to
    // them by position.
    VXMStrings runs;
    std::vector<double> scales;
    VXMStrings fills;
    size_t pieces;  // children of the textPath
  };
  const double nan = std::nan("");
  // In the first row "ab" and "cd" already make up the text, so the third run is not needed. In
  // the second row they give "abcd" and not "abc d", so the text goes in as one piece. In the
  // third the scales 0, NaN and -1 are unusable, and one piece results again.
  const std::vector<Case> cases = {
      {"two runs", "abcd", {"ab", "cd", "ignored"}, {2, 1}, {" ", "#f00"}, 2},
      {"runs that do not make the text", "abc d", {"ab", "cd"}, {2, 1}, {}, 1},
      {"bad scales and an empty run", "abcd", {"ab", "", "cd"}, {0, nan, -1}, {}, 1},
  };
  for (const Case& c : cases) {
    auto m = loaded(text);
    // The zero size and the fill "none" passed here are replaced by defaults, 24 and black, as the
    // checks below show.
    const VXMOptString t = m->masterTextPencilStroke(std::string("M0 0 L100 0"), std::string(c.text), c.runs,
                                                     c.scales, c.fills, std::string(), 0, 0, std::string("none"),
                                                     std::nullopt);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(m->undoLabel(), "Text Pencil") << c.name;
    const svgscene::Node* el = by_nid(*m, *t);
    EXPECT_EQ(el->attr("fill"), "#000000") << c.name;
    EXPECT_EQ(el->attr("font-family"), "Helvetica") << c.name;
    EXPECT_EQ(el->attr("font-size"), "24") << c.name;
    const svgscene::Node* tp = child_named(*el, "textPath");
    ASSERT_TRUE(tp) << c.name;
    EXPECT_EQ(tp->children.size(), c.pieces) << c.name;
    EXPECT_EQ(svgscene::text_content_of(*tp), c.text) << c.name;
    expect_undo_all_restores(*m, text);
  }
  auto m = loaded(text);
  // NaN is refused outright, while the 0 given for the same argument in the rows above was
  // accepted.
  EXPECT_FALSE(m->masterTextPencilStroke(std::string("M0 0 L1 1"), std::string("a"), {}, {}, {}, std::nullopt, nan, 0,
                                         std::nullopt, std::nullopt));
  EXPECT_FALSE(m->masterTextPencilStroke(std::string(), std::string("a"), {}, {}, {}, std::nullopt, 12, 0,
                                         std::nullopt, std::nullopt));
  EXPECT_FALSE(m->canUndo());
}

// With the wrap hook installed (as the canvas installs it at start-up), a
// nudge of the object a text wraps around lays the text out again inside the
// nudge's own undo step; undo gives the bytes before the nudge back.
TEST(ModelText, NudgingAWrapObjectReflowsTheText) {
  // The rect covers x from 70 to 160 and y from -5 to 95. Next to it the lines have about 70 of
  // the area's 150 units, so the text needs more of them. The text starts without any tspans.
  const std::string text = doc_of(
      "<text id=\"t\" data-vxm-area=\"150,200\" data-vxm-text=\"aa bb cc dd ee ff gg hh ii jj kk ll mm nn\"/>"
      "<rect id=\"r\" x=\"70\" y=\"-5\" width=\"90\" height=\"100\"/>");
  auto m = loaded(text);
  {
    // The editor works on the scene directly, in a scope of its own, so it is gone before the
    // model's nudge runs. The undo cursor is read after this, so the setup does not count as part
    // of the nudge.
    svgscene::TextEditor ed(m->masterScene().get(), by_id(*m, "t")->nid);
    ed.setAreaMeasure(vxm_area_measure());
    ASSERT_TRUE(ed.makeTextWrap({by_id(*m, "r")->nid}));
  }
  // The text is looked up on each call, because a new layout replaces its lines and old pointers
  // to them could not be relied on.
  auto lines = [&] {
    std::vector<std::string> out;
    for (const svgscene::Node& c : by_id(*m, "t")->children) out.push_back(svgscene::text_content_of(c));
    return out;
  };
  const std::vector<std::string> wrapped = lines();
  svgscene::install_area_wrap_reflow(vxm_area_measure());
  const int64_t steps = m->undoCursor();
  // Moving the rect down by 400 puts its top at 395, well below the area's height of 200, so it no
  // longer narrows any line.
  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "r")}, 0, 400));
  // The hook is not tied to this model, so it is replaced with an empty one to keep it from acting
  // in other tests.
  svgscene::install_area_wrap_reflow({});
  // Exactly one step more shows that the new layout was recorded with the nudge and not as a
  // second step.
  EXPECT_EQ(m->undoCursor(), steps + 1);
  EXPECT_NE(lines(), wrapped);
  EXPECT_LT(lines().size(), wrapped.size());  // the lines use the whole width again
  m->undo();
  // The single undo has to bring back the old lines together with the rect's position.
  EXPECT_EQ(lines(), wrapped);
}

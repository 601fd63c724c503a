#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/render/style.h"

using namespace svgscene;

namespace {

const Node& first_element(const Document& doc) {
  for (const Node& c : doc.root.children)
    if (c.is_element()) return c;
  return doc.root;
}

Style style_of(const std::string& el, const Style& parent = Style{}) {
  Document d = parse_svg(el);
  return resolve_style(parent, first_element(d));
}

}  // namespace

TEST(StyleResolution, DeclarationsBeatAttributesAndLastWins) {
  Style s = style_of(R"(<rect fill="red" style="fill: blue; fill:#00ff00"/>)");
  EXPECT_EQ(s.fillColor, 0xFF00FF00u);
  EXPECT_EQ(style_of(R"(<rect svg:fill="red"/>)").fillColor, 0xFFFF0000u);
  // currentColor takes the element's own colour even when written first.
  EXPECT_EQ(style_of(R"(<rect style="fill:currentColor;color:green"/>)").fillColor, 0xFF008000u);
}

// A declaration whose value the property cannot take is dropped: the one
// before it stays in force, and so does the attribute under it.
TEST(StyleResolution, AnInvalidLaterDeclarationLeavesTheEarlierOne) {
  struct Case {
    const char* rect;
    uint32_t fill;
  } cases[] = {
      {R"(<rect style="fill:#00ff00;fill:qwerty"/>)", 0xFF00FF00u},
      {R"(<rect style="fill:#00ff00;fill:#12"/>)", 0xFF00FF00u},
      {R"(<rect style="fill:#00ff00;fill:"/>)", 0xFF00FF00u},
      {R"(<rect fill="#0000ff" style="fill:bogus"/>)", 0xFF0000FFu},
      {R"(<rect style="fill:bogus;fill:#ff0000"/>)", 0xFFFF0000u},
      {R"(<rect style="fill:#00ff00;fill:Red !important"/>)", 0xFFFF0000u},
      // A closer that nothing opened is no part of a value.
      {R"(<rect fill="#0000ff" style="fill:red}"/>)", 0xFF0000FFu},
      {R"x(<rect fill="#0000ff" style="fill:rgb(255,0,0))"/>)x", 0xFF0000FFu},
      {R"(<rect fill="#0000ff" style="fill:red]; stroke:red"/>)", 0xFF0000FFu},
  };
  for (const Case& c : cases) EXPECT_EQ(style_of(c.rect).fillColor, c.fill) << c.rect;
  // Keyword properties judge their words; values that are no single word
  // are left to the readers.
  for (const auto& [prop, value, invalid] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
           {"display", "nonee", true}, {"display", "inline-block", false}, {"visibility", "gone", true},
           {"fill-rule", "EvenOdd", false}, {"stroke-linecap", "flat", true}, {"stroke", "url(#a) blue", false},
           {"stroke", "#abc icc-color(x, 1)", false}, {"stroke", "context-stroke", false},
           {"stop-color", "none", true}, {"color", "inherit", false}, {"opacity", "x", true},
           // Numbers and lengths judge each item, its unit and the list's commas.
           {"stroke-width", "5PX", false}, {"stroke-width", "50%", false}, {"stroke-width", "1 2", true},
           {"stroke-width", "5deg", true}, {"stroke-width", "calc(1px + 2px)", false},
           {"stroke-opacity", "50%", false}, {"stroke-opacity", "5px", true}, {"stroke-miterlimit", "4mm", true},
           {"stroke-miterlimit", "-1", false}, {"stroke-dashoffset", "-1.5e1em", false},
           {"stroke-dasharray", "10, 5 2%", false}, {"stroke-dasharray", "none", false},
           {"stroke-dasharray", "10 foo", true}, {"stroke-dasharray", "10,,5", true}, {"stroke-dasharray", "10 5,", true},
           {"stroke-dasharray", "-5 5", true}, {"stroke-dasharray", "-0 5", false},
           {"stroke-linecap", "round square", true}, {"display", "block flow", false},
           // A declaration that lost its ";" runs into the next one.
           {"fill", "green stroke:red", true}, {"color", "red blue", true}, {"fill", "rgb(0, 128, 0)", false},
           {"fill", "url(#a) none", false}, {"fill", "red}", true}, {"font-family", "'a}' , b", false},
           {"stroke-width", "calc((1px + 2px))", false}, {"stroke-width", "calc(1px))", true}})
    EXPECT_EQ(css_declaration_invalid(prop, value), invalid) << prop << ": " << value;
  // So the attribute under such a declaration holds, in a style attribute as
  // from a sheet.
  Style dashed = style_of(R"(<rect stroke-dasharray="20 10" stroke-linecap="round" stroke-width="12"
      style="stroke-dasharray:10 foo; stroke-linecap:round square; stroke-width:1 2"/>)");
  EXPECT_EQ(dashed.dashArray, (std::vector<float>{20, 10}));
  EXPECT_EQ(dashed.lineCap, 1);
  EXPECT_EQ(dashed.strokeWidth, 12);
  Document sheet = parse_svg(prepare_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"><style>rect{stroke-width:4 px;
      stroke-dashoffset:x; stroke-opacity:5px}</style><rect stroke-width="12" stroke-dashoffset="3" stroke-opacity="0.5"/></svg>)")
                                .text);
  const Node* rect = nullptr;
  for (const Node& c : first_element(sheet).children)
    if (c.is_element() && c.name == "rect") rect = &c;
  ASSERT_NE(rect, nullptr);
  const Style fromSheet = resolve_style(Style{}, *rect);
  EXPECT_EQ(fromSheet.strokeWidth, 12);
  EXPECT_EQ(fromSheet.dashOffset, 3);
  EXPECT_EQ(fromSheet.strokeOpacity, 0.5);
  // A paint no reading takes leaves the inherited one: no stroke appears.
  Style stroked = style_of(R"(<rect stroke="%%" fill="qwerty"/>)");
  EXPECT_TRUE(stroked.strokeNone);
  EXPECT_EQ(stroked.fillColor, 0xFF000000u);
  Style parent;
  parent.fillColor = 0xFF0000FFu;
  EXPECT_EQ(style_of(R"(<rect fill="green stroke:red"/>)", parent).fillColor, 0xFF0000FFu);
}

// The text properties judge their words and numbers as well: a word or a
// number a property cannot take is dropped, so neither a later declaration
// nor a sheet's rule (important or not) hides the value given before it.
TEST(StyleResolution, AnInvalidTextDeclarationLeavesTheEarlierOne) {
  struct Case {
    const char* prop;
    const char* good;
    const char* bad;
    double (*read)(const Style&);
  } cases[] = {
      {"font-size", "20px", "bogus", [](const Style& s) { return s.fontSize; }},
      {"font-size", "20px", "-4px", [](const Style& s) { return s.fontSize; }},
      {"font-weight", "bold", "heavy", [](const Style& s) { return double(s.fontWeight); }},
      {"font-weight", "bold", "1500", [](const Style& s) { return double(s.fontWeight); }},
      {"font-weight", "bold", "0", [](const Style& s) { return double(s.fontWeight); }},
      {"font-style", "italic", "slanted", [](const Style& s) { return double(s.fontStyle); }},
      {"text-anchor", "middle", "centre", [](const Style& s) { return double(s.textAnchor); }},
      {"letter-spacing", "5px", "wide", [](const Style& s) { return s.letterSpacing; }},
      {"word-spacing", "5px", "wide", [](const Style& s) { return s.wordSpacing; }},
      {"writing-mode", "tb", "diagonal", [](const Style& s) { return double(s.verticalText); }},
      {"text-decoration", "underline", "squiggle", [](const Style& s) { return double(s.textDecoration); }},
      {"font-variant", "small-caps", "tiny-caps", [](const Style& s) { return double(s.smallCaps); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prop) + ": " + c.bad);
    const std::string good = std::string(c.prop) + ":" + c.good, bad = std::string(c.prop) + ":" + c.bad;
    const double want = c.read(style_of("<text style=\"" + good + "\"/>"));
    ASSERT_NE(want, c.read(style_of("<text/>")));
    EXPECT_EQ(c.read(style_of("<text style=\"" + good + ";" + bad + "\"/>")), want);
    // Through a sheet, over the attribute and over the style attribute.
    for (const std::string& svg :
         {"<svg><style>text{" + bad + "}</style><text " + c.prop + "=\"" + c.good + "\"/></svg>",
          "<svg><style>#t{" + bad + " !important}</style><text id=\"t\" style=\"" + good + "\"/></svg>"}) {
      Document d = parse_svg(prepare_svg(svg).text);
      const Node* text = nullptr;
      for (const Node& n : first_element(d).children)
        if (n.is_element() && n.name == "text") text = &n;
      ASSERT_TRUE(text) << svg;
      EXPECT_EQ(c.read(resolve_style(Style{}, *text)), want) << svg;
    }
  }
  // Their keywords, numbers and lengths still pass.
  for (const auto& [prop, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"font-size", "xx-large"}, {"font-size", "SMALLER"}, {"font-size", "0"}, {"font-weight", "1"},
           {"font-weight", "1000"}, {"font-weight", "550.5"}, {"font-weight", "bolder"}, {"writing-mode", "lr-tb"},
           {"writing-mode", "vertical-lr"}, {"text-decoration", "red"}, {"text-decoration", "underline red"},
           {"font-variant", "oldstyle-nums"}, {"letter-spacing", "-0.1em"}, {"baseline-shift", "super"},
           {"dominant-baseline", "text-before-edge"}, {"alignment-baseline", "mathematical"}})
    EXPECT_FALSE(css_declaration_invalid(prop, value)) << prop << ": " << value;
}

// The transform property's CSS forms in the attribute's form.
TEST(StyleParsers, CssTransformsInTheAttributesForm) {
  struct Case {
    const char* css;
    const char* attr;  // null: no transform value
  } cases[] = {
      {"translate(20px, 30px)", "translate(20 30)"},
      {"translate(5)", "translate(5 0)"},
      {"TranslateX(4px) translateY(-2PX)", "translate(4 0) translate(0 -2)"},
      {"rotate(0.25turn) rotate(100grad)", "rotate(90) rotate(90)"},
      {"rotate(45deg) scale(2) scaleY(3)", "rotate(45) scale(2 2) scale(1 3)"},
      {"skewX(30deg)", "skewX(30)"},
      {"skew(0deg, 45deg)", "matrix(1 1 0 1 0 0)"},
      {"matrix(1, 0, 0, 1, 5, 6)", "matrix(1 0 0 1 5 6)"},
      {" none ", ""},
      {"translate(1em)", nullptr},
      {"rotate(10px)", nullptr},
      {"rotate(10 5 5)", nullptr},
      {"scale(2px)", nullptr},
      {"translate3d(1px, 2px, 3px)", nullptr},
      {"translate(1px", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = css_transform_as_attribute(c.css);
    if (!c.attr) {
      EXPECT_FALSE(got) << c.css;
    } else {
      ASSERT_TRUE(got) << c.css;
      EXPECT_EQ(*got, c.attr) << c.css;
    }
  }
}

// "initial" is the property's initial value, not the parent's; "unset" is
// the parent's for an inherited property and the initial value otherwise.
TEST(StyleResolution, InitialAndUnsetKeywords) {
  Style parent;
  parent.fillColor = 0xFF008000u;
  parent.strokeNone = false;
  parent.strokeWidth = 5;
  parent.lineJoin = 1;
  parent.fontSize = 30;
  parent.textAnchor = 2;
  Style t = style_of(R"(<rect fill="initial" style="stroke:INITIAL; stroke-width:initial" stroke-linejoin="initial"
      font-size="initial" text-anchor="unset"/>)", parent);
  EXPECT_EQ(t.fillColor, 0xFF000000u);
  EXPECT_TRUE(t.strokeNone);
  EXPECT_EQ(t.strokeWidth, 1);
  EXPECT_EQ(t.lineJoin, 0);
  EXPECT_EQ(t.fontSize, 12);
  EXPECT_EQ(t.textAnchor, 2);
  EXPECT_EQ(style_of(R"(<rect fill="unset"/>)", parent).fillColor, 0xFF008000u);
  parent.baselineShiftKind = 1;
  EXPECT_EQ(style_of(R"(<tspan baseline-shift="unset"/>)", parent).baselineShiftKind, 0);
}

// currentColor is inherited as that keyword: below an element that sets it,
// each element paints in the colour in force where it stands.
TEST(StyleResolution, CurrentColorInheritsAsTheKeyword) {
  Style g = style_of(R"(<g fill="currentColor" stroke="url(#x) currentColor" color="red"/>)");
  EXPECT_EQ(g.fillColor, 0xFFFF0000u);
  Style inner = style_of(R"(<g color="green"/>)", g);
  EXPECT_EQ(inner.fillColor, 0xFF008000u);
  EXPECT_EQ(inner.strokeColor, 0xFF008000u);  // the fallback after a reference too
  EXPECT_EQ(inner.strokeRef, "x");
  // Down another level without a colour of its own, and then a plain colour
  // ends it.
  EXPECT_EQ(style_of(R"(<rect/>)", inner).fillColor, 0xFF008000u);
  Style plain = style_of(R"(<g fill="blue"/>)", inner);
  EXPECT_EQ(style_of(R"(<rect color="red"/>)", plain).fillColor, 0xFF0000FFu);
  // An unreadable colour leaves the one in force.
  EXPECT_EQ(style_of(R"(<rect color="nonsense"/>)", inner).fillColor, 0xFF008000u);
}

// The writing mode is the text element's: a span inside cannot turn its
// part of the line; sideways-rl sets every glyph on its side.
TEST(StyleResolution, WritingModeIsTheTextElements) {
  EXPECT_TRUE(style_of(R"(<text writing-mode="tb"/>)").verticalText);
  Style vertical;
  vertical.verticalText = true;
  EXPECT_TRUE(style_of(R"(<tspan writing-mode="lr"/>)", vertical).verticalText);
  EXPECT_FALSE(style_of(R"(<tspan writing-mode="tb"/>)").verticalText);
  EXPECT_FALSE(style_of(R"(<textPath style="writing-mode:vertical-rl"/>)").verticalText);
  Style sideways = style_of(R"(<text writing-mode="sideways-rl"/>)");
  EXPECT_TRUE(sideways.verticalText);
  EXPECT_EQ(sideways.textOrientation, 2);
  EXPECT_FALSE(style_of(R"(<text writing-mode="lr-tb"/>)", vertical).verticalText);
}

// text-orientation is a property without a presentation attribute: an
// attribute of its name sets nothing, a declaration in the style or in a
// sheet sets it, and what it cannot take leaves the parent's.
TEST(StyleResolution, TextOrientationIsDeclaredOnly) {
  Style upright;
  upright.verticalText = true;
  upright.textOrientation = 1;
  struct Case {
    const char* el;
    int orientation;
  } cases[] = {
      {R"(<tspan text-orientation="sideways"/>)", 1},
      {R"(<tspan style="text-orientation:sideways"/>)", 2},
      {R"(<tspan style="text-orientation: Mixed"/>)", 0},
      {R"(<tspan style="text-orientation:initial" text-orientation="upright"/>)", 0},
      {R"(<tspan style="text-orientation:inherit" text-orientation="mixed"/>)", 1},
      {R"(<tspan style="text-orientation:diagonal"/>)", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(style_of(c.el, upright).textOrientation, c.orientation) << c.el;
  Document d = parse_svg(prepare_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"><style>)"
                                     R"(g{text-orientation:sideways}</style><g/></svg>)")
                             .text);
  const Node* g = nullptr;
  for (const Node& c : first_element(d).children)
    if (c.is_element() && c.name == "g") g = &c;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(resolve_style(upright, *g).textOrientation, 2);
}

// A property is the first attribute of its local name, prefixed or not,
// however many other attributes stand around it (names ending alike among
// them: width beside stroke-width, opacity beside fill-opacity).
TEST(StyleResolution, AttributesFoundByLocalName) {
  const Style s = style_of(R"(<rect id="r" x="1" y="2" width="9" height="8" rx="3" opacity="0.3" )"
                           R"(data-name="n" p:stroke-width="4" q:r:stroke="red" fill-opacity="0.5" )"
                           R"(stroke-opacity="0.25" a:fill="blue" fill="red" stroke-linejoin="round"/>)");
  EXPECT_EQ(s.strokeWidth, 4);
  EXPECT_FALSE(s.strokeNone);
  EXPECT_EQ(s.strokeColor, 0xFFFF0000u);
  EXPECT_EQ(s.fillColor, 0xFF0000FFu);  // the first of the two
  EXPECT_DOUBLE_EQ(s.fillOpacity, 0.5);
  EXPECT_DOUBLE_EQ(s.strokeOpacity, 0.25);
  EXPECT_EQ(s.lineJoin, 1);
  // Names that only end like a property, or a prefix alone, are none.
  const Style t = style_of(R"(<rect xstroke-width="4" stroke-width:="5" stroke:="red" mystroke="blue"/>)");
  EXPECT_EQ(t.strokeWidth, Style{}.strokeWidth);
  EXPECT_EQ(t.strokeNone, Style{}.strokeNone);
}

// "!important" is no part of a declared value, and a later declaration
// without it does not replace one that has it.
TEST(StyleResolution, ImportantDeclarations) {
  Style s = style_of(R"(<rect style="fill: #00ff00 !important; fill: red; stroke: blue ! IMPORTANT; opacity: 1;
    stroke-width: 2 !important; stroke-width: 3 !important; fill-opacity: !important"/>)");
  EXPECT_EQ(s.fillColor, 0xFF00FF00u);
  EXPECT_FALSE(s.strokeNone);
  EXPECT_EQ(s.strokeColor, 0xFF0000FFu);
  EXPECT_EQ(s.strokeWidth, 3);   // of two important ones the later wins
  EXPECT_EQ(s.fillOpacity, 1);   // the annotation alone is no value
}

TEST(StyleResolution, Colours) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t color;
  } cases[] = {
      {"#abc", true, 0xFFAABBCCu},           {"#abcd", true, 0xDDAABBCCu},
      {"#abcde", false, 0},                  {"RGB(100%, 0%, 0%)", true, 0xFFFF0000u},
      {"rgba(0,0,255,0.5)", true, 0x800000FFu}, {"rgb(300,-5,0)", true, 0xFFFF0000u},
      {"Transparent", true, 0},              {" red ", true, 0xFFFF0000u},
      {"rebeccapurple", true, 0xFF663399u},  {"rgb(1 2 3)", true, 0xFF010203u},
      {"hsl(0, 100%, 50%)", true, 0xFFFF0000u}, {"", false, 0},
      {"#11223344", true, 0x44112233u},      {"grey", true, 0xFF808080u},
      // The other forms browsers accept: space-separated channels with a
      // slash before alpha, percentages for alpha, hues with units.
      {"rgb(0 128 0 / 50%)", true, 0x80008000u}, {"rgba(0, 127, 0, 50%)", true, 0x80007F00u},
      {"hsla(120, 100%, 25%, 0.5)", true, 0x80008000u}, {"HSL(240deg 100% 50%)", true, 0xFF0000FFu},
      {"hsl(0.5turn, 100%, 50%)", true, 0xFF00FFFFu}, {"hsl(999, 100%, 25%)", true, 0xFF530080u},
      {"hsl(-120, 100%, 50%)", true, 0xFF0000FFu},
      // Not colours: mixed numbers and percentages in the comma form, a
      // hue given as a percentage, a missing channel.
      {"rgba(0, 50%, 0, 0.5)", false, 0},    {"hsl(10%, 100%, 50%)", false, 0},
      {"rgb(1, 2)", false, 0},               {"rgb(1 2 3 4)", false, 0},
      // A comma with no channel after it voids the colour; the value's end
      // closes a function left open.
      {"rgb(0, 128, 0,)", false, 0},         {"rgba(0, 128, 0, )", false, 0},
      {"rgb(0, 128, 0", true, 0xFF008000u},  {"hsl(120 100% 25% / 50%", true, 0x80008000u},
  };
  for (const auto& c : cases) {
    uint32_t out = 0x12345678u;
    EXPECT_EQ(parse_color(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.color : 0x12345678u) << c.text;
  }
}

TEST(StyleResolution, PaintReferences) {
  EXPECT_EQ(parse_paint(R"(url("#grad"))").ref, "grad");
  EXPECT_EQ(parse_paint("url(#grad)").ref, "grad");
  // Inside the quotes, the URL without the spaces and controls around it
  // (paints, filters, masks and clip paths all read their references so).
  for (const char* quoted : {R"(url(" #grad"))", "url('#grad\t ')", "url( ' \n#grad\r' )"})
    EXPECT_EQ(parse_paint(quoted).ref, "grad") << quoted;
  EXPECT_EQ(parse_paint(R"(url("#gr ad"))").ref, "gr ad");
  // CSS escapes in the URL, quoted or not, as an attribute gives it.
  for (const char* escaped : {R"(url(\#grad))", R"(url(#\67 rad))", R"(url("\#gr\61 d"))"})
    EXPECT_EQ(parse_paint(escaped).ref, "grad") << escaped;
  PaintSpec p = parse_paint("url(#g) red");
  EXPECT_EQ(p.ref, "g");
  EXPECT_TRUE(p.hasColor);
  EXPECT_EQ(p.color, 0xFFFF0000u);
  // A fallback of none is no fallback: the reference paints where it can.
  Style s = style_of(R"(<rect fill="url(#g) none"/>)");
  EXPECT_FALSE(s.fillNone);
  EXPECT_EQ(s.fillRef, "g");
  EXPECT_FALSE(s.fillFallback);
  // A fallback is recorded only where one is written; currentColor is one.
  Style cc = style_of(R"x(<rect color="lime" stroke="url(#g) currentColor" fill="url(#g)"/>)x");
  EXPECT_EQ(cc.strokeRef, "g");
  EXPECT_EQ(cc.strokeColor, 0xFF00FF00u);
  EXPECT_TRUE(cc.strokeFallback);
  EXPECT_FALSE(cc.fillFallback);
  EXPECT_FALSE(style_of(R"(<rect fill="red"/>)", cc).fillFallback);
  // An unreadable paint is no declaration: the inherited paint stays whole.
  Style parent;
  parent.fillNone = true;
  parent.fillColor = 0xFF0000FFu;
  Style t = style_of(R"(<rect fill="bogus"/>)", parent);
  EXPECT_TRUE(t.fillNone);
  EXPECT_EQ(t.fillColor, 0xFF0000FFu);
  // So is a reference whose fallback is no colour.
  Style junk = style_of(R"(<rect fill="url(#g) red junk"/>)", parent);
  EXPECT_TRUE(junk.fillNone);
  EXPECT_TRUE(junk.fillRef.empty());
}

TEST(StyleResolution, CommentsInDeclarations) {
  EXPECT_EQ(style_of(R"(<rect style="/*a*/fill:green/*b;c*/; stroke : /* x */ red"/>)").fillColor, 0xFF008000u);
  EXPECT_EQ(style_of(R"(<rect style="/*a*/fill:green/*b;c*/; stroke : /* x */ red"/>)").strokeColor, 0xFFFF0000u);
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="fill:green /* unclosed"/>)").fillColor, 0xFF008000u);
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="/* fill:green */"/>)").fillColor, 0xFF0000FFu);
}

// A property name written with CSS escapes is the name they spell.
TEST(StyleResolution, EscapedPropertyNames) {
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="f\69ll:green"/>)").fillColor, 0xFF008000u);
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="f\69 ll:green; s\troke:red"/>)").strokeColor, 0xFFFF0000u);
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="f\69 ll:green"/>)").fillColor, 0xFF008000u);
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="f\6cll:green"/>)").fillColor, 0xFF0000FFu);  // "flll"
}

// So is a value: escapes outside quoted strings spell its characters.
TEST(StyleResolution, EscapesInValues) {
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="fill:gr\65 en"/>)").fillColor, 0xFF008000u);
  EXPECT_EQ(style_of(R"(<rect fill="blue" style="fill:\67reen; stroke:url(#\61) red"/>)").fillColor, 0xFF008000u);
  EXPECT_EQ(style_of(R"(<rect style="stroke:url(#\61) red"/>)").strokeRef, "a");
  // A string keeps its escapes for its own reader: the quote stays in it.
  EXPECT_EQ(style_of(R"(<text style="font-family:'a\'b', \53 ans"/>)").fontFamily, R"('a\'b', Sans)");
}

TEST(StyleResolution, InheritTakesTheParentsValue) {
  Style parent;
  parent.fillNone = true;
  parent.fontStyle = 1;
  parent.smallCaps = true;
  parent.textAnchor = 2;
  parent.fontWeight = 650;
  Style t = style_of(R"(<tspan fill="inherit" font-style="inherit" font-variant=" INHERIT "
    style="text-anchor:inherit" font-weight="inherit"/>)", parent);
  EXPECT_TRUE(t.fillNone);
  EXPECT_EQ(t.fontStyle, 1);
  EXPECT_TRUE(t.smallCaps);
  EXPECT_EQ(t.textAnchor, 2);
  EXPECT_EQ(t.fontWeight, 650);
  // Down nested spans, each taking its parent's.
  Style inner = style_of(R"(<tspan font-style="inherit" text-anchor="inherit"/>)", t);
  EXPECT_EQ(inner.fontStyle, 1);
  EXPECT_EQ(inner.textAnchor, 2);
  // The declaration "inherit" also overrides the attribute.
  EXPECT_EQ(style_of(R"(<tspan font-style="normal" style="font-style:inherit"/>)", parent).fontStyle, 1);
}

TEST(StyleResolution, DashArrays) {
  EXPECT_TRUE(style_of(R"(<path stroke-dasharray="5, -1, 3"/>)").dashArray.empty());
  EXPECT_TRUE(style_of(R"(<path stroke-dasharray="0 0"/>)").dashArray.empty());
  EXPECT_TRUE(style_of(R"(<path stroke-dasharray="20 10foo"/>)").dashArray.empty());
  EXPECT_TRUE(style_of(R"(<path stroke-dasharray="20 ; 10"/>)").dashArray.empty());
  // Commas at an end or two together make no list.
  for (const char* list : {"30,,10", ",30 10", "30 10,", "30 , , 10"})
    EXPECT_TRUE(style_of(std::string("<path stroke-dasharray='") + list + "'/>").dashArray.empty()) << list;
  EXPECT_EQ(style_of(R"(<path stroke-dasharray=" 30 , 10 "/>)").dashArray, (std::vector<float>{30, 10}));
  EXPECT_EQ(style_of(R"(<path stroke-dasharray="4"/>)").dashArray, (std::vector<float>{4, 4}));
  EXPECT_EQ(style_of(R"(<path stroke-dasharray="5px, 3px,2"/>)").dashArray,
            (std::vector<float>{5, 3, 2, 5, 3, 2}));
}

// A fill rule that is no keyword of the property is no value of it: the
// parent's rule stays, as an invalid declaration leaves it.
TEST(StyleResolution, AFillRuleThatDoesNotReadKeepsTheInheritedOne) {
  Style evenOdd;
  evenOdd.fillRule = true;
  struct Case {
    const char* el;
    bool evenOdd;
  } cases[] = {
      {R"(<path fill-rule="bogus"/>)", true},        {R"(<path fill-rule=""/>)", true},
      {R"(<path style="fill-rule:even-odd"/>)", true}, {R"(<path fill-rule=" NonZero "/>)", false},
      {R"(<path fill-rule="evenodd"/>)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.el);
    EXPECT_EQ(style_of(c.el, evenOdd).fillRule, c.evenOdd);
  }
  EXPECT_FALSE(style_of(R"(<path fill-rule="bogus"/>)").fillRule);
}

// A dash list that does not read is no value of the property, as an invalid
// declaration is none: the parent's dashes stay. "none" and a list adding up
// to 0 are values, and leave the line solid.
TEST(StyleResolution, AnInvalidDashListKeepsTheInheritedOne) {
  Style parent;
  parent.dashArray = {5, 5};
  struct Case {
    const char* value;
    std::vector<float> dashes;
  } cases[] = {
      {"20 -10", {5, 5}},  {"-5%", {5, 5}},   {"20 10foo", {5, 5}}, {"30,,10", {5, 5}},
      {"30,10,", {5, 5}},  {"", {5, 5}},      {"none", {}},         {"0 0", {}},
      {"-0", {}},          {"8 2", {8, 2}},   {"3", {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(style_of(std::string("<path stroke-dasharray='") + c.value + "'/>", parent).dashArray, c.dashes);
  }
}

// Font sizes as CSS reads them: keywords (medium 12, steps of 1.2, whatever
// the parent's size), lengths, em, ex and percentages of the parent's size;
// anything else keeps the parent's size.
TEST(StyleResolution, FontSizes) {
  Style p;
  p.fontSize = 20;
  struct Case {
    const char* value;
    double size;
  } cases[] = {
      {"12", 12},        {" 12PX ", 12},   {"3em", 60},         {"2ex", 20},        {"150%", 30},
      {"1in", 96},       {"0", 0},         {"medium", 12},      {"xx-small", 12 / 1.728}, {"x-large", 17.28},
      {"small", 10},     {"XXX-Large", 24.8832},
      {"larger", 24},    {"smaller", 20 / 1.2},
      {"-5", 20},        {"big", 20},      {"12abc", 20},       {"inherit", 20},    {"x%", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_NEAR(style_of(std::string(R"(<text font-size=")") + c.value + R"("/>)", p).fontSize, c.size, 1e-9);
  }
  // Where no ancestor sets a size, the size is the initial one, medium:
  // relative sizes and em are of 12.
  EXPECT_EQ(style_of(R"(<text/>)").fontSize, style_of(R"(<text font-size="medium"/>)").fontSize);
  EXPECT_DOUBLE_EQ(style_of(R"(<text font-size="300%"/>)").fontSize, 36);
  EXPECT_DOUBLE_EQ(style_of(R"(<text font-size="2em"/>)").fontSize, 24);
  // em in the size is the parent's, em in other lengths the element's own.
  Style s = style_of(R"(<text font-size="2em" letter-spacing="1em"/>)", p);
  EXPECT_EQ(s.fontSize, 40);
  EXPECT_EQ(s.letterSpacing, 40);
}

// Sizes in viewport units and rem are of the viewport and the root's size
// the basis gives, in the property and in the font shorthand alike.
TEST(StyleResolution, FontSizesOfTheViewportAndTheRoot) {
  Document d = parse_svg(R"(<svg><text font-size="10vw"/><text font-size="5vmin"/><text font-size="2rem"/>)"
                         R"(<text style="font: 10vh serif"/><text style="font: 2rem serif"/></svg>)");
  LengthBasis basis;
  basis.viewportWidth = 300;
  basis.viewportHeight = 200;
  basis.rootFontSize = 15;
  std::vector<double> sizes;
  for (const Node& c : first_element(d).children)
    if (c.is_element()) sizes.push_back(resolve_style(Style{}, c, basis).fontSize);
  EXPECT_EQ(sizes, (std::vector<double>{30, 10, 30, 20, 30}));
}

TEST(StyleResolution, FontWeights) {
  struct Case {
    int parent;
    const char* value;
    int weight;
  } cases[] = {
      {300, "bolder", 400}, {500, "bolder", 700},  {600, "bolder", 900}, {950, "bolder", 950},
      {50, "lighter", 50},  {500, "lighter", 100}, {600, "lighter", 400}, {800, "lighter", 700},
      {400, "bold", 700},   {700, "normal", 400},  {400, "600.4", 600},   {400, " 1 ", 1},
      // Not weights: the parent's stays.
      {500, "0", 500},      {500, "1500", 500},    {500, "100px", 500},   {500, "heavy", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Style p;
    p.fontWeight = c.parent;
    EXPECT_EQ(style_of(std::string(R"(<text font-weight=")") + c.value + R"("/>)", p).fontWeight, c.weight);
  }
}

// Oblique takes an angle; a value that is no font style leaves the
// parent's (italic here), in the property and in the font shorthand.
TEST(StyleResolution, FontStyles) {
  struct Case {
    const char* value;
    int style;
  } cases[] = {
      {"normal", 0},          {"OBLIQUE", 2},         {"oblique 20deg", 2},  {"oblique  0.3rad", 2},
      {"oblique 0", 0},       {"oblique -20deg", 0},  {"oblique 90deg", 2},  {"italic", 1},
      {"oblique 100deg", 1},  {"oblique 20", 1},      {"slanted", 1},        {"obliquely", 1},
      {"oblique 20deg x", 1},
  };
  Style p;
  p.fontStyle = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(style_of(std::string(R"(<text font-style=")") + c.value + R"("/>)", p).fontStyle, c.style);
    EXPECT_EQ(style_of(std::string(R"(<text style="font-style: )") + c.value + R"("/>)", p).fontStyle, c.style);
  }
  p.fontStyle = 0;
  EXPECT_EQ(style_of(R"(<text style="font: oblique 20deg bold 20px serif"/>)", p).fontStyle, 2);
  EXPECT_EQ(style_of(R"(<text style="font: bold oblique -5deg 20px serif"/>)", p).fontWeight, 700);
  const Style wide = style_of(R"(<text style="font: oblique 100deg 20px serif"/>)", p);
  EXPECT_EQ(wide.fontSize, Style{}.fontSize);
}

// The font shorthand sets every font property; a value not of its form
// (a bare number is a weight, not a size) changes nothing. It is a property
// only: an attribute of its name sets nothing.
TEST(StyleResolution, FontShorthand) {
  Style p;
  p.fontSize = 10;
  p.fontWeight = 700;
  p.fontStyle = 1;
  Style s = style_of(R"(<text style="font: italic small-caps bold condensed 20px/1.5 'Noto Sans', serif"/>)");
  EXPECT_EQ(s.fontStyle, 1);
  EXPECT_TRUE(s.smallCaps);
  EXPECT_EQ(s.fontWeight, 700);
  EXPECT_EQ(s.fontStretch, 3);
  EXPECT_EQ(s.fontSize, 20);
  EXPECT_EQ(s.fontFamily, "'Noto Sans', serif");
  Style reset = style_of(R"(<text style="font: 200% / 2 serif"/>)", p);
  EXPECT_EQ(reset.fontSize, 20);
  EXPECT_EQ(reset.fontWeight, 400);
  EXPECT_EQ(reset.fontStyle, 0);
  EXPECT_EQ(reset.fontFamily, "serif");
  EXPECT_EQ(style_of(R"(<text style="font: bold 20px serif; font-weight: 300"/>)").fontWeight, 300);
  for (const char* bad : {"bold italic 64 Noto Sans", "20px", "bold bold 20px serif", "caption", ""}) {
    SCOPED_TRACE(bad);
    Style b = style_of(std::string(R"(<text style="font: )") + bad + R"("/>)", p);
    EXPECT_EQ(b.fontSize, 10);
    EXPECT_EQ(b.fontWeight, 700);
    EXPECT_EQ(b.fontFamily, Style{}.fontFamily);
  }
  Style attr = style_of(R"(<text font="italic bold 20px serif"/>)", p);
  EXPECT_EQ(attr.fontSize, 10);
  EXPECT_EQ(attr.fontFamily, Style{}.fontFamily);
}

// The font shorthand is a declaration: it stands above the attributes of the
// properties it sets, and above the declarations of them before it (an
// important one excepted), while those after it override it. One that does
// not read overrides nothing.
TEST(StyleResolution, TheFontShorthandStandsAboveAttributesAndEarlierLonghands) {
  Style p;
  p.fontSize = 10;
  p.fontWeight = 700;
  const Style overAttrs = style_of(
      R"(<text font-size="12" font-weight="900" font-style="italic" font-family="Amiri" font-variant="small-caps" )"
      R"(style="font: 150% serif"/>)",
      p);
  EXPECT_EQ(overAttrs.fontSize, 15);
  EXPECT_EQ(overAttrs.fontWeight, 400);
  EXPECT_EQ(overAttrs.fontStyle, 0);
  EXPECT_FALSE(overAttrs.smallCaps);
  EXPECT_EQ(overAttrs.fontFamily, "serif");
  struct Case {
    const char* style;
    int weight;
    double size;
  };
  const Case cases[] = {
      {"font-weight: bold; font: 20px serif", 400, 20},
      {"font-size: 30px; font: bold 20px serif", 700, 20},
      {"font: 20px serif; font-weight: bold; font-size: 25px", 700, 25},
      {"font-weight: 900 !important; font: bold 20px serif", 900, 20},
      {"font-weight: 300; font: 20px", 300, 10},
      {"font-weight: 300; font: inherit", 700, 10},
      // "inherit" or "unset" after the shorthand takes back the parent's value.
      {"font: 300 20px serif; font-weight: inherit", 700, 20},
      {"font: 300 20px serif; font-size: inherit", 300, 10},
      {"font: 300 20px serif; font-size: unset", 300, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const Style s = style_of(std::string(R"(<text font-weight="100" style=")") + c.style + R"("/>)", p);
    EXPECT_EQ(s.fontWeight, c.weight);
    EXPECT_EQ(s.fontSize, c.size);
  }
  Style amiri;
  amiri.fontFamily = "Amiri";
  amiri.smallCaps = true;
  const Style inherited =
      style_of(R"(<text style="font: 20px serif; font-family: inherit; font-variant-caps: inherit"/>)", amiri);
  EXPECT_EQ(inherited.fontFamily, "Amiri");
  EXPECT_TRUE(inherited.smallCaps);
}

// A stroke width or dash offset that is no length leaves the inherited one;
// a length in any of its forms replaces it.
TEST(StyleResolution, StrokeLengthsThatAreNoLengthLeaveTheInheritedOnes) {
  Style p;
  p.strokeWidth = 3;
  p.dashOffset = 4;
  for (const char* bad : {"20 px", "20px;", "20e", "wide", "20px 2"}) {
    const Style s = style_of(std::string(R"(<path stroke-width=")") + bad + R"(" stroke-dashoffset=")" + bad + R"("/>)", p);
    EXPECT_EQ(s.strokeWidth, 3) << bad;
    EXPECT_EQ(s.dashOffset, 4) << bad;
  }
  for (const char* good : {"20", " 20px ", "2e1", "+20", "15pt"}) {
    const Style s = style_of(std::string(R"(<path stroke-width=")") + good + R"(" stroke-dashoffset=")" + good + R"("/>)", p);
    EXPECT_EQ(s.strokeWidth, 20) << good;
    EXPECT_EQ(s.dashOffset, 20) << good;
  }
}

TEST(StyleResolution, KerningSpacingAndMiterLimit) {
  Style noKern;
  noKern.kerning = false;
  EXPECT_FALSE(style_of(R"(<text kerning="0"/>)").kerning);
  EXPECT_FALSE(style_of(R"(<text kerning="2px"/>)").kerning);
  EXPECT_TRUE(style_of(R"(<text kerning="auto"/>)", noKern).kerning);
  EXPECT_TRUE(style_of(R"(<text kerning="10%"/>)").kerning);
  EXPECT_TRUE(style_of(R"(<text kerning="0" style="font-kerning:normal"/>)").kerning);
  // font-kerning is a property only: an attribute of its name sets nothing.
  EXPECT_FALSE(style_of(R"(<text kerning="0" font-kerning="normal"/>)").kerning);
  EXPECT_TRUE(style_of(R"(<text font-kerning="none"/>)").kerning);
  EXPECT_FALSE(style_of(R"(<text style="font-kerning: NONE"/>)").kerning);
  // Spacing percentages are of the viewport's width; without one they are 0.
  Document d = parse_svg(R"(<text word-spacing="5%" letter-spacing="1%" stroke-width="10%"/>)");
  Style v = resolve_style(Style{}, first_element(d), LengthBasis{200, 100, 0});
  EXPECT_DOUBLE_EQ(v.wordSpacing, 10);
  EXPECT_DOUBLE_EQ(v.letterSpacing, 2);
  EXPECT_NEAR(v.strokeWidth, 0.1 * std::sqrt((200.0 * 200 + 100 * 100) / 2), 1e-9);
  EXPECT_DOUBLE_EQ(style_of(R"(<text letter-spacing="5%"/>)").letterSpacing, 0);
  // The miter limit is a number, not a length; under 1 it is 1, and a
  // negative one is ignored.
  EXPECT_EQ(style_of(R"(<path stroke-miterlimit="8"/>)").miterLimit, 8);
  EXPECT_EQ(style_of(R"(<path stroke-miterlimit="5mm"/>)").miterLimit, 4);
  EXPECT_EQ(style_of(R"(<path stroke-miterlimit="0.5"/>)").miterLimit, 1);
  EXPECT_EQ(style_of(R"(<path stroke-miterlimit="-2"/>)").miterLimit, 4);
}

TEST(StyleResolution, SpacingAndShift) {
  EXPECT_DOUBLE_EQ(style_of(R"(<text font-size="20" letter-spacing="0.1em"/>)").letterSpacing, 2);
  // rem is of the root's size and the viewport units of the outermost
  // viewport, as in every other length; em stays the element's own.
  {
    Document d = parse_svg(R"(<svg><text font-size="20" letter-spacing="0.5rem" word-spacing="5vw"/>)"
                           R"(<text font-size="20" style="letter-spacing: 2vh; word-spacing: 0.5em"/></svg>)");
    LengthBasis basis;
    basis.viewportWidth = 300;
    basis.viewportHeight = 200;
    basis.rootFontSize = 40;
    std::vector<std::pair<double, double>> spacings;
    for (const Node& c : first_element(d).children)
      if (c.is_element()) {
        const Style t = resolve_style(Style{}, c, basis);
        spacings.emplace_back(t.letterSpacing, t.wordSpacing);
      }
    EXPECT_EQ(spacings, (std::vector<std::pair<double, double>>{{20, 15}, {4, 10}}));
  }
  // A spacing or anchor that is none leaves the parent's; blanks inside a
  // length make it none.
  Style spaced;
  spaced.letterSpacing = 3;
  spaced.wordSpacing = 4;
  spaced.textAnchor = 1;
  for (const char* bad : {"bogus", "5 apples", "px", "1 0 px", "5 5", "2 em"}) {
    SCOPED_TRACE(bad);
    const Style t = style_of(std::string("<text letter-spacing='") + bad + "' word-spacing='" + bad +
                                 "' text-anchor='" + bad + "'/>",
                             spaced);
    EXPECT_DOUBLE_EQ(t.letterSpacing, 3);
    EXPECT_DOUBLE_EQ(t.wordSpacing, 4);
    EXPECT_EQ(t.textAnchor, 1);
  }
  EXPECT_DOUBLE_EQ(style_of(R"(<text letter-spacing="normal" text-anchor="start"/>)", spaced).letterSpacing, 0);
  EXPECT_EQ(style_of(R"(<text style="text-anchor: END"/>)", spaced).textAnchor, 2);
  Style upper;
  upper.textTransform = 1;
  EXPECT_EQ(style_of(R"(<text style="text-transform: upper"/>)", upper).textTransform, 1);
  EXPECT_EQ(style_of(R"(<text style="text-transform: Lowercase"/>)", upper).textTransform, 2);
  EXPECT_EQ(style_of(R"(<text style="text-transform: capitalize"/>)", upper).textTransform, 0);
  Style b = style_of(R"(<text font-size="24" baseline-shift="50%"/>)");
  EXPECT_EQ(b.baselineShiftKind, 3);
  EXPECT_DOUBLE_EQ(b.baselineShift, 12);
  EXPECT_EQ(style_of(R"(<tspan/>)", b).baselineShiftKind, 0);
}

TEST(StyleResolution, OpacitiesScalesAndText) {
  EXPECT_DOUBLE_EQ(style_of(R"(<rect fill-opacity="50%"/>)").fillOpacity, 0.5);
  // Anything but a number or a percentage is not read.
  EXPECT_DOUBLE_EQ(style_of(R"(<rect fill-opacity="x%"/>)").fillOpacity, 1);
  EXPECT_DOUBLE_EQ(style_of(R"(<rect fill-opacity="0.1mm"/>)").fillOpacity, 1);
  EXPECT_DOUBLE_EQ(style_of(R"(<rect stroke-opacity=" 1e-1 "/>)").strokeOpacity, 0.1);
  EXPECT_DOUBLE_EQ(style_of(R"(<rect stroke-opacity="250%"/>)").strokeOpacity, 1);
  EXPECT_DOUBLE_EQ(style_of(R"(<text data-vxm-hscale="0"/>)").hScale, 1);
  EXPECT_DOUBLE_EQ(style_of(R"(<text data-vxm-hscale="-20"/>)").hScale, 1);
  EXPECT_DOUBLE_EQ(style_of(R"(<text data-vxm-hscale="150"/>)").hScale, 1.5);
  // Capitals: the font-variant shorthand's caps value, then font-variant-caps.
  struct Caps {
    const char* attrs;
    bool small, all;
  } caps[] = {
      {R"(font-variant="all-small-caps")", true, true},
      {R"(font-variant="oldstyle-nums small-caps")", true, false},
      {R"(style="font-variant-caps: Small-Caps")", true, false},
      {R"(font-variant-caps="all-petite-caps")", true, true},
      {R"(font-variant-caps="petite-caps")", true, false},
      {R"(font-variant="small-caps" font-variant-caps="normal")", false, false},
      {R"(font-variant="small-caps" font-variant-caps="bogus")", true, false},
  };
  for (const Caps& c : caps) {
    SCOPED_TRACE(c.attrs);
    const Style s = style_of(std::string("<text ") + c.attrs + "/>");
    EXPECT_EQ(s.smallCaps, c.small);
    EXPECT_EQ(s.allSmallCaps, c.all);
  }
  // A font-variant that is not of the shorthand's words leaves the parent's.
  Style smallParent;
  smallParent.smallCaps = true;
  for (const char* value : {"smallcaps", "oldstyle-nums bogus", "small-caps 2"}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(style_of(std::string(R"(<text font-variant=")") + value + R"("/>)", smallParent).smallCaps);
  }
  EXPECT_FALSE(style_of(R"(<text font-variant="normal"/>)", smallParent).smallCaps);
  EXPECT_FALSE(style_of(R"(<text font-variant="slashed-zero"/>)", smallParent).smallCaps);
  EXPECT_TRUE(style_of(R"(<text style="font-variant: swash(fancy) small-caps"/>)").smallCaps);
  // The font shorthand sets the capitals back to its own.
  Style allCaps;
  allCaps.smallCaps = allCaps.allSmallCaps = true;
  EXPECT_TRUE(style_of(R"(<tspan/>)", allCaps).allSmallCaps);
  const Style reset = style_of(R"(<tspan style="font: small-caps 12px serif"/>)", allCaps);
  EXPECT_TRUE(reset.smallCaps);
  EXPECT_FALSE(reset.allSmallCaps);
  EXPECT_EQ(style_of(R"(<text text-decoration="underline overline"/>)").textDecoration, 3);
  EXPECT_EQ(style_of(R"(<text text-decoration="underline none"/>)").textDecoration, 0);
  EXPECT_FALSE(style_of(R"(<rect visibility=" Hidden "/>)").visible);
  // The marker shorthand is a property only: declared, it sets all three,
  // above their attributes; as an attribute, nothing; a longhand after it in
  // the style wins.
  EXPECT_EQ(style_of(R"x(<path style="marker:url(#m)"/>)x").markerMid, "m");
  EXPECT_EQ(style_of(R"x(<path marker="url(#m)"/>)x").markerMid, "");
  EXPECT_EQ(style_of(R"x(<path style="marker:url(#m)" marker-end="url(#e)"/>)x").markerEnd, "m");
  EXPECT_EQ(style_of(R"x(<path style="marker:none" marker-start="url(#e)"/>)x").markerStart, "");
  EXPECT_EQ(style_of(R"x(<path style="marker:url(#m); marker-end:url(#e)"/>)x").markerEnd, "e");
  // A marker value that is neither none nor a reference leaves the
  // inherited marker; none clears it.
  Style marked;
  marked.markerStart = marked.markerMid = marked.markerEnd = "m";
  const Style kept = style_of(R"x(<path marker-start="bogus" marker-mid="red" marker-end="none"/>)x", marked);
  EXPECT_EQ(kept.markerStart, "m");
  EXPECT_EQ(kept.markerMid, "m");
  EXPECT_EQ(kept.markerEnd, "");
  EXPECT_EQ(style_of(R"x(<path marker-start="url(#s)"/>)x", marked).markerStart, "s");
  EXPECT_DOUBLE_EQ(style_of(R"(<rect stroke-width="50%"/>)").strokeWidth, 50);
}

// Lines declared around a text element are painted with the text's own
// paints; a span inside keeps the painter of the lines it inherits.
TEST(StyleResolution, DecorationPainters) {
  const Style g = style_of(R"(<g fill="green" text-decoration="underline"/>)");
  ASSERT_TRUE(g.decorationStyles[0]);
  EXPECT_EQ(g.decorationStyles[0]->fillColor, 0xFF008000u);
  const Style text = style_of(R"(<text fill="black" text-decoration="overline"/>)", g);
  EXPECT_EQ(text.textDecoration, 3);
  ASSERT_TRUE(text.decorationStyles[0] && text.decorationStyles[1]);
  EXPECT_EQ(text.decorationStyles[0]->fillColor, 0xFF000000u);
  EXPECT_EQ(text.decorationStyles[1]->fillColor, 0xFF000000u);
  const Style span = style_of(R"(<tspan fill="blue"/>)", text);
  EXPECT_EQ(span.decorationStyles[0]->fillColor, 0xFF000000u);
  EXPECT_EQ(span.fillColor, 0xFF0000FFu);
}

TEST(StyleResolution, StrokeLengthsWithUnits) {
  // Stroke width and dash offset convert units, em from the element's own
  // font size; unreadable text keeps the inherited value.
  struct Case {
    const char* attrs;
    double width, offset;
  };
  const Case cases[] = {
      {R"(stroke-width="2" stroke-dashoffset="3")", 2, 3},
      {R"(stroke-width=" 2PX " stroke-dashoffset="1in")", 2, 96},
      {R"(stroke-width="25.4mm" stroke-dashoffset="0.5em" font-size="20")", 96, 10},
      {R"(style="font-size:10" stroke-width="2ex" stroke-dashoffset="-1em")", 10, -10},
      {R"(stroke-width="3pt" stroke-dashoffset="1pc")", 4, 16},
      {R"(stroke-width="mm" stroke-dashoffset="x")", 1, 0},
      {R"(stroke-width="4q")", 96 / 25.4, 0},
  };
  for (const Case& c : cases) {
    Style st = style_of(std::string("<rect ") + c.attrs + "/>");
    EXPECT_NEAR(st.strokeWidth, c.width, 1e-9) << c.attrs;
    EXPECT_NEAR(st.dashOffset, c.offset, 1e-9) << c.attrs;
  }
}

// A percentage is of the viewport of the element that draws with it: one
// inherited into a nested viewport is read again there, while em stays of
// the font size where it was declared.
TEST(StyleResolution, InheritedStrokePercentagesAreOfEachViewport) {
  Document d = parse_svg(R"(<g stroke-width="10%" stroke-dashoffset="-5%" stroke-dasharray="10% 2 1em" font-size="10"/>)");
  const Style outer = resolve_style(Style{}, first_element(d), LengthBasis{200, 200, 12});
  EXPECT_NEAR(outer.strokeWidth, 20, 1e-9);
  EXPECT_NEAR(outer.dashOffset, -10, 1e-9);
  EXPECT_EQ(outer.dashArray, (std::vector<float>{20, 2, 10, 20, 2, 10}));
  Document child = parse_svg(R"(<path font-size="30"/>)");
  const Style inner = resolve_style(outer, first_element(child), LengthBasis{40, 40, 12});
  EXPECT_NEAR(inner.strokeWidth, 4, 1e-6);
  EXPECT_NEAR(inner.dashOffset, -2, 1e-6);
  EXPECT_EQ(inner.dashArray, (std::vector<float>{4, 2, 10, 4, 2, 10}));
  // A length declared below takes the percentage's place.
  Document fixed = parse_svg(R"(<path stroke-width="3" stroke-dasharray="none"/>)");
  const Style own = resolve_style(outer, first_element(fixed), LengthBasis{40, 40, 12});
  EXPECT_EQ(own.strokeWidth, 3);
  EXPECT_TRUE(own.dashArray.empty());
  EXPECT_NEAR(resolve_style(own, first_element(child), LengthBasis{80, 80, 12}).strokeWidth, 3, 1e-9);
  EXPECT_NEAR(resolve_style(own, first_element(child), LengthBasis{80, 80, 12}).dashOffset, -4, 1e-6);
}

TEST(StyleParsers, LengthsListsAndDeclarations) {
  EXPECT_DOUBLE_EQ(parse_length("1in", 10), 96);
  EXPECT_DOUBLE_EQ(parse_length("2em", 10), 20);
  EXPECT_DOUBLE_EQ(parse_length("3ex", 10), 15);
  EXPECT_NEAR(parse_length("25.4mm", 10), 96, 1e-9);
  EXPECT_EQ(parse_number_list("a 1 b 2"), (std::vector<double>{1, 2}));
  struct Case {
    const char* text;
    bool ok;
    std::vector<double> numbers;
  } lists[] = {
      {" 1, 2 -3.5e1,.5.5 ", true, {1, 2, -35, 0.5, 0.5}},
      {"", true, {}},
      {"1px", false, {1}},
      {"1 x 2", false, {1}},
  };
  for (const Case& c : lists) {
    std::vector<double> got;
    EXPECT_EQ(read_number_list(c.text, got), c.ok) << c.text;
    EXPECT_EQ(got, c.numbers) << c.text;
  }
  StyleDecls d = parse_style_declarations(" FILL : red ; :x; novalue; stroke:BLUE;b");
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(d["fill"], "red");
  EXPECT_EQ(d["stroke"], "BLUE");
  EXPECT_DOUBLE_EQ(parse_number_or_percent("  ", 7), 7);
}

TEST(FontProperties, StretchVariationsAndEntities) {
  int cls = 0;
  double pct = 0;
  EXPECT_TRUE(parse_font_stretch(" Semi-Expanded ", cls, pct));
  EXPECT_EQ(cls, 6);
  EXPECT_DOUBLE_EQ(pct, 112.5);
  EXPECT_TRUE(parse_font_stretch("70%", cls, pct));
  EXPECT_EQ(cls, 3);
  EXPECT_FALSE(parse_font_stretch("0%", cls, pct));
  EXPECT_FALSE(parse_font_stretch("wide", cls, pct));
  auto v = parse_font_variation_settings(R"("wght" 700, 'wdth' 80, "wght" 300, "XHGT" 1, "toolong" 1)");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(font_tag_to_string(v[0].tag), "wght");
  EXPECT_FLOAT_EQ(v[0].value, 300);
  EXPECT_EQ(font_tag_to_string(v[2].tag), "XHGT");
  EXPECT_TRUE(parse_font_variation_settings("normal").empty());
  EXPECT_EQ(decode_xml_entities("a&lt;b&#x41;&#66;&amp;lt;&bogus;&#0;"), "a<bAB&lt;&bogus;&#0;");
  EXPECT_EQ(decode_xml_entities("&#x20AC;"), "\xE2\x82\xAC");
}

// Values read as SVG and CSS define them: lengths with units and
// percentages in geometry, gradients and markers; gradients' focal radius and
// href chains; instanced and nested viewports; conditional processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/lengths.h"
#include "scene/render/context.h"
#include "scene/render/test_util.h"
#include "scene/render/text_runs.h"

using namespace svgscene;

namespace {

std::string doc(const std::string& body, int w = 200, int h = 100) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) + "\">" + body +
         "</svg>";
}

}  // namespace

TEST(Lengths, UnitsAndPercentages) {
  LengthBasis b{200, 100, 10};
  struct Case {
    const char* text;
    LengthAxis axis;
    bool ok;
    double value;
  } cases[] = {
      {"12", LengthAxis::X, true, 12},         {" 12px ", LengthAxis::X, true, 12},
      {"1in", LengthAxis::X, true, 96},        {"25.4MM", LengthAxis::X, true, 96},
      {"2.54cm", LengthAxis::Y, true, 96},     {"72pt", LengthAxis::X, true, 96},
      {"1pc", LengthAxis::X, true, 16},        {"4q", LengthAxis::X, true, 96 / 25.4},
      {"2em", LengthAxis::X, true, 20},        {"2ex", LengthAxis::X, true, 10},
      {"50%", LengthAxis::X, true, 100},       {"50%", LengthAxis::Y, true, 50},
      {"10vw", LengthAxis::Y, true, 20},       {"10vmin", LengthAxis::X, true, 10},
      {"50%", LengthAxis::Diagonal, true, 0.5 * std::sqrt((200.0 * 200 + 100 * 100) / 2)},
      {"10furlongs", LengthAxis::X, false, 0}, {"inf", LengthAxis::X, false, 0},
      {"", LengthAxis::X, false, 0},           {"px", LengthAxis::X, false, 0},
      // the number's forms: signs, bare points, exponents, and what only
      // the C library's reader takes (hexadecimal) or refuses (overflow)
      {"+1.5", LengthAxis::X, true, 1.5},      {"-.5e1px", LengthAxis::X, true, -5},
      {"5.", LengthAxis::X, true, 5},          {"0x10", LengthAxis::X, true, 16},
      {"1e400", LengthAxis::X, false, 0},      {"1e-400", LengthAxis::X, true, 0},
      {"1.5.3", LengthAxis::X, false, 0},      {"+-1", LengthAxis::X, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(read_length(c.text, c.axis, b, v), c.ok);
    if (c.ok) {
      EXPECT_NEAR(v, c.value, 1e-9);
    }
  }
  // Without a viewport a percentage reads as its number.
  double v = 0;
  ASSERT_TRUE(read_length("30%", LengthAxis::X, LengthBasis{}, v));
  EXPECT_EQ(v, 30);
  // rem is the root's font size; viewport units are of the outermost
  // viewport where it is known, also inside a nested one.
  LengthBasis nested{50, 40, 10, 12, 200, 100};
  ASSERT_TRUE(read_length("2rem", LengthAxis::X, nested, v));
  EXPECT_EQ(v, 24);
  ASSERT_TRUE(read_length("10vw", LengthAxis::X, nested, v));
  EXPECT_EQ(v, 20);
  ASSERT_TRUE(read_length("10vmax", LengthAxis::X, nested, v));
  EXPECT_EQ(v, 20);
  ASSERT_TRUE(read_length("50%", LengthAxis::X, nested, v));
  EXPECT_EQ(v, 25);
}

namespace {

// How lengths of no unit or px were read before plain decimals had a reader
// of their own: every number through from_chars, strtod where it stops.
bool length_by_library(std::string_view text, double& out) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  size_t i = 0, e = text.size();
  while (i < e && blank(text[i])) ++i;
  while (e > i && blank(text[e - 1])) --e;
  if (i == e) return false;
  char buf[64];
  const size_t n = std::min(e - i, sizeof buf - 1);
  std::memcpy(buf, text.data() + i, n);
  buf[n] = 0;
  const char* q = buf;
  if (*q == '+' || *q == '-') ++q;
  if (!((*q >= '0' && *q <= '9') || *q == '.')) return false;
  const char* end = nullptr;
  double v = 0;
  const auto [stop, ec] = std::from_chars(buf + (*buf == '+'), buf + n, v);
  if (ec == std::errc() && *stop != 'x' && *stop != 'X') {
    end = stop;
  } else {
    char* e_end = nullptr;
    v = std::strtod(buf, &e_end);
    end = e_end;
  }
  if (end == buf || !std::isfinite(v) || n < e - i) return false;
  const std::string_view unit(end, size_t(buf + n - end));
  if (!unit.empty() && unit != "px" && unit != "PX" && unit != "pX" && unit != "Px") return false;
  out = v;
  return true;
}

}  // namespace

// Every number read as the library reads it, bit for bit: signs and zeros
// of both signs, points without digits on one side, leading and trailing
// zeros, 2^53 and 19 and 22 digits at and past the exact range, exponents,
// hexadecimal, texts around the longest a length may be, and what follows
// the number (a NUL among it too).
TEST(Lengths, NumbersReadAsTheLibraryReadsThem) {
  std::vector<std::string> numbers = {
      "0", "-0", "+0", "0.0", "-0.000", ".0", "-.0", "0.", "-0.", "5", "5.", ".5", "-.5", "+.5", "007", "-007.50",
      "12.3", "960.9", "0.1", "0.3", "2.675", "1.0000000000000002", "123456.789012",
      "9007199254740991", "9007199254740992", "9007199254740993", "-9007199254740993", "90071992547409.93",
      "1234567890123456789", "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001",
      "1.2345678901234567890123", "00000000000000000000000000000000000000001.5",
      "1e5", "1E-3", "-.5e1", "5.e2", "1e", "1e+", "1e-", "0x10", "0X1p3", "1e400", "1e-400", "4.9e-324",
      "17976931348623157" + std::string(292, '0'), "1" + std::string(70, '0'), ".", "-", "+", "+-1", "1.5.3", "",
      // Around the longest text a length may be.
      std::string(60, '0') + "1.5", std::string(61, '0') + "1.5", std::string(58, '0') + "1.5",
      "-" + std::string(59, '0') + "1.5",
  };
  std::mt19937_64 random(9);
  for (int i = 0; i < 3000; ++i) {
    std::string t = random() % 4 == 0 ? "-" : "";
    const int length = 1 + int(random() % 24), point = int(random() % (length + 2));
    for (int k = 0; k < length; ++k) {
      if (k == point) t += '.';
      t += char('0' + random() % (random() % 3 == 0 ? 2 : 10));
    }
    numbers.push_back(t);
  }
  const std::string tails[] = {"",   "px", "PX",  " ",    "e", "E-3", "e+", ".", ".5",
                               "x1", "abc", "\t\n", std::string("\0px", 3)};
  for (const std::string& number : numbers) {
    for (const std::string& tail : tails) {
      const std::string text = number + tail;
      SCOPED_TRACE(text);
      double want = -1, got = -1;
      const bool ok = length_by_library(text, want);
      ASSERT_EQ(read_length(text, LengthAxis::X, LengthBasis{}, got), ok);
      if (ok) {
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " " << want;
      }
    }
  }
}

TEST(Lengths, RootFontSizeAndViewportUnitsInADrawing) {
  // rem of the root's 10; vw and vmin of the 200 x 100 root viewport, also
  // inside a nested 50 x 50 viewport: viewports take them. A basic shape
  // does not: its attribute in such a unit is unreadable (the lime rect has
  // no width, the cyan one stands at x 0).
  auto r = rtest::render_svg(
      doc(R"svg(<g font-size="30"><svg width="10vw" height="2rem"><rect width="100%" height="100%" fill="blue"/>
      </svg></g>
      <svg x="100" y="50" width="50" height="50" overflow="visible">
        <svg width="40vw" height="10vmin"><rect width="100%" height="100%" fill="red"/></svg></svg>
      <rect x="0" y="60" width="30vw" height="30" fill="lime"/>
      <rect x="5vw" y="60" width="10" height="30" fill="cyan"/>)svg")
          .insert(4, " font-size=\"10\""),
      200, 100);
  EXPECT_EQ(r.at(19, 19), 0xFF0000FFu);
  EXPECT_EQ(r.at(21, 5), 0u);
  EXPECT_EQ(r.at(5, 21), 0u);
  EXPECT_EQ(r.at(178, 58), 0xFFFF0000u);  // 80 wide: past the nested viewport's 50
  EXPECT_EQ(r.at(182, 58), 0u);
  EXPECT_EQ(r.at(110, 62), 0u);
  EXPECT_EQ(r.at(5, 65), 0xFF00FFFFu);  // cyan at 0..10, not at 10..20
  EXPECT_EQ(r.at(15, 65), 0u);
  EXPECT_EQ(r.at(30, 65), 0u);
}

TEST(Lengths, InShapesImagesAndGradients) {
  // A rectangle in millimetres and percentages of the 200 x 100 viewport.
  auto rect = rtest::render_svg(doc(R"svg(<rect x="25%" y="10mm" width="10%" height="20%" fill="blue"/>)svg"), 200, 100);
  EXPECT_EQ(rect.at(55, 40), 0xFF0000FFu);   // x 50..70, y 37.8..57.8
  EXPECT_EQ(rect.at(45, 40), 0u);
  EXPECT_EQ(rect.at(55, 60), 0u);
  // An ellipse without ry takes rx.
  auto ellipse = rtest::render_svg(doc(R"svg(<ellipse cx="50" cy="50" rx="20" fill="blue"/>)svg"), 200, 100);
  EXPECT_EQ(ellipse.at(50, 65), 0xFF0000FFu);
  // A negative radius is invalid, so auto as well: it takes the other one.
  for (const char* radii : {R"(rx="-5" ry="20")", R"(rx="20" ry="-5")", R"(rx="bad" ry="20")"}) {
    SCOPED_TRACE(radii);
    auto r = rtest::render_svg(doc(std::string("<ellipse cx=\"50\" cy=\"50\" ") + radii + " fill=\"blue\"/>"), 200, 100);
    EXPECT_EQ(r.at(50, 65), 0xFF0000FFu);
    EXPECT_EQ(r.at(65, 50), 0xFF0000FFu);
  }
  // Both negative: nothing.
  EXPECT_EQ(rtest::render_svg(doc(R"svg(<ellipse cx="50" cy="50" rx="-20" ry="-20" fill="blue"/>)svg"), 200, 100).at(50, 50),
            0u);
  // User-space gradient coordinates in percentages of the viewport.
  auto grad = rtest::render_svg(doc(R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="0" x2="50%">
      <stop offset="0" stop-color="black"/><stop offset="1" stop-color="white"/></linearGradient>
      <rect width="200" height="100" fill="url(#g)"/>)svg"),
                                200, 100);
  EXPECT_NEAR(int(grad.at(50, 50) & 0xFF), 128, 3);  // half way to x2 = 100
  EXPECT_EQ(grad.at(150, 50), 0xFFFFFFFFu);
}

// Lengths in em on a mask, a filter, a filter primitive and the shapes of a
// clip path are of the font size there (their own, or inherited from where
// they stand in the document, not from the element they apply to); a
// percentage inside a marker's content is of the marker's viewport.
TEST(Lengths, EmInClipMaskAndFilterBoxesAndPercentagesInMarkers) {
  const std::string all = R"svg(<rect width="200" height="100" )svg";
  struct Case {
    const char* what;
    std::string body;
    int inX, inY, outX, outY;  // a pixel inside the box, one outside it
    uint32_t in;
  };
  const Case cases[] = {
      {"mask", R"svg(<mask id="m" maskUnits="userSpaceOnUse" font-size="10" x="0" y="0" width="5em" height="5em">
         <rect width="200" height="100" fill="white"/></mask>)svg" + all + R"svg(fill="blue" mask="url(#m)"/>)svg",
       45, 45, 55, 45, 0xFF0000FFu},
      {"mask, the size inherited", R"svg(<defs font-size="10"><mask id="m" maskUnits="userSpaceOnUse" width="5em"
         height="5em" x="0" y="0"><rect width="200" height="100" fill="white"/></mask></defs>)svg" + all +
           R"svg(fill="blue" font-size="30" mask="url(#m)"/>)svg",
       45, 45, 55, 45, 0xFF0000FFu},
      {"filter", R"svg(<filter id="f" filterUnits="userSpaceOnUse" font-size="10" x="0" y="0" width="5em" height="5em">
         <feFlood flood-color="red"/></filter>)svg" + all + R"svg(filter="url(#f)"/>)svg",
       45, 45, 55, 45, 0xFFFF0000u},
      {"filter primitive", R"svg(<filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="200" height="100">
         <feFlood font-size="10" x="0" y="0" width="2em" height="2em" flood-color="red"/></filter>)svg" + all +
           R"svg(filter="url(#f)"/>)svg",
       15, 15, 25, 15, 0xFFFF0000u},
      {"clip path", R"svg(<clipPath id="c" font-size="10"><rect width="5em" height="5em"/></clipPath>)svg" + all +
           R"svg(fill="blue" clip-path="url(#c)"/>)svg",
       45, 45, 55, 45, 0xFF0000FFu},
      {"marker content", R"svg(<marker id="k" markerWidth="20" markerHeight="20" markerUnits="userSpaceOnUse"
         overflow="visible"><rect width="50%" height="50%" fill="red"/></marker>
         <path d="M50 50 L150 50" stroke="none" marker-start="url(#k)"/>)svg",
       55, 55, 65, 55, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = rtest::render_svg(doc(c.body), 200, 100);
    EXPECT_EQ(r.at(c.inX, c.inY), c.in);
    EXPECT_EQ(r.at(c.outX, c.outY), 0u);
  }
}

TEST(Gradients, FocalRadiusChainsAndStops) {
  auto pixel = [](const std::string& body, int x, int y) { return rtest::render_svg(doc(body), 200, 100).at(x, y); };
  // fr as large as r: the first stop inside the circle, the last outside.
  std::string fr = R"svg(<radialGradient id="g" fr="0.5"><stop offset="0" stop-color="black"/><stop offset="1" stop-color="white"/>
      </radialGradient><rect width="100" height="100" fill="url(#g)"/>)svg";
  EXPECT_EQ(pixel(fr, 50, 50), 0xFF000000u);
  EXPECT_EQ(pixel(fr, 70, 50), 0xFF000000u);
  EXPECT_EQ(pixel(fr, 2, 2), 0xFFFFFFFFu);
  // fr larger than r runs the stops inwards: the first at the focal circle
  // (0.4 of the box), the last at the circle (0.2) and padded inside it.
  std::string inwards = R"svg(<radialGradient id="g" fr="0.4" r="0.2"><stop offset="0" stop-color="black"/>
      <stop offset="1" stop-color="white"/></radialGradient><rect width="100" height="100" fill="url(#g)"/>)svg";
  EXPECT_EQ(pixel(inwards, 50, 50), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(inwards, 65, 50), 0xFFFFFFFFu);
  EXPECT_NEAR(int(pixel(inwards, 80, 50) & 0xFF), 128, 8);  // halfway between the circles
  EXPECT_EQ(pixel(inwards, 95, 50), 0xFF000000u);
  // Attributes come from gradients of the chain only, and a radial
  // gradient's geometry never reaches a linear one.
  std::string chain = R"svg(<radialGradient id="r" y2="1" spreadMethod="reflect"/>
      <linearGradient id="g" href="#r" x2="0.5"><stop offset="0" stop-color="black"/><stop offset="1" stop-color="white"/></linearGradient>
      <rect width="100" height="100" fill="url(#g)"/>)svg";
  EXPECT_GT(int(pixel(chain, 50, 10) & 0xFF), 245);  // horizontal, reflected at x2
  EXPECT_GT(int(pixel(chain, 50, 90) & 0xFF), 245);
  EXPECT_LT(int(pixel(chain, 75, 50) & 0xFF), 140);
  std::string fromRect = R"svg(<rect id="x" spreadMethod="reflect"><stop offset="0" stop-color="red"/></rect>
      <linearGradient id="g" href="#x"/><rect width="100" height="100" fill="url(#g)"/>)svg";
  EXPECT_EQ(pixel(fromRect, 50, 50), 0u);  // no stops from a rect: nothing painted
  // Offsets are numbers or percentages: "5mm" is 0. "inherit" takes the gradient's stop colour.
  std::string stops = R"svg(<linearGradient id="g" stop-color="lime"><stop offset="5mm" stop-color="red"/>
      <stop offset="1" stop-color="inherit"/></linearGradient><rect width="100" height="100" fill="url(#g)"/>)svg";
  uint32_t left = pixel(stops, 1, 50), right = pixel(stops, 99, 50);
  EXPECT_GT(int((left >> 16) & 0xFF), 240);
  EXPECT_GT(int((right >> 8) & 0xFF), 240);
}

// An href is a URL: the blanks around it are no part of it, for a use, a
// pattern's template and an image alike.
TEST(References, HrefsAreReadWithoutTheBlanksAroundThem) {
  const char* bodies[] = {
      R"svg(<defs><rect id="r" width="20" height="20" fill="blue"/></defs><use xlink:href="  #r&#10;"/>)svg",
      R"svg(<pattern id="t" width="20" height="20" patternUnits="userSpaceOnUse"><rect width="20" height="20" fill="blue"/></pattern>
          <pattern id="p" href=" #t "/><rect width="20" height="20" fill="url(#p)"/>)svg",
  };
  for (const char* b : bodies) {
    SCOPED_TRACE(b);
    std::string svg = doc(b);
    svg.insert(4, " xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    EXPECT_EQ(rtest::render_svg(svg, 200, 100).at(10, 10), 0xFF0000FFu);
  }
}

// Only "#id" names an element of this document: a bare name or a file's name
// is a URL of another document, never read, so a paint falls back (or is
// none), a use draws nothing and a template lends nothing. An unquoted URL
// holding a blank is no paint at all.
TEST(References, AUrlOfAnotherDocumentNamesNothingHere) {
  const std::string defs = R"svg(<linearGradient id="g"><stop offset="0" stop-color="blue"/></linearGradient>
      <linearGradient id="a b"><stop offset="0" stop-color="blue"/></linearGradient>
      <rect id="r" width="10" height="10" fill="blue"/>
      <pattern id="p" width="10" height="10" patternUnits="userSpaceOnUse"><rect width="10" height="10" fill="blue"/></pattern>)svg";
  struct Case {
    const char* element;
    uint32_t at25;
  } cases[] = {
      {R"x(<rect x="20" y="20" width="10" height="10" fill="url(#g)"/>)x", 0xFF0000FFu},
      {R"x(<rect x="20" y="20" width="10" height="10" fill="url(g)"/>)x", 0u},
      {R"x(<rect x="20" y="20" width="10" height="10" fill="url(g) red"/>)x", 0xFFFF0000u},
      {R"x(<rect x="20" y="20" width="10" height="10" fill="url(other.svg#g) red"/>)x", 0xFFFF0000u},
      {R"x(<rect x="20" y="20" width="10" height="10" fill="url('#a b')"/>)x", 0xFF0000FFu},
      {R"x(<rect x="20" y="20" width="10" height="10" fill="url(#a b)"/>)x", 0xFF000000u},
      {R"x(<use href="#r" x="20" y="20"/>)x", 0xFF0000FFu},
      {R"x(<use href="r" x="20" y="20"/>)x", 0u},
      {R"x(<pattern id="q" href="#p"/><rect x="20" y="20" width="10" height="10" fill="url(#q) red"/>)x", 0xFF0000FFu},
      {R"x(<pattern id="q" href="p"/><rect x="20" y="20" width="10" height="10" fill="url(#q) red"/>)x", 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto r = rtest::render_svg(doc("<defs>" + defs + "</defs>" + c.element), 200, 100);
    EXPECT_EQ(r.at(25, 25), c.at25);
  }
}

TEST(Viewports, InstancedSymbolsAndNestedSvgs) {
  // A symbol without a size fills the viewport around the use; percentages
  // inside it refer to its own viewport.
  auto sym = rtest::render_svg(doc(R"svg(<symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10" fill="blue"/></symbol>
      <use href="#s"/>)svg", 100, 100),
                               100, 100);
  EXPECT_EQ(sym.at(90, 90), 0xFF0000FFu);
  auto pct = rtest::render_svg(doc(R"svg(<symbol id="s"><rect width="50%" height="100%" fill="blue"/></symbol>
      <use href="#s" x="10" width="40" height="20"/>)svg", 100, 100),
                               100, 100);
  EXPECT_EQ(pct.at(25, 10), 0xFF0000FFu);
  EXPECT_EQ(pct.at(35, 10), 0u);  // 50% of the symbol's 40
  // A referenced svg keeps its x and y inside the use; a size on the use wins.
  auto svg = rtest::render_svg(doc(R"svg(<defs><svg id="v" x="20" y="20" width="10" height="10"><rect width="100" height="100" fill="blue"/></svg></defs>
      <use href="#v" width="30"/>)svg", 100, 100),
                               100, 100);
  EXPECT_EQ(svg.at(45, 25), 0xFF0000FFu);
  EXPECT_EQ(svg.at(55, 25), 0u);
  EXPECT_EQ(svg.at(25, 35), 0u);
  // A nested svg without a size is as large as its viewport.
  auto nested = rtest::render_svg(doc(R"svg(<svg viewBox="0 0 1 1" preserveAspectRatio="none"><rect width="1" height="1" fill="blue"/></svg>)svg", 100, 100),
                                  100, 100);
  EXPECT_EQ(nested.at(95, 95), 0xFF0000FFu);
  // One of no width or no height shows nothing; a width it cannot read is
  // as if not written.
  for (const char* size : {R"(width="0" height="50")", R"(width="50" height="-1mm")", R"(height="0")"}) {
    SCOPED_TRACE(size);
    auto empty = rtest::render_svg(
        doc(std::string("<svg ") + size + R"svg(><rect width="100" height="100" fill="blue"/></svg>)svg", 100, 100),
        100, 100);
    EXPECT_EQ(empty.at(5, 5), 0u);
  }
  for (const char* size : {R"(width="auto")", R"(width="auto" height=" AUTO ")", R"(width="wide" height="")"}) {
    SCOPED_TRACE(size);
    auto unread = rtest::render_svg(
        doc(std::string("<svg ") + size + R"svg(><rect width="100" height="100" fill="blue"/></svg>)svg", 100, 100),
        100, 100);
    EXPECT_EQ(unread.at(95, 95), 0xFF0000FFu);
    // With a viewBox, fitted to the whole viewport.
    auto fitted = rtest::render_svg(doc(std::string(R"(<svg x="20" y="20" viewBox="0 0 1 1" preserveAspectRatio="none" )") +
                                            size + R"svg(><rect width="1" height="1" fill="blue"/></svg>)svg",
                                        100, 100),
                                    100, 100);
    EXPECT_EQ(fitted.at(95, 95), 0xFF0000FFu);
    EXPECT_EQ(fitted.at(15, 50), 0u);
  }
  // So does an instance the use gives no width or no height; a use's size
  // in em is of its own font size.
  for (const char* use : {R"(href="#s" width="0" height="50")", R"(href="#v" height="-5")", R"(href="#s" width="0")"}) {
    SCOPED_TRACE(use);
    auto empty = rtest::render_svg(doc(std::string(R"svg(<symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10" fill="blue"/></symbol>
        <defs><svg id="v" viewBox="0 0 10 10"><rect width="10" height="10" fill="blue"/></svg></defs><use )svg") + use + "/>", 100, 100),
                                   100, 100);
    EXPECT_EQ(empty.at(50, 25), 0u);
  }
  auto em = rtest::render_svg(doc(R"svg(<symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10" fill="blue"/></symbol>
      <use href="#s" width="4em" height="4em" font-size="20"/>)svg", 100, 100),
                              100, 100);
  EXPECT_EQ(em.at(75, 75), 0xFF0000FFu);  // 80 x 80, not 4 x 12
  EXPECT_EQ(em.at(85, 85), 0u);
}

TEST(Markers, LengthsAndAnglesWithUnits) {
  // A marker 10 units wide written as 5% of the 200 wide viewport, turned a
  // quarter (0.25turn): its content, a bar along x, stands upright.
  auto r = rtest::render_svg(doc(R"svg(<marker id="m" markerWidth="5%" markerHeight="10" refX="0" refY="5" orient="0.25turn"
      markerUnits="userSpaceOnUse" overflow="visible"><rect y="4" width="10" height="2" fill="red"/></marker>
      <path d="M50 50 L150 50" stroke="black" marker-start="url(#m)"/>)svg"),
                             200, 100);
  EXPECT_EQ(r.at(50, 57), 0xFFFF0000u);
  EXPECT_EQ(r.at(57, 49), 0x80000000u);  // the line (half a pixel of it), not the marker
}

// refX and refY as keywords: an edge or the middle of the viewBox, or of the
// marker's own viewport without one.
TEST(Markers, ReferenceKeywordsNameTheEdgesOfTheViewBox) {
  auto r = rtest::render_svg(doc(R"svg(<marker id="a" viewBox="5 5 10 10" markerWidth="20" markerHeight="20" refX="right"
      refY=" Center " markerUnits="userSpaceOnUse"><rect x="5" y="5" width="10" height="10" fill="red"/></marker>
      <marker id="b" markerWidth="10" markerHeight="10" refX="center" refY="bottom" markerUnits="userSpaceOnUse">
      <rect width="10" height="10" fill="blue"/></marker>
      <path d="M40 50 L40 50" marker-start="url(#a)"/><path d="M150 50 L150 50" marker-start="url(#b)"/>)svg"),
                             200, 100);
  EXPECT_EQ(r.at(25, 42), 0xFFFF0000u);  // 20 x 20 from (20, 40)
  EXPECT_EQ(r.at(25, 58), 0xFFFF0000u);
  EXPECT_EQ(r.at(42, 50), 0u);
  EXPECT_EQ(r.at(146, 42), 0xFF0000FFu);  // 10 x 10 from (145, 40)
  EXPECT_EQ(r.at(154, 48), 0xFF0000FFu);
  EXPECT_EQ(r.at(150, 52), 0u);
}

// Markers at every vertex: where a subpath ends and the next one starts
// (mid markers), and a path that turns back gets the bisector of its
// opposite directions (down, for in to the right and out to the left).
// Every basic shape takes markers: a rect at its corners (with radii, at
// both ends of each corner's arc), a circle or an ellipse at its four
// extremes, turning clockwise from the rightmost.
TEST(Markers, OnRectsCirclesAndEllipses) {
  const std::string marker = R"svg(<marker id="m" markerWidth="6" markerHeight="6" refX="3" refY="3"
      markerUnits="userSpaceOnUse"><rect width="6" height="6" fill="red"/></marker>
      <marker id="arrow" markerWidth="10" markerHeight="4" refX="0" refY="2" orient="auto"
      markerUnits="userSpaceOnUse"><rect width="10" height="4" fill="blue"/></marker>)svg";
  const char* marks = R"x( marker-start="url(#m)" marker-mid="url(#m)" marker-end="url(#m)" fill="none")x";
  struct Case {
    std::string shape;
    std::vector<std::pair<int, int>> marked, unmarked;
  } cases[] = {
      {std::string("<rect x='20' y='20' width='60' height='40'") + marks + "/>",
       {{20, 20}, {80, 20}, {80, 60}, {20, 60}}, {{50, 20}, {80, 40}}},
      {std::string("<rect x='20' y='20' width='60' height='40' rx='10'") + marks + "/>",
       {{30, 20}, {70, 20}, {80, 30}, {80, 50}, {70, 60}, {20, 30}}, {{20, 20}, {80, 60}}},
      {std::string("<circle cx='100' cy='50' r='30'") + marks + "/>",
       {{130, 50}, {100, 80}, {70, 50}, {100, 20}}, {{121, 29}, {100, 50}}},
      {std::string("<ellipse cx='100' cy='50' rx='40' ry='20'") + marks + "/>",
       {{140, 50}, {100, 70}, {60, 50}, {100, 30}}, {{128, 36}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    auto r = rtest::render_svg(doc(marker + c.shape), 200, 100);
    for (auto [x, y] : c.marked) EXPECT_EQ(r.at(x, y), 0xFFFF0000u) << x << "," << y;
    for (auto [x, y] : c.unmarked) EXPECT_EQ(r.at(x, y), 0u) << x << "," << y;
  }
  // On the circle's rightmost point the start marker points down, the way
  // the outline runs from there.
  auto r = rtest::render_svg(doc(marker + "<circle cx='100' cy='50' r='30' marker-start='url(#arrow)' fill='none'/>"),
                             200, 100);
  EXPECT_EQ(r.at(130, 57), 0xFF0000FFu);
  EXPECT_EQ(r.at(137, 51), 0u);
}

TEST(Markers, EverySubpathAndTurningBack) {
  auto r = rtest::render_svg(doc(R"svg(<marker id="m" markerWidth="6" markerHeight="6" refX="3" refY="3"
      markerUnits="userSpaceOnUse"><rect width="6" height="6" fill="red"/></marker>
      <marker id="arrow" markerWidth="10" markerHeight="4" refX="0" refY="2" orient="auto" overflow="visible"
      markerUnits="userSpaceOnUse"><rect width="10" height="4" fill="blue"/></marker>
      <path d="M10 10 H40 M60 10 H90" stroke="black" marker-mid="url(#m)"/>
      <path d="M110 20 H170 Z" stroke="black" marker-mid="url(#arrow)"/>)svg"),
                             200, 100);
  EXPECT_EQ(r.at(40, 12), 0xFFFF0000u);
  EXPECT_EQ(r.at(60, 12), 0xFFFF0000u);
  EXPECT_EQ(r.at(25, 12), 0u);
  EXPECT_EQ(r.at(170, 28), 0xFF0000FFu);
  EXPECT_EQ(r.at(175, 20), 0u);
}

TEST(Markers, OverflowInheritTakesTheAncestorsValue) {
  // A 4 x 4 marker box with content reaching 10 units: clipped by default
  // and by hidden; "inherit" takes the value of the nearest ancestor that
  // declares one, or the initial visible when none does.
  struct Case {
    const char* groupAttrs;
    const char* overflow;
    bool clips;
  } cases[] = {
      {"", "", true},
      {"", R"(overflow="inherit")", false},
      {R"(overflow="hidden")", R"(overflow="inherit")", true},
      {R"(overflow="visible")", R"(style="overflow: inherit")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.groupAttrs) + " " + c.overflow);
    auto r = rtest::render_svg(doc(std::string("<g ") + c.groupAttrs + "><marker id='m' markerWidth='4' markerHeight='4' " +
                                   c.overflow +
                                   " markerUnits='userSpaceOnUse'><rect width='10' height='10' fill='red'/></marker></g>"
                                   "<path d='M50 50 L150 50' marker-start='url(#m)'/>"),
                               200, 100);
    EXPECT_EQ(r.at(52, 52), 0xFFFF0000u);
    EXPECT_EQ(r.at(57, 57), c.clips ? 0u : 0xFFFF0000u);
  }
}

// Tiles whose period is no whole number of pixels (14 units at 0.9, 12.6
// pixels) meet inside pixels, and such a pixel holds what each tile covers of
// it: a band along each tile's lower edge (units 10 to 14, pixels 9 to 12.6
// in the first tile, 21.6 to 25.2 in the second) covers 0.6 of row 12 and 0.2
// of row 25, not a whole row or none.
TEST(Patterns, TilesMeetingInsideAPixelEachCoverTheirShare) {
  auto r = rtest::render_svg(doc(R"svg(<pattern id="p" width="14" height="14" patternUnits="userSpaceOnUse">
      <rect y="10" width="14" height="4" fill="blue"/></pattern>
      <rect width="140" height="100" fill="url(#p)" transform="scale(0.9)"/>)svg"),
                             200, 100);
  auto alpha = [&](int y) { return int(r.at(5, y) >> 24); };
  EXPECT_EQ(alpha(10), 255);
  EXPECT_NEAR(alpha(12), 153, 8);
  EXPECT_EQ(alpha(13), 0);
  EXPECT_NEAR(alpha(21), 102, 8);
  EXPECT_EQ(alpha(23), 255);
  EXPECT_NEAR(alpha(25), 51, 8);
}

TEST(Patterns, UserSpaceTilesReadLengthsAndPercentages) {
  // A tile 10% of the 200 x 100 viewport wide and high (20 x 10) at 5%, 10%:
  // its content, a 10 x 10 square, repeats every 20 units from x = 10.
  auto r = rtest::render_svg(doc(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" x="5%" y="10%" width="10%" height="10%">
      <rect width="10" height="10" fill="blue"/></pattern>
      <rect width="200" height="100" fill="url(#p)"/>)svg"),
                             200, 100);
  EXPECT_EQ(r.at(12, 12), 0xFF0000FFu);
  EXPECT_EQ(r.at(25, 12), 0u);
  EXPECT_EQ(r.at(32, 15), 0xFF0000FFu);
  EXPECT_EQ(r.at(8, 12), 0u);
  // Lengths in em are of the pattern's own font size where it stands: a
  // tile 2em = 40 wide, from x = 0.5em = 10.
  auto em = rtest::render_svg(doc(R"svg(<g font-size="20"><pattern id="p" patternUnits="userSpaceOnUse" x="0.5em" width="2em" height="100">
      <rect width="10" height="100" fill="blue"/></pattern></g>
      <rect width="200" height="100" fill="url(#p)"/>)svg"),
                              200, 100);
  // (At the initial size of 12 the squares would stand at 6, 30, 54, 78.)
  for (int x : {15, 52, 95}) EXPECT_EQ(em.at(x, 50), 0xFF0000FFu) << x;
  for (int x : {8, 35, 62}) EXPECT_EQ(em.at(x, 50), 0u) << x;
}

// A pattern's href chain takes tile attributes and content from patterns
// only: an href to a group or a shape lends neither its children nor its
// width and height, and the pattern draws nothing.
TEST(Patterns, AnHrefToAnotherKindOfElementLendsNothing) {
  const std::string defs = R"svg(<defs><g id="g"><rect width="5" height="5" fill="red"/></g>
      <rect id="r" width="100" height="100" fill="none"/></defs>
      <pattern id="p3" width="10" height="10" patternUnits="userSpaceOnUse"><rect width="10" height="10" fill="blue"/></pattern>)svg";
  struct Case {
    const char* pattern;
    uint32_t at22;
  } cases[] = {
      {R"svg(<pattern id="p" xlink:href="#g" patternUnits="userSpaceOnUse" width="10" height="10"/>)svg", 0u},
      {R"svg(<pattern id="p" href="#r" patternUnits="userSpaceOnUse"><rect width="10" height="10" fill="red"/></pattern>)svg",
       0u},
      // Through a pattern the chain goes on.
      {R"svg(<pattern id="p" href="#p3" x="5"/>)svg", 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string svg = doc(defs + c.pattern + R"svg(<rect width="50" height="50" fill="url(#p)"/>)svg");
    svg.insert(4, " xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    auto r = rtest::render_svg(svg, 200, 100);
    EXPECT_EQ(r.at(2, 2), c.at22);
    EXPECT_EQ(r.at(22, 2), c.at22);
  }
}

// A pattern's and a marker's content inherit from the element that holds it
// and its ancestors, never from the element painted or marked.
TEST(Patterns, ContentInheritsFromThePatternAndItsAncestors) {
  const std::string tile = R"svg(<circle cx="10" cy="10" r="8"/>)svg";
  struct Case {
    std::string body;
    uint32_t at;
  } cases[] = {
      {R"svg(<pattern id="p" width="40" height="40" patternUnits="userSpaceOnUse" fill="blue">)svg" + tile +
           R"svg(</pattern><rect width="100" height="100" fill="url(#p)"/>)svg",
       0xFF0000FFu},
      {R"svg(<defs style="fill:blue"><pattern id="p" width="40" height="40" patternUnits="userSpaceOnUse">)svg" + tile +
           R"svg(</pattern></defs><g fill="red"><rect width="100" height="100" fill="url(#p)"/></g>)svg",
       0xFF0000FFu},
      // Through an href, from the pattern that holds the content.
      {R"svg(<pattern id="q" fill="blue">)svg" + tile +
           R"svg(</pattern><pattern id="p" xlink:href="#q" width="40" height="40" patternUnits="userSpaceOnUse" fill="red"/>
           <rect width="100" height="100" fill="url(#p)"/>)svg",
       0xFF0000FFu},
      // Nothing of the painted element.
      {R"svg(<pattern id="p" width="40" height="40" patternUnits="userSpaceOnUse">)svg" + tile +
           R"svg(</pattern><g fill="red"><rect width="100" height="100" fill="url(#p)"/></g>)svg",
       0xFF000000u},
      {R"svg(<marker id="m" fill="blue" markerWidth="20" markerHeight="20" refX="10" refY="10" markerUnits="userSpaceOnUse">
           <rect width="20" height="20"/></marker><path d="M10 10 H90" stroke="black" marker-start="url(#m)"/>)svg",
       0xFF0000FFu},
      {R"svg(<g fill="blue"><marker id="m" markerWidth="20" markerHeight="20" refX="10" refY="10" markerUnits="userSpaceOnUse">
           <rect width="20" height="20"/></marker></g><path d="M10 10 H90" stroke="black" fill="red" marker-start="url(#m)"/>)svg",
       0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string svg = doc(c.body);
    svg.insert(4, " xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    auto r = rtest::render_svg(svg, 200, 100);
    EXPECT_EQ(r.at(6, 6), c.at);
  }
}

// Text takes a pattern as a fill or a stroke, in user space or on its box;
// a server that cannot paint gives the colour after it, or nothing.
TEST(Patterns, TextIsPaintedWithAPattern) {
  if (!svgscene::shared_usable_text_engine())
    GTEST_SKIP() << "needs the corpus fonts (../shared/corpora/resvg-tests/fonts)";
  const std::string tiles = R"svg(<pattern id="u" width="4" height="4" patternUnits="userSpaceOnUse">
      <rect width="4" height="4" fill="blue"/></pattern>
      <pattern id="b" width="1" height="1"><rect width="400" height="400" fill="blue"/></pattern>
      <pattern id="z" width="0" height="4" patternUnits="userSpaceOnUse"><rect width="4" height="4" fill="red"/></pattern>)svg";
  struct Case {
    const char* paint;
    uint32_t inside;
  } cases[] = {
      {R"p(fill="url(#u)")p", 0xFF0000FFu},
      {R"p(fill="url(#b)")p", 0xFF0000FFu},
      {R"p(fill="none" stroke="url(#u)" stroke-width="200")p", 0xFF0000FFu},
      {R"p(fill="url(#z) lime")p", 0xFF00FF00u},
      {R"p(fill="url(#missing) lime")p", 0xFF00FF00u},
      {R"p(fill="url(#missing)")p", 0u},
      {R"p(fill="url(#z)")p", 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paint);
    auto r = rtest::render_svg(doc(tiles + "<text x=\"0\" y=\"90\" font-size=\"120\" " + c.paint + ">\u2588\u2588</text>"),
                               200, 100);
    EXPECT_EQ(r.at(30, 60), c.inside);
  }
}

// "isolation: isolate" in a group's style blends its content apart from the
// backdrop; as an attribute it is no property and isolates nothing.
TEST(Compositing, IsolationIsolatesAGroupOnlyAsAProperty) {
  struct Case {
    const char* group;
    uint32_t at;
  } cases[] = {
      {R"svg(<g style="isolation: ISOLATE">)svg", 0xFF0000FFu},
      {R"svg(<g isolation="isolate">)svg", 0xFF000000u},
      {R"svg(<g style="isolation:auto">)svg", 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    auto r = rtest::render_svg(doc(std::string(R"svg(<rect width="100" height="100" fill="lime"/>)svg") + c.group +
                                   R"svg(<rect width="50" height="50" fill="blue" style="mix-blend-mode:multiply"/></g>)svg"),
                               200, 100);
    EXPECT_EQ(r.at(20, 20), c.at);
    EXPECT_EQ(r.at(70, 70), 0xFF00FF00u);
  }
}

// A viewBox of zero width or height disables the rendering of the element
// it stands on: a nested svg, a symbol, a marker, a pattern (whose paint
// falls back). A negative one is in error and ignored.
TEST(Viewports, AZeroSizedViewBoxRendersNothing) {
  struct Case {
    const char* body;
    uint32_t at;
  } cases[] = {
      {R"svg(<svg width="50" height="50" viewBox="0 0 0 10"><rect width="50" height="50" fill="blue"/></svg>)svg", 0u},
      {R"svg(<svg width="50" height="50" viewBox="0 0 50 -10"><rect width="50" height="50" fill="blue"/></svg>)svg",
       0xFF0000FFu},
      {R"svg(<symbol id="s" viewBox="0 0 10 0"><rect width="50" height="50" fill="blue"/></symbol>
           <use xlink:href="#s" width="50" height="50"/>)svg",
       0u},
      {R"svg(<marker id="m" markerWidth="20" markerHeight="20" viewBox="0 0 0 0" markerUnits="userSpaceOnUse">
           <rect width="20" height="20" fill="blue"/></marker><path d="M10 10 H90" marker-start="url(#m)"/>)svg",
       0u},
      {R"svg(<pattern id="p" width="10" height="10" patternUnits="userSpaceOnUse" viewBox="0 0 0 10">
           <rect width="10" height="10" fill="red"/></pattern><rect width="50" height="50" fill="url(#p) lime"/>)svg",
       0xFF00FF00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string svg = doc(c.body);
    svg.insert(4, " xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    EXPECT_EQ(rtest::render_svg(svg, 200, 100).at(15, 15), c.at);
  }
}

// The root's viewBox as well: one of zero width or height shows nothing, a
// negative one is no viewBox, so percentages are of the width and height.
TEST(Viewports, TheRootsViewBoxWithoutAnAreaShowsNothingOrIsNone) {
  struct Case {
    const char* viewBox;
    uint32_t near, far;  // at (15, 15) and at (150, 80)
  } cases[] = {
      {"0 0 0 50", 0u, 0u},
      {"0 0 100 0", 0u, 0u},
      {"0 0 -100 50", 0xFF0000FFu, 0xFF0000FFu},
      {"0 0 100 -50", 0xFF0000FFu, 0xFF0000FFu},
      {"0 0 200 100", 0xFF0000FFu, 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewBox);
    const std::string svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" "
                                        "viewBox=\"") +
                            c.viewBox + "\"><rect width=\"100%\" height=\"100%\" fill=\"blue\"/></svg>";
    rtest::Raster r = rtest::render_svg(svg, 200, 100);
    EXPECT_EQ(r.at(15, 15), c.near);
    EXPECT_EQ(r.at(150, 80), c.far);
  }
}

// A group's bounding box (of its filter region, clip and mask units) holds
// what it renders: no child that is not displayed, no definitions inside it.
TEST(BoundingBoxUnits, AGroupsBoxLeavesOutWhatIsNotRendered) {
  const char* hidden[] = {
      R"svg(<rect x="50" y="50" width="40" height="40" display="none"/>)svg",
      R"svg(<rect x="50" y="50" width="40" height="40" style="display:none"/>)svg",
      R"svg(<defs><rect x="50" y="50" width="40" height="40"/></defs>)svg",
      R"svg(<mask id="k"><rect x="50" y="50" width="40" height="40"/></mask>)svg",
      R"svg(<clipPath id="c"><rect x="50" y="50" width="40" height="40"/></clipPath>)svg",
      R"svg(<symbol id="s"><rect x="50" y="50" width="40" height="40"/></symbol>)svg",
      // A child whose conditions fail, and the children a switch does not render.
      R"svg(<rect x="50" y="50" width="40" height="40" requiredExtensions=""/>)svg",
      R"svg(<switch><rect x="15" y="15" width="5" height="5"/><rect x="50" y="50" width="40" height="40"/></switch>)svg",
  };
  for (const char* h : hidden) {
    SCOPED_TRACE(h);
    auto r = rtest::render_svg(doc(std::string(R"svg(<filter id="f" x="0" y="0" width="1" height="1">
        <feFlood flood-color="blue"/></filter><g filter="url(#f)"><rect x="10" y="10" width="20" height="20"/>)svg") +
                                   h + "</g>"),
                               200, 100);
    EXPECT_EQ(r.at(20, 20), 0xFF0000FFu);
    EXPECT_EQ(r.at(40, 40), 0u);
  }
  // A hidden child still has its box.
  auto v = rtest::render_svg(doc(R"svg(<filter id="f" x="0" y="0" width="1" height="1"><feFlood flood-color="blue"/></filter>
      <g filter="url(#f)"><rect x="10" y="10" width="20" height="20"/>
      <rect x="50" y="50" width="40" height="40" visibility="hidden"/></g>)svg"),
                             200, 100);
  EXPECT_EQ(v.at(40, 40), 0xFF0000FFu);
}

// The transform property set by a style sheet or the style attribute stands
// above the attribute; an attribute with units is read in the CSS form.
TEST(TransformProperty, SheetsStylesAndUnits) {
  struct Case {
    const char* body;
    uint32_t at5, at25;
  } cases[] = {
      {R"svg(<style>#r{transform:translate(20px,20px)}</style><rect id="r" width="10" height="10" fill="blue" transform="translate(50 50)"/>)svg",
       0u, 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="blue" transform="translate(50 50)" style="transform: translateX(20px) translateY(20px)"/>)svg",
       0u, 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="blue" transform="translate(20px, 20px)"/>)svg", 0u, 0xFF0000FFu},
      // A value of no form leaves the attribute in force.
      {R"svg(<rect width="10" height="10" fill="blue" style="transform:translate(1em)"/>)svg", 0xFF0000FFu, 0u},
      {R"svg(<rect width="10" height="10" fill="blue" transform="translate(20 20)" style="transform:none"/>)svg",
       0xFF0000FFu, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = rtest::render_svg(prepare_svg(doc(c.body)).text, 200, 100);
    EXPECT_EQ(r.at(5, 5), c.at5);
    EXPECT_EQ(r.at(25, 25), c.at25);
  }
}

TEST(Conditions, SwitchAndSystemLanguage) {
  auto sw = rtest::render_svg(doc(R"svg(<switch>
      <!-- comments are skipped -->
      <unknown/>
      <rect width="10" height="10" fill="red" requiredExtensions="http://example.org/x"/>
      <rect width="10" height="10" fill="red" systemLanguage="ru"/>
      <rect width="10" height="10" fill="lime" systemLanguage="de, en-GB"/>
      <rect width="10" height="10" fill="red"/></switch>)svg"),
                              20, 20);
  EXPECT_EQ(sw.at(5, 5), 0xFF00FF00u);
  // The chosen child may draw nothing; the others still are not drawn.
  auto none = rtest::render_svg(doc(R"svg(<switch><rect width="10" height="10" display="none"/>
      <rect width="10" height="10" fill="red"/></switch>)svg"),
                                20, 20);
  EXPECT_EQ(none.at(5, 5), 0u);
  auto lang = rtest::render_svg(doc(R"svg(<rect width="10" height="10" fill="red" systemLanguage="fr"/>
      <rect x="10" width="10" height="10" fill="lime" systemLanguage="EN"/>)svg"),
                                20, 20);
  EXPECT_EQ(lang.at(5, 5), 0u);
  EXPECT_EQ(lang.at(15, 5), 0xFF00FF00u);
  // An empty requiredExtensions fails as a named extension does.
  auto ext = rtest::render_svg(doc(R"svg(<rect width="10" height="10" fill="red" requiredExtensions=""/>
      <switch><rect x="10" width="10" height="10" fill="red" requiredExtensions=" "/>
      <rect x="10" width="10" height="10" fill="lime"/></switch>)svg"),
                               20, 20);
  EXPECT_EQ(ext.at(5, 5), 0u);
  EXPECT_EQ(ext.at(15, 5), 0xFF00FF00u);
  // Foreign object content is not drawn, so a switch that offers it takes
  // the fallback after it; other features hold.
  auto foreign = rtest::render_svg(doc(R"svg(<switch>
      <foreignObject width="10" height="10" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Shape
        http://www.w3.org/TR/SVG11/feature#Extensibility"><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>
      <rect width="10" height="10" fill="lime"/></switch>
      <g requiredFeatures="http://www.w3.org/TR/SVG11/feature#Shape"><rect x="10" width="10" height="10" fill="lime"/></g>)svg"),
                                   20, 20);
  EXPECT_EQ(foreign.at(5, 5), 0xFF00FF00u);
  EXPECT_EQ(foreign.at(15, 5), 0xFF00FF00u);
}

// An element of another namespace is not drawn, nor anything inside it,
// even SVG's own elements; an SVG prefix draws as the plain name does.
TEST(Conditions, ElementsOfOtherNamespacesAreNotDrawn) {
  auto r = rtest::render_svg(doc(R"svg(<x:g xmlns:x="http://example.org/x"><rect width="10" height="10" fill="red"/>
      <rect xmlns="http://www.w3.org/2000/svg" x="10" width="10" height="10" fill="red"/></x:g>
      <g xmlns="http://example.org/x"><rect y="10" width="10" height="10" fill="red"/></g>
      <s:rect xmlns:s="http://www.w3.org/2000/svg" x="10" y="10" width="10" height="10" fill="lime"/>
      <g clip-path="url(#c)"><rect x="20" width="10" height="20" fill="lime"/></g>
      <clipPath id="c"><rect x="20" width="10" height="10"/><rect xmlns="http://example.org/x" x="20" y="10" width="10" height="10"/></clipPath>)svg"),
                             40, 20);
  EXPECT_EQ(r.at(5, 5), 0u);
  EXPECT_EQ(r.at(15, 5), 0u);
  EXPECT_EQ(r.at(5, 15), 0u);
  EXPECT_EQ(r.at(15, 15), 0xFF00FF00u);
  EXPECT_EQ(r.at(25, 5), 0xFF00FF00u);
  EXPECT_EQ(r.at(25, 15), 0u);
}

TEST(TransformOrigin, ReadsKeywordsLengthsAndPercentages) {
  const LengthBasis b{200, 100, 10};
  struct Case {
    const char* text;
    bool ok;
    double x, y;
  } cases[] = {
      {"center", true, 100, 50},       {"left", true, 0, 50},         {"top", true, 100, 0},
      {"right bottom", true, 200, 100}, {"bottom right", true, 200, 100}, {"center top", true, 100, 0},
      {"10px 20%", true, 10, 20},      {"25%", true, 50, 50},         {"1em 2 3", true, 10, 2},
      {" 5  6 ", true, 5, 6},          {"top 10px", false, 0, 0},     {"left right", false, 0, 0},
      {"1 2 3%", false, 0, 0},         {"1 2 3 4", false, 0, 0},      {"", false, 0, 0},
      {"middle", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double x = -1, y = -1;
    ASSERT_EQ(read_transform_origin(c.text, b, x, y), c.ok);
    if (c.ok) {
      EXPECT_NEAR(x, c.x, 1e-9);
      EXPECT_NEAR(y, c.y, 1e-9);
    }
  }
}

TEST(TransformOrigin, TurnsShapesClipPathsAndGradientsAboutIt) {
  // Scaled by 2 about the viewport's centre (100, 50): the 40 x 40 square at
  // (80, 30) covers 60..140 x 10..90 (about the user-space origin it would lie
  // at 160..240 x 60..140). A style declaration beats the attribute.
  auto shape = rtest::render_svg(
      doc(R"svg(<rect x="80" y="30" width="40" height="40" fill="blue" transform="scale(2)" transform-origin="center"/>
      <rect x="0" y="0" width="10" height="10" fill="red" transform="scale(2)" transform-origin="left top"
            style="transform-origin: 100px 100px"/>)svg"),
      200, 100);
  EXPECT_EQ(shape.at(62, 12), 0xFF0000FFu);
  EXPECT_EQ(shape.at(138, 88), 0xFF0000FFu);
  EXPECT_EQ(shape.at(5, 5), 0u);  // the red square lies at -100..-80
  // A clip path's transform turns about the origin too: the clip square
  // 0..50 scaled by 2 about (50, 50) clips to -50..50.
  auto clip = rtest::render_svg(doc(R"svg(<clipPath id="c" transform="scale(2)" transform-origin="50 50">
      <rect width="50" height="50"/></clipPath>
      <rect width="200" height="100" fill="blue" clip-path="url(#c)"/>)svg"),
                                200, 100);
  EXPECT_EQ(clip.at(5, 5), 0xFF0000FFu);
  EXPECT_EQ(clip.at(45, 45), 0xFF0000FFu);
  EXPECT_EQ(clip.at(55, 45), 0u);
  // In bounding-box units the origin is in the box's units, its keywords of
  // the unit box: scale(0.5) about the centre runs the ramp over 0.25..0.75
  // of the box, so its middle is half grey (about the corner it would be
  // white there).
  auto grad = rtest::render_svg(doc(R"svg(<linearGradient id="g" gradientTransform="scale(0.5)" transform-origin="center">
      <stop offset="0" stop-color="black"/><stop offset="1" stop-color="white"/></linearGradient>
      <rect width="100" height="100" fill="url(#g)"/>)svg"),
                                200, 100);
  EXPECT_NEAR(int(grad.at(50, 50) & 0xFF), 128, 4);
  EXPECT_EQ(grad.at(10, 50), 0xFF000000u);
}

// transform-box fill-box (and content-box) takes the origin of the
// element's own box: keywords and percentages of its size, lengths from its
// corner; a group's box is that of the shapes it holds. view-box, the
// initial value, keeps the viewport's. The property comes from the style or
// a sheet; editing reads the same origin.
TEST(TransformOrigin, FillBoxTakesTheElementsOwnBox) {
  struct Case {
    const char* body;
    int x, y;  // inside what is drawn
    int outX, outY;  // outside it
  } cases[] = {
      // scale(0.5) about the box's centre (40, 40): 30..50; about the
      // viewport's (100, 50) it would be 60..80 x 35..45.
      {R"svg(<rect x="20" y="20" width="40" height="40" fill="blue" transform="scale(0.5)"
             style="transform-box:fill-box;transform-origin:50% 50%"/>)svg",
       32, 32, 65, 40},
      {R"svg(<rect x="20" y="20" width="40" height="40" fill="blue" transform="scale(0.5)"
             style="transform-box:view-box;transform-origin:50% 50%"/>)svg",
       65, 40, 32, 32},
      // A quarter turn about 10px 10px from the box's corner, (30, 30):
      // 0..40 x 20..60 (about (10, 10) it would leave the picture).
      {R"svg(<rect x="20" y="20" width="40" height="40" fill="blue" transform="rotate(90)"
             style="transform-box: Content-Box; transform-origin:10px 10px"/>)svg",
       5, 40, 45, 25},
      // A group's box spans its shapes, 100..160 x 20..60: scale(2) about
      // its left top corner covers 100..220 x 20..100.
      {R"svg(<g transform="scale(2)" style="transform-box:fill-box;transform-origin:left top">
             <rect x="100" y="20" width="20" height="40" fill="blue"/>
             <rect x="140" y="20" width="20" height="40" fill="blue"/></g>)svg",
       105, 90, 95, 25},
      {R"svg(<style>rect{transform-box:fill-box}</style><rect x="20" y="20" width="40" height="40" fill="blue"
             transform="scale(0.5)" transform-origin="center"/>)svg",
       32, 32, 65, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = rtest::render_svg(prepare_svg(doc(c.body)).text, 200, 100);
    EXPECT_EQ(r.at(c.x, c.y), 0xFF0000FFu);
    EXPECT_EQ(r.at(c.outX, c.outY), 0u);
  }
  Document d = parse_svg(doc(R"svg(<rect x="20" y="20" width="40" height="40" transform="scale(0.5)"
      style="transform-box:fill-box;transform-origin:50% 50%"/>)svg"));
  const Node* svg = nullptr;
  for (const Node& n : d.root.children)
    if (n.is_element()) svg = &n;
  ASSERT_NE(svg, nullptr);
  const Node* rect = nullptr;
  for (const Node& n : svg->children)
    if (n.is_element()) rect = &n;
  ASSERT_NE(rect, nullptr);
  const Point corner = drawn_node_transform(*rect, svg, svg).apply(20, 20);
  EXPECT_NEAR(corner.x, 30, 1e-9);
  EXPECT_NEAR(corner.y, 30, 1e-9);
}

// transform-box stroke-box (and border-box) takes the origin of the box
// grown by the stroke the element (or what a group holds) paints, its own or
// inherited; an image's fill-box is its x, y, width and height, a use's the
// box of its target under the target's transform, before the use's x and
// y. Editing reads the same origin.
TEST(TransformOrigin, StrokeBoxImagesAndUsesTakeTheirOwnBoxes) {
  const std::string blue =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAD0lEQVR4nGNgYPgPRmAKABf2A/1+6zfzAAAAAElFTkSuQmCC";
  // A 40 x 40 square at (20, 20) under a stroke of 20, halved about the
  // bottom right corner of its stroke box (70, 70): 40..70; of its fill box
  // (60, 60) it would be 35..65, of the viewport's far off.
  const std::string square = R"svg(<rect x="20" y="20" width="40" height="40" fill="blue" transform="scale(0.5)")svg";
  const std::string corner = R"svg( transform-origin="100% 100%")svg";
  struct Case {
    std::string body;
    int x, y;        // inside what is drawn
    int outX, outY;  // outside it
  } cases[] = {
      {square + R"svg( stroke="blue" stroke-width="20" style="transform-box:stroke-box")svg" + corner + "/>", 67, 67,
       37, 37},
      {square + R"svg( stroke="blue" stroke-width="20" style="transform-box:Border-Box")svg" + corner + "/>", 67, 67,
       37, 37},
      {R"svg(<g stroke="blue" stroke-width="20">)svg" + square + R"svg( style="transform-box:stroke-box")svg" + corner +
           "/></g>",
       67, 67, 37, 37},
      // No stroke painted: the fill box, 40..60 (with the stroke's width it
      // would be 45..65).
      {square + R"svg( stroke="none" stroke-width="20" style="transform-box:stroke-box")svg" + corner + "/>", 42, 42,
       63, 63},
      // A group's stroke box spans 30..160 x 10..80: its first rect's stroke
      // (30..110 x 10..50) halved about (30, 80) covers 30..70 x 45..65.
      {R"svg(<g transform="scale(0.5)" style="transform-box:stroke-box" transform-origin="0% 100%">
             <rect x="40" y="20" width="60" height="20" fill="blue" stroke="blue" stroke-width="20"/>
             <rect x="140" y="60" width="20" height="20" fill="blue"/></g>)svg",
       32, 50, 72, 50},
      // An image 40 x 20 at (20, 20) a quarter turn about (60, 40): 60..80 x 0..40.
      {R"svg(<image x="20" y="20" width="40" height="20" preserveAspectRatio="none" href=")svg" + blue +
           R"svg(" transform="rotate(90)" style="transform-box:fill-box")svg" + corner + "/>",
       70, 20, 30, 30},
      // A use at (50, 50) of a 40 x 20 rect at (10, 10), a quarter turn about
      // its target's corner (50, 30): 0..20 x 40..80 (about (100, 80), the
      // box moved by x and y, 100..120 x 40..80).
      {R"svg(<defs><rect id="r" x="10" y="10" width="40" height="20" fill="blue"/></defs>
             <use href="#r" x="50" y="50" transform="rotate(90)" style="transform-box:fill-box")svg" + corner + "/>",
       10, 60, 110, 60},
      // Its stroke box (0..60 x 0..40), halved about (60, 40): 55..85 x 45..65
      // (about the fill box's corner, 50..80 x 40..60).
      {R"svg(<defs><rect id="r" x="10" y="10" width="40" height="20" fill="blue" stroke="blue" stroke-width="20"/>
             </defs><use href="#r" x="50" y="50" transform="scale(0.5)" style="transform-box:stroke-box")svg" +
           corner + "/>",
       83, 63, 52, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = rtest::render_svg(doc(c.body), 200, 100);
    EXPECT_EQ(r.at(c.x, c.y), 0xFF0000FFu);
    EXPECT_EQ(r.at(c.outX, c.outY), 0u);
  }
  // Editing reads the origin alike: the drawn world of the square under an
  // inherited stroke and of the use.
  Scene scene(parse_svg(doc(R"svg(<g stroke="blue" stroke-width="20"><rect id="s" x="20" y="20" width="40" height="40"
      transform="scale(0.5)" style="transform-box:stroke-box" transform-origin="100% 100%"/></g>
      <defs><rect id="r" x="10" y="10" width="40" height="20"/></defs>
      <use id="u" href="#r" x="50" y="50" transform="rotate(90)" style="transform-box:fill-box"
      transform-origin="100% 100%"/>)svg")));
  auto nid = [&](const char* id) {
    const Node* n = find_by_id(scene.root(), id);
    return n ? n->nid : 0;
  };
  const Point s = drawn_world_transform(scene, nid("s")).apply(10, 10);
  EXPECT_NEAR(s.x, 40, 1e-9);
  EXPECT_NEAR(s.y, 40, 1e-9);
  const Point u = drawn_world_transform(scene, nid("u")).apply(50, 30);
  EXPECT_NEAR(u.x, 50, 1e-9);
  EXPECT_NEAR(u.y, 30, 1e-9);
}

TEST(BoundingBoxUnits, ABoxWithoutWidthOrHeightLaysOutNoServerMaskOrClip) {
  const std::string defs = R"svg(<linearGradient id="lg"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#f10"/></linearGradient>
      <radialGradient id="rg"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#f10"/></radialGradient>
      <linearGradient id="user" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="blue"/><stop offset="1" stop-color="blue"/></linearGradient>
      <linearGradient id="one"><stop offset="0" stop-color="blue"/></linearGradient>
      <mask id="m"><rect width="200" height="100" fill="white"/></mask>
      <mask id="um" maskUnits="userSpaceOnUse"><rect width="200" height="100" fill="white"/></mask>
      <clipPath id="c" clipPathUnits="objectBoundingBox"><rect x="-1" y="-1" width="3" height="3"/></clipPath>
      <pattern id="pc" width="20" height="20" patternUnits="userSpaceOnUse" patternContentUnits="objectBoundingBox">
        <rect width="1" height="1" fill="red"/></pattern>)svg";
  struct Case {
    const char* shapes;
    int x, y;
    uint32_t want;
  } cases[] = {
      // A horizontal or a vertical line with a gradient in bounding-box units: its fallback, or nothing.
      {R"svg(<line x1="20" y1="50" x2="180" y2="50" stroke="url(#lg)" stroke-width="6"/>)svg", 100, 50, 0u},
      {R"svg(<path d="M100 10V90" stroke="url(#rg)" stroke-width="6"/>)svg", 100, 50, 0u},
      {R"svg(<line x1="20" y1="50" x2="180" y2="50" stroke="url(#lg) green" stroke-width="6"/>)svg", 100, 50, 0xFF008000u},
      // The same gradient still paints a shape with an area, also when the
      // line without one drew first from the same shader.
      {R"svg(<line x1="20" y1="50" x2="180" y2="50" stroke="url(#lg)" stroke-width="6"/>
          <rect x="60" y="20" width="20" height="20" fill="url(#lg)"/>)svg", 70, 30, 0xFFFF0800u},
      // User-space units and a single stop need no box.
      {R"svg(<line x1="20" y1="50" x2="180" y2="50" stroke="url(#user)" stroke-width="6"/>)svg", 100, 50, 0xFF0000FFu},
      {R"svg(<line x1="20" y1="50" x2="180" y2="50" stroke="url(#one)" stroke-width="6"/>)svg", 100, 50, 0xFF0000FFu},
      // A mask in bounding-box units has no region on such a line: nothing
      // of the line is kept; in user-space units the line shows.
      {R"svg(<line x1="0" y1="50" x2="200" y2="50" stroke="green" stroke-width="6" mask="url(#m)"/>)svg", 100, 50, 0u},
      {R"svg(<line x1="0" y1="50" x2="200" y2="50" stroke="green" stroke-width="6" mask="url(#um)"/>)svg", 100, 50,
       0xFF008000u},
      {R"svg(<rect x="10" y="10" width="50" height="50" fill="green" mask="url(#m)"/>)svg", 30, 30, 0xFF008000u},
      // So has a clip path in bounding-box units.
      {R"svg(<line x1="0" y1="50" x2="200" y2="50" stroke="green" stroke-width="6" clip-path="url(#c)"/>)svg", 100, 50, 0u},
      {R"svg(<rect x="10" y="10" width="50" height="50" fill="green" clip-path="url(#c)"/>)svg", 30, 30, 0xFF008000u},
      // A pattern's content in bounding-box units is not laid out on it
      // either, whatever the units of its tiles: the fallback paints.
      {R"svg(<line x1="100" y1="0" x2="100" y2="100" stroke="url(#pc) green" stroke-width="6"/>)svg", 100, 50,
       0xFF008000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shapes);
    const uint32_t got = rtest::render_svg(doc(defs + c.shapes), 200, 100).at(c.x, c.y);
    if (c.want == 0) {
      EXPECT_EQ(got >> 24, 0u);
    } else {
      EXPECT_EQ(got >> 24, 0xFFu);
      for (int shift : {0, 8, 16}) EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.want >> shift) & 0xFF), 3);
    }
  }
}

// A gradient or pattern transform without an inverse lays out no server:
// the shape takes its fallback colour, or nothing when none is written.
TEST(PaintServers, ATransformWithoutAnInverseLaysOutNoServer) {
  const std::string defs = R"svg(<linearGradient id="lg" gradientTransform="scale(0)"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
      <linearGradient id="one" gradientTransform="matrix(1 2 2 4 0 0)"><stop offset="0" stop-color="red"/></linearGradient>
      <radialGradient id="rg" gradientTransform="scale(0 1)"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></radialGradient>
      <radialGradient id="byHref" xlink:href="#rg"/>
      <linearGradient id="turned" gradientTransform="rotate(90)"><stop offset="0" stop-color="blue"/><stop offset="1" stop-color="blue"/></linearGradient>
      <pattern id="p" width="10" height="10" patternUnits="userSpaceOnUse" patternTransform="scale(0)"><rect width="10" height="10" fill="red"/></pattern>
      <pattern id="skewed" width="10" height="10" patternUnits="userSpaceOnUse" patternTransform="skewX(30)"><rect width="10" height="10" fill="blue"/></pattern>)svg";
  struct Case {
    const char* paint;
    uint32_t want;
  } cases[] = {
      {"url(#lg) green", 0xFF008000u},     {"url(#lg)", 0u},
      {"url(#one) green", 0xFF008000u},    {"url(#byHref) green", 0xFF008000u},
      {"url(#p) green", 0xFF008000u},      {"url(#p)", 0u},
      {"url(#turned) green", 0xFF0000FFu}, {"url(#skewed) green", 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    for (const char* prop : {"fill", "stroke"}) {
      const std::string shape = std::string(R"(<rect x="40" y="20" width="120" height="60" )") +
                                (prop[0] == 'f' ? "" : R"(fill="none" stroke-width="20" )") + prop + "=\"" +
                                c.paint + "\"/>";
      SCOPED_TRACE(shape);
      const std::string svg = doc(defs + shape);
      const uint32_t got =
          rtest::render_svg(svg.substr(0, 4) + R"( xmlns:xlink="http://www.w3.org/1999/xlink")" + svg.substr(4), 200,
                            100)
              .at(prop[0] == 'f' ? 100 : 40, 50);
      if (c.want == 0) {
        EXPECT_EQ(got >> 24, 0u);
      } else {
        EXPECT_EQ(got >> 24, 0xFFu);
        for (int shift : {0, 8, 16}) EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.want >> shift) & 0xFF), 3);
      }
    }
  }
}

// "overflow: inherit" on a nested svg takes its parent's value (a nested
// svg that declares none is hidden, anything else visible); on an instanced
// symbol, the use element's.
TEST(Viewports, OverflowInheritTakesTheParentsValue) {
  const std::string content = R"(<rect x="-20" y="-20" width="60" height="60" fill="blue"/>)";
  struct Case {
    const char* svg;
    bool clips;
  } cases[] = {
      {R"(<g overflow="visible"><svg x="40" y="40" width="20" height="20" overflow="inherit">%</svg></g>)", false},
      {R"(<g><svg x="40" y="40" width="20" height="20" style="overflow: inherit">%</svg></g>)", false},
      {R"(<g overflow="hidden"><svg x="40" y="40" width="20" height="20" overflow="inherit">%</svg></g>)", true},
      {R"(<svg width="200" height="100"><svg x="40" y="40" width="20" height="20" overflow="inherit">%</svg></svg>)", true},
      {R"(<svg width="200" height="100" overflow="auto"><svg x="40" y="40" width="20" height="20" overflow="inherit">%</svg></svg>)", false},
      {R"(<symbol id="s" overflow="inherit">%</symbol><use href="#s" x="40" y="40" width="20" height="20" overflow="visible"/>)", false},
      {R"(<symbol id="s" overflow="inherit">%</symbol><use href="#s" x="40" y="40" width="20" height="20"/>)", false},
      {R"(<symbol id="s">%</symbol><use href="#s" x="40" y="40" width="20" height="20" overflow="visible"/>)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    std::string body = c.svg;
    body.replace(body.find('%'), 1, content);
    auto r = rtest::render_svg(doc(body), 200, 100);
    EXPECT_EQ(r.at(45, 45), 0xFF0000FFu);
    EXPECT_EQ(r.at(35, 35), c.clips ? 0u : 0xFF0000FFu);
  }
}

// An instanced svg or symbol composites as it would where it stands: its own
// mask, clip path and filter hold for its content (the filter's result not
// cut at the viewport), placed with the instance.
TEST(Viewports, AnInstanceKeepsItsOwnMaskClipAndFilter) {
  const std::string defs = R"svg(<defs><mask id="m"><circle cx="50" cy="50" r="40" fill="white"/></mask>
      <clipPath id="c"><circle cx="50" cy="50" r="40"/></clipPath>
      <filter id="f"><feFlood flood-color="blue"/></filter></defs>)svg";
  for (const char* ref : {R"x(<svg id="s" width="100" height="100" mask="url(#m)">)x",
                          R"x(<svg id="s" width="100" height="100" clip-path="url(#c)">)x",
                          R"x(<symbol id="s" width="100" height="100" mask="url(#m)">)x"}) {
    SCOPED_TRACE(ref);
    const std::string close = std::string(ref).rfind("<svg", 0) == 0 ? "</svg>" : "</symbol>";
    auto r = rtest::render_svg(doc(defs + "<defs>" + ref + R"svg(<rect width="100" height="100" fill="blue"/>)svg" +
                                       close + R"svg(</defs><use href="#s" x="50" y="50"/>)svg",
                                   200, 200),
                               200, 200);
    EXPECT_EQ(r.at(100, 100), 0xFF0000FFu);
    EXPECT_EQ(r.at(55, 55), 0u);  // in the square, outside the circle
    EXPECT_EQ(r.at(25, 25), 0u);  // where the element itself would stand
  }
  auto f = rtest::render_svg(doc(defs + R"svg(<defs><svg id="s" width="100" height="100" filter="url(#f)">
      <rect width="100" height="100" fill="red"/></svg></defs><use href="#s" x="50" y="50"/>)svg",
                                 200, 200),
                             200, 200);
  EXPECT_EQ(f.at(100, 100), 0xFF0000FFu);
  EXPECT_EQ(f.at(45, 45), 0xFF0000FFu);  // the filter region, past the viewport
  EXPECT_EQ(f.at(35, 35), 0u);
}

// A clipped miter runs on past the limit to the line across the bisector at
// miterLimit half-widths from the vertex, where a miter bevels; "arcs" draws
// as a miter, and a word the property does not know leaves the inherited join.
// A limit under 1 is 1.
TEST(StrokeJoins, MiterClipCutsAtTheLimitWhereAMiterBevels) {
  // A spike with its vertex at (100, 40), 20 wide: the miter's tip would be
  // at y 5.2 (3.48 half-widths out), a clip at limit 2 at y 20 and at limit 3
  // at y 10, a round join at 30 and the bevel at 37.1.
  struct Case {
    const char* group;
    const char* path;
    double limit;
    bool at15, at24, at32;
  } cases[] = {
      {"miter", "miter-clip", 2, false, true, true},  {"miter", "miter", 2, false, false, false},
      {"miter", "miter", 4, true, true, true},        {"miter", "arcs", 2, false, false, false},
      {"miter", " MITER-CLIP ", 3, true, true, true}, {"bevel", "miter-clip", 1, false, false, true},
      {"round", "foo", 2, false, false, true},        {"miter-clip", "inherit", 2, false, true, true},
      // under 1 every join bevels (not the initial 4); a negative limit is ignored
      {"miter", "miter", 0.5, false, false, false},   {"miter", "miter", 0, false, false, false},
      {"miter", "miter", -1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " / " + c.path + " / " + std::to_string(c.limit));
    auto r = rtest::render_svg(doc("<g stroke-linejoin=\"" + std::string(c.group) +
                                   "\"><path d=\"M 85 90 L 100 40 L 115 90\" fill=\"none\" stroke=\"blue\" "
                                   "stroke-width=\"20\" stroke-miterlimit=\"" +
                                   std::to_string(c.limit) + "\" stroke-linejoin=\"" + c.path + "\"/></g>"),
                               200, 100);
    EXPECT_EQ(r.at(100, 15) == 0xFF0000FFu, c.at15);
    EXPECT_EQ(r.at(100, 24) == 0xFF0000FFu, c.at24);
    EXPECT_EQ(r.at(100, 32) == 0xFF0000FFu, c.at32);
    EXPECT_EQ(r.at(100, 45), 0xFF0000FFu);
  }
  // Turning straight back, the clipped miter stands the limit ahead of the
  // vertex; a miter has nothing there.
  for (const char* join : {"miter-clip", "miter"}) {
    SCOPED_TRACE(join);
    auto r = rtest::render_svg(doc(std::string("<path d=\"M 50 90 L 50 50 L 50 90\" fill=\"none\" stroke=\"blue\" "
                                               "stroke-width=\"10\" stroke-miterlimit=\"2\" stroke-linejoin=\"") +
                                   join + "\"/>"),
                               200, 100);
    EXPECT_EQ(r.at(50, 43) == 0xFF0000FFu, std::string(join) == "miter-clip");
    EXPECT_EQ(r.at(50, 37), 0u);
    EXPECT_EQ(r.at(50, 60), 0xFF0000FFu);
  }
}

// A cap the property does not know leaves the inherited one; keywords are
// read in any case.
TEST(StrokeCaps, AWordThatIsNoCapLeavesTheInheritedOne) {
  struct Case {
    const char* group;
    const char* path;
    bool past, corner;  // painted half a width past the end; at the corner a square reaches
  } cases[] = {
      {"round", "bogus", true, false}, {"square", "bogus", true, true}, {"square", "ROUND", true, false},
      {"round", "butt", false, false}, {"round", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " / " + c.path);
    auto r = rtest::render_svg(doc(std::string("<g stroke-linecap=\"") + c.group +
                                   "\"><path d=\"M 50 50 H 150\" stroke=\"blue\" stroke-width=\"20\" stroke-linecap=\"" +
                                   c.path + "\"/></g>"),
                               200, 100);
    EXPECT_EQ(r.at(155, 50) == 0xFF0000FFu, c.past);
    EXPECT_EQ(r.at(158, 42) == 0xFF0000FFu, c.corner);
  }
}

// The root's background-color, declared in its style or by a sheet, fills
// its viewBox (or its width and height) under the drawing; a nested svg's
// does not, nor does an attribute of that name.
TEST(RootElement, BackgroundColourFillsTheViewport) {
  const std::string rect = R"(<rect x="20" y="20" width="40" height="40" fill="#008000"/>)";
  struct Case {
    std::string svg;
    uint32_t corner, inside;
  } cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" style="Background-Color: #0000ff" viewBox="0 0 100 100">)" + rect +
           "</svg>",
       0xFF0000FFu, 0xFF008000u},
      // The viewBox's box, in user units (where the test draws them): from
      // -50 to 50, so not at (5, 95).
      {R"(<svg xmlns="http://www.w3.org/2000/svg" style="background-color:red" viewBox="-50 -50 100 100">)" + rect +
           "</svg>",
       0u, 0xFF008000u},
      {prepare_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
                   R"(<style>svg{background-color:blue}</style>)" +
                   rect + "</svg>")
           .text,
       0xFF0000FFu, 0xFF008000u},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" background-color="blue" viewBox="0 0 100 100">)" + rect + "</svg>",
       0u, 0xFF008000u},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><svg style="background-color:blue">)" + rect +
           "</svg></svg>",
       0u, 0xFF008000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    auto r = rtest::render_svg(c.svg, 100, 100);
    EXPECT_EQ(r.at(5, 95), c.corner);
    EXPECT_EQ(r.at(30, 30), c.inside);
  }
  EXPECT_EQ(rtest::render_svg(cases[1].svg, 100, 100).at(45, 5), 0xFFFF0000u);
}

TEST(Display, TheAttributeIsReadAsACssKeyword) {
  // Blanks around the keyword and its case do not matter, in the attribute
  // as in a sheet; a value with more in it is no keyword and leaves the
  // element drawn.
  struct Case {
    std::string body;
    uint32_t at;
  } cases[] = {
      {R"(<rect width="10" height="10" fill="blue" display="NONE"/>)", 0u},
      {R"(<rect width="10" height="10" fill="blue" display=" none	"/>)", 0u},
      {R"(<style>rect{display:None}</style><rect width="10" height="10" fill="blue"/>)", 0u},
      {R"(<rect width="10" height="10" fill="blue" display="none inline"/>)", 0xFF0000FFu},
      {R"(<rect width="10" height="10" fill="blue" display="inline"/>)", 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(rtest::render_svg(prepare_svg(doc(c.body)).text, 20, 20).at(5, 5), c.at);
  }
}

TEST(Display, AUseOfANestedSvgNotDisplayedDrawsNothing) {
  // display none holds for the svg the use names, as for any element; a
  // symbol, never drawn but through its uses, is drawn so whatever it says.
  auto svg = rtest::render_svg(doc(R"svg(<svg id="v" display="none"><rect width="10" height="10" fill="blue"/></svg>
      <use href="#v" x="20"/><use href="#s" x="40"/>
      <symbol id="s" display="none"><rect width="10" height="10" fill="blue"/></symbol>)svg"),
                               60, 20);
  EXPECT_EQ(svg.at(5, 5), 0u);
  EXPECT_EQ(svg.at(25, 5), 0u);
  EXPECT_EQ(svg.at(45, 5), 0xFF0000FFu);
}

TEST(PresentationAttributes, AValueMarkedImportantIsNotGiven) {
  // "!important" belongs to declarations; in an attribute the value is in
  // error and the property takes what it would without it: the inherited
  // fill, the initial stroke width of 1.
  auto r = rtest::render_svg(doc(R"svg(<g fill="blue"><rect width="10" height="10" fill="red !important"/></g>
      <rect x="30.5" y="0.5" width="20" height="10" fill="none" stroke="blue" stroke-width="8 ! IMPORTANT"/>)svg"),
                             60, 20);
  EXPECT_EQ(r.at(5, 5), 0xFF0000FFu);
  EXPECT_EQ(r.at(40, 0), 0xFF0000FFu);
  EXPECT_EQ(r.at(40, 3), 0u);  // 1 wide, not 8
  // In a style attribute it still ranks the declaration.
  auto styled = rtest::render_svg(
      prepare_svg(doc(R"svg(<style>rect{fill:red}</style><rect width="10" height="10" style="fill:blue !important"/>)svg"))
          .text,
      20, 20);
  EXPECT_EQ(styled.at(5, 5), 0xFF0000FFu);
}

TEST(Transforms, AListInErrorTransformsNothing) {
  // A 10 × 10 square moved by a list that reads lands at (50, 50); one in
  // error (junk after it, a separator too many, a count of numbers the
  // transform does not take) leaves it where it stands.
  struct Case {
    const char* list;
    bool moved;
  } cases[] = {
      {"translate(50 50)", true},         {" translate(50) , translate(0,50) ", true},
      {"translate(25 25)scale(1)translate(25 25)", true},
      {"matrix(1 0 0 1 50 50)", true},    {"rotate(0) translate(50 50)", true},
      {"translate(50 50) foo", false},    {",translate(50 50)", false},
      {"translate(50 50),", false},       {"translate(50,,50)", false},
      {"translate(50, 50,)", false},      {"translate(50 50) scale()", false},
      {"matrix(1 0 0 1 50)", false},      {"rotate(0 50) translate(50 50)", false},
      {"Translate(50 50)", false},        {"translate(50 50", false},
      {"translate(50 50) !important", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    auto r = rtest::render_svg(
        doc(std::string(R"(<rect width="10" height="10" fill="blue" transform=")") + c.list + "\"/>"), 100, 100);
    EXPECT_EQ(r.at(55, 55), c.moved ? 0xFF0000FFu : 0u);
    EXPECT_EQ(r.at(5, 5), c.moved ? 0u : 0xFF0000FFu);
  }
  // So do a pattern's and a gradient's: the tile and the ramp stay
  // untransformed.
  auto servers = rtest::render_svg(doc(R"svg(
      <pattern id="p" width="20" height="20" patternUnits="userSpaceOnUse" patternTransform="translate(10 0) x">
        <rect width="10" height="20" fill="blue"/></pattern>
      <linearGradient id="g" gradientUnits="userSpaceOnUse" x2="100" gradientTransform="scale(-1 1) junk">
        <stop offset="0.5" stop-color="blue"/><stop offset="0.5" stop-color="lime"/></linearGradient>
      <rect width="40" height="10" fill="url(#p)"/><rect y="20" width="100" height="10" fill="url(#g)"/>)svg"),
                                   100, 40);
  EXPECT_EQ(servers.at(5, 5), 0xFF0000FFu);
  EXPECT_EQ(servers.at(15, 5), 0u);
  EXPECT_EQ(servers.at(25, 25), 0xFF0000FFu);
  EXPECT_EQ(servers.at(75, 25), 0xFF00FF00u);
}

TEST(Viewports, ClipEdgesTurnedWithTheCanvasAreSmooth) {
  // A square wider than its viewport, turned: where the viewport's edge
  // cuts it, the pixels the edge crosses are covered in part (the clip
  // was drawn on whole pixels, leaving a staircase of solid ones).
  const char* bodies[] = {
      R"svg(<g transform="rotate(30 50 50)"><svg x="20" y="20" width="60" height="60">
         <rect x="-50" y="-50" width="200" height="200" fill="blue"/></svg></g>)svg",
      R"svg(<symbol id="s"><rect x="-50" y="-50" width="200" height="200" fill="blue"/></symbol>
         <g transform="rotate(30 50 50)"><use href="#s" x="20" y="20" width="60" height="60"/></g>)svg",
      R"svg(<marker id="m" markerWidth="60" markerHeight="60" refX="30" refY="30" orient="auto" markerUnits="userSpaceOnUse">
         <rect x="-50" y="-50" width="200" height="200" fill="blue"/></marker>
         <path d="M 50 50 L 90 73.1" marker-start="url(#m)"/>)svg",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto r = rtest::render_svg(doc(body, 100, 100), 100, 100);
    int partial = 0, solid = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const uint32_t a = r.at(x, y) >> 24;
        partial += a > 0 && a < 255;
        solid += a == 255;
      }
    EXPECT_GT(solid, 3000);    // the viewport's 3,600 pixels, less its edge
    EXPECT_GT(partial, 150);   // its edge of 240 pixels, in the most part
  }
  // Level edges stay on whole pixels.
  auto level = rtest::render_svg(doc(R"svg(<svg x="20" y="20" width="60" height="60">
      <rect x="-50" y="-50" width="200" height="200" fill="blue"/></svg>)svg", 100, 100), 100, 100);
  EXPECT_EQ(level.at(20, 50), 0xFF0000FFu);
  EXPECT_EQ(level.at(19, 50), 0u);
}

TEST(Markers, TheMarkersOwnOpacityClipPathAndMaskHoldForItsContent) {
  // A 20 × 20 marker at (30, 50) holding a blue square: its opacity fades
  // the whole content once (the two overlapping squares do not add up), its
  // clip path and mask keep the left half.
  const std::string content = R"(<rect width="20" height="20" fill="blue"/><rect width="20" height="20" fill="blue"/>)";
  struct Case {
    std::string marker;
    uint32_t left, right;
  } cases[] = {
      {R"(opacity="0.5")", 0x80000080u, 0x80000080u},  // premultiplied
      {R"x(clip-path="url(#c)")x", 0xFF0000FFu, 0u},
      {R"x(mask="url(#k)")x", 0xFF0000FFu, 0u},
      {"", 0xFF0000FFu, 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    auto r = rtest::render_svg(
        doc(R"x(<clipPath id="c"><rect width="10" height="20"/></clipPath>
            <mask id="k" maskUnits="userSpaceOnUse" x="0" y="0" width="10" height="20"><rect width="10" height="20" fill="white"/></mask>
            <marker id="m" markerWidth="20" markerHeight="20" refX="10" refY="10" markerUnits="userSpaceOnUse" )x" +
            c.marker + ">" + content + R"x(</marker><path d="M 30 50 L 170 50" marker-start="url(#m)"/>)x"),
        200, 100);
    const uint32_t left = r.at(24, 44), right = r.at(36, 44);
    EXPECT_NEAR(double(left >> 24), double(c.left >> 24), 2);
    EXPECT_NEAR(double(left & 0xFF), double(c.left & 0xFF), 2);
    EXPECT_NEAR(double(right >> 24), double(c.right >> 24), 2);
    EXPECT_NEAR(double(right & 0xFF), double(c.right & 0xFF), 2);
  }
}

TEST(CssDeclarations, AColourOfNoFormLeavesThePresentationAttributeInForce) {
  // A declaration whose value the property cannot take is dropped, in a
  // style attribute and in a sheet alike: the attribute's fill counts, not
  // the initial black. The end of a style attribute closes what it left open.
  struct Case {
    const char* body;
    uint32_t at5;
  } cases[] = {
      {R"svg(<rect width="10" height="10" fill="blue" style="fill: rgb(255, 0)"/>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="blue" style="fill: 12px"/>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="blue" style="fill: rgb(255 0 0)x"/>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="blue" style="fill: hsl(0, 100%)"/>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="blue" style="fill: rgb(255, 0, 0))"/>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="blue" style="fill: red\; stroke: red"/>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="red" style="fill: rgb(0, 0, 255"/>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="rgb(0, 0, 255"/>)svg", 0xFF0000FFu},
      {R"svg(<g fill="blue"><rect width="10" height="10" fill="rgb(255, 0, 0,)"/></g>)svg", 0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="red" style="fill: rgb(0 0 255 / 100%)"/>)svg", 0xFF0000FFu},
      {R"svg(<style>rect { fill: rgb(255, 0) }</style><rect width="10" height="10" fill="blue"/>)svg", 0xFF0000FFu},
      {R"svg(<style>rect { fill: 12px }</style><rect width="10" height="10" fill="blue"/>)svg", 0xFF0000FFu},
      {R"svg(<style>rect { fill: url(#g }</style><linearGradient id="g"><stop stop-color="red"/></linearGradient>
             <rect width="10" height="10" fill="blue"/>)svg", 0xFF0000FFu},
      {R"svg(<style>rect { fill: rgb(0, 0, 255) }</style><rect width="10" height="10" fill="red"/>)svg", 0xFF0000FFu},
      // A semicolon quoted or inside parentheses ends no declaration.
      {R"svg(<style>rect { fill: url("#a;b") blue; stroke: none }</style><rect width="10" height="10" fill="red"/>)svg",
       0xFF0000FFu},
      {R"svg(<rect width="10" height="10" fill="red" style="fill: url('#a;b') blue"/>)svg", 0xFF0000FFu},
      // A url() may run into its fallback colour, as CSS tokens may.
      {R"svg(<rect width="10" height="10" fill="red" style="fill: url(#none)blue"/>)svg", 0xFF0000FFu},
      {R"svg(<style>rect { fill: url(#none)blue }</style><rect width="10" height="10" fill="red"/>)svg", 0xFF0000FFu},
      // A url() is no colour of a property that takes no paint.
      {R"svg(<filter id="f" x="0" y="0" width="1" height="1"><feFlood flood-color="blue" style="flood-color: url(#none)red"/></filter>
             <rect width="10" height="10" filter="url(#f)"/>)svg", 0xFF0000FFu},
      {R"svg(<style>feFlood { flood-color: url(#none)red }</style><filter id="f" x="0" y="0" width="1" height="1"><feFlood flood-color="blue"/></filter>
             <rect width="10" height="10" filter="url(#f)"/>)svg", 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = rtest::render_svg(prepare_svg(doc(c.body)).text, 20, 20);
    EXPECT_EQ(r.at(5, 5), c.at5);
  }
}

TEST(CssDeclarations, ALonghandRankedAboveItsShorthandOverridesIt) {
  // A 1em square shows the font size the cascade left: 40 reaches (30, 30),
  // 10 does not.
  struct Case {
    const char* body;
    bool large;
  } cases[] = {
      {R"svg(<style>.x { font: 10px serif; font-size: 40px }</style><rect class="x" width="1em" height="1em" fill="blue"/>)svg", true},
      {R"svg(<style>.x { font-size: 40px; font: 10px serif }</style><rect class="x" width="1em" height="1em" fill="blue"/>)svg", false},
      {R"svg(<style>.x { font: 10px serif } rect.x { font-size: 40px }</style><rect class="x" width="1em" height="1em" fill="blue"/>)svg", true},
      {R"svg(<style>rect.x { font: 10px serif } .x { font-size: 40px }</style><rect class="x" width="1em" height="1em" fill="blue"/>)svg", false},
      {R"svg(<style>.x { font: 10px serif !important; font-size: 40px }</style><rect class="x" width="1em" height="1em" fill="blue"/>)svg", false},
      // The style attribute beats the sheet's shorthand.
      {R"svg(<style>.x { font: 10px serif }</style><rect class="x" style="font-size: 40px" width="1em" height="1em" fill="blue"/>)svg", true},
      {R"svg(<style>.x { font: 10px serif }</style><rect class="x" style="fill: blue; font-size: 40px" width="1em" height="1em"/>)svg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = rtest::render_svg(prepare_svg(doc(c.body)).text, 50, 50);
    EXPECT_EQ(r.at(5, 5), 0xFF0000FFu);
    EXPECT_EQ(r.at(30, 30), c.large ? 0xFF0000FFu : 0u);
  }
  // The marker shorthand in a style attribute replaces the longhands before it.
  const char* markers = R"svg(<marker id="m" markerUnits="userSpaceOnUse" markerWidth="10" markerHeight="10" refX="5" refY="5">
      <rect width="10" height="10" fill="blue"/></marker>
      <path d="M10 10 H40" fill="none" style="marker-end: none; marker: url(#m)"/>
      <path d="M10 30 H40" fill="none" style="marker: url(#m); marker-end: none"/>)svg";
  auto r = rtest::render_svg(prepare_svg(doc(markers)).text, 50, 50);
  EXPECT_EQ(r.at(10, 10), 0xFF0000FFu);
  EXPECT_EQ(r.at(40, 10), 0xFF0000FFu);
  EXPECT_EQ(r.at(10, 30), 0xFF0000FFu);
  EXPECT_EQ(r.at(40, 30), 0u);
}

TEST(Visibility, AHiddenShapesFilterStillDraws) {
  // Hiding a shape hides its paint, not the filter on it: a flood fills the
  // filter's region over the shape's box; what the filter makes of the
  // shape itself is empty.
  const char* defs = R"svg(<filter id="flood" x="0" y="0" width="1" height="1"><feFlood flood-color="blue"/></filter>
      <filter id="shift"><feOffset dx="20"/></filter>)svg";
  struct Case {
    const char* shape;
    uint32_t inside, outside;
  } cases[] = {
      {R"svg(<rect x="10" y="10" width="20" height="20" fill="red" visibility="hidden" filter="url(#flood)"/>)svg",
       0xFF0000FFu, 0u},
      {R"svg(<rect x="10" y="10" width="20" height="20" fill="red" visibility="hidden" filter="url(#shift)"/>)svg", 0u,
       0u},
      {R"svg(<rect x="10" y="10" width="20" height="20" fill="red" visibility="hidden"/>)svg", 0u, 0u},
      {R"svg(<g visibility="hidden"><rect x="10" y="10" width="20" height="20" fill="red" filter="url(#flood)"/></g>)svg",
       0xFF0000FFu, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    auto r = rtest::render_svg(doc(std::string(defs) + c.shape), 60, 40);
    EXPECT_EQ(r.at(20, 20), c.inside);
    EXPECT_EQ(r.at(40, 20), c.outside);
    EXPECT_EQ(r.at(5, 5), 0u);
  }
}

// Opacity, clip-path, mix-blend-mode and isolation are not inherited, but
// "inherit" takes the parent's value (through further "inherit"s, from the
// attribute or the style, and from the "use" element for the top of its
// instance); where no ancestor sets one, the initial value.
TEST(NonInheritedProperties, InheritTakesTheParentsValue) {
  struct Case {
    const char* what;
    const char* body;
    int x;
    uint32_t pixel;  // at (x, 50), premultiplied
  };
  const Case cases[] = {
      {"opacity attribute", R"svg(<g opacity="0.5"><rect width="100" height="100" fill="blue" opacity="inherit"/></g>)svg",
       50, 0x40000040u},
      {"opacity in the style",
       R"svg(<g style="opacity:0.5"><rect width="100" height="100" fill="blue" style="opacity: Inherit"/></g>)svg", 50,
       0x40000040u},
      {"opacity through two levels", R"svg(<g opacity="0.5"><g opacity="inherit"><rect width="100" height="100"
         fill="blue" opacity="inherit"/></g></g>)svg",
       50, 0x20000020u},
      {"opacity with nothing above", R"svg(<g><rect width="100" height="100" fill="blue" opacity="inherit"/></g>)svg", 50,
       0xFF0000FFu},
      // Inside a "use" instance the parent of its top element is the use.
      {"opacity in an instance, the use's", R"svg(<defs><g opacity="0.5"><rect id="r" width="100" height="100"
         fill="blue" opacity="inherit"/></g></defs><use href="#r" opacity="0.25"/>)svg",
       50, 0x10000010u},
      {"opacity in an instance, not the referenced element's parent", R"svg(<defs><g opacity="0.5"><rect id="r"
         width="100" height="100" fill="blue" opacity="inherit"/></g></defs><use href="#r"/>)svg",
       50, 0xFF0000FFu},
      {"clip-path, of the element's own box", R"svg(<clipPath id="c" clipPathUnits="objectBoundingBox">
         <rect width="0.5" height="1"/></clipPath><g clip-path="url(#c)"><rect width="100" height="100" fill="blue"
         clip-path="inherit"/><rect x="100" width="100" height="100" fill="green"/></g>)svg",
       75, 0u},
      {"mix-blend-mode", R"svg(<rect width="200" height="100" fill="white"/><g style="mix-blend-mode:multiply">
         <rect width="100" height="100" fill="blue"/><rect width="100" height="100" fill="red"
         style="mix-blend-mode:inherit"/></g>)svg",
       50, 0xFF000000u},
      {"isolation", R"svg(<g style="isolation:isolate"><rect width="200" height="100" fill="blue"/>
         <g style="isolation:inherit"><rect width="100" height="100" fill="red" style="mix-blend-mode:multiply"/>
         </g></g>)svg",
       50, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = rtest::render_svg(doc(c.body), 200, 100);
    const uint32_t got = r.at(c.x, 50);
    for (int shift : {24, 16, 8, 0}) EXPECT_NEAR(int(got >> shift & 0xFF), int(c.pixel >> shift & 0xFF), 2) << shift;
  }
}

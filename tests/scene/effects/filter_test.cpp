// Filter effects: regions, subregions, inputs and results, colour spaces,
// primitives' readings, filter functions and the custom effects, through
// the builder's own services and through drawn pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene/geometry/attr_util.h"
#include "scene/render/context.h"
#include "scene/render/filter.h"
#include "scene/render/test_util.h"

using namespace svgscene;

namespace {

uint32_t pixel(const std::string& svg, int x, int y, int w = 100, int h = 100) {
  return rtest::render_svg(svg, w, h).at(x, y);
}

int alpha(uint32_t p) { return int(p >> 24); }

std::string doc(const std::string& body) {
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)svg" + body +
         "</svg>";
}

}  // namespace

TEST(FilterRegion, UnitsPercentagesAndEmptyBoxes) {
  struct Case {
    const char* attrs;
    Rect bbox;
    gfx::Rect want;
  } cases[] = {
      // Defaults: -10% and 120% of the box.
      {"", Rect{0, 0, 100, 50}, gfx::Rect::LTRB(-10, -5, 110, 55)},
      // User space: a percentage of the viewport (200 x 100).
      {R"svg(filterUnits="userSpaceOnUse" x="0" y="0" width="50%" height="10")svg", Rect{0, 0, 100, 50},
       gfx::Rect::LTRB(0, 0, 100, 10)},
      // Bounding-box units on an empty box: the region collapses to a point.
      {"", Rect{}, gfx::Rect::LTRB(1, 1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    auto scene = rtest::make_scene(std::string("<svg><filter id='f' ") + c.attrs + "/></svg>");
    const Node& f = *find_by_id(scene->root(), "f");
    EXPECT_EQ(filter_region(f, c.bbox, 200, 100), c.want);
  }
}

TEST(FilterRegion, ClipsWhatTheFilterReadsAndDraws) {
  // The source is cut at the region before it is blurred: the region's
  // edge softens inside it, and nothing is drawn outside it.
  std::string svg = doc(R"svg(<filter id="f" x="0.25" y="0" width="0.5" height="1">
      <feGaussianBlur stdDeviation="3"/></filter>
      <rect x="20" y="20" width="60" height="60" fill="blue" filter="url(#f)"/>)svg");
  auto r = rtest::render_svg(svg, 100, 100);
  EXPECT_EQ(alpha(r.at(30, 50)), 0);          // left of the region
  EXPECT_LT(alpha(r.at(36, 50)), 200);        // the cut edge, blurred
  EXPECT_EQ(alpha(r.at(50, 50)), 255);
  EXPECT_EQ(r.result.filtersApplied, 1);
}

TEST(FilterPrimitives, SubregionsInputsAndResults) {
  // A primitive given "x" alone keeps the default width, moved to that x.
  uint32_t p = pixel(doc(R"svg(<filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">
      <feFlood flood-color="lime" x="60"/></filter>
      <rect x="0" y="0" width="10" height="10" filter="url(#f)"/>)svg"),
                     70, 50);
  EXPECT_EQ(p, 0xFF00FF00u);
  // Two results of one name: a later reference reads the second.
  std::string two = doc(R"svg(<filter id="f" color-interpolation-filters="sRGB">
      <feFlood flood-color="red" result="a"/><feFlood flood-color="blue" result="a"/>
      <feFlood flood-color="lime"/><feMerge><feMergeNode in="a"/></feMerge></filter>
      <rect x="20" y="20" width="60" height="60" filter="url(#f)"/>)svg");
  EXPECT_EQ(pixel(two, 50, 50), 0xFF0000FFu);
  // A result no primitive recorded is as if no input were named: the result
  // before, or the source graphic for the first primitive.
  std::string unknown = doc(R"svg(<filter id="f" color-interpolation-filters="sRGB" x="0" y="0" width="1" height="1">
      <feFlood flood-color="red"/><feOffset in="nothing" dx="10"/></filter>
      <rect x="20" y="20" width="60" height="60" fill="blue" filter="url(#f)"/>)svg");
  EXPECT_EQ(pixel(unknown, 50, 50), 0xFFFF0000u);
  EXPECT_EQ(pixel(unknown, 25, 50), 0u);
  std::string first = doc(R"svg(<filter id="f" color-interpolation-filters="sRGB">
      <feOffset in="nothing" dx="10"/></filter>
      <rect x="20" y="20" width="60" height="60" fill="blue" filter="url(#f)"/>)svg");
  EXPECT_EQ(pixel(first, 85, 50), 0xFF0000FFu);
  EXPECT_EQ(pixel(first, 25, 50), 0u);
  // SourceAlpha keeps the shape, black.
  EXPECT_EQ(pixel(doc(R"svg(<filter id="f"><feOffset in="SourceAlpha"/></filter>
      <rect x="20" y="20" width="60" height="60" fill="blue" filter="url(#f)"/>)svg"),
                  50, 50),
            0xFF000000u);
}

// A primitive's result never reaches outside the filter region, even where
// its subregion does: what a later primitive moves in from there is empty.
TEST(FilterRegion, SubregionsAreCutToTheRegion) {
  std::string svg = doc(R"svg(<filter id="f" color-interpolation-filters="sRGB">
      <feFlood flood-color="lime" x="-50" width="100"/><feOffset dx="30"/></filter>
      <rect x="20" y="20" width="60" height="60" filter="url(#f)"/>)svg");
  auto r = rtest::render_svg(svg, 100, 100);
  EXPECT_EQ(r.at(47, 50), 0xFF00FF00u);
  EXPECT_EQ(r.at(30, 50), 0u);
  EXPECT_EQ(r.at(60, 50), 0u);
}

// Drawn at 1.5x, a 5 unit offset is 7.5 pixels: it moves by 7, so the
// offset square keeps its 8 pixels from the flood's box edge (6..21 + 7,
// cut to 6..21), and the tile of that 15 pixel box repeats from 6 (13, 28,
// 43). Moving by 8 lost a column of each tile.
// A region or subregion without area draws nothing, also where its edge
// falls inside a device pixel (under a scale or a fractional offset).
TEST(FilterRegion, BoxesWithoutAreaCoverNoPixel) {
  const char* cases[] = {
      "<filter id='f'><feFlood flood-color='red' width='0'/></filter>"
      "<rect x='20' y='20' width='60' height='60' filter='url(#f)'/>",
      "<filter id='f'><feFlood flood-color='red' height='0'/></filter>"
      "<rect x='20' y='20' width='60' height='60' filter='url(#f)'/>",
      "<filter id='f'><feFlood flood-color='red' width='-50'/></filter>"
      "<rect x='20' y='20' width='60' height='60' filter='url(#f)'/>",
      // A vertical line has a box of no width: its region has none either.
      "<filter id='f'><feFlood flood-color='red'/></filter>"
      "<line x1='50' y1='10' x2='50' y2='90' stroke='red' stroke-width='8' filter='url(#f)'/>",
      // An feTile of a source without area.
      "<filter id='f'><feFlood flood-color='red' x='30' width='0' result='a'/><feTile in='a'/></filter>"
      "<rect x='20' y='20' width='60' height='60' filter='url(#f)'/>",
  };
  for (const char* transform : {"", "translate(0.4 0.4)", "translate(11.4 6.5) scale(1.71)"}) {
    for (const char* body : cases) {
      SCOPED_TRACE(std::string(transform) + " " + body);
      const std::string svg =
          std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><g transform=")svg") +
          transform + R"svg(">)svg" + body + "</g></svg>";
      auto r = rtest::render_svg(svg, 200, 200);
      int drawn = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) drawn += r.at(x, y) != 0;
      EXPECT_EQ(drawn, 0);
    }
  }
}

TEST(FilterRegion, HalfPixelShiftsKeepTheTileWhole) {
  auto at1_5 = [](const std::string& body) {
    return rtest::render_svg(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="150" height="150"><g transform="scale(1.5)">)svg" +
                                 body + "</g></svg>",
                             150, 150);
  };
  const std::string svg = R"svg(<filter id="f" color-interpolation-filters="sRGB">
      <feFlood flood-color="lime" x="4" y="4" width="10" height="10"/><feOffset dx="5" dy="5"/><feTile/></filter>
      <rect x="0" y="0" width="100" height="100" filter="url(#f)"/>)svg";
  auto r = at1_5(svg);
  for (int x : {13, 20, 28, 35, 43}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(r.at(x, 13), 0xFF00FF00u);
  }
  for (int x : {12, 21, 27, 36, 42}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(r.at(x, 13), 0u);
  }
  // A drop shadow's half-pixel shift moves the same way: the 15..45 square's
  // shadow lies at 22..52.
  const std::string shadow = R"svg(<filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">
      <feDropShadow dx="5" dy="0" stdDeviation="0" flood-color="lime"/></filter>
      <rect x="10" y="10" width="20" height="20" fill="blue" filter="url(#f)"/>)svg";
  auto s = at1_5(shadow);
  EXPECT_EQ(s.at(40, 20), 0xFF0000FFu);  // the element over its shadow
  EXPECT_EQ(s.at(51, 20), 0xFF00FF00u);
  EXPECT_EQ(s.at(52, 20), 0u);
}

// A wide blur is five centred boxes (at sigma 6 of widths 9, 9, 9, 9 and
// 11), whose edge falls off less steeply than three boxes of 11 would.
TEST(FilterRegion, AWideBlurIsFiveBoxes) {
  auto r = rtest::render_svg(doc("<filter id='f' filterUnits='userSpaceOnUse' x='-50' y='-50' width='200' height='200'>"
                                 "<feGaussianBlur stdDeviation='6'/></filter>"
                                 "<rect x='30' y='-50' width='100' height='200' fill='blue' filter='url(#f)'/>"),
                             100, 100);
  const struct {
    int x, alpha;
  } edge[] = {{14, 1}, {22, 28}, {26, 73}, {30, 136}, {34, 195}, {38, 234}};
  for (const auto& e : edge) EXPECT_NEAR(alpha(r.at(e.x, 50)), e.alpha, 2) << e.x;
}

// A subregion's device box starts at the pixel of its corner and spans its
// size rounded up: 2.5 .. 6.5 covers the four columns 2 .. 5, 7.5 .. 11.2 the
// four columns 7 .. 10.
TEST(FilterRegion, SubregionsSpanTheirSizeFromTheirCornersPixel) {
  auto r = rtest::render_svg(doc("<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='100' height='100'>"
                                 "<feFlood flood-color='blue' x='2.5' y='7.5' width='4' height='3.7'/></filter>"
                                 "<rect width='100' height='100' filter='url(#f)'/>"),
                             100, 100);
  for (int x : {2, 5}) EXPECT_EQ(r.at(x, 8), 0xFF0000FFu) << x;
  for (int x : {1, 6}) EXPECT_EQ(r.at(x, 8), 0u) << x;
  for (int y : {7, 10}) EXPECT_EQ(r.at(3, y), 0xFF0000FFu) << y;
  for (int y : {6, 11}) EXPECT_EQ(r.at(3, y), 0u) << y;
}

// Offsets and shadows move by whole device pixels cut toward zero: 2.7
// pixels move by 2, -2.7 by -2, a shift within float error of 3 by 3.
TEST(FilterRegion, FractionalShiftsAreCutTowardZero) {
  auto left = [](const std::string& primitive) {
    auto r = rtest::render_svg(doc("<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='100' height='100'>" +
                                   primitive + "</filter><rect x='20' y='20' width='40' height='40' fill='blue' "
                                   "filter='url(#f)'/>"),
                               100, 100);
    int x = 0;
    while (x < 100 && r.at(x, 40) != 0xFF0000FFu) ++x;
    return x;
  };
  const struct {
    const char* primitive;
    int edge;
  } cases[] = {
      {"<feOffset dx='2.7'/>", 22},
      {"<feOffset dx='-2.7'/>", 18},
      {"<feOffset dx='2.5'/>", 22},
      {"<feOffset dx='2.9999999999'/>", 23},
      {"<feDropShadow dx='-2.7' dy='0' stdDeviation='0' flood-color='blue'/>", 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.primitive);
    EXPECT_EQ(left(c.primitive), c.edge);
  }
}

// A blur inside a filter region spreads over the region's pixels alone, as
// on an offscreen image of the region: each of its box passes loses what it
// spreads beyond the region, so the edge of a picture that fills the region
// falls to about a third (a true Gaussian there gives a half).
TEST(FilterRegion, BlurPassesStayInsideTheRegion) {
  const std::string svg = doc(R"svg(<filter id="f" filterUnits="userSpaceOnUse" x="20" y="-100" width="60" height="300">
      <feGaussianBlur stdDeviation="6"/></filter>
      <rect x="0" y="0" width="100" height="100" fill="blue" filter="url(#f)"/>)svg");
  auto r = rtest::render_svg(svg, 100, 100);
  EXPECT_EQ(alpha(r.at(19, 50)), 0);
  EXPECT_EQ(alpha(r.at(80, 50)), 0);
  for (int x : {20, 79}) {
    SCOPED_TRACE(x);
    EXPECT_GT(alpha(r.at(x, 50)), 60);
    EXPECT_LT(alpha(r.at(x, 50)), 110);
  }
  EXPECT_EQ(alpha(r.at(50, 50)), 255);
  // A drop shadow is blurred the same way where its source lies, then moved.
  const std::string shadow = doc(R"svg(<filter id="f" filterUnits="userSpaceOnUse" x="20" y="-100" width="60" height="300">
      <feDropShadow dx="0" dy="40" stdDeviation="6" flood-color="blue"/></filter>
      <rect x="0" y="0" width="100" height="50" filter="url(#f)"/>)svg");
  auto s = rtest::render_svg(shadow, 100, 100);
  EXPECT_EQ(alpha(s.at(50, 70)), 255);
  EXPECT_GT(alpha(s.at(20, 70)), 60);
  EXPECT_LT(alpha(s.at(20, 70)), 110);
}

TEST(FilterPrimitives, ColourSpaces) {
  // Flood and light colours are written in sRGB: they come out as written
  // whichever space the primitive works in (a flat surface lit from straight
  // above reflects the light's own colour).
  for (const char* cs : {"", R"svg(color-interpolation-filters="sRGB")svg", R"svg(color-interpolation-filters="linearRGB")svg"}) {
    for (const char* prim : {"<feFlood flood-color='rgb(200,100,50)'/>",
                             "<feDiffuseLighting lighting-color='rgb(200,100,50)'><feDistantLight elevation='90'/>"
                             "</feDiffuseLighting>"}) {
      SCOPED_TRACE(std::string(cs) + prim);
      std::string svg = doc(std::string("<filter id='f' ") + cs + ">" + prim +
                            "</filter><rect x='20' y='20' width='60' height='60' filter='url(#f)'/>");
      uint32_t px = pixel(svg, 50, 50);
      EXPECT_EQ(alpha(px), 255);
      EXPECT_NEAR(int((px >> 16) & 0xFF), 200, 1);
      EXPECT_NEAR(int((px >> 8) & 0xFF), 100, 1);
      EXPECT_NEAR(int(px & 0xFF), 50, 1);
    }
  }
  // Blurring in linearRGB brightens the mid-tones of a black-white edge
  // compared with sRGB.
  auto edge = [](const char* cs) {
    return doc(std::string("<filter id='f' x='0' y='0' width='1' height='1' color-interpolation-filters='") + cs +
               "'><feGaussianBlur stdDeviation='6'/></filter><g filter='url(#f)'>"
               "<rect width='50' height='100' fill='black'/><rect x='50' width='50' height='100' fill='white'/></g>");
  };
  int lin = int(pixel(edge("linearRGB"), 50, 50) & 0xFF), srgb = int(pixel(edge("sRGB"), 50, 50) & 0xFF);
  EXPECT_GT(lin, srgb + 30);
  // The flood opacity scales the colour's own alpha; inherit takes the
  // filter element's value, itself inherited from the filter's parent where
  // the filter says "inherit". The properties do not inherit otherwise: a
  // group's flood colour under a filter that declares none leaves black.
  struct Case {
    const char* filterAttrs;
    const char* flood;
    int alpha;
    const char* around = "";
    bool green = true;
  } floods[] = {
      {"", R"svg(flood-color="hsla(120, 100%, 25%, 0.5)")svg", 128},
      {"", R"svg(flood-color="rgba(0,128,0,0.5)" flood-opacity="0.5")svg", 64},
      {R"svg(flood-color="lime" flood-opacity="0.25")svg", R"svg(flood-color="inherit" flood-opacity="inherit")svg", 64},
      {R"svg(flood-color="inherit" style="flood-opacity: inherit")svg",
       R"svg(flood-color="inherit" flood-opacity="inherit")svg", 64, R"svg(flood-color="lime" flood-opacity="0.25")svg"},
      {"", R"svg(flood-color="inherit" flood-opacity="inherit")svg", 255,
       R"svg(flood-color="lime" flood-opacity="0.25")svg", false},
  };
  for (const Case& c : floods) {
    SCOPED_TRACE(std::string(c.around) + " / " + c.filterAttrs + " / " + c.flood);
    uint32_t px = pixel(doc(std::string("<g ") + c.around + "><filter id='f' color-interpolation-filters='sRGB' " +
                            c.filterAttrs + "><feFlood " + c.flood + "/></filter></g>"
                            "<rect x='20' y='20' width='60' height='60' filter='url(#f)'/>"),
                        50, 50);
    EXPECT_NEAR(alpha(px), c.alpha, 1);
    if (c.green) {
      EXPECT_GT(int((px >> 8) & 0xFF), int((px >> 16) & 0xFF));  // green, not black
    } else {
      EXPECT_EQ(px & 0xFFFFFFu, 0u);
    }
  }
}

// A displacement map reads its map ("in2") in the primitive's own colour
// space and leaves the picture it moves ("in") in its own: a green of 188
// is 0.5 in linearRGB, so under the default nothing moves; in sRGB (0.74)
// everything moves up and left by about 9.5 units.
TEST(FilterPrimitives, DisplacementReadsItsMapInThePrimitivesColourSpace) {
  struct Case {
    const char* space;
    bool moved;
  } cases[] = {{"", false}, {"color-interpolation-filters='linearRGB'", false},
               {"color-interpolation-filters='sRGB'", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    auto r = rtest::render_svg(
        doc(std::string("<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='100' height='100' ") +
            c.space +
            "><feFlood flood-color='rgb(0,188,0)' result='m'/><feDisplacementMap in='SourceGraphic' in2='m' "
            "scale='40' xChannelSelector='G' yChannelSelector='G'/></filter>"
            "<rect x='20' y='20' width='60' height='60' fill='rgb(200,100,50)' filter='url(#f)'/>"),
        100, 100);
    EXPECT_EQ(alpha(r.at(75, 75)), c.moved ? 0 : 255);
    EXPECT_EQ(alpha(r.at(15, 15)), c.moved ? 255 : 0);
    // The picture keeps its colours.
    const uint32_t inside = r.at(50, 50);
    EXPECT_NEAR(int((inside >> 16) & 0xFF), 200, 2);
    EXPECT_NEAR(int((inside >> 8) & 0xFF), 100, 2);
  }
}

TEST(FilterPrimitives, ColourMatrixAndTransferReadings) {
  const auto id = gfx::ColorFilter::IdentityMatrix();
  EXPECT_EQ(color_matrix("saturate", {}), id);
  // A matrix is twenty numbers, no fewer and no more.
  EXPECT_EQ(color_matrix("matrix", std::vector<double>(19, 0.5)), id);
  EXPECT_EQ(color_matrix("matrix", std::vector<double>(25, 0.5)), id);
  const std::vector<double> twenty(20, 0.25);
  EXPECT_FLOAT_EQ(color_matrix("", twenty)[0], 0.25f);
  // Not a type: the initial one, matrix.
  EXPECT_FLOAT_EQ(color_matrix("HueRotate", twenty)[0], 0.25f);
  EXPECT_EQ(color_matrix("qwe", {90}), id);
  auto l = color_matrix("luminanceToAlpha", {});
  EXPECT_FLOAT_EQ(l[15], 0.2126f);
  EXPECT_FLOAT_EQ(l[0], 0);
  auto hr = color_matrix("hueRotate", {0});
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(hr[size_t(i)], id[size_t(i)], 1e-6) << i;

  auto table = [](const char* attrs) {
    auto scene = rtest::make_scene(std::string("<svg><feFuncR id='f' ") + attrs + "/></svg>");
    return transfer_table(*find_by_id(scene->root(), "f"));
  };
  auto t = table(R"svg(type="table" tableValues="0 1")svg");
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[size_t(i)], i);
  t = table(R"svg(type="table" tableValues="1")svg");
  EXPECT_EQ(t[0], 255);
  t = table(R"svg(type="discrete" tableValues="0 1")svg");
  EXPECT_EQ(t[127], 0);
  EXPECT_EQ(t[128], 255);
  EXPECT_TRUE(table(R"svg(type="identity")svg").empty());
  EXPECT_TRUE(table(R"svg(type="table")svg").empty());
  EXPECT_TRUE(table(R"svg(type="table" tableValues="1px")svg").empty());  // unreadable: identity
  EXPECT_EQ(table(R"svg(type="table" tableValues="1,0")svg")[0], 255);
  t = table(R"svg(type="gamma" amplitude="2" exponent="1" offset="-0.5")svg");
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[128], 129);  // 2 x 128/255 - 0.5 = 0.504
}

// A spot light lights nothing behind it, whatever its exponent; its focus
// exponent may be 0 (the whole cone lit as by a point light there), and a
// negative one is the initial 1.
TEST(FilterPrimitives, SpotLightFocus) {
  auto lit = [](const std::string& light, int x) {
    return int((pixel(doc("<filter id='f' x='0' y='0' width='1' height='1' color-interpolation-filters='sRGB'>"
                          "<feDiffuseLighting surfaceScale='0'>" + light + "</feDiffuseLighting></filter>"
                          "<rect width='100' height='100' filter='url(#f)'/>"),
                      x, 50) >> 16) & 0xFF);
  };
  const std::string at = "x='50' y='50' z='20' pointsAtX='100' pointsAtY='50' pointsAtZ='0'";
  const int point = lit("<fePointLight x='50' y='50' z='20'/>", 80);
  EXPECT_NEAR(point, 141, 2);  // the surface's cosine to the light there
  EXPECT_EQ(lit("<feSpotLight " + at + " specularExponent='0'/>", 80), point);
  EXPECT_EQ(lit("<feSpotLight " + at + " specularExponent='-3'/>", 80), lit("<feSpotLight " + at + "/>", 80));
  EXPECT_LT(lit("<feSpotLight " + at + " specularExponent='2'/>", 80), point);
  for (const char* e : {"0", "1", "2", "4"}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(lit("<feSpotLight " + at + " specularExponent='" + e + "'/>", 20), 0);
    EXPECT_EQ(lit("<feSpotLight " + at + " specularExponent='" + e + "' limitingConeAngle='150'/>", 20), 0);
  }
}

// A light's height is taken through the element's transform as its x and y
// are: by the root mean square of the matrix's diagonal, under an uneven
// scale as under a turn, so a turn near zero moves the light by nothing.
TEST(FilterPrimitives, LightHeightFollowsTheTransform) {
  auto lit = [](const std::string& transform, int x) {
    std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
        <filter id="f" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB">
        <feDiffuseLighting surfaceScale="0"><fePointLight x="50" y="50" z="20"/></feDiffuseLighting></filter>
        <g transform=")svg" + transform + R"svg("><rect width="100" height="100" filter="url(#f)"/></g></svg>)svg";
    return int((rtest::render_svg(svg, 200, 100).at(x, 50) >> 16) & 0xFF);
  };
  // Under scale(2 1) the light stands at (100, 50), sqrt(5 / 2) × 20 high.
  const double z = 20 * std::sqrt(2.5);
  const int at160 = lit("scale(2 1)", 160);
  EXPECT_NEAR(at160, 255 * z / std::sqrt(60.0 * 60 + z * z), 1.5);
  EXPECT_NEAR(lit("rotate(0.0001) scale(2 1)", 160), at160, 1);
}

TEST(FilterPrimitives, DefaultsAndPrimitiveUnits) {
  // A drop shadow without attributes: (2, 2) away, sigma 2, opaque black.
  std::string svg = doc(R"svg(<filter id="f" x="-1" y="-1" width="3" height="3"><feDropShadow/></filter>
      <rect x="20" y="20" width="40" height="40" fill="white" filter="url(#f)"/>)svg");
  auto r = rtest::render_svg(svg, 100, 100);
  EXPECT_EQ(r.at(40, 40), 0xFFFFFFFFu);
  EXPECT_GT(alpha(r.at(61, 40)), 60);
  EXPECT_EQ(r.at(61, 40) & 0xFFFFFFu, 0u);  // black
  // Object-bounding-box primitive units scale lengths by the box.
  std::string box = doc(R"svg(<filter id="f" primitiveUnits="objectBoundingBox" x="0" y="0" width="2" height="1">
      <feOffset dx="0.5"/></filter>
      <rect x="10" y="10" width="40" height="40" fill="blue" filter="url(#f)"/>)svg");
  EXPECT_EQ(pixel(box, 45, 30), 0xFF0000FFu);
  EXPECT_EQ(pixel(box, 20, 30), 0u);
  // A feComposite "lighter" composites source-over.
  std::string lighter = doc(R"svg(<filter id="f" color-interpolation-filters="sRGB">
      <feFlood flood-color="red" result="r"/>
      <feComposite in="SourceGraphic" in2="r" operator="lighter"/></filter>
      <rect x="20" y="20" width="30" height="30" fill="blue" filter="url(#f)"/>)svg");
  EXPECT_EQ(pixel(lighter, 30, 30), 0xFF0000FFu);
  EXPECT_EQ(pixel(lighter, 51, 30), 0xFFFF0000u);
  // A number attribute with a unit or a percentage is as if not given.
  for (const char* dx : {"20%", "20px", "2 0"}) {
    SCOPED_TRACE(dx);
    std::string shifted = doc(std::string(R"svg(<filter id="f"><feOffset dx=")svg") + dx +
                              R"svg("/></filter><rect x="20" y="20" width="30" height="30" fill="blue" filter="url(#f)"/>)svg");
    EXPECT_EQ(pixel(shifted, 22, 30), 0xFF0000FFu);
    EXPECT_EQ(pixel(shifted, 60, 30), 0u);
  }
}

// feBlend blends "in" onto "in2" with every mode's formula (sRGB floods).
TEST(FilterPrimitives, BlendModes) {
  struct Case {
    const char* mode;
    uint32_t want;
  } cases[] = {
      {"normal", 0xFF0000FFu},   {"", 0xFF0000FFu},         {"bogus", 0xFF0000FFu},
      {"multiply", 0xFF000000u}, {"screen", 0xFFFF00FFu},   {"lighten", 0xFFFF00FFu},
      {"darken", 0xFF000000u},   {"difference", 0xFFFF00FFu}, {"color-burn", 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    uint32_t px = pixel(doc(std::string("<filter id='f' color-interpolation-filters='sRGB'>"
                                        "<feFlood flood-color='#f00' result='red'/><feFlood flood-color='#00f'/>"
                                        "<feBlend in2='red' mode='") +
                            c.mode + "'/></filter><rect x='20' y='20' width='60' height='60' filter='url(#f)'/>"),
                        50, 50);
    EXPECT_EQ(px, c.want);
  }
}

// feImage draws the element it names with its origin at the subregion's
// corner, or a picture fitted to the subregion; a missing element gives
// nothing, and naming the filtered element itself leaves it unfiltered.
TEST(FilterPrimitives, ImageOfAnElementOrAPicture) {
  const std::string region = "<filter id='f' x='0' y='0' width='1' height='1'>";
  const std::string rect = "<rect id='r' x='20' y='20' width='60' height='60' fill='blue' filter='url(#f)'/>";
  auto r = rtest::render_svg(doc("<defs><rect id='g' width='30' height='30' fill='#0f0'/></defs>" + region +
                                 "<feImage href='#g'/></filter>" + rect),
                             100, 100);
  EXPECT_EQ(r.at(35, 35), 0xFF00FF00u);
  EXPECT_EQ(alpha(r.at(65, 65)), 0);
  EXPECT_EQ(r.result.unsupported.count("filter-primitive"), 0u);
  EXPECT_EQ(alpha(pixel(doc(region + "<feImage href='#missing'/></filter>" + rect), 50, 50)), 0);
  EXPECT_EQ(pixel(doc(region + "<feImage href='#r'/></filter>" + rect), 50, 50), 0xFF0000FFu);
  // A 2 x 2 red picture stretched over the subregion.
  const char* png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP8z8Dwn4GBgYGJAQoAHxcCAk+Uzr4AAAAASUVORK5CYII=";
  auto pic = rtest::render_svg(
      doc(region + "<feImage preserveAspectRatio='none' href='" + png + "'/></filter>" + rect), 100, 100);
  EXPECT_EQ(pic.at(25, 25), 0xFFFF0000u);
  EXPECT_EQ(pic.at(75, 75), 0xFFFF0000u);
  EXPECT_EQ(alpha(pic.at(10, 10)), 0);
  // A subregion reaching out of the filter region (20..80) lays the picture
  // over the subregion as given and keeps what lies inside the region: the
  // element from (0, 0), the picture fitted to 0..120 (its square at 30..90).
  auto out = rtest::render_svg(doc("<defs><rect id='g' width='30' height='30' fill='#0f0'/></defs>" + region +
                                   "<feImage href='#g' x='0' y='0'/></filter>" + rect),
                               100, 100);
  EXPECT_EQ(out.at(25, 25), 0xFF00FF00u);
  EXPECT_EQ(alpha(out.at(35, 35)), 0);
  auto wide = rtest::render_svg(doc(region + "<feImage x='0' width='120' href='" + png + "'/></filter>" + rect), 100, 100);
  EXPECT_EQ(alpha(wide.at(25, 50)), 0);
  EXPECT_EQ(wide.at(35, 50), 0xFFFF0000u);
  // The element takes what its own ancestors hand down (a fill attribute or
  // declaration), never the filtered element's: unset, it would be black.
  for (const char* defs : {"<defs fill='#0f0'><rect id='g' width='30' height='30'/></defs>",
                           "<g style='fill: #0f0'><rect id='g' width='30' height='30'/></g>"}) {
    SCOPED_TRACE(defs);
    auto inherited = rtest::render_svg(doc(std::string(defs) + region + "<feImage href='#g'/></filter>" + rect), 100, 100);
    EXPECT_EQ(inherited.at(35, 35), 0xFF00FF00u);
  }
}

// A convolution kernel in error (order, matrix size or target) makes
// nothing, so the element does not show; a valid one draws.
TEST(FilterPrimitives, ConvolutionKernelsInError) {
  struct Case {
    const char* primitive;
    bool shows;
  } cases[] = {
      {R"svg(<feConvolveMatrix kernelMatrix="0 0 0 0 1 0 0 0 0"/>)svg", true},
      {R"svg(<feConvolveMatrix order="0" kernelMatrix="1"/>)svg", false},
      {R"svg(<feConvolveMatrix order="3 -2" kernelMatrix="0 0 0 0 1 0"/>)svg", false},
      {R"svg(<feConvolveMatrix order="3 3" kernelMatrix="1 2 3 4 5"/>)svg", false},
      {R"svg(<feConvolveMatrix targetX="3" kernelMatrix="0 0 0 0 1 0 0 0 0"/>)svg", false},
      {R"svg(<feConvolveMatrix targetY="-1" kernelMatrix="0 0 0 0 1 0 0 0 0"/>)svg", false},
      // A fraction after an order or a target is cut off: 3.5 is 3, 2.5 is
      // 2 and -0.5 is 0, all inside the kernel.
      {R"svg(<feConvolveMatrix order="3.5" kernelMatrix="0 0 0 0 1 0 0 0 0"/>)svg", true},
      {R"svg(<feConvolveMatrix targetX="2.5" kernelMatrix="0 0 0 0 1 0 0 0 0"/>)svg", true},
      {R"svg(<feConvolveMatrix targetY="-0.5" kernelMatrix="0 0 0 0 1 0 0 0 0"/>)svg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primitive);
    auto r = rtest::render_svg(doc(std::string("<filter id='f' color-interpolation-filters='sRGB'>") + c.primitive +
                                   "</filter><rect x='20' y='20' width='60' height='60' fill='blue' filter='url(#f)'/>"),
                               100, 100);
    EXPECT_EQ(r.at(50, 50), c.shows ? 0xFF0000FFu : 0u);
    EXPECT_EQ(r.result.unsupported.count("filter-primitive"), 0u);
  }
}

// An erosion's radius: one unit when it is zero, empty or more than two
// numbers; each direction its own when two are given.
// Stitched noise fits its lattice to the subregion's box in the pixels it
// fills: drawn at 1.5 pixels a unit, a subregion 100 units wide is 150
// pixels, which 0.03 a unit would cross in 4.5 cells, so the frequency
// becomes 5 cells a tile (1/30), not the 3 cells of 100 units.
TEST(FilterPrimitives, StitchedNoiseFitsTheSubregionsPixels) {
  auto noise = [](const std::string& attrs) {
    std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="150" height="150">
        <filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">
        <feTurbulence )svg" + attrs + R"svg(/></filter>
        <rect width="100" height="100" filter="url(#f)" transform="scale(1.5)"/></svg>)svg";
    auto r = rtest::render_svg(svg, 150, 150);
    std::vector<uint32_t> px;
    for (int y = 0; y < 150; y += 3)
      for (int x = 0; x < 150; x += 3) px.push_back(r.at(x, y));
    return px;
  };
  const auto stitched = noise("baseFrequency='0.03' stitchTiles='stitch'");
  EXPECT_EQ(stitched, noise("baseFrequency='0.033333333333333333'"));
  EXPECT_NE(stitched, noise("baseFrequency='0.03'"));
}

// Noise drawn larger than a unit a pixel is evaluated at each pixel's own
// place, not at the unit it rounds to: neighbouring pixels differ.
TEST(FilterPrimitives, NoiseIsEvaluatedAtEveryPixel) {
  auto r = rtest::render_svg(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="40">
      <filter id="f" filterUnits="userSpaceOnUse" x="0" y="0" width="40" height="10">
      <feTurbulence baseFrequency="0.1" type="fractalNoise"/></filter>
      <rect width="40" height="10" filter="url(#f)" transform="scale(4)"/></svg>)svg",
                             160, 40);
  int changes = 0;
  for (int x = 0; x < 80; ++x) changes += r.at(x, 21) != r.at(x + 1, 21);
  EXPECT_GT(changes, 60);
}

// Integers and number lists written otherwise (a unit after a number, a
// fraction where an integer is due) are as if not given; each case also
// differs from the default as written, so that the reading shows.
TEST(FilterPrimitives, NumbersWrittenWithAUnitOrAFractionAreAsIfNotGiven) {
  auto draw = [](const std::string& prim) {
    auto r = rtest::render_svg(doc("<filter id='f'>" + prim + "</filter><rect x='30' y='30' width='40' height='40' "
                                   "fill='blue' filter='url(#f)'/>"),
                               100, 100);
    std::vector<uint32_t> px;
    for (int y = 0; y < 100; y += 2)
      for (int x = 0; x < 100; x += 2) px.push_back(r.at(x, y));
    return px;
  };
  struct Case {
    const char *written, *asIfNotGiven, *given;
  } cases[] = {
      {"<feTurbulence baseFrequency='0.05px'/>", "<feTurbulence/>", "<feTurbulence baseFrequency='0.05'/>"},
      {"<feTurbulence baseFrequency='0.05 0.02px'/>", "<feTurbulence/>", "<feTurbulence baseFrequency='0.05 0.02'/>"},
      {"<feTurbulence baseFrequency='0.05' numOctaves='2.0'/>", "<feTurbulence baseFrequency='0.05'/>",
       "<feTurbulence baseFrequency='0.05' numOctaves='2'/>"},
      {"<feTurbulence baseFrequency='0.05' numOctaves='1.6'/>", "<feTurbulence baseFrequency='0.05'/>",
       "<feTurbulence baseFrequency='0.05' numOctaves='2'/>"},
      {"<feGaussianBlur stdDeviation='3px'/>", "<feGaussianBlur/>", "<feGaussianBlur stdDeviation='3'/>"},
      {"<feMorphology operator='dilate' radius='4px'/>", "<feMorphology operator='dilate'/>",
       "<feMorphology operator='dilate' radius='4'/>"},
      {"<feConvolveMatrix kernelMatrix='1 0 0 0 0 0 0 0 1px'/>", "<feConvolveMatrix/>",
       "<feConvolveMatrix kernelMatrix='1 0 0 0 0 0 0 0 1'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const auto written = draw(c.written);
    EXPECT_EQ(written, draw(c.asIfNotGiven));
    EXPECT_NE(written, draw(c.given));
  }
}

// A radius of r is a window 2r pixels wide, r before the pixel and r - 1
// after it (a fraction taken up to the pixel), so an erosion cuts r columns
// from a left edge and r - 1 from a right one, a dilation the other way.
TEST(FilterPrimitives, MorphologyRadii) {
  struct Case {
    const char* op;
    const char* radius;
    int firstX, firstY, lastX, lastY;  // opaque columns and rows of a rect covering 20 .. 79
  } cases[] = {
      {"erode", "0", 21, 21, 79, 79},      {"erode", "", 21, 21, 79, 79}, {"erode", "10 20 30", 21, 21, 79, 79},
      {"erode", "0 5", 21, 25, 79, 75},    {"erode", "3", 23, 23, 77, 77}, {"erode", "2 6", 22, 26, 78, 74},
      {"erode", "1.5", 22, 22, 78, 78},    {"erode", "0.2", 21, 21, 79, 79}, {"dilate", "2", 19, 19, 81, 81},
      {"dilate", "1", 20, 20, 80, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.radius);
    const std::string body = std::string("<filter id='f' color-interpolation-filters='sRGB'><feMorphology operator='") +
                             c.op + "' radius='" + c.radius + "'/></filter>" +
                             "<rect x='20' y='20' width='60' height='60' fill='blue' filter='url(#f)'/>";
    auto r = rtest::render_svg(doc(body), 100, 100);
    EXPECT_EQ(alpha(r.at(c.firstX - 1, 50)), 0);
    EXPECT_EQ(r.at(c.firstX, 50), 0xFF0000FFu);
    EXPECT_EQ(r.at(c.lastX, 50), 0xFF0000FFu);
    EXPECT_EQ(alpha(r.at(c.lastX + 1, 50)), 0);
    EXPECT_EQ(alpha(r.at(50, c.firstY - 1)), 0);
    EXPECT_EQ(r.at(50, c.firstY), 0xFF0000FFu);
    EXPECT_EQ(r.at(50, c.lastY), 0xFF0000FFu);
    EXPECT_EQ(alpha(r.at(50, c.lastY + 1)), 0);
  }
}

// A negative radius turns the primitive off: its input passes as it is,
// whichever result that names (not the source graphic), in either
// direction; a zero and a positive radius still erode.
TEST(FilterPrimitives, ANegativeMorphologyRadiusPassesTheInput) {
  for (const char* radius : {"-2", "-1 3", "3 -1"}) {
    SCOPED_TRACE(radius);
    const std::string body =
        std::string("<filter id='f' color-interpolation-filters='sRGB'>") +
        "<feFlood flood-color='lime' x='30' y='30' width='40' height='40' result='a'/>" +
        "<feMorphology in='a' radius='" + radius + "'/></filter>" +
        "<rect x='20' y='20' width='60' height='60' fill='blue' filter='url(#f)'/>";
    auto r = rtest::render_svg(doc(body), 100, 100);
    EXPECT_EQ(r.at(30, 30), 0xFF00FF00u);
    EXPECT_EQ(r.at(69, 69), 0xFF00FF00u);
    EXPECT_EQ(alpha(r.at(25, 50)), 0);
  }
}

// A convolution's bias adds to the alpha and, in proportion to the alpha it
// gives, to the premultiplied colour: transparent pixels anywhere in the
// filter region, far from the input, turn half-transparent grey, not half-transparent white.
TEST(FilterPrimitives, ConvolutionBias) {
  const std::string rect = "<rect x='40' y='40' width='20' height='20' fill='blue' filter='url(#f)'/>";
  auto r = rtest::render_svg(doc("<filter id='f' x='-1' y='-1' width='3' height='3' color-interpolation-filters='sRGB'>"
                                 "<feConvolveMatrix bias='0.5' kernelMatrix='0 0 0 0 1 0 0 0 0'/></filter>" +
                                 rect),
                             100, 100);
  for (auto [x, y] : {std::pair{22, 22}, std::pair{75, 50}}) {
    SCOPED_TRACE(x);
    const uint32_t px = r.at(x, y);
    EXPECT_NEAR(alpha(px), 127, 1);
    EXPECT_NEAR(int(px & 0xFF), 63, 1);  // premultiplied: 0.5 of 0.5
    EXPECT_EQ((px >> 8) & 0xFF, px & 0xFF);
  }
  // Opaque blue: the sum's alpha is 1.5 before it is held to 1, so the
  // colour takes 0.5 × 1.5 of grey.
  EXPECT_EQ(r.at(50, 50), 0xFFBFBFFFu);
  EXPECT_EQ(alpha(r.at(10, 50)), 0);       // outside the filter region
  // A negative bias takes away from both alike: opaque blue comes out half
  // transparent, still blue.
  const uint32_t less =
      pixel(doc("<filter id='f' color-interpolation-filters='sRGB'>"
                "<feConvolveMatrix bias='-0.5' kernelMatrix='0 0 0 0 1 0 0 0 0'/></filter>" + rect),
            50, 50);
  EXPECT_NEAR(alpha(less), 127, 1);
  EXPECT_EQ(less & 0xFFFF00u, 0u);
  EXPECT_NEAR(int(less & 0xFF), 127, 1);
}

TEST(FilterPrimitives, WhatCannotBeBuiltOrIsNotDrawn) {
  // A negative morphology radius stands for the source graphic; a primitive
  // in error makes transparent black: a lighting primitive without a light
  // or with a specular exponent outside 1 to 128, and noise of a negative
  // frequency (the default, none, which draws nothing).
  struct Case {
    const char* primitive;
    uint32_t center;
  } cases[] = {
      {R"svg(<feMorphology radius="-1"/>)svg", 0xFF0000FFu},
      {R"svg(<feDiffuseLighting/>)svg", 0},
      {R"svg(<feSpecularLighting><desc/></feSpecularLighting>)svg", 0},
      {R"svg(<feSpecularLighting specularExponent="0"><feDistantLight elevation="90"/></feSpecularLighting>)svg", 0},
      {R"svg(<feSpecularLighting specularExponent="128.5"><feDistantLight elevation="90"/></feSpecularLighting>)svg",
       0},
      {R"svg(<feTurbulence baseFrequency="-0.1"/>)svg", 0},
      {R"svg(<feTurbulence baseFrequency="0.05 -0.01"/>)svg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primitive);
    std::string svg = doc(std::string("<filter id='f' color-interpolation-filters='sRGB'>") + c.primitive +
                          "</filter><rect id='r' x='20' y='20' width='60' height='60' fill='blue' filter='url(#f)'/>");
    auto r = rtest::render_svg(svg, 100, 100);
    EXPECT_EQ(r.result.unsupported.count("filter-primitive"), 0u);
    EXPECT_EQ(r.at(50, 50), c.center);
  }
  // The ends of the exponent's range light: a flat surface lit from above
  // reflects the whole specular constant.
  for (const char* exponent : {"1", "128"}) {
    SCOPED_TRACE(exponent);
    uint32_t px = pixel(doc(std::string("<filter id='f' color-interpolation-filters='sRGB'><feSpecularLighting "
                                        "specularExponent='") +
                            exponent +
                            "'><feDistantLight elevation='90'/></feSpecularLighting></filter>"
                            "<rect x='20' y='20' width='60' height='60' filter='url(#f)'/>"),
                        50, 50);
    EXPECT_EQ(alpha(px), 255);
  }
  // What cannot be built stands for the source graphic, in sRGB: read on by
  // a primitive working in linearRGB (the default), by position or by name,
  // the grey comes out as it went in, not brightened by a conversion it never
  // had.
  for (const char* chain : {R"svg(<feMorphology radius="-1"/><feOffset dx="0"/>)svg",
                            R"svg(<feGaussianBlur stdDeviation="-1" result="a"/><feFlood flood-color="red"/>
                                  <feOffset in="a"/>)svg",
                            // ... and as the last result, which is not taken
                            // from linearRGB to sRGB either.
                            R"svg(<feGaussianBlur stdDeviation="-1"/>)svg",
                            R"svg(<feOffset dx="0"/><feMorphology radius="-1"/>)svg"}) {
    SCOPED_TRACE(chain);
    uint32_t px = pixel(doc(std::string("<filter id='f'>") + chain +
                            "</filter><rect x='20' y='20' width='60' height='60' fill='rgb(128,128,128)' "
                            "filter='url(#f)'/>"),
                        50, 50);
    EXPECT_NEAR(int(px & 0xFF), 128, 2);
    EXPECT_EQ(alpha(px), 255);
  }
  // A kernel larger than the renderer convolves with is reported.
  std::string kernel = "1";
  for (int i = 1; i < 1600; ++i) kernel += " 1";
  std::string huge = doc(R"svg(<filter id="f"><feConvolveMatrix order="40" kernelMatrix=")svg" + kernel +
                         R"svg("/></filter><rect x="20" y="20" width="60" height="60" filter="url(#f)"/>)svg");
  EXPECT_EQ(rtest::render_svg(huge, 100, 100).result.unsupported.count("filter-primitive"), 1u);
}

// Only the filter primitives, named as written, are primitives: any other
// child of a filter ("fe" or not, a light or transfer function out of its
// primitive, a name in another case) is passed over. A filter left without
// primitives draws nothing; otherwise the last primitive's result shows.
TEST(FilterPrimitives, OtherChildrenAreNoPrimitives) {
  struct Case {
    const char* children;
    uint32_t center;
  } cases[] = {
      {"<feFoo/>", 0},
      {"<feflood flood-color='#0f0'/>", 0},
      {"<fePointLight/><feFuncA type='table' tableValues='1'/>", 0},
      {"<feFlood flood-color='#0f0'/><feFoo/>", 0xFF00FF00u},
      {"<feFlood flood-color='#0f0'/><FEOFFSET dx='0'/><feMergeNode/>", 0xFF00FF00u},
      {"<rect width='100' height='100' fill='red'/><feFlood flood-color='#0f0'/>", 0xFF00FF00u},
      // So it is inside a primitive: a merge node, a transfer function or a
      // light in another case is none (and a lighting without a light is in
      // error).
      {"<feFlood flood-color='#0f0' result='g'/><feMerge><feMergeNode in='g'/><femergenode in='SourceGraphic'/>"
       "</feMerge>",
       0xFF00FF00u},
      {"<feFlood flood-color='#0f0'/><feComponentTransfer><fefuncg type='table' tableValues='0 0'/>"
       "</feComponentTransfer>",
       0xFF00FF00u},
      {"<feDiffuseLighting><fedistantlight elevation='90'/></feDiffuseLighting>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    auto r = rtest::render_svg(doc(std::string("<filter id='f' color-interpolation-filters='sRGB'>") + c.children +
                                   "</filter><rect x='20' y='20' width='60' height='60' fill='blue' filter='url(#f)'/>"),
                               100, 100);
    EXPECT_EQ(r.at(50, 50), c.center);
  }
}

// currentColor in a lighting or flood colour is the "color" in force where
// the filter element stands (inherited from its ancestors), unless the
// primitive sets its own; a filter without primitives draws nothing.
TEST(FilterEffects, CurrentColourIsThatWhereTheFilterStands) {
  struct Case {
    const char* filter;
    uint32_t center;
  } cases[] = {
      {R"svg(<g color="#ff0000"><filter id="f" color-interpolation-filters="sRGB"><feDiffuseLighting
          lighting-color="currentColor"><feDistantLight elevation="90"/></feDiffuseLighting></filter></g>)svg",
       0xFFFF0000u},
      {R"svg(<g color="#ff0000"><filter id="f" color-interpolation-filters="sRGB"><feDiffuseLighting
          lighting-color="currentColor" color="#00ff00"><feDistantLight elevation="90"/></feDiffuseLighting>
          </filter></g>)svg",
       0xFF00FF00u},
      {R"svg(<g style="color:#0000ff"><g><filter id="f" color-interpolation-filters="sRGB"><feFlood
          flood-color="currentColor"/></filter></g></g>)svg",
       0xFF0000FFu},
      {R"svg(<filter id="f" color="#0000ff" color-interpolation-filters="sRGB"><feFlood
          flood-color="currentColor"/></filter>)svg",
       0xFF0000FFu},
      {R"svg(<filter id="f"><desc>no primitives</desc></filter>)svg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(pixel(doc(std::string(c.filter) +
                        "<rect x='20' y='20' width='60' height='60' fill='white' color='#ffff00' filter='url(#f)'/>"),
                    50, 50),
              c.center);
  }
}

// "color-interpolation-filters" inherits: a filter that declares none works
// in the space its ancestors (the root included) declare, unless the
// primitive declares its own. Halving grey 128 gives 64 in sRGB, about 92
// through linearRGB.
TEST(FilterEffects, ColourSpaceIsInheritedWhereTheFilterStands) {
  const std::string halve = R"svg(<feComponentTransfer%s><feFuncR type="linear" slope="0.5"/></feComponentTransfer>)svg";
  struct Case {
    const char* root;
    const char* before;
    const char* primitive;
    int red;
  } cases[] = {
      {"", "<g>", "", 92},
      {"", R"(<g color-interpolation-filters="sRGB"><g>)", "", 64},
      {R"( color-interpolation-filters="sRGB")", "<g>", "", 64},
      {R"( style="color-interpolation-filters:sRGB")", R"(<g color-interpolation-filters="inherit">)", "", 64},
      {"", R"(<g color-interpolation-filters="sRGB">)", R"( color-interpolation-filters="linearRGB")", 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + c.before + c.primitive);
    std::string primitive = halve;
    primitive.replace(primitive.find("%s"), 2, c.primitive);
    std::string closing;
    for (const char* p = c.before; (p = std::strstr(p, "<g")); ++p) closing += "</g>";
    const std::string svg = std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100")svg") +
                            c.root + ">" + c.before + "<filter id='f'>" + primitive + "</filter>" + closing +
                            "<rect x='20' y='20' width='60' height='60' fill='rgb(128,128,128)' filter='url(#f)'/></svg>";
    EXPECT_NEAR(int((pixel(svg, 50, 50) >> 16) & 0xFF), c.red, 2);
  }
}

// "inherit" on filter or mask (properties that do not inherit) takes the
// parent's value, itself through "inherit" from its own parent: a rect
// under a group offsetting by 20 is offset twice, under two such levels
// three times, under a group without a filter once (by the group around
// that). A rect masked by a half-opaque mask inside a group masked by the
// same mask keeps a quarter, named or inherited: the mask is only in use
// (a loop) while its own content draws.
TEST(FilterEffects, InheritTakesTheParentsFilterAndMask) {
  const std::string filter =
      "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='100' height='100'>"
      "<feOffset dx='20' dy='20'/></filter>";
  const std::string rect = "<rect x='10' y='10' width='10' height='10' fill='blue' filter='inherit'/>";
  struct Case {
    const char* open;
    const char* close;
    int at;  // where the rect's corner lands
  } cases[] = {
      {"<g filter='url(#f)'>", "</g>", 50},
      {"<g filter='url(#f)'><g filter='inherit'>", "</g></g>", 70},
      {"<g filter='url(#f)'><g>", "</g></g>", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    auto r = rtest::render_svg(doc(filter + c.open + rect + c.close), 100, 100);
    EXPECT_EQ(r.at(c.at + 5, c.at + 5), 0xFF0000FFu);
    for (int other : {30, 50, 70})
      if (other != c.at) {
        EXPECT_EQ(alpha(r.at(other + 5, other + 5)), 0);
      }
  }
  const std::string mask = "<mask id='m'><rect width='100' height='100' fill='white' fill-opacity='0.5'/></mask>";
  for (const char* inner : {"mask='inherit'", "mask='url(#m)'"}) {
    SCOPED_TRACE(inner);
    auto r = rtest::render_svg(
        doc(mask + "<g mask='url(#m)'><rect width='100' height='100' fill='blue' " + inner + "/></g>"), 100, 100);
    EXPECT_NEAR(alpha(r.at(50, 50)), 64, 3);
    EXPECT_EQ(r.result.unsupported.count("mask-recursive"), 0u);
  }
}

TEST(FilterEffects, ReferencesQualityAndCustomEffectSelection) {
  // An unresolved reference: reported, drawn unfiltered.
  auto unresolved = rtest::render_svg(doc(R"svg(<rect width="10" height="10" filter="url(#nope)"/>)svg"), 100, 100);
  EXPECT_EQ(unresolved.result.unsupported.at("filter-unresolved"), 1);
  EXPECT_EQ(unresolved.at(5, 5), 0xFF000000u);
  // At display quality 0 filters are off, silently.
  auto scene = rtest::make_scene(doc(R"svg(<filter id="f"><feFlood flood-color="red"/></filter>
      <rect x="20" y="20" width="60" height="60" filter="url(#f)"/>)svg"));
  SceneRenderer renderer(scene.get());
  renderer.quality = 0;
  auto r0 = rtest::render(renderer, 100, 100);
  EXPECT_EQ(r0.at(50, 50), 0xFF000000u);
  EXPECT_EQ(r0.result.unsupportedCount, 0);
  // Custom effect names: mixed case with blanks selects; unknown is reported.
  auto custom = [](const char* value) {
    return rtest::render_svg(doc(std::string("<filter id='f' data-vxm-sksl='") + value +
                                 "'/><rect x='20' y='20' width='60' height='60' fill='white' filter='url(#f)'/>"),
                             100, 100);
  };
  auto halftone = custom(" HalfTone ");
  EXPECT_EQ(halftone.result.filtersApplied, 1);
  EXPECT_EQ(halftone.result.unsupportedCount, 0);
  auto unknown = custom("sepia");
  EXPECT_EQ(unknown.result.unsupported.at("filter-primitive"), 1);
  EXPECT_EQ(unknown.at(50, 50), 0xFFFFFFFFu);
}

// An element's clip path, mask and opacity hold for what its filter draws,
// whatever the element: a flood over its box is cut by the clip path and the
// mask, and is as translucent as the element.
TEST(FilterEffects, ClipPathMaskAndOpacityHoldForWhatTheFilterDraws) {
  const std::string defs = R"svg(<defs>
      <filter id="flood" x="0" y="0" width="1" height="1"><feFlood flood-color="#00ff00"/></filter>
      <clipPath id="left"><rect width="50" height="100"/></clipPath>
      <mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">
        <rect width="50" height="100" fill="white"/></mask></defs>)svg";
  const std::string picture =
      "data:image/svg+xml;base64,PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHdpZHRoPSc0JyBoZWlnaHQ9JzQnPjx"
      "yZWN0IHdpZHRoPSc0JyBoZWlnaHQ9JzQnIGZpbGw9J2JsdWUnLz48L3N2Zz4=";
  // Each element covers x 20 to 90 or more around y 50.
  auto element = [&](const std::string& kind, const std::string& effects) -> std::string {
    const std::string fx = " filter='url(#flood)' " + effects;
    if (kind == "group") return "<g" + fx + "><rect x='20' y='30' width='70' height='40' fill='blue'/></g>";
    if (kind == "shape") return "<rect x='20' y='30' width='70' height='40' fill='blue'" + fx + "/>";
    if (kind == "image")
      return "<image x='20' y='30' width='70' height='40' preserveAspectRatio='none' href='" + picture + "'" + fx + "/>";
    return "<text x='20' y='60' font-size='30' fill='blue'" + fx + ">MMMMMM</text>";
  };
  for (const char* kind : {"group", "shape", "image", "text"}) {
    SCOPED_TRACE(kind);
    for (const char* cut : {"clip-path='url(#left)'", "mask='url(#m)'"}) {
      SCOPED_TRACE(cut);
      auto r = rtest::render_svg(doc(defs + element(kind, cut)), 100, 100);
      EXPECT_EQ(r.at(30, 50), 0xFF00FF00u);
      EXPECT_EQ(r.at(70, 50), 0u);
    }
    auto half = rtest::render_svg(doc(defs + element(kind, "opacity='0.5'")), 100, 100);
    EXPECT_NEAR(alpha(half.at(30, 50)), 128, 1);
    EXPECT_NEAR(alpha(half.at(70, 50)), 128, 1);
  }
}

// A nested viewport's clip belongs to its content: its filter works on the
// clipped content, and what the filter draws beyond the viewport stays.
TEST(FilterEffects, ANestedViewportsFilterIsNotCutAtTheViewport) {
  const std::string defs = R"svg(<filter id="move" x="0" y="0" width="2" height="1">
      <feOffset dx="30"/></filter>)svg";
  // The content reaches from the viewport's left edge (x 10) past its right
  // one (x 50) to x 70; the filter works in the content's units.
  struct Case {
    const char* viewport;
    const char* content;
    int from, to;  // the moved content covers x from..to (exclusive) at y 30
  } cases[] = {
      {R"svg(<svg x="10" y="10" width="40" height="40" filter="url(#move)">)svg",
       "<rect width='60' height='40' fill='blue'/>", 40, 80},
      // A viewBox scales the content and the offset with it, not the clip's place.
      {R"svg(<svg x="10" y="10" width="40" height="40" viewBox="0 0 20 20" filter="url(#move)">)svg",
       "<rect width='30' height='20' fill='blue'/>", 70, 100},
      // With overflow shown the content is whole, before and after.
      {R"svg(<svg x="10" y="10" width="40" height="40" overflow="visible" filter="url(#move)">)svg",
       "<rect width='60' height='40' fill='blue'/>", 40, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewport);
    auto r = rtest::render_svg(doc(defs + c.viewport + c.content + "</svg>"), 100, 100);
    for (int x = 5; x < 100; x += 5) {
      SCOPED_TRACE(x);
      EXPECT_EQ(r.at(x, 30), x >= c.from && x < c.to ? 0xFF0000FFu : 0u);
    }
    EXPECT_EQ(r.at(75, 55), 0u);
  }
}

// A filter referring to another through "href" takes the region and unit
// attributes it lacks and, having no primitives, the first primitives along
// the chain; a chain that loops ends where it would repeat.
TEST(FilterEffects, ReferencedFiltersLendRegionAndPrimitives) {
  const std::string defs = R"svg(<filter id="base" x="0" y="0" width="0.5" height="1">
        <feFlood flood-color="#0000ff"/></filter>
      <filter id="plain" href="#base"/>
      <filter id="moved" xlink:href="#plain" x="0.5"/>
      <filter id="own" href="#base"><feFlood flood-color="#00ff00"/></filter>
      <filter id="loopA" href="#loopB"/><filter id="loopB" href="#loopA"/>)svg";
  struct Case {
    const char* filter;
    uint32_t left, right;  // at x 30 and x 70 of a rectangle from 20 to 80
  } cases[] = {
      {"url(#plain)", 0xFF0000FFu, 0},
      {"url(#moved)", 0, 0xFF0000FFu},
      {"url(#own)", 0xFF00FF00u, 0},
      {"url(#loopA)", 0, 0},  // no primitives anywhere: transparent black, nothing drawn
      {"url(#plain) blur(0)", 0xFF0000FFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    auto r = rtest::render_svg(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100"
            height="100">)svg" + defs + "<rect x='20' y='20' width='60' height='60' filter='" + c.filter + "'/></svg>",
        100, 100);
    EXPECT_EQ(r.at(30, 50), c.left);
    EXPECT_EQ(r.at(70, 50), c.right);
  }
}

TEST(FilterFunctions, ChainsAndInvalidLists) {
  // opacity() and grayscale() one after the other.
  uint32_t p = pixel(doc(R"svg(<rect x="20" y="20" width="60" height="60" fill="red" filter="grayscale(1) opacity(0.5)"/>)svg"),
                     50, 50);
  EXPECT_EQ(alpha(p), 128);
  EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);  // grey
  // drop-shadow(): the colour may come first or last; blur() spreads.
  auto shadow = rtest::render_svg(
      doc(R"svg(<rect x="20" y="20" width="40" height="40" fill="white" filter="drop-shadow(10px 10px 0 blue)"/>)svg"), 100,
      100);
  EXPECT_EQ(shadow.at(65, 65), 0xFF0000FFu);
  EXPECT_EQ(shadow.at(30, 30), 0xFFFFFFFFu);
  // A reference inside the list works on what the functions before made; a
  // missing one is left out and reported.
  auto list = rtest::render_svg(doc(R"svg(<filter id="o" x="0" width="3"><feOffset dx="20"/></filter>
      <rect x="10" y="10" width="20" height="20" fill="red" filter="invert(1) url(#o) url(#missing)"/>)svg"),
                                100, 100);
  EXPECT_EQ(list.at(40, 20) & 0xFFFFFFu, 0x00FFFFu);
  EXPECT_EQ(list.result.unsupported.at("filter-unresolved"), 1);
  // An unreadable list draws the element unfiltered and is reported: a
  // colour between the lengths of a shadow, or a blank between a function's
  // name and its parenthesis, makes it unreadable.
  for (const char* list : {"blur(-2)", "drop-shadow(red, 10, 15)", "drop-shadow(10px 10px rgb(0, 0, 255))x",
                           "drop-shadow(10px blue 10px)", "drop-shadow(10px 10px blue 0)", "drop-shadow (10px 10px)",
                           "invert(0) drop-shadow\t(10px 10px)"}) {
    SCOPED_TRACE(list);
    auto bad = rtest::render_svg(
        doc(std::string(R"svg(<rect x="20" y="20" width="60" height="60" filter=")svg") + list + R"svg("/>)svg"), 100, 100);
    EXPECT_EQ(bad.at(50, 50), 0xFF000000u);
    EXPECT_EQ(bad.at(85, 85), 0u);
    EXPECT_EQ(bad.result.unsupported.at("filter-unresolved"), 1);
  }
  // em in a function is of the element's font size, inherited here (not
  // the initial one): a shadow 1em off under font-size 20 lies 20 away.
  auto em = rtest::render_svg(
      doc(R"svg(<g font-size="20"><rect x="10" y="10" width="20" height="20" fill="white")svg"
          R"svg( filter="drop-shadow(1em 1em 0 blue)"/></g>)svg"),
      100, 100);
  EXPECT_EQ(em.at(45, 45), 0xFF0000FFu);
  EXPECT_EQ(alpha(em.at(41, 23)), 0);
  // Commas inside a colour function are its own.
  EXPECT_EQ(pixel(doc(R"svg(<rect x="20" y="20" width="40" height="40" fill="white")svg"
                      R"svg( filter="drop-shadow(10px 10px 0 rgb(0, 0, 255))"/>)svg"),
                  65, 65),
            0xFF0000FFu);
}

TEST(CustomEffects, FollowTheirFormulas) {
  // Each effect against its formula at chosen pixels of a flat grey.
  auto render = [](const std::string& attrs) {
    return rtest::render_svg(doc("<filter id='f' " + attrs +
                                 "/><rect x='0' y='0' width='100' height='100' fill='rgb(128,128,128)' "
                                 "filter='url(#f)'/>"),
                             100, 100);
  };
  const double l = 128 / 255.0;  // luminance of the grey
  // Duotone: shadow + (highlight - shadow) * l.
  auto duo = render(R"svg(data-vxm-sksl="duotone" data-vxm-sksl-shadow="#000080" data-vxm-sksl-highlight="#ff8000")svg");
  uint32_t d = duo.at(50, 50);
  EXPECT_NEAR(int((d >> 16) & 0xFF), std::lround(255 * l), 1);
  EXPECT_NEAR(int((d >> 8) & 0xFF), std::lround(128 * l), 1);
  EXPECT_NEAR(int(d & 0xFF), std::lround(128 + (0 - 128) * l), 1);
  // Grain: u + (n - 0.5) * amount with n from the pixel position; amount 2 is 1.
  auto grain = render(R"svg(data-vxm-sksl="grain" data-vxm-sksl-amount="2" data-vxm-sksl-seed="3")svg");
  for (int x : {10, 37, 80}) {
    float px = x + 0.5f, py = 20.5f, seed = 3;
    float v = std::sin((px + seed) * 12.9898f + (py + 1.7f * seed) * 78.233f) * 43758.5453f;
    float n = v - std::floor(v);
    double want = std::clamp(l + (n - 0.5), 0.0, 1.0) * 255;
    EXPECT_NEAR(int(grain.at(x, 20) & 0xFF), want, 1.5) << x;
  }
  // Halftone: full ink at a cell's centre for this grey, none at its corner;
  // a cell of 0.25 is 1.
  auto half = render(R"svg(data-vxm-sksl="halftone" data-vxm-sksl-cell="20" data-vxm-sksl-angle="0" data-vxm-sksl-ink="red")svg");
  EXPECT_EQ(half.at(50, 50), 0xFFFF0000u);  // the local point (50.5, 50.5) is near a cell centre (50, 50)
  EXPECT_EQ(half.at(40, 40), 0u);           // a cell corner
  auto tiny = render(R"svg(data-vxm-sksl="halftone" data-vxm-sksl-cell="0.25")svg");
  EXPECT_EQ(tiny.result.filtersApplied, 1);
  // With no primitives the effect works on the element itself.
  EXPECT_EQ(duo.result.filtersApplied, 1);
}

// A divisor of 0 or one that is no number leaves the default, the kernel's
// sum; any other divisor scales the sum of the weighted pixels.
TEST(FilterPrimitives, ConvolutionDivisorZeroOrUnreadableTakesTheKernelSum) {
  struct Case {
    const char* divisor;  // nullptr: no attribute
    int alpha;
  } cases[] = {{nullptr, 64}, {"0", 64}, {"abc", 64}, {"0.0", 64}, {"4", 32}, {" 1 ", 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor ? c.divisor : "(none)");
    const std::string attr = c.divisor ? std::string(" divisor='") + c.divisor + "'" : "";
    const uint32_t px = pixel(doc("<filter id='f' color-interpolation-filters='sRGB'><feConvolveMatrix" + attr +
                                  " kernelMatrix='0 0 0 0 2 0 0 0 0'/></filter>"
                                  "<rect x='20' y='20' width='60' height='60' fill='blue' fill-opacity='0.25' "
                                  "filter='url(#f)'/>"),
                              50, 50);
    EXPECT_NEAR(alpha(px), c.alpha, 1);
    EXPECT_EQ(px & 0xFFFF00u, 0u);
  }
}

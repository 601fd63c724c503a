// The colour conversions: hex texts read leniently and written upper-case,
// gradient colour texts normalised, HSB and Lab both ways, CMYK through the
// PDF engine's converter with its memo caches, and the picker's axes and
// axis specs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/values/colour/colour_values.h"
#include "engines/core/engine_values.h"
#include "pdf/colour/display_converter.h"

namespace {

void expectColour(const VXMColorValue& got, const VXMColorValue& want, double tolerance = 1e-12) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST(ColourValues, HexTextsReadByTheirLength) {
  struct Case {
    const char* text;
    VXMColorValue rgb;
  } const cases[] = {
      {"#F80", {1, 8.0 / 15, 0}},
      {"ff8000", {1, 128.0 / 255, 0}},
      {"#FF800080", {1, 128.0 / 255, 0}},       // alpha ignored
      {" #ff8000\t", {1, 128.0 / 255, 0}},
      {"", {0, 0, 0}},
      {"#", {0, 0, 0}},
      {"#GG0000", {0, 0, 0}},
      {"#12345G", {0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0}},  // six characters, the digits 12345
      {"#1234", {0, 0x12 / 255.0, 0x34 / 255.0}},              // four characters: RRGGBB of 0x1234
      {"##FF0000", {0, 0, 0}},                   // the second "#" stays and stops the digits
      {"#0x00FF00", {0, 0, 1}},                  // a scanner's "0x" prefix; 8 characters read as RRGGBBAA
      {"#12FFFFFFFFFFFFFFFFFF", {1, 1, 1}},      // overflow reads as all ones
      {"#FF00zz", {0, 1, 0}},                    // the digits stop at "z"; RRGGBB of 0xFF00
      {"\n#ff0000", {0, 0, 0}},                  // a line break is not trimmed: 8 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expectColour(rgbFromHex(c.text), c.rgb);
  }
}

TEST(ColourValues, HexTextsWrittenUpperCaseHalvesAwayFromZero) {
  EXPECT_EQ(hexStringFromRGB(1, 0.5, 0), "#FF8000");
  EXPECT_EQ(hexStringFromRGB(0, 0, 0), "#000000");
  EXPECT_EQ(hexStringFromRGB(0.5 / 255, 0, 1), "#0100FF");
  // Outside the domain the text still has six digits.
  EXPECT_EQ(hexStringFromRGB(1.5, -0.2, NAN), "#FF0000");
  EXPECT_EQ(hexStringFromNSColor(VXMColor{1.2, 0.5, -1, 0.3}), "#FF8000");
  EXPECT_EQ(hexStringFromNSColor(VXMColor{INFINITY, 0, 0, 1}), "#000000");
}

TEST(ColourValues, GradientColourTextsNormalised) {
  struct Case {
    std::optional<std::string> text;
    const char* hex;
  } const cases[] = {
      {std::nullopt, "#000000"},       {"", "#000000"},           {"  ", "#000000"},
      {"#abc", "#AABBCC"},             {"#ff5252", "#FF5252"},    {"  #ff0000 ", "#FF0000"},
      {"rgb(255, 0, 0)", "#FF0000"},   {"rgba(255,0,0,0.5)", "#FF0000"}, {"RGB(0, 128, 255)", "#0080FF"},
      {"rgb(300, -4, 127.5)", "#FF0080"}, {"rgb(1, 2)", "#000000"}, {"rgb(a, b, c)", "#000000"},
      {"red", "#000000"},              {"none", "#000000"},       {"url(#g)", "#000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    EXPECT_EQ(normalizeGradientColor(c.text), c.hex);
  }
}

TEST(ColourValues, HueSaturationBrightnessBothWays) {
  struct ToHSB {
    VXMColorValue rgb;
    VXMHSB hsb;
  } const toHSB[] = {
      {{0.5, 0.5, 0.5}, {0, 0, 0.5}}, {{0, 0, 0}, {0, 0, 0}},   {{1, 0, 0}, {0, 1, 1}},
      {{0, 1, 0}, {120, 1, 1}},       {{0, 0, 1}, {240, 1, 1}}, {{1, 0, 0.5}, {330, 1, 1}},
  };
  for (const ToHSB& c : toHSB) {
    const VXMHSB got = hsbFromRGB(c.rgb.r, c.rgb.g, c.rgb.b);
    EXPECT_NEAR(got.h, c.hsb.h, 1e-9);
    EXPECT_NEAR(got.s, c.hsb.s, 1e-12);
    EXPECT_NEAR(got.b, c.hsb.b, 1e-12);
  }
  expectColour(rgbFromHSB(360, 1, 1), {1, 0, 0});
  expectColour(rgbFromHSB(0, 1, 1), {1, 0, 0});
  expectColour(rgbFromHSB(120, 1, 1), {0, 1, 0});
  expectColour(rgbFromHSB(30, 2, 1), {1, 0, 0});  // saturation is not clamped on input, the result is
  // #ff8000 round-trips through HSB to the same hex.
  const VXMColorValue orange = rgbFromHex("#ff8000");
  const VXMHSB hsb = hsbFromRGB(orange.r, orange.g, orange.b);
  const VXMColorValue back = rgbFromHSB(hsb.h, hsb.s, hsb.b);
  EXPECT_EQ(hexStringFromRGB(back.r, back.g, back.b), "#FF8000");
}

TEST(ColourValues, LabFromD50White) {
  struct Case {
    VXMColorValue rgb;
    VXMLab lab;
    double tolerance;
  } const cases[] = {
      {{1, 1, 1}, {100, 0, 0}, 1e-4},
      {{0, 0, 0}, {0, 0, 0}, 1e-12},
      {{1, 0, 0}, {54.29, 80.81, 69.89}, 0.01},
      {{0, 0, 1}, {29.57, 68.30, -112.03}, 0.01},
  };
  for (const Case& c : cases) {
    const VXMLab got = labFromRGB(c.rgb.r, c.rgb.g, c.rgb.b);
    EXPECT_NEAR(got.L, c.lab.L, c.tolerance);
    EXPECT_NEAR(got.a, c.lab.a, c.tolerance);
    EXPECT_NEAR(got.b, c.lab.b, c.tolerance);
  }
  expectColour(rgbFromLab(100, 0, 0), {1, 1, 1}, 1e-7);
  expectColour(rgbFromLab(50, 0, 0), {0.4663, 0.4663, 0.4663}, 1e-4);
  // Far outside the gamut, every component stays within 0...1.
  const VXMColorValue clipped = rgbFromLab(60, 127, -128);
  for (double v : {clipped.r, clipped.g, clipped.b}) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);
  }
}

TEST(ColourValues, CMYKGoesThroughTheConverterOncePerQuantisedColour) {
  if (!colr::cmyk_profile_error().empty()) GTEST_SKIP() << colr::cmyk_profile_error();
  // Values this test alone converts, so the counts are its own.
  const VXMCMYKConversionCounts before = cmykConverterCalls();
  const VXMCMYK first = cmykFromRGB(0.3141, 0.2718, 0.1618);
  const VXMCMYK again = cmykFromRGB(0.31405, 0.27184, 0.16176);  // the same thousandths
  EXPECT_EQ(first, again);
  EXPECT_EQ(cmykConverterCalls().toCMYK, before.toCMYK + 1) << "one conversion for one quantised colour";
  // Inputs outside 0...1 share the entry of 0 or 1.
  const int64_t calls = cmykConverterCalls().toCMYK;
  EXPECT_EQ(cmykFromRGB(-0.5, 2, 7), cmykFromRGB(0, 1, 1));
  EXPECT_EQ(cmykConverterCalls().toCMYK, calls + 1);
  // The converter's own answer, pinned to the landed profile.
  double direct[4];
  VXMColorBridge::cmykForRGB(0.314, 0.272, 0.162, direct);
  EXPECT_EQ(first, (VXMCMYK{direct[0], direct[1], direct[2], direct[3]}));

  const VXMColorValue red = rgbFromCMYK(0, 1, 1, 0);
  double rgb[3];
  VXMColorBridge::displayRGBForCMYK(0, 1, 1, 0, rgb);
  EXPECT_EQ(red, (VXMColorValue{rgb[0], rgb[1], rgb[2]}));
  EXPECT_GT(red.r, 0.8);
  EXPECT_LT(red.g, 0.3);
  const int64_t toRGB = cmykConverterCalls().toRGB;
  EXPECT_EQ(rgbFromCMYK(0.0004, 1.2, 0.9996, -1), red);
  EXPECT_EQ(cmykConverterCalls().toRGB, toRGB) << "cached";
}

TEST(ColourValues, AxesByRawValue) {
  EXPECT_EQ(colorAxisFromRaw("hue"), VXMColorAxis::hue);
  EXPECT_EQ(colorAxisFromRaw("labB"), VXMColorAxis::labB);
  EXPECT_EQ(colorAxisFromRaw("Hue"), std::nullopt);
  EXPECT_EQ(colorAxisFromRaw(""), std::nullopt);
  EXPECT_EQ(kAllColorAxes[0], VXMColorAxis::hue);
  EXPECT_EQ(std::size(kAllColorAxes), 9u);
  EXPECT_EQ(kAllColorAxes[8], VXMColorAxis::labB);
  for (VXMColorAxis axis : kAllColorAxes) EXPECT_EQ(colorAxisFromRaw(rawValue(axis)), axis);
}

TEST(ColourValues, AxisSpecsPlaceTheComponents) {
  // The colour hue 30, saturation 0.5, brightness 0.8.
  const VXMColorValue rgb = rgbFromHSB(30, 0.5, 0.8);
  const VXMLab lab = labFromRGB(rgb.r, rgb.g, rgb.b);
  struct Case {
    VXMColorAxis axis;
    double fixed, x, y;
    VXMRange fixedRange, xRange, yRange;
  } const cases[] = {
      {VXMColorAxis::hue, 30, 0.5, 0.8, {0, 360}, {0, 1}, {0, 1}},
      {VXMColorAxis::sat, 0.5, 30, 0.8, {0, 1}, {0, 360}, {0, 1}},
      {VXMColorAxis::bri, 0.8, 30, 0.5, {0, 1}, {0, 360}, {0, 1}},
      {VXMColorAxis::red, rgb.r, rgb.b, rgb.g, {0, 1}, {0, 1}, {0, 1}},
      {VXMColorAxis::green, rgb.g, rgb.b, rgb.r, {0, 1}, {0, 1}, {0, 1}},
      {VXMColorAxis::blue, rgb.b, rgb.r, rgb.g, {0, 1}, {0, 1}, {0, 1}},
      {VXMColorAxis::labL, lab.L, lab.a, lab.b, {0, 100}, {-128, 127}, {-128, 127}},
      {VXMColorAxis::labA, lab.a, lab.b, lab.L, {-128, 127}, {-128, 127}, {0, 100}},
      {VXMColorAxis::labB, lab.b, lab.a, lab.L, {-128, 127}, {-128, 127}, {0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.axis));
    const VXMAxisSpec spec = VXMAxisSpec::of(c.axis, 30, 0.5, 0.8);
    EXPECT_NEAR(spec.fixed, c.fixed, 1e-12);
    EXPECT_NEAR(spec.x, c.x, 1e-12);
    EXPECT_NEAR(spec.y, c.y, 1e-12);
    EXPECT_EQ(spec.fixedRange, c.fixedRange);
    EXPECT_EQ(spec.xRange, c.xRange);
    EXPECT_EQ(spec.yRange, c.yRange);
    // make at the axis spec's own point gives the colour back.
    expectColour(spec.make(spec.fixed, spec.x, spec.y), rgb, 1e-6);
  }
  // A Lab override stands in for the colour's own Lab values.
  const VXMAxisSpec overridden = VXMAxisSpec::of(VXMColorAxis::labA, 30, 0.5, 0.8, VXMLab{40, 10, -20});
  EXPECT_EQ(overridden.fixed, 10);
  EXPECT_EQ(overridden.x, -20);
  EXPECT_EQ(overridden.y, 40);
  // The RGB axes clamp what they make.
  expectColour(VXMAxisSpec::of(VXMColorAxis::red, 0, 0, 0).make(1.5, -1, 0.5), {1, 0.5, 0});
}

}  // namespace

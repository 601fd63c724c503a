// Colour texts read leniently (rgbFromHex) and turned into "#RRGGBB"
// (colorTextToHex), as the object commands and the colour picker read them.
#include <gtest/gtest.h>

#include "app/toolbox/color_text.h"

namespace {

TEST(ColorText, HexDigitsByTheTextsLength) {
  struct Case {
    const char* text;
    VXMRGBFractions rgb;
  } const cases[] = {
      {"#F80", {1, 8.0 / 15, 0}},
      {"ff8000", {1, 128.0 / 255, 0}},
      {"#FF800080", {1, 128.0 / 255, 0}},
      {" #ff8000\t", {1, 128.0 / 255, 0}},
      {"", {0, 0, 0}},
      {"#", {0, 0, 0}},
      {"#GG0000", {0, 0, 0}},
      {"##FF0000", {0, 0, 0}},                  // the second "#" stays and stops the digits
      {"#0x00FF00", {0, 0, 1}},                 // a scanner's "0x" prefix; 8 characters read as RRGGBBAA
      {"#12FFFFFFFFFFFFFFFFFF", {1, 1, 1}},     // overflow reads as all ones
      {"#FF00zz", {0, 1, 0}},                   // the digits stop at "z"; six characters: RRGGBB of 0xFF00
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const VXMRGBFractions got = rgbFromHex(c.text);
    EXPECT_DOUBLE_EQ(got.r, c.rgb.r);
    EXPECT_DOUBLE_EQ(got.g, c.rgb.g);
    EXPECT_DOUBLE_EQ(got.b, c.rgb.b);
  }
}

TEST(ColorText, ColourTextsToHex) {
  struct Case {
    const char* text;
    const char* hex;
  } const cases[] = {
      {"#f80", "#FF8800"},           {"  #ff0000 ", "#FF0000"},     {"rgb(255, 128, 0)", "#FF8000"},
      {"RGBA(0,0,255,0.5)", "#0000FF"}, {"rgb(300, -4, 127.5)", "#FF0080"}, {"rgb(1, 2)", "#000000"},
      {"red", "#000000"},            {"", "#000000"},               {"rgb(a, b, c)", "#000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(colorTextToHex(c.text), c.hex);
  }
  EXPECT_EQ(hexStringFromRGB(0.5 / 255, 0, 1), "#0100FF") << "halves away from zero";
}

}  // namespace

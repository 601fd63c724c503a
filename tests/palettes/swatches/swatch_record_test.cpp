// The swatch record: its kinds, value label, automatic name and whether a
// name is automatic, and the library JSON read strictly and written compactly.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "palettes/swatches/values/swatch.h"

namespace {

// The fixed id "S" lets a test spell out the exact JSON. Inks left out stay empty optionals, which
// is not the same as 0: the count of inks present decides whether the swatch is described as CMYK
// or RGB.
VXMSwatch swatchRecordOf(std::string name, std::string hex, std::optional<double> c = {},
                         std::optional<double> m = {}, std::optional<double> y = {}, std::optional<double> k = {}) {
  VXMSwatch s;
  s.id = "S";
  s.name = std::move(name);
  s.hex = std::move(hex);
  s.c = c, s.m = m, s.y = y, s.k = k;
  return s;
}

TEST(SwatchRecord, LabelsAndAutomaticNames) {
  // The label rounds each ink to a whole number, 99.5 up to 100 and 100.4 down to 100. With all
  // four inks present the hex plays no part in it.
  const VXMSwatch process = swatchRecordOf("", "#ff0000", 0, 99.5, 100.4, 0);
  EXPECT_EQ(process.valueLabel(), "C=0 M=100 Y=100 K=0");
  EXPECT_EQ(process.autoName(), "C=0 M=100 Y=100 K=0");
  // Three of four CMYK values: an RGB swatch described by its hex.
  const VXMSwatch rgb = swatchRecordOf("x", "#ff8000", 10, 20, 30);
  // The hex pairs are read as decimal: FF is 255, 80 is 128, 00 is 0. The three inks given are
  // ignored.
  EXPECT_EQ(rgb.valueLabel(), "R=255 G=128 B=0");
  EXPECT_EQ(rgb.autoName(), "R=255 G=128 B=0 #FF8000");
  // The upper-case spelling shows that the none paint is recognised whatever its case.
  VXMSwatch none = swatchRecordOf("No Paint", "NONE");
  EXPECT_TRUE(none.isNone());
  EXPECT_EQ(none.autoName(), "No Paint");
  VXMSwatch gradient = swatchRecordOf("Sky", "#ffffff");
  // A gradient has no single value to be named after, so its automatic name is the name it already
  // has.
  gradient.gradient = VXMGradientPayload{"linear", {}, {}, {}, {}};
  EXPECT_EQ(gradient.autoName(), "Sky");
}

TEST(SwatchRecord, WhichNamesAreAutomatic) {
  struct Case {
    VXMSwatch swatch;
    bool automatic;
  };
  VXMSwatch tint = swatchRecordOf("", "#ff0000");
  tint.parentId = "P";
  // Parent and percentage together make a tint, whose blank name then does not count as automatic.
  tint.tintPercent = 50;
  VXMSwatch halfTint = swatchRecordOf("", "#ff0000");
  halfTint.tintPercent = 50;  // without a parent: not a tint
  VXMSwatch gradient = swatchRecordOf("", "#ff0000");
  gradient.gradient = VXMGradientPayload{"radial", {}, {}, {}, {}};
  // A name is automatic when it is blank or repeats the swatch's own values, ignoring case and
  // outer spaces; none, tints and gradients never qualify here.
  const Case cases[] = {
      {swatchRecordOf(" \t", "#ff0000"), true},
      {swatchRecordOf("#FF0000", "#ff0000"), true},
      {swatchRecordOf("r=255 g=0 b=0", "#ff0000"), true},
      {swatchRecordOf("R=255 G=0 B=0 #ff0000 ", "#ff0000"), true},
      {swatchRecordOf("c=0 m=100 y=100 k=0", "#ff0000", 0, 100, 100, 0), true},
      {swatchRecordOf("Brand Red", "#ff0000", 0, 100, 100, 0), false},
      {swatchRecordOf("", "none"), false},
      {tint, false},
      {halfTint, true},
      {gradient, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swatch.name + " " + c.swatch.hex);
    EXPECT_EQ(c.swatch.hasAutoName(), c.automatic);
  }
}

TEST(SwatchRecord, LibraryJSONReadStrictlyWrittenCompactly) {
  const std::string text =
      R"([{"id":"A","name":"Red","hex":"#FF0000","c":0,"m":100,"y":100,"k":0,"extra":1},)"
      R"({"id":"B","name":"","hex":"#00FF00","c":null,"isSpot":true,"spotLibrary":"Inks"},)"
      R"({"id":"G","name":"Sky","hex":"#FFFFFF","gradient":{"type":"linear","stops":[{"offset":0,"color":"#FFFFFF"}]}}])";
  const std::optional<std::vector<VXMSwatch>> library = VXMSwatch::decodeLibrary(text);
  // The checks below dereference the optional and index into it, so a failure has to stop the test
  // here.
  ASSERT_TRUE(library);
  ASSERT_EQ(library->size(), 3u);
  EXPECT_TRUE((*library)[0].isProcess());
  EXPECT_FALSE((*library)[1].c) << "null reads as absent";
  EXPECT_EQ((*library)[1].isSpot, true);
  EXPECT_TRUE((*library)[2].isGradient());

  EXPECT_EQ(VXMSwatch::encodeLibrary({swatchRecordOf("Plain", "#123456")}),
            R"([{"id":"S","name":"Plain","hex":"#123456"}])")
      << "exactly the three required keys";
  const std::optional<std::string> again = VXMSwatch::encodeLibrary(*library);
  ASSERT_TRUE(again);
  // Records are compared, not text, so the unknown key "extra" in the input does not matter.
  EXPECT_EQ(VXMSwatch::decodeLibrary(*again), library) << "the written text reads back equal";

  // One bad element fails the whole text.
  for (const char* bad : {R"([{"id":"A","name":"x"}])", R"([{"id":"A","name":"x","hex":1}])",
                          R"([{"id":"A","name":"x","hex":"#000","c":"10"}])", R"({"id":"A"})", "[", "",
                          R"([{"id":"A","name":"x","hex":"#000","gradient":{"type":"linear"}}])"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(VXMSwatch::decodeLibrary(bad));
  }
  // Since null reads as absent, writing NaN as null would silently turn a CMYK swatch into an RGB
  // one.
  EXPECT_FALSE(VXMSwatch::encodeLibrary({swatchRecordOf("x", "#000000", NAN, 0, 0, 0)}))
      << "a number JSON cannot hold leaves nothing to send";
}

TEST(SwatchRecord, NewIdsAreUpperCaseUUIDs) {
  const std::string a = VXMSwatch::newId(), b = VXMSwatch::newId();
  // 32 hex digits and 4 hyphens.
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
}

}  // namespace

// The swatch record: its kinds, value label, automatic name and whether a
// name is automatic, and the library JSON read strictly and written compactly.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/values/colour/colour_values.h"
#include "app/values/swatches/swatch.h"

namespace {

// Values left out stay absent, which is not the same as 0: a swatch with only some of the four is
// treated as RGB.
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
  // Percentages are rounded to whole numbers for the label: 99.5 and 100.4 both show as 100. For a
  // process swatch the label and the automatic name are the same text.
  const VXMSwatch process = swatchRecordOf("", "#ff0000", 0, 99.5, 100.4, 0);
  EXPECT_EQ(process.valueLabel(), "C=0 M=100 Y=100 K=0");
  EXPECT_EQ(process.autoName(), "C=0 M=100 Y=100 K=0");
  // Three of four CMYK values: an RGB swatch described by its hex.
  const VXMSwatch rgb = swatchRecordOf("x", "#ff8000", 10, 20, 30);
  EXPECT_EQ(rgb.valueLabel(), "R=255 G=128 B=0");
  // An RGB swatch's automatic name is its label followed by the hex, put in upper case whatever
  // the stored case.
  EXPECT_EQ(rgb.autoName(), "R=255 G=128 B=0 #FF8000");
  // The word none is recognised in any case. Such a swatch, like the gradient below, answers its
  // stored name, as no value is there to build one from.
  VXMSwatch none = swatchRecordOf("No Paint", "NONE");
  EXPECT_TRUE(none.isNone());
  EXPECT_EQ(none.autoName(), "No Paint");
  VXMSwatch gradient = swatchRecordOf("Sky", "#ffffff");
  gradient.gradient = VXMGradientPayload{"linear", {}, {}, {}, {}};
  EXPECT_EQ(gradient.autoName(), "Sky");
}

TEST(SwatchRecord, WhichNamesAreAutomatic) {
  struct Case {
    VXMSwatch swatch;
    bool automatic;
  };
  // A tint needs both a parent and a percentage. Its name is not taken as automatic even when
  // empty, whereas halfTint has no parent and is judged like any other RGB swatch.
  VXMSwatch tint = swatchRecordOf("", "#ff0000");
  tint.parentId = "P";
  tint.tintPercent = 50;
  VXMSwatch halfTint = swatchRecordOf("", "#ff0000");
  halfTint.tintPercent = 50;  // without a parent: not a tint
  VXMSwatch gradient = swatchRecordOf("", "#ff0000");
  gradient.gradient = VXMGradientPayload{"radial", {}, {}, {}, {}};
  // A name is automatic when it is blank or equals the hex, the value label or the full automatic
  // name, ignoring case and blanks at the ends. None, tints and gradients are excluded before the
  // name matters: their names here are empty and still answer false.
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
  // The first element has an unknown key, which is ignored, and the second a null, which reads as
  // a missing value. Neither makes the text invalid.
  const std::string text =
      R"([{"id":"A","name":"Red","hex":"#FF0000","c":0,"m":100,"y":100,"k":0,"extra":1},)"
      R"({"id":"B","name":"","hex":"#00FF00","c":null,"isSpot":true,"spotLibrary":"Inks"},)"
      R"({"id":"G","name":"Sky","hex":"#FFFFFF","gradient":{"type":"linear","stops":[{"offset":0,"color":"#FFFFFF"}]}}])";
  const std::optional<std::vector<VXMSwatch>> library = VXMSwatch::decodeLibrary(text);
  ASSERT_TRUE(library);
  ASSERT_EQ(library->size(), 3u);
  EXPECT_TRUE((*library)[0].isProcess());
  EXPECT_FALSE((*library)[1].c) << "null reads as absent";
  EXPECT_EQ((*library)[1].isSpot, true);
  EXPECT_TRUE((*library)[2].isGradient());

  // Values that are absent are left out altogether, not written as null.
  EXPECT_EQ(VXMSwatch::encodeLibrary({swatchRecordOf("Plain", "#123456")}),
            R"([{"id":"S","name":"Plain","hex":"#123456"}])")
      << "exactly the three required keys";
  const std::optional<std::string> again = VXMSwatch::encodeLibrary(*library);
  ASSERT_TRUE(again);
  // Compares the decoded lists and not the texts, because the null c in the input is no longer
  // distinguishable from a missing key once decoded.
  EXPECT_EQ(VXMSwatch::decodeLibrary(*again), library) << "the written text reads back equal";

  // One bad element fails the whole text.
  for (const char* bad : {R"([{"id":"A","name":"x"}])", R"([{"id":"A","name":"x","hex":1}])",
                          R"([{"id":"A","name":"x","hex":"#000","c":"10"}])", R"({"id":"A"})", "[", "",
                          R"([{"id":"A","name":"x","hex":"#000","gradient":{"type":"linear"}}])"}) {
    SCOPED_TRACE(bad);
    // Refused here are a missing or numeric hex, a value given as a string, an object where the
    // list should be, broken or empty text and a gradient without stops.
    EXPECT_FALSE(VXMSwatch::decodeLibrary(bad));
  }
  // JSON has no form for NaN. The whole call answers nothing, so the swatch is not written with a
  // value missing.
  EXPECT_FALSE(VXMSwatch::encodeLibrary({swatchRecordOf("x", "#000000", NAN, 0, 0, 0)}))
      << "a number JSON cannot hold leaves nothing to send";
}

TEST(SwatchRecord, TintColoursAndRefresh) {
  const VXMSwatch rgb = swatchRecordOf("Sky", "#3366ff");
  const VXMSwatch process = swatchRecordOf("Ink", "#000000", 100, 50, 0, 20);
  // The values of process at half strength, as fractions: 100, 50, 0 and 20 become 0.5, 0.25, 0
  // and 0.1. The expected hex is computed with the same conversion the application uses, so the
  // test does not fix its exact result.
  const VXMColorValue half = rgbFromCMYK(0.5, 0.25, 0, 0.1), white = rgbFromCMYK(0, 0, 0, 0);
  // An RGB swatch is mixed with white: at 50 %, 33 hex is 51 and moves halfway to 255, giving 153
  // or 99 hex. At 100 and above, and for NaN, the stored string comes back as it is, so it keeps
  // its lower case while computed colours are in upper case.
  struct Case {
    const VXMSwatch* swatch;
    double percent;
    std::string hex;
  } cases[] = {
      {&rgb, 100, "#3366ff"},  // unchanged at full strength
      {&rgb, 150, "#3366ff"},
      {&rgb, NAN, "#3366ff"},
      {&rgb, 0, "#FFFFFF"},
      {&rgb, -20, "#FFFFFF"},  // clamped to 0
      {&rgb, 50, "#99B3FF"},   // halfway to white
      {&process, 50, hexStringFromRGB(half.r, half.g, half.b)},
      {&process, 0, hexStringFromRGB(white.r, white.g, white.b)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swatch->name + " " + std::to_string(c.percent));
    EXPECT_EQ(c.swatch->tintedHex(c.percent), c.hex);
  }
  EXPECT_EQ(swatchRecordOf("", "NONE").tintedHex(40), "NONE");

  // The old hex and the values 1 to 4 are deliberately unrelated to the base, so a field that
  // refreshTint failed to overwrite would show.
  VXMSwatch tint = swatchRecordOf("Ink 50%", "#123456", 1, 2, 3, 4);
  tint.parentId = "P";
  tint.tintPercent = 50;
  tint.refreshTint(process);
  EXPECT_EQ(tint.c, 50);
  EXPECT_EQ(tint.m, 25);
  EXPECT_EQ(tint.k, 10);
  EXPECT_EQ(tint.hex, hexStringFromRGB(half.r, half.g, half.b));
  EXPECT_EQ(tint.name, "Ink 50%") << "the name is not touched";
  // The same tint now gets an RGB base. The CMYK values from the previous refresh must be cleared,
  // or it would still pass for a process swatch.
  tint.refreshTint(rgb);
  EXPECT_FALSE(tint.c) << "an RGB base leaves no CMYK values";
  EXPECT_EQ(tint.hex, "#99B3FF");
  VXMSwatch loose = swatchRecordOf("", "#000000");
  loose.tintPercent = 50;  // no parent: not a tint, yet refreshed
  loose.refreshTint(rgb);
  EXPECT_EQ(loose.hex, "#99B3FF");
  // The percentage alone decides whether a refresh does anything; the parent is not looked at, as
  // loose shows.
  VXMSwatch plain = swatchRecordOf("", "#000000");
  plain.refreshTint(rgb);
  EXPECT_EQ(plain.hex, "#000000") << "nothing without a percentage";
}

TEST(SwatchRecord, TintNamesAndKeys) {
  EXPECT_EQ(VXMSwatch::tintName("Cyan", 37.6), "Cyan 38%");
  // The percentage is rounded to a whole number, with a half going up.
  EXPECT_EQ(VXMSwatch::tintName("Cyan", 37.5), "Cyan 38%");
  // The key is the name in lower case with runs of spaces reduced to one, a bar, then the last
  // percentage word. A percentage word is a whole number, with or without a minus, directly
  // followed by the sign; without one, nothing follows the bar.
  const std::pair<const char*, const char*> keys[] = {
      {"Black 80%", "black|80%"},
      {"Black  80% 20%", "black|20%"},  // both percentage words dropped, the last kept
      {"Deep % Red", "deep % red|"},     // a lone "%" stays a word
      {"Blue 37.5%", "blue 37.5%|"},     // a fraction is not a percentage word
      {"Red -5%", "red|-5%"},
      {"", "|"},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(VXMSwatch::tintKey(name), key) << name;
}

TEST(SwatchRecord, IdentityKeysAndTombs) {
  VXMSwatch tint = swatchRecordOf("Black 80%", "#333333", 0, 0, 0, 80);
  tint.parentId = "B";
  tint.tintPercent = 80;
  VXMSwatch gradient = swatchRecordOf("Sky", "#ffffff");
  gradient.gradient = VXMGradientPayload{"linear", {}, {}, {}, {}};
  // The first key is the hex in upper case. The second is made of "n:", c or r for CMYK or RGB, b
  // or t for base or tint, and the name in lower case. For a tint that last part is its tintKey,
  // so "Black 80%" ends in "black|80%".
  struct Case {
    VXMSwatch swatch;
    std::vector<std::string> keys;
  } cases[] = {
      {swatchRecordOf("Any", "NONE"), {"NONE", "n:none"}},
      {swatchRecordOf("Cyan", "#00aeef", 100, 0, 0, 0), {"#00AEEF", "n:c|b|cyan"}},
      {swatchRecordOf(" My Red", "#ff0000"), {"#FF0000", "n:r|b| my red"}},  // untrimmed
      {tint, {"#333333", "n:c|t|black|80%"}},
      {gradient, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.swatch.identityKeys(), c.keys) << c.swatch.name;
  // One matching key is enough; the hex need not be in the set as well.
  EXPECT_TRUE(cases[1].swatch.isTombed({"n:c|b|cyan"}));
  // The gradient's hex is #ffffff, but a gradient has no keys, so a tomb for white cannot hide it.
  EXPECT_FALSE(gradient.isTombed({"#FFFFFF"}));

  EXPECT_EQ(VXMSwatch::decodeTombs(R"(["b","a","b"])"), (std::set<std::string>{"a", "b"}));
  // One element that is not a string empties the whole result; the good ones beside it are not
  // kept.
  for (const char* bad : {"", "{}", "[1]", R"(["a",null])", "nope"}) EXPECT_TRUE(VXMSwatch::decodeTombs(bad).empty()) << bad;
  // The order comes from the set, which sorts by character code: "#" before "N" before "n". The
  // same tombs therefore give the same text each time.
  EXPECT_EQ(VXMSwatch::encodeTombs({"n:none", "#FF0000", "NONE"}), R"(["#FF0000","NONE","n:none"])");
}

TEST(SwatchRecord, NewIdsAreUpperCaseUUIDs) {
  const std::string a = VXMSwatch::newId(), b = VXMSwatch::newId();
  // 32 hexadecimal digits and four dashes.
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
}

}  // namespace

// The single-colour test, the refusal texts and the repainting, on small
// generated pictures.
#include <gtest/gtest.h>

#include "signature_fixtures.h"

namespace {

using sigtest::argb;
using sigtest::Picture;

// A picture of n pixels per colour, each colour given as (r, g, b) at full alpha.
std::string inks_strip(const std::vector<std::pair<int, uint32_t>>& runs) {
  // The width is summed before the picture is made because Picture sizes its pixels in the
  // constructor and at() checks no bounds.
  int total = 0;
  for (const auto& r : runs) total += r.first;
  Picture p(total, 1);
  int x = 0;
  // x is not reset between runs, so each run begins where the last one ended: {80, black}, {20,
  // grey} fills columns 0 to 79, then 80 to 99.
  for (const auto& [count, colour] : runs)
    for (int i = 0; i < count; ++i) p.at(x++, 0) = colour;
  return p.png();
}

TEST(SignatureInks, SingleColourCases) {
  const uint32_t red = argb(255, 220, 20, 20), blue = argb(255, 20, 40, 200), black = argb(255, 0, 0, 0);
  // Premultiplied components may not exceed the alpha; 60 at alpha 160 stands for a straight grey
  // of about 96.
  const uint32_t grey = argb(160, 60, 60, 60);  // an antialiased edge, premultiplied
  // The two ballpoint shades differ in brightness but hardly in hue, about 232 and 235 degrees,
  // while the red and blue above lie far apart on the colour wheel.
  const uint32_t ballpointLight = argb(255, 60, 80, 210), ballpointDark = argb(255, 10, 20, 120);
  struct Case {
    const char* what;
    std::string png;
    VXMMonochrome expected;
  } cases[] = {
      {"black with grey edges", inks_strip({{80, black}, {20, grey}}), VXMMonochrome::yes},
      {"a blue ballpoint: chromatic but one hue", inks_strip({{50, ballpointLight}, {50, ballpointDark}}),
       VXMMonochrome::yes},
      {"half red, half blue", inks_strip({{50, red}, {50, blue}}), VXMMonochrome::no},
      {"95 % blue, 5 % red", inks_strip({{95, blue}, {5, red}}), VXMMonochrome::yes},
      {"2 % red on black: under the chromatic share", inks_strip({{98, black}, {2, red}}), VXMMonochrome::yes},
      {"fully transparent", Picture(10, 10).png(), VXMMonochrome::unreadable},
      {"not a picture", "nonsense", VXMMonochrome::unreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(signatureIsMonochrome(c.png), c.expected) << c.what;
}

TEST(SignatureInks, RefusalsAndRawNames) {
  EXPECT_NE(inkRecolourRefusal(VXMMonochrome::yes, true)->find("vector PDF"), std::string::npos)
      << "a PDF is refused whatever its answer";
  // For a picture that is not a PDF the verdict alone picks the text, and only a yes gives no
  // refusal.
  EXPECT_NE(inkRecolourRefusal(VXMMonochrome::unreadable, false)->find("could not be read"), std::string::npos);
  EXPECT_NE(inkRecolourRefusal(VXMMonochrome::no, false)->find("not a single colour"), std::string::npos);
  EXPECT_FALSE(inkRecolourRefusal(VXMMonochrome::yes, false));
  // The test ignores case but wants an extension, so a bare "pdf" does not count.
  EXPECT_TRUE(signatureFileIsPDF("A.PDF"));
  EXPECT_FALSE(signatureFileIsPDF("pdf"));
  // An unknown or empty raw name gives no ink at all, not a default one. The raw name "darkRed" is
  // the stored form and "Dark Red" is for display.
  EXPECT_FALSE(signatureInkFromRaw("green"));
  EXPECT_FALSE(signatureInkFromRaw(""));
  EXPECT_EQ(signatureInkFromRaw("darkRed"), VXMSignatureInk::darkRed);
  EXPECT_EQ(signatureInkLabel(VXMSignatureInk::darkRed), "Dark Red");
}

TEST(SignatureInks, RepaintingKeepsCoverage) {
  Picture p(3, 1);
  p.at(0, 0) = argb(128, 0, 0, 0);  // half-transparent black
  p.at(1, 0) = argb(255, 200, 10, 10);
  p.at(2, 0) = 0;
  const std::optional<std::string> blue = recolourSignaturePNG(p.png(), *signatureInkColor(VXMSignatureInk::blue));
  ASSERT_TRUE(blue);
  const std::optional<VXMSignatureRGBA> out = sigtest::rgba(*blue);
  ASSERT_TRUE(out);
  const std::vector<uint8_t> half(out->bytes.begin(), out->bytes.begin() + 4);
  // The bytes are still premultiplied, in RGBA order: the alpha stays 128 and the blue byte is
  // 0.55 × 128 = 70.4, cut to 70.
  EXPECT_EQ(half, (std::vector<uint8_t>{11, 25, 70, 128}));
  // Each pixel takes four bytes, so 4 + 3 is the second pixel's alpha and 8 + 3 the third's.
  EXPECT_EQ(out->bytes[4 + 3], 255);
  EXPECT_EQ(out->bytes[4 + 2], 140) << "0.55 × 255 at full alpha";
  EXPECT_EQ(out->bytes[8 + 3], 0);
  EXPECT_FALSE(recolourSignaturePNG(Picture(4, 4).png(), {0, 0, 1})) << "nothing visible to repaint";
}

}  // namespace

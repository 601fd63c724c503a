// Every font of the shared SVG test corpus loads and gives outlines; colour
// bitmap glyphs have ink bounds without an outline. Skips without the corpus.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "gfx/typeface.h"

using namespace gfx;

namespace {
const std::string kFonts = std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests/fonts/";

std::vector<std::string> fontFiles() {
  std::vector<std::string> out;
  if (DIR* d = opendir(kFonts.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && (n.ends_with(".ttf") || n.ends_with(".otf"))) out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

TEST(CorpusFonts, EveryFontLoads) {
  auto files = fontFiles();
  if (files.empty()) GTEST_SKIP() << "corpus fonts not present";
  int withLatin = 0;
  for (const auto& n : files) {
    TypefaceRef tf = Typeface::MakeFromFile(kFonts + n);
    ASSERT_TRUE(tf) << n;
    EXPECT_GT(tf->glyphCount(), 0) << n;
    EXPECT_FALSE(tf->familyName().empty()) << n;
    if (uint16_t a = tf->charToGlyph('A')) {
      ++withLatin;
      Path p;
      EXPECT_TRUE(tf->glyphPath(a, 100, &p)) << n;
      EXPECT_FALSE(p.isEmpty()) << n;
      EXPECT_GT(tf->glyphAdvance(a, 100), 0) << n;
      Rect b = tf->glyphBounds(a, 100);
      EXPECT_LT(b.top, -30) << n;  // capital A stands well above the baseline
    }
  }
  EXPECT_GE(withLatin, 10);
}

TEST(CorpusFonts, BitmapGlyphsHaveInkButNoOutline) {
  TypefaceRef cbdt = Typeface::MakeFromFile(kFonts + "NotoColorEmojiCBDT.subset.ttf");
  if (!cbdt) GTEST_SKIP() << "corpus fonts not present";
  uint16_t g = cbdt->charToGlyph(0x1F600);
  ASSERT_NE(g, 0);
  Path p;
  EXPECT_FALSE(cbdt->glyphPath(g, 20, &p));
  Rect b = cbdt->glyphBounds(g, 20);
  EXPECT_FALSE(b.isEmpty());
  EXPECT_LT(b.top, 0);
  EXPECT_GT(cbdt->glyphAdvance(g, 20), 0);
  EXPECT_LT(cbdt->metrics(20).ascent, 0);  // from the font's own header: FreeType gives none
  EXPECT_GT(cbdt->metrics(20).descent, 0);
  // A font with both CFF outlines and sbix bitmaps draws from its outlines.
  TypefaceRef sbix = Typeface::MakeFromFile(kFonts + "CFF-and-SBIX.otf");
  ASSERT_TRUE(sbix);
  EXPECT_EQ(sbix->format(), FontFormat::CFF);
  bool anyOutline = false;
  for (uint16_t i = 1; i < sbix->glyphCount(); ++i) {
    Path q;
    anyOutline |= sbix->glyphPath(i, 20, &q) && !q.isEmpty();
  }
  EXPECT_TRUE(anyOutline);
}

TEST(CorpusFonts, VariableFontAxesAndPositions) {
  TypefaceRef flex = Typeface::MakeFromFile(kFonts + "RobotoFlex.subset.ttf");
  if (!flex) GTEST_SKIP() << "corpus fonts not present";
  auto axes = flex->variationAxes();
  const uint32_t wght = fontTableTag('w', 'g', 'h', 't');
  auto it = std::find_if(axes.begin(), axes.end(), [&](const VariationAxis& a) { return a.tag == wght; });
  ASSERT_NE(it, axes.end());
  EXPECT_DOUBLE_EQ(it->minimum, 100);
  EXPECT_DOUBLE_EQ(it->defaultValue, 400);
  EXPECT_DOUBLE_EQ(it->maximum, 1000);
  ASSERT_EQ(flex->variationPosition().size(), axes.size());

  // Heavier instances have wider stems: the outline's ink grows.
  const uint16_t a = flex->charToGlyph('H');
  auto inkWidth = [&](const TypefaceRef& tf) {
    Path p;
    EXPECT_TRUE(tf->glyphPath(a, 1000, &p));
    return p.bounds().width();
  };
  TypefaceRef thin = flex->makeClone({{wght, 100}});
  TypefaceRef black = flex->makeClone({{wght, 1000}});
  ASSERT_TRUE(thin && black);
  EXPECT_NE(thin.get(), flex.get());
  EXPECT_LT(inkWidth(thin), inkWidth(flex));
  EXPECT_LT(inkWidth(flex), inkWidth(black));
  EXPECT_LT(thin->glyphAdvance(a, 1000), black->glyphAdvance(a, 1000));
  // Out-of-range values clamp; an unchanged position gives the typeface itself.
  TypefaceRef clamped = flex->makeClone({{wght, 5000}});
  EXPECT_DOUBLE_EQ(inkWidth(clamped), inkWidth(black));
  EXPECT_EQ(flex->makeClone({{wght, 400}}).get(), flex.get());
  // So do values past the range of the font's fixed-point numbers.
  const size_t wghtIndex = static_cast<size_t>(it - axes.begin());
  for (double far : {1e12, 1e300}) {
    SCOPED_TRACE(far);
    EXPECT_DOUBLE_EQ(flex->makeClone({{wght, far}})->variationPosition()[wghtIndex].value, 1000);
    EXPECT_DOUBLE_EQ(flex->makeClone({{wght, -far}})->variationPosition()[wghtIndex].value, 100);
  }
  // Fonts without axes.
  TypefaceRef plain = Typeface::MakeFromFile(kFonts + "NotoSans-Regular.ttf");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->variationAxes().empty());
  EXPECT_EQ(plain->makeClone({{wght, 700}}).get(), plain.get());
}

// A face index above 0xFFFF names an instance of a variable font (as
// fontconfig answers for a weight): the typeface is made at its coordinates.
TEST(CorpusFonts, NamedInstancesKeepTheirCoordinates) {
  const std::string path = kFonts + "RobotoFlex.subset.ttf";
  TypefaceRef regular = Typeface::MakeFromFile(path, 0);
  TypefaceRef bold = Typeface::MakeFromFile(path, 7 << 16);  // the seventh instance, Bold
  if (!regular || !bold) GTEST_SKIP() << "corpus fonts not present";
  const uint32_t wght = fontTableTag('w', 'g', 'h', 't');
  auto weight = [&](const TypefaceRef& tf) {
    for (const auto& c : tf->variationPosition())
      if (c.tag == wght) return c.value;
    return 0.0;
  };
  EXPECT_DOUBLE_EQ(weight(regular), 400);
  EXPECT_DOUBLE_EQ(weight(bold), 700);
  const uint16_t h = regular->charToGlyph('H');
  EXPECT_GT(bold->glyphAdvance(h, 100), regular->glyphAdvance(h, 100));
  EXPECT_DOUBLE_EQ(weight(bold->makeClone({{wght, 300}})), 300);  // explicit coordinates still win
}

// Decoration lines as the fonts declare them: the underline's top from
// 'post', the strike-out's from 'OS/2', both y-down from the baseline.
TEST(CorpusFonts, DecorationMetrics) {
  TypefaceRef sans = Typeface::MakeFromFile(kFonts + "NotoSans-Regular.ttf");
  if (!sans) GTEST_SKIP() << "corpus fonts not present";
  auto s16 = [](const std::vector<uint8_t>& t, size_t at) { return int16_t(t[at] << 8 | t[at + 1]); };
  const std::vector<uint8_t> post = sans->tableData(fontTableTag('p', 'o', 's', 't'));
  const std::vector<uint8_t> os2 = sans->tableData(fontTableTag('O', 'S', '/', '2'));
  ASSERT_GE(post.size(), 12u);
  ASSERT_GE(os2.size(), 30u);
  const double k = 48.0 / sans->unitsPerEm();
  FontMetrics m = sans->metrics(48);
  EXPECT_TRUE(m.underlineDeclared);
  EXPECT_NEAR(m.underlinePosition, -s16(post, 8) * k, k);
  EXPECT_NEAR(m.underlineThickness, s16(post, 10) * k, 1e-9);
  EXPECT_TRUE(m.strikeoutDeclared);
  EXPECT_NEAR(m.strikeoutPosition, -s16(os2, 28) * k, 1e-9);
  EXPECT_NEAR(m.strikeoutThickness, s16(os2, 26) * k, 1e-9);
  EXPECT_GT(m.underlinePosition, 0);
  EXPECT_LT(m.strikeoutPosition, 0);
}

// The text engine over the installed fonts: the typeface registry, font
// resolution and its caches, shaping with fallback fonts and bidi,
// measuring, white space and the shaped-run cache. Expected numbers are
// HarfBuzz's own for the DejaVu and Liberation fonts of the package list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "gfx/data.h"
#include "scene/text/font_mgr.h"
#include "scene/text/shaper.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_layout.h"
#include "text_test_util.h"

using namespace svgscene;
using ttest::font;

namespace {

// DejaVu Sans advances (units of its 2048 em) as hb-shape reports them.
constexpr double kDejaVuUpem = 2048;
constexpr double kHelloUnits = 1540 + 1260 + 569 + 569 + 1253;
constexpr double kFiLigatureUnits = 1290;

class TextEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ttest::have_system_fonts()) GTEST_SKIP() << "DejaVu or Liberation fonts missing";
  }
  TextEngine engine;
};

}  // namespace

TEST(TypefaceRegistry, RegistersReplacesAndRemovesByPrefix) {
  gfx::TypefaceRef tf = gfx::FontManager::Default().legacyMakeTypeface("DejaVu Sans", gfx::FontStyle::Normal());
  if (!tf) GTEST_SKIP() << "no installed font";
  const size_t before = TextEngine::registered_typeface_count();
  TextEngine::register_typeface("reg:2/F1", tf);
  TextEngine::register_typeface("reg:12/F1", tf);
  TextEngine::register_typeface("reg:2/F2", tf);
  TextEngine::register_typeface("", tf);  // ignored
  EXPECT_EQ(TextEngine::registered_typeface_count(), before + 3);
  EXPECT_EQ(TextEngine::find_registered_typeface("reg:2/F1").get(), tf.get());
  EXPECT_FALSE(TextEngine::find_registered_typeface("reg:2/F"));
  TextEngine::register_typeface("reg:2/F2", nullptr);  // a null typeface removes the name
  EXPECT_FALSE(TextEngine::find_registered_typeface("reg:2/F2"));
  EXPECT_EQ(TextEngine::unregister_typefaces("reg:2/"), 1u);  // reg:12/F1 stays
  EXPECT_TRUE(TextEngine::find_registered_typeface("reg:12/F1"));
  EXPECT_EQ(TextEngine::unregister_typefaces("reg:"), 1u);
  EXPECT_EQ(TextEngine::registered_typeface_count(), before);
}

TEST(TypefaceRegistry, EmptyPrefixRemovesEverything) {
  gfx::TypefaceRef tf = gfx::FontManager::Default().legacyMakeTypeface("DejaVu Sans", gfx::FontStyle::Normal());
  if (!tf) GTEST_SKIP() << "no installed font";
  TextEngine::register_typeface("all:a", tf);
  TextEngine::register_typeface("all:b", tf);
  const size_t count = TextEngine::registered_typeface_count();
  EXPECT_EQ(TextEngine::unregister_typefaces(""), count);
  EXPECT_EQ(TextEngine::registered_typeface_count(), 0u);
}

TEST_F(TextEngineTest, RegisteredFamiliesWinAsWholeListOrFirstEntry) {
  gfx::TypefaceRef serif = gfx::FontManager::Default().matchPostScriptName("LiberationSerif");
  TextEngine::register_typeface("pdf:3/F1", serif);
  struct Case {
    const char* list;
    bool registered;
  } cases[] = {
      {"pdf:3/F1", true},
      {"'pdf:3/F1', serif", true},
      {" \"pdf:3/F1\" ,DejaVu Sans", true},
      {"'pdf:3/F1'", false},  // no comma: the quoted name is not looked up
      {"serif, pdf:3/F1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(engine.resolve_typeface(font(c.list, 12)).get() == serif.get(), c.registered);
  }
  TextEngine::unregister_typefaces("pdf:3/");
}

TEST_F(TextEngineTest, StyleIsNormalisedBeforeTheCacheKey) {
  struct Case {
    int32_t weight, width, slant;
    int32_t sameAsWeight, sameAsWidth, sameAsSlant;
  } cases[] = {
      {0, 5, 0, 400, 5, 0},
      {1200, 5, 0, 1000, 5, 0},
      {400, 0, 0, 400, 1, 0},
      {400, 12, 0, 400, 9, 0},
      {400, 5, 3, 400, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weight << " " << c.width << " " << c.slant);
    TextEngine e;
    TextFont a = font("DejaVu Sans", 12), b = a;
    a.cssWeight = c.weight;
    a.width = c.width;
    a.slant = c.slant;
    b.cssWeight = c.sameAsWeight;
    b.width = c.sameAsWidth;
    b.slant = c.sameAsSlant;
    gfx::TypefaceRef ta = e.resolve_typeface(a);
    gfx::TypefaceRef tb = e.resolve_typeface(b);
    EXPECT_EQ(ta.get(), tb.get());
    EXPECT_EQ(e.cache_stats().hits, 1u);  // one key for both
    EXPECT_EQ(e.cache_stats().entries, 1u);
  }
}

TEST_F(TextEngineTest, TypefaceCacheEvictsTheLeastRecentlyUsed) {
  for (int i = 0; i <= 128; ++i) engine.resolve_typeface(font("No Such Family " + std::to_string(i), 12));
  EXPECT_EQ(engine.cache_stats().entries, kMaxTypefaceCacheEntries);
  const uint64_t misses = engine.cache_stats().misses;
  engine.resolve_typeface(font("No Such Family 128", 12));  // the newest: still there
  EXPECT_EQ(engine.cache_stats().misses, misses);
  engine.resolve_typeface(font("No Such Family 0", 12));  // the first: evicted
  EXPECT_EQ(engine.cache_stats().misses, misses + 1);
}

TEST_F(TextEngineTest, FontMemoIgnoresSpacingKerningAndScales) {
  TextFont a = font("DejaVu Sans", 12);
  gfx::Font fa = engine.make_font(a);
  const auto stats = engine.cache_stats();
  TextFont b = a;
  b.letterSpacing = 3;
  b.wordSpacing = 2;
  b.kern = false;
  b.hScale = 2;
  gfx::Font fb = engine.make_font(b);
  EXPECT_EQ(fa.typeface.get(), fb.typeface.get());
  EXPECT_EQ(engine.cache_stats().hits, stats.hits);  // answered by the memo, not the cache
  EXPECT_FLOAT_EQ(fb.size, 12);
  EXPECT_FALSE(fb.hinting);
  EXPECT_TRUE(fb.subpixel);
  EXPECT_EQ(fb.edging, gfx::FontEdging::AntiAlias);
}

TEST_F(TextEngineTest, MeasuresHelloWithHarfBuzzAdvances) {
  TextMeasure m = engine.measure("Hello", font("DejaVu Sans", 12));
  EXPECT_NEAR(m.advance, kHelloUnits * 12 / kDejaVuUpem, 1e-4);
  ASSERT_EQ(m.clusters.size(), 5u);
  EXPECT_EQ(m.clusters[1].start, 1u);
  EXPECT_NEAR(m.clusters[1].x0, 1540 * 12 / kDejaVuUpem, 1e-4);
  EXPECT_NEAR(m.clusters[4].x1, m.advance, 1e-9);
  const gfx::FontMetrics fm = engine.make_font(font("DejaVu Sans", 12)).metrics();
  EXPECT_DOUBLE_EQ(m.ascent, fm.ascent);
  EXPECT_DOUBLE_EQ(m.descent, fm.descent);
  EXPECT_LT(m.ascent, 0);
  EXPECT_GT(m.descent, 0);
  EXPECT_EQ(grapheme_offsets(m), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_NEAR(cluster_widths(m)[0], 1540 * 12 / kDejaVuUpem, 1e-4);
}

TEST_F(TextEngineTest, ClustersFollowGraphemesAndLigatures) {
  // e with a combining acute accent is one grapheme.
  TextMeasure accent = engine.measure("e\xCC\x81x", font("DejaVu Sans", 12));
  ASSERT_EQ(accent.clusters.size(), 2u);
  EXPECT_EQ(accent.clusters[0].end, 3u);
  // f and i form one glyph; measuring splits its advance between the letters.
  ttest::RecordingHandler h;
  const gfx::Font f = engine.make_font(font("DejaVu Sans", 12));
  engine.shape("fi", 2, f, h, true);
  ASSERT_EQ(h.runs.size(), 1u);
  ASSERT_EQ(h.runs[0].glyphs.size(), 1u);
  EXPECT_EQ(h.runs[0].clusters[0], 0u);
  TextMeasure fi = engine.measure("fi", font("DejaVu Sans", 12));
  ASSERT_EQ(fi.clusters.size(), 2u);
  EXPECT_NEAR(fi.advance, kFiLigatureUnits * 12 / kDejaVuUpem, 1e-4);
  EXPECT_NEAR(fi.clusters[0].x1, fi.advance / 2, 1e-4);
  EXPECT_TRUE(engine.measure("", font("DejaVu Sans", 12)).clusters.empty());
  EXPECT_EQ(grapheme_offsets(TextMeasure{}), std::vector<size_t>{0});
}

TEST_F(TextEngineTest, SpacingAndKerning) {
  TextFont base = font("DejaVu Sans", 12);
  TextFont spaced = base;
  spaced.letterSpacing = 2;
  EXPECT_NEAR(engine.measure("abc", spaced).advance, engine.measure("abc", base).advance + 6, 1e-9);
  TextFont words = base;
  words.wordSpacing = 5;
  TextMeasure plain = engine.measure("a b", base), wide = engine.measure("a b", words);
  EXPECT_DOUBLE_EQ(wide.clusters[1].x0, plain.clusters[1].x0);
  EXPECT_DOUBLE_EQ(wide.clusters[1].x1, plain.clusters[1].x1 + 5);
  EXPECT_DOUBLE_EQ(wide.clusters[2].x0, plain.clusters[2].x0 + 5);
  TextFont kerned = font("Liberation Serif", 48), unkerned = kerned;
  unkerned.kern = false;
  EXPECT_GT(engine.measure("AV", unkerned).advance, engine.measure("AV", kerned).advance + 1);
  TextFont scaled = base;
  scaled.hScale = 2;
  scaled.vScale = 3;
  TextMeasure s = engine.measure("abc", scaled), p = engine.measure("abc", base);
  EXPECT_DOUBLE_EQ(s.advance, 2 * p.advance);
  EXPECT_DOUBLE_EQ(s.ascent, 3 * p.ascent);
}

TEST_F(TextEngineTest, ExtentIsTheMeasureWithoutItsClusters) {
  struct Case {
    const char* text;
    TextFont font;
  };
  TextFont spaced = font("DejaVu Sans", 12), words = spaced, scaled = spaced, unkerned = font("Liberation Serif", 48),
           bold = spaced;
  spaced.letterSpacing = 2;
  words.wordSpacing = 5;
  scaled.hScale = 2;
  scaled.vScale = 3;
  unkerned.kern = false;
  bold.cssWeight = 700;
  const Case cases[] = {
      {"Hello", font("DejaVu Sans", 12)}, {"", font("DejaVu Sans", 12)}, {"fi", font("DejaVu Serif", 20)},
      // The last run is in a fallback font, whose metrics both take.
      {"abc \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", font("Liberation Sans", 14)},
      {"a b c", spaced}, {"a b c", words}, {"abc", scaled}, {"AV", unkerned}, {"Bold", bold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextMeasure full = engine.measure(c.text, c.font), extent = engine.measure_extent(c.text, c.font);
    EXPECT_EQ(extent.advance, full.advance);
    EXPECT_EQ(extent.ascent, full.ascent);
    EXPECT_EQ(extent.descent, full.descent);
    EXPECT_TRUE(extent.clusters.empty());
  }
  engine.shaper.reset();
  const TextMeasure none = engine.measure_extent("Hello", font("DejaVu Sans", 12));
  EXPECT_EQ(none.advance, 0);
  EXPECT_EQ(none.ascent, 0);
}

TEST_F(TextEngineTest, ArabicInALatinFamilyShapesRightToLeftInAFallbackFont) {
  const char* salam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // سلام
  const gfx::Font f = engine.make_font(font("Liberation Serif", 20));
  ASSERT_EQ(f.typeface->familyName(), "Liberation Serif");
  ttest::RecordingHandler h;
  engine.shape(salam, std::strlen(salam), f, h, true);
  ASSERT_EQ(h.runs.size(), 1u);
  EXPECT_NE(h.runs[0].typeface.get(), f.typeface.get());
  EXPECT_EQ(h.runs[0].level % 2, 1);
  // Visual order: the first glyph on the left is the last character.
  EXPECT_GT(h.runs[0].clusters.front(), h.runs[0].clusters.back());
  TextMeasure m = engine.measure(salam, font("Liberation Serif", 20));
  ASSERT_EQ(m.clusters.size(), 4u);
  EXPECT_GT(m.advance, 0);
  EXPECT_DOUBLE_EQ(m.clusters.back().x0, 0);  // the last letter is drawn leftmost
  // The metrics are the fallback font's, the last run's.
  const gfx::Font fallback{h.runs[0].typeface, 20};
  EXPECT_DOUBLE_EQ(m.ascent, fallback.metrics().ascent);
}

TEST_F(TextEngineTest, MixedDirectionsComeInVisualOrder) {
  const std::string text = "ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D cd";  // ab שלום cd
  ttest::RecordingHandler h;
  engine.shape(text.data(), text.size(), engine.make_font(font("DejaVu Sans", 12)), h, true);
  ASSERT_GE(h.runs.size(), 3u);
  std::vector<int> levels;
  for (const auto& r : h.runs) levels.push_back(r.level);
  EXPECT_EQ(levels.front(), 0);
  EXPECT_EQ(levels.back(), 0);
  EXPECT_TRUE(std::find(levels.begin(), levels.end(), 1) != levels.end());
  EXPECT_EQ(h.runs.front().begin, 0u);
  EXPECT_EQ(h.runs.back().end, text.size());
}

TEST_F(TextEngineTest, InvalidUtf8ShapesAsReplacementCharacters) {
  const gfx::Font f = engine.make_font(font("DejaVu Sans", 12));
  ttest::RecordingHandler bad, good;
  const std::string invalid = "a\xFF\xC3z";  // a stray byte and a cut sequence
  const std::string valid = "a\xEF\xBF\xBD\xEF\xBF\xBDz";
  engine.shape(invalid.data(), invalid.size(), f, bad, true);
  engine.shape(valid.data(), valid.size(), f, good, true);
  ASSERT_EQ(bad.runs.size(), 1u);
  ASSERT_EQ(good.runs.size(), 1u);
  EXPECT_EQ(bad.runs[0].glyphs, good.runs[0].glyphs);
  EXPECT_EQ(bad.runs[0].clusters, (std::vector<uint32_t>{0, 1, 2, 3}));
  TextMeasure m = engine.measure(invalid, font("DejaVu Sans", 12));
  EXPECT_GT(m.advance, 0);
  EXPECT_EQ(m.clusters.back().end, invalid.size());
}

TEST_F(TextEngineTest, LongTextShapesWhole) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "word ";
  TextMeasure m = engine.measure(text, font("DejaVu Sans", 10));
  EXPECT_EQ(m.clusters.size(), text.size());
  EXPECT_GT(m.advance, 20000 * 10.0);
}

TEST_F(TextEngineTest, ShapedRunCacheEmptiesWhenFull) {
  const gfx::Font f = engine.make_font(font("DejaVu Sans", 12));
  auto first = engine.shape_cached(f, "Hello", true);
  ASSERT_TRUE(first);
  EXPECT_EQ(engine.shape_cached(f, "Hello", true).get(), first.get());
  EXPECT_NE(engine.shape_cached(f, "Hello", false).get(), first.get());  // kerning is part of the key
  EXPECT_NEAR(first->advance.x, kHelloUnits * 12 / kDejaVuUpem, 1e-4);
  EXPECT_FALSE(engine.shape_cached(f, "", true));
  for (size_t i = engine.caches->shapeCache.size(); i < kMaxShapeCacheEntries; ++i)
    engine.shape_cached(f, "t" + std::to_string(i), true);
  EXPECT_EQ(engine.caches->shapeCache.size(), kMaxShapeCacheEntries);
  auto last = engine.shape_cached(f, "one more", true);
  EXPECT_EQ(engine.caches->shapeCache.size(), 1u);
  EXPECT_NEAR(first->advance.x, kHelloUnits * 12 / kDejaVuUpem, 1e-4);  // still valid for its holder
  EXPECT_TRUE(last);
}

TEST_F(TextEngineTest, GlyphPositionsOfAChunk) {
  TextChunk chunk;
  TextRun a, b;
  a.text = "  He";
  a.font = font("DejaVu Sans", 12);
  b.text = "llo";
  b.font = a.font;
  chunk.runs = {a, b};
  std::vector<double> xs = engine.glyph_positions(chunk);
  ASSERT_EQ(xs.size(), 5u);
  EXPECT_DOUBLE_EQ(xs[0], 0);  // leading spaces dropped
  EXPECT_NEAR(xs[2], (1540 + 1260) * 12 / kDejaVuUpem, 1e-4);  // the second run follows the first
  chunk.runs[0].font.hScale = 2;
  EXPECT_NEAR(engine.glyph_positions(chunk)[2], 2 * xs[2], 1e-9);
}

TEST_F(TextEngineTest, UnusableEngineAnswersEmpty) {
  engine.shaper.reset();
  EXPECT_FALSE(engine.usable());
  TextMeasure m = engine.measure("Hello", font("DejaVu Sans", 12));
  EXPECT_TRUE(m.clusters.empty());
  EXPECT_EQ(m.advance, 0);
  EXPECT_FALSE(engine.shape_cached(engine.make_font(font("DejaVu Sans", 12)), "Hello", true));
  TextChunk chunk;
  chunk.runs.resize(1);
  chunk.runs[0].text = "Hello";
  EXPECT_TRUE(engine.glyph_positions(chunk).empty());
  EXPECT_TRUE(engine.outline_chunks({chunk}).empty());
}

TEST(WhiteSpace, NormalisesRunsAndCarriesTheSpaceFlag) {
  struct Case {
    const char* text;
    bool preserve;
    bool flagIn;
    const char* out;
    bool flagOut;
  } cases[] = {
      {" a ", false, true, "a ", true},
      {" b", false, true, "b", false},  // the space after the previous run's space is dropped
      {"a\n\nb", false, false, "ab", false},
      {"a\tb", false, false, "a b", false},
      {"a  \t b", false, false, "a b", false},
      {"a\r\nb", false, false, "ab", false},  // a carriage return is a line break, not a character
      {" a\n\tb ", true, true, " a  b ", true},
      {"a\rb", true, false, "a b", false},
      {"", false, true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bool flag = c.flagIn;
    EXPECT_EQ(normalize_white_space(c.text, c.preserve, flag), c.out);
    EXPECT_EQ(flag, c.flagOut);
  }
}

TEST(FontManagerWrapper, SplitsFamilyListsAndKnowsGenericKeywords) {
  using vxmfont::WebKitCompatFontMgr;
  using Names = std::vector<std::string>;
  const struct {
    const char* list;
    Names names;
  } splits[] = {
      {" 'Noto Sans' , \"A, B\",serif,,  ", {"Noto Sans", "\"A", "B\"", "serif"}},
      {"\t\n\f\r 'x y' \r\n,\f", {"x y"}},
      {"'x", {"'x"}},            // an unbalanced quote stays part of the name
      {"'x\", y'", {"'x\"", "y'"}},
      {"'", {"'"}},              // one character is no pair of quotes
      {"'', \"\"", {}},          // empty once unquoted
      {"\"'a'\"", {"'a'"}},      // one pair only
      {"", {}},
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(WebKitCompatFontMgr::splitFamilyList(c.list), c.names);
  }
  const std::pair<const char*, const char*> generics[] = {
      {"serif", "Times"},          {"SANS-SERIF", "Helvetica"},   {"Monospace", "Courier"},
      {"cursive", "Apple Chancery"}, {"fantasy", "Papyrus"},      {"System-UI", "Helvetica Neue"},
      {"ui-monospace", ""},        {"emoji", ""},                 {"sans", ""},
      {"Noto Sans", ""},           {"", ""},
  };
  for (const auto& [name, family] : generics) EXPECT_EQ(WebKitCompatFontMgr::genericFamily(name), family) << name;
}

// Font matching by weight as CSS does it: between 400 and 500 up to 500
// first, then down, then above 500; lighter weights look down first, heavier
// ones up, whatever is nearer on the other side.
TEST(FontManagerWrapper, WeightsAreMatchedInTheDirectionsCssGives) {
  using vxmfont::WebKitCompatFontMgr;
  const std::vector<int> family = {100, 300, 400, 700, 900};
  const struct {
    int desired;
    std::vector<int> available;
    int want;
  } cases[] = {
      {200, family, 100}, {250, family, 100}, {350, family, 300}, {400, family, 400}, {450, family, 400},
      {500, family, 400}, {550, family, 700}, {600, family, 700}, {750, family, 900}, {800, family, 900},
      {950, family, 900}, {50, family, 100},  {450, {300, 500, 700}, 500},            {500, {300, 700}, 300},
      {450, {700, 900}, 700},                 {300, {400, 700}, 400},                 {600, {100, 400}, 400},
      {420, {}, 420},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desired);
    EXPECT_EQ(WebKitCompatFontMgr::cssMatchedWeight(c.desired, c.available), c.want);
  }
}

namespace {

std::string family_of(const gfx::TypefaceRef& tf) { return tf ? tf->familyName() : std::string("(none)"); }

// The family of the face a generic keyword's fixed family gives: the family
// or an alias of it, else the face the font configuration gives the keyword,
// else the system's fallback.
std::string resolved_generic(const std::string& family, const std::string& keyword, const gfx::FontStyle& style) {
  const gfx::FontManager& fm = gfx::FontManager::Default();
  gfx::TypefaceRef tf = fm.matchFamilyStyle(family, style);
  if (!tf) tf = fm.matchFamilyStyleCharacter(keyword, style, 'a');
  if (!tf) tf = fm.legacyMakeTypeface(family, style);
  return tf ? tf->familyName() : std::string();
}

}  // namespace

// A generic keyword decides at once with its fixed family, whatever follows
// it and whatever that family resolves to.
TEST_F(TextEngineTest, GenericKeywordsTakeTheirFixedFamilies) {
  auto mgr = vxmfont::WebKitCompatFontMgr::MakeDefault();
  ASSERT_TRUE(mgr);
  const gfx::FontStyle bold = gfx::FontStyle::Bold();
  const struct {
    const char *list, *family, *keyword;
  } cases[] = {
      {"SANS-SERIF", "Helvetica", "sans-serif"},
      {"serif", "Times", "serif"},
      {" 'Monospace' ", "Courier", "monospace"},
      {"cursive, Arial", "Apple Chancery", "cursive"},
      {"fantasy, DejaVu Sans", "Papyrus", "fantasy"},
      {"system-ui", "Helvetica Neue", "system-ui"},
      {"No Such Family, sans-serif, DejaVu Serif", "Helvetica", "sans-serif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    gfx::TypefaceRef tf = mgr->legacyMakeTypeface(c.list, bold);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->familyName(), resolved_generic(c.family, c.keyword, bold));
    // The faces a configuration gives cursive or fantasy may have one weight only.
    if (gfx::FontManager::Default().matchFamilyStyle(c.family, bold)) {
      EXPECT_EQ(tf->fontStyle().weight, 700);
    }
  }
  // Arial is installed (Liberation Sans stands in for it), yet cursive comes first.
  const gfx::FontManager& fm = gfx::FontManager::Default();
  if (gfx::TypefaceRef arial = fm.matchFamilyStyle("Arial", bold);
      arial && arial->familyName() != resolved_generic("Apple Chancery", "cursive", bold)) {
    EXPECT_NE(family_of(mgr->legacyMakeTypeface("cursive, Arial", bold)), arial->familyName());
  }
  // With the URW fonts of the package list, the fixed families are their
  // metric twins, not what fontconfig makes of the keywords.
  if (fm.matchPostScriptName("NimbusSans-Regular") && fm.matchPostScriptName("NimbusRoman-Regular") &&
      fm.matchPostScriptName("NimbusMonoPS-Regular")) {
    EXPECT_EQ(family_of(mgr->legacyMakeTypeface("SANS-SERIF", bold)), "Nimbus Sans");
    EXPECT_EQ(family_of(mgr->legacyMakeTypeface("serif", bold)), "Nimbus Roman");
    EXPECT_EQ(family_of(mgr->legacyMakeTypeface("monospace", bold)), "Nimbus Mono PS");
    EXPECT_EQ(family_of(mgr->legacyMakeTypeface("", bold)), "Nimbus Roman");
  }
  // The text engine asks the same manager.
  EXPECT_EQ(family_of(engine.resolve_typeface(font("sans-serif", 12))), resolved_generic("Helvetica", "sans-serif", {}));
}

// Other names are asked of the installed fonts as written; nothing found
// gives Times.
TEST_F(TextEngineTest, FamilyListsTakeTheFirstInstalledFamilyElseTimes) {
  auto mgr = vxmfont::WebKitCompatFontMgr::MakeDefault();
  ASSERT_TRUE(mgr);
  const gfx::FontManager& fm = gfx::FontManager::Default();
  const gfx::FontStyle bold = gfx::FontStyle::Bold();
  const std::string times = resolved_generic("Times", "serif", bold);
  ASSERT_FALSE(times.empty());
  ASSERT_NE(times, "DejaVu Serif");  // so that the quoted cases below can tell

  EXPECT_EQ(mgr->legacyMakeTypeface("'No Such Family', DejaVu Serif, DejaVu Sans", bold)->postScriptName(),
            "DejaVuSerif-Bold");
  gfx::TypefaceRef menlo = fm.matchFamilyStyle("Menlo", bold);
  EXPECT_EQ(family_of(mgr->legacyMakeTypeface("\"Menlo\", monospace", bold)),
            menlo ? menlo->familyName() : resolved_generic("Courier", "monospace", bold));
  gfx::TypefaceRef sans = fm.matchFamilyStyle("Sans", bold);
  EXPECT_EQ(family_of(mgr->legacyMakeTypeface("Sans", bold)), sans ? sans->familyName() : times);

  const char* timesLists[] = {
      "",
      " ,\t, '' ,",
      "No Such Family, 'Another Missing Family'",
      "'DejaVu Serif",                  // looked up with its quote
      "\"DejaVu Serif, DejaVu Sans\"",  // two names, each with one quote
  };
  for (const char* list : timesLists) {
    SCOPED_TRACE(list);
    gfx::TypefaceRef tf = mgr->legacyMakeTypeface(list, bold);
    EXPECT_EQ(family_of(tf), times);
    EXPECT_EQ(tf ? tf->fontStyle().weight : 0, 700);
  }
  EXPECT_EQ(family_of(mgr->legacyMakeTypeface("'DejaVu Serif, DejaVu Sans", bold)), "DejaVu Sans");
  EXPECT_EQ(family_of(mgr->defaultTypeface(bold)), times);
  EXPECT_EQ(family_of(engine.resolve_typeface(font("", 12))), resolved_generic("Times", "serif", {}));
}

// With no font installed at all, the engine exists but is not usable. Run in
// a child process: fontconfig reads its configuration once per process.
TEST(TextEngineWithoutFonts, IsNotUsable) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        ttest::use_no_fonts();
        TextEngine e;
        std::exit(!e.usable() && !e.fontMgr && e.measure("x", TextFont{}).advance == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Font programs can come from PDF files: a program HarfBuzz cannot read
// shapes to nothing, and programs cut short never take the engine down.
TEST_F(TextEngineTest, HostileFontPrograms) {
  gfx::TypefaceRef otf = gfx::FontManager::Default().matchPostScriptName("NimbusSans-Regular");
  gfx::TypefaceRef ttf = gfx::FontManager::Default().matchPostScriptName("DejaVuSans");
  if (!otf || otf->format() != gfx::FontFormat::CFF) GTEST_SKIP() << "no OpenType CFF font";
  // A bare CFF program: FreeType reads it, HarfBuzz does not.
  gfx::TypefaceRef bare = gfx::Typeface::MakeFromData(gfx::Data::MakeFromVector(otf->tableData(
      gfx::fontTableTag('C', 'F', 'F', ' '))));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(Shaper::readable(*bare));
  TextEngine::register_typeface("hostile:bare", bare);
  TextMeasure m = engine.measure("Hello", font("hostile:bare", 12));
  EXPECT_EQ(m.advance, 0);
  EXPECT_EQ(m.clusters.size(), 5u);
  TextChunk chunk;
  chunk.runs.resize(1);
  chunk.runs[0].text = "Hello";
  chunk.runs[0].font = font("hostile:bare", 12);
  chunk.runs[0].hasFill = true;
  ttest::RecordingCanvas canvas;
  EXPECT_EQ(engine.draw_chunks(&canvas, {chunk}, false), 0);
  EXPECT_TRUE(engine.outline_chunks({chunk}).empty());
  // Programs cut short at every 997th byte.
  const gfx::DataRef& whole = ttf->data();
  for (size_t n = 12; n < whole->size(); n += 997) {
    gfx::TypefaceRef cut = gfx::Typeface::MakeFromData(gfx::Data::MakeWithCopy(whole->bytes(), n));
    if (!cut) continue;
    TextEngine::register_typeface("hostile:cut", cut);
    chunk.runs[0].font = font("hostile:cut", 12);
    EXPECT_EQ(engine.measure("Hello \xD8\xB3", font("hostile:cut", 12)).clusters.size(), 7u);
    EXPECT_LE(engine.outline_chunks({chunk}).size(), 5u);
    EXPECT_LE(engine.draw_chunks(&canvas, {chunk}, false), 1);
  }
  TextEngine::unregister_typefaces("hostile:");
}

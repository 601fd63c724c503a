// Typefaces from installed font files and from bytes (TrueType, OpenType/CFF,
// Type 1 PFB and PFA, bare CFF), checked against the fonts' published metrics.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "gfx/font_manager.h"
#include "gfx/glyph_run.h"
#include "gfx/typeface.h"

using namespace gfx;

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* kNimbusPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
const char* kNimbusPfa = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// The font file's bytes read at test time, or null (and the test skips) when it is not installed.
DataRef fontBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> v((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Data::MakeFromVector(std::move(v));
}

#define LOAD_OR_SKIP(var, path)                                   \
  DataRef var##Bytes = fontBytes(path);                           \
  if (!var##Bytes) GTEST_SKIP() << path << " is not installed";   \
  TypefaceRef var = Typeface::MakeFromData(var##Bytes);           \
  ASSERT_TRUE(var) << path

}  // namespace

TEST(Typeface, TrueTypeFromBytesHasPublishedMetrics) {
  LOAD_OR_SKIP(tf, kDejaVu);
  EXPECT_EQ(tf->familyName(), "DejaVu Sans");
  EXPECT_EQ(tf->styleName(), "Book");
  EXPECT_EQ(tf->postScriptName(), "DejaVuSans");
  EXPECT_EQ(tf->format(), FontFormat::TrueType);
  EXPECT_EQ(tf->unitsPerEm(), 2048);
  EXPECT_EQ(tf->fontStyle(), FontStyle::Normal());
  EXPECT_EQ(tf->data(), tfBytes);
  // 'A' is 1401 units wide, the space 651; advances scale linearly with the size.
  uint16_t a = tf->charToGlyph('A');
  ASSERT_NE(a, 0);
  EXPECT_DOUBLE_EQ(tf->glyphAdvance(a, 2048), 1401);
  EXPECT_DOUBLE_EQ(tf->glyphAdvance(tf->charToGlyph(' '), 12), 651 * 12 / 2048.0);
  EXPECT_EQ(tf->glyphName(a), "A");
  EXPECT_EQ(tf->glyphForName("A"), a);
  // Every glyph's name leads back to the first glyph of that name; a name no
  // glyph has leads nowhere.
  std::map<std::string, uint16_t> first;
  for (int g = 0; g < tf->glyphCount(); ++g) first.emplace(tf->glyphName(static_cast<uint16_t>(g)), g);
  ASSERT_GT(first.size(), 1000u);
  for (const auto& [name, g] : first) {
    if (!name.empty()) {
      EXPECT_EQ(tf->glyphForName(name), g) << name;
    }
  }
  EXPECT_EQ(tf->glyphForName("no-such-glyph"), 0);
  EXPECT_EQ(tf->charToGlyph(0x10FFFF), 0);
  FontMetrics m = tf->metrics(2048);
  EXPECT_DOUBLE_EQ(m.ascent, -1901);
  EXPECT_DOUBLE_EQ(m.descent, 483);
  EXPECT_DOUBLE_EQ(m.capHeight, 1493);
  EXPECT_DOUBLE_EQ(m.xHeight, 1120);
  EXPECT_DOUBLE_EQ(m.bounds.left, -2090);
  EXPECT_DOUBLE_EQ(m.bounds.bottom, 948);
  // 'H' stands on the baseline between its side bearings.
  Rect h = tf->glyphBounds(tf->charToGlyph('H'), 2048);
  EXPECT_DOUBLE_EQ(h.left, 201);
  EXPECT_DOUBLE_EQ(h.top, -1493);
  EXPECT_DOUBLE_EQ(h.right, 1339);
  EXPECT_DOUBLE_EQ(h.bottom, 0);
}

TEST(Typeface, SfntTables) {
  LOAD_OR_SKIP(tf, kDejaVu);
  auto tags = tf->tableTags();
  for (uint32_t want : {fontTableTag('h', 'e', 'a', 'd'), fontTableTag('c', 'm', 'a', 'p'), fontTableTag('g', 'l', 'y', 'f')})
    EXPECT_NE(std::find(tags.begin(), tags.end(), want), tags.end());
  auto head = tf->tableData(fontTableTag('h', 'e', 'a', 'd'));
  ASSERT_EQ(head.size(), 54u);
  EXPECT_EQ(head[12] << 24 | head[13] << 16 | head[14] << 8 | head[15], 0x5F0F3CF5);  // magic number
  EXPECT_TRUE(tf->tableData(fontTableTag('z', 'z', 'z', 'z')).empty());
}

TEST(Typeface, CffType1AndBareCffAgree) {
  // The URW Helvetica clone in three packagings: the published Helvetica widths
  // are A 667, space 278, H 722; glyph outlines are the same in each.
  LOAD_OR_SKIP(otf, kNimbusOtf);
  EXPECT_EQ(otf->format(), FontFormat::CFF);
  EXPECT_EQ(otf->postScriptName(), "NimbusSans-Regular");
  EXPECT_EQ(otf->unitsPerEm(), 1000);
  auto cff = otf->tableData(fontTableTag('C', 'F', 'F', ' '));
  ASSERT_FALSE(cff.empty());
  TypefaceRef bare = Typeface::MakeFromData(Data::MakeFromVector(cff));
  ASSERT_TRUE(bare) << "bare CFF";
  EXPECT_EQ(bare->glyphCount(), otf->glyphCount());
  EXPECT_TRUE(bare->tableTags().empty());

  std::vector<TypefaceRef> faces = {otf, bare};
  for (const char* path : {kNimbusPfb, kNimbusPfa}) {
    DataRef b = fontBytes(path);
    if (!b) continue;
    TypefaceRef t1 = Typeface::MakeFromData(b);
    ASSERT_TRUE(t1) << path;
    EXPECT_EQ(t1->format(), FontFormat::Type1) << path;
    EXPECT_EQ(t1->postScriptName(), "NimbusSans-Regular");
    EXPECT_EQ(t1->familyName(), "Nimbus Sans");
    EXPECT_TRUE(t1->tableTags().empty());
    faces.push_back(t1);
  }
  const Rect hRef = otf->glyphBounds(otf->charToGlyph('H'), 1000);
  EXPECT_DOUBLE_EQ(hRef.left, 83);
  EXPECT_DOUBLE_EQ(hRef.top, -729);
  for (const auto& tf : faces) {
    SCOPED_TRACE(tf->postScriptName() + " format " + std::to_string(int(tf->format())));
    ASSERT_TRUE(tf->hasGlyphNames());
    // Bare CFF has no character map: glyphs are reached by name.
    uint16_t a = tf == bare ? tf->glyphForName("A") : tf->charToGlyph('A');
    ASSERT_NE(a, 0);
    EXPECT_EQ(tf->glyphName(a), "A");
    EXPECT_DOUBLE_EQ(tf->glyphAdvance(a, 1000), 667);
    EXPECT_DOUBLE_EQ(tf->glyphAdvance(tf->glyphForName("space"), 1000), 278);
    uint16_t h = tf->glyphForName("H");
    EXPECT_DOUBLE_EQ(tf->glyphAdvance(h, 1000), 722);
    Rect r = tf->glyphBounds(h, 1000);
    EXPECT_NEAR(r.left, hRef.left, 1e-9);
    EXPECT_NEAR(r.top, hRef.top, 1e-9);
    EXPECT_NEAR(r.right, hRef.right, 1e-9);
    EXPECT_NEAR(r.bottom, hRef.bottom, 1e-9);
    if (tf != bare) {
      EXPECT_EQ(tf->charToGlyph(0xC1), tf->glyphForName("Aacute"));
    }
  }
}

TEST(Typeface, Outlines) {
  LOAD_OR_SKIP(tf, kDejaVu);
  Path o;
  ASSERT_TRUE(tf->glyphPath(tf->charToGlyph('o'), 10, &o));
  int contours = 0;
  for (Verb v : o.verbs()) contours += v == Verb::Move;
  EXPECT_EQ(contours, 2);
  EXPECT_EQ(o.verbs().back(), Verb::Close);
  // y-down: the bowl sits above the baseline at negative y.
  Rect b = o.bounds();
  EXPECT_LT(b.top, -4);
  EXPECT_GT(b.bottom, -0.5);
  // Blank and unknown glyphs.
  Path sp;
  EXPECT_TRUE(tf->glyphPath(tf->charToGlyph(' '), 10, &sp));
  EXPECT_TRUE(sp.isEmpty());
  EXPECT_TRUE(tf->glyphBounds(tf->charToGlyph(' '), 10).isEmpty());
  Path none;
  EXPECT_FALSE(tf->glyphPath(65535, 10, &none));
  EXPECT_DOUBLE_EQ(tf->glyphAdvance(65535, 10), 0);
  // The em-unit outline is cached and shared.
  uint16_t g = tf->charToGlyph('g');
  EXPECT_EQ(tf->glyphOutline(g).get(), tf->glyphOutline(g).get());
  EXPECT_NE(tf->glyphOutline(g).get(), tf->glyphOutline(g, 1.0 / 24).get());
}

// A CID-keyed CFF program whose Top DICT font matrix is [1 0 0 1 0 0] and
// whose one font dictionary carries [0.001 0 0 0.001 0 0]: the em is 1000
// charstring units, though the face's own em is one unit. Glyph 1 advances
// 700 and draws a box from 100 to 600.
std::vector<uint8_t> unitEmCidCff() {
  using Bytes = std::vector<uint8_t>;
  auto cat = [](Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); };
  auto int5 = [](size_t v) { return Bytes{0x1d, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
  const Bytes head = {1, 0, 4, 1, 0, 1, 1, 1, 2, 'T'};
  const Bytes strings = {0, 2, 1, 1, 6, 14, 'A', 'd', 'o', 'b', 'e', 'I', 'd', 'e', 'n', 't', 'i', 't', 'y', 0, 0};
  const Bytes charset = {0, 0, 1};
  const Bytes fdselect = {0, 0, 0};
  const Bytes box = {249, 80, 239, 239, 21, 139, 248, 136, 5, 248, 136, 139, 5, 139, 252, 136, 5, 14};
  Bytes charstrings = {0, 2, 1, 1, 2, uint8_t(2 + box.size()), 14};
  cat(charstrings, box);
  const Bytes priv = {139, 20};  // defaultWidthX 0
  const size_t top_len = 44, fd_len = 14 + 11;
  const size_t charset_off = head.size() + 5 + top_len + strings.size();
  const size_t fdselect_off = charset_off + charset.size();
  const size_t cs_off = fdselect_off + fdselect.size();
  const size_t fdarray_off = cs_off + charstrings.size();
  const size_t priv_off = fdarray_off + 5 + fd_len;
  Bytes top = {248, 27, 248, 28, 139, 12, 30, 140, 139, 139, 140, 139, 139, 12, 7, 141, 12, 34};
  cat(top, int5(charset_off)); top.push_back(15);
  cat(top, int5(cs_off)); top.push_back(17);
  cat(top, int5(fdarray_off)); cat(top, {12, 36});
  cat(top, int5(fdselect_off)); cat(top, {12, 37});
  Bytes fd = {30, 0x0a, 0x00, 0x1f, 139, 139, 30, 0x0a, 0x00, 0x1f, 139, 139, 12, 7};
  cat(fd, int5(priv.size())); cat(fd, int5(priv_off)); fd.push_back(18);
  Bytes out = head;
  cat(out, {0, 1, 1, 1, uint8_t(1 + top.size())});
  cat(out, top);
  cat(out, strings);
  cat(out, charset);
  cat(out, fdselect);
  cat(out, charstrings);
  cat(out, {0, 1, 1, 1, uint8_t(1 + fd.size())});
  cat(out, fd);
  cat(out, priv);
  EXPECT_EQ(top.size(), top_len);
  EXPECT_EQ(fd.size(), fd_len);
  return out;
}

TEST(Typeface, AnEmOfOneUnitKeepsTheOutlinesItsFontDictionaryScales) {
  TypefaceRef tf = Typeface::MakeFromData(Data::MakeFromVector(unitEmCidCff()));
  ASSERT_TRUE(tf);
  auto outline = tf->glyphOutline(1);
  ASSERT_TRUE(outline);
  // y-down em units.
  const Rect b = outline->bounds();
  EXPECT_NEAR(b.left, 0.1, 1e-3);
  EXPECT_NEAR(b.right, 0.6, 1e-3);
  EXPECT_NEAR(b.top, -0.6, 1e-3);
  EXPECT_NEAR(b.bottom, -0.1, 1e-3);
  EXPECT_NEAR(tf->glyphAdvance(1, 1000), 700, 0.5);
}

TEST(Typeface, DamagedProgramsAreRefused) {
  const char junk[] = "definitely not a font program";
  EXPECT_FALSE(Typeface::MakeFromData(Data::MakeWithCopy(junk, sizeof junk)));
  EXPECT_FALSE(Typeface::MakeFromData(Data::MakeEmpty()));
  EXPECT_FALSE(Typeface::MakeFromData(nullptr));
  EXPECT_FALSE(Typeface::MakeFromFile("/nonexistent/font.ttf"));
  DataRef bytes = fontBytes(kDejaVu);
  if (!bytes) GTEST_SKIP();
  EXPECT_FALSE(Typeface::MakeFromData(bytes, 5));  // no such face in the file
  // Cut programs either fail or still answer without crashing.
  for (size_t n : {12, 200, 5000, 100000}) {
    TypefaceRef tf = Typeface::MakeFromData(Data::MakeWithCopy(bytes->bytes(), n));
    if (!tf) continue;
    Path p;
    for (uint32_t c : {uint32_t('A'), uint32_t('g'), uint32_t(0x263A)}) tf->glyphPath(tf->charToGlyph(c), 12, &p);
    tf->metrics(12);
  }
}

TEST(Typeface, SharedAcrossThreads) {
  LOAD_OR_SKIP(tf, kDejaVu);
  std::vector<std::thread> threads;
  std::vector<double> widths(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      double w = 0;
      for (uint32_t c = 0x20; c < 0x250; ++c) {
        uint16_t g = tf->charToGlyph(c);
        Path p;
        tf->glyphPath(g, 12, &p);
        w += tf->glyphAdvance(g, 12) + p.countPoints();
      }
      widths[t] = w;
    });
  for (auto& th : threads) th.join();
  for (double w : widths) EXPECT_EQ(w, widths[0]);
}

TEST(GlyphRun, PathPlacesScalesAndShears) {
  LOAD_OR_SKIP(tf, kDejaVu);
  const uint16_t h = tf->charToGlyph('H');
  const double size = 2048;  // one user unit per font unit: 'H' spans 201..1339 x -1493..0
  GlyphRun run{tf, size, {h, h}, {{0, 0}, {5000, 100}}};
  Rect b = glyphRunPath(run).bounds();
  EXPECT_DOUBLE_EQ(b.left, 201);
  EXPECT_DOUBLE_EQ(b.top, -1493);
  EXPECT_DOUBLE_EQ(b.right, 5000 + 1339);
  EXPECT_DOUBLE_EQ(b.bottom, 100);
  EXPECT_EQ(glyphRunPath(run).fillType(), FillType::Winding);

  GlyphRun one{tf, size, {h}, {{0, 0}}};
  one.scaleX = 2;
  b = glyphRunPath(one).bounds();
  EXPECT_DOUBLE_EQ(b.left, 402);
  EXPECT_DOUBLE_EQ(b.right, 2678);
  one.scaleX = 1;
  one.skewX = -0.25;  // synthetic oblique: the top leans right
  b = glyphRunPath(one).bounds();
  EXPECT_DOUBLE_EQ(b.left, 201);
  EXPECT_DOUBLE_EQ(b.right, 1339 + 0.25 * 1493);
  one.skewX = 0;
  one.fakeBold = true;  // grows by 1/32 em in all at this size: 32 units each side
  b = glyphRunPath(one).bounds();
  EXPECT_NEAR(b.left, 201 - 32, 1);
  EXPECT_NEAR(b.right, 1339 + 32, 1);
  EXPECT_NEAR(b.top, -1493 - 32, 1);

  // Runs without a typeface, or with fewer positions than glyphs, draw what they can.
  EXPECT_TRUE(glyphRunPath(GlyphRun{nullptr, 12, {h}, {{0, 0}}}).isEmpty());
  GlyphRun shortRun{tf, size, {h, h, h}, {{0, 0}}};
  EXPECT_EQ(glyphRunPath(shortRun).bounds().right, 1339);
  EXPECT_DOUBLE_EQ(fakeBoldEmbolden(9), 1.0 / 24);
  EXPECT_DOUBLE_EQ(fakeBoldEmbolden(72), 1.0 / 32);
}

TEST(Typeface, TextToGlyphsAndMeasure) {
  LOAD_OR_SKIP(tf, kNimbusOtf);
  // Helvetica widths: H 722, i 222, space 278, A 667; 1000 units per em.
  EXPECT_DOUBLE_EQ(tf->measureText("Hi A", 10), (722 + 222 + 278 + 667) / 100.0);
  auto g = tf->textToGlyphs("A\xC3\x81");  // A, A-acute
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0], tf->charToGlyph('A'));
  EXPECT_EQ(g[1], tf->charToGlyph(0xC1));
  // Malformed bytes each count as one unmapped character; text stops at NUL.
  EXPECT_EQ(tf->textToGlyphs(std::string_view("\xC3(\xFF", 3)).size(), 3u);
  EXPECT_EQ(tf->textToGlyphs(std::string_view("ab\0cd", 5)).size(), 2u);
  EXPECT_EQ(tf->textToGlyphs("\xE2\x82").size(), 1u);  // cut sequence
  EXPECT_EQ(tf->measureText("", 12), 0);
}

// A name record whose UTF-16 holds a lone surrogate reads as U+FFFD there:
// the name stays UTF-8 that any reader takes (it reaches saved drawings as a
// font name).
TEST(Typeface, ALoneSurrogateInANameRecordReadsAsTheReplacementCharacter) {
  std::ifstream in(kDejaVu, std::ios::binary);
  if (!in) GTEST_SKIP() << kDejaVu << " is not installed";
  std::vector<uint8_t> v((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u16 = [&](size_t at) { return size_t(v[at] << 8 | v[at + 1]); };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  size_t name = 0;
  for (size_t t = 0; t < u16(4); ++t)
    if (std::string(v.begin() + 12 + 16 * t, v.begin() + 16 + 16 * t) == "name") name = u32(12 + 16 * t + 8);
  ASSERT_NE(name, 0u);
  int patched = 0;
  for (size_t r = 0; r < u16(name + 2); ++r) {
    const size_t rec = name + 6 + 12 * r;
    if (u16(rec) != 3 || u16(rec + 6) != 4 || u16(rec + 8) < 2) continue;  // Windows, the full name
    const size_t at = name + u16(name + 4) + u16(rec + 10);
    v[at] = 0xD8;  // "D" becomes a high surrogate that "e" does not complete
    v[at + 1] = 0x00;
    ++patched;
  }
  ASSERT_GT(patched, 0);
  TypefaceRef tf = Typeface::MakeFromData(Data::MakeFromVector(std::move(v)));
  ASSERT_TRUE(tf);
  EXPECT_EQ(tf->fullName(), "\xEF\xBF\xBD" "ejaVu Sans");
}

// Colour glyphs in SVG form: the documents of SVG tables built here, whole,
// damaged and gzip-compressed; the box font of the fixtures given an SVG
// table of our own shows its glyphs' content (the root's viewBox fitted into
// the em, context-fill in the text's colour, the fill's opacity), and glyphs
// whose documents give nothing keep their outlines.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gfx/data.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "scene/render/test_util.h"
#include "scene/text/svg_glyphs.h"
#include "scene/text/text_layout.h"
#include "text_test_util.h"

using namespace svgscene;

namespace {

void put16(std::vector<uint8_t>& t, uint32_t v) {
  t.push_back(static_cast<uint8_t>(v >> 8));
  t.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& t, uint32_t v) {
  put16(t, v >> 16);
  put16(t, v & 0xFFFF);
}
uint32_t get32(const std::vector<uint8_t>& t, size_t at) {
  return uint32_t(t[at]) << 24 | uint32_t(t[at + 1]) << 16 | uint32_t(t[at + 2]) << 8 | t[at + 3];
}

struct Doc {
  uint16_t first, last;
  std::string bytes;
};

// An SVG table: version 0, the document index right after the header, the
// documents after the index in order.
std::vector<uint8_t> svg_table(const std::vector<Doc>& docs, uint16_t version = 0) {
  std::vector<uint8_t> t;
  put16(t, version);
  put32(t, 10);  // the index's offset
  put32(t, 0);
  put16(t, static_cast<uint32_t>(docs.size()));
  uint32_t at = 2 + 12 * static_cast<uint32_t>(docs.size());  // from the index's start
  for (const Doc& d : docs) {
    put16(t, d.first);
    put16(t, d.last);
    put32(t, at);
    put32(t, static_cast<uint32_t>(d.bytes.size()));
    at += static_cast<uint32_t>(d.bytes.size());
  }
  for (const Doc& d : docs) t.insert(t.end(), d.bytes.begin(), d.bytes.end());
  return t;
}

std::string gzipped(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The font program with one more table (its tables in tag order).
std::vector<uint8_t> with_table(const std::vector<uint8_t>& font, uint32_t tag, const std::vector<uint8_t>& table) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables;
  const size_t count = size_t(font[4]) << 8 | font[5];
  for (size_t i = 0; i < count; ++i) {
    const size_t rec = 12 + 16 * i;
    const uint32_t offset = get32(font, rec + 8), length = get32(font, rec + 12);
    tables.push_back({get32(font, rec), std::vector<uint8_t>(font.begin() + offset, font.begin() + offset + length)});
  }
  tables.push_back({tag, table});
  std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint8_t> out(font.begin(), font.begin() + 4);
  const uint32_t n = static_cast<uint32_t>(tables.size());
  uint32_t pow = 1, log = 0;
  while (pow * 2 <= n) {
    pow *= 2;
    ++log;
  }
  put16(out, n);
  put16(out, pow * 16);
  put16(out, log);
  put16(out, n * 16 - pow * 16);
  uint32_t at = 12 + 16 * n;
  for (const auto& [t, bytes] : tables) {
    put32(out, t);
    put32(out, 0);
    put32(out, at);
    put32(out, static_cast<uint32_t>(bytes.size()));
    at += (static_cast<uint32_t>(bytes.size()) + 3) & ~3u;
  }
  for (const auto& [t, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// Draws text in a family at a size onto a transparent w x h raster, the pen
// at (x, y), filled in colour by opacity.
struct Drawn {
  std::vector<uint32_t> px;
  int w = 0;
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};
Drawn draw_text(const std::string& family, const std::string& text, double size, double x, double y, int w, int h,
                uint32_t colour = 0xFF000000u, double opacity = 1, uint32_t stroke = 0) {
  TextEngine engine;
  TextChunk chunk;
  chunk.x = x;
  chunk.y = y;
  chunk.runs.resize(1);
  chunk.runs[0].text = text;
  chunk.runs[0].font = ttest::font(family, size);
  chunk.runs[0].hasFill = true;
  chunk.runs[0].fill.setColor(colour);
  chunk.runs[0].fill.setAlphaf(static_cast<float>(opacity));
  if (stroke) {
    chunk.runs[0].hasStroke = true;
    chunk.runs[0].stroke.setColor(stroke);
    chunk.runs[0].stroke.setStyle(gfx::PaintStyle::Stroke);
    chunk.runs[0].stroke.setStrokeWidth(1);
  }
  auto surface = gfx::Surface::MakeRaster(w, h);
  surface->getCanvas()->clear(0);
  engine.draw_chunks(surface->getCanvas(), {chunk}, false);
  Drawn d;
  d.w = w;
  d.px.resize(size_t(w) * size_t(h));
  surface->readPixels(d.px.data(), size_t(w) * 4, 0, 0, w, h);
  return d;
}

uint64_t alpha_sum(rtest::Raster& r) {
  uint64_t sum = 0;
  for (int y = 0; y < r.surface->height(); ++y)
    for (int x = 0; x < r.surface->width(); ++x) sum += r.at(x, y) >> 24;
  return sum;
}

int inked(const Drawn& d) {
  int n = 0;
  for (uint32_t p : d.px) n += (p >> 24) > 128;
  return n;
}

}  // namespace

// The index names each document's glyphs and bytes; entries that reverse
// their range, are empty or reach past the table are left out, a table of
// another version or too short for its header gives none, and an index that
// counts more entries than the table holds is read to the table's end.
// (The table: a header of 10 bytes, the count at 10, entries of 12 bytes
// from 12: first and last glyph, offset from the index, length.)
TEST(SvgGlyphs, TheIndexNamesEachDocument) {
  const std::vector<uint8_t> good = svg_table({{3, 5, "<svg/>"}, {9, 9, "<svg id='glyph9'/>"}});
  const std::vector<SvgGlyphDocument> docs = svg_glyph_documents(good);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].firstGlyph, 3);
  EXPECT_EQ(docs[0].lastGlyph, 5);
  EXPECT_EQ(svg_glyph_document_text(good, docs[0]), "<svg/>");
  EXPECT_EQ(svg_glyph_document_text(good, docs[1]), "<svg id='glyph9'/>");

  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
    size_t left;  // documents still read
  };
  const Damage damages[] = {
      {"the first entry runs from 7 to 5", 13, 7, 1},
      {"the second entry's offset far past the table", 24 + 4, 0x7F, 1},
      {"the second entry's length past the table", 24 + 8 + 2, 0x40, 1},
      {"the first entry's length 0", 12 + 8 + 3, 0, 1},
      {"the index past the table", 2, 0x7F, 0},
      {"another version", 1, 1, 0},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> t = good;
    t[d.at] = d.value;
    EXPECT_EQ(svg_glyph_documents(t).size(), d.left) << d.what;
  }
  std::vector<uint8_t> reversed = good;
  reversed[13] = 7;
  ASSERT_EQ(svg_glyph_documents(reversed).size(), 1u);
  EXPECT_EQ(svg_glyph_documents(reversed)[0].firstGlyph, 9);

  // 65535 entries counted: the two whole ones are read, what follows them
  // (the documents' bytes read as entries) names nothing inside the table.
  std::vector<uint8_t> many = good;
  many[10] = many[11] = 0xFF;
  const std::vector<SvgGlyphDocument> read = svg_glyph_documents(many);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].firstGlyph, 9);

  EXPECT_TRUE(svg_glyph_documents(std::vector<uint8_t>(good.begin(), good.begin() + 9)).empty());
  // Cut inside the second entry: the first entry is whole, but its document
  // lay past the cut.
  EXPECT_TRUE(svg_glyph_documents(std::vector<uint8_t>(good.begin(), good.begin() + 24 + 6)).empty());
  // A damaged document reads as nothing, never past the table.
  SvgGlyphDocument outside{1, 1, good.size() - 2, 10};
  EXPECT_TRUE(svg_glyph_document_text(good, outside).empty());
}

TEST(SvgGlyphs, CompressedDocumentsInflate) {
  const std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><rect id='glyph4' width='10' height='10'/></svg>";
  const std::vector<uint8_t> table = svg_table({{4, 4, gzipped(text)}});
  ASSERT_EQ(svg_glyph_documents(table).size(), 1u);
  EXPECT_EQ(svg_glyph_document_text(table, svg_glyph_documents(table)[0]), text);
  std::string broken = gzipped(text);
  broken.resize(broken.size() / 2);
  const std::vector<uint8_t> cut = svg_table({{4, 4, broken}});
  EXPECT_TRUE(svg_glyph_document_text(cut, svg_glyph_documents(cut)[0]).empty());
}

// The box font (tests/fixtures/scene/text/make_box_font.py: 2048 units to
// the em, A to D filled boxes of widths 800 to 1100 units) as it is, under
// "test:boxfont", and with an SVG table, under "test:svgfont".
class SvgGlyphFont : public testing::Test {
 protected:
  void SetUp() override {
    base = gfx::Typeface::MakeFromFile(std::string(VXM_FIXTURES_DIR) + "/scene/text/box_font.ttf");
    ASSERT_TRUE(base && base->data());
    ASSERT_EQ(base->unitsPerEm(), 2048);
    auto glyph = [&](char c) { return static_cast<uint16_t>(base->charToGlyph(static_cast<uint32_t>(c))); };
    const uint16_t A = glyph('A'), B = glyph('B'), C = glyph('C'), D = glyph('D');
    ASSERT_TRUE(A && B && C && D);
    const std::string ns = "xmlns='http://www.w3.org/2000/svg'";
    auto id = [](uint16_t g) { return "glyph" + std::to_string(g); };
    std::vector<Doc> docs = {
        // A: a green square over the em from 0.1 to 0.6 across and 0.1 to
        // 0.5 above the baseline, in a viewBox of 100 units to the em.
        {A, A, "<svg " + ns + " viewBox='0 0 100 100' id='" + id(A) + "'>"
               "<rect x='10' y='-50' width='50' height='40' fill='#00ff00'/></svg>"},
        // B: one glyph of a document that holds two: its left half from a
        // gradient of the document's definitions, its right half in the
        // text's fill (context-fill), and below them a band in its stroke
        // (context-stroke).
        {B, C, "<svg " + ns + "><defs><linearGradient id='g'><stop stop-color='#0000ff'/></linearGradient></defs>"
               "<g id='" + id(B) + "'><rect x='0' y='-1024' width='1024' height='512' fill='url(#g)'/>"
               "<rect x='1024' y='-1024' width='1024' height='512' fill='context-fill'/>"
               "<rect x='0' y='-400' width='2048' height='400' fill='context-stroke'/></g>"
               "<g id='other'/></svg>"},
        // D: text in this very font inside its own glyph.
        {D, D, gzipped("<svg " + ns + "><text id='" + id(D) + "' font-family='test:svgfont' font-size='2048'>D</text>"
                       "</svg>")},
    };
    // C lies in B's document, which names no element for it: it keeps its outline.
    const gfx::DataRef data = base->data();
    const std::vector<uint8_t> bytes(data->bytes(), data->bytes() + data->size());
    tf = gfx::Typeface::MakeFromData(
        gfx::Data::MakeFromVector(with_table(bytes, gfx::fontTableTag('S', 'V', 'G', ' '), svg_table(docs))));
    ASSERT_TRUE(tf);
    TextEngine::register_typeface("test:boxfont", base);
    TextEngine::register_typeface("test:svgfont", tf);
  }
  void TearDown() override {
    TextEngine::unregister_typefaces("test:svgfont");
    TextEngine::unregister_typefaces("test:boxfont");
  }
  gfx::TypefaceRef base, tf;
};

// At size 100 with the pen at (20, 80) a glyph's content fills what it
// draws: A's square spans 30 to 80 across and 30 to 70 down; its outline
// does not show.
TEST_F(SvgGlyphFont, GlyphsShowTheirContentInPlaceOfTheirOutlines) {
  ASSERT_TRUE(has_svg_glyphs(tf.get()));
  EXPECT_FALSE(has_svg_glyphs(base.get()));
  const Drawn a = draw_text("test:svgfont", "A", 100, 20, 80, 120, 100);
  EXPECT_EQ(a.at(55, 50), 0xFF00FF00u);
  EXPECT_EQ(a.at(32, 32), 0xFF00FF00u);
  EXPECT_EQ(a.at(78, 68), 0xFF00FF00u);
  for (auto [x, y] : {std::pair{27, 50}, {83, 50}, {55, 27}, {55, 73}, {25, 78}}) EXPECT_EQ(a.at(x, y), 0u) << x << "," << y;
  // By the fill's opacity.
  const Drawn half = draw_text("test:svgfont", "A", 100, 20, 80, 120, 100, 0xFF000000u, 0.5);
  EXPECT_NEAR(int(half.at(55, 50) >> 24), 128, 2);
}

// B paints its left half from the document's own gradient, its right half
// in the text's fill (context-fill) and its band in the text's stroke
// (context-stroke, none without one, and its outline is not stroked), each
// time in the colours of the text drawing it; C, which its document does not draw, shows its outline.
TEST_F(SvgGlyphFont, ContextFillTakesTheTextsColour) {
  for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u}) {
    const Drawn b = draw_text("test:svgfont", "B", 100, 0, 80, 120, 100, colour);
    // The content spans 0.25 to 0.5 em above the baseline: 30 to 55 down.
    EXPECT_EQ(b.at(25, 42), 0xFF0000FFu);
    EXPECT_EQ(b.at(75, 42), colour);
    EXPECT_EQ(b.at(75, 72), 0u);
    // The band spans 0 to 0.195 em above the baseline: 60.5 to 80 down.
    for (uint32_t stroke : {0xFF0000FFu, 0xFFFFFF00u}) {
      const Drawn s = draw_text("test:svgfont", "B", 100, 0, 80, 120, 100, colour, 1, stroke);
      EXPECT_EQ(s.at(40, 70), stroke);
      EXPECT_EQ(s.at(75, 42), colour);
      // Its outline (the box from 9.8 to 63.5 across, 12 to 80 down) is
      // not stroked.
      EXPECT_EQ(s.at(30, 12), 0u);
      EXPECT_EQ(s.at(10, 20), 0u);
    }
  }
  const Drawn c = draw_text("test:svgfont", "C", 100, 0, 80, 120, 100, 0xFFFF0000u);
  EXPECT_GT(inked(c), 200);
  const Drawn plain = draw_text("test:boxfont", "C", 100, 0, 80, 120, 100, 0xFFFF0000u);
  EXPECT_EQ(c.px, plain.px);
}

// A glyph whose content sets text in its own font draws that text with the
// font's outlines: drawing ends, and shows the outline of D.
TEST_F(SvgGlyphFont, ContentThatUsesItsOwnFontEnds) {
  const Drawn d = draw_text("test:svgfont", "D", 100, 0, 80, 120, 100);
  const Drawn plain = draw_text("test:boxfont", "D", 100, 0, 80, 120, 100);
  EXPECT_GT(inked(plain), 200);
  EXPECT_NEAR(inked(d), inked(plain), inked(plain) / 20);
  int apart = 0;  // pixels inked in one and not the other
  for (size_t i = 0; i < d.px.size(); ++i) apart += ((d.px[i] >> 24) > 128) != ((plain.px[i] >> 24) > 128);
  EXPECT_LT(apart, inked(plain) / 20);
}

// On a path a glyph's content is turned to the path with its box: A on a
// path running down from (80, 20) at size 100 stands with its top to the
// right, its square 30 to 80 down and 90 to 130 across; C, which has no
// content, shows its outline on the path; an outline-only font keeps
// drawing outlines there.
TEST_F(SvgGlyphFont, OnAPathGlyphsShowTheirContentTurnedToThePath) {
  auto on_path = [](const std::string& family, const std::string& text) {
    return rtest::render_svg("<svg xmlns='http://www.w3.org/2000/svg'><path id='p' d='M 80 20 V 200'/>"
                             "<text font-family='" + family + "' font-size='100'><textPath href='#p'>" + text +
                             "</textPath></text></svg>", 160, 160);
  };
  auto a = on_path("test:svgfont", "A");
  EXPECT_EQ(a.at(110, 55), 0xFF00FF00u);
  EXPECT_EQ(a.at(92, 32), 0xFF00FF00u);
  EXPECT_EQ(a.at(128, 78), 0xFF00FF00u);
  for (auto [x, y] : {std::pair{87, 55}, {133, 55}, {110, 27}, {110, 83}, {70, 55}}) EXPECT_EQ(a.at(x, y), 0u) << x << "," << y;
  EXPECT_EQ(a.result.textsDrawn, 1);
  // Stroked, its content takes the stroke as context-stroke, and its
  // outline (across 80 to 148.4) is not stroked.
  auto stroked = rtest::render_svg("<svg xmlns='http://www.w3.org/2000/svg'><path id='p' d='M 80 20 V 200'/>"
                                   "<text font-family='test:svgfont' font-size='100' stroke='#0000ff'>"
                                   "<textPath href='#p'>A</textPath></text></svg>", 160, 160);
  EXPECT_EQ(stroked.at(110, 55), 0xFF00FF00u);
  EXPECT_EQ(stroked.at(148, 55), 0u);
  EXPECT_EQ(stroked.at(80, 55), 0u);
  // C's box, 1000 units wide and 1400 high, covers 20 + 9.8 to 20 + 58.6
  // down and 80 to 148 across.
  auto c = on_path("test:svgfont", "C"), plain = on_path("test:boxfont", "C");
  EXPECT_EQ(c.at(110, 55), 0xFF000000u);
  EXPECT_EQ(plain.at(110, 55), 0xFF000000u);
  EXPECT_EQ(alpha_sum(c), alpha_sum(plain));
}

// A glyph whose content is filtered, set at many characters: its picture
// is played at each of them, and each playback opened a filtered layer of
// the whole area the blur reaches. They share the draw's budget for such
// layers (twice 2 x 3000 x 3000 pixels, small layers past it, then a pixel
// each) and every character still shows.
TEST(SvgGlyphs, FilteredContentAtManyCharactersSharesOneBudget) {
  const gfx::TypefaceRef base =
      gfx::Typeface::MakeFromFile(std::string(VXM_FIXTURES_DIR) + "/scene/text/box_font.ttf");
  ASSERT_TRUE(base && base->data());
  const uint16_t A = static_cast<uint16_t>(base->charToGlyph('A'));
  // In a viewBox of 100 units to the em: at 48 pixels to the em the blur
  // reaches about 290 pixels past the glyph.
  const std::string doc =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'><defs><filter id='f' "
      "filterUnits='userSpaceOnUse' x='-5000' y='-5000' width='10000' height='10000'>"
      "<feGaussianBlur stdDeviation='200'/></filter></defs><rect id='glyph" + std::to_string(A) +
      "' x='0' y='-100' width='100' height='100' fill='#00ff00' filter='url(#f)'/></svg>";
  const gfx::DataRef data = base->data();
  const std::vector<uint8_t> bytes(data->bytes(), data->bytes() + data->size());
  const gfx::TypefaceRef tf = gfx::Typeface::MakeFromData(gfx::Data::MakeFromVector(
      with_table(bytes, gfx::fontTableTag('S', 'V', 'G', ' '), svg_table({{A, A, doc}}))));
  ASSERT_TRUE(tf);
  TextEngine::register_typeface("test:blurfont", tf);
  // 300 characters drawn over one another.
  std::vector<TextChunk> chunks(300);
  for (TextChunk& chunk : chunks) {
    chunk.x = 12;
    chunk.y = 36;
    chunk.runs.resize(1);
    chunk.runs[0].text = "A";
    chunk.runs[0].font = ttest::font("test:blurfont", 48);
    chunk.runs[0].hasFill = true;
    chunk.runs[0].fill.setColor(0xFF000000u);
  }
  TextEngine engine;
  auto surface = gfx::Surface::MakeRaster(48, 48);
  surface->getCanvas()->clear(0);
  const uint64_t before = gfx::filterLayerPixelCount();
  surface->getCanvas()->save();
  engine.draw_chunks(surface->getCanvas(), chunks, false);
  surface->getCanvas()->restore();
  const uint64_t pixels = gfx::filterLayerPixelCount() - before;
  TextEngine::unregister_typefaces("test:blurfont");
  // Each character opened a layer of over 600 x 600 pixels.
  EXPECT_LE(pixels, uint64_t(40) << 20);
  EXPECT_GT(int(surface->getPixel(24, 24) >> 24), 0) << "the glyphs still show";
}

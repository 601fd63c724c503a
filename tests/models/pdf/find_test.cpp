#include "models/pdf/pdf_find.h"

#include <gtest/gtest.h>

#include "model_test_util.h"

namespace {

using Glyphs = std::vector<std::string>;

TEST(PdfFind, HitsOverGlyphTexts) {
  const Glyphs hello = {"H", "e", "l", "l", "o", " ", "w", "o", "r", "l", "d"};
  struct Case {
    const char* what;
    std::string query;
    Glyphs glyphs;
    std::vector<VXMPdfFindHit> want;
  };
  const Case cases[] = {
      {"lower-case comparison", "WORLD", hello, {{0, 6, 5, "world"}}},
      {"every match, in order", "l", hello, {{0, 2, 1, "l"}, {0, 3, 1, "l"}, {0, 9, 1, "l"}}},
      {"no overlaps", "aa", {"a", "a", "a", "a", "a"}, {{0, 0, 2, "aa"}, {0, 2, 2, "aa"}}},
      {"a ligature glyph covers its characters", "fin", {"o", "fi", "n", "e"}, {{0, 1, 2, "fin"}}},
      {"a match inside a ligature", "i", {"fi"}, {{0, 0, 1, "i"}}},
      {"glyphs without text are skipped", "ab", {"a", "", "b"}, {{0, 0, 3, "ab"}}},
      {"beyond ASCII", "élan", {"É", "L", "a", "n"}, {{0, 0, 4, "ÉLan"}}},
      {"a decomposed capital in the query", "E\u0301LAN", {"é", "l", "a", "n"}, {{0, 0, 4, "élan"}}},
      {"a letter does not find itself accented", "e", {"é", "e\u0301"}, {}},
      {"nor an accented letter the bare one", "é", {"e"}, {}},
      {"a precomposed letter finds its decomposed form in one glyph", "é", {"x", "e\u0301"}, {{0, 1, 1, "e\u0301"}}},
      {"but not one whose accent is a glyph of its own", "é", {"e", "\u0301"}, {}},
      {"an accent glyph is a character of its own", "\u0301", {"e", "\u0301"}, {{0, 1, 1, "\u0301"}}},
      {"empty query", "", hello, {}},
      {"longer than the page", "Hello world!", hello, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(findHitsInGlyphTexts(c.query, 0, c.glyphs), c.want) << c.what;
  EXPECT_EQ(findHitsInGlyphTexts("d", 4, hello), (std::vector<VXMPdfFindHit>{{4, 10, 1, "d"}}));
}

// Words the page puts apart by position only (no space glyph, as in TeX
// output): the query's white space meets the gap, its other characters pass
// over it.
TEST(PdfFind, PhrasesAcrossGapsWithoutSpaceGlyphs) {
  const Glyphs words = {"T", "w", "o", "w", "o", "r", "d", "s", "e", "n", "d"};
  //                     0    1    2    3    4    5    6    7    8    9    10
  std::vector<char> gaps(words.size(), 0);
  gaps[3] = ' ';   // "Two" | "words"
  gaps[8] = '\n';  // a line end before "end"
  struct Case {
    const char* what;
    std::string query;
    std::vector<VXMPdfFindHit> want;
  };
  const Case cases[] = {
      {"a phrase over a word gap", "two words", {{0, 0, 8, "Two words"}}},
      {"and over a line end", "words end", {{0, 3, 8, "words\nend"}}},
      {"written together, as before", "twowords", {{0, 0, 8, "Two words"}}},
      {"a tab or a no-break space is white space too", "two\u00A0words\tend", {{0, 0, 11, "Two words\nend"}}},
      {"white space needs a gap", "tw o", {}},
      {"a gap is not two spaces", "two  words", {}},
      {"a leading space needs a gap before", " words", {{0, 3, 5, "words"}}},
      {"a trailing one after", "two ", {{0, 0, 3, "Two"}}},
      {"white space alone finds no glyph", " ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(findHitsInGlyphTexts(c.query, 0, words, gaps), c.want) << c.what;
  // A space glyph of the page is still white space.
  EXPECT_EQ(findHitsInGlyphTexts("hi\tw", 0, {"h", "i", " ", "w"}, {0, 0, 0, 0}),
            (std::vector<VXMPdfFindHit>{{0, 0, 4, "hi w"}}));
  EXPECT_EQ(findHitsInGlyphTexts("i\u00A0w", 0, {"h", "i", " ", "w"}, {0, 0, 0, 0}),
            (std::vector<VXMPdfFindHit>{{0, 1, 3, "i w"}}));
}

}  // namespace

namespace {

// The search over a model's real glyph tables: words the page separates only
// by position, and the last word of a line with the first of the next, are
// found with a space between them and written together; a one-page search
// outside the document finds nothing.
TEST(PdfFind, TheModelsGlyphsAreSearchedAsTheyStand) {
  std::shared_ptr<VXMPdfModel> model = modeltest::open(modeltest::text_pdf({
      {"BT /F1 12 Tf 72 700 Td (Hello) Tj 40 0 Td (World) Tj ET "
       "BT /F1 12 Tf 72 680 Td (last) Tj ET BT /F1 12 Tf 72 660 Td (first line) Tj ET"},
      {"BT /F1 12 Tf 72 700 Td (hello again) Tj ET"},
  }));
  ASSERT_TRUE(model);
  struct Case {
    const char* query;
    int64_t page;
    bool all;
    size_t hits;
  };
  const Case cases[] = {
      {"HelloWorld", 0, false, 1},  // apart by position only
      {"Hello World", 0, false, 1},
      {"lastfirst", 0, false, 1},   // across the line end
      {"last first", 0, false, 1},
      {"Hel loWorld", 0, false, 0},
      {"hello", 0, true, 2},        // every page, in order
      {"hello", 1, false, 1},
      {"hello", -1, false, 0},      // outside the document
      {"hello", 2, false, 0},
      {"", 0, true, 0},
  };
  for (const Case& c : cases) {
    const std::vector<VXMPdfFindHit> hits = pdfFindHits(c.query, c.page, c.all, *model);
    EXPECT_EQ(hits.size(), c.hits) << "\"" << c.query << "\" page " << c.page;
  }
  const std::vector<VXMPdfFindHit> both = pdfFindHits("HELLO", 0, true, *model);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].page, 0);
  EXPECT_EQ(both[0].text, "Hello") << "the page's own characters";
  EXPECT_EQ(both[1].page, 1);
}

}  // namespace

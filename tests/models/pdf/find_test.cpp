#include "models/pdf/pdf_find.h"

#include <gtest/gtest.h>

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

}  // namespace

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
      {"empty query", "", hello, {}},
      {"longer than the page", "Hello world!", hello, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(findHitsInGlyphTexts(c.query, 0, c.glyphs), c.want) << c.what;
  EXPECT_EQ(findHitsInGlyphTexts("d", 4, hello), (std::vector<VXMPdfFindHit>{{4, 10, 1, "d"}}));
}

}  // namespace

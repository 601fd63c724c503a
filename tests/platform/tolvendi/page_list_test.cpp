// Typed page lists cut into their pieces: separators are whole characters
// canonically a comma, semicolon or space.
#include <gtest/gtest.h>

#include "platform/tolvendi/page_list.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(PageList, CutsAtCommasSemicolonsAndSpacesOnly) {
  struct Case {
    const char* name;
    std::string text;
    Pieces pieces;
  };
  const std::vector<Case> cases = {
      {"the placeholder", "1-3, 5", {"1-3", "5"}},
      {"empty", "", {}},
      {"only separators", " ,; ,,  ;", {}},
      {"blanks around a hyphen", "1 - 3", {"1", "-", "3"}},
      {"a tab and a line break", "1\t2\n3", {"1\t2\n3"}},
      {"mixed separators", "2,4;6 8", {"2", "4", "6", "8"}},
      {"a page twice", "4,4", {"4", "4"}},
      {"leading and trailing", ",1-2 ", {"1-2"}},
      {"the Greek question mark", "1\u037E2", {"1", "2"}},
      {"a comma with an acute accent", "1,\u03012", {"1,\u03012"}},
      {"a space with an acute accent", "1 \u03012", {"1 \u03012"}},
      {"full-width comma and no-break space", "1\uFF0C2\u00A03", {"1\uFF0C2\u00A03"}},
      {"combining marks stay with their piece", "e\u0301,\u00E9", {"e\u0301", "\u00E9"}},
      {"an invalid byte", "1\xFF,2", {"1\xFF", "2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tolvendi::splitPageList(c.text), c.pieces) << c.name;
}

TEST(PageList, ALongListIsCutWhole) {
  std::string text;
  // Odd numbers end in ", " and even ones in ";", as in "1, 2;3, 4;". The separator after 20000
  // must not add a piece.
  for (int i = 1; i <= 20000; ++i) text += std::to_string(i) + (i % 2 ? ", " : ";");
  const Pieces pieces = tolvendi::splitPageList(text);
  ASSERT_EQ(pieces.size(), 20000u);
  EXPECT_EQ(pieces.front(), "1");
  EXPECT_EQ(pieces.back(), "20000");
}

}  // namespace

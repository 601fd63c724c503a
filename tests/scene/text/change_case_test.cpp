// Case conversion: the four modes on ASCII and other scripts, characters
// whose mapping changes the length, and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "scene/text/change_case.h"

using namespace svgscene;

TEST(ChangeCase, Modes) {
  struct Case {
    const char* mode;
    std::string in, out;
  };
  const Case cases[] = {
      {"upper", "caf\xC3\xA9 Abc", "CAF\xC3\x89 ABC"},
      {"lower", "\xC3\x80" "B-C", "\xC3\xA0" "b-c"},
      {"title", "hello\tWORLD  x", "Hello\tWorld  X"},
      {"title", "\xC3\xA9lan vital", "\xC3\x89lan Vital"},
      {"title", "o'NEIL-smith", "O'neil-smith"},
      {"sentence", "what? yes. no.ok!  FINE", "What? Yes. No.ok!  Fine"},
      {"sentence", "  hello. ", "  Hello. "},
      {"sentence", "\xC2\xBFqu\xC3\xA9? s\xC3\xAD", "\xC2\xBFqu\xC3\xA9? S\xC3\xAD"},
      {"sentence", "\xC3\xA9t\xC3\xA9. \xC3\x89T\xC3\x89", "\xC3\x89t\xC3\xA9. \xC3\x89t\xC3\xA9"},
      {"upper", "stra\xC3\x9F" "e", "STRASSE"},
      // Stray and invalid bytes (a cut-short character, an encoded
      // surrogate) pass through and count as word characters.
      {"upper", "a\xFF" "b\xED\xA0\x80" "c\xC3", "A\xFF" "B\xED\xA0\x80" "C\xC3"},
      {"title", "\xFF" "ab cd", "\xFF" "ab Cd"},
      {"sideways", "abc", "abc"},
      {"upper", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(convert_case(c.in, c.mode), c.out) << c.mode << " " << c.in;
}

TEST(ChangeCase, StartsFollowLengthChanges) {
  std::vector<size_t> starts;
  EXPECT_EQ(convert_case("stra\xC3\x9F" "e", "upper", &starts), "STRASSE");
  EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 2, 3, 4, 6, 7}));
  EXPECT_EQ(convert_case("a\xFF\xC3\xA9", "upper", &starts), "A\xFF\xC3\x89");
  EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 2, 4}));
  EXPECT_TRUE(is_case_mode("sentence"));
  EXPECT_FALSE(is_case_mode("Upper"));
}

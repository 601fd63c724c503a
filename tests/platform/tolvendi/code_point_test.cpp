/*
 * Checks UTF-8 encoding, decoding one sequence at a time, and surrogate arithmetic against tables
 * of boundary values. Encoded results are fed back through the decoder, so the two directions must
 * agree. The decoder is tried in a strict form, which refuses overlong, surrogate and out-of-range
 * sequences, and in a lenient one, which takes their bits as spelled. In both, a bad byte is a
 * step of length 1, so a caller can always move on.
 */
#include "platform/tolvendi/code_point.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tolvendi/utf8.h"

namespace tolvendi {
namespace {

// Expected result of decoding the first sequence of bytes; length counts the bytes that step
// consumes, not the whole text.
struct StepCase {
  std::string bytes;
  char32_t code_point;
  size_t length;
  bool valid;
};

void expect_step(const StepCase& c, Utf8Forms forms) {
  SCOPED_TRACE(testing::PrintToString(c.bytes));
  const Utf8Step step = next_utf8(c.bytes, forms);
  EXPECT_EQ(step.code_point, c.code_point);
  EXPECT_EQ(step.length, c.length);
  EXPECT_EQ(step.valid, c.valid);
}

TEST(CodePoint, AppendUtf8WritesEachScalarValueAndReplacesTheRest) {
  // The values sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
  // and 0x10000. For 0xE9 the top bits give 0xC0 | 3 and the low six 0x80 | 0x29, hence C3 A9. The
  // null character needs the counted constructor, as a plain literal would end at it.
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {0, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFDD0, "\xEF\xB7\x90"},  // noncharacters are written as they are
      {0xFFFE, "\xEF\xBF\xBE"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      // No UTF-8 form: U+FFFD.
      {0xD800, "\xEF\xBF\xBD"},
      {0xDBFF, "\xEF\xBF\xBD"},
      {0xDC00, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0x7FFFFFFF, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& [cp, want] : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << uint32_t(cp));
    // Starts non-empty to show that the bytes are appended and the existing text is kept.
    std::string out = "x";
    append_utf8(out, cp);
    EXPECT_EQ(out, "x" + want);
    EXPECT_EQ(utf8_of(cp), want);
    EXPECT_TRUE(utf8::valid(want));
    const Utf8Step back = next_utf8(want);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.length, want.size());
    // A value without a UTF-8 form was written as the replacement character, so it reads back as
    // that, and as a valid step.
    EXPECT_EQ(back.code_point, is_scalar_value(cp) ? cp : kReplacementCharacter);
  }
}

TEST(CodePoint, NextUtf8AndWellFormedUtf8TakeWellFormedSequencesOnly) {
  constexpr char32_t R = kReplacementCharacter;
  // E0 9F BF spells 0x7FF, which fits in two bytes, so the three-byte form is overlong. The letter
  // after a cut sequence is z because a hex digit there would be read as part of the escape.
  const StepCase cases[] = {
      {"", 0, 0, false},
      {"ab", U'a', 1, true},
      {"\xC3\xA9z", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80!", 0x1F600, 4, true},
      {"\xEF\xBF\xBE", 0xFFFE, 3, true},
      // Out of place, overlong, surrogates, beyond Unicode: one bad byte each.
      {"\x80", R, 1, false},
      {"\xBF\x80", R, 1, false},
      {"\xC0\x80", R, 1, false},
      {"\xC1\xBF", R, 1, false},
      {"\xE0\x9F\xBF", R, 1, false},
      {"\xF0\x8F\xBF\xBF", R, 1, false},
      {"\xED\xA0\x80", R, 1, false},
      {"\xED\xBF\xBF", R, 1, false},
      {"\xF4\x90\x80\x80", R, 1, false},
      {"\xF5\x80\x80\x80", R, 1, false},
      {"\xF8\x88\x80\x80\x80", R, 1, false},
      {"\xFF", R, 1, false},
      // Cut short by the end or by a byte that does not continue it.
      {"\xC3", R, 1, false},
      {"\xE2\x82", R, 1, false},
      {"\xF0\x9F\x98", R, 1, false},
      {"\xC3z", R, 1, false},
      {"\xE2\x82z", R, 1, false},
      {"\xF0\x9F\x98\xC3\xA9", R, 1, false},
  };
  for (const StepCase& c : cases) {
    expect_step(c, Utf8Forms::well_formed);
    // Each valid case is well-formed to its end, each invalid one is not.
    EXPECT_EQ(well_formed_utf8(c.bytes), c.valid || c.bytes.empty());
    // Empty text yields no valid step yet is valid as a whole, hence the extra condition.
    EXPECT_EQ(utf8::valid(c.bytes), c.valid || c.bytes.empty());
  }
}

TEST(CodePoint, BitsOnlyTakesEveryCompleteSequenceAsItsBitsSpell) {
  constexpr char32_t R = kReplacementCharacter;
  // The payload bits are joined without a range check: F4 90 80 80 gives (4 << 18) + (0x10 << 12)
  // = 0x110000, one past the last code point.
  const StepCase cases[] = {
      {"", 0, 0, false},
      {"a", U'a', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xC0\x80", 0, 2, true},  // overlong
      {"\xC1\xBF", 0x7F, 2, true},
      {"\xE0\x9F\xBF", 0x7FF, 3, true},
      {"\xED\xA0\x80", 0xD800, 3, true},  // a surrogate
      {"\xF4\x90\x80\x80", 0x110000, 4, true},
      {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4, true},
      // Still refused: no lead byte, no five-byte forms, nothing cut short.
      {"\x80", R, 1, false},
      {"\xF8\x88\x80\x80\x80", R, 1, false},
      {"\xFF", R, 1, false},
      {"\xC3", R, 1, false},
      {"\xE2\x82", R, 1, false},
      {"\xC3z", R, 1, false},
      {"\xF0\x9F\x98z", R, 1, false},
  };
  for (const StepCase& c : cases) expect_step(c, Utf8Forms::bits_only);
}

TEST(CodePoint, SurrogatePairsJoinOverTheWholeSupplementaryRange) {
  EXPECT_EQ(joined_surrogates(0xD800, 0xDC00), char32_t(0x10000));
  // 0x3D << 10 is 0xF400; adding the low half's 0x200 and 0x10000 gives 0x1F600.
  EXPECT_EQ(joined_surrogates(0xD83D, 0xDE00), char32_t(0x1F600));
  EXPECT_EQ(joined_surrogates(0xDBFF, 0xDFFF), char32_t(0x10FFFF));
  // Both ends of each range are tested, then the neighbours just outside it.
  EXPECT_TRUE(is_high_surrogate(0xD800) && is_high_surrogate(0xDBFF));
  EXPECT_FALSE(is_high_surrogate(0xDC00) || is_high_surrogate(0xD7FF));
  EXPECT_TRUE(is_low_surrogate(0xDC00) && is_low_surrogate(0xDFFF));
  EXPECT_FALSE(is_low_surrogate(0xDBFF) || is_low_surrogate(0xE000));
}

}  // namespace
}  // namespace tolvendi

/*
 * Checks the text helpers against fixed inputs: MD5 and base64 vectors, trimming, encoding
 * detection, checked indexing, random colours and localized texts. Functions that can have no
 * answer return an empty optional, so bad input is tested by comparing with std::nullopt.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/tolvendi/app_info.h"
#include "platform/tolvendi/text.h"

namespace tolvendi {
namespace {

TEST(Text, Md5MatchesTheRfcVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(md5_hash(in), want) << in;
}

TEST(Text, Base64MatchesTheRfcVectorsBothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xc3\xa9t\xc3\xa9", "w6l0w6k="},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(to_base64(plain), coded);
    EXPECT_EQ(from_base64(coded), plain);
  }
}

TEST(Text, FromBase64RefusesAnythingButStrictBase64OfUtf8) {
  // Refused are missing padding, white space, padding in the wrong place and characters outside
  // the alphabet. The last two entries are well-formed base64, but their bytes are not UTF-8 text.
  for (const char* bad : {"Zg", "Zg=", "Zm9v\n", "Zm 9v", "Z===", "=Zm9", "Zg==Zm9v", "Zm9v!A==",
                          "/w==" /* 0xFF: not UTF-8 */, "wCA=" /* overlong */}) {
    EXPECT_EQ(from_base64(bad), std::nullopt) << bad;
  }
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  // White space here goes by Unicode code points, several bytes long in UTF-8, and spaces inside
  // the text stay.
  const std::pair<const char*, const char*> cases[] = {
      {"  a b \n", "a b"},
      {"\t\r\n", ""},
      {"\xc2\xa0x\xe3\x80\x80", "x"},  // no-break space, ideographic space
      {"\xe2\x80\xa8x\xc2\x85", "x"},  // line separator, next line
      {"x\xe2\x80\x8b", "x\xe2\x80\x8b"},  // a zero-width space is not white space
      {" \xff ", "\xff"},  // invalid bytes stop the trimming
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(trim(in), want) << in;
}

TEST(Text, EncodingDetectionNamesWhatItFinds) {
  EXPECT_EQ(stringEncoding(""), std::nullopt);
  EXPECT_EQ(stringEncoding("Gr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln, \xc3\xa9t\xc3\xa9 \xc3\xa0 Paris, "
                           "\xc3\xa5r p\xc3\xa5 \xc3\xb8ya"),
            "UTF-8");
  // Single bytes such as 0xFC are not valid UTF-8. Several one-byte encodings fit this text, so
  // only UTF-8 is ruled out and no name is demanded.
  const auto latin = stringEncoding("Gr\xfc\xdf""e aus K\xf6ln und die sch\xf6nen Stra\xdf""en der Stadt");
  ASSERT_TRUE(latin);
  EXPECT_NE(*latin, "UTF-8");
}

TEST(Text, XsafeAnswersNoneOutsideTheIndices) {
  const std::vector<int> v{4, 5};
  EXPECT_EQ(xsafe(v, 1), 5);
  // Index 2 equals the size, the first one outside.
  EXPECT_EQ(xsafe(v, 2), std::nullopt);
  EXPECT_EQ(xsafe(std::vector<int>{}, 0), std::nullopt);
}

TEST(Text, RandomColoursStayInRange) {
  // The colours are random, so many draws are sampled; the alpha is fixed and compared exactly.
  for (int i = 0; i < 1000; ++i) {
    const TLColor c = random_color();
    for (double v : {c.red, c.green, c.blue}) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
    EXPECT_EQ(c.alpha, 1.0);
  }
}

TEST(Text, LocalizedAnswersTheDefaultValue) {
  // The default value comes back, not the key or the comment.
  EXPECT_EQ(tl_localized("key", std::nullopt, TLBundle::main(), "Default", "comment"), "Default");
}

}  // namespace
}  // namespace tolvendi

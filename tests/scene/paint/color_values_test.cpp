// Colour values: the parser's grammar, the formatter's rounding, the table
// of names, and the shortest-%g number text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

#include "scene/geometry/numfmt.h"
#include "scene/paint/color_values.h"
#include "scene/render/style.h"

using namespace svgscene;

TEST(ColorValues, ParseTable) {
  struct Row {
    const char* text;
    std::optional<RGB> want;
  };
  // Hex colours have three or six digits, and a single digit is doubled: A becomes AA, or 170. The
  // rgb forms take unsigned whole numbers separated by commas, with the bracket right after the
  // name; a missing closing bracket is tolerated and the alpha of rgba is dropped. Values above
  // 255 are kept as they are, so 300 stays 300 until formatting.
  const Row rows[] = {
      {"  #ABC  ", RGB{170, 187, 204}},
      {"#aBcDeF", RGB{171, 205, 239}},
      {"#3a7", RGB{51, 170, 119}},
      {"#abcd", std::nullopt},
      {"#aabbccdd", std::nullopt},
      {"#12345g", std::nullopt},
      {"#", std::nullopt},
      {"RGB( 10 , 20 , 30 )", RGB{10, 20, 30}},
      {"rgba(10,20,30,0.5)", RGB{10, 20, 30}},
      {"rgb(10,20,30", RGB{10, 20, 30}},
      {"rgb(300,0,0)", RGB{300, 0, 0}},
      {"rgb(10%,20%,30%)", std::nullopt},
      {"rgb(10 20 30)", std::nullopt},
      {"rgb(-1,0,0)", std::nullopt},
      {"rgb(1.5,2,3)", std::nullopt},
      {"rgb (1,2,3)", std::nullopt},
      {"rgb", std::nullopt},
      {"rgba", std::nullopt},
      {"None", std::nullopt},
      {"URL(#grad)", std::nullopt},
      {"url(#p)", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"currentColor", std::nullopt},
      {"inherit", std::nullopt},
      {"transparent", RGB{0, 0, 0}},
      {"Grey", RGB{128, 128, 128}},
      {"gray", RGB{128, 128, 128}},
      {"\tTeal\v", RGB{0, 128, 128}},
      {"RebeccaPurple", RGB{102, 51, 153}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(parse_color(r.text), r.want);
  }
  // A component longer than any integer is well defined and formats as 255.
  const std::optional<RGB> huge = parse_color("rgb(" + std::string(400, '9') + ",0,0)");
  // This has to be an ASSERT, since the next line dereferences the result.
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(color_to_hex(*huge), "#FF0000");
}

TEST(ColorValues, NamedTable) {
  const auto& names = named_colors();
  EXPECT_EQ(names.size(), 149u);
  for (const auto& [name, rgb] : names) {
    SCOPED_TRACE(name);
    // The stored names contain no capitals, although the parser accepts a name in any case.
    for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z');
    for (double v : {rgb.r, rgb.g, rgb.b}) EXPECT_TRUE(v >= 0 && v <= 255 && v == std::floor(v));
  }
  // The renderer reads its names from the same table, as browsers do.
  uint32_t argb = 0;
  // This overload fills a packed value instead of an RGB: opaque alpha in the top byte, then red,
  // green and blue.
  ASSERT_TRUE(parse_color(std::string_view("DarkSlateGrey"), argb));
  EXPECT_EQ(argb, 0xFF2F4F4Fu);
  ASSERT_TRUE(parse_color(std::string_view("rebeccapurple"), argb));
  EXPECT_EQ(argb, 0xFF663399u);
}

TEST(ColorValues, HexFormat) {
  struct Row {
    RGB c;
    const char* want;
  };
  // Channels are limited to 0 through 255 and halves round up: 127.5 gives 128, or 80 in hex, and
  // 254.5 gives 255. Not-a-number becomes 0 and infinity 255.
  const Row rows[] = {
      {{127.5, 0, 255.4}, "#8000FF"},
      {{-3, 0.49, 1000}, "#0000FF"},
      {{255, 128, 0}, "#FF8000"},
      {{std::nan(""), 0.5, 254.5}, "#0001FF"},
      {{std::numeric_limits<double>::infinity(), 0, 0}, "#FF0000"},
  };
  for (const Row& r : rows) EXPECT_EQ(color_to_hex(r.c), r.want);
}

TEST(NumberText, ShortestGeneral) {
  struct Row {
    double v;
    const char* want;
  };
  // The precision is the fewest digits that read back exactly, and %g turns to an exponent once
  // the decimal exponent reaches that precision. 100 needs one digit and has exponent 2, hence
  // 1e+02; 72 needs two and has exponent 1, so it stays plain. Negative zero loses its sign.
  const Row rows[] = {
      {100, "1e+02"},   {72, "72"},   {-0.0, "0"},  {0.25, "0.25"},     {12, "12"},
      {0.5, "0.5"},     {150, "1.5e+02"}, {20, "2e+01"}, {0.0000001, "1e-07"},
      {1.0 / 3, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Row& r : rows) EXPECT_EQ(fmt_g(r.v), r.want) << r.v;
  EXPECT_EQ(fmt_g(std::nan("")), "nan");
  // The text reads back exactly, whatever the process locale.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = old ? old : "C";
  // The locale may not be installed; setlocale then returns null and this part is skipped. With it
  // active, a locale-dependent formatter would write "2,5".
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(fmt_g(2.5), "2.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
  // strtod follows the process locale, so this check has to come after the locale is restored.
  for (double v : {1234567.25, 1e-300, 6.02214076e23, -0.1, 10.0}) EXPECT_EQ(std::strtod(fmt_g(v).c_str(), nullptr), v);
}

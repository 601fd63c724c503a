// The texts the paint commands write: number formats, JSON strings, style
// declarations and undo labels.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include <limits>
#include <nlohmann/json.hpp>

#include "scene/paint/paint_text.h"

using namespace svgscene;

namespace {
constexpr double kPaintTextInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(PaintText, NumberFormats) {
  struct Row {
    double v;
    const char* paint;  // fmt_paint_num
    const char* panel;  // fmt_panel_num
    const char* fixed5;
    const char* marker;
  };
  const Row rows[] = {
      {0.5, "0.5", "0.5", "0.5", "0.5"},
      {1.0 / 3, "0.3333", "0.333333", "0.33333", "0.333"},
      {12.3456789, "12.3457", "12.345679", "12.34568", "12.346"},
      {2.00004, "2", "2.00004", "2.00004", "2"},
      {-0.25, "-0.25", "-0.25", "-0.25", "-0.25"},
      {100, "100", "100", "100", "100"},
      {2.8, "2.8", "2.8", "2.8", "2.8"},
      {1.000004, "1", "1.000004", "1", "1"},
      {-0.000006, "0", "-0.000006", "-0.00001", "0"},
      {-0.000004, "0", "-0.000004", "0", "0"},
      {0.123456, "0.1235", "0.123456", "0.12346", "0.123"},
      {1e-7, "0", "0", "0", "0"},
      {-1e-7, "0", "-0", "0", "0"},
      {-0.0, "0", "-0", "0", "0"},
      {0.03125, "0.0313", "0.03125", "0.03125", "0.031"},
      {-0.03125, "-0.0313", "-0.03125", "-0.03125", "-0.031"},
      {kPaintTextInf, "0", "0", "0", "0"},
      {kNaN, "0", "0", "0", "0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    EXPECT_EQ(fmt_paint_num(r.v), r.paint);
    EXPECT_EQ(fmt_panel_num(r.v), r.panel);
    EXPECT_EQ(fmt_fixed5(r.v), r.fixed5);
    if (std::isfinite(r.v)) {
      EXPECT_EQ(fmt_marker_num(r.v), r.marker);
    }
  }
  // Whole numbers from 1e15 on take the decimal branch and still lose the point.
  EXPECT_EQ(fmt_paint_num(1e15), "1000000000000000");
  // Too large to scale by 10^4 without overflowing: written as it is.
  const std::string huge = fmt_paint_num(-1e306);
  EXPECT_EQ(huge.size(), 308u);
  EXPECT_TRUE(huge.starts_with("-1000")) << huge;
  // Values beyond the 64-bit range saturate instead of overflowing.
  EXPECT_EQ(fmt_fixed5(1e300), "92000000000000");
  EXPECT_EQ(fmt_fixed5(-1e300), "-92000000000000");
}

// The panel's numbers are printf's "%.6f" with trailing zeros dropped, for
// every value: whole and fractional, either sign, next to a half millionth
// (where a quick scaling could round the other way), and beyond the range
// a count of millionths holds.
TEST(PaintText, PanelNumbersAreSixDecimalsTrimmedAtEveryMagnitude) {
  auto reference = [](double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  };
  std::vector<double> values = {1e-6,      -1e-6,     4.9999999e-7, 5e-7,        5.0000001e-7, 0.0000015,
                                2.5e-6,    1234.5e-6, 0.1 + 0.2,    4294.967295, 4294.967296,  -4294.967297,
                                123456789, 1e12,      -3e15,        9.87654321e-3};
  // Where the whole part gains a digit or the fraction loses its last
  // zeros, of either sign.
  for (double v : {9.999999, 9.9999995, 10.0, 99.999999, 100.0, 100.05, 999.999999, 999.9999996, 1000.0, 1000.000001,
                   1234.56789, 4294.967294, 0.1, 0.01, 0.000001, 0.00001, 0.010203, 7.000070, 12.5, 0.5})
    for (double sign : {1.0, -1.0}) values.push_back(sign * v);
  std::mt19937_64 random(7);
  // Boxes of drawings: sums and differences of numbers of one or two
  // decimals, as geometry read from text and moved gives them.
  std::vector<double> drawn;
  for (int i = 0; i < 4000; ++i) {
    const double a = double(int64_t(random() % 80000) - 40000) / 10, b = double(int64_t(random() % 10000)) / 100;
    for (double v : {a + b, a - b, (a + 1) - b}) {
      values.push_back(v);
      drawn.push_back(v);
    }
  }
  for (double scale : {1e-5, 1e-2, 1.0, 1e2, 1e4, 1e6}) {
    std::uniform_real_distribution<double> within(-scale, scale);
    for (int i = 0; i < 2000; ++i) {
      const double v = within(random);
      values.push_back(v);
      // The same value moved to the nearest half millionth and a hair either side.
      const double half = (std::floor(v * 1e6) + 0.5) / 1e6;
      values.push_back(half);
      values.push_back(std::nextafter(half, 1e9));
      values.push_back(std::nextafter(half, -1e9));
      values.push_back(std::round(v));
    }
  }
  for (double v : values) {
    SCOPED_TRACE(v);
    std::string out = "x";
    append_panel_num(out, v);
    EXPECT_EQ(out, "x" + reference(v));
    // The writer into a buffer gives the same text or leaves the number to
    // append_panel_num.
    char chars[kPanelNumChars];
    if (const size_t n = panel_num_chars(chars, v)) {
      EXPECT_EQ(std::string(chars, n), reference(v));
    }
  }
  // It writes the numbers of a few digits, such as boxes in a drawing.
  char chars[kPanelNumChars];
  for (double v : drawn) EXPECT_NE(panel_num_chars(chars, v), 0u) << v;
  EXPECT_EQ(panel_num_chars(chars, 12.25), 5u);
  EXPECT_EQ(panel_num_chars(chars, -4294.967294), 12u);
  EXPECT_EQ(panel_num_chars(chars, 1e12), 0u);
  EXPECT_EQ(panel_num_chars(chars, kNaN), 0u);
}

TEST(PaintText, NumbersIgnoreTheHostLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale";
  EXPECT_EQ(fmt_paint_num(0.25), "0.25");
  EXPECT_EQ(fmt_panel_num(1.5), "1.5");
  EXPECT_EQ(fmt_marker_num(2.8), "2.8");
  EXPECT_EQ(fmt_fixed5(0.5), "0.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PaintText, JsonStrings) {
  std::string out;
  json_quote(out, "a\tb\"c\\d\x01/e\x7F\xC3\xA9\n\r");
  EXPECT_EQ(out, "\"a\\tb\\\"c\\\\d\\u0001/e\x7F\xC3\xA9\\n\\r\"");

  // Bytes that are not UTF-8 (Latin-1 here, a cut sequence, a surrogate, an
  // overlong form) become U+FFFD, so a decoder accepts the whole text.
  struct Row {
    std::string in;
    std::string want;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Row rows[] = {
      {"caf\xE9", "caf" + r},
      {"\xE2\x82", r},
      {"\xE2\x82x", r + "x"},
      {"\xED\xA0\x80", r + r + r},
      {"\xC0\xAF", r + r},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(json_escape(row.in), row.want);
    std::string q;
    json_quote(q, row.in);
    EXPECT_TRUE(nlohmann::json::accept(q)) << q;
  }
}

TEST(PaintText, StyleDeclarations) {
  const StyleDeclList d = parse_style_decls("Fill:red;;opacity : .5;novalue; :x;stroke:");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], (std::pair<std::string, std::string>{"fill", "red"}));
  EXPECT_EQ(d[1], (std::pair<std::string, std::string>{"opacity", ".5"}));
  EXPECT_EQ(d[2], (std::pair<std::string, std::string>{"stroke", ""}));
  EXPECT_EQ(style_decls_text(parse_style_decls("Fill:red;;opacity : .5")), "fill: red; opacity: .5;");
  EXPECT_EQ(style_decls_text({}), "");
}

TEST(PaintText, UndoLabels) {
  const std::pair<const char*, const char*> rows[] = {
      {"fill", "Fill Color"},
      {"  FILL \t", "Fill Color"},
      {"stroke-linecap", "Line Cap"},
      {"data-vxm-stroke-align", "Align Stroke"},
      {"xlink:href", "Link"},
      {"marker-end", "End Marker"},
      {"data-vxm-foo_bar.baz", "Foo Bar Baz"},
      {"data-vxm-tp-effect", "Tp Effect"},
      {"se:locked", "Locked"},
      {"data-vxm-", "Data Vxm"},
      {"a:", "A:"},
      {"x-", "X"},
      {"", "Change"},
      {"   ", "Change"},
      {"---", "Change"},
  };
  for (const auto& [name, label] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vxm_attr_undo_label(name), label);
  }
}

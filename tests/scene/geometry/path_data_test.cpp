#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace svgscene;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(NumberFormats, FmtNum) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},          {-0.0, "0"},       {kNaN, "0"},      {kInf, "0"},       {-kInf, "0"},
      {0.1, "0.1"},        {0.3, "0.3"},      {5, "5"},         {-12.25, "-12.25"}, {100480.0, "100480"},
      {-100000.0, "-100000"}, {1e16, "1e+16"}, {1e-7, "1e-07"}, {1.0 / 3, "0.3333333333333333"},
      {0.000001, "0.000001"}, {123456789012345.0, "123456789012345"}, {2.5e-6, "0.0000025"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_num(c.v), c.text) << c.v;
}

TEST(NumberFormats, FmtNumReadsBackExactly) {
  const double values[] = {0.1 + 0.2, 1e-300, 1.7976931348623157e308, 4.9e-324, 12345.678901234567, -3.14159e-5};
  for (double v : values) EXPECT_EQ(std::strtod(fmt_num(v).c_str(), nullptr), v) << fmt_num(v);
}

// Between 1e-6 and 1e16 a number is written as the fixed text with the fewest
// decimals that reads back, found here by trying each precision in turn.
TEST(NumberFormats, FmtNumIsTheFixedTextOfFewestDecimalsThatReadsBack) {
  std::vector<double> values = {0.1, 0.09999999999999999, 0.1000000000000001, 9999999999999998.0, 1e-6,
                                1.2345678901234567e-6, 0.12345678901234568, 123456789012345.67, 2.5, 1.0 / 3};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> exponent(-6, 16), mantissa(1, 10);
  for (int i = 0; i < 4000; ++i) values.push_back((i % 2 ? -1 : 1) * mantissa(rng) * std::pow(10.0, exponent(rng)));
  for (const double v : values) {
    if (std::fabs(v) < 1e-6 || std::fabs(v) >= 1e16) continue;
    std::string fewest;
    for (int p = 0; p <= 17 && fewest.empty(); ++p) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", p, v);
      if (std::strtod(buf, nullptr) == v) fewest = buf;
    }
    if (fewest.empty()) continue;  // written in exponent form instead
    EXPECT_EQ(fmt_num(v), fewest) << v;
  }
}

TEST(NumberFormats, SixDigitsShortAndMilli) {
  EXPECT_EQ(fmt_g6(1.0 / 3), "0.333333");
  EXPECT_EQ(fmt_g6(-0.0), "0");
  EXPECT_EQ(fmt_g6(1234567), "1.23457e+06");
  EXPECT_EQ(fmt_g6(0.00001), "1e-05");
  EXPECT_EQ(fmt_g6(10), "10");

  EXPECT_EQ(fmt_short(100), "100");
  EXPECT_EQ(fmt_short(3), "3");
  EXPECT_EQ(fmt_short(-3), "-3");
  EXPECT_EQ(fmt_short(1e20), "100000000000000000000");
  EXPECT_EQ(fmt_short(1e21), "1e+21");
  EXPECT_EQ(fmt_short(kNaN), "0");
  EXPECT_EQ(fmt_short(-0.0), "0");
  EXPECT_EQ(fmt_short(1.0 / 3), "0.3333333333333333");
  EXPECT_EQ(fmt_short(1e-7), "1e-07");
  EXPECT_EQ(fmt_short(2.5), "2.5");

  EXPECT_EQ(fmt_milli(1.23456), "1.235");
  EXPECT_EQ(fmt_milli(0.0004), "0");
  EXPECT_EQ(fmt_milli(-0.0004), "0");
  EXPECT_EQ(fmt_milli(2.0625), "2.063");
  EXPECT_EQ(fmt_milli(-2.0625), "-2.062");
  EXPECT_EQ(fmt_milli(kInf), "0");

  EXPECT_EQ(fmt_short3(5.522847498307936), "5.523");
  EXPECT_EQ(fmt_short3(0.0004), "0");
  EXPECT_EQ(fmt_short3(-0.0004), "0");
  EXPECT_EQ(fmt_short3(1.5), "1.5");
  EXPECT_EQ(fmt_short3(1.23456), "1.235");
  EXPECT_EQ(fmt_point_short3({1.23456, -2}), "1.235,-2");

  EXPECT_EQ(fmt5(1.234567), "1.23457");
  EXPECT_EQ(fmt5(3.0), "3");
  EXPECT_EQ(fmt5(-0.000001), "0");
  EXPECT_EQ(fmt5(kNaN), "0");
  EXPECT_EQ(fmt_point5(0.123456, 7), "0.12346,7");
}

TEST(NumberFormats, IndependentOfProcessLocale) {
  // A host that switches to a comma-decimal locale must not change geometry text.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no comma-decimal locale installed";
  EXPECT_EQ(fmt_num(2.5), "2.5");
  EXPECT_EQ(fmt_g6(2.5), "2.5");
  PathData p = parse_path("M1.5 2.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(p.cmds.size(), 1u);
  EXPECT_EQ(p.cmds[0].x, 1.5);
}

TEST(NumberScanner, Grammar) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    size_t end;  // cursor after the call
  };
  const Case cases[] = {
      {"5.", true, 5, 2},        {".5", true, 0.5, 2},      {".", false, 0, 0},       {"-", false, 0, 0},
      {"+3", true, 3, 2},        {"1e1", true, 10, 3},      {"1e", true, 1, 1},       {"1e+", true, 1, 1},
      {"2E-1x", true, 0.2, 4},   {"0.5.5", true, 0.5, 3},   {"-1-2", true, -1, 2},    {" , 7", true, 7, 4},
      {",,7", false, 0, 1},      {"  x", false, 0, 2},      {"1e999", true, kInf, 5}, {"-1e999", true, -kInf, 6},
      {"1e-999", true, 0, 6},
  };
  for (const Case& c : cases) {
    size_t cursor = 0;
    double v = -42;
    EXPECT_EQ(scan_number(c.text, cursor, v), c.ok) << c.text;
    EXPECT_EQ(cursor, c.end) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

namespace {
PathCmd M(double x, double y) { return {PathOp::M, x, y}; }
PathCmd L(double x, double y) { return {PathOp::L, x, y}; }
PathCmd Q(double x, double y, double x2, double y2) { return {PathOp::Q, x, y, x2, y2}; }
PathCmd C(double x, double y, double x2, double y2, double x3, double y3) { return {PathOp::C, x, y, x2, y2, x3, y3}; }
PathCmd Z() { return {PathOp::Z}; }
PathCmd A(double rx, double ry, double rot, bool large, bool sweep, double x, double y) {
  PathCmd c{PathOp::A, x, y};
  c.rx = rx, c.ry = ry, c.rotation = rot, c.large_arc = large, c.sweep = sweep;
  return c;
}
}  // namespace

TEST(PathParse, Normalisation) {
  struct Case {
    const char* d;
    std::vector<PathCmd> cmds;
  };
  const Case cases[] = {
      {"M10 20 30 40", {M(10, 20), L(30, 40)}},
      {"m10 20 30 40", {M(10, 20), L(40, 60)}},
      {"M 0 0 z m 5 5", {M(0, 0), Z(), M(5, 5)}},
      {"M 1 1 L 3 3 z l 1 0", {M(1, 1), L(3, 3), Z(), L(2, 1)}},
      {"M0 0 C 0 10 10 10 10 0 S 20 -10 20 0", {M(0, 0), C(0, 10, 10, 10, 10, 0), C(10, -10, 20, -10, 20, 0)}},
      {"M0 0 L 10 0 S 20 -10 20 0", {M(0, 0), L(10, 0), C(10, 0, 20, -10, 20, 0)}},
      {"M0 0 c 0 10 10 10 10 0 s 10 -10 10 0", {M(0, 0), C(0, 10, 10, 10, 10, 0), C(10, -10, 20, -10, 20, 0)}},
      {"M0 0 Q 5 10 10 0 T 20 0", {M(0, 0), Q(5, 10, 10, 0), Q(15, -10, 20, 0)}},
      {"M0 0 Q 5 10 10 0 T 20 0 T 30 0", {M(0, 0), Q(5, 10, 10, 0), Q(15, -10, 20, 0), Q(25, 10, 30, 0)}},
      {"M0 0 T 10 0", {M(0, 0), Q(0, 0, 10, 0)}},
      {"M0 0 H 10 V 10 h -10 z", {M(0, 0), L(10, 0), L(10, 10), L(0, 10), Z()}},
      {"M0 0 a5 5 30 1 0 10 0", {M(0, 0), A(5, 5, 30, true, false, 10, 0)}},
      {"M5 5 a10 10 0 11 20 20", {M(5, 5), A(10, 10, 0, true, true, 25, 25)}},
      {"M0,0L1e1,.5", {M(0, 0), L(10, 0.5)}},
      {"L 5 5", {L(5, 5)}},
      {"", {}},
      {" \t\n, ", {}},
  };
  for (const Case& c : cases) {
    PathData p = parse_path(c.d);
    EXPECT_TRUE(p.ok) << c.d << " stops at " << p.error_offset;
    EXPECT_EQ(p.cmds, c.cmds) << c.d;
  }
}

TEST(PathParse, Errors) {
  struct Case {
    const char* d;
    size_t offset;
    size_t kept;
  };
  const Case cases[] = {
      {"M0 0 L 1e 2", 8, 1},  // "1e" reads as 1 and the "e" fails as the y
      {"M-1-2.5.5", 9, 1},    // ".5" repeats as L and lacks its y
      {"10 10", 0, 0},
      {"M 0 0 X 1 1", 7, 1},
      {"M0 0 Z 5 5", 7, 2},
      {"M1 2e", 4, 1},
      {"M1,,2", 3, 0},
      {"M1 2 L", 6, 1},
      {"M0 0 A 5 5 0 2 0 1 1", 13, 1},
      {"M0 0 L 1 2,,3 4", 11, 2},
  };
  for (const Case& c : cases) {
    PathData p = parse_path(c.d);
    EXPECT_FALSE(p.ok) << c.d;
    EXPECT_EQ(p.error_offset, c.offset) << c.d;
    EXPECT_EQ(p.cmds.size(), c.kept) << c.d;
  }
}

// The first commands of a long path: those wholly within the bytes given,
// each as reading the whole text gives it.
TEST(PathParse, Head) {
  struct Case {
    const char* d;
    size_t bytes;
    size_t kept;
  };
  const Case cases[] = {
      {"M0 0 L10 0 L10 10", 100, 3},  // shorter than the bytes: all of it
      {"M0 0 L10 0 L10 10", 12, 2},   // the cut falls in the third command
      {"M0 0 L10 0 L10 10", 11, 2},   // on its letter
      {"M0 0 L10 0 L10 10", 9, 1},    // in "10 0": the second is short
      {"M1.5e2 0 l 3 4 5 6", 16, 2},  // implicit repeats, cut in the last pair
      {"M0 0", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.d) + " / " + std::to_string(c.bytes));
    const PathData head = parse_path_head(c.d, c.bytes), whole = parse_path(c.d);
    ASSERT_EQ(head.cmds.size(), c.kept);
    for (size_t i = 0; i < head.cmds.size(); ++i) EXPECT_EQ(head.cmds[i], whole.cmds[i]);
  }
}

TEST(PathWrite, Text) {
  EXPECT_EQ(path_to_d(parse_path("M0 0 L10 0 L 10 10z")), "M 0 0 L 10 0 L 10 10 Z");
  EXPECT_EQ(path_to_d(parse_path("M0 0 A5 5 0 0 1 10 0")), "M 0 0 A 5 5 0 0 1 10 0");
  EXPECT_EQ(path_to_d(parse_path("M0 0 Q1 2 3 4 C 1 2 3 4 5 6")), "M 0 0 Q 1 2 3 4 C 1 2 3 4 5 6");
  EXPECT_EQ(path_to_d(parse_path("M-0 0.333333333 L 1234567 0.00001")), "M 0 0.333333 L 1.23457e+06 1e-05");
  EXPECT_EQ(path_to_d(PathData{}), "");
  // What the writer produces the reader reads back to the same commands.
  PathData p = parse_path("M1 2 l3 4 h5 v6 c1 2 3 4 5 6 s1 2 3 4 q1 2 3 4 t5 6 a7 8 9 1 0 10 11 z");
  PathData back = parse_path(path_to_d(p));
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.cmds, p.cmds);
}

TEST(NumberFormats, FmtNumMatchesTheFixedPrecisionSearch) {
  // Reference: the smallest "%.*f" precision that reads back, else "%g" digits.
  auto reference = [](double v) -> std::string {
    char buf[512];
    if (v == 0 || !std::isfinite(v)) return "0";
    if (std::fabs(v) >= 0.000001 && std::fabs(v) < 1e16)
      for (int p = 0; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*f", p, v);
        if (std::strtod(buf, nullptr) == v) return buf;
      }
    for (int p = 1; p <= 17; ++p) {
      std::snprintf(buf, sizeof buf, "%.*g", p, v);
      if (std::strtod(buf, nullptr) == v) return buf;
    }
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  };
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    const double mag = std::ldexp(1.0, static_cast<int>(next() % 80) - 30);
    double v = (static_cast<double>(next() % 1000000007) / 1000000007.0 - 0.5) * mag;
    if (i % 3 == 0) v = std::round(v * 1000) / 1000;  // values with few decimals
    if (i % 7 == 0) v = std::round(v * 4) / 4;
    ASSERT_EQ(fmt_num(v), reference(v)) << std::hexfloat << v;
  }
}

// From 0.1 up to 1e16 fmt_num is the shortest fixed text std::to_chars gives,
// which the writer works out itself for most values: compared over random
// doubles of every exponent there and their neighbours, short decimals and
// sums of them with a long fraction (a drag's moved coordinates), halves of
// doubles whose two nearest texts tie, powers of two (a gap half the size on
// one side) and of ten, and negative values.
TEST(NumberFormats, FmtNumFromOneTenthIsTheShortestFixedText) {
  auto reference = [](double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  };
  std::vector<double> values = {0.1,
                                0.0625,
                                0.5000076293945312,
                                0.50000762939453125,
                                1.0 / 3,
                                2.5,
                                79.99999999999997,
                                4503599627370495.5,
                                4503599627370496.0,
                                9007199254740993.0,
                                9999999999999998.0};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 40000; ++i) {
    const uint64_t bits = (uint64_t(1023 - 4 + rng() % 57) << 52) | (rng() & ((uint64_t(1) << 52) - 1));
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
    const double shortDecimal = double(rng() % 100000000000ull) / std::pow(10.0, double(rng() % 8));
    values.insert(values.end(), {shortDecimal, shortDecimal + double(rng() % 100000) / 7.0});
    values.push_back(std::ldexp(double(rng() % (uint64_t(1) << 30)), -int(rng() % 40)) +
                     std::ldexp(1.0, -int(rng() % 60)));
  }
  for (int e = -4; e < 54; ++e)
    for (double v : {std::ldexp(1.0, e), std::ldexp(3.0, e)})
      values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
  for (int e = -1; e < 16; ++e)
    for (int j = 1; j < 10; ++j) {
      const double v = j * std::pow(10.0, e);
      values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
    }
  size_t compared = 0;
  for (double v : values)
    for (double signed_v : {v, -v}) {
      if (!(std::fabs(signed_v) >= 0.1 && std::fabs(signed_v) < 1e16)) continue;
      ASSERT_EQ(fmt_num(signed_v), reference(signed_v)) << std::hexfloat << signed_v;
      char text[kNumTextRoom];
      ASSERT_EQ(std::string(text, write_num(text, signed_v)), reference(signed_v)) << std::hexfloat << signed_v;
      ++compared;
    }
  EXPECT_GT(compared, 400000u);
}

// A sum without noise is the sum rounded to the fewest significant digits
// (1 to 15) whose "%.*g" text reads back within 8 units in the last place of
// the largest of the operands and the sum: the search done here with the C
// library's text, compared bit for bit over short decimals of every
// magnitude moved by the steps a user nudges by, sums that carry binary noise
// (0.1 + 0.2), sums next to a power of ten, sums that cancel almost to zero,
// exact ties between two nearest decimals, long fractions, and both signs.
TEST(NumberFormats, SumWithoutNoiseIsTheShortestDecimalNearTheSum) {
  auto reference = [](double a, double b) {
    if (b == 0) return a;
    const double sum = a + b;
    if (!std::isfinite(sum) || sum == 0) return sum;
    int exponent = 0;
    std::frexp(std::max({std::fabs(a), std::fabs(b), std::fabs(sum)}), &exponent);
    const double tolerance = std::ldexp(8.0, exponent - 53);
    if (std::fabs(sum) <= tolerance) return 0.0;
    for (int digits = 1; digits <= 15; ++digits) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*g", digits, sum);
      const double near = std::strtod(buf, nullptr);
      if (std::fabs(near - sum) <= tolerance) return near;
    }
    return sum;
  };
  struct Pair {
    double a, b;
  };
  std::vector<Pair> pairs = {{0.1, 0.2},           {0.7, 0.1},        {79.99999999999997, 10}, {4.35, 0.1},
                             {1.0 / 3, 1},         {-0.3, 0.30000000000000004}, {0.125, 0},  {0.12, 0.005},
                             {2, 0.5},             {99.99999999999999, 1e-14},  {1e15, 0.1}, {-1e-5, 3e-6},
                             {1125899906842623.5, 1}, {1e300, 1e300},   {5e-324, 5e-324},        {1e-20, 1},
                             {0.5, -0.5},          {-2.5, -0.0125}};
  std::mt19937_64 rng(17);
  const double steps[] = {1, -1, 10, -10, 0.1, -0.1, 0.25, 0.3, 1e-7, 2.2, 1.0 / 3, 1e6};
  for (int e = -7; e <= 16; ++e) {
    const double scale = std::pow(10.0, e);
    for (int i = 0; i < 600; ++i) {
      // A short decimal of that magnitude (as a drawing's text holds them).
      const double digits = double(rng() % 100000);
      const double a = (i % 2 ? -1 : 1) * digits * scale / 1e4;
      for (double step : {steps[rng() % std::size(steps)], steps[rng() % std::size(steps)] * scale})
        pairs.push_back({a, step});
      // A long fraction, and one moved almost back to where it started.
      const double noisy = a + double(rng() % 1000) / 7.0 * scale;
      pairs.push_back({noisy, steps[i % std::size(steps)]});
      pairs.push_back({noisy, -noisy + double(rng() % 3) * std::ldexp(noisy, -50)});
      // Next to a power of ten, on either side.
      pairs.push_back({std::nextafter(scale, 0.0), scale * 1e-15 * double(rng() % 20)});
      pairs.push_back({scale, -std::ldexp(scale, -int(40 + rng() % 14))});
      // An exact tie of the two nearest decimals at some count of digits.
      pairs.push_back({std::ldexp(double(rng() % 4096) + 0.5, int(rng() % 8) - 4) * (i % 3 ? 1 : -1),
                       std::ldexp(1.0, -int(rng() % 6))});
    }
  }
  size_t compared = 0;
  for (const Pair& p : pairs)
    for (const Pair& q : {p, Pair{p.b, p.a}, Pair{-p.a, -p.b}}) {
      const double want = reference(q.a, q.b), got = sum_without_noise(q.a, q.b);
      ASSERT_EQ(std::memcmp(&want, &got, sizeof got), 0)
          << std::hexfloat << q.a << " + " << q.b << ": " << got << " instead of " << want;
      ++compared;
    }
  EXPECT_GT(compared, 120000u);
}

// The scanner reads what from_chars reads from the same characters (all
// signs, leading zeros, long mantissas, exponents at and past the range of
// the quick reading, overflow and underflow as strtod gives them).
TEST(NumberScanner, ReadsTheCorrectlyRoundedValue) {
  std::vector<std::string> texts = {"0",      "-0",         "+0.000",          "1e22",     "1e23",  "9007199254740993",
                                    "9007199254740992.5",     "123456789012345678901", "0.1", ".5", "5.", "-.5e-3",
                                    "1e-22",  "1e-23",      "4.35",            "1e308",    "1e309", "-2e-400",
                                    "00000000000000000000000012.5", "0.30000000000000004", "1E5", "7e+0"};
  std::mt19937_64 rng(23);
  for (int i = 0; i < 30000; ++i) {
    std::string t = i % 4 == 0 ? "-" : i % 9 == 0 ? "+" : "";
    const int whole = int(rng() % 18), fraction = int(rng() % 18);
    for (int k = 0; k < whole; ++k) t += char('0' + rng() % 10);
    if (fraction || whole == 0) t += '.';
    for (int k = 0; k < fraction || (whole == 0 && k == 0); ++k) t += char('0' + rng() % 10);
    if (i % 5 == 0) t += "e" + std::to_string(int(rng() % 70) - 35);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    size_t cursor = 0;
    double got = 0;
    ASSERT_TRUE(scan_number(t, cursor, got)) << t;
    ASSERT_EQ(cursor, t.size()) << t;
    const double want = std::strtod(t.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof got), 0) << t << ": " << got << " instead of " << want;
  }
}

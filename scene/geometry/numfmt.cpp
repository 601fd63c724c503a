#include "scene/geometry/numfmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace svgscene {

namespace {

// Writes v in fixed or general notation with a precision, like printf.
std::string_view print(char* buf, size_t cap, double v, std::chars_format fmt, int precision) {
  auto r = std::to_chars(buf, buf + cap, v, fmt, precision);
  return {buf, static_cast<size_t>(r.ptr - buf)};
}

bool reads_back(std::string_view s, double v) {
  double back = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') ++first;
  auto r = std::from_chars(first, last, back);
  if (r.ec == std::errc::result_out_of_range) return false;
  return r.ec == std::errc() && back == v;
}

double read_back(std::string_view s) {
  double back = 0;
  std::from_chars(s.data(), s.data() + s.size(), back);
  return back;
}

// Big enough for "%.17f" of any value below 1e21 and for "%.17g".
constexpr size_t kBuf = 64;

// The eight decimal digits of v < 10^8 as text, leading zeros included, in
// the order of their bytes in memory: worked out in lanes of one word (two
// of four digits, four of two, eight of one) rather than digit by digit.
uint64_t eight_digits(uint32_t v) {
  const uint64_t upper = v / 10000, lower = v % 10000;
  uint64_t x = upper | (lower << 32);
  uint64_t tens = ((x * 10486) >> 20) & 0x0000007F0000007FULL;  // each lane / 100
  x = tens | ((x - tens * 100) << 16);
  tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;  // each lane / 10
  x = tens | ((x - tens * 10) << 8);
  return x | 0x3030303030303030ULL;
}

// 10^0 to 10^19: every power of ten an unsigned 64-bit integer holds.
constexpr uint64_t numfmt_pow10[] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000,
                                     10000000000000000000u};

// Appends the shortest fixed text of v that reads back, the text
// std::to_chars gives in fixed form, worked out with whole numbers: v is
// m·2^q, the decimals that read back as v lie within half a gap between
// doubles of it, and with k the fewest decimals at which two such decimals
// cannot both lie there, a text with k decimals exists (then the only one,
// less its trailing zeros) or one with k + 1 does (the nearest of them to v).
// A preview of a long path writes each of its numbers on every event of a
// drag; this takes about half the time of to_chars, mostly by not branching
// on the digits. Only for 2^-4 <= |v| < 2^52 and an m whose gaps on either
// side are the same; 0, with nothing written, for those and for an exact
// tie between two nearest texts, left to to_chars. Writes at most 20
// characters at out (which has room for kNumTextRoom) and answers how many.
size_t write_fixed_shortest(char* out, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  const int q = int((bits >> 52) & 0x7FF) - 1075;
  if (fraction == 0 || q < -56 || q > -1) return 0;
  const uint64_t m = fraction | (uint64_t(1) << 52);
  using U128 = unsigned __int128;
  // In units of 2^-s: v·10^k is 2m·10^k, and half a gap 10^k.
  const int s = 1 - q;
  const U128 unit = U128(1) << s, half = unit >> 1;
  // A decimal halfway between two doubles reads back as the one of even m.
  const uint64_t ends = (m & 1) == 0 ? 1 : 0;
  // floor(-q·log10 2): 10^-k is more than a gap, so one decimal at most reads back.
  const int k = int((uint64_t(-q) * 78913) >> 18);
  const uint64_t p = numfmt_pow10[k];
  const U128 c0 = U128(2 * m) * p, c1 = c0 * 10;
  // The N whose N/10^k read back: N·2^s within [c - 10^k, c + 10^k], the ends
  // only when even.
  const bool at0 = ((c0 - p + unit - ends) >> s) <= ((c0 + p - (1 - ends)) >> s);
  const U128 c = at0 ? c0 : c1;
  // Nearest to v (a tie only where there are two, at k + 1).
  if ((c & (unit - 1)) == half) return 0;
  uint64_t digits = uint64_t((c + half) >> s);
  int decimals = at0 ? k : k + 1;
  if (at0)
    while (decimals > 0 && digits % 10 == 0) digits /= 10, --decimals;
  // All 18 places of digits (below 2^58).
  char d[40] = {};  // digits in the first 18, room after for the fixed-size copies below
  const uint64_t high = digits / 100000000;
  const uint32_t top = uint32_t(high / 100000000);  // below 29
  d[0] = char('0' + top / 10), d[1] = char('0' + top % 10);
  const uint64_t middle = eight_digits(uint32_t(high % 100000000)), low = eight_digits(uint32_t(digits % 100000000));
  std::memcpy(d + 2, &middle, 8);
  std::memcpy(d + 10, &low, 8);
  // Places written out: every digit, and a 0 before the point.
  const int guess = ((64 - __builtin_clzll(digits | 1)) * 1233) >> 12;
  int count = guess + (digits >= numfmt_pow10[guess] ? 1 : 0);
  count = std::max({count, 1, decimals + 1});
  // Copied 18 places at a time (no call for a copy of a varying size), each
  // copy's tail overwritten by the next or left past the end.
  char* at = out;
  *at = '-';
  at += bits >> 63;
  std::memcpy(at, d + 18 - count, 18);
  at += count - decimals;
  *at = '.';
  at += decimals > 0 ? 1 : 0;
  std::memcpy(at, d + 18 - decimals, 18);
  at += decimals;
  return size_t(at - out);
}

constexpr double kPow10d[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The shortest fixed text of v (the one write_fixed_shortest gives) for a
// short decimal, found with a few double operations: at each count of
// decimals k, t = |v|·10^k rounded to a whole number N is the nearest
// k-decimal to v, and N/10^k (both exact, so one correct rounding, the
// reading of the text) tells whether it reads back. Below 2^50 a decimal
// other than the nearest is too far from v to read back, so the first k that
// reads back is the fewest, with the nearest text. Only for 0.1 <= |v| and at
// most kShortDecimals decimals; 0, with nothing written, otherwise.
constexpr int kShortDecimals = 6;
size_t write_short_fixed(char* out, double v) {
  const double mag = std::fabs(v);
  if (!(mag >= 0.1)) return 0;
  for (int k = 0; k <= kShortDecimals; ++k) {
    const double t = mag * kPow10d[k];
    if (!(t < 0x1p50)) return 0;
    const double whole = std::floor(t + 0.5);  // t + 0.5 is exact below 2^52
    if (whole / kPow10d[k] != mag) continue;
    uint64_t n = uint64_t(whole);
    char digits[24];
    char* at = digits + sizeof digits;
    int written = 0;
    do {
      *--at = char('0' + n % 10);
      n /= 10;
      if (++written == k) *--at = '.';
    } while (n != 0 || written <= k);
    if (v < 0) *--at = '-';
    const size_t len = size_t(digits + sizeof digits - at);
    std::memcpy(out, at, len);
    return len;
  }
  return 0;
}

// The decimal nearest |sum| with `digits` significant digits (ties to even:
// the correctly rounded "%.*g" text), read back, worked out in whole numbers:
// |sum| is m·2^-s, its decimal exponent is exp10, and the digits are
// round(m·10^p / 2^s) with p = digits - 1 - exp10. Only for
// 2^-16 <= |sum| < 2^50, where the products fit and the reading is one
// correct rounding of exact operands.
struct ShortDecimals {
  uint64_t m = 0;
  int s = 0;
  int exp10 = 0;
  bool usable = false;

  explicit ShortDecimals(double mag) {
    if (!(mag >= 0x1p-16 && mag < 0x1p50)) return;
    uint64_t bits = 0;
    std::memcpy(&bits, &mag, sizeof bits);
    m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    s = 1075 - int((bits >> 52) & 0x7FF);  // 3 to 68
    const int e2 = 52 - s;                 // floor(log2 |sum|)
    // floor(e2·log10 2): exp10 or one less.
    exp10 = (e2 * 78913) >> 18;
    if (at_least_pow10(exp10 + 1)) ++exp10;
    usable = true;
  }

  // |sum| >= 10^j, exactly.
  bool at_least_pow10(int j) const {
    using U128 = unsigned __int128;
    if (j >= 0) return U128(m) >= (U128(pow10_int(j)) << s);
    return U128(m) * pow10_int(-j) >= (U128(1) << s);
  }

  static uint64_t pow10_int(int k) {
    return numfmt_pow10[k];
  }

  double rounded(int digits) const {
    using U128 = unsigned __int128;
    const int p = digits - 1 - exp10;
    uint64_t n = 0;
    if (p >= 0) {
      const U128 num = U128(m) * pow10_int(p);
      n = uint64_t(num >> s);
      const U128 rem = num & ((U128(1) << s) - 1), half = U128(1) << (s - 1);
      if (rem > half || (rem == half && (n & 1))) ++n;
      return double(n) / kPow10d[p];
    }
    // 10^-p·2^s <= |sum| / 10^(digits - 1) < 2^53.
    const uint64_t den = pow10_int(-p) << s;
    n = m / den;
    const uint64_t rem = m % den, half = den >> 1;
    if (rem > half || (rem == half && (n & 1))) ++n;
    return double(n) * kPow10d[-p];
  }
};

// Appends the "%.*g" text with the fewest digits that reads back to v.
void append_shortest_general(std::string& out, char* buf, double v) {
  // The shortest round-trip digits tell the fewest that can read back, and
  // the correctly rounded text with that many does. The search below is the
  // rule this shortcut follows.
  {
    auto sci = std::to_chars(buf, buf + kBuf, v, std::chars_format::scientific);
    int digits = 0;
    for (const char* c = buf; c < sci.ptr && *c != 'e'; ++c) digits += *c >= '0' && *c <= '9';
    if (digits >= 1 && digits <= 17) {
      std::string_view s = print(buf, kBuf, v, std::chars_format::general, digits);
      if (reads_back(s, v)) {
        out += s;
        return;
      }
    }
  }
  for (int p = 1; p <= 17; ++p) {
    std::string_view s = print(buf, kBuf, v, std::chars_format::general, p);
    if (reads_back(s, v)) {
      out += s;
      return;
    }
  }
  out += print(buf, kBuf, v, std::chars_format::general, 17);
}

}  // namespace

void append_g6(std::string& out, double v) {
  if (v == 0) {
    out += '0';
    return;
  }
  char buf[kBuf];
  out += print(buf, kBuf, v, std::chars_format::general, 6);
}

std::string fmt_g6(double v) {
  std::string s;
  append_g6(s, v);
  return s;
}

void append_num(std::string& out, double v) {
  if (v == 0 || !std::isfinite(v)) {
    out += '0';
    return;
  }
  char buf[kBuf];
  const double mag = std::fabs(v);
  if (mag >= 0.000001 && mag < 1e16) {
    // The shortest fixed text that reads back has the fewest decimals that
    // do, and is the correctly rounded one: what the loop below would find.
    // From 0.1 up, its at most 17 significant digits leave at most 17
    // decimals, so it is taken without looking for them (a drag of every
    // anchor of a long path writes each of its numbers on every event).
    if (mag >= 0.1) {
      char text[kNumTextRoom];
      size_t n = write_short_fixed(text, v);
      if (!n) n = write_fixed_shortest(text, v);
      if (n) {
        out.append(text, n);
        return;
      }
    }
    auto r = std::to_chars(buf, buf + kBuf, v, std::chars_format::fixed);
    std::string_view shortest(buf, static_cast<size_t>(r.ptr - buf));
    if (mag >= 0.1) {
      out.append(shortest.data(), shortest.size());
      return;
    }
    const size_t dot = shortest.find('.');
    if (dot == std::string_view::npos || shortest.size() - dot - 1 <= 17) {
      out += shortest;
      return;
    }
    for (int p = 0; p <= 17; ++p) {
      std::string_view s = print(buf, kBuf, v, std::chars_format::fixed, p);
      if (reads_back(s, v)) {
        out += s;
        return;
      }
    }
  }
  append_shortest_general(out, buf, v);
}

std::string fmt_num(double v) {
  std::string s;
  append_num(s, v);
  return s;
}

size_t write_num(char* out, double v) {
  const double mag = std::fabs(v);
  if (mag >= 0.1 && mag < 1e16) {
    if (const size_t n = write_short_fixed(out, v)) return n;
    if (const size_t n = write_fixed_shortest(out, v)) return n;
  }
  std::string s;
  append_num(s, v);
  const size_t n = std::min(s.size(), kNumTextRoom);
  std::memcpy(out, s.data(), n);
  return n;
}

double sum_without_noise(double a, double b) {
  if (b == 0) return a;
  const double sum = a + b;
  if (!std::isfinite(sum) || sum == 0) return sum;
  const double largest = std::max({std::fabs(a), std::fabs(b), std::fabs(sum)});
  int exponent = 0;
  std::frexp(largest, &exponent);
  // 8 units in the last place of the largest operand: the error a few
  // roundings of numbers that size leave behind.
  const double tolerance = std::ldexp(8.0, exponent - 53);
  if (std::fabs(sum) <= tolerance) return 0;
  const ShortDecimals decimals(std::fabs(sum));
  if (decimals.usable) {
    for (int digits = 1; digits <= 15; ++digits) {
      const double near = decimals.rounded(digits);
      if (std::fabs(near - std::fabs(sum)) <= tolerance) return sum < 0 ? -near : near;
    }
    return sum;
  }
  char buf[kBuf];
  for (int digits = 1; digits <= 15; ++digits) {
    const double near = read_back(print(buf, kBuf, sum, std::chars_format::general, digits));
    if (std::fabs(near - sum) <= tolerance) return near;
  }
  return sum;
}

void append_short(std::string& out, double v) {
  if (!std::isfinite(v) || v == 0) {
    out += '0';
    return;
  }
  char buf[kBuf];
  if (v == std::floor(v) && std::fabs(v) < 1e21) {
    out += print(buf, kBuf, v, std::chars_format::fixed, 0);
    return;
  }
  append_shortest_general(out, buf, v);
}

std::string fmt_short(double v) {
  std::string s;
  append_short(s, v);
  return s;
}

std::string fmt_g(double v) {
  if (v == 0) return "0";
  std::string s;
  char buf[kBuf];
  append_shortest_general(s, buf, v);
  return s;
}

std::string fmt_milli(double v) {
  if (!std::isfinite(v)) return "0";
  return fmt_short(std::floor(std::fma(v, 1000.0, 0.5)) / 1000.0);
}

std::string fmt_short3(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];  // "%.3f" of values up to DBL_MAX
  return fmt_short(read_back(print(buf, sizeof buf, v, std::chars_format::fixed, 3)));
}

std::string fmt_point_short3(Point p) { return fmt_short3(p.x) + "," + fmt_short3(p.y); }

std::string fmt_num3(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];  // "%.3f" of values up to DBL_MAX
  return fmt_num(read_back(print(buf, sizeof buf, v, std::chars_format::fixed, 3)));
}

void append_pair3(std::string& out, double x, double y) {
  out += fmt_num3(x);
  out += ',';
  out += fmt_num3(y);
}

std::string fmt_pair3(double x, double y) {
  std::string s;
  append_pair3(s, x, y);
  return s;
}

void append_zoom_grid(std::string& out, double v, double zoom) {
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
  const double scaled = v * zoom;
  if (!std::isfinite(scaled)) {
    append_num(out, v);
    return;
  }
  // Rounding noise just below a grid line (4.999999999999999 for a point
  // computed at 5) stays on that line instead of dropping a whole step.
  const double nearest = std::round(scaled);
  const double cell = std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, std::fabs(scaled)) ? nearest : std::trunc(scaled);
  append_num(out, cell / zoom);
}

std::string fmt_zoom_grid(double v, double zoom) {
  std::string s;
  append_zoom_grid(s, v, zoom);
  return s;
}

double round_fmt5(double v) {
  if (!std::isfinite(v)) return 0;
  char buf[400];
  return read_back(print(buf, sizeof buf, v, std::chars_format::fixed, 5));
}

void append_fmt5(std::string& out, double v) { append_num(out, round_fmt5(v)); }

std::string fmt5(double v) {
  std::string s;
  append_fmt5(s, v);
  return s;
}

void append_point5(std::string& out, double x, double y) {
  append_fmt5(out, x);
  out += ',';
  append_fmt5(out, y);
}

std::string fmt_point5(double x, double y) {
  std::string s;
  append_point5(s, x, y);
  return s;
}

bool scan_number(std::string_view t, size_t& cursor, double& out) {
  size_t i = cursor;
  const size_t n = t.size();
  while (i < n && is_geom_space(t[i])) ++i;
  if (i < n && t[i] == ',') {
    ++i;
    while (i < n && is_geom_space(t[i])) ++i;
  }
  cursor = i;
  const size_t start = i;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  // The digits are gathered as they are passed: up to 19 significant ones
  // make a whole number, and one below 2^53 times or over a power of ten up
  // to 10^22 is the correctly rounded value (both operands exact), the one
  // from_chars reads.
  uint64_t whole = 0;
  int significant = 0, scale = 0;
  const auto gather = [&](char c) {
    if (significant == 0 && c == '0') return;
    if (++significant <= 19) whole = whole * 10 + uint64_t(c - '0');
  };
  size_t int_digits = 0, frac_digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') gather(t[i]), ++i, ++int_digits;
  if (i < n && t[i] == '.') {
    size_t j = i + 1;
    while (j < n && t[j] >= '0' && t[j] <= '9') gather(t[j]), ++j, ++frac_digits;
    if (int_digits > 0 || frac_digits > 0) i = j;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  scale = -int(frac_digits);
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    bool negative_exp = false;
    if (j < n && (t[j] == '+' || t[j] == '-')) negative_exp = t[j] == '-', ++j;
    size_t exp_digits = 0;
    int exp = 0;
    while (j < n && t[j] >= '0' && t[j] <= '9') {
      if (exp < 100000) exp = exp * 10 + (t[j] - '0');
      ++j, ++exp_digits;
    }
    if (exp_digits > 0) {
      i = j;
      scale += negative_exp ? -exp : exp;
    }
  }
  if (significant <= 19 && whole < (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
    double v = double(whole);
    if (scale < 0) v /= kPow10d[-scale];
    else v *= kPow10d[scale];
    out = t[start] == '-' ? -v : v;
    cursor = i;
    return true;
  }
  const char* first = t.data() + start;
  if (*first == '+') ++first;
  double v = 0;
  auto r = std::from_chars(first, t.data() + i, v);
  if (r.ec == std::errc::result_out_of_range) {
    // strtod gives ±HUGE_VAL on overflow and 0 (with the sign) on underflow.
    const bool neg = *first == '-';
    size_t k = static_cast<size_t>(first - t.data()) + (neg ? 1 : 0);
    bool nonzero = false;
    for (; k < i && t[k] != 'e' && t[k] != 'E'; ++k)
      if (t[k] >= '1' && t[k] <= '9') nonzero = true;
    const size_t epos = k;
    bool big = false;
    if (nonzero && epos < i) big = t[epos + 1] != '-';
    v = big ? std::numeric_limits<double>::infinity() : 0.0;
    if (neg) v = -v;
  }
  out = v;
  cursor = i;
  return true;
}

size_t read_c_number(std::string_view t, size_t pos, double& out) {
  size_t i = pos;
  const size_t n = t.size();
  while (i < n && (is_geom_space(t[i]) || t[i] == '\v')) ++i;
  size_t s = i;
  bool neg = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    neg = t[i] == '-';
    ++i;
  }
  auto lower_is = [&](size_t at, std::string_view word) {
    if (at + word.size() > n) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      char c = t[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[k]) return false;
    }
    return true;
  };
  if (lower_is(i, "inf")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return i + (lower_is(i, "infinity") ? 8 : 3);
  }
  if (lower_is(i, "nan")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return i + 3;
  }
  if (s < n && t[s] == ',') return pos;
  size_t cur = s;
  double v = 0;
  if (!scan_number(t.substr(0, n), cur, v) || cur == s) return pos;
  // scan_number skipped no separators since s is not a separator.
  out = v;
  return cur;
}

}  // namespace svgscene

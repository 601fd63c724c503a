/*
 * Turns typed text into a double, or into nothing when it cannot be read. There are three readers:
 * a bare C-locale number, a number with a unit suffix converted to the field's unit, and an
 * arithmetic expression parsed by recursive descent. The last two build on the first, accept a
 * decimal comma and return finite numbers only; the first lets infinity and NaN through, so its
 * callers must check.
 */
#include "app/dialogs/numeric_input.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <string>

namespace {

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// A comma is always a decimal point, never a group separator: "1,5" is 1.5, and "1,000.5" ends up
// with two points and is refused.
std::string commasToPoints(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == ',') c = '.';
  return out;
}

struct UnitEntry {
  const char* suffix;
  double points;
};
// Points per unit. No suffix is the ending of another, so a text matches at most one entry and the
// order does not matter.
constexpr UnitEntry kUnits[] = {{"px", 1}, {"pt", 1}, {"in", 72}, {"mm", 72 / 25.4}, {"cm", 72 / 2.54}};

std::optional<double> pointsPer(std::string_view unit) {
  for (const UnitEntry& u : kUnits)
    if (unit == u.suffix) return u.points;
  return std::nullopt;
}

// Recursive descent over + - * / and parentheses; unary minus and plus.
class Expression {
 public:
  // Keeps only a view, so the text must outlive the parser.
  explicit Expression(std::string_view text) : s_(text) {}
  std::optional<double> value() {
    std::optional<double> v = sum();
    skip();
    // Leftover text makes the whole input invalid: "2 3" stops after the 2 and gives nothing.
    if (!v || i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  bool eat(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Operators of equal rank apply left to right, so 10-4-3 is 3. A missing or bad right operand
  // empties the value, which also ends the loop.
  std::optional<double> sum() {
    std::optional<double> v = product();
    while (v) {
      if (eat('+')) {
        std::optional<double> r = product();
        v = r ? std::optional<double>(*v + *r) : std::nullopt;
      } else if (eat('-')) {
        std::optional<double> r = product();
        v = r ? std::optional<double>(*v - *r) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }
  std::optional<double> product() {
    std::optional<double> v = unary();
    while (v) {
      if (eat('*')) {
        std::optional<double> r = unary();
        v = r ? std::optional<double>(*v * *r) : std::nullopt;
      } else if (eat('/')) {
        std::optional<double> r = unary();
        // Division by zero is not stopped here; evaluateArithmetic refuses a final result that is
        // infinite or NaN.
        v = r ? std::optional<double>(*v / *r) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }
  std::optional<double> unary() {
    // Every sign and every parenthesis passes through here, so this one counter bounds the
    // recursion. The early return leaves it raised, which does not matter because an empty value
    // ends the whole parse.
    if (++depth_ > kMaxDepth) return std::nullopt;
    std::optional<double> v;
    // Signs may stack and bind tighter than the operators: "--3" is 3 and "2*-3" is -6.
    if (eat('-')) {
      v = unary();
      if (v) v = -*v;
    } else if (eat('+')) {
      v = unary();
    } else {
      v = primary();
    }
    --depth_;
    return v;
  }
  std::optional<double> primary() {
    if (eat('(')) {
      std::optional<double> v = sum();
      if (!v || !eat(')')) return std::nullopt;
      return v;
    }
    skip();
    const size_t start = i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
    if (i_ == start) return std::nullopt;
    double v = 0;
    // The scan accepts any run of digits and points, so the conversion must use all of it: "1.2.3"
    // stops at the second point and is refused.
    auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + i_, v, std::chars_format::fixed);
    if (ec != std::errc() || end != s_.data() + i_) return std::nullopt;
    return v;
  }

  static constexpr int kMaxDepth = 200;
  std::string_view s_;
  size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

std::optional<double> parseDoubleCLocale(std::string_view text) {
  // strtod would skip leading white space, so it is refused up front; trailing space fails the end
  // check below.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  // Made once and kept for the life of the process. It fixes the decimal point as "." whatever the
  // current locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const std::string copy(text);  // strtod reads up to a NUL
  char* end = nullptr;
  const double v = strtod_l(copy.c_str(), &end, cLocale);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return v;
}

std::optional<double> parseUnitLength(std::string_view text, std::string_view fieldUnit, double current) {
  std::string t = trimmed(commasToPoints(text));
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t.empty()) return std::nullopt;
  std::string unit(fieldUnit);
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::optional<double> g = pointsPer(unit);
  if (!g) return std::nullopt;
  const UnitEntry* suffix = nullptr;
  for (const UnitEntry& u : kUnits) {
    const std::string_view sx = u.suffix;
    if (t.size() >= sx.size() && t.compare(t.size() - sx.size(), sx.size(), sx) == 0) suffix = &u;
  }
  // A number without a suffix is not read here, and the caller may then try it as arithmetic.
  if (!suffix) return std::nullopt;
  std::string rest = trimmed(std::string_view(t).substr(0, t.size() - std::string_view(suffix->suffix).size()));
  // A leading sign makes the input relative, so "-5mm" in a field holding 10 mm gives 5, not -5. A
  // second sign belongs to the number: "--5mm" gives 15.
  int sign = 0;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    sign = rest[0] == '+' ? 1 : -1;
    rest = trimmed(std::string_view(rest).substr(1));
  }
  // The rest must be one C-locale number (its own sign allowed).
  const std::optional<double> d = parseDoubleCLocale(rest);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  // Converted through points: 1 in is 72 points, which in a "mm" field is 72 / (72 / 25.4) = 25.4.
  const double v = (suffix->points * *d) / *g;
  const double result = sign == 0 ? v : current + sign * v;
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

std::optional<double> evaluateArithmetic(std::string_view text) {
  const std::string t = trimmed(commasToPoints(text));
  if (t.empty()) return std::nullopt;
  // Tried first because the expression parser knows no exponents; "1e3" is read here as 1000.
  if (std::optional<double> d = parseDoubleCLocale(t); d && std::isfinite(*d)) return d;
  for (char c : t)
    if (std::string_view("0123456789.+-*/() ").find(c) == std::string_view::npos) return std::nullopt;
  if (std::string_view("0123456789.)").find(t.back()) == std::string_view::npos) return std::nullopt;
  std::optional<double> v = Expression(t).value();
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

#include "app/fields/numeric_evaluate.h"

#include <muParser.h>

#include <charconv>
#include <cmath>
#include <string>

namespace vxm::fields {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The whole text as a C-locale number, nothing left over ("-5", "+5", "5.",
// ".5", "1e3"; also "inf" and "nan", which the caller refuses as not finite).
std::optional<double> plainNumber(const std::string& s) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '-' || *first == '+')) return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> evaluate(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == ',') c = '.';
  size_t begin = 0, end = s.size();
  while (begin < end && isBlank(s[begin])) ++begin;
  while (end > begin && isBlank(s[end - 1])) --end;
  s = s.substr(begin, end - begin);
  if (s.empty()) return std::nullopt;

  if (auto number = plainNumber(s)) {
    if (!std::isfinite(*number)) return std::nullopt;
    return number;
  }

  // Only the 18 characters of arithmetic reach the evaluator, so no function,
  // constant or variable name can.
  static constexpr std::string_view kAllowed = "0123456789.+-*/() ";
  static constexpr std::string_view kLast = "0123456789.)";
  for (char c : s)
    if (kAllowed.find(c) == std::string_view::npos) return std::nullopt;
  if (kLast.find(s.back()) == std::string_view::npos) return std::nullopt;

  try {
    mu::Parser parser;
    parser.SetExpr(s);
    const double value = parser.Eval();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
  } catch (const mu::Parser::exception_type&) {
    return std::nullopt;
  }
}

}  // namespace vxm::fields

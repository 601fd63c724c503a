// Numbers from outside (a file, a peer, a page, a server's reply) as whole
// numbers: a double converted to an integer type outside that type's range
// (or a NaN) is undefined behaviour, so such a number is always read through
// these, never by a bare cast.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace platform {

// The value truncated toward zero, when that lies in least...most (both
// included); none for NaN, an infinity or a value outside.
inline std::optional<std::int64_t> truncatedNumber(double value, std::int64_t least, std::int64_t most) {
  if (!std::isfinite(value)) return std::nullopt;
  const double t = std::trunc(value);
  // -2^63 is a double exactly; 2^63 is the first value past the range.
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
  const auto n = static_cast<std::int64_t>(t);
  if (n < least || n > most) return std::nullopt;
  return n;
}

// The value when it is a whole number in least...most (both included); none
// for a fraction, NaN, an infinity or a value outside.
inline std::optional<std::int64_t> wholeNumber(double value, std::int64_t least, std::int64_t most) {
  if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
  return truncatedNumber(value, least, most);
}

// A float of the value, when the value is finite and within a float's range.
inline std::optional<float> finiteFloat(double value) {
  if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(value);
}

}  // namespace platform

/*
 * Formats counts, decimals and dates, and tests or trims UTF-8 text by whole code points. The
 * dates are broken down in the process's local time zone.
 */
#include "pdfui/commands/command_text.h"

#include <charconv>
#include <cmath>

#include "scene/text/caret_stops.h"

namespace vxm::pdfui {

std::string countedWord(int64_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string fixedText(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // The largest double has 309 digits before the point, which leaves room for 89 decimals with
  // sign and point. A result that does not fit gives "0".
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

bool isSpaceOrTab(uint32_t c) {
  return c == '\t' || c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isSpaceOrLineBreak(uint32_t c) {
  return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool hasNonBlank(std::string_view text) {
  // utf8_decode_at() moves `at` forward itself. A line break is not a blank here, so "\n" alone
  // answers true.
  for (size_t at = 0; at < text.size();)
    if (!isSpaceOrTab(svgscene::utf8_decode_at(text, at))) return true;
  return false;
}

std::string trimmedSpacesAndLineBreaks(std::string_view text) {
  // These start values mean that nothing was found. For " a b " begin becomes 1 and end 4, which
  // gives "a b"; all-blank text leaves begin above end.
  size_t begin = text.size(), end = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t here = at;
    if (!isSpaceOrLineBreak(svgscene::utf8_decode_at(text, at))) {
      if (begin == text.size()) begin = here;
      end = at;
    }
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

namespace {

std::string command_time_text(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[96];
  // strftime() returns 0 when the text does not fit, which gives an empty string.
  const size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace

std::string mediumDate(std::time_t when) { return command_time_text(when, "%b %-d, %Y"); }

std::string mediumDateShortTime(std::time_t when) { return command_time_text(when, "%b %-d, %Y at %H:%M"); }

std::string shortDate(std::time_t when) { return command_time_text(when, "%-m/%-d/%y"); }

std::string shortDateMediumTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // Hours 0 and 12 both read 12, and 13 reads 1.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return shortDate(when) + ", " + std::to_string(hour12) + command_time_text(when, ":%M:%S ") +
         (local.tm_hour < 12 ? "AM" : "PM");
}

}  // namespace vxm::pdfui

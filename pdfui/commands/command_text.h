// Small texts the PDF commands write: counted words, fixed decimals, the
// blanks their fields are trimmed of, and dates in the medium style of the
// user's locale. Plain C++ (the C library's locale for dates).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vxm::pdfui {

// "1 page" / "3 pages": the count, a space, the word and "s" unless it is 1.
std::string countedWord(int64_t count, const std::string& word);

// The value with exactly `decimals` digits after a "." (printf's "%.2f" in
// the C locale, whatever the process's locale); "0" and the zeros for a
// value that is not finite.
std::string fixedText(double value, int decimals);

// Tabs and the space separators (U+0020, U+00A0, U+1680, U+2000 to U+200A,
// U+202F, U+205F, U+3000).
bool isSpaceOrTab(uint32_t c);
// Those and the line breaks (U+000A to U+000D, U+0085, U+2028, U+2029).
bool isSpaceOrLineBreak(uint32_t c);
// Whether UTF-8 text holds a character other than a space or tab.
bool hasNonBlank(std::string_view text);
// UTF-8 text without spaces, tabs and line breaks at either end.
std::string trimmedSpacesAndLineBreaks(std::string_view text);

// "Mar 4, 2025"; "Mar 4, 2025 at 14:05" (the medium date, then the short time).
std::string mediumDate(std::time_t when);
std::string mediumDateShortTime(std::time_t when);
// "3/4/25" (the short date alone).
std::string shortDate(std::time_t when);
// "3/4/25, 2:05:07 PM" (the short date, then the medium time).
std::string shortDateMediumTime(std::time_t when);

}  // namespace vxm::pdfui

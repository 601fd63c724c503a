// The entries a font family picker and its list show: family names and three
// markers that are never families. "— mixed —" comes first while the
// selection mixes families; the recently used families sit between the
// recent header and the recent separator (U+001D and a word), before the
// full list, so a recent family normally occurs twice. Plain C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vxm::palettes {

inline constexpr std::string_view kFamilyMixedMarker = "\u2014 mixed \u2014";
inline constexpr std::string_view kRecentHeaderMarker = "\x1drecent-header";
inline constexpr std::string_view kRecentSeparatorMarker = "\x1drecent-separator";

// "— mixed —" or anything that begins with U+001D.
inline bool isFamilyMarker(std::string_view entry) {
  return entry == kFamilyMixedMarker || (!entry.empty() && entry.front() == '\x1d');
}

// The first text when it holds more than white space and line breaks, else
// the second when given, else "".
std::string firstNonBlank(const std::string& text, const std::optional<std::string>& fallback);

}  // namespace vxm::palettes

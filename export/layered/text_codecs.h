// Text encodings of layered files: Mac OS Roman Pascal names and UTF-16 names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxm_text {

// UTF-8 to Mac OS Roman; nothing when a character has no Mac OS Roman form
// or the text is not UTF-8.
std::optional<std::string> to_mac_roman(std::string_view utf8);
// Mac OS Roman bytes to UTF-8 (every byte has a character).
std::string from_mac_roman(const std::vector<uint8_t>& bytes);
// UTF-8 to UTF-16 code units (invalid sequences become U+FFFD).
std::u16string utf8_to_utf16(std::string_view utf8);
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string utf16_to_utf8(std::u16string_view units);

}  // namespace vxm_text

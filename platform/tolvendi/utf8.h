// UTF-8 checks shared by the package's text utilities (private).
#pragma once

#include <string>
#include <string_view>

namespace tolvendi::utf8 {

bool valid(std::string_view bytes);

// bytes with every invalid sequence replaced by U+FFFD.
std::string repaired(std::string_view bytes);

// Percent-encodes every byte but the unreserved characters of RFC 3986
// (letters, digits, "-", ".", "_", "~") and those in keep.
std::string percent_encoded(std::string_view text, std::string_view keep = {});

}  // namespace tolvendi::utf8

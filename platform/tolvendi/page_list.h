// The pieces of a typed page list ("1-3, 5"): every run of characters
// between separators, in order, each exactly as typed. A separator is a whole
// user-perceived character (an extended grapheme cluster) canonically
// equivalent to a comma, a semicolon or a space; so the Greek question mark
// separates and a comma carrying a combining mark does not. Empty pieces are
// never returned; nothing is trimmed or read as a number. ICU,
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvendi {

std::vector<std::string> splitPageList(std::string_view text);

}  // namespace tolvendi

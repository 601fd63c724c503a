// Case conversion of drawing text in four modes: "upper", "lower", "title"
// (each word's first character in title case, the rest in lower case) and
// "sentence" (lower case, each sentence's first character in upper case).
// Whole characters are mapped with the full case mappings of the root
// locale, so "ß" becomes "SS" in upper case; bytes that are not valid UTF-8
// pass through unchanged, one character each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

bool is_case_mode(std::string_view mode);

// The converted text; the text unchanged for a mode that is not one of the
// four. When starts is given it receives, for each source character in
// order, the byte offset in the result where its conversion begins, then the
// result's length.
std::string convert_case(std::string_view text, std::string_view mode, std::vector<size_t>* starts = nullptr);

}  // namespace svgscene

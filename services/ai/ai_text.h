// Characters as the AI texts count them: user-perceived characters (extended
// grapheme clusters) of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::size_t vxmAICharCount(std::string_view utf8);
// True for valid UTF-8.
bool vxmAIIsUTF8(std::string_view bytes);
// The first n characters.
std::string vxmAICharPrefix(std::string_view utf8, std::size_t n);

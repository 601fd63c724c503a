// Characters as the AI texts count them: user-perceived characters (extended
// grapheme clusters) of UTF-8 text, where a byte that starts no valid UTF-8
// sequence counts as a character of its own.
//
// Every cut is made on the bytes that were measured: a prefix, a suffix or a
// shortened text is made of the text's own bytes (invalid ones included, never
// replaced), so a count and the offsets taken from it always fit the text,
// whatever it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::size_t vxmAICharCount(std::string_view utf8);
// True for valid UTF-8.
bool vxmAIIsUTF8(std::string_view bytes);
// The byte offset where the first n characters end (the size when the text
// has fewer).
std::size_t vxmAICharEnd(std::string_view text, std::size_t n);
// The first n characters.
std::string vxmAICharPrefix(std::string_view text, std::size_t n);
// The text whole when it has at most limit characters, else its first keep
// characters followed by marker.
std::string vxmAICharCut(std::string_view text, std::size_t limit, std::size_t keep, std::string_view marker);

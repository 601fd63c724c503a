// Byte-level helpers every edit that writes page text shares: UTF-8 in,
// WinAnsi bytes and PDF literal strings out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfw {

// Appends the code points of UTF-8 `bytes` to `out`; false at the first
// truncated sequence, bad lead byte or bad continuation byte (what was
// appended before stays, so callers discard `out` on failure). Overlong
// forms, surrogates and values above U+10FFFF are passed through.
bool decode_utf8(std::string_view bytes, std::vector<uint32_t>& out);

// "(" + bytes + ")": "(", ")" and "\" escaped with a backslash, bytes below
// 0x20 or above 0x7E as a backslash and three octal digits.
std::string pdf_literal(std::string_view bytes);

// The one-byte WinAnsi code of a code point: U+0020..U+007E and
// U+00A0..U+00FF as themselves, the 27 characters code page 1252 puts at
// 0x80..0x9F there; -1 for anything else (controls, U+007F, U+0080..U+009F).
int32_t winansi_byte(uint32_t code_point);

// Tokens concatenated (empty ones skipped), a blank between two only where
// the last character so far and the token's first would fuse.
std::string join_tokens(const std::vector<std::string>& tokens);
// "[" + join_tokens(tokens) + "] TJ" and a line feed.
std::string tj_array_line(const std::vector<std::string>& tokens);

}  // namespace pdfw

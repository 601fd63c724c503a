// Glyph names: their Unicode code points, the standard strings of CFF data
// and Adobe's StandardEncoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdft {

// The code point a glyph name stands for, first rule that applies: a
// one-character name 0x20..0x7E; "uniXXXX" (exactly seven characters, hex,
// above 0); "uXXXX" to "uXXXXXX" (hex, above 0); the standard glyph-name
// table; "Gxx" to "Gxxxx" (hex, 32..0xFFFF outside 127..159). 0 otherwise.
uint32_t unicode_for_glyph_name(std::string_view name);

// The text a glyph name spells, for the text layer: the code point of
// unicode_for_glyph_name; else a name of the wider list the text layer
// knows (the Latin Extended-A letters and their older spellings, the f
// ligatures, the mathematical names of TeX's symbol fonts); else "uni"
// followed by groups of four hex digits, one code point each; else the name
// cut at its first "." and read as components joined by "_", each of which
// must spell something ("f_t" is "ft", "a.sc" "a"). Empty when nothing
// applies. The renderer reads unicode_for_glyph_name first, then the
// numbered "afii" names of the glyph list, then the one character this
// answers.
std::string text_for_glyph_name(std::string_view name);

// The 391 standard strings of CFF data (SIDs 0..390); null for other SIDs.
const char* cff_standard_string(int sid);

// The glyph name of a code in Adobe's StandardEncoding (149 named codes,
// 32 "space" to 251 "germandbls"); "" for codes without one.
const char* standard_encoding_name(int code);

}  // namespace pdft

// The named encodings of simple fonts (256 glyph names each) and the
// built-in encodings of the Symbol and ZapfDingbats faces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdft {

// One glyph name per one-byte code; an empty name means the code has none.
using GlyphNameArray = std::array<std::string, 256>;

// Empties all 256 names, then fills them from the encoding named (with its
// "/", compared exactly): "/StandardEncoding", "/WinAnsiEncoding",
// "/MacRomanEncoding", "/SymbolEncoding" (the names "uniXXXX" of the Symbol
// table), "/ZapfDingbatsEncoding" (the same of the ZapfDingbats table); any
// other name gives StandardEncoding.
void fill_simple_encoding(std::string_view encoding, GlyphNameArray& names);

// Sets "uni" and four upper-case hex digits for every non-zero entry of the
// table; other entries are left as they are.
void fill_unicode_encoding(const std::array<uint32_t, 256>& table, GlyphNameArray& names);

// The code points of the Symbol and ZapfDingbats faces' built-in encodings
// (0 where a code has none).
const std::array<uint32_t, 256>& symbol_table();
const std::array<uint32_t, 256>& zapf_dingbats_table();

// The built-in encoding of a font that has no program of its own: a subset
// tag is dropped and the name cut at its first "-", then at its first ",";
// "Symbol" gives "/SymbolEncoding", "ZapfDingbats" or "Dingbats"
// "/ZapfDingbatsEncoding", anything else none.
std::optional<std::string> builtin_encoding_for(std::string_view base_font);

}  // namespace pdft

// Type 1 font programs converted to bare CFF programs (Type 2 charstrings,
// subroutines inlined, seac accents composed) with the glyph order, widths
// and units per em the font cache needs to wrap them as OpenType.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/fonts/type1_charstring.h"

namespace pdft1 {

// Numbers and operators a whole program may interpret while converting.
inline constexpr uint64_t kMaxFontSteps = 20000000;

struct Type1Font {
    bool ok = false;
    std::string error;          // the refusal; empty when ok
    std::vector<uint8_t> cff;   // empty unless ok
    std::string font_name;      // /FontName, or "Type1Font"
    uint16_t units_per_em = 1000;
    int32_t glyph_count = 0;    // .notdef included
    int32_t seac_count = 0;
    std::map<int32_t, std::pair<int32_t, int32_t>> seac;  // glyph id -> (base, accent)
    std::vector<uint16_t> advance_widths;
    std::vector<std::string> glyph_names;
};

struct Glyph {
    std::string name;
    std::vector<CsOp> ops;
    double width = 0;
    bool is_seac = false;
    double seac_adx = 0, seac_ady = 0, seac_bchar = 0, seac_achar = 0;
    int base = -1, accent = -1;  // indexes into the glyph list
};

// Converts a Type 1 program. Never throws for a bad program: the refusal is
// in `error` and `ok` stays false. Glyph order: .notdef, then (with an own
// encoding) the encoded glyphs by first code, then the rest in CharStrings
// order, so the CFF carries the encoding in format 0.
Type1Font parse_type1_font(const uint8_t* data, size_t size);

// Type 2 charstring bytes of the operations, appended to `out`.
void encode_charstring(const std::vector<CsOp>& ops, std::vector<uint8_t>& out);
// A CFF INDEX of the items.
std::vector<uint8_t> write_index(const std::vector<std::vector<uint8_t>>& items);

}  // namespace pdft1

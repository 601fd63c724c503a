// Font files the font manager accepts, built around programs it does not:
// a complete OpenType/CFF file around a bare CFF program, and a TrueType or
// OpenType program rebuilt with another character map. Pure byte builders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf/fonts/sfnt_tables.h"

namespace pdff {

// Most tables replace_cmap accepts in its input.
inline constexpr uint32_t kMaxSfntTables = 4096;

// An "OTTO" file of nine tables ('CFF ' as given, then OS/2, cmap, head,
// hhea, hmtx, maxp, name, post) with metrics derived from the units per em
// (1000 when 0) and advances (glyphs beyond the list get upem / 2). Empty
// when the CFF is missing, 3 bytes or shorter or does not start with 0x01,
// or when the glyph count is 0, the map empty or the family name empty.
Bytes wrap_cff_as_opentype(const uint8_t* cff, size_t cff_size, uint32_t glyph_count,
                           const std::vector<uint16_t>& advances, const std::map<uint32_t, uint16_t>& map,
                           uint32_t units_per_em, const std::string& family);

// The program's tables with 'cmap' replaced (or added) by one made from the
// map, sorted by tag, with fresh checksums and checkSumAdjustment. Empty
// when the input is 11 bytes or shorter, declares 0 or more than 4096
// tables, or a table record reaches past the end of the input.
Bytes replace_cmap(const uint8_t* program, size_t size, const std::map<uint32_t, uint16_t>& map);

}  // namespace pdff

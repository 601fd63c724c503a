// The character map of a TrueType or OpenType font program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace pdft {

// Which subtable a reader wants: the text layer prefers Unicode maps, the
// renderer the symbol and Mac maps that PDF's simple-font rules name.
enum class CmapPriority : int32_t { text = 0, render = 1 };

// Character codes a map reader visits at most, over all subtable entries
// (a format 12 map of many overlapping groups stops there).
inline constexpr size_t kMaxCmapPairs = size_t(1) << 21;
// Groups a format 12 subtable may declare; more reads nothing.
inline constexpr uint32_t kMaxCmapGroups = 100000;

struct TrueTypeCmap {
    // The chosen subtable was read to its end and gave at least one pair.
    bool ok = false;
    // The chosen subtable is (platform 3, encoding 0).
    bool symbol = false;
    // Character code -> glyph id (never 0).
    std::map<uint32_t, uint16_t> gid_by_code;

    // The lowest code of at least 32, outside 0xF000..0xF0FF, that maps to
    // the glyph; 0 for glyph 0 or a glyph no such code maps to. The reverse
    // map is filled on the first call: a map shared between threads must
    // have been asked once before it is shared.
    uint32_t unicode_for_gid(uint16_t gid) const;

    // Filled by the first unicode_for_gid.
    mutable std::map<uint16_t, uint32_t> code_by_gid;
    mutable bool reverse_ready = false;
};

// Reads the 'cmap' table of font program bytes (TrueType, "true" or
// "OTTO"), choosing one subtable by priority: for text, platform 0 and
// (3, 1), (3, 10) first, then (3, 0), then (1, 0); for the renderer (3, 0),
// then (1, 0). Formats 0, 4, 6 and 12 are read; every read is bounds-checked
// and data that ends early keeps the pairs read so far with `ok` false.
TrueTypeCmap read_truetype_cmap(const uint8_t* data, size_t size, CmapPriority priority);

}  // namespace pdft

// What CFF data says about its glyphs: the charset (glyph names or CIDs) and
// the built-in encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace pdft {

struct CidGlyph {
    uint32_t cid = 0;
    uint16_t gid = 0;
};

struct CffEncoding {
    // The charset (and, where read, the encoding) was read completely.
    bool ok = false;
    // The Top DICT has the ROS operator.
    bool cid_keyed = false;
    // CharStrings count, at most 0xFFFF.
    uint16_t glyph_count = 0;
    std::unordered_map<std::string, uint16_t> gid_by_name;
    std::unordered_map<uint32_t, CidGlyph> gid_by_cid;
    // Code -> glyph id from the font's built-in encoding.
    std::unordered_map<uint16_t, uint16_t> gid_by_code;
};

// Reads the first font of bare CFF data (major version 1). Every read is
// bounds-checked: data that ends early, INDEX offsets out of order or past
// the data, or an unknown charset format leave `ok` false.
CffEncoding read_cff_encoding(const uint8_t* data, size_t size);

}  // namespace pdft

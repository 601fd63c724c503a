/*
 * Walks the CFF tables front to back with a bounds-checked reader whose error flag is sticky, so
 * loops can run on and test it afterwards. The header leads to three consecutive INDEX structures;
 * the first Top DICT then gives the offsets of the charset, the encoding and the CharStrings. The
 * glyph count must be known before the charset is read, and the charset before the encoding, whose
 * supplements look glyphs up by name. Early returns leave `ok` false, though other fields may
 * already be filled.
 */
#include "pdf/text/cff_encoding.h"

#include <algorithm>
#include <vector>

#include "pdf/text/glyph_names.h"

namespace pdft {

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    bool error = false;

    // Past the end this yields 0 and sets the sticky `error`, so a caller must test the flag
    // before trusting a zero.
    uint32_t u8(size_t at)
    {
        if (at >= size) {
            error = true;
            return 0;
        }
        return data[at];
    }
    uint32_t u16(size_t at) { return u8(at) << 8 | u8(at + 1); }
    // Big-endian value of `off_size` bytes: 01 2C with size 2 gives 300.
    uint32_t offset(size_t at, int off_size)
    {
        uint32_t v = 0;
        for (int i = 0; i < off_size; ++i)
            v = v << 8 | u8(at + static_cast<size_t>(i));
        return v;
    }
};

// Item i spans data_start + offsets[i] up to data_start + offsets[i + 1], so there is one more
// offset than items. An empty INDEX has no offsets at all; check count() before indexing.
struct Index {
    size_t data_start = 0;  // absolute offset of the byte before item data (offsets are 1-based)
    std::vector<uint32_t> offsets;
    size_t end = 0;  // first byte after the INDEX
    uint32_t count() const { return offsets.empty() ? 0 : static_cast<uint32_t>(offsets.size() - 1); }
};

// Reads an INDEX at `at`; false (and r.error) when it is malformed.
bool read_index(Reader& r, size_t at, Index& out)
{
    out = Index();
    const uint32_t count = r.u16(at);
    if (r.error)
        return false;
    // An empty INDEX is only its two count bytes, with no offset size or table after them.
    if (count == 0) {
        out.end = at + 2;
        return true;
    }
    const int off_size = static_cast<int>(r.u8(at + 2));
    if (r.error || off_size < 1 || off_size > 4) {
        r.error = true;
        return false;
    }
    const size_t table = at + 3;
    // The whole offset table must fit in the data before memory is reserved for it.
    if (table + static_cast<size_t>(count + 1) * static_cast<size_t>(off_size) > r.size) {
        r.error = true;
        return false;
    }
    out.offsets.resize(count + 1);
    for (uint32_t i = 0; i <= count; ++i) {
        out.offsets[i] = r.offset(table + i * static_cast<size_t>(off_size), off_size);
        // Offsets start at 1 and may repeat (an empty item) but not fall, so an item's length
        // cannot be negative.
        if (out.offsets[i] < 1 || (i > 0 && out.offsets[i] < out.offsets[i - 1])) {
            r.error = true;
            return false;
        }
    }
    // With the INDEX at 10, two items and one-byte offsets 1, 4, 6: the table is at 13, data_start
    // is 15, the items are bytes 16..18 and 19..20, and `end` is 21.
    out.data_start = table + static_cast<size_t>(count + 1) * static_cast<size_t>(off_size) - 1;
    out.end = out.data_start + out.offsets[count];
    if (out.end > r.size) {
        r.error = true;
        return false;
    }
    return true;
}

}  // namespace

CffEncoding read_cff_encoding(const uint8_t* data, size_t size)
{
    CffEncoding out;
    out.gid_by_name.max_load_factor(1.0f);
    out.gid_by_cid.max_load_factor(1.0f);
    out.gid_by_code.max_load_factor(1.0f);
    if (!data || size <= 3 || data[0] != 1)
        return out;
    Reader r{data, size};
    Index names, top, strings;
    // Byte 2 is the header size, where the first INDEX begins; each later one starts where the
    // previous ended, so the order is fixed.
    if (!read_index(r, r.u8(2), names) || !read_index(r, names.end, top) || !read_index(r, top.end, strings))
        return out;
    if (top.count() == 0)
        return out;

    // The first Top DICT.
    int64_t charset = 0, encoding = 0, charstrings = 0;
    // Operands come before their operator, so they are collected here until one consumes them.
    std::vector<int64_t> operands;
    for (size_t p = top.data_start + top.offsets[0]; p < top.data_start + top.offsets[1] && !r.error;) {
        const uint32_t b = r.u8(p);
        if (b == 28) {
            // The cast restores the sign: FF FE becomes -2.
            operands.push_back(static_cast<int16_t>(r.u16(p + 1)));
            p += 3;
        } else if (b == 29) {
            operands.push_back(static_cast<int32_t>(r.u16(p + 1) << 16 | r.u16(p + 3)));
            p += 5;
        } else if (b == 30) {
            ++p;
            // A real number is packed in nibbles and ends at the first 0xF nibble. Its value is
            // not needed, so a 0 holds its place.
            for (bool end = false; !end && !r.error; ++p) {
                const uint32_t nibbles = r.u8(p);
                end = (nibbles >> 4) == 0xF || (nibbles & 0xF) == 0xF;
            }
            operands.push_back(0);
        } else if (b >= 32 && b <= 246) {
            // One byte covers -107 (32) to 107 (246).
            operands.push_back(static_cast<int64_t>(b) - 139);
            ++p;
        } else if (b >= 247 && b <= 250) {
            // Two bytes cover 108 (247, 0) to 1131 (250, 255); the next branch mirrors this for
            // -108 to -1131.
            operands.push_back((static_cast<int64_t>(b) - 247) * 256 + r.u8(p + 1) + 108);
            p += 2;
        } else if (b >= 251 && b <= 254) {
            operands.push_back(-(static_cast<int64_t>(b) - 251) * 256 - r.u8(p + 1) - 108);
            p += 2;
        } else if ((b >= 22 && b <= 27) || b == 31 || b == 255) {
            ++p;
        } else {
            // An operator.
            if (b == 12) {
                if (r.u8(p + 1) == 30)
                    out.cid_keyed = true;
                p += 2;
            } else {
                if (!operands.empty()) {
                    if (b == 15)
                        charset = operands.back();
                    else if (b == 16)
                        encoding = operands.back();
                    else if (b == 17)
                        charstrings = operands.back();
                }
                ++p;
            }
            operands.clear();
        }
    }
    // Zero means the operator never appeared; the offset counts from the start of the data.
    if (r.error || charstrings <= 0 || static_cast<uint64_t>(charstrings) >= size)
        return out;
    Index glyphs;
    if (!read_index(r, static_cast<size_t>(charstrings), glyphs))
        return out;
    // The cap keeps every glyph id below `n` within 16 bits.
    const uint32_t n = std::min<uint32_t>(glyphs.count(), 0xFFFF);
    out.glyph_count = static_cast<uint16_t>(n);

    auto name_of = [&](uint32_t sid) -> std::string {
        if (sid <= 390)
            return cff_standard_string(static_cast<int>(sid));
        // String ids up to 390 are the standard strings; 391 is item 0 of the font's own String
        // INDEX.
        const uint32_t i = sid - 391;
        if (i >= strings.count())
            return {};
        const size_t from = strings.data_start + strings.offsets[i];
        const size_t to = strings.data_start + strings.offsets[i + 1];
        return std::string(reinterpret_cast<const char*>(data) + from, to - from);
    };
    // In a CID-keyed font the charset value is a CID, not a string id. emplace keeps the first
    // glyph when a name or CID repeats.
    auto add = [&](uint32_t gid, uint32_t sid) {
        if (out.cid_keyed) {
            out.gid_by_cid.emplace(sid, CidGlyph{sid, static_cast<uint16_t>(gid)});
            return;
        }
        std::string name = name_of(sid);
        if (!name.empty())
            out.gid_by_name.emplace(std::move(name), static_cast<uint16_t>(gid));
    };

    if (charset == 0) {
        // The predefined charset 0 gives glyph g string id g, up to 228. Glyph 0 is .notdef and is
        // left out here as in the other formats.
        for (uint32_t g = 1; g < std::min<uint32_t>(n, 229); ++g)
            add(g, g);
        out.ok = true;
        return out;
    }
    if (charset == 1 || charset == 2 || charset < 0 || static_cast<uint64_t>(charset) >= size)
        return out;
    size_t p = static_cast<size_t>(charset);
    const uint32_t format = r.u8(p++);
    if (format == 0) {
        for (uint32_t g = 1; g < n && !r.error; ++g, p += 2)
            add(g, r.u16(p));
    } else if (format == 1 || format == 2) {
        uint32_t g = 1;
        while (g < n && !r.error) {
            const uint32_t first = r.u16(p);
            const uint32_t left = format == 1 ? r.u8(p + 2) : r.u16(p + 2);
            p += format == 1 ? 3 : 4;
            if (r.error)
                break;
            // A range covers left + 1 glyphs: first 34, left 2 at glyph 1 gives glyphs 1..3 the
            // ids 34..36. A range running past the last glyph is cut.
            for (uint32_t k = 0; k <= left && g < n; ++k, ++g)
                add(g, first + k);
        }
    } else {
        return out;
    }
    if (r.error)
        return out;

    // Values 0 and 1 are predefined encodings, not offsets, and leave `gid_by_code` empty.
    if (encoding > 1 && !out.cid_keyed && static_cast<uint64_t>(encoding) < size) {
        size_t e = static_cast<size_t>(encoding);
        const uint32_t fmt = r.u8(e++);
        if ((fmt & 0x7F) == 0) {
            const uint32_t c = r.u8(e++);
            for (uint32_t k = 0; k < c && !r.error; ++k) {
                const uint32_t code = r.u8(e++);
                // The k-th code belongs to glyph k + 1. Surplus codes are still read so that `e`
                // ends at the supplement.
                if (k < std::min<uint32_t>(c, n > 0 ? n - 1 : 0))
                    out.gid_by_code.emplace(static_cast<uint16_t>(code), static_cast<uint16_t>(k + 1));
            }
        } else if ((fmt & 0x7F) == 1) {
            const uint32_t ranges = r.u8(e++);
            uint32_t g = 1;
            for (uint32_t k = 0; k < ranges && !r.error; ++k) {
                const uint32_t first = r.u8(e), left = r.u8(e + 1);
                e += 2;
                for (uint32_t j = 0; j <= left && g < n; ++j, ++g)
                    out.gid_by_code.emplace(static_cast<uint16_t>(first + j), static_cast<uint16_t>(g));
            }
        }
        // The high bit of the format byte announces extra codes after the main table. Each names
        // its glyph by string id, and assignment replaces an earlier mapping of that code.
        if ((fmt & 0x80) && !r.error) {
            const uint32_t sups = r.u8(e++);
            for (uint32_t k = 0; k < sups && !r.error; ++k, e += 3) {
                const uint32_t code = r.u8(e), sid = r.u16(e + 1);
                if (r.error)
                    break;
                auto it = out.gid_by_name.find(name_of(sid));
                if (it != out.gid_by_name.end())
                    out.gid_by_code[static_cast<uint16_t>(code)] = it->second;
            }
        }
    }
    out.ok = !r.error;
    return out;
}

}  // namespace pdft

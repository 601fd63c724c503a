/*
 * Reads the character map of a TrueType or OpenType font into a table from codes to glyph ids, and
 * answers the reverse question from a cached index. The reader finds the cmap table in the font
 * directory, ranks its subtables by the caller's priority and decodes the winner if it has format
 * 0, 4, 6 or 12. Every font read goes through a bounds-checked Reader whose failure flag stays
 * set, so values count only after that flag has been checked. A shared pair budget limits how much
 * a font can make the decoder store.
 */
#include "pdf/text/truetype_cmap.h"

namespace pdft {

namespace {

// Big-endian access to bytes it does not own. A read outside the data returns 0 and sets failed,
// which lets callers do several reads and check once.
struct Reader {
    const uint8_t* data;
    size_t size;
    bool failed = false;

    uint32_t u16(size_t at)
    {
        // Comparing at with size first keeps size - at from wrapping below zero.
        if (at > size || size - at < 2) {
            failed = true;
            return 0;
        }
        return uint32_t(data[at]) << 8 | data[at + 1];
    }
    uint32_t u32(size_t at)
    {
        if (at > size || size - at < 4) {
            failed = true;
            return 0;
        }
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    }
    uint8_t u8(size_t at)
    {
        if (at >= size) {
            failed = true;
            return 0;
        }
        return data[at];
    }
};

// Stores a pair while the visit budget lasts; false once it is spent.
bool put(TrueTypeCmap& out, size_t& budget, uint32_t code, uint32_t gid)
{
    if (budget == 0)
        return false;
    // A pair with glyph 0 is not stored but still costs budget.
    --budget;
    if (gid != 0)
        out.gid_by_code[code] = static_cast<uint16_t>(gid);
    return true;
}

void read_format4(Reader& r, size_t at, TrueTypeCmap& out, size_t& budget)
{
    const uint32_t seg_x2 = r.u16(at + 6);
    if (r.failed || seg_x2 == 0 || seg_x2 % 2 != 0) {
        r.failed = true;
        return;
    }
    // Four parallel arrays follow a 14-byte header, with two padding bytes after the end codes.
    // With seg_x2 = 4 they start at offsets 14, 20, 24 and 28.
    const size_t ends = at + 14;
    const size_t starts = ends + seg_x2 + 2;
    const size_t deltas = starts + seg_x2;
    const size_t offsets = deltas + seg_x2;
    for (uint32_t seg = 0; seg < seg_x2 / 2; ++seg) {
        const uint32_t end = r.u16(ends + 2 * seg);
        const uint32_t start = r.u16(starts + 2 * seg);
        const uint32_t delta = r.u16(deltas + 2 * seg);
        const size_t range_at = offsets + 2 * seg;
        const uint32_t range = r.u16(range_at);
        if (r.failed)
            return;
        if (start == 0xFFFF)
            continue;
        for (uint32_t code = start; code <= end && code < 0xFFFF; ++code) {
            uint32_t gid;
            if (range == 0) {
                // The sum is taken modulo 65536, so a delta can act as a negative number: code
                // 0x41 with delta 0xFFC4 gives glyph 5.
                gid = (code + delta) & 0xFFFF;
            } else {
                // The range offset counts bytes from its own slot in the offsets array. With range
                // 8, the third code of a segment is read at range_at + 12.
                const uint32_t g = r.u16(range_at + range + 2 * (code - start));
                if (r.failed)
                    return;
                // Zero here means no glyph, so the delta must not be added to it.
                if (g == 0)
                    continue;
                gid = (g + delta) & 0xFFFF;
            }
            if (!put(out, budget, code, gid))
                return;
        }
    }
}

}  // namespace

uint32_t TrueTypeCmap::unicode_for_gid(uint16_t gid) const
{
    if (!reverse_ready) {
        // Built on the first call and then reused, so later changes to gid_by_code are not seen.
        // Control codes and 0xF000 to 0xF0FF are left out, and emplace keeps the first code met
        // when several share a glyph.
        for (const auto& [code, g] : gid_by_code)
            if (code >= 32 && (code < 0xF000 || code > 0xF0FF))
                code_by_gid.emplace(g, code);
        reverse_ready = true;
    }
    if (gid == 0)
        return 0;
    auto it = code_by_gid.find(gid);
    return it == code_by_gid.end() ? 0 : it->second;
}

TrueTypeCmap read_truetype_cmap(const uint8_t* data, size_t size, CmapPriority priority)
{
    TrueTypeCmap out;
    if (!data || size <= 5)
        return out;
    Reader r{data, size};
    const uint32_t version = r.u32(0);
    if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */)
        return out;
    const uint32_t tables = r.u16(4);
    size_t cmap = 0;
    for (uint32_t i = 0; i < tables && !r.failed; ++i) {
        // Directory records are 16 bytes each after a 12-byte header, and the table's offset is at
        // byte 8 of the record.
        const size_t rec = 12 + 16 * size_t(i);
        if (r.u32(rec) == 0x636D6170 /* cmap */) {
            cmap = r.u32(rec + 8);
            break;
        }
    }
    if (r.failed || cmap == 0 || cmap >= size)
        return out;

    const uint32_t subtables = r.u16(cmap + 2);
    int best = 0;
    size_t chosen = 0;
    bool chosen_symbol = false;
    for (uint32_t i = 0; i < subtables && !r.failed; ++i) {
        const size_t rec = cmap + 4 + 8 * size_t(i);
        const uint32_t platform = r.u16(rec), encoding = r.u16(rec + 2), offset = r.u32(rec + 4);
        if (r.failed)
            break;
        // Text priority ranks Unicode subtables first, then symbol (3, 0), then Macintosh (1, 0).
        // The other priority puts symbol before Macintosh and never picks Unicode ones.
        int rank = 0;
        bool symbol = false;
        if (priority == CmapPriority::text) {
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
                rank = 3;
            else if (platform == 3 && encoding == 0)
                rank = 2, symbol = true;
            else if (platform == 1 && encoding == 0)
                rank = 1;
        } else {
            if (platform == 3 && encoding == 0)
                rank = 3, symbol = true;
            else if (platform == 1 && encoding == 0)
                rank = 2;
        }
        // A strict comparison keeps the first of equally ranked subtables.
        if (rank > best) {
            best = rank;
            chosen = cmap + offset;
            chosen_symbol = symbol;
        }
    }
    if (best == 0)
        return out;
    // A truncated subtable list may have set the flag after a usable entry was found, so decoding
    // starts afresh.
    r.failed = false;

    size_t budget = kMaxCmapPairs;
    const uint32_t format = r.u16(chosen);
    if (r.failed)
        return out;
    switch (format) {
    case 0:
        for (uint32_t c = 0; c < 256 && !r.failed; ++c) {
            const uint8_t g = r.u8(chosen + 6 + c);
            if (!r.failed)
                put(out, budget, c, g);
        }
        break;
    case 4:
        read_format4(r, chosen, out, budget);
        break;
    case 6: {
        // One dense run: the glyph at position i belongs to code first + i.
        const uint32_t first = r.u16(chosen + 6), count = r.u16(chosen + 8);
        for (uint32_t i = 0; i < count && !r.failed; ++i) {
            const uint32_t g = r.u16(chosen + 10 + 2 * size_t(i));
            if (!r.failed && !put(out, budget, first + i, g))
                break;
        }
        break;
    }
    case 12: {
        const uint32_t groups = r.u32(chosen + 12);
        if (r.failed || groups > kMaxCmapGroups)
            return out;
        bool spent = false;
        for (uint32_t i = 0; i < groups && !r.failed && !spent; ++i) {
            const size_t g = chosen + 16 + 12 * size_t(i);
            const uint32_t start = r.u32(g), end = r.u32(g + 4), gid = r.u32(g + 8);
            if (r.failed)
                break;
            // Glyph ids rise together with codes: a group from 0x1F600 to 0x1F602 with glyph 10
            // gives 10, 11 and 12. The 64-bit k keeps start + k from wrapping, and one group gives
            // at most 65,536 pairs.
            for (uint64_t k = 0; start + k <= end && k < 65536; ++k)
                if (!put(out, budget, static_cast<uint32_t>(start + k), (gid + k) & 0xFFFF)) {
                    // The break leaves only the inner loop; this flag ends the outer one.
                    spent = true;
                    break;
                }
        }
        break;
    }
    default:
        return out;
    }
    // A read past the end makes the result not ok even if some pairs were stored, while running
    // out of budget does not.
    out.ok = !r.failed && !out.gid_by_code.empty();
    out.symbol = chosen_symbol;
    return out;
}

}  // namespace pdft

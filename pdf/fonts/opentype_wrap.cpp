/*
 * Builds font files in memory in two ways. wrap_cff_as_opentype writes eight tables around a bare
 * CFF program, taking the metrics from the advances, the units per em and fixed fractions of it,
 * not from the outlines. replace_cmap copies the tables of an existing font and swaps in a new
 * character map. Both hand a list of tables in tag order to assemble_sfnt, and both return an
 * empty result for input they refuse. No state is kept between calls.
 */
#include "pdf/fonts/opentype_wrap.h"

#include <algorithm>

namespace pdff {

namespace {

// The array of five is four characters plus the terminator, so shorter tags need padding, as in
// "CFF ". The casts to uint8_t stop a negative char from spreading its sign into the other bytes.
constexpr uint32_t tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

}  // namespace

Bytes wrap_cff_as_opentype(const uint8_t* cff, size_t cff_size, uint32_t glyph_count,
                           const std::vector<uint16_t>& advances, const std::map<uint32_t, uint16_t>& map,
                           uint32_t units_per_em, const std::string& family)
{
    if (!cff || cff_size <= 3 || cff[0] != 0x01 || glyph_count == 0 || map.empty() || family.empty())
        return {};
    const uint32_t upem = units_per_em ? units_per_em : 1000;
    const uint32_t default_advance = upem / 2;
    uint32_t max_advance = 0;
    uint64_t sum = 0;
    for (uint32_t g = 0; g < glyph_count; ++g) {
        const uint32_t a = g < advances.size() ? advances[g] : default_advance;
        max_advance = std::max(max_advance, a);
        sum += a;
    }
    // The map is ordered by code, so the first code in range is the lowest and the last one seen
    // the highest. Both stay 32 when no code lies in 1..0xFFFF.
    uint32_t first = 32, last = 32;
    bool any = false;
    for (const auto& [code, gid] : map) {
        if (code < 1 || code > 0xFFFF)
            continue;
        if (!any)
            first = code;
        last = code;
        any = true;
    }
    // Two's complement for the signed fields: 200 becomes 0xFFFFFF38, whose low 16 bits, 0xFF38,
    // read as -200.
    auto neg = [](uint32_t v) { return static_cast<uint32_t>(-static_cast<int64_t>(v)); };

    Bytes os2;
    append_u16(os2, 4);
    append_u16(os2, static_cast<uint32_t>(sum / glyph_count));
    append_u16(os2, 400);
    append_u16(os2, 5);
    append_u16(os2, 0);  // fsType
    append_u16(os2, upem / 3);
    append_u16(os2, upem / 3);
    append_u16(os2, 0);
    append_u16(os2, upem / 7);
    append_u16(os2, upem / 3);
    append_u16(os2, upem / 3);
    append_u16(os2, 0);
    append_u16(os2, upem / 2);
    append_u16(os2, upem / 20);
    append_u16(os2, upem / 4);
    append_u16(os2, 0);  // sFamilyClass
    os2.insert(os2.end(), 10, 0);  // panose
    for (int i = 0; i < 4; ++i)
        append_u32(os2, 0);
    for (char c : std::string("Qrnl"))
        os2.push_back(static_cast<uint8_t>(c));
    append_u16(os2, 0x0040);
    append_u16(os2, first);
    append_u16(os2, last);
    append_u16(os2, upem * 4 / 5);
    append_u16(os2, neg(upem / 5));
    append_u16(os2, 0);
    append_u16(os2, upem * 4 / 5);
    // The Windows descent is a positive distance while the typographic one above is negative: 1000
    // units give 200 here and -200 there.
    append_u16(os2, upem / 5);
    append_u32(os2, 0);
    append_u32(os2, 0);
    append_u16(os2, upem / 2);
    append_u16(os2, upem * 7 / 10);
    append_u16(os2, first);
    append_u16(os2, 32);
    append_u16(os2, 1);

    Bytes head;
    append_u32(head, 0x00010000);
    append_u32(head, 0x00010000);
    append_u32(head, 0);  // checkSumAdjustment
    append_u32(head, 0x5F0F3CF5);
    append_u16(head, 0x000B);
    append_u16(head, upem);
    head.insert(head.end(), 16, 0);  // created, modified
    // A nominal box, not a measured one: 1000 units give -250, -200, 1000, 800.
    append_u16(head, neg(upem / 4));
    append_u16(head, neg(upem / 5));
    append_u16(head, upem);
    append_u16(head, upem * 4 / 5);
    append_u16(head, 0);  // macStyle
    append_u16(head, 8);
    append_u16(head, 2);
    append_u16(head, 0);
    append_u16(head, 0);

    Bytes hhea;
    append_u32(hhea, 0x00010000);
    append_u16(hhea, upem * 4 / 5);
    append_u16(hhea, neg(upem / 5));
    append_u16(hhea, 0);
    append_u16(hhea, max_advance);
    append_u16(hhea, 0);
    append_u16(hhea, 0);
    append_u16(hhea, max_advance);
    append_u16(hhea, 1);
    append_u16(hhea, 0);
    append_u16(hhea, 0);
    for (int i = 0; i < 4; ++i)
        append_u16(hhea, 0);
    append_u16(hhea, 0);
    // Must equal the number of advance and bearing pairs in hmtx, which readers size from this
    // field.
    append_u16(hhea, glyph_count);

    Bytes hmtx;
    hmtx.reserve(4 * static_cast<size_t>(glyph_count));
    for (uint32_t g = 0; g < glyph_count; ++g) {
        append_u16(hmtx, g < advances.size() ? advances[g] : default_advance);
        append_u16(hmtx, 0);
    }

    Bytes maxp;
    // This version holds just the glyph count, the form used with CFF outlines.
    append_u32(maxp, 0x00005000);
    append_u16(maxp, glyph_count);

    Bytes post;
    append_u32(post, 0x00030000);
    append_u32(post, 0);
    append_u16(post, neg(upem / 10));
    append_u16(post, upem / 20);
    for (int i = 0; i < 5; ++i)
        append_u32(post, 0);

    std::vector<SfntTable> tables;
    tables.push_back({tag("CFF "), Bytes(cff, cff + cff_size), {}});
    tables.push_back({tag("OS/2"), std::move(os2), {}});
    tables.push_back({tag("cmap"), make_cmap_table(map), {}});
    tables.push_back({tag("head"), std::move(head), {}});
    tables.push_back({tag("hhea"), std::move(hhea), {}});
    tables.push_back({tag("hmtx"), std::move(hmtx), {}});
    tables.push_back({tag("maxp"), std::move(maxp), {}});
    tables.push_back({tag("name"), make_name_table(family), {}});
    tables.push_back({tag("post"), std::move(post), {}});
    return assemble_sfnt(tag("OTTO"), std::move(tables), HeadAdjust::Compute);
}

Bytes replace_cmap(const uint8_t* program, size_t size, const std::map<uint32_t, uint16_t>& map)
{
    uint32_t version = 0, count = 0;
    if (!program || size <= 11 || !read_u32(program, size, 0, version) || !read_u16(program, size, 4, count))
        return {};
    // With the whole directory known to fit, the record reads below cannot run past the end: 10
    // tables need 12 + 160 = 172 bytes.
    if (count == 0 || count > kMaxSfntTables || size < 12 + 16 * static_cast<size_t>(count))
        return {};
    std::vector<SfntTable> tables;
    bool has_cmap = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t t = 0, offset = 0, length = 0;
        const size_t rec = 12 + 16 * static_cast<size_t>(i);
        read_u32(program, size, rec, t);
        read_u32(program, size, rec + 8, offset);
        read_u32(program, size, rec + 12, length);
        // Added in 64 bits, since offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
        // and pass.
        if (static_cast<uint64_t>(offset) + length > size)
            return {};
        if (t == tag("cmap")) {
            has_cmap = true;
            tables.push_back({t, make_cmap_table(map), {}});
        } else {
            tables.push_back({t, Bytes(program + offset, program + offset + length), {}});
        }
    }
    if (!has_cmap)
        tables.push_back({tag("cmap"), make_cmap_table(map), {}});
    // Moves an added cmap to its place, as table directories are ordered by tag. The sort is
    // stable, so equal tags keep their input order.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
    return assemble_sfnt(version, std::move(tables), HeadAdjust::Compute);
}

}  // namespace pdff

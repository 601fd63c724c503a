/*
 * Serialises SFNT structures into growing byte vectors, where each append lands at the current
 * end, so fields must be written in exactly the order the format lays them out. Lengths and
 * offsets go out before the data they describe, and are therefore worked out from entry counts and
 * sizes. The head adjustment depends on the bytes of the finished file, so assemble_sfnt patches
 * it in last.
 */
#include "pdf/fonts/sfnt_tables.h"

#include <algorithm>

namespace pdff {

void append_u16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void append_u32(Bytes& out, uint32_t v)
{
    append_u16(out, v >> 16);
    append_u16(out, v);
}

void put_u32(Bytes& out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

bool read_u16(const uint8_t* data, size_t size, size_t at, uint32_t& v)
{
    // Subtracting on the size side keeps the test valid for a huge `at`, where at + 2 could wrap
    // round to a small number.
    if (!data || at > size || size - at < 2)
        return false;
    v = uint32_t(data[at]) << 8 | data[at + 1];
    return true;
}

bool read_u32(const uint8_t* data, size_t size, size_t at, uint32_t& v)
{
    if (!data || at > size || size - at < 4)
        return false;
    v = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    return true;
}

Bytes make_cmap_table(const std::map<uint32_t, uint16_t>& map, size_t* dropped)
{
    std::vector<std::pair<uint32_t, uint16_t>> taken;
    size_t over = 0;
    for (const auto& [code, gid] : map) {
        if (code == 0)
            continue;
        if (code > 0xFFFF) {
            ++over;
            continue;
        }
        taken.emplace_back(code, gid);
    }
    // The map iterates in ascending order, which format 4 needs, so cutting the tail drops the
    // highest codes.
    if (taken.size() > kMaxCmapCodes) {
        over += taken.size() - kMaxCmapCodes;
        taken.resize(kMaxCmapCodes);
    }
    if (dropped)
        *dropped = over;
    // The extra one is the closing segment. At the limit there are 8189 segments and a length of
    // 16 + 8 * 8189 = 65528, which still fits 16 bits.
    const uint32_t segs = static_cast<uint32_t>(taken.size()) + 1;
    uint32_t search = 2, selector = 0;
    // search ends as twice the largest power of two not above segs, selector as that power's log2:
    // 5 segments give 8 and 2, and a range shift of 10 - 8 = 2.
    while (search * 2 <= 2 * segs) {
        search *= 2;
        ++selector;
    }
    Bytes t;
    append_u16(t, 0);   // version
    append_u16(t, 1);   // numTables
    append_u16(t, 3);   // platform
    append_u16(t, 1);   // encoding
    append_u32(t, 12);  // subtable offset
    append_u16(t, 4);   // format
    append_u16(t, 16 + 8 * segs);
    append_u16(t, 0);   // language
    append_u16(t, 2 * segs);
    append_u16(t, search);
    append_u16(t, selector);
    append_u16(t, 2 * segs - search);
    for (const auto& p : taken)
        append_u16(t, p.first);
    append_u16(t, 0xFFFF);
    append_u16(t, 0);  // reservedPad
    for (const auto& p : taken)
        append_u16(t, p.first);
    append_u16(t, 0xFFFF);
    // A reader adds the delta to the code modulo 65536, so glyph 3 for code 0x41 is stored as
    // 0xFFC2. The closing segment's delta of 1 wraps 0xFFFF to glyph 0.
    for (const auto& p : taken)
        append_u16(t, (uint32_t(p.second) - p.first) & 0xFFFF);
    append_u16(t, 1);
    for (uint32_t i = 0; i < segs; ++i)
        append_u16(t, 0);
    return t;
}

Bytes make_name_table(const std::string& name)
{
    std::string ps = name;
    std::replace(ps.begin(), ps.end(), ' ', '-');
    const std::string strings[4] = {name, "Regular", name, ps};
    const uint32_t ids[4] = {1, 2, 4, 6};
    Bytes t;
    append_u16(t, 0);
    append_u16(t, 4);
    // The strings start after the 6-byte header and four 12-byte records, at 54; the record
    // offsets count from there.
    append_u16(t, 6 + 4 * 12);
    uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        append_u16(t, 3);
        append_u16(t, 1);
        append_u16(t, 0x409);
        append_u16(t, ids[i]);
        append_u16(t, static_cast<uint32_t>(2 * strings[i].size()));
        append_u16(t, offset);
        offset += static_cast<uint32_t>(2 * strings[i].size());
    }
    for (const std::string& s : strings)
        for (unsigned char c : s) {
            t.push_back(0);
            t.push_back(c);
        }
    return t;
}

uint32_t table_checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= size; i += 4)
        sum += uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 | data[i + 3];
    if (i < size) {
        uint32_t last = 0;
        for (size_t k = 0; k < 4; ++k)
            last = last << 8 | (i + k < size ? data[i + k] : 0);
        sum += last;
    }
    return sum;
}

Bytes assemble_sfnt(uint32_t version, std::vector<SfntTable> tables, HeadAdjust adjust)
{
    const uint32_t head_tag = 0x68656164;  // 'head'
    const uint32_t n = static_cast<uint32_t>(tables.size());
    uint32_t pow2 = 1, selector = 0;
    while (pow2 * 2 <= n) {
        pow2 *= 2;
        ++selector;
    }
    Bytes out;
    append_u32(out, version);
    append_u16(out, n);
    append_u16(out, 16 * pow2);
    append_u16(out, selector);
    append_u16(out, 16 * n - 16 * pow2);
    size_t offset = 12 + 16 * static_cast<size_t>(n);
    size_t head_at = 0;
    bool has_head = false;
    for (SfntTable& t : tables) {
        const bool head = t.tag == head_tag && t.data.size() >= 12;
        // The record's checksum must be taken with this field 0, so it is cleared before
        // table_checksum runs.
        if (head && adjust == HeadAdjust::Compute)
            put_u32(t.data, 8, 0);
        const uint32_t sum = t.checksum ? *t.checksum : table_checksum(t.data);
        append_u32(out, t.tag);
        append_u32(out, sum);
        append_u32(out, static_cast<uint32_t>(offset));
        append_u32(out, static_cast<uint32_t>(t.data.size()));
        if (head) {
            has_head = true;
            head_at = offset;
        }
        offset += (t.data.size() + 3) & ~size_t(3);
    }
    out.reserve(offset);
    for (const SfntTable& t : tables) {
        out.insert(out.end(), t.data.begin(), t.data.end());
        // The header and records are a multiple of 4 long, so rounding the whole size pads each
        // table just as the offset sum above did. The two must stay in step, or the records point
        // at wrong bytes.
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    if (has_head) {
        put_u32(out, head_at + 8, 0);
        // The field is 0 while the file is summed; storing the magic minus that sum brings the new
        // total to the magic, modulo 2^32.
        if (adjust == HeadAdjust::Compute)
            put_u32(out, head_at + 8, kChecksumMagic - table_checksum(out));
    }
    return out;
}

}  // namespace pdff

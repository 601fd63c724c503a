// SFNT (TrueType/OpenType) byte builders: big-endian fields, the 'cmap' and
// 'name' tables the OpenType wrapper writes, table checksums and the
// assembly of a whole font file from its tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pdff {

using Bytes = std::vector<uint8_t>;

// Code points one format 4 subtable can hold (its length field is 16 bits).
inline constexpr size_t kMaxCmapCodes = 8188;

void append_u16(Bytes& out, uint32_t v);  // low 16 bits, big-endian
void append_u32(Bytes& out, uint32_t v);
void put_u32(Bytes& out, size_t at, uint32_t v);  // at + 4 <= size

// A 'cmap' table with one (3, 1) format 4 subtable: one segment per code
// point of 1..0xFFFF (ascending, never merged) and the closing 0xFFFF
// segment. Code point 0 is dropped silently; code points above 0xFFFF are
// dropped and counted into `dropped`. Beyond kMaxCmapCodes code points the
// highest ones are dropped (and counted) so the subtable length still fits.
Bytes make_cmap_table(const std::map<uint32_t, uint16_t>& map, size_t* dropped = nullptr);

// A 'name' table of four (3, 1, 0x409) records: family (1) the name,
// subfamily (2) "Regular", full name (4) the name, PostScript name (6) the
// name with spaces as "-". Bytes are widened to UTF-16BE as Latin-1.
Bytes make_name_table(const std::string& name);

// Sum of the big-endian 32-bit words, the last one zero-padded.
uint32_t table_checksum(const uint8_t* data, size_t size);
inline uint32_t table_checksum(const Bytes& b) { return table_checksum(b.data(), b.size()); }

inline constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

struct SfntTable {
    uint32_t tag = 0;
    Bytes data;
    // The record's checksum; computed from `data` when absent.
    std::optional<uint32_t> checksum;
};

enum class HeadAdjust {
    // 'head' is checksummed with checkSumAdjustment 0, which is then set so
    // that the whole file sums to kChecksumMagic.
    Compute,
    // Checksums as given or of the tables as they are; checkSumAdjustment is
    // then written as 0.
    Zero,
};

// A font file: offset table (searchRange = 16 x the largest power of two not
// above the table count, entrySelector its log2, rangeShift the rest), the
// records and the tables in the given order, each 4-byte aligned and
// zero-padded. A 'head' shorter than 12 bytes is left alone.
Bytes assemble_sfnt(uint32_t version, std::vector<SfntTable> tables, HeadAdjust adjust);

// Bounds-checked big-endian reads; false (value untouched) past the end.
bool read_u16(const uint8_t* data, size_t size, size_t at, uint32_t& v);
bool read_u32(const uint8_t* data, size_t size, size_t at, uint32_t& v);

}  // namespace pdff

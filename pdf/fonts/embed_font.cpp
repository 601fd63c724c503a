/*
 * Turns an sfnt font program into the PDF objects of a simple WinAnsi font. A family name is
 * resolved to program bytes, which are checked and measured into an EmbeddedFont; its metrics are
 * scaled to 1000 units per em and its codes mapped to glyphs. From that result the stream,
 * descriptor and font dictionary are written as text and minted into the document as three
 * consecutive objects. Until the minting step the document is not touched, and a font that cannot
 * be used is reported through a refusal text. Reads of the font go through optional values, so a
 * truncated table shows up as an empty result that each caller has to test.
 */
#include "pdf/fonts/embed_font.h"

#include <cmath>
#include <exception>
#include <optional>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/sfnt_tables.h"
#include "pdf/fonts/system_font.h"

namespace pdfm {

namespace {

// One directory entry. The offset counts from the start of the file, and the parser has checked
// that offset plus length stays inside it before an entry is stored.
struct Table {
    size_t offset = 0;
    size_t length = 0;
    uint32_t checksum = 0;
};

// Big-endian reads bounded by the file.
struct File {
    // Held by reference, so a File must not outlive the string it reads.
    const std::string& bytes;
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
    std::optional<uint32_t> u16(size_t at) const
    {
        uint32_t v = 0;
        if (!pdff::read_u16(data(), bytes.size(), at, v))
            return std::nullopt;
        return v;
    }
    std::optional<int32_t> i16(size_t at) const
    {
        auto v = u16(at);
        if (!v)
            return std::nullopt;
        // The 16 bits are reinterpreted as signed, as descenders and box corners need: 0xFF38
        // becomes -200.
        return static_cast<int16_t>(*v);
    }
    std::optional<uint32_t> u32(size_t at) const
    {
        uint32_t v = 0;
        if (!pdff::read_u32(data(), bytes.size(), at, v))
            return std::nullopt;
        return v;
    }
    std::optional<uint8_t> u8(size_t at) const
    {
        if (at >= bytes.size())
            return std::nullopt;
        return static_cast<uint8_t>(bytes[at]);
    }
};

// Takes exactly four characters and the closing zero, so short tags must carry their padding, as
// in "CFF ". The first character lands in the top byte, matching a big-endian read of the file:
// "head" is 0x68656164.
uint32_t tag_of(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

std::string tag_text(uint32_t tag)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((tag >> shift) & 0xFF);
    return s;
}

// The text holds the name token `key` (not a longer name that begins with it).
bool has_name_token(const std::string& text, const std::string& key)
{
    // Searching goes on after a rejected hit, since the exact key may follow a longer one.
    // "/FontDescriptor 12 0 R" matches, "/FontDescriptors" does not.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t end = at + key.size();
        if (end == text.size() || std::string(" \t\r\n\f/[<(").find(text[end]) != std::string::npos)
            return true;
    }
    return false;
}

// Rounds to the nearest integer with halves going away from zero, so 2.5 gives "3" and -2.5 gives
// "-3".
std::string integer_text(double v)
{
    const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return std::to_string(static_cast<long long>(r));
}

// Character map, widths and code-to-glyph map (WinAnsi codes 32..255).
bool fill_character_map(const File& f, const std::map<uint32_t, Table>& dir, size_t hmtx, uint32_t hmetrics,
                        uint32_t glyphs, double scale, EmbeddedFont& font, std::string& refusal)
{
    auto cmap_it = dir.find(tag_of("cmap"));
    if (cmap_it == dir.end()) {
        refusal = "the font has no 'cmap' table, so a text code cannot be mapped to one of its glyphs";
        return false;
    }
    const size_t cmap = cmap_it->second.offset;
    auto count = f.u16(cmap + 2);
    if (!f.u16(cmap) || !count) {
        refusal = "the font's 'cmap' table is damaged";
        return false;
    }
    // Ranks the subtables: full Unicode on the Windows platform first, then its 16-bit Unicode,
    // then the Unicode platform, then Macintosh Roman. Others, such as a Windows symbol subtable,
    // keep rank 0 and are not used.
    int best_rank = 0;
    uint32_t best_offset = 0;
    for (uint32_t i = 0; i < *count; ++i) {
        const size_t rec = cmap + 4 + 8 * static_cast<size_t>(i);
        auto platform = f.u16(rec), encoding = f.u16(rec + 2);
        auto offset = f.u32(rec + 4);
        // A record cut off by the end of the file ends the search, but a subtable found before it
        // is still used.
        if (!platform || !encoding || !offset)
            break;
        int rank = 0;
        if (*platform == 3 && *encoding == 10)
            rank = 4;
        else if (*platform == 3 && *encoding == 1)
            rank = 3;
        else if (*platform == 0)
            rank = 2;
        else if (*platform == 1 && *encoding == 0)
            rank = 1;
        // The strict comparison keeps the first of several subtables with equal rank.
        if (rank > best_rank) {
            best_rank = rank;
            best_offset = *offset;
        }
    }
    if (best_rank == 0) {
        refusal = "the font's 'cmap' table has no unicode subtable we can read";
        return false;
    }
    std::map<uint32_t, uint16_t> unicode;
    // Subtable offsets count from the start of the 'cmap' table, not of the file.
    read_cmap_subtable(f.bytes, cmap + best_offset, unicode);
    if (unicode.empty()) {
        refusal = "the font's 'cmap' table could not be decoded";
        return false;
    }
    font.firstChar = 32;
    font.lastChar = 255;
    for (int code = 32; code <= 255; ++code) {
        // Undefined WinAnsi codes give 0, which must not be looked up as a code point; they fall
        // through to glyph 0.
        const uint32_t u = winansi_to_unicode(code);
        auto it = u ? unicode.find(u) : unicode.end();
        const uint32_t glyph = it == unicode.end() ? 0 : it->second;
        if (glyph != 0 && glyph < glyphs)
            font.codeToGlyph[code] = static_cast<uint16_t>(glyph);
        // Each code gets a width, even one without a glyph, which takes the advance of glyph 0.
        // That makes 224 entries for 32..255, the count write_embedded_font_objects insists on.
        font.widths.push_back(
            static_cast<int32_t>(std::floor(scaled_advance(f.bytes, hmtx, hmetrics, scale, glyph) + 0.5)));
    }
    if (font.codeToGlyph.empty()) {
        refusal = "the font has no glyph for any Latin character, so it cannot set a text box in WinAnsi encoding";
        return false;
    }
    return true;
}

}  // namespace

// Overwrites four bytes in place and does not grow the string, so position + 4 must not exceed its
// size.
void put_u32_be(std::string& bytes, size_t position, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[position + static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// Keeps only characters that can stand in a PDF name without escaping. "My Font+Bold" becomes
// "MyFontBold"; a name with none of them, such as one written wholly in another script, becomes
// the fixed fallback.
std::string sanitize_font_name(const std::string& name)
{
    std::string out;
    for (char c : name)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
            c == '_')
            out += c;
    return out.empty() ? "VXEmbeddedFont" : out;
}

std::string postscript_name_of(const std::string& bytes, size_t offset)
{
    File f{bytes};
    auto count = f.u16(offset + 2), storage = f.u16(offset + 4);
    if (!count || !storage)
        return {};
    std::string windows, mac;
    for (uint32_t i = 0; i < *count; ++i) {
        const size_t rec = offset + 6 + 12 * static_cast<size_t>(i);
        // A record reaching past the file ends the whole lookup with an empty name. Passing this
        // test is what allows the four reads below to be dereferenced untested.
        if (rec + 12 > bytes.size())
            return {};
        const uint32_t platform = *f.u16(rec), name_id = *f.u16(rec + 6), length = *f.u16(rec + 8),
                       at = *f.u16(rec + 10);
        if (name_id != 6)
            continue;
        // The string's position counts from the storage area, whose own offset counts from the
        // start of the 'name' table.
        const size_t start = offset + *storage + at;
        if (start > bytes.size() || bytes.size() - start < length)
            continue;
        if (platform == 1) {
            mac = bytes.substr(start, length);
        } else if (platform == 3) {
            std::string text;
            // Windows names are UTF-16 big-endian, and only the low byte of each unit is kept,
            // which is exact for ASCII names: 00 41 00 72 gives "Ar".
            for (size_t k = 0; k + 1 < length; k += 2)
                text += bytes[start + k + 1];
            windows = text;
        }
    }
    return !windows.empty() ? windows : mac;
}

double scaled_advance(const std::string& bytes, size_t hmtx_offset, uint32_t number_of_hmetrics, double scale,
                      uint32_t glyph)
{
    if (number_of_hmetrics == 0)
        return 0;
    // A monospaced tail may be stored short: glyphs past the last full record share its advance.
    // With 3 records, glyph 10 uses index 2, at byte 8 of the table. At 2048 units per em an
    // advance of 1229 scales to about 600.1.
    const uint32_t index = std::min(glyph, number_of_hmetrics - 1);
    auto v = File{bytes}.u16(hmtx_offset + 4 * static_cast<size_t>(index));
    return v ? *v * scale : 0;
}

uint32_t winansi_to_unicode(int code)
{
    static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (code < 0 || code > 255)
        return 0;
    // Only 128..159 differ from Latin-1 and need the table: code 149 reads high[21], the bullet
    // U+2022. The zeros there are undefined codes.
    return code >= 128 && code <= 159 ? high[code - 128] : static_cast<uint32_t>(code);
}

bool embedded_font_has_glyph(const EmbeddedFont& font, int code) { return font.codeToGlyph.count(code) > 0; }

// Adds the subtable's mappings to the map. Damage or an exhausted budget ends the reading but
// keeps the entries already made, and an unknown format adds nothing, so callers judge success by
// whether the map is empty. A code met twice keeps its later glyph.
void read_cmap_subtable(const std::string& bytes, size_t offset, std::map<uint32_t, uint16_t>& map)
{
    File f{bytes};
    auto format = f.u16(offset);
    if (!format)
        return;
    // Counts codes visited over the whole subtable, not entries stored, so overlapping segments or
    // groups cannot make the work grow without limit.
    size_t budget = kMaxCmapEntries;
    switch (*format) {
    case 0:
        for (uint32_t c = 0; c < 256; ++c) {
            auto g = f.u8(offset + 6 + c);
            if (!g)
                break;
            if (*g)
                map[c] = *g;
        }
        break;
    case 4: {
        auto seg_x2 = f.u16(offset + 6);
        if (!f.u16(offset + 6) || !seg_x2 || *seg_x2 < 2)
            break;
        const size_t segs = *seg_x2 / 2;
        for (size_t s = 0; s < segs; ++s) {
            // Four parallel arrays follow the 14-byte header, with two bytes of padding after the
            // first. For two segments (seg_x2 = 4) the ends start at 14, the starts at 20, the
            // deltas at 24 and the range offsets at 28.
            const size_t end_at = offset + 14 + 2 * s;
            const size_t start_at = offset + 16 + *seg_x2 + 2 * s;
            const size_t delta_at = offset + 16 + 2 * static_cast<size_t>(*seg_x2) + 2 * s;
            const size_t range_at = offset + 16 + 3 * static_cast<size_t>(*seg_x2) + 2 * s;
            auto end = f.u16(end_at), start = f.u16(start_at), delta = f.u16(delta_at), range = f.u16(range_at);
            if (!end || !start || !delta || !range)
                return;
            // The code 0xFFFF is left out because it belongs to the closing segment that only
            // marks the end of the list.
            for (uint32_t c = *start; c <= *end && c < 0xFFFF; ++c) {
                if (budget-- == 0)
                    return;
                uint32_t g = c;
                if (*range != 0) {
                    // A range offset counts from the position of its own entry. With the entry at
                    // 128, an offset of 8 and the fourth code of the segment, the glyph is read at
                    // 128 + 8 + 6 = 142.
                    auto v = f.u16(range_at + *range + 2 * static_cast<size_t>(c - *start));
                    if (!v || *v == 0)
                        continue;
                    g = *v;
                }
                // The delta is added modulo 65536, which is how it expresses a negative shift:
                // code 0x41 with delta 0xFFC2 gives 0x10003, so glyph 3.
                const uint32_t value = (g + *delta) & 0xFFFF;
                if (value)
                    map[c] = static_cast<uint16_t>(value);
            }
        }
        break;
    }
    case 6: {
        auto first = f.u16(offset + 6), count = f.u16(offset + 8);
        if (!first || !count)
            break;
        for (uint32_t k = 0; k < *count; ++k) {
            auto g = f.u16(offset + 10 + 2 * static_cast<size_t>(k));
            if (!g)
                break;
            // The glyph array is dense from the first code on: with first 0x20, entry 0x21 belongs
            // to code 0x41. A zero marks a gap.
            if (*g)
                map[*first + k] = static_cast<uint16_t>(*g);
        }
        break;
    }
    case 12: {
        auto groups = f.u32(offset + 12);
        if (!f.u32(offset + 12) || !groups || *groups < 1 || *groups > 200000)
            break;
        for (uint32_t k = 0; k < *groups; ++k) {
            const size_t g = offset + 16 + 12 * static_cast<size_t>(k);
            auto start = f.u32(g), end = f.u32(g + 4), glyph = f.u32(g + 8);
            if (!start || !end || !glyph)
                return;
            // Skips a reversed group or one wider than the Unicode range, and goes on with the
            // next.
            if (*end < *start || *end - *start >= 0x110000)
                continue;
            // The end test sits after the assignment because a group may end at 0xFFFFFFFF, where
            // a c <= end condition would stay true as c wraps to 0.
            for (uint32_t c = *start;; ++c) {
                if (budget-- == 0)
                    return;
                map[c] = static_cast<uint16_t>((*glyph + (c - *start)) & 0xFFFF);
                if (c == *end)
                    break;
            }
        }
        break;
    }
    default:
        break;
    }
}

// Checks the program in stages and stops at the first failure with a reason in refusal. The font
// may then be partly filled, so it is usable only after true. The order matters: the directory
// comes before any table, and the scale from 'head' before the metrics that use it.
bool prepare_embedded_font(const std::string& bytes, EmbeddedFont& font, std::string& refusal)
{
    // Widths are appended later, so leftovers from an earlier call would give 448 entries instead
    // of 224 and the object writer would reject the font.
    font.widths.clear();
    font.codeToGlyph.clear();
    File f{bytes};
    if (bytes.size() < 12) {
        refusal = "the font file is empty or truncated";
        return false;
    }
    const uint32_t version = *f.u32(0);
    // Tested before the general version check so that a collection gets its own message.
    if (version == tag_of("ttcf")) {
        refusal = "the font is a COLLECTION (.ttc) and one face has to be taken out of it before it can be embedded";
        return false;
    }
    if (version != 0x00010000 && version != tag_of("OTTO") && version != tag_of("true")) {
        refusal = "the font is not a TrueType or OpenType program (a bitmap-only or PostScript-only face cannot be "
                  "embedded this way)";
        return false;
    }
    const uint32_t count = *f.u16(4);
    if (count < 1 || count > kMaxEmbedTables) {
        refusal = "the font's table directory is damaged";
        return false;
    }
    std::map<uint32_t, Table> dir;
    for (uint32_t j = 0; j < count; ++j) {
        const size_t rec = 12 + 16 * static_cast<size_t>(j);
        if (bytes.size() < rec + 16) {
            refusal = "the font's table directory is truncated";
            return false;
        }
        const uint32_t tag = *f.u32(rec), sum = *f.u32(rec + 4), offset = *f.u32(rec + 8), length = *f.u32(rec + 12);
        // Added in 64 bits because the 32-bit sum can wrap: offset 0xFFFFFFF0 with length 0x20
        // would come to 0x10 and seem to fit.
        if (static_cast<uint64_t>(offset) + length > bytes.size()) {
            refusal = "the font's '" + tag_text(tag) + "' table lies outside the file";
            return false;
        }
        dir[tag] = Table{offset, length, sum};
    }
    auto has = [&](const char (&t)[5]) { return dir.count(tag_of(t)) > 0; };
    // dir.at throws on a missing tag, so each use has to follow a has() test for that table.
    auto at = [&](const char (&t)[5]) { return dir.at(tag_of(t)).offset; };
    if (has("glyf") && has("loca")) {
        font.isCff = false;
    } else if (has("CFF ")) {
        font.isCff = true;
    } else {
        refusal = "the font carries no outline program (no 'glyf' and no 'CFF ' table) \u2014 a bitmap or "
                  "colour-only face has nothing to embed";
        return false;
    }
    if (has("OS/2")) {
        // fsType is the 16-bit field at offset 8, so its low byte is at 9. Only the restricted bit
        // standing alone in the low four bits refuses; 0, or a value that also carries the preview
        // or editable bit, goes through.
        auto fs_type = f.u8(at("OS/2") + 9);
        if (!fs_type) {
            refusal = "the font's 'OS/2' table ends before its embedding permissions";
            return false;
        }
        if ((*fs_type & 0x0F) == 0x02) {
            refusal = "the font's licence forbids embedding it in a document (OS/2 fsType = Restricted License "
                      "embedding)";
            return false;
        }
    }
    if (!has("head") || !has("hhea") || !has("hmtx") || !has("maxp")) {
        refusal = "the font is missing a table PDF needs (head/hhea/hmtx/maxp)";
        return false;
    }
    const size_t head = at("head");
    auto upem = f.u16(head + 18);
    auto x0 = f.i16(head + 36), y0 = f.i16(head + 38), x1 = f.i16(head + 40), y1 = f.i16(head + 42);
    // The low byte of macStyle, where bit 1 means italic.
    auto mac_style = f.u8(head + 45);
    if (!upem || *upem == 0 || !x0 || !y0 || !x1 || !y1 || !mac_style) {
        refusal = "the font's 'head' table is damaged";
        return false;
    }
    // PDF glyph metrics use 1000 units per em. With 2048 units an ascender of 1900 becomes about
    // 927.7. The zero test above keeps this division defined.
    const double scale = 1000.0 / *upem;
    font.xMin = *x0 * scale;
    font.yMin = *y0 * scale;
    font.xMax = *x1 * scale;
    font.yMax = *y1 * scale;
    const size_t hhea = at("hhea");
    auto ascender = f.i16(hhea + 4), descender = f.i16(hhea + 6);
    auto hmetrics = f.u16(hhea + 34);
    if (!ascender || !descender || !hmetrics || *hmetrics == 0) {
        refusal = "the font's 'hhea' table is damaged";
        return false;
    }
    font.ascent = *ascender * scale;
    font.descent = *descender * scale;
    auto glyphs = f.u16(at("maxp") + 4);
    if (!glyphs || *glyphs == 0) {
        refusal = "the font's 'maxp' table is damaged";
        return false;
    }

    int weight = 400;
    bool serif = false;
    if (has("OS/2")) {
        const Table& os2 = dir.at(tag_of("OS/2"));
        // Turns true when a read here runs past the file. The weight and heights then keep what
        // they had, and the serif flag is withheld.
        bool past_end = false;
        auto w = f.u16(os2.offset + 4);
        past_end = past_end || !w;
        if (w && *w != 0)
            weight = static_cast<int>(*w);
        auto v = f.u16(os2.offset);
        past_end = past_end || !v;
        // The cap height exists only from table version 2 on and occupies bytes 88 and 89, hence
        // the length of 90.
        if (v && *v >= 2 && os2.length >= 90) {
            auto cap = f.i16(os2.offset + 88);
            past_end = past_end || !cap;
            if (cap && *cap > 0)
                font.capHeight = *cap * scale;
        }
        // The typographic ascender stands in only when 'hhea' gives zero.
        if (font.ascent == 0 && os2.length >= 72) {
            auto typo = f.i16(os2.offset + 68);
            past_end = past_end || !typo;
            if (typo)
                font.ascent = *typo * scale;
        }
        if (os2.length >= 42) {
            auto family = f.u8(os2.offset + 32), style = f.u8(os2.offset + 33);
            // Panose family 2 is Latin text, and its serif styles 2 to 10 are the ones with
            // serifs.
            serif = !past_end && family && style && *family == 2 && *style >= 2 && *style <= 10;
        }
    }
    if (font.capHeight <= 0)
        font.capHeight = 700;
    bool fixed_pitch = false;
    if (has("post")) {
        auto angle = f.u32(at("post") + 4);
        // A signed 16.16 fixed-point number: 0xFFF40000 is -786432, and divided by 65536 gives -12
        // degrees.
        if (angle)
            font.italicAngle = static_cast<int32_t>(*angle) / 65536.0;
        auto fixed = f.u32(at("post") + 12);
        if (fixed)
            fixed_pitch = *fixed != 0;
    }

    if (!fill_character_map(f, dir, at("hmtx"), *hmetrics, *glyphs, scale, font, refusal))
        return false;

    // Estimates the stem width from the weight class, as no table read here states it: 400 gives
    // about 87.9 and 700 about 166.
    font.stemV = 50 + (weight / 65.0) * (weight / 65.0);
    const bool italic = (*mac_style & 0x02) || font.italicAngle != 0;
    // The descriptor's flag bits: 32 nonsymbolic, always set as the font uses WinAnsi, 1 fixed
    // pitch, 2 serif, 64 italic. A serif italic comes to 98.
    font.flags = 32 + (fixed_pitch ? 1 : 0) + (serif ? 2 : 0) + (italic ? 64 : 0);
    if (has("name"))
        font.postScriptName = postscript_name_of(bytes, at("name"));

    if (font.isCff) {
        // Kept whole, since it is written as an OpenType stream under /FontFile3.
        font.program = bytes;
    } else {
        std::vector<pdff::SfntTable> tables;
        // A TrueType program is rebuilt from these tables alone, so 'OS/2', 'name', 'post' and
        // layout tables do not reach the PDF; what the descriptor needs from them has been read
        // above. Missing optional tables such as 'cvt ' are passed over.
        for (const char* t : {"glyf", "loca", "head", "hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep", "cmap"}) {
            // Spelled out because tag_of accepts only a character array, and the loop variable is
            // a pointer.
            const uint32_t tag = uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                                 uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
            auto it = dir.find(tag);
            if (it == dir.end())
                continue;
            const auto* src = f.data() + it->second.offset;
            tables.push_back({tag, pdff::Bytes(src, src + it->second.length), it->second.checksum});
        }
        pdff::Bytes program = pdff::assemble_sfnt(0x00010000, std::move(tables), pdff::HeadAdjust::Zero);
        font.program.assign(program.begin(), program.end());
    }
    if (font.program.empty()) {
        refusal = "the font program came out empty";
        return false;
    }
    return true;
}

// On failure the code tells which stage refused: no reader in the build, the reader itself, or the
// check of the program. The refusal text is then filled in as well.
bool embeddable_font_for_family(const std::string& family, EmbeddedFontResult& out, int32_t& code,
                                std::string& refusal)
{
    code = embed_ok;
    refusal.clear();
    if (!has_font_program_reader()) {
        code = embed_no_reader;
        refusal = "this build cannot read the font programs installed on the machine, so it cannot be embedded";
        return false;
    }
    std::string program, postscript;
    if (!call_font_program_reader(family, program, postscript, refusal)) {
        code = embed_reader_refused;
        if (refusal.empty())
            refusal = "the system did not hand over a font program for that family";
        return false;
    }
    if (!prepare_embedded_font(program, out.font, refusal)) {
        code = embed_refused;
        return false;
    }
    // The name inside the font wins, then the one the reader reported, then the requested family.
    const std::string& name =
        !out.font.postScriptName.empty() ? out.font.postScriptName : !postscript.empty() ? postscript : family;
    out.baseFontName = sanitize_font_name(name);
    // Written back so that the font and the result carry the same cleaned name.
    out.font.postScriptName = out.baseFontName;
    return true;
}

// Only writes text and mints nothing; the caller chooses the two object numbers and must give the
// objects those numbers. The base font name is inserted unescaped, so it should come from
// sanitize_font_name. On false, all four outputs are empty.
bool write_embedded_font_objects(const EmbeddedFont& font, const std::string& base_font, int32_t file_object,
                                 int32_t descriptor_object, std::string& stream_dictionary,
                                 std::string& stream_data, std::string& descriptor, std::string& font_dictionary)
{
    stream_dictionary.clear();
    stream_data.clear();
    descriptor.clear();
    font_dictionary.clear();
    // The /Widths array must hold one entry for each code from first to last, or a reader would
    // pair widths with the wrong characters.
    if (font.program.empty() || font.lastChar < font.firstChar ||
        font.widths.size() != static_cast<size_t>(font.lastChar - font.firstChar + 1))
        return false;
    const std::string n = std::to_string(font.program.size());
    // The data is stored unfiltered, so /Length and the /Length1 of a TrueType program are the
    // same number.
    stream_dictionary = "<< /Length " + n + (font.isCff ? " /Subtype /OpenType" : " /Length1 " + n) + " >>";
    stream_data = font.program;
    descriptor = "<< /Type /FontDescriptor /FontName /" + base_font + " /Flags " + std::to_string(font.flags) +
                 " /FontBBox [ " + integer_text(font.xMin) + " " + integer_text(font.yMin) + " " +
                 integer_text(font.xMax) + " " + integer_text(font.yMax) + " ]" + " /ItalicAngle " +
                 integer_text(font.italicAngle) + " /Ascent " + integer_text(font.ascent) + " /Descent " +
                 integer_text(font.descent) + " /CapHeight " + integer_text(font.capHeight) + " /StemV " +
                 integer_text(font.stemV) + (font.isCff ? " /FontFile3 " : " /FontFile2 ") +
                 std::to_string(file_object) + " 0 R >>";
    font_dictionary = "<< /Type /Font /Subtype /TrueType /BaseFont /" + base_font + " /FirstChar " +
                      std::to_string(font.firstChar) + " /LastChar " + std::to_string(font.lastChar) + " /Widths [";
    for (int32_t w : font.widths)
        font_dictionary += " " + std::to_string(w);
    font_dictionary += " ] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(descriptor_object) + " 0 R >>";
    return true;
}

// Returns the object number of the font dictionary, or 0 if the font could not be written, in
// which case nothing has been minted. A live font already minted under the same base name is
// reused, and minted_rows then stays empty.
int32_t mint_embedded_font(Doc& doc, const EmbeddedFontResult& font, std::vector<int32_t>* minted_rows)
{
    if (minted_rows)
        minted_rows->clear();
    for (size_t i = 0; i < doc.minted.size(); ++i) {
        const MintedObject& row = doc.minted[i];
        if (!row.live || row.is_stream)
            continue;
        try {
            // References of minted text do not resolve in the scratch document
            // (they read as null, as if absent), so the key is looked for in the text.
            QPDFObjectHandle o = QPDFObjectHandle::parse(&doc.scratch(), row.text);
            QPDFObjectHandle base = o.isDictionary() ? o.getKey("/BaseFont") : QPDFObjectHandle::newNull();
            if (base.isName() && base.getName() == "/" + font.baseFontName &&
                has_name_token(row.text, "/FontDescriptor"))
                return row.number;
        } catch (const std::exception&) {
        }
    }
    // The objects refer to each other, so their numbers are needed before they exist. The stream
    // takes the number of the next row and the descriptor the one after it, which means nothing
    // else may be minted between here and the three calls below.
    const int32_t file = doc.minted_number(static_cast<int32_t>(doc.minted.size()));
    std::string stream_dict, data, descriptor, dict;
    if (!write_embedded_font_objects(font.font, font.baseFontName, file, file + 1, stream_dict, data, descriptor,
                                     dict))
        return 0;
    // A braced list is evaluated from left to right, so the rows are minted in the order the
    // numbers were predicted: stream, descriptor, dictionary.
    const int32_t rows[3] = {Doc::mint_object(doc, std::move(stream_dict), std::move(data), true),
                             Doc::mint_object(doc, std::move(descriptor), "", false),
                             Doc::mint_object(doc, std::move(dict), "", false)};
    if (minted_rows)
        minted_rows->assign(rows, rows + 3);
    return doc.minted_number(rows[2]);
}

}  // namespace pdfm

/*
 * Turns the font programs embedded in a PDF into typefaces, decoding each indirect font object's
 * program once per document. A font dictionary leads to its descriptor, the descriptor to decoded
 * bytes in a CachedFontData, and prepare_draw_typeface sends those bytes through make_typeface,
 * which picks the Type 1, bare CFF or sfnt route. The data and programs maps share one record per
 * font, so the bytes are held and counted once. Converted Type 1 programs live apart in a
 * process-wide cache under its own mutex. Bytes may be released only after prepare_draw_typeface
 * has run, because the typefaces are made from them.
 */
#include "pdf/fonts/font_cache.h"

#include <deque>
#include <exception>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/data.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/core/doc.h"
#include "pdf/core/filters.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/opentype_wrap.h"
#include "pdf/fonts/type1_cff.h"
#include "pdf/text/cff_encoding.h"
#include "pdf/text/glyph_names.h"

namespace pdff {

namespace {

bool is_name(QPDFObjectHandle o, const char* name) { return o.isName() && o.getName() == name; }

// The data object is built with a copy, so callers can pass a short-lived buffer such as a freshly
// wrapped font, and release_program_bytes can later free the record's bytes while the typeface
// stays.
gfx::TypefaceRef typeface_from(const gfx::FontManager* manager, const uint8_t* bytes, size_t size)
{
    if (!manager)
        return nullptr;
    return manager->makeFromData(size ? gfx::Data::MakeWithCopy(bytes, size) : gfx::Data::MakeEmpty(), 0);
}

// The charset and encoding of CFF data and the code point map its typeface
// gets: glyph names that stand for code points (name-keyed fonts), then the
// caller's entries that fit the glyph count; the first entry of a code
// point stays. False when the data cannot be read or has no glyphs.
bool cff_code_map(const std::vector<uint8_t>& cff, const CodeMap* map, pdft::CffEncoding& enc, CodeMap& codes)
{
    // enc is filled even when the function then answers false; codes is only added to, so callers
    // pass an empty map.
    enc = pdft::read_cff_encoding(cff.data(), cff.size());
    if (!enc.ok || enc.glyph_count == 0)
        return false;
    // CID-keyed fonts have no glyph names, so for them the caller's map is the only source of code
    // points.
    if (!enc.cid_keyed)
        for (const auto& [name, gid] : enc.gid_by_name) {
            const uint32_t cp = pdft::unicode_for_glyph_name(name);
            if (cp >= 1 && cp <= 0xFFFF)
                codes.emplace(cp, gid);
        }
    // Names were entered first and emplace never overwrites, so a caller's entry only fills gaps:
    // if the name "A" gave 65 -> 34, a caller's 65 -> 50 is ignored. Glyph 0 is skipped because it
    // means "missing", and ids at or past glyph_count would point at no outline.
    if (map)
        for (const auto& [code, gid] : *map)
            if (gid != 0 && gid < enc.glyph_count && code <= 0xFFFF)
                codes.emplace(code, gid);
    return true;
}

// The map and the order queue change together under the mutex and hold the same keys; the front of
// order is the next to be evicted. The empty font stands in for empty input, so load_type1_program
// can answer without hashing or locking.
struct Type1Cache {
    std::mutex mutex;
    std::map<Type1ProgramKey, std::shared_ptr<const pdft1::Type1Font>> map;
    std::deque<Type1ProgramKey> order;
    std::shared_ptr<const pdft1::Type1Font> empty = std::make_shared<const pdft1::Type1Font>();
    Type1CacheStats stats;
};

// Created on first use and never destroyed, so code that still runs while the process shuts down
// finds a live mutex and map.
Type1Cache& type1_cache()
{
    static Type1Cache* cache = new Type1Cache();
    return *cache;
}

}  // namespace

// Counts capacity rather than size, since that is the memory really held. A program's record is
// added only when data has no entry under the same key; otherwise the first loop has already
// counted it.
uint64_t FontCache::held_bytes() const
{
    uint64_t n = 0;
    for (const auto& [key, record] : data)
        if (record)
            n += record->bytes.capacity();
    for (const auto& [key, program] : programs)
        if (program) {
            n += program->type1_cff.capacity();
            // A private record (not the document's shared one) counts here.
            if (program->data && data.find(key) == data.end())
                n += program->data->bytes.capacity();
        }
    return n;
}

FontCache& document_font_cache(pdfm::Doc& doc)
{
    if (!doc.font_cache) {
        doc.font_cache = std::make_shared<FontCache>();
        // Attached to the budget right at creation, so whatever the cache holds is counted from
        // the first entry on.
        doc.font_cache->attach(doc.memory_budget);
    }
    return *doc.font_cache;
}

FontTally FontCache::tally() const
{
    FontTally t;
    for (const auto& [key, entry] : programs) {
        // Entries whose typeface was never attempted are left out; before that, a null typeface
        // says nothing about the program.
        if (!entry || !entry->built)
            continue;
        if (entry->typeface) {
            ++t.loaded;
            if (entry->data && entry->data->type1)
                ++t.converted;
        } else if (entry->data && entry->data->found) {
            ++t.refused;
        } else {
            ++t.missing;
        }
    }
    return t;
}

QPDFObjectHandle descendant_font(QPDFObjectHandle font)
{
    if (font.isDictionary() && is_name(font.getKey("/Subtype"), "/Type0")) {
        QPDFObjectHandle kids = font.getKey("/DescendantFonts");
        // A Type 0 font with a missing or empty descendant array falls through to the font itself,
        // so the caller always has an object to query.
        if (kids.isArray() && kids.getArrayNItems() >= 1)
            return kids.getArrayItem(0);
    }
    return font;
}

namespace {

// Does no bounds check: the caller makes sure that at + n lies within b, and n is at most 4 to fit
// the result. The cast to uint8_t keeps bytes of 0x80 and above from being sign-extended.
uint32_t big_endian(const std::string& b, size_t at, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// The end of the CFF INDEX at `at` (its first byte past the data), or 0 when
// its header does not fit in `b`.
size_t cff_index_end(const std::string& b, size_t at, size_t* first = nullptr, size_t* second = nullptr)
{
    // An empty INDEX is just its two count bytes, so it ends at at + 2 and leaves first and second
    // untouched.
    if (at + 2 > b.size())
        return 0;
    const uint32_t count = big_endian(b, at, 2);
    if (count == 0)
        return at + 2;
    if (at + 3 > b.size())
        return 0;
    const size_t size = static_cast<uint8_t>(b[at + 2]);
    if (size < 1 || size > 4)
        return 0;
    // CFF offsets count from 1, so base is the byte before the data. With at = 0, count = 2 and
    // one-byte offsets 1, 4, 6: offsets = 3, base = 3 + 3 - 1 = 5, the first item spans 6 to 9 and
    // the INDEX ends at 11. The check below covers the offset array only; the end returned may lie
    // past b, so callers compare it with the size.
    const size_t offsets = at + 3, base = offsets + (static_cast<size_t>(count) + 1) * size - 1;
    if (base + 1 > b.size())
        return 0;
    if (first && second) {
        *first = base + big_endian(b, offsets, size);
        *second = base + big_endian(b, offsets + size, size);
    }
    return base + big_endian(b, offsets + static_cast<size_t>(count) * size, size);
}

// The integer operands of the operators 17 (CharStrings), 18 (Private) and
// 19 (Subrs) in the CFF DICT b[from, to); false when it does not read.
struct CffOffsets {
    int64_t charstrings = -1, private_size = 0, private_offset = 0, subrs = -1;
};
// Operands pile up until an operator byte (0 to 21) consumes them, after which the stack is
// cleared. An operator with too few operands is passed over and leaves its default in out.
bool read_cff_dict(const std::string& b, size_t from, size_t to, CffOffsets& out)
{
    std::vector<int64_t> operands;
    for (size_t i = from; i < to;) {
        const uint8_t c = static_cast<uint8_t>(b[i]);
        if (c <= 21) {
            // Byte 12 starts a two-byte operator. Moving those to 1200 and up keeps 12 17 (1217)
            // from being taken for CharStrings, which is plain 17.
            const int op = c == 12 ? 1200 + (i + 1 < to ? static_cast<uint8_t>(b[i + 1]) : 0) : c;
            i += c == 12 ? 2 : 1;
            if (op == 17 && !operands.empty())
                out.charstrings = operands.back();
            if (op == 19 && !operands.empty())
                out.subrs = operands.back();
            // Private takes two operands, the size first and then the offset, so the offset is the
            // last one pushed.
            if (op == 18 && operands.size() >= 2) {
                out.private_size = operands[operands.size() - 2];
                out.private_offset = operands.back();
            }
            operands.clear();
        } else if (c == 28 && i + 3 <= to) {
            operands.push_back(static_cast<int16_t>(big_endian(b, i + 1, 2)));
            i += 3;
        } else if (c == 29 && i + 5 <= to) {
            operands.push_back(static_cast<int32_t>(big_endian(b, i + 1, 4)));
            i += 5;
        } else if (c == 30) {
            // A real number is packed in half-bytes and ends at the first half-byte of 0xF. Its
            // value is not needed, but a 0 is pushed so that the operand count stays right.
            for (++i; i < to; ++i)
                if ((static_cast<uint8_t>(b[i]) & 0x0F) == 0x0F || (static_cast<uint8_t>(b[i]) >> 4) == 0x0F)
                    break;
            ++i;
            operands.push_back(0);
        } else if (c >= 32 && c <= 246) {
            // One-byte integers run from 32 - 139 = -107 to 246 - 139 = 107.
            operands.push_back(c - 139);
            ++i;
        } else if (c >= 247 && c <= 254 && i + 2 <= to) {
            // Two-byte integers: 247 0 gives 108 and 250 255 gives 3 * 256 + 255 + 108 = 1131; the
            // lead bytes 251 to 254 give the same magnitudes negated, -108 to -1131.
            const int64_t w = (c - (c <= 250 ? 247 : 251)) * 256 + static_cast<uint8_t>(b[i + 1]) + 108;
            operands.push_back(c <= 250 ? w : -w);
            i += 2;
        } else if (c == 28 || c == 29 || c >= 247) {
            break;  // an operand cut by the DICT's end: the operators before it stand
        } else {
            // Only 22 to 27 and 31 get here; they start neither an operator nor an operand, so the
            // data is not a readable DICT.
            return false;
        }
    }
    return true;
}

// Whether a CFF program's structure lies whole in `b`: its Top DICT's glyph
// outlines (CharStrings), private dictionary and local subroutines end
// within the data.
bool cff_whole(const std::string& b)
{
    if (b.size() < 4)
        return false;
    // The third header byte is the header's size, where the Name INDEX begins. The end of that
    // INDEX is the start of the Top DICT INDEX, whose first item is the DICT read here. If that
    // end lies past the data, the next cff_index_end call answers 0.
    const size_t names = static_cast<uint8_t>(b[2]);
    const size_t top = cff_index_end(b, names);
    size_t dict = 0, dict_end = 0;
    if (!top || !cff_index_end(b, top, &dict, &dict_end) || dict_end > b.size() || dict >= dict_end)
        return false;
    CffOffsets top_dict;
    if (!read_cff_dict(b, dict, dict_end, top_dict))
        return false;
    // Offset 0 would be the CFF header itself, so it is refused along with the -1 of a DICT
    // without CharStrings.
    if (top_dict.charstrings <= 0 || static_cast<uint64_t>(top_dict.charstrings) >= b.size())
        return false;
    const size_t glyphs_end = cff_index_end(b, static_cast<size_t>(top_dict.charstrings));
    if (!glyphs_end || glyphs_end > b.size() || top_dict.private_offset < 0 || top_dict.private_size < 0)
        return false;
    const uint64_t private_end = static_cast<uint64_t>(top_dict.private_offset) + static_cast<uint64_t>(top_dict.private_size);
    if (private_end > b.size())
        return false;
    CffOffsets private_dict;
    const size_t p = static_cast<size_t>(top_dict.private_offset);
    if (!read_cff_dict(b, p, static_cast<size_t>(private_end), private_dict))
        return false;
    if (private_dict.subrs < 0)
        return true;
    // The Subrs offset counts from the start of the private dictionary, not from the start of the
    // file. With the dictionary at 2000 and an operand of 60, the INDEX is at 2060.
    const uint64_t subrs = static_cast<uint64_t>(p) + static_cast<uint64_t>(private_dict.subrs);
    if (subrs >= b.size())
        return false;
    const size_t subrs_end = cff_index_end(b, static_cast<size_t>(subrs));
    return subrs_end && subrs_end <= b.size();
}

// Whether an sfnt's tables (TrueType, OpenType) all lie within `b`.
bool sfnt_whole(const std::string& b)
{
    if (b.size() < 12)
        return false;
    const size_t tables = big_endian(b, 4, 2);
    // The directory is a 12-byte header and 16 bytes per table, so 3 tables need 60 bytes before
    // any record may be read.
    if (12 + tables * 16 > b.size())
        return false;
    for (size_t t = 0; t < tables; ++t) {
        // Both values are 32-bit, so adding them in 64 bits cannot wrap round and make a huge
        // table seem to fit.
        const uint64_t offset = big_endian(b, 12 + t * 16 + 8, 4), length = big_endian(b, 12 + t * 16 + 12, 4);
        if (offset + length > b.size())
            return false;
    }
    return true;
}

// A program's bytes. Data damaged part-way (Flate data that breaks off) keeps
// what decoded before the damage where the program's structure lies whole in
// it (an sfnt's tables; a CFF program's outlines and private dictionary), as
// readers draw such a font: the glyphs whose outlines decoded show. A program
// cut inside its structure, and a Type 1 program, are refused as before, so
// their text takes a substitute. Throws on a program past the limit and on
// data refused.
std::string program_bytes(QPDFObjectHandle stream, const char* key)
{
    try {
        // Has to come before the std::exception handler, which would also catch it: a program over
        // the limit is refused outright and never goes through the salvage below.
        return pdfm::decode_stream_bounded(stream, qpdf_dl_all, kMaxFontProgramBytes);
    } catch (const std::length_error&) {
        throw;
    } catch (const std::exception&) {
        // Decodes a second time to get at the part that survived. Each bare throw below passes on
        // the error of the first decode, so callers see the original failure.
        pdfm::DecodedStream own = pdfm::decode_stream_data(stream, kMaxFontProgramBytes);
        if (own.unsupported || !own.codec.empty() || own.data.size() < 4)
            throw;
        const std::string tag = own.data.substr(0, 4);
        // A collection ("ttcf") is not taken here, because its header is not the plain table
        // directory that sfnt_whole walks.
        const bool sfnt = tag == std::string("\0\1\0\0", 4) || tag == "true" || tag == "OTTO";
        const bool cff = std::string(key) == "/FontFile3" && own.data[0] == 1;
        if (!(sfnt ? sfnt_whole(own.data) : cff && cff_whole(own.data)))
            throw;
        return std::move(own.data);
    }
}

}  // namespace

CachedFontData read_embedded_program(QPDFObjectHandle descriptor, bool read_bytes)
{
    CachedFontData d;
    if (!descriptor.isDictionary())
        return d;
    for (const char* key : {"/FontFile2", "/FontFile3", "/FontFile"}) {
        QPDFObjectHandle stream = descriptor.getKey(key);
        if (!stream.isStream())
            continue;
        d.found = true;
        d.key = key;
        if (read_bytes) {
            try {
                std::string bytes = program_bytes(stream, key);
                d.bytes.assign(bytes.begin(), bytes.end());
                d.loaded = !d.bytes.empty();
            } catch (const std::exception&) {
                // A failure is recorded rather than thrown: found stays true with loaded false,
                // which tally later counts as refused rather than missing.
                d.loaded = false;
                d.bytes.clear();
            }
            // This flag and type1 are judged from the bytes, so both stay false when read_bytes is
            // false.
            d.bare_cff = d.key == "/FontFile3" && !d.bytes.empty() && d.bytes[0] == 0x01;
            // A TrueType or OpenType file filed as a Type 1 program is read as what it is.
            auto sfnt = [&] {
                if (d.bytes.size() < 4)
                    return false;
                const std::string tag(d.bytes.begin(), d.bytes.begin() + 4);
                return tag == std::string("\0\1\0\0", 4) || tag == "true" || tag == "OTTO" || tag == "ttcf";
            };
            d.type1 = d.key == "/FontFile" && !d.bytes.empty() && !sfnt();
        }
        break;
    }
    return d;
}

CachedFontData load_font_data(QPDFObjectHandle font, bool read_bytes)
{
    try {
        if (!font.isDictionary() || is_name(font.getKey("/Subtype"), "/Type3"))
            return {};
        return read_embedded_program(descendant_font(font).getKey("/FontDescriptor"), read_bytes);
    } catch (const std::exception&) {
        return {};
    }
}

std::shared_ptr<CachedFontData> cached_font_data(pdfm::Doc& doc, QPDFObjectHandle font)
{
    // Object numbers are unique only within one QPDF, so a font owned by another one could collide
    // with a key of this document. Direct objects have no number of their own to key on. Both are
    // read afresh.
    const bool cacheable = font.isIndirect() && doc.qpdf && font.getOwningQPDF() == doc.qpdf.get();
    if (cacheable) {
        document_font_cache(doc);
        auto it = doc.font_cache->data.find(font.getObjGen());
        if (it != doc.font_cache->data.end())
            return it->second;
    }
    // The record is kept even when loading failed, so a damaged program is not decoded again on
    // each lookup.
    auto record = std::make_shared<CachedFontData>(load_font_data(font, true));
    if (cacheable)
        return FontCache::emplace(doc.font_cache->data, font.getObjGen(), record).first;
    return record;
}

bool maps_any_code(const gfx::TypefaceRef& tf, const CodeMap& map)
{
    if (!tf)
        return false;
    for (const auto& [code, gid] : map)
        if (code >= 1 && code <= 0xFFFF && tf->charToGlyph(code) != 0)
            return true;
    return false;
}

bool maps_differently(const gfx::TypefaceRef& tf, const CodeMap& map)
{
    if (!tf)
        return false;
    for (const auto& [code, gid] : map) {
        if (code < 1 || code > 0xFFFF)
            continue;
        const uint16_t have = tf->charToGlyph(code);
        // A code the typeface does not map at all is no disagreement. For an entry 65 -> 36, an
        // answer of 0 or 36 passes and an answer of 40 counts as different.
        if (have != 0 && have != gid)
            return true;
    }
    return false;
}

std::shared_ptr<const pdft1::Type1Font> load_type1_program(const std::vector<uint8_t>& bytes)
{
    Type1Cache& cache = type1_cache();
    if (bytes.empty())
        return cache.empty;
    // The key is a hash over all bytes plus the length, so the cache need not keep the source
    // program. The multiplication wraps modulo 2^64, as unsigned arithmetic does.
    Type1ProgramKey key;
    key.hash = 0x14650FB0739D0383ull;
    for (uint8_t b : bytes) {
        key.hash ^= b;
        key.hash *= 0x100000001B3ull;
    }
    key.length = bytes.size();
    // Held through the conversion as well, so two threads that ask for the same program convert it
    // once; requests for other programs wait meanwhile. Hashing is done before the lock is taken.
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.map.find(key);
    if (it != cache.map.end())
        return it->second;
    auto program = std::make_shared<const pdft1::Type1Font>(pdft1::parse_type1_font(bytes.data(), bytes.size()));
    ++cache.stats.conversions;
    if (!program->ok)
        ++cache.stats.refusals;
    // A hit does not move its key in order, so the oldest conversion leaves first however often it
    // is used. Fonts already handed out stay alive through their shared pointers.
    if (cache.map.size() >= kType1CacheEntries && !cache.order.empty()) {
        cache.map.erase(cache.order.front());
        cache.order.pop_front();
    }
    cache.order.push_back(key);
    cache.map.emplace(key, program);
    return program;
}

Type1CacheStats type1_cache_stats()
{
    Type1Cache& cache = type1_cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.stats;
}

gfx::TypefaceRef make_type1_typeface(const std::vector<uint8_t>& bytes, const gfx::FontManager* manager,
                                     const std::string& family, const CodeMap* map, std::vector<uint8_t>* cff_out)
{
    std::shared_ptr<const pdft1::Type1Font> program = load_type1_program(bytes);
    if (!program->ok || program->cff.empty())
        return nullptr;
    pdft::CffEncoding enc;
    CodeMap codes;
    if (!cff_code_map(program->cff, map, enc, codes))
        return nullptr;
    // A font with neither known glyph names nor usable caller entries falls back on its built-in
    // encoding, placed in the private use range from 0xF000 as symbol fonts are: code 65 becomes
    // 0xF041.
    if (codes.empty())
        for (const auto& [code, gid] : enc.gid_by_code)
            if (gid != 0)
                codes.emplace(0xF000u + code, gid);
    if (codes.empty())
        return nullptr;
    const std::string name = !family.empty() ? family : !program->font_name.empty() ? program->font_name
                                                                                     : "EmbeddedType1";
    Bytes wrapped = wrap_cff_as_opentype(program->cff.data(), program->cff.size(), enc.glyph_count,
                                         program->advance_widths, codes, program->units_per_em, name);
    if (wrapped.empty())
        return nullptr;
    gfx::TypefaceRef tf = typeface_from(manager, wrapped.data(), wrapped.size());
    // The CFF is handed out only along with a typeface, so cff_out keeps its former content on
    // every failure.
    if (tf && cff_out)
        *cff_out = program->cff;
    return tf;
}

gfx::TypefaceRef make_cff_typeface(const std::vector<uint8_t>& bytes, const gfx::FontManager* manager,
                                   const std::string& family, const CodeMap* map, const gfx::TypefaceRef* ready)
{
    if (!manager || bytes.size() <= 4 || bytes[0] != 0x01)
        return nullptr;
    pdft::CffEncoding enc;
    CodeMap codes;
    if (!cff_code_map(bytes, map, enc, codes) || codes.empty())
        return nullptr;
    // A given ready is used even when it holds null, which spares a second attempt at bytes the
    // font manager has already turned down.
    gfx::TypefaceRef metrics = ready ? *ready : typeface_from(manager, bytes.data(), bytes.size());
    // Stays at 1000, the usual CFF em, with advances left empty, when the bare CFF gives no
    // typeface to measure.
    uint32_t upem = 1000;
    std::vector<uint16_t> advances;
    if (metrics) {
        if (metrics->unitsPerEm() >= 1)
            upem = static_cast<uint32_t>(metrics->unitsPerEm());
        advances.resize(enc.glyph_count);
        for (uint32_t g = 0; g < enc.glyph_count; ++g) {
            const double a = metrics->glyphAdvance(static_cast<uint16_t>(g), upem);
            // Rounds to the nearest unit and clamps to what 16 bits hold: 499.6 becomes 500, a
            // negative advance 0, and anything above 65535 becomes 65535.
            advances[g] = a < 0 ? 0 : a > 65535 ? 65535 : static_cast<uint16_t>(a + 0.5);
        }
    }
    Bytes wrapped = wrap_cff_as_opentype(bytes.data(), bytes.size(), enc.glyph_count, advances, codes, upem,
                                         family.empty() ? "EmbeddedCFF" : family);
    if (wrapped.empty())
        return nullptr;
    return typeface_from(manager, wrapped.data(), wrapped.size());
}

gfx::TypefaceRef make_typeface(const CachedFontData& data, const gfx::FontManager* manager, const std::string& family,
                               bool* rebuilt, const CodeMap* map, bool check_glyphs, std::vector<uint8_t>* cff_out,
                               const gfx::TypefaceRef* ready)
{
    if (rebuilt)
        *rebuilt = false;
    if (!manager || !data.loaded)
        return nullptr;
    if (data.type1) {
        // Type 1 has no unconverted fallback: when the conversion or the wrapping fails, the
        // answer is null. The ready typeface is not consulted on this route.
        gfx::TypefaceRef tf = make_type1_typeface(data.bytes, manager, family, map, cff_out);
        if (tf && rebuilt)
            *rebuilt = true;
        return tf;
    }
    gfx::TypefaceRef base = ready ? *ready : typeface_from(manager, data.bytes.data(), data.bytes.size());
    if (data.bare_cff) {
        gfx::TypefaceRef tf = make_cff_typeface(data.bytes, manager, family, map, &base);
        if (tf) {
            if (rebuilt)
                *rebuilt = true;
            return tf;
        }
        // When no wrapped version can be made, for instance because no code point is known, the
        // typeface of the bare CFF is still returned and rebuilt stays false.
        return base;
    }
    if (!map || map->empty() || !base)
        return base;
    bool any = false;
    for (const auto& [code, gid] : *map)
        if (code >= 1 && code <= 0xFFFF && base->charToGlyph(code) != 0) {
            any = true;
            break;
        }
    // One code that maps is enough to keep the program's own character map, unless check_glyphs is
    // set and some code leads to another glyph than the map says.
    if (any && (!check_glyphs || !maps_differently(base, *map)))
        return base;
    Bytes replaced = replace_cmap(data.bytes.data(), data.bytes.size(), *map);
    if (!replaced.empty()) {
        gfx::TypefaceRef tf = typeface_from(manager, replaced.data(), replaced.size());
        // The rebuilt font is taken only if at least one of the wanted codes now reaches a glyph;
        // otherwise the program as read is the better answer.
        if (maps_any_code(tf, *map)) {
            if (rebuilt)
                *rebuilt = true;
            return tf;
        }
    }
    return base;
}

std::shared_ptr<CachedFontProgram> font_entry_for(pdfm::Doc& doc, QPDFObjectHandle font)
{
    const bool cacheable = font.isIndirect() && doc.qpdf && font.getOwningQPDF() == doc.qpdf.get();
    if (!cacheable) {
        auto entry = std::make_shared<CachedFontProgram>();
        // A private entry in neither map: it lives as long as the caller holds it, and the budget
        // does not count it.
        entry->data = std::make_shared<CachedFontData>(load_font_data(font, true));
        return entry;
    }
    document_font_cache(doc);
    auto it = doc.font_cache->programs.find(font.getObjGen());
    if (it != doc.font_cache->programs.end())
        return it->second;
    auto entry = std::make_shared<CachedFontProgram>();
    // Takes the same record that the data map holds, so freeing the bytes through the entry frees
    // them for both maps.
    entry->data = cached_font_data(doc, font);
    return FontCache::emplace(doc.font_cache->programs, font.getObjGen(), entry).first;
}

void prepare_draw_typeface(CachedFontProgram& entry, QPDFObjectHandle font, const gfx::FontManager* manager)
{
    if (entry.built)
        return;
    // Set before any work, so a program that fails is not tried again on each draw and tally
    // counts it by its outcome.
    entry.built = true;
    if (!entry.data || !entry.data->loaded)
        return;
    const CachedFontData& data = *entry.data;
    if (!data.type1)
        entry.direct_typeface = typeface_from(manager, data.bytes.data(), data.bytes.size());
    std::string name;
    try {
        QPDFObjectHandle base = font.isDictionary() ? font.getKey("/BaseFont") : QPDFObjectHandle::newNull();
        // The name comes with its leading slash, which is dropped: "/Foo" gives "Foo". Without a
        // readable name it stays empty, and the Type 1 and CFF routes choose a name themselves.
        if (base.isName())
            name = base.getName().substr(1);
    } catch (const std::exception&) {
    }
    // direct_typeface is passed as ready so that the bytes are not parsed twice. For Type 1 it is
    // still null, which does no harm because that route ignores it.
    entry.typeface = make_typeface(data, manager, name, nullptr, nullptr, false, &entry.type1_cff,
                                   &entry.direct_typeface);
}

// Waits for both flags because the renderer and the typeface registration each build from the same
// bytes, and whichever comes second would otherwise find them gone.
void release_program_bytes(CachedFontProgram& entry)
{
    if (!entry.inventory_done || !entry.renderer_done)
        return;
    if (entry.data)
        std::vector<uint8_t>().swap(entry.data->bytes);
    std::vector<uint8_t>().swap(entry.type1_cff);
}

}  // namespace pdff

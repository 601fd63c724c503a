#include "pdf/fonts/font_cache.h"

#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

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
    enc = pdft::read_cff_encoding(cff.data(), cff.size());
    if (!enc.ok || enc.glyph_count == 0)
        return false;
    if (!enc.cid_keyed)
        for (const auto& [name, gid] : enc.gid_by_name) {
            const uint32_t cp = pdft::unicode_for_glyph_name(name);
            if (cp >= 1 && cp <= 0xFFFF)
                codes.emplace(cp, gid);
        }
    if (map)
        for (const auto& [code, gid] : *map)
            if (gid != 0 && gid < enc.glyph_count && code <= 0xFFFF)
                codes.emplace(code, gid);
    return true;
}

struct Type1Cache {
    std::mutex mutex;
    std::map<Type1ProgramKey, std::shared_ptr<const pdft1::Type1Font>> map;
    std::deque<Type1ProgramKey> order;
    std::shared_ptr<const pdft1::Type1Font> empty = std::make_shared<const pdft1::Type1Font>();
    Type1CacheStats stats;
};

Type1Cache& type1_cache()
{
    static Type1Cache* cache = new Type1Cache();
    return *cache;
}

}  // namespace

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
        doc.font_cache->attach(doc.memory_budget);
    }
    return *doc.font_cache;
}

FontTally FontCache::tally() const
{
    FontTally t;
    for (const auto& [key, entry] : programs) {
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
        if (kids.isArray() && kids.getArrayNItems() >= 1)
            return kids.getArrayItem(0);
    }
    return font;
}

namespace {

// A program's bytes. Data damaged part-way (Flate data that breaks off) keeps
// what decoded before the damage, as readers draw such a font: the glyphs
// whose outlines lie there show, the face's parser refuses what it cannot
// read. Throws on a program past the limit and on data that gives nothing.
std::string program_bytes(QPDFObjectHandle stream)
{
    try {
        return pdfm::decode_stream_bounded(stream, qpdf_dl_all, kMaxFontProgramBytes);
    } catch (const std::length_error&) {
        throw;
    } catch (const std::exception&) {
        pdfm::DecodedStream own = pdfm::decode_stream_data(stream, kMaxFontProgramBytes);
        if (own.unsupported || !own.codec.empty() || own.data.empty())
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
                std::string bytes = program_bytes(stream);
                d.bytes.assign(bytes.begin(), bytes.end());
                d.loaded = !d.bytes.empty();
            } catch (const std::exception&) {
                d.loaded = false;
                d.bytes.clear();
            }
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
    const bool cacheable = font.isIndirect() && doc.qpdf && font.getOwningQPDF() == doc.qpdf.get();
    if (cacheable) {
        document_font_cache(doc);
        auto it = doc.font_cache->data.find(font.getObjGen());
        if (it != doc.font_cache->data.end())
            return it->second;
    }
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
    Type1ProgramKey key;
    key.hash = 0x14650FB0739D0383ull;
    for (uint8_t b : bytes) {
        key.hash ^= b;
        key.hash *= 0x100000001B3ull;
    }
    key.length = bytes.size();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.map.find(key);
    if (it != cache.map.end())
        return it->second;
    auto program = std::make_shared<const pdft1::Type1Font>(pdft1::parse_type1_font(bytes.data(), bytes.size()));
    ++cache.stats.conversions;
    if (!program->ok)
        ++cache.stats.refusals;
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
    gfx::TypefaceRef metrics = ready ? *ready : typeface_from(manager, bytes.data(), bytes.size());
    uint32_t upem = 1000;
    std::vector<uint16_t> advances;
    if (metrics) {
        if (metrics->unitsPerEm() >= 1)
            upem = static_cast<uint32_t>(metrics->unitsPerEm());
        advances.resize(enc.glyph_count);
        for (uint32_t g = 0; g < enc.glyph_count; ++g) {
            const double a = metrics->glyphAdvance(static_cast<uint16_t>(g), upem);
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
    if (any && (!check_glyphs || !maps_differently(base, *map)))
        return base;
    Bytes replaced = replace_cmap(data.bytes.data(), data.bytes.size(), *map);
    if (!replaced.empty()) {
        gfx::TypefaceRef tf = typeface_from(manager, replaced.data(), replaced.size());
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
        entry->data = std::make_shared<CachedFontData>(load_font_data(font, true));
        return entry;
    }
    document_font_cache(doc);
    auto it = doc.font_cache->programs.find(font.getObjGen());
    if (it != doc.font_cache->programs.end())
        return it->second;
    auto entry = std::make_shared<CachedFontProgram>();
    entry->data = cached_font_data(doc, font);
    return FontCache::emplace(doc.font_cache->programs, font.getObjGen(), entry).first;
}

void prepare_draw_typeface(CachedFontProgram& entry, QPDFObjectHandle font, const gfx::FontManager* manager)
{
    if (entry.built)
        return;
    entry.built = true;
    if (!entry.data || !entry.data->loaded)
        return;
    const CachedFontData& data = *entry.data;
    if (!data.type1)
        entry.direct_typeface = typeface_from(manager, data.bytes.data(), data.bytes.size());
    std::string name;
    try {
        QPDFObjectHandle base = font.isDictionary() ? font.getKey("/BaseFont") : QPDFObjectHandle::newNull();
        if (base.isName())
            name = base.getName().substr(1);
    } catch (const std::exception&) {
    }
    entry.typeface = make_typeface(data, manager, name, nullptr, nullptr, false, &entry.type1_cff,
                                   &entry.direct_typeface);
}

void release_program_bytes(CachedFontProgram& entry)
{
    if (!entry.inventory_done || !entry.renderer_done)
        return;
    if (entry.data)
        std::vector<uint8_t>().swap(entry.data->bytes);
    std::vector<uint8_t>().swap(entry.type1_cff);
}

}  // namespace pdff

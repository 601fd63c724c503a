// The font programs a PDF document carries, read once per font object and
// turned into typefaces the font manager accepts: TrueType and OpenType as
// they are, bare CFF wrapped as OpenType, Type 1 converted to CFF first.
//
// The cache draws from the document's memory budget: what it holds counts
// there (its entries live as long as the document, so others give way).
//
// Threading: a FontCache belongs to one document and has no lock: callers
// hold the document lock. The Type 1 conversion cache is process-wide, under
// its own mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

#include "pdf/core/memory_budget.h"

class QPDFObjectHandle;

namespace gfx {
class FontManager;
class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;
}  // namespace gfx
namespace pdfi::detail {
struct FontRef;
}
namespace pdft1 {
struct Type1Font;
}
namespace pdfm {
class Doc;
}
namespace pdft {
struct TextFont;
}

namespace pdff {

// Code point -> glyph id; the first entry made for a code point stays.
using CodeMap = std::map<uint32_t, uint16_t>;

// Largest decoded font program read from a document.
inline constexpr uint64_t kMaxFontProgramBytes = 64ull << 20;
// Type 1 conversions the process keeps (first in, first out).
inline constexpr size_t kType1CacheEntries = 32;

// The embedded program of one font dictionary, as read.
struct CachedFontData {
    bool found = false;    // the descriptor names a program stream
    bool loaded = false;   // and its data decoded
    std::string key;       // "/FontFile2", "/FontFile3", "/FontFile" or ""
    bool bare_cff = false; // /FontFile3 starting with 0x01
    bool type1 = false;    // /FontFile with data
    std::vector<uint8_t> bytes;
};

// The typefaces made for one font dictionary.
struct CachedFontProgram {
    std::shared_ptr<CachedFontData> data;
    gfx::TypefaceRef direct_typeface;     // straight from the bytes (not for Type 1)
    gfx::TypefaceRef typeface;            // what the renderer draws with
    gfx::TypefaceRef inventory_typeface;  // what the document's typeface registration takes
    std::vector<uint8_t> type1_cff;       // the CFF converted from a Type 1 program
    bool built = false;
    bool inventory_done = false;
    bool renderer_done = false;
};

// Counts over a document's font programs.
struct FontTally {
    int loaded = 0;     // a program gave a typeface
    int converted = 0;  // of which Type 1 programs converted to CFF
    int refused = 0;    // a program was found but gave no typeface
    int missing = 0;    // no program: drawn with an installed substitute
};

class FontCache final : public pdfm::BudgetedCache {
public:
    ~FontCache() override { detach(); }

    std::map<QPDFObjGen, std::shared_ptr<CachedFontData>> data;
    std::map<QPDFObjGen, std::shared_ptr<CachedFontProgram>> programs;
    std::map<QPDFObjGen, std::shared_ptr<pdfi::detail::FontRef>> records;
    // The text decoders of the document's fonts (pdf/text/text_font.h).
    std::map<QPDFObjGen, std::shared_ptr<const pdft::TextFont>> text_fonts;

    // Inserts unless the key is present; answers the entry and whether it
    // was inserted.
    template <class Map>
    static std::pair<typename Map::mapped_type, bool> emplace(Map& map, const QPDFObjGen& key,
                                                              typename Map::mapped_type value)
    {
        auto [it, inserted] = map.emplace(key, std::move(value));
        return {it->second, inserted};
    }

    // The built programs of the document, counted by outcome.
    FontTally tally() const;

    // The document's memory budget: the program bytes still held and the
    // CFF converted from Type 1 programs. Nothing is given up.
    uint64_t held_bytes() const override;
    bool oldest_use(uint64_t*) const override { return false; }
    uint64_t drop_oldest() override { return 0; }
};

// The document's font cache, made on first use and drawing from the
// document's memory budget.
FontCache& document_font_cache(pdfm::Doc& doc);

// The document's record for a font dictionary: shared per indirect font
// object of the document, read afresh (and not kept) for anything else.
// Never empty.
std::shared_ptr<CachedFontData> cached_font_data(pdfm::Doc& doc, QPDFObjectHandle font);
// The record of a font dictionary (Type 0 fonts through their first
// descendant). Type 3 and non-dictionaries have none. With read_bytes false
// only `found` and `key` are filled.
CachedFontData load_font_data(QPDFObjectHandle font, bool read_bytes);
// The record of a font descriptor: /FontFile2, /FontFile3, /FontFile tried
// in that order; the first that holds a stream is the one (a decoding
// failure leaves loaded false and tries no other).
CachedFontData read_embedded_program(QPDFObjectHandle descriptor, bool read_bytes);
// The first /DescendantFonts entry of a Type 0 font; the font itself otherwise.
QPDFObjectHandle descendant_font(QPDFObjectHandle font);

// A typeface for the record: Type 1 converted, bare CFF wrapped, anything
// else as the font manager reads it; with a code point map a program whose
// character map misses the codes (or, with check_glyphs, maps them to other
// glyphs) is rebuilt with a character map from it. `ready`, when given
// (even holding null), is taken as the typeface of the bytes instead of
// making one. Null when nothing could be made. Never throws.
gfx::TypefaceRef make_typeface(const CachedFontData& data, const gfx::FontManager* manager,
                               const std::string& family, bool* rebuilt = nullptr, const CodeMap* map = nullptr,
                               bool check_glyphs = false, std::vector<uint8_t>* cff_out = nullptr,
                               const gfx::TypefaceRef* ready = nullptr);
gfx::TypefaceRef make_type1_typeface(const std::vector<uint8_t>& bytes, const gfx::FontManager* manager,
                                     const std::string& family, const CodeMap* map = nullptr,
                                     std::vector<uint8_t>* cff_out = nullptr);
gfx::TypefaceRef make_cff_typeface(const std::vector<uint8_t>& bytes, const gfx::FontManager* manager,
                                   const std::string& family, const CodeMap* map = nullptr,
                                   const gfx::TypefaceRef* ready = nullptr);

// Some entry of 1..0xFFFF maps through the typeface's own character map to
// a glyph other than 0.
bool maps_any_code(const gfx::TypefaceRef& typeface, const CodeMap& map);
// Some entry of 1..0xFFFF maps to a glyph other than 0 and other than the
// entry's own.
bool maps_differently(const gfx::TypefaceRef& typeface, const CodeMap& map);

struct Type1ProgramKey {
    uint64_t hash = 0;
    size_t length = 0;
    bool operator<(const Type1ProgramKey& o) const
    {
        return hash != o.hash ? hash < o.hash : length < o.length;
    }
};

// The conversion of a Type 1 program, shared by every document and font with
// the same bytes while it stays among the 32 most recently converted. A
// failed conversion is kept like any other. Never null.
std::shared_ptr<const pdft1::Type1Font> load_type1_program(const std::vector<uint8_t>& bytes);

// Conversions made and refused by load_type1_program since the process began.
struct Type1CacheStats {
    uint64_t conversions = 0;
    uint64_t refusals = 0;
};
Type1CacheStats type1_cache_stats();

// The renderer's program lookup: the document's shared entry for an
// indirect font object, a new private entry for any other dictionary.
std::shared_ptr<CachedFontProgram> font_entry_for(pdfm::Doc& doc, QPDFObjectHandle font);
// Makes the entry's typefaces once (direct from the bytes unless Type 1; the
// drawing typeface through make_typeface with the /BaseFont name and the CFF
// bytes kept in type1_cff). Does nothing when the program did not load.
void prepare_draw_typeface(CachedFontProgram& entry, QPDFObjectHandle font, const gfx::FontManager* manager);
// Frees the entry's program bytes once both the renderer and the typeface
// registration have taken what they need (the typefaces stay).
void release_program_bytes(CachedFontProgram& entry);

}  // namespace pdff

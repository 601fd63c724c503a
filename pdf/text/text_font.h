// The text decoder of one PDF font: for every shown code its glyph id,
// Unicode text and advance, and for simple fonts the one-byte code that
// spells a character. Built once per font object of a document and shared.
//
// Threading: a decoder is never changed after it is built, so shared
// decoders can be read on any thread. Building and the document's decoder
// cache run under the document lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/text/cff_encoding.h"
#include "pdf/text/encodings.h"
#include "pdf/text/to_unicode.h"
#include "pdf/text/truetype_cmap.h"

class QPDFObjectHandle;

namespace pdfm {
class Doc;
}
namespace pdff {
struct CachedFontData;
}
namespace pdfi::detail {
struct CMapData;
}

namespace pdft {

enum class FontKind : int32_t { simple = 0, type0 = 1, type3 = 2, other = 3 };

// Width entries a Type 0 font's /W may set in all (its ranges are also cut
// at 65,536 codes each).
inline constexpr size_t kMaxCidWidthEntries = size_t(1) << 21;
// Largest decoded ToUnicode stream read without a document.
inline constexpr uint64_t kMaxToUnicodeBytes = 16ull << 20;

struct TextFont {
    FontKind kind = FontKind::other;
    // /BaseFont without its "/".
    std::string basefont;
    // "number_generation" of an indirect font dictionary; empty for a direct one.
    std::string font_key;
    // Type 0 font whose /Encoding name ends in "-V".
    bool vertical = false;
    int32_t weight = 400;
    bool italic = false;
    // The descriptor holds font-program bytes.
    bool has_program = false;
    // has_program, and for a Type 1 program that it was read.
    bool program_usable = false;
    CffEncoding cff;
    TrueTypeCmap cmap;
    // The cff or cmap read from the program reported success.
    bool program_decoded = false;
    // Simple and Type 3 fonts, per one-byte code: glyph name, glyph id (0 none),
    // Unicode text (empty none) and advance in 1/1000 of text space
    // (-1 none).
    GlyphNameArray glyph_names;
    std::array<uint16_t, 256> gids{};
    std::array<std::string, 256> texts;
    std::array<double, 256> widths;
    // /FirstChar is an integer and /Widths an array.
    bool has_widths = false;
    ToUnicodeMap to_unicode;
    // Type 0 font with /Encoding /Identity-H or /Identity-V.
    bool identity = false;
    // Else, a Type 0 font's embedded CMap (code lengths and code -> CID),
    // or a predefined Unicode CMap ("Uni...-UCS2-H", "Uni...-UTF16-H"):
    // two-byte codes that are their own UTF-16 units and, as CIDs, left
    // to the program (`unicode_codes`).
    std::shared_ptr<const pdfi::detail::CMapData> code_map;
    bool unicode_codes = false;
    double default_width = 1000;
    std::map<int32_t, double> cid_widths;
    // Type 0 over a TrueType program with a Unicode 'cmap': a code that
    // ToUnicode does not map is spelled by its glyph's character there, the
    // glyph found through /CIDToGIDMap (`cid_to_gid`, CIDs past its end
    // have glyph 0; identity when it is absent or /Identity).
    bool cid_text_from_cmap = false;
    bool cid_to_gid_identity = true;
    std::vector<uint16_t> cid_to_gid;
    // Else, a Type 0 font of one of Adobe's collections (/CIDSystemInfo:
    // Adobe, Japan1, GB1, CNS1, Korea1): a CID that ToUnicode does not map
    // is spelled by the collection's CID -> Unicode map. Its codes go to
    // CIDs through `code_map`, which a predefined encoding ("90ms-RKSJ-H")
    // takes from the installed CMap resources.
    std::shared_ptr<const ToUnicodeMap> collection_text;
    // Else, a Type 0 code that ToUnicode does not map is its own code point
    // where the font says its CIDs are Unicode: /ToUnicode names an
    // Identity CMap, the CIDs are Adobe-UCS, or Adobe-Identity without a
    // program whose glyphs they could number.
    bool cid_is_unicode = false;
    // Code point -> the lowest one-byte code that spells it (simple fonts).
    std::map<uint32_t, uint32_t> code_for_unicode;
    // The widths come from a standard-14 table.
    bool std14_metrics = false;
    // Text-space size of the glyphs per unit of font size: 1, except for a
    // Type 3 font, where it is the height of /FontBBox through /FontMatrix
    // (when that lies within 0.05 .. 20).
    double size_scale = 1;

    TextFont() { widths.fill(-1.0); }
};

using TextFontRef = std::shared_ptr<const TextFont>;

// A ToUnicode entry that spells nothing a reader could use: only control
// characters, NUL or U+FFFD (what a damaged map or one written for another
// font leaves). The code is then spelled as if the map had no entry. An
// empty entry is the writer's choice of no text and stays usable.
bool unusable_mapping(std::string_view text);

// The text of a Type 0 code that ToUnicode leaves out: its glyph's character
// in the program's cmap (cid_text_from_cmap), else the code as a code point
// (cid_is_unicode; not a surrogate or control character), else its
// collection's character (collection_text), else empty.
std::string unmapped_cid_text(const TextFont& font, uint32_t cid);

// Builds the decoder of a font dictionary. `program`: the font's program as
// read, or null to read it from the descriptor. `doc`: with one, /ToUnicode
// is decoded through the document's decoded-resource cache. Never fails: a
// non-dictionary gives kind `other` with empty tables, anything missing or
// malformed leaves its fields at their defaults. Never null.
TextFontRef build_text_font(QPDFObjectHandle font, const pdff::CachedFontData* program, pdfm::Doc* doc);
// build_text_font without program or document; nothing is kept.
TextFontRef text_font_for(QPDFObjectHandle font);
// The document's decoder of a font: one per indirect font object of the
// document (kept in its font cache, built from program bytes read for it,
// whatever the renderer holds), a fresh one for anything else. `hit` tells
// whether it was kept already. Never null.
TextFontRef page_text_font(pdfm::Doc& doc, QPDFObjectHandle font, bool* hit = nullptr);

}  // namespace pdft

// The typefaces of a document's embedded fonts, registered with the text
// engine under family names that belong to the document, so that projected
// live text is drawn and measured with the page's own fonts.
//
// Family names: "pdf:" token "/" resource name (without its slash), and for a font that is an
// indirect object also "pdf:" token "/#" number "_" generation. The token is
// the document's object token (unique per open document, never reused).
//
// The pdf layer never sees the text engine: the caller hands in the
// registration and removal functions (the document model passes the text
// engine's registry).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_cache.h"

namespace pdfm {

class Doc;

using TypefaceRegistrar = std::function<void(const std::string& family, const gfx::TypefaceRef& typeface)>;
// Removes every registered family whose name begins with the prefix and
// answers how many.
using TypefaceRemover = std::function<size_t(const std::string& prefix)>;

// Walks the live pages' /Font maps in row and name order and registers a
// typeface for every embedded font program that gives one: once under its
// "#" name per indirect font, once under its resource name (the first font
// met with that name that gives a typeface). Type 3 fonts and fonts without a
// program register nothing. Each font's typeface is made at most once per
// document. Answers the number of names registered. Callers hold the
// document lock.
int32_t register_document_typefaces(Doc& doc, int token, const TypefaceRegistrar& registrar);
// Removes every family of the token.
size_t unregister_document_typefaces(int token, const TypefaceRemover& remover);
// "pdf:" + token + "/" + name.
std::string document_family_name(const std::string& token, const std::string& name);

// The code point of a text holding exactly one UTF-8 character; 0 for an
// empty text, several characters or a malformed sequence.
uint32_t decode_single_utf8(std::string_view bytes);

// A parsed /ToUnicode map as the text layer reads it: single mappings in
// the file's order, then range mappings expanded in code order, each a code
// (a CID for a composite font) and its UTF-8 text.
struct ToUnicodeEntries {
    std::vector<std::pair<uint32_t, std::string>> singles;
    std::vector<std::pair<uint32_t, std::string>> ranges;
};

// Unicode -> glyph of a CIDFontType2 font: for each CID whose text is one
// code point in 1..0xFFFF, the glyph is the CID itself (an empty array is the
// identity, CIDs below 0x10000) or array[CID]; non-zero glyphs are mapped,
// the first entry of a code point staying.
void map_cid_unicode(const ToUnicodeEntries& to_unicode, const std::vector<uint16_t>& cid_to_gid,
                     pdff::CodeMap& map);

// The /ToUnicode stream of a font, parsed. The text layer's CMap parser
// answers it; until that parser is in, nothing (the composite fonts' own
// character maps then serve).
std::optional<ToUnicodeEntries> read_to_unicode_entries(QPDFObjectHandle stream);

}  // namespace pdfm

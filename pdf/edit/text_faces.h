// The faces that edits writing page text use: the best page font that
// spells a text, a standard-14 font minted over /WinAnsiEncoding, and an
// installed face embedded whole. Nothing here changes the page: new objects
// are minted inactive, and the changes that activate them and enter the
// font under a fresh "/VX_F" name are handed back for the calling edit's one
// history step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/core/history.h"
#include "pdf/edit/result.h"
#include "pdf/fonts/embed_font.h"

namespace pdfm {
class Doc;
}
namespace pdft {
struct TextFont;
}

namespace pdfw {

struct Prepared;

// A face an edit writes with.
struct AuthoringFont {
    // The page's resource name, with its "/", as written before Tf.
    std::string name;
    std::shared_ptr<const pdft::TextFont> decoder;
    // The requested text in the font's codes, one byte per code point.
    std::string encoded;
};

struct FaceTraits {
    std::string family;
    bool bold = false;
    bool italic = false;
    // Helvetica (or Arial), Times or Courier.
    bool standard = false;
};

// An installed face ready to be embedded. After embed_face_font, `name` is
// the page resource name the face was entered under.
struct FaceProgram {
    std::string name;
    pdfm::EmbeddedFontResult face;
};

// A simple, horizontal font whose program was read and that has /Widths, or
// a standard-14 font with table metrics.
bool font_is_authorable(const pdft::TextFont& font);

// Traits of a base-font name (a "/" in front is allowed; a subset tag
// "ABCDEF+" is dropped).
FaceTraits face_traits(const std::string& base_font);

// The best font of the row's /Font resources that spells every code point,
// other than `exclude`: scored against `wanted` (family 4, italic 2, bold 1;
// 0 for all when `wanted` is empty), the first in name order among equals.
// False, `out` untouched, when none qualifies; `score` receives the best
// score or -1. Never refuses.
bool find_page_font(pdfm::Doc& doc, int32_t row, const std::vector<uint32_t>& code_points,
                    const std::string& exclude, const std::string& wanted, AuthoringFont& out,
                    int32_t* score = nullptr);

// Mints `base_font` ("/Helvetica" when empty) as a /Type1 font over
// /WinAnsiEncoding for the page. With `need_metrics`, every written code
// must have a standard width. Appends the activate and add-resource changes.
bool mint_standard_font(pdfm::Doc& doc, int32_t row, const Prepared& page, const std::vector<uint32_t>& code_points,
                        bool need_metrics, const std::string& context, const std::string& base_font,
                        AuthoringFont& out, std::vector<pdfm::Change>& changes, WbResult& result);

// Embeds the installed face `face_key` (the family the font program reader
// is asked for) as a /TrueType font of three minted objects (program,
// descriptor, font) at the next three minted numbers, read back before
// anything is committed. Appends the three activations and the
// add-resource change.
bool embed_face_font(pdfm::Doc& doc, int32_t row, const Prepared& page, const std::string& face_key,
                     FaceProgram& out, std::vector<pdfm::Change>& changes, WbResult& result);

// font-mint-unavailable: "U+XXXX is in no usable /Font of the page (<context>), ...".
WbResult missing_glyph_refusal(uint32_t code_point, const std::string& context);

}  // namespace pdfw

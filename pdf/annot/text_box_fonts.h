// The font of a text box: a family name as the user picked it becomes one
// of the twelve standard faces (Helvetica, Times, Courier in four styles,
// no program needed) or an embedded TrueType/OpenType program read through
// the font program reader slot. Also the width measure the layout uses,
// the WinAnsi encoding every text box is written in, the glyph check of an
// embedded face and the minting of its font objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/fonts/embed_font.h"
#include "pdf/fonts/std14_widths.h"

namespace pdfm {

class Doc;
struct Step;

struct ChosenFace {
    // 0 a standard face, 1 an embedded program.
    int32_t embedded = 0;
    // "Helvetica-Bold", or the embedded program's face name.
    std::string base_font;
    // The name in /DA and the annotation's /DR: "HeBo" ..., or base_font.
    std::string resource_name;
    // The family as passed (embedded faces only).
    std::string requested_family;
    // The program (embedded faces only).
    EmbeddedFont font;
};

// Chooses the face of a family name; false with the refusal ("pdf: ...")
// when it is no standard face and no program can be embedded for it.
bool choose_face(std::string_view family, ChosenFace& face, std::string& refusal);

// The refusal choose_face would give, without "pdf: "; "" when the family
// can be used.
std::string text_box_font_refusal(std::string_view family);

// The measure of a face: an embedded program's widths; the built-in
// Helvetica widths for codes 32 to 126 (556 for others) for Helvetica; the
// standard tables for the other faces.
WidthEm face_width_em(const ChosenFace& face);

// UTF-8 text in WinAnsi bytes: tab becomes a space, CR and LF each a line
// feed. False at the first character outside (or malformed input), which
// is given in `offending` as its UTF-8 bytes.
bool encode_win_ansi(std::string_view text, std::string& encoded, std::string& offending);

// True when an embedded face has a glyph for every encoded byte (line
// feeds aside); a standard face always passes. `offending`: the character
// of the first byte without a glyph, as UTF-8.
bool check_face_glyphs(const ChosenFace& face, std::string_view encoded, std::string& offending);

// The font dictionary of an embedded face: a live minted one of the same
// face is reused, otherwise the font file, descriptor and font dictionary
// are minted and the step switches them on. 0 when the program cannot be
// written.
int32_t text_box_font_objects(Doc& doc, const ChosenFace& face, Step& step);

}  // namespace pdfm

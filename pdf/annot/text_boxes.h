// Text boxes (/FreeText annotations): reading a page's text boxes with
// their style. The style comes from the dictionary (/DA, /Q,
// /VXFontFamily) and, for the font family and the glyph outline colour,
// from the normal appearance stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/annot/annot.h"

namespace pdfm {

// One text box of a page.
struct TextBoxRow {
    bool minted = false;
    // Stored or minted object number; 0 for a direct /Annots entry.
    int32_t obj_num = 0;
    // A stored indirect annotation and its indirect /AP /N; (0, 0) otherwise.
    QPDFObjGen annot_ref;
    QPDFObjGen ap_ref;
    // /Contents as UTF-8.
    std::string contents;
    AnnotRect rect{0, 0, 0, 0};
    // The last positive size of a Tf in /DA; 12 otherwise.
    double font_size = 12;
    // The last rg of /DA; black otherwise.
    Rgb color{0, 0, 0};
    // /VXFontFamily, else the appearance's /F1 base font; "" when neither.
    std::string family;
    // 0 left, 1 centred, 2 right (from /Q).
    int32_t align = 0;
    // The appearance outlines its glyphs (text render mode 2) in this colour.
    bool stroke_set = false;
    Rgb stroke_color{0, 0, 0};
};

// The text boxes of a page: stored ones in /Annots order, then session ones.
// A stored appearance that cannot be decoded (or decodes past the document's
// limit) only loses the outline colour.
std::vector<TextBoxRow> read_text_boxes(Doc& doc, int page);
// A dictionary whose /Subtype is the name /FreeText.
bool is_free_text(QPDFObjectHandle object);
// /Contents, /Rect, /DA, /Q and /VXFontFamily of a text box (identity,
// appearance and outline fields zero).
TextBoxRow text_box_row(QPDFObjectHandle dict);
// An appearance dictionary's /Resources /Font /F1 /BaseFont without its
// slash; "" when any step is missing.
std::string appearance_base_font(QPDFObjectHandle dict);
// When the content holds "2 Tr", the three numbers before the first RG at
// token index 3 or later become the outline colour and `stroke_set` true;
// otherwise nothing changes.
void text_outline_colour(std::string_view content, bool& stroke_set, Rgb& colour);

} // namespace pdfm

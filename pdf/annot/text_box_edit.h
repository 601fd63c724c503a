// Adding and editing text boxes (/FreeText annotations with a generated
// appearance): the text wrapped into the rectangle in a standard or an
// embedded face, a fill colour, an optional outline colour, size and
// alignment. Each is one history step ("Add Text Box", "Edit Text Box") or
// a refusal ("pdf: ...") with nothing minted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/annot/annot.h"
#include "pdf/annot/text_boxes.h"

namespace pdfm {

struct TextBoxSpec {
    std::string text;  // UTF-8
    bool stroke = false;
    std::string family;
    // 0 left, 1 centred, 2 right; larger values write 0.
    uint32_t align = 0;
    // 12 when not above 0.
    double size = 12;
    Rgb color{0, 0, 0};
    Rgb stroke_color{0, 0, 0};
};

// Adds a text box to page row `page` in the rectangle (page user space).
AnnotEditResult add_text_box(Doc& doc, int page, const AnnotRect& rect, const TextBoxSpec& spec);

// Re-authors a listed text box in its rectangle: a session box in place
// (same numbers), a stored one by hiding it and adding a replacement (the
// result names the replacement's number).
AnnotEditResult edit_text_box(Doc& doc, int page, const TextBoxRow& row, const TextBoxSpec& spec);

// The /AP /N number of a session text box's dictionary text; 0 when none.
int32_t text_box_appearance_number(Doc& doc, const std::string& dictionary_text);

// The annotation and appearance dictionary texts of a text box. `font`: the
// font dictionary's number for an embedded face, 0 for a standard one.
// `turn`: the page's /Rotate (90, 180 or 270 turn the appearance back, laid
// out in the rectangle's shown width and height, so that it reads upright on
// the shown page; anything else writes no /Matrix).
void text_box_texts(int32_t appearance, const AnnotRect& rect, std::string_view text, size_t stream_length,
                    const std::string& base_font, const std::string& resource_name, int32_t align, int32_t font,
                    double size, const Rgb& color, const std::string& requested_family, std::string& annotation,
                    std::string& appearance_dict, int32_t turn = 0);

}  // namespace pdfm

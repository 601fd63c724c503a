// Size, fill colour or face of a span of page text ("Set Text Size", "Set
// Text Color", "Set Text Style", "Set Text Font"): the selected characters
// are bracketed by new Tf and fill operators and the run's own state is set
// again right after them; only the show operators the span touches are
// rewritten. Growth that would print over other text is refused; a face
// change embeds an installed face and keeps the text after the span in
// place with one pen move.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/colour/color_spec.h"
#include "pdf/edit/result.h"

namespace pdfm {
class Doc;
}

namespace pdfw {

struct TextRestyle {
    // The span: from (first_op, first_element, start_byte) up to, not
    // including, (last_op, last_element, end_byte).
    int32_t first_op = 0;
    int32_t first_element = 0;
    int32_t start_byte = 0;
    int32_t end_byte = 0;
    // Negative: first_op / first_element.
    int32_t last_op = -1;
    int32_t last_element = -1;
    bool set_size = false;
    // Points on the page.
    double size = 0;
    bool set_fill = false;
    // Device gray, RGB or CMYK.
    colr::ColorSpec fill;
    bool set_face = false;
    // The installed family to embed.
    std::string face_key;
};

WbResult restyle_text(pdfm::Doc& doc, int32_t row, const std::string& key, const TextRestyle& request);

}  // namespace pdfw

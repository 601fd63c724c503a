// A new line of text on a page ("Insert Text"): one text object in its own
// q ... Q, set in a page font that spells the text or a minted Helvetica,
// at a baseline origin in page space whatever transformation is in force.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/colour/color_spec.h"
#include "pdf/edit/result.h"

namespace pdfm {
class Doc;
}

namespace pdfw {

struct InsertTextSpec {
    // UTF-8.
    std::string text;
    // A page font resource name with its "/"; empty lets the edit choose.
    std::string font;
    // The Tf size, which is also the size on the page.
    double size = 12;
    // Device gray, RGB or CMYK only.
    colr::ColorSpec colour;
    // Baseline origin, page space.
    double x = 0;
    double y = 0;
    // Key of the object the text goes after; empty: the end of the content.
    std::string anchor;
};

// On acceptance `new_key` is the new Text object, `aux_name` its font
// resource name and `minted` whether a font was minted for it.
WbResult insert_text_object(pdfm::Doc& doc, int32_t row, const InsertTextSpec& spec);

}  // namespace pdfw

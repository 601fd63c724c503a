// The layout of a text box: WinAnsi text broken into lines that fit the
// box (words kept whole where they can be, a word wider than the box broken
// by bytes when it starts a line), and the content stream that draws them
// clipped to the box, in the fill colour (optionally outlined), left,
// centred or right. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts/std14_widths.h"

namespace pdfm {

// Lines of encoded text (0x0A separates paragraphs) for font size `size`
// and a maximum width of `max_width` points; every paragraph gives at
// least one line.
std::vector<std::string> wrap_text_box(std::string_view encoded, const WidthEm& width, double size,
                                       double max_width);

struct TextBoxStyle {
    bool stroke = false;
    // 0 left, 1 centred, 2 right.
    int align = 0;
    double width = 0, height = 0;
    double size = 12;
    double r = 0, g = 0, b = 0;
    double stroke_r = 0, stroke_g = 0, stroke_b = 0;
    // Cap height in em: the first baseline lies this far (times the size)
    // below a 2-point top margin.
    double cap = 0.718;
};

// The appearance content of the lines ("/F1" names the font).
std::string text_box_content(const std::vector<std::string>& lines, const TextBoxStyle& style, const WidthEm& width);

}  // namespace pdfm

// Glyph tables built in code for the text layer's tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/text/glyph_table.h"

namespace texttest {

// One glyph per byte of `text`, each `width` wide, `gaps[k]` between glyph k
// and k+1 (the last gap repeats), along (dx, dy) from (x, y), in `block`.
inline void add_line(vxm_pdftext::GlyphTable& t, const std::string& text, double x, double y, double size,
                     double width, std::vector<double> gaps, uint64_t block = 0, double dx = 1, double dy = 0)
{
    if (gaps.empty())
        gaps = {0};
    if (t.blocks.size() <= block) {
        t.blocks.resize(block + 1);
        t.blocks[block].x = x, t.blocks[block].y = y, t.blocks[block].size = size;
        t.blocks[block].dir_x = dx, t.blocks[block].dir_y = dy;
    }
    double along = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        vxm_pdftext::Glyph g;
        g.x = x + along * dx;
        g.y = y + along * dy;
        g.text = std::string(1, text[k]);
        g.width = width;
        g.size = size;
        g.block = block;
        g.dir_x = dx;
        g.dir_y = dy;
        const double step = width + gaps[std::min(k, gaps.size() - 1)];
        g.advance = k + 1 < text.size() ? step : width;
        along += step;
        t.glyphs.push_back(g);
    }
}

// Horizontal words or lines (text, x, y) of size 10 with glyphs 5 wide and
// no gaps, in one block, with their lines and paragraphs.
inline vxm_pdftext::GlyphTable table_of(const std::vector<std::tuple<std::string, double, double>>& runs)
{
    vxm_pdftext::GlyphTable t;
    for (const auto& [text, x, y] : runs)
        add_line(t, text, x, y, 10, 5, {0});
    vxm_pdftext::build_lines(t);
    return t;
}

}  // namespace texttest

// Questions about one glyph table in user space: the glyph or line under a
// point, the caret a point gives, the word, line, paragraph, block and text
// frame around a glyph, and word-wise caret moves. The document model maps
// world points to user space and answers from these.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace vxm_pdftext {

struct GlyphTable;

// Inclusive glyph range (first, last).
using GlyphSpan = std::pair<uint64_t, uint64_t>;

// The glyph whose line box holds the point (the nearest box centre among
// hits); without a hit and with `nearest`, the glyph nearest along in the
// line nearest across. -1 for none.
int64_t glyph_at_point(const GlyphTable& table, bool nearest, double x, double y);
// A hit, else the glyph of the nearest line within 0.6 sizes across and one
// size along. -1 for none.
int64_t glyph_near_point(const GlyphTable& table, double x, double y);
// The caret a point gives beside glyph g: after it when the point lies past
// the middle of its line box along, before it otherwise.
int64_t caret_from_glyph(const GlyphTable& table, int64_t g, double x, double y);
// Some line's extents, grown by half the margins, hold the point (compared
// with user x and y directly).
bool has_text_near(const GlyphTable& table, double x, double y, double margin_x, double margin_y);

// The line holding glyph i (the first whose last is not below i).
uint64_t line_index_of(const GlyphTable& table, uint64_t i);

// Ranges around glyph g (clamped to the last glyph); the table must have glyphs.
GlyphSpan word_range_of_glyph(const GlyphTable& table, uint64_t g);
GlyphSpan line_range_of_glyph(const GlyphTable& table, uint64_t g);
GlyphSpan paragraph_range_of_glyph(const GlyphTable& table, uint64_t g);
GlyphSpan block_range_of_glyph(const GlyphTable& table, uint64_t g);

// The stack of neighbouring lines that reads as one block, with the union
// of its glyphs' page boxes.
struct TextFrame {
    bool found = false;
    uint64_t first = 0;
    uint64_t last = 0;
    std::array<double, 4> box{};
};
TextFrame text_frame_of_glyph(const GlyphTable& table, uint64_t g);

// The caret after the next word (direction > 0) or before the previous one.
int64_t word_caret(const GlyphTable& table, int64_t from, int64_t direction);
// The word at a caret: the glyph at the caret, or the one before it when
// that one is blank or past the end. {0, 0} length when the table is empty.
GlyphSpan word_at_caret(const GlyphTable& table, int64_t caret);

// The caret's line in user space: x and the bottom and top y of the glyph
// box it stands at (the left edge of glyph c, or the right edge of the last
// glyph). False for an empty table.
bool caret_line(const GlyphTable& table, int64_t caret, double* x, double* y0, double* y1);

}  // namespace vxm_pdftext

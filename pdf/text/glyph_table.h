// The glyph table of a page: every glyph its text objects draw, in reading
// order, with lines, words, paragraphs and faces; and the boxes the text
// layer draws and hit-tests with.
//
// Coordinates are in the page's user space, y up. A glyph's own frame uses
// its run direction (dir_x, dir_y): along = x*dir_x + y*dir_y and across =
// y*dir_x - x*dir_y (its baseline; for horizontal text, y). Two directions
// count as the same when their dot product exceeds 0.9998.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pdfm {
class Doc;
}
namespace pdft {
struct Run;
}

namespace vxm_pdftext {

struct Glyph {
    // The origin as extracted.
    double x = 0;
    double y = 0;
    // To the next glyph of the same run; for a run's last glyph its
    // displacement (spacing included).
    double advance = 0;
    // The glyph's own width: |font advance| times size, horizontal scaling
    // and the run scale, without the character and word spacing (Tc, Tw)
    // that the displacement adds; the gap to the next glyph is measured
    // from it, so letter spacing between words reads as a word break.
    double width = 0;
    // The character spacing (Tc) its displacement holds, in the same units
    // as width (0 without).
    double spacing = 0;
    // |font size| times the run scale.
    double size = 0;
    std::string text;
    uint64_t block = 0;
    // The glyph's run within its text object (runs without glyphs count).
    uint64_t run = 0;
    // The run's show operator, -1 inside a form.
    int32_t op = -1;
    int32_t element = 0;
    int32_t byte_offset = 0;
    int32_t face = 0;
    double dir_x = 1;
    double dir_y = 0;
};

struct Block {
    int32_t page = 0;
    // Origin of the first glyph of the text object's first run with glyphs.
    double x = 0;
    double y = 0;
    // max(0, largest glyph origin x) + size: a rough right edge.
    double right = 0;
    double size = 0;
    std::string text;
    std::string key;
    double dir_x = 1;
    double dir_y = 0;
};

struct Line {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t block = 0;
    double along_min = 0;
    double along_max = 0;
    double across_min = 0;
    double across_max = 0;
    double baseline = 0;
    double size = 0;
    double dir_x = 1;
    double dir_y = 0;
    // Gap above which two glyphs of the line are separate words; 0 when none
    // was learnt.
    double word_gap = 0;
};

struct Paragraph {
    uint64_t first_line = 0;
    uint64_t last_line = 0;
};

struct Face {
    std::string font_name;
    int32_t weight = 400;
    bool italic = false;
    // 0 gray, 1 RGB, 2 CMYK, 11 a named colour space.
    int32_t fill_kind = 0;
    std::string fill_space;
    std::vector<double> fill{0};
    std::string fill_pattern;
    std::string font_key;
    bool program_usable = false;
};

struct GlyphTable {
    // The page row the table was built for.
    int32_t page = 0;
    std::vector<Glyph> glyphs;
    std::vector<Block> blocks;
    std::vector<Line> lines;
    std::vector<Paragraph> paragraphs;
    // Entry 0 is the default face.
    std::vector<Face> faces;
};

// A reading-order candidate: one text object with text.
struct BlockCandidate {
    Block block;
    // The text object's index in the extraction.
    size_t object = 0;
};

// The glyph table of page row `page`. Reads the document only (the caller
// holds the document lock). A row outside the document gives an empty table
// (no default face); a page without text gives the default face only.
GlyphTable build_glyph_table(pdfm::Doc& doc, int32_t page);

// The index of the run's face in the table, appended when new.
int32_t intern_face(GlyphTable& table, const pdft::Run& run);
// Font name, weight, italic, font key, program_usable, fill kind and fill
// components equal (the colour-space and pattern names take no part).
bool faces_equal(const Face& a, const Face& b);
// Drops glyphs that repeat the text of a kept glyph over at least 70 % of
// the smaller box, or from an origin within a tenth of the larger size along
// and a fifth across (text drawn twice for a bold or shadow look). Glyphs
// whose box is not finite are kept and never matched.
void remove_overprinted_glyphs(GlyphTable& table);

// Reading order: a page of two columns reads header, left column, right
// column, footer (true; the candidates reordered); false leaves them as
// they were.
bool order_two_columns(std::vector<BlockCandidate>& candidates, double dx, double dy);
// Lines from the top down, each along the reading direction.
void order_flow(std::vector<BlockCandidate>& candidates, double dx, double dy);
// One part of a two-column page: lines from the top down, each by start x.
void order_column(std::vector<BlockCandidate>& candidates, double dx, double dy);

// Lines with their word gaps, then paragraphs, of a table whose glyphs are final.
void build_lines(GlyphTable& table);
// Glyphs i and i+1 lie on one line (false when i+1 is past the end).
bool same_line(const GlyphTable& table, uint64_t i);
// Glyphs i and i+1 belong to one word.
bool same_word(const GlyphTable& table, uint64_t i);
// The gap along the line above which glyphs i and j are separate words.
double word_gap_threshold(const GlyphTable& table, uint64_t i, uint64_t j);
// The text of glyphs a..b (either order, the end clamped), with spaces at
// word gaps and line feeds between lines.
std::string range_text(const GlyphTable& table, uint64_t a, uint64_t b);
// What range_text puts between glyphs i-1 and i: a line feed, a space or
// nothing (0, also for the first glyph and past the end).
char glyph_separator(const GlyphTable& table, uint64_t i);
// Tab, line feed, carriage return, space or U+00A0.
bool is_blank_text(const std::string& text);

// Along/across of a glyph in its own frame.
double glyph_along(const Glyph& g);
double glyph_across(const Glyph& g);

// A glyph's rectangle in its own line frame: {along start, across bottom,
// along end, across top}: along..along+advance, across-0.25*size ..
// across+0.85*size.
std::array<double, 4> glyph_line_box(const Glyph& g);
// The user-space box (x0, y0, x1, y1) around glyph_line_box's corners.
std::array<double, 4> glyph_page_box(const Glyph& g);
// User-space boxes covering glyphs a..b (either order, the end clamped),
// one per stretch of glyphs on a line.
std::vector<std::array<double, 4>> glyph_highlight_boxes(const GlyphTable& table, uint64_t a, uint64_t b);

// glyph_highlight_boxes of one range of a table with the first glyph of each
// box, kept to answer the next range of the same table from it.
struct HighlightBoxes {
    bool valid = false;
    uint64_t lo = 0;
    uint64_t hi = 0;
    std::vector<std::array<double, 4>> boxes;
    std::vector<uint64_t> starts;
};
// Makes `kept` the boxes of glyphs a..b of `table` (as glyph_highlight_boxes,
// box for box and bit for bit) and returns them. `kept` must be empty or hold
// a range of this same table. A box begins with its first glyph alone, so
// where the new range begins a box at a glyph that began one of the kept
// boxes, the kept boxes follow from there: a drag that moves one end of the
// range folds only the glyphs of the line it moves in.
const std::vector<std::array<double, 4>>& glyph_highlight_boxes_from(const GlyphTable& table, uint64_t a, uint64_t b,
                                                                    HighlightBoxes& kept);

}  // namespace vxm_pdftext

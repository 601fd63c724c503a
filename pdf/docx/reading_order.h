#pragma once
// The reading order of a page's text for the Word export, worked out from
// where the glyphs stand rather than from the order the content stream draws
// them in: the glyph table's lines are cut into pieces where a gap wider
// than a column gutter opens (two columns drawn line by line across the page
// give two pieces a line; a gap many sizes wide with nothing above or below
// the text on one side of it: a footer's page number; or with white a gutter
// wide in it that the lines near it leave: a list in two columns; a gap
// between text of unlike sizes: a heading beside a side note; a gutter runs
// on through the gaps it lies in of the lines a few lines above and below
// it, line by line, and no farther; a gap of a size or so that the lines
// next to it leave white but lines two away above and below run across is
// a justified line's word space, no gutter, and so is the white of a few
// word spaces lining up down a narrow justified column (a river: ragged on
// both sides, lines just above and below running across it, or a
// paragraph's short last line ending before it); a narrower gap, with no space
// drawn in it, where the lines near it leave it white and begin where the
// text after it does, the lines between them leaving it white too: two
// columns set close together, but not after a
// list's term of a few letters hanging beside its item; a list's bullet
// hanging in such a gap, alone, runs across none of it and counts with its
// item's text after it), pieces on one
// baseline that touch are joined unless that white parts them (smaller
// text raised or lowered joins as a superscript or a subscript, but more
// than four letters of it set lower are a line of their own), and so are
// pieces two sizes apart at most whose white the lines just above and
// below run across (an operator drawn apart in running text), and so are
// pieces a justified word space apart, as wide as the white between two
// words of one of them, whose white a line just above or below runs
// across (a line of a few words in a narrow column); the
// pieces are grouped into blocks (a line's baseline that of its text, not
// moved by the small glyphs raised or lowered in it; lines under each
// other, of one size and
// overlapping across; a drop cap gives its line no height of its own; a
// narrow line under a much wider one, beginning elsewhere (than its text
// after a list's bullet set apart) and not centred,
// is a cell under a table's header and starts a block of its own, as is a
// narrower line wherever it begins with another cell of its row beside it
// under (over) the wider one (a table between a column's paragraphs); a rule
// the page paints between two lines parts them; so does another block's
// text set beside the upper lines, in the white a lower line reaching
// several sizes past their end would take in: a footer across the page
// under rows begun right of a side heading); the blocks wholly inside
// a box the page strokes (a rectangle's outline) that no other block
// reaches into read together, as one block to the cuts; and
// the blocks are ordered by cutting the page
// recursively: first at rules across all the blocks that none crosses (a
// ruled table's rows, each cell whole, its cells left to right, or a line
// a row where the rows stand on shared baselines), then at a vertical gap
// no block crosses (columns, a side
// box, left to right: columns of running text, long lines or justified
// paragraphs of a narrow column, a column after the other, even where
// their paragraphs begin side by side; a column of short labels, each heading the blocks of
// the next column that begin beside it or a little under it, reads each
// label with its blocks; a column of page numbers beside its entries reads row
// by row, and a number alone beside a line that ends an entry of a block
// of several lines reads at that line's end (a list of contents without
// leaders, its entries over lines); a label alone at the left, beside the
// first block of the next column, reads after what those columns set
// wholly above it; lists side by side whose items run over lines and begin at
// heights of their own read a list after the other, an item under one list
// only going on with it; a figure's labels, short lines alone, read top to
// bottom; a page's title at the head of a later column, above the columns
// before it and over twice the size of their text, reads before them, and
// so do the larger headings set just under it (its subtitle); a table whose cells run over lines reads row by row, each
// cell's lines together, where white above the cells parts its rows), else
// at a horizontal gap (header, body, footer, top to bottom; a large
// heading at the foot of a column just over the next band, nothing under
// it, heads that band, as a box's title over the box). A page number
// in the bottom or top margin ("7", "xiv", "Page 7 of 9") that the cuts
// read as a column of its own reads next to the footer or header on its
// baseline instead, or at the page's end or start; so does a footer (header)
// line set under (over) one column only, far below (above) the other
// columns. A
// block's lines then split into paragraphs at a wider gap than its own
// line spacing, after a line that stops well short of the block's right
// edge, or before an indented first line. Text in another direction than
// most of the page (a few degrees askew reads with it) is read the same
// way in its own direction; text turned far from the page's (a quarter, a
// half) inside a paragraph's span (a figure's axis label) reads where it
// stands among the page's paragraphs (just left of a paragraph's first
// line, beside its text: before that paragraph); beside all the page's
// text (a margin) it reads before or after it all, by where it begins; boxes that
// begin at one height left to right. A label set beside a lone large glyph
// (a brace closing a line), off the baseline of the text before that glyph,
// reads as a word apart from it. A column of a form's line numbers, each
// just left of a line of text on its baseline, reads each number at the
// start of its line, a paragraph of its own, whatever stands beside the
// column (a side heading, a side note by one number).

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace vxm_pdftext {
struct GlyphTable;
}

namespace pdfdocx {

// One line of a paragraph: glyph indexes of the table, in reading order.
struct ReadingLine {
    std::vector<uint64_t> glyphs;
    double left = 0;   // along the line's direction
    double right = 0;
    double text_left = 0;  // where its text begins after a list marker set apart at its start; else left
    double baseline = 0;  // across; larger is higher on the page
    double size = 0;      // the largest glyph size
    bool number = false;  // a number alone: up to six digits or roman numerals, with dots or dashes
    bool dropped = false;  // begun by a drop cap, which reaches down beside the lines under it
    bool numbered = false;  // begun by a form's line number from a column of them left of it
    bool even = false;  // three words or more spaced alike, as running text's are (not a table's row)
};

struct ReadingParagraph {
    std::vector<ReadingLine> lines;
};

// A line or a thin bar the page paints (its bounds, in the glyphs' space):
// a rule that runs between two lines parts them, and rules across a table
// part its rows.
struct ReadingRule {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The outline of a box (a stroked rectangle): the text wholly inside it
    // reads together.
    bool box = false;
};

// The page's paragraphs in reading order; every glyph of the table is in
// exactly one line.
std::vector<ReadingParagraph> reading_paragraphs(const vxm_pdftext::GlyphTable& table,
                                                 const std::vector<ReadingRule>& rules = {});

// The text of a paragraph: its glyphs' texts with a space at word gaps and
// between lines, line ends hyphenated inside a word joined ("adip-" and
// "iscing" give "adipiscing": a hyphen after a letter, the next line
// beginning with a lower-case letter), a spacing accent drawn over the
// letter beside it joined to it ("¨" over "u" gives "ü"; the accent adds
// no text); a space drawn where the glyphs either side of it touch (the
// next one moved back over it) adds none either ("15a", not "15 a"). Line
// feeds and carriage returns read as spaces. One entry for each glyph, in order: its index and the text it
// adds (the space in front of it included; a hyphen joined away is gone
// from the text of the glyph that drew it).
std::vector<std::pair<uint64_t, std::string>> reading_paragraph_pieces(const vxm_pdftext::GlyphTable& table,
                                                                      const ReadingParagraph& paragraph);

}  // namespace pdfdocx

// Caret geometry of text edited on the canvas, without a widget: caret x
// of every stop of a measured line (anchored, and on the visual cluster edges
// when the line holds right-to-left text), the stop nearest a point on one or
// several lines, caret stops from the engine's clusters, and UTF-16 indices
// of stops. The view keeps the lines of its session and asks these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "scene/text/text_editor.h"
#include "scene/text/text_engine.h"

namespace svgscene {
struct Node;
}  // namespace svgscene

// text-anchor codes: 0 start, 1 middle, 2 end.
inline constexpr int32_t kVXMAnchorStart = 0, kVXMAnchorMiddle = 1, kVXMAnchorEnd = 2;

// The first caret x of a line of width w drawn from x with the anchor.
double vxm_first_caret_x(double x, double width, int32_t anchor);

// One line of edited text: its caret metrics (top, height and the x of
// every stop) and, when the line holds right-to-left text, each grapheme's
// left and right edge (its caret x values then do not rise).
struct VXMLineCarets {
  svgscene::TextMetrics metrics;
  std::vector<double> lefts, rights;  // one per grapheme, or none
};

// The carets of one measured line of text drawn from (x, baseline) with the
// anchor: top and height from the measure's ascent and descent (a space's
// when the line is empty), and one caret x per cluster boundary. In a line
// that holds right-to-left text each stop lies on the visual edge of its
// boundary (the leading edge of the grapheme after it, the trailing edge of
// the last at the end); otherwise on the running sums of the widths.
VXMLineCarets vxm_line_carets(std::string_view text, const svgscene::TextMeasure& m, double x, double baseline,
                              int32_t anchor, const svgscene::TextMeasure& space);

// The stops of a measured line: the clusters' boundaries when there are at
// least two, the first is 0, the last is the text's length and they rise;
// otherwise one stop per character of the text's UTF-8 rule.
std::vector<uint64_t> vxm_cluster_stops(std::string_view text, const svgscene::TextMeasure& m);
std::vector<uint64_t> vxm_code_point_stops(std::string_view text);

// The stop of a line nearest x: left of the first stop 0, past the last the
// last stop, between two stops the nearer (a point exactly between goes to
// the left one). Caret x values that do not rise (mixed direction) are
// searched for the nearest.
uint64_t vxm_hit_in_line(const std::vector<double>& caretX, double x);

// The line of several under y: the first whose band holds y, else the
// nearest band (the first of equal gaps); -1 without lines.
int64_t vxm_line_at_y(const std::vector<svgscene::TextMetrics>& lines, double y);

// The number of UTF-16 units of the first `bytes` bytes of the text read as
// UTF-8 (the characters of the editor's UTF-8 rule, above U+FFFF two).
uint64_t vxm_utf16_units(std::string_view text, uint64_t bytes);

// The byte offset of a stop: the stop's entry, the last entry past the end,
// 0 without stops; at most the text's length.
uint64_t vxm_stop_byte(const std::vector<uint64_t>& stops, uint64_t stop, uint64_t textLength);

// The selection highlight of graphemes [from, to) of a line: one rectangle
// per visual run (left to right), none for an empty range.
std::vector<svgscene::SelRect> vxm_line_selection(const VXMLineCarets& line, uint64_t from, uint64_t to);

// The carets of a point text's lines as the renderer lays the text out and
// draws it (local coordinates), for the lines that hold what the renderer
// draws there: lines[i] is line i's text as edited and stops[i] its stops
// (byte offsets, the last its length). out[i] gets one x per stop and the
// band of the line's glyphs (top and bottom, y down), or no x where the
// renderer's line holds other characters (text that reads otherwise, a case
// change or small capitals). White space the renderer collapses takes no
// room; white space it trims at the end is measured past the line's end
// (the glyphs do not move for it). False (no x anywhere) when the renderer lays out no such
// line, or the text is not straight text.
struct VXMLaidCarets {
  std::vector<double> caretX;
  double top = 0, bottom = 0;
};
bool vxm_laid_line_carets(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine& engine,
                          const std::vector<std::string_view>& lines,
                          const std::vector<std::vector<uint64_t>>& stops, std::vector<VXMLaidCarets>& out);

// The carets of text laid along a path, on the straight line the renderer
// lays the path's chunk out on before it bends each glyph onto the path
// (from the pen's start): one x per stop of `text` (byte offsets, the last
// its length), at the glyphs of the stop's character as point text has
// them (inside a ligature between its characters, collapsed white space at
// the next glyph, white space typed past the trimmed end measured on), and
// the line's width. False when the chunk's runs do not hold the text (a
// case change, small capitals, text that reads otherwise).
bool vxm_path_chunk_carets(svgscene::TextEngine& engine, const svgscene::TextChunk& chunk, std::string_view text,
                           const std::vector<uint64_t>& stops, std::vector<double>& xs, double& width);

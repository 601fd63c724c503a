// Per-character styles of drawing text: the style map of one character, the
// spans format of the "data-vxm-charstyles" attribute (Base64 of compact
// JSON, offsets in UTF-16 code units), the reading of a style from a plain
// styling tspan, and the small text helpers the text code shares.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/base64.h"
#include "scene/core/node.h"

namespace svgscene {

// Short key → value, ordered by key. Keys: fill, ff (font-family), fs
// (font-size, px), fw (font-weight), fi (font-style), td (text-decoration),
// bs (baseline-shift), tt (text-transform), fv (font-variant), ts (tracking,
// thousandths of an em), vf (font-variation-settings), fsw (fill swatch id).
// An empty value counts as absent everywhere.
using CharStyle = std::map<std::string, std::string>;

struct CharStyleSpan {
  uint64_t start = 0, end = 0;  // UTF-16 code units, [start, end)
  CharStyle style;
};

// The order in which writers emit the keys.
inline constexpr std::string_view kCharStyleKeyOrder[] = {"fill", "ff", "fs", "fw", "fi", "td",
                                                          "bs",   "tt", "fv", "ts", "vf", "fsw"};

// key "=" value ";" for every non-empty entry, in map order.
std::string char_style_signature(const CharStyle& style);
// Whether a style sets no key (every value empty), and whether two styles
// set the same keys to the same values (their signatures agree), without
// building signatures.
bool char_style_blank(const CharStyle& style);
bool same_char_style(const CharStyle& a, const CharStyle& b);

// The spans of a "data-vxm-charstyles" value in stored order; empty for a
// malformed value (bad Base64 or JSON), which counts as absent. Spans with
// start >= end are dropped; negative offsets read as 0.
std::vector<CharStyleSpan> parse_char_style_spans(std::string_view value);
// The JSON text of spans as stored: [{"s":..,"e":..,"st":{..}},...], keys in
// the writers' order, non-empty values only.
std::string char_style_spans_json(const std::vector<CharStyleSpan>& spans);
// Gives every span whose fill swatch is swatchId the fill newFill; true with
// the new attribute value in out when a span changed.
bool retint_swatch_in_char_styles(std::string_view value, std::string_view swatchId, std::string_view newFill,
                                  std::string& out);

// A tspan that carries only character styling (no position, no children);
// its id and "data-vxm-nid" do not count.
bool is_plain_style_tspan(const Node& tspan);
// The style map of a tspan's attributes and style declarations; baseSize is
// the text's font size (px), for tracking and nominal sub/superscript sizes.
CharStyle read_tspan_char_style(const Node& tspan, double baseSize);

// A baseline-shift value as a style stores it: "super", "sub", "0" for the
// baseline, else the number by the two-decimal rule; "" when unreadable.
std::string normalise_baseline(std::string_view value);
// A letter-spacing value as tracking in thousandths of an em at a font size
// ("0" for normal); "" when unreadable.
std::string tracking_of(std::string_view value, double fontSize);
// The first non-empty declaration of name in the element's style attribute,
// else the attribute of that name, else "".
std::string char_style_property(const Node& element, std::string_view name);

// Standard Base64 with "=" padding. The decoder skips white space and "="
// anywhere and fails (ok false) on any other character outside the alphabet.
// Backslash, double quote, tab, line feed and carriage return escaped.
std::string escape_json_string(std::string_view text);
// "&", "<" and ">" escaped; everything else unchanged.
std::string escape_xml_text(std::string_view text);
// Rounded to two decimals (halves away from zero), trailing zeros and point
// removed; "0" for zero.
std::string format_2dp(double v);
// "%.6f" with trailing zeros and point removed; "0" for zero and NaN.
std::string format_6dp(double v);

}  // namespace svgscene

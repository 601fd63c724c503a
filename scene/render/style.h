// Resolved styles of drawn elements and the small value parsers the element
// drawers share: colours, paints, numbers, lengths, declaration lists, and
// the font-property readers of the text services.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/stroke_style.h"
#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/lengths.h"

namespace svgscene {

// One font variation axis: a four-character tag (first character in the high
// byte) and its value.
struct FontVarAxis {
  uint32_t tag = 0;
  float value = 0;
  bool operator==(const FontVarAxis&) const = default;
};

// Where a paint server that "context-fill" or "context-stroke" took from
// another element is laid out: that element's box and user space (defined
// with the render context).
struct PaintSpace;

// The resolved style of one element; every field is inherited except the
// baseline shift and the alignment baseline.
struct Style {
  bool fillNone = false;
  uint32_t fillColor = 0xFF000000u;
  std::string fillRef;
  double fillOpacity = 1;
  bool fillRule = false;  // true: evenodd
  bool strokeNone = true;
  uint32_t strokeColor = 0xFF000000u;
  std::string strokeRef;
  double strokeOpacity = 1;
  double strokeWidth = 1;
  int lineCap = 0;   // 0 butt, 1 round, 2 square
  int lineJoin = 0;  // 0 miter, 1 round, 2 bevel
  bool miterClip = false;  // a miter join cut at the limit rather than bevelled
  double miterLimit = 4;
  std::vector<float> dashArray;
  double dashOffset = 0;
  // Stroke lengths written as percentages, kept so that each element reads
  // them of its own viewport (inside a nested svg, of that one): the
  // percentage of the width and of the offset, and one of each dash (-1
  // for a dash of a fixed length; empty when none is a percentage).
  std::optional<double> strokeWidthPercent, dashOffsetPercent;
  std::vector<float> dashPercents;
  std::string markerStart, markerMid, markerEnd;
  // "paint-order": what is painted first, second and third (0 fill, 1
  // stroke, 2 markers).
  std::array<uint8_t, 3> paintOrder = {0, 1, 2};
  std::string fontFamily = "Sans";
  double fontSize = 12;  // the initial size, medium
  int fontWeight = 400;
  int fontStyle = 0;
  int fontStretch = 5;
  double fontStretchPercent = 100;
  std::vector<FontVarAxis> fontVariations;
  int textAnchor = 0;
  bool preserveSpace = false;
  // Decorations in force (1 underline, 2 overline, 4 line-through): the
  // element's own and those of its ancestors, which a descendant cannot
  // take away.
  int textDecoration = 0;
  int textTransform = 0;
  bool smallCaps = false;
  bool allSmallCaps = false;  // capitals set as small capitals too
  // The OpenType features the font-variant shorthand turns on or off besides
  // the capitals, in HarfBuzz's syntax ("onum,zero,-liga"); empty for none.
  std::string fontFeatures;
  int baselineShiftKind = 0;
  double baselineShift = 0;
  // The baseline a span's text sits on (TextBaseline): "dominant-baseline"
  // (inherited) and "alignment-baseline" (the element's own; 0 defers to the
  // dominant one).
  int dominantBaseline = 0;
  int alignmentBaseline = 0;
  bool verticalText = false;  // "writing-mode": tb, tb-rl, vertical-rl, vertical-lr
  // "text-orientation" of vertical lines: 0 mixed (ideographs upright, the
  // rest on their sides), 1 upright, 2 sideways.
  int textOrientation = 0;
  double letterSpacing = 0;
  double wordSpacing = 0;
  bool kerning = true;
  double hScale = 1;
  double vScale = 1;
  uint32_t color = 0xFF000000u;
  bool visible = true;
  // The fill or stroke named a paint server with a fallback colour after it
  // ("url(#g) red"); without one, a server that cannot paint paints nothing.
  bool fillFallback = false;
  bool strokeFallback = false;
  // The fill or stroke colour is "currentColor": it inherits as that
  // keyword, so a descendant that sets "color" paints in its own colour.
  bool fillCurrentColor = false;
  bool strokeCurrentColor = false;
  // "context-fill" (1) or "context-stroke" (2) as the fill or the stroke:
  // the paint is that of the element whose marker or "use" instance is
  // drawn, taken when a shape is drawn (none without such an element).
  int fillContext = 0;
  int strokeContext = 0;
  // Of a paint taken that way: where its paint server is laid out (null:
  // on the painted element's own box, as usual).
  std::shared_ptr<const PaintSpace> fillSpace, strokeSpace;
  // For each decoration in force (underline, overline, line-through), the
  // style of the nearest element that declared it: its fill and stroke
  // paint the line.
  std::shared_ptr<const Style> decorationStyles[3];
};

// A parsed paint value.
struct PaintSpec {
  bool none = false;
  bool currentColor = false;
  std::string ref;
  bool hasColor = false;
  uint32_t color = 0xFF000000u;
};

using StyleDecls = std::unordered_map<std::string, std::string>;

// The stroker's join for the style's "stroke-linejoin".
inline gfx::StrokeJoin stroke_join(const Style& s) {
  return s.lineJoin == 1 ? gfx::StrokeJoin::Round
         : s.lineJoin == 2 ? gfx::StrokeJoin::Bevel
         : s.miterClip     ? gfx::StrokeJoin::MiterClip
                           : gfx::StrokeJoin::Miter;
}

// The element's style: a copy of the parent's with the properties the element
// declares replaced. Lengths are read as SVG and CSS define them; viewport
// gives what percentages of stroke widths, dash offsets and text spacing
// refer to (its font size is not used; without a viewport size such a
// percentage reads as its bare number).
Style resolve_style(const Style& parent, const Node& el, const LengthBasis& viewport = {});
// The TextBaseline a dominant-baseline or alignment-baseline keyword names
// (lower case; 0 for auto), -1 for a keyword the property does not take.
// Each property has words of its own: "baseline", "before-edge" and
// "after-edge" are alignment-baseline's only, "use-script" and "reset-size"
// dominant-baseline's; text-top and text-bottom are the text edges of both.
int text_baseline_named(std::string_view keyword, bool alignment = false);
StyleDecls parse_style_declarations(std::string_view text);
std::optional<std::string> style_property(const StyleDecls& decls, const Node& el, std::string_view name);
// The same for one property: the element's style attribute is parsed only when
// it mentions the name.
std::optional<std::string> style_property(const Node& el, std::string_view name);
PaintSpec parse_paint(std::string_view value);
bool parse_color(std::string_view value, uint32_t& out);
std::string trim(std::string_view s);
std::string lower_ascii(std::string_view s);
double parse_number_or(std::string_view s, double def);
double parse_number_or_percent(std::string_view s, double def);
// An opacity: a number or a percentage, clamped to [0, 1]; def for anything
// else (a unit after the number, say).
double parse_opacity(std::string_view s, double def);
// A length in user units with the units of read_length (em and ex of
// fontSize); blanks anywhere are ignored, a percentage or empty text is 0,
// and a number with an unknown unit reads as the number.
double parse_length(std::string_view s, double fontSize);
// Numbers separated by blanks and commas; what cannot be read is skipped.
std::vector<double> parse_number_list(std::string_view s);
// The same list read strictly: false when anything else than numbers and
// separators is in it (out then holds what was read up to there).
bool read_number_list(std::string_view s, std::vector<double>& out);
// Lengths separated by blanks and commas (read_length each); false when one
// of them is not a length.
bool read_length_list(std::string_view s, LengthAxis axis, const LengthBasis& basis, std::vector<double>& out);
// Whether each comma of a list stands between two of its items ("1,,2",
// "1," and ",1" hold one that does not).
bool commas_separate(std::string_view list);
bool ends_with(std::string_view s, std::string_view suffix);
int hex_digit_value(char c);

// Font property readers.
// A CSS font-size: the absolute keywords (medium is 16), larger and smaller
// (a factor of 1.2), lengths (em and ex of the parent's size, rem of the
// root's), percentages of the parent's size and plain numbers. False (out
// untouched) for anything else and for negative sizes. Viewport units are of
// the viewport the basis names (read as bare numbers without one); the
// basis's own font size is not used.
bool read_font_size(std::string_view value, double parentSize, double& out, double rootSize = 16);
bool read_font_size(std::string_view value, double parentSize, double& out, const LengthBasis& viewport);
// A CSS font-style: normal, italic, or oblique with an optional angle from
// -90deg to 90deg (0 for upright, 1 italic, 2 oblique). False (out
// untouched) for anything else.
bool read_font_style(std::string_view value, int& out);
// A CSS font-weight: normal, bold, bolder and lighter (relative to the
// parent's weight as CSS tabulates them) and numbers from 1 to 1000. False
// (out untouched) for anything else.
bool read_font_weight(std::string_view value, int parentWeight, int& out);
bool parse_font_stretch(std::string_view value, int& widthClass, double& percent);
std::vector<FontVarAxis> parse_font_variation_settings(std::string_view value);
uint32_t font_tag_from_string(std::string_view s);
std::string font_tag_to_string(uint32_t tag);
std::string decode_xml_entities(std::string_view text);

// "width" / "height" of an element read as a leading number, def when absent
// or unreadable.
double node_width(const Node& el, double def);
double node_height(const Node& el, double def);

// current × own: applies b first, then a.
Mat3 affine_multiply(const Mat3& a, const Mat3& b);

}  // namespace svgscene

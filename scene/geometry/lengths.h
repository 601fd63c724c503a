// SVG and CSS lengths in geometry attributes: numbers with an absolute or
// font-relative unit, viewport units and percentages, in user units.
#pragma once

#include <string_view>

#include "scene/core/node.h"

namespace svgscene {

// What relative lengths refer to: the viewport (for percentages; unknown when
// its size is not positive, and then a percentage reads as its bare number),
// the element's font size (em, ex, ch), the root element's font size (rem)
// and the outermost viewport (vw, vh, vmin, vmax; the viewport when unknown).
struct LengthBasis {
  double viewportWidth = 0, viewportHeight = 0;
  double fontSize = 16;
  double rootFontSize = 16;
  double rootWidth = 0, rootHeight = 0;
};

// The axis a percentage is taken of: width, height, or the normalised
// diagonal sqrt((w² + h²) / 2) for lengths such as a circle's radius.
enum class LengthAxis { X, Y, Diagonal };

// Reads a number with an optional unit (px, pt, pc, mm, cm, in, q, em, ex,
// rem, ch, ic, lh, rlh, vw, vh, vi, vb, vmin, vmax, %), case-insensitive,
// blanks around it allowed. ex and ch are half an em (the measure CSS allows
// where glyphs are not at hand), rem the root's em. False (out untouched) when the text holds no
// number or ends in anything else.
bool read_length(std::string_view text, LengthAxis axis, const LengthBasis& basis, double& out);

// What a length read with read_length takes from its basis: bits of
// kLengthOfViewport (a percentage), kLengthOfFont (em, ex, ch, ic, lh) and
// kLengthOfRoot (rem, rlh and the viewport units); 0 for a length in
// absolute units, a bare number or text that reads as no length.
constexpr int kLengthOfViewport = 1, kLengthOfFont = 2, kLengthOfRoot = 4;
int length_relativity(std::string_view text);

// The attribute read with read_length; def when absent or unreadable.
double attr_length(const Node& el, std::string_view name, LengthAxis axis, const LengthBasis& basis, double def);

// The point a "transform-origin" value names: one to three items (keywords
// left, center, right, top, bottom, lengths, percentages; a third item, the
// depth, is read and has no effect in the plane), keywords and percentages
// taken of a reference box at the origin with the basis's viewport size.
// False (outputs untouched) for an empty or malformed value.
bool read_transform_origin(std::string_view text, const LengthBasis& basis, double& x, double& y);

}  // namespace svgscene

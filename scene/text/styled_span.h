// Styled tspans written from a per-character style, and the font of a
// styled character of area text.
#pragma once

#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/text/area_layout.h"
#include "scene/text/char_styles.h"

namespace svgscene {

// The two declaration orders: A for point text and text on a path, B for
// area text and threaded frames.
enum class SpanOrder { A, B };

// A detached tspan: fill, se:fill-swatch, style (declarations in the given
// order), xml:space="preserve", and the escaped text as its one child when
// not empty. Super and sub scripts get 0.583 of their size.
Node make_styled_tspan(const CharStyle& style, std::string_view escapedText, SpanOrder order, double baseSize);

// The font with a character's style applied (family, size, weight, style,
// tracking, variations; super and sub scale the size).
AreaFont styled_area_font(const AreaFont& font, const CharStyle& style);

// Thousandths of an em as a letter-spacing value ("50" → "0.05em"); "" for "".
std::string tracking_to_em(std::string_view tracking);

}  // namespace svgscene

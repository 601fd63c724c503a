// Reading a drawing's page rectangle from its root element, and the hue,
// saturation and lightness shift of the recolour preview.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/geometry.h"

namespace svgscene {
struct Node;
}

// The page of the first svg element in document order: its viewBox (four
// numbers, the last two positive), else its width and height (a bare number
// with any unit behind it; percentages and blanks count as absent), else
// 1024 x 1024 at the origin.
gfx::Rect vxmPageRectFromRoot(const svgscene::Node& root);

// The viewBox numbers: white space and commas separate, reading stops at the
// first thing that is not a number. Answers how many were read (at most 4).
int vxmReadViewBox(std::string_view text, double out[4]);
// A width or height: blanks removed; empty or "%" at the end is absent (false).
bool vxmReadPageLength(std::string_view text, double* out);

// Shifts an ARGB colour's hue (degrees), saturation and lightness (percent
// points); alpha is kept.
uint32_t vxmRecolorHSL(uint32_t argb, double hueShift, double saturationShift, double brightnessShift);

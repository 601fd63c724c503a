// The named colours of CSS (and "transparent"), sorted by name, for the
// readers of colour values at every layer of the scene.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace svgscene {

struct CssNamedColor {
  const char* name;  // lower case
  uint32_t rgb;      // 0xRRGGBB
};

// All of them, sorted by name.
std::span<const CssNamedColor> css_named_colors();

// The colour of a name given in lower case; null for any other text.
const CssNamedColor* find_css_named_color(std::string_view lowerName);

}  // namespace svgscene

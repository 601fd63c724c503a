// Colour values of paint attributes: the plain colours that recolouring
// commands and blends compute with, read from and written back to text.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace svgscene {

// A colour on the 0–255 scale per channel. The parser gives whole numbers;
// computed colours may be fractional or out of range until formatted.
struct RGB {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const RGB&) const = default;
};

// The 148 CSS colour names (both spellings of every grey, "rebeccapurple")
// and "transparent" as black, keyed by lower-case name. Built once.
const std::unordered_map<std::string, RGB>& named_colors();

// The plain colour a paint text names: surrounding whitespace ignored, case
// ignored; "#rgb" (each digit × 17), "#rrggbb", "rgb(" or "rgba(" with three
// comma-separated integers (anything after the third is not read), or a
// colour name. Nothing for "none", "url(" references, currentColor, any
// other text. Components are not clamped; a component too long for a
// double reads as infinity, which formats as 255.
std::optional<RGB> parse_color(const std::string& text);

// "#RRGGBB", each channel rounded half up and clamped to 0–255.
std::string color_to_hex(const RGB& c);

}  // namespace svgscene

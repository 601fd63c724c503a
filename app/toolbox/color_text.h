// Colour texts as the colour picker and the object commands read them:
// rgbFromHex (lenient "#RGB", "#RRGGBB" and "#RRGGBBAA", never failing),
// hexStringFromRGB ("#RRGGBB") and colorTextToHex ("#..." or "rgb(r, g, b)"
// text to "#RRGGBB"). Plain functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

struct VXMRGBFractions {
  double r = 0, g = 0, b = 0;
  bool operator==(const VXMRGBFractions&) const = default;
};

// Spaces and tabs trimmed, one leading "#" dropped, then the longest run of
// hex digits (after an optional "0x") read as a 64-bit number (all ones when
// it overflows, 0 without a digit). The text's length then decides: 3
// characters are one digit per channel (÷ 15), 8 are RRGGBBAA (alpha
// ignored), any other length the lowest 24 bits as RRGGBB (÷ 255).
// Unreadable text is black.
VXMRGBFractions rgbFromHex(std::string_view text);
// "#RRGGBB" in upper-case digits, each fraction × 255 rounded half away from zero.
std::string hexStringFromRGB(double r, double g, double b);
// White space trimmed; a text starting with "#" through rgbFromHex; one whose
// lower-case form starts with "rgb" split at "(", ")" and "," into at least
// three numbers (each ÷ 255, clamped to 0…1). "#000000" for anything else.
std::string colorTextToHex(std::string_view text);

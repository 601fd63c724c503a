// The colour arithmetic of the picker and the small colour functions the rest
// of the system calls: hex text to RGB and back, RGB to hue, saturation and
// brightness and back, RGB to CIE Lab (D50) and back, RGB to CMYK and back
// (through the PDF engine's shared converter, VXMColorBridge, behind two memo
// caches), gradient colour texts normalised to "#RRGGBB", the picker's nine
// colour axes and the description of one colour-model view (VXMAxisSpec).
//
// Plain C++, a library of its own (colour_values) below the application, since
// the controller's dialogs and the toolbox read colour texts too. Every
// function may be called from any thread; all are pure except the CMYK pair,
// whose caches take a lock only around their lookup and insertion, never
// while converting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VXMColor;

// Red, green and blue, gamma-encoded sRGB, each 0...1.
struct VXMColorValue {
  double r = 0, g = 0, b = 0;
  bool operator==(const VXMColorValue&) const = default;
};

// Hue in degrees (0...360), saturation and brightness 0...1.
struct VXMHSB {
  double h = 0, s = 0, b = 0;
  bool operator==(const VXMHSB&) const = default;
};

// CIE Lab relative to a D50 white: L nominally 0...100, a and b -128...127.
struct VXMLab {
  double L = 0, a = 0, b = 0;
  bool operator==(const VXMLab&) const = default;
};

// Cyan, magenta, yellow and black: fractions 0...1 in the conversions,
// percentages 0...100 in the picker, the swatches and the CMYK record.
struct VXMCMYK {
  double c = 0, m = 0, y = 0, k = 0;
  bool operator==(const VXMCMYK&) const = default;
};

// ---- hex text --------------------------------------------------------------------------------

// "#" and six upper-case hex digits: each component times 255, rounded half
// away from zero. Callers pass components within 0...1; a rounded value
// outside 0...255 is clamped into it and a component that is not finite
// counts as 0, so the text always has six digits.
std::string hexStringFromRGB(double r, double g, double b);
// The colour's red, green and blue clamped to 0...1 as hex text (alpha
// ignored); "#000000" when a component is not finite.
std::string hexStringFromNSColor(const VXMColor& colour);
// Never fails. Spaces and tabs (not line breaks) trimmed at both ends, one
// leading "#" dropped, then the text read as a 64-bit hex number: white space
// skipped, an optional "0x", the longest run of hex digits (none: 0; on
// overflow all ones). The character count n of the text after trimming and
// the "#" decides the layout: 3 is one digit a channel (divided by 15), 8 is
// RRGGBBAA (the alpha ignored), any other n the lowest 24 bits as RRGGBB
// (divided by 255). Malformed text is black.
VXMColorValue rgbFromHex(std::string_view text);
// A gradient colour text as "#RRGGBB": none or empty (after trimming white
// space) is "#000000"; a text starting with "#" goes through rgbFromHex; one
// whose lower-case form starts with "rgb" is split at "(", ")" and ","; the
// trimmed pieces that read whole as decimal numbers count, and with three or
// more the first three (each divided by 255, clamped to 0...1) are the
// colour. Anything else (names, "none", references) is "#000000".
std::string normalizeGradientColor(std::optional<std::string_view> text);

// ---- hue, saturation, brightness --------------------------------------------------------------

// Hue 0 when the three are equal; saturation 0 when the largest is 0;
// brightness the largest. Inputs are not clamped. A negative raw hue very
// close to 0 can give exactly 360.
VXMHSB hsbFromRGB(double r, double g, double b);
// The hue is taken modulo 360 (360 gives the colour of 0); saturation and
// brightness are not clamped on input; each result component is clamped to
// 0...1.
VXMColorValue rgbFromHSB(double h, double s, double v);

// ---- Lab (sRGB, D50 white, Bradford-adapted) -----------------------------------------------------

// Not clamped: white is (100, 0, 0), black (0, 0, 0).
VXMLab labFromRGB(double r, double g, double b);
// Each linear and each companded component clamped to 0...1.
VXMColorValue rgbFromLab(double L, double a, double b);

// ---- CMYK (the PDF engine's converter, memoised) ----------------------------------------------

// Each input clamped to 0...1 and quantised to thousandths (halves away from
// zero); the first conversion of a quantised colour asks the converter, later
// ones answer from the cache. Inputs that are not finite count as 0.
VXMCMYK cmykFromRGB(double r, double g, double b);
VXMColorValue rgbFromCMYK(double c, double m, double y, double k);
// How many conversions reached the converter (cache misses) so far.
struct VXMCMYKConversionCounts {
  int64_t toCMYK = 0, toRGB = 0;
};
VXMCMYKConversionCounts cmykConverterCalls();

// ---- the picker's axes -----------------------------------------------------------------------

// The nine axes in declaration order (the order of allCases).
enum class VXMColorAxis { hue, sat, bri, red, green, blue, labL, labA, labB };

// "hue", "sat", "bri", "red", "green", "blue", "labL", "labA", "labB".
const char* rawValue(VXMColorAxis axis);
// Exactly those nine texts (case-sensitive); none for any other.
std::optional<VXMColorAxis> colorAxisFromRaw(std::string_view raw);
inline constexpr VXMColorAxis kAllColorAxes[] = {
    VXMColorAxis::hue,   VXMColorAxis::sat,  VXMColorAxis::bri,  VXMColorAxis::red, VXMColorAxis::green,
    VXMColorAxis::blue, VXMColorAxis::labL, VXMColorAxis::labA, VXMColorAxis::labB};

struct VXMRange {
  double lower = 0, upper = 1;
  bool operator==(const VXMRange&) const = default;
};

// One view of a colour model as seen from one axis: the axis's component
// runs along the strip (fixed), x left to right and y bottom to top on the
// 2-D field, and make gives the colour at any point of the model.
struct VXMAxisSpec {
  VXMColorAxis axis = VXMColorAxis::hue;
  double fixed = 0, x = 0, y = 0;
  VXMRange fixedRange, xRange, yRange;
  VXMColorValue (*make)(double fixed, double x, double y) = nullptr;

  // The spec of an axis for the picker's state: the colour is (hue, sat,
  // bri); the Lab values are the override when one is given, else the
  // colour's.
  static VXMAxisSpec of(VXMColorAxis axis, double hue, double sat, double bri,
                        const std::optional<VXMLab>& labOverride = std::nullopt);
};

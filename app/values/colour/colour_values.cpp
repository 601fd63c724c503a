/*
 * Converts colours between hex text, hue and saturation, Lab, CMYK and RGB, with RGB as the
 * meeting point of all the routes. Texts are trimmed and scanned into components, and components
 * go back to text through one rounding helper. The CMYK pair first quantises its input, packs it
 * into a key and asks a memo, which calls the converter only on a miss; those two memos are the
 * only state kept between calls. The axis description derives RGB and Lab from the picker's state
 * and pairs them with a function that takes its arguments in the matching order.
 */
#include "app/values/colour/colour_values.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engines/core/engine_values.h"
#include "pdf/colour/display_converter.h"

namespace {

double colourValuesUnit(double v) { return std::clamp(v, 0.0, 1.0); }

// The value of the digit, or -1, which callers use as the end of a number.
int colourValuesHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number of characters (code points) of UTF-8 text.
size_t colourValuesCharacters(std::string_view text) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting all the other bytes counts
  // characters: a two-byte "é" adds 1.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view colourValuesTrimmed(std::string_view text, bool anyWhiteSpace) {
  // The cast matters because std::isspace is undefined for negative values, which a plain char can
  // hold for bytes from 0x80 up.
  auto blank = [anyWhiteSpace](char c) {
    return anyWhiteSpace ? std::isspace(static_cast<unsigned char>(c)) != 0 : (c == ' ' || c == '\t');
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A scanner's hex number: white space skipped, "0x" allowed, the longest run of digits.
uint64_t colourValuesScanHex(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // The prefix is skipped only when a hex digit follows it. A bare "0x" therefore reads its "0",
  // stops at the "x" and gives 0.
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      colourValuesHexDigit(text[i + 2]) >= 0)
    i += 2;
  uint64_t v = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int d = colourValuesHexDigit(text[i]);
    if (d < 0) break;
    // Tested before the shift, which would push the top four bits out. Leading zeros never set it,
    // however many there are.
    if (v > (UINT64_MAX >> 4)) overflow = true;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return overflow ? UINT64_MAX : v;
}

// A whole piece read as a decimal number (an optional sign, digits, a
// fraction, an exponent); none for anything else or a value not finite.
std::optional<double> colourValuesDecimal(std::string_view piece) {
  // std::from_chars accepts a minus sign but no plus sign, so the plus is removed by hand.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v, std::chars_format::general);
  // The end test refuses a piece read only in part, such as "50%". The finite test is needed
  // because std::from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Rounded half away from zero to an integer in 0...255; 0 when not finite.
unsigned colourValuesByte(double component) {
  // Must come before the cast, since converting a NaN to an integer is undefined. An ordinary half
  // such as 0.5 gives 127.5 and so 128.
  if (!std::isfinite(component)) return 0;
  return static_cast<unsigned>(std::clamp(std::round(component * 255), 0.0, 255.0));
}

// 0...1 quantised to thousandths, halves away from zero (not finite: 0).
int64_t colourValuesThousandths(double v) {
  if (!std::isfinite(v)) return 0;
  // The result lies in 0...1000 and so fits in ten bits, which the packed memo keys rely on.
  return static_cast<int64_t>(std::round(colourValuesUnit(v) * 1000));
}

// The CIE lightness curve: a cube root with a straight line near black. Both branches give 6/29 at
// t = 216/24389, so the curve has no jump there.
double colourValuesLabF(double t) {
  return t > 216.0 / 24389.0 ? std::cbrt(t) : t * (841.0 / 108.0) + 4.0 / 29.0;
}

double colourValuesLabFInverse(double t) {
  // The cube exceeds 216/24389 exactly when t exceeds 6/29, so testing it picks the branch that
  // the forward function used.
  const double cube = t * t * t;
  return cube > 216.0 / 24389.0 ? cube : (t - 4.0 / 29.0) * 108.0 / 841.0;
}

// Decodes sRGB gamma. Negative input takes the linear branch, so std::pow never sees a negative
// base.
double colourValuesLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double colourValuesCompanded(double c) {
  // Clamped before encoding because a Lab colour can lie outside sRGB and give linear components
  // below 0 or above 1.
  c = colourValuesUnit(c);
  return colourValuesUnit(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// One memo cache of the CMYK conversions: its own lock, held only around the
// lookup and the insertion. Entries are never removed.
template <class Value>
struct ColourValuesMemo {
  std::mutex mu;
  std::unordered_map<uint64_t, Value> entries;
  std::atomic<int64_t> misses{0};

  template <class Convert>
  Value get(uint64_t key, Convert convert) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (auto it = entries.find(key); it != entries.end()) return it->second;
    }
    // Runs without the lock, so a slow conversion does not hold up other keys. Two threads that
    // miss the same key both convert and both count, so misses can exceed the number of entries.
    const Value v = convert();
    // Relaxed order is enough: the counter guards no other data, and the entries are protected by
    // the mutex.
    misses.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mu);
    entries[key] = v;  // a caller that converted the same key meanwhile is replaced
    return v;
  }
};

// A function-local static, built on first use and thread-safe in its initialisation. The two
// directions need separate memos because an RGB key and a CMYK key can be the same number.
ColourValuesMemo<VXMCMYK>& colourValuesToCMYK() {
  static ColourValuesMemo<VXMCMYK> memo;
  return memo;
}

ColourValuesMemo<VXMColorValue>& colourValuesToRGB() {
  static ColourValuesMemo<VXMColorValue> memo;
  return memo;
}

// These nine functions take the strip's component first, then the field's x and y, and put them
// back into the model's own order. Each order must match the row for the same axis in
// VXMAxisSpec::of, or the field shows the wrong colours.
VXMColorValue colourValuesMakeHue(double f, double x, double y) { return rgbFromHSB(f, x, y); }
VXMColorValue colourValuesMakeSat(double f, double x, double y) { return rgbFromHSB(x, f, y); }
VXMColorValue colourValuesMakeBri(double f, double x, double y) { return rgbFromHSB(x, y, f); }
// Here x is blue and y is green.
VXMColorValue colourValuesMakeRed(double f, double x, double y) {
  return {colourValuesUnit(f), colourValuesUnit(y), colourValuesUnit(x)};
}
VXMColorValue colourValuesMakeGreen(double f, double x, double y) {
  return {colourValuesUnit(y), colourValuesUnit(f), colourValuesUnit(x)};
}
VXMColorValue colourValuesMakeBlue(double f, double x, double y) {
  return {colourValuesUnit(x), colourValuesUnit(y), colourValuesUnit(f)};
}
VXMColorValue colourValuesMakeLabL(double f, double x, double y) { return rgbFromLab(f, x, y); }
// Here x is b and y is L, so the arguments go to rgbFromLab as (y, f, x).
VXMColorValue colourValuesMakeLabA(double f, double x, double y) { return rgbFromLab(y, f, x); }
VXMColorValue colourValuesMakeLabB(double f, double x, double y) { return rgbFromLab(y, x, f); }

}  // namespace

// ---- hex text --------------------------------------------------------------------------------

std::string hexStringFromRGB(double r, double g, double b) {
  // Room for "#", six digits and the terminating zero; each byte is at most 255 and so never needs
  // a third digit.
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", colourValuesByte(r), colourValuesByte(g), colourValuesByte(b));
  return out;
}

std::string hexStringFromNSColor(const VXMColor& colour) {
  // One component that is not finite turns the whole colour black, whereas hexStringFromRGB would
  // zero that channel alone.
  if (!std::isfinite(colour.red) || !std::isfinite(colour.green) || !std::isfinite(colour.blue)) return "#000000";
  return hexStringFromRGB(colourValuesUnit(colour.red), colourValuesUnit(colour.green),
                          colourValuesUnit(colour.blue));
}

VXMColorValue rgbFromHex(std::string_view text) {
  text = colourValuesTrimmed(text, false);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const uint64_t v = colourValuesScanHex(text);
  // Counts all the characters left, not just the digits that were read. "0xFFF" has five, so it
  // takes the last layout and gives red 0, green 15/255 and blue 1.
  const size_t n = colourValuesCharacters(text);
  // Dividing by 15 equals doubling the digit: 8/15 is the same as 0x88/255.
  if (n == 3)
    return {colourValuesUnit(double((v >> 8) & 0xF) / 15), colourValuesUnit(double((v >> 4) & 0xF) / 15),
            colourValuesUnit(double(v & 0xF) / 15)};
  if (n == 8)
    return {colourValuesUnit(double((v >> 24) & 0xFF) / 255), colourValuesUnit(double((v >> 16) & 0xFF) / 255),
            colourValuesUnit(double((v >> 8) & 0xFF) / 255)};
  return {colourValuesUnit(double((v >> 16) & 0xFF) / 255), colourValuesUnit(double((v >> 8) & 0xFF) / 255),
          colourValuesUnit(double(v & 0xFF) / 255)};
}

std::string normalizeGradientColor(std::optional<std::string_view> given) {
  if (!given) return "#000000";
  const std::string_view text = colourValuesTrimmed(*given, true);
  if (text.empty()) return "#000000";
  if (text.front() == '#') {
    // The round trip brings short and lower-case forms to one spelling: "#f80" becomes "#FF8800".
    const VXMColorValue c = rgbFromHex(text);
    return hexStringFromRGB(c.r, c.g, c.b);
  }
  // Only the first three characters are compared, so "rgba(...)" is accepted too; a shorter text
  // gives a shorter copy and fails the test.
  std::string lower(text.substr(0, 3));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "rgb") return "#000000";
  // The pieces between "(", ")" and ","; the ones that read whole as numbers count.
  std::vector<double> numbers;
  size_t start = 0;
  // Runs one step past the last character so that the final piece is closed without a delimiter.
  // "rgb(255, 128, 0)" splits into "rgb", "255", "128", "0" and an empty piece; three of them read
  // as numbers, giving "#FF8000".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '(' && text[i] != ')' && text[i] != ',') continue;
    if (std::optional<double> v = colourValuesDecimal(colourValuesTrimmed(text.substr(start, i - start), true)))
      numbers.push_back(*v);
    start = i + 1;
  }
  // Numbers after the third, such as an alpha, are ignored.
  if (numbers.size() < 3) return "#000000";
  return hexStringFromRGB(colourValuesUnit(numbers[0] / 255), colourValuesUnit(numbers[1] / 255),
                          colourValuesUnit(numbers[2] / 255));
}

// ---- hue, saturation, brightness --------------------------------------------------------------

VXMHSB hsbFromRGB(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double delta = mx - mn;
  double h = 0;
  // Greys skip this block, which would otherwise divide by zero, and keep hue 0.
  if (delta > 0) {
    if (r == mx)
      h = std::fmod((g - b) / delta, 6);
    else if (g == mx)
      h = (b - r) / delta + 2;
    else
      h = (r - g) / delta + 4;
    h *= 60;
  }
  // std::fmod keeps the sign, so a red with more blue than green comes out negative: (1, 0, 0.5)
  // gives -0.5, then -30, and here 330.
  if (h < 0) h += 360;
  return {h, mx == 0 ? 0 : delta / mx, mx};
}

VXMColorValue rgbFromHSB(double h, double s, double v) {
  // Splits the hue into a 60-degree sector and the fraction f within it. Hue 90 gives 1.5, so
  // sector 1 and f 0.5; with full saturation and brightness q is 0.5 and the colour is (0.5, 1,
  // 0).
  const double hp = std::fmod(h, 360) / 60;
  const double i = std::floor(hp);
  const double f = hp - i;
  const long long sector = static_cast<long long>(i) % 6;
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  VXMColorValue c;
  switch (sector) {
    case 0: c = {v, t, p}; break;
    case 1: c = {q, v, p}; break;
    case 2: c = {p, v, t}; break;
    case 3: c = {p, q, v}; break;
    case 4: c = {t, p, v}; break;
    default: c = {v, p, q}; break;
  }
  return {colourValuesUnit(c.r), colourValuesUnit(c.g), colourValuesUnit(c.b)};
}

// ---- Lab ---------------------------------------------------------------------------------------

VXMLab labFromRGB(double r, double g, double b) {
  const double R = colourValuesLinear(r), G = colourValuesLinear(g), B = colourValuesLinear(b);
  // X and Z are divided by the D50 white's values; the Y row already sums to 1. White thus gives 1
  // for all three, hence L 100 with a and b 0.
  const double X = (0.4360747 * R + 0.3850649 * G + 0.1430804 * B) / 0.96422;
  const double Y = 0.2225045 * R + 0.7168786 * G + 0.0606169 * B;
  const double Z = (0.0139322 * R + 0.0971045 * G + 0.7141733 * B) / 0.82521;
  const double fx = colourValuesLabF(X), fy = colourValuesLabF(Y), fz = colourValuesLabF(Z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

VXMColorValue rgbFromLab(double L, double a, double b) {
  // Undoes the last line of labFromRGB, so the constants in both must stay in step.
  const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  const double X = colourValuesLabFInverse(fx) * 0.96422, Y = colourValuesLabFInverse(fy),
               Z = colourValuesLabFInverse(fz) * 0.82521;
  const double R = 3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z;
  const double G = -0.9787684 * X + 1.9161415 * Y + 0.033454 * Z;
  const double B = 0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z;
  return {colourValuesCompanded(R), colourValuesCompanded(G), colourValuesCompanded(B)};
}

// ---- CMYK ----------------------------------------------------------------------------------------

VXMCMYK cmykFromRGB(double r, double g, double b) {
  const int64_t R = colourValuesThousandths(r), G = colourValuesThousandths(g), B = colourValuesThousandths(b);
  // Ten bits a channel keep the fields apart: (1, 0.5, 0) packs 1000, 500 and 0.
  const uint64_t key = uint64_t(R) << 20 | uint64_t(G) << 10 | uint64_t(B);
  return colourValuesToCMYK().get(key, [&] {
    double out[4] = {0, 0, 0, 0};
    // Converts the quantised values, not the caller's, so the cached answer does not depend on
    // which of several near-equal colours came first.
    VXMColorBridge::cmykForRGB(R / 1000.0, G / 1000.0, B / 1000.0, out);
    return VXMCMYK{out[0], out[1], out[2], out[3]};
  });
}

VXMColorValue rgbFromCMYK(double c, double m, double y, double k) {
  const int64_t C = colourValuesThousandths(c), M = colourValuesThousandths(m), Y = colourValuesThousandths(y),
                K = colourValuesThousandths(k);
  // Widened before shifting, since cyan's field reaches beyond 32 bits.
  const uint64_t key = uint64_t(C) << 30 | uint64_t(M) << 20 | uint64_t(Y) << 10 | uint64_t(K);
  return colourValuesToRGB().get(key, [&] {
    double out[3] = {0, 0, 0};
    VXMColorBridge::displayRGBForCMYK(C / 1000.0, M / 1000.0, Y / 1000.0, K / 1000.0, out);
    return VXMColorValue{out[0], out[1], out[2]};
  });
}

VXMCMYKConversionCounts cmykConverterCalls() {
  // The two counters are read one after the other, so they are not a single snapshot while other
  // threads convert.
  return {colourValuesToCMYK().misses.load(), colourValuesToRGB().misses.load()};
}

// ---- axes ------------------------------------------------------------------------------------------

const char* rawValue(VXMColorAxis axis) {
  switch (axis) {
    case VXMColorAxis::hue: return "hue";
    case VXMColorAxis::sat: return "sat";
    case VXMColorAxis::bri: return "bri";
    case VXMColorAxis::red: return "red";
    case VXMColorAxis::green: return "green";
    case VXMColorAxis::blue: return "blue";
    case VXMColorAxis::labL: return "labL";
    case VXMColorAxis::labA: return "labA";
    case VXMColorAxis::labB: return "labB";
  }
  // Reached only by a value outside the enumeration; VXMAxisSpec::of falls back to hue as well.
  return "hue";
}

std::optional<VXMColorAxis> colorAxisFromRaw(std::string_view raw) {
  // Compares against rawValue itself, so the two directions cannot drift apart.
  for (VXMColorAxis axis : kAllColorAxes)
    if (raw == rawValue(axis)) return axis;
  return std::nullopt;
}

VXMAxisSpec VXMAxisSpec::of(VXMColorAxis axis, double hue, double sat, double bri,
                            const std::optional<VXMLab>& labOverride) {
  const VXMColorValue rgb = rgbFromHSB(hue, sat, bri);
  // An override keeps Lab values that lie outside sRGB, which could not be recovered from the
  // clamped RGB colour.
  const VXMLab lab = labOverride ? *labOverride : labFromRGB(rgb.r, rgb.g, rgb.b);
  const VXMRange unit{0, 1}, degrees{0, 360}, lightness{0, 100}, opponent{-128, 127};
  // Each row lists the values as fixed, x, y and then their ranges in the same order. For sat, x
  // is the hue, so its range is degrees.
  switch (axis) {
    case VXMColorAxis::hue: return {axis, hue, sat, bri, degrees, unit, unit, colourValuesMakeHue};
    case VXMColorAxis::sat: return {axis, sat, hue, bri, unit, degrees, unit, colourValuesMakeSat};
    case VXMColorAxis::bri: return {axis, bri, hue, sat, unit, degrees, unit, colourValuesMakeBri};
    case VXMColorAxis::red: return {axis, rgb.r, rgb.b, rgb.g, unit, unit, unit, colourValuesMakeRed};
    case VXMColorAxis::green: return {axis, rgb.g, rgb.b, rgb.r, unit, unit, unit, colourValuesMakeGreen};
    case VXMColorAxis::blue: return {axis, rgb.b, rgb.r, rgb.g, unit, unit, unit, colourValuesMakeBlue};
    case VXMColorAxis::labL: return {axis, lab.L, lab.a, lab.b, lightness, opponent, opponent, colourValuesMakeLabL};
    case VXMColorAxis::labA: return {axis, lab.a, lab.b, lab.L, opponent, opponent, lightness, colourValuesMakeLabA};
    case VXMColorAxis::labB: return {axis, lab.b, lab.a, lab.L, opponent, opponent, lightness, colourValuesMakeLabB};
  }
  return {axis, hue, sat, bri, degrees, unit, unit, colourValuesMakeHue};
}

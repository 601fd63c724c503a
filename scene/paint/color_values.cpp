/*
 * Converts paint text to numeric colours and back. parse_color trims and lower-cases its input,
 * then tries hex digits, the rgb form and the name table in turn; the helpers and the table handle
 * lower case only and depend on that step. color_to_hex does the rounding and clamping that
 * parsing and colour arithmetic leave undone.
 */
#include "scene/paint/color_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <span>

#include "scene/core/css_color_names.h"

namespace svgscene {

const std::unordered_map<std::string, RGB>& named_colors() {
  static const std::unordered_map<std::string, RGB> table = [] {
    const std::span<const CssNamedColor> names = css_named_colors();
    std::unordered_map<std::string, RGB> m;
    m.reserve(names.size());
    // Each entry packs its channels as 0xRRGGBB: 0xFF8000 unpacks to 255, 128, 0.
    for (const CssNamedColor& e : names)
      m.emplace(e.name, RGB{double(e.rgb >> 16), double((e.rgb >> 8) & 0xff), double(e.rgb & 0xff)});
    return m;
  }();
  return table;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool all_hex(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    if (hex_value(s[i]) < 0) return false;
  return true;
}

bool c_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The three integers of "rgb(" / "rgba(" text (lower-cased); false when the
// form is not met.
bool functional(const std::string& s, RGB& out) {
  if (s.compare(0, 3, "rgb") != 0) return false;
  size_t i = s.size() > 3 && s[3] == 'a' ? 4 : 3;
  if (i >= s.size() || s[i] != '(') return false;
  ++i;
  double comp[3];
  for (int k = 0; k < 3; ++k) {
    while (i < s.size() && c_space(s[i])) ++i;
    if (k > 0) {
      // Commas are required, so "rgb(1 2 3)" fails here, as does a "%" or "." after the first or
      // second number.
      if (i >= s.size() || s[i] != ',') return false;
      ++i;
      while (i < s.size() && c_space(s[i])) ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    // Digits accumulate in a double: an overlong run saturates to infinity
    // instead of overflowing an integer.
    double v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    comp[k] = v;
  }
  // Written only on success, so a failed match leaves out unchanged.
  out = {comp[0], comp[1], comp[2]};
  return true;
}

}  // namespace

std::optional<RGB> parse_color(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && c_space(text[b])) ++b;
  while (e > b && c_space(text[e - 1])) --e;
  std::string s = text.substr(b, e - b);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s.empty() || s == "none" || s.compare(0, 4, "url(") == 0) return std::nullopt;
  if (s[0] == '#' && s.size() == 4 && all_hex(s, 1))
    return RGB{hex_value(s[1]) * 17.0, hex_value(s[2]) * 17.0, hex_value(s[3]) * 17.0};
  // Other hex lengths, such as "#rrggbbaa", fall through to the name lookup and yield nothing.
  if (s[0] == '#' && s.size() == 7 && all_hex(s, 1))
    return RGB{hex_value(s[1]) * 16.0 + hex_value(s[2]), hex_value(s[3]) * 16.0 + hex_value(s[4]),
               hex_value(s[5]) * 16.0 + hex_value(s[6])};
  RGB rgb;
  if (functional(s, rgb)) return rgb;
  const auto& names = named_colors();
  auto it = names.find(s);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::string color_to_hex(const RGB& c) {
  auto channel = [](double v) {
    const double r = std::floor(v + 0.5);
    // The negated comparison also catches NaN, and both limits apply before the cast, because
    // converting an out-of-range double to int is undefined.
    if (!(r >= 0)) return 0;  // negative or not a number
    return r > 255 ? 255 : static_cast<int>(r);
  };
  // Exactly "#", six digits and the terminator; clamped channels never need more than two digits
  // each.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
  return buf;
}

}  // namespace svgscene

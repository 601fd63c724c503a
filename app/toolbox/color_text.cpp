#include "app/toolbox/color_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/fields/numeric_input.h"

namespace {

int colorTextHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number of characters (code points) of UTF-8 text.
size_t colorTextCharacters(std::string_view text) {
  size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view colorTextTrimmed(std::string_view text, bool anyWhiteSpace) {
  auto blank = [anyWhiteSpace](char c) {
    return anyWhiteSpace ? std::isspace(static_cast<unsigned char>(c)) != 0 : (c == ' ' || c == '\t');
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A scanner's hex number: white space skipped, "0x" allowed, the longest run of digits.
uint64_t colorTextScanHex(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      colorTextHexDigit(text[i + 2]) >= 0)
    i += 2;
  uint64_t v = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int d = colorTextHexDigit(text[i]);
    if (d < 0) break;
    if (v > (UINT64_MAX >> 4)) overflow = true;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return overflow ? UINT64_MAX : v;
}

double colorTextUnit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

VXMRGBFractions rgbFromHex(std::string_view text) {
  text = colorTextTrimmed(text, false);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const uint64_t v = colorTextScanHex(text);
  const size_t n = colorTextCharacters(text);
  if (n == 3)
    return {colorTextUnit(double((v >> 8) & 0xF) / 15), colorTextUnit(double((v >> 4) & 0xF) / 15),
            colorTextUnit(double(v & 0xF) / 15)};
  if (n == 8)
    return {colorTextUnit(double((v >> 24) & 0xFF) / 255), colorTextUnit(double((v >> 16) & 0xFF) / 255),
            colorTextUnit(double((v >> 8) & 0xFF) / 255)};
  return {colorTextUnit(double((v >> 16) & 0xFF) / 255), colorTextUnit(double((v >> 8) & 0xFF) / 255),
          colorTextUnit(double(v & 0xFF) / 255)};
}

std::string hexStringFromRGB(double r, double g, double b) {
  char out[16];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", static_cast<unsigned>(std::lround(r * 255)),
                static_cast<unsigned>(std::lround(g * 255)), static_cast<unsigned>(std::lround(b * 255)));
  return out;
}

std::string colorTextToHex(std::string_view text) {
  text = colorTextTrimmed(text, true);
  if (text.empty()) return "#000000";
  if (text.front() == '#') {
    const VXMRGBFractions c = rgbFromHex(text);
    return hexStringFromRGB(c.r, c.g, c.b);
  }
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("rgb", 0) != 0) return "#000000";
  // The pieces between "(", ")" and ","; the ones that read whole as numbers count.
  std::vector<double> numbers;
  std::string piece;
  auto take = [&numbers, &piece] {
    const std::optional<double> v = parseDoubleCLocale(colorTextTrimmed(piece, true));
    piece.clear();
    if (v && std::isfinite(*v)) numbers.push_back(*v);
  };
  for (char c : text) {
    if (c == '(' || c == ')' || c == ',') {
      take();
    } else {
      piece += c;
    }
  }
  take();
  if (numbers.size() < 3) return "#000000";
  return hexStringFromRGB(colorTextUnit(numbers[0] / 255), colorTextUnit(numbers[1] / 255),
                          colorTextUnit(numbers[2] / 255));
}

/*
 * Converts between the dash cells' texts and comma-joined patterns. Cell input is handled
 * leniently, dropping what does not parse, while the selection's text is rejected whole if one
 * piece is not a number. An empty string means a solid stroke and is distinct from the empty
 * optional, which means the text could not be read.
 */
#include "palettes/objects/dash_pattern.h"

#include <cctype>
#include <cmath>
#include <map>
#include <vector>

#include "app/fields/numeric_input.h"
#include "palettes/objects/stepper_field_model.h"

namespace vxm::palettes {
namespace {

std::string dashPatternTrimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

const std::map<std::string, std::string, std::less<>>& dashPresets() {
  static const std::map<std::string, std::string, std::less<>> presets = {
      {"\u2014", ""},
      {"...", "2,2"},
      {"- -", "5,5"},
      {"-\u00B7-", "5,2,2,2"},
      {"-\u00B7\u00B7-", "5,2,2,2,2,2"},
  };
  return presets;
}

}  // namespace

std::string dashPatternText(const VXMDashCells& cells) {
  std::string out;
  for (const std::string& cell : cells) {
    std::string t = cell;
    // A decimal comma must become a point here, because the comma is the separator in the result.
    for (char& c : t)
      if (c == ',') c = '.';
    const std::optional<double> v = parseDoubleCLocale(dashPatternTrimmed(t));
    if (!v || !std::isfinite(*v) || !(*v > 0)) continue;
    if (!out.empty()) out += ',';
    out += plainNumberText(*v);
  }
  return out;
}

std::optional<std::string> normalizedDashPattern(std::string_view text) {
  const std::string trimmed = dashPatternTrimmed(text);
  if (trimmed.empty()) return std::string();
  const auto& presets = dashPresets();
  // Presets are matched before splitting, since "- -" holds a space and would otherwise break into
  // two pieces that are not numbers.
  if (auto it = presets.find(trimmed); it != presets.end()) return it->second;
  std::string lower = trimmed;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "none") return std::string();
  std::vector<double> numbers;
  std::string piece;
  // Adds the collected piece to the numbers. An empty piece succeeds and adds nothing, so "5, 2"
  // with its comma and space still gives two numbers.
  auto take = [&]() -> bool {
    const std::string p = dashPatternTrimmed(piece);
    piece.clear();
    if (p.empty()) return true;
    const std::optional<double> v = parseDoubleCLocale(p);
    if (!v || !std::isfinite(*v)) return false;
    numbers.push_back(*v);
    return true;
  };
  for (char c : trimmed) {
    if (c == ',' || c == ' ') {
      if (!take()) return std::nullopt;
    } else {
      piece += c;
    }
  }
  // The last piece has no separator after it and is taken here. A lone "," arrives with no numbers
  // and is rejected.
  if (!take() || numbers.empty()) return std::nullopt;
  bool positive = false;
  // One positive number keeps the whole list, zeros included: "0,4" stays "0,4", while "0,0"
  // becomes solid.
  for (double v : numbers) positive = positive || v > 0;
  if (!positive) return std::string();
  std::string out;
  for (double v : numbers) {
    if (!out.empty()) out += ',';
    out += plainNumberText(v);
  }
  return out;
}

VXMDashCells dashCellsOfPattern(const std::string& pattern) {
  VXMDashCells cells;
  size_t index = 0, start = 0;
  while (start <= pattern.size() && index < cells.size()) {
    const size_t comma = pattern.find(',', start);
    const std::string piece = pattern.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Empty pieces use up no cell, so "5,,2" fills the first two cells with 5 and 2.
    if (!piece.empty()) cells[index++] = piece;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return cells;
}

}  // namespace vxm::palettes

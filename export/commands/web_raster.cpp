/*
 * Works on SVG text by plain string search, without parsing it. artwork_size reads a size,
 * web_raster_sizes turns a size and scale into whole-number sides, and web_raster_page wraps the
 * markup that sized_svg_markup has resized. The functions share no state and depend on no call
 * order. Input that does not fit gives a fallback or no value.
 */
#include "export/commands/web_raster.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/engine/svg_export.h"

namespace vxm_export {

namespace {

// The value of the first name="…" (double quotes only) in the text.
std::optional<std::string_view> web_raster_attribute(std::string_view text, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // The view runs on to the end of the text, not to the closing quote, so callers must find the
  // end of the value themselves.
  return text.substr(at + key.size());
}

std::optional<double> web_raster_leading_number(std::string_view value) {
  size_t n = 0;
  while (n < value.size() && ((value[n] >= '0' && value[n] <= '9') || value[n] == '.')) ++n;
  if (n == 0) return std::nullopt;
  const std::string digits(value.substr(0, n));
  char* end = nullptr;
  const double parsed = std::strtod(digits.c_str(), &end);
  // The scan accepts any mix of digits and points, so strtod must use all of it: "612pt" gives
  // 612, "1.2.3" gives none.
  if (end != digits.c_str() + digits.size()) return std::nullopt;
  return parsed;
}

std::optional<double> web_raster_number(const std::string& piece) {
  char* end = nullptr;
  const double parsed = std::strtod(piece.c_str(), &end);
  if (piece.empty() || end != piece.c_str() + piece.size() || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

std::string web_raster_g(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Removes every name="…" stretch from the tag.
void web_raster_drop_attribute(std::string& tag, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key)) {
    const size_t close = tag.find('"', at + key.size());
    // Without a closing quote nothing is erased, and the same match would be found forever.
    if (close == std::string::npos) break;
    tag.erase(at, close + 1 - at);
  }
}

std::optional<int> web_raster_side(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double rounded = std::max(1.0, std::round(v));
  // The limit is checked while the value is still a double, so the cast to int stays in range.
  if (rounded > svg_export::kMaxRasterSide) return std::nullopt;
  return int(rounded);
}

}  // namespace

ArtworkSize artwork_size(std::string_view svg) {
  const auto width = web_raster_attribute(svg, "width"), height = web_raster_attribute(svg, "height");
  const std::optional<double> w = width ? web_raster_leading_number(*width) : std::nullopt;
  const std::optional<double> h = height ? web_raster_leading_number(*height) : std::nullopt;
  if (w && h && *w > 0 && *h > 0) return {*w, *h};
  if (const auto box = web_raster_attribute(svg, "viewBox")) {
    const std::string_view value = box->substr(0, box->find('"'));
    std::vector<double> numbers;
    std::string piece;
    // The loop runs one step past the end so that the last number, which no separator follows, is
    // also stored.
    for (size_t i = 0; i <= value.size(); ++i) {
      if (i == value.size() || value[i] == ' ' || value[i] == ',') {
        // A ", " pair leaves an empty piece between its two separators; it reads as no number and
        // is skipped.
        if (std::optional<double> n = web_raster_number(piece)) numbers.push_back(*n);
        piece.clear();
      } else {
        piece += value[i];
      }
    }
    if (numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0) return {numbers[2], numbers[3]};
  }
  return {612, 792};
}

std::string sized_svg_markup(std::string_view svg, double width, double height) {
  const size_t open = svg.find("<svg");
  if (open == std::string_view::npos) return std::string(svg);
  const size_t close = svg.find('>', open);
  if (close == std::string_view::npos) return std::string(svg);
  std::string tag(svg.substr(open, close + 1 - open));
  // Only a copy of the root tag is edited, so sizes on the elements inside it stay.
  web_raster_drop_attribute(tag, "width");
  web_raster_drop_attribute(tag, "height");
  tag.replace(0, 4, "<svg width=\"" + web_raster_g(width) + "\" height=\"" + web_raster_g(height) + "\"");
  return tag + std::string(svg.substr(close + 1));
}

std::optional<WebRasterSizes> web_raster_sizes(double width, double height, double scale) {
  const std::optional<int> cw = web_raster_side(width), ch = web_raster_side(height);
  if (!cw || !ch) return std::nullopt;
  // The picture is scaled from the rounded page side: width 100.4 at scale 2 gives 100 and 200,
  // not 201.
  const std::optional<int> pw = web_raster_side(scale * *cw), ph = web_raster_side(scale * *ch);
  if (!pw || !ph) return std::nullopt;
  return WebRasterSizes{*cw, *ch, *pw, *ph};
}

std::string web_raster_page(std::string_view svg, int cssWidth, int cssHeight) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
         "html,body{margin:0;padding:0;background:transparent}svg{display:block}</style></head><body>" +
         sized_svg_markup(svg, cssWidth, cssHeight) + "</body></html>";
}

}  // namespace vxm_export

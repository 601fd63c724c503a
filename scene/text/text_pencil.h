// The text pencil: how much of a text fits along a freehand stroke (a
// slice), sizes and colours that follow the drawing speed, and the commit of
// a slice as a guide path with a text on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"

namespace svgscene {

// The speed profile of one stroke.
struct TextPencilSpeed {
  bool sizeBySpeed = false;
  bool colorBySpeed = false;
  std::vector<double> distances;  // arc length at each sample, the first 0
  std::vector<double> speeds;     // speed at each sample
  double speedRef = 400;          // the speed of scale 1 and of the middle colour
  double minScale = 0.6;
  double maxScale = 2.5;
  double speedRatio = 3;  // how many times faster or slower than speedRef gives the full effect
  int32_t smoothing = 2;  // half-width of the moving average over samples
  std::string slowColor = "#000000";
  std::string fastColor = "#FF3B30";
};

struct TextPencilOptions {
  bool perWord = false;   // cut slices only between words
  bool spread = false;    // stretch a slice over the whole stroke
  uint32_t startIndex = 0;  // where to restart once the cursor has run past the text
  TextPencilSpeed speed;
};

struct vxm_text_run {
  std::string text;
  double scale = 1;  // 1: the base size
  std::string fill;  // empty: the base fill
};

struct TextPencilSlice {
  uint32_t start = 0;  // grapheme index of the first grapheme
  uint32_t next = 0;   // grapheme index where the next slice starts
  uint32_t count = 0;  // graphemes in the slice; 0: nothing fits
  std::string text;
  double width = 0;
  double letterSpacing = 0;
  std::vector<vxm_text_run> runs;
  std::vector<double> scales;
  std::vector<std::string> fills;
};

struct TextPencilStyle {
  std::string fill, stroke, family;
  double size = 24;
  double letterSpacing = 0;
};

struct TextPencilResult {
  bool ok = false;
  uint64_t pathNid = 0, textNid = 0;
  std::string pathId, textId;
  std::string label;
};

// The slice of the text that fits a stroke of length strokeLength from the
// cursor: advances holds the base-size advance of each of the N graphemes,
// boundaries their N + 1 byte offsets. Empty (all zero) when the inputs do
// not match or nothing fits.
TextPencilSlice text_pencil_slice(std::string_view text, const std::vector<double>& advances,
                                  const std::vector<size_t>& boundaries, uint32_t cursor,
                                  const TextPencilOptions& options, double strokeLength);

// The scale for a speed: minScale at speedRatio times slower than speedRef
// or less, 1 at speedRef, maxScale at speedRatio times faster or more.
double text_pencil_size_factor(const TextPencilSpeed& speed, double s);
// The colour mix for a speed: 0 slow, 0.5 at speedRef, 1 fast.
double text_pencil_color_mix(const TextPencilSpeed& speed, double s);
// "#rrggbb" between two colours at mix m (0..1); empty when either does not parse.
std::string mix_hex_colors(std::string_view first, std::string_view second, double m);
// "#rgb", "#rrggbb" or "#rrggbbaa" (the "#" optional, spaces and tabs trimmed).
bool parse_hex_color(std::string_view text, int& red, int& green, int& blue);

// Inserts the guide path and the text on it under the parent at the index
// (the text right after the path) as one undo step "Text Pencil".
TextPencilResult text_pencil_commit(Scene& scene, uint64_t parentNid, size_t index, const std::string& pathData,
                                    const std::vector<vxm_text_run>& runs, const TextPencilStyle& style,
                                    const std::function<std::string()>& nextId, bool select);

}  // namespace svgscene

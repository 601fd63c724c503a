// Native line layout of area text: a story broken into lines inside one
// frame or a chain of frames (words, forced breaks inside long words,
// hyphenation, leading, paragraph spacing, vertical alignment, overflow and
// wrap exclusions). A pure computation: text is measured only through the
// caller's callback, and no scene node is read or written. Offsets are bytes
// of the UTF-8 text; lengths are the text element's user units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/text/area_para.h"

namespace svgscene {

// The base font of an area text, as CSS property texts.
struct AreaFont {
  std::string family = "sans-serif";
  double size = 16;
  std::string weight;
  std::string style;
  std::string letterSpacing;
  std::string wordSpacing;
  std::string variationSettings;
  std::string stretch;
  double hScale = 1.0;
  bool kern = true;
};

struct AreaInsets {
  double t = 0, r = 0, b = 0, l = 0;
};

struct AreaExclusion {
  double x = 0, y = 0, w = 0, h = 0;
};

struct AreaFrame {
  double x = 0, y = 0, w = 0, h = 0;
};

struct AreaAttrs {
  AreaFont font;
  double leading = 19.2;
  std::string align = "l";
  std::string vAlign = "top";
  double indentLeft = 0, indentRight = 0, indentFirst = 0;
  double spaceBefore = 0, spaceAfter = 0;
  double baseline = 0;
  bool hyphenate = false;
  AreaInsets insets;
  bool leadingAuto = false;
  std::vector<AreaParaOverride> paraOverrides;
  bool paragraphEngine = false;
  std::vector<AreaExclusion> exclusions;
};

// The effective style of one paragraph: the attributes with its override.
struct AreaParaStyle {
  std::string align;
  double indentLeft = 0, indentRight = 0, indentFirst = 0;
  double spaceBefore = 0, spaceAfter = 0;
  int32_t hyphenate = 0;
  double leading = 0;
  bool leadingAuto = false;
};

// One grapheme cluster of a measured string as the text engine answers it:
// its bytes, the x of its first glyph and the x where the next one begins.
struct AreaCluster {
  size_t start = 0, end = 0;
  double x0 = 0, x1 = 0;
};
using AreaClusterFn = std::function<std::vector<AreaCluster>(const std::string&, const AreaFont&)>;

// Advance width of a string in a font (0 for "").
using AreaMeasureFn = std::function<double(std::string_view, const AreaFont&)>;

// Callbacks for stories with character styles; usable only when both are
// set. Positions passed to them have offset added.
struct AreaStyleHooks {
  std::function<double(size_t, size_t, const AreaFont&)> measureRange;
  std::function<double(size_t, size_t, const AreaFont&)> maxFontSize;
  size_t offset = 0;
};

// One output line.
struct AreaTspan {
  double x = 0;
  double y = 0;  // baseline minus the attributes' baseline
  std::string anchor;  // "", "middle" or "end"
  std::string text;
  uint64_t start = 0, end = 0;
  double fontSize = 0;
  double lineHeight = 0;
  double justifyWidth = 0;
  bool hyphen = false;
};

struct AreaReflow {
  std::vector<AreaTspan> lines;
  uint64_t consumed = 0;
  bool overflow = false;
  bool empty = false;
};

struct AreaFrameLayout {
  std::string text;
  AreaReflow reflow;
};

struct AreaChainLayout {
  std::vector<AreaFrameLayout> frames;
  bool overflow = false;
};

// Lays text out in one frame.
AreaReflow layout_area(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs,
                       const AreaMeasureFn& measure, const AreaStyleHooks* hooks);
// Lays a story through a chain of frames, frame i with attrs[i]; the hooks
// serve the first frame only.
AreaChainLayout layout_area_chain(std::string_view text, const std::vector<AreaFrame>& frames,
                                  const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                  const AreaStyleHooks* hooks);

AreaParaStyle area_para_style(const AreaAttrs& attrs, size_t paragraph);

// The font's letter and word spacing in user units ("0.1em", "3pt", "2px",
// "normal").
double area_letter_spacing(const AreaFont& font);
double area_word_spacing(const AreaFont& font);

// The process-wide paragraph engine: lays a frame marked for it and answers
// true, or declines (false) and the native layout runs.
using AreaParagraphEngine = std::function<bool(std::string_view, const AreaFrame&, const AreaAttrs&,
                                               const AreaMeasureFn&, const AreaStyleHooks*, AreaReflow*)>;
// Installs the engine (an empty callback removes it). Called at start-up.
void set_area_paragraph_engine(AreaParagraphEngine engine);

// Rounded to the nearest hundredth, halves away from zero.
double round_hundredth(double v);

// Byte length of the UTF-8 character at i (1 for a stray or invalid byte;
// never past the end).
size_t utf8_step(std::string_view text, size_t i);

}  // namespace svgscene

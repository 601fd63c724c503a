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
  std::string_view text;  // the story from the frame's first character (a view of the caller's text)
  AreaReflow reflow;
};

struct AreaChainLayout {
  std::vector<AreaFrameLayout> frames;
  bool overflow = false;
};

// One placed line as the layout made it, with what the next line starts
// from. Offsets are bytes of the frame's text; y is the baseline before
// vertical alignment.
struct AreaLineState {
  size_t para = 0;  // paragraph of the frame's text
  size_t start = 0, next = 0, textEnd = 0;
  double y = 0, x = 0, right = 0, fontSize = 0, lh = 0;
  bool first = false;  // opens its paragraph
  bool last = false;   // ends its paragraph
  bool hyphen = false;
  bool clean = true;   // starts where the layout keeps no state across lines
};

// What a layout of a chain keeps so that the next one, after an edit, lays
// out only the lines near the edit.
struct AreaFrameMemo {
  size_t textStart = 0;  // story byte where the frame's text begins
  std::vector<AreaLineState> lines;
  size_t consumed = 0;
  size_t attemptNext = 0;  // the end of the line that did not fit
  bool overflow = false;
  double ascent = 0;
  bool opaque = false;  // laid out by the paragraph engine
};

struct AreaChainMemo {
  std::vector<AreaFrameMemo> frames;
  size_t storyLength = 0;
  bool valid = false;
};

// An edit since a memo was made: the old story's bytes [start, oldEnd)
// became the new story's bytes [start, newEnd); a style change of a range is
// an edit whose two ends are equal.
struct AreaStoryEdit {
  size_t start = 0, oldEnd = 0, newEnd = 0;
};

// Which lines of a frame a relayout made anew: lines [0, from) and the lines
// from toNew on are the memo's lines [0, from) and from toOld on (their
// offsets moved with the edit), drawn alike.
// Counts are of the frame's written lines (an empty frame writes one). After
// a full layout (AreaRelayoutStats::full) only textChanged holds.
struct AreaFrameChange {
  size_t from = 0, toNew = 0, toOld = 0;
  bool textChanged = true;  // the frame's text (the story from its start) changed
};

struct AreaRelayoutStats {
  size_t linesLaid = 0;
  bool full = false;
};

// Lays text out in one frame.
AreaReflow layout_area(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs,
                       const AreaMeasureFn& measure, const AreaStyleHooks* hooks);
// Lays a story through a chain of frames, frame i with attrs[i]; the hooks
// serve the first frame only. With a memo, receives what relayout_area_chain
// needs.
AreaChainLayout layout_area_chain(std::string_view text, const std::vector<AreaFrame>& frames,
                                  const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                  const AreaStyleHooks* hooks, AreaChainMemo* memo = nullptr);
// The same layout after an edit, from the memo of the layout before it over
// the same frames and attributes: lines are laid out again from the line
// before the edited word's line and only until the breaks fall back in step
// with the memo's (same frame, same start moved by the edit, same baseline);
// the answer equals what layout_area_chain gives. Paragraph counts that
// change under paragraph overrides, the paragraph engine or a memo that does
// not fit lay the whole chain out (stats->full). changes receives one entry
// per frame; memo receives the new memo (it may be the old one). Without
// allLines, a frame after the first whose lines all stay gets no lines (a
// caller that rewrites only changed lines needs none of them).
AreaChainLayout relayout_area_chain(std::string_view text, const std::vector<AreaFrame>& frames,
                                    const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                    const AreaStyleHooks* hooks, const AreaChainMemo& old, const AreaStoryEdit& edit,
                                    AreaChainMemo* memo, std::vector<AreaFrameChange>* changes,
                                    AreaRelayoutStats* stats = nullptr, bool allLines = true);

// Whether two attribute sets lay text out alike.
bool same_area_attrs(const AreaAttrs& a, const AreaAttrs& b);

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

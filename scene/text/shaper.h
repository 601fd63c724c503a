// Shaping of UTF-8 text on one line of unbounded width: the text is split by
// bidi level (ICU, base level left to right), by script and by font coverage
// (characters the font lacks take fallback faces from the font manager), each
// piece is shaped with HarfBuzz, and the runs reach a run handler in visual
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gfx/font.h"
#include "gfx/geometry.h"

namespace vxmfont {
class WebKitCompatFontMgr;
}

namespace svgscene {

// One shaped run as the handler is told of it.
struct ShapedRunInfo {
  const gfx::Font& font;  // the requested font, or it with a fallback typeface
  uint8_t bidiLevel = 0;  // odd: right to left
  gfx::Point advance;     // total advance of the run, y-down
  size_t glyphCount = 0;
  size_t utf8Begin = 0, utf8End = 0;  // the bytes of the text the run covers
};

// Where the shaper writes one run: glyphCount entries in each array given
// (offsets and clusters may be null). Positions are relative to `point`.
struct RunBuffer {
  uint16_t* glyphs = nullptr;
  gfx::Point* positions = nullptr;
  gfx::Point* offsets = nullptr;
  uint32_t* clusters = nullptr;  // byte offsets into the text shaped
  gfx::Point point;
};

// Receives the runs of one shaping call, in this order: beginLine, runInfo
// for every run, commitRunInfo, then runBuffer and commitRunBuffer for every
// run, commitLine.
class RunHandler {
 public:
  virtual ~RunHandler() = default;
  virtual void beginLine() {}
  virtual void runInfo(const ShapedRunInfo&) {}
  virtual void commitRunInfo() {}
  virtual RunBuffer runBuffer(const ShapedRunInfo& info) = 0;
  virtual void commitRunBuffer(const ShapedRunInfo& info) = 0;
  virtual void commitLine() {}
};

// Most bytes of text one call shapes; longer text is shaped up to the last
// whole character before the limit.
inline constexpr size_t kMaxShapedBytes = size_t(1) << 24;

class Shaper {
 public:
  explicit Shaper(std::shared_ptr<const vxmfont::WebKitCompatFontMgr> fontMgr);
  ~Shaper();
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;

  // Shapes the text with the font into the handler; with kern false the
  // OpenType kerning feature is off; with verticalForms the characters take
  // the forms the font has for upright characters of a vertical line (the
  // OpenType vertical alternates), still laid along a horizontal one; with
  // smallCaps the font's small capitals (OpenType smcp) stand for its small
  // letters; with spaced (letter spacing between the characters) the
  // optional ligatures are off, except in the scripts whose letters join,
  // which take no spacing; fontFeatures names further OpenType features,
  // comma-separated in HarfBuzz's syntax ("onum,-liga"). Safe to call from
  // several threads at once.
  // Nothing reaches the handler when the font has no typeface, the text is
  // empty, or HarfBuzz cannot read the font's program. Invalid UTF-8 shapes
  // as U+FFFD.
  void shape(const char* utf8, size_t bytes, const gfx::Font& font, bool kern, RunHandler& handler,
             bool verticalForms = false, bool smallCaps = false, bool spaced = false,
             std::string_view fontFeatures = {}) const;

  // Whether the typeface's glyph substitutions have the feature (tag as
  // four characters, "smcp").
  static bool has_substitution(const gfx::Typeface& typeface, const char tag[4]);
  // Whether HarfBuzz reads the typeface's program (it has glyphs).
  static bool readable(const gfx::Typeface& typeface);
  // The typeface's glyph for a code point through HarfBuzz's character map; 0 when none.
  static uint16_t nominalGlyph(const gfx::Typeface& typeface, uint32_t codePoint);

 private:
  std::shared_ptr<const vxmfont::WebKitCompatFontMgr> fontMgr_;
};

// The height above the alphabetic baseline of a baseline the font's
// OpenType BASE table gives (HarfBuzz): tag "ideo", "hang", "math", "idtp",
// ... for horizontal text, at the font's size; false when the table does not
// give it.
bool font_base_baseline(const gfx::Font& font, const char tag[4], double& height);

// The font's superscript (or subscript) offset from its OS/2 table, positive
// up for the superscript and down for the subscript, at the font's size;
// false when the table does not give it.
bool font_script_offset(const gfx::Font& font, bool superscript, double& offset);

// Whether the font holds colour bitmap glyphs in PNG (CBDT or sbix strikes).
bool font_has_png_glyphs(const gfx::Typeface& typeface);
// The PNG of a glyph from the font's largest strike that has one, and the
// box it fills in ems (y down, the pen's origin on the baseline); with sbix
// set when the picture is of an sbix strike. False when it has none.
bool font_png_glyph(const gfx::Typeface& typeface, uint32_t glyph, std::vector<uint8_t>& png, gfx::Rect& em,
                    bool& sbix);

// Byte offsets of the grapheme cluster boundaries of UTF-8 text (ICU): 0,
// every boundary inside the text, then its length. For empty text, {0}.
std::vector<size_t> grapheme_boundaries(const char* utf8, size_t bytes);

}  // namespace svgscene

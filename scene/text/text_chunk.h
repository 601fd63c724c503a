// Anchored stretches of styled text, as the renderer's text collection and
// canvas text editing build them for the text engine.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/paint.h"
#include "scene/text/text_engine.h"

namespace svgscene {

// The baseline a run's text is set on, at the chunk's baseline.
enum TextBaseline : int32_t {
  kBaselineAuto = 0,  // the font's own: alphabetic
  kBaselineAlphabetic = 1,
  kBaselineIdeographic = 2,
  kBaselineMiddle = 3,
  kBaselineCentral = 4,
  kBaselineMathematical = 5,
  kBaselineHanging = 6,
  kBaselineTextBeforeEdge = 7,
  kBaselineTextAfterEdge = 8,
};

// Bits of TextRun::decoration.
enum TextDecorationBits : int32_t { kUnderline = 1, kOverline = 2, kLineThrough = 4 };

// How one decoration line is painted: filled, then stroked (with its dash
// pattern in user units), as the element that declared the decoration paints.
struct DecorationPaint {
  bool hasFill = false;
  gfx::Paint fill;
  bool hasStroke = false;
  gfx::Paint stroke;
  std::vector<double> dashIntervals;
  double dashPhase = 0;
};

// One styled span of a chunk.
struct TextRun {
  std::string text;  // the span's characters, UTF-8, entities already decoded
  TextFont font;
  bool hasFill = false;
  gfx::Paint fill;
  bool hasStroke = false;
  gfx::Paint stroke;
  bool preserveSpace = false;    // xml:space="preserve" in force
  bool strokeFirst = false;      // paint-order puts the stroke under the fill
  int32_t decoration = 0;        // TextDecorationBits
  int32_t textTransform = 0;     // 0 none, 1 uppercase, 2 lowercase
  bool smallCaps = false;
  bool allSmallCaps = false;     // with smallCaps: the capitals too
  std::string fontFeatures;      // OpenType features on or off, as Shaper::shape reads them
  int32_t baselineShiftKind = 0;  // 0 none, 1 super, 2 sub, 3 baselineShift
  double baselineShift = 0;      // user units, positive moves up
  int32_t baseline = kBaselineAuto;  // TextBaseline
  double letterSpacing = 0;      // user units
  double wordSpacing = 0;        // user units
  // Per-character positioning: the pen moves by dx before the run, its
  // glyphs sit yOffset below the chunk's baseline (y down), and each glyph
  // turns by rotate degrees about its own origin.
  double dx = 0;
  double yOffset = 0;
  double rotate = 0;
  // The run starts at an absolute x or y: it is shaped apart from the run before.
  bool absolute = false;
  // Of text on a path: the pen jumps to this distance before the run (NaN: it goes on).
  double startAt = std::numeric_limits<double>::quiet_NaN();
  // In a vertical line: the characters stand upright, one em each down the
  // line, instead of lying on their sides.
  bool upright = false;
  // Characters that show nothing and take no room, yet keep the white space
  // on either side of them apart (the content of a textPath that has no
  // path: the text around it keeps a space on each side).
  bool hidden = false;
  // The neighbouring runs of one lengthGroup (0: none) are fitted to
  // textLength: by the space between their characters, or, with
  // lengthGlyphs, by stretching the glyphs too. An element with a textLength
  // around that one gives its group in outerLengths (innermost first); it
  // fits its runs after the inner groups, each inner group moving as one
  // character.
  int32_t lengthGroup = 0;
  double textLength = 0;
  bool lengthGlyphs = false;
  struct OuterLength {
    int32_t group = 0;
    double length = 0;
    bool glyphs = false;
  };
  std::vector<OuterLength> outerLengths;
  // The stroke's dash pattern in user units (empty: solid) and its phase.
  std::vector<double> dashIntervals;
  double dashPhase = 0;
  // The paints of the underline, overline and line-through (in the order of
  // their bits); without them the lines take the colour of the run's fill,
  // else of its stroke, else black.
  std::shared_ptr<const std::array<DecorationPaint, 3>> decorationPaints;
};

// Text laid out from one anchor point on the baseline.
struct TextChunk {
  double x = 0, y = 0;
  int32_t anchor = 0;  // 0 start, 1 middle, 2 end
  // Set top to bottom: the line is laid out as a horizontal one and turned a
  // quarter clockwise about (x, y), so its characters lie on their sides.
  bool vertical = false;
  std::vector<TextRun> runs;
  // While collecting: a run with characters has set the anchor.
  bool anchorTaken = false;
  // The text before the chunk ended in white space (or there is none): white
  // space at the chunk's start collapses into it.
  bool afterSpace = true;
  // The chunk goes on from the one before it: it was opened by a position
  // across the line alone (a "y" without an "x" in a horizontal line), so it
  // starts where that one ends once laid out, its own x (along the line) a
  // placeholder until then.
  bool continues = false;
};

}  // namespace svgscene

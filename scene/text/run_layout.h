// The layout of one styled run on a straight line, shared by straight
// chunks and text on a path: white space, case transform, small capitals,
// shaping, letter and word spacing and baseline shift.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/font.h"
#include "gfx/glyph_run.h"

#include "scene/text/run_handlers.h"
#include "scene/text/text_chunk.h"

namespace svgscene {

struct LaidGlyph {
  uint16_t glyph = 0;
  double x = 0;          // shaped x plus the extra spacing before it
  double y = 0;          // shaped y (y-down)
  uint32_t run = 0;      // index into LaidRun::collected
  uint32_t cluster = 0;  // byte offset of its character in the laid text
  double gap = 0;        // letter and word spacing after it (on its cluster's last glyph)
};

struct LaidRun {
  bool visible = false;  // text is left after white-space handling
  gfx::Font font;        // the run's font at full size
  std::vector<CollectedRun> collected;
  std::vector<LaidGlyph> glyphs;
  double start = 0, end = 0;  // the run's span on the line
  double shift = 0;           // baseline shift, positive up (a run's yOffset included)
  double rotate = 0;          // each glyph's turn about its origin, degrees
  double scaleX = 1;          // the glyphs' horizontal stretch (a fitted textLength)
  double trailing = 0;        // the letter spacing after its last character, in `end`
};

// The runs' texts after SVG white-space handling (normalize_white_space,
// the flag set at the start of the chunk and carried from run to run).
std::vector<std::string> chunk_texts(const TextChunk& chunk);

// Lays a run out from pen position `pen`; text is the run's text from chunk_texts.
LaidRun layout_run(TextEngine& engine, const TextRun& run, const std::string& text, double pen);

// Two runs shape as one text: the same font, case, spacing and baseline
// shift, and no small capitals (their paints and per-character positions
// may differ).
bool shapes_alike(const TextRun& a, const TextRun& b);

// Lays every run of a chunk out from pen position `pen` (texts from
// chunk_texts), one LaidRun for each run. Neighbouring runs that shape alike
// are shaped as one text, so kerning, ligatures, the joining of cursive
// scripts and bidi reordering reach across their boundaries; each run then
// keeps the glyphs of its own characters, and its span on the line, moved
// by its own and the earlier runs' dx, its yOffset and its rotation. Runs of
// a length group are then fitted to their textLength, and what follows them
// moves by what that added.
// Letter spacing goes between characters: the chunk's span ends with its
// last character's advance, without spacing after it, unless spacingAtEnd
// (a line set along a path, whose last glyph's cell keeps its spacing).
std::vector<LaidRun> layout_chunk(TextEngine& engine, const TextChunk& chunk, const std::vector<std::string>& texts,
                                  double pen, bool spacingAtEnd = false);

// Where an upright character's origin lies down its em of a vertical line:
// the middle of the font's ascent-to-descent box sits at the em's middle.
double upright_lead(const gfx::Font& font);

// Fits each length group of a laid-out chunk to its textLength.
void fit_length_groups(const TextChunk& chunk, std::vector<LaidRun>& out);

// The chunk holds neighbouring runs that shape as one text.
bool has_joint_runs(const TextChunk& chunk, const std::vector<std::string>& texts);

// The chunk's horizontal and vertical scale: its first run's font hScale and
// vScale where positive and finite, else 1.
void chunk_scales(const TextChunk& chunk, double& h, double& v);

// A decoration line of a laid-out run, relative to the chunk start on the
// baseline, and its decoration bit.
struct DecorationRect {
  gfx::Rect rect;
  int32_t bit;
};

// Whether the typeface draws some glyphs in colour: SVG content, colour
// layers or bitmap pictures.
bool has_colour_glyphs(const gfx::Typeface* typeface);
// Draws glyph runs offset by origin. Glyphs with SVG content show it when
// filling, glyphs with colour layers their layers in palette colours, and
// colour bitmap glyphs their pictures; everything else draws as outlines.
// A dashed stroke strokes the dashes of the outlines.
void draw_blob(gfx::Canvas& canvas, const std::vector<gfx::GlyphRun>& blob, const gfx::Paint& paint,
               gfx::Point origin, bool filling, const TextRun& textRun);

// The decoration lines of a laid-out run in the order underline,
// line-through, overline. Each is centred on the position the font gives
// for it (the overline on the ascent).
std::vector<DecorationRect> decoration_rects(const TextRun& run, const LaidRun& laid);

// The paint for drawing under a canvas turned by m from the text's space:
// its shader (a gradient, a pattern) stays where the text's space puts it.
gfx::Paint in_turned_space(const gfx::Paint& paint, const gfx::Matrix& m);

// Paints a decoration line offset by origin with the paints of the element
// that declared it, or in the colour of the run's fill, else of its stroke,
// else black; turn is how the canvas is turned from the text's space.
void draw_decoration(gfx::Canvas& canvas, const TextRun& run, const DecorationRect& line, gfx::Point origin,
                     const gfx::Matrix& turn = gfx::Matrix());

// How high above the alphabetic baseline a TextBaseline of a font lies (the
// text drops by it to set that baseline on the chunk's): from the font's
// BASE table where it gives the baseline, else from its metrics (the hanging
// baseline at 0.8 of the ascent, the central one halfway between ascent and
// descent, the middle one at half the x-height, ...).
double baseline_drop(int32_t baseline, const gfx::Font& font);

// A run's baseline shift, positive up, with its font's metrics: super and
// sub by the font's superscript and subscript offsets (else half its
// height), a length as given, less the drop of the baseline it is set on.
double baseline_shift(const TextRun& run, const gfx::Font& font);

// Strokes a text outline with a stroke paint and a dash pattern (empty: solid).
void stroke_text_path(gfx::Canvas& canvas, const gfx::Path& path, const gfx::Paint& stroke,
                      const std::vector<double>& dashIntervals, double dashPhase);

}  // namespace svgscene

// Text elements in the renderer: the collection of a text element's content
// into anchored chunks of styled runs, the drawing of text elements, and
// the outline pieces that Create Outlines turns into paths.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/shader.h"
#include "scene/core/node.h"
#include "scene/render/style.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_path.h"

namespace svgscene {

struct Ctx;
class TextEngine;
struct TextPathGeom;
struct TextPathOpts;
struct TextPathGlyph;

// One outline of a text element: the text node whose characters made it (or
// none), its path data, and the palette fill and opacity of colour-font
// layers (empty for the text's own paint).
struct OutlinePiece {
  const Node* source = nullptr;
  std::string d;
  std::string fill;
  std::string fillOpacity;
};

// Appends the element's content to the chunks. Start with index −1 and the
// x and y at which the text begins; a new chunk starts where an element
// sets "x" or "y". Extra positions, dx, dy, rotate, textLength, textPath
// inside the text, tref and altGlyph add "text-advanced" and are ignored;
// tspans nested deeper than the renderer's tree depth add "nesting".
void collect_text_chunks(Ctx& ctx, const Node& el, const Style& style, std::vector<TextChunk>& chunks, int& index,
                         double& x, double& y, int depth = 0);
// Appends the content of the element's children begin to end (not
// included) as collect_text_chunks does, without reading the element's own
// positions: the content continues at index, x and y.
void collect_text_children(Ctx& ctx, const Node& el, const Style& style, std::vector<TextChunk>& chunks, int& index,
                           double& x, double& y, int depth, size_t begin, size_t end);
// The element has a textPath child.
bool has_text_path(const Node& el);
// Straight content of a text with paths, whose first run came from span
// source `firstSource` (when the context gathers them).
using StraightText = std::function<void(std::vector<TextChunk>& chunks, size_t firstSource)>;
// One textPath's content on its path; fills glyphs with the laid glyphs.
using TextOnPath = std::function<void(const TextChunk& chunk, const TextPathGeom& geom, const TextPathOpts& opts,
                                      std::vector<TextPathGlyph>& glyphs, size_t firstSource)>;
// Walks a text element that holds textPaths. Each textPath whose path is
// usable is laid on it; the content around them is set straight, before the
// first at x, y, after one from where its last glyph ends. A textPath whose
// path is missing or empty shows nothing.
void walk_text_with_paths(Ctx& ctx, const Node& el, const Style& style, double x, double y,
                          const StraightText& straight, const TextOnPath& onPath);
// Drops the white space that ends a text element's content (spaces, tabs,
// line feeds and carriage returns at the end of its last runs, up to a run
// that preserves its spaces), which SVG gives no room: anchored text whose source ends in a
// line break and indentation would otherwise sit off by a space.
void trim_text_end(std::vector<TextChunk>& chunks);
// The shader of a paint server for the text's paint box: a gradient (none,
// silently, without a box) or a pattern; none with "text-gradient" for any
// other element.
gfx::ShaderRef text_gradient_shader(Ctx& ctx, std::string_view id);
// The first position of an "x" or "y" list, with units and percentages of
// the basis; def when the attribute is absent, its leading number when the
// first item is no length.
double text_position(const Node& el, std::string_view name, LengthAxis axis, const LengthBasis& basis, double def);
// The attribute holds more than one number.
bool has_number_list(const Node& el, std::string_view name);

// Fills chain with the elements strictly between ancestor and descendant,
// outermost first; false when the descendant is not below the ancestor.
bool element_path_to(const Node& ancestor, const Node& descendant, std::vector<const Node*>& chain);

// The renderer's process-wide engine, made on first use; the second form
// answers it only when it is usable.
TextEngine& shared_text_engine();
TextEngine* shared_usable_text_engine();

// One straight line (chunk) of text as the renderer lays it out and draws
// it, in the text's user space: the chunk's anchor point, where the pen
// starts once the anchor is applied and how far it runs, and the band from
// top to bottom (from the baseline, y down, baseline shifts applied) of the
// runs that show characters (inked). The drawing stretches the line by the
// scales about (x, y); the other fields are before that stretch.
struct TextLine {
  double x = 0, y = 0;
  int32_t anchor = 0;
  double left = 0, width = 0;
  double top = 0, bottom = 0;
  bool inked = false;
  double hScale = 1, vScale = 1;
};
// The lines of chunks as collected (white space at the end trimmed), one per chunk.
std::vector<TextLine> text_lines(TextEngine& engine, const std::vector<TextChunk>& chunks);
// The chunks of a straight text element of the document as the renderer
// collects them for drawing: its style resolved from the root down, its
// position, white space handled and the end trimmed (the runs' paints left
// out: they do not move a glyph). False when the node is not a text
// element, holds a textPath or is not below the document's root.
bool text_element_chunks(const Node& document, const Node& text, std::vector<TextChunk>& chunks);

// The content of a text element's first textPath as the renderer lays it on
// the path: its chunk of runs (style resolved from the root, white space
// handled across the text, paints left out), the path and the options.
// False when the node is no text element, or its first textPath names no
// path with a length.
bool text_element_path_run(const Node& document, const Node& text, TextChunk& chunk, TextPathGeom& geom,
                           TextPathOpts& opts);
// A text element holding textPaths as the renderer lays it out: every
// textPath whose path is usable, in order, with its chunk, path, options and
// the glyphs laid on it, and the chunks of the straight content around them
// (the content after a textPath goes on from its last glyph). Paints are
// left out. False when the node is no text element or holds no textPath.
struct TextPathLaid {
  TextChunk chunk;
  TextPathGeom geom;
  TextPathOpts opts;
  std::vector<TextPathGlyph> glyphs;
};
bool text_element_path_layout(TextEngine& engine, const Node& document, const Node& text,
                              std::vector<TextPathLaid>& paths, std::vector<TextChunk>& straight);

// Draws a text element (parent style, world matrix including its own transform).
void draw_text(Ctx& ctx, const Node& el, const Style& parent, const Mat3& world);
// The box of a text element's laid-out lines as shown (each stretched by its
// scales), or of its glyph outlines on a path, in its user space (visible or
// not); empty without a text engine.
Rect text_element_box(Ctx& ctx, const Node& el, const Style& parent);

// The outlines of a text element as the renderer lays it out, for Create
// Outlines; empty when the node is not a text element, is hidden, or no
// engine is usable.
std::vector<OutlinePiece> text_outline_pieces(const Node& document, const Node& text);

}  // namespace svgscene

// The fonts the canvas measures drawing text with: a text element's font
// resolved along its ancestors, the font of one styled grapheme, the chunks
// of styled runs of a text and the run that flows along a textPath. Reads
// the scene only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/text/text_chunk.h"
#include "scene/text/text_path.h"

namespace svgscene {
struct Node;
class TextEngine;
}  // namespace svgscene

// Applies one element's own font properties (style declaration first, then
// the attribute) to a font and a text anchor (0 start, 1 middle, 2 end).
void vxm_apply_font_props(const svgscene::Node& el, svgscene::TextFont& font, int32_t& anchor);
// Applies the properties of every element from the root down to the node
// with nid (the node included); nothing when nid is not below root.
void vxm_resolve_font_chain(const svgscene::Node& root, uint64_t nid, svgscene::TextFont& font, int32_t& anchor);
// The same starting from the defaults (font and anchor are reset first).
void vxm_resolve_text_font(const svgscene::Node& root, uint64_t nid, svgscene::TextFont& font, int32_t& anchor);
// A copy of the base font with a grapheme's character style applied
// ("ff" family, "fs" size, "fw" weight, "fi" italic, "ts" tracking in 1/1000 em).
svgscene::TextFont vxm_font_for_char_style(const svgscene::TextFont& base,
                                           const std::map<std::string, std::string>& style);
bool vxm_text_font_equal(const svgscene::TextFont& a, const svgscene::TextFont& b);
// Groups the element's text into chunks of runs: a new chunk at every x or
// y; false for a textPath, tref or altGlyph inside. current is the index of
// the chunk being filled (-1 before the first); x and y run along.
bool vxm_gather_text_chunks(const svgscene::Node& el, const svgscene::TextFont& font, int32_t anchor,
                            std::vector<svgscene::TextChunk>& chunks, int64_t& current, double& x, double& y);
// The first element child named textPath (any case of its local name "textpath").
const svgscene::Node* vxm_first_text_path(const svgscene::Node& text);

// The run of a text element along its first textPath, as the renderer lays
// it on the path.
struct VXMTextPathRun {
  const svgscene::Node* textPath = nullptr;
  svgscene::TextPathGeom geom;
  svgscene::TextChunk chunk;
  svgscene::TextPathOpts opts;
  std::string content;       // the run texts joined
  svgscene::TextFont font;   // the first run's font
};
// False when the text has no textPath, its href names nothing, the path has
// no length, the engine is not usable or there is no text on it.
bool vxm_text_path_run(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine& engine,
                       VXMTextPathRun& out);

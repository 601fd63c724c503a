// Pattern fills and strokes: a small library of generated tiles (dots,
// stripes in three directions, grid, crosshatch, checker, a placed image),
// the description of a pattern as a cell plus simple elements, and the one
// command that stores it (or finds an identical pattern) and paints with it.
// A stored pattern is never edited; unreferenced patterns stay in defs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/paint/paint_server.h"

namespace svgscene {

// The generated tiles; any other value draws dots.
enum class PatternTileKind : int32_t {
  Dots = 0,
  StripesV = 1,
  StripesH = 2,
  StripesD = 3,
  Grid = 4,
  Crosshatch = 5,
  Checker = 6,
  Image = 7,
};

struct PatternTileSpec {
  int32_t kind = 0;          // PatternTileKind
  double size = 12;          // cell edge (all kinds but the image)
  std::string color;         // paint of the marks; empty means "#000000"
  std::string background;    // full-cell background; empty or "none" means none
  std::string href;          // image reference (image tile)
  double image_width = 0;    // cell of an image tile
  double image_height = 0;
};

// One element of a pattern's content before it exists in the scene.
struct TileElement {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool self_closing = true;
  std::string text;
};

struct PatternTile {
  bool ok = false;
  std::vector<TileElement> elements;  // bottom first
  double width = 0, height = 0;
  std::string error;
};

struct PatternSpec {
  double width = 0, height = 0;
  double x = 0, y = 0;
  std::string pattern_transform;  // empty writes none
  std::vector<TileElement> elements;
};

// The content of a tile. Refusals: "image tile needs href", "image tile
// needs width/height > 0".
PatternTile pattern_tile_markup(const PatternTileSpec& spec);
// A pattern of the tile, its cell the tile's unless width or height is given.
std::optional<PatternSpec> pattern_from_tile(const PatternTileSpec& spec, const std::string& pattern_transform,
                                             std::optional<double> width, std::optional<double> height, double x,
                                             double y);
// The unattached pattern element (userSpaceOnUse, no id).
Node build_pattern_element(const PatternSpec& spec);
// One "Fill Color" / "Stroke Color" step: stores the pattern under id unless
// an identical one with an id exists, paints the existing elements (a group's
// non-group elements; lines and polylines only when stroking), removes the
// listed attributes from the selected elements and selects them. Refusals,
// without a transaction: "empty selection", "pattern needs width/height > 0",
// "pattern needs content".
PaintServerResult apply_pattern(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                                const PatternSpec& spec, const std::string& id,
                                const std::vector<std::string>& clear_attrs);
// pattern_from_tile then apply_pattern; a tile that fails answers
// "malformed tile spec".
PaintServerResult set_pattern(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                              const PatternTileSpec& tile, const std::string& pattern_transform, const std::string& id,
                              const std::vector<std::string>& clear_attrs, double x, double y);

// The serialized element children of the node, joined with nothing between.
std::string children_markup(const Node& node);
// The nids of the non-group elements below the node, pre-order.
void collect_non_group_nids(const Node& node, std::vector<uint64_t>& out);

}  // namespace svgscene

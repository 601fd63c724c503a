// Mesh gradients as stored and edited: a "meshgradient" in defs (rows of
// "meshrow", each of "meshpatch" elements holding one self-closing "stop"
// per side not shared with an earlier patch: "path" "L x y" to the side's
// end corner, "stop-color" and, when not 1, "stop-opacity" of its start
// corner), painted with "url(#id)" like any paint server. Applying builds a
// regular grid over the first shape's own box and paints every selected
// element with it; reading and recolouring find the first element's mesh.
//
// Corners are numbered (row, column) from the top left; a mesh has (R + 1) x
// (C + 1) of them, R and C in 1..20. Readers take a corner from its first
// stop (the reading rule: stop k of a patch gives the start corner of side k,
// or k + 1 below the first row, when k > 0 or the patch is the first);
// recolouring writes every stop that starts at the corner, so a reader that
// takes the other copy sees the same colour.
//
// Colours are this code's own simple forms (mesh_normalize_color), not the
// general colour parser: colour words stay as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/paint/color_values.h"
#include "scene/paint/paint_server.h"

namespace svgscene {

class Scene;

struct MeshColor {
  std::string color = "#808080";
  double opacity = 1.0;
};

using MeshColorGrid = std::vector<std::vector<MeshColor>>;

struct MeshSpec {
  int32_t rows = 1;
  int32_t cols = 1;
  MeshColorGrid colors;  // colors[r][c] is corner (r, c); empty: the palette
  std::string seed;      // colour the palette is derived from
  std::string type = "bilinear";
  bool objectBoundingBox = false;
};

struct MeshApplyResult {
  bool ok = false;
  uint64_t nid = 0;   // the meshgradient
  std::string id;
  std::string error;  // "empty selection", "no element", "no bbox"
};

struct MeshInfo {
  bool found = false;
  int32_t target = 0;  // PaintTarget
  std::string type = "bilinear";
  bool objectBoundingBox = false;
  int32_t rows = 0;
  int32_t cols = 0;
  MeshColorGrid colors;  // (rows + 1) x (cols + 1)
};

// One "Fill Color" / "Stroke Color" step: a new mesh (id given) over the
// first element's own geometry box paints every existing element; the
// elements are selected. Refusals open no transaction.
MeshApplyResult apply_mesh(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                           const MeshSpec& spec, const std::string& id);
// The mesh painting the first element's fill or stroke attribute.
MeshInfo get_mesh(const Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target);
// "Mesh corner colour": the corner's stop-color (normalised) and, when given,
// its stop-opacity (clamped to 0..1; 1 removes it). False, nothing changed,
// when there is no mesh or no stop gives the corner.
bool set_mesh_corner(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target, int32_t row, int32_t col,
                     const std::string& css, std::optional<double> opacity);

// The unattached meshgradient (no id) over the box.
Node build_mesh_element(const MeshSpec& spec, const Rect& box);
// The corner colours of a spec: its grid when it covers every corner, else
// the four-corner palette (from the seed when it reads as a colour).
MeshColorGrid mesh_corner_colors(const MeshSpec& spec);
// The start and end corners (row, column) of a patch side: 0 top, 1 right,
// 2 bottom, 3 (and above) left.
std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> mesh_side_corners(int32_t side, int32_t i,
                                                                                       int32_t j);
// "#abc" and "#aabbcc" in lower case with six digits; "rgb(...)" with three
// digit runs as "#rrggbb" (each clamped to 255); any other text trimmed and
// unchanged; "#000000" for an empty one.
std::string mesh_normalize_color(std::string_view text);
// The three hex pairs after "#" of the normalised text (what each pair's
// leading hex digits read; none, or a pair past the end, reads 0). Never
// throws.
RGB mesh_parse_hex(std::string_view text);
// Whether a seed is long enough to read as a colour (its normalised text has
// at least five characters).
bool mesh_seed_readable(std::string_view seed);
// "#" and six lower-case hex digits, each channel rounded half up and
// clamped to 0..255.
std::string mesh_hex_color(const RGB& color);
// The element a "url(#id)" paint names (by the first id in pre-order); null
// when the text is no such reference.
const Node* resolve_paint_ref(const Node& root, std::string_view paint);
const Node* resolve_paint_ref(IdLookup& ids, std::string_view paint);
// Appends the element children with that local name.
void child_elements_named(const Node& node, std::string_view local, std::vector<const Node*>& out);
// The first nid that names an element; 0 when none.
uint64_t first_element_nid(const Scene& scene, const std::vector<uint64_t>& nids);

}  // namespace svgscene

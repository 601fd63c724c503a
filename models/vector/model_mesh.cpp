// Mesh gradients: apply, read back, the seed colour of a new mesh, one
// corner's colour, and the previews of every mesh-painted shape.
#include <cmath>
#include <nlohmann/json.hpp>

#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/paint/mesh_gradient.h"
#include "scene/paint/mesh_previews.h"

using nlohmann::json;
using svgscene::Node;

namespace {

// Any text other than "stroke" means the fill.
svgscene::PaintTarget paint_target(const std::string& target) {
  return target == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
}

// Clamped while still 64 bits wide, so a huge count cannot wrap when narrowed: 0 becomes 1 and 50
// becomes 20.
int32_t clamp_side(int64_t n) { return int32_t(std::clamp<int64_t>(n, 1, 20)); }

// The corner grid the palette sent: exactly rows + 1 rows of cols + 1
// objects, else empty (the mesh then takes its own colours).
svgscene::MeshColorGrid corner_grid(const json& colors, int32_t rows, int32_t cols) {
  // A mesh has one more line of corners than cells each way: 2 rows and 3 columns need 3 arrays of
  // 4 objects. One misfit discards the whole grid, so a partly filled one never reaches the mesh.
  svgscene::MeshColorGrid grid;
  if (!colors.is_array() || colors.size() != size_t(rows + 1)) return {};
  for (const json& row : colors) {
    if (!row.is_array() || row.size() != size_t(cols + 1)) return {};
    std::vector<svgscene::MeshColor> out;
    for (const json& corner : row) {
      if (!corner.is_object()) return {};
      svgscene::MeshColor c;
      // Both members are optional: one that is missing or of the wrong type keeps the value a new
      // MeshColor starts with.
      if (auto it = corner.find("color"); it != corner.end() && it->is_string()) c.color = it->get<std::string>();
      if (auto it = corner.find("opacity"); it != corner.end() && it->is_number()) c.opacity = it->get<double>();
      out.push_back(std::move(c));
    }
    grid.push_back(std::move(out));
  }
  return grid;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The "fill:" declaration of a style text, found at its start or after a
// blank or ";", up to the next ";".
std::string style_fill(const std::string& style) {
  // The colon in the search text keeps "fill-opacity:" out, and the check of the character before
  // keeps out longer names that end in "fill:". In "stroke:red; fill: blue ;opacity:1" the match
  // is at 12, the value runs from 17 to the next semicolon, and trimming leaves "blue".
  for (size_t at = style.find("fill:"); at != std::string::npos; at = style.find("fill:", at + 1)) {
    if (at != 0 && style[at - 1] != ' ' && style[at - 1] != ';') continue;
    const size_t from = at + 5;
    const size_t end = style.find(';', from);
    return trimmed(std::string_view(style).substr(from, end == std::string::npos ? std::string::npos : end - from));
  }
  return {};
}

bool is_shape(const Node& el) {
  switch (el.tag) {
    case svgscene::kTagPath:
    case svgscene::kTagRect:
    case svgscene::kTagCircle:
    case svgscene::kTagEllipse:
    case svgscene::kTagLine:
    case svgscene::kTagPolyline:
    case svgscene::kTagPolygon:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool VXMSkiaModel::masterApplyMesh(const VXMStrings& nids, const VXMOptString& target, int64_t rows, int64_t cols,
                                   const json& colors) {
  if (!target || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    svgscene::MeshSpec spec;
    spec.rows = clamp_side(rows);
    spec.cols = clamp_side(cols);
    // Checked against the clamped sides, not the requested ones: for 30 rows the side is 20, so a
    // grid of 31 rows does not fit the expected 21 and is dropped.
    spec.colors = corner_grid(colors, spec.rows, spec.cols);
    // The id for the mesh comes from the model's allocator and is drawn only once there is
    // something to paint.
    const std::string id = _nids->ids().next();
    dropPreview();
    return svgscene::apply_mesh(*_master, list, paint_target(*target), spec, id).ok;
  });
}

json VXMSkiaModel::masterGetMesh(const VXMStrings& nids, const VXMOptString& target) {
  if (!target || !_master) return nullptr;
  return vxm_guarded<json>(nullptr, [&]() -> json {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return nullptr;
    const svgscene::MeshInfo info = svgscene::get_mesh(*_master, list, paint_target(*target));
    if (!info.found) return nullptr;
    json grid = json::array();
    for (const auto& row : info.colors) {
      json out = json::array();
      // Writes the same rows of "color" and "opacity" objects that corner_grid reads, so an answer
      // can be handed back to masterApplyMesh with its rows and cols.
      for (const svgscene::MeshColor& c : row) out.push_back({{"color", c.color}, {"opacity", c.opacity}});
      grid.push_back(std::move(out));
    }
    return {{"target", *target},
            {"type", info.type},
            {"units", info.objectBoundingBox ? "objectBoundingBox" : "userSpaceOnUse"},
            {"rows", info.rows},
            {"cols", info.cols},
            {"colors", std::move(grid)}};
  });
}

// Answers a plain colour to start a mesh from, or "" when the first element found is no basic
// shape, has no area or is not painted with a plain colour.
std::string VXMSkiaModel::masterMeshSeedFill(const VXMStrings& nids) {
  if (!_master) return "";
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded<std::string>("", [&]() -> std::string {
    for (uint64_t nid : resolve(nids)) {
      const Node* el = std::as_const(scene).find(nid);
      if (!el || !el->is_element()) continue;
      // The first element decides.
      if (!is_shape(*el)) return "";
      const svgscene::Rect box = svgscene::path_bounds(svgscene::node_path(*el));
      // Both sides must be positive, so a horizontal line, whose height is 0, gives "". Written as
      // negations so that a NaN extent is refused too.
      if (!(box.xmax - box.xmin > 0) || !(box.ymax - box.ymin > 0)) return "";
      std::string fill = el->attr("fill");
      // The attribute is asked first and the style only when it is empty. With neither, black is
      // used, the initial fill in SVG; a fill inherited from a parent is not looked up.
      if (fill.empty()) fill = style_fill(el->attr("style"));
      if (fill.empty()) fill = "#000000";
      if (fill == "none" || fill == "transparent" || fill.starts_with("url(")) return "";
      return fill;
    }
    return "";
  });
}

bool VXMSkiaModel::masterSetMeshCorner(const VXMStrings& nids, const VXMOptString& target, int64_t row, int64_t col,
                                       const VXMOptString& css) {
  if (!css || !target || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    // The range is checked before the casts below, so an index beyond 32 bits is refused instead
    // of turning into another corner's.
    if (list.empty() || row < 0 || col < 0 || row > INT32_MAX || col > INT32_MAX) return false;
    dropPreview();
    return svgscene::set_mesh_corner(*_master, list, paint_target(*target), int32_t(row), int32_t(col), *css,
                                     std::nullopt);
  });
}

// Null means no drawing or an exception. The function that turns a mesh into an image text is
// passed in as an argument, and the scene call builds the JSON with it.
VXMOptString VXMSkiaModel::masterMeshPreviewsJSON() {
  if (!_master) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    return svgscene::mesh_previews_json(*_master, svgscene::mesh_png_data_uri);
  });
}

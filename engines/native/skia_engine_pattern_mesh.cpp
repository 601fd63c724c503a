// Pattern fills and mesh gradients: apply a pattern (a generated tile, or a
// tile of element descriptions) to the selection's fill or stroke, apply a
// mesh of corner colours, read the selection's mesh back and change one
// corner. Payloads are read leniently: an entry of another type takes its
// default; numbers that are not finite count as the model's refusal.
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

std::string text_entry(const VXMJSON& payload, const char* key, const char* fallback) {
  auto it = payload.find(key);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

double number_entry(const VXMJSON& payload, const char* key, double fallback) {
  auto it = payload.find(key);
  return it != payload.end() && it->is_number() ? it->get<double>() : fallback;
}

// A count: the number toward zero; the fallback for another type; none for
// a number that is not finite or does not fit 64 bits (nothing is made).
std::optional<int64_t> count_entry(const VXMJSON& payload, const char* key, int64_t fallback) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number()) return fallback;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
    return it->get<int64_t>();
  }
  const double v = std::trunc(it->get<double>());
  if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) return std::nullopt;
  return int64_t(v);
}

// The element descriptions of an element tile; empty unless "children" is a
// non-empty list of lists of texts.
std::vector<VXMStrings> pattern_children(const VXMJSON& payload) {
  auto it = payload.find("children");
  if (it == payload.end() || !it->is_array()) return {};
  std::vector<VXMStrings> out;
  for (const VXMJSON& element : *it) {
    if (!element.is_array()) return {};
    VXMStrings description;
    for (const VXMJSON& text : element) {
      if (!text.is_string()) return {};
      description.push_back(text.get<std::string>());
    }
    out.push_back(std::move(description));
  }
  return out;
}

// The corner colour rows of a mesh: a list of rows, each a list of objects;
// empty for anything else.
VXMJSON mesh_colours(const VXMJSON& payload) {
  auto it = payload.find("colors");
  if (it == payload.end() || !it->is_array()) return VXMJSON::array();
  for (const VXMJSON& row : *it) {
    if (!row.is_array()) return VXMJSON::array();
    for (const VXMJSON& corner : row)
      if (!corner.is_object()) return VXMJSON::array();
  }
  return *it;
}

const VXMJSON& object_or_empty(const VXMJSON& payload) {
  static const VXMJSON empty = VXMJSON::object();
  return payload.is_object() ? payload : empty;
}

}  // namespace

void VXMSkiaEngine::js_set_pattern_fill_a(const VXMJSON& payload, VXMDone done) {
  road(std::move(done), [this, payload](VXMDone done) {
    const VXMJSON& p = object_or_empty(payload);
    const std::string target = text_entry(p, "target", "fill");
    const std::vector<VXMStrings> children = pattern_children(p);
    if (!children.empty()) {
      // An element tile: no web twin.
      const double cellW = number_entry(p, "cellW", 0), cellH = number_entry(p, "cellH", 0);
      const std::string transform = text_entry(p, "patternTransform", "");
      const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
      if (selection.empty() || !std::isfinite(cellW) || !std::isfinite(cellH) ||
          !model().masterSetPatternChildren(children, selection, target, cellW, cellH, transform))
        return vxm_complete(done);
      return finishNativeEdit(selection, std::move(done));
    }
    const double size = number_entry(p, "size", 12);
    // A request with an image and no tile kind is an image tile (the
    // palettes' image patterns send none).
    const std::string tile = text_entry(p, "tile", p.contains("href") ? "image" : "dots");
    const double width = number_entry(p, "width", 0), height = number_entry(p, "height", 0);
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !std::isfinite(size) || !std::isfinite(width) || !std::isfinite(height) ||
        !model().masterSetPattern(selection, target, tile, text_entry(p, "color", "#000000"),
                                  text_entry(p, "background", ""), size, text_entry(p, "href", ""), width, height))
      return webEval("main.js_set_pattern_fill(" + vxm_js_payload(payload) + ")", std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::js_apply_mesh_gradient_a(const VXMJSON& payload, VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), std::string(), [this, payload](VXMCompletion<std::string> done) {
    const VXMJSON& p = object_or_empty(payload);
    const std::string target = text_entry(p, "target", "fill");
    const std::optional<int64_t> rows = count_entry(p, "rows", 2), cols = count_entry(p, "cols", 2);
    const VXMJSON colours = mesh_colours(p);
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !rows || !cols || !model().masterApplyMesh(selection, target, *rows, *cols, colours)) {
      return webEvalValue<std::string>("main.js_apply_mesh_gradient(" + vxm_js_payload(payload) + ")", std::move(done),
                                       std::string(), [](const VXMJSON& value) {
                                         return value.is_string() ? value.get<std::string>() : std::string();
                                       });
    }
    finishNativeEdit(selection, [done](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, std::string("mesh"));
    });
  });
}

void VXMSkiaEngine::js_get_mesh_gradient_a(const std::string& target, VXMCompletion<VXMOptJSON> done) {
  road<VXMOptJSON>(std::move(done), std::nullopt, [this, target](VXMCompletion<VXMOptJSON> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done, VXMOptJSON());
    VXMJSON mesh = model().masterGetMesh(selection, target);
    if (!mesh.is_object()) return vxm_complete(done, VXMOptJSON());
    vxm_complete(done, VXMOptJSON(std::move(mesh)));
  });
}

void VXMSkiaEngine::js_set_mesh_corner_color_a(int64_t row, int64_t column, const std::string& color,
                                               const std::string& target, VXMDone done) {
  road(std::move(done), [this, row, column, color, target](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterSetMeshCorner(selection, target, row, column, color)) {
      return webEval("main.js_set_mesh_corner_color(" + std::to_string(row) + ", " + std::to_string(column) + ", " +
                         jsQuoted(color) + ", " + jsQuoted(target) + ")",
                     std::move(done));
    }
    finishNativeEdit(selection, std::move(done));
  });
}

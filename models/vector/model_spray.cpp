// Spray strokes (and, once the eraser's geometry exists, erase strokes).
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/model_limits.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/spray.h"

using nlohmann::json;

namespace {

// The spray record from the parameter dictionary: numbers (strings for
// shape, origin and rotate) clamped as the tool expects; other values keep
// the defaults.
svgscene::SprayParams spray_params(const json& dict, std::optional<uint64_t>& seed) {
  svgscene::SprayParams p;
  if (!dict.is_object()) return p;
  auto number = [&](const char* key, double& out) {
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_number()) return false;
    out = it->get<double>();
    return std::isfinite(out);
  };
  auto text = [&](const char* key) -> std::string {
    auto it = dict.find(key);
    return it != dict.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  double v = 0;
  if (number("width", v) && v > 0) p.width = v;
  if (number("density", v)) p.density = int32_t(std::clamp(std::round(v), 1.0, double(kMaxSprayAttempts)));
  if (number("dotWidth", v)) p.dot_width = std::max(v, 0.25);
  if (number("dotVariance", v)) p.dot_variance = std::max(v, 0.0);
  if (number("opacity", v)) p.opacity = std::clamp(v, 0.05, 1.0);
  if (number("opacityVar", v)) p.opacity_var = std::clamp(v, 0.0, 1.0);
  if (number("edgeFade", v)) p.edge_fade = std::clamp(v, 0.0, 1.0);
  if (number("direction", v)) p.direction = v;
  if (number("spread", v)) p.spread = std::clamp(v, 1.0, 360.0);
  static const char* const kShapes[] = {"square", "triangle", "diamond", "star", "cross", "hexagon"};
  const std::string shape = text("shape");
  for (int i = 0; i < 6; ++i)
    if (shape == kShapes[i]) p.shape = svgscene::SprayShape(i + 1);
  const std::string origin = text("origin");
  p.origin = origin == "center" ? 1 : origin == "edges" ? 2 : 0;
  p.rotate = text("rotate") == "random" ? 1 : 0;
  if (number("seed", v) && v > 0) seed = v >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(v);
  return p;
}

}  // namespace

VXMOptString VXMSkiaModel::masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer,
                                             const json& params) {
  if (!_master || points.empty()) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const uint64_t target = vxm_resolve_layer(*_master, layer.value_or(""), _currentLayer);
    if (target == 0) return std::nullopt;
    std::optional<uint64_t> seed;
    const svgscene::SprayParams p = spray_params(params, seed);
    // Refused rather than left to fill memory: more tries than the budget.
    if (int64_t(points.size()) > kMaxSprayAttempts / p.density) return std::nullopt;
    const double width = p.width > 0 ? p.width : 10;
    const std::string colour = svgscene::spray_colour(_curShapeFill, _curShapeStroke);
    std::mt19937_64 gen(seed ? *seed : uint64_t(std::random_device{}()));
    const svgscene::SprayRandom random = [&gen] { return double(gen()) * 0x1p-64; };
    svgscene::SprayKeys used;
    std::vector<svgscene::SprayDot> dots;
    for (const VXMPoint& pt : points) svgscene::spray_dots(p, random, used, dots, pt.x, pt.y, width);
    if (dots.empty()) return std::nullopt;
    const svgscene::Node* group = _master->find(target);
    svgscene::IdAllocator ids(*_master);
    dropPreview();
    const svgscene::SprayResult r =
        svgscene::spray_stroke(*_master, target, group ? group->children.size() : 0, dots, colour, p.shape,
                               [&ids] { return ids.next(); }, p.opacity);
    if (!r.ok || r.nid == 0) return std::nullopt;
    const std::string text = textFor(r.nid);
    if (text.empty()) return std::nullopt;
    return text;
  });
}

VXMOptString VXMSkiaModel::masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer,
                                             double width) {
  return masterSprayStroke(points, layer, width > 0 ? json{{"width", width}} : json());
}

VXMOptString VXMSkiaModel::masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer) {
  return masterSprayStroke(points, layer, 0.0);
}

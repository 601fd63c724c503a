// Shapes by kind: one new shape from numbers rather than a drag (the
// shape-by-numbers command, scripts). js_create_shape_a is the work of
// js_create_shape_nid_a without its answer; js_create_shape_ex_a makes a
// rounded rectangle, a regular polygon or a star from named parameters.
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engines/native/skia_engine_road.h"

namespace {

double param(const std::map<std::string, double>& params, const char* key, double fallback) {
  auto it = params.find(key);
  return it == params.end() ? fallback : it->second;
}

bool all_finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// A count ("sides", "points") truncated toward zero; none when it is not
// finite or does not fit 64 bits (the model bounds what it builds).
std::optional<int64_t> count_param(const std::map<std::string, double>& params, const char* key, double fallback) {
  const double v = std::trunc(param(params, key, fallback));
  if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) return std::nullopt;
  return int64_t(v);
}

}  // namespace

void VXMSkiaEngine::js_create_shape_a(const std::string& kind, double x, double y, double width, double height,
                                      VXMDone done) {
  js_create_shape_nid_a(kind, x, y, width, height, [done = std::move(done)](VXMResult<std::string> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_create_shape_ex_a(const std::string& kind, const std::map<std::string, double>& params,
                                         double x, double y, VXMDone done) {
  road(std::move(done), [this, kind, params, x, y](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    // The polygon and the star start with a point straight up.
    constexpr double kUp = -std::numbers::pi / 2;
    VXMOptString nid;
    // Numbers that are not finite count as the model's refusal.
    if (kind == "roundedrect") {
      const double w = param(params, "w", 0), h = param(params, "h", 0), rx = param(params, "rx", 10);
      if (all_finite({x, y, w, h, rx})) nid = model().masterCreateRoundedRect(std::nullopt, x, y, w, h, rx);
    } else if (kind == "polygon") {
      const double r = param(params, "r", 0);
      const std::optional<int64_t> sides = count_param(params, "sides", 6);
      if (sides && all_finite({x, y, r})) nid = model().masterCreatePolygon(std::nullopt, x, y, r, *sides, kUp);
    } else if (kind == "star") {
      const double r1 = param(params, "r", 0), r2 = param(params, "r2", 0);
      const std::optional<int64_t> points = count_param(params, "points", 5);
      if (points && all_finite({x, y, r1, r2}))
        nid = model().masterCreateStar(std::nullopt, x, y, r1, r2, *points, kUp);
    }
    if (!nid || nid->empty()) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

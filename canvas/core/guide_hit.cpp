/*
 * Finds the guide nearest to a view position by measuring in view points. Each guide's ends go
 * through the layer's world transform and the camera, then are divided by the backing scale, so
 * the reach of a press stays the same at any zoom.
 */
#include "canvas/core/guide_hit.h"

#include <algorithm>
#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/structure/guides.h"

namespace {

constexpr double kHitPoints = 5;

double distanceToSegment(gfx::Point p, gfx::Point a, gfx::Point b) {
  const gfx::Point ab = b - a;
  const double len2 = gfx::Point::dot(ab, ab);
  // A guide whose ends practically coincide is measured as a point, which avoids dividing by a
  // length near zero.
  if (len2 <= 1e-12) return gfx::Point::distance(p, a);
  const double t = std::clamp(gfx::Point::dot(p - a, ab) / len2, 0.0, 1.0);
  return gfx::Point::distance(p, a + ab * t);
}

}  // namespace

bool vxmGuideHitAtView(const svgscene::Scene& scene, const gfx::Matrix& cam, double backingScale, VXMViewPoint at,
                       VXMGuideHit* out) {
  if (!(backingScale > 0) || !std::isfinite(backingScale)) return false;
  const svgscene::Node* layer = svgscene::find_guides_layer(scene);
  if (!layer || layer->attr("display") == "none") return false;
  const svgscene::Mat3 w = svgscene::world_transform(scene, layer->nid);
  auto toView = [&](double x, double y) {
    const svgscene::Point p = w.apply(x, y);
    const gfx::Point d = cam.mapPoint({p.x, p.y});
    return gfx::Point{d.x / backingScale, d.y / backingScale};
  };
  const gfx::Point p{at.x, at.y};
  const svgscene::Node* best = nullptr;
  double bestDist = 0;
  for (const svgscene::Node& g : layer->children) {
    if (!g.is_element()) continue;
    const std::string& kind = g.attr("data-vxm-guide");
    if (kind.empty() || g.attr("id").empty()) continue;
    const double d = distanceToSegment(p, toView(g.attr_num("x1", 0), g.attr_num("y1", 0)),
                                       toView(g.attr_num("x2", 0), g.attr_num("y2", 0)));
    // On equal distances the later guide wins, the one SVG paints on top.
    if (d <= kHitPoints && (!best || d <= bestDist)) {
      best = &g;
      bestDist = d;
    }
  }
  if (!best) return false;
  if (out) {
    out->id = best->attr("id");
    out->kind = best->attr("data-vxm-guide");
    // The coordinate is the attribute's own number, in the layer's units, not the mapped view
    // position.
    out->coord = best->attr_num(out->kind == "v" ? "x1" : "y1", 0);
  }
  return true;
}

/*
 * Works out which gradient an element is painted with, reads its geometry as numbers, and carries
 * points between gradient coordinates and the world for drawing, hit-testing and dragging handles.
 * A VXMGradSpace is built first, and both mappings refuse one whose ok is false. Edits are
 * computed in gradient coordinates, so a pointer's world position has to pass through
 * vxm_grad_from_world before vxm_grad_edit_for. The caller's VXMGradAxis is the one piece of state
 * carried from call to call.
 */
#include "canvas/core/gradient_coords.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <string_view>

#include "canvas/core/scene_support.h"
#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"
#include "scene/paint/paint_text.h"
#include "scene/structure/symbols.h"

namespace {

// The id a paint names by "url(#id)", else "".
std::string gradUrlId(const std::string& paint) {
  size_t p = 0;
  while (p < paint.size() && std::isspace(static_cast<unsigned char>(paint[p]))) ++p;
  // p is at most paint.size() here, which compare accepts, so an empty or blank paint simply fails
  // to match.
  if (paint.compare(p, 4, "url(") != 0) return {};
  const size_t hash = paint.find('#', p + 4), close = paint.find(')', p + 4);
  if (hash == std::string::npos || close == std::string::npos || hash > close) return {};
  // Starting after the hash drops an opening quote, and the loop below drops the closing one:
  // url("#a") yields a" and then a.
  std::string id = paint.substr(hash + 1, close - hash - 1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '"' || id.back() == '\'')) id.pop_back();
  return id;
}

// The attribute's leading number; a percentage is a fraction in
// bounding-box units. The default for an absent, unreadable or infinite one.
double gradNum(const svgscene::Node& g, const char* name, double fallback, bool bbox) {
  const svgscene::Attr* a = g.find_attr(name);
  if (!a) return fallback;
  const char* s = a->value.c_str();
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  // strtod also reads words such as inf and nan, hence the finite test. Other trailing text is
  // ignored: 12px gives 12, while 50% in box units gives 0.5.
  if (end == s || !std::isfinite(v)) return fallback;
  while (*end == ' ') ++end;
  return *end == '%' && bbox ? v / 100 : v;
}

std::string gradFmt(double v) { return svgscene::fmt_fixed5(v); }

}  // namespace

bool vxm_grad_of_element(const svgscene::Node& root, const svgscene::Node& el, VXMGradRef* out) {
  // Fill is tried first. A fill that names a missing element, or one that is not a gradient, does
  // not end the search: the stroke is still looked at.
  for (const char* target : {"fill", "stroke"}) {
    const std::string id = gradUrlId(el.attr(target));
    if (id.empty()) continue;
    const svgscene::Node* g = svgscene::find_element_by_id(root, id);
    if (!g) continue;
    const std::string_view local = svgscene::local_name(g->name);
    if (local != "linearGradient" && local != "radialGradient") continue;
    *out = {g->nid, local == "radialGradient" ? 1 : 0, target};
    return true;
  }
  return false;
}

bool vxm_grad_user_space(const svgscene::Node& g) {
  return g.attr("gradientUnits") == "userSpaceOnUse" && g.attr("gradientTransform").empty();
}

VXMGradGeom vxm_grad_geom(const svgscene::Node& g) {
  // Absent or unknown units count as box fractions.
  const bool bbox = g.attr("gradientUnits") != "userSpaceOnUse";
  VXMGradGeom out;
  out.x1 = gradNum(g, "x1", 0, bbox);
  out.y1 = gradNum(g, "y1", 0, bbox);
  out.x2 = gradNum(g, "x2", 1, bbox);
  out.y2 = gradNum(g, "y2", 0, bbox);
  out.cx = gradNum(g, "cx", 0.5, bbox);
  out.cy = gradNum(g, "cy", 0.5, bbox);
  out.r = gradNum(g, "r", 0.5, bbox);
  // The focal defaults are the centre just read, so cx and cy must be filled in before these.
  out.fx = gradNum(g, "fx", out.cx, bbox);
  out.fy = gradNum(g, "fy", out.cy, bbox);
  out.hadFocal = !g.attr("fx").empty() || !g.attr("fy").empty();
  return out;
}

VXMGradSpace vxm_grad_space(const svgscene::Node& el, bool userSpace) {
  VXMGradSpace s;
  s.userSpace = userSpace;
  if (userSpace) {
    s.ok = true;
    return s;
  }
  svgscene::Rect box;
  // Written as !(x > 0) so that a NaN size is refused too; vxm_grad_from_world divides by both
  // sizes.
  if (!vxm_shape_box(el, &box) || !(box.width() > 0) || !(box.height() > 0)) return s;
  s.box = box;
  s.m = svgscene::node_transform(el);
  if (std::fabs(s.m.determinant()) < 1e-12 || !s.m.invert(s.inv)) s.inv = {};
  s.ok = true;
  return s;
}

// With a box from x 10 and 200 wide, coordinate 0.25 lies at local x 60, which the element's
// transform then maps. The result can overflow after *world is written, so use it only when this
// returns true.
bool vxm_grad_to_world(const VXMGradSpace& s, svgscene::Point c, svgscene::Point* world) {
  if (!s.ok || !std::isfinite(c.x) || !std::isfinite(c.y)) return false;
  if (s.userSpace) {
    *world = c;
    return true;
  }
  *world = s.m.apply(s.box.xmin + c.x * s.box.width(), s.box.ymin + c.y * s.box.height());
  return std::isfinite(world->x) && std::isfinite(world->y);
}

bool vxm_grad_from_world(const VXMGradSpace& s, svgscene::Point w, svgscene::Point* coord) {
  if (!s.ok || !std::isfinite(w.x) || !std::isfinite(w.y)) return false;
  if (s.userSpace) {
    *coord = w;
    return true;
  }
  // The reverse order of vxm_grad_to_world: undo the transform first, then the box, so local x 60
  // becomes 0.25 again.
  const svgscene::Point l = s.inv.apply(w);
  *coord = {(l.x - s.box.xmin) / s.box.width(), (l.y - s.box.ymin) / s.box.height()};
  return std::isfinite(coord->x) && std::isfinite(coord->y);
}

std::vector<std::pair<std::string, svgscene::Point>> vxm_grad_handles(const VXMGradGeom& g, int type) {
  if (type == 1) return {{"c", {g.cx, g.cy}}, {"r", {g.cx + g.r, g.cy}}, {"f", {g.fx, g.fy}}};
  return {{"p1", {g.x1, g.y1}}, {"p2", {g.x2, g.y2}}};
}

std::string vxm_grad_hit_handle(const std::vector<std::pair<std::string, svgscene::Point>>& handles,
                                const VXMGradSpace& s, svgscene::Point world, double tol) {
  std::string hit;
  // Starting at tol with <= lets a handle exactly tol away count. When the focal point sits on the
  // centre, "f" is listed after "c" and takes the press.
  double best = tol;
  for (const auto& [name, c] : handles) {
    svgscene::Point w;
    if (!vxm_grad_to_world(s, c, &w)) continue;
    const double d = std::hypot(w.x - world.x, w.y - world.y);
    if (d <= best) best = d, hit = name;
  }
  return hit;
}

svgscene::GradientEdit vxm_grad_edit_for(const VXMGradGeom& g, int type, const std::string& key, VXMGradAxis& axis,
                                         svgscene::Point pos) {
  svgscene::GradientEdit e;
  if (type == 1) {
    if (key == "c") {
      e.cx = pos.x, e.cy = pos.y;
      // The focal point keeps its offset from the centre: cx 0.5 and fx 0.6, dragged to 0.3, give
      // fx 0.4. An unwritten one stays unset, as its default follows the centre.
      if (g.hadFocal) e.fx = pos.x - g.cx + g.fx, e.fy = pos.y - g.cy + g.fy;
    } else if (key == "r") {
      e.r = std::max(std::hypot(pos.x - g.cx, pos.y - g.cy), 0.001);
    } else {
      e.fx = pos.x, e.fy = pos.y;
    }
    return e;
  }
  // The key is ignored for a fresh axis. The first call puts both ends at pos; later ones move
  // only the end, so the same axis object must be passed throughout the drag.
  if (axis.fresh) {
    if (!axis.haveStart) axis.start = pos, axis.haveStart = true;
    e.x1 = axis.start.x, e.y1 = axis.start.y, e.x2 = pos.x, e.y2 = pos.y;
  } else if (key == "p1") {
    e.x1 = pos.x, e.y1 = pos.y;
  } else {
    e.x2 = pos.x, e.y2 = pos.y;
  }
  return e;
}

bool vxm_grad_edit_differs(const svgscene::GradientEdit& e, const svgscene::Node& g) {
  const std::pair<const char*, const std::optional<double>*> fields[] = {
      {"x1", &e.x1}, {"y1", &e.y1}, {"x2", &e.x2}, {"y2", &e.y2}, {"cx", &e.cx},
      {"cy", &e.cy}, {"r", &e.r},   {"fx", &e.fx}, {"fy", &e.fy}};
  // The comparison is of text, so a value spelled differently from gradFmt's output counts as a
  // change even when the numbers are equal.
  for (const auto& [name, v] : fields)
    if (v->has_value() && gradFmt(**v) != g.attr(name)) return true;
  return false;
}

// True when no present value is NaN or infinite; an edit with nothing set passes.
bool vxm_grad_edit_finite(const svgscene::GradientEdit& e) {
  for (const std::optional<double>* v : {&e.x1, &e.y1, &e.x2, &e.y2, &e.cx, &e.cy, &e.r, &e.fx, &e.fy})
    if (v->has_value() && !std::isfinite(**v)) return false;
  return true;
}

/*
 * Builds and maintains blend groups: a "g" element holding key shapes with generated in-between
 * paths among them. make_blend wraps the keys in a group, set_blend_steps changes the count, and
 * both call regenerate_blend_steps, which drops the old steps, describes each key as a BlendKey
 * and inserts interpolated paths between neighbours. release_blend discards the steps and moves
 * the keys back out. Generated paths carry a marker attribute, the only thing that tells them from
 * keys. Keys change parent through reparent_keep_world, so they stay where they were drawn.
 */
#include "scene/structure/blend.h"

#include <algorithm>
#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/paint/color_values.h"
#include "scene/render/style.h"
#include "scene/structure/groups.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// Keeps the count between 1 and kMaxBlendSteps and cuts fractions, so 2.9 gives 2. The range is
// checked before the cast because converting an out-of-range double to int is undefined.
int clamp_steps(double n) {
  if (!(n >= 2)) return 1;  // also not a number
  if (n > kMaxBlendSteps) return kMaxBlendSteps;
  return int(n);
}

// Any non-empty value counts as the marker that step_element writes. An element child without it
// is treated as a key.
bool is_step(const Node& n) { return n.is_element() && !n.attr("data-vxm-blendobj-step").empty(); }

bool trim_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trim4(std::string_view s) {
  while (!s.empty() && trim_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && trim_char(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The element's own value of a paint property: its style declaration, else
// its attribute, else the default. Ancestors are not consulted.
std::string own_paint(const Node& el, std::string_view property, std::string_view fallback) {
  const std::string& style = el.attr("style");
  size_t i = 0;
  // The bound includes the end of the string: an empty style or one ending in a semicolon yields
  // one last empty declaration, which has no colon and ends the loop.
  while (i <= style.size()) {
    size_t e = style.find(';', i);
    if (e == std::string::npos) e = style.size();
    const std::string_view decl(style.data() + i, e - i);
    const size_t colon = decl.find(':');
    // Only the name from the style is lowercased, so callers must pass property in lower case.
    if (colon != std::string_view::npos && lower_ascii(trim4(decl.substr(0, colon))) == property) {
      const std::string v = trim4(decl.substr(colon + 1));
      if (!v.empty()) return v;
      break;  // the first declaration decides; an empty one falls back
    }
    i = e + 1;
  }
  const std::string& a = el.attr(property);
  return a.empty() ? std::string(fallback) : a;
}

double number_or_one(const std::string& text) { return structure::leading_number(text).value_or(1); }

bool stroked(const std::string& stroke) { return !stroke.empty() && lower_ascii(trim(stroke)) != "none"; }

double lerp(double a, double b, double t) { return a + (b - a) * t; }

std::string blend_colour(const std::string& a, const std::string& b, double t, const std::string& nearer) {
  const std::optional<RGB> ca = parse_color(a), cb = parse_color(b);
  // A paint that does not parse as a colour cannot be mixed, so the step takes the nearer key's
  // paint unchanged.
  if (!ca || !cb) return nearer;
  return color_to_hex({lerp(ca->r, cb->r, t), lerp(ca->g, cb->g, t), lerp(ca->b, cb->b, t)});
}

// Decides whether two paths can be interpolated number by number. Arc flags must match as well,
// since there is no value halfway between two flags.
bool same_structure(const PathData& a, const PathData& b) {
  if (a.cmds.size() != b.cmds.size()) return false;
  for (size_t i = 0; i < a.cmds.size(); ++i) {
    const PathCmd &x = a.cmds[i], &y = b.cmds[i];
    if (x.op != y.op) return false;
    if (x.op == PathOp::A && (x.large_arc != y.large_arc || x.sweep != y.sweep)) return false;
  }
  return true;
}

Node step_element(const BlendKey& a, const BlendKey& b, double t, const std::string& d, const std::string& id) {
  // Values that cannot be mixed come from the nearer key; at exactly 0.5 that is b.
  const BlendKey& n = t < 0.5 ? a : b;
  std::vector<std::pair<std::string, std::string>> attrs = {
      {"d", d}, {"id", id}, {"data-vxm-blendobj-step", "1"}, {"fill", blend_colour(a.fill, b.fill, t, n.fill)}};
  if (!n.fill_rule.empty()) attrs.push_back({"fill-rule", n.fill_rule});
  // Opacities of 1 are left out of the element, as 1 is their default; the tolerance absorbs
  // rounding from the interpolation.
  auto not_one = [](double v) { return std::fabs(v - 1) > 1e-9; };
  if (const double fo = lerp(a.fill_opacity, b.fill_opacity, t); not_one(fo)) attrs.push_back({"fill-opacity", fmt_num(fo)});
  // Two stroked keys have their strokes mixed. If only one is stroked, its stroke appears unmixed
  // on its own half: with a stroked, b not, and steps at 0.25, 0.5 and 0.75, only the first has a
  // stroke.
  const bool both = stroked(a.stroke) && stroked(b.stroke);
  if (both || stroked(n.stroke)) {
    attrs.push_back({"stroke", both ? blend_colour(a.stroke, b.stroke, t, n.stroke) : n.stroke});
    attrs.push_back({"stroke-width", fmt_num(both ? lerp(a.stroke_width, b.stroke_width, t) : n.stroke_width)});
    if (const double so = both ? lerp(a.stroke_opacity, b.stroke_opacity, t) : n.stroke_opacity; not_one(so))
      attrs.push_back({"stroke-opacity", fmt_num(so)});
    if (!n.linecap.empty()) attrs.push_back({"stroke-linecap", n.linecap});
    if (!n.linejoin.empty()) attrs.push_back({"stroke-linejoin", n.linejoin});
  }
  if (const double o = lerp(a.opacity, b.opacity, t); not_one(o)) attrs.push_back({"opacity", fmt_num(o)});
  return make_empty_element("path", attrs);
}

// The nids in document order that name elements passing the test.
template <typename Test>
std::vector<uint64_t> in_order(const Scene& scene, const std::vector<uint64_t>& nids, Test test) {
  std::vector<uint64_t> out;
  for (uint64_t n : sort_document_order(scene, nids)) {
    const Node* node = scene.find(n);
    if (node && test(*node)) out.push_back(n);
  }
  return out;
}

}  // namespace

bool is_blendable(const Node& node) {
  if (!node.is_element()) return false;
  const std::string_view name = local_name(node.name);
  // A listed tag alone is not enough: a shape whose path comes out empty does not qualify.
  for (std::string_view s : {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"})
    if (name == s) return !node_path(node).empty();
  return false;
}

bool is_blend_group(const Node& node) {
  return node.is_element() && local_name(node.name) == "g" && !node.attr("data-vxm-blendobj").empty();
}

int blend_steps_of(const Node& node) {
  if (!is_blend_group(node)) return -1;
  const std::optional<double> v = structure::leading_number(node.attr("data-vxm-blendobj-steps"));
  // A missing or unreadable count means 8, while a stored 0 is raised to 1.
  return v ? clamp_steps(std::trunc(*v)) : 8;
}

bool has_two_blendables(const Scene& scene, const std::vector<uint64_t>& nids) {
  int n = 0;
  for (uint64_t id : nids) {
    const Node* node = scene.find(id);
    if (node && is_blendable(*node) && ++n >= 2) return true;
  }
  return false;
}

// Follows the order of the list, not of the document, and answers 0 when no listed nid names a
// blend group.
uint64_t first_blend_group(const Scene& scene, const std::vector<uint64_t>& nids) {
  for (uint64_t id : nids) {
    const Node* node = scene.find(id);
    if (node && is_blend_group(*node)) return id;
  }
  return 0;
}

BlendKey describe_blend_key(const Node& key) {
  BlendKey k;
  k.nid = key.nid;
  k.geometry = structure::shape_path(key);
  const Mat3 own = node_transform(key);
  // Baking in the key's own transform puts the geometry in the parent's coordinates, so keys with
  // different transforms can be compared and the steps need no transform attribute.
  if (!own.is_identity()) transform_path(k.geometry, own);
  for (std::vector<Point>& pts : flatten_path(k.geometry, 0.1)) {
    if (pts.size() < 2) continue;
    BlendPolyline poly;
    // A closed ring is stored without its repeated end point, so points p, q, r, p become p, q, r
    // with closed set; resample_polyline adds the point back. What shrinks to a single point is
    // dropped.
    if (distance(pts.front(), pts.back()) <= 1e-9) {
      poly.closed = true;
      pts.pop_back();
      if (pts.size() < 2) continue;
    }
    poly.points = std::move(pts);
    k.polylines.push_back(std::move(poly));
  }
  k.fill = own_paint(key, "fill", "#000000");
  k.stroke = own_paint(key, "stroke", "none");
  k.fill_rule = own_paint(key, "fill-rule", "");
  k.linecap = own_paint(key, "stroke-linecap", "");
  k.linejoin = own_paint(key, "stroke-linejoin", "");
  k.stroke_width = number_or_one(own_paint(key, "stroke-width", "1"));
  k.opacity = number_or_one(own_paint(key, "opacity", "1"));
  k.fill_opacity = number_or_one(own_paint(key, "fill-opacity", "1"));
  k.stroke_opacity = number_or_one(own_paint(key, "stroke-opacity", "1"));
  return k;
}

// Returns exactly k points spaced evenly by length along the polyline. Without points they are all
// the origin, and with no measurable length they all repeat the first point.
std::vector<Point> resample_polyline(const BlendPolyline& poly, size_t k) {
  if (poly.points.empty()) return std::vector<Point>(k, Point{0, 0});
  std::vector<Point> pts = poly.points;
  if (poly.closed) pts.push_back(pts.front());
  double total = 0;
  for (size_t i = 1; i < pts.size(); ++i) total += distance(pts[i - 1], pts[i]);
  if (pts.size() < 2 || total < 1e-12) return std::vector<Point>(k, pts.front());
  std::vector<Point> out;
  out.reserve(k);
  size_t seg = 0;
  double before = 0;  // length up to the start of seg
  for (size_t j = 0; j < k; ++j) {
    // An open line includes both ends, so it divides by k - 1; a ring divides by k because its end
    // is its start. With k = 4, an open line of length 30 is sampled at 0, 10, 20 and 30, and a
    // square of side 10 at the same lengths, its four corners.
    const double frac = poly.closed ? double(j) / double(k) : (k == 1 ? 0 : double(j) / double(k - 1));
    const double target = frac * total;
    // Targets never decrease, so seg only moves forward and the points are found in one sweep. The
    // bound on seg keeps seg + 1 a valid index even when rounding pushes the target past the end.
    while (seg + 2 < pts.size() && before + distance(pts[seg], pts[seg + 1]) < target) {
      before += distance(pts[seg], pts[seg + 1]);
      ++seg;
    }
    const double len = distance(pts[seg], pts[seg + 1]);
    if (len < 1e-12) {
      out.push_back(pts[seg]);
      continue;
    }
    const double u = std::clamp((target - before) / len, 0.0, 1.0);
    out.push_back(pts[seg] + (pts[seg + 1] - pts[seg]) * u);
  }
  return out;
}

PathData blend_geometry(const BlendKey& a, const BlendKey& b, double t) {
  PathData out;
  if (same_structure(a.geometry, b.geometry)) {
    // Copying a's commands brings along the operations and arc flags, which are equal in both; the
    // loop then only has to mix the numbers. Curves remain curves on this route.
    out.cmds = a.geometry.cmds;
    for (size_t i = 0; i < out.cmds.size(); ++i) {
      PathCmd& c = out.cmds[i];
      const PathCmd& d = b.geometry.cmds[i];
      for (auto [x, y] : {std::pair{&c.x, &d.x}, {&c.y, &d.y}, {&c.x2, &d.x2}, {&c.y2, &d.y2}, {&c.x3, &d.x3},
                          {&c.y3, &d.y3}, {&c.rx, &d.rx}, {&c.ry, &d.ry}, {&c.rotation, &d.rotation}})
        *x = lerp(*x, *y, t);
    }
    return out;
  }
  // Differing structures are blended as polylines, so curves come out as line segments. If either
  // key has none, the empty result tells the caller to skip the step.
  if (a.polylines.empty() || b.polylines.empty()) return out;
  const size_t m = std::max(a.polylines.size(), b.polylines.size());
  for (size_t i = 0; i < m; ++i) {
    // The shorter list repeats its last polyline: one outline against three is paired with each of
    // the three.
    const BlendPolyline& pa = a.polylines[std::min(i, a.polylines.size() - 1)];
    const BlendPolyline& pb = b.polylines[std::min(i, b.polylines.size() - 1)];
    // Both sides need the same number of points to be paired by index.
    const size_t k = std::clamp(std::max(pa.points.size(), pb.points.size()), kMinBlendSamples, kMaxBlendSamples);
    const std::vector<Point> ra = resample_polyline(pa, k), rb = resample_polyline(pb, k);
    for (size_t j = 0; j < k; ++j) {
      PathCmd c;
      c.op = j == 0 ? PathOp::M : PathOp::L;
      c.x = lerp(ra[j].x, rb[j].x, t);
      c.y = lerp(ra[j].y, rb[j].y, t);
      out.cmds.push_back(c);
    }
    if (pa.closed || pb.closed) {
      PathCmd z;
      z.op = PathOp::Z;
      out.cmds.push_back(z);
    }
  }
  return out;
}

void reparent_keep_world(Scene& scene, Transaction& tx, uint64_t nid, uint64_t new_parent, size_t index) {
  const Node* node = scene.find(nid);
  if (!node) return;
  // All three matrices must be read before the move, because the node's world matrix changes with
  // its parent.
  const Mat3 own = node_transform(*node);
  const Mat3 w = world_transform(scene, nid);
  const Mat3 p = world_transform(scene, new_parent);
  tx.reorder_node(nid, new_parent, index);
  uint64_t now_parent = 0;
  size_t now_index = 0;
  if (!scene.find_parent_and_index(nid, now_parent, now_index) || now_parent != new_parent) return;  // not moved
  Mat3 inv;
  // A new parent whose matrix cannot be inverted offers no transform that restores the position,
  // so the node keeps the one it has.
  if (std::fabs(p.determinant()) < 1e-12 || !p.invert(inv)) return;
  // Solves p * l = w for the new own transform. A node at world offset 10 placed in a parent
  // shifted by 4 gets a shift of 6.
  const Mat3 l = affine_multiply(inv, w);
  const double lv[6] = {l.a, l.b, l.c, l.d, l.e, l.f}, ov[6] = {own.a, own.b, own.c, own.d, own.e, own.f};
  bool same = true;
  for (int i = 0; i < 6; ++i) same = same && std::fabs(lv[i] - ov[i]) <= 1e-9;
  // An unchanged matrix leaves the attribute as written instead of turning it into matrix form.
  if (same) return;
  if (l.is_identity()) {
    tx.set_attr(nid, "transform", std::nullopt);
    return;
  }
  tx.set_attr(nid, "transform",
              "matrix(" + fmt_num(l.a) + "," + fmt_num(l.b) + "," + fmt_num(l.c) + "," + fmt_num(l.d) + "," +
                  fmt_num(l.e) + "," + fmt_num(l.f) + ")");
}

int regenerate_blend_steps(Scene& scene, Transaction& tx, uint64_t group, int steps, const IdGenerator& ids) {
  const Node* g = scene.find(group);
  if (!g) return 0;
  // The nids are collected first because removing a child changes the list being walked.
  std::vector<uint64_t> old;
  for (const Node& c : g->children)
    if (is_step(c)) old.push_back(c.nid);
  for (uint64_t n : old) tx.remove_node(n);
  // Keys are copied descriptions rather than node pointers, so they stay usable while steps are
  // inserted. The group is looked up again after the removals for the same reason.
  std::vector<BlendKey> keys;
  for (const Node& c : scene.find(group)->children)
    if (c.is_element()) keys.push_back(describe_blend_key(c));
  if (keys.size() < 2) return 0;
  int made = 0;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const BlendKey &a = keys[i], &b = keys[i + 1];
    if (a.geometry.empty() || b.geometry.empty()) continue;
    for (int s = 1; s <= steps; ++s) {
      const std::string id = ids ? ids() : std::string();
      // Runs strictly between the keys: three steps give 0.25, 0.5 and 0.75, never a copy of
      // either key.
      const double t = double(s) / double(steps + 1);
      const PathData geom = blend_geometry(a, b, t);
      if (geom.empty()) continue;
      const std::string d = path_to_d(geom);
      if (d.empty()) continue;
      uint64_t parent = 0;
      size_t at = 0;
      // The key's index is read again for each step, as steps of earlier pairs have pushed it
      // along. With a at 0 and two steps, they go to 1 and 2, ahead of the next key.
      if (!scene.find_parent_and_index(a.nid, parent, at)) continue;
      if (tx.insert_node(group, at + size_t(s), step_element(a, b, t, d, id))) ++made;
    }
  }
  return made;
}

BlendResult make_blend(Scene& scene, const std::vector<uint64_t>& nids, const IdGenerator& ids, int steps) {
  BlendResult r;
  const std::vector<uint64_t> keys = in_order(scene, nids, is_blendable);
  if (keys.size() < 2) return r;
  uint64_t parent = 0;
  size_t index = 0;
  // The group takes the place of the first key in document order, and the keys are then appended
  // in that same order.
  if (!scene.find_parent_and_index(keys.front(), parent, index)) return r;
  const int n = clamp_steps(steps);
  Transaction tx = scene.begin("Make Blend");
  const uint64_t group = tx.insert_node(
      parent, index,
      make_element("g", {{"id", ids ? ids() : std::string()},
                         {"data-vxm-blendobj", "1"},
                         {"data-vxm-blendobj-steps", std::to_string(n)}}));
  for (uint64_t k : keys) reparent_keep_world(scene, tx, k, group, scene.find(group)->children.size());
  const int made = regenerate_blend_steps(scene, tx, group, n, ids);
  // Without a single step there is no blend, so the rollback also undoes the new group and the
  // moved keys.
  if (made == 0) {
    scene.rollback(tx);
    return r;
  }
  tx.set_selection_after({group});
  scene.commit(tx);
  return {true, group, n, made, {group}};
}

BlendResult set_blend_steps(Scene& scene, const std::vector<uint64_t>& nids, const IdGenerator& ids, int steps) {
  const uint64_t group = first_blend_group(scene, nids);
  if (group == 0) return {};
  const int n = clamp_steps(steps);
  Transaction tx = scene.begin("Blend Options");
  tx.set_attr(group, "data-vxm-blendobj-steps", std::to_string(n));
  // Unlike make_blend, a result of zero steps is still committed and reported as ok.
  const int made = regenerate_blend_steps(scene, tx, group, n, ids);
  tx.set_selection_after({group});
  scene.commit(tx);
  return {true, group, n, made, {group}};
}

BlendResult release_blend(Scene& scene, const std::vector<uint64_t>& nids) {
  const std::vector<uint64_t> groups = in_order(scene, nids, is_blend_group);
  if (groups.empty()) return {};
  BlendResult r;
  Transaction tx = scene.begin("Release Blend");
  for (uint64_t g : groups) {
    uint64_t parent = 0;
    size_t index = 0;
    const Node* group = scene.find(g);
    if (!group || !scene.find_parent_and_index(g, parent, index)) continue;
    std::vector<uint64_t> steps, keys;
    for (const Node& c : group->children)
      if (c.is_element()) (is_step(c) ? steps : keys).push_back(c.nid);
    for (uint64_t s : steps) tx.remove_node(s);
    for (uint64_t k : keys) {
      // The group marks the insertion point and moves on by one with each key placed before it: a
      // group at 2 gets the first key at 2 and the second at 3, which keeps their order.
      scene.find_parent_and_index(g, parent, index);
      reparent_keep_world(scene, tx, k, parent, index);
      r.selection.push_back(k);
    }
    // The group goes last, since until then it holds the remaining keys and supplies their world
    // matrices.
    tx.remove_node(g);
  }
  // Groups that held no keys would only be deleted, so that outcome is rolled back and reported as
  // a failure.
  if (r.selection.empty()) {
    scene.rollback(tx);
    return {};
  }
  tx.set_selection_after(r.selection);
  scene.commit(tx);
  r.ok = true;
  r.created = int32_t(r.selection.size());
  return r;
}

}  // namespace svgscene

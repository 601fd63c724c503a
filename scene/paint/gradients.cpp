/*
 * Translates between gradient requests, the SVG elements that store them and the values read back
 * from painted elements. A request becomes an unattached element first; that element is compared
 * with the document's gradients, and it is inserted when no usable match exists, after which the
 * targets get a url(#id) paint. Reading goes the other way, from the paint attribute to the
 * gradient and along its href chain. The two directions must agree on angle sign, defaults and the
 * order of numbers in the data-vxm attributes, since keep_gradient_geometry feeds what was read
 * into a new request.
 */
#include "scene/paint/gradients.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/paint_text.h"
#include "scene/render/context.h"
#include "scene/render/style.h"

namespace svgscene {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Angles read back are rounded here to four decimals, and keep_gradient_geometry rounds the
// requested angle the same way before comparing with ==.
double round4(double v) { return std::round(v * 10000) / 10000; }

// A kind outside the enum counts as linear: 7 is stored as a linearGradient with an axis, though
// its geometry_text is ignored because it is not a plain kind.
bool is_linear_kind(int32_t kind) { return kind != int32_t(GradientKind::Radial) && kind != int32_t(GradientKind::Conical); }

void add(Node& n, std::string_view name, std::string_view value) { n.attrs.push_back(make_attr(name, value)); }
void add_num(Node& n, std::string_view name, double v) { add(n, name, fmt_paint_num(v)); }

std::string join_nums(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) {
    if (!out.empty()) out += ',';
    out += fmt_paint_num(v);
  }
  return out;
}

// Makes the stops fit to write: at least two, offsets within 0 to 1, in ascending order. No stops
// at all gives solid black.
std::vector<GradientStop> written_stops(const std::vector<GradientStop>& given) {
  std::vector<GradientStop> stops = given;
  if (stops.empty()) return {{0, "#000000", 1}, {1, "#000000", 1}};
  // NaN is caught before clamp, which would pass it through, and a NaN offset would break the
  // ordering the sort below relies on. An offset of 1.4 becomes 1.
  for (GradientStop& s : stops) s.offset = std::isnan(s.offset) ? 1 : std::clamp(s.offset, 0.0, 1.0);
  // A lone stop at 0.3 gets a copy at 1, so the gradient is that one colour throughout.
  if (stops.size() == 1) {
    GradientStop end = stops[0];
    end.offset = 1;
    stops.push_back(end);
  }
  // The sort must be stable: two stops at the same offset make a hard edge, and swapping them
  // would exchange the colours on its two sides.
  std::stable_sort(stops.begin(), stops.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  return stops;
}

// The linear or radial gradient of that id (a linear one first, as a
// renderer that meets both finds it), or null.
const Node* gradient_by_id(const Scene& scene, std::string_view id) {
  const Node* linear = nullptr;
  const Node* radial = nullptr;
  // The walk ends at the first linear gradient but goes on past a radial one, because a linear
  // gradient later in the document still takes precedence.
  walk_preorder(scene.root(), [&](const Node& n) {
    if (n.is_element() && (n.tag == kTagLinearGradient || n.tag == kTagRadialGradient) && n.attr("id") == id) {
      if (n.tag == kTagLinearGradient) {
        linear = &n;
        return Walk::Stop;
      }
      if (!radial) radial = &n;
    }
    return Walk::Continue;
  });
  return linear ? linear : radial;
}

// The gradient and those its href chain leads to, nearest first (a chain
// that loops ends where it does).
std::vector<const Node*> gradient_chain(const Scene& scene, const Node* g) {
  std::vector<const Node*> chain;
  // The search through the chain ends a loop of references, and the limit of 64 bounds the work on
  // a very long chain.
  while (g && std::find(chain.begin(), chain.end(), g) == chain.end() && chain.size() < 64) {
    chain.push_back(g);
    // A plain href wins over xlink:href, wherever each stands.
    std::string_view ref;
    for (const Attr& a : g->attrs)
      if (a.name == "href" || (ref.empty() && local_name(a.name) == "href")) ref = a.value;
    // A reference that does not start with # points outside this document and ends the chain. An
    // id that no gradient has ends it too, through the null from gradient_by_id.
    if (ref.empty() || ref.front() != '#') break;
    g = gradient_by_id(scene, ref.substr(1));
  }
  return chain;
}

// An attribute as the gradient has it, from itself or the first gradient of
// its chain that states it; geometry comes only from gradients of its own
// kind. Empty when none states it.
std::string chained_attr(const std::vector<const Node*>& chain, std::string_view name, bool geometry) {
  for (const Node* g : chain) {
    // A radial gradient that refers to a linear one still takes its spread, units and transform
    // from it, but not its geometry.
    if (geometry && g->tag != chain.front()->tag) continue;
    if (const Attr* a = g->find_attr(name); a && a->hasValue) return a->value;
  }
  return {};
}

// A stop's offset: a number or a percentage; anything else (a length, a
// word) is drawn as 0.
double stop_offset(std::string_view text) {
  text = trim_xml_space(text);
  if (text.empty()) return 0;
  const bool percent = text.back() == '%';
  if (percent) text.remove_suffix(1);
  // The view has no terminating zero at its end, so the number is copied into a string before it
  // is parsed.
  const std::string number(text);
  char* end = nullptr;
  const double v = c_strtod(number.c_str(), &end);
  if (end == number.c_str() || *end != '\0') return 0;
  return percent ? v / 100 : v;
}

}  // namespace

// Attributes go in first, then the stops. The kinds without an SVG element of their own get a
// drawable approximation plus a data-vxm attribute from which get_gradient recovers the exact
// values.
Node build_gradient_element(const GradientSpec& s) {
  const int32_t kind = s.kind;
  const bool linear = is_linear_kind(kind);
  Node g = make_element(linear ? "linearGradient" : "radialGradient", {});
  add(g, "gradientUnits", s.user_space ? "userSpaceOnUse" : "objectBoundingBox");
  if (!s.spread.empty()) add(g, "spreadMethod", s.spread);
  if (!s.transform.empty()) add(g, "gradientTransform", s.transform);
  const double a = s.angle * kDegree;
  const bool plain = kind == int32_t(GradientKind::Linear) || kind == int32_t(GradientKind::Radial);
  // Texts replace the numeric geometry for plain linear and radial gradients; sweep and conical
  // ones are built from numbers, which their data attributes need.
  if (plain && !s.geometry_text.empty()) {
    for (const auto& [name, text] : s.geometry_text) add(g, name, text);
  } else if (linear) {
    if (s.x1 && s.y1 && s.x2 && s.y2) {
      add_num(g, "x1", *s.x1);
      add_num(g, "y1", *s.y1);
      add_num(g, "x2", *s.x2);
      add_num(g, "y2", *s.y2);
    } else {
      // The axis runs through the centre of the unit box. As y grows downwards, the sine is added
      // at the start and subtracted at the end: 0 degrees gives (0, 0.5) to (1, 0.5), and 90
      // degrees gives (0.5, 1) to (0.5, 0), from bottom to top.
      add_num(g, "x1", 0.5 - 0.5 * std::cos(a));
      add_num(g, "y1", 0.5 + 0.5 * std::sin(a));
      add_num(g, "x2", 0.5 + 0.5 * std::cos(a));
      add_num(g, "y2", 0.5 - 0.5 * std::sin(a));
    }
    if (kind == int32_t(GradientKind::Sweep)) {
      const double span = s.sweep_span && *s.sweep_span > 0 ? *s.sweep_span : 360;
      add(g, "data-vxm-gradient-type", "sweep");
      // The stored angles have the opposite sign to the request: angle 30 with a span of 270 is
      // written as start -30 and end 240. Reading negates the start and takes the difference to
      // get 30 and 270 back.
      add(g, "data-vxm-sweep", join_nums({s.cx.value_or(0.5), s.cy.value_or(0.5), -s.angle, span - s.angle}));
    }
  } else {
    const double cx = s.cx.value_or(0.5), cy = s.cy.value_or(0.5);
    double r, fx, fy, r0 = 0;
    if (kind == int32_t(GradientKind::Conical)) {
      // Negative radii become 0 here for the conical kind; the r of a radial request is written as
      // given.
      r = std::max(s.end_radius.value_or(0.5), 0.0);
      r0 = std::max(s.start_radius.value_or(0), 0.0);
      const double d = s.focus_offset.value_or(0);
      // The focus lies focus_offset away from the centre in the direction of the angle. With
      // centre (0.5, 0.5), offset 0.2 and 90 degrees it is (0.5, 0.3), above the centre.
      fx = cx + d * std::cos(a);
      fy = cy - d * std::sin(a);
    } else {
      r = s.r.value_or(0.5);
      fx = s.fx.value_or(cx);
      fy = s.fy.value_or(cy);
    }
    add_num(g, "cx", cx);
    add_num(g, "cy", cy);
    add_num(g, "r", r);
    // The comparison is between the written texts, so a difference too small to print adds no
    // focus. Leaving fx and fy out means the same as the centre, and it lets the gradient match an
    // equal one that omits them.
    if (fmt_paint_num(fx) != fmt_paint_num(cx) || fmt_paint_num(fy) != fmt_paint_num(cy)) {
      add_num(g, "fx", fx);
      add_num(g, "fy", fy);
    }
    if (kind == int32_t(GradientKind::Conical)) {
      add(g, "data-vxm-gradient-type", "conical");
      // The order is focus and inner radius, then centre and outer radius. get_gradient reads the
      // list by position, so both must change together.
      add(g, "data-vxm-conical", join_nums({fx, fy, r0, cx, cy, r}));
    }
  }
  for (const auto& [name, text] : s.kept) add(g, name, text);
  for (const GradientStop& st : written_stops(s.stops)) {
    std::vector<std::pair<std::string, std::string>> attrs{{"offset", fmt_paint_num(st.offset)},
                                                           {"stop-color", st.color}};
    // Full opacity is the default and is left out, which also keeps the stop equal to one that was
    // written without it.
    if (st.opacity != 1) attrs.emplace_back("stop-opacity", fmt_paint_num(st.opacity));
    g.children.push_back(make_empty_element("stop", attrs));
  }
  return g;
}

const Node* find_equivalent_gradient(const Scene& scene, const Node& gradient) {
  std::vector<const Node*> candidates;
  collect_elements_by_tag(scene.root(), gradient.tag, candidates);
  // The signatures of the wanted gradient are computed once. Only gradients with the same tag are
  // compared, and the stop comparison runs only where the attributes already match.
  const auto attrs = attr_signature(gradient);
  const auto stops = gradient_stop_signature(gradient);
  for (const Node* c : candidates)
    if (attr_signature(*c) == attrs && gradient_stop_signature(*c) == stops) return c;
  return nullptr;
}

// Finds the gradient from the paint attribute, then collects common attributes, stops and
// geometry, and last lets the data-vxm attributes refine the kind. The early returns leave the
// struct's defaults in place.
GradientInfo get_gradient(const Scene& scene, uint64_t nid, PaintTarget target) {
  GradientInfo info;
  const Node* el = scene.find(nid);
  if (!el || !el->is_element()) return info;
  const std::string id = url_reference_id(el->attr(paint_target_name(target)), false);
  if (id.empty()) return info;
  const Node* g = gradient_by_id(scene, id);
  if (!g) return info;
  // What the gradient does not state itself it takes through its href chain,
  // as it is drawn: its stops, spread, units, transform and geometry.
  const std::vector<const Node*> chain = gradient_chain(scene, g);

  info.found = true;
  info.kind = g->tag == kTagRadialGradient ? int32_t(GradientKind::Radial) : int32_t(GradientKind::Linear);
  const std::string spread = chained_attr(chain, "spreadMethod", false);
  if (!spread.empty()) info.spread = spread;
  info.user_space = chained_attr(chain, "gradientUnits", false) == "userSpaceOnUse";
  info.transform = chained_attr(chain, "gradientTransform", false);
  // Each stop as it is drawn: its offset a number or a percentage, within
  // 0 to 1 and never before the stop ahead of it (stops keep their order);
  // its opacity within 0 to 1; a colour it inherits taken from the gradient.
  for (const Node* link : chain) {
    double last = 0;
    for (const Node& c : link->children) {
      if (!c.is_element() || local_name(c.name) != "stop") continue;
      std::string color = c.attr("stop-color");
      // The inherited colour comes from the gradient that holds the stop, which need not be the
      // one the element refers to.
      if (color == "inherit") color = link->attr("stop-color");
      if (color.empty() || color == "inherit") color = "#000000";
      double offset = stop_offset(c.attr("offset"));
      // Raising each offset to at least the last one keeps the written order: 0.5, 0.3, 1.2 are
      // read as 0.5, 0.5, 1. As last stays within 0 to 1, the bounds given to clamp are valid.
      offset = std::isfinite(offset) ? std::clamp(offset, last, 1.0) : last;
      last = offset;
      info.stops.push_back({offset, std::move(color), parse_opacity(c.attr("stop-opacity"), 1)});
    }
    // The nearest gradient that has stops supplies them all; stops of different gradients in the
    // chain are not mixed.
    if (!info.stops.empty()) break;
  }
  // Reads one coordinate and records along the way its text and whether the geometry can be taken
  // as plain numbers. Each name read here may therefore clear geometry_in_numbers.
  auto num = [&](const char* name, double def) {
    const std::string text = chained_attr(chain, name, true);
    // A percentage, or a default in user space (a share of the viewport),
    // is no number of the box this reading gives.
    const bool focus = std::string_view(name) == "fx" || std::string_view(name) == "fy";  // defaults to the centre
    if (text.find('%') != std::string::npos || (text.empty() && info.user_space && !focus))
      info.geometry_in_numbers = false;
    if (!text.empty()) info.geometry_text.emplace_back(name, text);
    return parse_number_or(text, def);
  };
  info.transform_origin = g->attr("transform-origin");
  if (g->tag == kTagRadialGradient) {
    // The focal radius is fetched without num, so a percentage in it does not mark the rest of the
    // geometry as non-numeric.
    info.fr = chained_attr(chain, "fr", true);
    info.cx = num("cx", 0.5);
    info.cy = num("cy", 0.5);
    info.r = num("r", 0.5);
    // The focus defaults to the centre just read, so cx and cy must be read before fx and fy.
    info.fx = num("fx", info.cx);
    info.fy = num("fy", info.cy);
    if (g->attr("data-vxm-gradient-type") == "conical") {
      info.kind = int32_t(GradientKind::Conical);
      // The list comes from the gradient itself, not from its chain. A short list replaces just
      // the values it reaches, and the others stay as the plain attributes gave them.
      const std::vector<double> l = parse_number_run(g->attr("data-vxm-conical"));
      double r0 = 0;
      if (l.size() > 0) info.fx = l[0];
      if (l.size() > 1) info.fy = l[1];
      if (l.size() > 2) r0 = l[2];
      if (l.size() > 3) info.cx = l[3];
      if (l.size() > 4) info.cy = l[4];
      if (l.size() > 5) info.r = l[5];
      info.start_radius = round4(std::max(r0, 0.0));
      info.end_radius = round4(std::max(info.r, 0.0));
      info.focus_offset = round4(std::hypot(info.fx - info.cx, info.fy - info.cy));
      // Reverses the placing of the focus in build_gradient_element: focus (0.5, 0.3) and centre
      // (0.5, 0.5) give 90 degrees. Without an offset there is no direction, so the angle is 0.
      info.angle = info.focus_offset > 0
                       ? round4(std::atan2(-(info.fy - info.cy), info.fx - info.cx) / kDegree)
                       : 0;
    }
  } else {
    const double x1 = num("x1", 0), y1 = num("y1", 0), x2 = num("x2", 1), y2 = num("y2", 0);
    info.x1 = x1;
    info.y1 = y1;
    info.x2 = x2;
    info.y2 = y2;
    // The y difference is negated because y grows downwards: an axis from (0, 1) to (1, 0) reads
    // as 45 degrees.
    info.angle = round4(std::atan2(-(y2 - y1), x2 - x1) / kDegree);
    if (g->attr("data-vxm-gradient-type") == "sweep") {
      info.kind = int32_t(GradientKind::Sweep);
      const std::vector<double> l = parse_number_run(g->attr("data-vxm-sweep"));
      double start = 0, end = 360;
      // Three numbers state no end and mean a full turn: a start of 20 ends at 380. With fewer
      // than three, the sweep runs from 0 to 360.
      if (l.size() == 3) {
        start = l[2];
        end = start + 360;
      } else if (l.size() >= 4) {
        start = l[2];
        end = l[3];
      }
      info.cx = l.size() > 0 ? l[0] : 0.5;
      info.cy = l.size() > 1 ? l[1] : 0.5;
      info.angle = round4(-start);
      info.sweep_span = end - start > 0 ? round4(end - start) : 360;
    }
  }
  return info;
}

void keep_gradient_geometry(const Scene& scene, uint64_t nid, PaintTarget target, GradientSpec& spec) {
  const GradientInfo now = get_gradient(scene, nid, target);
  if (!now.found || now.kind != spec.kind) return;
  if (now.kind == int32_t(GradientKind::Linear)) {
    // A changed angle or an explicit coordinate is a request for new geometry, so the old axis is
    // not carried over. Both angles have four decimals here, so 45.00001 still matches 45.
    if (round4(spec.angle) != now.angle || spec.x1 || spec.y1 || spec.x2 || spec.y2) return;
    spec.x1 = now.x1;
    spec.y1 = now.y1;
    spec.x2 = now.x2;
    spec.y2 = now.y2;
  } else if (now.kind == int32_t(GradientKind::Radial)) {
    if (spec.cx || spec.cy || spec.r || spec.fx || spec.fy) return;
    // These numbers are set even when texts follow below; build_gradient_element prefers the texts
    // if there are any.
    spec.cx = now.cx;
    spec.cy = now.cy;
    spec.r = now.r;
    spec.fx = now.fx;
    spec.fy = now.fy;
  } else {
    return;
  }
  // A geometry in percent, or a default in user space (a share of the
  // viewport), is written as the gradient states it.
  if (!now.geometry_in_numbers) {
    static const std::vector<const char*> kLinear{"x1", "y1", "x2", "y2"}, kRadial{"cx", "cy", "r", "fx", "fy"};
    // The names are searched in a fixed order, so the texts come out in that order. An unstated fx
    // or fy is skipped, since it follows the centre without being written.
    for (const char* name : now.kind == int32_t(GradientKind::Linear) ? kLinear : kRadial) {
      auto it = std::find_if(now.geometry_text.begin(), now.geometry_text.end(),
                             [&](const auto& t) { return t.first == name; });
      if (it != now.geometry_text.end()) {
        spec.geometry_text.push_back(*it);
      } else if (std::string_view(name) != "fx" && std::string_view(name) != "fy") {
        // Unstated: its default, in percent, as it is drawn in either units.
        const std::string_view n(name);
        spec.geometry_text.emplace_back(name, n == "x2" ? "100%" : n == "x1" || n == "y1" || n == "y2" ? "0%" : "50%");
      }
    }
  }
  if (!now.fr.empty()) spec.kept.emplace_back("fr", now.fr);
  // Units and transform are taken as a pair, and not when the request states user space or a
  // transform, because coordinates mean nothing apart from the units they were written for. The
  // origin matters only along with a transform.
  if (!spec.user_space && spec.transform.empty()) {
    spec.user_space = now.user_space;
    spec.transform = now.transform;
    if (!now.transform.empty() && !now.transform_origin.empty())
      spec.kept.emplace_back("transform-origin", now.transform_origin);
  }
}

PaintServerResult apply_gradient(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids,
                                 PaintTarget target, const GradientSpec& spec, const std::string& id) {
  PaintServerResult r;
  const std::vector<uint64_t> targets = existing_elements(scene, nids);
  if (targets.empty()) {
    r.error = "empty selection";
    return r;
  }
  // A copy, because a shared box replaces the units and transform of the request.
  GradientSpec s = spec;
  Rect box;
  int count = 0;
  // One target is measured from the identity matrix. Several are measured through their world
  // transforms, so that their boxes lie in one space and can be joined.
  if (targets.size() == 1) {
    accumulate_world_bounds(*scene.find(targets[0]), Mat3::identity(), box, count);
  } else {
    for (uint64_t t : targets) accumulate_world_bounds(*scene.find(t), world_transform(scene, t), box, count);
  }
  // The number of bounds gathered decides here, not the number of targets. The matrix stretches
  // the unit box over the common one: a box from (10, 20) to (110, 70) gives matrix(100 0 0 50 10
  // 20), which takes (0.5, 0.5) to (60, 45).
  if (count >= 2 && !box.empty()) {
    // A flat box, as of a horizontal line, gets the size 1 in the missing direction, since a scale
    // of 0 would make the matrix singular.
    const double w = box.width() > 0 ? box.width() : 1;
    const double h = box.height() > 0 ? box.height() : 1;
    s.user_space = true;
    s.transform = "matrix(" + fmt_paint_num(w) + " 0 0 " + fmt_paint_num(h) + " " + fmt_paint_num(box.xmin) + " " +
                  fmt_paint_num(box.ymin) + ")";
  }
  Node element = build_gradient_element(s);
  const Node* same = find_equivalent_gradient(scene, element);
  // A match without an id cannot be referred to, so a new definition is inserted in that case.
  if (same && !same->attr("id").empty()) {
    r.nid = same->nid;
    r.id = same->attr("id");
    r.reused = true;
  } else {
    r.nid = insert_def(scene, tx, std::move(element), id);
    r.id = id;
  }
  // Built from r.id, which is the id of the reused gradient and not the caller's id when a match
  // was found.
  const std::string paint = "url(#" + r.id + ")";
  const char* prop = paint_target_name(target);
  AttrBatch batch(tx);
  for (uint64_t t : targets) {
    // A server reference's fallback colour (drawn where the server cannot
    // be, as on a line's empty box) stays with the new gradient.
    const std::string& now = scene.find(t)->attr(prop);
    // For "url(#old) #ff0000" the text after the bracket is "#ff0000", and the element gets
    // "url(#new) #ff0000". A plain colour has no such part and is replaced whole.
    const size_t close = now.starts_with("url(") ? now.find(')') : std::string::npos;
    const std::string_view fallback =
        close == std::string::npos ? std::string_view() : trim_xml_space(std::string_view(now).substr(close + 1));
    set_paint_attr(batch, scene, t, prop, fallback.empty() ? paint : paint + " " + std::string(fallback));
  }
  batch.finish();
  r.ok = true;
  return r;
}

PaintServerResult set_gradient(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                               const GradientSpec& spec, const std::string& id) {
  const std::vector<uint64_t> targets = existing_elements(scene, nids);
  if (targets.empty()) {
    PaintServerResult r;
    r.error = "empty selection";
    return r;
  }
  // The targets are checked before this point, so a refused call adds no undo step. From here each
  // path either commits or rolls back.
  Transaction tx = scene.begin(paint_server_undo_label(target, "Gradient"));
  PaintServerResult r = apply_gradient(scene, tx, targets, target, spec, id);
  if (r.ok) {
    tx.set_selection_after(targets);
    scene.commit(tx);
  } else {
    scene.rollback(tx);
  }
  return r;
}

PaintServerResult insert_gradient_def(Scene& scene, Transaction& tx, const GradientSpec& spec,
                                      const std::string& id) {
  PaintServerResult r;
  Node element = build_gradient_element(spec);
  const Node* same = find_equivalent_gradient(scene, element);
  // Reuse leaves the document unchanged, and the caller must then refer to r.id instead of the id
  // it passed.
  if (same && !same->attr("id").empty()) {
    r.ok = true;
    r.reused = true;
    r.nid = same->nid;
    r.id = same->attr("id");
    return r;
  }
  r.nid = insert_def(scene, tx, std::move(element), id);
  // A node id of 0 means that nothing was inserted. The transaction is left open for the caller,
  // who decides whether to roll back.
  if (!r.nid) {
    r.error = "insertDef failed";
    return r;
  }
  r.ok = true;
  r.id = id;
  return r;
}

}  // namespace svgscene

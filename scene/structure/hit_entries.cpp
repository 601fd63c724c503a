#include "scene/structure/hit_entries.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/context.h"
#include "scene/render/style.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// Chains of use references end here; deeper content is not looked at.
constexpr int kMaxUseDepth = 32;
constexpr int kMaxContentDepth = 40;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Elements the walk and the content bounds pass over with their subtrees.
bool skipped(const Node& el) {
  if (structure::is_definition_tag(el.tag)) return true;
  const std::string_view local = local_name(el.name);
  if (local.size() > 2 && local[0] == 'f' && local[1] == 'e' && local[2] >= 'A' && local[2] <= 'Z') return true;
  if (el.tag != kTagOther) return false;
  static constexpr std::string_view kNames[] = {
      "style",           "title",           "desc",    "metadata",     "rdf",           "work",
      "format",          "type",            "namedview", "perspective", "guide",         "font-face",
      "font-face-src",   "font-face-uri",   "svgtestcase", "testdescription", "passcriteria", "operatorscript",
      "symbol",          "mask",            "marker",  "script"};
  const std::string lower = lower_ascii(local);
  for (std::string_view n : kNames)
    if (lower == n) return true;
  return false;
}

bool is_shape_tag(int32_t tag) {
  return tag == kTagPath || tag == kTagRect || tag == kTagCircle || tag == kTagEllipse || tag == kTagLine ||
         tag == kTagPolyline || tag == kTagPolygon;
}

Rect image_box(const Node& el) {
  Rect r;
  const double x = vxm_attr_x(el, 0), y = vxm_attr_y(el, 0);
  const double w = node_width(el, 0), h = node_height(el, 0);
  if (w > 0 && h > 0) {
    r.add_point(x, y);
    r.add_point(x + w, y + h);
  }
  return r;
}

// The viewport matrix of a use of an svg or symbol with a viewBox, read as
// the renderer reads it.
Mat3 viewport(const Node& use, const Node& ref) {
  const double uw = node_width(use, 0), uh = node_height(use, 0);
  const double w = uw > 0 ? uw : node_width(ref, 0);
  const double h = uh > 0 ? uh : node_height(ref, 0);
  double vb[4];
  if (!(w > 0 && h > 0) || !read_viewbox(ref, vb)) return {};
  return viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h, parse_preserve_aspect_ratio(ref.attr("preserveAspectRatio")));
}

void content_bounds(const Node& el, const Mat3& m, UseContext& ctx, int depth, Rect& box) {
  if (depth > kMaxContentDepth || !el.is_element() || skipped(el)) return;
  ctx.read.insert(el.nid);
  if (el.tag == kTagImage) {
    box.add_rect(transform_rect(image_box(el), m));
    return;
  }
  if (el.tag == kTagUse) {
    box.add_rect(transform_rect(use_bounds(el, ctx, depth + 1), m));
    return;
  }
  box.add_rect(transform_rect(path_bounds(node_path(el)), m));
  for (const Node& c : el.children)
    if (c.is_element()) content_bounds(c, m * node_transform(c), ctx, depth + 1, box);
}

struct Walk {
  const Node* node;
  Mat3 world;
  bool hidden;
  bool locked;
  Paint paint;
  uint64_t target;
  bool root_level;
};

}  // namespace

UseContext::UseContext(const Node& document) : document_(&document) {}

const Node* UseContext::by_id(const std::string& id) {
  if (!ids_built_) {
    ids_built_ = true;
    collect_ids();
  }
  auto it = ids.find(id);
  return it == ids.end() ? nullptr : it->second;
}

void UseContext::collect_ids() {
  if (!document_) return;
  std::vector<const Node*> stack{document_};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element())
      if (const std::string& id = n->attr("id"); !id.empty()) ids.emplace(id, n);
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
}

bool is_hidden(const Node& el) {
  const std::string& v = el.attr("visibility");
  return el.attr("display") == "none" || v == "hidden" || v == "collapse";
}

bool is_locked(const Node& el) {
  return el.attr("locked") == "1" || el.attr("data-vxm-locked") == "true" || el.attr("data-locked") == "true";
}

Paint resolve_paint(const Paint& inherited, const Node& el) {
  Paint p = inherited;
  std::vector<std::pair<std::string, std::string>> decls;
  const std::string& style = el.attr("style");
  for (size_t i = 0; i < style.size();) {
    size_t e = style.find(';', i);
    if (e == std::string::npos) e = style.size();
    const std::string_view d(style.data() + i, e - i);
    if (const size_t colon = d.find(':'); colon != std::string_view::npos) {
      const std::string name = lower_ascii(trim_blanks(d.substr(0, colon)));
      if (!name.empty()) {
        const std::string value(trim_blanks(d.substr(colon + 1)));
        auto it = std::find_if(decls.begin(), decls.end(), [&](const auto& x) { return x.first == name; });
        if (it != decls.end())
          it->second = value;  // a later declaration wins
        else
          decls.push_back({name, value});
      }
    }
    i = e + 1;
  }
  auto lookup = [&](std::string_view name) -> const std::string* {
    for (const auto& [k, v] : decls)
      if (k == name) return &v;
    const Attr* a = el.find_attr(name);
    return a && a->hasValue ? &a->value : nullptr;
  };
  if (const std::string* v = lookup("fill")) p.fill_none = *v == "none";
  if (const std::string* v = lookup("fill-rule")) p.even_odd = *v == "evenodd";
  if (const std::string* v = lookup("stroke")) p.stroke = !v->empty() && *v != "none";
  if (const std::string* v = lookup("stroke-width")) {
    double w = 0;
    if (read_c_number(*v, 0, w) != 0) p.stroke_width = w;
  }
  if (const std::string* v = lookup("vector-effect")) p.non_scaling = v->find("non-scaling-stroke") != std::string::npos;
  return p;
}

Rect use_bounds(const Node& use, UseContext& ctx, int depth) {
  if (depth > kMaxUseDepth) return {};
  // The same use at the same depth gives the same box: computing it once
  // keeps nested uses of uses linear instead of exponential.
  const auto key = std::make_pair(&use, depth);
  if (auto hit = ctx.bounds.find(key); hit != ctx.bounds.end()) return hit->second;
  ctx.read.insert(use.nid);
  std::string_view ref_id = use.href();
  if (!ref_id.empty() && ref_id[0] == '#') ref_id.remove_prefix(1);
  const std::string id(ref_id);
  const Node* found = ctx.by_id(id);
  ctx.resolved.emplace(id, found ? found->nid : 0);
  Rect box;
  if (found) {
    const Node& ref = *found;
    const Mat3 t = Mat3::translate(vxm_attr_x(use, 0), vxm_attr_y(use, 0));
    const std::string lower = lower_ascii(local_name(ref.name));
    if (ref.tag == kTagSvg || lower == "symbol") {
      ctx.read.insert(ref.nid);
      const Mat3 tv = t * viewport(use, ref);
      for (const Node& c : ref.children)
        if (c.is_element()) content_bounds(c, tv * node_transform(c), ctx, depth + 1, box);
    } else {
      content_bounds(ref, t * node_transform(ref), ctx, depth + 1, box);
    }
  }
  ctx.bounds.emplace(key, box);
  return box;
}

bool fill_entry(HitEntry& e, const Node& el, const Mat3& world, const Paint& paint, UseContext& ctx) {
  e.world = world;
  const double det = std::fabs(world.determinant());
  e.inverse = Mat3();
  if (det >= 1e-12) world.invert(e.inverse);
  e.scale = std::sqrt(std::max(det, 1e-12));
  e.fill = e.even_odd = e.stroke = false;
  e.half_width = 0;
  auto drop_geometry = [&] {
    e.polylines.clear();
    e.local_box = e.shape_box = Rect();
    e.closed = false;
    e.text_fingerprint = 0;
    e.text_size = 0;
  };
  if (el.tag == kTagImage || el.tag == kTagUse) {
    drop_geometry();
    e.box_kind = true;
    e.box = transform_rect(el.tag == kTagImage ? image_box(el) : use_bounds(el, ctx, 0), world);
    return !e.box.empty();
  }
  const bool was_box = e.box_kind;
  e.box_kind = false;
  const std::string_view text = geometry_text(el);
  const bool huge = text.size() > kHugeGeometryText;
  const uint64_t fingerprint = huge ? text_fingerprint(text) : 0;
  if (!(huge && !was_box && e.text_fingerprint == fingerprint && e.text_size == text.size() && !e.polylines.empty())) {
    const PathData geometry = node_path(el);
    const Rect local = path_bounds(geometry);
    if (geometry.empty() || local.empty()) {
      drop_geometry();
      return false;
    }
    e.shape_box = local;
    e.polylines = flatten_path(geometry, 0.1);
    e.local_box = Rect();
    for (const std::vector<Point>& poly : e.polylines)
      for (const Point& p : poly) e.local_box.add(p);
    e.closed = std::any_of(geometry.cmds.begin(), geometry.cmds.end(), [](const PathCmd& c) { return c.op == PathOp::Z; });
    e.text_fingerprint = fingerprint;
    e.text_size = huge ? text.size() : 0;
  }
  e.fill = !paint.fill_none;
  e.even_odd = paint.even_odd;
  e.stroke = paint.stroke && paint.stroke_width > 0;
  e.half_width = paint.stroke_width * 0.5;
  if (paint.non_scaling) e.half_width /= std::max(e.scale, 1e-9);
  e.box = transform_rect(e.shape_box, world);
  const double margin = e.half_width * e.scale + 4;  // also when nothing is stroked
  e.box.xmin -= margin;
  e.box.ymin -= margin;
  e.box.xmax += margin;
  e.box.ymax += margin;
  return true;
}

void collect_entries(const Scene& scene, std::vector<HitEntry>& out, UseContext* uses) {
  const Node& document = scene.root();
  // The root: the first svg element in pre-order.
  const Node* root = nullptr;
  {
    std::vector<const Node*> stack{&document};
    while (!stack.empty() && !root) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->is_element() && n->tag == kTagSvg) root = n;
      for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
    }
  }
  if (!root) return;
  std::optional<UseContext> own;
  if (uses)
    *uses = UseContext(document);
  else
    own.emplace(document);
  UseContext& ctx = uses ? *uses : *own;
  uint32_t counter = 0;

  // Room for every drawable element, counted by a walk that reads no
  // attributes: entries are large and are not moved again.
  {
    size_t drawable = 0;
    std::vector<const Node*> count{root};
    while (!count.empty()) {
      const Node* n = count.back();
      count.pop_back();
      for (const Node& c : n->children) {
        if (!c.is_element()) continue;
        if (is_shape_tag(c.tag) || c.tag == kTagImage || c.tag == kTagUse) ++drawable;
        if (!c.children.empty()) count.push_back(&c);
      }
    }
    out.reserve(out.size() + drawable);
  }
  // Depth first, children in order (painting order), one frame per open
  // element holding the state its children inherit.
  struct Frame {
    Walk state;  // of the element whose children are walked
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.reserve(64);
  stack.push_back({{root, drawn_world_transform(scene, root->nid), is_hidden(*root), false, resolve_paint(Paint(), *root), 0, true}, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.state.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const Walk& parent = f.state;
    const Node& el = parent.node->children[f.next++];
    if (!el.is_element() || skipped(el)) continue;
    const std::string_view local = local_name(el.name);
    Walk w;
    w.node = &el;
    w.world = parent.world * drawn_node_transform_below(scene, el);
    w.hidden = parent.hidden || is_hidden(el);
    if (parent.root_level && local == "g")
      w.locked = parent.locked || el.attr("data-vxm-locked") == "true" || el.attr("data-locked") == "true";
    else
      w.locked = parent.locked || is_locked(el);
    w.paint = resolve_paint(parent.paint, el);
    // At root level a g is a layer and keeps the carried target; anything
    // else reached without a target becomes the target of its subtree.
    w.target = parent.target;
    if (w.target == 0 && !(parent.root_level && local == "g") && el.tag != kTagSvg) w.target = el.nid;
    w.root_level = el.tag == kTagSvg;

    if (is_shape_tag(el.tag) || el.tag == kTagImage || el.tag == kTagUse) {
      if (w.hidden || w.locked) continue;
      if (el.tag == kTagUse && use_bounds(el, ctx, 0).empty()) continue;
      HitEntry& e = out.emplace_back();
      e.nid = el.nid;
      e.target = w.target != 0 ? w.target : el.nid;
      e.draw_order = counter++;
      e.tag = uint32_t(el.tag);
      if (!fill_entry(e, el, w.world, w.paint, ctx)) out.pop_back();
      continue;
    }
    if (!el.children.empty()) stack.push_back({w, 0});  // f is not used after this
  }
}

}  // namespace svgscene

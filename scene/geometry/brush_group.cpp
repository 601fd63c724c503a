// Brush-stroke groups: art copies, tinting, and the Brush Stroke and Remove
// Brush commands.
#include <deque>
#include <optional>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/brush_expand.h"
#include "scene/geometry/copy_budget.h"
#include "scene/geometry/insert_step.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

// Visits the elements of a subtree in document order.
template <typename N, typename Fn>
void for_each_element(N& top, Fn&& fn) {
  // Continues below nodes that are not elements too, so a document root can be passed as top. fn
  // may change attributes, but must leave the children being walked alone.
  walk_preorder(top, [&](N& n) {
    if (n.is_element()) fn(n);
    return Walk::Continue;
  });
}

}  // namespace

// True for a paint that tinting may replace. Keywords that draw nothing or take their colour from
// elsewhere, and url( references such as gradients, are refused and so survive a recolouring.
bool is_plain_paint(std::string_view paint) {
  const std::string p = trim_lower(paint);
  if (p.empty() || p == "none" || p == "inherit" || p == "transparent" || p == "currentcolor") return false;
  return p.rfind("url(", 0) != 0;
}

std::string normalize_color(std::string_view paint) {
  std::string p = trim_lower(paint);
  // Lets "#F00" and "#ff0000" count as one colour in collect_paints. Colour names are not
  // converted, so "red" stays different from both.
  if (p.size() == 4 && p[0] == '#') p = {'#', p[1], p[1], p[2], p[2], p[3], p[3]};
  return p;
}

// Reads the element's own value, without inheritance; a style declaration beats the attribute.
// in_style reports which place supplied it, so that set_paint_prop can write back to the same one.
std::string style_or_attr(const Node& el, std::string_view prop, bool* in_style) {
  const std::string& style = el.attr("style");
  std::string_view rest = style;
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    const std::string_view decl = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    const size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    if (trim_lower(decl.substr(0, colon)) != prop) continue;
    std::string value = trim_blanks(decl.substr(colon + 1));
    if (!value.empty()) {
      if (in_style) *in_style = true;
      return value;
    }
    // A declaration with an empty value ends the search and falls back to the attribute.
    break;
  }
  if (in_style) *in_style = false;
  return el.attr(prop);
}

void set_paint_prop(Node& el, std::string_view prop, std::string_view value, bool in_style) {
  if (!in_style) {
    if (Attr* a = el.find_attr(prop)) {
      // The value is replaced together with its bookkeeping: the old source text in raw must not
      // outlive the value it spelled.
      a->value = std::string(value);
      a->hasValue = true;
      a->dirty = true;
      a->raw.clear();
    } else {
      el.attrs.push_back(make_attr(prop, value));
    }
    return;
  }
  Attr* style = nullptr;
  for (Attr& a : el.attrs)
    if (local_name(a.name) == "style" && a.hasValue) {
      style = &a;
      break;
    }
  if (!style) return;
  const std::string& text = style->value;
  size_t start = 0;
  // The bound is inclusive, and ends the loop because start becomes size + 1 after the last
  // declaration.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view decl(text.data() + start, end - start);
    const size_t colon = decl.find(':');
    if (colon != std::string_view::npos && trim_lower(decl.substr(0, colon)) == prop) {
      // Only the text between the colon and the next semicolon changes: setting fill to #123456 in
      // "stroke:red; fill: blue;opacity:1" gives "stroke:red; fill:#123456;opacity:1". The result
      // is built apart because text refers to the string being replaced.
      std::string updated = text.substr(0, start + colon + 1);
      updated += value;
      updated += text.substr(end);
      style->value = std::move(updated);
      style->dirty = true;
      style->raw.clear();
      return;
    }
    start = end + 1;
  }
}

void collect_paints(const Node& node, std::set<std::string>& out) {
  for_each_element(node, [&](const Node& el) {
    for (const char* prop : {"fill", "stroke"}) {
      const std::string v = style_or_attr(el, prop);
      if (is_plain_paint(v)) out.insert(normalize_color(v));
    }
  });
}

void recolor_paints(Node& node, std::string_view fill, std::string_view stroke) {
  for_each_element(node, [&](Node& el) {
    for (const auto& [prop, colour] : {std::pair<const char*, std::string_view>{"fill", fill}, {"stroke", stroke}}) {
      bool in_style = false;
      // Only a paint that is already present is changed, so an element without a stroke does not
      // gain one.
      if (is_plain_paint(style_or_attr(el, prop, &in_style))) set_paint_prop(el, prop, colour, in_style);
    }
  });
}

PaintPair first_paints(const Node& node) {
  PaintPair p;
  bool have_fill = false, have_stroke = false;
  // The queue makes this breadth first: a paint on a shallow element wins over a deeper one that
  // comes earlier in the document. Fill and stroke may come from different elements, and are
  // returned as written, not normalized.
  std::deque<const Node*> queue{&node};
  while (!queue.empty() && !(have_fill && have_stroke)) {
    const Node* n = queue.front();
    queue.pop_front();
    if (n->is_element()) {
      if (!have_fill) {
        std::string v = style_or_attr(*n, "fill");
        if (is_plain_paint(v)) p.fill = std::move(v), have_fill = true;
      }
      if (!have_stroke) {
        std::string v = style_or_attr(*n, "stroke");
        if (is_plain_paint(v)) p.stroke = std::move(v), have_stroke = true;
      }
    }
    for (const Node& c : n->children) queue.push_back(&c);
  }
  return p;
}


bool read_brush_ref(const Node& node, BrushRef& ref) {
  if (!node.is_element()) return false;
  const std::string& spine = node.attr("data-vxm-brush-spine");
  // The spine alone decides; the other fields may come out empty. On false, ref is left unchanged.
  if (spine.empty()) return false;
  ref.spine = spine;
  ref.brush_id = node.attr("data-vxm-brush-id");
  ref.def = node.attr("data-vxm-brush-def");
  ref.id = node.attr("id");
  return true;
}

BrushGroupResult build_brush_group(const ArcSampler& spine, const ArtBox& box, const BrushDef& def,
                                   const IdSource& make_id, const BrushRef* ref, const VelocityProfile* profile,
                                   const PaintPair* paint, CopyBudget* budget) {
  BrushGroupResult r;
  BrushDef used = def;
  // Refilled in step with lists, so that a stamp's index means the same entry in both. If the
  // second of three markups has no elements, index 1 refers to the third in both.
  used.markups.clear();
  std::vector<std::vector<Node>> lists;
  for (const std::string& markup : brush_markups(def)) {
    const Document doc =
        parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\">" + markup + "</svg>");
    std::vector<Node> art;
    for (const Node& top : doc.root.children) {
      if (!top.is_element() || local_name(top.name) != "svg") continue;
      for (const Node& c : top.children)
        if (c.is_element()) art.push_back(copy_without_ids(c));
      break;
    }
    if (art.empty()) continue;
    lists.push_back(std::move(art));
    used.markups.push_back(markup);
  }
  if (lists.empty()) return r;
  if (paint && (!paint->fill.empty() || !paint->stroke.empty())) {
    std::set<std::string> paints;
    for (const auto& list : lists)
      for (const Node& el : list) collect_paints(el, paints);
    // Only art with at most one plain colour across all its markups is tinted; art with two or
    // more keeps its own colours.
    if (paints.size() < 2) {
      const std::string fill = is_plain_paint(paint->fill)     ? paint->fill
                               : is_plain_paint(paint->stroke) ? paint->stroke
                                                               : "#000000";
      const std::string stroke = is_plain_paint(paint->stroke) ? paint->stroke
                                 : is_plain_paint(paint->fill) ? paint->fill
                                                               : "#000000";
      for (auto& list : lists)
        for (Node& el : list) {
          recolor_paints(el, fill, stroke);
          // Art that names no paint at all has nothing to recolour, so its top elements get a
          // fill. An explicit "none" is not empty and is respected.
          if (paints.empty() && style_or_attr(el, "fill").empty() && style_or_attr(el, "stroke").empty())
            set_paint_prop(el, "fill", fill, false);
        }
    }
  }
  std::optional<CopyBudget> own;
  // The local budget lives in an optional at function scope, so the pointer stays valid until the
  // end.
  if (!budget) budget = &own.emplace();
  std::vector<BrushStamp> stamps = layout_brush_stamps(spine, box, used, profile, budget->stamps_left());
  if (stamps.empty()) return r;
  // Every stamp copies its art: bound the whole group before building it.
  std::vector<size_t> list_nodes;
  size_t all_nodes = 0;
  for (const auto& list : lists) {
    size_t count = 0;
    for (const Node& el : list) count += count_nodes(el);
    list_nodes.push_back(count);
    all_nodes += count;
  }
  size_t copies = 0;
  for (const BrushStamp& st : stamps) {
    const bool one = st.index >= 0 && static_cast<size_t>(st.index) < lists.size();
    // One wrapper per stamp plus its art; an index outside lists means all of them. With lists of
    // 3 and 5 nodes, index 1 costs 6 and index -1 costs 9.
    copies += 1 + (one ? list_nodes[st.index] : all_nodes);
  }
  // The group is built whole or not at all. This is the last way to fail, so make_id is not called
  // for a group that never comes about.
  if (!budget->take(copies)) return r;
  budget->take_stamps(stamps.size());
  const std::string id = ref && !ref->id.empty() ? ref->id : make_id();
  Node group = make_element("g", {{"id", id}});
  group.attrs.push_back(make_attr("class", "vxm-brush-stroke"));
  if (ref && !ref->spine.empty()) {
    group.attrs.push_back(make_attr("data-vxm-brush-spine", ref->spine));
    if (!ref->brush_id.empty()) group.attrs.push_back(make_attr("data-vxm-brush-id", ref->brush_id));
    if (!ref->def.empty()) group.attrs.push_back(make_attr("data-vxm-brush-def", ref->def));
  }
  // Sized once, so that growing the vector never has to move finished stamps.
  group.children.resize(stamps.size());
  const Node stamp_template = make_element("g", {});
  size_t all_elements = 0;
  for (const auto& list : lists) all_elements += list.size();
  for (size_t i = 0; i < stamps.size(); ++i) {
    BrushStamp& st = stamps[i];
    Node& g = group.children[i];
    g = stamp_template;
    g.attrs.reserve(st.opacity < 1 ? 2 : 1);
    g.attrs.push_back(make_attr("transform", {}));
    // The transform is moved out of the stamp, so st.transform must not be read after this.
    g.attrs.back().value = std::move(st.transform);
    if (st.opacity < 1) g.attrs.push_back(make_attr("opacity", fmt_milli(st.opacity)));
    const bool one = st.index >= 0 && static_cast<size_t>(st.index) < lists.size();
    g.children.reserve(one ? lists[st.index].size() : all_elements);
    for (size_t k = 0; k < lists.size(); ++k) {
      if (one && k != static_cast<size_t>(st.index)) continue;
      for (const Node& el : lists[k]) g.children.push_back(el);
    }
  }
  r.ok = true;
  r.group = std::move(group);
  r.stamps = static_cast<int32_t>(stamps.size());
  return r;
}

BrushStrokeResult brush_stroke(Scene& scene, uint64_t parent, size_t index, const ArcSampler& spine,
                               const ArtBox& box, const BrushDef& def, const IdSource& make_id, bool select,
                               uint64_t replace_nid, std::string_view label, const BrushRef* ref,
                               const VelocityProfile* profile, const PaintPair* paint) {
  BrushStrokeResult r;
  if (!scene.find(parent)) return r;
  // Built detached from the scene, so a failure here leaves the document and its history as they
  // were. No budget is passed, so each call gets its own.
  BrushGroupResult built = build_brush_group(spine, box, def, make_id, ref, profile, paint);
  if (!built.ok) return r;
  const std::string used_label = label.empty() ? std::string("Brush Stroke") : std::string(label);
  const uint64_t nid = insert_as_one_step(scene, used_label, parent, index, std::move(built.group), replace_nid, select);
  if (nid == 0) return r;
  r.ok = true;
  r.nid = nid;
  r.stamps = built.stamps;
  r.label = used_label;
  return r;
}

StrokeInsertResult remove_brush(Scene& scene, uint64_t parent, size_t index, uint64_t group_nid,
                                const BrushRef& ref, const PencilStyle& style, const IdSource& make_id, bool select,
                                const std::vector<std::pair<std::string, std::string>>& extra,
                                std::string_view label) {
  StrokeInsertResult r;
  // Everything is checked before an id is made or the scene is changed; the spine is required
  // because it becomes the path data.
  if (parent == 0 || group_nid == 0 || ref.spine.empty() || !scene.find(parent) || !scene.find(group_nid)) return r;
  // The path takes over the group's id when there is one, so references to the stroke keep
  // working.
  const std::string id = ref.id.empty() ? make_id() : ref.id;
  Node path = make_pencil_path(id, ref.spine, stroke_paint_of(style));
  merge_attrs(path, extra);
  const std::string used_label = label.empty() ? std::string("Remove Brush") : std::string(label);
  // Passing group_nid as the node to replace puts the path in and takes the group out in a single
  // undo step.
  const uint64_t nid = insert_as_one_step(scene, used_label, parent, index, std::move(path), group_nid, select);
  if (nid == 0) return r;
  r.ok = true;
  r.nid = nid;
  r.d = ref.spine;
  r.label = used_label;
  return r;
}

}  // namespace svgscene

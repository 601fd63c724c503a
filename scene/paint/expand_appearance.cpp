#include "scene/paint/expand_appearance.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/filters.h"

namespace svgscene {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// One declaration of an inline style: where its value starts (after ":")
// and where the declaration ends (its ";" or the end of the text).
struct Declaration {
  size_t value_begin = 0;
  size_t end = 0;
  std::string_view value;
};

// The first declaration named `name`; the walk ends at a piece without ":".
bool find_declaration(std::string_view style, std::string_view name, Declaration& out) {
  size_t pos = 0;
  while (pos <= style.size()) {
    size_t end = style.find(';', pos);
    if (end == std::string_view::npos) end = style.size();
    const std::string_view piece = style.substr(pos, end - pos);
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return false;
    if (trim_blanks(piece.substr(0, colon)) == name) {
      out.value_begin = pos + colon + 1;
      out.end = end;
      out.value = trim_blanks(piece.substr(colon + 1));
      return true;
    }
    if (end >= style.size()) return false;
    pos = end + 1;
  }
  return false;
}

bool is_painted_tag(std::string_view local) {
  static constexpr std::string_view kTags[] = {"path",     "rect", "line", "circle", "ellipse",  "polyline",
                                               "polygon",  "text", "tspan", "textPath", "use"};
  return std::find(std::begin(kTags), std::end(kTags), local) != std::end(kTags);
}

// Adds sign to the plan's reference count of every filter that an element
// of the subtree (the top node itself only when asked) names.
void count_filter_refs(const Node& top, bool with_top, FilterPlan& plan, int64_t sign) {
  walk_preorder(top, [&](const Node& n) {
    if (n.is_element() && (with_top || &n != &top))
      if (const Attr* a = n.find_attr("filter"))
        if (const std::string_view id = filter_ref_view(a->value); !id.empty()) plan.add_references(id, sign);
    return Walk::Continue;
  });
}

// How many targets ahead the command's loop prefetches an element.
constexpr size_t kPrefetchAhead = 3;
// The attributes it prefetches at most.
constexpr size_t kPrefetchAttrs = 16;

// fmt_filter_num with a memory of its last number (bit for bit, so that -0
// and NaN keep their own texts): the shadows of one command mostly share
// their offsets, opacities and deviations.
class NumberText {
 public:
  const std::string& operator()(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    if (!set_ || bits != bits_) {
      text_ = fmt_filter_num(v);
      bits_ = bits;
      set_ = true;
    }
    return text_;
  }

 private:
  bool set_ = false;
  uint64_t bits_ = 0;
  std::string text_;
};

Node blur_filter(const std::string& id, double deviation) {
  std::vector<std::pair<std::string, std::string>> attrs{{"id", id}};
  for (auto& a : filter_region_attrs()) attrs.push_back(std::move(a));
  Node f = make_element("filter", attrs);
  f.children.push_back(
      make_empty_element("feGaussianBlur", {{"in", "SourceGraphic"}, {"stdDeviation", fmt_filter_num(deviation)}}));
  return f;
}

// (The local names asked for hold no colon.)
void erase_local(Node& node, std::string_view local) {
  std::erase_if(node.attrs, [&](const Attr& a) { return has_local_name(a.name, local); });
}

}  // namespace

double parse_double_or(std::string_view text, double fallback) {
  if (text.empty()) return fallback;
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const double v = c_strtod(s.c_str(), &end);
  if (end == s.c_str() || errno == ERANGE) return fallback;
  return v;
}

std::pair<std::string, bool> get_presentation(const Node& node, std::string_view name) {
  Declaration d;
  if (const Attr* style = node.find_attr("style"); style && find_declaration(style->value, name, d) && !d.value.empty())
    return {std::string(d.value), true};
  return {node.attr(name), false};
}

void set_node_attr(Node& node, std::string_view name, std::string_view value) {
  // A name with a colon is no local name: it always gets a new attribute.
  const bool local = name.find(':') == std::string_view::npos;
  for (Attr& a : node.attrs) {
    if (!local || !has_local_name(a.name, name)) continue;
    a.value.assign(value);
    a.raw.clear();
    a.hasValue = true;
    a.dirty = true;
    if (a.ws.empty()) a.ws = " ";
    return;
  }
  node.attrs.push_back(make_attr(name, value));
}

void set_presentation(Node& node, std::string_view name, const std::string& value, bool in_style) {
  if (!in_style) {
    set_node_attr(node, name, value);
    return;
  }
  std::string style = node.attr("style");
  Declaration d;
  if (find_declaration(style, name, d)) {
    style = style.substr(0, d.value_begin) + value + style.substr(d.end);
  } else {
    if (!style.empty() && style.back() != ';') style += ';';
    style += std::string(name) + ":" + value + ";";
  }
  set_node_attr(node, "style", style);
}

void reid_copy(Node& node, const ExpandIdGenerator& ids) {
  walk_preorder(node, [&](Node& n) {
    n.nid = 0;
    if (n.is_element()) {
      erase_local(n, "data-vxm-nid");
      if (n.find_attr("id")) set_node_attr(n, "id", ids ? ids() : std::string());
    }
    return Walk::Continue;
  });
}

void recolor_shadow(Node& node, const std::string& color) {
  walk_preorder(node, [&](Node& n) {
    if (!n.is_element()) return Walk::Continue;
    const auto [fill, fill_in_style] = get_presentation(n, "fill");
    const auto [stroke, stroke_in_style] = get_presentation(n, "stroke");
    if (is_painted_tag(local_name(n.name)) ? fill != "none" : !fill.empty() && fill != "none")
      set_presentation(n, "fill", color, fill_in_style);
    if (!stroke.empty() && stroke != "none") set_presentation(n, "stroke", color, stroke_in_style);
    return Walk::Continue;
  });
}

namespace {

// Whether an element of the subtree (the top included) names a filter.
bool names_filters(const Node& top) {
  bool found = false;
  walk_preorder(top, [&](const Node& n) {
    if (n.is_element())
      if (const Attr* a = n.find_attr("filter"); a && !filter_ref_view(a->value).empty()) found = true;
    return found ? Walk::Stop : Walk::Continue;
  });
  return found;
}

// read_drop_shadow, also giving the key of the filter's id in the plan and
// whether an element of the filter names a filter itself.
bool read_shadow_keyed(FilterPlan& plan, const Node& node, DropShadowInfo& out, int32_t& key,
                       bool* filter_names_filters = nullptr) {
  if (!node.is_element()) return false;
  const std::string_view id = filter_ref_view(node.attr("filter"));
  if (id.empty()) return false;
  key = plan.key_of(id);
  const int32_t handle = plan.find_by_key(key);
  const Node* filter = plan.element(handle);
  if (!filter) return false;
  const Node* primitive = nullptr;
  for (const Node& c : filter->children) {
    if (!c.is_element()) continue;
    if (primitive) return false;
    primitive = &c;
  }
  if (!primitive || local_name(primitive->name) != "feDropShadow") return false;
  // The first attribute of each name, as Node::attr reads it, in one pass.
  static constexpr std::string_view kNames[] = {"dx", "dy", "stdDeviation", "flood-color", "flood-opacity"};
  std::string_view value[std::size(kNames)];
  for (const Attr& a : primitive->attrs)
    for (size_t k = 0; k < std::size(kNames); ++k)
      if (value[k].data() == nullptr && has_local_name(a.name, kNames[k])) {
        value[k] = a.value;
        break;
      }
  DropShadowInfo info;
  info.dx = parse_double_or(value[0], 2);
  info.dy = parse_double_or(value[1], 2);
  info.blur = parse_double_or(value[2], 2);
  info.color = value[3].empty() ? "#000000" : std::string(value[3]);
  info.opacity = std::clamp(parse_double_or(value[4], 1), 0.0, 1.0);
  info.filter_nid = plan.nid(handle);
  info.filter_id = std::string(id);
  out = std::move(info);
  if (filter_names_filters) *filter_names_filters = names_filters(*filter);
  return true;
}

}  // namespace

bool read_drop_shadow(FilterPlan& plan, const Node& node, DropShadowInfo& out) {
  int32_t key = -1;
  return read_shadow_keyed(plan, node, out, key);
}

bool read_drop_shadow(const Scene& scene, const Node& node, DropShadowInfo& out) {
  FilterPlan plan(scene, false);
  return read_drop_shadow(plan, node, out);
}

bool has_drop_shadow(const Scene& scene, uint64_t nid) {
  const Node* n = scene.find(nid);
  DropShadowInfo info;
  return n && read_drop_shadow(scene, *n, info);
}

bool can_expand_appearance(const Scene& scene, const std::vector<uint64_t>& nids) {
  // The document's filter index is built only once an element names a
  // filter: a selection without filters (the usual case) costs no walk of
  // the whole document.
  std::optional<FilterPlan> plan;
  for (uint64_t nid : nids) {
    const Node* n = scene.find(nid);
    if (!n || !n->is_element() || filter_ref_view(n->attr("filter")).empty()) continue;
    if (!plan) plan.emplace(scene, false);
    DropShadowInfo info;
    if (read_drop_shadow(*plan, *n, info)) return true;
  }
  return false;
}

ExpandResult expand_appearance(Scene& scene, const std::vector<uint64_t>& nids, const ExpandIdGenerator& ids,
                               const ExpandGroupMarker& mark_group) {
  ExpandResult r;
  if (nids.empty()) return r;
  std::vector<uint64_t> ordered = nids;
  FilterPlan plan(scene, true, ordered);
  // Each target with the shadow it had before the command: it still holds
  // when the element's reference finds the same filter at its turn (neither
  // the element's "filter" nor any filter's content changes before then:
  // an element wrapped earlier keeps its descendants as they are). The key
  // is that of the filter's id in the plan.
  struct Target {
    uint64_t nid;
    DropShadowInfo shadow;
    int32_t filter;
    int32_t key;
    bool names_filters;  // an element of the filter names a filter
    // Where the element and its attributes lay when read: addresses only
    // prefetched (never read through), so that the copy a few targets on
    // finds them in cache.
    uintptr_t node_at;
    uintptr_t attrs_at;
    size_t attrs_bytes;
  };
  std::vector<Target> targets;
  for (uint64_t nid : ordered) {
    DropShadowInfo info;
    int32_t key = -1;
    bool inner = false;
    if (const Node* n = std::as_const(scene).find(nid); n && read_shadow_keyed(plan, *n, info, key, &inner)) {
      const int32_t filter = plan.handle_of(info.filter_nid);
      targets.push_back({nid, std::move(info), filter, key, inner, reinterpret_cast<uintptr_t>(n),
                         reinterpret_cast<uintptr_t>(n->attrs.data()),
                         std::min<size_t>(n->attrs.size(), kPrefetchAttrs) * sizeof(Attr)});
    }
  }
  if (targets.empty()) return r;
  auto next_id = [&] { return ids ? ids() : std::string(); };
  // The blur filter of the last deviation met, built once and copied for
  // each target with its id put in (the deviation as written, so equal
  // texts give equal markup).
  std::string blur_deviation;
  Node blur_model;
  NumberText dx_text, dy_text, opacity_text, deviation_text;
  // A blur is listed in the plan's id table only when its id is already
  // there. Every id a later lookup can ask about is: lookups go through
  // the keys of ids that a filter of the document carries or an element
  // names, all entered by the plan's walk. A fresh id (what an allocator
  // hands out) stays out, and there is room for one blur per target.
  plan.reserve(targets.size(), false);

  Transaction tx = scene.begin("Expand Appearance");
  for (size_t i = 0; i < targets.size(); ++i) {
    Target& target = targets[i];
    if (i + kPrefetchAhead < targets.size()) {
      const Target& ahead = targets[i + kPrefetchAhead];
      for (size_t at = 0; at < sizeof(Node); at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(ahead.node_at + at));
      for (size_t at = 0; at < ahead.attrs_bytes; at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(ahead.attrs_at + at));
    }
    const uint64_t t = target.nid;
    if (plan.removed_with_filter(t)) continue;  // gone with a filter removed earlier
    // Read only: the edits below go through the transaction. A node found
    // with its nid is an element (a target) with a parent.
    const Node* node = std::as_const(scene).find(t);
    if (!node) continue;
    DropShadowInfo shadow;
    int32_t key = target.key;
    // Until the filter goes, only a wrap of an element inside it (one that
    // names a filter, so counted here) can change what it holds.
    bool filter_names_filters = target.names_filters;
    if (target.filter >= 0 && plan.find_by_key(key) == target.filter) {
      shadow = std::move(target.shadow);
    } else if (!read_shadow_keyed(plan, *node, shadow, key, &filter_names_filters)) {
      continue;
    }
    // Without the element's filter and node id (which the copy would lose
    // at once) and with room for what the shadow may add: a fill, the
    // offset, the opacity and the blur.
    Node copy = copy_for_edit(*node, 4, {"filter", "data-vxm-nid"});
    reid_copy(copy, ids);
    recolor_shadow(copy, shadow.color);
    if (shadow.dx != 0 || shadow.dy != 0) {
      const std::string offset = "translate(" + dx_text(shadow.dx) + "," + dy_text(shadow.dy) + ")";
      const std::string& own = copy.attr("transform");
      set_node_attr(copy, "transform", own.empty() ? offset : own + " " + offset);
    }
    const auto [opacity, in_style] = get_presentation(copy, "opacity");
    set_presentation(copy, "opacity", opacity_text(parse_double_or(opacity, 1) * shadow.opacity), in_style);
    // Room for its two children and for one attribute more than its id (the
    // caller's mark), so that neither list grows again.
    Node group = make_element("g", {});
    group.attrs.reserve(2);
    group.attrs.push_back(make_attr("id", next_id()));
    group.children.reserve(2);
    int32_t blur = -1;
    if (shadow.blur > 0) {
      const std::string id = next_id();
      if (const std::string& deviation = deviation_text(shadow.blur);
          !blur_model.is_element() || deviation != blur_deviation) {
        blur_model = blur_filter("", shadow.blur);
        blur_deviation = deviation;
      }
      Node filter = blur_model;
      filter.find_attr("id")->value = id;
      blur = plan.add(std::move(filter), plan.key_of(id) >= 0);
      set_node_attr(copy, "filter", "url(#" + id + ")");
    }
    // The group takes the element's place without moving any sibling, and
    // the element itself moves in after the copy, with its nid and subtree
    // and without its filter (one record of wraps, no copy of it).
    const bool copy_has_children = !copy.children.empty();
    group.children.push_back(std::move(copy));
    if (mark_group) mark_group(group);
    const uint64_t g = tx.wrap_node_batched(t, std::move(group), 1, "filter");
    if (g == 0) {
      plan.remove(blur);
      continue;
    }
    // The element no longer names its shadow; the copy's elements name what
    // the element's do (its own filter is the blur, named by nothing else).
    plan.add_references_by_key(key, -1);
    if (copy_has_children) {
      const Node& group_node = *std::as_const(scene).find(g);
      if (!group_node.children.empty() && !group_node.children.front().children.empty())
        count_filter_refs(group_node.children.front(), false, plan, 1);
    }
    if (shadow.filter_nid != 0 && plan.references_by_key(key) <= 0) {
      const int32_t handle = plan.handle_of(shadow.filter_nid);
      if (plan.alive(handle)) {
        if (filter_names_filters)
          if (const Node* f = std::as_const(scene).find(shadow.filter_nid)) count_filter_refs(*f, true, plan, -1);
        plan.remove(handle);
      }
    }
    // From the first group on the command commits: the redo steps it
    // would cut go now, and their memory serves the groups still to come.
    if (r.groups.empty()) tx.cut_redo_now();
    r.groups.push_back(g);
  }
  r.count = int32_t(r.groups.size());
  if (r.groups.empty()) {
    scene.rollback(tx);
    return r;
  }
  plan.apply(tx);
  r.selection = r.groups;
  tx.set_selection_after(r.selection);
  scene.commit(tx);
  r.ok = true;
  return r;
}

}  // namespace svgscene

#include "scene/structure/break_link.h"

#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/transform.h"
#include "scene/structure/structure_util.h"
#include "scene/structure/symbols.h"

namespace svgscene {

namespace {

double align_part(std::string_view part) {
  if (part == "Min") return 0;
  if (part == "Max") return 1;
  return 0.5;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> list) {
  for (std::string_view n : list)
    if (n == name) return true;
  return false;
}

// The replacement of one instance; false when it cannot be resolved.
bool replacement(const Scene& scene, const Node& use, Node& wrapper) {
  const std::string_view href = trimmed(use.href());
  if (href.size() < 2 || href[0] != '#') return false;
  const Node* ref = find_element_by_id(scene, href.substr(1));
  if (!ref || ref == &use) return false;

  std::vector<std::pair<std::string, std::string>> attrs;
  for (const Attr& a : use.attrs)
    if (!one_of(local_name(a.name), {"x", "y", "href", "width", "height", "transform"})) attrs.push_back({a.name, a.value});
  wrapper = make_element("g", attrs);

  std::string t = use.attr("transform");
  const double ux = use.attr_num("x", 0), uy = use.attr_num("y", 0);
  if (ux != 0 || uy != 0) append_transform(t, "translate(" + fmt_fixed3(ux) + "," + fmt_fixed3(uy) + ")");

  const std::string_view kind = local_name(ref->name);
  if (kind == "symbol" || kind == "svg") {
    const double uw = use.attr_num("width", 0), uh = use.attr_num("height", 0);
    const double w = uw > 0 ? uw : ref->attr_num("width", 0);
    const double h = uh > 0 ? uh : ref->attr_num("height", 0);
    std::vector<double> vb;
    const std::string& text = ref->attr("viewBox");
    size_t cursor = 0;
    for (double v; scan_number(text, cursor, v);) vb.push_back(v);
    if (w > 0 && h > 0 && vb.size() == 4 && vb[2] > 0 && vb[3] > 0) {
      const AspectRatio ar = parse_preserve_aspect_ratio(ref->attr("preserveAspectRatio"));
      double sx = w / vb[2], sy = h / vb[3];
      if (!ar.none) sx = sy = ar.slice ? std::max(sx, sy) : std::min(sx, sy);
      const double tx = (w - vb[2] * sx) * ar.align_x - sx * vb[0];
      const double ty = (h - vb[3] * sy) * ar.align_y - sy * vb[1];
      if (tx != 0 || ty != 0) append_transform(t, "translate(" + fmt_fixed3(tx) + "," + fmt_fixed3(ty) + ")");
      if (sx != 1 || sy != 1)
        append_transform(t, sx == sy ? "scale(" + fmt_fixed3(sx) + ")"
                                     : "scale(" + fmt_fixed3(sx) + "," + fmt_fixed3(sy) + ")");
    }
    std::vector<std::pair<std::string, std::string>> inner_attrs;
    for (const Attr& a : ref->attrs)
      if (!one_of(local_name(a.name), {"id", "width", "height", "viewBox", "preserveAspectRatio", "overflow"}))
        inner_attrs.push_back({a.name, a.value});
    Node inner = make_element("g", inner_attrs);
    for (const Node& c : ref->children)
      if (c.is_element() && !one_of(local_name(c.name), {"title", "desc"})) inner.children.push_back(copy_without_ids(c));
    if (inner.children.empty()) return false;
    if (inner.attrs.empty())
      wrapper.children = std::move(inner.children);
    else
      wrapper.children.push_back(std::move(inner));
  } else {
    wrapper.children.push_back(copy_without_ids(*ref));
  }
  if (!t.empty()) wrapper.attrs.push_back(make_attr("transform", t));
  return true;
}

}  // namespace

AspectRatio parse_preserve_aspect_ratio(std::string_view text) {
  AspectRatio a;
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    size_t e = i;
    while (e < text.size() && !blank(text[e])) ++e;
    if (e > i) words.push_back(text.substr(i, e - i));
    i = e;
  }
  size_t w = 0;
  if (w < words.size() && words[w] == "defer") ++w;
  if (w < words.size()) {
    const std::string_view align = words[w++];
    if (align == "none") {
      a.none = true;
    } else if (const size_t y = align.find('Y'); align.size() > 3 && y != std::string_view::npos && y >= 1) {
      a.align_x = align_part(align.substr(1, y - 1));
      a.align_y = align_part(align.substr(y + 1));
    }
  }
  if (w < words.size() && words[w] == "slice") a.slice = true;
  return a;
}

BreakLinkResult break_link_to_symbol(Scene& scene, const std::vector<uint64_t>& nids) {
  BreakLinkResult r;
  std::vector<uint64_t> uses;
  for (uint64_t n : structure::existing_elements(scene, nids))
    if (local_name(scene.find(n)->name) == "use") uses.push_back(n);
  if (uses.empty()) {
    r.reason = "no symbol instance in the selection";
    return r;
  }
  uses = sort_document_order(scene, uses);
  std::vector<std::pair<uint64_t, Node>> replacements;
  for (uint64_t u : uses) {
    Node wrapper;
    if (replacement(scene, *scene.find(u), wrapper)) replacements.push_back({u, std::move(wrapper)});
  }
  if (replacements.empty()) {
    r.reason = "no resolvable symbol instance";
    return r;
  }
  Transaction tx = scene.begin("Break Link to Symbol");
  for (auto& [use, wrapper] : replacements) {
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(use, parent, index)) continue;
    tx.remove_node(use);
    r.nids.push_back(tx.insert_node(parent, index, std::move(wrapper)));
    ++r.replaced;
  }
  if (r.replaced == 0) {
    scene.rollback(tx);
    r.nids.clear();
    r.reason = "nothing replaced";
    return r;
  }
  tx.set_selection_after(r.nids);
  scene.commit(tx);
  r.ok = true;
  return r;
}

}  // namespace svgscene

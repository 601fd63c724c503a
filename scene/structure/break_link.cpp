/*
 * Builds all the replacement groups from the unedited scene first, then opens one transaction and
 * swaps each selected use for its group. A use whose target cannot be resolved stays as it is, and
 * no transaction is opened when none resolves. Each wrapper gathers the use's own transform, its x
 * and y offset and the viewBox fit into a single transform attribute, around copies of the
 * target's content.
 */
#include "scene/structure/break_link.h"

#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/transform.h"
#include "scene/render/context.h"
#include "scene/structure/structure_util.h"
#include "scene/structure/symbols.h"

namespace svgscene {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Callers pass local names, so a prefixed attribute such as xlink:href matches "href" in the lists
// below.
bool one_of(std::string_view name, std::initializer_list<std::string_view> list) {
  for (std::string_view n : list)
    if (n == name) return true;
  return false;
}

// The replacement of one instance; false when it cannot be resolved.
bool replacement(const Scene& scene, const Node& use, Node& wrapper) {
  // Only references within the document count: a "#" and at least one more character. A use that
  // points at itself is refused, since it would be copied into its own replacement.
  const std::string_view href = trimmed(use.href());
  if (href.size() < 2 || href[0] != '#') return false;
  const Node* ref = find_element_by_id(scene, href.substr(1));
  if (!ref || ref == &use) return false;

  std::vector<std::pair<std::string, std::string>> attrs;
  for (const Attr& a : use.attrs)
    if (!one_of(local_name(a.name), {"x", "y", "href", "width", "height", "transform"})) attrs.push_back({a.name, a.value});
  wrapper = make_element("g", attrs);

  // The order of the parts matters: the use's own transform, then its x/y offset, then the viewBox
  // translate and scale. The last one written acts first on the content.
  std::string t = use.attr("transform");
  const double ux = use.attr_num("x", 0), uy = use.attr_num("y", 0);
  if (ux != 0 || uy != 0) append_transform(t, "translate(" + fmt_fixed3(ux) + "," + fmt_fixed3(uy) + ")");

  const std::string_view kind = local_name(ref->name);
  if (kind == "symbol" || kind == "svg") {
    const double uw = use.attr_num("width", 0), uh = use.attr_num("height", 0);
    // A positive size on the use wins over the target's own: with width 50 on the use and 100 on
    // the symbol, w is 50. If either dimension ends up zero, the viewBox mapping is left out.
    const double w = uw > 0 ? uw : ref->attr_num("width", 0);
    const double h = uh > 0 ? uh : ref->attr_num("height", 0);
    double vb[4];
    if (w > 0 && h > 0 && read_viewbox(*ref, vb)) {
      // The fit is written as translate before scale, which reproduces its matrix. For viewBox 0 0
      // 10 10 shown at 40 by 20 with centred uniform fitting, that is a translation by (10, 0) and
      // a scale of 2.
      const Mat3 fit = viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h,
                                   parse_preserve_aspect_ratio(ref->attr("preserveAspectRatio")));
      const double sx = fit.a, sy = fit.d, tx = fit.e, ty = fit.f;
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
    // The wrapper is already partly filled here, so callers must discard it when the answer is
    // false.
    if (inner.children.empty()) return false;
    if (inner.attrs.empty())
      wrapper.children = std::move(inner.children);
    else
      wrapper.children.push_back(std::move(inner));
  } else {
    // Any other target is copied whole and keeps its own transform, nested inside the wrapper's.
    wrapper.children.push_back(copy_without_ids(*ref));
  }
  if (!t.empty()) wrapper.attrs.push_back(make_attr("transform", t));
  return true;
}

}  // namespace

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
  // Wrappers are finished before the first removal, so a selected use that refers to another
  // selected use copies that one as it stood, not its replacement.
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
    // The position is looked up afresh for each use. Removing the use frees its slot, so inserting
    // at the same index keeps the stacking order.
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(use, parent, index)) continue;
    tx.remove_node(use);
    r.nids.push_back(tx.insert_node(parent, index, std::move(wrapper)));
    ++r.replaced;
  }
  // Read before the call, because r is moved in the same argument list and the order of evaluating
  // arguments is unspecified.
  const bool replaced = r.replaced > 0;
  return structure::finish_list(scene, tx, std::move(r), replaced, "nothing replaced");
}

}  // namespace svgscene

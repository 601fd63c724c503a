#include "scene/structure/groups.h"

#include <cmath>
#include <unordered_set>

#include "scene/core/attr_batch.h"
#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/presentation.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// The inheritable presentation properties that regrouping carries over,
// with the initial value an element shows when nothing above it sets one
// ("" where it depends on the host, such as the font family).
struct Inherited {
  const char* name;
  const char* initial;
};
constexpr Inherited kInherited[] = {
    {"fill", "black"},          {"fill-opacity", "1"},          {"fill-rule", "nonzero"},
    {"stroke", "none"},         {"stroke-opacity", "1"},        {"stroke-width", "1"},
    {"stroke-linecap", "butt"}, {"stroke-linejoin", "miter"},   {"stroke-miterlimit", "4"},
    {"stroke-dasharray", "none"}, {"stroke-dashoffset", "0"},   {"font-family", ""},
    {"font-size", "medium"},    {"font-style", "normal"},       {"font-variant", "normal"},
    {"font-weight", "normal"},  {"font-stretch", "normal"},     {"visibility", "visible"},
};

// The value the element sets itself (style before attribute); "" when it
// sets none. "inherit" counts as set: the element follows its parent.
std::string own_value(const Node& el, std::string_view name) {
  const std::string v = style_then_attr(el, name);
  const size_t b = v.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return {};
  return v.substr(b, v.find_last_not_of(" \t\n\r\f\v") - b + 1);
}

// The value the chain (nearest last) passes down: the nearest element that
// sets it other than "inherit"; "" when none does.
std::string passed_down(const std::vector<const Node*>& chain, std::string_view name) {
  for (size_t i = chain.size(); i-- > 0;) {
    if (!chain[i]->is_element()) continue;
    const std::string v = own_value(*chain[i], name);
    if (!v.empty() && trim_lower(v) != "inherit") return v;
  }
  return {};
}

std::string matrix_num_text(const Mat3& m) {
  return "matrix(" + fmt_num(m.a) + "," + fmt_num(m.b) + "," + fmt_num(m.c) + "," + fmt_num(m.d) + "," +
         fmt_num(m.e) + "," + fmt_num(m.f) + ")";
}

// An element moving from another parent into a group (no transform, no
// paint) below `target`: its transform keeps it where it was on the page,
// and every inherited value that would change gets written on it.
void keep_look_when_moved(Scene& scene, AttrBatch& batch, const Node& el, const std::vector<const Node*>& old_chain,
                          const std::vector<const Node*>& new_chain, const Mat3& target_world) {
  const Mat3 own = node_transform(el);
  const Mat3 world = world_transform(scene, el.nid);
  Mat3 inv;
  if (std::fabs(target_world.determinant()) >= 1e-12 && target_world.invert(inv)) {
    const Mat3 l = inv * world;
    const double lv[6] = {l.a, l.b, l.c, l.d, l.e, l.f}, ov[6] = {own.a, own.b, own.c, own.d, own.e, own.f};
    bool same = true;
    for (int i = 0; i < 6; ++i) same = same && std::fabs(lv[i] - ov[i]) <= 1e-9;
    if (!same) batch.set_attr(el.nid, "transform", l.is_identity() ? std::nullopt : std::optional(matrix_num_text(l)));
  }
  for (const Inherited& p : kInherited) {
    if (!own_value(el, p.name).empty()) continue;
    const std::string before = passed_down(old_chain, p.name), after = passed_down(new_chain, p.name);
    if (before == after) continue;
    const std::string value = before.empty() ? std::string(p.initial) : before;
    if (!value.empty()) batch.set_attr(el.nid, p.name, value);
  }
}

}  // namespace

std::string matrix_string(const Mat3& m) {
  return "matrix(" + fmt_g(m.a) + "," + fmt_g(m.b) + "," + fmt_g(m.c) + "," + fmt_g(m.d) + "," + fmt_g(m.e) + "," +
         fmt_g(m.f) + ")";
}

std::vector<uint64_t> sort_document_order(const Scene& scene, const std::vector<uint64_t>& nids) {
  return sort_in_document_order(scene, nids);
}

NodeResult group_elements(Scene& scene, const std::vector<uint64_t>& nids, uint64_t target_parent,
                          const std::string& id) {
  NodeResult r;
  std::vector<uint64_t> kept = structure::existing_elements(scene, nids);
  if (kept.empty()) {
    r.reason = "empty selection";
    return r;
  }
  std::vector<const Node*> chain;
  if (!scene.node_chain(target_parent, chain)) {
    r.reason = "no layer";
    return r;
  }
  // The target and its ancestors cannot go into a group inside the target.
  std::unordered_set<uint64_t> above;
  for (const Node* n : chain) above.insert(n->nid);
  std::erase_if(kept, [&](uint64_t n) { return above.count(n) != 0; });
  if (kept.empty()) {
    r.reason = "empty selection";
    return r;
  }
  kept = sort_document_order(scene, kept);
  std::vector<const Node*> target_chain;
  scene.node_chain(target_parent, target_chain);
  const Mat3 target_world = world_transform(scene, target_parent);

  Transaction tx = scene.begin("Group Elements");
  {
    // Elements coming from another parent keep their place and look.
    AttrBatch batch(tx);
    std::vector<const Node*> chain;
    for (uint64_t n : kept) {
      if (!scene.node_chain(n, chain) || chain.size() < 2) continue;
      chain.pop_back();
      if (chain.back()->nid == target_parent) continue;
      keep_look_when_moved(scene, batch, *scene.find(n), chain, target_chain, target_world);
    }
  }
  const size_t end = scene.find(target_parent)->children.size();
  const uint64_t group = tx.insert_node(target_parent, end, make_element("g", {{"id", id}}));
  if (group == 0) {  // the target holds no children (text, a comment)
    scene.rollback(tx);
    r.reason = "no layer";
    return r;
  }
  {
    NodeBatch batch(tx);
    for (uint64_t n : kept) batch.reorder_node(n, group, batch.child_count(group));
  }
  tx.set_selection_after({group});
  scene.commit(tx);
  r.ok = true;
  r.nid = group;
  return r;
}

NodeListResult ungroup_elements(Scene& scene, const std::vector<uint64_t>& nids) {
  NodeListResult r;
  const std::vector<uint64_t> kept = structure::elements_in_order(scene, nids);
  if (kept.empty()) {
    r.reason = "empty selection";
    return r;
  }

  Transaction tx = scene.begin("Ungroup Elements");
  bool ungrouped = false;
  for (uint64_t h : kept) {
    const Node* group = scene.find(h);
    if (!group) continue;
    const std::string_view name = local_name(group->name);
    if (name != "g" && name != "a") {
      r.nids.push_back(h);
      continue;
    }
    const Mat3 g = node_transform(*group);
    std::optional<double> factor;
    if (const Attr* a = group->find_attr("opacity"); a && !a->value.empty()) factor = structure::leading_number(a->value);
    const bool push_opacity = factor && *factor != 1;
    std::vector<uint64_t> lifted;
    for (const Node& c : group->children)
      if (c.is_element() && local_name(c.name) != "title") lifted.push_back(c.nid);

    // What the group passed down to its children, they now set themselves.
    std::vector<std::pair<const char*, std::string>> passed;
    for (const Inherited& p : kInherited) {
      const std::string v = own_value(*group, p.name);
      if (!v.empty() && trim_lower(v) != "inherit") passed.emplace_back(p.name, v);
    }
    {
      AttrBatch batch(tx);
      for (uint64_t c : lifted) {
        const Node* child = scene.find(c);
        if (!child) continue;
        if (!g.is_identity()) batch.set_attr(c, "transform", matrix_string(g * node_transform(*child)));
        if (push_opacity) {
          double own = 1;
          if (const Attr* a = child->find_attr("opacity"); a && !a->value.empty())
            own = structure::leading_number(a->value).value_or(1);
          batch.set_attr(c, "opacity", fmt_g(std::round(*factor * own * 100) / 100));
        }
        for (const auto& [name, value] : passed)
          if (own_value(*child, name).empty()) batch.set_attr(c, name, value);
      }
    }
    NodeBatch batch(tx);
    uint64_t parent = 0;
    size_t index = 0;
    if (!batch.parent_and_index(h, parent, index)) {
      r.nids.push_back(h);
      continue;
    }
    for (uint64_t c : lifted) {
      batch.parent_and_index(h, parent, index);
      batch.reorder_node(c, parent, index);
      r.nids.push_back(c);
    }
    batch.remove_node(h);
    ungrouped = true;
  }
  return structure::finish_list(scene, tx, std::move(r), ungrouped, "no group in selection");
}

}  // namespace svgscene

// Switching fill and stroke and the two eyedropper actions.
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

using svgscene::Node;

namespace {

// Only these two names are looked through; an element of any other name, even one with children,
// is painted itself.
bool is_container(const Node& n) {
  const std::string_view name = n.name;
  return name == "g" || name == "a";
}

// The leaves a paint applies to: a g or a stands for the elements found
// through its nested g and a elements, anything else for itself.
std::vector<uint64_t> paint_leaves(const Node& target) {
  // The common case: a listed shape is its own single leaf.
  if (!is_container(target)) return {target.nid};
  std::vector<uint64_t> out;
  std::vector<const Node*> stack;
  auto push_children = [&](const Node& n) {
    // Children go on in reverse because the stack hands back the last one first, so the leaves
    // come out in document order: A, g(B, C), D gives A, B, C, D.
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
      if (it->is_element()) stack.push_back(&*it);
  };
  push_children(target);
  while (!stack.empty()) {
    const Node& n = *stack.back();
    stack.pop_back();
    if (is_container(n))
      push_children(n);
    else
      out.push_back(n.nid);
  }
  // A container with no elements in it gives an empty list, so the callers' leaf loops do nothing
  // for it.
  return out;
}

// Asked by both eyedropper actions before they write a fill; every other tag takes one, open paths
// included.
bool takes_no_fill(const Node& leaf) { return leaf.tag == svgscene::kTagLine || leaf.tag == svgscene::kTagPolyline; }

// An empty attribute counts as no value here, so the caller's default or skip applies to it.
std::optional<std::string> own_value(const Node& el, std::string_view name) {
  const std::string& v = el.attr(name);
  if (v.empty()) return std::nullopt;
  return v;
}

}  // namespace

bool VXMSkiaModel::masterSwitchPaint(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    dropPreview();
    svgscene::Transaction tx = _master->begin("Switch fill and stroke");
    size_t switched = 0;
    for (uint64_t nid : list) {
      const Node* target = std::as_const(*_master).find(nid);
      if (!target) continue;
      for (uint64_t leaf : paint_leaves(*target)) {
        // Leaves are kept as nids and looked up afresh, so no node pointer is carried over from
        // one leaf's writes to the next.
        const Node* el = std::as_const(*_master).find(leaf);
        if (!el) continue;
        // All four values are copied before the first write; otherwise the new fill would
        // overwrite the value the stroke still needs.
        const std::optional<std::string> fill = el->attr_opt("fill"), stroke = el->attr_opt("stroke");
        // Without this check the defaults below would give an element with no paint of its own an
        // explicit fill of none and a black stroke.
        if (!fill && !stroke) continue;
        const std::optional<std::string> fill_opacity = el->attr_opt("fill-opacity");
        const std::optional<std::string> stroke_opacity = el->attr_opt("stroke-opacity");
        // The defaults are SVG's initial paints, so an absent attribute switches as what it draws.
        // A fill of #ff0000 with no stroke becomes fill none, stroke #ff0000; a second switch
        // gives fill #ff0000, stroke none.
        tx.set_attr(leaf, "fill", stroke.value_or("none"));
        tx.set_attr(leaf, "stroke", fill.value_or("#000000"));
        // An absent opacity is handed over as absent, with no default put in.
        tx.set_attr(leaf, "fill-opacity", stroke_opacity);
        tx.set_attr(leaf, "stroke-opacity", fill_opacity);
        tx.set_attr(leaf, "se:fill-swatch", std::nullopt);
        tx.set_attr(leaf, "se:stroke-swatch", std::nullopt);
        ++switched;
      }
    }
    // No leaf had a paint to switch, so the transaction opened above is closed by a rollback.
    if (switched == 0) {
      _master->rollback(tx);
      return false;
    }
    // The selection is the listed elements, not the leaves painted, so a group stays selected as a
    // group.
    tx.set_selection_after(list);
    return vxm_commit_if_changed(*_master, tx);
  });
}

bool VXMSkiaModel::masterEyedropperApply(const VXMOptString& source, const VXMStrings& toNids) {
  if (!_master || !source) return false;
  return vxm_guarded(false, [&] {
    const Node* src = source->empty() ? nullptr : std::as_const(*_master).find(_nids->resolve_one(*source));
    if (!src) return false;
    const std::vector<uint64_t> targets = resolve(toNids);
    if (targets.empty()) return false;
    // These are copied before any write, so they hold even when the source is also a target.
    const std::string fill = own_value(*src, "fill").value_or("#000000");
    const std::string stroke = own_value(*src, "stroke").value_or("none");
    const std::optional<std::string> opacity = own_value(*src, "opacity");
    struct Property {
      const char* name;
      bool enabled;
    };
    const Property properties[] = {{"fill", _edFill},           {"fill-opacity", _edFill},
                                   {"stroke", _edStroke},       {"stroke-opacity", _edStroke},
                                   {"stroke-width", _edStrokeWeight}, {"stroke-dasharray", _edStroke},
                                   {"stroke-linecap", _edStroke}, {"stroke-linejoin", _edStroke}};
    dropPreview();
    svgscene::Transaction tx = _master->begin("Eyedropper");
    for (uint64_t nid : targets) {
      const Node* target = std::as_const(*_master).find(nid);
      if (!target) continue;
      for (uint64_t leaf : paint_leaves(*target)) {
        const Node* el = std::as_const(*_master).find(leaf);
        if (!el) continue;
        for (const Property& p : properties) {
          if (!p.enabled) continue;
          const std::string_view name = p.name;
          std::optional<std::string> value;
          if (name == "fill") value = fill;
          else if (name == "stroke") value = stroke;
          else value = own_value(*src, name);
          if (!value || (name == "fill" && takes_no_fill(*el))) continue;
          tx.set_attr(leaf, name, value);
        }
      }
      // Opacity goes on the listed element, not its leaves: a group given 0.5 fades as a whole.
      if (_edOpacity && opacity) tx.set_attr(nid, "opacity", opacity);
    }
    tx.set_selection_after(targets);
    return vxm_commit_if_changed(*_master, tx);
  });
}

bool VXMSkiaModel::masterEyedropperApplyBackgroundFill(const VXMOptString& colour, const VXMStrings& toNids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> targets = resolve(toNids);
    if (targets.empty()) return false;
    // Only a missing colour becomes white; an empty string is a given value and is used as it is.
    const std::string fill = colour.value_or("#ffffff");
    dropPreview();
    svgscene::Transaction tx = _master->begin("Eyedropper");
    for (uint64_t nid : targets) {
      const Node* target = std::as_const(*_master).find(nid);
      if (!target) continue;
      for (uint64_t leaf : paint_leaves(*target)) {
        const Node* el = std::as_const(*_master).find(leaf);
        if (!el) continue;
        if (_edFill && !takes_no_fill(*el)) tx.set_attr(leaf, "fill", fill);
        if (_edStroke) tx.set_attr(leaf, "stroke", std::string("none"));
      }
    }
    tx.set_selection_after(targets);
    return vxm_commit_if_changed(*_master, tx);
  });
}

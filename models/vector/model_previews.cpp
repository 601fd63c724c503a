// Stroke options and the live colour and text-attribute previews. A preview
// lives in the model's one preview slot (see the gradient preview): each new
// one rolls the open one back first, and a clear rolls it back.
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "models/vector/text_shared.h"
#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/paint/appearance.h"
#include "scene/paint/paint_text.h"

using svgscene::Node;

namespace {

// "none" stays; a text without a leading "#" (the empty one too) gets it.
std::string preview_colour(const std::string& value) {
  if (value == "none" || value.starts_with("#")) return value;
  return "#" + value;
}

// A group stands for its element children (recursively); lines and
// polylines take no fill.
void paint_preview(svgscene::AttrBatch& batch, const svgscene::Scene& scene, uint64_t nid, const char* attr,
                   const std::string& colour) {
  std::vector<const Node*> stack;
  if (const Node* top = std::as_const(scene).find(nid)) stack.push_back(top);
  const bool fill = std::string_view(attr) == "fill";
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) continue;
    const std::string_view local = svgscene::local_name(n->name);
    if (local == "g") {
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
      continue;
    }
    if (fill && (local == "line" || local == "polyline")) continue;
    batch.set_attr(n->nid, attr, colour);
  }
}

bool is_layout_attr(std::string_view attr) {
  for (std::string_view name : {"font-family", "font-weight", "font-style", "font-size", "letter-spacing",
                                "word-spacing", "font-variation-settings", "font-stretch"})
    if (attr == name) return true;
  return false;
}

}  // namespace

bool VXMSkiaModel::masterSetNonScalingStroke(const VXMStrings& nids, bool on) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    if (!on) {
      bool any = false;
      for (uint64_t nid : list)
        if (const Node* el = std::as_const(*_master).find(nid); el && !el->attr("vector-effect").empty()) any = true;
      if (!any) return false;
    }
    dropPreview();
    svgscene::Transaction tx = _master->begin(vxm_attr_undo_label("vector-effect"));
    {
      svgscene::AttrBatch batch(tx);
      const std::string value = on ? "non-scaling-stroke" : "none";
      for (uint64_t nid : list) batch.set_attr(nid, "vector-effect", value);
    }
    tx.set_selection_after(list);
    return vxm_commit_if_changed(*_master, tx);
  });
}

bool VXMSkiaModel::masterSetColorPreview(const VXMStrings& nids, const VXMOptString& target,
                                         const VXMOptString& value) {
  if (!value || !target || !_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    const char* attr = *target == "stroke" ? "stroke" : "fill";
    const std::string colour = preview_colour(*value);
    svgscene::Transaction tx = _master->begin("paint-preview", true);
    {
      svgscene::AttrBatch batch(tx);
      for (uint64_t nid : list) paint_preview(batch, *_master, nid, attr, colour);
    }
    keepPreview(std::move(tx));
    return true;
  });
}

void VXMSkiaModel::masterClearColorPreview() { dropPreview(); }

bool VXMSkiaModel::masterSetTextAttrPreview(const VXMStrings& nids, const VXMOptString& attr,
                                            const VXMOptString& value, bool textOnly) {
  if (!_master || !attr || attr->empty() || !value) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    // The name reaches the markup whenever the drawing is written while
    // the preview is open: only names that write as names are taken.
    if (!vxm_writable_attr_name(attr)) return false;
    const std::vector<uint64_t> list = resolve(nids);
    std::vector<uint64_t> texts;
    for (uint64_t nid : list)
      if (const Node* el = std::as_const(*_master).find(nid); el && svgscene::local_name(el->name) == "text") texts.push_back(nid);
    if (texts.empty()) return false;
    svgscene::Transaction tx = _master->begin("font-preview", true);
    for (uint64_t nid : textOnly ? texts : list)
      if (std::as_const(*_master).find(nid)) svgscene::set_attr_strip_style(tx, nid, *attr, *value);
    // An attribute that changes the layout re-lays the texts (area text
    // flows again in its frame) inside the preview.
    if (!tx.changes().empty() && is_layout_attr(*attr)) vxm_relayout_texts(*_master, tx, texts);
    keepPreview(std::move(tx));
    return true;
  });
}

void VXMSkiaModel::masterClearTextPreview() { dropPreview(); }

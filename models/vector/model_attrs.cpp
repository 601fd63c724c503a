// The attribute commands of the object palettes, setting a fill or stroke
// colour, and the selection panel's description: each editing command is one
// labelled step of the paint core or none at all.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/run_overrides.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/geometry/numfmt.h"
#include "scene/paint/appearance.h"
#include "scene/paint/panel_json.h"
#include "scene/paint/swatches.h"

namespace {

// An edit that was accepted but left the drawing as it was counts as false, so callers can tell a
// real change from a repeat.
bool changed(const svgscene::AttrEditResult& r) { return r.ok && r.changed; }

}  // namespace

// Shared first step of the editing commands below. The preview is dropped only when there is
// something to edit, so a command whose nids resolve to nothing leaves an open preview as it is.
// Callers test the list for emptiness before they edit.
std::vector<uint64_t> VXMSkiaModel::resolveForEdit(const VXMStrings& nids) {
  std::vector<uint64_t> list = resolve(nids);
  if (!list.empty()) dropPreview();
  return list;
}

// The name is checked before the lambda reads *name, so vxm_writable_attr_name has to refuse a
// missing name as well as one that may not be written.
bool VXMSkiaModel::masterChangeAttribute(const VXMStrings& nids, const VXMOptString& name, double number) {
  if (!_master || !vxm_writable_attr_name(name)) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    // The attribute is stored as text, so fmt_g writes the number first. The && keeps
    // change_attribute from being called with an empty list.
    return !list.empty() && changed(svgscene::change_attribute(*_master, list, *name, svgscene::fmt_g(number)));
  });
}

// The percent value goes to set_opacity as it came, neither scaled nor clamped here.
bool VXMSkiaModel::masterSetOpacity(const VXMStrings& nids, double percent) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    return !list.empty() && changed(svgscene::set_opacity(*_master, list, percent));
  });
}

// Both optionals are read inside the lambda, so a missing name or value has to be turned away
// here. An empty but present value passes on to set_stroke_attr.
bool VXMSkiaModel::masterSetStrokeAttr(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value) {
  if (!_master || !vxm_writable_attr_name(attr) || !value) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    return !list.empty() && changed(svgscene::set_stroke_attr(*_master, list, *attr, *value));
  });
}

bool VXMSkiaModel::masterSetStrokeAlign(const VXMStrings& nids, const VXMOptString& mode) {
  if (!_master || !mode) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    // Success is ok alone, without the changed test used for opacity or blend mode, so true does
    // not prove that the drawing differs.
    return !list.empty() && svgscene::set_stroke_align(*_master, list, *mode).ok;
  });
}

bool VXMSkiaModel::masterSetBlendMode(const VXMStrings& nids, const VXMOptString& mode) {
  if (!_master || !mode) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    return !list.empty() && changed(svgscene::set_blend_mode(*_master, list, *mode));
  });
}

bool VXMSkiaModel::masterSetKnockout(const VXMStrings& nids, bool on) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    // As with the stroke alignment, ok alone decides the answer.
    return !list.empty() && svgscene::set_knockout_group(*_master, list, on).ok;
  });
}

// Sets one paint side on the listed elements. For a fill, texts also lose the overrides of their
// runs, in the same transaction as the colour, so that undoing takes back both together.
bool VXMSkiaModel::masterSetColor(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& value) {
  if (!_master || !target || !value) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return false;
    // Only the exact word "stroke" selects the stroke; any other target is treated as the fill.
    const svgscene::PaintTarget paint =
        *target == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
    // Runs inside a text can carry a fill of their own, which would go on hiding the new colour.
    // Only listed elements that are texts themselves are gathered; a text inside a listed group is
    // not.
    std::vector<uint64_t> texts;
    if (paint == svgscene::PaintTarget::Fill)
      for (uint64_t nid : list)
        if (const svgscene::Node* el = std::as_const(*_master).find(nid); el && svgscene::local_name(el->name) == "text")
          texts.push_back(nid);
    // Stays empty when no text is listed. The lambda holds texts by reference, which is sound
    // because set_color below gets it while texts is still in scope; it must not be kept for
    // later.
    std::function<void(svgscene::Transaction&)> clear_fills;
    if (!texts.empty())
      clear_fills = [&](svgscene::Transaction& tx) { vxm_clear_run_overrides(*_master, tx, texts, {"fill", "fsw"}); };
    svgscene::SwatchContext context;
    const svgscene::ColorResult r = svgscene::set_color(*_master, list, paint, *value, context, clear_fills);
    return r.ok && r.changed;
  });
}

// Describes the scene's own selection, while the next method describes nids given by the caller.
// Both hand over the same _panelCache, as does the variant that answers parts.
VXMOptString VXMSkiaModel::selectedPanelJSONWithPathEdit(bool pathEdit) {
  if (!_master) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    return svgscene::selected_panel_json(*_master, _master->selection(), pathEdit, _panelCache.get());
  });
}

VXMOptString VXMSkiaModel::selectedPanelJSONForNids(const VXMStrings& nids, bool pathEdit) {
  if (!_master) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    return svgscene::selected_panel_json(*_master, resolve(nids), pathEdit, _panelCache.get());
  });
}

std::optional<svgscene::PanelDescriptionParts> VXMSkiaModel::selectedPanelPartsForNids(const VXMStrings& nids,
                                                                                      bool pathEdit) {
  using Parts = std::optional<svgscene::PanelDescriptionParts>;
  if (!_master) return std::nullopt;
  return vxm_guarded(Parts{}, [&]() -> Parts {
    // The shared pointer keeps the resolved list alive for the whole call; selected_panel_parts
    // gets a reference into it and no copy is made.
    const std::shared_ptr<const std::vector<uint64_t>> list = resolveShared(nids);
    return svgscene::selected_panel_parts(*_master, *list, pathEdit, _panelCache.get());
  });
}

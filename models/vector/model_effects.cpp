// Filter effects (blur, drop shadow, image effects and reading the image
// effects back), Expand Appearance and Flatten Transparency.
#include <nlohmann/json.hpp>
#include <utility>

#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/paint/expand_appearance.h"
#include "scene/paint/filters.h"
#include "scene/paint/flatten.h"
#include "scene/structure/symbols.h"

using nlohmann::json;
using svgscene::Node;

namespace {

// Gives all eight keys the value 0. masterGetImageFilter starts from this object and only
// overwrites or adds keys, so a reader finds each of the eight on every path, also without a
// document.
json neutral_image_filter() {
  json out = json::object();
  for (const char* key : {"active", "blur", "brightness", "contrast", "grayscale", "invert", "saturation", "sepia"})
    out[key] = 0;
  return out;
}

}  // namespace

// Writes one filter id per node in the order of the nids, so out[i] belongs to nids[i]. With the
// prefix "vxm_dropshadow_" an element with the id "a1" gives "vxm_dropshadow_a1". A nid that is
// not in the tree, or an element without an id, fails the whole call; out may then hold the ids
// made so far, so it counts only after true.
bool VXMSkiaModel::filterIds(const std::vector<uint64_t>& nids, const std::string& prefix, const std::string& suffix,
                             std::vector<std::string>& out) const {
  out.clear();
  out.reserve(nids.size());
  for (uint64_t nid : nids) {
    // The const view selects the const find, so that the lookup is a query and leaves the revision
    // alone.
    const Node* el = std::as_const(*_master).find(nid);
    if (!el) return false;
    const std::string& id = el->attr("id");
    if (id.empty()) return false;
    std::string& text = out.emplace_back();
    text.reserve(prefix.size() + id.size() + suffix.size());
    text.append(prefix).append(id).append(suffix);
  }
  return true;
}

// Only the first resolved node gets the blur; further nids are ignored. The filter's id comes from
// the element's own, as in "r1_blur" for "r1".
bool VXMSkiaModel::masterSetBlur(const VXMStrings& nids, double stdDev) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    std::vector<std::string> ids;
    if (list.empty() || !filterIds({list.front()}, "", "_blur", ids)) return false;
    // Dropped only after the checks that can refuse the call, and before the edit, so that the
    // blur is not laid over an unfinished preview.
    dropPreview();
    return svgscene::set_blur(*_master, list.front(), ids.front(), stdDev).ok;
  });
}

// Works on every resolved node, each with its own filter id. One node without an id refuses the
// call for all of them, also when the shadow is being removed.
bool VXMSkiaModel::masterDropShadow(const VXMStrings& nids, double dx, double dy, double blur,
                                    const VXMOptString& color, double opacity, bool remove) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    std::vector<std::string> ids;
    if (list.empty() || !filterIds(list, "vxm_dropshadow_", "", ids)) return false;
    dropPreview();
    // Black stands in only for an absent colour; a colour that is present goes on as it was given.
    const svgscene::DropShadowParams params{dx, dy, blur, color.value_or("#000000"), opacity, remove};
    return svgscene::set_drop_shadow(*_master, list, params, ids).ok;
  });
}

// Follows the same path as masterDropShadow. The prefix "vxm_imgfx_" must stay equal to the one in
// masterGetImageFilter, which finds the filter again by that id and would otherwise answer the
// neutral object.
bool VXMSkiaModel::masterImageFilter(const VXMStrings& nids, bool grayscale, bool sepia, bool invert,
                                     double brightness, double contrast, double saturation, double blur, bool remove) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    std::vector<std::string> ids;
    if (list.empty() || !filterIds(list, "vxm_imgfx_", "", ids)) return false;
    dropPreview();
    const svgscene::ImageEffectsParams params{grayscale, sepia, invert, brightness, contrast, saturation, blur, remove};
    return svgscene::set_image_effects(*_master, list, params, ids).ok;
  });
}

// Reads the first resolved node only. The settings come from the JSON text in the filter's
// data-vxm-imgfx attribute, not from the filter's child elements.
json VXMSkiaModel::masterGetImageFilter(const VXMStrings& nids) {
  json out = neutral_image_filter();
  if (!_master) return out;
  vxm_guarded_void([&] {
    const std::vector<uint64_t> list = resolve(nids);
    std::vector<std::string> ids;
    if (list.empty() || !filterIds({list.front()}, "vxm_imgfx_", "", ids)) return;
    const Node* el = _master->find(list.front());
    // The element's own filter only: an id that merely contains it (such as
    // that of another element's filter) is not it.
    if (svgscene::filter_ref_id(el->attr("filter")) != ids.front()) return;
    const Node* filter = svgscene::find_element_by_id(*_master, ids.front());
    if (!filter) return;
    const std::string& text = filter->attr("data-vxm-imgfx");
    if (text.empty()) return;
    // With exceptions switched off, malformed text gives a discarded value, which the object test
    // below turns away.
    const json settings = json::parse(text, nullptr, false);
    if (!settings.is_object()) return;
    // Set before the stored keys are copied, so a number or boolean stored under "active" replaces
    // it.
    out["active"] = 1;
    // Booleans become 1 or 0 and numbers stay as they are; strings, nulls and nested values are
    // skipped. {"sepia": true, "blur": 2.5, "x": "y"} gives sepia 1 and blur 2.5, and adds no "x".
    for (const auto& [key, value] : settings.items()) {
      if (value.is_boolean())
        out[key] = value.get<bool>() ? 1 : 0;
      else if (value.is_number())
        out[key] = value;
    }
  });
  return out;
}

VXMStrings VXMSkiaModel::masterExpandAppearance(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    dropPreview();
    // Both callbacks below hold references to the model's own book, so the new ids come from the
    // same allocator as those of the other commands.
    NidBook& book = *_nids;
    svgscene::IdAllocator& ids = book.ids();
    // The groups get their texts as they are made, so that the answer reads
    // them and nothing is written into the tree after the step.
    const svgscene::ExpandResult r = svgscene::expand_appearance(
        *_master, list, [&ids] { return ids.next(); }, [&book](svgscene::Node& g) { book.number_entering(g); });
    return r.ok ? textsFor(r.selection) : VXMStrings{};
  });
}

bool VXMSkiaModel::masterCanExpandAppearance(const VXMStrings& nids) {
  if (!_master) return false;
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded(false, [&] { return svgscene::can_expand_appearance(scene, resolve(nids)); });
}

// The answer is whether the tree changed, not whether the call was accepted: a run that finds
// nothing to flatten answers false. The nodes come from resolveForEdit, where the other edits here
// use resolve and then dropPreview.
bool VXMSkiaModel::masterFlattenTransparency(const VXMStrings& nids, const VXMOptString& background) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    return !list.empty() && svgscene::flatten_transparency(*_master, list, background.value_or("")).changed;
  });
}

bool VXMSkiaModel::masterCanFlattenTransparency(const VXMStrings& nids) {
  if (!_master) return false;
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded(false, [&] { return svgscene::can_flatten_transparency(scene, resolve(nids)); });
}

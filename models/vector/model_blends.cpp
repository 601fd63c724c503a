// Blends and crop marks: the marked groups the drawing keeps for them, made,
// adjusted and released through the scene's structure commands, and the
// capability queries of their palettes.
#include <cmath>

#include <nlohmann/json.hpp>

#include "models/vector/extents.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/structure/blend.h"
#include "scene/structure/crop_marks.h"

using nlohmann::json;

namespace {

// Step counts a command hands on: 1 to 256 (anything below 2 is 1).
int clamp_steps(int64_t steps) {
  // The comparisons are made on the 64-bit value and the cast comes last. Casting first could wrap
  // a huge count such as 4294967297 to 1, where this order gives 256; 0 and -5 both give 1.
  if (steps < 1) return 1;
  if (steps > svgscene::kMaxBlendSteps) return svgscene::kMaxBlendSteps;
  return static_cast<int>(steps);
}

// The answer when nothing can be blended or released. A steps value of -1 stands for "no blend
// group", since real counts start at 1.
json no_blend_caps() { return {{"make", false}, {"release", false}, {"steps", -1}}; }

}  // namespace

// Needs two resolved elements; with fewer it returns an empty list and leaves the preview alone.
// On success the list names the new group, not the elements that were blended.
VXMStrings VXMSkiaModel::masterBlendMake(const VXMStrings& nids, int64_t steps) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.size() < 2) return {};
    dropPreview();
    // The allocator belongs to the model and is captured by reference, so ids taken during the
    // command are used up for later commands too.
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::BlendResult r =
        svgscene::make_blend(*_master, list, [&ids] { return ids.next(); }, clamp_steps(steps));
    return r.ok ? textsFor({r.group}) : VXMStrings{};
  });
}

// One nid is enough here, because the command adjusts a blend that exists already. The count
// passes through the same clamp as in masterBlendMake, so asking for 0 steps gives 1.
VXMStrings VXMSkiaModel::masterBlendSetSteps(const VXMStrings& nids, int64_t steps) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::BlendResult r =
        svgscene::set_blend_steps(*_master, list, [&ids] { return ids.next(); }, clamp_steps(steps));
    return r.ok ? textsFor({r.group}) : VXMStrings{};
  });
}

VXMStrings VXMSkiaModel::masterBlendRelease(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    dropPreview();
    const svgscene::BlendResult r = svgscene::release_blend(*_master, list);
    // Here the answer comes from r.selection, as the released group itself is no longer what the
    // caller should select.
    return r.ok ? textsFor(r.selection) : VXMStrings{};
  });
}

// Reports on the first blend group that the listed nids lead to. Make and release are decided
// independently of each other, so both can be true at once.
json VXMSkiaModel::masterBlendCaps(const VXMStrings& nids) {
  if (!_master) return no_blend_caps();
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded(no_blend_caps(), [&]() -> json {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return no_blend_caps();
    const uint64_t group = svgscene::first_blend_group(scene, list);
    // A group number of 0 means that none was found; it is tested before the lookup, and node then
    // stays null so that steps reads -1.
    const svgscene::Node* node = group ? scene.find(group) : nullptr;
    return {{"make", svgscene::has_two_blendables(scene, list)},
            {"release", group != 0},
            {"steps", node ? svgscene::blend_steps_of(*node) : -1}};
  });
}

// Measures the listed artwork and has marks made around that box. Both the list and the box are
// checked before the preview is dropped, so a refused call changes nothing.
VXMStrings VXMSkiaModel::masterCropMarksMake(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    // Elements belonging to crop marks are taken out first; otherwise marks made earlier would be
    // measured along with the artwork and push the new ones outward.
    const std::vector<uint64_t> list = svgscene::outside_crop_marks(*_master, resolve(nids));
    if (list.empty()) return {};
    const svgscene::Rect box = vxm_crop_marks_bounds(*_master, list);
    // An infinite or NaN edge would end up in the coordinates of the marks, so such a box is
    // refused as if it were empty.
    if (box.empty() || !std::isfinite(box.xmin) || !std::isfinite(box.ymin) || !std::isfinite(box.xmax) ||
        !std::isfinite(box.ymax))
      return {};
    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::CropMarksResult r = svgscene::crop_marks_make(*_master, box, [&ids] { return ids.next(); });
    if (!r.ok) return {};
    textsFor(r.nids);  // numbers the new group and marks
    // The caller gets its own nids back, which keeps the artwork selected and not the new marks.
    return nids;
  });
}

// Takes no nids: the release concerns the drawing's crop marks as a whole, whatever is selected.
bool VXMSkiaModel::masterCropMarksRelease() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    return svgscene::crop_marks_release(*_master);
  });
}

json VXMSkiaModel::masterCropMarksCaps(const VXMStrings& nids) {
  const json none = {{"make", false}, {"release", false}};
  if (!_master) return none;
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded(none, [&]() -> json {
    const std::vector<uint64_t> list = svgscene::outside_crop_marks(scene, resolve(nids));
    // A default Rect is the empty box, so an empty list ends in make being false without
    // measuring. The tests mirror those of masterCropMarksMake and have to change together with
    // them.
    const svgscene::Rect box = list.empty() ? svgscene::Rect{} : vxm_crop_marks_bounds(scene, list);
    const bool make = !box.empty() && std::isfinite(box.xmin) && std::isfinite(box.ymin) &&
                      std::isfinite(box.xmax) && std::isfinite(box.ymax);
    // Release depends on the drawing alone and can be true even when the nids resolve to nothing.
    return {{"make", make}, {"release", svgscene::find_crop_marks_group(scene.root()) != nullptr}};
  });
}

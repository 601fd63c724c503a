// Compound paths, Convert to Path and Reset Bounding Box: geometry
// restructured without changing how the drawing looks.
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/convert_to_path.h"
#include "scene/geometry/reset_bbox.h"
#include "scene/structure/compound.h"

namespace {

// Ids Release compound path draws before it looks at the path.
constexpr size_t kReleaseIds = 64;

}  // namespace

// Make needs at least two resolved elements, and the nid it returns is that of the one compound
// path. The single id for that path is drawn only after the count is checked, so a refused call
// uses none up.
VXMStrings VXMSkiaModel::masterCompoundMake(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.size() < 2) return {};
    const std::string id = _nids->ids().next();
    dropPreview();
    const svgscene::NodeResult r = svgscene::make_compound_path(*_master, list, id);
    return r.ok ? textsFor({r.nid}) : VXMStrings{};
  });
}

// Releases one compound path per call: only the first resolved element is passed on, and the
// others in the list are ignored. The result holds the nids of the parts.
VXMStrings VXMSkiaModel::masterCompoundRelease(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    std::vector<std::string> ids;
    ids.reserve(kReleaseIds);
    // release_compound_path takes a ready list of ids instead of a callback, so the whole batch is
    // drawn from the allocator first, even when the release then fails or needs fewer.
    for (size_t i = 0; i < kReleaseIds; ++i) ids.push_back(_nids->ids().next());
    dropPreview();
    const svgscene::NodeListResult r = svgscene::release_compound_path(*_master, list.front(), ids);
    return r.ok ? textsFor(r.nids) : VXMStrings{};
  });
}

VXMStrings VXMSkiaModel::masterConvertToPath(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return {};
    svgscene::IdAllocator& ids = _nids->ids();
    // Here the ids are drawn on demand through the callback. It holds the allocator by reference,
    // which is enough because it is only handed to this one call.
    const svgscene::PathCommandResult r =
        svgscene::convert_to_path_selection(*_master, list, [&ids] { return ids.next(); });
    return r.applied ? textsFor(r.nids) : VXMStrings{};
  });
}

VXMStrings VXMSkiaModel::masterResetBoundingBox(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::PathCommandResult r =
        svgscene::reset_bbox_selection(*_master, list, [&ids] { return ids.next(); });
    return r.applied ? textsFor(r.nids) : VXMStrings{};
  });
}

// Has no early return for an empty list, unlike masterResetBoundingBox: can_reset_bbox_selection
// gives the answer for that case too.
bool VXMSkiaModel::masterCanResetBoundingBox(const VXMStrings& nids) {
  if (!_master) return false;
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  return vxm_guarded(false, [&] { return svgscene::can_reset_bbox_selection(scene, resolve(nids)); });
}

// Groups and clipping groups. The scene's structure commands do the work;
// the model chooses the target layer, draws the fresh ids and answers the
// nid texts of the result nodes.
#include "models/vector/area_text.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/structure/clip_mask.h"
#include "scene/structure/groups.h"

// Puts the nodes into one new group and answers its nid text, or an empty list when nothing was
// grouped.
VXMStrings VXMSkiaModel::masterGroup(const VXMStrings& nids, const VXMOptString& currentLayer) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    uint64_t container = vxm_resolve_layer(*_master, currentLayer.value_or(""), _currentLayer);
    // vxm_resolve_layer answers 0 when it finds no layer to use; the group then goes directly
    // under the svg root. Without a root either, the call gives up before an id is drawn.
    if (container == 0)
      if (const svgscene::Node* svg = std::as_const(*_master).svg_root()) container = svg->nid;
    if (container == 0) return {};
    const std::string id = _nids->ids().next();
    dropPreview();
    const svgscene::NodeResult r =
        svgscene::group_elements(*_master, vxm_area_frames_first(*_master, list), container, id);
    return r.ok ? textsFor({r.nid}) : VXMStrings{};
  });
}

VXMStrings VXMSkiaModel::masterUngroup(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    dropPreview();
    const svgscene::NodeListResult r = svgscene::ungroup_elements(*_master, list);
    return r.ok ? textsFor(r.nids) : VXMStrings{};
  });
}

// Needs at least two nodes; a shorter list is refused before any id is drawn.
VXMStrings VXMSkiaModel::masterClipMake(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.size() < 2) return {};
    svgscene::IdAllocator& ids = _nids->ids();
    // Two separate statements fix the order of the draws, the group's id first and the clip's
    // second. As arguments of one call their order would be unspecified.
    const std::string group = ids.next();
    const std::string clip = ids.next();
    dropPreview();
    const svgscene::NodePairResult r = svgscene::make_clip_mask(*_master, list, group, clip);
    // Only the first node of the result pair is answered.
    return r.ok ? textsFor({r.first}) : VXMStrings{};
  });
}

// Releases the first resolved node only, and answers every nid that the release reports.
VXMStrings VXMSkiaModel::masterClipRelease(const VXMStrings& nids) {
  if (!_master) return {};
  return vxm_guarded(VXMStrings{}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    dropPreview();
    const svgscene::NodeListResult r = svgscene::release_clip_mask(*_master, list.front());
    return r.ok ? textsFor(r.nids) : VXMStrings{};
  });
}

// Both answers are cleared first, so they are false on each path that does not reach the
// assignments. Either pointer may be null when the caller wants only the other answer.
void VXMSkiaModel::masterClipCaps(const VXMStrings& nids, bool* make, bool* release) {
  if (make) *make = false;
  if (release) *release = false;
  if (!_master) return;
  const svgscene::Scene& scene = *_master;  // a query: the revision stays
  vxm_guarded_void([&] {
    const svgscene::ClipCaps caps = svgscene::clip_caps(scene, resolve(nids));
    if (make) *make = caps.make;
    if (release) *release = caps.release;
  });
}

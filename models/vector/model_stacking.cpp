// Stacking order and distribution: the object commands' frame in its
// plainest form. An area text and its frame move as one object, the text
// directly above its frame.
#include <algorithm>
#include <climits>

#include "models/vector/area_text.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_walk.h"
#include "scene/structure/arrange.h"

using svgscene::Node;

namespace {

int clamp_steps(int64_t steps) { return int(std::min<int64_t>(steps, INT_MAX)); }

// The first element, depth first, whose id is the text; a subtree whose top
// is not selectable (hidden, locked, a guide, a definition) is skipped.
uint64_t selectable_element_with_id(const svgscene::Scene& scene, const std::string& id) {
  uint64_t found = 0;
  const Node& root = scene.root();
  svgscene::walk_preorder(root, [&](const Node& n) {
    if (&n == &root) return svgscene::Walk::Continue;
    if (!vxm_is_selectable(n)) return svgscene::Walk::SkipChildren;
    if (n.attr("id") == id) {
      found = n.nid;
      return svgscene::Walk::Stop;
    }
    return svgscene::Walk::Continue;
  });
  return found;
}

}  // namespace

bool VXMSkiaModel::masterZOrder(const VXMStrings& nids, const VXMOptString& op) {
  if (!op || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    const std::string& code = *op;
    if (code != "top" && code != "bottom" && code != "up" && code != "down") return false;
    std::vector<uint64_t> objects = vxm_area_frames_first(*_master, list);
    dropPreview();
    if (code == "top") {
      // The operation walks its list from the end: reversed, the objects
      // reach the top in list order.
      std::reverse(objects.begin(), objects.end());
      return svgscene::move_to_top(*_master, objects);
    }
    if (code == "bottom") return svgscene::send_to_back(*_master, objects);
    return code == "up" ? svgscene::move_up(*_master, objects) : svgscene::move_down(*_master, objects);
  });
}

bool VXMSkiaModel::masterReorder(const VXMStrings& nids, bool up, int64_t steps) {
  if (steps < 1 || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    const std::vector<uint64_t> objects = vxm_area_frames_first(*_master, list);
    dropPreview();
    return svgscene::reorder(*_master, objects, up, clamp_steps(steps));
  });
}

bool VXMSkiaModel::masterReorderElementId(const VXMOptString& elementId, bool up, int64_t steps) {
  if (!_master || !elementId || elementId->empty() || steps < 1) return false;
  return vxm_guarded(false, [&] {
    const uint64_t nid = selectable_element_with_id(*_master, *elementId);
    if (nid == 0) return false;
    const std::vector<uint64_t> objects = vxm_area_frames_first(*_master, {nid});
    dropPreview();
    return svgscene::reorder(*_master, objects, up, clamp_steps(steps));
  });
}

bool VXMSkiaModel::masterDistribute(const VXMStrings& nids, const VXMOptString& type) {
  if (!type || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    static constexpr std::string_view kCodes[] = {"hl", "hc", "hr", "vt", "vm", "vb", "hg", "vg"};
    const auto it = std::find(std::begin(kCodes), std::end(kCodes), *type);
    if (it == std::end(kCodes)) return false;
    const auto units = vxm_area_pairs(*_master, list);
    dropPreview();
    return svgscene::distribute(*_master, units, int(it - std::begin(kCodes)));
  });
}

// Arrowheads and dots at the start, the middle vertices or the end of open
// shapes, and their scale.
#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/paint/markers.h"

// Sets or removes the marker at one position of the listed elements. Null texts, a missing drawing
// and an empty resolved list return false before the scene is asked.
bool VXMSkiaModel::masterSetMarker(const VXMStrings& nids, const VXMOptString& pos, const VXMOptString& type,
                                   double scale) {
  if (!type || !pos || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    if (list.empty()) return false;
    // Any text other than "start" and "mid" counts as the end.
    const svgscene::MarkerPosition position = *pos == "start" ? svgscene::MarkerPosition::Start
                                              : *pos == "mid"  ? svgscene::MarkerPosition::Mid
                                                               : svgscene::MarkerPosition::End;
    // Stays empty for "none", which is how set_marker is told that no marker is wanted. Otherwise
    // "circle" gives the dot and every other type the arrow.
    std::optional<svgscene::MarkerSpec> spec;
    if (*type != "none")
      spec = svgscene::MarkerSpec{int32_t(*type == "circle" ? svgscene::MarkerKind::Circle : svgscene::MarkerKind::Arrow),
                                  "", scale};
    return svgscene::set_marker(*_master, list, position, spec).ok;
  });
}

bool VXMSkiaModel::masterSetMarkerScale(const VXMStrings& nids, double percent) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    return !list.empty() && svgscene::set_marker_scale(*_master, list, percent).ok;
  });
}

// Edit Colors: hue, saturation and lightness shifts, invert, grayscale and
// the three blends.
#include <nlohmann/json.hpp>

#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/paint/color_adjust.h"

using nlohmann::json;

namespace {

// "frontback", "horizontal", "vertical"; -1 for anything else.
int blend_axis(const std::string& text) {
  // The numbers are cast straight to svgscene::BlendAxis in masterBlendColors, so they must agree
  // with the values of FrontToBack, Horizontal and Vertical. Matching is exact: "Vertical" with a
  // capital gives -1.
  if (text == "frontback") return 0;
  if (text == "horizontal") return 1;
  if (text == "vertical") return 2;
  return -1;
}

// All three keys are present even when nothing can be blended, so a reader of the caps needs no
// test for a missing key.
json no_blend_caps() { return {{"frontback", false}, {"horizontal", false}, {"vertical", false}}; }

}  // namespace

bool VXMSkiaModel::masterAdjustColors(const VXMStrings& nids, double hue, double sat, double light) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    // The emptiness test comes first, so adjust_colors isn't called when no id resolves.
    return !list.empty() && svgscene::adjust_colors(*_master, list, {hue, sat, light}).changed;
  });
}

bool VXMSkiaModel::masterFilterColors(const VXMStrings& nids, bool invert) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolveForEdit(nids);
    const svgscene::ColorFilter filter = invert ? svgscene::ColorFilter::Invert : svgscene::ColorFilter::Grayscale;
    return !list.empty() && svgscene::filter_colors(*_master, list, filter).changed;
  });
}

bool VXMSkiaModel::masterBlendColors(const VXMStrings& nids, const VXMOptString& axis) {
  if (!axis || !_master) return false;
  return vxm_guarded(false, [&] {
    const int number = blend_axis(*axis);
    if (number < 0) return false;
    const std::vector<uint64_t> list = resolve(nids);
    // The count is of resolved ids, not of the ids passed in. masterBlendColorsCaps uses the same
    // limit of three; change both together, or the caps will offer a blend that is refused here.
    if (list.size() < 3) return false;
    // Comes after the axis and count checks, so a refused request doesn't drop the preview.
    dropPreview();
    return svgscene::blend_colors(*_master, list, svgscene::BlendAxis(number)).changed;
  });
}

json VXMSkiaModel::masterBlendColorsCaps(const VXMStrings& nids) {
  if (!_master) return no_blend_caps();
  return vxm_guarded<json>(no_blend_caps(), [&]() -> json {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.size() < 3) return no_blend_caps();
    json out = json::object();
    out["frontback"] = svgscene::can_blend_colors(*_master, list, svgscene::BlendAxis::FrontToBack);
    out["horizontal"] = svgscene::can_blend_colors(*_master, list, svgscene::BlendAxis::Horizontal);
    out["vertical"] = svgscene::can_blend_colors(*_master, list, svgscene::BlendAxis::Vertical);
    return out;
  });
}

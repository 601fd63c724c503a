// Tool settings of drawings: the paint side the panels edit, the spray and
// eraser sizes (kept in the tool-size store, never in the drawing), the
// eyedropper's options, and the Type on a Path options.
#include <algorithm>
#include <cmath>

#include "engines/native/skia_engine_road.h"

void VXMSkiaEngine::setActivePaintTarget(bool stroke) { gpu_active_paint_target = stroke ? "stroke" : "fill"; }

namespace {

// Stores the size (a size below 1 removes it) and answers the size read back,
// at least 0 (0 when none is stored or it is not finite).
double store_size(VXMToolSizeStore* store, std::string_view key, int64_t size) {
  if (!store) return 0;
  if (size < 1)
    store->remove(key);
  else
    store->write(key, double(size));
  const std::optional<double> back = store->read(key);
  return back && std::isfinite(*back) ? std::max(*back, 0.0) : 0.0;
}

}  // namespace

void VXMSkiaEngine::js_set_spray_params_a(int64_t size, VXMDone done) {
  road(std::move(done), [this, size](VXMDone done) {
    const double width = store_size(tool_sizes.get(), kVXMSpraySizeKey, size);
    if (onBrushWidthChanged) onBrushWidthChanged(true, width);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_set_eraser_params_a(int64_t size, VXMDone done) {
  road(std::move(done), [this, size](VXMDone done) {
    const double width = store_size(tool_sizes.get(), kVXMEraserSizeKey, size);
    if (onBrushWidthChanged) onBrushWidthChanged(false, width);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_brush_width_a(bool spray, VXMCompletion<std::optional<double>> done) {
  road<std::optional<double>>(std::move(done), std::nullopt, [this, spray](VXMCompletion<std::optional<double>> done) {
    const std::optional<double> stored =
        tool_sizes ? tool_sizes->read(spray ? kVXMSpraySizeKey : kVXMEraserSizeKey) : std::nullopt;
    if (!stored || !std::isfinite(*stored) || *stored <= 0) return vxm_complete(done, std::optional<double>());
    vxm_complete(done, stored);
  });
}

void VXMSkiaEngine::js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity,
                                                VXMDone done) {
  road(std::move(done), [=, this](VXMDone done) {
    model().masterSetEyedropperOptionsFill(fill, stroke, strokeWeight, opacity);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::textOnPathOptions(VXMCompletion<VXMOptJSON> done) {
  road<VXMOptJSON>(std::move(done), std::nullopt, [this](VXMCompletion<VXMOptJSON> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    VXMJSON options = selection.empty() ? VXMJSON() : model().masterTextOnPathOptions(selection);
    if (!options.is_object()) return vxm_complete(done, VXMOptJSON());
    vxm_complete(done, VXMOptJSON(std::move(options)));
  });
}

void VXMSkiaEngine::setTextOnPathOptions(const VXMJSON& options, VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, options](VXMCompletion<bool> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterSetTextOnPathOptions(selection, options)) return vxm_complete(done, false);
    finishNativeEdit(selection, [done](VXMResult<void>) { vxm_complete(done, true); });
  });
}

// Gradient commands: apply a gradient to the selection's fill or stroke,
// read it back for the gradient palette, and the live preview the palette
// drives while the user drags, ending in one undo step or a rollback. The
// preview lives in the model's one open preview transaction; the engine
// keeps no preview state of its own.
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

// What the model takes of a gradient payload; entries of another type take
// their defaults.
struct GradientSpec {
  std::string target = "fill";
  std::string kind = "linear";
  double angle = 0;
  std::string spread = "pad";
  VXMJSON stops = VXMJSON::array();
  VXMJSON params;  // null, or an object of the radius parameters given

  // Whether every number is finite (others never reach the drawing).
  bool finite() const {
    if (!std::isfinite(angle)) return false;
    if (params.is_object())
      for (const VXMJSON& v : params)
        if (!std::isfinite(v.get<double>())) return false;
    return true;
  }
};

std::string text_entry(const VXMJSON& payload, const char* key, const char* fallback) {
  if (!payload.is_object()) return fallback;
  auto it = payload.find(key);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

GradientSpec read_gradient(const VXMJSON& payload) {
  GradientSpec spec;
  spec.target = text_entry(payload, "target", "fill");
  spec.kind = text_entry(payload, "type", "linear");
  spec.spread = text_entry(payload, "spreadMethod", "pad");
  if (!payload.is_object()) return spec;
  if (auto it = payload.find("angle"); it != payload.end() && it->is_number()) spec.angle = it->get<double>();
  if (auto it = payload.find("stops"); it != payload.end() && it->is_array()) {
    bool dictionaries = true;
    for (const VXMJSON& stop : *it) dictionaries = dictionaries && stop.is_object();
    if (dictionaries) spec.stops = *it;
  }
  for (const char* key : {"startRadius", "endRadius", "focusOffset"}) {
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_number()) continue;
    if (!spec.params.is_object()) spec.params = VXMJSON::object();
    spec.params[key] = it->get<double>();
  }
  return spec;
}

}  // namespace

void VXMSkiaEngine::repaintPreview() {
  if (onPreviewRepaintNow)
    onPreviewRepaintNow();
  else if (onTransformPreviewRepaint)
    onTransformPreviewRepaint();
}

void VXMSkiaEngine::js_set_gradient_fill_a(const VXMJSON& payload, VXMDone done) {
  road(std::move(done), [this, payload](VXMDone done) {
    const GradientSpec spec = read_gradient(payload);
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !spec.finite() ||
        !model().masterSetGradient(selection, spec.target, spec.kind, spec.angle, spec.spread, spec.stops,
                                   spec.params))
      return webEval("main.js_set_gradient_fill(" + vxm_js_payload(payload) + ")", std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::js_get_gradient_fill_a(const std::string& target, VXMCompletion<VXMOptJSON> done) {
  road<VXMOptJSON>(std::move(done), std::nullopt, [this, target](VXMCompletion<VXMOptJSON> done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty()) return vxm_complete(done, VXMOptJSON());
    VXMJSON gradient = model().masterGetGradient(selection, target);
    if (!gradient.is_object()) return vxm_complete(done, VXMOptJSON());
    vxm_complete(done, VXMOptJSON(std::move(gradient)));
  });
}

void VXMSkiaEngine::js_gradient_preview_now(const VXMJSON& payload) {
  if (!model().hasMaster()) return;
  const VXMStrings selection = selectionNids();
  if (selection.empty()) return;
  const GradientSpec spec = read_gradient(payload);
  if (!spec.finite()) return;
  model().masterSetGradientPreview(selection, spec.target, spec.kind, spec.angle, spec.spread, spec.stops,
                                   spec.params);
  repaintPreview();
}

bool VXMSkiaEngine::js_gradient_preview_end_now(const VXMOptJSON& payload) {
  if (!model().hasMaster()) return false;
  if (payload && !payload->is_null()) {
    // The committed gradient is exactly the payload's.
    js_gradient_preview_now(*payload);
    switch (model().masterCommitGradientPreview(text_entry(*payload, "target", "fill"))) {
      case 1:
        syncAfterEdit("commit");
        repaintPreview();
        return true;
      case 2:
        repaintPreview();
        return true;
      default:
        break;
    }
  }
  model().masterClearGradientPreview();
  repaintPreview();
  return false;
}

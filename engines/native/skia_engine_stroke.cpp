// Stroke and appearance commands of the selection panels: dash pattern,
// any stroke attribute, the knockout group, markers and their scale,
// non-scaling stroke, blend mode and stroke alignment. The values pass as
// the panels give them: the model declines what it does not know, and what
// it declines goes to the web twin (none for the stroke alignment).
#include <cmath>

#include "engines/native/skia_engine_road.h"

void VXMSkiaEngine::selectionCommand(std::function<bool(const VXMStrings&)> command,
                                     std::function<void(VXMDone)> otherwise, VXMDone done) {
  road(std::move(done), [this, command = std::move(command), otherwise = std::move(otherwise)](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !command(selection)) return otherwise(std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

namespace {

auto twin(VXMSkiaEngine* engine, void (VXMSkiaEngine::*eval)(const std::string&, VXMDone), std::string script) {
  return [engine, eval, script = std::move(script)](VXMDone d) { (engine->*eval)(script, std::move(d)); };
}

}  // namespace

void VXMSkiaEngine::changeStrokeStyle(const std::string& dash, VXMDone done) {
  selectionCommand([this, dash](const VXMStrings& nids) { return model().masterSetStrokeAttr(nids, "stroke-dasharray", dash); },
                   twin(this, &VXMSkiaEngine::webEval, "main.js_change_stroke_style(" + jsQuoted(dash) + ")"),
                   std::move(done));
}

void VXMSkiaEngine::setStrokeAttr(const std::string& attribute, const std::string& value, VXMDone done) {
  std::function<bool(const VXMStrings&)> command;
  if (attribute == "knockout") {
    // Exactly these values turn it on; letter case counts.
    const bool on = value == "on" || value == "1" || value == "true";
    command = [this, on](const VXMStrings& nids) { return model().masterSetKnockout(nids, on); };
  } else {
    command = [this, attribute, value](const VXMStrings& nids) {
      return model().masterSetStrokeAttr(nids, attribute, value);
    };
  }
  selectionCommand(std::move(command),
                   twin(this, &VXMSkiaEngine::webEval,
                        "main.js_set_stroke_attr(" + jsQuoted(attribute) + ", " + jsQuoted(value) + ")"),
                   std::move(done));
}

void VXMSkiaEngine::setMarker(const std::string& pos, const std::string& type, VXMDone done) {
  // Scale -1: each element keeps its own marker scale.
  selectionCommand([this, pos, type](const VXMStrings& nids) { return model().masterSetMarker(nids, pos, type, -1); },
                   twin(this, &VXMSkiaEngine::webEval,
                        "main.js_set_marker(" + jsQuoted(pos) + ", " + jsQuoted(type) + ")"),
                   std::move(done));
}

void VXMSkiaEngine::setMarkerScale(double percent, VXMDone done) {
  selectionCommand(
      [this, percent](const VXMStrings& nids) {
        return std::isfinite(percent) && model().masterSetMarkerScale(nids, percent);
      },
      twin(this, &VXMSkiaEngine::webEval, "main.js_set_marker_scale(" + vxm_js_number(percent) + ")"),
      std::move(done));
}

void VXMSkiaEngine::setNonScalingStroke(bool on, VXMDone done) {
  selectionCommand([this, on](const VXMStrings& nids) { return model().masterSetNonScalingStroke(nids, on); },
                   twin(this, &VXMSkiaEngine::webEval,
                        std::string("main.js_set_nonscaling_stroke(") + (on ? "true" : "false") + ")"),
                   std::move(done));
}

void VXMSkiaEngine::setBlendMode(const std::string& mode, VXMDone done) {
  selectionCommand([this, mode](const VXMStrings& nids) { return model().masterSetBlendMode(nids, mode); },
                   twin(this, &VXMSkiaEngine::webEval, "main.js_set_blend_mode(" + jsQuoted(mode) + ")"),
                   std::move(done));
}

void VXMSkiaEngine::setStrokeAlign(const std::string& mode, VXMDone done) {
  selectionCommand([this, mode](const VXMStrings& nids) { return model().masterSetStrokeAlign(nids, mode); },
                   [](VXMDone d) { vxm_complete(d); }, std::move(done));
}

// Every member here waits for the native engine's canvas-gesture operations
// (freehand tools, pen, eyedropper, guides) and its in-place text commands;
// until the engine has them each completes at once and changes nothing. When
// a member lands, its body becomes the one-line call and it leaves the list.
#include "app/controller/engine_calls.h"

#include "engines/native/skia_engine.h"

namespace vxm_engine_calls {

void createPathFromPen(VXMSkiaEngine&, const std::string&, bool, VXMDone done) { vxm_complete(done); }

void pencilStroke(VXMSkiaEngine&, const std::vector<VXMPoint>&, const std::optional<std::vector<double>>&, double,
                  VXMDone done) {
  vxm_complete(done);
}

void sprayStroke(VXMSkiaEngine&, const std::vector<VXMPoint>&, VXMDone done) { vxm_complete(done); }

void eraseStroke(VXMSkiaEngine&, const std::vector<VXMPoint>&, VXMDone done) { vxm_complete(done); }

void eyedropperApply(VXMSkiaEngine&, const std::string&, VXMDone done) { vxm_complete(done); }

void eyedropperApplyBackground(VXMSkiaEngine&, VXMDone done) { vxm_complete(done); }

void moveGuide(VXMSkiaEngine&, const std::string&, double, VXMDone done) { vxm_complete(done); }

void setEditedTextParaAlign(VXMSkiaEngine&, const std::string&, const std::string&, VXMDone done) {
  vxm_complete(done);
}

void resetEditedTextTracking(VXMSkiaEngine&, const std::string&, VXMDone done) { vxm_complete(done); }

std::vector<std::string> waitingEngineMembers() {
  return {"createPathFromPen", "pencilStroke",     "sprayStroke", "eraseStroke",
          "eyedropperApply",   "eyedropperApplyBackground", "moveGuide", "setEditedTextParaAlign",
          "resetEditedTextTracking"};
}

}  // namespace vxm_engine_calls

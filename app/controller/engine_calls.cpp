// The gesture members forward to the engine (which answers pencil strokes and
// pen paths without a change until the model's commands for them exist). The
// in-place text commands wait for the engine's text family: until it has them
// each completes at once and changes nothing; when one lands, its body becomes
// the one-line call and it leaves the list.
#include "app/controller/engine_calls.h"

#include "engines/native/skia_engine.h"

namespace vxm_engine_calls {

void createPathFromPen(VXMSkiaEngine& engine, const std::string& pathData, bool select, VXMDone done) {
  engine.createPathFromPen(pathData, select, std::move(done));
}

void pencilStroke(VXMSkiaEngine& engine, const std::vector<VXMPoint>& points,
                  const std::optional<std::vector<double>>& times, double zoom, VXMDone done) {
  engine.pencilStroke(points, times, zoom, std::move(done));
}

void sprayStroke(VXMSkiaEngine& engine, const std::vector<VXMPoint>& points, VXMDone done) {
  engine.sprayStroke(points, std::move(done));
}

void eraseStroke(VXMSkiaEngine& engine, const std::vector<VXMPoint>& points, VXMDone done) {
  engine.eraseStroke(points, std::move(done));
}

void eyedropperApply(VXMSkiaEngine& engine, const std::string& sourceNid, VXMDone done) {
  engine.eyedropperApply(sourceNid, std::move(done));
}

void eyedropperApplyBackground(VXMSkiaEngine& engine, VXMDone done) {
  engine.eyedropperApplyBackground(std::move(done));
}

void moveGuide(VXMSkiaEngine& engine, const std::string& guideId, double coord, VXMDone done) {
  engine.moveGuide(guideId, coord, std::move(done));
}

void setEditedTextParaAlign(VXMSkiaEngine&, const std::string&, const std::string&, VXMDone done) {
  vxm_complete(done);
}

void resetEditedTextTracking(VXMSkiaEngine&, const std::string&, VXMDone done) { vxm_complete(done); }

void cycleSelection(VXMSkiaEngine& engine, bool forward, VXMDone done) {
  engine.cycleSelection(forward, std::move(done));
}

void toggleEditedTextStyle(VXMSkiaEngine&, const std::string&, const std::string&, VXMDone done) {
  vxm_complete(done);
}

void nudgeEditedTextMetric(VXMSkiaEngine&, const std::string&, const std::string&, double, VXMDone done) {
  vxm_complete(done);
}

std::vector<std::string> waitingEngineMembers() {
  return {"setEditedTextParaAlign", "resetEditedTextTracking", "toggleEditedTextStyle", "nudgeEditedTextMetric"};
}

}  // namespace vxm_engine_calls

// The gesture members forward to the engine (which answers pencil strokes and
// pen paths without a change until the model's commands for them exist). A
// member the engine lacks completes at once without a change and is listed by
// waitingEngineMembers (none now).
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

void setEditedTextParaAlign(VXMSkiaEngine& engine, const std::string& nid, const std::string& code, VXMDone done) {
  engine.setEditedTextParaAlign(nid, code, std::move(done));
}

void resetEditedTextTracking(VXMSkiaEngine& engine, const std::string& nid, VXMDone done) {
  engine.resetEditedTextTracking(nid, std::move(done));
}

void cycleSelection(VXMSkiaEngine& engine, bool forward, VXMDone done) {
  engine.cycleSelection(forward, std::move(done));
}

void toggleEditedTextStyle(VXMSkiaEngine& engine, const std::string& nid, const std::string& style, VXMDone done) {
  engine.toggleEditedTextStyle(nid, style, std::move(done));
}

void nudgeEditedTextMetric(VXMSkiaEngine& engine, const std::string& nid, const std::string& metric, double delta,
                           VXMDone done) {
  engine.nudgeEditedTextMetric(nid, metric, delta, std::move(done));
}

std::vector<std::string> waitingEngineMembers() { return {}; }

}  // namespace vxm_engine_calls

// The canvas, engine and ruler rows whose handlers are the routing areas:
// nudges and editor actions (engine rows), the keyboard gestures, the shape
// and guide dialog requests, the measure and live-metrics readouts (edit
// rows), the ruler container's guide and origin closures, the camera report
// chained after the one the canvas had, and the spread report (chrome rows).
// Every handler holds the controller weakly.
#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/window/ruler_container.h"
#include "canvas/view/skia_view.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;

// Runs the work on the controller while it exists.
template <typename F>
void with(const Weak& weak, F&& work) {
  // The locked pointer is held while work runs, so the controller cannot be destroyed in the
  // middle of a handler. After it is gone the call does nothing.
  if (std::shared_ptr<VXMDocManager> self = weak.lock()) work(*self);
}

}  // namespace

// The canvas must not be null; it is used without a check here and in the two functions below.
// Assigning a handler replaces the one it had.
void VXMDocManager::installRoutedEngineRows(VXMSkiaView* canvas) {
  const Weak weak = weakSelf();
  canvas->onNudge = [weak](bool big, int dx, int dy) { with(weak, [&](VXMDocManager& s) { s.handleNudge(big, dx, dy); }); };
  canvas->onEditorAction = [weak](const std::string& action) {
    with(weak, [&](VXMDocManager& s) { s.handleEditorAction(action); });
  };
}

void VXMDocManager::installRoutedEditRows(VXMSkiaView* canvas) {
  const Weak weak = weakSelf();
  canvas->onDuplicateMove = [weak](double dx, double dy) {
    // The lambdas given to with() capture by reference, which holds because with() runs them
    // before it returns.
    with(weak, [&](VXMDocManager& s) { s.handleDuplicateMove(dx, dy); });
  };
  canvas->onTextMetricNudge = [weak](const std::string& metric, double step) {
    with(weak, [&](VXMDocManager& s) { s.handleTextMetricNudge(metric, step); });
  };
  canvas->onRecordGestureMove = [weak](bool copy, double dx, double dy) {
    with(weak, [&](VXMDocManager& s) { s.recordGestureMove(copy, dx, dy); });
  };
  canvas->onRecordGestureTransform = [weak](const std::string& kind, const std::string& axis, bool copy, double sx,
                                            double sy, double angle, double px, double py, double pfx, double pfy) {
    with(weak, [&](VXMDocManager& s) { s.recordGestureTransform(kind, axis, copy, sx, sy, angle, px, py, pfx, pfy); });
  };
  canvas->onRotate = [weak](double degrees) { with(weak, [&](VXMDocManager& s) { s.handleRotate(degrees); }); };
  // The canvas reports the direction as an int: any non-zero value becomes true, and 0 becomes
  // false.
  canvas->onCycleElement = [weak](int next) { with(weak, [&](VXMDocManager& s) { s.handleCycleElement(next != 0); }); };
  canvas->onTextEditStyle = [weak](const std::string& nid, const std::string& style) {
    with(weak, [&](VXMDocManager& s) { s.handleTextEditStyle(nid, style); });
  };
  canvas->onTextEditMetric = [weak](const std::string& nid, const std::string& metric, double step) {
    with(weak, [&](VXMDocManager& s) { s.handleTextEditMetric(nid, metric, step); });
  };
  canvas->onNativeShapeDialog = [weak](const std::string& kind, double x, double y) {
    // Shape and guide requests share openGuideDialog; a shape passes its bare kind and both
    // coordinates.
    with(weak, [&](VXMDocManager& s) { s.openGuideDialog(kind, x, y); });
  };
  canvas->onNativeGuideDialog = [weak](const std::string& kind, const std::string& guideId, double coord) {
    // The guide's kind and id are packed into one request string: kind "move" and id "g3" give
    // "guide:move:g3". The single coordinate travels in the x place and y is 0.
    with(weak, [&](VXMDocManager& s) { s.openGuideDialog("guide:" + kind + ":" + guideId, coord, 0); });
  };
  canvas->onNativeMeasure = [weak](double x1, double y1, double x2, double y2, double dx, double dy, double dist,
                                   double angle) {
    with(weak, [&](VXMDocManager& s) {
      // The readout takes named values, so these keys must match the ones showMeasure reads.
      s.showMeasure({{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"dx", dx}, {"dy", dy}, {"dist", dist},
                     {"angle", angle}});
    });
  };
  canvas->onLiveMetrics = [weak](bool show, bool hasAngle, double x, double y, double w, double h, double angle) {
    with(weak, [&](VXMDocManager& s) { s.liveMetrics(show, hasAngle, x, y, w, h, angle); });
  };
}

void VXMDocManager::installRoutedChromeRows(VXMSkiaView* canvas) {
  const Weak weak = weakSelf();
  // Without a current view controller or a ruler container the ruler closures are skipped, and the
  // canvas handlers below are still installed.
  if (VXMGPURulerContainerView* container = current_vc ? current_vc->skia_container() : nullptr) {
    container->onGuideCreateContent() = [weak](const std::string& axis, double coord) {
      with(weak, [&](VXMDocManager& s) { s.createGuideFromRuler(axis, coord); });
    };
    container->onGuideDialog() = [weak](const std::string& request, double coord) {
      // The container supplies a complete request string, so it is passed on unchanged, again with
      // the coordinate first and 0 second.
      with(weak, [&](VXMDocManager& s) { s.openGuideDialog(request, coord, 0); });
    };
    container->onRulerOriginSet() = [weak](double x, double y) {
      with(weak, [&](VXMDocManager& s) { s.setRulerOrigin(x, y); });
    };
    // Runs only when there is a container, after its closures are in place.
    updateRulerOrigin(0, 0, true);
  }
  // The camera report keeps calling whatever the canvas had installed first.
  std::function<void()> previous = canvas->onCameraChanged;
  // The earlier handler is captured by value and runs first, even when the controller is already
  // gone. Each call of this function wraps the handler once more, so it should run once per
  // canvas; a second run would report every camera change twice.
  canvas->onCameraChanged = [weak, previous] {
    if (previous) previous();
    with(weak, [](VXMDocManager& s) { s.cameraChanged(); });
  };
  // Not chained like the camera report: an earlier handler for the spread is replaced.
  canvas->onTargetSpreadChanged = [weak](int spread) {
    with(weak, [&](VXMDocManager& s) { s.targetSpreadChanged(spread); });
  };
}

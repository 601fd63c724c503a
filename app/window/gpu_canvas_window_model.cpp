/*
 * Times canvas reloads and element counts with cancellable waits, reaching the window only through
 * the supplied services. Updates go through a delayed flush while a seed loads at once, and both
 * then start the delayed count that sets the label.
 */
#include "app/window/gpu_canvas_window_model.h"

#include <cmath>

std::string vxmUnrenderedLabel(int64_t n) {
  if (n < 1) return {};
  return "  " + std::to_string(n) + " element" + (n == 1 ? "" : "s") + " not rendered (beta)  ";
}

std::string vxmGPUWindowTitle(const std::string& displayName, const VXMGPUTitleComposer& compose,
                              std::optional<double> rulerZoom) {
  if (!compose) return displayName;
  std::optional<int64_t> percent;
  // Zooms beyond any int64 percent (or not finite) count as none.
  if (rulerZoom && *rulerZoom > 0 && *rulerZoom < 1e15) percent = int64_t(std::llround(*rulerZoom * 100));
  return compose(displayName, percent);
}

VXMGPUWindowModel::~VXMGPUWindowModel() {
  cancel(flushTask_);
  cancel(betaTask_);
}

// The timer itself is not stopped. The queued task shares this flag and finds it true when it
// wakes.
void VXMGPUWindowModel::cancel(Wait& wait) {
  if (wait) *wait = true;
  wait.reset();
}

VXMGPUWindowModel::Wait VXMGPUWindowModel::start(std::chrono::nanoseconds delay, void (VXMGPUWindowModel::*body)()) {
  Wait wait = std::make_shared<bool>(false);
  if (s_.after) {
    s_.after(delay, [this, wait, body] {
      // The flag is set by a cancel and by the model's end, so `this` is
      // only touched while the model exists.
      if (!*wait) (this->*body)();
    });
  }
  return wait;
}

void VXMGPUWindowModel::seed(const std::optional<std::string>& svg) {
  // Dropping the waiting reload first keeps older text from later overwriting the seeded content.
  cancel(flushTask_);
  pendingSVG.reset();
  if (s_.loadSVG) s_.loadSVG(svg.value_or(std::string()));
  if (s_.fitPage) s_.fitPage();
  startUnrenderedCount();
}

// An update refused here is not remembered. With the default wait, accepted updates at 0, 100 and
// 200 ms lead to one load at about 450 ms, using the third text.
void VXMGPUWindowModel::scheduleUpdate(const std::string& svg) {
  if (!s_.windowVisible || !s_.windowVisible()) return;
  if (s_.hasMasterModel && s_.hasMasterModel()) return;
  pendingSVG = svg;
  cancel(flushTask_);
  flushTask_ = start(std::chrono::nanoseconds(throttleNanos > 0 ? throttleNanos : 0), &VXMGPUWindowModel::flush);
}

void VXMGPUWindowModel::flush() {
  // Wait and text are cleared before loading, so an update scheduled from within the load is kept.
  flushTask_.reset();
  if (!pendingSVG) return;
  const std::string text = std::move(*pendingSVG);
  pendingSVG.reset();
  if (s_.loadSVG) s_.loadSVG(text);
  startUnrenderedCount();
}

void VXMGPUWindowModel::startUnrenderedCount() {
  cancel(betaTask_);
  betaTask_ = start(kCountDelay, &VXMGPUWindowModel::count);
}

void VXMGPUWindowModel::count() {
  betaTask_.reset();
  const int64_t n = s_.unsupportedElementCount ? s_.unsupportedElementCount() : 0;
  if (s_.showLabel) s_.showLabel(vxmUnrenderedLabel(n));
}

void VXMGPUWindowModel::windowWillClose() {
  cancel(flushTask_);
  cancel(betaTask_);
  pendingSVG.reset();
}

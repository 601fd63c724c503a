/*
 * Converts zoom percentages between text, slider and request form, and runs one document's
 * thumbnail pipeline. A request goes from schedule through an optional debounce and throttle to
 * fetch, whose engine reply reaches rendered, which renders and publishes. Each stage carries the
 * task number it was started with and stops once task_ has moved on, so the newest request wins.
 * The callbacks also hold a weak alive_ flag, because they can outlive the object.
 */
#include "palettes/navigator/navigator_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/fields/numeric_input.h"
#include "engines/core/editor_engine.h"
#include "export/commands/guides.h"
#include "platform/core/main_queue.h"

namespace vxm::navigator {

std::string formatZoom(double percent) {
  if (!std::isfinite(percent)) return "100%";
  const double r = std::round(percent);  // halves away from zero
  // Keeps the int64_t cast in range; a finite value can still be far too large for it.
  if (std::fabs(r) > 1e15) return "100%";
  return std::to_string(int64_t(r)) + "%";
}

std::optional<double> clampZoomRequest(double percent) {
  if (!std::isfinite(percent)) return std::nullopt;
  if (percent <= kMinZoomPercent) return kMinZoomPercent;
  if (percent > kMaxZoomPercent) return kMaxZoomPercent;
  return percent;
}

double sliderPosition(double v) {
  if (!std::isfinite(v)) return std::log2(100.0);
  // Values below 6 are raised first, so zero or a negative never reaches log2.
  if (v < kMaxZoomPercent) return std::log2(std::max(v, kMinZoomPercent));
  return kSliderMax;
}

std::optional<double> parseZoomText(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != '%') s += c;
  const size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  s = s.substr(first, last - first + 1);
  return parseDoubleCLocale(s);
}

// A 0.25 s render gives 3 s; 0.01 s is raised to 1 s and 2 s is held at 6 s.
double throttleGap(double cost) { return std::clamp(12 * cost, 1.0, 6.0); }

VXMNavigatorThumbnails::VXMNavigatorThumbnails(Hooks hooks) : hooks_(std::move(hooks)) {}

VXMNavigatorThumbnails::~VXMNavigatorThumbnails() {
  *alive_ = false;
  cancel();
}

void VXMNavigatorThumbnails::cancel() {
  // Stops work that wait_ does not hold: a forced post or an engine reply still to come.
  ++task_;
  if (wait_) wait_->cancel();
  wait_.reset();
}

void VXMNavigatorThumbnails::schedule(bool forced) {
  if (!forced && hooks_.shownForDocument && !hooks_.shownForDocument()) return;
  cancel();
  const uint64_t task = task_;
  std::weak_ptr<bool> alive = alive_;
  if (forced) {
    platform::MainQueue::shared().post([this, alive, task] {
      // alive is tested before task_, since reading task_ needs a living object.
      if (std::shared_ptr<bool> a = alive.lock(); a && *a && task == task_) fetch(task, true);
    });
    return;
  }
  wait_ = platform::MainQueue::shared().post_after(0.3, [this, alive, task](bool) {
    if (std::shared_ptr<bool> a = alive.lock(); a && *a && task == task_) afterDebounce(task);
  });
}

void VXMNavigatorThumbnails::afterDebounce(uint64_t task) {
  std::weak_ptr<bool> alive = alive_;
  auto proceed = [this, alive, task](bool) {
    std::shared_ptr<bool> a = alive.lock();
    if (!a || !*a || task != task_) return;
    if (hooks_.shownForDocument && !hooks_.shownForDocument()) return;
    fetch(task, false);
  };
  // If the last render ended 1 s ago and needs a 3 s gap, proceed runs in 2 s and checks
  // visibility again then.
  if (last_end_) {
    const double elapsed = platform::MainQueue::shared().clock() - *last_end_;
    const double wait = throttleGap(last_cost_);
    if (elapsed < wait) {
      wait_ = platform::MainQueue::shared().post_after(wait - elapsed, proceed);
      return;
    }
  }
  proceed(false);
}

void VXMNavigatorThumbnails::fetch(uint64_t task, bool) {
  std::shared_ptr<VXMEditorEngine> engine = hooks_.engine ? hooks_.engine() : nullptr;
  if (!engine) return;
  std::weak_ptr<bool> alive = alive_;
  engine->js_get_svg_string_a([this, alive, task](VXMResult<VXMOptString> r) {
    std::shared_ptr<bool> a = alive.lock();
    if (!a || !*a || task != task_) return;
    if (!r.ok() || !r.value() || r.value()->empty()) return;
    rendered(task, *r.value());
  });
}

void VXMNavigatorThumbnails::rendered(uint64_t task, const std::string& svg) {
  const auto [w, h] = hooks_.canvasSize ? hooks_.canvasSize() : std::pair<double, double>{0, 0};
  const double longest = std::max(w, h);
  if (!(longest > 0)) return;
  size_t hash = std::hash<std::string>()(svg);
  for (double d : {w, h}) hash = hash * 1000003u ^ std::hash<double>()(d == 0 ? 0.0 : d);
  if (last_hash_ && *last_hash_ == hash && has_thumb_) return;
  const auto t0 = std::chrono::steady_clock::now();
  std::optional<std::string> png;
  if (hooks_.render) png = hooks_.render(vxm_export::strip_guides_layer(svg), 25920 / longest);
  ++renders_;
  // Set even when the render fails, so failures are throttled too; last_hash_ is set only on
  // success, so the same text can be tried again.
  last_cost_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  last_end_ = platform::MainQueue::shared().clock();
  if (!png || png->empty() || task != task_) return;
  last_hash_ = hash;
  has_thumb_ = true;
  if (hooks_.publish) hooks_.publish(*png);
}

}  // namespace vxm::navigator

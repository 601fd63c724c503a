// What the GPU canvas window decides without widgets: the throttled reloads of
// the document's SVG text, the delayed count of elements the canvas cannot
// render and its label, and the window's title.
//
// Reloads: while the window is visible and shows no shared model, each update
// replaces the waiting text and restarts the wait (throttleNanos, 250 ms), so a
// burst of updates loads only its last text, once the burst has been quiet for
// that long. Every load (and a seed) restarts the count's own 300 ms wait; the
// count then shows or hides the label. At most one reload and one count wait
// at a time; a cancelled wait does nothing when it wakes, and so does every
// wait once the model is gone. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The label for n elements not rendered: "  1 element not rendered (beta)  ",
// "  3 elements not rendered (beta)  "; "" (the label hidden) when n < 1.
std::string vxmUnrenderedLabel(int64_t n);

// Composes a document window's title from the display name and a zoom in
// percent; without a zoom, the composer uses its own.
using VXMGPUTitleComposer =
    std::function<std::string(const std::string& displayName, std::optional<int64_t> zoomPercent)>;

// The window's title for a document's display name: the composer's title
// (with the canvas's ruler zoom x 100 rounded, or no zoom when the canvas has
// none above 0) when the window shows one of the application's documents,
// which is when a composer is installed; the display name otherwise.
std::string vxmGPUWindowTitle(const std::string& displayName, const VXMGPUTitleComposer& compose,
                              std::optional<double> rulerZoom);

class VXMGPUWindowModel {
 public:
  static constexpr int64_t kDefaultThrottleNanos = 250'000'000;
  static constexpr std::chrono::milliseconds kCountDelay{300};

  struct Services {
    // Runs the function on the main thread once the delay has passed.
    std::function<void(std::chrono::nanoseconds delay, std::function<void()> task)> after;
    std::function<bool()> windowVisible;
    // A shared model redraws the canvas by itself: no reloads then.
    std::function<bool()> hasMasterModel;
    // Replaces the canvas's content ("" clears it).
    std::function<void(const std::string& svg)> loadSVG;
    std::function<void()> fitPage;
    std::function<int64_t()> unsupportedElementCount;
    // Shows the label with the text; "" hides it.
    std::function<void(const std::string& text)> showLabel;
  };

  explicit VXMGPUWindowModel(Services services) : s_(std::move(services)) {}
  ~VXMGPUWindowModel();
  VXMGPUWindowModel(const VXMGPUWindowModel&) = delete;
  VXMGPUWindowModel& operator=(const VXMGPUWindowModel&) = delete;

  // The text waiting for the next reload.
  std::optional<std::string> pendingSVG;
  // The reload's wait. A value that is not positive waits for no time.
  int64_t throttleNanos = kDefaultThrottleNanos;

  bool flushPending() const { return flushTask_ != nullptr; }
  bool countPending() const { return betaTask_ != nullptr; }

  // Loads the text at once (none clears the canvas), fits the page and starts
  // the count; a waiting reload is dropped.
  void seed(const std::optional<std::string>& svg);
  // Replaces the canvas's content after the quiet period (see above).
  void scheduleUpdate(const std::string& svg);
  // Restarts the count's wait.
  void startUnrenderedCount();
  // Ends pending work: both waits cancelled, the waiting text dropped.
  void windowWillClose();

 private:
  // A wait's cancellation flag, shared with the woken task.
  using Wait = std::shared_ptr<bool>;
  static void cancel(Wait& wait);
  Wait start(std::chrono::nanoseconds delay, void (VXMGPUWindowModel::*body)());
  void flush();
  void count();

  Services s_;
  Wait flushTask_;
  Wait betaTask_;
};

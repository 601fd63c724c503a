// The navigator's rules without its widgets: the zoom controls' numbers
// (the field's text, the slider's logarithmic position, the clamp to 6 % …
// 1600 %) and the thumbnail schedule of one document's navigator: a burst of
// edits waits 300 ms and gives one render, successive renders keep a gap of
// 12 × the previous render's cost (1 s … 6 s), and the same text at the same
// canvas size renders nothing. A forced request (the palette shown) skips the
// waits. Plain C++; main thread, its waits main-queue posts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class VXMEditorEngine;

namespace platform {
class DelayedPost;
}

namespace vxm::navigator {

inline constexpr double kMinZoomPercent = 6;
inline constexpr double kMaxZoomPercent = 1600;
inline constexpr double kSliderMin = 2.584962500721156;   // log2 6
inline constexpr double kSliderMax = 10.643856189774725;  // log2 1600

// "6%", "100%" (99.5 rounds half away from zero), "1600%".
std::string formatZoom(double percent);
// The request the controls send: none for a value that is not finite, else
// clamped to 6 … 1600.
std::optional<double> clampZoomRequest(double percent);
// The slider's position for the zoom it shows.
double sliderPosition(double percent);
// The field's text as a zoom: blanks and "%" dropped, then a plain decimal
// number in the POSIX form; none when that is not the whole text.
std::optional<double> parseZoomText(const std::string& text);
// The gap after a render that took `cost` seconds.
double throttleGap(double cost);

class VXMNavigatorThumbnails {
 public:
  struct Hooks {
    // The palette shows and this document is the active one.
    std::function<bool()> shownForDocument;
    // The document's engine (its PDF engine when it has one).
    std::function<std::shared_ptr<VXMEditorEngine>()> engine;
    // The status bar's canvas size in document units.
    std::function<std::pair<double, double>()> canvasSize;
    // The PNG of the text (guides already stripped) at the resolution; none on failure.
    std::function<std::optional<std::string>(const std::string& svg, double dpi)> render;
    // A new thumbnail.
    std::function<void(const std::string& png)> publish;
  };
  explicit VXMNavigatorThumbnails(Hooks hooks);
  ~VXMNavigatorThumbnails();

  // Replaces any pending task with a new one.
  void schedule(bool forced);
  void cancel();
  bool hasThumbnail() const { return has_thumb_; }
  int64_t renders() const { return renders_; }
  double lastRenderCost() const { return last_cost_; }
  // For the throttle tests: what the last render cost.
  void setLastRender(double endClock, double cost) {
    last_end_ = endClock;
    last_cost_ = cost;
  }

 private:
  void afterDebounce(uint64_t task);
  void fetch(uint64_t task, bool forced);
  void rendered(uint64_t task, const std::string& svg);

  Hooks hooks_;
  uint64_t task_ = 0;
  std::shared_ptr<platform::DelayedPost> wait_;
  std::optional<double> last_end_;
  double last_cost_ = 0;
  std::optional<size_t> last_hash_;
  bool has_thumb_ = false;
  int64_t renders_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vxm::navigator

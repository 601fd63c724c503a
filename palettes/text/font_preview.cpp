/*
 * Turns a stream of hovered font families into few engine calls. hover() records the wanted family
 * in pending_, and flush() compares it with previewing_, the one the engine was last sent, and
 * calls the engine only when they differ. While a menu is open, a repeating delayed post reads the
 * sampler and feeds hover() the same way as a direct call. commit() and cancel() both end the
 * session, drop waiting timers and raise finalize_token_, which makes a clean-up posted by
 * menuDidClose() void. Posted callbacks reach the object through a weak self_, so they do nothing
 * once it is gone.
 */
#include "palettes/text/font_preview.h"

#include <limits>

#include "engines/core/editor_engine.h"
#include "palettes/text/font_family_entries.h"
#include "platform/core/main_queue.h"

namespace vxm::palettes {
namespace {

// Both values are seconds, compared with the queue's clock and passed to post_after.
constexpr double kFontPreviewDebounce = 0.06;
constexpr double kFontPreviewSampleEvery = 0.03;

// The markers the preview ignores.
bool font_preview_ignored(const std::optional<std::string>& family) {
  return family && (*family == kFamilyMixedMarker || *family == kRecentHeaderMarker);
}

}  // namespace

VXMFontPreview::VXMFontPreview(Port port)
    : port_(std::move(port)),
      last_flush_(std::numeric_limits<double>::lowest()),
      self_(std::make_shared<VXMFontPreview*>(this)) {}

// Dropping self_ first makes the weak pointers in posted callbacks expire before the timers are
// cancelled. No end call goes to the engine from here, so an owner that wants the text restored
// calls cancel() beforehand.
VXMFontPreview::~VXMFontPreview() {
  self_.reset();
  if (debounce_) debounce_->cancel();
  if (sampler_task_) sampler_task_->cancel();
}

// The port's answer wins. The hint is the fallback, and since arm() overwrites it, that is often
// the engine of the previous session. The result may be null, which arm() accepts and logs.
VXMFontPreview::Engine VXMFontPreview::findEngine() const {
  if (port_.resolveEngine)
    if (Engine engine = port_.resolveEngine()) return engine;
  return hinted.lock();
}

void VXMFontPreview::logOnce(const std::string& line) {
  if (arm_failure_logged_) return;
  arm_failure_logged_ = true;
  if (port_.log) port_.log(line);
}

bool VXMFontPreview::arm(const Engine& engine) {
  // An armed session stays on its engine even when another one is passed. Moving to a new engine
  // needs session_ cleared first, as flush() does.
  if (session_) return true;
  if (!engine) {
    logOnce("session NOT armed \u2014 no bridge resolved");
    return false;
  }
  if (!engine->is_bridge_ready()) {
    logOnce("session NOT armed \u2014 bridge not ready (page still booting)");
    return false;
  }
  js_ = engine;
  hinted = engine;
  session_ = true;
  previewing_.reset();
  pending_.reset();
  // The lowest possible time makes the first hover of a session pass the interval test, so it is
  // sent without delay.
  last_flush_ = std::numeric_limits<double>::lowest();
  ++finalize_token_;
  engine->js_font_preview_begin_now();
  return true;
}

void VXMFontPreview::hover(const std::optional<std::string>& asked) {
  const std::optional<std::string> family = font_preview_ignored(asked) ? std::nullopt : asked;
  if (!session_) {
    if (!family) return;
    if (!arm(findEngine())) return;
  }
  // Leaving an item matters only if something is shown or waiting to be shown.
  if (!family && !pending_ && !previewing_) return;
  // The sampler repeats the same family while the pointer rests. Returning here keeps a waiting
  // timer running instead of restarting it each time.
  if (family && pending_ && *family == *pending_) return;
  pending_ = family;
  if (debounce_) {
    std::shared_ptr<platform::DelayedPost> old = std::move(debounce_);
    old->cancel();
  }
  platform::MainQueue& queue = platform::MainQueue::shared();
  // With a flush at 1.00 s, a hover at 1.02 waits until 1.08. Another family at 1.05 moves that to
  // 1.11, but one at 1.07 is sent at once, so steady movement cannot postpone the preview forever.
  if (queue.clock() - last_flush_ >= kFontPreviewDebounce) return flush();
  std::weak_ptr<VXMFontPreview*> weak = self_;
  debounce_ = queue.post_after(kFontPreviewDebounce, [weak](bool cancelled) {
    if (cancelled) return;
    if (std::shared_ptr<VXMFontPreview*> self = weak.lock()) (*self)->flush();
  });
}

void VXMFontPreview::flush() {
  if (debounce_) {
    // The member is emptied before cancel(), so it no longer names the old post whatever cancel()
    // runs.
    std::shared_ptr<platform::DelayedPost> old = std::move(debounce_);
    old->cancel();
  }
  if (!session_) return;
  const std::optional<std::string> asked = pending_;
  Engine engine = js_.lock();
  if (!engine) {
    if (port_.log) port_.log("engine gone mid-session \u2192 re-arming");
    // arm() returns early while session_ is set, so it must be cleared to reach a new engine.
    // arm() also clears pending_, which is why the wanted family was copied above and is put back
    // afterwards.
    session_ = false;
    previewing_.reset();
    if (!arm(findEngine())) return;
    pending_ = asked;
    engine = js_.lock();
  }
  if (pending_) {
    // Moving from one family to another and back within the interval ends here without an engine
    // call.
    if (previewing_ == pending_) return;
    last_flush_ = platform::MainQueue::shared().clock();
    engine->js_font_preview_apply_now(*pending_);
  } else {
    if (!previewing_) return;
    last_flush_ = platform::MainQueue::shared().clock();
    engine->js_font_preview_end_now(std::nullopt);
  }
  previewing_ = pending_;
}

// Works from the given family, not from pending_, so a choice made before its hover was flushed is
// still kept. A false return leaves the session and its timers untouched.
bool VXMFontPreview::commit(const std::string& family) {
  Engine engine = js_.lock();
  if (!session_ || font_preview_ignored(family) || !engine) return false;
  if (debounce_) {
    std::shared_ptr<platform::DelayedPost> old = std::move(debounce_);
    old->cancel();
  }
  stopSampler();
  ++finalize_token_;
  // The state is idle before the engine is called, so a call coming back into this object finds no
  // session to end twice.
  session_ = false;
  open_menus_.clear();
  previewing_.reset();
  pending_.reset();
  engine->js_font_preview_end_now(family);
  return true;
}

void VXMFontPreview::cancel() {
  if (debounce_) {
    std::shared_ptr<platform::DelayedPost> old = std::move(debounce_);
    old->cancel();
  }
  stopSampler();
  ++finalize_token_;
  open_menus_.clear();
  arm_failure_logged_ = false;
  if (!session_) return;
  session_ = false;
  previewing_.reset();
  pending_.reset();
  if (Engine engine = js_.lock()) engine->js_font_preview_end_now(std::nullopt);
}

void VXMFontPreview::menuWillOpen(const void* menu, Sampler sampler) {
  open_menus_.insert(menu);
  arm(findEngine());
  startSampler(std::move(sampler));
}

void VXMFontPreview::menuDidClose(const void* menu) {
  open_menus_.erase(menu);
  if (!open_menus_.empty()) return;
  stopSampler();
  arm_failure_logged_ = false;
  if (!session_) return;
  // If this takes token 5 and a commit raises it to 6 before the posted call runs, the numbers
  // differ and the commit is not followed by a restore.
  const int64_t token = ++finalize_token_;
  std::weak_ptr<VXMFontPreview*> weak = self_;
  platform::MainQueue::shared().post([weak, token] {
    std::shared_ptr<VXMFontPreview*> self = weak.lock();
    if (!self) return;
    VXMFontPreview& preview = **self;
    if (preview.session_ && preview.finalize_token_ == token) preview.cancel();
  });
}

void VXMFontPreview::startSampler(Sampler sampler) {
  // A running task reads sampler_ when it fires, so a second menu only swaps the function and no
  // second loop starts.
  sampler_ = std::move(sampler);
  if (!sampler_task_) scheduleSample();
}

void VXMFontPreview::scheduleSample() {
  std::weak_ptr<VXMFontPreview*> weak = self_;
  sampler_task_ = platform::MainQueue::shared().post_after(kFontPreviewSampleEvery, [weak](bool cancelled) {
    if (cancelled) return;
    std::shared_ptr<VXMFontPreview*> self = weak.lock();
    if (!self) return;
    VXMFontPreview& preview = **self;
    const Sample sample = preview.sampler_ ? preview.sampler_() : Sample{true, std::nullopt};
    if (sample.menuGone) return preview.stopSampler();
    // The next sample is posted before hover() runs, so a stop reached from inside hover() finds
    // that post and cancels it.
    preview.scheduleSample();
    preview.hover(sample.family);
  });
}

void VXMFontPreview::stopSampler() {
  sampler_ = nullptr;
  if (sampler_task_) {
    std::shared_ptr<platform::DelayedPost> old = std::move(sampler_task_);
    old->cancel();
  }
}

}  // namespace vxm::palettes

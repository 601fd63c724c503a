// The canvas's frame requests: coalescing render requests into one render per
// turn of the main queue, a frame drawn at once taking in the request still
// queued, and backing off when a frame could not get a surface. Plain
// bookkeeping over two scheduling hooks, so the rules can be tested without a
// window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class VXMFrameLoop {
 public:
  static constexpr int kMaxRetries = 40;
  static constexpr double kFirstRetryDelay = 0.033;
  static constexpr double kMaxRetryDelay = 0.5;

  using Task = std::function<void()>;
  struct Hooks {
    std::function<void(Task)> post;                    // run on a later turn of the main queue
    std::function<void(double seconds, Task)> postAfter;  // run on the main queue after a delay
    std::function<bool()> visible;                     // the window exists and is not hidden
    Task render;                                       // renderNow
  };

  explicit VXMFrameLoop(Hooks hooks);
  ~VXMFrameLoop();
  VXMFrameLoop(const VXMFrameLoop&) = delete;
  VXMFrameLoop& operator=(const VXMFrameLoop&) = delete;

  // Queues one render unless one is pending already.
  void setNeedsRender();
  // A frame is being drawn now (from the state as it stands): the render
  // pending, if any, is taken in by it and its queued turn draws nothing.
  // A request made after this call, the frame's own drawing included, is
  // pending again and drawn on that queued turn. To be called once a frame
  // is sure to draw, after every early return that skips the drawing.
  void frameDrawing() { pending_ = false; }
  // A frame got no surface: arms one delayed retry by the back-off rules.
  void renderFrameDropped();
  // A frame was shown: clears the retry state.
  void renderFramePresented();

  // A render will run on a later turn.
  bool renderScheduled() const { return pending_; }
  bool retryArmed() const { return retryArmed_; }
  double retryDelay() const { return retryDelay_; }
  int32_t retryCount() const { return retryCount_; }
  void resetRetries() { retryDelay_ = 0, retryCount_ = 0; }

 private:
  Hooks hooks_;
  // Queued tasks hold this weakly: they do nothing once the loop is gone.
  std::shared_ptr<VXMFrameLoop*> self_;
  bool queued_ = false;   // a turn of the main queue is posted
  bool pending_ = false;  // and it renders
  bool retryArmed_ = false;
  double retryDelay_ = 0;
  int32_t retryCount_ = 0;
};

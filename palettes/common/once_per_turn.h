// One run of a task in the next turn of the main queue however many times it
// is asked for in this one (a palette's read or redraw coalesced to one a
// turn); nothing once the holder is gone. Plain C++, main thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/core/main_queue.h"

namespace vxm::palettes {

class VXMOncePerTurn {
 public:
  explicit VXMOncePerTurn(std::function<void()> task) : state_(std::make_shared<State>(std::move(task))) {}
  VXMOncePerTurn(const VXMOncePerTurn&) = delete;
  VXMOncePerTurn& operator=(const VXMOncePerTurn&) = delete;

  void request() {
    if (state_->pending) return;
    state_->pending = true;
    std::weak_ptr<State> weak = state_;
    platform::MainQueue::shared().post([weak] {
      std::shared_ptr<State> state = weak.lock();
      if (!state) return;
      state->pending = false;
      state->task();
    });
  }
  bool pending() const { return state_->pending; }

 private:
  struct State {
    explicit State(std::function<void()> t) : task(std::move(t)) {}
    std::function<void()> task;
    bool pending = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vxm::palettes

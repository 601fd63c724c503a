/*
 * Merges render requests into one queued turn and spaces out retries after dropped frames. Queued
 * tasks reach the loop through a weak pointer and clear their flag before acting.
 */
#include "canvas/core/frame_loop.h"

#include <algorithm>

VXMFrameLoop::VXMFrameLoop(Hooks hooks)
    : hooks_(std::move(hooks)), self_(std::make_shared<VXMFrameLoop*>(this)) {}

VXMFrameLoop::~VXMFrameLoop() = default;

void VXMFrameLoop::setNeedsRender() {
  if (pending_ || !hooks_.post) return;
  pending_ = true;
  // A turn still queued whose render a frame took in renders again.
  if (queued_) return;
  queued_ = true;
  hooks_.post([weak = std::weak_ptr<VXMFrameLoop*>(self_)] {
    auto alive = weak.lock();
    if (!alive) return;
    VXMFrameLoop* loop = *alive;
    // Both flags are cleared before rendering, so a request made by the render itself posts a new
    // turn.
    loop->queued_ = false;
    if (!loop->pending_) return;
    loop->pending_ = false;
    if (loop->hooks_.render) loop->hooks_.render();
  });
}

void VXMFrameLoop::renderFrameDropped() {
  if (retryArmed_) return;
  if (!hooks_.visible || !hooks_.visible()) return;
  if (retryCount_++ >= kMaxRetries) return;
  // The delay doubles up to its cap: 0.033, 0.066, 0.132, 0.264, then 0.5 seconds. A presented
  // frame starts it over.
  retryDelay_ = retryDelay_ > 0 ? std::min(retryDelay_ * 2, kMaxRetryDelay) : kFirstRetryDelay;
  if (!hooks_.postAfter) return;
  retryArmed_ = true;
  hooks_.postAfter(retryDelay_, [weak = std::weak_ptr<VXMFrameLoop*>(self_)] {
    auto alive = weak.lock();
    if (!alive) return;
    (*alive)->retryArmed_ = false;
    (*alive)->setNeedsRender();
  });
}

void VXMFrameLoop::renderFramePresented() {
  retryDelay_ = 0;
  retryCount_ = 0;
}

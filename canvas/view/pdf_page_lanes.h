// The PDF page projection's state on the canvas (skia_view_pdf_lanes.cpp):
// the 80 ms frame retry while a thumbnail render holds the document's lock,
// the listener given to the model for its notice that pages were projected,
// and the counts tests and the performance read-outs read. Main thread only.
#pragma once

#include <memory>
#include <utility>

#include "scene/geometry/geom.h"

class VXMSkiaMasterProviding;

class VXMPdfPageLanes {
 public:
  // Arms the frame retry: false when one is armed already.
  bool armRetry() {
    if (retryArmed_) return false;
    retryArmed_ = true;
    ++frameRetries_;
    return true;
  }
  void retryFired() { retryArmed_ = false; }
  int frameRetries() const { return frameRetries_; }

  // The model said its prewarm passed its budget: the idle prewarm waits for
  // another still spell.
  void notePrewarmBudgetExceeded() {
    prewarmRect_ = svgscene::Rect{};
    ++prewarmBudgetNotices_;
  }
  int prewarmBudgetNotices() const { return prewarmBudgetNotices_; }

  // The listener given to model, by its token.
  void listening(std::weak_ptr<VXMSkiaMasterProviding> model, int token) {
    listenModel_ = std::move(model);
    listenToken_ = token;
  }
  // Forgets the listener: the model it was given to (null when gone) and its token.
  std::pair<std::shared_ptr<VXMSkiaMasterProviding>, int> takeListener() {
    std::pair<std::shared_ptr<VXMSkiaMasterProviding>, int> out{listenModel_.lock(), listenToken_};
    listenModel_.reset();
    listenToken_ = 0;
    return out;
  }

 private:
  bool retryArmed_ = false;
  int frameRetries_ = 0, prewarmBudgetNotices_ = 0;
  svgscene::Rect prewarmRect_;
  std::weak_ptr<VXMSkiaMasterProviding> listenModel_;
  int listenToken_ = 0;
};

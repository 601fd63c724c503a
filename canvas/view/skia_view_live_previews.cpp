// Hold to preview: a press on the selection held still for half a second
// makes its move or resize live (the real content moves instead of the
// ghost); a selection of only images is always live.
#include <QTimer>
#include <cmath>

#include "canvas/view/skia_view.h"

namespace {

constexpr int kHoldLiveMs = 500;
constexpr double kHoldLiveSlack = 4;  // view points

}  // namespace

void VXMSkiaView::invalidateHoldLiveTimer() {
  if (holdLiveTimer_) holdLiveTimer_->stop();
  holdLiveKind_ = 0;
}

void VXMSkiaView::cancelHoldLiveMove() {
  invalidateHoldLiveTimer();
  holdLiveArmed = holdLiveResizeArmed = false;
}

void VXMSkiaView::armHoldLiveMove() {
  invalidateHoldLiveTimer();
  holdLiveArmed = false;
  if (!pendingMove) return;
  if (!holdLiveTimer_) {
    // A child of the view: it stops with the view and never outlives it.
    holdLiveTimer_ = new QTimer(this);
    holdLiveTimer_->setSingleShot(true);
    connect(holdLiveTimer_, &QTimer::timeout, this, [this] {
      const int kind = holdLiveKind_;
      holdLiveKind_ = 0;
      if (kind == 1) holdLiveMoveFired();
      if (kind == 2) holdLiveResizeFired();
    });
  }
  holdLiveKind_ = 1;
  holdLiveTimer_->start(kHoldLiveMs);
}

void VXMSkiaView::armHoldLiveResize() {
  const bool pending = pendingMove;
  pendingMove = resizing;  // the timer is made as for a move
  armHoldLiveMove();
  pendingMove = pending;
  holdLiveResizeArmed = false;
  if (holdLiveKind_) holdLiveKind_ = 2;
}

void VXMSkiaView::holdLiveMoveFired() {
  if (pendingMove && !dragMoved && leftMouseDown &&
      std::hypot(lastPointerView_.x - downView.x, lastPointerView_.y - downView.y) <= kHoldLiveSlack)
    holdLiveArmed = true;
}

void VXMSkiaView::holdLiveResizeFired() {
  if (resizing && !resizeMoved && leftMouseDown &&
      std::hypot(lastPointerView_.x - downView.x, lastPointerView_.y - downView.y) <= kHoldLiveSlack)
    holdLiveResizeArmed = true;
}

bool VXMSkiaView::moveDragIsLive() const { return holdLiveArmed || selectionIsAllImages(); }

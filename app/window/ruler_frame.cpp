/*
 * Creates the rulers, corner and ghost as children of their Qt parents; makeRulers must run before
 * showRulers, which uses the pointers it sets.
 */
#include "app/window/ruler_frame.h"

#include "canvas/view/rulers.h"

void VXMRulerFrameView::makeRulers(QWidget* ghostParent) {
  hRuler_ = new VXMSkiaRulerView(this);
  vRuler_ = new VXMSkiaRulerView(this);
  corner_ = new VXMSkiaRulerView(this);
  ghost_ = new VXMSkiaGhostView(ghostParent);
  hRuler_->setHorizontal(true);
  vRuler_->setHorizontal(false);
  corner_->setCornerOnly(true);
}

void VXMRulerFrameView::showRulers(bool shown) {
  // The ghost is left out: drags show and hide it.
  for (QWidget* w : {static_cast<QWidget*>(hRuler_), static_cast<QWidget*>(vRuler_), static_cast<QWidget*>(corner_)})
    w->setVisible(shown);
}

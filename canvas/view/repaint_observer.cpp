/*
 * Counts each scene change immediately, then defers the view's own reaction to the main queue.
 */
#include "canvas/view/repaint_observer.h"

#include "canvas/view/skia_view.h"
#include "platform/core/main_queue.h"

void ViewRepaintObserver::on_change(const svgscene::ChangeSet&, int, const svgscene::TouchedNids&) {
  const std::shared_ptr<VXMViewLife> now = view_.lock();
  if (!now) return;
  now->sceneChanges.fetch_add(1, std::memory_order_relaxed);
  // Captures the weak token, not `now`, so a queued task cannot keep it alive.
  platform::MainQueue::shared().post([weak = view_] {
    if (auto life = weak.lock())
      if (life->view) life->view->masterSceneMutated();
  });
}

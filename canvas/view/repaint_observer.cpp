#include "canvas/view/repaint_observer.h"

#include "canvas/core/chrome.h"
#include "canvas/view/skia_view.h"
#include "platform/core/main_queue.h"

void ViewRepaintObserver::on_change(const svgscene::ChangeSet& changes, int, const svgscene::TouchedNids&) {
  const std::shared_ptr<VXMViewLife> now = view_.lock();
  if (!now) return;
  if (!vxm_changes_keep_text_frames(changes)) now->textFrameChanges.fetch_add(1, std::memory_order_relaxed);
  now->sceneChanges.fetch_add(1, std::memory_order_relaxed);
  platform::MainQueue::shared().post([weak = view_] {
    if (auto life = weak.lock())
      if (life->view) life->view->masterSceneMutated();
  });
}

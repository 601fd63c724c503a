#include "canvas/view/repaint_observer.h"

#include "canvas/view/skia_view.h"
#include "platform/core/main_queue.h"

void ViewRepaintObserver::on_change(const svgscene::ChangeSet&, int, const std::set<uint64_t>&) {
  if (view_.expired()) return;
  platform::MainQueue::shared().post([weak = view_] {
    if (auto life = weak.lock())
      if (life->view) life->view->masterSceneMutated();
  });
}

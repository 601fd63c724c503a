// The canvas's change observer on a bound scene: told on whichever thread
// commits, it only queues one masterSceneMutated on the main queue, and that
// call does nothing once the view is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "scene/core/scene.h"

class VXMSkiaView;

// The view's lifetime token: the view owns the only strong reference and
// clears it on destruction (on the main thread).
struct VXMViewLife {
  VXMSkiaView* view = nullptr;
  // Raised at once (on the committing thread) by every change of the bound
  // scene, before the view hears of it: what the view caches against the
  // scene compares it.
  std::atomic<uint64_t> sceneChanges{0};
};

class ViewRepaintObserver : public svgscene::UndoObserver {
 public:
  explicit ViewRepaintObserver(std::weak_ptr<VXMViewLife> view) : view_(std::move(view)) {}
  void on_change(const svgscene::ChangeSet& changes, int kind, const svgscene::TouchedNids& touched) override;

 private:
  std::weak_ptr<VXMViewLife> view_;
};

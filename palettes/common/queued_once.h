// One run of a widget's task from the event loop however many times it is
// asked for before the loop comes round to it (a rebuild or refresh
// coalesced); nothing once the widget is gone. Kept as a member of the widget
// it runs on. Main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace vxm::palettes {

class VXMQueuedOnce {
 public:
  VXMQueuedOnce(QObject* context, std::function<void()> task) : context_(context), task_(std::move(task)) {}
  VXMQueuedOnce(const VXMQueuedOnce&) = delete;
  VXMQueuedOnce& operator=(const VXMQueuedOnce&) = delete;

  void request() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, context_, [this] {
      pending_ = false;
      task_();
    });
  }
  bool pending() const { return pending_; }

 private:
  QObject* context_;
  std::function<void()> task_;
  bool pending_ = false;
};

}  // namespace vxm::palettes

#include "platform/qt/qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "platform/core/main_queue.h"

namespace platform {

QtMainQueueDriver::QtMainQueueDriver() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // no loop to run on: the queue stays a drained task queue
  MainQueue::shared().set_wakeup([app] {
    // A queued call is safe to post from any thread; it runs on app's thread.
    QMetaObject::invokeMethod(app, [] { MainQueue::shared().drain(); }, Qt::QueuedConnection);
  });
  // Delayed tasks: a single-shot timer on the loop's thread drains once the
  // delay has passed.
  MainQueue::shared().set_timer([app](std::chrono::nanoseconds delay) {
    const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(delay).count());
    QMetaObject::invokeMethod(
        app, [app, ms] { QTimer::singleShot(ms + 1, Qt::PreciseTimer, app, [] { MainQueue::shared().drain(); }); }, Qt::QueuedConnection);
  });
}

QtMainQueueDriver::~QtMainQueueDriver() {
  MainQueue::shared().set_timer({});
  MainQueue::shared().set_wakeup({});
}

}  // namespace platform

#include "platform/qt/qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "platform/core/main_queue.h"

namespace platform {

QtMainQueueDriver::QtMainQueueDriver() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // no loop to run on: the queue stays a drained task queue
  MainQueue::shared().set_wakeup([app] {
    // A queued call is safe to post from any thread; it runs on app's thread.
    QMetaObject::invokeMethod(app, [] { MainQueue::shared().drain(); }, Qt::QueuedConnection);
  });
  // Delayed posts: a single-shot QTimer on the application's thread per wait.
  MainQueue::shared().set_timer([app](double seconds) {
    const int ms = int(std::ceil(seconds * 1000));
    QPointer<QCoreApplication> guard(app);
    QMetaObject::invokeMethod(
        app,
        [guard, ms] {
          if (guard) QTimer::singleShot(ms, Qt::PreciseTimer, guard.data(), [] { MainQueue::shared().post_due(); });
        },
        Qt::QueuedConnection);
  });
}

QtMainQueueDriver::~QtMainQueueDriver() {
  MainQueue::shared().set_timer({});
  MainQueue::shared().set_wakeup({});
}

}  // namespace platform

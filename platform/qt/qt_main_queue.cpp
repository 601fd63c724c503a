#include "platform/qt/qt_main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/core/main_queue.h"

namespace platform {

QtMainQueueDriver::QtMainQueueDriver() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // no loop to run on: the queue stays a drained task queue
  MainQueue::shared().set_wakeup([app] {
    // A queued call is safe to post from any thread; it runs on app's thread.
    QMetaObject::invokeMethod(app, [] { MainQueue::shared().drain(); }, Qt::QueuedConnection);
  });
}

QtMainQueueDriver::~QtMainQueueDriver() { MainQueue::shared().set_wakeup({}); }

}  // namespace platform

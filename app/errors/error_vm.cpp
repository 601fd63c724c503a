/*
 * Holds the error a view should show and keeps the alert flag in step with it. handleError hands
 * over to the main queue, where setCurrentError stores the error and derives the flag from it.
 */
#include "app/errors/error_vm.h"

#include <QPointer>

#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace vxm {

TLErrorVM::TLErrorVM(QObject* parent) : QObject(parent) {}

void TLErrorVM::setCurrentError(std::exception_ptr error) {
  current_error_ = std::move(error);
  Q_EMIT currentErrorChanged();
  setShowErrorAlert(current_error_ != nullptr);
}

void TLErrorVM::setShowErrorAlert(bool show) {
  show_error_alert_ = show;
  Q_EMIT showErrorAlertChanged();
}

QString TLErrorVM::errorMessage() const {
  return QStringLiteral("An unknown error occurred \n ") + QString::fromStdString(tolvendi::describe(current_error_));
}

void TLErrorVM::handleError(std::exception_ptr error) {
  if (!error) return;
  // The exception_ptr copy keeps the exception alive until the task runs; the logging needs no
  // view model.
  platform::MainQueue::shared().post([self = QPointer<TLErrorVM>(this), error] {
    tolvendi::ALog.generic_log("handleError " + tolvendi::describe(error), tolvendi::tlog_level::error);
    if (self) self->setCurrentError(error);
  });
}

// showErrorAlertChanged fires twice here, because setCurrentError(nullptr) has already lowered the
// alert.
void TLErrorVM::clearError() {
  setCurrentError(nullptr);
  setShowErrorAlert(false);
}

}  // namespace vxm

// The alert of the canvas's tools (window-modal on the canvas's window, one
// at a time) and the diagnostics that are logged but never shown.
#include <QApplication>
#include <QMessageBox>

#include "canvas/view/skia_view.h"
#include "models/pdf/refusal_text.h"
#include "platform/tolvendi/logger.h"

bool VXMSkiaView::userAlertShowing() const { return !popups_.userAlert_.isNull() && popups_.userAlert_->isVisible(); }

bool VXMSkiaView::showUserAlert(const std::string& title, const std::string& given) {
  // Engine refusals reach here as they are (a form fill's, an object edit's).
  const std::string message = vxmRefusalForUser(given);
  if (message.empty()) {
    QApplication::beep();
    return false;
  }
  tolvendi::ALog.log_info("PDF alert (CO-1209): " + title + " \u2014 " + message);
  if (userAlertShowing()) return false;
  QWidget* parent = window();
  const QString text = QString::fromStdString(title.empty() ? std::string("PDF") : title);
  auto* box = new QMessageBox(QMessageBox::Warning, text, text, QMessageBox::Ok, parent);
  box->setInformativeText(QString::fromStdString(message));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(parent && parent->isVisible() ? Qt::WindowModal : Qt::ApplicationModal);
  popups_.userAlert_ = box;
  box->open();
  return true;
}

void VXMSkiaView::logDiagnostic(const std::string& message) {
  if (message.empty() || message == pdfLastDiagnostic) return;
  pdfLastDiagnostic = message;
  tolvendi::ALog.log_info("PDF diag (CO-1209, not shown): " + message);
}

// The canvas's alert: one window-modal message box at a time.
#include <QMessageBox>

#include "canvas/view/skia_view.h"

bool VXMSkiaView::userAlertShowing() const { return !userAlert_.isNull() && userAlert_->isVisible(); }

bool VXMSkiaView::showUserAlert(const std::string& title, const std::string& message) {
  if (userAlertShowing()) return false;
  QWidget* parent = window();
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title),
                              QMessageBox::Ok, parent);
  box->setInformativeText(QString::fromStdString(message));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(parent && parent->isVisible() ? Qt::WindowModal : Qt::ApplicationModal);
  userAlert_ = box;
  box->open();
  return true;
}

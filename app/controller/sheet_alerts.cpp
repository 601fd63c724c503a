#include "app/controller/sheet_alerts.h"

#include <QMessageBox>

#include "app/controller/doc_view_controller.h"

QWidget* vxmSheetWindow(const std::shared_ptr<VXMDocViewController>& vc) {
  QWidget* view = vc ? vc->view() : nullptr;
  QWidget* window = view ? view->window() : nullptr;
  return window && window->isVisible() ? window : nullptr;
}

void vxmShowSheetAlert(QMessageBox* box, QWidget* window, std::function<void()> answered) {
  if (window) {
    box->setWindowModality(Qt::WindowModal);
    if (answered) QObject::connect(box, &QMessageBox::finished, box, [answered](int) { answered(); });
    box->open();
  } else {
    box->exec();
    if (answered) answered();
  }
}

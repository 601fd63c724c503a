/*
 * Builds a delete-on-close dialog around the view the installed picker factory makes, and ties the
 * picker's two callbacks to closing it. The callbacks hold the dialog weakly, because either can
 * run after it has gone.
 */
#include "pdfui/common/color_sheet.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "app/toolbox/color_picker_view.h"

namespace vxm::pdfui {

QDialog* openColorPickerSheet(QWidget* over, const char* objectName, std::string title, std::string initialHex,
                              std::function<void(const std::string& hex)> chosen) {
  if (!vxm::toolbox::colorPickerViewFactory()) return nullptr;
  auto* sheet = new QDialog(over->window());
  sheet->setObjectName(QString::fromUtf8(objectName));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QPointer<QDialog> weak(sheet);
  vxm::toolbox::VXMColorPickerRequest request;
  request.title = std::move(title);
  request.initialHex = std::move(initialHex);
  request.onCancel = [weak] {
    if (weak) weak->close();
  };
  // The colour is handed over before the sheet closes; if `chosen` destroys the sheet, the weak
  // pointer reads null and the close is skipped.
  request.onOK = [weak, chosen = std::move(chosen)](const std::string& hex) {
    if (chosen) chosen(hex);
    if (weak) weak->close();
  };
  QWidget* picker = vxm::toolbox::colorPickerViewFactory()(std::move(request), sheet);
  if (!picker) {
    // The sheet was never opened, so no close will come to delete it.
    delete sheet;
    return nullptr;
  }
  layout->addWidget(picker);
  sheet->open();
  return sheet;
}

}  // namespace vxm::pdfui

// The windows the selection panels open through the document controller.
#include <QColorDialog>

#include "app/controller/doc_manager.h"
#include "engines/core/engine_values.h"
#include "engines/core/reporting.h"

namespace {

VXMColor srgb(const QColor& picked) {
  const QColor c = picked.toRgb();
  return VXMColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

}  // namespace

void VXMDocManager::showColorPickerPanel(const std::string& initial, const std::string& title, const std::string& key,
                                         std::function<void(const VXMColor&)> change,
                                         std::function<void(const VXMColor&)> commit) {
  if (color_picker_panel) {
    color_picker_panel->close();
    color_picker_panel->deleteLater();
  }
  const QString text = QString::fromStdString(initial).trimmed();
  QColor seed(text.isEmpty() || text.compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0
                  ? QStringLiteral("#000000")
                  : text);
  if (!seed.isValid()) seed = QColor(Qt::black);

  auto* picker = new QColorDialog(seed);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
  picker->setWindowTitle(QString::fromStdString(title));
  picker->setObjectName(QString::fromStdString(key));
  if (change)
    QObject::connect(picker, &QColorDialog::currentColorChanged, picker,
                     [change](const QColor& c) { change(srgb(c)); });
  if (commit)
    QObject::connect(picker, &QColorDialog::colorSelected, picker, [commit](const QColor& c) { commit(srgb(c)); });
  color_picker_panel = picker;
  picker->show();
}

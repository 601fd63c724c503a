#include "app/settings/settings_pane_util.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

QVBoxLayout* vxmSettingsPaneLayout(QWidget* pane) {
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(24, 24, 24, 24);
  return layout;
}

QLabel* vxmSettingsCaption(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  label->setMaximumWidth(344);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

#include "app/window/widget_parts.h"

#include <QFrame>
#include <QLabel>

QFrame* vxmDividerLine(Qt::Orientation along, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(along == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

QLabel* vxmQuietLabel(const QString& text, int points, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSize(points);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

/*
 * Creates small preset widgets and a layout, each handed to the given parent or owner through Qt's
 * ownership.
 */
#include "app/window/widget_parts.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

QFrame* vxmDividerLine(Qt::Orientation along, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(along == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

QLabel* vxmQuietLabel(const QString& text, int points, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Changing a copy of the label's font keeps its family and weight; only the size differs.
  QFont font = label->font();
  font.setPointSize(points);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QVBoxLayout* vxmFlushColumn(QWidget* owner) {
  // Passing the owner also installs the column as its layout, so the owner must not have one
  // already.
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

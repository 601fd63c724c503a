// The small pieces the PDF palettes and dialogs build their views from: box
// layouts made with their margins and spacing in one call, one colour of a
// widget's palette set in one call, a stack of pages filling a widget, a
// plain scroll area and a fixed-size modal dialog's frame.
#pragma once

#include <QColor>
#include <QDialog>
#include <QHBoxLayout>
#include <QMargins>
#include <QPalette>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

// A box layout (QHBoxLayout or QVBoxLayout) installed on `owner` (none:
// left for the caller to add to another layout), with `margins` round its
// items and `spacing` between them.
template <class Box>
Box* vxmBoxLayout(QWidget* owner, const QMargins& margins, int spacing) {
  auto* box = new Box(owner);
  box->setContentsMargins(margins);
  box->setSpacing(spacing);
  return box;
}

// Sets the colour of one role in the widget's own palette.
inline void vxmSetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

// A stack of pages filling `owner` edge to edge.
inline QStackedWidget* vxmFillingStack(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* stack = new QStackedWidget(owner);
  layout->addWidget(stack);
  return stack;
}

// A frameless scroll area that scrolls only up and down (`vertical` its bar),
// its content resized to its width and its viewport left unpainted.
inline QScrollArea* vxmPlainScrollArea(QWidget* parent, Qt::ScrollBarPolicy vertical) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(vertical);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

// Names and titles an application-modal dialog of a fixed size.
inline void vxmFixedModalDialog(QDialog* dialog, const QString& name, const QString& title, int width, int height) {
  dialog->setObjectName(name);
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setFixedSize(width, height);
}

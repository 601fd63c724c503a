// The small pieces the PDF palettes and dialogs build their views from: box
// layouts made with their margins and spacing in one call, and one colour of
// a widget's palette set in one call.
#pragma once

#include <QColor>
#include <QHBoxLayout>
#include <QMargins>
#include <QPalette>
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

// The type and colours the annotation palettes draw with: the widget's
// font at a point size and weight, the secondary text colour, whether the
// palette is dark. Qt; main thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace vxm::pdfui {

inline QFont paletteFont(const QWidget* w, double points, QFont::Weight weight = QFont::Normal) {
  QFont f = w->font();
  f.setPointSizeF(points);
  f.setWeight(weight);
  return f;
}

// The text colour at 60 %.
inline QColor paletteSecondary(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.6f);
  return c;
}

inline bool paletteIsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

}  // namespace vxm::pdfui

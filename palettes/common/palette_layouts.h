// The box layouts the palettes' columns and rows are built of, each made with
// its margins and spacing in one call. Main thread.
#pragma once

#include <QHBoxLayout>
#include <QMargins>
#include <QVBoxLayout>

class QWidget;

namespace vxm::palettes {

// A column with these margins and this spacing between its items: the layout
// of `owner` when one is given, else one to add to another layout.
inline QVBoxLayout* paletteColumn(QMargins margins, int spacing, QWidget* owner = nullptr) {
  auto* column = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  return column;
}

// A row, likewise.
inline QHBoxLayout* paletteRow(QMargins margins, int spacing, QWidget* owner = nullptr) {
  auto* row = owner ? new QHBoxLayout(owner) : new QHBoxLayout;
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  return row;
}

}  // namespace vxm::palettes

// The parts the Pattern and Hatch palettes lay out alike: the list of tiles
// with its Classic grid, the row of the motif's colour, size and Apply, the
// background row and the preview over a checkerboard. Main thread.
#pragma once

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QString;
class QVBoxLayout;
class QWidget;

namespace vxm::palettes {

class VXMPatternColorWell;
class VXMPatternSwatch;

// An 11-point caption, in the secondary colour unless asked otherwise.
QLabel* tilePanelCaption(const QString& text, QWidget* parent, bool secondary = true);

// The tiles' list: a 244-point scroll area without frame or scroll bars over
// a column (6 between its parts). The caller fills the column, adds the
// Classic grid, then puts the list in place with finish().
struct VXMTileList {
  QScrollArea* scroll = nullptr;
  QWidget* list = nullptr;
  QVBoxLayout* column = nullptr;

  explicit VXMTileList(QWidget* owner);
  // The semibold "Classic" heading and under it the grid the caller fills,
  // four cells a row: cell i at row i / 4, column i % 4.
  QGridLayout* classicGrid();
  // Closes the list with a stretch and adds the scroll area to `column`.
  void finish(QVBoxLayout* panel);

 private:
  QGridLayout* grid_ = nullptr;
};

// The motif's row: its colour well, "Size", the size field, "px", then Apply
// at the far end.
QHBoxLayout* tileSizeRow(QWidget* owner, VXMPatternColorWell* colour, QWidget* sizeField, QPushButton* apply);
// The background row: the switch (named "Background" for assistive
// technology), its caption and the background's colour well, which fades
// while the switch is off (the well carries an opacity effect for that).
QHBoxLayout* tileBackgroundRow(QWidget* owner, QCheckBox* use, VXMPatternColorWell* background);
// Adds to `column` a 44-point box with the tile's preview over a checkerboard.
VXMPatternSwatch* tilePreview(QWidget* owner, QVBoxLayout* column);

}  // namespace vxm::palettes

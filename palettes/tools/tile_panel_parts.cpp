/*
 * Builds the widgets and layouts that two tile palettes share, returning rows that the caller
 * still has to place in its own panel. The tile list is put together in steps: the constructor
 * makes the scroll area with an inner widget and its column, classicGrid appends a heading and a
 * grid at the column's current end, and finish closes the column and places the scroll area. Tiles
 * added to the column before classicGrid therefore stand above the heading.
 */
#include "palettes/tools/tile_panel_parts.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/gradient/gradient_stop_bar.h"
#include "palettes/patterns/pattern_grids.h"
#include "palettes/tools/pattern_swatch.h"
#include "palettes/tools/pattern_view.h"

namespace vxm::palettes {

QLabel* tilePanelCaption(const QString& text, QWidget* parent, bool secondary) {
  auto* label = new QLabel(text, parent);
  paletteFontPoints(label, 11);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

VXMTileList::VXMTileList(QWidget* owner) {
  scroll = new QScrollArea(owner);
  scroll->setFixedHeight(244);
  scroll->setFrameShape(QFrame::NoFrame);
  // Hidden bars do not stop the scrolling: the wheel or trackpad still moves the list.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  list = new QWidget(scroll);
  column = paletteColumn({0, 0, 0, 0}, 6, list);
}

QGridLayout* VXMTileList::classicGrid() {
  auto* classic = new QLabel(QObject::tr("Classic"), list);
  QFont heading = classic->font();
  heading.setPointSizeF(10);
  heading.setWeight(QFont::DemiBold);
  classic->setFont(heading);
  classic->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(classic);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(kPatternGap);
  grid_->setVerticalSpacing(kPatternGap);
  column->addLayout(grid_);
  return grid_;
}

void VXMTileList::finish(QVBoxLayout* panel) {
  // The stretch takes up spare height when the tiles need less than 244, so they stay packed at
  // the top.
  column->addStretch(1);
  scroll->setWidget(list);
  panel->addWidget(scroll);
}

QHBoxLayout* tileSizeRow(QWidget* owner, VXMPatternColorWell* colour, QWidget* sizeField, QPushButton* apply) {
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(colour);
  row->addWidget(tilePanelCaption(QObject::tr("Size"), owner));
  row->addWidget(sizeField);
  row->addWidget(tilePanelCaption(QStringLiteral("px"), owner));
  row->addStretch(1);
  row->addWidget(apply);
  return row;
}

QHBoxLayout* tileBackgroundRow(QWidget* owner, QCheckBox* use, VXMPatternColorWell* background) {
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  use->setAccessibleName(QObject::tr("Background"));
  row->addWidget(use);
  row->addWidget(tilePanelCaption(QObject::tr("Background"), owner, false));
  // The well owns the effect. Qt starts an opacity effect at 0.7, so the well looks partly faded
  // until its opacity is set.
  background->setGraphicsEffect(new QGraphicsOpacityEffect(background));
  row->addWidget(background);
  row->addStretch(1);
  return row;
}

VXMPatternSwatch* tilePreview(QWidget* owner, QVBoxLayout* column) {
  auto* box = new QWidget(owner);
  box->setFixedHeight(44);
  auto* layout = new QGridLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new VXMAlphaChecker(box), 0, 0);
  auto* preview = new VXMPatternSwatch(box);
  // Both widgets share cell 0, 0. The swatch is created second and so stacks above the
  // checkerboard; the reverse order would cover it.
  layout->addWidget(preview, 0, 0);
  column->addWidget(box);
  return preview;
}

}  // namespace vxm::palettes

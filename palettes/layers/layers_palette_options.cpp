/*
 * Builds the small modal panel that picks the row size and reports the pick through a callback.
 * The constructor lays out three radio buttons and OK; a button that turns on calls `choose` with
 * its own size, so a choice takes effect while the panel is still open. OK accepts the dialog and
 * carries no value of its own.
 */
#include "palettes/layers/layers_palette_options.h"
#include "palettes/common/palette_layouts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vxm::layers {

VXMLayersPaletteOptionsView::VXMLayersPaletteOptionsView(VXMLayersRowSize current,
                                                         std::function<void(VXMLayersRowSize)> choose, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("vxm.layers.paletteoptions"));
  setWindowTitle(QStringLiteral("Palette Options"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(260);
  auto* column = vxm::palettes::paletteColumn({20, 20, 20, 20}, 14, this);
  auto* title = new QLabel(QStringLiteral("Palette Options"), this);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  column->addWidget(title);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Row Size:"), this), 0, Qt::AlignTop);
  auto* radios = new QVBoxLayout;
  auto* group = new QButtonGroup(this);
  const VXMLayersRowSize sizes[3] = {VXMLayersRowSize::small, VXMLayersRowSize::medium, VXMLayersRowSize::large};
  const char* labels[3] = {"Small", "Medium", "Large"};
  for (int i = 0; i < 3; ++i) {
    choices_[i] = new QRadioButton(QString::fromUtf8(labels[i]), this);
    choices_[i]->setObjectName(QStringLiteral("vxm.layers.rowsize.") + QString::fromUtf8(rowSizeText(sizes[i])));
    // The current size is checked before the toggled signal is connected, so opening the panel
    // does not call `choose` for a size that is already in force.
    choices_[i]->setChecked(sizes[i] == current);
    group->addButton(choices_[i]);
    radios->addWidget(choices_[i]);
    const VXMLayersRowSize size = sizes[i];
    connect(choices_[i], &QRadioButton::toggled, this, [choose, size](bool on) {
      // A pick toggles two buttons, the old one off and the new one on; testing `on` turns that
      // into one call, not two. An empty `choose` is skipped.
      if (on && choose) choose(size);
    });
  }
  row->addLayout(radios);
  row->addStretch();
  column->addLayout(row);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

QRadioButton* VXMLayersPaletteOptionsView::choice(VXMLayersRowSize size) const {
  switch (size) {
    case VXMLayersRowSize::small: return choices_[0];
    case VXMLayersRowSize::large: return choices_[2];
    case VXMLayersRowSize::medium: break;
  }
  return choices_[1];
}

}  // namespace vxm::layers

// The Layers palette's Palette Options: the row size as three radio buttons,
// stored the moment one is chosen, and OK (Return), the only way out.
#pragma once

#include <QDialog>

#include <functional>

#include "palettes/layers/layers_palette_model.h"

class QRadioButton;
class QPushButton;

namespace vxm::layers {

class VXMLayersPaletteOptionsView : public QDialog {
  Q_OBJECT
 public:
  // `choose` stores and applies a chosen size at once.
  VXMLayersPaletteOptionsView(VXMLayersRowSize current, std::function<void(VXMLayersRowSize)> choose,
                              QWidget* parent = nullptr);
  QRadioButton* choice(VXMLayersRowSize size) const;
  QPushButton* okButton() const { return ok_; }

 public Q_SLOTS:
  // Escape and the window's close leave the panel open: OK closes it.
  void reject() override {}

 private:
  QRadioButton* choices_[3];
  QPushButton* ok_;
};

}  // namespace vxm::layers

// The Colours palette's content: the title, the Fill / Stroke segments and
// the grid of 25 swatches over the window's info panel model. Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "palettes/objects/colors_model.h"

class SVGInfoPanelVM;

namespace vxm::palettes {

class VXMFillStrokeSegments;

// One swatch: 22 x 22, rounded (radius 3), its colour (white with a red
// diagonal for "none"), a faint outline; the value as its help text.
class VXMColorSwatchButton : public QAbstractButton {
  Q_OBJECT
 public:
  VXMColorSwatchButton(std::string value, QWidget* parent = nullptr);
  const std::string& value() const { return value_; }
  QSize sizeHint() const override { return {22, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string value_;
};

class VXMColorsPaletteView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMColorsPaletteView(SVGInfoPanelVM& vm, QWidget* parent = nullptr);
  VXMFillStrokeSegments* segments() const { return segments_; }
  VXMColorSwatchButton* swatch(const std::string& value) const;

 private:
  QPointer<SVGInfoPanelVM> vm_;
  std::unique_ptr<VXMColorsPaletteModel> model_;
  VXMFillStrokeSegments* segments_ = nullptr;
};

}  // namespace vxm::palettes

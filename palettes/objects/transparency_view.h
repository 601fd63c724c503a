// The Transparency palette's content: the blend mode pop-up, the opacity
// slider with its number box, the knockout checkbox, over
// VXMTransparencyPaletteModel. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "palettes/objects/transparency_model.h"

class QCheckBox;
class QComboBox;
class QSlider;
class SVGInfoPanelVM;

namespace vxm::fields {
class VXMNumberBox;
}

namespace vxm::palettes {

class VXMTransparencyView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMTransparencyView(SVGInfoPanelVM& vm, QWidget* parent = nullptr);

  VXMTransparencyPaletteModel& model() { return *model_; }
  QComboBox* blendMenu() const { return blend_; }
  // 0 to 1000: tenths of a percent.
  QSlider* opacitySlider() const { return slider_; }
  vxm::fields::VXMNumberBox* opacityBox() const { return box_; }
  QCheckBox* knockoutBox() const { return knockout_; }

 private:
  void sync();
  void showState();

  QPointer<SVGInfoPanelVM> vm_;
  std::unique_ptr<VXMTransparencyPaletteModel> model_;
  QComboBox* blend_ = nullptr;
  QSlider* slider_ = nullptr;
  vxm::fields::VXMNumberBox* box_ = nullptr;
  QCheckBox* knockout_ = nullptr;
};

}  // namespace vxm::palettes

// The spray's and eraser's toolbox cells: a click makes the tool current; a
// double-click on the eraser opens a popover on the cell's trailing edge
// where the eraser's size is set with a slider (2 ... 400) or typed (1 ... 400,
// rounded to whole points), stored under "VXMEraserSize" and given to the
// document's engine.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

#include "engines/core/tool.h"

class SVGToolVM;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

class VXMBrushSizeToolSlot : public QToolButton {
  Q_OBJECT
 public:
  VXMBrushSizeToolSlot(vxm_tool tool, SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                       QWidget* parent = nullptr);
  ~VXMBrushSizeToolSlot() override;

  // The size popover while open (a Qt::Popup), its field and slider.
  QWidget* popover() const { return popover_; }
  QLineEdit* sizeField() const { return field_; }
  QSlider* sizeSlider() const { return slider_; }
  double draft() const { return draft_; }

  void openSizePopover();
  // OK or Return: stores the rounded size, gives it to the engine, closes,
  // makes the eraser current.
  void commit();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void activate();
  void setDraft(double value);

  vxm_tool tool_;
  QPointer<SVGToolVM> tool_vm_;
  palettes::PaletteWindowManager& manager_;
  double draft_ = 10;
  QPointer<QWidget> popover_;
  QPointer<QLineEdit> field_;
  QPointer<QSlider> slider_;
};

}  // namespace vxm::toolbox

// The spray's and eraser's toolbox cells: a click makes the tool current; a
// double-click on the eraser opens a popover on the cell's trailing edge
// where the eraser's size is set with a slider (2 ... 400) or typed (1 ... 400,
// rounded to whole points), stored under "VXMEraserSize" and given to the
// document's engine.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QSlider>

#include "app/toolbox/tool_slots.h"
#include "engines/core/tool.h"

class SVGToolVM;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

class VXMBrushSizeToolSlot : public VXMPopoverToolCell {
  Q_OBJECT
 public:
  VXMBrushSizeToolSlot(vxm_tool tool, SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                       QWidget* parent = nullptr);

  // The size popover's field and slider while it is open.
  QLineEdit* sizeField() const { return field_; }
  QSlider* sizeSlider() const { return slider_; }
  double draft() const { return draft_; }

  void openSizePopover();
  // OK or Return: stores the rounded size, gives it to the engine, closes,
  // makes the eraser current.
  void commit();

 protected:
  // The spray's brings the Brushes palette; the eraser's opens the size popover.
  void doubleClicked() override;

 private:
  void setDraft(double value);

  double draft_ = 10;
  QPointer<QLineEdit> field_;
  QPointer<QSlider> slider_;
};

}  // namespace vxm::toolbox

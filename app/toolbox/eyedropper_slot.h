// The eyedropper's toolbox cell: a click makes the eyedropper current and
// hands the four pick choices (fill, stroke, stroke weight, opacity; stored
// under "VXMEyedropperPicks…", each true until changed) to the active
// document's engine; a double-click opens a popover of four checkboxes, each
// stored and handed over (all four) as soon as it is clicked.
#pragma once

#include "app/toolbox/tool_slots.h"

class SVGToolVM;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

class VXMEyedropperToolSlot : public VXMPopoverToolCell {
  Q_OBJECT
 public:
  VXMEyedropperToolSlot(SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                        QWidget* parent = nullptr);

  void openOptions();
  // Sends the four stored choices to the active document's engine.
  void pushOptions();

 protected:
  void toolChosen() override { pushOptions(); }
  void doubleClicked() override { openOptions(); }
};

}  // namespace vxm::toolbox

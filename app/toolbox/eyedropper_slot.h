// The eyedropper's toolbox cell: a click makes the eyedropper current and
// hands the four pick choices (fill, stroke, stroke weight, opacity; stored
// under "VXMEyedropperPicks…", each true until changed) to the active
// document's engine; a double-click opens a popover of four checkboxes, each
// stored and handed over (all four) as soon as it is clicked.
#pragma once

#include <QPointer>
#include <QToolButton>

class SVGToolVM;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

class VXMEyedropperToolSlot : public QToolButton {
  Q_OBJECT
 public:
  VXMEyedropperToolSlot(SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                        QWidget* parent = nullptr);
  ~VXMEyedropperToolSlot() override;

  // The options popover while open (a Qt::Popup).
  QWidget* popover() const { return popover_; }
  void openOptions();
  // Sends the four stored choices to the active document's engine.
  void pushOptions();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void click();

  QPointer<SVGToolVM> tool_vm_;
  palettes::PaletteWindowManager& manager_;
  QPointer<QWidget> popover_;
};

}  // namespace vxm::toolbox

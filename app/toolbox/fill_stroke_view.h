// The fill-and-stroke proxy under the toolbox's grid, standing in for the
// object palettes' own until it lands: the selection's fill as a square and
// its stroke as a framed square, the active paint in front, read from the
// info panel model (fillHex, strokeHex, active_paint) and repainted when it
// changes; a clear paint shows a red diagonal. And colorFromHex, the hex
// reader the palettes share.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string_view>

class QColor;
class SVGInfoPanelVM;
class VXMTextEditState;

namespace vxm::toolbox {

// Trims whitespace and one leading "#"; "none" (any case) and the empty text
// are the clear colour, "mixed" a light grey (white 0.85); 3 hex digits are
// scaled by 1/15, 6 by 1/255, 8 by 1/255 with alpha last, in sRGB. Any other
// text (another length, a non-hex digit) is read as the clear colour.
QColor colorFromHex(std::string_view text);

class VXMFillStrokeView : public QWidget {
  Q_OBJECT
 public:
  VXMFillStrokeView(SVGInfoPanelVM& vm, VXMTextEditState& text_edit, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {48, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<SVGInfoPanelVM> vm_;
};

}  // namespace vxm::toolbox

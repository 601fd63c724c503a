// The fill-and-stroke proxy under the toolbox's grid, standing in for the
// object palettes' own until it lands: the selection's fill as a square and
// its stroke as a framed square, the active paint in front, read from the
// info panel model (fillHex, strokeHex, active_paint) and repainted when it
// changes; a clear paint shows a red diagonal.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string_view>

class QColor;
class SVGInfoPanelVM;
class VXMTextEditState;

namespace vxm::toolbox {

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

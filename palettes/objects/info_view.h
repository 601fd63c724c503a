// The Info palette's content: X, Y, W, H of the selection or of a running
// gesture (with its angle), and the document's last measurement, over
// VXMInfoPaletteModel; redrawn when the selection, the gesture, the
// measurement or the display unit change. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "palettes/objects/info_model.h"

class QFrame;
class QLabel;
class QGridLayout;
class SVGInfoPanelVM;
class VXMDocManager;
class VXMMeasureVM;

namespace vxm::palettes {

class VXMInfoPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMInfoPaletteView(const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm, VXMMeasureVM& measure,
                     QWidget* parent = nullptr);

  VXMInfoPaletteModel& model() { return model_; }
  // The value texts as shown: geometry (X, Y, W, H), then the angle row when
  // shown, then the measurement's rows when shown.
  std::vector<VXMInfoRow> shownRows() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  VXMInfoPaletteModel::Origin origin() const;
  void applySelection();
  void showRows();

  std::weak_ptr<VXMDocManager> doc_;
  QPointer<SVGInfoPanelVM> vm_;
  QPointer<VXMMeasureVM> measure_;
  VXMInfoPaletteModel model_;
  std::vector<std::pair<QLabel*, QLabel*>> geometry_, measure_rows_;
  std::pair<QLabel*, QLabel*> angle_{nullptr, nullptr};
  QWidget* angle_box_ = nullptr;
  QWidget* measure_box_ = nullptr;
};

}  // namespace vxm::palettes

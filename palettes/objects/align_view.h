// The Align palette's content: the To Page switch, the grid of align buttons
// and the grid of distribute buttons over VXMAlignPaletteModel, drawn again
// whenever the selection or the switch changes. Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "palettes/objects/align_model.h"
#include "palettes/common/once_per_turn.h"

class QCheckBox;
class SVGInfoPanelVM;
class VXMDocManager;

namespace vxm::palettes {

// A 30-point square button: a rounded cell (radius 4) with the picture in
// the middle, at half opacity while disabled.
class VXMPaletteCellButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit VXMPaletteCellButton(QWidget* parent = nullptr);
  void showState(const VXMPaletteButton& state);
  const VXMPaletteButton& state() const { return state_; }
  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMPaletteButton state_;
};

class VXMAlignPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMAlignPaletteView(const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm, QWidget* parent = nullptr);

  VXMAlignPaletteModel& model() { return *model_; }
  QCheckBox* toPageSwitch() const { return to_page_; }
  const std::vector<VXMPaletteCellButton*>& alignButtons() const { return align_; }
  const std::vector<VXMPaletteCellButton*>& distributeButtons() const { return distribute_; }
  // Reads the buttons' states again now.
  void refresh();

 private:
  void scheduleRefresh();

  std::weak_ptr<VXMDocManager> doc_;
  QPointer<SVGInfoPanelVM> vm_;
  std::unique_ptr<VXMAlignPaletteModel> model_;
  QCheckBox* to_page_ = nullptr;
  std::vector<VXMPaletteCellButton*> align_, distribute_;
  VXMOncePerTurn refresh_later_{[this] { refresh(); }};
};

}  // namespace vxm::palettes

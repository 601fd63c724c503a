// The fill and stroke proxy under the toolbox's grid: the selection's fill
// and stroke as two overlapping round wells (the active target in front; a
// gradient or pattern as its preview, the red stripe for none, "?" for mixed,
// "T" while the colour goes to the edited text), the swap and default-paint
// buttons, None and Black, and the Object / Text toggle of the paint family.
// A click on a well makes it the target, a double click opens the colour
// picker, its context menu offers the swatches and the picker. Over
// VXMFillStrokeModel, fed by the window's info panel model and the shared
// text-editing state. Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/toolbox/fill_stroke_model.h"

class SVGInfoPanelVM;
class VXMTextEditState;

namespace vxm::toolbox {

// One round well.
class VXMPaintWell : public QWidget {
  Q_OBJECT
 public:
  VXMPaintWell(SVGPanelEnumColorType target, VXMFillStrokeModel& model, SVGInfoPanelVM& vm,
               QWidget* parent = nullptr);
  SVGPanelEnumColorType target() const { return target_; }
  // Reads the state again (accessibility value and tooltip too).
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  SVGPanelEnumColorType target_;
  VXMFillStrokeModel& model_;
  QPointer<SVGInfoPanelVM> vm_;
};

class VXMFillStrokeView : public QWidget {
  Q_OBJECT
 public:
  VXMFillStrokeView(SVGInfoPanelVM& vm, VXMTextEditState& text_edit, QWidget* parent = nullptr);
  ~VXMFillStrokeView() override;

  QSize sizeHint() const override { return {48, 100}; }
  VXMFillStrokeModel& model() { return *model_; }
  VXMPaintWell* fillWell() const { return fill_; }
  VXMPaintWell* strokeWell() const { return stroke_; }
  QAbstractButton* swapButton() const { return swap_; }
  QAbstractButton* defaultButton() const { return default_; }
  QAbstractButton* noneButton() const { return none_; }
  QAbstractButton* blackButton() const { return black_; }
  QAbstractButton* objectButton() const { return object_; }
  QAbstractButton* textButton() const { return text_; }

 private:
  void refresh();
  void scheduleRefresh();

  QPointer<SVGInfoPanelVM> vm_;
  VXMTextEditState& text_edit_;
  std::unique_ptr<VXMFillStrokeModel> model_;
  VXMPaintWell* fill_ = nullptr;
  VXMPaintWell* stroke_ = nullptr;
  QAbstractButton* swap_ = nullptr;
  QAbstractButton* default_ = nullptr;
  QAbstractButton* none_ = nullptr;
  QAbstractButton* black_ = nullptr;
  QAbstractButton* object_ = nullptr;
  QAbstractButton* text_ = nullptr;
  int text_token_ = 0;
  bool refresh_pending_ = false;
};

}  // namespace vxm::toolbox

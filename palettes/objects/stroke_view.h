// The Stroke palette's content: weight and cap, miter limit and join,
// alignment, dashes, non-scaling stroke and the start and end markers with
// their size, over VXMStrokePaletteModel. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "palettes/objects/stroke_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class SVGInfoPanelVM;

namespace vxm::palettes {

class VXMDashField;
class VXMStepperComboField;
class VXMStrokeIconToggle;

class VXMStrokeSettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMStrokeSettingsView(SVGInfoPanelVM& vm, QWidget* parent = nullptr);

  VXMStrokePaletteModel& model() { return *model_; }
  VXMStepperComboField* weightField() const { return weight_; }
  VXMStepperComboField* miterField() const { return miter_; }
  VXMStepperComboField* markerScaleField() const { return marker_scale_; }
  const std::vector<VXMStrokeIconToggle*>& capToggles() const { return caps_; }
  const std::vector<VXMStrokeIconToggle*>& joinToggles() const { return joins_; }
  const std::vector<VXMStrokeIconToggle*>& alignToggles() const { return aligns_; }
  QCheckBox* dashedBox() const { return dashed_; }
  const std::array<VXMDashField*, 6>& dashFields() const { return dash_fields_; }
  QWidget* dashRow() const { return dash_row_; }
  QCheckBox* nonScalingBox() const { return non_scaling_; }
  QComboBox* startPicker() const { return start_; }
  QComboBox* endPicker() const { return end_; }
  QLabel* miterLabel() const { return miter_label_; }
  QWidget* markerScaleRow() const { return marker_row_; }
  QWidget* alignRow() const { return align_row_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void sync();
  void showState();
  void applyConfigs();
  // A stepper field `width` points wide over one of the model's numbers:
  // typing writes `value`, a commit goes to `commit`, then the palette redraws.
  VXMStepperComboField* modelField(double VXMStrokePaletteModel::*value, void (VXMStrokePaletteModel::*commit)(double),
                                   int width, QWidget* parent);

  QPointer<SVGInfoPanelVM> vm_;
  std::unique_ptr<VXMStrokePaletteModel> model_;
  VXMStepperComboField* weight_ = nullptr;
  VXMStepperComboField* miter_ = nullptr;
  VXMStepperComboField* marker_scale_ = nullptr;
  std::vector<VXMStrokeIconToggle*> caps_, joins_, aligns_;
  QCheckBox* dashed_ = nullptr;
  std::array<VXMDashField*, 6> dash_fields_{};
  QWidget* dash_row_ = nullptr;
  QCheckBox* non_scaling_ = nullptr;
  QComboBox* start_ = nullptr;
  QComboBox* end_ = nullptr;
  QLabel* miter_label_ = nullptr;
  QLabel* align_label_ = nullptr;
  QWidget* miter_box_ = nullptr;
  QWidget* align_toggles_ = nullptr;
  QWidget* align_row_ = nullptr;
  QWidget* marker_row_ = nullptr;
};

}  // namespace vxm::palettes

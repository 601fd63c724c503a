// The Gradient palette's content for one document (VXMGradientPaletteView):
// the Fill / Stroke switch, the kind row, the editor (the ramp with its stop
// rows and the presets strip; for a mesh its preview and the counts and
// corner colours), the geometry rows the kind needs (angle; inner, outer and
// focus; spread), the kind's note and Apply, 248 points wide; and the palette
// menu's "Add a Preset". It shows the shared VXMGradientVM and feeds it; what
// reaches the document is the palette model's (gradient_palette_model.h).
//
// registerGradientPalette() makes it the body of the palette "Gradient":
// one model of the gradient for the palette's life, a fresh view (and
// palette model) for each active document, shown disabled without one.
// Main thread.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "palettes/gradient/gradient_palette_model.h"

class QAbstractButton;
class QAction;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class SVGInfoPanelVM;
class VXMDocManager;
class VXMLocaleNumberField;
class VXMStepper;

namespace vxm::palettes {

class VXMFillStrokeSegments;
class VXMGradientKindRow;
class VXMGradientPresetStore;
class VXMGradientRamp;
class VXMGradientVM;
class VXMPickerNumField;

class VXMGradientPaletteView : public QWidget {
  Q_OBJECT
 public:
  // The gradient is shared with the palette's body, which outlives the
  // view; the view keeps it until its own pieces are gone.
  VXMGradientPaletteView(std::shared_ptr<VXMGradientVM> vm, const std::shared_ptr<VXMDocManager>& doc,
                         SVGInfoPanelVM* infoVM, VXMGradientPresetStore& presets, QWidget* parent = nullptr);
  ~VXMGradientPaletteView() override;

  VXMGradientPaletteModel& model() { return *model_; }

  // The controls, for the palette's users and tests.
  VXMFillStrokeSegments* targetSwitch() const { return segments_; }
  VXMGradientKindRow* kindRow() const { return kinds_; }
  VXMGradientRamp* ramp() const { return ramp_; }
  QSlider* angleSlider() const { return angle_slider_; }
  VXMLocaleNumberField* angleField() const { return angle_field_; }
  // Inner, Outer, Focus.
  QSlider* percentSlider(int row) const { return percent_sliders_[size_t(row)]; }
  VXMLocaleNumberField* percentField(int row) const { return percent_fields_[size_t(row)]; }
  QAbstractButton* spreadSegment(const char* value) const;
  QPushButton* applyButton() const { return apply_; }
  QAbstractButton* stopColorButton() const { return stop_colour_; }
  VXMPickerNumField* stopPositionField() const { return stop_position_; }
  VXMPickerNumField* stopOpacityField() const { return stop_opacity_; }
  QAbstractButton* stopCommand(const char* name) const;  // "previous", "next", "add", "delete"
  QLabel* stopCaption() const { return stop_caption_; }
  QAbstractButton* savePresetButton() const { return save_preset_; }
  const std::vector<QAbstractButton*>& presetChips() const { return preset_chips_; }
  QLabel* noPresetsText() const { return no_presets_; }
  VXMStepper* meshStepper(bool columns) const { return columns ? mesh_cols_ : mesh_rows_; }
  QLabel* meshCountLabel(bool columns) const { return columns ? mesh_cols_label_ : mesh_rows_label_; }
  const std::vector<QAbstractButton*>& meshCorners() const { return corners_; }
  QWidget* meshPreview() const { return mesh_preview_; }
  QAction* addPresetAction() const { return add_preset_; }
  // Which row of the layout shows (by its object name).
  bool rowShown(const char* name) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeAngleRow();
  QWidget* makePercentRow(int row);
  QWidget* makeSpreadRow();
  QWidget* makeStopRows();
  QWidget* makePresetsStrip();
  QWidget* makeMeshSection();
  void refresh();
  // The rows a change of one of the model's fields shows (only the geometry
  // rows for the angle and the radii: a slider drag changes them each event).
  void refreshField(int field);
  void refreshGeometry();
  void refreshStops();
  void refreshPresets();
  void refreshMesh();

  std::shared_ptr<VXMGradientVM> vm_holder_;
  VXMGradientVM& vm_;
  std::weak_ptr<VXMDocManager> doc_;
  SVGInfoPanelVM* info_;
  VXMGradientPresetStore& presets_;
  std::unique_ptr<VXMGradientPaletteModel> model_;
  int vm_observer_ = 0, presets_observer_ = 0;
  bool showing_ = false;  // widgets being set from the model: their signals are not edits

  VXMFillStrokeSegments* segments_ = nullptr;
  VXMGradientKindRow* kinds_ = nullptr;
  VXMGradientRamp* ramp_ = nullptr;
  QWidget* stop_row_ = nullptr;
  QAbstractButton* stop_colour_ = nullptr;
  VXMPickerNumField* stop_position_ = nullptr;
  VXMPickerNumField* stop_opacity_ = nullptr;
  std::vector<QAbstractButton*> stop_commands_;
  QLabel* stop_caption_ = nullptr;
  QWidget* presets_grid_ = nullptr;
  QAbstractButton* save_preset_ = nullptr;
  std::vector<QAbstractButton*> preset_chips_;
  QLabel* no_presets_ = nullptr;
  QWidget* mesh_preview_ = nullptr;
  VXMStepper* mesh_rows_ = nullptr;
  VXMStepper* mesh_cols_ = nullptr;
  QLabel* mesh_rows_label_ = nullptr;
  QLabel* mesh_cols_label_ = nullptr;
  int mesh_rows_value_ = 2, mesh_cols_value_ = 2;
  QWidget* corner_grid_ = nullptr;
  std::vector<QAbstractButton*> corners_;
  QSlider* angle_slider_ = nullptr;
  VXMLocaleNumberField* angle_field_ = nullptr;
  double angle_value_ = 0;
  std::vector<QSlider*> percent_sliders_;
  std::vector<VXMLocaleNumberField*> percent_fields_;
  double percent_values_[3] = {0, 50, 0};
  std::vector<QAbstractButton*> spread_segments_;
  std::vector<QLabel*> notes_;
  QPushButton* apply_ = nullptr;
  QAction* add_preset_ = nullptr;
};

void registerGradientPalette();

}  // namespace vxm::palettes

// VXMColorPickerView: the colour picker over its model (VXMColorPickerModel):
// the heading, the switch between the picker tab and the document's swatches
// (shown only when there are swatches to pick), the picker tab (the 2-D field
// and the strip along the chosen axis, the new and the current colour, the
// value rows: hue, saturation and brightness, RGB and hex on the left, Lab
// and CMYK on the right, each row with its axis radio where it has an axis),
// the swatches tab (a grid of the solid swatches, every one of the current
// colour marked), and Cancel (Escape) and OK (Return), each committing a
// value typed but not yet committed first. The floating picker panel hosts it;
// other palettes and dialogs embed it. Main thread.
#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "palettes/colour/colour_picker_model.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace vxm::palettes {

class VXMAxisRadio;
class VXMModelField;
class VXMModelSlider;
class VXMPickerHexField;
class VXMPickerNumField;

class VXMColorPickerView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMColorPickerView(std::unique_ptr<VXMColorPickerModel> model, QWidget* parent = nullptr);
  ~VXMColorPickerView() override;

  VXMColorPickerModel& model() { return *model_; }
  VXMModelField* field() const { return field_; }
  VXMModelSlider* strip() const { return strip_; }
  // The value rows' fields, in the order H, S, B, R, G, B, L, a, b, C, M, Y, K.
  VXMPickerNumField* numberField(int row) const { return numbers_[size_t(row)]; }
  VXMPickerHexField* hexField() const { return hex_; }
  VXMAxisRadio* radio(VXMColorAxis axis) const { return radios_[size_t(axis)]; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The tab switch (none without pickable swatches) and its segments.
  QWidget* tabSwitch() const { return tab_switch_; }
  QAbstractButton* swatchesSegment() const { return swatches_segment_; }
  // The swatch cells of the swatches tab, in order.
  const std::vector<QAbstractButton*>& swatchCells() const { return swatch_cells_; }

  QSize sizeHint() const override;

 private:
  QWidget* makePickerTab();
  QWidget* makeSwatchesTab();
  QWidget* makeValueRow(int index, const QString& label, std::optional<VXMColorAxis> axis, double lower,
                        double upper, const QString& unit);
  QWidget* makeHexRow();
  void refresh();

  std::unique_ptr<VXMColorPickerModel> model_;
  VXMModelField* field_ = nullptr;
  VXMModelSlider* strip_ = nullptr;
  QWidget* new_current_ = nullptr;
  std::array<VXMPickerNumField*, 13> numbers_{};
  std::array<VXMAxisRadio*, 9> radios_{};
  VXMPickerHexField* hex_ = nullptr;
  QStackedWidget* tabs_ = nullptr;
  QWidget* tab_switch_ = nullptr;
  QAbstractButton* picker_segment_ = nullptr;
  QAbstractButton* swatches_segment_ = nullptr;
  std::vector<QAbstractButton*> swatch_cells_;
  std::vector<VXMSwatch> pickable_;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vxm::palettes

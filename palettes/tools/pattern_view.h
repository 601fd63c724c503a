// The Pattern palette: Fill / Stroke, the user's patterns, the built-in
// fills, the classic presets, colour, size, background, "Scale pattern with
// object", a preview, and an image pattern with its tile width. Every choice
// is one request through VXMPatternPaletteModel, which outlives document
// switches; the view is built anew for each active document. Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "palettes/tools/pattern_model.h"

class QCheckBox;
class QLabel;
class QPushButton;
class SVGInfoPanelVM;
class VXMDocManager;

namespace vxm::palettes {

class VXMFillStrokeSegments;
class VXMPatternFillsGrid;
class VXMPatternSwatch;
class VXMPickerNumField;
class VXMUserPatternsGrid;

// A classic preset's cell: its swatch, outlined while it is the model's tile.
class VXMPatternPresetCell : public QAbstractButton {
  Q_OBJECT
 public:
  VXMPatternPresetCell(VXMPatternPreset preset, QWidget* parent = nullptr);
  const VXMPatternPreset& preset() const { return preset_; }
  void show(const QColor& color, bool selected);
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMPatternPreset preset_;
  QColor color_ = Qt::black;
  bool selected_ = false;
};

// A colour well: the colour in a 22 × 18 rounded rectangle.
class VXMPatternColorWell : public QAbstractButton {
  Q_OBJECT
 public:
  explicit VXMPatternColorWell(QWidget* parent = nullptr);
  void setColor(const QColor& c);
  QSize sizeHint() const override { return {22, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

class VXMPatternPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMPatternPaletteView(const std::shared_ptr<VXMPatternPaletteModel>& model,
                        const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm, QWidget* parent = nullptr);
  ~VXMPatternPaletteView() override;

  VXMPatternPaletteModel& model() { return *model_; }
  VXMFillStrokeSegments* targetSegments() const { return segments_; }
  VXMUserPatternsGrid* userGrid() const { return user_; }
  VXMPatternFillsGrid* fillsGrid() const { return fills_; }
  const std::vector<VXMPatternPresetCell*>& classicCells() const { return classic_; }
  VXMPatternColorWell* colorWell() const { return color_well_; }
  VXMPatternColorWell* backgroundWell() const { return background_well_; }
  VXMPickerNumField* sizeField() const { return size_; }
  QCheckBox* backgroundSwitch() const { return use_background_; }
  QCheckBox* scaleSwitch() const { return scale_; }
  VXMPatternSwatch* preview() const { return preview_; }
  QPushButton* chooseImageButton() const { return choose_image_; }
  QWidget* imageTileRow() const { return tile_row_; }
  VXMPickerNumField* tileField() const { return tile_w_; }
  QLabel* tileHeightText() const { return tile_h_; }

  void editPatternColor();
  void editBackgroundColor();
  void chooseImage();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showModel();
  void editColor(bool background);

  std::shared_ptr<VXMPatternPaletteModel> model_;
  std::weak_ptr<VXMDocManager> doc_;
  QPointer<SVGInfoPanelVM> vm_;
  VXMFillStrokeSegments* segments_ = nullptr;
  VXMUserPatternsGrid* user_ = nullptr;
  VXMPatternFillsGrid* fills_ = nullptr;
  std::vector<VXMPatternPresetCell*> classic_;
  VXMPatternColorWell* color_well_ = nullptr;
  VXMPatternColorWell* background_well_ = nullptr;
  VXMPickerNumField* size_ = nullptr;
  QCheckBox* use_background_ = nullptr;
  QCheckBox* scale_ = nullptr;
  VXMPatternSwatch* preview_ = nullptr;
  QPushButton* choose_image_ = nullptr;
  QLabel* thumb_ = nullptr;
  QWidget* tile_row_ = nullptr;
  VXMPickerNumField* tile_w_ = nullptr;
  QLabel* tile_h_ = nullptr;
  bool appeared_ = false;
};

}  // namespace vxm::palettes

// The Edit palette's widgets: the root (its own model, the mode chosen at
// every change: no PDF, the text tool's palette, the selected page object's
// paint, no markups yet, the markups of the page), the markup chips and the
// editor of the picked one (width, opacity, border style, stroke and fill
// swatches), the page-object painter, the swatch rows with their colour
// chooser sheet, and the refusal banner at the foot.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "pdfui/annotations/edit_palette_model.h"

class QLabel;
class QSlider;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;
class QPushButton;
class QDialog;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::pdfui {

// A row of the four preset circles and the chooser chip.
class VXMEditSwatchRow : public QWidget {
  Q_OBJECT
 public:
  using Pick = std::function<void(const std::vector<double>& rgb)>;
  VXMEditSwatchRow(QWidget* parent, std::function<void(std::optional<std::vector<double>>, Pick)> choose);
  void setCurrent(std::optional<std::vector<double>> current, Pick pick, bool dimmed = false);
  // The buttons: the presets, then the chooser chip.
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  // Which preset is drawn selected, none when none.
  std::optional<int> selectedPreset() const;

 private:
  std::vector<QPushButton*> buttons_;
  std::optional<std::vector<double>> current_;
  Pick pick_;
  bool dimmed_ = false;
  std::function<void(std::optional<std::vector<double>>, Pick)> choose_;
};

class VXMEditPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMEditPaletteRoot(vxm::palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);
  ~VXMEditPaletteRoot() override;

  enum class Mode { noPdf, text, pageObject, noMarkups, markups };
  Mode mode() const { return mode_; }
  VXMEditPaletteVM& model() { return vm_; }
  // The widgets tests drive.
  QSlider* widthSlider() const { return width_; }
  QSlider* opacitySlider() const { return opacity_; }
  QSlider* objectOpacitySlider() const { return object_opacity_; }
  QPushButton* borderButton(int style) const { return border_[size_t(style)]; }
  QPushButton* noFillButton() const { return no_fill_; }
  QWidget* fillSection() const { return fill_section_; }
  VXMEditSwatchRow* strokeSwatches() const { return stroke_row_; }
  VXMEditSwatchRow* fillSwatches() const { return fill_row_; }
  VXMEditSwatchRow* objectFillSwatches() const { return object_fill_row_; }
  VXMEditSwatchRow* objectStrokeSwatches() const { return object_stroke_row_; }
  const std::vector<QPushButton*>& chips() const { return chip_buttons_; }
  QLabel* banner() const { return banner_text_; }
  // The Text palette embedded in text mode.
  QWidget* textPalette() const { return text_palette_; }
  bool bannerShown() const;
  QString message() const;
  // The colour chooser sheet while it shows.
  QDialog* chooserSheet() const { return sheet_.data(); }
  double selectionAlpha() const { return selection_alpha_; }

  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildMarkupMode(QWidget* page);
  void buildObjectMode(QWidget* page);
  void refreshMarkups();
  void refreshObject();
  void openChooser(std::optional<std::vector<double>> current, VXMEditSwatchRow::Pick pick);
  void bindSelection();
  void readObjectOpacity();

  vxm::palettes::PaletteWindowManager& manager_;
  VXMEditPaletteVM vm_;
  VXMChangeObservers::Token vm_token_ = 0, markups_token_ = 0;
  Mode mode_ = Mode::noPdf;
  QStackedWidget* stack_;
  QLabel* message_;
  QWidget *message_page_, *text_page_, *object_page_, *markup_page_;
  QWidget* text_palette_ = nullptr;
  QWidget* chips_row_;
  std::vector<QPushButton*> chip_buttons_;
  QWidget* editor_;
  QSlider *width_, *opacity_, *object_opacity_;
  QLabel *width_text_, *opacity_text_, *object_opacity_text_;
  std::array<QPushButton*, 3> border_{};
  QPushButton* no_fill_;
  QWidget* fill_section_;
  VXMEditSwatchRow *stroke_row_, *fill_row_, *object_fill_row_, *object_stroke_row_;
  QWidget* banner_;
  QLabel* banner_text_;
  QPointer<QDialog> sheet_;
  double selection_alpha_ = 1;
  bool updating_ = false;
  QMetaObject::Connection selection_connection_;
  std::weak_ptr<VXMDocManager> selection_doc_;
};

// Told each time the canvas committed a drawing markup (the palettes reload).
VXMChangeObservers& pdfMarkupsChanged();

}  // namespace vxm::pdfui

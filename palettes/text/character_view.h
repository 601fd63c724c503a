// VXMCharacterPaletteView: the character section of the Text palette, over
// VXMCharacterPaletteModel: the family picker and the style pop-up, the size
// box with its presets, the eight style toggles, the PDF text colour row and
// the variable-font axes. It reads the selection's attributes whenever the
// window's selection record or the text selection tick moves (one read a
// main-queue turn), and on showing. Main thread.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "palettes/common/once_per_turn.h"
#include "palettes/text/character_model.h"

class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QSlider;
class QVBoxLayout;
class SVGInfoPanelVM;
class VXMDocManager;

namespace vxm::fields {
class VXMNumberBox;
}

namespace vxm::palettes {

class VXMFontFamilyPicker;

// A style toggle's face: its picture in a 22 × 20 frame on a rounded ground
// (grey while mixed, accent when on) and, while mixed, a short bar below.
class VXMStyleToggleButton : public QToolButton {
  Q_OBJECT
 public:
  VXMStyleToggleButton(const char* symbol, QWidget* parent = nullptr);
  void setState(bool on, bool mixed);
  bool isOn() const { return on_; }
  bool isMixed() const { return mixed_; }
  const char* symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const char* symbol_;
  bool on_ = false;
  bool mixed_ = false;
};

class VXMCharacterPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMCharacterPaletteView(std::shared_ptr<VXMDocManager> doc, SVGInfoPanelVM& vm, QWidget* parent = nullptr);
  ~VXMCharacterPaletteView() override;

  VXMCharacterPaletteModel& model() { return *model_; }
  VXMFontFamilyPicker* picker() const { return picker_; }
  QComboBox* styleMenu() const { return style_; }
  vxm::fields::VXMNumberBox* sizeBox() const { return size_; }
  QToolButton* presetsButton() const { return presets_; }
  VXMStyleToggleButton* toggleButton(VXMCharacterPaletteModel::Toggle toggle) const;
  QWidget* colorRow() const { return color_row_; }
  QToolButton* colorSwatch() const { return color_swatch_; }
  QLabel* colorText() const { return color_text_; }
  // The open text colour picker, if any.
  QWidget* colorPopup() const { return color_popup_.data(); }
  QWidget* axesSection() const { return axes_; }
  QSlider* axisSlider(const std::string& tag) const;
  QToolButton* axisResetButton(const std::string& tag) const;
  QLabel* axisValueText(const std::string& tag) const;
  QToolButton* resetAllAxesButton() const { return reset_all_; }
  // Reads the selection's attributes in the next main-queue turn (several
  // asks in one turn are one read).
  void scheduleRead();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showModel();
  void showAxes();
  void openColorPicker();
  int sliderPosition(const VXMCharacterPaletteModel::AxisEntry& entry, double value) const;
  double sliderValue(const VXMCharacterPaletteModel::AxisEntry& entry, int position) const;

  std::weak_ptr<VXMDocManager> doc_;
  QPointer<SVGInfoPanelVM> vm_;
  std::unique_ptr<VXMCharacterPaletteModel> model_;
  QWidget* body_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
  VXMFontFamilyPicker* picker_ = nullptr;
  QComboBox* style_ = nullptr;
  vxm::fields::VXMNumberBox* size_ = nullptr;
  QToolButton* presets_ = nullptr;
  std::map<VXMCharacterPaletteModel::Toggle, VXMStyleToggleButton*> toggles_;
  QWidget* color_row_ = nullptr;
  QToolButton* color_swatch_ = nullptr;
  QLabel* color_text_ = nullptr;
  QPointer<QWidget> color_popup_;
  QWidget* axes_ = nullptr;
  QVBoxLayout* axes_rows_ = nullptr;
  QLabel* axes_mixed_ = nullptr;
  QToolButton* reset_all_ = nullptr;
  std::vector<std::string> axes_shown_;
  struct AxisRow {
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
    QToolButton* reset = nullptr;
    QLabel* name = nullptr;
  };
  std::map<std::string, AxisRow> axis_rows_;
  VXMOncePerTurn read_{[this] { model_->requestAttributes(); }};
  int text_state_token_ = 0;
  int recents_token_ = 0;
  std::shared_ptr<VXMCharacterPaletteView*> self_;
};

}  // namespace vxm::palettes

// The Stroke palette's small controls: the stepper combo field (arrows, the
// text, the unit, the presets menu, in one 20-point rounded box), the dash
// and gap cell, the selectable icon button and the three drawn icons (line
// cap, line join, stroke alignment). They send nothing themselves: the
// palette hears their commits. Main thread.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "palettes/objects/stepper_field_model.h"

class QLabel;
class QPainter;
class QRectF;
class QToolButton;

namespace vxm {
class KDPrefUIObj;
}

namespace vxm::palettes {

// The small entry controls' box: rounded (radius 3), the text background
// colour, a 1-point line in the separator colour.
void paintEntryBox(QPainter& p, const QRectF& box, const QPalette& palette);

class VXMStepperComboField : public QWidget {
  Q_OBJECT
 public:
  struct Binding {
    std::function<double()> get;
    std::function<void(double)> set;
    std::function<void(double)> onCommit;
  };
  // `prefs` names the display unit (the shared holder when null).
  VXMStepperComboField(VXMStepperFieldConfig config, Binding binding, double fieldWidth,
                       vxm::KDPrefUIObj* prefs = nullptr, QWidget* parent = nullptr);
  ~VXMStepperComboField() override;

  VXMStepperFieldModel& model() { return *model_; }
  QLineEdit* field() const { return field_; }
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }
  QToolButton* presetsButton() const { return presets_; }
  // The parent redrew with new arguments (step, presets, mixed state).
  void setConfig(VXMStepperFieldConfig config);
  // The bound value changed: the text follows unless the user is typing.
  void valueChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showText();
  void rebuildPresets();
  void step(int direction, Qt::KeyboardModifiers mods);

  std::unique_ptr<VXMStepperFieldModel> model_;
  QLineEdit* field_ = nullptr;
  QLabel* unit_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
  QToolButton* presets_ = nullptr;
  QWidget* presets_line_ = nullptr;
};

// One dash or gap cell: every keystroke goes into the text; Return and the
// loss of focus run the commit (so a Return then leaving commits twice).
class VXMDashField : public QLineEdit {
  Q_OBJECT
 public:
  VXMDashField(std::function<void(const std::string&)> onEdit, std::function<void()> onCommit,
               QWidget* parent = nullptr);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> on_commit_;
};

// What a stroke icon shows.
enum class VXMStrokeIcon { capButt, capRound, capSquare, joinMiter, joinRound, joinBevel, alignCenter, alignInside,
                           alignOutside };

// The drawn icons in a w x h box: a thick bar ending in the cap with a thin
// line where the path ends; a corner stroked with the join; the stroke band
// inside, outside or on the shape's outline. Secondary colour for the
// stroke, primary for the path.
void paintStrokeIcon(QPainter& p, const QRectF& box, VXMStrokeIcon icon, const QPalette& palette);

// A selectable icon button: the icon in a 20 x 16 frame on a rounded
// rectangle, the accent colour at 30 % when selected.
class VXMStrokeIconToggle : public QToolButton {
  Q_OBJECT
 public:
  VXMStrokeIconToggle(VXMStrokeIcon icon, const QString& help, std::function<void()> action,
                      QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  VXMStrokeIcon strokeIcon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMStrokeIcon icon_;
  bool selected_ = false;
};

}  // namespace vxm::palettes

// The path-effect dialogs on the shared frame (object_dialog_frame.h):
// Roughen (lengths typed in the display unit, handed on in points, and a
// seed), Trim Path (start and end in percent of the outline, handed on as
// fractions), Hatch Fill and Pattern Along Path (lengths in points, nothing
// clamped: the engine judges them). Every opening starts from the defaults; nothing is remembered.
// They report through their callbacks only. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "app/dialogs/object_dialog_frame.h"
#include "app/window/setup_units.h"

class QCheckBox;
class QComboBox;
class QPushButton;

// The seed as handed to the engine: below 0 or not a number gives 0, above
// 4294967295 gives 4294967295, the fraction dropped.
uint32_t vxmRoughenSeed(double typed);
// A seed from the system's random source, 1 to 9999999.
double vxmRandomRoughenSeed();
// A percentage as a fraction: 0 or less gives 0, at most 100 %.
double vxmTrimFraction(double percent);

class VXMRoughenDialogView : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  VXMRoughenDialogView(std::function<void()> onCancel,
                       std::function<void(double segLength, double deviation, uint32_t seed)> onOK,
                       VXMSetupUnits units, QWidget* parent = nullptr);
  double detail = 10;  // in `units`
  double size = 3;     // in `units`
  double seed = 0;
  const VXMSetupUnits units;
  VXMLocaleNumberField* detailField() const { return detail_; }
  VXMLocaleNumberField* sizeField() const { return size_; }
  VXMLocaleNumberField* seedField() const { return seed_; }
  QPushButton* randomizeButton() const { return randomize_; }

 protected:
  void ok() override;

 private:
  std::function<void(double, double, uint32_t)> onOK_;
  VXMLocaleNumberField* detail_ = nullptr;
  VXMLocaleNumberField* size_ = nullptr;
  VXMLocaleNumberField* seed_ = nullptr;
  QPushButton* randomize_ = nullptr;
};

class VXMTrimPathDialogView : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  VXMTrimPathDialogView(std::function<void()> onCancel,
                        std::function<void(double start, double end, bool keepOutside)> onOK,
                        QWidget* parent = nullptr);
  double start = 0;  // percent
  double end = 100;  // percent
  bool keepOutside = false;
  VXMLocaleNumberField* startField() const { return start_; }
  VXMLocaleNumberField* endField() const { return end_; }
  QCheckBox* keepOutsideToggle() const { return keep_; }

 protected:
  void ok() override;

 private:
  std::function<void(double, double, bool)> onOK_;
  VXMLocaleNumberField* start_ = nullptr;
  VXMLocaleNumberField* end_ = nullptr;
  QCheckBox* keep_ = nullptr;
};

class VXMHatchFillDialogView : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  VXMHatchFillDialogView(std::function<void()> onCancel,
                         std::function<void(double angle, double spacing, double lineWidth)> onOK,
                         VXMSetupUnits units, QWidget* parent = nullptr);
  double angle = 45;     // degrees
  double spacing = 6;    // in `units`
  double width = 0.5;    // in `units`
  const VXMSetupUnits units;
  VXMLocaleNumberField* angleField() const { return angle_; }
  VXMLocaleNumberField* spacingField() const { return spacing_; }
  VXMLocaleNumberField* widthField() const { return width_; }

 protected:
  void ok() override;

 private:
  std::function<void(double, double, double)> onOK_;
  VXMLocaleNumberField* angle_ = nullptr;
  VXMLocaleNumberField* spacing_ = nullptr;
  VXMLocaleNumberField* width_ = nullptr;
};

class VXMPatternAlongPathDialogView : public VXMObjectDialogFrame {
  Q_OBJECT

 public:
  // stamp: 0 "Dot", 1 "Square", 2 "Triangle", 3 "Dash"; style: 0 "Keep
  // upright", 1 "Follow tangent", 2 "Bend to path".
  VXMPatternAlongPathDialogView(
      std::function<void()> onCancel,
      std::function<void(int stamp, int style, double size, double spacing, double phase)> onOK,
      VXMSetupUnits units, QWidget* parent = nullptr);
  int stamp = 0;
  double size = 6;      // in `units`
  double spacing = 12;  // in `units`
  double phase = 0;     // in `units`
  int style = 1;
  const VXMSetupUnits units;
  QComboBox* stampMenu() const { return stamp_; }
  QComboBox* styleMenu() const { return style_; }
  VXMLocaleNumberField* sizeField() const { return size_; }
  VXMLocaleNumberField* phaseField() const { return phase_; }

 protected:
  void ok() override;

 private:
  std::function<void(int, int, double, double, double)> onOK_;
  QComboBox* stamp_ = nullptr;
  QComboBox* style_ = nullptr;
  VXMLocaleNumberField* size_ = nullptr;
  VXMLocaleNumberField* phase_ = nullptr;
};

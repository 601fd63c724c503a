// The path-effect dialogs on the shared frame (object_dialog_frame.h):
// Roughen (lengths typed in the display unit, handed on in points, and a
// seed) and Trim Path (start and end in percent of the outline, handed on as
// fractions). Every opening starts from the defaults; nothing is remembered.
// They report through their callbacks only. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "app/dialogs/object_dialog_frame.h"
#include "app/window/setup_units.h"

class QCheckBox;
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
  void cancel() override;

 private:
  std::function<void()> onCancel_;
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
  void cancel() override;

 private:
  std::function<void()> onCancel_;
  std::function<void(double, double, bool)> onOK_;
  VXMLocaleNumberField* start_ = nullptr;
  VXMLocaleNumberField* end_ = nullptr;
  QCheckBox* keep_ = nullptr;
};

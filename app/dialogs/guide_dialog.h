// The guide position dialog: the position of a ruler guide typed in the
// display unit, relative to the ruler origin. OK reports it in points.
//
// VXMGuideDialogModel holds the logic (no Qt): the shown text of a value,
// the commit of what was typed (a length with a unit, then arithmetic, else
// the previous value shown again) and OK and Cancel. VXMGuideDialog is its
// view: "Guide Position" with the axis label, the field and the unit, and the
// OK (Return) and Cancel (Escape) buttons.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "app/window/setup_units.h"

class QLineEdit;

struct VXMGuideDialogModel {
  std::string axisLabel;  // "X" for a vertical guide, "Y" for a horizontal one
  VXMSetupUnits unit = VXMSetupUnits::points;
  std::function<void()> onCancel;
  std::function<void(double points)> onOK;
  double displayValue = 0;  // in `unit`
  std::string text;
  bool focused = false;

  // Millimetres as the nearest whole number (halves away from zero); other
  // units as a whole number when the value is one, else with two decimals.
  std::string format(double value) const;
  // Takes over the typed text: the new value, or the old one shown again.
  void commit();
  // Commit, then onOK with the value in points (the receiver refuses a
  // value that is not finite).
  void ok();
  void cancel();
  // The field shows the value and takes the focus.
  void appear();
};

class VXMGuideDialog : public QWidget {
  Q_OBJECT

 public:
  explicit VXMGuideDialog(VXMGuideDialogModel model, QWidget* parent = nullptr);
  VXMGuideDialogModel& model() { return model_; }
  QLineEdit* field() const { return field_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  VXMGuideDialogModel model_;
  QLineEdit* field_ = nullptr;
};

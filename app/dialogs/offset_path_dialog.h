// The Offset Path dialog: a distance typed in the display unit (a length with
// a unit, or arithmetic; shown in the user's locale) and a join.
// VXMOffsetPathDialogModel holds the logic (no widget): the committed distance
// in the display unit, and OK in points. VXMOffsetPathDialogView is its view:
// the field, the join menu and OK (Return, also in the field) and Cancel
// (Escape).
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "app/window/setup_units.h"

class QComboBox;
class QLineEdit;

struct VXMOffsetPathDialogModel {
  std::function<void()> onCancel;
  std::function<void(double points, const std::string& join)> onOK;
  double offset = 10;           // in `units`
  std::string join = "miter";   // "miter", "round" or "bevel"
  VXMSetupUnits units = VXMSetupUnits::points;
  std::string text;             // the field's text, in `units`

  // The field's text for the current offset.
  std::string shownText() const;
  // Takes over the typed text (a length, then arithmetic); otherwise the
  // offset stays and its text is shown again.
  void commit();
  // Commit, then onOK with the offset in points and the join.
  void ok();
  void cancel();
};

class VXMOffsetPathDialogView : public QWidget {
  Q_OBJECT

 public:
  explicit VXMOffsetPathDialogView(VXMOffsetPathDialogModel model, QWidget* parent = nullptr);
  VXMOffsetPathDialogModel& model() { return model_; }
  QLineEdit* field() const { return field_; }
  QComboBox* joinMenu() const { return join_; }

 private:
  VXMOffsetPathDialogModel model_;
  QLineEdit* field_ = nullptr;
  QComboBox* join_ = nullptr;
};

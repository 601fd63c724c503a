// The frame every object and path-effect dialog stands on: a fixed-width
// vertical stack (12 between items, 16 of padding) that starts with the
// title in a headline font and ends with a divider and the button row
// (flexible space, "Cancel", "OK"). Escape presses Cancel; Return presses OK,
// also from inside a number field (the field commits first). OK commits every
// number field the user is still typing in before the dialog's own OK step.
//
// A dialog derives from VXMObjectDialogFrame, builds its rows between the
// title and addButtons(), and reports through its callbacks only: it never
// edits the document or closes its window. Main thread only.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/dialogs/number_fields.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A whole number in the user's locale bound to an int the dialog owns. With a
// range, text outside it is refused like text that is no number: the value
// stays and is shown again. Commits on Return and on leaving the field.
class VXMIntegerField : public VXMLocaleEditField {
  Q_OBJECT

 public:
  VXMIntegerField(int* value, int low, int high, QWidget* parent = nullptr);
  void valueChanged() override;

 protected:
  bool take(const QLocale& locale, const QString& text) override;

 private:
  int* value_;
  int low_, high_;
};

// Arrow buttons that step an int by one within [low, high]; a value outside
// the range steps to the nearest end. Told after each step.
class VXMStepper : public QWidget {
  Q_OBJECT

 public:
  VXMStepper(int* value, int low, int high, QWidget* parent = nullptr);
  std::function<void()> onStep;
  void step(int by);

 private:
  int* value_;
  int low_, high_;
};

class VXMObjectDialogFrame : public QWidget {
  Q_OBJECT

 public:
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  // What the buttons and their keys run.
  void pressOK();
  void pressCancel();

 protected:
  // `onCancel` is told when Cancel is pressed (the button or Escape).
  VXMObjectDialogFrame(int width, const QString& title, std::function<void()> onCancel, QWidget* parent);

  virtual void ok() = 0;

  // A help text in the secondary colour; `fullHeight` keeps every line shown.
  QLabel* addHelp(const QString& text, int pointSize = 10, bool fullHeight = false);
  void addDivider();
  // A field row: 8 between items; the caller ends it with a stretch or not.
  QHBoxLayout* addRow();
  // A label right-aligned in a frame of fixed width (0: its own width).
  QLabel* rowLabel(const QString& text, int width);
  // A unit or note after a field, in the secondary colour.
  QLabel* secondaryLabel(const QString& text);
  // A titled radio group, one button per label in order (ids 0, 1, ...).
  QButtonGroup* addRadioGroup(const QString& title, const QStringList& labels, int checked);
  // A number field in the user's locale, bound to `value` (unbounded unless
  // `low`/`high` say), committed before OK.
  VXMLocaleNumberField* numberField(double* value, int maxFraction, int width, double low, double high);
  // A row of a labelled, unbounded length field (three decimals) and its unit; the field is named `name`.
  VXMLocaleNumberField* lengthRow(const QString& label, double* value, const char* name, const QString& unit);
  // A whole-number field (refusing text outside [low, high]) with its stepper
  // (bounded to [stepLow, stepHigh]); each shows the other's changes, and
  // `changed` is told after either.
  VXMIntegerField* integerField(int* value, int low, int high, int width, QHBoxLayout* row, int stepLow,
                                int stepHigh, std::function<void()> changed = {});
  void addButtons();

  void keyPressEvent(QKeyEvent* event) override;

  QVBoxLayout* column_ = nullptr;

 private:
  std::function<void()> onCancel_;
  std::vector<std::function<void()>> commits_;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The batch stamping dialog: one view for Bates numbering, header and footer
// and watermark over a VXMBatchOpsModel, and the runner that shows it
// application-modally (title bar only, Return for Apply, Escape for Cancel,
// the first field focused with its text selected). Every control's object
// name is its identifier ("vxm.dialog.bates.prefix"). Number fields take only
// what their ranges allow: a refused text leaves the value as it was.
// Main thread only.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QValidator>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pdfui/stamping/batch_ops_model.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;

namespace vxm::pdfui {

// What a number field accepts: a number of the user's locale within the
// range with at most `fractionDigits` fraction digits (none: whole numbers).
// Anything on the way to a number may be typed (a sign, a separator, a
// number out of range); only an accepted text becomes the value.
class VXMBatchNumberValidator : public QValidator {
 public:
  VXMBatchNumberValidator(double low, double high, int fractionDigits, QObject* parent = nullptr);
  State validate(QString& input, int& pos) const override;
  // The value of an accepted text.
  std::optional<double> value(const QString& text) const;

 private:
  double low_, high_;
  int fractionDigits_;
};

// A number field bound to a value through read and write: it shows the
// value, takes the text when the editing ends (Return, or leaving the field)
// and the validator accepts it, and shows the value again otherwise.
class VXMBatchNumberField : public QLineEdit {
  Q_OBJECT
 public:
  // Whole numbers from `low`, or decimals from `low` to `high` with at most
  // `fractionDigits` fraction digits.
  static VXMBatchNumberField* integer(int low, QWidget* parent);
  static VXMBatchNumberField* decimal(double low, double high, int fractionDigits, QWidget* parent);

  std::function<double()> read;
  std::function<void(double)> write;
  // Shows the value (unless the user is typing here).
  void showValue();
  // Takes acceptable text, then shows the value.
  void commit();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  VXMBatchNumberField(VXMBatchNumberValidator* validator, int fractionDigits, QWidget* parent);
  VXMBatchNumberValidator* validator_;
  int fractionDigits_;
};

class VXMBatchOpsView : public QWidget {
  Q_OBJECT
 public:
  VXMBatchOpsView(VXMBatchOpsModel& model, QWidget* parent = nullptr);

  std::function<void()> onOK;
  std::function<void()> onCancel;
  VXMBatchOpsModel& model;
  // The Apply button (Return) and its enabled state follow canApply.
  QPushButton* applyButton() const { return apply_; }
  // The control of an identifier's suffix ("prefix", "range.all").
  template <class W>
  W* control(const char* suffix) const {
    return findChild<W*>(QString::fromStdString(model.identifierPrefix() + "." + suffix));
  }
  // Every field commits what is typed in it.
  void commitFields();

 private:
  void refresh();
  QWidget* kindGroup();
  QWidget* positionBlock();
  QWidget* marginsRow();
  QWidget* appearanceGroup();
  QWidget* rangeGroup();
  QWidget* noticeRow();
  QWidget* buttonRow();
  QString id(const char* suffix) const;
  QLineEdit* textField(const char* suffix, int width, std::string VXMBatchParams::*field);
  VXMBatchNumberField* bind(VXMBatchNumberField* field, const char* suffix, int width);
  QComboBox* picker(const char* suffix, int width);
  // A pop-up of (title, value) choices showing the value `field` names in the
  // parameters; choosing writes its value there as one edit.
  QComboBox* choicePicker(const char* suffix, int width, const std::vector<std::pair<QString, int>>& choices,
                          int64_t& (*field)(VXMBatchParams& params));

  std::vector<VXMBatchNumberField*> numbers_;
  QLabel* preview_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* noticeIcon_ = nullptr;
  QLabel* opacityText_ = nullptr;
  QToolButton* color_ = nullptr;
  QRadioButton* all_ = nullptr;
  QRadioButton* fromRadio_ = nullptr;
  VXMBatchNumberField* from_ = nullptr;
  VXMBatchNumberField* to_ = nullptr;
  QPushButton* apply_ = nullptr;
};

// The dialog window around the view (tests reach it through the runner).
class VXMBatchOpsDialog : public QDialog {
  Q_OBJECT
 public:
  VXMBatchOpsDialog(VXMBatchKind kind, const VXMBatchInfo& info, VXMSetupUnits units);
  ~VXMBatchOpsDialog() override;
  VXMBatchOpsModel model;
  VXMBatchOpsView* view = nullptr;
};

// Runs the dialog through commandDialogRunner(): the parameters as they
// stand when Apply is pressed, none for Cancel or Escape.
std::optional<VXMBatchParams> runBatchOpsDialog(VXMBatchKind kind, const VXMBatchInfo& info, VXMSetupUnits units);

}  // namespace vxm::pdfui

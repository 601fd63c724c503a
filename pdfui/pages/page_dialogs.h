// The page dialogs' windows: Crop Pages, Insert Pages and Extract Pages, and
// the pieces they share (the "All" / "From:" radio buttons, the page-number
// fields, the From/To row, the button row). Each dialog is an
// application-modal QDialog with a title bar only, run through one runner
// (tests install their own to drive the real widgets); one turn after it
// shows, its topmost editable field takes the keyboard with its text
// selected. Escape cancels, Return confirms while the confirm button is
// enabled. Controls carry their "vxm.dialog.…" identifiers as object names.
// The models are page_dialog_models.h. Main thread only.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pdfui/pages/page_dialog_models.h"

class QComboBox;
class QLabel;

// Runs a page dialog modally; true when it was confirmed.
std::function<bool(QDialog& dialog)>& vxmPageDialogRunner();

// Runs an application-modal page dialog titled `title` around the view
// `view` makes (given its OK and Cancel actions and its parent), its first
// editable field focused, through vxmPageDialogRunner(): whether it was
// confirmed. `answered` hears OK (true) or Cancel (false) as it is clicked.
bool runPageDialog(const QString& title, const std::function<void(bool ok)>& answered,
                   const std::function<QWidget*(std::function<void()> ok, std::function<void()> cancel,
                                                QWidget* parent)>& view);

std::optional<VXMCropPagesParams> runCropPagesDialog(const VXMCropPagesInfo& info);
std::optional<VXMInsertPagesParams> runInsertPagesDialog(const VXMInsertPagesInfo& info);
std::optional<VXMExtractPagesParams> runExtractPagesDialog(const VXMExtractPagesInfo& info);

// ---- Shared pieces ----------------------------------------------------------------------------

// Accepts plain digits (ASCII, no sign, no grouping, no fraction), at most
// `digits` of them; anything else is refused as it is typed.
class VXMDigitsValidator : public QValidator {
 public:
  VXMDigitsValidator(int digits, QObject* parent) : QValidator(parent), digits_(digits) {}
  State validate(QString& input, int& position) const override;

 private:
  int digits_;
};

// A page-number field: plain digits, 56 wide, aligned to the trailing edge.
// Each accepted edit is written through `write` (which clamps); when editing
// ends the field shows the stored number again.
class VXMPageNumberField : public QLineEdit {
  Q_OBJECT
 public:
  VXMPageNumberField(const QString& identifier, std::function<int64_t()> read, std::function<void(int64_t)> write,
                     QWidget* parent = nullptr);
  // Shows the stored number.
  void reload();

 private:
  std::function<int64_t()> read_;
  std::function<void(int64_t)> write_;
};

// One of the "All" / "From:" radio buttons of a page range.
class VXMPageRangeRadio : public QPushButton {
  Q_OBJECT
 public:
  VXMPageRangeRadio(const QString& identifier, const QString& title, bool value, QWidget* parent = nullptr);
  bool value() const { return value_; }
  // Draws it on (the range's `all` equals its value) or off.
  void setOn(bool on);
  bool on() const { return on_; }

 private:
  bool value_;
  QString title_;
  bool on_ = false;
};

// The dialogs' views, over their models (each refreshes what it shows after
// every edit): the model a view shows and feeds, its confirming button, and
// the reloads that bring each field back to the model.
template <class Model>
class VXMPageDialogView : public QWidget {
 public:
  Model& model() const { return model_; }

 protected:
  VXMPageDialogView(Model& model, QWidget* parent) : QWidget(parent), model_(model) {}
  void reloadFields() {
    for (const auto& reload : reloads_) reload();
  }

  Model& model_;
  QPushButton* ok_ = nullptr;
  std::vector<std::function<void()>> reloads_;
};

class VXMCropPagesView : public VXMPageDialogView<VXMCropPagesModel> {
  Q_OBJECT
 public:
  VXMCropPagesView(VXMCropPagesModel& model, std::function<void()> onOK, std::function<void()> onCancel,
                   QWidget* parent = nullptr);
  void refresh();
  QPushButton* okButton() const { return ok_; }

 private:
  QLabel* size_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* preview_ = nullptr;
};

class VXMInsertPagesView : public VXMPageDialogView<VXMInsertPagesModel> {
  Q_OBJECT
 public:
  VXMInsertPagesView(VXMInsertPagesModel& model, std::function<void()> onOK, std::function<void()> onCancel,
                     QWidget* parent = nullptr);
  void refresh();

 private:
  QLabel* summary_ = nullptr;
};

class VXMExtractPagesView : public VXMPageDialogView<VXMExtractPagesModel> {
  Q_OBJECT
 public:
  VXMExtractPagesView(VXMExtractPagesModel& model, std::function<void()> onOK, std::function<void()> onCancel,
                      QWidget* parent = nullptr);
  void refresh();

 private:
  QLabel* count_ = nullptr;
};

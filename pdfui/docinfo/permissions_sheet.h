// The permissions sheet of the Document Info palette: a window-modal dialog
// in which the user sets whether a password opens the document, the owner
// password and the five changes allowed without it. Apply hands the request
// to the palette's callback and closes on success, or shows the refusal
// line and keeps every entry. The fields are masked, never pre-filled, and
// emptied when the sheet closes however it closes. Main thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "pdfui/docinfo/permissions_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vxm::pdfui {

class VXMPdfPermissionsSheet : public QDialog {
  Q_OBJECT
 public:
  using ApplyHandler = std::function<bool(const VXMDocInfoSecurityRequest& request)>;
  using RefusalReason = std::function<std::optional<std::string>()>;

  VXMPdfPermissionsSheet(const std::optional<VXMDocInfoSecurity>& security, ApplyHandler onApply,
                         RefusalReason refusalReason, QWidget* parent = nullptr);
  ~VXMPdfPermissionsSheet() override;

  const VXMPermissionsSheetState& state() const { return state_; }
  bool canApply() const { return state_.canApply(); }

  QCheckBox* requireOpenCheck() const { return requireOpen_; }
  QLineEdit* userPasswordField() const { return userPassword_; }
  QLineEdit* userVerifyField() const { return userVerify_; }
  QLineEdit* ownerPasswordField() const { return ownerPassword_; }
  QLineEdit* ownerVerifyField() const { return ownerVerify_; }
  QCheckBox* permissionCheck(int index) const { return permissions_[index]; }
  QLabel* openMismatchLabel() const { return openMismatch_; }
  QLabel* ownerNoteLabel() const { return ownerNote_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* cancelButton() const { return cancel_; }
  QWidget* openPasswordRows() const { return openRows_; }

  void apply();

 protected:
  void done(int result) override;

 private:
  void readControls();
  void sync();
  void wipe();

  VXMPermissionsSheetState state_;
  ApplyHandler onApply_;
  RefusalReason refusalReason_;
  QCheckBox* requireOpen_ = nullptr;
  QWidget* openRows_ = nullptr;
  QLineEdit *userPassword_ = nullptr, *userVerify_ = nullptr, *ownerPassword_ = nullptr, *ownerVerify_ = nullptr;
  QLabel* openMismatch_ = nullptr;
  QCheckBox* permissions_[5] = {};
  QLabel* ownerNote_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace vxm::pdfui

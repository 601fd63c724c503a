// The signing dialog's window over a VXMPdfSignModel: the signing form (ID,
// reason, location, the field to fill with its picture, name and date) or
// the form that creates a self-signed digital ID, the error line, the note
// that signing writes a copy, and Cancel (Escape) and Sign… (Return). While a
// digital ID is made (on a thread of its own: the keyring may ask for its
// password in a window of its own) the create form's fields, Back and Cancel
// are disabled and a note says what is waited for. Object names are
// "vxm.dialog.sign." and the control's name. Main thread only.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "pdfui/signing/pdf_sign_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vxm::pdfui {

class VXMPdfSignDialog : public QDialog {
  Q_OBJECT
 public:
  VXMPdfSignDialog(VXMPdfSignInfo info, pdfsig::IdStore& store);
  ~VXMPdfSignDialog() override;
  VXMPdfSignModel model;

  // The control of a name ("identity", "createid").
  template <class W>
  W* control(const char* name) const {
    return findChild<W*>(QStringLiteral("vxm.dialog.sign.") + QLatin1String(name));
  }
  // Escape and Cancel close the dialog, but not while an ID is being made.
  void reject() override;

 private:
  void refresh();
  QWidget* signingForm();
  QWidget* createForm();
  QWidget* row(const QString& label, QWidget* field);

  int labelWidth_ = 84;
  QWidget* signing_ = nullptr;
  QWidget* creating_ = nullptr;
  QComboBox* identity_ = nullptr;
  QLabel* idNote_ = nullptr;
  QWidget* fieldRows_ = nullptr;
  QLabel* noFields_ = nullptr;
  QComboBox* field_ = nullptr;
  QWidget* pictureRows_ = nullptr;
  QComboBox* picture_ = nullptr;
  QCheckBox* name_ = nullptr;
  QCheckBox* date_ = nullptr;
  QLabel* noIds_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* busyNote_ = nullptr;
  std::vector<QLineEdit*> newFields_;
  QPushButton* create_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* sign_ = nullptr;
  nlohmann::json shownIdentities_;
};

// Runs the dialog through commandDialogRunner(): the parameters on Sign…,
// none for Cancel or Escape. The IDs of `info` become those the dialog ended
// with (an ID created in it among them).
std::optional<VXMPdfSignParams> presentSignDialog(VXMPdfSignInfo& info, pdfsig::IdStore& store);

}  // namespace vxm::pdfui

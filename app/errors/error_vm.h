// TLErrorVM: a view model holding the error to show and whether its alert is
// up. Setting the error raises or lowers the alert; handleError does so in a
// later turn of the main queue, from any thread.
#pragma once

#include <exception>

#include <QObject>
#include <QString>

namespace vxm {

class TLErrorVM : public QObject {
  Q_OBJECT

 public:
  explicit TLErrorVM(QObject* parent = nullptr);

  std::exception_ptr currentError() const { return current_error_; }
  // Stores error (null: none), then sets showErrorAlert to whether there is
  // one; both changes are published in that order, every time.
  void setCurrentError(std::exception_ptr error);

  bool showErrorAlert() const { return show_error_alert_; }
  // Leaves the error as it is (a view dismissing its alert).
  void setShowErrorAlert(bool show);

  // "An unknown error occurred \n " followed by the error's description
  // (nothing after the blank when there is no error).
  QString errorMessage() const;

  // With an error: posts to the main queue one task that logs "handleError "
  // and the description at error level and then, when this view model still
  // exists, sets it as the current error. Without one: nothing. Any thread.
  void handleError(std::exception_ptr error);

  // No error and no alert.
  void clearError();

 Q_SIGNALS:
  void currentErrorChanged();
  void showErrorAlertChanged();

 private:
  std::exception_ptr current_error_;
  bool show_error_alert_ = false;
};

}  // namespace vxm

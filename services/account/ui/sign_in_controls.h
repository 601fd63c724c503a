// The sign-in controls: an e-mail field with its submit button, which gives
// way to a code field once the service has sent a code, a column of provider
// buttons (Apple, Google, Microsoft, each when the service offers it), the
// service's notice and the status line. No sign-in logic of its own: it shows
// the card model's state and calls its operations. Identifiers (objectName)
// are the prefix given followed by ".email", ".sign_up", ".code", ".verify",
// ".another_email", ".apple", ".apple_web", ".google", ".microsoft",
// ".sign_in_notice".
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QVBoxLayout;

namespace vxm::account {

class VXMNewsletterSignup;

// The drawn marks of the provider buttons.
void paintGoogleMark(QPainter& painter, const QSizeF& offered);
void paintMicrosoftMark(QPainter& painter, const QSizeF& offered);

// A 24-high button filling its column, drawn by kind.
class VXMProviderButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { webApple, nativeApple, google, microsoft };
  VXMProviderButton(Kind kind, bool dark, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  bool dark() const { return dark_; }
  QSize sizeHint() const override { return {240, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Kind kind_;
  bool dark_;
};

class VXMTelvarinSignInControls : public QWidget {
  Q_OBJECT
 public:
  VXMTelvarinSignInControls(VXMNewsletterSignup& model, QColor accent, QString submitTitle, QString axPrefix,
                            bool centerProviders, QWidget* parent = nullptr);

  QLineEdit* emailField() const { return email_; }
  QLineEdit* codeField() const { return code_; }

  // Shows the model's state again (the model's changes call it).
  void refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildProviders();
  VXMNewsletterSignup& model_;
  QColor accent_;
  QString prefix_;
  bool center_;
  QWidget* email_row_ = nullptr;
  QWidget* code_row_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* code_ = nullptr;
  QPushButton* submit_ = nullptr;
  QPushButton* verify_ = nullptr;
  QPushButton* another_ = nullptr;
  QProgressBar* email_busy_ = nullptr;
  QProgressBar* code_busy_ = nullptr;
  QWidget* providers_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* status_ = nullptr;
  QString provider_key_;
  bool typing_ = false;  // the keyboard is in the entry row
};

}  // namespace vxm::account

// The welcome window's account element: the strip of a signed-in account
// (who is signed in, Manage account) and, for a signed-out user, the card
// (the invitation to sign in with the sign-in controls, Privacy, Manage
// account and a close button whose closing is remembered). Both act through
// the shared account models (services/account/) and redraw on their changes.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QProgressBar;

namespace vxm::account {
class VXMNewsletterSignup;
class VXMTelvarinAccount;
}  // namespace vxm::account

namespace vxm::welcome {

class VXMNewsletterCard : public QWidget {
  Q_OBJECT
 public:
  VXMNewsletterCard(account::VXMNewsletterSignup& model, account::VXMTelvarinAccount& account, QColor accent,
                    QWidget* parent = nullptr);
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  account::VXMNewsletterSignup& model_;
  account::VXMTelvarinAccount& account_;
  QLabel* reconnect_ = nullptr;
  QPushButton* privacy_ = nullptr;
  QPushButton* manage_ = nullptr;
  QProgressBar* busy_ = nullptr;
};

class VXMWelcomeAccountStrip : public QWidget {
  Q_OBJECT
 public:
  VXMWelcomeAccountStrip(account::VXMTelvarinAccount& account, QColor accent, QWidget* parent = nullptr);
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  account::VXMTelvarinAccount& account_;
  QLabel* name_ = nullptr;
  QLabel* second_ = nullptr;
  QPushButton* manage_ = nullptr;
  QProgressBar* busy_ = nullptr;
};

// The strip's second line: the e-mail address when the record has both a
// name and an address, else "Telvarin account · " + the sign-in method line.
QString accountStripSecondLine(const account::VXMTelvarinAccount& account);

// The shared frame of the welcome window's cards: a rounded rectangle of
// radius 8 in the control background colour with a 1-point separator outline.
void paintWelcomeCardFrame(QWidget* card);

}  // namespace vxm::welcome

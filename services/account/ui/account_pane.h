// The Settings window's Account pane: signed in (who, how and since when,
// the e-mail preference, the devices, Manage account, Sign Out, "Sign out of
// all devices", "Delete account…") or signed out (why, what the account is
// for, the sign-in controls). It keeps no state: it shows the account and the
// card models and calls their operations. Identifiers are objectNames
// "Quirnel.settings.account.*".
#pragma once

#include <QDateTime>
#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vxm::account {

class VXMTelvarinAccount;
class VXMNewsletterSignup;
class VXMTelvarinSignInControls;
struct Profile;

// The pane's texts, computed apart from the widgets.
std::string accountPaneSignedInLine(const VXMTelvarinAccount& account);
std::string accountPaneMethodsLine(const Profile& profile);
// "<app> · <platform> · <version> · last seen <when> · <os>" of a device.
std::string accountPaneDeviceDetail(const Profile& profile, std::size_t device, const QDateTime& now);
// "yesterday", "3 hours ago", "in 2 days", "now".
std::string accountPaneRelative(const QDateTime& when, const QDateTime& now);
// The symbol of a device's platform.
std::string_view accountPaneDeviceSymbol(std::string_view platform);

class VXMAccountSettingsPane : public QWidget {
  Q_OBJECT
 public:
  VXMAccountSettingsPane(VXMTelvarinAccount& account, VXMNewsletterSignup& signup, QWidget* parent = nullptr);

  VXMTelvarinSignInControls* signInControls() const { return controls_; }
  // Shows the models' state again (their changes call it).
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void appeared();
  void rebuildSignedIn();
  void confirm(bool deleting);

  VXMTelvarinAccount& account_;
  VXMNewsletterSignup& signup_;
  QWidget* signed_in_ = nullptr;
  QWidget* signed_out_ = nullptr;
  QVBoxLayout* signed_in_layout_ = nullptr;
  QLabel* not_set_up_ = nullptr;
  QLabel* ended_ = nullptr;
  QLabel* reconnect_ = nullptr;
  QPushButton* privacy_ = nullptr;
  VXMTelvarinSignInControls* controls_ = nullptr;
  std::string shown_key_;
  // Widgets of the signed-in state whose enabled state follows the models.
  QPushButton* manage_ = nullptr;
  QPushButton* sign_out_ = nullptr;
  QWidget* busy_ = nullptr;
  QCheckBox* email_updates_ = nullptr;
  QWidget* action_row_ = nullptr;
  QLabel* problem_ = nullptr;
  std::vector<QPushButton*> removes_;
};

// Installs the pane into the Settings window and the browser opener of the models.
void vxmRegisterAccountViews();

}  // namespace vxm::account

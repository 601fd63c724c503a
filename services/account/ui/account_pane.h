// The Settings window's Account pane: signed in (who, how and since when,
// the e-mail preference, the devices, Manage account, Sign Out, "Sign out of
// all devices", "Delete account…") or signed out (why, what the account is
// for, the sign-in controls). It keeps no state: it shows the account and the
// card models and calls their operations. Identifiers are objectNames
// "Quirnel.settings.account.*".
#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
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

// The Devices section's rows, drawn in one widget (a profile may list
// hundreds): the platform's symbol, the name (or platform) with "This
// computer" for the current one, the wrapped detail line, and a "Remove"
// button (objectName "Quirnel.settings.account.device.remove", property
// "deviceId") for every other device.
class VXMAccountDeviceList : public QWidget {
 public:
  struct Row {
    std::string id, title, detail, symbol;
    bool current = false;
  };
  VXMAccountDeviceList(std::function<void(const std::string&)> remove, QWidget* parent);
  void setRows(std::vector<Row> rows);
  const std::vector<Row>& rows() const { return rows_; }
  void setWorking(bool working);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  std::vector<int> rowTops(int width, int* total) const;
  void placeButtons();
  std::function<void(const std::string&)> remove_;
  std::vector<Row> rows_;
  std::vector<QPushButton*> buttons_;
  bool working_ = false;
};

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
  VXMAccountDeviceList* devices_ = nullptr;
};

// Installs the pane into the Settings window and the browser opener of the models.
void vxmRegisterAccountViews();

}  // namespace vxm::account

// The Sync section, the last row of Settings ▸ General: where the user points
// the application at a cloud (its address, the account and its password;
// Connect asks the server first, on a worker, and keeps the account in the
// user defaults and the password in the key store only unless the server
// refused the password, then starts sync again over it; an empty password
// field is the password the key store keeps for the account, so a changed
// port or host needs none). Connect reads and writes the key store on that
// worker too, never on the main thread: the keyring may be slow, stalled or
// waiting at its own prompt; the button stays disabled and the message says
// what is awaited until the answer is applied on the main queue, and a
// section closed meanwhile is simply not told. Over the published state
// of document sync, "Send All Documents", the synced folder, the status line
// with "Cloud Documents…", "Try Sending Again" while the cloud is full, and
// the footnote. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/cloud/cloud_client.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

class VXMQuendrixSyncSettingsSection : public QWidget {
  Q_OBJECT

 public:
  explicit VXMQuendrixSyncSettingsSection(QWidget* parent = nullptr);

  // Where Connect writes (the standard store and key store when unset) and
  // what it does afterwards (starts sync again; tests give their own).
  static std::function<platform::UserDefaults&()>& defaultsProvider();
  static std::function<platform::KeyStore&()>& keyStoreProvider();
  static std::function<void()>& restartSync();
  // What the server says of a password (run off the main thread): it let the
  // account in, it refused the password, or it could not be asked (no server
  // answers: the password is kept, as nothing says it is wrong).
  enum class PasswordCheck { accepted, refused, notAsked };
  static std::function<PasswordCheck(const cloud::ClientSettings& settings, const std::string& password)>&
  passwordChecker();

  QLineEdit* hostField() const { return host_; }
  QLineEdit* portField() const { return port_; }
  QLineEdit* databaseField() const { return database_; }
  QLineEdit* accountField() const { return account_; }
  QLineEdit* passwordField() const { return password_; }
  QPushButton* connectButton() const { return connect_; }
  QCheckBox* sendAllToggle() const { return sendAll_; }
  QLabel* statusLine() const { return status_; }
  QLabel* folderLine() const { return folder_; }
  QPushButton* retryButton() const { return retry_; }
  QPushButton* documentsButton() const { return documents_; }
  QLabel* connectMessage() const { return message_; }

  // Reads the kept password when none is typed, asks the server, writes the
  // password (all on a worker), then writes the account and restarts sync
  // (on the main queue, once they answered); false with the message shown
  // when the cloud or the account is missing, or while a Connect is in
  // flight (true: the asking began). A refused password is not written, and
  // a password the key store does not hold or cannot give is said once it
  // answered: the message says so, in the key store's words.
  bool connectToCloud();
  // Reads the published state again (the shared sync may have been replaced).
  void update();

 private:
  void observe();
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* database_ = nullptr;
  QLineEdit* account_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* connect_ = nullptr;
  QLabel* message_ = nullptr;
  QCheckBox* sendAll_ = nullptr;
  QLabel* sendAllCaption_ = nullptr;
  QLabel* folder_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* documents_ = nullptr;
  QPushButton* retry_ = nullptr;
  // A Connect's worker has not answered yet.
  bool connecting_ = false;
  // The shared sync state it follows; null once that object is gone (a
  // restart replaces it, perhaps at the same address).
  QPointer<QObject> observed_;
};

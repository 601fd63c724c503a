// The application's picture of the user's account with the maker's account
// service: the local record (who signed in, how and when) in the user
// defaults, whether a session is held, the profile read from the service, and
// the operations a signed-in user has (e-mail preference, devices, sign-out
// here or everywhere, deletion, the account's web page).
//
// One shared instance on the main thread; every change is told by changed().
// Requests run on a worker and their outcome is handled on the main queue, as
// does every call of the key store the main thread asks for (the keyring may
// take long to answer, or wait at its own prompt), in order on one queue of
// the account: the instance is made with the stored record, and whether a
// session is held is known once that reading has come back; a sign-in's
// session is held once the key store kept it; a sign-out forgets at once and
// its removals follow.
#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxm::account {

using AccountTime = std::chrono::system_clock::time_point;

enum class Provider { apple, google, microsoft, email };
std::string_view providerText(Provider provider);
std::optional<Provider> providerNamed(std::string_view text);

// The local account record, stored as JSON under "VXMTelvarinAccount".
struct Account {
  Provider provider = Provider::email;
  std::optional<std::string> accountID, method;
  std::optional<bool> relay;  // true or absent
  std::optional<std::string> displayName, email, appleUserID;
  AccountTime signedInAt{};
  bool operator==(const Account&) const = default;
};

// The account object of the service's replies (never stored).
struct ServerAccount {
  std::string id;  // begins with "acc_"
  std::optional<std::string> name, email;
  std::optional<bool> relay;
  std::optional<std::string> method;
  std::vector<std::string> methods;
  std::optional<AccountTime> createdAt;
};

struct Profile {
  struct App {
    std::string slug, name, frequency;
  };
  struct Device {
    std::string id, name, app, platform, appVersion, appBuild, osVersion;
    std::optional<AccountTime> lastSeenAt;
    bool current = false;  // this computer
  };
  std::optional<ServerAccount> account;
  std::vector<App> apps;
  std::vector<Device> devices;
  bool emailGeneral = false;
  std::optional<std::string> accountUrl;
};

// Readers of the service's JSON (text in, nothing for what does not read).
std::optional<ServerAccount> readServerAccount(std::string_view json);
// A device without the service's "current" flag is this computer when its id
// is thisDevice (currentDeviceID() when none is given: it may ask the key store).
Profile readProfile(std::string_view jsonObject, const std::optional<std::string>& thisDevice = std::nullopt);
// The record's stored form (sorted keys, ISO 8601 UTC without fractions) and back.
std::string encodeAccount(const Account& account);
std::optional<Account> decodeAccount(std::string_view json);

class VXMTelvarinAccount : public QObject {
  Q_OBJECT
 public:
  static VXMTelvarinAccount& shared();

  // ---- published state ----
  const std::optional<Account>& current() const { return current_; }
  bool hasSession() const { return has_session_; }
  // The first reading of the key store has not come back: hasSession() and
  // hasManageLink() are not known yet (false meanwhile).
  bool isReadingKeyStore() const { return reading_keys_; }
  bool hasManageLink() const { return has_manage_link_; }
  bool isOpeningManagePage() const { return opening_manage_; }
  bool sessionEnded() const { return session_ended_; }
  const std::optional<Profile>& profile() const { return profile_; }
  bool isLoadingProfile() const { return loading_profile_; }
  // A call of the key store asked for the account (a reading, the tokens of
  // a sign-in, a sign-out's removals) has not been answered yet.
  bool isWaitingForKeyStore() const { return key_store_calls_ > 0; }
  bool isWorking() const { return working_; }
  const std::optional<std::string>& problem() const { return problem_; }
  void setProblem(std::optional<std::string> problem);

  // ---- derived ----
  bool isSignedIn() const { return current_ && has_session_; }
  bool needsSignInAgain() const { return current_ && !has_session_ && !reading_keys_; }
  std::string methodLabel() const;
  std::string displayLabel() const;
  std::string signInAgainLabel() const;
  std::optional<AccountTime> memberSince() const;
  static std::string problemText(int status);

  // ---- records and profile ----
  // Reads the stored record and the key-store state again (tests, a new store).
  void reload();
  // Reads the stored record now and the key-store state on a worker, taken
  // over on the main queue unless the state changed meanwhile (a reload, a
  // sign-in or a sign-out); what the instance does when it is made.
  void reloadInBackground();
  void forgetLocalAccount();
  void endSessionByService();
  // A finished sign-in: the road's record, the service's account object (JSON
  // text), the session and the manage link.
  struct SignIn {
    Account record;
    std::optional<ServerAccount> server;
    std::optional<std::pair<std::string, std::string>> session;  // access, refresh
    std::optional<std::string> manageUrl;
  };
  void adoptSignIn(SignIn signIn);
  static bool isSameAppleAccount(const Account& a, const Account& b);
  void loadProfile();
  // Takes over the JSON object of an account/me reply; thisDevice as readProfile takes it.
  void applyProfile(std::string_view jsonObject, const std::optional<std::string>& thisDevice = std::nullopt);

  // ---- operations ----
  void setEmailGeneral(bool on);
  void removeDevice(const std::string& id);
  void signOut();
  void signOutAll();
  void deleteAccount();
  // Opens the account's web page: the stored manage link when the service
  // still honours it (a revoked one is removed), else the profile's page or
  // fallback. The key store and the service are asked on a worker;
  // isOpeningManagePage() meanwhile, and a second call then does nothing.
  void openManagePage(const std::optional<std::string>& fallback);

  // Where addresses are opened (the views install the default browser).
  void setURLOpener(std::function<void(const std::string&)> opener) { open_url_ = std::move(opener); }

 Q_SIGNALS:
  void changed();

 private:
  VXMTelvarinAccount();
  void storeCurrentAccount();
  void reportError(std::exception_ptr error, const std::string& label, bool userFacing);
  void patchMe(const std::string& body, const std::string& label);
  void sendEndingRequest(std::string method, std::string path, std::optional<std::string> body,
                         std::function<bool(int, const std::string&)> accept, std::string label);
  void openURL(const std::string& url);
  // Runs work on the account's key-store queue (never the main thread); the
  // function it answers runs on the main queue, then changed() is told.
  void onKeyStoreQueue(std::function<std::function<void()>()> work);

  std::optional<Account> current_;
  bool reading_keys_ = false;
  int key_store_calls_ = 0;
  // Counts the changes of the session state: a reading begun before one is stale.
  std::uint64_t session_generation_ = 0;
  bool has_session_ = false;
  bool has_manage_link_ = false;
  bool opening_manage_ = false;
  bool session_ended_ = false;
  std::optional<Profile> profile_;
  bool loading_profile_ = false;
  bool working_ = false;
  std::optional<std::string> problem_;
  std::function<void(const std::string&)> open_url_;
};

}  // namespace vxm::account

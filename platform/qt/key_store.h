// The key store: secrets (the user's provider keys, ...) kept by service and
// account, outside every file of the application.
//
// open_key_store() picks the backend once:
//   - the desktop's Secret Service (through libsecret) when the session bus
//     named by DBUS_SESSION_BUS_ADDRESS has one, or does not answer in time
//     (the store's calls then report it); no bus is ever started;
//   - otherwise an in-memory store, which keeps nothing after quitting and
//     says so (persistent() false, notice()).
// An error from a present Secret Service is answered as an error, never
// redirected to memory. A call waits for a prompt of the keyring (its
// password for a new keyring, an unlock) as long as that prompt is open, and
// tells a dismissed one as an error; otherwise, when the service does not
// answer within the call's time bound, it ends with an error. Calls block
// their thread: a caller that may meet a prompt calls from a thread of its
// own. No secret ever reaches a file, a log line or an error text.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How long one key-store call may wait for the service to answer (the time a
// prompt of the keyring is open does not count).
inline constexpr std::chrono::milliseconds kKeyStoreCallBound{5000};

enum class KeyStoreStatus { ok, not_found, error };

struct KeyStoreResult {
  KeyStoreStatus status = KeyStoreStatus::error;
  std::string secret;  // get: the secret's bytes when ok
  std::string error;   // error: what went wrong, for the user (never a secret)
  bool ok() const { return status == KeyStoreStatus::ok; }
};

struct KeyStoreAccounts {
  KeyStoreStatus status = KeyStoreStatus::error;
  std::vector<std::string> accounts;  // ok: every account stored under the service, sorted
  std::string error;
  bool ok() const { return status == KeyStoreStatus::ok; }
};

class KeyStore {
 public:
  virtual ~KeyStore() = default;

  // "Secret Service" or "memory".
  virtual std::string_view backend() const = 0;
  // False when secrets are lost at quit.
  virtual bool persistent() const = 0;
  // One sentence on where secrets are kept, for the settings pane.
  virtual std::string notice() const = 0;

  // The secret (any bytes) stored for service and account; not_found when none.
  virtual KeyStoreResult get(std::string_view service, std::string_view account) = 0;
  // Stores secret for service and account under label, replacing an earlier one.
  virtual KeyStoreResult set(std::string_view service, std::string_view account, std::string_view label,
                             std::string_view secret) = 0;
  // Removes the secret; not_found when there was none.
  virtual KeyStoreResult remove(std::string_view service, std::string_view account) = 0;
  // The accounts stored under service (ok with none when there are none); no secret is read.
  virtual KeyStoreAccounts accounts(std::string_view service) = 0;
};

// A store that keeps secrets in this process's memory only.
std::unique_ptr<KeyStore> make_memory_key_store();

// The Secret Service store when the session bus has one, else the memory
// store. why (when given) receives the reason for the choice.
std::unique_ptr<KeyStore> open_key_store(std::chrono::milliseconds bound = kKeyStoreCallBound,
                                         std::string* why = nullptr);

// The application's key store, opened (open_key_store()) on first use; the
// AI keys, the feedback ingest key and the account's tokens share it. Tests
// install their own (null: the opened one again).
KeyStore& application_key_store();
void set_application_key_store(KeyStore* keys);

}  // namespace platform

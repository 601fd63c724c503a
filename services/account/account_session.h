// What every conversation with the maker's account service relies on: the
// account log, the session items in the key store, the device id and
// description, the HTTP client and the session, which puts the access token
// on a request, refreshes it shortly before it expires or after a 401,
// retries once and ends the session when the service revokes it.
//
// The service's base URL is the user default "VXMAccountServiceURL", empty by
// default: an https origin, or plain http for a loopback host. Without a
// usable address nothing is sent anywhere (every request fails as a network
// failure whose description says so).
//
// No token, code, verifier, nonce or handoff ever reaches a log line, an
// error text, the user defaults or a file: secrets live in the key store only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

namespace vxm::account {

// ---- the account log ----

// One line at the default level of the process log, as "account: " + text.
void accountLog(std::string_view text);
// Sees every account log line (tests; nothing by default).
void setAccountLogObserver(std::function<void(const std::string&)> observer);

// ---- where things are kept ----

// The key store of the account items (opened once), unless one is installed.
platform::KeyStore& accountKeyStore();
void setAccountKeyStore(platform::KeyStore* keys);
// The user defaults of the account (the standard store), unless installed.
platform::UserDefaults& accountDefaults();
void setAccountDefaults(platform::UserDefaults* defaults);

// The base URL without a trailing slash, or "" when the user default is unset
// or not an https origin (http only for 127.0.0.1, ::1 or localhost).
std::string accountServiceURL();
// True when accountServiceURL() names a service.
bool accountServiceConfigured();

// ---- session items ----

inline constexpr std::string_view kAccountKeyService = "com.qnl.doc.telvarin-account";
inline constexpr std::string_view kAccountKeyLabel = "Quirnel Pro Telvarin account";
enum class SessionItem { accessToken, refreshToken, deviceID, manageUrl };
std::string_view sessionItemName(SessionItem item);

// The item's text; nothing when absent, unreadable or empty. Logs nothing.
std::optional<std::string> readKeychainItem(SessionItem item);
// Replaces the item in one step; a failure keeps the earlier copy and logs
// "Keychain — <item> not saved (<why>)". True on success.
bool saveKeychainItem(std::string_view text, SessionItem item);
// Removes the item (absent is fine).
void deleteKeychainItem(SessionItem item);
// Removes the access token, the refresh token and the manage link; never the device id.
void clearSessionItems();

// ---- the device ----

// This computer's device id in lower case, computed once per process: the
// stored "deviceID" item when it is a UUID, else the application's device id
// (lower case), saved as "deviceID".
std::string currentDeviceID();
// Forgets the computed id (tests that change the key store).
void resetCurrentDeviceIDForTesting();
std::string appShortVersion();
std::string appBuildNumber();
// The os-release PRETTY_NAME cut to 60 characters ("" when none).
std::string osVersionText();
// The device description of sign-in requests, as compact JSON text.
std::string deviceDescriptionJSON();

// ---- replies and tokens ----

// The text member "error" of a JSON object body, else "—".
std::string serviceErrorCode(std::string_view body);
// The "exp" of a three-part token's middle part, in seconds since 1970.
std::optional<double> accessTokenExpiry(std::string_view token);
struct SessionTokens {
  std::string accessToken, refreshToken;
};
// Both tokens from the JSON text of a "session" member (non-empty text each).
std::optional<SessionTokens> parseSessionTokensJSON(std::string_view sessionJSON);

// ---- the HTTP client ----

struct HTTPReply {
  int status = 0;  // 0 when the answer was not HTTP
  std::string body;
};

// A request that did not complete; what() is the transport's description.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long one request to the service may take in all, in seconds: 30. Tests
// set a shorter one (read as each request starts).
long& accountRequestTimeoutSeconds();

// One request to the service: base URL + "/" + path (no leading slash), the
// time-out above, the JSON headers, the bearer token when given and the
// version headers. Blocking; throws TransportError. Writes no log line.
HTTPReply sendRequest(std::string_view method, std::string_view path, const std::optional<std::string>& body,
                      const std::optional<std::string>& bearer);
// A request to an absolute address with no header of the service (HEAD check).
HTTPReply sendAbsolute(std::string_view method, const std::string& url, long timeoutSeconds);

// ---- the session ----

class VXMTelvarinSessionError : public std::runtime_error {
 public:
  enum class Kind { network = 0, http = 1, signedOut = 2, revoked = 3 };
  VXMTelvarinSessionError(Kind kind, std::string description = {}, int status = 0, std::string code = {})
      : std::runtime_error(description), kind(kind), status(status), code(std::move(code)) {}
  Kind kind;
  int status;        // http
  std::string code;  // http
};

// Every authorized request and refresh goes through the one session. Its
// calls block their (worker) thread; many threads may call at once, and at
// most one refresh runs, whose outcome every caller waiting meanwhile shares.
class VXMTelvarinSession {
 public:
  static VXMTelvarinSession& shared();

  // Told (from the request's thread) when the service has ended the session;
  // the account posts its own reaction to the main queue.
  void setSessionEndedHandler(std::function<void()> handler);

  // Throws VXMTelvarinSessionError; answers every status but 401.
  HTTPReply authorizedRequest(std::string_view method, std::string_view path,
                              const std::optional<std::string>& body);
  std::string validAccessToken(bool forceRefresh);

 private:
  VXMTelvarinSession() = default;
  struct Impl;
  Impl& impl();
  std::string refreshSession();
  void endByService();
};

}  // namespace vxm::account

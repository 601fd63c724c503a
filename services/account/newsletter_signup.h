// The model of the account card and of the sign-in part of the Account pane:
// the sign-in progress (phase and its message), the service's remote
// configuration (read once per process from GET "config"), the card's
// showing rules, and the three sign-in roads: a code sent by e-mail, Sign in
// with Apple (its credential handed in by whoever asked the user), and the
// service's web page with PKCE. Every road ends in the account's adoption of
// the sign-in.
//
// One shared instance on the main thread; every change is told by changed().
// Nothing is sent while no account service is set up.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/account/account_model.h"
#include "services/account/account_session.h"

namespace vxm::account {

struct HTTPReply;

enum class Phase {
  idle, sending, codeSent, signedIn, subscribed, invalidEmail, invalidCode, rateLimited, unavailable,
  serviceError, networkError, signInAgain
};
// The message shown for a phase; none for idle and sending.
std::optional<std::string> phaseMessage(Phase phase);
// invalidEmail to signInAgain.
bool isErrorPhase(Phase phase);

struct WebMethods {
  std::optional<bool> apple, google, microsoft;
};
struct SignupConfig {
  std::optional<std::string> signInNotice;
  std::optional<bool> emailUpdatesDefault;
  struct AccountMethods {
    std::optional<bool> apple, email;
    std::optional<WebMethods> web;
  };
  std::optional<AccountMethods> accountMethods;
  struct NativeMethods {
    std::optional<bool> apple;
  };
  std::optional<NativeMethods> nativeMethods;
  std::optional<WebMethods> webMethods;
  std::optional<std::string> title;  // "text"."title"
  bool hasText = false;
  std::optional<std::string> privacyUrl, preferencesUrl, accountUrl;
};
// The reply of GET "config"; nothing with why set when a member has the wrong type.
std::optional<SignupConfig> decodeSignupConfig(std::string_view json, std::string* why = nullptr);

// ---- values of the roads ----

// The address check of the e-mail road (on the trimmed text).
bool isPlausibleEmail(std::string_view text);
// The numerals of a typed code, in order.
std::string codeNumerals(std::string_view typed);
// 32 random bytes as 64 lower-case hex digits; nothing when the generator fails.
std::optional<std::string> makeAppleNonce();
std::string sha256HexString(std::string_view text);
// One two-digit lower-case hex string per byte of the SHA-256 of bytes.
std::vector<std::string> sha256HexByteStrings(std::string_view bytes);
// base64url of 64 random bytes (86 characters); nothing when the generator fails.
std::optional<std::string> makeCodeVerifier();
// base64url of the SHA-256 of the verifier (43 characters).
std::string makeCodeChallenge(std::string_view verifier);

// The Apple credential's fields, as the platform's sheet hands them over.
struct AppleCredential {
  std::optional<std::string> identityToken, authorizationCode;
  std::optional<std::string> givenName, familyName;
  std::string userIdentifier;
  std::optional<std::string> email;
};

// A web sign-in page: opened with the start address, it ends once with the
// callback address of the return scheme, or an error (code 1: the user closed it).
class WebAuthSession {
 public:
  virtual ~WebAuthSession() = default;
  // False when it could not start.
  virtual bool start() = 0;
};
struct WebAuthEnd {
  std::optional<std::string> callback;
  std::optional<int> errorCode;
  std::string errorText;
};
using WebAuthSessionFactory = std::function<std::unique_ptr<WebAuthSession>(
    const std::string& startURL, const std::string& callbackScheme, std::function<void(WebAuthEnd)> completion)>;

class VXMNewsletterSignup : public QObject {
  Q_OBJECT
 public:
  static VXMNewsletterSignup& shared();

  // ---- published state ----
  Phase phase() const { return phase_; }
  const std::optional<SignupConfig>& config() const { return config_; }
  bool visibleThisShowing() const { return visible_this_showing_; }
  bool revealed() const { return revealed_; }
  bool isAwaitingCode() const { return awaiting_code_; }
  bool isDone() const { return phase_ == Phase::signedIn || phase_ == Phase::subscribed; }
  std::optional<std::string> statusMessage() const { return phaseMessage(phase_); }
  bool webSessionRunning() const { return web_session_ != nullptr; }

  bool nativeAppleAvailable() const;
  bool webAppleAvailable() const;
  bool webGoogleAvailable() const;
  bool webMicrosoftAvailable() const;
  std::optional<std::string> privacyURL() const;
  std::optional<std::string> preferencesURL() const;
  std::optional<std::string> accountURL() const;

  // ---- the card ----
  void prepareForShowing(bool revealed);
  void noteCardShown();
  void dismissCard();
  void requestConfig();
  void openAccountPage();
  void resetSignIn();

  // ---- e-mail ----
  void startEmailSignIn(const std::string& typed);
  void verifyEmailCode(const std::string& typed);
  void useAnotherEmail();

  // ---- Apple ----
  void startAppleSignIn();
  void appleSignInCompleted(AppleCredential credential);
  // code 1001: the user cancelled.
  void appleSignInFailed(int code, const std::string& description);
  // The hashed nonce of the Apple request in flight ("" when none).
  const std::string& appleRequestNonce() const { return apple_request_nonce_; }

  // ---- web ----
  void startWebSignIn(Provider provider);
  std::optional<std::string> webStartURL(Provider provider, const std::string& challenge) const;
  void webSignInCompleted(Provider provider, WebAuthEnd end);
  void setWebSessionFactory(WebAuthSessionFactory factory) { web_factory_ = std::move(factory); }

  // Native Sign in with Apple has no sheet on this system; the availability
  // can be forced for the views and tests that show the native road.
  static void forceNativeAppleAllowed(bool allowed);

  // Back to a fresh instance's state (tests).
  void resetForTesting();

 Q_SIGNALS:
  void changed();

 private:
  VXMNewsletterSignup();
  void setPhase(Phase phase);
  // Posts the body made on the worker (a sign-in's device description reads
  // the device id from the key store, which may take long to answer).
  void postJSON(std::string path, std::function<std::string()> body, std::string label,
                std::function<void(std::optional<HTTPReply>)> done);
  void finishSignIn(const std::string& body, Account record, const std::string& label);
  void handleRefusedReply(int status, const std::string& body, const std::string& label);
  void linkWebAccount(const std::string& handoff, const std::string& verifier, Account record,
                      const std::string& label);
  // body: the request without its device description, added on the worker.
  void postAppleSignIn(std::string body, Account record, std::string fallbackBody);

  Phase phase_ = Phase::idle;
  std::optional<SignupConfig> config_;
  bool visible_this_showing_ = true;
  bool revealed_ = false;
  bool awaiting_code_ = false;
  bool config_requested_ = false;
  bool shown_logged_ = false;
  std::optional<std::string> pending_nonce_, pending_email_, pending_verifier_;
  std::string apple_request_nonce_;
  bool apple_controller_ = false;
  std::unique_ptr<WebAuthSession> web_session_;
  WebAuthSessionFactory web_factory_;
};

// What a sign-in's 200 reply carries: the session's tokens (none: a service
// defect, and then nothing else is read), the account record and the
// manage address (readManageURL).
struct SignInReply {
  std::optional<SessionTokens> tokens;
  std::optional<ServerAccount> server;
  std::optional<std::string> manage;
};
SignInReply readSignInReply(std::string_view body);
// The phase a refused reply (any status but 200) leads to, by its status and
// its error code, and the log's line for it.
struct RefusedReply {
  Phase phase = Phase::serviceError;
  std::string line;
};
RefusedReply readRefusedReply(int status, std::string_view body, const std::string& label);
// The first "ok", "error" and "handoff" items of the web sign-in's callback
// address; none of them for no address or one that does not read.
struct WebCallback {
  std::optional<std::string> ok, error, handoff;
};
WebCallback readWebCallback(const std::optional<std::string>& callback);
// The phase a web sign-in's error code leads to.
Phase webErrorPhase(std::string_view code);

// The common fields of the card's requests that carry no device, as JSON text.
std::string commonRequestFieldsJSON();
// "manageUrl" of a reply object, when an https address with a host.
std::optional<std::string> readManageURL(std::string_view replyObject);

}  // namespace vxm::account

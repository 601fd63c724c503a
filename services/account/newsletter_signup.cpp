/*
 * Drives the account card: sign-in by e-mailed code, by an Apple credential or through a web
 * session that comes back with a callback address. Requests are posted from a worker and answered
 * on the main queue, where finishSignIn passes the tokens and the record to VXMTelvarinAccount and
 * handleRefusedReply turns a refusal into a phase and a log line. The phase also serves as a lock:
 * the start methods return at once while it is sending. What one step leaves for the next
 * (address, nonce, verifier) waits in pending members. The service's /config reply decides which
 * Apple, Google and Microsoft ways are offered.
 */
#include "services/account/newsletter_signup.h"

#include <openssl/rand.h>

#include <QByteArray>
#include <QStringList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/cloud/sha256.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_session.h"
#include "services/account/account_work.h"

namespace vxm::account {

namespace {

// Set when the card is closed and also when a sign-in or sign-up succeeds, so the card does not
// come back by itself after either.
constexpr std::string_view kSignupDismissedKey = "VXMNewsletterCardDismissed";
// Used twice, as "return" in the start address and as the scheme the web session is given; the two
// must agree for the callback to arrive.
constexpr const char* kSignupReturnScheme = "quirnel-newsletter";

// One switch for the process, closed until forceNativeAppleAllowed opens it. While it is closed
// the native Apple way is off whatever the config says, which leaves Apple to the web way.
std::atomic<bool>& signupNativeAppleAllowed() {
  static std::atomic<bool> allowed{false};
  return allowed;
}

bool signupDismissed() { return accountDefaults().boolean(kSignupDismissedKey).value_or(false); }
void signupStoreDismissed() { accountDefaults().set_boolean(kSignupDismissedKey, true); }

// The detour through QString trims Unicode white space too, and replaces invalid UTF-8, on which
// the JSON writer would throw later.
std::string signupTrim(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed().toStdString();
}

// The URL alphabet without "=" padding, the form PKCE asks for: 64 bytes give 86 characters, 32
// bytes give 43.
std::string signupBase64URL(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// sha256Hex answers in hex text; the challenge must encode the 32 raw bytes, so the hex is turned
// back first.
QByteArray signupSha256Bytes(std::string_view text) {
  return QByteArray::fromHex(QByteArray::fromStdString(cloud::sha256Hex(text)));
}

// Members of a config object: absent or null leaves the field absent; a wrong type fails.
struct SignupConfigReader {
  // Holds the first failure. A later wrong type leaves it alone because ok is already false, so
  // the decoder can read field after field and look at ok once at the end.
  std::string why;
  bool ok = true;
  template <typename T>
  std::optional<T> get(const nlohmann::json& o, const char* key, bool (nlohmann::json::*is)() const noexcept) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::nullopt;
    // Tested before get<T>(), which throws on a value of another type.
    if (!((*it).*is)()) {
      if (ok) why = std::string("the member \"") + key + "\" has the wrong type";
      ok = false;
      return std::nullopt;
    }
    return it->get<T>();
  }
  std::optional<bool> flag(const nlohmann::json& o, const char* key) { return get<bool>(o, key, &nlohmann::json::is_boolean); }
  std::optional<std::string> text(const nlohmann::json& o, const char* key) {
    return get<std::string>(o, key, &nlohmann::json::is_string);
  }
  // The pointer leads into the parsed document and is valid as long as that lives. Null stands for
  // absent as well as for a wrong type; ok tells the two apart.
  const nlohmann::json* object(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    if (!it->is_object()) {
      if (ok) why = std::string("the member \"") + key + "\" has the wrong type";
      ok = false;
      return nullptr;
    }
    return &*it;
  }
  std::optional<WebMethods> web(const nlohmann::json& o, const char* key) {
    const nlohmann::json* w = object(o, key);
    if (!w) return std::nullopt;
    // An empty object gives a WebMethods whose three flags are absent, so signupWebWay moves on to
    // its next source for each of them.
    return WebMethods{flag(*w, "apple"), flag(*w, "google"), flag(*w, "microsoft")};
  }
};

std::optional<std::string> signupURLText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
  // A relative address such as "privacy" parses but has no scheme, and counts as absent. A good
  // one is returned as it was received, not in Qt's normalised form.
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> phaseMessage(Phase phase) {
  switch (phase) {
    case Phase::idle:
    case Phase::sending: return std::nullopt;
    case Phase::codeSent: return "We emailed you a code. Enter it here.";
    case Phase::signedIn: return "You are signed in.";
    case Phase::subscribed: return "You are signed up. Thank you!";
    case Phase::invalidEmail: return "That email address doesn’t look right.";
    case Phase::invalidCode: return "That code is not right, or it has expired. Check it, or ask for a new one.";
    case Phase::rateLimited: return "Too many attempts. Please try again in a few minutes.";
    case Phase::unavailable: return "Sign-in is not available right now. Please try again later.";
    case Phase::serviceError: return "Something went wrong. Please try again later.";
    case Phase::networkError: return "Can’t reach the server. Check your connection and try again.";
    case Phase::signInAgain: return "Something went wrong, please sign in again.";
  }
  // Reached by a phase that has no case above. The switch has no default, so the compiler can warn
  // when a new phase is left out.
  return std::nullopt;
}

// Depends on the declaration order of Phase: whatever is declared from invalidEmail on counts as
// an error, so the place of a new phase decides its kind.
bool isErrorPhase(Phase phase) { return int(phase) >= int(Phase::invalidEmail); }

// All or nothing: one member of the wrong type rejects the whole config, while unknown members are
// ignored. {"webMethods":{"google":"yes"}} gives nothing, and why says that "google" has the wrong
// type. why may be null and is written on failure only.
std::optional<SignupConfig> decodeSignupConfig(std::string_view json, std::string* why) {
  // With exceptions off, broken JSON yields a discarded value, which is no object either, so the
  // next test covers both.
  const nlohmann::json o = nlohmann::json::parse(json, nullptr, false);
  if (!o.is_object()) {
    if (why) *why = "the reply is not a JSON object";
    return std::nullopt;
  }
  SignupConfigReader r;
  SignupConfig c;
  c.signInNotice = r.text(o, "signInNotice");
  c.emailUpdatesDefault = r.flag(o, "emailUpdatesDefault");
  if (const nlohmann::json* a = r.object(o, "accountMethods"))
    c.accountMethods = SignupConfig::AccountMethods{r.flag(*a, "apple"), r.flag(*a, "email"), r.web(*a, "web")};
  if (const nlohmann::json* n = r.object(o, "nativeMethods")) c.nativeMethods = SignupConfig::NativeMethods{r.flag(*n, "apple")};
  c.webMethods = r.web(o, "webMethods");
  if (const nlohmann::json* t = r.object(o, "text")) {
    // Records that "text" was there even when it has no title.
    c.hasText = true;
    c.title = r.text(*t, "title");
  }
  c.privacyUrl = r.text(o, "privacyUrl");
  c.preferencesUrl = r.text(o, "preferencesUrl");
  c.accountUrl = r.text(o, "accountUrl");
  if (!r.ok) {
    if (why) *why = r.why;
    return std::nullopt;
  }
  return c;
}

bool isPlausibleEmail(std::string_view text) {
  const QString t = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
  // Counts code points rather than UTF-16 units, so a character that needs a surrogate pair counts
  // once.
  if (t.toUcs4().size() > 254) return false;
  for (char32_t c : t.toUcs4())
    if (QChar::isSpace(c)) return false;
  // Empty parts must be kept: "a@@b.c" splits into three pieces and is refused, while without the
  // empty one it would pass as two. "@b.c" fails on its empty first piece, "a@b" on the missing
  // dot and "a@.c" on the leading one.
  const QStringList pieces = t.split('@', Qt::KeepEmptyParts);
  if (pieces.size() != 2 || pieces[0].isEmpty()) return false;
  const QString& domain = pieces[1];
  return domain.contains('.') && !domain.startsWith('.') && !domain.endsWith('.');
}

// Drops spaces, dashes and letters, so "123 456" and "123-456" both become "123456". Numerals of
// other scripts are kept as typed, not converted to 0–9.
std::string codeNumerals(std::string_view typed) {
  QString kept;
  for (char32_t c : QString::fromUtf8(typed.data(), qsizetype(typed.size())).toUcs4())
    if (QChar::isNumber(c)) kept += QString::fromUcs4(&c, 1);
  return kept.toStdString();
}

// 32 random bytes as 64 hex digits. Nothing is returned when the generator fails, and
// startAppleSignIn then stops instead of going on with an uninitialised buffer.
std::optional<std::string> makeAppleNonce() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex().toStdString();
}

// One two-digit string per byte of the digest, 32 in all for the 64 digits of SHA-256.
std::vector<std::string> sha256HexByteStrings(std::string_view bytes) {
  const std::string hex = cloud::sha256Hex(bytes);
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(hex.substr(i, 2));
  return out;
}

std::string sha256HexString(std::string_view text) {
  std::string joined;
  for (const std::string& b : sha256HexByteStrings(text)) joined += b;
  return joined;
}

// 64 random bytes become 86 characters, inside the 43 to 128 that PKCE allows for a verifier.
std::optional<std::string> makeCodeVerifier() {
  unsigned char bytes[64];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  return signupBase64URL(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// The S256 method of PKCE: the hash is taken over the verifier's text, not over the random bytes
// behind it, because the text is what linkWebAccount sends later.
std::string makeCodeChallenge(std::string_view verifier) { return signupBase64URL(signupSha256Bytes(verifier)); }

std::string commonRequestFieldsJSON() {
  nlohmann::json o = {{"source", "app"}, {"app", "quirnel"}, {"platform", "linux"}, {"channel", "direct"},
                      {"appVersion", appShortVersion()}};
  // An unknown build number or system version is left out rather than sent as an empty text.
  if (std::string b = appBuildNumber(); !b.empty()) o["appBuild"] = b;
  if (std::string v = osVersionText(); !v.empty()) o["osVersion"] = v;
  return o.dump();
}

// Accepts an https address with a host and gives it back as received. A reply that is not JSON, a
// missing member or another scheme gives nothing, which callers treat as "no manage link", not as
// a failed sign-in.
std::optional<std::string> readManageURL(std::string_view replyObject) {
  const nlohmann::json o = nlohmann::json::parse(replyObject, nullptr, false);
  if (!o.is_object()) return std::nullopt;
  auto it = o.find("manageUrl");
  if (it == o.end() || !it->is_string()) return std::nullopt;
  const std::string text = it->get<std::string>();
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return std::nullopt;
  return text;
}

// ---- the instance ----

VXMNewsletterSignup& VXMNewsletterSignup::shared() {
  // Created on first use and not destroyed, because callbacks waiting on the main queue hold a
  // bare this pointer.
  static VXMNewsletterSignup* signup = new VXMNewsletterSignup;
  return *signup;
}

// Reads the user defaults, so a test has to install its store before the first shared(), or call
// resetForTesting afterwards.
VXMNewsletterSignup::VXMNewsletterSignup() { visible_this_showing_ = !signupDismissed(); }

// The web factory and the native Apple switch keep their values. A request already under way is
// not cancelled, and its callback still changes the phase when it arrives.
void VXMNewsletterSignup::resetForTesting() {
  phase_ = Phase::idle;
  config_.reset();
  revealed_ = awaiting_code_ = config_requested_ = shown_logged_ = apple_controller_ = false;
  pending_nonce_.reset();
  pending_email_.reset();
  pending_verifier_.reset();
  apple_request_nonce_.clear();
  web_session_.reset();
  visible_this_showing_ = !signupDismissed();
  Q_EMIT changed();
}

void VXMNewsletterSignup::forceNativeAppleAllowed(bool allowed) { signupNativeAppleAllowed() = allowed; }

// Emits even when the phase stays the same. Code that changes more than the phase assigns phase_
// directly and emits once after the other members are set.
void VXMNewsletterSignup::setPhase(Phase phase) {
  phase_ = phase;
  Q_EMIT changed();
}

bool VXMNewsletterSignup::nativeAppleAvailable() const {
  if (!signupNativeAppleAllowed() || !config_) return false;
  // The outer test asks whether the flag was sent, the result is its value. An accountMethods flag
  // therefore wins even when it is false: apple=false there and true in nativeMethods gives false.
  if (config_->accountMethods && config_->accountMethods->apple) return *config_->accountMethods->apple;
  if (config_->nativeMethods && config_->nativeMethods->apple) return *config_->nativeMethods->apple;
  return false;
}

namespace {
// way selects the flag, so one function serves all three providers. The choice is made per flag:
// with accountMethods.web {"google":false} and webMethods {"google":true,"apple":true}, Google is
// off and Apple is on.
bool signupWebWay(const std::optional<SignupConfig>& config, std::optional<bool> WebMethods::*way) {
  if (!config) return false;
  if (config->accountMethods && config->accountMethods->web && (*config->accountMethods->web).*way)
    return *((*config->accountMethods->web).*way);
  if (config->webMethods && (*config->webMethods).*way) return *((*config->webMethods).*way);
  return false;
}
}  // namespace

bool VXMNewsletterSignup::webAppleAvailable() const {
  // The native way goes first, so the two Apple ways are not on offer together.
  return !nativeAppleAvailable() && signupWebWay(config_, &WebMethods::apple);
}
bool VXMNewsletterSignup::webGoogleAvailable() const { return signupWebWay(config_, &WebMethods::google); }
bool VXMNewsletterSignup::webMicrosoftAvailable() const { return signupWebWay(config_, &WebMethods::microsoft); }

std::optional<std::string> VXMNewsletterSignup::privacyURL() const {
  return config_ ? signupURLText(config_->privacyUrl) : std::nullopt;
}
std::optional<std::string> VXMNewsletterSignup::preferencesURL() const {
  return config_ ? signupURLText(config_->preferencesUrl) : std::nullopt;
}
std::optional<std::string> VXMNewsletterSignup::accountURL() const {
  // An account address that is missing or unusable falls back to the preferences page.
  if (config_)
    if (auto a = signupURLText(config_->accountUrl)) return a;
  return preferencesURL();
}

// ---- the card ----

void VXMNewsletterSignup::prepareForShowing(bool revealed) {
  revealed_ = revealed;
  const bool dismissed = signupDismissed();
  // Opened from the Help menu, the card shows even after it was dismissed, and the stored
  // dismissal is left as it is.
  visible_this_showing_ = revealed || !dismissed;
  shown_logged_ = false;
  // Clears the message of an earlier attempt. Two states must survive: sending, since idle would
  // let a second request start beside the running one, and a code still awaited, since the user
  // may just have gone to read the mail.
  if (phase_ != Phase::sending && !awaiting_code_ && (revealed || dismissed)) phase_ = Phase::idle;
  Q_EMIT changed();
}

void VXMNewsletterSignup::noteCardShown() {
  // One log line per showing, however often the card reports itself; prepareForShowing arms it
  // again.
  if (!shown_logged_) {
    shown_logged_ = true;
    accountLog(std::string("account card shown") + (revealed_ ? " (Help ▸ vxm Account…)" : ""));
  }
  requestConfig();
}

// Leaves the phase and the pending members alone, so a sign-in under way still finishes and takes
// effect.
void VXMNewsletterSignup::dismissCard() {
  signupStoreDismissed();
  visible_this_showing_ = false;
  revealed_ = false;
  accountLog("account card closed — does not come back by itself (Help ▸ vxm Account…)");
  Q_EMIT changed();
}

void VXMNewsletterSignup::requestConfig() {
  // The flag is up while a request runs and stays up after a good reply. Each failure below lowers
  // it, so the next showing of the card tries again.
  if (config_requested_ || !accountServiceConfigured()) return;
  config_requested_ = true;
  const std::string url = accountServiceURL() + "/config";
  runInBackground([url] { return sendAbsolute("GET", url, 20); },
                  [this](std::optional<HTTPReply> reply, std::string failure) {
                    if (!reply) {
                      config_requested_ = false;
                      accountLog("/config unreachable — " + failure);
                      return;
                    }
                    // A failure leaves config_ as it was, so no way to sign in appears or goes
                    // because of it.
                    if (reply->status != 200) {
                      config_requested_ = false;
                      accountLog("/config → HTTP " + std::to_string(reply->status) + ", the app's own texts stay");
                      return;
                    }
                    std::string why;
                    std::optional<SignupConfig> decoded = decodeSignupConfig(reply->body, &why);
                    if (!decoded) {
                      config_requested_ = false;
                      accountLog("/config unreachable — " + why);
                      return;
                    }
                    // Must come before the log line, whose yes/no answers are worked out from
                    // config_.
                    config_ = std::move(decoded);
                    auto yn = [](bool b) { return b ? "yes" : "no"; };
                    accountLog(std::string("/config read (native Apple ") + yn(nativeAppleAvailable()) + ", web Apple " +
                               yn(webAppleAvailable()) + ", web Google " + yn(webGoogleAvailable()) +
                               ", web Microsoft " + yn(webMicrosoftAvailable()) + ", accounts v1 " +
                               yn(config_->accountMethods.has_value()) + ")");
                    Q_EMIT changed();
                  });
}

void VXMNewsletterSignup::openAccountPage() {
  // The answer comes later on the main queue, so this click uses the config already held, if there
  // is one.
  requestConfig();
  std::optional<std::string> target = accountURL();
  // Without an address from the config the page is built from the base URL as
  // /preferences?view=account. With no service configured target stays empty.
  if (!target && accountServiceConfigured()) {
    QUrl page(QString::fromStdString(accountServiceURL() + "/preferences"));
    QUrlQuery query;
    query.addQueryItem("view", "account");
    page.setQuery(query);
    if (page.isValid()) target = page.toString().toStdString();
  }
  VXMTelvarinAccount::shared().openManagePage(target);
}

void VXMNewsletterSignup::resetSignIn() {
  // While a request runs, its reply would still set the phase after a reset, so the reset is
  // refused.
  if (phase_ == Phase::sending) return;
  phase_ = Phase::idle;
  pending_email_.reset();
  awaiting_code_ = false;
  Q_EMIT changed();
}

// ---- shared pieces of the roads ----

void VXMNewsletterSignup::postJSON(std::string path, std::function<std::string()> body, std::string label,
                                   std::function<void(std::optional<HTTPReply>)> done) {
  // body is a function so that it runs on the worker: gathering the device description there does
  // not hold up the main thread. The captures are copies, as the caller has returned by then.
  runInBackground([path, body] { return sendRequest("POST", path, body(), std::nullopt); },
                  [this, path, label, done](std::optional<HTTPReply> reply, std::string failure) {
                    // A network failure is dealt with here, phase and log line both, so callers
                    // just return when they get no reply.
                    if (!reply) {
                      setPhase(Phase::networkError);
                      accountLog(label + " /" + path + " — network: " + failure);
                    }
                    done(reply);
                  });
}

// Decides by the tokens: without both of them the rest is not read and the result counts as no
// sign-in. The account and the manage link are extras that may be missing.
SignInReply readSignInReply(std::string_view body) {
  nlohmann::json o = nlohmann::json::parse(body, nullptr, false);
  // Anything but an object becomes an empty one, so the lookups below find nothing instead of
  // failing.
  if (!o.is_object()) o = nlohmann::json::object();
  SignInReply reply;
  if (o.contains("session")) reply.tokens = parseSessionTokensJSON(o["session"].dump());
  if (!reply.tokens) return reply;
  if (o.contains("account")) reply.server = readServerAccount(o["account"].dump());
  reply.manage = readManageURL(o.dump());
  return reply;
}

// Starts from serviceError and the standard line, and changes them for known cases. A 500 without
// an error code on email/verify stays at serviceError with "email/verify → HTTP 500 (—)".
RefusedReply readRefusedReply(int status, std::string_view body, const std::string& label) {
  const std::string code = serviceErrorCode(body);
  const std::string standard = label + " → HTTP " + std::to_string(status) + " (" + code + ")";
  // Codes that put the blame on the request the app built, not on what the user typed. The phase
  // stays serviceError; the log line alone is marked.
  static const std::vector<std::string> clientDefects = {"invalid_device", "invalid_app", "invalid_platform",
                                                         "invalid_channel", "invalid_app_version", "invalid_audience",
                                                         "invalid_nonce", "invalid_verifier", "invalid_json"};
  Phase phase = Phase::serviceError;
  std::string line = standard;
  auto is = [&](std::initializer_list<const char*> codes) {
    for (const char* c : codes)
      if (code == c) return true;
    return false;
  };
  // Error codes are looked at for status 400 alone; for other statuses the number decides.
  // "expired" means an old e-mail code here, so linkWebAccount handles its own "expired" before it
  // calls this.
  if (status == 400) {
    if (is({"invalid_email", "email_not_verified"}))
      phase = Phase::invalidEmail;
    else if (is({"invalid_code", "expired"}))
      phase = Phase::invalidCode;
    else if (is({"too_many_attempts"}))
      phase = Phase::rateLimited;
    else if (is({"invalid_token", "nonce_reused", "invalid_handoff"}))
      phase = Phase::signInAgain;
    else if (std::find(clientDefects.begin(), clientDefects.end(), code) != clientDefects.end())
      line = "CLIENT BUG — " + label + " → 400 " + code;
  } else if (status == 403 || status == 413 || status == 415) {
    // The refusal concerns the form of the request, so the user sees the general error and the log
    // line carries the mark.
    line = "CLIENT BUG — " + label + " → HTTP " + std::to_string(status) + " (" + code + ")";
  } else if (status == 429) {
    phase = Phase::rateLimited;
  } else if (status == 501 || status == 503) {
    phase = Phase::unavailable;
  }
  return {phase, line};
}

// A missing or unreadable callback leaves all three values absent, which webSignInCompleted
// reports as "no_ok".
WebCallback readWebCallback(const std::optional<std::string>& callback) {
  WebCallback read;
  if (!callback) return read;
  const QUrl url(QString::fromStdString(*callback));
  if (!url.isValid()) return read;
  for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    // The first of repeated parameters counts: "ok=1&ok=0" reads as "1".
    if (name == "ok" && !read.ok) read.ok = value.toStdString();
    if (name == "error" && !read.error) read.error = value.toStdString();
    if (name == "handoff" && !read.handoff) read.handoff = value.toStdString();
  }
  return read;
}

// A cancel is no error and goes back to idle without a message. An unknown code, "no_ok" among
// them, ends in serviceError.
Phase webErrorPhase(std::string_view code) {
  if (code == "cancelled") return Phase::idle;
  if (code == "rate_limited") return Phase::rateLimited;
  if (code == "unavailable" || code == "not_configured") return Phase::unavailable;
  if (code == "email_not_verified" || code == "invalid_email") return Phase::invalidEmail;
  if (code == "nonce_reused" || code == "invalid_state") return Phase::signInAgain;
  return Phase::serviceError;
}

void VXMNewsletterSignup::finishSignIn(const std::string& body, Account record, const std::string& label) {
  SignInReply reply = readSignInReply(body);
  // Status 200 is not enough: without both tokens nothing is adopted and the card is not marked
  // dismissed.
  if (!reply.tokens) {
    setPhase(Phase::serviceError);
    accountLog(label + " → 200 WITHOUT session — service defect, nothing saved");
    return;
  }
  // A reference into reply, which lives to the end of the method; the two moves below take other
  // members and leave the tokens in place.
  const std::optional<SessionTokens>& tokens = reply.tokens;
  std::optional<ServerAccount> server = std::move(reply.server);
  std::optional<std::string> manage = std::move(reply.manage);
  if (!server || !manage) accountLog(label + " → 200 without account/manageUrl");
  // Assigned directly, so that the one changed() below already finds the address and the awaited
  // code cleared.
  phase_ = Phase::signedIn;
  pending_email_.reset();
  awaiting_code_ = false;
  signupStoreDismissed();
  accountLog(label + " → 200, signed in");
  Q_EMIT changed();
  // Last on purpose of order: the card's own state is complete before the account takes over the
  // record and the tokens.
  VXMTelvarinAccount::shared().adoptSignIn(
      {std::move(record), std::move(server), std::pair{tokens->accessToken, tokens->refreshToken}, std::move(manage)});
}

// Leaves pending_email_ and awaiting_code_ alone, so after a wrong code the user can type another
// without asking for a new mail.
void VXMNewsletterSignup::handleRefusedReply(int status, const std::string& body, const std::string& label) {
  const RefusedReply refused = readRefusedReply(status, body, label);
  setPhase(refused.phase);
  accountLog(refused.line);
}

// ---- e-mail ----

void VXMNewsletterSignup::startEmailSignIn(const std::string& typed) {
  if (phase_ == Phase::sending || !accountServiceConfigured()) return;
  const std::string address = signupTrim(typed);
  if (!isPlausibleEmail(address)) {
    setPhase(Phase::invalidEmail);
    return;
  }
  setPhase(Phase::sending);
  accountLog("email — asking for a code (channel direct)");
  // dump() supplies the quotes and escapes, so a quote in the address cannot break the text joined
  // around it. deviceDescriptionJSON() is JSON already and goes in as it is.
  auto body = [email = nlohmann::json(address).dump()] {
    return "{\"email\":" + email + ",\"device\":" + deviceDescriptionJSON() + "}";
  };
  postJSON("account/signin/email/start", body, "email/start", [this, address](std::optional<HTTPReply> reply) {
    if (!reply) return;
    if (reply->status == 200) {
      // Stored on success only, so verifyEmailCode works with an address to which a code was
      // really requested and granted.
      pending_email_ = address;
      awaiting_code_ = true;
      phase_ = Phase::codeSent;
      accountLog("email/start → 200, code sent");
      Q_EMIT changed();
    } else {
      handleRefusedReply(reply->status, reply->body, "email/start");
    }
  });
}

void VXMNewsletterSignup::verifyEmailCode(const std::string& typed) {
  // Needs a successful startEmailSignIn before it, which is what sets pending_email_.
  if (phase_ == Phase::sending || !pending_email_) return;
  const std::string code = codeNumerals(typed);
  // Checked before anything is sent: "12 34 56" passes as six numerals, "12345" ends in
  // invalidCode without costing an attempt at the service.
  if (QString::fromStdString(code).toUcs4().size() != 6) {
    setPhase(Phase::invalidCode);
    return;
  }
  setPhase(Phase::sending);
  const std::string email = *pending_email_;
  auto body = [fields = "{\"email\":" + nlohmann::json(email).dump() + ",\"code\":" + nlohmann::json(code).dump()] {
    return fields + ",\"device\":" + deviceDescriptionJSON() + "}";
  };
  postJSON("account/signin/email/verify", body, "email/verify", [this, email](std::optional<HTTPReply> reply) {
    if (!reply) return;
    if (reply->status == 200) {
      // The record is made from the address the user gave; what the service says about the account
      // travels separately in the reply.
      Account record;
      record.provider = Provider::email;
      record.email = email;
      record.signedInAt = std::chrono::system_clock::now();
      finishSignIn(reply->body, record, "email/verify");
    } else {
      handleRefusedReply(reply->status, reply->body, "email/verify");
    }
  });
}

void VXMNewsletterSignup::useAnotherEmail() {
  if (phase_ == Phase::sending) return;
  // Both members are cleared before setPhase, so whoever hears changed() finds no address left
  // over.
  pending_email_.reset();
  awaiting_code_ = false;
  setPhase(Phase::idle);
}

// ---- Apple ----

void VXMNewsletterSignup::startAppleSignIn() {
  if (phase_ == Phase::sending || !nativeAppleAvailable()) return;
  std::optional<std::string> nonce = makeAppleNonce();
  if (!nonce) {
    setPhase(Phase::serviceError);
    accountLog("Apple — SecRandomCopyBytes failed");
    return;
  }
  // The raw nonce waits here and its hash is kept for the request to Apple. appleSignInCompleted
  // sends the raw one to the service, which can hash it and compare it with the nonce in the
  // identity token.
  pending_nonce_ = nonce;
  apple_request_nonce_ = sha256HexString(*nonce);
  apple_controller_ = true;
  // The phase stays at sending until appleSignInCompleted or appleSignInFailed is called, and
  // blocks the other ways until then.
  setPhase(Phase::sending);
  accountLog("Sign in with Apple — requested");
}

void VXMNewsletterSignup::appleSignInFailed(int code, const std::string& description) {
  apple_controller_ = false;
  pending_nonce_.reset();
  apple_request_nonce_.clear();
  // This code is the user's own cancel, so the card returns to idle without an error message.
  if (code == 1001) {
    setPhase(Phase::idle);
    accountLog("Sign in with Apple cancelled");
  } else {
    setPhase(Phase::serviceError);
    accountLog("Sign in with Apple — " + description);
  }
}

void VXMNewsletterSignup::appleSignInCompleted(AppleCredential c) {
  apple_controller_ = false;
  // A pending nonce is needed as well as the token: a completion without a started request, or a
  // second one for the same request, ends here.
  if (!c.identityToken || !pending_nonce_) {
    pending_nonce_.reset();
    apple_request_nonce_.clear();
    setPhase(Phase::serviceError);
    accountLog("Apple — no identityToken in the credential");
    return;
  }
  // Taken out before the request goes off, so a nonce serves one attempt, whatever becomes of it.
  const std::string nonce = *pending_nonce_;
  pending_nonce_.reset();
  apple_request_nonce_.clear();
  auto given = c.givenName ? signupTrim(*c.givenName) : std::string();
  auto family = c.familyName ? signupTrim(*c.familyName) : std::string();
  std::optional<std::string> displayName;
  // The outer trim takes care of a missing part: "" and "Lee" join to " Lee" and become "Lee".
  // With both missing the display name stays absent.
  if (std::string n = signupTrim(given + " " + family); !n.empty()) displayName = n;
  nlohmann::json name = nlohmann::json::object();
  if (!given.empty()) name["givenName"] = given;
  if (!family.empty()) name["familyName"] = family;
  if (!c.authorizationCode)
    accountLog("Apple — no authorizationCode in the credential (the revocation at deletion will be skipped)");
  nlohmann::json body = {{"id_token", *c.identityToken}, {"nonce", nonce}};
  if (!name.empty()) body["name"] = name;
  if (c.authorizationCode) body["authorizationCode"] = *c.authorizationCode;
  // The body for the older path is prepared now, because the credential is gone once this method
  // returns. It is flat, with the name as one text, while the body above carries the name as an
  // object of its parts.
  nlohmann::json fallback = nlohmann::json::parse(commonRequestFieldsJSON());
  fallback["id_token"] = *c.identityToken;
  fallback["nonce"] = nonce;
  fallback["locale"] = QLocale::system().bcp47Name().toStdString();
  fallback["timezone"] = QTimeZone::systemTimeZoneId().toStdString();
  if (displayName) fallback["name"] = *displayName;
  if (c.authorizationCode) fallback["authorizationCode"] = *c.authorizationCode;
  Account record;
  record.provider = Provider::apple;
  record.displayName = displayName;
  record.email = c.email;
  record.appleUserID = c.userIdentifier;
  record.signedInAt = std::chrono::system_clock::now();
  setPhase(Phase::sending);
  postAppleSignIn(body.dump(), record, fallback.dump());
}

void VXMNewsletterSignup::postAppleSignIn(std::string body, Account record, std::string fallbackBody) {
  auto withDevice = [body = std::move(body)] {
    // Cannot fail on its input, which appleSignInCompleted wrote with dump().
    nlohmann::json j = nlohmann::json::parse(body);
    j["device"] = nlohmann::json::parse(deviceDescriptionJSON());
    return j.dump();
  };
  postJSON("account/signin/apple", withDevice, "apple", [this, record, fallbackBody](std::optional<HTTPReply> reply) {
    if (!reply) return;
    if (reply->status == 200) {
      finishSignIn(reply->body, record, "apple");
      return;
    }
    // A 404 alone leads to the older path, as the sign of a service that does not know this one.
    // Any other refusal is final.
    if (reply->status != 404) {
      handleRefusedReply(reply->status, reply->body, "apple");
      return;
    }
    accountLog("/account/signin/apple → 404 — service without accounts v1, falling back to /subscribe/apple");
    // The phase is still sending here, since a 404 changed nothing, so both requests look like one
    // to the user.
    postJSON("subscribe/apple", [fallbackBody] { return fallbackBody; }, "apple (old)", [this, record](std::optional<HTTPReply> old) {
      if (!old) return;
      if (old->status != 200) {
        handleRefusedReply(old->status, old->body, "subscribe/apple");
        return;
      }
      // The older path gives no session, hence subscribed and not signedIn, and no tokens in the
      // adoption below.
      phase_ = Phase::subscribed;
      signupStoreDismissed();
      const nlohmann::json o = nlohmann::json::parse(old->body, nullptr, false);
      // A body that cannot be read leaves the account absent; the sign-up still stands, because
      // the status was 200.
      std::optional<ServerAccount> server =
          o.is_object() && o.contains("account") ? readServerAccount(o["account"].dump()) : std::nullopt;
      std::optional<std::string> manage = readManageURL(old->body);
      Q_EMIT changed();
      VXMTelvarinAccount::shared().adoptSignIn({record, server, std::nullopt, manage});
      accountLog("/subscribe/apple → 200, signed up (no session)");
    });
  });
}

// ---- web ----

std::optional<std::string> VXMNewsletterSignup::webStartURL(Provider provider, const std::string& challenge) const {
  // An empty base means that no usable service address is set, and startWebSignIn then reports a
  // start_url error.
  const std::string base = accountServiceURL();
  if (base.empty()) return std::nullopt;
  QUrl url(QString::fromStdString(base + "/subscribe/web"));
  QUrlQuery q;
  q.addQueryItem("provider", QString::fromUtf8(providerText(provider).data(), qsizetype(providerText(provider).size())));
  q.addQueryItem("app", "quirnel");
  q.addQueryItem("platform", "linux");
  q.addQueryItem("channel", "direct");
  q.addQueryItem("appVersion", QString::fromStdString(appShortVersion()));
  q.addQueryItem("locale", QLocale::system().bcp47Name());
  q.addQueryItem("timezone", QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  q.addQueryItem("return", kSignupReturnScheme);
  // The challenge goes out now, the verifier only with the later link request. That ties the
  // handoff to the app that began the sign-in.
  q.addQueryItem("code_challenge", QString::fromStdString(challenge));
  q.addQueryItem("code_challenge_method", "S256");
  url.setQuery(q);
  if (!url.isValid()) return std::nullopt;
  // Fully encoded, so the address can be handed on as plain ASCII text.
  return url.toString(QUrl::FullyEncoded).toStdString();
}

void VXMNewsletterSignup::startWebSignIn(Provider provider) {
  // The session is tested besides the phase, as it exists from here until webSignInCompleted gives
  // it up.
  if (phase_ == Phase::sending || web_session_) return;
  const bool available = provider == Provider::apple       ? webAppleAvailable()
                         : provider == Provider::google    ? webGoogleAvailable()
                         : provider == Provider::microsoft ? webMicrosoftAvailable()
                                                           : false;
  if (!available) return;
  const std::string label = "web " + std::string(providerText(provider));
  std::optional<std::string> verifier = makeCodeVerifier();
  if (!verifier) {
    setPhase(Phase::serviceError);
    accountLog(label + " — SecRandomCopyBytes failed");
    return;
  }
  std::optional<std::string> start = webStartURL(provider, makeCodeChallenge(*verifier));
  // The factory must have been installed beforehand; without one no window can open and the
  // attempt ends here.
  if (!start || !web_factory_) {
    setPhase(Phase::serviceError);
    accountLog(label + " → start_url error");
    return;
  }
  // The end is posted to the main queue, not handled inside the callback. Even a session that ends
  // at once is thus completed after pending_verifier_ is set below. The callback holds no this and
  // finds the instance through shared().
  web_session_ = web_factory_(*start, kSignupReturnScheme, [provider](WebAuthEnd end) {
    platform::MainQueue::shared().post(
        [provider, end] { VXMNewsletterSignup::shared().webSignInCompleted(provider, end); });
  });
  pending_verifier_ = verifier;
  setPhase(Phase::sending);
  const QString host = QUrl(QString::fromStdString(accountServiceURL())).host();
  accountLog(label + " — start (channel direct, " + (host.isEmpty() ? std::string("?") : host.toStdString()) + ")");
  // Both members are cleared again when the start fails; a leftover web_session_ would block each
  // further web sign-in.
  if (!web_session_ || !web_session_->start()) {
    web_session_.reset();
    pending_verifier_.reset();
    setPhase(Phase::serviceError);
    accountLog(label + " → session_not_started");
  }
}

void VXMNewsletterSignup::webSignInCompleted(Provider provider, WebAuthEnd end) {
  const std::string label = "web " + std::string(providerText(provider));
  // The session object may be the caller: it goes at the next turn.
  if (web_session_) platform::MainQueue::shared().post([s = std::shared_ptr<WebAuthSession>(std::move(web_session_))] {});
  // Moving from an optional leaves it engaged, so the reset is needed to mark the verifier as
  // used.
  std::optional<std::string> verifier = std::move(pending_verifier_);
  pending_verifier_.reset();
  if (end.errorCode) {
    // Error code 1 is the closed window: back to idle, without an error message.
    if (*end.errorCode == 1) {
      setPhase(Phase::idle);
      accountLog(label + " → cancelled (window closed)");
    } else {
      setPhase(Phase::serviceError);
      accountLog(label + " → session error — " + end.errorText);
    }
    return;
  }
  // Binds by position, so the names must follow the order of the members in WebCallback.
  const auto [ok, error, handoff] = readWebCallback(end.callback);
  if (ok == "1") {
    Account record;
    record.provider = provider;
    record.signedInAt = std::chrono::system_clock::now();
    // Linking needs the handoff and the verifier of the same attempt. Without either the sign-up
    // holds, but there is no account to adopt.
    if (handoff && !handoff->empty() && verifier) {
      accountLog(label + " → ok, handoff received — linking the account");
      linkWebAccount(*handoff, *verifier, record, label);
    } else {
      phase_ = Phase::subscribed;
      signupStoreDismissed();
      accountLog(label + " → ok without handoff: no account");
      Q_EMIT changed();
    }
    return;
  }
  // A callback with neither ok=1 nor an error text, for instance one without parameters, becomes
  // "no_ok" and shows the general error.
  const std::string code = error && !error->empty() ? *error : "no_ok";
  setPhase(webErrorPhase(code));
  accountLog(label + " → error " + code + (code == "invalid_challenge" ? " — CLIENT BUG (code_challenge)" : ""));
}

void VXMNewsletterSignup::linkWebAccount(const std::string& handoff, const std::string& verifier, Account record,
                                         const std::string& label) {
  nlohmann::json body = nlohmann::json::parse(commonRequestFieldsJSON());
  body["handoff"] = handoff;
  // The service can hash this and compare it with the challenge from the start address.
  body["code_verifier"] = verifier;
  setPhase(Phase::sending);
  // For the reply's log lines. postJSON gets the plain label instead, because it adds the path
  // itself on a network failure.
  const std::string link = label + " /account/link";
  // mutable, because the device is written into the lambda's own copy of the body, on the worker.
  auto withDevice = [body = std::move(body)]() mutable {
    body["device"] = nlohmann::json::parse(deviceDescriptionJSON());
    return body.dump();
  };
  postJSON("account/link", withDevice, label, [this, record, label, link](std::optional<HTTPReply> reply) {
    if (!reply) return;
    // Caught before readRefusedReply, which would turn "expired" into the message about a wrong
    // e-mail code, though no code was typed on this way. Here the handoff is too old and the user
    // has to sign in again.
    if (reply->status == 400 && serviceErrorCode(reply->body) == "expired") {
      setPhase(Phase::signInAgain);
      accountLog(label + " /account/link → 400 expired");
    } else if (reply->status == 200) {
      finishSignIn(reply->body, record, link);
    } else {
      handleRefusedReply(reply->status, reply->body, link);
    }
  });
}

}  // namespace vxm::account

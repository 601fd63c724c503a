/*
 * Keeps the account session alive and carries the requests made with it. authorizedRequest takes a
 * token from validAccessToken, which uses the stored one while it has time left and otherwise runs
 * refreshSession, and both send through sendRequest to the configured service address. Tokens,
 * manage link and device id live in the key store; tokens it refused to keep stay in memory and
 * win over the stored ones. A refresh answered with 401, or a request still refused after a
 * refresh, ends the session through endByService, which clears the items before it tells the
 * installed handler. Concurrent callers share one running refresh, and the mutexes here are not
 * recursive, so what is called under a lock matters.
 */
#include "services/account/account_session.h"

#include <QByteArray>
#include <QHostAddress>
#include <QLocale>
#include <QString>
#include <QSysInfo>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "app/feedback/feedback_backend.h"
#include "platform/core/unified_log.h"
#include "platform/net/http_request.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/app_info.h"

namespace vxm::account {

namespace {

std::mutex& accountSessionLogMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const std::string&)>& accountSessionLogObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}
// Returned by reference so that the setter can assign through it. The pointer is not owned and is
// read without a lock: install a store before other threads use the account, and keep it alive as
// long as it is installed. Null brings back the default.
platform::KeyStore*& accountSessionInstalledKeys() {
  static platform::KeyStore* keys = nullptr;
  return keys;
}
platform::UserDefaults*& accountSessionInstalledDefaults() {
  static platform::UserDefaults* defaults = nullptr;
  return defaults;
}

// Tokens a refresh received but the key store would not keep: used for the
// rest of the run (the refresh token the store still holds is spent).
struct AccountSessionHeld {
  std::mutex mutex;
  std::optional<std::string> access, refresh;
};
AccountSessionHeld& accountSessionHeld() {
  static AccountSessionHeld held;
  return held;
}

// Any item other than accessToken is answered from the held refresh token, so ask this for the two
// tokens and nothing else. The inner block releases the lock before the key store is read, which
// may take long.
std::optional<std::string> accountSessionToken(SessionItem item) {
  {
    AccountSessionHeld& held = accountSessionHeld();
    std::lock_guard lock(held.mutex);
    const std::optional<std::string>& kept = item == SessionItem::accessToken ? held.access : held.refresh;
    if (kept) return kept;
  }
  return readKeychainItem(item);
}

// Names are not resolved: apart from "localhost" in any case, the host must be a numeric loopback
// address. setAddress fails for any other name, which then counts as remote.
bool accountSessionIsLoopback(const QString& host) {
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

// Trims before it cuts, so leading blanks do not use up the limit. The limit counts UTF-16 units
// and not bytes: 60 letters "é" pass a limit of 60 and come out as 120 bytes of UTF-8.
std::string accountSessionTrimmedCut(const QString& text, int limit) {
  QString t = text.trimmed();
  if (t.size() > limit) t = t.left(limit);
  return t.toStdString();
}

}  // namespace

// ---- log ----

void accountLog(std::string_view text) {
  platform::UnifiedLog::shared().write(platform::LogType::standard, "account: " + std::string(text));
  std::function<void(const std::string&)> observer;
  {
    // The observer is copied under the lock and called after it is released, so an observer may
    // log or install another one without locking itself out. It gets the text without the
    // "account: " prefix.
    std::lock_guard lock(accountSessionLogMutex());
    observer = accountSessionLogObserver();
  }
  if (observer) observer(std::string(text));
}

void setAccountLogObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(accountSessionLogMutex());
  accountSessionLogObserver() = std::move(observer);
}

// ---- stores ----

platform::KeyStore& accountKeyStore() {
  if (platform::KeyStore* keys = accountSessionInstalledKeys()) return *keys;
  static std::unique_ptr<platform::KeyStore> opened = platform::open_key_store();
  return *opened;
}
void setAccountKeyStore(platform::KeyStore* keys) { accountSessionInstalledKeys() = keys; }

platform::UserDefaults& accountDefaults() {
  if (platform::UserDefaults* defaults = accountSessionInstalledDefaults()) return *defaults;
  return platform::UserDefaults::standard();
}
void setAccountDefaults(platform::UserDefaults* defaults) { accountSessionInstalledDefaults() = defaults; }

// Answers the bare origin (scheme, host, port) without a trailing slash, since sendRequest adds
// the slash itself. An empty string means that no usable service is set up: user info, a query, a
// fragment or a path other than "/" rejects the whole setting instead of being cut off.
std::string accountServiceURL() {
  const std::string text = accountDefaults().string("VXMAccountServiceURL").value_or("");
  if (text.empty()) return {};
  const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
    return {};
  if (!(url.path().isEmpty() || url.path() == "/")) return {};
  const QString scheme = url.scheme();
  // Bearer tokens travel to this address, so plain http is accepted for this computer alone.
  if (scheme != "https" && !(scheme == "http" && accountSessionIsLoopback(url.host()))) return {};
  QString origin = url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
  return origin.toStdString();
}

bool accountServiceConfigured() { return !accountServiceURL().empty(); }

// ---- items ----

std::string_view sessionItemName(SessionItem item) {
  switch (item) {
    case SessionItem::accessToken: return "accessToken";
    case SessionItem::refreshToken: return "refreshToken";
    case SessionItem::deviceID: return "deviceID";
    case SessionItem::manageUrl: return "manageUrl";
  }
  return "";
}

// A failed read, an empty secret and bytes that are not UTF-8 all come back as nothing, so a
// caller cannot tell a missing item from a store that did not answer. The UTF-8 check also matters
// for the refresh token, because nlohmann's dump() throws on invalid UTF-8.
std::optional<std::string> readKeychainItem(SessionItem item) {
  platform::KeyStoreResult got = accountKeyStore().get(kAccountKeyService, sessionItemName(item));
  if (!got.ok() || got.secret.empty()) return std::nullopt;
  if (!QUtf8StringView(got.secret).isValidUtf8()) return std::nullopt;
  return got.secret;
}

// The log line names the item and the store's error, not the text. Callers must look at the result
// if the value has to survive, as refreshSession does by holding refused tokens in memory.
bool saveKeychainItem(std::string_view text, SessionItem item) {
  platform::KeyStoreResult done = accountKeyStore().set(kAccountKeyService, sessionItemName(item), kAccountKeyLabel, text);
  if (done.ok()) return true;
  accountLog("Keychain — " + std::string(sessionItemName(item)) + " not saved (" + done.error + ")");
  return false;
}

void deleteKeychainItem(SessionItem item) { accountKeyStore().remove(kAccountKeyService, sessionItemName(item)); }

// The held tokens go first because accountSessionToken prefers them; left in place, they would
// keep a signed-out session usable. The device id is not removed, so this computer keeps its
// identity over sign-outs.
void clearSessionItems() {
  {
    AccountSessionHeld& held = accountSessionHeld();
    std::lock_guard lock(held.mutex);
    held.access.reset();
    held.refresh.reset();
  }
  deleteKeychainItem(SessionItem::accessToken);
  deleteKeychainItem(SessionItem::refreshToken);
  deleteKeychainItem(SessionItem::manageUrl);
}

// ---- device ----

namespace {
struct AccountSessionDevice {
  std::mutex mutex;
  std::optional<std::string> id;
};
AccountSessionDevice& accountSessionDevice() {
  static AccountSessionDevice device;
  return device;
}
}  // namespace

// Tries the id cached for this run, the key store, the feedback id and at last a new UUID. The
// lock is held throughout, so two first callers cannot settle on different ids; later callers wait
// while the key store answers. Code reached from here, the log observer included, must not call
// this function again.
std::string currentDeviceID() {
  AccountSessionDevice& device = accountSessionDevice();
  std::lock_guard lock(device.mutex);
  if (device.id) return *device.id;
  if (std::optional<std::string> stored = readKeychainItem(SessionItem::deviceID)) {
    const QUuid uuid = QUuid::fromString(QString::fromStdString(*stored));
    // QUuid also reads the form in braces, which has 38 characters; the length check admits the
    // plain form with hyphens. A stored value that fails is replaced below.
    if (!uuid.isNull() && stored->size() == 36) {
      device.id = QString::fromStdString(*stored).toLower().toStdString();
      return *device.id;
    }
  }
  std::string id = QString::fromStdString(feedbackDeviceId(accountDefaults())).toLower().toStdString();
  if (QUuid::fromString(QString::fromStdString(id)).isNull())
    id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
  if (saveKeychainItem(id, SessionItem::deviceID)) accountLog("device id created (Keychain)");
  // Cached even when saving failed, so the id stays the same for this run at least.
  device.id = id;
  return id;
}

void resetCurrentDeviceIDForTesting() {
  AccountSessionDevice& device = accountSessionDevice();
  std::lock_guard lock(device.mutex);
  device.id.reset();
}

std::string appShortVersion() { return tolvendi::TLBundle::main().releaseVersionNumber().value_or(""); }
std::string appBuildNumber() { return tolvendi::TLBundle::main().buildVersionNumber().value_or(""); }

// Read once per run and cut to 60 characters; the text goes into a header of each service request
// as well as the device description. A file that cannot be opened leaves the stream empty.
std::string osVersionText() {
  static const std::string text = [] {
    std::ifstream in("/etc/os-release");
    std::stringstream all;
    all << in.rdbuf();
    std::optional<std::string> pretty = tolvendi::os_release_pretty_name(all.str());
    return pretty ? accountSessionTrimmedCut(QString::fromStdString(*pretty), 60) : std::string();
  }();
  return text;
}

// Name, build and system version are left out when empty, whereas appVersion is sent even as an
// empty string. May block, since currentDeviceID can ask the key store.
std::string deviceDescriptionJSON() {
  nlohmann::json d = nlohmann::json::object();
  d["id"] = currentDeviceID();
  d["app"] = "quirnel";
  d["platform"] = "linux";
  d["channel"] = "direct";
  d["appVersion"] = appShortVersion();
  d["locale"] = QLocale::system().bcp47Name().toStdString();
  d["timezone"] = QTimeZone::systemTimeZoneId().toStdString();
  const std::string name = accountSessionTrimmedCut(QSysInfo::machineHostName(), 100);
  if (!name.empty()) d["name"] = name;
  if (std::string build = appBuildNumber(); !build.empty()) d["appBuild"] = build;
  if (std::string os = osVersionText(); !os.empty()) d["osVersion"] = os;
  return d.dump();
}

// ---- replies ----

std::string serviceErrorCode(std::string_view body) {
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_object()) {
    auto it = j.find("error");
    if (it != j.end() && it->is_string()) return it->get<std::string>();
  }
  return "—";
}

// Reads the "exp" seconds from the middle part of a three-part token and does not check the
// signature; the result serves to decide when to refresh. Nothing is returned for a token of
// another shape, and validAccessToken then refreshes.
std::optional<double> accessTokenExpiry(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= token.size()) {
    std::size_t dot = token.find('.', start);
    if (dot == std::string_view::npos) dot = token.size();
    // Empty parts are skipped: "a.b.c" and "a..b.c" both give three parts, "a.b" gives two and is
    // refused.
    if (dot > start) parts.push_back(token.substr(start, dot - start));
    start = dot + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  std::string middle(parts[1]);
  // The token uses the URL-safe base64 alphabet without padding, so it is mapped to the standard
  // one and filled up to a multiple of four: 6 characters get "==", 7 get "=", 8 get none.
  for (char& c : middle) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (middle.size() % 4) middle += '=';
  QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(QByteArray::fromStdString(middle), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(decoded.decoded.toStdString(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto exp = j.find("exp");
  if (exp == j.end() || !exp->is_number()) return std::nullopt;
  return exp->get<double>();
}

// Both tokens or nothing: a reply with one of them missing, empty or not a string must not replace
// half of a working session.
std::optional<SessionTokens> parseSessionTokensJSON(std::string_view sessionJSON) {
  nlohmann::json j = nlohmann::json::parse(sessionJSON, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto a = j.find("accessToken");
  auto r = j.find("refreshToken");
  if (a == j.end() || r == j.end() || !a->is_string() || !r->is_string()) return std::nullopt;
  SessionTokens t{a->get<std::string>(), r->get<std::string>()};
  if (t.accessToken.empty() || t.refreshToken.empty()) return std::nullopt;
  return t;
}

// ---- HTTP ----

namespace {
// Throws TransportError when no reply came. Any reply is returned whatever its status, and status
// 0 matches neither 200 nor 401, so it cannot end a session.
HTTPReply accountSessionPerform(VXMHTTPRequest request) {
  const VXMHTTPResponse response = vxmPerformHTTP(request);
  // Something answered in what is not HTTP (libcurl reads a reply without a
  // status line as HTTP/0.9, which it refuses with code 1): status 0.
  const bool notHTTP = response.notHTTP || (!response.reached && response.curlCode == 1);
  if (!response.reached && !notHTTP) throw TransportError(response.error);
  return {notHTTP ? 0 : int(response.status), notHTTP ? std::string() : response.body};
}
}  // namespace

long& accountRequestTimeoutSeconds() {
  static long seconds = 30;
  return seconds;
}

// The path comes without a leading slash. A missing service address is thrown as TransportError,
// so session callers report it as a network failure and the session stays. An empty body string
// still counts as a body and gets its Content-Type; nullopt sends none.
HTTPReply sendRequest(std::string_view method, std::string_view path, const std::optional<std::string>& body,
                      const std::optional<std::string>& bearer) {
  const std::string base = accountServiceURL();
  if (base.empty()) throw TransportError("no account service is set up");
  VXMHTTPRequest request;
  request.method = std::string(method);
  request.url = base + "/" + std::string(path);
  request.timeoutSeconds = accountRequestTimeoutSeconds();
  request.headers.emplace_back("Accept", "application/json");
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = *body;
  }
  if (bearer) request.headers.emplace_back("Authorization", "Bearer " + *bearer);
  if (std::string v = appShortVersion(); !v.empty()) request.headers.emplace_back("X-TQ-App-Version", v);
  if (std::string v = appBuildNumber(); !v.empty()) request.headers.emplace_back("X-TQ-App-Build", v);
  if (std::string v = osVersionText(); !v.empty()) request.headers.emplace_back("X-TQ-OS-Version", v);
  return accountSessionPerform(std::move(request));
}

// Takes the address as given, without the checks of accountServiceURL, and adds neither the bearer
// token nor the version headers.
HTTPReply sendAbsolute(std::string_view method, const std::string& url, long timeoutSeconds) {
  VXMHTTPRequest request;
  request.method = std::string(method);
  request.url = url;
  request.timeoutSeconds = timeoutSeconds;
  return accountSessionPerform(std::move(request));
}

// ---- session ----

struct VXMTelvarinSession::Impl {
  std::mutex mutex;
  std::optional<std::shared_future<std::string>> refreshing;
  std::function<void()> ended;
};

VXMTelvarinSession& VXMTelvarinSession::shared() {
  static VXMTelvarinSession* session = new VXMTelvarinSession;
  return *session;
}

VXMTelvarinSession::Impl& VXMTelvarinSession::impl() {
  static Impl impl;
  return impl;
}

void VXMTelvarinSession::setSessionEndedHandler(std::function<void()> handler) {
  std::lock_guard lock(impl().mutex);
  impl().ended = std::move(handler);
}

// Clears the items first, so the handler already finds no session. The handler runs on the calling
// thread, outside the lock, and may run more than once when several requests are refused at the
// same time.
void VXMTelvarinSession::endByService() {
  clearSessionItems();
  std::function<void()> ended;
  {
    std::lock_guard lock(impl().mutex);
    ended = impl().ended;
  }
  if (ended) ended();
}

// Blocks for the key store and perhaps the network. A stored token is used while more than 300
// seconds remain: with 301 left it is returned, with 300 it is refreshed. forceRefresh skips that
// test, for a token the service refused despite its expiry, but still joins a refresh already
// running.
std::string VXMTelvarinSession::validAccessToken(bool forceRefresh) {
  if (!forceRefresh) {
    if (std::optional<std::string> token = accountSessionToken(SessionItem::accessToken)) {
      const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
      if (std::optional<double> exp = accessTokenExpiry(*token); exp && *exp - now > 300) return *token;
    }
  }
  Impl& s = impl();
  std::unique_lock lock(s.mutex);
  // A refresh that ended while this caller read the old token left a fresh one.
  if (!forceRefresh && !s.refreshing) {
    if (std::optional<std::string> token = accountSessionToken(SessionItem::accessToken)) {
      const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
      if (std::optional<double> exp = accessTokenExpiry(*token); exp && *exp - now > 300) return *token;
    }
  }
  if (s.refreshing) {
    std::shared_future<std::string> joined = *s.refreshing;
    // Waiting with the lock held would deadlock: a 401 inside refreshSession calls endByService,
    // which takes the same mutex. The owner releases it before refreshing for the same reason.
    lock.unlock();
    return joined.get();
  }
  std::promise<std::string> promise;
  s.refreshing = promise.get_future().share();
  std::shared_future<std::string> mine = *s.refreshing;
  lock.unlock();
  try {
    promise.set_value(refreshSession());
  } catch (...) {
    // The failure goes into the promise so that joined callers get the same exception; the owner
    // meets it in mine.get() below.
    promise.set_exception(std::current_exception());
  }
  lock.lock();
  // Cleared after the promise is fulfilled, so a caller arriving in between takes the finished
  // result and does not send a second refresh.
  s.refreshing.reset();
  lock.unlock();
  return mine.get();
}

// Call it through validAccessToken, which keeps refreshes from overlapping: each one spends the
// refresh token it sends. A 401 ends the session; a network failure, another status or a 200
// without tokens throws and leaves the stored items as they were.
std::string VXMTelvarinSession::refreshSession() {
  using Kind = VXMTelvarinSessionError::Kind;
  std::optional<std::string> refresh = accountSessionToken(SessionItem::refreshToken);
  if (!refresh) throw VXMTelvarinSessionError(Kind::signedOut);
  const std::string body = nlohmann::json{{"refreshToken", *refresh}, {"deviceId", currentDeviceID()}}.dump();
  HTTPReply reply;
  try {
    reply = sendRequest("POST", "account/session/refresh", body, std::nullopt);
  } catch (const TransportError& e) {
    accountLog(std::string("session refresh — network: ") + e.what());
    throw VXMTelvarinSessionError(Kind::network, e.what());
  }
  const std::string code = serviceErrorCode(reply.body);
  if (reply.status == 401) {
    accountLog("refresh → 401 " + code + " — session ended");
    endByService();
    throw VXMTelvarinSessionError(Kind::revoked);
  }
  if (reply.status == 200) {
    nlohmann::json j = nlohmann::json::parse(reply.body, nullptr, false);
    std::optional<SessionTokens> tokens;
    if (j.is_object() && j.contains("session")) tokens = parseSessionTokensJSON(j["session"].dump());
    if (!tokens) {
      accountLog("refresh → 200 without session — service defect");
      throw VXMTelvarinSessionError(Kind::http, {}, 200, "no_session");
    }
    // The refresh token is saved first: if the run stops between the two saves, a new access token
    // can still be fetched with it, whereas the old refresh token is spent.
    const bool keptRefresh = saveKeychainItem(tokens->refreshToken, SessionItem::refreshToken);
    const bool keptAccess = saveKeychainItem(tokens->accessToken, SessionItem::accessToken);
    {
      AccountSessionHeld& held = accountSessionHeld();
      std::lock_guard lock(held.mutex);
      // A token the store kept clears its held copy, otherwise an older held one would go on
      // hiding the newer stored one. Each token is decided separately.
      held.refresh = keptRefresh ? std::nullopt : std::optional<std::string>(tokens->refreshToken);
      held.access = keptAccess ? std::nullopt : std::optional<std::string>(tokens->accessToken);
    }
    accountLog("session refreshed");
    return tokens->accessToken;
  }
  accountLog("refresh → HTTP " + std::to_string(reply.status) + " (" + code + ")");
  throw VXMTelvarinSessionError(Kind::http, {}, reply.status, code);
}

// Sends at most twice. Statuses other than 401 are returned for the caller to judge; failures of
// the network or the session are thrown as VXMTelvarinSessionError.
HTTPReply VXMTelvarinSession::authorizedRequest(std::string_view method, std::string_view path,
                                                const std::optional<std::string>& body) {
  using Kind = VXMTelvarinSessionError::Kind;
  const std::string where = std::string(method) + " /" + std::string(path);
  auto send = [&](const std::string& token) {
    try {
      return sendRequest(method, path, body, token);
    } catch (const TransportError& e) {
      accountLog(where + " — network: " + e.what());
      throw VXMTelvarinSessionError(Kind::network, e.what());
    }
  };
  HTTPReply reply = send(validAccessToken(false));
  if (reply.status != 401) return reply;
  const std::string code = serviceErrorCode(reply.body);
  // With this code the service has ended the session itself, so no refresh is tried. Any other 401
  // may concern the access token alone and gets one forced refresh.
  if (code == "session_revoked") {
    accountLog(where + " → 401 session_revoked");
    endByService();
    throw VXMTelvarinSessionError(Kind::revoked);
  }
  accountLog(where + " → 401 " + code + " — refresh and retry once");
  // If the refresh itself fails, its exception leaves from here: a network failure keeps the
  // session, while a 401 has already ended it inside refreshSession.
  reply = send(validAccessToken(true));
  if (reply.status != 401) return reply;
  accountLog(where + " → 401 " + serviceErrorCode(reply.body) + " after the refresh too");
  // A freshly issued token was refused as well, so another refresh would only repeat the round.
  endByService();
  throw VXMTelvarinSessionError(Kind::revoked);
}

}  // namespace vxm::account

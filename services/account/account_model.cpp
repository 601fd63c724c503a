/*
 * Keeps the signed-in account of this computer: a small JSON record in the user defaults, tokens
 * and a link in the key store, and the profile last read from the service. Sign-in, sign-out and
 * service answers change the members and emit changed(). Key store work runs on a serial queue and
 * comes back through the main queue, where a generation number decides whether the answer still
 * belongs to the current session. Requests go through runAuthorized, and their completions update
 * or clear the same state. The free functions above the instance parse and encode JSON without
 * touching that state.
 */
#include "services/account/account_model.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/core/global_queue.h"
#include "platform/core/local_time.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_session.h"
#include "services/account/account_work.h"
#include "services/account/newsletter_signup.h"

namespace vxm::account {

namespace {

// Names the one defaults entry that both reloads read, storeCurrentAccount writes and
// forgetLocalAccount removes. Under another name, records already stored would no longer be found
// and the account would read as absent.
constexpr std::string_view kAccountModelRecordKey = "VXMTelvarinAccount";

// Tries the format with milliseconds first and plain ISO second, so "2024-05-01T10:00:00.250Z" and
// "2024-05-01T10:00:00Z" both parse. A value that is not a string, or that neither format accepts,
// gives no date.
std::optional<AccountTime> accountModelDate(const nlohmann::json& v) {
  if (!v.is_string()) return std::nullopt;
  const QString text = QString::fromStdString(v.get<std::string>());
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  // A date the clock's time points cannot hold is no date the service sends.
  return platform::time_point_from_millis(t.toMSecsSinceEpoch());
}

// Writes whole seconds in UTC: the integer division drops the fraction, so 1500 ms becomes 1000 ms
// and the text ends in :01Z. A time that went through the stored record has therefore lost its
// milliseconds.
std::string accountModelISO(AccountTime t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms / 1000 * 1000, Qt::UTC).toString(Qt::ISODate).toStdString();
}

// A missing key and a value of another type both give nullopt, so callers cannot tell them apart.
// decodeAccount does its own lookup for the optional fields because it has to reject a wrong type.
std::optional<std::string> accountModelText(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string accountModelTrim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// Text that is only white space becomes no value at all, which lets displayLabel fall through to
// the email or the method label instead of showing a blank.
void accountModelTrimField(std::optional<std::string>& field) {
  if (!field) return;
  *field = accountModelTrim(*field);
  if (field->empty()) field.reset();
}

bool accountModelHTTPSWithHost(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  return url.isValid() && url.scheme() == "https" && !url.host().isEmpty();
}

// Only the id is required; without it the entry is dropped. Other missing texts become empty
// strings, and a missing or unreadable date stays unset.
std::optional<Profile::Device> accountModelReadDevice(const nlohmann::json& o,
                                                     const std::optional<std::string>& thisDevice) {
  auto id = accountModelText(o, "id");
  if (!id) return std::nullopt;
  Profile::Device d;
  d.id = *id;
  d.name = accountModelText(o, "name").value_or("");
  d.app = accountModelText(o, "app").value_or("");
  d.platform = accountModelText(o, "platform").value_or("");
  d.appVersion = accountModelText(o, "appVersion").value_or("");
  d.appBuild = accountModelText(o, "appBuild").value_or("");
  d.osVersion = accountModelText(o, "osVersion").value_or("");
  if (auto it = o.find("lastSeenAt"); it != o.end()) d.lastSeenAt = accountModelDate(*it);
  // The service's own flag wins. Without a boolean, the entry is current when its id equals that
  // of this device, ignoring case, so "AB-1" matches "ab-1".
  if (auto it = o.find("current"); it != o.end() && it->is_boolean())
    d.current = it->get<bool>();
  else
    d.current = QString::fromStdString(d.id).compare(QString::fromStdString(thisDevice ? *thisDevice : currentDeviceID()),
                                                     Qt::CaseInsensitive) == 0;
  return d;
}

std::optional<ServerAccount> accountModelServer(const nlohmann::json& o) {
  if (!o.is_object()) return std::nullopt;
  auto id = accountModelText(o, "id");
  // rfind with position 0 can match only at the start, which makes this a prefix test: "acc_12"
  // passes, "x_acc_12" does not. An id without the prefix rejects the whole account, not just the
  // field.
  if (!id || id->rfind("acc_", 0) != 0) return std::nullopt;
  ServerAccount a;
  a.id = *id;
  a.name = accountModelText(o, "name");
  a.email = accountModelText(o, "email");
  if (auto it = o.find("relay"); it != o.end() && it->is_boolean()) a.relay = it->get<bool>();
  a.method = accountModelText(o, "method");
  if (auto it = o.find("methods"); it != o.end() && it->is_array()) {
    // The list is taken whole or not at all: ["apple", 3] leaves methods empty rather than holding
    // "apple" alone.
    bool allText = true;
    for (const auto& m : *it) allText = allText && m.is_string();
    if (allText)
      for (const auto& m : *it) a.methods.push_back(m.get<std::string>());
  }
  if (auto it = o.find("createdAt"); it != o.end()) a.createdAt = accountModelDate(*it);
  return a;
}

// The account's calls of the key store made for the main thread, one after
// another in the order they were asked (a sign-out's removals land before a
// later sign-in's tokens), on a thread of their own: the keyring may take long
// to answer, or wait at its own prompt. What is queued lands before exit.
platform::SerialQueue& accountModelKeyStoreQueue() {
  // Made on first use and never deleted, so no static destructor can take the queue away from work
  // still running at exit. The exit hook is registered in the same step, so it exists as soon as
  // anything can be queued.
  static platform::SerialQueue* queue = [] {
    auto* made = new platform::SerialQueue("vxm.account.keys");
    platform::register_finish_before_exit([made] { made->wait_idle(); });
    return made;
  }();
  return *queue;
}

}  // namespace

std::string_view providerText(Provider provider) {
  switch (provider) {
    case Provider::apple: return "apple";
    case Provider::google: return "google";
    case Provider::microsoft: return "microsoft";
    case Provider::email: return "email";
  }
  return "email";
}

// Inverts providerText by trying each listed provider, so the two cannot disagree on spelling. A
// new enumerator has to join this list as well, or decodeAccount would refuse records that
// encodeAccount wrote with it.
std::optional<Provider> providerNamed(std::string_view text) {
  for (Provider p : {Provider::apple, Provider::google, Provider::microsoft, Provider::email})
    if (providerText(p) == text) return p;
  return std::nullopt;
}

std::optional<ServerAccount> readServerAccount(std::string_view json) {
  // With exceptions switched off, malformed text parses to a discarded value. That is not an
  // object, so the result is nullopt and nothing is thrown.
  return accountModelServer(nlohmann::json::parse(json, nullptr, false));
}

// Reads each section on its own, so a malformed one keeps its default while the others are still
// filled. Text that is no object gives an empty Profile, which is why loadProfile and patchMe test
// for an object before they let a reply replace the profile they hold.
Profile readProfile(std::string_view jsonObject, const std::optional<std::string>& thisDevice) {
  Profile p;
  const nlohmann::json o = nlohmann::json::parse(jsonObject, nullptr, false);
  if (!o.is_object()) return p;
  if (auto it = o.find("account"); it != o.end()) p.account = accountModelServer(*it);
  if (auto it = o.find("apps"); it != o.end() && it->is_array()) {
    // One entry that is not an object discards the whole list, whereas an object without a slug is
    // skipped alone. The devices below follow the same two rules, with the id in place of the
    // slug.
    bool allObjects = true;
    for (const auto& e : *it) allObjects = allObjects && e.is_object();
    if (allObjects)
      for (const auto& e : *it) {
        auto slug = accountModelText(e, "slug");
        if (!slug) continue;
        // A missing name shows the slug, and a missing frequency counts as "every".
        p.apps.push_back({*slug, accountModelText(e, "name").value_or(*slug), accountModelText(e, "frequency").value_or("every")});
      }
  }
  if (auto it = o.find("devices"); it != o.end() && it->is_array()) {
    bool allObjects = true;
    for (const auto& e : *it) allObjects = allObjects && e.is_object();
    if (allObjects)
      for (const auto& e : *it)
        if (auto d = accountModelReadDevice(e, thisDevice)) p.devices.push_back(std::move(*d));
  }
  if (auto it = o.find("email"); it != o.end() && it->is_object())
    if (auto g = it->find("general"); g != it->end() && g->is_boolean()) p.emailGeneral = g->get<bool>();
  if (auto url = accountModelText(o, "accountUrl")) {
    // A relative reference such as "/account" is a valid QUrl but has no scheme, so it could not
    // be opened by itself and is left out.
    const QUrl u(QString::fromStdString(*url), QUrl::StrictMode);
    if (u.isValid() && !u.scheme().isEmpty()) p.accountUrl = *url;
  }
  return p;
}

// Absent optional fields are left out rather than written as null; decodeAccount reads both forms
// as absent. Keys written here and keys read there must stay the same.
std::string encodeAccount(const Account& a) {
  // nlohmann's object keeps its keys sorted.
  nlohmann::json o = nlohmann::json::object();
  o["provider"] = std::string(providerText(a.provider));
  if (a.accountID) o["accountID"] = *a.accountID;
  if (a.method) o["method"] = *a.method;
  if (a.relay) o["relay"] = *a.relay;
  if (a.displayName) o["displayName"] = *a.displayName;
  if (a.email) o["email"] = *a.email;
  if (a.appleUserID) o["appleUserID"] = *a.appleUserID;
  o["signedInAt"] = accountModelISO(a.signedInAt);
  return o.dump();
}

// Stricter than readProfile: the provider must be a known one, signedInAt must be a readable date,
// and an optional field of the wrong type rejects the whole record. The reloads then start with no
// account instead of a half-read one.
std::optional<Account> decodeAccount(std::string_view json) {
  const nlohmann::json o = nlohmann::json::parse(json, nullptr, false);
  if (!o.is_object()) return std::nullopt;
  auto provider = accountModelText(o, "provider");
  if (!provider || !providerNamed(*provider)) return std::nullopt;
  auto signedIn = o.find("signedInAt");
  if (signedIn == o.end()) return std::nullopt;
  std::optional<AccountTime> at = accountModelDate(*signedIn);
  if (!at) return std::nullopt;
  Account a;
  a.provider = *providerNamed(*provider);
  // Pairs each key with a pointer to its field in the local record, so one loop applies the same
  // rule to all five: missing or null is skipped, text is stored, anything else fails.
  for (auto [key, field] : {std::pair{"accountID", &a.accountID}, {"method", &a.method}, {"displayName", &a.displayName},
                            {"email", &a.email}, {"appleUserID", &a.appleUserID}}) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  if (auto it = o.find("relay"); it != o.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    a.relay = it->get<bool>();
  }
  a.signedInAt = *at;
  return a;
}

// ---- the instance ----

VXMTelvarinAccount& VXMTelvarinAccount::shared() {
  // Never destroyed, so completions that captured this or call shared() late still find the
  // object. The constructor must not call shared() itself, since that would re-enter the
  // initialisation of this static; its callbacks do so only when they run later.
  static VXMTelvarinAccount* account = new VXMTelvarinAccount;
  return *account;
}

VXMTelvarinAccount::VXMTelvarinAccount() {
  reloadInBackground();
  // The handler posts to the main queue instead of acting in place, so endSessionByService changes
  // the members there like the other completions do.
  VXMTelvarinSession::shared().setSessionEndedHandler(
      [] { platform::MainQueue::shared().post([] { VXMTelvarinAccount::shared().endSessionByService(); }); });
}

// Shows the stored record at once and asks the key store afterwards. While reading_keys_ is true,
// a false has_session_ means "not known yet", not "no session".
void VXMTelvarinAccount::reloadInBackground() {
  current_.reset();
  if (std::optional<std::string> stored = accountDefaults().string(kAccountModelRecordKey)) current_ = decodeAccount(*stored);
  has_session_ = has_manage_link_ = false;
  opening_manage_ = session_ended_ = loading_profile_ = working_ = false;
  profile_.reset();
  problem_.reset();
  reading_keys_ = true;
  // Each reload, sign-in and forgetting raises the generation, and answers carry the number they
  // started with. If this read starts as 5 and a sign-out makes it 6, its late answer sees 5
  // against 6 and returns, so it cannot bring the old session back.
  const std::uint64_t generation = ++session_generation_;
  onKeyStoreQueue([generation]() -> std::function<void()> {
    // Only whether the items are there leaves this thread, never their text.
    const bool session = readKeychainItem(SessionItem::refreshToken).has_value();
    const bool manage = readKeychainItem(SessionItem::manageUrl).has_value();
    return [generation, session, manage] {
      VXMTelvarinAccount& self = VXMTelvarinAccount::shared();
      if (self.session_generation_ != generation) return;
      self.reading_keys_ = false;
      self.has_session_ = session;
      self.has_manage_link_ = manage;
    };
  });
  Q_EMIT changed();
}

// Runs work on the key store thread and the function it returns on the main queue. Work must
// therefore leave the members alone and hand its results to the returned function, which may
// change them. key_store_calls_ counts calls from here until that second half begins.
void VXMTelvarinAccount::onKeyStoreQueue(std::function<std::function<void()>()> work) {
  ++key_store_calls_;
  accountModelKeyStoreQueue().async([work = std::move(work)] {
    std::function<void()> then;
    try {
      then = work();
    } catch (const std::exception& e) {
      // An exception leaves then empty: the second half is skipped, but the count still goes down
      // and changed() is still emitted.
      accountLog(std::string("Keychain — ") + e.what());
    }
    platform::MainQueue::shared().post([then = std::move(then)] {
      VXMTelvarinAccount& self = VXMTelvarinAccount::shared();
      --self.key_store_calls_;
      if (then) then();
      Q_EMIT self.changed();
    });
  });
}

// The blocking counterpart of reloadInBackground: the key store is read on the calling thread, so
// both flags are final on return. Raising the generation first makes answers still under way from
// earlier calls count as outdated.
void VXMTelvarinAccount::reload() {
  ++session_generation_;
  reading_keys_ = false;
  current_.reset();
  if (std::optional<std::string> stored = accountDefaults().string(kAccountModelRecordKey)) current_ = decodeAccount(*stored);
  has_session_ = readKeychainItem(SessionItem::refreshToken).has_value();
  has_manage_link_ = readKeychainItem(SessionItem::manageUrl).has_value();
  opening_manage_ = session_ended_ = loading_profile_ = working_ = false;
  profile_.reset();
  problem_.reset();
  Q_EMIT changed();
}

void VXMTelvarinAccount::setProblem(std::optional<std::string> problem) {
  problem_ = std::move(problem);
  Q_EMIT changed();
}

std::string VXMTelvarinAccount::methodLabel() const {
  if (!current_) return {};
  switch (current_->provider) {
    case Provider::apple: return "Signed in with Apple";
    case Provider::google: return "Signed in with Google";
    case Provider::microsoft: return "Signed in with Microsoft";
    case Provider::email: return "Signed in with email";
  }
  return {};
}

// Prefers the name, then the email, then the way of signing in; without an account the result is
// empty.
std::string VXMTelvarinAccount::displayLabel() const {
  if (current_ && current_->displayName) return *current_->displayName;
  if (current_ && current_->email) return *current_->email;
  return methodLabel();
}

std::string VXMTelvarinAccount::signInAgainLabel() const {
  return methodLabel() + " — sign in again to connect this computer.";
}

// The creation date from the service describes the account itself, so it goes before the local
// sign-in time, which stands in until a profile with that date has been read.
std::optional<AccountTime> VXMTelvarinAccount::memberSince() const {
  if (profile_ && profile_->account && profile_->account->createdAt) return profile_->account->createdAt;
  if (current_) return current_->signedInAt;
  return std::nullopt;
}

std::string VXMTelvarinAccount::problemText(int status) {
  if (status == 429) return "Too many attempts. Please try again in a few minutes.";
  return "Something went wrong. Please try again later.";
}

void VXMTelvarinAccount::storeCurrentAccount() {
  if (!current_) return;
  accountDefaults().set_string(kAccountModelRecordKey, encodeAccount(*current_));
}

// Memory is cleared at once, while the key store removal is queued. Because that queue keeps its
// order, tokens from a sign-in asked for earlier are written first and then removed here. working_
// and session_ended_ are left alone; callers set them as their case needs.
void VXMTelvarinAccount::forgetLocalAccount() {
  ++session_generation_;
  reading_keys_ = false;
  onKeyStoreQueue([]() -> std::function<void()> {
    clearSessionItems();
    return {};
  });
  has_session_ = false;
  has_manage_link_ = false;
  profile_.reset();
  current_.reset();
  accountDefaults().remove(kAccountModelRecordKey);
  VXMNewsletterSignup::shared().resetSignIn();
  Q_EMIT changed();
}

void VXMTelvarinAccount::endSessionByService() {
  // Must be read before forgetLocalAccount clears current_. The "session ended" state is then
  // raised only when there was an account to lose.
  const bool known = current_.has_value();
  forgetLocalAccount();
  session_ended_ = known;
  accountLog("session ended by the service — sign in again");
  Q_EMIT changed();
}

// Both ids have to be present: two Apple records without an id do not count as the same account.
bool VXMTelvarinAccount::isSameAppleAccount(const Account& a, const Account& b) {
  return a.provider == Provider::apple && b.provider == Provider::apple && a.appleUserID && b.appleUserID &&
         *a.appleUserID == *b.appleUserID;
}

// Merges three sources, later ones winning: the new sign-in record, with gaps filled from the
// previous record of the same Apple account, then the service's own account data. Memory and the
// defaults are updated at once; the tokens follow through the key store queue.
void VXMTelvarinAccount::adoptSignIn(SignIn in) {
  Account record = std::move(in.record);
  // Worked out before current_ is replaced. It also decides further down whether the old account
  // link may stay.
  const bool sameApple = current_ && isSameAppleAccount(*current_, record);
  if (sameApple) {
    // Apple hands over name and email only when an app is first authorised, so a repeated sign-in
    // usually lacks them. Without these lines the known values would be lost.
    if (!record.displayName) record.displayName = current_->displayName;
    if (!record.email) record.email = current_->email;
    if (!in.server) {
      record.accountID = current_->accountID;
      record.method = current_->method;
      record.relay = current_->relay;
    }
  }
  if (in.server) {
    record.accountID = in.server->id;
    record.method = in.server->method;
    // Only true is kept; false and absent both become no value, as in applyProfile. That way the
    // two forms do not make equal accounts compare as different.
    record.relay = in.server->relay == true ? std::optional<bool>(true) : std::nullopt;
    // A blank name or email from the service does not overwrite a value already known.
    if (in.server->name && !accountModelTrim(*in.server->name).empty()) record.displayName = accountModelTrim(*in.server->name);
    if (in.server->email && !accountModelTrim(*in.server->email).empty()) record.email = accountModelTrim(*in.server->email);
  }
  accountModelTrimField(record.displayName);
  accountModelTrimField(record.email);
  current_ = record;
  storeCurrentAccount();
  const std::uint64_t generation = ++session_generation_;
  // The session and the link go into the key store on its queue; until it
  // answered, whether a session is held is not known.
  reading_keys_ = true;
  has_session_ = false;
  session_ended_ = false;
  problem_.reset();
  profile_.reset();
  std::string line = "signed in with " + std::string(providerText(record.provider));
  if (record.accountID) line += " — server account";
  onKeyStoreQueue([generation, line, session = std::move(in.session), manage = std::move(in.manageUrl),
                   keepLink = sameApple]() -> std::function<void()> {
    bool kept = false;
    if (session) {
      // Both saves are tried before the results are combined, and the session counts as held only
      // if both succeeded.
      const bool r = saveKeychainItem(session->second, SessionItem::refreshToken);
      const bool a = saveKeychainItem(session->first, SessionItem::accessToken);
      kept = r && a;
    } else {
      // A sign-in without a session must not leave the previous account's tokens behind, as they
      // would be taken for this one's at the next reload.
      deleteKeychainItem(SessionItem::accessToken);
      deleteKeychainItem(SessionItem::refreshToken);
    }
    std::optional<bool> link;  // the link's new state; none: unchanged
    if (manage) {
      link = saveKeychainItem(*manage, SessionItem::manageUrl);
    } else if (!keepLink) {
      // Without a new link, the old one goes unless the same Apple account signed in again; in
      // that case link stays unset and has_manage_link_ keeps its value.
      deleteKeychainItem(SessionItem::manageUrl);
      link = false;
    }
    return [generation, line, kept, link, told = manage.has_value()] {
      VXMTelvarinAccount& self = VXMTelvarinAccount::shared();
      if (self.session_generation_ != generation) return;
      self.reading_keys_ = false;
      self.has_session_ = kept;
      if (link) self.has_manage_link_ = *link;
      accountLog(line + (kept ? ", session in the Keychain" : ", NO session") +
                 (told ? ", account link in the Keychain" : ""));
      // Has to come after has_session_ is set, since loadProfile returns at once without a
      // session.
      if (kept) self.loadProfile();
    };
  });
  Q_EMIT changed();
}

void VXMTelvarinAccount::loadProfile() {
  // One read at a time: a second call while one is running does nothing, and the flag is cleared
  // on every path of the completion.
  if (!has_session_ || loading_profile_) return;
  loading_profile_ = true;
  Q_EMIT changed();
  runAuthorized("GET", "account/me", std::nullopt, [this](AuthorizedOutcome out) {
    if (out.error) {
      // Reading the profile is background work, so a failure is passed on as not user-facing and
      // leaves problem_ as it was.
      reportError(out.error, "GET /account/me", false);
    } else if (out.reply.status == 200 && nlohmann::json::parse(out.reply.body, nullptr, false).is_object()) {
      applyProfile(out.reply.body, out.deviceID);
    } else {
      accountLog("GET /account/me → HTTP " + std::to_string(out.reply.status) + " (" + serviceErrorCode(out.reply.body) + ")");
    }
    loading_profile_ = false;
    Q_EMIT changed();
  }, true);
}

// Expects text already known to be a JSON object. thisDevice is the device id that came with the
// reply, used to mark the current entry.
void VXMTelvarinAccount::applyProfile(std::string_view jsonObject, const std::optional<std::string>& thisDevice) {
  profile_ = readProfile(jsonObject, thisDevice);
  const nlohmann::json o = nlohmann::json::parse(jsonObject, nullptr, false);
  if (auto link = o.is_object() ? accountModelText(o, "manageUrl") : std::nullopt; link && accountModelHTTPSWithHost(*link)) {
    // The generation is only read here, not raised, because a new link does not change the
    // session. A sign-out meanwhile makes the answer outdated, and its queued removal runs after
    // this save.
    const std::uint64_t generation = session_generation_;
    onKeyStoreQueue([generation, link = *link]() -> std::function<void()> {
      const bool kept = saveKeychainItem(link, SessionItem::manageUrl);
      return [generation, kept] {
        VXMTelvarinAccount& self = VXMTelvarinAccount::shared();
        if (self.session_generation_ == generation) self.has_manage_link_ = kept;
      };
    });
  }
  if (current_ && profile_->account) {
    Account copy = *current_;
    const ServerAccount& s = *profile_->account;
    copy.accountID = s.id;
    copy.relay = s.relay == true ? std::optional<bool>(true) : std::nullopt;
    if (s.name && !accountModelTrim(*s.name).empty()) copy.displayName = accountModelTrim(*s.name);
    if (s.email && !accountModelTrim(*s.email).empty()) copy.email = accountModelTrim(*s.email);
    // Profiles are read often and seldom change the record, so the defaults are written only when
    // a field differs.
    if (!(copy == *current_)) {
      current_ = copy;
      storeCurrentAccount();
    }
  }
  accountLog("profile read — " + std::to_string(profile_->apps.size()) + " apps, " +
             std::to_string(profile_->devices.size()) + " devices, email " + (profile_->emailGeneral ? "on" : "off"));
  Q_EMIT changed();
}

// Rethrows the stored exception to sort it by type. The pointer must not be null, as rethrowing a
// null one is undefined; callers test out.error first. A network failure sets its own text without
// a log line, and session errors of other kinds than network and http do neither.
void VXMTelvarinAccount::reportError(std::exception_ptr error, const std::string& label, bool userFacing) {
  using Kind = VXMTelvarinSessionError::Kind;
  try {
    std::rethrow_exception(error);
  } catch (const VXMTelvarinSessionError& e) {
    if (e.kind == Kind::network) {
      if (userFacing) problem_ = "Can’t reach the server. Check your connection and try again.";
    } else if (e.kind == Kind::http) {
      if (userFacing) problem_ = problemText(e.status);
      accountLog(label + " — HTTP " + std::to_string(e.status) + " (" + e.code + ")");
    }
  } catch (const std::exception& e) {
    if (userFacing) problem_ = "Something went wrong. Please try again later.";
    accountLog(label + " — " + e.what());
  } catch (...) {
    if (userFacing) problem_ = "Something went wrong. Please try again later.";
    accountLog(label + " — unknown error");
  }
  Q_EMIT changed();
}

// ---- operations ----

void VXMTelvarinAccount::setEmailGeneral(bool on) {
  // The nested braces build an object, so true gives {"email":{"general":true}} and names only the
  // setting to change.
  patchMe(nlohmann::json{{"email", {{"general", on}}}}.dump(), "email.general");
}

void VXMTelvarinAccount::patchMe(const std::string& body, const std::string& label) {
  if (!has_session_) return;
  problem_.reset();
  working_ = true;
  Q_EMIT changed();
  runAuthorized("PATCH", "account/me", body, [this, label](AuthorizedOutcome out) {
    if (out.error) {
      reportError(out.error, "PATCH /account/me", true);
    } else if (out.reply.status == 409 && serviceErrorCode(out.reply.body) == "email_blocked") {
      problem_ = "Emails can’t be sent to this address.";
      accountLog("PATCH /account/me (" + label + ") → 409 email_blocked");
      // The refused change leaves profile_ as it was; reading it again brings back what the
      // service now holds.
      loadProfile();
    } else if (out.reply.status == 200) {
      if (nlohmann::json::parse(out.reply.body, nullptr, false).is_object()) applyProfile(out.reply.body, out.deviceID);
      accountLog("PATCH /account/me (" + label + ") → 200");
    } else {
      problem_ = problemText(out.reply.status);
      accountLog("PATCH /account/me (" + label + ") → HTTP " + std::to_string(out.reply.status) + " (" +
                 serviceErrorCode(out.reply.body) + ")");
      loadProfile();
    }
    working_ = false;
    Q_EMIT changed();
  }, true);
}

void VXMTelvarinAccount::removeDevice(const std::string& id) {
  if (!has_session_ || working_) return;
  problem_.reset();
  working_ = true;
  Q_EMIT changed();
  // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb" and cannot address
  // another resource.
  QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(id));
  const std::string path = "account/devices/" + (encoded.isEmpty() ? id : encoded.toStdString());
  runAuthorized("DELETE", path, std::nullopt, [this, id](AuthorizedOutcome out) {
    if (out.error) {
      reportError(out.error, "DELETE /account/devices", true);
    } else {
      const int status = out.reply.status;
      accountLog("DELETE /account/devices/… → HTTP " + std::to_string(status) +
                 (status != 200 ? " (" + serviceErrorCode(out.reply.body) + ")" : std::string()));
      // 404 means the device is already gone, which is the wanted outcome, so it is handled like
      // 200.
      if (status == 200 || status == 404) {
        // Removing this very device takes its session with it, so the local account is forgotten
        // instead of reading the profile again.
        if (out.deviceID && QString::fromStdString(id).compare(QString::fromStdString(*out.deviceID), Qt::CaseInsensitive) == 0) {
          forgetLocalAccount();
        } else {
          // The entry leaves the list at once, so it does not linger until the reload below has
          // answered.
          if (profile_)
            std::erase_if(profile_->devices, [&](const Profile::Device& d) { return d.id == id; });
          loadProfile();
        }
      } else {
        problem_ = problemText(status);
        loadProfile();
      }
    }
    working_ = false;
    Q_EMIT changed();
  }, true);
}

// The service is told when there is a session, but its answer decides nothing: even after an error
// the account is forgotten here, so signing out also works offline.
void VXMTelvarinAccount::signOut() {
  if (working_) return;
  if (!has_session_) {
    forgetLocalAccount();
    accountLog("sign out (no session) — account forgotten on this Mac");
    return;
  }
  working_ = true;
  problem_.reset();
  Q_EMIT changed();
  runAuthorized("POST", "account/session/signout", std::string("{}"), [this](AuthorizedOutcome out) {
    if (out.error)
      accountLog("sign out — no answer from the service, forgotten anyway");
    else
      accountLog("POST /account/session/signout → HTTP " + std::to_string(out.reply.status));
    // The service may have ended the session while the request ran, and then nothing is left to
    // forget.
    if (has_session_ || current_) forgetLocalAccount();
    // Such an ending may have set the flag; a sign-out the user asked for must not be shown as a
    // session that was cut off.
    session_ended_ = false;
    accountLog("sign out — account and session forgotten on this Mac");
    working_ = false;
    Q_EMIT changed();
  });
}

void VXMTelvarinAccount::signOutAll() {
  sendEndingRequest("POST", "account/session/signout-all", std::string("{}"),
                    [](int status, const std::string&) { return status == 200; }, "signed out of all devices");
}

void VXMTelvarinAccount::deleteAccount() {
  sendEndingRequest(
      "DELETE", "account", std::nullopt,
      [](int status, const std::string& body) {
        // A status of 200 is not enough: the body must also say "deleted": true. A 200 with
        // {"deleted": false} or unreadable text keeps the local account and sets a problem text.
        if (status != 200) return false;
        const nlohmann::json o = nlohmann::json::parse(body, nullptr, false);
        if (!o.is_object()) return false;
        auto it = o.find("deleted");
        return it != o.end() && it->is_boolean() && it->get<bool>();
      },
      "account deleted");
}

// Unlike signOut, local state is cleared only once accept approves the reply. On a failure the
// account stays, so the user sees the problem and can try again.
void VXMTelvarinAccount::sendEndingRequest(std::string method, std::string path, std::optional<std::string> body,
                                           std::function<bool(int, const std::string&)> accept, std::string label) {
  if (!has_session_ || working_) return;
  working_ = true;
  problem_.reset();
  Q_EMIT changed();
  const std::string where = method + " /" + path;
  runAuthorized(method, path, body, [this, where, accept, label](AuthorizedOutcome out) {
    if (out.error) {
      reportError(out.error, where, true);
    } else if (accept(out.reply.status, out.reply.body)) {
      forgetLocalAccount();
      session_ended_ = false;
      accountLog(where + " → 200 — " + label + ", local state cleared");
    } else {
      problem_ = problemText(out.reply.status);
      accountLog(where + " → HTTP " + std::to_string(out.reply.status) + " (" + serviceErrorCode(out.reply.body) + ")");
    }
    working_ = false;
    Q_EMIT changed();
  });
}

void VXMTelvarinAccount::openURL(const std::string& url) {
  if (open_url_) open_url_(url);
}

// Opens the first that is available: the stored link, the profile's accountUrl, then fallback.
// opening_manage_ turns away further calls until the main queue has finished this one.
void VXMTelvarinAccount::openManagePage(const std::optional<std::string>& fallback) {
  if (opening_manage_) return;
  const std::optional<std::string> target = profile_ && profile_->accountUrl ? profile_->accountUrl : fallback;
  opening_manage_ = true;
  Q_EMIT changed();
  // The link is read from the key store, checked and, when revoked, removed
  // on a worker (the keyring may take long to answer); what it found comes
  // back on the main queue. A change of the session meanwhile (a sign-out, a
  // sign-in) keeps its own idea of the link.
  const std::uint64_t generation = session_generation_;
  // none and revoked both lead to the target address and clear has_manage_link_; only open uses
  // the stored link.
  enum class Found { none, revoked, open };
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([this, generation, target] {
    std::optional<std::string> link = readKeychainItem(SessionItem::manageUrl);
    // A stored text that is no valid URL is treated like a missing link.
    if (link && !QUrl(QString::fromStdString(*link), QUrl::StrictMode).isValid()) link.reset();
    Found found = Found::none;
    std::string line;
    if (link) {
      found = Found::open;
      try {
        const HTTPReply reply = sendAbsolute("HEAD", *link, 10);
        // 410 (Gone) is the one answer that counts as revoked. A 500 or a failed request says
        // nothing certain about the link, so it is logged and the link is opened all the same.
        if (reply.status == 410) {
          deleteKeychainItem(SessionItem::manageUrl);
          found = Found::revoked;
          line = "manageUrl revoked";
        } else if (reply.status != 200 && reply.status != 0) {
          line = "manageUrl — HEAD → HTTP " + std::to_string(reply.status) + ", opened anyway";
        }
      } catch (const std::exception& e) {
        line = "manageUrl — HEAD without answer (" + std::string(e.what()) + "), opened anyway";
      }
    }
    platform::MainQueue::shared().post([this, generation, target, found, line, link] {
      opening_manage_ = false;
      if (!line.empty()) accountLog(line);
      // Compares generations so that a link stored by a newer sign-in is not marked as missing
      // because of what was found for the earlier one.
      if (found != Found::open && session_generation_ == generation) has_manage_link_ = false;
      if (found == Found::open)
        openURL(*link);
      else if (target)
        openURL(*target);
      Q_EMIT changed();
    });
  });
}

}  // namespace vxm::account

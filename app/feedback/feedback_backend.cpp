/*
 * Supplies what the feedback services need to reach their backend: the checked address, request
 * headers, ingest key, device id and facts about the build and system. Most values come from the
 * user defaults, and the ingest key belongs in the key store. A key still in the defaults is moved
 * in stages: its value is captured first, ingestKeyFromStore may then run on a worker, and the old
 * entry is removed in a main-queue task. backendHeaders leaves the key blank so that
 * feedbackFillIngestKey can do the slow lookup later.
 */
#include "app/feedback/feedback_backend.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/core/main_queue.h"
#include "platform/net/http_request.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/app_info.h"
#include "platform/tolvendi/text.h"

// Constants of the build: its channel and where its source lives.
#ifndef VXM_BUILD_CHANNEL
#define VXM_BUILD_CHANNEL "dev"
#endif
#ifndef VXM_SOURCE_REPOSITORY
#define VXM_SOURCE_REPOSITORY ""
#endif

namespace {

constexpr const char* kFeedbackEndpointKey = "VXMFeedbackEndpoint";
constexpr const char* kFeedbackIngestKeyDefault = "VXMFeedbackIngestKey";
constexpr const char* kFeedbackSendLogsKey = "VXMSendDiagnosticLogs";

std::mutex& feedbackKeyMutex() {
  static std::mutex m;
  return m;
}

// Not owned: an installed store has to outlive its use here. Null selects the application's own
// store.
platform::KeyStore*& feedbackInstalledKeys() {
  static platform::KeyStore* keys = nullptr;
  return keys;
}

}  // namespace

std::string feedbackEndpoint(const platform::UserDefaults& defaults) {
  return tolvendi::trim(defaults.string(kFeedbackEndpointKey).value_or(""));
}

std::string feedbackEndpoint() { return feedbackEndpoint(platform::UserDefaults::standard()); }

// Accepts https with any host, but plain http only for this machine, so that reports and the key
// do not cross a network unencrypted.
bool feedbackEndpointIsSafe(const std::string& endpoint) {
  const QUrl url(QString::fromStdString(endpoint), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  const QString host = url.host().toLower();
  if (host == "localhost") return true;
  // QHostAddress parses literal addresses and resolves no names, so any host name other than
  // "localhost" gives a null address and is refused over http.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// An empty result means "do not send", and callers test for it. The path is appended as plain
// text, so it must bring its own leading slash.
std::string feedbackURL(const std::string& endpoint, std::string_view path) {
  if (endpoint.empty() || !feedbackEndpointIsSafe(endpoint)) return {};
  std::string url = endpoint + std::string(path);
  return vxmIsHTTPURL(url) ? url : std::string();
}

namespace {

// The key-store item, or the older value moved into it; reads no defaults.
// moved says the older value may leave the defaults (it is in the store, or
// the store holds a key of its own).
std::string ingestKeyFromStore(const std::optional<std::string>& old, platform::KeyStore& keys, bool& moved) {
  moved = false;
  // Held across both the lookup and the store's write, so two threads cannot both find the item
  // missing and move the key at once.
  std::lock_guard lock(feedbackKeyMutex());
  const platform::KeyStoreResult got = keys.get(kFeedbackKeyService, kFeedbackKeyAccount);
  if (got.ok()) {
    // The store's key wins; an older copy left in the defaults (a move whose
    // removal never ran) is never read again and leaves them.
    moved = old.has_value();
    return tolvendi::trim(got.secret);
  }
  // Only a definite "not found" allows the move. Any other failure says nothing about what the
  // store holds, so the older value stays in the defaults and this call yields no key.
  if (got.status != platform::KeyStoreStatus::not_found) return {};
  // A key an older version kept in the user defaults moves to the store.
  if (!old) return {};
  const std::string key = tolvendi::trim(*old);
  // If the store refuses the key, it is still returned for this request, and moved stays false so
  // that the next call tries again. A blank old value skips the write and simply leaves the
  // defaults.
  if (!key.empty() && !keys.set(kFeedbackKeyService, kFeedbackKeyAccount, "vxm feedback ingest key", key).ok())
    return key;
  moved = true;
  return key;
}

}  // namespace

// Reads and edits the defaults directly on the calling thread; the overload taking a
// FeedbackLegacyIngestKey is the one for workers.
std::string feedbackIngestKey(platform::UserDefaults& defaults, platform::KeyStore& keys) {
  bool moved = false;
  const std::string key = ingestKeyFromStore(defaults.string(kFeedbackIngestKeyDefault), keys, moved);
  if (moved) defaults.remove(kFeedbackIngestKeyDefault);
  return key;
}

// Captures the old value together with a weak owner, which later tells whether the defaults
// pointer may still be used.
FeedbackLegacyIngestKey feedbackLegacyIngestKey(platform::UserDefaults& defaults, std::weak_ptr<const void> owner) {
  return {defaults.string(kFeedbackIngestKeyDefault), &defaults, std::move(owner)};
}

FeedbackLegacyIngestKey feedbackStandardLegacyIngestKey() {
  // This static keeps the weak owner from expiring while the process runs, matching the use of the
  // standard defaults.
  static const std::shared_ptr<const void> always = std::make_shared<int>(0);
  return feedbackLegacyIngestKey(platform::UserDefaults::standard(), always);
}

std::string feedbackIngestKey(FeedbackLegacyIngestKey& legacy, platform::KeyStore& keys) {
  const std::string key = ingestKeyFromStore(legacy.value, keys, legacy.moved);
  if (legacy.moved && !legacy.owner.expired() && legacy.defaults) {
    // The task takes its own copy of legacy and tests the owner again, because the defaults may
    // have gone away between posting and running.
    platform::MainQueue::shared().post([legacy] {
      if (!legacy.owner.expired()) feedbackForgetLegacyIngestKey(*legacy.defaults, legacy);
    });
  }
  return key;
}

void feedbackForgetLegacyIngestKey(platform::UserDefaults& defaults, const FeedbackLegacyIngestKey& legacy) {
  // The value is compared once more, so a key written to the defaults after the capture is kept.
  if (legacy.moved && legacy.value && defaults.string(kFeedbackIngestKeyDefault) == legacy.value)
    defaults.remove(kFeedbackIngestKeyDefault);
}

std::string feedbackIngestKey() { return feedbackIngestKey(platform::UserDefaults::standard(), feedbackKeyStore()); }

platform::KeyStore& feedbackKeyStore() {
  if (platform::KeyStore* keys = feedbackInstalledKeys()) return *keys;
  return platform::application_key_store();
}

void vxmSetFeedbackKeyStore(platform::KeyStore* keys) { feedbackInstalledKeys() = keys; }

std::string feedbackDeviceId(platform::UserDefaults& defaults) {
  // An empty stored id counts as missing. The lookup goes from the current key to the older one
  // and then to a new upper-case UUID.
  if (std::optional<std::string> id = defaults.string("VXMDeviceId"); id && !id->empty()) return *id;
  std::string id = defaults.string("VXMFeedbackDeviceID").value_or("");
  if (id.empty()) id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  // The id is written under the current key before the older entry goes, and later calls then
  // return at the first test.
  defaults.set_string("VXMDeviceId", id);
  defaults.remove("VXMFeedbackDeviceID");
  return id;
}

std::string feedbackDeviceId() { return feedbackDeviceId(platform::UserDefaults::standard()); }

std::string appVersionString() {
  std::string version = tolvendi::TLBundle::main().releaseVersionNumber().value_or("");
  return version.empty() ? std::string("unknown") : version;
}

std::string osVersionString() {
  // A file that opens but gives no usable name does not end the search; the second path is tried
  // before the plain fallback.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    if (std::optional<std::string> name = tolvendi::os_release_pretty_name(text.str()); name && !name->empty())
      return *name;
  }
  return "Linux";
}

// Anything but exactly "dev" counts as a release, including an empty or unfamiliar setting.
std::string buildChannelOf(std::string_view setting) { return setting == "dev" ? "dev" : "release"; }

std::string buildChannel() { return buildChannelOf(VXM_BUILD_CHANNEL); }

std::string feedbackBundleIdentifier() {
  const std::string name = QGuiApplication::desktopFileName().toStdString();
  return name.empty() ? std::string(fallbackBundleIdentifier) : name;
}

std::string sourceRepositoryAddress() { return VXM_SOURCE_REPOSITORY; }

std::string feedbackHostName() {
  const std::string host = QSysInfo::machineHostName().toStdString();
  return host.empty() ? std::string("unknown") : host;
}

bool sendDiagnosticLogsEnabled(const platform::UserDefaults& defaults) {
  // A setting that was never stored counts as on.
  return defaults.boolean(kFeedbackSendLogsKey).value_or(true);
}

bool sendDiagnosticLogsEnabled() { return sendDiagnosticLogsEnabled(platform::UserDefaults::standard()); }

VXMHeaderList backendHeaders(const std::string& contentType, bool withKey, bool withDevice, bool withBundle) {
  VXMHeaderList headers;
  if (!contentType.empty()) headers.emplace_back("Content-Type", contentType);
  // A placeholder that keeps this function away from the key store; feedbackFillIngestKey must run
  // before the request is sent.
  if (withKey) headers.emplace_back("X-Api-Key", std::string());
  // May write to the user defaults, since asking for the id creates one when none exists.
  if (withDevice) headers.emplace_back("X-Device-Id", feedbackDeviceId());
  if (withBundle) headers.emplace_back("X-Bundle", feedbackBundleIdentifier());
  return headers;
}

void feedbackFillIngestKey(VXMHeaderList& headers, FeedbackLegacyIngestKey& legacy) {
  std::optional<std::string> key;
  for (auto& [name, value] : headers) {
    if (name != "X-Api-Key") continue;
    // The store is asked at most once, and not at all when the headers have no key entry. Without
    // a key the value stays empty but the header remains.
    if (!key) key = feedbackIngestKey(legacy, feedbackKeyStore());
    value = *key;
  }
}

// The values every request to the maker's feedback backend uses: its base
// address, the ingest key, this installation's id, the version texts, the
// build channel, the bundle identifier and the headers that carry them.
//
// Nothing is built in: the address is the user default "VXMFeedbackEndpoint"
// (empty by default, and then nothing leaves the machine) and the ingest key
// a key-store item. Each value is read afresh on every call. What reads the
// user defaults runs on the main thread, as the defaults are used; the key
// store may wait on the keyring, so a worker asks it with what the main thread
// read beforehand (feedbackLegacyIngestKey).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

// Where the ingest key is kept.
inline constexpr const char* kFeedbackKeyService = "com.qnl.doc.feedback";
inline constexpr const char* kFeedbackKeyAccount = "ingestKey";
// The bundle identifier when the desktop entry names none.
inline constexpr const char* fallbackBundleIdentifier = "vxm";
// The product's name in every report.
inline constexpr const char* kFeedbackAppName = "vxm";

// The trimmed "VXMFeedbackEndpoint"; empty when none is set.
std::string feedbackEndpoint(const platform::UserDefaults& defaults);
std::string feedbackEndpoint();
// Whether a key may travel to the address: https, or http to a loopback host
// (127.0.0.0/8, ::1, localhost). Anything else counts as misconfigured.
bool feedbackEndpointIsSafe(const std::string& endpoint);
// The address + "/report" (or "/health", ...) when the address is set, safe
// and forms a valid URL; empty otherwise.
std::string feedbackURL(const std::string& endpoint, std::string_view path);

// The ingest key: the key-store item (service "com.qnl.doc.feedback",
// account "ingestKey"), trimmed. A value an older version kept under
// "VXMFeedbackIngestKey" moves to the store at its first read (and stays in
// the defaults only when the store refuses it). Empty when none.
// Main thread only (it reads and may remove a user default).
std::string feedbackIngestKey(platform::UserDefaults& defaults, platform::KeyStore& keys);
std::string feedbackIngestKey();

// The ingest key for a worker, which reads no user defaults: the value an
// older version kept is read on the main thread beforehand
// (feedbackLegacyIngestKey), and when the worker moved it into the store
// (moved) it leaves the defaults on the main thread, only while they still
// hold that value: posted to the main queue by the worker when an owner was
// given (and is still alive then: it stands for the defaults' lifetime), else
// by the caller (feedbackForgetLegacyIngestKey).
struct FeedbackLegacyIngestKey {
  std::optional<std::string> value;          // "VXMFeedbackIngestKey" when set
  platform::UserDefaults* defaults = nullptr;  // where it is kept
  std::weak_ptr<const void> owner;
  bool moved = false;
};
FeedbackLegacyIngestKey feedbackLegacyIngestKey(platform::UserDefaults& defaults,
                                                std::weak_ptr<const void> owner = {});
// The standard store's, whose removal the worker posts (the store lives to exit).
FeedbackLegacyIngestKey feedbackStandardLegacyIngestKey();
std::string feedbackIngestKey(FeedbackLegacyIngestKey& legacy, platform::KeyStore& keys);
void feedbackForgetLegacyIngestKey(platform::UserDefaults& defaults, const FeedbackLegacyIngestKey& legacy);
// The key store the feedback service uses (tests install their own; null
// goes back to the process's store).
platform::KeyStore& feedbackKeyStore();
void vxmSetFeedbackKeyStore(platform::KeyStore* keys);

// "VXMDeviceId", else the value an earlier version kept under
// "VXMFeedbackDeviceID" (moved once), else a new upper-case UUID, stored.
std::string feedbackDeviceId(platform::UserDefaults& defaults);
std::string feedbackDeviceId();

// The application's version, "unknown" when the bundle constants hold none.
std::string appVersionString();
// The system's name: the os-release PRETTY_NAME ("Linux" when none).
std::string osVersionString();
// "dev" when the build setting VXM_BUILD_CHANNEL is "dev", else "release".
std::string buildChannel();
std::string buildChannelOf(std::string_view setting);
// The desktop entry's name, else fallbackBundleIdentifier.
std::string feedbackBundleIdentifier();
// The address of the source repository every report names (a build setting).
std::string sourceRepositoryAddress();
// The machine's host name, "unknown" when none.
std::string feedbackHostName();

// "VXMSendDiagnosticLogs", true when absent: automatic error reports.
bool sendDiagnosticLogsEnabled(const platform::UserDefaults& defaults);
bool sendDiagnosticLogsEnabled();

using VXMHeaderList = std::vector<std::pair<std::string, std::string>>;
// The headers of a backend request, in this order: Content-Type (when given),
// X-Api-Key (when withKey), X-Device-Id (when withDevice), X-Bundle (when
// withBundle). Main thread (it reads the defaults). X-Api-Key's value is left
// empty: the key store may wait on the keyring, so the request's worker fills
// it (feedbackFillIngestKey) with what this thread read of the defaults.
VXMHeaderList backendHeaders(const std::string& contentType, bool withKey, bool withDevice, bool withBundle);
// On a request's worker: sets every X-Api-Key header to the ingest key
// (feedbackIngestKey(legacy, feedbackKeyStore())); reads the store only when
// there is one.
void feedbackFillIngestKey(VXMHeaderList& headers, FeedbackLegacyIngestKey& legacy);

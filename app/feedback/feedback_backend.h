// The values every request to the maker's feedback backend uses: its base
// address, the ingest key, this installation's id, the version texts, the
// build channel, the bundle identifier and the headers that carry them.
//
// Nothing is built in: the address is the user default "VXMFeedbackEndpoint"
// (empty by default, and then nothing leaves the machine) and the ingest key
// a key-store item. Each value is read afresh on every call; safe from any
// thread (the key store and the defaults do their own locking).
#pragma once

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
std::string feedbackIngestKey(platform::UserDefaults& defaults, platform::KeyStore& keys);
std::string feedbackIngestKey();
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
// withBundle).
VXMHeaderList backendHeaders(const std::string& contentType, bool withKey, bool withDevice, bool withBundle);

// The maker's backend and the key checks the consoles share: the backend's
// address, ingest key and device id (user defaults; no address and no ingest
// key are built in, so without a configured address nothing leaves the
// machine), its one-shot "/ai" request, whether the chosen provider still
// needs a key, the hint that says so, and one line of a console transcript.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/feedback/feedback_backend.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ai_types.h"

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

// The backend's address, ingest key and device id are the feedback
// service's (app/feedback/feedback_backend.h).

// What a backend request carries.
struct VXMAIBackend {
  std::string endpoint, ingestKey, deviceId;
  // The ingest key an older version kept in the defaults, read with the rest.
  FeedbackLegacyIngestKey legacyIngestKey;
};
// The address, the device id and the older ingest key, read on the main
// thread before a request leaves; the ingest key is left empty.
// owner stands for the defaults' lifetime (see feedbackLegacyIngestKey).
VXMAIBackend vxmAIBackendSettings(platform::UserDefaults& defaults, std::weak_ptr<const void> owner = {});
// backend with the ingest key, which comes from the feedback key store: a
// call that may wait on a locked or stalled keyring, for a request's worker.
// It reads no user defaults. Nothing is read without an address (no request
// leaves then).
VXMAIBackend vxmAIBackendWithKey(VXMAIBackend backend);
// Both, on the main thread.
VXMAIBackend vxmAIBackend(platform::UserDefaults& defaults);

// The error of a backend request while no address is configured.
inline constexpr const char* kVXMAIBackendNotConfigured =
    "The built-in AI service is not configured (no service address). Add your own Anthropic, OpenAI or Gemini key "
    "in Settings \u25b8 AI.";

// The backend's "/ai" route (600 s, 3 attempts): the reply's "content".
// Throws VXMAIError with the backend's sentences (daily limit, not
// configured, "AI (<status>): ...") or badResponse.
std::string vxmBackendComplete(const std::string& model, const std::string& system, const std::string& user,
                               const std::vector<VXMAIAttachment>& attachments,
                               const std::optional<std::string>& purpose, bool customSystem,
                               const VXMAIBackend& backend, VXMAICancel* cancel = nullptr);

// The POST of body to the backend's route (600 s, 3 attempts, both headers);
// VXMAIError::api(not configured) without an address.
VXMAIReply vxmBackendPost(const VXMAIBackend& backend, const std::string& route, const nlohmann::json& body,
                          VXMAICancel* cancel = nullptr);

// The backend's error sentence for a reply that is not a usable 200:
// daily limit, not configured, else "AI (<status>): <code>" (with the
// congestion note for 429 and 5xx when congestion is set).
std::string vxmBackendErrorText(long status, const std::string& body, bool congestion = true);

// False for native; else true when the provider's key item holds no key.
// Asks the key store: a call for a worker (VXMAIKeyWatch keeps the answer).
bool aiNeedsKey(VXMAIPrefs::Provider provider, platform::KeyStore& keys);
// "Add your <label> API key in Settings ▸ AI to send".
std::string aiKeyHint(const platform::UserDefaults& defaults);
// The provider's label: "Claude (own key)", ..., "Native (server)".
std::string aiProviderLabel(VXMAIPrefs::Provider provider);

// One line of a console transcript; id is a fresh UUID per line.
struct VXMAIConsoleLine {
  enum class Role { user, assistant, error, info };
  std::string id;
  Role role = Role::info;
  std::string text;
  static VXMAIConsoleLine make(Role role, std::string text);
};

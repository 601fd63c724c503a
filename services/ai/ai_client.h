// The AI provider wire: the retrying send of every request with a body, the
// network-error sentences, the JSON POST with its status handling, the user
// content builders of the three providers, their reply readers and the
// one-shot completion (the maker's backend is handed the native provider).
//
// Every call blocks its thread (run it off the main thread); a VXMAICancel
// given to it ends the transfer or the back-off wait at once. Plain C++ over
// the curl request layer (http_request.h).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/http_request.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ai_types.h"

namespace platform {
class UserDefaults;
}

// URL-loading codes of the transport failures the wire tells apart.
enum VXMURLErrorCode : int {
  kVXMURLUnknown = -1,
  kVXMURLCancelled = -999,
  kVXMURLBadURL = -1000,
  kVXMURLTimedOut = -1001,
  kVXMURLCannotFindHost = -1003,
  kVXMURLCannotConnectToHost = -1004,
  kVXMURLNetworkConnectionLost = -1005,
  kVXMURLDNSLookupFailed = -1006,
  kVXMURLNotConnectedToInternet = -1009,
  kVXMURLBadServerResponse = -1011,
  kVXMURLSecureConnectionFailed = -1200,
  kVXMURLCannotLoadFromNetwork = -2000,
};

// The largest reply body the wire reads (64 MiB); a longer one ends the
// request as a reply without usable content.
inline constexpr std::size_t kVXMAIMaxReplyBytes = std::size_t(64) << 20;

// The bytes, status and headers of the last attempt.
struct VXMAIReply {
  std::string body;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct VXMAIClient {
  // Sends request up to attempts times (at least 1): transient transport
  // failures and statuses (429, 5xx) are retried after 2 x 2^attempt s plus up
  // to 1 s of jitter, raised to a readable "Retry-After" (at most 60 s then).
  // Returns the last attempt's reply whatever its status. Throws VXMAIError
  // (the network sentence; badResponse for an answer that is not HTTP or a
  // body over the bound) or VXMAICancelled when cancelled during a wait.
  static VXMAIReply send(VXMHTTPRequest request, int attempts, VXMAICancel* cancel = nullptr);

  // True for a VXMURLError whose code is one of the eight transient ones.
  static bool isTransient(const std::exception& error);
  // The transport error of a failed transfer (kinds above).
  static VXMURLError urlError(const VXMHTTPResponse& response);
  // "Network error: could not reach <host> — <reason>. Check ..."; the plain
  // description for an error that is not a VXMURLError.
  static std::string networkErrorMessage(const std::exception& error, std::optional<std::string_view> url);

  // POST of body as JSON (600 s, 3 attempts): the reply object on status 200
  // (empty when the body is not an object), else VXMAIError::api
  // "AI (<status>): <detail>" with the congestion note for 429 and 5xx.
  static nlohmann::json postJSON(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                                 const nlohmann::json& body, VXMAICancel* cancel = nullptr);

  static nlohmann::json anthropicContent(const std::string& text, const std::vector<VXMAIAttachment>& attachments);
  static nlohmann::json openAIContent(const std::string& text, const std::vector<VXMAIAttachment>& attachments);
  static nlohmann::json geminiParts(const std::string& text, const std::vector<VXMAIAttachment>& attachments);

  // The reply text, or VXMAIError (truncation for Anthropic's max_tokens,
  // badResponse for no text).
  static std::string anthropicReplyText(const nlohmann::json& reply);
  static std::string openAIReplyText(const nlohmann::json& reply);
  static std::string geminiReplyText(const nlohmann::json& reply);

  // The provider's endpoint of a one-shot request (the model id is one
  // percent-encoded path segment for Gemini).
  static std::string completionURL(VXMAIPrefs::Provider provider, const std::string& model);
  // The body of a one-shot request.
  static nlohmann::json completionBody(VXMAIPrefs::Provider provider, const std::string& model,
                                       const std::string& system, const std::string& user,
                                       const std::vector<VXMAIAttachment>& attachments);

  // One system text, one user message and the attachments to provider; the
  // reply text (never empty) or VXMAIError. native goes to the maker's
  // backend with model "auto".
  // The request of complete for one of the three key providers with the model already resolved.
  static std::string completeWithModel(VXMAIPrefs::Provider provider, const std::string& key, const std::string& model,
                                       const std::string& system, const std::string& user,
                                       const std::vector<VXMAIAttachment>& attachments, VXMAICancel* cancel = nullptr);
  static std::string complete(VXMAIPrefs::Provider provider, const std::string& key, const std::string& system,
                              const std::string& user, const std::vector<VXMAIAttachment>& attachments,
                              platform::UserDefaults& defaults, VXMAICancel* cancel = nullptr);
};

// How the retry waits sleep: seconds, the request's cancel flag (may be
// null); false when cancelled. Tests install one that records and returns.
using VXMAIRetrySleep = std::function<bool(double seconds, VXMAICancel* cancel)>;
void vxmSetAIRetrySleep(VXMAIRetrySleep sleep);  // empty restores the real sleep
// The jitter of a retry wait, uniform in [0, 1]; tests fix it.
void vxmSetAIRetryJitter(std::function<double()> jitter);  // empty restores the random one

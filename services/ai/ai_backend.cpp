/*
 * Sends AI requests to the configured backend and turns its failures into sentences for the user.
 * Settings are gathered in two steps, so that the user defaults are read on one thread and the key
 * store, which may block, on another; vxmAIBackend does both at once. vxmBackendComplete builds
 * the "/ai" body, posts it through vxmBackendPost and passes any status other than 200 to
 * vxmBackendErrorText. An empty endpoint stops the work early: no key is looked up and no request
 * is sent.
 */
#include "services/ai/ai_backend.h"

#include <QUuid>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/net/http_request.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ai_client.h"

namespace {

std::string aiBackendUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

}  // namespace

VXMAIBackend vxmAIBackendSettings(platform::UserDefaults& defaults, std::weak_ptr<const void> owner) {
  // Filled by position: the empty second value is ingestKey, which vxmAIBackendWithKey sets later.
  // Reordering the struct's fields would silently mix up these strings.
  return {feedbackEndpoint(defaults), {}, feedbackDeviceId(defaults), feedbackLegacyIngestKey(defaults, std::move(owner))};
}

VXMAIBackend vxmAIBackendWithKey(VXMAIBackend backend) {
  if (!backend.endpoint.empty()) backend.ingestKey = feedbackIngestKey(backend.legacyIngestKey, feedbackKeyStore());
  return backend;
}

VXMAIBackend vxmAIBackend(platform::UserDefaults& defaults) {
  VXMAIBackend backend = vxmAIBackendSettings(defaults);
  if (!backend.endpoint.empty()) backend.ingestKey = feedbackIngestKey(defaults, feedbackKeyStore());
  return backend;
}

std::string vxmBackendErrorText(long status, const std::string& body, bool congestion) {
  // A body that is not JSON, such as a proxy's HTML page, gives a discarded value here instead of
  // throwing, and error stays empty.
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  std::string error;
  if (reply.is_object()) {
    const auto e = reply.find("error");
    if (e != reply.end() && e->is_string()) error = e->get<std::string>();
  }
  // The code alone decides, whatever the status. {"error":"daily_limit","limit":20} reads "20
  // calls/day"; without an integer limit the sentence says 50.
  if (error == "daily_limit") {
    long long limit = 50;
    const auto l = reply.find("limit");
    if (l != reply.end() && l->is_number_integer()) limit = l->get<long long>();
    return "Daily AI limit reached (" + std::to_string(limit) + " calls/day). Try again tomorrow.";
  }
  if (error == "ai_not_configured")
    return "AI is not configured on the server (missing Anthropic/OpenAI key on Render for this model).";
  // Status 404 with the error "no_route" gives "AI (404): no_route". Status 503 with an unreadable
  // body gives "AI (503): HTTP 503", followed by the congestion note if that is asked for.
  std::string text = "AI (" + std::to_string(status) + "): " + (error.empty() ? "HTTP " + std::to_string(status) : error);
  if (congestion && (status == 429 || (status >= 500 && status <= 599)))
    text += " \u2014 temporary congestion upstream (already retried); try again in a moment";
  return text;
}

VXMAIReply vxmBackendPost(const VXMAIBackend& backend, const std::string& route, const nlohmann::json& body,
                          VXMAICancel* cancel) {
  if (backend.endpoint.empty()) throw VXMAIError::api(kVXMAIBackendNotConfigured);
  VXMHTTPRequest request;
  request.method = "POST";
  // Joined without a separator, so route must bring its own leading slash, as "/ai" does. The
  // check below looks at the joined address.
  request.url = backend.endpoint + route;
  if (!vxmIsHTTPURL(request.url)) throw VXMAIError::badResponse();
  request.timeoutSeconds = 600;
  request.headers = {{"Content-Type", "application/json"}};
  // The key header is left out when there is no key, while the device id is sent every time.
  if (!backend.ingestKey.empty()) request.headers.emplace_back("X-Api-Key", backend.ingestKey);
  request.headers.emplace_back("X-Device-Id", backend.deviceId);
  // dump() throws on strings that are not valid UTF-8, and that exception is not a VXMAIError.
  request.body = body.dump();
  return VXMAIClient::send(std::move(request), 3, cancel);
}

std::string vxmBackendComplete(const std::string& model, const std::string& system, const std::string& user,
                               const std::vector<VXMAIAttachment>& attachments,
                               const std::optional<std::string>& purpose, bool customSystem,
                               const VXMAIBackend& backend, VXMAICancel* cancel) {
  nlohmann::json body = {{"model", model}, {"system", system}, {"user", user}};
  // Optional members are added only when they apply: a false customSystem, an unset purpose or an
  // empty attachment list leaves its member out altogether.
  if (customSystem) body["system_custom"] = true;
  if (purpose) body["purpose"] = *purpose;
  if (!attachments.empty()) {
    nlohmann::json images = nlohmann::json::array();
    for (const VXMAIAttachment& a : attachments) images.push_back({{"mime", a.mediaType}, {"dataB64", a.base64}});
    body["images"] = std::move(images);
  }
  const VXMAIReply reply = vxmBackendPost(backend, "/ai", body, cancel);
  if (reply.status == 200) {
    const nlohmann::json parsed = nlohmann::json::parse(reply.body, nullptr, false);
    if (parsed.is_object()) {
      const auto content = parsed.find("content");
      // A 200 is not enough: {"content":""} or a content that is not a string ends in badResponse,
      // so callers never get an empty answer as a success.
      if (content != parsed.end() && content->is_string() && !content->get<std::string>().empty())
        return content->get<std::string>();
    }
    throw VXMAIError::badResponse();
  }
  throw VXMAIError::api(vxmBackendErrorText(reply.status, reply.body));
}

bool aiNeedsKey(VXMAIPrefs::Provider provider, platform::KeyStore& keys) {
  // Answered before the key store is touched, so the native provider cannot be held up by a locked
  // keyring.
  if (provider == VXMAIPrefs::Provider::native) return false;
  return !VXMAIPrefs::apiKey(keys, VXMAIPrefs::keyItem(provider)).has_value();
}

std::string aiProviderLabel(VXMAIPrefs::Provider provider) {
  switch (provider) {
    case VXMAIPrefs::Provider::claude: return "Claude (own key)";
    case VXMAIPrefs::Provider::openai: return "OpenAI (own key)";
    case VXMAIPrefs::Provider::gemini: return "Gemini (own key)";
    // Native leaves the switch without a label of its own and shares the final return, which also
    // covers a value outside the enum.
    case VXMAIPrefs::Provider::native: break;
  }
  return "Native (server)";
}

std::string aiKeyHint(const platform::UserDefaults& defaults) {
  return "Add your " + aiProviderLabel(VXMAIPrefs::provider(defaults)) + " API key in Settings \u25b8 AI to send";
}

VXMAIConsoleLine VXMAIConsoleLine::make(Role role, std::string text) {
  return {aiBackendUUID(), role, std::move(text)};
}

/*
 * Builds requests in the wire formats of three AI providers, sends them with retries and reads the
 * reply text back out. complete settles the model and hands the native provider to the backend;
 * for the others completeWithModel joins URL, body and key header, passes them through postJSON to
 * send, and gives the reply object to the matching reader. send sorts a failed transfer through
 * urlError and isTransient, which decide between a wait and a VXMAIError. The only state callers
 * can change is the pair of hooks for sleep and jitter, guarded by one mutex.
 */
#include "services/ai/ai_client.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/net/curl_library.h"
#include "services/ai/ai_backend.h"
#include "services/ai/ai_log.h"

namespace {

using Provider = VXMAIPrefs::Provider;

// A function-local static is built on first use, so the setters also work when called from another
// file's static initialiser. This one mutex guards both hooks below.
std::mutex& aiClientHookMutex() {
  static std::mutex m;
  return m;
}
VXMAIRetrySleep& aiClientSleepHook() {
  static VXMAIRetrySleep hook;
  return hook;
}
std::function<double()>& aiClientJitterHook() {
  static std::function<double()> hook;
  return hook;
}

// Waits before a retry and tells whether to go on; false means cancelled. An installed hook comes
// first, then the cancel object's own wait; without either the thread just sleeps and the answer
// is true.
bool aiClientSleep(double seconds, VXMAICancel* cancel) {
  // The hook is copied under the lock and called after its release. Calling it while locked would
  // hold up other requests that reach a retry, and would deadlock a hook that calls a setter.
  VXMAIRetrySleep hook;
  {
    std::lock_guard lock(aiClientHookMutex());
    hook = aiClientSleepHook();
  }
  if (hook) return hook(seconds, cancel);
  if (cancel) return cancel->waitFor(seconds);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return true;
}

double aiClientJitter() {
  std::function<double()> hook;
  {
    std::lock_guard lock(aiClientHookMutex());
    hook = aiClientJitterHook();
  }
  if (hook) return hook();
  // One engine per thread, so drawing a number needs no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // The distribution leaves out its upper bound, so the bound is the next double above 1.0 and 1.0
  // itself can come up.
  return std::uniform_real_distribution<double>(0.0, std::nextafter(1.0, 2.0))(engine);
}

const std::set<int>& aiClientTransientCodes() {
  // Codes worth another try. urlError produces five of them: host not found, cannot connect,
  // connection lost, timed out and secure connection failed. Offline, bad URL, cancelled and
  // unknown are absent, so send gives up on those at once.
  static const std::set<int> codes = {kVXMURLCannotFindHost,        kVXMURLDNSLookupFailed,
                                      kVXMURLCannotConnectToHost,   kVXMURLNetworkConnectionLost,
                                      kVXMURLTimedOut,              kVXMURLSecureConnectionFailed,
                                      kVXMURLCannotLoadFromNetwork, kVXMURLBadServerResponse};
  return codes;
}

bool aiClientTransientStatus(long status) { return status == 429 || (status >= 500 && status <= 599); }

// A "Retry-After" value read whole as a C-locale decimal number; none for
// anything else (an HTTP date) and for a number that is not finite.
std::optional<double> aiClientRetryAfter(const std::string& value) {
  if (value.empty()) return std::nullopt;
  // Made once and kept for the life of the process. Plain strtod follows the process locale, which
  // may expect a decimal comma.
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  char* end = nullptr;
  const double n = strtod_l(value.c_str(), &end, c);
  // The whole text must be consumed: "120" gives 120, while "120s" stops at the s and gives none.
  if (end == value.c_str() || *end != '\0') return std::nullopt;
  // strtod also accepts "inf" and "nan", which would otherwise reach the wait arithmetic.
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

// Picks the host out of a URL with curl's own parser, for messages and logs. Failures give an
// empty string, and the callers substitute their own wording.
std::string aiClientHost(std::string_view url) {
  if (!vxm::curl_opened(nullptr)) return {};  // the request reports the library missing
  CURLU* u = vxm::curl().url();
  std::string host;
  if (u && vxm::curl().url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    char* h = nullptr;
    if (vxm::curl().url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
    // curl allocated h, so curl has to free it. Like url_cleanup below, the call accepts null, so
    // the failure paths need no branch.
    vxm::curl().free(h);
  }
  vxm::curl().url_cleanup(u);
  return host;
}

// The phrases are worded to stand between the dash and the full stop of networkErrorMessage's
// sentence, hence no capital and no final point.
std::string aiClientReason(const VXMURLError& error) {
  switch (error.code()) {
    case kVXMURLCannotFindHost:
    case kVXMURLDNSLookupFailed: return "its hostname could not be resolved (DNS)";
    case kVXMURLCannotConnectToHost: return "the connection was refused";
    case kVXMURLNotConnectedToInternet: return "this computer appears to be offline";
    case kVXMURLNetworkConnectionLost: return "the connection was lost";
    case kVXMURLTimedOut: return "the request timed out";
    case kVXMURLSecureConnectionFailed: return "the secure connection failed";
    default: return error.what();
  }
}

// The error body's message: "error" -> "message", else "error" as a string.
std::optional<std::string> aiClientErrorDetail(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto error = body.find("error");
  if (error == body.end()) return std::nullopt;
  // An object without a string "message" falls through to the string test and fails it, so the
  // result is none. A body of {"error": "quota"} gives "quota".
  if (error->is_object()) {
    const auto message = error->find("message");
    if (message != error->end() && message->is_string()) return message->get<std::string>();
  }
  if (error->is_string()) return error->get<std::string>();
  return std::nullopt;
}

// Encodes byte by byte all but letters, digits and - . _ ~, so the text cannot open a new path
// segment or a query: "a/b" becomes "a%2Fb".
std::string aiClientPercentSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char shifted right by 4 would index kHex out of range.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

// Takes effect from the next wait; a wait already started keeps the hook it copied.
void vxmSetAIRetrySleep(VXMAIRetrySleep sleep) {
  std::lock_guard lock(aiClientHookMutex());
  aiClientSleepHook() = std::move(sleep);
}

void vxmSetAIRetryJitter(std::function<double()> jitter) {
  std::lock_guard lock(aiClientHookMutex());
  aiClientJitterHook() = std::move(jitter);
}

// Reduces curl's many results to the codes that decide on retries and wording. Cancellation is
// tested before the curl code, so it wins whatever curl reported.
VXMURLError VXMAIClient::urlError(const VXMHTTPResponse& response) {
  const std::string description = response.error.empty() ? "unknown network error" : response.error;
  if (response.cancelled) return VXMURLError(kVXMURLCancelled, "cancelled");
  switch (static_cast<CURLcode>(response.curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return VXMURLError(kVXMURLCannotFindHost, description);
    case CURLE_COULDNT_CONNECT:
      // The OS error separates a missing network from an endpoint that does not accept the
      // connection. send retries the second but not the first.
      if (response.osErrno == ENETUNREACH || response.osErrno == ENETDOWN)
        return VXMURLError(kVXMURLNotConnectedToInternet, description);
      return VXMURLError(kVXMURLCannotConnectToHost, description);
    case CURLE_OPERATION_TIMEDOUT: return VXMURLError(kVXMURLTimedOut, description);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED: return VXMURLError(kVXMURLSecureConnectionFailed, description);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return VXMURLError(kVXMURLNetworkConnectionLost, description);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return VXMURLError(kVXMURLBadURL, description);
    default: return VXMURLError(kVXMURLUnknown, description);
  }
}

bool VXMAIClient::isTransient(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for other exception types, which therefore count
  // as not transient.
  const auto* url = dynamic_cast<const VXMURLError*>(&error);
  return url && aiClientTransientCodes().count(url->code()) != 0;
}

std::string VXMAIClient::networkErrorMessage(const std::exception& error, std::optional<std::string_view> url) {
  const auto* urlError = dynamic_cast<const VXMURLError*>(&error);
  if (!urlError) return error.what();
  std::string host = url ? aiClientHost(*url) : std::string();
  if (host.empty()) host = "the AI endpoint";
  return "Network error: could not reach " + host + " \u2014 " + aiClientReason(*urlError) + ". " +
         "Check your internet connection, and any VPN, proxy or firewall that may block " + host +
         ", then try again.";
}

// Adjusts its own copy of the request once and then performs it unchanged on each attempt. The
// loop has no end condition; it leaves by return or throw, at the latest when attempt reaches
// attempts - 1. With 3 attempts, numbered 0 to 2, there are at most two waits.
VXMAIReply VXMAIClient::send(VXMHTTPRequest request, int attempts, VXMAICancel* cancel) {
  if (attempts < 1) attempts = 1;
  // 0 counts as no bound set, and a larger bound is lowered; a smaller one stays as the caller
  // asked.
  if (request.maxBodyBytes == 0 || request.maxBodyBytes > kVXMAIMaxReplyBytes) request.maxBodyBytes = kVXMAIMaxReplyBytes;
  if (cancel) request.cancel = cancel->flag();
  const std::string logHost = [&] {
    const std::string h = aiClientHost(request.url);
    return h.empty() ? std::string("?") : h;
  }();
  for (int attempt = 0;; ++attempt) {
    const VXMHTTPResponse response = vxmPerformHTTP(request);
    // These two answers are final, so they are sorted out before the retry logic.
    if (response.tooLarge) throw VXMAIError::badResponse();
    if (response.notHTTP) throw VXMAIError::badResponse();
    if (!response.reached) {
      const VXMURLError error = urlError(response);
      if (isTransient(error) && attempt < attempts - 1) {
        // Attempt 0 waits 2 to 3 seconds, attempt 1 waits 4 to 5. The jitter keeps clients that
        // failed together from coming back together.
        const double wait = 2.0 * std::pow(2.0, attempt) + aiClientJitter();
        vxmAILog(tolvendi::tlog_level::warning,
                 "[AIConsole] transport failure " + std::to_string(error.code()) + " reaching " + logHost +
                     " \u2014 retry " + std::to_string(attempt + 1) + "/" + std::to_string(attempts - 1) + " in " +
                     std::to_string(static_cast<long long>(wait)) + "s");
        if (!aiClientSleep(wait, cancel)) throw VXMAICancelled();
        continue;
      }
      throw VXMAIError::api(networkErrorMessage(error, request.url));
    }
    // The last attempt returns even a 429 or 5xx reply, so that postJSON can read the provider's
    // message from its body.
    if (!aiClientTransientStatus(response.status) || attempt == attempts - 1)
      return {response.body, response.status, response.headers};
    double wait = 2.0 * std::pow(2.0, attempt) + aiClientJitter();
    // With a wait of 2.4, a header of 10 gives 10, one of 0 leaves 2.4 and one of 600 is cut to
    // 60. Without a readable header the cap does not apply.
    if (const std::optional<double> after = aiClientRetryAfter(response.header("retry-after")))
      wait = std::min(std::max(wait, *after), 60.0);
    vxmAILog(tolvendi::tlog_level::warning,
             "[AIConsole] HTTP " + std::to_string(response.status) + " (transient) \u2014 retry " +
                 std::to_string(attempt + 1) + "/" + std::to_string(attempts - 1) + " in " +
                 std::to_string(static_cast<long long>(wait)) + "s");
    if (!aiClientSleep(wait, cancel)) throw VXMAICancelled();
  }
}

// One-shot and agent requests of the key providers both pass through here. Any status but 200
// becomes an exception, so a caller that gets a value can go straight to reading it.
nlohmann::json VXMAIClient::postJSON(const std::string& url,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     const nlohmann::json& body, VXMAICancel* cancel) {
  VXMHTTPRequest request;
  request.method = "POST";
  request.url = url;
  request.timeoutSeconds = 600;
  request.headers.emplace_back("Content-Type", "application/json");
  for (const auto& header : headers) request.headers.push_back(header);
  // dump needs valid UTF-8 in the strings and throws on anything else.
  request.body = body.dump();
  const VXMAIReply reply = send(std::move(request), 3, cancel);
  // The false turns parse exceptions off: broken text gives a discarded value, which is not an
  // object and becomes {} below. An error status with an HTML body is thus still reported by its
  // number.
  nlohmann::json parsed = nlohmann::json::parse(reply.body, nullptr, false);
  if (!parsed.is_object()) parsed = nlohmann::json::object();
  if (reply.status == 200) return parsed;
  const std::string status = std::to_string(reply.status);
  // A 401 with the message "bad key" reads "AI (401): bad key"; without a readable message it
  // reads "AI (401): HTTP 401".
  std::string text = "AI (" + status + "): " + aiClientErrorDetail(parsed).value_or("HTTP " + status);
  if (aiClientTransientStatus(reply.status))
    text += " \u2014 temporary congestion upstream (already retried); try again in a moment";
  throw VXMAIError::api(text);
}

// Without images the content is a plain string; with them it is a list that puts the images before
// the text.
nlohmann::json VXMAIClient::anthropicContent(const std::string& text, const std::vector<VXMAIAttachment>& attachments) {
  if (attachments.empty()) return text;
  nlohmann::json content = nlohmann::json::array();
  for (const VXMAIAttachment& a : attachments)
    content.push_back({{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", a.mediaType}, {"data", a.base64}}}});
  content.push_back({{"type", "text"}, {"text", text}});
  return content;
}

// Here the text comes first, and each image is packed into a data URL: type image/png and data
// AAAA give "data:image/png;base64,AAAA".
nlohmann::json VXMAIClient::openAIContent(const std::string& text, const std::vector<VXMAIAttachment>& attachments) {
  if (attachments.empty()) return text;
  nlohmann::json content = nlohmann::json::array();
  content.push_back({{"type", "text"}, {"text", text}});
  for (const VXMAIAttachment& a : attachments)
    content.push_back({{"type", "image_url"}, {"image_url", {{"url", "data:" + a.mediaType + ";base64," + a.base64}}}});
  return content;
}

// Gives a list even without images, because completionBody places it directly under "parts".
nlohmann::json VXMAIClient::geminiParts(const std::string& text, const std::vector<VXMAIAttachment>& attachments) {
  nlohmann::json parts = nlohmann::json::array();
  for (const VXMAIAttachment& a : attachments)
    parts.push_back({{"inline_data", {{"mime_type", a.mediaType}, {"data", a.base64}}}});
  parts.push_back({{"text", text}});
  return parts;
}

std::string VXMAIClient::anthropicReplyText(const nlohmann::json& reply) {
  // Tested before the text is gathered, so a cut-off reply ends as an error and not as half an
  // answer.
  const auto stop = reply.find("stop_reason");
  if (stop != reply.end() && stop->is_string() && *stop == "max_tokens")
    throw VXMAIError::api(
        "Reply truncated: the model hit its output limit (max_tokens). Try a simpler request or a smaller document.");
  std::string text;
  const auto content = reply.find("content");
  if (content != reply.end() && content->is_array())
    for (const nlohmann::json& block : *content) {
      // Blocks of another type or shape are skipped, and the text blocks are joined with nothing
      // between them.
      if (!block.is_object()) continue;
      const auto type = block.find("type");
      const auto piece = block.find("text");
      if (type != block.end() && type->is_string() && *type == "text" && piece != block.end() && piece->is_string())
        text += piece->get<std::string>();
    }
  if (text.empty()) throw VXMAIError::badResponse();
  return text;
}

std::string VXMAIClient::openAIReplyText(const nlohmann::json& reply) {
  const auto choices = reply.find("choices");
  // Just the first choice is read. Each level is type-checked before use, since a wrong-typed
  // access would throw the JSON library's exception and not VXMAIError.
  if (choices != reply.end() && choices->is_array() && !choices->empty() && choices->front().is_object()) {
    const nlohmann::json& first = choices->front();
    const auto message = first.find("message");
    if (message != first.end() && message->is_object()) {
      const auto content = message->find("content");
      if (content != message->end() && content->is_string() && !content->get<std::string>().empty())
        return content->get<std::string>();
    }
  }
  throw VXMAIError::badResponse();
}

std::string VXMAIClient::geminiReplyText(const nlohmann::json& reply) {
  std::string text;
  const auto candidates = reply.find("candidates");
  if (candidates != reply.end() && candidates->is_array() && !candidates->empty() && candidates->front().is_object()) {
    const nlohmann::json& first = candidates->front();
    const auto content = first.find("content");
    if (content != first.end() && content->is_object()) {
      const auto parts = content->find("parts");
      if (parts != content->end() && parts->is_array())
        for (const nlohmann::json& part : *parts) {
          // Parts without a string "text" are passed over, so a reply made up of those alone ends
          // as badResponse.
          if (!part.is_object()) continue;
          const auto piece = part.find("text");
          if (piece != part.end() && piece->is_string()) text += piece->get<std::string>();
        }
    }
  }
  if (text.empty()) throw VXMAIError::badResponse();
  return text;
}

// The model is part of the URL for Gemini alone; the other two carry it in the body. native yields
// an empty string.
std::string VXMAIClient::completionURL(Provider provider, const std::string& model) {
  const std::string base = vxmAIProviderBase(provider);
  switch (provider) {
    case Provider::claude: return base + "/v1/messages";
    case Provider::openai: return base + "/v1/chat/completions";
    case Provider::gemini: return base + "/v1beta/models/" + aiClientPercentSegment(model) + ":generateContent";
    case Provider::native: break;
  }
  return {};
}

// The formats differ in where the system text goes: a top-level field for claude, a leading
// message for openai, a system_instruction object for gemini. An empty system text is left out
// altogether.
nlohmann::json VXMAIClient::completionBody(Provider provider, const std::string& model, const std::string& system,
                                           const std::string& user, const std::vector<VXMAIAttachment>& attachments) {
  nlohmann::json body = nlohmann::json::object();
  switch (provider) {
    case Provider::claude:
      body["model"] = model;
      // When a reply reaches this limit, anthropicReplyText sees the stop reason max_tokens and
      // throws.
      body["max_tokens"] = 64000;
      // Naming json::array keeps the outer list an array; for bare nested braces the library
      // guesses between array and object.
      body["messages"] = nlohmann::json::array({{{"role", "user"}, {"content", anthropicContent(user, attachments)}}});
      if (!system.empty()) body["system"] = system;
      break;
    case Provider::openai: {
      body["model"] = model;
      nlohmann::json messages = nlohmann::json::array();
      if (!system.empty()) messages.push_back({{"role", "system"}, {"content", system}});
      messages.push_back({{"role", "user"}, {"content", openAIContent(user, attachments)}});
      body["messages"] = std::move(messages);
      break;
    }
    case Provider::gemini:
      body["contents"] = nlohmann::json::array({{{"parts", geminiParts(user, attachments)}}});
      if (!system.empty())
        body["system_instruction"] = {{"parts", nlohmann::json::array({{{"text", system}}})}};
      break;
    case Provider::native: break;
  }
  return body;
}

// Works out the model from the defaults and then shares completeWithModel with the console, which
// picks its model itself.
std::string VXMAIClient::complete(Provider provider, const std::string& key, const std::string& system,
                                  const std::string& user, const std::vector<VXMAIAttachment>& attachments,
                                  platform::UserDefaults& defaults, VXMAICancel* cancel) {
  const std::string model = VXMAIPrefs::resolveModel(provider, key, defaults, cancel);
  if (provider == Provider::native)
    return vxmBackendComplete("auto", system, user, attachments, std::nullopt, false, vxmAIBackend(defaults), cancel);
  return completeWithModel(provider, key, model, system, user, attachments, cancel);
}

std::string VXMAIClient::completeWithModel(Provider provider, const std::string& key, const std::string& model,
                                           const std::string& system, const std::string& user,
                                           const std::vector<VXMAIAttachment>& attachments, VXMAICancel* cancel) {
  std::vector<std::pair<std::string, std::string>> headers;
  switch (provider) {
    case Provider::claude: headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}}; break;
    case Provider::openai: headers = {{"Authorization", "Bearer " + key}}; break;
    case Provider::gemini: headers = {{"x-goog-api-key", key}}; break;
    case Provider::native: break;
  }
  // Failures leave as exceptions from postJSON, so the readers below see only the object of a
  // status 200 reply.
  const nlohmann::json reply =
      postJSON(completionURL(provider, model), headers, completionBody(provider, model, system, user, attachments), cancel);
  switch (provider) {
    case Provider::claude: return anthropicReplyText(reply);
    case Provider::openai: return openAIReplyText(reply);
    default: return geminiReplyText(reply);
  }
}

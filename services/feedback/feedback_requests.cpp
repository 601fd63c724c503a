/*
 * Turns a stored feedback report into an HTTP request, sends it and sorts the answer into
 * delivered, queued or permanently failed. outboxRequestBody reads one outbox file back and
 * chooses between a multipart and a JSON body; postReport takes such a body with its content type,
 * performs the transfer on a background queue and hands the outcome of classifyReply to the
 * completion. The request timeout is the one piece of shared state, kept in an atomic so that it
 * can be set from any thread.
 */
#include "services/feedback/feedback_requests.h"

#include <QUuid>
#include <atomic>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "platform/core/files.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "services/ai/http_request.h"
#include "services/feedback/feedback_backend.h"
#include "services/feedback/multipart_body.h"

namespace {

// Outbox files are written by the outbox itself; anything far beyond the
// largest report (a 20 MiB video in Base64) is not one of them.
constexpr std::uintmax_t kFeedbackMaxOutboxFile = 256u << 20;

// Gives the tail that a failure text gets from the server's own words: {"error":"bad key"} becomes
// " — bad key". Parsing runs without exceptions, so an HTML page, an empty body or an "error" that
// is not a string yields an empty tail and the caller's sentence stands alone.
std::string feedbackReplyDetail(const std::string& body) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return {};
  const auto error = reply.find("error");
  if (error == reply.end() || !error->is_string()) return {};
  return " \u2014 " + error->get<std::string>();
}

// Zero, the initial value, means that no override is set and postReport uses its default.
std::atomic<long>& feedbackRequestTimeout() {
  static std::atomic<long> seconds{0};
  return seconds;
}

}  // namespace

// Counts for reports posted afterwards, since postReport copies the value into each request. Zero
// or a negative number brings back the 75 seconds.
void vxmSetFeedbackRequestTimeout(long seconds) { feedbackRequestTimeout() = seconds; }

// The prefix plus 32 hex digits makes 47 characters, within the 70 that MIME allows for a
// boundary. Each call gives a new one, so a caller must use the same string for the body and its
// header.
std::string feedbackMultipartBoundary() {
  return "----vxmFeedback" + QUuid::createUuid().toString(QUuid::Id128).toUpper().toStdString();
}

// Gives nullopt when the file cannot be read, is not a JSON object, has no "payload" object or its
// multipart body cannot be built. A missing or non-numeric "id" is no failure: the request then
// keeps its default id.
std::optional<VXMFeedbackRequest> outboxRequestBody(const std::filesystem::path& file) {
  std::error_code ec;
  std::optional<std::string> text = platform::read_regular_file(file, kFeedbackMaxOutboxFile, ec);
  if (!text) return std::nullopt;
  const nlohmann::json stored = nlohmann::json::parse(*text, nullptr, false);
  // A report's file is as large as its attachments: only one copy at a time
  // beside the one being built.
  text.reset();
  if (!stored.is_object()) return std::nullopt;
  const auto payload = stored.find("payload");
  if (payload == stored.end() || !payload->is_object()) return std::nullopt;
  VXMFeedbackRequest request;
  if (const auto id = stored.find("id"); id != stored.end() && id->is_number()) request.id = id->get<double>();
  if (containsVideo(*payload)) {
    const std::string boundary = feedbackMultipartBoundary();
    std::optional<std::string> body = multipartBody(*payload, boundary);
    if (!body) return std::nullopt;
    request.body = std::move(*body);
    request.contentType = "multipart/form-data; boundary=" + boundary;
  } else {
    // Compact output with UTF-8 left unescaped; the replace handler substitutes U+FFFD for invalid
    // bytes where dump would otherwise throw.
    request.body = payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.contentType = "application/json";
  }
  return request;
}

// Conditions that may pass (no connection, 408, 429, 5xx) are queued, other non-2xx answers fail
// for good. With 503 the text is "the server is busy (HTTP 503) — will retry"; 404 matches no
// special case and ends at the last return. The reached tests come first because the status is
// read only for a response that arrived.
VXMFeedbackDelivery classifyReply(const VXMHTTPResponse& response) {
  if (!response.reached && !response.notHTTP)
    return VXMFeedbackDelivery::queued("network error \u2014 " +
                                       (response.error.empty() ? std::string("no connection") : response.error));
  if (!response.reached) return VXMFeedbackDelivery::queued("no response from the server");
  const long status = response.status;
  const std::string code = std::to_string(status);
  if (status >= 200 && status <= 299) return VXMFeedbackDelivery::delivered();
  if (status == 408 || (status >= 500 && status <= 599))
    return VXMFeedbackDelivery::queued("the server is busy (HTTP " + code + ") \u2014 will retry");
  if (status == 429) return VXMFeedbackDelivery::queued("too many reports in a short time \u2014 will retry (HTTP 429)");
  if (status == 401 || status == 403)
    return VXMFeedbackDelivery::failedPermanent("the server refused this app\u2019s key (HTTP " + code + ")" +
                                                feedbackReplyDetail(response.body));
  if (status == 413)
    return VXMFeedbackDelivery::failedPermanent("the attachments are too large for the server (HTTP 413)");
  if (status == 415)
    return VXMFeedbackDelivery::failedPermanent("the server does not accept this attachment type (HTTP 415)" +
                                                feedbackReplyDetail(response.body));
  return VXMFeedbackDelivery::failedPermanent("the server rejected the report (HTTP " + code + ")" +
                                              feedbackReplyDetail(response.body));
}

// Without a URL the completion runs before this returns, on the caller's thread; otherwise it runs
// later, on the main queue. An empty completion is allowed on both ways.
void postReport(std::string body, std::string contentType, std::function<void(VXMFeedbackDelivery)> completion) {
  const std::string url = feedbackURL(feedbackEndpoint(), "/report");
  if (url.empty()) {
    if (completion) completion(VXMFeedbackDelivery::failedPermanent(kFeedbackMisconfigured));
    return;
  }
  VXMHTTPRequest request;
  request.method = "POST";
  request.url = url;
  // Read once into a local, so the test and the value used agree even if another thread changes it
  // in between.
  const long timeout = feedbackRequestTimeout();
  request.timeoutSeconds = timeout > 0 ? timeout : 75;
  request.headers = backendHeaders(contentType, true, true, true);
  request.body = std::move(body);
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([request = std::move(request), completion = std::move(completion)]() mutable {
        VXMFeedbackDelivery outcome = classifyReply(vxmPerformHTTP(request));
        // The body can hold a whole video, so its memory is given up before the outcome waits for
        // its turn on the main queue.
        request.body.clear();
        request.body.shrink_to_fit();
        platform::MainQueue::shared().post([completion = std::move(completion), outcome = std::move(outcome)] {
          if (completion) completion(outcome);
        });
      });
}

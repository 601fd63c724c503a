// The HTTP exchange of the outbox with the feedback backend: a stored report
// turned into the body to send (JSON, or multipart with a video), the POST
// with the backend's headers, and the judgement of the reply.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct VXMHTTPResponse;

// The outcome of one report.
struct VXMFeedbackDelivery {
  enum class Kind { queued, failedPermanent, delivered };
  Kind kind = Kind::delivered;
  std::string reason;  // queued and failedPermanent

  static VXMFeedbackDelivery queued(std::string reason) { return {Kind::queued, std::move(reason)}; }
  static VXMFeedbackDelivery failedPermanent(std::string reason) {
    return {Kind::failedPermanent, std::move(reason)};
  }
  static VXMFeedbackDelivery delivered() { return {Kind::delivered, {}}; }
  bool operator==(const VXMFeedbackDelivery&) const = default;
};

// A stored report read for sending.
struct VXMFeedbackRequest {
  double id = 0;
  std::string body;
  std::string contentType;
};

inline constexpr const char* kFeedbackMisconfigured = "the endpoint is misconfigured";

// "----vxmFeedback" and a fresh UUID's 32 upper-case hexadecimal digits.
std::string feedbackMultipartBoundary();

// The request of one outbox file: none when the file cannot be read, holds
// no JSON object with a "payload" object, or its multipart body cannot be
// made. A missing or non-numeric "id" reads as 0.
std::optional<VXMFeedbackRequest> outboxRequestBody(const std::filesystem::path& file);

// The judgement of an answer (reached or not).
VXMFeedbackDelivery classifyReply(const VXMHTTPResponse& response);

// POSTs body to the endpoint's "/report" with Content-Type, X-Api-Key,
// X-Device-Id and X-Bundle (75 s). Without a usable endpoint (empty, not
// https, or http to a host that is not this machine) completion gets
// failedPermanent "the endpoint is misconfigured" before postReport returns;
// otherwise the transfer runs off the main thread and completion gets the
// judgement on the main queue.
void postReport(std::string body, std::string contentType, std::function<void(VXMFeedbackDelivery)> completion);
// Tests: the time-out of the uploads in seconds (0: the usual 75 s).
void vxmSetFeedbackRequestTimeout(long seconds);

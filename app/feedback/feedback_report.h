// The feedback report: the JSON object sent to the maker's backend when the
// user writes to the makers (a message, its pictures and videos, a context
// object and the application's facts), the acceptance rule of attachments
// and the small records the feedback chat keeps.
#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t maxAttachmentsPerMessage = 6;
inline constexpr std::size_t maxAttachmentBytes = 5242880;       // a picture
inline constexpr std::size_t maxVideoAttachmentBytes = 20971520;  // a compressed video

inline constexpr std::array<std::string_view, 5> imageMimeTypes = {"image/png", "image/jpeg", "image/gif",
                                                                   "image/webp", "image/svg+xml"};
inline constexpr std::array<std::string_view, 2> videoMimeTypes = {"video/mp4", "video/quicktime"};

// One attachment of a chat message. Only name, mime and data reach the report.
struct VXMFeedbackAttachment {
  std::string id;  // a UUID, fixed at creation
  std::string name;
  std::string mime;
  std::string data;
  bool isArchive = false;
  std::optional<std::string> note;
  bool isVideo = false;
  std::optional<double> duration;
};

// One line of the chat history.
struct VXMFeedbackEntry {
  std::string text;
  long long imageCount = 0;
  std::optional<bool> ok;
  double ts = 0;
  std::optional<std::string> err;
  std::optional<bool> queued;

  // "ok", "err" and "queued" only when they have a value.
  nlohmann::json toJSON() const;
  // None when a required key is missing or mistyped; other keys are ignored.
  static std::optional<VXMFeedbackEntry> fromJSON(const nlohmann::json& json);
};

// A video being compressed for the chat.
struct VXMVideoJob {
  std::string id;
  std::string name;
  double progress = 0;
};

// Pictures up to 5 MiB, videos up to 20 MiB, at least one byte; the type's
// letter case does not matter. Everything else is refused.
bool isAcceptedAttachment(std::string_view mime, std::size_t bytes);

// The report of the application's facts without "type", "message",
// "context" and "images": app, bundle, repo, version, os, build_type, ts
// (now, whole milliseconds).
nlohmann::json feedbackReportBase();

// The "feedback" report of message, attachments (in order, "mime" as given)
// and context; none when an attachment is refused.
std::optional<nlohmann::json> makeFeedbackPayload(const std::string& message,
                                                  const std::vector<VXMFeedbackAttachment>& attachments,
                                                  const nlohmann::json& context);

// Whole milliseconds since 1970 (the fraction cut off).
long long feedbackNowMilliseconds();

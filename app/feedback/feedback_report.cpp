#include "app/feedback/feedback_report.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>

#include "app/feedback/feedback_backend.h"

namespace {

std::string feedbackLowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

}  // namespace

nlohmann::json VXMFeedbackEntry::toJSON() const {
  nlohmann::json j = {{"text", text}, {"imageCount", imageCount}, {"ts", ts}};
  if (ok) j["ok"] = *ok;
  if (err) j["err"] = *err;
  if (queued) j["queued"] = *queued;
  return j;
}

std::optional<VXMFeedbackEntry> VXMFeedbackEntry::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto text = json.find("text");
  const auto count = json.find("imageCount");
  const auto ts = json.find("ts");
  if (text == json.end() || !text->is_string()) return std::nullopt;
  if (count == json.end() || !count->is_number_integer()) return std::nullopt;
  if (ts == json.end() || !ts->is_number()) return std::nullopt;
  VXMFeedbackEntry entry;
  entry.text = text->get<std::string>();
  entry.imageCount = count->get<long long>();
  entry.ts = ts->get<double>();
  if (const auto ok = json.find("ok"); ok != json.end() && ok->is_boolean()) entry.ok = ok->get<bool>();
  if (const auto err = json.find("err"); err != json.end() && err->is_string()) entry.err = err->get<std::string>();
  if (const auto queued = json.find("queued"); queued != json.end() && queued->is_boolean())
    entry.queued = queued->get<bool>();
  return entry;
}

bool isAcceptedAttachment(std::string_view mime, std::size_t bytes) {
  const std::string lower = feedbackLowerAscii(mime);
  if (std::find(imageMimeTypes.begin(), imageMimeTypes.end(), lower) != imageMimeTypes.end())
    return bytes >= 1 && bytes <= maxAttachmentBytes;
  if (std::find(videoMimeTypes.begin(), videoMimeTypes.end(), lower) != videoMimeTypes.end())
    return bytes >= 1 && bytes <= maxVideoAttachmentBytes;
  return false;
}

long long feedbackNowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

nlohmann::json feedbackReportBase() {
  return {
      {"app", kFeedbackAppName},
      {"bundle", feedbackBundleIdentifier()},
      {"repo", sourceRepositoryAddress()},
      {"version", appVersionString()},
      {"os", osVersionString()},
      {"build_type", buildChannel()},
      {"ts", feedbackNowMilliseconds()},
  };
}

std::optional<nlohmann::json> makeFeedbackPayload(const std::string& message,
                                                  const std::vector<VXMFeedbackAttachment>& attachments,
                                                  const nlohmann::json& context) {
  for (const VXMFeedbackAttachment& a : attachments)
    if (!isAcceptedAttachment(a.mime, a.data.size())) return std::nullopt;
  nlohmann::json images = nlohmann::json::array();
  for (const VXMFeedbackAttachment& a : attachments) {
    const QByteArray b64 = QByteArray::fromRawData(a.data.data(), static_cast<qsizetype>(a.data.size())).toBase64();
    images.push_back({{"name", a.name}, {"mime", a.mime}, {"dataB64", b64.toStdString()}});
  }
  nlohmann::json report = feedbackReportBase();
  report["type"] = "feedback";
  report["message"] = message;
  report["context"] = context.is_object() ? context : nlohmann::json::object();
  report["images"] = std::move(images);
  return report;
}

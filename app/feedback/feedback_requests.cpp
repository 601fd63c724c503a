#include "app/feedback/feedback_requests.h"

#include <QUuid>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string_view>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "app/feedback/feedback_backend.h"
#include "app/feedback/multipart_body.h"
#include "platform/core/files.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/net/http_request.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/utf8.h"

namespace {

// Outbox files are written by the outbox itself; anything far beyond the
// largest report (a 20 MiB video in Base64) is not one of them.
constexpr std::uintmax_t kFeedbackMaxOutboxFile = 256u << 20;

std::string feedbackReplyDetail(const std::string& body) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return {};
  const auto error = reply.find("error");
  if (error == reply.end() || !error->is_string()) return {};
  return " \u2014 " + error->get<std::string>();
}

std::atomic<long>& feedbackRequestTimeout() {
  static std::atomic<long> seconds{0};
  return seconds;
}


// A strict scan of a stored report that finds, without copying anything,
// the text of its top-level "payload" object, its "id" and whether the
// payload holds a video. It gives up (found false) on anything unusual: a
// doubled "payload", \u escapes of surrogates, long numbers, deep nesting,
// anything that is not plain JSON; the full parser then decides. What it
// accepts, the full parser accepts as well.
struct OutboxScan {
  std::string_view text;
  std::size_t i = 0;
  int depth = 0;
  int payloads = 0;
  std::size_t payloadBegin = 0, payloadEnd = 0;
  std::optional<double> id;
  bool video = false;

  enum class Context { other, root, payload, images, imageItem, mime, id };

  void skipBlanks() {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  }
  static bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  // A string; its bytes between the quotes in [from, to).
  bool string(std::size_t& from, std::size_t& to, bool& escaped) {
    if (i >= text.size() || text[i] != '"') return false;
    from = ++i;
    escaped = false;
    while (i < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '"') {
        to = i++;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (++i >= text.size()) return false;
        const char e = text[i];
        if (e == 'u') {
          if (i + 4 >= text.size() || !hex(text[i + 1]) || !hex(text[i + 2]) || !hex(text[i + 3]) || !hex(text[i + 4]))
            return false;
          const char lead = static_cast<char>(text[i + 1] | 0x20);
          if (lead == 'd' && (text[i + 2] >= '8' || (text[i + 2] | 0x20) >= 'a')) return false;  // surrogates
          i += 5;
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') return false;
      }
      ++i;
    }
    return false;
  }
  bool number(Context ctx) {
    const std::size_t from = i;
    if (i < text.size() && text[i] == '-') ++i;
    if (i >= text.size()) return false;
    if (text[i] == '0') {
      ++i;
    } else if (text[i] >= '1' && text[i] <= '9') {
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    } else {
      return false;
    }
    if (i < text.size() && text[i] == '.') {
      const std::size_t digits = ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
      if (i == digits) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      const std::size_t digits = i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
      if (i == digits) return false;
    }
    if (i - from > 24) return false;  // beyond what a report holds: the parser decides
    // A number past a double's range the full parser refuses; one that
    // reads only as a subnormal or zero it takes: both are left to it.
    double value = 0;
    const auto r = std::from_chars(text.data() + from, text.data() + i, value);
    if (r.ec != std::errc() || !std::isfinite(value)) return false;
    if (ctx == Context::id) id = value;
    return true;
  }
  bool literal(std::string_view word) {
    if (text.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
  }
  bool value(Context ctx) {
    skipBlanks();
    if (i >= text.size()) return false;
    const char c = text[i];
    if (ctx == Context::root && c != '{') return false;
    if (c == '{') return object(ctx);
    if (c == '[') return array(ctx);
    if (c == '"') {
      std::size_t from = 0, to = 0;
      bool escaped = false;
      if (!string(from, to, escaped)) return false;
      if (ctx == Context::mime) {
        if (escaped) return false;
        std::string_view mime = text.substr(from, std::min<std::size_t>(to - from, 6));
        std::string lower(mime);
        for (char& ch : lower)
          if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        if (lower == "video/") video = true;
      }
      return true;
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number(ctx);
  }
  // A container's members, each read by `member` (blanks before it skipped),
  // separated by commas and ended by `close`; at most 64 containers deep.
  template <class Member>
  bool members(char close, Member member) {
    if (++depth > 64) return false;
    ++i;
    skipBlanks();
    if (i < text.size() && text[i] == close) {
      ++i;
    } else {
      while (true) {
        skipBlanks();
        if (!member()) return false;
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
          ++i;
          continue;
        }
        if (i < text.size() && text[i] == close) {
          ++i;
          break;
        }
        return false;
      }
    }
    --depth;
    return true;
  }
  bool object(Context ctx) {
    return members('}', [&] {
      std::size_t from = 0, to = 0;
      bool escaped = false;
      if (!string(from, to, escaped)) return false;
      const std::string_view key = escaped ? std::string_view() : text.substr(from, to - from);
      skipBlanks();
      if (i >= text.size() || text[i] != ':') return false;
      ++i;
      Context inner = Context::other;
      if (ctx == Context::root && key == "payload") inner = Context::payload;
      if (ctx == Context::root && key == "id") inner = Context::id;
      if (ctx == Context::payload && key == "images") inner = Context::images;
      if (ctx == Context::imageItem && key == "mime") inner = Context::mime;
      // Keys spelt with escapes could name these too: the parser decides.
      if (escaped && (ctx == Context::root || ctx == Context::payload || ctx == Context::imageItem)) return false;
      if (ctx == Context::root && key == "id") id.reset();
      skipBlanks();
      const std::size_t valueBegin = i;
      if (!value(inner)) return false;
      if (inner == Context::payload) {
        ++payloads;
        payloadBegin = valueBegin;
        payloadEnd = i;
        if (text[valueBegin] != '{') return false;
      }
      return true;
    });
  }
  bool array(Context ctx) {
    return members(']', [&] {
      const bool item = ctx == Context::images && i < text.size() && text[i] == '{';
      return value(item ? Context::imageItem : Context::other);
    });
  }
  // The whole text: one object and blanks.
  bool found() {
    if (!tolvendi::utf8::valid(text) || !value(Context::root)) return false;
    skipBlanks();
    return i == text.size() && payloads == 1;
  }
};

}  // namespace

void vxmSetFeedbackRequestTimeout(long seconds) { feedbackRequestTimeout() = seconds; }

std::string feedbackMultipartBoundary() {
  return "----vxmFeedback" + QUuid::createUuid().toString(QUuid::Id128).toUpper().toStdString();
}

std::optional<VXMFeedbackRequest> outboxRequestBody(const std::filesystem::path& file) {
  std::error_code ec;
  std::optional<std::string> text = platform::read_regular_file(file, kFeedbackMaxOutboxFile, ec);
  if (!text) return std::nullopt;
  // A report of pictures only is sent as its file holds it: the payload's
  // text, cut out of the file's bytes where they lie.
  OutboxScan scan;
  scan.text = *text;
  if (scan.found() && !scan.video) {
    VXMFeedbackRequest request;
    request.id = scan.id.value_or(0);
    text->erase(scan.payloadEnd);
    text->erase(0, scan.payloadBegin);
    request.body = std::move(*text);
    request.contentType = "application/json";
    return request;
  }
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
    request.body = payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.contentType = "application/json";
  }
  return request;
}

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

void postReport(std::string body, std::string contentType, std::function<void(VXMFeedbackDelivery)> completion) {
  const std::string url = feedbackURL(feedbackEndpoint(), "/report");
  if (url.empty()) {
    if (completion) completion(VXMFeedbackDelivery::failedPermanent(kFeedbackMisconfigured));
    return;
  }
  VXMHTTPRequest request;
  request.method = "POST";
  request.url = url;
  const long timeout = feedbackRequestTimeout();
  request.timeoutSeconds = timeout > 0 ? timeout : 75;
  request.headers = backendHeaders(contentType, true, true, true);
  request.body = std::move(body);
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([request = std::move(request), completion = std::move(completion),
              legacy = feedbackStandardLegacyIngestKey()]() mutable {
        feedbackFillIngestKey(request.headers, legacy);  // the key store may wait on the keyring
        VXMFeedbackDelivery outcome = classifyReply(vxmPerformHTTP(request));
        request.body.clear();
        request.body.shrink_to_fit();
        platform::MainQueue::shared().post([completion = std::move(completion), outcome = std::move(outcome)] {
          if (completion) completion(outcome);
        });
      });
}

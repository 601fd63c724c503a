/*
 * Decides whether a report needs a multipart body and builds that body in one std::string, where
 * text and raw binary sit side by side. multipartBody runs through the payload twice: first the
 * sorted keys other than "images", each turned into text by formFieldText, then the image entries
 * in list order. A refused attachment discards what was gathered, so the caller gets a complete
 * body or none.
 */
#include "app/feedback/multipart_body.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Quotes become apostrophes, CR and LF spaces: a name cannot end its header.
std::string multipartEscaped(std::string text) {
  for (char& c : text) {
    if (c == '"') c = '\'';
    else if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// ASCII letters alone are folded, so the result does not depend on the locale and multi-byte UTF-8
// stays intact.
std::string multipartLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// Unicode code point order is the byte order of UTF-8.
std::vector<std::string> multipartSortedKeys(const nlohmann::json& payload) {
  std::vector<std::string> keys;
  for (auto it = payload.begin(); it != payload.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    // Where char is signed, the first byte of "é" (0xC3) would be negative and sort before "a";
    // the casts prevent that.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  return keys;
}

}  // namespace

void appendUTF8(const std::string& text, std::string& body) { body.append(text); }

bool containsVideo(const nlohmann::json& payload) {
  if (!payload.is_object()) return false;
  const auto images = payload.find("images");
  if (images == payload.end() || !images->is_array()) return false;
  for (const nlohmann::json& item : *images) {
    if (!item.is_object()) continue;
    const auto mime = item.find("mime");
    const std::string text = mime != item.end() && mime->is_string() ? mime->get<std::string>() : std::string();
    if (multipartLower(text).starts_with("video/")) return true;
  }
  return false;
}

std::optional<std::string> formFieldText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) {
    const double d = value.get<double>();
    // The bound keeps the cast within int64_t and the digits exact: 3.0 gives "3", while 2.5 and
    // 1e15 go on to to_chars, as do NaN and the infinities.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
      return std::to_string(static_cast<int64_t>(d));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
    return std::string(buffer, result.ptr);
  }
  if (value.is_null()) return std::nullopt;
  // With the replace handler, invalid UTF-8 inside a nested text becomes U+FFFD; the default
  // handler would throw.
  if (value.is_object() || value.is_array())
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return std::nullopt;
}

std::optional<std::string> multipartBody(const nlohmann::json& payload, const std::string& boundary) {
  if (!payload.is_object()) return std::nullopt;
  std::string body;
  for (const std::string& key : multipartSortedKeys(payload)) {
    if (key == "images") continue;
    const std::optional<std::string> text = formFieldText(payload.at(key));
    // A null field yields no part, whereas an empty text still yields a part with empty content.
    if (!text) continue;
    appendUTF8("--" + boundary + "\r\n", body);
    appendUTF8("Content-Disposition: form-data; name=\"" + multipartEscaped(key) + "\"\r\n", body);
    appendUTF8("\r\n" + *text + "\r\n", body);
  }
  const auto images = payload.find("images");
  if (images != payload.end() && images->is_array()) {
    for (const nlohmann::json& item : *images) {
      if (!item.is_object()) continue;
      const auto data = item.find("dataB64");
      if (data == item.end() || !data->is_string()) return std::nullopt;
      const std::string b64 = data->get<std::string>();
      // By default Qt skips characters outside the Base64 alphabet, so damaged data would decode
      // to wrong bytes; this option turns them into an error.
      const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
          QByteArray::fromStdString(b64), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return std::nullopt;
      const auto name = item.find("name");
      const auto mime = item.find("mime");
      const std::string n = name != item.end() && name->is_string() ? name->get<std::string>() : "attachment";
      const std::string m =
          mime != item.end() && mime->is_string() ? mime->get<std::string>() : "application/octet-stream";
      appendUTF8("--" + boundary + "\r\n", body);
      appendUTF8("Content-Disposition: form-data; name=\"images\"; filename=\"" + multipartEscaped(n) + "\"\r\n",
                 body);
      appendUTF8("Content-Type: " + multipartEscaped(m) + "\r\n\r\n", body);
      // The explicit length matters, since the decoded bytes may contain zeros.
      body.append(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
      appendUTF8("\r\n", body);
    }
  }
  appendUTF8("--" + boundary + "--\r\n", body);
  return body;
}

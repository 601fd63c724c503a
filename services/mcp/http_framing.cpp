#include "services/mcp/http_framing.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tolvendi/utf8.h"

namespace mcp {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Length in bytes of the horizontal space (ASCII space, tab or a Unicode
// space separator) at the front of s, or 0.
std::size_t spaceAt(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (s[0] == ' ' || s[0] == '\t') return 1;
  if (b(0) == 0xC2 && b(1) == 0xA0) return 2;                                     // U+00A0
  if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                     // U+1680
  if (b(0) == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xAF)) return 3;  // U+2000-200A, 202F
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                     // U+205F
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                     // U+3000
  return 0;
}

// Length of the horizontal space that ends s, or 0.
std::size_t spaceBefore(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (spaceAt(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view trimmed(std::string_view s) {
  while (std::size_t n = spaceAt(s)) s.remove_prefix(n);
  while (std::size_t n = spaceBefore(s)) s.remove_suffix(n);
  return s;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A decimal integer with an optional sign, fitting in 64 bits; else 0.
std::uint64_t lengthValue(std::string_view v) {
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return 0;
  std::uint64_t n = 0;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (kMax - d) / 10) return 0;
    n = n * 10 + d;
  }
  return negative ? 0 : n;
}

std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = s.find(sep);
    if (at == std::string_view::npos) {
      out.push_back(s);
      return out;
    }
    out.push_back(s.substr(0, at));
    s.remove_prefix(at + sep.size());
  }
}

HTTPRequest parseHead(std::string_view head) {
  HTTPRequest r;
  const auto lines = split(head, "\r\n");
  const auto parts = split(lines.front(), " ");
  r.method = asciiUpper(parts[0]);
  const std::string_view target = parts.size() > 1 ? parts[1] : std::string_view("/");
  r.path = std::string(target.substr(0, target.find('?')));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    r.headers[asciiLower(trimmed(lines[i].substr(0, colon)))] = std::string(trimmed(lines[i].substr(colon + 1)));
  }
  return r;
}

std::uint64_t bodyLength(const HTTPRequest& r) {
  const auto it = r.headers.find("content-length");
  return it == r.headers.end() ? 0 : lengthValue(it->second);
}

}  // namespace

std::optional<std::pair<HTTPRequest, std::size_t>> frameRequest(std::string_view buffer) {
  const std::size_t end = buffer.find(kHeadEnd);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view head = buffer.substr(0, end);
  const std::size_t bodyStart = end + kHeadEnd.size();
  // A non-UTF-8 head is the blank request (answered 400, then closed): it
  // takes everything buffered.
  if (!tolvendi::utf8::valid(head)) return std::pair{HTTPRequest{}, buffer.size()};
  HTTPRequest request = parseHead(head);
  const std::uint64_t length = bodyLength(request);
  if (buffer.size() - bodyStart < length) return std::nullopt;
  request.body = std::string(buffer.substr(bodyStart, length));
  return std::pair{std::move(request), bodyStart + std::size_t(length)};
}

std::optional<FramedRequest> parseRequest(std::string_view buffer) {
  auto framed = frameRequest(buffer);
  if (!framed) return std::nullopt;
  return FramedRequest{std::move(framed->first), std::string(buffer.substr(framed->second))};
}

std::optional<std::uint64_t> declaredBodyLength(std::string_view buffer) {
  const std::size_t end = buffer.find(kHeadEnd);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view head = buffer.substr(0, end);
  if (!tolvendi::utf8::valid(head)) return 0;
  return bodyLength(parseHead(head));
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
  }
}

std::string httpResponse(int status, std::string_view body, const std::optional<std::string>& contentType,
                         const HeaderMap& extraHeaders) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  if (contentType) out += "Content-Type: " + *contentType + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& [name, value] : extraHeaders) out += name + ": " + value + "\r\n";  // std::map: by code
  out += "Connection: keep-alive\r\n\r\n";
  out += body;
  return out;
}

std::string textResponse(int status, std::string_view text, const HeaderMap& extraHeaders) {
  std::string body(text);
  body += '\n';
  return httpResponse(status, body, std::string("text/plain; charset=utf-8"), extraHeaders);
}

std::string jsonResponse(int status, const nlohmann::json& value, const HeaderMap& extraHeaders) {
  std::string body;
  try {
    body = value.dump();
  } catch (const nlohmann::json::exception&) {
    body = "{}";
  }
  return httpResponse(status, body, std::string("application/json"), extraHeaders);
}

}  // namespace mcp

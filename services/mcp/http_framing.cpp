#include "services/mcp/http_framing.h"

#include <algorithm>
#include <cstdio>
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
    std::string name = asciiLower(trimmed(lines[i].substr(0, colon)));
    if (r.headers.contains(name) && std::find(r.repeated.begin(), r.repeated.end(), name) == r.repeated.end())
      r.repeated.push_back(name);
    r.headers[std::move(name)] = std::string(trimmed(lines[i].substr(colon + 1)));
  }
  return r;
}

std::uint64_t bodyLength(const HTTPRequest& r) {
  const auto it = r.headers.find("content-length");
  return it == r.headers.end() ? 0 : lengthValue(it->second);
}

// The most chunks one body may come in (each costs a look at its size line
// every time more bytes arrive).
constexpr std::size_t kMaxChunks = 65536;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunked body from `at`: its end and the decoded bytes, a refusal, or
// nothing while it is incomplete (with the size the buffer must reach
// before it can be, in *needMore). The body is copied once, when whole.
struct Chunked {
  std::size_t end = 0;
  std::string body;
  int refusal = 0;
};
std::optional<Chunked> decodeChunked(std::string_view buffer, std::size_t at, std::size_t* needMore) {
  Chunked out;
  const auto refuse = [&](int status) {
    out.refusal = status;
    out.end = buffer.size();
    return out;
  };
  const auto incomplete = [&](std::size_t need) -> std::optional<Chunked> {
    if (needMore) *needMore = need;
    return std::nullopt;
  };
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t total = 0;
  for (std::size_t chunks = 0;; ++chunks) {
    if (chunks > kMaxChunks) return refuse(400);
    const std::size_t lineEnd = buffer.find("\r\n", at);
    if (lineEnd == std::string_view::npos) {
      if (buffer.size() - at > 1024) return refuse(400);
      return incomplete(buffer.size() + 1);
    }
    std::string_view line = buffer.substr(at, lineEnd - at);
    line = line.substr(0, line.find(';'));  // extensions are ignored
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.size() > 15) return refuse(400);
    std::uint64_t size = 0;
    for (char c : line) {
      const int d = hexDigit(c);
      if (d < 0) return refuse(400);
      size = size * 16 + static_cast<std::uint64_t>(d);
    }
    at = lineEnd + 2;
    if (size == 0) {
      // Trailer lines, each skipped, up to the empty line.
      for (;;) {
        const std::size_t trailerEnd = buffer.find("\r\n", at);
        if (trailerEnd == std::string_view::npos) {
          if (buffer.size() - at > 8192) return refuse(400);
          return incomplete(buffer.size() + 1);
        }
        const bool last = trailerEnd == at;
        at = trailerEnd + 2;
        if (last) {
          out.end = at;
          out.body.reserve(total);
          for (const auto& [from, length] : spans) out.body.append(buffer.substr(from, length));
          return out;
        }
      }
    }
    if (total + size > kMaxBodyBytes) return refuse(413);
    if (buffer.size() - at < size + 2) return incomplete(at + size + 2);
    if (buffer.substr(at + size, 2) != "\r\n") return refuse(400);
    spans.emplace_back(at, size);
    total += size;
    at += size + 2;
  }
}

}  // namespace

std::optional<std::pair<HTTPRequest, std::size_t>> frameRequest(std::string_view buffer, std::size_t* needMore) {
  if (needMore) *needMore = buffer.size() + 1;
  const std::size_t end = buffer.find(kHeadEnd);
  // A head past its limit, ended or not: refused (431) with the rest of the
  // bytes, which cannot be told apart from it.
  if ((end == std::string_view::npos && buffer.size() > kMaxHeadBytes + kHeadEnd.size()) ||
      (end != std::string_view::npos && end > kMaxHeadBytes)) {
    HTTPRequest request;
    request.method = "POST";  // a request line was there; its head is not read
    request.refusal = 431;
    return std::pair{std::move(request), buffer.size()};
  }
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view head = buffer.substr(0, end);
  const std::size_t bodyStart = end + kHeadEnd.size();
  // A non-UTF-8 head is the blank request (answered 400, then closed): it
  // takes everything buffered.
  if (!tolvendi::utf8::valid(head)) return std::pair{HTTPRequest{}, buffer.size()};
  HTTPRequest request = parseHead(head);
  if (const auto coding = request.headers.find("transfer-encoding"); coding != request.headers.end()) {
    // Only chunked is read; with a length beside it the two could frame the
    // bytes differently, so neither is trusted.
    if (asciiLower(coding->second) != "chunked") request.refusal = 501;
    else if (request.headers.contains("content-length")) request.refusal = 400;
    if (request.refusal) return std::pair{std::move(request), buffer.size()};
    auto chunked = decodeChunked(buffer, bodyStart, needMore);
    if (!chunked) return std::nullopt;
    request.refusal = chunked->refusal;
    request.body = std::move(chunked->body);
    return std::pair{std::move(request), chunked->end};
  }
  const std::uint64_t length = bodyLength(request);
  // A body over the limit is refused as soon as its head is in.
  if (length > kMaxBodyBytes) {
    request.refusal = 413;
    return std::pair{std::move(request), buffer.size()};
  }
  if (buffer.size() - bodyStart < length) {
    if (needMore) *needMore = bodyStart + std::size_t(length);
    return std::nullopt;
  }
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
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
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

std::string eventStreamHead(const HeaderMap& extraHeaders) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n";
  for (const auto& [name, value] : extraHeaders) out += name + ": " + value + "\r\n";
  out += "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
  return out;
}

std::string eventChunk(std::string_view message) {
  const std::string event = "event: message\ndata: " + std::string(message) + "\n\n";
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", event.size());
  return size + event + "\r\n";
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

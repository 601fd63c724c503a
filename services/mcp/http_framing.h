// HTTP/1.1 framing for the MCP transport: cuts one request (head and body)
// off the front of a connection's buffer, and encodes replies. Stateless.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace mcp {

struct HTTPRequest {
  std::string method;  // upper-cased; empty for a blank request line or a non-UTF-8 head
  std::string path;    // the target up to its first "?"
  std::map<std::string, std::string> headers;  // lower-cased name -> trimmed value
  std::string body;
};

struct FramedRequest {
  HTTPRequest request;
  std::string remainder;  // the bytes after the request (maybe the next one)
};

// Nothing while the head or the body is incomplete.
std::optional<FramedRequest> parseRequest(std::string_view buffer);
// The same, with the count of bytes the request took in place of a copy of
// the rest (a transport consumes pipelined requests without copying).
std::optional<std::pair<HTTPRequest, std::size_t>> frameRequest(std::string_view buffer);

using HeaderMap = std::map<std::string, std::string>;

std::string httpResponse(int status, std::string_view body, const std::optional<std::string>& contentType,
                         const HeaderMap& extraHeaders = {});
// The text plus one LF, as "text/plain; charset=utf-8".
std::string textResponse(int status, std::string_view text, const HeaderMap& extraHeaders = {});
// Compact JSON as "application/json"; "{}" when the value cannot be written.
std::string jsonResponse(int status, const nlohmann::json& value, const HeaderMap& extraHeaders = {});

std::string reasonPhrase(int status);

// The body length the head at the front of buffer declares, when its blank
// line has arrived: the "content-length" value as a decimal integer with an
// optional sign; absent, malformed, out of range or negative gives 0. Lets
// the transport refuse a body above its cap before buffering it.
std::optional<std::uint64_t> declaredBodyLength(std::string_view buffer);

}  // namespace mcp

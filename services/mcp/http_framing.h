// HTTP/1.1 framing for the MCP transport: cuts one request (head and body)
// off the front of a connection's buffer, and encodes replies. Stateless.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mcp {

// The largest request body read (after any chunked coding is taken off),
// and the largest head (request line and headers): a longer head is
// answered 431.
inline constexpr std::size_t kMaxBodyBytes = 16u * 1024 * 1024;
inline constexpr std::size_t kMaxHeadBytes = 64u * 1024;

struct HTTPRequest {
  std::string method;  // upper-cased; empty for a blank request line or a non-UTF-8 head
  std::string path;    // the target up to its first "?"
  std::map<std::string, std::string> headers;  // lower-cased name -> trimmed value (the last of a repeat)
  std::vector<std::string> repeated;           // lower-cased names that came more than once
  std::string body;    // a chunked body decoded
  // The status the request is refused with before it is routed, the
  // connection then closed (the rest of its bytes cannot be told apart from
  // a next request): 400 for a malformed chunked body or a body given both a
  // length and a coding, 413 for a body over kMaxBodyBytes, 431 for a head
  // over kMaxHeadBytes (its headers then unread), 501 for a transfer coding
  // other than chunked. 0 for none.
  int refusal = 0;
};

struct FramedRequest {
  HTTPRequest request;
  std::string remainder;  // the bytes after the request (maybe the next one)
};

// Nothing while the head or the body is incomplete.
std::optional<FramedRequest> parseRequest(std::string_view buffer);
// The same, with the count of bytes the request took in place of a copy of
// the rest (a transport consumes pipelined requests without copying). When
// incomplete, *needMore (if given) is the size the buffer must reach before
// framing can get further.
std::optional<std::pair<HTTPRequest, std::size_t>> frameRequest(std::string_view buffer,
                                                                std::size_t* needMore = nullptr);

using HeaderMap = std::map<std::string, std::string>;

std::string httpResponse(int status, std::string_view body, const std::optional<std::string>& contentType,
                         const HeaderMap& extraHeaders = {});
// The text plus one LF, as "text/plain; charset=utf-8".
std::string textResponse(int status, std::string_view text, const HeaderMap& extraHeaders = {});
// Compact JSON as "application/json"; "{}" when the value cannot be written.
std::string jsonResponse(int status, const nlohmann::json& value, const HeaderMap& extraHeaders = {});

std::string reasonPhrase(int status);

// The head of a 200 reply whose body is a stream of server-sent events sent
// in chunks (its end is the last chunk, kLastChunk).
std::string eventStreamHead(const HeaderMap& extraHeaders = {});
// One event carrying one JSON-RPC message, as one chunk.
std::string eventChunk(std::string_view message);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

// The body length the head at the front of buffer declares, when its blank
// line has arrived: the "content-length" value as a decimal integer with an
// optional sign; absent, malformed, out of range or negative gives 0. Lets
// the transport refuse a body above its cap before buffering it.
std::optional<std::uint64_t> declaredBodyLength(std::string_view buffer);

}  // namespace mcp

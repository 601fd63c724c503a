// The MCP HTTP framing and routing: the input is a connection's bytes; every
// framed request is routed, and every reply is one well-formed HTTP/1.1
// reply (status line, a Content-Length equal to its body, keep-alive) that
// frames again with nothing left over. Framing always makes progress, and no
// head of more than kMaxHeadBytes is read (it is refused, 431). A reply
// closes the connection exactly when the request line is bad or the framing
// refused the head or body (over the limit, a coding not read, a malformed
// chunk), since the bytes after them cannot be framed; a request with two
// Hosts is refused (400) without closing.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "services/mcp/http_framing.h"
#include "services/mcp/http_transport.h"
#include "services/mcp/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mcp::VXMMCPServer* server = new mcp::VXMMCPServer;
  static mcp::VXMMCPHTTPServer* http =
      new mcp::VXMMCPHTTPServer([](const nlohmann::json& m) { return server->handleMessageText(m); });
  std::string buffer = vxmfuzz::bytes(data, size);
  while (auto framed = mcp::parseRequest(buffer)) {
    FUZZ_CHECK_MSG(framed->remainder.size() < buffer.size(), "framing consumes bytes");
    const mcp::Reply reply = http->route(framed->request);
    FUZZ_CHECK(reply.bytes.starts_with("HTTP/1.1 "));
    const auto again = mcp::parseRequest(reply.bytes);
    FUZZ_CHECK_MSG(again && again->remainder.empty(), "a reply frames whole");
    FUZZ_CHECK(again->request.headers.at("connection") == "keep-alive");
    FUZZ_CHECK(again->request.headers.at("content-length") == std::to_string(again->request.body.size()));
    FUZZ_CHECK_MSG(reply.close == (framed->request.method.empty() || framed->request.refusal != 0),
                   "only a bad request line or a refused head or body closes");
    if (framed->request.refusal == 0 && framed->request.headers.size() > 0)
      FUZZ_CHECK(buffer.find("\r\n\r\n") <= mcp::kMaxHeadBytes);
    if (!framed->request.method.empty() && framed->request.refusal == 0 &&
        std::find(framed->request.repeated.begin(), framed->request.repeated.end(), "host") !=
            framed->request.repeated.end())
      FUZZ_CHECK(reply.bytes.starts_with("HTTP/1.1 400 "));
    if (reply.close) break;
    buffer = std::move(framed->remainder);
  }
  return 0;
}

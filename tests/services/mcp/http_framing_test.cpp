/*
 * Feeds byte strings to the HTTP/1.1 framing of the MCP server and compares what comes out
 * exactly. parseRequest returns nothing while a request is incomplete; otherwise it returns the
 * first request and the bytes after it, which the caller passes in again to get the next one. A
 * framing it refuses still comes back as a request, with a status in `refusal` and an empty
 * remainder. The other half checks the bytes of replies and event streams, and one test reads a
 * written stream back through parseRequest. The tests share no state.
 */
#include "services/mcp/http_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp {
namespace {

// One buffer and the four parts it must be cut into. `what` only names the row when it fails.
struct FrameCase {
  const char* what;
  std::string buffer;
  std::string method, path, body, remainder;
};

TEST(HttpFraming, CutsOneRequestAndKeepsTheRest) {
  // The request line is split at each single space, so two spaces leave an empty target, while a
  // line with no target at all gets "/". A length that is not a usable number counts as 0 and the
  // body bytes stay in the remainder: "abc" before "xyz" gives an empty body and "xyz" left over,
  // where "+2" gives "xy" and "z". Those bytes are then read as the start of the next request.
  const FrameCase cases[] = {
      {"lower-case method", "post /mcp HTTP/1.1\r\n\r\n", "POST", "/mcp", "", ""},
      {"method alone", "GET\r\n\r\n", "GET", "/", "", ""},
      {"two spaces give an empty target", "GET  /mcp HTTP/1.1\r\n\r\n", "GET", "", "", ""},
      {"query stripped, # kept", "POST /mcp#x?a=1 HTTP/1.1\r\n\r\n", "POST", "/mcp#x", "", ""},
      {"no percent-decoding", "POST /m%63p HTTP/1.1\r\n\r\n", "POST", "/m%63p", "", ""},
      {"blank request line", "\r\n\r\nrest", "", "/", "", "rest"},
      {"body by length, rest kept", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET", "POST", "/", "abc", "GET"},
      {"length abc gives no body", "POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\nxyz", "POST", "/", "", "xyz"},
      {"negative length gives no body", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\nxyz", "POST", "/", "", "xyz"},
      {"explicit plus sign", "POST / HTTP/1.1\r\nContent-Length: +2\r\n\r\nxyz", "POST", "/", "xy", "z"},
      {"later length wins", "POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\nxyz", "POST", "/",
       "xy", "z"},
      {"length past 64 bits is 0", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\nx", "POST", "/",
       "", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto framed = parseRequest(c.buffer);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->request.method, c.method);
    EXPECT_EQ(framed->request.path, c.path);
    EXPECT_EQ(framed->request.body, c.body);
    EXPECT_EQ(framed->remainder, c.remainder);
  }
}

TEST(HttpFraming, IncompleteUntilHeadAndBodyHaveArrived) {
  const std::string whole = "POST /mcp HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
  // Tries every cut, including those inside the blank line and inside the body. The buffer may
  // arrive in pieces of any size, and a request reported too early would lose its end.
  for (std::size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(parseRequest(whole.substr(0, n))) << n;
  const auto framed = parseRequest(whole);
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->request.body, "body");
}

TEST(HttpFraming, PipelinedRequestsComeOutInTurn) {
  const std::string first = "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
  const std::string second = "DELETE /mcp HTTP/1.1\r\n\r\n";
  auto a = parseRequest(first + second);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->request.method, "POST");
  // The remainder must be exactly the second request; one byte too many or too few would spoil its
  // method.
  EXPECT_EQ(a->remainder, second);
  auto b = parseRequest(a->remainder);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->request.method, "DELETE");
  EXPECT_EQ(b->remainder, "");
}

TEST(HttpFraming, HeadersAreTrimmedLowerCasedAndReplaced) {
  // Covers spaces before the name and around the colon, a tab, a line without a colon, and one
  // name in two spellings.
  const auto framed = parseRequest(
      "GET / HTTP/1.1\r\n  Origin :  http://a  \r\nX-A:\t1\xC2\xA0\r\nnot a header\r\n x-a: 2\r\n"
      "Mcp-Session-Id: a:b\r\n\r\n");
  ASSERT_TRUE(framed);
  const auto& h = framed->request.headers;
  EXPECT_EQ(h.at("origin"), "http://a");
  EXPECT_EQ(h.at("x-a"), "2");
  EXPECT_EQ(h.at("mcp-session-id"), "a:b");  // split at the first colon only
  // Five lines give three entries: the line without a colon is skipped, and X-A and x-a share one
  // key.
  EXPECT_EQ(h.size(), 3u);
}

// The byte FF cannot occur in UTF-8. The result is an empty request and not "incomplete", so a
// caller does not wait for more bytes, and the valid request behind it is dropped with the rest.
TEST(HttpFraming, NonUtf8HeadDropsTheBuffer) {
  const auto framed = parseRequest("GET /\xFF HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->request.method, "");
  EXPECT_EQ(framed->request.path, "");
  EXPECT_TRUE(framed->request.headers.empty());
  EXPECT_EQ(framed->remainder, "");
}

TEST(HttpFraming, DeclaredBodyLengthIsKnownOnceTheHeadIsIn) {
  // The blank line is still missing, so nothing is known yet. One line end more and the length is
  // there, before any of the body has arrived.
  EXPECT_FALSE(declaredBodyLength("POST / HTTP/1.1\r\nContent-Length: 20000000\r\n"));
  // The length is reported as declared, even though it is above the size at which parseRequest
  // refuses a body.
  EXPECT_EQ(declaredBodyLength("POST / HTTP/1.1\r\nContent-Length: 20000000\r\n\r\n"), 20000000u);
  // A finished head without a length gives 0, which is different from the empty result for an
  // unfinished head.
  EXPECT_EQ(declaredBodyLength("POST / HTTP/1.1\r\n\r\n"), 0u);
}

// A chunked body is read as chunks; a body the framing cannot trust, or
// one over the limit, is refused with its status (and takes the buffer).
TEST(HttpFraming, ChunkedBodiesAndRefusedFramings) {
  const std::string head = "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  // A refusal of 0 means the request was accepted. In the first row chunks of 3 and 4 bytes join
  // to the 7 bytes {"a":1}; the extension after the semicolon and the trailer are skipped, and
  // NEXT stays for the next call. The size limit is 16 MiB: 16777217, or 1000001 in hex, is one
  // byte more, and it is refused from the declared size, before the data is in. In the last row
  // the head has not ended, yet it is refused without waiting for its end.
  const struct {
    const char* what;
    std::string bytes;
    int refusal;
    std::string body, remainder;
  } cases[] = {
      {"chunks, an extension and a trailer", head + "3\r\n{\"a\r\n4;x=1\r\n\":1}\r\n0\r\nX-T: 1\r\n\r\nNEXT", 0,
       "{\"a\":1}", "NEXT"},
      {"upper-case hex", head + "A\r\n0123456789\r\n0\r\n\r\n", 0, "0123456789", ""},
      {"coding in another case", "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n", 0, "", ""},
      {"not hex", head + "zz\r\nab\r\n0\r\n\r\nrest", 400, "", ""},
      {"chunk without its line end", head + "2\r\nabc\r\n0\r\n\r\n", 400, "", ""},
      {"length and coding both", "POST / HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, "", ""},
      {"another coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nxyz", 501, "", ""},
      {"a declared body over the limit", "POST / HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n{", 413, "", ""},
      {"chunks over the limit", head + "1000001\r\n", 413, "", ""},
      {"a head over its limit, ended", "POST / HTTP/1.1\r\nX: " + std::string(kMaxHeadBytes, 'a') + "\r\n\r\n{}", 431,
       "", ""},
      {"a head over its limit, still coming", "POST / HTTP/1.1\r\nX: " + std::string(kMaxHeadBytes, 'a'), 431, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto framed = parseRequest(c.bytes);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->request.refusal, c.refusal);
    EXPECT_EQ(framed->request.body, c.body);
    EXPECT_EQ(framed->remainder, c.remainder);
  }
  // Incomplete until the last chunk and the blank line after it are in.
  const std::string whole = head + "2\r\n{}\r\n0\r\n\r\n";
  // The chunk of size 0 alone is not enough; the blank line after it has to be in as well, since a
  // trailer could still follow.
  for (std::size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(parseRequest(whole.substr(0, n))) << n;
  EXPECT_EQ(parseRequest(whole)->request.body, "{}");
}

// A header named twice: the later value counts, and the name is listed as
// repeated (two Hosts are refused by the routing).
TEST(HttpFraming, RepeatedHeadersAreListed) {
  const auto framed = parseRequest("POST /mcp HTTP/1.1\r\nHost: a\r\nX: 1\r\nhost: b\r\nHOST: c\r\n\r\n");
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->request.headers.at("host"), "c");
  // The name is listed once, although it came three times in three spellings.
  EXPECT_EQ(framed->request.repeated, std::vector<std::string>{"host"});
  // A head just at its limit is read.
  const std::string atLimit = "POST / HTTP/1.1\r\nX: " + std::string(kMaxHeadBytes - 21, 'a') + "\r\n\r\n";
  // The request line with its line end takes 17 bytes and "X: " takes 3, so with the filler the
  // head has kMaxHeadBytes - 1 bytes before the line ends that close it.
  EXPECT_EQ(parseRequest(atLimit)->request.refusal, 0);
}

TEST(HttpFraming, EventStreamsAreChunked) {
  EXPECT_EQ(eventStreamHead(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nTransfer-Encoding: "
            "chunked\r\nConnection: keep-alive\r\n\r\n");
  // The chunk size is in hex and counts the whole event: 15 bytes for the event line, 9 for the
  // data line and 1 for the blank line make 25, or 19 in hex. The line end after the chunk is not
  // counted.
  EXPECT_EQ(eventChunk("{}"), "19\r\nevent: message\ndata: {}\n\n\r\n");
  // The reader of requests decodes the stream back.
  const auto framed = parseRequest(eventStreamHead() + eventChunk("{\"id\":1}") + std::string(kLastChunk));
  // This works on a response because the body is found through the Transfer-Encoding header alone.
  // Without kLastChunk the stream would count as incomplete.
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->request.body, "event: message\ndata: {\"id\":1}\n\n");
}

TEST(HttpFraming, RepliesAreEncodedExactly) {
  // No content type means no such header, but the length is written even for an empty body, so
  // that a client on a kept connection knows where the reply ends.
  EXPECT_EQ(httpResponse(202, "", std::nullopt),
            "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
  // textResponse adds a line end to the message and counts it: 41 characters and the newline make
  // 42.
  EXPECT_EQ(textResponse(404, "Not found. The MCP endpoint is POST /mcp."),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 42\r\n"
            "Connection: keep-alive\r\n\r\nNot found. The MCP endpoint is POST /mcp.\n");
  // The length counts bytes and not characters: é is two bytes in UTF-8. Extra headers come out in
  // byte order whatever order they were given in, so the capital of Allow puts it before a and b.
  // A status without a phrase of its own gets "Error".
  EXPECT_EQ(httpResponse(418, "é", std::string("x/y"), {{"b", "2"}, {"Allow", "POST"}, {"a", "1"}}),
            "HTTP/1.1 418 Error\r\nContent-Type: x/y\r\nContent-Length: 2\r\nAllow: POST\r\na: 1\r\nb: 2\r\n"
            "Connection: keep-alive\r\n\r\né");
  EXPECT_EQ(jsonResponse(200, nlohmann::json{{"a", 1}}),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\nConnection: keep-alive\r\n"
            "\r\n{\"a\":1}");
  // A string that is not UTF-8 cannot be written as JSON.
  EXPECT_TRUE(jsonResponse(200, nlohmann::json{{"a", "\xFF"}}).ends_with("\r\n\r\n{}"));
}

TEST(HttpFraming, ReasonPhrases) {
  // The last two rows are the fallback: 500 has no phrase of its own here and reads "Error", just
  // like 418.
  const std::pair<int, const char*> table[] = {{200, "OK"},         {202, "Accepted"},  {400, "Bad Request"},
                                               {403, "Forbidden"},  {404, "Not Found"}, {405, "Method Not Allowed"},
                                               {413, "Content Too Large"}, {501, "Not Implemented"},
                                               {500, "Error"},      {418, "Error"}};
  for (auto [status, phrase] : table) EXPECT_EQ(reasonPhrase(status), phrase) << status;
}

}  // namespace
}  // namespace mcp

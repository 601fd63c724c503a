/*
 * Checks which HTTP reply the MCP transport gives to a request, by calling its routing in process
 * with no socket opened. A request is built as a value and routed through a harness joining a real
 * message server to the transport, and the reply bytes are parsed back into status, headers and
 * body for comparison. The tests cover the order of the checks, the Host and Origin rules, and the
 * life of sessions. Sessions and clients live in the harness, so each test that needs them builds
 * its own, and a session must be initialized before its id can be sent.
 */
#include <gtest/gtest.h>

#include <regex>

#include "services/mcp/http_transport.h"
#include "services/mcp/server.h"

namespace mcp {
namespace {

using nlohmann::json;

// The tables below repeat this port as text, in the expected Host message and in the host names,
// so changing it means changing those strings too.
constexpr std::uint16_t kPort = 8722;

// A request as a local client sends it: Host names the server.
HTTPRequest request(std::string method, std::string path, std::string body = {},
                    std::map<std::string, std::string> headers = {}) {
  // emplace leaves an existing key alone, so a host passed by the caller wins over this default.
  // Header names are given in lower case because the lookups here are by exact key.
  headers.emplace("host", "127.0.0.1:" + std::to_string(kPort));
  return HTTPRequest{std::move(method), std::move(path), std::move(headers), {}, std::move(body)};
}

struct Routed {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  // Taken from the Reply itself, not from its Connection header; the two can differ, as the
  // routing table shows.
  bool close = false;
};

// Splits reply bytes back into status, headers and body.
Routed split(const Reply& r) {
  Routed out;
  out.close = r.close;
  const auto framed = parseRequest(r.bytes);  // a reply frames like a request
  EXPECT_TRUE(framed);
  // The status line starts with "HTTP/1.1 ", nine characters, so the code is the three digits from
  // index 9: "HTTP/1.1 404 ..." gives 404.
  out.status = std::stoi(r.bytes.substr(9, 3));
  out.headers = framed->request.headers;
  out.body = framed->request.body;
  // Nothing may be left over after one message: a Content-Length shorter than the body would leave
  // its tail here.
  EXPECT_EQ(framed->remainder, "");
  return out;
}

struct RouteHarness {
  // Declared before http because http's handler calls into it; members are destroyed in reverse
  // order, so the server outlives the transport that uses it.
  VXMMCPServer server;
  VXMMCPHTTPServer http{[this](const json& m) { return server.handleMessageText(m); }};
  Routed route(const HTTPRequest& r) { return split(http.route(r, kPort)); }
  Routed post(const std::string& body, std::map<std::string, std::string> headers = {}) {
    return route(request("POST", "/mcp", body, std::move(headers)));
  }
  // A new session's id.
  std::string initialize(const std::string& params = "{}") {
    // params is spliced in as raw text and must itself be valid JSON. If initialize is refused,
    // the reply has no session header and at() throws, which fails the test at once.
    return post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + params + "}")
        .headers.at("mcp-session-id");
  }
};

TEST(McpHttpRoute, RoutingTable) {
  struct Case {
    const char* what;
    HTTPRequest req;
    int status;
    const char* body;
    const char* allow;
    bool close;
  };
  RouteHarness h;
  // Opened before the table is built, since the rows that need a live session copy its id into
  // their headers.
  const std::string session = h.initialize();
  const std::map<std::string, std::string> in{{"mcp-session-id", session}};
  const char* notFound = "Not found. The MCP endpoint is POST /mcp.\n";
  const char* host = "Forbidden: the Host header must name this server (127.0.0.1:8722 or localhost:8722).\n";
  // request() fills in a host by itself, so a request without one has to have it removed
  // afterwards.
  HTTPRequest noHost = request("POST", "/mcp", "{}");
  noHost.headers.erase("host");
  // The refusal code is set by hand, which tests the reply to an oversized body without building
  // one. The same is done for 501 and 400 below.
  HTTPRequest tooLarge = request("POST", "/mcp");
  tooLarge.refusal = 413;
  HTTPRequest coded = request("POST", "/mcp");
  coded.refusal = 501;
  HTTPRequest malformed = request("POST", "/mcp");
  malformed.refusal = 400;
  // Several rows pin the order of the checks. GET /other with Origin "null" expects 403 rather
  // than 404, so the origin is judged before the path. The broken bodies carry no session id yet
  // expect the JSON error, so the body's shape is judged before the session. In "batch in order"
  // three messages give two answers, because the one without an id is a notification.
  const Case cases[] = {
      {"blank request line", request("", "/"), 400, "Bad request.\n", nullptr, true},
      {"body over the limit", tooLarge, 413, "The request body is over the limit of 16 MiB.\n", nullptr, true},
      {"another transfer coding", coded, 501,
       "Only the chunked transfer coding is read; send a Content-Length instead.\n", nullptr, true},
      {"malformed chunks", malformed, 400, "Bad request: the body's framing is malformed.\n", nullptr, true},
      {"no Host", noHost, 403, host, nullptr, false},
      {"foreign Host", request("POST", "/mcp", "{}", {{"host", "evil.example.com"}}), 403, host, nullptr, false},
      {"Host on another port", request("POST", "/mcp", "{}", {{"host", "127.0.0.1:8723"}}), 403, host, nullptr,
       false},
      {"foreign origin", request("POST", "/mcp", "{}", {{"origin", "http://evil.example"}}), 403,
       "Forbidden: non-local Origin.\n", nullptr, false},
      {"origin before path", request("GET", "/other", "", {{"origin", "null"}}), 403,
       "Forbidden: non-local Origin.\n", nullptr, false},
      {"other path", request("POST", "/other"), 404, notFound, nullptr, false},
      {"path is case-sensitive", request("POST", "/MCP"), 404, notFound, nullptr, false},
      {"GET", request("GET", "/mcp"), 405,
       "GET (the SSE stream) is not supported; POST JSON-RPC messages to /mcp.\n", "POST, DELETE", false},
      {"PUT", request("PUT", "/mcp"), 405, "Method not allowed.\n", "POST, DELETE", false},
      {"OPTIONS on /", request("OPTIONS", "/"), 405, "Method not allowed.\n", "POST, DELETE", false},
      {"DELETE without a session", request("DELETE", "/mcp"), 400,
       "Bad request: DELETE names the session to end in its Mcp-Session-Id header.\n", nullptr, false},
      {"DELETE of no session", request("DELETE", "/mcp", "", {{"mcp-session-id", "nope"}}), 404,
       "No session has that id (it ended, or was never issued).\n", nullptr, false},
      {"empty body", request("POST", "/"), 400,
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"bare string", request("POST", "/mcp", "\"x\""), 400,
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"empty batch", request("POST", "/mcp", "[]"), 400,
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"batch with a number", request("POST", "/mcp", R"([{"id":1,"method":"ping"},3])"), 400,
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"no session", request("POST", "/mcp", R"({"jsonrpc":"2.0","id":5,"method":"ping"})"), 400,
       R"({"error":{"code":-32600,"message":"Bad Request: no Mcp-Session-Id header. Send initialize first, then its id."},"id":null,"jsonrpc":"2.0"})",
       nullptr, false},
      {"unknown session", request("POST", "/mcp", R"({"jsonrpc":"2.0","id":5,"method":"ping"})", {{"mcp-session-id", "nope"}}),
       404,
       R"({"error":{"code":-32001,"message":"Session not found: it ended, or was never issued. Send initialize again."},"id":null,"jsonrpc":"2.0"})",
       nullptr, false},
      {"ping", request("POST", "/mcp", R"({"jsonrpc":"2.0","id":5,"method":"ping"})", in), 200,
       R"({"id":5,"jsonrpc":"2.0","result":{}})", nullptr, false},
      {"batch of one", request("POST", "/mcp", R"([{"jsonrpc":"2.0","id":5,"method":"ping"}])", in), 200,
       R"([{"id":5,"jsonrpc":"2.0","result":{}}])", nullptr, false},
      {"batch in order",
       request("POST", "/mcp", R"([{"id":1,"method":"ping"},{"method":"x"},{"id":2,"method":"ping"}])", in), 200,
       R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{}}])", nullptr, false},
      {"notification", request("POST", "/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", in), 202,
       "", nullptr, false},
      {"a response nobody waits for", request("POST", "/mcp", R"({"jsonrpc":"2.0","id":"x","result":{}})", in), 202,
       "", nullptr, false},
  };
  // The rows share one harness. None of them ends the session or opens another, so they can be
  // reordered freely.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Routed r = h.route(c.req);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.close, c.close);
    // A null allow in the table means the header must not be there: a missing header and a null
    // both become the empty string.
    EXPECT_EQ(r.headers.contains("allow") ? r.headers.at("allow") : std::string(),
              c.allow ? std::string(c.allow) : std::string());
    // Holds for the rows with close set as well: the header says keep-alive even where the
    // connection is to be closed.
    EXPECT_EQ(r.headers.at("connection"), "keep-alive");
    if (c.status == 202) {
      EXPECT_FALSE(r.headers.contains("content-type"));
    }
  }
}

TEST(McpHttpRoute, HostRule) {
  const std::pair<const char*, bool> table[] = {
      {"127.0.0.1:8722", true},     {"LOCALHOST:8722", true},     {"127.1.2.3:8722", true},
      {"[::1]:8722", true},         {"localhost", false},         {"127.0.0.1:8723", false},
      {"127.0.0.1:08722", true},    {"evil.example.com", false},  {"evil.example.com:8722", false},
      {"localhost.evil:8722", false}, {"128.0.0.1:8722", false},  {"127.0.0.256:8722", false},
      {"127.0.0:8722", false},      {"[::2]:8722", false},        {"127.0.0.1:", false},
      {"127.0.0.1:87a2", false},    {"", false},                  {"[::1", false},
  };
  for (auto [host, local] : table) EXPECT_EQ(isLocalHost(host, 8722), local) << host;
  EXPECT_TRUE(isLocalHost("localhost", 80));  // no port names port 80
}

TEST(McpHttpRoute, OriginRule) {
  // Unlike Host, an origin may name any port or none, since a local page can be served from
  // anywhere on the machine. A colon with no digits after it, a path, or a scheme other than http
  // and https fails, and "[::1]" is refused here although the Host rule takes it.
  const std::pair<const char*, bool> table[] = {
      {"http://localhost", true},           {"https://127.0.0.1", true},     {"HTTP://LocalHost:8722", true},
      {"http://127.0.0.1:1", true},         {"http://localhost.example", false}, {"http://127.0.0.1.evil", false},
      {"null", false},                      {"http://localhost:", false},    {"http://localhost:80/x", false},
      {"ftp://localhost", false},           {"http://[::1]", false},          {"http://evil.example", false},
      {"http://localhost:8a", false},       {"", false},
  };
  for (auto [origin, local] : table) EXPECT_EQ(isLocalOrigin(origin), local) << origin;
}

TEST(McpHttpRoute, InitializeIssuesASessionAndRecordsTheClient) {
  RouteHarness h;
  const auto init = [](const char* params) {
    return std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + params + "}";
  };
  const Routed first = h.post(init(R"({"clientInfo":{"name":"probe","version":"2.1"}})"));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.headers.at("content-type"), "application/json");
  const std::string id = first.headers.at("mcp-session-id");
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
  EXPECT_EQ(h.http.sessionID(), id);

  // A name that is not a string does not make initialize fail; the client is listed under a
  // fallback name with an empty version.
  const Routed second = h.post(init(R"({"clientInfo":{"name":7}})"));
  const std::string id2 = second.headers.at("mcp-session-id");
  EXPECT_NE(id, id2);
  EXPECT_EQ(h.http.sessionID(), id2);
  auto clients = h.http.recentClients(900);
  // Fatal on a mismatch, because the lines after it index into the list.
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(clients[0].name, "unnamed client");  // newest first
  EXPECT_EQ(clients[0].version, "");
  EXPECT_EQ(clients[1].name, "probe");
  EXPECT_EQ(clients[1].version, "2.1");

  // One batch, two initializes: one id, the later params.
  const Routed batch = h.post("[" + init(R"({"clientInfo":{"name":"a"}})") + "," +
                              init(R"({"clientInfo":{"name":"b","version":"9"}})") + "]");
  // Both messages are answered, but the batch adds a single client, so the list grows from two to
  // three below.
  EXPECT_EQ(json::parse(batch.body).size(), 2u);
  EXPECT_TRUE(batch.headers.contains("mcp-session-id"));
  clients = h.http.recentClients(900);
  ASSERT_EQ(clients.size(), 3u);
  EXPECT_EQ(clients[0].name, "b");
  // A negative window matches no client, however recently it was seen.
  EXPECT_TRUE(h.http.recentClients(-1).empty());
}

// A session is used and ended only with its own id: one client's DELETE
// ends its session alone, and a session once ended answers 404.
TEST(McpHttpRoute, SessionsAreCheckedAndEndedOnlyByTheirHolder) {
  RouteHarness h;
  const std::string a = h.initialize(R"({"clientInfo":{"name":"a"}})");
  const std::string b = h.initialize(R"({"clientInfo":{"name":"b"}})");
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", a}}).status, 200);
  // An ordinary reply does not repeat the session id; the client has to keep the one from
  // initialize.
  EXPECT_FALSE(h.post(ping, {{"mcp-session-id", a}}).headers.contains("mcp-session-id"));
  EXPECT_EQ(h.route(request("DELETE", "/mcp", "", {{"mcp-session-id", b}})).status, 200);
  // Ending the latest session leaves this empty instead of falling back to a, although a is still
  // live, as the ping further down shows.
  EXPECT_EQ(h.http.sessionID(), std::nullopt);  // b was the latest
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", b}}).status, 404);
  EXPECT_EQ(h.route(request("DELETE", "/mcp", "", {{"mcp-session-id", b}})).status, 404);
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", a}}).status, 200);
  // DELETE takes the client off the list too, so only a's remains.
  const auto clients = h.http.recentClients(900);
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].name, "a");
  // An id that only looks like a session, and one a letter off, are not one.
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", "00000000-0000-4000-8000-000000000000"}}).status, 404);
  std::string near = a;
  // Swaps the last character for another hex digit, so the id keeps its valid form and differs in
  // value alone: one ending in 0 now ends in 1, any other now ends in 0.
  near.back() = near.back() == '0' ? '1' : '0';
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", near}}).status, 404);
}

// The session table is bounded, and a session in use is never dropped for a
// newcomer: a flood of initializes is refused instead. Only a session unused
// past its bound makes room, the one used longest ago first.
TEST(McpHttpRoute, TheSessionTableIsBounded) {
  RouteHarness h;
  h.http.setMaxSessions(8);
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  std::vector<std::string> sessions;
  for (int i = 0; i < 8; ++i) sessions.push_back(h.initialize());
  // Repeated well past the limit of 8, so that a refusal which quietly dropped a session or took a
  // place would show in the checks after the loop.
  for (int flood = 0; flood < 20; ++flood) {
    const Routed refused = h.post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    EXPECT_EQ(refused.status, 503);
    EXPECT_FALSE(refused.headers.contains("mcp-session-id"));
    EXPECT_TRUE(json::parse(refused.body)["error"]["message"].get<std::string>().starts_with(
        "Too many sessions: 8 sessions were used in the last 900 s"))
        << refused.body;
  }
  // Besides proving that no session was lost, these pings set the order of last use: sessions[0]
  // is now the one used longest ago.
  for (const std::string& session : sessions) EXPECT_EQ(h.post(ping, {{"mcp-session-id", session}}).status, 200);
  EXPECT_EQ(h.http.recentClients(900).size(), 8u);
  // Every session now counts as unused: the first, used again last, stays;
  // the second, used longest ago, makes room.
  h.http.setSessionIdle(std::chrono::milliseconds(0));
  // Answered although the idle bound is zero: passing the bound does not end a session, it only
  // lets a newcomer replace it. This ping also moves sessions[0] to the newest place, which leaves
  // sessions[1] as the oldest.
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", sessions[0]}}).status, 200);
  const std::string newcomer = h.initialize();
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", newcomer}}).status, 200);
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", sessions[0]}}).status, 200);
  EXPECT_EQ(h.post(ping, {{"mcp-session-id", sessions[1]}}).status, 404);
  // One came and one went, so the table is still exactly full.
  EXPECT_EQ(h.http.recentClients(900).size(), 8u);
}

}  // namespace
}  // namespace mcp

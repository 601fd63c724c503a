#include <gtest/gtest.h>

#include <regex>

#include "services/mcp/http_transport.h"
#include "services/mcp/server.h"

namespace mcp {
namespace {

using nlohmann::json;

HTTPRequest request(std::string method, std::string path, std::string body = {},
                    std::map<std::string, std::string> headers = {}) {
  return HTTPRequest{std::move(method), std::move(path), std::move(headers), std::move(body)};
}

struct Routed {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  bool close = false;
};

// Splits reply bytes back into status, headers and body.
Routed split(const Reply& r) {
  Routed out;
  out.close = r.close;
  const auto framed = parseRequest(r.bytes);  // a reply frames like a request
  EXPECT_TRUE(framed);
  out.status = std::stoi(r.bytes.substr(9, 3));
  out.headers = framed->request.headers;
  out.body = framed->request.body;
  EXPECT_EQ(framed->remainder, "");
  return out;
}

struct RouteHarness {
  VXMMCPServer server;
  VXMMCPHTTPServer http{[this](const json& m) { return server.handleMessageText(m); }};
  Routed post(const std::string& body, std::map<std::string, std::string> headers = {}) {
    return split(http.route(request("POST", "/mcp", body, std::move(headers))));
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
  const char* notFound = "Not found. The MCP endpoint is POST /mcp.\n";
  const Case cases[] = {
      {"blank request line", request("", "/"), 400, "Bad request.\n", nullptr, true},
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
      {"DELETE", request("DELETE", "/mcp"), 200, "Session ended.\n", nullptr, false},
      {"empty body", request("POST", "/"), 400,
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"bare string", request("POST", "/mcp", "\"x\""), 400,
       R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"empty batch", request("POST", "/mcp", "[]"), 400,
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"batch with a number", request("POST", "/mcp", R"([{"id":1,"method":"ping"},3])"), 400,
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})", nullptr, false},
      {"ping", request("POST", "/mcp", R"({"jsonrpc":"2.0","id":5,"method":"ping"})"), 200,
       R"({"id":5,"jsonrpc":"2.0","result":{}})", nullptr, false},
      {"batch of one", request("POST", "/mcp", R"([{"jsonrpc":"2.0","id":5,"method":"ping"}])"), 200,
       R"([{"id":5,"jsonrpc":"2.0","result":{}}])", nullptr, false},
      {"batch in order", request("POST", "/mcp", R"([{"id":1,"method":"ping"},{"method":"x"},{"id":2,"method":"ping"}])"),
       200, R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{}}])", nullptr, false},
      {"notification", request("POST", "/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), 202,
       "", nullptr, false},
  };
  RouteHarness h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Routed r = split(h.http.route(c.req));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.close, c.close);
    EXPECT_EQ(r.headers.contains("allow") ? r.headers.at("allow") : std::string(),
              c.allow ? std::string(c.allow) : std::string());
    EXPECT_EQ(r.headers.at("connection"), "keep-alive");
    if (c.status == 202) {
      EXPECT_FALSE(r.headers.contains("content-type"));
    }
  }
}

TEST(McpHttpRoute, OriginRule) {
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

  const Routed second = h.post(init(R"({"clientInfo":{"name":7}})"));
  const std::string id2 = second.headers.at("mcp-session-id");
  EXPECT_NE(id, id2);
  EXPECT_EQ(h.http.sessionID(), id2);
  auto clients = h.http.recentClients(900);
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(clients[0].name, "unnamed client");  // newest first
  EXPECT_EQ(clients[0].version, "");
  EXPECT_EQ(clients[1].name, "probe");
  EXPECT_EQ(clients[1].version, "2.1");

  // One batch, two initializes: one id, the later params.
  const Routed batch = h.post("[" + init(R"({"clientInfo":{"name":"a"}})") + "," +
                              init(R"({"clientInfo":{"name":"b","version":"9"}})") + "]");
  EXPECT_EQ(json::parse(batch.body).size(), 2u);
  clients = h.http.recentClients(900);
  ASSERT_EQ(clients.size(), 3u);
  EXPECT_EQ(clients[0].name, "b");

  // An unknown session id is served and creates nothing; DELETE of a known
  // id removes it and clears the session, without the header it still clears.
  EXPECT_EQ(h.post(R"({"id":2,"method":"ping"})", {{"mcp-session-id", "nope"}}).status, 200);
  EXPECT_EQ(h.http.recentClients(900).size(), 3u);
  EXPECT_FALSE(h.post(R"({"id":2,"method":"ping"})").headers.contains("mcp-session-id"));
  EXPECT_EQ(split(h.http.route(request("DELETE", "/mcp", "", {{"mcp-session-id", id}}))).status, 200);
  EXPECT_EQ(h.http.recentClients(900).size(), 2u);
  EXPECT_FALSE(h.http.sessionID());
  h.post(init("{}"));
  EXPECT_TRUE(h.http.sessionID());
  split(h.http.route(request("DELETE", "/")));
  EXPECT_FALSE(h.http.sessionID());
  EXPECT_EQ(h.http.recentClients(900).size(), 3u);
  EXPECT_TRUE(h.http.recentClients(-1).empty());
}

}  // namespace
}  // namespace mcp

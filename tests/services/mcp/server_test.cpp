#include "services/mcp/server.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mcp {
namespace {

using nlohmann::json;

// A server with one test group: "echo" answers its "text" argument, "refuse"
// throws a ToolError, "boom" a plain exception, "count" counts its calls.
struct Harness {
  VXMMCPServer server;
  std::vector<std::string> lines;
  int calls = 0;

  Harness() {
    server.setLineWriter([this](std::string_view l) { lines.emplace_back(l); });
    server.setServerVersion("0.1");
    server.addToolGroup(
        [this](const std::string& name, const json& args, VXMMCPServer& s) -> std::optional<std::string> {
          if (name == "echo") return args.value("text", std::string("none"));
          if (name == "refuse") throw ToolError("No PDF is open. Call open_pdf first.");
          if (name == "boom") throw std::runtime_error("disk on fire");
          if (name == "count") return std::to_string(++calls);
          // Works until its client asks it to stop (a minute at most).
          if (name == "spin") {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!s.cancelRequested() && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw ToolError("stopped");
          }
          return std::nullopt;
        },
        {"echo", "refuse", "boom", "count", "spin"});
    server.setCatalogue([] {
      return json::array({json{{"name", "echo"}}, json{{"name", "later"}}, json{{"name", "count"}}});
    });
  }

  // The reply lines one input line gives, parsed.
  std::vector<json> send(std::string_view line) {
    lines.clear();
    server.handleLine(line);
    std::vector<json> out;
    for (const auto& l : lines) {
      EXPECT_TRUE(l.ends_with("\n"));
      EXPECT_EQ(l.find('\n'), l.size() - 1) << "one reply, one line";
      out.push_back(json::parse(l));
    }
    return out;
  }
};

// A parse error under `id` (the reason it gives in "data" aside).
json parseError(const json& id = nullptr) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32700}, {"message", "Parse error"}}}};
}
json withoutData(json reply) {
  if (reply.contains("error")) reply["error"].erase("data");
  return reply;
}

TEST(McpDispatch, RepliesToEachKindOfLine) {
  struct Case {
    const char* line;
    const char* reply;  // nullptr: no reply at all
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":3,"method":"ping"})", R"({"jsonrpc":"2.0","id":3,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", nullptr},
      {R"({"jsonrpc":"2.0","id":"a","method":"notifications/initialized"})", nullptr},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialized"})", nullptr},
      {R"({"jsonrpc":"2.0","id":null})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      // An id that is no string, number or null: refused, under id null.
      {R"({"jsonrpc":"2.0","id":[1],"method":7})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or null, not an array."}})"},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or null, not an object."}})"},
      {R"({"jsonrpc":"2.0","id":true,"method":"tools/list"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or null, not a Boolean."}})"},
      {R"({"jsonrpc":"2.0","id":"s","method":"ping"})", R"({"jsonrpc":"2.0","id":"s","result":{}})"},
      {R"({"jsonrpc":"2.0","method":7})", nullptr},
      {R"({"jsonrpc":"2.0","id":2,"method":"nope/x"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: nope/x"}})"},
      {R"({"jsonrpc":"2.0","method":"nope/x"})", nullptr},
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{}})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Missing tool name"}})"},
      {"[]", nullptr},  // checked below as a parse error
  };
  Harness h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto replies = h.send(c.line);
    if (std::string_view(c.line) == "[]") {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(withoutData(replies[0]), parseError());
    } else if (!c.reply) {
      EXPECT_TRUE(replies.empty());
    } else {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0], json::parse(c.reply));
    }
  }
}

TEST(McpDispatch, BadInputIsAParseErrorAndTheServerGoesOn) {
  Harness h;
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  const std::string deepID = R"({"id":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"method":"ping"})";
  for (std::string line : {std::string("42"), std::string("\"s\""), std::string("{"), std::string("{\"a\":\"\xFF\"}"),
                           std::string("nul"), deep, deepID, std::string("{} {}")}) {
    const auto replies = h.send(line);
    ASSERT_EQ(replies.size(), 1u) << line.substr(0, 20);
    EXPECT_EQ(withoutData(replies[0]), parseError());
    EXPECT_TRUE(replies[0]["error"]["data"].is_string());
  }
  // A request that does not parse (a lone surrogate, a text cut short) is
  // answered under its own id, so its client is not left waiting.
  const std::pair<std::string, json> withIDs[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo","arguments":{"text":"\ud800"}}})", 7},
      {R"({"method":"ping","params":{"a":[1,{"id":3}]},"id":"x\"y")", "x\"y"},  // nested ids are not its id
      {R"({"jsonrpc":"2.0","id":-2.5e3,"method":"ping",)", -2500.0},
      {R"({"id":1,"id":[2],"method":"ping")", nullptr},  // the last id counts, and it is none
      {R"(["not", {"id":1}])", nullptr},
  };
  for (const auto& [line, id] : withIDs) {
    const auto replies = h.send(line);
    ASSERT_EQ(replies.size(), 1u) << line;
    EXPECT_EQ(withoutData(replies[0]), parseError(id)) << line;
  }
  // Nesting up to the limit still parses.
  const std::string ok = R"({"id":1,"method":"ping","params":{"x":)" + std::string(250, '[') +
                         std::string(250, ']') + "}}";
  EXPECT_EQ(h.send(ok).at(0).at("result"), json::object());
  // Brackets inside strings do not count as nesting.
  EXPECT_EQ(h.send(R"({"id":1,"method":"ping","params":{"x":")" + std::string(400, '[') + "\"}}").at(0).at("result"),
            json::object());
}

TEST(McpDispatch, InitializeAnswersAKnownVersionOrTheDefault) {
  Harness h;
  const std::pair<const char*, const char*> table[] = {
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2099-01-01"})", "2024-11-05"},
      {R"({"protocolVersion":20250326})", "2024-11-05"},
      {"null", "2024-11-05"},
  };
  for (auto [params, version] : table) {
    const auto r = h.send(std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") + params + "}");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["result"], json::parse(std::string(R"({"protocolVersion":")") + version +
                                          R"(","capabilities":{"tools":{}},"serverInfo":{"name":"vxm","version":"0.1"}})"))
        << params;
  }
  EXPECT_TRUE(h.send(R"({"method":"initialize"})").empty());
}

TEST(McpDispatch, ToolCallsBecomeToolResults) {
  Harness h;
  const auto call = [&](const std::string& params) {
    const auto r = h.send(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":)" + params + "}");
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? json() : r[0].at("result");
  };
  const auto text = [](const char* t, bool isError) {
    return json{{"content", json::array({json{{"type", "text"}, {"text", t}}})}, {"isError", isError}};
  };
  EXPECT_EQ(call(R"({"name":"echo","arguments":{"text":"hi"}})"), text("hi", false));
  EXPECT_EQ(call(R"({"name":"echo","arguments":[1]})"), text("none", false));  // not an object: empty
  EXPECT_EQ(call(R"({"name":"refuse"})"), text("No PDF is open. Call open_pdf first.", true));
  EXPECT_EQ(call(R"({"name":"boom"})"), text("Unexpected error: disk on fire", true));
  EXPECT_EQ(call(R"({"name":"compare_pages"})"), text("Unknown tool: compare_pages", true));
  // A call without id runs the tool but is not answered.
  EXPECT_TRUE(h.send(R"({"method":"tools/call","params":{"name":"count"}})").empty());
  EXPECT_EQ(h.calls, 1);
}

TEST(McpDispatch, ToolsListOffersClaimedEntriesInCatalogueOrder) {
  Harness h;
  const auto r = h.send(R"({"id":1,"method":"tools/list","params":{"cursor":"x"}})");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["result"], json::parse(R"({"tools":[{"name":"echo"},{"name":"count"}]})"));
  // The list is kept between calls, and worked out again after a group or
  // the catalogue changes.
  h.server.addToolGroup([](const std::string&, const json&, VXMMCPServer&) { return std::optional<std::string>(); },
                        {"later"});
  EXPECT_EQ(h.server.listedTools(), json::parse(R"([{"name":"echo"},{"name":"later"},{"name":"count"}])"));
  h.server.setCatalogue([] { return json::array({json{{"name", "count"}}}); });
  EXPECT_EQ(h.send(R"({"id":2,"method":"tools/list"})")[0]["result"]["tools"], json::parse(R"([{"name":"count"}])"));
}

// The tools/list reply spliced from the kept text is the reply the writer
// would make, whatever the id.
TEST(McpDispatch, ToolsListTextIsTheWrittenReply) {
  VXMMCPServer server;
  addBuiltToolGroups(server);
  for (const char* message : {R"({"id":1,"method":"tools/list"})", R"({"id":"a\"b","method":"tools/list"})",
                              R"({"id":null,"method":"tools/list","params":7})", R"({"id":{"k":[1.5]},"method":"tools/list"})",
                              R"({"id":-3,"method":"tools/list","jsonrpc":"2.0"})"}) {
    const json m = json::parse(message);
    EXPECT_EQ(server.handleMessageText(m), compactJson(*server.handleMessage(m))) << message;
  }
  EXPECT_EQ(server.handleMessageText(json::parse(R"({"method":"tools/list"})")), std::nullopt);
}

// What the stdio loop writes for `input` (written at once, then closed).
std::string servedOverStdio(Harness& h, const std::string& input) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
  });
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  });
  h.server.serveStdio(in[0], out[1]);
  ::close(out[1]);
  writer.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);
  return got;
}

// A call the client cancels stops where it looks (between its steps), and
// is not answered: the client gave up on it. The lines after it are.
TEST(McpStdio, ACancelledCallStopsAndIsNotAnswered) {
  Harness h;
  const std::string got = servedOverStdio(
      h, R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"spin"}})" "\n"
         R"({"jsonrpc":"2.0","id":6,"method":"ping"})" "\n"
         R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5,"reason":"enough"}})" "\n"
         R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"count"}})" "\n");
  EXPECT_EQ(got, "{\"id\":6,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
                 "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"1\",\"type\":\"text\"}],"
                 "\"isError\":false}}\n");
  // A request cancelled before it ran is not run (nor answered).
  EXPECT_EQ(servedOverStdio(
                h, R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":8}})" "\n"
                   R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"count"}})" "\n"
                   R"({"jsonrpc":"2.0","id":9,"method":"ping"})" "\n"),
            "{\"id\":9,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(h.calls, 1);
}

// The stdio loop over a pipe: blank lines, a last line without a line
// feed, an oversized line skipped to its line feed.
TEST(McpStdio, LoopAnswersLineByLine) {
  Harness h;
  std::string input = "\n   \r\n";
  input += R"({"id":1,"method":"ping"})" "\r\n";
  input += std::string(kMaxMessageBytes + 10, 'x') + "\n";
  // A request too long to take: its id, at its very end, is found as the
  // line streams past.
  const std::string longLine = R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo","arguments":{"text":")" +
                               std::string(kMaxMessageBytes, 'y') + R"("}},"id":9})";
  input += longLine + "\n";
  input += R"(  {"id":2,"method":"ping"}  )";
  const std::string got = servedOverStdio(h, input);
  EXPECT_EQ(got,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32700,\"data\":\"the line is 16777226 bytes, over the limit of 16777216 "
            "bytes a line may have\",\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"error\":{\"code\":-32700,\"data\":\"the line is " + std::to_string(longLine.size()) +
            " bytes, over the limit of 16777216 bytes a line may have\",\"message\":\"Parse error\"},\"id\":9,"
            "\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

}  // namespace
}  // namespace mcp

// What every reply is held to: a long text of the request never comes back
// whole, a reply too long for a client becomes an error it can read, and a
// request that cannot be read is answered under its own id.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mcp/server.h"

namespace mcp {
namespace {

using nlohmann::json;

// The reply text of a one-tool server whose tool answers what `make` makes
// of its arguments.
std::string replyOf(const std::function<std::string(const json&)>& make, const json& arguments,
                    const std::string& method = "tools/call") {
  VXMMCPServer server;
  server.addToolGroup(
      [&](const std::string& name, const json& args, VXMMCPServer&) -> std::optional<std::string> {
        if (name == "echo") return make(args);
        if (name == "refuse") throw ToolError("Refused: " + make(args));
        return std::nullopt;
      },
      {"echo", "refuse"});
  return server
      .handleMessageText(
          {{"jsonrpc", "2.0"}, {"id", 4}, {"method", method}, {"params", {{"name", "echo"}, {"arguments", arguments}}}})
      .value_or("");
}

std::string toolText(const std::string& reply) { return json::parse(reply)["result"]["content"][0]["text"]; }

TEST(McpReplies, ALongArgumentComesBackCutWithItsLength) {
  const std::string title(10u << 20, 'T');
  const std::string tail = "é" + std::string(600, 'x');  // cut inside a two-byte character's reach
  struct Case {
    const char* what;
    json arguments;
    std::function<std::string(const json&)> make;
    std::string want;
  };
  const std::string shownT = std::string(kEchoShownBytes, 'T');
  const Case cases[] = {
      {"repeated whole", {{"title", title}}, [](const json& a) { return "Added \"" + a["title"].get<std::string>() + "\"."; },
       "Added \"" + shownT + "… (10485760 characters)\"."},
      {"trimmed first", {{"lang", "   " + title}},
       [](const json& a) {
         const std::string s = a["lang"];
         return "Set " + s.substr(s.find_first_not_of(' ')) + ".";
       },
       "Set " + shownT + "… (10485760 characters)."},
      {"inside a JSON reply", {{"query", std::string(600, '"')}},
       [](const json& a) { return json{{"query", a["query"]}}.dump(); },
       "{\"query\":\"" + [] {
         std::string s;
         for (int i = 0; i < 48; ++i) s += "\\\"";
         return s;
       }() + "… (1200 characters)\"}"},
      {"twice, nested", {{"object", {{"text", title}}}},
       [](const json& a) {
         const std::string s = a["object"]["text"];
         return s + " and " + s;
       },
       shownT + "… (10485760 characters) and " + shownT + "… (10485760 characters)"},
      {"cut at a whole character", {{"text", std::string(95, 'a') + tail}},
       [](const json& a) { return a["text"].get<std::string>(); },
       std::string(95, 'a') + "… (696 characters)"},
      {"short texts stay", {{"path", "/tmp/a.pdf"}}, [](const json& a) { return a["path"].get<std::string>(); },
       "/tmp/a.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string reply = replyOf(c.make, c.arguments);
    EXPECT_EQ(toolText(reply), c.want);
    EXPECT_LT(reply.size(), 2048u);
  }
}

// The id is the client's key to its answer: however long, it comes back
// exactly as sent.
TEST(McpReplies, ALongIdComesBackWhole) {
  VXMMCPServer server;
  const std::string id(4000, 'i');
  const json reply = json::parse(
      server.handleMessageText({{"jsonrpc", "2.0"}, {"id", id}, {"method", "nope/" + id}}).value_or("{}"));
  EXPECT_EQ(reply["id"], id);
  EXPECT_EQ(reply["error"]["message"], "Method not found: nope/" + std::string(kEchoShownBytes - 5, 'i') +
                                           "… (4005 characters)");
}

TEST(McpReplies, ErrorsCutWhatTheyRepeatToo) {
  VXMMCPServer server;
  const std::string method(1u << 20, 'm');
  const std::string text =
      server.handleMessageText({{"jsonrpc", "2.0"}, {"id", "a"}, {"method", method}}).value_or("");
  EXPECT_EQ(json::parse(text)["error"]["message"],
            "Method not found: " + std::string(kEchoShownBytes, 'm') + "… (1048576 characters)");
  const std::string unknown = server
                                  .handleMessageText({{"jsonrpc", "2.0"},
                                                      {"id", 2},
                                                      {"method", "tools/call"},
                                                      {"params", {{"name", std::string(5000, 'n')}}}})
                                  .value_or("");
  EXPECT_EQ(toolText(unknown), "Unknown tool: " + std::string(kEchoShownBytes, 'n') + "… (5000 characters)");
}

// A refusal reaches the client in words of its own: the engines' prefixes
// ("pdf: page_delete: ") are gone wherever the reply is worded around them,
// and a text a tool answers with (a page's words) is left as it is.
TEST(McpReplies, ErrorsCarryNoInternalPrefixes) {
  struct Case {
    std::string thrown;
    std::string shown;
  };
  const Case cases[] = {
      {"pdf: page_delete: a document keeps at least one page", "A document keeps at least one page"},
      {"Bates Numbering was refused: pdf: bates: the start number cannot be negative.",
       "Bates Numbering was refused: the start number cannot be negative."},
      {"Save was refused: pdf save: the folder is read-only.", "Save was refused: the folder is read-only."},
      {"pdf: the page has no text", "The page has no text"},
      {"Refused: pdf: redact: pdf save: the disk is full", "Refused: the disk is full"},
      // Not a prefix: inside a quoted name, or an operation name of more than one word.
      {"No file named 'my pdf: draft.pdf'.", "No file named 'my pdf: draft.pdf'."},
      {"Refused: pdf: two words: stay", "Refused: two words: stay"},
      {"pdf:", "pdf:"},
  };
  for (const Case& c : cases) EXPECT_EQ(withoutInternalPrefixes(c.thrown), c.shown) << c.thrown;

  VXMMCPServer server;
  server.addToolGroup(
      [](const std::string& name, const json& args, VXMMCPServer&) -> std::optional<std::string> {
        const std::string text = args.value("text", "");
        if (name == "refuse") throw ToolError("Delete Pages was refused: " + text);
        if (name == "fail") throw std::runtime_error(text);
        if (name == "quote") return text;
        return std::nullopt;
      },
      {"refuse", "fail", "quote"});
  const auto call = [&](const std::string& tool) {
    const json reply = json::parse(server
                                       .handleMessageText({{"jsonrpc", "2.0"},
                                                           {"id", 1},
                                                           {"method", "tools/call"},
                                                           {"params",
                                                            {{"name", tool},
                                                             {"arguments", {{"text", "pdf: page_delete: no page"}}}}}})
                                       .value_or(""));
    return std::pair(reply["result"]["content"][0]["text"].get<std::string>(), reply["result"]["isError"].get<bool>());
  };
  EXPECT_EQ(call("refuse"), std::pair(std::string("Delete Pages was refused: no page"), true));
  EXPECT_EQ(call("fail"), std::pair(std::string("Unexpected error: no page"), true));
  EXPECT_EQ(call("quote"), std::pair(std::string("pdf: page_delete: no page"), false));
}

// A reply past the limit a client takes becomes an error under the
// request's id, which the client reads; the server goes on.
TEST(McpReplies, AReplyTooLongIsAnErrorTheClientCanRead) {
  const std::string reply =
      replyOf([](const json&) { return std::string(kMaxReplyBytes + 1, 'p'); }, json::object());
  const json error = json::parse(reply);
  EXPECT_EQ(error["id"], 4);
  EXPECT_EQ(error["error"]["code"], -32603);
  EXPECT_TRUE(error["error"]["message"].get<std::string>().starts_with("The reply is 41943"))
      << error["error"]["message"];
  EXPECT_NE(error["error"]["message"].get<std::string>().find("The call itself ran"), std::string::npos);
  EXPECT_LT(reply.size(), 1024u);
  // One just under the limit is sent.
  const std::string fits = replyOf([](const json&) { return std::string(kMaxReplyBytes - 200, 'p'); }, json::object());
  EXPECT_EQ(toolText(fits).size(), kMaxReplyBytes - 200);
}

// A text whose bytes are not all UTF-8 (a page's undecodable text) is
// still answered, the bad bytes replaced.
TEST(McpReplies, BadUtf8InAReplyIsReplacedNotDropped) {
  const std::string reply = replyOf([](const json&) { return std::string("ok \xFF\xFE end"); }, json::object());
  EXPECT_EQ(toolText(reply), "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
}

// The id of a request found by following its text, fed in any pieces.
TEST(McpReplies, TheIdOfARequestIsFoundWithoutParsingIt) {
  const std::pair<std::string, json> cases[] = {
      {R"({"jsonrpc":"2.0","id":12,"method":"x"})", 12},
      {R"(  {"method":"x", "id" : "a\"b\\c" , "params":{}})", "a\"b\\c"},
      {R"({"params":{"id":5,"list":[{"id":6},"}"]},"id":7})", 7},
      {R"({"id":{"nested":1}})", nullptr},
      {R"({"id":true})", nullptr},
      {R"({"id":1,"id":"later"})", "later"},
      {R"({"id":3,"params":"\ud800 cut off here)", 3},
      {R"([{"id":1}])", nullptr},
      {R"({"nothing":1})", nullptr},
      {R"({"id":")" + std::string(2000, 'L') + R"(","x":)", std::string(2000, 'L')},
      {R"({"id":")" + std::string(kMaxRecoveredIdBytes + 1, 'L') + R"(","x":)", nullptr},  // no id a client sends
  };
  for (const auto& [text, id] : cases) {
    for (std::size_t cut = 0; cut <= text.size(); cut += std::max<std::size_t>(1, text.size() / 7)) {
      RequestIdScanner scanner;
      scanner.feed(std::string_view(text).substr(0, cut));
      scanner.feed(std::string_view(text).substr(cut));
      EXPECT_EQ(scanner.id().value_or(json(nullptr)), id) << text << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace mcp

// The MCP server's line handling: any line gives no reply (a notification
// or a blank) or exactly one compact JSON-RPC reply line; a line that is not
// a JSON object gets the parse error with id null; tool errors stay tool
// results.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "services/mcp/server.h"

using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mcp::VXMMCPServer* server = [] {
    auto* s = new mcp::VXMMCPServer;
    s->addToolGroup(
        [](const std::string& name, const json& args, mcp::VXMMCPServer&) -> std::optional<std::string> {
          if (name == "echo") return args.dump();
          if (name == "refuse") throw mcp::ToolError("refused");
          return std::nullopt;
        },
        {"echo", "refuse"});
    s->setCatalogue([] { return json::array({json{{"name", "echo"}}, json{{"name", "refuse"}}}); });
    return s;
  }();
  std::vector<std::string> lines;
  server->setLineWriter([&](std::string_view l) { lines.emplace_back(l); });
  const std::string text = vxmfuzz::bytes(data, size);
  server->handleLine(text);

  FUZZ_CHECK(lines.size() <= 1);
  const json input = mcp::parseMessageJson(text);
  if (!input.is_object()) FUZZ_CHECK_MSG(lines.size() == 1, "a line that is no object is answered");
  if (lines.empty()) return 0;
  const std::string& line = lines[0];
  FUZZ_CHECK(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
  const json reply = json::parse(line, nullptr, false);
  FUZZ_CHECK_MSG(reply.is_object(), "the reply line is a JSON object");
  FUZZ_CHECK(reply.value("jsonrpc", "") == "2.0");
  FUZZ_CHECK(reply.contains("result") != reply.contains("error"));
  if (!input.is_object()) {
    FUZZ_CHECK(reply["id"].is_null() && reply["error"]["code"] == -32700);
  } else {
    FUZZ_CHECK_MSG(input.contains("id"), "a notification is never answered");
    FUZZ_CHECK(reply["id"] == input["id"]);
  }
  return 0;
}

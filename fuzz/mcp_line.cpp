// The MCP server's line handling: any line gives no reply (a notification
// or a blank) or exactly one compact JSON-RPC reply line; a line that is not
// a JSON object gets the parse error, under the id its text names when one
// can be found (the id scanner, fed the line in two pieces, finds the same
// id, and for a line that parses finds its own id); tool errors stay tool
// results; a reply carries no text of the request of kEchoCutBytes or more
// back whole, but its id, exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "services/mcp/server.h"

using nlohmann::json;

namespace {

void longTexts(const json& value, std::vector<std::string>& out) {
  if (value.is_string() && value.get_ref<const std::string&>().size() >= mcp::kEchoCutBytes)
    out.push_back(value.get<std::string>());
  else if (value.is_object() || value.is_array())
    for (const json& item : value) longTexts(item, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mcp::VXMMCPServer* server = [] {
    auto* s = new mcp::VXMMCPServer;
    s->addToolGroup(
        [](const std::string& name, const json& args, mcp::VXMMCPServer&) -> std::optional<std::string> {
          if (name == "echo") return args.dump();
          if (name == "refuse") throw mcp::ToolError("refused: " + args.dump());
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

  // The id found in two pieces is the id found whole.
  mcp::RequestIdScanner split;
  split.feed(std::string_view(text).substr(0, size / 2));
  split.feed(std::string_view(text).substr(size / 2));
  const std::optional<json> found = mcp::recoverRequestId(text);
  FUZZ_CHECK(split.id() == found);

  FUZZ_CHECK(lines.size() <= 1);
  const json input = mcp::parseMessageJson(text);
  if (input.is_object() && input.contains("id") && (input["id"].is_string() || input["id"].is_number()) &&
      input["id"].dump().size() <= mcp::kMaxRecoveredIdBytes)
    FUZZ_CHECK_MSG(found && *found == input["id"], "the scanner finds a parsed request's id");
  if (!input.is_object()) FUZZ_CHECK_MSG(lines.size() == 1, "a line that is no object is answered");
  if (lines.empty()) return 0;
  const std::string& line = lines[0];
  FUZZ_CHECK(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
  const json reply = json::parse(line, nullptr, false);
  FUZZ_CHECK_MSG(reply.is_object(), "the reply line is a JSON object");
  FUZZ_CHECK(reply.value("jsonrpc", "") == "2.0");
  FUZZ_CHECK(reply.contains("result") != reply.contains("error"));
  if (!input.is_object()) {
    FUZZ_CHECK(reply["error"]["code"] == -32700);
    FUZZ_CHECK(reply["id"] == (input.is_array() ? json(nullptr) : found.value_or(json(nullptr))));
  } else {
    FUZZ_CHECK_MSG(input.contains("id"), "a notification is never answered");
    FUZZ_CHECK(reply["id"] == (mcp::isValidRequestId(input["id"]) ? input["id"] : json(nullptr)));
    std::vector<std::string> texts;  // the id, which comes back as it is, aside
    for (const auto& [key, member] : input.items())
      if (key != "id") longTexts(member, texts);
    for (const std::string& t : texts) FUZZ_CHECK_MSG(line.find(t) == std::string::npos, "a long text came back whole");
  }
  return 0;
}

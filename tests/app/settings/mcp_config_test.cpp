// The MCP pane's snippets: exact texts for a plain path, and snippets that
// still parse for paths with quotes, backslashes and control characters.
#include "app/settings/mcp_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using C = VXMMCPConfig::Client;
using T = VXMMCPConfig::Transport;

// Each text is compared whole, so a change of indentation, key order or a newline at the end fails
// here. The stdio calls pass a port as well, but their expected texts hold none.
TEST(MCPSnippet, ExactTexts) {
  const std::string cmd = "/usr/bin/vxm";
  EXPECT_EQ(VXMMCPConfig::snippet(C::codex, T::http, 8722, cmd),
            "[mcp_servers.vxm]\nurl = \"http://127.0.0.1:8722/mcp\"");
  EXPECT_EQ(VXMMCPConfig::snippet(C::claude, T::http, 9000, cmd),
            "claude mcp add --transport http vxm http://127.0.0.1:9000/mcp");
  EXPECT_EQ(VXMMCPConfig::snippet(C::vscode, T::http, 8722, cmd),
            "{\n  \"servers\": {\n    \"vxm\": {\n      \"type\": \"http\",\n"
            "      \"url\": \"http://127.0.0.1:8722/mcp\"\n    }\n  }\n}");
  EXPECT_EQ(VXMMCPConfig::snippet(C::codex, T::stdio, 8722, cmd),
            "[mcp_servers.vxm]\ncommand = \"/usr/bin/vxm\"\nargs = [\"--mcp-stdio\"]");
  EXPECT_EQ(VXMMCPConfig::snippet(C::claude, T::stdio, 8722, cmd),
            "{\n  \"mcpServers\": {\n    \"vxm\": {\n      \"command\": \"/usr/bin/vxm\",\n"
            "      \"args\": [\"--mcp-stdio\"]\n    }\n  }\n}");
  const std::string vscode = VXMMCPConfig::snippet(C::vscode, T::stdio, 8722, cmd);
  // Eight newlines make nine lines only when the text doesn't end in one, which the next check
  // settles.
  EXPECT_EQ(std::count(vscode.begin(), vscode.end(), '\n'), 8) << "nine lines";
  EXPECT_NE(vscode.back(), '\n');
}

TEST(MCPSnippet, EffectivePort) {
  // 0 and 65536 lie just outside the accepted range; its two ends, 1 and 65535, are checked below
  // and come back unchanged.
  for (int64_t bad : {0LL, -1LL, 70000LL, 65536LL}) EXPECT_EQ(vxmMCPEffectivePort(bad), 8722) << bad;
  EXPECT_EQ(vxmMCPEffectivePort(1), 1);
  EXPECT_EQ(vxmMCPEffectivePort(65535), 65535);
}

// Reads the TOML basic string that starts after `key = "`.
std::string tomlString(const std::string& text, const std::string& key) {
  // Takes the first match only, and needs exactly one space on each side of the equals sign.
  size_t at = text.find(key + " = \"");
  EXPECT_NE(at, std::string::npos);
  std::string out;
  // The 4 steps over the space, the equals sign, the second space and the opening quote: for
  // "command" reading starts 7 + 4 = 11 characters past the match.
  for (size_t i = at + key.size() + 4; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return out;
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a control
    // character without the cast.
    EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control character";
    if (c != '\\') {
      out += c;
      continue;
    }
    // Moves onto the character after the backslash; the loop's own increment then steps past it.
    const char e = text[++i];
    switch (e) {
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      // Four hex digits follow the u: "0001" read in base 16 gives the byte 1. Adding 4 leaves i
      // on the last digit, so the loop goes on right after it.
      case 'u': out += char(std::stoi(text.substr(i + 1, 4), nullptr, 16)); i += 4; break;
      default: ADD_FAILURE() << "invalid escape \\" << e;
    }
  }
  ADD_FAILURE() << "unterminated string";
  return out;
}

TEST(MCPSnippet, AnyPathGivesASnippetThatParses) {
  for (std::string path : {std::string("/opt/My \"App\"/vxm"), std::string("C:\\Apps\\vxm"),
                           std::string("/tmp/a\tb\nc\x01\x7f")}) {
    for (C client : {C::claude, C::vscode}) {
      // parse throws on text that is not JSON, which gtest reports as a failure of this test.
      const nlohmann::json j = nlohmann::json::parse(VXMMCPConfig::snippet(client, T::stdio, 8722, path));
      const char* top = client == C::claude ? "mcpServers" : "servers";
      EXPECT_EQ(j[top]["vxm"]["command"], path);
      EXPECT_EQ(j[top]["vxm"]["args"], nlohmann::json::array({"--mcp-stdio"}));
    }
    EXPECT_EQ(tomlString(VXMMCPConfig::snippet(C::codex, T::stdio, 8722, path), "command"), path);
  }
}

}  // namespace

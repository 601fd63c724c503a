/*
 * Builds the configuration text that a user pastes into an AI client. snippet() picks a TOML
 * table, a JSON object or a shell command by client and transport, and passes the executable's
 * path through the escaper of the format it lands in. The functions are pure and share no state.
 */
#include "app/settings/mcp_config.h"

#include <cstdio>
#include <initializer_list>

namespace {

// Quotes, backslashes and control characters escaped; the same escapes serve
// JSON strings and TOML basic strings (TOML also escapes DEL).
std::string escape(std::string_view text, bool toml) {
  std::string out;
  out.reserve(text.size());
  // Unsigned matters: as signed chars, UTF-8 bytes from 0x80 up would be negative, pass the < 0x20
  // test and be escaped. As it is they go through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || (toml && c == 0x7f)) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

// A client's JSON configuration of the one "vxm" server under the client's
// list key; each member is one `"key": value` line.
std::string jsonServerEntry(const char* list, std::initializer_list<std::string> members) {
  std::string out = std::string("{\n  \"") + list + "\": {\n    \"vxm\": {\n";
  // Needs at least one member. The comparison is by address, so two equal members still get their
  // comma right.
  const std::string* last = members.end() - 1;
  for (const std::string& member : members) out += "      " + member + (&member == last ? "\n" : ",\n");
  return out + "    }\n  }\n}";
}

}  // namespace

std::string vxmJSONStringBody(std::string_view text) { return escape(text, false); }
std::string vxmTOMLStringBody(std::string_view text) { return escape(text, true); }

uint16_t vxmMCPEffectivePort(int64_t configured) {
  // The range is tested before the cast, which would wrap 65536 to 0; both 0 and 65536 give 8722.
  return configured >= 1 && configured <= 65535 ? uint16_t(configured) : uint16_t(8722);
}

std::string VXMMCPConfig::snippet(Client client, Transport transport, uint16_t port, std::string_view command) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
  const std::string json_command = "\"" + vxmJSONStringBody(command) + "\"";
  const std::string stdio_args = "\"args\": [\"--mcp-stdio\"]";
  if (transport == Transport::http) {
    // vscode leaves the switch for the JSON form below, and so would a value outside the enum.
    switch (client) {
      case Client::codex:
        return "[mcp_servers.vxm]\nurl = \"" + url + "\"";
      case Client::claude:
        return "claude mcp add --transport http vxm " + url;
      case Client::vscode:
        break;
    }
    return jsonServerEntry("servers", {"\"type\": \"http\"", "\"url\": \"" + url + "\""});
  }
  switch (client) {
    case Client::codex:
      return "[mcp_servers.vxm]\ncommand = \"" + vxmTOMLStringBody(command) + "\"\nargs = [\"--mcp-stdio\"]";
    case Client::claude:
      return jsonServerEntry("mcpServers", {"\"command\": " + json_command, stdio_args});
    case Client::vscode:
      break;
  }
  return jsonServerEntry("servers", {"\"type\": \"stdio\"", "\"command\": " + json_command, stdio_args});
}

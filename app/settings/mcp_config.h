// The client configuration snippets the MCP pane offers, for three AI
// clients and two transports, and the pane's effective port. The command is
// the running executable's path, escaped for the JSON and TOML strings it
// goes into, so any path gives a snippet that parses. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VXMMCPConfig {
  enum class Client { codex, claude, vscode };
  enum class Transport { stdio, http };

  // Lines joined by "\n", none at the end; JSON indented two spaces a level.
  static std::string snippet(Client client, Transport transport, uint16_t port, std::string_view command);
};

// The configured port when it lies in 1...65535, else 8722.
uint16_t vxmMCPEffectivePort(int64_t configured);

// The text as the inside of a JSON string, and of a TOML basic string.
std::string vxmJSONStringBody(std::string_view text);
std::string vxmTOMLStringBody(std::string_view text);

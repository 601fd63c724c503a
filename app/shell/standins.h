// The least the shell needs of services that later issues build, each
// replaced by its own: the MCP entries, which forward to the server in
// services/mcp/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_window.h"  // VXMSettingsWindowController

namespace platform {
class UserDefaults;
}

struct VXMMCPServer {
  // The MCP stdio loop: answers standard input line by line, then exits the
  // process with 0.
  [[noreturn]] static void runStdio();
  // The names of the server's complete tool list, in catalogue order, the
  // page comparison included (whatever its setting) when it is served.
  static std::vector<std::string> allTools();
  // The folders of Settings ▸ MCP Server ▸ Allowed Folders, where the MCP
  // tools may read and write besides the open document's folder and the
  // client's roots: the user default "VXMMCPAllowedFolders", one folder a
  // line; none by default.
  static std::vector<std::string> allowedFolders(const platform::UserDefaults& defaults);
  static void setAllowedFolders(platform::UserDefaults& defaults, const std::vector<std::string>& folders);
};

struct VXMMCPHTTPServer {
  // Starts the loopback listener; "" on success, else the failure's text
  // ("Could not create the listener on 127.0.0.1:<port>: ...").
  static std::string start(std::uint16_t port);
  // Stops the listener (nothing when none runs).
  static void stop();
  // The port of the running listener; none while stopped.
  static std::optional<std::uint16_t> runningPort();
};

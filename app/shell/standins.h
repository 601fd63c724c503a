// What the shell and the settings need of the MCP server: entries that
// forward to the server of services/mcp/, which the program installs at
// start-up (app/startup/mcp_server_entries.h); the allowed folders are the
// settings' own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/mcp_claude_section.h"  // VXMMCPClientSeen
#include "app/settings/settings_window.h"     // VXMSettingsWindowController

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
  // The clients that introduced themselves over HTTP within the last seconds,
  // most recently seen first.
  static std::vector<VXMMCPClientSeen> recentClients(double seconds);
};

// The server behind the entries. Without one installed the stdio loop
// writes why and exits with 1, the tool list is empty, the listener does not
// start (start answers why) and no client is seen.
struct VXMMCPServerEntries {
  std::function<void()> runStdio;  // never returns
  std::function<std::vector<std::string>()> allTools;
  std::function<std::string(std::uint16_t port)> start;
  std::function<void()> stop;
  std::function<std::optional<std::uint16_t>()> runningPort;
  std::function<std::vector<VXMMCPClientSeen>(double seconds)> recentClients;
};
void vxmSetMCPServerEntries(VXMMCPServerEntries entries);

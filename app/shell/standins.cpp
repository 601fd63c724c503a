/*
 * Forwards the MCP server's static calls to a set of functions held in one process-wide object.
 * Each call tests its function first and has its own fallback, so callers need not ask whether a
 * server is installed. The allowed folders stay out of this: they are kept in the passed user
 * defaults as text with one folder a line.
 */
#include "app/shell/standins.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/qt/user_defaults.h"

namespace {

VXMMCPServerEntries& installedEntries() {
  static VXMMCPServerEntries entries;
  return entries;
}

// The user default of Settings ▸ MCP Server ▸ Allowed Folders.
constexpr const char* kAllowedFoldersKey = "VXMMCPAllowedFolders";

// The lines of the setting that hold text, trimmed, in order.
std::vector<std::string> allowedFolderLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // With <= the last line needs no newline after it: "a\n b" gives "a" and "b". Empty text makes
  // one pass, whose empty line is dropped.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos) out.push_back(line.substr(first));
    at = end + 1;
  }
  return out;
}

}  // namespace

void vxmSetMCPServerEntries(VXMMCPServerEntries entries) { installedEntries() = std::move(entries); }

void VXMMCPServer::runStdio() {
  // An installed loop is expected to end the process itself; the exit below also keeps the
  // [[noreturn]] promise if it comes back.
  if (installedEntries().runStdio) installedEntries().runStdio();
  std::fputs("vxm: the MCP server is not part of this program.\n", stderr);
  std::exit(1);
}

std::vector<std::string> VXMMCPServer::allowedFolders(const platform::UserDefaults& defaults) {
  return allowedFolderLines(defaults.string(kAllowedFoldersKey).value_or(""));
}

// A folder holding a newline is left out, since reading it back would split it in two. When no
// folder remains, the key is removed rather than stored empty.
void VXMMCPServer::setAllowedFolders(platform::UserDefaults& defaults, const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders)
    if (!folder.empty() && folder.find('\n') == std::string::npos) text += (text.empty() ? "" : "\n") + folder;
  if (text.empty()) defaults.remove(kAllowedFoldersKey);
  else defaults.set_string(kAllowedFoldersKey, text);
}

std::vector<std::string> VXMMCPServer::allTools() {
  return installedEntries().allTools ? installedEntries().allTools() : std::vector<std::string>{};
}

std::string VXMMCPHTTPServer::start(std::uint16_t port) {
  if (!installedEntries().start) return "The MCP server is not part of this program.";
  return installedEntries().start(port);
}

void VXMMCPHTTPServer::stop() {
  if (installedEntries().stop) installedEntries().stop();
}

std::optional<std::uint16_t> VXMMCPHTTPServer::runningPort() {
  return installedEntries().runningPort ? installedEntries().runningPort() : std::nullopt;
}

std::vector<VXMMCPClientSeen> VXMMCPHTTPServer::recentClients(double seconds) {
  return installedEntries().recentClients ? installedEntries().recentClients(seconds) : std::vector<VXMMCPClientSeen>{};
}

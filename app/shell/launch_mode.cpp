#include "app/shell/launch_mode.h"

#include <algorithm>

std::optional<std::uint16_t> vxmParsePort(std::string_view t) {
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  unsigned long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned long>(c - '0');
    if (v > 65535) return std::nullopt;
  }
  if (negative && v != 0) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

VXMLaunchValues vxmLaunchValues(const std::vector<std::string>& args) {
  VXMLaunchValues out;
  out.mcpStdioRequested = std::find(args.begin(), args.end(), "--mcp-stdio") != args.end();
  auto http = std::find(args.begin(), args.end(), "--mcp-http");
  if (http != args.end()) {
    std::uint16_t port = kVXMDefaultMCPPort;
    if (http + 1 != args.end()) {
      if (std::optional<std::uint16_t> p = vxmParsePort(*(http + 1)); p && *p != 0) port = *p;
    }
    out.mcpHTTPPortArgument = port;
  }
  out.mode = out.mcpStdioRequested ? VXMLaunchMode::stdio
             : out.mcpHTTPPortArgument ? VXMLaunchMode::http
                                       : VXMLaunchMode::gui;
  return out;
}

std::uint16_t vxmStoredMCPPort(std::optional<std::int64_t> stored) {
  const std::int64_t v = stored.value_or(0);
  return v >= 1 && v <= 65535 ? static_cast<std::uint16_t>(v) : kVXMDefaultMCPPort;
}

std::vector<std::string> vxmLaunchFiles(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyFiles) {
      out.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--mcp-http") {
      if (i + 1 < args.size() && vxmParsePort(args[i + 1])) ++i;  // its port
    } else if (!a.empty() && a[0] == '-') {
      continue;
    } else if (!a.empty()) {
      out.push_back(a);
    }
  }
  return out;
}

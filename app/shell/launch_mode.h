// The launch modes of the one executable, chosen from the command line only:
//   "--mcp-stdio" anywhere            stdio mode (MCP over standard input and output)
//   "--mcp-http" [port]               HTTP mode (MCP on 127.0.0.1:port)
//   otherwise                         GUI mode (document windows)
// Stdio wins when both are given. Port rule: the argument after the first
// "--mcp-http"; missing, unparsable (decimal, an optional "+", "-" only for
// zero, no spaces), above 65535 or 0 gives 8722; "--mcp-http" followed by any
// other option still selects HTTP mode on 8722.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class VXMLaunchMode { gui, stdio, http };

inline constexpr std::uint16_t kVXMDefaultMCPPort = 8722;

struct VXMLaunchValues {
  bool mcpStdioRequested = false;
  std::optional<std::uint16_t> mcpHTTPPortArgument;  // never 0 when present
  VXMLaunchMode mode = VXMLaunchMode::gui;
};

// args: the process arguments without the program name.
VXMLaunchValues vxmLaunchValues(const std::vector<std::string>& args);

// A decimal unsigned 16-bit number as the platform's standard parsing reads
// it; none for anything else.
std::optional<std::uint16_t> vxmParsePort(std::string_view text);

// The port of the GUI mode's listener from the stored "VXMMCPHTTPPort": the
// value when it lies in 1..65535, else 8722 (a missing key reads as 0).
std::uint16_t vxmStoredMCPPort(std::optional<std::int64_t> stored);

// The files and URIs a GUI launch opens: every argument that is not an option
// (an argument beginning with "-"), and every argument after "--". The MCP
// options and the port after "--mcp-http" are never files.
std::vector<std::string> vxmLaunchFiles(const std::vector<std::string>& args);

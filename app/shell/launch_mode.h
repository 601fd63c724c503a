// The command line of the one executable and the launch modes it chooses:
//   "--mcp-stdio" anywhere            stdio mode (MCP over standard input and output)
//   "--mcp-http" [PORT]               HTTP mode (MCP on 127.0.0.1:PORT)
//   otherwise                         GUI mode (document windows)
// Stdio wins when both are given. The port of "--mcp-http" is the argument
// after it (or its "=PORT"); without one (the last argument, or an option
// next) it is 8722. A port that is not a decimal number from 1 to 65535 is
// refused, never replaced by the default: vxmParseCommandLine answers an
// error, and the program exits with status 2 without starting.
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

// What the command line asks for. args: the process arguments without the
// program name. Options follow QCommandLineParser's rules ("--name",
// "--name=value", "--" ending the options; a single dash word such as Qt's own
// "-platform xcb" is a long option too), so that Qt's own options pass on to
// Qt; any other option is an error, as is a value after an option that takes
// none. Parsing needs no application object and no display.
struct VXMCommandLine {
  enum class Action { run, help, version, error };
  Action action = Action::run;
  VXMLaunchValues values;
  // The files and URIs a GUI launch opens: the arguments that are no option
  // nor an option's value, and every argument after "--".
  std::vector<std::string> files;
  // --verbose: the terminal shows every log line, not only warnings and errors.
  bool verbose = false;
  // help: the usage; version: the name and version line; error: one line
  // naming what was wrong. Each ends with a line feed.
  std::string text;
};
VXMCommandLine vxmParseCommandLine(const std::vector<std::string>& args);

// The launch values of a command line that vxmParseCommandLine accepts (GUI
// mode for one it refuses).
VXMLaunchValues vxmLaunchValues(const std::vector<std::string>& args);

// A decimal unsigned 16-bit number as the platform's standard parsing reads
// it; none for anything else.
std::optional<std::uint16_t> vxmParsePort(std::string_view text);

// The port of the GUI mode's listener from the stored "VXMMCPHTTPPort": the
// value when it lies in 1..65535, else 8722 (a missing key reads as 0).
std::uint16_t vxmStoredMCPPort(std::optional<std::int64_t> stored);

// The usage vxm --help prints.
std::string vxmUsageText();

/*
 * Turns the process arguments into one VXMCommandLine: run with its values and files, or a text to
 * print. vxmParseCommandLine first rewrites the arguments so that an optional port suits
 * QCommandLineParser, which knows only options with or without a value, and then reads the parsed
 * result in a fixed order: errors, help, version, values. Ports from the command line go through
 * vxmParsePort, while a stored one is checked by range alone in vxmStoredMCPPort.
 */
#include "app/shell/launch_mode.h"

#include <QCommandLineParser>
#include <QStringList>

#include "platform/tolvendi/app_info.h"

// Takes one optional sign and then digits only. "+80" gives 80 and "-0" gives 0, while "", "+",
// "-5", " 80" and "80x" give none. 0 is a valid result here, so a caller that needs a real port
// must refuse it itself.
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
    // Checked after each digit, so v never passes 655359 and cannot overflow however long the text
    // is: "65536" is refused at its last digit.
    if (v > 65535) return std::nullopt;
  }
  if (negative && v != 0) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

namespace {

// Qt's own options (QGuiApplication's, the xcb platform's and QApplication's),
// which the application object takes out of the arguments: accepted here so
// that they reach it, shown in the usage as one line.
constexpr const char* kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                           "display", "geometry", "title", "icon", "name", "visual",
                                           "style", "stylesheet", "qmljsdebugger", "dialogs", "fontengine"};
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// An argument that is an option of its own, so not the port of a
// "--mcp-http" before it: "-x", "--x", "--"; a negative number ("-5") is a
// port, and a wrong one.
bool launch_mode_is_option(const std::string& a) {
  // A lone "-" is not an option either, so after "--mcp-http" it is taken as the port and refused
  // as one.
  return a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9');
}

}  // namespace

std::string vxmUsageText() {
  return "Usage: vxm [OPTION...] [FILE...]\n"
         "Opens PDF documents and SVG drawings (paths or file: URIs) in the editor; with no FILE, the welcome\n"
         "window. A second vxm on the same display hands its files to the one already running.\n"
         "\n"
         "Options:\n"
         "  -h, --help         Show this help and exit.\n"
         "  --version          Show the name and version and exit.\n"
         "  --verbose          Show every log line on the terminal, not only warnings and errors\n"
         "                     (as VXM_VERBOSE=1 in the environment does).\n"
         "  --mcp-stdio        Serve the Model Context Protocol over standard input and output, with no\n"
         "                     window; ends at the end of the input.\n"
         "  --mcp-http [PORT]  Serve the Model Context Protocol at http://127.0.0.1:PORT/mcp, with no\n"
         "                     window. PORT is a number from 1 to 65535 (default 8722).\n"
         "  --                 Take every later argument as a file.\n"
         "\n"
         "Qt's own options are passed on to Qt (-platform NAME, -display DISPLAY, -style NAME, -stylesheet FILE,\n"
         "-reverse, ...).\n"
         "\n"
         "Environment:\n"
         "  VXM_VERBOSE=1      As --verbose.\n"
         "  VXM_PERF_STDOUT=1  Echo the performance trace on the terminal.\n"
         "\n"
         "Each windowed launch keeps its whole log in $XDG_STATE_HOME/vxm/logs (~/.local/state/vxm/logs/latest.log).\n"
         "Exit status: 0 on success, 1 when the MCP listener cannot start, 2 for a wrong command line.\n";
}

VXMCommandLine vxmParseCommandLine(const std::vector<std::string>& args) {
  VXMCommandLine out;
  // QCommandLineParser takes the first entry for the program name and skips it; without it the
  // first real argument would be lost.
  QStringList list{QStringLiteral("vxm")};
  bool ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    list << QString::fromLocal8Bit(args[i].data(), qsizetype(args[i].size()));
    // After "--" everything is a file, so a later "--mcp-http" must not get a port added behind
    // it.
    if (ended) continue;
    // For "--mcp-http --verbose" the list becomes "--mcp-http 8722 --verbose"; without the added
    // port the parser would take "--verbose" as the value. "--mcp-http a.svg" is left alone, so
    // "a.svg" is read as the port and refused. The "--mcp-http=9000" form does not match here and
    // needs no help.
    if (args[i] == "--") {
      ended = true;
    } else if (args[i] == "--mcp-http" && (i + 1 == args.size() || launch_mode_is_option(args[i + 1]))) {
      // The port is optional: without one, the default.
      list << QString::number(kVXMDefaultMCPPort);
    }
  }

  QCommandLineParser parser;
  // Otherwise "-platform" would be read as the single letters p, l, a and so on.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{"h", "help", "?"});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption verbose(QStringLiteral("verbose"));
  const QCommandLineOption stdio(QStringLiteral("mcp-stdio"));
  const QCommandLineOption http(QStringLiteral("mcp-http"), QString(), QStringLiteral("PORT"));
  parser.addOptions({help, version, verbose, stdio, http});
  for (const char* name : kQtValueOptions)
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
  for (const char* name : kQtFlagOptions) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

  // Sets the error and returns a copy of out. Values filled in before the failure stay in it, so
  // callers must look at action first.
  auto fail = [&out](const std::string& line) {
    out.action = VXMCommandLine::Action::error;
    out.text = "vxm: " + line + " (vxm --help lists the options)\n";
    return out;
  };
  if (!parser.parse(list)) {
    // The parser's sentence loses its full stop and line feed, since fail goes on with a bracketed
    // hint on the same line.
    std::string why = parser.errorText().toStdString();  // "Unknown option 'x'."
    while (!why.empty() && (why.back() == '.' || why.back() == '\n')) why.pop_back();
    return fail(why);
  }
  // Help is looked at before version, and both before the port, so "--help --mcp-http=x" shows the
  // usage instead of an error.
  if (parser.isSet(help)) {
    out.action = VXMCommandLine::Action::help;
    out.text = vxmUsageText();
    return out;
  }
  if (parser.isSet(version)) {
    const tolvendi::TLBundle& bundle = tolvendi::TLBundle::main();
    out.action = VXMCommandLine::Action::version;
    out.text = "vxm " + bundle.releaseVersionNumber().value_or("?") + " (build " +
               bundle.buildVersionNumber().value_or("?") + ")\n";
    return out;
  }
  out.verbose = parser.isSet(verbose);
  out.values.mcpStdioRequested = parser.isSet(stdio);
  if (parser.isSet(http)) {
    // Every port given must be one; the first one serves.
    for (const QString& value : parser.values(http)) {
      const std::string text = value.toStdString();
      const std::optional<std::uint16_t> port = vxmParsePort(text);
      if (!port || *port == 0)
        return fail("--mcp-http takes a port from 1 to 65535, not '" + text + "'");
      // With "--mcp-http=9000 --mcp-http=9001" the port is 9000, and a wrong second port still
      // fails the whole line.
      if (!out.values.mcpHTTPPortArgument) out.values.mcpHTTPPortArgument = *port;
    }
  }
  // Stdio is tested first and so wins; the HTTP port stays in the values even then.
  out.values.mode = out.values.mcpStdioRequested     ? VXMLaunchMode::stdio
                    : out.values.mcpHTTPPortArgument ? VXMLaunchMode::http
                                                     : VXMLaunchMode::gui;
  // An empty argument names no file and is left out.
  for (const QString& file : parser.positionalArguments())
    if (!file.isEmpty()) out.files.push_back(file.toStdString());
  return out;
}

VXMLaunchValues vxmLaunchValues(const std::vector<std::string>& args) {
  const VXMCommandLine line = vxmParseCommandLine(args);
  // Anything but a run, help and version included, gives the default values, so half-filled ones
  // from a refused line do not get out.
  return line.action == VXMCommandLine::Action::run ? line.values : VXMLaunchValues{};
}

// The range is tested on the 64-bit value before the cast; 65537 would otherwise shrink to port 1.
std::uint16_t vxmStoredMCPPort(std::optional<std::int64_t> stored) {
  const std::int64_t v = stored.value_or(0);
  return v >= 1 && v <= 65535 ? static_cast<std::uint16_t>(v) : kVXMDefaultMCPPort;
}

// The MCP pane's Claude Code section: the HTTP listener's switch with its
// status and recent clients (refreshed every second), and the registration
// of this application's stdio server in the `claude` command line, run
// through the user's login shell off the main thread. Main thread only.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The server key and the command lines the section runs or offers.
inline constexpr const char* kVXMClaudeServerKey = "quirnel-pro";
inline constexpr const char* kVXMClaudeLookupLine = "command -v claude";
inline constexpr const char* kVXMClaudeCheckLine = "claude mcp get quirnel-pro";
inline constexpr const char* kVXMClaudeRemoveLine = "claude mcp remove --scope user quirnel-pro";
// How long one child of the section may run before its process group is
// ended (60 s; tests shorten it).
int& vxmClaudeChildSeconds();

// "claude mcp add --scope user quirnel-pro -- \"<path>\" --mcp-stdio", the
// path with \, ", $ and ` escaped for the shell's double quotes.
std::string vxmClaudeAddCommandLine(const std::string& executablePath);
// The executable's own path (/proc/self/exe's target).
std::string vxmClaudeExecutablePath();

struct VXMMCPClientSeen {
  std::string name, version;
  std::chrono::system_clock::time_point lastSeen;
};
std::string vxmClaudeListenerStatusText(std::optional<std::uint16_t> port);
// Over the clients seen within 900 s, most recent first.
std::string vxmClaudeClientsText(std::optional<std::uint16_t> port, const std::vector<VXMMCPClientSeen>& clients,
                                 std::chrono::system_clock::time_point now);
std::string vxmClaudeRegistrationStatusText(bool probed, const std::optional<std::string>& claudePath,
                                            bool registered);
// APP_SANDBOX_CONTAINER_ID is set, whatever its value.
bool vxmIsSandboxedBuild();

// The user's login shell: $SHELL, else the passwd entry's, else /bin/sh.
std::string vxmLoginShell();
struct VXMShellResult {
  int status = 0;
  std::string output;  // standard output and error together, trimmed
};
// `<shell> -lc <line>` in a process group of its own, output and errors on
// one pipe; after `seconds` the group is ended and the status is -1 with
// "timed out after <seconds> s". A failed launch: -1 with its reason.
VXMShellResult vxmRunLoginShell(const std::string& line, int seconds);

struct VXMClaudeProbe {
  std::optional<std::string> path;
  bool registered = false;
};
VXMClaudeProbe vxmProbeClaude();

class VXMMCPClaudeLinkSection : public QWidget {
  Q_OBJECT
 public:
  // httpEnabled reads the pane's stored switch, setHTTPEnabled writes it;
  // applyHTTP then starts or stops the listener; httpError is its last
  // start error.
  VXMMCPClaudeLinkSection(std::function<bool()> httpEnabled, std::function<void(bool)> setHTTPEnabled,
                          std::function<void(bool)> applyHTTP, std::function<std::optional<std::string>()> httpError,
                          QWidget* parent = nullptr);

  void copyAddCommand();
  void copyRemoveCommand();
  // Looks for claude and its registration off the main thread.
  void startProbe();
  // Runs a command line, then probes again; the outcome follows.
  void runClaudeCommand(const std::string& line, const std::string& label);
  // Redraws the listener block, the error and the registration rows.
  void refresh();

  QCheckBox* httpSwitch() const { return http_; }
  QLabel* listenerLine() const { return listener_; }
  QLabel* clientsLine() const { return clients_; }
  QLabel* errorLine() const { return error_; }
  QLabel* addLine() const { return add_; }
  QPushButton* copyButton() const { return copy_; }
  QLabel* sandboxNotice() const { return sandbox_; }
  QLabel* removeLine() const { return remove_line_; }
  QPushButton* copyRemoveButton() const { return copy_remove_; }
  QPushButton* registerButton() const { return register_; }
  QPushButton* removeButton() const { return remove_; }
  QProgressBar* busyIndicator() const { return busy_indicator_; }
  QLabel* statusLine() const { return status_; }
  QLabel* outcomeLine() const { return outcome_line_; }
  bool probed() const { return probed_; }
  bool busy() const { return busy_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void takeProbe(const VXMClaudeProbe& probe);

  std::function<bool()> http_enabled_;
  std::function<void(bool)> set_http_enabled_;
  std::function<void(bool)> apply_http_;
  std::function<std::optional<std::string>()> http_error_;
  std::optional<std::string> claude_path_;
  bool registered_ = false;
  bool probed_ = false;
  bool probing_ = false;
  bool busy_ = false;
  std::optional<std::string> outcome_;

  QCheckBox* http_ = nullptr;
  QLabel* listener_ = nullptr;
  QLabel* clients_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* add_ = nullptr;
  QPushButton* copy_ = nullptr;
  QLabel* sandbox_ = nullptr;
  QLabel* remove_line_ = nullptr;
  QPushButton* copy_remove_ = nullptr;
  QWidget* controls_ = nullptr;
  QPushButton* register_ = nullptr;
  QPushButton* remove_ = nullptr;
  QProgressBar* busy_indicator_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* outcome_line_ = nullptr;
};

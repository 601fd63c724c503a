// The "MCP Server" pane of the Settings window: the external-control switch,
// the Claude Code section, the HTTP listener's switch and port, and the
// client configuration snippet with its Copy button and the connection
// window. The listener and the snippet texts are the MCP
// server's; the pane only starts and stops it. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/mcp_config.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QButtonGroup;
class QPlainTextEdit;
class VXMMCPClaudeLinkSection;
class VXMMCPServerWindow;

namespace platform {
class UserDefaults;
}

// "VXMMCPExternalControl": true unless a false is stored.
bool vxmMCPExternalControlEnabled(const platform::UserDefaults& defaults);
// The instruction line above the snippet.
std::string vxmMCPClientHint(VXMMCPConfig::Transport transport, VXMMCPConfig::Client client);
// The tool count caption for a complete tool list of `total` entries (the
// page comparison among them).
std::string vxmMCPToolCountCaption(long long total);
// "Running — <url> (…)." with a running URL, else the stopped text.
std::string vxmMCPStatusLine(const std::optional<std::string>& runningURL);

class VXMMCPPane : public QWidget {
  Q_OBJECT
 public:
  // defaults: the store of the persisted fields (the standard one when null).
  explicit VXMMCPPane(platform::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);
  ~VXMMCPPane() override;

  // The configured port when in 1...65535, else 8722.
  uint16_t effectivePort() const;
  // "http://127.0.0.1:<port>/mcp" while the listener runs, else none.
  static std::optional<std::string> currentRunningURL();
  // Starts (on) or stops (off) the listener; a failed start switches HTTP off.
  void applyHTTP(bool on);
  // Puts exactly the snippet on the clipboard; "Copied" for 1.5 s.
  void copySnippet();
  std::string snippet() const;
  std::string clientHint() const { return vxmMCPClientHint(transport_, client_); }

  void setTransport(VXMMCPConfig::Transport transport);
  void setClient(VXMMCPConfig::Client client);

  QCheckBox* controlSwitch() const { return control_; }
  // Null while the server's list is not the complete one its wording counts.
  QLabel* toolCountCaption() const { return tools_; }
  QCheckBox* httpSwitch() const { return http_; }
  QLineEdit* portField() const { return port_; }
  QLabel* statusLine() const { return status_; }
  QLabel* errorLine() const { return error_; }
  QPlainTextEdit* snippetBox() const { return snippet_box_; }
  QPushButton* copyButton() const { return copy_; }
  VXMMCPClaudeLinkSection* claudeSection() const { return claude_; }
  QPushButton* showWindowButton() const { return show_window_; }
  // The connection window, made at the first show and kept while the pane lives.
  VXMMCPServerWindow* connectionWindow() const { return window_; }
  void showConnectionWindow();

  // The Allowed Folders list (stored at once): the folders where the MCP
  // tools may read and write besides the open document's and the client's
  // roots. "Add Folder…" asks the chooser (a folder panel unless a test sets
  // another) and adds what it answers; "Remove" takes the selected out.
  QListWidget* allowedFoldersList() const { return folders_; }
  QPushButton* addFolderButton() const { return add_folder_; }
  QPushButton* removeFolderButton() const { return remove_folder_; }
  void setFolderChooser(std::function<std::optional<std::string>()> chooser) { choose_folder_ = std::move(chooser); }
  void addAllowedFolder();
  void removeSelectedFolders();

 private:
  void refresh();
  void showAllowedFolders();
  platform::UserDefaults& defaults_;
  VXMMCPConfig::Client client_ = VXMMCPConfig::Client::codex;
  VXMMCPConfig::Transport transport_ = VXMMCPConfig::Transport::stdio;
  std::optional<std::string> http_error_;
  std::optional<std::string> running_url_;

  QCheckBox* control_ = nullptr;
  QLabel* tools_ = nullptr;
  QWidget* http_box_ = nullptr;
  QCheckBox* http_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* hint_ = nullptr;
  QPlainTextEdit* snippet_box_ = nullptr;
  QPushButton* copy_ = nullptr;
  QButtonGroup* transports_ = nullptr;
  QButtonGroup* clients_ = nullptr;
  VXMMCPClaudeLinkSection* claude_ = nullptr;
  QPushButton* show_window_ = nullptr;
  VXMMCPServerWindow* window_ = nullptr;
  QListWidget* folders_ = nullptr;
  QPushButton* add_folder_ = nullptr;
  QPushButton* remove_folder_ = nullptr;
  std::function<std::optional<std::string>()> choose_folder_;
};

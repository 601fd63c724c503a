// The least the shell needs of services that later issues build, each
// replaced by its own: the welcome window and the error window (help,
// welcome, error log and feedback),
// the MCP entries, which forward to the server in services/mcp/.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_window.h"  // VXMSettingsWindowController

class QMenuBar;
class QPlainTextEdit;

// The welcome window.
class VXMSplashWindow : public QWidget {
  Q_OBJECT

 public:
  static VXMSplashWindow& shared();
  static constexpr const char* kTitle = "Welcome to vxm";

  void present(bool revealAccountCard);
  bool isPresented() const { return isVisible(); }
  // Close by itself when a document opens.
  bool auto_dismiss_on_document = false;
  void documentDidOpen();
  // Told when the user closes the window (not when it closes for a document).
  std::function<void()> onUserClosed;
  // Shows the application's menu bar above the content.
  void setMenuBar(QMenuBar* bar);
  // The recent files' tiles (one per item of the store) and their Clear button.
  QWidget* recentTiles() const { return recentTiles_; }
  void rebuildRecentTiles();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  VXMSplashWindow();
  bool closingForDocument_ = false;
  QWidget* recentTiles_ = nullptr;
  bool observingRecents_ = false;
};

// The error window: append shows the text (at once on the main thread,
// otherwise through the main queue).
class VXMErrorWindow : public QWidget {
  Q_OBJECT

 public:
  static VXMErrorWindow& shared();
  static void append(const std::string& text);
  std::string text() const;

 private:
  VXMErrorWindow();
  void appendNow(const std::string& text);
  QPlainTextEdit* log_ = nullptr;
};

struct VXMMCPServer {
  // The MCP stdio loop: answers standard input line by line, then exits the
  // process with 0.
  [[noreturn]] static void runStdio();
  // The names of the server's complete tool list, in catalogue order, the
  // page comparison included (whatever its setting) when it is served.
  static std::vector<std::string> allTools();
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

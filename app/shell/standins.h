// The least the shell needs of services that later issues build, each
// replaced by its own: the welcome window and the error window (help,
// welcome, error log and feedback), the remote error reporter (logs only),
// the MCP server's two
// transports (stdio reads to the end of its input; the HTTP listener cannot
// be created yet), and the menu builder's patches (nothing until the menus
// exist).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  VXMSplashWindow();
  bool closingForDocument_ = false;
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

// "[category] message" to the process log at error level; nothing is sent.
void reportErrorRemotely(const std::string& message, const std::optional<std::string>& detail,
                         const std::optional<std::string>& file, std::optional<int> line, const std::string& category);

struct VXMMCPServer {
  // Reads standard input to its end, then exits the process with 0.
  [[noreturn]] static void runStdio();
};

struct VXMMCPHTTPServer {
  // Starts the loopback listener; "" on success, else the failure's text
  // ("Could not create the listener on 127.0.0.1:<port>: ...").
  static std::string start(std::uint16_t port);
  // Stops the listener (there is none to stop yet).
  static void stop() {}
  // The port of the running listener; none while stopped (always, for now).
  static std::optional<std::uint16_t> runningPort() { return std::nullopt; }
};

struct VXMMenuBuilder {
  void installMenus() {}
  void patchFileMenu() {}
};

// The MCP connection window: the configuration text an AI client needs, for
// stdio or the HTTP listener and three clients, with Copy and Close. Built
// in code; closing hides it, so it can be shown again. Main thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "app/settings/mcp_config.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class UserDefaults;
}

// The hint under the client picker: what to do with the text, and for HTTP
// whether the listener runs.
std::string vxmMCPWindowHint(VXMMCPConfig::Transport transport, VXMMCPConfig::Client client,
                             const std::optional<uint16_t>& runningPort);

class VXMMCPServerWindow : public QWidget {
  Q_OBJECT
 public:
  // defaults: where "VXMMCPHTTPPort" is read (the standard store when null).
  explicit VXMMCPServerWindow(platform::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

  void show_mcp();
  void copy_config();
  void close_window();
  void refresh_config();
  // The snippet for the chosen client and transport: the running port, else
  // the stored one when in 1...65535, else 8722.
  std::string config_text() const;

  QButtonGroup* transport() const { return transport_; }
  QButtonGroup* clients() const { return clients_; }
  QPlainTextEdit* configView() const { return config_view_; }
  QLabel* hint() const { return hint_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* closeButton() const { return close_; }

 private:
  platform::UserDefaults& defaults_;
  QButtonGroup* transport_ = nullptr;
  QButtonGroup* clients_ = nullptr;
  QPlainTextEdit* config_view_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* close_ = nullptr;
};

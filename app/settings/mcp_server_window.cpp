/*
 * Builds the window that shows one configuration text for an AI client and puts it on the
 * clipboard. The checked buttons of the two groups are the only record of the user's choice;
 * config_text() and refresh_config() turn their ids back into a client and a transport. A click on
 * either group reruns refresh_config(), which rewrites text and hint together. The port is asked
 * of the HTTP listener each time, and the user defaults count only while none runs.
 */
#include "app/settings/mcp_server_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <optional>

#include "app/settings/settings_pane_util.h"
#include "app/shell/standins.h"
#include "app/window/widget_parts.h"
#include "platform/qt/user_defaults.h"

namespace {

QLabel* sectionLabel(const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSize(11);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QButtonGroup* segments(QHBoxLayout* row, QWidget* parent, std::initializer_list<const char*> labels) {
  QButtonGroup* group = vxmSettingsSegments(row, parent, labels);
  row->addStretch(1);
  return group;
}

}  // namespace

std::string vxmMCPWindowHint(VXMMCPConfig::Transport transport, VXMMCPConfig::Client client,
                             const std::optional<uint16_t>& runningPort) {
  using C = VXMMCPConfig::Client;
  if (transport != VXMMCPConfig::Transport::http) {
    switch (client) {
      case C::claude: return "Add to claude_desktop_config.json (Claude \u25B8 Settings \u25B8 Developer).";
      case C::vscode: return "Add to .vscode/mcp.json in your workspace.";
      // Leaves the switch for the return below it, which also answers for a value outside the
      // enumerators.
      case C::codex: break;
    }
    return "Add to ~/.codex/config.toml. Your AI client starts the MCP process automatically; no Start button needed.";
  }
  // Codex is the starting case and the other two overwrite it. Each prefix ends in a space because
  // the next sentence is appended directly.
  std::string prefix = "Add to ~/.codex/config.toml. ";
  if (client == C::claude) prefix = "Run this command in a terminal (Claude Code). ";
  if (client == C::vscode) prefix = "Add to .vscode/mcp.json in your workspace. ";
  if (!runningPort)
    return prefix + "Start the HTTP server first: Settings \u25B8 MCP Server, or launch the binary with --mcp-http.";
  return prefix + "The HTTP server is running at http://127.0.0.1:" + std::to_string(*runningPort) + "/mcp.";
}

// Qt::Window makes this a top-level window even with a parent, which still owns it. The store is
// held by reference and must outlive the window.
VXMMCPServerWindow::VXMMCPServerWindow(platform::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      defaults_(defaults ? *defaults : platform::UserDefaults::standard()) {
  setWindowTitle("MCP Server");
  setFixedSize(560, 460);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(18, 16, 18, 16);
  stack->setSpacing(8);
  auto* title = new QLabel("MCP Server", this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(15);
  title->setFont(bold);
  stack->addWidget(title);
  auto* intro = new QLabel("Copy this into your AI client to connect vxm's tools.", this);
  intro->setWordWrap(true);
  intro->setForegroundRole(QPalette::PlaceholderText);
  stack->addWidget(intro);
  stack->addSpacing(16);
  stack->addWidget(sectionLabel("Connection", this));
  auto* transportRow = new QHBoxLayout;
  // Ids follow the label order: 0 is STDIO, 1 is HTTP. Reordering the labels without changing the
  // id tests below would swap the transports.
  transport_ = segments(transportRow, this, {"STDIO", "HTTP"});
  stack->addLayout(transportRow);
  stack->addSpacing(16);
  stack->addWidget(sectionLabel("Client", this));
  auto* clientRow = new QHBoxLayout;
  // Ids here are 0 Codex, 1 Claude, 2 VS Code, matched by number in config_text() and
  // refresh_config().
  clients_ = segments(clientRow, this, {"Codex", "Claude", "VS Code"});
  stack->addLayout(clientRow);
  hint_ = vxmQuietLabel(QString(), 11, this);
  hint_->setWordWrap(true);
  stack->addWidget(hint_);
  stack->addWidget(sectionLabel("Configuration", this));
  config_view_ = vxmSettingsSnippetView(this, 180, 12);
  stack->addWidget(config_view_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  close_ = new QPushButton("Close", this);
  // A plain QWidget, unlike a QDialog, does not react to Escape by itself.
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  copy_ = new QPushButton("Copy", this);
  buttons->addWidget(close_);
  buttons->addStretch(1);
  buttons->addWidget(copy_);
  stack->addLayout(buttons);
  connect(close_, &QPushButton::clicked, this, &VXMMCPServerWindow::close_window);
  connect(copy_, &QPushButton::clicked, this, &VXMMCPServerWindow::copy_config);
  // idClicked comes from clicks, not from setChecked(); code that checks a button itself has to
  // call refresh_config() afterwards.
  connect(transport_, &QButtonGroup::idClicked, this, [this](int) { refresh_config(); });
  connect(clients_, &QButtonGroup::idClicked, this, [this](int) { refresh_config(); });
  // Comes last because it reads both groups and writes to the view and the hint, which must exist
  // by now.
  refresh_config();
}

std::string VXMMCPServerWindow::config_text() const {
  const int clientId = clients_->checkedId();
  // Any id but 1 and 2, including the -1 of a group with nothing checked, falls to codex.
  const auto client = clientId == 2   ? VXMMCPConfig::Client::vscode
                      : clientId == 1 ? VXMMCPConfig::Client::claude
                                      : VXMMCPConfig::Client::codex;
  const auto transport = transport_->checkedId() == 1 ? VXMMCPConfig::Transport::http : VXMMCPConfig::Transport::stdio;
  const std::optional<uint16_t> running = VXMMCPHTTPServer::runningPort();
  // The live port wins over the stored one: with the listener on 9000 and 9100 stored, the text
  // names 9000, where a client can connect now.
  const uint16_t port = running ? *running : vxmMCPEffectivePort(defaults_.integer("VXMMCPHTTPPort").value_or(8722));
  return VXMMCPConfig::snippet(client, transport, port, QCoreApplication::applicationFilePath().toStdString());
}

void VXMMCPServerWindow::refresh_config() {
  config_view_->setPlainText(QString::fromStdString(config_text()));
  const int clientId = clients_->checkedId();
  const auto client = clientId == 2   ? VXMMCPConfig::Client::vscode
                      : clientId == 1 ? VXMMCPConfig::Client::claude
                                      : VXMMCPConfig::Client::codex;
  const auto transport = transport_->checkedId() == 1 ? VXMMCPConfig::Transport::http : VXMMCPConfig::Transport::stdio;
  // Uses the same id mapping as config_text(), so the hint always speaks of the text shown above;
  // change both together.
  hint_->setText(QString::fromStdString(vxmMCPWindowHint(transport, client, VXMMCPHTTPServer::runningPort())));
}

// Refreshes first, since the listener or the stored port may have changed while the window was
// hidden.
void VXMMCPServerWindow::show_mcp() {
  refresh_config();
  // Without a screen the window stays where it was. On an available area of 1920 x 1040 at the
  // origin, the centre (959, 519) less the window's own (279, 229) puts the corner at (680, 290).
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  activateWindow();
}

// Builds the text anew instead of reading the view, so the copy carries the port as it is at the
// click.
void VXMMCPServerWindow::copy_config() {
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(QString::fromStdString(config_text()));
}

void VXMMCPServerWindow::close_window() { hide(); }

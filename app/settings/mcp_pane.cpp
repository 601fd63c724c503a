/*
 * Builds the MCP settings pane and keeps it in step with the stored preferences and the HTTP
 * listener. A control writes its preference or a member first, then refresh() redraws from those
 * values, so the widgets aren't the source of truth. Both HTTP switches, the pane's own and the
 * one in the nested Claude section, go through applyHTTP(), which starts or stops the listener and
 * records its URL or error. The allowed folders take their own path: each change is written to the
 * defaults and the list is rebuilt from there.
 */
#include "app/settings/mcp_pane.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings/mcp_claude_section.h"
#include "app/settings/mcp_server_window.h"
#include "app/settings/settings_pane_util.h"
#include "app/shell/standins.h"
#include "platform/qt/user_defaults.h"

namespace {

// Names under which the choices are stored; renaming one would lose what users have already set.
constexpr const char* kControlKey = "VXMMCPExternalControl";
constexpr const char* kHTTPEnabledKey = "VXMMCPHTTPEnabled";
constexpr const char* kHTTPPortKey = "VXMMCPHTTPPort";

constexpr const char* kFoldersCaption =
    "MCP tools read and write files only inside these folders, the folder of the document a client opened, and the "
    "folders a client declares as its roots. A path anywhere else is refused. With no folder here, a client that "
    "declares no roots cannot open a document.";

constexpr const char* kControlCaption =
    "When on, local MCP clients (Claude Code / Claude Desktop) and scripts on the session bus can drive this app: the "
    "MCP server's PDF tools, and the bus's \"DoScript\" command (io.vxm.Editor). When off, \"DoScript\" returns an "
    "error without running anything.";

QFrame* divider(QWidget* parent) { return vxmSettingsDivider(parent, 4); }

}  // namespace

// An absent key counts as on, so external control is allowed until the user switches it off. The
// HTTP switch, in contrast, is read with false as its default.
bool vxmMCPExternalControlEnabled(const platform::UserDefaults& defaults) {
  return defaults.boolean(kControlKey).value_or(true);
}

// Each case pairs with the form VXMMCPConfig::snippet() gives for the same client and transport,
// so a change to one needs the other. For claude the HTTP hint speaks of a terminal command and
// the STDIO hint of a JSON file.
std::string vxmMCPClientHint(VXMMCPConfig::Transport transport, VXMMCPConfig::Client client) {
  using C = VXMMCPConfig::Client;
  if (transport == VXMMCPConfig::Transport::http) {
    switch (client) {
      case C::codex:
        return "Add to ~/.codex/config.toml. The HTTP server must be running (toggle below, or launch the binary "
               "with --mcp-http).";
      case C::claude:
        return "Run this command in a terminal (Claude Code). The HTTP server must be running (toggle below, or "
               "--mcp-http).";
      case C::vscode:
        return "Add to .vscode/mcp.json in your workspace. The HTTP server must be running (toggle below, or "
               "--mcp-http).";
    }
  }
  switch (client) {
    case C::codex:
      return "Add to ~/.codex/config.toml. Your AI client starts the MCP process automatically; no Start button "
             "needed.";
    case C::claude: return "Add to claude_desktop_config.json (Claude \u25B8 Settings \u25B8 Developer).";
    case C::vscode: return "Add to .vscode/mcp.json in your workspace.";
  }
  return {};
}

// total includes compare_page, so the first number is one less: 50 gives "exposes 49 tools" and
// "(50 with compare_page". That holds just when the tool is in the list, which the constructor
// checks before calling.
std::string vxmMCPToolCountCaption(long long total) {
  char counts[96];
  std::snprintf(counts, sizeof counts, "The server exposes %lld tools over the PDF the client opens (%lld", total - 1,
                total);
  return std::string(counts) +
         " with compare_page, the rendering comparison, announced only when the Rendering Test preference is on): "
         "document and page text; page operations (add, delete, duplicate, move, rotate, crop, extract, insert from "
         "another PDF); find and annotate words; edit, add and restyle the page's own text; notes, sounds, stamps, "
         "shapes, freehand ink, placed images; markup restyle and object arrange; AcroForm fields; watermarks, Bates "
         "numbering, headers and footers; redaction in two acts (by area or by text); OCR; bookmarks; links; tags "
         "(structure tree, language, title, alternative text); separations; security; digital signatures and "
         "signature pictures; render, export to PDF, TIFF, JPEG, PNG, Word and a recompressed PDF; undo, redo and "
         "save. A tool that cannot do what it was asked reports an honest error instead of doing nothing. The menu "
         "items with no tool (pure UI, Print, Share, Cloud) are listed with their reason in "
         "Reference/mcp-exclusions.md.";
}

// The URL stands for a running listener, and no value means stopped.
std::string vxmMCPStatusLine(const std::optional<std::string>& runningURL) {
  if (runningURL)
    return "Running \u2014 " + *runningURL +
           " (bound to 127.0.0.1 only; single JSON response per POST, no SSE stream).";
  return "Stopped. Turn the toggle on, or launch the binary from a terminal with --mcp-http [port].";
}

// A null defaults pointer selects the standard store. The widgets are built from top to bottom in
// the order they appear, and the first full refresh() comes at the end because it writes to nearly
// all of them.
VXMMCPPane::VXMMCPPane(platform::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults ? *defaults : platform::UserDefaults::standard()) {
  running_url_ = currentRunningURL();
  auto* layout = vxmSettingsPaneLayout(this);

  control_ = new QCheckBox("Allow external control (MCP / D-Bus)", this);
  control_->setChecked(vxmMCPExternalControlEnabled(defaults_));
  connect(control_, &QCheckBox::clicked, this, [this](bool on) { defaults_.set_boolean(kControlKey, on); });
  layout->addWidget(control_);
  layout->addWidget(vxmSettingsCaption(kControlCaption, this));
  layout->addWidget(divider(this));
  // The section calls the first and last callbacks from its own constructor, when most of this
  // pane's widgets don't exist yet. Those two must therefore do no more than read members. The
  // callback that runs applyHTTP() redraws the whole pane and is reached by a click alone.
  claude_ = new VXMMCPClaudeLinkSection(
      [this] { return defaults_.boolean(kHTTPEnabledKey).value_or(false); },
      [this](bool on) { defaults_.set_boolean(kHTTPEnabledKey, on); }, [this](bool on) { applyHTTP(on); },
      [this] { return http_error_; }, this);
  layout->addWidget(claude_);
  layout->addWidget(divider(this));


  // The tool count caption's fixed wording names every tool family, the page
  // comparison among them: it is shown once the server's list holds them.
  const std::vector<std::string> tools = VXMMCPServer::allTools();
  if (std::find(tools.begin(), tools.end(), "compare_page") != tools.end()) {
    tools_ = vxmSettingsCaption(vxmMCPToolCountCaption(static_cast<long long>(tools.size())).c_str(), this);
    layout->addWidget(tools_);
  }
  layout->addWidget(divider(this));

  layout->addWidget(vxmSettingsHeading("Client configuration", this));
  layout->addWidget(vxmSettingsCaption("Copy this into your AI client to connect vxm's tools.", this));

  auto* connection = new QHBoxLayout;
  connection->setSpacing(8);
  connection->addWidget(new QLabel("Connection", this));
  // The button ids are cast straight to VXMMCPConfig::Transport further down, so the labels must
  // keep the enum's order: stdio, then http.
  transports_ = vxmSettingsSegments(connection, this, {"STDIO", "HTTP"});
  connection->addStretch(1);
  layout->addLayout(connection);

  http_box_ = new QWidget(this);
  auto* http = new QVBoxLayout(http_box_);
  http->setContentsMargins(0, 0, 0, 0);
  http_ = new QCheckBox("Enable HTTP server in this app", http_box_);
  http_->setChecked(defaults_.boolean(kHTTPEnabledKey).value_or(false));
  // The same two steps as the Claude section's switch. The preference is stored first because
  // applyHTTP() sets it back to false when the start fails.
  connect(http_, &QCheckBox::clicked, this, [this](bool on) {
    defaults_.set_boolean(kHTTPEnabledKey, on);
    applyHTTP(on);
  });
  http->addWidget(http_);
  auto* portRow = new QHBoxLayout;
  portRow->setSpacing(8);
  portRow->addWidget(new QLabel("Port", http_box_));
  port_ = new QLineEdit(http_box_);
  port_->setPlaceholderText("8722");
  port_->setFixedWidth(70);
  // Shows the stored number, not the effective one.
  port_->setText(QString::number(defaults_.integer(kHTTPPortKey).value_or(8722)));
  // Committed on Return or leaving the field; text that is no whole number
  // puts the stored value back.
  connect(port_, &QLineEdit::editingFinished, this, [this] {
    const std::string text = port_->text().trimmed().toStdString();
    // strtoll sets errno on overflow but doesn't clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // *end must be the terminator, so "80a" is turned down. The empty text needs its own test,
    // since there end also points at a terminator. The range isn't checked here: 70000 is stored
    // as typed, and effectivePort() turns it into 8722 when it is used.
    if (!text.empty() && end && *end == '\0' && errno == 0) defaults_.set_integer(kHTTPPortKey, value);
    port_->setText(QString::number(defaults_.integer(kHTTPPortKey).value_or(8722)));
    refresh();
  });
  portRow->addWidget(port_);
  portRow->addStretch(1);
  http->addLayout(portRow);
  status_ = vxmSettingsCaption("", http_box_);
  http->addWidget(status_);
  error_ = vxmSettingsErrorCaption(http_box_);
  http->addWidget(error_);
  layout->addWidget(http_box_);

  auto* clientRow = new QHBoxLayout;
  clientRow->setSpacing(8);
  clientRow->addWidget(new QLabel("Client", this));
  // As with the transports, the label order must follow the Client enum: codex, claude, vscode.
  clients_ = vxmSettingsSegments(clientRow, this, {"Codex", "Claude", "VS Code"});
  clientRow->addStretch(1);
  layout->addLayout(clientRow);
  hint_ = vxmSettingsCaption("", this);
  layout->addWidget(hint_);

  snippet_box_ = vxmSettingsSnippetView(this, 120, 11);
  snippet_box_->setMaximumWidth(344);
  layout->addWidget(snippet_box_);
  auto* copyRow = new QHBoxLayout;
  copyRow->addStretch(1);
  copy_ = new QPushButton("Copy", this);
  connect(copy_, &QPushButton::clicked, this, &VXMMCPPane::copySnippet);
  copyRow->addWidget(copy_);
  layout->addLayout(copyRow);
  auto* windowRow = new QHBoxLayout;
  show_window_ = new QPushButton("Show Connection Window…", this);
  connect(show_window_, &QPushButton::clicked, this, &VXMMCPPane::showConnectionWindow);
  windowRow->addWidget(show_window_);
  windowRow->addStretch(1);
  layout->addLayout(windowRow);
  // Where the tools may read and write, below the client configuration.
  layout->addWidget(divider(this));
  layout->addWidget(vxmSettingsHeading("Allowed Folders", this));
  layout->addWidget(vxmSettingsCaption(kFoldersCaption, this));
  folders_ = new QListWidget(this);
  folders_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  folders_->setFixedHeight(84);
  folders_->setMaximumWidth(344);
  layout->addWidget(folders_);
  auto* folderButtons = new QHBoxLayout;
  add_folder_ = new QPushButton("Add Folder…", this);
  remove_folder_ = new QPushButton("Remove", this);
  folderButtons->addWidget(add_folder_);
  folderButtons->addWidget(remove_folder_);
  folderButtons->addStretch(1);
  layout->addLayout(folderButtons);
  connect(add_folder_, &QPushButton::clicked, this, &VXMMCPPane::addAllowedFolder);
  connect(remove_folder_, &QPushButton::clicked, this, &VXMMCPPane::removeSelectedFolders);
  // Remove is enabled only with a selection, so a press has at least one row to act on.
  connect(folders_, &QListWidget::itemSelectionChanged, this,
          [this] { remove_folder_->setEnabled(!folders_->selectedItems().isEmpty()); });
  // The dialog sits behind a replaceable function, so addAllowedFolder() knows nothing of it. A
  // cancelled dialog gives an empty string, which becomes no value.
  choose_folder_ = [this]() -> std::optional<std::string> {
    const QString folder = QFileDialog::getExistingDirectory(this, "Allow a Folder for MCP Tools");
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
  };
  showAllowedFolders();
  layout->addStretch(1);

  // idClicked is emitted for user clicks and not for setChecked(), so setTransport() and
  // setClient() can check the button themselves without being called again.
  connect(transports_, &QButtonGroup::idClicked, this,
          [this](int id) { setTransport(static_cast<VXMMCPConfig::Transport>(id)); });
  connect(clients_, &QButtonGroup::idClicked, this,
          [this](int id) { setClient(static_cast<VXMMCPConfig::Client>(id)); });
  refresh();
}

// 8722 is used twice over: here when nothing is stored, and in vxmMCPEffectivePort() when the
// stored number lies outside 1...65535. The listener and the snippet both take their port from
// here, so they agree.
uint16_t VXMMCPPane::effectivePort() const {
  return vxmMCPEffectivePort(defaults_.integer(kHTTPPortKey).value_or(8722));
}

// Asks the listener for the port it really runs on; the stored port may differ from it or belong
// to a listener that is off.
std::optional<std::string> VXMMCPPane::currentRunningURL() {
  if (std::optional<std::uint16_t> port = VXMMCPHTTPServer::runningPort())
    return "http://127.0.0.1:" + std::to_string(*port) + "/mcp";
  return std::nullopt;
}

// start() answers with an empty string on success, else with the reason. A successful start and a
// switch-off both clear the old error, so the message on show belongs to the last attempt.
void VXMMCPPane::applyHTTP(bool on) {
  if (on) {
    std::string failure = VXMMCPHTTPServer::start(effectivePort());
    if (failure.empty()) {
      http_error_.reset();
    } else {
      http_error_ = std::move(failure);
      // Takes the stored switch back, so both checkboxes return to off at the refresh below and
      // the pane doesn't claim a listener that failed to start.
      defaults_.set_boolean(kHTTPEnabledKey, false);
      VXMMCPHTTPServer::stop();
    }
  } else {
    VXMMCPHTTPServer::stop();
    http_error_.reset();
  }
  // Must follow the start or stop, because the status line shows this member and refresh() doesn't
  // read the URL again.
  running_url_ = currentRunningURL();
  refresh();
}

// Built afresh from the current client, transport and port, so the text box and the Copy button
// give the same text. The path goes in raw; VXMMCPConfig escapes it for the target format.
std::string VXMMCPPane::snippet() const {
  return VXMMCPConfig::snippet(client_, transport_, effectivePort(),
                               QCoreApplication::applicationFilePath().toStdString());
}

void VXMMCPPane::copySnippet() {
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(QString::fromStdString(snippet()));
  copy_->setText("Copied");
  // Each press resets on its own clock: a later press postpones nothing.
  QTimer::singleShot(1500, this, [this] { copy_->setText("Copy"); });
}

// The window is created without a parent, so no Qt parent frees it. It also holds a pointer to
// defaults_, and deleting it in the destructor's body ends it before the members go. Deleting null
// is harmless if it was never opened.
VXMMCPPane::~VXMMCPPane() { delete window_; }

// Rebuilds the rows from the stored list, so what is shown is what was saved.
void VXMMCPPane::showAllowedFolders() {
  folders_->clear();
  for (const std::string& folder : VXMMCPServer::allowedFolders(defaults_))
    folders_->addItem(QString::fromStdString(folder));
  // The rows are new and none is selected, so this disables the button until the user picks one.
  remove_folder_->setEnabled(!folders_->selectedItems().isEmpty());
}

// Returns without a change when there is no chooser, the dialog was cancelled or the path is
// empty. The stored list is read again here and not taken from the rows. A folder already in it,
// compared as exact text, isn't added a second time.
void VXMMCPPane::addAllowedFolder() {
  const std::optional<std::string> chosen = choose_folder_ ? choose_folder_() : std::nullopt;
  if (!chosen || chosen->empty()) return;
  std::vector<std::string> folders = VXMMCPServer::allowedFolders(defaults_);
  if (std::find(folders.begin(), folders.end(), *chosen) == folders.end()) folders.push_back(*chosen);
  VXMMCPServer::setAllowedFolders(defaults_, folders);
  showAllowedFolders();
}

// Collects the rows that aren't selected and stores them as the new list, in the same order. It
// goes by row and not by text, and with all rows selected it stores an empty list.
void VXMMCPPane::removeSelectedFolders() {
  std::vector<std::string> kept;
  for (int i = 0; i < folders_->count(); ++i)
    if (!folders_->item(i)->isSelected()) kept.push_back(folders_->item(i)->text().toStdString());
  VXMMCPServer::setAllowedFolders(defaults_, kept);
  showAllowedFolders();
}

void VXMMCPPane::showConnectionWindow() {
  // Made at the first request and then reused, so pressing the button again brings back the same
  // window.
  if (!window_) window_ = new VXMMCPServerWindow(&defaults_);
  window_->show_mcp();
}

// The member is set before refresh(), which derives the hint, the snippet and the visibility of
// the HTTP box from it. Checking the button matters when the call comes from code and not from a
// click.
void VXMMCPPane::setTransport(VXMMCPConfig::Transport transport) {
  transport_ = transport;
  transports_->button(int(transport))->setChecked(true);
  refresh();
}

// Works as setTransport() does: the member first, then the button, then the redraw.
void VXMMCPPane::setClient(VXMMCPConfig::Client client) {
  client_ = client;
  clients_->button(int(client))->setChecked(true);
  refresh();
}

// Redraws from defaults_, the chosen client and transport, and the last recorded URL and error. It
// stores nothing and doesn't touch the listener, so calling it repeatedly is harmless.
void VXMMCPPane::refresh() {
  const bool enabled = defaults_.boolean(kHTTPEnabledKey).value_or(false);
  http_box_->setVisible(transport_ == VXMMCPConfig::Transport::http);
  // setChecked() doesn't emit clicked, so this can't start or stop the listener.
  http_->setChecked(enabled);
  // The port can be edited only while the stored switch is off; the next start then reads the new
  // value through effectivePort().
  port_->setEnabled(!enabled);
  status_->setText(QString::fromStdString(vxmMCPStatusLine(running_url_)));
  error_->setVisible(http_error_.has_value());
  error_->setText(QString::fromStdString(http_error_.value_or("")));
  hint_->setText(QString::fromStdString(clientHint()));
  snippet_box_->setPlainText(QString::fromStdString(snippet()));
  // The nested section shows the same switch and error, so it is redrawn at once and needn't wait
  // for its own one-second tick. Its refresh() doesn't call back into this one, so there is no
  // loop.
  if (claude_) claude_->refresh();
}

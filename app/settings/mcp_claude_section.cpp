/*
 * Builds the settings section that shows the state of the HTTP listener and registers this
 * executable with the claude command line. The free functions at the top turn state into text or
 * run one shell line, and the widget below them holds the last known state and redraws from it. A
 * command or probe runs on a detached thread, posts its result back to the main thread, and the
 * handler there stores the fields before it calls refresh(). A sandboxed build gets copyable
 * command lines in place of the buttons, and then controls_ and its rows stay null.
 */
#include "app/settings/mcp_claude_section.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/settings/settings_pane_util.h"
#include "app/shell/standins.h"

// POSIX leaves this declaration to the program. vxmRunLoginShell hands it to posix_spawn, so the
// shell starts with this process's own environment.
extern char** environ;

namespace {

// The parent owns the label. Word wrap together with the maximum width keeps a long command line
// from stretching the pane, and mouse selection lets part of it be copied by hand.
QLabel* monoLine(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(11);
  label->setFont(mono);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setMaximumWidth(344);
  return label;
}

std::string trimmedOutput(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  // Here a non-blank character exists, so the second search can't fail. For "  ab\n" first is 2
  // and the last is 3, which gives a length of 2.
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Puts the text on the clipboard and shows "Copied" on the button for 1.5 s.
void copyShowingCopied(const std::string& text, QPushButton* button) {
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setText(QString::fromStdString(text));
  button->setText("Copied");
  // The button is the timer's context object, so if it is destroyed within the 1.5 s the callback
  // is dropped and doesn't touch a dead pointer.
  QTimer::singleShot(1500, button, [button] { button->setText("Copy"); });
}

}  // namespace

// The result is both shown for copying and run through `<shell> -lc`, so the path has to survive a
// shell's parsing. /opt/a$b becomes "/opt/a\$b" inside the double quotes; without the backslash
// the shell would expand $b. Spaces need nothing more than the quotes.
std::string vxmClaudeAddCommandLine(const std::string& executablePath) {
  std::string quoted;
  for (char c : executablePath) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') quoted += '\\';
    quoted += c;
  }
  return std::string("claude mcp add --scope user ") + kVXMClaudeServerKey + " -- \"" + quoted + "\" --mcp-stdio";
}

std::string vxmClaudeExecutablePath() {
  std::error_code ec;
  // The error_code overload reports a failed read through ec and doesn't throw; the fixed path
  // then stands in.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("/usr/bin/vxm") : self.string();
}

std::string vxmClaudeListenerStatusText(std::optional<std::uint16_t> port) {
  if (!port)
    return "HTTP listener off. Stdio clients (Claude Code) still work: they start their own headless copy with "
           "--mcp-stdio.";
  return "Listening — HTTP (Streamable) at http://127.0.0.1:" + std::to_string(*port) +
         "/mcp, loopback only. Stdio clients start their own headless copy (--mcp-stdio).";
}

// Builds one entry per client in the order given, so any sorting is the caller's. With no port the
// client list is ignored altogether.
std::string vxmClaudeClientsText(std::optional<std::uint16_t> port, const std::vector<VXMMCPClientSeen>& clients,
                                 std::chrono::system_clock::time_point now) {
  if (!port) return "Clients: none (the HTTP listener is off; stdio sessions run in their own process).";
  std::vector<std::string> entries;
  for (const VXMMCPClientSeen& c : clients) {
    // The age is in seconds as a fraction, and the cast below drops the fraction: 12.9 shows as
    // "12 s ago". A client at exactly 900 s still counts, one at 900.5 s doesn't.
    const double age = std::chrono::duration<double>(now - c.lastSeen).count();
    if (age > 900) continue;
    std::string entry = c.name;
    if (!c.version.empty()) entry += " " + c.version;
    entries.push_back(entry + " (" + std::to_string(static_cast<long long>(age)) + " s ago)");
  }
  if (entries.empty()) return "Clients: none connected over HTTP.";
  std::string joined;
  for (const std::string& e : entries) joined += (joined.empty() ? "" : ", ") + e;
  return "Clients: " + std::to_string(entries.size()) + " connected — " + joined;
}

// The order of the tests matters: before the first probe claudePath is empty too, so testing it
// first would report claude as missing while the search still runs.
std::string vxmClaudeRegistrationStatusText(bool probed, const std::optional<std::string>& claudePath,
                                            bool registered) {
  if (!probed) return "Looking for claude…";
  if (!claudePath)
    return "claude not found on your login PATH: copy the command and run it in Terminal after installing Claude Code.";
  if (registered) return std::string("Registered in Claude Code as “") + kVXMClaudeServerKey + "” (claude at " +
                         *claudePath + ").";
  return "Not registered yet (claude at " + *claudePath + ").";
}

bool vxmIsSandboxedBuild() { return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr; }

// A variable that is set but empty counts as unset, and so does an empty shell field in the passwd
// entry. The strings are copied into the result, so nothing points into the static passwd buffer
// afterwards.
std::string vxmLoginShell() {
  if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell)
    return entry->pw_shell;
  return "/bin/sh";
}

// Blocks the calling thread until the output ends or the time is up, which is why the section
// calls it from worker threads. The output is gathered first, then the child is reaped, and its
// exit code becomes the status.
VXMShellResult vxmRunLoginShell(const std::string& line, int seconds) {
  int fds[2];
  // Close-on-exec keeps both pipe ends from leaking into other children started meanwhile. The
  // dup2 actions below make copies on descriptors 1 and 2 without that flag, so the shell keeps
  // those.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {-1, std::strerror(errno)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so a time-out ends whatever the shell started.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id equals the child's pid; the kill(-pid) after a time-out
  // relies on that.
  posix_spawnattr_setpgroup(&attributes, 0);
  const std::string shell = vxmLoginShell();
  // argv wants writable pointers, so the texts live in local strings that outlast the posix_spawn
  // call.
  std::string a0 = shell, a1 = "-lc", a2 = line;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so the failure text below comes from that value
  // and not from errno.
  const int spawned = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, environ);
  // These are needed just for the launch. The parent's write end is closed next, because read()
  // reports the end of the output only when no process holds a write end open; with ours left open
  // the loop would run to the deadline each time.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return {-1, std::strerror(spawned)};
  }
  std::string output;
  bool timedOut = false;
  // The steady clock keeps the limit right when the system time is changed during the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits in slices of at most 1000 ms. A slice without data returns 0 and the loop goes round
    // to compare the deadline again.
    const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the output: the shell and whatever inherited its output have closed it. A
    // read error other than EINTR ends the loop the same way.
    if (n <= 0) break;
    output.append(buffer, std::size_t(n));
  }
  // The negative pid addresses the whole group, so claude ends along with the shell. It must come
  // before waitpid, since a reaped pid may be reused by the system.
  if (timedOut) ::kill(-pid, SIGKILL);
  ::close(fds[0]);
  int status = 0;
  // Reaps the child, also after a kill, so it doesn't linger as a zombie; a signal that interrupts
  // the wait just repeats it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Whatever was read before a time-out is dropped in favour of this message.
  if (timedOut) return {-1, "timed out after " + std::to_string(seconds) + " s"};
  // Follows the shell convention for signals: exit code 3 gives 3, and an end by SIGKILL (9) gives
  // 128 + 9 = 137.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return {code, trimmedOutput(output)};
}

// Returns a reference to the stored value, so assigning to the call changes the limit for children
// started later.
int& vxmClaudeChildSeconds() {
  static int seconds = 60;
  return seconds;
}

// Runs up to two shells one after the other, each with its own time limit, so it can block for
// twice that time. A failed or empty lookup returns no path and skips the check; otherwise exit
// status 0 of the check line means registered.
VXMClaudeProbe vxmProbeClaude() {
  const VXMShellResult lookup = vxmRunLoginShell(kVXMClaudeLookupLine, vxmClaudeChildSeconds());
  if (lookup.status != 0 || lookup.output.empty()) return {};
  return {lookup.output, vxmRunLoginShell(kVXMClaudeCheckLine, vxmClaudeChildSeconds()).status == 0};
}

// Each callback may be empty: the click handler and refresh() test them before calling. The child
// widgets belong to this section through Qt's parent links. The closing refresh() writes to the
// labels, so it has to come after they are built.
VXMMCPClaudeLinkSection::VXMMCPClaudeLinkSection(std::function<bool()> httpEnabled,
                                                 std::function<void(bool)> setHTTPEnabled,
                                                 std::function<void(bool)> applyHTTP,
                                                 std::function<std::optional<std::string>()> httpError,
                                                 QWidget* parent)
    : QWidget(parent),
      http_enabled_(std::move(httpEnabled)),
      set_http_enabled_(std::move(setHTTPEnabled)),
      apply_http_(std::move(applyHTTP)),
      http_error_(std::move(httpError)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* title = new QLabel("Claude Code", this);
  QFont headline = title->font();
  headline.setBold(true);
  headline.setPointSizeF(headline.pointSizeF() * 1.15);
  title->setFont(headline);
  layout->addWidget(title);

  http_ = new QCheckBox("MCP server in this app (HTTP on 127.0.0.1)", this);
  // clicked fires for the user's press and not for setChecked(), so refresh() can set the box
  // without starting the listener again. The switch is stored before it is applied, so that
  // applying can take it back after a failed start; refresh() then shows the stored value.
  connect(http_, &QCheckBox::clicked, this, [this](bool on) {
    if (set_http_enabled_) set_http_enabled_(on);
    if (apply_http_) apply_http_(on);
    refresh();
  });
  layout->addWidget(http_);
  auto* listenerBlock = new QVBoxLayout;
  listenerBlock->setSpacing(2);
  listener_ = vxmSettingsCaption("", this);
  clients_ = vxmSettingsCaption("", this);
  listenerBlock->addWidget(listener_);
  listenerBlock->addWidget(clients_);
  layout->addLayout(listenerBlock);
  error_ = vxmSettingsErrorCaption(this);
  layout->addWidget(error_);
  layout->addWidget(vxmSettingsCaption(
      "Register this app's server in Claude Code (user scope: every project of yours sees it). Claude Code then "
      "starts it by itself, headless, over stdio — nothing to keep running here.",
      this));

  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(8);
  add_ = monoLine(vxmClaudeAddCommandLine(vxmClaudeExecutablePath()), this);
  copy_ = new QPushButton("Copy", this);
  connect(copy_, &QPushButton::clicked, this, &VXMMCPClaudeLinkSection::copyAddCommand);
  addRow->addWidget(add_, 1, Qt::AlignTop);
  addRow->addWidget(copy_, 0, Qt::AlignTop);
  layout->addLayout(addRow);

  // One branch or the other is built. The members of the branch not taken stay null, and refresh()
  // and copyRemoveCommand() test for that.
  if (vxmIsSandboxedBuild()) {
    sandbox_ = vxmSettingsCaption(
        "This build is sandboxed, so it cannot run claude for you (its child processes are sandboxed too): copy the "
        "command and run it in Terminal. To unregister later, run:",
        this);
    layout->addWidget(sandbox_);
    auto* removeRow = new QHBoxLayout;
    removeRow->setSpacing(8);
    remove_line_ = monoLine(kVXMClaudeRemoveLine, this);
    copy_remove_ = new QPushButton("Copy", this);
    connect(copy_remove_, &QPushButton::clicked, this, &VXMMCPClaudeLinkSection::copyRemoveCommand);
    removeRow->addWidget(remove_line_, 1, Qt::AlignTop);
    removeRow->addWidget(copy_remove_, 0, Qt::AlignTop);
    layout->addLayout(removeRow);
  } else {
    controls_ = new QWidget(this);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    register_ = new QPushButton("Register in Claude Code", controls_);
    remove_ = new QPushButton("Remove from Claude Code", controls_);
    busy_indicator_ = vxmSettingsBusyBar(controls_);
    busy_indicator_->setMaximumWidth(60);
    row->addWidget(register_);
    row->addWidget(remove_);
    row->addWidget(busy_indicator_);
    row->addStretch(1);
    // The command line is built at the click, from the same functions as the visible line, so what
    // runs matches what Copy offers.
    connect(register_, &QPushButton::clicked, this,
            [this] { runClaudeCommand(vxmClaudeAddCommandLine(vxmClaudeExecutablePath()), "Registered"); });
    connect(remove_, &QPushButton::clicked, this, [this] { runClaudeCommand(kVXMClaudeRemoveLine, "Removed"); });
    layout->addWidget(controls_);
    status_ = vxmSettingsCaption("", this);
    layout->addWidget(status_);
    outcome_line_ = monoLine("", this);
    layout->addWidget(outcome_line_);
  }
  layout->addWidget(vxmSettingsCaption("Documentation: CLAUDE.md, section “MCP & scripting surfaces”.", this));

  // The tick keeps the "s ago" ages and the port current, since the listener doesn't notify this
  // section. The timer is a child of the section and stops with it.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &VXMMCPClaudeLinkSection::refresh);
  timer->start(1000);
  refresh();
}

// The probe starts shells, so it waits until the section is first shown. Later shows skip it once
// a result is in; while one is still running, startProbe() itself turns the call away.
void VXMMCPClaudeLinkSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!vxmIsSandboxedBuild() && !probed_) startProbe();
}

void VXMMCPClaudeLinkSection::copyAddCommand() {
  copyShowingCopied(vxmClaudeAddCommandLine(vxmClaudeExecutablePath()), copy_);
}

void VXMMCPClaudeLinkSection::copyRemoveCommand() {
  if (copy_remove_) copyShowingCopied(kVXMClaudeRemoveLine, copy_remove_);
}

// Replaces the whole result at once, so a path that has vanished since the last probe is cleared
// too. It doesn't redraw; callers follow it with refresh().
void VXMMCPClaudeLinkSection::takeProbe(const VXMClaudeProbe& probe) {
  claude_path_ = probe.path;
  registered_ = probe.registered;
  probed_ = true;
}

void VXMMCPClaudeLinkSection::startProbe() {
  if (probing_) return;
  probing_ = true;
  // The thread carries this guarded pointer but doesn't look into it. It is tested in the queued
  // call on the main thread, where widgets are destroyed, so the section can't disappear between
  // the test and its use.
  QPointer<VXMMCPClaudeLinkSection> self(this);
  std::thread([self] {
    const VXMClaudeProbe probe = vxmProbeClaude();
    // The target is qApp and not the section, which may be gone by the time the thread finishes.
    QMetaObject::invokeMethod(
        qApp,
        [self, probe] {
          if (!self) return;
          self->probing_ = false;
          self->takeProbe(probe);
          self->refresh();
        },
        Qt::QueuedConnection);
  }).detach();
}

// busy_ is set and drawn before the thread starts, so both buttons are disabled until the result
// arrives. The previous outcome is cleared so it can't be taken for this run's.
void VXMMCPClaudeLinkSection::runClaudeCommand(const std::string& line, const std::string& label) {
  busy_ = true;
  outcome_.reset();
  refresh();
  QPointer<VXMMCPClaudeLinkSection> self(this);
  const int seconds = vxmClaudeChildSeconds();
  std::thread([self, line, label, seconds] {
    const VXMShellResult ran = vxmRunLoginShell(line, seconds);
    // Probes after the command has ended, whether it succeeded or not, so the buttons follow what
    // claude now reports and not what the command was meant to do.
    const VXMClaudeProbe probe = vxmProbeClaude();
    QMetaObject::invokeMethod(
        qApp,
        [self, ran, probe, label] {
          if (!self) return;
          self->busy_ = false;
          self->takeProbe(probe);
          // Status 1 with output "x" reads "claude answered 1: x"; a success reads "Registered. "
          // plus the output. A launch failure or time-out arrives here as -1 with its reason.
          self->outcome_ = ran.status != 0
                               ? "claude answered " + std::to_string(ran.status) + ": " + ran.output
                               : label + ". " + ran.output;
          self->refresh();
        },
        Qt::QueuedConnection);
  }).detach();
}

// Reads the state and writes the widgets without starting anything, so it may be called at any
// time on the main thread.
void VXMMCPClaudeLinkSection::refresh() {
  const std::optional<std::uint16_t> port = VXMMCPHTTPServer::runningPort();
  // The same 900 s limit that vxmClaudeClientsText applies; change both together.
  const std::vector<VXMMCPClientSeen> seen = VXMMCPHTTPServer::recentClients(900);
  if (http_enabled_) http_->setChecked(http_enabled_());
  listener_->setText(QString::fromStdString(vxmClaudeListenerStatusText(port)));
  clients_->setText(QString::fromStdString(vxmClaudeClientsText(port, seen, std::chrono::system_clock::now())));
  const std::optional<std::string> error = http_error_ ? http_error_() : std::nullopt;
  error_->setVisible(error.has_value());
  error_->setText(QString::fromStdString(error.value_or("")));
  // Sandboxed builds have no registration rows, so the pointers used below are null there.
  if (!controls_) return;
  // Before the first probe claude_path_ is empty, so the button starts out disabled.
  register_->setEnabled(!busy_ && claude_path_ && !registered_);
  remove_->setVisible(registered_);
  remove_->setEnabled(!busy_);
  busy_indicator_->setVisible(busy_);
  status_->setText(QString::fromStdString(vxmClaudeRegistrationStatusText(probed_, claude_path_, registered_)));
  outcome_line_->setVisible(outcome_.has_value());
  outcome_line_->setText(QString::fromStdString(outcome_.value_or("")));
}

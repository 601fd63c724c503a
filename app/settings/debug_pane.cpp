/*
 * Builds the Debug pane and supplies the functions behind it, from the launch-time reading of the
 * rendering comparison switch to the relaunch and the log sending. A send starts on the main
 * thread in sendLogsNow, which reads the file and has vxmDiagnosticLogPost build the request. A
 * worker then adds the ingest key and makes the HTTP call, and finish shows the outcome back on
 * the main thread. sending_ spans that whole trip and blocks a second send.
 */
#include "app/settings/debug_pane.h"

#include "app/shell/appkit_utils.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/log/log_file.h"
#include "app/menus/responder.h"
#include "app/settings/settings_pane_util.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/single_instance.h"
#include "engines/core/editor_engine.h"
#include "engines/core/reporting.h"
#include "engines/native/skia_engine.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

constexpr const char* kSendLogsKey = "VXMSendDiagnosticLogs";
constexpr const char* kRenderCompareKey = "vxm_render_compare_tools";
constexpr size_t kLogTail = 40000;

constexpr const char* kRestartText =
    "The rendering comparison tools are read once, when the app starts. Quit and reopen vxm for this change "
    "to take effect.";

}  // namespace

// The first caller's store decides: call_once skips the read on later calls, so a false found
// first stays false after the key is set to true. Threads racing on the first read wait until
// value_ is written.
bool VXMRenderCompareSwitch::enabled(const platform::UserDefaults& defaults) {
  std::call_once(once_, [&] { value_ = defaults.boolean(kRenderCompareKey).value_or(false); });
  return value_;
}

bool vxmRenderCompareToolsAtLaunch() {
  // One switch for the process. Its value freezes at the first call, so a key changed before that
  // call would count as the launch value.
  static VXMRenderCompareSwitch process;
  return process.enabled(platform::UserDefaults::standard());
}

void vxmApplyDiagnosticsToOpenDocuments() {
  const bool enabled = sendDiagnosticLogsEnabled() && !feedbackEndpoint().empty();
  for (const std::shared_ptr<Document>& document : VXMNewDocumentController::shared().documents()) {
    const std::shared_ptr<VXMDocManager> controller = document ? document->doc_gui : nullptr;
    if (!controller) continue;
    std::shared_ptr<VXMEditorEngine> engine = controller->current_pdf_engine;
    // skiaEngineMade is asked first, so a document without a made engine is passed over.
    if (!engine && controller->skiaEngineMade()) engine = controller->current_skia_engine();
    if (!engine) continue;
    // The lambda holds its own shared_ptr, which keeps the engine alive until the queue runs it,
    // even if the document closes in between.
    platform::MainQueue::shared().post([engine, enabled] { engine->js_set_diagnostics_enabled_a(enabled, {}); });
  }
}

void vxmRelaunchApplication(const std::function<bool(const QString& program)>& start) {
  if (VXMSingleInstance* instance = VXMSingleInstance::listening()) instance->close();
  platform::UserDefaults::synchronizeAll();  // the new process reads the settings as they are now
  const QString program = QCoreApplication::applicationFilePath();
  const bool started = start ? start(program) : QProcess::startDetached(program, {});
  if (!started)
    tolvendi::ALog.generic_log("relaunch: could not start " + program.toStdString(), tolvendi::tlog_level::warning);
  platform::MainQueue::shared().post([] { VXMResponderChain::sendAction("terminate:", nullptr); });
}

VXMDiagnosticLogPost vxmDiagnosticLogPost(const std::string& logText, const std::string& endpoint,
                                          const std::string& ingestKey) {
  // The log is tested before the address, so an empty log with a bad endpoint answers "No log to
  // send." The key is not checked here, which lets sendLogsNow pass an empty one and fill the
  // header in later.
  if (logText.empty()) return {std::nullopt, "No log to send."};
  const std::string url = feedbackURL(endpoint, "/report");
  if (url.empty()) return {std::nullopt, "Bad endpoint."};
  const nlohmann::json report = {
      {"type", "feedback"},
      {"bundle", feedbackBundleIdentifier()},
      {"repo", sourceRepositoryAddress()},
      {"build_type", buildChannel()},
      {"message", "[diagnostic-log]\n" + vxmLastCharacters(logText, kLogTail)},
      {"context", {{"source", "debug-logs"}, {"repo", sourceRepositoryAddress()}}},
  };
  VXMHTTPRequest request;
  request.method = "POST";
  request.url = url;
  request.timeoutSeconds = 75;
  request.headers = {{"Content-Type", "application/json"}, {"X-Api-Key", ingestKey}};
  // With its default handler dump throws on bytes that are not UTF-8; replace writes U+FFFD for
  // them, so a bad character does not cost the whole report.
  request.body = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return {std::move(request), {}};
}

// Status 204 gives the thanks and 404 gives "Send failed (HTTP 404)." An answer that was not HTTP
// skips the first test and, with its status still 0, reads "Send failed (HTTP 0)."
std::string vxmDiagnosticLogOutcome(const VXMHTTPResponse& response) {
  if (!response.reached && !response.notHTTP) return "Send failed: " + response.error;
  if (response.status >= 200 && response.status < 300) return "Logs sent \u2014 thank you!";
  return "Send failed (HTTP " + std::to_string(response.status) + ").";
}

// A store passed in is kept by reference and must outlive the pane. refreshAvailability comes last
// because it uses the switch, the button and the label made before it; it also gives the sending
// switch its first state.
VXMDebugPane::VXMDebugPane(platform::UserDefaults* defaults, std::string logPath, QWidget* parent)
    : QWidget(parent),
      defaults_(defaults ? *defaults : platform::UserDefaults::standard()),
      log_path_(logPath.empty() ? vxm::VXMLogFile::shared().latest_path() : std::move(logPath)) {
  auto* layout = vxmSettingsPaneLayout(this);
  send_logs_ = new QCheckBox("Send diagnostic logs automatically", this);
  // clicked comes from the user's action and not from setChecked. With toggled instead,
  // refreshAvailability showing the switch off for want of a service would overwrite the stored
  // choice.
  connect(send_logs_, &QCheckBox::clicked, this, [this](bool on) {
    defaults_.set_boolean(kSendLogsKey, on);
    vxmApplyDiagnosticsToOpenDocuments();
  });
  layout->addWidget(send_logs_);
  layout->addWidget(vxmSettingsCaption(
      "When on, errors (from the console and from the editor) are reported automatically, and diagnostic logs "
      "\u2014 errors and actions, no document content \u2014 are sent to the developer to help fix issues.",
      this));
  layout->addWidget(vxmSettingsDivider(this));

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  send_ = new QPushButton("Send Logs Now", this);
  reveal_ = new QPushButton("Reveal Log File", this);
  progress_ = vxmSettingsBusyBar(this);
  progress_->setFixedWidth(24);
  progress_->hide();
  row->addWidget(send_);
  row->addWidget(reveal_);
  row->addWidget(progress_);
  row->addStretch(1);
  layout->addLayout(row);
  status_ = vxmSettingsCaption("", this);
  status_->hide();
  layout->addWidget(status_);
  availability_ = vxmSettingsCaption(kVXMDebugPaneNoService, this);
  layout->addWidget(availability_);
  connect(send_, &QPushButton::clicked, this, &VXMDebugPane::sendLogsNow);
  connect(reveal_, &QPushButton::clicked, this, &VXMDebugPane::revealLogFile);
  layout->addWidget(vxmSettingsDivider(this));

  render_compare_ = new QCheckBox("Enable rendering comparison tools", this);
  // The box shows the stored value, which may already differ from the one in force since launch;
  // that difference is what makes the notice visible below.
  render_compare_->setChecked(defaults_.boolean(kRenderCompareKey).value_or(false));
  layout->addWidget(render_compare_);
  layout->addWidget(vxmSettingsCaption(
      "Adds View \u25B8 Rendering Test\u2026 and View \u25B8 Automatic Rendering Test, which draw every page a second "
      "time with poppler and measure how far our own rendering is from it (they also enable the compare_page "
      "MCP tool), and Window \u25B8 Performance, a live trace of internal operation timings. These are development "
      "instruments, not editing features. This setting is read once when the app starts, so the menu items appear "
      "(or disappear) at the next launch.",
      this));
  notice_ = new QLabel(this);
  notice_->setText(QString::fromUtf8("\u26A0 ") + QString::fromUtf8(kRestartText));
  notice_->setWordWrap(true);
  notice_->setMaximumWidth(344);
  QPalette orange = notice_->palette();
  orange.setColor(QPalette::WindowText, QColor(255, 140, 0));
  notice_->setPalette(orange);
  notice_->setVisible(render_compare_->isChecked() != vxmRenderCompareToolsAtLaunch());
  layout->addWidget(notice_);
  connect(render_compare_, &QCheckBox::clicked, this, [this](bool on) {
    defaults_.set_boolean(kRenderCompareKey, on);
    // With false at launch, switching on shows the notice and switching off again hides it, since
    // the stored value then matches the running one.
    notice_->setVisible(on != vxmRenderCompareToolsAtLaunch());
    showRestartRequiredAlert();
  });
  layout->addStretch(1);
  refreshAvailability();
}

void VXMDebugPane::showEvent(QShowEvent* event) {
  refreshAvailability();
  QWidget::showEvent(event);
}

void VXMDebugPane::refreshAvailability() {
  const bool available = !feedbackEndpoint(defaults_).empty();
  const QString why = available ? QString() : QString::fromUtf8(kVXMDebugPaneNoService);
  // Nothing can leave without a service: the switch shows so, and the stored
  // choice waits for one.
  send_logs_->setChecked(available && sendDiagnosticLogsEnabled(defaults_));
  send_logs_->setEnabled(available);
  send_logs_->setToolTip(why);
  // The sending_ test keeps the button off when the pane is hidden and shown again during a send.
  send_->setEnabled(available && !sending_);
  send_->setToolTip(why);
  availability_->setVisible(!available);
}

void VXMDebugPane::sendLogsNow() {
  const std::string endpoint = feedbackEndpoint(defaults_);
  if (sending_ || endpoint.empty()) return;
  // From here both ways out must end in finish, which clears the flag; a path that skipped it
  // would leave the button disabled.
  sending_ = true;
  send_->setEnabled(false);
  progress_->show();
  status_->hide();
  status_->clear();

  QFile file(QString::fromStdString(log_path_));
  std::string text;
  // A file that cannot be opened leaves text empty and ends as "No log to send."
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    // Text that is not UTF-8 counts as no log.
    const QString decoded = QString::fromUtf8(bytes);
    // fromUtf8 turns invalid bytes into U+FFFD, so encoding again gives other bytes: a lone FF
    // comes back as EF BF BD and fails the comparison.
    if (decoded.toUtf8() == bytes) text = bytes.toStdString();
  }
  // The refusals do not depend on the key: they need no key-store read.
  VXMDiagnosticLogPost post = vxmDiagnosticLogPost(text, endpoint, {});
  // The status is copied into the timer's lambda because post is gone by then. With the pane as
  // context, the call is dropped if the pane is destroyed first.
  if (!post.request) {
    // Still answered on a later turn, as after a send.
    QTimer::singleShot(0, this, [this, status = post.status] { finish(status); });
    return;
  }
  // The ingest key comes from the key store, which may wait on a locked or
  // stalled keyring: it is read on the worker that sends, never here.
  status_->setText(QString::fromUtf8(kVXMDebugPaneReadingKey));
  status_->show();
  // Becomes null when the pane is destroyed. The worker just carries it along; it is tested and
  // followed in the lambdas queued to the main thread.
  QPointer<VXMDebugPane> self(this);
  // The defaults are read here; the worker only asks the key store.
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([self, legacy = feedbackLegacyIngestKey(defaults_), request = std::move(*post.request)]() mutable {
        const std::string key = feedbackIngestKey(legacy, feedbackKeyStore());
        for (auto& [name, value] : request.headers)
          if (name == "X-Api-Key") value = key;
        // Answered through the application object, which outlives any pane.
        QMetaObject::invokeMethod(
            qApp,
            [self, legacy] {
              if (!self) return;
              feedbackForgetLegacyIngestKey(self->defaults_, legacy);
              self->status_->hide();
            },
            Qt::QueuedConnection);
        const std::string outcome = vxmDiagnosticLogOutcome(vxmPerformHTTP(request));
        // Queued to the same receiver as the call above, so it runs after it. In the other order,
        // hiding the key-reading status would also hide the outcome.
        QMetaObject::invokeMethod(
            qApp, [self, outcome] { if (self) self->finish(outcome); }, Qt::QueuedConnection);
      });
}

void VXMDebugPane::finish(const std::string& status) {
  status_->setText(QString::fromStdString(status));
  status_->show();
  // Must be cleared before refreshAvailability, which otherwise keeps the send button disabled.
  sending_ = false;
  progress_->hide();
  refreshAvailability();
}

void VXMDebugPane::revealLogFile() {
  vxmRevealInFileManager(log_path_, std::filesystem::path(log_path_).parent_path().string());
}

void VXMDebugPane::showRestartRequiredAlert() {
  ++alerts_;
  QPointer<VXMDebugPane> self(this);
  // The zero timer lets the click handler return before exec starts its nested event loop.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (self->present_alert_) return self->present_alert_();
    QMessageBox box(QMessageBox::Information, "Restart required", "", QMessageBox::Ok, self->window());
    box.setText("Restart required");
    box.setInformativeText(QString::fromUtf8(kRestartText));
    box.exec();
  });
}

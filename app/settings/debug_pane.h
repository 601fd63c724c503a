// The Debug pane of the Settings window: the switch for automatic error
// reports and diagnostic logs, "Send Logs Now" (the tail of the current log
// file posted to the feedback backend) and "Reveal Log File", and the switch
// of the rendering comparison tools (read once at launch). While no feedback
// service is set up (no "VXMFeedbackEndpoint") the switch shows off and the
// sending is disabled, both saying so; the stored switch is left alone.
// Main thread.
#pragma once

#include <mutex>

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/feedback/feedback_backend.h"
#include "platform/net/http_request.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {
class UserDefaults;
}

// The rendering comparison switch: "vxm_render_compare_tools" (false when
// absent) as the first reader found it; later changes of the key count from
// the next launch. The first read happens once, whichever thread comes first.
class VXMRenderCompareSwitch {
 public:
  bool enabled(const platform::UserDefaults& defaults);

 private:
  std::once_flag once_;
  bool value_ = false;
};
// The process's switch over the standard user defaults: the menus, their
// validation, the palettes, the MCP front ends, the PDF boot and this pane read it.
bool vxmRenderCompareToolsAtLaunch();
// The text beside the switch and the button while no service is set up.
inline constexpr const char* kVXMDebugPaneNoService = "Not available: no feedback service is set up.";
// The status while a send waits for the ingest key from the key store.
inline constexpr const char* kVXMDebugPaneReadingKey = "Reading the feedback key from the key store\u2026";
// Hands the switch's value to the editor engine of every open document.
void vxmApplyDiagnosticsToOpenDocuments();
// Starts a fresh instance of the application, then quits this one the
// ordinary way ("terminate:" along the responder chain, so open documents
// are handled as at any quit) on the main queue, whether or not the start
// succeeded. This instance's single-instance socket is released first, so
// the new one does not hand its launch over to this one. start runs the
// program (tests pass their own); true when it started.
void vxmRelaunchApplication(const std::function<bool(const QString& program)>& start = {});

// The diagnostic-log request for the log text: none with the status text when
// there is nothing to send ("No log to send.") or no usable address ("Bad
// endpoint.": none, not a URL, or not https unless it is this machine's).
struct VXMDiagnosticLogPost {
  std::optional<VXMHTTPRequest> request;
  std::string status;
};
VXMDiagnosticLogPost vxmDiagnosticLogPost(const std::string& logText, const std::string& endpoint,
                                          const std::string& ingestKey);
// The status text of a send's answer.
std::string vxmDiagnosticLogOutcome(const VXMHTTPResponse& response);

class VXMDebugPane : public QWidget {
  Q_OBJECT
 public:
  // defaults: the store (the standard one when null); logPath: the log file
  // sent and revealed (the application's "latest.log" when empty).
  explicit VXMDebugPane(platform::UserDefaults* defaults = nullptr, std::string logPath = {},
                        QWidget* parent = nullptr);

  // Reads the log, then reads the ingest key and posts the log's tail off the
  // main thread (the status says so while the key store is asked); the
  // status follows. The defaults store must outlive the send.
  void sendLogsNow();
  // Reads the backend address again: with none the switch shows off and both
  // controls are disabled with kVXMDebugPaneNoService.
  void refreshAvailability();
  // Shows the log file in the file manager (its folder when none answers).
  void revealLogFile();
  bool sending() const { return sending_; }

  QCheckBox* sendLogsSwitch() const { return send_logs_; }
  QPushButton* sendButton() const { return send_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* status() const { return status_; }
  QLabel* availability() const { return availability_; }
  QCheckBox* renderCompareSwitch() const { return render_compare_; }
  QLabel* restartNotice() const { return notice_; }
  // How many restart alerts were shown (tests count them; the alert is modal).
  int restartAlerts() const { return alerts_; }
  // Tests replace the modal alert.
  void setAlertPresenter(std::function<void()> present) { present_alert_ = std::move(present); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void finish(const std::string& status);
  void showRestartRequiredAlert();
  platform::UserDefaults& defaults_;
  std::string log_path_;
  bool sending_ = false;
  int alerts_ = 0;
  std::function<void()> present_alert_;
  QCheckBox* send_logs_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* reveal_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* availability_ = nullptr;
  QCheckBox* render_compare_ = nullptr;
  QLabel* notice_ = nullptr;
};

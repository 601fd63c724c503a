/*
 * Turns error reports into JSON and sends them from a background queue, and keeps a periodic
 * health request going. Settings are read on the main thread: errorReporterSendNow moves a report
 * there, errorReportJSON builds the document, and postErrorReport collects the address and headers
 * before the worker fills in the key and performs the request. Other threads see the switch only
 * through an atomic snapshot, which remoteErrorReportsEnabled renews whenever it runs on the main
 * thread. The health check has its own chain of delayed posts, started at most once.
 */
#include "app/feedback/error_reporter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "app/feedback/feedback_backend.h"
#include "app/feedback/feedback_report.h"
#include "engines/core/reporting.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/net/http_request.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

// Cuts spaces and tabs only, so a carriage return at the end of a line stays. Text made of blanks
// alone gives an empty string.
std::string errorReporterTrimBlanks(const std::string& text) {
  const auto a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const auto b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

// The settings are read on the main thread: a report made elsewhere is
// built and sent there, one turn later.
void errorReporterSendNow(const VXMErrorReport& report) {
  if (platform::MainQueue::is_main_thread()) {
    postErrorReport(errorReportJSON(report, feedbackHostName()));
    return;
  }
  // The report is captured by copy, since the caller's reference may be gone when the task runs.
  platform::MainQueue::shared().post([report] { postErrorReport(errorReportJSON(report, feedbackHostName())); });
}

// The switch and the address as last read on the main thread, for reports
// made on other threads.
std::atomic<bool>& errorReporterEnabledSnapshot() {
  // Starts false: reports from other threads are held back until the main thread has evaluated the
  // settings once.
  static std::atomic<bool> enabled{false};
  return enabled;
}

// The health check's repeating wait, kept for the rest of the process.
std::shared_ptr<platform::DelayedPost>& errorReporterHealthTimer() {
  static std::shared_ptr<platform::DelayedPost> timer;
  return timer;
}
std::atomic<bool>& errorReporterHealthScheduled() {
  static std::atomic<bool> scheduled{false};
  return scheduled;
}

constexpr double kHealthPingInterval = 600;

// The address is looked up anew for each ping, so a changed one counts from the next round. An
// empty one skips the request without ending the chain.
void errorReporterPingHealth() {
  const std::string url = feedbackURL(feedbackEndpoint(), "/health");
  if (url.empty()) return;
  VXMHTTPRequest request;
  request.url = url;
  request.timeoutSeconds = 75;
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([request] {
    const VXMHTTPResponse response = vxmPerformHTTP(request);
    if (!response.reached)
      tolvendi::ALog.generic_log("VXM keepalive /health failed: " +
                                     (response.error.empty() ? std::string("no HTTP answer") : response.error),
                                 tolvendi::tlog_level::debug);
    else if (response.status != 200)
      tolvendi::ALog.generic_log("VXM keepalive /health non-200: " + std::to_string(response.status),
                                 tolvendi::tlog_level::debug);
  });
}

// Each wait fires once; its callback pings and then arms the next, replacing the stored pointer. A
// wait that comes back cancelled arms nothing, which ends the chain.
void errorReporterArmHealth() {
  errorReporterHealthTimer() = platform::MainQueue::shared().post_after(kHealthPingInterval, [](bool cancelled) {
    if (cancelled) return;
    errorReporterPingHealth();
    errorReporterArmHealth();
  });
}

}  // namespace

// On the main thread the answer is computed and also stored in the snapshot, so calling this just
// for that effect is meaningful. Elsewhere the settings are not touched.
bool remoteErrorReportsEnabled() {
  if (!platform::MainQueue::is_main_thread()) return errorReporterEnabledSnapshot().load();
  const bool enabled = sendDiagnosticLogsEnabled() && !feedbackURL(feedbackEndpoint(), "/report").empty();
  errorReporterEnabledSnapshot() = enabled;
  return enabled;
}

void installRemoteErrorReporter() {
  // Every change of the settings renews the snapshot.
  static const std::uint64_t observer =
      platform::UserDefaults::addDidChangeObserver([] { remoteErrorReportsEnabled(); });
  (void)observer;
  // Fills the snapshot before the sender goes in; the observer alone would leave it false until
  // some setting changed.
  remoteErrorReportsEnabled();
  vxm_set_error_report_sender(errorReporterSendNow, remoteErrorReportsEnabled);
  vxm_set_script_error_sender(reportScriptError);
}

nlohmann::json errorReportJSON(const VXMErrorReport& report, const std::string& host) {
  nlohmann::json json = feedbackReportBase();
  json["type"] = "error";
  // A text prepared by the reporter is taken as it is; only the fallback, the raw message, is cut
  // to the limit here.
  json["message"] = report.text.empty() ? vxmFirstCharacters(report.message, kVXMErrorReportTextLimit) : report.text;
  json["context"] = {
      {"host", host.empty() ? std::string("unknown") : host},
      {"channel", report.source},
      {"version", appVersionString()},
      {"appName", kFeedbackAppName},
      {"repo", sourceRepositoryAddress()},
      {"engine", "skia"},
  };
  if (report.stack && !report.stack->empty())
    json["stack"] = vxmFirstCharacters(*report.stack, kVXMErrorReportStackLimit);
  return json;
}

void postErrorReport(const nlohmann::json& report) {
  const std::string url = feedbackURL(feedbackEndpoint(), "/report");
  if (url.empty()) return;
  VXMHTTPRequest request;
  request.method = "POST";
  request.url = url;
  request.timeoutSeconds = 75;
  request.headers = backendHeaders("application/json", true, false, false);
  // With the replace handler, invalid UTF-8 in a message or stack becomes the replacement
  // character; the default handler would throw and the report would be lost.
  request.body = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([request = std::move(request),
              legacy = feedbackStandardLegacyIngestKey()]() mutable {
        feedbackFillIngestKey(request.headers, legacy);  // the key store may wait on the keyring
        vxmPerformHTTP(request);  // fire and forget
      });
}

void reportPreviousCrash(const std::string& text) {
  if (!remoteErrorReportsEnabled()) return;
  std::string first;
  std::size_t start = 0;
  // The bound includes text.size() because start lands there after a final newline; the last line
  // is then empty and the missing newline ends the loop. For "\n\n  SIGSEGV \nframe" the third
  // line is taken and the message becomes "native crash: SIGSEGV".
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) {
      first = errorReporterTrimBlanks(line);
      break;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (first.empty()) first = "native crash";
  reportErrorRemotely("native crash: " + first, text, std::nullopt, std::nullopt, "native-crash");
}

void reportScriptError(const std::string& text, const std::string& host) {
  static VXMReportRateLimit limit;  // main thread only
  if (!sendDiagnosticLogsEnabled()) return;
  if (text.find("JSERR") != std::string::npos) return;
  const std::string trimmed = tolvendi::trim(text);
  if (trimmed.empty()) return;
  // Asked after the switch, "JSERR" and empty checks, so texts dropped by those do not count
  // against the limit. The key is the full trimmed text, not the shortened one: two long errors
  // that differ only past the cut are separate keys.
  if (!limit.shouldSend(trimmed, vxm_error_report_now())) return;
  if (feedbackURL(feedbackEndpoint(), "/report").empty()) return;
  VXMErrorReport report;
  report.message = trimmed;
  report.text = vxmFirstCharacters(trimmed, kVXMErrorReportTextLimit);
  report.source = "native-log";
  postErrorReport(errorReportJSON(report, host));
}

// Without a usable address nothing is marked as scheduled, so a later call can still start the
// check.
void startHealthPing() {
  if (feedbackURL(feedbackEndpoint(), "/health").empty()) return;
  platform::MainQueue::shared().post([] {
    // exchange returns the previous value, so only the first task to get here goes on, even when
    // several were posted. healthPingScheduled stays false until that task has run.
    if (errorReporterHealthScheduled().exchange(true)) return;
    errorReporterPingHealth();
    errorReporterArmHealth();
  });
}

bool healthPingScheduled() { return errorReporterHealthScheduled().load(); }

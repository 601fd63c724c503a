/*
 * Connects the document's window launchers to the real comparison and rendering-test classes, and
 * supplies the settings those classes read. vxmInstallCompareWindows puts one stateless adapter
 * into the shared slot. It also hands the Rendering Test window and the automatic scan small
 * functions instead of values, so switches and feedback settings are read at the time of use. The
 * ticket settings are gathered from the user defaults and the application's identity, and they
 * carry curlTransport as the way a ticket is sent.
 */
#include "services/compare/ui/compare_windows_install.h"

#include <QSysInfo>
#include <memory>
#include <utility>

#include "app/commands/render_test_windows.h"
#include "app/feedback/feedback_backend.h"
#include "app/settings/debug_pane.h"
#include "platform/net/http_request.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/app_info.h"
#include "services/ai/ai_backend.h"
#include "services/compare/auto_scan.h"
#include "services/compare/ui/compare_window.h"
#include "services/compare/ui/render_test_window.h"

namespace {

class CompareWindows : public VXMRenderTestWindows {
 public:

  // False means that no window is open for the key and leaves the next step to the caller;
  // openRenderTest does not look for an open window itself.
  bool bringRenderTestForward(const std::string& key) override {
    VXMRenderTestWindow* open = VXMRenderTestWindow::forKey(key);
    if (!open) return false;
    open->show();
    open->raise();
    open->activateWindow();
    return true;
  }
  void openRenderTest(const std::string& pdfData, const std::string& name, const std::string& key,
                      const std::optional<std::string>& fileURL, double scale) override {
    VXMRenderTestWindow::open(pdfData, name, key, fileURL, scale);
  }
  void cancelAutoScan(const std::string& key) override { VXMRenderTestAutoScan::shared()->cancelScan(key); }
  void startAutoScan(const std::string& pdfData, const std::string& name, const std::string& key,
                     const std::optional<std::string>& fileURL) override {
    VXMRenderTestAutoScan::shared()->startScan(pdfData, name, key, fileURL);
  }
  void presentComparison(const std::string& oldData, const std::string& oldName, const std::string& newData,
                         const std::string& newName, double scale, const std::optional<std::string>& newPassword,
                         const std::string& key, Reveal reveal) override {
    VXMCompareDocumentsWindow::showComparison(oldData, oldName, newData, newName, newPassword, scale, key,
                                              std::move(reveal));
  }
};

// An exchange that was reached counts as HTTP whatever its status: a 503 gives gotHTTP true,
// status 503 and the body, and leaves transportError alone. One that was not reached gets a
// transportError that is never empty, since a missing reason becomes "no response".
VXMTicketResponse curlTransport(const VXMTicketRequest& request) {
  VXMHTTPRequest http;
  http.method = "POST";
  http.url = request.url;
  http.headers = request.headers;
  http.body = request.body;
  http.timeoutSeconds = request.timeoutSeconds;
  const VXMHTTPResponse answer = vxmPerformHTTP(http);
  VXMTicketResponse response;
  response.gotHTTP = answer.reached;
  response.status = answer.status;
  if (answer.reached) response.body = answer.body;
  if (!answer.reached) response.transportError = answer.error.empty() ? std::string("no response") : answer.error;
  return response;
}

}  // namespace

std::function<bool()>& vxmAutoScanCompareToolsSwitch() {
  static std::function<bool()> on = [] { return vxmRenderCompareToolsAtLaunch(); };
  return on;
}

VXMTicketSettings vxmFeedbackTicketSettings(platform::UserDefaults& defaults) {
  VXMTicketSettings s;
  s.endpoint = feedbackEndpoint(defaults);
  // The key store is asked on the ticket's queue; the value an older version
  // kept in the defaults is read here, with the rest of them.
  FeedbackLegacyIngestKey legacy = &defaults == &platform::UserDefaults::standard()
                                       ? feedbackStandardLegacyIngestKey()
                                       : feedbackLegacyIngestKey(defaults);
  s.readIngestKey = [legacy = std::move(legacy)]() mutable { return feedbackIngestKey(legacy, feedbackKeyStore()); };
  s.deviceId = feedbackDeviceId(defaults);
  const tolvendi::TLMacAppInfo& info = tolvendi::TLMacAppInfo::shared();
  const std::string bundle = info.bundleIdentifier();
  // A name starting with '(' is passed over just like an empty one; if bundleId is still empty
  // after that, the fallback on the next line fills it.
  if (!bundle.empty() && bundle.front() != '(') s.bundleId = bundle;
  if (s.bundleId.empty()) s.bundleId = "vxm";
  const tolvendi::TLBundle& main = tolvendi::TLBundle::main();
  s.version = main.releaseVersionNumber().value_or("unknown");
  s.buildVersion = main.buildVersionNumber();
  s.os = osVersionString();
  s.buildType = buildChannel();
  const std::string host = QSysInfo::machineHostName().toStdString();
  // An empty machine name leaves the struct's own default in place.
  if (!host.empty()) s.host = host;
  s.transport = curlTransport;
  return s;
}

void vxmInstallCompareWindows() {
  std::shared_ptr<VXMRenderTestWindows>& installed = VXMRenderTestWindows::installed();
  // The adapter is recognised by its type, so a second call changes nothing and does not configure
  // the scan again. Any other object in the slot is replaced.
  if (dynamic_cast<CompareWindows*>(installed.get())) return;
  installed = std::make_shared<CompareWindows>();
  VXMRenderTestWindow::ticketSettings() = [] { return vxmFeedbackTicketSettings(platform::UserDefaults::standard()); };
  VXMAutoScanSettings settings;
  // The switch is looked up at each call instead of being copied here, so a function put in its
  // place after installation still takes effect.
  settings.compareToolsOn = [] { return vxmAutoScanCompareToolsSwitch()(); };
  settings.autoTestOn = [] {
    // A default that was never set counts as off.
    return platform::UserDefaults::standard().boolean("vxm_auto_rendering_test").value_or(false);
  };
  settings.ticketSettings = [] { return vxmFeedbackTicketSettings(platform::UserDefaults::standard()); };
  VXMRenderTestAutoScan::shared()->configure(std::move(settings));
}

// The automatic rendering test as a user meets it: with both switches on and
// the feedback endpoint at a loopback server, opening a PDF in a document
// window scans it; a reference that differs on a page posts exactly one
// ticket, a document drawn alike logs the clean line and posts nothing, and
// a document closed in the middle of its scan logs the cancel line and posts
// nothing.
#include <QUrl>
#include <chrono>
#include <thread>

#include "services/compare/auto_scan.h"
#include "services/compare/ui/compare_windows_install.h"
#include "tests/app/document/document_window_util.h"
#include "tests/app/settings/loopback_server.h"
#include "tests/services/compare/compare_fixtures.h"
#include "tests/services/compare/dark_reference.h"

namespace {

// Both switches on, the endpoint at the server, the reference differing or not.
struct AutoRenderWindowScope {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  LoopbackServer server;
  size_t mark = ctltest::logMark();
  explicit AutoRenderWindowScope(bool differing) {
    docwin::menu();
    VXMDocManager::renderCompareToolsAtLaunch() = true;
    vxmAutoScanCompareToolsSwitch() = [] { return true; };
    defaults.set_boolean("vxm_auto_rendering_test", true);
    defaults.set_string("VXMFeedbackEndpoint", server.base());
    server.answer = R"({"code":4242})";
    if (differing)
      vxmSetRenderReferenceOpener([](const std::string& bytes) -> std::unique_ptr<VXMRenderReference> {
        std::unique_ptr<VXMRenderReference> inner = vxmOpenPopplerReference(bytes);
        if (!inner) return nullptr;
        return std::make_unique<cmpfix::DarkTopReference>(std::move(inner));
      });
    vxmInstallCompareWindows();
  }
  ~AutoRenderWindowScope() {
    vxmSetRenderReferenceOpener({});
    defaults.set_string("VXMFeedbackEndpoint", "");
    defaults.set_boolean("vxm_auto_rendering_test", false);
    VXMDocManager::renderCompareToolsAtLaunch().reset();
  }
  // Main-queue turns until the key has neither a scan nor a ticket in flight
  // and the scan has logged its outcome (or 60 s).
  bool settle(const std::string& key, const std::string& outcome) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::shared_ptr<VXMRenderTestAutoScan>& scan = VXMRenderTestAutoScan::shared();
    while (std::chrono::steady_clock::now() < until) {
      docwin::settle();
      if (!scan->scanning(key) && !scan->reporting(key) && ctltest::logLinesWith(outcome, mark) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

// Pages without text, which both renderers draw alike.
std::string autoRenderWindowPages(int n) {
  cmpfix::Page plain = cmpfix::thirdPage(200, 300);
  plain.lines.clear();
  return cmpfix::pdf(std::vector<cmpfix::Page>(size_t(n), plain));
}

std::string autoRenderWindowKey(const docwin::OpenWindow& w) {
  return QUrl::fromLocalFile(QString::fromStdString(w.file.string())).toString().toStdString();
}

}  // namespace

TEST(AutoRenderingTestWindow, OpeningAFileThatRendersDifferentlyPostsOneTicket) {
  AutoRenderWindowScope scope(true);
  docwin::OpenWindow w("auto-odd.pdf", autoRenderWindowPages(2));
  ASSERT_TRUE(w.doc);
  const std::string key = autoRenderWindowKey(w);
  ASSERT_TRUE(scope.settle(key, "Rendering Test (auto): filed ")) << "no ticket filed for " << key;
  EXPECT_EQ(ctltest::logLinesWith("Rendering Test (auto): scanning '", scope.mark), 1);
  EXPECT_EQ(ctltest::logLinesWith("page(s) at MAD \u2265 12", scope.mark), 1);
  EXPECT_EQ(ctltest::logLinesWith("Rendering Test (auto): filed CO-4242 for ", scope.mark), 1);
  const std::vector<LoopbackServer::Seen> seen = scope.server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/report");
}

TEST(AutoRenderingTestWindow, AFileDrawnAlikeLogsTheCleanLineAndPostsNothing) {
  AutoRenderWindowScope scope(false);
  docwin::OpenWindow w("auto-clean.pdf", autoRenderWindowPages(2));
  ASSERT_TRUE(w.doc);
  ASSERT_TRUE(scope.settle(autoRenderWindowKey(w), "clean \u2014 2 pages, worst MAD "));
  EXPECT_EQ(ctltest::logLinesWith("nothing above the reporting threshold", scope.mark), 1);
  EXPECT_TRUE(scope.server.requests().empty());
}

TEST(AutoRenderingTestWindow, ClosingTheDocumentMidScanCancelsItAndPostsNothing) {
  AutoRenderWindowScope scope(true);
  std::string key;
  {
    docwin::OpenWindow w("auto-closed.pdf", autoRenderWindowPages(40));
    ASSERT_TRUE(w.doc);
    key = autoRenderWindowKey(w);
    ASSERT_TRUE(VXMRenderTestAutoScan::shared()->scanning(key)) << "the scan runs when the window has opened";
  }  // the window closes
  EXPECT_FALSE(VXMRenderTestAutoScan::shared()->scanning(key));
  EXPECT_EQ(ctltest::logLinesWith("Rendering Test (auto): scan cancelled for " + key, scope.mark), 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    docwin::settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(VXMRenderTestAutoScan::shared()->reporting(key));
  EXPECT_EQ(ctltest::logLinesWith("Rendering Test (auto): filed ", scope.mark), 0);
  EXPECT_TRUE(scope.server.requests().empty());
}

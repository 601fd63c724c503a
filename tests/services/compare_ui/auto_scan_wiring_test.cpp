// The automatic rendering test as the application installs it: with both
// switches on and the feedback endpoint at a loopback server, a scan whose
// reference differs on a page posts exactly one ticket (its headers and the
// payload's eleven members); without an endpoint nothing is sent; the
// document's controller letting go mid-scan cancels it and posts nothing.
#include <QCoreApplication>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/render_test_windows.h"
#include "platform/qt/user_defaults.h"
#include "services/compare/auto_scan.h"
#include "services/compare/ui/compare_windows_install.h"
#include "tests/app/controller/controller_test_util.h"
#include "tests/app/settings/loopback_server.h"
#include "tests/services/compare/compare_fixtures.h"
#include "tests/services/compare/dark_reference.h"

namespace {

// Each page gets a first argument 10 larger than the last (100, 110, 120 and so on), so no two
// pages are built from the same values. Clearing the lines leaves them without text. A difference
// the scan finds then comes from the reference installed by the scope below.
std::string autoScanWiringPages(int pages) {
  std::vector<cmpfix::Page> all;
  for (int i = 0; i < pages; ++i) {
    cmpfix::Page p = cmpfix::thirdPage(100 + 10 * i, 300);
    p.lines.clear();
    all.push_back(p);
  }
  return cmpfix::pdf(all);
}

// Holds the process-wide state these tests change. The installed windows are copied by a member
// initialiser, so before the constructor body runs, and the destructor puts them back. The
// endpoint is left to each test, because its address is known only once that test's server exists.
struct AutoScanWiringScope {
  std::shared_ptr<VXMRenderTestWindows> saved = VXMRenderTestWindows::installed();
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  AutoScanWiringScope() {
    ctltest::app();
    VXMRenderTestWindows::installed() = saved;
    vxmAutoScanCompareToolsSwitch() = [] { return true; };
    defaults.set_boolean("vxm_auto_rendering_test", true);
    defaults.set_string("VXMFeedbackIngestKey", "ingest-key");
    vxmSetRenderReferenceOpener([](const std::string& bytes) -> std::unique_ptr<VXMRenderReference> {
      auto inner = vxmOpenPopplerReference(bytes);
      // A PDF that Poppler cannot open stays a null reference instead of being wrapped.
      if (!inner) return nullptr;
      return std::make_unique<cmpfix::DarkTopReference>(std::move(inner));
    });
    vxmInstallCompareWindows();
  }
  // The opener and the defaults outlive the scope, so a later test would otherwise scan against
  // the darkened reference or post to a server that is gone.
  ~AutoScanWiringScope() {
    VXMRenderTestWindows::installed() = saved;
    vxmSetRenderReferenceOpener(vxmOpenPopplerReference);
    defaults.set_string("VXMFeedbackEndpoint", "");
    defaults.set_boolean("vxm_auto_rendering_test", false);
  }
  // Main-queue turns until the key has neither a scan nor a report (or 60 s).
  static bool settle(const std::string& key) {
    // The steady clock keeps the limit at 60 s even if the system time is changed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::shared_ptr<VXMRenderTestAutoScan>& scan = VXMRenderTestAutoScan::shared();
    while (std::chrono::steady_clock::now() < until) {
      ctltest::drain();
      // Both are asked in the same turn, because a finished scan may still have its report under
      // way. A key that was never started also passes here at once.
      if (!scan->scanning(key) && !scan->reporting(key)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST(AutoRenderingTest, APageThatDiffersPostsOneTicketToTheEndpoint) {
  AutoScanWiringScope scope;
  LoopbackServer server;
  server.status = 201;
  server.answer = R"({"code":77})";
  scope.defaults.set_string("VXMFeedbackEndpoint", server.base());
  const size_t mark = ctltest::logMark();
  VXMRenderTestWindows::installed()->startAutoScan(autoScanWiringPages(2), "odd.pdf", "wiring-odd", std::nullopt);
  // Without this check, a scan that never started would look settled straight away.
  ASSERT_TRUE(VXMRenderTestAutoScan::shared()->scanning("wiring-odd"));
  ASSERT_TRUE(AutoScanWiringScope::settle("wiring-odd"));
  const std::vector<LoopbackServer::Seen> seen = server.requests();
  // Fatal on a mismatch, since the lines below index the first request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/report");
  // A missing header reads as "-", which tells it apart from one sent empty.
  auto header = [&](const char* name) {
    const auto it = seen[0].headers.find(name);
    return it == seen[0].headers.end() ? std::string("-") : it->second;
  };
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(header("X-Api-Key"), "ingest-key");
  EXPECT_FALSE(header("X-Device-Id").empty());
  EXPECT_NE(header("X-Device-Id"), "-");
  // The fallback "?" differs from the "-" of a missing header, so two absent values cannot compare
  // equal.
  EXPECT_EQ(header("X-Device-Id"), scope.defaults.string("VXMDeviceId").value_or("?")) << "kept once made";
  const nlohmann::json payload = nlohmann::json::parse(seen[0].body);
  // Eleven members in total and eleven distinct names found below mean the payload holds nothing
  // else.
  EXPECT_EQ(payload.size(), 11u);
  for (const char* member : {"type", "app", "bundle", "repo", "version", "os", "build_type", "message", "ts",
                             "context", "images"})
    EXPECT_TRUE(payload.contains(member)) << member;
  // Either case of the prefix is accepted, but the two counts must add up to one.
  EXPECT_EQ(ctltest::logLinesWith("Rendering Test (auto): filed co-77 for 'odd.pdf'", mark) +
                ctltest::logLinesWith("Rendering Test (auto): filed CO-77 for 'odd.pdf'", mark),
            1);
}

TEST(AutoRenderingTest, WithoutAnEndpointNothingIsSentAndACancelPostsNothing) {
  AutoScanWiringScope scope;
  LoopbackServer server;
  scope.defaults.set_string("VXMFeedbackEndpoint", "");
  const size_t mark = ctltest::logMark();
  VXMRenderTestWindows::installed()->startAutoScan(autoScanWiringPages(1), "quiet.pdf", "wiring-quiet", std::nullopt);
  // The reference still differs here, so a ticket is due and the missing endpoint is what holds it
  // back.
  ASSERT_TRUE(AutoScanWiringScope::settle("wiring-quiet"));
  EXPECT_EQ(ctltest::logLinesWith("the ticket for 'quiet.pdf' was NOT filed \u2014 the feedback endpoint is not "
                                  "configured",
                                  mark),
            1);

  // The document closes mid-scan: its controller lets go and the scan stops.
  scope.defaults.set_string("VXMFeedbackEndpoint", server.base());
  ctltest::Fixture f;
  // This key ties the controller to the scan started below; both must be the same string for the
  // release to cancel it.
  f.ctl->menuState().auto_render_test_key = "wiring-closed";
  // Thirty pages keep the scan busy long enough to be released midway.
  VXMRenderTestWindows::installed()->startAutoScan(autoScanWiringPages(30), "closed.pdf", "wiring-closed",
                                                   std::nullopt);
  ASSERT_TRUE(VXMRenderTestAutoScan::shared()->scanning("wiring-closed"));
  f.ctl->releaseController();
  // Checked without draining the queue first: the cancel takes effect within the release itself.
  EXPECT_FALSE(VXMRenderTestAutoScan::shared()->scanning("wiring-closed"));
  EXPECT_EQ(ctltest::logLinesWith("Rendering Test (auto): scan cancelled for wiring-closed", mark), 1);
  // 200 turns of at least 10 ms give a late result about two seconds to show up as a request.
  for (int i = 0; i < 200; ++i) {
    ctltest::drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace

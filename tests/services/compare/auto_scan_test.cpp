// The automatic rendering test's bookkeeping: with both switches on, a scan
// of a document whose reference differs on a page files exactly one ticket;
// a document drawn alike logs the clean line and sends nothing; a scan
// cancelled mid-way logs the cancel line and sends nothing; a switch off
// starts nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "services/compare/auto_scan.h"
#include "tests/services/compare/compare_fixtures.h"

namespace {

// poppler with a dark band over one page.
class AutoScanOddReference : public VXMRenderReference {
 public:
  // Takes ownership of `inner`. `odd` is a zero-based page index, compared with the `page` that
  // draw() gets.
  AutoScanOddReference(std::unique_ptr<VXMRenderReference> inner, int64_t odd) : inner_(std::move(inner)), odd_(odd) {}
  int64_t pageCount() const override { return inner_->pageCount(); }
  bool pageBox(int64_t page, double* w, double* h) const override { return inner_->pageBox(page, w, h); }
  bool draw(int64_t page, int32_t w, int32_t h, uint8_t* rgba) override {
    if (!inner_->draw(page, w, h, rgba)) return false;
    // Darkens the first w * h / 2 pixels of the buffer and leaves each fourth byte alone. For 4 x
    // 4 pixels that is 8 pixels, with i running from 0 to 28.
    if (page == odd_)
      for (size_t i = 0; i < size_t(w) * size_t(h) / 2 * 4; i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 20;
    return true;
  }

 private:
  std::unique_ptr<VXMRenderReference> inner_;
  int64_t odd_;
};

// Pages without text: the rectangle and the red image only.
std::string autoScanVectorPages(int pages) {
  std::vector<cmpfix::Page> all;
  for (int i = 0; i < pages; ++i) {
    // The image moves 10 pt per page, so no two pages are the same. Even page 40 has it at x =
    // 490, ending at 590 on a page 612 wide.
    cmpfix::Page p = cmpfix::thirdPage(100 + 10 * i, 300);
    p.lines.clear();
    all.push_back(p);
  }
  return cmpfix::pdf(all);
}

// Counts the entries from index `since` on whose message contains `part`. A log no longer than
// `since` gives 0.
int autoScanLogLines(const std::string& part, size_t since) {
  int n = 0;
  const std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = since; i < entries.size(); ++i)
    if (entries[i].message.find(part) != std::string::npos) ++n;
  return n;
}

// One scan object wired to a fake ticket transport. The settings' callbacks capture `this`, so the
// scope must outlive every call the scan makes to them.
struct AutoScanScope {
  std::shared_ptr<VXMRenderTestAutoScan> scan = std::make_shared<VXMRenderTestAutoScan>();
  std::atomic<int> sent{0};
  std::vector<std::string> urls;
  std::mutex mutex;
  bool autoOn = true;
  // The log is shared by the whole program. Remembering its length here keeps lines of earlier
  // tests out of logged().
  size_t mark = tolvendi::ALog.retrieve_log_entries().size();

  AutoScanScope() {
    VXMAutoScanSettings s;
    s.compareToolsOn = [] { return true; };
    s.autoTestOn = [this] { return autoOn; };
    s.ticketSettings = [this] {
      VXMTicketSettings t;
      // Nothing is contacted here, because the transport below answers in-process. The endpoint
      // only shows up again in the request's URL, with /report appended.
      t.endpoint = "http://127.0.0.1:9";
      t.ingestKey = "key";
      t.deviceId = "device";
      t.bundleId = "com.example.vxm";
      t.transport = [this](const VXMTicketRequest& r) {
        ++sent;
        std::lock_guard<std::mutex> hold(mutex);
        urls.push_back(r.url);
        VXMTicketResponse answer;
        answer.gotHTTP = true;
        answer.status = 201;
        // The code in this body is what the log line later shows as CO-1234.
        answer.body = R"({"code":1234})";
        return answer;
      };
      return t;
    };
    scan->configure(s);
  }
  // The opener is global, so a test's odd reference would otherwise stay in place for the next
  // test. As a destructor this also runs when an ASSERT leaves the test early.
  ~AutoScanScope() { vxmSetRenderReferenceOpener(vxmOpenPopplerReference); }

  // Turns the main queue until the key has neither a scan nor a report (or 60 s).
  bool settle(const std::string& key) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      platform::MainQueue::shared().drain();
      // Both states count: a scan that found a difference goes on to a report, and waiting for the
      // scan alone could return before the ticket is sent.
      if (!scan->scanning(key) && !scan->reporting(key)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int logged(const std::string& part) const { return autoScanLogLines(part, mark); }
};

TEST(RenderTestAutoScan, APageThatDiffersFilesOneTicket) {
  AutoScanScope s;
  vxmSetRenderReferenceOpener([](const std::string& bytes) -> std::unique_ptr<VXMRenderReference> {
    auto inner = vxmOpenPopplerReference(bytes);
    if (!inner) return nullptr;
    // Index 1 is the second of the three pages, the single page the log line below counts.
    return std::make_unique<AutoScanOddReference>(std::move(inner), 1);
  });
  s.scan->startScan(autoScanVectorPages(3), "odd.pdf", "key-odd", std::nullopt);
  EXPECT_TRUE(s.scan->scanning("key-odd"));
  s.scan->startScan(autoScanVectorPages(3), "odd.pdf", "key-odd", std::nullopt);  // in flight: not again
  ASSERT_TRUE(s.settle("key-odd"));
  EXPECT_EQ(s.sent.load(), 1);
  ASSERT_EQ(s.urls.size(), 1u);
  EXPECT_EQ(s.urls[0], "http://127.0.0.1:9/report");
  EXPECT_EQ(s.logged("Rendering Test (auto): 'odd.pdf' has 1 page(s) at MAD \u2265 12"), 1);
  EXPECT_EQ(s.logged("Rendering Test (auto): filed CO-1234 for 'odd.pdf'"), 1);
}

TEST(RenderTestAutoScan, PagesDrawnAlikeLogTheCleanLine) {
  AutoScanScope s;
  // No opener is set here. The test relies on the poppler one being in place, which
  // ~AutoScanScope() restores after the others.
  s.scan->startScan(autoScanVectorPages(2), "alike.pdf", "key-alike", std::nullopt);
  ASSERT_TRUE(s.settle("key-alike"));
  EXPECT_EQ(s.sent.load(), 0);
  // The text stops before the MAD value, which depends on the rendering.
  EXPECT_EQ(s.logged("Rendering Test (auto): 'alike.pdf' clean \u2014 2 pages, worst MAD"), 1);
}

TEST(RenderTestAutoScan, ACancelledScanSendsNothingAndASwitchOffStartsNone) {
  AutoScanScope s;
  vxmSetRenderReferenceOpener([](const std::string& bytes) -> std::unique_ptr<VXMRenderReference> {
    auto inner = vxmOpenPopplerReference(bytes);
    if (!inner) return nullptr;
    return std::make_unique<AutoScanOddReference>(std::move(inner), 0);
  });
  // Page 0 differs, so an uncancelled scan would have something to file. The 40 pages keep it busy
  // long enough for the cancel to arrive mid-way.
  s.scan->startScan(autoScanVectorPages(40), "long.pdf", "key-long", std::nullopt);
  ASSERT_TRUE(s.scan->scanning("key-long"));
  s.scan->cancelScan("key-long");
  EXPECT_FALSE(s.scan->scanning("key-long"));
  EXPECT_EQ(s.logged("Rendering Test (auto): scan cancelled for key-long"), 1);
  // Whatever the job still had running ends without a ticket.
  for (int i = 0; i < 200; ++i) {
    // settle() would not do here: the key already counts as not scanning, so it could return on
    // its first turn. These 200 rounds of 10 ms give late work about two seconds to show itself.
    platform::MainQueue::shared().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(s.scan->reporting("key-long"));
  EXPECT_EQ(s.sent.load(), 0);
  EXPECT_EQ(s.logged("'long.pdf' has"), 0);

  // The scan asks through the callback, so the change takes effect although configure() has
  // already run.
  s.autoOn = false;
  s.scan->startScan(autoScanVectorPages(1), "off.pdf", "key-off", std::nullopt);
  EXPECT_FALSE(s.scan->scanning("key-off"));
}

}  // namespace

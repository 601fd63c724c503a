// The outbox over a folder of its own against the loopback backend: a
// delivery, offline then reachable, the busy server's back-off on the main
// queue's test clock, a flush during a pass, files that are not reports,
// the same id twice, no backend at all, and the files' privacy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/feedback/feedback_queue.h"
#include "platform/core/main_queue.h"
#include "tests/app/feedback/feedback_server.h"
#include "tests/app/feedback/feedback_test_support.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an outbox in a temporary folder and collects the updates it publishes. The queue
// is built but not started, so a test can put files in place first.
struct Outbox : FeedbackTest {
  fs::path folder;
  std::unique_ptr<VXMFeedbackQueue> queue;
  std::vector<VXMFeedbackQueueUpdate> updates;

  void SetUp() override {
    FeedbackTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vxm-outbox-XXXXXX";
    // The outbox gets a child folder that is not made here, which leaves a test free to put
    // something else at that path.
    folder = fs::path(mkdtemp(tmpl)) / "feedback-outbox";
    queue = std::make_unique<VXMFeedbackQueue>(folder);
    queue->observe([this](const VXMFeedbackQueueUpdate& u) { updates.push_back(u); });
  }
  void TearDown() override {
    // The queue goes first, while its folder and the key store still exist. The base class then
    // runs leftover main queue blocks before it takes the key store away.
    queue.reset();
    fs::remove_all(folder.parent_path());
    FeedbackTest::TearDown();
  }
  static nlohmann::json report(const std::string& message) { return {{"type", "feedback"}, {"message", message}}; }
  std::size_t files() { return VXMFeedbackQueue::reportFiles(folder).size(); }
  // Waits until the pass has ended and the count is settled.
  bool idle() {
    // All three are needed: file work can post to the main queue, and a block there can start a
    // pass. A retry waiting on the test clock does not count, so this also holds between two
    // retries.
    return pumpUntil([&] {
      queue->waitForFiles();
      return !queue->flushing() && platform::MainQueue::shared().pending() == 0;
    });
  }
  // Writes a report file directly, past the queue, as if an earlier run had left it. No handler
  // belongs to it, so its outcome shows only in updates.
  void storeFile(const std::string& name, double id, const std::string& message) {
    fs::create_directories(folder);
    std::ofstream(folder / name) << nlohmann::json{{"id", id}, {"payload", report(message)}}.dump();
  }
};

}  // namespace

TEST_F(Outbox, ADeliveredReportLeavesNoFile) {
  FeedbackServer server;
  useBackend(server.base());
  // Lets the pass made at the start end first, so that it does not mix with the one for the new
  // report.
  queue->start();
  ASSERT_TRUE(idle());
  std::optional<VXMFeedbackDelivery> first;
  queue->enqueue(report("hello"), [&](const VXMFeedbackDelivery& d) { first = d; }, 1700000000001.0);
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  EXPECT_EQ(*first, VXMFeedbackDelivery::delivered());
  ASSERT_TRUE(idle());
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].id, 1700000000001.0);
  EXPECT_EQ(updates[0].state, "delivered");
  EXPECT_FALSE(updates[0].reason);
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(queue->pendingCount(), 0);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(seen[0].body).at("message"), "hello");
}

TEST_F(Outbox, OfflineReportsWaitOnDiskAndLeaveOldestFirstWhenTheNetworkReturns) {
  FeedbackServer server;
  useBackend(server.base());
  queue->start();
  // Tells the queue by hand that the network is gone; the server itself stays reachable, so an
  // empty request list shows that the queue held back.
  queue->pathChanged(false);
  ASSERT_TRUE(idle());
  std::optional<VXMFeedbackDelivery> first;
  queue->enqueue(report("one"), [&](const VXMFeedbackDelivery& d) { first = d; }, 1);
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  EXPECT_EQ(*first, VXMFeedbackDelivery::queued(kFeedbackOffline));
  // An empty handler is allowed; the outcome then goes to the observers alone.
  queue->enqueue(report("two"), {}, 2);
  ASSERT_TRUE(idle());
  EXPECT_EQ(files(), 2u);
  EXPECT_EQ(queue->pendingCount(), 2);
  // Each file is private: it holds the message.
  fs::perms mode = fs::status(folder).permissions();
  EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_all);
  for (const fs::path& f : VXMFeedbackQueue::reportFiles(folder)) {
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // 15 digits, a hyphen, the one-digit id, a hyphen, 8 characters and ".json" make 31. The
    // zero-padded digits let names sort by time.
    EXPECT_EQ(f.filename().string().size(), 15 + 1 + 1 + 1 + 8 + 5) << f;
  }
  EXPECT_TRUE(server.requests().empty());

  queue->pathChanged(true);
  ASSERT_TRUE(arrived(server, "/report", 2));
  ASSERT_TRUE(idle());
  const auto seen = server.requests();
  EXPECT_EQ(nlohmann::json::parse(seen[0].body).at("message"), "one");
  EXPECT_EQ(nlohmann::json::parse(seen[1].body).at("message"), "two");
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(queue->pendingCount(), 0);
}

TEST_F(Outbox, ABusyServerIsRetriedWithBackOffAndADeliveryResetsIt) {
  FeedbackServer server;
  useBackend(server.base());
  storeFile("000000000000001-1-AAAAAAAA.json", 1, "first");
  storeFile("000000000000002-2-AAAAAAAA.json", 2, "second");
  storeFile("000000000000003-3-AAAAAAAA.json", 3, "third");
  // The first report gets 200 and the second 503. The third would get the default 200, so its
  // absence shows that a busy answer ends the pass.
  server.program("/report", {200});
  server.program("/report", {503});
  queue->start();
  ASSERT_TRUE(arrived(server, "/report", 2));
  ASSERT_TRUE(idle());
  EXPECT_EQ(server.count("/report"), 2u) << "the third waits for the next pass";
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].state, "delivered");
  EXPECT_EQ(updates[1].id, 2);
  EXPECT_EQ(updates[1].state, "queued");
  EXPECT_EQ(updates[1].reason, "the server is busy (HTTP 503) \u2014 will retry");
  EXPECT_EQ(files(), 2u);

  // Every retry fails: 15, 30, 60, 120, 300, then 300 s again.
  server.setDefault("/report", {503});
  std::size_t sent = 2;
  // The waits double from 15 to 120 and then go to 300, where they stay; 240 is not among them.
  for (double delay : {15.0, 30.0, 60.0, 120.0, 300.0, 300.0}) {
    SCOPED_TRACE(delay);
    // Stopping half a second short and then adding the rest checks both sides of the moment: 14.5
    // s sends nothing, 15 s sends.
    platform::MainQueue::shared().advance(delay - 0.5);
    ASSERT_TRUE(idle());
    EXPECT_EQ(server.count("/report"), sent) << "not before its time";
    platform::MainQueue::shared().advance(0.5);
    // Each retry adds just one request, because the 503 for the second report ends the pass before
    // the third is tried.
    ASSERT_TRUE(arrived(server, "/report", ++sent));
    ASSERT_TRUE(idle());
  }
  // A delivery in between sets the next wait back to 15 s.
  server.program("/report", {200});
  platform::MainQueue::shared().advance(300);
  ASSERT_TRUE(arrived(server, "/report", sent + 2));  // the second delivered, the third busy
  ASSERT_TRUE(idle());
  sent += 2;
  EXPECT_EQ(files(), 1u);
  // The third report's 503 came after a delivery, so the wait is 15 s again and not 300. This
  // retry fails too, which makes the next wait 30 s.
  platform::MainQueue::shared().advance(15);
  ASSERT_TRUE(arrived(server, "/report", sent + 1));
  ASSERT_TRUE(idle());
  server.setDefault("/report", {200});
  platform::MainQueue::shared().advance(30);
  ASSERT_TRUE(idle());
  EXPECT_EQ(files(), 0u);
  EXPECT_FALSE(queue->retryPending());
}

TEST_F(Outbox, AFlushDuringAPassRunsOneMorePassAfterIt) {
  FeedbackServer server;
  useBackend(server.base());
  storeFile("000000000000001-1-AAAAAAAA.json", 1, "slow");
  // The half second keeps the first pass open while the test stores another file and flushes.
  server.program("/report", {200, "{}", 0.5, false});
  queue->start();
  ASSERT_TRUE(arrived(server, "/report", 1));
  // Holds because the server records a request before it delays the answer.
  EXPECT_TRUE(queue->flushing());
  storeFile("000000000000002-2-AAAAAAAA.json", 2, "late");
  // Two flushes during a pass are remembered as one request for another pass.
  queue->flush();
  queue->flush();
  ASSERT_TRUE(arrived(server, "/report", 2));
  ASSERT_TRUE(idle());
  // Leaves time for a repeated sending of either report to show up in the count.
  pumpFor(0.2);
  EXPECT_EQ(server.count("/report"), 2u) << "one more pass, not two, and never two at once";
  EXPECT_EQ(files(), 0u);
}

TEST_F(Outbox, FilesThatAreNotReportsAreDroppedAndForeignOnesLeftAlone) {
  FeedbackServer server;
  useBackend(server.base());
  fs::create_directories(folder);
  // This file and the next have a report's name, but one is not JSON and the other has no payload.
  // Both are removed without an update, since no delivery was tried.
  std::ofstream(folder / "000000000000001-1-AAAAAAAA.json") << "not json";
  std::ofstream(folder / "000000000000002-2-AAAAAAAA.json") << R"({"id":2})";
  std::ofstream(folder / ".hidden.json") << "{";
  std::ofstream(folder / "notes.txt") << "mine";
  std::ofstream(folder / "report.json.bak") << "{}";
  // Sorts after the two broken files, so its delivery shows that they do not stop the pass.
  storeFile("000000000000003-3-AAAAAAAA.json", 3, "real");
  queue->start();
  ASSERT_TRUE(arrived(server, "/report", 1));
  ASSERT_TRUE(idle());
  ASSERT_EQ(updates.size(), 1u) << "only the real report has an outcome";
  EXPECT_EQ(updates[0].id, 3);
  EXPECT_EQ(files(), 0u);
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(fs::exists(folder / "report.json.bak"));
  EXPECT_EQ(queue->pendingCount(), 0);
}

TEST_F(Outbox, TheSameIdTwiceKeepsTheLaterHandlerAndPublishesBoth) {
  FeedbackServer server;
  useBackend(server.base());
  server.program("/report", {400, R"({"error":"bad json"})"});
  queue->start();
  queue->pathChanged(false);
  ASSERT_TRUE(idle());
  int firstCalls = 0;
  std::vector<VXMFeedbackDelivery> second;
  // Handlers are kept by id, so the second call replaces the first handler before any outcome has
  // come. The reports do not replace each other: each has a file of its own, and both are sent
  // later.
  queue->enqueue(report("a"), [&](const VXMFeedbackDelivery&) { ++firstCalls; }, 9);
  queue->enqueue(report("b"), [&](const VXMFeedbackDelivery& d) { second.push_back(d); }, 9);
  ASSERT_TRUE(idle());
  EXPECT_EQ(firstCalls, 0);
  // One call for two queued reports: the handler is used up by the first outcome, and later ones
  // reach only the observers.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], VXMFeedbackDelivery::queued(kFeedbackOffline));
  queue->pathChanged(true);
  ASSERT_TRUE(arrived(server, "/report", 2));
  ASSERT_TRUE(idle());
  ASSERT_EQ(updates.size(), 4u);
  // Updates 0 and 1 are the two "queued" ones. Unlike a 503, the 400 is final for its report and
  // the pass goes on to the next.
  EXPECT_EQ(updates[2].state, "failed");
  // The text after the dash is the "error" member of the server's JSON answer.
  EXPECT_EQ(updates[2].reason, "the server rejected the report (HTTP 400) \u2014 bad json");
  EXPECT_EQ(updates[3].state, "delivered");
  EXPECT_EQ(updates[3].id, 9);
  EXPECT_EQ(files(), 0u) << "a refused report is dropped too";
}

TEST_F(Outbox, WithoutABackendNothingIsStoredOrSent) {
  queue->start();
  std::optional<VXMFeedbackDelivery> first;
  queue->enqueue(report("x"), [&](const VXMFeedbackDelivery& d) { first = d; }, 5);
  // No pumping before this check: without an endpoint the handler is called inside enqueue.
  ASSERT_TRUE(first) << "answered at once";
  EXPECT_EQ(*first, VXMFeedbackDelivery::failedPermanent(kFeedbackNotConfigured));
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].state, "failed");
  ASSERT_TRUE(idle());
  EXPECT_EQ(files(), 0u);

  // An address that would send the key in clear: stored, then refused for good.
  defaults().set_string("VXMFeedbackEndpoint", "http://fb.example.org");
  // Emptied so that the wait below sees the new outcome and not the one from before.
  first.reset();
  queue->enqueue(report("y"), [&](const VXMFeedbackDelivery& d) { first = d; }, 6);
  // Here the main queue has to run: an endpoint is set, so enqueue accepts the report and only the
  // attempt to send it finds the address unfit.
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  EXPECT_EQ(*first, VXMFeedbackDelivery::failedPermanent("the endpoint is misconfigured"));
  ASSERT_TRUE(idle());
  EXPECT_EQ(files(), 0u);
}

// The launch starts the outbox first and its reachability monitor after its
// first frame; a report made before then starts the monitor itself.
TEST_F(Outbox, AStartLeavingTheMonitorHasItStartedByTheFirstReport) {
  queue->startLeavingMonitor();
  EXPECT_TRUE(queue->started());
  EXPECT_FALSE(queue->monitorStarted());
  std::optional<VXMFeedbackDelivery> first;
  queue->enqueue(report("x"), [&](const VXMFeedbackDelivery& d) { first = d; }, 5);
  // enqueue starts the monitor even though this report fails at once for want of a backend.
  EXPECT_TRUE(queue->monitorStarted());
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, VXMFeedbackDelivery::failedPermanent(kFeedbackNotConfigured));
  queue->start();  // started already: nothing more
  // Still the one update from the report: the second start publishes nothing.
  EXPECT_EQ(updates.size(), 1u);
}

TEST_F(Outbox, AReportThatCannotBeSavedSaysSo) {
  FeedbackServer server;
  useBackend(server.base());
  fs::create_directories(folder.parent_path());
  // A plain file at the folder's path makes creating the folder fail, and with it the saving of
  // the report.
  std::ofstream(folder) << "a file where the folder should be";
  queue->start();
  std::vector<VXMFeedbackDelivery> outcomes;
  queue->enqueue(report("x"), [&](const VXMFeedbackDelivery& d) { outcomes.push_back(d); }, 7);
  ASSERT_TRUE(idle());
  ASSERT_EQ(outcomes.size(), 1u);
  // The state is still "queued" and only the reason tells that nothing is on disk. The report is
  // not sent either, although the server could be reached.
  EXPECT_EQ(outcomes[0], VXMFeedbackDelivery::queued(kFeedbackNotSaved));
  EXPECT_TRUE(server.requests().empty());
}

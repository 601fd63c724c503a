// The remote error reporter against the loopback backend: the once-a-minute
// rule on the reporter's clock, the twelve-a-minute limit, dead paths and
// their ignore list and details, the previous launch's crash, the web page's
// errors, the switch and the address, and the health check.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "app/feedback/error_reporter.h"
#include "engines/core/reporting.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "tests/app/feedback/feedback_server.h"
#include "tests/app/feedback/feedback_test_support.h"

namespace {

// Runs the installed reporter against a real loopback server while the test holds the clock in
// `now`. Time stands still until a test adds to `now`, so the limits can be checked to the second
// without waiting. A test calls the report functions, then reads back what reached the server
// through reports().
struct Reporter : FeedbackTest {
  FeedbackServer server;
  double now = 1000;

  void SetUp() override {
    FeedbackTest::SetUp();
    useBackend(server.base(), "reporter-key");
    // The clock reads `now` through the fixture's own pointer, so TearDown has to take it out
    // before the fixture is destroyed.
    vxm_set_error_report_clock([this] { return now; });
    installRemoteErrorReporter();
  }
  void TearDown() override {
    // The senders and the clock are process-wide, set through free functions. Clearing them here
    // keeps a later test from reporting through this fixture's server or reading its `now`.
    vxm_set_error_report_sender(nullptr);
    vxm_set_script_error_sender(nullptr);
    vxm_set_error_report_clock(nullptr);
    FeedbackTest::TearDown();
  }
  // The reports that arrived, after a moment for any still on their way,
  // by message (they leave from several threads at once).
  std::vector<nlohmann::json> reports(std::size_t expected) {
    // The result is not checked: if too few reports come, the caller's size check shows it.
    // Passing a larger number than is expected makes this wait out its limit, which is how a test
    // proves that nothing was sent.
    arrived(server, "/report", expected, 5);
    // A report too many would arrive after the expected ones, so the extra pumping gives it time
    // to be counted.
    pumpFor(0.15);
    std::vector<nlohmann::json> out;
    for (const auto& seen : server.requests())
      if (seen.path == "/report") out.push_back(nlohmann::json::parse(seen.body));
    // Arrival order is not fixed, so tests index into the sorted list. Reports with equal messages
    // keep their arrival order, which can differ from run to run.
    std::stable_sort(out.begin(), out.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
      return a.at("message").get<std::string>() < b.at("message").get<std::string>();
    });
    return out;
  }
};

bool reporterLogged(const std::string& text) {
  const auto entries = tolvendi::ALog.retrieve_log_entries();
  return std::any_of(entries.begin(), entries.end(),
                     [&](const platform::LogEntry& e) { return e.message.find(text) != std::string::npos; });
}

}  // namespace

TEST_F(Reporter, AReportLeavesOnceAMinuteWithItsPlaceAndStack) {
  // Sent at 1000. The message is trimmed before the place is added, giving "disk full
  // @Saver.save:12", so the padded text and the plain one below share a key.
  reportErrorRemotely("  disk full \n", std::string("trace"), std::string("Saver.save"), 12, "native-save");
  now += 59;
  reportErrorRemotely("disk full", std::nullopt, std::string("Saver.save"), 12, "native-save");
  reportErrorRemotely("disk full", std::nullopt, std::string("Saver.save"), 13, "native-save");
  // 1060 is exactly 60 s after the first report, and the limit is inclusive: the key is free again
  // at 60, not just past it.
  now += 1;
  reportErrorRemotely("disk full", std::nullopt, std::string("Saver.save"), 12, "native-save");
  // A message of nothing but white space sends nothing, so the total stays at three.
  reportErrorRemotely(" \n\t", std::nullopt, std::nullopt, std::nullopt, "native-save");
  const auto sent = reports(3);
  ASSERT_EQ(sent.size(), 3u) << "59 s holds back, another line goes, 60 s lets it go again";
  // sent[0] and sent[1] have the same message and may come in either order. The stack was given to
  // the first call alone, so it tells them apart.
  const nlohmann::json& first = sent[0].contains("stack") ? sent[0] : sent[1];
  EXPECT_EQ(first.at("type"), "error");
  EXPECT_EQ(first.at("message"), "disk full @Saver.save:12");
  EXPECT_EQ(first.at("stack"), "trace");
  EXPECT_FALSE(first.contains("images"));
  EXPECT_EQ(first.at("context").at("channel"), "native-save");
  EXPECT_EQ(first.at("context").at("engine"), "skia");
  // Pins the whole context: a new entry in it has to be counted here too.
  EXPECT_EQ(first.at("context").size(), 6u);
  EXPECT_EQ(sent[1].at("message"), "disk full @Saver.save:12");
  EXPECT_EQ(sent[2].at("message"), "disk full @Saver.save:13");
  EXPECT_FALSE(sent[2].contains("stack"));
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].header("x-api-key"), "reporter-key");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_FALSE(seen[0].has("x-device-id"));
  EXPECT_FALSE(seen[0].has("x-bundle"));
}

TEST_F(Reporter, TwelveReportsAMinuteInAll) {
  // Twelve different messages at 1000 fill the window without touching the per-message rule.
  for (int i = 0; i < 12; ++i) reportErrorRemotely("error " + std::to_string(i), std::nullopt, std::nullopt, std::nullopt, "t");
  now += 30;
  // At 1030 the window still holds all twelve, so this one is refused, but its key is marked as
  // used at 1030.
  reportErrorRemotely("error 12", std::nullopt, std::nullopt, std::nullopt, "t");
  EXPECT_EQ(reports(12).size(), 12u);
  // The refused thirteenth waits its own minute, even once the window has room.
  now += 31;
  // At 1061 the first twelve are 61 s old and out of the window. "error 12" was tried 31 s ago and
  // is held by its own key; "fresh" has no such mark and leaves.
  reportErrorRemotely("error 12", std::nullopt, std::nullopt, std::nullopt, "t");
  reportErrorRemotely("fresh", std::nullopt, std::nullopt, std::nullopt, "t");
  // The server keeps its earlier requests, so this counts the whole test: twelve plus "fresh". A
  // fourteenth would mean "error 12" had slipped through.
  const auto sent = reports(13);
  ASSERT_EQ(sent.size(), 13u);
  EXPECT_EQ(sent[0].at("message"), "error 0");
  EXPECT_EQ(sent[12].at("message"), "fresh");
}

TEST_F(Reporter, LongTextsAreCutToTheirLimits) {
  // The cut falls after the place is added: 1990 characters plus the 10 of " @Some.pla" make 2000,
  // and "ce:7" is lost.
  const std::string message(1990, 'm');
  reportErrorRemotely(message, std::string(9000, 's'), std::string("Some.place"), 7, "t");
  const auto sent = reports(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("message"), message + " @Some.pla") << "the place can be cut off";
  EXPECT_EQ(sent[0].at("stack").get<std::string>().size(), 8000u);
}

TEST_F(Reporter, DeadPathsOncePerKeyWithTheirDetailAndNeverTheIgnoredOnes) {
  // Both engine names are on the ignore list, so neither reaches the server.
  reportDeadPath("skia:js_update_preferences_a()");
  reportDeadPath("skia:js_set_display_perf_a(_:)");
  // The key is trimmed, and the tool is added to the text in brackets.
  reportDeadPath(" reporter:key ", std::nullopt, std::string("tool_rect"));
  // The key without a detail counts as reported already. Each new detail, "one" and "two", makes a
  // report of its own, and the blank one falls back to the bare key, so seven calls give three
  // reports.
  reportDeadPath("reporter:key");
  reportDeadPath("reporter:key", std::string("one"));
  reportDeadPath("reporter:key", std::string("two"));
  reportDeadPath("reporter:key", std::string("  "));
  const auto sent = reports(3);
  ASSERT_EQ(sent.size(), 3u);
  // The sorted order is fixed here: '[' is 0x5B and comes before the first byte of the opening
  // quote mark, 0xC2, and "one" comes before "two".
  EXPECT_EQ(sent[0].at("message"), "dead-path: reporter:key [tool:tool_rect] (gputest)");
  EXPECT_EQ(sent[0].at("context").at("channel"), "dead-path");
  EXPECT_EQ(sent[1].at("message"), "dead-path: reporter:key \u00abone\u00bb (gputest)");
  EXPECT_EQ(sent[2].at("message"), "dead-path: reporter:key \u00abtwo\u00bb (gputest)") << "a blank detail adds nothing";
  EXPECT_TRUE(reporterLogged("dead-path: reporter:key [tool:tool_rect]"));
  // An ignored path is not recorded as reported either.
  EXPECT_FALSE(vxm_dead_path_reported("skia:js_update_preferences_a()"));
}

TEST_F(Reporter, ThePreviousCrashNamesItsFirstLine) {
  // The message takes the first line that is not blank, trimmed. A text with no such line still
  // gives a report, with "native crash" standing in for the line.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"  NATIVE SIGNAL 11  \nsignal backtrace:\nframe\n", "native crash: NATIVE SIGNAL 11"},
      {"\n\n\tNATIVE EXCEPTION\nname: X", "native crash: NATIVE EXCEPTION"},
      {"\n\n\n", "native crash: native crash"},
  };
  for (const auto& c : cases) reportPreviousCrash(c.text);
  const auto sent = reports(3);
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The stack carries the crash text unchanged, with its blank lines and spaces, so it
    // identifies the case whatever the order.
    const auto it = std::find_if(sent.begin(), sent.end(), [&](const nlohmann::json& r) { return r.at("stack") == c.text; });
    ASSERT_NE(it, sent.end());
    EXPECT_EQ(it->at("message"), c.message);
    EXPECT_EQ(it->at("context").at("channel"), "native-crash");
  }
}

// The page's errors come through the engines' script-error road, which the
// install points at reportScriptError.
TEST_F(Reporter, WebPageErrorsHaveTheirOwnLimitAndNeverJSERR) {
  // The engines' report goes first, so a key shared with the page would hold back the next call.
  reportErrorRemotely("shared text", std::nullopt, std::nullopt, std::nullopt, "t");
  reportScriptErrorRemotely("shared text", "host-1");
  // The repeat is held by the page's own limit; the JSERR line and the blank one are dropped
  // whatever the limit, which leaves two reports.
  reportScriptErrorRemotely("shared text", "host-1");
  reportScriptErrorRemotely("TypeError JSERR in page", "host-1");
  reportScriptErrorRemotely("   ", "host-1");
  const auto sent = reports(2);
  ASSERT_EQ(sent.size(), 2u) << "the page's text does not share the engines' keys";
  const auto page = sent[0].at("context").at("channel") == "native-log" ? sent[0] : sent[1];
  EXPECT_EQ(page.at("context").at("channel"), "native-log");
  EXPECT_EQ(page.at("context").at("host"), "host-1");
  EXPECT_FALSE(page.contains("stack"));
}

TEST_F(Reporter, NothingLeavesWithTheSwitchOffOrWithoutASafeAddress) {
  defaults().set_boolean("VXMSendDiagnosticLogs", false);
  reportErrorRemotely("switched off", std::nullopt, std::nullopt, std::nullopt, "t");
  reportPreviousCrash("NATIVE SIGNAL 6");
  reportScriptError("page error", "h");
  // The last line is still the one from reportErrorRemotely, although the crash and the page error
  // came after it: those two add no line here.
  const auto lines = vxm_debug_log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, "[t] switched off") << "the debug-log line is written all the same";

  // With the setting removed the switch counts as on, as the last report of this test shows by
  // leaving.
  defaults().remove("VXMSendDiagnosticLogs");
  // No address at all, and plain http to a host that is not the loopback.
  for (const char* endpoint : {"", "http://fb.example.org"}) {
    defaults().set_string("VXMFeedbackEndpoint", endpoint);
    reportErrorRemotely(std::string("no address ") + endpoint, std::nullopt, std::nullopt, std::nullopt, "t");
    reportPreviousCrash("NATIVE SIGNAL 6");
  }
  EXPECT_TRUE(reports(1).empty());
  // Once an address is back the same texts leave: the refusals used no key.
  defaults().set_string("VXMFeedbackEndpoint", server.base());
  // The clock has not moved since the first "switched off", so a key used up by that refusal would
  // still hold this one back.
  reportErrorRemotely("switched off", std::nullopt, std::nullopt, std::nullopt, "t");
  EXPECT_EQ(reports(1).size(), 1u);
}

TEST_F(Reporter, TheHealthCheckRunsEveryTenMinutesAndLogsABusyAnswer) {
  server.setDefault("/health", {503});
  // The checks below count from this figure, not from zero.
  const std::size_t before = server.count("/health");
  startHealthPing();
  startHealthPing();
  ASSERT_TRUE(arrived(server, "/health", before + 1));
  // Gives a second timer's ping time to arrive before the count is checked.
  pumpFor(0.2);
  EXPECT_TRUE(healthPingScheduled());
  EXPECT_EQ(server.count("/health"), before + 1) << "two starts, one timer";
  const auto seen = server.requests();
  EXPECT_EQ(seen.back().method, "GET");
  EXPECT_FALSE(seen.back().has("x-api-key"));
  ASSERT_TRUE(pumpUntil([] { return reporterLogged("VXM keepalive /health non-200: 503"); }, 5));
  // These seconds pass on the main queue's own clock, not on `now`: 599 leave the timer waiting,
  // and one more makes the ten minutes.
  platform::MainQueue::shared().advance(599);
  pumpFor(0.2);
  EXPECT_EQ(server.count("/health"), before + 1);
  platform::MainQueue::shared().advance(1);
  ASSERT_TRUE(pumpUntil([&] { return server.count("/health") == before + 2; }, 5)) << "the timer goes on";
}

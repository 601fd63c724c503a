// The Debug pane through its widgets: the diagnostic-log sending against a
// loopback backend, its refusals without a request, the pane without a
// feedback service, a stalled key store, the switch over the error reports, and the rendering
// comparison switch's alert and notice; the relaunch.
#include "app/settings/debug_pane.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/feedback/error_reporter.h"
#include "app/menus/responder.h"
#include "app/shell/single_instance.h"
#include "canvas/view/qt_env.h"
#include "engines/core/reporting.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/settings/isolated_folders.h"
#include "tests/app/settings/loopback_server.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct DebugPaneTest : ::testing::Test {
  fs::path folder;
  std::unique_ptr<platform::UserDefaults> defaults;
  std::unique_ptr<VXMDebugPane> pane;

  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();

  void SetUp() override {
    vxmIsolateAppFolders();
    vxmTestApp();
    vxmSetFeedbackKeyStore(keys.get());
    folder = vxmtest::scratchFolder("vxm-debug-");
    defaults = std::make_unique<platform::UserDefaults>((folder / "defaults.ini").string());
  }
  void TearDown() override {
    pane.reset();
    fs::remove_all(folder);
    vxmSetFeedbackKeyStore(nullptr);
  }
  VXMDebugPane& open(const std::string& log) {
    std::ofstream(folder / "latest.log", std::ios::binary) << log;
    pane = std::make_unique<VXMDebugPane>(defaults.get(), (folder / "latest.log").string());
    return *pane;
  }
  // Presses "Send Logs Now" and waits for the status.
  QString send() {
    QTest::mouseClick(pane->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->sending(); }, 30000));
    return pane->status()->text();
  }
};

}  // namespace

TEST_F(DebugPaneTest, SendsTheLogTailToTheBackend) {
  LoopbackServer server;
  defaults->set_string("VXMFeedbackEndpoint", "  " + server.base() + " ");
  defaults->set_string("VXMFeedbackIngestKey", "ingest-1");
  // 100,000 characters; the last 40,000 are 20,000 pairs of a two-byte and a one-byte character.
  std::string pairs;
  for (int i = 0; i < 20000; ++i) pairs += "\u00e9z";
  const std::string log = std::string(59999, 'a') + "B" + pairs;
  VXMDebugPane& p = open(log);
  p.show();
  EXPECT_TRUE(p.sendLogsSwitch()->isChecked());
  EXPECT_TRUE(sendDiagnosticLogsEnabled(*defaults));

  QTest::mouseClick(p.sendButton(), Qt::LeftButton);
  EXPECT_TRUE(p.sending());
  EXPECT_FALSE(p.sendButton()->isEnabled());
  EXPECT_TRUE(p.progress()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!p.sending(), 10000);
  EXPECT_EQ(p.status()->text(), QString::fromUtf8("Logs sent \u2014 thank you!"));
  EXPECT_TRUE(p.sendButton()->isEnabled());
  EXPECT_FALSE(p.progress()->isVisible());

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/report");
  EXPECT_EQ(seen[0].headers.find("X-Api-Key")->second, "ingest-1");
  EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/json");
  const nlohmann::json report = nlohmann::json::parse(seen[0].body);
  const std::string message = report.at("message");
  EXPECT_EQ(message, "[diagnostic-log]\n" + pairs);
  EXPECT_EQ(report.at("type"), "feedback");
  EXPECT_EQ(report.at("build_type"), "dev");
  EXPECT_EQ(report.at("context").at("source"), "debug-logs");

  server.status = 500;
  EXPECT_EQ(send(), "Send failed (HTTP 500).");
  // The switch does not gate the manual send.
  QTest::mouseClick(p.sendLogsSwitch(), Qt::LeftButton);
  EXPECT_FALSE(sendDiagnosticLogsEnabled(*defaults));
  server.status = 204;
  EXPECT_EQ(send(), QString::fromUtf8("Logs sent \u2014 thank you!"));
  EXPECT_EQ(server.requests().size(), 3u);
}

// The ingest key is read off the main thread: while the keyring stalls the
// window keeps turning and says what it waits for; the key it then gives is
// the one sent. A pane closed meanwhile is not touched.
TEST_F(DebugPaneTest, AStalledKeyStoreHoldsNoMainThread) {
  LoopbackServer server;
  defaults->set_string("VXMFeedbackEndpoint", server.base());
  keys->set(kFeedbackKeyService, kFeedbackKeyAccount, "k", "ingest-kept");
  vxmtest::StalledKeyStore stalled(*keys);
  vxmSetFeedbackKeyStore(&stalled);
  vxmtest::TurnsWhileHeld turns(stalled);
  VXMDebugPane& p = open("log line");
  p.show();
  QTest::mouseClick(p.sendButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
  EXPECT_TRUE(p.sending());
  EXPECT_FALSE(p.sendButton()->isEnabled());
  EXPECT_TRUE(p.progress()->isVisible());
  EXPECT_TRUE(p.status()->isVisible());
  EXPECT_EQ(p.status()->text(), kVXMDebugPaneReadingKey);
  stalled.open();
  QTRY_VERIFY_WITH_TIMEOUT(!p.sending(), 10000);
  EXPECT_EQ(p.status()->text(), QString::fromUtf8("Logs sent \u2014 thank you!"));
  EXPECT_TRUE(p.sendButton()->isEnabled());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].headers.find("X-Api-Key")->second, "ingest-kept");

  // Closed while the key store is asked: the send still goes, to no pane.
  stalled.close();
  turns.reset();
  QTest::mouseClick(p.sendButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
  pane.reset();
  stalled.open();
  QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), size_t(2), 10000);
  QTest::qWait(50);  // the answer reaches the main queue with no pane left
  EXPECT_EQ(stalled.askedOnMain(), 0);
  vxmSetFeedbackKeyStore(keys.get());
}

// The worker that waits on the keyring reads no user defaults (used on the
// main thread only): the key an older version kept there is read with the
// click, and its removal after the move comes back to the main thread, which
// keeps a value written meanwhile.
TEST_F(DebugPaneTest, TheOldKeyInTheDefaultsIsReadOnTheMainThread) {
  LoopbackServer server;
  defaults->set_string("VXMFeedbackEndpoint", server.base());
  vxmtest::StalledKeyStore stalled(*keys);
  vxmSetFeedbackKeyStore(&stalled);
  VXMDebugPane& p = open("log line");
  p.show();
  struct Case {
    const char* meanwhile;  // written on the main thread while the key store waits; null: nothing
    const char* kept;       // the default after the send; null: removed
  } cases[] = {{nullptr, nullptr}, {"written-meanwhile", "written-meanwhile"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile ? c.meanwhile : "(nothing written)");
    keys->remove(kFeedbackKeyService, kFeedbackKeyAccount);
    defaults->set_string("VXMFeedbackIngestKey", "old-key");
    stalled.close();
    const std::size_t before = server.requests().size();
    QTest::mouseClick(p.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.waiting() > 0; }, 2000));
    if (c.meanwhile) defaults->set_string("VXMFeedbackIngestKey", c.meanwhile);
    stalled.open();
    QTRY_VERIFY_WITH_TIMEOUT(!p.sending(), 10000);
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(server.requests().back().headers.find("X-Api-Key")->second, "old-key");
    EXPECT_EQ(keys->get(kFeedbackKeyService, kFeedbackKeyAccount).secret, "old-key");
    EXPECT_EQ(defaults->string("VXMFeedbackIngestKey"),
              c.kept ? std::optional<std::string>(c.kept) : std::nullopt);
  }
  EXPECT_EQ(stalled.askedOnMain(), 0);
  vxmSetFeedbackKeyStore(keys.get());
}

TEST_F(DebugPaneTest, RefusesWithoutARequest) {
  LoopbackServer server;
  struct Case {
    const char* log;
    std::string endpoint;
    const char* status;
  } cases[] = {
      {"", server.base(), "No log to send."},
      {"\xff\xfe log", server.base(), "No log to send."},
      {"log", server.base() + "/a b", "Bad endpoint."},
      {"log", "ftp://127.0.0.1", "Bad endpoint."},
      // The key would travel in clear.
      {"log", "http://fb.example.org", "Bad endpoint."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status + (" " + c.endpoint));
    defaults->set_string("VXMFeedbackEndpoint", c.endpoint);
    open(c.log);
    EXPECT_EQ(send(), c.status);
  }
  EXPECT_TRUE(server.requests().empty());
  // A transport failure names its reason.
  int port = 0;
  {
    LoopbackServer gone;
    port = gone.port;
  }
  defaults->set_string("VXMFeedbackEndpoint", "http://127.0.0.1:" + std::to_string(port));
  open("log");
  EXPECT_TRUE(send().startsWith("Send failed: "));
}

TEST_F(DebugPaneTest, WithoutAFeedbackServiceTheControlsSaySo) {
  for (const char* endpoint : {"", "  \n"}) {
    SCOPED_TRACE(endpoint);
    defaults->set_string("VXMFeedbackEndpoint", endpoint);
    defaults->set_boolean("VXMSendDiagnosticLogs", true);
    VXMDebugPane& p = open("log");
    p.show();
    EXPECT_FALSE(p.sendLogsSwitch()->isChecked()) << "nothing can leave, so the switch shows off";
    EXPECT_FALSE(p.sendLogsSwitch()->isEnabled());
    EXPECT_FALSE(p.sendButton()->isEnabled());
    EXPECT_EQ(p.sendLogsSwitch()->toolTip(), kVXMDebugPaneNoService);
    EXPECT_EQ(p.sendButton()->toolTip(), kVXMDebugPaneNoService);
    EXPECT_TRUE(p.availability()->isVisible());
    EXPECT_EQ(p.availability()->text(), kVXMDebugPaneNoService);
    p.sendLogsNow();
    EXPECT_FALSE(p.sending());
    EXPECT_EQ(defaults->boolean("VXMSendDiagnosticLogs"), true) << "the stored choice is left alone";
  }
  // Once an address is set the switch follows the stored choice again (on when absent).
  LoopbackServer server;
  defaults->set_string("VXMFeedbackEndpoint", server.base());
  defaults->remove("VXMSendDiagnosticLogs");
  VXMDebugPane& p = open("log");
  p.show();
  EXPECT_TRUE(p.sendLogsSwitch()->isChecked());
  EXPECT_TRUE(p.sendLogsSwitch()->isEnabled());
  EXPECT_TRUE(p.sendButton()->isEnabled());
  EXPECT_FALSE(p.availability()->isVisible());
  EXPECT_EQ(send(), QString::fromUtf8("Logs sent \u2014 thank you!"));
}

TEST_F(DebugPaneTest, TheSwitchStopsTheErrorReports) {
  LoopbackServer server;
  platform::UserDefaults& standard = platform::UserDefaults::standard();
  standard.set_string("VXMFeedbackEndpoint", server.base());
  standard.remove("VXMSendDiagnosticLogs");
  installRemoteErrorReporter();
  pane = std::make_unique<VXMDebugPane>(nullptr, (folder / "latest.log").string());
  pane->show();
  ASSERT_TRUE(pane->sendLogsSwitch()->isChecked());
  QTest::mouseClick(pane->sendLogsSwitch(), Qt::LeftButton);
  EXPECT_FALSE(sendDiagnosticLogsEnabled());
  reportErrorRemotely("pane: switched off", std::nullopt, std::nullopt, std::nullopt, "test");
  QTest::qWait(300);
  EXPECT_TRUE(server.requests().empty());
  QTest::mouseClick(pane->sendLogsSwitch(), Qt::LeftButton);
  reportErrorRemotely("pane: switched on", std::nullopt, std::nullopt, std::nullopt, "test");
  QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), size_t(1), 10000);
  EXPECT_EQ(nlohmann::json::parse(server.requests()[0].body).at("message"), "pane: switched on");
  vxm_set_error_report_sender(nullptr);
  standard.remove("VXMFeedbackEndpoint");
}

TEST_F(DebugPaneTest, RenderCompareSwitchAlertsOnEachChange) {
  VXMDebugPane& p = open("log");
  int presented = 0;
  p.setAlertPresenter([&] { ++presented; });
  p.show();
  ASSERT_FALSE(vxmRenderCompareToolsAtLaunch());
  EXPECT_FALSE(p.restartNotice()->isVisible());
  QTest::mouseClick(p.renderCompareSwitch(), Qt::LeftButton);
  EXPECT_EQ(defaults->boolean("vxm_render_compare_tools"), true);
  EXPECT_TRUE(p.restartNotice()->isVisible());
  QTRY_COMPARE(presented, 1);
  QTest::mouseClick(p.renderCompareSwitch(), Qt::LeftButton);
  EXPECT_EQ(defaults->boolean("vxm_render_compare_tools"), false);
  EXPECT_FALSE(p.restartNotice()->isVisible());
  QTRY_COMPARE(presented, 2);
  // A pane built while the stored value differs from the launch value shows the notice.
  defaults->set_boolean("vxm_render_compare_tools", true);
  VXMDebugPane again(defaults.get(), (folder / "latest.log").string());
  again.show();
  EXPECT_TRUE(again.restartNotice()->isVisible());
}

namespace {
// Counts the ordinary quits that reach the application.
struct DebugPaneQuits : VXMResponder {
  int terminates = 0;
  bool respondsToAction(std::string_view action) const override { return action == "terminate:"; }
  void performAction(std::string_view, QObject*) override { ++terminates; }
};
}  // namespace

// The new instance must not find this one listening (it would hand its launch
// over and exit), and this one quits the ordinary way even when the start failed.
TEST_F(DebugPaneTest, RelaunchReleasesTheSocketStartsTheProgramThenQuits) {
  const std::string socket = (folder / "instance.sock").string();
  VXMSingleInstance instance;
  ASSERT_TRUE(instance.listen(socket, [](const std::vector<std::string>&) {}));
  ASSERT_EQ(VXMSingleInstance::listening(), &instance);
  DebugPaneQuits quits;
  VXMResponderChain::addApplicationResponder(&quits);

  for (const bool starts : {true, false}) {
    std::vector<QString> started;
    bool socket_there = true;
    vxmRelaunchApplication([&](const QString& program) {
      started.push_back(program);
      socket_there = fs::exists(socket) || VXMSingleInstance::listening() != nullptr;
      return starts;
    });
    EXPECT_EQ(started, std::vector<QString>{QCoreApplication::applicationFilePath()});
    EXPECT_FALSE(socket_there);
    EXPECT_EQ(quits.terminates, starts ? 0 : 1) << "the quit waits for the main queue";
    for (int turn = 0; turn < 20 && platform::MainQueue::shared().pending() > 0; ++turn)
      platform::MainQueue::shared().drain();
    EXPECT_EQ(quits.terminates, starts ? 1 : 2);
  }
  // The next launch can listen where this one did.
  VXMSingleInstance next;
  EXPECT_TRUE(next.listen(socket, [](const std::vector<std::string>&) {}));
  EXPECT_EQ(VXMSingleInstance::listening(), &next);
  VXMResponderChain::removeApplicationResponder(&quits);
}

namespace {

// The rendering comparison switch reads its key once: absent is off, and a
// change after the first read waits for the next launch.
TEST(RenderCompareSwitch, IsReadOnceAtItsFirstUse) {
  const fs::path ini = fs::temp_directory_path() / ("vxm-render-switch-" + std::to_string(::getpid()) + ".ini");
  fs::remove(ini);
  {
    platform::UserDefaults store(ini.string());
    VXMRenderCompareSwitch first;
    EXPECT_FALSE(first.enabled(store)) << "absent";
    store.set_boolean("vxm_render_compare_tools", true);
    EXPECT_FALSE(first.enabled(store)) << "read once";
    VXMRenderCompareSwitch next;
    EXPECT_TRUE(next.enabled(store)) << "a later launch";
    store.set_boolean("vxm_render_compare_tools", false);
    EXPECT_TRUE(next.enabled(store));
  }
  fs::remove(ini);
}

}  // namespace

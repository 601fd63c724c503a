// Check for Updates…: the item after About (once, also after a retargeted
// About), and the updater against a loopback feed (newer, same, malformed,
// time-out) and unset (nothing sent).
#include <QAction>
#include <QMenu>
#include <QWidget>
#include <atomic>

#include "app/controller/controller_test_util.h"
#include "app/menus/menu_item.h"
#include "app/settings/loopback_server.h"
#include "app/shell/updater.h"

namespace ctltest {
namespace {

// Covers the menu item's place, the comparison of version numbers and whole update checks over
// HTTP. UpdaterRun points the shared updater at its own defaults and records what would be
// presented or opened, so no dialog or browser is needed. A check starts with the menu's action
// name sent through the responder chain and ends when the present callback has run. The tests
// differ in the feed stored under kVXMUpdateFeedKey: none, a LoopbackServer, or a server that
// answers too late.
std::vector<std::string> updaterMenuLines(QMenu* menu) {
  std::vector<std::string> out;
  for (QAction* a : menu->actions())
    out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + " " + a->objectName().toStdString());
  return out;
}

TEST(CheckForUpdatesItem, GoesAfterAboutOnce) {
  app();
  struct Case {
    const char* aboutAction;
    const char* aboutTitle;
    std::vector<std::string> expected;
  };
  // An item titled About is followed by the new item and a separator, whichever of the two actions
  // it carries. In the last case showWelcome: is titled "Welcome", which is no About item, so the
  // new item and its separator go to the top.
  const std::vector<Case> cases = {
      {"orderFrontStandardAboutPanel:", "About vxm",
       {"About vxm orderFrontStandardAboutPanel:", "Check for Updates… checkForUpdates:", "-", "Settings… showSettings:"}},
      {"showWelcome:", "About vxm",
       {"About vxm showWelcome:", "Check for Updates… checkForUpdates:", "-", "Settings… showSettings:"}},
      {"showWelcome:", "Welcome",
       {"Check for Updates… checkForUpdates:", "-", "Welcome showWelcome:", "Settings… showSettings:"}},
  };
  for (const Case& c : cases) {
    QWidget root;
    auto* appMenu = new QMenu("vxm", &root);
    root.addAction(appMenu->menuAction());
    vxmMakeItem(c.aboutTitle, c.aboutAction, {}, 0)->setParent(appMenu);
    // The item was made a child of the menu just before, so it is the last QAction among the
    // children; the menu's own menuAction is a child too and comes earlier.
    appMenu->addAction(appMenu->findChildren<QAction*>().last());
    QAction* settings = vxmMakeItem(QString::fromUtf8("Settings…"), "showSettings:");
    settings->setParent(appMenu);
    appMenu->addAction(settings);
    installCheckForUpdatesItem(&root);
    // The second call must find the item already there and add neither another one nor another
    // separator.
    installCheckForUpdatesItem(&root);
    EXPECT_EQ(updaterMenuLines(appMenu), c.expected) << c.aboutAction << " " << c.aboutTitle;
  }
  QWidget empty;
  installCheckForUpdatesItem(&empty);  // no application menu: nothing, no crash
  EXPECT_TRUE(empty.actions().isEmpty());
}

TEST(Updater, VersionsCompareByTheirNumbers) {
  // Parts compare as numbers, so 1.10 is above 1.9, and a missing part counts as zero, so 1.2
  // equals 1.2.0. An empty part, a letter or a leading space gives no result instead of an order.
  const std::vector<std::tuple<std::string, std::string, std::optional<int>>> cases = {
      {"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"2", "10", -1}, {"1.2.3", "1.2.4", -1},
      {"1.x", "1", std::nullopt}, {"", "1", std::nullopt}, {"1..2", "1", std::nullopt}, {" 1", "1", std::nullopt}};
  for (const auto& [a, b, r] : cases) EXPECT_EQ(vxmCompareVersions(a, b), r) << a << " vs " << b;
}

// A user-initiated check through the shared updater, waited for.
struct UpdaterRun {
  platform::UserDefaults defaults{""};
  std::vector<VXMUpdateCheck> told;
  std::vector<std::string> opened;
  // What the present callback returns: true asks the updater to open the offered page.
  bool openRequested = true;
  UpdaterRun() {
    app();
    VXMUpdater& u = VXMUpdater::shared();
    u.defaults = &defaults;
    u.currentVersion = "1.4.0";
    u.timeoutSeconds = 1;
    u.present = [this](const VXMUpdateCheck& c) {
      told.push_back(c);
      return openRequested;
    };
    u.openPage = [this](const std::string& url) { opened.push_back(url); };
  }
  // The shared updater outlives this run, so its pointer to the member defaults is cleared before
  // they are destroyed.
  ~UpdaterRun() { VXMUpdater::shared().defaults = nullptr; }
  VXMUpdateCheck check() {
    const size_t before = told.size();
    VXMResponderChain::sendAction("checkForUpdates:", nullptr);
    // Waits for at most 3000 turns of 10 ms, about 30 seconds, which leaves ample room for the
    // one-second timeout. Queued work is drained between the sleeps because this thread would
    // otherwise be blocked.
    for (int i = 0; i < 3000 && told.size() == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      drain();
    }
    EXPECT_EQ(told.size(), before + 1);
    return told.empty() ? VXMUpdateCheck{} : told.back();
  }
};

TEST(Updater, UnsetSaysNotSetUpAndSendsNothing) {
  UpdaterRun run;
  // Its address is not stored in the defaults, so any request arriving here would mean that an
  // unset updater had contacted something.
  LoopbackServer server;
  const VXMUpdateCheck c = run.check();
  EXPECT_EQ(c.kind, VXMUpdateCheck::Kind::notSetUp);
  EXPECT_EQ(c.text, "Not available: no update service is set up.");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(run.opened.empty());
  run.defaults.set_string(kVXMUpdateFeedKey, "http://example.com/feed.json");
  EXPECT_EQ(run.check().kind, VXMUpdateCheck::Kind::failed) << "plain http only on the loopback host";
}

TEST(Updater, ALoopbackFeed) {
  UpdaterRun run;
  LoopbackServer server;
  run.defaults.set_string(kVXMUpdateFeedKey, server.base() + "/feed.json");

  // 1.10.0 is newer than 1.4.0 only when compared by number; as text, "1.1" would sort before
  // "1.4".
  server.answer = R"({"version":"1.10.0","page":"https://example.com/vxm/1.10"})";
  VXMUpdateCheck c = run.check();
  EXPECT_EQ(c.kind, VXMUpdateCheck::Kind::newer);
  EXPECT_EQ(c.text, "vxm 1.10.0 is available; this is version 1.4.0.");
  EXPECT_EQ(run.opened, (std::vector<std::string>{"https://example.com/vxm/1.10"}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/feed.json");

  // From here on present declines, so the list of opened pages must stay at one entry to the end
  // of the test.
  run.openRequested = false;
  server.answer = R"({"version":"1.4"})";
  c = run.check();
  EXPECT_EQ(c.kind, VXMUpdateCheck::Kind::current);
  EXPECT_EQ(c.text, "vxm 1.4.0 is up to date.");
  // Broken text, a version that is a number, a version without digits and an array instead of an
  // object all end in the same message.
  for (const char* bad : {"not json", R"({"version":4})", R"({"version":"soon"})", "[]"}) {
    server.answer = bad;
    EXPECT_EQ(run.check().text, "Could not check for updates: the update service's answer is not readable.") << bad;
  }
  // The body is still the last unreadable answer, yet the message names the status, so the status
  // is judged first.
  server.status = 404;
  EXPECT_EQ(run.check().text, "Could not check for updates: the update service answered with status 404.");
  EXPECT_EQ(run.opened.size(), 1u) << "only the offered page, once";
}

TEST(Updater, ASilentFeedTimesOut) {
  UpdaterRun run;
  httplib::Server slow;
  std::atomic<bool> stop{false};
  slow.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    // Holds the answer for up to 300 turns of 10 ms, about 3 seconds, well past the one-second
    // timeout; the flag cuts the wait short once the check is over.
    for (int i = 0; i < 300 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content(R"({"version":"9"})", "application/json");
  });
  // Binding before the thread starts makes the port known here, ready to be put in the feed
  // address.
  const int port = slow.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { slow.listen_after_bind(); });
  while (!slow.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  run.defaults.set_string(kVXMUpdateFeedKey, "http://127.0.0.1:" + std::to_string(port) + "/feed.json");
  const VXMUpdateCheck c = run.check();
  EXPECT_EQ(c.kind, VXMUpdateCheck::Kind::failed);
  EXPECT_EQ(c.text.rfind("Could not check for updates: ", 0), 0u);
  // The flag goes first so that a handler still sleeping returns soon. The thread must be joined
  // before the server and flag it uses go out of scope, and destroying an unjoined std::thread
  // would end the process.
  stop = true;
  slow.stop();
  serving.join();
}

}  // namespace
}  // namespace ctltest

// The application's own links: which are taken, what each host does, the
// welcome window's rule when the application comes forward, and the
// argument road offering them before files.
#include <gtest/gtest.h>

#include <QUrl>

#include "app/settings/settings_window.h"
#include "app/shell/open_urls.h"
#include "services/welcome/open_scheme.h"
#include "tests/services/welcome/welcome_test_util.h"

namespace {

using welcometest::WelcomeRig;

// Records checkForUpdates: at the end of the chain.
struct UpdateProbe : VXMResponder {
  int checks = 0;
  bool respondsToAction(std::string_view a) const override { return a == "checkForUpdates:"; }
  void performAction(std::string_view, QObject*) override { ++checks; }
};

TEST(OpenScheme, EachLinkIsTakenOrLeftAsItsSchemeAndHostSay) {
  struct Case {
    const char* url;
    bool taken;
    const char* logged;  // the account line, "" for none
    bool forward;        // the welcome window comes up (no document window)
    const char* section;  // Settings opened at
    int updates;
  } const cases[] = {
      {"tq-quirnel://account", true, "tq-quirnel://account — Settings ▸ Account", true, "Account", 0},
      {"TQ-QUIRNEL://ACCOUNT", true, "tq-quirnel://account — Settings ▸ Account", true, "Account", 0},
      {"tq-quirnel://account/profile?tab=2#x", true, "tq-quirnel://account — Settings ▸ Account", true, "Account", 0},
      {"tq-quirnel://update", true, "tq-quirnel://update — Check for Updates…", true, "", 1},
      {"tq-quirnel://open", true, "tq-quirnel://open — comes forward", true, "", 0},
      {"tq-quirnel://elsewhere/x", true, "tq-quirnel://(other) — comes forward", true, "", 0},
      {"tq-quirnel:", true, "tq-quirnel://(other) — comes forward", true, "", 0},
      {"quirnel-newsletter://done?code=1", true, "", false, "", 0},
      {"Quirnel-Newsletter://callback", true, "", true, "", 0},
      {"https://example.com/tq-quirnel://account", false, "", false, "", 0},
      {"/tmp/tq-quirnel:account.pdf", false, "", false, "", 0},
  };
  UpdateProbe probe;
  VXMResponderChain::addApplicationResponder(&probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WelcomeRig rig;
    std::string section;
    const QMetaObject::Connection selected = QObject::connect(
        &VXMSettingsNotifier::shared(), &VXMSettingsNotifier::selectSection, [&](const QString& s) {
          section = s.toStdString();
          // Settings is a modal dialog: closed once it is up.
          QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
          });
        });
    probe.checks = 0;
    EXPECT_EQ(handleOpenScheme(std::string(c.url)), c.taken);
    EXPECT_EQ(rig.window.isPresented(), c.forward);
    if (c.forward) {
      EXPECT_TRUE(rig.window.auto_dismiss_on_document);
    }
    EXPECT_TRUE(section.empty());  // later, on the main queue
    docwin::settle();
    EXPECT_EQ(section, c.section);
    EXPECT_EQ(probe.checks, c.updates);
    std::vector<std::string> lines;  // the scheme's own lines (the card logs its showing too)
    for (const std::string& l : rig.log())
      if (l.find("account card") == std::string::npos) lines.push_back(l);
    if (*c.logged)
      EXPECT_EQ(lines, std::vector<std::string>{c.logged});
    else
      EXPECT_TRUE(lines.empty());
    QObject::disconnect(selected);
  }
  VXMResponderChain::removeApplicationResponder(&probe);
}

TEST(OpenScheme, ComingForwardKeepsTheWelcomeFlagAndPrefersDocumentWindows) {
  {
    // Already showing with the flag off (from About): it stays off.
    WelcomeRig rig;
    rig.window.showFromMenu();
    EXPECT_TRUE(handleOpenScheme(QUrl("tq-quirnel://open")));
    EXPECT_TRUE(rig.window.isPresented());
    EXPECT_FALSE(rig.window.auto_dismiss_on_document);
  }
  {
    // Only a minimised document window: it comes back instead of the welcome window.
    WelcomeRig rig;
    docwin::OpenWindow w("m.svg", docwin::kDrawing);
    ASSERT_TRUE(w.doc);
    w.doc->windowController()->showMinimized();
    EXPECT_TRUE(handleOpenScheme(QUrl("tq-quirnel://open")));
    EXPECT_FALSE(rig.window.isPresented());
    EXPECT_FALSE(w.doc->windowController()->isMinimized());
  }
}

TEST(OpenScheme, TheURLRoadOffersLinksBeforeFiles) {
  WelcomeRig rig;
  // The road vxm's main() sets up: the application's own links first.
  std::vector<std::string> opened;
  VXMOpenURLRoads roads;
  roads.scheme = [](const std::string& uri) { return handleOpenScheme(uri); };
  roads.cloudLink = [](const std::string&) { return false; };
  roads.rasterByContent = [](const std::string&) { return false; };
  roads.combineImages = [](const std::vector<std::string>&) { return false; };
  roads.open = [&](const std::string& path) { opened.push_back(path); };
  vxmOpenURLs({"tq-quirnel://open", "file:///tmp/drawing.svg", "quirnel-newsletter://done", "https://example.com/a.pdf"},
              roads);
  EXPECT_EQ(opened, (std::vector<std::string>{"/tmp/drawing.svg"})) << "links never reach the files, the web link is dropped";
  EXPECT_TRUE(rig.window.isPresented());
  opened.clear();
  vxmOpenURLs({"tq-quirnel://open"}, roads);
  EXPECT_TRUE(opened.empty());
}

}  // namespace

// The Settings window through its widgets (offscreen): sections by name, the
// modal show with palette hiding, and the General and MCP Server panes over a
// temporary user-defaults store.
#include "app/settings/settings_window.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/controller/palette_manager.h"
#include "app/settings/general_pane.h"
#include "app/settings/mcp_pane.h"
#include "app/shell/standins.h"
#include "platform/qt/user_defaults.h"
#include "app/settings/pref_ui_obj.h"
#include "canvas/view/qt_env.h"
#include "tests/app/settings/isolated_folders.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Only builds the path; the file is not created here.
fs::path tempStore(const char* name) {
  return fs::path(vxmtest::scratchFolder("vxm-settings-")) / name;
}

// Palettes that can be hidden for a modal window and shown again.
struct FakePalettes : VXMPaletteManager {
  // The names move between these two sets: visible holds what shows now, hidden what the outermost
  // hide took away.
  std::set<std::string> visible{"Tools", "Layers"};
  std::set<std::string> hidden;
  // How many hides are open. It must be back at 0 once every begin has had its end.
  int depth = 0;
  // Counts the calls to endOpenHide, nested ones included, so a test can expect one for each time
  // the window was shown.
  int ends = 0;
  bool isPaletteVisible(const std::string& name) const override { return visible.count(name) > 0; }
  void beginOpenHide() override {
    // Only the outermost call swaps: hidden is empty then, so visible becomes empty. A swap in a
    // nested call would bring the palettes back while the window is still open.
    if (depth++ == 0) hidden.swap(visible);
  }
  void endOpenHide(QWidget*) override {
    ++ends;
    // Inserting instead of swapping back keeps a palette that became visible in the meantime.
    if (--depth == 0) {
      visible.insert(hidden.begin(), hidden.end());
      hidden.clear();
    }
  }
};

// Runs check inside the modal session, then closes the window.
void whileShown(const std::function<void(QDialog&)>& check) {
  // Must be set up before show is called, because show does not return while the window is open;
  // the timer fires from the modal event loop. The check is copied into the lambda since
  // whileShown has returned by then. What the check itself refers to lives in the test, which is
  // still waiting in show.
  QTimer::singleShot(0, [check] {
    QDialog* window = VXMSettingsWindowController::shared().window();
    ASSERT_NE(window, nullptr);
    check(*window);
    // Ends the modal session. Without it show would not return and the test would hang.
    window->close();
  });
}

}  // namespace

TEST(SettingsSections, NamesAreExactAndCaseSensitive) {
  for (VXMSettingsSection s : kVXMSettingsSections) {
    SCOPED_TRACE(std::string(vxmSettingsSectionName(s)));
    // The lookup gives an optional, so a name that is not found fails here just as a wrong section
    // does.
    EXPECT_EQ(vxmSettingsSectionNamed(vxmSettingsSectionName(s)), s);
  }
  EXPECT_EQ(vxmSettingsSectionName(VXMSettingsSection::mcp), "MCP Server");
  // Near misses: lower case, a space or newline at the end, and the empty text. The lookup neither
  // trims nor ignores case.
  for (const char* other : {"mcp", "account", "General ", "", "Debug\n"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(vxmSettingsSectionNamed(other));
  }
}

TEST(SettingsWindow, OpensAtSectionsBuildsOnceAndRestoresPalettes) {
  vxmIsolateAppFolders();
  vxmTestApp();
  auto palettes = std::make_shared<FakePalettes>();
  VXMPaletteManager::setShared(palettes);
  VXMSettingsWindowController& settings = VXMSettingsWindowController::shared();
  int willShow = 0;
  QObject::connect(&VXMSettingsNotifier::shared(), &VXMSettingsNotifier::willShow, [&] { ++willShow; });

  // Right after launch with no section: Account; the palettes are hidden while shown.
  whileShown([&](QDialog& w) {
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(settings.view()->section(), VXMSettingsSection::account);
    EXPECT_TRUE(palettes->visible.empty());
    EXPECT_EQ(w.windowTitle(), "Settings");
    EXPECT_EQ(settings.view()->size(), QSize(560, 480));
  });
  // Returns only after the check has closed the window, so the lines below see the state after the
  // session.
  settings.show(std::nullopt);
  QDialog* const built = settings.window();
  EXPECT_EQ(palettes->visible, (std::set<std::string>{"Tools", "Layers"}));
  EXPECT_EQ(palettes->ends, 1);
  EXPECT_FALSE(built->isVisible());

  // Hidden and built: "MCP Server" opens on that pane.
  whileShown([&](QDialog&) {
    EXPECT_EQ(settings.view()->section(), VXMSettingsSection::mcp);
    EXPECT_NE(qobject_cast<VXMMCPPane*>(settings.view()->pane()), nullptr);
    // Rows count from 0, so MCP Server is the fourth in the sidebar.
    EXPECT_EQ(settings.view()->sidebar()->currentRow(), 3);
    // Shown: a request switches the pane and keeps the one window.
    settings.show(std::string("General"));
    EXPECT_NE(qobject_cast<VXMGeneralPane*>(settings.view()->pane()), nullptr);
  });
  settings.show(std::string("MCP Server"));
  // The request was used up by the show; left behind, it could send a later show without a section
  // to this pane.
  EXPECT_FALSE(VXMSettingsWindowController::pendingSection());

  // "mcp" is no section: the window opens where it was left.
  whileShown([&](QDialog&) { EXPECT_EQ(settings.view()->section(), VXMSettingsSection::general); });
  // General is where the request made inside the previous session left the window.
  settings.show(std::string("mcp"));
  // Choosing a row in the sidebar shows its pane.
  whileShown([&](QDialog&) {
    // The row change is signalled within this call, so the section can be checked on the next line
    // without running the event loop.
    settings.view()->sidebar()->setCurrentRow(4);
    EXPECT_EQ(settings.view()->section(), VXMSettingsSection::debug);
  });
  settings.show(std::nullopt);

  EXPECT_EQ(settings.window(), built);
  // The four outer shows count: no section, "MCP Server", "mcp" and no section again. The request
  // for General came while the window was up and adds neither a notice nor a hide.
  EXPECT_EQ(willShow, 4);
  EXPECT_EQ(palettes->ends, 4);
  EXPECT_EQ(palettes->depth, 0);
  EXPECT_EQ(palettes->visible, (std::set<std::string>{"Tools", "Layers"}));
  // The manager is shared by the whole test program; this keeps the fake from serving the tests
  // that follow.
  VXMPaletteManager::setShared(nullptr);
}

TEST(GeneralPane, TelemetryKeyWrittenOnlyOnceChanged) {
  vxmTestApp();
  platform::UserDefaults store(tempStore("defaults.ini").string());
  vxm::KDPrefUIObj pref(store);
  VXMGeneralPane pane(pref, &store);
  EXPECT_FALSE(pane.telemetrySwitch()->isChecked());
  // Showing the default must not store it. A missing key thus stays distinct from the false that
  // the second click writes.
  EXPECT_FALSE(store.contains("VXMMissingFontTelemetry"));
  QTest::mouseClick(pane.telemetrySwitch(), Qt::LeftButton);
  EXPECT_EQ(store.boolean("VXMMissingFontTelemetry"), true);
  QTest::mouseClick(pane.telemetrySwitch(), Qt::LeftButton);
  EXPECT_EQ(store.boolean("VXMMissingFontTelemetry"), false);
  // A new pane shows the stored value.
  store.set_boolean("VXMMissingFontTelemetry", true);
  EXPECT_TRUE(VXMGeneralPane(pref, &store).telemetrySwitch()->isChecked());
}

// What every pane says names the machine the user has: this computer.
TEST(SettingsWindow, EveryPaneSpeaksOfThisComputer) {
  vxmIsolateAppFolders();
  vxmTestApp();
  VXMSettingsWindowController& settings = VXMSettingsWindowController::shared();
  std::string general;
  whileShown([&](QDialog&) {
    for (VXMSettingsSection s : kVXMSettingsSections) {
      // Changes what pane() returns, so the pointer is fetched again for each section.
      settings.view()->setSection(s);
      QWidget* pane = settings.view()->pane();
      // On failure this leaves only the check; whileShown still closes the window and show
      // returns.
      ASSERT_NE(pane, nullptr);
      std::vector<QString> texts;
      // findChildren goes through the whole tree below the pane, so labels inside nested boxes are
      // read too.
      for (const QLabel* l : pane->findChildren<QLabel*>()) texts.push_back(l->text());
      for (const QAbstractButton* b : pane->findChildren<QAbstractButton*>()) texts.push_back(b->text());
      for (const QWidget* w : pane->findChildren<QWidget*>()) texts.push_back(w->toolTip());
      for (const QString& t : texts) {
        SCOPED_TRACE(std::string(vxmSettingsSectionName(s)) + ": " + t.toStdString());
        // The word boundaries let words such as "Machine" or "Macro" pass.
        EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("\\bMac\\b"))));
        if (s == VXMSettingsSection::general) general += t.toStdString();
      }
    }
  });
  settings.show(std::nullopt);
  // Also fails if the check never ran, since general would still be empty.
  EXPECT_NE(general.find("Nothing else leaves this computer: not the file name"), std::string::npos);
}

TEST(MCPPane, ExternalControlAndDefaultHint) {
  vxmTestApp();
  platform::UserDefaults store(tempStore("defaults.ini").string());
  // With nothing stored, external control counts as on.
  EXPECT_TRUE(vxmMCPExternalControlEnabled(store));
  VXMMCPPane pane(&store);
  EXPECT_TRUE(pane.controlSwitch()->isChecked());
  QTest::mouseClick(pane.controlSwitch(), Qt::LeftButton);
  EXPECT_FALSE(vxmMCPExternalControlEnabled(store));
  // Neither a client nor a transport has been chosen, so this is the hint the pane opens with.
  EXPECT_EQ(pane.clientHint(),
            "Add to ~/.codex/config.toml. Your AI client starts the MCP process automatically; no Start button "
            "needed.");
  // The pane is never shown in this test, so isVisible would be false for any widget in it.
  // isVisibleTo tells whether the switch would show along with the pane.
  EXPECT_FALSE(pane.httpSwitch()->isVisibleTo(&pane));
  EXPECT_EQ(pane.snippetBox()->toPlainText().toStdString(), pane.snippet());
}

TEST(MCPPane, PortsOutOfRangeUse8722) {
  vxmTestApp();
  platform::UserDefaults store(tempStore("defaults.ini").string());
  VXMMCPPane pane(&store);
  pane.setTransport(VXMMCPConfig::Transport::http);
  pane.setClient(VXMMCPConfig::Client::claude);
  // The cases run in order on one pane, and the last depends on the one before: "abc" keeps 9000
  // because that was the last port stored.
  struct Case {
    const char* typed;
    const char* url;
  } cases[] = {{"0", "127.0.0.1:8722/"},      {"-1", "127.0.0.1:8722/"}, {"70000", "127.0.0.1:8722/"},
               {"65535", "127.0.0.1:65535/"}, {"9000", "127.0.0.1:9000/"}, {"abc", "127.0.0.1:9000/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    pane.portField()->setText(c.typed);
    // setText alone emits neither returnPressed nor editingFinished, so the key press is needed to
    // commit the text.
    QTest::keyClick(pane.portField(), Qt::Key_Return);
    EXPECT_NE(pane.snippetBox()->toPlainText().toStdString().find(c.url), std::string::npos)
        << pane.snippetBox()->toPlainText().toStdString();
  }
  // Text that is no number puts the stored port back.
  EXPECT_EQ(pane.portField()->text(), "9000");
}

TEST(MCPPane, FailedStartShowsRedTextAndSwitchesOff) {
  vxmTestApp();
  platform::UserDefaults store(tempStore("defaults.ini").string());
  store.set_integer("VXMMCPHTTPPort", 0);
  VXMMCPPane pane(&store);
  pane.setTransport(VXMMCPConfig::Transport::http);
  // The visibility checks below use isVisible, which needs the pane itself to be on show.
  pane.show();
  EXPECT_TRUE(pane.httpSwitch()->isVisible());
  // Port 0 means 8722: held here, so the listener cannot take it (when
  // something else holds it already, it stays busy all the same).
  const int held = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8722);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) ::listen(held, 1);
  QTest::mouseClick(pane.httpSwitch(), Qt::LeftButton);
  ::close(held);
  // A start that fails must not leave the setting on.
  EXPECT_EQ(store.boolean("VXMMCPHTTPEnabled"), false);
  EXPECT_FALSE(pane.httpSwitch()->isChecked());
  // The field stays open for another port, unlike while the server runs, when it is locked.
  EXPECT_TRUE(pane.portField()->isEnabled());
  EXPECT_TRUE(pane.errorLine()->isVisible());
  // Either opening passes, and the reason that follows is not compared, as it depends on the
  // system.
  EXPECT_TRUE(pane.errorLine()->text().startsWith("Could not listen on 127.0.0.1:8722 (") ||
              pane.errorLine()->text().startsWith("Could not create the listener on 127.0.0.1:8722: "))
      << pane.errorLine()->text().toStdString();
  EXPECT_EQ(pane.statusLine()->text(),
            "Stopped. Turn the toggle on, or launch the binary from a terminal with --mcp-http [port].");
  // Turning it off clears the text.
  pane.applyHTTP(false);
  EXPECT_FALSE(pane.errorLine()->isVisible());
  // Called directly with a URL, as no server is running in this test.
  EXPECT_EQ(vxmMCPStatusLine(std::string("http://127.0.0.1:8722/mcp")),
            "Running \u2014 http://127.0.0.1:8722/mcp (bound to 127.0.0.1 only; single JSON response per POST, no "
            "SSE stream).");
}

// The switch starts the server's real listener: a client is served on the
// port, and switching off stops it.
TEST(MCPPane, SwitchStartsAListenerThatServesAClientAndStops) {
  vxmTestApp();
  // Bound to port 0, the probe gets a free port from the system, and getsockname writes it into
  // the address. The probe has to be closed before the pane can listen there.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(probe);
  const int port = ntohs(a.sin_port);
  platform::UserDefaults store(tempStore("defaults.ini").string());
  store.set_integer("VXMMCPHTTPPort", port);
  VXMMCPPane pane(&store);
  pane.setTransport(VXMMCPConfig::Transport::http);
  pane.show();
  QTest::mouseClick(pane.httpSwitch(), Qt::LeftButton);
  // The steps below need a running listener, so the test stops here and prints the pane's own
  // error text.
  ASSERT_TRUE(pane.httpSwitch()->isChecked()) << pane.errorLine()->text().toStdString();
  EXPECT_EQ(store.boolean("VXMMCPHTTPEnabled"), true);
  EXPECT_FALSE(pane.portField()->isEnabled());
  EXPECT_EQ(pane.statusLine()->text().toStdString(),
            vxmMCPStatusLine("http://127.0.0.1:" + std::to_string(port) + "/mcp"));

  // Gives a connected socket that the caller must close, or -1 with the socket already closed. It
  // reuses the address that getsockname filled in, so it reaches the port the pane was given.
  const auto connectToPane = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? fd : (::close(fd), -1);
  };
  const int client = connectToPane();
  ASSERT_GE(client, 0);
  // One request, then its whole reply (up to the text `until`).
  std::string reply;
  // Both requests go over the one connection. Extra headers must end in their own line break,
  // because Content-Length follows them directly.
  const auto exchange = [&](const std::string& body, const std::string& headers, const std::string& until) {
    const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nContent-Type: application/json\r\n" + headers +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(::write(client, request.data(), request.size()), ssize_t(request.size()));
    reply.clear();
    char chunk[4096];
    // The connection stays open after a reply, so waiting for its end would block; the awaited
    // text ends the loop instead. A reply may come in several pieces, which are joined. A closed
    // connection or an error also ends it, and the checks on the reply then fail.
    while (reply.find(until) == std::string::npos) {
      const ssize_t n = ::read(client, chunk, sizeof chunk);
      if (n <= 0) break;
      reply.append(chunk, size_t(n));
    }
  };
  // Has to come first: its reply carries the session id that the ping sends back.
  exchange(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", "", R"("id":1)");
  const std::size_t at = reply.find("Mcp-Session-Id: ");
  ASSERT_NE(at, std::string::npos) << reply;
  // "Mcp-Session-Id: " is 16 characters long; the 36 after it are taken as the id.
  const std::string session = reply.substr(at + 16, 36);
  exchange(R"({"jsonrpc":"2.0","id":7,"method":"ping"})", "Mcp-Session-Id: " + session + "\r\n", R"("id":7)");
  ::close(client);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  // The keys come in alphabetical order here, not in the order the request had them.
  EXPECT_NE(reply.find(R"({"id":7,"jsonrpc":"2.0","result":{}})"), std::string::npos) << reply;

  QTest::mouseClick(pane.httpSwitch(), Qt::LeftButton);
  EXPECT_FALSE(pane.httpSwitch()->isChecked());
  EXPECT_EQ(store.boolean("VXMMCPHTTPEnabled"), false);
  // The URL is gone as soon as the switch is off, even if the socket still accepts a connection
  // for a moment.
  EXPECT_EQ(VXMMCPPane::currentRunningURL(), std::nullopt);
  // The listener's socket closes on the server's own thread, a moment later.
  int after = connectToPane();
  // Tries again up to 400 times, 50 ms apart, about 20 s in all, and stops at the first connection
  // refused. Each one that still succeeds is closed before the next try.
  for (int i = 0; i < 400 && after >= 0; ++i) {
    ::close(after);
    QTest::qWait(50);
    after = connectToPane();
  }
  EXPECT_EQ(after, -1);
}

// Settings ▸ MCP Server ▸ Allowed Folders: added through the chooser, kept
// once each, removed by selection, and stored where the server reads them
// (one folder a line, in the store's file).
TEST(MCPPane, AllowedFoldersAreAddedRemovedAndStored) {
  vxmTestApp();
  const fs::path file = tempStore("defaults.ini");
  platform::UserDefaults store(file.string());
  VXMMCPPane pane(&store);
  EXPECT_EQ(pane.allowedFoldersList()->count(), 0);
  EXPECT_FALSE(pane.removeFolderButton()->isEnabled());
  // The chooser refers to this variable, so assigning to it sets what the next click picks; an
  // empty value stands for a cancelled panel.
  std::optional<std::string> answer = "/home/someone/Contracts";
  pane.setFolderChooser([&] { return answer; });
  QTest::mouseClick(pane.addFolderButton(), Qt::LeftButton);
  QTest::mouseClick(pane.addFolderButton(), Qt::LeftButton);  // the same folder again
  answer = "/srv/shared docs";
  QTest::mouseClick(pane.addFolderButton(), Qt::LeftButton);
  answer.reset();  // the panel cancelled
  QTest::mouseClick(pane.addFolderButton(), Qt::LeftButton);
  // Four clicks leave two rows: the repeated folder and the cancelled choice add nothing.
  ASSERT_EQ(pane.allowedFoldersList()->count(), 2);
  EXPECT_EQ(VXMMCPServer::allowedFolders(store),
            (std::vector<std::string>{"/home/someone/Contracts", "/srv/shared docs"}));
  // Brings the file up to date before the second store reads it.
  ASSERT_TRUE(store.synchronize());
  {
    platform::UserDefaults again(file.string());
    EXPECT_EQ(VXMMCPServer::allowedFolders(again), VXMMCPServer::allowedFolders(store));
  }
  pane.allowedFoldersList()->item(0)->setSelected(true);
  EXPECT_TRUE(pane.removeFolderButton()->isEnabled());
  QTest::mouseClick(pane.removeFolderButton(), Qt::LeftButton);
  EXPECT_EQ(VXMMCPServer::allowedFolders(store), std::vector<std::string>{"/srv/shared docs"});
  // The remaining folder has moved up to row 0 and has to be selected anew.
  pane.allowedFoldersList()->item(0)->setSelected(true);
  QTest::mouseClick(pane.removeFolderButton(), Qt::LeftButton);
  // Removing the last folder deletes the key instead of storing an empty list.
  EXPECT_FALSE(store.contains("VXMMCPAllowedFolders"));
  EXPECT_EQ(pane.allowedFoldersList()->count(), 0);
}

// The caption's wording counts every tool family, the page comparison among
// them; the pane shows it only over that list.
TEST(MCPPane, ToolCountCaption) {
  // The count passed in includes compare_page, so 73 reads as 72 tools and one more.
  EXPECT_TRUE(vxmMCPToolCountCaption(73).starts_with(
      "The server exposes 72 tools over the PDF the client opens (73 with compare_page, the rendering comparison, "
      "announced only when the Rendering Test preference is on): document and page text; page operations"));
  EXPECT_TRUE(vxmMCPToolCountCaption(73).ends_with(
      "are listed with their reason in Reference/mcp-exclusions.md."));
  vxmTestApp();
  platform::UserDefaults store(tempStore("defaults.ini").string());
  const std::vector<std::string> tools = VXMMCPServer::allTools();
  const bool complete = std::find(tools.begin(), tools.end(), "compare_page") != tools.end();
  // Holds in both cases: a caption when the list has compare_page, and a null pointer when it does
  // not.
  EXPECT_EQ(VXMMCPPane(&store).toolCountCaption() != nullptr, complete);
  EXPECT_GE(tools.size(), 46u);
}

TEST(MCPPane, CopyPutsExactlyTheSnippetOnTheClipboard) {
  vxmTestApp();
  platform::UserDefaults store(tempStore("defaults.ini").string());
  VXMMCPPane pane(&store);
  pane.setClient(VXMMCPConfig::Client::vscode);
  // A known text beforehand, so that a click that copies nothing cannot pass on what the clipboard
  // held.
  QApplication::clipboard()->setText("before");
  QTest::mouseClick(pane.copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), pane.snippetBox()->toPlainText().toStdString());
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), pane.snippet());
  EXPECT_EQ(pane.copyButton()->text(), "Copied");
  // The label goes back by itself. The macro keeps the event loop running while it checks, for 3 s
  // at most.
  QTRY_COMPARE_WITH_TIMEOUT(pane.copyButton()->text(), QString("Copy"), 3000);
}

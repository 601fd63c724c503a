// The AI views offscreen: the AI Script Console palette's view over its
// model (Return sends, the busy row, the long-line box, disabled states, the
// replace question) and the transcript web view (one load per page; a
// clicked link reaches the opener and the page stays).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest/QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "pdfui/pdfui.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_client.h"
#include "services/ai/script_console.h"
#include "services/ai/ui/ai_ui.h"
#include "services/ai/ui/script_console_view.h"
#include "services/ai/ui/transcript_web_view.h"
#include "services/scripting/script_library.h"
#include "tests/services/ai/ai_wire_server.h"
#include "tests/support/scratch_folder.h"
#include "tests/services/ai/key_watch_reads.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

QApplication& aiViewsApp() {
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vxm::pdfui::preparePdfUi();
    static int argc = 1;
    static char name[] = "services_ai_ui_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

struct AIViewsRig {
  AIWireServer server;
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  fs::path folder;
  std::unique_ptr<VXMScriptLibrary> library;
  std::unique_ptr<VXMAIScriptConsoleVM> vm;
  std::unique_ptr<VXMAIScriptConsoleView> view;
  AIViewsRig() {
    aiViewsApp();
    folder = vxmtest::scratchFolder("vxm-ai-views-");
    library = std::make_unique<VXMScriptLibrary>(std::nullopt, folder / "Scripts");
    defaults.set_string("VXMFeedbackEndpoint", server.base());
    vm = std::make_unique<VXMAIScriptConsoleVM>(defaults, *keys, *library);
    view = std::make_unique<VXMAIScriptConsoleView>(*vm, defaults);
    view->resize(480, 360);
    view->show();
  }
  ~AIViewsRig() {
    view.reset();
    vm.reset();
    vxmtest::waitForKeyWatchReads();
    fs::remove_all(folder);
  }
  template <typename T>
  T* child(const char* name) const {
    return view->findChild<T*>(name);
  }
  QList<QWidget*> rows() const { return view->findChildren<QWidget*>("vxm.aiscript.line"); }
  void pump(const std::function<bool()>& until) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!until() && std::chrono::steady_clock::now() < end) {
      platform::MainQueue::shared().drain();
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST(AIScriptConsoleView, ReturnSendsAndTheBusyRowStandsUntilTheReply) {
  AIViewsRig rig;
  ASSERT_EQ(rig.rows().size(), 1);
  EXPECT_FALSE(rig.child<QWidget>("vxm.aiscript.draftBar")->isVisible());
  auto* send = rig.child<QToolButton>("vxm.aiscript.send");
  EXPECT_FALSE(send->isEnabled()) << "empty prompt";

  std::mutex gate;
  gate.lock();
  rig.server.answer([&](const httplib::Request&, httplib::Response& res, int) {
    std::lock_guard wait(gate);
    res.set_content(json({{"content", json({{"name", "Grid"}, {"source", "var grid = 1;"}}).dump()}}).dump(),
                    "application/json");
  });
  auto* prompt = rig.child<VXMAIScriptPromptField>("vxm.aiscript.prompt");
  prompt->setFocus();
  QTest::keyClicks(prompt, "a grid");
  EXPECT_EQ(rig.vm->prompt, "a grid");
  EXPECT_TRUE(send->isEnabled());
  QTest::keyClick(prompt, Qt::Key_Return);
  EXPECT_TRUE(rig.vm->busy);
  auto* busy = rig.child<QWidget>("vxm_ai_script_busy_row");
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(rig.child<QLabel>("vxm.aiscript.busyText")->text(), QString::fromUtf8("Writing the script\u2026 0s"));
  EXPECT_FALSE(prompt->isEnabled());
  EXPECT_FALSE(send->isEnabled());
  EXPECT_FALSE(rig.child<QToolButton>("vxm.aiscript.clear")->isEnabled());
  EXPECT_EQ(prompt->toPlainText(), "");
  gate.unlock();
  rig.pump([&] { return !rig.vm->busy; });
  QApplication::processEvents();
  EXPECT_EQ(rig.child<QWidget>("vxm_ai_script_busy_row"), nullptr);
  EXPECT_TRUE(rig.child<QWidget>("vxm.aiscript.draftBar")->isVisible());
  EXPECT_EQ(rig.child<QLabel>("vxm.aiscript.draftName")->text(), "Grid.jsx");
  EXPECT_EQ(rig.rows().size(), 4) << "welcome, request, size line, source";
  EXPECT_TRUE(prompt->isEnabled());
}

TEST(AIScriptConsoleView, LongLinesGetABoxOfTheirOwn) {
  AIViewsRig rig;
  struct Case {
    std::string text;
    bool boxed;
  };
  for (const Case& c : std::vector<Case>{{std::string(800, 'a'), false},
                                         {std::string(801, 'a'), true},
                                         {"x" + std::string(12, '\n') + "y", false},
                                         {"x" + std::string(13, '\n') + "y", true}}) {
    rig.vm->handleReply(c.text + " ");
    QWidget* last = rig.rows().back();
    EXPECT_EQ(last->property("boxed").toBool(), c.boxed) << c.text.size();
    if (c.boxed) {
      EXPECT_LE(last->maximumHeight(), 260);
    }
  }
}

TEST(AIScriptConsoleView, WithoutTheKeyPromptAndSendAreDisabledWithTheHint) {
  AIViewsRig rig;
  rig.defaults.set_string("VXMAIProvider", "claude");
  rig.pump([&] { return rig.vm->needs_key; });
  QApplication::processEvents();
  auto* prompt = rig.child<VXMAIScriptPromptField>("vxm.aiscript.prompt");
  auto* send = rig.child<QToolButton>("vxm.aiscript.send");
  const QString hint = QString::fromUtf8("Add your Claude (own key) API key in Settings \u25b8 AI to send");
  EXPECT_FALSE(prompt->isEnabled());
  EXPECT_EQ(prompt->placeholderText(), hint);
  EXPECT_FALSE(send->isEnabled());
  EXPECT_EQ(send->toolTip(), hint);

  VXMAIKeyItems(*rig.keys, rig.defaults).write("VXMAIKeyAnthropic", "sk");
  rig.pump([&] { return !rig.vm->needs_key; });
  EXPECT_TRUE(prompt->isEnabled());
  EXPECT_EQ(prompt->placeholderText(), QString::fromUtf8("Describe the script to write\u2026"));
  EXPECT_EQ(send->toolTip(), "Send");
  prompt->setPlainText("   ");
  EXPECT_FALSE(send->isEnabled()) << "blanks only";
  prompt->setPlainText("\n");
  EXPECT_TRUE(send->isEnabled()) << "the button trims spaces and tabs only";
  QTest::mouseClick(send, Qt::LeftButton);
  EXPECT_EQ(rig.vm->lines.size(), 1u) << "send trims line breaks too";
}

TEST(AIScriptConsoleView, SavingAnExistingNameAsksAndReplaceOverwrites) {
  AIViewsRig rig;
  rig.vm->confirmReplaceScript = vxmConfirmReplaceScript;
  rig.vm->draft = VXMAIScriptConsoleVM::Draft{"Grid", "var one;"};
  rig.vm->saveDraft();
  rig.vm->draft->source = "var two;";
  for (const char* button : {"Cancel", "Replace"}) {
    QString text, informative;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      text = box->text();
      informative = box->informativeText();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(rig.child<QPushButton>("vxm.aiscript.save"), Qt::LeftButton);
    EXPECT_EQ(text, QString::fromUtf8("A script named \u201cGrid.jsx\u201d already exists"));
    EXPECT_EQ(informative, "Replace it with the version written here?");
  }
  std::ifstream in(rig.folder / "Scripts/Grid.jsx");
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "var two;");
}

TEST(AITranscriptWebView, OneLoadPerPageAndLinksOpenOutside) {
  aiViewsApp();
  VXMAITranscriptWebView view;
  std::vector<QUrl> opened;
  view.setOpener([&](const QUrl& url) { opened.push_back(url); });
  view.resize(400, 300);
  view.show();
  auto* web = qobject_cast<QWebEngineView*>(view.webView());
  ASSERT_NE(web, nullptr) << "the web module's view";
  QSignalSpy loaded(web, &QWebEngineView::loadFinished);
  const std::vector<VXMAIConsoleLine> lines = {{"1", VXMAIConsoleLine::Role::assistant, "see [docs](https://example.org/x)"}};
  view.setLines(lines);
  view.setLines(lines);
  EXPECT_EQ(view.loads(), 1);
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_TRUE(loaded.takeFirst().at(0).toBool());
  web->page()->runJavaScript("document.querySelector('a').click();");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (opened.empty() && std::chrono::steady_clock::now() < end) QTest::qWait(20);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://example.org/x"));
  QTest::qWait(200);
  bool stays = false, answered = false;
  web->page()->runJavaScript("document.getElementById('vxm_end') !== null && !!document.querySelector('a')",
                             [&](const QVariant& v) {
                               stays = v.toBool();
                               answered = true;
                             });
  while (!answered && std::chrono::steady_clock::now() < end) QTest::qWait(20);
  EXPECT_TRUE(stays) << "the page stays";
  EXPECT_NE(web->url().host(), "example.org");
  EXPECT_EQ(view.loads(), 1);
}

}  // namespace

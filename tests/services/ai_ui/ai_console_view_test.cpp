// The AI Console palette's view offscreen over a console model: the
// attachment strip and its counter, the busy row's phrases on an injected
// clock, Stop, the send button's rules, the missing-key state, the
// base-prompt menu's checkmarks, and typing a request with Return into the
// console without a document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/settings/prompt_presets.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_console.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/attachments.h"
#include "services/ai/ui/ai_console_view.h"
#include "tests/services/ai_ui/ai_ui_test_app.h"
#include "tests/services/ai/key_watch_reads.h"

namespace {

using Role = VXMAIConsoleLine::Role;

// Shows the console palette's view over a real console model, with settings and keys in memory and
// a document source that has none to give. Tests work from both sides: they change the model and
// look at the widgets, or click and type in the widgets and look at the model. Widgets are found
// by their object names, which the view has to keep. Changes written straight into the model's
// fields reach the widgets once notifyChanged is called, while key answers come through the main
// queue and need pump.
struct AIConsoleViewRig {
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  std::unique_ptr<VXMPromptPresetStore> presets;
  std::unique_ptr<VXMAIConsoleVM> vm;
  std::unique_ptr<VXMAIConsoleView> view;
  // The view's clock reads this field, so a test moves time by setting it and does not have to
  // wait.
  platform::TimePoint now = platform::Clock::now();
  int managed = 0;
  AIConsoleViewRig() {
    aiUiTestApp();
    presets = std::make_unique<VXMPromptPresetStore>(defaults);
    vm = std::make_unique<VXMAIConsoleVM>([] { return std::optional<std::string>(); }, defaults, *keys);
    view = std::make_unique<VXMAIConsoleView>(*vm, *presets, [] { return std::optional<VXMAIConsoleTarget>(); });
    view->setClock([this] { return now; });
    view->setManagePrompts([this] { ++managed; });
    view->show();
  }
  ~AIConsoleViewRig() {
    // The view refers to the model and goes first. Key reads that are still out use keys, which is
    // destroyed after this body, so they are waited for last.
    view.reset();
    vm.reset();
    vxmtest::waitForKeyWatchReads();
  }
  // Turns the main queue and the event loop until done (the key store is
  // answered on the console's own queue).
  bool pump(const std::function<bool()>& done) {
    // qWaitFor handles Qt's events between two looks, and the condition drains the main queue,
    // which those events alone may not do. After ten seconds it gives up and returns false.
    return QTest::qWaitFor([&] {
      platform::MainQueue::shared().drain();
      return done();
    }, 10000);
  }
  template <typename T>
  T* child(const char* name) const {
    return view->findChild<T*>(name);
  }
  bool enabled(const char* name) const { return child<QWidget>(name)->isEnabled(); }
  void attachOne() {
    std::vector<std::uint32_t> px(4, 0xffff0000u);
    vm->attach(aiMakeAttachment(px.data(), 2, 2, 8, vm->next_attachment_name("pasted")));
  }
  QAction* menuItem(const QString& text) const {
    // Rebuilt at each lookup so that the checkmarks follow the present settings; look an action up
    // again after a change instead of keeping its pointer. The first entry with the text wins, and
    // null means there is none.
    view->rebuildBasePromptMenu();
    for (QAction* a : view->basePromptMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
};

TEST(AIConsoleView, TheStripCountsUpToFourAndTilesRemove) {
  AIConsoleViewRig r;
  EXPECT_FALSE(r.child<QScrollArea>("vxm.aiconsole.strip")->isVisible()) << "no strip without attachments";
  for (int i = 0; i < 4; ++i) r.attachOne();
  EXPECT_TRUE(r.child<QScrollArea>("vxm.aiconsole.strip")->isVisible());
  EXPECT_EQ(r.child<QLabel>("vxm.aiconsole.counter")->text(), "4/4");
  EXPECT_FALSE(r.enabled("vxm.aiconsole.attach"));
  EXPECT_FALSE(r.enabled("vxm.aiconsole.paste"));
  QMimeData png;
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  png.setImageData(image);
  EXPECT_FALSE(r.view->pasteFrom(&png)) << "the limit holds for a paste";
  // Widgets given to deleteLater stay children of the view until this event reaches them. Without
  // it, tiles from an earlier state of the strip could be counted with the four.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto tiles = r.view->findChildren<QWidget*>("vxm.aiconsole.tile");
  ASSERT_EQ(tiles.size(), 4);
  EXPECT_EQ(tiles[0]->toolTip(), QString::fromUtf8("pasted-1.jpg \u2014 click \u2715 to remove"));
  QTest::mouseClick(tiles[0]->findChild<QToolButton*>("vxm.aiconsole.removeTile"), Qt::LeftButton);
  EXPECT_EQ(r.child<QLabel>("vxm.aiconsole.counter")->text(), "3/4");
  EXPECT_TRUE(r.enabled("vxm.aiconsole.attach"));
  EXPECT_TRUE(r.view->pasteFrom(&png));
  EXPECT_EQ(r.vm->pending.back().name, "pasted-4.jpg");
  while (!r.vm->pending.empty()) r.vm->remove_attachment(0);
  EXPECT_FALSE(r.child<QScrollArea>("vxm.aiconsole.strip")->isVisible());
}

TEST(AIConsoleView, TheBusyRowRotatesItsPhrasesAndShowsStop) {
  AIConsoleViewRig r;
  r.vm->busy = true;
  r.vm->busy_started = r.now;
  r.vm->busy_phrases = {"first", "second", "third"};
  r.vm->notifyChanged();
  EXPECT_TRUE(r.child<QWidget>("vxm.aiconsole.busy")->isVisible());
  EXPECT_FALSE(r.child<QPushButton>("vxm.aiconsole.stop")->isVisible()) << "Stop belongs to the agent loop";
  const platform::TimePoint start = r.now;
  // The phrase changes every five seconds and starts over after the last: 14 / 5 = 2 picks the
  // third of three, and 15 / 5 = 3 wraps round to the first.
  for (const auto& [seconds, want] : std::vector<std::pair<int, const char*>>{
           {0, "first\u2026 0s"}, {4, "first\u2026 4s"}, {5, "second\u2026 5s"}, {14, "third\u2026 14s"}, {15, "first\u2026 15s"}}) {
    r.now = start + std::chrono::seconds(seconds);
    EXPECT_EQ(r.view->busyText(), QString::fromUtf8(want));
  }
  r.vm->busy_phrases.clear();
  // Without phrases a fixed word stands in, and part of a second is cut off, not rounded: 7.9
  // seconds reads 7s.
  r.now = start + std::chrono::milliseconds(7900);
  EXPECT_EQ(r.view->busyText(), QString::fromUtf8("Elaborating\u2026 7s"));
  // A start that lies after the present time counts as zero seconds, not as a negative number.
  r.now = start - std::chrono::seconds(3);
  EXPECT_EQ(r.view->busyText(), QString::fromUtf8("Elaborating\u2026 0s"));

  // With a status set, the row shows it in place of the phrases, and the running agent brings out
  // Stop.
  r.vm->agent_running = true;
  r.vm->busy_status = "turn 2/12 \u00b7 svg_get_document";
  r.vm->notifyChanged();
  r.now = start + std::chrono::seconds(3);
  EXPECT_EQ(r.view->busyText(), QString::fromUtf8("turn 2/12 \u00b7 svg_get_document\u2026 3s"));
  auto* stop = r.child<QPushButton>("vxm.aiconsole.stop");
  ASSERT_TRUE(stop->isVisible());
  QTest::mouseClick(stop, Qt::LeftButton);
  // The click just leaves a request to stop: the model is still busy, so the row stays, and the
  // button is disabled against a second click.
  EXPECT_TRUE(r.vm->stop_requested);
  EXPECT_FALSE(stop->isEnabled());
  // Two ellipses: one belongs to the status and the other is put after it by the row.
  EXPECT_EQ(r.view->busyText(), QString::fromUtf8("stopping\u2026\u2026 3s"));
  EXPECT_FALSE(r.enabled("vxm.aiconsole.send"));
  EXPECT_FALSE(r.enabled("vxm.aiconsole.prompt"));
}

TEST(AIConsoleView, SendIsEnabledByTextOrAnAttachment) {
  AIConsoleViewRig r;
  auto* prompt = r.child<QPlainTextEdit>("vxm.aiconsole.prompt");
  EXPECT_FALSE(r.enabled("vxm.aiconsole.send"));
  QTest::keyClicks(prompt, "   ");
  EXPECT_FALSE(r.enabled("vxm.aiconsole.send"));
  // The prompt still holds just blanks here, so the attachment alone turns the button on.
  r.attachOne();
  EXPECT_TRUE(r.enabled("vxm.aiconsole.send")) << "an attachment is enough";
  r.vm->remove_attachment(0);
  QTest::keyClicks(prompt, "a star");
  EXPECT_TRUE(r.enabled("vxm.aiconsole.send"));
  EXPECT_EQ(r.child<QToolButton>("vxm.aiconsole.send")->toolTip(), "Send");
  EXPECT_EQ(prompt->placeholderText(), QString::fromUtf8("Create or edit shapes\u2026 (or attach an image)"));
}

TEST(AIConsoleView, AMissingKeyDisablesTheInputAndShowsTheHint) {
  AIConsoleViewRig r;
  r.defaults.set_string("VXMAIProvider", "claude");
  // The key is looked up away from the main thread, so the missing-key state arrives some turns
  // after the setting changes.
  ASSERT_TRUE(r.pump([&] { return r.vm->needs_key; }));
  for (const char* name : {"vxm.aiconsole.attach", "vxm.aiconsole.paste", "vxm.aiconsole.basePrompt",
                           "vxm.aiconsole.prompt", "vxm.aiconsole.send"})
    EXPECT_FALSE(r.enabled(name)) << name;
  const QString hint = "Add your Claude (own key) API key in Settings \u25b8 AI to send";
  EXPECT_EQ(r.child<QPlainTextEdit>("vxm.aiconsole.prompt")->placeholderText(), hint);
  EXPECT_EQ(r.child<QToolButton>("vxm.aiconsole.send")->toolTip(), hint);
  // Written straight to the store, which changes no setting. The notice posted next is what makes
  // the watch look again.
  r.keys->set(kVXMAIKeyService, "VXMAIKeyAnthropic", "VXMAIKeyAnthropic", "sk");
  platform::UserDefaults::postDidChange();
  ASSERT_TRUE(r.pump([&] { return !r.vm->needs_key; }));
  EXPECT_TRUE(r.enabled("vxm.aiconsole.prompt"));
}

TEST(AIConsoleView, TheBasePromptMenuChecksByText) {
  AIConsoleViewRig r;
  ASSERT_TRUE(r.menuItem("Default (built-in)"));
  EXPECT_TRUE(r.menuItem("Default (built-in)")->isChecked());
  EXPECT_FALSE(r.menuItem("Untitled")) << "no section without presets";
  r.presets->add("Blue", "Draw in blue.");
  // The same text as Blue under an empty name: the menu lists it as "Untitled" and cannot tell the
  // two apart by their text.
  r.presets->add("", "Draw in blue.");
  r.defaults.set_string("VXMAIBasePrompt", "Something else");
  EXPECT_TRUE(r.menuItem("Default (built-in)")->isChecked()) << "a text no preset has selects none";
  // Choosing a preset stores its text and not which preset it was, so the checkmark lands on Blue,
  // the first with that text, although Untitled was picked.
  r.menuItem("Untitled")->trigger();
  EXPECT_EQ(r.defaults.string("VXMAIBasePrompt"), "Draw in blue.");
  EXPECT_TRUE(r.menuItem("Blue")->isChecked()) << "the first preset of that text";
  EXPECT_FALSE(r.menuItem("Untitled")->isChecked());
  EXPECT_FALSE(r.menuItem("Default (built-in)")->isChecked());
  r.menuItem("Default (built-in)")->trigger();
  // The default is the absence of the setting; choosing it removes the entry and does not store
  // the built-in text.
  EXPECT_FALSE(r.defaults.contains("VXMAIBasePrompt"));
  r.menuItem(QString::fromUtf8("Manage prompts\u2026"))->trigger();
  EXPECT_EQ(r.managed, 1);
}

TEST(AIConsoleView, TypingAndReturnWithoutADocument) {
  AIConsoleViewRig r;
  auto* prompt = r.child<QPlainTextEdit>("vxm.aiconsole.prompt");
  QTest::keyClicks(prompt, "a red star");
  QTest::keyClick(prompt, Qt::Key_Return);
  // The greeting and the error make two lines. The request gets no line of its own, since without
  // a document it was not sent.
  ASSERT_EQ(r.vm->lines().size(), 2u);
  EXPECT_EQ(r.vm->lines()[0].text, kVXMAIConsoleGreeting);
  EXPECT_EQ(r.vm->lines()[1].role, Role::error);
  EXPECT_EQ(r.vm->lines()[1].text, "No active document.");
  EXPECT_EQ(prompt->toPlainText(), "a red star") << "the typed text stays";
}

}  // namespace

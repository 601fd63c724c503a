// The text value dialog and its preview on a fake document: trials after the
// pause, the chain waiting for slow engine calls, OK leaving one step, Cancel
// leaving none, and only the preview's own trials ever undone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>
#include <stdexcept>

#include "tests/app/dialogs/dialogs_test_app.h"
#include "app/dialogs/text_value_dialog.h"
#include "engines/core/engine_defaults.h"

namespace {

// A document whose history is a stack of values (the last is the text's
// value) and whose undo position is the stack's height.
struct TextValueDoc : VXMEngineDefaults {
  std::vector<double> history{25};
  enum class Mode { steps, fails, noStep, slow } mode = Mode::steps;
  std::vector<double> applied;     // every apply, in order
  std::vector<VXMDone> slowDone;   // completions held back in slow mode
  int undos = 0;

  double current() const { return history.back(); }
  int64_t position() const { return static_cast<int64_t>(history.size()); }
  void js_menu_undo_now() override {
    ++undos;
    if (history.size() > 1) history.pop_back();
  }
  void edit(double v) { history.push_back(v); }  // another edit by the user
  void apply(double v, VXMDone done) {
    applied.push_back(v);
    switch (mode) {
      case Mode::steps:
        edit(v);
        return vxm_complete(done);
      case Mode::fails:
        return vxm_fail(done, std::make_exception_ptr(std::runtime_error("no text")));
      case Mode::noStep:
        return vxm_complete(done);
      case Mode::slow:
        edit(v);
        slowDone.push_back(std::move(done));
        return;
    }
  }
};

struct TextValueRig {
  std::shared_ptr<TextValueDoc> doc = std::make_shared<TextValueDoc>();
  std::shared_ptr<VXMTextValuePreview> preview;
  explicit TextValueRig(double start = 25) {
    dialogsTestApp();
    std::weak_ptr<TextValueDoc> weak = doc;
    preview = VXMTextValuePreview::make(
        doc, [weak](double v, VXMDone done) {
          if (auto d = weak.lock()) d->apply(v, std::move(done));
        },
        [weak]() -> std::optional<int64_t> {
          if (auto d = weak.lock()) return d->position();
          return std::nullopt;
        },
        start);
  }
  // A number typed, then a pause until its delay (at least 200 ms) is over.
  void trial(double v) {
    QElapsedTimer clock;
    clock.start();
    preview->schedule(v);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !preview->delaying(); }, 30000));
    EXPECT_GE(clock.elapsed(), VXMTextValuePreview::kDelayMs);
  }
};

TEST(TextValuePreview, OKLeavesOneStepAndCancelNone) {
  struct Case {
    const char* name;
    std::vector<double> trials;  // each typed and left past the delay
    std::optional<double> quickly;  // typed just before the end
    bool ok;
    double okValue;
    std::vector<double> history;  // afterwards
    std::vector<double> applied;
  } cases[] = {
      {"two trials, OK", {50, 60}, {}, true, 60, {25, 60}, {50, 60, 60}},
      {"OK within the pause", {}, 50, true, 50, {25, 50}, {50}},
      {"the start value", {}, 25, true, 25, {25}, {}},
      {"back to the start value", {50, 25}, {}, true, 25, {25}, {50, 25}},
      {"repeat of the last trial", {50, 50}, {}, true, 50, {25, 50}, {50, 50}},
      {"trials then Cancel", {50, 60}, {}, false, 0, {25}, {50, 60}},
      {"Cancel within the pause", {}, 40, false, 0, {25}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextValueRig rig;
    for (double v : c.trials) rig.trial(v);
    if (c.quickly) rig.preview->schedule(*c.quickly);
    if (c.ok)
      rig.preview->commit(c.okValue);
    else
      rig.preview->revert();
    // Once finished, new numbers and a second ending do nothing, and a
    // delay cut short never comes back.
    rig.preview->schedule(70);
    rig.preview->revert();
    rig.preview->commit(80);
    QTest::qWait(VXMTextValuePreview::kDelayMs + 60);
    EXPECT_EQ(rig.doc->history, c.history);
    EXPECT_EQ(rig.doc->applied, c.applied);
    EXPECT_FALSE(rig.preview->busy());
  }
}

TEST(TextValuePreview, FinishWaitsForASlowTrial) {
  TextValueRig rig;
  rig.doc->mode = TextValueDoc::Mode::slow;
  rig.trial(50);
  rig.trial(60);
  // 60 waits behind 50, which is still running.
  EXPECT_EQ(rig.doc->applied, std::vector<double>{50});
  rig.preview->revert();
  EXPECT_EQ(rig.doc->undos, 0);
  rig.doc->mode = TextValueDoc::Mode::steps;
  auto first = std::move(rig.doc->slowDone.front());
  rig.doc->slowDone.clear();
  vxm_complete(first);
  // 60 found the preview finished; the undo came only after 50 completed.
  EXPECT_EQ(rig.doc->applied, std::vector<double>{50});
  EXPECT_EQ(rig.doc->undos, 1);
  EXPECT_EQ(rig.doc->history, std::vector<double>{25});
  EXPECT_FALSE(rig.preview->busy());
}

TEST(TextValuePreview, UndoesOnlyItsOwnTrials) {
  // Trials that fail or leave no step are not counted: Cancel keeps the
  // user's earlier steps, and OK applies the final value once.
  for (TextValueDoc::Mode mode : {TextValueDoc::Mode::fails, TextValueDoc::Mode::noStep}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TextValueRig rig;
    rig.doc->edit(30);
    rig.doc->mode = mode;
    rig.trial(50);
    rig.trial(60);
    EXPECT_EQ(rig.preview->steps(), 0);
    rig.preview->revert();
    EXPECT_EQ(rig.doc->undos, 0);
    EXPECT_EQ(rig.doc->history, (std::vector<double>{25, 30}));
  }
  {
    SCOPED_TRACE("no text: OK");
    TextValueRig rig;
    rig.doc->mode = TextValueDoc::Mode::noStep;
    rig.trial(50);
    rig.preview->commit(50);
    EXPECT_EQ(rig.doc->undos, 0);
    EXPECT_EQ(rig.doc->applied, (std::vector<double>{50, 50}));
  }
  {
    SCOPED_TRACE("another shape nudged after the trials: Cancel keeps everything");
    TextValueRig rig;
    rig.trial(50);
    rig.doc->edit(-1);
    rig.preview->revert();
    EXPECT_EQ(rig.doc->undos, 0);
    EXPECT_EQ(rig.doc->history, (std::vector<double>{25, 50, -1}));
  }
  {
    SCOPED_TRACE("nudged after the trials: OK applies the final value as one more step");
    TextValueRig rig;
    rig.trial(50);
    rig.doc->edit(-1);
    rig.preview->commit(40);
    EXPECT_EQ(rig.doc->undos, 0);
    EXPECT_EQ(rig.doc->history, (std::vector<double>{25, 50, -1, 40}));
  }
  {
    SCOPED_TRACE("an undo by the user after a trial: nothing more undone");
    TextValueRig rig;
    rig.doc->edit(30);
    rig.trial(50);
    rig.doc->js_menu_undo_now();
    rig.preview->revert();
    EXPECT_EQ(rig.doc->undos, 1);
    EXPECT_EQ(rig.doc->history, (std::vector<double>{25, 30}));
  }
  {
    SCOPED_TRACE("nudged between trials: only the trial on top is undone");
    TextValueRig rig;
    rig.trial(50);
    rig.doc->edit(-1);
    rig.trial(60);
    EXPECT_EQ(rig.preview->steps(), 1);
    rig.preview->revert();
    EXPECT_EQ(rig.doc->history, (std::vector<double>{25, 50, -1}));
  }
  {
    SCOPED_TRACE("the engine gone: no undo, nothing applied");
    TextValueRig rig;
    rig.trial(50);
    rig.doc.reset();
    rig.preview->revert();
    EXPECT_FALSE(rig.preview->busy());
  }
}

TEST(TextValueDialog, ReportsTypedValuesAndEndsWithOKOrCancel) {
  dialogsTestApp();
  std::vector<double> previews, oks;
  int cancels = 0;
  VXMTextValueDialog d("Tracking", "/1000 em", 25, [&](double v) { previews.push_back(v); }, [&] { ++cancels; },
                       [&](double v) { oks.push_back(v); });
  EXPECT_EQ(d.valueField()->text(), "25");
  EXPECT_TRUE(previews.empty());
  QTest::keyClick(d.valueField(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(d.valueField(), "-4x5");  // "-" and "-4x" read as nothing
  EXPECT_EQ(previews, (std::vector<double>{-4}));
  QTest::keyClick(d.valueField(), Qt::Key_Backspace);
  QTest::keyClick(d.valueField(), Qt::Key_Backspace);
  QTest::keyClicks(d.valueField(), "0");
  EXPECT_EQ(previews, (std::vector<double>{-4, -40}));
  QTest::keyClick(d.valueField(), Qt::Key_Return);
  EXPECT_EQ(oks, std::vector<double>{-40});
  QTest::keyClick(d.valueField(), Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
}

}  // namespace

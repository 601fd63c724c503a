// The canvas's own reports to the document controller: each fires once where
// it should, an unset one is skipped, and disabled interaction fires nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <string>
#include <vector>

#include "canvas/view/view_test_support.h"
#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"

namespace {

// Drives a view by direct calls and by synthetic Qt events, and compares the strings its callbacks
// append to a log with the exact list expected, so a missing, doubled or misordered report fails.
// CallbackLog::install stores lambdas holding the log's address, so a log must exist whenever the
// view can still call them. The edit-action test needs no document; the others bind an empty page
// first. Events are delivered synchronously and can be checked at once, while scene changes are
// followed by a drain of the main queue before their reports are counted.
struct CallbackLog {
  std::vector<std::string> calls;
  void install(VXMSkiaView& v) {
    v.onDocumentUndo = [this] { calls.push_back("undo"); };
    v.onDocumentRedo = [this] { calls.push_back("redo"); };
    v.onEditorAction = [this](const std::string& a) { calls.push_back("action:" + a); };
    v.onCycleElement = [this](int next) { calls.push_back("cycle:" + std::to_string(next)); };
    v.onNativeSelectionChanged = [this](const std::vector<std::string>& nids) {
      // Each id is followed by a comma: ids 3 and 7 give "sel:3,7,", and an empty selection gives
      // a bare "sel:".
      std::string s = "sel:";
      for (const auto& n : nids) s += n + ",";
      calls.push_back(s);
    };
  }
};

// Answers the event's accepted flag, not sendEvent's result. QWidget's default key handler ignores
// the event, so false means the view left the key alone.
bool view_callbacks_sendKey(VXMSkiaView& v, int key, Qt::KeyboardModifiers mods) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(&v, &press);
  return press.isAccepted();
}

// A 200 x 100 empty drawing bound to a 300 x 200 view in scene mode.
bool bindEmptyPage(const std::shared_ptr<VXMSkiaModel>& model, VXMSkiaView& view) {
  if (!model->loadMasterSVG(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"/>)")))
    return false;
  view.resize(300, 200);
  view.setSceneMode(true);
  view.setMasterModel(model);
  view.bindMasterScene();
  // A bool lets callers stop with ASSERT_TRUE before they use a scene that was not bound.
  return view.scene() != nullptr;
}

// As in Qt, button is the one that changed and held is what is down after the event: a middle
// press passes middle for both, a move none and middle, a release middle and none.
void sendMouse(VXMSkiaView& v, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, at, at, button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&v, &e);
}

TEST(ViewCallbacks, EditActionsFireTheirCallbackOnce) {
  vxmTestApp();
  VXMSkiaView view;
  const struct {
    std::function<void(VXMSkiaView&)> act;
    const char* expected;
  } cases[] = {
      {[](VXMSkiaView& v) { v.undo(); }, "undo"},
      {[](VXMSkiaView& v) { v.redo(); }, "redo"},
      {[](VXMSkiaView& v) { v.copy(); }, "action:copy"},
      {[](VXMSkiaView& v) { v.cut(); }, "action:cut"},
      {[](VXMSkiaView& v) { v.paste(); }, "action:paste"},
      {[](VXMSkiaView& v) { v.deleteSelection(); }, "action:delete"},
  };
  for (const auto& c : cases) {
    // A fresh log for each case: install replaces the lambdas that pointed at the previous case's
    // log, which ended with its iteration.
    CallbackLog log;
    log.install(view);
    c.act(view);
    EXPECT_EQ(log.calls, std::vector<std::string>{c.expected}) << c.expected;
  }
  // Unset callbacks are skipped.
  view.onDocumentUndo = nullptr;
  view.onEditorAction = nullptr;
  view.undo();
  view.copy();
}

TEST(ViewCallbacks, ShiftOAndShiftPCycleElementsUnlessInteractionIsDisabled) {
  vxmTestApp();
  auto model = std::make_shared<VXMSkiaModel>();
  VXMSkiaView view;
  ASSERT_TRUE(bindEmptyPage(model, view));
  CallbackLog log;
  log.install(view);
  EXPECT_TRUE(view_callbacks_sendKey(view, Qt::Key_O, Qt::ShiftModifier));
  EXPECT_TRUE(view_callbacks_sendKey(view, Qt::Key_P, Qt::ShiftModifier));
  view_callbacks_sendKey(view, Qt::Key_O, Qt::NoModifier);
  view_callbacks_sendKey(view, Qt::Key_P, Qt::ShiftModifier | Qt::ControlModifier);
  // One list checks all four keys: Shift+O gives 1, Shift+P gives 0, and plain O and Ctrl+Shift+P
  // add nothing.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"cycle:1", "cycle:0"}));

  log.calls.clear();
  view.interactionDisabled = true;
  EXPECT_FALSE(view_callbacks_sendKey(view, Qt::Key_O, Qt::ShiftModifier));
  EXPECT_TRUE(log.calls.empty());
}

TEST(ViewCallbacks, EditorKeysReportTheirActions) {
  vxmTestApp();
  auto model = std::make_shared<VXMSkiaModel>();
  VXMSkiaView view;
  ASSERT_TRUE(bindEmptyPage(model, view));
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    const char* expected;  // nullptr: no report
  } cases[] = {
      {Qt::Key_W, Qt::NoModifier, "action:toggle:outline"},
      {Qt::Key_R, Qt::ShiftModifier, "action:toggle:rulers"},
      {Qt::Key_X, Qt::NoModifier, "action:paint:switch"},
      {Qt::Key_D, Qt::NoModifier, "action:paint:default"},
      {Qt::Key_Slash, Qt::NoModifier, "action:paint:none"},
      {Qt::Key_Delete, Qt::NoModifier, "action:delete"},
      {Qt::Key_Backspace, Qt::NoModifier, "action:delete"},
      {Qt::Key_W, Qt::ControlModifier, nullptr},
      {Qt::Key_R, Qt::NoModifier, nullptr},
      {Qt::Key_D, Qt::AltModifier, nullptr},
  };
  for (const auto& c : cases) {
    CallbackLog log;
    log.install(view);
    view_callbacks_sendKey(view, c.key, c.mods);
    EXPECT_EQ(log.calls, c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
        << c.key << " " << c.mods.toInt();
  }
  // The lambda still set here points at the loop's last log, which is gone, so it must be cleared
  // before another key is sent.
  view.onEditorAction = nullptr;
  EXPECT_TRUE(view_callbacks_sendKey(view, Qt::Key_W, Qt::NoModifier));  // handled, nothing to tell
}

TEST(ViewCallbacks, MiddleButtonPansOnlyWhileInteractionIsEnabled) {
  vxmTestApp();
  auto model = std::make_shared<VXMSkiaModel>();
  VXMSkiaView view;
  ASSERT_TRUE(bindEmptyPage(model, view));
  view.setZoom(4, {0, 0});
  int cameraChanges = 0;
  // Set after setZoom, so that the count covers the pan alone.
  view.onCameraChanged = [&] { ++cameraChanges; };

  view.interactionDisabled = true;
  sendMouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
  EXPECT_FALSE(view.middlePanning);

  view.interactionDisabled = false;
  sendMouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
  EXPECT_TRUE(view.middlePanning);
  EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
  sendMouse(view, QEvent::MouseMove, {110.5, 95}, Qt::NoButton, Qt::MiddleButton);
  // The pan follows the pointer in view points, undivided by the zoom of 4: 110.5 - 100 = 10.5 and
  // 95 - 100 = -5.
  EXPECT_DOUBLE_EQ(view.camera().pan.x, 10.5);
  EXPECT_DOUBLE_EQ(view.camera().pan.y, -5);
  EXPECT_EQ(cameraChanges, 1);
  sendMouse(view, QEvent::MouseButtonRelease, {110.5, 95}, Qt::MiddleButton, Qt::NoButton);
  EXPECT_FALSE(view.middlePanning);
  EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
  vxmDrainMainQueue();
}

TEST(ViewCallbacks, SelectionIsReportedOnceAfterEachSceneChange) {
  vxmTestApp();
  auto model = std::make_shared<VXMSkiaModel>();
  VXMSkiaView view;
  ASSERT_TRUE(bindEmptyPage(model, view));
  CallbackLog log;
  log.install(view);

  const auto nid = model->masterCreateShape(std::string("rect"), std::nullopt, 10, 10, 30, 30);
  ASSERT_TRUE(nid.has_value());
  vxmDrainMainQueue();
  ASSERT_EQ(view.selection().size(), 1u);
  view.emitSelectionChanged();
  view.emitSelectionChanged();  // unchanged: no second report
  // Comparing the whole log proves that the drain and both emit calls together made a single
  // report.
  EXPECT_EQ(log.calls, std::vector<std::string>{"sel:" + *nid + ","});
  EXPECT_EQ(view.lastEmittedSelNids(), std::vector<std::string>{*nid});

  // A scene change asks for a report even when the ids look the same.
  log.calls.clear();
  ASSERT_TRUE(model->undo());
  ASSERT_TRUE(model->redo());
  vxmDrainMainQueue();
  view.emitSelectionChanged();
  // Undo and redo both run before the drain, and the two changes together come to one report. Only
  // the count is checked here, not the ids.
  EXPECT_EQ(log.calls.size(), 1u);
}

}  // namespace

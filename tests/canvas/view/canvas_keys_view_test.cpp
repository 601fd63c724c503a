// The canvas's keyboard, Edit-menu actions and context menu as a user meets
// them: key events (a ShortcutOverride, then the press, as Qt sends them)
// over a view bound to a drawing model, the callbacks the document
// controller would receive, and the saved bytes.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

// Sends keys, menu actions and context menu requests to one view and compares what it reports with
// an ordered log of strings. SetUp binds this drawing and points the view's callbacks at the log;
// take() hands the log over and empties it, so each expectation covers only what happened since
// the previous take(). Of those callbacks only the undo one also changes the model; the others
// just record, so tests can compare the saved bytes with those taken at the start. The ids in the
// markup are what the tests select by.
const char* kCanvasKeysDrawing =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><g id="layer1">)x"
    R"x(<rect id="r1" x="20" y="20" width="60" height="40" fill="#f00"/>)x"
    R"x(<rect id="r2" x="120" y="20" width="40" height="40" fill="#0f0"/>)x"
    R"x(<text id="t1" x="200" y="50" font-size="20">Hi</text>)x"
    R"x(<a id="link1" href="https://example.com/"><rect id="r3" x="20" y="200" width="30" height="30"/></a>)x"
    R"x(<rect id="frame" x="250" y="150" width="80" height="60" fill="none" data-vxm-area-text="#area"/>)x"
    R"x(<text id="area" x="250" y="150" font-size="10" data-vxm-area="80,60" data-vxm-area-shape="#frame" )x"
    R"x(transform="rotate(30 290 180)" data-vxm-text="one two">one two</text>)x"
    R"x(<text id="area2" x="10" y="100" font-family="sans-serif" font-size="12" data-vxm-area="120,200" )x"
    R"x(data-vxm-text="one two three four five six"/>)x"
    R"x(</g></svg>)x";

class CanvasKeysViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kCanvasKeysDrawing, 800, 600);
    // Serialized after binding rather than copied from the literal: nid() reads a data-vxm-nid
    // that the literal does not contain, so the literal is no baseline for a byte comparison.
    loaded = *model->serializeMasterForSave();
    view->onSelectTool = [this](const std::string& id) { calls.push_back("tool:" + id); };
    view->onEditorAction = [this](const std::string& a) { calls.push_back("action:" + a); };
    // The shift flag prints as 1 or 0 ahead of the direction: Shift-Right is "nudge:1,1,0", with
    // dx still 1. The larger step for Shift is thus left to whoever receives the callback.
    view->onNudge = [this](bool shift, int dx, int dy) {
      calls.push_back("nudge:" + std::to_string(shift) + "," + std::to_string(dx) + "," + std::to_string(dy));
    };
    // The cast drops any fraction, so the log shows whole units only: 10.0 and 10.9 would both
    // read as 10.
    view->onDuplicateMove = [this](double dx, double dy) {
      calls.push_back("dup:" + std::to_string(int(dx)) + "," + std::to_string(int(dy)));
    };
    view->onRotate = [this](double a) { calls.push_back("rotate:" + std::to_string(int(a))); };
    view->onTextMetricNudge = [this](const std::string& m, double a) {
      calls.push_back(m + ":" + std::to_string(int(a)));
    };
    // Logs before touching the model, so the entry is there even when the model has no step to
    // undo. The redo callback below only logs.
    view->onDocumentUndo = [this] {
      calls.push_back("undo");
      model->undo();
    };
    view->onDocumentRedo = [this] { calls.push_back("redo"); };
    // Has its own prefix, so a command sent up the chain can be told from one reported through
    // onEditorAction, which logs "action:".
    view->sendAction = [this](const std::string& a) {
      calls.push_back("send:" + a);
      return true;
    };
  }
  // The result of the lookup is used unchecked, so id must name an element of the bound scene.
  std::string nid(const char* id) const {
    return svgscene::find_element_by_id(*view->scene(), id)->attr("data-vxm-nid");
  }
  void select(std::vector<const char*> ids) {
    std::vector<std::string> nids;
    for (const char* id : ids) nids.push_back(nid(id));
    view->applySelectionNids(nids);
  }
  // A key press and its release as the application delivers them: Qt first
  // offers the press to the focus widget as a ShortcutOverride (accepted: no
  // menu shortcut fires), then sends the press.
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent p(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(view.get(), &p);
    QKeyEvent r(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(view.get(), &r);
  }
  // Whether the view takes the key before the menus (its ShortcutOverride alone).
  bool claims(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent override(QEvent::ShortcutOverride, key, mods);
    // A new QKeyEvent starts out accepted. Ignoring it first makes isAccepted() true only if a
    // receiver accepted it.
    override.ignore();
    QCoreApplication::sendEvent(view.get(), &override);
    return override.isAccepted();
  }
  std::vector<std::string> take() { return std::exchange(calls, {}); }
  // Puts the view into a window for a test, and takes it out again before
  // the window goes.
  struct InWindow {
    InWindow(VXMSkiaView* v, QWidget* window, QLayout* layout) : view(v) {
      view->setParent(window);
      layout->addWidget(view);
    }
    // A parent widget deletes its children, while the view belongs to the fixture. An InWindow
    // must therefore be declared after its window: locals are destroyed in reverse order, so the
    // view is detached before the window can delete it.
    ~InWindow() { view->setParent(nullptr); }
    VXMSkiaView* view;
  };
  std::vector<std::string> calls;
  std::string loaded;
};

using Calls = std::vector<std::string>;

TEST_F(CanvasKeysViewTest, ZoomChordsSetActualSizeOrStep) {
  // Starts away from 100, so that reaching exactly 100 below shows the zoom being set and not left
  // alone.
  view->setZoomPercent(50);
  press(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_NEAR(view->zoomPercent(), 100, 1e-6) << "Ctrl-= sets 100 %";
  press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  const double in = view->zoomPercent();
  EXPECT_GT(in, 100) << "Shift-Ctrl-= zooms in";
  press(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_LT(view->zoomPercent(), in);
  press(Qt::Key_0, Qt::ControlModifier);
  EXPECT_NEAR(view->zoomPercent(), 100, 1e-6);
  // Zooming is done inside the view: none of the four chords reaches a callback.
  EXPECT_TRUE(take().empty());
  // A chord the canvas has no row for goes to the menus' router; unset, it
  // takes nothing and the override is left for the menus.
  EXPECT_FALSE(claims(Qt::Key_K, Qt::ControlModifier));
  int routed = 0;
  // The router is reached through the class, not through this view, and the lambda holds a
  // reference to a local. It has to be cleared before the test returns, or a later chord would
  // call into a dead variable.
  VXMSkiaView::menuChordRouter() = [&](const QKeyEvent&) { return ++routed, true; };
  press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(routed, 1) << "one chord is performed once";
  VXMSkiaView::menuChordRouter() = nullptr;
  // With the router cleared again, these two can only come from the view's own chords, which go
  // out through sendAction.
  press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  press(Qt::Key_T, Qt::ControlModifier | Qt::MetaModifier);
  EXPECT_EQ(take(), (Calls{"send:x_ungroup", "send:x_toggle_show_transparency"}));
}

TEST_F(CanvasKeysViewTest, UndoChordLeavesAFocusedLineEditItsOwnUndo) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  layout->addWidget(field);
  InWindow in(view.get(), &window, layout);
  window.show();
  field->setFocus();
  QTest::keyClicks(field, "ab");
  ASSERT_EQ(field->text(), "ab");
  // Asked by a chord while the field has the focus, the canvas declines.
  QKeyEvent z(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
  // Calls the handler directly with the field focused. Returning false leaves the chord to the
  // field, and the same event object is tried again once the focus has moved.
  EXPECT_FALSE(view->performKeyEquivalent(&z));
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(field->text(), "ab") << "the field undid its typing";
  EXPECT_TRUE(take().empty()) << "the document was not asked to undo";
  // With the focus elsewhere the same chord is the document's undo.
  field->clearFocus();
  view->setFocus();
  EXPECT_TRUE(view->performKeyEquivalent(&z));
  EXPECT_EQ(take(), Calls{"undo"});
}

TEST_F(CanvasKeysViewTest, ArrowsNudgeDuplicateRotateOrTrack) {
  // A single text changes what Alt-arrow means: Left gives tracking -20 and Down gives leading 2.
  // Adding Shift brings back the duplicate, at 10 to the right.
  select({"t1"});
  press(Qt::Key_Left, Qt::AltModifier);
  press(Qt::Key_Down, Qt::AltModifier);
  press(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(take(), (Calls{"tracking:-20", "leading:2", "dup:10,0"}))
      << "Option on one text tracks or leads, never duplicates; with Shift it duplicates by 10";
  select({"r1"});
  // The y axis points down, so Up gives -10. For the turns, Left is positive and Right negative,
  // and Shift makes the step 5 instead of 1. The messages use Mac key names, where Qt reports
  // Option as AltModifier and Control as MetaModifier.
  press(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
  press(Qt::Key_Left, Qt::MetaModifier);
  press(Qt::Key_Right, Qt::MetaModifier | Qt::ShiftModifier);
  press(Qt::Key_Right, Qt::ShiftModifier);
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(take(), (Calls{"dup:0,-10", "rotate:1", "rotate:-5", "nudge:1,1,0", "send:x_bring_forward"}));
  select({"r1", "r2"});
  press(Qt::Key_Left, Qt::MetaModifier);
  EXPECT_TRUE(take().empty()) << "Control-arrow rotates only one element";
  EXPECT_EQ(*model->serializeMasterForSave(), loaded) << "the keys only report";
}

TEST_F(CanvasKeysViewTest, LettersPickToolsAndModifiedLettersDoNothing) {
  EXPECT_TRUE(claims(Qt::Key_V)) << "a letter is claimed before the menus";
  EXPECT_TRUE(claims(Qt::Key_Left, Qt::AltModifier));
  // J has no tool, which shows that claiming depends on the key and is not simply true for
  // letters.
  EXPECT_FALSE(claims(Qt::Key_J));
  press(Qt::Key_V);
  press(Qt::Key_P);
  press(Qt::Key_7);
  press(Qt::Key_O, Qt::ShiftModifier);  // cycles, no callback set
  press(Qt::Key_X);
  // Shift does not stop Plus from picking its tool, while Alt on V and Meta on P below do stop
  // theirs. Nine presses therefore leave five entries.
  press(Qt::Key_Plus, Qt::ShiftModifier);
  press(Qt::Key_V, Qt::AltModifier);
  press(Qt::Key_P, Qt::MetaModifier);
  press(Qt::Key_J);
  EXPECT_EQ(take(), (Calls{"tool:select", "tool:path", "tool:text", "action:paint:switch", "tool:addanchor"}));
}

TEST_F(CanvasKeysViewTest, ReturnDeselectsAndTabReachesTheFocusChain) {
  select({"r1"});
  // Makes sure something is selected, since otherwise the empty selection after Return would prove
  // nothing.
  ASSERT_EQ(view->scene()->selection().size(), 1u);
  press(Qt::Key_Return);
  EXPECT_TRUE(view->scene()->selection().empty());

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  view->setFocusPolicy(Qt::StrongFocus);
  // The view joins the window before the line edit is created, which puts the line edit after it
  // in the focus chain. Swapping the two would change where Tab leads.
  InWindow in(view.get(), &window, layout);
  auto* next = new QLineEdit(&window);
  layout->addWidget(next);
  window.show();
  window.activateWindow();
  // A widget has the focus only while its window is active, so setFocus() has to wait for
  // activation or the check after it could fail on a slow desktop.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  view->setFocus();
  ASSERT_TRUE(view->hasFocus());
  QTest::keyClick(view.get(), Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
}

TEST_F(CanvasKeysViewTest, EscapeEndsThePenPathAndKeepsTheScissorLock) {
  std::vector<std::string> paths;
  view->onNativeCreatePath = [&](const std::string& d, bool) { paths.push_back(d); };
  view->setActiveTool("path");
  // The lock is filled by hand, without using the scissors, so that both states exist at once and
  // the order in which Escape clears them can be seen.
  view->scissorLockNodes = {view->findMasterElementById("r1")};
  click(at(10, 100));
  click(at(60, 120));
  press(Qt::Key_Escape);
  EXPECT_EQ(paths.size(), 1u);
  EXPECT_FALSE(view->penActive);
  EXPECT_EQ(view->scissorLockNodes.size(), 1u) << "the pen's Escape leaves the lock";
  press(Qt::Key_Escape);
  EXPECT_TRUE(view->scissorLockNodes.empty()) << "the next Escape releases it";
}

TEST_F(CanvasKeysViewTest, PenUndoTakesAnchorsAndRedoWaits) {
  view->setActiveTool("path");
  for (double x : {10.0, 60.0, 110.0}) click(at(x, 100));
  ASSERT_EQ(view->penAnchors.size(), 3u);
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view->penAnchors.size(), 2u);
  // Redo neither brings back the anchor just taken nor reaches the document while the pen still
  // holds some. The anchors go 3, 2, 2 and then, with the two undos below, 1 and 0.
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(view->penAnchors.size(), 2u);
  view->undo();
  view->undo();
  EXPECT_TRUE(view->penAnchors.empty());
  EXPECT_FALSE(view->penActive) << "undoing the first anchor ends the pen";
  EXPECT_TRUE(take().empty()) << "no document undo or redo while the pen held anchors";
  // The pen is now empty, so the same calls pass through to the document's callbacks.
  view->undo();
  view->redo();
  EXPECT_EQ(take(), (Calls{"undo", "redo"}));
}

TEST_F(CanvasKeysViewTest, UndoDuringALivePreviewDropsThePreviewFirst) {
  // One real step: a Scale of r1.
  select({"r1"});
  // Sets up by hand the state a pointer drag would: the original transforms are captured before
  // anything moves, the base box is r1's (20 to 80 across, 20 to 60 down), and the grab point lies
  // on its right edge. Moving to 140 pulls that edge 60 to the right.
  view->captureOrigTransforms();
  view->gestureBaseBox = view->gestureBaseInk = {20, 20, 80, 60};
  view->downWorld = {80, 40};
  view->resizeDir = "e";
  view->resizing = true;
  view->updateResizeToWorld(140, 40, false, false);
  view->finishResize();
  ASSERT_EQ(model->undoLabel(), "Scale");
  const std::string scaled = *model->serializeMasterForSave();
  // A live preview of the text, then Undo.
  select({"t1"});
  view->captureOrigTransforms();
  view->gestureBaseBox = view->gestureBaseInk = {200, 30, 230, 55};
  view->downWorld = {230, 40};
  view->resizeDir = "e";
  view->resizing = true;
  // No finishResize() follows, so the preview stays open for the undo to deal with.
  view->updateResizeToWorld(260, 40, false, false);
  ASSERT_TRUE(view->previewOpen());
  // Starts as true so that the check below also fails if the undo callback is never called.
  bool previewAtUndo = true;
  std::string textAtUndo;
  // Replaces the fixture's callback, so nothing is logged here. The state is sampled before
  // model->undo() runs, which is the only moment that shows whether the preview was already gone.
  view->onDocumentUndo = [&] {
    previewAtUndo = view->previewOpen();
    textAtUndo = *model->serializeMasterForSave();
    model->undo();
  };
  view->undo();
  EXPECT_FALSE(previewAtUndo);
  EXPECT_EQ(textAtUndo, scaled) << "the preview was rolled back before the document's undo";
  EXPECT_EQ(*model->serializeMasterForSave(), loaded) << "then the Scale was undone";
  // The gesture was opened by hand and not finished, so its flag is lowered by hand too.
  view->resizing = false;
}

TEST_F(CanvasKeysViewTest, PasteIsEnabledForTheFormatsItAccepts) {
  QClipboard* cb = QGuiApplication::clipboard();
  QAction paste("Paste");
  // The action is recognized by its object name, not by its visible title.
  paste.setObjectName("paste:");
  auto offer = [&](const char* mime, const QByteArray& bytes) {
    auto* d = new QMimeData;
    d->setData(mime, bytes);
    // The clipboard takes ownership of the mime data, so it is not deleted here. Each offer
    // replaces the one before.
    cb->setMimeData(d);
    return view->validateMenuItem(&paste);
  };
  // Text and SVG formats are judged by content: plain words and "not markup" are refused, as is an
  // empty element list. The image and PDF rows hold only a few leading bytes, so being enabled
  // there cannot depend on decoding them.
  const struct {
    const char* mime;
    QByteArray bytes;
    bool enabled;
  } cases[] = {
      {"text/plain", "just words", false},
      {"text/plain", "<svg xmlns='http://www.w3.org/2000/svg'/>", true},
      {"com.vexmira.svg-elements", "<rect/>", true},
      {"com.vexmira.svg-elements", "", false},
      {"public.svg-image", "<svg/>", true},
      {"public.svg-image", "not markup", false},
      {"image/png", "\x89PNG", true},
      {"image/tiff", "II*", true},
      {"com.adobe.pdf", "%PDF", true},
      {"public.pdf", "%PDF", true},
      {"com.quirnelpro.pdf-objects", "x", true},
      {"image/gif", "GIF89a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(offer(c.mime, c.bytes), c.enabled) << c.mime << " " << c.bytes.toStdString();
  // Each answer is kept until the clipboard changes.
  offer("image/png", "\x89PNG");
  EXPECT_TRUE(view->validateMenuItem(&paste));
  cb->clear();
  // Fails if the kept answer for the PNG outlives the clipboard's change.
  EXPECT_FALSE(view->validateMenuItem(&paste));
}

TEST_F(CanvasKeysViewTest, EditMenuActionsReachTheCanvas) {
  QAction copy("Copy"), del("Delete"), undo("Undo"), zoom("Actual Size");
  copy.setObjectName("copy:");
  del.setObjectName("delete:");
  undo.setObjectName("undo:");
  zoom.setObjectName("x_actual_size");
  EXPECT_FALSE(view->validateMenuItem(&copy)) << "nothing selected";
  EXPECT_TRUE(view->validateMenuItem(&undo));
  select({"r1"});
  EXPECT_TRUE(view->validateMenuItem(&copy));
  EXPECT_TRUE(view->validateMenuItem(&del));
  for (QAction* a : {&copy, &del}) EXPECT_TRUE(view->performMenuAction(a->objectName().toStdString(), a));
  EXPECT_EQ(take(), (Calls{"action:copy", "action:delete"}));
  view->setZoomPercent(40);
  EXPECT_TRUE(view->performMenuAction("x_actual_size"));
  EXPECT_NEAR(view->zoomPercent(), 100, 1e-6);
  // The two answers differ for an unknown action: performing it returns false, so that another
  // handler can have it, while validating it returns true.
  EXPECT_FALSE(view->performMenuAction("saveDocument:"));
  QAction other("Save");
  other.setObjectName("saveDocument:");
  EXPECT_TRUE(view->validateMenuItem(&other)) << "actions the canvas does not know stay enabled";
  // Without a scene every listed action is off.
  VXMSkiaView bare;
  EXPECT_FALSE(bare.validateMenuItem(&undo));
  EXPECT_FALSE(bare.validateMenuItem(&zoom));
}

TEST_F(CanvasKeysViewTest, TheCanvasMenuItemsAndTheirEnabling) {
  // Builds the menu anew on each call, so the flags reflect the selection and validator of that
  // moment. The vector keeps the order of the titles, which the map would lose.
  auto items = [&] {
    std::map<std::string, bool> enabled;
    std::vector<std::string> titles;
    for (QAction* a : view->buildCanvasContextMenu()->actions()) {
      if (a->isSeparator()) continue;
      titles.push_back(a->text().toStdString());
      enabled[a->text().toStdString()] = a->isEnabled();
    }
    return std::pair{titles, enabled};
  };
  auto [titles, nothing] = items();
  EXPECT_EQ(titles, (std::vector<std::string>{"Cut", "Copy", "Paste", "Delete", "Group", "Ungroup", "Bring to Front",
                                              "Bring Forward", "Send Backward", "Send to Back", "Transparency",
                                              "Reset Pivot", "Reset Transformation", "Fit Frame to Text"}));
  // Paste follows the clipboard rather than the selection, and the clipboard is shared with the
  // rest of the desktop, so its state is not checked.
  for (const auto& [title, on] : nothing)
    if (title != "Paste") { EXPECT_FALSE(on) << title << " with nothing selected"; }

  select({"r1"});
  auto [t1, shape] = items();
  EXPECT_TRUE(shape["Copy"] && shape["Group"] && shape["Bring Forward"] && shape["Bring to Front"] &&
              shape["Send to Back"]);
  EXPECT_FALSE(shape["Ungroup"] || shape["Reset Transformation"] || shape["Fit Frame to Text"]);
  EXPECT_FALSE(shape["Reset Pivot"] || shape["Transparency"]) << "never carried out by the canvas";
  // With the menus' validation installed, the items that send a menu action follow it.
  view->validateAction = [](const std::string& action) { return action == "x_send_to_back"; };
  auto [t2, validated] = items();
  EXPECT_TRUE(validated["Send to Back"]);
  EXPECT_FALSE(validated["Bring to Front"] || validated["Bring Forward"] || validated["Group"]);
  EXPECT_TRUE(validated["Copy"]) << "the canvas's own commands keep its rule";
  view->validateAction = nullptr;

  select({"link1"});
  EXPECT_TRUE(items().second["Ungroup"]) << "a link counts as a group";
  // The rotation is on the text that names this frame as its shape; the frame itself has no
  // transform. The item must look through to that text.
  select({"frame"});
  EXPECT_TRUE(items().second["Reset Transformation"]) << "the frame's text is rotated";
  select({"area2"});
  EXPECT_TRUE(items().second["Fit Frame to Text"]) << "one area text that can be fitted";

  // Carrying out: Group and the arrange items go up the chain, Copy to the engine.
  select({"r1", "r2"});
  // Actions fire in the menu's order, not in the order of this condition, so Copy is logged before
  // Group.
  for (QAction* a : view->buildCanvasContextMenu()->actions())
    if (a->text() == "Group" || a->text() == "Copy" || a->text() == "Bring to Front" || a->text() == "Send Backward")
      a->trigger();
  EXPECT_EQ(take(), (Calls{"action:copy", "send:x_group", "send:x_bring_to_front", "send:x_send_backward"}));
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);

  // A right-click on a drawing pops the menu up.
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(100, 100), view->mapToGlobal(QPoint(100, 100)));
  QCoreApplication::sendEvent(view.get(), &right);
  EXPECT_TRUE(right.isAccepted());
  QMenu* shown = nullptr;
  // The title alone could also match a menu built earlier in this test, so the visible one is
  // taken. That it is visible after sendEvent() returns also shows that opening the menu does not
  // block.
  for (QMenu* m : view->findChildren<QMenu*>())
    if (m->title() == "Canvas" && m->isVisible()) shown = m;
  ASSERT_TRUE(shown);
  shown->close();
}

}  // namespace

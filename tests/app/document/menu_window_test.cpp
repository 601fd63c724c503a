// The main menu as a launch patches it, used on documents in their windows:
// Edit ▸ Paste In Front by its item and by Ctrl+F, Object ▸ Lock and Unlock
// All, Object ▸ Group, View ▸ Show Rulers, View ▸ Page Display over every
// open window, View ▸ Guides ▸ Lock Guides over every canvas, and plain
// typing into a palette's field beside a menu chord.
// Each edit is checked in the saved file.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "app/menus/chord_router.h"
#include "app/menus/menu_targets.h"
#include "app/palettes/palette_window_manager.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/ruler_container.h"
#include "document_window_util.h"
#include "gfx/surface.h"
#include "platform/qt/user_defaults.h"

namespace {

using namespace docwin;

// The start tag of the first element named `tag` in the text ("" when none).
std::string startTag(const std::string& text, const std::string& tag, size_t from = 0) {
  const size_t at = text.find("<" + tag, from);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('>', at) - at);
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---- Edit ▸ Paste In Front ----------------------------------------------------------------

TEST(MenuWindow, PasteInFrontByItsItemAndByCtrlFIsOneStepThatUndoTakesBack) {
  struct Road {
    const char* what;
    bool chord;
  } const roads[] = {{"Edit ▸ Paste In Front", false}, {"Ctrl+F on the canvas", true}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    OpenWindow w("drawing.svg", kDrawing);
    ASSERT_TRUE(w.doc);
    std::shared_ptr<VXMSkiaEngine> engine = w.doc->doc_gui->current_skia_engine();
    VXMSkiaModel* model = engine->skia_model();
    const VXMStrings all = model->masterSelectAllNids(std::nullopt);
    ASSERT_EQ(all.size(), 2u);
    // The circle goes on the clipboard as SVG elements; then the rectangle is selected.
    engine->onApplySelectionNids({all[1]});
    settle();
    engine->copySelection({});
    settle();
    engine->onApplySelectionNids({all[0]});
    settle();

    const int64_t before = model->undoCursor();
    if (road.chord) {
      w.canvas()->setFocus();
      const int sent = menu().chordsSent();
      QTest::keyClick(w.canvas(), Qt::Key_F, Qt::ControlModifier);
      settle();
      EXPECT_EQ(menu().chordsSent(), sent + 1) << "the main menu dispatched the chord";
    } else {
      w.choose({"Edit", "Paste In Front"});
    }
    EXPECT_EQ(model->undoCursor(), before + 1) << "one step";
    EXPECT_EQ(model->undoLabel(), "Paste in Front");
    w.choose({"File", "Save…"});
    const std::string saved = slurp(w.file);
    EXPECT_EQ(count(saved, "<circle"), 2u) << "the pasted circle is saved: " << saved;
    EXPECT_EQ(count(saved, "<rect"), 1u) << saved;

    if (!engineUndoes()) GTEST_SKIP() << "the drawing engine does not undo yet";
    w.choose({"Edit", "Undo"});
    w.choose({"File", "Save…"});
    EXPECT_EQ(slurp(w.file), kDrawing) << "undo and save give the original bytes back";
  }
}

// ---- the Object menu ----------------------------------------------------------------------

TEST(MenuWindow, LockAndUnlockAllChangeTheSavedFile) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMSkiaEngine> engine = w.doc->doc_gui->current_skia_engine();
  const VXMStrings all = engine->skia_model()->masterSelectAllNids(std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  ASSERT_TRUE(engine->onApplySelectionNids);
  engine->onApplySelectionNids({all[0]});  // the rectangle, as the engine selects it
  settle();
  ASSERT_EQ(w.canvas()->selection().size(), 1u);

  w.choose({"Object", "Lock"});
  w.choose({"File", "Save…"});
  std::string saved = slurp(w.file);
  EXPECT_NE(startTag(saved, "rect").find("se:locked=\"1\""), std::string::npos) << saved;
  EXPECT_EQ(startTag(saved, "circle").find("se:locked"), std::string::npos) << "only the selection: " << saved;

  w.choose({"Object", "Unlock All"});
  w.choose({"File", "Save…"});
  saved = slurp(w.file);
  EXPECT_EQ(saved.find("se:locked"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<rect"), std::string::npos) << saved;
}

TEST(MenuWindow, GroupActsOnTheDrawingAsOneStep) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  VXMSkiaModel* model = w.doc->doc_gui->current_skia_engine()->skia_model();
  w.choose({"Edit", "Select All"});
  ASSERT_EQ(w.canvas()->selection().size(), 2u) << "Edit ▸ Select All selects the drawing's elements";
  const int64_t before = model->undoCursor();
  w.choose({"Object", "Group"});
  EXPECT_EQ(model->undoCursor(), before + 1);
  w.choose({"File", "Save…"});
  const std::string saved = slurp(w.file);
  const size_t group = saved.find("<g");
  ASSERT_NE(group, std::string::npos) << saved;
  EXPECT_LT(group, saved.find("<rect")) << saved;
  EXPECT_LT(saved.find("<circle"), saved.find("</g>")) << saved;
}

// The Undo item names the last step of the document whose window is in front:
// a second window that has no steps shows a plain "Undo" however recently the
// first one's title was set, and the first shows its own again when it comes back.
TEST(MenuWindow, TheUndoItemNamesTheStepOfTheWindowInFront) {
  OpenWindow drawing("drawing.svg", kDrawing);
  ASSERT_TRUE(drawing.doc);
  drawing.choose({"Edit", "Select All"});
  drawing.choose({"Object", "Group"});
  ctltest::advance(0.25);  // the titles follow the undo stack after a short pause
  settle();
  QAction* undo = menu().item("undo:");
  QMenu* edit = menu().menu("Edit");
  ASSERT_TRUE(undo && edit);
  auto shownTitle = [&] {
    Q_EMIT edit->aboutToShow();
    return vxmItemTitle(undo).toStdString();
  };
  ASSERT_EQ(shownTitle(), "Undo Group Elements");

  OpenWindow pdf("pages.pdf", one_page_pdf());
  ASSERT_TRUE(pdf.doc);
  pdf.activate();
  settle();
  EXPECT_EQ(shownTitle(), "Undo") << "the PDF in front has no step to undo";
  EXPECT_FALSE(undo->isEnabled());
  // A late title refresh of the window behind changes nothing in front.
  drawing.doc->doc_gui->applyUndoRedoMenuTitles("Group Elements", "");
  EXPECT_EQ(shownTitle(), "Undo");

  drawing.activate();
  settle();
  EXPECT_EQ(shownTitle(), "Undo Group Elements");
  EXPECT_TRUE(undo->isEnabled());
  drawing.doc->doc_gui->applyUndoRedoMenuTitles("", "");
}

// A shape drawn with the rectangle tool is selected at once, with its handles,
// and the canvas's context menu arranges it as Object ▸ Arrange does: the two
// menus enable the same items from one validation.
TEST(MenuWindow, ANewShapeIsSelectedWithItsHandlesAndBothMenusArrangeIt) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  w.activate();
  VXMUndoGatedCanvasView* canvas = w.canvas();
  VXMSkiaModel* model = w.doc->doc_gui->current_skia_engine()->skia_model();
  w.doc->doc_gui->ensureToolAvailable(vxm_tool::tool_rect);
  settle();
  auto at = [canvas](double x, double y) {
    const gfx::Point d = canvas->cameraMatrix().mapPoint({x, y});
    return QPointF(d.x / canvas->backingScale(), d.y / canvas->backingScale());
  };
  auto mouse = [canvas](QEvent::Type type, QPointF p) {
    static quint64 clock = 2'000'000'000;
    clock += 50;
    const bool release = type == QEvent::MouseButtonRelease;
    QMouseEvent e(type, p, canvas->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  release ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    e.setTimestamp(clock);
    QCoreApplication::sendEvent(canvas, &e);
  };
  mouse(QEvent::MouseButtonPress, at(20, 200));
  mouse(QEvent::MouseMove, at(60, 240));
  mouse(QEvent::MouseMove, at(100, 280));
  mouse(QEvent::MouseButtonRelease, at(100, 280));
  settle();
  ctltest::advance(0.3);
  settle();
  const std::string drawn = drawingText(w);
  ASSERT_EQ(count(drawn, "<rect"), 2u) << drawn;
  ASSERT_EQ(canvas->selection().size(), 1u) << "the new rectangle is selected";
  const VXMStrings made = model->masterSelectionNids();
  EXPECT_EQ(made.size(), 1u);
  // Its handles: the pixels around the box's corner change when it is deselected.
  auto corner = [canvas] {
    canvas->renderNow();
    std::vector<uint32_t> px;
    const gfx::Point d = canvas->cameraMatrix().mapPoint({100, 280});
    gfx::Surface* frame = canvas->frameSurface();
    if (!frame) return px;
    for (int y = int(d.y) - 4; y <= int(d.y) + 4; ++y)
      for (int x = int(d.x) - 4; x <= int(d.x) + 4; ++x) px.push_back(frame->getPixel(x, y));
    return px;
  };
  const std::vector<uint32_t> selected = corner();
  ASSERT_FALSE(selected.empty());
  canvas->applySelectionNids({});
  settle();
  EXPECT_NE(corner(), selected) << "the new rectangle showed its handles";
  canvas->applySelectionNids(made);
  settle();

  // Object ▸ Arrange and the context menu agree on every arrange item.
  const struct {
    const char* menuTitle;
    const char* contextTitle;
  } arrange[] = {{"Bring To Front", "Bring to Front"},
                 {"Bring Forward", "Bring Forward"},
                 {"Send Backward", "Send Backward"},
                 {"Send To Back", "Send to Back"}};
  std::unique_ptr<QMenu> context(canvas->buildCanvasContextMenu());
  for (const auto& a : arrange) {
    SCOPED_TRACE(a.menuTitle);
    QAction* item = menuItem({"Object", "Arrange", a.menuTitle});
    ASSERT_TRUE(item);
    VXMResponderChain::validate(item);
    QAction* ctx = nullptr;
    for (QAction* c : context->actions())
      if (c->text() == a.contextTitle) ctx = c;
    ASSERT_TRUE(ctx);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(ctx->isEnabled(), item->isEnabled()) << "the context menu agrees with Object ▸ Arrange";
  }
  // The context menu's Send to Back moves the new rectangle behind the first.
  const int64_t before = model->undoCursor();
  for (QAction* c : context->actions())
    if (c->text() == "Send to Back") c->trigger();
  settle();
  EXPECT_EQ(model->undoCursor(), before + 1);
  const std::string sent = drawingText(w);
  EXPECT_LT(sent.find("id=\"svg_1\""), sent.find("id=\"a\"")) << "the new rectangle is at the back: " << sent;
}

// ---- the canvas's keys and menus -----------------------------------------------------------

// Edit ▸ Copy and Delete reach the focused canvas through the chain, the
// canvas's Delete key and Ctrl+Z act on the drawing, and the canvas's
// context menu groups through the responder chain: each one step.
TEST(MenuWindow, TheCanvasKeysEditItemsAndContextMenuActOnTheDrawing) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMSkiaEngine> engine = w.doc->doc_gui->current_skia_engine();
  VXMSkiaModel* model = engine->skia_model();
  const VXMStrings all = model->masterSelectAllNids(std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  w.activate();
  w.canvas()->setFocus();
  engine->onApplySelectionNids({all[1]});  // the circle
  settle();
  QGuiApplication::clipboard()->clear();
  w.choose({"Edit", "Copy"});
  EXPECT_TRUE(VXMSkiaView::vxmPasteboardHasSVG()) << "the engine copied the circle as drawing elements";

  const int64_t before = model->undoCursor();
  QTest::keyClick(w.canvas(), Qt::Key_Delete);
  settle();
  EXPECT_EQ(model->undoCursor(), before + 1) << "Delete on the canvas is one step";
  w.choose({"File", "Save…"});
  EXPECT_EQ(count(slurp(w.file), "<circle"), 0u);
  if (engineUndoes()) {
    QTest::keyClick(w.canvas(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(model->undoCursor(), before) << "Ctrl+Z on the canvas undoes it";
    w.choose({"File", "Save…"});
    EXPECT_EQ(slurp(w.file), kDrawing) << "undo and save give the original bytes back";
  }

  w.choose({"Edit", "Select All"});
  ASSERT_EQ(w.canvas()->selection().size(), 2u);
  const int64_t grouped = model->undoCursor();
  QAction* group = nullptr;
  for (QAction* a : w.canvas()->buildCanvasContextMenu()->actions())
    if (a->text() == "Group") group = a;
  ASSERT_TRUE(group);
  ASSERT_TRUE(group->isEnabled());
  group->trigger();
  settle();
  EXPECT_EQ(model->undoCursor(), grouped + 1);
  w.choose({"File", "Save…"});
  const std::string saved = slurp(w.file);
  ASSERT_NE(saved.find("<g"), std::string::npos) << saved;
  EXPECT_LT(saved.find("<g"), saved.find("<rect")) << saved;
}

// ---- the View menu ------------------------------------------------------------------------

TEST(MenuWindow, ShowRulersCollapsesAndRestoresTheRulersAndTheChoiceIsStored) {
  vxm::KDPrefUIObj& prefs = vxm::KDPrefUIObj::shared();
  const vxm::KDSettings saved = prefs.settings();
  vxm::KDSettings shown = saved;
  shown.view_rulers = true;
  prefs.setSettings(shown);
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  VXMGPURulerContainerView* container = w.doc->viewController()->skia_container();
  ASSERT_TRUE(container && container->rulersVisible());
  const QRect withRulers = w.canvas()->geometry();
  ASSERT_GT(withRulers.x(), 0) << "the rulers take the container's left and top edges";

  // What a later run reads: a new holder over the same store file.
  auto storedRulers = [] {
    const std::string path = platform::UserDefaults::standard().path();
    EXPECT_FALSE(path.empty());
    platform::UserDefaults store(path);
    vxm::KDPrefUIObj holder(store);
    holder.load_pref();
    return holder.settings().view_rulers;
  };
  w.choose({"View", "Hide Rulers"});
  EXPECT_FALSE(container->rulersVisible());
  EXPECT_EQ(w.canvas()->geometry(), container->rect()) << "the canvas takes the whole container";
  EXPECT_FALSE(storedRulers());

  w.choose({"View", "Show Rulers"});
  EXPECT_TRUE(container->rulersVisible());
  EXPECT_EQ(w.canvas()->geometry(), withRulers);
  EXPECT_TRUE(storedRulers());
  prefs.setSettings(saved);
}

TEST(MenuWindow, PageDisplayReachesTheCanvasOfEveryOpenWindow) {
  // Page display is a paged document's setting: a drawing's engine does not page.
  {
    OpenWindow drawing("drawing.svg", kDrawing);
    ASSERT_TRUE(drawing.doc);
    drawing.activate();
    QAction* single = menuItem({"View", "Page Display", "Single Page"});
    ASSERT_TRUE(single);
    VXMResponderChain::validate(single);
    EXPECT_FALSE(single->isEnabled());
  }
  OpenWindow first("first.pdf", one_page_pdf());
  OpenWindow second("second.pdf", one_page_pdf());
  ASSERT_TRUE(first.doc && second.doc);
  first.activate();  // the second window stays open behind it
  QAction* single = menuItem({"View", "Page Display", "Single Page"});
  QAction* facing = menuItem({"View", "Page Display", "Continuous - Facing"});
  ASSERT_TRUE(single && facing);

  // Chosen through the menu: the PDF engine pages the document.
  first.choose({"View", "Page Display", "Single Page"});
  EXPECT_TRUE(first.canvas()->singlePageActive());
  EXPECT_TRUE(second.canvas()->singlePageActive()) << "the window behind too";
  VXMResponderChain::validate(single);
  EXPECT_TRUE(single->isChecked());

  first.choose({"View", "Page Display", "Continuous - Facing"});
  EXPECT_FALSE(first.canvas()->singlePageActive());
  EXPECT_FALSE(second.canvas()->singlePageActive());
  VXMResponderChain::validate(facing);
  VXMResponderChain::validate(single);
  EXPECT_TRUE(facing->isChecked());
  EXPECT_FALSE(single->isChecked());
  // The setting is the application's: later windows would open facing.
  platform::UserDefaults::standard().remove("VXMPdfPageDisplay");
}

// ---- View ▸ Guides ▸ Lock Guides ----------------------------------------------------------

const char* const kLockGuidesDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300" width="400" height="300">)"
    R"(<rect id="box" x="20" y="30" width="100" height="50" fill="#f00"/>)"
    R"(<g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title>)"
    R"(<line id="g1" data-vxm-guide="v" x1="200" y1="-100000" x2="200" y2="100300"/></g></svg>)";

// Whether the canvas picks the drawing's guide at a point on it.
bool lockGuidesPickable(const OpenWindow& w) {
  VXMSkiaView* c = w.canvas();
  const gfx::Point d = c->cameraMatrix().mapPoint({200, 150});
  return c->guideHitAtView({d.x / c->backingScale(), d.y / c->backingScale()}, nullptr, nullptr, nullptr);
}

TEST(MenuWindow, LockGuidesMakesGuidesInertOnEveryCanvasAndIsRemembered) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.remove("vxm_lock_guides");
  OpenWindow first("first.svg", kLockGuidesDrawing);
  OpenWindow second("second.svg", kLockGuidesDrawing);
  ASSERT_TRUE(first.doc && second.doc);
  first.activate();  // the second window stays open behind it
  ASSERT_TRUE(lockGuidesPickable(first) && lockGuidesPickable(second));
  const std::string before = drawingText(first);

  QAction* lock = menuItem({"View", "Guides", "Lock Guides"});
  ASSERT_TRUE(lock);
  EXPECT_TRUE(lock->isEnabled());
  EXPECT_FALSE(lock->isChecked());
  lock->trigger();
  settle();
  EXPECT_EQ(defaults.boolean("vxm_lock_guides"), std::optional<bool>(true));
  EXPECT_EQ(vxmItemTitle(lock), "Unlock Guides");
  EXPECT_TRUE(lock->isChecked());
  EXPECT_FALSE(lockGuidesPickable(first));
  EXPECT_FALSE(lockGuidesPickable(second)) << "the window behind too";
  EXPECT_EQ(drawingText(first), before) << "locking leaves the document as it was";
  EXPECT_FALSE(first.doc->isDocumentEdited());
  {
    OpenWindow later("later.svg", kLockGuidesDrawing);
    ASSERT_TRUE(later.doc);
    EXPECT_FALSE(lockGuidesPickable(later)) << "a window opened later starts locked";
  }

  // Opening the menu titles the item plainly again, checked while locked.
  first.activate();
  lock = menuItem({"View", "Guides", "Lock Guides"});
  ASSERT_TRUE(lock);
  EXPECT_TRUE(lock->isChecked());
  lock->trigger();
  settle();
  EXPECT_EQ(defaults.boolean("vxm_lock_guides"), std::optional<bool>(false));
  EXPECT_EQ(vxmItemTitle(lock), "Lock Guides");
  EXPECT_FALSE(lock->isChecked());
  EXPECT_TRUE(lockGuidesPickable(first) && lockGuidesPickable(second));
  defaults.remove("vxm_lock_guides");
}

// ---- typing beside the menu's chords --------------------------------------------------------

// A responder answering the test's two items and recording what they send.
struct Recorder : VXMResponder {
  std::vector<std::string> performed;
  bool respondsToAction(std::string_view a) const override { return a == "x_test_plain_j" || a == "x_test_ctrl_a"; }
  void performAction(std::string_view a, QObject*) override { performed.emplace_back(a); }
  bool validateMenuItem(QAction*) override { return true; }
};

TEST(MenuWindow, TypingIntoAPalettesFieldBeatsAPlainChordAndCtrlFiresIt) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  namespace P = vxm::palettes;
  platform::UserDefaults paletteStore("");
  auto manager = std::make_shared<P::PaletteWindowManager>(paletteStore);
  manager->setScreensForTesting({QRectF(0, 25, 1440, 875)});
  P::PaletteWindowManager::registerBody("Debug", [](P::PaletteWindowManager&) {
    auto* body = new QWidget;
    auto* field = new QLineEdit(body);
    field->setObjectName("field");
    (new QVBoxLayout(body))->addWidget(field);
    return body;
  });
  VXMPaletteManager::setShared(manager);
  manager->setActiveDoc(w.doc->doc_gui);

  // Two items the test adds to Edit: a plain "j" (a key the canvas does not
  // take for itself) and Ctrl+Alt+A, a chord no other item has.
  const QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a");
  ASSERT_EQ(vxmFindChordItem(menu().root(), vxmPressedChord(ctrlA)), nullptr);
  Recorder recorder;
  QMenu* edit = menu().menu("Edit");
  QAction* plain = vxmInsertItem(edit, -1, vxmMakeItem("Plain J", "x_test_plain_j", "j", 0, &recorder));
  QAction* ctrl =
      vxmInsertItem(edit, -1, vxmMakeItem("Ctrl Alt A", "x_test_ctrl_a", "a", VXMKeyMod::command | VXMKeyMod::option,
                                          &recorder));

  manager->setPaletteVisible("Debug", w.doc->windowController(), QRect());
  settle();
  P::VXMPalettePanel* panel = manager->existingPanel("Debug");
  ASSERT_TRUE(panel && panel->isVisible());
  auto* field = panel->findChild<QLineEdit*>("field");
  ASSERT_TRUE(field);
  field->setFocus();
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 30000));
  settle();
  ASSERT_EQ(QApplication::focusWidget(), field) << "a palette keeps the keyboard while its field is edited";

  QTest::keyClick(field, Qt::Key_J);
  settle();
  EXPECT_EQ(field->text(), "j");
  EXPECT_TRUE(recorder.performed.empty()) << "plain typing reaches the field, not the item with the plain chord";

  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  settle();
  EXPECT_EQ(recorder.performed, std::vector<std::string>{"x_test_ctrl_a"}) << "with Ctrl held the chord fires";
  EXPECT_EQ(field->text(), "j");

  // On the canvas the plain chord is the item's.
  w.activate();
  w.canvas()->setFocus();
  QTest::keyClick(w.canvas(), Qt::Key_J);
  settle();
  EXPECT_EQ(recorder.performed.back(), "x_test_plain_j");

  delete plain;
  delete ctrl;
  manager->hidePalette("Debug");
  VXMPaletteManager::setShared(nullptr);
}

}  // namespace

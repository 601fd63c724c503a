// Chords: the router's table over the palette items, the main menu's own
// dispatch in menu order, and the typing monitor with real widgets.
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include "app/menus/chord_router.h"
#include "app/menus/main_menu.h"
#include "app/window/undo_gated_canvas_view.h"
#include "canvas/core/canvas_keys.h"
#include "menu_test_util.h"

using namespace menutest;
namespace M = VXMKeyMod;

namespace {

// The event is handed directly to the function under test, so neither focus nor a shown window
// plays a part. Text stays empty unless a case depends on it.
QKeyEvent press(int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
  return QKeyEvent(QEvent::KeyPress, key, mods, text);
}

// A palette item with a tag, sending to a responder of its own.
QAction* paletteItem(QWidget* menu, const QString& title, const QString& key, int mods, VXMResponder* target) {
  // The action name comes from the title: "Swatches" gives x_toggle_swatches. The target must list
  // that name in answers, or the router finds nobody to send it to.
  QAction* a = vxmInsertItem(menu, -1, vxmMakeItem(title, "x_toggle_" + title.toLower().toStdString(), key, mods, target));
  // This tag is what makes the item a palette item for the router; items without it are passed
  // over whatever their chord.
  a->setData(QVariant::fromValue(VXMPaletteToggleTag{title}));
  return a;
}

}  // namespace

TEST(ChordRouter, MatchesThePaletteItemsByKeyAndExactModifiers) {
  MainMenu main;
  RecordingResponder target;
  // The hidden item's action is listed too, so when its chord yields nothing the reason is the
  // hidden item and not a missing responder.
  target.answers = {"x_toggle_swatches", "x_toggle_text", "x_toggle_deep", "x_toggle_hidden", "x_toggle_all"};
  QMenu* window = main.add("Window", {{"Plain Item", "x_plain", "p", M::command}});
  // An upper-case key stands for the letter with Shift although the modifiers name Command alone,
  // so Ctrl+Shift+S reaches it and Ctrl+S does not.
  paletteItem(window, "Swatches", "S", M::command, &target);
  paletteItem(window, "Text", "t", M::command | M::option | M::shift, &target);
  QAction* hidden = paletteItem(window, "Hidden", "h", M::command, &target);
  hidden->setVisible(false);
  // A visible item below a hidden one shows that hiding an item does not cut off the search in its
  // submenu.
  hidden->setMenu(makeMenu("Below Hidden", {}));
  paletteItem(hidden->menu(), "Deep", "d", M::command, &target);
  // The hook is shared state and refers to the local menu, so it is set back to nullptr before the
  // test ends; otherwise it would point at a destroyed menu.
  VXMMenuChordRouter::mainMenu() = [&main] { return main.root.get(); };

  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    // The title the router should return; nullopt means that nothing was routed.
    std::optional<QString> title;
  } cases[] = {
      {"upper-case key needs Shift", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QString("Swatches")},
      {"... and Ctrl+S alone is not it", Qt::Key_S, Qt::ControlModifier, std::nullopt},
      {"the exact modifier set", Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QString("Text")},
      {"a subset does not match", Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
      {"Caps Lock and keypad take no part", Qt::Key_T,
       Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier, QString("Text")},
      {"a hidden item is skipped", Qt::Key_H, Qt::ControlModifier, std::nullopt},
      {"but not the items of its submenu", Qt::Key_D, Qt::ControlModifier, QString("Deep")},
      {"an item without a tag is never routed", Qt::Key_P, Qt::ControlModifier, std::nullopt},
      {"no Ctrl: nothing", Qt::Key_D, Qt::AltModifier, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = target.performed.size();
    const QKeyEvent e = press(c.key, c.mods);
    EXPECT_EQ(VXMMenuChordRouter::routeKeyEquivalent(e), c.title);
    // The returned title and the sending must agree: one more action performed when a title is
    // expected, none otherwise.
    EXPECT_EQ(target.performed.size(), before + (c.title ? 1 : 0));
  }

  // Nobody answers the action: nothing sent, no title.
  target.answers.clear();
  // The same Ctrl+D found "Deep" in the table above; the only change is that the target no longer
  // answers its action.
  const QKeyEvent e = press(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(VXMMenuChordRouter::routeKeyEquivalent(e), std::nullopt);
  VXMMenuChordRouter::mainMenu() = nullptr;
}

TEST(ChordRouter, WithoutPaletteItemsItAnswersNothing) {
  MainMenu main;
  RecordingResponder target;
  target.answers = {"x_swatches"};
  QMenu* window = main.add("Window", {});
  // Key, modifiers and an answering target are all in place and just the palette tag is missing,
  // so a nullopt below can be put down to the tag.
  vxmInsertItem(window, -1, vxmMakeItem("Swatches", "x_swatches", "s", M::command, &target));
  VXMMenuChordRouter::mainMenu() = [&main] { return main.root.get(); };
  const QKeyEvent e = press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(VXMMenuChordRouter::routeKeyEquivalent(e), std::nullopt);
  EXPECT_TRUE(target.performed.empty());
  VXMMenuChordRouter::mainMenu() = nullptr;
}

TEST(Chords, PressedKeysBecomeKeyEquivalents) {
  struct Case {
    const char* what;
    // What Qt reports may be the shifted symbol instead of the key's base character: on a US
    // keyboard Shift+2 arrives as @. The pressed chord must still match an item that stores "2"
    // with Shift.
    int key;
    Qt::KeyboardModifiers mods;
    QString itemKey;
    int itemMods;
    bool match;
  } cases[] = {
      {"Ctrl+Shift+2 reported as @ matches Lock's 2", Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, "2",
       M::command | M::shift, true},
      {"Ctrl+Shift+2 reported as 2", Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, "2", M::command | M::shift,
       true},
      {"Ctrl+Shift+] reported as }", Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier, "]",
       M::command | M::shift, true},
      {"Alt is Option, Meta is Control", Qt::Key_E, Qt::ControlModifier | Qt::MetaModifier, "e",
       M::command | M::control, true},
      {"F5 is the function-key character", Qt::Key_F5, Qt::NoModifier, QString(QChar(char16_t(0xF708))), 0, true},
      {"Shift+Page Down", Qt::Key_PageDown, Qt::ShiftModifier, QString(QChar(char16_t(0xF72D))), M::shift, true},
      {"plain Page Down is not Next Page", Qt::Key_PageDown, Qt::NoModifier, QString(QChar(char16_t(0xF72D))), M::shift,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An action outside any menu is enough, because the match compares the item's stored key and
    // modifiers with the pressed chord.
    QAction item;
    vxmSetKeyEquivalent(&item, c.itemKey, c.itemMods);
    const QKeyEvent e = press(c.key, c.mods);
    EXPECT_EQ(vxmItemMatchesChord(&item, vxmPressedChord(e)), c.match);
  }
}

// Alt still counts as typing because it can produce a character such as å. Ctrl and Meta do not,
// even when the event carries text, and neither do Delete and Tab, whose text is a control
// character.
TEST(Chords, PlainTypingKeys) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool plain;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", true},          {Qt::Key_A, Qt::ShiftModifier, "A", true},
      {Qt::Key_A, Qt::AltModifier, "å", true},         {Qt::Key_A, Qt::ControlModifier, "\x01", false},
      {Qt::Key_A, Qt::MetaModifier, "a", false},       {Qt::Key_F5, Qt::NoModifier, "", false},
      {Qt::Key_Delete, Qt::NoModifier, "\x7f", false}, {Qt::Key_Tab, Qt::NoModifier, "\t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(vxmIsPlainTypingKey(QKeyEvent(QEvent::KeyPress, c.key, c.mods, c.text)), c.plain);
  }
}

namespace {

// A window with the main menu's bar and a text field, shown and active.
struct TypingWindow {
  QMainWindow window;
  // Neither widget gets a parent here; the layout puts both under the central widget, so the
  // window deletes them.
  QLineEdit* field = new QLineEdit;
  QWidget* other = new QWidget;
  explicit TypingWindow(VXMMainMenu& menu) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(field);
    // A bare QWidget does not accept focus by click or Tab. This one stands for a place in the
    // window that is not a text field.
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(other);
    window.setCentralWidget(content);
    window.setMenuBar(menu.makeMenuBar(&window));
    window.show();
    window.activateWindow();
    // Focus and key events depend on the window being active, so the constructor waits up to 30
    // seconds. It uses EXPECT because gtest's ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  }
};

}  // namespace

TEST(Chords, TypingGoesToTheFieldAndCtrlChordsToTheMenu) {
  app();
  VXMMainMenu menu;
  MainMenu unused;
  auto b = builderFor(menu.root());
  b->installMenus();  // installs the typing monitor
  RecordingResponder target;
  target.answers = {"x_test_plain", "x_test_ctrl"};
  QMenu* edit = menu.menu("Edit");
  // With modifiers 0 the chord is the bare letter a, which collides with typing; the next item has
  // a Ctrl chord that does not.
  vxmInsertItem(edit, -1, vxmMakeItem("Plain A", "x_test_plain", "a", 0, &target));
  vxmInsertItem(edit, -1, vxmMakeItem("Ctrl J", "x_test_ctrl", "j", M::command, &target));
  TypingWindow w(menu);

  // Focus decides the outcome here: the same bare A goes into the field now and to the menu item
  // once the other widget has the focus.
  w.field->setFocus();
  QTest::keyClick(w.field, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(w.field->text(), "a");
  EXPECT_TRUE(target.performed.empty()) << "plain typing reaches the field, not the item with the plain chord";

  QTest::keyClick(w.field, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(target.performed, (std::vector<std::string>{"x_test_ctrl"})) << "with Ctrl held the chord fires";
  // The chord must leave no trace in the field, so the text is still the single letter from
  // before.
  EXPECT_EQ(w.field->text(), "a");

  // Away from a text field the plain chord is the item's.
  w.other->setFocus();
  QTest::keyClick(w.other, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(target.performed.back(), "x_test_plain");
}

TEST(Chords, TheFirstEnabledItemInMenuOrderTakesTheChord) {
  app();
  VXMMainMenu menu;
  auto b = builderFor(menu.root());
  b->installMenus();
  // Each responder answers one action only, so the two performed lists tell which item received
  // the chord.
  RecordingResponder front, find;
  front.answers = {"x_paste_in_front"};
  find.answers = {"x_find_text"};
  QMenu* edit = menu.menu("Edit");
  // The patch leaves Ctrl+F to Paste In Front, the first of the two in menu
  // order; given the chord again, Find… shows how a chord is dispatched.
  vxmSetItemTarget(itemTitled(edit, "Paste In Front"), &front);
  QAction* findItem = itemTitled(edit, "Find…");
  // Checked before the chord is given back, since the test needs Find… to start without a key of
  // its own.
  EXPECT_TRUE(vxmKeyEquivalent(findItem).isEmpty()) << "one item per chord after the patch";
  vxmSetKeyEquivalent(findItem, "f", VXMKeyMod::command);
  vxmSetItemTarget(findItem, &find);
  TypingWindow w(menu);
  w.other->setFocus();

  QTest::keyClick(w.other, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(front.performed.size(), 1u) << "Paste In Front comes first";
  EXPECT_TRUE(find.performed.empty());

  // The item and its chord stay as they are and only its responder reports it disabled, so the
  // search has to move on to the next item with Ctrl+F.
  front.enabled = false;
  QTest::keyClick(w.other, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(front.performed.size(), 1u);
  EXPECT_EQ(find.performed.size(), 1u) << "the next item with the chord takes it while the first is disabled";

  find.enabled = false;
  QTest::keyClick(w.other, Qt::Key_F, Qt::ControlModifier);
  // The sum is still 2, one from each earlier press, so this third press reached neither
  // responder.
  EXPECT_EQ(front.performed.size() + find.performed.size(), 2u) << "a disabled item's chord does nothing";
}

TEST(Chords, TheCanvasHandsAPaletteChordToTheRouterOnce) {
  app();
  ctltest::PalettesScope palettes;
  VXMMainMenu menu;
  auto b = builderFor(menu.root());
  b->installMenus();
  VXMMenuChordRouter::mainMenu() = [&menu] { return menu.root(); };
  int routed = 0;
  // Wraps the real router to count the chords it sent. The result tells the canvas whether the
  // chord was dealt with.
  VXMUndoGatedCanvasView::chordRouter() = [&routed](const QKeyEvent& e) {
    const bool sent = VXMMenuChordRouter::routeKeyEquivalent(e).has_value();
    routed += sent;
    return sent;
  };
  QMainWindow window;
  auto* canvas = new VXMUndoGatedCanvasView;
  canvas->setSceneMode(true);
  canvas->loadSVGString(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"/>)");
  canvas->setFocusPolicy(Qt::StrongFocus);
  window.setCentralWidget(canvas);
  window.setMenuBar(menu.makeMenuBar(&window));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  canvas->setFocus();

  // The menu keeps a running count, so the value before the key press is what the later one is
  // compared with.
  const int sentBefore = menu.chordsSent();
  // The key goes to the canvas, which asks the hook above. The router finds the tagged Text item
  // and sends its action, which makes one call on the palettes while the menu's own count stands
  // still.
  QTest::keyClick(canvas, Qt::Key_T, Qt::ControlModifier);  // Window ▸ Text
  EXPECT_EQ(routed, 1);
  EXPECT_EQ(palettes.palettes->calls.size(), 1u) << "the chord acts once, through the canvas";
  EXPECT_EQ(menu.chordsSent(), sentBefore) << "the menu does not send it a second time";
  // Both hooks refer to locals of this test, the counter and the menu, and must be cleared before
  // those go.
  VXMUndoGatedCanvasView::chordRouter() = nullptr;
  VXMMenuChordRouter::mainMenu() = nullptr;
}

TEST(DesktopChords, TheChordsTheDesktopsTakeAreTold) {
  // Function-key characters follow one another, so f1 + 3 is F4 and f1 + 10 further down is F11.
  const QString left(QChar(VXMFnKey::leftArrow)), f4(QChar(char16_t(VXMFnKey::f1 + 3)));
  // Several rows repeat a key with other modifiers, because the answer depends on the pair: the
  // left arrow is taken with Ctrl+Alt but free with Ctrl alone, and e is taken once control, the
  // Super key, is part of it.
  const struct {
    QString key;
    int mods;
    bool taken;
  } cases[] = {
      {left, M::command | M::option, true},              // workspaces
      {left, M::command | M::option | M::shift, true},   // a window to another workspace
      {"e", M::command | M::control, true},              // Super
      {"f", M::control, true},
      {"t", M::command | M::option, true},               // a terminal
      {"l", M::command | M::option, true},               // the lock
      {f4, M::option, true},                             // close the window
      {f4, M::command, true},                            // a workspace
      {"]", M::command | M::option, false},
      {"w", M::command | M::option, false},
      {"e", M::command | M::option, false},
      {left, M::command, false},
      {QString(QChar(char16_t(VXMFnKey::f1 + 10))), 0, false},  // F11
      {"s", M::command, false},
  };
  // There is no trace per case, so the message itself names the key and the modifier bits.
  for (const auto& c : cases) EXPECT_EQ(vxmDesktopTakesChord(c.key, c.mods), c.taken) << c.key.toStdString() << " " << c.mods;
}

TEST(DesktopChords, EveryItemOnAChordTheDesktopTakesHasASecondKeyThatReachesIt) {
  app();
  VXMMainMenu menu;
  auto b = builderFor(menu.root(), true);
  b->installMenus();
  int taken = 0;
  for (QAction* item : menu.allItems()) {
    const QString key = vxmKeyEquivalent(item);
    // Only items whose first chord is lost to the desktop need a second one; the rest are skipped
    // without a check.
    if (key.isEmpty() || !vxmDesktopTakesChord(key, vxmKeyModifiers(item))) continue;
    ++taken;
    SCOPED_TRACE(vxmItemTitle(item).toStdString());
    const QString second = vxmSecondKeyEquivalent(item);
    // Stops here on an empty key, since the checks below would say nothing about it.
    ASSERT_FALSE(second.isEmpty()) << "no second key";
    EXPECT_FALSE(vxmDesktopTakesChord(second, vxmSecondKeyModifiers(item))) << "the desktop takes the second key too";
    // The second chord finds this item and no other, in menu order.
    VXMPressedChord chord;
    // Built by hand in the form a key press takes: a lower-case key, and only those modifier bits
    // that belong to a chord.
    chord.keys = {second.toLower()};
    chord.modifiers = vxmSecondKeyModifiers(item) & M::chordMask;
    // The search returns the first match in menu order, so an earlier item with the same chord
    // would come back instead and fail the test.
    EXPECT_EQ(vxmFindChordItem(menu.root(), chord), item);
    EXPECT_EQ(item->shortcuts().size(), 2) << "both keys are listed";
  }
  // Guards against a loop that passes because it checked nothing; the number has to change when a
  // menu item gains or loses such a chord.
  EXPECT_EQ(taken, 4) << "both Rotate Pages items, the Word and the compressed exports";
}

TEST(DesktopChords, ASecondKeyPressedSendsTheItemsAction) {
  app();
  VXMMainMenu menu;
  auto b = builderFor(menu.root());
  b->installMenus();
  RecordingResponder rotate;
  rotate.answers = {"x_layout_rotate_pages_cw"};
  QAction* item = menu.item("x_layout_rotate_pages_cw");
  ASSERT_TRUE(item);
  // Sends the item's action to the recorder, so both key presses can be counted without rotating
  // any pages.
  vxmSetItemTarget(item, &rotate);
  TypingWindow w(menu);
  w.other->setFocus();
  QTest::keyClick(w.other, Qt::Key_BracketRight, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(rotate.performed, (std::vector<std::string>{"x_layout_rotate_pages_cw"})) << "Ctrl+Alt+]";
  // Ctrl+Alt with an arrow is a chord desktops take for themselves, but QTest delivers the event
  // inside the application, so the first key can be tried here.
  QTest::keyClick(w.other, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(rotate.performed.size(), 2u) << "the first key still works where the desktop leaves it";
}

// The chords of the Object and Type menus: each item keeps its own (no
// earlier item in menu order holds it), the desktops leave it alone, and the
// canvas hands it on to the menus instead of taking it itself.
TEST(Chords, TheObjectAndTypeChordsReachTheirItems) {
  app();
  VXMMainMenu menu;
  builderFor(menu.root())->installMenus();
  const struct {
    const char* action;
    char key;
    int mods;
    // Written out separately from key and mods, so the test also checks how the menu turns them
    // into the shortcut it displays.
    QKeySequence shown;
  } rows[] = {
      {"x_transform_again", 'd', M::command, QKeySequence(Qt::CTRL | Qt::Key_D)},
      {"x_move", 'm', M::command | M::shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
      {"x_hide_selection", '3', M::command, QKeySequence(Qt::CTRL | Qt::Key_3)},
      {"x_show_all", '3', M::command | M::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3)},
      {"x_object_join", 'j', M::command, QKeySequence(Qt::CTRL | Qt::Key_J)},
      {"x_object_average", 'j', M::command | M::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J)},
      {"x_blend_make", 'b', M::command | M::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B)},
      {"x_blend_release", 'b', M::command | M::option | M::shift, QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_B)},
      {"x_compound_make", '8', M::command, QKeySequence(Qt::CTRL | Qt::Key_8)},
      {"x_compound_release", '8', M::command | M::option | M::shift,
       QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_8)},
      {"x_mask_make", '7', M::command, QKeySequence(Qt::CTRL | Qt::Key_7)},
      {"x_mask_release", '7', M::command | M::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_7)},
      {"x_create_outlines", 'o', M::command | M::shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.action);
    QAction* item = menu.item(r.action);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), r.shown) << "the menu shows it";
    VXMPressedChord chord;
    // A single candidate key, where a real press may offer several; the character is stored as the
    // menu item has it, in lower case.
    chord.keys = {QString(QChar(r.key))};
    chord.modifiers = r.mods;
    EXPECT_EQ(vxmFindChordItem(menu.root(), chord), item) << "no earlier item holds it";
    EXPECT_FALSE(vxmDesktopTakesChord(QString(QChar(r.key)), r.mods));
    VXMCanvasKey key;
    // The canvas has modifier bits of its own, so the menu's are translated one by one: Command
    // with Option and Shift gives all three canvas bits, and an absent one adds 0. Control is left
    // out because no row uses it.
    key.ch = r.key;
    key.mods = (r.mods & M::command ? kVXMModCommand : 0) | (r.mods & M::option ? kVXMModOption : 0) |
               (r.mods & M::shift ? kVXMModShift : 0);
    // The canvas must pass the chord on both with a PDF shown and without one.
    for (bool pdf : {false, true}) {
      VXMChordContext ctx;
      ctx.pdfShown = pdf;
      const std::vector<VXMChordStep> steps = vxm_canvas_chord_steps(key, ctx);
      // Must be an ASSERT, because the next line reads steps[0]. One step of kind MenuRouter means
      // that the canvas does nothing itself before handing the key over.
      ASSERT_EQ(steps.size(), 1u) << "the canvas takes none of them";
      EXPECT_EQ(steps[0].kind, VXMChordKind::MenuRouter);
    }
  }
}

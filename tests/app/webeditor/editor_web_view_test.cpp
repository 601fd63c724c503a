// VXMEditorWebView under QTest with the tests' editor page: the controller's
// key chords never reach the page, dropped image files are placed and other
// files refused, the context menu, and whole-number frames and zoom.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <set>

#include "app/webeditor/editor_web_view.h"
#include "engines/core/text_edit_state.h"
#include "tests/app/webeditor/web_editor_test_util.h"

namespace {

using webqt::waitFor;

// A view with a real page and engine behind it. The port keeps a bare pointer to the page and is
// declared after it, so it is destroyed before it.
struct ViewOnPage {
  VXMEditorWebView view;
  std::unique_ptr<QWebEnginePage> page{new QWebEnginePage(webqt::profile())};
  std::shared_ptr<VXMWebPagePort> port = std::make_shared<VXMWebPagePort>(page.get());
  std::shared_ptr<VXMWebEditorEngine> engine = std::make_shared<VXMWebEditorEngine>();
  std::vector<std::string> commands, placed;

  // Commands and placed files are collected here instead of being run. A test that needs other
  // actions sets them on the view afterwards.
  ViewOnPage() {
    view.setPage(page.get());
    port->attach(engine);
    view.actions.execCommand = [this](const std::string& c) { commands.push_back(c); };
    view.actions.placeFiles = [this](const std::vector<std::string>& paths, gfx::Point at) {
      for (const auto& p : paths) placed.push_back(p + " @" + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
    };
    view.resize(400, 300);
  }
  ~ViewOnPage() {
    // Members are destroyed in reverse order, so the page would go before the view. Engine and
    // view let go of it first.
    engine->detachWebView();
    view.setPage(nullptr);
  }
  // The page answers later, so this waits until the text is filled in. A failed script gives
  // "error", which is not empty either, so it does not look like an answer still to come.
  std::string pageCalls() {
    std::string out;
    engine->run_editor_jsx("main.js_calls()", [&](VXMResult<VXMJSON> r) { out = r.ok() ? r.value().dump() : "error"; });
    waitFor([&] { return !out.empty(); });
    return out;
  }
};

TEST(EditorWebView, UndoGoesToTheControllerNeverToThePage) {
  ViewOnPage v;
  // The page's own folder, got by cutting the file name off its address. It is set before loading
  // so the page may read the files beside it.
  v.port->setReadAccessFolder(webqt::pageUrl().adjusted(QUrl::RemoveFilename).toLocalFile());
  v.page->load(webqt::pageUrl());
  v.view.show();
  ASSERT_TRUE(waitFor([&] { return v.engine->bridge_ready(); }));
  v.view.activateWindow();
  v.view.setFocus();
  webqt::settle(100);
  // A web view hands its keyboard focus to an inner widget. Keys must be sent to that one when it
  // exists, or they would miss the path that real typing takes.
  QWidget* target = v.view.focusProxy() ? v.view.focusProxy() : &v.view;
  QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_A);  // a plain key is the page's
  // The plain key was pressed second. Once the page has reported it, an undo chord that had
  // slipped through would be in the list already, which gives the last check its meaning.
  ASSERT_TRUE(waitFor([&] { return v.pageCalls().find("keydown a") != std::string::npos; }, 10));
  EXPECT_EQ(v.commands, std::vector<std::string>{"tool_undo"});
  EXPECT_EQ(v.pageCalls().find("keydown ctrl+z"), std::string::npos) << v.pageCalls();
}

TEST(EditorWebView, DroppedImagesArePlacedOtherFilesRefused) {
  ViewOnPage v;
  v.view.show();
  const auto drop = [&](const std::vector<QString>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // As a drag does it: enter, then drop.
    QDragEnterEvent enter(QPoint(12, 34), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.view, &enter);
    QDropEvent event(QPointF(12, 34), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.view, &event);
    return enter.isAccepted() && event.isAccepted();
  };
  // One image is enough for the drop to be accepted, and the text file in it is left out. The
  // files are not created here: the extension decides, whatever its letter case.
  EXPECT_TRUE(drop({"/tmp/a.PNG", "/tmp/notes.txt"}));
  EXPECT_FALSE(drop({"/tmp/notes.txt"}));
  // The refused drop added nothing, and the position is that of the drop event.
  EXPECT_EQ(v.placed, std::vector<std::string>{"/tmp/a.PNG @12,34"});
  EXPECT_EQ(VXMEditorWebView::acceptedExtensions().size(), 13u);
}

TEST(EditorWebView, ContextMenuAndWholeNumberGeometry) {
  ViewOnPage v;
  // Just Copy is enabled, so Cut and Copy show the two outcomes although something is selected.
  v.view.actions.enabled = [](const std::string& c) { return c == "tool_copy"; };
  v.view.actions.hasSelection = [] { return true; };
  // Without a parent widget nothing else owns the menu, so the test deletes it.
  std::unique_ptr<QMenu> menu(v.view.makeContextMenu(nullptr));
  EXPECT_EQ(menu->title(), "Canvas");
  QStringList titles;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"Cut", "Copy", "Paste", "Delete", "Group", "Ungroup", "Bring to Front",
                                 "Bring Forward", "Send Backward", "Send to Back", "Transparency", "Reset Pivot",
                                 "Fit Frame to Text"}));
  // These indexes count separators too, but none stands before the first four items.
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  EXPECT_TRUE(menu->actions()[2]->isEnabled()) << "Paste is always there";
  menu->actions()[1]->trigger();
  EXPECT_EQ(v.commands, std::vector<std::string>{"tool_copy"});

  // The frame grows outwards to whole numbers. The left edge 0.5 goes to 0 and the right edge 10.7
  // to 11, so the width is 11. The bottom edge 3.75 goes to 4.
  EXPECT_EQ(VXMEditorWebView::integralFrame(QRectF(0.5, 0.25, 10.2, 3.5)), QRectF(0, 0, 11, 4));
  EXPECT_EQ(VXMEditorWebView::integralFrame(QRectF(2, 3, 4, 5)), QRectF(2, 3, 4, 5));
  // 1.6 is rounded to the whole step 2.
  v.view.setMagnification(1.6);
  EXPECT_EQ(v.view.zoomFactor(), 2.0);
}

}  // namespace

namespace {

// Records what the view asks of its controller, one line per request.
struct RecordingActions {
  // A shared list for all kinds of request, so a test can check their order across kinds.
  std::vector<std::string> asked;
  int64_t route = 1;  // what the canvas text editor answers
  bool selection = true, alive = true;
  // The commands enabled in the page's menu. Paste, redo and ungroup are left out on purpose, and
  // the menu test depends on that.
  std::set<std::string> enabled = {"tool_undo", "tool_cut", "tool_copy", "tool_delete", "tool_group"};

  // The callbacks point back to this recorder, so it must not be moved or destroyed while the view
  // can still call them. Fields changed later take effect on the next call.
  void install(VXMEditorWebView& view) {
    auto& a = view.actions;
    a.execCommand = [this](const std::string& c) { asked.push_back("exec " + c); };
    a.menuAction = [this](const std::string& m) { asked.push_back("menu " + m); };
    a.routeText = [this](const std::string& t) {
      asked.push_back("text " + t);
      return route;
    };
    a.selectAll = [this] { asked.push_back("select all"); };
    a.nudgeFontSize = [this](double s) { asked.push_back("font " + std::to_string(int(s))); };
    a.nudgeTextMetric = [this](const std::string& m, bool reset, double d) {
      // A reset reads "tracking reset 0" and a step "leading -2". The number is cut to a whole
      // one.
      asked.push_back(m + (reset ? " reset " : " ") + std::to_string(int(d)));
    };
    a.textAlign = [this](const std::string& c) { asked.push_back("align " + c); };
    a.changeCase = [this](const std::string& c) { asked.push_back("case " + c); };
    a.hasSelection = [this] { return selection; };
    a.alive = [this] { return alive; };
    a.enabled = [this](const std::string& c) { return enabled.count(c) > 0; };
    a.fitFrameAvailable = [] { return false; };
  }
};

// The editing state is shared by the whole process. This sets it for one scope and clears it at
// the end, also when an assertion leaves the test early.
struct TextEditing {
  explicit TextEditing(bool editing, bool selection = false) {
    VXMTextEditState::shared().set_is_text_editing(editing);
    VXMTextEditState::shared().set_text_has_selection(selection);
  }
  ~TextEditing() {
    VXMTextEditState::shared().set_is_text_editing(false);
    VXMTextEditState::shared().set_text_has_selection(false);
  }
};

TEST(EditorWebView, KeyChordsOfTextEditingAndTheWindow) {
  const auto C = Qt::ControlModifier, A = Qt::AltModifier, S = Qt::ShiftModifier, M = Qt::MetaModifier;
  // Most chords appear with their limits. Adding Ctrl to an Alt arrow makes the step five times as
  // large, leading 2 to 10 and tracking 20 to 100. Size, arrow and alignment chords are left to
  // the page when no text is edited, while undo, paste and zoom work without it.
  struct Case {
    bool editing;
    int key;
    Qt::KeyboardModifiers mods;
    // 1 means that the text editor did the work. With 0 or 2 the Cut, Copy and Select All rows go
    // on to the page's command.
    int64_t route;
    std::vector<std::string> asked;  // empty with `handled` false: the page's
    bool handled;
  } const cases[] = {
      {true, Qt::Key_Comma, C, 1, {"font -3"}, true},
      {true, Qt::Key_Greater, C | S, 1, {"font 1"}, true},
      {true, Qt::Key_Period, C | A, 1, {"font 5"}, true},
      {false, Qt::Key_Comma, C, 1, {}, false},
      {true, Qt::Key_Up, A, 1, {"leading -2"}, true},
      {true, Qt::Key_Up, A | C, 1, {"leading -10"}, true},
      {true, Qt::Key_Down, A | S, 1, {"baseline -2"}, true},
      {true, Qt::Key_Left, A, 1, {"tracking -20"}, true},
      {true, Qt::Key_Right, A | C, 1, {"tracking 100"}, true},
      {true, Qt::Key_Right, A | S, 1, {}, false},
      {true, Qt::Key_Q, C | A, 1, {"tracking reset 0"}, true},
      {true, Qt::Key_Left, C, 2, {"text move_word_left"}, true},
      {true, Qt::Key_Down, C | S, 1, {"text move_para_down_ext"}, true},
      {false, Qt::Key_Left, C, 1, {}, false},
      {true, Qt::Key_F, C | S, 1, {"align ja"}, true},
      {true, Qt::Key_J, C | S, 1, {"align jl"}, true},
      {false, Qt::Key_F, C | S, 1, {}, false},
      {false, Qt::Key_U, C | A | M, 1, {"case upper"}, true},
      {false, Qt::Key_0, C | A, 1, {"menu x_zoom_fit"}, true},
      {false, Qt::Key_K, C, 1, {"menu x_place_image"}, true},
      {false, Qt::Key_Z, C, 1, {"exec tool_undo"}, true},
      {false, Qt::Key_Z, C | S, 1, {"exec tool_redo"}, true},
      {false, Qt::Key_V, C, 1, {"exec tool_paste"}, true},
      // Cut and Copy: the canvas text editor first, the page command when it
      // did nothing or there is none.
      {false, Qt::Key_X, C, 1, {"text cut"}, true},
      {false, Qt::Key_X, C, 0, {"text cut", "exec tool_cut"}, true},
      {true, Qt::Key_C, C, 2, {"text copy", "exec tool_copy"}, true},
      {true, Qt::Key_A, C, 2, {"text select_all", "select all"}, true},
      {true, Qt::Key_A, C, 1, {"text select_all"}, true},
      {false, Qt::Key_A, C, 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " editing " + std::to_string(c.editing));
    // A new view and recorder for each row, so requests of one chord cannot show up in the next.
    VXMEditorWebView view;
    RecordingActions rec;
    rec.route = c.route;
    rec.install(view);
    TextEditing editing(c.editing);
    // With false the view just says whether it would take the chord. The answer has to equal that
    // of the real press, or a key could be claimed and then not handled.
    EXPECT_EQ(view.handleKeyChord(c.key, c.mods, false), c.handled);
    EXPECT_TRUE(rec.asked.empty()) << "only the key press runs a chord";
    EXPECT_EQ(view.handleKeyChord(c.key, c.mods), c.handled);
    EXPECT_EQ(rec.asked, c.asked);
  }
}

TEST(EditorWebView, AChordWhileEditingTextNeverReachesThePage) {
  ViewOnPage v;
  RecordingActions rec;
  rec.install(v.view);
  v.port->setReadAccessFolder(webqt::pageUrl().adjusted(QUrl::RemoveFilename).toLocalFile());
  v.page->load(webqt::pageUrl());
  v.view.show();
  ASSERT_TRUE(waitFor([&] { return v.engine->bridge_ready(); }));
  v.view.activateWindow();
  v.view.setFocus();
  webqt::settle(100);
  QWidget* target = v.view.focusProxy() ? v.view.focusProxy() : &v.view;
  // Set after the page is ready and for the rest of the test, so both keys below arrive while text
  // is being edited.
  TextEditing editing(true);
  QTest::keyClick(target, Qt::Key_Up, Qt::AltModifier);
  // This plain key marks the point at which the page has caught up. An Alt+Up that had reached it
  // would be listed before it.
  QTest::keyClick(target, Qt::Key_B);
  ASSERT_TRUE(waitFor([&] { return v.pageCalls().find("keydown b") != std::string::npos; }, 10));
  EXPECT_EQ(rec.asked, std::vector<std::string>{"leading -2"});
  EXPECT_EQ(v.pageCalls().find("keydown arrowup"), std::string::npos) << v.pageCalls();
}

TEST(EditorWebView, MenuItemsFollowTheSelectionTheTextAndThePagesMenu) {
  // A named item carries its own rule and leaves command empty. The item "exec" is judged by its
  // command, so the same action can be tested both ways.
  struct Case {
    const char* what;
    // alive false stands for a view whose controller is gone. Paste depends on it and needs
    // neither a selection nor an entry in the page's menu.
    bool editing, textSelection, selection, alive;
    std::string item, command;
    bool enabled;
  } const cases[] = {
      {"cut from the page's menu", false, false, true, true, "cut", "", true},
      {"redo missing from the menu", false, false, true, true, "redo", "", false},
      {"cut with an empty text selection", true, false, true, true, "cut", "", false},
      {"delete with a text selection", true, true, true, true, "delete", "", true},
      {"paste", false, false, false, true, "paste", "", true},
      {"paste without a controller", false, false, false, false, "paste", "", false},
      {"menu copy without a selection", false, false, false, true, "exec", "tool_copy", false},
      {"menu copy while editing with a text selection", true, true, false, true, "exec", "tool_copy", true},
      {"menu cut while editing, no text selection", true, false, true, true, "exec", "tool_cut", false},
      {"group with a selection", false, false, true, true, "exec", "tool_group", true},
      {"ungroup disabled in the page's menu", false, false, true, true, "exec", "tool_ungroup", false},
      {"menu paste", false, false, false, true, "exec", "tool_paste", true},
      {"no command id", false, false, true, true, "exec", "", false},
      {"opacity without a selection", false, false, false, true, "opacity", "", false},
      {"opacity", false, false, true, true, "opacity", "", true},
      {"reset pivot", false, false, true, true, "reset_pivot", "", true},
      {"reset pivot without a selection", false, false, false, true, "reset_pivot", "", false},
      {"fit frame unavailable", false, false, true, true, "fit_rect_to_text", "", false},
      {"anything else", false, false, true, true, "print", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXMEditorWebView view;
    RecordingActions rec;
    rec.selection = c.selection;
    rec.alive = c.alive;
    rec.install(view);
    // While text is being edited, the text selection decides about Cut and Copy in place of the
    // selected objects: Cut is off with none, and Copy is on even if no object is selected.
    TextEditing editing(c.editing, c.textSelection);
    EXPECT_EQ(view.itemEnabled(c.item, c.command), c.enabled);
  }
  // The context menu's Delete routes through the canvas text editor first.
  VXMEditorWebView view;
  RecordingActions rec;
  // The text editor answers that it did nothing, which is what sends Delete on to the page's
  // command.
  rec.route = 0;
  rec.install(view);
  std::unique_ptr<QMenu> menu(view.makeContextMenu(nullptr));
  ASSERT_EQ(menu->actions()[3]->text(), "Delete");
  EXPECT_TRUE(menu->actions()[3]->isEnabled());
  // Index 4 is a separator, so Group is at 5 and Ungroup at 6.
  ASSERT_EQ(menu->actions()[6]->text(), "Ungroup");
  EXPECT_TRUE(menu->actions()[5]->isEnabled());
  EXPECT_FALSE(menu->actions()[6]->isEnabled()) << "Ungroup is off in the page's menu";
  menu->actions()[3]->trigger();
  // Both requests, in this order: a Delete that went straight to the page would remove the object
  // while the user meant its text.
  EXPECT_EQ(rec.asked, (std::vector<std::string>{"text delete", "exec tool_delete"}));
}

}  // namespace

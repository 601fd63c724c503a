// The Symbols palette in a real drawing window (offscreen): New Symbol from
// a selection appears in the Document tab and a click places it as a use of
// that symbol in the saved file; a library shape click places a new symbol;
// Duplicate names the copies; Symbol Options renames (blank names refused);
// Delete of a symbol with 12 instances asks and Return cancels; Break Link
// with nothing selected explains itself; undoing every step gives the file's
// bytes; a drop on the Document grid runs New Symbol.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <filesystem>

#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/stores/symbols/symbols_store.h"
#include "palettes/symbols/symbol_options_dialog.h"
#include "palettes/symbols/symbols_palette_view.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using vxm::palettes::VXMSymbolsPaletteView;

// The path p1 is the one shape in the drawing, and the text holds no symbol and no use. Whatever
// uses a saved file later contains were therefore made by the test, so they can be counted as
// plain text.
const char* const kSymbolsDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <g id=\"l1\"><title>Layer 1</title>\n"
    "    <path id=\"p1\" d=\"M20 20 L60 20 L40 60 Z\" fill=\"#0000cc\"/>\n"
    "  </g>\n"
    "</svg>\n";

// The store and the user defaults are process-wide, so a filter, section or tab left by one test
// would change what the next one sees. The fixture calls this on the way in and again on the way
// out. The section "__all__" matters to the header counts: with a single section chosen the
// library grid shows no headers.
void symbols_window_reset() {
  platform::UserDefaults& d = platform::UserDefaults::standard();
  for (const char* key : {VXMSymbolsStore::kSectionKey, "VXMPalette.Symbols", "VXMPaletteVisible.Symbols"}) d.remove(key);
  VXMSymbolsStore& store = VXMSymbolsStore::shared();
  store.setSelectedId(std::nullopt);
  store.setFilter("");
  store.setSectionId("__all__");
  store.setTab(VXMSymbolsTab::library);
}

// Ties one drawing window to the shared store and to a palette manager of its own. The window is
// declared first, so it is built before the manager that is pointed at its document, and it is
// destroyed after the destructor body has let the manager go.
struct SymbolsWindow {
  OpenWindow w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  SymbolsWindow() : w("symbols.svg", kSymbolsDrawing) {
    symbols_window_reset();
    VXMSymbolsStore::shared().loadLibrary(std::string(VXM_FIXTURES_DIR) + "/../../resources/plimbard/shapelib");
    vxm::palettes::registerSymbolsPalette();
    // The manager is published as the shared one before a test chooses Window ▸ Symbols, and the
    // fixture keeps its own pointer so that view() can ask for the panel directly.
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
  }
  ~SymbolsWindow() {
    // Teardown runs in order: the palette is hidden and pending events are handled while the
    // manager still exists, then the shared pointer is cleared, then the fixture's own reference
    // is dropped. The store is reset last, once this manager is no longer published.
    if (manager) manager->hidePalette("Symbols");
    settle();
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    symbols_window_reset();
  }
  VXMSymbolsStore& store() { return VXMSymbolsStore::shared(); }
  // Walks from the panel to its chrome to the view on each call instead of keeping a pointer. The
  // result is null while there is no panel or when a body has another type, so tests check it once
  // after opening the palette.
  VXMSymbolsPaletteView* view() const {
    vxm::palettes::VXMPalettePanel* panel = manager->ownedPanel("Symbols")->panel();
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    return chrome ? qobject_cast<VXMSymbolsPaletteView*>(chrome->body()) : nullptr;
  }
  VXMSkiaModel& model() const { return *w.doc->doc_gui->current_skia_engine()->skia_model(); }
  // Takes element ids as written in the SVG and turns them into the node ids the canvas selects
  // by. An empty list skips the lookup and applies an empty selection, which is how a test
  // deselects everything.
  void select(std::vector<std::string> ids) {
    std::vector<std::string> nids;
    if (!ids.empty()) nids = model().masterNidsForElementIds(ids);
    w.canvas()->applySelectionNids(nids);
    settle();
  }
  // Writes over the drawing's own file and reads it back. The original bytes therefore have to be
  // read before the first call.
  std::string saved() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
  // An id without a cell in the grid gives an empty rectangle and fails here. ASSERT leaves this
  // helper only: the failure is recorded, but the calling test carries on.
  void clickCell(vxm::palettes::VXMSymbolGrid* grid, const std::string& id) {
    const QRect r = grid->cellRect(id);
    ASSERT_FALSE(r.isEmpty()) << id;
    QTest::mouseClick(grid, Qt::LeftButton, {}, r.center());
    settle();
  }
  // Matches the whole title. Some titles carry the selected symbol's name, so "Duplicate Symbol"
  // is found with nothing selected and "Duplicate “Star”" once Star is.
  QAction* menuItem(const QString& title) const {
    for (QAction* a : view()->menuItems())
      if (a->text() == title) return a;
    return nullptr;
  }
  // A disabled QAction ignores trigger(), so the enabled check turns a step that would silently do
  // nothing into a failure. For items that open a modal dialog this does not return until the
  // dialog closes.
  void choose(const QString& title) {
    QAction* a = menuItem(title);
    ASSERT_NE(a, nullptr) << title.toStdString();
    ASSERT_TRUE(a->isEnabled()) << title.toStdString();
    a->trigger();
    settle();
  }
};

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa". The needle "<use" is matched as a prefix, whatever attributes follow it.
size_t symbols_window_count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// One long run in which each step builds on the last. The document's symbols go 1 after New
// Symbol, 3 after two duplicates, 4 after a library click and 5 after a double-click, and the undo
// loop at the end takes them all back.
TEST(SymbolsWindow, NewPlaceDuplicateRenameDeleteAndUndo) {
  SymbolsWindow t;
  ASSERT_TRUE(t.w.doc);
  const std::string original = docwin::slurp(t.w.file);
  // The undo position before the first edit, which is where the closing loop stops.
  const int64_t start = t.model().undoCursor();
  t.w.choose({"Window", "Symbols"});
  ASSERT_NE(t.view(), nullptr);
  const QSize size = t.manager->ownedPanel("Symbols")->panel()->size();
  EXPECT_GE(size.width(), 210);
  EXPECT_GE(size.height(), 300);
  // tabButton(true) is the Document tab and tabButton(false) the Library tab.
  QTest::mouseClick(t.view()->tabButton(true), Qt::LeftButton);
  settle();
  EXPECT_EQ(t.store().tab(), VXMSymbolsTab::document);
  EXPECT_TRUE(t.view()->emptyState()->isVisible());
  EXPECT_EQ(t.view()->documentCount()->text(), "No symbols");
  EXPECT_FALSE(t.menuItem("Duplicate Symbol")->isEnabled());
  EXPECT_FALSE(t.menuItem("Break Link to Symbol")->isEnabled());

  // Object ▸ New Symbol needs a selection.
  QAction* item = docwin::menuItem({"Object", "New Symbol"});
  ASSERT_NE(item, nullptr);
  VXMResponderChain::validate(item);
  EXPECT_FALSE(item->isEnabled());
  t.select({"p1"});
  t.w.choose({"Object", "New Symbol"});
  settle();
  ASSERT_EQ(t.store().symbols().size(), 1u);
  EXPECT_EQ(t.view()->documentCount()->text(), "1 symbol");
  EXPECT_FALSE(t.view()->emptyState()->isVisible());
  // Copied, because the list grows and its entries may move. The id stays the same through the
  // rename, so it still finds the symbol once it is called Star.
  const std::string id = t.store().symbols()[0].id;

  // Symbol Options: a blank name cannot be confirmed; a padded one is trimmed.
  // (The click selects the symbol and places an instance.)
  t.clickCell(t.view()->documentGrid(), id);
  EXPECT_EQ(t.store().selected_id(), std::optional<std::string>(id));
  bool answered = false;
  // Queued before the menu item is chosen, because the modal dialog holds up choose() until it
  // closes; the timer fires inside the dialog's own event loop. Without the answered flag, a
  // dialog that never appeared would skip the checks inside unnoticed.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<vxm::palettes::VXMSymbolOptionsDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    answered = true;
    dialog->nameField()->setText("  \n ");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "Return with a blank name does nothing";
    dialog->nameField()->setText("  Star ");
    EXPECT_EQ(dialog->instanceLine()->text(), "2 instances in this document") << "the selection's and the click's";
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  });
  t.choose(QStringLiteral("Symbol Options\u2026"));
  settle();
  EXPECT_TRUE(answered);
  ASSERT_EQ(t.store().symbols().size(), 1u);
  EXPECT_EQ(t.store().symbols()[0].name, "Star");

  // Duplicate twice: the copies' names.
  t.choose(QStringLiteral("Duplicate \u201CStar\u201D"));
  // Star is selected again so that the menu title names it and the second copy is made from Star
  // itself. That is what gives "Star copy 2" and not a copy of the copy.
  t.store().setSelectedId(id);
  settle();
  t.choose(QStringLiteral("Duplicate \u201CStar\u201D"));
  std::vector<std::string> names;
  for (const VXMSymbolDef& s : t.store().symbols()) names.push_back(s.name);
  // Sorted, so the check does not depend on where the store inserts a copy.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Star", "Star copy", "Star copy 2"}));
  EXPECT_EQ(t.view()->documentCount()->text(), "3 symbols");

  // Placing: the saved file holds a use of that symbol.
  for (int i = 0; i < 10; ++i) t.clickCell(t.view()->documentGrid(), id);
  const std::string placed = t.saved();
  EXPECT_NE(placed.find("<symbol id=\"" + id + "\""), std::string::npos) << placed;
  EXPECT_EQ(symbols_window_count(placed, "<use"), 12u) << "the selection's and eleven placed";
  // Twelve uses with two references each give 24 matches. The closing quote in the needle keeps a
  // longer id with the same beginning from matching. A use that pointed at one of the copies would
  // leave 22 matches against 24.
  EXPECT_EQ(symbols_window_count(placed, "\"#" + id + "\""), symbols_window_count(placed, "<use") * 2)
      << "each a use of that symbol (href and xlink:href)";
  platform::RunOptions lint;
  lint.argv = {"xmllint", "--noout", t.w.file.string()};
  EXPECT_TRUE(platform::run_program(lint).ok()) << "well-formed, its xlink prefix declared";

  // Delete of a symbol with 12 instances asks; Return cancels.
  t.store().setSelectedId(id);
  settle();
  std::string asked;
  // If no message box appears, asked stays empty and the prefix check below fails. Return presses
  // the default button, which has to be the one that keeps the symbol.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    asked = box->informativeText().toStdString();
    QTest::keyClick(box, Qt::Key_Return);
  });
  t.choose(QStringLiteral("Delete \u201CStar\u201D"));
  // rfind with position 0 tests for a prefix, so the rest of the sentence may change freely.
  EXPECT_EQ(asked.rfind("12 instances of this symbol", 0), 0u) << asked;
  EXPECT_EQ(t.store().symbols().size(), 3u) << "Return cancelled";

  // Break Link with nothing selected explains itself.
  t.select({});
  std::string alert;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    alert = box->text().toStdString();
    box->buttons().front()->click();
  });
  // Called on the store directly, so the message is tested whether or not the menu item is
  // enabled. The queued click closes the box and lets this call return.
  t.store().breakLink();
  settle();
  EXPECT_EQ(alert, "No symbol instance is selected");

  // A library shape click places a new symbol.
  QTest::mouseClick(t.view()->tabButton(false), Qt::LeftButton);
  settle();
  ASSERT_GT(t.view()->libraryGrid()->cellCount(), 0);
  // With all sections shown there is one header for each section.
  EXPECT_EQ(t.view()->libraryGrid()->headerCount(), 12);
  const std::string shape = t.store().sections()[0].items[0].id;
  t.clickCell(t.view()->libraryGrid(), shape);
  EXPECT_EQ(t.store().symbols().size(), 4u);
  EXPECT_EQ(t.store().selected_id(), std::optional<std::string>(id)) << "a library click selects nothing";

  // A double-click, as the window system delivers it (press, release, press
  // with the double-click, release), places one symbol; a press on one cell
  // released on another places none.
  {
    vxm::palettes::VXMSymbolGrid* grid = t.view()->libraryGrid();
    // These events go to the native window, not to the grid widget, so Qt itself decides which
    // widget receives them. The positions must then be in window coordinates, hence the mapTo in
    // the helper below.
    QWindow* window = grid->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto at = [&](size_t item) {
      return grid->mapTo(grid->window(), grid->cellRect(t.store().sections()[0].items[item].id).center());
    };
    const int64_t before = t.model().undoCursor();
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(1));
    settle();
    EXPECT_EQ(t.store().symbols().size(), 5u);
    // The symbol count alone could miss a second placement of the same shape, so the undo position
    // is checked as well: one step for the whole double-click.
    EXPECT_EQ(t.model().undoCursor(), before + 1) << "one double-click, one placement";
    // The last argument makes QTest wait 600 milliseconds before the press, which separates it in
    // time from the double-click just sent.
    QTest::mousePress(window, Qt::LeftButton, {}, at(2), 600);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(3));
    settle();
    EXPECT_EQ(t.model().undoCursor(), before + 1) << "a release away from the pressed cell places nothing";
  }

  while (t.model().undoCursor() > start) t.w.trigger("undo:");
  EXPECT_EQ(t.saved(), original) << "undoing every step gives the file's bytes";
}

TEST(SymbolsWindow, ADropOnTheDocumentGridRunsNewSymbol) {
  SymbolsWindow t;
  ASSERT_TRUE(t.w.doc);
  t.w.choose({"Window", "Symbols"});
  ASSERT_NE(t.view(), nullptr);
  t.store().setTab(VXMSymbolsTab::document);
  settle();
  t.select({"p1"});
  QMimeData data;
  data.setText("anything");
  // The drop point is the middle of the empty-state widget, which shows while the document has no
  // symbols, expressed in the view's coordinates because the events are sent to the view.
  const QPoint at = t.view()->emptyState()->mapTo(t.view(), t.view()->emptyState()->rect().center());
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so acceptance and the highlight can be read at once. The
  // text carried is arbitrary: the new symbol comes from the selected path, not from the dragged
  // data.
  QApplication::sendEvent(t.view(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(t.view()->documentGrid()->drop_targeted);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t.view(), &drop);
  settle();
  EXPECT_FALSE(t.view()->documentGrid()->drop_targeted);
  EXPECT_EQ(t.store().symbols().size(), 1u);
}

TEST(SymbolsWindow, LibraryCountsAndTheSearch) {
  SymbolsWindow t;
  t.w.choose({"Window", "Symbols"});
  ASSERT_NE(t.view(), nullptr);
  // Taken from the store so that shapes may be added to the library without touching this test;
  // the number of sections, 12, is fixed in the expected text.
  const size_t total = t.store().libraryCount();
  EXPECT_EQ(t.view()->libraryCount()->text().toStdString(), std::to_string(total) + " symbols in 12 sections");
  EXPECT_FALSE(t.view()->clearSearch()->isVisible());
  QTest::keyClicks(t.view()->searchField(), "zzzz");
  settle();
  EXPECT_TRUE(t.view()->clearSearch()->isVisible());
  EXPECT_EQ(t.view()->libraryCount()->text(), "No matching symbols");
  EXPECT_EQ(t.view()->libraryGrid()->cellCount(), 0);
  QTest::mouseClick(t.view()->clearSearch(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(t.view()->clearSearch()->isVisible());
  // "arrow" is the second section, which is why sections()[1] supplies the expected count. The
  // label changes from a total to "n of total" when one section is chosen.
  t.store().setSectionId("arrow");
  settle();
  EXPECT_EQ(t.view()->libraryGrid()->headerCount(), 0) << "one section: no header";
  EXPECT_EQ(t.view()->libraryCount()->text().toStdString(),
            std::to_string(t.store().sections()[1].items.size()) + " of " + std::to_string(total) + " symbols");
}

}  // namespace

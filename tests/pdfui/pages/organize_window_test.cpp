// The organise-pages grid in a real window: Layout ▸ Organize Pages lays
// the pages out as a grid fitted to the canvas and kept in view; Ctrl+A and
// the arrows select, a drop moves the selection and selects it where it
// landed (the window settling on one page, the saved file in the new order
// for qpdf and mutool), Return goes to the focused page and leaves the grid
// with the zoom from before. Also Go to Page… past the last page, which says
// so and stays.
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <cmath>

#include "app/controller/layout_dialogs.h"
#include "app/controller/pdf_model_calls.h"
#include "canvas/view/skia_view.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_model.h"
#include "pages_test_util.h"
#include "pdfui/pages/organize_view.h"

namespace {

using docwin::OpenWindow;
using pagestest::waitUntil;

// Gives the 0-based index of the page on show, read through the engine's navigation interface. A
// dynamic_cast of a null pointer gives null, so a missing engine and one without that interface
// both end in -1, which cannot be mistaken for page 0.
int64_t organize_window_page(const OpenWindow& w) {
  const auto* nav = dynamic_cast<const VXMPdfPageNavigation*>(w.doc->doc_gui->current_pdf_engine.get());
  return nav ? nav->current_page_index() : -1;
}

// Gives a borrowed pointer to the model behind the window's calls object, or null when pdf_model
// is of another type. The caller must not delete it or use it after the window has closed.
VXMPdfModel* organize_window_model(const OpenWindow& w) {
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(w.doc->doc_gui->pdf_model.get());
  return calls ? calls->model().get() : nullptr;
}

TEST(OrganizeWindow, KeysSelectADropMovesAndReturnLeavesWithTheZoomRestored) {
  pagestest::installPageTools();
  OpenWindow w("five.pdf", pagestest::numbered_pdf(5));
  VXMUndoGatedCanvasView* canvas = w.canvas();
  ASSERT_NE(canvas, nullptr);
  // Read before the grid opens, because the grid is fitted to the canvas and changes the zoom. The
  // check after Return compares against this value.
  const double zoomBefore = canvas->zoomPercent();
  ASSERT_GT(zoomBefore, 0);
  w.choose({"Layout", "Organize Pages"});
  // The predicate never holds, so this is a fixed wait that lets the event loop settle the grid.
  // The result carries no meaning and is dropped.
  waitUntil([] { return false; }, 0.2);
  ASSERT_TRUE(w.doc->viewController()->organizeShown());
  EXPECT_TRUE(canvas->organizeMode());
  EXPECT_GT(organize_window_model(w)->organizeGridColumns(), 0);
  auto* header = w.doc->viewController()->mainLayout()->findChild<VXMOrganizePagesView*>();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->summary()->text(), "5 pages \u00B7 1 selected");
  std::shared_ptr<VXMPagesModelPort> pages = w.doc->doc_gui->pages_vm();

  // A pan away from the grid is answered by framing it again: a grid shorter
  // than the view sits in its middle.
  ASSERT_TRUE(w.doc->doc_gui->pageState().organize_grid_world);
  // Copied by value before the pan, so that the check compares with the grid as it was laid out.
  // The assertion comes first because reading an empty optional is undefined.
  const gfx::Rect grid = *w.doc->doc_gui->pageState().organize_grid_world;
  canvas->panByViewDelta({-20000, -20000});
  EXPECT_TRUE(waitUntil([&] {
    gfx::Rect page, seen;
    double ppu = 0;
    // No rectangle yet, or a view no taller than the grid, means keep waiting: the centring rule
    // concerns a grid shorter than the view. Vertically the two middles must agree within 1 unit,
    // while horizontally an overlap is enough.
    if (!canvas->navigatorPageRect(&page, &seen, &ppu) || seen.height() <= grid.height()) return false;
    return std::fabs((seen.top + seen.bottom) / 2 - (grid.top + grid.bottom) / 2) < 1 && seen.left < grid.right &&
           seen.right > grid.left;
  })) << "the grid is kept in view, centred down the canvas";

  QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(header->summary()->text(), "5 pages \u00B7 5 selected");
  EXPECT_EQ(pages->selectedPageIndexes(), (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(canvas->organizeSelection(), (std::vector<int>{0, 1, 2, 3, 4})) << "the canvas draws the selection";
  // A plain arrow drops the full selection and moves from page index 0 to 1. Shift then extends it
  // from 1 to 2, which leaves {1, 2} selected and the focus on 2.
  QTest::keyClick(canvas, Qt::Key_Right);
  QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(pages->selectedPageIndexes(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(canvas->organizeFocus(), 2);

  // The canvas reports a drag of page 2 to the gap after the last page.
  const std::vector<std::string> ids = [&] {
    // The ids are taken before the drop because indexes change meaning once pages move. An id
    // stays with its page, so the new order can be written in terms of the old one.
    std::vector<std::string> out;
    for (const VXMPageItem& p : std::dynamic_pointer_cast<VXMPagesVM>(pages)->allPages()) out.push_back(p.id);
    return out;
  }();
  ASSERT_TRUE(canvas->onOrganizeDrop);
  // The dragged page has index 1, and gap 5 lies behind the last of five pages. Index 1 belongs to
  // the selection {1, 2}, so both pages travel and the old indexes end up in the order 0, 3, 4, 1,
  // 2.
  canvas->onOrganizeDrop(1, 5);
  ASSERT_TRUE(waitUntil([&] {
    std::vector<std::string> now;
    for (const VXMPageItem& p : std::dynamic_pointer_cast<VXMPagesVM>(pages)->allPages()) now.push_back(p.id);
    return now == std::vector<std::string>{ids[0], ids[3], ids[4], ids[1], ids[2]};
  })) << "pages 2 and 3 went to the end";
  // The selection and focus are read after the queue has gone quiet, so a late update from the
  // move cannot change them between the checks.
  EXPECT_TRUE(pagestest::queueGoesQuiet()) << "the window settles on one page";
  EXPECT_EQ(pages->selectedPageIndexes(), (std::vector<int64_t>{3, 4})) << "and stay selected where they landed";
  // The dragged page went from index 1 to 3 and took the focus with it, so Return below has to
  // open index 3.
  EXPECT_EQ(canvas->organizeFocus(), 3);

  QTest::keyClick(canvas, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.doc->viewController()->organizeShown(); }));
  EXPECT_FALSE(canvas->organizeMode());
  EXPECT_EQ(organize_window_model(w)->organizeGridColumns(), 0);
  EXPECT_NEAR(canvas->zoomPercent(), zoomBefore, 0.01) << "the zoom from before the grid";
  // Waited for separately, since the grid can be gone before the engine reports the new page.
  EXPECT_TRUE(waitUntil([&] { return organize_window_page(w) == 3; })) << "Return went to the focused page";
  EXPECT_EQ(w.doc->viewController()->mainLayout()->findChild<VXMOrganizePagesView*>(), nullptr);

  // GTEST_SKIP leaves the test here. It stands after the window checks so that these still run on
  // a machine without the tools.
  if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("mutool")) GTEST_SKIP() << "qpdf or mutool missing";
  w.trigger("saveDocument:");
  const std::string saved = docwin::slurp(w.file);
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  // The text printed on a page moves with it, so this reads the new order from the file itself:
  // old indexes 0, 3, 4, 1, 2 are the pages numbered 1, 4, 5, 2, 3.
  EXPECT_EQ(pagestest::page_texts(saved, "mutool"),
            (std::vector<std::string>{"Page 1", "Page 4", "Page 5", "Page 2", "Page 3"}))
      << "the saved file has the grid's order";
}

// Goes through the ways out of the grid one after another in the same window, so each reopening
// also shows that the previous close left the window usable.
TEST(OrganizeWindow, EscapeAndDoneCloseTheGridAndTheMenuItemToggles) {
  pagestest::installPageTools();
  OpenWindow w("five.pdf", pagestest::numbered_pdf(5));
  VXMUndoGatedCanvasView* canvas = w.canvas();
  w.choose({"Layout", "Organize Pages"});
  ASSERT_TRUE(w.doc->viewController()->organizeShown());
  // To show that nothing happens, the test has to allow time for a wrong close to arrive, hence
  // the fixed wait before the check. Shift with Escape, in contrast, does close the grid.
  QTest::keyClick(canvas, Qt::Key_Escape, Qt::ControlModifier);
  waitUntil([] { return false; }, 0.2);
  EXPECT_TRUE(w.doc->viewController()->organizeShown()) << "Ctrl+Escape is not the grid's";
  QTest::keyClick(canvas, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(waitUntil([&] { return !w.doc->viewController()->organizeShown(); }));
  w.choose({"Layout", "Organize Pages"});
  // The header is looked up again after each opening, because leaving the grid removes the view
  // from the layout and an older pointer would not be valid.
  auto* header = w.doc->viewController()->mainLayout()->findChild<VXMOrganizePagesView*>();
  ASSERT_NE(header, nullptr);
  QTest::mouseClick(header->doneButton(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !w.doc->viewController()->organizeShown(); }));
  w.choose({"Layout", "Organize Pages"});
  w.choose({"Layout", "Organize Pages"});
  EXPECT_FALSE(w.doc->viewController()->organizeShown()) << "the menu item closes it again";
  EXPECT_FALSE(canvas->organizeMode());
}

// The grid deletes the selection with Delete and through its page menu, one
// undo step each; the page that took the first one's place is selected next;
// Ctrl+A and Backspace are refused with the model's reason.
TEST(OrganizeWindow, DeleteKeyAndPageMenuDeletePages) {
  pagestest::installPageTools();
  OpenWindow w("five.pdf", pagestest::numbered_pdf(5));
  VXMUndoGatedCanvasView* canvas = w.canvas();
  ASSERT_NE(canvas, nullptr);
  std::vector<std::string> alerts;
  // The accessor returns a reference to shared state, so the present alerter is copied before it
  // is replaced. The replacement writes to the local alerts by reference and has to be taken out
  // before that vector goes away.
  const auto alerter = VXMDocManager::pageAlertPresenter();
  VXMDocManager::pageAlertPresenter() = [&](VXMDocManager&, bool, const std::string& text, const std::string& info) {
    alerts.push_back(text + " " + info);
  };
  w.choose({"Layout", "Organize Pages"});
  waitUntil([] { return false; }, 0.2);
  ASSERT_TRUE(w.doc->viewController()->organizeShown());
  VXMPdfModel* model = organize_window_model(w);
  std::shared_ptr<VXMPagesModelPort> pages = w.doc->doc_gui->pages_vm();
  // Right moves the selection from index 0 to 1, so Delete takes the page numbered 2. Pages 1, 3,
  // 4, 5 remain, and index 1 now means page 3.
  QTest::keyClick(canvas, Qt::Key_Right);
  QTest::keyClick(canvas, Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return model->pageCount() == 4; })) << "page 2 went";
  EXPECT_EQ(pages->selectedPageIndexes(), std::vector<int64_t>{1}) << "page 3 took its place";
  ASSERT_TRUE(canvas->onOrganizeMenu);
  // Index 3 is the last of the four remaining pages, the one numbered 5. Once it is deleted no
  // page takes its place, so the selection falls back to index 2.
  QMenu* menu = canvas->onOrganizeMenu(3);
  ASSERT_NE(menu, nullptr);
  QAction* remove = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Delete Page") remove = a;
  ASSERT_NE(remove, nullptr) << "the page menu offers it";
  remove->trigger();
  ASSERT_TRUE(waitUntil([&] { return model->pageCount() == 3; })) << "page 5 went";
  EXPECT_EQ(pages->selectedPageIndexes(), std::vector<int64_t>{2}) << "the last page is selected";
  QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_Backspace);
  waitUntil([] { return false; }, 0.2);
  // Comparing the whole vector also proves that the two earlier deletions raised no alert and that
  // the refusal raised exactly one.
  EXPECT_EQ(alerts, std::vector<std::string>{"The pages cannot be deleted. A document keeps at least one page."});
  EXPECT_EQ(model->pageCount(), 3);
  VXMDocManager::pageAlertPresenter() = alerter;
  // A single undo brings back page 5 and leaves page 2 deleted, so the count goes from 3 to 4 and
  // the saved file below reads 1, 3, 4, 5.
  w.trigger("undo:");
  EXPECT_TRUE(waitUntil([&] { return model->pageCount() == 4; })) << "one step each";
  QTest::keyClick(canvas, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !w.doc->viewController()->organizeShown(); }));

  if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("mutool")) GTEST_SKIP() << "qpdf or mutool missing";
  w.trigger("saveDocument:");
  const std::string saved = docwin::slurp(w.file);
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  EXPECT_EQ(pagestest::page_texts(saved, "mutool"), (std::vector<std::string>{"Page 1", "Page 3", "Page 4", "Page 5"}));
}

TEST(OrganizeWindow, GoToAPagePastTheLastOneSaysSoAndStays) {
  pagestest::installPageTools();
  OpenWindow w("twelve.pdf", pagestest::numbered_pdf(12));
  std::vector<std::string> shown;
  auto runner = vxmLayoutDialogRunner();
  vxmLayoutDialogRunner() = [&](QDialog& dialog) {
    // The message box has to be recognised first, because a QMessageBox is a QDialog too and would
    // otherwise be treated as the page dialog, where the field is expected.
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      shown.push_back(box->text().toStdString() + " | " + box->informativeText().toStdString());
      return true;
    }
    for (QLabel* label : dialog.findChildren<QLabel*>()) shown.push_back(label->text().toStdString());
    auto* field = dialog.findChild<QLineEdit*>("page");
    EXPECT_NE(field, nullptr);
    // 13 is the smallest number past the end of a twelve-page document.
    if (field) field->setText("13");
    return true;
  };
  w.choose({"Layout", "Go to Page\u2026"});
  // The page dialog adds its labels before the message box adds its line, so the wait runs until
  // the message can have arrived. The runner is put back afterwards, as it writes into the local
  // vector.
  waitUntil([&] { return shown.size() >= 3; });
  vxmLayoutDialogRunner() = runner;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Page number (1 to 12):"), shown.end());
  EXPECT_EQ(shown.back(),
            "Go to Page | There is no page 13 \u2014 this document has 12 pages, so positions run from 1 to 12.");
  EXPECT_EQ(organize_window_page(w), 0) << "the view stays where it was";
}

}  // namespace

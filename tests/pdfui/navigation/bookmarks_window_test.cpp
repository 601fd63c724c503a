// The bookmarks palette in a real document window, shown from Window ▸
// Bookmarks and driven with QTest: a click on each row leaves the document
// on its page with the zoom and the visible rectangle its mode asks for; New
// Bookmark, the rename field, the moves and the deletion reach the saved
// file (read back by mutool and qpdf), and undoing every edit saves the
// original bytes again.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <nlohmann/json.hpp>

#include "app/menus/responder.h"
#include "navigation_test_util.h"
#include "navigation_window_util.h"
#include "pdfui/bookmarks/bookmarks_view.h"

namespace {

using navwin::NavWindow;
using navwin::until;
using vxm::pdfui::VXMBookmarkRowView;
using vxm::pdfui::VXMBookmarksPaletteView;

// The pointer aims at an element of vm.rows and lasts no longer than that element, so the tests
// look a row up again after an edit and hold on to its id instead. With two equal titles the first
// in outline order wins; an unknown title gives null, which several callers below dereference
// without a check, so they must pass a title the outline has.
const VXMBookmarkRow* bmw_row(const VXMBookmarksVM& vm, const std::string& title) {
  for (const VXMBookmarkRow& r : vm.rows)
    if (r.title == title) return &r;
  return nullptr;
}

// Clicks the row of the bookmark as a user does, scrolling it on screen first.
void bmw_click(VXMBookmarksPaletteView& view, int64_t id) {
  // The widgets follow the model when showModel() runs, so it comes before the shown rows are
  // read; otherwise the index found below could belong to an earlier state of the list.
  view.showModel();
  // The ids stand in display order without the rows hidden under a collapsed chapter, so the index
  // here, not the one in vm.rows, is what scrollToRow() takes.
  const std::vector<int64_t>& shown = view.shownRows();
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] == id) view.list()->scrollToRow(i);
  // Looked up after the scrolling, since a row that is off screen may have no widget. The ASSERT
  // leaves this helper alone, not the test that called it: after a failure here the caller goes on
  // with its own checks.
  VXMBookmarkRowView* row = view.rowView(id);
  ASSERT_TRUE(row) << "row " << id << " is not on screen";
  // Twelve pixels in from the right edge at half height keeps the click off the disclosure button,
  // which would collapse a chapter instead of following its destination.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 12, row->height() / 2));
}

// The titles of the outline as qpdf reads the saved file, nested in brackets.
std::string bmw_qpdf_outline(const docwin::fs::path& file) {
  // The last argument turns exceptions off: output that is not JSON becomes a discarded value,
  // which is_object() rejects at the end, so the comparison fails with "unreadable" instead of
  // throwing.
  const nlohmann::json j =
      nlohmann::json::parse(pdfuitest::peer({"qpdf", "--json", "--json-key=outlines", file.string()}), nullptr, false);
  // A std::function, because the lambda calls itself by name for the nested levels.
  std::function<std::string(const nlohmann::json&)> list = [&](const nlohmann::json& items) {
    std::string s;
    for (const nlohmann::json& item : items) {
      if (!s.empty()) s += ", ";
      s += item.value("title", std::string("?"));
      // A parent with the one child Chapter is written "Ending [Chapter]", a childless one just
      // "Ending". contains() has to come first, since reading a missing key of a const object is
      // undefined.
      if (item.contains("kids") && !item["kids"].empty()) s += " [" + list(item["kids"]) + "]";
    }
    return s;
  };
  return j.is_object() && j.contains("outlines") ? list(j["outlines"]) : "unreadable";
}

// Opens the outline document with its palette and returns once the rows are read. A constructor
// cannot use ASSERT, so a palette that did not appear leaves view null, and each test checks view
// before it calls vm().
struct BookmarksWindow : NavWindow {
  VXMBookmarksPaletteView* view = nullptr;
  BookmarksWindow() : NavWindow("outline.pdf", navtest::outlinePdf()) {
    view = show<VXMBookmarksPaletteView>("Bookmarks");
    if (view) {
      // Waiting for the end of loading alone would also accept a model without rows, on which the
      // lookups by title would return null.
      EXPECT_TRUE(until([&] { return !view->vm().loading && !view->vm().rows.empty(); }));
    }
    docwin::settle();
  }
  VXMBookmarksVM& vm() const { return view->vm(); }
  // Writes a copy through File ▸ Save To and answers its path.
  docwin::fs::path saveCopy(const std::string& name) {
    const docwin::fs::path copy = dir.path / name;
    // The runner is shared by all documents, so it is copied here and put back below; the
    // replacement answers with the path at once and no dialog waits for a user.
    auto kept = Document::savePanelRunner();
    Document::savePanelRunner() = [&](Document&, VXMSaveOperation, const std::vector<std::string>&) {
      return std::optional<std::string>(copy.string());
    };
    doc->runModalSavePanelForSaveOperation(VXMSaveOperation::saveTo);
    // The wait comes before the runner is put back and before the caller reads the file, because
    // the lambda refers to the local copy and the save may still be under way when the call above
    // returns.
    settleFor();
    Document::savePanelRunner() = kept;
    return copy;
  }
};

// Each pass starts from the zoom and position the previous click left, so the expected values are
// worked out from geometry measured inside the loop. The order of the cases matters to the checks
// after it, which count on Ending being the last one clicked.
TEST(BookmarksWindow, AClickOnEachRowGoesToItsDestinationByItsMode) {
  BookmarksWindow w;
  ASSERT_TRUE(w.view);
  EXPECT_EQ(w.view->content(), "outline");
  // The count takes in the two nested sections; Nowhere is the one without a destination.
  EXPECT_EQ(w.view->summary()->fullText().toStdString(), "7 bookmarks \u2014 1 go nowhere in this document.");
  const VXMBookmarkRow* intro = bmw_row(w.vm(), "Intro");
  ASSERT_TRUE(intro && intro->dest);
  EXPECT_EQ(*intro->dest, (VXMBookmarkDest{0, "XYZ", 72.0, 92.0, 2.0, std::nullopt})) << "top-left page units";
  EXPECT_EQ(w.view->shownRows().size(), 7u) << "the open chapter shows its sections";

  struct Case {
    const char* title;
    int64_t page;
  };
  // Pages count from 0, so Chapter A's 2 is the "page 3" of its tooltip. Nowhere is missing from
  // the table because the loop requires a destination; it is clicked at the end of the test.
  const Case cases[] = {{"Intro", 0},       {"Fit page", 1},    {"Chapter A", 2},
                        {"Section A.1", 2}, {"Section A.2", 3}, {"Ending", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const VXMBookmarkRow* row = bmw_row(w.vm(), c.title);
    ASSERT_TRUE(row && row->dest);
    const VXMBookmarkDest dest = *row->dest;
    // The view's size in points stays; the zoom a fit mode asks for follows from it.
    const VXMDocManager::NavigatorGeometry before = w.geometry();
    ASSERT_GT(before.pointsPerUnit, 0);
    // Visible units times points per unit give the view's size in points, which a zoom does not
    // change: 400 units seen at 1.5 are 600 points, so FitH on a page 600 units wide should end at
    // 600 / 600 = 1.
    const double viewW = before.visible.width() * before.pointsPerUnit;
    const double viewH = before.visible.height() * before.pointsPerUnit;
    bmw_click(*w.view, row->id);
    EXPECT_TRUE(until([&] { return w.currentPage() == c.page; }));
    // The page can be reached before the zoom and the pan have come to rest, and the geometry is
    // read just below.
    w.settleFor(0.3);
    EXPECT_EQ(w.vm().selected, row->id);
    const std::optional<VXMDestPageFrame> frame = vxmDestinationPageFrame(w.ctl(), c.page);
    ASSERT_TRUE(frame);
    const VXMDocManager::NavigatorGeometry g = w.geometry();
    const double s = g.pointsPerUnit;
    // The tolerance is in document units, so it shrinks as the zoom grows: at 2 points a unit it
    // is 0.5.
    const double tolerance = 1.0 / s;  // under one view point
    // Stays empty for an XYZ destination whose zoom is missing or 0; the comparison then falls
    // back to the zoom measured before the click, which must not have changed.
    std::optional<double> zoom;
    if (dest.mode == "XYZ" && dest.zoom && *dest.zoom > 0) zoom = *dest.zoom;
    if (dest.mode == "Fit") zoom = std::min(viewW / frame->w, viewH / frame->h);
    if (dest.mode == "FitH") zoom = viewW / frame->w;
    if (dest.mode == "FitV") zoom = viewH / frame->h;
    // The rectangle holds left, top, width and height relative to the page. The smaller ratio is
    // taken so that both sides fit: 40 by 60 in a view of 400 by 300 gives min(10, 5) = 5.
    if (dest.mode == "FitR") zoom = std::min(viewW / (*dest.rect)[2], viewH / (*dest.rect)[3]);
    EXPECT_NEAR(s, zoom.value_or(before.pointsPerUnit), 0.01) << dest.mode;
    // The canvas state holds a percentage where the geometry holds points per unit, hence the
    // factor 100.
    EXPECT_NEAR(w.ctl().canvasState().current_zoom, 100 * s, 0.5) << "the window's zoom follows";
    // Fitting the rectangle usually leaves spare room along one axis, so its corner need not lie
    // at the view's corner; the centres are what must meet.
    if (dest.mode == "FitR") {
      EXPECT_NEAR(g.visible.center().x, frame->x + (*dest.rect)[0] + (*dest.rect)[2] / 2, tolerance);
      EXPECT_NEAR(g.visible.center().y, frame->y + (*dest.rect)[1] + (*dest.rect)[3] / 2, tolerance);
    } else {
      // The axes are checked apart, because a destination may name just one of them, as FitH does
      // with y.
      if (dest.x) {
        EXPECT_NEAR(g.visible.left, frame->x + *dest.x, tolerance) << "x to the left edge";
      }
      if (dest.y) {
        EXPECT_NEAR(g.visible.top, frame->y + *dest.y, tolerance) << "y to the top edge";
      }
    }
    // The row highlighted is the page's last bookmark in outline order.
    int64_t last = -1;
    // Later rows overwrite earlier ones. Chapter A and Section A.1 both lead to page 2, so after a
    // click on Chapter A the selection is Chapter A while the highlight belongs to Section A.1.
    for (const VXMBookmarkRow& r : w.vm().rows)
      if (r.dest && r.dest->page == c.page) last = r.id;
    EXPECT_EQ(w.vm().bookmarkForPage(w.view->currentPage()), last);
  }
  // Ending was clicked last and is the one bookmark of page 4, so selection and highlight meet on
  // the same row.
  VXMBookmarkRowView* ending = w.view->rowView(bmw_row(w.vm(), "Ending")->id);
  ASSERT_TRUE(ending);
  EXPECT_TRUE(ending->selectedMark());
  EXPECT_TRUE(ending->highlightedMark());
  QAction* item = docwin::menuItem({"Window", "Bookmarks"});
  ASSERT_TRUE(item);
  // The menu is not opened here, so the item is validated by hand to bring its check mark up to
  // date.
  VXMResponderChain::validate(item);
  EXPECT_TRUE(item->isChecked()) << "the Window menu checks the palette on screen";

  // Scrolling the document moves the highlight, not the selection.
  w.ctl().goToLayoutPage(1, "page 2");
  ASSERT_TRUE(until([&] { return w.currentPage() == 1; }));
  docwin::settle();
  VXMBookmarkRowView* fit = w.view->rowView(bmw_row(w.vm(), "Fit page")->id);
  ASSERT_TRUE(fit);
  EXPECT_TRUE(fit->highlightedMark());
  EXPECT_FALSE(fit->selectedMark());
  EXPECT_FALSE(w.view->rowView(bmw_row(w.vm(), "Ending")->id)->highlightedMark());
  EXPECT_EQ(w.vm().selected, bmw_row(w.vm(), "Ending")->id);

  // A row without a destination is selected and moves nothing.
  const int64_t page = w.currentPage();
  bmw_click(*w.view, bmw_row(w.vm(), "Nowhere")->id);
  // Time for a wrongly started move to show itself; without it the page comparison could pass too
  // early.
  w.settleFor(0.3);
  EXPECT_EQ(w.vm().selected, bmw_row(w.vm(), "Nowhere")->id);
  EXPECT_EQ(w.currentPage(), page);
}

TEST(BookmarksWindow, RowsShowTheirLevelDestinationAndDisclosure) {
  BookmarksWindow w;
  ASSERT_TRUE(w.view);
  VXMBookmarksVM& vm = w.vm();
  VXMBookmarkRowView* chapter = w.view->rowView(bmw_row(vm, "Chapter A")->id);
  VXMBookmarkRowView* intro = w.view->rowView(bmw_row(vm, "Intro")->id);
  VXMBookmarkRowView* section = w.view->rowView(bmw_row(vm, "Section A.1")->id);
  VXMBookmarkRowView* nowhere = w.view->rowView(bmw_row(vm, "Nowhere")->id);
  ASSERT_TRUE(chapter && intro && section && nowhere);
  EXPECT_EQ(intro->leadingInset(), 8);
  // One level deeper adds 11 to the root's inset of 8.
  EXPECT_EQ(section->leadingInset(), 19);
  // A leaf's placeholder keeps its icon where a parent's is.
  EXPECT_EQ(intro->icon()->mapTo(intro, QPoint()).x(), chapter->icon()->mapTo(chapter, QPoint()).x());
  EXPECT_EQ(chapter->disclosure()->property("vxm_symbol").toString(), "chevron.down");
  EXPECT_EQ(chapter->disclosure()->toolTip(), "Collapse");
  EXPECT_EQ(intro->icon()->symbol(), "bookmark.fill");
  EXPECT_EQ(nowhere->icon()->symbol(), "bookmark");
  EXPECT_EQ(nowhere->toolTip(), "this bookmark has no destination");
  EXPECT_EQ(chapter->toolTip(), "Chapter A \u2014 page 3 (FitH)");
  QTest::mouseClick(chapter->disclosure(), Qt::LeftButton);
  docwin::settle();
  // Seven rows less the two sections of Chapter A, the one chapter with children; that is also why
  // Collapse All below arrives at 5.
  EXPECT_EQ(w.view->shownRows().size(), 5u) << "collapsed";
  // Fetched again instead of reused, since the row may have got another widget when the list was
  // shown anew.
  chapter = w.view->rowView(bmw_row(vm, "Chapter A")->id);
  EXPECT_EQ(chapter->disclosure()->toolTip(), "Expand");
  EXPECT_EQ(chapter->disclosure()->property("vxm_symbol").toString(), "chevron.right");
  w.chooseOption("Bookmarks", "Expand All");
  EXPECT_EQ(w.view->shownRows().size(), 7u);
  w.chooseOption("Bookmarks", "Collapse All");
  EXPECT_EQ(w.view->shownRows().size(), 5u);
  // Nothing selected: Delete and Rename are off, the first row cannot move up.
  EXPECT_FALSE(w.view->deleteButton()->isEnabled());
  EXPECT_FALSE(w.view->menuAction("Rename Bookmark")->isEnabled());
  // Writing to the model changes no widget by itself; showModel() carries the new selection to the
  // buttons and menu items. Intro is the first root, so it has neither a row above it nor a parent
  // to leave.
  vm.selected = bmw_row(vm, "Intro")->id;
  w.view->showModel();
  EXPECT_FALSE(w.view->menuAction("Move Up")->isEnabled());
  EXPECT_FALSE(w.view->menuAction("Outdent")->isEnabled());
  EXPECT_TRUE(w.view->menuAction("Move Down")->isEnabled());
  EXPECT_TRUE(w.view->deleteButton()->isEnabled());
  EXPECT_TRUE(w.view->newButton()->isEnabled());
}

// The steps build on each other: the bookmark is followed by its id through rename, moves and
// deletion, and the number of edits made here is the number of undos expected at the end.
TEST(BookmarksWindow, NewBookmarkRenameAndMovesAreSavedAndUndoingThemSavesTheOriginalBytes) {
  if (!pdfuitest::havePeer("mutool") || !pdfuitest::havePeer("qpdf")) GTEST_SKIP() << "no mutool or qpdf";
  BookmarksWindow w;
  ASSERT_TRUE(w.view);
  // Read before the first edit, as the bytes that the save after the last undo must reproduce.
  const std::string original = docwin::slurp(w.file);
  w.ctl().goToLayoutPage(2, "page 3");
  ASSERT_TRUE(until([&] { return w.currentPage() == 2; }));
  w.settleFor(0.3);

  // New Bookmark: the new row comes selected with its rename field holding the keyboard.
  QTest::mouseClick(w.view->newButton(), Qt::LeftButton);
  ASSERT_TRUE(until([&] { return w.vm().renaming.has_value(); }));
  const int64_t added = *w.vm().renaming;
  // The rename state is set in the model first; keys sent before the field exists and has the
  // focus would not test what a user's typing does.
  ASSERT_TRUE(until([&] {
    VXMBookmarkRowView* row = w.view->rowView(added);
    return row && row->renameField() && row->renameField()->hasFocus();
  }));
  VXMBookmarkRowView* row = w.view->rowView(added);
  EXPECT_EQ(row->renameField()->selectedText(), "Untitled") << "typing replaces the title";
  QTest::keyClicks(row->renameField(), "Chapter");
  QTest::keyClick(row->renameField(), Qt::Key_Return);
  ASSERT_TRUE(until([&] { return w.vm().row(added) && w.vm().row(added)->title == "Chapter"; }));
  EXPECT_FALSE(w.vm().renaming);
  ASSERT_TRUE(w.vm().row(added)->dest);
  EXPECT_EQ(w.vm().row(added)->dest->page, 2) << "it points at the page on screen";
  EXPECT_NEAR(*w.vm().row(added)->dest->zoom, w.geometry().pointsPerUnit, 1e-3);
  // mutool counts pages from 1, so the destination's page 2 appears as #page=3.
  const std::string mutool = pdfuitest::peer({"mutool", "show", w.saveCopy("copy.pdf").string(), "outline"});
  EXPECT_NE(mutool.find("\"Chapter\"\t#page=3"), std::string::npos) << mutool;

  // Escape leaves the title as it was, and the focus loss after it commits nothing.
  w.chooseOption("Bookmarks", "Rename Bookmark");
  ASSERT_TRUE(until([&] {
    VXMBookmarkRowView* r = w.view->rowView(added);
    return r && r->renameField() && r->renameField()->hasFocus();
  }));
  row = w.view->rowView(added);
  QTest::keyClicks(row->renameField(), "Other");
  QTest::keyClick(row->renameField(), Qt::Key_Escape);
  w.settleFor(0.3);
  // Activating the window again gives a late focus change its chance to commit "Other"; the waits
  // on both sides let such a commit happen before the title is checked.
  w.activate();
  w.settleFor(0.3);
  EXPECT_EQ(w.vm().row(added)->title, "Chapter");
  EXPECT_FALSE(w.vm().renaming);

  // Move Up, Indent and Outdent, each read back by qpdf.
  const std::string before = "Intro, Fit page, Chapter A [Section A.1, Section A.2], Ending, Nowhere";
  EXPECT_EQ(bmw_qpdf_outline(w.saveCopy("start.pdf")), before + ", Chapter");
  w.chooseOption("Bookmarks", "Move Up");
  // The new bookmark was last, at index 5 of the six roots, and changes places with Nowhere.
  ASSERT_TRUE(until([&] { return w.vm().roots.size() == 6 && w.vm().roots[4] == added; }));
  EXPECT_EQ(bmw_qpdf_outline(w.saveCopy("up.pdf")),
            "Intro, Fit page, Chapter A [Section A.1, Section A.2], Ending, Chapter, Nowhere");
  w.chooseOption("Bookmarks", "Indent");
  // Indenting makes it a child of the root before it, Ending, so one root fewer remains.
  ASSERT_TRUE(until([&] { return w.vm().roots.size() == 5; }));
  EXPECT_EQ(bmw_qpdf_outline(w.saveCopy("indent.pdf")),
            "Intro, Fit page, Chapter A [Section A.1, Section A.2], Ending [Chapter], Nowhere");
  EXPECT_TRUE(w.view->rowView(added)) << "its new parent opened";
  w.chooseOption("Bookmarks", "Outdent");
  // Outdenting puts it right behind its former parent, which is the place it had before the
  // indent.
  ASSERT_TRUE(until([&] { return w.vm().roots.size() == 6; }));
  EXPECT_EQ(bmw_qpdf_outline(w.saveCopy("outdent.pdf")),
            "Intro, Fit page, Chapter A [Section A.1, Section A.2], Ending, Chapter, Nowhere");
  QTest::mouseClick(w.view->deleteButton(), Qt::LeftButton);
  // Eight rows with the added one, seven without; the selection goes with the deleted row.
  ASSERT_TRUE(until([&] { return w.vm().rows.size() == 7; }));
  EXPECT_FALSE(w.vm().selected);
  EXPECT_TRUE(w.edited());

  // Every edit undone, one step each (new, rename, up, indent, outdent,
  // delete): Save writes the file's own bytes.
  int undos = 0;
  // The limit of 20 ends the loop should an undo fail to use up its step. Neither the rename given
  // up with Escape nor the copies saved on the way may add a step, or the count would pass 6.
  for (; undos < 20 && w.ctl().pdf_model->canUndo(); ++undos) w.trigger("undo:");
  EXPECT_EQ(undos, 6);
  EXPECT_FALSE(w.ctl().pdf_model->canUndo());
  ASSERT_TRUE(until([&] { return w.vm().rows.size() == 7 && !w.vm().loading; }));
  EXPECT_FALSE(bmw_row(w.vm(), "Chapter"));
  EXPECT_EQ(w.saved(), original);
}

TEST(BookmarksWindow, EmptyStatesAndTheReadingMessage) {
  NavWindow w("plain.pdf", pdftest::make_pdf());
  auto* view = w.show<VXMBookmarksPaletteView>("Bookmarks");
  ASSERT_TRUE(view);
  // No row will ever arrive in this document, so the wait ends on supported instead of on rows.
  ASSERT_TRUE(until([&] { return !view->vm().loading && view->vm().supported; }));
  docwin::settle();
  EXPECT_EQ(view->content(), "outline") << "the header, help and footer stay";
  EXPECT_EQ(view->summary()->fullText().toStdString(), "0 bookmarks.");
  EXPECT_TRUE(view->newButton()->isEnabled());
  EXPECT_FALSE(view->menuAction("Expand All")->isEnabled());
  EXPECT_FALSE(view->menuAction("Collapse All")->isEnabled());
  EXPECT_TRUE(view->menuAction("Reload Bookmarks from Document")->isEnabled());
  // While a first read runs without rows, the reading message shows.
  view->vm().loading = true;
  view->showModel();
  EXPECT_EQ(view->content(), "reading");
  view->vm().loading = false;
  // Without an active document: "No open document.".
  w.manager->setActiveDoc(nullptr);
  docwin::settle();
  auto* panel = w.manager->existingPanel("Bookmarks");
  auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body());
  // The panel's body is the chrome, and the chrome's body is the root, which holds either a
  // document's view or the message.
  auto* root = qobject_cast<vxm::pdfui::VXMPdfPaletteRoot*>(chrome->body());
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->view());
  QLabel* message = root->findChild<QLabel*>("vxm.pdfui.empty.message");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), "No open document.");
}

TEST(BookmarksWindow, ADrawingHasNoBookmarksToRead) {
  NavWindow w("drawing.svg", docwin::kDrawing);
  auto* view = w.show<VXMBookmarksPaletteView>("Bookmarks");
  ASSERT_TRUE(view);
  docwin::settle();
  EXPECT_FALSE(view->vm().supported);
  EXPECT_EQ(view->content(), "unsupported");
  for (QAction* item : view->menuActions()) {
    // Separators carry no command, and the two folding items are left out of the check, so their
    // state for a drawing is not pinned down here.
    if (!item->isSeparator() && item->text() != "Expand All" && item->text() != "Collapse All") {
      EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
  }
}

}  // namespace

// The Annotations palette as a user meets it over a PDF window (Window ▸
// Annotations): its states, the stored annotations listed by page with
// their labels, pictures and tooltips, a click that goes to the page and
// centres the annotation, the note edited in place (Return commits, Escape
// does not), a stored stamp deleted, a double-click that opens a note's
// popup, and the palette's menus.
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include "annotations_test_util.h"
#include "app/icons/icon_lookup.h"
#include "canvas/view/skia_view.h"
#include "pdfui/annotations/annotations_view.h"
#include "pdfui/annotations/note_commands.h"

namespace {

using namespace annotstest;
using vxm::pdfui::VXMAnnotationsPaletteRoot;
using vxm::pdfui::VXMAnnotationsVM;

// The wait ends only when no fetch is running and the list holds exactly `count` rows over all
// pages; being idle alone would not do, since an idle model can still hold the list from before an
// edit. A timeout is recorded as a failure but does not stop the test, so the caller still gets
// the model and its own checks run against whatever is listed.
VXMAnnotationsVM& palette_loaded(PaletteWindow& w, VXMAnnotationsPaletteRoot* root, size_t count) {
  VXMAnnotationsVM& vm = vxm::pdfui::annotationsVM(w.ctl());
  EXPECT_TRUE(pdfuitest::waitFor([&] { return !vm.loading() && vm.byId().size() == count; }, 20));
  pdfuitest::PdfWindow::settleFor();
  (void)root;
  return vm;
}

// The listed row of that kind.
vxm::pdfui::VXMAnnotationRow palette_row(const VXMAnnotationsVM& vm, const std::string& label) {
  // The first match in group order wins and is returned by value, so a caller keeps its id and
  // rectangle even after the model reads its list again.
  for (const auto& group : vm.groups())
    for (const auto& row : group.rows)
      if (row.kindLabel() == label) return row;
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
  // the caller goes on with a default row.
  ADD_FAILURE() << "no " << label;
  return {};
}

// Sends a real mouse click to the list's viewport, at the middle of the row. A failed ASSERT in
// here leaves only this helper: the calling test carries on without the click.
void palette_click_row(VXMAnnotationsPaletteRoot* root, int64_t id, bool twice = false) {
  vxm::pdfui::VXMAnnotationListView* list = root->palette()->list();
  // Scroll before asking for the rectangle, or it would give the row's place before the scroll.
  list->scrollToRow(id);
  const QRect r = list->rowRect(id);
  ASSERT_FALSE(r.isEmpty());
  if (twice)
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
  else
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  pdfuitest::PdfWindow::settleFor();
}

TEST(AnnotationsPaletteWindow, ListsStoredAnnotationsByPageWithTheirTexts) {
  PaletteWindow w(storedAnnotations());
  ASSERT_TRUE(w.doc);
  auto* root = w.show<VXMAnnotationsPaletteRoot>("Annotations");
  ASSERT_TRUE(root);
  VXMAnnotationsVM& vm = palette_loaded(w, root, 5);
  EXPECT_TRUE(vm.supported());
  EXPECT_EQ(root->emptyMessage(), "");
  // Only pages that hold annotations are counted: the file has three pages, and the status line
  // says 1.
  EXPECT_EQ(root->palette()->statusLine()->text(), "5 annotations on 1 page.");
  ASSERT_EQ(vm.groups().size(), 1u);
  // The model counts pages from 0 and the tooltips from 1, so group page 2 is "page 3" below.
  EXPECT_EQ(vm.groups()[0].page, 2);
  struct Expected {
    const char* label;
    const char* symbol;
    const char* tooltip;
    const char* detail;
  };
  // The texts follow the dictionaries in storedAnnotations(). The stamp's detail is its /Contents,
  // "DRAFT", not its /Name, and the last three have no /Contents, so their detail is empty. The
  // highlight has a /T too, yet only the note's tooltip is expected to name an author.
  const Expected expected[] = {
      {"Note", "note.text", "Note \u2014 page 3 \u00B7 by Reviewer", "Check the total"},
      {"Stamp", "checkmark.seal", "Stamp \u2014 page 3", "DRAFT"},
      {"Rectangle", "rectangle", "Rectangle \u2014 page 3", ""},
      {"Highlight", "highlighter", "Highlight \u2014 page 3", ""},
      {"Freehand", "scribble", "Freehand \u2014 page 3", ""},
  };
  // Equal sizes and one hit for each of five different labels together prove that nothing else is
  // listed. Rows are found by label, so their order within the page is left open.
  ASSERT_EQ(vm.groups()[0].rows.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].label);
    const auto& rows = vm.groups()[0].rows;
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.kindLabel() == expected[i].label; });
    ASSERT_NE(found, rows.end());
    const vxm::pdfui::VXMAnnotationRow& row = *found;
    EXPECT_EQ(row.kindLabel(), expected[i].label);
    EXPECT_EQ(row.kindSymbol(), expected[i].symbol);
    EXPECT_TRUE(vxm::icons::known(row.kindSymbol()));
    EXPECT_EQ(row.tooltip(), expected[i].tooltip);
    EXPECT_EQ(row.detailText(), expected[i].detail);
    EXPECT_FALSE(row.minted);
  }
  EXPECT_EQ(root->palette()->list()->pinnedPage(), 2);
  // Without a document the palette says so; on a drawing it reads PDFs only.
  w.manager->setActiveDoc(nullptr);
  pdfuitest::PdfWindow::settleFor();
  EXPECT_EQ(root->emptyMessage(), "No open document.");
}

TEST(AnnotationsPaletteWindow, DrawingAndEmptyDocumentStates) {
  {
    // The inner block closes this window before the drawing opens: its destructor hides its
    // palettes and sets the shared manager to null, and the second half then installs a manager of
    // its own.
    PaletteWindow w(pdfuitest::textPages(1, "Nothing"));
    ASSERT_TRUE(w.doc);
    auto* root = w.show<VXMAnnotationsPaletteRoot>("Annotations");
    ASSERT_TRUE(root);
    // A count of 0 is met by any idle model without rows, so it is the message checked next that
    // tells an empty document from no document.
    palette_loaded(w, root, 0);
    EXPECT_EQ(root->emptyMessage(), "This document has no annotations.");
    EXPECT_EQ(root->palette()->statusLine()->text(), "No annotations.");
    EXPECT_TRUE(root->palette()->addButton()->isEnabled());
    EXPECT_FALSE(root->palette()->deleteButton()->isEnabled());
  }
  docwin::OpenWindow drawing("drawing.svg", docwin::kDrawing);
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
  VXMPaletteManager::setShared(manager);
  manager->setActiveDoc(drawing.doc->doc_gui);
  // Built directly on the manager, not through the Window menu. It is declared after the manager
  // and so destroyed before it.
  VXMAnnotationsPaletteRoot root(*manager);
  root.show();
  pdfuitest::PdfWindow::settleFor();
  EXPECT_EQ(root.emptyMessage(), "Annotations are read from PDF documents.");
  EXPECT_FALSE(root.palette()->optionsItems().back()->isEnabled());  // Reload
  EXPECT_FALSE(vxm::pdfui::annotationsVM(*drawing.doc->doc_gui).isToolAvailable(vxm_tool::tool_pdf_square));
  VXMPaletteManager::setShared(nullptr);
}

TEST(AnnotationsPaletteWindow, ClickGoesToThePageAndCentresTheAnnotation) {
  PaletteWindow w(storedAnnotations());
  ASSERT_TRUE(w.doc);
  auto* root = w.show<VXMAnnotationsPaletteRoot>("Annotations");
  ASSERT_TRUE(root);
  VXMAnnotationsVM& vm = palette_loaded(w, root, 5);
  const vxm::pdfui::VXMAnnotationRow square = palette_row(vm, "Rectangle");
  // Zoomed in, so that the pan to the centre is not held back at the page's edges.
  VXMSkiaView* canvas = w.ctl().main_skia_view.data();
  ASSERT_TRUE(canvas);
  canvas->setZoomPercent(400);
  pdfuitest::PdfWindow::settleFor();
  palette_click_row(root, square.id);
  ASSERT_TRUE(pdfuitest::waitFor([&] { return vm.selected() == square.id; }, 5));
  pdfuitest::PdfWindow::settleFor();
  EXPECT_EQ(vxm::pdfui::annotationCommandPage(w.ctl()), 2);
  gfx::Rect page, visible;
  double ppu = 0;
  ASSERT_TRUE(canvas->navigatorPageRect(&page, &visible, &ppu));
  // The row's rectangle is added to the page's origin without a flip, so it has to be measured
  // down from the page's top. The square's /Rect [300 300 400 360] has its centre at x 350 and,
  // from the top, at y 792 - 330 = 462.
  const auto chrome = w.ctl().pdf_model->pageChromeList().at(2);
  const double cx = chrome.at("x") + square.rect.center().x, cy = chrome.at("y") + square.rect.center().y;
  // The distance is multiplied by ppu first, so the tolerance does not loosen with the zoom: at a
  // ppu of 4, half a unit is 0.125 of a page point.
  EXPECT_LE(std::fabs(visible.center().x - cx) * ppu, 0.5);
  EXPECT_LE(std::fabs(visible.center().y - cy) * ppu, 0.5);
}

TEST(AnnotationsPaletteWindow, InPlaceEditReturnCommitsEscapeDoesNot) {
  PaletteWindow w(storedAnnotations());
  ASSERT_TRUE(w.doc);
  auto* root = w.show<VXMAnnotationsPaletteRoot>("Annotations");
  ASSERT_TRUE(root);
  VXMAnnotationsVM& vm = palette_loaded(w, root, 5);
  const int64_t note = palette_row(vm, "Note").id;
  palette_click_row(root, palette_row(vm, "Stamp").id);  // a stamp: no editing
  EXPECT_FALSE(root->palette()->editButton()->isEnabled());
  palette_click_row(root, note);
  ASSERT_TRUE(root->palette()->editButton()->isEnabled());
  EXPECT_FALSE(vm.canRecolor());  // a stored note
  QTest::mouseClick(root->palette()->editButton(), Qt::LeftButton);
  QPlainTextEdit* editor = root->palette()->list()->editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->toPlainText(), "Check the total");
  editor->selectAll();
  QTest::keyClicks(editor, "Not this");
  QTest::keyClick(editor, Qt::Key_Escape);
  pdfuitest::PdfWindow::settleFor();
  EXPECT_FALSE(vm.editing());
  // Checked before the second edit, which does change the document: nothing to undo means that
  // Escape sent nothing to it.
  EXPECT_FALSE(w.model()->canUndo());

  QTest::mouseClick(root->palette()->editButton(), Qt::LeftButton);
  // Ask for the editor again, as the earlier pointer belongs to the edit that Escape ended.
  editor = root->palette()->list()->editor();
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, "Total is right");
  QTest::keyClick(editor, Qt::Key_Return);
  pdfuitest::PdfWindow::settleFor();
  EXPECT_FALSE(vm.editing());
  // The note is looked up by class, not by its earlier id, so the wait does not depend on the edit
  // keeping that id. The file holds one note, so the first hit decides.
  ASSERT_TRUE(pdfuitest::waitFor([&] {
    for (const auto& [id, row] : vm.byId())
      if (row.cls == "note") return row.contents == "Total is right";
    return false;
  }, 10));
  // savedAnnotations() reads the file on disk, so the save has to come first.
  w.saved();
  const auto annots = savedAnnotations(w.file);
  // Exactly one /Text shows that the edit changed the note and did not add a second one; it also
  // guards the [0] below.
  ASSERT_EQ(ofSubtype(annots[2], "/Text").size(), 1u);
  EXPECT_EQ(pdfText(ofSubtype(annots[2], "/Text")[0].at("/Contents")), "Total is right");
}

TEST(AnnotationsPaletteWindow, DeletesAStoredStampAndDoubleClickOpensANote) {
  PaletteWindow w(storedAnnotations());
  ASSERT_TRUE(w.doc);
  auto* root = w.show<VXMAnnotationsPaletteRoot>("Annotations");
  ASSERT_TRUE(root);
  VXMAnnotationsVM& vm = palette_loaded(w, root, 5);
  palette_click_row(root, palette_row(vm, "Stamp").id, true);  // a stamp: selected, no popup
  EXPECT_TRUE(vxm::pdfui::VXMPdfNotePopup::openPopups().empty());
  ASSERT_TRUE(root->palette()->deleteButton()->isEnabled());
  QTest::mouseClick(root->palette()->deleteButton(), Qt::LeftButton);
  pdfuitest::PdfWindow::settleFor();
  // Five rows less the stamp; the wait lasts until the list without it has arrived.
  VXMAnnotationsVM& after = palette_loaded(w, root, 4);
  for (const auto& [id, row] : after.byId()) EXPECT_NE(row.cls, "stamp");
  EXPECT_FALSE(after.selected());
  w.saved();
  EXPECT_TRUE(ofSubtype(savedAnnotations(w.file)[2], "/Stamp").empty());

  palette_click_row(root, palette_row(after, "Note").id, true);  // the note
  ASSERT_EQ(vxm::pdfui::VXMPdfNotePopup::openPopups().size(), 1u);
  // The key is the page index counted from 0, a slash and the row's id. The popup stays open here
  // and is dismissed by the window's destructor.
  EXPECT_EQ(vxm::pdfui::VXMPdfNotePopup::openPopups().front()->key(),
            "2/" + std::to_string(palette_row(after, "Note").id));
}

TEST(AnnotationsPaletteWindow, MenusOfferTheCommandsAndTools) {
  PaletteWindow w(storedAnnotations());
  ASSERT_TRUE(w.doc);
  auto* root = w.show<VXMAnnotationsPaletteRoot>("Annotations");
  ASSERT_TRUE(root);
  VXMAnnotationsVM& vm = palette_loaded(w, root, 5);
  QMenu add;
  vxm::pdfui::fillAnnotationAddMenu(&add, &vm);
  QStringList titles;
  for (QAction* a : add.actions())
    if (!a->isSeparator()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"Note", "Stamp", "Sound\u2026", "Highlight Tool", "Strikeout Tool", "Underline Tool",
                                 "Rectangle Tool", "Ellipse Tool", "Line Tool", "Freehand Tool"}));
  for (QAction* a : add.actions()) EXPECT_TRUE(a->isSeparator() || a->isEnabled()) << a->text().toStdString();
  // A tool item makes the tool the canvas's.
  for (QAction* a : add.actions())
    if (a->text() == "Rectangle Tool") a->trigger();
  pdfuitest::PdfWindow::settleFor();
  EXPECT_EQ(w.ctl().current_tool, vxm_tool::tool_pdf_square);
  // The options menu: reload forces a fetch.
  const int64_t before = vm.fetches();
  QList<QAction*> options = root->palette()->optionsItems();
  ASSERT_EQ(options.back()->text(), "Reload Annotations from Document");
  options.back()->trigger();
  // The counter has to rise as soon as the item is triggered, before the new list arrives;
  // palette_loaded() then waits for that list.
  EXPECT_EQ(vm.fetches(), before + 1);
  palette_loaded(w, root, 5);
  vm.reload(false);  // nothing changed since: no fetch
  EXPECT_EQ(vm.fetches(), before + 1);
  // The palette hidden, edits are not followed; showing it again fetches.
  w.manager->hidePalette("Annotations");
  // The baseline is taken after hiding, so a fetch caused by the hiding itself would not count.
  const int64_t hidden = vm.fetches();
  // Deleted through the document model, not the palette, so the palette could learn of it only by
  // following the document. The id comes from the list it still holds.
  w.ctl().pdf_model->deleteAnnotationForPageIndex(2, palette_row(vm, "Freehand").id);
  pdfuitest::PdfWindow::settleFor();
  EXPECT_EQ(vm.fetches(), hidden);
  w.show<VXMAnnotationsPaletteRoot>("Annotations");
  // The list held five rows while hidden, so only a new fetch can bring it to four.
  palette_loaded(w, root, 4);
}

}  // namespace

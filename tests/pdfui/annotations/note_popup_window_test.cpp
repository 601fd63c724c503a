// Note popups as a user meets them in a PDF window: Edit ▸ Add Note with the
// colour chosen for new notes, a note's text edited in its popup (one undo
// step), a note emptied and so deleted, Show Notes on Page run twice (one
// popup a note), a refused edit that keeps the typed text, the document
// window closing under open popups, and every step undone to the file's
// bytes. The saved files are read by qpdf.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "annotations_test_util.h"
#include "pdfui/annotations/annotations_view.h"
#include "pdfui/annotations/note_commands.h"

namespace {

using namespace annotstest;
using vxm::pdfui::VXMPdfNotePopup;

// Types as a user does: the keys of the text, Return for a line break.
void popup_type(QWidget* view, const QString& text) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, lines[i]);
  }
}

// Types into the popup's text, then presses Done.
void popup_type_done(VXMPdfNotePopup& popup, const QString& text, bool replace) {
  QPlainTextEdit* view = popup.textView();
  view->setFocus();
  if (replace) view->selectAll();
  popup_type(view, text);
  QTest::mouseClick(popup.doneButton(), Qt::LeftButton);
  pdfuitest::PdfWindow::settleFor();
}

std::shared_ptr<VXMPdfNotePopup> popup_only() {
  const auto& open = VXMPdfNotePopup::openPopups();
  EXPECT_EQ(open.size(), 1u);
  return open.empty() ? nullptr : open.front();
}

// The user-defaults key of new notes' colour, put back after the test.
struct NoteColourScope {
  std::optional<std::string> saved = platform::UserDefaults::standard().string(vxm::pdfui::kNoteColorKey);
  NoteColourScope() { platform::UserDefaults::standard().remove(vxm::pdfui::kNoteColorKey); }
  ~NoteColourScope() {
    if (saved)
      platform::UserDefaults::standard().set_string(vxm::pdfui::kNoteColorKey, *saved);
    else
      platform::UserDefaults::standard().remove(vxm::pdfui::kNoteColorKey);
  }
};

QAction* popup_menu_item(QMenu& menu, const QString& title) {
  for (QAction* a : menu.actions())
    if (a->text() == title) return a;
  return nullptr;
}

TEST(NotePopupWindow, AddNoteInTheChosenColourAndListIt) {
  NoteColourScope colour;
  PaletteWindow w(pdfuitest::textPages(1, "Invoice"));
  ASSERT_TRUE(w.doc);
  auto* root = w.show<vxm::pdfui::VXMAnnotationsPaletteRoot>("Annotations");
  ASSERT_TRUE(root);
  // New Notes ▸ Blue stores its text; the marks follow.
  QMenu colours;
  vxm::pdfui::fillNoteColorMenu(&colours, root->palette()->model());
  ASSERT_TRUE(popup_menu_item(colours, "Classic Yellow \u2713"));
  QAction* blue = nullptr;
  for (QAction* a : colours.actions())
    if (a->text() == "Blue" && a->isEnabled()) blue = a;  // the New Notes item (Selected Note's are disabled)
  ASSERT_TRUE(blue);
  blue->trigger();
  EXPECT_EQ(platform::UserDefaults::standard().string(vxm::pdfui::kNoteColorKey), "#4D8CFF");
  vxm::pdfui::fillNoteColorMenu(&colours, root->palette()->model());
  EXPECT_TRUE(popup_menu_item(colours, "Blue \u2713"));
  EXPECT_TRUE(popup_menu_item(colours, "Classic Yellow"));

  w.choose({"Edit", "Add Note"});
  std::shared_ptr<VXMPdfNotePopup> popup = popup_only();
  ASSERT_TRUE(popup);
  EXPECT_FALSE(popup->key());  // no note yet
  EXPECT_TRUE(popup->exclusive());
  EXPECT_TRUE(popup->textView()->toPlainText().isEmpty());
  popup_type_done(*popup, "Checked", false);
  EXPECT_TRUE(VXMPdfNotePopup::openPopups().empty());

  w.saved();
  const auto annots = savedAnnotations(w.file);
  ASSERT_EQ(annots.size(), 1u);
  const std::vector<nlohmann::json> notes = ofSubtype(annots[0], "/Text");
  ASSERT_EQ(notes.size(), 1u);
  const nlohmann::json& note = notes[0];
  EXPECT_EQ(note.value("/Subtype", ""), "/Text");
  EXPECT_EQ(pdfText(note.at("/Contents")), "Checked");
  EXPECT_EQ(numbers(note.at("/Rect")), (std::vector<double>{72, 700, 92, 720}));
  const std::vector<double> c = numbers(note.at("/C"));
  ASSERT_EQ(c.size(), 3u);
  EXPECT_NEAR(c[0], 0x4D / 255.0, 1e-3);
  EXPECT_NEAR(c[1], 0x8C / 255.0, 1e-3);
  EXPECT_NEAR(c[2], 1.0, 1e-3);

  // The palette lists it.
  vxm::pdfui::VXMAnnotationsVM& vm = vxm::pdfui::annotationsVM(w.ctl());
  ASSERT_TRUE(pdfuitest::waitFor([&] { return !vm.loading() && vm.byId().size() == 1; }, 20));
  EXPECT_EQ(vm.byId().begin()->second.cls, "note");
  EXPECT_EQ(root->palette()->statusLine()->text(), "1 annotation on 1 page.");
}

TEST(NotePopupWindow, EditInPopupIsOneStepEmptyingDeletesUndoingAllGivesTheFile) {
  PaletteWindow w(storedAnnotations());
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  ASSERT_TRUE(vxm::pdfui::openPdfNotePopup(w.ctl(), 2, 8, std::nullopt, true));
  std::shared_ptr<VXMPdfNotePopup> popup = popup_only();
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->key(), "2/8");
  EXPECT_EQ(popup->textView()->toPlainText(), "Check the total");
  EXPECT_TRUE(popup->header()->toolTip().startsWith("Reviewer \u00B7 3/4/25, "));
  // The same note again brings that popup forward: still one.
  ASSERT_TRUE(vxm::pdfui::openPdfNotePopup(w.ctl(), 2, 8, std::nullopt, true));
  EXPECT_EQ(VXMPdfNotePopup::openPopups().size(), 1u);

  popup_type_done(*popup, "  Total checked\n", true);
  EXPECT_TRUE(w.edited());
  w.saved();
  auto annots = savedAnnotations(w.file);
  ASSERT_EQ(annots.size(), 3u);
  ASSERT_EQ(ofSubtype(annots[2], "/Text").size(), 1u);
  EXPECT_EQ(pdfText(ofSubtype(annots[2], "/Text")[0].at("/Contents")), "  Total checked\n");  // as typed
  // One undo step brings the old text back.
  w.trigger("undo:");
  w.saved();
  annots = savedAnnotations(w.file);
  ASSERT_EQ(ofSubtype(annots[2], "/Text").size(), 1u);
  EXPECT_EQ(pdfText(ofSubtype(annots[2], "/Text")[0].at("/Contents")), "Check the total");
  w.trigger("redo:");

  // Emptying the text deletes the note (an edited note may have a new number).
  const nlohmann::json notes = nlohmann::json::parse(w.model()->notesJSONForPageIndex(2));
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_TRUE(vxm::pdfui::openPdfNotePopup(w.ctl(), 2, notes[0].value("objNum", 0), std::nullopt, true));
  popup = popup_only();
  ASSERT_TRUE(popup);
  popup->textView()->selectAll();
  QTest::keyClick(popup->textView(), Qt::Key_Delete);
  popup_type(popup->textView(), "  \n ");
  QTest::keyClick(popup->textView(), Qt::Key_Escape);  // Escape closes and commits too
  pdfuitest::PdfWindow::settleFor();
  EXPECT_TRUE(VXMPdfNotePopup::openPopups().empty());
  w.saved();
  annots = savedAnnotations(w.file);
  EXPECT_TRUE(ofSubtype(annots[2], "/Text").empty());
  EXPECT_EQ(ofSubtype(annots[2], "/Stamp").size(), 1u);

  // Every edit undone, Save writes the opened bytes.
  while (w.model()->canUndo()) w.trigger("undo:");
  EXPECT_EQ(w.saved(), original);
}

TEST(NotePopupWindow, ShowNotesTwiceKeepsOnePopupEachAndWindowCloseWritesNothing) {
  std::string pdf = storedAnnotations();
  PaletteWindow w(pdf);
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  w.ctl().pageState().current_page_index = 2;
  ASSERT_TRUE(w.ctl().centerPageInView(2));
  pdfuitest::PdfWindow::settleFor();
  w.choose({"Edit", "Show Notes on Page"});
  ASSERT_EQ(VXMPdfNotePopup::openPopups().size(), 1u);
  std::shared_ptr<VXMPdfNotePopup> first = VXMPdfNotePopup::openPopups().front();
  EXPECT_FALSE(first->exclusive());
  first->textView()->selectAll();
  QTest::keyClicks(first->textView(), "Edited once");
  w.choose({"Edit", "Show Notes on Page"});
  ASSERT_EQ(VXMPdfNotePopup::openPopups().size(), 1u);  // brought forward, not opened again
  EXPECT_EQ(VXMPdfNotePopup::openPopups().front(), first);
  EXPECT_EQ(first->textView()->toPlainText(), "Edited once");

  // Closing the document window dismisses the popup without writing its text.
  w.doc->close();
  pdfuitest::PdfWindow::settleFor();
  EXPECT_TRUE(first->closed());
  EXPECT_TRUE(VXMPdfNotePopup::openPopups().empty());
  EXPECT_EQ(docwin::slurp(w.file), original);
  w.doc.reset();
}

TEST(NotePopupWindow, RefusedAddKeepsTheTypedText) {
  PaletteWindow w(pdfuitest::textPages(1, "Invoice"));
  ASSERT_TRUE(w.doc);
  pdfuitest::Alerts alerts;
  int beeps = 0;
  const auto savedBeeper = VXMDocManager::beeper();
  VXMDocManager::beeper() = [&] { ++beeps; };
  EXPECT_FALSE(vxm::pdfui::addPdfNote(w.ctl(), 7, "Keep me"));  // no page 8
  VXMDocManager::beeper() = savedBeeper;
  EXPECT_EQ(beeps, 1);
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].message, "The note could not be added.");
  EXPECT_NE(alerts.seen[0].informative.find("clipboard"), std::string::npos);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Keep me");
  EXPECT_FALSE(w.model()->canUndo());
}

TEST(NotePopupWindow, CommandsWithoutPdfModelBeep) {
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  vxm::pdfui::registerNoteCommands();
  int beeps = 0;
  const auto savedBeeper = VXMDocManager::beeper();
  VXMDocManager::beeper() = [&] { ++beeps; };
  vxm::pdfui::x_add_note(*w.doc->doc_gui);
  vxm::pdfui::x_show_notes(*w.doc->doc_gui);
  VXMDocManager::beeper() = savedBeeper;
  EXPECT_EQ(beeps, 2);
  EXPECT_TRUE(VXMPdfNotePopup::openPopups().empty());
  EXPECT_FALSE(vxm::pdfui::openPdfNotePopup(*w.doc->doc_gui, 0, 8, std::nullopt, true));
}

}  // namespace

// The Text palette in real document windows: the controller, the drawing
// engine and its model (or the PDF engine and model), the palette shown from
// Window ▸ Text by a real palette manager and driven with QTest (offscreen).
// Every change must reach the saved file as one undo step; a preview must
// change the canvas and leave no step; every way out of a preview restores
// the text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include "app/fields/number_box.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/font_list_flag.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/common/palette_root.h"
#include "palettes/palettes.h"
#include "palettes/text/character_view.h"
#include "palettes/text/font_family_entries.h"
#include "palettes/text/font_family_list_view.h"
#include "palettes/text/font_family_picker.h"
#include "palettes/text/font_preview.h"
#include "palettes/text/font_recents.h"
#include "palettes/text/paragraph_view.h"
#include "palettes/text/text_palette.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"
#include "text_palette_test_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using Toggle = vxm::palettes::VXMCharacterPaletteModel::Toggle;
namespace fs = std::filesystem;
namespace vp = vxm::palettes;

const char* const kTextPaletteDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <text id=\"t1\" x=\"20\" y=\"60\" font-family=\"DejaVu Sans\" font-size=\"28\">Hello palette</text>\n"
    "  <text id=\"t2\" x=\"20\" y=\"140\" font-family=\"DejaVu Sans\" font-size=\"28\">Second text</text>\n"
    "  <text id=\"t3\" x=\"20\" y=\"220\" font-family=\"DejaVu Sans\" font-size=\"20\" baseline-shift=\"sub\">Low</text>\n"
    "</svg>\n";

const char* const kTextPaletteFlexDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\" viewBox=\"0 0 400 200\">\n"
    "  <text id=\"f\" x=\"20\" y=\"100\" font-family=\"Roboto Flex\" font-size=\"48\">Flexible</text>\n"
    "</svg>\n";

// A drawing in its window, a real palette manager as the shared one with the
// window's document active and the palettes registered.
struct TextPaletteWindow {
  OpenWindow w;
  std::shared_ptr<vp::PaletteWindowManager> manager;

  TextPaletteWindow(const std::string& name, const std::string& bytes) : w(name, bytes) {
    vp::registerPaletteBodies();
    manager = std::make_shared<vp::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
    settle();
  }
  ~TextPaletteWindow() {
    manager->hidePalette("Text");
    VXMPaletteManager::setShared(nullptr);
    settle();
  }
  std::shared_ptr<VXMDocManager> ctl() const { return w.doc->doc_gui; }
  VXMSkiaModel& model() const { return *ctl()->current_skia_engine()->skia_model(); }
  void select(std::initializer_list<std::string> ids) {
    std::vector<std::string> nids;
    for (const std::string& id : ids) nids.push_back(model().masterNidsForElementIds({id}).at(0));
    w.canvas()->applySelectionNids(nids);
    settle();
  }
  // Window ▸ Text, and the palette's content.
  vp::VXMTextPaletteView* show() {
    w.choose({"Window", "Text"});
    vp::VXMPalettePanel* panel = manager->existingPanel("Text");
    EXPECT_TRUE(panel);
    if (!panel) return nullptr;
    EXPECT_TRUE(manager->isPaletteVisible("Text"));
    QWidget* body = panel->body();
    if (auto* chrome = qobject_cast<vp::VXMPaletteChromeView*>(body)) body = chrome->body();
    if (auto* root = qobject_cast<vp::VXMDocumentPaletteRoot*>(body)) body = root->content();
    auto* view = qobject_cast<vp::VXMTextPaletteView*>(body);
    EXPECT_TRUE(view);
    settle();
    return view;
  }
  std::string saved() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
  QImage canvasPicture() const { return w.canvas()->grab().toImage(); }
  bool canUndo() const { return ctl()->activeEngine()->canUndo(); }
};

// Every value of the attribute on the texts of the saved file, read by xmllint.
std::vector<std::string> text_palette_saved_values(const fs::path& file, const std::string& attribute) {
  return objtest::xpathValues(file, "//*[local-name()='text']/@" + attribute);
}

// The pointer over the family's row (in the full section) of the open list.
QPoint text_palette_over(vp::VXMFontFamilyList* list, const std::string& family) {
  vp::VXMFontFamilyRows* rows = list->rows();
  rows->scrollToRow("a:" + family, false);
  for (size_t i = 0; i < list->model().rowCount(); ++i)
    if (list->model().row(i).id() == "a:" + family) {
      const QPoint at = rows->rowRect(i).center();
      objtest::mouse(rows->viewport(), QEvent::MouseMove, at, Qt::NoButton);
      return at;
    }
  ADD_FAILURE() << family << " is not in the list";
  return {};
}

// Opens the picker's list with a click and moves the pointer over the family.
vp::VXMFontFamilyList* text_palette_open_over(vp::VXMFontFamilyPicker* picker, const std::string& family) {
  QTest::mouseClick(picker->button(), Qt::LeftButton);
  settle();
  vp::VXMFontFamilyList* list = picker->list();
  if (!list || !list->isVisible()) {
    ADD_FAILURE() << "the list did not open";
    return nullptr;
  }
  text_palette_over(list, family);
  settle();
  return list;
}

// Types into the size box and presses Return.
void text_palette_type_size(vp::VXMCharacterPaletteView* c, const char* text) {
  QLineEdit* field = c->sizeBox()->field();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
  settle();
}

TEST(TextPaletteWindow, TheFamilyListPreviewsRestoresAndCommitsOneStep) {
  TEXT_NEEDS_DEJAVU();
  TextPaletteWindow t("two.svg", kTextPaletteDrawing);
  ASSERT_TRUE(t.w.doc);
  const std::string opened = docwin::slurp(t.w.file);
  t.select({"t1", "t2"});
  vp::VXMTextPaletteView* view = t.show();
  ASSERT_TRUE(view);
  vp::VXMCharacterPaletteView* c = view->character();
  vp::VXMFontFamilyPicker* picker = c->picker();
  EXPECT_EQ(picker->selection(), "DejaVu Sans");
  EXPECT_EQ(picker->button()->text(), "DejaVu Sans");
  EXPECT_EQ(c->sizeBox()->field()->text(), "28");
  EXPECT_EQ(c->styleMenu()->currentText(), "Book") << "DejaVu's regular face";
  const QImage before = t.canvasPicture();
  const std::string shownText = docwin::drawingText(t.w);

  // Open the list, search, move over DejaVu Serif: the canvas shows it.
  QTest::mouseClick(picker->button(), Qt::LeftButton);
  settle();
  vp::VXMFontFamilyList* list = picker->list();
  ASSERT_TRUE(list && list->isVisible());
  EXPECT_TRUE(vp::fontListOpen());
  QTest::keyClicks(list->searchField(), "serif");
  settle();
  for (size_t i = 0; i < list->model().rowCount(); ++i)
    EXPECT_NE(list->model().row(i).family.find("Serif"), std::string::npos) << list->model().row(i).family;
  text_palette_over(list, "DejaVu Serif");
  settle();
  EXPECT_NE(t.canvasPicture(), before) << "the hovered family is previewed on the canvas";
  EXPECT_FALSE(t.canUndo()) << "a preview makes no undo step";

  // Escape: the list closes and the text comes back.
  QTest::keyClick(list->searchField(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(picker->listOpen());
  EXPECT_FALSE(vp::fontListOpen());
  EXPECT_EQ(t.canvasPicture(), before);
  EXPECT_FALSE(t.canUndo());
  EXPECT_EQ(docwin::drawingText(t.w), shownText) << "the drawing holds the opened text";

  // Again, and a click on the row: one step that sets the family.
  QTest::mouseClick(picker->button(), Qt::LeftButton);
  settle();
  list = picker->list();
  ASSERT_TRUE(list && list->isVisible());
  QTest::keyClicks(list->searchField(), "serif");
  const QPoint at = text_palette_over(list, "DejaVu Serif");
  settle();
  objtest::mouse(list->rows()->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
  objtest::mouse(list->rows()->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
  settle();
  EXPECT_FALSE(picker->listOpen());
  EXPECT_FALSE(vp::fontListOpen());
  EXPECT_EQ(picker->selection(), "DejaVu Serif");
  t.saved();
  EXPECT_EQ(text_palette_saved_values(t.w.file, "font-family"),
            (std::vector<std::string>{"DejaVu Serif", "DejaVu Serif", "DejaVu Sans"}));
  ASSERT_FALSE(vp::VXMFontRecents::shared().families().empty());
  EXPECT_EQ(vp::VXMFontRecents::shared().families().front(), "DejaVu Serif");
  EXPECT_EQ(vxm::KDPrefUIObj::shared().settings().recent_font_families.value_or(std::vector<std::string>()),
            vp::VXMFontRecents::shared().families())
      << "kept in the settings for the next launch";
  t.w.trigger("undo:");
  EXPECT_EQ(t.saved(), opened) << "Edit > Undo gives the opened bytes back";
}

// A family chosen from the picker's menu joins the recents, which changes the
// picker's entries and so its menu while the old menu's triggered signal is
// still running: the old menu lasts until control is back in the event loop.
TEST(TextPaletteWindow, AFamilyChosenFromTheMenuOutlivesTheMenuItWasChosenFrom) {
  TEXT_NEEDS_DEJAVU();
  TextPaletteWindow t("menu.svg", kTextPaletteDrawing);
  ASSERT_TRUE(t.w.doc);
  t.select({"t1"});
  vp::VXMTextPaletteView* view = t.show();
  ASSERT_TRUE(view);
  vp::VXMFontFamilyPicker* picker = view->character()->picker();
  QPointer<QMenu> chosenFrom = picker->menu();
  ASSERT_TRUE(chosenFrom);
  const std::vector<std::string> recents = vp::VXMFontRecents::shared().families();
  QAction* item = nullptr;
  for (QAction* a : chosenFrom->actions()) {
    const std::string family = a->data().toString().toStdString();
    if (family.rfind("DejaVu", 0) == 0 && family != picker->selection() && (recents.empty() || recents.front() != family))
      item = a;
  }
  ASSERT_TRUE(item) << "a DejaVu family that is not the first recent";
  const std::string family = item->data().toString().toStdString();
  item->trigger();
  EXPECT_TRUE(chosenFrom) << "the menu chosen from is not deleted under its own signal";
  EXPECT_EQ(vp::VXMFontRecents::shared().families().front(), family);
  EXPECT_NE(picker->menu(), chosenFrom.data()) << "the entries changed: the picker has a new menu";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(chosenFrom) << "the old menu went once the event loop ran";
  EXPECT_EQ(picker->selection(), family);
  settle();
  t.saved();
  EXPECT_EQ(text_palette_saved_values(t.w.file, "font-family"),
            (std::vector<std::string>{family, "DejaVu Sans", "DejaVu Sans"}));
}

TEST(TextPaletteWindow, TogglesSizesAndAlignmentReachTheSavedText) {
  TEXT_NEEDS_DEJAVU();
  TextPaletteWindow t("styles.svg", kTextPaletteDrawing);
  ASSERT_TRUE(t.w.doc);
  const std::string opened = docwin::slurp(t.w.file);
  t.select({"t3"});
  vp::VXMTextPaletteView* view = t.show();
  ASSERT_TRUE(view);
  vp::VXMCharacterPaletteView* c = view->character();
  // A press, then the attribute's values on the texts of the saved file.
  auto press = [&](QAbstractButton* button, const char* attribute) {
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    t.saved();
    return text_palette_saved_values(t.w.file, attribute);
  };
  EXPECT_TRUE(c->toggleButton(Toggle::subscript)->isOn());
  EXPECT_FALSE(c->colorRow()->isVisible()) << "no colour row on a drawing";

  // Superscript on subscripted text: only "super" goes, the copy shows it at once.
  QTest::mouseClick(c->toggleButton(Toggle::superscript), Qt::LeftButton);
  EXPECT_TRUE(c->toggleButton(Toggle::superscript)->isOn());
  EXPECT_FALSE(c->toggleButton(Toggle::subscript)->isOn());
  settle();
  t.saved();
  EXPECT_EQ(text_palette_saved_values(t.w.file, "baseline-shift"), std::vector<std::string>{"super"});
  EXPECT_EQ(press(c->toggleButton(Toggle::bold), "font-weight"), std::vector<std::string>{"bold"});
  EXPECT_EQ(press(c->toggleButton(Toggle::allCaps), "text-transform"), std::vector<std::string>{"uppercase"});
  const std::vector<std::string> transform = press(c->toggleButton(Toggle::allCaps), "text-transform");
  EXPECT_TRUE(transform.empty() || transform == std::vector<std::string>{"none"}) << transform.size();

  // 300 is refused with the alert and sends nothing; 12.5 sets 13.
  const std::string before = docwin::drawingText(t.w);
  text_palette_type_size(c, "300");
  EXPECT_TRUE(t.w.canvas()->userAlertShowing());
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
      EXPECT_EQ(box->text(), "Text size out of range");
      EXPECT_EQ(box->informativeText(), "Enter a size between 6 and 288 points.");
      box->close();
    }
  settle();
  EXPECT_EQ(docwin::drawingText(t.w), before) << "nothing sent";
  text_palette_type_size(c, "12.5");
  EXPECT_EQ(c->sizeBox()->field()->text(), "13");
  t.saved();
  EXPECT_EQ(text_palette_saved_values(t.w.file, "font-size"), (std::vector<std::string>{"28", "28", "13"}));

  // "c" centres the text.
  QTest::mouseClick(view->paragraph()->alignButton("c"), Qt::LeftButton);
  EXPECT_TRUE(view->paragraph()->alignButton("c")->isCurrent());
  settle();
  t.saved();
  EXPECT_EQ(text_palette_saved_values(t.w.file, "text-anchor"), std::vector<std::string>{"middle"});
  EXPECT_TRUE(view->paragraph()->alignButton("c")->isCurrent()) << "the document says so too";
  // Six changes, six steps (Bold sets weight and style in one): six undos give the opened bytes.
  for (int i = 0; i < 6 && t.canUndo(); ++i) t.w.trigger("undo:");
  EXPECT_EQ(t.saved(), opened);
}

TEST(TextPaletteWindow, AWeightDragPreviewsAndCommitsOnceAndResetRemovesIt) {
  TEXT_NEEDS_CORPUS_FONTS();
  TextPaletteWindow t("flex.svg", kTextPaletteFlexDrawing);
  ASSERT_TRUE(t.w.doc);
  const std::string opened = docwin::slurp(t.w.file);
  t.select({"f"});
  vp::VXMTextPaletteView* view = t.show();
  ASSERT_TRUE(view);
  vp::VXMCharacterPaletteView* c = view->character();
  ASSERT_TRUE(c->axesSection()->isVisible());
  QSlider* wght = c->axisSlider("wght");
  ASSERT_TRUE(wght);
  EXPECT_FALSE(c->axisResetButton("wght")->isEnabled()) << "at the font's default";
  const QImage before = t.canvasPicture();
  const int from = wght->value(), to = wght->maximum() - (wght->maximum() - from) / 4;
  objtest::mouse(wght, QEvent::MouseButtonPress, objtest::sliderHandle(wght, from), Qt::LeftButton);
  objtest::mouse(wght, QEvent::MouseMove, objtest::sliderHandle(wght, (from + to) / 2), Qt::LeftButton);
  objtest::mouse(wght, QEvent::MouseMove, objtest::sliderHandle(wght, to), Qt::LeftButton);
  EXPECT_TRUE(c->model().axisDragging());
  EXPECT_NE(t.canvasPicture(), before) << "the drag previews on the canvas";
  EXPECT_FALSE(t.canUndo());
  objtest::mouse(wght, QEvent::MouseButtonRelease, objtest::sliderHandle(wght, to), Qt::NoButton);
  settle();
  EXPECT_FALSE(c->model().axisDragging());
  t.saved();
  const std::vector<std::string> settings = text_palette_saved_values(t.w.file, "font-variation-settings");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_NE(settings[0].find("wght"), std::string::npos) << settings[0];
  EXPECT_TRUE(c->axisResetButton("wght")->isEnabled());
  // One step: undo gives the opened bytes, redo the dragged ones.
  const std::string dragged = docwin::slurp(t.w.file);
  t.w.trigger("undo:");
  EXPECT_EQ(t.saved(), opened);
  t.w.trigger("redo:");
  EXPECT_EQ(t.saved(), dragged);
  settle();
  QTest::mouseClick(c->axisResetButton("wght"), Qt::LeftButton);
  settle();
  t.saved();
  EXPECT_TRUE(text_palette_saved_values(t.w.file, "font-variation-settings").empty());
}

// A PDF page of Helvetica text.
std::string text_palette_pdf() {
  return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 5 0 R"
                           " /Resources << /Font << /F1 3 0 R >> >> >>",
                           pdftest::stream_obj("", "BT /F1 20 Tf 40 100 Td (Hello world) Tj ET\n")});
}

TEST(TextPaletteWindow, OnPdfTextOnlyWhatThePageTakesActs) {
  if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  TextPaletteWindow t("hello.pdf", text_palette_pdf());
  ASSERT_TRUE(t.w.doc);
  settle();
  ctltest::advance(0.5);
  settle();
  t.ctl()->pdf_model->setTextSelectionPageIndex(0, 0, 11);
  vp::VXMTextPaletteView* view = t.show();
  ASSERT_TRUE(view);
  vp::VXMCharacterPaletteView* c = view->character();
  c->scheduleRead();
  settle();
  std::shared_ptr<VXMEditorEngine> engine = t.ctl()->current_pdf_engine;
  ASSERT_TRUE(engine);
  EXPECT_TRUE(c->picker()->button()->isEnabled());
  EXPECT_TRUE(c->sizeBox()->isEnabled());
  EXPECT_TRUE(c->isEnabled());
  vp::VXMStyleToggleButton* underline = c->toggleButton(Toggle::underline);
  EXPECT_FALSE(underline->isEnabled());
  EXPECT_FALSE(engine->text_attr_unavailable_reason("underline").empty());
  EXPECT_EQ(underline->toolTip().toStdString(), engine->text_attr_unavailable_reason("underline"));
  EXPECT_TRUE(c->colorRow()->isVisible()) << "the colour row";
  EXPECT_FALSE(view->paragraph()->isEnabled() && view->paragraph()->alignButton("c")->isEnabled())
      << "page text takes no alignment";
  text_palette_type_size(c, "14");
  ctltest::advance(0.5);
  settle();
  const std::string saved = t.saved();
  EXPECT_NE(saved, text_palette_pdf()) << "the size reached the file";
  EXPECT_EQ(pdftest::qpdf_check(saved), 0) << "qpdf --check";
  EXPECT_NE(pdftest::pdftotext(saved).find("Hello world"), std::string::npos) << pdftest::pdftotext(saved);

  // The colour row's swatch opens the application's picker; OK colours the text.
  QTest::mouseClick(c->colorSwatch(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(c->colorPopup());
  auto* picker = c->colorPopup()->findChild<vp::VXMColorPickerView*>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->model().title(), "Text Color");
  picker->hexField()->setFocus();
  picker->hexField()->selectAll();
  QTest::keyClicks(picker->hexField(), "1A33E6");
  QTest::keyClick(picker->hexField(), Qt::Key_Return);
  QTest::mouseClick(picker->okButton(), Qt::LeftButton);
  settle();
  ctltest::advance(0.5);
  settle();
  EXPECT_FALSE(c->colorPopup());
  const std::string coloured = t.saved();
  EXPECT_NE(coloured, saved) << "the colour reached the file";
  EXPECT_EQ(pdftest::qpdf_check(coloured), 0) << "qpdf --check";
}

TEST(TextPaletteWindow, WithoutADocumentThePaletteIsDisabled) {
  docwin::menu();
  vp::registerPaletteBodies();
  auto manager = std::make_shared<vp::PaletteWindowManager>(platform::UserDefaults::standard());
  VXMPaletteManager::setShared(manager);
  manager->setActiveDoc(nullptr);
  manager->setPaletteVisible("Text", nullptr, QRect());
  settle();
  vp::VXMPalettePanel* panel = manager->existingPanel("Text");
  ASSERT_TRUE(panel);
  QWidget* body = panel->body();
  if (auto* chrome = qobject_cast<vp::VXMPaletteChromeView*>(body)) body = chrome->body();
  auto* root = qobject_cast<vp::VXMDocumentPaletteRoot*>(body);
  ASSERT_TRUE(root);
  auto* view = qobject_cast<vp::VXMTextPaletteView*>(root->content());
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->isEnabled());
  EXPECT_LE(view->height(), 420);
  EXPECT_EQ(vp::VXMTextPaletteView::heightFor(250), 250);
  EXPECT_EQ(vp::VXMTextPaletteView::heightFor(600), 420) << "taller content scrolls";
  EXPECT_EQ(vp::VXMTextPaletteView::heightFor(0), 1);
  manager->hidePalette("Text");
  VXMPaletteManager::setShared(nullptr);
  settle();
}

TEST(TextPaletteWindow, TheListGoingAnyWayLeavesNoFlagAndNoPreview) {
  TEXT_NEEDS_DEJAVU();
  TextPaletteWindow t("ways.svg", kTextPaletteDrawing);
  ASSERT_TRUE(t.w.doc);
  t.select({"t1"});
  vp::VXMTextPaletteView* view = t.show();
  ASSERT_TRUE(view);
  vp::VXMFontFamilyPicker* picker = view->character()->picker();
  const QImage before = t.canvasPicture();

  // The palette hidden with the list open.
  ASSERT_TRUE(text_palette_open_over(picker, "DejaVu Serif"));
  ASSERT_NE(t.canvasPicture(), before);
  t.manager->hidePalette("Text");
  settle();
  EXPECT_FALSE(picker->listOpen());
  EXPECT_FALSE(vp::fontListOpen());
  EXPECT_EQ(t.canvasPicture(), before);

  // A click outside the list.
  view = t.show();
  ASSERT_TRUE(view);
  picker = view->character()->picker();
  ASSERT_TRUE(text_palette_open_over(picker, "DejaVu Serif"));
  ASSERT_NE(t.canvasPicture(), before);
  // A popup takes every click while it is open; one outside its frame closes it.
  QTest::mouseClick(picker->list(), Qt::LeftButton, {}, QPoint(-20, -20));
  settle();
  EXPECT_FALSE(picker->listOpen());
  EXPECT_FALSE(vp::fontListOpen());
  t.select({"t1"});
  EXPECT_EQ(t.canvasPicture(), before);

  // The list destroyed without its close step (the content rebuilt for no document).
  ASSERT_TRUE(text_palette_open_over(picker, "DejaVu Serif"));
  ASSERT_NE(t.canvasPicture(), before);
  t.manager->setActiveDoc(nullptr);
  settle();
  EXPECT_FALSE(vp::fontListOpen()) << "the flag does not stick";
  EXPECT_EQ(t.canvasPicture(), before);
  EXPECT_FALSE(t.canUndo());
}

TEST(TextPaletteWindow, APaletteMadeActiveKeepsTheKeyboardWhileAFontListIsOpen) {
  TextPaletteWindow t("keys.svg", kTextPaletteDrawing);
  ASSERT_TRUE(t.w.doc);
  ASSERT_TRUE(t.show());
  vp::VXMPalettePanel* panel = t.manager->existingPanel("Text");
  // Something else of the document window has the keyboard; the palette is
  // then made the active window (the manager hears of it as a window does).
  auto* other = t.w.doc->windowController()->findChild<QLineEdit*>();
  ASSERT_TRUE(other);
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "a font list open" : "no font list");
    other->setFocus();
    settle();
    ASSERT_TRUE(other->hasFocus());
    vp::setFontListOpen(open);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(panel, &activate);
    settle();
    EXPECT_EQ(t.w.canvas()->hasFocus(), !open) << "the canvas takes the keyboard back only without a list";
  }
  vp::setFontListOpen(false);
}

namespace {

// Counts the times a window became the active one.
struct TextPaletteActivations : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) ++count;
    return false;
  }
};

}  // namespace

// The display makes a palette the active window on the press of a click in
// it, turns before the release comes (a person holds the button a tenth of a
// second). The click still lands; the keyboard goes back to the canvas once
// the button is up, unless what the click opened keeps it (the family list).
TEST(TextPaletteWindow, AClickThatMakesThePaletteActiveLandsBeforeTheKeyboardGoesBack) {
  TextPaletteWindow t("held.svg", kTextPaletteDrawing);
  ASSERT_TRUE(t.w.doc);
  ASSERT_TRUE(t.show());
  t.select({"t1"});
  vp::VXMPalettePanel* panel = t.manager->existingPanel("Text");
  auto* picker = panel->findChild<vp::VXMFontFamilyPicker*>();
  auto* bold = panel->findChild<QAbstractButton*>("vxm.character.toggle.bold");
  ASSERT_TRUE(picker && bold);
  struct Case {
    const char* name;
    QAbstractButton* button;
    bool listOpens;
  } const cases[] = {{"the family picker", picker->button(), true}, {"the bold toggle", bold, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.w.doc->windowController()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.w.doc->windowController(), 30000));
    t.w.canvas()->setFocus();
    settle();
    ASSERT_TRUE(t.w.canvas()->hasFocus());
    int clicks = 0;
    const QMetaObject::Connection counted = QObject::connect(c.button, &QAbstractButton::clicked, [&] { ++clicks; });

    QTest::mousePress(c.button, Qt::LeftButton);
    TextPaletteActivations seen;
    panel->installEventFilter(&seen);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count > 0; }, 30000)) << "the palette became the active window";
    panel->removeEventFilter(&seen);
    settle();  // the turns between the press and its release
    EXPECT_TRUE(c.button->isDown()) << "still held";
    QTest::mouseRelease(c.button, Qt::LeftButton);
    settle();
    QObject::disconnect(counted);

    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(picker->listOpen(), c.listOpens);
    EXPECT_EQ(t.w.canvas()->hasFocus(), !c.listOpens) << "the canvas takes the keyboard back only without a list";
    picker->closeList();
    settle();
  }
}

TEST(TextPalettePicker, TheMenuFollowsItsEntriesAndTheKeysOpenTheList) {
  docwin::menu();
  vp::VXMFontFamilyPicker picker;
  const std::vector<std::string> entries = {std::string(vp::kRecentHeaderMarker), "Beta",
                                            std::string(vp::kRecentSeparatorMarker), "Alpha", "Beta", "Gamma & Co"};
  picker.setFamilies(entries);
  QMenu* menu = picker.menu();
  ASSERT_TRUE(menu);
  std::vector<std::string> items;
  for (QAction* a : menu->actions()) items.push_back(a->isSeparator() ? "-" : a->data().toString().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Beta", "-", "Alpha", "Beta", "Gamma & Co"}));
  picker.setFamilies(entries);
  EXPECT_EQ(picker.menu(), menu) << "the same entries keep the menu";
  std::vector<std::string> mixed = entries;
  mixed.insert(mixed.begin(), std::string(vp::kFamilyMixedMarker));
  picker.setFamilies(mixed);
  EXPECT_NE(picker.menu(), menu);
  picker.setSelection(std::string(vp::kFamilyMixedMarker));
  EXPECT_EQ(picker.button()->text(), "") << "a mixed selection shows an empty title";
  int commits = 0;
  picker.onCommit = [&](const std::string&, bool) { ++commits; };
  picker.menu()->actions().front()->trigger();  // the blank mixed item
  EXPECT_EQ(commits, 0);
  picker.setSelection("Nowhere");
  EXPECT_EQ(picker.button()->text(), "") << "a family not among the entries changes nothing";

  picker.show();
  picker.button()->setEnabled(false);
  QTest::mouseClick(picker.button(), Qt::LeftButton);
  EXPECT_FALSE(picker.listOpen()) << "a disabled button opens nothing";
  picker.button()->setEnabled(true);
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    QTest::keyClick(picker.button(), key);
    EXPECT_TRUE(picker.listOpen()) << key;
    EXPECT_TRUE(vp::fontListOpen());
    picker.closeList();
    EXPECT_FALSE(vp::fontListOpen());
  }
  picker.setSelection("Alpha");
  picker.menu()->actions().at(3)->trigger();  // "Alpha" again
  EXPECT_EQ(commits, 1) << "choosing the family already selected still commits";
}

// Keys typed as soon as the list is up (a quick typist, a loaded machine)
// go to its search field: the field holds the keyboard from the moment the
// list shows, not from a later turn of the event loop, when letters typed
// before it went to the list itself and were lost.
TEST(TextPalettePicker, KeysTypedAsTheListShowsReachItsSearch) {
  docwin::menu();
  vp::VXMFontFamilyPicker picker;
  picker.setFamilies({"Alpha", "Beta"});
  picker.show();
  for (Qt::Key opener : {Qt::Key_Space, Qt::Key_Return}) {
    SCOPED_TRACE(opener);
    QTest::keyClick(picker.button(), opener);
    vp::VXMFontFamilyList* list = picker.list();
    ASSERT_TRUE(list && list->isVisible());
    ASSERT_TRUE(list->windowHandle());
    EXPECT_EQ(QApplication::focusWidget(), list->searchField());
    // As the window system hands it over: to the list's window, before
    // the event loop turned.
    QTest::keyClick(list->windowHandle(), 'b');
    EXPECT_EQ(list->searchField()->text(), "b");
    picker.closeList();
  }
}

TEST(TextPaletteIcons, EveryPictureTheSectionsAskForIsDrawn) {
  docwin::menu();
  std::vector<std::string> names = {"textformat.size", "slider.horizontal.3", "arrow.counterclockwise", "v.square",
                                    "xmark.circle.fill", "magnifyingglass"};
  for (const auto& t : vp::VXMCharacterPaletteModel::toggles()) names.push_back(t.symbol);
  for (const auto& a : vp::VXMParagraphPaletteModel::aligns()) names.push_back(a.symbol);
  for (const std::string& name : names) EXPECT_TRUE(vxm::icons::known(name)) << name;
}

}  // namespace

// PDF form filling, form-field hover and signing spots on the widget, bound
// to the fake model: clicks on each kind of field, the typing session and
// what it writes, Tab order, Space, Escape and Return, refused fills, the
// hover frame, and the spots with their cache, clicks and disarming.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QListWidget>
#include <QTest>

#include "canvas/view/pdf_tool_test_support.h"

namespace {

VXMPdfFormField pdfFormToolsField(const char* name, const char* kind, pdfp::LayoutRect r) {
  VXMPdfFormField f;
  f.name = name, f.kind = kind, f.fillable = true, f.rect = r, f.page = 1;
  return f;
}

class PdfFormToolTest : public VXMPdfToolTest {
 protected:
  void SetUp() override {
    VXMPdfToolTest::SetUp();
    VXMPdfFormField b = pdfFormToolsField("b", "text", {100, 200, 200, 20});
    b.value = "old";
    VXMPdfFormField notes = pdfFormToolsField("notes", "text", {100, 500, 200, 60});
    notes.multiline = true;
    VXMPdfFormField locked = pdfFormToolsField("locked", "text", {100, 600, 200, 20});
    locked.fillable = false, locked.refuse = "the field is read-only";
    pdf->fields = {pdfFormToolsField("a", "text", {100, 100, 200, 20}), b,
                   pdfFormToolsField("c", "checkbox", {100, 300, 20, 20}),
                   pdfFormToolsField("r", "radio", {100, 400, 20, 20}), notes, locked,
                   pdfFormToolsField("combo", "combo", {100, 700, 200, 20})};
    pdf->fields[3].widgetIndex = 2;
    VXMPdfFormField& combo = pdf->fields[6];
    combo.options = {"Red", "Green", "Blue"};
    combo.optionValues = {"r", "g", "b"};
    combo.value = "g", combo.selected = {1};
    VXMPdfFormField list = pdfFormToolsField("list", "list", {400, 100, 100, 60});
    list.options = list.optionValues = {"one", "two", "three"};
    pdf->fields.push_back(list);
    VXMPdfFormField typed = pdfFormToolsField("typed", "combo", {400, 700, 100, 20});
    typed.options = typed.optionValues = {"Red", "Green"};
    typed.value = "Red", typed.selected = {0}, typed.editable = true;
    pdf->fields.push_back(typed);
    pdf->tabOrder[0] = {"a", "b", "c", "r"};
    tool("pdffillselect");
  }
  void sendKey(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(view.get(), &e);
  }
};

TEST_F(PdfFormToolTest, TabWrapsWithinThePageAndShiftTabGoesBack) {
  click(at(150, 110));
  ASSERT_TRUE(view->pdfFormSessionActive());
  typeEach("x");
  sendKey(Qt::Key_Tab);
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "b");
  EXPECT_EQ(view->pdfForms().pdfFormSessionEdit.text, "old") << "a text field takes the focus with its value";
  EXPECT_EQ(view->pdfForms().pdfFormSessionEdit.selectionStart(), 0u) << "all of it selected";
  EXPECT_EQ(view->pdfForms().pdfFormSessionEdit.selectionEnd(), 3u);
  sendKey(Qt::Key_Tab);
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "c");
  EXPECT_FALSE(view->pdfForms().pdfFormSessionIsText);
  sendKey(Qt::Key_Tab);
  sendKey(Qt::Key_Tab);
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "a") << "from the last field to the first";
  sendKey(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "r");
  EXPECT_EQ(callsOf("fill"), (std::vector<std::string>{"fill a 'x'"}))
      << "only the typed value is written; the fields Tab passed are not";
  EXPECT_TRUE(callsOf("toggle").empty() && callsOf("radio").empty()) << "keyboard focus toggles nothing";
}

TEST_F(PdfFormToolTest, ClicksToggleChooseAndSpaceTogglesAgain) {
  click(at(110, 310));
  EXPECT_EQ(callsOf("toggle"), (std::vector<std::string>{"toggle c"}));
  sendKey(Qt::Key_Space);
  EXPECT_EQ(callsOf("toggle").size(), 2u) << "Space on a focused checkbox toggles again";
  click(at(110, 410));
  EXPECT_EQ(callsOf("radio"), (std::vector<std::string>{"radio r 2"}));
  sendKey(Qt::Key_Space);
  EXPECT_EQ(callsOf("radio").size(), 1u) << "Space on a radio button keeps the focus only";
  pdf->formResult = false;
  pdf->formError = "the field is locked by a signature";
  click(at(110, 310));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0], (std::pair<std::string, std::string>{"Checkbox cannot be toggled",
                                                                "the field is locked by a signature"}));
  // The engine's refusal as it words it for the log: the alert reads without
  // its internal prefix.
  closeAlerts();
  pdf->formError = "pdf: toggle checkbox: the field has no on state";
  click(at(110, 310));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].second, "The field has no on state.");
}

TEST_F(PdfFormToolTest, UnchangedTextWritesNothingAndEscapeDiscards) {
  click(at(150, 210));
  click(at(160, 210));
  EXPECT_TRUE(view->pdfFormSessionActive()) << "a click in the field being typed into keeps it";
  click(at(400, 750));
  EXPECT_TRUE(callsOf("fill").empty()) << "focusing and leaving a field adds no step";
  click(at(150, 210));
  typeEach("er");
  sendKey(Qt::Key_Escape);
  EXPECT_FALSE(view->pdfFormSessionActive());
  EXPECT_TRUE(callsOf("fill").empty());
  click(at(150, 210));
  sendKey(Qt::Key_End);
  sendKey(Qt::Key_Backspace);
  sendKey(Qt::Key_Return);
  EXPECT_EQ(callsOf("fill"), (std::vector<std::string>{"fill b 'ol'"})) << "Return commits a single-line field";
  click(at(150, 520));
  typeEach("1");
  sendKey(Qt::Key_Return);
  typeEach("2");
  EXPECT_TRUE(view->pdfFormSessionActive()) << "Return adds a line break to a multiline field";
  click(at(400, 750));
  EXPECT_EQ(callsOf("fill").back(), "fill notes '1\n2'");
}

TEST_F(PdfFormToolTest, FieldsThatCannotBeFilledOnlyLogAndRefusedFillsAlert) {
  click(at(150, 610));
  EXPECT_FALSE(view->pdfFormSessionActive());
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(logged("PDF diag (CO-1209, not shown): the field is read-only"), 1);
  pdf->formResult = false;
  click(at(150, 110));
  typeEach("z");
  click(at(400, 750));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0], (std::pair<std::string, std::string>{"Field cannot be filled", "the field could not be filled"}));
}

TEST_F(PdfFormToolTest, TheHoverFrameFollowsThePointerExceptWithTheReadingTool) {
  hover(at(150, 110));
  EXPECT_TRUE(view->pdfForms().pdfFormHoverValid);
  EXPECT_EQ(view->pdfForms().pdfFormHoverRect, gfx::Rect::XYWH(100, 100, 200, 20));
  const uint32_t shown = shownAt(150, 110);
  EXPECT_GT(gfx::ColorGetB(shown), gfx::ColorGetR(shown) + 30) << std::hex << shown;
  hover(at(400, 750));
  EXPECT_FALSE(view->pdfForms().pdfFormHoverValid);
  tool("pdfreadselect");
  hover(at(150, 110));
  EXPECT_FALSE(view->pdfForms().pdfFormHoverValid);
  tool("select");
  hover(at(150, 110));
  EXPECT_TRUE(view->pdfForms().pdfFormHoverValid);
  mouse(QEvent::MouseButtonPress, at(400, 750));
  EXPECT_FALSE(view->pdfForms().pdfFormHoverValid) << "a press clears it";
  mouse(QEvent::MouseButtonRelease, at(400, 750));
}

TEST_F(PdfFormToolTest, SigningSpotsAreCachedPerViewportAndRevisionAndArmOnAClick) {
  VXMPdfSignatureSpot top, lower;
  top.rect = {100, 0, 120, 30}, top.digital = true, top.label = "Signature";
  lower.rect = {300, 600, 120, 30}, lower.label = "Sign here";
  pdf->spots = {top, lower};
  std::vector<QVariantMap> clicked;
  int disarmed = 0;
  view->onNativePdfSignSpotClicked = [&](const QVariantMap& m) { clicked.push_back(m); };
  view->onNativePdfSignSpotsDisarmed = [&] { ++disarmed; };
  view->setPdfFillSignMode(true);
  const double zoom = view->camera().zoom;
  view->setZoom(zoom, {-0.3, 0});
  view->renderNow();
  const int fetched = pdf->spotFetches;
  EXPECT_GE(fetched, 1);
  view->renderNow();
  EXPECT_EQ(pdf->spotFetches, fetched) << "the same viewport and revision";
  view->setZoom(zoom, {-0.7, 0});
  view->renderNow();
  EXPECT_EQ(pdf->spotFetches, fetched) << "less than a unit of scroll keeps them";
  view->setZoom(zoom, {-3, 0});
  view->renderNow();
  EXPECT_EQ(pdf->spotFetches, fetched + 1) << "a scroll past a whole unit fetches them again";
  ++pdf->revision;
  view->renderNow();
  EXPECT_EQ(pdf->spotFetches, fetched + 2) << "and so does an edit";
  hover(at(350, 610));
  EXPECT_EQ(view->pdfSigSpotHoverIndex, 1);
  // The hovered spot shows its chip above it in the accent blue.
  const uint32_t chip = shownAt(302, 600 - 5 * (1 / view->cameraMatrix().a) - 2);
  EXPECT_GT(gfx::ColorGetB(chip), 200u) << std::hex << chip;
  click(at(150, 10));
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_TRUE(clicked[0].contains("screenRect"));
  EXPECT_TRUE(clicked[0].value("digital").toBool());
  EXPECT_TRUE(view->pdfSigSpotArmed);
  // The armed spot at the page's top edge shows its chip below it.
  const double px = 1 / view->cameraMatrix().a;
  const uint32_t below = shownAt(102, 30 + 5 * px + 2 * px);
  EXPECT_GT(gfx::ColorGetB(below), 200u) << std::hex << below;
  view->setPdfFillSignMode(false);
  EXPECT_EQ(disarmed, 1);
  EXPECT_TRUE(view->pdfSigSpots.empty());
  view->setPdfFillSignMode(true);
  tool("select");
  EXPECT_EQ(disarmed, 1) << "nothing was armed any more";
}

// Typing replaces the value the focus selected; the caret then moves with
// the arrows, Home and End (Shift selecting), and Delete and Forward Delete
// take the selection or one character on their side.
TEST_F(PdfFormToolTest, TypingReplacesTheSelectedValueAndTheCaretMoves) {
  click(at(150, 210));
  typeEach("Carol");
  EXPECT_EQ(view->pdfForms().pdfFormSessionEdit.text, "Carol") << "the old value was replaced, not appended to";
  sendKey(Qt::Key_Home);
  typeEach("<");
  sendKey(Qt::Key_End);
  typeEach(">");
  sendKey(Qt::Key_Left);
  sendKey(Qt::Key_Left, Qt::ShiftModifier);
  typeEach("L");
  sendKey(Qt::Key_Right);
  sendKey(Qt::Key_Backspace);
  sendKey(Qt::Key_Home);
  sendKey(Qt::Key_Delete);
  EXPECT_EQ(view->pdfForms().pdfFormSessionEdit.text, "CaroL");
  sendKey(Qt::Key_Tab);
  EXPECT_EQ(callsOf("fill"), (std::vector<std::string>{"fill b 'CaroL'"}));
}

// A text longer than its field scrolls while it is typed into so that the
// caret stays inside the field; back at the start it scrolls back.
TEST_F(PdfFormToolTest, ALongValueScrollsToKeepTheCaretInTheField) {
  click(at(150, 110));
  typeEach(QString(60, QChar('W')));
  view->renderNow();
  const double scrolled = view->pdfForms().pdfFormSessionScroll;
  EXPECT_GT(scrolled, 100) << "the end of the text is in view";
  sendKey(Qt::Key_Home);
  view->renderNow();
  EXPECT_EQ(view->pdfForms().pdfFormSessionScroll, 0);
  // The caret at the start is drawn inside the field, on its left.
  const uint32_t caret = shownAt(102.2, 110);
  EXPECT_GT(gfx::ColorGetB(caret), gfx::ColorGetR(caret) + 60) << std::hex << caret;
  sendKey(Qt::Key_End);
  view->renderNow();
  EXPECT_EQ(view->pdfForms().pdfFormSessionScroll, scrolled);
}

// A combo box opens its list on a click, with Down, or when a letter is
// typed (which picks the first option it starts); Return or a click takes
// the option. A list box moves its option with the arrows.
TEST_F(PdfFormToolTest, ComboBoxesOpenAndTakeAChoiceListBoxesMoveByKeys) {
  click(at(150, 710));
  ASSERT_TRUE(view->pdfFormSessionActive());
  QListWidget* list = view->pdfFormChoiceList();
  ASSERT_NE(list, nullptr) << "a click opens the list";
  // The list takes the keyboard from the canvas: the field keeps its focus.
  QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(view.get(), &out);
  ASSERT_EQ(view->pdfFormChoiceList(), list);
  ASSERT_TRUE(view->pdfFormSessionActive());
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 1) << "the value chosen now";
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(callsOf("combo"), (std::vector<std::string>{"combo combo 'b'"}));
  EXPECT_EQ(view->pdfFormChoiceList(), nullptr);
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "combo") << "the field keeps the focus";
  // Down opens it again; Escape closes it without a choice.
  sendKey(Qt::Key_Down);
  ASSERT_NE(view->pdfFormChoiceList(), nullptr);
  EXPECT_EQ(view->pdfFormChoiceList()->currentRow(), 2);
  QTest::keyClick(view->pdfFormChoiceList(), Qt::Key_Escape);
  EXPECT_EQ(view->pdfFormChoiceList(), nullptr);
  // A letter searches the options.
  QKeyEvent g(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, "g");
  QCoreApplication::sendEvent(view.get(), &g);
  ASSERT_NE(view->pdfFormChoiceList(), nullptr);
  EXPECT_EQ(view->pdfFormChoiceList()->currentRow(), 1) << "Green";
  // A click on a row takes it.
  list = view->pdfFormChoiceList();
  QListWidgetItem* red = list->item(0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(red).center());
  EXPECT_EQ(callsOf("combo").back(), "combo combo 'r'");
  // The list box: Down and Up move its one option.
  sendKey(Qt::Key_Tab);
  click(at(450, 105));
  ASSERT_EQ(view->pdfForms().pdfFormSessionField, "list");
  sendKey(Qt::Key_Down);
  sendKey(Qt::Key_Down);
  sendKey(Qt::Key_Up);
  EXPECT_EQ(callsOf("options"), (std::vector<std::string>{"options list 0", "options list 1", "options list 0"}));
  // An editable combo box opens its list and is typed into as well: typing
  // replaces its value, and leaving the field writes what was typed.
  click(at(450, 710));
  ASSERT_NE(view->pdfFormChoiceList(), nullptr);
  QTest::keyClick(view->pdfFormChoiceList(), Qt::Key_Escape);
  EXPECT_TRUE(view->pdfForms().pdfFormSessionIsText);
  typeEach("Teal");
  click(at(400, 750));
  EXPECT_EQ(callsOf("combo").back(), "combo typed 'Teal'");
}

// Tab reaches a field that cannot be filled here: it takes the focus (and
// says why), and the next Tab goes on from it.
TEST_F(PdfFormToolTest, TabReachesAFieldThatCannotBeFilledAndGoesOn) {
  pdf->tabOrder[0] = {"a", "locked", "b"};
  click(at(150, 110));
  sendKey(Qt::Key_Tab);
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "locked");
  EXPECT_FALSE(view->pdfForms().pdfFormSessionIsText);
  EXPECT_EQ(logged("PDF diag (CO-1209, not shown): the field is read-only"), 1);
  typeEach("x");
  sendKey(Qt::Key_Tab);
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "b");
  EXPECT_TRUE(callsOf("fill").empty()) << "nothing was typed into the field that cannot be filled";
}

}  // namespace

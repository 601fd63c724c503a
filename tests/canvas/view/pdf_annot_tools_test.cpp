// The PDF annotation tools on the widget, bound to the fake model:
// selecting, moving and resizing annotations and opening notes, the eraser,
// links with their tooltips and clicks, the drawing markups and the
// redaction area, find highlights, the page's annotation menu, and what the
// pointer leaving and focus loss end.
#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QMenu>
#include <chrono>
#include <thread>

#include "canvas/view/pdf_tool_test_support.h"
#include "platform/qt/user_defaults.h"

namespace {

// Page 0 is fixed here, so edits recorded for these annotations start with "0" before the object
// number, as in "move annot 0 5 10 20". The eraser test uses it for its inks too.
VXMPdfPointerAnnotation pdfAnnotToolsAnnotation(int32_t obj, const char* cls, bool minted, pdfp::LayoutRect r) {
  VXMPdfPointerAnnotation a;
  a.pageIndex = 0, a.objNum = obj, a.cls = cls, a.minted = minted, a.rect = r;
  return a;
}

// The three annotations lie far apart, so a press inside one can hit no other: the note covers 50
// to 70 on both axes, the square x 200 to 300 and y 200 to 260, the text box x 300 to 450 and y
// 400 to 460. Tests rely on these numbers for their deltas.
class PdfAnnotToolTest : public VXMPdfToolTest {
 protected:
  // The base SetUp has to come first, because the lines after it dereference pdf and view.
  void SetUp() override {
    VXMPdfToolTest::SetUp();
    // Only object 7 is minted. The note and the text box count as stored in the file, which
    // decides whether a corner resizes and whether a note offers its colours.
    pdf->annotations = {pdfAnnotToolsAnnotation(5, "note", false, {50, 50, 20, 20}),
                        pdfAnnotToolsAnnotation(7, "markup", true, {200, 200, 100, 60}),
                        pdfAnnotToolsAnnotation(9, "textBox", false, {300, 400, 150, 60})};
    view->onNativePdfAnnotSelectionChanged = [this] { ++selectionReports; };
    // Records page and object only. The position is ignored, and the size is just checked to be
    // above zero, so tests need not know the exact frame.
    view->onNativePdfNoteOpen = [this](int page, int64_t obj, double, double, double w, double h) {
      notesOpened.push_back(std::to_string(page) + " " + std::to_string(obj));
      EXPECT_GT(w, 0);
      EXPECT_GT(h, 0);
    };
  }
  int selectionReports = 0;
  std::vector<std::string> notesOpened;
};

TEST_F(PdfAnnotToolTest, PressesSelectDragsMoveOrResizeAndClicksOpenNotes) {
  tool("pdfannotselect");
  click(at(60, 60));
  EXPECT_EQ(notesOpened, (std::vector<std::string>{"0 5"}));
  EXPECT_EQ(pdf->selectedAnnotObj, 5);
  EXPECT_EQ(selectionReports, 1);
  // A stored note's corner moves it: it cannot be resized.
  drag(at(50, 50), at(60, 70));
  // The drag from (50, 50) to (60, 70) is sent as a delta, 10 and 20, not as a new rectangle.
  EXPECT_EQ(callsOf("move annot"), (std::vector<std::string>{"move annot 0 5 10 20"}));
  EXPECT_EQ(notesOpened.size(), 1u) << "a drag opens nothing";
  EXPECT_EQ(view->pdfAnnots().pdfAnnotSelRect, gfx::Rect::XYWH(60, 70, 20, 20)) << "the frame follows an accepted move";
  // Exactly 2 world units in each axis is still a click.
  drag(at(60, 60), at(62, 62));
  EXPECT_EQ(callsOf("move annot").size(), 1u);
  // A minted square's top-left corner dragged past its bottom-right corner flips.
  drag(at(201, 201), at(320, 280));
  EXPECT_EQ(callsOf("resize annot"), (std::vector<std::string>{"resize annot 0 7 300 260 20 20"}));
  EXPECT_EQ(view->pdfAnnots().pdfAnnotSelRect, gfx::Rect::XYWH(300, 260, 20, 20));
  // A corner dragged to less than one unit from the fixed one: no edit.
  drag(at(200, 200), at(299.5, 259.5));
  EXPECT_EQ(callsOf("resize annot").size(), 1u);
  // A refusal alerts and leaves the frame.
  pdf->annotationResult = false;
  // The press is well inside the text box, so this is a move by 30, and the model turns it down.
  drag(at(350, 420), at(380, 420));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0], (std::pair<std::string, std::string>{"Annotation cannot be moved",
                                                                "That annotation could not be moved."}));
  EXPECT_EQ(view->pdfAnnots().pdfAnnotSelRect, gfx::Rect::XYWH(300, 400, 150, 60));
}

// An undone move puts the annotation back: the frame follows it, or goes
// when the annotation is no longer under it (nothing stale to draw or open).
TEST_F(PdfAnnotToolTest, AContentChangeTakesTheFrameAgainFromTheModel) {
  // Gives object 9 a text that Return could open, so the last check depends on the selection being
  // gone and not on a missing box.
  pdf->textBoxes = {VXMPdfTextBoxInfo{0, 9, {300, 400, 150, 60}, "Old text", std::nullopt}};
  tool("pdfannotselect");
  // A short move of the square: its old place still holds the frame's centre.
  drag(at(250, 230), at(270, 240));
  ASSERT_EQ(view->pdfAnnots().pdfAnnotSelRect, gfx::Rect::XYWH(220, 210, 100, 60));
  // Painting alone must not take the frame from the model: the fake still reports 200, 200 here,
  // and the frame would jump back.
  shownAt(0, 0);
  EXPECT_EQ(view->pdfAnnots().pdfAnnotSelRect, gfx::Rect::XYWH(220, 210, 100, 60))
      << "no content change: the frame stays";
  ++pdf->revision;  // the move undone: the fake model's square never left its place
  shownAt(0, 0);
  EXPECT_TRUE(view->pdfAnnots().pdfAnnotSelValid);
  EXPECT_EQ(view->pdfAnnots().pdfAnnotSelRect, gfx::Rect::XYWH(200, 200, 100, 60));
  // A long move of the text box: once undone nothing is under the frame.
  drag(at(350, 420), at(350, 600));
  ASSERT_EQ(view->pdfAnnots().pdfAnnotSelRect, gfx::Rect::XYWH(300, 580, 150, 60));
  ++pdf->revision;
  // One unit inside the moved frame's top left corner. This paint comes first, as it is what makes
  // the view notice the new revision before the selection is checked.
  const uint32_t stale = shownAt(301, 581);
  EXPECT_FALSE(view->pdfAnnots().pdfAnnotSelValid);
  EXPECT_EQ(pdf->selectedAnnotObj, 0);
  EXPECT_EQ(stale, 0xFFFFFFFFu) << "no frame where the box was before the undo";
  key(Qt::Key_Return);
  EXPECT_FALSE(view->pdfTextBoxSession) << "Return opens no box from a stale selection";
}

TEST_F(PdfAnnotToolTest, TheReadingSelectToolLeavesAnnotationsAlone) {
  tool("pdfreadselect");
  click(at(60, 60));
  EXPECT_TRUE(notesOpened.empty());
  EXPECT_FALSE(view->pdfAnnots().pdfAnnotSelValid);
  // The same click with the arrow does select, which shows that the tool and not the point made
  // the difference.
  tool("select");
  click(at(60, 60));
  EXPECT_TRUE(view->pdfAnnots().pdfAnnotSelValid);
  tool("pdfnote");
  EXPECT_FALSE(view->pdfAnnots().pdfAnnotSelValid)
      << "a tool that is neither an arrow nor a PDF selection tool clears it";
}

TEST_F(PdfAnnotToolTest, ASelectedTextBoxShowsItsHintAndOpensOnReturn) {
  pdf->textBoxes = {VXMPdfTextBoxInfo{0, 9, {300, 400, 150, 60}, "Old text", std::nullopt}};
  tool("pdfannotselect");
  click(at(350, 420));
  ASSERT_TRUE(view->pdfAnnots().pdfAnnotSelIsTextBox);
  // The hint's chip sits 6 pixels below the box in the accent blue.
  const double px = 1 / view->cameraMatrix().a;
  // The box ends at y 460. Eight pixels below that is 2 pixels into a chip that starts at 6.
  const uint32_t chip = shownAt(300 + 3 * px, 460 + 8 * px);
  EXPECT_GT(gfx::ColorGetB(chip), 200u) << std::hex << chip;
  EXPECT_LT(gfx::ColorGetR(chip), 120u);
  key(Qt::Key_Return);
  ASSERT_TRUE(view->pdfTextBoxSession);
  EXPECT_EQ(view->pdfTextBoxBuffer, "Old text");
  EXPECT_EQ(view->pdfTextBoxCaret, 8) << "the caret at the end, nothing selected";
  EXPECT_EQ(view->pdfTextBoxSelAnchor, -1);
}

TEST_F(PdfAnnotToolTest, TheEraserReachesSixViewPointsAndDeletesEveryInkItCrosses) {
  tool("pdferaser");
  // Three vertical strokes at x 105, 205 and 305, each from y 300 to 340, with object numbers 20
  // to 22.
  for (int i = 0; i < 3; ++i) {
    FakePdfModel::Erasable e;
    e.hit.annotation = pdfAnnotToolsAnnotation(20 + i, "markup", true, {100.0 + 100 * i, 300, 10, 40});
    e.hit.shape = "ink";
    e.hit.shapeWidth = 2;
    e.outline = {{105.0 + 100 * i, 300, 105.0 + 100 * i, 340}};
    pdf->erasables.push_back(e);
  }
  // Zoom is relative to the fitted page, so dividing by the fit scale gives exactly 4 view points
  // per unit. The reach of 6 view points is then 6 / 4 = 1.5 units, and in the next step 6 / 0.5 =
  // 12.
  view->setZoom(4 / view->camera().fitPointsPerUnit(), {0, 0});
  hover(at(300, 500));
  EXPECT_DOUBLE_EQ(pdf->lastEraserTolerance, 1.5) << "one unit spans 4 view points";
  view->setZoom(0.5 / view->camera().fitPointsPerUnit(), {0, 0});
  hover(at(300, 500));
  EXPECT_DOUBLE_EQ(pdf->lastEraserTolerance, 12) << "one unit spans half a view point";
  // Back to one view point per unit, a reach of 6 units, so the inks 100 units apart are hit one
  // at a time below.
  view->setZoom(1 / view->camera().fitPointsPerUnit(), {0, 0});
  // Hovering one ink twice builds its outline once.
  hover(at(105, 320));
  hover(at(106, 321));
  EXPECT_EQ(pdf->outlinesAsked, 1);
  EXPECT_TRUE(view->pdfEraser().pdfEraserHitPathValid);
  const uint32_t glow = shownAt(105, 320);
  EXPECT_GT(gfx::ColorGetR(glow), gfx::ColorGetB(glow) + 60) << std::hex << glow;
  hover(at(205, 320));
  EXPECT_EQ(pdf->outlinesAsked, 2);
  // A drag across the three inks: three steps.
  mouse(QEvent::MouseButtonPress, at(90, 320));
  // Steps of 5 units are smaller than the reach, so no ink is jumped over. The deletes are
  // expected in the order the pointer meets them, one for each ink.
  for (double x = 95; x <= 320; x += 5) mouse(QEvent::MouseMove, at(x, 320));
  mouse(QEvent::MouseButtonRelease, at(320, 320));
  EXPECT_EQ(callsOf("delete"), (std::vector<std::string>{"delete 0 20", "delete 0 21", "delete 0 22"}));
  drag(at(100, 600), at(400, 600));
  EXPECT_EQ(callsOf("delete").size(), 3u) << "empty page area deletes nothing";
}

TEST_F(PdfAnnotToolTest, LeavingKeepsADraggingErasersHoverAndFocusLossEndsSessions) {
  tool("pdferaser");
  hover(at(300, 500));
  ASSERT_TRUE(view->pdfEraser().pdfEraserHoverValid);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(view->pdfEraser().pdfEraserHoverValid);
  hover(at(300, 500));
  mouse(QEvent::MouseButtonPress, at(300, 500));
  // The same leave event as before, now with the button held. The hover must survive it, or the
  // eraser's mark would be lost in the middle of a drag.
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_TRUE(view->pdfEraser().pdfEraserHoverValid) << "the drag can come back";
  mouse(QEvent::MouseButtonRelease, at(300, 500));
  // Focus loss commits an open form field.
  VXMPdfFormField f;
  // The field's page is 1, while the annotations in these tests use a pageIndex of 0.
  f.name = "name", f.kind = "text", f.fillable = true, f.rect = {100, 600, 200, 20}, f.page = 1;
  pdf->fields = {f};
  tool("select");
  click(at(150, 610));
  ASSERT_TRUE(view->pdfFormSessionActive());
  typeEach("Ann");
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(view.get(), &out);
  EXPECT_FALSE(view->pdfFormSessionActive());
  // Exactly one fill with the whole text: typing three letters sends nothing to the model until
  // the session ends.
  EXPECT_EQ(callsOf("fill"), (std::vector<std::string>{"fill name 'Ann'"}));
}

TEST_F(PdfAnnotToolTest, LinksShowWhereTheyLeadAndFollowOnAClick) {
  VXMPdfPointerLink go;
  // Here destPage 0 and the summary "page 1" agree, so the tooltip checked below fits both.
  go.pageIndex = 0, go.objNum = 11, go.rect = {100, 700, 50, 20}, go.action = "goto", go.destPage = 0;
  go.summary = "page 1";
  VXMPdfPointerLink web;
  web.pageIndex = 0, web.objNum = 12, web.rect = {200, 700, 50, 20}, web.action = "web", web.uri = "";
  VXMPdfPointerLink none;
  none.pageIndex = 0, none.objNum = 13, none.rect = {300, 700, 50, 20}, none.action = "none";
  pdf->links = {go, web, none};
  std::vector<std::string> followed;
  view->onNativePdfLinkFollow = [&](const QVariantMap& link) {
    // The web link has no summary, which is why its expected entry is "web " with a trailing
    // space.
    followed.push_back(link.value("action").toString().toStdString() + " " + link.value("summary").toString().toStdString());
  };
  tool("select");
  hover(at(110, 710));
  EXPECT_EQ(view->toolTip(), "Go to page 1");
  hover(at(210, 710));
  EXPECT_EQ(view->toolTip(), "") << "a web link without an address shows no tooltip";
  click(at(210, 710));
  click(at(110, 710));
  EXPECT_EQ(followed, (std::vector<std::string>{"web ", "goto page 1"})) << "yet it is still followed";
  // The release is still inside the link, 50 units wide, so it is the distance dragged that stops
  // the follow.
  drag(at(110, 710), at(113, 710));
  EXPECT_EQ(followed.size(), 2u) << "a 3-unit drag follows nothing";
  click(at(310, 710));
  EXPECT_EQ(followed.size(), 2u) << "a link with nothing to follow does not take the press";
  tool("path");
  hover(at(110, 710));
  EXPECT_EQ(view->toolTip(), "") << "the pen shows no link tooltips";
}

TEST_F(PdfAnnotToolTest, AnUnreadyPageIsProbedAgainAfterSixteenMilliseconds) {
  VXMPdfPointerLink go;
  // No summary is set, so the tooltip has to come from destPage. That counts from 0, hence 2 is
  // shown as "Go to page 3".
  go.rect = {100, 700, 50, 20}, go.action = "goto", go.destPage = 2;
  pdf->links = {go};
  tool("select");
  pdf->hoverReady = false;
  hover(at(110, 710));
  EXPECT_TRUE(view->pdfHoverRetryPending);
  const int asked = pdf->hoverAsked;
  hover(at(111, 710));
  EXPECT_EQ(pdf->hoverAsked, asked + 1) << "asked, but no second retry is queued";
  pdf->hoverReady = true;
  // The retry needs the event loop, so the test pumps it by hand. The 30 seconds only keep a retry
  // that never comes from hanging the run; the check after the loop then fails.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (view->pdfHoverRetryPending && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(view->pdfHoverRetryPending);
  // The pointer has not moved since the page became ready, so the tooltip can only come from the
  // retry.
  EXPECT_EQ(view->toolTip(), "Go to page 3");
}

TEST_F(PdfAnnotToolTest, DrawingMarkupsOneCallAtRelease) {
  platform::UserDefaults pen("");
  pen.set_string("VXMPdfPenColor", "#ff8000");
  pen.set_real("VXMPdfPenWidth", 3);
  // The view keeps a pointer to a local object and outlives this test's body, so the pointer is
  // taken back at the end.
  view->pdfPenDefaults = &pen;
  int changed = 0;
  // The notifier is reached through the class and not through this view, and the callback captures
  // a local counter. It must be reset before the test returns, or a later markup would write to a
  // dead variable.
  VXMSkiaView::pdfMarkupsChangedNotifier() = [&] { ++changed; };
  tool("pdfpencil");
  click(at(100, 100));
  // The pencil keeps its own red and a width of 2; the colour and width set above show up only for
  // the pen.
  EXPECT_EQ(callsOf("ink"), (std::vector<std::string>{"ink 0 0.85 0.1 0.1 2 100,100 100,100"}))
      << "a click sends the press and the release point";
  tool("pdfpen");
  mouse(QEvent::MouseButtonPress, at(100, 100));
  mouse(QEvent::MouseMove, at(101, 100));  // closer than 1.5: skipped
  mouse(QEvent::MouseMove, at(108, 100));
  mouse(QEvent::MouseButtonRelease, at(108, 108));
  // The kept points are (100, 100), (108, 100) and (108, 108). Smoothing keeps both ends and
  // replaces the corner with points at a quarter and three quarters of each segment: 102 and 106
  // along x, then 102 and 106 along y. The colour #ff8000 becomes 1, 128/255 and 0.
  EXPECT_EQ(callsOf("ink").back(),
            "ink 0 1 " + FakePdfModel::num(128 / 255.0) + " 0 3 100,100 102,100 106,100 108,102 108,106 108,108");
  tool("pdfline");
  // A click still makes a line, with its start equal to its end.
  click(at(50, 50));
  EXPECT_EQ(callsOf("line"), (std::vector<std::string>{"line 0 50 50 50 50 0.85 0.1 0.1 2"}));
  tool("pdfsquare");
  drag(at(300, 300), at(250, 350));
  // The press and release points are sent as they are, not sorted: x goes from 300 down to 250.
  EXPECT_EQ(callsOf("square"), (std::vector<std::string>{"square 0 300 300 250 350 0.85 0.1 0.1 2"}));
  // One notification per markup: pencil, pen, line and square.
  EXPECT_EQ(changed, 4);
  VXMSkiaView::pdfMarkupsChangedNotifier() = nullptr;
  view->pdfPenDefaults = nullptr;
}

TEST_F(PdfAnnotToolTest, ARedactionAreaIsOneDragAndASmallOneReportsNothing) {
  std::vector<std::string> areas;
  view->onPdfRedactArea = [&](int page, double x, double y, double w, double h) {
    areas.push_back(std::to_string(page) + " " + FakePdfModel::num(x) + " " + FakePdfModel::num(y) + " " +
                    FakePdfModel::num(w) + " " + FakePdfModel::num(h));
  };
  tool("select");
  view->armPdfRedactArea(true);
  // Only 1 unit wide, though 40 tall: one thin side is enough for no report. The drag still uses
  // up the arming.
  drag(at(100, 100), at(101, 140));
  EXPECT_TRUE(areas.empty());
  EXPECT_FALSE(view->pdfRedactArmedNow()) << "one drag per arming";
  view->armPdfRedactArea(true);
  mouse(QEvent::MouseButtonPress, at(200, 300));
  mouse(QEvent::MouseMove, at(150, 350));
  // The middle of the area dragged so far, x 150 to 200 and y 300 to 350.
  const uint32_t shaded = shownAt(175, 325);
  EXPECT_LT(gfx::ColorGetR(shaded), 140u) << "the area shows shaded while dragged";
  mouse(QEvent::MouseButtonRelease, at(150, 350));
  // Unlike the square markup, the area is sorted: dragging left from 200 to 150 reports x 150 with
  // a width of 50.
  EXPECT_EQ(areas, (std::vector<std::string>{"0 150 300 50 50"}));
  EXPECT_TRUE(pdf->calls.empty()) << "no annotation is made";
  view->armPdfRedactArea(true);
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->pdfRedactArmedNow());
}

TEST_F(PdfAnnotToolTest, FindHighlightsTintOverlapsOnceAndEmptyTwiceRedrawsOnce) {
  // The two share x 120 to 140. The sample at 105 lies in the first alone, the one at 130 in both,
  // so tinting twice would give different colours.
  const gfx::Rect a = gfx::Rect::XYWH(100, 100, 40, 20), b = gfx::Rect::XYWH(120, 100, 40, 20);
  view->setPdfFindHighlightsAll({a, b}, {});
  const uint32_t single = shownAt(105, 110), both = shownAt(130, 110);
  EXPECT_NE(single, 0xFFFFFFFF);
  EXPECT_EQ(single, both) << "overlapping hits are tinted once";
  view->setPdfFindHighlightsAll({a}, {gfx::Rect::XYWH(300, 300, 20, 10)});
  const uint32_t current = shownAt(310, 305);
  EXPECT_LT(gfx::ColorGetB(current), gfx::ColorGetB(single)) << "the current hit is stronger";
  view->setPdfFindHighlightsAll({}, {});
  // Drawing and then draining the queue clears the frame asked for by the first empty call.
  // Otherwise the check below would see that one still scheduled.
  view->renderNow();
  vxmDrainMainQueue();
  view->setPdfFindHighlightsAll({}, {});
  EXPECT_FALSE(view->frameLoop().renderScheduled());
  view->setPdfFindHighlightsAll({a}, {});
  EXPECT_TRUE(view->frameLoop().renderScheduled());
}

TEST_F(PdfAnnotToolTest, ThePageMenuOffersWhatTheAnnotationAllows) {
  std::vector<std::string> rects;
  // Create Note reports through this callback with the tool name and the clicked point; its width
  // and height are 0.
  view->onNativePdfAnnotRect = [&](const std::string& t, double x, double y, double w, double h) {
    rects.push_back(t + " " + FakePdfModel::num(x) + " " + FakePdfModel::num(y) + " " + FakePdfModel::num(w) + " " +
                    FakePdfModel::num(h));
  };
  tool("select");
  // Looks in the menu of the latest right click, so it must be called again after each one. It
  // gives null for a missing title, which is why the tests assert an entry before using it.
  auto item = [&](const char* title) -> QAction* {
    for (QAction* a : view->pdfAnnotMenu()->actions())
      if (a->text() == title) return a;
    return nullptr;
  };
  rightClick(at(500, 700));
  ASSERT_NE(view->pdfAnnotMenu(), nullptr);
  ASSERT_EQ(view->pdfAnnotMenu()->actions().size(), 1);
  item("Create Note")->trigger();
  EXPECT_EQ(rects, (std::vector<std::string>{"pdfnote 500 700 0 0"}));
  rightClick(at(60, 60));
  ASSERT_TRUE(item("Note Color") && item("Delete Note") && item("Open Note"));
  EXPECT_FALSE(item("Note Color")->isEnabled()) << "a note from the file cannot be recoloured";
  item("Delete Note")->trigger();
  EXPECT_EQ(callsOf("delete"), (std::vector<std::string>{"delete 0 5"}));
  rightClick(at(250, 220));
  ASSERT_TRUE(item("Delete Annotation"));
  // Set only now, after the note's delete has gone through, so the single alert belongs to the
  // square.
  pdf->deleteResult = false;
  item("Delete Annotation")->trigger();
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].first, "Annotation cannot be deleted");
}

TEST_F(PdfAnnotToolTest, CursorsSayWhatAPressWouldDo) {
  using C = VXMSkiaView::PdfCursor;
  pdf->setPageText(0, {100, 100}, "Some text");
  VXMPdfPointerLink go;
  go.rect = {100, 700, 50, 20}, go.action = "goto", go.destPage = 1;
  pdf->links = {go};
  VXMPdfObjectInfo o;
  o.oid = "o", o.rect = {400, 500, 100, 50}, o.art = o.rect, o.resizable = true;
  pdf->objects = {o};
  // The rows pair one point with different tools and modifiers. Over the text at (110, 106), Shift
  // takes away the arrow's I-beam; over the link at (110, 710), Alt makes the reading tool show
  // the select cursor in place of the hand.
  struct Case {
    const char* tool;
    gfx::Point world;
    Qt::KeyboardModifiers mods;
    C cursor;
  } cases[] = {
      {"select", {110, 106}, Qt::NoModifier, C::IBeam},
      {"select", {110, 106}, Qt::ShiftModifier, C::None},
      {"select", {110, 710}, Qt::NoModifier, C::PointingHand},
      {"select", {60, 60}, Qt::NoModifier, C::None},
      {"pdfreadselect", {110, 106}, Qt::NoModifier, C::IBeam},
      {"pdfannotselect", {110, 106}, Qt::NoModifier, C::Select},
      {"pdfreadselect", {110, 710}, Qt::AltModifier, C::Select},
      {"pdflink", {300, 300}, Qt::NoModifier, C::Crosshair},
      {"pdferaser", {300, 300}, Qt::NoModifier, C::Crosshair},
      {"pdfobject", {300, 300}, Qt::NoModifier, C::DirectSelect},
      {"path", {110, 710}, Qt::NoModifier, C::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.world.x) + "," + std::to_string(c.world.y));
    tool(c.tool);
    const QPointF v = at(c.world.x, c.world.y);
    hover(v, c.mods);
    std::string dir;
    EXPECT_EQ(view->vxm_pdfCursorAtView({v.x(), v.y()}, c.mods, &dir), c.cursor);
  }
  // The object tool's grips take the resize cursor of their side.
  tool("pdfobject");
  // Grips belong to a selected object, so it is clicked first. It spans x 400 to 500 and y 500 to
  // 550, which puts the middle of its right side at (500, 525).
  click(at(450, 525));
  std::string dir;
  const QPointF e = at(500, 525);
  EXPECT_EQ(view->vxm_pdfCursorAtView({e.x(), e.y()}, Qt::NoModifier, &dir), C::Grip);
  EXPECT_EQ(dir, "e");
  // Inside an open text box: the I-beam, whatever the tool.
  view->vxm_pdfTextBoxOpen(gfx::Rect::XYWH(200, 300, 100, 50));
  const QPointF in = at(250, 320);
  EXPECT_EQ(view->vxm_pdfCursorAtView({in.x(), in.y()}, Qt::NoModifier, &dir), C::IBeam);
}

TEST_F(PdfAnnotToolTest, EscapeClearsTheTextSelectionAndANoteRecolourRefusalAlerts) {
  pdf->setPageText(0, {100, 100}, "Some text");
  tool("text");
  doubleClick(at(105, 106));
  // Makes sure there is a selection to clear, or the check after Escape would prove nothing.
  ASSERT_TRUE(pdf->hasTextSelection());
  key(Qt::Key_Escape);
  EXPECT_FALSE(pdf->hasTextSelection());
  tool("select");
  pdf->setNoteColorResult = false;
  pdf->annotations[0].minted = true;  // only a note of this session offers its colours
  rightClick(at(60, 60));
  QMenu* colours = nullptr;
  // The colours are found as the entry that has a submenu, not by title.
  for (QAction* a : view->pdfAnnotMenu()->actions())
    if (a->menu()) colours = a->menu();
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->actions().size(), 8);
  EXPECT_EQ(colours->actions()[0]->text(), "Yellow");
  colours->actions()[0]->trigger();
  ASSERT_EQ(alerts().size(), 1u);
  // The alert text is fixed: it appears although this note is marked as minted and the refusal
  // comes from the model.
  EXPECT_EQ(alerts()[0], (std::pair<std::string, std::string>{"Note cannot be recoloured",
                                                                "Only a note added in this session can be recoloured."}));
}

}  // namespace

// Finding text in a PDF window as a user does: Ctrl+F on the canvas opens the
// action bar's find bar with the field focused, typing searches once the
// typing pauses, Return and Shift+Return step through the hits with the count
// shown, the canvas holds highlight rectangles over the very glyphs of the
// hits, an edit drops the hits but keeps the bar, and Escape closes the bar
// and hands the keyboard back to the canvas. A long document is searched while
// the window goes on, and a newer query wins.
#include <QKeySequence>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QLabel>
#include <QToolButton>

#include "app/controller/pdf_model_calls.h"
#include "app/pdfui/pdf_find_bar.h"
#include "app/window/action_bar.h"
#include "app/window/base_vc.h"
#include "document_window_util.h"
#include "engines/core/pasteboard.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_find.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_util.h"

namespace docwin {
namespace {

// `count` letter pages in Helvetica; page i shows the lines of `lines(i)`.
std::string pdf_find_window_file(int count, const std::function<std::vector<std::string>(int)>& lines) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                      " /Encoding /WinAnsiEncoding >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    const int page = int(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    std::string content = "BT /F1 20 Tf 72 700 Td 24 TL\n";
    for (const std::string& line : lines(i)) content += "(" + line + ") '\n";
    objects.push_back(pdftest::stream_obj("", content + "ET\n"));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return pdftest::raw_pdf(objects);
}

std::shared_ptr<VXMPdfModel> pdf_find_window_model(const Document& doc) {
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.doc_gui->pdf_model.get());
  return calls ? calls->model() : nullptr;
}

void pdf_find_window_settle(double seconds = 0.5) {
  settle();
  ctltest::advance(seconds);
  settle();
}

// Lets the scans end and their results arrive.
void pdf_find_window_scans(VXMPdfFindVM& find) {
  find.waitForScans();
  settle();
}

VXMPdfFindBar* pdf_find_window_bar(const OpenWindow& w) {
  return w.doc->windowController()->findChild<VXMPdfFindBar*>();
}

TEST(PdfFindWindow, CtrlFTypeReturnStepsThroughHighlightedHitsAndEscapeHandsBackTheCanvas) {
  OpenWindow w("fruit.pdf", pdf_find_window_file(3, [](int page) -> std::vector<std::string> {
                 if (page == 0) return {"An apple a day", "keeps the doctor away", "apple pie"};
                 if (page == 1) return {"Nothing here"};
                 return {"Big APPLE"};
               }));
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_find_window_settle(2.5);
  std::shared_ptr<VXMPdfModel> model = pdf_find_window_model(*w.doc);
  ASSERT_TRUE(model);
  VXMDocManager& ctl = *w.doc->doc_gui;
  VXMPdfFindVM& find = ctl.find_vm();
  VXMPdfFindBar* bar = pdf_find_window_bar(w);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->vm(), &find);
  EXPECT_EQ(bar->field(), nullptr) << "collapsed: the magnifier alone";
  QAction* findItem = menuItem({"Edit", "Find\u2026"});
  ASSERT_TRUE(findItem);
  EXPECT_TRUE(findItem->isEnabled()) << "Edit > Find... serves a PDF";

  // Drawing elements on the pasteboard enable Paste In Front, which comes
  // before Find... in the Edit menu and holds Ctrl+F (Find... is listed
  // without it); the canvas of a PDF takes the chord for Find first.
  auto* elements = new QMimeData;
  elements->setData(QString::fromLatin1(kVXMElementsPasteboardType.data(), int(kVXMElementsPasteboardType.size())),
                    QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>"));
  QGuiApplication::clipboard()->setMimeData(elements);
  QAction* pasteInFront = menuItem({"Edit", "Paste In Front"});
  ASSERT_TRUE(pasteInFront);
  EXPECT_TRUE(pasteInFront->isEnabled());
  EXPECT_EQ(pasteInFront->shortcut(), QKeySequence("Ctrl+F"));
  EXPECT_TRUE(findItem->shortcut().isEmpty());
  const std::string annotationsBefore = model->annotationsJSON();
  VXMUndoGatedCanvasView* canvas = w.canvas();
  canvas->setFocus();
  settle();
  QTest::keyClick(canvas, Qt::Key_F, Qt::ControlModifier);
  settle();
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(find.visible) << "Ctrl+F on the canvas opens the find bar";
  EXPECT_EQ(model->annotationsJSON(), annotationsBefore) << "and pastes nothing";
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());
  ASSERT_TRUE(bar->field());
  EXPECT_TRUE(bar->field()->isVisible());
  EXPECT_FALSE(bar->findButton()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), bar->field()) << "the field takes the keyboard";
  EXPECT_FALSE(bar->nextButton()->isEnabled()) << "nothing to find yet";

  QTest::keyClicks(bar->field(), "apple");
  EXPECT_EQ(find.query(), "apple");
  EXPECT_TRUE(bar->nextButton()->isEnabled());
  pdf_find_window_settle(0.3);  // past the live search's pause
  pdf_find_window_scans(find);
  ASSERT_EQ(find.state, VXMPdfFindVM::State::found);
  EXPECT_EQ(bar->statusLabel()->text(), "1 of 3");

  // The highlights lie over the glyphs of the hits: the glyph under each
  // rectangle's centre is one of its hit's.
  const std::vector<VXMPdfFindHit> hits = pdfFindHits("apple", 0, true, *model);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[2].page, 2);
  EXPECT_EQ(hits[2].text, "APPLE");
  auto glyphsUnder = [&](const std::vector<gfx::Rect>& rects, const VXMPdfFindHit& hit) {
    if (rects.empty()) return false;
    for (const gfx::Rect& r : rects) {
      int64_t page = -1, glyph = -1;
      if (!model->textGlyphAtWorldX(r.center().x, r.center().y, &page, &glyph, false)) return false;
      if (page != hit.page || glyph < hit.location || glyph >= hit.location + hit.length) return false;
    }
    return true;
  };
  EXPECT_TRUE(glyphsUnder(canvas->pdfFindHighlightsCurrent, hits[0]));
  EXPECT_TRUE(canvas->pdfFindSessionActive);
  // The other two hits, one rectangle each (one line each).
  ASSERT_EQ(canvas->pdfFindHighlightsAll.size(), 2u);
  EXPECT_TRUE(glyphsUnder({canvas->pdfFindHighlightsAll[0]}, hits[1]));
  EXPECT_TRUE(glyphsUnder({canvas->pdfFindHighlightsAll[1]}, hits[2]));
  int64_t undecoded = 0;
  EXPECT_EQ(model->textSelectionTextWithUndecodedGlyphs(&undecoded), "apple") << "the current hit is selected";

  // Return first brings the live search's hit into view, then moves on.
  QTest::keyClick(bar->field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(bar->statusLabel()->text(), "1 of 3");
  QTest::keyClick(bar->field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(bar->statusLabel()->text(), "2 of 3");
  EXPECT_TRUE(glyphsUnder(canvas->pdfFindHighlightsCurrent, hits[1]));
  QTest::keyClick(bar->field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(bar->statusLabel()->text(), "3 of 3");
  EXPECT_TRUE(glyphsUnder(canvas->pdfFindHighlightsCurrent, hits[2]));
  // The hit on the last page was brought into view.
  gfx::Rect pageRect, visible;
  double pointsPerUnit = 0;
  ASSERT_TRUE(canvas->navigatorPageRect(&pageRect, &visible, &pointsPerUnit));
  ASSERT_EQ(canvas->pdfFindHighlightsCurrent.size(), 1u);
  const gfx::Rect shown = canvas->pdfFindHighlightsCurrent[0];
  EXPECT_TRUE(visible.left <= shown.left && visible.top <= shown.top && visible.right >= shown.right &&
              visible.bottom >= shown.bottom)
      << "the current hit lies in the visible part of the canvas";
  EXPECT_EQ(model->textSelectionTextWithUndecodedGlyphs(&undecoded), "APPLE");
  QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
  settle();
  EXPECT_EQ(bar->statusLabel()->text(), "2 of 3");
  QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
  QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(bar->statusLabel()->text(), "1 of 3") << "Next wraps";
  // With hits, the canvas's Ctrl+G and Shift+Ctrl+G step too.
  canvas->setFocus();
  settle();
  QTest::keyClick(canvas, Qt::Key_G, Qt::ControlModifier);
  settle();
  EXPECT_EQ(bar->statusLabel()->text(), "2 of 3");
  QTest::keyClick(canvas, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  settle();
  EXPECT_EQ(bar->statusLabel()->text(), "1 of 3");
  EXPECT_EQ(QApplication::focusWidget(), canvas);

  // An edit of the document drops the hits, the highlights and the
  // selection; the bar and its query stay.
  ASSERT_GT(model->addNoteAtPageIndex(1, 60, 60, std::string("A note")), 0);
  settle();
  EXPECT_TRUE(find.visible);
  EXPECT_EQ(find.state, VXMPdfFindVM::State::idle);
  EXPECT_TRUE(find.hits.empty());
  EXPECT_EQ(bar->statusLabel()->text(), "");
  EXPECT_EQ(bar->field()->text(), "apple");
  EXPECT_TRUE(canvas->pdfFindHighlightsAll.empty());
  EXPECT_TRUE(canvas->pdfFindHighlightsCurrent.empty());
  EXPECT_EQ(model->textSelectionGlyphRange().length, 0u) << "no text selected";
  // The query is searched again, from the page in view.
  QTest::keyClick(bar->field(), Qt::Key_Return);
  pdf_find_window_scans(find);
  auto* pages = dynamic_cast<VXMPdfPageNavigation*>(ctl.current_pdf_engine.get());
  ASSERT_TRUE(pages);
  const int64_t inView = pages->current_page_index();
  EXPECT_EQ(bar->statusLabel()->text(), inView == 0 ? "1 of 3" : "3 of 3") << "page in view " << inView;

  // A query without hits reads "Not found".
  bar->field()->selectAll();
  QTest::keyClicks(bar->field(), "banana");
  QTest::keyClick(bar->field(), Qt::Key_Return);
  pdf_find_window_scans(find);
  EXPECT_EQ(bar->statusLabel()->text(), "Not found");
  EXPECT_TRUE(canvas->pdfFindHighlightsAll.empty());

  // Escape closes the bar; the canvas has the keyboard again.
  QTest::keyClick(bar->field(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(find.visible);
  EXPECT_EQ(bar->field(), nullptr);
  EXPECT_TRUE(bar->findButton()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), canvas);
  EXPECT_FALSE(canvas->pdfFindSessionActive);

  // Edit > Find... opens it again, the field focused with the query selected.
  w.trigger("x_find_text");
  settle();
  ASSERT_TRUE(bar->field());
  EXPECT_EQ(QApplication::focusWidget(), bar->field());
  EXPECT_EQ(bar->field()->selectedText(), "banana");
}

TEST(PdfFindWindow, TheMagnifierOfADrawingSaysItHasNoTextToSearch) {
  std::vector<std::string> alerts;
  auto savedPresenter = VXMBaseVC::errorPresenter();
  VXMBaseVC::errorPresenter() = [&alerts](const std::string& text, QWidget*) { alerts.push_back(text); };
  {
    OpenWindow w("drawing.svg", kDrawing);
    ASSERT_TRUE(w.doc);
    w.activate();
    settle();
    VXMPdfFindBar* bar = pdf_find_window_bar(w);
    ASSERT_TRUE(bar);
    QTest::mouseClick(bar->findButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(alerts, std::vector<std::string>{"This document has no text to search."});
    EXPECT_FALSE(w.doc->doc_gui->find_vm().visible);
    EXPECT_EQ(bar->field(), nullptr);
  }
  VXMBaseVC::errorPresenter() = savedPresenter;
}

TEST(PdfFindWindow, ALongDocumentIsSearchedWhileTheWindowGoesOnAndANewerQueryWins) {
  OpenWindow w("long.pdf", pdf_find_window_file(100, [](int page) -> std::vector<std::string> {
                 std::vector<std::string> lines;
                 for (int l = 0; l < 25; ++l)
                   lines.push_back("line " + std::to_string(l) + " of page " + std::to_string(page + 1) +
                                   (page % 10 == 9 && l == 3 ? " zebra" : " horse"));
                 return lines;
               }));
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_find_window_settle(2.5);
  VXMDocManager& ctl = *w.doc->doc_gui;
  VXMPdfFindVM& find = ctl.find_vm();
  w.trigger("x_find_text");
  settle();
  VXMPdfFindBar* bar = pdf_find_window_bar(w);
  ASSERT_TRUE(bar && bar->field());
  QTest::keyClicks(bar->field(), "horse");
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_EQ(find.state, VXMPdfFindVM::State::searching) << "Return hands the search to the find queue";
  EXPECT_EQ(bar->statusLabel()->text(), "Searching\u2026");
  // A new query while that search runs: only its hits ever show.
  bar->field()->selectAll();
  QTest::keyClicks(bar->field(), "zebra");
  QTest::keyClick(bar->field(), Qt::Key_Return);
  pdf_find_window_scans(find);
  ASSERT_EQ(find.state, VXMPdfFindVM::State::found);
  EXPECT_EQ(find.searched_query, "zebra");
  EXPECT_EQ(find.total, 10);
  EXPECT_EQ(bar->statusLabel()->text(), "1 of 10");
  for (const VXMPdfFindHit& hit : find.hits) EXPECT_EQ(hit.page % 10, 9) << hit.page;
  // Escape on the canvas ends the find session too.
  w.canvas()->setFocus();
  settle();
  QTest::keyClick(w.canvas(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(find.visible);
  EXPECT_TRUE(find.hits.empty());
  EXPECT_TRUE(w.canvas()->pdfFindHighlightsAll.empty());
}

}  // namespace
}  // namespace docwin

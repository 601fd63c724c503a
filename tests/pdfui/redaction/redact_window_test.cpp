// Edit ▸ Redact as a user meets it: the report's text, the immediate and
// the marking roads through the window's menus on a real PDF (a word
// selected as Find selects it, an area dragged on the canvas), the
// questions and their Cancel, and the saved file as the peers read it: the
// words gone from the text and from every object of the file, the file
// sound, its metadata and attachment kept.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

#include <nlohmann/json.hpp>

#include "../pdfui_test_util.h"
#include "canvas/view/skia_view.h"
#include "pdf/render_util.h"
#include "pdfui/redaction/redact_command.h"

namespace {

using namespace pdfuitest;

TEST(RedactionReport, CountsReadAsTheAlertSaysThem) {
  const struct {
    nlohmann::json result;
    const char* expected;
  } cases[] = {
      {{{"glyphs", 12}, {"paths", 1}, {"images", 0}, {"annotations", 2}, {"pathsKept", 1}},
       "Redacted: 12 glyphs, 1 path, 0 images, 2 annotations removed \u2014 1 vector path crossing the box was kept"},
      {{{"pathsKept", 2}},
       "Redacted: 0 glyphs, 0 paths, 0 images, 0 annotations removed \u2014 2 vector paths crossing the box were kept"},
      {{{"glyphs", 1}, {"images", 1}, {"inlineImages", 2}, {"forms", 1}, {"annotations", 1}},
       "Redacted: 1 glyph, 0 paths, 4 images, 1 annotation removed"},
      {{{"glyphs", "many"}, {"images", 1}}, "Redacted: 0 glyphs, 0 paths, 1 image, 0 annotations removed"},
  };
  for (const auto& c : cases) EXPECT_EQ(vxm::pdfui::redactionReportText(c.result), c.expected);
  EXPECT_EQ(vxm::pdfui::applyRedactionsQuestion(1), "Apply 1 redaction?");
  EXPECT_EQ(vxm::pdfui::applyRedactionsQuestion(3), "Apply 3 redactions?");
}

// Two pages, "Word0 Kilo" and "Word1 Kilo", with a title and an attached
// file; a link to a web address covers "Word0" and more.
std::string redact_fixture() {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  auto page = [](int content, const std::string& extra = "") {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(content) + " 0 R" + extra + " >>";
  };
  return pdftest::raw_pdf(
      {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(note.txt) 9 0 R] >> >> >>",
       "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>", font, page(5, " /Annots [11 0 R]"),
       pdftest::stream_obj("", "BT /F1 24 Tf 72 700 Td (Word0 Kilo) Tj ET"), page(7),
       pdftest::stream_obj("", "BT /F1 24 Tf 72 700 Td (Word1 Kilo) Tj ET"), "<< /Title (Kept Title) >>",
       "<< /Type /Filespec /F (note.txt) /UF (note.txt) /EF << /F 10 0 R >> >>",
       pdftest::stream_obj("/Type /EmbeddedFile", "attached words"),
       "<< /Type /Annot /Subtype /Link /Rect [66 690 200 730] /A << /S /URI /URI (https://linked.example/w0) >> >>"},
      1, "/Info 8 0 R");
}

// The canvas's own alerts (sheets on the window), closed.
void redact_close_canvas_alerts() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
}

struct RedactWindow : PdfWindow {
  RedactWindow() : PdfWindow("redact.pdf", redact_fixture()) {}
  // The word's glyphs on its page as the text search finds them.
  VXMPdfFindHit find(const std::string& word, int64_t page) {
    const std::vector<VXMPdfFindHit> hits = doc->doc_gui->pdf_model->findHits(word, page, false);
    EXPECT_EQ(hits.size(), 1u) << word;
    return hits.empty() ? VXMPdfFindHit{} : hits[0];
  }
  // A left-button drag over the world rectangle, grown by `margin`.
  void dragOver(const gfx::Rect& world, double margin) {
    auto view = [&](double x, double y) {
      const gfx::Point d = canvas()->cameraMatrix().mapPoint({x, y});
      return QPointF(d.x / canvas()->backingScale(), d.y / canvas()->backingScale());
    };
    const QPointF a = view(world.left - margin, world.top - margin);
    const QPointF b = view(world.right + margin, world.bottom + margin);
    for (auto [type, p] : {std::pair{QEvent::MouseButtonPress, a}, {QEvent::MouseMove, (a + b) / 2},
                           {QEvent::MouseMove, b}, {QEvent::MouseButtonRelease, b}}) {
      QMouseEvent e(type, p, canvas()->mapToGlobal(p), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                    Qt::NoModifier);
      QCoreApplication::sendEvent(canvas(), &e);
    }
    docwin::settle();
  }
  gfx::Rect wordRect(const std::string& word, int64_t page) {
    const VXMPdfFindHit hit = find(word, page);
    const std::vector<gfx::Rect> rects = doc->doc_gui->pdf_model->highlightRectsForPageIndex(page, hit.location, hit.length);
    EXPECT_EQ(rects.size(), 1u);
    return rects.empty() ? gfx::Rect() : rects[0];
  }
};

TEST(RedactionWindow, RedactedWordsLeaveTheSavedFile) {
  if (!havePeer("pdftotext") || !havePeer("qpdf")) GTEST_SKIP() << "no pdftotext or qpdf";
  RedactWindow w;
  ASSERT_TRUE(w.doc);
  Alerts alerts;
  // Word0 selected as Find selects a hit, then redacted at once.
  const VXMPdfFindHit hit = w.find("Word0", 0);
  w.doc->doc_gui->pdf_model->setTextSelectionPageIndex(0, hit.location, hit.length);
  size_t mark = ctltest::logMark();
  alerts.answers = {"Apply"};
  w.choose({"Edit", "Redact", "Redact Selected Text Now"});
  ASSERT_EQ(alerts.messages(), std::vector<std::string>{"Redact the selected text?"});
  EXPECT_EQ(alerts.seen[0].buttons, (std::vector<std::string>{"Apply", "Cancel"}));
  EXPECT_EQ(ctltest::logLinesWith("PDF alert (CO-1209): Redaction complete \u2014 Redacted: 5 glyphs", mark), 1);
  EXPECT_EQ(ctltest::logLinesWith("1 annotation removed", mark), 1) << "the link over the word";
  redact_close_canvas_alerts();
  EXPECT_TRUE(w.edited());

  // Word1 marked by a drag on page 2, shown as a red outline, then applied.
  ASSERT_TRUE(w.doc->doc_gui->scrollToPage(1));
  w.settleFor();
  const gfx::Rect word1 = w.wordRect("Word1", 1);
  w.choose({"Edit", "Redact", "Mark Area for Redaction\u2026"});
  EXPECT_TRUE(w.canvas()->pdfRedactArmedNow());
  mark = ctltest::logMark();
  w.dragOver(word1, 2);
  EXPECT_FALSE(w.canvas()->pdfRedactArmedNow()) << "one drag";
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-1203: redaction mark added on page 2", mark), 1);
  EXPECT_EQ(w.doc->doc_gui->pdf_model->redactionMarkCount(), 1);
  if (pdftest::have(pdftest::Renderer::pdftoppm)) {
    const pdftest::Raster marked = pdftest::draw(pdftest::Renderer::pdftoppm, w.saved(), 2, 72);
    int red = 0;
    for (size_t i = 0; i + 2 < marked.rgb.size(); i += 3)
      red += uint8_t(marked.rgb[i]) > 200 && uint8_t(marked.rgb[i + 1]) < 80 && uint8_t(marked.rgb[i + 2]) < 80;
    EXPECT_GT(red, 40) << "the mark's red outline";
  }
  alerts.answers = {"Apply"};
  w.choose({"Edit", "Redact", "Apply Redactions\u2026"});
  ASSERT_EQ(alerts.seen.size(), 2u);
  EXPECT_EQ(alerts.seen[1].message, "Apply 1 redaction?");
  redact_close_canvas_alerts();

  const std::string saved = w.saved();
  EXPECT_TRUE(peerOK({"qpdf", "--check", w.file.string()}));
  for (int page : {1, 2}) {
    const std::string text = pageText(w.file, page);
    EXPECT_EQ(text.find("Word"), std::string::npos) << page << ": " << text;
    EXPECT_NE(text.find("Kilo"), std::string::npos) << page << ": " << text;
  }
  const std::string qdf = peer({"qpdf", "--qdf", "--object-streams=disable", w.file.string(), "-"});
  ASSERT_FALSE(qdf.empty());
  for (const char* word : {"Word0", "Word1", "linked.example"}) {
    EXPECT_EQ(qdf.find(word), std::string::npos) << word;
    EXPECT_EQ(saved.find(word), std::string::npos) << word << " in an earlier revision";
  }
  EXPECT_NE(peer({"pdfinfo", w.file.string()}).find("Kept Title"), std::string::npos) << "metadata kept";
  EXPECT_NE(peer({"qpdf", "--list-attachments", w.file.string()}).find("note.txt"), std::string::npos)
      << "attachment kept";

  // With no mark left, Remove All Redaction Marks (from a stale menu) removes none.
  mark = ctltest::logMark();
  vxm::pdfui::x_edit_redact_unmark_all(*w.doc->doc_gui);
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-1203: 0 redaction mark(s) removed", mark), 1);
  EXPECT_EQ(alerts.seen.size(), 2u);
}

TEST(RedactionWindow, QuestionsGuardsAndCancels) {
  RedactWindow w;
  ASSERT_TRUE(w.doc);
  VXMDocManager& doc = *w.doc->doc_gui;
  Alerts alerts;
  // No selection: only the guard's line.
  size_t mark = ctltest::logMark();
  vxm::pdfui::x_edit_redact_selection(doc);
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-961: Redact Selected Text needs a live text selection", mark), 1);
  EXPECT_TRUE(alerts.seen.empty());
  // Cancelling the selection's question leaves no line and no change.
  const VXMPdfFindHit hit = w.find("Kilo", 0);
  doc.pdf_model->setTextSelectionPageIndex(0, hit.location, hit.length);
  alerts.answers = {"Cancel"};
  mark = ctltest::logMark();
  w.choose({"Edit", "Redact", "Redact Selected Text Now"});
  EXPECT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-961", mark), 0);
  EXPECT_FALSE(w.edited());
  // Marking the selection: no question, one mark.
  mark = ctltest::logMark();
  w.choose({"Edit", "Redact", "Mark Selected Text for Redaction"});
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-1203: 1 redaction mark(s) added over the selection", mark), 1);
  EXPECT_EQ(alerts.seen.size(), 1u);
  // Cancelling Apply leaves the mark; Remove All takes it off.
  alerts.answers = {"Cancel"};
  mark = ctltest::logMark();
  w.choose({"Edit", "Redact", "Apply Redactions\u2026"});
  EXPECT_EQ(alerts.seen.back().message, "Apply 1 redaction?");
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-1203: apply cancelled at the sheet", mark), 1);
  EXPECT_EQ(doc.pdf_model->redactionMarkCount(), 1);
  w.choose({"Edit", "Redact", "Remove All Redaction Marks"});
  EXPECT_EQ(doc.pdf_model->redactionMarkCount(), 0);
  // Apply with no mark (a stale menu): the canvas says so and nothing is asked.
  const size_t asked = alerts.seen.size();
  mark = ctltest::logMark();
  vxm::pdfui::x_edit_redact_apply(doc);
  EXPECT_EQ(alerts.seen.size(), asked);
  EXPECT_EQ(ctltest::logLinesWith("PDF alert (CO-1209): No redaction marks \u2014 Mark text or areas for redaction first.",
                                  mark),
            1);
  redact_close_canvas_alerts();
  // The area's question cancelled is logged; a click without a drag only disarms.
  const gfx::Rect kilo = w.wordRect("Kilo", 0);
  w.choose({"Edit", "Redact", "Redact Area Now\u2026"});
  alerts.answers = {"Cancel"};
  mark = ctltest::logMark();
  w.dragOver(kilo, 2);
  EXPECT_EQ(alerts.seen.back().message, "Redact this area on page 1?");
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-961: the redaction was cancelled at the sheet", mark), 1);
  w.choose({"Edit", "Redact", "Redact Area Now\u2026"});
  const size_t before = alerts.seen.size();
  w.dragOver(gfx::Rect::XYWH(kilo.center().x, kilo.center().y, 0, 0), 0);
  EXPECT_FALSE(w.canvas()->pdfRedactArmedNow());
  EXPECT_EQ(alerts.seen.size(), before) << "a click calls nothing back";
}

// The report of a refusal without a reason, on a controller over a fake model.
TEST(RedactionReport, ARefusalSaysNothingWasRedacted) {
  ctltest::Fixture f;
  auto model = std::make_shared<ctltest::FakePdfModel>();
  model->pages = 1;
  model->text_selected = true;
  f.ctl->pdf_model = model;
  Alerts alerts;
  alerts.answers = {"Apply"};
  const size_t mark = ctltest::logMark();
  vxm::pdfui::x_edit_redact_selection(*f.ctl);
  EXPECT_EQ(model->calls.back(), "redactTextSelectionWithRed [0.0,0.0,0.0]");
  ASSERT_EQ(alerts.seen.size(), 2u);
  EXPECT_EQ(alerts.seen[1], (CommandAlert{CommandAlert::Style::warning, "Nothing was redacted",
                                           "the model refused the redaction", {"OK"}}));
  EXPECT_EQ(ctltest::logLinesWith(
                "PDF CO-961: redaction refused \u2014 the model refused the redaction; the document is unchanged", mark),
            1);
}

}  // namespace

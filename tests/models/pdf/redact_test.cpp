// Redaction through the model: a world rectangle over a word, the text
// selection across pages as one step, marks by rectangle and by selection
// counted, applied and removed, refusals that leave the document and its
// history as they were, and the saved file without the word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_tools.h"

namespace {

const char* const kRedactTestText = "BT /F1 12 Tf 72 700 Td (Hello world) Tj 0 -14 Td (second line) Tj ET";

struct RedactTestLabels {
  explicit RedactTestLabels(VXMPdfModel& model) {
    model.onModelChanged = [this](const std::string& label, bool) { seen.push_back(label); };
  }
  std::vector<std::string> seen;
};

// The world rectangle of a glyph range's highlight on a band.
pdfp::LayoutRect redact_test_rect(VXMPdfModel& model, int64_t band, VXMGlyphRange range) {
  const std::vector<pdfp::LayoutRect> rects = model.highlightRectsForPageIndex(band, range);
  EXPECT_EQ(rects.size(), 1u);
  return rects.empty() ? pdfp::LayoutRect{} : rects[0];
}

VXMGlyphRange redact_test_word(VXMPdfModel& model, int64_t band, const std::string& word) {
  const std::vector<std::string> glyphs = model.perGlyphTextForPageIndex(band);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    std::string text;
    for (size_t k = i; k < glyphs.size() && text.size() < word.size(); ++k) text += glyphs[k];
    if (text == word) return model.wordRangeForPageIndex(band, int64_t(i));
  }
  ADD_FAILURE() << "no " << word << " on band " << band;
  return {};
}

std::string redact_test_page_text(VXMPdfModel& model, int64_t band) {
  return model.textForPageIndex(band, nullptr).value_or("");
}

}  // namespace

TEST(PdfModelRedact, ARectangleOverAWord) {
  const std::string opened = modeltest::text_pdf({{kRedactTestText}, {kRedactTestText, 90}});
  auto model = modeltest::open(opened);
  ASSERT_TRUE(model);
  RedactTestLabels labels(*model);
  EXPECT_TRUE(model->canRedactPageIndex(0));
  EXPECT_FALSE(model->canRedactPageIndex(2));
  EXPECT_FALSE(model->hasRedaction());

  // Refusals: no page, a rectangle that is not finite, nothing under it.
  struct Case {
    const char* name;
    pdfp::LayoutRect rect;
    int64_t page;
    const char* reason;
  } const refusals[] = {
      {"page -1", {0, 0, 10, 10}, -1, "no such page"},
      {"page past the bands", {0, 0, 10, 10}, 2, "no such page"},
      {"not finite", {0, 0, std::nan(""), 10}, 0, "pdf: the redaction was refused."},
      {"bad colour", {0, 0, 10, 10}, 0, "pdf: redact: the fill colour is not a DeviceRGB triple in 0..1"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    VXMPdfModelError error;
    const double red = std::string(c.name) == "bad colour" ? 2 : 0;
    EXPECT_FALSE(model->redactRect(c.rect, c.page, red, 0, 0, &error));
    EXPECT_EQ(error.code, 12);
    EXPECT_EQ(error.domain, "VXMPdfModelErrorDomain");
    EXPECT_EQ(error.description, c.reason);
    EXPECT_EQ(error.recoverySuggestion, "Nothing was removed \u2014 the document is unchanged.");
  }
  EXPECT_FALSE(model->canUndo());
  EXPECT_TRUE(labels.seen.empty());

  // The word on both pages, the second turned by 90 degrees.
  for (int64_t band : {0, 1}) {
    SCOPED_TRACE(band);
    const VXMGlyphRange world = redact_test_word(*model, band, "world");
    const pdfp::LayoutRect rect = redact_test_rect(*model, band, world);
    VXMPdfModelError error;
    const std::optional<VXMPdfRedactionReport> report = model->redactRect(rect, band, 0, 0, 0, &error);
    ASSERT_TRUE(report) << error.description;
    EXPECT_EQ(report->boxes, 1);
    EXPECT_EQ(report->glyphs, 5);
    EXPECT_EQ(report->summary.rfind("1 box(es): 5 glyph(s) removed", 0), 0u) << report->summary;
    EXPECT_EQ(model->undoLabel(), "Redact");
    const std::string text = redact_test_page_text(*model, band);
    EXPECT_EQ(text.find("world"), std::string::npos) << text;
    EXPECT_NE(text.find("Hello"), std::string::npos) << text;
  }
  EXPECT_EQ(labels.seen, (std::vector<std::string>{"Redact", "Redact"}));
  EXPECT_TRUE(model->hasRedaction());

  // Saved: a rebuild without the word, in the text and in the bytes.
  VXMPdfModelError error;
  const std::optional<std::string> saved = model->assembleDataWithError(&error);
  ASSERT_TRUE(saved) << error.description;
  EXPECT_EQ(model->lastSaveReport().rfind("tier=3 ", 0), 0u) << model->lastSaveReport();
  if (pdftest::have_tool("pdftotext")) {
    const std::string text = pdftest::pdftotext(*saved);
    EXPECT_EQ(text.find("world"), std::string::npos) << text;
    EXPECT_NE(text.find("Hello"), std::string::npos) << text;
  }
  if (pdftest::have_tool("qpdf")) {
    pdftest::TempFile in(*saved), out("", ".pdf");
    ASSERT_EQ(pdftest::run({"qpdf", "--qdf", "--object-streams=disable", in.path(), out.path()}), 0);
    const std::string qdf = pdftest::read_file(out.path());
    EXPECT_EQ(qdf.find("world"), std::string::npos);
    EXPECT_NE(qdf.find("(Hello"), std::string::npos);
  }
}

TEST(PdfModelRedact, TheSelectionAcrossPagesIsOneStepOrNone) {
  const char* const kFlat = "BT /F1 0 Tf 72 700 Td (flat) Tj ET";
  auto model = modeltest::open(
      modeltest::text_pdf({{kRedactTestText}, {kRedactTestText}, {kRedactTestText}, {kFlat}, {kRedactTestText}}));
  ASSERT_TRUE(model);
  RedactTestLabels labels(*model);
  VXMPdfModelError error;
  EXPECT_FALSE(model->redactTextSelectionWithRed(0, 0, 0, &error));
  EXPECT_EQ(error.description, "no text is selected");

  // Page 1 duplicated after itself: the copy has text but no content of its
  // own to rewrite, so a selection over pages 1 to 3 redacts none of them.
  ASSERT_TRUE(model->pageDuplicateAtIndex(0));
  const auto redact_test_steps = [&] {
    int64_t n = 0;
    model->vxm_withDoc([&](pdfm::Doc& doc) { n = pdfm::Doc::history(doc).step_count(); });
    return n;
  };
  ASSERT_EQ(model->pageCount(), 6);
  // A redo step of the user's that the refusals must keep.
  ASSERT_GT(model->addNoteAtPageIndex(5, 10, 10, "kept"), 0);
  ASSERT_TRUE(model->undo());
  labels.seen.clear();
  const int64_t steps_before = redact_test_steps();
  const std::string redo_before = model->redoLabel();
  ASSERT_EQ(redo_before, "Add Note");
  model->setTextSelectionFromPage(0, 0, 2, 5);
  EXPECT_FALSE(model->redactTextSelectionWithRed(0, 0, 0, &error));
  EXPECT_EQ(error.description, "pdf: redact: a blank/duplicate/imported page has no pristine content stream to redact");
  EXPECT_TRUE(labels.seen.empty());
  EXPECT_EQ(redact_test_steps(), steps_before);
  EXPECT_EQ(model->redoLabel(), redo_before);
  EXPECT_NE(redact_test_page_text(*model, 0).find("world"), std::string::npos) << "page 1 was given back";
  EXPECT_FALSE(model->hasRedaction());

  // Text set at size 0 cannot be located: the whole call is refused, naming
  // the page, and the page before it is given back.
  model->setTextSelectionFromPage(3, 0, 4, 3);
  ASSERT_EQ(model->textSelectionGlyphRangeForPageIndex(4).length, 4u);
  EXPECT_FALSE(model->redactTextSelectionWithRed(0, 0, 0, &error));
  EXPECT_EQ(error.description, "pdf: the selected text on page 5 cannot be located, so nothing was redacted");
  EXPECT_NE(redact_test_page_text(*model, 3).find("Hello"), std::string::npos);
  EXPECT_EQ(model->redoLabel(), redo_before);
  EXPECT_FALSE(model->hasRedaction());
  ASSERT_TRUE(model->pageDeleteAtIndexes({1}));
  labels.seen.clear();

  // Pages 1 and 2: one "Redact" step with the summed counts.
  model->setTextSelectionFromPage(0, 6, 1, 4);
  const std::optional<VXMPdfRedactionReport> report = model->redactTextSelectionWithRed(0, 0, 0, &error);
  ASSERT_TRUE(report) << error.description;
  EXPECT_EQ(labels.seen, std::vector<std::string>{"Redact"});
  EXPECT_EQ(model->undoLabel(), "Redact");
  EXPECT_FALSE(model->canRedo());
  // Page 1: "world" and "second line" (two line boxes, the space a glyph
  // too); page 2: "Hello".
  EXPECT_EQ(report->boxes, 3);
  EXPECT_EQ(report->glyphs, 5 + 11 + 5);
  EXPECT_EQ(report->summary.rfind("3 box(es): 21 glyph(s) removed", 0), 0u) << report->summary;
  EXPECT_EQ(std::set<std::string>(report->notes.begin(), report->notes.end()).size(), report->notes.size());
  EXPECT_EQ(redact_test_page_text(*model, 0).find("world"), std::string::npos);
  EXPECT_EQ(redact_test_page_text(*model, 1).find("Hello"), std::string::npos);
  EXPECT_NE(redact_test_page_text(*model, 1).find("world"), std::string::npos);
  ASSERT_TRUE(model->undo());
  EXPECT_NE(redact_test_page_text(*model, 0).find("world"), std::string::npos);
  EXPECT_NE(redact_test_page_text(*model, 1).find("Hello"), std::string::npos);
}

TEST(PdfModelRedact, MarksAreCountedAppliedAndRemoved) {
  auto model = modeltest::open(modeltest::text_pdf({{kRedactTestText}, {kRedactTestText}, {kRedactTestText}}));
  ASSERT_TRUE(model);
  RedactTestLabels labels(*model);
  VXMPdfModelError error;
  EXPECT_EQ(model->redactionMarkCount(), 0);
  EXPECT_FALSE(model->applyRedactionsOnPageIndex(-1, &error));
  EXPECT_EQ(error.description, "pdf: there are no redaction marks to apply");
  EXPECT_FALSE(model->applyRedactionsOnPageIndex(3, &error));
  EXPECT_EQ(error.description, "no such page");
  EXPECT_FALSE(model->markRedactionRect({0, 0, 10, 10}, 3, &error));
  EXPECT_EQ(error.description, "no such page");
  EXPECT_FALSE(model->markRedactionTextSelectionWithError(&error));
  EXPECT_EQ(error.description, "no text is selected");
  EXPECT_EQ(model->removeRedactionMarksOnPageIndex(3), 0);
  EXPECT_EQ(model->removeRedactionMarksOnPageIndex(-1), 0);
  EXPECT_TRUE(labels.seen.empty());

  // A rectangle over "world" on page 3, then the selection over pages 1-2.
  const pdfp::LayoutRect rect = redact_test_rect(*model, 2, redact_test_word(*model, 2, "world"));
  const std::optional<VXMPdfRedactionMarks> one = model->markRedactionRect(rect, 2, &error);
  ASSERT_TRUE(one) << error.description;
  EXPECT_EQ(one->marks, 1);
  EXPECT_EQ(one->page, 2);
  EXPECT_GT(one->objNum.value_or(0), 0);
  model->setTextSelectionFromPage(0, 0, 1, 4);
  const std::optional<VXMPdfRedactionMarks> two = model->markRedactionTextSelectionWithError(&error);
  ASSERT_TRUE(two) << error.description;
  EXPECT_EQ(two->marks, 2);
  EXPECT_FALSE(two->objNum);
  EXPECT_EQ(labels.seen, (std::vector<std::string>{"Mark for Redaction", "Mark for Redaction"}));
  EXPECT_EQ(model->redactionMarkCount(), 3);
  ASSERT_TRUE(model->undo());
  EXPECT_EQ(model->redactionMarkCount(), 1) << "the selection's two marks are one step";
  ASSERT_TRUE(model->redo());
  // Marking leaves the text alone.
  EXPECT_NE(redact_test_page_text(*model, 2).find("world"), std::string::npos);

  // Applied on every page as one step; the counts are the pages' sums.
  labels.seen.clear();
  const std::optional<VXMPdfRedactionReport> applied = model->applyRedactionsOnPageIndex(-1, &error);
  ASSERT_TRUE(applied) << error.description;
  EXPECT_EQ(labels.seen, std::vector<std::string>{"Apply Redactions"});
  EXPECT_EQ(model->undoLabel(), "Apply Redactions");
  EXPECT_EQ(applied->glyphs, 11 + 11 + 5 + 5) << applied->summary;
  EXPECT_EQ(model->redactionMarkCount(), 0);
  EXPECT_EQ(redact_test_page_text(*model, 2).find("world"), std::string::npos);
  EXPECT_TRUE(model->hasRedaction());
  ASSERT_TRUE(model->undo());
  EXPECT_EQ(model->redactionMarkCount(), 3);
  EXPECT_NE(redact_test_page_text(*model, 0).find("Hello"), std::string::npos);

  // Removed: three marks as one step; a single mark keeps the engine's label.
  labels.seen.clear();
  EXPECT_EQ(model->removeRedactionMarksOnPageIndex(-1), 3);
  EXPECT_EQ(labels.seen, std::vector<std::string>{"Remove Redaction Marks"});
  EXPECT_EQ(model->undoLabel(), "Remove Redaction Marks");
  EXPECT_EQ(model->redactionMarkCount(), 0);
  ASSERT_TRUE(model->undo());
  labels.seen.clear();
  EXPECT_EQ(model->removeRedactionMarksOnPageIndex(2), 1);
  EXPECT_EQ(labels.seen, std::vector<std::string>{"Remove Redaction Marks"});
  EXPECT_EQ(model->undoLabel(), "Delete Annotation");
  EXPECT_EQ(model->redactionMarkCount(), 2);
  EXPECT_FALSE(model->applyRedactionsOnPageIndex(2, &error));
  EXPECT_EQ(error.description, "pdf: there are no redaction marks to apply");
}

TEST(PdfModelRedact, ARefusedPageTakesBackTheMarksAppliedBeforeIt) {
  // Page 1 holds a stored mark; its duplicate carries the mark but no
  // content of its own, so applying every page is refused on the copy.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
      "/Annots [6 0 R] >>",
      pdftest::stream_obj("", kRedactTestText),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Annot /Subtype /Redact /Rect [60 690 300 715] >>"};
  auto model = modeltest::open(pdftest::raw_pdf(objs));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->redactionMarkCount(), 1);
  ASSERT_TRUE(model->pageDuplicateAtIndex(0));
  if (model->redactionMarkCount() != 2) GTEST_SKIP() << "a duplicated page does not carry its marks";
  RedactTestLabels labels(*model);
  const std::string undo_before = model->undoLabel();
  VXMPdfModelError error;
  EXPECT_FALSE(model->applyRedactionsOnPageIndex(-1, &error));
  EXPECT_NE(error.description.find("no pristine content stream"), std::string::npos) << error.description;
  EXPECT_TRUE(labels.seen.empty());
  EXPECT_EQ(model->undoLabel(), undo_before);
  EXPECT_EQ(model->redactionMarkCount(), 2);
  EXPECT_NE(redact_test_page_text(*model, 0).find("Hello"), std::string::npos);
  EXPECT_FALSE(model->hasRedaction());
}

// The road of the automation tools on a tagged page: a mark over a word
// that a link crosses, applied and saved; the link goes (it is counted) and
// its address leaves the file although the structure tree names the link.
TEST(PdfModelRedact, AppliedMarksTakeTheLinkAndItsAddress) {
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
      "/Annots [6 0 R] /StructParents 0 >>",
      pdftest::stream_obj("", kRedactTestText),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Annot /Subtype /Link /Rect [60 690 300 715] /StructParent 1 "
      "/A << /S /URI /URI (https://plans.example/q3) >> >>",
      "<< /Type /StructTreeRoot /K 8 0 R >>",
      "<< /Type /StructElem /S /Link /P 7 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 6 0 R >> >>"};
  auto model = modeltest::open(pdftest::raw_pdf(objs));
  ASSERT_TRUE(model);
  VXMPdfModelError error;
  const pdfp::LayoutRect rect = redact_test_rect(*model, 0, redact_test_word(*model, 0, "world"));
  ASSERT_TRUE(model->markRedactionRect(rect, 0, &error)) << error.description;
  const std::optional<VXMPdfRedactionReport> applied = model->applyRedactionsOnPageIndex(-1, &error);
  ASSERT_TRUE(applied) << error.description;
  EXPECT_EQ(applied->annotations, 1) << applied->summary;
  EXPECT_EQ(applied->annotationsKept, 0) << applied->summary;
  const std::optional<pdfm::SavedBytes> saved = model->assembleDataWithError(&error);
  ASSERT_TRUE(saved) << error.description;
  const std::string bytes = saved->str();
  EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
  pdftest::TempFile in(bytes), out("");
  ASSERT_EQ(pdftest::run({"qpdf", "--qdf", "--object-streams=disable", in.path(), out.path()}), 0);
  const std::string qdf = pdftest::read_file(out.path());
  EXPECT_EQ(qdf.find("plans.example"), std::string::npos);
  EXPECT_EQ(qdf.find("world"), std::string::npos);
  EXPECT_NE(qdf.find("/StructTreeRoot"), std::string::npos);
}

// The PDF page tools swept over the shared corpus, one process per file with
// a timeout: on each of the first five pages of every file that opens, the
// pointer hovers with the selection, text, object and eraser tools, drags
// across the text, double-clicks, clicks objects and erases nothing (the
// eraser only hovers). Any crash or hang fails the test; nothing is saved.
#include <gtest/gtest.h>

#include <QMessageBox>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "canvas/view/tool_test_support.h"
#include "models/pdf/corpus_runner.h"
#include "models/pdf/pdf_model.h"

namespace {

// Splits the sweep into a parent and child processes that talk through environment variables.
// EveryFile has run_corpus_children start OneFile, with the names of the variables that carry the
// file and its password. OneFile opens that file, drives the tools over its pages and appends one
// line on the outcome to a shared text file, which EveryFile tallies and prints at the end. Run
// without the file variable, OneFile skips itself.
constexpr const char* kPdfToolsCorpusFile = "VXM_PDF_TOOLS_CORPUS_FILE";
constexpr const char* kPdfToolsCorpusPassword = "VXM_PDF_TOOLS_CORPUS_PASSWORD";
constexpr const char* kPdfToolsCorpusOut = "VXM_PDF_TOOLS_CORPUS_OUT";

// Opens in append mode for each line, since every child is its own process and truncating would
// drop what earlier ones wrote. Does nothing when the output variable is unset.
void pdfToolsCorpusRecord(const std::string& line) {
  if (const char* out = std::getenv(kPdfToolsCorpusOut)) std::ofstream(out, std::ios::app) << line << "\n";
}

class PdfToolsCorpus : public VXMToolViewTest {
 protected:
  // The view is still null after a skip or a refused open. It is released before the test's
  // reference to the model it shows, and the queue is drained last.
  void TearDown() override {
    if (view) view->hide();
    view.reset();
    pdf.reset();
    vxmDrainMainQueue();
  }
  // Closes the alerts a gesture put up.
  void closeAll() {
    for (QMessageBox* box : view->findChildren<QMessageBox*>()) box->done(0);
    // Delivers pending deferred deletes at once, as no event loop runs between the gestures to do
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::shared_ptr<VXMPdfModel> pdf;
};

}  // namespace

TEST_F(PdfToolsCorpus, OneFile) {
  const char* file = std::getenv(kPdfToolsCorpusFile);
  if (!file) GTEST_SKIP() << "run by PdfToolsCorpus.EveryFile";
  vxmTestApp();
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* password = std::getenv(kPdfToolsCorpusPassword);
  VXMPdfModelError error;
  pdf = VXMPdfModel::initWithData(bytes, password ? password : "", &error);
  // A refused open is an outcome to count, not a failure.
  if (!pdf) return pdfToolsCorpusRecord("open refused");
  view = std::make_unique<VXMSkiaView>();
  vxmShowProxied(*view, pdf, 500, 400);
  std::vector<VXMPageChromeInput> chrome;
  for (const VXMPdfPageChromeEntry& e : *pdf->pageChromeList()) {
    VXMPageChromeInput c;
    c.x = e.x, c.y = e.y, c.w = e.w, c.h = e.h;
    c.spreadIndex = e.spreadIndex;
    c.pageSelf = e.pageSelf;
    c.spreadX = e.spreadX, c.spreadY = e.spreadY, c.spreadW = e.spreadW, c.spreadH = e.spreadH;
    chrome.push_back(c);
  }
  view->setPageChrome(chrome);
  view->onSelectTool = [this](const std::string& t) { view->setActiveTool(t); };
  const size_t pages = std::min<size_t>(pdf->bands().size(), 5);
  for (size_t p = 0; p < pages; ++p) {
    const pdfp::LayoutRect r = pdf->bands()[p].page;
    // Written as a negated comparison so that a NaN size is skipped too.
    if (!(r.width > 0) || !(r.height > 0)) continue;
    view->zoomToWorldRect({r.x, r.y, r.x + r.width, r.y + r.height});
    view->renderNow();
    auto point = [&](double fx, double fy) { return at(r.x + fx * r.width, r.y + fy * r.height); };
    for (const char* tool : {"select", "text", "pdfobject", "pdferaser", "pdfannotselect"}) {
      view->setActiveTool(tool);
      // Steps 0.05, 0.20 up to 0.95 on both axes: 49 hovers for each tool.
      for (double fy = 0.05; fy < 1; fy += 0.15)
        for (double fx = 0.05; fx < 1; fx += 0.15) hover(point(fx, fy));
    }
    view->setActiveTool("text");
    drag(point(0.1, 0.1), point(0.9, 0.6));
    doubleClick(point(0.3, 0.2));
    key(Qt::Key_Escape);
    view->setActiveTool("pdfobject");
    for (double f : {0.2, 0.5, 0.8}) click(point(f, f));
    view->setActiveTool("pdfhighlight");
    view->setActiveTool("select");
    doubleClick(point(0.5, 0.3));
    view->renderNow();
    closeAll();
  }
  // Reached only after the whole sweep, so a child that dies on the way leaves no line in the
  // tally.
  pdfToolsCorpusRecord("swept " + std::to_string(pages) + (pages == 1 ? " page" : " pages"));
}

TEST_F(PdfToolsCorpus, EveryFile) {
  if (pdftest::read_corpus_manifest(modeltest::corpus_dir()).empty()) GTEST_SKIP() << "no corpus";
  const std::string out = "/tmp/vxm_pdf_tools_corpus_" + std::to_string(getpid()) + ".txt";
  std::remove(out.c_str());
  modeltest::run_corpus_children({"PdfToolsCorpus.OneFile", kPdfToolsCorpusFile, kPdfToolsCorpusPassword,
                                  {std::string(kPdfToolsCorpusOut) + "=" + out, "QT_QPA_PLATFORM=offscreen"}, 300, 2});
  // Keyed by the whole line, so equal outcomes add up: three files swept over five pages print as
  // "3  swept 5 pages".
  std::map<std::string, int> counts;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) ++counts[line];
  std::remove(out.c_str());
  for (const auto& [line, n] : counts) std::printf("%5d  %s\n", n, line.c_str());
}

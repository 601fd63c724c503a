// The PDF page tools on the canvas widget (offscreen, 1920 x 1080 device
// pixels) bound to a real PDF model, on a generated page of 10,000 glyphs
// and 2,000 annotations and on the 1,000-page file of bench/pdf/page_files.h:
// the cursor and hover per pointer move, a text-selection drag frame, a
// frame with 10,000 find hits, a keystroke in a 5,000-character text box.
// The Tab hop among 500 fields runs on the canvas tests' fake model (the
// model's fill aside). BM_PdfPanFrame is the yardstick: the pan frame of the
// same view, as bench/canvas/frames.cpp measures it on drawings.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/canvas/canvas_bench.h"
#include "bench/pdf/page_files.h"
#include "canvas/core/camera.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_model.h"
#include "platform/core/main_queue.h"
#include "scene/core/reader.h"
#include "tests/canvas/fake_pdf_model.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// One letter page: 100 lines of 100 characters in 5-point Helvetica and a
// grid of 2,000 small square annotations below the text.
const std::string& densePage() {
  static const std::string file = [] {
    std::string content = "BT /F1 5 Tf 7 TL 20 770 Td\n";
    for (int line = 0; line < 100; ++line) {
      std::string text;
      for (int i = 0; i < 100; ++i) text += char('a' + (line * 7 + i) % 26);
      for (int i = 9; i < 100; i += 10) text[size_t(i)] = ' ';
      content += "(" + text + ") '\n";
    }
    content += "ET\n";
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "", pdftest::stream_obj("", content),
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    std::string annots;
    for (int i = 0; i < 2000; ++i) {
      const int x = 300 + (i % 50) * 6, y = 20 + (i / 50) * 6;
      annots += std::to_string(objs.size() + 1) + " 0 R ";
      objs.push_back("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                     std::to_string(x + 4) + " " + std::to_string(y + 4) + "] /C [1 0 0] /Border [0 0 1] >>");
    }
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 "
              "0 R >> >> /Annots [" + annots + "] >>";
    return pdftest::raw_pdf(objs);
  }();
  return file;
}

struct PdfToolsCanvas {
  std::shared_ptr<VXMSkiaMasterProviding> model;
  std::unique_ptr<VXMSkiaView> view;
  explicit PdfToolsCanvas(std::shared_ptr<VXMSkiaMasterProviding> m, const std::vector<VXMPageChromeInput>& pages) {
    vxmCanvasBenchApp();
    model = std::move(m);
    view = std::make_unique<VXMSkiaView>();
    view->resize(1920, 1080);
    view->setSceneMode(true);
    view->setProxyMasterModel(model);
    view->show();
    view->bindMasterScene();
    view->setPageChrome(pages);
    platform::MainQueue::shared().drain();
    view->renderNow();
  }
  static std::unique_ptr<PdfToolsCanvas> open(const std::string& bytes) {
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> m = VXMPdfModel::initWithData(bytes, &error);
    if (!m) return nullptr;
    std::vector<VXMPageChromeInput> pages;
    for (const VXMPdfPageChromeEntry& e : *m->pageChromeList()) {
      VXMPageChromeInput in;
      in.x = e.x, in.y = e.y, in.w = e.w, in.h = e.h;
      in.spreadIndex = e.spreadIndex;
      in.pageSelf = e.pageSelf;
      in.spreadX = e.spreadX, in.spreadY = e.spreadY, in.spreadW = e.spreadW, in.spreadH = e.spreadH;
      pages.push_back(in);
    }
    auto c = std::make_unique<PdfToolsCanvas>(m, pages);
    // The first page at two view points per unit, its text in view.
    const pdfp::PageBand& band = m->bands()[0];
    c->view->zoomToWorldRect({band.page.x, band.page.y, band.page.x + 612, band.page.y + 300});
    // Frames within a quarter second of a zoom are drawn from the tiles of
    // the old scale, stretched; a gesture started later sees the new scale's
    // tiles. Every frame measured here comes after the zoom has settled, as
    // the pan frame's thousands of frames nearly all do.
    std::this_thread::sleep_for(std::chrono::duration<double>(VXMCamera::kZoomGestureSeconds + 0.05));
    c->view->renderNow();
    return c;
  }
  VXMPdfModel* pdf() const { return static_cast<VXMPdfModel*>(model.get()); }
  QPointF at(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return {d.x / view->backingScale(), d.y / view->backingScale()};
  }
  QPointF pagePoint(double x, double y) const {
    const pdfp::PageBand& band = pdf()->bands()[0];
    return at(band.page.x + x, band.page.y + 792 - y);
  }
  void mouse(QEvent::Type type, QPointF p, double ms) {
    const bool press = type == QEvent::MouseButtonPress, release = type == QEvent::MouseButtonRelease;
    const bool down = press || (type == QEvent::MouseMove && held);
    QMouseEvent e(type, p, p, press || release ? Qt::LeftButton : Qt::NoButton,
                  down ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(), Qt::NoModifier);
    e.setTimestamp(quint64(ms));
    QCoreApplication::sendEvent(view.get(), &e);
  }
  bool held = false;
};

void BM_PdfPanFrame(benchmark::State& state) {
  std::unique_ptr<PdfToolsCanvas> c = PdfToolsCanvas::open(densePage());
  if (!c) return state.SkipWithError("the page did not open");
  vxmCanvasBenchPanFrames(state, *c->view);
}

// Pointer moves without a button over text and annotations with "select":
// the cursor rules, the hover snapshot, link, form and spot hover.
void hoverMoves(benchmark::State& state, const std::string& bytes) {
  std::unique_ptr<PdfToolsCanvas> c = PdfToolsCanvas::open(bytes);
  if (!c) return state.SkipWithError("the file did not open");
  c->view->setActiveTool("select");
  // The goal holds once the page's snapshot is cached: it is made on the
  // first move (off the main thread while that move is answered), and is not
  // a move's cost.
  c->mouse(QEvent::MouseMove, c->pagePoint(20, 20), 0);
  const pdfp::PageBand& band = c->pdf()->bands()[0];
  for (int tries = 0; tries < 2000 && !c->pdf()->hoverSnapshotAtWorldX(band.page.x + 20, band.page.y + 20); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  platform::MainQueue::shared().drain();
  int i = 0;
  for (auto _ : state) {
    const double x = 20 + (i % 600), y = i % 2 ? 700 - (i % 300) : 20 + (i % 290);
    c->mouse(QEvent::MouseMove, c->pagePoint(x, y), i);
    ++i;
  }
}
void BM_PdfHoverMove(benchmark::State& state) { hoverMoves(state, densePage()); }
void BM_PdfHoverMove1000Pages(benchmark::State& state) { hoverMoves(state, benchpdf::vector_pages_file(1000)); }

// A text-selection drag across the 10,000 glyphs: one pointer move and one frame each.
void BM_PdfTextDragFrame(benchmark::State& state) {
  std::unique_ptr<PdfToolsCanvas> c = PdfToolsCanvas::open(densePage());
  if (!c) return state.SkipWithError("the page did not open");
  c->view->setActiveTool("text");
  c->mouse(QEvent::MouseButtonPress, c->pagePoint(22, 771), 0);
  c->held = true;
  int i = 0;
  for (auto _ : state) {
    const int step = i++ % 200;
    c->mouse(QEvent::MouseMove, c->pagePoint(20 + 2.5 * (step % 100), 770 - 3.5 * step), i);
    c->view->renderNow();
  }
  c->held = false;
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// A frame showing 10,000 find hits (one per glyph), drawn again each time.
void BM_PdfFindHitsFrame(benchmark::State& state) {
  std::unique_ptr<PdfToolsCanvas> c = PdfToolsCanvas::open(densePage());
  if (!c) return state.SkipWithError("the page did not open");
  std::vector<gfx::Rect> hits;
  const int64_t glyphs = c->pdf()->glyphCountForPageIndex(0);
  for (uint64_t g = 0; g < uint64_t(glyphs) && hits.size() < 10000; ++g)
    for (const pdfp::LayoutRect& r : c->pdf()->highlightRectsForPageIndex(0, {g, 1}))
      hits.push_back(gfx::Rect::XYWH(r.x, r.y, r.width, r.height));
  state.counters["hits"] = double(hits.size());
  int i = 0;
  for (auto _ : state) {
    c->view->setPdfFindHighlightsAll(hits, {hits[size_t(i++) % hits.size()]});
    c->view->renderNow();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One keystroke in a text box of 5,000 characters: the edit, the layout and
// the preview frame.
void BM_PdfTextBoxKeystroke(benchmark::State& state) {
  std::unique_ptr<PdfToolsCanvas> c = PdfToolsCanvas::open(densePage());
  if (!c) return state.SkipWithError("the page did not open");
  std::string text;
  while (text.size() < 5000) text += "lorem ipsum dolor sit amet ";
  text.resize(5000);
  const pdfp::PageBand& band = c->pdf()->bands()[0];
  c->view->vxm_pdfTextBoxOpen(gfx::Rect::XYWH(band.page.x + 20, band.page.y + 20, 400, 2000), text, 0, -1);
  int i = 0;
  for (auto _ : state) {
    QKeyEvent e(QEvent::KeyPress, i % 2 ? Qt::Key_Backspace : Qt::Key_X, Qt::NoModifier,
                i % 2 ? QString() : QStringLiteral("x"));
    ++i;
    QCoreApplication::sendEvent(c->view.get(), &e);
  }
}

// A Tab hop among the 500 fields of a page (the fake model answers at once).
void BM_PdfTabHop(benchmark::State& state) {
  vxmCanvasBenchApp();
  auto fake = std::make_shared<FakePdfModel>();
  fake->scene = std::make_shared<svgscene::Scene>(svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 612 792" width="612" height="792"/>)"));
  fake->pageRects = {gfx::Rect::XYWH(0, 0, 612, 792)};
  for (int i = 0; i < 500; ++i) {
    VXMPdfFormField f;
    f.name = "field" + std::to_string(i), f.kind = "text", f.fillable = true, f.page = 1;
    f.rect = {20.0 + (i % 10) * 58, 20.0 + (i / 10) * 15, 50, 12};
    fake->fields.push_back(f);
    fake->tabOrder[0].push_back(f.name);
  }
  VXMPageChromeInput page;
  page.w = 612, page.h = 792;
  PdfToolsCanvas c(fake, {page});
  c.view->setActiveTool("pdffillselect");
  c.mouse(QEvent::MouseButtonPress, c.at(30, 25), 0);
  c.mouse(QEvent::MouseButtonRelease, c.at(30, 25), 1);
  for (auto _ : state) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(c.view.get(), &tab);
    state.PauseTiming();
    fake->calls.clear();
    state.ResumeTiming();
  }
  if (!c.view->pdfFormSessionActive()) state.SkipWithError("no field took the focus");
}

}  // namespace

BENCHMARK(BM_PdfPanFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PdfHoverMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PdfHoverMove1000Pages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PdfTextDragFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PdfFindHitsFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PdfTextBoxKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfTabHop)->Unit(benchmark::kMicrosecond);

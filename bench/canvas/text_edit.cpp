// Editing text on the canvas widget (offscreen): one keystroke in a
// 10,000-character point text and in a 2,000-word area text (the key event,
// the edit and its write-back, the resync, the caret metrics and the frame),
// rebuilding the caret metrics of a 10,000-grapheme text beside the text
// engine measuring the same string (the yardstick: no packaged tool edits
// SVG text in place), a double-click word selection, a menu validation of
// Paste on a clipboard already looked at, a bracket drag frame on a 500-glyph
// text on a path and a text-pencil preview frame laying 2,000 graphemes along
// the stroke (goal for both: a frame within 1/60 s).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QKeyEvent>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bench/canvas/canvas_bench.h"
#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/core/scene.h"
#include "scene/text/text_editor.h"
#include "scene/render/text_runs.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_pencil.h"

namespace {

std::string text_edit_words(int count) {
  std::mt19937 rng(7);
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += (i % 120 == 0) ? "\n" : " ";
    s += kWords[rng() % 8];
  }
  return s;
}

// A view bound to a drawing holding one text element, with a session open
// on it and the caret in the middle.
struct TextCanvas {
  std::shared_ptr<VXMSkiaModel> model = std::make_shared<VXMSkiaModel>();
  std::unique_ptr<VXMSkiaView> view;
  explicit TextCanvas(const std::string& textElement) {
    vxmCanvasBenchApp();
    model->loadMasterSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><g id="layer1">)" +
                         textElement + "</g></svg>");
    model->masterSeedUnmarkedNids();
    view = std::make_unique<VXMSkiaView>();
    view->resize(1200, 800);
    view->setSceneMode(true);
    view->setMasterModel(model);
    view->show();
    view->bindMasterScene();
    platform::MainQueue::shared().drain();
    view->enterTextEditNode(view->findMasterElementById("t"), {0, 0}, false);
    svgscene::TextEditor* ed = view->textSessionEditor();
    if (ed) ed->setCaret(ed->charCount() / 2);
    view->renderNow();
  }
  void key(int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(view.get(), &press);
    view->renderNow();
  }
};

// A keystroke and a backspace, each with its frame.
void BM_PointTextKeystroke(benchmark::State& state) {
  std::string chars;
  while (chars.size() < 10000) chars += "lorem ipsum ";
  chars.resize(10000);
  TextCanvas c(R"(<text id="t" x="10" y="50" font-family="sans-serif" font-size="12">)" + chars + "</text>");
  if (!c.view->textSessionEditor()) return state.SkipWithError("no session");
  for (auto _ : state) {
    c.key(Qt::Key_X, "x");
    c.key(Qt::Key_Backspace, QString());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PointTextKeystroke)->Unit(benchmark::kMillisecond);

void BM_AreaTextKeystroke(benchmark::State& state) {
  TextCanvas c(R"(<text id="t" x="10" y="10" font-family="sans-serif" font-size="12" data-vxm-area="600,6000" )"
               R"(data-vxm-text=")" +
               text_edit_words(2000) + R"("/>)");
  if (!c.view->textSessionEditor()) return state.SkipWithError("no session");
  c.key(Qt::Key_X, "x");  // the session's first keystroke lays the story out
  c.key(Qt::Key_Backspace, QString());
  for (auto _ : state) {
    c.key(Qt::Key_X, "x");
    c.key(Qt::Key_Backspace, QString());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AreaTextKeystroke)->Unit(benchmark::kMillisecond);

// 10,000 graphemes (11 per "café naïve ").
std::string text_edit_graphemes() {
  std::string s;
  for (int i = 0; i < 909; ++i) s += "caf\xC3\xA9 na\xC3\xAFve ";
  return s + "x";
}

void BM_CaretMetricsRebuild(benchmark::State& state) {
  TextCanvas c(R"(<text id="t" x="10" y="50" font-family="sans-serif" font-size="12">)" + text_edit_graphemes() +
               "</text>");
  if (!c.view->textSessionEditor()) return state.SkipWithError("no session");
  for (auto _ : state) c.view->rebuildTextMetrics();
  state.counters["graphemes"] = static_cast<double>(c.view->textSessionEditor()->charCount());
}
BENCHMARK(BM_CaretMetricsRebuild)->Unit(benchmark::kMillisecond);

// The yardstick: the engine measuring the same string in the same font.
void BM_EngineMeasureSameString(benchmark::State& state) {
  TextCanvas c("<text id=\"t\" x=\"10\" y=\"50\">x</text>");
  svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
  if (!engine) return state.SkipWithError("no text engine");
  svgscene::TextFont font;
  int32_t anchor = 0;
  c.view->resolveTextFontFor(c.view->findMasterElementById("t"), font, anchor);
  font.familyList = "sans-serif";
  font.size = 12;
  const std::string text = text_edit_graphemes();
  for (auto _ : state) benchmark::DoNotOptimize(engine->measure(text, font));
}
BENCHMARK(BM_EngineMeasureSameString)->Unit(benchmark::kMillisecond);

void BM_DoubleClickWord(benchmark::State& state) {
  TextCanvas c(R"(<text id="t" x="10" y="50" font-family="sans-serif" font-size="12">)" + text_edit_graphemes() +
               "</text>");
  svgscene::TextEditor* ed = c.view->textSessionEditor();
  if (!ed) return state.SkipWithError("no session");
  const uint64_t mid = ed->charCount() / 2;
  double x = 0;
  c.view->teCaretLocalX(&x, mid);
  for (auto _ : state) c.view->selectWordAtGrapheme(mid, {x + 1, 45});
}
BENCHMARK(BM_DoubleClickWord)->Unit(benchmark::kMicrosecond);

// The Edit menu's Paste and the context menu's Paste validated on a
// clipboard holding an image, after its first look: outside a text session.
void BM_MenuValidationCachedPasteboard(benchmark::State& state) {
  TextCanvas c(R"(<text id="t" x="10" y="50" font-family="sans-serif" font-size="12">words</text>)");
  c.view->endTextEditSession();
  auto* data = new QMimeData;
  data->setData("image/png", QByteArray("\x89PNG", 4));
  QGuiApplication::clipboard()->setMimeData(data);
  QAction paste("Paste"), ctxPaste("Paste");
  paste.setObjectName("paste:");
  ctxPaste.setObjectName("ctxCommand:");
  ctxPaste.setData(QStringLiteral("paste"));
  if (!c.view->validateMenuItem(&paste)) return state.SkipWithError("paste not enabled");
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.view->validateMenuItem(&paste));
    benchmark::DoNotOptimize(c.view->validateMenuItem(&ctxPaste));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MenuValidationCachedPasteboard)->Unit(benchmark::kMicrosecond);

// One move of a middle-bracket drag (the preview edit and its frame) on a
// 500-glyph text along a gently curved path, back and forth.
void BM_BracketDragFrame500(benchmark::State& state) {
  std::string glyphs;
  while (glyphs.size() < 500) glyphs += "lorem ipsum ";
  glyphs.resize(500);
  std::string d = "M10 400";
  for (int i = 1; i <= 200; ++i)
    d += " L" + std::to_string(10 + i * 20) + " " + std::to_string(400 + 60 * std::sin(i / 15.0));
  TextCanvas c(R"(<path id="p" d=")" + d + R"(" fill="none" stroke="#000"/>)" +
               R"(<text id="t" font-family="sans-serif" font-size="12"><textPath href="#p">)" + glyphs +
               "</textPath></text>");
  c.view->exitTextEdit();
  c.view->setActiveTool("select");
  c.view->setBoundingBoxHidden(true);  // no cage grips over the brackets
  const uint64_t t = c.view->findMasterElementById("t");
  c.view->setSelectionByNids({c.model->masterScene()->find(t)->attr("data-vxm-nid")});
  VXMBracketGeom g;
  if (!c.view->textPathBracketDeviceGeom(t, &g)) return state.SkipWithError("no brackets");
  const double bs = c.view->backingScale();
  const VXMViewPoint v{(g.root[1].x + g.tip[1].x) / 2 / bs, (g.root[1].y + g.tip[1].y) / 2 / bs};
  if (!c.view->beginTextPathHandleAt(v, c.view->worldFromView(v))) return state.SkipWithError("no drag");
  const gfx::Point w = c.view->worldFromView(v);
  int i = 0;
  for (auto _ : state) c.view->textPathHandleMoveTo({w.x + (++i % 2 ? 40 : -40), w.y - 20}, false);
  c.view->cancelTextPathHandle();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BracketDragFrame500)->Unit(benchmark::kMillisecond);

// One frame of a text-pencil stroke in progress whose length takes a
// 2,000-grapheme phrase: a point added and the glyphs drawn along the stroke.
void BM_TextPencilPreviewFrame2000(benchmark::State& state) {
  TextCanvas c(R"(<text id="t" x="10" y="50">x</text>)");
  c.view->exitTextEdit();
  c.view->setActiveTool("textpencil");
  c.view->textPencilFontFamily = "sans-serif";
  c.view->textPencilFontSize = 12;
  std::string phrase;
  while (phrase.size() < 2000) phrase += "lorem ipsum ";
  phrase.resize(2000);
  c.view->setTextPencilText(phrase);
  // A spiral of about 16,000 units: room for the whole phrase.
  c.view->pencilActive = true;
  c.view->pencilPts.clear();
  c.view->pencilTimes.clear();
  for (int i = 0; i < 1500; ++i) {
    const double a = i * 0.05, r = 40 + i * 0.3;
    c.view->pencilPts.push_back({1000 + r * std::cos(a), 1000 + r * std::sin(a)});
    c.view->pencilTimes.push_back(i * 0.01);
  }
  svgscene::TextPencilSlice slice;
  if (!c.view->textPencilSliceForLength(c.view->textPencilCaptureLength(), 1, &slice) || slice.count < 1900)
    return state.SkipWithError("the stroke does not take the phrase");
  state.counters["graphemes"] = slice.count;
  for (auto _ : state) {
    const gfx::Point last = c.view->pencilPts.back();
    c.view->pencilPts.push_back({last.x + 0.5, last.y});
    c.view->pencilTimes.push_back(c.view->pencilTimes.back() + 0.01);
    c.view->renderNow();
  }
  c.view->pencilActive = false;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextPencilPreviewFrame2000)->Unit(benchmark::kMillisecond);

}  // namespace

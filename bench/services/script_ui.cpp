// The script console's code editor, each beside its peer in the same run:
// - one keystroke (a character typed, then Backspace) in the middle of a
//   10,000-line script until its colours are set, beside the same
//   QPlainTextEdit without the highlighter (goal: within 1.5x, medians);
//   paint:1 repaints the view after each pair as well, for the figure a
//   user sees (coloured runs cost Qt's text layout more to draw);
// - colouring the whole 10,000-line file as on open (goal: under 150 ms; no
//   peer).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdlib>
#include <memory>
#include <string>

#include "services/scripting/ui/js_code_editor.h"

namespace {

bool scriptUiBenchApp() {
  static int argc = 1;
  static char name[] = "services_script_ui_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);
  }
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// 10,000 lines of script: declarations, loops, strings, numbers, comments and
// a template literal and block comment across lines.
const std::string& scriptUiBenchSource() {
  static const std::string text = [] {
    const std::string chunk =
        "// @param rows | Rows | integer | 4 | 1..50\n"
        "var P = (typeof VXM_PARAMS !== \"undefined\") ? VXM_PARAMS : {};\n"
        "function param(k, d) { return (P[k] !== undefined && P[k] !== null) ? P[k] : d; }\n"
        "var rows = param(\"rows\", 4), cols = param('cols', 6), size = 0x1F, gap = .5;\n"
        "for (var r = 0; r < rows; r++) {\n"
        "  for (var c = 0; c < cols; c++) {\n"
        "    var sq = doc.pathItems.rectangle(10 + r * (size + gap), 10 + c * 3.14, size, size);\n"
        "    /* a block comment\n"
        "       over two lines */ sq.stroked = false;\n"
        "    var label = `row ${r}\n"
        "col ${c}`;\n"
        "  }\n"
        "}\n"
        "$.writeln(\"Drew \" + rows * cols + \" squares.\");\n"
        "\n"
        "#target illustrator\n";
    std::string all;
    int lines = 0;
    while (lines < 10000) {
      all += chunk;
      lines += 16;
    }
    return all;
  }();
  return text;
}

void scriptUiBenchKey(QWidget* target, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

// Types x and Backspace in the middle line of the view, each iteration; with
// paint, the event loop then repaints the view as well.
void scriptUiBenchKeystrokes(benchmark::State& state, QPlainTextEdit* view, QWidget* window, bool paint) {
  window->resize(620, 400);
  window->show();
  QApplication::processEvents();
  QTextCursor at(view->document()->findBlockByNumber(view->document()->blockCount() / 2));
  at.movePosition(QTextCursor::EndOfBlock);
  view->setTextCursor(at);
  view->centerCursor();
  QApplication::processEvents();
  for (auto _ : state) {
    scriptUiBenchKey(view, Qt::Key_X, QStringLiteral("x"));
    scriptUiBenchKey(view, Qt::Key_Backspace, QString());
    if (paint) QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_KeystrokeColoured(benchmark::State& state) {
  if (!scriptUiBenchApp()) return state.SkipWithError("needs a widgets application");
  vxm::scripting::VXMJSCodeEditor editor;
  editor.synchronise(scriptUiBenchSource(), 1, false);
  scriptUiBenchKeystrokes(state, editor.textView(), &editor, state.range(0) != 0);
}
BENCHMARK(BM_KeystrokeColoured)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_KeystrokePlainPeer(benchmark::State& state) {
  if (!scriptUiBenchApp()) return state.SkipWithError("needs a widgets application");
  QPlainTextEdit view;
  view.setFont(vxm::scripting::jsEditorFont());
  view.setPlainText(QString::fromStdString(scriptUiBenchSource()));
  scriptUiBenchKeystrokes(state, &view, &view, state.range(0) != 0);
}
BENCHMARK(BM_KeystrokePlainPeer)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ColourWholeFile(benchmark::State& state) {
  if (!scriptUiBenchApp()) return state.SkipWithError("needs a widgets application");
  vxm::scripting::VXMJSCodeEditor editor;
  editor.synchronise(scriptUiBenchSource(), 1, false);
  for (auto _ : state) editor.highlighter()->rehighlight();
  state.counters["lines"] = editor.textView()->document()->blockCount();
}
BENCHMARK(BM_ColourWholeFile)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

// What the tests of the PDF commands share: the commands registered, their
// alerts, dialogs and save panels answered through their seams (each scope
// puts the previous runner back), the peers run without a shell, and PDF
// documents opened in real windows through the shared controller.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../app/document/document_window_util.h"
#include "app/controller/pdf_model_calls.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_util.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/pdfui.h"
#include "platform/core/run_program.h"

namespace pdfuitest {

using docwin::fs::path;
using vxm::pdfui::CommandAlert;

// Every alert a command shows, answered by the button named next in
// `answers` (or the first button when none is left).
struct Alerts {
  std::vector<CommandAlert> seen;
  std::deque<std::string> answers;
  std::function<int(const CommandAlert&)> saved = vxm::pdfui::commandAlertRunner();
  Alerts() {
    vxm::pdfui::commandAlertRunner() = [this](const CommandAlert& alert) {
      seen.push_back(alert);
      if (answers.empty()) return 0;
      const std::string answer = answers.front();
      answers.pop_front();
      for (size_t i = 0; i < alert.buttons.size(); ++i)
        if (alert.buttons[i] == answer) return int(i);
      ADD_FAILURE() << "no button \"" << answer << "\" on \"" << alert.message << "\"";
      return int(alert.buttons.size()) - 1;
    };
  }
  ~Alerts() { vxm::pdfui::commandAlertRunner() = saved; }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const CommandAlert& a : seen) out.push_back(a.message);
    return out;
  }
};

// The commands' dialogs handed to `answer`, which fills them and says
// whether they were accepted (a run counts them).
struct Dialogs {
  std::function<bool(QDialog&)> answer;
  int runs = 0;
  std::function<bool(QDialog&)> saved = vxm::pdfui::commandDialogRunner();
  explicit Dialogs(std::function<bool(QDialog&)> a) : answer(std::move(a)) {
    vxm::pdfui::commandDialogRunner() = [this](QDialog& dialog) {
      ++runs;
      return answer(dialog);
    };
  }
  ~Dialogs() { vxm::pdfui::commandDialogRunner() = saved; }
};

// The save panels answered with `choice` (none: cancelled), after `fill`
// set their accessory; the panels seen.
struct SavePanels {
  std::optional<std::string> choice;
  std::function<void(QWidget& accessory)> fill;
  std::vector<vxm::pdfui::CommandSavePanel> seen;
  std::function<std::optional<std::string>(vxm::pdfui::CommandSavePanel&)> saved =
      vxm::pdfui::commandSavePanelRunner();
  explicit SavePanels(std::optional<std::string> c, std::function<void(QWidget&)> f = {})
      : choice(std::move(c)), fill(std::move(f)) {
    vxm::pdfui::commandSavePanelRunner() = [this](vxm::pdfui::CommandSavePanel& panel) {
      seen.push_back(panel);
      if (fill && panel.accessory) fill(*panel.accessory);
      return choice;
    };
  }
  ~SavePanels() { vxm::pdfui::commandSavePanelRunner() = saved; }
};

// Runs the main queue and the event loop until `done` holds (background
// work posts its answers there) or the seconds pass.
inline bool waitFor(const std::function<bool()>& done, double seconds = 120) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    docwin::settle();
    QTest::qWait(20);
  }
  return true;
}

// A peer's standard output; "" when it failed.
inline std::string peer(const std::vector<std::string>& argv) {
  platform::RunOptions o;
  o.argv = argv;
  o.max_output = 64u << 20;
  o.time_limit = std::chrono::milliseconds(120'000);
  const platform::RunResult r = platform::run_program(o);
  return r.ok() ? r.out : std::string();
}
inline bool peerOK(const std::vector<std::string>& argv) {
  platform::RunOptions o;
  o.argv = argv;
  return platform::run_program(o).ok();
}
inline bool havePeer(const char* name) { return peerOK({"sh", "-c", std::string("command -v ") + name}); }

// The text pdftotext reads on page `page` (1-based).
inline std::string pageText(const path& file, int page) {
  return peer({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-layout", file.string(), "-"});
}

// Pages of text in Helvetica, each "<words> <i+1>" near the top (made in code).
inline std::string textPages(int count, const std::string& words) {
  pdftest::Options o;
  o.pages = count;
  o.content = "BT /F1 24 Tf 72 700 Td (" + words + " %d) Tj ET";
  return pdftest::make_pdf(o);
}

// The model behind a window's document.
inline std::shared_ptr<VXMPdfModel> modelOf(const Document& doc) {
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.doc_gui->pdf_model.get());
  return calls ? calls->model() : nullptr;
}

// A PDF file opened in a real window, past its boot's quiet period, with the
// commands registered; Save writes the window's file.
struct PdfWindow : docwin::OpenWindow {
  PdfWindow(const std::string& name, const std::string& bytes) : OpenWindow((vxm::pdfui::registerPdfUi(), name), bytes) {
    if (!doc) return;
    activate();
    settleFor(2.5);
  }
  static void settleFor(double seconds = 0.5) {
    docwin::settle();
    ctltest::advance(seconds);
    docwin::settle();
  }
  std::shared_ptr<VXMPdfModel> model() const { return modelOf(*doc); }
  std::string saved() {
    trigger("saveDocument:");
    settleFor();
    return docwin::slurp(file);
  }
  bool edited() const { return doc->windowController()->isWindowModified(); }
};

}  // namespace pdfuitest

// What the benchmarks of documents in their windows share: one offscreen
// application (a batch program holds several benchmark files), turns of the
// main queue, a drawing's document, and a controller with a shown 1920 x 1080
// canvas over a document that hands its PDF bytes to the boot once.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/undo_gated_canvas_view.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace benchwin {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "vxm_pdf_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

inline void drain() {
  for (int i = 0; i < 200 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

// A PDF document that hands its bytes to the boot once.
class PdfBenchDocument : public VXMDocumentHost {
 public:
  std::optional<std::string> bytes;
  std::string svg_string() const override { return {}; }
  void set_svg_string(const std::string&) override {}
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return true; }
  std::optional<std::string> pdfBytes() const override { return bytes; }
  void clearPdfContent() override { bytes.reset(); }
  void markEditedDeferred() override {}
  void markEdited() override {}
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return 0; }
  void updateChangeCount(VXMChangeKind) override {}
  bool isDocumentEdited() const override { return false; }
};

// A drawing's document: its text, never edited.
class DrawingBenchDocument : public VXMDocumentHost {
 public:
  std::string text;
  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return false; }
  void markEditedDeferred() override {}
  void markEdited() override {}
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return 0; }
  void updateChangeCount(VXMChangeKind) override {}
  bool isDocumentEdited() const override { return false; }
};

inline platform::UserDefaults& defaults() {
  static platform::UserDefaults d("");
  return d;
}
inline vxm::KDPrefUIObj& prefs() {
  static vxm::KDPrefUIObj p(defaults());
  return p;
}

// A controller with a shown canvas, ready for the PDF boot of `bytes`.
struct PdfBenchWindow {
  QApplication& application = app();
  std::shared_ptr<PdfBenchDocument> doc = std::make_shared<PdfBenchDocument>();
  std::shared_ptr<VXMDocManager> ctl = VXMDocManager::create();
  std::unique_ptr<VXMUndoGatedCanvasView> canvas = std::make_unique<VXMUndoGatedCanvasView>();

  explicit PdfBenchWindow(const std::string& bytes) {
    doc->bytes = bytes;
    ctl->setStores(&defaults(), &prefs());
    ctl->xdoc = doc;
    canvas->resize(1920, 1080);
    canvas->setSceneMode(true);
    canvas->show();
    ctl->main_skia_view = canvas.get();
    drain();
  }
  ~PdfBenchWindow() {
    ctl->releaseController();
    ctl.reset();
    canvas.reset();
    drain();
    platform::MainQueue::shared().advance(5);
    drain();
  }
};

}  // namespace benchwin

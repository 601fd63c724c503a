// What the palette benchmarks on the 10,000-shape drawing (bench/scene/
// big_drawing.h) share: a controller whose shown 1200 x 800 canvas has booted
// the drawing and drawn it once, the palette bodies registered, and, when
// asked for, the palette window manager over the window's defaults (one
// 1920 x 1055 screen) made the shared one with the controller as its active
// document. Turns of the main queue with Qt's events between them.
#pragma once

#include <QApplication>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/palettes/palette_window_manager.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/undo_gated_canvas_view.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/scene/big_drawing.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/palettes.h"
#include "platform/qt/user_defaults.h"

namespace palettebench {

inline void drain() {
  benchwin::drain();
  QCoreApplication::processEvents();
}

// A drawing document that keeps its SVG text.
class DrawingDocument : public VXMDocumentHost {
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

struct BigDrawingWindow {
  QApplication& application = benchwin::app();
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  std::shared_ptr<DrawingDocument> doc = std::make_shared<DrawingDocument>();
  std::shared_ptr<VXMDocManager> ctl = VXMDocManager::create();
  std::unique_ptr<VXMUndoGatedCanvasView> canvas = std::make_unique<VXMUndoGatedCanvasView>();
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;  // null without palette windows

  explicit BigDrawingWindow(bool paletteWindows) {
    vxm::palettes::registerPaletteBodies();
    if (paletteWindows) {
      manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
      manager->setScreensForTesting({QRectF(0, 25, 1920, 1055)});
      VXMPaletteManager::setShared(manager);
    }
    doc->text = big_drawing();
    ctl->setStores(&defaults, &prefs);
    ctl->xdoc = doc;
    canvas->resize(1200, 800);
    canvas->setSceneMode(true);
    canvas->show();
    ctl->bootNative(canvas.get());
    drain();
    canvas->renderNow();
    if (manager) manager->setActiveDoc(ctl);
  }
  VXMSkiaModel& model() const { return *ctl->current_skia_engine()->skia_model(); }
};

}  // namespace palettebench

// What the targets that drive a drawing share: the process as an offscreen
// application with its settings, data, state and cache folders in a private
// folder (removed at exit) and the process log quiet, and a drawing of three
// shapes booted by the document controller over a document and a window
// controller reduced to what the controller asks of them.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/settings/pref_ui_obj.h"
#include "engines/native/skia_engine.h"
#include "fuzz/check.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/core/unified_log.h"
#include "platform/qt/user_defaults.h"

namespace vxmfuzz {

// Runs main-queue turns until nothing is waiting (delayed posts stay
// delayed: the queue's clock is a test clock that stands still).
inline void drain_main_queue() {
  for (int turn = 0; turn < 200 && platform::MainQueue::shared().pending() > 0; ++turn)
    platform::MainQueue::shared().drain();
}

// The process's private folder, made with the application on first use.
inline const std::filesystem::path& offscreen_application() {
  static const std::filesystem::path folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxm-fuzz-app-XXXXXX").string();
    const std::filesystem::path made = ::mkdtemp(tmpl.data());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      ::setenv(var, (made / var).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "vxm_fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // never destroyed (Qt's input devices are statics)
    // The process log keeps every line: memory an input would leave behind.
    for (platform::LogType type : {platform::LogType::debug, platform::LogType::info, platform::LogType::standard,
                                   platform::LogType::error, platform::LogType::fault})
      platform::UnifiedLog::shared().set_enabled(type, false);
    // Removed at exit through a copy that outlives the static.
    static const std::filesystem::path* const removed = new std::filesystem::path(made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*removed, ec);
    });
    return made;
  }();
  return folder;
}

// The document as the window's document class keeps it, reduced to what the
// controller asks of it.
class BootedDocument : public VXMDocumentHost {
 public:
  std::string text;
  int64_t count = 0;
  bool edited = false;
  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return false; }
  void markEditedDeferred() override { updateChangeCount(VXMChangeKind::done); }
  void markEdited() override { updateChangeCount(VXMChangeKind::done); }
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return count; }
  void updateChangeCount(VXMChangeKind kind) override {
    ++count;
    edited = kind == VXMChangeKind::done;
  }
  bool isDocumentEdited() const override { return edited; }
};

class BootedViewController : public VXMDocViewController {
 public:
  void presentError(const std::exception_ptr&) override {}
  VXMGPURulerContainerView* skia_container() const override { return nullptr; }
  QWidget* view() const override { return nullptr; }
  void removeOrganizeKeyMonitor() override {}
};

// Three shapes in one layer.
inline constexpr const char* kBootedDrawingText =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"120\" viewBox=\"0 0 200 120\">\n"
    "  <g id=\"layer1\"><title>Layer 1</title>\n"
    "    <rect id=\"r1\" x=\"10\" y=\"10\" width=\"40\" height=\"30\" fill=\"#ff0000\" stroke=\"#000\"/>\n"
    "    <rect id=\"r2\" x=\"80\" y=\"20\" width=\"30\" height=\"30\" fill=\"#00ff00\"/>\n"
    "    <ellipse id=\"e1\" cx=\"150\" cy=\"60\" rx=\"20\" ry=\"10\" fill=\"#0000ff\"/>\n"
    "  </g>\n</svg>\n";

// A drawing booted by the document controller, kept for the run.
struct BootedDrawing {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  std::shared_ptr<BootedDocument> doc = std::make_shared<BootedDocument>();
  std::shared_ptr<BootedViewController> vc = std::make_shared<BootedViewController>();
  std::shared_ptr<VXMDocManager> ctl;
  BootedDrawing() {
    (void)offscreen_application();
    drain_main_queue();
    doc->text = kBootedDrawingText;
    ctl = VXMDocManager::create(vxm::VXMRenderMaster::skia);
    ctl->setStores(&defaults, &prefs);
    ctl->xdoc = doc;
    ctl->current_vc = vc;
    ctl->bootNative(nullptr);
    drain_main_queue();
    platform::MainQueue::shared().advance(2.5);
    drain_main_queue();
    FUZZ_CHECK_MSG(ctl->current_skia_engine() != nullptr, "the drawing did not boot");
  }
  VXMSkiaEngine& engine() { return *ctl->current_skia_engine(); }
  VXMSkiaModel& model() { return *engine().skia_model(); }
  // The drawing's text as a save would write it.
  std::string saved() {
    std::string text;
    engine().js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = t.value_or(""); });
    return text;
  }
  // Back to the cursor: redoes what an undo of the input took back, then
  // undoes what it added; nothing selected.
  void back_to(int64_t cursor) {
    for (int guard = 0; model().undoCursor() < cursor && guard < 64; ++guard) model().redo();
    for (int guard = 0; model().undoCursor() > cursor && guard < 64; ++guard) model().undo();
    engine().js_deselect_all_a({});
    drain_main_queue();
  }
};

inline BootedDrawing& booted_drawing() {
  static BootedDrawing* drawing = new BootedDrawing;
  return *drawing;
}

}  // namespace vxmfuzz

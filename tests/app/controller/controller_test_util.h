// What the document controller's tests share: one offscreen application with
// a throw-away settings folder, turns of the main queue on its test clock, and
// fakes of the document, the window's view controller, the palette manager,
// the PDF model and an editor engine that records what it is asked.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/palette_manager.h"
#include "app/dialogs/floating_dialog.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/undo_gated_canvas_view.h"
#include "engines/core/engine_defaults.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"
#include "tests/support/scratch_folder.h"

namespace ctltest {

// The application, on the offscreen platform, with its settings, data and
// state folders in a private temporary folder (made once, before Qt starts).
inline QApplication& app() {
  static QApplication* instance = [] {
    const std::string dir = vxmtest::scratchFolder("vxm-controller-test-");
    const std::string base = dir.empty() ? "/tmp" : dir;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      setenv(var, (base + "/" + var).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_controller_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);  // never destroyed (Qt's input devices are statics)
  }();
  return *instance;
}

// The application is made before the program's first test, so any test run
// alone may build widgets (a menu bar member) before it calls app().
struct AppEnvironment : ::testing::Environment {
  void SetUp() override { app(); }
  // Background renders still running end before the program's statics do.
  void TearDown() override { platform::finish_before_exit(); }
};
inline ::testing::Environment* const appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Runs main-queue turns until nothing is waiting (delayed posts stay delayed).
inline void drain() {
  for (int turn = 0; turn < 200 && platform::MainQueue::shared().pending() > 0; ++turn)
    platform::MainQueue::shared().drain();
}

// Moves the test clock forward and runs what became due.
inline void advance(double seconds) {
  drain();
  platform::MainQueue::shared().advance(seconds);
  drain();
}

// The text of an error ("" for none).
inline std::string describe(const std::exception_ptr& e) { return tolvendi::describe(e); }

// Log lines of this process written since `since` entries, containing `part`.
inline int logLinesWith(const std::string& part, size_t since = 0) {
  int n = 0;
  std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = since; i < entries.size(); ++i)
    if (entries[i].message.find(part) != std::string::npos) ++n;
  return n;
}
inline size_t logMark() { return tolvendi::ALog.retrieve_log_entries().size(); }

// ---- floating dialogs ---------------------------------------------------------------------

// The views of a type in the open floating dialogs, and closing every open one.
template <class View>
std::vector<View*> openDialogViews() {
  std::vector<View*> out;
  for (const auto& d : VXMFloatingDialog::openDialogs())
    if (d->window)
      if (View* v = d->window->template findChild<View*>()) out.push_back(v);
  return out;
}
inline void closeOpenDialogs() {
  for (const auto& d : std::vector(VXMFloatingDialog::openDialogs().begin(), VXMFloatingDialog::openDialogs().end()))
    d->close();
}

// ---- the document ------------------------------------------------------------------------

// The document as the window's document class keeps it: the boot dirty
// window (deferred marks remembered, closing issues one update) and a change
// count that moves with every update.
class FakeDocument : public VXMDocumentHost {
 public:
  std::string text;
  std::optional<std::string> path;
  bool pdf = false;
  bool boot_window = true;
  bool edit_requested = false;
  bool edited = false;
  int64_t count = 0;
  std::vector<std::string> updates;  // "done", "cleared"

  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return path; }
  bool is_pdf_document() const override { return pdf; }
  // A PDF document's bytes until the boot took them; closing counted.
  std::optional<std::string> pdf_bytes;
  int closes = 0;
  // The document opened while the file was read, until the boot took it.
  std::shared_ptr<VXMPdfPreparedDocument> prepared_pdf;
  std::shared_ptr<VXMPdfPreparedDocument> takePreparedPdfDocument() override { return std::move(prepared_pdf); }
  std::optional<std::string> pdfBytes() const override { return pdf_bytes; }
  void clearPdfContent() override {
    pdf_bytes.reset();
    prepared_pdf.reset();
  }
  void closeDocument() override { ++closes; }
  void markEditedDeferred() override {
    if (boot_window)
      edit_requested = true;
    else
      updateChangeCount(VXMChangeKind::done);
  }
  void markEdited() override {
    if (!boot_window) updateChangeCount(VXMChangeKind::done);
  }
  void markUneditedDeferred() override {
    if (boot_window)
      edit_requested = false;
    else if (edited)
      updateChangeCount(VXMChangeKind::cleared);
  }
  void closeBootDirtyWindow() override {
    if (!boot_window) return;
    boot_window = false;
    updateChangeCount(edit_requested ? VXMChangeKind::done : VXMChangeKind::cleared);
    edit_requested = false;
  }
  int64_t changeCount() const override { return count; }
  void updateChangeCount(VXMChangeKind kind) override {
    ++count;
    edited = kind == VXMChangeKind::done;
    updates.push_back(kind == VXMChangeKind::done ? "done" : "cleared");
  }
  bool isDocumentEdited() const override { return edited; }
};

// ---- the window's view controller ----------------------------------------------------------

class FakeViewController : public VXMDocViewController {
 public:
  std::vector<std::string> errors;
  VXMGPURulerContainerView* container = nullptr;
  QWidget* root = nullptr;
  int monitors_removed = 0;

  void presentError(const std::exception_ptr& error) override { errors.push_back(describe(error)); }
  VXMGPURulerContainerView* skia_container() const override { return container; }
  QWidget* view() const override { return root; }
  void removeOrganizeKeyMonitor() override { ++monitors_removed; }
};

// ---- the palette manager -------------------------------------------------------------------

class RecordingPalettes : public VXMPaletteManager {
 public:
  std::set<std::string> visible;
  std::vector<std::string> calls;

  bool isPaletteVisible(const std::string& name) const override { return visible.count(name) > 0; }
  void beginOpenHide() override { calls.push_back("beginOpenHide"); }
  void endOpenHide(QWidget*) override { calls.push_back("endOpenHide"); }
  void restoreRememberedPalettes(QWidget*) override { calls.push_back("restoreRememberedPalettes"); }
  void setPaletteVisible(const std::string& name, QWidget*, const QRect& anchor) override {
    calls.push_back("show " + name + " " + std::to_string(anchor.x()) + "," + std::to_string(anchor.y()) + "," +
                    std::to_string(anchor.width()) + "," + std::to_string(anchor.height()));
  }
};

// Installs a recording palette manager for the test's life.
struct PalettesScope {
  std::shared_ptr<RecordingPalettes> palettes = std::make_shared<RecordingPalettes>();
  PalettesScope() { VXMPaletteManager::setShared(palettes); }
  ~PalettesScope() { VXMPaletteManager::setShared(nullptr); }
};

// ---- the PDF model --------------------------------------------------------------------------

class FakePdfModel : public VXMPdfControllerCalls {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> data = std::string("%PDF-1.7 saved");
  std::exception_ptr assemble_error;
  bool dirty = true;
  std::string text = "copied text";
  int64_t undecoded = 0;
  std::optional<std::string> font_refusal;

  std::string textForObjectIds(const std::vector<std::string>& keys, int64_t* undecodedGlyphs) override {
    calls.push_back("textForObjectIds " + nlohmann::json(keys).dump());
    if (undecodedGlyphs) *undecodedGlyphs = undecoded;
    return text;
  }
  std::optional<pdfm::SavedBytes> assembleSaveData(std::exception_ptr* error) override {
    calls.push_back("assembleSaveData");
    if (!data && error) *error = assemble_error;
    return data;
  }
  std::optional<pdfm::SavedBytes> assembleDataFullWithOptions(const nlohmann::json& options,
                                                              std::exception_ptr* error) override {
    calls.push_back("assembleDataFullWithOptions " + options.dump());
    if (!data && error) *error = assemble_error;
    return data;
  }
  void markCleanAfterSave() override {
    calls.push_back("markCleanAfterSave");
    dirty = false;
  }
  bool isDirty() const override { return dirty; }
  std::string lastSaveReport() const override { return "tier 1"; }
  std::optional<std::string> textBoxFontRefusalForFamily(const std::string& family) override {
    calls.push_back("textBoxFontRefusalForFamily " + family);
    return font_refusal;
  }

  // Text search: `pages` pages whose hits of each query are set in `found`;
  // a hit's highlight is one rectangle, 10 units a glyph, on a row of its
  // page (y = 100 x page), once `found` holds a query. `scanned` counts the pages searched per query
  // (the search runs on the find model's queue). The text selection as
  // "page/location/length", "" for none.
  int64_t pages = 0;
  std::map<std::string, std::vector<VXMPdfFindHit>> found;
  std::map<std::string, int> scanned;
  std::mutex find_mutex;
  // Called before each page is searched (on the search's thread).
  std::function<void(const std::string& query, int64_t page)> before_page;
  std::string selection;

  int64_t pageCount() const override { return pages; }
  std::vector<VXMPdfFindHit> findHits(const std::string& query, int64_t page, bool allPages) override {
    if (before_page) before_page(query, page);
    std::lock_guard<std::mutex> lock(find_mutex);
    ++scanned[query];
    std::vector<VXMPdfFindHit> out;
    auto it = found.find(query);
    if (it == found.end()) return out;
    for (const VXMPdfFindHit& h : it->second)
      if (allPages || h.page == page) out.push_back(h);
    return out;
  }
  std::vector<gfx::Rect> highlightRectsForPageIndex(int64_t page, int64_t location, int64_t length) const override {
    if (found.empty()) return {};
    return {findRect(page, location, length)};
  }
  static gfx::Rect findRect(int64_t page, int64_t location, int64_t length) {
    return gfx::Rect::XYWH(10.0 * double(location), 100.0 * double(page), 10.0 * double(length), 10);
  }
  static gfx::Rect findRect(const VXMPdfFindHit& h) { return findRect(h.page, h.location, h.length); }
  void setTextSelectionPageIndex(int64_t page, int64_t location, int64_t length) override {
    selection = std::to_string(page) + "/" + std::to_string(location) + "/" + std::to_string(length);
  }
  void clearTextSelection() override { selection.clear(); }

  // The PDF commands' calls answer what these hold (each call recorded).
  nlohmann::json batch_answer = {{"ok", false}, {"error", "no document"}};
  nlohmann::json background_answer = {{"ok", false}, {"error", "no document"}};
  nlohmann::json redaction_answer;  // null: refused with `redaction_error`
  std::string redaction_error;
  bool text_selected = false;
  bool hasTextSelection() const override { return text_selected; }
  nlohmann::json removeWatermarksFrom(int64_t from, int64_t to, int64_t parity) override {
    calls.push_back("removeWatermarksFrom " + std::to_string(from) + " " + std::to_string(to) + " " +
                    std::to_string(parity));
    return batch_answer;
  }
  nlohmann::json redactTextSelectionWithRed(double red, double green, double blue, std::string* error) override {
    calls.push_back("redactTextSelectionWithRed " + nlohmann::json({red, green, blue}).dump());
    if (redaction_answer.is_null() && error) *error = redaction_error;
    return redaction_answer;
  }
  void recognizeTextOnPagesFrom(int64_t first, int64_t last, std::function<void(int64_t, int64_t, int64_t)> progress,
                                std::function<void(const nlohmann::json&)> completion) override {
    calls.push_back("recognizeTextOnPagesFrom " + std::to_string(first) + " " + std::to_string(last));
    if (progress) progress(last - first + 1, last - first + 1, 0);
    if (completion) completion(background_answer);
  }
  void exportDocxToURL(const std::string& path, int64_t location, int64_t length, bool detectHeadings,
                       std::function<void(int64_t, int64_t)> progress,
                       std::function<void(const nlohmann::json&)> completion) override {
    calls.push_back("exportDocxToURL " + path + " " + std::to_string(location) + " " + std::to_string(length) +
                    (detectHeadings ? " headings" : ""));
    if (progress) progress(length, length);
    if (completion) completion(background_answer);
  }
};

// ---- an engine that records ---------------------------------------------------------------------

// The PDF engine's place in the tests: answers what the fields say and
// counts what it is asked.
class RecordingEngine : public VXMEngineDefaults {
 public:
  VXMUndoNames names;
  int label_queries = 0;
  int undos = 0, redos = 0, preference_pushes = 0;
  bool can_undo = false, can_redo = false;
  std::set<vxm_tool> available;
  VXMStrings selected;
  bool throw_on_save_text = false;
  std::optional<std::string> save_text;

  void js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) override {
    ++label_queries;
    vxm_complete(done, names);
  }
  void js_menu_undo_now() override { ++undos; }
  void js_menu_redo_now() override { ++redos; }
  bool canUndo() const override { return can_undo; }
  bool canRedo() const override { return can_redo; }
  bool isToolAvailable(vxm_tool tool) const override { return available.count(tool) > 0; }
  void js_update_preferences_a(VXMDone done) override {
    ++preference_pushes;
    vxm_complete(done);
  }
  void js_get_selected_nids_a(VXMCompletion<VXMStrings> done) override { vxm_complete(done, selected); }
  void js_get_svg_string_now(const VXMSaveTextCompletion& completion) override {
    if (throw_on_save_text) throw std::runtime_error("the engine broke while taking the text");
    completion(save_text, nullptr);
  }
};

// ---- a controller over a fake document and in-memory settings -------------------------------------

struct Fixture {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  std::shared_ptr<FakeDocument> doc = std::make_shared<FakeDocument>();
  std::shared_ptr<FakeViewController> vc = std::make_shared<FakeViewController>();
  std::shared_ptr<VXMDocManager> ctl;

  explicit Fixture(vxm::VXMRenderMaster master = vxm::VXMRenderMaster::skia) {
    app();
    drain();
    ctl = VXMDocManager::create(master);
    ctl->setStores(&defaults, &prefs);
    ctl->xdoc = doc;
    ctl->current_vc = vc;
  }
};

}  // namespace ctltest

// The web editor's side of the controller: the editor-loaded sequence on a
// recording engine (and the cursor script through a web engine on a fake
// page), the script bridge, and the editor's text reports.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/gpu_window_port.h"
#include "canvas/view/skia_view.h"
#include "controller_test_util.h"
#include "engines/native/skia_engine.h"
#include "engines/web/cursor_sheet.h"
#include "tests/engines/web/web_editor_test_util.h"

namespace {

using ctltest::drain;
using ctltest::Fixture;

// Records the sequence's engine calls; the step named in `failing` fails.
class SequenceEngine : public VXMEngineDefaults {
 public:
  std::vector<std::string> calls;
  // Compared with the start of a recorded call, so the step's name is enough without its
  // arguments. Empty means that no step fails.
  std::string failing;

  void js_set_compact_mode_a(int64_t mode, VXMDone done) override { step("compact_mode " + std::to_string(mode), done); }
  // An empty drawing leaves two spaces in the record, as in "set_svg_string  true".
  void js_set_svg_string_a(const std::string& svg, bool flag, VXMDone done) override {
    step("set_svg_string " + svg + (flag ? " true" : " false"), done);
  }
  void js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) override {
    // Only the number of cursors is kept, not their names or contents.
    step("install_cursors " + std::to_string(uris.size()), done);
  }
  void js_set_canvas_size_a(double w, double h, bool fit, VXMDone done) override {
    // The JSON dump writes whole doubles with a decimal, so 612 by 792 with a fit reads
    // [612.0,792.0,true].
    step("canvas_size " + nlohmann::json({w, h, fit}).dump(), done);
  }
  void js_set_host_name_a(const std::string& name, VXMDone done) override {
    // Records only whether a name was given, so the expected list does not depend on what the name
    // is.
    step(std::string("host_name ") + (name.empty() ? "empty" : "given"), done);
  }
  void js_set_diagnostics_enabled_a(bool on, VXMDone done) override {
    step(std::string("diagnostics_pref ") + (on ? "true" : "false"), done);
  }
  void js_zoom_fit_a(VXMDone done) override { step("initial_fit", done); }
  void js_init_probe_a(VXMDone done) override { step("init_probe", done); }
  void js_vxm_debug_a(const std::string& text, VXMDone done) override {
    // Does not go through step(), so a debug line is recorded but can't be made to fail by
    // `failing`.
    calls.push_back("debug " + text);
    vxm_complete(done);
  }

 private:
  // The call is recorded before it fails, so a failing step still keeps its place in the order.
  void step(const std::string& call, VXMDone done) {
    calls.push_back(call);
    if (!failing.empty() && call.starts_with(failing))
      return vxm_fail(done, std::make_exception_ptr(std::runtime_error("page said no")));
    vxm_complete(done);
  }
};

// A controller whose engine is the recording one. Tests set the document, the settings and
// `failing` first and then call run(), which may be called again on the same controller.
struct Sequence {
  Fixture f;
  std::shared_ptr<SequenceEngine> engine = std::make_shared<SequenceEngine>();
  bool finished = false;
  Sequence() { f.ctl->current_pdf_engine = engine; }
  // The completion comes in a queue turn or sooner, so the queue is drained before the check. A
  // failed ASSERT_TRUE leaves only this method; the test that called it goes on.
  void run() {
    f.ctl->editorDidLoad([this](VXMResult<void>) { finished = true; });
    drain();
    ASSERT_TRUE(finished);
  }
  // The calls without the debug lines.
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const auto& c : engine->calls)
      if (!c.starts_with("debug ")) out.push_back(c);
    return out;
  }
};

TEST(EditorLoaded, AnEmptyDrawingGetsALetterCanvasAndAFit) {
  Sequence s;
  s.f.doc->text = "";
  s.run();
  // The canvas is US Letter at 72 units an inch: 8.5 x 72 = 612 and 11 x 72 = 792. Diagnostics are
  // on although no setting was written, so that is the default.
  EXPECT_EQ(s.steps(), (std::vector<std::string>{"compact_mode 1", "set_svg_string  true", "install_cursors 0",
                                                  "canvas_size [612.0,792.0,true]", "host_name given",
                                                  "diagnostics_pref true", "initial_fit", "init_probe"}));
  EXPECT_TRUE(s.f.ctl->editor_ready());
  EXPECT_TRUE(s.f.ctl->editor_data_loaded);
}

TEST(EditorLoaded, ADrawingKeepsItsSizeAndTakesItsColourMode) {
  Sequence s;
  s.f.doc->text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect fill=\"#ff0000\"/></svg>";
  // The opposite of the default, so the recorded value must come from the settings.
  s.f.defaults.set_boolean("VXMSendDiagnosticLogs", false);
  // A mode set beforehand, which the sequence must replace with the one worked out from the
  // drawing's text.
  s.f.ctl->document_color_mode = VXMColorMode::cmyk;
  s.run();
  for (const auto& c : s.steps()) {
    EXPECT_FALSE(c.starts_with("canvas_size")) << c;
    EXPECT_NE(c, "initial_fit");
  }
  // Index 1 because compact_mode comes first, also for a drawing that has content.
  EXPECT_EQ(s.steps()[1], "set_svg_string " + s.f.doc->text + " true");
  EXPECT_EQ(s.steps().back(), "init_probe");
  EXPECT_NE(std::find(s.steps().begin(), s.steps().end(), "diagnostics_pref false"), s.steps().end());
  EXPECT_EQ(s.f.ctl->document_color_mode, VXMDocManager::colorModeOfSVG(s.f.doc->text));
}

TEST(EditorLoaded, AFailingStepIsLoggedReportedAndTheSequenceGoesOn) {
  Sequence s;
  s.engine->failing = "compact_mode";
  // Taken before the run so that log lines left by earlier tests are not counted.
  const size_t mark = ctltest::logMark();
  s.run();
  ASSERT_GE(s.engine->calls.size(), 3u);
  // Read from the raw calls, since steps() would drop the debug line. The report comes right after
  // the failed step and before the next one starts.
  EXPECT_EQ(s.engine->calls[1], "debug INIT fail compact_mode page said no");
  EXPECT_TRUE(s.engine->calls[2].starts_with("set_svg_string"));
  EXPECT_EQ(ctltest::logLinesWith("editor_loaded compact_mode page said no", mark), 1);
  // The probe's own failure is not reported.
  Sequence quiet;
  quiet.engine->failing = "init_probe";
  quiet.run();
  // A report would have added a debug line after the probe; the probe being last shows there was
  // none.
  EXPECT_EQ(quiet.engine->calls.back(), "init_probe");
}

TEST(EditorLoaded, AFileOpenedDocumentHidesThePalettesWhileItRunsAlsoWithoutAnEngine) {
  // The second round has no PDF engine and no document, and the palettes must still be released at
  // the end.
  for (bool withEngine : {true, false}) {
    SCOPED_TRACE(withEngine);
    ctltest::PalettesScope palettes;
    Fixture f;
    if (withEngine) f.ctl->current_pdf_engine = std::make_shared<SequenceEngine>();
    else f.doc.reset(), f.ctl->xdoc.reset();
    // The sequence uses this mark up: it is false again afterwards, so a later run would not count
    // as opening a file.
    f.ctl->bootState().opened_from_file = true;
    bool finished = false;
    f.ctl->editorDidLoad([&](VXMResult<void>) { finished = true; });
    drain();
    EXPECT_TRUE(finished);
    EXPECT_EQ(palettes.palettes->calls, (std::vector<std::string>{"beginOpenHide", "endOpenHide"}));
    EXPECT_FALSE(f.ctl->bootState().opened_from_file);
  }
}

TEST(EditorLoaded, TheCursorScriptRunsInThePageAndInstallsItsListenersOnce) {
  Sequence s;
  webeditortest::Rig page;
  page.engine->handleDocReady();
  webeditortest::drain();
  // Drops whatever getting the page ready ran, so that index 0 below is the sequence's first
  // script.
  page.web->scripts.clear();
  s.f.ctl->current_js_webview = page.engine;
  s.run();
  s.run();
  // Each run sends the whole script. That the listeners are installed once is left to the guard
  // inside the script, which looks at a mark on the page's window.
  ASSERT_EQ(page.web->scripts.size(), 2u);
  const std::string& script = page.web->scripts[0];
  EXPECT_TRUE(script.starts_with("(function(){try{\n  var css=atob('"));
  EXPECT_NE(script.find("if(window.__vxm_cursor_state_installed)return;"), std::string::npos);
  // With this order a second run still renews the style sheet and only then returns. With the
  // guard first, the page would keep its old sheet.
  EXPECT_LT(script.find("el.textContent=css"), script.find("__vxm_cursor_state_installed)return"))
      << "the sheet is replaced before the once-only guard";
  // The sheet: a header line and one line per cursor slot.
  const std::string sheet = toolCursorStylesheet();
  // One header line and 94 slot lines; adding or removing a cursor slot changes this number.
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\n'), 95);
  EXPECT_TRUE(sheet.starts_with("/* Vuvedida Zadazirovav cursor slots."));
  EXPECT_NE(sheet.find("#workarea.select, #workarea.multiselect{cursor:url(\"images/ai-cursors/ai_cursor_select.png\") "
                       "1 1, default !important;}\n"),
            std::string::npos);
}

TEST(EditorScriptBridge, ScriptsGoToTheWebViewOrAreDeadPaths) {
  Fixture f;
  // Empty until the callback runs, so a callback that never came can't be mistaken for a null
  // answer.
  std::optional<nlohmann::json> answer;
  // Without a web view the callback gets JSON null before the call returns, as no queue is drained
  // here. The script is reported as a dead path under its text up to the opening parenthesis.
  f.ctl->evaluateEditorScript("main.js_guide_create_from_viewport('h', 1)",
                              [&](VXMResult<nlohmann::json> r) { answer = r.value(); });
  EXPECT_EQ(answer, nlohmann::json());
  EXPECT_TRUE(vxm_dead_path_reported("rawjs:main.js_guide_create_from_viewport"));

  webeditortest::Rig page;
  page.web->answer = [](const std::string&) { return std::make_pair(nlohmann::json(42), std::exception_ptr()); };
  page.engine->handleDocReady();
  webeditortest::drain();
  f.ctl->current_js_webview = page.engine;
  // Forgets the first answer, so the 42 can only come from the page.
  answer.reset();
  f.ctl->evaluateEditorScript("main.js_x()", [&](VXMResult<nlohmann::json> r) { answer = r.value(); });
  webeditortest::drain();
  EXPECT_EQ(answer, nlohmann::json(42));
}

// ---- the editor's text reports -------------------------------------------------------------

class FakeGpuWindow : public VXMGPUWindowPort {
 public:
  bool visible = true;
  VXMSkiaView canvas;
  std::vector<std::string> calls;
  bool windowVisible() const override { return visible; }
  // The port's method is const but hands out a canvas that can be changed, hence the cast. Tests
  // read the same canvas directly.
  VXMSkiaView* skiaView() const override { return const_cast<VXMSkiaView*>(&canvas); }
  VXMGPURulerContainerView* rulerContainer() const override { return nullptr; }
  void setMasterModel(std::shared_ptr<VXMSkiaMasterProviding> model) override {
    // Notes only whether a model was handed over, which is enough to see a rebind.
    calls.push_back(model ? "setMasterModel model" : "setMasterModel none");
  }
  void schedulePendingSVG(const std::string& svg) override { calls.push_back("pending " + svg); }
};

// A loaded editor with two separate canvases, the main one and the GPU window's, over a document
// with a known text. A test can then tell which of them a report reached.
struct TextReports {
  Fixture f;
  VXMSkiaView canvas;
  std::shared_ptr<FakeGpuWindow> gpu = std::make_shared<FakeGpuWindow>();
  TextReports() {
    f.ctl->main_skia_view = &canvas;
    f.ctl->gpu_window = gpu;
    f.ctl->editor_data_loaded = true;
    f.doc->text = "<svg id='a'/>";
    // With the boot window closed an edit mark counts at once. While it is open, FakeDocument
    // ignores the mark or only remembers it, and `edited` would stay false.
    f.doc->boot_window = false;
  }
};

TEST(EditorTextSaved, AnEqualTextMarksNothingADifferentOneMarksTheDocument) {
  TextReports t;
  // The same text as the document's, so the later change of `edited` can only come from the second
  // report.
  t.f.ctl->editorTextSaved("<svg id='a'/>");
  drain();
  EXPECT_FALSE(t.f.doc->edited);
  t.f.ctl->editorTextSaved("<svg id='b'/>");
  EXPECT_EQ(t.f.doc->text, "<svg id='a'/>") << "the document's copy changes in a later turn";
  drain();
  EXPECT_EQ(t.f.doc->text, "<svg id='b'/>");
  EXPECT_TRUE(t.f.doc->edited);
  EXPECT_NE(std::find(t.gpu->calls.begin(), t.gpu->calls.end(), "pending <svg id='b'/>"), t.gpu->calls.end());
}

TEST(EditorTextSaved, AReportBeforeTheDataIsLoadedChangesNothing) {
  TextReports t;
  t.f.ctl->editor_data_loaded = false;
  // Turned on so that a report which was not ignored would show on the canvas as well as in the
  // text.
  t.f.defaults.set_boolean("vxm_lock_guides", true);
  t.f.ctl->editorTextSaved("<svg id='b'/>");
  drain();
  EXPECT_EQ(t.f.doc->text, "<svg id='a'/>");
  EXPECT_FALSE(t.canvas.guidesLocked());
  EXPECT_TRUE(t.gpu->calls.empty());
}

TEST(EditorTextSaved, TheGuidesLockReachesBothCanvases) {
  TextReports t;
  t.f.defaults.set_boolean("vxm_lock_guides", true);
  t.f.ctl->editorTextSaved("<svg id='a'/>");
  // Checked before the drain: the lock is applied within the call, and even when the reported text
  // is unchanged.
  EXPECT_TRUE(t.canvas.guidesLocked());
  EXPECT_TRUE(t.gpu->canvas.guidesLocked());
  drain();
}

TEST(EditorTextSaved, AVisibleGpuWindowOverAnEmptyModelIsRebound) {
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    TextReports t;
    t.gpu->visible = visible;
    std::shared_ptr<VXMSkiaEngine> engine = t.f.ctl->current_skia_engine();
    // The rebind is meant for a model without a drawing, so the test is only valid if the engine
    // starts empty.
    ASSERT_FALSE(engine->native_model().hasMaster());
    // The last known text the engine rebuilds a lost drawing from.
    engine->lastKnownDocumentSVG = [] {
      return std::optional<std::string>("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    };
    t.f.ctl->editorTextSaved("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    drain();
    const bool rebound = std::find(t.gpu->calls.begin(), t.gpu->calls.end(), "setMasterModel model") != t.gpu->calls.end();
    EXPECT_EQ(rebound, visible);
    // The hidden window is the counter-check: with the same text and the same empty model, nothing
    // is rebound and the model stays empty.
    EXPECT_EQ(t.f.ctl->current_skia_engine()->native_model().hasMaster(), visible)
        << "the model is recovered from the document's text";
  }
}

}  // namespace

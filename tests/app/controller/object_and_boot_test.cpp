// The controller object (fields, lazy engine, release, user-defaults readers)
// and the drawing boot (seeding, template, pending text, re-seed, hooks).
#include <QFile>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/controller/gpu_window_port.h"
#include "canvas/view/skia_view.h"
#include "controller_test_util.h"
#include "engines/core/reporting.h"
#include "engines/engine_test_util.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/heap.h"
#include "scene/core/scene.h"

#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
// Defined only when the mimalloc header is found, so the blocks in the heap test that touch its
// options compile away elsewhere.
#define OBJECT_AND_BOOT_MIMALLOC_OPTIONS 1
// Resolve only where mimalloc is linked.
extern "C" __attribute__((weak)) bool mi_option_is_enabled(mi_option_t option);
// A weak function that nothing defines has a null address, so a caller must test the address
// before calling. The heap test tests only the reader, and reaches this setter only after the
// reader has been found and has answered true.
extern "C" __attribute__((weak)) void mi_option_set_enabled(mi_option_t option, bool enable);
#endif

namespace ctltest {
namespace {

// The name is relative to the engines folder of the fixtures. A file that can't be opened fails
// the running test but doesn't stop it, since a function returning a value can't use ASSERT; the
// caller then goes on with an empty string.
std::string object_and_boot_fixture(const std::string& name) {
  QFile f(QString::fromStdString(std::string(VXM_FIXTURES_DIR) + "/engines/" + name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

// ---- the object -----------------------------------------------------------------------------

TEST(DocManagerObject, AFreshControllerHasItsInitialFieldsAndNoEngine) {
  Fixture f;
  VXMDocManager& c = *f.ctl;
  EXPECT_EQ(c.current_tool, vxm_tool::tool_selection);
  EXPECT_EQ(vxm_tool_ordinal(c.current_tool), 24);
  EXPECT_FLOAT_EQ(c.canvasState().current_zoom, 100.0f);
  EXPECT_EQ(c.document_color_mode, VXMColorMode::cmyk);
  EXPECT_EQ(c.menuState().caps, VXMCommandCaps{});
  // Comparing with a default-built VXMCommandCaps would still pass if the default itself changed,
  // so the -1 is checked by value as well.
  EXPECT_EQ(c.menuState().caps.blend_selected_steps, -1);
  EXPECT_FALSE(c.editor_ready());
  EXPECT_FALSE(c.editor_data_loaded);
  EXPECT_FALSE(c.is_direct_select);
  EXPECT_EQ(c.engine_master, vxm::VXMRenderMaster::skia);
  // This has to come before anything that calls current_skia_engine(), which makes the engine on
  // first use. The query itself must not make one.
  EXPECT_FALSE(c.skiaEngineMade()) << "no engine before one is asked for";
  EXPECT_FALSE(c.current_pdf_engine);
  EXPECT_FALSE(c.pdf_model);
  EXPECT_FALSE(c.gpu_window);
  EXPECT_FALSE(c.bootState().native_boot_svg);
  EXPECT_FALSE(c.panelState().svg_measure_vm.measure());
  EXPECT_EQ(c.bootState().boot_window_undo_baseline, 0);
  EXPECT_FALSE(c.bootState().boot_window_settling || c.bootState().boot_window_ended);
}

TEST(DocManagerObject, TheNativeEngineIsMadeOnceAndTheActiveEnginePrefersThePdfEngine) {
  Fixture f;
  std::shared_ptr<VXMSkiaEngine> a = f.ctl->current_skia_engine();
  ASSERT_TRUE(a);
  EXPECT_EQ(f.ctl->current_skia_engine(), a);
  EXPECT_EQ(f.ctl->activeEngine(), a);
  // The Skia engine already exists here, so the check below shows that the PDF engine takes
  // precedence over a made engine, not merely that it fills a gap.
  auto pdf = std::make_shared<RecordingEngine>();
  f.ctl->current_pdf_engine = pdf;
  EXPECT_EQ(f.ctl->activeEngine(), pdf);
  Fixture web(vxm::VXMRenderMaster::webview);
  EXPECT_FALSE(web.ctl->nativeEngineIfSkia());
}

TEST(DocManagerObject, ReleaseRemovesObserversAndLeavesThePalettes) {
  // Declared before the fixtures, so the palettes outlive the controllers that register with them.
  PalettesScope scope;
  {
    // A controller whose window was never built: nothing to do, nothing fails.
    Fixture f;
    f.ctl->current_vc.reset();
    f.ctl->releaseController();
  }
  Fixture f;
  QWidget window;
  // The window owns the canvas through Qt's parent link, so nothing deletes it here. The window is
  // declared after the fixture and so is destroyed first, taking the canvas with it before the
  // controller goes.
  auto* canvas = new VXMUndoGatedCanvasView(&window);
  f.ctl->bootNative(canvas);
  drain();
  EXPECT_TRUE(f.ctl->panelState().win_main_observer);
  EXPECT_EQ(scope.palettes->active_doc(), f.ctl);
  f.ctl->releaseController();
  EXPECT_FALSE(f.ctl->panelState().win_main_observer);
  EXPECT_FALSE(f.ctl->panelState().win_key_observer);
  EXPECT_EQ(f.vc->monitors_removed, 1);
  EXPECT_FALSE(scope.palettes->active_doc()) << "the palettes no longer serve the closed document";
}

// A closed document's memory goes back to the system, though live blocks of
// the rest of the process stay scattered among it (here one block of 200
// bytes in each 800 KB of a 160 MB teardown, as a drawing's nodes lie among
// the canvas's and the palettes' blocks). Held in memory the allocator maps
// in large pages it could never go back, whatever the close did: the
// fixture's memory is mapped in ordinary pages.
TEST(DocManagerObject, ReleaseGivesWhatTheClosedDocumentFreesBackToTheSystem) {
  Fixture f;
  advance(platform::kCloseGiveBackSeconds);  // earlier tests' closes are over
#ifdef OBJECT_AND_BOOT_MIMALLOC_OPTIONS
  const bool large = mi_option_is_enabled && mi_option_is_enabled(mi_option_large_os_pages);
  // The option is process-wide, so it is switched off only if it was on, and put back further down
  // for the tests that follow.
  if (large) mi_option_set_enabled(mi_option_large_os_pages, false);
#endif
  // Memory freed by earlier tests is given back before the baseline is taken; otherwise it could
  // leave during this test and make the result look better than it is.
  platform::heap_release();
  const size_t before = platform::heap_in_use_bytes();
  // 800000 blocks of 200 bytes make 160 MB. Keeping one in 4000 leaves 200 live blocks, only 40 KB
  // in all, but spread over the whole range.
  constexpr size_t kBlocks = 800000, kBlock = 200, kKeptEvery = 4000;
  std::vector<char*> blocks(kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks[i] = static_cast<char*>(std::malloc(kBlock));
    // Writing to each block makes the system back its pages with real memory; pages never touched
    // might not count as in use.
    std::memset(blocks[i], int(i), kBlock);
  }
  const size_t open = platform::heap_in_use_bytes();
  // The release comes before the blocks are freed, so giving memory back at once inside
  // releaseController() would find nothing to return. The give-back has to cover what is freed
  // after the call, which is why the clock is advanced past kCloseGiveBackSeconds before
  // measuring.
  f.ctl->releaseController();
  for (size_t i = 0; i < kBlocks; ++i)
    if (i % kKeptEvery != 0) std::free(blocks[i]);  // the document's teardown
  advance(platform::kCloseGiveBackSeconds);
  // Measured while the kept blocks are still live, since their scatter is the condition under
  // test.
  const size_t closed = platform::heap_in_use_bytes();
  // Steps through exactly the indexes the loop above skipped (0, 4000, 8000 and so on), so each
  // block is freed once.
  for (size_t i = 0; i < kBlocks; i += kKeptEvery) std::free(blocks[i]);
#ifdef OBJECT_AND_BOOT_MIMALLOC_OPTIONS
  if (large) mi_option_set_enabled(mi_option_large_os_pages, true);
#endif
  // At least 144 MB of growth must show up, or the fall measured below would prove nothing.
  EXPECT_GE(open, before + kBlocks * kBlock * 9 / 10);
  // The limit is 40 MB above the baseline. That leaves room for the vector of pointers, which is
  // still alive and takes 6.4 MB with 8-byte pointers. The subtraction of the baseline from the
  // closed figure can't wrap, because the message is built only on failure, when closed is the
  // larger.
  EXPECT_LT(closed, before + kBlocks * kBlock / 4)
      << "held after the close: " << (closed - before) / 1000000 << " of " << (open - before) / 1000000 << " MB";
}

TEST(DocManagerObject, UserDefaultsReadersHonourStoredValuesAndTheirFallbacks) {
  Fixture f;
  VXMDocManager& c = *f.ctl;
  // Nothing is stored yet, so these are the fallbacks: smart guides and point snapping are on,
  // locked guides are off and the grid origin is not the margin.
  EXPECT_TRUE(c.smartGuidesSetting());
  EXPECT_FALSE(c.lockGuidesSetting());
  EXPECT_TRUE(c.snapPointSetting());
  EXPECT_FALSE(c.gridOriginIsMargin());
  EXPECT_EQ(c.defaultsIntClamped("vxm_grid_subdiv"), 1);
  f.defaults.set_boolean("vxm_smart_guides", false);
  f.defaults.set_boolean("vxm_lock_guides", true);
  f.defaults.set_string("vxm_grid_origin", "margin");
  EXPECT_FALSE(c.smartGuidesSetting());
  EXPECT_TRUE(c.lockGuidesSetting());
  EXPECT_TRUE(c.gridOriginIsMargin());
  f.defaults.set_string("vxm_grid_origin", "page");
  EXPECT_FALSE(c.gridOriginIsMargin());
  // Integers are clamped to 1 through 100: 250 reads as 100, while 0 and -4 both read as 1.
  const struct {
    int64_t stored;
    int64_t read;
  } ints[] = {{0, 1}, {250, 100}, {-4, 1}, {37, 37}};
  for (const auto& t : ints) {
    f.defaults.set_integer("vxm_grid_subdiv", t.stored);
    EXPECT_EQ(c.defaultsIntClamped("vxm_grid_subdiv"), t.read) << t.stored;
  }
  // The second argument is the fallback and the third the minimum. Unlike the integer reader, this
  // one doesn't clamp: a stored 0.5 under a minimum of 1 reads as 10, not as 1.
  EXPECT_EQ(c.defaultsDouble("vxm_step", 10, 1), 10) << "absent";
  f.defaults.set_real("vxm_step", 0.5);
  EXPECT_EQ(c.defaultsDouble("vxm_step", 10, 1), 10) << "below the minimum";
  f.defaults.set_real("vxm_step", std::nan(""));
  EXPECT_EQ(c.defaultsDouble("vxm_step", 10, 1), 10) << "not finite";
  f.defaults.set_real("vxm_step", 0);
  // With a minimum of 0, a stored 0 must be told apart from an absent value, which would read as
  // the fallback 10.
  EXPECT_EQ(c.defaultsDouble("vxm_step", 10, 0), 0) << "a stored 0 wins when allowed";
}

// ---- the boot ------------------------------------------------------------------------------------

TEST(NativeBoot, AnEmptyDocumentBootsTheLetterTemplateWithOneLayer) {
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  canvas.setSceneMode(true);
  // The view gets its size before the boot, because the camera is fitted to it.
  canvas.resize(400, 300);
  f.ctl->bootNative(&canvas);
  drain();
  // The arguments are the page's width and height. The whole text is pinned, line breaks and
  // indents included.
  const std::string tmpl = VXMDocManager::legacySVGTemplate(612, 792);
  EXPECT_EQ(tmpl,
            "<svg width=\"612\" height=\"792\" xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:se=\"http://svg-edit.googlecode.com\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
            " <g class=\"layer\">\n  <se:title>Layer 1</se:title>\n </g>\n</svg>");
  EXPECT_EQ(f.ctl->bootState().native_boot_svg, tmpl);
  VXMSkiaModel* model = f.ctl->current_skia_engine()->skia_model();
  ASSERT_TRUE(model && model->hasMaster());
  EXPECT_NE(model->serializeMaster()->find("Layer 1"), std::string::npos);
  // The template has no such attribute, so seeding must have added it; the held boot text compared
  // above stays the plain template.
  EXPECT_NE(model->serializeMaster()->find("data-vxm-color-mode=\"cmyk\""), std::string::npos)
      << "a new drawing takes the controller's colour mode";
  EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_canvas_size(), (VXMCanvasSize{612, 792}));
  EXPECT_TRUE(f.ctl->editor_ready());
  EXPECT_TRUE(f.ctl->editor_data_loaded);
  EXPECT_TRUE(canvas.isSkiaMaster());
  EXPECT_EQ(canvas.scene(), model->masterScene().get()) << "the canvas is bound to the model's scene";
  EXPECT_EQ(canvas.activeTool, "select");
  // The zoom of 0.9 checked next is relative to a fitted size, not view pixels per page unit: at
  // that scale the 792-unit page would need about 713 pixels in a view 300 high.
  EXPECT_GT(canvas.camera().ww, 0);
  // Fitted: the page fills the view within its margin.
  EXPECT_NEAR(canvas.camera().zoom, 0.9, 1e-9);
  EXPECT_TRUE(f.doc->updates.empty()) << "booting alone never marks the document edited";
}

TEST(NativeBoot, SeedsFromTheDocumentThePendingTextOrTheTemplate) {
  const std::string drawing = object_and_boot_fixture("drawing.svg");
  // The boot text is held only when the document has no text of its own. A fresh controller starts
  // in cmyk, so the rgb rows show the seeded text's mode replacing it.
  const struct {
    const char* name;
    std::string docText;
    std::optional<std::string> pending;
    bool bootSvgHeld;
    VXMColorMode mode;
  } cases[] = {
      {"the document's own text", drawing, std::nullopt, false, VXMColorMode::rgb},
      {"a pending sample text", "", std::string("<svg data-vxm-color-mode=\"rgb\" width=\"10\" height=\"20\"/>"), true,
       VXMColorMode::rgb},
      {"a pending text using a CMYK swatch", "",
       std::string("<svg xmlns:se=\"http://svg-edit.googlecode.com\" se:swatches=\"[{&quot;id&quot;:&quot;s1&quot;,"
                   "&quot;hex&quot;:&quot;#FF0000&quot;,&quot;c&quot;:0,&quot;m&quot;:1,&quot;y&quot;:1,&quot;k&quot;:0}]\""
                   " width=\"10\" height=\"20\"><rect fill=\"#ff0000\"/></svg>"),
       true, VXMColorMode::cmyk},
      {"an empty pending text", "", std::string(""), true, VXMColorMode::cmyk},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Fixture f;
    f.doc->text = t.docText;
    // The pending text is static, not part of a controller, so it is set before the boot in every
    // row; the row without one thereby clears what an earlier row left.
    VXMDocManager::setPendingSVG(t.pending);
    f.ctl->bootNative(nullptr);
    drain();
    EXPECT_EQ(f.ctl->bootState().native_boot_svg.has_value(), t.bootSvgHeld);
    EXPECT_EQ(f.ctl->document_color_mode, t.mode);
    // An empty pending text still leaves a boot text held, but there is no pending drawing to
    // compare it with.
    if (t.pending && !t.pending->empty()) {
      EXPECT_EQ(f.ctl->bootState().native_boot_svg, t.pending);
    }
    EXPECT_TRUE(f.ctl->current_skia_engine()->native_model().hasMaster());
  }
  // Static state outlives the fixtures, and a text left here could seed a later test's empty
  // document.
  VXMDocManager::setPendingSVG(std::nullopt);
}

TEST(NativeBoot, AnEmptyReBootOfASeededModelIsSkipped) {
  Fixture f;
  f.doc->text = object_and_boot_fixture("path_only.svg");
  f.ctl->bootNative(nullptr);
  drain();
  VXMSkiaModel* model = f.ctl->current_skia_engine()->skia_model();
  const std::string before = *model->serializeMaster();
  // The last argument decides the outcome: true with an empty text leaves a seeded model alone,
  // while false replaces the drawing with the template.
  f.ctl->seedMaster("", f.ctl->current_skia_engine(), true);
  EXPECT_EQ(*model->serializeMaster(), before);
  std::vector<VXMDebugLogLine> lines = vxm_debug_log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().tag, "doc");
  EXPECT_EQ(lines.back().message, "skipped empty re-boot — master already seeded (VXM-1549)");
  // Without the skip the same call seeds the template.
  f.ctl->seedMaster("", f.ctl->current_skia_engine(), false);
  EXPECT_NE(model->serializeMaster()->find("Layer 1"), std::string::npos);
}

TEST(NativeBoot, RevertReSeedsFromTheDocumentsTextAndClearsTheChangeCount) {
  Fixture f;
  f.doc->text = object_and_boot_fixture("drawing.svg");
  VXMSkiaView canvas;
  canvas.setSceneMode(true);
  f.ctl->bootNative(&canvas);
  drain();
  // Holding the old scene keeps its address from being reused, so the later comparison of pointers
  // can't mistake a new scene for the old one.
  std::shared_ptr<svgscene::Scene> first = f.ctl->current_skia_engine()->skia_model()->masterScene();
  f.doc->text = object_and_boot_fixture("path_only.svg");
  // Set by hand to show that the reload clears the flag, as a first boot does.
  f.ctl->bootState().opened_from_file = true;
  f.ctl->reloadNativeMaster();
  drain();
  EXPECT_FALSE(f.ctl->bootState().opened_from_file);
  VXMSkiaModel* model = f.ctl->current_skia_engine()->skia_model();
  // The text for saving must equal the fixture exactly, so reloading an unedited drawing changes
  // nothing in it.
  EXPECT_EQ(*model->serializeMasterForSave(), object_and_boot_fixture("path_only.svg"));
  EXPECT_NE(model->masterScene(), first);
  EXPECT_EQ(canvas.scene(), model->masterScene().get()) << "the canvas follows the new scene";
  // An ASSERT, because calling back() on an empty vector is undefined.
  ASSERT_FALSE(f.doc->updates.empty());
  EXPECT_EQ(f.doc->updates.back(), "cleared");
  EXPECT_FALSE(f.ctl->bootState().native_boot_svg) << "the document has text of its own";
}

TEST(NativeBoot, LastKnownTextIsTheDocumentsOrTheBootedOne) {
  Fixture f;
  f.ctl->bootNative(nullptr);
  drain();
  std::shared_ptr<VXMSkiaEngine> engine = f.ctl->current_skia_engine();
  // The hook is a callable that the boot installs on the engine; it is checked first because the
  // following lines call it.
  ASSERT_TRUE(engine->lastKnownDocumentSVG);
  EXPECT_EQ(engine->lastKnownDocumentSVG(), VXMDocManager::legacySVGTemplate(612, 792));
  f.doc->text = "<svg/>";
  // The text is looked up on each call, so the document's new text wins over the booted template
  // without another boot.
  EXPECT_EQ(engine->lastKnownDocumentSVG(), "<svg/>");
  // A lost drawing is rebuilt from it, and the canvas rebinds to the new scene.
  VXMSkiaView canvas;
  canvas.setSceneMode(true);
  // This controller was booted without a canvas, so one is attached by hand for the recovery to
  // rebind.
  f.ctl->main_skia_view = &canvas;
  engine->skia_model()->discardMaster();
  EXPECT_TRUE(engine->recoverMasterIfMissing());
  EXPECT_EQ(canvas.scene(), engine->skia_model()->masterScene().get());
  std::weak_ptr<VXMDocManager> weak = f.ctl;
  f.ctl.reset();
  // The test still holds the engine, so expiry shows that the engine's hooks don't keep the
  // controller alive. A hook owning it would form a cycle, and the closed document would never be
  // freed.
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(engine->lastKnownDocumentSVG()) << "a closed document answers nothing";
}

TEST(NativeBoot, PlainTextForNidsAsksThePdfModelForObjectKeysOnly) {
  Fixture f;
  f.ctl->bootNative(nullptr);
  drain();
  std::shared_ptr<VXMSkiaEngine> engine = f.ctl->current_skia_engine();
  EXPECT_FALSE(engine->pdfPlainTextForNids({"pdf:3/12"})) << "no PDF model";
  auto pdf = std::make_shared<FakePdfModel>();
  f.ctl->pdf_model = pdf;
  // Neither name yields an object key, so the PDF model isn't called at all, as the empty call
  // list confirms.
  EXPECT_FALSE(engine->pdfPlainTextForNids({"r1", "42"})) << "no identifier of a PDF object";
  EXPECT_TRUE(pdf->calls.empty());
  // Only log lines written after this mark are counted.
  const size_t mark = logMark();
  pdf->undecoded = 3;
  EXPECT_EQ(engine->pdfPlainTextForNids({"pdf:3/12", "pdfaux:ann:77", "r1"}), "copied text");
  // The keys are what remains once the prefix is removed: "pdf:3/12" gives "3/12" and
  // "pdfaux:ann:77" gives "77". "r1" is dropped without spoiling the rest of the request.
  EXPECT_EQ(pdf->calls, (std::vector<std::string>{R"(textForObjectIds ["3/12","77"])"}));
  EXPECT_EQ(logLinesWith("copy as text: 3 glyph(s) the file gives no meaning for were left out (no /ToUnicode, no "
                         "usable encoding)",
                         mark),
            1);
}

TEST(NativeBoot, SettingsPaintsReachTheInfoPanelNormalised) {
  // Paints are trimmed, put in lower case and given a missing "#", so "  a1b2c3 \n" shows as
  // "#a1b2c3". An empty or absent paint leaves the panel's field as it was.
  const struct {
    std::optional<std::string> fill;
    std::string shown;
  } cases[] = {
      {std::string("  a1b2c3 \n"), "#a1b2c3"},
      {std::string("NONE"), "none"},
      {std::string(""), "(unchanged)"},
      {std::nullopt, "(unchanged)"},
      {std::string("#ffffff"), "#ffffff"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.shown);
    Fixture f;
    vxm::KDSettings s = f.prefs.settings();
    s.paint_fill_shape = t.fill;
    s.paint_stroke_shape = t.fill;
    f.prefs.setSettings(s);
    // The marker is no paint the boot could produce, so finding it afterwards proves that the
    // field wasn't written.
    f.ctl->panelState().svg_info_panel_sui_vm.setFillHex("(unchanged)");
    f.ctl->panelState().svg_info_panel_sui_vm.setStrokeHex("(unchanged)");
    f.ctl->bootNative(nullptr);
    drain();
    EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.fillHex(), t.shown);
    EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.strokeHex(), t.shown);
  }
}

TEST(NativeBoot, PalettesHideWhileAFileOpensAndComeBackForANewDocument) {
  for (bool fromFile : {true, false}) {
    PalettesScope scope;
    Fixture f;
    f.ctl->bootState().opened_from_file = fromFile;
    // The flag is checked before drain(), so bootNative() itself must clear it rather than leave
    // that to later work.
    f.ctl->bootNative(nullptr);
    EXPECT_FALSE(f.ctl->bootState().opened_from_file) << "the boot consumes the flag";
    drain();
    if (fromFile) {
      // The whole call list is compared: opening a file hides and ends the hiding once, with no
      // restore, while a new document only restores.
      EXPECT_EQ(scope.palettes->calls, (std::vector<std::string>{"beginOpenHide", "endOpenHide"}));
    } else {
      EXPECT_EQ(scope.palettes->calls, (std::vector<std::string>{"restoreRememberedPalettes"}));
    }
    EXPECT_EQ(scope.palettes->active_doc(), f.ctl);
  }
}

TEST(NativeBoot, ADrawingTheModelRefusesIsReportedOnceAndNothingIsMarkedOrWritten) {
  // The explicit length of 16 keeps the two NUL bytes and what follows; without it the string
  // would end after the first 8 bytes. The last text is blank but not empty, so it is refused
  // instead of being replaced by the template.
  const std::string refused[] = {std::string("\x89PNG\r\n\x1a\n\0\0binary", 16), "<html><body>no drawing</body></html>",
                                 "   \n"};
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    Fixture f;
    f.doc->text = text;
    VXMSkiaView canvas;
    canvas.setSceneMode(true);
    f.ctl->bootNative(&canvas);
    drain();
    ASSERT_EQ(f.vc->errors.size(), 1u) << "the model's reason, once";
    EXPECT_FALSE(f.vc->errors[0].empty());
    EXPECT_FALSE(f.ctl->current_skia_engine()->native_model().hasMaster());
    // A command tries the text again silently; a second boot does not report again.
    f.ctl->seedMaster(text, f.ctl->current_skia_engine(), false);
    drain();
    EXPECT_EQ(f.vc->errors.size(), 1u);
    // Time moves on so that a delayed update marking the document edited would show up in the
    // list.
    advance(2.5);
    EXPECT_EQ(f.doc->updates, (std::vector<std::string>{"cleared"})) << "not marked edited";
    // The save hands the document's own bytes back: nothing new reaches the file.
    std::optional<std::string> saved;
    // The result is read on the next line, so the callback has to run before this call returns.
    f.ctl->current_skia_engine()->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { saved = t; });
    // The comparison covers the full length, so the NUL bytes of the first text must survive too.
    EXPECT_EQ(saved, text);
  }
}

}  // namespace
}  // namespace ctltest

#undef OBJECT_AND_BOOT_MIMALLOC_OPTIONS

// View settings from user defaults (fallbacks, clamps, exact texts), their
// road to the canvas, the bounding-box switch across windows, the scroll
// geometry and the scrollbars' pan, the camera report's coalescing, the
// readouts and the window title.
#include "app/controller/gpu_window_port.h"
#include "app/controller/palette_manager.h"
#include "app/controller/scroll_geometry.h"
#include "controller_test_util.h"
#include "engines/core/reporting.h"

namespace ctltest {
namespace {

// Each case stores some defaults and then edits a default-constructed VXMViewSettings to match. An
// empty expect lambda therefore means the stored value must be ignored in favour of the fallback.
TEST(ViewSettings, DefaultsFallbacksAndClamps) {
  struct Case {
    const char* what;
    std::function<void(platform::UserDefaults&)> store;
    std::function<void(VXMViewSettings&)> expect;
  } cases[] = {
      {"no keys", [](platform::UserDefaults&) {}, [](VXMViewSettings&) {}},
      {"subdivisions 0 and 250",
       [](platform::UserDefaults& d) {
         // Subdivisions are clamped to 1..100 rather than replaced by the fallback: 0 becomes 1
         // and 250 becomes 100. A step of 0.001 or a margin of -5 falls back to the default
         // instead.
         d.set_integer("vxm_grid_subdiv_x", 0);
         d.set_integer("vxm_grid_subdiv_y", 250);
       },
       [](VXMViewSettings& v) { v.gridSubdivX = 1, v.gridSubdivY = 100; }},
      {"tiny step", [](platform::UserDefaults& d) { d.set_real("vxm_grid_step", 0.001); }, [](VXMViewSettings&) {}},
      {"margin -5", [](platform::UserDefaults& d) { d.set_real("vxm_page_margin", -5); }, [](VXMViewSettings&) {}},
      {"margin 0", [](platform::UserDefaults& d) { d.set_real("vxm_page_margin", 0); },
       [](VXMViewSettings& v) { v.pageMargin = 0; }},
      {"\"High\" is not \"high\"", [](platform::UserDefaults& d) { d.set_string("VXMDisplayPerformance", "High"); },
       [](VXMViewSettings&) {}},
      {"high and fast",
       [](platform::UserDefaults& d) { d.set_string("VXMDisplayPerformance", "high"); },
       [](VXMViewSettings& v) { v.displayQuality = 2; }},
      {"stored false beats a true default",
       [](platform::UserDefaults& d) {
         // These two settings default to true, so a stored false has to be told apart from a
         // missing key. Reading an absent key as false would lose that difference.
         d.set_boolean("vxm_smart_guides", false);
         d.set_boolean("vxm_snap_point", false);
       },
       [](VXMViewSettings& v) { v.smartGuides = false, v.snapToPoint = false; }},
      {"margin origin moves the snap origin",
       [](platform::UserDefaults& d) {
         // The snap origin takes the margin's value only when the grid origin is "margin": with a
         // margin of 20 it becomes 20, while the next case stores the same margin alone and keeps
         // it at 0.
         d.set_string("vxm_grid_origin", "margin");
         d.set_real("vxm_page_margin", 20);
       },
       [](VXMViewSettings& v) { v.gridOriginMargin = true, v.pageMargin = 20, v.snapOrigin = 20; }},
      {"a margin without the margin origin leaves the snap origin at 0",
       [](platform::UserDefaults& d) { d.set_real("vxm_page_margin", 20); },
       [](VXMViewSettings& v) { v.pageMargin = 20; }},
      {"single pages", [](platform::UserDefaults& d) { d.set_string("VXMPdfPageDisplay", "single"); },
       [](VXMViewSettings& v) { v.singlePageMode = true; }},
      {"facing pages are not single", [](platform::UserDefaults& d) { d.set_string("VXMPdfPageDisplay", "facing"); },
       [](VXMViewSettings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    c.store(f.defaults);
    // The whole struct is compared, so a case also fails if its key changes a setting it did not
    // name.
    VXMViewSettings expected;  // grid hidden, step 10, 1 × 1, corner origin, margin 36, ...
    c.expect(expected);
    EXPECT_EQ(f.ctl->viewSettings(), expected);
  }
  Fixture f;
  // The text match is case-sensitive: "Single" is not "single", so the mode falls back to
  // "continuous".
  f.defaults.set_string("VXMPdfPageDisplay", "Single");
  EXPECT_EQ(f.ctl->pageDisplayMode(), "continuous");
}

// A GPU window whose canvas the tests look at.
class ViewSettingsFakeGpuWindow : public VXMGPUWindowPort {
 public:
  // A plain flag that the test flips itself. Setting it sends nothing to the canvas, so the
  // settings have to be applied again afterwards.
  bool visible = false;
  // The window owns the canvas and skiaView() hands out a bare pointer to it, valid only while
  // this object lives.
  std::unique_ptr<VXMSkiaView> canvas = std::make_unique<VXMSkiaView>();
  bool windowVisible() const override { return visible; }
  VXMSkiaView* skiaView() const override { return canvas.get(); }
  VXMGPURulerContainerView* rulerContainer() const override { return nullptr; }
  void setMasterModel(std::shared_ptr<VXMSkiaMasterProviding>) override {}
};

// Both canvases are driven through the same two calls. What differs is that applyViewSettings
// depends on the GPU window being visible, while snapping reaches it even when hidden.
TEST(ViewSettings, TheyReachTheCanvasAndAHiddenGpuWindowGetsOnlyTheSnapping) {
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  auto gpu = std::make_shared<ViewSettingsFakeGpuWindow>();
  f.ctl->main_skia_view = &canvas;
  f.ctl->gpu_window = gpu;
  f.defaults.set_string("VXMDisplayPerformance", "fast");
  f.defaults.set_boolean("vxm_smart_guides", false);
  f.defaults.set_boolean("vxm_snap_grid", true);
  // Wireframe comes from the canvas state, not from user defaults, yet it travels to the canvas
  // with the view settings.
  f.ctl->canvasState().is_wireframe = true;
  f.ctl->applyViewSettings();
  f.ctl->applySnapSettings();
  EXPECT_TRUE(canvas.wireframe());
  // "fast" maps to quality 0; the defaults test above has "high" mapping to 2.
  EXPECT_EQ(canvas.displayQuality(), 0);
  EXPECT_FALSE(canvas.smartGuides);
  EXPECT_TRUE(canvas.snapGridEnabled);
  EXPECT_FALSE(gpu->canvas->wireframe()) << "a hidden GPU window gets no view settings";
  EXPECT_TRUE(gpu->canvas->snapGridEnabled) << "but it gets the snapping";
  gpu->visible = true;
  // Becoming visible is not enough: this second call is what brings the wireframe to the GPU
  // canvas.
  f.ctl->applyViewSettings();
  EXPECT_TRUE(gpu->canvas->wireframe());
}

TEST(ViewSettings, TheBoundingBoxSwitchFollowsInEveryWindowAndInANewOne) {
  Fixture one, two;
  VXMUndoGatedCanvasView a, b;
  one.ctl->main_skia_view = &a;
  two.ctl->main_skia_view = &b;
  // The switch is static and shared by all documents, so the test works from whatever value it
  // finds instead of assuming one.
  const bool before = VXMDocManager::boundingBoxHidden();
  VXMDocManager::x_toggle_bounding_box();
  EXPECT_EQ(a.boundingBoxHidden(), !before);
  EXPECT_EQ(b.boundingBoxHidden(), !before);
  // Created after the toggle, so it never saw the change itself and must read the shared value
  // when its settings are asked for.
  Fixture three;
  EXPECT_EQ(three.ctl->viewSettings().boundingBoxHidden, !before) << "a new document starts with the current value";
  // The second toggle checks the way back and also restores the shared value for tests that run
  // later in this process.
  VXMDocManager::x_toggle_bounding_box();
  EXPECT_EQ(a.boundingBoxHidden(), before);
}

// ---- scroll geometry -----------------------------------------------------------------------

TEST(ScrollGeometry, TheExtentIsTheVisibleAreaJoinedWithTheContent) {
  const gfx::Rect content = gfx::Rect::XYWH(0, 0, 600, 800);
  struct Case {
    const char* what;
    gfx::Rect visible;
    double scale, w, h;
    std::optional<VXMWorkareaScroll> expected;
  } cases[] = {
      {"inside the content", gfx::Rect::XYWH(100, 200, 200, 150), 2, 400, 300, VXMWorkareaScroll{200, 400, 1200, 1600, 400, 300}},
      {"zoomed far out", gfx::Rect::XYWH(-1000, -1000, 4000, 3000), 0.1, 400, 300, VXMWorkareaScroll{0, 0, 400, 300, 400, 300}},
      {"beyond the left edge", gfx::Rect::XYWH(-50, 0, 200, 150), 2, 400, 300, VXMWorkareaScroll{0, 0, 1300, 1600, 400, 300}},
      {"no scale", gfx::Rect::XYWH(0, 0, 10, 10), 0, 400, 300, std::nullopt},
      {"not laid out", gfx::Rect::XYWH(0, 0, 10, 10), 1, 0, 300, std::nullopt},
  };
  // Expected values are offset x and y, extent width and height, then view width and height, all
  // scaled. For "beyond the left edge", the visible area starts at -50 and the content ends at
  // 600, so the joined width is 650, times 2 is 1300, and the offset from the joined left edge is
  // 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vxmScrollGeometry(c.visible, c.scale, content, c.w, c.h), c.expected);
  }
  // Content with no width has no scroll geometry either, even though the scale and the view size
  // are valid.
  EXPECT_EQ(vxmScrollGeometry(gfx::Rect::XYWH(0, 0, 10, 10), 1, gfx::Rect::XYWH(0, 0, 0, 10), 400, 300), std::nullopt);
}

TEST(ScrollGeometry, TheScrollbarsPanToTheClampedOffset) {
  // Offset 100,50 in an extent of 1000 × 800, seen through a 400 × 300 view, so the largest
  // offsets are 600 and 500.
  const VXMWorkareaScroll g{100, 50, 1000, 800, 400, 300};
  // The pan is the current offset minus the clamped target. 2000 clamps to 600, giving 100 - 600 =
  // -500, and -10 clamps to 0, giving 50 - 0 = 50.
  EXPECT_EQ(vxmScrollPan(g, 2000, -10), (gfx::Point{-500, 50}));
  EXPECT_EQ(vxmScrollPan(g, 100, 50), (gfx::Point{0, 0}));
  // Content smaller than the view pins that axis to 0.
  EXPECT_EQ(vxmScrollPan(VXMWorkareaScroll{0, 10, 300, 800, 400, 300}, 80, 10), (gfx::Point{0, 0}));
}

TEST(CameraReports, TenReportsInOneTurnMakeOneUpdate) {
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  canvas.resize(400, 300);
  int earlier = 0;
  // Set before the chrome callbacks are installed, because installing must wrap an existing block
  // and not replace it.
  canvas.onCameraChanged = [&earlier] { ++earlier; };
  f.ctl->main_skia_view = &canvas;
  f.ctl->installCanvasChromeCallbacks(&canvas);
  int published = 0;
  QObject::connect(&f.ctl->panelState().svg_bottom_panel_sui_vm, &SVGBottomPanelVM::changed, [&](const QString& p) {
    if (p == "svg_workarea_scroll") ++published;
  });
  for (int i = 0; i < 10; ++i) canvas.onCameraChanged();
  EXPECT_EQ(earlier, 10) << "the block the canvas had is called first, every time";
  // Nothing is updated inside the reports themselves; the work waits for the event loop, which
  // drain() runs.
  EXPECT_EQ(f.ctl->canvasState().camera_updates, 0);
  drain();
  EXPECT_EQ(f.ctl->canvasState().camera_updates, 1);
  // At most one, not exactly one: this check also allows an update that publishes no scroll
  // change.
  EXPECT_LE(published, 1);
  EXPECT_FALSE(f.ctl->canvasState().native_camera_update_pending);
}

// Equal metrics are published once, but every call moves the clear token on. The token lets a
// delayed clear find out that a newer call has come since.
TEST(Readouts, LiveMetricsPublishOnceAndClearHalfASecondAfterTheGesture) {
  Fixture f;
  SVGInfoPanelVM& info = f.ctl->panelState().svg_info_panel_sui_vm;
  int published = 0;
  QObject::connect(&info, &SVGInfoPanelVM::changed, [&](const QString& p) {
    if (p == "live_metrics") ++published;
  });
  const int64_t token = info.live_metrics_clear_token();
  f.ctl->liveMetrics(true, false, 1, 2, 3, 4, 45);
  f.ctl->liveMetrics(true, false, 1, 2, 3, 4, 45);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(info.live_metrics_clear_token(), token + 2);
  // The second argument says whether an angle applies; it is false here, so the 45 passed along is
  // dropped.
  EXPECT_FALSE(info.live_metrics()->angle);
  // Ending the gesture only schedules the clear. The box is still there after 0.4 s and gone once
  // 0.5 s have passed.
  f.ctl->liveMetrics(false, false, 0, 0, 0, 0, 0);
  advance(0.4);
  EXPECT_TRUE(info.live_metrics());
  advance(0.1);
  EXPECT_FALSE(info.live_metrics());
  // A new gesture within the half second keeps its box.
  f.ctl->liveMetrics(true, true, 5, 5, 5, 5, 30);
  f.ctl->liveMetrics(false, false, 0, 0, 0, 0, 0);
  advance(0.2);
  // Starts 0.2 s into the wait. The following 0.5 s run past the moment the earlier clear was due,
  // so the box survives only if that clear is no longer valid.
  f.ctl->liveMetrics(true, true, 6, 6, 6, 6, 30);
  advance(0.5);
  ASSERT_TRUE(info.live_metrics());
  EXPECT_EQ(info.live_metrics()->angle, 30);
}

// Members absent from the measure read as 0: only x1 and dist are given, so they alone are
// non-zero in the result. Showing a measure also brings up the Info palette.
TEST(Readouts, AMeasureWithoutAnAngleShowsZeroAndTheInfoPalette) {
  PalettesScope scope;
  Fixture f;
  f.ctl->showMeasure({{"x1", 1}, {"dist", 5}});
  ASSERT_TRUE(f.ctl->panelState().svg_measure_vm.measure());
  EXPECT_EQ(*f.ctl->panelState().svg_measure_vm.measure(), (VXMMeasure{1, 0, 0, 0, 0, 0, 5, 0}));
  EXPECT_EQ(scope.palettes->calls, std::vector<std::string>{"show Info 0,0,0,0"});
}

// ---- title ------------------------------------------------------------------------------------

TEST(WindowTitle, ZoomMasterAndOutline) {
  Fixture f;
  // The title shows a rounded percentage, so 99.5 reads as 100%. Without a second argument
  // windowTitle uses this current zoom; a given one, such as 150 below, takes its place.
  f.ctl->canvasState().current_zoom = 99.5f;
  EXPECT_EQ(f.ctl->windowTitle("Plan"), "Plan @ 100%");
  f.ctl->canvasState().is_wireframe = true;
  EXPECT_EQ(f.ctl->windowTitle("Plan", 150), "Plan @ 150% (Outline)");
  VXMLayoutSnapshot s;
  // The three masters cover the suffix forms: prefix and name give "A-Body", a name alone gives
  // "Plain", and neither gives no suffix at all.
  s.masters = {{"m1", "Body", "A", 2, std::nullopt}, {"m2", "Plain", "", 1, std::nullopt}, {"m3", "", "", 1, std::nullopt}};
  f.ctl->pageState().layout_snapshot = s;
  EXPECT_EQ(f.ctl->windowTitle("Plan", 150), "Plan @ 150% (Outline)") << "no master being edited";
  f.ctl->pageState().layout_snapshot->editingMasterId = "m1";
  EXPECT_EQ(f.ctl->windowTitle("Plan", 150), "Plan \u2014 A-Body @ 150% (Outline)");
  f.ctl->pageState().layout_snapshot->editingMasterId = "m2";
  EXPECT_EQ(f.ctl->masterTitleSuffix(), " \u2014 Plain");
  f.ctl->pageState().layout_snapshot->editingMasterId = "m3";
  EXPECT_EQ(f.ctl->masterTitleSuffix(), "");
  // An id that matches no master in the snapshot gives an empty suffix, the same as when no master
  // is being edited.
  f.ctl->pageState().layout_snapshot->editingMasterId = "gone";
  EXPECT_EQ(f.ctl->masterTitleSuffix(), "");
}

TEST(WindowTitle, AZoomRequestAfterTheDocumentClosedDoesNothing) {
  auto f = std::make_unique<Fixture>();
  VXMUndoGatedCanvasView canvas;
  f->ctl->main_skia_view = &canvas;
  f->ctl->applyZoomPercent(250);
  // The controller goes away while the zoom request is still queued, so the drain that follows
  // runs the request without its document and must get through unharmed.
  f->ctl.reset();
  drain();
  f = std::make_unique<Fixture>();
  // The same request with a living controller is the counterpart: it does arrive after the drain.
  // No canvas is set this time, and the zoom still reaches both the canvas state and the bottom
  // panel.
  f->ctl->applyZoomPercent(250);
  drain();
  EXPECT_EQ(f->ctl->canvasState().current_zoom, 250);
  EXPECT_EQ(f->ctl->panelState().svg_bottom_panel_sui_vm.svg_zoom(), 250);
}

// The preview is the trimmed script cut before its first parenthesis, so calls that differ only in
// their arguments share one name. A script that starts with a parenthesis keeps its text, and a
// long one is cut to 80 characters.
TEST(ScriptBridge, WithoutAWebViewEveryScriptIsADeadPathNamedByItsPreview) {
  EXPECT_EQ(VXMDocManager::scriptPreview("  main.js_add_guide('v', 250.5)\n"), "main.js_add_guide");
  EXPECT_EQ(VXMDocManager::scriptPreview("\n(function(){})()"), "(function(){})()");
  EXPECT_EQ(VXMDocManager::scriptPreview(std::string(100, 'x')), std::string(80, 'x'));
  // A whole number keeps its ".0", and fractions print in short form, 0.1 rather than a long
  // binary expansion.
  EXPECT_EQ(VXMDocManager::scriptNumber(100), "100.0");
  EXPECT_EQ(VXMDocManager::scriptNumber(250.5), "250.5");
  EXPECT_EQ(VXMDocManager::scriptNumber(0.1), "0.1");
  // The literal is single-quoted, so quotes, backslashes and line breaks inside it must be escaped
  // or they would end or break the script's string.
  EXPECT_EQ(VXMDocManager::scriptStringLiteral("a'b\\c\nd"), "'a\\'b\\\\c\\nd'");
  Fixture f(vxm::VXMRenderMaster::webview);
  // Taken before the call, so that only log lines written from here on are counted.
  const size_t mark = logMark();
  EXPECT_FALSE(f.ctl->evaluateEditorScript("main.js_probe_for_this_test(1)"));
  EXPECT_GE(logLinesWith("dead-path: rawjs:main.js_probe_for_this_test", mark), 1);
  EXPECT_TRUE(vxm_dead_path_reported("rawjs:main.js_probe_for_this_test"));
}

}  // namespace
}  // namespace ctltest

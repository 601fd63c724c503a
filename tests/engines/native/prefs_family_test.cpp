// Preferences, probes and canvas hooks: the web-only requirements report a
// dead path once and hand over to a web engine; the native ones act on the
// model, the paint family or the canvas hooks.
#include <gtest/gtest.h>

#include "engines/core/reporting.h"
#include "engines/core/text_edit_state.h"
#include "engines/engine_test_util.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

using namespace enginetest;

namespace {

// Compares the whole message, with or without the "WARN " prefix, so a longer line that merely
// contains the text is not counted.
int warn_lines(const std::string& text) {
  int n = 0;
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
    if (e.message == "WARN " + text || e.message == text) ++n;
  return n;
}

// An in-memory settings port. Tests keep their own shared pointer to it, so they can change its
// answers after the engine has been given the port.
struct FakeSettings : VXMSettingsPort {
  VXMDrawingDefaults value;
  int writes = 0;
  std::string encoded = R"({"units":"pt"})";
  bool failEncoding = false;
  VXMDrawingDefaults drawingDefaults() const override { return value; }
  void setDrawingDefaults(const VXMDrawingDefaults& d) override {
    // Equal defaults return early, so `writes` counts changes of the stored value and not calls of
    // the setter.
    if (d == value) return;
    value = d;
    ++writes;
  }
  std::string encodedSettings() const override {
    // Stands for settings that cannot be encoded. The update-preferences test expects this text to
    // arrive as the error of the completion, not as an exception at the caller.
    if (failEncoding) throw std::runtime_error("not encodable");
    return encoded;
  }
};

}  // namespace

TEST(PrefsFamily, WebOnlyRequirementsReportOnceAndHandOver) {
  // One requirement per row. Exactly one of `script` and `own` is filled, and the empty one tells
  // the loop which check to skip.
  struct Row {
    std::string key;
    std::function<void(VXMEditorEngine&, VXMDone)> call;
    std::string script;  // the page call a web engine evaluates, else its own answer below
    std::string own;
  };
  const std::vector<Row> rows = {
      {"skia:js_init_probe_a()", [](VXMEditorEngine& e, VXMDone d) { e.js_init_probe_a(d); }, "main.js_init_probe()", ""},
      {"skia:js_zoom_fit_a()", [](VXMEditorEngine& e, VXMDone d) { e.js_zoom_fit_a(d); }, "main.js_zoom_fit()", ""},
      {"skia:js_vxm_debug_a(_:)", [](VXMEditorEngine& e, VXMDone d) { e.js_vxm_debug_a("hi", d); }, "",
       "js_vxm_debug_a hi"},
      {"skia:js_set_host_name_a(_:)", [](VXMEditorEngine& e, VXMDone d) { e.js_set_host_name_a("mac", d); }, "",
       "js_set_host_name_a mac"},
      {"skia:js_set_diagnostics_enabled_a(_:)",
       [](VXMEditorEngine& e, VXMDone d) { e.js_set_diagnostics_enabled_a(true, d); }, "",
       "js_set_diagnostics_enabled_a true"},
      {"skia:js_set_compact_mode_a(_:)", [](VXMEditorEngine& e, VXMDone d) { e.js_set_compact_mode_a(2, d); }, "",
       "js_set_compact_mode_a 2"},
      {"skia:js_set_cursor_uris_a(_:)",
       [](VXMEditorEngine& e, VXMDone d) { e.js_set_cursor_uris_a({{"pen", "data:x"}}, d); }, "",
       R"(js_set_cursor_uris_a {"pen":"data:x"})"},
      {"skia:js_exec_command_a(_:)", [](VXMEditorEngine& e, VXMDone d) { e.js_exec_command_a("copy", d); }, "",
       "js_exec_command_a copy"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // A road without a web engine: the call has nobody to hand over to, yet must still complete,
    // or a caller waiting for it would hang.
    FakeRoad bare;
    // The second round shows that a repeated call completes as well. It also gives the log check
    // below something to catch, since a report per call would leave two lines.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(completed([&](VXMDone d) { row.call(*bare.engine, d); }));
    EXPECT_TRUE(vxm_dead_path_reported(row.key));
    // The count covers the whole log of the run, so a key must not have been reported by an
    // earlier test, or run twice in one process.
    EXPECT_EQ(warn_lines("dead-path: " + row.key), 1) << "once per key and run";
    EXPECT_TRUE(bare.model->commands().empty());

    FakeRoad road(true);
    // With a web engine the same call is forwarded. Each row gets a new road, so the lists
    // compared below hold this one call and nothing from the row before.
    EXPECT_TRUE(completed([&](VXMDone d) { row.call(*road.engine, d); }));
    if (!row.script.empty()) {
      EXPECT_EQ(road.web->scripts, std::vector<std::string>{row.script});
    }
    if (!row.own.empty()) {
      EXPECT_EQ(road.web->own, std::vector<std::string>{row.own});
    }
    // From here the web engine fails. Its error must come back through the completion unchanged,
    // not be swallowed by the dead-path handling.
    road.web->error = "gone";
    EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { row.call(*road.engine, d); })), "gone");
  }
  FakeRoad road(true);
  // Checked apart from the table because this call takes no completion; its effect shows in the
  // web engine's own record and in the reported key.
  road.engine->menu_selected_js("entry-3");
  EXPECT_EQ(road.web->own, std::vector<std::string>{"menu_selected_js entry-3"});
  EXPECT_TRUE(vxm_dead_path_reported("skia:menu_selected_js(_:)"));
}

TEST(PrefsFamily, UpdatePreferencesSendsTheEncodedSettingsToAWebEngine) {
  FakeRoad road(true);
  auto settings = std::make_shared<FakeSettings>();
  road.engine->settings_port = settings;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_update_preferences_a(d); }));
  // The settings travel as Base64 inside a single-quoted script argument. That alphabet has no
  // quotes or backslashes, so no content of the settings can end the string early.
  EXPECT_EQ(road.web->scripts,
            std::vector<std::string>{"main.js_update_preferencesx('" + tolvendi::to_base64(settings->encoded) + "')"});
  settings->failEncoding = true;
  EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { road.engine->js_update_preferences_a(d); })), "not encodable");
  // The one script is that of the successful call above; the failing call stopped before it built
  // another.
  EXPECT_EQ(road.web->scripts.size(), 1u) << "nothing evaluated after an encoding error";
}

TEST(PrefsFamily, NativeRequirements) {
  FakeRoad road(true);
  // No drawing is loaded, and still the two stroke and pattern settings must reach the model, as
  // the command list below shows.
  road.model->master = false;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_scale_strokes_a(false, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_transform_pattern_tiles_a(true, d); }));
  // Completes without leaving a trace: the command list below has no entry for it, and no script
  // is sent.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_pixel_perfect_a(true, d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_native_rulers_a(true, d); }));  // no hook yet
  std::vector<bool> rulers;
  // Installed after the first rulers call. That earlier `true` is not replayed, so the hook sees
  // just the `false` that follows.
  road.engine->onSetNativeRulers = [&](bool on) { rulers.push_back(on); };
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_native_rulers_a(false, d); }));
  EXPECT_EQ(rulers, std::vector<bool>{false});
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_paint_family_a("text", d); }));
  EXPECT_EQ(road.engine->gpu_paint_family, "text");
  // The list is complete and in call order, so it also proves that the pixel-perfect, rulers and
  // paint-family calls send the model no command.
  EXPECT_EQ(road.model->commands(),
            (std::vector<std::string>{"masterSetScaleStrokes [false]", "masterSetTransformPatternTiles [true]"}));
  // A web engine is present but is not asked: these requirements are answered natively, and none
  // of them triggers a sync.
  EXPECT_TRUE(road.web->scripts.empty());
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

TEST(PrefsFamily, CanvasSizeTellsTheStatusBarEvenWhenTheModelDeclines) {
  FakeRoad road;
  // The accepted case: the model gets the size as doubles, the controller is told the new size,
  // and one sync follows.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_canvas_size_a(300, 200, true, d); }));
  EXPECT_EQ(road.model->commands(), std::vector<std::string>{"masterSetResolution [300.0,200.0]"});
  EXPECT_EQ(road.controller->canvas_sizes, (std::vector<std::pair<double, double>>{{300, 200}}));
  EXPECT_EQ(road.controller->sync_steps(), 1);

  // A declined size must still be reported, because the status bar may show something else. The
  // sync count stays at 1, since the drawing did not change.
  road.model->answers["masterSetResolution"] = false;  // the current size
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_canvas_size_a(300, 200, false, d); }));
  EXPECT_EQ(road.controller->canvas_sizes.size(), 2u);
  EXPECT_EQ(road.controller->sync_steps(), 1);

  // NAN is stopped before the model and before the status bar, so both counts stay at 2.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_canvas_size_a(NAN, 200, false, d); }));
  EXPECT_EQ(road.model->count("masterSetResolution"), 2) << "a size that is not finite never reaches the drawing";
  EXPECT_EQ(road.controller->canvas_sizes.size(), 2u);

  // Without a drawing even a valid size is not reported; the call just completes.
  road.model->master = false;  // and no text to rebuild it from
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_canvas_size_a(10, 10, false, d); }));
  EXPECT_EQ(road.controller->canvas_sizes.size(), 2u);
}

// Tool ids are matched whole and with case: "textpara" is a mere prefix of a text tool and "Text"
// differs in case, so both fall to "shape", as do unknown and empty ids.
TEST(PaintFamily, ToolsOfTheTextFamily) {
  for (const char* id : {"text", "textparagraph", "textparagraphskia", "textpath", "textedit", "textpencil"})
    EXPECT_EQ(VXMSkiaEngine::paintFamilyForTool(id), "text") << id;
  for (const char* id : {"textpara", "rect", "select", "", "Text"})
    EXPECT_EQ(VXMSkiaEngine::paintFamilyForTool(id), "shape") << id;
}

TEST(PaintFamily, NormalisedPaintsAndHexOfColours) {
  EXPECT_EQ(VXMSkiaEngine::normalizedPaint(std::nullopt), std::nullopt);
  EXPECT_EQ(VXMSkiaEngine::normalizedPaint("  "), std::nullopt);
  EXPECT_EQ(VXMSkiaEngine::normalizedPaint(" NoNe "), "none");
  EXPECT_EQ(VXMSkiaEngine::normalizedPaint("ff0000"), "#ff0000");
  EXPECT_EQ(VXMSkiaEngine::normalizedPaint(" #00f "), "#00f");
  EXPECT_EQ(VXMSkiaEngine::hexOfColor(VXMColor{1, 0.5, 0, 1}), "FF8000");
  EXPECT_EQ(VXMSkiaEngine::hexOfColor(VXMColor{0.001, 0.999, 1.5, 0}), "00FFFF");
  EXPECT_EQ(VXMSkiaEngine::hexOfColor(std::nullopt), std::nullopt);
  EXPECT_EQ(VXMSkiaEngine::hexOfColor(VXMColor{NAN, 0, 0, 1}), std::nullopt);
}

TEST(PaintFamily, SwitchingFamilyShowsThatFamilysDefaultsOnce) {
  FakeRoad road;
  auto settings = std::make_shared<FakeSettings>();
  // Stored without "#", so the summary also shows that stored paints are normalised before
  // display. No stroke is stored, which makes the engine fall back to the model's.
  settings->value.paint_fill_text = "112233";
  road.engine->settings_port = settings;
  road.engine->setPaintFamily("text");
  // The text edit state is shared by the process, so the engine has to keep it in step with its
  // own `gpu_paint_family`.
  EXPECT_EQ(VXMTextEditState::shared().paint_family(), "text");
  ASSERT_EQ(road.controller->paint_summaries.size(), 1u);
  EXPECT_EQ(road.controller->paint_summaries[0].first, "#112233") << "the stored text fill";
  EXPECT_EQ(road.controller->paint_summaries[0].second, "#000") << "the model's text stroke";
  road.engine->setPaintFamily("text");
  EXPECT_EQ(road.controller->paint_summaries.size(), 1u) << "the same family refreshes nothing";
  // An unknown family name is treated as "shape" and counts as a real switch from "text", hence
  // the second summary.
  road.engine->setPaintFamily("anything");
  EXPECT_EQ(road.engine->gpu_paint_family, "shape");
  EXPECT_EQ(VXMTextEditState::shared().paint_family(), "shape");
  EXPECT_EQ(road.controller->paint_summaries.size(), 2u);

  // With a selection whose paint targets differ, the targets' paint is shown.
  road.model->selection = {"5"};
  // The target "6" is not the selected "5", so the paint comes from the panel JSON and not from
  // the stored fill "112233".
  road.model->answers["masterPaintTargetNids"] = VXMStrings{"6"};
  road.model->panel_json = R"({"has_selection":true,"svg_element":{"attributes":{"fill":"#abc"}}})";
  road.engine->setPaintFamily("text");
  ASSERT_EQ(road.controller->paint_summaries.size(), 3u);
  EXPECT_EQ(road.controller->paint_summaries[2].first, "#abc");
  // The targets still differ here, so this switch adds the fourth summary. Once the targets equal
  // the selection, the switch back to "text" adds none, and the count stays at 4.
  road.engine->setPaintFamily("shape");
  road.model->answers["masterPaintTargetNids"] = VXMStrings{"5"};
  road.engine->setPaintFamily("text");
  EXPECT_EQ(road.controller->paint_summaries.size(), 4u) << "targets equal to the selection: nothing to refresh";
}

TEST(PaintFamily, DefaultsGoToTheModelAndThroughTheSettingsPort) {
  FakeRoad road;
  auto settings = std::make_shared<FakeSettings>();
  road.engine->settings_port = settings;
  // Set directly, not through `setPaintFamily`, so no summary is shown before the paint call under
  // test.
  road.engine->gpu_paint_family = "text";
  road.engine->setCurrentPaint("fill", "#123456", true);
  EXPECT_EQ(settings->value.paint_fill_text, "#123456");
  EXPECT_FALSE(settings->value.paint_fill_shape) << "the shape defaults are left alone";
  EXPECT_EQ(road.model->commands().back(), R"(setCurrentTextPaintFill ["#123456",null])");
  EXPECT_EQ(road.controller->paint_summaries.back(), (std::pair<std::optional<std::string>, std::optional<std::string>>{
                                                         std::string("#123456"), std::nullopt}));
  road.engine->setCurrentPaint("fill", "#123456", false);
  EXPECT_EQ(settings->writes, 1) << "an unchanged value is not saved again";
  // An unknown paint slot and an empty paint are both ignored, not stored as a cleared default.
  road.engine->setCurrentPaint("middle", "#000", false);
  road.engine->setCurrentPaint("stroke", "", false);
  EXPECT_EQ(settings->writes, 1);

  // A negative width, a zero font size and an empty family name are refused before the port and
  // before the model; the stroke width count of 1 further down relies on that.
  road.engine->setDefaultStrokeWidth(-1);
  road.engine->setDefaultFontSize(0);
  road.engine->setDefaultFontFamily("");
  EXPECT_EQ(settings->writes, 1);
  // Stroke width belongs to the shape defaults and the font values to the text defaults, whatever
  // the current family is. It is "text" here.
  road.engine->setDefaultStrokeWidth(2.5);
  road.engine->setDefaultFontFamily("DejaVu Sans");
  road.engine->setDefaultFontSize(14);
  EXPECT_EQ(settings->value.stroke_width_shape, 2.5);
  EXPECT_EQ(settings->value.font_family_text, "DejaVu Sans");
  EXPECT_EQ(settings->value.font_size_text, 14);
  EXPECT_EQ(road.model->count("setCurrentShapeStrokeWidth"), 1);

  // Filled by position, so the order of the fields matters. The values are deliberately raw: "
  // NONE " becomes "none", blank text fill becomes null, and the width -2 and font size 0 send no
  // command at all.
  settings->value = VXMDrawingDefaults{"ff0000", " NONE ", "  ", std::nullopt, -2.0, "Serif", 0.0};
  // Forgets the commands of the setters above, so that the list compared next is what
  // `applyStoredDefaults` sends.
  road.model->calls.clear();
  road.engine->applyStoredDefaults();
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(setCurrentShapePaintFill ["#ff0000","none"])",
                                                              R"(setCurrentTextPaintFill [null,null])",
                                                              R"(setCurrentTextFontFamily ["Serif"])"}));
}

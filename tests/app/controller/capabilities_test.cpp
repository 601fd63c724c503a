// The command capability refresh: the debounce, the order of the engine's
// twelve questions and the canvas's four, defaults for failures and for a
// missing engine or canvas, the reset without a selection, and a selection
// held still costing nothing after its first refresh.
#include "app/controller/palette_models.h"
#include "controller_test_util.h"
#include "engines/panel/selected_panel.h"

namespace ctltest {
namespace {

// Fake engine and fake canvas write the name of each question they are asked into one shared log,
// so the order across the two objects can be compared as a single list. A test sends a selection
// to the controller and moves the test clock past the pause, then reads the answers from
// menuState().caps. The log is reached through this pointer, which CapsFixture sets when built and
// clears when destroyed. Two living CapsFixtures would therefore write into the log of the later
// one.
std::vector<std::string>* g_log = nullptr;
void note(const std::string& what) {
  if (g_log) g_log->push_back(what);
}

// Answers every capability question "yes" and notes it was asked.
class CapsEngine : public VXMEngineDefaults {
 public:
  bool throw_on_blend = false;
  bool fail_outline = false;
  // Set: the colour sync sends the selection back, as the native engine does.
  std::weak_ptr<VXMDocManager> echo_to;

  void js_sync_selection_color_a(VXMDone done) override {
    note("sync_selection_color");
    // The lock gives null unless a test has set echo_to, so by default nothing is sent back. The
    // echoed panel has a tagName that the panel of select() lacks, so the two are not equal as
    // text.
    if (std::shared_ptr<VXMDocManager> c = echo_to.lock())
      c->applySelectedPanel(SVGSelectedPanel::fromJSONText(R"({"has_selection":true,"tagName":"rect"})"));
    vxm_complete(done);
  }
  void js_can_outline_stroke_a(VXMCompletion<bool> done) override {
    note("can_outline_stroke");
    // This failure arrives through the completion, unlike the one in js_blend_caps_a, which is
    // thrown out of the call.
    if (fail_outline) return done(VXMResult<bool>::failure(std::make_exception_ptr(std::runtime_error("web said no"))));
    vxm_complete(done, true);
  }
  void js_can_reset_bounding_box_a(VXMCompletion<bool> done) override { yes("can_reset_bounding_box", done); }
  void js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) override {
    note("pathfinder_operands");
    vxm_complete(done, VXMPathfinderOperands{3, 2, true});
  }
  void js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override {
    note("clip_caps");
    vxm_complete(done, VXMMakeReleaseCaps{true, true});
  }
  void js_blend_caps_a(VXMCompletion<VXMBlendCaps> done) override {
    note("blend_caps");
    // Thrown before done is called, so the refresh gets no completion for this question and can
    // only go on by catching the exception.
    if (throw_on_blend) throw std::runtime_error("blend broke");
    vxm_complete(done, VXMBlendCaps{true, true, 7});
  }
  void js_crop_marks_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override {
    note("crop_marks_caps");
    // Make and release differ on purpose: an answer written to the wrong one of the two fields
    // fails the first test.
    vxm_complete(done, VXMMakeReleaseCaps{true, false});
  }
  void js_can_expand_appearance_a(VXMCompletion<bool> done) override { yes("can_expand_appearance", done); }
  void js_can_flatten_transparency_a(VXMCompletion<bool> done) override { yes("can_flatten_transparency", done); }
  void js_mesh_seed_fill_a(VXMCompletion<std::string> done) override {
    note("mesh_seed_fill");
    vxm_complete(done, std::string("#ff0000"));
  }
  void js_is_area_text_a(VXMCompletion<bool> done) override { yes("is_area_text", done); }
  void js_is_text_on_path_a(VXMCompletion<bool> done) override { yes("is_text_on_path", done); }

 private:
  // The name passed here must match its entry in kEngineOrder letter for letter, since the log is
  // compared with that list.
  static void yes(const char* what, const VXMCompletion<bool>& done) {
    note(what);
    vxm_complete(done, true);
  }
};

class CapsCanvas : public VXMUndoGatedCanvasView {
 public:
  // A test may replace this map. A key left out of it is expected to count as not available, just
  // like a zero in textWrapCaps.
  std::map<std::string, double> threads{{"create", 1}, {"release", 1}, {"remove", 1}};
  std::map<std::string, double> textThreadCaps() const override {
    note("textThreadCaps");
    return threads;
  }
  std::map<std::string, double> textWrapCaps() const override {
    note("textWrapCaps");
    return {{"make", 1}, {"release", 0}};
  }
  bool canFitAreaTextToContent() const override {
    note("canFitAreaTextToContent");
    return true;
  }
  bool canFitHeadline() const override {
    note("canFitHeadline");
    return true;
  }
};

struct CapsFixture : Fixture {
  std::vector<std::string> log;
  std::shared_ptr<CapsEngine> engine = std::make_shared<CapsEngine>();
  std::unique_ptr<CapsCanvas> canvas = std::make_unique<CapsCanvas>();
  CapsFixture() {
    g_log = &log;
    ctl->current_pdf_engine = engine;
    // The controller gets a bare pointer while the fixture keeps ownership, so a test that moves
    // the canvas out must keep it alive itself.
    ctl->main_skia_view = canvas.get();
  }
  // The body runs before the members and the base are destroyed, so a question asked while the
  // controller goes away finds no log instead of a dead one.
  ~CapsFixture() { g_log = nullptr; }
  // Each call counts as a new selection although the text is the same; the held-still test relies
  // on this to get a second refresh.
  void select() { ctl->applySelectedPanel(SVGSelectedPanel::fromJSONText(R"({"has_selection":true})")); }
};

const std::vector<std::string> kEngineOrder = {
    "sync_selection_color", "can_outline_stroke",  "can_reset_bounding_box", "pathfinder_operands",
    "clip_caps",            "blend_caps",          "crop_marks_caps",        "can_expand_appearance",
    "can_flatten_transparency", "mesh_seed_fill",  "is_area_text",           "is_text_on_path"};

TEST(CommandCapabilities, TheRefreshAsksTheEngineInOrderThenTheCanvas) {
  CapsFixture f;
  f.select();
  // Runs the waiting turns without moving the clock, so the empty log shows that the refresh is
  // delayed and not merely queued.
  drain();
  EXPECT_TRUE(f.log.empty()) << "nothing before the pause";
  advance(0.1);
  std::vector<std::string> expected = kEngineOrder;
  // The canvas questions come after all the engine's, with the text wrap question last.
  for (const char* q : {"textThreadCaps", "canFitAreaTextToContent", "canFitHeadline", "textWrapCaps"})
    expected.push_back(q);
  EXPECT_EQ(f.log, expected);
  const VXMCommandCaps& c = f.ctl->menuState().caps;
  EXPECT_TRUE(c.outline_stroke_available && c.reset_bounding_box_available && c.clip_make_available &&
              c.blend_release_available && c.crop_marks_make_available && !c.crop_marks_release_available &&
              c.expand_appearance_available && c.flatten_transparency_available && c.area_type_options_available &&
              c.type_on_path_options_available);
  EXPECT_EQ(c.pathfinder_operand_total, 3);
  EXPECT_EQ(c.pathfinder_operand_boolable, 2);
  EXPECT_EQ(c.blend_selected_steps, 7);
  EXPECT_EQ(c.create_gradient_mesh_seed, "#ff0000");
  EXPECT_TRUE(c.text_thread_remove_available && c.fit_rect_to_text_available && c.fit_headline_available &&
              c.text_wrap_make_available);
  EXPECT_FALSE(c.text_wrap_release_available);
}

TEST(CommandCapabilities, ThreeChangesThirtyMillisecondsApartGiveOneRefresh) {
  CapsFixture f;
  // The changes come at 0, 0.03 and 0.06 seconds and the clock ends at 0.19. Each refresh asks
  // can_outline_stroke once, so its count is the number of refreshes; one per change would give 3.
  for (int i = 0; i < 3; ++i) {
    f.select();
    advance(0.03);
  }
  advance(0.1);
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "can_outline_stroke"), 1);
}

TEST(CommandCapabilities, FailuresAndAThrowGiveTheirDefaultsAndTheRefreshGoesOn) {
  CapsFixture f;
  f.engine->throw_on_blend = true;
  f.engine->fail_outline = true;
  // These fields start with values that are not the defaults, so the checks below prove that a
  // failed question overwrites the old answer: 4 steps must become -1.
  f.ctl->menuState().caps.blend_make_available = true;
  f.ctl->menuState().caps.blend_selected_steps = 4;
  f.ctl->menuState().caps.outline_stroke_available = true;
  f.select();
  advance(0.1);
  EXPECT_FALSE(f.ctl->menuState().caps.blend_make_available || f.ctl->menuState().caps.blend_release_available);
  EXPECT_EQ(f.ctl->menuState().caps.blend_selected_steps, -1);
  EXPECT_FALSE(f.ctl->menuState().caps.outline_stroke_available);
  // crop_marks_caps directly follows blend_caps in the order, so finding it shows that the throw
  // did not end the refresh.
  EXPECT_NE(std::find(f.log.begin(), f.log.end(), "crop_marks_caps"), f.log.end()) << "goes on after the throw";
  EXPECT_TRUE(f.ctl->menuState().caps.area_type_options_available);
}

TEST(CommandCapabilities, NoEngineOrNoCanvasWriteTheDefaults) {
  CapsFixture f;
  f.ctl->menuState().caps.outline_stroke_available = true;
  f.ctl->menuState().caps.text_thread_create_available = true;
  // Both controllers run on the same test clock, but f has had no selection yet, so the first
  // advance refreshes only this one.
  Fixture webview;
  webview.ctl->setCurrentSkiaEngine(nullptr);  // a controller with no engine at all
  webview.ctl->menuState().caps = f.ctl->menuState().caps;
  webview.ctl->main_skia_view = f.canvas.get();
  webview.ctl->applySelectedPanel(SVGSelectedPanel::fromJSONText(R"({"has_selection":true})"));
  advance(0.1);
  EXPECT_FALSE(webview.ctl->menuState().caps.outline_stroke_available);
  EXPECT_EQ(webview.ctl->menuState().caps.blend_selected_steps, -1);
  EXPECT_TRUE(webview.ctl->menuState().caps.text_thread_create_available) << "the canvas still answers";
  EXPECT_EQ(webview.ctl->menuState().capability_engine_queries, 0);

  // With release and remove missing from the map, the refresh has to write false for them.
  f.canvas->threads = {{"create", 1}};
  f.select();
  advance(0.1);
  EXPECT_TRUE(f.ctl->menuState().caps.text_thread_create_available);
  EXPECT_FALSE(f.ctl->menuState().caps.text_thread_release_available ||
               f.ctl->menuState().caps.text_thread_remove_available);
  // The engine stays in place here; only the canvas fields, some of them true from the refresh
  // before, must fall back.
  f.ctl->main_skia_view = nullptr;
  f.select();
  advance(0.1);
  EXPECT_FALSE(f.ctl->menuState().caps.text_thread_create_available ||
               f.ctl->menuState().caps.fit_rect_to_text_available || f.ctl->menuState().caps.fit_headline_available ||
               f.ctl->menuState().caps.text_wrap_make_available);
}

TEST(CommandCapabilities, ClearingTheSelectionResetsAtOnceButKeepsThreeFields) {
  CapsFixture f;
  f.select();
  advance(0.1);
  ASSERT_TRUE(f.ctl->menuState().caps.outline_stroke_available);
  f.log.clear();
  // No queue turn runs between this call and the checks, so the reset has to happen inside the
  // call.
  f.ctl->applySelectedPanel(nullptr);
  // A reference into the controller's state, so the last check sees the crop marks answer that
  // arrives after the drain.
  const VXMCommandCaps& c = f.ctl->menuState().caps;
  EXPECT_FALSE(c.outline_stroke_available || c.clip_make_available || c.crop_marks_make_available ||
               c.text_wrap_make_available || c.area_type_options_available);
  EXPECT_EQ(c.blend_selected_steps, -1);
  EXPECT_TRUE(c.create_gradient_mesh_seed.empty());
  EXPECT_TRUE(c.pathfinder_operand_expanded && c.expand_appearance_available && c.flatten_transparency_available);
  // The crop marks come back from the engine a moment later.
  drain();
  // The clock has not moved, so this question does not wait for the pause, and it is the only one
  // asked.
  EXPECT_EQ(f.log, std::vector<std::string>{"crop_marks_caps"});
  EXPECT_TRUE(c.crop_marks_make_available);
}

TEST(CommandCapabilities, ASelectionHeldStillMakesNoQueriesAfterItsFirstRefresh) {
  CapsFixture f;
  // The echo comes from within the refresh itself. Were it taken for a new selection, each refresh
  // would start the next one without end.
  f.engine->echo_to = f.ctl;  // the colour sync sends the selection back
  f.select();
  advance(0.1);
  const int64_t first = f.ctl->menuState().capability_engine_queries;
  // One for each entry of kEngineOrder, the colour sync included; the canvas's four are not
  // counted.
  EXPECT_EQ(first, 12);
  // One second in ten steps, each draining the queue, so a chain of refreshes would have time to
  // show.
  for (int i = 0; i < 10; ++i) advance(0.1);
  EXPECT_EQ(f.ctl->menuState().capability_engine_queries, first);
  // A real change of selection still refreshes.
  f.select();
  advance(0.1);
  EXPECT_EQ(f.ctl->menuState().capability_engine_queries, 2 * first);
}

TEST(CommandCapabilities, ARefreshThatOutlivesItsControllerWritesNothing) {
  auto f = std::make_unique<CapsFixture>();
  f->select();
  // The log lives inside the fixture, so the fixture may only be destroyed after the check on it.
  std::vector<std::string>& log = f->log;
  std::shared_ptr<CapsEngine> engine = f->engine;
  std::unique_ptr<CapsCanvas> canvas = std::move(f->canvas);
  // The refresh is still waiting in the queue at this point. Engine and canvas are held by the
  // locals above, so a question asked by it would still reach the log.
  f->ctl.reset();
  advance(0.1);
  EXPECT_TRUE(log.empty());
  f.reset();
}

}  // namespace
}  // namespace ctltest

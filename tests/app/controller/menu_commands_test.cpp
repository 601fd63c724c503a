// The controller's menu commands against an engine that records what it is
// asked: one engine operation per command, blend steps, refusal alerts,
// Join and the arrange routes, the canvas's path and text commands, view
// commands, the pathfinder and Expand Appearance, placing and tracing files,
// signing spots, the state queries and the text command routing.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "app/controller/menu_services.h"
#include "app/controller/pdf_page_picker.h"
#include "app/window/pages_sidebar_state.h"
#include "app/controller/placed_image_data.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/image_trace_view.h"
#include "app/menus/responder.h"
#include "app/window/ruler_container.h"
#include "controller_test_util.h"
#include "pdf/pdf_test_util.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/skia_model.h"
#include "gfx/codec.h"
#include "platform/tolvendi/text.h"

namespace {

namespace fs = std::filesystem;

// A signature library of files (name, seconds added) in a folder, behind the
// controller's hooks for the scope's life; its last-used file and the walk's
// answers are recorded.
struct MenuLibrary {
  using Entry = std::pair<std::string, double>;
  fs::path folder;
  std::vector<Entry> entries;
  std::string lastUsed;
  std::vector<std::string> walkHeard;
  // Held weakly, so a watch lasts just as long as the token that `watch` handed out. Once the
  // holder drops the token, `lock()` yields null in `set` and that callback is skipped, which is
  // how a test can see that a watch has ended.
  std::vector<std::weak_ptr<std::function<void()>>> watchers;
  // Both copies are taken by member initialisers, which run before the constructor body overwrites
  // the hooks. Taking them in the body after the first assignment would save this object's own
  // lambdas, and the destructor would then leave hooks pointing at a dead object.
  vxm_menu_services::SignatureLibrary savedLibrary = vxm_menu_services::signatureLibrary();
  vxm_menu_services::SignWalk savedWalk = vxm_menu_services::signWalk();
  // The installed lambdas capture `this`, so the object has to stay where it was built for as long
  // as the hooks are in place. It is therefore used as a named local or a member, and the files it
  // lists don't need to exist on disk: names and dates are all it works with.
  MenuLibrary(fs::path dir, std::vector<Entry> items) : folder(std::move(dir)), entries(std::move(items)) {
    vxm_menu_services::SignatureLibrary& l = vxm_menu_services::signatureLibrary();
    l.isLibraryFile = [this](const std::string& path) { return find(path) != nullptr; };
    l.renderedBytes = [](const std::string&) { return std::optional<std::string>(); };
    l.markLastUsed = [this](const std::string& path) { lastUsed = fs::path(path).filename().string(); };
    l.count = [this] { return entries.size(); };
    l.newestFile = [this]() -> std::optional<std::string> {
      if (entries.empty()) return std::nullopt;
      const Entry* newest = &entries.front();
      // The strict comparison in this loop keeps the earlier entry on a tie. With old.png at 10,
      // newer.png at 20 and same.png at 20, the pointer moves to newer.png and stays there. An
      // empty list has already returned no value, so `front()` is valid.
      for (const Entry& e : entries)
        if (e.second > newest->second) newest = &e;
      return (folder / newest->first).string();
    };
    // The callback is moved into a shared object whose sole strong reference goes back to the
    // caller as an opaque token. The list here keeps a weak reference, so dropping the token both
    // ends the watch and frees the callback.
    l.watch = [this](std::function<void()> onChange) -> std::shared_ptr<void> {
      auto w = std::make_shared<std::function<void()>>(std::move(onChange));
      watchers.push_back(w);
      return w;
    };
    vxm_menu_services::SignWalk& walk = vxm_menu_services::signWalk();
    walk.choiceMade = [this](bool placed) { walkHeard.push_back(placed ? "made 1" : "made 0"); };
    walk.choiceCancelled = [this] { walkHeard.push_back("cancelled"); };
  }
  ~MenuLibrary() {
    vxm_menu_services::signatureLibrary() = savedLibrary;
    vxm_menu_services::signWalk() = savedWalk;
  }
  // Compares the whole path and not just the file name, so a file of the same name in another
  // folder doesn't count as a library file. Returns a pointer into `entries`, which the next `set`
  // invalidates.
  const Entry* find(const std::string& path) const {
    for (const Entry& e : entries)
      if (fs::path(path) == folder / e.first) return &e;
    return nullptr;
  }
  void set(std::vector<Entry> items) {
    // The new list must be in place before the watchers run, because a watcher may ask `count` or
    // `newestFile` straight away and has to see the new entries.
    entries = std::move(items);
    // Walks a copy of the list because a callback may register another watch, and the `push_back`
    // would invalidate iterators into the original. The locked pointer also keeps a callback alive
    // while it runs, even if it drops its own token.
    for (const auto& weak : std::vector(watchers))
      if (auto w = weak.lock()) (*w)();
  }
};


using ctltest::drain;
using ctltest::Fixture;

// ---- the recording engine -----------------------------------------------------------------------

class MenuEngine : public ctltest::RecordingEngine {
 public:
  std::vector<std::string> calls;
  bool fail = false;  // every operation reports a failure
  // These defaults stand for success: a count above zero or true raises no alert. Tests set them
  // to 0 or false to play a refusal, which is a normal answer and takes a different path from
  // `fail`, where the completion receives an exception.
  int64_t blend_answer = 3, release_answer = 1, expand_answer = 2;
  bool crop_answer = true, can_expand = true;
  VXMPathfinderOperands operands{2, 2, false};

  // The value type is separate from the completion's type so that callers can pass a plain literal
  // or field; `T(value)` converts it. The early return on failure means a completion is answered
  // once, either with the exception or with the value.
  template <class T, class V>
  void answer(const VXMCompletion<T>& done, V value) {
    if (fail) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("engine failed")));
    vxm_complete(done, T(value));
  }
  void answer(const VXMDone& done) {
    if (fail) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("engine failed")));
    vxm_complete(done);
  }
// The stringised name is what lands in `calls`, so a recorded entry is exactly the name of the
// overridden method. `override` makes the build fail if an operation is renamed in the interface,
// instead of leaving a stub that nothing calls.
#define RECORD0(op) \
  void op(VXMDone done) override { calls.push_back(#op); answer(done); }
  RECORD0(js_hide_selection_a)
  RECORD0(js_show_all_a)
  RECORD0(js_lock_selection_a)
  RECORD0(js_unlock_all_a)
  RECORD0(js_path_join_a)
  RECORD0(js_compound_make_a)
  RECORD0(js_compound_release_a)
  RECORD0(js_clip_make_a)
  RECORD0(js_clip_release_a)
  RECORD0(js_move_to_front_a)
  RECORD0(js_move_up_a)
  RECORD0(js_move_down_a)
  RECORD0(js_move_to_back_a)
  RECORD0(js_reset_bounding_box_a)
#undef RECORD0
  void js_paste_in_a(const std::string& place, VXMDone done) override {
    calls.push_back("js_paste_in_a " + place);
    answer(done);
  }
  void js_group_a(VXMCompletion<bool> done) override { calls.push_back("js_group_a"), answer(done, true); }
  void js_ungroup_a(VXMCompletion<bool> done) override { calls.push_back("js_ungroup_a"), answer(done, true); }
  void js_convert_to_path_a(VXMCompletion<bool> done) override {
    calls.push_back("js_convert_to_path_a"), answer(done, true);
  }
  void js_blend_make_a(int64_t steps, VXMCompletion<int64_t> done) override {
    calls.push_back("js_blend_make_a " + std::to_string(steps));
    answer(done, blend_answer);
  }
  void js_blend_release_a(VXMCompletion<int64_t> done) override {
    calls.push_back("js_blend_release_a");
    answer(done, release_answer);
  }
  void js_crop_marks_make_a(VXMCompletion<bool> done) override {
    calls.push_back("js_crop_marks_make_a");
    answer(done, crop_answer);
  }
  void js_crop_marks_release_a(VXMCompletion<bool> done) override {
    calls.push_back("js_crop_marks_release_a");
    answer(done, crop_answer);
  }
  // The reply is fixed at make available, release not available, whatever `crop_answer` says. A
  // test can therefore tell that the menu flags came from this query and not from the result of
  // the command before it.
  void js_crop_marks_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override {
    calls.push_back("js_crop_marks_caps_a");
    answer(done, VXMMakeReleaseCaps{true, false});
  }
  void js_pathfinder_a(const std::string& op, VXMDone done) override {
    calls.push_back("js_pathfinder_a " + op);
    answer(done);
  }
  void js_pathfinder_ex_a(const std::string& op, VXMDone done) override {
    calls.push_back("js_pathfinder_ex_a " + op);
    answer(done);
  }
  void js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) override {
    calls.push_back("js_pathfinder_operands_a");
    answer(done, operands);
  }
  void js_expand_appearance_a(VXMCompletion<int64_t> done) override {
    calls.push_back("js_expand_appearance_a");
    answer(done, expand_answer);
  }
  void js_can_expand_appearance_a(VXMCompletion<bool> done) override {
    calls.push_back("js_can_expand_appearance_a");
    answer(done, can_expand);
  }
  void js_import_svg_a(const std::string& svg, VXMDone done) override {
    calls.push_back("js_import_svg_a " + svg);
    answer(done);
  }
  // The log line carries just the name; the full structure is kept in `placed`, where a test can
  // check link, size and centre one by one.
  void js_place_image_element_a(const VXMPlacedImage& image, VXMDone done) override {
    placed.push_back(image);
    calls.push_back("js_place_image_element_a");
    answer(done);
  }
  // The image text is long, so it goes to `traced` and the log line holds the trace mode alone. A
  // second trace overwrites `traced`, while `calls` keeps an entry for both.
  void js_trace_image_a(const std::string& image, const VXMTraceOptions& options, VXMDone done) override {
    traced = image;
    calls.push_back("js_trace_image_a " + options.mode);
    answer(done);
  }
  void js_set_native_rulers_a(bool shown, VXMDone done) override {
    calls.push_back(std::string("js_set_native_rulers_a ") + (shown ? "1" : "0"));
    answer(done);
  }
  void js_set_pixel_perfect_a(bool on, VXMDone done) override {
    calls.push_back(std::string("js_set_pixel_perfect_a ") + (on ? "1" : "0"));
    answer(done);
  }
  std::vector<VXMPlacedImage> placed;
  std::string traced;
};

// A controller whose active engine is the recording engine.
struct MenuFixture : Fixture {
  std::shared_ptr<MenuEngine> engine = std::make_shared<MenuEngine>();
  // Replaces the active engine after the base fixture has built the controller. The fixture keeps
  // its own shared pointer, so `calls` can still be read after a test swaps the controller's
  // engine or destroys the controller.
  MenuFixture() { ctl->current_pdf_engine = engine; }
  // Runs the action as a menu item would send it (with the item's represented object).
  void send(const std::string& action, const QVariant& represented = {}) {
    QAction item;
    item.setData(represented);
    ASSERT_TRUE(VXMDocManager::answersMenuAction(action)) << action;
    ASSERT_TRUE(ctl->performMenuAction(action, &item)) << action;
    drain();
  }
};

// A canvas that answers the menus' canvas calls as the fields say and records them.
class MenuCanvas : public VXMUndoGatedCanvasView {
 public:
  std::vector<std::string> calls;
  // With `join_applies` false the canvas declines Join and the controller goes on to the engine.
  // The other two default to true, so a test has to switch them off to see a capability withdrawn
  // or a case change with no effect.
  bool join_applies = false, can_fit = true, case_changes = true;
  // Left empty by default, which the controller reads as no capability at all: a missing key
  // counts the same as a zero value.
  std::map<std::string, double> wrap, thread;

  bool pathEditJoinSelectedAnchors() override {
    calls.push_back("join");
    return join_applies;
  }
  bool pathEditReorientSubpath() override { return calls.push_back("reorient"), true; }
  bool fitAreaTextToContent() override { return calls.push_back("fit"), true; }
  bool fitHeadline() override { return calls.push_back("headline"), true; }
  // The const queries leave no trace in `calls`, so the lists compared in the tests hold commands
  // alone and don't depend on how often the controller asks for capabilities.
  bool canFitAreaTextToContent() const override { return can_fit; }
  bool canFitHeadline() const override { return can_fit; }
  bool textWrapMake() override { return calls.push_back("wrap make"), true; }
  bool textWrapRelease() override { return calls.push_back("wrap release"), true; }
  std::map<std::string, double> textWrapCaps() const override { return wrap; }
  std::map<std::string, double> textThreadCaps() const override { return thread; }
  bool textEditInsertString(const std::string& text) override { return calls.push_back("insert " + text), true; }
  bool menuSelectAll() override { return calls.push_back("select all"), true; }
  // The operation arrives as the item's data and not as an argument, so the controller has to
  // supply an item carrying a string such as "obj_front"; an item without data would be logged as
  // "object " with nothing after it.
  bool vxm_pdfObjectCommand(QAction* item) override {
    calls.push_back("object " + item->data().toString().toStdString());
    return true;
  }
  bool textEditChangeCase(const std::string& mode) override {
    calls.push_back("case " + mode);
    return case_changes;
  }
  void clearPdfSigSpotArm() override { calls.push_back("clear arm"); }
  int zoom_outs = 0;
  void zoomOutStep() override { ++zoom_outs; }
  // World coordinates are cut to whole numbers for the log, so tests use rectangles whose centre
  // is a whole number: (20, 840) becomes "select at 20,840".
  bool selectPdfObjectAtWorldX(double x, double y) override {
    calls.push_back("select at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    return true;
  }
};

// A PDF model with a scene selection, page frames and a grid.
class MenuPdfModel : public ctltest::FakePdfModel {
 public:
  int64_t scene_selection = 0, grid_columns = 0;
  // Minus one stands for no caret. Zero is a real caret position in front of the first character,
  // and a test relies on the two being told apart.
  int caret = -1;
  bool text_selection = false;
  std::vector<std::map<std::string, double>> pages;
  int64_t sceneSelectionCount() const override { return scene_selection; }
  int textCaretIndex() const override { return caret; }
  bool hasTextSelection() const override { return text_selection; }
  std::vector<std::map<std::string, double>> pageChromeList() const override { return pages; }
  int64_t organizeGridColumns() const override { return grid_columns; }
};

// ---- one engine operation per command ---------------------------------------------------------------------

TEST(MenuCommands, EachCommandAsksTheActiveEngineOnceWithItsArgument) {
  struct Case {
    const char* action;
    QVariant represented;
    std::vector<std::string> calls;
  };
  // The expected lists are compared whole, so an extra, missing or reordered call fails. Crop
  // marks, Expand Appearance and the pathfinder are followed by a second entry, the query that
  // brings their menu flags up to date. A pathfinder item whose represented object is absent or a
  // number reaches no engine operation and raises no alert.
  const std::vector<Case> cases = {
      {"x_paste_in_front", {}, {"js_paste_in_a front"}},
      {"x_paste_in_back", {}, {"js_paste_in_a back"}},
      {"x_hide_selection", {}, {"js_hide_selection_a"}},
      {"x_show_all", {}, {"js_show_all_a"}},
      {"x_lock_selection", {}, {"js_lock_selection_a"}},
      {"x_unlock_all", {}, {"js_unlock_all_a"}},
      {"x_object_join", {}, {"js_path_join_a"}},
      {"x_compound_make", {}, {"js_compound_make_a"}},
      {"x_compound_release", {}, {"js_compound_release_a"}},
      {"x_mask_make", {}, {"js_clip_make_a"}},
      {"x_mask_release", {}, {"js_clip_release_a"}},
      {"x_group", {}, {"js_group_a"}},
      {"x_ungroup", {}, {"js_ungroup_a"}},
      {"x_convert_to_path", {}, {"js_convert_to_path_a"}},
      {"x_blend_make", {}, {"js_blend_make_a 8"}},
      {"x_blend_release", {}, {"js_blend_release_a"}},
      {"x_crop_marks_make", {}, {"js_crop_marks_make_a", "js_crop_marks_caps_a"}},
      {"x_crop_marks_release", {}, {"js_crop_marks_release_a", "js_crop_marks_caps_a"}},
      {"x_reset_bounding_box", {}, {"js_reset_bounding_box_a"}},
      {"x_expand_appearance", {}, {"js_expand_appearance_a", "js_can_expand_appearance_a"}},
      {"x_pathfinder:", QString("unite"), {"js_pathfinder_a unite", "js_pathfinder_operands_a"}},
      {"x_pathfinder:", QVariant(), {}},
      {"x_pathfinder:", QVariant(3), {}},
      {"x_bring_to_front", {}, {"js_move_to_front_a"}},
      {"x_bring_forward", {}, {"js_move_up_a"}},
      {"x_send_backward", {}, {"js_move_down_a"}},
      {"x_send_to_back", {}, {"js_move_to_back_a"}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps one command's calls, alerts and flags from leaking into
    // the next comparison.
    MenuFixture f;
    f.send(c.action, c.represented);
    EXPECT_EQ(f.engine->calls, c.calls) << c.action;
    EXPECT_TRUE(f.vc->errors.empty()) << c.action;
  }
}

TEST(MenuCommands, VisibilityCommandsRefreshTheLayersPaletteEvenWithoutAnEngineAnswer) {
  MenuFixture f;
  // Works with a difference from the starting count, so refreshes made while the controller was
  // built don't matter. After the command the refresh is merely pending; it runs once the clock
  // has moved 0.2 seconds, and the count then rises by exactly one.
  const int64_t before = f.ctl->panelState().svg_layers_vm.refreshes();
  f.send("x_hide_selection");
  EXPECT_TRUE(f.ctl->panelState().svg_layers_vm.refreshPending());
  ctltest::advance(0.2);
  EXPECT_EQ(f.ctl->panelState().svg_layers_vm.refreshes(), before + 1);
  // A failed operation skips the refresh.
  f.engine->fail = true;
  f.send("x_lock_selection");
  EXPECT_FALSE(f.ctl->panelState().svg_layers_vm.refreshPending());
}

TEST(MenuCommands, BlendStepsFromTheUserDefaults) {
  struct Case {
    std::optional<int64_t> stored;
    int64_t steps;
  };
  // Unset, 0 and negative values all fall back to 8 steps, and larger values are capped at 256.
  // The pairs 1 to 1 and 256 to 256 pin both ends of the accepted range, and 300 to 256 shows the
  // cap.
  for (const Case& c : std::vector<Case>{{std::nullopt, 8}, {0, 8}, {-1, 8}, {1, 1}, {256, 256}, {300, 256}}) {
    MenuFixture f;
    if (c.stored) f.defaults.set_integer("vxm_blend_steps", *c.stored);
    f.send("x_blend_make");
    EXPECT_EQ(f.engine->calls, std::vector<std::string>{"js_blend_make_a " + std::to_string(c.steps)})
        << (c.stored ? std::to_string(*c.stored) : "unset");
  }
}

TEST(MenuCommands, ARefusalShowsItsAlertOnceAndCropMarksRefreshAfterIt) {
  struct Case {
    const char* action;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"x_blend_make", "Blend: select at least two shapes or paths to blend between."},
      {"x_blend_release", "Release Blend: select a blend to release."},
      {"x_crop_marks_make", "Crop Marks: select the artwork the marks should frame."},
      {"x_crop_marks_release", "Release Crop Marks: this document has no crop marks."},
      {"x_expand_appearance",
       "Expand Appearance: the selection has no expandable appearance (a live drop shadow or other filter effect)."},
  };
  for (const Case& c : cases) {
    MenuFixture f;
    // Zero or false from the engine means that there was nothing to act on. That is a refusal and
    // raises the command's alert, unlike an engine failure, which is silent.
    f.engine->blend_answer = f.engine->release_answer = f.engine->expand_answer = 0;
    f.engine->crop_answer = false;
    f.engine->can_expand = false;
    // Set to true beforehand so that finding it false later proves the follow-up query ran and
    // stored its answer.
    f.ctl->menuState().caps.expand_appearance_available = true;
    f.send(c.action);
    EXPECT_EQ(f.vc->errors, std::vector<std::string>{c.text}) << c.action;
    if (std::string(c.action).find("crop") != std::string::npos) {
      // The last call being the capability query shows that a refusal doesn't cut the sequence
      // short. The flags then hold the stub's reply, make true and release false, although the
      // command itself answered false.
      EXPECT_EQ(f.engine->calls.back(), "js_crop_marks_caps_a") << "refreshed after the alert";
      EXPECT_TRUE(f.ctl->menuState().caps.crop_marks_make_available);
      EXPECT_FALSE(f.ctl->menuState().caps.crop_marks_release_available);
    }
    if (std::string(c.action) == "x_expand_appearance") {
      EXPECT_FALSE(f.ctl->menuState().caps.expand_appearance_available);
    }

    // Without a view controller the alert is skipped; a failure shows nothing and refreshes nothing.
    MenuFixture quiet;
    // Detaches the view controller from the controller while the fixture still owns it. The
    // refusal then has nowhere to show its alert, and the command must run through to its end all
    // the same.
    quiet.ctl->current_vc.reset();
    quiet.engine->blend_answer = quiet.engine->release_answer = quiet.engine->expand_answer = 0;
    quiet.engine->crop_answer = false;
    quiet.send(c.action);
    MenuFixture failing;
    failing.engine->fail = true;
    failing.send(c.action);
    EXPECT_TRUE(failing.vc->errors.empty()) << c.action;
    // The single call is the operation itself. After an exception the capability queries for crop
    // marks and Expand Appearance are left out, in contrast to a refusal, where they still follow.
    EXPECT_EQ(failing.engine->calls.size(), 1u) << c.action << ": no follow-up after a failure";
  }
}

TEST(MenuCommands, OnADrawingTheNativeEngineRefusesWhatItDoesNotBuildYet) {
  // Blends and crop marks answer the interface's defaults on drawings for now:
  // their alerts show, and the drawing is unchanged.
  Fixture f;
  // Uses the plain fixture, so the controller's own native engine is at work here and not the
  // recording one. The drawing has to be booted first, since the comparison needs a serialised
  // master from before the commands.
  std::shared_ptr<VXMSkiaEngine> engine = f.ctl->current_skia_engine();
  ASSERT_TRUE(engine->bootMaster(VXMDocManager::legacySVGTemplate(200, 100)));
  const std::optional<std::string> before = engine->skia_model()->serializeMaster();
  // Both commands are started before the single drain, so the expected list also fixes the order
  // of the alerts: they appear in the order in which the commands were given.
  f.ctl->x_blend_make();
  f.ctl->x_crop_marks_release();
  drain();
  EXPECT_EQ(f.vc->errors, (std::vector<std::string>{"Blend: select at least two shapes or paths to blend between.",
                                                    "Release Crop Marks: this document has no crop marks."}));
  EXPECT_EQ(engine->skia_model()->serializeMaster(), before);
}

TEST(MenuCommands, ExpandAppearanceWithoutAViewControllerStillUpdatesTheFlag) {
  MenuFixture f;
  // With the alert skipped, the one visible effect left is the flag. It starts as true and the
  // engine answers false, so a controller that returned early for lack of a view controller would
  // leave it true and fail here.
  f.ctl->current_vc.reset();
  f.engine->expand_answer = 0;
  f.engine->can_expand = false;
  f.ctl->menuState().caps.expand_appearance_available = true;
  f.send("x_expand_appearance");
  EXPECT_FALSE(f.ctl->menuState().caps.expand_appearance_available);
}

TEST(MenuCommands, ACommandOfAClosedDocumentDoesNothing) {
  MenuFixture f;
  // A zero answer would raise an alert if the blend task got as far as the engine, so both the
  // call list and the error list would reveal a task that outlived its document.
  f.engine->blend_answer = 0;
  std::shared_ptr<MenuEngine> engine = f.engine;
  // The commands are called directly and not through `send`, because `send` drains the queue and
  // the tasks would be finished before the controller could be destroyed.
  f.ctl->x_blend_make();
  f.ctl->x_group();
  f.ctl.reset();  // the window closed before the tasks ran
  drain();
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_TRUE(f.vc->errors.empty());
}

TEST(MenuCommands, TheEngineIsChosenWhenTheTaskRuns) {
  MenuFixture f;
  // The command just queues its task here. Swapping the engine before the drain shows that the
  // task looks the engine up when it runs, so work follows the engine that is current by then and
  // not the one at the time of the click.
  f.ctl->x_group();
  auto later = std::make_shared<MenuEngine>();
  f.ctl->current_pdf_engine = later;
  drain();
  EXPECT_TRUE(f.engine->calls.empty());
  EXPECT_EQ(later->calls, std::vector<std::string>{"js_group_a"});
}

// ---- Join, arrange routes, canvas commands -------------------------------------------------------------------

TEST(MenuCommands, JoinIsTakenByTheCanvasFirst) {
  // The canvas is asked in both rounds, and its Boolean answer decides the rest: true means the
  // join was done on the path being edited and the engine stays idle, false passes the command on
  // to the engine.
  for (bool applies : {true, false}) {
    MenuFixture f;
    MenuCanvas canvas;
    canvas.join_applies = applies;
    f.ctl->main_skia_view = &canvas;
    f.send("x_object_join");
    EXPECT_EQ(canvas.calls, std::vector<std::string>{"join"});
    EXPECT_EQ(f.engine->calls, applies ? std::vector<std::string>{} : std::vector<std::string>{"js_path_join_a"});
  }
}

TEST(MenuCommands, ArrangeRoutesAPickedPdfObjectToTheCanvas) {
  struct Case {
    bool pdf, pick, canvas;
    int64_t sceneSelection;
    bool toCanvas;
  };
  // The canvas gets the command when four things hold together: a PDF model, a picked object, a
  // canvas and an empty scene selection. The rows after the first each break one of the four, and
  // the engine must then receive the ordinary arrange operation.
  const std::vector<Case> cases = {
      {true, true, true, 0, true},    // a picked object, nothing selected in the scene
      {true, true, true, 1, false},   // the scene selection wins
      {true, false, true, 0, false},  // nothing picked
      {true, true, false, 0, false},  // no canvas: the engine
      {false, true, true, 0, false},  // a drawing: always the engine
  };
  for (const Case& c : cases) {
    MenuFixture f;
    MenuCanvas canvas;
    auto model = std::make_shared<MenuPdfModel>();
    model->scene_selection = c.sceneSelection;
    if (c.pdf) f.ctl->pdf_model = model;
    if (c.pick) f.ctl->pdfToolState().pdf_object_pick = QVariantMap{{"id", "7 0 R"}};
    if (c.canvas) f.ctl->main_skia_view = &canvas;
    // Two commands are sent so that the mapping is checked as well as the route: front and back
    // become "obj_front" and "obj_back" on the canvas, or the matching move operations on the
    // engine.
    f.send("x_bring_to_front");
    f.send("x_send_to_back");
    if (c.toCanvas) {
      EXPECT_EQ(canvas.calls, (std::vector<std::string>{"object obj_front", "object obj_back"}));
      EXPECT_TRUE(f.engine->calls.empty());
    } else {
      EXPECT_TRUE(canvas.calls.empty());
      EXPECT_EQ(f.engine->calls, (std::vector<std::string>{"js_move_to_front_a", "js_move_to_back_a"}));
    }
  }
}

TEST(MenuCommands, CanvasCommandsAndTheirCapabilityFields) {
  // One fixture serves the entire test, so the steps build on each other: flags set by an earlier
  // step are the starting point of a later one, and the call list near the end covers everything
  // sent up to that point.
  MenuFixture f;
  MenuCanvas canvas;
  f.ctl->main_skia_view = &canvas;
  // Text wrap: an empty answer clears both; only "make" leaves release false.
  f.ctl->menuState().caps.text_wrap_make_available = f.ctl->menuState().caps.text_wrap_release_available = true;
  f.send("x_type_wrap_make");
  EXPECT_FALSE(f.ctl->menuState().caps.text_wrap_make_available || f.ctl->menuState().caps.text_wrap_release_available);
  canvas.wrap = {{"make", 1}};
  f.send("x_type_wrap_release");
  EXPECT_TRUE(f.ctl->menuState().caps.text_wrap_make_available);
  EXPECT_FALSE(f.ctl->menuState().caps.text_wrap_release_available);
  // Covers both ways of being unavailable: "remove" is present with the value 0 and "release" is
  // missing. Both must read as false, while 1 for "create" reads as true.
  canvas.thread = {{"create", 1}, {"remove", 0}};
  f.ctl->refreshTextThreadCaps();
  EXPECT_TRUE(f.ctl->menuState().caps.text_thread_create_available);
  EXPECT_FALSE(f.ctl->menuState().caps.text_thread_release_available ||
               f.ctl->menuState().caps.text_thread_remove_available);
  // Fitting always asks the canvas, then stores its answer.
  canvas.can_fit = false;
  f.ctl->menuState().caps.fit_rect_to_text_available = true;
  f.send("x_fit_rect_to_text");
  f.send("x_type_fit_headline");
  EXPECT_FALSE(f.ctl->menuState().caps.fit_rect_to_text_available || f.ctl->menuState().caps.fit_headline_available);
  // Special characters: only a non-empty text.
  f.send("x_insert_special_char:", QString("§"));
  f.send("x_insert_special_char:", QString(""));
  f.send("x_insert_special_char:", QVariant(12));
  f.send("x_reorient_path");
  f.send("x_select_all");
  // "fit" and "headline" are listed although the canvas said neither could fit, so the command
  // isn't blocked by the capability. Of the three special character items just "§" appears: the
  // empty text and the number 12 were dropped before reaching the canvas.
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"wrap make", "wrap release", "fit", "headline", "insert §",
                                                    "reorient", "select all"}));
  EXPECT_TRUE(f.engine->calls.empty());

  // Without a canvas: refreshes keep their values, fits store false.
  f.ctl->main_skia_view = nullptr;
  // The detached canvas would now answer true, so the false found below must come from there being
  // no canvas and not from its reply. The wrap flag, by contrast, still holds the true stored
  // while the canvas was attached.
  canvas.can_fit = true;
  f.ctl->menuState().caps.fit_headline_available = true;
  f.send("x_type_wrap_make");
  EXPECT_TRUE(f.ctl->menuState().caps.text_wrap_make_available);
  f.send("x_type_fit_headline");
  EXPECT_FALSE(f.ctl->menuState().caps.fit_headline_available);
}

TEST(MenuCommands, AFontSizeItemWithoutASizeLeavesTheDelegateAlone) {
  MenuFixture f;
  // Confirms that no delegate is bound at the start; without this the later null check could not
  // show that the two unusable items left it alone.
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), nullptr);
  f.send("x_set_font_size_menu:", QVariant());
  // The text "12" is not converted to a size. An item has to carry a number, as the QVariant(12)
  // below does, before the info panel is bound to the active engine.
  f.send("x_set_font_size_menu:", QString("12"));
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), nullptr);
  f.send("x_set_font_size_menu:", QVariant(12));
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), f.engine);
}

// ---- view commands ---------------------------------------------------------------------------------------------

TEST(MenuCommands, RulersAndPixelPerfectAreStoredAndApplied) {
  MenuFixture f;
  auto* canvas = new VXMSkiaView;
  VXMGPURulerContainerView rulers(canvas);
  rulers.resize(400, 300);
  f.vc->container = &rulers;
  vxm::KDSettings settings = f.prefs.settings();
  // Starts from rulers switched on and laid out, so the first command is known to turn them off.
  // The geometry recorded next is what the second command has to restore exactly.
  settings.view_rulers = true;
  f.prefs.setSettings(settings);
  rulers.layoutRulers();
  const QRect withRulers = canvas->geometry();

  f.send("x_view_rulers");
  EXPECT_FALSE(f.prefs.settings().view_rulers);
  EXPECT_FALSE(rulers.rulersVisible());
  EXPECT_EQ(canvas->geometry(), QRect(0, 0, 400, 300)) << "laid out again without rulers";
  EXPECT_TRUE(f.engine->calls.empty()) << "the engine is told only once the editor is ready";
  f.send("x_view_rulers");
  EXPECT_TRUE(rulers.rulersVisible());
  EXPECT_EQ(canvas->geometry(), withRulers);
  // The preference and the container's layout have both changed twice by now, yet the native ruler
  // state is still off, in line with the engine having received no call.
  EXPECT_FALSE(f.ctl->canvasState().native_rulers_vm.enabled());

  // The setting survives a new holder over the same store.
  vxm::KDPrefUIObj reread(f.defaults);
  reread.load_pref();
  EXPECT_TRUE(reread.settings().view_rulers);

  // Reads the current value instead of assuming a default, so the check is that the command flips
  // the setting, whichever way it started.
  const bool pixelPerfect = f.prefs.settings().pixel_perfect;
  f.send("x_toggle_pixel_perfect:");
  EXPECT_EQ(f.prefs.settings().pixel_perfect, !pixelPerfect);
}

TEST(MenuCommands, ZoomOutIsTheWindowCanvasesOwnStep) {
  // The document window's canvas steps out by its own factor (its override);
  // the factors themselves are the canvas's tests.
  MenuFixture f;
  MenuCanvas canvas;
  f.ctl->main_skia_view = &canvas;
  f.send("x_zoom_out");
  f.send("x_zoom_out");
  EXPECT_EQ(canvas.zoom_outs, 2);
  // Takes the canvas away to show that zoom commands without one are still accepted as performed,
  // since `send` asserts that, and that the counter of the detached canvas stays at 2.
  f.ctl->main_skia_view = nullptr;
  f.send("x_zoom_out");  // no canvas: nothing
  f.send("x_zoom_fit");
  EXPECT_EQ(canvas.zoom_outs, 2);
}

TEST(MenuCommands, PaletteTogglesRebindTheInfoPanelFirst) {
  // Declared before the fixture, so the recording palette manager is in place when the controller
  // is built and is still there when the controller is destroyed.
  ctltest::PalettesScope scope;
  MenuFixture f;
  auto toggle = [&f](const char* action) {
    ASSERT_TRUE(VXMDocManager::isPaletteToggle(action)) << action;
    f.ctl->performPaletteToggle(action);
    drain();
  };
  toggle("x_toggle_colors_palette");
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), f.engine);
  // The four zeros are the rectangle passed along with the palette. A toggle has no spot on screen
  // to point at, whereas arming a signing spot passes a real one.
  EXPECT_EQ(scope.palettes->calls, std::vector<std::string>{"show Colors 0,0,0,0"});
  // A visible palette is hidden (the recording manager only shows).
  scope.palettes->visible.insert("Info");
  // Clears the binding left by the first toggle, so the next check proves that this toggle bound
  // the panel again. It must do so even though it hides a palette; the call list staying at one
  // entry shows that nothing more was shown.
  f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.reset();
  toggle("x_toggle_info_palette");
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), f.engine);
  EXPECT_EQ(scope.palettes->calls.size(), 1u);
}

TEST(MenuCommands, ThePagesSidebarIsOneApplicationWideSwitch) {
  platform::UserDefaults defaults("");
  VXMPagesSidebarState state(defaults);
  EXPECT_TRUE(state.visible()) << "the window's state: shown when nothing is stored";
  state.setVisible(!state.visible());
  EXPECT_EQ(defaults.boolean("vxm_pages_sidebar_visible"), std::optional<bool>(false));
}

// ---- pathfinder ------------------------------------------------------------------------------------------------------

TEST(MenuCommands, ThePathfinderRefreshesItsOperandsAndCompletesWhateverHappens) {
  struct Case {
    bool engine, fail;
    VXMPathfinderOperands expected;
  };
  // Success stores the stub's 2 and 2, a failing engine leaves zeros, and with no engine set the
  // result equals a default-constructed operand set. In all three rounds the completion must run
  // exactly once, or a caller waiting on it would hang or go on twice.
  for (const Case& c : std::vector<Case>{{true, false, {2, 2, false}}, {true, true, {0, 0, false}}, {false, false, {}}}) {
    MenuFixture f;
    if (!c.engine) f.ctl->current_pdf_engine = nullptr;
    f.engine->fail = c.fail;
    // The 9 is a value that none of the answers contains, so it can't survive unnoticed: if the
    // refresh were skipped, the total would still be 9.
    f.ctl->menuState().caps.pathfinder_operand_total = 9;
    int completions = 0;
    f.ctl->runPathfinderEx("divide", [&] { ++completions; });
    drain();
    EXPECT_EQ(completions, 1);
    if (c.engine) {
      // The operands are asked for even after the pathfinder operation failed. This differs from
      // crop marks and Expand Appearance, whose follow-up queries are dropped after a failure.
      EXPECT_EQ(f.engine->calls, (std::vector<std::string>{"js_pathfinder_ex_a divide", "js_pathfinder_operands_a"}));
    }
    // Without an engine of its own the controller's native engine answers the operands.
    EXPECT_EQ(f.ctl->menuState().caps.pathfinder_operand_total, c.expected.total);
    EXPECT_EQ(f.ctl->menuState().caps.pathfinder_operand_boolable, c.expected.boolable);
  }
}

// ---- placing and tracing files ------------------------------------------------------------------------------------------

struct Files {
  fs::path dir;
  Files() {
    // Has to be a writable array, because `mkdtemp` replaces the trailing X characters in place to
    // form the unique name. Each instance gets its own folder, so tests running side by side don't
    // meet.
    char tmpl[] = "/tmp/vxm-menu-files-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Files() {
    // The overload with an error code doesn't throw, which matters in a destructor: an exception
    // leaving it would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the path is returned to a caller that opens the file at once.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  // An opaque image of the size, encoded as PNG (with a resolution) or JPEG.
  std::string image(const std::string& name, int w, int h, bool jpeg, double ppi = 0) const {
    std::vector<uint32_t> pixels(size_t(w) * h, 0xFF3366CCu);
    // The last value is the row length in bytes, four for each pixel, so a picture 10 pixels wide
    // has rows of 40 bytes. The view borrows the vector's memory, which must outlive the encoding.
    gfx::PixmapView view{pixels.data(), w, h, size_t(w) * 4};
    std::vector<uint8_t> out;
    if (jpeg) {
      EXPECT_TRUE(gfx::encodeJPEG(view, &out));
    } else {
      gfx::PngEncodeOptions options;
      options.pixelsPerInch = ppi;
      EXPECT_TRUE(gfx::encodePNG(view, &out, options));
    }
    return write(name, std::string(out.begin(), out.end()));
  }
};

TEST(Placing, PlacedImageData) {
  Files files;
  // A PNG named in capitals is embedded byte for byte.
  const std::string png = files.image("LOGO.PNG", 10, 5, false);
  std::optional<VXMPlacedImageData> data = vxmPlacedImageData(png);
  ASSERT_TRUE(data);
  // Reads the file back to compare with the bytes really on disk. An image that had been decoded
  // and encoded again could look the same and still fail here.
  std::ifstream in(png, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(data->href, "data:image/png;base64," + tolvendi::to_base64(bytes));
  EXPECT_EQ(data->origHref, data->href);
  EXPECT_FALSE(data->preview);
  // A 1000 × 500 JPEG is 320 × 160 points.
  data = vxmPlacedImageData(files.image("photo.jpg", 1000, 500, true));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->href.rfind("data:image/jpeg;base64,", 0), 0u);
  // Sizes are scaled by 0.32 for each pixel: 1000 becomes 320 and 500 becomes 160. The same factor
  // gives 12.8 for the 40 pixel image further down.
  EXPECT_DOUBLE_EQ(data->width, 320);
  EXPECT_DOUBLE_EQ(data->height, 160);
  // Another extension is re-encoded: an opaque image as JPEG at full size.
  const std::string renamed = files.dir / "scan.tiff";
  // Copies PNG bytes under a ".tiff" name. The extension selects the re-encoding route, while
  // decoding goes by the content, so the result is a JPEG address although the source bytes are a
  // PNG.
  fs::copy_file(files.image("opaque.png", 40, 20, false), renamed);
  data = vxmPlacedImageData(renamed);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->href.rfind("data:image/jpeg;base64,", 0), 0u);
  EXPECT_DOUBLE_EQ(data->width, 40 * 0.32);
  // Not an image, missing: nothing.
  EXPECT_FALSE(vxmPlacedImageData(files.write("notes.png", "plain text")));
  EXPECT_FALSE(vxmPlacedImageData((files.dir / "missing.png").string()));
}

TEST(Placing, OnAPdfPageContentShrinksToFitIsNeverEnlargedAndIsCentred) {
  // Three pages: one without margins, one with a margin box inset by 36 on all sides, and one of
  // zero width. The pages are stacked in world coordinates, so the second starts at y 800, whereas
  // the expected rectangles are measured from the page's own corner.
  const std::vector<std::map<std::string, double>> chrome = {
      {{"x", 0}, {"y", 0}, {"w", 612}, {"h", 792}},
      {{"x", 0}, {"y", 800}, {"w", 612}, {"h", 792}, {"marginX", 36}, {"marginY", 836}, {"marginW", 540}, {"marginH", 720}},
      {{"x", 0}, {"y", 1600}, {"w", 0}, {"h", 792}},
  };
  struct Case {
    const char* what;
    int64_t page;
    double w, h, dpiX, dpiY;
    std::optional<gfx::Rect> rect;
  };
  // First row: 4000 x 3000 pixels at 300 dpi are 960 x 720 points; the width limits the scale to
  // 612 / 960 = 0.6375, the height becomes 459 and the top (792 - 459) / 2 = 166.5. Third row:
  // 1080 shrinks by half to the 540 of the margin box, and the top is 36 + (720 - 50) / 2 = 371.
  // The second row would fit larger but keeps its 100 x 50.
  const Case cases[] = {
      {"4000 x 3000 at 300 dpi", 0, 4000, 3000, 300, 300, gfx::Rect::XYWH(0, 166.5, 612, 459)},
      {"100 x 50 at 72 dpi", 0, 100, 50, 72, 72, gfx::Rect::XYWH(256, 371, 100, 50)},
      {"into the margin box", 1, 1080, 100, 72, 72, gfx::Rect::XYWH(36, 371, 540, 50)},
      {"a page without width", 2, 100, 50, 72, 72, std::nullopt},
      {"no such page", 3, 100, 50, 72, 72, std::nullopt},
      {"no resolution", 0, 100, 50, 0, 72, std::nullopt},
      {"no size", 0, 0, 50, 72, 72, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<gfx::Rect> rect = vxmPlacementRect(c.page, chrome, c.w, c.h, c.dpiX, c.dpiY);
    // Must be an ASSERT: if one side had a rectangle and the other none, the comparisons below
    // would read an empty optional.
    ASSERT_EQ(rect.has_value(), c.rect.has_value());
    if (rect) {
      EXPECT_DOUBLE_EQ(rect->left, c.rect->left);
      EXPECT_DOUBLE_EQ(rect->top, c.rect->top);
      EXPECT_DOUBLE_EQ(rect->width(), c.rect->width());
      EXPECT_DOUBLE_EQ(rect->height(), c.rect->height());
    }
  }
}

TEST(Placing, RasterForAPdfPageKeepsPngAndJpegBytesAndEncodesOthersAsPng) {
  Files files;
  auto slurpFile = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string png = slurpFile(files.image("a.png", 10, 5, false, 144));
  std::optional<VXMPlaceableRaster> raster = vxmPreparePlaceableRaster(png, "png");
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->data, png);
  EXPECT_EQ(raster->kind, "png");
  EXPECT_DOUBLE_EQ(raster->pixelWidth, 10);
  EXPECT_DOUBLE_EQ(raster->pixelHeight, 5);
  // Compared with a tolerance because PNG stores resolution as whole pixels per metre: 144 per
  // inch is about 5669.29 per metre, is kept as 5669, and reads back as roughly 143.99.
  EXPECT_NEAR(raster->dpiX, 144, 0.1);
  const std::string jpeg = slurpFile(files.image("b.jpg", 8, 4, true));
  raster = vxmPreparePlaceableRaster(jpeg, "jpeg");
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->data, jpeg);
  // The kind is normalised: "jpeg" goes in as the extension and "jpg" comes out, so later code has
  // a single spelling to check.
  EXPECT_EQ(raster->kind, "jpg");
  // The test helper passes no resolution for a JPEG, and the result is then 72, which makes one
  // pixel one point when the image is placed.
  EXPECT_DOUBLE_EQ(raster->dpiX, 72);
  // The extension decides: a BMP (here PNG bytes so named) is encoded again.
  raster = vxmPreparePlaceableRaster(png, "bmp");
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->kind, "png");
  EXPECT_NE(raster->data, png);
  EXPECT_EQ(vxmImagePixelSize(gfx::Data::MakeWithCopy(raster->data.data(), raster->data.size())),
            std::make_pair(10, 5));
  EXPECT_FALSE(vxmPreparePlaceableRaster("plain text", "png"));
  EXPECT_FALSE(vxmPreparePlaceableRaster("", "png"));
}

TEST(Placing, AFifoOrDeviceFailsAtOnceInsteadOfHanging) {
  Files files;
  const std::string fifo = (files.dir / "pipe.png").string();
  // Opening a FIFO for reading blocks until some process opens it for writing, and none does here.
  // Code that opened it without checking the file type first would stall the test and not fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string fifoSvg = (files.dir / "pipe.svg").string();
  ASSERT_EQ(mkfifo(fifoSvg.c_str(), 0600), 0);
  EXPECT_FALSE(vxmPlacedImageData(fifo));
  EXPECT_FALSE(vxmTraceImageData(fifo));
  // A read of this device succeeds without end, so reading until end of file would not finish. It
  // covers the second kind of special file, where opening works and reading is the trouble.
  EXPECT_FALSE(vxmPlacedImageData("/dev/zero"));
  MenuFixture f;
  f.ctl->placeSVGFile(fifoSvg);
  f.ctl->placeChosenFile(fifo);
  drain();
  // Two files were refused but there is one alert: the SVG route reports an unreadable file, while
  // the image sent through `placeChosenFile` is dropped without a message.
  EXPECT_EQ(f.vc->errors, std::vector<std::string>{"Could not read this SVG file."});
  EXPECT_TRUE(f.engine->calls.empty());
}

TEST(Placing, SvgFilesAndImagesReachTheEngine) {
  Files files;
  MenuFixture f;
  // Latin-1 text with an "<svg" root is imported (as UTF-8 text).
  const std::string latin1 = "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>caf\xE9</text></svg>";
  f.ctl->placeChosenFile(files.write("latin.SVG", latin1));
  drain();
  ASSERT_EQ(f.engine->calls.size(), 1u);
  EXPECT_EQ(f.engine->calls[0], "js_import_svg_a <svg xmlns=\"http://www.w3.org/2000/svg\"><text>caf\xC3\xA9</text></svg>");
  // A text file named ".svg" without "<svg" alerts and imports nothing.
  f.ctl->placeSVGFile(files.write("notes.svg", "just words"));
  drain();
  EXPECT_EQ(f.vc->errors, std::vector<std::string>{"Could not read this SVG file."});
  EXPECT_EQ(f.engine->calls.size(), 1u);
  // An image is placed linked, in the middle of the page.
  const std::string png = files.image("dot.png", 100, 50, false);
  f.ctl->placeChosenFile(png);
  drain();
  ASSERT_EQ(f.engine->placed.size(), 1u);
  const VXMPlacedImage& placed = f.engine->placed[0];
  EXPECT_EQ(placed.linkHref, png);
  EXPECT_EQ(placed.linkName, "dot.png");
  EXPECT_DOUBLE_EQ(placed.width, 32);
  // No centre is passed, which leaves the middle of the page to the engine. The width of 32 is 100
  // pixels times 0.32, and the path is recorded once among the linked files.
  EXPECT_EQ(placed.center, std::nullopt);
  EXPECT_EQ(f.ctl->linkedFiles(), std::vector<std::string>{png});
}

TEST(Placing, DroppedFilesOnAPdfGoToTheSignatureOrThePage) {
  Files files;
  std::vector<std::string> heard;
  // Copies of the two hooks, which are shared by the whole process. The replacements capture the
  // local `heard` by reference, so they have to be taken out before this test returns.
  auto savedGraphic = vxm_menu_services::placeGraphicOnCurrentPage();
  auto savedSignature = vxm_menu_services::placeSignatureFile();
  vxm_menu_services::placeGraphicOnCurrentPage() = [&](VXMDocManager&, const std::string& p) {
    heard.push_back("page " + fs::path(p).filename().string());
  };
  vxm_menu_services::placeSignatureFile() = [&](VXMDocManager&, const std::string& p, gfx::Point at) {
    heard.push_back("signature " + fs::path(p).filename().string() + " at " + std::to_string(int(at.x)));
  };
  // Only sig.png belongs to the library, and that alone decides its route: photo.png and menu.png
  // go to the page. None of the three files is ever written, so the routing works on paths and
  // doesn't open them.
  MenuLibrary library(files.dir, {{"sig.png", 1}});
  MenuFixture f;
  f.ctl->pdf_model = std::make_shared<MenuPdfModel>();
  f.ctl->placeDroppedFiles({(files.dir / "sig.png").string(), (files.dir / "photo.png").string()}, {30, 40});
  f.ctl->placeChosenFile((files.dir / "menu.png").string());
  // The hooks are put back before the drain, so the expected entries can appear only if the files
  // were handed over during the calls themselves and not by a queued task.
  vxm_menu_services::placeGraphicOnCurrentPage() = savedGraphic;
  vxm_menu_services::placeSignatureFile() = savedSignature;
  drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"signature sig.png at 30", "page photo.png", "page menu.png"}));
}

TEST(Tracing, TheImageIsNormalisedToAtMost4096) {
  struct Case {
    double w, h;
    int W, H;
  };
  // The longer side is brought down to 4096 and the other follows: 2000 x 4096 / 8000 = 1024, and
  // 3333 x 4096 / 5000 = 2730.39, which becomes 2730. A side of exactly 4096 is left as it is, and
  // the last row shows the height as the limiting side.
  for (const Case& c : std::vector<Case>{{8000, 2000, 4096, 1024}, {5000, 3333, 4096, 2730}, {4096, 100, 4096, 100},
                                         {2000, 8000, 1024, 4096}}) {
    EXPECT_EQ(vxmTraceImageSize(c.w, c.h), std::make_pair(c.W, c.H)) << c.w << " x " << c.h;
  }
  // A high-resolution image is traced at its size in points.
  Files files;
  std::optional<VXMTraceImage> image = vxmTraceImageData(files.image("retina.png", 200, 100, false, 144));
  ASSERT_TRUE(image);
  // 200 pixels at 144 per inch are 200 x 72 / 144 = 100 points, so the traced image has half the
  // pixel size in both directions.
  EXPECT_EQ(image->width, 100);
  EXPECT_EQ(image->height, 50);
  EXPECT_EQ(image->dataURI.rfind("data:image/png;base64,", 0), 0u);
  EXPECT_FALSE(vxmTraceImageData(files.write("x.png", "not an image")));
}

TEST(Tracing, TraceAndCancelFromTheDialog) {
  Files files;
  MenuFixture f;
  const std::string png = files.image("scan.png", 30, 20, false);
  f.ctl->traceChosenImage(png);
  ASSERT_TRUE(f.ctl->canvasState().aux_dialog);
  // The view is looked up inside the dialog's window and its model driven directly, in place of a
  // click on a button. The pointer belongs to the dialog and must not be used after Trace has
  // closed it, which is why the second half looks it up again.
  auto* view = f.ctl->canvasState().aux_dialog->window->findChild<VXMImageTraceView*>();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->model().heading, "Trace Image");
  // A second image while the dialog is open opens nothing new.
  f.ctl->traceChosenImage(png);
  EXPECT_EQ(f.ctl->canvasState().aux_dialog->window->findChildren<VXMImageTraceView*>().size(), 1u);
  view->model().trace();
  drain();
  EXPECT_EQ(f.engine->calls, std::vector<std::string>{"js_trace_image_a color"});
  EXPECT_EQ(f.engine->traced, vxmTraceImageData(png)->dataURI);
  EXPECT_FALSE(f.ctl->canvasState().aux_dialog) << "closed after Trace";

  f.ctl->traceChosenImage(png);
  ASSERT_TRUE(f.ctl->canvasState().aux_dialog);
  f.ctl->canvasState().aux_dialog->window->findChild<VXMImageTraceView*>()->model().cancel();
  drain();
  EXPECT_FALSE(f.ctl->canvasState().aux_dialog);
  // Still one call, the one from the first dialog: cancelling closes the dialog and asks nothing
  // of the engine. Opening it again also shows that closing after Trace left the controller ready
  // for another image.
  EXPECT_EQ(f.engine->calls.size(), 1u);
}

// ---- signing spots -------------------------------------------------------------------------------------------------------

struct SigningScope {
  // Declared first because `library` is built from `files.dir`, and members are initialised in the
  // order of their declaration. On destruction the order reverses, so the library's hooks are
  // restored before the folder is removed.
  Files files;
  ctltest::PalettesScope palettes;
  std::vector<std::string> placed;
  bool place_answer = true;
  // The accessor returns a reference, so `decltype` names a reference type. Without stripping it,
  // `saved` would be an alias of the live hook, and the destructor would assign the replacement
  // back to itself.
  std::remove_reference_t<decltype(vxm_menu_services::placeSignatureInSpot())> saved = vxm_menu_services::placeSignatureInSpot();
  MenuLibrary library{files.dir, {{"old.png", 10}, {"newer.png", 20}, {"same.png", 20}}};
  SigningScope() {
    // Condenses one placement into a line such as "newer.png p2 dated w150": file name, zero-based
    // page, whether a date rectangle came along, and the width of the spot. The answer is read
    // from the scope at call time, so a test can change it between two placements.
    vxm_menu_services::placeSignatureInSpot() = [this](VXMDocManager&, const std::string& path, int64_t page,
                                                       std::optional<gfx::Rect> date, gfx::Rect rect) {
      placed.push_back(fs::path(path).filename().string() + " p" + std::to_string(page) +
                       (date ? " dated" : "") + " w" + std::to_string(int(rect.width())));
      return place_answer;
    };
    drain();
  }
  ~SigningScope() {
    vxm_menu_services::placeSignatureInSpot() = saved;
    // The pending request is shared by the whole process. Clearing it keeps a spot left armed by
    // one test from being visible to the next, and the drain then runs whatever was still queued.
    VXMSignSpotRequest::shared().clear();
    drain();
  }
};

QVariantMap spot(int page, bool hasDate, bool withDateRect = true) {
  QVariantMap m{{"pageRect", QRectF(10, 20, 150, 40)}, {"page", page}, {"screenRect", QRectF(5, 6, 7, 8)}};
  // The key is left out instead of being stored as false, so spots without a date look as if it
  // had not been mentioned. `withDateRect` makes the inconsistent case: a date announced but no
  // rectangle for it.
  if (hasDate) m["hasDate"] = true;
  if (hasDate && withDateRect) m["datePageRect"] = QRectF(200, 20, 60, 20);
  return m;
}

TEST(SigningSpots, ArmedPlacedAndCancelled) {
  SigningScope s;
  MenuFixture f;
  MenuCanvas canvas;
  f.ctl->main_skia_view = &canvas;
  // Choosing with nothing armed answers false.
  EXPECT_FALSE(f.ctl->placeSignatureOnPendingSpot((s.files.dir / "old.png").string()));
  // Malformed spots are ignored.
  f.ctl->armSignSpot(QVariantMap{{"page", 0}});
  f.ctl->armSignSpot(QVariantMap{{"pageRect", QRectF(0, 0, 1, 1)}, {"page", -1}});
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_sign_spot_pending);

  const size_t mark = ctltest::logMark();
  f.ctl->armSignSpot(spot(0, true, false));
  ASSERT_TRUE(f.ctl->pdfToolState().pdf_sign_spot_pending);
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_sign_spot_pending->dateRect) << "hasDate without its rectangle: no date";
  // The palette is opened with the spot's screen rectangle, not its page rectangle, so it can
  // appear beside the spot. The page rectangle comes back later as the width 150 of the placed
  // signature.
  EXPECT_EQ(s.palettes.palettes->calls, std::vector<std::string>{"show Signatures 5,6,7,8"});
  EXPECT_EQ(VXMSignSpotRequest::shared().pageIndex, 0);
  EXPECT_EQ(VXMSignSpotRequest::shared().doc.lock(), f.ctl);
  // The stored page index counts from 0 and the log message from 1, so index 0 is logged as page
  // 1. The mark taken before arming limits the search to lines written since then.
  EXPECT_EQ(ctltest::logLinesWith("signing spot on page 1 armed", mark), 1);
  drain();
  EXPECT_TRUE(s.placed.empty()) << "nothing placed until a signature is picked";

  // Placing ends the whole pending state together: the spot, the shared request, whose index
  // returns to -1, and the canvas's arm are all cleared. The chosen file is also recorded as last
  // used.
  EXPECT_TRUE(f.ctl->placeSignatureOnPendingSpot((s.files.dir / "old.png").string()));
  EXPECT_EQ(s.placed, std::vector<std::string>{"old.png p0 w150"});
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_sign_spot_pending);
  EXPECT_EQ(VXMSignSpotRequest::shared().pageIndex, -1);
  EXPECT_EQ(canvas.calls, std::vector<std::string>{"clear arm"});
  EXPECT_EQ(s.library.lastUsed, "old.png");

  // A failed placing still disarms and tells the walk.
  f.ctl->armSignSpot(spot(2, true));
  s.place_answer = false;
  EXPECT_FALSE(f.ctl->placeSignatureOnPendingSpot((s.files.dir / "newer.png").string()));
  EXPECT_EQ(s.placed.back(), "newer.png p2 dated w150");

  f.ctl->armSignSpot(spot(1, false));
  f.ctl->cancelSignSpot(true);
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_sign_spot_pending);
  f.ctl->cancelSignSpot(true);  // nothing armed any more: nothing heard
  // One entry for each armed spot, in order: the placement that worked, the one that answered
  // false, and the cancelled one. The second cancel adds nothing because no spot was armed any
  // more.
  EXPECT_EQ(s.library.walkHeard, (std::vector<std::string>{"made 1", "made 0", "cancelled"}));
}

TEST(SigningSpots, ANewLibrarySignaturePlacesItselfOnTheArmedSpot) {
  SigningScope s;
  MenuFixture f;
  f.ctl->armSignSpot(spot(3, false));
  drain();
  EXPECT_TRUE(s.placed.empty()) << "the list current when arming is not acted on";
  // Replacing the list triggers the watch set up by arming. fresh.png and tied.png share the
  // newest date of 30, and the first in the list wins. No call to `placeSignatureOnPendingSpot` is
  // made by the test; the change alone places the signature.
  s.library.set({{"old.png", 10}, {"fresh.png", 30}, {"tied.png", 30}});
  drain();
  EXPECT_EQ(s.placed, std::vector<std::string>{"fresh.png p3 w150"}) << "the newest, the first of equal dates";
  EXPECT_EQ(s.library.walkHeard, std::vector<std::string>{"made 1"}) << "a waiting walk hears the placement";
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_sign_spot_pending);
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_sign_spot_watch);
  // An even newer file arrives when no spot is armed. The controller has let go of its watch token
  // by then, so the weak reference in the library is dead and nothing more is placed.
  s.library.set({{"another.png", 40}});
  drain();
  EXPECT_EQ(s.placed.size(), 1u) << "the watch ended with the spot";
}

// ---- state queries and routing ------------------------------------------------------------------------------------------------

std::shared_ptr<SVGSelectedPanel> panel(int64_t multiselected, std::optional<std::string> tag,
                                        std::vector<std::optional<std::string>> tags) {
  auto p = std::make_shared<SVGSelectedPanel>(nlohmann::json::object());
  // Builds a panel as a selection would leave it. `tag` is the tag of the panel itself and `tags`
  // are those of the listed elements; an empty list gives a panel that describes a single element.
  p->has_selection = true;
  p->multiselected = multiselected;
  p->tagName = std::move(tag);
  for (auto& t : tags) {
    SVGElement e(nlohmann::json::object());
    e.tag = t;
    p->svgMultiElements.push_back(e);
  }
  return p;
}

TEST(StateQueries, SelectionCountTextAndGroups) {
  MenuFixture f;
  EXPECT_EQ(f.ctl->selectionCount(), 0);
  f.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(0, "rect", {}));
  EXPECT_EQ(f.ctl->selectionCount(), 1);
  EXPECT_FALSE(f.ctl->selectionHasText());
  // Three elements are listed while the `multiselected` argument is 2, and the count expected is
  // 3. Text is found although it is the second of the elements, and the group is found through the
  // panel's own tag "g".
  f.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(2, "g", {"rect", "text", "path"}));
  EXPECT_EQ(f.ctl->selectionCount(), 3);
  EXPECT_TRUE(f.ctl->selectionHasText());
  EXPECT_TRUE(f.ctl->selectionHasGroupOrLink());
  EXPECT_TRUE(f.ctl->textCommandsAvailable());
  f.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel(1, "a", {}));
  EXPECT_TRUE(f.ctl->selectionHasGroupOrLink());
  EXPECT_FALSE(f.ctl->textCommandsAvailable());
  // PDF: text selection or a caret make text commands available.
  auto model = std::make_shared<MenuPdfModel>();
  f.ctl->pdf_model = model;
  EXPECT_FALSE(f.ctl->textCommandsAvailable());
  // Position 0 has to count as a caret, so the check can't simply treat the index as true or
  // false. The panel still describes a link without text, which means the caret alone makes the
  // commands available.
  model->caret = 0;
  EXPECT_TRUE(f.ctl->textCommandsAvailable());
}

TEST(StateQueries, PickedObjectMovesAndPlacedObjectSelection) {
  MenuFixture f;
  // One value is a Boolean and the other the number 1, on purpose: a number isn't accepted as
  // permission to move. Without a PDF model even the proper Boolean is ignored.
  f.ctl->pdfToolState().pdf_object_pick = QVariantMap{{"canRaise", true}, {"canLower", 1}};
  EXPECT_FALSE(f.ctl->pdfObjectCanMove(true)) << "a drawing";
  auto model = std::make_shared<MenuPdfModel>();
  model->pages = {{{"x", 0}, {"y", 0}, {"w", 600}, {"h", 800}}, {{"x", 0}, {"y", 820}, {"w", 600}, {"h", 800}}};
  f.ctl->pdf_model = model;
  EXPECT_TRUE(f.ctl->pdfObjectCanMove(true));
  EXPECT_FALSE(f.ctl->pdfObjectCanMove(false)) << "not a Boolean";

  MenuCanvas canvas;
  f.ctl->main_skia_view = &canvas;
  // There are two pages, with indexes 0 and 1, so index 2 is past the end and nothing must reach
  // the canvas.
  f.ctl->selectPlacedPdfObject(2, gfx::Rect::XYWH(10, 10, 20, 20), false);
  EXPECT_TRUE(canvas.calls.empty());
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_suppress_object_palette_once);
  f.ctl->selectPlacedPdfObject(1, gfx::Rect::XYWH(10, 10, 20, 20), false);
  // The centre of the rectangle on the page is (20, 20). Adding the second page's origin (0, 820)
  // gives the world point (20, 840), so the page offset must be applied before the canvas is
  // asked.
  EXPECT_EQ(canvas.calls, std::vector<std::string>{"select at 20,840"});
  EXPECT_FALSE(f.ctl->pdfToolState().pdf_suppress_object_palette_once);
}

TEST(StateQueries, TheTextPaletteShowsItselfOncePerTextSession) {
  ctltest::PalettesScope scope;
  MenuFixture f;
  f.ctl->pdf_model = std::make_shared<MenuPdfModel>();
  VXMPaletteManager::shared().setActiveDoc(f.ctl);
  f.ctl->current_tool = vxm_tool::tool_selection;
  f.ctl->autoShowTextPalette(true, false);
  EXPECT_TRUE(scope.palettes->calls.empty()) << "the selection tool, not a text box";
  f.ctl->autoShowTextPalette(true, true);
  // Repeats the call of the line above; the single palette entry expected next shows that it is
  // shown once while text editing goes on, so a palette the user has closed wouldn't keep coming
  // back.
  f.ctl->autoShowTextPalette(true, true);
  EXPECT_EQ(scope.palettes->calls, std::vector<std::string>{"show Text 0,0,0,0"});
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), f.engine);
  // Reporting the end of text editing resets the once-per-session mark. The next call is then a
  // new session and brings the count of shown palettes to 2.
  f.ctl->autoShowTextPalette(false, false);
  f.ctl->autoShowTextPalette(true, true);
  EXPECT_EQ(scope.palettes->calls.size(), 2u);
}

TEST(StateQueries, RouteTextEditCommand) {
  MenuFixture f;
  // The answers are codes: 2 means not handled here, so the caller may try elsewhere; 1 means
  // done; 0 means the command was recognised but changed nothing, as with the refused case change
  // below.
  EXPECT_EQ(f.ctl->routeTextEditCommand("copy"), 2) << "no canvas";
  MenuCanvas canvas;
  std::vector<std::string> actions;
  canvas.onEditorAction = [&](const std::string& a) { actions.push_back(a); };
  f.ctl->main_skia_view = &canvas;
  struct Case {
    const char* command;
    int64_t answer;
  };
  // "case" without an underscore and a mode is not taken as a case command and answers 2, and so
  // does "undo" even with a canvas. Case changes and "select_all" go to canvas methods, while
  // "delete" and "paste" go out through the `onEditorAction` callback.
  for (const Case& c : std::vector<Case>{
           {"case_title", 1}, {"select_all", 1}, {"delete", 1}, {"paste", 1}, {"undo", 2}, {"case", 2}})
    EXPECT_EQ(f.ctl->routeTextEditCommand(c.command), c.answer) << c.command;
  canvas.case_changes = false;
  EXPECT_EQ(f.ctl->routeTextEditCommand("case_upper"), 0);
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"case title", "select all", "case upper"}));
  EXPECT_EQ(actions, (std::vector<std::string>{"delete", "paste"}));
}

TEST(StateQueries, ChoosePageToOpen) {
  EXPECT_EQ(VXMDocManager::choosePageInformativeText(12), "This PDF has 12 pages. Choose the page to open.");
  MenuFixture f;
  pdftest::Options twelve;
  twelve.pages = 12;
  const std::string pdf = pdftest::make_pdf(twelve);
  // `auto` drops the reference, so this is a copy of the hook. The hook is static and shared by
  // all controllers, and the first replacement captures locals by reference, so it must be
  // replaced before the test ends.
  auto saved = VXMDocManager::pageChoiceRunner();
  std::string shown;
  int64_t cells = 0;
  // Stands in for running the dialog modally, which would wait for a user. It receives the
  // finished dialog and picker, acts on them as a user would, and returns a zero-based index, or
  // no value for Cancel.
  VXMDocManager::pageChoiceRunner() = [&](QDialog& alert, VXMPDFPagePicker& picker) -> std::optional<int64_t> {
    // Just the labels directly inside the dialog are collected, so any label deeper in the picker,
    // such as one below a page, can't get into the compared text.
    for (QLabel* label : alert.findChildren<QLabel*>())
      if (label->parentWidget() == &alert) shown += label->text().toStdString() + "|";
    cells = picker.pageCount();
    picker.select(2, false);
    picker.onCommit();  // committing a page answers as Open
    return alert.result() == QDialog::Accepted ? std::optional<int64_t>(picker.selectedIndex()) : std::nullopt;
  };
  // The picker's index 2 comes back as page 3: the runner counts from 0 and the result from 1.
  // Cancelling in the second run gives no value, not a page 0.
  EXPECT_EQ(f.ctl->choosePageToOpen(pdf, "Import PDF"), 3);
  EXPECT_EQ(shown, "Import PDF|This PDF has 12 pages. Choose the page to open.|");
  EXPECT_EQ(cells, 12);
  VXMDocManager::pageChoiceRunner() = [](QDialog&, VXMPDFPagePicker&) { return std::optional<int64_t>(); };
  EXPECT_EQ(f.ctl->choosePageToOpen(pdf, "Import PDF"), std::nullopt);
  VXMDocManager::pageChoiceRunner() = saved;
}

}  // namespace

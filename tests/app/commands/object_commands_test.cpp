// The Object and Path menus' commands on a recording engine and a recording
// canvas: the ones that act at once (Create Outlines and its one alert, also
// without an engine), the dialog commands (a window each, OK closing at once
// and acting in a later turn, the alerts when nothing was done, the
// availability refreshed after Flatten and Create Gradient Mesh, the blend
// steps remembered), and the gradient mesh request.
#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QTest>

#include "app/controller/mesh_request.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/object_dialogs.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Records each command by name and arguments in `calls`, so a test can compare the exact order of
// engine calls. The entry is written before the answer is given, which means a call that then
// fails is still listed.
class ObjectCommandsEngine : public RecordingEngine {
 public:
  std::vector<std::string> calls;
  // One answer shared by outlines, expand and blend steps; 0 stands for "nothing was done" and is
  // what leads to an alert.
  int64_t count = 1;  // outlines made, expanded, blend rebuilt
  // `flattened` answers the flatten call itself, `canFlatten` the separate availability question,
  // so a test can set the two against each other and see which one reached the menu state.
  bool flattened = true, canFlatten = true;
  // An empty `meshAnswer` means that nothing was meshed. `seedAnswer` differs from the seeds the
  // tests start with, so a refreshed seed can be told from a kept one.
  std::string meshAnswer = "mesh", seedAnswer = "#00FF00";
  // Reaches only the calls that answer through `reply`; those taking a plain `VXMDone` succeed
  // regardless.
  bool fail = false;
  VXMJSON meshRequest;

  // Ends the completion exactly once, with either an exception or the value. Overrides that return
  // a result go through here so that `fail` covers them all.
  template <class T>
  void reply(VXMCompletion<T> done, T value) {
    if (fail) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("engine")));
    vxm_complete(done, value);
  }
  void js_create_outlines_a(VXMCompletion<int64_t> done) override {
    calls.push_back("outlines");
    reply(std::move(done), count);
  }
  void js_transform_again_a(VXMDone done) override {
    calls.push_back("again");
    vxm_complete(done);
  }
  void js_transform_again_copy_a(VXMDone done) override {
    calls.push_back("again copy");
    vxm_complete(done);
  }
  void js_pathfinder_ex_a(const std::string& op, VXMDone done) override {
    calls.push_back("pathfinder " + op);
    vxm_complete(done);
  }
  void js_add_anchor_points_a(VXMDone done) override {
    calls.push_back("add anchors");
    vxm_complete(done);
  }
  void js_subdivide_path_a(VXMDone done) override {
    calls.push_back("subdivide");
    vxm_complete(done);
  }
  void js_rasterize_selection_a(bool white, double ppi, VXMDone done) override {
    // The resolution is cut to a whole number to keep the entry short: 300.0 with a clear
    // background is recorded as "rasterize 300 clear".
    calls.push_back("rasterize " + std::to_string(int(ppi)) + (white ? " white" : " clear"));
    vxm_complete(done);
  }
  void js_expand_selection_a(bool outline, VXMCompletion<int64_t> done) override {
    calls.push_back(std::string("expand ") + (outline ? "outline" : "live"));
    reply(std::move(done), count);
  }
  void js_flatten_transparency_a(const std::string& background, VXMCompletion<bool> done) override {
    calls.push_back("flatten " + background);
    reply(std::move(done), flattened);
  }
  void js_can_flatten_transparency_a(VXMCompletion<bool> done) override {
    calls.push_back("can flatten");
    reply(std::move(done), canFlatten);
  }
  void js_apply_mesh_gradient_a(const VXMJSON& payload, VXMCompletion<std::string> done) override {
    calls.push_back("mesh");
    // Stored before the reply, so the payload can be checked even in the case where the engine
    // fails.
    meshRequest = payload;
    reply(std::move(done), meshAnswer);
  }
  void js_mesh_seed_fill_a(VXMCompletion<std::string> done) override {
    calls.push_back("seed");
    reply(std::move(done), seedAnswer);
  }
  void js_blend_set_steps_a(int64_t steps, VXMCompletion<int64_t> done) override {
    calls.push_back("blend " + std::to_string(steps));
    reply(std::move(done), count);
  }
};

// The canvas's path editing as the commands see it.
class ObjectCommandsCanvas : public VXMSkiaView {
 public:
  // What the canvas answers to a rounding request; false plays a canvas that declines it.
  bool rounds = true;
  std::vector<std::string> calls;
  bool filletSelectedCornersRadius(double radius) override {
    // `std::to_string` writes a double with six decimals, hence "fillet 8.000000" in the
    // expectations.
    calls.push_back("fillet " + std::to_string(radius));
    return rounds;
  }
  bool pathEditAverageSelectedPoints(const std::string& axis) override {
    calls.push_back("average " + axis);
    return true;
  }
};

// A controller fixture with the recording engine installed. The engine is also held here, so its
// `calls` stay readable after the controller has dropped it or is itself gone.
struct ObjectCommandsDoc : Fixture {
  std::shared_ptr<ObjectCommandsEngine> engine = std::make_shared<ObjectCommandsEngine>();
  ObjectCommandsDoc() { ctl->current_pdf_engine = engine; }
  ~ObjectCommandsDoc() {
    // The list of open dialogs is static, not tied to one document, so a window left behind would
    // show up in the next case's `titles()`. Closing happens in the destructor body, while the
    // engine and the fixture's members still exist.
    ctltest::closeOpenDialogs();
  }
  template <class View>
  std::vector<View*> open() const {
    return ctltest::openDialogViews<View>();
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    // Dialogs without a window are passed over, so the result counts the windows really showing.
    for (const auto& d : VXMFloatingDialog::openDialogs())
      if (d->window) out.push_back(d->window->windowTitle().toStdString());
    return out;
  }
  // Sends the action as a menu item carrying `represented` would.
  void send(const char* action, const QVariant& represented = {}) {
    // The item lives only until this function returns. A command that acts in a later turn must
    // therefore have read the item's data by then.
    QAction item;
    item.setData(represented);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its next
    // line.
    ASSERT_TRUE(ctl->performMenuAction(action, &item)) << action;
  }
};

// Ctrl+A selects what the field already holds, so the typed text replaces the default instead of
// being added to it. The last key decides how the entry ends, for example Return to accept the
// dialog.
void object_commands_type(QLineEdit* field, const QString& text, Qt::Key key) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, key);
}

// ---- the mesh request ----------------------------------------------------------------------------------

TEST(MeshRequest, SeedTextsNormalised) {
  // Blanks around the seed and letter case don't matter, and a short hex doubles its digits:
  // "#f00" becomes "#FF0000". Whatever isn't a colour, including "transparent", empty text and hex
  // digits without "#", falls back to black.
  struct Case {
    const char* seed;
    const char* hex;
  } const cases[] = {
      {"  RED  ", "#FF0000"},       {"#f00", "#FF0000"},    {"Rgb(0, 128, 255)", "#0080FF"},
      {"aliceblue", "#F0F8FF"},     {"Grey", "#808080"},     {"gray", "#808080"},
      {"rebeccapurple", "#663399"}, {"notacolour", "#000000"}, {"transparent", "#000000"},
      {"", "#000000"},              {"ff0000", "#000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(vxmNormalizeMeshSeedColor(c.seed), c.hex);
  }
}

TEST(MeshRequest, GridsLiftTowardWhiteByPlace) {
  // Reduces a grid to its colour texts for easy comparison and checks on the way that each point
  // is fully opaque.
  auto colours = [](const VXMJSON& grid) {
    std::vector<std::vector<std::string>> out;
    for (const VXMJSON& row : grid) {
      out.emplace_back();
      for (const VXMJSON& point : row) {
        EXPECT_EQ(point.at("opacity"), 1.0);
        out.back().push_back(point.at("color").get<std::string>());
      }
    }
    return out;
  };
  using Grid = std::vector<std::vector<std::string>>;
  const std::string B = "#000000", W = "#FFFFFF";
  // A mesh of 2 × 2 cells has 3 × 3 points. Toward the centre, only the middle point is lifted,
  // and at strength 1 it goes all the way to white.
  EXPECT_EQ(colours(vxmMeshColorGrid("#000000", 2, 2, VXMMeshAppearance::toCenter, 1)),
            (Grid{{B, B, B}, {B, W, B}, {B, B, B}}));
  // Toward the edge the weights are turned round: the eight outer points become white and the
  // middle keeps the seed.
  EXPECT_EQ(colours(vxmMeshColorGrid("#000000", 2, 2, VXMMeshAppearance::toEdge, 1)),
            (Grid{{W, W, W}, {W, B, W}, {W, W, W}}));
  // Every corner has weight 0: a 1 × 1 mesh toward the centre keeps the seed.
  EXPECT_EQ(colours(vxmMeshColorGrid("#336699", 1, 1, VXMMeshAppearance::toCenter, 1)),
            (Grid{{"#336699", "#336699"}, {"#336699", "#336699"}}));
  // Counts below one are treated as one, so 0 rows and -2 columns still give the 2 × 2 points of a
  // single cell.
  EXPECT_EQ(colours(vxmMeshColorGrid("#FF0000", 0, -2, VXMMeshAppearance::flat, 1)),
            (Grid{{"#FF0000", "#FF0000"}, {"#FF0000", "#FF0000"}}));
  // 4 × 4 at half strength: the point (1, 1) has weight ¼, so t = ⅛: 255 × ⅛ = 31.875 → 0x20.
  const Grid red = colours(vxmMeshColorGrid("#FF0000", 4, 4, VXMMeshAppearance::toCenter, 0.5));
  // These sizes must hold before the indexing below; four cells a side make five points a side.
  ASSERT_EQ(red.size(), 5u);
  ASSERT_EQ(red[1].size(), 5u);
  // Red is already at 255 and can't rise, so only green and blue show the lift.
  EXPECT_EQ(red[1][1], "#FF2020");
  EXPECT_EQ(red[2][2], "#FF8080");  // the centre: t = ½, 127.5 → 128
  const VXMJSON request = vxmMeshRequest(4, 4, VXMJSON::array());
  EXPECT_EQ(request, (VXMJSON{{"target", "fill"}, {"rows", 4}, {"cols", 4}, {"colors", VXMJSON::array()}}));
}

// ---- commands that act at once --------------------------------------------------------------------------

TEST(ObjectCommands, CreateOutlinesSaysSoOnceWhenNothingWasConverted) {
  // An alert belongs to "nothing converted", not to an engine error: a count of 0 with `fail` set
  // raises none. Without an engine the alert still comes, though no call is made.
  struct Case {
    const char* name;
    int64_t made;
    bool fail, engine;
    size_t alerts;
    size_t calls;
  } const cases[] = {
      {"nothing converted", 0, false, true, 1, 1},
      {"two outlines", 2, false, true, 0, 1},
      {"an engine error", 0, true, true, 0, 1},
      {"no engine at all", 0, false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectCommandsDoc doc;
    doc.engine->count = c.made;
    doc.engine->fail = c.fail;
    if (!c.engine) {
      // The controller is cleared of both engines; the recorder stays with `doc`, so the test can
      // still show that it wasn't called.
      doc.ctl->current_pdf_engine = nullptr;
      doc.ctl->setCurrentSkiaEngine(nullptr);
    }
    doc.send("x_create_outlines");
    EXPECT_TRUE(doc.engine->calls.empty()) << "in a later turn";
    drain();
    EXPECT_EQ(doc.engine->calls.size(), c.calls);
    EXPECT_EQ(doc.vc->errors.size(), c.alerts);
    if (c.alerts) {
      EXPECT_EQ(doc.vc->errors[0], "Create Outlines: nothing to convert — select a text object.");
    }
  }
}

TEST(ObjectCommands, ImmediateCommandsAndTheirSenders) {
  ObjectCommandsDoc doc;
  doc.send("x_transform_again");
  doc.send("x_transform_again_copy");
  doc.send("x_add_anchor_points");
  doc.send("x_subdivide_path");
  doc.send("x_pathfinder_ex:", QString("divide"));
  // A QVariant holding 3 would readily convert to the text "3", so the command has to look at the
  // stored type and not just ask for a string.
  doc.send("x_pathfinder_ex:", 3);  // a number names no operation
  doc.send("x_pathfinder_ex:");
  drain();
  // One pathfinder entry for three sends: the number and the missing value reach neither the
  // engine nor the user as an alert.
  EXPECT_EQ(doc.engine->calls,
            (std::vector<std::string>{"again", "again copy", "add anchors", "subdivide", "pathfinder divide"}));
  EXPECT_TRUE(doc.vc->errors.empty());
}

// ---- commands with a dialog -------------------------------------------------------------------------------

TEST(ObjectCommands, EachDialogOpensInAWindowOfItsOwnAndClosesOnceAtOk) {
  ObjectCommandsDoc doc;
  // The mesh dialog opens only when there is a seed, so one is set to get all eight windows.
  doc.ctl->menuState().caps.create_gradient_mesh_seed = "red";
  for (const char* a : {"x_round_selected_corners", "x_object_average", "x_rasterize", "x_expand",
                        "x_flatten_transparency", "x_create_gradient_mesh", "x_blend_options", "x_rasterize"})
    doc.send(a);
  std::vector<std::string> titles = doc.titles();
  // Sorted so that the check doesn't depend on the order in which open dialogs are listed.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Average", "Blend Options", "Create Gradient Mesh", "Expand",
                                              "Flatten Transparency", "Rasterize", "Rasterize",
                                              "Round Selected Corners"}));
  EXPECT_FALSE(doc.ctl->canvasState().aux_dialog) << "never the single auxiliary slot";
  // Two Rasterize dialogs side by side: each OK acts once, in a later turn.
  std::vector<VXMRasterizeDialog*> raster = doc.open<VXMRasterizeDialog>();
  ASSERT_EQ(raster.size(), 2u);
  // The first dialog is accepted untouched, which gives the defaults, 300 ppi on a clear
  // background. The second is changed to 72 ppi on white, showing that the two share no state.
  raster[0]->pressOK();
  raster[1]->resolutionGroup()->button(0)->click();
  raster[1]->backgroundGroup()->button(1)->click();
  raster[1]->pressOK();
  // Both windows are gone before the engine has been asked anything; the work starts only when the
  // event loop is drained.
  EXPECT_TRUE(doc.open<VXMRasterizeDialog>().empty());
  EXPECT_TRUE(doc.engine->calls.empty());
  drain();
  EXPECT_EQ(doc.engine->calls, (std::vector<std::string>{"rasterize 300 clear", "rasterize 72 white"}));
  // Cancel and Escape act on nothing.
  doc.open<VXMExpandDialog>().at(0)->pressCancel();
  // The key goes to the text field, not the window, so this also covers Escape being passed on
  // while a field has the focus.
  QTest::keyClick(doc.open<VXMBlendOptionsDialog>().at(0)->stepsField(), Qt::Key_Escape);
  drain();
  EXPECT_EQ(doc.engine->calls.size(), 2u);
  // Eight windows less two Rasterize, Expand and Blend Options leaves four.
  EXPECT_EQ(doc.titles().size(), 4u);
}

TEST(ObjectCommands, ExpandAndFlattenAlertWhenNothingWasDoneAndFlattenRefreshesItsAvailability) {
  struct Case {
    const char* name;
    bool flatten;
    bool done;
    bool fail;
    std::vector<std::string> calls;
    size_t alerts;
    bool available;
  } const cases[] = {
      {"expand, nothing", false, false, false, {"expand outline"}, 1, true},
      {"expand, done", false, true, false, {"expand outline"}, 0, true},
      {"flatten, nothing: the message, then the refresh", true, false, false, {"flatten #FFFFFF", "can flatten"}, 1,
       false},
      {"flatten, done", true, true, false, {"flatten #FFFFFF", "can flatten"}, 0, false},
      {"flatten, an engine error: no refresh", true, true, true, {"flatten #FFFFFF"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectCommandsDoc doc;
    // Starts as true while the engine would answer false, so the flag turns false only if the
    // refresh really ran.
    doc.ctl->menuState().caps.flatten_transparency_available = true;
    // Expand reads `count` and flatten reads `flattened`; both are set from `done`, and each case
    // uses just one of them.
    doc.engine->count = c.done ? 3 : 0;
    doc.engine->flattened = c.done;
    doc.engine->canFlatten = false;
    doc.engine->fail = c.fail;
    doc.send(c.flatten ? "x_flatten_transparency" : "x_expand");
    if (c.flatten) {
      // `at(0)` throws if the dialog didn't open, which fails the test instead of reading past an
      // empty list.
      doc.open<VXMFlattenTransparencyDialog>().at(0)->pressOK();
    } else {
      doc.open<VXMExpandDialog>().at(0)->pressOK();
    }
    EXPECT_TRUE(doc.titles().empty());
    drain();
    EXPECT_EQ(doc.engine->calls, c.calls);
    ASSERT_EQ(doc.vc->errors.size(), c.alerts);
    if (c.alerts) {
      EXPECT_EQ(doc.vc->errors[0], c.flatten ? "Flatten Transparency: nothing in the selection could be flattened. "
                                               "Gradients, patterns and placed images keep their transparency — use "
                                               "Object ▸ Rasterize… for those."
                                             : "Expand: nothing to expand — select a shape, path, or a group of them.");
    }
    EXPECT_EQ(doc.ctl->menuState().caps.flatten_transparency_available, c.available);
  }
}

TEST(ObjectCommands, CreateGradientMeshSeedsItsDialogAndSendsTheGrid) {
  {
    ObjectCommandsDoc doc;
    doc.send("x_create_gradient_mesh");
    EXPECT_TRUE(doc.titles().empty()) << "nothing meshable: no window";
    EXPECT_TRUE(doc.vc->errors.empty());
  }
  // After an answer, even an empty one, the seed is asked for again and becomes "#00FF00". After
  // an engine error there's no alert and the old seed stays, blanks and all.
  struct Case {
    const char* name;
    std::string answer;
    bool fail;
    size_t alerts;
    std::string seedAfter;
  } const cases[] = {
      {"meshed", "mesh", false, 0, "#00FF00"},
      {"nothing meshed", "", false, 1, "#00FF00"},
      {"an engine error", "mesh", true, 0, " RED "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectCommandsDoc doc;
    doc.ctl->menuState().caps.create_gradient_mesh_seed = " RED ";
    doc.engine->meshAnswer = c.answer;
    doc.engine->fail = c.fail;
    doc.send("x_create_gradient_mesh");
    VXMCreateGradientMeshDialog* view = doc.open<VXMCreateGradientMeshDialog>().at(0);
    // The dialog gets the normalised colour, while the menu state keeps the text as it was given.
    EXPECT_EQ(view->seed, "#FF0000");
    view->pressOK();
    drain();
    // The untouched dialog asks for 4 × 4 cells, lifted toward the centre at full strength.
    EXPECT_EQ(doc.engine->meshRequest,
              vxmMeshRequest(4, 4, vxmMeshColorGrid("#FF0000", 4, 4, VXMMeshAppearance::toCenter, 1)));
    EXPECT_EQ(doc.vc->errors.size(), c.alerts);
    if (c.alerts) {
      EXPECT_EQ(doc.vc->errors[0],
                "Create Gradient Mesh: the selection could not be meshed — select a filled shape or closed path.");
    }
    EXPECT_EQ(doc.ctl->menuState().caps.create_gradient_mesh_seed, c.seedAfter);
  }
}

TEST(ObjectCommands, BlendOptionsStartRulesAndWhatOkDoes) {
  // Steps of a selected blend win if they are above zero, then the stored number, then 8. A stored
  // 0 counts as nothing stored, and 1000 is brought down to 256.
  struct Case {
    const char* name;
    bool blendSelected;
    int64_t selectedSteps;
    std::optional<int64_t> stored;
    int opensWith;
  } const cases[] = {
      {"no blend, nothing stored", false, -1, std::nullopt, 8},
      {"no blend, 0 stored", false, -1, 0, 8},
      {"no blend, 1000 stored", false, -1, 1000, 256},
      {"no blend, 12 stored", false, -1, 12, 12},
      {"the selected blend's steps", true, 5, 12, 5},
      {"a selected blend without steps", true, 0, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectCommandsDoc doc;
    doc.ctl->menuState().caps.blend_release_available = c.blendSelected;
    doc.ctl->menuState().caps.blend_selected_steps = c.selectedSteps;
    if (c.stored) doc.defaults.set_integer("vxm_blend_steps", *c.stored);
    doc.send("x_blend_options");
    EXPECT_EQ(doc.open<VXMBlendOptionsDialog>().at(0)->steps, c.opensWith);
    doc.open<VXMBlendOptionsDialog>().at(0)->pressCancel();
  }
  // Without a blend, OK only stores the steps; the next opening starts from them.
  ObjectCommandsDoc doc;
  doc.send("x_blend_options");
  // Return in the field does the same as pressing OK.
  object_commands_type(doc.open<VXMBlendOptionsDialog>().at(0)->stepsField(), "12", Qt::Key_Return);
  drain();
  EXPECT_EQ(doc.defaults.integer("vxm_blend_steps"), 12);
  EXPECT_TRUE(doc.engine->calls.empty());
  doc.send("x_blend_options");
  EXPECT_EQ(doc.open<VXMBlendOptionsDialog>().at(0)->steps, 12);
  doc.open<VXMBlendOptionsDialog>().at(0)->pressCancel();
  // With a blend, the blend is rebuilt; a refusal is one alert.
  doc.ctl->menuState().caps.blend_release_available = true;
  // The blend's own 4 must win over the 12 stored just above, and OK sends it on unchanged.
  doc.ctl->menuState().caps.blend_selected_steps = 4;
  doc.engine->count = 0;
  doc.send("x_blend_options");
  doc.open<VXMBlendOptionsDialog>().at(0)->pressOK();
  drain();
  EXPECT_EQ(doc.engine->calls, std::vector<std::string>{"blend 4"});
  // The steps are remembered even though the engine refused the rebuild.
  EXPECT_EQ(doc.defaults.integer("vxm_blend_steps"), 4);
  EXPECT_EQ(doc.vc->errors, std::vector<std::string>{"Blend Options: the selected blend could not be rebuilt."});
}

TEST(ObjectCommands, RoundCornersAndAverageGoToTheCanvasOrDoNothing) {
  ObjectCommandsDoc doc;
  ObjectCommandsCanvas canvas;
  // Without a canvas, OK closes and nothing happens.
  doc.send("x_round_selected_corners");
  doc.open<VXMRoundCornersDialog>().at(0)->pressOK();
  doc.send("x_object_average");
  doc.open<VXMAverageAxisDialog>().at(0)->pressOK();
  EXPECT_TRUE(doc.titles().empty());

  doc.ctl->main_skia_view = &canvas;
  // The selection panel's request opens the same dialog.
  doc.ctl->showRoundCornersDialog();
  ASSERT_EQ(doc.titles(), std::vector<std::string>{"Round Selected Corners"});
  object_commands_type(doc.open<VXMRoundCornersDialog>().at(0)->radiusField(), "8", Qt::Key_Return);
  // From here the canvas declines to round; the dialog is still expected to close, without an
  // alert being part of the check.
  canvas.rounds = false;
  doc.send("x_round_selected_corners");
  doc.open<VXMRoundCornersDialog>().at(0)->pressOK();
  doc.send("x_object_average");
  doc.open<VXMAverageAxisDialog>().at(0)->axisGroup()->button(0)->click();
  doc.open<VXMAverageAxisDialog>().at(0)->pressOK();
  EXPECT_TRUE(doc.titles().empty()) << "declined or not, the dialog closes";
  drain();
  // The second 8 comes from a dialog opened and accepted untouched, so the radius was remembered.
  // The two OKs pressed before the canvas was attached leave no entry, even though the event loop
  // is first drained after it.
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"fillet 8.000000", "fillet 8.000000", "average y"}));
  EXPECT_EQ(doc.prefs.settings().round_corners_radius, 8.0);
  EXPECT_TRUE(doc.engine->calls.empty());
}

TEST(ObjectCommands, ADialogWhoseControllerWentAwayClosesWithoutActing) {
  auto doc = std::make_unique<ObjectCommandsDoc>();
  // The seed lets the mesh dialog open, and the selected blend gives Blend Options something it
  // would otherwise rebuild.
  doc->ctl->menuState().caps.create_gradient_mesh_seed = "#123456";
  doc->ctl->menuState().caps.blend_release_available = true;
  for (const char* a : {"x_rasterize", "x_expand", "x_flatten_transparency", "x_create_gradient_mesh",
                        "x_blend_options"})
    doc->send(a);
  // Asking for the common base type finds all five dialogs. The pointers are taken before the
  // controller goes, and the windows must outlive it for OK to be pressed.
  std::vector<VXMObjectDialogFrame*> views = doc->open<VXMObjectDialogFrame>();
  ASSERT_EQ(views.size(), 5u);
  doc->ctl.reset();
  for (VXMObjectDialogFrame* v : views) v->pressOK();
  EXPECT_TRUE(doc->titles().empty());
  // Draining gives any work queued by the OKs its chance to run, so the empty call list covers
  // later turns as well.
  drain();
  EXPECT_TRUE(doc->engine->calls.empty());
  // Blend Options stores its steps through the controller's path too, so nothing may be remembered
  // here either.
  EXPECT_FALSE(doc->defaults.integer("vxm_blend_steps"));
}

}  // namespace

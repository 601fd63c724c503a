// Shapes by kind: the table of kinds and parameters → model command on the
// recording model, the refusals and counts that create nothing, and the
// shapes a real drawing receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engines/native/command_fakes.h"

using namespace enginetest;

namespace {

// Minus a quarter turn in radians (-π/2). With y growing downwards this puts the first corner
// straight above the centre.
constexpr double kUp = -1.5707963267948966;

// Printed by the JSON library so that the digits match those in the recorded command.
std::string rot() { return nlohmann::json(kUp).dump(); }

}  // namespace

// The expected texts carry the defaults: corner radius 10, 6 sides, 5 points, and 0 for a missing
// width, height or second radius. A rounded rectangle takes "rx" and ignores "r".
TEST(ShapesFamily, KindsAndParameters) {
  struct Row {
    std::string kind;
    std::map<std::string, double> params;
    // Lengths are recorded as doubles and counts as integers, so "50.0,7" also proves that the
    // sides were converted. The conversion cuts towards zero, 7.9 to 7 and -3.7 to -3, and a
    // negative count is still sent on to the model.
    std::string sent;  // "" when nothing reaches the model
  };
  const std::vector<Row> rows = {
      {"roundedrect", {{"w", 100}, {"h", 40}}, R"(masterCreateRoundedRect [null,5.0,6.0,100.0,40.0,10.0])"},
      {"roundedrect", {{"w", 10}, {"h", 4}, {"rx", 2}, {"r", 9}}, R"(masterCreateRoundedRect [null,5.0,6.0,10.0,4.0,2.0])"},
      {"roundedrect", {}, R"(masterCreateRoundedRect [null,5.0,6.0,0.0,0.0,10.0])"},
      {"polygon", {{"r", 50}}, "masterCreatePolygon [null,5.0,6.0,50.0,6," + rot() + "]"},
      {"polygon", {{"r", 50}, {"sides", 7.9}}, "masterCreatePolygon [null,5.0,6.0,50.0,7," + rot() + "]"},
      {"polygon", {{"r", 50}, {"sides", -3.7}}, "masterCreatePolygon [null,5.0,6.0,50.0,-3," + rot() + "]"},
      {"star", {{"r", 50}, {"r2", 20}}, "masterCreateStar [null,5.0,6.0,50.0,20.0,5," + rot() + "]"},
      {"star", {{"r", 50}, {"points", 8}}, "masterCreateStar [null,5.0,6.0,50.0,0.0,8," + rot() + "]"},
      // Counts that are not finite or do not fit 64 bits create nothing.
      {"polygon", {{"r", 50}, {"sides", NAN}}, ""},
      {"polygon", {{"r", 50}, {"sides", INFINITY}}, ""},
      {"star", {{"r", 50}, {"points", 1e19}}, ""},
      {"star", {{"r", 50}, {"points", -1e19}}, ""},
      // Numbers that are not finite never reach the drawing.
      {"roundedrect", {{"w", NAN}, {"h", 4}}, ""},
      {"star", {{"r", 50}, {"r2", -INFINITY}}, ""},
      // Kinds are compared exactly.
      {"Polygon", {{"r", 50}}, ""},
      {"ellipse", {{"w", 5}, {"h", 5}}, ""},
      {"", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind + " " + nlohmann::json(row.params).dump());
    // Built with a web engine on purpose: the check for no scripts means something only when a
    // fallback would have had somewhere to go.
    FullRoad road(true);
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_create_shape_ex_a(row.kind, row.params, 5, 6, d); }));
    EXPECT_EQ(road.model->commands(), row.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.sent});
    // Every row that sends a command expects one step, as the recording model reports a created
    // shape unless a test scripts another answer.
    EXPECT_EQ(road.controller->sync_steps(), row.sent.empty() ? 0 : 1);
    EXPECT_TRUE(road.web->scripts.empty()) << "no web fallback";
  }
}

// Nothing is created in three ways: no drawing, a null answer and an empty nid. Each must complete
// normally, without a sync step.
TEST(ShapesFamily, RefusalsAndNoDrawingCreateNothing) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "the model refuses" : "no drawing");
    FullRoad road(true);
    if (refuse) {
      // Null stands for a model that returns no nid. The command is still recorded once, which
      // tells a refusal from a call that was never made.
      road.model->answers["masterCreatePolygon"] = nullptr;
    } else {
      road.model->master = false;
    }
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_create_shape_ex_a("polygon", {{"r", 5}}, 0, 0, d); }));
    EXPECT_EQ(road.model->count("masterCreatePolygon"), refuse ? 1 : 0);
    EXPECT_EQ(road.controller->sync_steps(), 0);
    // A refusal is final: the web engine is not asked to make the shape instead.
    EXPECT_TRUE(road.web_calls().empty());
  }
  FullRoad empty;
  empty.model->answers["masterCreateStar"] = "";
  EXPECT_TRUE(completed([&](VXMDone d) { empty.engine->js_create_shape_ex_a("star", {{"r", 5}}, 0, 0, d); }));
  EXPECT_EQ(empty.controller->sync_steps(), 0) << "an empty nid is nothing created";
}

TEST(ShapesFamily, CreateShapeIsTheWorkOfCreateShapeNid) {
  // The nid operation's work (built with the rest of the drawing commands) is
  // what js_create_shape_a runs; its answer is dropped, its error passed on.
  struct Engine : VXMSkiaEngine {
    std::vector<std::string> calls;
    std::optional<std::string> error;
    // The model and the missing web engine play no part here, since the override below replaces
    // the work that would use them.
    Engine() : VXMSkiaEngine(std::make_unique<FullRecordingModel>(), nullptr) {}
    void js_create_shape_nid_a(const std::string& kind, double x, double y, double w, double h,
                               VXMCompletion<std::string> done) override {
      // Recorded before the error check, so a failing call leaves its entry too.
      calls.push_back(nlohmann::json::array({kind, x, y, w, h}).dump());
      // The return keeps the completion to one call: either the error or the nid, never both.
      if (error) return vxm_fail(done, std::make_exception_ptr(std::runtime_error(*error)));
      vxm_complete(done, std::string("42"));
    }
  } engine;
  EXPECT_TRUE(completed([&](VXMDone d) { engine.js_create_shape_a("rect", 1, 2, 3, 4, d); }));
  // Compared before the failing call, which would add a second entry. The whole numbers passed in
  // show as 1.0 and so on because the parameters are doubles.
  EXPECT_EQ(engine.calls, std::vector<std::string>{R"(["rect",1.0,2.0,3.0,4.0])"});
  engine.error = "page gone";
  EXPECT_EQ(error_text(result_of<void>([&](VXMDone d) { engine.js_create_shape_a("rect", 1, 2, 3, 4, d); })),
            "page gone");
}

// Runs the same operation through to real elements, so the defaults and the angle are checked in
// the geometry and not just in the command text.
TEST(ShapesOnADrawing, PolygonStarAndRoundedRectangle) {
  RealDrawing d(native_fixture("drawing.svg"));
  ASSERT_TRUE(completed([&](VXMDone done) { d.api().js_create_shape_ex_a("polygon", {{"r", 50}}, 100, 60, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Create polygon");
  ASSERT_TRUE(completed(
      [&](VXMDone done) { d.api().js_create_shape_ex_a("star", {{"r", 50}, {"r2", 20}}, 100, 60, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Create star");
  ASSERT_TRUE(completed(
      [&](VXMDone done) { d.api().js_create_shape_ex_a("roundedrect", {{"w", 100}, {"h", 40}}, 20, 30, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Create rounded rect");
  // One undo step and one sync step for each shape.
  EXPECT_EQ(d.model.undoCursor(), 3);
  EXPECT_EQ(d.controller->sync_steps(), 3);

  // The three new elements, in order after the fixture's shapes.
  const svgscene::Node* layer = d.element("layer1");
  // Stops the test here when the layer is missing, since its children are read through this
  // pointer next.
  ASSERT_TRUE(layer);
  std::vector<const svgscene::Node*> made;
  // Leaves out the fixture's own r1, r2, e1 and title. What remains is in creation order: made[0]
  // is the polygon, made[1] the star and made[2] the rounded rectangle.
  for (const svgscene::Node& c : layer->children)
    if (c.is_element() && c.attr("id") != "r1" && c.attr("id") != "r2" && c.attr("id") != "e1" && c.name != "title")
      made.push_back(&c);
  ASSERT_EQ(made.size(), 3u);
  // Counts the move and line commands, one for each corner. Closing the path adds none, so six
  // sides give 6, and a star with five points gives 10 because inner corners alternate with outer
  // ones.
  auto vertices = [](const std::string& path) {
    int n = 0;
    for (char ch : path) n += ch == 'L' || ch == 'M' || ch == 'l';
    return n;
  };
  EXPECT_EQ(vertices(made[0]->attr("d")), 6) << made[0]->attr("d");
  // The first corner straight up from the centre (100, 60).
  const std::string d0 = made[0]->attr("d");
  // Reads "Mx,y" or "Mx y": the +1 skips the M, strtod leaves end at the separator, and one comma
  // or space is skipped before y is read.
  char* end = nullptr;
  const double x0 = std::strtod(d0.c_str() + 1, &end);
  const double y0 = std::strtod(end + (*end == ',' || *end == ' ' ? 1 : 0), nullptr);
  EXPECT_NEAR(x0, 100, 1e-9) << d0;
  // Centre y 60 minus radius 50 gives 10, while x stays at the centre's 100.
  EXPECT_NEAR(y0, 10, 1e-9) << d0;
  EXPECT_EQ(vertices(made[1]->attr("d")), 10) << made[1]->attr("d");
  auto num = [&](const char* name) { return std::strtod(made[2]->attr(name).c_str(), nullptr); };
  EXPECT_EQ(num("width"), 100);
  EXPECT_EQ(num("height"), 40);
  // No "rx" was passed, so this is the default from the table arriving in the drawing.
  EXPECT_EQ(num("rx"), 10);
  EXPECT_EQ(num("x"), 20);
  EXPECT_EQ(num("y"), 30);

  // A polygon without a radius is refused by the drawing: no step.
  ASSERT_TRUE(completed([&](VXMDone done) { d.api().js_create_shape_ex_a("polygon", {}, 100, 60, done); }));
  EXPECT_EQ(d.model.undoCursor(), 3);
  // More corners than the drawing builds: nothing.
  ASSERT_TRUE(completed(
      [&](VXMDone done) { d.api().js_create_shape_ex_a("polygon", {{"r", 5}, {"sides", 1e12}}, 100, 60, done); }));
  // 1e12 fits 64 bits, so it gets past the check that stops 1e19 and is turned down later. The
  // call completes and the history stays at 3.
  EXPECT_EQ(d.model.undoCursor(), 3);
}

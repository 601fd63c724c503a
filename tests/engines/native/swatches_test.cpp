// The swatch library's bookkeeping (delete references, Add Unused Colors,
// usage) and the swatch dropped on an element: what reaches the recording
// model, the answers and sync steps, the lost drawing, and the same on a
// real drawing.
#include <gtest/gtest.h>

#include <climits>

#include "engines/native/command_fakes.h"

using namespace enginetest;
using nlohmann::json;
using Usage = std::map<std::string, int64_t>;

TEST(SwatchOperations, CommandsAnswersAndSyncSteps) {
  struct Row {
    const char* name;
    const char* command;  // the model command whose answer the row sets
    json answer;
    std::function<json(VXMSkiaEngine&)> call;  // the engine's answer as JSON
    json expected;
    std::string sent;
    int syncs;
  };
  auto usage = [](VXMSkiaEngine& e) { return json(answer_of<Usage>([&](auto d) { e.js_swatch_usage_a(d); })); };
  auto autocreate = [](VXMSkiaEngine& e) {
    return json(answer_of<int64_t>([&](auto d) { e.js_swatch_autocreate_a(d); }));
  };
  auto deleteRefs = [](VXMSkiaEngine& e) {
    return json(completed([&](VXMDone d) { e.js_swatch_delete_refs_a("sw 1", d); }));
  };
  const Row rows[] = {
      {"delete refs", "masterSwatchDeleteRefs", true, deleteRefs, true, R"(masterSwatchDeleteRefs ["sw 1"])", 1},
      {"delete refs declined", "masterSwatchDeleteRefs", false, deleteRefs, true, R"(masterSwatchDeleteRefs ["sw 1"])",
       0},
      {"autocreate made three", "masterSwatchAutocreate", 3, autocreate, 3, "masterSwatchAutocreate []", 1},
      {"autocreate made none", "masterSwatchAutocreate", 0, autocreate, 0, "masterSwatchAutocreate []", 0},
      {"autocreate below zero", "masterSwatchAutocreate", -1, autocreate, -1, "masterSwatchAutocreate []", 0},
      {"usage", "masterSwatchUsage", json{{"a", 2}, {"b", 3.7}, {"c", -2.5}, {"d", "4"}, {"e", 1e300}}, usage,
       json{{"a", 2}, {"b", 3}, {"c", -2}, {"d", 0}, {"e", INT64_MAX}}, "masterSwatchUsage []", 0},
      {"usage of no object", "masterSwatchUsage", nullptr, usage, json::object(), "masterSwatchUsage []", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    road.model->selection = {};  // none of them reads the selection
    road.model->answers[row.command] = row.answer;
    EXPECT_EQ(row.call(*road.engine), row.expected);
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.sent});
    EXPECT_EQ(road.controller->sync_steps(), row.syncs);
  }

  // A change reaches an attached web editor before the sync step; a query does not.
  FakeRoad web(true);
  EXPECT_EQ(autocreate(*web.engine), 1);
  EXPECT_EQ(usage(*web.engine), (json{{"sw1", 2}}));
  EXPECT_EQ(web.web->own, std::vector<std::string>{"loadSVGQuietly"});
  EXPECT_TRUE(web.web->scripts.empty());
  EXPECT_EQ(web.controller->sync_steps(), 1);
}

TEST(SwatchOperations, ALostDrawingStaysLost) {
  FakeRoad road;
  road.model->master = false;
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  EXPECT_TRUE(answer_of<Usage>([&](auto d) { road.engine->js_swatch_usage_a(d); }).empty());
  EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_swatch_autocreate_a(d); }), 0);
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_swatch_delete_refs_a("sw", d); }));
  EXPECT_TRUE(road.model->commands().empty());
  EXPECT_EQ(road.model->count("loadMasterSVG"), 0);
  EXPECT_FALSE(road.model->master);
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

TEST(SwatchDrop, TheElementsFillTakesTheSwatch) {
  struct Row {
    const char* name;
    std::string nid, swatch, colour;
    bool answer;
    std::vector<std::string> sent;
    int syncs;
  };
  const Row rows[] = {
      {"dropped", "7", "sw1", "#ff0000", true, {R"(masterSwatchApply [["7"],"fill","sw1","#ff0000"])"}, 1},
      {"no swatch id", "7", "", "00ff00", true, {R"(masterSwatchApply [["7"],"fill","","00ff00"])"}, 1},
      {"declined", "7", "sw1", "#ff0000", false, {R"(masterSwatchApply [["7"],"fill","sw1","#ff0000"])"}, 0},
      {"no node id", "", "sw1", "#ff0000", true, {}, 0},
      {"no colour", "7", "sw1", "", true, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    road.model->selection = {"3", "4"};  // not what the swatch goes to
    road.model->answers["masterSwatchApply"] = row.answer;
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->applySwatchToElement(row.nid, row.swatch, row.colour, d); }));
    EXPECT_EQ(road.model->commands(), row.sent);
    EXPECT_EQ(road.controller->sync_steps(), row.syncs);
  }

  // Unlike the library operations, a drop rebuilds a lost drawing first.
  FakeRoad lost;
  lost.model->master = false;
  lost.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  EXPECT_TRUE(completed([&](VXMDone d) { lost.engine->applySwatchToElement("7", "sw1", "#ff0000", d); }));
  EXPECT_EQ(lost.model->count("loadMasterSVG"), 1);
  EXPECT_EQ(lost.model->count("masterSwatchApply"), 1);
}

TEST(SwatchOperationsOnADrawing, AddUnusedColorsDropDeleteAndUsage) {
  RealDrawing d(native_fixture("drawing.svg"));
  d.select({"e1"});
  EXPECT_TRUE(answer_of<Usage>([&](auto done) { d.api().js_swatch_usage_a(done); }).empty());

  // One swatch per colour in use, each paint linked: one step, one sync.
  const int64_t created = answer_of<int64_t>([&](auto done) { d.api().js_swatch_autocreate_a(done); });
  EXPECT_EQ(created, 4);  // red, black, green and blue
  EXPECT_EQ(d.model.undoLabel(), "Add Unused Colors");
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.controller->sync_steps(), 1);
  EXPECT_EQ(json::parse(d.model.masterSwatchGetLibrary()).size(), 4u);
  const std::string green = d.attr("r2", "fill-swatch");
  ASSERT_FALSE(green.empty());
  EXPECT_EQ(answer_of<Usage>([&](auto done) { d.api().js_swatch_usage_a(done); })[green], 1);

  // Every colour has its swatch now: 0, no step, no sync.
  EXPECT_EQ(answer_of<int64_t>([&](auto done) { d.api().js_swatch_autocreate_a(done); }), 0);
  EXPECT_EQ(d.model.undoCursor(), 1);
  EXPECT_EQ(d.controller->sync_steps(), 1);

  // Dropped on r1 while e1 is selected: r1's fill only, one step.
  ASSERT_TRUE(completed([&](VXMDone done) { d.engine->applySwatchToElement(d.nid("r1"), green, "#00ff00", done); }));
  EXPECT_EQ(d.model.undoLabel(), "Fill Color");
  EXPECT_EQ(d.model.undoCursor(), 2);
  EXPECT_EQ(d.attr("r1", "fill"), "#00ff00");
  EXPECT_EQ(d.attr("r1", "fill-swatch"), green);
  EXPECT_EQ(d.attr("e1", "fill"), "#0000ff");
  EXPECT_EQ(answer_of<Usage>([&](auto done) { d.api().js_swatch_usage_a(done); })[green], 2);

  // Deleting the swatch's references keeps the paints.
  ASSERT_TRUE(completed([&](VXMDone done) { d.api().js_swatch_delete_refs_a(green, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Delete Swatch");
  EXPECT_EQ(d.attr("r1", "fill-swatch"), "");
  EXPECT_EQ(d.attr("r2", "fill-swatch"), "");
  EXPECT_EQ(d.attr("r2", "fill"), "#00ff00");
  EXPECT_FALSE(answer_of<Usage>([&](auto done) { d.api().js_swatch_usage_a(done); }).count(green));
  EXPECT_EQ(d.controller->sync_steps(), 3);

  // A reference to no swatch: declined, no step.
  ASSERT_TRUE(completed([&](VXMDone done) { d.api().js_swatch_delete_refs_a(green, done); }));
  EXPECT_EQ(d.model.undoCursor(), 3);
  EXPECT_EQ(d.controller->sync_steps(), 3);
}

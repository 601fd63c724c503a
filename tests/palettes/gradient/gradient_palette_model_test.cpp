// The Gradient palette's behaviour on a drawing engine over a real drawing
// (a rectangle with a linear gradient), on the main queue's test clock: the
// dictionaries it sends, the deferred apply, the suppression window, live
// previews while a slider is dragged, stale reads, the stop and corner
// colour picks, the mesh counts, the stop commands and the presets.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/skia_model.h"
#include "palettes/gradient/gradient_model.h"
#include "palettes/gradient/gradient_palette_model.h"
#include "palettes/gradient/gradient_presets.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "tests/platform/platform_test_util.h"

namespace gradientpalettetest {

using nlohmann::json;
using vxm::palettes::VXMGradientPaletteModel;
using vxm::palettes::VXMGradientPresetStore;
using vxm::palettes::VXMGradientVM;

const char* const kGradientDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><defs>"
    "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"1\" stop-color=\"#0000ff\"/>"
    "</linearGradient><linearGradient id=\"h\"><stop offset=\"0\" stop-color=\"#00ff00\"/>"
    "<stop offset=\"1\" stop-color=\"#ffff00\"/></linearGradient></defs><g><title>L</title>"
    "<rect id=\"a\" x=\"10\" y=\"10\" width=\"100\" height=\"50\" fill=\"url(#g)\"/>"
    "<rect id=\"b\" x=\"120\" y=\"10\" width=\"50\" height=\"50\" fill=\"#00ff00\"/>"
    "<rect id=\"c\" x=\"10\" y=\"70\" width=\"50\" height=\"20\" fill=\"url(#h)\"/></g></svg>";

void turns() {
  for (int i = 0; i < 50 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

void wait(double seconds) {
  turns();
  platform::MainQueue::shared().advance(seconds);
  turns();
}

std::shared_ptr<const SVGSelectedPanel> selectionOf(const char* id) {
  return std::make_shared<const SVGSelectedPanel>(json{{"has_selection", true},
                                                       {"multiselected", 1},
                                                       {"tagName", "rect"},
                                                       {"svg_element", {{"attributes", {{"id", id}}}}}});
}

// A drawing engine whose gradient answers wait until the test lets them go.
class GradientLateEngine : public VXMSkiaEngine {
 public:
  bool late = false;
  std::vector<std::function<void()>> held;
  void js_get_gradient_fill_a(const std::string& target, VXMCompletion<VXMOptJSON> done) override {
    if (!late) return VXMSkiaEngine::js_get_gradient_fill_a(target, std::move(done));
    // The answer is read now, for the selection as it is, and arrives later.
    VXMSkiaEngine::js_get_gradient_fill_a(target, [this, done](VXMResult<VXMOptJSON> r) {
      held.push_back([done, r] { done(r); });
    });
  }
};

// A palette over the drawing with the element "a" selected.
struct GradientRig {
  // A folder of the rig's own, removed after everything in the rig (the
  // defaults write their file once more as they go). A file named after the
  // process number was left behind that way, and a later process given the
  // same number read its presets.
  test::TempFolder folder;
  std::shared_ptr<GradientLateEngine> engine = std::make_shared<GradientLateEngine>();
  VXMSkiaModel* model = nullptr;
  std::filesystem::path ini = folder.path() / "defaults.ini";
  platform::UserDefaults defaults{ini.string()};
  VXMGradientPresetStore presets{defaults};
  VXMGradientVM vm;
  std::shared_ptr<const SVGSelectedPanel> panel = selectionOf("a");
  std::vector<std::string> pickers;
  std::function<void(bool)> finish;
  std::function<void(const VXMColor&)> colour;
  bool document = true;
  std::unique_ptr<VXMGradientPaletteModel> palette;

  GradientRig() {
    EXPECT_TRUE(engine->bootMaster(kGradientDrawing));
    model = engine->skia_model();
    select("a");
    VXMGradientPaletteModel::Ports ports;
    ports.hasDocument = [this] { return document; };
    ports.engine = [this]() -> std::shared_ptr<VXMEditorEngine> { return document ? engine : nullptr; };
    ports.hasInfoModel = [] { return true; };
    ports.panel = [this] { return panel; };
    ports.openPicker = [this](const std::string& initial, const std::string& title, std::function<void(bool)> onFinish,
                              std::function<void(const VXMColor&)> onColor) {
      pickers.push_back(title + " " + initial);
      finish = std::move(onFinish);
      colour = std::move(onColor);
    };
    palette = std::make_unique<VXMGradientPaletteModel>(vm, presets, std::move(ports));
    turns();
  }
  ~GradientRig() {
    palette.reset();
    turns();
  }
  void select(const char* id) {
    model->masterScene()->set_selection(model->masterNodeIdsForNids(model->masterNidsForElementIds({id})));
  }
  // The selection's gradient as the engine answers it.
  json gradient() {
    json out;
    engine->js_get_gradient_fill_a("fill", [&](VXMResult<VXMOptJSON> r) {
      if (r.ok() && r.value()) out = *r.value();
    });
    turns();
    return out;
  }
  int64_t steps() const { return model->undoCursor(); }
  // Loads the palette from the selection, as a notice of it does.
  void notice() {
    palette->autoLoad(panel);
    turns();
  }
};

TEST(GradientPaletteModel, TheGradientDictionaryByKind) {
  VXMGradientVM vm;
  VXMGradientPresetStore presets(platform::UserDefaults::standard());
  VXMGradientPaletteModel palette(vm, presets, {});
  vm.setKind("radial");
  json d = palette.gradientDictionary();
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"spreadMethod", "stops", "target", "type"})) << d.dump();
  vm.setKind("conical");
  for (double outer : {0.0, 0.5}) {
    vm.setConicalOuter(outer);
    EXPECT_EQ(palette.gradientDictionary()["endRadius"], 0.01);
  }
  vm.setConicalOuter(50);
  vm.setConicalInner(25);
  vm.setAngle(359.99999);
  d = palette.gradientDictionary();
  EXPECT_EQ(d["endRadius"], 0.5);
  EXPECT_EQ(d["startRadius"], 0.25);
  EXPECT_EQ(d["angle"], 0);
  // Stops leave in offset order, the model's list untouched.
  vm.addStop(0.5);
  vm.setKind("linear");
  palette.setStrokeTarget(true);
  d = palette.gradientDictionary();
  EXPECT_EQ(d["target"], "stroke");
  ASSERT_EQ(d["stops"].size(), 3u);
  EXPECT_EQ(d["stops"][1]["offset"], 0.5);
  EXPECT_EQ(vm.stops()[2].offset, 0.5);
  EXPECT_FALSE(d.contains("startRadius"));
  // The mesh: its grid as the model holds it, every opacity the integer 1.
  const json m = palette.meshDictionary();
  EXPECT_EQ(m["rows"], 2);
  ASSERT_EQ(m["colors"].size(), 3u);
  EXPECT_TRUE(m["colors"][0][0]["opacity"].is_number_integer());
}

TEST(GradientPaletteModel, EditsReachTheDrawingOnceAfter180ms) {
  GradientRig r;
  r.notice();
  ASSERT_EQ(r.vm.stops().size(), 2u) << "the selection's stops loaded";
  EXPECT_EQ(r.vm.stops()[1].color, "#0000FF");
  const int64_t start = r.steps();
  // Three edits within 100 ms: one apply, 180 ms after the last.
  r.vm.setSpreadMethod("reflect");
  wait(0.05);
  r.vm.setSpreadMethod("repeat");
  wait(0.05);
  std::vector<vxm::palettes::VXMGradientStop> stops = r.vm.stops();
  stops[0].offset = 0.25;
  r.vm.setStops(stops);
  wait(0.17);
  EXPECT_EQ(r.steps(), start) << "not yet";
  wait(0.02);
  EXPECT_EQ(r.steps(), start + 1) << "one undo step";
  EXPECT_EQ(r.gradient()["spreadMethod"], "repeat");
  EXPECT_NEAR(r.gradient()["stops"][0]["offset"].get<double>(), 0.25, 1e-9);

  // The drawing changes behind the palette: a notice of the same selection
  // inside the second after the apply is ignored ...
  json other = r.gradient();
  other["target"] = "fill";
  other["spreadMethod"] = "reflect";
  bool changed = false;
  r.engine->js_set_gradient_fill_a(other, [&](VXMResult<void> d) { changed = d.ok(); });
  turns();
  ASSERT_TRUE(changed);
  wait(0.5);
  r.notice();
  EXPECT_EQ(r.vm.spreadMethod(), "repeat") << "within the second: the palette keeps its own";
  // ... and reloads once it is over.
  wait(0.6);
  r.notice();
  EXPECT_EQ(r.vm.spreadMethod(), "reflect");
  // Another selection reloads at once, even inside the window.
  r.vm.setSpreadMethod("pad");
  r.select("c");
  r.panel = selectionOf("c");
  r.notice();
  EXPECT_EQ(r.vm.stops()[0].color, "#00FF00") << "c's gradient, at once";
}

TEST(GradientPaletteModel, SlidersPreviewAtMostOnceA60thAndCommitOnce) {
  GradientRig r;
  r.notice();
  const int64_t start = r.steps();
  r.palette->sliderEditingChanged(true);
  r.vm.setAngle(10);
  EXPECT_TRUE(r.palette->dragPreviewing()) << "the first change previews at once";
  r.vm.setAngle(20);  // within the same 1/60 s: not sent
  wait(1.0 / 60);
  r.vm.setAngle(30);
  EXPECT_EQ(r.steps(), start) << "previews are no undo steps";
  r.palette->sliderEditingChanged(false);
  turns();
  EXPECT_EQ(r.steps(), start + 1) << "the release commits the preview as one step";
  EXPECT_NEAR(r.gradient()["angle"].get<double>(), 30, 0.01);
  wait(0.3);
  EXPECT_EQ(r.steps(), start + 1) << "and nothing follows";
  // A typed angle: no preview, one apply 180 ms later.
  r.vm.setAngle(45);
  EXPECT_FALSE(r.palette->dragPreviewing());
  wait(0.2);
  EXPECT_EQ(r.steps(), start + 2);
  // A drag that ends as the palette goes: the preview is dropped, nothing applied.
  r.palette->sliderEditingChanged(true);
  r.vm.setAngle(90);
  r.palette->endPreviewOnDisappear();
  wait(0.3);
  EXPECT_EQ(r.steps(), start + 2);
  EXPECT_NEAR(r.gradient()["angle"].get<double>(), 45, 0.01);
}

TEST(GradientPaletteModel, AStaleReadNeverFillsThePalette) {
  GradientRig r;
  r.engine->late = true;
  // a is read, then c is selected and read; a's answer arrives last.
  r.notice();
  r.select("c");
  r.panel = selectionOf("c");
  r.notice();
  ASSERT_EQ(r.engine->held.size(), 2u);
  r.engine->held[1]();
  turns();
  EXPECT_EQ(r.vm.stops()[0].color, "#00FF00") << "c's gradient loaded";
  r.engine->held[0]();
  turns();
  EXPECT_EQ(r.vm.stops()[0].color, "#00FF00") << "a's late answer is dropped";
  // And the next apply carries c's gradient to c.
  r.engine->late = false;
  r.vm.setSpreadMethod("reflect");
  wait(0.2);
  EXPECT_EQ(r.gradient()["stops"][0]["color"], "#00FF00");
  EXPECT_EQ(r.gradient()["spreadMethod"], "reflect");
}

TEST(GradientPaletteModel, PicksOfStopAndCornerColours) {
  GradientRig r;
  r.notice();
  wait(1.1);
  const int64_t start = r.steps();
  r.vm.setSelected(r.vm.stops()[0].id);
  r.palette->pickStopColor();
  ASSERT_EQ(r.pickers, std::vector<std::string>{"Gradient Stop #FF0000"});
  ASSERT_TRUE(r.palette->pickingStopID());
  r.colour(VXMColor{0, 1, 0, 1});
  wait(0.2);
  EXPECT_EQ(r.steps(), start + 1) << "a live colour reaches the drawing through the deferred apply";
  EXPECT_EQ(r.gradient()["stops"][0]["color"], "#00FF00");
  // Cancel: the palette and the drawing get the colour from before the pick.
  r.finish(false);
  turns();
  EXPECT_FALSE(r.palette->pickingStopID());
  EXPECT_EQ(r.vm.stops()[0].color, "#FF0000");
  wait(0.2);
  EXPECT_EQ(r.gradient()["stops"][0]["color"], "#FF0000") << "the restored gradient was applied once";
  EXPECT_EQ(r.steps(), start + 2);
  // OK: the final colour, applied at once.
  r.palette->pickStopColor();
  r.colour(VXMColor{0, 0, 0, 1});
  r.finish(true);
  turns();
  EXPECT_EQ(r.gradient()["stops"][0]["color"], "#000000");

  // A mesh corner: each colour sent, the earlier one back on Cancel.
  r.vm.setKind("mesh");
  ASSERT_TRUE(r.engine->skia_model());
  r.palette->applyNow();
  turns();
  json mesh;
  r.engine->js_get_mesh_gradient_a("fill", [&](VXMResult<VXMOptJSON> m) {
    if (m.ok() && m.value()) mesh = *m.value();
  });
  turns();
  ASSERT_TRUE(mesh.is_object()) << "Apply made the mesh";
  r.palette->pickMeshCornerColor(0, 0);
  EXPECT_EQ(r.pickers.back(), "Mesh Corner #FF5252");
  r.colour(VXMColor{0, 0, 1, 1});
  turns();
  EXPECT_EQ(r.vm.meshColors()[0][0], "#0000FF");
  r.finish(false);
  turns();
  EXPECT_EQ(r.vm.meshColors()[0][0], "#FF5252");
  r.engine->js_get_mesh_gradient_a("fill", [&](VXMResult<VXMOptJSON> m) {
    if (m.ok() && m.value()) mesh = *m.value();
  });
  turns();
  std::string corner = mesh["colors"][0][0]["color"];
  for (char& c : corner) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(corner, "#FF5252") << "the drawing's corner went back too: " << mesh.dump();
}

TEST(GradientPaletteModel, MeshCountsReapplyOnlyAnExistingMesh) {
  GradientRig r;
  r.vm.setKind("mesh");
  r.vm.setMeshRows(3);
  r.palette->meshCountChanged();
  turns();
  EXPECT_EQ(r.vm.meshColors().size(), 4u) << "the grid follows the count";
  json mesh;
  auto readMesh = [&] {
    mesh = json();
    r.engine->js_get_mesh_gradient_a("fill", [&](VXMResult<VXMOptJSON> m) {
      if (m.ok() && m.value()) mesh = *m.value();
    });
    turns();
  };
  readMesh();
  EXPECT_TRUE(mesh.is_null()) << "no mesh yet: nothing is made";
  r.palette->applyNow();
  turns();
  r.vm.setMeshCols(4);
  r.palette->meshCountChanged();
  turns();
  readMesh();
  ASSERT_TRUE(mesh.is_object());
  EXPECT_EQ(mesh["cols"], 4);
  EXPECT_EQ(mesh["rows"], 3);
  // Nothing selected: no count change reaches the engine.
  r.panel = std::make_shared<const SVGSelectedPanel>(json{{"has_selection", false}});
  const int64_t steps = r.steps();
  r.vm.setMeshCols(2);
  r.palette->meshCountChanged();
  turns();
  EXPECT_EQ(r.steps(), steps);
}

TEST(GradientPaletteModel, StopCommands) {
  GradientRig r;
  r.notice();
  r.vm.addStop(0.5);
  r.vm.setSelected(std::nullopt);
  EXPECT_EQ(r.palette->stopCaption(), "3 stops");
  EXPECT_FALSE(r.palette->canSelectPrevious());
  EXPECT_FALSE(r.palette->canSelectNext());
  r.palette->addStopHalfway();
  EXPECT_NEAR(r.vm.stops().back().offset, 0.25, 1e-12) << "without a selection, between the first two";
  EXPECT_EQ(r.palette->stopCaption(), "Stop 2 of 4");
  r.palette->selectAdjacentStop(+1);
  r.palette->selectAdjacentStop(+1);
  EXPECT_EQ(r.palette->stopCaption(), "Stop 4 of 4");
  EXPECT_FALSE(r.palette->canSelectNext());
  wait(1.5);
  const double until = r.palette->suppressAutoLoadUntil();
  r.palette->selectAdjacentStop(+1);
  EXPECT_EQ(r.palette->suppressAutoLoadUntil(), until) << "next on the last stop changes nothing";
  r.palette->addStopHalfway();
  EXPECT_NEAR(r.vm.stops().back().offset, 0.75, 1e-12) << "the last selected: between the last two";
  r.palette->deleteSelectedStop();
  r.palette->deleteSelectedStop();
  r.palette->deleteSelectedStop();
  EXPECT_EQ(r.vm.stops().size(), 2u);
  EXPECT_FALSE(r.palette->canDeleteStop());
  r.palette->setSelectedStopOffset(100);
  EXPECT_EQ(r.vm.stops()[*r.vm.selectedIndex()].offset, 1);
}

TEST(GradientPaletteModel, PresetsSaveAndApply) {
  GradientRig r;
  r.vm.setKind("conical");
  r.vm.setConicalInner(25);
  r.vm.setConicalOuter(80);
  r.vm.setConicalFocus(10);
  r.palette->saveCurrentAsPreset();
  const vxm::palettes::VXMGradientPreset saved = r.presets.presets().back();
  EXPECT_EQ(saved.name, "Gradient 6");
  ASSERT_TRUE(saved.payload.coords);
  EXPECT_EQ(saved.payload.coords->at("r0"), 0.25);
  EXPECT_EQ(saved.payload.coords->at("r"), 0.8);
  EXPECT_EQ(saved.payload.coords->at("focus"), 0.1);
  r.vm.setKind("radial");
  r.palette->saveCurrentAsPreset();
  EXPECT_FALSE(r.presets.presets().back().payload.angle) << "a radial preset has no angle";

  vxm::palettes::VXMGradientPreset p;
  p.payload.type = "conical";
  p.payload.coords = std::map<std::string, double>{{"r0", 0.25}, {"r", 0.3333}, {"focus", 0.1}};
  p.payload.angle = -45;
  p.payload.stops = {{0.9, "#ff0000", std::nullopt}, {-2, "#00f", 0.5}};
  p.spread = "Pad";
  r.vm.setSpreadMethod("repeat");
  r.palette->applyPreset(p);
  EXPECT_EQ(r.vm.kind(), "conical");
  EXPECT_EQ(r.vm.conicalInner(), 25);
  EXPECT_NEAR(r.vm.conicalOuter(), 33.3, 1e-12);
  EXPECT_EQ(r.vm.conicalFocus(), 10);
  EXPECT_EQ(r.vm.angle(), 315);
  EXPECT_EQ(r.vm.spreadMethod(), "repeat") << "\"Pad\" is no spread";
  ASSERT_EQ(r.vm.stops().size(), 2u);
  EXPECT_EQ(r.vm.stops()[0].offset, 0);
  EXPECT_EQ(r.vm.stops()[0].color, "#0000FF");
  EXPECT_EQ(r.vm.selected(), r.vm.stops()[0].id);
  const std::string first = r.vm.stops()[0].id;
  r.palette->applyPreset(p);
  EXPECT_NE(r.vm.stops()[0].id, first) << "new ids each time";
  p.payload.stops.pop_back();
  r.vm.setKind("linear");
  r.palette->applyPreset(p);
  EXPECT_EQ(r.vm.kind(), "linear") << "a one-stop preset does nothing";
  p.payload.stops = {{0, "#000", 1}, {1, "#fff", 1}};
  p.payload.type = "radialGradient";
  r.palette->applyPreset(p);
  EXPECT_EQ(r.vm.kind(), "radial");
  EXPECT_NEAR(r.vm.conicalOuter(), 33.3, 1e-12) << "the radii keep their values";
}

TEST(GradientPaletteModel, RepostsWhileSyncingAreBoundedAndReported) {
  GradientRig r;
  r.notice();
  r.vm.setSelected(r.vm.stops()[0].id);
  r.palette->pickStopColor();
  const std::string other = r.vm.stops()[1].id;
  // The palette stays syncing turn after turn (a raiser that runs ahead of
  // each re-posted request), while a stop colour is being picked.
  int raises = 0;
  std::function<void()> raiser = [&] {
    if (++raises > 30) return;
    r.palette->setStopColor(other, raises % 2 ? "#111111" : "#222222", true);
    platform::MainQueue::shared().post(raiser);
  };
  r.palette->setStopColor(other, "#333333", true);
  platform::MainQueue::shared().post(raiser);
  const size_t before = tolvendi::ALog.retrieve_log_entries().size();
  const int64_t steps = r.steps();
  r.palette->requestApply(0);
  for (int i = 0; i < 40; ++i) platform::MainQueue::shared().drain();
  wait(0.3);
  int warnings = 0;
  const auto lines = tolvendi::ALog.retrieve_log_entries();
  for (size_t i = before; i < lines.size(); ++i)
    if (lines[i].message.find("Gradient palette: an edit made while the selection loaded was dropped") !=
        std::string::npos)
      ++warnings;
  EXPECT_GE(warnings, 1) << "a request re-posted 20 times is dropped, and said so";
  EXPECT_LE(r.steps(), steps + 1) << "at most the apply of a request made once the loading ended";
}

}  // namespace gradientpalettetest

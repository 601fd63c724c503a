// Rasterize Selection: the road on the recording model (no drawing, no
// selection, unusable plans, refused replacement, the pixel budget, a drawing
// edited while its picture is drawn), the effective resolution, and on a
// real drawing the 421 × 213 picture at 300 ppi, white flattening and one
// "Rasterize" undo step.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engines/native/command_fakes.h"
#include "gfx/codec.h"
#include "platform/tolvendi/logger.h"

using namespace enginetest;

namespace {

// These texts are searched for in the log and must match the engine's wording exactly.
constexpr const char* kNoBox = "rasterize: no measurable painted box for the selection";
constexpr const char* kChanged = "rasterize: the drawing changed while its picture was drawn; nothing was replaced";

// Counts lines that contain the text. The log outlives a single test, so callers take the count
// before the command and expect one more after it.
int log_lines_with(const std::string& text) {
  int n = 0;
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
    if (e.message.find(text) != std::string::npos) ++n;
  return n;
}

// Runs the main queue until the condition holds (the picture is drawn on a
// background thread), for at most 20 s.
bool wait_for(const std::function<bool()>& condition) {
  // A steady clock, so that setting the system time during a run neither shortens nor extends the
  // wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The completion is delivered through the main queue. Sleeping alone would never let it run,
    // and the condition would stay false until the time is up.
    platform::MainQueue::shared().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Starts the command and waits for its one completion.
bool rasterize(VXMEditorEngine& engine, bool white, double ppi, const std::function<void()>& meanwhile = {}) {
  int calls = 0;
  bool ok = false;
  engine.js_rasterize_selection_a(white, ppi, [&](VXMResult<void> r) {
    ++calls;
    ok = r.ok();
  });
  // Runs after the command has started and before the queue is drained. However fast the
  // background thread is, its result is still waiting in the queue, so an edit made here comes
  // before the replacement.
  if (meanwhile) meanwhile();
  EXPECT_TRUE(wait_for([&] { return calls > 0; }));
  // Drains once more to let a wrongly repeated completion show up; without it the check for
  // exactly one call could pass too early.
  drain_main_queue();
  EXPECT_EQ(calls, 1);
  return ok;
}

// The recording road with the image-list refresh recorded.
struct RasterRoad {
  struct Engine : VXMSkiaEngine {
    int imageListRefreshes = 0;
    Engine(std::unique_ptr<VXMSkiaModelCommands> m, std::shared_ptr<VXMEditorJS> w) : VXMSkiaEngine(std::move(m), w) {}
    // Counts the refresh and completes at once, so a caller that waits for the list is not held
    // up.
    void js_list_images_a(VXMDone done) override {
      ++imageListRefreshes;
      vxm_complete(done);
    }
  };
  std::shared_ptr<MovesWebEngine> web;
  // Not owned: the engine holds the model, so this pointer must not be used once `engine` has been
  // reset.
  FullRecordingModel* model;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<Engine> engine;
  explicit RasterRoad(bool withWeb = false) {
    if (withWeb) web = std::make_shared<MovesWebEngine>();
    auto m = std::make_unique<FullRecordingModel>();
    // The address has to be taken before the move below, which leaves `m` empty.
    model = m.get();
    engine = std::make_shared<Engine>(std::move(m), web);
    engine->gui_delegatex_store = controller;
    model->selection = {"3", "4"};
    // The default answer: a usable plan of 4 × 2 units at (10, 20). Tests replace it to provoke
    // other outcomes.
    model->answers["masterRasterizePlan"] = plan(4, 2);
  }
  // The viewBox starts at the same (10, 20) as the plan's box, so the rectangle lies in the top
  // left corner of the picture. Zero and negative sizes are passed through as they are, for the
  // tests of unusable plans.
  static nlohmann::json plan(double width, double height) {
    const std::string w = nlohmann::json(width).dump(), h = nlohmann::json(height).dump();
    return {{"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
                        "\" viewBox=\"10 20 " + w + " " + h + "\"><rect x=\"10\" y=\"20\" width=\"2\" height=\"2\"/></svg>"},
            {"x", 10},
            {"y", 20},
            {"width", width},
            {"height", height}};
  }
};

// Standard Base64 to bytes (the shared decoder takes only text that decodes to UTF-8).
std::optional<std::string> base64_bytes(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  // Each character adds 6 bits, and a byte is taken as soon as 8 are there. For "TW", 19 and 22
  // make 1238 in 12 bits; shifted right by 4 that is 77, "M", and 4 bits wait for the next
  // character. Old bits above them are masked off.
  for (char c : text) {
    // Padding ends the data; the bits left over at that point are filler and are dropped.
    if (c == '=') break;
    const size_t v = alphabet.find(c);
    // A character outside the alphabet, a line break included, rejects the whole text instead of
    // being skipped.
    if (v == std::string::npos) return std::nullopt;
    bits = (bits << 6) | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The PNG of a data URI: (width, height, premultiplied pixels).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // Rows are stored one after another without padding. The position is not checked, so callers
  // must stay inside the picture.
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
std::optional<Picture> picture_of(const std::string& href) {
  const std::string prefix = "data:image/png;base64,";
  // Matches at position 0 only, so the prefix must open the text.
  if (href.rfind(prefix, 0) != 0) return std::nullopt;
  std::optional<std::string> bytes = base64_bytes(std::string_view(href).substr(prefix.size()));
  if (!bytes) return std::nullopt;
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes->data(), bytes->size()));
  // The label in the URI is not proof enough: the bytes themselves must be recognised as PNG.
  if (!codec || codec->format() != gfx::EncodedFormat::PNG) return std::nullopt;
  Picture p{codec->width(), codec->height(), {}};
  p.pixels.resize(size_t(p.width) * size_t(p.height));
  // The row length is 4 bytes per pixel, in line with the `uint32_t` buffer sized just above.
  if (codec->decode(p.pixels.data(), size_t(p.width) * 4) != gfx::DecodeResult::Success) return std::nullopt;
  return p;
}

}  // namespace

// Values below 1 and values that are not finite fall back to 144, while large finite ones are cut
// to 2400. Infinity therefore gives 144, not 2400.
TEST(Rasterize, EffectiveResolution) {
  const std::vector<std::pair<double, double>> rows = {
      {1, 1}, {300, 300}, {0.5, 144}, {0, 144}, {-72, 144}, {NAN, 144}, {INFINITY, 144}, {-INFINITY, 144},
      {2400, 2400}, {5000, 2400}};
  for (auto [given, used] : rows) EXPECT_EQ(VXMSkiaEngine::rasterizeResolution(given), used) << given;
}

TEST(Rasterize, NothingWithoutADrawingOrASelectionAndNoWebCall) {
  for (bool drawing : {false, true}) {
    SCOPED_TRACE(drawing ? "nothing selected" : "no drawing");
    // The web engine is there to prove that it is not asked: with nothing to rasterize, the
    // command completes successfully without even requesting a plan.
    RasterRoad road(true);
    road.model->master = drawing;
    road.model->selection = {};
    EXPECT_TRUE(rasterize(*road.engine, false, 300));
    EXPECT_TRUE(road.model->commands().empty());
    EXPECT_TRUE(road.web->scripts.empty() && road.web->own.empty());
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

TEST(Rasterize, UnusablePlansAreWarnedAbout) {
  // No plan at all, a zero width, a negative height, a missing field, and fields of the wrong
  // type. The string "10" is not converted to a number.
  const std::vector<nlohmann::json> plans = {
      nullptr,
      RasterRoad::plan(0, 5),
      RasterRoad::plan(5, -1),
      [] { auto p = RasterRoad::plan(4, 2); p.erase("y"); return p; }(),
      [] { auto p = RasterRoad::plan(4, 2); p["svg"] = 7; return p; }(),
      [] { auto p = RasterRoad::plan(4, 2); p["x"] = "10"; return p; }(),
  };
  for (const nlohmann::json& plan : plans) {
    SCOPED_TRACE(plan.dump());
    RasterRoad road;
    road.model->answers["masterRasterizePlan"] = plan;
    const int before = log_lines_with(kNoBox);
    // An unusable plan is a warning in the log, not an error for the caller, so the completion is
    // still a success.
    EXPECT_TRUE(rasterize(*road.engine, false, 300));
    EXPECT_EQ(log_lines_with(kNoBox), before + 1);
    // The plan request is the last thing the model hears: no replacement follows it.
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{R"(masterRasterizePlan [["3","4"]])"});
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

TEST(Rasterize, ReplacesTheSelectionThenSyncsAndRefreshesTheImageList) {
  for (bool withWeb : {false, true}) {
    SCOPED_TRACE(withWeb ? "web engine" : "no web engine");
    RasterRoad road(withWeb);
    // Units count 72 to the inch, so 144 ppi doubles the plan's 4 × 2 units to the 8 × 4 pixels
    // checked below.
    EXPECT_TRUE(rasterize(*road.engine, false, 144));
    const std::vector<std::string> commands = road.model->commands();
    ASSERT_EQ(commands.size(), 2u);
    // A recorded command is its name, a space and the arguments as JSON, so the array starts at
    // the first space. Its order is nids, picture, x, y, width, height.
    const nlohmann::json replace = nlohmann::json::parse(commands[1].substr(commands[1].find(' ')));
    EXPECT_EQ(commands[1].substr(0, commands[1].find(' ')), "masterReplaceSelectionWithImage");
    EXPECT_EQ(replace[0], nlohmann::json({"3", "4"}));
    EXPECT_EQ(replace[2], 10);
    EXPECT_EQ(replace[3], 20);
    // The size handed to the drawing stays in units; the resolution changes the number of pixels,
    // not the space the picture takes.
    EXPECT_EQ(replace[4], 4);
    EXPECT_EQ(replace[5], 2);
    std::optional<Picture> p = picture_of(replace[1].get<std::string>());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 8);
    EXPECT_EQ(p->height, 4);
    EXPECT_EQ(road.controller->sync_steps(), 1);
    EXPECT_EQ(road.engine->imageListRefreshes, 1);
    if (withWeb) {
      // The order matters: the web engine must have the new drawing before it can select the node
      // that was put into it.
      EXPECT_EQ(road.web->own, (std::vector<std::string>{"loadSVGQuietly", R"(selectNids ["99"])"}));
    }

    // The drawing refuses the replacement: no sync, no refresh.
    road.model->answers["masterReplaceSelectionWithImage"] = nlohmann::json::array();
    // An empty answer means that nothing was replaced. The completion still succeeds, and both
    // counts keep the value 1 from the first run.
    EXPECT_TRUE(rasterize(*road.engine, true, 144));
    EXPECT_EQ(road.controller->sync_steps(), 1);
    EXPECT_EQ(road.engine->imageListRefreshes, 1);
  }
}

TEST(Rasterize, APictureBeyondThePixelBudgetIsRefusedBeforeDrawing) {
  RasterRoad road;
  // 20,000 × 20,000 units at 72 ppi: 4e8 pixels.
  road.model->answers["masterRasterizePlan"] = RasterRoad::plan(20000, 20000);
  // The limit in the message is 2 to the power of 28, the area of a 16,384 × 16,384 picture.
  const int before = log_lines_with("rasterize: the picture of the selection would need more than 268435456 pixels");
  EXPECT_TRUE(rasterize(*road.engine, false, 72));
  EXPECT_EQ(log_lines_with("rasterize: the picture of the selection would need more than 268435456 pixels"),
            before + 1);
  // Refused before drawing: nothing replaced the selection.
  EXPECT_EQ(road.model->commands(), std::vector<std::string>{R"(masterRasterizePlan [["3","4"]])"});
  // The same box at 1 ppi is small enough.
  EXPECT_TRUE(rasterize(*road.engine, false, 1));
  EXPECT_EQ(road.model->count("masterReplaceSelectionWithImage"), 1);
}

TEST(Rasterize, AnEditWhileThePictureIsDrawnLeavesTheDrawingAlone) {
  struct Edit {
    const char* what;
    std::function<void(FullRecordingModel&)> change;
  };
  // Three independent signs of a changed drawing: the undo position, the selection and the drawing
  // itself. Each is altered alone, so a missing check for one of them fails its own row.
  const std::vector<Edit> edits = {
      {"another undo step", [](FullRecordingModel& m) { m.undo_cursor = 2; }},
      {"another selection", [](FullRecordingModel& m) { m.selection = {"3"}; }},
      {"the drawing lost", [](FullRecordingModel& m) { m.master = false; }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    RasterRoad road;
    const int before = log_lines_with(kChanged);
    // Dropping the picture still counts as a completed command; the log line is what tells the
    // user's edit won.
    EXPECT_TRUE(rasterize(*road.engine, false, 72, [&] { edit.change(*road.model); }));
    EXPECT_EQ(log_lines_with(kChanged), before + 1);
    EXPECT_EQ(road.model->count("masterReplaceSelectionWithImage"), 0);
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
}

TEST(Rasterize, AnEngineGoneBeforeThePictureIsReadyCompletesWithNothing) {
  RasterRoad road;
  int calls = 0;
  road.engine->js_rasterize_selection_a(false, 72, [&](VXMResult<void> r) {
    ++calls;
    EXPECT_TRUE(r.ok());
  });
  // Lets go of the engine while the command is under way. The caller must get its one completion
  // all the same, and `road.model` may no longer be used from here on.
  road.engine.reset();
  EXPECT_TRUE(wait_for([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
}

// ---- on a real drawing -------------------------------------------------------------------------------------------

namespace {

// A translucent red rectangle whose plan is 101 × 51 units at (9, 9).
constexpr const char* kTranslucent =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\"><g id=\"layer1\"><title>L</title>"
    "<rect id=\"r\" x=\"10\" y=\"10\" width=\"99\" height=\"49\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>"
    "<rect id=\"other\" x=\"200\" y=\"100\" width=\"20\" height=\"20\" fill=\"#0000ff\"/>"
    "</g></svg>";

// Searches depth first and returns the first image, or null if there is none. `local_name` leaves
// a namespace prefix out of the comparison. The pointer leads into the scene and is good only
// while that tree stays as it is.
const svgscene::Node* only_image(const svgscene::Node& n) {
  if (n.is_element() && svgscene::local_name(n.name) == "image") return &n;
  for (const svgscene::Node& c : n.children)
    if (const svgscene::Node* hit = only_image(c)) return hit;
  return nullptr;
}

}  // namespace

// The plan has one unit of margin on each side of the 99 × 49 rectangle, hence 101 × 51 at (9, 9).
// At 300 ppi, 101 × 300 / 72 is 420.8 and 51 × 300 / 72 is 212.5, which become 421 and 213 whole
// pixels.
TEST(RasterizeOnADrawing, At300PpiThePictureIs421By213AndCoversThePlan) {
  for (bool white : {false, true}) {
    SCOPED_TRACE(white ? "White" : "Transparent");
    RealDrawing d(kTranslucent);
    d.select({"r"});
    // Kept to compare with the text after the undo, which must match character for character.
    const std::string before = d.model.serializeMaster().value_or("");
    ASSERT_TRUE(rasterize(d.api(), white, 300));
    EXPECT_EQ(d.model.undoLabel(), "Rasterize");
    EXPECT_EQ(d.model.undoCursor(), 1);
    EXPECT_EQ(d.element("r"), nullptr);
    const svgscene::Node* image = only_image(d.model.masterScene()->root());
    ASSERT_TRUE(image);
    EXPECT_EQ(std::strtod(image->attr("x").c_str(), nullptr), 9);
    EXPECT_EQ(std::strtod(image->attr("y").c_str(), nullptr), 9);
    EXPECT_EQ(std::strtod(image->attr("width").c_str(), nullptr), 101);
    EXPECT_EQ(std::strtod(image->attr("height").c_str(), nullptr), 51);
    // Rounding to whole pixels shifts the proportions slightly, 421:213 against 101:51. With
    // "none" the picture is stretched to fill the box exactly; otherwise it would be fitted with a
    // thin gap.
    EXPECT_EQ(image->attr("preserveAspectRatio"), "none");
    std::optional<Picture> p = picture_of(image->attr("href"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 421);
    EXPECT_EQ(p->height, 213);
    // The corner lies in the margin, about 4 pixels wide at this resolution, and (210, 106) is the
    // middle of the rectangle. In a pixel value alpha is the top byte, followed by red, green and
    // blue.
    const uint32_t margin = p->at(0, 0), inside = p->at(210, 106);
    if (white) {
      EXPECT_EQ(margin, 0xFFFFFFFFu) << "uncovered pixels are pure white";
      EXPECT_EQ(inside >> 24, 0xFFu) << "translucent paint is composited over white";
      EXPECT_EQ(inside & 0xFF, (inside >> 8) & 0xFF) << "as much green as blue";
      // Half-opaque red over white leaves green and blue at 255 × 0.5, about 128, and red at 255.
      // The tolerance of 2 allows for rounding in the renderer.
      EXPECT_NEAR(int(inside & 0xFF), 128, 2);
      EXPECT_EQ((inside >> 16) & 0xFF, 0xFFu);
    } else {
      EXPECT_EQ(margin >> 24, 0u) << "uncovered pixels stay transparent";
      // Without the white ground the paint's own opacity survives: 0.5 of 255 is about 128.
      EXPECT_NEAR(int(inside >> 24), 128, 2);
    }
    EXPECT_EQ(d.controller->sync_steps(), 1);
    // The saved file must carry the picture inside it, not a reference to something outside.
    EXPECT_NE(d.model.serializeMasterForSave().value_or("").find("data:image/png;base64,"), std::string::npos);

    // One undo step gives the rectangle back.
    ASSERT_TRUE(d.model.undo());
    EXPECT_EQ(d.model.serializeMaster().value_or(""), before);
    // Nothing is left to undo, so removing the shape and inserting the image were recorded as one
    // step.
    EXPECT_FALSE(d.model.canUndo());
  }
}

TEST(RasterizeOnADrawing, AnEngineNotSharedDrawsOnTheCallersThread) {
  // Lives on the stack and is not held by a shared pointer, so background work would have no way
  // to keep track of its lifetime. The command therefore finishes before it returns.
  VXMSkiaEngine engine;
  engine.bootMaster(kTranslucent);
  VXMSkiaModel& model = *engine.skia_model();
  // The scene selects by its own node ids, so the element id is first turned into a nid and that
  // into a node id.
  model.masterScene()->set_selection(model.masterNodeIdsForNids(model.masterNidsForElementIds({"other"})));
  int calls = 0;
  engine.js_rasterize_selection_a(false, 72, [&](VXMResult<void>) { ++calls; });
  // No queue is drained in this test; a completion sent through the main queue would leave the
  // count at 0.
  EXPECT_EQ(calls, 1) << "done before the call returns";
  EXPECT_EQ(model.undoLabel(), "Rasterize");
}

TEST(RasterizeOnADrawing, NoSelectionWithAWebEngineStillDoesNothing) {
  auto web = std::make_shared<MovesWebEngine>();
  RealDrawing d(kTranslucent, web);
  ASSERT_TRUE(rasterize(d.api(), true, 300));
  // The undo position is still 0, so a command with nothing to do leaves no empty step behind.
  EXPECT_EQ(d.model.undoCursor(), 0);
  EXPECT_TRUE(web->scripts.empty() && web->own.empty());
}

// The Pattern palette without widgets: the requests each choice becomes, the
// image import's sizes, the colour picker's cancel, and the swatch plans.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "engines/core/engine_defaults.h"
#include "palettes/patterns/pattern_fills.h"
#include "palettes/tools/pattern_model.h"
#include "palettes/tools/pattern_swatch_plan.h"
#include "platform/core/main_queue.h"
#include "tests/app/document/document_window_util.h"

using vxm::palettes::VXMPatternPaletteModel;
using vxm::palettes::VXMPatternVM;
using vxm::palettes::VXMSwatchShape;

namespace {

// Keeps what it is sent in arrival order and hands done on to vxm_complete, so a test can count
// requests as well as read them.
class PatternRecordingEngine : public VXMEngineDefaults {
 public:
  std::vector<nlohmann::json> patterns;
  std::vector<bool> transforms;
  void js_set_pattern_fill_a(const VXMJSON& payload, VXMDone done) override {
    patterns.push_back(payload);
    vxm_complete(done);
  }
  void js_set_transform_pattern_tiles_a(bool on, VXMDone done) override {
    transforms.push_back(on);
    vxm_complete(done);
  }
};

std::string pattern_model_png(const std::filesystem::path& dir, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const std::filesystem::path file = dir / ("img" + std::to_string(w) + "x" + std::to_string(h) + ".png");
  EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
  return file.string();
}

}  // namespace

TEST(PatternModel, RequestsForClassicAndBuiltInTiles) {
  struct Case {
    const char* name;
    std::string tile;
    double size;
    bool background;
    nlohmann::json want;  // keys checked; null: absent
  };
  // For a built-in the scale is the size over the preset's own tile: 24 / 5 = 4.8 for smalldot,
  // while cellW stays 5 because the transform does the enlarging. At 10 / 10 = 1 the
  // patternTransform key is left out.
  const std::vector<Case> cases = {
      {"classic dots", "dots", 12, false,
       {{"target", "fill"}, {"tile", "dots"}, {"color", "#000000"}, {"size", 12.0}, {"background", nullptr}}},
      {"a size below 1 is 1", "grid", 0.2, false, {{"size", 1.0}}},
      {"classic with background", "checker", 12, true, {{"background", "#FFFFFF"}}},
      {"an unknown built-in is sent as a tile", "pf:nope", 12, false, {{"tile", "pf:nope"}, {"children", nullptr}}},
      {"built-in at its own size", "pf:circles-1", 10, false,
       {{"cellW", 10.0}, {"cellH", 10.0}, {"patternTransform", nullptr}, {"tile", nullptr}}},
      {"built-in at twice its size", "pf:dots-3", 20, false, {{"patternTransform", "scale(2)"}}},
      {"built-in at 24 over tile 5", "pf:smalldot", 24, false, {{"patternTransform", "scale(4.8)"}, {"cellW", 5.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXMPatternVM vm;
    vm.tile = c.tile;
    vm.size = c.size;
    vm.useBackground = c.background;
    const nlohmann::json r = vm.patternRequest("fill");
    for (const auto& [key, value] : c.want.items()) {
      // Null asks for the key to be missing altogether; a key sent with a null value fails here.
      if (value.is_null())
        EXPECT_FALSE(r.contains(key)) << key;
      else
        EXPECT_EQ(r.value(key, nlohmann::json()), value) << key;
    }
  }
  // Built-in children carry the tile elements; the background only when on.
  VXMPatternVM vm;
  vm.tile = "pf:dots-3";
  vm.color = "#112233";
  // A child is a flat array: the element name, then attribute names and values in turn, with the
  // chosen colour put in as the fill.
  EXPECT_EQ(vm.patternRequest("stroke").at("children"),
            nlohmann::json::parse(R"([["rect","x","0","y","0","width","3","height","3","fill","#112233"]])"));
  EXPECT_EQ(vm.patternRequest("stroke").at("target"), "stroke");
  vm.useBackground = true;
  EXPECT_EQ(vm.patternRequest("fill").at("children").size(), 2u);
  // The background rectangle comes first, so the tile's own elements are painted over it; its last
  // array item is the fill colour.
  EXPECT_EQ(vm.patternRequest("fill").at("children")[0].back(), "#FFFFFF");
}

TEST(PatternModel, ImagesSetTheirTileAndRequest) {
  docwin::TempDir dir;
  struct Case {
    int w, h;
    double tileW, aspect;
    double width, height;
  };
  // The aspect is height over width. 300 × 150 is brought down to 128 wide, and 128 * 0.5 gives
  // 64; 40 × 90 keeps its width, and 40 * 2.25 gives 90.
  for (const Case& c : std::vector<Case>{{300, 150, 128, 0.5, 128, 64}, {40, 90, 40, 2.25, 40, 90}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto engine = std::make_shared<PatternRecordingEngine>();
    VXMPatternPaletteModel m([engine] { return engine; });
    ASSERT_TRUE(m.loadImage(pattern_model_png(dir.path, c.w, c.h)));
    docwin::settle();
    EXPECT_EQ(m.vm.imageTileW, c.tileW);
    EXPECT_DOUBLE_EQ(m.vm.imageAspect, c.aspect);
    ASSERT_EQ(engine->patterns.size(), 1u) << "a new image is applied at once";
    EXPECT_EQ(engine->patterns[0].at("width"), c.width);
    EXPECT_EQ(engine->patterns[0].at("height"), c.height);
    // rfind with position 0 matches only at the start: the picture travels inside the request as a
    // data URL, not as a path to the chosen file.
    EXPECT_EQ(engine->patterns[0].at("href").get<std::string>().rfind("data:image/", 0), 0u);
  }
  // Not an image: the model keeps what it had and sends nothing.
  auto engine = std::make_shared<PatternRecordingEngine>();
  VXMPatternPaletteModel m([engine] { return engine; });
  // The name says PNG but the bytes are plain text, so the refusal has to come from the content,
  // not the extension.
  docwin::spit(dir.path / "note.png", "not a picture");
  EXPECT_FALSE(m.loadImage((dir.path / "note.png").string()));
  EXPECT_FALSE(m.vm.imageHref);
  m.applyImagePattern();
  docwin::settle();
  EXPECT_TRUE(engine->patterns.empty());
}

TEST(PatternModel, PickerCancelRestoresAndSeedingHappensOnce) {
  auto engine = std::make_shared<PatternRecordingEngine>();
  VXMPatternPaletteModel m([engine] { return engine; });
  // Taken before the first pick, because a cancel goes back to this snapshot and not to the
  // previous pick: #00FF00 becomes #000000 again, not #FF0000.
  const auto captured = m.capture();
  // The first argument is false for the pattern colour and true for the background. A pick is sent
  // while the picker is still open, hence two requests for two picks.
  m.pickColor(false, "#FF0000");
  m.pickColor(false, "#00FF00");
  docwin::settle();
  EXPECT_EQ(engine->patterns.size(), 2u);
  m.finishColor(false, false, captured);
  docwin::settle();
  EXPECT_EQ(m.vm.color, "#000000");
  EXPECT_EQ(engine->patterns.size(), 2u) << "a cancel sends nothing";
  // A background pick switches the background on; a cancel puts both back.
  const auto before = m.capture();
  m.pickColor(true, "#0000FF");
  EXPECT_TRUE(m.vm.useBackground);
  m.finishColor(true, false, before);
  EXPECT_FALSE(m.vm.useBackground);
  EXPECT_EQ(m.vm.background, "#FFFFFF");

  // A fill without a colour must not use up the single seeding, otherwise the next real fill
  // colour would be ignored.
  m.seedColorFromFill("none");
  EXPECT_FALSE(m.vm.seededFromFill);
  m.seedColorFromFill("#a0b0c0");
  EXPECT_EQ(m.vm.color, "#A0B0C0");
  m.seedColorFromFill("#ffffff");
  EXPECT_EQ(m.vm.color, "#A0B0C0") << "taken once";

  // No engine: nothing is sent, nothing breaks.
  VXMPatternPaletteModel none([] { return std::shared_ptr<VXMEditorEngine>(); });
  none.applyCurrent();
  none.sendTransformTiles(true);
  docwin::settle();
}

TEST(PatternSwatchPlan, CellsAndClassicShapes) {
  using vxm::palettes::patternSwatchPlan;
  // Tile 9 on 46 × 34: dots start at 0, 9, … 45 across and 0 … 27 down.
  const auto dots = patternSwatchPlan("dots", 46, 34, 9);
  ASSERT_EQ(dots.shapes.size(), 6u * 4u);
  // A dot is half a tile wide and centred in it: 9 / 2 = 4.5 across, starting at 9 / 4 = 2.25.
  EXPECT_EQ(dots.shapes[0], (VXMSwatchShape{VXMSwatchShape::Kind::ellipse, 2.25, 2.25, 4.5, 4.5}));
  // 45 is below 46, so the column is still planned although its dot begins at 47.25.
  EXPECT_EQ(dots.shapes[5].x, 45 + 2.25) << "the last column lies outside";
  EXPECT_EQ(dots.shapes.back().y, 27 + 2.25);
  EXPECT_EQ(patternSwatchPlan("dots", 46, 34, 1).cell, 2) << "a tile of 1 draws as 2";
  EXPECT_TRUE(patternSwatchPlan("dots", 0, 34, 9).shapes.empty());
  EXPECT_TRUE(patternSwatchPlan("pf:dots-3", 46, 0, 9).cells.empty());

  const auto checker = patternSwatchPlan("checker", 24, 12, 12);
  ASSERT_FALSE(checker.shapes.empty());
  // A square is half a tile, 12 / 2 = 6. Shapes run along the row first, and skipping one square
  // puts the second shape at 12.
  EXPECT_EQ(checker.shapes[0], (VXMSwatchShape{VXMSwatchShape::Kind::rect, 0, 0, 6, 6}));
  EXPECT_EQ(checker.shapes.size(), 4u) << "every other of 4 × 2";
  EXPECT_EQ(checker.shapes[1].x, 12);

  struct Case {
    const char* type;
    size_t shapes;
    bool stroked;
  };
  // Tile 9 starts at 0, 9, 18, 27 across 34 and at 0, 9, 18 down 22: four stripes across, three
  // down, 4 + 3 = 7 grid lines. The unknown preset falls back to one shape a cell, 4 * 3 = 12.
  for (const Case& c : std::vector<Case>{{"stripes", 4, false}, {"stripes-v", 4, false}, {"stripes-h", 3, false},
                                         {"grid", 7, false}, {"stripes-d", 7, true}, {"crosshatch", 7 + 7, true},
                                         {"pf:nope", 12, false}}) {
    SCOPED_TRACE(c.type);
    const auto plan = patternSwatchPlan(c.type, 34, 22, 9);  // 34 + 22 = 56: diagonals at 0 … 54
    EXPECT_EQ(plan.shapes.size(), c.shapes);
    EXPECT_EQ(plan.stroked, c.stroked);
    EXPECT_EQ(plan.preset, nullptr);
  }
  EXPECT_DOUBLE_EQ(patternSwatchPlan("stripes-d", 34, 22, 9).lineWidth, 1.5);

  const auto fill = patternSwatchPlan("pf:crosshatch", 46, 34, 9);
  ASSERT_TRUE(fill.preset);
  EXPECT_EQ(fill.preset->id, "crosshatch");
  // The preset's own tile is 8 wide, so size 9 scales it by 9 / 8. Cells run row by row, six to a
  // row, which makes index 7 the second cell of the second row.
  EXPECT_DOUBLE_EQ(fill.scale, 9.0 / 8);
  EXPECT_EQ(fill.cells.size(), 6u * 4u);
  EXPECT_EQ(fill.cells[7].x, 9);
  EXPECT_EQ(fill.cells[7].y, 9);
}

// Tool settings of drawings: the spray and eraser sizes in the tool-size
// store and what the canvas hears of them, the eyedropper's options without a
// drawing, and the conical gradient's values derived from the payload.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/drawing_test_util.h"
#include "engines/values/gradient_payload.h"
#include "models/vector/skia_model.h"

using namespace enginetest;

// Each row seeds the store with a size, calls one setter, then checks four effects: the stored
// value, the value the canvas hears, the width read back, and the absence of model commands. A
// positive size is stored and told unchanged. Zero or a negative size removes the entry, so -4
// leaves nothing in the store and the canvas hears 0, not -4.
TEST(ToolSettings, SizesAreStoredRemovedAndToldToTheCanvas) {
  struct Row {
    bool spray;
    int64_t size;
    std::optional<double> stored;  // what the store holds afterwards
    double told;                   // what the canvas hears
    std::optional<double> width;   // what js_brush_width_a answers
  };
  for (const Row& row : std::vector<Row>{{true, 0, std::nullopt, 0, std::nullopt},
                                         {true, -4, std::nullopt, 0, std::nullopt},
                                         {true, 5, 5.0, 5, 5.0},
                                         {false, 24, 24.0, 24, 24.0},
                                         {false, 1, 1.0, 1, 1.0}}) {
    SCOPED_TRACE(std::string(row.spray ? "spray " : "eraser ") + std::to_string(row.size));
    FakeRoad road;
    road.model->master = false;  // sizes need no drawing
    auto store = std::make_shared<VXMMemoryToolSizeStore>();
    const std::string_view key = row.spray ? kVXMSpraySizeKey : kVXMEraserSizeKey;
    // The 9 makes removal observable: with an empty store, a setter that did nothing would also
    // leave the key without a value and the rows for 0 and -4 could not tell the difference.
    store->write(key, 9);
    road.engine->tool_sizes = store;
    std::vector<std::pair<bool, double>> told;
    // Collecting the calls in a vector lets the comparison below prove that the callback ran
    // exactly once, with the right tool flag as well as the right width.
    road.engine->onBrushWidthChanged = [&](bool spray, double w) { told.emplace_back(spray, w); };
    EXPECT_TRUE(completed([&](VXMDone d) {
      if (row.spray)
        road.engine->js_set_spray_params_a(row.size, d);
      else
        road.engine->js_set_eraser_params_a(row.size, d);
    }));
    EXPECT_EQ(store->read(key), row.stored);
    EXPECT_EQ(told, (std::vector<std::pair<bool, double>>{{row.spray, row.told}}));
    // The width is read back through the same store, so a removed entry must come back as none and
    // not as 0.
    EXPECT_EQ(answer_of<std::optional<double>>([&](auto d) { road.engine->js_brush_width_a(row.spray, d); }),
              row.width);
    EXPECT_TRUE(road.model->commands().empty());
  }
}

// These values are written straight into the store, past the setters, because the reader has to
// cope with whatever it finds there. NaN needs its own case since every ordered comparison with it
// is false.
TEST(ToolSettings, BrushWidthIsNoneForStoredSizesAtOrBelowZero) {
  FakeRoad road;
  EXPECT_EQ(answer_of<std::optional<double>>([&](auto d) { road.engine->js_brush_width_a(true, d); }), std::nullopt)
      << "no store";
  auto store = std::make_shared<VXMMemoryToolSizeStore>();
  road.engine->tool_sizes = store;
  for (double stored : {0.0, -2.0, std::nan("")}) {
    store->write(kVXMEraserSizeKey, stored);
    EXPECT_EQ(answer_of<std::optional<double>>([&](auto d) { road.engine->js_brush_width_a(false, d); }),
              std::nullopt)
        << stored;
  }
  // A fractional size comes back unrounded. The spray query after it still finds nothing, which
  // shows that the two tools do not share a key.
  store->write(kVXMEraserSizeKey, 7.5);
  EXPECT_EQ(answer_of<std::optional<double>>([&](auto d) { road.engine->js_brush_width_a(false, d); }), 7.5);
  EXPECT_EQ(answer_of<std::optional<double>>([&](auto d) { road.engine->js_brush_width_a(true, d); }), std::nullopt);
}

TEST(ToolSettings, EyedropperOptionsReachTheModelWithoutADrawing) {
  FakeRoad road;
  road.model->master = false;
  // A document is on offer here, so a rebuild would have something to load. The exact command list
  // and the zero sync steps show that setting options does not trigger one.
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_eyedropper_options_a(true, false, true, false, d); }));
  EXPECT_EQ(road.model->commands(),
            std::vector<std::string>{"masterSetEyedropperOptionsFill [true,false,true,false]"});
  EXPECT_EQ(road.controller->sync_steps(), 0);
}

// Options set before any drawing was loaded take effect at the next pick.
TEST(ToolSettings, EyedropperOptionsSetBeforeTheDrawingAreUsedByThePick) {
  // The engine is created on its own and handed to the drawing later, so the options have to
  // survive from before the drawing exists.
  auto engine = std::make_shared<VXMSkiaEngine>();
  ASSERT_TRUE(completed([&](VXMDone d) { engine->js_set_eyedropper_options_a(true, false, false, false, d); }));
  Drawing drawing(R"(<svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title>)"
                  R"(<rect id="a" width="5" height="5" fill="#ff0000" stroke="#0000ff" stroke-width="4"/>)"
                  R"(<rect id="b" x="9" width="5" height="5" fill="#00ff00" stroke="#000000"/></g></svg>)",
                  engine);
  // The selected element b receives the style and a is the element picked from. Only b's fill may
  // change: a has a stroke width of 4 and b has none, so a copied stroke would show up as a new
  // attribute.
  drawing.select({"b"});
  ASSERT_TRUE(completed([&](VXMDone d) { engine->eyedropperApply(drawing.nid("a"), d); }));
  EXPECT_EQ(drawing.model.undoLabel(), "Eyedropper");
  const svgscene::Node* b = drawing.element("b");
  EXPECT_EQ(b->attr("fill"), "#ff0000");
  EXPECT_EQ(b->attr("stroke"), "#000000") << "the stroke was not asked for";
  EXPECT_FALSE(b->has_attr("stroke-width"));
}

TEST(GradientPayload, ConicalValuesAreClampedAsTheModelNeedsThem) {
  struct Row {
    const char* name;
    std::optional<std::map<std::string, double>> coords;
    double inner, radius, focus;
  };
  const double nan = std::nan("");
  // Missing or non-finite values fall back to defaults: 0 for the inner radius, 0.5 for the
  // radius, 0 for the focus distance. Finite ones are clamped, so r 0.001 becomes 0.01 and r0 3
  // becomes 2. An explicit focus wins over a focal point. Otherwise the distance runs from the
  // centre, by default (0.5, 0.5): for (0.8, 0.9) it is sqrt(0.09 + 0.16) = 0.5.
  const std::vector<Row> rows = {
      {"no coordinates", std::nullopt, 0, 0.5, 0},
      {"r0 3 is 2", std::map<std::string, double>{{"r0", 3}}, 2, 0.5, 0},
      {"negative r0, tiny r", std::map<std::string, double>{{"r0", -1}, {"r", 0.001}}, 0, 0.01, 0},
      {"r not finite", std::map<std::string, double>{{"r", nan}, {"r0", nan}}, 0, 0.5, 0},
      {"focus given", std::map<std::string, double>{{"focus", 0.3}, {"fx", 9}}, 0, 0.5, 0.3},
      {"focus clamped", std::map<std::string, double>{{"focus", 5}}, 0, 0.5, 2},
      {"focus not finite", std::map<std::string, double>{{"focus", nan}}, 0, 0.5, 0},
      {"focal point", std::map<std::string, double>{{"fx", 0.8}, {"fy", 0.9}}, 0, 0.5, 0.5},
      {"focal point far away", std::map<std::string, double>{{"fx", 50}, {"cx", 0}}, 0, 0.5, 2},
      {"centre given, focus defaults to it", std::map<std::string, double>{{"cx", 3}, {"cy", -2}}, 0, 0.5, 0},
      {"focal coordinate not finite", std::map<std::string, double>{{"fx", nan}}, 0, 0.5, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VXMGradientPayload p;
    p.type = "conical";
    p.coords = row.coords;
    EXPECT_DOUBLE_EQ(p.innerRadius(), row.inner);
    EXPECT_DOUBLE_EQ(p.radius(), row.radius);
    // The distance comes from differences such as 0.8 - 0.5, which binary floating point cannot
    // hold exactly, hence the tolerance.
    EXPECT_NEAR(p.focusDistance(), row.focus, 1e-12);
  }
}

TEST(GradientPayload, PreviewPointsAreClampedUnitPoints) {
  struct Row {
    const char* name;
    std::optional<std::map<std::string, double>> coords;
    VXMUnitPoint center, start, end;
  };
  const double nan = std::nan("");
  // Coordinates are defaulted one by one, so x1 0.1 alone gives the start (0.1, 0). Finite values
  // are limited to -10 to 10, as cx 40 becomes 10 and x2 -12 becomes -10, whereas NaN takes the
  // default of its own coordinate.
  const std::vector<Row> rows = {
      {"no coordinates", std::nullopt, {0.5, 0.5}, {0, 0}, {1, 0}},
      {"given", std::map<std::string, double>{{"cx", 0.2}, {"cy", 0.7}, {"x1", 0.1}, {"y2", 1}},
       {0.2, 0.7}, {0.1, 0}, {1, 1}},
      {"far out", std::map<std::string, double>{{"cx", 40}, {"x2", -12}}, {10, 0.5}, {0, 0}, {-10, 0}},
      {"not finite", std::map<std::string, double>{{"cy", nan}, {"y1", nan}, {"x2", nan}}, {0.5, 0.5}, {0, 0}, {1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VXMGradientPayload p;
    p.type = "linear";
    p.coords = row.coords;
    EXPECT_EQ(p.center(), row.center);
    EXPECT_EQ(p.startPoint(), row.start);
    EXPECT_EQ(p.endPoint(), row.end);
  }
}

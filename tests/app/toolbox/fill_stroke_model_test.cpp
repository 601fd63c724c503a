// The fill and stroke proxy's model without its widget: what each well says
// of itself, the picker's throttle and its mixed rule, the paint requests and
// the paint family.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/toolbox/fill_stroke_model.h"
#include "engines/core/engine_defaults.h"
#include "engines/core/text_edit_state.h"
#include "platform/core/main_queue.h"
#include "tests/palettes/objects/object_palettes_test_util.h"

namespace {

using SVGType = SVGPanelEnumColorType;

// The proxy's surroundings: the paint texts, the target, a recording
// delegate, an engine that records the paint family, a text state of its own.
struct FillStrokeRig {
  struct FamilyEngine : VXMEngineDefaults {
    std::vector<std::string> families;
    void js_set_paint_family_a(const std::string& family, VXMDone done) override {
      families.push_back(family);
      vxm_complete(done);
    }
  };
  std::string fill = "#ff0000", stroke = "#0000ff";
  SVGType target = SVGType::fill;
  std::vector<SVGType> targets_set;
  int document_swatches = 0, palette_swatches = 0;
  bool has_document = true;
  std::shared_ptr<objtest::RecordingDelegate> delegate = std::make_shared<objtest::RecordingDelegate>();
  std::shared_ptr<FamilyEngine> engine = std::make_shared<FamilyEngine>();
  VXMTextEditState text;
  vxm::toolbox::VXMFillStrokeModel model{
      {[this] { return target; },
       [this](SVGType t) {
         targets_set.push_back(t);
         target = t;
       },
       [this] { return fill; }, [this] { return stroke; }, [] { return false; }, [] { return false; },
       [this] { return delegate; }, [this] { return engine; },
       [this] {
         if (!has_document) return false;
         ++document_swatches;
         return true;
       },
       [this] { ++palette_swatches; }},
      text};
  FillStrokeRig() {
    // Past any earlier test's picker request.
    platform::MainQueue::shared().advance(10);
    objtest::turns();
  }
};

}  // namespace

TEST(FillStrokeModel, WellsSayWhatTheyShow) {
  FillStrokeRig r;
  struct Case {
    std::string stroke;
    SVGType active;
    bool editing;
    std::string family;
    std::string want;
  } const cases[] = {
      {"#0000ff", SVGType::fill, false, "shape", ""},
      {"#0000ff", SVGType::stroke, false, "shape", "active"},
      {"Transparent", SVGType::fill, false, "shape", "none"},
      {"none", SVGType::stroke, false, "shape", "active,none"},
      {"MIXED", SVGType::stroke, true, "text", "active,text,mixed"},
      {"mixed", SVGType::fill, true, "shape", "mixed"},
      {"", SVGType::fill, false, "text", ""},  // text family without editing: no text target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stroke + " " + c.want);
    r.stroke = c.stroke;
    r.target = c.active;
    r.text.set_is_text_editing(c.editing);
    r.text.set_paint_family(c.family);
    EXPECT_EQ(r.model.well(SVGType::stroke).accessibilityValue(), c.want);
  }
  r.stroke = "";
  EXPECT_EQ(r.model.well(SVGType::stroke).hex, "#000000") << "an empty paint shows black";

  for (const char* family : {"shape", "", "other"}) {
    r.text.set_paint_family(family);
    EXPECT_TRUE(r.model.familySelected("shape")) << family;
    EXPECT_FALSE(r.model.familySelected("text")) << family;
  }
  r.text.set_paint_family("text");
  EXPECT_TRUE(r.model.familySelected("text"));
}

TEST(FillStrokeModel, ThePickerOpensOncePerTargetWithinItsThrottle) {
  FillStrokeRig r;
  r.model.openPaintPicker(SVGType::fill);
  r.model.openPaintPicker(SVGType::fill);  // the same double click by another road
  platform::MainQueue::shared().advance(0.2);
  r.model.openPaintPicker(SVGType::stroke);  // another target: opens
  platform::MainQueue::shared().advance(0.3);
  r.model.openPaintPicker(SVGType::stroke);  // 0.3 s after the stroke's: dropped
  platform::MainQueue::shared().advance(0.15);
  r.model.openPaintPicker(SVGType::stroke);  // past 0.4 s after the accepted one: opens
  EXPECT_EQ(r.delegate->calls, (std::vector<std::string>{"svg_open_color_picker #ff0000 fill",
                                                         "svg_open_color_picker #0000ff stroke",
                                                         "svg_open_color_picker #0000ff stroke"}));
  EXPECT_EQ(r.target, SVGType::stroke);

  // A mixed fill: fill becomes the target, no picker; while text is edited it
  // opens on black.
  platform::MainQueue::shared().advance(1);
  r.delegate->clear();
  r.fill = "mixed";
  r.model.openPaintPicker(SVGType::fill);
  EXPECT_TRUE(r.delegate->calls.empty());
  EXPECT_EQ(r.target, SVGType::fill);
  r.text.set_is_text_editing(true);
  r.model.openPaintPicker(SVGType::fill);
  r.stroke = "";
  r.model.openPaintPicker(SVGType::stroke);
  EXPECT_EQ(r.delegate->calls, (std::vector<std::string>{"svg_open_color_picker #000000 fill",
                                                         "svg_open_color_picker #000000 stroke"}));
}

TEST(FillStrokeModel, PaintButtonsAndThePaintFamily) {
  FillStrokeRig r;
  r.model.applyDefaultPaint();
  r.model.swapFillAndStroke();
  r.model.applyPaintToActiveTarget("none");
  r.model.selectPaintTarget(SVGType::stroke);
  r.model.applyPaintToActiveTarget("#000000");
  EXPECT_EQ(r.delegate->calls, (std::vector<std::string>{"svg_set_paint stroke #000000", "svg_set_paint fill #ffffff",
                                                         "svg_switch_paint", "svg_set_paint fill none",
                                                         "svg_set_paint stroke #000000"}));
  r.model.showSwatches(SVGType::fill);
  r.has_document = false;
  r.model.showSwatches(SVGType::stroke);
  EXPECT_EQ(r.document_swatches, 1);
  EXPECT_EQ(r.palette_swatches, 1);
  EXPECT_EQ(r.targets_set, (std::vector<SVGType>{SVGType::stroke, SVGType::fill, SVGType::stroke}));

  r.model.setPaintFamily("text");
  EXPECT_EQ(r.text.paint_family(), "text") << "stored at once";
  EXPECT_TRUE(r.engine->families.empty()) << "the engine hears in a later turn";
  objtest::turns();
  EXPECT_EQ(r.engine->families, std::vector<std::string>{"text"});

  // Without an engine the paint requests go nowhere and the family is still stored.
  r.delegate.reset();
  r.engine.reset();
  r.model.applyDefaultPaint();
  r.model.setPaintFamily("shape");
  objtest::turns();
  EXPECT_EQ(r.text.paint_family(), "shape");
}

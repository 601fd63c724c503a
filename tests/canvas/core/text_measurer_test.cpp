// The process's text measurer (vxm_install_text_measurer): what it answers
// for each kind of text, the transform-box readings and the transform
// commands that take it, and a drawing that still shows every glyph a text
// paints past its measured box.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "canvas/core/text_boxes.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/lengths.h"
#include "scene/render/renderer.h"
#include "scene/render/text_runs.h"
#include "scene/structure/symbols.h"
#include "scene/text/text_engine.h"
#include "tests/support/drawing_difference.h"

namespace {

using svgscene::Rect;

constexpr const char* kSvgOpen = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">)";

class TextMeasurer : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = svgscene::shared_usable_text_engine();
    if (!engine) GTEST_SKIP() << "no usable font";
    vxm_install_text_measurer();
  }
  void TearDown() override { svgscene::set_text_bbox_hook(nullptr); }
  void load(const std::string& body) { scene = std::make_unique<svgscene::Scene>(svgscene::parse_svg(kSvgOpen + body + "</svg>")); }
  const svgscene::Node& el(const char* id) const { return *svgscene::find_element_by_id(*scene, id); }
  svgscene::TextEngine* engine = nullptr;
  std::unique_ptr<svgscene::Scene> scene;
};

TEST_F(TextMeasurer, TextsAreMeasuredAsTheirGlyphsAreLaidOut) {
  load(R"(<text id="point" x="20" y="50" font-size="20">Hello</text>)"
       R"(<text id="area" x="20" y="50" font-size="20" data-vxm-area="150,90">Hello</text>)"
       R"(<path id="curve" d="M10 150 C60 100 120 200 190 150"/>)"
       R"(<text id="onpath" font-size="16"><textPath href="#curve">Along the curve</textPath></text>)"
       R"(<text id="empty" x="7" y="9" font-size="20"></text><rect id="r" width="10" height="10"/>)");
  const svgscene::Node& root = scene->root();
  Rect lines, box;
  ASSERT_TRUE(vxm_text_local_box(root, el("point"), engine, &lines));
  ASSERT_TRUE(svgscene::text_bbox(*scene, el("point"), box));
  EXPECT_EQ(box, lines);
  // An area text's box is its glyphs', not its frame's.
  ASSERT_TRUE(svgscene::text_bbox(*scene, el("area"), box));
  EXPECT_EQ(box, lines);
  Rect along;
  ASSERT_TRUE(vxm_text_path_local_box(root, el("onpath"), *engine, &along));
  ASSERT_TRUE(svgscene::text_bbox(*scene, el("onpath"), box));
  EXPECT_EQ(box, along);
  // Nothing shown, or no text: no box.
  EXPECT_FALSE(svgscene::text_bbox(*scene, el("empty"), box));
  EXPECT_FALSE(svgscene::text_bbox(*scene, el("r"), box));
}

TEST_F(TextMeasurer, TransformBoxesOfATextAreItsMeasuredBox) {
  load(R"(<text id="fill" x="20" y="50" font-size="20" style="transform-box:fill-box">Hello</text>)"
       R"(<text id="stroke" x="20" y="50" font-size="20" stroke="red" stroke-width="6" )"
       R"(style="transform-box:stroke-box">Hello</text>)"
       R"(<text id="view" x="20" y="50" font-size="20">Hello</text>)");
  Rect lines;
  ASSERT_TRUE(vxm_text_local_box(scene->root(), el("fill"), engine, &lines));
  const svgscene::LengthBasis basis;
  EXPECT_EQ(svgscene::transform_reference_box(el("fill"), basis, &scene->root()), lines);
  EXPECT_EQ(svgscene::transform_reference_box(el("stroke"), basis, &scene->root()),
            (Rect{lines.xmin - 3, lines.ymin - 3, lines.xmax + 3, lines.ymax + 3}));
  EXPECT_EQ(svgscene::transform_reference_box(el("view"), basis, &scene->root()), std::nullopt);
}

// The Transform command's Rotate by 90 about the selection's centre (a turn
// against the clock) on a text turned by 90 with the clock about its own
// box's centre: it stands upright again where it stood before either turn.
TEST_F(TextMeasurer, TheTransformCommandsTurnATextAboutItsGlyphBox) {
  const std::string text = R"(x="20" y="150" font-family="DejaVu Sans" font-size="20" fill="black")";
  const std::string drawing = std::string(kSvgOpen) + R"(<g><title>L</title><text id="t" )" + text +
                              R"~( style="transform-box:fill-box;transform-origin:center" transform="rotate(90)">)~"
                              R"(Hello</text></g></svg>)";
  load(R"(<text id="t" )" + text + ">Hello</text>");
  Rect box;
  ASSERT_TRUE(svgscene::text_bbox(*scene, el("t"), box));
  const double cx = (box.xmin + box.xmax) / 2, cy = (box.ymin + box.ymax) / 2;
  auto turned = [&](double angle) {
    return std::string(kSvgOpen) + "<text " + text + " transform=\"rotate(" + std::to_string(angle) + " " +
           std::to_string(cx) + " " + std::to_string(cy) + ")\">Hello</text></svg>";
  };
  // As loaded, the text stands turned about its box's centre.
  EXPECT_LT(test::differing_share(drawing, turned(90), 200, 200), 0.002);

  VXMSkiaModel model;
  ASSERT_TRUE(model.loadMasterSVG(drawing));
  const VXMStrings nid = model.masterNidsForElementIds({"t"});
  ASSERT_EQ(nid.size(), 1u);
  ASSERT_FALSE(model.masterTransformCommit(nid, "rotate", 0, 0, 90, std::nullopt, 4, false, "Rotate").empty());
  const std::string saved = model.serializeMasterForSave().value_or("");
  EXPECT_LT(test::differing_share(saved, turned(0), 200, 200), 0.002) << saved;
  EXPECT_GT(test::differing_share(saved, turned(90), 200, 200), 0.01) << saved;
}

// A glyph reaching past its text's measured box (an italic's overhang) is
// drawn in a draw of only that region: the measured box culls nothing.
TEST_F(TextMeasurer, GlyphsPastTheMeasuredBoxAreDrawn) {
  load(R"(<text id="t" x="10" y="150" font-family="P052" font-style="italic" font-size="200">f</text>)");
  Rect box;
  ASSERT_TRUE(svgscene::text_bbox(*scene, el("t"), box));
  const Rect right{box.xmax + 1, 0, 400, 300};
  auto surface = gfx::Surface::MakeRaster(400, 300);
  surface->getCanvas()->clear(0);
  svgscene::SceneRenderer renderer(scene.get());
  renderer.draw(surface->getCanvas(), right);
  int inked = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = int(right.xmin) + 1; x < 400; ++x)
      if ((surface->getPixel(x, y) >> 24) > 64) ++inked;
  EXPECT_GT(inked, 50);
}

}  // namespace

// Picking guides in view points: ties go to the later guide, "v" reports x1,
// the layer's transform and the camera count, a hidden layer picks nothing.
#include "canvas/core/guide_hit.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"

namespace {

// At backing scale 2 the camera scale(2) shows one world unit per view point.
const gfx::Matrix kOneToOne = gfx::Matrix::Scale(2, 2);

std::string svgWith(const std::string& layer) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='800'><g id='art'><title>Art</title>"
         "<line id='art-line' data-vxm-guide='v' x1='500' y1='0' x2='500' y2='800'/></g>" +
         layer + "</svg>";
}

const std::string kGuides = svgWith(
    "<g id='vxm_guides_layer' data-vxm-guides-layer='1'><title>Guides</title>"
    "<line id='a' data-vxm-guide='v' x1='100' y1='-100000' x2='100' y2='100800'/>"
    "<line id='b' data-vxm-guide='v' x1='110' y1='-100000' x2='110' y2='100800'/>"
    "<line id='h' data-vxm-guide='h' x1='-100000' y1='50' x2='101000' y2='50'/>"
    "<line id='odd' data-vxm-guide='vv' x1='-100000' y1='200' x2='101000' y2='200'/>"
    "<line data-vxm-guide='h' x1='-100000' y1='300' x2='101000' y2='300'/>"
    "<line id='plain' x1='-100000' y1='400' x2='101000' y2='400'/>"
    "<line id='short' data-vxm-guide='h' x1='600' y1='600' x2='650' y2='600'/>"
    "<line id='dot' data-vxm-guide='h' x1='800' y1='700' x2='800' y2='700'/>"
    "</g>");

struct Pick {
  bool hit = false;
  VXMGuideHit guide;
};

Pick pick(const svgscene::Scene& scene, VXMViewPoint at, const gfx::Matrix& cam = kOneToOne, double backing = 2) {
  Pick p;
  p.hit = vxmGuideHitAtView(scene, cam, backing, at, &p.guide);
  return p;
}

TEST(GuideHit, NearestGuideWithinFivePointsAndTheLaterOneOnATie) {
  const svgscene::Scene scene(svgscene::parse_svg(kGuides));
  const struct {
    const char* what;
    VXMViewPoint at;
    const char* id;  // null: no hit
    const char* kind;
    double coord;
  } cases[] = {
      {"exactly between a and b", {105, 400}, "b", "v", 110},
      {"nearer to a", {104, 400}, "a", "v", 100},
      {"5 points off b", {115, 400}, "b", "v", 110},
      {"just beyond 5 points", {115.01, 400}, nullptr, "", 0},
      {"h reports y1", {300, 53}, "h", "h", 50},
      {"only exactly v reports x1", {300, 198}, "odd", "vv", 200},
      {"a guide without id is skipped", {300, 300}, nullptr, "", 0},
      {"a line that is no guide is skipped", {300, 400}, nullptr, "", 0},
      {"past the end of a short guide", {653, 600}, "short", "h", 600},
      {"farther past its end", {656, 600}, nullptr, "", 0},
      {"a zero-length guide is a point", {803, 704}, "dot", "h", 700},
      {"guides outside the layer are not picked", {500, 100}, nullptr, "", 0},
  };
  for (const auto& c : cases) {
    const Pick p = pick(scene, c.at);
    EXPECT_EQ(p.hit, c.id != nullptr) << c.what;
    if (!p.hit || !c.id) continue;
    EXPECT_EQ(p.guide.id, c.id) << c.what;
    EXPECT_EQ(p.guide.kind, c.kind) << c.what;
    EXPECT_EQ(p.guide.coord, c.coord) << c.what;
  }
}

TEST(GuideHit, MeasuredInViewPointsThroughTheLayerAndTheCamera) {
  const svgscene::Scene moved(svgscene::parse_svg(
      svgWith("<g id='vxm_guides_layer' transform='translate(40 0)'>"
              "<line id='a' data-vxm-guide='v' x1='100' y1='0' x2='100' y2='800'/></g>")));
  EXPECT_FALSE(pick(moved, {100, 400}).hit);
  const Pick p = pick(moved, {140, 400});
  ASSERT_TRUE(p.hit);
  EXPECT_EQ(p.guide.coord, 100);  // as written, not transformed

  // Zoomed to two view points per unit (4 pixels at 2x), panned by 10 pixels:
  // the guide at x 100 stands at view x (100 + 40) * 2 + 5 = 285.
  const gfx::Matrix zoomed{4, 0, 0, 4, 10, 0};
  EXPECT_TRUE(pick(moved, {290, 10}, zoomed).hit);
  EXPECT_FALSE(pick(moved, {291, 10}, zoomed).hit);
  // The same pixels at backing scale 1 are twice as many points apart.
  EXPECT_TRUE(pick(moved, {575, 10}, zoomed, 1).hit);
  EXPECT_FALSE(pick(moved, {580, 10}, zoomed, 1).hit);
  EXPECT_FALSE(pick(moved, {140, 400}, kOneToOne, 0).hit);
}

TEST(GuideHit, OnlyAVisibleGuidesLayerUnderTheRoot) {
  const std::string guide = "<line id='a' data-vxm-guide='v' x1='100' y1='0' x2='100' y2='800'/>";
  const struct {
    const char* what;
    std::string svg;
    bool hit;
  } cases[] = {
      {"marked layer", svgWith("<g data-vxm-guides-layer='1'>" + guide + "</g>"), true},
      {"layer by id", svgWith("<g id='vxm_guides_layer'>" + guide + "</g>"), true},
      {"hidden layer", svgWith("<g id='vxm_guides_layer' display='none'>" + guide + "</g>"), false},
      {"empty marker", svgWith("<g data-vxm-guides-layer=''>" + guide + "</g>"), false},
      {"layer nested in a group", svgWith("<g><g id='vxm_guides_layer'>" + guide + "</g></g>"), false},
      {"no layer", svgWith(""), false},
      // The first layer found is the one read, even when a later one has the guide.
      {"second layer", svgWith("<g id='vxm_guides_layer'/><g data-vxm-guides-layer='1'>" + guide + "</g>"), false},
  };
  for (const auto& c : cases) {
    const svgscene::Scene scene(svgscene::parse_svg(c.svg));
    EXPECT_EQ(pick(scene, {101, 400}).hit, c.hit) << c.what;
  }
}

}  // namespace

// The native rulers overlay: geometry, hit testing and drags.
#include "app/window/native_rulers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "canvas/view/rulers.h"
#include "canvas/view/view_test_support.h"

namespace {

// Drives the rulers overlay from one sample dictionary, which each test turns into a VXMRulerGeom
// with fromDictionary. The geometry is then checked by its own arithmetic, passed to
// VXMNativeRulersDrag with each mouse call, or set on VXMNativeRulersVM for the overlay to show.
// With these numbers the top ruler covers x 40 to 540 and y 30 to 46, the left one x 24 to 40 and
// y 30 to 430.
nlohmann::json full() {
  return {{"cx", 10}, {"cy", 20}, {"cw", 800}, {"ch", 600}, {"wx", 40}, {"wy", 30},
          {"ww", 500}, {"wh", 400}, {"contentX", 5}, {"contentY", 6}, {"zoom", 2}};
}

TEST(NativeRulers, GeometryFromADictionary) {
  const std::optional<VXMRulerGeom> g = VXMRulerGeom::fromDictionary(full());
  ASSERT_TRUE(g);
  EXPECT_DOUBLE_EQ(g->hBase(), 10 + 5 - 40);
  EXPECT_DOUBLE_EQ(g->vBase(), 20 + 6 - 30);
  // The drop area is the wx, wy, ww, wh rectangle less the 16 units of the top ruler: y is 30 + 16
  // = 46 and the height 400 - 16 = 384.
  EXPECT_EQ(g->dropArea(), gfx::Rect::XYWH(40, 46, 500, 384));
  nlohmann::json noZoom = full();
  noZoom.erase("zoom");
  nlohmann::json text = full();
  text["ww"] = "500";
  for (const nlohmann::json& bad : {noZoom, text, nlohmann::json::object(), nlohmann::json::array(), nlohmann::json()})
    EXPECT_FALSE(VXMRulerGeom::fromDictionary(bad)) << bad.dump();
  // Suggestions: content units, rounded, at least 0.
  EXPECT_DOUBLE_EQ(g->suggestion("h"), std::round((30 + 200 - 20 - 6) / 2.0));
  // Half of ww, 250, gives the middle: (40 + 250 - 10 - 5) / 2 = 137.5, which rounds up to 138.
  EXPECT_DOUBLE_EQ(g->suggestion("v"), std::round((40 + 250 - 10 - 5) / 2.0));
  VXMRulerGeom far = *g;
  // The sum is now far below zero, so the lower limit decides.
  far.cx = 10000;
  EXPECT_DOUBLE_EQ(far.suggestion("v"), 0);
}

TEST(NativeRulers, OnlyTheRulerStripsAreHit) {
  const std::optional<VXMRulerGeom> g = VXMRulerGeom::fromDictionary(full());
  EXPECT_TRUE(VXMNativeRulersDrag::hits(g, {100, 35}));   // top ruler
  EXPECT_TRUE(VXMNativeRulersDrag::hits(g, {30, 200}));   // left ruler
  EXPECT_FALSE(VXMNativeRulersDrag::hits(g, {100, 100}));  // the canvas below
  EXPECT_FALSE(VXMNativeRulersDrag::hits(std::nullopt, {100, 35}));
  VXMRulerGeom flat = *g;
  // The same point hit with zoom 2, so the zoom alone makes this geometry unusable.
  flat.zoom = 0;
  EXPECT_FALSE(VXMNativeRulersDrag::hits(flat, {100, 35}));
}

TEST(NativeRulers, DragsAndClicks) {
  vxmTestApp();
  const std::optional<VXMRulerGeom> g = VXMRulerGeom::fromDictionary(full());
  VXMNativeRulersVM vm;
  std::vector<std::string> events;
  vm.onGuideCreateViewport = [&](const std::string& k, double x, double y) {
    events.push_back("guide " + k + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  };
  vm.onGuideDialog = [&](const std::string& l, double v) { events.push_back(l + " " + std::to_string(int(v))); };
  VXMNativeRulersDrag d;
  d.showGuide = [&](const std::string& k, gfx::Point, gfx::Rect) { events.push_back("ghost " + k); };
  d.hideGhost = [&] { events.push_back("hide"); };

  ASSERT_TRUE(d.mouseDown(g, {100, 35}));
  // A move of 2 and 1 units still counts as a click and opens the dialog. Its value, 102, equals
  // suggestion("h") here: (30 + 200 - 20 - 6) / 2.
  d.mouseUp(g, {102, 36}, &vm);  // a click
  ASSERT_TRUE(d.mouseDown(g, {100, 35}));
  d.mouseDragged(g, {100, 200});
  d.mouseUp(g, {100, 200}, &vm);
  ASSERT_TRUE(d.mouseDown(g, {30, 200}));
  d.mouseDragged(g, {300, 200});
  // y 40 lies above the drop area's top edge at 46, so the ghost is hidden and the release creates
  // no guide.
  d.mouseDragged(g, {300, 40});  // the top band is not in the drop area
  d.mouseUp(g, {300, 40}, &vm);
  EXPECT_FALSE(d.mouseDown(g, {100, 100}));
  // The last three events belong to the second drag: the ghost, its hiding on leaving the drop
  // area, and the hiding on release.
  EXPECT_EQ(events, (std::vector<std::string>{"hide", "guide:new-h 102", "ghost h", "hide", "guide h 100,200",
                                              "ghost v", "hide", "hide"}));
}

TEST(NativeRulers, OverlayShowsItsPartsOnlyWithAUsableGeometry) {
  vxmTestApp();
  QWidget host;
  host.resize(800, 600);
  VXMNativeRulersVM vm;
  VXMNativeRulersRep rep(&vm, &host);
  // isVisible() is true only while the parents are shown too, so without this the checks below
  // could not succeed.
  host.show();
  EXPECT_FALSE(rep.view()->isVisible());
  vm.setEnabled(true);
  vm.setGeom(VXMRulerGeom::fromDictionary(full()));
  EXPECT_TRUE(rep.view()->isVisible());
  ASSERT_TRUE(rep.view()->currentGeom());
  EXPECT_EQ(rep.view()->hRuler()->geometry(), QRect(40, 30, 500, 16));
  EXPECT_EQ(rep.view()->vRuler()->geometry(), QRect(24, 30, 16, 400));
  EXPECT_DOUBLE_EQ(rep.view()->hRuler()->base(), -25);
  EXPECT_TRUE(rep.view()->mask().contains(QPoint(100, 35)));
  EXPECT_FALSE(rep.view()->mask().contains(QPoint(100, 100)));
  VXMRulerGeom flat = *VXMRulerGeom::fromDictionary(full());
  // A geometry without height is still accepted by the view model, but the overlay treats it as
  // none.
  flat.wh = 0;
  vm.setGeom(flat);
  EXPECT_FALSE(rep.view()->currentGeom());
  EXPECT_FALSE(rep.view()->hRuler()->isVisible());
}

}  // namespace

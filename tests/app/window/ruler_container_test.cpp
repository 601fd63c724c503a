// The canvas ruler container: its layout, the rulers' feed, and the drags.
#include "app/window/ruler_container_model.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include "app/window/ruler_container.h"
#include "canvas/view/rulers.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/view_test_support.h"

namespace {

// The ruler band is 16 points thick. With rulers shown, a 900 x 640 container leaves 900 - 16 =
// 884 by 640 - 16 = 624 for the canvas. A container smaller than the band, or of negative size,
// keeps the full 16 x 16 corner while the ruler lengths and canvas sides stop at 0. Hidden rulers
// leave empty parts and hand the canvas the whole container.
TEST(RulerContainerLayout, PartsWithRulersShownAndHidden) {
  struct Case {
    double w, h;
    bool visible;
    gfx::Rect corner, hRuler, vRuler, canvas;
  } const cases[] = {
      {900, 640, true, gfx::Rect::XYWH(0, 0, 16, 16), gfx::Rect::XYWH(16, 0, 884, 16), gfx::Rect::XYWH(0, 16, 16, 624),
       gfx::Rect::XYWH(16, 16, 884, 624)},
      {10, 12, true, gfx::Rect::XYWH(0, 0, 16, 16), gfx::Rect::XYWH(16, 0, 0, 16), gfx::Rect::XYWH(0, 16, 16, 0),
       gfx::Rect::XYWH(16, 16, 0, 0)},
      {900, 640, false, {}, {}, {}, gfx::Rect::WH(900, 640)},
      {-5, -5, true, gfx::Rect::XYWH(0, 0, 16, 16), gfx::Rect::XYWH(16, 0, 0, 16), gfx::Rect::XYWH(0, 16, 16, 0),
       gfx::Rect::XYWH(16, 16, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + (c.visible ? " shown" : " hidden"));
    const VXMRulerContainerLayout l = vxmRulerContainerLayout(c.w, c.h, c.visible);
    EXPECT_EQ(l.corner, c.corner);
    EXPECT_EQ(l.hRuler, c.hRuler);
    EXPECT_EQ(l.vRuler, c.vRuler);
    EXPECT_EQ(l.canvas, c.canvas);
    EXPECT_GE(l.hRuler.width(), 0);
    // The ghost covers the whole container whether or not the rulers show, with negative sides
    // raised to 0.
    EXPECT_EQ(l.ghost, gfx::Rect::WH(std::max(c.w, 0.0), std::max(c.h, 0.0)));
  }
}

// Each base is the camera offset plus zoom times the ruler origin: 100 + 2 * 10 = 120 across and
// 50 + 2 * 20 = 90 down. Spread positions stay in content units and lose the origin's y, so the
// second spread's 820 becomes 800 for both its start and its zero.
TEST(RulerContainerFeed, CameraOriginAndSpreads) {
  const VXMRulerFeed f = vxmRulerFeed(true, 2, 100, 50, {10, 20}, {{0, 800, 0}, {820, 1600, 820}});
  EXPECT_DOUBLE_EQ(f.hBase, 120);
  EXPECT_DOUBLE_EQ(f.vBase, 90);
  EXPECT_DOUBLE_EQ(f.zoom, 2);
  ASSERT_EQ(f.vRuns.size(), 2u);
  EXPECT_DOUBLE_EQ(f.vRuns[1].from, 800);
  EXPECT_DOUBLE_EQ(*f.vRuns[1].zero, 800);
  // A zoom that is zero, negative or not a number yields a neutral feed: base 0, zoom 1 and no
  // spreads.
  for (double zoom : {0.0, -1.0, std::nan("")}) {
    const VXMRulerFeed none = vxmRulerFeed(true, zoom, 100, 50, {10, 20}, {{0, 1, 0}});
    EXPECT_DOUBLE_EQ(none.hBase, 0);
    EXPECT_DOUBLE_EQ(none.zoom, 1);
    EXPECT_TRUE(none.vRuns.empty());
  }
  // The zoom is valid here, so it is the false first argument that drops the spreads.
  EXPECT_TRUE(vxmRulerFeed(false, 2, 1, 1, {}, {{0, 1, 0}}).vRuns.empty());
}

// A model whose views and callbacks record what happens.
struct Drag {
  VXMRulerContainerModel m;
  std::vector<std::string> events;
  // The callbacks capture this, so a Drag has to stay where it was built; a copy's callbacks would
  // still write to the first object's events.
  Drag() {
    m.views.showCross = [this](gfx::Point, gfx::Rect) { events.push_back("cross"); };
    m.views.showGuide = [this](const std::string& k, gfx::Point, gfx::Rect) { events.push_back("ghost " + k); };
    m.views.hideGhost = [this] { events.push_back("hide"); };
    // Content = container point less the band, halved (zoom 2 at the origin).
    m.views.contentPoint = [](gfx::Point p) { return gfx::Point{(p.x - 16) / 2, (p.y - 16) / 2}; };
    // The value is cut to a whole number for the log, so a fraction would not show up in the
    // expected strings.
    m.onGuideCreateContent = [this](const std::string& k, double v) {
      events.push_back("guide " + k + " " + std::to_string(int(v)));
    };
    m.onGuideDialog = [this](const std::string& l, double v) {
      events.push_back("dialog " + l + " " + std::to_string(int(v)));
    };
    m.onRulerOriginSet = [this](double x, double y) {
      events.push_back("origin " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
  }
};

TEST(RulerContainerDrags, WobbleAsksGuideMovesCreateEscapeCancels) {
  {
    SCOPED_TRACE("a 3-point wobble on the top ruler opens the dialog");
    Drag d;
    ASSERT_TRUE(d.m.mouseDown({300, 8}, 1));
    // The pointer moves 3 points on each axis, about 4.2 in a straight line, and still counts as a
    // wobble, though 4 points along one axis make a guide further down.
    d.m.mouseUp({303, 11});
    // The 156 does not come from the pointer, whose y of 11 would map to -2.5. It is the content
    // value at container y 328, the middle of the canvas in a 900 x 640 container: (328 - 16) / 2.
    EXPECT_EQ(d.events, (std::vector<std::string>{"hide", "dialog guide:new-h 156"}));
    EXPECT_FALSE(d.m.dragKind());
  }
  {
    SCOPED_TRACE("4 points into the canvas make a guide");
    Drag d;
    d.m.mouseDown({8, 300}, 1);
    d.m.mouseUp({11, 300});
    // Likewise 221 is the content value at x 458, the middle of that canvas across: (458 - 16) /
    // 2.
    EXPECT_EQ(d.events, (std::vector<std::string>{"hide", "dialog guide:new-v 221"}));
    Drag four;
    four.m.mouseDown({300, 14}, 1);
    // The press is still in the band and the release is 2 points inside the canvas, so the guide
    // lands at (18 - 16) / 2 = 1.
    four.m.mouseUp({300, 18});
    EXPECT_EQ(four.events, (std::vector<std::string>{"hide", "guide h 1"}));
    Drag e;
    e.m.mouseDown({8, 300}, 1);
    e.m.mouseDragged({40, 300});
    e.m.mouseUp({40, 300});
    // The release hides the ghost before it reports the guide, at (40 - 16) / 2 = 12.
    EXPECT_EQ(e.events, (std::vector<std::string>{"ghost v", "hide", "guide v 12"}));
    Drag f;
    f.m.mouseDown({300, 8}, 1);
    // No move comes before this release, so the release point alone has to decide that this was a
    // drag.
    f.m.mouseUp({300, 20});  // 12 points down, inside the canvas
    EXPECT_EQ(f.events, (std::vector<std::string>{"hide", "guide h 2"}));
  }
  {
    SCOPED_TRACE("released outside the canvas: nothing");
    Drag d;
    d.m.mouseDown({300, 8}, 1);
    d.m.mouseDragged({300, 100});
    d.m.mouseDragged({300, 4});
    d.m.mouseUp({300, 4});
    // The first hide comes from dragging back out of the canvas, the second from the release,
    // which hides again even with no ghost showing.
    EXPECT_EQ(d.events, (std::vector<std::string>{"ghost h", "hide", "hide"}));
  }
  {
    SCOPED_TRACE("Escape hides the preview and the release creates nothing");
    Drag d;
    d.m.mouseDown({300, 8}, 1);
    d.m.mouseDragged({300, 100});
    EXPECT_TRUE(d.m.escapePressed());
    // The button is still down after Escape, so moves keep arriving; this one must not bring the
    // ghost back.
    d.m.mouseDragged({300, 120});
    d.m.mouseUp({300, 120});
    EXPECT_EQ(d.events, (std::vector<std::string>{"ghost h", "hide", "hide"}));
    EXPECT_FALSE(d.m.escapePressed());  // no drag: not swallowed
  }
  {
    SCOPED_TRACE("the corner drags the origin; a double click resets it mid-drag");
    Drag d;
    d.m.mouseDown({8, 8}, 1);
    d.m.mouseDragged({100, 60});
    d.m.mouseUp({100, 60});
    d.m.mouseDown({300, 8}, 1);
    // A drag from the top ruler is under way when the double click arrives. It has to end that
    // drag as well as reset the origin, hence the hide before "origin 0,0".
    d.m.mouseDown({8, 8}, 2);
    EXPECT_FALSE(d.m.dragKind());
    // The origin comes from the release point: (100 - 16) / 2 = 42 and (60 - 16) / 2 = 22.
    EXPECT_EQ(d.events, (std::vector<std::string>{"cross", "hide", "origin 42,22", "hide", "origin 0,0"}));
    Drag still;
    still.m.mouseDown({8, 8}, 1);
    still.m.mouseUp({10, 10});
    // A 2-point move that ends inside the corner leaves the origin as it was.
    EXPECT_EQ(still.events, (std::vector<std::string>{"hide"}));
  }
  {
    SCOPED_TRACE("rulers hidden: the band's events go on to the canvas");
    Drag d;
    d.m.rulersVisible = false;
    // False means the press was not taken. Even the corner's double click does not reset the
    // origin while the rulers are hidden.
    EXPECT_FALSE(d.m.mouseDown({8, 8}, 2));
    EXPECT_FALSE(d.m.mouseDown({300, 8}, 1));
    Drag e;
    EXPECT_FALSE(e.m.mouseDown({300, 300}, 1));  // in the canvas
    EXPECT_TRUE(d.events.empty() && e.events.empty());
  }
  // Suggestions are whole numbers of at least 0: -3.6 is raised to 0 and 12.5 rounds up to 13.
  EXPECT_DOUBLE_EQ(vxmGuideSuggestion(-3.6), 0);
  EXPECT_DOUBLE_EQ(vxmGuideSuggestion(12.5), 13);
}

// A container of 500 x 400 around a canvas showing a 400 x 300 drawing.
struct Shown {
  VXMSkiaView* canvas = nullptr;
  std::unique_ptr<VXMGPURulerContainerView> container;
  Shown() {
    // Qt needs an application object before any widget is built, so this call precedes both views.
    vxmTestApp();
    canvas = new VXMSkiaView;
    container = std::make_unique<VXMGPURulerContainerView>(canvas);
    canvas->setSceneMode(true);
    canvas->loadSVGString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\"/>");
    container->resize(500, 400);
    container->show();
  }
};

TEST(RulerContainerView, RulersFollowTheCanvasCamera) {
  Shown shown;
  VXMGPURulerContainerView& c = *shown.container;
  VXMSkiaView* canvas = shown.canvas;
  ASSERT_TRUE(canvas->hasDocument());
  vxmDrainMainQueue();
  // The band takes 16 points from each side: 500 - 16 = 484 and 400 - 16 = 384.
  EXPECT_EQ(canvas->geometry(), QRect(16, 16, 484, 384));
  EXPECT_EQ(c.hRuler()->geometry(), QRect(16, 0, 484, 16));
  EXPECT_TRUE(c.corner()->cornerOnly());
  double zoom = 0, ox = 0, oy = 0;
  ASSERT_TRUE(canvas->rulerZoom(&zoom, &ox, &oy));
  int cameraCalls = 0;
  c.onCameraChanged = [&] { ++cameraCalls; };
  canvas->setZoomPercent(200);
  // Zooming can shift the drawing's origin too, so the offsets are read again before they are
  // compared with the rulers. There is no refreshRulers() call in between: the camera change
  // itself must feed them.
  ASSERT_TRUE(canvas->rulerZoom(&zoom, &ox, &oy));
  EXPECT_GE(cameraCalls, 1);
  EXPECT_DOUBLE_EQ(c.hRuler()->zoom(), zoom);
  EXPECT_DOUBLE_EQ(c.hRuler()->base(), ox);
  EXPECT_DOUBLE_EQ(c.vRuler()->base(), oy);
  // A ruler origin moves both bases.
  c.rulerOrigin = {10, 5};
  // Setting rulerOrigin is a plain assignment; this call passes it on to the rulers.
  c.refreshRulers();
  EXPECT_DOUBLE_EQ(c.hRuler()->base(), ox + zoom * 10);
  EXPECT_DOUBLE_EQ(c.vRuler()->base(), oy + zoom * 5);
  // Hidden rulers give the canvas the whole container.
  c.setRulersVisible(false);
  c.layoutRulers();
  EXPECT_EQ(canvas->geometry(), QRect(0, 0, 500, 400));
  EXPECT_FALSE(c.hRuler()->isVisible());
}

TEST(RulerContainerView, ADragFromTheTopRulerMakesAGuideAndEscapeCancels) {
  Shown shown;
  VXMGPURulerContainerView& c = *shown.container;
  VXMSkiaView* canvas = shown.canvas;
  ASSERT_TRUE(canvas->hasDocument());
  std::vector<std::pair<std::string, double>> guides;
  c.onGuideCreateContent() = [&](const std::string& k, double v) { guides.push_back({k, v}); };
  // The events go to the container in its own coordinates, where y 8 lies in the top band.
  QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(200, 8));
  QTest::mouseMove(&c, QPoint(200, 150));
  EXPECT_TRUE(c.ghost()->model().active());
  QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(200, 150));
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_EQ(guides[0].first, "h");
  // The container point (200, 150) less the band is (184, 134) in the canvas, and a horizontal
  // guide takes the y of its content point.
  EXPECT_DOUBLE_EQ(guides[0].second, canvas->contentPointFromViewPoint({200 - 16, 150 - 16}).y);
  EXPECT_FALSE(c.ghost()->model().active());

  QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(8, 200));
  QTest::mouseMove(&c, QPoint(150, 200));
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the canvas, not the container, and must still cancel the container's drag.
  QApplication::sendEvent(canvas, &esc);
  EXPECT_FALSE(c.ghost()->model().active());
  QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(150, 200));
  // The count is still 1, from the first drag, so the release after Escape added no guide.
  EXPECT_EQ(guides.size(), 1u);
}

}  // namespace

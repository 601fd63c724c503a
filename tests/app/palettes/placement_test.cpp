// Placement and sizing of palette panels over given screen rectangles (Qt
// coordinates: y runs down; the visible frame starts below a 25-point bar).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/palettes/palette_placement.h"

namespace vxm::palettes {
namespace {

const QRectF kPlacementVisible(0, 25, 1440, 875);  // bottom at 900

TEST(PlaceAtCorner, StacksPerCornerAndClampsIntoTheVisibleFrame) {
  PlacementCounts counts;
  const QSizeF size(200, 250);
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, size, PaletteCorner::TopRight), QPointF(1228, 37));
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, size, PaletteCorner::TopRight), QPointF(1228, 299));
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, size, PaletteCorner::TopRight), QPointF(1228, 561));
  // The fourth would fall below the frame: its bottom meets the frame's bottom.
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, size, PaletteCorner::TopRight), QPointF(1228, 650));
  EXPECT_EQ(counts[PaletteCorner::TopRight], 4);

  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, size, PaletteCorner::TopLeft), QPointF(12, 37));
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, size, PaletteCorner::TopCentre), QPointF(620, 37));

  // The bottom row steps right from the centre, then stays at the right edge.
  const QSizeF wide(300, 100);
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, wide, PaletteCorner::BottomRow), QPointF(570, 788));
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, wide, PaletteCorner::BottomRow), QPointF(882, 788));
  EXPECT_EQ(placeAtCorner(counts, kPlacementVisible, wide, PaletteCorner::BottomRow), QPointF(1140, 788));

  // Taller than the frame: the top stays inside.
  PlacementCounts fresh;
  EXPECT_EQ(placeAtCorner(fresh, kPlacementVisible, QSizeF(200, 2000), PaletteCorner::TopRight), QPointF(1228, 25));
}

TEST(Cascade, StepsLeftAndDownWhileCoveringAnotherPalette) {
  const QRectF placed(1228, 37, 200, 300);
  // Exactly on another palette: 7 steps of 26 leave an overlap of 18 x 118.
  const QRectF one[] = {placed};
  EXPECT_EQ(cascadeFrame(placed, one, kPlacementVisible), QRectF(1046, 219, 200, 300));
  // Covered wherever it goes: at most 12 steps (312 points).
  const QRectF everywhere[] = {kPlacementVisible};
  EXPECT_EQ(cascadeFrame(placed, everywhere, kPlacementVisible), QRectF(916, 349, 200, 300));
  // A panel that leaves the covered area stops early (11 steps here) ...
  EXPECT_EQ(cascadeFrame(QRectF(100, 37, 200, 300), everywhere, kPlacementVisible), QRectF(0, 323, 200, 300));
  // ... and one still covered after 12 steps is then clamped into the visible frame.
  const QRectF beyond[] = {QRectF(-5000, -5000, 10000, 10000)};
  EXPECT_EQ(cascadeFrame(QRectF(100, 37, 200, 300), beyond, kPlacementVisible), QRectF(0, 349, 200, 300));
  // An overlap of 30 points or less does not count; no other palette moves nothing.
  const QRectF edge[] = {QRectF(1398, 37, 200, 300)};
  EXPECT_EQ(cascadeFrame(placed, edge, kPlacementVisible), placed);
  EXPECT_EQ(cascadeFrame(placed, {}, kPlacementVisible), placed);
}

TEST(ClampAfterDrag, OverhangsAndTheTopEdge) {
  struct Case {
    QRectF frame;
    QRectF expected;
  };
  const Case cases[] = {
      {{-30, 100, 200, 300}, {-16, 100, 200, 300}},    // 30 past the left edge: back to 16
      {{-10, 100, 200, 300}, {-10, 100, 200, 300}},    // 10 past: stays
      {{1300, 100, 200, 300}, {1256, 100, 200, 300}},  // right edge: 16 past
      {{100, 0, 200, 300}, {100, 25, 200, 300}},       // top above the frame: tops meet
      {{100, 630, 200, 300}, {100, 616, 200, 300}},    // 16 past the bottom
      {{100, 300, 200, 1000}, {100, 25, 200, 1000}},   // taller: top at the frame's top
      {{300, 100, 1500, 300}, {-16, 100, 1500, 300}},  // wider than the frame and 32
      {{-16.4, 100, 200, 300}, {-16.4, 100, 200, 300}},  // under half a point: untouched
  };
  for (const auto& c : cases) EXPECT_EQ(clampAfterDrag(c.frame, kPlacementVisible), c.expected) << c.frame.x() << "," << c.frame.y();
}

TEST(ClampIntoScreen, KeepsEightPointsInside) {
  EXPECT_EQ(clampIntoScreen(QRectF(-50, 0, 200, 300), kPlacementVisible), QRectF(8, 33, 200, 300));
  EXPECT_EQ(clampIntoScreen(QRectF(1300, 800, 200, 300), kPlacementVisible), QRectF(1232, 592, 200, 300));
  EXPECT_EQ(clampIntoScreen(QRectF(100, 100, 200, 2000), kPlacementVisible), QRectF(100, 33, 200, 2000));
}

TEST(MoveOutOfRect, CandidatesThenTheRoomierSide) {
  const QRectF visible(0, 0, 1000, 800);
  const QRectF f(400, 300, 100, 100);
  struct Case {
    const char* what;
    QRectF avoid;
    QRectF expected;
  };
  const Case cases[] = {
      {"right", {350, 250, 200, 200}, {558, 300, 100, 100}},
      {"left", {350, 250, 600, 200}, {242, 300, 100, 100}},
      {"below", {0, 250, 1000, 200}, {400, 458, 100, 100}},
      {"above", {0, 250, 1000, 480}, {400, 142, 100, 100}},
      {"no room", {0, 50, 1000, 700}, {892, 300, 100, 100}},
      {"too thin", {450, 0, 1, 800}, f},
      {"apart", {700, 600, 100, 100}, f},
  };
  for (const auto& c : cases) EXPECT_EQ(moveOutOfRect(f, c.avoid, visible), c.expected) << c.what;
}

TEST(MoveBelowFindBar, TouchingTheGrownZoneMovesEightPointsBelow) {
  const QRectF zone(300, 60, 400, 30);  // bottom at 90
  struct Case {
    double top;
    double expected_top;
  };
  const Case cases[] = {{80, 98}, {93, 98}, {95, 95}, {300, 300}};
  for (const auto& c : cases) {
    const QRectF f(400, c.top, 100, 200);
    EXPECT_EQ(moveBelowFindBar(f, zone, kPlacementVisible).y(), c.expected_top) << c.top;
  }
  // Clamped into its screen inset by 8.
  const QRectF low_zone(300, 700, 400, 30);
  EXPECT_EQ(moveBelowFindBar(QRectF(400, 650, 100, 200), low_zone, kPlacementVisible), QRectF(400, 692, 100, 200));
  EXPECT_EQ(moveBelowFindBar(QRectF(400, 650, 100, 200), low_zone, std::nullopt), QRectF(400, 738, 100, 200));
}

TEST(GripResize, ListPalettesGrowDownOnly) {
  GripDrag drag{gripConfig("Layers"), QRectF(100, 100, 200, 400), QPointF(295, 495)};
  const QRectF screen(0, 0, 1440, 900);
  struct Case {
    QPointF mouse;
    QRectF expected;
  };
  const Case cases[] = {
      {{295, 595}, {100, 100, 200, 500}},
      {{600, 595}, {100, 100, 200, 500}},   // the width never changes
      {{295, 200}, {100, 100, 200, 280}},   // at least 280 high
      {{295, 2000}, {100, 100, 200, 792}},  // bottom 8 above the frame's bottom
      {{295, 495.3}, {100, 100, 200, 400}},  // under half a point
  };
  for (const auto& c : cases) EXPECT_EQ(gripResize(drag, c.mouse, screen), c.expected) << c.mouse.y();
  // Without a screen the height may reach 4000.
  EXPECT_EQ(gripResize(drag, QPointF(295, 9000), std::nullopt), QRectF(100, 100, 200, 4000));
}

TEST(GripResize, ConsoleWidthLimits) {
  const QRectF screen(0, 0, 1440, 900);
  GripDrag drag{gripConfig("AI Script Console"), QRectF(100, 100, 400, 300), QPointF(495, 395)};
  EXPECT_EQ(gripResize(drag, QPointF(1600, 395), screen), QRectF(100, 100, 1332, 300));
  EXPECT_EQ(gripResize(drag, QPointF(200, 395), screen), QRectF(100, 100, 360, 300));
  drag.window_min_width = 500;
  EXPECT_EQ(gripResize(drag, QPointF(200, 395), screen), QRectF(100, 100, 500, 300));
  EXPECT_EQ(gripResize(drag, QPointF(495, 100), screen).height(), 240);
}

TEST(DefaultOrigin, OwnOriginsOfTheToolboxSwatchesLayersAndFeedback) {
  const QSizeF size(200, 300);
  const OriginContext bare{kPlacementVisible, std::nullopt, std::nullopt, std::nullopt};
  const OriginContext anchored{kPlacementVisible, QPointF(100, 80), std::nullopt, std::nullopt};
  const OriginContext with_swatches{kPlacementVisible, std::nullopt, QRectF(1226, 39, 200, 400), std::nullopt};
  const OriginContext with_tools{kPlacementVisible, QPointF(100, 80), std::nullopt, QRectF(14, 39, 67, 500)};
  struct Case {
    const char* name;
    const OriginContext* ctx;
    std::optional<QPointF> expected;
  };
  const Case cases[] = {
      {"Tools", &bare, QPointF(14, 39)},
      {"Tools", &anchored, QPointF(116, 96)},
      {"Swatches", &bare, QPointF(1226, 39)},
      {"Layers", &bare, QPointF(1226, 39)},
      {"Layers", &with_swatches, QPointF(1226, 451)},  // 12 below Swatches
      {"Feedback", &with_tools, QPointF(95, 39)},
      {"Feedback", &anchored, QPointF(197, 96)},
      {"Feedback", &bare, QPointF(95, 39)},
      {"Align", &bare, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultOrigin(c.name, size, *c.ctx), c.expected) << c.name;
  EXPECT_FALSE(defaultOrigin("Tools", size, OriginContext{}).has_value());
}

TEST(FittedSizes, FixedHeightsThePagesCapAndTheColumnWidth) {
  EXPECT_EQ(fittedFixedHeight("Layers", 2000, 900), 1400);
  EXPECT_EQ(fittedFixedHeight("Layers", 100, 900), 280);
  EXPECT_EQ(fittedFixedHeight("Pages", 600, 900), 520);
  EXPECT_EQ(fittedFixedHeight("Pages", 600, 400), 376);
  EXPECT_EQ(fittedFixedHeight("Pages", 600, 200), 280);
  EXPECT_EQ(fittedFixedHeight("Pages", 600, std::nullopt), 520);

  const double others[] = {300, 200, 40};
  EXPECT_EQ(columnWidth("Layers", 240, others), 216);  // narrowest above 44, plus 16
  EXPECT_EQ(columnWidth("Text", 180, {}), 196);
}

TEST(StoredFrame, ParsesAndRefusesUnsoundFrames) {
  struct Case {
    const char* text;
    std::optional<QRectF> frame;
  };
  const Case cases[] = {
      {"{{10, 20}, {300, 400}}", QRectF(10, 20, 300, 400)},
      {"{{0, 0}, {11, 11}}", QRectF(0, 0, 11, 11)},
      {"{{-1000000, 0.5}, {100, 100}}", QRectF(-1000000, 0.5, 100, 100)},
      {"{{0, 0}, {10, 400}}", std::nullopt},
      {"{{0, 0}, {400, 10}}", std::nullopt},
      {"{{nan, 0}, {100, 100}}", std::nullopt},
      {"{{0, inf}, {100, 100}}", std::nullopt},
      {"{{1e7, 0}, {100, 100}}", std::nullopt},
      {"{{0, 0}, {1e300, 100}}", std::nullopt},
      {"{{1, 2}, {3}}", std::nullopt},
      {"{{1, 2}, {300, 400, 5}}", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseStoredFrame(c.text), c.frame) << c.text;
  const QRectF frame(12.5, -40, 230.25, 612);
  EXPECT_EQ(parseStoredFrame(storedFrameText(frame)), frame);
}

TEST(BestVisibleFrame, LargestShareThenFallback) {
  const QRectF screens[] = {QRectF(0, 0, 1000, 800), QRectF(1000, 0, 1000, 800)};
  EXPECT_EQ(bestVisibleFrame(screens, QRectF(900, 100, 300, 100), std::nullopt), screens[1]);
  EXPECT_EQ(bestVisibleFrame(screens, QRectF(950, 100, 100, 100), std::nullopt), screens[0]);
  EXPECT_EQ(bestVisibleFrame(screens, QRectF(5000, 0, 10, 10), screens[1]), screens[1]);
  EXPECT_FALSE(bestVisibleFrame(screens, QRectF(5000, 0, 10, 10), std::nullopt).has_value());
}

}  // namespace
}  // namespace vxm::palettes

namespace vxm::palettes {
namespace {

// A 1366 x 768 screen with one document window over all of it: its title
// bar, menu bar and tool band end at y 150.
const QRectF kDockScreen(0, 0, 1366, 768);
const QRectF kDockChrome(0, 0, 1366, 150);

DockRequest dockRequest(QSizeF size, PaletteCorner corner, std::vector<QRectF> palettes = {}) {
  DockRequest r;
  r.visible = kDockScreen;
  r.size = size;
  r.corner = corner;
  r.keep_clear = {kDockChrome};
  r.palettes = std::move(palettes);
  return r;
}

TEST(DockFrame, PalettesDockDownTheRightEdgeBelowTheBarsThenInAColumnBeside) {
  std::vector<QRectF> open;
  std::vector<QRectF> placed;
  for (int i = 0; i < 4; ++i) {
    const QRectF f = dockFrame(dockRequest(QSizeF(240, 250), PaletteCorner::TopRight, open));
    placed.push_back(f);
    open.push_back(f);
  }
  // Two fit in the right column (150 + 12 ... 8 above the bottom), the next two beside them.
  EXPECT_EQ(placed[0], QRectF(1112, 162, 240, 250));
  EXPECT_EQ(placed[1], QRectF(1112, 424, 240, 250));
  EXPECT_EQ(placed[2], QRectF(860, 162, 240, 250));
  EXPECT_EQ(placed[3], QRectF(860, 424, 240, 250));
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_FALSE(placed[i].intersects(kDockChrome)) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " over " << j;
  }
}

TEST(DockFrame, TheOwnPlaceWhenClearElseTheEdge) {
  const QRectF tools = dockFrame(dockRequest(QSizeF(67, 500), PaletteCorner::TopLeft));
  EXPECT_EQ(tools, QRectF(14, 162, 67, 500));
  DockRequest own = dockRequest(QSizeF(67, 500), PaletteCorner::TopLeft);
  own.preferred = QPointF(16, 40);
  EXPECT_EQ(dockFrame(own), tools) << "the own place on the menu bar is not taken";
  own.preferred = QPointF(16, 200);
  EXPECT_EQ(dockFrame(own), QRectF(16, 200, 67, 500));
  EXPECT_EQ(dockFrame(dockRequest(QSizeF(67, 300), PaletteCorner::TopLeft, {tools})), QRectF(93, 162, 67, 300));

  const QRectF text = dockFrame(dockRequest(QSizeF(300, 200), PaletteCorner::BottomRow));
  EXPECT_EQ(text, QRectF(533, 560, 300, 200));
  EXPECT_EQ(dockFrame(dockRequest(QSizeF(300, 200), PaletteCorner::BottomRow, {text})), QRectF(845, 560, 300, 200));
}

TEST(DockFrame, ATallPaletteIsShortenedToTheRoomBelowTheBars) {
  const QRectF f = dockFrame(dockRequest(QSizeF(316, 942), PaletteCorner::TopRight));
  EXPECT_EQ(f, QRectF(1036, 162, 316, 598));
  // Beside a full right column it is shortened in the next column.
  const QRectF column(1112, 162, 240, 598);
  EXPECT_EQ(dockFrame(dockRequest(QSizeF(316, 942), PaletteCorner::TopRight, {column})), QRectF(784, 162, 316, 598));
}

TEST(DockFrame, BesideTheObjectBeingEdited) {
  DockRequest r = dockRequest(QSizeF(300, 200), PaletteCorner::BottomRow);
  r.beside = QRectF(400, 500, 200, 60);
  EXPECT_EQ(dockFrame(r), QRectF(612, 500, 300, 200)) << "right of it, its top level with the object's";
  r.beside = QRectF(1100, 300, 200, 60);
  EXPECT_EQ(dockFrame(r), QRectF(788, 300, 300, 200)) << "no room on the right: left of it";
  r.beside = QRectF(14, 300, 1338, 60);
  EXPECT_EQ(dockFrame(r), QRectF(14, 372, 300, 200)) << "as wide as the screen: below it";
  // A palette already beside it: the next side.
  r.beside = QRectF(400, 500, 200, 60);
  r.palettes = {QRectF(612, 500, 300, 200)};
  EXPECT_EQ(dockFrame(r), QRectF(88, 500, 300, 200));
}

TEST(DockFrame, AScreenFullOfPalettesStillLeavesTheBarsUncovered) {
  const QRectF everywhere[] = {QRectF(0, 150, 1366, 618)};
  DockRequest r = dockRequest(QSizeF(240, 250), PaletteCorner::TopRight, {everywhere[0]});
  const QRectF f = dockFrame(r);
  EXPECT_FALSE(f.intersects(kDockChrome));
  EXPECT_GE(f.top(), 162);
  EXPECT_LE(f.bottom(), 768);
  // Two windows cascaded 28 below each other: below the lower one's band.
  DockRequest two = dockRequest(QSizeF(240, 250), PaletteCorner::TopLeft);
  two.keep_clear.push_back(QRectF(0, 28, 1366, 150));
  EXPECT_EQ(dockFrame(two), QRectF(14, 190, 240, 250));
  // A window narrower than the screen: beside its bars there is room at the top.
  DockRequest narrow = dockRequest(QSizeF(240, 250), PaletteCorner::TopRight);
  narrow.keep_clear = {QRectF(0, 0, 900, 150)};
  EXPECT_EQ(dockFrame(narrow), QRectF(1112, 14, 240, 250));
}

// A palette's own place with too little room below it for its height (Layers
// under Swatches on a 768-pixel screen): shortened there, its top kept, not
// raised onto the palette above it.
TEST(DockFrame, AnOwnPlaceShortenedKeepsItsTop) {
  const QRectF swatches(1096, 147, 256, 320);
  DockRequest layers = dockRequest(QSizeF(256, 320), PaletteCorner::TopRight, {swatches});
  layers.keep_clear = {QRectF(0, 0, 1366, 135), QRectF(354, 138, 720, 605)};  // bars, the canvas
  layers.preferred = QPointF(1096, 479);
  EXPECT_EQ(dockFrame(layers), QRectF(1096, 479, 256, 281));
}

// However many are open, each new palette lies wholly on its screen (the
// 1366 x 768 of the tests above and a 1080-pixel one with a window's bars;
// and with the window's work, down to the screen's bottom, kept clear too).
TEST(DockFrame, EveryPaletteStaysOnScreenHoweverManyAreOpen) {
  struct Screen {
    QRectF visible, bars, work;
  };
  const Screen screens[] = {{QRectF(0, 0, 1366, 768), kDockChrome, QRectF()},
                            {QRectF(0, 0, 1920, 1080), QRectF(0, 28, 1920, 122), QRectF()},
                            {QRectF(0, 0, 1366, 768), kDockChrome, QRectF(260, 150, 800, 618)},
                            {QRectF(0, 0, 1920, 1080), QRectF(0, 28, 1920, 122), QRectF(300, 150, 1300, 930)}};
  const QSizeF sizes[] = {QSizeF(240, 420), QSizeF(316, 520), QSizeF(240, 250), QSizeF(464, 300)};
  for (const Screen& screen : screens) {
    std::vector<QRectF> open;
    for (int i = 0; i < 30; ++i) {
      DockRequest r;
      r.visible = screen.visible;
      r.size = sizes[i % 4];
      r.min_height = 160;
      r.corner = i % 5 == 4 ? PaletteCorner::BottomRow : i % 3 == 2 ? PaletteCorner::TopLeft : PaletteCorner::TopRight;
      r.keep_clear = {screen.bars};
      if (!screen.work.isEmpty()) r.keep_clear.push_back(screen.work);
      r.palettes = open;
      const QRectF f = dockFrame(r);
      EXPECT_TRUE(screen.visible.contains(f)) << screen.visible.width() << " palette " << i << " at " << f.x() << ","
                                              << f.y() << " " << f.width() << "x" << f.height();
      EXPECT_FALSE(f.intersects(screen.bars)) << i;
      open.push_back(f);
    }
  }
}

TEST(DockFrame, CoversAnyCountsAreaNotEdges) {
  const QRectF rects[] = {QRectF(0, 0, 100, 100)};
  EXPECT_TRUE(coversAny(QRectF(99, 99, 10, 10), rects));
  EXPECT_FALSE(coversAny(QRectF(100, 0, 10, 10), rects));
  EXPECT_FALSE(coversAny(QRectF(0, 100, 10, 10), rects));
  EXPECT_FALSE(coversAny(QRectF(10, 10, 0, 10), rects));
}

}  // namespace
}  // namespace vxm::palettes

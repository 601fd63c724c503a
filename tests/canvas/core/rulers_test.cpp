// Ruler ticks, labels and numbering runs, and the guide ghost, as plain drawing.
#include "canvas/core/rulers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "gfx/canvas.h"
#include "gfx/surface.h"

namespace {

// Collects the texts in drawing order, so a test can compare a whole run at once.
std::vector<std::string> texts(const VXMRulerRunMarks& run) {
  std::vector<std::string> out;
  for (const VXMRulerLabel& l : run.labels) out.push_back(l.text);
  return out;
}

// The step is the smallest of the series with step x zoom of at least 50, kept within 0.1 and
// 50000. At zoom 4, 10 units would be 40 points, so 20 is taken (80 points); at 25, 2 units give
// exactly 50, which is enough. At 1000 a step of 0.05 would do, but 0.1 is the floor; at 1e-9 the
// ceiling wins, and the majors lie closer than 50 points.
TEST(RulerSteps, OneTwoFiveSeriesKeepsMajorsAtLeast50PointsApart) {
  struct Case {
    double zoom, step;
  } const cases[] = {{1, 50}, {0.5, 100}, {4, 20}, {30, 2}, {800, 0.1}, {25, 2}, {2.5, 20},
                     {1e-9, 50000}, {1000, 0.1}, {0.01, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    EXPECT_DOUBLE_EQ(vxmRulerMajorStep(c.zoom), c.step);
  }
  VXMRulerModel m;
  m.zoom = 4;
  const VXMRulerRunMarks run = m.layoutRun(0, 0, 400);
  // Stops the test here if there are too few majors, before they are indexed.
  ASSERT_GE(run.majors.size(), 3u);
  EXPECT_DOUBLE_EQ(run.majors[2] - run.majors[1], 80);  // 20 units at zoom 4
}

// 1000 stays in full while -1000 shortens to -1K. A whole step rounds to whole numbers (49.6 reads
// 50), a step of 0.1 keeps one decimal but drops a zero one (2, not 2.0), and a value that rounds
// to zero has no minus sign. 2^53, 9007199254740992, is the last magnitude labelled; beyond it,
// and for non-finite values, there is no label.
TEST(RulerLabels, ThousandsReadKAndDecimalsFollowTheStep) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value, step;
    const char* text;  // nullptr: skipped
  } const cases[] = {
      {3000, 50, "3K"},      {1000, 50, "1000"},     {1500, 50, "1500"},   {-2000, 50, "-2K"},
      {-1000, 50, "-1K"},    {0, 50, "0"},           {-0.0, 50, "0"},      {50, 50, "50"},
      {0.1, 0.1, "0.1"},     {0.30000000000000004, 0.1, "0.3"},           {-0.2, 0.2, "-0.2"},
      {2, 0.1, "2"},         {12345.6, 0.1, "12345.6"}, {-1e-17, 0.1, "0"}, {49.6, 50, "50"},
      {9007199254740992.0, 50000, "9007199254740992"}, {-9007199254740000.0, 50000, "-9007199254740K"}, {9007199254750000.0, 50000, nullptr},
      {inf, 50, nullptr},    {-inf, 50, nullptr},    {std::nan(""), 50, nullptr}, {1e300, 50000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<std::string> got = vxmRulerLabel(c.value, c.step);
    if (c.text) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.text);
    } else {
      EXPECT_FALSE(got) << *got;
    }
  }
}

TEST(RulerLabels, DecimalsIgnoreTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // German writes a decimal comma, so a formatter that followed the locale would give "0,5".
  EXPECT_EQ(vxmRulerLabel(0.5, 0.1).value_or(""), "0.5");
  // The locale belongs to the whole process, so it is put back for the tests that follow; the skip
  // above needs no restore, as a failed setlocale changes nothing.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(RulerLayout, PlainNumberingFromTheBase) {
  VXMRulerModel m;
  m.base = 0;
  m.zoom = 1;
  const VXMRulerFrame f = m.layout(200);
  ASSERT_EQ(f.runs.size(), 1u);
  const VXMRulerRunMarks& run = f.runs[0];
  EXPECT_DOUBLE_EQ(run.step, 50);
  // One major beyond each end of the 0 to 200 range is laid out too, so index 1 is the zero in the
  // checks below.
  EXPECT_EQ(texts(run), (std::vector<std::string>{"-50", "0", "50", "100", "150", "200", "250"}));
  // Ticks sit half a point past their position: unit 0 at base 0 is drawn at 0.5.
  EXPECT_DOUBLE_EQ(run.majors[1], 0.5);
  EXPECT_DOUBLE_EQ(run.labels[1].x, 2);
  EXPECT_DOUBLE_EQ(run.labels[1].y, 8);
  // Minor ticks every 5 units, alternating 12 and 10 inwards, kept within lo - 1 .. hi + 1.
  ASSERT_FALSE(run.minors.empty());
  EXPECT_DOUBLE_EQ(run.minors[0].first, 5.5);
  EXPECT_DOUBLE_EQ(run.minors[0].second, 12);
  EXPECT_DOUBLE_EQ(run.minors[1].first, 10.5);
  EXPECT_DOUBLE_EQ(run.minors[1].second, 10);
  for (const auto& [pos, inner] : run.minors) {
    EXPECT_GE(pos, -1);
    // The limit hi + 1 is 201; the half-point offset of the ticks adds the rest.
    EXPECT_LE(pos, 201.5);
  }
  // A vertical ruler stacks the characters from 9 points below the tick.
  m.horizontal = false;
  m.base = 30;
  // Taken by value, since the frame that layout returns is a temporary.
  const VXMRulerRunMarks v = m.layout(200).runs[0];
  EXPECT_EQ(v.labels[1].text, "0");
  EXPECT_DOUBLE_EQ(v.labels[1].x, 1);
  // The zero lies at the base, 30, and its text starts 9 below it.
  EXPECT_DOUBLE_EQ(v.labels[1].y, 39);
}

TEST(RulerLayout, ZoomedFarInReadsOneDecimal) {
  VXMRulerModel m;
  m.zoom = 800;
  const VXMRulerRunMarks run = m.layout(300).runs[0];
  EXPECT_EQ(texts(run), (std::vector<std::string>{"0", "0.1", "0.2", "0.3", "0.4"}));
  // 0.1 units at zoom 800 are 80 points; the difference does not depend on the base, which is left
  // at its default here.
  EXPECT_DOUBLE_EQ(run.majors[1] - run.majors[0], 80);
}

TEST(RulerLayout, SpreadsAreNumberedFromTheirOwnZeroWithShadedGaps) {
  VXMRulerModel m;
  m.horizontal = false;
  m.base = 10;
  m.zoom = 0.5;  // step 100
  // The return value tells whether the runs changed. They are given out of order, and the second
  // without a zero.
  ASSERT_TRUE(m.setNumberingRuns({{300, 500, 300}, {0, 250, std::nullopt}}));
  ASSERT_EQ(m.runs().size(), 2u);
  EXPECT_EQ(m.runs()[0], (VXMRulerRun{0, 250, 0}));  // sorted; zero defaults to from
  const VXMRulerFrame f = m.layout(400);
  // Only the space between the two runs is a gap; the stretch from 260 to the ruler's end at 400
  // is not reported as one.
  ASSERT_EQ(f.gaps.size(), 1u);
  EXPECT_DOUBLE_EQ(f.gaps[0].first, 135);   // 10 + 250 x 0.5
  EXPECT_DOUBLE_EQ(f.gaps[0].second, 160);  // 10 + 300 x 0.5
  ASSERT_EQ(f.runs.size(), 2u);
  EXPECT_DOUBLE_EQ(f.runs[0].lo, 10);
  EXPECT_DOUBLE_EQ(f.runs[0].hi, 135);
  EXPECT_DOUBLE_EQ(f.runs[1].lo, 160);
  EXPECT_DOUBLE_EQ(f.runs[1].hi, 260);
  EXPECT_DOUBLE_EQ(f.runs[1].origin, 160);  // the second spread's zero
  // Each spread reads 0 at its own top: 10 + 9 and 160 + 9.
  const auto zero_at = [](const VXMRulerRunMarks& run) {
    for (const VXMRulerLabel& l : run.labels)
      if (l.text == "0") return l.y;
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(zero_at(f.runs[0]), 19);
  EXPECT_DOUBLE_EQ(zero_at(f.runs[1]), 169);

  // Runs equal to the current ones change nothing; empty and reversed runs are dropped.
  EXPECT_FALSE(m.setNumberingRuns({{0, 250, 0}, {300, 500, 300}, {600, 600, 0}, {900, 800, 0}}));
  // An empty list is a change here, as two runs were set; it removes them.
  EXPECT_TRUE(m.setNumberingRuns({}));
  EXPECT_TRUE(m.runs().empty());
}

// A base or zoom that cannot be used gives a frame with no runs at all, not a run without marks,
// so callers must check before taking runs[0].
TEST(RulerLayout, NonFiniteInputDrawsNothingAndHugeBasesEnd) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double base : {inf, -inf, std::nan("")}) {
    VXMRulerModel m;
    m.base = base;
    EXPECT_TRUE(m.layout(500).runs.empty());
  }
  for (double zoom : {0.0, -1.0, inf, std::nan("")}) {
    VXMRulerModel m;
    m.zoom = zoom;
    EXPECT_TRUE(m.layout(500).runs.empty());
  }
  VXMRulerModel m;
  EXPECT_TRUE(m.layout(0).runs.empty());
  // Each of these runs has a non-finite bound or zero and is dropped; the list stays empty, as it
  // was, so no change is reported.
  EXPECT_TRUE(m.setNumberingRuns({{0, inf, 0}, {std::nan(""), 5, 0}, {0, 5, std::nan("")}}) == false);
  // Far from the origin the positions stop advancing; the layout still ends,
  // with no more majors than the length allows, and no label beyond 2^53.
  for (double base : {1e300, -1e300, 1e17}) {
    SCOPED_TRACE(base);
    m.base = base;
    const VXMRulerFrame f = m.layout(500);
    ASSERT_EQ(f.runs.size(), 1u);
    EXPECT_LE(f.runs[0].majors.size(), 20u);
    // 2^53 has 16 digits, and a minus sign makes 17.
    for (const VXMRulerLabel& l : f.runs[0].labels) EXPECT_LE(l.text.size(), 17u) << l.text;
  }
}

// ---- ghost ------------------------------------------------------------------

uint32_t pixel(gfx::Surface& s, int x, int y) { return s.getPixel(x, y); }

// The kinds "v" and "x" both draw a column at the point's x, "h" a row at its y, and the cross
// draws both. The pixels probed lie away from the crossing, so each line is tested by itself.
TEST(GhostModel, LinesCrossAndRows) {
  struct Case {
    const char* what;
    bool cross;
    const char* kind;
    bool row, column;
  } const cases[] = {{"h", false, "h", true, false}, {"v", false, "v", false, true}, {"x", false, "x", false, true},
                     {"cross", true, "", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXMGhostModel g;
    if (c.cross) {
      g.showCross({20.3, 10.4}, gfx::Rect::XYWH(0, 0, 40, 30));
    } else {
      g.showGuide(c.kind, {20.3, 10.4}, gfx::Rect::XYWH(0, 0, 40, 30));
    }
    auto s = gfx::Surface::MakeRaster(40, 30);
    s->getCanvas()->clear(0);
    g.draw(s->getCanvas());
    // y 10.4 lands on row 10 (centre 10.5), x 20.3 on column 20.
    EXPECT_EQ(pixel(*s, 5, 10) == 0xFF00D0FF, c.row);
    // The rows on either side stay untouched: the line is one pixel thick and does not blend into
    // its neighbours, though 10.4 is no pixel centre.
    EXPECT_EQ(pixel(*s, 5, 9), 0u);
    EXPECT_EQ(pixel(*s, 5, 11), 0u);
    EXPECT_EQ(pixel(*s, 20, 25) == 0xFF00D0FF, c.column);
    EXPECT_EQ(pixel(*s, 21, 25), 0u);
  }
}

// hide() returns whether there was a ghost to hide, so a second call gives false.
TEST(GhostModel, HidingAnInactiveGhostDoesNothing) {
  VXMGhostModel g;
  EXPECT_FALSE(g.hide());
  g.showGuide("v", {1, 1}, gfx::Rect::WH(10, 10));
  EXPECT_TRUE(g.active());
  EXPECT_TRUE(g.hide());
  EXPECT_FALSE(g.active());
  EXPECT_FALSE(g.hide());
  // Inactive or non-finite: nothing drawn.
  auto s = gfx::Surface::MakeRaster(10, 10);
  s->getCanvas()->clear(0);
  g.draw(s->getCanvas());
  g.showCross({std::nan(""), 2}, gfx::Rect::WH(10, 10));
  // Both draws go to the same surface, so the one scan below covers the hidden ghost and the cross
  // with a NaN coordinate.
  g.draw(s->getCanvas());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(pixel(*s, x, y), 0u);
}

}  // namespace

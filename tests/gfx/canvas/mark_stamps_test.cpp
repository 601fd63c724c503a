// Marks copied from stamps must give the pixels of drawing each mark's parts
// with drawPath, in order: at any sub-pixel placement (rounding ties of the
// fixed-point coordinates included), overlapping, across the surface's edges
// (where Cairo draws a cut curve a little differently from the whole: such
// circles are drawn, not stamped); canvases it cannot write straight into, or
// clipped, are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/mark_stamps.h"
#include "gfx/path.h"
#include "gfx/picture.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

constexpr Color kMarkStampsBlue = 0xFF4F80FF;

Paint markStampsStroke(double w) {
  Paint p(kMarkStampsBlue);
  p.setStroke(true);
  p.setStrokeWidth(w);
  return p;
}

// The grips of path editing at a backing scale: white square, blue square, white circle, outlined.
std::vector<std::vector<MarkPart>> markStampsGrips(double bs) {
  const double h = 2.5 * bs;
  const Rect box = Rect::LTRB(-h, -h, h, h);
  const Paint white(0xFFFFFFFF), blue(kMarkStampsBlue), outline = markStampsStroke(bs);
  return {{{false, box, white}, {false, box, outline}},
          {{false, box, blue}, {false, box, outline}},
          {{true, box, white}, {true, box, outline}}};
}

// A small deterministic generator (the same marks on every run).
struct MarkStampsRandom {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  double next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return double(s >> 11) / double(1ull << 53);
  }
};

std::vector<uint32_t> markStampsPixels(Surface& s) {
  std::vector<uint32_t> px(size_t(s.width()) * size_t(s.height()));
  s.readPixels(px.data(), size_t(s.width()) * 4, 0, 0, s.width(), s.height());
  return px;
}

// Draws the marks both ways on a grey surface and answers how many pixels
// differ; *drawn counts the pixels the marks changed.
size_t markStampsCompare(MarkStamps& stamps, const std::vector<std::vector<MarkPart>>& kinds,
                         const std::vector<MarkStamps::Mark>& marks, size_t* drawn) {
  auto fresh = [&] {
    auto s = Surface::MakeRaster(200, 120);
    s->getCanvas()->clear(0xFF808080);
    return s;
  };
  auto direct = fresh(), stamped = fresh();
  const std::vector<uint32_t> before = markStampsPixels(*direct);
  for (const MarkStamps::Mark& m : marks)
    for (const MarkPart& p : kinds[size_t(m.kind)]) {
      Path path;
      const Rect r = Rect::LTRB(m.c.x + p.box.left, m.c.y + p.box.top, m.c.x + p.box.right, m.c.y + p.box.bottom);
      if (p.oval)
        path.addOval(r);
      else
        path.addRect(r);
      direct->getCanvas()->drawPath(path, p.paint);
    }
  EXPECT_TRUE(stamps.draw(stamped->getCanvas(), marks));
  const std::vector<uint32_t> a = markStampsPixels(*direct), b = markStampsPixels(*stamped);
  size_t differing = 0;
  *drawn = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    differing += a[i] != b[i];
    *drawn += a[i] != before[i];
  }
  return differing;
}

TEST(MarkStamps, StampedMarksGiveThePixelsOfDrawingThemOneByOne) {
  for (double bs : {1.0, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE(bs);
    const auto kinds = markStampsGrips(bs);
    MarkStamps stamps;
    for (const auto& k : kinds) ASSERT_GE(stamps.addKind(k), 0);
    MarkStampsRandom rnd;
    struct Case {
      const char* name;
      std::vector<MarkStamps::Mark> marks;
    };
    std::vector<Case> cases;
    {
      // Scattered at any sub-pixel place, crowded so that many overlap, some
      // across the surface's edges.
      Case c{"scattered", {}};
      for (int i = 0; i < 400; ++i)
        c.marks.push_back({{rnd.next() * 220 - 10, rnd.next() * 140 - 10}, int(rnd.next() * 3)});
      cases.push_back(c);
    }
    {
      // Centres on the rounding ties of 24.8 fixed point and next to them
      // (k/256 and k/512 positions, a hair either side).
      Case c{"ties", {}};
      for (int i = 0; i < 300; ++i) {
        const double base = 10 + (i % 30) * 6, frac = (i % 17) / 512.0;
        const double hairs[] = {-1e-7, -1e-12, 0, 1e-12, 1e-7};
        const double hair = hairs[i % 5];
        c.marks.push_back({{base + frac + hair, 10 + (i / 30) * 10 + frac - hair}, i % 3});
      }
      cases.push_back(c);
    }
    {
      // Every fixed-point place of the centre along each axis, and half a step
      // either side of it, where the squares' edges (and their outlines' edges,
      // half a pixel either side at scale 1) cross the middles of pixels.
      Case c{"every fixed-point place", {}};
      for (int i = 0; i < 768; ++i) {
        const double frac = (i / 3) / 256.0 + (i % 3 - 1) / 512.0;
        c.marks.push_back({{12 + (i % 24) * 7.0 + frac, 12 + (i / 24 % 12) * 7.0 + (i * 37 % 256) / 256.0}, 1});
        c.marks.push_back({{12 + (i % 24) * 7.0 + (i * 53 % 256) / 256.0, 12 + (i / 24 % 12) * 7.0 + frac},
                           i % 2});
      }
      cases.push_back(c);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      size_t drawn = 0;
      EXPECT_EQ(markStampsCompare(stamps, kinds, c.marks, &drawn), 0u);
      EXPECT_GT(drawn, 1000u);  // the marks show
    }
    // Drawn again, every stamp is kept.
    size_t drawn = 0;
    EXPECT_EQ(markStampsCompare(stamps, kinds, cases[0].marks, &drawn), 0u);
    EXPECT_EQ(stamps.stampsMadeLastDraw(), 0u);
    EXPECT_GT(stamps.stampCount(), 0u);
  }
}

// Squares fall on whole pixels in few ways, whatever their sub-pixel places:
// thousands of them at new places (as turned grips are each frame) share a
// few dozen stamps, and a second such set needs hardly any made.
TEST(MarkStamps, SquaresAtAnySubPixelPlaceShareAFewStamps) {
  for (double bs : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(bs);
    const auto kinds = markStampsGrips(bs);
    MarkStamps stamps;
    for (const auto& k : kinds) ASSERT_GE(stamps.addKind(k), 0);
    MarkStampsRandom rnd;
    auto scattered = [&] {
      std::vector<MarkStamps::Mark> marks;
      for (int i = 0; i < 3000; ++i) marks.push_back({{rnd.next() * 200, rnd.next() * 120}, i % 2});
      return marks;
    };
    size_t drawn = 0;
    EXPECT_EQ(markStampsCompare(stamps, kinds, scattered(), &drawn), 0u);
    EXPECT_LE(stamps.stampCount(), 64u);
    EXPECT_EQ(markStampsCompare(stamps, kinds, scattered(), &drawn), 0u);
    EXPECT_LE(stamps.stampsMadeLastDraw(), 8u);
  }
}

TEST(MarkStamps, RefusesWhatItCannotCopyStraightIntoPixels) {
  const auto kinds = markStampsGrips(1);
  MarkStamps stamps;
  for (const auto& k : kinds) ASSERT_GE(stamps.addKind(k), 0);
  // Kinds: anti-aliased, translucent, not finite.
  Paint aa(0xFFFFFFFF);
  aa.setAntiAlias(true);
  Paint half(0x80FFFFFF);
  const Rect box = Rect::LTRB(-2, -2, 2, 2);
  EXPECT_EQ(stamps.addKind({{false, box, aa}}), -1);
  EXPECT_EQ(stamps.addKind({{false, box, half}}), -1);
  EXPECT_EQ(stamps.addKind({{false, Rect::LTRB(0, 0, NAN, 1), Paint(0xFFFFFFFF)}}), -1);

  const std::vector<MarkStamps::Mark> marks = {{{20.3, 20.7}, 0}, {{40, 40}, 2}};
  auto surface = Surface::MakeRaster(64, 64);
  Canvas* canvas = surface->getCanvas();
  canvas->clear(0xFF808080);
  const std::vector<uint32_t> grey = markStampsPixels(*surface);
  auto refused = [&](const std::vector<MarkStamps::Mark>& m) {
    canvas->clear(0xFF808080);
    EXPECT_FALSE(stamps.draw(canvas, m));
    EXPECT_EQ(markStampsPixels(*surface), grey);  // nothing drawn
  };
  {
    SCOPED_TRACE("a matrix");
    canvas->save();
    canvas->translate(0.5, 0);
    refused(marks);
    canvas->restore();
  }
  for (const Rect& clip : {Rect::LTRB(0.5, 0, 60, 60), Rect::LTRB(1, 0, 64, 64)}) {
    SCOPED_TRACE("a clip");
    canvas->save();
    canvas->clipRect(clip);
    refused(marks);
    canvas->restore();
  }
  {
    SCOPED_TRACE("an open layer");
    canvas->saveLayerAlphaf(nullptr, 0.5);
    refused(marks);
    canvas->restore();
  }
  for (const MarkStamps::Mark& bad : {MarkStamps::Mark{{NAN, 3}, 0}, MarkStamps::Mark{{3e6, 3}, 1},
                                      MarkStamps::Mark{{3, 3}, 7}}) {
    SCOPED_TRACE("a bad mark");
    refused({marks[0], bad});
  }
  PictureRecorder rec;
  EXPECT_FALSE(stamps.draw(rec.beginRecording(Rect::WH(64, 64)), marks));
  canvas->clear(0xFF808080);
  EXPECT_TRUE(stamps.draw(canvas, marks));
  EXPECT_NE(markStampsPixels(*surface), grey);
}

}  // namespace

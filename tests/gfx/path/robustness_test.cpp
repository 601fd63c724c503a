// Randomised shapes of the kinds real drawings contain (repeated points,
// coincident and collinear edges, curves folding back, tiny and huge sizes),
// checked against point sampling: operations must neither fail nor hang, and
// must cover what the fill rules say.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gfx/contour_measure.h"
#include "gfx/path_effects.h"
#include "gfx/path_ops.h"
#include "gfx/stroke.h"
#include "path_test_util.h"

namespace gfx {
namespace {

Path randomPath(std::mt19937& rng, double scale) {
  // Coordinates on a coarse grid, so that points and edges coincide often.
  std::uniform_int_distribution<int> grid(0, 8), verb(0, 9), count(2, 7), contours(1, 3);
  auto pt = [&] { return Point{grid(rng) * scale / 8, grid(rng) * scale / 8}; };
  Path p;
  for (int c = contours(rng); c > 0; --c) {
    p.moveTo(pt());
    for (int i = count(rng); i > 0; --i) {
      switch (verb(rng)) {
        case 0: p.quadTo(pt(), pt()); break;
        case 1: p.cubicTo(pt(), pt(), pt()); break;
        case 2: p.conicTo(pt(), pt(), 0.5 + grid(rng) / 4.0); break;
        case 3: {  // a zero-length segment
          Point last;
          p.lastPoint(&last);
          p.lineTo(last);
          break;
        }
        default: p.lineTo(pt()); break;
      }
    }
    if (grid(rng) < 6) p.close();
  }
  const FillType fills[] = {FillType::Winding, FillType::EvenOdd, FillType::InverseWinding, FillType::InverseEvenOdd};
  p.setFillType(fills[grid(rng) % 4]);
  return p;
}

bool expected(PathOp op, bool a, bool b) {
  switch (op) {
    case PathOp::Difference: return a && !b;
    case PathOp::Intersect: return a && b;
    case PathOp::Union: return a || b;
    case PathOp::XOR: return a != b;
    case PathOp::ReverseDifference: return b && !a;
  }
  return false;
}

TEST(Robustness, BooleanOpsAgreeWithPointSampling) {
  std::mt19937 rng(12345);
  for (double scale : {1e-6, 100.0, 1e9}) {
    for (int round = 0; round < 20; ++round) {
      const Path a = randomPath(rng, scale), b = randomPath(rng, scale);
      std::uniform_real_distribution<double> coord(-0.1 * scale, 1.1 * scale);
      for (PathOp op : {PathOp::Difference, PathOp::Intersect, PathOp::Union, PathOp::XOR,
                        PathOp::ReverseDifference}) {
        Path r;
        ASSERT_TRUE(Op(a, b, op, &r)) << round;
        ASSERT_TRUE(r.isFinite());
        int wrong = 0;
        for (int i = 0; i < 200; ++i) {
          const double x = coord(rng), y = coord(rng);
          if (expected(op, a.contains(x, y), b.contains(x, y)) != r.contains(x, y)) ++wrong;
        }
        // Sample points may fall within the flattening tolerance of an edge.
        EXPECT_LE(wrong, 2) << "scale " << scale << " round " << round << " op " << static_cast<int>(op);
      }
      Path s;
      ASSERT_TRUE(Simplify(a, &s));
      for (int i = 0; i < 100; ++i) {
        const double x = coord(rng), y = coord(rng);
        EXPECT_EQ(s.contains(x, y), a.contains(x, y)) << x << "," << y;
      }
    }
  }
}

// Many-path unions of circles, turned ellipses, rings (two circles wound
// against each other) and random paths, against point sampling: the carried
// contours and the combined ones together cover what some operand covers.
TEST(Robustness, UnionAllAgreesWithPointSampling) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> at(0, 100), radius(2, 15), turn(0, 180);
  std::uniform_int_distribution<int> kind(0, 3), many(3, 24);
  for (int round = 0; round < 40; ++round) {
    std::vector<Path> paths;
    for (int i = many(rng); i > 0; --i) {
      const Point c{at(rng), at(rng)};
      const double r = radius(rng);
      switch (kind(rng)) {
        case 0: paths.push_back(test::circle(c.x, c.y, r)); break;
        case 1: {
          Path e;
          e.addOval(Rect::LTRB(c.x - r, c.y - r / 2, c.x + r, c.y + r / 2));
          paths.push_back(e.transformed(Matrix::RotateDeg(turn(rng), c)));
          break;
        }
        case 2: {
          Path ring = test::circle(c.x, c.y, r);
          const Matrix flip = Matrix::Translate(c.x, c.y) * Matrix::Scale(1, -1) * Matrix::Translate(-c.x, -c.y);
          ring.addPath(test::circle(c.x, c.y, r / 2).transformed(flip));  // wound the other way
          paths.push_back(ring);
          break;
        }
        default: paths.push_back(randomPath(rng, 100)); break;
      }
    }
    Path r;
    ASSERT_TRUE(UnionAll(paths, &r)) << round;
    int wrong = 0;
    for (int i = 0; i < 400; ++i) {
      const double x = at(rng) * 1.2 - 10, y = at(rng) * 1.2 - 10;
      bool any = false;
      for (const Path& p : paths) any = any || p.contains(x, y);
      if (any != r.contains(x, y)) ++wrong;
    }
    // Sample points may fall within the flattening tolerance of an edge.
    EXPECT_LE(wrong, 2) << "round " << round;
  }
}

TEST(Robustness, StrokeCoversTheCentreLine) {
  std::mt19937 rng(777);
  const StrokeCap caps[] = {StrokeCap::Butt, StrokeCap::Round, StrokeCap::Square};
  const StrokeJoin joins[] = {StrokeJoin::Miter, StrokeJoin::Round, StrokeJoin::Bevel};
  for (int round = 0; round < 60; ++round) {
    const Path p = randomPath(rng, 100);
    StrokeStyle style;
    style.width = std::vector<double>{0.5, 4, 40, 400}[round % 4];
    style.cap = caps[round % 3];
    style.join = joins[(round / 3) % 3];
    Path out;
    ASSERT_TRUE(strokeToPath(p, style, &out));
    ASSERT_TRUE(out.isFinite());
    // Every point of the centre line, away from its ends, is painted.
    ContourMeasureIter it(p);
    while (auto m = it.next()) {
      for (double f = 0.05; f < 0.95; f += 0.1) {
        Point pos;
        m->getPosTan(m->length() * f, &pos, nullptr);
        EXPECT_TRUE(out.contains(pos.x, pos.y)) << round << " at " << pos.x << "," << pos.y;
      }
    }
  }
}

TEST(Robustness, EffectsAndMeasuringOnDegenerateInput) {
  std::mt19937 rng(99);
  const PathEffectRef effects[] = {
      makeDashPathEffect({3, 2}, 1), makeTrimPathEffect(0.2, 0.7), makeTrimPathEffect(0.2, 0.7, TrimMode::Inverted),
      makeCornerPathEffect(5), makeDiscretePathEffect(3, 1, 5),
      makePath1DPathEffect(test::rect(-1, -1, 1, 1), 7, 2, Path1DStyle::Morph),
      makeLine2DPathEffect(1, Matrix::Scale(0.25, 3))};
  Path nan;
  nan.moveTo(0, 0).lineTo(NAN, 3).lineTo(5, 5);
  for (int round = 0; round < 40; ++round) {
    const Path p = round == 0 ? nan : randomPath(rng, 100);
    for (const auto& e : effects) {
      Path out;
      const bool ok = e->filterPath(p, &out);
      EXPECT_EQ(ok, round > 0);  // non-finite input is refused
      EXPECT_TRUE(out.isFinite());
    }
    ContourMeasureIter it(p, round % 2 == 0, 4);
    while (auto m = it.next()) {
      ASSERT_TRUE(std::isfinite(m->length()));
      Path seg;
      EXPECT_TRUE(m->getSegment(m->length() / 3, m->length() / 2, &seg, true));
      EXPECT_TRUE(seg.isFinite());
    }
  }
}

}  // namespace
}  // namespace gfx

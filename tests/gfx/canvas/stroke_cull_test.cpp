// Long strokes culled to the clip: the raster canvas strokes only the
// segments that can reach the clip, and must paint the same pixels as the
// whole stroke. Each case draws a path much larger than the clip both ways
// on the same surface and clip, and compares the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/path_effects.h"
#include "gfx/stroke.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

// A serpentine of curves, rows 12 units apart, spanning 400 x 300 units,
// with a line from each row down to the next; closed on request.
Path strokeCullSerpentine(bool closed, bool quads) {
  Path p;
  p.moveTo(0, 0);
  double x = 0;
  for (int row = 0; row < 25; ++row) {
    const double y = row * 12, dir = row % 2 ? -20 : 20;
    if (row > 0) p.lineTo(x, y);
    for (int i = 0; i < 20; ++i) {
      const double nx = x + dir;
      if (quads)
        p.quadTo(x + dir / 2, y + (i % 2 ? 9 : -9), nx, y);
      else
        p.cubicTo(x + dir * 0.3, y - 6, nx - dir * 0.3, y + 6, nx, y);
      x = nx;
    }
  }
  if (closed) p.close();
  return p;
}

// A zigzag of sharp turns (miter joins reach far out), 60 lines, then a
// conic, as one closed contour, and a second contour of lines.
Path strokeCullZigzag() {
  Path p;
  p.moveTo(0, 0);
  for (int i = 1; i <= 60; ++i) p.lineTo(i * 6, i % 2 ? 40 : 0);
  p.conicTo({200, 120}, {0, 80}, 0.6);
  p.close();
  p.moveTo(10, 150);
  for (int i = 1; i <= 40; ++i) p.lineTo(10 + i * 9, 150 + (i % 3) * 7);
  return p;
}

// 70 short lines far left, then a sharp turn at (-300, 4) whose miter (25
// times half the width, under a limit of 30) points right, away from the lines.
Path strokeCullSpike() {
  Path p;
  p.moveTo(-400, 0);
  for (int i = 1; i <= 70; ++i) p.lineTo(-400 + i * 0.01, 0);
  p.lineTo(-300, 4).lineTo(-400, 8);
  return p;
}

Path strokeCullShape(int shape) {
  switch (shape) {
    case 0: return strokeCullSerpentine(false, false);
    case 1: return strokeCullSerpentine(true, true);
    case 2: return strokeCullZigzag();
    default: return strokeCullSpike();
  }
}

struct StrokeCullCase {
  const char* name;
  int shape;  // 0 serpentine of cubics, 1 closed serpentine of quads, 2 zigzag, 3 spike
  double width;
  StrokeCap cap;
  StrokeJoin join;
  double miter;
  bool dashed;
  Matrix matrix;
  Rect clip;  // device
};

std::vector<uint32_t> strokeCullDraw(const StrokeCullCase& c, bool cull) {
  setStrokeCulling(cull);
  auto s = Surface::MakeRaster(120, 100);
  Canvas* canvas = s->getCanvas();
  canvas->clear(0xFFFFFFFF);
  canvas->clipRect(c.clip, true);
  canvas->concat(c.matrix);
  Path path = strokeCullShape(c.shape);
  Paint paint(0xC0203080);
  paint.setAntiAlias(true);
  paint.setStyle(PaintStyle::Stroke);
  paint.setStrokeWidth(c.width);
  paint.setStrokeCap(c.cap);
  paint.setStrokeJoin(c.join);
  paint.setStrokeMiter(c.miter);
  if (c.dashed) {
    Path dashed;
    StrokeRec rec = StrokeRec::Stroke(paint.strokeStyle());
    if (makeDashPathEffect({7, 3, 1, 3}, 2)->filterPath(path, &dashed, &rec)) path = dashed;
  }
  canvas->drawPath(path, paint);
  setStrokeCulling(true);
  const PixmapView pm = s->peekPixels();
  std::vector<uint32_t> out;
  for (int y = 0; y < pm.height; ++y) out.insert(out.end(), pm.row(y), pm.row(y) + pm.width);
  return out;
}

// Strokes the path whole on one surface and, on another holding the same
// drawing, again in the rows alone with bridging on (culled to the
// surface, as a drag frame draws it): the pixels that differ between the
// two, and the inked pixels of the rows.
struct RowsRedrawn {
  int differing = 0, inked = 0;
};

RowsRedrawn strokeCullRowsRedrawn(const Path& path, const Paint& paint, const Matrix& matrix, const Rect& rows, int w,
                                  int h) {
  auto whole = Surface::MakeRaster(w, h), again = Surface::MakeRaster(w, h);
  for (Surface* s : {whole.get(), again.get()}) {
    Canvas* k = s->getCanvas();
    k->clear(0xFFDDE8F0);
    k->save();
    k->concat(matrix);
    k->drawPath(path, paint);
    k->restore();
  }
  Canvas* k = again->getCanvas();
  const Rect surface = k->getDeviceClipBounds();
  k->save();
  k->clipRect(rows);
  k->clear(0xFFDDE8F0);
  k->setStrokeCullArea(&surface);
  k->setStrokeBridging(true);
  k->concat(matrix);
  k->drawPath(path, paint);
  k->setStrokeBridging(false);
  k->setStrokeCullArea(nullptr);
  k->restore();
  RowsRedrawn r;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      r.differing += whole->getPixel(x, y) != again->getPixel(x, y);
      r.inked += y >= rows.top && y < rows.bottom && whole->getPixel(x, y) != 0xFFDDE8F0;
    }
  return r;
}

}  // namespace

TEST(StrokeCull, CulledStrokesPaintTheSamePixelsAsTheWholeStroke) {
  const Matrix zoom = Matrix::Translate(-150, -100) * Matrix::Scale(2.5, 2.5);
  const Matrix turned = Matrix::Translate(60, 50) * Matrix::RotateDeg(33) * Matrix::Scale(3, 1.7) *
                        Matrix::Translate(-180, -140);
  const Matrix skewed = Matrix::Translate(-40, -20) * Matrix::SkewDeg(25, 0) * Matrix::Scale(1.5, 1.5);
  const Rect inner = Rect::LTRB(20.5, 15.25, 97.5, 81.75), whole = Rect::WH(120, 100);
  const StrokeCullCase cases[] = {
      {"butt miter", 0, 3, StrokeCap::Butt, StrokeJoin::Miter, 4, false, zoom, inner},
      {"round round", 0, 5, StrokeCap::Round, StrokeJoin::Round, 4, false, turned, inner},
      {"square bevel", 0, 4, StrokeCap::Square, StrokeJoin::Bevel, 4, false, skewed, whole},
      {"hairline", 0, 0, StrokeCap::Butt, StrokeJoin::Miter, 4, false, turned, whole},
      {"closed quads wrap", 1, 6, StrokeCap::Butt, StrokeJoin::Miter, 10, false, zoom, whole},
      {"closed quads turned", 1, 2, StrokeCap::Square, StrokeJoin::Miter, 4, false, turned, inner},
      {"sharp miters", 2, 4, StrokeCap::Butt, StrokeJoin::Miter, 30, false, Matrix::Scale(3, 3), whole},
      {"sharp miters at the start", 2, 4, StrokeCap::Square, StrokeJoin::Miter, 30, false,
       Matrix::Translate(30, 60) * Matrix::Scale(2, 2), inner},
      {"dashes", 0, 3, StrokeCap::Round, StrokeJoin::Round, 4, true, zoom, whole},
      {"dashes square caps", 2, 2, StrokeCap::Square, StrokeJoin::Miter, 4, true, turned, inner},
      {"a miter reaching into the clip", 3, 4, StrokeCap::Butt, StrokeJoin::Miter, 30, false,
       Matrix::Translate(320, 46), Rect::LTRB(30, 30, 110, 70)},
  };
  for (const StrokeCullCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case must really drop segments, or it compares the whole stroke with itself.
    Path path = strokeCullShape(c.shape);
    StrokeStyle style;
    style.width = c.width;
    style.cap = c.cap;
    style.join = c.join;
    style.miterLimit = c.miter;
    Path storage;
    const Path* culled = cullStrokeToClip(path, c.matrix, c.clip.roundOut(), style, &storage);
    ASSERT_NE(culled, nullptr);
    EXPECT_LT(culled->countVerbs(), path.countVerbs() / 2);
    const std::vector<uint32_t> whole = strokeCullDraw(c, false), fast = strokeCullDraw(c, true);
    // Cairo's coverage of a self-overlapping stroke depends a little on the
    // rest of the path (an open run in place of a closed contour): a few
    // edge pixels may be off by a few levels. A missing segment, join or cap
    // is off by far more.
    int worst = 0, differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      int m = 0;
      for (int sh = 0; sh < 32; sh += 8)
        m = std::max(m, std::abs(int((whole[i] >> sh) & 0xFF) - int((fast[i] >> sh) & 0xFF)));
      worst = std::max(worst, m);
      differing += m > 0;
    }
    EXPECT_LE(worst, 8);
    EXPECT_LE(differing, int(whole.size() / 100));
    int inked = 0;
    for (uint32_t p : whole) inked += p != 0xFFFFFFFF;
    EXPECT_GT(inked, 80);  // the stroke shows in the clip
  }
}

TEST(StrokeCull, KeepsWhatCanShowAndLeavesShortPathsAlone) {
  StrokeStyle style;
  style.width = 2;
  // A contour wholly in view is kept as it is, closed.
  Path p;
  for (int c = 0; c < 40; ++c) {
    const double x = c * 100;
    p.moveTo(x, 0).lineTo(x + 10, 0).lineTo(x + 10, 10).close();
  }
  Path storage;
  const Path* out = cullStrokeToClip(p, Matrix(), Rect::LTRB(-5, -5, 15, 15), style, &storage);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->countVerbs(), 4);
  EXPECT_EQ(out->verbs()[3], Verb::Close);
  // Nothing to drop, a short path, an empty clip: null.
  EXPECT_EQ(cullStrokeToClip(p, Matrix(), Rect::LTRB(-10, -10, 4000, 20), style, &storage), nullptr);
  Path shortPath;
  shortPath.moveTo(0, 0).lineTo(1000, 0).lineTo(2000, 0);
  EXPECT_EQ(cullStrokeToClip(shortPath, Matrix(), Rect::LTRB(0, 0, 10, 10), style, &storage), nullptr);
  EXPECT_EQ(cullStrokeToClip(p, Matrix(), Rect(), style, &storage), nullptr);
  // The spike's miter reaches 50 units right of its tip at (-300, 4): the
  // two lines into the tip are kept for a clip there, the short ones dropped;
  // under a limit of 20 the corner is bevelled and nothing reaches the clip.
  style.width = 4;
  style.miterLimit = 30;
  const Rect nearTip = Rect::LTRB(-270, -10, -200, 10);
  out = cullStrokeToClip(strokeCullSpike(), Matrix(), nearTip, style, &storage);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->countVerbs(), 3);
  EXPECT_EQ(out->points()[1], (Point{-300, 4}));
  style.miterLimit = 4;
  out = cullStrokeToClip(strokeCullSpike(), Matrix(), nearTip, style, &storage);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->countVerbs(), 0);
}

// Rows of a long stroke drawn again under a clip to those rows, with the
// stroke culled to the first drawing's clip: the same segments are stroked,
// and each row spans the whole width, so the pixels are those of the first
// drawing. Culled to the narrow clip instead, the rows of sharp teeth
// (miters overlapping their neighbours) are cut into other runs and some
// pixels come out a level off.
TEST(StrokeCull, RowsDrawnAgainUnderTheFirstCullAreaKeepTheirPixels) {
  // Two rows of 60 teeth; the middle tip of the first one lifted.
  auto teeth = [](Point lift) {
    Path p;
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i <= 60; ++i) {
        Point q{30 + 5.6 * i, 100.0 * (row + 1) + (i % 2 ? 20 : 0)};
        if (row == 0 && i == 30) q += lift;
        if (row == 0 && i == 0)
          p.moveTo(q);
        else
          p.lineTo(q);
      }
    return p;
  };
  Paint paint(0xFF103060);
  paint.setAntiAlias(true);
  paint.setStyle(PaintStyle::Stroke);
  paint.setStrokeWidth(6);
  paint.setStrokeMiter(10);
  const Matrix m = Matrix::Scale(2, 2);
  const int w = 800, h = 480;
  auto draw = [&](Surface* s, const Path& p, const Rect* rows, bool firstCull) {
    Canvas* c = s->getCanvas();
    const Rect whole = c->getDeviceClipBounds();
    c->save();
    if (rows) {
      c->clipRect(*rows);
      c->clear(0xFFDDE8F0);
      if (firstCull) c->setStrokeCullArea(&whole);
    }
    c->concat(m);
    c->drawPath(p, paint);
    c->setStrokeCullArea(nullptr);
    c->restore();
  };
  int offByCut = 0;
  for (const Point lift : {Point{6.5, 4.5}, Point{-2, 8.5}, Point{-2.25, 8.625}}) {
    SCOPED_TRACE(lift.x);
    // The rows the old and new tooth reach, its miter included.
    const Rect rows = Rect::LTRB(0, 150, w, 300);
    auto first = Surface::MakeRaster(w, h);
    first->getCanvas()->clear(0xFFDDE8F0);
    draw(first.get(), teeth(lift), nullptr, false);
    for (const bool firstCull : {true, false}) {
      auto mended = Surface::MakeRaster(w, h);
      mended->getCanvas()->clear(0xFFDDE8F0);
      draw(mended.get(), teeth({0, 0}), nullptr, false);
      draw(mended.get(), teeth(lift), &rows, firstCull);
      int differing = 0, inked = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          differing += first->getPixel(x, y) != mended->getPixel(x, y);
          inked += y >= 150 && y < 300 && first->getPixel(x, y) != 0xFFDDE8F0;
        }
      if (firstCull) {
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 3000);
      } else {
        offByCut += differing;
      }
    }
  }
  EXPECT_GT(offByCut, 0);  // the fixture shows what the first drawing's cull area mends
}

// Rows of a long stroke drawn again under a clip to those rows, the stroke
// culled to the first drawing's clip and bridged past the runs of segments
// far from the rows: the pixels must be those of the first drawing, with
// sharp miters overlapping their neighbours (where culling to the rows is a
// level off), round and square caps, closed contours, dashes, a path running
// off the surface, at two scales. Each case must really bridge.
TEST(StrokeCull, RowsStrokedAgainBridgedPastFarRunsKeepTheirPixels) {
  struct Case {
    const char* name;
    int shape;  // 0 serpentine of cubics, 1 closed serpentine of quads, 4 teeth, 5 open quads, 6 closed cubics
    double width;
    StrokeCap cap;
    StrokeJoin join;
    double miter;
    bool dashed;
    Matrix matrix;
    Rect rows;  // device, across the whole width
  };
  auto teeth = [] {
    Path p;
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i <= 60; ++i) {
        const Point q{30 + 5.6 * i, 100.0 * (row + 1) + (i % 2 ? 20 : 0) + (row == 0 && i == 30 ? 4.5 : 0)};
        if (row == 0 && i == 0)
          p.moveTo(q);
        else
          p.lineTo(q);
      }
    return p;
  };
  const int w = 800, h = 480;
  const Case cases[] = {
      {"sharp miters", 4, 6, StrokeCap::Butt, StrokeJoin::Miter, 10, false, Matrix::Scale(2, 2),
       Rect::LTRB(0, 150, w, 300)},
      {"sharp miters, narrow rows", 4, 6, StrokeCap::Butt, StrokeJoin::Miter, 10, false, Matrix::Scale(1, 1),
       Rect::LTRB(0, 96, w, 128)},
      {"round caps and joins", 0, 5, StrokeCap::Round, StrokeJoin::Round, 4, false,
       Matrix::Translate(20, 10) * Matrix::Scale(1.5, 1.5), Rect::LTRB(0, 120, w, 200)},
      {"square caps, bevels, scale 2", 0, 3, StrokeCap::Square, StrokeJoin::Bevel, 4, false,
       Matrix::Translate(10, 5) * Matrix::Scale(2, 2), Rect::LTRB(0, 200, w, 250)},
      {"closed quads, round joins", 1, 4, StrokeCap::Butt, StrokeJoin::Round, 4, false, Matrix::Scale(1.5, 1.5),
       Rect::LTRB(0, 60, w, 140)},
      // The closing line crosses the rows; its miters meet far curves.
      {"closed quads, miters", 1, 4, StrokeCap::Butt, StrokeJoin::Miter, 4, false, Matrix::Scale(1.5, 1.5),
       Rect::LTRB(0, 60, w, 140)},
      {"closed cubics, miters", 6, 4, StrokeCap::Butt, StrokeJoin::Miter, 4, false, Matrix::Scale(1.5, 1.5),
       Rect::LTRB(0, 200, w, 240)},
      {"quads", 5, 4, StrokeCap::Butt, StrokeJoin::Miter, 4, false, Matrix::Scale(1.5, 1.5),
       Rect::LTRB(0, 60, w, 140)},
      {"dashes", 0, 3, StrokeCap::Round, StrokeJoin::Round, 4, true, Matrix::Scale(1.5, 1.5),
       Rect::LTRB(0, 100, w, 180)},
      {"off the surface", 0, 2, StrokeCap::Butt, StrokeJoin::Miter, 4, false,
       Matrix::Translate(-300, -200) * Matrix::Scale(3, 3), Rect::LTRB(0, 300, w, 360)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint paint(0xFF103060);
    paint.setAntiAlias(true);
    paint.setStyle(PaintStyle::Stroke);
    paint.setStrokeWidth(c.width);
    paint.setStrokeCap(c.cap);
    paint.setStrokeJoin(c.join);
    paint.setStrokeMiter(c.miter);
    Path path = c.shape == 4   ? teeth()
                : c.shape == 5 ? strokeCullSerpentine(false, true)
                : c.shape == 6 ? strokeCullSerpentine(true, false)
                               : strokeCullShape(c.shape);
    if (c.dashed) {
      Path dashed;
      StrokeRec rec = StrokeRec::Stroke(paint.strokeStyle());
      ASSERT_TRUE(makeDashPathEffect({90, 4}, 2)->filterPath(path, &dashed, &rec));
      path = dashed;
    }
    // The path as the first drawing hands it on, culled to the surface.
    Path viewCulled;
    const Path* first = cullStrokeToClip(path, c.matrix, Rect::WH(w, h), paint.strokeStyle(), &viewCulled);
    Path storage;
    const Path& given = first ? *first : path;
    const Path* bridged = bridgeStrokeOutsideClip(given, c.matrix, c.rows, Rect::WH(w, h), paint.strokeStyle(), &storage);
    ASSERT_NE(bridged, nullptr);
    EXPECT_LT(bridged->countVerbs(), given.countVerbs() * (c.dashed ? 9 : 2) / (c.dashed ? 10 : 3));
    const RowsRedrawn r = strokeCullRowsRedrawn(path, paint, c.matrix, c.rows, w, h);
    EXPECT_EQ(r.differing, 0);
    EXPECT_GT(r.inked, 500);
  }
}

// Rows of S-curves just above and below the rows drawn again, their handles
// reaching into them and their strokes not, joined by slanted lines across
// them: the curves are bridged (but those at each line, which stand as they
// are where Cairo strokes them as curves in both drawings), and the rows
// keep their pixels. Round joins with rows farther from one row of curves
// than Cairo's reach of the style: those curves stay.
TEST(StrokeCull, CurvesWhoseHandlesReachTheRowsButNotTheirStrokesAreBridged) {
  struct Case {
    const char* name;
    StrokeJoin join;
    StrokeCap cap;
    Matrix matrix;
    Rect rows;
    double least, most;  // the share of the curves in view left for Cairo
  };
  const int w = 800, h = 120;
  const Case cases[] = {
      {"miters", StrokeJoin::Miter, StrokeCap::Butt, Matrix::Scale(2, 2), Rect::LTRB(0, 33, w, 39), 0.2, 0.4},
      {"miters, scaled unevenly", StrokeJoin::Miter, StrokeCap::Square,
       Matrix::Translate(3.5, 1.25) * Matrix::Scale(1.5, 2), Rect::LTRB(0, 34, w, 40), 0.2, 0.4},
      {"round joins, one row too far for Cairo", StrokeJoin::Round, StrokeCap::Round, Matrix::Scale(2, 2),
       Rect::LTRB(0, 37, w, 39), 0.55, 0.75},
  };
  // Six curves along y = 12, a slanted line down to y = 24, six curves
  // there, a line back up, and so on.
  Path path;
  double x = 0, y = 12;
  path.moveTo(x, y);
  for (int k = 0; k < 60; ++k) {
    for (int i = 0; i < 6; ++i, x += 5) path.cubicTo(x + 1.5, y - 6, x + 3.5, y + 6, x + 5, y);
    y = y == 12 ? 24 : 12;
    x += 3;
    path.lineTo(x, y);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint paint(0xFF103060);
    paint.setAntiAlias(true);
    paint.setStyle(PaintStyle::Stroke);
    paint.setStrokeWidth(1);
    paint.setStrokeJoin(c.join);
    paint.setStrokeCap(c.cap);
    paint.setStrokeMiter(4);
    Path viewCulled, storage;
    const Path* first = cullStrokeToClip(path, c.matrix, Rect::WH(w, h), paint.strokeStyle(), &viewCulled);
    const Path& given = first ? *first : path;
    const Path* bridged = bridgeStrokeOutsideClip(given, c.matrix, c.rows, Rect::WH(w, h), paint.strokeStyle(), &storage);
    ASSERT_NE(bridged, nullptr);
    auto curves = [](const Path& p) { return double(std::count(p.verbs().begin(), p.verbs().end(), Verb::Cubic)); };
    EXPECT_GT(curves(given), 50);
    EXPECT_GE(curves(*bridged), c.least * curves(given));
    EXPECT_LE(curves(*bridged), c.most * curves(given));
    const RowsRedrawn r = strokeCullRowsRedrawn(path, paint, c.matrix, c.rows, w, h);
    EXPECT_EQ(r.differing, 0);
    EXPECT_GT(r.inked, 50);
  }
}

// What bridging writes: each far run becomes the lines along the end
// tangents of its first and last curves and one line between; contours keep
// their moves and closes; segments near the clip stay as they are. A run
// whose end curves lie outside the first drawing's clip, a path of upright
// lines only (Cairo strokes it otherwise), nothing to bridge and an empty
// clip: null.
TEST(StrokeCull, BridgingKeepsTheFacesAtTheEndsOfEachFarRunAndEveryContour) {
  StrokeStyle style;
  style.width = 2;
  // Two contours of 20 curves along y = 0 (far above the clip), then a
  // slanted line down into the clip and one along it; the second closed.
  Path p;
  for (int c = 0; c < 2; ++c) {
    const double x0 = c * 1000;
    p.moveTo(x0, 0);
    for (int i = 0; i < 20; ++i) p.cubicTo(x0 + i * 10 + 3, -4, x0 + i * 10 + 7, 4, x0 + i * 10 + 10, 0);
    p.lineTo(x0 + 230, 100).lineTo(x0 + 240, 100);
    if (c == 1) p.close();
  }
  const Rect clip = Rect::LTRB(-100, 90, 2000, 110), drawn = Rect::LTRB(-500, -500, 3000, 500);
  Path storage;
  const Path* out = bridgeStrokeOutsideClip(p, Matrix(), clip, drawn, style, &storage);
  ASSERT_NE(out, nullptr);
  // Each contour: the move, the first curve's start tangent, the last
  // curve's end tangent, the two lines in the clip; the second closed.
  std::vector<Verb> want;
  for (int c = 0; c < 2; ++c)
    want.insert(want.end(), {Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Line, Verb::Line});
  want.push_back(Verb::Close);
  EXPECT_EQ(out->verbs(), want);
  const std::vector<Point> first(out->points().begin(), out->points().begin() + 6);
  EXPECT_EQ(first, (std::vector<Point>{{0, 0}, {3, -4}, {197, 4}, {200, 0}, {230, 100}, {240, 100}}));
  // The end curves outside the first drawing's clip: left as they are.
  EXPECT_EQ(bridgeStrokeOutsideClip(p, Matrix(), clip, Rect::LTRB(-100, 50, 2000, 150), style, &storage), nullptr);
  // Nothing far enough: the clip reaches the curves.
  EXPECT_EQ(bridgeStrokeOutsideClip(p, Matrix(), Rect::LTRB(-100, -10, 2000, 110), drawn, style, &storage), nullptr);
  // Upright lines only, against a slanted zigzag.
  Path zigzag, steps;
  zigzag.moveTo(0, 0);
  steps.moveTo(0, 0);
  for (int i = 1; i <= 20; ++i) {
    zigzag.lineTo(i * 10, i % 2 ? 0 : 5);
    steps.lineTo(i * 10, 0).lineTo(i * 10, i % 2 ? 5 : 0);
  }
  zigzag.lineTo(230, 100).lineTo(240, 100);
  steps.lineTo(200, 100).lineTo(210, 100);
  EXPECT_NE(bridgeStrokeOutsideClip(zigzag, Matrix(), clip, drawn, style, &storage), nullptr);
  EXPECT_EQ(bridgeStrokeOutsideClip(steps, Matrix(), clip, drawn, style, &storage), nullptr);
  EXPECT_EQ(bridgeStrokeOutsideClip(p, Matrix(), Rect(), drawn, style, &storage), nullptr);
}

// The canvas culls and bridges in one walk what it used to cull and then
// bridge: for every path, matrix, cull area and clip the two give the same
// path (verbs, points, weights and fill rule), or both leave it as it is.
TEST(StrokeCull, CullingAndBridgingInOneWalkGivesThePathOfTheTwoInTurn) {
  auto inTurn = [](const Path& path, const Matrix& m, const Rect& area, const Rect& clip, const StrokeStyle& s,
                   Path* storage) -> const Path* {
    Path culled;
    const Path* c = cullStrokeToClip(path, m, area, s, &culled);
    if (const Path* b = bridgeStrokeOutsideClip(c ? *c : path, m, clip, area, s, storage)) return b;
    if (!c) return nullptr;
    *storage = culled;
    return storage;
  };
  // A long outline of lines over the clip (a flattened curve), three open
  // contours of mixed curves and lines, and the closed shapes above.
  std::vector<Path> paths;
  {
    Path outline;
    outline.moveTo(-300, 0);
    for (int i = 1; i <= 3000; ++i) outline.lineTo(-300 + i * 0.25, 60 * std::sin(i * 0.01) + (i % 7) * 0.3);
    paths.push_back(outline);
    Path mixed;
    for (int c = 0; c < 3; ++c) {
      mixed.moveTo(-200, c * 40 - 20);
      for (int i = 0; i < 60; ++i) {
        const double x = -200 + i * 8, y = c * 40 - 20 + (i % 5) * 3;
        if (i % 4 == 0) mixed.lineTo(x + 8, y);
        else if (i % 4 == 1) mixed.quadTo(x + 4, y - 9, x + 8, y);
        else if (i % 4 == 2) mixed.cubicTo(x + 2, y + 9, x + 6, y - 9, x + 8, y + 1);
        else mixed.conicTo({x + 4, y + 6}, {x + 8, y}, 0.7);
      }
    }
    mixed.setFillType(FillType::EvenOdd);
    paths.push_back(mixed);
  }
  for (int shape = 0; shape < 4; ++shape) paths.push_back(strokeCullShape(shape));
  const Matrix matrices[] = {Matrix(), Matrix::Translate(60, 50) * Matrix::Scale(0.5, 0.5),
                             Matrix::Translate(40, 70) * Matrix::Scale(-1.5, 2),
                             Matrix::Translate(60, 50) * Matrix::RotateDeg(30) * Matrix::Scale(0.4, 0.4)};
  StrokeStyle s;
  s.width = 3;
  s.join = StrokeJoin::Miter;
  s.miterLimit = 4;
  int bridged = 0, culledOnly = 0, untouched = 0;
  for (const Path& path : paths)
    for (const Matrix& m : matrices)
      for (const Rect& area : {Rect::WH(120, 100), Rect::LTRB(-1000, -1000, 1000, 1000), Rect()})
        for (double top = -20; top < 110; top += 9) {
          const Rect clip = Rect::LTRB(0, top, 120, top + 7);
          Path want, got;
          const Path* a = inTurn(path, m, area, clip, s, &want);
          const Path* b = cullAndBridgeStroke(path, m, area, clip, s, &got);
          ASSERT_EQ(a == nullptr, b == nullptr) << "rows from " << top;
          if (!a) {
            ++untouched;
            continue;
          }
          ASSERT_TRUE(*a == *b) << "rows from " << top << ": " << a->countVerbs() << " verbs against "
                                << b->countVerbs();
          a->countVerbs() < path.countVerbs() / 2 ? ++bridged : ++culledOnly;
        }
  // The table reaches every outcome.
  EXPECT_GT(bridged, 20);
  EXPECT_GT(culledOnly, 5);
  EXPECT_GT(untouched, 5);
}

// The one walk passes over runs of verbs that lie wholly beyond the cull
// area or wholly on one side of the rows. On a random table of long paths
// (open contours of lines, quads, conics and cubics in rows, on a random
// walk, past Cairo's reach and with a point that is not a number), matrices,
// pens, areas and rows, and paths dragged in place between calls, it gives
// the path culling and then bridging give, verb for verb.
TEST(StrokeCull, CullingAndBridgingInOneWalkMatchesTheTwoInTurnOnARandomTable) {
  std::mt19937 rng(20261221);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto inTurn = [](const Path& path, const Matrix& m, const Rect& area, const Rect& clip, const StrokeStyle& s,
                   Path* storage) -> const Path* {
    Path culled;
    const Path* c = cullStrokeToClip(path, m, area, s, &culled);
    if (const Path* b = bridgeStrokeOutsideClip(c ? *c : path, m, clip, area, s, storage)) return b;
    if (!c) return nullptr;
    *storage = culled;
    return storage;
  };
  auto randomPath = [&] {
    Path p;
    const int contours = 1 + pick(4), mix = pick(3);
    const bool walk = pick(3) == 0;
    for (int c = 0; c < contours; ++c) {
      const int n = 20 + pick(400);
      double x = uni(-150, 50), y = uni(-100, 200);
      p.moveTo(x, y);
      for (int i = 0; i < n; ++i) {
        double nx, ny;
        if (walk) {
          nx = x + uni(-15, 15), ny = y + uni(-15, 15);
        } else {
          // Rows of segments 14 units apart, back and forth, as a long outline.
          const int row = (i / 30);
          nx = x + ((row % 2) ? -6 : 6), ny = y + (i % 30 == 29 ? 14 : uni(-2, 2));
        }
        const int kind = mix == 0 ? 0 : pick(mix == 1 ? 2 : 4);
        if (kind == 0) {
          p.lineTo(nx, ny);
        } else if (kind == 1) {
          p.cubicTo(x + uni(-8, 8), y + uni(-8, 8), nx + uni(-8, 8), ny + uni(-8, 8), nx, ny);
        } else if (kind == 2) {
          p.quadTo((x + nx) / 2 + uni(-6, 6), (y + ny) / 2 + uni(-6, 6), nx, ny);
        } else {
          p.conicTo({(x + nx) / 2 + uni(-6, 6), (y + ny) / 2 + uni(-6, 6)}, {nx, ny}, uni(0.3, 2));
        }
        x = nx, y = ny;
      }
    }
    if (pick(4) == 0) p.setFillType(FillType::EvenOdd);
    // Now and then a point far past the device, or one that is not a number.
    const int odd = pick(12);
    if (odd == 0) p.setPoint(size_t(pick(p.countPoints())), {1e300, -1e300});
    if (odd == 1) p.setPoint(size_t(pick(p.countPoints())), {std::nan(""), 3});
    if (odd == 2) p.setPoint(size_t(pick(p.countPoints())), {4e7, 10});
    return p;
  };
  // The path with as many verbs, one of them of another kind: a line
  // becomes a quad, anything else a line, so the points after it shift.
  auto reshaped = [](const Path& path, size_t k) {
    Path out;
    out.setFillType(path.fillType());
    const auto& pts = path.points();
    size_t p = 0, w = 0;
    for (size_t v = 0; v < path.verbs().size(); ++v) {
      const Verb verb = path.verbs()[v];
      const Point end = verb == Verb::Close ? Point{} : pts[p + size_t(pointsForVerb(verb)) - 1];
      if (v == k && verb != Verb::Move) {
        if (verb == Verb::Line)
          out.quadTo((pts[p - 1] + end) * 0.5 + Point{0, 3}, end);
        else
          out.lineTo(end);
      } else {
        switch (verb) {
          case Verb::Move: out.moveTo(end); break;
          case Verb::Line: out.lineTo(end); break;
          case Verb::Quad: out.quadTo(pts[p], end); break;
          case Verb::Conic: out.conicTo(pts[p], end, path.conicWeights()[w]); break;
          case Verb::Cubic: out.cubicTo(pts[p], pts[p + 1], end); break;
          case Verb::Close: out.close(); break;
        }
      }
      p += size_t(pointsForVerb(verb));
      w += verb == Verb::Conic;
    }
    return out;
  };
  auto randomMatrix = [&] {
    switch (pick(6)) {
      case 0: return Matrix();
      case 1: return Matrix::Translate(uni(-40, 40), uni(-40, 40)) * Matrix::Scale(uni(0.3, 3), uni(0.3, 3));
      case 2: return Matrix::Translate(uni(50, 150), uni(-20, 20)) * Matrix::Scale(-uni(0.5, 2), uni(0.5, 2));
      case 3: return Matrix::Translate(60, 50) * Matrix::RotateDeg(uni(-180, 180)) * Matrix::Scale(uni(0.3, 2), uni(0.3, 2));
      case 4: return Matrix{1, 0.0, uni(-0.5, 0.5), 1, uni(-10.5, 10.5), uni(-10.5, 10.5)};
      default: return Matrix::Translate(uni(-0.5, 0.5), uni(-0.5, 0.5)) * Matrix::Scale(2, 2);
    }
  };
  // Point for point to the bit (a point that is not a number equals nothing).
  auto samePath = [](const Path& x, const Path& y) {
    return x.fillType() == y.fillType() && x.verbs() == y.verbs() && x.conicWeights() == y.conicWeights() &&
           x.points().size() == y.points().size() &&
           std::memcmp(x.points().data(), y.points().data(), x.points().size() * sizeof(Point)) == 0;
  };
  int bridged = 0, culledOnly = 0, untouched = 0;
  for (int round = 0; round < 160; ++round) {
    Path path = randomPath();
    const Matrix m = randomMatrix();
    StrokeStyle s;
    s.width = pick(5) == 0 ? 0 : uni(0.2, 12);
    s.join = StrokeJoin(pick(3));
    s.cap = StrokeCap(pick(3));
    s.miterLimit = uni(1, 10);
    const Rect areas[] = {Rect::WH(200, 160), Rect::LTRB(-30, 20, 140, 90), Rect::LTRB(-1e4, -1e4, 1e4, 1e4)};
    const Rect area = areas[pick(3)];
    for (int call = 0; call < 6; ++call) {
      if (call == 3) {
        // A drag: a few points move in place, every verb stays.
        for (int k = 0; k < 3; ++k) {
          const size_t i = size_t(pick(path.countPoints()));
          const Point q = path.points()[i];
          path.setPoint(i, {q.x + uni(-30, 30), q.y + uni(-30, 30)});
        }
      }
      // Then the same count of verbs, one of another kind.
      if (call == 5) path = reshaped(path, size_t(pick(path.countVerbs() / 2)));
      const double top = uni(area.top - 20, std::min(area.bottom, area.top + 400));
      const Rect clip = pick(4) == 0 ? Rect::LTRB(uni(area.left, area.left + 80), top, uni(area.left + 90, 260),
                                                  top + uni(1, 30))
                                     : Rect::LTRB(area.left, top, area.right, top + uni(1, 30));
      Path want, got;
      const Path* a = inTurn(path, m, area, clip, s, &want);
      const Path* b = cullAndBridgeStroke(path, m, area, clip, s, &got);
      ASSERT_EQ(a == nullptr, b == nullptr) << "round " << round << " call " << call;
      if (!a) {
        ++untouched;
        continue;
      }
      ASSERT_TRUE(samePath(*a, *b)) << "round " << round << " call " << call << ": " << a->countVerbs()
                            << " verbs against " << b->countVerbs();
      a->countVerbs() < path.countVerbs() / 2 ? ++bridged : ++culledOnly;
    }
  }
  EXPECT_GT(bridged, 100);
  EXPECT_GT(culledOnly, 50);
  EXPECT_GT(untouched, 50);
}

#include "gfx/picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>
#include <variant>

#include <sys/mman.h>
#include <unistd.h>

#include "gfx/cairo_canvas.h"

namespace gfx {

namespace {

struct OpSave {};
struct OpSaveLayer {
  bool hasBounds;
  Rect bounds;
  bool hasPaint;
  Paint paint;
  ImageFilterRef backdrop;
  bool initWithPrevious = false;
  ShaderRef mask;
  bool initWithBackdrop = false;
  bool sharedFilterBudget = false;
};
struct OpRestore {};
struct OpConcat { Matrix m; };
struct OpSetMatrix { Matrix m; };
struct OpClipRect { Rect r; ClipOp op; bool aa; };
struct OpClipPath { Path p; ClipOp op; bool aa; };
struct OpDrawPaint { Paint paint; };
struct OpDrawRect { Rect r; Paint paint; };
struct OpDrawOval { Rect r; Paint paint; };
struct OpDrawRoundRect { Rect r; double rx, ry; Paint paint; };
struct OpDrawPath { Path p; Paint paint; };
struct OpDrawImageRect {
  ImageRef image;
  Rect src, dst;
  SamplingOptions sampling;
  bool hasPaint;
  Paint paint;
  SrcRectConstraint constraint;
};
struct OpDrawPicture { PictureRef picture; bool hasMatrix; Matrix m; bool hasPaint; Paint paint; };
struct OpDrawGlyphRun { GlyphRun run; Paint paint; };
// A patch's points and colours are kept apart: the largest call otherwise,
// it set the size of every recorded call.
struct PatchCorners { std::array<Point, 12> cubics; bool hasColors; std::array<Color, 4> colors; };
struct OpDrawPatch { std::shared_ptr<const PatchCorners> patch; Paint paint; };
struct OpDrawAnnotation { Rect r; std::string key; };

}  // namespace

struct Picture::Op {
  std::variant<OpSave, OpSaveLayer, OpRestore, OpConcat, OpSetMatrix, OpClipRect, OpClipPath, OpDrawPaint, OpDrawRect,
               OpDrawOval, OpDrawRoundRect, OpDrawPath, OpDrawImageRect, OpDrawPicture, OpDrawGlyphRun, OpDrawPatch,
               OpDrawAnnotation>
      v;
  // Picture-space area a draw call may touch; kEverywhere for state calls and
  // for draws whose reach cannot be bounded.
  // For a save, or a layer that an empty content leaves without effect: the
  // index of its restore, and bounds is then the union of what it encloses
  // draws (set when the recording ends). 0 otherwise.
  Rect bounds = kEverywhere;
  uint32_t end = 0;
  static constexpr Rect kEverywhere{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
  static constexpr Rect kNowhere{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

namespace {

// Grows into to cover r, zero-area rectangles included (a hairline's bounds).
void joinRect(Rect& into, const Rect& r) {
  into = Rect::LTRB(std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
                    std::max(into.bottom, r.bottom));
}

// A layer whose paint composites an empty content as nothing at all.
bool layerOfNothingIsNothing(const OpSaveLayer& o) {
  if (o.backdrop || o.initWithPrevious || o.initWithBackdrop) return false;
  if (!o.hasPaint) return true;
  return o.paint.blendMode() == BlendMode::SrcOver && !o.paint.imageFilter() && !o.paint.colorFilter() &&
         !o.paint.shader();
}

}  // namespace

namespace {
std::atomic<uint64_t> pictureSerials{0};
}  // namespace

Picture::Picture(Rect cull, std::vector<Op> ops)
    : cull_(cull), ops_(std::move(ops)), serial_(pictureSerials.fetch_add(1, std::memory_order_relaxed) + 1) {
  // Pair each save with its restore and gather what the pair encloses draws,
  // so that a replay of an area can step over pairs that draw nothing there.
  struct Open {
    size_t index;
    bool skippable;
    Rect reach = Op::kNowhere;
  };
  std::vector<Open> open;
  for (size_t i = 0; i < ops_.size(); ++i) {
    Op& op = ops_[i];
    if (std::holds_alternative<OpSave>(op.v)) {
      open.push_back({i, true});
    } else if (auto* layer = std::get_if<OpSaveLayer>(&op.v)) {
      open.push_back({i, layerOfNothingIsNothing(*layer)});
    } else if (std::holds_alternative<OpRestore>(op.v)) {
      if (open.empty()) continue;
      Open o = open.back();
      open.pop_back();
      // A layer that may change pixels without content counts as drawing everywhere.
      if (!o.skippable) o.reach = Op::kEverywhere;
      if (o.skippable && i <= UINT32_MAX) {
        ops_[o.index].end = uint32_t(i);
        ops_[o.index].bounds = o.reach;
      }
      if (!open.empty()) joinRect(open.back().reach, o.reach);
    } else if (!open.empty() && !std::holds_alternative<OpConcat>(op.v) && !std::holds_alternative<OpSetMatrix>(op.v) &&
               !std::holds_alternative<OpClipRect>(op.v) && !std::holds_alternative<OpClipPath>(op.v)) {
      joinRect(open.back().reach, op.bounds);
    }
  }
  reach_.reserve(ops_.size());
  for (const Op& op : ops_) reach_.push_back({op.bounds, op.end});
}
Picture::~Picture() = default;

int Picture::approximateOpCount() const { return static_cast<int>(ops_.size()); }

size_t Picture::approximateBytesUsed() const {
  size_t n = sizeof(*this) + ops_.size() * (sizeof(Op) + sizeof(Reach));
  for (const Op& op : ops_) {
    if (auto* p = std::get_if<OpDrawPath>(&op.v)) n += p->p.countPoints() * sizeof(Point) + p->p.countVerbs();
    if (auto* p = std::get_if<OpClipPath>(&op.v)) n += p->p.countPoints() * sizeof(Point) + p->p.countVerbs();
    if (auto* g = std::get_if<OpDrawGlyphRun>(&op.v)) n += g->run.glyphs.size() * (4 + sizeof(Point));
  }
  return n;
}

void Picture::playback(Canvas* c) const { play(c, nullptr); }

void Picture::playback(Canvas* c, const Rect& area) const { play(c, &area); }

void Picture::play(Canvas* c, const Rect* area) const {
  if (!c) return;
  int base = c->save();
  const Matrix initial = c->getTotalMatrix();
  if (base_)
    base_->playCalls(c, area, base, initial, 0, base_->ops_.size(), this);
  else
    playCalls(c, area, base, initial, 0, ops_.size(), nullptr);
  c->restoreToCount(base);
}

namespace {

bool touches(const Rect& b, const Rect& area) {
  return b.left <= area.right && area.left <= b.right && b.top <= area.bottom && area.top <= b.bottom;
}

}  // namespace

namespace {

// Calls that set state rather than draw.
bool pictureStateCall(const Picture::Op& op) {
  return std::holds_alternative<OpSave>(op.v) || std::holds_alternative<OpSaveLayer>(op.v) ||
         std::holds_alternative<OpRestore>(op.v) || std::holds_alternative<OpConcat>(op.v) ||
         std::holds_alternative<OpSetMatrix>(op.v) || std::holds_alternative<OpClipRect>(op.v) ||
         std::holds_alternative<OpClipPath>(op.v);
}

}  // namespace

template <class F>
void Picture::visitCalls(const Rect* area, size_t from, size_t to, const Picture* splicer, size_t cut, F& f,
                         const std::function<void()>* reached, size_t at) const {
  size_t si = 0, gi = 0;
  for (size_t i = from; i < to || (splicer && si < splicer->splices_.size() && splicer->splices_[si].at.begin == i);) {
    if (reached && i >= at) {
      (*reached)();
      reached = nullptr;
    }
    if (splicer && si < splicer->splices_.size()) {
      // Splices start at or after i: pairs stepped over held none that could show here.
      while (si < splicer->splices_.size() && splicer->splices_[si].at.begin < i) ++si;
      if (si < splicer->splices_.size() && splicer->splices_[si].at.begin == i) {
        const Splice& s = splicer->splices_[si++];
        if ((!area || touches(s.reach, *area)) && i >= cut)
          s.source->visitCalls(area, s.from.begin, s.from.end, nullptr, 0, f);
        i = s.at.end;
        continue;
      }
    }
    if (i >= to) break;
    const Reach& reach = reach_[i];
    Rect bounds = reach.bounds;
    if (splicer && reach.end) {
      while (gi < splicer->grown_.size() && splicer->grown_[gi].first < i) ++gi;
      if (gi < splicer->grown_.size() && splicer->grown_[gi].first == i) bounds = splicer->grown_[gi].second;
    }
    if ((area && !touches(bounds, *area)) || (reach.end && reach.end < cut)) {
      i = reach.end ? reach.end + 1 : i + 1;  // the whole pair draws nothing there
      continue;
    }
    const bool hidden = i < cut;
    f(ops_[i], hidden, *this);
    ++i;
  }
  if (reached && to >= at) (*reached)();
}

// The draws a walk over the calls of an area met, in its order, and which
// of them later fills hide. A replay from a cut meets the draws from the
// cut's call on as the walk did, in the same order: each is found by its
// address from where the last one was.
// A draw drawn may leave the pixels of its blocks that later fills paint
// over as they were (Canvas::setLooseBlocks), unless what it draws may land
// elsewhere (under a filtered layer, or with a filter of its own).
// A save pair all of whose draws are hidden is stepped over whole, its saves,
// matrices and clips with it (they act only on those draws), unless it holds
// what acts on other pixels than its draws': a layer that composites an
// empty content as something, or a clip the raster canvas lays as a group
// (one of complement, or a path it holds).
struct Picture::Hiding {
  std::vector<const Op*> draws;
  std::vector<uint8_t> hidden, loose;
  std::vector<int64_t> last;  // per block, the last draw that paints it whole
  Canvas::LooseBlocks blocks;
  size_t next = 0;
  // With a split: the draws before split are hidden only by the fills
  // before it, lastPre (last as the walk came to the split) and blocksPre.
  size_t split = SIZE_MAX;
  std::vector<int64_t> lastPre;
  Canvas::LooseBlocks blocksPre;
  // The saves the walk met, in its order, each with its restore (null when
  // not met) and whether the pair is stepped over.
  struct Pair {
    const Op* save;
    const Op* restore = nullptr;
    uint32_t firstDraw = 0, drawEnd = 0;  // its draws, [firstDraw, drawEnd)
    bool tame = false, skip = false;
  };
  std::vector<Pair> pairs;
  bool anySkip = false;  // whether any pair is stepped over
  size_t nextPair = 0;
  const Op* skipTo = nullptr;  // the restore of the pair being stepped over
  // Whether the save op begins a pair stepped over (it is then skipTo's).
  bool skips(const Op* op) {
    for (size_t i = nextPair; i < pairs.size(); ++i)
      if (pairs[i].save == op) {
        nextPair = i + 1;
        if (!pairs[i].skip) return false;
        skipTo = pairs[i].restore;
        return true;
      }
    return false;
  }
  // Whether the draw op is hidden; else the canvas is told its loose blocks.
  bool hides(const Op* op, Canvas* c) {
    for (size_t i = next; i < draws.size(); ++i)
      if (draws[i] == op) {
        next = i + 1;
        if (hidden[i]) return true;
        Canvas::LooseBlocks& b = i < split ? blocksPre : blocks;
        b.after = int64_t(i);
        c->setLooseBlocks(loose[i] ? &b : nullptr);
        return false;
      }
    c->setLooseBlocks(nullptr);
    return false;
  }
};

void Picture::playCalls(Canvas* c, const Rect* area, int base, const Matrix& initial, size_t from, size_t to,
                        const Picture* splicer, size_t cut, Hiding* hiding, const std::function<void()>* reached,
                        size_t at) const {
  auto play = [&](const Op& op, bool hidden, const Picture&) {
    if (hiding) {
      if (hiding->skipTo) {
        if (&op == hiding->skipTo) hiding->skipTo = nullptr;
        return;
      }
      if (hiding->anySkip && (std::holds_alternative<OpSave>(op.v) || std::holds_alternative<OpSaveLayer>(op.v)) &&
          hiding->skips(&op))
        return;
      // The loose blocks a draw is told of hold for that draw only.
      if (pictureStateCall(op) || hidden)
        c->setLooseBlocks(nullptr);
      else if (hiding->hides(&op, c))
        hidden = true;
    }
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, OpSave>) {
            c->save();
          } else if constexpr (std::is_same_v<T, OpSaveLayer>) {
            // A layer closed before the cut composites nothing that shows.
            if (hidden) {
              c->save();
              return;
            }
            SaveLayerRec rec;
            rec.bounds = o.hasBounds ? &o.bounds : nullptr;
            rec.paint = o.hasPaint ? &o.paint : nullptr;
            rec.backdrop = o.backdrop;
            rec.initWithPrevious = o.initWithPrevious;
            rec.initWithBackdrop = o.initWithBackdrop;
            rec.sharedFilterBudget = o.sharedFilterBudget;
            rec.mask = o.mask;
            c->saveLayer(rec);
          } else if constexpr (std::is_same_v<T, OpRestore>) {
            if (c->getSaveCount() > base + 1) c->restore();
          } else if constexpr (std::is_same_v<T, OpConcat>) {
            c->concat(o.m);
          } else if constexpr (std::is_same_v<T, OpSetMatrix>) {
            c->setMatrix(initial * o.m);
          } else if constexpr (std::is_same_v<T, OpClipRect>) {
            c->clipRect(o.r, o.op, o.aa);
          } else if constexpr (std::is_same_v<T, OpClipPath>) {
            c->clipPath(o.p, o.op, o.aa);
          } else if (hidden) {
            // A draw under the covering fill.
          } else if constexpr (std::is_same_v<T, OpDrawPaint>) {
            c->drawPaint(o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawRect>) {
            c->drawRect(o.r, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawOval>) {
            c->drawOval(o.r, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawRoundRect>) {
            c->drawRoundRect(o.r, o.rx, o.ry, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawPath>) {
            c->drawPath(o.p, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawImageRect>) {
            c->drawImageRect(o.image, o.src, o.dst, o.sampling, o.hasPaint ? &o.paint : nullptr, o.constraint);
          } else if constexpr (std::is_same_v<T, OpDrawPicture>) {
            c->drawPicture(o.picture, o.hasMatrix ? &o.m : nullptr, o.hasPaint ? &o.paint : nullptr);
          } else if constexpr (std::is_same_v<T, OpDrawGlyphRun>) {
            c->drawGlyphRun(o.run, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawPatch>) {
            c->drawPatch(o.patch->cubics.data(), o.patch->hasColors ? o.patch->colors.data() : nullptr, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawAnnotation>) {
            c->drawAnnotation(o.r, o.key);
          }
        },
        op.v);
  };
  visitCalls(area, from, to, splicer, cut, play, reached, at);
  if (hiding) c->setLooseBlocks(nullptr);
}

namespace {

// Whether the four points lie in the convex polygon poly of that turn.
bool pictureInConvex(const std::vector<Point>& poly, double turn, const Point (&q)[4]) {
  if (turn == 0) return false;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    for (const Point& p : q)
      if (((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) * turn < 0) return false;
  }
  return true;
}

// The ends of the fill of path when it holds the convex polygon of them: one
// closed or open contour whose points, control points included, make a
// convex polygon, so that every curve bulges out of the chord between its
// ends and the polygon of the ends lies inside the fill.
bool pictureConvexPathEnds(const Path& path, std::vector<Point>* out) {
  if (path.isInverseFillType()) return false;
  Path::Iter it(path);
  Verb verb;
  Point pts[4];
  double weight = 1;
  std::vector<Point> all, ends;
  bool moved = false, closed = false;
  while (it.next(&verb, pts, &weight)) {
    if (closed) return false;
    switch (verb) {
      case Verb::Move:
        if (moved) return false;
        moved = true;
        all.push_back(pts[0]);
        ends.push_back(pts[0]);
        break;
      case Verb::Line:
        all.push_back(pts[1]);
        ends.push_back(pts[1]);
        break;
      case Verb::Quad:
      case Verb::Conic:
        if (verb == Verb::Conic && !(weight > 0)) return false;
        all.push_back(pts[1]);
        all.push_back(pts[2]);
        ends.push_back(pts[2]);
        break;
      case Verb::Cubic:
        all.push_back(pts[1]);
        all.push_back(pts[2]);
        all.push_back(pts[3]);
        ends.push_back(pts[3]);
        break;
      case Verb::Close:
        closed = true;
        break;
    }
  }
  // The closing point repeats the first.
  auto dropRepeat = [](std::vector<Point>& v) {
    while (v.size() > 1 && v.back().x == v.front().x && v.back().y == v.front().y) v.pop_back();
  };
  dropRepeat(all);
  dropRepeat(ends);
  if (ends.size() < 3 || !isConvexPolygon(all.data(), all.size())) return false;
  *out = std::move(ends);
  return true;
}

// A matrix far from anything the raster canvas refuses to draw under: its
// determinant within 1e-30 and 1e30 and its entries below 1e30, so that
// its inverse's lie below 1e90.
bool pictureMatrixTame(const Matrix& m) {
  const double det = std::fabs(m.determinant());
  if (!(det > 1e-30 && det < 1e30)) return false;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!(std::fabs(v) < 1e30)) return false;
  return true;
}

// Whether a shader gives every point an opaque colour under any matrix the
// canvas shades it under (pictureShaderTame): a solid colour, or a linear,
// radial or focal gradient (its start circle a point inside its end circle)
// whose stops are all opaque and that is not a decal.
bool pictureShaderOpaqueAnywhere(const Shader& s) {
  if (s.kind() == Shader::Kind::Color) return !s.colors().empty() && s.colors()[0].a >= 1;
  if (s.colors().empty() || s.tileX() == TileMode::Decal) return false;
  for (const Color4f& c : s.colors())
    if (!(c.a >= 1)) return false;
  if (!pictureMatrixTame(s.localMatrix())) return false;
  const Point p0 = s.p0(), p1 = s.p1();
  if (!std::isfinite(p0.x) || !std::isfinite(p0.y)) return false;
  switch (s.kind()) {
    case Shader::Kind::Linear: {
      const double dx = p1.x - p0.x, dy = p1.y - p0.y, len2 = dx * dx + dy * dy;
      return std::isfinite(len2) && len2 > 1e-12;
    }
    case Shader::Kind::Radial:
      return s.r0() > 1e-9 && std::isfinite(s.r0());
    case Shader::Kind::TwoPointConical: {
      // From a point: every point of the plane lies on exactly one circle
      // of the cone when the point is inside the end circle, with a margin
      // that keeps the equation quadratic.
      const double dx = p1.x - p0.x, dy = p1.y - p0.y, dr = s.r1() - s.r0();
      const double d2 = dx * dx + dy * dy;
      return s.r0() == 0 && std::isfinite(s.r1()) && std::isfinite(d2) && dr > 0 && d2 < 0.81 * dr * dr;
    }
    default:
      return false;
  }
}

// Whether the canvas shades the shader under the matrix device (the
// canvas's): each pixel then gets a colour of alpha 255.
bool pictureShaderTame(const Shader& s, const Matrix& device) {
  return s.kind() == Shader::Kind::Color ||
         (pictureMatrixTame(device) && pictureMatrixTame(device * s.localMatrix()));
}

}  // namespace

// The shape of a draw that paints every point it holds with one opaque
// colour that hides what lies below, in the draw's own space.
struct Picture::CoverShape {
  enum Kind { Box, Ellipse, Convex } kind = Box;
  Rect r;                    // Box
  double cx = 0, cy = 0, rx = 0, ry = 0;  // Ellipse
  std::vector<Point> poly;   // Convex: the ends
  double turn = 0;           // and their turn
  // Whether the shape holds every point of the quad q.
  bool holds(const Point (&q)[4]) const {
    switch (kind) {
      case Box:
        for (const Point& pt : q)
          if (!(pt.x >= r.left && pt.x <= r.right && pt.y >= r.top && pt.y <= r.bottom)) return false;
        return true;
      case Ellipse:
        for (const Point& pt : q) {
          const double u = (pt.x - cx) / rx, v = (pt.y - cy) / ry;
          if (!(u * u + v * v <= 1)) return false;
        }
        return true;
      case Convex:
        return pictureInConvex(poly, turn, q);
    }
    return false;
  }
  // Whether the quad q lies wholly outside the shape (false when it cannot say).
  bool misses(const Point (&q)[4]) const {
    Rect box = kind == Box ? r : Rect::LTRB(cx - rx, cy - ry, cx + rx, cy + ry);
    if (kind == Convex) return outsideConvexPolygon(poly.data(), poly.size(), turn, q);
    bool left = true, right = true, above = true, below = true;
    for (const Point& pt : q) {
      left = left && pt.x < box.left;
      right = right && pt.x > box.right;
      above = above && pt.y < box.top;
      below = below && pt.y > box.bottom;
    }
    return left || right || above || below;
  }
};

// Per call of a recording, the cover shape it has whatever the canvas's
// matrix (-1: none), and the shader whose shading still depends on it.
struct Picture::Covers {
  std::vector<int32_t> at;
  std::vector<CoverShape> shapes;
  std::vector<const Shader*> shaders;
};

namespace {

// The cover shape of a draw under any matrix its shader (when it is not a
// solid colour) is shaded under (pictureShaderTame): filled, at full alpha,
// with an opaque colour or shader, normal blend and no filter.
template <typename T>
bool pictureCoverShapeAnywhere(const T& o, Picture::CoverShape* out) {
  using CoverShape = Picture::CoverShape;
  const Paint& p = o.paint;
  if (p.style() != PaintStyle::Fill || p.colorFilter() || p.imageFilter() || !(p.alphaf() >= 1) ||
      (p.blendMode() != BlendMode::SrcOver && p.blendMode() != BlendMode::Src) ||
      (p.shader() && !pictureShaderOpaqueAnywhere(*p.shader())))
    return false;
  if constexpr (std::is_same_v<T, OpDrawRect>) {
    out->kind = CoverShape::Box;
    out->r = o.r;
    return true;
  } else if constexpr (std::is_same_v<T, OpDrawRoundRect>) {
    // The rectangle between the corners' arcs.
    const double rx = std::max(0.0, o.rx), ry = std::max(0.0, o.ry);
    out->kind = CoverShape::Box;
    out->r = Rect::LTRB(o.r.left + rx, o.r.top + ry, o.r.right - rx, o.r.bottom - ry);
    return true;
  } else if constexpr (std::is_same_v<T, OpDrawOval>) {
    out->kind = CoverShape::Ellipse;
    out->cx = (o.r.left + o.r.right) / 2, out->cy = (o.r.top + o.r.bottom) / 2;
    out->rx = (o.r.right - o.r.left) / 2, out->ry = (o.r.bottom - o.r.top) / 2;
    return out->rx > 0 && out->ry > 0;
  } else if constexpr (std::is_same_v<T, OpDrawPath>) {
    out->kind = CoverShape::Convex;
    if (!pictureConvexPathEnds(o.p, &out->poly)) return false;
    out->turn = convexPolygonTurn(out->poly.data(), out->poly.size());
    return out->turn != 0;
  } else {
    return false;
  }
}

// The cover shape of a draw under the matrix device (the canvas's), when it
// is one.
template <typename T>
bool pictureCoverShape(const T& o, const Matrix& device, Picture::CoverShape* out) {
  return pictureCoverShapeAnywhere(o, out) && (!o.paint.shader() || pictureShaderTame(*o.paint.shader(), device));
}

// Whether a draw paints every point of the quad q (in its own space) with
// one opaque colour that hides what lies below.
template <typename T>
bool pictureDrawCovers(const T& o, const Matrix& device, const Point (&q)[4]) {
  Picture::CoverShape shape;
  return pictureCoverShape(o, device, &shape) && shape.holds(q);
}

}  // namespace

size_t Picture::coveringCall(const Rect& area, const Matrix& device) const {
  return base_ ? base_->coverIn(area, this, device) : coverIn(area, nullptr, device);
}

size_t Picture::coverIn(const Rect& area, const Picture* splicer, const Matrix& device) const {
  if (area.isEmpty() || !area.isFinite()) return 0;
  // A hair larger, so that rounding in the caller's mapping cannot leave an
  // edge pixel of area partly outside the fill.
  const double eps = 1e-9 * std::max({1.0, std::fabs(area.left), std::fabs(area.right), std::fabs(area.top),
                                      std::fabs(area.bottom)});
  const Rect a = area.outset(eps, eps);
  struct Level {
    Matrix m;
    bool clean;
  };
  std::vector<Level> stack;
  Matrix m;
  bool clean = true;  // no layer and no clip of the picture in force
  size_t best = 0, si = 0, gi = 0;
  for (size_t i = 0; i < ops_.size();) {
    if (splicer) {
      // Calls a splice replaces are not known here: stepped over whole
      // (they hold as many saves as restores).
      while (si < splicer->splices_.size() && splicer->splices_[si].at.begin < i) ++si;
      if (si < splicer->splices_.size() && splicer->splices_[si].at.begin == i) {
        i = splicer->splices_[si++].at.end;
        continue;
      }
    }
    const Reach& reach = reach_[i];
    Rect bounds = reach.bounds;
    if (splicer && reach.end) {
      while (gi < splicer->grown_.size() && splicer->grown_[gi].first < i) ++gi;
      if (gi < splicer->grown_.size() && splicer->grown_[gi].first == i) bounds = splicer->grown_[gi].second;
    }
    if (!touches(bounds, a)) {
      i = reach.end ? reach.end + 1 : i + 1;
      continue;
    }
    const Op& op = ops_[i];
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, OpSave>) {
            stack.push_back({m, clean});
          } else if constexpr (std::is_same_v<T, OpSaveLayer>) {
            stack.push_back({m, clean});
            clean = false;
          } else if constexpr (std::is_same_v<T, OpRestore>) {
            if (!stack.empty()) {
              m = stack.back().m;
              clean = stack.back().clean;
              stack.pop_back();
            }
          } else if constexpr (std::is_same_v<T, OpConcat>) {
            m = m * o.m;
          } else if constexpr (std::is_same_v<T, OpSetMatrix>) {
            m = o.m;
          } else if constexpr (std::is_same_v<T, OpClipRect>) {
            // A clip holding the area (a recording's cull) changes nothing there.
            Matrix inv;
            bool holds = o.op == ClipOp::Intersect && m.invert(&inv);
            for (const Point& pt : {Point{a.left, a.top}, Point{a.right, a.top}, Point{a.right, a.bottom},
                                    Point{a.left, a.bottom}}) {
              const Point p = holds ? inv.mapPoint(pt) : Point{};
              holds = holds && p.x >= o.r.left && p.x <= o.r.right && p.y >= o.r.top && p.y <= o.r.bottom;
            }
            if (!holds) clean = false;
          } else if constexpr (std::is_same_v<T, OpClipPath>) {
            clean = false;
          } else if constexpr (std::is_same_v<T, OpDrawRect> || std::is_same_v<T, OpDrawOval> ||
                               std::is_same_v<T, OpDrawRoundRect> || std::is_same_v<T, OpDrawPath>) {
            Matrix inv;
            if (!clean || !m.invert(&inv)) return;
            const Point q[4] = {inv.mapPoint({a.left, a.top}), inv.mapPoint({a.right, a.top}),
                                inv.mapPoint({a.right, a.bottom}), inv.mapPoint({a.left, a.bottom})};
            if (pictureDrawCovers(o, device * m, q)) best = i;
          }
        },
        op.v);
    ++i;
  }
  return best;
}

namespace {

std::atomic<bool> pictureHidesBlocks{true};

// Blocks of at least this many device pixels a side, at most this many a side of the area.
constexpr int kHideBlock = 16;
constexpr int kHideBlocksMost = 64;

}  // namespace

const Picture::Covers& Picture::covers() const {
  std::call_once(coversOnce_, [this] {
    auto c = std::make_unique<Covers>();
    c->at.assign(ops_.size(), -1);
    // The shapes and shaders of the calls [from, to), each call's index among
    // them in at.
    struct Part {
      std::vector<CoverShape> shapes;
      std::vector<const Shader*> shaders;
    };
    auto find = [this, &c](size_t from, size_t to, Part* part) {
      for (size_t i = from; i < to; ++i)
        std::visit(
            [&](const auto& o) {
              using T = std::decay_t<decltype(o)>;
              if constexpr (std::is_same_v<T, OpDrawRect> || std::is_same_v<T, OpDrawOval> ||
                            std::is_same_v<T, OpDrawRoundRect> || std::is_same_v<T, OpDrawPath>) {
                CoverShape sh;
                if (!pictureCoverShapeAnywhere(o, &sh)) return;
                const Shader* sd = o.paint.shader().get();
                c->at[i] = int32_t(part->shapes.size());
                part->shapes.push_back(std::move(sh));
                part->shaders.push_back(sd && sd->kind() != Shader::Kind::Color ? sd : nullptr);
              }
            },
            ops_[i].v);
    };
    // Every tile's first replay waits for this: the calls of a large
    // recording are read in parts on threads of their own (the 40,000 of a
    // 10,000-shape drawing took 5 ms on one), then joined in order; below
    // 32,768 calls the threads cost about what they save.
    constexpr size_t kLeastCalls = 32768, kPartCalls = 4096, kMostParts = 8;
    const size_t n = ops_.size();
    const size_t parts = n < kLeastCalls ? 1 : std::clamp<size_t>(n / kPartCalls, 1, kMostParts);
    const size_t per = (n + parts - 1) / parts;
    std::vector<Part> part(parts);
    {
      struct Helpers {
        std::vector<std::thread> threads;
        ~Helpers() {
          for (std::thread& t : threads) t.join();
        }
      } helpers;
      size_t started = 1;
      try {
        for (; started < parts; ++started)
          helpers.threads.emplace_back(find, started * per, std::min(n, (started + 1) * per), &part[started]);
      } catch (const std::system_error&) {
        // Fewer threads: the parts left are read here.
      }
      find(0, std::min(n, per), &part[0]);
      for (size_t k = started; k < parts; ++k) find(k * per, std::min(n, (k + 1) * per), &part[k]);
    }
    if (parts == 1) {
      c->shapes = std::move(part[0].shapes);
      c->shaders = std::move(part[0].shaders);
    } else {
      for (size_t k = 0; k < parts; ++k) {
        const int32_t offset = int32_t(c->shapes.size());
        for (size_t i = k * per; i < std::min(n, (k + 1) * per); ++i)
          if (c->at[i] >= 0) c->at[i] += offset;
        c->shapes.insert(c->shapes.end(), std::make_move_iterator(part[k].shapes.begin()),
                         std::make_move_iterator(part[k].shapes.end()));
        c->shaders.insert(c->shaders.end(), part[k].shaders.begin(), part[k].shaders.end());
      }
    }
    covers_ = std::move(c);
  });
  return *covers_;
}

void Picture::setHidingBlocks(bool on) { pictureHidesBlocks.store(on, std::memory_order_relaxed); }

bool Picture::hidingIn(const Rect& area, const Rect& covered, const Matrix& initial, size_t* cut, Hiding* out,
                       size_t split, bool fromSplit) const {
  *cut = 0;
  Matrix invInitial;
  if (!initial.invert(&invInitial) || !area.isFinite() || area.isEmpty() || !covered.isFinite()) return false;
  const Rect dev = initial.mapRect(area);
  if (!dev.isFinite() || !(dev.width() < 1e6) || !(dev.height() < 1e6)) return false;
  const Picture& rec = base_ ? *base_ : *this;
  // The area's device pixels in square blocks.
  const double gx0 = std::floor(dev.left), gy0 = std::floor(dev.top);
  const double gx1 = std::ceil(dev.right), gy1 = std::ceil(dev.bottom);
  const int S = std::max(kHideBlock, int(std::ceil(std::max(gx1 - gx0, gy1 - gy0) / kHideBlocksMost)));
  const int nx = std::max(1, int(std::ceil((gx1 - gx0) / S))), ny = std::max(1, int(std::ceil((gy1 - gy0) / S)));
  struct Range {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // blocks [x0, x1) x [y0, y1)
  };
  auto blocksRect = [&](int x0, int y0, int x1, int y1) {
    return Rect::LTRB(gx0 + double(x0) * S, gy0 + double(y0) * S, std::min(gx0 + double(x1) * S, gx1),
                      std::min(gy0 + double(y1) * S, gy1));
  };
  // The blocks a draw of these (picture-space) bounds may touch.
  auto rangeOf = [&](const Rect& b) -> Range {
    if (!(b.left <= b.right) || !(b.top <= b.bottom)) return {};  // draws nowhere
    const Rect r = initial.mapRect(b).outset(2, 2);
    if (!r.isFinite()) return {0, 0, nx, ny};
    Range g;
    g.x0 = int(std::clamp(std::floor((r.left - gx0) / S), 0.0, double(nx)));
    g.y0 = int(std::clamp(std::floor((r.top - gy0) / S), 0.0, double(ny)));
    g.x1 = int(std::clamp(std::ceil((r.right - gx0) / S), 0.0, double(nx)));
    g.y1 = int(std::clamp(std::ceil((r.bottom - gy0) / S), 0.0, double(ny)));
    return g;
  };
  auto corners = [](const Rect& g, const Matrix& to, Point (&q)[4]) {
    q[0] = to.mapPoint({g.left, g.top});
    q[1] = to.mapPoint({g.right, g.top});
    q[2] = to.mapPoint({g.right, g.bottom});
    q[3] = to.mapPoint({g.left, g.bottom});
  };
  // A fill must hold each pixel of a block it hides, grown by half a pixel
  // more than that pixel (rounding of the raster's own coordinates).
  auto quadOf = [&](const Rect& d, const Matrix& toShape, Point (&q)[4]) { corners(d.outset(1.5, 1.5), toShape, q); };
  // Per block, the last draw that paints all of it opaque (-1: none yet).
  std::vector<int64_t>& last = out->last;
  last.assign(size_t(nx) * size_t(ny), -1);
  // A cover shape in device space: an upright rectangle, a convex polygon
  // (marked row by row, below), or else the shape itself, tested against
  // device rectangles in its own space.
  struct DeviceCover {
    const CoverShape* sh = nullptr;
    Matrix toShape;
    bool box = false;
    Rect r;                   // box: the shape's device rectangle
    std::vector<Point> poly;  // else, when not empty: its device polygon
    double turn = 0;
    void quad(const Rect& d, Point (&q)[4]) const {
      q[0] = toShape.mapPoint({d.left, d.top});
      q[1] = toShape.mapPoint({d.right, d.top});
      q[2] = toShape.mapPoint({d.right, d.bottom});
      q[3] = toShape.mapPoint({d.left, d.bottom});
    }
    bool holds(const Rect& d) const {
      if (box) return d.left >= r.left && d.right <= r.right && d.top >= r.top && d.bottom <= r.bottom;
      Point q[4];
      quad(d, q);
      return sh->holds(q);
    }
    bool misses(const Rect& d) const {
      if (box) return d.right < r.left || d.left > r.right || d.bottom < r.top || d.top > r.bottom;
      Point q[4];
      quad(d, q);
      return sh->misses(q);
    }
  };
  DeviceCover dc;
  // The shape sh drawn under device (inverse toShape) in device space;
  // false when it can hide nothing there.
  auto deviceCover = [&](const CoverShape& sh, const Matrix& device, const Matrix& toShape) {
    dc.sh = &sh;
    dc.toShape = toShape;
    dc.box = false;
    dc.poly.clear();
    if (sh.kind == CoverShape::Ellipse) return true;
    if (sh.kind == CoverShape::Box && !(sh.r.left <= sh.r.right && sh.r.top <= sh.r.bottom)) return false;
    if (sh.kind == CoverShape::Box && device.b == 0 && device.c == 0) {
      dc.box = true;
      dc.r = device.mapRect(sh.r);
      return dc.r.isFinite();
    }
    if (sh.kind == CoverShape::Box) {
      dc.poly = {device.mapPoint({sh.r.left, sh.r.top}), device.mapPoint({sh.r.right, sh.r.top}),
                 device.mapPoint({sh.r.right, sh.r.bottom}), device.mapPoint({sh.r.left, sh.r.bottom})};
    } else {
      for (const Point& pt : sh.poly) dc.poly.push_back(device.mapPoint(pt));
    }
    for (const Point& pt : dc.poly)
      if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) return false;
    dc.turn = convexPolygonTurn(dc.poly.data(), dc.poly.size());
    return dc.turn != 0;
  };
  auto mark = [&](int64_t draw, const Range& whole) {
    if (!(whole.x0 < whole.x1 && whole.y0 < whole.y1)) return;
    auto block = [&](int x, int y) { return blocksRect(x, y, x + 1, y + 1).outset(1.5, 1.5); };
    if (!dc.box && !dc.poly.empty()) {
      // A convex polygon holds, in each row of blocks, the blocks between
      // two columns. A block (grown as above) lies inside an edge when the
      // corner furthest out across it does; that bounds the block's left
      // side one way. Found for blocks of the full size: the last column
      // may be narrower, and is then held at least where its full size is.
      const size_t n = dc.poly.size();
      const double turn = dc.turn > 0 ? 1 : -1;
      for (int y = whole.y0; y < whole.y1; ++y) {
        const Rect row = block(whole.x0, y);
        double lo = gx0 + double(whole.x0) * S, hi = gx0 + double(whole.x1 - 1) * S;
        for (size_t i = 0; i < n && lo <= hi; ++i) {
          const Point& a = dc.poly[i];
          const Point& b = dc.poly[i + 1 == n ? 0 : i + 1];
          const double ex = (b.x - a.x) * turn, ey = (b.y - a.y) * turn;
          const double py = ex > 0 ? row.top : row.bottom, off = ey > 0 ? S + 1.5 : -1.5;
          // ex (py - a.y) - ey (left + off - a.x) >= 0 for the block's left side.
          const double c0 = ex * (py - a.y) - ey * (off - a.x);
          if (ey == 0 || !std::isfinite(c0)) {
            if (!(c0 >= 0) || !std::isfinite(c0)) hi = lo - 1;
          } else if (ey > 0) {
            hi = std::min(hi, c0 / ey);
          } else {
            lo = std::max(lo, c0 / ey);
          }
        }
        if (!(lo <= hi)) continue;
        const int xa = int(std::max(double(whole.x0), std::ceil((lo - gx0) / S)));
        const int xb = int(std::min(double(whole.x1 - 1), std::floor((hi - gx0) / S)));
        for (int x = xa; x <= xb; ++x) last[size_t(y) * nx + x] = draw;
      }
      return;
    }
    auto inside = [&](auto& self, int x0, int y0, int x1, int y1) -> void {
      const Rect d = blocksRect(x0, y0, x1, y1).outset(1.5, 1.5);
      if (dc.holds(d)) {
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) last[size_t(y) * nx + x] = draw;
        return;
      }
      if ((x1 - x0 <= 1 && y1 - y0 <= 1) || dc.misses(d)) return;
      if (x1 - x0 >= y1 - y0) {
        const int mid = (x0 + x1) / 2;
        self(self, x0, y0, mid, y1);
        self(self, mid, y0, x1, y1);
      } else {
        const int mid = (y0 + y1) / 2;
        self(self, x0, y0, x1, mid);
        self(self, x0, mid, x1, y1);
      }
    };
    inside(inside, whole.x0, whole.y0, whole.x1, whole.y1);
  };
  // The blocks and the area a cover of it must hold (covered, a hair
  // larger so that rounding in the caller's mapping cannot leave an edge
  // pixel of area partly outside the fill), in picture space.
  Point gridQ[4], areaQ[4];
  quadOf(blocksRect(0, 0, nx, ny), invInitial, gridQ);
  const double eps = 1e-9 * std::max({1.0, std::fabs(covered.left), std::fabs(covered.right),
                                      std::fabs(covered.top), std::fabs(covered.bottom)});
  corners(covered.outset(eps, eps), Matrix(), areaQ);
  // Clean: under no layer of the picture and no clip but one that holds
  // what is tested (the blocks; the area).
  // Each open save is also a pair of out->pairs: its index there, and
  // whether it holds only what acts on its draws' pixels.
  struct Level {
    Matrix m;
    size_t pair;
    int filtered;
    bool blocksClean, areaClean, tame;
  };
  std::vector<Level> stack;
  auto untame = [&] {
    if (!stack.empty()) stack.back().tame = false;
  };
  std::vector<Range> ranges;
  Matrix m;
  bool blocksClean = true, areaClean = true, usable = true, anyCover = false;
  int filtered = 0;  // open layers whose filter moves pixels
  const Picture* coversOf = nullptr;
  const Covers* covers = nullptr;
  bool pastSplit = false;
  auto measure = [&](const Op& op, bool, const Picture& owner) __attribute__((always_inline)) {
    if (pictureStateCall(op)) {
      std::visit(
          [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, OpSave> || std::is_same_v<T, OpSaveLayer>) {
              bool tame = true;
              if constexpr (std::is_same_v<T, OpSaveLayer>) tame = layerOfNothingIsNothing(o) && !o.mask;
              stack.push_back({m, out->pairs.size(), filtered, blocksClean, areaClean, tame});
              out->pairs.push_back({&op, nullptr, uint32_t(out->draws.size())});
            }
            if constexpr (std::is_same_v<T, OpSaveLayer>) {
              // A backdrop reads the pixels below it, where a hidden draw
              // may have left others.
              if (o.backdrop) usable = false;
              blocksClean = areaClean = false;
              if (o.hasPaint && o.paint.imageFilter()) ++filtered;
            } else if constexpr (std::is_same_v<T, OpRestore>) {
              if (!stack.empty()) {
                const Level& l = stack.back();
                Hiding::Pair& pair = out->pairs[l.pair];
                pair.restore = &op;
                pair.drawEnd = uint32_t(out->draws.size());
                pair.tame = l.tame;
                m = l.m;
                blocksClean = l.blocksClean;
                areaClean = l.areaClean;
                filtered = l.filtered;
                const bool tame = l.tame;
                stack.pop_back();
                if (!tame) untame();
              }
            } else if constexpr (std::is_same_v<T, OpConcat>) {
              m = m * o.m;
            } else if constexpr (std::is_same_v<T, OpSetMatrix>) {
              m = o.m;
            } else if constexpr (std::is_same_v<T, OpClipRect>) {
              // A clip holding them (a recording's cull) changes nothing there.
              Matrix inv;
              const bool ok = o.op == ClipOp::Intersect && m.invert(&inv);
              auto holds = [&](const Point (&q)[4]) {
                for (const Point& pt : q) {
                  const Point p = inv.mapPoint(pt);
                  if (!(p.x >= o.r.left && p.x <= o.r.right && p.y >= o.r.top && p.y <= o.r.bottom)) return false;
                }
                return true;
              };
              if (!ok || !holds(gridQ)) blocksClean = false;
              if (!ok || !holds(areaQ)) areaClean = false;
              if (o.op != ClipOp::Intersect) untame();
            } else if constexpr (std::is_same_v<T, OpClipPath>) {
              blocksClean = areaClean = false;
              if (o.op != ClipOp::Intersect || o.p.isInverseFillType() || o.p.countVerbs() >= kHeldClipVerbs)
                untame();
            }
          },
          op.v);
      return;
    }
    // A replay taken up at the split makes no draw before it.
    if (fromSplit && !pastSplit) return;
    const int64_t draw = int64_t(out->draws.size());
    out->draws.push_back(&op);
    bool ownFilter = false;
    std::visit(
        [&](const auto& o) {
          if constexpr (requires { o.paint; }) ownFilter = o.paint.imageFilter() != nullptr;
        },
        op.v);
    out->loose.push_back(filtered == 0 && !ownFilter);
    // A nested picture may hold what reads other pixels: not looked into.
    if (std::holds_alternative<OpDrawPicture>(op.v)) usable = false;
    ranges.push_back(rangeOf(op.bounds));
    if (!blocksClean && !areaClean) return;
    if (&owner != coversOf) {
      coversOf = &owner;
      covers = &owner.covers();
    }
    const int32_t k = covers->at[size_t(&op - owner.ops_.data())];
    if (k < 0) return;
    const Matrix device = initial * m;
    if (const Shader* sd = covers->shaders[size_t(k)]; sd && !pictureShaderTame(*sd, device)) return;
    const CoverShape& sh = covers->shapes[size_t(k)];
    Matrix toShape, inv;
    // The topmost cover of the whole area among the recording's own calls
    // (a splice's are not known to the replay's cut).
    if (areaClean && &owner == &rec && m.invert(&inv)) {
      Point q[4];
      for (int j = 0; j < 4; ++j) q[j] = inv.mapPoint(areaQ[j]);
      if (sh.holds(q)) {
        *cut = size_t(&op - rec.ops_.data());
        // A replay steps over the pairs closed before the cut whole: only
        // those open here are kept, in their order.
        size_t kept = 0;
        for (Level& l : stack) {
          out->pairs[kept] = out->pairs[l.pair];
          l.pair = kept++;
        }
        out->pairs.resize(kept);
      }
    }
    if (!blocksClean || !device.invert(&toShape) || !deviceCover(sh, device, toShape)) return;
    mark(draw, ranges.back());
    anyCover = true;
  };
  // At the split: what fills have painted over so far, and no pair open
  // there is stepped over (what it holds before the split must be drawn).
  size_t splitDraw = SIZE_MAX;
  const auto atSplit = [&] {
    pastSplit = true;
    if (fromSplit) return;
    splitDraw = out->draws.size();
    out->lastPre = last;
    for (Level& l : stack) l.tame = false;
  };
  // Made only for a split: most replays have none.
  std::function<void()> atSplitCall;
  if (split != SIZE_MAX) atSplitCall = atSplit;
  const std::function<void()>* reached = split == SIZE_MAX ? nullptr : &atSplitCall;
  if (base_)
    base_->visitCalls(&area, 0, base_->ops_.size(), this, 0, measure, reached, split);
  else
    visitCalls(&area, 0, ops_.size(), nullptr, 0, measure, reached, split);
  if (reached && !pastSplit) atSplit();  // the split lies past every call
  if (!usable || !anyCover) return false;
  out->split = reached && !fromSplit ? splitDraw : 0;
  // A draw is hidden when every block it may touch is painted over after it.
  out->hidden.assign(out->draws.size(), 0);
  bool anyHidden = false;
  for (size_t d = 0; d < ranges.size(); ++d) {
    const Range& r = ranges[d];
    const std::vector<int64_t>& painted = d < out->split ? out->lastPre : last;
    bool hidden = true;
    for (int y = r.y0; hidden && y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x)
        if (painted[size_t(y) * nx + x] <= int64_t(d)) {
          hidden = false;
          break;
        }
    out->hidden[d] = hidden;
    anyHidden = anyHidden || hidden;
  }
  // Pairs whose every draw is hidden: those whose first shown draw from
  // their first on lies past their last. Pairs come in the order of their
  // first draws, so that first shown draw only moves on. With no draw
  // hidden none is stepped over (a pair of no draws changes no pixel).
  size_t shown = 0;
  for (size_t k = 0; anyHidden && k < out->pairs.size(); ++k) {
    Hiding::Pair& pair = out->pairs[k];
    if (shown < pair.firstDraw) shown = pair.firstDraw;
    while (shown < out->draws.size() && out->hidden[shown]) ++shown;
    pair.skip = pair.restore && pair.tame && shown >= pair.drawEnd;
    out->anySkip = out->anySkip || pair.skip;
  }
  out->blocks.last = last.data();
  out->blocks.x0 = gx0, out->blocks.y0 = gy0;
  out->blocks.size = S, out->blocks.nx = nx, out->blocks.ny = ny;
  out->blocksPre = out->blocks;
  out->blocksPre.last = out->lastPre.data();
  return true;
}

void Picture::playbackCovered(Canvas* c, const Rect& area) const { playCovered(c, area, 0, nullptr, false); }

bool Picture::playbackCoveredTelling(Canvas* c, const Rect& area, uint32_t at,
                                     const std::function<void()>& reached) const {
  return playCovered(c, area, at, &reached, false);
}

bool Picture::playbackCoveredFrom(Canvas* c, const Rect& area, uint32_t at) const {
  return playCovered(c, area, at, nullptr, true);
}

bool Picture::playCovered(Canvas* c, const Rect& area, uint32_t at, const std::function<void()>* telling,
                          bool resume) const {
  if (!c) return false;
  if ((telling || resume) && !resumableAt(at)) {
    if (resume) return false;
    telling = nullptr;
  }
  // The fill must hold every pixel area reaches into: area grown by a
  // device pixel's extent in picture space.
  Matrix inv;
  size_t cut = 0;
  const Matrix initial = c->getTotalMatrix();
  Hiding hiding;
  Hiding* hides = nullptr;
  if (initial.invert(&inv)) {
    const double px = std::max(std::hypot(inv.a, inv.b), std::hypot(inv.c, inv.d)) * 1.5;
    if (!std::isfinite(px))
      ;
    else if (pictureHidesBlocks.load(std::memory_order_relaxed))
      hides = hidingIn(area, area.outset(px, px), initial, &cut, &hiding, telling || resume ? size_t(at) : SIZE_MAX,
                       resume)
                  ? &hiding
                  : nullptr;
    else
      cut = coveringCall(area.outset(px, px), initial);
  }
  // A fill at or after at that covers the whole area: what lies below it is
  // never drawn, so the pixels at at are not there to tell of.
  bool told = false;
  const std::function<void()> tell = [&] {
    told = true;
    (*telling)();
  };
  const std::function<void()>* reached = telling && (cut == 0 || cut < at) ? &tell : nullptr;
  if (resume) cut = std::max<size_t>(cut, at);
  int base = c->save();
  if (base_)
    base_->playCalls(c, &area, base, initial, 0, base_->ops_.size(), this, cut, hides, reached, at);
  else
    playCalls(c, &area, base, initial, 0, ops_.size(), nullptr, cut, hides, reached, at);
  c->restoreToCount(base);
  return resume || told;
}

bool Picture::resumableAt(uint32_t at) const {
  const Picture& rec = base_ ? *base_ : *this;
  if (at > rec.ops_.size()) return false;
  // Every tile of a frame asks of the same call, and so do the frames of
  // one slider's steps: the recording keeps its last answer.
  const uint64_t asked = rec.resumable_.load(std::memory_order_relaxed);
  if ((asked & 1) && (asked >> 2) == at) return (asked & 2) != 0;
  const bool answer = rec.resumableWalk(at);
  rec.resumable_.store(uint64_t(at) << 2 | (answer ? 2 : 0) | 1, std::memory_order_relaxed);
  return answer;
}

bool Picture::resumableWalk(uint32_t at) const {
  const Picture& rec = *this;
  // The saves open before at (splices hold as many as they close), each
  // with whether it draws into a group rather than the canvas's pixels: a
  // layer, or a clip the raster canvas lays as one (of complement, or a
  // path it holds).
  std::vector<bool> open;
  bool topGrouped = false;
  for (size_t i = 0; i < at; ++i) {
    const Op& op = rec.ops_[i];
    bool grouping = false;
    if (std::holds_alternative<OpSave>(op.v)) {
      open.push_back(false);
    } else if (std::holds_alternative<OpSaveLayer>(op.v)) {
      open.push_back(true);
    } else if (std::holds_alternative<OpRestore>(op.v)) {
      if (!open.empty()) open.pop_back();
    } else if (const auto* r = std::get_if<OpClipRect>(&op.v)) {
      grouping = r->op != ClipOp::Intersect;
    } else if (const auto* p = std::get_if<OpClipPath>(&op.v)) {
      grouping = p->op != ClipOp::Intersect || p->p.isInverseFillType() || p->p.countVerbs() >= kHeldClipVerbs;
    }
    if (grouping && open.empty())
      topGrouped = true;
    else if (grouping)
      open.back() = true;
  }
  if (topGrouped) return false;
  for (bool grouped : open)
    if (grouped) return false;
  return true;
}

uint64_t Picture::callsBefore(uint32_t at) const {
  const Picture& rec = base_ ? *base_ : *this;
  uint64_t h = rec.serial_ * 0x9E3779B97F4A7C15ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
  mix(at);
  for (const Splice& sp : splices_) {
    if (sp.at.begin >= at) break;
    mix(sp.at.begin);
    mix(sp.at.end);
    mix(sp.source ? sp.source->serial_ : 0);
    mix(sp.from.begin);
    mix(sp.from.end);
  }
  return h;
}

uint32_t Picture::firstDifference(const Picture& other) const {
  const Picture& rec = base_ ? *base_ : *this;
  const Picture& otherRec = other.base_ ? *other.base_ : other;
  if (&rec != &otherRec) return 0;
  const size_t n = std::min(splices_.size(), other.splices_.size());
  for (size_t k = 0; k < n; ++k) {
    const Splice& a = splices_[k];
    const Splice& b = other.splices_[k];
    if (a.at.begin != b.at.begin || a.at.end != b.at.end || a.source != b.source || a.from.begin != b.from.begin ||
        a.from.end != b.from.end)
      return std::min(a.at.begin, b.at.begin);
  }
  if (splices_.size() > n) return splices_[n].at.begin;
  if (other.splices_.size() > n) return other.splices_[n].at.begin;
  return uint32_t(std::min<size_t>(rec.ops_.size(), UINT32_MAX));
}

bool Picture::markedRange(uint64_t key, Mark* out) const {
  const Picture& rec = base_ ? *base_ : *this;
  auto it = rec.marks_.find(key);
  if (it == rec.marks_.end() || it->second.begin == kAmbiguous || it->second.end == kAmbiguous) return false;
  *out = it->second;
  return true;
}

namespace {

// Mark b lies wholly inside mark a (or is a): an element a holds drew inside a's calls.
bool markInside(const Picture::Mark& b, const Picture::Mark& a) {
  if (b.begin == a.begin && b.end == a.end && b.order == a.order) return true;
  return a.begin < b.begin && b.end < a.end;
}
bool marksCross(const Picture::Mark& b, const Picture::Mark& a) { return b.begin < a.end && a.begin < b.end; }
// Call order; marks at one place in document order.
bool markBefore(const Picture::Mark& a, const Picture::Mark& b) {
  return a.begin != b.begin ? a.begin < b.begin : a.order < b.order;
}

}  // namespace

PictureRef Picture::spliced(const PictureRef& pic, std::vector<Splice> add) {
  if (!pic) return nullptr;
  const PictureRef rec = pic->base_ ? pic->base_ : pic;
  const auto inside = markInside;
  const auto crosses = marksCross;
  // The splices so far in call order. They neither cross nor hold one
  // another, so the calls of those that draw something follow one another.
  std::map<std::pair<uint32_t, uint32_t>, Splice> all;
  if (pic->base_)
    for (const Splice& s : pic->splices_) all.emplace(std::make_pair(s.at.begin, s.at.order), s);
  for (Splice& s : add) {
    if (!s.source || s.at.end < s.at.begin || s.at.end > rec->ops_.size() || s.from.end < s.from.begin ||
        s.from.end > s.source->ops_.size() || s.source->base_)
      return nullptr;
    s.reach = Op::kNowhere;
    for (uint32_t i = s.from.begin; i < s.from.end; ++i) {
      const Op& op = s.source->ops_[i];
      if (std::holds_alternative<OpRestore>(op.v) || std::holds_alternative<OpConcat>(op.v) ||
          std::holds_alternative<OpSetMatrix>(op.v) || std::holds_alternative<OpClipRect>(op.v) ||
          std::holds_alternative<OpClipPath>(op.v))
        continue;
      joinRect(s.reach, op.bounds);
    }
    // What begins before s and could hold or cross it: the last earlier
    // splice that spans calls (one of no calls ends where it begins).
    auto it = all.lower_bound({s.at.begin, 0});
    for (auto back = it; back != all.begin();) {
      --back;
      const Mark& old = back->second.at;
      if (old.end == old.begin) continue;
      if (inside(s.at, old) || crosses(s.at, old)) return nullptr;
      break;
    }
    // What begins inside s: drawn over by it, unless it holds or crosses s.
    while (it != all.end() && (it->first.first < s.at.end || it->first.first == s.at.begin)) {
      const Mark& old = it->second.at;
      if (inside(old, s.at)) {
        it = all.erase(it);
        continue;
      }
      if (inside(s.at, old) || crosses(s.at, old)) return nullptr;
      ++it;
    }
    const std::pair<uint32_t, uint32_t> key{s.at.begin, s.at.order};
    all.insert_or_assign(key, std::move(s));
  }
  if (all.size() > kMaxSplices) return nullptr;
  std::shared_ptr<Picture> out(new Picture(rec->cull_, {}));
  out->base_ = rec;
  out->splices_.reserve(all.size());
  for (auto& [key, s] : all) out->splices_.push_back(std::move(s));
  out->grown_ = grownPairs(*rec, out->splices_);
  return out;
}

PictureRef Picture::omitting(const PictureRef& pic, const std::vector<uint64_t>& keys) {
  if (!pic) return nullptr;
  const PictureRef rec = pic->base_ ? pic->base_ : pic;
  std::vector<Mark> marks;
  marks.reserve(keys.size());
  for (uint64_t key : keys) {
    const auto it = rec->marks_.find(key);
    if (it == rec->marks_.end()) {
      for (const Splice& s : pic->splices_)
        if (s.source->marks_.count(key)) return nullptr;
      continue;
    }
    if (it->second.begin == kAmbiguous || it->second.end == kAmbiguous) return nullptr;
    // Kept even when it drew nothing: a splice may draw it now.
    marks.push_back(it->second);
  }
  const auto before = markBefore;
  const auto inside = markInside;
  const auto crosses = marksCross;
  std::sort(marks.begin(), marks.end(), before);
  // Only the outermost ranges: the others lie inside them.
  std::vector<Mark> outer;
  outer.reserve(marks.size());
  for (const Mark& m : marks) {
    if (!outer.empty() && inside(m, outer.back())) continue;
    if (!outer.empty() && crosses(m, outer.back())) return nullptr;
    outer.push_back(m);
  }
  // A splice inside a left-out range goes with it; one that holds or crosses
  // a left-out range would need the calls its source made for it.
  std::vector<Splice> all;
  for (const Splice& s : pic->base_ ? pic->splices_ : std::vector<Splice>{}) {
    auto it = std::upper_bound(outer.begin(), outer.end(), s.at, before);
    if (it != outer.begin()) --it;
    bool dropped = false;
    for (; it != outer.end() && it->begin <= s.at.end; ++it) {
      if (inside(s.at, *it)) {
        dropped = true;
        break;
      }
      if (inside(*it, s.at) || crosses(*it, s.at)) return nullptr;
    }
    if (!dropped) all.push_back(s);
  }
  const PictureRef nothing(new Picture(rec->cull_, {}));
  for (const Mark& m : outer) all.push_back({m, nothing, Mark{}, Op::kNowhere});
  std::sort(all.begin(), all.end(), [](const Splice& a, const Splice& b) { return markBefore(a.at, b.at); });
  std::shared_ptr<Picture> out(new Picture(rec->cull_, {}));
  out->base_ = rec;
  // Save pairs grown by the splices kept still hold at least what they draw.
  if (pic->base_) out->grown_ = pic->grown_;
  out->splices_ = std::move(all);
  return out;
}

std::vector<std::pair<uint32_t, Rect>> Picture::grownPairs(const Picture& rec, const std::vector<Splice>& splices) {
  // A replay of an area steps over save pairs that drew nothing there: the
  // pairs that hold a splice now also draw what it draws. One sweep over the
  // calls: a splice adds its reach to the innermost open pair that holds it,
  // and a pair that closes hands what it gathered to the one around it.
  struct Open {
    uint32_t index, end;
    Rect reach;
    bool any;
  };
  std::vector<Open> open;
  std::vector<std::pair<uint32_t, Rect>> grown;
  auto close = [&] {
    Open o = open.back();
    open.pop_back();
    if (!o.any) return;
    grown.push_back({o.index, o.reach});
    if (!open.empty()) {
      joinRect(open.back().reach, o.reach);
      open.back().any = true;
    }
  };
  size_t si = 0;
  const size_t n = rec.reach_.size();
  for (size_t i = 0; i < n;) {
    while (!open.empty() && open.back().end < i) close();
    // Splices beginning here lie inside the pairs opened before this call.
    for (; si < splices.size() && splices[si].at.begin <= i; ++si) {
      const Splice& s = splices[si];
      if (s.at.begin < i) continue;
      for (size_t k = open.size(); k-- > 0;)
        if (open[k].end >= s.at.end) {
          joinRect(open[k].reach, s.reach);
          open[k].any = true;
          break;
        }
    }
    const Reach& r = rec.reach_[i];
    if (r.end) {
      // A pair no splice begins in grows nothing, nor do the pairs it
      // holds: the sweep steps over it whole.
      if (si == splices.size() || splices[si].at.begin > r.end) {
        i = size_t(r.end) + 1;
        continue;
      }
      open.push_back({uint32_t(i), r.end, r.bounds, false});
    }
    ++i;
  }
  while (!open.empty()) close();
  std::sort(grown.begin(), grown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return grown;
}

class PictureRecorder::RecordingCanvas final : public Canvas {
 public:
  explicit RecordingCanvas(const Rect& cull) : Canvas(cull), cull_(cull) {}
  ~RecordingCanvas() override { settleRoom(); }

  Rect cull_;
  std::vector<Picture::Op> ops;
  std::unordered_map<uint64_t, Picture::Mark> marks;
  uint32_t markOrder = 0;

  // Makes the room reserved for ops resident on a thread of its own while
  // the recording goes on: the first write of each fresh page otherwise
  // faults, on the thread that records or joins the calls (the 40,000 calls
  // of a large drawing fill 10 MB). The pages are only faulted in, never
  // written: what the recording writes meanwhile stays as it is. The work
  // ends with the recording, or when the room is outgrown.
  void makeRoomResident() {
#ifdef MADV_POPULATE_WRITE
    // Below that, faulting in as it goes costs less than a thread.
    constexpr size_t kLeastBytes = size_t(4) << 20;
    static constexpr size_t kStep = size_t(1) << 20;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || resident_.joinable()) return;
    const uintptr_t mask = uintptr_t(page) - 1;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(ops.data()) + mask) & ~mask;
    const uintptr_t end = reinterpret_cast<uintptr_t>(ops.data() + ops.capacity()) & ~mask;
    if (end <= first || end - first < kLeastBytes) return;
    // A megabyte at a time, until the recording ends: a room made larger
    // than the calls need is not made resident past them.
    residentStop_.store(false, std::memory_order_relaxed);
    try {
      resident_ = std::thread([this, first, end] {
        for (uintptr_t at = first; at < end && !residentStop_.load(std::memory_order_relaxed); at += kStep)
          madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kStep, end - at), MADV_POPULATE_WRITE);
      });
    } catch (const std::system_error&) {
      // No thread: the pages fault in as the calls are written.
    }
#endif
  }
  // Ends that work: before the room is moved or given back.
  void settleRoom() {
    if (!resident_.joinable()) return;
    residentStop_.store(true, std::memory_order_relaxed);
    resident_.join();
  }
  // Appends a call; a full room is moved to a larger one.
  void add(Picture::Op&& op) {
    if (ops.size() == ops.capacity()) settleRoom();
    ops.push_back(std::move(op));
  }

 private:
  std::thread resident_;
  std::atomic<bool> residentStop_{false};
  // One entry per open save level: whether it is a layer whose filter moves
  // pixels, so that what is drawn inside may land anywhere.
  std::vector<bool> filtered_;
  int filterDepth_ = 0;

  // The picture-space bounds of a draw of the local rectangle with paint
  // (null paint: the rectangle as it is).
  Rect reach(const Rect& local, const Paint* paint) const {
    const Rect clip = getDeviceClipBounds();
    if (filterDepth_ > 0) return Picture::Op::kEverywhere;
    if (paint && (paint->imageFilter() || paint->blendMode() != BlendMode::SrcOver)) return clip;
    Rect r = local.sorted();
    double hairline = 0;
    if (paint && paint->style() != PaintStyle::Fill) {
      const double w = paint->strokeWidth();
      if (w <= 0) {
        hairline = 1;
      } else {
        const double k = joinReachesMiter(paint->strokeJoin()) ? std::max(paint->strokeMiter(), 1.5) : 1.5;
        r = r.outset(w / 2 * k, w / 2 * k);
      }
    }
    Rect dev = getTotalMatrix().mapRect(r).outset(1 + hairline, 1 + hairline);
    if (!dev.isFinite()) return clip;
    if (!dev.intersect(clip)) return Picture::Op::kNowhere;
    return dev;
  }
  void push(Picture::Op op, Rect bounds) {
    op.bounds = bounds;
    add(std::move(op));
  }

 protected:
  void onSave() override {
    filtered_.push_back(false);
    add({OpSave{}});
  }
  void onSaveLayer(const SaveLayerRec& rec) override {
    const bool moves = (rec.paint && rec.paint->imageFilter()) || rec.backdrop;
    filtered_.push_back(moves);
    filterDepth_ += moves;
    OpSaveLayer o{rec.bounds != nullptr, rec.bounds ? *rec.bounds : Rect(), rec.paint != nullptr,
                  rec.paint ? *rec.paint : Paint(), rec.backdrop, rec.initWithPrevious, rec.mask,
                  rec.initWithBackdrop, rec.sharedFilterBudget};
    add({std::move(o)});
  }
  void onRestore() override {
    if (!filtered_.empty()) {
      filterDepth_ -= filtered_.back();
      filtered_.pop_back();
    }
    add({OpRestore{}});
  }
  void didConcat(const Matrix& m) override { add({OpConcat{m}}); }
  void didSetMatrix(const Matrix& m) override { add({OpSetMatrix{m}}); }
  void onClipRect(const Rect& r, ClipOp op, bool aa) override { add({OpClipRect{r, op, aa}}); }
  void onClipPath(const Path& p, ClipOp op, bool aa) override { add({OpClipPath{p, op, aa}}); }
  void onDrawPaint(const Paint& p) override {
    push({OpDrawPaint{p}}, filterDepth_ > 0 ? Picture::Op::kEverywhere : getDeviceClipBounds());
  }
  void onDrawRect(const Rect& r, const Paint& p) override { push({OpDrawRect{r, p}}, reach(r, &p)); }
  void onDrawOval(const Rect& r, const Paint& p) override { push({OpDrawOval{r, p}}, reach(r, &p)); }
  void onDrawRoundRect(const Rect& r, double rx, double ry, const Paint& p) override {
    push({OpDrawRoundRect{r, rx, ry, p}}, reach(r, &p));
  }
  void onDrawPath(const Path& path, const Paint& p) override {
    // An inverse fill covers everything outside the outline.
    push({OpDrawPath{path, p}}, path.isInverseFillType() ? reach(getLocalClipBounds(), nullptr)
                                                         : reach(path.bounds(), &p));
  }
  void onDrawImageRect(const ImageRef& image, const Rect& src, const Rect& dst, SamplingOptions s, const Paint* p,
                       SrcRectConstraint c) override {
    push({OpDrawImageRect{image, src, dst, s, p != nullptr, p ? *p : Paint(), c}}, reach(dst, p ? p : nullptr));
  }
  void onDrawPicture(const PictureRef& pic, const Matrix* m, const Paint* p) override {
    Rect local = pic ? pic->cullRect() : Rect();
    if (m) local = m->mapRect(local);
    push({OpDrawPicture{pic, m != nullptr, m ? *m : Matrix(), p != nullptr, p ? *p : Paint()}},
         p && p->imageFilter() ? reach(getLocalClipBounds(), nullptr) : reach(local, p));
  }
  void onDrawGlyphRun(const GlyphRun& run, const Paint& p) override {
    // Glyph outlines stay within a few ems of their origins.
    Rect box;
    bool any = false;
    for (const Point& q : run.positions) {
      if (any) box.joinPoint(q); else box = Rect::LTRB(q.x, q.y, q.x, q.y), any = true;
    }
    const double em = std::fabs(run.size) * 4 * std::max(1.0, std::fabs(run.scaleX) + std::fabs(run.skewX));
    push({OpDrawGlyphRun{run, p}}, any ? reach(box.outset(em, em), &p) : Picture::Op::kNowhere);
  }
  void onDrawPatch(const Point cubics[12], const Color colors[4], const Paint& p) override {
    auto corners = std::make_shared<PatchCorners>();
    std::copy(cubics, cubics + 12, corners->cubics.begin());
    corners->hasColors = colors != nullptr;
    if (colors) std::copy(colors, colors + 4, corners->colors.begin());
    OpDrawPatch o{std::move(corners), p};
    Rect box = Rect::LTRB(cubics[0].x, cubics[0].y, cubics[0].x, cubics[0].y);
    for (int i = 1; i < 12; ++i) box.joinPoint(cubics[i]);
    push({std::move(o)}, reach(box, &p));
  }
  void onDrawAnnotation(const Rect& r, const std::string& key) override { add({OpDrawAnnotation{r, key}}); }
  void onMarkElement(uint64_t key, bool begin) override {
    const uint32_t at = ops.size() < Picture::kAmbiguous ? uint32_t(ops.size()) : Picture::kAmbiguous;
    if (begin) {
      auto [it, fresh] = marks.try_emplace(key, Picture::Mark{at, Picture::kAmbiguous, markOrder++});
      if (!fresh) it->second.begin = Picture::kAmbiguous;  // drawn twice
    } else if (auto it = marks.find(key); it != marks.end() && it->second.end == Picture::kAmbiguous) {
      it->second.end = at;
    } else if (it != marks.end()) {
      it->second.begin = Picture::kAmbiguous;
    }
  }
};

PictureRecorder::PictureRecorder() = default;
PictureRecorder::~PictureRecorder() = default;

Canvas* PictureRecorder::beginRecording(const Rect& cullRect) {
  Rect cull = cullRect.isFinite() ? cullRect.sorted() : Rect();
  canvas_ = std::make_unique<RecordingCanvas>(cull);
  return canvas_.get();
}

Canvas* PictureRecorder::beginRecording(const Rect& cullRect, size_t expectedCalls, size_t expectedMarks) {
  beginRecording(cullRect);
  canvas_->ops.reserve(expectedCalls);
  canvas_->makeRoomResident();
  canvas_->marks.reserve(expectedMarks);
  return canvas_.get();
}

Canvas* PictureRecorder::getRecordingCanvas() { return canvas_.get(); }

size_t PictureRecorder::recordedCalls() const { return canvas_ ? canvas_->ops.size() : 0; }

void PictureRecorder::appendCalls(PictureRecorder& other, size_t from, size_t to) {
  if (!canvas_ || !other.canvas_ || &other == this) return;
  std::vector<Picture::Op>& src = other.canvas_->ops;
  to = std::min(to, src.size());
  if (from >= to) return;
  std::vector<Picture::Op>& dst = canvas_->ops;
  if (dst.capacity() - dst.size() < to - from) canvas_->settleRoom();
  const size_t offset = dst.size();
  dst.insert(dst.end(), std::make_move_iterator(src.begin() + long(from)), std::make_move_iterator(src.begin() + long(to)));
  // The marks in the range, in their recording's order after this one's.
  auto moved = [&](uint32_t at) {
    return at == Picture::kAmbiguous || offset + (at - from) >= Picture::kAmbiguous ? Picture::kAmbiguous
                                                                                      : uint32_t(offset + (at - from));
  };
  std::vector<std::pair<uint64_t, Picture::Mark>> marks;
  for (const auto& [key, m] : other.canvas_->marks) {
    const uint32_t at = m.begin != Picture::kAmbiguous ? m.begin : m.end;
    if (at == Picture::kAmbiguous || at < from || at > to) continue;
    marks.push_back({key, m});
  }
  std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
  for (auto& [key, m] : marks) {
    const Picture::Mark made{moved(m.begin), moved(m.end), canvas_->markOrder++};
    auto [it, fresh] = canvas_->marks.try_emplace(key, made);
    if (!fresh) it->second.begin = Picture::kAmbiguous;  // drawn twice
  }
}

PictureRef PictureRecorder::finishRecordingAsPicture() {
  if (!canvas_) return nullptr;
  canvas_->restoreToCount(1);
  canvas_->settleRoom();
  auto* made = new Picture(canvas_->cull_, std::move(canvas_->ops));
  made->marks_ = std::move(canvas_->marks);
  auto pic = std::shared_ptr<const Picture>(made);
  canvas_.reset();
  return pic;
}

}  // namespace gfx

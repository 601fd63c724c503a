#include "gfx/picture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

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
struct OpDrawPatch { std::array<Point, 12> cubics; bool hasColors; std::array<Color, 4> colors; Paint paint; };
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
  if (o.backdrop || o.initWithPrevious) return false;
  if (!o.hasPaint) return true;
  return o.paint.blendMode() == BlendMode::SrcOver && !o.paint.imageFilter() && !o.paint.colorFilter() &&
         !o.paint.shader();
}

}  // namespace

Picture::Picture(Rect cull, std::vector<Op> ops) : cull_(cull), ops_(std::move(ops)) {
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
}
Picture::~Picture() = default;

int Picture::approximateOpCount() const { return static_cast<int>(ops_.size()); }

size_t Picture::approximateBytesUsed() const {
  size_t n = sizeof(*this) + ops_.size() * sizeof(Op);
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

void Picture::playCalls(Canvas* c, const Rect* area, int base, const Matrix& initial, size_t from, size_t to,
                        const Picture* splicer, size_t cut) const {
  size_t si = 0, gi = 0;
  for (size_t i = from; i < to || (splicer && si < splicer->splices_.size() && splicer->splices_[si].at.begin == i);) {
    if (splicer && si < splicer->splices_.size()) {
      // Splices start at or after i: pairs stepped over held none that could show here.
      while (si < splicer->splices_.size() && splicer->splices_[si].at.begin < i) ++si;
      if (si < splicer->splices_.size() && splicer->splices_[si].at.begin == i) {
        const Splice& s = splicer->splices_[si++];
        if ((!area || touches(s.reach, *area)) && i >= cut)
          s.source->playCalls(c, area, base, initial, s.from.begin, s.from.end, nullptr);
        i = s.at.end;
        continue;
      }
    }
    if (i >= to) break;
    const Op& op = ops_[i];
    Rect bounds = op.bounds;
    if (splicer && op.end) {
      while (gi < splicer->grown_.size() && splicer->grown_[gi].first < i) ++gi;
      if (gi < splicer->grown_.size() && splicer->grown_[gi].first == i) bounds = splicer->grown_[gi].second;
    }
    if ((area && !touches(bounds, *area)) || (op.end && op.end < cut)) {
      i = op.end ? op.end + 1 : i + 1;  // the whole pair draws nothing there
      continue;
    }
    const bool hidden = i < cut;
    ++i;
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
            c->drawPatch(o.cubics.data(), o.hasColors ? o.colors.data() : nullptr, o.paint);
          } else if constexpr (std::is_same_v<T, OpDrawAnnotation>) {
            c->drawAnnotation(o.r, o.key);
          }
        },
        op.v);
  }
}

namespace {

// Whether the four points lie in the convex polygon poly (either turn).
bool pictureInConvex(const std::vector<Point>& poly, const Point (&q)[4]) {
  const size_t n = poly.size();
  double turn = 0;
  for (size_t i = 0; i < n && turn == 0; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    const Point& d = poly[(i + 2) % n];
    turn = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
  }
  if (turn == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    for (const Point& p : q)
      if (((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) * turn < 0) return false;
  }
  return true;
}

// Whether the points, in order and closed, make a convex polygon turning
// once: every turn one way (or none), and x and y each change direction at
// most twice around it.
bool pictureConvexPolygon(const std::vector<Point>& pts) {
  const size_t n = pts.size();
  if (n < 3) return false;
  double sign = 0;
  int xFlips = 0, yFlips = 0;
  double lastDx = 0, lastDy = 0;
  for (size_t i = 0; i <= n; ++i) {
    const Point& a = pts[i % n];
    const Point& b = pts[(i + 1) % n];
    const Point& d = pts[(i + 2) % n];
    const double cross = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
    if (cross != 0) {
      if (sign == 0)
        sign = cross;
      else if ((cross > 0) != (sign > 0))
        return false;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (i < n) {
      if (dx != 0) {
        if (lastDx != 0 && (dx > 0) != (lastDx > 0)) ++xFlips;
        lastDx = dx;
      }
      if (dy != 0) {
        if (lastDy != 0 && (dy > 0) != (lastDy > 0)) ++yFlips;
        lastDy = dy;
      }
    }
  }
  return sign != 0 && xFlips <= 2 && yFlips <= 2;
}

// Whether the fill of path holds the four points: one closed or open
// contour whose points, control points included, make a convex polygon, so
// that every curve bulges out of the chord between its ends and the polygon
// of the ends lies inside the fill.
bool pictureConvexPathHolds(const Path& path, const Point (&q)[4]) {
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
  return ends.size() >= 3 && pictureConvexPolygon(all) && pictureInConvex(ends, q);
}

// Whether a draw paints every point of the quad q (in its own space) with
// one opaque colour that hides what lies below.
template <typename T>
bool pictureDrawCovers(const T& o, const Point (&q)[4]) {
  const Paint& p = o.paint;
  if (p.style() != PaintStyle::Fill || p.shader() || p.colorFilter() || p.imageFilter() || !(p.alphaf() >= 1) ||
      (p.blendMode() != BlendMode::SrcOver && p.blendMode() != BlendMode::Src))
    return false;
  auto inRect = [&](const Rect& r) {
    for (const Point& pt : q)
      if (!(pt.x >= r.left && pt.x <= r.right && pt.y >= r.top && pt.y <= r.bottom)) return false;
    return true;
  };
  if constexpr (std::is_same_v<T, OpDrawRect>) {
    return inRect(o.r);
  } else if constexpr (std::is_same_v<T, OpDrawRoundRect>) {
    // The rectangle between the corners' arcs.
    const double rx = std::max(0.0, o.rx), ry = std::max(0.0, o.ry);
    return inRect(Rect::LTRB(o.r.left + rx, o.r.top + ry, o.r.right - rx, o.r.bottom - ry));
  } else if constexpr (std::is_same_v<T, OpDrawOval>) {
    const double cx = (o.r.left + o.r.right) / 2, cy = (o.r.top + o.r.bottom) / 2;
    const double rx = (o.r.right - o.r.left) / 2, ry = (o.r.bottom - o.r.top) / 2;
    if (!(rx > 0) || !(ry > 0)) return false;
    for (const Point& pt : q) {
      const double u = (pt.x - cx) / rx, v = (pt.y - cy) / ry;
      if (!(u * u + v * v <= 1)) return false;
    }
    return true;
  } else if constexpr (std::is_same_v<T, OpDrawPath>) {
    return pictureConvexPathHolds(o.p, q);
  } else {
    return false;
  }
}

}  // namespace

size_t Picture::coveringCall(const Rect& area) const {
  return base_ ? base_->coverIn(area, this) : coverIn(area, nullptr);
}

size_t Picture::coverIn(const Rect& area, const Picture* splicer) const {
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
    const Op& op = ops_[i];
    Rect bounds = op.bounds;
    if (splicer && op.end) {
      while (gi < splicer->grown_.size() && splicer->grown_[gi].first < i) ++gi;
      if (gi < splicer->grown_.size() && splicer->grown_[gi].first == i) bounds = splicer->grown_[gi].second;
    }
    if (!touches(bounds, a)) {
      i = op.end ? op.end + 1 : i + 1;
      continue;
    }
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
            if (pictureDrawCovers(o, q)) best = i;
          }
        },
        op.v);
    ++i;
  }
  return best;
}

void Picture::playbackCovered(Canvas* c, const Rect& area) const {
  if (!c) return;
  // The fill must hold every pixel area reaches into: area grown by a
  // device pixel's extent in picture space.
  Matrix inv;
  size_t cut = 0;
  if (c->getTotalMatrix().invert(&inv)) {
    const double px = std::max(std::hypot(inv.a, inv.b), std::hypot(inv.c, inv.d)) * 1.5;
    if (std::isfinite(px)) cut = coveringCall(area.outset(px, px));
  }
  int base = c->save();
  const Matrix initial = c->getTotalMatrix();
  if (base_)
    base_->playCalls(c, &area, base, initial, 0, base_->ops_.size(), this, cut);
  else
    playCalls(c, &area, base, initial, 0, ops_.size(), nullptr, cut);
  c->restoreToCount(base);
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
  const size_t n = rec.ops_.size();
  for (size_t i = 0; i < n; ++i) {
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
    const Op& op = rec.ops_[i];
    if (op.end) open.push_back({uint32_t(i), op.end, op.bounds, false});
  }
  while (!open.empty()) close();
  std::sort(grown.begin(), grown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return grown;
}

class PictureRecorder::RecordingCanvas final : public Canvas {
 public:
  explicit RecordingCanvas(const Rect& cull) : Canvas(cull), cull_(cull) {}

  Rect cull_;
  std::vector<Picture::Op> ops;
  std::unordered_map<uint64_t, Picture::Mark> marks;
  uint32_t markOrder = 0;

 private:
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
        const double k = paint->strokeJoin() == StrokeJoin::Miter ? std::max(paint->strokeMiter(), 1.5) : 1.5;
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
    ops.push_back(std::move(op));
  }

 protected:
  void onSave() override {
    filtered_.push_back(false);
    ops.push_back({OpSave{}});
  }
  void onSaveLayer(const SaveLayerRec& rec) override {
    const bool moves = (rec.paint && rec.paint->imageFilter()) || rec.backdrop;
    filtered_.push_back(moves);
    filterDepth_ += moves;
    OpSaveLayer o{rec.bounds != nullptr, rec.bounds ? *rec.bounds : Rect(), rec.paint != nullptr,
                  rec.paint ? *rec.paint : Paint(), rec.backdrop, rec.initWithPrevious, rec.mask};
    ops.push_back({std::move(o)});
  }
  void onRestore() override {
    if (!filtered_.empty()) {
      filterDepth_ -= filtered_.back();
      filtered_.pop_back();
    }
    ops.push_back({OpRestore{}});
  }
  void didConcat(const Matrix& m) override { ops.push_back({OpConcat{m}}); }
  void didSetMatrix(const Matrix& m) override { ops.push_back({OpSetMatrix{m}}); }
  void onClipRect(const Rect& r, ClipOp op, bool aa) override { ops.push_back({OpClipRect{r, op, aa}}); }
  void onClipPath(const Path& p, ClipOp op, bool aa) override { ops.push_back({OpClipPath{p, op, aa}}); }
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
    OpDrawPatch o{};
    std::copy(cubics, cubics + 12, o.cubics.begin());
    o.hasColors = colors != nullptr;
    if (colors) std::copy(colors, colors + 4, o.colors.begin());
    o.paint = p;
    Rect box = Rect::LTRB(cubics[0].x, cubics[0].y, cubics[0].x, cubics[0].y);
    for (int i = 1; i < 12; ++i) box.joinPoint(cubics[i]);
    push({std::move(o)}, reach(box, &p));
  }
  void onDrawAnnotation(const Rect& r, const std::string& key) override { ops.push_back({OpDrawAnnotation{r, key}}); }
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

Canvas* PictureRecorder::getRecordingCanvas() { return canvas_.get(); }

PictureRef PictureRecorder::finishRecordingAsPicture() {
  if (!canvas_) return nullptr;
  canvas_->restoreToCount(1);
  auto* made = new Picture(canvas_->cull_, std::move(canvas_->ops));
  made->marks_ = std::move(canvas_->marks);
  auto pic = std::shared_ptr<const Picture>(made);
  canvas_.reset();
  return pic;
}

}  // namespace gfx

/*
 * Splits each contour into short pieces that carry a running length, then answers distance queries
 * by searching them. ContourMeasureIter::next() fills a ContourMeasure, using Impl::subdivide()
 * for curves. From then on locate() turns a distance into a segment and parameter, and
 * getPosTan(), getMatrix() and getSegment() build on that. Pieces must stay in order of distance,
 * and their seg indexes must match segs_, or the lookup breaks.
 */
#include "gfx/contour_measure.h"

#include <algorithm>
#include <cmath>

#include "gfx/path_internal.h"

namespace gfx {

using detail::Contour;
using detail::Segment;

namespace {

// Five-point Gauss-Legendre quadrature of the speed over [t0, t1].
double arcLength(const Segment& s, double t0, double t1) {
  static const double x[5] = {0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640, 0.9061798459386640};
  static const double w[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891,
                              0.2369268850561891};
  const double h = (t1 - t0) / 2, m = (t0 + t1) / 2;
  double sum = 0;
  // Nodes on [-1, 1] are mapped to [t0, t1] and the weights sum to 2, hence the factor h: a
  // constant speed of 10 over [0, 0.5] gives 20 * 0.25 = 5.
  for (int i = 0; i < 5; ++i) sum += w[i] * s.derivative(m + h * x[i]).length();
  return sum * h;
}

Point unitOr(Point v, Point fallback) {
  double l = v.length();
  if (l > 0 && std::isfinite(l)) return v * (1 / l);
  return fallback;
}

}  // namespace

ContourMeasure::~ContourMeasure() = default;

// Needs at least one piece. With pieces ending at 10 and 30, d = 15 falls in the second and f is 5
// / 20 = 0.25. d = 10 still belongs to the first, so a joint gives the end of the earlier segment.
int ContourMeasure::locate(double d, double* t) const {
  auto it = std::lower_bound(pieces_.begin(), pieces_.end(), d,
                             [](const Piece& p, double v) { return p.distance < v; });
  if (it == pieces_.end()) --it;
  const size_t i = static_cast<size_t>(it - pieces_.begin());
  const double prevD = i > 0 ? pieces_[i - 1].distance : 0;
  // The first piece of a segment starts at t = 0, not where the previous segment's piece ended.
  const double prevT = (i > 0 && pieces_[i - 1].seg == it->seg) ? pieces_[i - 1].t : 0;
  const double span = it->distance - prevD;
  double f = span > 0 ? (d - prevD) / span : 1;
  f = std::clamp(f, 0.0, 1.0);
  double tt = prevT + (it->t - prevT) * f;
  const Segment& s = segs_[it->seg];
  if (s.verb != Verb::Line && f > 0 && f < 1) {
    // Refine by arc length: the parameter is not proportional to distance.
    for (int k = 0; k < 3; ++k) {
      const double err = arcLength(s, prevT, tt) - (d - prevD);
      const double speed = s.derivative(tt).length();
      if (!(speed > 0) || std::fabs(err) <= 1e-12 * (1 + span)) break;
      // Newton step: arc length grows with t at the rate speed, so err / speed is the correction.
      // The clamp holds tt inside the piece.
      tt = std::clamp(tt - err / speed, prevT, it->t);
    }
  }
  *t = tt;
  return it->seg;
}

bool ContourMeasure::getPosTan(double distance, Point* position, Point* tangent) const {
  if (std::isnan(distance) || pieces_.empty()) return false;
  distance = std::clamp(distance, 0.0, length_);
  double t;
  const Segment& s = segs_[locate(distance, &t)];
  if (position) *position = s.position(t);
  if (tangent) {
    Point d = s.derivative(t);
    if (!(d.length() > 1e-12 * (s.end() - s.p[0]).length())) {
      // A cusp or a control point on an end: look just beside it.
      d = s.derivative(t < 0.5 ? t + 1e-6 : t - 1e-6);
    }
    *tangent = unitOr(d, unitOr(s.end() - s.p[0], {1, 0}));
  }
  return true;
}

bool ContourMeasure::getMatrix(double distance, Matrix* matrix, bool withPosition, bool withTangent) const {
  Point pos, tan;
  if (!getPosTan(distance, &pos, &tan)) return false;
  if (!matrix) return true;
  Matrix m;
  if (withTangent) m = Matrix{tan.x, tan.y, -tan.y, tan.x, 0, 0};
  if (withPosition) {
    m.e = pos.x;
    m.f = pos.y;
  }
  *matrix = m;
  return true;
}

bool ContourMeasure::getSegment(double startD, double stopD, Path* dst, bool startWithMoveTo) const {
  if (!dst || pieces_.empty()) return false;
  if (startD < 0) startD = 0;
  if (stopD > length_) stopD = length_;
  if (!(startD <= stopD)) return false;  // NaN too
  double t0, t1;
  int s0 = locate(startD, &t0);
  const int s1 = locate(stopD, &t1);
  if (startWithMoveTo) dst->moveTo(segs_[s0].position(t0));
  if (startD == stopD) {
    Point last;
    if (dst->lastPoint(&last)) dst->lineTo(last);
    return true;
  }
  // locate() reports a joint as t = 1 of the earlier segment, which would add an empty range to
  // dst.
  if (s0 < s1 && t0 >= 1) {  // starting exactly at a joint: begin with the next segment
    ++s0;
    t0 = 0;
  }
  if (s0 == s1) {
    segs_[s0].appendRange(t0, t1, dst);
    return true;
  }
  segs_[s0].appendRange(t0, 1, dst);
  for (++s0; s0 < s1; ++s0) segs_[s0].appendRange(0, 1, dst);
  if (t1 > 0) segs_[s1].appendRange(0, t1, dst);
  return true;
}

struct ContourMeasureIter::Impl {
  std::vector<Contour> contours;
  size_t next = 0;
  double tol = 0.5;

  // Halves the range until its midpoint lies within tol of the chord's midpoint, at most 16 levels
  // deep. The left half must go first because dist accumulates along the curve.
  void subdivide(const Segment& s, int segIndex, double t0, double t1, int depth, double* dist,
                 std::vector<ContourMeasure::Piece>* pieces) {
    const double tm = (t0 + t1) / 2;
    const Point a = s.position(t0), b = s.position(t1), m = s.position(tm);
    const bool flat = (m - (a + b) * 0.5).length() <= tol;
    // At least four pieces per curve keep the quadrature exact to about 1e-12.
    if (depth < 16 && (!flat || depth < 2)) {
      subdivide(s, segIndex, t0, tm, depth + 1, dist, pieces);
      subdivide(s, segIndex, tm, t1, depth + 1, dist, pieces);
      return;
    }
    const double len = arcLength(s, t0, t1);
    if (len > 0) {
      *dist += len;
      pieces->push_back({*dist, t1, segIndex});
    }
  }
};

ContourMeasureIter::ContourMeasureIter(const Path& path, bool forceClosed, double resScale)
    : impl_(std::make_unique<Impl>()) {
  if (!(resScale > 0) || !std::isfinite(resScale)) resScale = 1;
  // A scale of 4 gives a tolerance of 0.125; zero, negative, NaN or infinite scales count as 1.
  impl_->tol = 0.5 / resScale;
  if (path.isFinite()) detail::extractContours(path, forceClosed, &impl_->contours);
}

ContourMeasureIter::~ContourMeasureIter() = default;

std::shared_ptr<ContourMeasure> ContourMeasureIter::next() {
  while (impl_->next < impl_->contours.size()) {
    Contour& c = impl_->contours[impl_->next++];
    std::shared_ptr<ContourMeasure> m(new ContourMeasure());
    double dist = 0;
    for (const Segment& s : c.segs) {
      // The index the segment will have if it is kept. One without pieces is not stored, and the
      // next segment takes this index instead.
      const int index = static_cast<int>(m->segs_.size());
      const size_t before = m->pieces_.size();
      if (s.verb == Verb::Line) {
        const double len = (s.p[1] - s.p[0]).length();
        if (len > 0) {
          dist += len;
          m->pieces_.push_back({dist, 1, index});
        }
      } else {
        impl_->subdivide(s, index, 0, 1, 0, &dist, &m->pieces_);
      }
      if (m->pieces_.size() > before) {
        // If the last pieces were dropped for having no length, t would otherwise stop short of 1.
        m->pieces_.back().t = 1;  // ends exactly at the segment's end
        m->segs_.push_back(s);
      }
    }
    if (!(dist > 0) || !std::isfinite(dist)) continue;
    m->length_ = dist;
    m->closed_ = c.closed;
    return m;
  }
  return nullptr;
}

}  // namespace gfx

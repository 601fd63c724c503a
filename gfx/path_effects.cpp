/*
 * Implements path effects behind factory functions. Each factory checks its numbers and returns
 * null when they are unusable, and the effect classes rely on those checks without repeating them.
 * filterPath rebuilds dst from src and returns false when it gives up. The dash, trim, discrete
 * and stamping effects walk the source by arc length, corner rounding works on segments, and the
 * line hatch works on flattened edges. Settings are fixed at construction, so a call leaves
 * nothing behind in the effect, and changes to how the result is painted go through StrokeRec.
 */
#include "gfx/path_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/contour_measure.h"
#include "gfx/path_internal.h"

namespace gfx {

namespace {

using detail::Contour;
using detail::Segment;

// ---------------------------------------------------------------- dash

class DashEffect final : public PathEffect {
 public:
  // Intervals alternate between dash (even index) and gap (odd index). The constructor turns the
  // phase into a starting interval and the length left in it. With {10, 5} and phase -3, the phase
  // becomes 12, which passes the dash and 2 units of the gap, so each contour starts with 3 units
  // of gap.
  DashEffect(std::vector<double> intervals, double phase) : intervals_(std::move(intervals)) {
    total_ = 0;
    for (double v : intervals_) total_ += v;
    // Bring the phase into [0, total), counting a negative phase backwards.
    if (phase < 0) {
      phase = -phase;
      if (phase > total_) phase = std::fmod(phase, total_);
      phase = total_ - phase;
      // A negative phase that is a whole number of patterns lands on total_ itself and has to wrap
      // to 0 to stay inside the range.
      if (phase == total_) phase = 0;
    } else if (phase >= total_) {
      phase = std::fmod(phase, total_);
    }
    // These defaults stand if rounding lets the loop below run past every interval.
    firstIndex_ = 0;
    firstLength_ = intervals_[0];
    for (size_t i = 0; i < intervals_.size(); ++i) {
      const double gap = intervals_[i];
      // An interval that is used up exactly is passed over, but one of zero length at phase 0 is
      // kept as the start, so a pattern may open with a zero-length dash.
      if (phase > gap || (phase == gap && gap != 0)) {
        phase -= gap;
      } else {
        firstIndex_ = i;
        firstLength_ = gap - phase;
        break;
      }
    }
  }

  bool filterPath(const Path& src, Path* dst, StrokeRec*) const override {
    dst->reset();
    if (!src.isFinite()) return false;
    // Give up rather than build millions of dashes.
    constexpr double kMaxDashCount = 1000000;
    double dashCount = 0;
    ContourMeasureIter iter(src, false);
    while (auto m = iter.next()) {
      const double length = m->length();
      // Estimated before any dash of this contour is cut, and summed over all contours: a length
      // of 300 with {10, 5} adds 300 * 1 / 15 = 20.
      dashCount += length * double(intervals_.size() / 2) / total_;
      if (dashCount > kMaxDashCount) {
        dst->reset();
        return false;
      }
      bool skipFirst = m->isClosed();  // a closed contour's first dash joins its last
      bool added = false;
      size_t index = firstIndex_;
      double distance = 0, dlen = firstLength_;
      // A zero-length interval leaves distance where it is, but the index still moves on, and the
      // positive total guarantees progress within one round of the pattern.
      while (distance < length) {
        added = false;
        if (index % 2 == 0 && !skipFirst) {
          added = true;
          m->getSegment(distance, distance + dlen, dst, true);
        }
        distance += dlen;
        skipFirst = false;
        if (++index == intervals_.size()) index = 0;
        dlen = intervals_[index];
      }
      // Adds the opening dash skipped above. If the loop ended on a dash, this one continues it
      // without a new move, so the two form one piece across the start point: with {10, 5} on a
      // closed length of 40, the dash from 30 to 40 runs on into 0 to 10. If it ended in a gap,
      // the dash starts on its own.
      if (m->isClosed() && firstIndex_ % 2 == 0 && firstLength_ >= 0) {
        m->getSegment(0, firstLength_, dst, !added);
      }
    }
    return true;
  }

 private:
  std::vector<double> intervals_;
  double total_ = 0;
  // Where the pattern stands at the start of every contour; it does not carry on from one contour
  // to the next.
  size_t firstIndex_ = 0;
  double firstLength_ = 0;
};

// ---------------------------------------------------------------- trim

class TrimEffect final : public PathEffect {
 public:
  // start and stop are fractions of the length of all contours together, already clamped to 0 to 1
  // by the factory.
  TrimEffect(double start, double stop, TrimMode mode) : start_(start), stop_(stop), mode_(mode) {}

  bool filterPath(const Path& src, Path* dst, StrokeRec*) const override {
    dst->reset();
    if (!src.isFinite()) return false;
    // Trimming everything away is a success with an empty dst, not a failure.
    if (mode_ == TrimMode::Normal && start_ >= stop_) return true;
    // The contours are measured and kept first, because the fractions can only become distances
    // once the total length is known.
    std::vector<std::shared_ptr<ContourMeasure>> measures;
    double len = 0;
    ContourMeasureIter iter(src, false);
    while (auto m = iter.next()) {
      len += m->length();
      measures.push_back(std::move(m));
    }
    const double arcStart = len * start_, arcStop = len * stop_;
    if (mode_ == TrimMode::Normal) {
      addSegments(measures, arcStart, arcStop, dst, true);
    } else {
      // The end of the path first, then its start: on a single closed contour
      // the two stretches meet at the start point and form one piece. Open or
      // separate contours keep their pieces apart (no edge is invented between
      // the path's end and its start).
      const bool joinUp = measures.size() == 1 && measures[0]->isClosed();
      if (arcStop < len) addSegments(measures, arcStop, len, dst, true);
      // The move is left out only when the closing stretch was really emitted just before;
      // otherwise there would be nothing to continue from.
      if (arcStart > 0) addSegments(measures, 0, arcStart, dst, !(joinUp && arcStop < len));
    }
    return true;
  }

 private:
  // Cuts the range start to stop, measured along all contours laid end to end. With contours of
  // 100 and 300, the range 100 to 200 skips the first and takes 0 to 100 of the second. getSegment
  // may be handed a start below 0 or a stop past the contour's length.
  static void addSegments(const std::vector<std::shared_ptr<ContourMeasure>>& measures, double start, double stop,
                          Path* dst, bool moveTo) {
    double offset = 0;
    for (const auto& m : measures) {
      const double next = offset + m->length();
      if (start < next) {
        m->getSegment(start - offset, stop - offset, dst, moveTo);
        if (stop <= next) break;
      }
      offset = next;
      // Only the first contour may continue the caller's piece; later ones begin with their own
      // move.
      moveTo = true;
    }
  }

  double start_, stop_;
  TrimMode mode_;
};

// ---------------------------------------------------------------- corner

class CornerEffect final : public PathEffect {
 public:
  explicit CornerEffect(double radius) : radius_(radius) {}

  // The step from a towards b by the radius; false when the segment is too
  // short for two corners, in which case the step reaches its middle.
  bool computeStep(Point a, Point b, Point* step) const {
    const double dist = Point::distance(a, b);
    *step = b - a;
    // With radius 10, a segment of 30 gives a step of 10 and keeps a straight middle, while one of
    // 15 gives 7.5 and returns false. Zero-length segments also end here, which keeps the division
    // below from dividing by zero.
    if (dist <= radius_ * 2) {
      *step = *step * 0.5;
      return false;
    }
    *step = *step * (radius_ / dist);
    return true;
  }

  // Each line is shortened by the step at both ends, and a quad with the old corner as its control
  // point bridges the gap to the next line. Corners that touch a curve stay sharp.
  bool filterPath(const Path& src, Path* dst, StrokeRec*) const override {
    dst->reset();
    if (!src.isFinite()) return false;
    std::vector<Contour> contours;
    detail::extractContours(src, false, &contours);
    for (const Contour& c : contours) {
      if (c.segs.empty()) {
        dst->moveTo(c.start);
        continue;
      }
      // Says whether dst already has a current point for this contour. A closed contour starts one
      // step past its first corner, so that this corner can be rounded at the end.
      bool prevIsValid = !c.closed;
      if (!c.closed) dst->moveTo(c.start);
      Point step{}, firstStep{};
      Point lastCorner = c.start;
      bool lastWasLine = false;
      for (size_t i = 0; i < c.segs.size(); ++i) {
        const Segment& s = c.segs[i];
        if (s.verb == Verb::Line) {
          const bool drawSegment = computeStep(s.p[0], s.p[1], &step);
          if (!prevIsValid) {
            dst->moveTo(s.p[0] + step);
            prevIsValid = true;
          } else if (i == 0 || !lastWasLine) {
            dst->lineTo(s.p[0] + step);  // no corner at an open start or after a curve
          } else {
            dst->quadTo(s.p[0], s.p[0] + step);
          }
          // When the segment was too short, the step has already reached its middle and no
          // straight part is left; the next corner begins from there.
          if (drawSegment) dst->lineTo(s.p[1] - step);
          if (i == 0) firstStep = step;
          lastWasLine = true;
        } else {
          // Curves are kept as they are.
          if (!prevIsValid) {
            dst->moveTo(s.p[0]);
            prevIsValid = true;
          } else if (lastWasLine) {
            // The previous line stopped short of its end, so it is extended to the corner before
            // the curve begins.
            dst->lineTo(s.p[0]);
          }
          switch (s.verb) {
            case Verb::Quad: dst->quadTo(s.p[1], s.p[2]); break;
            case Verb::Conic: dst->conicTo(s.p[1], s.p[2], s.weight); break;
            default: dst->cubicTo(s.p[1], s.p[2], s.p[3]); break;
          }
          lastWasLine = false;
        }
        lastCorner = s.end();
      }
      if (c.closed) {
        // firstStep is set only when the contour opens with a line. If it opens with a curve,
        // close() alone draws what is left up to the start.
        if (firstStep.x != 0 || firstStep.y != 0) {
          if (lastWasLine) dst->quadTo(lastCorner, lastCorner + firstStep);
          else dst->lineTo(lastCorner + firstStep);
        }
        dst->close();
      } else if (lastWasLine) {
        // The final line of an open contour was also cut short, and here it is taken to its real
        // end.
        dst->lineTo(lastCorner);
      }
    }
    return true;
  }

 private:
  double radius_;
};

// ---------------------------------------------------------------- discrete

// The linear congruential generator the effect has always used, so that a
// seed keeps giving the same outline.
class LcgRandom {
 public:
  explicit LcgRandom(uint32_t seed) : seed_(seed) {}
  uint32_t nextU() {
    // Relies on unsigned arithmetic wrapping at 32 bits. Changing either constant would change
    // every outline made from an existing seed.
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_;
  }
  // Uniform in [0, 1), from the top 23 bits as a float mantissa.
  float nextF() {
    // 0x3f800000 is the bit pattern of 1.0f, so filling the mantissa gives a value from 1 up to
    // but not including 2, and subtracting 1 shifts it to the wanted range. With only the top
    // mantissa bit set, the result is 0.5.
    uint32_t bits = 0x3f800000u | (nextU() >> 9);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
  }
  double nextSigned1() { return double(nextF()) * 2 - 1; }

 private:
  uint32_t seed_;
};

// Replaces each contour with straight pieces whose points are pushed sideways by a random amount
// of up to the deviation. One generator runs through all contours in order, so the same path and
// seed give the same result.
class DiscreteEffect final : public PathEffect {
 public:
  DiscreteEffect(double segLength, double deviation, uint32_t seed)
      : segLength_(segLength), deviation_(deviation), seed_(seed) {}

  bool filterPath(const Path& src, Path* dst, StrokeRec* rec) const override {
    dst->reset();
    if (!src.isFinite()) return false;
    const bool doFill = rec ? rec->fill : true;
    ContourMeasureIter iter(src, doFill);
    // The first contour is fetched ahead of the loop because its length is part of the seed; later
    // contours do not affect the seed.
    auto m = iter.next();
    if (!m) return true;
    // The rounded length joins the seed; a length past the 64-bit range
    // (an infinite sum of huge segments) joins as 0.
    const double rounded = std::floor(m->length() + 0.5);
    // Converting a double outside the integer's range is undefined, so the magnitude is tested
    // first; NaN fails the test as well.
    const int64_t lengthBits = std::fabs(rounded) < 9e18 ? static_cast<int64_t>(rounded) : 0;
    const uint32_t seed = seed_ ^ static_cast<uint32_t>(lengthBits);
    LcgRandom rand(seed ^ ((seed << 16) | (seed >> 16)));
    Point p, v;
    auto perturb = [&](Point* pt, Point tangent, double amount) {
      const Point normal{tangent.y, -tangent.x};  // tangent is unit length
      *pt += normal * amount;
    };
    constexpr int kMaxSegments = 100000;
    for (; m; m = iter.next()) {
      const double length = m->length();
      // With a segment length of 10, a contour shorter than 30 is copied unchanged when filling,
      // and one shorter than 20 otherwise.
      if (segLength_ * (2 + (doFill ? 1 : 0)) > length) {
        m->getSegment(0, length, dst, true);  // too short to break up
        continue;
      }
      // Rounds to a whole number of equal pieces: a length of 47 at 10 gives 5 pieces of 9.4. The
      // limit is applied before the cast so that a huge ratio still fits an int.
      int n = static_cast<int>(std::min<double>(std::floor(length / segLength_ + 0.5), kMaxSegments));
      const double delta = length / n;
      double distance = 0;
      // On a closed contour the points sit in the middle of the pieces and close() draws the last
      // edge: a length of 40 in 4 pieces puts them at 5, 15, 25 and 35. An open contour gets both
      // of its ends as well, so 4 pieces have 5 points.
      if (m->isClosed()) {
        n -= 1;
        distance += delta / 2;
      }
      if (m->getPosTan(distance, &p, &v)) {
        perturb(&p, v, rand.nextSigned1() * deviation_);
        dst->moveTo(p);
      }
      while (--n >= 0) {
        distance += delta;
        if (m->getPosTan(distance, &p, &v)) {
          perturb(&p, v, rand.nextSigned1() * deviation_);
          dst->lineTo(p);
        }
      }
      if (m->isClosed()) dst->close();
    }
    return true;
  }

 private:
  double segLength_, deviation_;
  uint32_t seed_;
};

// ---------------------------------------------------------------- 1D path

class Path1DEffect final : public PathEffect {
 public:
  Path1DEffect(const Path& stamp, double advance, double phase, Path1DStyle style)
      : stamp_(stamp), advance_(advance), style_(style) {
    stamp_.setFillType(FillType::Winding);
    // The first stamp sits at advance - phase into each contour (phase
    // counts backwards along the pattern); a negative phase counts forwards.
    if (phase < 0) {
      // For an advance of 10, phase 3 gives an offset of 7, phase -3 gives 3, and phase 0 first
      // gives 10, which the test below turns into 0.
      phase = -phase;
      if (phase > advance) phase = std::fmod(phase, advance);
    } else {
      if (phase > advance) phase = std::fmod(phase, advance);
      phase = advance - phase;
    }
    if (phase >= advance) phase = 0;
    initialOffset_ = phase;
    // Split once here and reused for every stamp, since bending needs the separate segments. The
    // other two styles place stamp_ itself.
    detail::extractContours(stamp_, false, &stampContours_);
  }

  bool filterPath(const Path& src, Path* dst, StrokeRec* rec) const override {
    dst->reset();
    if (!src.isFinite()) return false;
    // The result consists of whole shapes, so it is to be filled even if the source was to be
    // stroked.
    if (rec) rec->fill = true;
    // Count the stamps first: a contour that would take more than the limit
    // is refused before any is placed (placing them all first cost seconds).
    constexpr double kMaxStampsPerContour = 100000;
    std::vector<std::shared_ptr<ContourMeasure>> measures;
    ContourMeasureIter iter(src, false);
    while (auto m = iter.next()) {
      // A length of 95 with offset 7 and advance 10 gives ceil(8.8) = 9 stamps, at 7, 17 and so on
      // up to 87. The negated test below also refuses NaN.
      const double stamps = std::ceil((m->length() - initialOffset_) / advance_);
      if (!(stamps <= kMaxStampsPerContour)) return false;
      measures.push_back(std::move(m));
    }
    for (const auto& m : measures) {
      const double length = m->length();
      for (double distance = initialOffset_; distance < length; distance += advance_) place(*m, distance, dst);
    }
    return true;
  }

 private:
  // Puts one stamp at the given distance. Translate uses only the position, Rotate uses the
  // contour's matrix there, and Morph bends the stamp's points one by one. If the contour gives no
  // position, the stamp is left out.
  void place(const ContourMeasure& m, double distance, Path* dst) const {
    switch (style_) {
      case Path1DStyle::Translate: {
        Point pos;
        if (m.getPosTan(distance, &pos, nullptr)) dst->addPath(stamp_, Matrix::Translate(pos.x, pos.y));
        break;
      }
      case Path1DStyle::Rotate: {
        Matrix mx;
        if (m.getMatrix(distance, &mx)) dst->addPath(stamp_, mx);
        break;
      }
      case Path1DStyle::Morph: morph(m, distance, dst); break;
    }
  }

  // Bends each point of the stamp: its x runs along the contour, its y along the normal.
  static bool morphPoint(const ContourMeasure& m, double distance, Point src, Point* out) {
    Point pos, tan;
    // Each point looks up its own place on the contour. With the tangent at (1, 0), stamp point
    // (2, 3) placed at distance 50 takes the position at 52 and moves it by 3 in y.
    if (!m.getPosTan(distance + src.x, &pos, &tan)) return false;
    *out = {pos.x - tan.y * src.y, pos.y + tan.x * src.y};
    return true;
  }

  // Control points are mapped like end points, and conics keep their weight. A segment with a
  // point that cannot be placed is skipped, while a contour whose start cannot be placed ends the
  // stamp.
  void morph(const ContourMeasure& m, double distance, Path* dst) const {
    for (const Contour& c : stampContours_) {
      Point p[3];
      if (!morphPoint(m, distance, c.start, &p[0])) return;
      dst->moveTo(p[0]);
      for (const Segment& s : c.segs) {
        switch (s.verb) {
          case Verb::Line: {
            // Lines become quads so that they bend too.
            if (morphPoint(m, distance, (s.p[0] + s.p[1]) * 0.5, &p[0]) && morphPoint(m, distance, s.p[1], &p[1]))
              dst->quadTo(p[0], p[1]);
            break;
          }
          case Verb::Quad:
          case Verb::Conic:
            if (morphPoint(m, distance, s.p[1], &p[0]) && morphPoint(m, distance, s.p[2], &p[1])) {
              if (s.verb == Verb::Quad) dst->quadTo(p[0], p[1]);
              else dst->conicTo(p[0], p[1], s.weight);
            }
            break;
          default:
            if (morphPoint(m, distance, s.p[1], &p[0]) && morphPoint(m, distance, s.p[2], &p[1]) &&
                morphPoint(m, distance, s.p[3], &p[2]))
              dst->cubicTo(p[0], p[1], p[2]);
            break;
        }
      }
      if (c.closed) dst->close();
    }
  }

  Path stamp_;
  std::vector<Contour> stampContours_;
  double advance_;
  // Distance of the first stamp into each contour, at least 0 and below advance_.
  double initialOffset_ = 0;
  Path1DStyle style_;
};

// ---------------------------------------------------------------- 2D line

class Line2DEffect final : public PathEffect {
 public:
  // matrix takes lattice space to path space and inverse goes back. Both are stored so that the
  // inversion, which can fail, is done once by the factory.
  Line2DEffect(double width, const Matrix& m, const Matrix& inverse) : width_(width), matrix_(m), inverse_(inverse) {}

  bool filterPath(const Path& src, Path* dst, StrokeRec* rec) const override {
    dst->reset();
    if (!src.isFinite()) return false;
    // Work in lattice space, where rows are one unit apart.
    const Path tmp = src.transformed(inverse_);
    const Rect b = tmp.bounds();
    if (!b.isFinite()) return false;
    const double l = std::round(b.left), t = std::round(b.top), r = std::round(b.right), btm = std::round(b.bottom);
    // A shape that rounds to no rows or no columns gives an empty but successful result, and the
    // stroke settings are still applied.
    if (!(l < r && t < btm)) {
      finish(rec);
      return true;
    }
    constexpr double kMaxRows = 1 << 20, kMaxCoord = 1e9;
    // Checked before the casts to long and before one bucket per row is allocated, so neither can
    // be driven out of range by huge bounds.
    if (btm - t > kMaxRows || std::fabs(l) > kMaxCoord || std::fabs(r) > kMaxCoord || std::fabs(t) > kMaxCoord ||
        std::fabs(btm) > kMaxCoord)
      return false;
    const long top = static_cast<long>(t), rows = static_cast<long>(btm - t);
    const long left = static_cast<long>(l), right = static_cast<long>(r);

    // Crossings of each row's centre line, bucketed by row.
    std::vector<detail::FlatContour> flat;
    detail::flatten(src, detail::booleanTolerance(src.bounds()), &flat);
    std::vector<std::vector<std::pair<double, int>>> cross(static_cast<size_t>(rows));
    for (auto& f : flat) {
      const size_t n = f.pts.size();
      // The modulo joins the last point to the first, since fills treat contours as closed.
      // Contours of a single point have no edges.
      for (size_t i = 0; i < n && n > 1; ++i) {
        Point a = inverse_.mapPoint(f.pts[i]), c = inverse_.mapPoint(f.pts[(i + 1) % n]);
        int dir = 1;
        if (a.y == c.y) continue;
        if (a.y > c.y) {
          std::swap(a, c);
          dir = -1;
        }
        // Rows whose centre y + 0.5 lies in [a.y, c.y).
        long r0 = static_cast<long>(std::ceil(a.y - 0.5)), r1 = static_cast<long>(std::ceil(c.y - 0.5));
        // An edge from y 0.2 to 2.5 covers rows 0 and 1; the centre at 2.5 belongs to the edge
        // that continues from there. Clamping keeps the bucket index valid when the rounded bounds
        // leave out a partly covered row.
        r0 = std::max(r0, top);
        r1 = std::min(r1, top + rows);
        for (long row = r0; row < r1; ++row) {
          const double yc = row + 0.5;
          const double x = a.x + (yc - a.y) * (c.x - a.x) / (c.y - a.y);
          cross[static_cast<size_t>(row - top)].push_back({x, dir});
        }
      }
    }
    const bool evenOdd = src.isEvenOdd(), inverse = src.isInverseFillType();
    std::vector<std::pair<long, long>> spans;
    for (long row = 0; row < rows; ++row) {
      auto& xs = cross[static_cast<size_t>(row)];
      // The crossings arrive in contour order and must run from left to right for the winding sum
      // to describe the stretch after each one.
      std::sort(xs.begin(), xs.end());
      spans.clear();
      int wind = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        wind += xs[i].second;
        if (!(evenOdd ? (wind & 1) : wind != 0)) continue;
        // Pixels whose centre x + 0.5 lies in [x0, x1), clipped to the bounds.
        long x0 = std::max(left, static_cast<long>(std::ceil(xs[i].first - 0.5)));
        long x1 = std::min(right, static_cast<long>(std::ceil(xs[i + 1].first - 0.5)));
        if (x0 >= x1) continue;
        // Touching or overlapping stretches become one, so [2, 5) and [5, 8) give a single line
        // rather than two with a seam.
        if (!spans.empty() && spans.back().second >= x0) spans.back().second = std::max(spans.back().second, x1);
        else spans.push_back({x0, x1});
      }
      // An inverse fill takes the complement, but only within the rounded bounds: with bounds 0 to
      // 10 and a span [2, 5), the result is [0, 2) and [5, 10).
      if (inverse) {
        std::vector<std::pair<long, long>> out;
        long at = left;
        for (auto& s : spans) {
          if (s.first > at) out.push_back({at, s.first});
          at = std::max(at, s.second);
        }
        if (at < right) out.push_back({at, right});
        spans.swap(out);
      }
      for (auto& s : spans) {
        // Spans a single cell wide produce no line.
        if (s.second - s.first > 1) {
          const double y = top + row + 0.5;
          dst->moveTo(matrix_.mapPoint({s.first + 0.5, y}));
          dst->lineTo(matrix_.mapPoint({s.second + 0.5, y}));
        }
      }
    }
    finish(rec);
    return true;
  }

 private:
  // Asks for the lines to be stroked at the effect's own width. rec is optional and may be null.
  void finish(StrokeRec* rec) const {
    if (rec) {
      rec->fill = false;
      rec->style.width = width_;
    }
  }

  double width_;
  Matrix matrix_, inverse_;
};

// ---------------------------------------------------------------- compose, sum

class ComposeEffect final : public PathEffect {
 public:
  ComposeEffect(PathEffectRef outer, PathEffectRef inner) : outer_(std::move(outer)), inner_(std::move(inner)) {}
  // If the inner effect fails, the outer one is applied to the unchanged source. Both receive the
  // same rec, so the outer effect sees what the inner one set in it.
  bool filterPath(const Path& src, Path* dst, StrokeRec* rec) const override {
    Path tmp;
    const Path* from = &src;
    if (inner_->filterPath(src, &tmp, rec)) from = &tmp;
    return outer_->filterPath(*from, dst, rec);
  }

 private:
  PathEffectRef outer_, inner_;
};

class SumEffect final : public PathEffect {
 public:
  SumEffect(PathEffectRef first, PathEffectRef second) : first_(std::move(first)), second_(std::move(second)) {}
  bool filterPath(const Path& src, Path* dst, StrokeRec* rec) const override {
    dst->reset();
    if (!src.isFinite()) return false;
    // Both effects read the original source and write to separate paths, because filterPath clears
    // its destination. One of them succeeding is enough.
    Path a, b;
    const bool okA = first_->filterPath(src, &a, rec);
    const bool okB = second_->filterPath(src, &b, rec);
    if (okA) dst->addPath(a);
    if (okB) dst->addPath(b);
    return okA || okB;
  }

 private:
  PathEffectRef first_, second_;
};

}  // namespace

// DashEffect divides by the total and pairs dashes with gaps, so the count must be even and the
// sum positive. Single zero intervals are allowed; a list of zeros, or a sum that overflows, is
// refused.
PathEffectRef makeDashPathEffect(const std::vector<double>& intervals, double phase) {
  if (intervals.size() < 2 || intervals.size() % 2 != 0 || !std::isfinite(phase)) return nullptr;
  double total = 0;
  for (double v : intervals) {
    if (!(v >= 0) || !std::isfinite(v)) return nullptr;
    total += v;
  }
  if (!(total > 0) || !std::isfinite(total)) return nullptr;
  return std::make_shared<DashEffect>(intervals, phase);
}

PathEffectRef makeTrimPathEffect(double start, double stop, TrimMode mode) {
  if (!std::isfinite(start) || !std::isfinite(stop)) return nullptr;
  // Tested before clamping, so a range such as -1 to 2 also counts as keeping the whole path.
  if (start <= 0 && stop >= 1 && mode == TrimMode::Normal) return nullptr;  // keeps everything
  start = std::clamp(start, 0.0, 1.0);
  stop = std::clamp(stop, 0.0, 1.0);
  if (start >= stop && mode == TrimMode::Inverted) return nullptr;  // removes nothing
  return std::make_shared<TrimEffect>(start, stop, mode);
}

PathEffectRef makeCornerPathEffect(double radius) {
  if (!(radius > 0) || !std::isfinite(radius)) return nullptr;
  return std::make_shared<CornerEffect>(radius);
}

PathEffectRef makeDiscretePathEffect(double segLength, double deviation, uint32_t seed) {
  if (!std::isfinite(segLength) || !std::isfinite(deviation)) return nullptr;
  // The contour length is divided by this value, so zero, negative and tiny lengths are refused.
  // The deviation may be any finite number.
  if (segLength <= 1.0 / 4096) return nullptr;
  return std::make_shared<DiscreteEffect>(segLength, deviation, seed);
}

// The advance must be positive because the stamping loop steps by it and would otherwise never
// reach the end of the contour.
PathEffectRef makePath1DPathEffect(const Path& stamp, double advance, double phase, Path1DStyle style) {
  if (!(advance > 0) || !std::isfinite(advance) || !std::isfinite(phase) || stamp.isEmpty() || !stamp.isFinite())
    return nullptr;
  return std::make_shared<Path1DEffect>(stamp, advance, phase, style);
}

PathEffectRef makeLine2DPathEffect(double width, const Matrix& matrix) {
  if (!(width >= 0) || !std::isfinite(width)) return nullptr;
  Matrix inverse;
  // Without an inverse the shape cannot be brought into lattice space, so a matrix that cannot be
  // inverted gives no effect.
  if (!matrix.invert(&inverse)) return nullptr;
  return std::make_shared<Line2DEffect>(width, matrix, inverse);
}

// A missing effect stands for no change, so the other one is returned as it is, or null when both
// are missing. This also ensures that ComposeEffect never holds a null.
PathEffectRef makeComposePathEffect(PathEffectRef outer, PathEffectRef inner) {
  if (!outer) return inner;
  if (!inner) return outer;
  return std::make_shared<ComposeEffect>(std::move(outer), std::move(inner));
}

PathEffectRef makeSumPathEffect(PathEffectRef first, PathEffectRef second) {
  if (!first) return second;
  if (!second) return first;
  return std::make_shared<SumEffect>(std::move(first), std::move(second));
}

}  // namespace gfx

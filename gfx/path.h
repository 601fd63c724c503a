// Path: contours of lines and curves with a fill rule, the shape type of the drawing layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/geometry.h"

namespace gfx {

enum class FillType : uint8_t { Winding, EvenOdd, InverseWinding, InverseEvenOdd };

enum class Verb : uint8_t {
  Move,   // 1 point
  Line,   // 1 point
  Quad,   // 2 points
  Conic,  // 2 points and a weight
  Cubic,  // 3 points
  Close,  // 0 points
};

// Number of points a verb adds to the point list.
constexpr int pointsForVerb(Verb v) {
  switch (v) {
    case Verb::Move: case Verb::Line: return 1;
    case Verb::Quad: case Verb::Conic: return 2;
    case Verb::Cubic: return 3;
    case Verb::Close: return 0;
  }
  return 0;
}

class Path {
 public:
  Path() = default;

  // Building. A drawing verb without a preceding moveTo starts at the last
  // contour's start point (or 0,0), as SVG path data does.
  Path& moveTo(Point p);
  Path& moveTo(double x, double y) { return moveTo({x, y}); }
  Path& lineTo(Point p);
  Path& lineTo(double x, double y) { return lineTo({x, y}); }
  Path& quadTo(Point p1, Point p2);
  Path& quadTo(double x1, double y1, double x2, double y2) { return quadTo({x1, y1}, {x2, y2}); }
  Path& conicTo(Point p1, Point p2, double weight);
  Path& cubicTo(Point p1, Point p2, Point p3);
  Path& cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    return cubicTo({x1, y1}, {x2, y2}, {x3, y3});
  }
  // SVG elliptical arc from the current point to end (path data's "A" command).
  Path& arcTo(double rx, double ry, double xAxisRotateDeg, bool largeArc, bool sweep, Point end);
  Path& close();

  // Closed shapes, each its own contour, clockwise in y-down space.
  Path& addRect(const Rect& r);
  Path& addOval(const Rect& r);
  Path& addCircle(Point c, double radius) { return addOval(Rect::LTRB(c.x - radius, c.y - radius, c.x + radius, c.y + radius)); }
  // Rectangle with elliptical corners of radii rx, ry (clamped to half the sides).
  Path& addRoundRect(const Rect& r, double rx, double ry);
  // Appends the contours of other, mapped by m.
  Path& addPath(const Path& other, const Matrix& m = Matrix());

  // A contour of lines through count points (anything with x and y): the
  // path moveTo(pts[0]) and lineTo each of the others build, built at once.
  template <class P>
  Path& addPolyline(const P* pts, size_t count) {
    if (count == 0) return *this;
    moveTo(Point{pts[0].x, pts[0].y});
    Contours& d = write();
    d.verbs.insert(d.verbs.end(), count - 1, Verb::Line);
    const size_t at = d.pts.size();
    d.pts.resize(at + count - 1);
    for (size_t i = 1; i < count; ++i) d.pts[at + i - 1] = Point{pts[i].x, pts[i].y};
    return *this;
  }

  void reset();
  // Moves point i (of points()) to p, every verb as it was: a path written
  // again in place where only some of its points moved.
  void setPoint(size_t i, Point p) { write().pts[i] = p; }
  // Room for this many verbs and points in all (a path about to be built).
  void reserve(size_t verbs, size_t points) {
    Contours& d = write();
    d.verbs.reserve(verbs);
    d.pts.reserve(points);
  }

  // Fill rule.
  FillType fillType() const { return fill_; }
  void setFillType(FillType f) { fill_ = f; }
  bool isInverseFillType() const { return fill_ == FillType::InverseWinding || fill_ == FillType::InverseEvenOdd; }
  void toggleInverseFillType();
  bool isEvenOdd() const { return fill_ == FillType::EvenOdd || fill_ == FillType::InverseEvenOdd; }

  // Queries.
  bool isEmpty() const { return read().verbs.empty(); }
  bool isFinite() const;
  int countVerbs() const { return static_cast<int>(read().verbs.size()); }
  int countPoints() const { return static_cast<int>(read().pts.size()); }
  const std::vector<Verb>& verbs() const { return read().verbs; }
  const std::vector<Point>& points() const { return read().pts; }
  const std::vector<double>& conicWeights() const { return read().weights; }
  // Whether the two share their contours (one a copy of the other, neither
  // changed since): for tests.
  bool sharesContoursWith(const Path& o) const { return data_ && data_ == o.data_; }
  bool lastPoint(Point* out) const;
  // Bounds of every point, control points included; empty rect for an empty path.
  Rect bounds() const;
  // Bounds of the curves themselves (extrema of each segment).
  Rect tightBounds() const;
  // True when (x, y) is inside under the fill rule.
  bool contains(double x, double y) const;

  // Geometry.
  void transform(const Matrix& m);
  Path transformed(const Matrix& m) const;
  void offset(double dx, double dy) { transform(Matrix::Translate(dx, dy)); }

  bool operator==(const Path& o) const {
    if (fill_ != o.fill_) return false;
    if (data_ == o.data_) return true;
    const Contours &a = read(), &b = o.read();
    return a.verbs == b.verbs && a.pts == b.pts && a.weights == b.weights;
  }

  // Walks the path segment by segment. Each segment carries its start point, so
  // pts[0] is the current point for drawing verbs.
  class Iter {
   public:
    // With conicsAsQuads, each conic is returned as a run of quads within
    // conicTolerance of it (in the path's units: pass 0.25 / scale for a path
    // drawn enlarged by scale).
    explicit Iter(const Path& path, bool conicsAsQuads = false, double conicTolerance = 0.25);
    // With closingLines, a close whose contour ends away from its start is
    // reported as a Line to the start first, then the Close (the closing
    // edge then comes back as its own segment when a path is rebuilt verb by verb).
    Iter(const Path& path, bool conicsAsQuads, double conicTolerance, bool closingLines);
    // Fills pts (up to 4: start + the verb's points) and returns true with verb set,
    // or returns false at the end.
    bool next(Verb* verb, Point pts[4], double* conicWeight = nullptr);

   private:
    const Path& path_;
    bool conicsAsQuads_;
    double conicTolerance_;
    size_t verb_ = 0, pt_ = 0, weight_ = 0;
    Point last_{}, moveStart_{};
    std::vector<Point> pendingQuads_;  // conic split into quads: pairs of (ctrl, end)
    size_t pendingAt_ = 0;
    bool closingLines_ = false;
    bool closeLineSent_ = false;  // the closing line went out; the Close comes next
  };

  // Splits a conic (p0, p1, p2, w) into quads whose error is below tolerance
  // (at most 1024 of them); appends (ctrl, end) pairs to out.
  static void conicToQuads(Point p0, Point p1, Point p2, double w, double tolerance, std::vector<Point>* out);
  // Splits a conic into exactly 2^pow2 quads (pow2 clamped to [0, 10]) by
  // halving at parametric midpoints; appends (ctrl, end) pairs to out and
  // returns the number of quads (an infinite weight gives its control
  // polygon as two straight quads).
  static int conicToQuadsPow2(Point p0, Point p1, Point p2, double w, int pow2, std::vector<Point>* out);

 private:
  void ensureMove();

  // The contours, shared by copies until one of them is changed (copy on
  // write): a path of a million segments recorded into a picture, or kept
  // by a cache and drawn from it, is not copied. Shared contours are never
  // changed, so a path reading them is as thread-safe as a plain value.
  struct Contours {
    std::vector<Verb> verbs;
    std::vector<Point> pts;
    std::vector<double> weights;
  };
  static const Contours& noContours();
  const Contours& read() const { return data_ ? *data_ : noContours(); }
  // This path's own contours to change (made, or copied from shared ones).
  Contours& write() {
    if (!data_)
      data_ = std::make_shared<Contours>();
    else if (data_.use_count() > 1)
      data_ = std::make_shared<Contours>(*data_);
    return *data_;
  }
  std::shared_ptr<Contours> data_;
  FillType fill_ = FillType::Winding;
  int lastMoveIndex_ = -1;  // point index of the current contour's start; -1 before any moveTo
  bool needsMove_ = true;   // after close(), the next drawing verb reopens at the contour start
};

}  // namespace gfx

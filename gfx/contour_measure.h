// Measuring paths by arc length, one contour at a time: length, position and
// tangent at a distance, and extraction of the piece between two distances.
#pragma once

#include <memory>
#include <vector>

#include "gfx/path.h"

namespace gfx {

namespace detail {
struct Segment;
}

class ContourMeasure {
 public:
  ~ContourMeasure();
  ContourMeasure(const ContourMeasure&) = delete;
  ContourMeasure& operator=(const ContourMeasure&) = delete;

  double length() const { return length_; }
  // True when the contour was closed (by a close verb, or forced by the iterator).
  bool isClosed() const { return closed_; }

  // Position and unit tangent at a distance along the contour; the distance
  // is pinned to [0, length]. Either output may be null. Returns false for a
  // NaN distance.
  bool getPosTan(double distance, Point* position, Point* tangent) const;

  // The matrix that maps the origin to the position and the x axis to the
  // tangent direction at the distance (translation only, without tangent).
  bool getMatrix(double distance, Matrix* matrix, bool withPosition = true, bool withTangent = true) const;

  // Appends the part of the contour between the two distances (pinned to
  // [0, length]) to dst, starting with a move when startWithMoveTo, else
  // continuing dst's current contour. A zero-length range adds a zero-length
  // line (so round caps still draw a dot). Returns false when the range is
  // empty (start > stop, or NaN).
  bool getSegment(double startD, double stopD, Path* dst, bool startWithMoveTo) const;

 private:
  friend class ContourMeasureIter;
  ContourMeasure() = default;

  struct Piece {
    double distance;  // cumulative length at the end of the piece
    double t;         // segment parameter at the end of the piece
    int seg;          // index into segs_
  };
  // The segment and its parameter at a distance.
  int locate(double distance, double* t) const;

  std::vector<detail::Segment> segs_;
  std::vector<Piece> pieces_;
  double length_ = 0;
  bool closed_ = false;
};

// Walks the contours of a path, skipping those of zero (or non-finite) length.
// resScale tightens the measuring for paths drawn enlarged.
class ContourMeasureIter {
 public:
  explicit ContourMeasureIter(const Path& path, bool forceClosed = false, double resScale = 1.0);
  ~ContourMeasureIter();

  // The next contour's measure, or null when there are no more.
  std::shared_ptr<ContourMeasure> next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gfx

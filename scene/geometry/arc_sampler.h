// Walking along a path by distance: total length and the point at a distance.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace gfx {
class ContourMeasure;
}

namespace svgscene {

class ArcSampler {
 public:
  virtual ~ArcSampler() = default;
  virtual double length() const = 0;
  virtual Point point_at(double distance) const = 0;
};

// Exact sampler over the contours of a path that may hold curves; contours
// are laid end to end.
class ContourSampler final : public ArcSampler {
 public:
  explicit ContourSampler(const PathData& path);
  ~ContourSampler() override;
  double length() const override { return total_; }
  Point point_at(double distance) const override;
  size_t contour_count() const { return contours_.size(); }

 private:
  std::vector<std::pair<std::shared_ptr<gfx::ContourMeasure>, double>> contours_;  // measure, start distance
  double total_ = 0;
};

// Sampler of a polyline spine.
class PolylineSampler final : public ArcSampler {
 public:
  explicit PolylineSampler(std::vector<Point> points);
  double length() const override { return total_; }
  Point point_at(double distance) const override;
  const std::vector<Point>& points() const { return points_; }

 private:
  std::vector<Point> points_;
  std::vector<double> cumulative_;
  double total_ = 0;
};

// The sampler of a spine given as "d" text: the contour sampler when it has
// curves or arcs, else the polyline of all its points joined; null when the
// spine has no length.
std::unique_ptr<ArcSampler> make_spine_sampler(std::string_view d);

}  // namespace svgscene

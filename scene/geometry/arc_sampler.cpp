/*
 * Maps a distance along a path to a point. make_spine_sampler parses the text and picks the
 * contour sampler when a Q, C or A command occurs, else it flattens the path into one polyline.
 * Both samplers work out their start distances once in the constructor, and point_at only searches
 * them, so queries may come in any order.
 */
#include "scene/geometry/arc_sampler.h"

#include <algorithm>
#include <cmath>

#include "gfx/contour_measure.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_measure.h"

namespace svgscene {

ContourSampler::ContourSampler(const PathData& path) {
  if (path.cmds.empty()) return;
  gfx::ContourMeasureIter iter(to_skpath(path, gfx::FillType::Winding), false, 64.0);
  while (std::shared_ptr<gfx::ContourMeasure> m = iter.next()) {
    const double len = m->length();
    // The negated test also rejects NaN. One bad length would spoil the start distances of the
    // contours after it.
    if (!(len > 0) || !std::isfinite(len)) continue;
    contours_.emplace_back(std::move(m), total_);
    total_ += len;
  }
  // Finite lengths can still add up to infinity; the sampler then becomes empty with length 0.
  if (!std::isfinite(total_)) {
    contours_.clear();
    total_ = 0;
  }
}

ContourSampler::~ContourSampler() = default;

Point ContourSampler::point_at(double distance) const {
  if (contours_.empty()) return {0, 0};
  const gfx::ContourMeasure* measure = contours_.front().first.get();
  double local = 0;
  if (distance > 0) {
    // Searching from the back finds the last contour that starts at or before the distance. With
    // lengths 10 and 5, distance 12 is 2 into the second, 10 is its start, and 20 is cut to its
    // end.
    for (auto it = contours_.rbegin(); it != contours_.rend(); ++it) {
      if (it->second <= distance) {
        measure = it->first.get();
        local = std::min(distance - it->second, measure->length());
        break;
      }
    }
  }
  gfx::Point pos;
  if (!measure->getPosTan(local, &pos, nullptr)) return {0, 0};
  return {pos.x, pos.y};
}

PolylineSampler::PolylineSampler(std::vector<Point> points) : points_(std::move(points)) {
  cumulative_.reserve(points_.size());
  for (size_t i = 0; i < points_.size(); ++i)
    cumulative_.push_back(i == 0 ? 0 : cumulative_[i - 1] + distance(points_[i - 1], points_[i]));
  total_ = points_.size() >= 2 ? cumulative_.back() : 0;
}

Point PolylineSampler::point_at(double d) const {
  if (points_.empty()) return {0, 0};
  if (d <= 0 || points_.size() == 1) return points_.front();
  if (d >= total_) return points_.back();
  // The first point i >= 1 whose distance is at least d.
  const size_t i = static_cast<size_t>(std::lower_bound(cumulative_.begin() + 1, cumulative_.end(), d) -
                                       cumulative_.begin());
  if (i >= points_.size()) return points_.back();
  const double seg = cumulative_[i] - cumulative_[i - 1];
  // Repeated points make a segment of zero length, which must not be divided by.
  const double f = seg > 0 ? (d - cumulative_[i - 1]) / seg : 0;
  return points_[i - 1] + (points_[i] - points_[i - 1]) * f;
}

std::unique_ptr<ArcSampler> make_spine_sampler(std::string_view d) {
  if (d.empty()) return nullptr;
  PathData path = parse_path(d);
  if (path.cmds.empty()) return nullptr;
  bool curved = false;
  for (const PathCmd& c : path.cmds)
    if (c.op == PathOp::Q || c.op == PathOp::C || c.op == PathOp::A) curved = true;
  if (curved) {
    auto s = std::make_unique<ContourSampler>(path);
    if (s->length() > 0) return s;
    return nullptr;
  }
  // The points of all subpaths go into one list, so a gap between two subpaths becomes a straight
  // stretch that counts in the length.
  std::vector<Point> pts;
  for (const std::vector<Point>& poly : flatten_path(path, 0.25))
    for (const Point& p : poly)
      if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
  if (pts.size() > 1) return std::make_unique<PolylineSampler>(std::move(pts));
  return nullptr;
}

}  // namespace svgscene

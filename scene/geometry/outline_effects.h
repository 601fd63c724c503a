// Round Corners, Roughen and Trim Path: selection effects that rewrite the
// outlines of the selected shapes in place, and the bridge that applies a
// gfx path effect to path data.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/path.h"
#include "gfx/path_effects.h"
#include "scene/geometry/selection_effects.h"

namespace svgscene {

// The path filtered through the effect (drawn as a fill), one command per
// verb, conics as 8 quadratics, numbers widened as they come. Empty when the
// effect is absent (its factory refused), the source is empty, or the filter
// fails or gives nothing.
PathData apply_path_effect(const gfx::PathEffectRef& effect, const gfx::Path& source);

// The outline broken into segments of about seg_length, each joint moved
// sideways by up to deviation, the same for the same seed. Empty for an empty
// path or a length or deviation that is not a positive finite number (and
// for a length of 1/4096 or less).
PathData roughen_path(const PathData& path, uint32_t seed, double seg_length, double deviation);

// The stretch between start and stop, fractions of the length of all
// contours together (start limited to 0, stop to 1), or with complement the
// rest. Empty when there is nothing to keep, the whole path would be kept,
// or a fraction is not finite.
PathData trim_path(const PathData& path, bool complement, double start, double stop);

// Corners between straight segments rounded with the radius; empty for an
// empty path or a radius that is not a positive finite number.
PathData corner_round_path(const PathData& path, double radius);

// "Round Corners": a rect gets rx = radius (ry kept), a path or straight
// shape its polygon corners rounded (else the corner effect); circles and
// ellipses stay. Refused for a radius that is not positive. make_id is not
// called.
SelectionEffectResult round_corners_selection(Scene& scene, const std::vector<uint64_t>& nids, double radius,
                                              const IdSource& make_id);

// "Roughen"; refused unless both numbers are positive. make_id is not called.
SelectionEffectResult roughen_selection(Scene& scene, const std::vector<uint64_t>& nids, double seg_length,
                                        double deviation, uint32_t seed, const IdSource& make_id);

// "Trim Path"; refused unless start < stop, and when start <= 0 and stop >= 1
// without complement. make_id is not called.
SelectionEffectResult trim_selection(Scene& scene, const std::vector<uint64_t>& nids, double start, double stop,
                                     bool complement, const IdSource& make_id);

}  // namespace svgscene

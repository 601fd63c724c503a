// The distortions: Punk & Bloat, Twirl, Free Distort, Zig Zag and Scribble
// and Tweak. Each is an operation of the map driver (selection_effects.h)
// on one element's geometry in its own user space, relative to that
// geometry's box; the per-path forms answer empty path data for no result.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/geometry/cubic_contours.h"
#include "scene/geometry/selection_effects.h"

namespace svgscene {

// Per-path forms.
// Segment midpoints moved from the box centre by factor 1 + k (k limited to
// −2 … 2), ends kept.
PathData punk_bloat_path(const PathData& path, double k);
// Points turned about the box centre by angle_rad × (1 − distance / half
// diagonal); points at or beyond the half diagonal stay.
PathData twirl_path(const PathData& path, double angle_rad);
// The box's corners moved by the offsets (fractions of its width and
// height: top-left, top-right, bottom-right, bottom-left) through the
// projective mapping of the box onto the new quadrilateral.
PathData free_distort_path(const PathData& path, const double offsets[8]);
// ridges points per segment (1 … 100) offset ±size sideways in turn, joined by
// lines or smooth cubics.
PathData zigzag_path(const PathData& path, double size, int ridges, bool smooth);
// Anchors and handles moved by seeded random amounts up to h and v.
PathData tweak_path(const PathData& path, double h, double v, bool anchors, bool in_controls, bool out_controls,
                    uint32_t seed);

// "Punk & Bloat", amount in percent; refused when |amount| < 1e-9.
SelectionEffectResult punk_bloat_selection(Scene& scene, const std::vector<uint64_t>& nids, double amount);
// "Twirl", angle in degrees limited to ±3600; refused when |angle| < 1e-9.
SelectionEffectResult twirl_selection(Scene& scene, const std::vector<uint64_t>& nids, double angle);
// "Free Distort"; refused when the offsets add up (in absolute value) to
// less than 1e-9.
SelectionEffectResult free_distort_selection(Scene& scene, const std::vector<uint64_t>& nids, double dx0, double dy0,
                                             double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
// "Zig Zag"; refused when size <= 1e-9 or ridges < 1.
SelectionEffectResult zigzag_selection(Scene& scene, const std::vector<uint64_t>& nids, double size, int ridges,
                                       bool smooth);
// "Scribble and Tweak"; refused when |h| and |v| are both below 1e-9 or
// nothing is to move. Seed 0 means 2654435769.
SelectionEffectResult tweak_selection(Scene& scene, const std::vector<uint64_t>& nids, double h, double v,
                                      bool anchors, bool in_controls, bool out_controls, uint32_t seed);

}  // namespace svgscene

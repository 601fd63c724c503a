// Hand-over of path data and matrices to the drawing layer and back.
#pragma once

#include "gfx/geometry.h"
#include "gfx/path.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

// The drawing-layer path of the commands (arcs as SVG arcs) with the fill type.
gfx::Path to_skpath(const PathData& path, gfx::FillType fill = gfx::FillType::Winding);

// The drawing-layer matrix [a c e; b d f; 0 0 1].
gfx::Matrix to_skmatrix(const Mat3& m);

// Path data of a drawing-layer path, every point mapped by m: one command per
// verb (M, L, Q, C, Z), each conic as 8 quadratics (equal halvings, three
// deep). With closing_lines, a close whose contour ends away from its start
// comes back as an L to the start followed by the Z. Fields a command does not
// use are 0; ok is true.
PathData from_skpath(const gfx::Path& path, const gfx::Matrix& m, bool closing_lines);
// The same with explicit closing lines and no mapping.
PathData from_skpath(const gfx::Path& path);

}  // namespace svgscene

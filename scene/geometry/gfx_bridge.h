// Hand-over of path data and matrices to the drawing layer.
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

}  // namespace svgscene

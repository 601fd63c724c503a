// The measuring callbacks of area text shared by the drawing model's text
// commands: advance widths, and clusters with their visual edges, from the
// process-wide text engine.
#pragma once

#include <functional>
#include <string>

#include "scene/text/area_layout.h"

using VXMAreaMeasure = std::function<double(const std::string&, const svgscene::AreaFont&)>;

// Bound to the shared text engine; answers 0 when the engine could not set
// itself up (no font manager or shaper).
VXMAreaMeasure vxm_area_measure();
// The clusters of a string from the same engine (none without one), for
// editors that place carets in right-to-left lines.
svgscene::AreaClusterFn vxm_area_cluster_measure();

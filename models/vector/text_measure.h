// The measuring callback of area text shared by the drawing model's text
// commands: advance widths from the process-wide text engine.
#pragma once

#include <functional>
#include <string>

namespace svgscene {
struct AreaFont;
}

using VXMAreaMeasure = std::function<double(const std::string&, const svgscene::AreaFont&)>;

// Bound to the shared text engine; answers 0 when the engine could not set
// itself up (no font manager or shaper).
VXMAreaMeasure vxm_area_measure();

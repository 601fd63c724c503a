// Rewriting the shape of one path object: its construction operators are
// replaced from a new geometry while its clip and painting operators keep
// their bytes and the object keeps its graphics state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/edit/result.h"

namespace pdfm {
class Doc;
}

namespace pdfw {

// A path in the page's default user space, as segments in drawing order.
struct PathGeometry {
    enum Verb : int32_t { Move = 0, Line = 1, Cubic = 2, Close = 3 };
    struct Segment {
        int32_t verb = Move;
        // Move and line use point 0; a cubic its control points 0 and 1 and
        // its end point 2; close none.
        std::array<double, 3> x{};
        std::array<double, 3> y{};
    };
    std::vector<Segment> segments;
};

// Refusals: not-a-path "<kind> has no path construction ops", "range holds
// no construction ops"; clip-installer "object arms a clip inherited by later
// content"; bad-geometry "geometry is empty", "geometry must open with a
// Move", "geometry has non-finite points", "geometry draws nothing";
// singular-matrix "range CTM is not invertible"; unbalanced-range
// "construction ops are not contiguous in the range"; verify-failed
// "authored construction ops did not parse", "target did not re-segment as
// the same Path", "painting ops did not stay byte-identical"; gstate-mismatch
// "geometry rewrite would change the target's state". Label "Edit Path".
WbResult set_path_geometry(pdfm::Doc& doc, int32_t row, const std::string& key, const PathGeometry& geometry);

}  // namespace pdfw

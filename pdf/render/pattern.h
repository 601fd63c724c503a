// Patterns: tiling cells recorded as pictures and shading patterns, as the
// interpreter paints regions with them. Private to pdf/render.
#pragma once

#include <memory>

#include "gfx/geometry.h"
#include "gfx/path.h"
#include "gfx/picture.h"
#include "pdf/core/qpdf.h"

namespace pdfi::detail {

class Interp;
struct PaintState;
struct GraphicsState;

struct PatternInfo {
    int type = 0;  // 1 tiling, 2 shading
    mutable QPDFObjectHandle object = QPDFObjectHandle::newNull();
    gfx::Matrix matrix;  // pattern space -> the default space of its context
    // Tiling.
    int paint_type = 1;  // 1 coloured, 2 uncoloured
    gfx::Rect bbox;      // pattern space, sorted
    double xstep = 0;
    double ystep = 0;
    // Shading.
    mutable QPDFObjectHandle shading = QPDFObjectHandle::newNull();
};

// Reads a pattern object; null when it is neither a usable tiling nor a
// shading pattern.
std::shared_ptr<const PatternInfo> read_pattern(QPDFObjectHandle object);

// Paints `region` (in the space of `ctm`, its fill type set) with a pattern
// paint at `alpha`. With `stroke_gs`, the region is a path to stroke with
// that state's line style instead.
void paint_with_pattern(Interp& in, const gfx::Path& region, const PaintState& paint, double alpha,
                        const gfx::Matrix& ctm, const GraphicsState* stroke_gs);

}  // namespace pdfi::detail

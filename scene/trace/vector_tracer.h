// The vector tracer: raster pixels to SVG paths, one potrace pass per colour
// layer after the colours are clustered. Two C entry points (the form other
// callers link against) and the scene-side wrapper of the trace command.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "scene/core/node.h"

extern "C" {

// Parameters of vxm_trace_rgba_to_svg, in this order (C layout).
struct VXMTraceParams {
  int32_t monochrome;      // 1: black and white; anything else: colour
  int32_t layering;        // 1: shapes cut out of each other; else stacked
  int32_t curveMode;       // 1: polygons; 2: pixel outlines; else curves
  int32_t filterSpeckle;   // side of the smallest patch kept, 0–16
  int32_t colorPrecision;  // bits kept per channel, 1–8
  int32_t gradientStep;    // colour difference that separates layers, 0–255
  int32_t cornerThreshold; // degrees, 0–180: larger keeps fewer corners
  double segmentLength;    // 3.5–10: larger fits curves more loosely
  int32_t iterations;      // 1–100 (accepted and clamped; the fitting is not iterative)
  int32_t spliceAngle;     // 0–180 (accepted and clamped; curves are not spliced)
  int32_t decimals;        // decimals of the path numbers, 0–8
};

// Traces straight (not premultiplied) RGBA pixels, rows without gaps, and
// answers a newly allocated NUL-terminated SVG text: an XML declaration, a
// comment, an svg element of the pixel size, one path per shape (d, a
// "#RRGGBB" fill, a translate transform) and the closing tag. Pixels with
// alpha below 128 are background. Out-of-range parameters are clamped.
// Null for null pixels or parameters, a width or height below 1, more than
// 2^28 pixels, or a failure of the tracer. Release with vxm_trace_free_svg.
char* vxm_trace_rgba_to_svg(const uint8_t* rgba, int32_t width, int32_t height, const VXMTraceParams* params);

// Frees a text answered by vxm_trace_rgba_to_svg; null is ignored.
void vxm_trace_free_svg(char* svg);

}  // extern "C"

namespace svgscene {

// Options of the image-trace command. The first six serve the script
// tracer; the vector tracer reads the rest.
struct TraceOptions {
  int32_t mode = 0;  // 0 colour, 1 grey (traced in colour here), 2 black and white
  int32_t colors = 16;
  double ltres = 1;
  double qtres = 1;
  int32_t pathomit = 8;
  double blur = 0;
  int32_t engine = 0;  // 1: vector tracer
  int32_t colorPrecision = 6;
  int32_t filterSpeckle = 4;
  int32_t cornerThreshold = 60;
  int32_t gradientStep = 16;
  int32_t spliceAngle = 45;
  double segmentLength = 4.0;
  int32_t iterations = 10;
  int32_t decimals = 8;
  uint8_t curveMode = 0;
  uint8_t layering = 0;
};

struct TraceResult {
  bool ok = false;
  std::string svg;
  std::string error;
};

// The parameter record the options give.
VXMTraceParams trace_params(const TraceOptions& options);

// Traces with the vector tracer. Errors: "empty RGBA" (null pixels, a width
// or height below 1), "vector tracer failed" (no answer), "vector tracer
// produced empty SVG". Never throws for a tracer failure.
TraceResult trace_with_vector_tracer(const uint8_t* rgba, int32_t width, int32_t height,
                                     const TraceOptions& options);

// Elements named exactly "path" in the subtree, the node itself included.
int32_t count_path_elements(const Node& node);

// A name and value pair for an attribute list ("transform", ...).
std::pair<std::string, std::string> attr_pair(const char* name, const std::string& value);

}  // namespace svgscene

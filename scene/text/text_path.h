// Text laid along a path: the measured geometry of the path, the on-path
// options of a textPath element, the layout itself and its consumers (the
// canvas's start and end brackets, the glyph outlines of Create Outlines).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/contour_measure.h"
#include "scene/core/node.h"
#include "scene/geometry/path_data.h"
#include "scene/text/text_chunk.h"

namespace svgscene {

// Contours of a path with the arc length at which each begins.
struct TextPathMeasures {
  std::vector<std::pair<std::shared_ptr<gfx::ContourMeasure>, double>> contours;
};

// The measured geometry of one path; copies share the measures.
struct TextPathGeom {
  struct Segment {
    double x0 = 0, y0 = 0, dx = 0, dy = 0, length = 0, start = 0;
  };
  // A piece of the path as a cubic (quadratics raised to one), or a line,
  // with the arc length at which it begins and its own.
  struct Curve {
    double x[4] = {}, y[4] = {};
    double start = 0, length = 0;
    bool line = false;  // from x[0], y[0] to x[3], y[3]; placed exactly
  };
  std::vector<Segment> segments;  // only when the polyline fallback was used
  double length = 0;              // 0: the path is unusable
  std::shared_ptr<const TextPathMeasures> measures;
  // Of paths of lines and Bézier curves only: the path as cubics, and their
  // whole length.
  std::vector<Curve> curves;
  double curvesLength = 0;
  // 0: points are placed exactly. Above 0 (on paths with curves): each
  // point is placed on its cubic where a search for its arc length that
  // stops within this many units of it ends, as the renderers the suite's
  // drawings come from place text on a path; see approximate().
  double accuracy = 0;

  // Places points to within accuracy units of their arc length, measuring
  // the path as the sum of its cubics.
  void approximate(double within);

  // Measures path data; a tolerance of 0 or less means 0.05.
  static TextPathGeom from_path_data(const PathData& path, double tolerance);
  // Point and tangent angle (radians) at an arc length in [0, length].
  bool point_at(double distance, double& x, double& y, double& angle) const;
  // The same placed exactly, whatever the accuracy (for editing: the
  // brackets and the pointer on the path).
  bool exact_point_at(double distance, double& x, double& y, double& angle) const;
  // The arc length of the path point nearest to (px, py), with that point
  // and its angle, exactly.
  bool nearest_distance(double px, double py, double& distance, double& x, double& y, double& angle) const;
};

struct TextPathOpts {
  double startOffset = 0;  // where the text's anchor sits along the path
  int32_t anchor = 0;      // as given by the caller; layout takes the chunk's
  int32_t baseline = 0;    // 0 alphabetic, 1 top edge, 2 bottom edge, 3 centred on the path
  bool flip = false;       // runs backwards on the other side
  double endOffset = -1;   // no glyph beyond this distance; −1 none
  // How far apart glyphs lie: by their advances along the path (exact), or
  // along the line through their middles, parallel to the path (auto), so
  // that on a curve they neither fan out on its outer side nor crowd on its
  // inner one.
  bool autoSpacing = false;
};

// A glyph's slot on the line, from its start to where the next one starts
// (its spacing included), and the middle of that slot on the path. The
// glyph itself turns about the middle of its own advance.
struct TextPathGlyph {
  int32_t run = 0;
  double x0 = 0, x1 = 0;  // on the straight line before bending
  double distance = 0;    // arc length of the slot's middle (after flipping)
  double x = 0, y = 0, angle = 0;
  bool placed = false;
  bool painted = false;
};

struct TextPathOutline {
  int32_t kind = 0;
  int32_t run = 0;
  PathData outline;
  std::string fill, opacity;  // left empty
};

struct TextPathBrackets {
  bool ok = false;
  double length = 0, contentLength = 0, startOffset = 0, anchorShift = 0, endOffset = -1, halfVisible = 0;
  double startDistance = 0, midDistance = 0, endDistance = 0;
  double startX = 0, startY = 0, startAngle = 0;
  double midX = 0, midY = 0, midAngle = 0;
  double endX = 0, endY = 0, endAngle = 0;
  bool flip = false;
};

// The geometry of the element a textPath refers to, under the element's own transform.
TextPathGeom text_path_geom(const Node& pathElement);
// The options of a textPath element for a path of the given length, em
// and ex in its lengths being of the font size given. A startOffset that is
// not a percentage is a distance in the path's own measure and is multiplied
// by lengthScale (the real length over the pathLength its author gave); an
// infinite scale leaves an offset of zero at zero and makes any other one
// infinite.
TextPathOpts text_path_opts(const Node& textPath, int32_t anchor, double pathLength, double fontSize = 16,
                            double lengthScale = 1);
// The real length of a path element over the pathLength it declares; 1 when
// it declares none, or a negative one; infinite for a pathLength of zero,
// which scales every distance along the path but zero to infinity.
double text_path_length_scale(const Node& pathElement, double realLength);
// A length attribute: a number with an optional unit (%, pt, pc, mm, cm, in,
// px, em, ex of the font size).
double parse_text_path_length(std::string_view value, double reference, bool& found, double fontSize = 16);
// The baseline's offset across the path for a baseline mode, and −descent.
std::pair<double, double> text_path_baseline_offset(int32_t baseline, double ascent, double descent);

TextPathBrackets text_path_brackets(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                    const TextPathOpts& opts);
std::vector<TextPathOutline> text_path_outlines(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                                const TextPathOpts& opts);

}  // namespace svgscene

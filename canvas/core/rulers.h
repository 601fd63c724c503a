// What the ruler strips and the guide ghost draw, as plain drawing on a gfx
// canvas: tick marks at every step of a 1-2-5 series with numeric labels,
// numbering runs for documents with pages (each spread numbered from its own
// zero, the gaps between spreads shaded), and the ghost line or cross that
// follows the pointer while a guide is dragged out of a ruler. The widgets
// VXMSkiaRulerView and VXMSkiaGhostView (canvas/view/rulers.h) hold these
// models and present what they draw.
//
// Coordinates are view points along the ruler (y grows downwards); the ruler
// is kVXMRulerThickness points thick. Values that are not finite never reach
// the canvas: a non-finite base or zoom draws nothing, a label whose value is
// not finite or lies beyond +-2^53 is skipped.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/image.h"
#include "gfx/typeface.h"

namespace gfx {
class Canvas;
}

inline constexpr double kVXMRulerThickness = 16;

// One numbering run: the stretch from..to (document units along the ruler)
// numbered so that zero reads 0.
struct VXMRulerRun {
  double from = 0, to = 0, zero = 0;
  bool operator==(const VXMRulerRun&) const = default;
};

// A run as a caller hands it over; an absent zero means from.
struct VXMRulerRunInput {
  double from = 0, to = 0;
  std::optional<double> zero;
};

// The major step in document units for a zoom (ruler points per unit): the
// first of 0.1, 0.2, 0.5, 1, 2, 5 ... 50000 that is at least 50 / zoom, so
// that major ticks are at least 50 points apart; 50000 when none is.
double vxmRulerMajorStep(double zoom);

// The label of a major tick of value v at step g: v rounded to whole units
// when g >= 1, else to the decimals "%g" prints for g; minus zero reads 0;
// whole thousands other than 0 and 1000 read "3K", "-2K"; other whole values
// as integers; the rest as "%g" (C locale). Nothing when v is not finite or
// its rounded value lies beyond +-2^53.
std::optional<std::string> vxmRulerLabel(double v, double g);

// The typeface of ruler labels: the default sans family at weight 600,
// upright, normal width (made once per process; null without fonts).
gfx::TypefaceRef vxmRulerTypeface();

// What one ruler frame draws, in ruler coordinates (along, across).
struct VXMRulerLabel {
  std::string text;
  double x = 0, y = 0;  // baseline origin of the first character (vertical rulers stack them 9 points apart)
};
struct VXMRulerRunMarks {
  double lo = 0, hi = 0;            // the stretch the run is clipped to
  double origin = 0;                // ruler coordinate of the run's zero
  double step = 0;                  // major step in document units
  std::vector<double> majors;       // major tick positions (pixel-centred), across the whole thickness
  std::vector<double> majorValues;  // the value of each major tick
  std::vector<std::pair<double, double>> minors;  // (position, inner end: 12 odd, 10 even) from the outer edge
  std::vector<VXMRulerLabel> labels;
};
struct VXMRulerFrame {
  std::vector<std::pair<double, double>> gaps;  // shaded stretches between runs
  std::vector<VXMRulerRunMarks> runs;
};

class VXMRulerModel {
 public:
  bool horizontal = true;
  // The square where two rulers meet: draws nothing.
  bool cornerOnly = false;
  // Ruler coordinate of the document's zero, and ruler points per document unit.
  double base = 0;
  double zoom = 1;

  const std::vector<VXMRulerRun>& runs() const { return runs_; }
  // Keeps the runs whose from is below their to (all values finite), sorted
  // by from. Answers false, changing nothing, when the result equals the
  // current runs element by element.
  bool setNumberingRuns(const std::vector<VXMRulerRunInput>& runs);

  // What a ruler of this length in points draws: without runs one run over
  // 0..length numbered from base; with runs the shaded gaps between
  // consecutive runs and each run over its visible stretch. Empty for a
  // non-positive or non-finite zoom or length, or a non-finite base.
  VXMRulerFrame layout(double length) const;

  // One run: major and minor ticks and labels between lo and hi (with 60
  // points of slack for majors and labels, 1 for minors), numbered from
  // origin (the ruler coordinate of the run's zero).
  VXMRulerRunMarks layoutRun(double origin, double lo, double hi) const;

  // Ticks, labels and gap shading over what is there (no background), on a
  // canvas that maps a point to deviceScale pixels. Labels are drawn from
  // images kept per text, device scale and quarter-pixel phase: their glyph
  // outlines drawn afresh cost about a millisecond a frame.
  void drawTicks(gfx::Canvas* canvas, double length, const gfx::TypefaceRef& face, double deviceScale = 1) const;

 private:
  struct LabelImage {
    gfx::ImageRef image;
    double left = 0, top = 0;  // device pixels from the label's pixel-aligned origin
  };
  void drawLabel(gfx::Canvas* canvas, const VXMRulerLabel& label, const gfx::TypefaceRef& face, double s) const;

  std::vector<VXMRulerRun> runs_;
  mutable std::unordered_map<std::string, LabelImage> labelImages_;
  mutable double labelScale_ = 0;
  mutable gfx::TypefaceRef labelFace_;
};

class VXMGhostModel {
 public:
  bool active() const { return active_; }
  bool horizontal() const { return horizontal_; }
  bool cross() const { return cross_; }
  gfx::Point point() const { return point_; }
  gfx::Rect span() const { return span_; }

  // A guide of kind "h" (horizontal) or anything else (vertical) through point.
  void showGuide(const std::string& kind, gfx::Point at, gfx::Rect span);
  // Both lines through point.
  void showCross(gfx::Point at, gfx::Rect span);
  // Answers whether anything changed (false when already inactive).
  bool hide();

  // The line or lines, 1 point wide in 0xFF00D0FF, each on its own pixel row
  // (round(y) + 0.5); nothing while inactive or for a non-finite point.
  void draw(gfx::Canvas* canvas) const;

 private:
  bool active_ = false, horizontal_ = false, cross_ = false;
  gfx::Point point_;
  gfx::Rect span_;
};

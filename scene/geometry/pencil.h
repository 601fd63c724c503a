// The pencil: a freehand stroke fitted with cubics and inserted as a stroked,
// unfilled path element in one undo step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/convert_to_path.h"
#include "scene/geometry/geom.h"

namespace svgscene {

class Scene;

// The paint the model offers for a new freehand path.
struct PencilStyle {
  std::string stroke;
  std::string fill;
  double width = 1;
  double stroke_opacity = 1;
  double opacity = 1;
};

// The resolved paint of the new path.
struct StrokePaint {
  std::string colour;
  double width = 1;
  double stroke_opacity = 1;
  double opacity = 1;
};

struct PencilOptions {
  uint64_t replace_nid = 0;  // removed in the same step (a stroke that redraws one)
  std::vector<std::pair<std::string, std::string>> attrs;  // set on the new element
  std::string label;         // undo label; empty for "Pencil Stroke"
};

struct StrokeInsertResult {
  bool ok = false;
  uint64_t nid = 0;
  std::string d;
  std::string label;
};

// Empty, "none" or "transparent" once trimmed and lower-cased.
bool paint_is_none(std::string_view paint);

// The stroke unless none, else the fill unless none, else "#000000"; width 1
// unless positive; opacities 1 unless in (0, 1].
StrokePaint stroke_paint_of(const PencilStyle& style);

// A self-closing "path" with id, d, fill none, the stroke paint, round caps and
// joins, in that order.
Node make_pencil_path(std::string_view id, std::string_view d, const StrokePaint& paint);

// Sets each pair on the element: an attribute of exactly that name takes the
// value in its place, others are appended; later pairs win.
void merge_attrs(Node& el, const std::vector<std::pair<std::string, std::string>>& attrs);

// Fits the points (error 2.5 / zoom; a zoom that is not a positive number
// counts as 1) and inserts the path under parent at index as one undo step.
// ok false, with no transaction opened, when the points fit to nothing
// (fewer than two distinct points, or numbers that are not finite) or the
// parent is missing.
StrokeInsertResult pencil_stroke(Scene& scene, uint64_t parent, size_t index, const std::vector<Point>& points,
                                 const PencilStyle& style, const IdSource& make_id, bool select,
                                 const PencilOptions* options = nullptr, double zoom = 1);

}  // namespace svgscene

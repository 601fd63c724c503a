/*
 * Turns freehand points into a stroked path element and inserts it. The paint is resolved first,
 * the points are fitted into path text, the element is built from both, and the caller's extra
 * attributes are laid over it last. The scene is left alone until the fit has produced text and
 * the parent has been found. The result keeps ok false and nid 0 unless the insertion returns a
 * nid.
 */
#include "scene/geometry/pencil.h"

#include <cmath>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/insert_step.h"
#include "scene/geometry/numfmt.h"

namespace svgscene {

bool paint_is_none(std::string_view paint) {
  const std::string p = trim_lower(paint);
  return p.empty() || p == "none" || p == "transparent";
}

StrokePaint stroke_paint_of(const PencilStyle& style) {
  StrokePaint p;
  // The test works on a trimmed, lower-cased copy, but the colour is stored as written: stroke "
  // None " with fill "Red" gives "Red".
  if (!paint_is_none(style.stroke)) p.colour = style.stroke;
  else if (!paint_is_none(style.fill)) p.colour = style.fill;
  else p.colour = "#000000";
  // Infinity passes the test for positive, so it needs the finite check; NaN already fails the
  // comparison.
  p.width = style.width > 0 && std::isfinite(style.width) ? style.width : 1;
  // An opacity of 0 also becomes 1, so a new stroke does not start out invisible.
  p.stroke_opacity = style.stroke_opacity > 0 && style.stroke_opacity <= 1 ? style.stroke_opacity : 1;
  p.opacity = style.opacity > 0 && style.opacity <= 1 ? style.opacity : 1;
  return p;
}

Node make_pencil_path(std::string_view id, std::string_view d, const StrokePaint& paint) {
  return make_empty_element("path", {{"id", std::string(id)},
                                     {"d", std::string(d)},
                                     {"fill", "none"},
                                     {"stroke", paint.colour},
                                     {"stroke-width", fmt_short(paint.width)},
                                     {"stroke-opacity", fmt_short(paint.stroke_opacity)},
                                     {"stroke-linecap", "round"},
                                     {"stroke-linejoin", "round"},
                                     {"opacity", fmt_short(paint.opacity)}});
}

void merge_attrs(Node& el, const std::vector<std::pair<std::string, std::string>>& attrs) {
  for (const auto& [name, value] : attrs) {
    bool found = false;
    for (Attr& a : el.attrs) {
      if (a.name != name) continue;
      a.value = value;
      a.hasValue = true;
      a.dirty = true;
      a.raw.clear();
      found = true;
      // Only the first attribute of that name changes. An appended pair is found by later pairs,
      // which is how the last of two equal names wins.
      break;
    }
    if (!found) el.attrs.push_back(make_attr(name, value));
  }
}

StrokeInsertResult pencil_stroke(Scene& scene, uint64_t parent, size_t index, const std::vector<Point>& points,
                                 const PencilStyle& style, const IdSource& make_id, bool select,
                                 const PencilOptions* options, double zoom) {
  StrokeInsertResult r;
  const StrokePaint paint = stroke_paint_of(style);
  // Written as a negated comparison so that NaN is caught along with zero and negative zooms.
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
  // The allowed error shrinks as the view is enlarged: at zoom 5 it is 2.5 / 5 = 0.5.
  std::string d = fitted_path_d(points, 2.5 / zoom);
  if (d.empty() || !scene.find(parent)) return r;
  Node el = make_pencil_path(make_id(), d, paint);
  // Merging after the element is built lets an option override a default such as the round caps.
  if (options) merge_attrs(el, options->attrs);
  const std::string label = options && !options->label.empty() ? options->label : "Pencil Stroke";
  const uint64_t nid =
      insert_as_one_step(scene, label, parent, index, std::move(el), options ? options->replace_nid : 0, select);
  if (nid == 0) return r;
  r.ok = true;
  r.nid = nid;
  r.d = std::move(d);
  r.label = label;
  return r;
}

}  // namespace svgscene

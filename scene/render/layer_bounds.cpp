// Bounds of what an element draws, so that the layers compositing it (its
// opacity, blend mode, knockout) hold only the pixels it can touch instead of
// the whole surface.
#include <algorithm>
#include <cmath>

#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/context.h"
#include "scene/render/filter.h"

namespace svgscene {

namespace {

bool is_shape(const Node& n) { return n.tag >= kTagPath && n.tag <= kTagPolygon; }

// Elements that draw nothing where they stand.
bool draws_nothing(const Node& n, const std::string& lname) {
  if ((n.tag >= kTagDefs && n.tag <= kTagFilterPrimitive) || n.tag == kTagTspan) return true;
  if (n.tag != kTagOther) return false;
  static constexpr const char* kNothing[] = {
      "symbol", "marker", "mask", "style", "title", "desc", "metadata", "rdf", "namedview", "script", "font-face",
      "svgtestcase", "testdescription", "passcriteria", "operatorscript", "flowroot", "work", "format", "type",
      "tspan", "textpath", "tref"};
  for (const char* k : kNothing)
    if (lname == k) return true;
  return false;
}

struct BoundsWalk {
  Ctx& ctx;
  std::vector<const Node*> uses;  // "use" elements being followed
  int depth = 0;

  // What el draws in its own user space (its transform not applied); false
  // when some of it cannot be bounded.
  bool element(const Node& el, const Style& parent, bool withFilter, bool cacheable, Rect& out);
  // el's children, each under its own transform.
  bool children(const Node& el, const Style& style, bool cacheable, Rect& out);
  bool own_filter(const Node& el, const Rect& box, Rect& out);
  bool shape(const Node& el, const Style& s, Rect& out);
  bool use(const Node& el, const Style& s, Rect& out);
};

bool BoundsWalk::own_filter(const Node& el, const Rect& box, Rect& out) {
  if (ctx.quality == 0 || ctx.wireframe) return true;  // filters are off
  std::string f = effect_property(el, "filter");
  if (f.empty()) return true;
  if (!is_single_reference(f)) return false;  // filter functions: no region
  const Node* target = lookup_id(ctx, parse_paint(f).ref);
  if (!target || target->tag != kTagFilter) return true;  // drawn without the filter
  Node merged;
  FilterBasis basis;
  basis.size = element_font_size(ctx, *target);
  basis.root = ctx.rootFontSize;
  gfx::Rect r =
      filter_region(filter_with_references(ctx, *target, merged), box, ctx.viewportWidth, ctx.viewportHeight, basis);
  // What the filter draws stays inside its region.
  out = Rect{r.left, r.top, r.right, r.bottom};
  if (out.empty()) out = Rect{};
  return true;
}

bool BoundsWalk::shape(const Node& el, const Style& s, Rect& out) {
  if (takes_markers(el) && (!s.markerStart.empty() || !s.markerMid.empty() || !s.markerEnd.empty())) return false;
  // The own box the culling or the draw measured, where it holds for any
  // viewport and font.
  const LocalBounds* known =
      el.nid != 0 && node_path_relativity(el) == 0 ? cached_local_bounds(ctx, el.nid) : nullptr;
  Rect box = known ? known->box : geometry_local_bounds(el, length_basis(ctx, s.fontSize));
  if (box.empty()) return true;
  if (!s.strokeNone && s.strokeWidth > 0) {
    if (is_non_scaling_stroke(el)) return false;
    // Half the width out of the path (all of it aligned outside), times the
    // miter length at sharp joins or the diagonal of square caps. The
    // corners of rectangles and the curves of circles and ellipses reach no
    // further than the width, but the square caps of their dashes do.
    const double factor = std::max(vxm_stroke_align_factor(el), 0.5);
    double corner = 1;
    const bool basic = el.tag == kTagRect || el.tag == kTagCircle || el.tag == kTagEllipse;
    if (s.lineCap == 2 && (!basic || !s.dashArray.empty())) corner = std::sqrt(2.0);
    if (!basic && s.lineJoin == 0) corner = std::max(corner, s.miterLimit);
    const double g = factor * corner * s.strokeWidth;
    if (!std::isfinite(g)) return false;
    box = Rect{box.xmin - g, box.ymin - g, box.xmax + g, box.ymax + g};
  }
  out = box;
  return true;
}

bool BoundsWalk::use(const Node& el, const Style& s, Rect& out) {
  const Node* ref = href_target(ctx, el);
  if (!ref) return true;
  if (std::find(uses.begin(), uses.end(), &el) != uses.end() || uses.size() > 32) return false;
  uses.push_back(&el);
  struct Pop {
    std::vector<const Node*>& v;
    ~Pop() { v.pop_back(); }
  } pop{uses};
  // What the use element's own filter draws is not bounded here (its box is
  // the instance's, which a use has no children to give).
  if (!effect_property(el, "filter").empty() && ctx.quality != 0 && !ctx.wireframe) return false;
  const LengthBasis b = length_basis(ctx, s.fontSize);
  const double x = attr_length(el, "x", LengthAxis::X, b, 0), y = attr_length(el, "y", LengthAxis::Y, b, 0);
  Rect inner;
  const bool viewport = ref->tag == kTagSvg || lower_ascii(local_name(ref->name)) == "symbol";
  if (viewport) {
    double w, h;
    instance_size(ctx, el, *ref, w, h);
    const double rx = attr_length(*ref, "x", LengthAxis::X, b, 0), ry = attr_length(*ref, "y", LengthAxis::Y, b, 0);
    const std::string ov = overflow_of(ctx, *ref, &el);
    if (w > 0 && h > 0 && ov != "auto" && ov != "visible") {
      inner = Rect{rx, ry, rx + w, ry + h};
    } else {
      Mat3 m = Mat3::translate(rx, ry);
      double vb[4];
      if (w > 0 && h > 0 && read_viewbox(*ref, vb))
        m = affine_multiply(m, viewbox_fit(vb[0], vb[1], vb[2], vb[3], w, h,
                                           parse_preserve_aspect_ratio(ref->attr("preserveAspectRatio"))));
      Rect content;
      if (!children(*ref, resolve_style(s, *ref, length_basis(ctx)), false, content)) return false;
      inner = transform_rect(content, m);
    }
  } else {
    Rect r;
    if (!element(*ref, s, true, false, r)) return false;
    inner = transform_rect(r, own_transform(ctx, *ref));
  }
  out = transform_rect(inner, Mat3::translate(x, y));
  return true;
}

bool BoundsWalk::children(const Node& el, const Style& style, bool cacheable, Rect& out) {
  for (const Node& c : el.children) {
    if (!c.is_element()) continue;
    Rect r;
    if (!element(c, style, true, cacheable, r)) return false;
    out.add_rect(transform_rect(r, own_transform(ctx, c)));
  }
  return true;
}

bool BoundsWalk::element(const Node& el, const Style& parent, bool withFilter, bool cacheable, Rect& out) {
  out = Rect{};
  if (depth >= kMaxTreeDepth) return false;
  if (is_display_none(el) || is_guides_layer(el) || !passes_conditions(el)) return true;
  const std::string lname = el.tag == kTagOther ? lower_ascii(local_name(el.name)) : std::string();
  if (draws_nothing(el, lname)) return true;
  LayerBoundsCache* cache = cacheable && el.nid != 0 ? ctx.layerBoundsCache : nullptr;
  const uint64_t key = el.nid * 2 + (withFilter ? 1 : 0);
  if (cache) {
    auto it = cache->find(key);
    if (it != cache->end()) {
      if (!it->second.valid) return false;
      out = it->second.box;
      return true;
    }
  }
  ++depth;
  bool ok = true;
  Rect box;
  if (el.tag == kTagText || lname == "text") {
    ok = false;  // glyph outlines are known only once laid out
  } else if (is_shape(el)) {
    ok = shape(el, resolve_style(parent, el, length_basis(ctx)), box);
  } else if (el.tag == kTagImage) {
    const Rect r = image_element_rect(ctx, el, length_basis(ctx));
    if (r.width() > 0 && r.height() > 0) box = r;
  } else if (el.tag == kTagUse) {
    ok = use(el, resolve_style(parent, el, length_basis(ctx)), box);
  } else if (el.tag == kTagSvg) {
    const Style s = resolve_style(parent, el, length_basis(ctx));
    const LengthBasis b = length_basis(ctx, s.fontSize);
    const double x = attr_length(el, "x", LengthAxis::X, b, 0), y = attr_length(el, "y", LengthAxis::Y, b, 0);
    const double w = attr_length(el, "width", LengthAxis::X, b, ctx.viewportWidth);
    const double h = attr_length(el, "height", LengthAxis::Y, b, ctx.viewportHeight);
    const std::string ov = overflow_of(ctx, el);
    // A filter of its own draws past the viewport's clip, which cuts only
    // the content it filters.
    const bool filtered = withFilter && !effect_property(el, "filter").empty();
    if (w > 0 && h > 0 && ov != "visible" && ov != "auto" && !filtered) {
      box = Rect{x, y, x + w, y + h};
    } else {
      // Percentages inside refer to the nested viewport, which this walk
      // does not follow: leave such content unbounded.
      ok = false;
    }
  } else {
    // Groups and containers of any other name.
    ok = children(el, resolve_style(parent, el, length_basis(ctx)), cacheable, box);
  }
  // A nested viewport is bounded by its rectangle alone (or not at all, above).
  if (ok && withFilter && !box.empty() && el.tag != kTagSvg && !effect_property(el, "filter").empty()) {
    // The filter's box is the one the drawers give it: a shape's geometry, an
    // image's rectangle, a container's box (its shapes, texts and images).
    Rect shapes;
    if (is_shape(el)) {
      shapes = geometry_local_bounds(el, length_basis(ctx));
    } else if (el.tag == kTagImage) {
      shapes = box;
    } else {
      shapes = group_box(ctx, el, resolve_style(parent, el, length_basis(ctx)));
    }
    ok = own_filter(el, shapes, box);
  }
  --depth;
  if (cache) (*cache)[key] = LayerBounds{box, ok};
  if (!ok) return false;
  out = box;
  return true;
}

}  // namespace

// Boxes are kept for the draw unless the element is drawn inside a "use"
// instance, whose style it inherits there.
bool drawing_bounds(Ctx& ctx, const Node& el, const Style& parent, bool withFilter, Rect& out) {
  BoundsWalk walk{ctx, {}};
  return walk.element(el, parent, withFilter, ctx.useChain.empty(), out);
}

bool content_bounds(Ctx& ctx, const Node& el, const Style& style, Rect& out) {
  BoundsWalk walk{ctx, {}};
  out = Rect{};
  return walk.children(el, style, ctx.useChain.empty(), out);
}

bool shape_drawing_bounds(Ctx& ctx, const Node& el, const Style& style, bool withFilter, Rect& out) {
  BoundsWalk walk{ctx, {}};
  out = Rect{};
  Rect box;
  if (!walk.shape(el, style, box)) return false;
  if (withFilter && !box.empty() &&
      !walk.own_filter(el, geometry_local_bounds(el, length_basis(ctx, style.fontSize)), box))
    return false;
  out = box;
  return true;
}

bool filter_bounds(Ctx& ctx, const Node& el, const Rect& bbox, Rect& out) {
  BoundsWalk walk{ctx, {}};
  return walk.own_filter(el, bbox, out);
}

gfx::Rect layer_rect(const Rect& box) {
  if (box.empty()) return gfx::Rect::LTRB(0, 0, 0, 0);
  return gfx::Rect::LTRB(box.xmin, box.ymin, box.xmax, box.ymax);
}

}  // namespace svgscene

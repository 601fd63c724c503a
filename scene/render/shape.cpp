// Shapes, their markers, clip paths and gradient paints.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gfx/contour_measure.h"
#include "gfx/path_effects.h"
#include "gfx/path_ops.h"
#include "gfx/stroke.h"
#include "gfx/surface.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/render/context.h"
#include "scene/render/text_runs.h"

namespace svgscene {

namespace {

uint32_t with_alpha(uint32_t argb, double factor) {
  double a = std::clamp(factor, 0.0, 1.0) * double(argb >> 24);
  return (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(std::lround(a)) << 24);
}

bool is_gradient(const Node* n) { return n && (n->tag == kTagLinearGradient || n->tag == kTagRadialGradient); }

// A stop's offset: a number or a percentage, nothing else ("5mm" is 0).
double stop_offset(const std::string& text) {
  std::string t = trim(text);
  if (t.empty()) return 0;
  bool percent = t.back() == '%';
  if (percent) t.pop_back();
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != 0 || !std::isfinite(v)) return 0;
  return percent ? v / 100 : v;
}

bool is_mesh_ref(const Ctx& ctx, const std::string& ref) {
  const Node* n = ref.empty() ? nullptr : lookup_id(ctx, ref);
  return n && n->tag == kTagMeshGradient;
}

// Sets up paint from a paint-server reference or a colour; answers false when
// nothing should be painted (a mesh paint, drawn or not, or a failure).
bool select_paint(Ctx& ctx, gfx::Paint& paint, const std::string& ref, uint32_t color, bool hasFallback,
                  double opacity, double v, const Rect& ownBox, bool isFill, const gfx::Path& area,
                  const PaintSpace* space) {
  // A server taken from a context element is laid out on that element.
  const Rect& bbox = space ? space->bbox : ownBox;
  if (ref.empty()) {
    paint.setColor(with_alpha(color, opacity));
    apply_recolor(ctx, paint);
    return true;
  }
  const Node* target = lookup_id(ctx, ref);
  // A reference that cannot paint falls back to the colour written after it,
  // and paints nothing when none was written.
  auto fallback = [&]() {
    if (!hasFallback) return false;
    paint.setColor(with_alpha(color, v * opacity));
    return true;
  };
  if (!target) {
    if (isFill) ctx.result->add_unsupported("paint-unresolved");
    return fallback();
  }
  if (target->tag == kTagMeshGradient) {
    if (draw_mesh_paint(ctx, *target, ownBox, area, opacity)) ++ctx.result->meshPaints;
    else ctx.result->add_unsupported("mesh");
    return false;
  }
  if (is_gradient(target)) {
    gfx::ShaderRef sh = make_gradient_shader(ctx, *target, bbox, v);
    if (!sh) return fallback();
    if (space) sh = in_current_space(*ctx.canvas, std::move(sh), space->ctm);
    ++ctx.result->gradientPaints;
    paint.setColor(0xFF000000u);
    paint.setShader(std::move(sh));
    paint.setAlphaf(opacity);
    return true;
  }
  if (target->tag == kTagPattern) {
    gfx::ShaderRef sh = make_pattern_shader(ctx, *target, bbox);
    if (!sh) return fallback();
    if (space) sh = in_current_space(*ctx.canvas, std::move(sh), space->ctm);
    ++ctx.result->patternPaints;
    paint.setColor(0xFF000000u);
    paint.setShader(std::move(sh));
    paint.setAlphaf(opacity);
    return true;
  }
  if (isFill) ctx.result->add_unsupported("paint-unresolved");
  return fallback();
}

}  // namespace

// Every basic shape takes markers: a rect at the ends of its edges and
// corner arcs, a circle or an ellipse at its four extremes.
bool takes_markers(const Node& el) { return el.tag >= kTagPath && el.tag <= kTagPolygon; }

namespace {

// The outline markers stand on: for a circle or an ellipse the four arcs
// from its rightmost point through the bottom, left and top back to it
// (the path drawn has two); for other shapes the path drawn.
PathData marker_geometry(const Node& el, const PathData& drawn) {
  // The path drawn runs from (cx + rx, cy) by an arc to (cx - rx, cy).
  if ((el.tag != kTagCircle && el.tag != kTagEllipse) || drawn.cmds.size() < 2 || drawn.cmds[0].op != PathOp::M ||
      drawn.cmds[1].op != PathOp::A)
    return drawn;
  const double rx = drawn.cmds[1].rx, ry = drawn.cmds[1].ry, cx = drawn.cmds[0].x - rx, cy = drawn.cmds[0].y;
  PathData out;
  auto cmd = [&](PathOp op, double x, double y) {
    PathCmd c;
    c.op = op;
    c.x = x;
    c.y = y;
    if (op == PathOp::A) {
      c.rx = rx;
      c.ry = ry;
      c.sweep = true;
    }
    out.cmds.push_back(c);
  };
  cmd(PathOp::M, cx + rx, cy);
  cmd(PathOp::A, cx, cy + ry);
  cmd(PathOp::A, cx - rx, cy);
  cmd(PathOp::A, cx, cy - ry);
  cmd(PathOp::A, cx + rx, cy);
  cmd(PathOp::Z, 0, 0);
  return out;
}

// What a shape's "pathLength" makes of its dash lengths and offset: the
// drawn length over the authored one. 1 without a positive authored length
// (a negative one is an error; a zero one would make every dash endless).
double dash_length_scale(const Node& el, const gfx::Path& path) {
  if (el.attr("pathLength").empty()) return 1;
  double length = 0;
  gfx::ContourMeasureIter contours(path);
  while (auto c = contours.next()) length += c->length();
  const double k = text_path_length_scale(el, length);
  return std::isfinite(k) && k > 0 ? k : 1;
}

}  // namespace

bool is_non_scaling_stroke(const Node& el) {
  return lower_ascii(style_property(el, "vector-effect").value_or("")).find("non-scaling-stroke") !=
         std::string::npos;
}

void draw_shape(Ctx& ctx, const Node& el, const Style& style, const Mat3& world) {
  // The geometry is read from the attributes only when no cache holds what is
  // needed: its box (the same own box the culling keeps) and its drawn path.
  // Geometry in lengths of the viewport or the font holds only where it is
  // read (instances of one element drawn in viewports or fonts of their own,
  // an edit of an enclosing viewport or font size), so it is never cached.
  PathData geom;
  bool haveGeom = false;
  Rect bbox;
  const gfx::Path* cachedPath = nullptr;
  const bool cacheable = el.nid != 0 && node_path_relativity(el) == 0;
  if (cacheable) cachedPath = cached_path(ctx, el.nid);
  bool boxKnown = false;
  if (cachedPath && ctx.localBoundsCache) {
    if (const LocalBounds* lb = cached_local_bounds(ctx, el.nid)) {
      if (!lb->has) return;  // no commands
      bbox = lb->box;
      boxKnown = true;
    }
  }
  if (!boxKnown) {
    geom = node_path(el, length_basis(ctx, style.fontSize));
    haveGeom = true;
    if (geom.empty()) return;
    bbox = path_bounds(geom);
    if (ctx.localBoundsCache && cacheable) (*ctx.localBoundsCache)[el.nid] = LocalBounds{bbox, !bbox.empty()};
  }
  std::string align = lower_ascii(trim(el.attr("data-vxm-stroke-align")));
  int alignment = align == "inside" ? 1 : align == "outside" ? 2 : 0;
  double det = std::sqrt(std::max(std::fabs(world.a * world.d - world.c * world.b), 1e-12));
  bool nonScaling = is_non_scaling_stroke(el);
  double k = 1;
  if (nonScaling) {
    k = ctx.strokeUnit / det;
    if (!(k > 0) || !std::isfinite(k)) k = 1;
  }
  if (ctx.drawnAcc) {
    Rect lb = bbox;
    if (!style.strokeNone && !lb.empty()) {
      // How far the stroke reaches out of the path in its own units, per unit
      // of its width: half (all of it when aligned outside), times the miter
      // length at sharp joins or the diagonal of square caps. The corners of
      // rectangles and the curves of circles and ellipses reach no further.
      double reach = alignment == 2 ? 1.0 : 0.5;
      double corner = 1;
      if (el.tag != kTagRect && el.tag != kTagCircle && el.tag != kTagEllipse) {
        if (style.lineCap == 2) corner = std::sqrt(2.0);
        if (style.lineJoin == 0) corner = std::max(corner, style.miterLimit);
      }
      double g = reach * corner * k * style.strokeWidth;
      if (std::isfinite(g) && g > 0) {
        lb.xmin -= g;
        lb.ymin -= g;
        lb.xmax += g;
        lb.ymax += g;
      }
    }
    ctx.drawnAcc->box.add_rect(transform_rect(lb, world));
  }
  // A hidden shape paints nothing, but a filter on it still draws what it
  // makes of the shape's box and an empty source (a flood, an image).
  if (!style.visible && (ctx.wireframe || effect_property(el, "filter").empty())) return;
  // The cached path keeps the winding rule; a copy takes the even-odd one.
  gfx::Path owned;
  if (!cachedPath) {
    owned = to_skpath(geom, gfx::FillType::Winding);
    if (ctx.pathCache && cacheable) {
      cachedPath = &ctx.pathCache->emplace(el.nid, std::move(owned)).first->second;
      if (style.fillRule) owned = *cachedPath;
    }
  } else if (style.fillRule) {
    owned = *cachedPath;
  }
  if (style.fillRule) owned.setFillType(gfx::FillType::EvenOdd);
  const gfx::Path& path = (cachedPath && !style.fillRule) ? *cachedPath : owned;
  gfx::Canvas& cv = *ctx.canvas;
  int clipSave = -1;
  if (const Node* clip = clip_path_of(ctx, el)) {
    clipSave = cv.save();
    applyClip(ctx, *clip, bbox);
    ++ctx.result->clipsApplied;
  }
  double o = ctx.knockoutPass ? 1 : element_opacity(ctx, el);
  bool strokePainted = !style.strokeNone && style.strokeWidth > 0;
  bool fold = false;
  if (ctx.pdfOutput && o < 1) {
    if (!style.fillNone && is_gradient(lookup_id(ctx, style.fillRef)) && !strokePainted) fold = true;
    if (style.fillNone && strokePainted && is_gradient(lookup_id(ctx, style.strokeRef))) fold = true;
  }
  double v = fold ? o : 1;
  // One paint (a fill or a stroke, no markers, filter or mask) draws with
  // the opacity folded into it the same pixels a layer would; otherwise the
  // layer holds only what the shape can touch.
  const bool markers = takes_markers(el) &&
                       (!style.markerStart.empty() || !style.markerMid.empty() || !style.markerEnd.empty());
  double alphaFold = 1;
  if (!fold && !ctx.wireframe && o < 1 && !style.fillNone != strokePainted && !markers &&
      (ctx.quality == 0 || effect_property(el, "filter").empty()) && effect_property(el, "mask").empty() &&
      !is_mesh_ref(ctx, style.fillNone ? style.strokeRef : style.fillRef) &&
      !(ctx.doubleTextFill && el.attr("data-pdf-kind") == "Text")) {
    alphaFold = o;
    fold = true;
  }
  bool opacityLayer = false;
  if (!fold && !ctx.wireframe && o < 1) {
    Rect b;
    gfx::Rect bounds;
    const bool bounded = shape_drawing_bounds(ctx, el, style, true, b);
    if (bounded) bounds = layer_rect(b);
    cv.saveLayerAlphaf(bounded ? &bounds : nullptr, std::lround(o * 255) / 255.0);
    ++ctx.result->layersSaved;
    opacityLayer = true;
  }
  if (ctx.wireframe) {
    gfx::Paint p(gfx::Color(0xFF000000u));
    p.setAntiAlias(true);
    p.setStroke(true);
    p.setStrokeWidth(ctx.wireframeWidth);
    cv.drawPath(path, p);
    if (opacityLayer) cv.restore();
    if (clipSave >= 0) cv.restoreToCount(clipSave);
    ++ctx.result->shapesDrawn;
    return;
  }
  // The mask holds for what the filter draws.
  int maskLayers = begin_mask(ctx, el, bbox);
  bool filterPushed = push_filter_layer(ctx, el, bbox);
  bool aa = ctx.quality != 0;
  auto paint_fill = [&] {
    if (!style.fillNone) {
      gfx::Paint p;
      p.setAntiAlias(aa);
      if (select_paint(ctx, p, style.fillRef, style.fillColor, style.fillFallback, style.fillOpacity * alphaFold, v,
                       bbox, true, path, style.fillSpace.get())) {
        cv.drawPath(path, p);
        if (style.fillRef.empty() && ctx.doubleTextFill && el.attr("data-pdf-kind") == "Text") cv.drawPath(path, p);
      }
    }
  };
  auto paint_stroke = [&] {
    if (strokePainted) {
      int alignSave = -1;
      if (alignment != 0) {
        alignSave = cv.save();
        cv.clipPath(path, alignment == 1 ? gfx::ClipOp::Intersect : gfx::ClipOp::Difference, aa);
        ++ctx.result->alignedStrokes;
      }
      // A non-scaling stroke is stroked where the drawing is shown, its
      // width and dashes untouched by the transforms, and its outline is
      // brought back into user space to be painted there (a skew or an
      // uneven scale slants and stretches none of it).
      const gfx::Matrix device = cv.getTotalMatrix();
      gfx::Matrix fromDevice;
      // (Under a turn and an even scale, stroking in user space at the
      // width scaled back draws the same.)
      auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * (std::fabs(x) + std::fabs(y)); };
      const bool similar = (near(device.a, device.d) && near(device.b, -device.c)) ||
                           (near(device.a, -device.d) && near(device.b, device.c));
      const bool hostStroke = nonScaling && alignment == 0 && !similar;
      if (hostStroke && device.invert(&fromDevice) && ctx.strokeUnit > 0) {
        gfx::Paint p;
        p.setAntiAlias(aa);
        p.setStroke(true);
        p.setStrokeWidth(ctx.strokeUnit * style.strokeWidth);
        p.setStrokeCap(style.lineCap == 1 ? gfx::StrokeCap::Round : style.lineCap == 2 ? gfx::StrokeCap::Square
                                                                                         : gfx::StrokeCap::Butt);
        p.setStrokeJoin(stroke_join(style));
        p.setStrokeMiter(style.miterLimit);
        gfx::Path onDevice = path.transformed(device), dashed, area;
        const gfx::Path* strokePath = &onDevice;
        if (!style.dashArray.empty()) {
          const double unit = ctx.strokeUnit * dash_length_scale(el, path);
          std::vector<double> iv(style.dashArray.begin(), style.dashArray.end());
          for (double& d : iv) d *= unit;
          if (auto eff = gfx::makeDashPathEffect(iv, unit * style.dashOffset)) {
            gfx::StrokeRec rec = gfx::StrokeRec::Stroke(p.strokeStyle());
            if (eff->filterPath(onDevice, &dashed, &rec)) strokePath = &dashed;
          }
        }
        ++ctx.result->nonScalingStrokes;
        if (gfx::strokeToPath(*strokePath, p.strokeStyle(), &area)) {
          area.transform(fromDevice);
          p.setStroke(false);
          if (select_paint(ctx, p, style.strokeRef, style.strokeColor, style.strokeFallback,
                           style.strokeOpacity * alphaFold, v, bbox, false, area, style.strokeSpace.get()))
            cv.drawPath(area, p);
        }
        return;
      }
      gfx::Paint p;
      p.setAntiAlias(aa);
      p.setStroke(true);
      p.setStrokeWidth(k * style.strokeWidth * (alignment == 0 ? 1 : 2));
      p.setStrokeCap(style.lineCap == 1 ? gfx::StrokeCap::Round : style.lineCap == 2 ? gfx::StrokeCap::Square
                                                                                       : gfx::StrokeCap::Butt);
      p.setStrokeJoin(stroke_join(style));
      p.setStrokeMiter(style.miterLimit);
      const gfx::Path* strokePath = &path;
      gfx::Path dashed;
      if (!style.dashArray.empty()) {
        const double unit = k * dash_length_scale(el, path);
        std::vector<double> iv(style.dashArray.begin(), style.dashArray.end());
        if (unit != 1)
          for (double& d : iv) d *= unit;
        if (auto eff = gfx::makeDashPathEffect(iv, unit * style.dashOffset)) {
          gfx::StrokeRec rec = gfx::StrokeRec::Stroke(p.strokeStyle());
          if (eff->filterPath(path, &dashed, &rec)) strokePath = &dashed;
        }
      }
      // Dashes with miter joins are painted as the union of their pieces: a
      // dash that turns a corner within half the width of it covers its two
      // segments and the join's wedge outside, never the inside of the corner
      // that Cairo's stroke of the dash's path fills in.
      // (Dashes that each run along one segment have no join to draw.)
      auto turnsACorner = [](const gfx::Path& d) {
        int segments = 0;
        for (gfx::Verb verb : d.verbs()) {
          if (verb == gfx::Verb::Move) segments = 0;
          else if (verb == gfx::Verb::Close || ++segments > 1) return true;
        }
        return false;
      };
      gfx::Path dashOutline;
      if (strokePath == &dashed && !ctx.pdfOutput && p.strokeStyle().join == gfx::StrokeJoin::Miter &&
          !is_mesh_ref(ctx, style.strokeRef) && turnsACorner(dashed) &&
          gfx::strokeToPath(dashed, p.strokeStyle(), &dashOutline, std::max(1.0, cv.getTotalMatrix().maxScale()))) {
        p.setStroke(false);
        strokePath = &dashOutline;
      }
      if (nonScaling) ++ctx.result->nonScalingStrokes;
      gfx::Path strokeArea;
      if (is_mesh_ref(ctx, style.strokeRef)) gfx::strokeToPath(*strokePath, p.strokeStyle(), &strokeArea);
      if (select_paint(ctx, p, style.strokeRef, style.strokeColor, style.strokeFallback,
                       style.strokeOpacity * alphaFold, v, bbox, false, strokeArea, style.strokeSpace.get()))
        cv.drawPath(*strokePath, p);
      if (alignSave >= 0) cv.restoreToCount(alignSave);
    }
  };
  auto paint_markers = [&] {
    if (markers) {
      if (!haveGeom) geom = node_path(el, length_basis(ctx, style.fontSize));
      draw_markers(ctx, el, style, marker_geometry(el, geom));
    }
  };
  if (style.visible)
    for (uint8_t part : style.paintOrder) {
      if (part == 0) paint_fill();
      else if (part == 1) paint_stroke();
      else paint_markers();
    }
  if (filterPushed) cv.restore();
  end_mask(ctx, maskLayers);
  if (opacityLayer) cv.restore();
  if (clipSave >= 0) cv.restoreToCount(clipSave);
  ++ctx.result->shapesDrawn;
}

// ---- markers ------------------------------------------------------------------------

namespace {
bool usable(Point d) { return d.x * d.x + d.y * d.y > 1e-18; }

// An "orient" angle in degrees: a number, or one with deg, rad, grad or turn.
double marker_angle(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v)) return 0;
  std::string unit = trim(std::string_view(end));
  if (unit == "rad") return v * 180 / M_PI;
  if (unit == "grad") return v * 0.9;
  if (unit == "turn") return v * 360;
  return v;
}
double angle_of(Point d) { return std::atan2(d.y, d.x); }

}  // namespace

std::string overflow_of(const Ctx& ctx, const Node& el, const Node* from) {
  std::string v = lower_ascii(trim(style_property(el, "overflow").value_or("")));
  if (v != "inherit") return v;
  // The nearest ancestor's value; one that declares none has its initial
  // value: hidden on a viewport inside the drawing (a nested svg, a symbol,
  // a marker, a pattern), else visible.
  const Node& start = from ? *from : el;
  std::vector<const Node*> chain;
  if (!ctx.root || start.nid == 0 || !node_chain(*ctx.root, start.nid, chain)) return "visible";
  const Node* root = findSvgRoot(*ctx.root);
  for (size_t i = chain.size(); i-- > 0;) {
    const Node& a = *chain[i];
    if (!from && (&a == &el || a.nid == el.nid)) continue;
    if (!a.is_element()) break;
    v = lower_ascii(trim(style_property(a, "overflow").value_or("")));
    if (v.empty()) {
      const std::string name = lower_ascii(local_name(a.name));
      const bool viewport = (a.tag == kTagSvg && &a != root) || name == "symbol" || name == "marker" || name == "pattern";
      return viewport ? "hidden" : "visible";
    }
    if (v != "inherit") return v;
  }
  return "visible";
}

std::vector<MarkerVertex> marker_vertices(const PathData& path) {
  std::vector<MarkerVertex> v;
  Point c, s;
  auto setPrevOut = [&](double a) {
    if (!v.empty() && !v.back().hasOut) {
      v.back().outAngle = a;
      v.back().hasOut = true;
    }
  };
  auto append = [&](Point p, double in) {
    MarkerVertex m;
    m.x = p.x;
    m.y = p.y;
    m.inAngle = in;
    m.hasIn = true;
    v.push_back(m);
  };
  std::vector<CubicSeg> segs;
  for (const PathCmd& cmd : path.cmds) {
    switch (cmd.op) {
      case PathOp::M: {
        MarkerVertex m;
        m.x = cmd.x;
        m.y = cmd.y;
        v.push_back(m);
        c = s = {cmd.x, cmd.y};
        break;
      }
      case PathOp::L: {
        Point p{cmd.x, cmd.y};
        Point d = p - c;
        double a = (d.x == 0 && d.y == 0) ? 0 : angle_of(d);
        setPrevOut(a);
        append(p, a);
        c = p;
        break;
      }
      case PathOp::Q: {
        Point q{cmd.x, cmd.y}, p{cmd.x2, cmd.y2};
        Point sd = usable(q - c) ? q - c : usable(p - c) ? p - c : Point{1, 0};
        Point ed = usable(p - q) ? p - q : usable(p - c) ? p - c : Point{1, 0};
        setPrevOut(angle_of(sd));
        append(p, angle_of(ed));
        c = p;
        break;
      }
      case PathOp::C: {
        Point q1{cmd.x, cmd.y}, q2{cmd.x2, cmd.y2}, p{cmd.x3, cmd.y3};
        Point sd = usable(q1 - c) ? q1 - c : usable(q2 - c) ? q2 - c : p - c;
        Point ed = usable(p - q2) ? p - q2 : usable(p - q1) ? p - q1 : p - c;
        setPrevOut(angle_of(sd));
        append(p, angle_of(ed));
        c = p;
        break;
      }
      case PathOp::A: {
        Point p{cmd.x, cmd.y};
        segs.clear();
        arc_to_cubics(c, p, cmd.rx, cmd.ry, cmd.rotation, cmd.large_arc, cmd.sweep, segs);
        if (segs.empty()) {
          Point d = usable(p - c) ? p - c : Point{1, 0};
          setPrevOut(angle_of(d));
          append(p, angle_of(d));
        } else {
          std::vector<Point> P;
          P.push_back(segs.front().p0);
          for (const auto& sg : segs) {
            P.push_back(sg.p1);
            P.push_back(sg.p2);
            P.push_back(sg.p3);
          }
          size_t n = P.size() - 1;
          Point sd = usable(P[1] - P[0]) ? P[1] - P[0] : usable(P[2] - P[0]) ? P[2] - P[0] : P[3] - P[0];
          Point ed = usable(P[n] - P[n - 1]) ? P[n] - P[n - 1] : usable(P[n] - P[n - 2]) ? P[n] - P[n - 2]
                                                                                          : P[n] - P[n - 3];
          setPrevOut(angle_of(sd));
          append(p, angle_of(ed));
        }
        c = p;
        break;
      }
      case PathOp::Z: {
        if (usable(s - c)) {
          double a = angle_of(s - c);
          setPrevOut(a);
          append(s, a);
        }
        c = s;
        break;
      }
    }
  }
  return v;
}

void draw_markers(Ctx& ctx, const Node& /*el*/, const Style& style, const PathData& path) {
  if (ctx.markerDepth >= 8) return;
  std::vector<MarkerVertex> verts = marker_vertices(path);
  size_t n = verts.size();
  gfx::Canvas& cv = *ctx.canvas;
  // The content's "context-fill" and "context-stroke" are the marked
  // element's paints, servers laid out on its box.
  std::shared_ptr<const ContextPaints> paints;
  if (n > 0) paints = context_paints_of(style, path_bounds(path), cv.getTotalMatrix());
  Style base;
  const Node* baseOf = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const std::string& id = i == 0 ? style.markerStart : (i == n - 1 ? style.markerEnd : style.markerMid);
    if (id.empty()) continue;
    const Node* mk = lookup_id(ctx, id);
    if (!mk || lower_ascii(local_name(mk->name)) != "marker") continue;
    // A marker drawn inside its own content would never end: skip it there.
    if (std::find(ctx.activeMarkers.begin(), ctx.activeMarkers.end(), mk) != ctx.activeMarkers.end()) continue;
    const MarkerVertex& vx = verts[i];
    double autoAngle = 0;
    if (vx.hasIn && vx.hasOut) {
      // Half way from the incoming to the outgoing direction, turning the
      // short way; where the path turns back (in and out opposite), the
      // mean of the two angles taken in [0, 2π).
      auto normal = [](double a) {
        a = std::fmod(a, 2 * M_PI);
        return a < 0 ? a + 2 * M_PI : a;
      };
      const double in = normal(vx.inAngle), half = (normal(vx.outAngle) - in) / 2;
      autoAngle = in + half - (std::fabs(half) > M_PI / 2 + 1e-12 ? M_PI : 0);
    } else if (vx.hasIn) {
      autoAngle = vx.inAngle;
    } else if (vx.hasOut) {
      autoAngle = vx.outAngle;
    }
    std::string orient = lower_ascii(trim(mk->attr("orient")));
    double theta;
    if (orient == "auto") theta = autoAngle;
    else if (orient == "auto-start-reverse") theta = i == 0 ? autoAngle + M_PI : autoAngle;
    else theta = marker_angle(orient) * M_PI / 180;
    ++ctx.result->markersDrawn;
    // Lengths with their units; percentages of the viewport, em of the
    // marker's own font size where it stands.
    const LengthBasis basis = length_basis(ctx, element_font_size(ctx, *mk));
    double mw = attr_length(*mk, "markerWidth", LengthAxis::X, basis, 3);
    double mh = attr_length(*mk, "markerHeight", LengthAxis::Y, basis, 3);
    if (!(mw > 0) || !(mh > 0) || viewbox_disables(*mk)) continue;
    bool userSpace = lower_ascii(trim(mk->attr("markerUnits"))) == "userspaceonuse";
    double refX = attr_length(*mk, "refX", LengthAxis::X, basis, 0), refY = attr_length(*mk, "refY", LengthAxis::Y, basis, 0);
    double vb[4];
    bool hasVb = read_viewbox(*mk, vb);
    // The keywords name an edge or the middle of the viewBox, or without
    // one of the marker's own viewport.
    auto edge = [&](const char* name, const char* low, const char* high, double from, double size, double& out) {
      const std::string k = lower_ascii(trim(mk->attr(name)));
      if (k == low) out = from;
      else if (k == "center") out = from + size / 2;
      else if (k == high) out = from + size;
    };
    edge("refX", "left", "right", hasVb ? vb[0] : 0, hasVb ? vb[2] : mw, refX);
    edge("refY", "top", "bottom", hasVb ? vb[1] : 0, hasVb ? vb[3] : mh, refY);
    double sx = 1, sy = 1, tx = 0, ty = 0, vx0 = 0, vy0 = 0, rx = refX, ry = refY;
    if (hasVb) {
      AspectRatio par = parse_preserve_aspect_ratio(mk->attr("preserveAspectRatio"));
      sx = mw / vb[2];
      sy = mh / vb[3];
      if (!par.none) sx = sy = par.slice ? std::max(sx, sy) : std::min(sx, sy);
      tx = (mw - vb[2] * sx) * par.ax;
      ty = (mh - vb[3] * sy) * par.ay;
      vx0 = vb[0];
      vy0 = vb[1];
      rx = sx * (refX - vx0) + tx;
      ry = sy * (refY - vy0) + ty;
    }
    const std::string overflow = overflow_of(ctx, *mk);
    bool clips = overflow != "auto" && overflow != "visible";
    int sc = cv.save();
    cv.translate(vx.x, vx.y);
    cv.rotate(theta * 180 / M_PI);
    if (!userSpace) cv.scale(style.strokeWidth, style.strokeWidth);
    cv.translate(-rx, -ry);
    // The content shows inside the viewport, or inside the viewBox where
    // the marker has one.
    if (clips && !hasVb) clip_to_viewport(cv, gfx::Rect::LTRB(0, 0, mw, mh));
    if (hasVb) {
      cv.translate(tx, ty);
      cv.scale(sx, sy);
      cv.translate(-vx0, -vy0);
      if (clips) clip_to_viewport(cv, gfx::Rect::LTRB(vb[0], vb[1], vb[0] + vb[2], vb[1] + vb[3]));
    }
    Ctx sub = content_context(ctx);
    // The content's percentages are of the marker's own viewport: its
    // viewBox, else its width and height.
    sub.viewportWidth = hasVb ? vb[2] : mw;
    sub.viewportHeight = hasVb ? vb[3] : mh;
    sub.markerDepth = ctx.markerDepth + 1;
    sub.activeMarkers.push_back(mk);
    sub.contextPaints = paints;
    // The content inherits from the marker and its ancestors.
    if (baseOf != mk) {
      base = style_where_it_stands(ctx, *mk);
      baseOf = mk;
    }
    // It composites as a group: the marker's own opacity, clip path, mask
    // and filter hold for its content.
    draw_group(sub, *mk, base, Mat3{}, 0);
    return_budgets(ctx, sub);
    cv.restoreToCount(sc);
  }
}

// ---- clip paths -----------------------------------------------------------------------

namespace {

constexpr int kMaxClipDepth = 64;

bool is_shape(const Node& n) { return n.tag >= kTagPath && n.tag <= kTagPolygon; }
bool is_text_element(const Node& n) {
  return n.tag == kTagText || (n.tag == kTagOther && lower_ascii(local_name(n.name)) == "text");
}

// What a clip path's children inherit from the clip path and its ancestors,
// or one child's own values: its clip rule and its visibility.
struct ClipProps {
  bool evenOdd = false;
  bool visible = true;
};

void apply_clip_props(const Node& n, ClipProps& p) {
  if (auto v = style_property(n, "clip-rule")) {
    const std::string k = lower_ascii(trim(*v));
    if (k == "evenodd") p.evenOdd = true;
    else if (k == "nonzero") p.evenOdd = false;
  }
  if (auto v = style_property(n, "visibility")) {
    const std::string k = lower_ascii(trim(*v));
    if (k == "hidden" || k == "collapse") p.visible = false;
    else if (k == "visible") p.visible = true;
  }
}

// The properties the clip path hands to its children, from the root down.
ClipProps inherited_clip_props(const Ctx& ctx, const Node& clipPath) {
  if (ctx.clipPropsCache) {
    auto it = ctx.clipPropsCache->find(&clipPath);
    if (it != ctx.clipPropsCache->end()) return {it->second.first, it->second.second};
  }
  ClipProps p;
  std::vector<const Node*> chain;
  if (ctx.root && element_path_to(*ctx.root, clipPath, chain))
    for (const Node* n : chain) apply_clip_props(*n, p);
  apply_clip_props(clipPath, p);
  if (ctx.clipPropsCache) (*ctx.clipPropsCache)[&clipPath] = {p.evenOdd, p.visible};
  return p;
}

// What a clip path's children gave: the outline of each, filled by its own
// clip rule; the clip region is their union.
struct ClipOutline {
  std::vector<gfx::Path> pieces;
  bool sawText = false;  // text whose glyphs could not be had
  std::vector<const Node*>* chain = nullptr;  // clip paths being collected or applied
  int64_t* budget = nullptr;                  // elements that may still be visited
};

// Most elements visited while collecting one clip path: clipped children
// can make the walk grow exponentially with the nesting.
constexpr int64_t kClipVisitBudget = 20000;

void collect_clip_child(const Ctx& ctx, const Node& c, const Mat3& m, const ClipProps& inherited, double fontSize,
                        ClipOutline& out, int depth);

// Past this many pieces the union is left to the fill rule: the pieces are
// drawn as one path, filled by their common rule.
constexpr size_t kMaxClipUnionPieces = 64;

// The union of the pieces; false when there are none.
bool clip_region(ClipOutline& out, gfx::Path& region) {
  std::vector<gfx::Path>& p = out.pieces;
  if (p.empty()) return false;
  if (p.size() > kMaxClipUnionPieces) {
    bool allEvenOdd = true;
    for (const gfx::Path& piece : p) allEvenOdd = allEvenOdd && piece.fillType() == gfx::FillType::EvenOdd;
    region = gfx::Path();
    for (const gfx::Path& piece : p) region.addPath(piece);
    region.setFillType(allEvenOdd ? gfx::FillType::EvenOdd : gfx::FillType::Winding);
    return true;
  }
  // Pairwise, so that each union stays small.
  while (p.size() > 1) {
    std::vector<gfx::Path> next;
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      gfx::Path u;
      if (!gfx::Op(p[i], p[i + 1], gfx::PathOp::Union, &u)) {
        u = p[i];
        u.setFillType(gfx::FillType::Winding);
        u.addPath(p[i + 1]);
      }
      next.push_back(std::move(u));
    }
    if (p.size() % 2) next.push_back(std::move(p.back()));
    p = std::move(next);
  }
  region = std::move(p.front());
  return true;
}

// Collects the outline of a clip path for an element whose user space maps
// to the outline's space by m and whose object bounding box is bbox.
void clip_outline(const Ctx& ctx, const Node& clipPath, const Mat3& m, const Rect& bbox, ClipOutline& out,
                  int depth) {
  // The clip path's own transform maps its coordinate system (after the
  // bounding-box units) into the user space of the clipped element.
  Mat3 base = affine_multiply(m, own_transform(ctx, clipPath));
  if (lower_ascii(trim(clipPath.attr("clipPathUnits"))) == "objectboundingbox") {
    double w = bbox.empty() ? 0 : bbox.width(), h = bbox.empty() ? 0 : bbox.height();
    // A box without width or height has no room for the clip path: it
    // keeps nothing, as a clip path without children does.
    if (!(w > 0 && h > 0)) return;
    base = affine_multiply(base, affine_multiply(Mat3::translate(bbox.xmin, bbox.ymin), Mat3::scale(w, h)));
  }
  const ClipProps inherited = inherited_clip_props(ctx, clipPath);
  // The children's em is of the font size they inherit from the clip path where it stands.
  const double fontSize = element_font_size(ctx, clipPath);
  for (const Node& c : clipPath.children) collect_clip_child(ctx, c, base, inherited, fontSize, out, depth);
}

// The outline of a text element's glyphs in its own user space.
bool text_clip_outline(const Ctx& ctx, const Node& text, gfx::Path& out) {
  if (!ctx.root) return false;
  bool any = false;
  for (const OutlinePiece& piece : text_outline_pieces(*ctx.root, text)) {
    PathData pd = parse_path(piece.d);
    if (pd.empty()) continue;
    out.addPath(to_skpath(pd));
    any = true;
  }
  return any;
}

// A clip path's child: a shape, a text, or a "use" of one of them (any other
// element, a group among them, does not clip), shown (no display none, not
// hidden), with its own transform and clip path.
void collect_clip_child(const Ctx& ctx, const Node& c, const Mat3& m, const ClipProps& inherited, double fontSize,
                        ClipOutline& out, int depth) {
  if (!c.is_element() || depth > kMaxClipDepth) return;
  if (out.budget && --*out.budget < 0) return;
  if (is_display_none(c) || !passes_conditions(c)) return;
  ClipProps props = inherited;
  apply_clip_props(c, props);
  Mat3 cm = affine_multiply(m, own_transform(ctx, c));
  const Node* shape = &c;
  double size = own_font_size(c, fontSize, ctx.rootFontSize);
  if (c.tag == kTagUse) {
    shape = href_target(ctx, c);
    if (!shape || (!is_shape(*shape) && !is_text_element(*shape)) || is_display_none(*shape)) return;
    apply_clip_props(*shape, props);
    const LengthBasis b = length_basis(ctx, size);
    cm = affine_multiply(affine_multiply(cm, Mat3::translate(attr_length(c, "x", LengthAxis::X, b, 0),
                                                             attr_length(c, "y", LengthAxis::Y, b, 0))),
                         own_transform(ctx, *shape));
    // The instance inherits from the use.
    size = own_font_size(*shape, size, ctx.rootFontSize);
  }
  if (!props.visible) return;
  gfx::Path own;
  Rect ownBox;
  if (is_shape(*shape)) {
    PathData pd = node_path(*shape, length_basis(ctx, size));
    if (pd.empty()) return;
    own = to_skpath(pd);
    ownBox = path_bounds(pd);
  } else if (is_text_element(*shape)) {
    if (!text_clip_outline(ctx, *shape, own)) {
      out.sawText = true;
      return;
    }
    const gfx::Rect b = own.bounds();
    ownBox = Rect{b.left, b.top, b.right, b.bottom};
  } else {
    return;
  }
  own.setFillType(props.evenOdd ? gfx::FillType::EvenOdd : gfx::FillType::Winding);
  // A child that is itself clipped contributes only its clipped part; a
  // reference back into the chain of clip paths is ignored.
  const Node* cp = clip_path_of(ctx, c);
  if (!cp && shape != &c) cp = clip_path_of(ctx, *shape);
  if (cp && out.chain && std::find(out.chain->begin(), out.chain->end(), cp) == out.chain->end() &&
      out.chain->size() < 16) {
    ClipOutline inner;
    inner.chain = out.chain;
    inner.budget = out.budget;
    out.chain->push_back(cp);
    clip_outline(ctx, *cp, Mat3{}, ownBox, inner, depth + 1);
    out.chain->pop_back();
    gfx::Path region;
    if (clip_region(inner, region)) {
      gfx::Path clipped;
      if (gfx::Op(own, region, gfx::PathOp::Intersect, &clipped)) own = std::move(clipped);
    } else if (!inner.sawText) {
      return;
    }
  }
  own.transform(to_skmatrix(cm));
  if (!own.isEmpty()) out.pieces.push_back(std::move(own));
}

}  // namespace

void applyClip(Ctx& ctx, const Node& clipPath, const Rect& bbox) {
  ClipOutline out;
  int64_t budget = kClipVisitBudget;
  out.chain = &ctx.activeClips;
  out.budget = &budget;
  ctx.activeClips.push_back(&clipPath);
  clip_outline(ctx, clipPath, Mat3{}, bbox, out, 0);
  ctx.activeClips.pop_back();
  gfx::Path region;
  if (clip_region(out, region)) {
    ctx.canvas->clipPath(region, gfx::ClipOp::Intersect, true);
  } else if (!out.sawText) {
    // Nothing contributes an outline (no children, empty geometry, only
    // elements that cannot clip): the clip region is empty, nothing shows.
    ctx.canvas->clipRect(gfx::Rect::LTRB(0, 0, 0, 0), false);
    return;
  }
  // A clip path may itself be clipped; a reference back into the chain of
  // clip paths being applied is ignored.
  if (ctx.activeClips.size() >= 16) return;
  ctx.activeClips.push_back(&clipPath);
  if (const Node* outer = clip_path_of(ctx, clipPath);
      outer && std::find(ctx.activeClips.begin(), ctx.activeClips.end(), outer) == ctx.activeClips.end())
    applyClip(ctx, *outer, bbox);
  ctx.activeClips.pop_back();
}

// ---- gradients --------------------------------------------------------------------------

std::string gradient_attr(const std::unordered_map<std::string, std::string>& inherited, const std::string& name,
                          const std::string& def) {
  auto it = inherited.find(name);
  return it == inherited.end() ? def : it->second;
}

std::vector<double> parse_number_run(std::string_view s) {
  std::vector<double> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_xml_space(c) || c == '\v' || c == ',') {
      ++i;
      continue;
    }
    char buf[64];
    size_t n = std::min(s.size() - i, sizeof(buf) - 1);
    std::copy(s.begin() + i, s.begin() + i + n, buf);
    buf[n] = 0;
    char* end = nullptr;
    double v = std::strtod(buf, &end);
    if (end == buf) break;
    out.push_back(v);
    i += static_cast<size_t>(end - buf);
  }
  return out;
}

namespace {

// The "color" a stop has: its own, else the one it inherits from its gradient
// and the elements around that (black at the top).
uint32_t stop_current_color(const Ctx& ctx, const Node& stop, const Node& gradient) {
  auto own = [](const Node& n, uint32_t& c) {
    auto v = style_property(n, "color");
    return v && parse_color(*v, c);
  };
  uint32_t c = 0xFF000000u;
  if (own(stop, c)) return c;
  if (ctx.inheritedColors) {
    auto it = ctx.inheritedColors->find(&gradient);
    if (it != ctx.inheritedColors->end()) return it->second;
  }
  std::vector<const Node*> chain;
  if (ctx.root && element_path_to(*ctx.root, gradient, chain))
    for (const Node* n : chain) own(*n, c);
  own(gradient, c);
  if (ctx.inheritedColors) (*ctx.inheritedColors)[&gradient] = c;
  return c;
}

}  // namespace

std::string stop_property(const StyleDecls& decls, const Node& stop, std::string_view name) {
  auto it = decls.find(std::string(name));
  if (it != decls.end()) return it->second;
  return stop.attr(name);
}

namespace {

// Bounding-box units: the unit square onto the box (a side of no size stays 1).
Mat3 gradient_box_matrix(const Rect& bbox) {
  const double w = bbox.empty() ? 0 : bbox.width(), h = bbox.empty() ? 0 : bbox.height();
  return affine_multiply(Mat3::translate(bbox.empty() ? 0 : bbox.xmin, bbox.empty() ? 0 : bbox.ymin),
                         Mat3::scale(w > 0 ? w : 1, h > 0 ? h : 1));
}

// The shader of a gradient along its href chain. With shared, for every shape
// that paints with it: in bounding-box units made without the box (what
// make_gradient_shader adds per shape), and shared told the units and the
// gradient's transform.
gfx::ShaderRef gradient_shader(Ctx& ctx, const Node& first, const Rect& bbox, double multiplier,
                               GradientShader* shared) {
  std::unordered_map<std::string, std::string> inh;
  inh.max_load_factor(1.0f);
  std::vector<std::pair<double, uint32_t>> stops;
  const Node* cur = &first;
  // Attributes come only from gradients along the href chain, and the
  // geometry of one kind of gradient (x1, cx, ...) only from that kind.
  auto geometryOfOtherKind = [&](std::string_view ln) {
    static constexpr std::string_view kLinear[] = {"x1", "y1", "x2", "y2"};
    static constexpr std::string_view kRadial[] = {"cx", "cy", "r", "fx", "fy", "fr"};
    if (cur->tag == first.tag) return false;
    if (first.tag == kTagLinearGradient) return std::find(std::begin(kLinear), std::end(kLinear), ln) != std::end(kLinear);
    return std::find(std::begin(kRadial), std::end(kRadial), ln) != std::end(kRadial);
  };
  for (int visited = 1;; ++visited) {
    for (const Attr& a : cur->attrs) {
      std::string ln(local_name(a.name));
      if (ln == "href" || geometryOfOtherKind(ln)) continue;
      inh.emplace(ln, a.value);
    }
    if (stops.empty()) {
      for (const Node& s : cur->children) {
        if (!s.is_element() || s.tag != kTagStop) continue;
        StyleDecls d = parse_style_declarations(s.attr("style"));
        double off = stop_offset(stop_property(d, s, "offset"));
        uint32_t col = 0xFF000000u;
        std::string sc = stop_property(d, s, "stop-color");
        // "inherit" takes the value of the gradient the stop belongs to.
        if (lower_ascii(trim(sc)) == "inherit") sc = style_property(*cur, "stop-color").value_or("");
        if (lower_ascii(trim(sc)) == "currentcolor") col = stop_current_color(ctx, s, *cur);
        else if (!sc.empty()) parse_color(sc, col);
        std::string so = stop_property(d, s, "stop-opacity");
        if (lower_ascii(trim(so)) == "inherit") so = style_property(*cur, "stop-opacity").value_or("");
        double op = parse_opacity(so, 1);
        col = (col & 0x00FFFFFFu) | (static_cast<uint32_t>(std::lround(op * double(col >> 24))) << 24);
        stops.push_back({std::clamp(off, 0.0, 1.0), col});
      }
    }
    const Node* next = href_target(ctx, *cur);
    if (!next || !is_gradient(next) || visited >= 16) break;
    cur = next;
  }
  if (stops.empty()) return nullptr;
  double m = std::max(multiplier, 0.0);
  std::vector<gfx::Color4f> colors;
  std::vector<float> pos;
  double maxOff = 0;
  for (auto& [off, col] : stops) {
    uint32_t c = col;
    if (multiplier < 1)
      c = (c & 0x00FFFFFFu) | (static_cast<uint32_t>(std::lround(m * double(c >> 24))) << 24);
    maxOff = std::max(maxOff, off);
    colors.push_back(color4f_of(c));
    pos.push_back(static_cast<float>(maxOff));
  }
  if (colors.size() == 1) {
    colors.push_back(colors[0]);
    pos.push_back(1.f);
  }
  bool userSpace = lower_ascii(trim(gradient_attr(inh, "gradientUnits", "objectBoundingBox"))) == "userspaceonuse";
  std::string spread = lower_ascii(trim(gradient_attr(inh, "spreadMethod", "pad")));
  gfx::TileMode tile = spread == "repeat" ? gfx::TileMode::Repeat
                       : spread == "reflect" ? gfx::TileMode::Mirror
                                             : gfx::TileMode::Clamp;
  // The transform turns about the gradient's "transform-origin", in the
  // gradient's own units: in bounding-box units keywords and percentages are
  // of the unit box.
  LengthBasis originBasis = length_basis(ctx);
  if (!userSpace) originBasis.viewportWidth = originBasis.viewportHeight = 1;
  Mat3 gt = transform_about_origin(read_transform_list(gradient_attr(inh, "gradientTransform", "")),
                                   style_property(first, "transform-origin"), originBasis);
  // A gradient transform with no inverse lays out no gradient, one stop's
  // included: the shape takes its fallback colour, or nothing.
  if (Mat3 inverse; !gt.invert(inverse)) return nullptr;
  double w = bbox.empty() ? 0 : bbox.width(), h = bbox.empty() ? 0 : bbox.height();
  const bool oneStop = stops.size() == 1;
  // Bounding-box units on a box without width or height (a horizontal or
  // vertical line) lay out no gradient: the shape takes its fallback colour,
  // or nothing. One stop is a plain colour, which needs no box.
  if (!shared && !userSpace && !oneStop && !(w > 0 && h > 0)) return nullptr;
  Mat3 local = gt;
  if (shared) {
    shared->userSpace = userSpace;
    shared->oneStop = oneStop;
    shared->gradientTransform = gt;
    if (!userSpace) local = Mat3::identity();
  } else if (!userSpace) {
    local = affine_multiply(gradient_box_matrix(bbox), gt);
  }
  gfx::Matrix lm = to_skmatrix(local);
  // Coordinates: in user space a length (with its unit; a percentage of the
  // viewport), in bounding-box units a fraction (a percentage divided by 100).
  const LengthBasis basis = length_basis(ctx);
  auto coord = [&](const std::string& text, LengthAxis axis, double def) {
    if (!userSpace) return parse_number_or_percent(text, def);
    double v;
    return read_length(text, axis, basis, v) ? v : def;
  };
  auto num = [&](const char* name, const char* def) {
    LengthAxis axis = name[0] == 'x' || name[1] == 'x' ? LengthAxis::X
                      : name[0] == 'y' || name[1] == 'y' ? LengthAxis::Y
                                                         : LengthAxis::Diagonal;
    return coord(gradient_attr(inh, name, def), axis, coord(def, axis, 0));
  };
  std::string kind = lower_ascii(trim(gradient_attr(inh, "data-vxm-gradient-type", "")));
  gfx::ShaderRef sh;
  bool sweep = false;
  if (kind == "conical") {
    std::vector<double> v = parse_number_run(gradient_attr(inh, "data-vxm-conical", ""));
    const double defs[6] = {0.5, 0.5, 0, 0.5, 0.5, 0.5};
    double c[6];
    for (int i = 0; i < 6; ++i) c[i] = i < int(v.size()) ? v[i] : defs[i];
    c[2] = std::max(c[2], 0.0);
    c[5] = std::max(c[5], 0.0);
    if (c[2] == 0 && c[5] == 0) return nullptr;
    sh = gfx::Shader::MakeTwoPointConical({c[0], c[1]}, c[2], {c[3], c[4]}, c[5], colors, pos, tile, &lm);
  } else if (kind == "sweep") {
    std::vector<double> v = parse_number_run(gradient_attr(inh, "data-vxm-sweep", ""));
    double cx = v.size() > 0 ? v[0] : 0.5, cy = v.size() > 1 ? v[1] : 0.5, start = v.size() > 2 ? v[2] : 0;
    double end = v.size() > 3 ? v[3] : start + 360;
    if (!(end > start)) end = start + 360;
    sh = gfx::Shader::MakeSweepGradient({cx, cy}, start, end, colors, pos, tile, &lm);
    sweep = true;
  } else if (first.tag == kTagRadialGradient) {
    double cx = num("cx", "50%"), cy = num("cy", "50%"), r = num("r", "50%");
    // A circle of no size paints the colour of the last stop everywhere.
    if (!(r > 0)) return gfx::Shader::MakeColor(colors.back());
    double fx = cx, fy = cy;
    if (auto it = inh.find("fx"); it != inh.end() && !it->second.empty()) fx = coord(it->second, LengthAxis::X, cx);
    if (auto it = inh.find("fy"); it != inh.end() && !it->second.empty()) fy = coord(it->second, LengthAxis::Y, cy);
    // The focal circle's radius; a negative one is none. One as large as the
    // circle leaves an edge between the first and the last stop; a larger one
    // runs the stops inwards, from the focal circle to the circle.
    double fr = std::max(num("fr", "0%"), 0.0);
    if (fr <= r) fr = std::min(fr, r * 0.999);
    if (std::fabs(fx - cx) < 1e-9 && std::fabs(fy - cy) < 1e-9 && fr == 0)
      sh = gfx::Shader::MakeRadialGradient({cx, cy}, r, colors, pos, tile, &lm);
    else
      sh = gfx::Shader::MakeTwoPointConical({fx, fy}, fr, {cx, cy}, r, colors, pos, tile, &lm);
  } else {
    sh = gfx::Shader::MakeLinearGradient({num("x1", "0%"), num("y1", "0%")}, {num("x2", "100%"), num("y2", "0%")},
                                         colors, pos, tile, &lm);
  }
  if (sh && ctx.pdfOutput && (tile != gfx::TileMode::Clamp || sweep)) {
    double margin = std::max(w, h) * 0.15 + 8;
    double W = w + 2 * margin, H = h + 2 * margin;
    if (W > 0 && H > 0) {
      double pw = std::ceil(2 * W), ph = std::ceil(2 * H);
      double scx = 2, scy = 2;
      if (pw > 4096) {
        pw = 4096;
        scx = 4096 / W;
      }
      if (ph > 4096) {
        ph = 4096;
        scy = 4096 / H;
      }
      pw = std::max(pw, 1.0);
      ph = std::max(ph, 1.0);
      double x0 = (bbox.empty() ? 0 : bbox.xmin) - margin, y0 = (bbox.empty() ? 0 : bbox.ymin) - margin;
      if (auto surf = gfx::Surface::MakeRaster(int(pw), int(ph))) {
        gfx::Canvas* c = surf->getCanvas();
        c->clear(0);
        c->scale(scx, scy);
        c->translate(-x0, -y0);
        gfx::Paint p;
        p.setShader(sh);
        c->drawPaint(p);
        if (gfx::ImageRef img = surf->makeImageSnapshot()) {
          gfx::Matrix im = gfx::Matrix::Translate(x0, y0) * gfx::Matrix::Scale(1 / scx, 1 / scy);
          sh = gfx::Shader::MakeImage(img, gfx::TileMode::Clamp, gfx::TileMode::Clamp,
                                      gfx::SamplingOptions(gfx::FilterMode::Linear), &im);
        }
      }
    }
  }
  return sh;
}

bool same_basis(const LengthBasis& a, const LengthBasis& b) {
  return a.viewportWidth == b.viewportWidth && a.viewportHeight == b.viewportHeight && a.fontSize == b.fontSize &&
         a.rootFontSize == b.rootFontSize && a.rootWidth == b.rootWidth && a.rootHeight == b.rootHeight;
}

}  // namespace

gfx::ShaderRef make_gradient_shader(Ctx& ctx, const Node& first, const Rect& bbox, double multiplier) {
  // PDF output pictures repeating gradients per box: each shape its own.
  if (ctx.pdfOutput || !ctx.gradientShaders) return gradient_shader(ctx, first, bbox, multiplier, nullptr);
  const LengthBasis basis = length_basis(ctx);
  std::vector<GradientShader>& made = (*ctx.gradientShaders)[&first];
  const GradientShader* g = nullptr;
  for (const GradientShader& m : made)
    if (m.multiplier == multiplier && same_basis(m.basis, basis)) g = &m;
  if (!g) {
    GradientShader fresh;
    fresh.multiplier = multiplier;
    fresh.basis = basis;
    fresh.shader = gradient_shader(ctx, first, bbox, multiplier, &fresh);
    if (ctx.result) ++ctx.result->gradientShadersBuilt;
    made.push_back(std::move(fresh));
    g = &made.back();
  }
  if (!g->shader || g->userSpace || g->shader->kind() == gfx::Shader::Kind::Color) return g->shader;
  if (!g->oneStop && (bbox.empty() || !(bbox.width() > 0 && bbox.height() > 0))) return nullptr;
  // The same matrix a shader made for this box alone has.
  return g->shader->makeWithLocalMatrix(to_skmatrix(affine_multiply(gradient_box_matrix(bbox), g->gradientTransform)));
}

}  // namespace svgscene

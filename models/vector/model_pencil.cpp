// Freehand strokes and finished path data: the pencil (a plain fitted path,
// or a brush stroke along it while a brush is active, redrawing the one
// selected path or brush stroke when there is one) and Create path.
#include <cmath>
#include <utility>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/brush_expand.h"
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/pencil.h"

using svgscene::Node;

namespace {

// The speed along a freehand stroke: positions by arc length and speeds
// scaled to 0..1 (900 points a second and faster is 1).
svgscene::VelocityProfile speed_profile(const std::vector<svgscene::Point>& points, const std::vector<double>& times,
                                        double zoom) {
  svgscene::VelocityProfile out;
  // The shorter list sets the length. Without times n is 0, and the empty profile returned below
  // is one the caller does not pass on.
  const size_t n = std::min(points.size(), times.size());
  if (n < 2) return out;
  std::vector<double> length(n, 0), speed(n, 0);
  double current = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double d = svgscene::distance(points[i], points[i + 1]);
    const double dt = times[i + 1] - times[i];
    // Multiplying by zoom gives the speed as seen on screen: 4.5 units at zoom 2 in a time step of
    // 0.02 make 450, which is 0.5 after the division by 900. When time stands still or runs back,
    // the previous speed is kept, which also avoids dividing by zero.
    if (dt > 0) current = (zoom > 0 ? zoom : 1) * d / dt;
    length[i + 1] = length[i] + d;
    speed[i + 1] = current;
  }
  // The first point has no step leading to it, so it borrows the speed of the second.
  speed[0] = speed[1];
  const double total = length[n - 1];
  // Points that all coincide have a total of 0 and cannot be placed by their share of the length,
  // so the profile stays empty.
  if (!(total > 0) || !std::isfinite(total)) return out;
  for (size_t j = 0; j < n; ++j) {
    out.positions.push_back(length[j] / total);
    const double v = speed[j] / 900;
    // A value that is not finite counts as 0, since clamp would not turn NaN into a number in
    // range.
    out.values.push_back(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0);
  }
  out.positions.front() = 0;
  out.positions.back() = 1;
  return out;
}

bool closed_to_redraw(const Node& n) {
  switch (n.tag) {
    case svgscene::kTagClipPath:
    case svgscene::kTagPattern:
    case svgscene::kTagDefs:
      return true;
    default: {
      // These three are recognised by local name, so a namespace prefix does not hide them.
      const std::string_view name = svgscene::local_name(n.name);
      return name == "symbol" || name == "marker" || name == "mask";
    }
  }
}

}  // namespace

// Answers the one selected path or brush stroke that a new stroke may replace, or 0 for none. It
// reads _master without a test, so the caller must have checked it, as masterPencilStroke does.
uint64_t VXMSkiaModel::redrawTarget() const {
  const std::vector<uint64_t>& selection = _master->selection();
  if (selection.size() != 1) return 0;
  const uint64_t nid = selection.front();
  const Node* n = std::as_const(*_master).find(nid);
  if (!n || !n->is_element()) return 0;
  // A brush stroke is a group marked by its class word; an ordinary group is not redrawn.
  const bool brush = n->tag == svgscene::kTagG && svgscene::has_class_word(*n, "vxm-brush-stroke");
  if (n->tag != svgscene::kTagPath && !brush) return 0;
  std::vector<const Node*> chain;
  if (!_master->node_chain(nid, chain)) return 0;
  // The last entry is the node itself, so just its ancestors are tested. The pencil's points are
  // used without conversion, and a transform on an ancestor would move the redrawn path away from
  // where it was drawn.
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const Node* a = chain[i];
    if (!a->is_element()) continue;
    if (closed_to_redraw(*a) || !a->attr("transform").empty()) return 0;
  }
  return nid;
}

// Turns the points into a brush stroke when a brush is active and usable, and otherwise into a
// fitted pencil path. Either one replaces the redraw target if there is one, or is added to the
// current layer.
VXMOptString VXMSkiaModel::masterPencilStroke(const std::vector<VXMPoint>& points,
                                              const std::optional<std::vector<double>>& times,
                                              const VXMOptString& currentLayer, double zoom) {
  if (!_master || points.size() < 2) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    uint64_t parent = 0;
    size_t index = 0;
    uint64_t redraw = redrawTarget();
    // A target whose place cannot be found is dropped, and the stroke is drawn as a new one.
    if (redraw != 0 && !_master->find_parent_and_index(redraw, parent, index)) redraw = 0;
    if (redraw == 0) {
      parent = vxm_resolve_layer(*_master, currentLayer.value_or(""), _currentLayer);
      const Node* layer = parent ? std::as_const(*_master).find(parent) : nullptr;
      if (!layer) return std::nullopt;
      // The child count as index appends the stroke after the layer's other children; a redraw
      // uses the old node's index.
      index = layer->children.size();
    }
    const bool redrawing = redraw != 0;
    std::vector<svgscene::Point> pts;
    pts.reserve(points.size());
    for (const VXMPoint& p : points) pts.push_back({p.x, p.y});
    svgscene::PencilStyle style;
    style.stroke = _curShapeStroke;
    style.fill = _curShapeFill;
    style.width = _curShapeStrokeWidth.value_or(1);
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::IdSource make_id = [&ids] { return ids.next(); };
    dropPreview();

    // Each step that fails in this block falls through to the plain pencil below, so an unusable
    // brush still leaves a stroke.
    if (!_brushMarkup.empty()) {
      // The tolerance is fixed on screen and shrinks in drawing units as the zoom grows: 0.5 at
      // zoom 5, and 2.5 at zoom 1 or when the zoom is not positive.
      const double tolerance = zoom > 0 ? 2.5 / zoom : 2.5;
      const std::string spine_d = svgscene::fitted_path_d(pts, tolerance);
      const std::unique_ptr<svgscene::ArcSampler> spine = spine_d.empty() ? nullptr : svgscene::make_spine_sampler(spine_d);
      svgscene::Rect box = activeBrushBounds();
      // One side may be 0, so the box of a flat brush, 10 wide and 0 high, passes this size test.
      if (spine && !box.empty() && (box.width() > 0 || box.height() > 0)) {
        const svgscene::BrushDef def = _brushDef ? *_brushDef : svgscene::BrushDef{};
        svgscene::VelocityProfile profile;
        // The speed profile is worked out just for a brush that varies size, opacity or spacing
        // with velocity.
        if (def.size_velocity != 0 || def.opacity_velocity != 0 || def.spacing_velocity != 0)
          profile = speed_profile(pts, times.value_or(std::vector<double>{}), zoom);
        // The reference hands brush_stroke the spine, the brush id and the stored definition that
        // belong to this stroke.
        svgscene::BrushRef ref;
        ref.spine = spine_d;
        ref.brush_id = _brushId;
        ref.def = storedBrushDefinition(box);
        const svgscene::PaintPair paint{_curShapeFill, _curShapeStroke};
        const svgscene::BrushStrokeResult r = svgscene::brush_stroke(
            *_master, parent, index, *spine, {box.xmin, box.ymin, box.width(), box.height()}, def, make_id, true,
            redrawing ? redraw : 0, redrawing ? "Redraw" : "Brush Stroke", &ref, profile.usable() ? &profile : nullptr,
            &paint);
        if (r.ok) return textFor(r.nid);
      }
    }

    svgscene::PencilOptions options;
    if (redrawing) {
      options.replace_nid = redraw;
      options.label = "Redraw";
      const Node* old = std::as_const(*_master).find(redraw);
      // A redrawn path passes its attributes on to its successor. For a brush group none are
      // copied, since they belong to a group and not to a path.
      if (old && old->tag == svgscene::kTagPath) {
        for (const svgscene::Attr& a : old->attrs) {
          const std::string_view name = a.name;
          // The new stroke supplies its own d, the points already lie where they were drawn and so
          // must not be transformed again, and the node id text belongs to the old node.
          if (a.value.empty() || name == "d" || name == "transform" || name == kDataNidAttr) continue;
          options.attrs.emplace_back(a.name, a.value);
        }
      }
    }
    const svgscene::StrokeInsertResult r =
        svgscene::pencil_stroke(*_master, parent, index, pts, style, make_id, true, &options, zoom);
    if (!r.ok) return std::nullopt;
    return textFor(r.nid);
  });
}

// Inserts finished path data as a new path at the end of the layer, painted with the current shape
// style. The data is stored as given, with no parsing or fitting in this method.
VXMOptString VXMSkiaModel::masterCreatePath(const VXMOptString& pathData, const VXMOptString& currentLayer,
                                            bool select) {
  if (!_master || !pathData || pathData->empty()) return std::nullopt;
  return vxm_guarded(VXMOptString{}, [&]() -> VXMOptString {
    const uint64_t layer = vxm_resolve_layer(*_master, currentLayer.value_or(""), _currentLayer);
    if (layer == 0) return std::nullopt;
    VXMAttrPairs attrs{{"d", *pathData}, {"id", _nids->ids().next()}};
    vxm_add_paint_attrs(attrs, _curShapeFill, _curShapeStroke, vxm_stroke_width_text(_curShapeStrokeWidth, "1"),
                        true);
    dropPreview();
    // The layer is looked up after dropPreview, so the child count used as index is that of the
    // tree about to be edited.
    const Node* layer_node = std::as_const(*_master).find(layer);
    svgscene::Transaction tx = _master->begin("Create path");
    const uint64_t path =
        tx.insert_node(layer, layer_node ? layer_node->children.size() : 0, svgscene::make_path_node(attrs));
    // Without select, no selection is set on the transaction.
    if (select) tx.set_selection_after({path});
    if (!vxm_commit_if_changed(*_master, tx)) return std::nullopt;
    return textFor(path);
  });
}

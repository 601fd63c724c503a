// Masks: the masked element is drawn into a layer limited to the mask region;
// the mask's content, drawn into a second layer, keeps it by its luminance
// (or, with "mask-type" alpha, by its alpha).
#include <algorithm>

#include "scene/geometry/gfx_bridge.h"
#include "scene/render/context.h"
#include "scene/render/filter.h"

namespace svgscene {

int begin_mask(Ctx& ctx, const Node& el, const Rect& bbox) {
  std::string v = effect_value(ctx, el, "mask");
  if (v.empty()) return 0;
  const Node* m = lookup_id(ctx, parse_paint(v).ref);
  if (!m || lower_ascii(local_name(m->name)) != "mask") {
    ctx.result->add_unsupported("mask-unresolved");
    return 0;
  }
  if (ctx.activeMasks.count(m)) {
    ctx.result->add_unsupported("mask-recursive");
    return 0;
  }
  if (ctx.maskBudget <= 0) {
    ctx.result->add_unsupported("mask-limit");
    return 0;
  }
  --ctx.maskBudget;
  bool userSpace = lower_ascii(trim(m->attr("maskUnits"))) == "userspaceonuse";
  // em is of the mask's own font size where it stands, not the masked element's.
  const double fs = element_font_size(ctx, *m), rs = ctx.rootFontSize;
  LengthAttr x = length_attr(*m, "x", fs, rs), y = length_attr(*m, "y", fs, rs), w = length_attr(*m, "width", fs, rs),
             h = length_attr(*m, "height", fs, rs);
  if (!x.given) x = {true, -10, true};
  if (!y.given) y = {true, -10, true};
  if (!w.given) w = {true, 120, true};
  if (!h.given) h = {true, 120, true};
  gfx::Rect region = units_rect(x.value, x.percent, y.value, y.percent, w.value, w.percent, h.value, h.percent,
                                ctx.viewportWidth, ctx.viewportHeight, !userSpace, bbox);
  // A region without area (bounding-box units on a horizontal or vertical
  // line, a zero width) keeps nothing of the element: it is masked through
  // an empty layer, not drawn unmasked.
  if (!(region.left < region.right && region.top < region.bottom)) region = gfx::Rect{};
  ctx.maskScopes.push_back(MaskScope{m, region, bbox});
  ctx.canvas->saveLayer(&region, nullptr);
  ctx.canvas->clipRect(region, gfx::ClipOp::Intersect, true);
  return 1;
}

void end_mask(Ctx& ctx, int pushed) {
  if (pushed <= 0 || ctx.maskScopes.empty()) return;
  MaskScope scope = ctx.maskScopes.back();
  ctx.maskScopes.pop_back();
  gfx::Canvas& cv = *ctx.canvas;
  // "mask-type" alpha keeps the element by the content's alpha alone
  // ("inherit" takes the value of the mask's parent).
  const bool alpha = lower_ascii(effect_value(ctx, *scope.mask, "mask-type")) == "alpha";
  gfx::Paint p;
  p.setBlendMode(gfx::BlendMode::DstIn);
  if (!alpha) {
    std::array<float, 20> lum = color_matrix("luminanceToAlpha", {});
    p.setColorFilter(gfx::ColorFilter::MakeMatrix(lum.data()));
  }
  int sc = cv.saveLayer(&scope.region, &p);
  // The content is seen over opaque black, so that its luminance is weighted
  // by its coverage: half-transparent white keeps half, as white at half
  // luminance does.
  if (!alpha) cv.drawPaint(gfx::Paint(gfx::kColorBlack));
  // The mask is in use while its own content draws (the mask on the mask
  // element among it): a reference back to it from there is a loop. The
  // element it masks may use it again (its children, "inherit"), and so
  // may what lies around that element.
  ctx.activeMasks.insert(scope.mask);
  // A mask on the mask element masks its content (before its luminance is
  // taken), with the masked element's box.
  const int selfMasked = begin_mask(ctx, *scope.mask, scope.box);
  cv.save();
  Mat3 content;
  // In bounding-box units a percentage of the content is of the box: its
  // viewport is the unit square.
  ViewportScope contentViewport{ctx};
  if (lower_ascii(trim(scope.mask->attr("maskContentUnits"))) == "objectboundingbox") {
    contentViewport.enter(1, 1);
    const Rect& b = scope.box;
    bool empty = b.xmin > b.xmax || b.ymin > b.ymax;
    double bw = empty ? 0 : b.xmax - b.xmin, bh = empty ? 0 : b.ymax - b.ymin;
    content = affine_multiply(Mat3::translate(empty ? 0 : b.xmin, empty ? 0 : b.ymin),
                              Mat3::scale(bw > 0 ? bw : 1, bh > 0 ? bh : 1));
    cv.concat(to_skmatrix(content));
  }
  // The content inherits from the mask and its ancestors, not from the
  // element it masks.
  const Style style = style_where_it_stands(ctx, *scope.mask);
  auto* set = ctx.nodeSet;
  int mode = ctx.nodeMode;
  auto* iv = ctx.paintIntervals;
  bool cull = ctx.cullEnabled;
  // The mask's content is no drawing of its own: it keeps no drawn bounds.
  auto* drawn = ctx.drawnBounds;
  DrawnAcc* acc = ctx.drawnAcc;
  ctx.drawnBounds = nullptr;
  ctx.drawnAcc = nullptr;
  ctx.nodeSet = nullptr;
  ctx.nodeMode = 0;
  ctx.paintIntervals = nullptr;
  ctx.cullEnabled = false;
  // Nor is it the content of a marker or an instance: no context paints.
  std::shared_ptr<const ContextPaints> paints = std::move(ctx.contextPaints);
  ctx.contextPaints = nullptr;
  // It is drawn again for every element the mask applies to.
  const bool repeated = ctx.repeatedContent;
  ctx.repeatedContent = true;
  for (const Node& c : scope.mask->children)
    if (c.is_element()) draw_node(ctx, c, style, content, 0);
  ctx.repeatedContent = repeated;
  ctx.contextPaints = std::move(paints);
  ctx.drawnBounds = drawn;
  ctx.drawnAcc = acc;
  ctx.nodeSet = set;
  ctx.nodeMode = mode;
  ctx.paintIntervals = iv;
  ctx.cullEnabled = cull;
  cv.restore();
  end_mask(ctx, selfMasked);
  cv.restoreToCount(sc);  // the content through its luminance, onto the element
  cv.restore();           // the element onto what lies below
  ctx.activeMasks.erase(scope.mask);
  ++ctx.result->masksApplied;
}

}  // namespace svgscene

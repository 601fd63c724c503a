// The gradient tool on drawings: a drag on the selected element edits the
// gradient that paints it (its handles: the axis ends of a linear gradient,
// the centre, radius and focal point of a radial one), or drags a new linear
// gradient onto it (across several shape leaves in user space). Moves show a
// scratch preview; the release is one "Gradient Tool" step of the paint
// service, or none when nothing changed. The arithmetic is
// core/gradient_coords.h.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "canvas/core/gradient_coords.h"
#include "canvas/core/scene_support.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/path_effects.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_text.h"
#include "scene/render/renderer.h"

namespace {

constexpr uint32_t kGradBlue = 0xFF3B82F6, kGradAmber = 0xFFF59E0B, kGradWhite = 0xFFFFFFFF;

// "#" with three or six hexadecimal digits.
bool gradIsHexColour(const std::string& s) {
  if (s.size() != 4 && s.size() != 7) return false;
  if (s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

gfx::Paint gradStroke(uint32_t colour, double width) {
  gfx::Paint p(colour);
  p.setStroke(true);
  p.setStrokeWidth(width);
  p.setAntiAlias(true);
  return p;
}

gfx::Paint gradFill(uint32_t colour) {
  gfx::Paint p(colour);
  p.setAntiAlias(true);
  return p;
}

}  // namespace

uint64_t VXMSkiaView::gradToolElem() const {
  for (uint64_t nid : selection_)
    if (nid) return nid;
  return 0;
}

std::vector<uint64_t> VXMSkiaView::gradSelectionShapeLeaves() const {
  std::vector<uint64_t> out;
  if (!scene_) return out;
  struct Item {
    const svgscene::Node* node;
    bool inside;
  };
  std::vector<Item> stack{{&scene_->root(), false}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const bool inside = it.inside || std::find(selection_.begin(), selection_.end(), it.node->nid) != selection_.end();
    if (inside && it.node->is_element() && vxm_is_shape_tag(it.node->tag)) out.push_back(it.node->nid);
    for (auto c = it.node->children.rbegin(); c != it.node->children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, inside});
  }
  return out;
}

void VXMSkiaView::resetGradGesture() {
  gradActive = gradUserSpace = gradDefHadFocal = gradFreshAxis = gradHaveP1 = gradPendingCreate = gradMoved = false;
  gradElem = gradDef = 0;
  gradType = 0;
  gradTarget.clear();
  gradKey.clear();
  gradStartColor.clear();
  gradTargets.clear();
  gradP1Frac = gradStartFrac = gradCurFrac = {0, 0};
}

bool VXMSkiaView::beginGradientAt(gfx::Point w) {
  if (!toolIsGradient() || !isSkiaMaster() || !scene_) return false;
  resetGradGesture();
  const uint64_t elem = gradToolElem();
  const svgscene::Node* el = elem ? scene_->find(elem) : nullptr;
  if (!el) return true;
  VXMGradRef ref;
  if (vxm_grad_of_element(scene_->root(), *el, &ref)) {
    const svgscene::Node* def = scene_->find(ref.def);
    gradUserSpace = vxm_grad_user_space(*def);
    const VXMGradGeom g = vxm_grad_geom(*def);
    const double tol = 9 * backingScale() / std::max(cameraMatrix().a, 1e-6);
    const std::string hit =
        vxm_grad_hit_handle(vxm_grad_handles(g, ref.type), vxm_grad_space(*el, gradUserSpace), {w.x, w.y}, tol);
    gradActive = true;
    gradElem = elem;
    gradDef = ref.def;
    gradType = ref.type;
    gradTarget = ref.target;
    gradKey = !hit.empty() ? hit : (ref.type == 0 ? "p2" : "c");
    gradFreshAxis = hit.empty();
    gradDefHadFocal = g.hadFocal;
    gradCurFrac = {g.x2, g.y2};
    return true;
  }
  const std::vector<uint64_t> leaves = gradSelectionShapeLeaves();
  const std::string fill = el->attr("fill");
  if (leaves.size() <= 1) {
    svgscene::Point c;
    if (!vxm_grad_from_world(vxm_grad_space(*el, false), {w.x, w.y}, &c)) return true;
    gradActive = gradPendingCreate = true;
    gradType = 0;
    gradTarget = "fill";
    gradStartFrac = gradCurFrac = {c.x, c.y};
  } else {
    gradActive = gradPendingCreate = gradUserSpace = true;
    gradTargets = leaves;
    gradTarget = "fill";
    gradStartFrac = gradCurFrac = w;
  }
  gradElem = elem;
  gradStartColor = gradIsHexColour(fill) ? fill : "#808080";
  return true;
}

void VXMSkiaView::gradientMoveTo(gfx::Point w) {
  if (!gradActive || !scene_) return;
  const svgscene::Node* el = scene_->find(gradElem);
  if (!el) return;
  svgscene::Point c{w.x, w.y};
  if (!(gradPendingCreate && gradUserSpace) && !vxm_grad_from_world(vxm_grad_space(*el, gradUserSpace), {w.x, w.y}, &c))
    return;
  gradCurFrac = {c.x, c.y};
  gradMoved = true;
  if (gradPendingCreate) {
    setNeedsRender();
    return;
  }
  // The edit is computed against the gradient as it is stored.
  rollbackPreview();
  const svgscene::Node* def = scene_->find(gradDef);
  if (!def) return renderNow();
  VXMGradAxis axis{gradFreshAxis, gradHaveP1, {gradP1Frac.x, gradP1Frac.y}};
  const svgscene::GradientEdit edit = vxm_grad_edit_for(vxm_grad_geom(*def), gradType, gradKey, axis, c);
  gradHaveP1 = axis.haveStart;
  gradP1Frac = {axis.start.x, axis.start.y};
  if (!vxm_grad_edit_finite(edit)) return renderNow();
  previewTx_ = std::make_unique<svgscene::Transaction>(scene_->begin("gradtool-preview", true));
  previewTransactionOpen = true;
  const std::pair<const char*, const std::optional<double>*> fields[] = {
      {"x1", &edit.x1}, {"y1", &edit.y1}, {"x2", &edit.x2}, {"y2", &edit.y2}, {"cx", &edit.cx},
      {"cy", &edit.cy}, {"r", &edit.r},   {"fx", &edit.fx}, {"fy", &edit.fy}};
  for (const auto& [name, v] : fields)
    if (v->has_value()) previewTx_->set_attr(gradDef, name, svgscene::fmt_fixed5(**v));
  if (renderer_) renderer_->invalidate(gradElem);
  previewEdited(*previewTx_);
  renderNow();
}

void VXMSkiaView::commitGradient(gfx::Point w) {
  rollbackPreview();
  const svgscene::Node* el = scene_ ? scene_->find(gradElem) : nullptr;
  bool changed = false;
  svgscene::Point c{w.x, w.y};
  const bool multi = gradPendingCreate && gradUserSpace;
  if (el && gradMoved && (multi || vxm_grad_from_world(vxm_grad_space(*el, gradUserSpace), {w.x, w.y}, &c))) {
    const svgscene::PaintTarget target =
        gradTarget == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
    if (multi && gradTargets.size() > 1) {
      const std::string id = svgscene::IdAllocator(*scene_).next();
      changed = svgscene::gradient_tool_create_multi(*scene_, gradTargets, target, gradStartColor, id,
                                                     gradStartFrac.x, gradStartFrac.y, c.x, c.y)
                    .ok;
    } else if (gradPendingCreate && !multi) {
      const std::string id = svgscene::IdAllocator(*scene_).next();
      changed = svgscene::gradient_tool_create(*scene_, gradElem, target, gradStartColor, id, gradStartFrac.x,
                                               gradStartFrac.y, c.x, c.y)
                    .ok;
    } else if (!gradPendingCreate) {
      if (const svgscene::Node* def = scene_->find(gradDef)) {
        VXMGradAxis axis{gradFreshAxis, gradHaveP1, {gradP1Frac.x, gradP1Frac.y}};
        const svgscene::GradientEdit edit = vxm_grad_edit_for(vxm_grad_geom(*def), gradType, gradKey, axis, c);
        if (vxm_grad_edit_finite(edit) && vxm_grad_edit_differs(edit, *def))
          changed = svgscene::gradient_tool_edit(*scene_, gradDef, edit);
      }
    }
  }
  resetGradGesture();
  documentEdited();
  if (changed) fireMasterCommit();
  renderNow();
}

void VXMSkiaView::cancelGradient() {
  rollbackPreview();
  resetGradGesture();
  documentEdited();
  setNeedsRender();
}

void VXMSkiaView::drawGradientChrome(gfx::Canvas* canvas) {
  if (!toolIsGradient() || !isSkiaMaster() || !scene_) return;
  const uint64_t elem = gradActive ? gradElem : gradToolElem();
  const svgscene::Node* el = elem ? scene_->find(elem) : nullptr;
  if (!el) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  const gfx::Paint blueLine = gradStroke(kGradBlue, 1.5 * bs);
  auto handle = [&](gfx::Point d, bool filled) {
    canvas->drawCircle(d, 5 * bs, gradFill(filled ? kGradBlue : kGradWhite));
    canvas->drawCircle(d, 5 * bs, gradStroke(filled ? kGradWhite : kGradBlue, 1.5 * bs));
  };
  auto device = [&](const VXMGradSpace& s, svgscene::Point c, gfx::Point* out) {
    svgscene::Point wp;
    if (!vxm_grad_to_world(s, c, &wp)) return false;
    *out = M.mapPoint({wp.x, wp.y});
    return true;
  };
  if (gradActive && gradPendingCreate) {
    if (!gradMoved) return;
    const VXMGradSpace s = vxm_grad_space(*el, gradUserSpace);
    gfx::Point a, b;
    if (!device(s, {gradStartFrac.x, gradStartFrac.y}, &a) || !device(s, {gradCurFrac.x, gradCurFrac.y}, &b)) return;
    canvas->drawLine(a, b, blueLine);
    handle(a, false);
    handle(b, true);
    return;
  }
  VXMGradRef ref;
  if (!vxm_grad_of_element(scene_->root(), *el, &ref)) return;
  const svgscene::Node* def = scene_->find(ref.def);
  const VXMGradSpace s = vxm_grad_space(*el, gradActive ? gradUserSpace : vxm_grad_user_space(*def));
  const VXMGradGeom g = vxm_grad_geom(*def);
  if (ref.type == 1) {
    gfx::Point c, r, f;
    if (!device(s, {g.cx, g.cy}, &c) || !device(s, {g.cx + g.r, g.cy}, &r)) return;
    const double radius = std::max(std::hypot(r.x - c.x, r.y - c.y), 1.0);
    gfx::Path circle;
    circle.addCircle(c, radius);
    gfx::Paint dashed = blueLine;
    gfx::Path dashes;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(dashed.strokeStyle());
    auto dash = gfx::makeDashPathEffect({4 * bs, 3 * bs}, 0);
    canvas->drawPath(dash && dash->filterPath(circle, &dashes, &rec) ? dashes : circle, dashed);
    canvas->drawLine(c, r, blueLine);
    handle(c, false);
    handle(r, true);
    if (device(s, {g.fx, g.fy}, &f)) {
      canvas->drawCircle(f, 4 * bs, gradFill(kGradAmber));
      canvas->drawCircle(f, 4 * bs, gradStroke(kGradWhite, 1.5 * bs));
    }
    return;
  }
  gfx::Point a, b;
  if (!device(s, {g.x1, g.y1}, &a) || !device(s, {g.x2, g.y2}, &b)) return;
  canvas->drawLine(a, b, blueLine);
  handle(a, false);
  handle(b, true);
}

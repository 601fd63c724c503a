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

// Opaque colours with the alpha in the top byte: 0xFF, then red, green and blue.
constexpr uint32_t kGradBlue = 0xFF3B82F6, kGradAmber = 0xFFF59E0B, kGradWhite = 0xFFFFFFFF;

// "#" with three or six hexadecimal digits.
bool gradIsHexColour(const std::string& s) {
  // The length test comes first, so an empty string leaves before s[0] is read. "#38f" has four
  // characters and "#3b82f6" seven; a form with alpha digits, five or nine long, is refused.
  if (s.size() != 4 && s.size() != 7) return false;
  if (s[0] != '#') return false;
  // The cast matters: isxdigit is undefined for a negative char, which a byte above 0x7F becomes
  // where char is signed.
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

// The first non-zero id of the selection stands for all of it; 0 means there is none, and callers
// test for 0 before looking the node up.
uint64_t VXMSkiaView::gradToolElem() const {
  for (uint64_t nid : selection_)
    if (nid) return nid;
  return 0;
}

// Walks the tree with its own stack instead of recursion. The inside flag passes down from parent
// to child, so selecting a group gives the shapes at any depth under it. Each node is visited
// once, so a shape selected along with its group is still listed once.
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
    // Pushed last to first, so the first child is popped first and the leaves come out in document
    // order.
    for (auto c = it.node->children.rbegin(); c != it.node->children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, inside});
  }
  return out;
}

// Clears the tool's state only. An open preview transaction is not touched, so the commit and the
// cancel call rollbackPreview themselves before coming here.
void VXMSkiaView::resetGradGesture() {
  gradientTool_.gradActive = gradientTool_.gradUserSpace = gradientTool_.gradDefHadFocal = gradientTool_.gradFreshAxis =
      gradientTool_.gradHaveP1 = gradientTool_.gradPendingCreate = gradientTool_.gradMoved = false;
  gradientTool_.gradElem = gradientTool_.gradDef = 0;
  gradientTool_.gradType = 0;
  gradientTool_.gradTarget.clear();
  gradientTool_.gradKey.clear();
  gradientTool_.gradStartColor.clear();
  gradientTool_.gradTargets.clear();
  gradientTool_.gradP1Frac = gradientTool_.gradStartFrac = gradientTool_.gradCurFrac = {0, 0};
}

// The result tells whether the press belongs to this tool, not whether a drag began: with no
// element, or a point that cannot be mapped, it is still true while gradActive stays false, and
// the moves that follow do nothing. Otherwise the press edits the gradient already there or arms a
// new one, which gradPendingCreate marks.
bool VXMSkiaView::beginGradientAt(gfx::Point w) {
  if (!toolIsGradient() || !isSkiaMaster() || !scene_) return false;
  resetGradGesture();
  const uint64_t elem = gradToolElem();
  const svgscene::Node* el = elem ? scene_->find(elem) : nullptr;
  if (!el) return true;
  VXMGradRef ref;
  if (vxm_grad_of_element(scene_->root(), *el, &ref)) {
    const svgscene::Node* def = scene_->find(ref.def);
    gradientTool_.gradUserSpace = vxm_grad_user_space(*def);
    const VXMGradGeom g = vxm_grad_geom(*def);
    // The handles' reach is fixed on screen, so it is divided by the zoom to give scene units:
    // with a backing scale of 2 and a camera scale of 4 it is 9 * 2 / 4 = 4.5. The lower bound
    // keeps a zero scale from dividing.
    const double tol = 9 * backingScale() / std::max(cameraMatrix().a, 1e-6);
    const std::string hit = vxm_grad_hit_handle(vxm_grad_handles(g, ref.type),
                                                vxm_grad_space(*el, gradientTool_.gradUserSpace), {w.x, w.y}, tol);
    gradientTool_.gradActive = true;
    gradientTool_.gradElem = elem;
    gradientTool_.gradDef = ref.def;
    gradientTool_.gradType = ref.type;
    gradientTool_.gradTarget = ref.target;
    // A press that misses the handles still drags something: the end point of a linear gradient,
    // the centre of a radial one. gradFreshAxis records the miss for the edit's arithmetic.
    gradientTool_.gradKey = !hit.empty() ? hit : (ref.type == 0 ? "p2" : "c");
    gradientTool_.gradFreshAxis = hit.empty();
    gradientTool_.gradDefHadFocal = g.hadFocal;
    gradientTool_.gradCurFrac = {g.x2, g.y2};
    return true;
  }
  const std::vector<uint64_t> leaves = gradSelectionShapeLeaves();
  const std::string fill = el->attr("fill");
  // With one shape or none the points are kept in the element's own gradient space. With several
  // there is no single element space to share, so the points stay in scene coordinates and
  // gradUserSpace is set.
  if (leaves.size() <= 1) {
    svgscene::Point c;
    if (!vxm_grad_from_world(vxm_grad_space(*el, false), {w.x, w.y}, &c)) return true;
    gradientTool_.gradActive = gradientTool_.gradPendingCreate = true;
    gradientTool_.gradType = 0;
    gradientTool_.gradTarget = "fill";
    gradientTool_.gradStartFrac = gradientTool_.gradCurFrac = {c.x, c.y};
  } else {
    gradientTool_.gradActive = gradientTool_.gradPendingCreate = gradientTool_.gradUserSpace = true;
    gradientTool_.gradTargets = leaves;
    gradientTool_.gradTarget = "fill";
    gradientTool_.gradStartFrac = gradientTool_.gradCurFrac = w;
  }
  gradientTool_.gradElem = elem;
  // A fill that is not plain hexadecimal, such as "none" or a colour name, gives no usable start
  // colour, so mid grey replaces it.
  gradientTool_.gradStartColor = gradIsHexColour(fill) ? fill : "#808080";
  return true;
}

void VXMSkiaView::gradientMoveTo(gfx::Point w) {
  if (!gradientTool_.gradActive || !scene_) return;
  const svgscene::Node* el = scene_->find(gradientTool_.gradElem);
  if (!el) return;
  svgscene::Point c{w.x, w.y};
  // Only a new gradient across several shapes takes the scene point as it is. Otherwise the point
  // must map into the gradient's space; when it does not, the move is dropped and the last good
  // point stays.
  if (!(gradientTool_.gradPendingCreate && gradientTool_.gradUserSpace) &&
      !vxm_grad_from_world(vxm_grad_space(*el, gradientTool_.gradUserSpace), {w.x, w.y}, &c))
    return;
  gradientTool_.gradCurFrac = {c.x, c.y};
  gradientTool_.gradMoved = true;
  if (gradientTool_.gradPendingCreate) {
    // A gradient being created is not in the scene until the release; drawGradientChrome shows its
    // line from the start and current points, so a redraw is enough.
    setNeedsRender();
    return;
  }
  // The edit is computed against the gradient as it is stored.
  rollbackPreview();
  const svgscene::Node* def = scene_->find(gradientTool_.gradDef);
  // The last preview is already rolled back here, so the frame is drawn again even though no new
  // edit replaces it.
  if (!def) return renderNow();
  VXMGradAxis axis{
      gradientTool_.gradFreshAxis, gradientTool_.gradHaveP1, {gradientTool_.gradP1Frac.x, gradientTool_.gradP1Frac.y}};
  const svgscene::GradientEdit edit =
      vxm_grad_edit_for(vxm_grad_geom(*def), gradientTool_.gradType, gradientTool_.gradKey, axis, c);
  // The axis is read back after the call, so a start point found on one move is there for the next
  // move and for the release.
  gradientTool_.gradHaveP1 = axis.haveStart;
  gradientTool_.gradP1Frac = {axis.start.x, axis.start.y};
  if (!vxm_grad_edit_finite(edit)) return renderNow();
  // The transaction stays open after this call so that its changes show. The next move, the commit
  // or the cancel rolls it back first, so previews never pile up.
  previewTx_ = std::make_unique<svgscene::Transaction>(scene_->begin("gradtool-preview", true));
  previewTransactionOpen = true;
  const std::pair<const char*, const std::optional<double>*> fields[] = {
      {"x1", &edit.x1}, {"y1", &edit.y1}, {"x2", &edit.x2}, {"y2", &edit.y2}, {"cx", &edit.cx},
      {"cy", &edit.cy}, {"r", &edit.r},   {"fx", &edit.fx}, {"fy", &edit.fy}};
  // Only the fields the edit filled are written; the others keep their stored attributes.
  for (const auto& [name, v] : fields)
    if (v->has_value()) previewTx_->set_attr(gradientTool_.gradDef, name, svgscene::fmt_fixed5(**v));
  // The attributes belong to the gradient's node, but what changes on screen is the element it
  // paints, so that is the id invalidated.
  if (renderer_) renderer_->invalidate(gradientTool_.gradElem);
  previewEdited(*previewTx_);
  renderNow();
}

// The preview goes first: the edit is then computed from the stored gradient and compared with it.
// Left in place, the preview would already hold the edited values and the release could look like
// no change.
void VXMSkiaView::commitGradient(gfx::Point w) {
  rollbackPreview();
  const svgscene::Node* el = scene_ ? scene_->find(gradientTool_.gradElem) : nullptr;
  bool changed = false;
  svgscene::Point c{w.x, w.y};
  const bool multi = gradientTool_.gradPendingCreate && gradientTool_.gradUserSpace;
  // A click without a move changes nothing, nor does a release at a point that cannot be mapped.
  if (el && gradientTool_.gradMoved &&
      (multi || vxm_grad_from_world(vxm_grad_space(*el, gradientTool_.gradUserSpace), {w.x, w.y}, &c))) {
    const svgscene::PaintTarget target =
        gradientTool_.gradTarget == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
    if (multi && gradientTool_.gradTargets.size() > 1) {
      const std::string id = svgscene::IdAllocator(*scene_).next();
      changed = svgscene::gradient_tool_create_multi(*scene_, gradientTool_.gradTargets, target,
                                                     gradientTool_.gradStartColor, id, gradientTool_.gradStartFrac.x,
                                                     gradientTool_.gradStartFrac.y, c.x, c.y)
                    .ok;
    } else if (gradientTool_.gradPendingCreate && !multi) {
      const std::string id = svgscene::IdAllocator(*scene_).next();
      changed =
          svgscene::gradient_tool_create(*scene_, gradientTool_.gradElem, target, gradientTool_.gradStartColor, id,
                                         gradientTool_.gradStartFrac.x, gradientTool_.gradStartFrac.y, c.x, c.y)
              .ok;
    } else if (!gradientTool_.gradPendingCreate) {
      if (const svgscene::Node* def = scene_->find(gradientTool_.gradDef)) {
        VXMGradAxis axis{gradientTool_.gradFreshAxis,
                         gradientTool_.gradHaveP1,
                         {gradientTool_.gradP1Frac.x, gradientTool_.gradP1Frac.y}};
        const svgscene::GradientEdit edit =
            vxm_grad_edit_for(vxm_grad_geom(*def), gradientTool_.gradType, gradientTool_.gradKey, axis, c);
        // Dragging a handle back to where it began gives an edit equal to the stored gradient,
        // which leaves changed false and so makes no commit.
        if (vxm_grad_edit_finite(edit) && vxm_grad_edit_differs(edit, *def))
          changed = svgscene::gradient_tool_edit(*scene_, gradientTool_.gradDef, edit);
      }
    }
  }
  resetGradGesture();
  // Called whether or not the edit went through, since the rollback above may already have altered
  // what the scene shows.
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
  // During a drag the element taken at the press is used, so a change of selection does not move
  // the handles elsewhere.
  const uint64_t elem = gradientTool_.gradActive ? gradientTool_.gradElem : gradToolElem();
  const svgscene::Node* el = elem ? scene_->find(elem) : nullptr;
  if (!el) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  const gfx::Paint blueLine = gradStroke(kGradBlue, 1.5 * bs);
  // The start or centre is drawn hollow, the end or radius handle filled. Sizes are multiplied by
  // the backing scale: a radius of 5 is 10 device pixels at scale 2.
  auto handle = [&](gfx::Point d, bool filled) {
    canvas->drawCircle(d, 5 * bs, gradFill(filled ? kGradBlue : kGradWhite));
    canvas->drawCircle(d, 5 * bs, gradStroke(filled ? kGradWhite : kGradBlue, 1.5 * bs));
  };
  // Goes from gradient space to the scene and then through the camera. On false, out is not
  // written, so callers must not use the point.
  auto device = [&](const VXMGradSpace& s, svgscene::Point c, gfx::Point* out) {
    svgscene::Point wp;
    if (!vxm_grad_to_world(s, c, &wp)) return false;
    *out = M.mapPoint({wp.x, wp.y});
    return true;
  };
  if (gradientTool_.gradActive && gradientTool_.gradPendingCreate) {
    if (!gradientTool_.gradMoved) return;
    const VXMGradSpace s = vxm_grad_space(*el, gradientTool_.gradUserSpace);
    gfx::Point a, b;
    if (!device(s, {gradientTool_.gradStartFrac.x, gradientTool_.gradStartFrac.y}, &a) ||
        !device(s, {gradientTool_.gradCurFrac.x, gradientTool_.gradCurFrac.y}, &b))
      return;
    canvas->drawLine(a, b, blueLine);
    handle(a, false);
    handle(b, true);
    return;
  }
  VXMGradRef ref;
  if (!vxm_grad_of_element(scene_->root(), *el, &ref)) return;
  const svgscene::Node* def = scene_->find(ref.def);
  const VXMGradSpace s =
      vxm_grad_space(*el, gradientTool_.gradActive ? gradientTool_.gradUserSpace : vxm_grad_user_space(*def));
  // Read from the scene, where the open preview has written its attributes, so the handles follow
  // the drag.
  const VXMGradGeom g = vxm_grad_geom(*def);
  if (ref.type == 1) {
    gfx::Point c, r, f;
    if (!device(s, {g.cx, g.cy}, &c) || !device(s, {g.cx + g.r, g.cy}, &r)) return;
    // The radius is measured between the two mapped points: a device offset of (30, 40) gives 50.
    // The ring is therefore a true circle even where the element's space is stretched. It is at
    // least one pixel, so a zero radius still draws.
    const double radius = std::max(std::hypot(r.x - c.x, r.y - c.y), 1.0);
    gfx::Path circle;
    circle.addCircle(c, radius);
    gfx::Paint dashed = blueLine;
    gfx::Path dashes;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(dashed.strokeStyle());
    auto dash = gfx::makeDashPathEffect({4 * bs, 3 * bs}, 0);
    // Without a dash effect, or when it yields no path, the ring is stroked solid.
    canvas->drawPath(dash && dash->filterPath(circle, &dashes, &rec) ? dashes : circle, dashed);
    canvas->drawLine(c, r, blueLine);
    handle(c, false);
    handle(r, true);
    // The focal point comes last, so it stays visible over the centre handle when both fall on the
    // same spot. If it cannot be mapped, the rest is still drawn.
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

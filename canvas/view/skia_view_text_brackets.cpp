// The brackets of a selected text on a path: drawn at its start, middle and
// end; a drag of the start or middle one slides the text along the path (the
// middle one flips it across, unless Command is held), a drag of the end one
// sets where the text stops. Each move previews the textPath's attributes in
// the view's preview transaction; the release sends one model command.
#include <cmath>
#include <nlohmann/json.hpp>

#include "canvas/core/text_brackets.h"
#include "canvas/core/text_fonts.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/renderer.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_path.h"

namespace {

// Brackets show only under the selection tools; an empty tool name counts as one of them.
bool text_brackets_tool_shows(const std::string& tool) {
  return tool.empty() || tool == "select" || tool == "multiselect" || tool == "directselect";
}

svgscene::Mat3 text_brackets_mat3(const gfx::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

}  // namespace

// Gives the text whose brackets may show, or 0 for none. Drawing outside a drag, hit testing and
// the start of a drag all ask here, so a bracket that can be grabbed belongs to the same text as
// the one drawn. It needs exactly one selected node, a text element with a textPath inside.
uint64_t VXMSkiaView::textPathBracketSelection() const {
  if (!isSkiaMaster() || !scene_ || selection_.size() != 1 || !text_brackets_tool_shows(activeTool)) return 0;
  const svgscene::Node* n = scene_->find(selection_.front());
  if (!n || n->tag != svgscene::kTagText || !vxm_first_text_path(*n)) return 0;
  return n->nid;
}

// Lays the text along its path anew on each call, from the attributes the scene holds now, so
// values set by an open preview count too. On failure out may already be overwritten, while abs is
// written only on success.
bool VXMSkiaView::textPathBracketsFor(uint64_t nid, svgscene::TextPathBrackets* out, svgscene::Mat3* abs) const {
  const svgscene::Node* n = nid && scene_ ? scene_->find(nid) : nullptr;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!n || !engine) return false;
  VXMTextPathRun run;
  if (!vxm_text_path_run(scene_->root(), *n, *engine, run)) return false;
  *out = svgscene::text_path_brackets(*engine, run.chunk, run.geom, run.opts);
  if (!out->ok) return false;
  *abs = svgscene::world_transform(*scene_, nid);
  return true;
}

bool VXMSkiaView::textPathBracketDeviceGeom(uint64_t nid, VXMBracketGeom* out) const {
  svgscene::TextPathBrackets b;
  svgscene::Mat3 world;
  if (!textPathBracketsFor(nid, &b, &world)) return false;
  *out = vxm_bracket_device_geom(b, text_brackets_mat3(cameraMatrix()) * world, backingScale());
  return true;
}

// Returns the bracket's index, or -1 when none is hit. The geometry is in device pixels, so the
// view point is scaled first: at a backing scale of 2, (10, 5) is tested as (20, 10).
int32_t VXMSkiaView::textPathBracketHitAtView(VXMViewPoint v) const {
  const uint64_t nid = textPathBracketSelection();
  VXMBracketGeom g;
  if (!nid || !textPathBracketDeviceGeom(nid, &g)) return -1;
  const double s = backingScale();
  return vxm_bracket_hit(g, {v.x * s, v.y * s}, s);
}

void VXMSkiaView::resetTextPathHandleState() { tpBrk = VXMBracketDrag(); }

bool VXMSkiaView::beginTextPathHandleAt(VXMViewPoint v, gfx::Point) {
  const uint64_t nid = textPathBracketSelection();
  if (!nid) return false;
  // The selection cage's grips win over a bracket under them.
  std::string dir;
  if (selCageGripsVisible() && (gripHitAtView(v, &dir) != 0 || selCenterGripHitAtView(v))) return false;
  const int32_t kind = textPathBracketHitAtView(v);
  const svgscene::Node* text = scene_->find(nid);
  const svgscene::Node* tp = text ? vxm_first_text_path(*text) : nullptr;
  svgscene::TextPathBrackets b;
  svgscene::Mat3 world;
  // All checks come before the state is touched, so a press that misses leaves tpBrk as it was.
  if (kind < 0 || !tp || !textPathBracketsFor(nid, &b, &world)) return false;
  resetTextPathHandleState();
  tpBrk.active = true;
  tpBrk.kind = kind;
  tpBrk.text = nid;
  tpBrk.textPath = tp->nid;
  // The orig values stay fixed for the whole drag; the release compares against them to tell what
  // changed.
  tpBrk.start = tpBrk.origStart = b.startOffset;
  tpBrk.end = tpBrk.origEnd = b.endOffset;
  tpBrk.flip = tpBrk.origFlip = b.flip;
  return true;
}

// One step of the drag: it undoes the previous preview, measures the text as the document has it,
// turns the pointer into offsets and opens a new preview with them. Steps therefore never add up;
// each starts from the state before the drag.
void VXMSkiaView::textPathHandleMoveTo(gfx::Point world, bool noFlip) {
  if (!tpBrk.active || !scene_) return;
  // What follows reads the attributes from before the drag.
  rollbackPreview();
  svgscene::TextPathBrackets b;
  svgscene::Mat3 abs;
  if (!textPathBracketsFor(tpBrk.text, &b, &abs)) return;
  svgscene::Mat3 inv;
  // The comparison is negated so that a NaN determinant fails it as well. With no usable inverse,
  // the identity takes the pointer's world position as the text's own.
  if (!(std::fabs(abs.determinant()) >= 1e-12) || !abs.invert(inv)) inv = svgscene::Mat3();
  const svgscene::Point p = inv.apply(world.x, world.y);
  const svgscene::Node* text = scene_->find(tpBrk.text);
  svgscene::TextEngine* engine = textMeasureEngine();
  VXMTextPathRun run;
  if (!text || !engine || !vxm_text_path_run(scene_->root(), *text, *engine, run)) return;
  double dist = 0, qx = 0, qy = 0, theta = 0;
  // The pointer is projected onto the path: dist is the length along it to the nearest point (qx,
  // qy), and theta belongs to that point.
  if (!run.geom.nearest_distance(p.x, p.y, dist, qx, qy, theta)) return;
  const VXMBracketOffsets o = vxm_bracket_drag_offsets(tpBrk, b, dist, p, {qx, qy}, theta, noFlip);
  tpBrk.start = o.start;
  tpBrk.end = o.end;
  tpBrk.flip = o.flip;
  tpBrk.moved = true;
  // The transaction is kept in a member because the preview has to outlive this call, until the
  // next move, the release or a cancel.
  previewTx_ = std::make_unique<svgscene::Transaction>(scene_->begin("textpath-bracket-preview", true));
  previewTransactionOpen = true;
  previewTx_->set_attr(tpBrk.textPath, "startOffset", vxm_bracket_start_attr(o.start));
  previewTx_->set_attr(tpBrk.textPath, "data-vxm-tp-end", vxm_bracket_end_attr(o.end, b.length));
  // Without a flip the attribute gets no value at all, rather than a "0".
  previewTx_->set_attr(tpBrk.textPath, "data-vxm-tp-flip",
                       o.flip ? std::optional<std::string>("1") : std::nullopt);
  // The attributes sit on the textPath, but it is the text element around it that is drawn, so
  // that one is invalidated.
  if (renderer_) renderer_->invalidate(tpBrk.text);
  previewEdited(*previewTx_);
  renderNow();
}

// Ends the drag. The preview is rolled back first so that the model's command meets the document
// without it, and the drag state is copied before the reset because the rest still reads it.
void VXMSkiaView::commitTextPathHandle() {
  rollbackPreview();
  const VXMBracketDrag d = tpBrk;
  resetTextPathHandleState();
  documentEdited();
  const svgscene::Node* text = scene_ ? scene_->find(d.text) : nullptr;
  // The model is addressed by this attribute's string, not by the scene's numeric nid; a text
  // without it cannot be committed.
  const std::string nidText = text ? text->attr("data-vxm-nid") : std::string();
  auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get());
  const bool flipChanged = d.flip != d.origFlip, endChanged = std::fabs(d.end - d.origEnd) > 1e-6;
  // Offsets count as changed only beyond 1e-6, so a press and release in place, or a drag back to
  // where it began, sends no command and just redraws.
  if (!d.moved || nidText.empty() || !model || !(std::fabs(d.start - d.origStart) > 1e-6 || endChanged || flipChanged))
    return renderNow();
  nlohmann::json opts = nlohmann::json::object();
  // An end drag sends the end alone. A start or middle drag always sends the start, and adds the
  // end or the flip only when the drag changed them.
  if (d.kind == kVXMBracketEnd) {
    opts["endOffset"] = d.end;
    opts["label"] = "Type on a Path End";
  } else {
    opts["startOffset"] = d.start;
    opts["allowOverhang"] = true;
    if (endChanged) opts["endOffset"] = d.end;
    if (flipChanged) opts["flip"] = d.flip;
    opts["label"] = flipChanged ? "Flip Type on a Path" : "Move Type on a Path";
  }
  // The commit is announced only when the model accepted the options.
  if (model->masterSetTextOnPathOptions({nidText}, opts)) {
    if (renderer_) renderer_->invalidate(d.text);
    fireMasterCommit();
  }
  renderNow();
}

void VXMSkiaView::cancelTextPathHandle() {
  rollbackPreview();
  resetTextPathHandleState();
  documentEdited();
  setNeedsRender();
}

void VXMSkiaView::drawTextPathChrome(gfx::Canvas* canvas) {
  // During a drag the dragged text is used directly, so its brackets stay drawn whatever the tool
  // or selection, and even while the bounding box is hidden.
  const uint64_t nid = tpBrk.active ? tpBrk.text : textPathBracketSelection();
  if (!nid || (!tpBrk.active && display_.bboxHidden_)) return;
  VXMBracketGeom g;
  if (!textPathBracketDeviceGeom(nid, &g)) return;
  const double s = backingScale();
  gfx::Paint stroke(kVXMChromeAccent);
  stroke.setStroke(true);
  stroke.setStrokeWidth(1.5 * s);
  stroke.setAntiAlias(true);
  gfx::Paint blue(kVXMChromeAccent);
  blue.setAntiAlias(true);
  gfx::Paint white(0xFFFFFFFF);
  white.setAntiAlias(true);
  for (int i = 0; i < 3; ++i) {
    const svgscene::Point root = g.root[i], d = g.tip[i] - g.root[i];
    const double len = std::hypot(d.x, d.y);
    // A bracket without length has no direction, and dividing by len below would fail.
    if (!(len > 1e-6)) continue;
    // The line begins 4 view points behind the root, on the side away from the tip. At scale 2,
    // with root (100, 100) and tip (100, 60), d is (0, -40) and len 40, so back is (100, 108).
    const svgscene::Point back = root - d * (4 * s / len);
    gfx::Path line;
    line.moveTo({back.x, back.y});
    line.lineTo({g.tip[i].x, g.tip[i].y});
    canvas->drawPath(line, stroke);
    // The middle square is 6 view points wide and the outer two 5; half is in device pixels, so 6
    // and 5 at scale 2.
    const double half = (i == kVXMBracketMiddle ? 6 : 5) * s / 2;
    const gfx::Rect square = gfx::Rect::LTRB(root.x - half, root.y - half, root.x + half, root.y + half);
    if (i == kVXMBracketMiddle) {
      canvas->drawRect(square, blue);
    } else {
      canvas->drawRect(square, white);
      canvas->drawRect(square, stroke);
    }
  }
}

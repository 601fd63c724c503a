// The end of a resize: one undoable edit from the scale state the drag (or
// the scale tool) left. A copy ("Scale"), an area text reflowed into its new
// box ("Text"), a page-layout text frame reshaped ("Resize Text Frame"), or
// the generic "Scale", which rewrites geometry where it can and prepends the
// matrix elsewhere (a text on a path scaled with its paths takes the scale
// itself, its paths wrapped in a group of it, as the live preview shows). A
// scale that ends where it began, or flat or not finite, leaves no step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "canvas/core/resize.h"
#include "canvas/core/transform_text.h"
#include "canvas/view/skia_view.h"
#include "models/vector/model_moves.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/move.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/transform.h"
#include "scene/text/text_editor.h"

namespace {

void logLine(const char* text) { tolvendi::ALog.log_info(text); }

}  // namespace

void VXMSkiaView::commitResize(bool copy) {
  gestureGhost = false;
  rollbackPreview();
  documentEdited();
  const VXMResizeScale s = currentResizeScale();
  // A flat or non-finite scale would write a singular matrix or flatten the
  // geometry for good: it ends as no change, like a scale of 1.
  if (!scene_ || vxmResizeIsIdentity(s) || vxmResizeIsDegenerate(s)) {
    renderNow();
    return;
  }
  char buf[256];
  if (copy) {
    const std::string m = vxmMatrixText(vxmScaleMatrix(s));
    commitCloneSelectionWithLabel(
        "Scale", [&m](const svgscene::Node&, uint64_t, const std::string& current) {
          return vxmPrependTransform(m, current);
        });
    renderNow();
    return;
  }

  uint64_t areaNid = 0;
  double nx = 0, ny = 0, nw = 0, nh = 0;
  if (areaTextReflowResizeTarget(&areaNid, &nx, &ny, &nw, &nh)) {
    svgscene::TextEditor editor(scene_, areaNid);
    if (editor.editable() && editor.isArea()) {
      installAreaMeasures(editor);
      editor.setAreaRect(nx, ny, nw, nh);  // the editor's pending "Text" step
      editor.flushPending();
      documentEdited();
      std::snprintf(buf, sizeof buf, "[ZiveDudid] commit area-text reflow-resize frame=(%.2f,%.2f %.2fx%.2f)", nx,
                    ny, nw, nh);
      logLine(buf);
      if (isSkiaMaster()) fireMasterCommit();
      renderNow();
      return;
    }
  }

  uint64_t frame = 0;
  if (idmlTextFrameReshapeTarget(&frame)) {
    const svgscene::Node* n = scene_->find(frame);
    const svgscene::Mat3 w = svgscene::world_transform(*scene_, frame);
    const std::string self = n->attr("data-idml-self");
    if (!self.empty()) {
      const double lax = (s.ax - w.e) / w.a, lay = (s.ay - w.f) / w.d;
      svgscene::PathData path = svgscene::parse_path(n->attr("d"));
      svgscene::transform_path(path, vxmScaleMatrix({s.sx, s.sy, lax, lay}));
      svgscene::Transaction tx = scene_->begin("Resize Text Frame");
      tx.set_attr(frame, "d", svgscene::path_to_d(path));
      tx.set_selection_after(selection_);
      scene_->commit(tx);
      documentEdited();
      std::snprintf(buf, sizeof buf,
                    "[ZiveDudid] commit idml text-frame reshape self=%s s=(%.4f,%.4f) anchor=(%.2f,%.2f)",
                    self.c_str(), s.sx, s.sy, s.ax, s.ay);
      logLine(buf);
      if (isSkiaMaster()) fireMasterCommit();
      renderNow();
      return;
    }
  }

  svgscene::Transaction tx = scene_->begin("Scale");
  std::vector<uint64_t> rewritten;
  const std::vector<uint64_t> scaled = transformTargets(tx, vxmScaleMatrix(s));
  for (const auto& [nid, startTransform] : areaExpandedOrigTransforms()) {
    if (std::find(scaled.begin(), scaled.end(), nid) == scaled.end()) continue;
    const svgscene::MoveResult r = svgscene::bake_scale(scene_->root(), tx, nid, s.sx, s.sy, s.ax, s.ay);
    rewritten.insert(rewritten.end(), r.moved.begin(), r.moved.end());
    if (r.moved.empty() && !r.fallback.empty())
      vxmCommitPrependedTransform(*scene_, tx, nid, vxmMatrixText(vxmScaleMatrix(s)), startTransform);
    // The parts of a group left alone (a stroke or an image the scale
    // would misdraw rewritten, a transformed member) take the scale whole.
    vxm_transform_fallback_parts(*scene_, tx, r, vxmScaleMatrix(s));
  }
  if (svgscene::scale_strokes() && !rewritten.empty())
    svgscene::scale_stroke_widths(scene_->root(), tx, rewritten, std::sqrt(std::fabs(s.sx * s.sy)));
  // The user-space gradients (and, as the option says, patterns) the shapes
  // paint with follow the geometry the scale rewrote.
  if (!rewritten.empty())
    svgscene::scale_paint_servers(scene_->root(), tx, rewritten, vxmScaleMatrix(s), svgscene::transform_pattern_tiles());
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  documentEdited();
  std::snprintf(buf, sizeof buf, "[ZiveDudid] commit '%s' resize s=(%.4f,%.4f) anchor=(%.2f,%.2f) (undo depth now %zu)",
                scene_->history().undo_label().c_str(), s.sx, s.sy, s.ax, s.ay, size_t(scene_->history().cursor()));
  logLine(buf);
  if (isSkiaMaster()) {
    fireMasterCommit();
    renderNow();
    return;
  }
  // Write-back: the peer mirrors the scale by nid texts.
  writeBack_.begin();
  std::vector<std::string> nids;
  for (const auto& [nid, t] : origTransforms) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n) continue;
    const std::string& text = n->attr("data-vxm-nid");
    if (text.empty()) continue;
    nids.push_back(text);
    if (std::find(rewritten.begin(), rewritten.end(), nid) != rewritten.end())
      writeBack_.expect(text, vxm_geometry_signature(*n));
  }
  if (onNativeResize && !nids.empty()) {
    if (!writeBack_.expected().empty()) writeBack_.markPending();
    std::snprintf(buf, sizeof buf, "[ZiveDudid][write-back] resize -> JS: %zu nid(s) s=(%.4f,%.4f) anchor=(%.2f,%.2f)",
                  nids.size(), s.sx, s.sy, s.ax, s.ay);
    logLine(buf);
    onNativeResize(nids, s.sx, s.sy, s.ax, s.ay);
  }
  renderNow();
}

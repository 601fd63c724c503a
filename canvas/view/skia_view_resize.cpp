// A resize handle's drag: each step turns the pointer into scale factors and
// a fixed point (core/resize.h) and shows them, as a reflowed area-text box,
// a live scaled preview (texts at once; shapes once the drag is live; images
// always) or the outline ghost. Previews are scratch transactions rolled back
// before each rebuild and before the commit.
#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas/core/chrome.h"
#include "canvas/core/resize.h"
#include "canvas/core/transform_text.h"
#include "canvas/view/skia_view.h"
#include "models/vector/model_moves.h"
#include "models/vector/text_measure.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/move.h"
#include "scene/text/text_editor.h"

namespace {

constexpr double kPreviewInterval = 1.0 / 60;

bool isIdentity(const svgscene::Mat3& m) { return m == svgscene::Mat3::identity(); }

}  // namespace

VXMResizeScale VXMSkiaView::currentResizeScale() const { return {curSx, curSy, curAX, curAY}; }

bool VXMSkiaView::selectionIsAllText() const {
  if (!scene_ || selection_.empty()) return false;
  const svgscene::Node& root = scene_->root();
  for (uint64_t nid : selection_) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n || !n->is_element()) return false;
    if (n->tag == svgscene::kTagText) continue;
    if (n->tag == svgscene::kTagRect && vxm_area_partner(root, *n)) continue;
    return false;
  }
  return true;
}

bool VXMSkiaView::selectionIsAllImages() const {
  if (!scene_ || selection_.empty()) return false;
  for (uint64_t nid : selection_) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n || n->tag != svgscene::kTagImage) return false;
  }
  return true;
}

bool VXMSkiaView::resizeDragIsLive() const { return holdLiveResizeArmed || selectionIsAllImages(); }

std::vector<std::pair<uint64_t, std::string>> VXMSkiaView::areaExpandedOrigTransforms() const {
  std::vector<std::pair<uint64_t, std::string>> out = origTransforms;
  if (!scene_) return out;
  const svgscene::Node& root = scene_->root();
  for (const auto& [nid, t] : origTransforms) {
    const svgscene::Node* n = scene_->find(nid);
    const uint64_t partner = n ? vxm_area_partner(root, *n) : 0;
    if (!partner) continue;
    bool listed = false;
    for (const auto& e : out) listed = listed || e.first == partner;
    if (listed) continue;
    const svgscene::Node* p = scene_->find(partner);
    out.emplace_back(partner, p ? p->attr("transform") : std::string());
  }
  return out;
}

std::vector<uint64_t> VXMSkiaView::transformTargets(svgscene::Transaction& tx, const svgscene::Mat3& m) {
  std::vector<uint64_t> targets;
  for (const auto& [nid, t] : areaExpandedOrigTransforms()) targets.push_back(nid);
  if (!scene_) return targets;
  // A text lays its glyphs along its paths in its own space: transformed
  // with them, it would lay them along paths transformed twice. As the
  // Transform commands do, the text follows its paths (a turn), or each
  // path goes into a group of m and the text takes m itself.
  vxm_wrap_followed_paths(*scene_, tx, targets, m);
  std::erase_if(targets, [&](uint64_t nid) { return vxm_follows_listed_path(*scene_, nid, targets); });
  return targets;
}

std::string VXMSkiaView::scaleMatrixPrepended(const std::string& transform) const {
  return vxmPrependTransform(vxmMatrixText(vxmScaleMatrix(currentResizeScale())), transform);
}

void VXMSkiaView::updateResizeToWorld(double x, double y, bool shift, bool alt) {
  VXMResizeStart start;
  start.base = gestureBaseBox;
  start.ink = gestureBaseInk;
  start.down = {downWorld.x, downWorld.y};
  start.dir = resizeDir;
  start.grid = {snapGridEnabled, snapGridStep, snapGridOrigin};
  start.rotated = selectionIsRotated();
  start.scaleStrokes = svgscene::scale_strokes();
  VXMResizeScale s;
  if (!vxmResizeStep(start, x, y, shift, alt, &s)) return;
  curSx = s.sx;
  curSy = s.sy;
  curAX = s.ax;
  curAY = s.ay;
  if (applyAreaTextResizePreview()) {
    gestureGhost = false;
    renderNow();
  } else if (applyTextResizePreview() || applyGenericResizePreview()) {
    gestureGhost = false;
  } else {
    gestureGhost = true;
    renderNow();
  }
}

void VXMSkiaView::rollbackPreview() {
  if (previewTx_ && scene_) {
    // The page-layout text frames found stay the scene's when the preview
    // rolled back edited attributes alone, none of them the frame kind, and
    // its rollback is the only change the scene's observers were told of.
    const uint64_t before = sceneChangeCount();
    const bool framesKept =
        selChrome_.textFramesChanges_ == before && vxm_changes_keep_text_frames(previewTx_->changes());
    scene_->rollback(*previewTx_);
    if (framesKept && sceneChangeCount() <= before + 1) selChrome_.noteTextFramesAt(sceneChangeCount());
  }
  previewTx_.reset();
  previewTransactionOpen = false;
}

bool VXMSkiaView::previewThrottled() const { return previewTx_ && now() - livePreviewLastT < kPreviewInterval; }

bool VXMSkiaView::applyTextResizePreview() {
  if (!scene_ || origTransforms.empty() || !selectionIsAllText()) return false;
  gestureGhost = false;
  if (previewThrottled()) return true;
  applyResizePreview();
  livePreviewLastT = now();
  return true;
}

bool VXMSkiaView::applyGenericResizePreview() {
  if (!scene_ || origTransforms.empty() || idmlTextFrameReshapeTarget(nullptr) || !resizeDragIsLive()) return false;
  gestureGhost = false;
  if (previewThrottled()) return true;
  applyResizePreview();
  livePreviewLastT = now();
  return true;
}

void VXMSkiaView::applyResizePreview() {
  if (!scene_) return;
  rollbackPreview();
  previewTx_ = std::make_unique<svgscene::Transaction>(scene_->begin("resize-preview", true));
  // The commit's steps for texts on a path: their paths wrapped in a group
  // of the scale, the texts scaled themselves.
  const std::vector<uint64_t> scaled = transformTargets(*previewTx_, vxmScaleMatrix(currentResizeScale()));
  for (const auto& [nid, t] : areaExpandedOrigTransforms())
    if (scene_->find(nid) && std::find(scaled.begin(), scaled.end(), nid) != scaled.end())
      previewTx_->set_attr(nid, "transform", scaleMatrixPrepended(t));
  previewTransactionOpen = true;
  previewEdited(*previewTx_);
  renderNow();
}

bool VXMSkiaView::areaTextReflowResizeTarget(uint64_t* nid, double* nx, double* ny, double* nw, double* nh) const {
  if (!scene_ || origTransforms.size() != 1) return false;
  const uint64_t id = origTransforms[0].first;
  const svgscene::Node* n = scene_->find(id);
  if (!n || n->tag != svgscene::kTagText || !n->find_attr("data-vxm-area") || n->find_attr("transform")) return false;
  if (!isIdentity(svgscene::world_transform(*scene_, id))) return false;
  auto number = [](const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && std::isfinite(v) ? v : 0.0;
  };
  const double X = number(n->attr("x")), Y = number(n->attr("y"));
  const std::string area = n->attr("data-vxm-area");
  const size_t comma = area.find(',');
  const double w = number(area), h = comma == std::string::npos ? 0 : number(area.substr(comma + 1));
  const double W = std::max(w, 1.0), H = std::max(h, 1.0);
  const svgscene::Mat3 S = vxmScaleMatrix(currentResizeScale());
  const svgscene::Point a = S.apply({X, Y}), b = S.apply({X + W, Y + H});
  *nid = id;
  *nx = std::min(a.x, b.x);
  *ny = std::min(a.y, b.y);
  *nw = std::fabs(b.x - a.x);
  *nh = std::fabs(b.y - a.y);
  return true;
}

bool VXMSkiaView::applyAreaTextResizePreview() {
  if (!scene_) return false;
  if (previewThrottled()) return true;
  rollbackPreview();
  uint64_t nid = 0;
  double nx = 0, ny = 0, nw = 0, nh = 0;
  if (!areaTextReflowResizeTarget(&nid, &nx, &ny, &nw, &nh)) return false;
  svgscene::Transaction tx = scene_->begin("area-reflow-preview", true);
  svgscene::TextEditor editor(scene_, nid);
  if (editor.editable() && editor.isArea()) {
    installAreaMeasures(editor);
    if (editor.resizeAreaInto(tx, nx, ny, nw, nh)) {
      previewTx_ = std::make_unique<svgscene::Transaction>(std::move(tx));
      previewTransactionOpen = true;
      livePreviewLastT = now();
      previewEdited(*previewTx_);
      return true;
    }
  }
  scene_->rollback(tx);
  return false;
}

bool VXMSkiaView::idmlTextFrameReshapeTarget(uint64_t* nid) const {
  if (!scene_ || origTransforms.size() != 1) return false;
  const uint64_t id = origTransforms[0].first;
  const svgscene::Node* n = scene_->find(id);
  if (!n || n->tag != svgscene::kTagPath || n->attr("data-idml-kind") != "TextFrame" ||
      n->attr("data-idml-self").empty())
    return false;
  const svgscene::Mat3 m = svgscene::world_transform(*scene_, id);
  if (std::fabs(m.b) > 1e-9 || std::fabs(m.c) > 1e-9 || std::fabs(m.a) < 1e-9 || std::fabs(m.d) < 1e-9) return false;
  if (nid) *nid = id;
  return true;
}

void VXMSkiaView::installAreaMeasures(svgscene::TextEditor& editor) const {
  // The widths and the clusters come from the one engine the canvas draws
  // with, so carets in mixed-direction lines sit on the glyphs' edges.
  editor.setAreaMeasure(vxm_area_measure());
  editor.setAreaClusterMeasure(vxm_area_cluster_measure());
}

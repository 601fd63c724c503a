// The path edit session (direct selection of anchors): entering a path or a
// shape turned into one, companions edited with it, leaving; its grips, the
// anchor selection and hits; anchor and handle drags with a live preview and
// one undo step each; the write-back of edits (normalised data on drawings,
// data as written and the host callbacks on projected PDF pages); and its
// chrome. The arithmetic is core/path_edit.h.
#include <QMouseEvent>
#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <cmath>
#include <cstdio>

#include "canvas/core/box_raster.h"
#include "canvas/core/path_edit.h"
#include "canvas/core/chrome.h"
#include "canvas/core/ghost.h"
#include "canvas/core/row_bands.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/mark_stamps.h"
#include "gfx/path_effects.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/convert_to_path.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/path_segments.h"
#include "scene/geometry/shape_text.h"
#include "scene/render/renderer.h"
#include "scene/structure/hit_index.h"

namespace {

void pathEditLog(const char* text) { tolvendi::ALog.log_info(text); }

svgscene::Mat3 pathEditInverse(const svgscene::Mat3& m) {
  svgscene::Mat3 inv;
  if (std::fabs(m.a * m.d - m.c * m.b) < 1e-12 || !m.invert(inv)) return {};
  return inv;
}

bool pathEditIsShapeTag(int32_t tag) {
  using namespace svgscene;
  return tag == kTagRect || tag == kTagCircle || tag == kTagEllipse || tag == kTagLine || tag == kTagPolyline ||
         tag == kTagPolygon;
}

std::string pathEditSegsText(const std::vector<int>& segs) {
  std::string out;
  for (int s : segs) {
    if (!out.empty()) out.push_back(',');
    out += std::to_string(s);
  }
  return out;
}

gfx::Paint pathEditStroke(double width, bool antiAlias) {
  gfx::Paint p(kVXMChromeAccent);
  p.setStroke(true);
  p.setStrokeWidth(width);
  p.setAntiAlias(antiAlias);
  return p;
}

bool pathEditFinite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// The leaf under a point: strokes counted, no area fallback, 3 pixels.
svgscene::HitQuery pathEditLeafQuery(double pixelsPerUnit) {
  svgscene::HitQuery q;
  q.use_target = false;
  q.zoom = pixelsPerUnit;
  q.tolerance = 3.0;
  q.strokes = true;
  q.area = false;
  return q;
}

}  // namespace

// ---- Session ------------------------------------------------------------------

bool VXMSkiaView::pathEditActive() const { return masterModel_ && scene_ && pathEdit; }

int64_t VXMSkiaView::pathEditSelectedCount() const { return pathEdit ? int64_t(peSelectedPointTotal()) : 0; }

uint64_t VXMSkiaView::pathEditReferenceNid() const { return pathEdit ? (peSpineGroup ? peSpineGroup : pathEditNode) : 0; }

void VXMSkiaView::rebuildPEGripsFrom(const std::vector<RawSeg>& segs) {
  vxm_pe_build_grips(segs, &peGrips, &peLines);
  ++pathEdit_.peGripsGen_;
}

void VXMSkiaView::peSetMatrices(uint64_t nid, svgscene::Mat3* abs, svgscene::Mat3* inv) const {
  *abs = scene_ ? svgscene::world_transform(*scene_, nid) : svgscene::Mat3();
  *inv = pathEditInverse(*abs);
}

void VXMSkiaView::enterPathEditNode(uint64_t nid) {
  if (!scene_) return;
  // A node inside a brush stroke edits the stroke's spine.
  if (const uint64_t group = peBrushGroupOf(nid)) return enterSpineEditGroup(group);
  const svgscene::Node* n = scene_->find(nid);
  if (!n || n->tag != svgscene::kTagPath) return;
  pathEdit = true;
  pathEditNode = nid;
  peSpineGroup = 0;
  pathEdit_.peSpineBrush_.reset();
  peRaw = vxm_raw_segments_from_d(n->attr("d"));
  peSetMatrices(nid, &peAbs, &peInv);
  peOpenSession();
  char buf[160];
  std::snprintf(buf, sizeof buf, "[ZiveDudid][pathedit] enter node=%llu segs=%zu grips=%zu", (unsigned long long)nid,
                peRaw.size(), peGrips.size());
  pathEditLog(buf);
  renderNow();
}

void VXMSkiaView::peOpenSession() {
  peDraft.clear();
  pathEdit_.peDraftTouch_.valid = false;
  rebuildPEGripsFrom(peRaw);
  peSelected.clear();
  for (const PEGrip& g : peGrips)
    if (!g.ctrl) {
      peSelected.push_back(g.seg);
      break;
    }
  peDragging = peDragCtrl = peLinked = peSymmetric = false;
  peDragSeg = -1;
  peDragCtrlNum = 0;
  peMarquee = false;
  peMarqBase.clear();
  peMarqCoBase.clear();
  peCo.clear();
  peMoveAll = false;
  peMoveAllDelta = {0, 0};
  peDownAlt = peDownPlainAnchor = false;
  peDownAnchorSeg = -1;
  penConvert = penConvertMoved = false;
  penConvertSeg = -1;
  setToolSelection({});
  emitSelectionChanged();
}

uint64_t VXMSkiaView::convertLeafToPathStylePreserving(uint64_t nid) {
  if (!masterModel_ || !scene_) return 0;
  const svgscene::Node* n = scene_->find(nid);
  if (!n || !n->is_element()) return 0;
  std::string d = svgscene::shape_to_d(*n);
  if (d.empty()) d = svgscene::leaf_to_d(*n);
  if (d.empty()) return 0;
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene_->find_parent_and_index(nid, parent, index)) return 0;
  // The path keeps every attribute but the shape's geometry (its look, mask,
  // swatch links and all), as Convert to Path does; the nid text is seeded afresh.
  svgscene::Node path = *n;
  svgscene::make_path_element(path);
  path.erase_attr("data-vxm-nid");
  if (path.attr("id").empty()) path.put_attr("id", svgscene::IdAllocator(*scene_).next());
  path.put_attr("d", d);
  path.nid = 0;
  svgscene::Transaction tx = scene_->begin("Convert to Path");
  const uint64_t made = tx.insert_node(parent, index, std::move(path));
  if (!made) {
    scene_->rollback(tx);
    return 0;
  }
  tx.remove_node(nid);
  tx.set_selection_after({made});
  scene_->commit(tx);
  if (auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get())) model->masterSeedUnmarkedNids();
  if (renderer_) renderer_->invalidate(nid), renderer_->invalidate(made);
  documentEdited();
  fireMasterCommit();
  return made;
}

bool VXMSkiaView::peInBrushStroke(uint64_t nid) const {
  std::vector<const svgscene::Node*> chain;
  if (!scene_ || !scene_->node_chain(nid, chain)) return false;
  for (auto it = chain.rbegin(); it != chain.rend() && it - chain.rbegin() <= 64; ++it) {
    const svgscene::Node& e = **it;
    if (!e.is_element() || e.attr("data-vxm-brush-spine").empty()) continue;
    const std::string& cls = e.attr("class");
    for (size_t p = cls.find("vxm-brush-stroke"); p != std::string::npos; p = cls.find("vxm-brush-stroke", p + 1)) {
      const size_t end = p + 16;
      if ((p == 0 || std::isspace(static_cast<unsigned char>(cls[p - 1]))) &&
          (end == cls.size() || std::isspace(static_cast<unsigned char>(cls[end]))))
        return true;
    }
  }
  return false;
}

uint64_t VXMSkiaView::peEditableLeafToPath(uint64_t nid) {
  if (!scene_) return 0;
  const svgscene::Node* n = scene_->find(nid);
  if (!n || peInBrushStroke(nid)) return 0;
  if (n->tag == svgscene::kTagPath) return nid;
  return pathEditIsShapeTag(n->tag) ? convertLeafToPathStylePreserving(nid) : 0;
}

std::vector<uint64_t> VXMSkiaView::peEditableLeavesInWorldRect(const svgscene::Rect& world) const {
  std::vector<uint64_t> out;
  if (!scene_ || !hit_) return out;
  svgscene::HitQuery q;
  q.use_target = false;
  q.zoom = cameraMatrix().a;
  q.tolerance = 3;
  q.area = true;
  q.shapes = true;  // what the marquee meets, not what its box does
  for (uint64_t nid : hit_->hit_test_rect(world, q)) {
    const svgscene::Node* n = scene_->find(nid);
    if (n && (n->tag == svgscene::kTagPath || pathEditIsShapeTag(n->tag))) out.push_back(nid);
  }
  return out;
}

bool VXMSkiaView::dsEnterPathEditArmingMoveOnLeaf(uint64_t nid, gfx::Point world, VXMViewPoint view) {
  if (!scene_ || !masterModel_) return false;
  // In the session just entered: a press on a grip arms its drag; elsewhere
  // every anchor is selected and the whole path moves.
  auto armPress = [&](const std::function<void()>& selectAllAnchors) {
    int seg = -1, num = 0;
    bool ctrl = false;
    if (peGripHitAtView(view, &seg, &ctrl, &num)) {
      if (!ctrl) peSeedAnchorDragSeg(seg, world);
    } else {
      selectAllAnchors();
      peMoveAll = true;
      peMoveAllStart = world;
      peMoveAllDelta = {0, 0};
    }
    renderNow();
    return true;
  };
  // A brush stroke is edited by its spine.
  if (const uint64_t group = peBrushGroupOf(nid)) {
    enterSpineEditGroup(group);
    if (!pathEdit || peSpineGroup != group) return false;
    return armPress([this] {
      peSelected.clear();
      for (const PEGrip& g : peGrips)
        if (!g.ctrl) peSelected.push_back(g.seg);
    });
  }
  const svgscene::Node* n = scene_->find(nid);
  if (!n || !(n->tag == svgscene::kTagPath || pathEditIsShapeTag(n->tag))) return false;
  uint64_t path = nid;
  if (n->tag != svgscene::kTagPath && !(path = convertLeafToPathStylePreserving(nid))) return false;
  enterPathEditNode(path);
  if (!pathEdit || pathEditNode != path) return false;
  return armPress([this, path] { peSelectAllAnchorsOfNode(path, true); });
}

bool VXMSkiaView::peAddCompanionNode(uint64_t nid) {
  if (!nid || !scene_ || nid == pathEditNode) return false;
  for (const PECompanion& c : peCo)
    if (c.nid == nid) return false;
  const svgscene::Node* n = scene_->find(nid);
  if (!n || n->tag != svgscene::kTagPath) return false;
  PECompanion c;
  c.nid = nid;
  c.raw = vxm_raw_segments_from_d(n->attr("d"));
  c.draft = c.raw;
  peSetMatrices(nid, &c.abs, &c.inv);
  vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
  peCo.push_back(std::move(c));
  return true;
}

bool VXMSkiaView::pePromoteCompanionNode(uint64_t nid) {
  if (!pathEdit || !nid) return false;
  auto it = std::find_if(peCo.begin(), peCo.end(), [&](const PECompanion& c) { return c.nid == nid; });
  if (it == peCo.end()) return false;
  PECompanion former;
  former.nid = pathEditNode;
  former.raw = peRaw;
  former.draft = peRaw;
  former.grips = peGrips;
  former.lines = peLines;
  former.abs = peAbs;
  former.inv = peInv;
  former.selected = peSelected;
  pathEditNode = it->nid;
  pathEdit_.peDraftTouch_.valid = false;
  peRaw = it->raw;
  peGrips = it->grips;
  peLines = it->lines;
  ++pathEdit_.peGripsGen_;
  peAbs = it->abs;
  peInv = it->inv;
  peSelected = it->selected;
  *it = std::move(former);
  return true;
}

void VXMSkiaView::exitPathEditReselect(bool reselect) {
  if (!pathEdit) return;
  rollbackPreview();
  const uint64_t object = peSpineGroup ? peSpineGroup : pathEditNode;
  std::vector<uint64_t> companions;
  for (const PECompanion& c : peCo) companions.push_back(c.nid);
  pathEdit = false;
  pathEditNode = peSpineGroup = 0;
  pathEdit_.peSpineBrush_.reset();
  peSpineBrushId.clear();
  peSpineDefJson.clear();
  penConvert = penConvertMoved = false;
  penConvertSeg = -1;
  xformPts = false;
  xformPoints_.clearBase();
  peDragging = peMarquee = peMoveAll = false;
  peDownAlt = peDownPlainAnchor = false;
  peDownAnchorSeg = -1;
  peGrips.clear();
  peLines.clear();
  ++pathEdit_.peGripsGen_;
  peRaw.clear();
  peDraft.clear();
  peSelected.clear();
  peMarqBase.clear();
  peMarqCoBase.clear();
  peCo.clear();
  // What the chrome kept for the session (the stamps stay for the next one).
  pathEdit_.peLineImage_ = nullptr;
  pathEdit_.peLineLayer_.reset();
  pathEdit_.peLineRuns_.clear();
  pathEdit_.peLineImageKeys_.clear();
  pathEdit_.peLineRest_.clear();
  pathEdit_.peLineRestValid_ = false;
  pathEdit_.peLineSegsPrev_.clear();
  pathEdit_.peLineSegsPrevTok_ = 0;
  pathEdit_.peLineKeyed_.clear();
  pathEdit_.peLineKeyedStale_.clear();
  pathEdit_.peDraftText_ = VXMRawTextMemo{};
  pathEdit_.peOutlineWorld_.clear();
  pathEdit_.peOutlineNode_ = 0;
  std::vector<uint64_t> sel;
  if (reselect) {
    if (object && scene_ && scene_->find(object)) sel.push_back(object);
    for (uint64_t c : companions)
      if (scene_ && scene_->find(c) && std::find(sel.begin(), sel.end(), c) == sel.end()) sel.push_back(c);
  }
  setToolSelection(std::move(sel));
  pathEditLog("[ZiveDudid][pathedit] exit");
  selReport_.forceNext();
  emitSelectionChanged();
  renderNow();
}

void VXMSkiaView::peRefreshFromScene() {
  if (!pathEdit || !scene_ || peDragging || peMoveAll || peMarquee || penConvert || xformPts || previewTx_) return;
  // The session follows what undo, redo or another editor made of its paths.
  const uint64_t edited = peSpineGroup ? peSpineGroup : pathEditNode;
  const svgscene::Node* n = scene_->find(edited);
  svgscene::BrushRef ref;
  if (!n || (peSpineGroup && !svgscene::read_brush_ref(*n, ref))) return exitPathEditReselect(false);
  auto keepAnchors = [](const std::vector<PEGrip>& grips, std::vector<int>& sel) {
    std::vector<int> kept;
    for (int s : sel)
      for (const PEGrip& g : grips)
        if (!g.ctrl && g.seg == s) {
          kept.push_back(s);
          break;
        }
    sel = std::move(kept);
  };
  const std::string& d = peSpineGroup ? ref.spine : n->attr("d");
  peSetMatrices(edited, &peAbs, &peInv);
  if (d != vxm_raw_segments_to_d(peRaw) && d != peStoredForm(peRaw)) {
    peRaw = vxm_raw_segments_from_d(d);
    peDraft = peRaw;
    rebuildPEGripsFrom(peRaw);
    keepAnchors(peGrips, peSelected);
  }
  for (auto it = peCo.begin(); it != peCo.end();) {
    const svgscene::Node* c = scene_->find(it->nid);
    if (!c || c->tag != svgscene::kTagPath) {
      it = peCo.erase(it);
      continue;
    }
    peSetMatrices(it->nid, &it->abs, &it->inv);
    const std::string& cd = c->attr("d");
    if (cd != vxm_raw_segments_to_d(it->raw) && cd != peStoredForm(it->raw)) {
      it->raw = vxm_raw_segments_from_d(cd);
      it->draft = it->raw;
      vxm_pe_build_grips(it->raw, &it->grips, &it->lines);
      keepAnchors(it->grips, it->selected);
    }
    ++it;
  }
}

// ---- Hits and the anchor selection ----------------------------------------------

gfx::Point VXMSkiaView::peDevice(const svgscene::Mat3& abs, svgscene::Point local) const {
  const svgscene::Point w = abs.apply(local);
  return cameraMatrix().mapPoint({w.x, w.y});
}

size_t VXMSkiaView::peSelectedPointTotal() const {
  size_t n = pathEdit ? peSelected.size() : 0;
  for (const PECompanion& c : peCo) n += c.selected.size();
  return n;
}

bool VXMSkiaView::peHandlesVisible() const { return peSelectedPointTotal() < 2; }

bool VXMSkiaView::peGripHitAtView(VXMViewPoint v, int* seg, bool* ctrl, int* num) const {
  if (!pathEdit || peGrips.empty()) return false;
  const double bs = backingScale();
  const double tol = 12 * bs;
  double best = tol;
  int found = -1;
  const bool handles = peHandlesVisible();
  for (size_t i = 0; i < peGrips.size(); ++i) {
    const PEGrip& g = peGrips[i];
    if (g.ctrl && !handles) continue;
    const gfx::Point d = peDevice(peAbs, g.pos);
    const double dist = std::hypot(d.x - v.x * bs, d.y - v.y * bs);
    if (dist <= best) best = dist, found = int(i);  // later grips win ties
  }
  if (found < 0) return false;
  *seg = peGrips[size_t(found)].seg;
  *ctrl = peGrips[size_t(found)].ctrl;
  *num = peGrips[size_t(found)].num;
  return true;
}

bool VXMSkiaView::peHandleHitAtView(VXMViewPoint v) const {
  int seg = -1, num = 0;
  bool ctrl = false;
  return peGripHitAtView(v, &seg, &ctrl, &num) && ctrl;
}

bool VXMSkiaView::peCompanionAnchorHitAtView(VXMViewPoint v, uint64_t* nid, int* seg) const {
  const double bs = backingScale();
  double best = 12 * bs;
  bool found = false;
  for (const PECompanion& c : peCo)
    for (const PEGrip& g : c.grips) {
      if (g.ctrl) continue;
      const gfx::Point d = peDevice(c.abs, g.pos);
      const double dist = std::hypot(d.x - v.x * bs, d.y - v.y * bs);
      if (dist <= best) best = dist, *nid = c.nid, *seg = g.seg, found = true;
    }
  return found;
}

int VXMSkiaView::peNearestAnchorSeg(gfx::Point world) const {
  const gfx::Point p = cameraMatrix().mapPoint(world);
  double best = 10 * backingScale();
  int seg = -1;
  for (const PEGrip& g : peGrips) {
    if (g.ctrl) continue;
    const gfx::Point d = peDevice(peAbs, g.pos);
    const double dist = std::hypot(d.x - p.x, d.y - p.y);
    if (dist <= best) best = dist, seg = g.seg;
  }
  return seg;
}

bool VXMSkiaView::peMoveGripLocal(svgscene::Point* local) const {
  if (!pathEdit || !scene_) return false;
  svgscene::PathData path;
  if (peSpineGroup) {
    path = svgscene::parse_path(vxm_raw_segments_to_d(peRaw));
  } else {
    // (Read through the const scene: the stamps stay as they are.)
    const svgscene::Scene& scene = *scene_;
    const svgscene::Node* n = scene.find(pathEditNode);
    if (!n) return false;
    // While the scene's stamp epoch and the node's stamp keep their values,
    // the node's text is the same.
    const uint64_t epoch = scene.stamp_epoch();
    if (epoch != pathEdit_.peMoveGripEpoch_ || n->stamp != pathEdit_.peMoveGripStamp_ || n->stamp == 0 ||
        scene_ != pathEdit_.peMoveGripScene_ || pathEditNode != pathEdit_.peMoveGripNid_) {
      auto place = [&](const svgscene::Rect& b) {
        pathEdit_.peMoveGripFound_ = !b.empty();
        if (pathEdit_.peMoveGripFound_) pathEdit_.peMoveGripAt_ = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
      };
      if (const svgscene::PathData* fed = peEdgeGeometryOf(*n)) {
        // The box of the data handed to the renderer was worked out with it
        // (a drag feeds a long path's text at every event: not copied).
        place(fed->empty() ? svgscene::Rect{} : pathEdit_.peEdgeGeometryBox_);
        pathEdit_.peMoveGripD_.clear();
      } else if (const std::string& d = n->attr("d"); d != pathEdit_.peMoveGripD_ || pathEdit_.peMoveGripD_.empty()) {
        // Read once per text (a long path's is read again only when it changed).
        const svgscene::PathData read = svgscene::node_path(*n);
        place(read.empty() ? svgscene::Rect{} : svgscene::path_bounds(read));
        pathEdit_.peMoveGripD_ = d;
      }
      pathEdit_.peMoveGripEpoch_ = epoch, pathEdit_.peMoveGripStamp_ = n->stamp, pathEdit_.peMoveGripScene_ = scene_,
      pathEdit_.peMoveGripNid_ = pathEditNode;
    }
    if (pathEdit_.peMoveGripFound_) *local = pathEdit_.peMoveGripAt_;
    return pathEdit_.peMoveGripFound_;
  }
  if (path.empty()) return false;
  const svgscene::Rect b = svgscene::path_bounds(path);
  if (b.empty()) return false;
  *local = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  return true;
}

bool VXMSkiaView::peMoveGripHitAtView(VXMViewPoint v) const {
  svgscene::Point local;
  if (!peMoveGripLocal(&local)) return false;
  const gfx::Point d = peDevice(peAbs, local);
  const double bs = backingScale();
  return std::hypot(d.x - v.x * bs, d.y - v.y * bs) <= 7 * bs;
}

void VXMSkiaView::peAnchorPressSelect(int seg, bool shift) {
  auto it = std::find(peSelected.begin(), peSelected.end(), seg);
  if (shift) {
    if (it != peSelected.end())
      peSelected.erase(it);
    else
      peSelected.push_back(seg);
    return;
  }
  if (peSelectedPointTotal() < 2 || it == peSelected.end()) {
    for (PECompanion& c : peCo) c.selected.clear();
    peSelected = {seg};
  }
}

bool VXMSkiaView::peSelectAllAnchorsOfNode(uint64_t nid, bool exclusive) {
  if (!nid || !pathEdit) return false;
  bool found = false;
  if (nid == pathEditNode) {
    peSelected.clear();
    for (const PEGrip& g : peGrips)
      if (!g.ctrl) peSelected.push_back(g.seg);
    found = true;
  } else if (exclusive) {
    peSelected.clear();
  }
  for (PECompanion& c : peCo) {
    if (c.nid == nid) {
      c.selected.clear();
      for (const PEGrip& g : c.grips)
        if (!g.ctrl) c.selected.push_back(g.seg);
      found = true;
    } else if (exclusive) {
      c.selected.clear();
    }
  }
  return found;
}

void VXMSkiaView::peSelectAnchorsInWorldRect(const svgscene::Rect& r, bool additive) {
  if (!additive) {
    if (pathEdit) peSelected.clear();
    for (PECompanion& c : peCo) c.selected.clear();
  }
  // Each anchor inside joins the selection once, after what it holds; the
  // segments held are marked by index (a marquee over 10,000 anchors).
  auto take = [&](const std::vector<PEGrip>& grips, const svgscene::Mat3& abs, std::vector<int>& sel) {
    int top = -1;
    for (const PEGrip& g : grips) top = std::max(top, g.seg);
    std::vector<char> held(size_t(top + 1), 0);
    auto hold = [&](int seg) {
      const bool was = held[size_t(seg)];
      held[size_t(seg)] = 1;
      return !was;
    };
    for (int s : sel)
      if (s >= 0 && s <= top) hold(s);
    for (const PEGrip& g : grips) {
      if (g.ctrl) continue;
      const svgscene::Point w = abs.apply(g.pos);
      if (!(w.x >= r.xmin && w.x <= r.xmax && w.y >= r.ymin && w.y <= r.ymax)) continue;
      if (g.seg >= 0 ? hold(g.seg) : std::find(sel.begin(), sel.end(), g.seg) == sel.end()) sel.push_back(g.seg);
    }
  };
  if (pathEdit) take(peGrips, peAbs, peSelected);
  for (PECompanion& c : peCo) take(c.grips, c.abs, c.selected);
}

void VXMSkiaView::updatePathEditMarquee() {
  svgscene::Rect r;
  r.add_point(peMarqStart.x, peMarqStart.y);
  r.add_point(peMarqCur.x, peMarqCur.y);
  peSelected = peMarqBase;
  for (size_t i = 0; i < peCo.size(); ++i) peCo[i].selected = i < peMarqCoBase.size() ? peMarqCoBase[i] : std::vector<int>{};
  peSelectAnchorsInWorldRect(r, true);
}

int VXMSkiaView::peAnchorOrdinalOfSeg(int seg) const {
  int ordinal = 0;
  for (const PEGrip& g : peGrips) {
    if (g.ctrl) continue;
    if (g.seg == seg) return ordinal;
    ++ordinal;
  }
  return -1;
}

void VXMSkiaView::peSelectAnchorOrdinal(int ordinal) {
  if (ordinal < 0 || !pathEdit) return;
  std::vector<int> anchors;
  for (const PEGrip& g : peGrips)
    if (!g.ctrl) anchors.push_back(g.seg);
  if (anchors.empty()) return;
  peSelected = {anchors[std::min(size_t(ordinal), anchors.size() - 1)]};
}

// ---- Write-back -----------------------------------------------------------------

std::string VXMSkiaView::peStoredForm(const std::vector<RawSeg>& segs) const {
  const std::string raw = vxm_raw_segments_to_d(segs);
  return isSkiaMaster() ? svgscene::normalize_path_d(raw) : raw;
}

bool VXMSkiaView::peSetEditedD(const std::string& d, svgscene::Transaction& tx) {
  if (d.empty()) return false;
  if (peSpineGroup) return peRestampSpineD(d, tx);
  if (!pathEditNode) return false;
  tx.set_attr(pathEditNode, "d", d);
  return true;
}

void VXMSkiaView::commitMasterPathD(const std::string& d, const std::string& label) {
  if (!scene_ || d.empty()) return;
  svgscene::Transaction tx = scene_->begin(label);
  if (!peSetEditedD(d, tx)) {
    scene_->rollback(tx);
    renderNow();
    return;
  }
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  peSeedAfterSpineCommit();
  peRaw = vxm_raw_segments_from_d(d);
  rebuildPEGripsFrom(peRaw);
  if (renderer_) renderer_->invalidate(pathEditNode);
  documentEdited();
  fireMasterCommit();
}

std::string VXMSkiaView::peNidText() const {
  const svgscene::Node* n = scene_ ? scene_->find(pathEditNode) : nullptr;
  return n ? n->attr("data-vxm-nid") : std::string();
}

void VXMSkiaView::writeBackPathOpSegs(const std::vector<int>& segs, const std::string& op, double num1, double num2) {
  if (!isSkiaMaster()) {
    const std::string nid = peNidText();
    char buf[256];
    if (nid.empty()) {
      pathEditLog("[ZiveDudid][pathedit] node not seeded (no data-vxm-nid) — op stays LOCAL");
    } else if (onNativePathOp) {
      writeBack_.clearPending();
      std::snprintf(buf, sizeof buf, "[ZiveDudid][write-back] pathop -> JS: nid=%s segs=[%s] op=%s n=(%.4f,%.4f)",
                    nid.c_str(), pathEditSegsText(segs).c_str(), op.c_str(), num1, num2);
      pathEditLog(buf);
      onNativePathOp(nid, pathEditSegsText(segs), op, num1, num2);
    }
    renderNow();
    return;
  }
  const std::string d = vxm_raw_segments_to_d(peRaw);
  std::string result, label;
  bool gone = false;
  if (op == "add") {
    result = svgscene::add_midpoint_anchors(d, segs);
    label = "Clone path node(s)";
  } else if (op == "convert") {
    result = svgscene::set_segment_kind(d, segs, int(num1));
    label = "Toggle Path Segment Type";
  } else if (op == "corner") {
    result = svgscene::make_corner(d, segs.empty() ? -1 : segs.front());
    label = "Convert Anchor Point";
  } else if (op == "retract") {
    bool collapsed = false;
    result = svgscene::retract_handle(d, segs.empty() ? -1 : segs.front(), int(num1), &collapsed);
    label = collapsed ? "Retract handle (collapse to line)" : "Retract handle";
  } else if (op == "delete") {
    result = svgscene::delete_anchors(d, segs, &gone, num1 != 0);
    label = "Delete node";
  } else {
    renderNow();
    return;
  }
  if (gone) {
    svgscene::Transaction tx = scene_->begin("Delete Elements");
    tx.remove_node(peSpineGroup ? peSpineGroup : pathEditNode);
    tx.set_selection_after({});
    if (tx.changes().empty()) {
      scene_->rollback(tx);
    } else {
      scene_->commit(tx);
      exitPathEditReselect(false);
      documentEdited();
      fireMasterCommit();
    }
    renderNow();
    return;
  }
  if (!result.empty()) commitMasterPathD(result, label);
  renderNow();
}

void VXMSkiaView::writeBackPathEditSegs(const std::vector<int>& segs, int ctrlNum, bool ctrl, double dx, double dy,
                                        bool linked, const std::string& label) {
  if (isSkiaMaster()) return;
  const std::string nid = peNidText();
  if (nid.empty()) {
    pathEditLog("[ZiveDudid][pathedit] node not seeded (no data-vxm-nid) — edit stays LOCAL");
    return;
  }
  if (!onNativePathEdit) return;
  writeBack_.clearPending();
  const std::string kind = ctrl ? "ctrl" : "anchor";
  char buf[320];
  std::snprintf(buf, sizeof buf, "[ZiveDudid][write-back] pathedit -> JS: nid=%s segs=[%s] %s#%d d=(%.4f,%.4f) linked=%d '%s'",
                nid.c_str(), pathEditSegsText(segs).c_str(), kind.c_str(), ctrlNum, dx, dy, int(linked), label.c_str());
  pathEditLog(buf);
  onNativePathEdit(nid, pathEditSegsText(segs), kind, ctrlNum, dx, dy, linked, label);
}

// ---- Drags ------------------------------------------------------------------------

void VXMSkiaView::peSeedAnchorDragSeg(int seg, gfx::Point world) {
  if (!pathEdit) return;
  peDragging = true;
  peDragSeg = seg;
  peDragCtrl = false;
  peDragCtrlNum = 0;
  const svgscene::Point l = peInv.apply({world.x, world.y});
  peDownLocal = {l.x, l.y};
  peDragDx = peDragDy = 0;
  peDraft = peRaw;
  pathEdit_.peDraftTouch_.valid = false;
  peDownAlt = false;
  peDownAnchorSeg = seg;
  peDownPlainAnchor = false;
  peSelected = {seg};
}

svgscene::Point VXMSkiaView::peSnapWorld(svgscene::Point p, bool cmd) const {
  const double step = cmd ? 10 : (snapGridEnabled && snapGridStep > 0 ? snapGridStep : 0);
  const double origin = cmd ? 0 : snapGridOrigin;
  if (!(step > 0)) return p;
  return {vxm_pe_grid(p.x, step, origin), vxm_pe_grid(p.y, step, origin)};
}

void VXMSkiaView::applyPathEditDraft(double dx, double dy, bool shift, bool alt, bool cmd) {
  if (!pathEdit || !scene_ || !pathEditFinite(dx, dy)) return;
  // The draft differs from peRaw at most in the segments the last event of
  // this drag wrote: those are put back, not the whole draft.
  PEDraftTouch& T = pathEdit_.peDraftTouch_;
  // A drag of many anchors (all of a long path) changes nearly every
  // command: it is written in one pass, with no list of what it touched.
  const bool many = !peDragCtrl && peSelected.size() > kPEDraftManyAnchors;
  const bool byTouch = !many && pathEdit_.peDraftByTouch && T.valid && !peSpineGroup && T.node == pathEditNode &&
                       T.changes == sceneChangeCount() && T.raw == peRaw.data() && T.size == peRaw.size() &&
                       peDraft.size() == peRaw.size() && T.seg == peDragSeg && T.ctrl == peDragCtrl &&
                       T.num == peDragCtrlNum && T.selected == peSelected && T.grips == peGrips.size() &&
                       T.lines == peLines.size();
  std::vector<int>& touched = pathEdit_.peTouchScratch_;
  touched.clear();
  if (byTouch) {
    for (int i : T.segs) peDraft[size_t(i)] = peRaw[size_t(i)];
    touched.swap(T.segs);  // their grips are written again too
  } else {
    peDraft = peRaw;
  }
  T.valid = false;
  const size_t putBack = touched.size();
  const svgscene::Point press = peSnapWorld(peAbs.apply({peDownLocal.x, peDownLocal.y}), cmd);
  svgscene::Point cur = peSnapWorld(peAbs.apply({peDownLocal.x + dx, peDownLocal.y + dy}), cmd);
  if (!peDragCtrl && shift) cur = vxm_pe_constrain45(press, cur);
  const svgscene::Point lp = peInv.apply(press), lc = peInv.apply(cur);
  double mx = lc.x - lp.x, my = lc.y - lp.y;
  if (peDragCtrl) {
    svgscene::Point anchor, handle;
    if (shift && vxm_pe_handle_anchor(peRaw, peDragSeg, peDragCtrlNum, &anchor, &handle)) {
      const svgscene::Point c = vxm_pe_constrain45(anchor, {handle.x + mx, handle.y + my});
      mx = c.x - handle.x, my = c.y - handle.y;
    }
    peLinked = peSymmetric && !alt;
    vxm_pe_move_control(peDraft, peDragSeg, peDragCtrlNum, mx, my, &touched);
    if (peLinked && vxm_pe_handle_anchor(peDraft, peDragSeg, peDragCtrlNum, &anchor, &handle)) {
      int oseg = -1, onum = 0;
      vxm_pe_opposite_handle(peDraft, peDragSeg, peDragCtrlNum, &oseg, &onum);
      if (oseg >= 0)
        vxm_pe_set_control(peDraft, oseg, onum, {2 * anchor.x - handle.x, 2 * anchor.y - handle.y}, &touched);
    }
  } else {
    const std::vector<int> anchors = peSelected.empty() ? std::vector<int>{peDragSeg} : peSelected;
    for (int s : anchors) vxm_pe_move_anchor(peDraft, s, mx, my, many ? nullptr : &touched);
    for (PECompanion& c : peCo) {
      if (c.selected.empty()) continue;
      c.draft = c.raw;
      const svgscene::Point a = c.inv.apply(press), b = c.inv.apply(cur);
      for (int s : c.selected) vxm_pe_move_anchor(c.draft, s, b.x - a.x, b.y - a.y);
    }
  }
  peDragDx = mx, peDragDy = my;
  // The live preview: a scratch transaction, never in the history.
  peHoldFedPath();
  rollbackPreview();
  previewTx_ = std::make_unique<svgscene::Transaction>(scene_->begin("pathedit-preview", true));
  previewTransactionOpen = true;
  // A drag of many anchors (all of a long path) rebuilds the grips in one pass.
  const bool fewTouched = !many && touched.size() <= 1024;
  // The text memo holds the last event's draft when this road wrote it last:
  // only the touched commands are compared and written again.
  if (!peSpineGroup)
    previewTx_->set_attr(pathEditNode, "d",
                         byTouch && fewTouched && T.textStamp == pathEdit_.peDraftText_.stamp
                             ? vxm_raw_segments_to_d(peDraft, touched, &pathEdit_.peDraftText_)
                             : vxm_raw_segments_to_d(peDraft, &pathEdit_.peDraftText_));
  T.textStamp = peSpineGroup ? 0 : pathEdit_.peDraftText_.stamp;
  if (!peDragCtrl)
    for (PECompanion& c : peCo) {
      if (c.selected.empty()) continue;
      previewTx_->set_attr(c.nid, "d", vxm_raw_segments_to_d(c.draft));
      vxm_pe_build_grips(c.draft, &c.grips, &c.lines);
    }
  // The grips of the segments put back and of those written now; all of
  // them when the layout does not hold (another drag, or a closing anchor
  // that met or left its subpath's start).
  std::vector<int> wrote;
  if (fewTouched) {
    wrote.assign(touched.begin() + std::ptrdiff_t(putBack), touched.end());
    std::sort(wrote.begin(), wrote.end());
    wrote.erase(std::unique(wrote.begin(), wrote.end()), wrote.end());
  }
  pathEdit_.peGripsChanged_.clear();
  pathEdit_.peLinesChanged_.clear();
  if (byTouch && fewTouched &&
      vxm_pe_regrip(pathEdit_.peGripLayout_, peDraft, touched, &peGrips, &peLines, &pathEdit_.peGripsChanged_,
                    &pathEdit_.peLinesChanged_)) {
    pathEdit_.peDraftSegsWritten_ = int64_t(putBack + wrote.size());
    pathEdit_.peGripsWritten_ = int64_t(pathEdit_.peGripsChanged_.size());
    pathEdit_.peMarksKept_.noteWritten(pathEdit_.peGripsChanged_,
                                       pathEdit_.peLinesChanged_);  // for the next frame's marks
  } else {
    rebuildPEGripsFrom(peDraft);
    pathEdit_.peGripLayout_ = peSpineGroup ? VXMGripLayout{} : vxm_pe_grip_layout(peDraft);
    pathEdit_.peDraftSegsWritten_ = pathEdit_.peGripsWritten_ = -1;
  }
  previewEdited(*previewTx_);
  // What the next event of the drag takes up.
  T.segs = std::move(wrote);
  T.node = pathEditNode;
  T.changes = sceneChangeCount();
  T.raw = peRaw.data();
  T.size = peRaw.size();
  T.seg = peDragSeg, T.ctrl = peDragCtrl, T.num = peDragCtrlNum;
  T.selected = peSelected;
  T.grips = peGrips.size(), T.lines = peLines.size();
  // Many touched commands are put back whole by the next event.
  T.valid = pathEdit_.peGripLayout_.direct && fewTouched;
  peFeedPreviewGeometry(byTouch && fewTouched ? &touched : nullptr, pathEdit_.peDraftByTouch);
  renderNow();
}

// The previewed path as the renderer would read it from the text the preview
// wrote, built from the draft's segments when each command stands alone (the
// stored form of drawings): the renderer then neither parses the 10,000
// commands of a long path again nor builds their data on every event.
void VXMSkiaView::peFeedPreviewGeometry(const std::vector<int>* touched, bool fromDrag) {
  // The data the last drag event fed, read again only in the segments
  // touched since (the draft differs there only).
  const bool inPlace = touched && pathEdit_.peEdgeFedByDrag_ && pathEdit_.peEdgeGeometryNid_ == pathEditNode &&
                       pathEdit_.peEdgeGeometry_.cmds.size() == peDraft.size();
  pathEdit_.peEdgeFedByDrag_ = false;
  pathEdit_.peEdgeGeometryNid_ = 0;
  if (!renderer_ || !renderer_->pathCache || !renderer_->localBoundsCache || peSpineGroup || !pathEditNode) return;
  const svgscene::Node* n = scene_ ? scene_->find(pathEditNode) : nullptr;
  if (!n || n->tag != svgscene::kTagPath) return;
  // Read in place, the data differs from that the box memo was last given
  // (the last feed's) only in the touched commands.
  const bool readInPlace = inPlace && vxm_raw_segments_read_directly_at(peDraft, *touched, &pathEdit_.peEdgeGeometry_);
  if (!readInPlace) {
    svgscene::PathData read;
    if (!vxm_raw_segments_read_directly(peDraft, &read)) return;
    pathEdit_.peEdgeGeometry_ = std::move(read);
  }
  const svgscene::Rect box = readInPlace
                                 ? vxm_path_bounds(pathEdit_.peEdgeGeometry_, *touched, &pathEdit_.peDraftBounds_)
                                 : vxm_path_bounds(pathEdit_.peEdgeGeometry_, &pathEdit_.peDraftBounds_);
  (*renderer_->localBoundsCache)[pathEditNode] = svgscene::LocalBounds{box, !box.empty()};
  peFeedRendererPath(readInPlace ? touched : nullptr);
  // The outline reads the same data while the path's text is this one.
  pathEdit_.peEdgeGeometryBox_ = box;
  pathEdit_.peEdgeGeometryD_ = n->attr("d");
  pathEdit_.peEdgeGeometryNid_ = pathEditNode;
  pathEdit_.peEdgeFedByDrag_ = fromDrag;
  peOutlineNoteFeed(readInPlace ? touched : nullptr);
}

const svgscene::PathData* VXMSkiaView::peEdgeGeometryOf(const svgscene::Node& el) const {
  return pathEdit && el.nid != 0 && el.nid == pathEdit_.peEdgeGeometryNid_ && el.attr("d") == pathEdit_.peEdgeGeometryD_
             ? &pathEdit_.peEdgeGeometry_
             : nullptr;
}

svgscene::FlattenMemo* VXMSkiaView::peOutlineMemoOf(const svgscene::Node& el) {
  if (!pathEdit || el.nid == 0 || el.nid != pathEditNode || !pathEdit_.peOutlineMemoKept) return nullptr;
  if (!pathEdit_.peOutlineMemo_ || pathEdit_.peOutlineMemoNid_ != el.nid)
    pathEdit_.peOutlineMemo_ = std::make_shared<svgscene::FlattenMemo>();
  pathEdit_.peOutlineMemoNid_ = el.nid;
  return pathEdit_.peOutlineMemo_.get();
}

bool VXMSkiaView::peCtrlHandleRetracts(int seg, int num) const {
  svgscene::Point anchor, handle;
  if (!vxm_pe_handle_anchor(peRaw, seg, num == 2 ? 2 : 1, &anchor, &handle)) return false;
  const gfx::Point a = peDevice(peAbs, anchor), h = peDevice(peAbs, handle);
  return std::hypot(a.x - h.x, a.y - h.y) <= 8 * backingScale();
}

void VXMSkiaView::commitPathEdit() {
  rollbackPreview();
  if (std::fabs(peDragDx) < 1e-12 && std::fabs(peDragDy) < 1e-12) {
    rebuildPEGripsFrom(peRaw);
    for (PECompanion& c : peCo) vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
    renderNow();
    return;
  }
  peRaw = peDraft;
  const bool retracts = peDragCtrl && peCtrlHandleRetracts(peDragSeg, peDragCtrlNum);
  if (isSkiaMaster() && retracts) {
    bool collapsed = false;
    const std::string result =
        svgscene::retract_handle(vxm_raw_segments_to_d(peRaw), peDragSeg, peDragCtrlNum, &collapsed);
    if (!result.empty()) {
      commitMasterPathD(result, collapsed ? "Retract handle (collapse to line)" : "Retract handle");
      renderNow();
      return;
    }
  }
  const std::string label = peDragCtrl ? "Reshape path handle" : "Move path point";
  svgscene::Transaction tx = scene_->begin(label);
  if (!peSetEditedD(peStoredForm(peRaw), tx)) {
    scene_->rollback(tx);
    renderNow();
    return;
  }
  if (!peDragCtrl)
    for (PECompanion& c : peCo) {
      if (c.selected.empty()) continue;
      c.raw = c.draft;
      tx.set_attr(c.nid, "d", peStoredForm(c.raw));
      if (renderer_) renderer_->invalidate(c.nid);
      vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
    }
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  peSeedAfterSpineCommit();
  rebuildPEGripsFrom(peRaw);
  if (renderer_) renderer_->invalidate(pathEditNode);
  documentEdited();
  if (isSkiaMaster()) {
    fireMasterCommit();
  } else if (retracts) {
    writeBackPathOpSegs({peDragSeg}, "retract", peDragCtrlNum, 0);
  } else {
    const std::vector<int> segs = peDragCtrl || peSelected.empty() ? std::vector<int>{peDragSeg} : peSelected;
    writeBackPathEditSegs(segs, peDragCtrlNum, peDragCtrl, peDragDx, peDragDy, peLinked, label);
  }
  renderNow();
}

gfx::Point VXMSkiaView::peMoveAllSnappedDeltaTo(gfx::Point world, Qt::KeyboardModifiers mods) const {
  const bool cmd = mods & Qt::ControlModifier;
  const svgscene::Point base = peSnapWorld({peMoveAllStart.x, peMoveAllStart.y}, cmd);
  svgscene::Point cur = peSnapWorld({world.x, world.y}, cmd);
  if (mods & Qt::ShiftModifier) cur = vxm_pe_constrain45(base, cur);
  return {cur.x - base.x, cur.y - base.y};
}

void VXMSkiaView::finishPathEditMoveAll(gfx::Point world, VXMViewPoint view, Qt::KeyboardModifiers mods) {
  peMoveAll = false;
  if (std::hypot(view.x - downView.x, view.y - downView.y) >= 3 && scene_) {
    const gfx::Point delta = peMoveAllSnappedDeltaTo(world, mods);
    const svgscene::Point a = peInv.apply({peMoveAllStart.x, peMoveAllStart.y});
    const svgscene::Point b = peInv.apply({peMoveAllStart.x + delta.x, peMoveAllStart.y + delta.y});
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (pathEditFinite(dx, dy) && (dx != 0 || dy != 0)) {
      if (isSkiaMaster()) {
        peDraft = peRaw;
        for (const PEGrip& g : peGrips)
          if (!g.ctrl) vxm_pe_move_anchor(peDraft, g.seg, dx, dy);
        // Every anchor moves with its handles (a subpath start hidden behind
        // its closing anchor moves with that one).
        const std::vector<RawSeg> moved = peDraft;
        svgscene::Transaction tx = scene_->begin("Move path");
        if (peSetEditedD(svgscene::normalize_path_d(vxm_raw_segments_to_d(moved)), tx)) {
          tx.set_selection_after(selection_);
          scene_->commit(tx);
          peSeedAfterSpineCommit();
          peRaw = moved;
          if (renderer_) renderer_->invalidate(pathEditNode);
          rebuildPEGripsFrom(peRaw);
          documentEdited();
          fireMasterCommit();
        } else {
          scene_->rollback(tx);
        }
      } else {
        writeBackPathOpSegs({}, "moveall", dx, dy);
      }
    }
  }
  peMoveAllDelta = {0, 0};
  renderNow();
}

void VXMSkiaView::nudgeSelectedNodes(double dx, double dy) {
  if (!scene_ || peSelectedPointTotal() == 0 || (dx == 0 && dy == 0) || !pathEditFinite(dx, dy)) return;
  for (int s : peSelected) vxm_pe_move_anchor(peRaw, s, dx, dy);
  svgscene::Transaction tx = scene_->begin("Move path point(s)");
  if (!peSetEditedD(peStoredForm(peRaw), tx)) {
    scene_->rollback(tx);
    renderNow();
    return;
  }
  for (PECompanion& c : peCo) {
    if (c.selected.empty()) continue;
    const double lx = c.inv.a * dx + c.inv.c * dy, ly = c.inv.b * dx + c.inv.d * dy;
    for (int s : c.selected) vxm_pe_move_anchor(c.raw, s, lx, ly);
    tx.set_attr(c.nid, "d", peStoredForm(c.raw));
    if (renderer_) renderer_->invalidate(c.nid);
    vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
  }
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  peSeedAfterSpineCommit();
  if (renderer_) renderer_->invalidate(pathEditNode);
  rebuildPEGripsFrom(peRaw);
  documentEdited();
  if (isSkiaMaster())
    fireMasterCommit();
  else
    writeBackPathEditSegs(peSelected, 0, false, dx, dy, false, "Move path point(s)");
  renderNow();
}

// ---- Chrome ---------------------------------------------------------------------

void VXMSkiaView::peChromeMarks(std::vector<std::pair<gfx::Point, gfx::Point>>* lines,
                                std::vector<PEGripMark>* grips) const {
  lines->clear();
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  const bool handles = peHandlesVisible();
  // Handle lines off the view draw nothing: they are passed over.
  const gfx::Rect shown = gfx::Rect::WH(camera_.drawableW, camera_.drawableH).outset(4 * bs, 4 * bs);
  if (handles)
    for (const PELine& l : peLines) {
      const svgscene::Point wa = peAbs.apply(l.handle), wb = peAbs.apply(l.anchor);
      const gfx::Point a = M.mapPoint({wa.x, wa.y}), b = M.mapPoint({wb.x, wb.y});
      if (std::max(a.x, b.x) < shown.left || std::min(a.x, b.x) > shown.right || std::max(a.y, b.y) < shown.top ||
          std::min(a.y, b.y) > shown.bottom)
        continue;
      lines->push_back({a, b});
    }
  // Which segments are selected, by index.
  auto marks = [](const std::vector<int>& selected) {
    std::vector<char> m;
    for (int s : selected)
      if (s >= 0) {
        if (size_t(s) >= m.size()) m.resize(size_t(s) + 1, 0);
        m[size_t(s)] = 1;
      }
    return m;
  };
  auto marked = [](const std::vector<char>& m, int s) { return s >= 0 && size_t(s) < m.size() && m[size_t(s)]; };
  const std::vector<char> selectedSegs = marks(peSelected);
  // Written in place (the vector keeps the storage of the frames before),
  // then cut to the grips there are.
  size_t most = peGrips.size() + 1;
  for (const PECompanion& co : peCo) most += co.grips.size();
  if (grips->size() < most) grips->resize(most);
  PEGripMark* out = grips->data();
  size_t n = 0;
  for (const PEGrip& g : peGrips)
    if (!g.ctrl || handles) out[n++] = {g.pos, g.ctrl ? 2 : marked(selectedSegs, g.seg) ? 1 : 0, 0};
  for (size_t k = 0; k < peCo.size(); ++k) {
    const std::vector<char> coSelected = marks(peCo[k].selected);
    for (const PEGrip& g : peCo[k].grips)
      if (!g.ctrl) out[n++] = {g.pos, marked(coSelected, g.seg) ? 1 : 0, int32_t(k + 1)};
  }
  svgscene::Point mid;
  if (peMoveGripLocal(&mid)) out[n++] = {mid, 0, 0};
  grips->resize(n);
}

namespace {

// A handle line in device pixels, as the frame's marks hold it; false when
// it lies off the view (passed over).
bool peDeviceLine(const PELine& l, const svgscene::Mat3& abs, const gfx::Matrix& M, const gfx::Rect& shown,
                  std::pair<gfx::Point, gfx::Point>* out) {
  const svgscene::Point wa = abs.apply(l.handle), wb = abs.apply(l.anchor);
  const gfx::Point a = M.mapPoint({wa.x, wa.y}), b = M.mapPoint({wb.x, wb.y});
  if (std::max(a.x, b.x) < shown.left || std::min(a.x, b.x) > shown.right || std::max(a.y, b.y) < shown.top ||
      std::min(a.y, b.y) > shown.bottom)
    return false;
  *out = {a, b};
  return true;
}

}  // namespace

const std::vector<VXMSkiaView::PEGripMark>& VXMSkiaView::peKeptGripMarks() const {
  return pathEdit_.peChromeRows_.grips;
}
const std::vector<std::pair<gfx::Point, gfx::Point>>& VXMSkiaView::peKeptLineMarks() const {
  return pathEdit_.peChromeRows_.lines;
}
const std::vector<gfx::Point>& VXMSkiaView::peKeptGripCentres() const { return pathEdit_.peChromeRows_.centres; }

void VXMSkiaView::peNoteMarksKept(bool madeByChange) {
  PEMarksKept& S = pathEdit_.peMarksKept_;
  const PEChromeRows& K = pathEdit_.peChromeRows_;
  S.dirtyGrips.clear();
  S.dirtyLines.clear();
  S.overflow = false;
  const bool handles = peHandlesVisible();
  const gfx::Matrix M = cameraMatrix();
  // Where each grip and line lies in the marks, found again unless the
  // marks were made by change from marks of the same layout.
  if (madeByChange && S.valid && S.gen == pathEdit_.peGripsGen_ && S.M == M && S.abs == peAbs && S.handles == handles &&
      S.selected == peSelected && S.grips == peGrips.size() && S.lines == peLines.size() &&
      S.outGrips == K.grips.size() && S.outLines == K.lines.size())
    return;
  S.valid = false;
  if (!peCo.empty() || K.grips.empty()) return;
  S.gen = pathEdit_.peGripsGen_, S.M = M, S.abs = peAbs, S.handles = handles, S.selected = peSelected;
  S.grips = peGrips.size(), S.lines = peLines.size();
  S.selectedSegs.assign(peGrips.empty() ? 0 : size_t(peGrips.back().seg) + 1, 0);
  for (int seg : peSelected)
    if (seg >= 0 && size_t(seg) < S.selectedSegs.size()) S.selectedSegs[size_t(seg)] = 1;
  S.gripAt.assign(peGrips.size(), -1);
  int32_t n = 0;
  for (size_t i = 0; i < peGrips.size(); ++i)
    if (!peGrips[i].ctrl || handles) S.gripAt[i] = n++;
  S.lineAt.assign(peLines.size(), -1);
  int32_t m = 0;
  if (handles) {
    const double bs = backingScale();
    const gfx::Rect shown = gfx::Rect::WH(camera_.drawableW, camera_.drawableH).outset(4 * bs, 4 * bs);
    std::pair<gfx::Point, gfx::Point> l;
    for (size_t i = 0; i < peLines.size(); ++i)
      if (peDeviceLine(peLines[i], peAbs, M, shown, &l)) S.lineAt[i] = m++;
  }
  // The marks hold the path's grips and the move grip, and those lines.
  S.outGrips = size_t(n) + 1, S.outLines = size_t(m);
  S.valid = S.outGrips == K.grips.size() && S.outLines == K.lines.size();
}

bool VXMSkiaView::peChromeMarksByChange(std::vector<std::pair<gfx::Point, gfx::Point>>* lines,
                                        std::vector<PEGripMark>* grips) {
  const PEMarksKept& S = pathEdit_.peMarksKept_;
  const PEChromeRows& K = pathEdit_.peChromeRows_;
  pathEdit_.peFrameChangesKnown_ = false;
  const gfx::Matrix M = cameraMatrix();
  if (!pathEdit_.peMarksByChange || !S.valid || S.overflow || !peCo.empty() || S.gen != pathEdit_.peGripsGen_ ||
      !(S.M == M) || !(S.abs == peAbs) || S.handles != peHandlesVisible() || S.selected != peSelected ||
      S.grips != peGrips.size() || S.lines != peLines.size() || K.grips.size() != S.outGrips ||
      K.lines.size() != S.outLines || K.centres.size() != K.grips.size())
    return false;
  svgscene::Point mid;
  if (!peMoveGripLocal(&mid)) return false;
  const double bs = backingScale();
  const gfx::Rect shown = gfx::Rect::WH(camera_.drawableW, camera_.drawableH).outset(4 * bs, 4 * bs);
  std::vector<size_t>& cg = pathEdit_.peFrameChangedGrips_;
  std::vector<size_t>& cl = pathEdit_.peFrameChangedLines_;
  // A line that came into the view or left it changes the marks' layout.
  for (uint32_t j : S.dirtyLines) {
    if (j >= S.lineAt.size()) return false;
    std::pair<gfx::Point, gfx::Point> l;
    const bool in = S.handles && peDeviceLine(peLines[j], peAbs, M, shown, &l);
    if (in != (S.lineAt[j] >= 0)) return false;
  }
  // The kept marks. The frame's own vectors hold the marks the kept ones
  // were swapped out for: when the changes of that frame are still noted,
  // writing those again gives the kept marks without copying them all.
  const bool own = lines == &pathEdit_.peFrameLines_ && grips == &pathEdit_.peFrameGrips_ && K.marksTok != 0;
  if (own && pathEdit_.peFrameMarksTok_ == K.marksTok && lines->size() == K.lines.size() &&
      grips->size() == K.grips.size()) {
    // They are the kept marks already.
  } else if (own && pathEdit_.peFrameSpareFrom_ != 0 && pathEdit_.peFrameMarksTok_ == pathEdit_.peFrameSpareFrom_ &&
             K.marksTok == pathEdit_.peFrameSpareTo_ && lines->size() == K.lines.size() &&
             grips->size() == K.grips.size()) {
    for (size_t i : cl) (*lines)[i] = K.lines[i];
    for (size_t i : cg) (*grips)[i] = K.grips[i];
  } else {
    *lines = K.lines;
    *grips = K.grips;
  }
  // Written below: numbered again once they are the frame's marks.
  if (own) pathEdit_.peFrameMarksTok_ = 0;
  pathEdit_.peFrameSpareFrom_ = pathEdit_.peFrameSpareTo_ = 0;
  cg.clear(), cl.clear();
  for (uint32_t j : S.dirtyLines) {
    if (S.lineAt[j] < 0) continue;
    peDeviceLine(peLines[j], peAbs, M, shown, &(*lines)[size_t(S.lineAt[j])]);
    cl.push_back(size_t(S.lineAt[j]));
  }
  auto selected = [&](int seg) { return seg >= 0 && size_t(seg) < S.selectedSegs.size() && S.selectedSegs[size_t(seg)]; };
  for (uint32_t i : S.dirtyGrips) {
    if (i >= S.gripAt.size()) return false;
    if (S.gripAt[i] < 0) continue;
    const PEGrip& g = peGrips[i];
    (*grips)[size_t(S.gripAt[i])] = {g.pos, g.ctrl ? 2 : selected(g.seg) ? 1 : 0, 0};
    cg.push_back(size_t(S.gripAt[i]));
  }
  grips->back() = {mid, 0, 0};
  cg.push_back(grips->size() - 1);
  std::sort(cg.begin(), cg.end());
  cg.erase(std::unique(cg.begin(), cg.end()), cg.end());
  std::sort(cl.begin(), cl.end());
  cl.erase(std::unique(cl.begin(), cl.end()), cl.end());
  pathEdit_.peFrameChangesKnown_ = true;
  if (own) {
    pathEdit_.peFrameMarksBase_ = K.marksTok;
    pathEdit_.peFrameMarksTok_ = ++pathEdit_.peMarksCount_;
    pathEdit_.peFrameSpareFrom_ = pathEdit_.peFrameMarksBase_, pathEdit_.peFrameSpareTo_ = pathEdit_.peFrameMarksTok_;
  } else {
    peNoteFrameMarksAfresh();
  }
  ++pathEdit_.peMarksByChangeFrames_;
  return true;
}

VXMSkiaView::PEMarksOf VXMSkiaView::peFrameMarksOf() const {
  PEMarksOf of;
  of.tok = pathEdit_.peFrameMarksTok_;
  if (pathEdit_.peFrameChangesKnown_ && pathEdit_.peFrameMarksBase_ != 0) {
    of.base = pathEdit_.peFrameMarksBase_;
    of.grips = &pathEdit_.peFrameChangedGrips_;
    of.lines = &pathEdit_.peFrameChangedLines_;
  }
  return of;
}

void VXMSkiaView::drawPathEdit(gfx::Canvas* canvas) {
  if (!pathEdit || !scene_) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  if (peMarquee) {
    svgscene::Rect box;
    for (double x : {peMarqStart.x, peMarqCur.x})
      for (double y : {peMarqStart.y, peMarqCur.y}) {
        const gfx::Point d = M.mapPoint({x, y});
        box.add_point(d.x, d.y);
      }
    gfx::Path rect;
    rect.addRect(gfx::Rect::LTRB(box.xmin, box.ymin, box.xmax, box.ymax));
    const gfx::Paint paint = pathEditStroke(bs, false);
    gfx::Path dashed;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(paint.strokeStyle());
    auto dash = gfx::makeDashPathEffect({3 * bs, 2 * bs}, antsPhaseForCycle(5));
    canvas->drawPath(dash && dash->filterPath(rect, &dashed, &rec) ? dashed : rect, paint);
  }
  if (display_.edgesHidden_) return;
  const gfx::Paint line = pathEditStroke(bs, true), outline = pathEditStroke(bs, false);
  // A path of the edited element, flattened, shifted by delta in world units.
  auto strokeOutline = [&](const svgscene::PathData& path, gfx::Point delta) {
    gfx::Path out;
    for (const std::vector<svgscene::Point>& poly : svgscene::flatten_path(path, vxm_ghost_tolerance(M.a))) {
      for (size_t i = 0; i < poly.size(); ++i) {
        const svgscene::Point w = peAbs.apply(poly[i]);
        const gfx::Point d = M.mapPoint({w.x + delta.x, w.y + delta.y});
        if (i == 0)
          out.moveTo(d);
        else
          out.lineTo(d);
      }
    }
    strokeEditOutline(canvas, out, line);
  };
  // The spine of a brush stroke, as dragged.
  auto strokeSpine = [&](const std::vector<RawSeg>& segs, gfx::Point delta) {
    strokeOutline(svgscene::parse_path(vxm_raw_segments_to_d(segs)), delta);
  };
  if (peSpineGroup) strokeSpine(peDragging && !peDraft.empty() ? peDraft : peRaw, {0, 0});
  const gfx::Paint white(0xFFFFFFFF), blue(kVXMChromeAccent);
  const bool handles = peHandlesVisible();
  // Grips and handle lines off the view draw nothing: they are passed over.
  const gfx::Rect shown = gfx::Rect::WH(camera_.drawableW, camera_.drawableH).outset(4 * bs, 4 * bs);
  auto device = [&](const svgscene::Mat3& abs, svgscene::Point local) {
    const svgscene::Point w = abs.apply(local);
    return M.mapPoint({w.x, w.y});
  };
  // Handle lines, then grips, are drawn level by level (vxm_paint_levels):
  // marks of one level share no pixel, so each level is one path of each
  // paint, with the pixels of drawing the marks one after the other.
  const double lineReach = bs / 2 + 1;
  // Lines, each as one move and line, level by level.
  auto drawLinesByLevels = [&](gfx::Canvas* c, const std::vector<std::pair<gfx::Point, gfx::Point>>& segs) {
    std::vector<svgscene::Rect> boxes;
    boxes.reserve(segs.size());
    for (const auto& [a, b] : segs)
      boxes.push_back({std::min(a.x, b.x) - lineReach, std::min(a.y, b.y) - lineReach,
                       std::max(a.x, b.x) + lineReach, std::max(a.y, b.y) + lineReach});
    const std::vector<int> levels = vxm_paint_levels(boxes);
    std::vector<gfx::Path> byLevel;
    for (size_t i = 0; i < levels.size(); ++i) {
      if (size_t(levels[i]) >= byLevel.size()) byLevel.resize(size_t(levels[i]) + 1);
      byLevel[size_t(levels[i])].moveTo(segs[i].first).lineTo(segs[i].second);
    }
    for (const gfx::Path& p : byLevel)
      if (!p.isEmpty()) c->drawPath(p, line);
  };
  // The lines a frame strokes over the line image, or all of them without
  // one: each a path of its own while they are few (as they are in every
  // frame drawn again in its changed rows). A pixel of a path the raster
  // library strokes can follow every edge along its row, so in one path of
  // a level a line far off in the same rows would change it by a rounding
  // level, and a frame drawn again under a clip to a rectangle leaves those
  // lines out.
  auto drawLines = [&](gfx::Canvas* c, const std::vector<std::pair<gfx::Point, gfx::Point>>& segs) {
    if (segs.size() > kPELinesEachAPath) return drawLinesByLevels(c, segs);
    for (const auto& [a, b] : segs) {
      gfx::Path p;
      p.moveTo(a).lineTo(b);
      c->drawPath(p, line);
    }
  };
  pathEdit_.peKeptLines_ = 0;
  // The frame's marks when its caller made them already (read, not copied).
  std::vector<std::pair<gfx::Point, gfx::Point>> ownSegs;
  std::vector<PEGripMark> ownGrips;
  if (!pathEdit_.peFrameMarksFresh_) peChromeMarks(&ownSegs, &ownGrips);
  const std::vector<std::pair<gfx::Point, gfx::Point>>& segs =
      pathEdit_.peFrameMarksFresh_ ? pathEdit_.peFrameLines_ : ownSegs;
  const std::vector<PEGripMark>& grips = pathEdit_.peFrameMarksFresh_ ? pathEdit_.peFrameGrips_ : ownGrips;
  const PEMarksOf marksOf = pathEdit_.peFrameMarksFresh_ ? peFrameMarksOf() : PEMarksOf{};
  if (handles) {
    if (pathEdit_.peMarksOneByOne) {
      for (const auto& [a, b] : segs) canvas->drawLine(a, b, line);
    } else if (pathEdit_.peMarksByLevels) {
      drawLinesByLevels(canvas, segs);
    } else {
      drawLines(canvas, peDrawKeptHandleLines(canvas, segs, drawLinesByLevels, marksOf));
    }
  } else {
    pathEdit_.peLineRestValid_ = false;
    pathEdit_.peLineSegsPrev_.clear();
    pathEdit_.peLineSegsPrevTok_ = 0;
    pathEdit_.peLineKeyed_.clear();
    pathEdit_.peLineKeyedStale_.clear();
  }
  // The grips in drawing order: kind 0 a white square, 1 a blue one, 2 a handle circle.
  struct PathEditMark {
    gfx::Point c;
    int kind;
  };
  const double half = 2.5 * bs;
  std::vector<PathEditMark> gripMarks;
  // The grips that stay put come from a kept layer, the others are stamped
  // over it; else every grip is stamped, or drawn level by level as paths.
  pathEdit_.peStampedMarks_ = 0;
  const bool layered = pathEdit_.peGripLayerKept && !pathEdit_.peMarksOneByOne && !pathEdit_.peMarksByLevels &&
                       peDrawGripLayer(canvas, grips, shown, marksOf);
  if (!layered) {
    if (pathEdit_.peGripLayerKept) pathEdit_.peGripLayer_ = PEGripLayer{};
    gripMarks.reserve(grips.size());
    for (const PEGripMark& g : grips) {
      const gfx::Point c = device(g.source ? peCo[size_t(g.source - 1)].abs : peAbs, g.pos);
      if (shown.contains(c)) gripMarks.push_back({c, g.kind});
    }
  }
  if (!layered && !pathEdit_.peMarksOneByOne && !pathEdit_.peMarksByLevels) {
    std::vector<gfx::MarkStamps::Mark> stamped;
    stamped.reserve(gripMarks.size());
    for (const PathEditMark& m : gripMarks) stamped.push_back({m.c, m.kind});
    if (peGripStamps()->draw(canvas, stamped)) {
      pathEdit_.peStampedMarks_ = stamped.size();
      gripMarks.clear();
    }
  }
  std::vector<svgscene::Rect> gripBoxes;
  gripBoxes.reserve(gripMarks.size());
  const double gripReach = half + bs / 2 + 1;
  for (const PathEditMark& m : gripMarks)
    gripBoxes.push_back({m.c.x - gripReach, m.c.y - gripReach, m.c.x + gripReach, m.c.y + gripReach});
  if (pathEdit_.peMarksOneByOne) {
    gripBoxes.clear();
    for (const PathEditMark& m : gripMarks) {
      if (m.kind == 2) {
        canvas->drawCircle(m.c, half, white);
        canvas->drawCircle(m.c, half, outline);
      } else {
        const gfx::Rect r = gfx::Rect::XYWH(m.c.x - half, m.c.y - half, 5 * bs, 5 * bs);
        canvas->drawRect(r, m.kind == 1 ? blue : white);
        canvas->drawRect(r, outline);
      }
    }
  }
  const std::vector<int> gripLevels = vxm_paint_levels(gripBoxes);
  struct PathEditGripLevel {
    gfx::Path fills[2], circles, outlines;
  };
  std::vector<PathEditGripLevel> gripsByLevel;
  for (size_t i = 0; i < gripLevels.size(); ++i) {
    const PathEditMark& m = gripMarks[i];
    if (size_t(gripLevels[i]) >= gripsByLevel.size()) gripsByLevel.resize(size_t(gripLevels[i]) + 1);
    PathEditGripLevel& at = gripsByLevel[size_t(gripLevels[i])];
    if (m.kind == 2) {
      const gfx::Rect o = gfx::Rect::LTRB(m.c.x - half, m.c.y - half, m.c.x + half, m.c.y + half);
      at.circles.addOval(o);
      at.outlines.addOval(o);
    } else {
      const gfx::Rect r = gfx::Rect::XYWH(m.c.x - half, m.c.y - half, 5 * bs, 5 * bs);
      at.fills[m.kind].addRect(r);
      at.outlines.addRect(r);
    }
  }
  for (const PathEditGripLevel& at : gripsByLevel) {
    if (!at.fills[0].isEmpty()) canvas->drawPath(at.fills[0], white);
    if (!at.fills[1].isEmpty()) canvas->drawPath(at.fills[1], blue);
    if (!at.circles.isEmpty()) canvas->drawPath(at.circles, white);
    if (!at.outlines.isEmpty()) canvas->drawPath(at.outlines, outline);
  }
  if (peMoveAll && (peMoveAllDelta.x != 0 || peMoveAllDelta.y != 0) && peSpineGroup) {
    strokeSpine(peRaw, peMoveAllDelta);
  } else if (peMoveAll && (peMoveAllDelta.x != 0 || peMoveAllDelta.y != 0)) {
    const svgscene::Node* n = scene_->find(pathEditNode);
    if (!n) return;
    if (pathEdit_.peMarksByLevels) return strokeOutline(svgscene::node_path(*n), peMoveAllDelta);
    // The outline in world units is read and flattened once per path, scene
    // state and tolerance; each frame only moves it (the same arithmetic).
    const double tol = vxm_ghost_tolerance(M.a);
    const uint64_t changes = sceneChangeCount();
    if (!(pathEdit_.peOutlineNode_ == pathEditNode && pathEdit_.peOutlineChanges_ == changes &&
          pathEdit_.peOutlineTol_ == tol && pathEdit_.peOutlineAbs_ == peAbs)) {
      pathEdit_.peOutlineWorld_ = svgscene::flatten_path(svgscene::node_path(*n), tol);
      for (std::vector<svgscene::Point>& poly : pathEdit_.peOutlineWorld_)
        for (svgscene::Point& p : poly) p = peAbs.apply(p);
      pathEdit_.peOutlineNode_ = pathEditNode, pathEdit_.peOutlineChanges_ = changes, pathEdit_.peOutlineTol_ = tol,
      pathEdit_.peOutlineAbs_ = peAbs;
    }
    pathEdit_.peMoveAllRowsDrawn_ = -1;
    if (peMoveAllOutlineLaid(canvas, line)) return;
    gfx::Path out;
    for (const std::vector<svgscene::Point>& poly : pathEdit_.peOutlineWorld_)
      for (size_t i = 0; i < poly.size(); ++i) {
        const gfx::Point d = M.mapPoint({poly[i].x + peMoveAllDelta.x, poly[i].y + peMoveAllDelta.y});
        if (i == 0)
          out.moveTo(d);
        else
          out.lineTo(d);
      }
    // Stroked between pixels: a frame drawn again with the outline where it
    // was over the same pixels keeps its rows (drawKeptRows, the rows the
    // selection's outline keeps otherwise).
    const std::vector<std::pair<uint32_t, gfx::Path>> paths{{line.color(), std::move(out)}};
    pathEdit_.peMoveAllHairline_.set(paths.front().second, line.strokeWidth());
    const std::function<void(gfx::Canvas*)> stroke = [&](gfx::Canvas* c) {
      strokeEditOutline(c, paths.front().second, line, &pathEdit_.peMoveAllHairline_);
    };
    keptFrames_.edgeRowsFor(true, selChrome_.outlineHairline);
    if (drawKeptRows(canvas, keptFrames_.edgeRows_, paths, bs + 2,
                     keptFrames_.keptRowsWhole || !pathEdit_.peMoveAllLayerKept, stroke,
                     &pathEdit_.peMoveAllRowsDrawn_))
      return;
    keptFrames_.dropEdgeRows();
    pathEdit_.peMoveAllRowsDrawn_ = -1;
    stroke(canvas);
  }
}

bool VXMSkiaView::peChromeChangedRows(std::vector<std::pair<int, int>>* rows, std::vector<gfx::Point>* centres,
                                      bool lastApart, std::vector<gfx::Rect>* boxes, bool lastAfresh) const {
  const PEChromeRows& K = pathEdit_.peChromeRows_;
  const std::vector<std::pair<gfx::Point, gfx::Point>>& lines = pathEdit_.peFrameLines_;
  const std::vector<PEGripMark>& grips = pathEdit_.peFrameGrips_;
  const gfx::Matrix M = cameraMatrix();
  centres->resize(grips.size());
  gfx::Point* C = centres->data();
  // The grips' centres, mapped in one pass over them; when they can be
  // compared with the kept ones, the grips that moved or changed are noted
  // in the same pass.
  const bool comparable = lines.size() == K.lines.size() && grips.size() == K.grips.size() && K.centres.size() == grips.size();
  std::vector<size_t> changed;
  // The marks made by change from the kept ones: only those it wrote are
  // mapped and compared, the others are the kept ones.
  const bool known = pathEdit_.peFrameChangesKnown_ && comparable;
  auto grip = [&](size_t i) {
    const svgscene::Mat3& abs = grips[i].source ? peCo[size_t(grips[i].source - 1)].abs : peAbs;
    const svgscene::Point p = abs.apply(grips[i].pos);
    C[i] = M.mapPoint({p.x, p.y});
    if (comparable && !(grips[i] == K.grips[i] && C[i] == K.centres[i])) changed.push_back(i);
  };
  if (known) {
    std::copy(K.centres.begin(), K.centres.end(), C);
    for (size_t i : pathEdit_.peFrameChangedGrips_) grip(i);
  } else {
    for (size_t i = 0; i < grips.size(); ++i) grip(i);
  }
  if (!comparable) return false;
  // The grip layer and the line image must stay as they are: made again,
  // they would change the order grips and lines are laid in where nothing moved.
  if (!grips.empty()) {
    if (!peGripLayerHolds(grips, known ? peFrameMarksOf() : PEMarksOf{pathEdit_.peFrameMarksTok_, 0, nullptr, nullptr}))
      return false;
    pathEdit_.peHoldsSerial_ = keptFrames_.frameSerial_, pathEdit_.peHoldsGen_ = pathEdit_.peGripLayerGen_;
  }
  if (!lines.empty() && !pathEdit_.peLineImage_ && lines.size() >= 256) return false;
  // The lines stroked over the image are each a path of their own only while
  // they are few (drawPathEdit): a frame with more is drawn whole.
  if (pathEdit_.peLineImage_ && pathEdit_.peLineRestValid_ && pathEdit_.peLineRest_.size() + 64 > kPELinesEachAPath)
    return false;
  const double bs = backingScale();
  const int h = int(camera_.drawableH);
  bool bounded = true;
  auto add = [&](double left, double top, double right, double bottom, double reach) {
    if (!vxm_note_changed_box(std::floor(left - reach), std::floor(top - reach), std::ceil(right + reach) + 1,
                              std::ceil(bottom + reach) + 1, h, rows, boxes))
      bounded = false;
  };
  // A line reaches half the width of a backing pixel and its anti-aliasing.
  const double lineReach = bs + 2;
  const size_t lineCount = known ? pathEdit_.peFrameChangedLines_.size() : lines.size();
  for (size_t k = 0; k < lineCount; ++k) {
    const size_t i = known ? pathEdit_.peFrameChangedLines_[k] : k;
    const auto& a = lines[i];
    const auto& b = K.lines[i];
    if (a.first == b.first && a.second == b.second) continue;
    if (pathEdit_.peLineImage_) {
      const std::array<double, 4> key{b.first.x, b.first.y, b.second.x, b.second.y};
      if (std::binary_search(pathEdit_.peLineImageKeys_.begin(), pathEdit_.peLineImageKeys_.end(), key)) return false;
    }
    add(std::min(a.first.x, a.second.x), std::min(a.first.y, a.second.y), std::max(a.first.x, a.second.x),
        std::max(a.first.y, a.second.y), lineReach);
    add(std::min(b.first.x, b.second.x), std::min(b.first.y, b.second.y), std::max(b.first.x, b.second.x),
        std::max(b.first.y, b.second.y), lineReach);
  }
  // A grip's square or circle, its outline and rounding.
  const double gripReach = 2.5 * bs + bs + 2;
  for (size_t i : changed) {
    if ((lastApart || lastAfresh) && i + 1 == grips.size()) continue;
    add(C[i].x, C[i].y, C[i].x, C[i].y, gripReach);
    add(K.centres[i].x, K.centres[i].y, K.centres[i].x, K.centres[i].y, gripReach);
  }
  // The move grip stamped apart for the first time: the frame still holds
  // it where the last frame stamped it, moved or not. Those rows are drawn
  // again without it before the pixels under it are kept.
  if (lastAfresh && !grips.empty()) {
    const size_t i = grips.size() - 1;
    add(K.centres[i].x, K.centres[i].y, K.centres[i].x, K.centres[i].y, gripReach);
    if (!(C[i] == K.centres[i])) add(C[i].x, C[i].y, C[i].x, C[i].y, gripReach);
  }
  return bounded;
}

// The grips' stamps for the backing scale: a white square, a blue one and a
// handle circle, 5 points wide, each outlined in the accent.
gfx::MarkStamps* VXMSkiaView::peGripStamps() {
  const double bs = backingScale();
  if (!pathEdit_.peStamps_ || pathEdit_.peStampsScale_ != bs) {
    pathEdit_.peStamps_ = std::make_shared<gfx::MarkStamps>();
    pathEdit_.peStampsScale_ = bs;
    const double half = 2.5 * bs;
    const gfx::Rect box = gfx::Rect::LTRB(-half, -half, half, half);
    const gfx::Paint white(0xFFFFFFFF), blue(kVXMChromeAccent), outline = pathEditStroke(bs, false);
    for (const gfx::Paint& fill : {white, blue})
      pathEdit_.peStamps_->addKind({{false, box, fill}, {false, box, outline}});
    pathEdit_.peStamps_->addKind({{true, box, white}, {true, box, outline}});
  }
  return pathEdit_.peStamps_.get();
}

// Grips are opaque marks drawn without anti-aliasing, so stamping them sets
// each pixel to the last grip over it or leaves it. The grips that stay put
// from frame to frame (all but the dragged anchor's during a drag) are kept
// stamped in a layer of the view's size; each frame lays the layer's set
// pixels over the frame and stamps the grips it leaves out over it. That is
// the pixels of stamping every grip in its turn, except where a grip drawn
// over the layer overlaps a later grip: it is then on top. A grip the layer
// holds that changes (another place or kind), another camera, view, scale
// or path matrix, or another number of grips makes the layer again, leaving
// out the grips that moved since the last frame. False, with nothing drawn,
// when the frame's canvas is not the view's raster, unclipped and unmoved.
bool VXMSkiaView::peGripLayerHolds(const std::vector<PEGripMark>& grips, const PEMarksOf& of) const {
  const PEGripLayer& L = pathEdit_.peGripLayer_;
  bool kept = L.surface && L.w == int(camera_.drawableW) && L.h == int(camera_.drawableH) && L.M == cameraMatrix() &&
              L.scale == backingScale() && L.mats.size() == peCo.size() + 1 && L.mats[0] == peAbs &&
              L.grips.size() == grips.size() && L.last.size() == grips.size() && L.live.size() == grips.size();
  for (size_t k = 0; kept && k < peCo.size(); ++k) kept = L.mats[k + 1] == peCo[k].abs;
  if (!kept) return false;
  // The marks it was last found to hold, or marks made from those by change:
  // only the changed grips are compared.
  if (of.tok != 0 && L.heldTok == of.tok) return true;
  if (of.tok != 0 && of.base != 0 && of.grips && L.heldTok == of.base) {
    for (size_t i : *of.grips)
      if (i >= grips.size() || !(L.live[i] || grips[i] == L.grips[i])) return false;
  } else {
    for (size_t i = 0; kept && i < grips.size(); ++i) kept = L.live[i] || grips[i] == L.grips[i];
    if (!kept) return false;
  }
  L.heldTok = of.tok;
  return true;
}

bool VXMSkiaView::peDrawGripLayer(gfx::Canvas* canvas, const std::vector<PEGripMark>& grips, const gfx::Rect& shown,
                                  const PEMarksOf& of) {
  gfx::Surface* frame = frame_.cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  const gfx::Rect clip = canvas->getDeviceClipBounds();
  // A part of the frame drawn again under a clip to a rectangle of whole
  // pixels: the layer is laid in it only, the grips it leaves out are
  // stamped after all of them.
  const bool rowsOnly = pathEdit_.peChromeRowsDrawing_ && clip.left >= 0 && clip.right <= w && clip.top >= 0 &&
                        clip.bottom <= h && clip.top == std::floor(clip.top) &&
                        clip.bottom == std::floor(clip.bottom) && clip.left == std::floor(clip.left) &&
                        clip.right == std::floor(clip.right);
  if (!frame || canvas != frame->getCanvas() || frame->width() != w || frame->height() != h ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(clip == gfx::Rect::WH(w, h) || rowsOnly))
    return false;
  PEGripLayer& L = pathEdit_.peGripLayer_;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  std::vector<svgscene::Mat3> mats{peAbs};
  for (const PECompanion& co : peCo) mats.push_back(co.abs);
  const bool comparable = L.surface && L.w == w && L.h == h && L.M == M && L.scale == bs && L.mats == mats &&
                          L.grips.size() == grips.size() && L.last.size() == grips.size();
  // The rows of a frame drawn again were found with the layer holding these
  // grips; it still does while it was not made again since.
  const bool kept = (pathEdit_.peChromeRowsDrawing_ && &grips == &pathEdit_.peFrameGrips_ &&
                     pathEdit_.peHoldsSerial_ == keptFrames_.frameSerial_ &&
                     pathEdit_.peHoldsGen_ == pathEdit_.peGripLayerGen_ && L.surface) ||
                    peGripLayerHolds(grips, of);
  auto centre = [&](const PEGripMark& g) {
    const svgscene::Point p = mats[size_t(g.source)].apply(g.pos);
    return M.mapPoint({p.x, p.y});
  };
  gfx::MarkStamps* stamps = peGripStamps();
  L.made = 0;
  if (!kept) {
    // Left out: the grips that moved since the last frame (a grip that only
    // changed its kind goes into the layer).
    std::vector<char> live(grips.size(), 0);
    if (comparable)
      for (size_t i = 0; i < grips.size(); ++i) live[i] = !(grips[i].pos == L.last[i].pos);
    // A point-set transform moves its selected anchors, and with them the
    // middle of the path's box (the last grip), on each of its frames: left
    // out from its first frame on, they need no layer made again on the
    // second (a frame drawn whole).
    svgscene::Point mid;
    if (xformPts && xformTool && !xformPlacing && !grips.empty()) {
      for (size_t i = 0; i < grips.size(); ++i)
        if (grips[i].kind == 1) live[i] = 1;
      if (peMoveGripLocal(&mid)) live.back() = 1;
    }
    std::shared_ptr<gfx::Surface> surface = L.surface && L.w == w && L.h == h ? L.surface : nullptr;
    if (surface)
      surface->getCanvas()->clear(0);
    else
      surface = gfx::Surface::MakeRaster(w, h);
    L = PEGripLayer{};
    if (!surface) return false;
    std::vector<gfx::MarkStamps::Mark> marks;
    for (size_t i = 0; i < grips.size(); ++i) {
      if (live[i]) continue;
      const gfx::Point c = centre(grips[i]);
      if (shown.contains(c)) marks.push_back({c, grips[i].kind});
    }
    if (!stamps->draw(surface->getCanvas(), marks)) return false;
    // The set pixels as runs along the rows.
    vxm_for_each_set_run(surface->pixels(), surface->rowBytes() / sizeof(uint32_t), w, h, [&](int y, int x, int end) {
      L.runs.push_back({uint32_t(y), uint32_t(x), uint32_t(end - x)});
      return true;
    });
    L.surface = std::move(surface);
    L.grips = grips;
    L.live = std::move(live);
    for (size_t i = 0; i < L.live.size(); ++i)
      if (L.live[i]) L.liveAt.push_back(uint32_t(i));
    L.mats = mats;
    L.M = M, L.scale = bs, L.w = w, L.h = h;
    L.made = marks.size();
    ++pathEdit_.peGripLayerGen_;
  }
  {
    uint32_t* dst = frame->pixels();
    const uint32_t* src = L.surface->pixels();
    const size_t dstStride = frame->rowBytes() / sizeof(uint32_t), srcStride = L.surface->rowBytes() / sizeof(uint32_t);
    // The runs go row by row: those of the clip's rows, cut to its columns.
    const uint32_t top = uint32_t(clip.top), bottom = uint32_t(clip.bottom);
    const uint32_t left = uint32_t(clip.left), right = uint32_t(clip.right);
    auto run = std::lower_bound(L.runs.begin(), L.runs.end(), top,
                                [](const PEGripLayer::Run& r, uint32_t y) { return r.y < y; });
    for (; run != L.runs.end() && run->y < bottom; ++run) {
      const uint32_t x0 = std::max(run->x, left), x1 = std::min(run->x + run->n, right);
      if (x0 < x1) std::copy_n(src + run->y * srcStride + x0, x1 - x0, dst + run->y * dstStride + x0);
    }
  }
  std::vector<gfx::MarkStamps::Mark> over;
  const size_t held = grips.size() - L.liveAt.size();
  bool lastOver = false;  // the last grip is the last of over
  for (uint32_t i : L.liveAt) {
    const gfx::Point c = centre(grips[i]);
    if (shown.contains(c)) over.push_back({c, grips[i].kind}), lastOver = i + 1 == grips.size();
  }
  // Laid over the layer already, the grips it holds are stamped again with
  // the others should the canvas refuse the stamps (the same pixels).
  // The last frame's grips: only the changed ones are written again while
  // these marks were made by change from those.
  if (of.tok != 0 && L.lastTok == of.tok && L.last.size() == grips.size()) {
    // The same marks (the frame drawn again in another rectangle).
  } else if (of.tok != 0 && of.base != 0 && of.grips && L.lastTok == of.base && L.last.size() == grips.size()) {
    for (size_t i : *of.grips) L.last[i] = grips[i];
  } else {
    L.last = grips;
  }
  L.lastTok = of.tok;
  if (rowsOnly) {
    // Once a frame: stamped again over rows not drawn again, the grips set
    // the pixels they set there in the last frame.
    if (pathEdit_.peDeferredOpen_) {
      // The move grip, when the caller stamps it apart, is left to it.
      const size_t n = over.size() - (pathEdit_.peMoveGripApart_ && lastOver ? 1 : 0);
      for (size_t k = 0; k < n; ++k) pathEdit_.peDeferredStamps_.push_back({over[k].c, over[k].kind});
      pathEdit_.peMoveGripHeldBack_ = pathEdit_.peMoveGripApart_;
    }
    pathEdit_.peDeferredOpen_ = false;
  } else if (!stamps->draw(canvas, over)) {
    return false;
  }
  pathEdit_.peStampedMarks_ = held + over.size();
  return true;
}

// Handle lines that stay where they were from one frame to the next (all but
// the dragged anchor's during a drag) are kept as the pixels of drawing them,
// one image laid over the frame; answers the lines still to draw. The lines
// share one colour, so laying them in another order changes a pixel by a
// rounding level at most where lines overlap.
namespace {

using PELineKey = std::array<double, 4>;

PELineKey peLineKeyOf(const std::pair<gfx::Point, gfx::Point>& l) {
  return PELineKey{l.first.x, l.first.y, l.second.x, l.second.y};
}

// The sorted places brought up to date: the entries of the lines moved since
// (stale, indices of lines) taken out and merged in at their places in
// lines, the order sorting afresh gives.
void peBringLineKeysUp(std::vector<std::pair<PELineKey, size_t>>* keyed, std::vector<size_t>* stale,
                       const std::vector<std::pair<gfx::Point, gfx::Point>>& lines) {
  if (stale->empty()) return;
  std::sort(stale->begin(), stale->end());
  keyed->erase(std::remove_if(keyed->begin(), keyed->end(),
                              [&](const auto& e) { return std::binary_search(stale->begin(), stale->end(), e.second); }),
               keyed->end());
  const size_t mid = keyed->size();
  for (size_t i : *stale) keyed->push_back({peLineKeyOf(lines[i]), i});
  std::sort(keyed->begin() + std::ptrdiff_t(mid), keyed->end());
  std::inplace_merge(keyed->begin(), keyed->begin() + std::ptrdiff_t(mid), keyed->end());
  stale->clear();
}

}  // namespace

const std::vector<std::pair<std::array<double, 4>, size_t>>& VXMSkiaView::peLineKeyedNow() {
  if (pathEdit_.peLineKeyed_.size() == pathEdit_.peLineSegsPrev_.size())
    peBringLineKeysUp(&pathEdit_.peLineKeyed_, &pathEdit_.peLineKeyedStale_, pathEdit_.peLineSegsPrev_);
  return pathEdit_.peLineKeyed_;
}

std::vector<std::pair<gfx::Point, gfx::Point>> VXMSkiaView::peDrawKeptHandleLines(
    gfx::Canvas* canvas, const std::vector<std::pair<gfx::Point, gfx::Point>>& segs,
    const std::function<void(gfx::Canvas*, const std::vector<std::pair<gfx::Point, gfx::Point>>&)>& drawByLevels,
    const PEMarksOf& of) {
  using Key = PELineKey;
  auto keyOf = peLineKeyOf;
  // The lines sorted by place, then index. When all but a few are where they
  // were in the last frame's list, those few are taken out and merged in at
  // their new places (the order sorting afresh gives) once the sorted list
  // is read; until then they are noted (peLineKeyedStale_).
  std::vector<std::pair<Key, size_t>>& keyed = pathEdit_.peLineKeyed_;
  std::vector<size_t>& stale = pathEdit_.peLineKeyedStale_;
  std::vector<size_t> moved;
  bool resort = keyed.size() != segs.size() || pathEdit_.peLineSegsPrev_.size() != segs.size();
  auto differs = [&](size_t i) {
    const auto& a = segs[i];
    const auto& b = pathEdit_.peLineSegsPrev_[i];
    return !(a.first.x == b.first.x && a.first.y == b.first.y && a.second.x == b.second.x && a.second.y == b.second.y);
  };
  auto noteMoved = [&](size_t i) {
    moved.push_back(i);
    const Key k = keyOf(segs[i]);
    resort = moved.size() > 64 || !std::all_of(k.begin(), k.end(), [](double v) { return std::isfinite(v); });
  };
  if (!resort && of.tok != 0 && pathEdit_.peLineSegsPrevTok_ == of.tok) {
    // The lines of the last call (the frame drawn again in another rectangle).
  } else if (!resort && of.tok != 0 && of.base != 0 && of.lines && pathEdit_.peLineSegsPrevTok_ == of.base) {
    // Made by change from the last call's lines: only the changed ones can differ.
    for (size_t i : *of.lines) {
      if (resort) break;
      if (i >= segs.size()) {
        resort = true;
        break;
      }
      if (differs(i)) noteMoved(i);
    }
    ++pathEdit_.peLinesByChangeFrames_;
  } else {
    for (size_t i = 0; !resort && i < segs.size(); ++i)
      if (differs(i)) noteMoved(i);
  }
  for (size_t i : moved)
    if (std::find(stale.begin(), stale.end(), i) == stale.end()) stale.push_back(i);
  if (stale.size() > 64) resort = true;
  if (resort) {
    stale.clear();
    keyed.resize(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) keyed[i] = {keyOf(segs[i]), i};
    std::sort(keyed.begin(), keyed.end());
    pathEdit_.peLinesResorted_ = segs.size();
  } else {
    pathEdit_.peLinesResorted_ = moved.size();
  }
  const gfx::Matrix M = cameraMatrix();
  const gfx::Rect view = gfx::Rect::WH(camera_.drawableW, camera_.drawableH);
  const double bs = backingScale();
  bool kept = pathEdit_.peLineImage_ && pathEdit_.peLineImageM_ == M && pathEdit_.peLineImageView_ == view &&
              pathEdit_.peLineImageScale_ == bs;
  // The lines the image does not hold (keys less image keys, counted), when
  // the last call left them for this image and only a few lines moved since:
  // those moved to their new places, the image still holding only lines
  // there are (each moved line's old place still there as often as the
  // image holds it).
  std::vector<Key>& rest = pathEdit_.peLineRest_;
  bool restKnown =
      kept && !resort && pathEdit_.peLineRestValid_ && pathEdit_.peLineRestImage_ == pathEdit_.peLineImageGen_;
  if (restKnown) {
    for (size_t i : moved) rest.insert(std::upper_bound(rest.begin(), rest.end(), keyOf(segs[i])), keyOf(segs[i]));
    for (size_t i : moved) {
      const Key k = keyOf(pathEdit_.peLineSegsPrev_[i]);
      const auto at = std::lower_bound(rest.begin(), rest.end(), k);
      if (at == rest.end() || k < *at) {
        kept = restKnown = false;
        break;
      }
      rest.erase(at);
    }
  } else if (kept) {
    peBringLineKeysUp(&keyed, &stale, segs);
    kept = std::ranges::includes(keyed, pathEdit_.peLineImageKeys_, {},
                                 [](const auto& e) -> const Key& { return e.first; });
  }
  if (!kept) {
    restKnown = false;
    if (pathEdit_.peLineImage_) ++pathEdit_.peLineImageGen_;
    pathEdit_.peLineImage_ = nullptr;
    pathEdit_.peLineLayer_.reset();
    pathEdit_.peLineImageKeys_.clear();
    // The lines that stayed where they were since the last call (by place,
    // as often as both hold them).
    peBringLineKeysUp(&keyed, &stale, segs);
    std::vector<Key> keys(keyed.size()), prev(pathEdit_.peLineSegsPrev_.size());
    for (size_t i = 0; i < keyed.size(); ++i) keys[i] = keyed[i].first;
    for (size_t i = 0; i < prev.size(); ++i) prev[i] = keyOf(pathEdit_.peLineSegsPrev_[i]);
    std::sort(prev.begin(), prev.end());
    std::vector<Key> stable;
    std::set_intersection(keys.begin(), keys.end(), prev.begin(), prev.end(), std::back_inserter(stable));
    // Worth an image only for many lines, drawn straight onto the frame.
    if (stable.size() >= 256 && canvas->getTotalMatrix().isIdentity() && canvas->isClipRect()) {
      std::vector<std::pair<gfx::Point, gfx::Point>> lines;
      gfx::Rect area;
      for (const Key& k : stable) {
        lines.push_back({{k[0], k[1]}, {k[2], k[3]}});
        area.join(gfx::Rect::LTRB(std::min(k[0], k[2]), std::min(k[1], k[3]), std::max(k[0], k[2]),
                                  std::max(k[1], k[3]))
                      .outset(bs + 2, bs + 2));
      }
      area = area.roundOut();
      pathEdit_.peLineRuns_.clear();
      std::shared_ptr<gfx::Surface> layer =
          area.intersect(view) ? gfx::Surface::MakeRaster(int(area.width()), int(area.height())) : nullptr;
      if (layer) {
        gfx::Canvas* c = layer->getCanvas();
        c->clear(gfx::Color(0));
        c->translate(-area.left, -area.top);
        drawByLevels(c, lines);
        pathEdit_.peLineImage_ = layer->makeImageSnapshot();
        ++pathEdit_.peLineImageGen_;
        // Its set pixels as runs along the rows, in the frame's coordinates.
        const uint32_t* px = layer->pixels();
        const size_t stride = layer->rowBytes() / sizeof(uint32_t);
        const int lw = layer->width(), lh = layer->height();
        for (int y = 0; y < lh; ++y)
          for (int x = 0; x < lw;) {
            if (!px[size_t(y) * stride + size_t(x)]) {
              ++x;
              continue;
            }
            int end = x + 1;
            while (end < lw && px[size_t(y) * stride + size_t(end)]) ++end;
            pathEdit_.peLineRuns_.push_back({uint32_t(y), uint32_t(x), uint32_t(end - x)});
            x = end;
          }
        pathEdit_.peLineLayer_ = std::move(layer);
      }
      if (pathEdit_.peLineImage_) {
        pathEdit_.peLineImageArea_ = area;
        pathEdit_.peLineImageM_ = M;
        pathEdit_.peLineImageView_ = view;
        pathEdit_.peLineImageScale_ = bs;
        pathEdit_.peLineImageKeys_ = std::move(stable);
        kept = pathEdit_.peLineImage_ != nullptr;
      }
    }
  }
  // This call's lines for the next: only the moved ones change while the
  // sorted list was not made afresh.
  if (!resort && pathEdit_.peLineSegsPrev_.size() == segs.size())
    for (size_t i : moved) pathEdit_.peLineSegsPrev_[i] = segs[i];
  else
    pathEdit_.peLineSegsPrev_ = segs;
  pathEdit_.peLineSegsPrevTok_ = of.tok;
  if (!kept) {
    pathEdit_.peLineRestValid_ = false;
    return segs;
  }
  gfx::Surface* frame = frame_.cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  // The whole view, or a rectangle of whole pixels of it while a kept
  // frame is drawn again in parts.
  const gfx::Rect clip = canvas->getDeviceClipBounds();
  const bool clipWhole =
      clip == view || (pathEdit_.peChromeRowsDrawing_ && view.contains(clip) && clip.left == std::floor(clip.left) &&
                       clip.top == std::floor(clip.top) && clip.right == std::floor(clip.right) &&
                       clip.bottom == std::floor(clip.bottom));
  if (pathEdit_.peLineLayerByRuns && pathEdit_.peLineLayer_ && frame && canvas == frame->getCanvas() &&
      frame->width() == w && frame->height() == h && canvas->getTotalMatrix().isIdentity() && canvas->isClipRect() &&
      clipWhole && view.contains(pathEdit_.peLineImageArea_)) {
    // The image laid source-over pixel by pixel where it is set, with the
    // arithmetic of laying it whole (each channel plus the frame's times one
    // less the image's alpha, rounded, at most 255).
    uint32_t* dst = frame->pixels();
    const uint32_t* src = pathEdit_.peLineLayer_->pixels();
    const size_t dstStride = frame->rowBytes() / sizeof(uint32_t),
                 srcStride = pathEdit_.peLineLayer_->rowBytes() / sizeof(uint32_t);
    const size_t x0 = size_t(pathEdit_.peLineImageArea_.left), y0 = size_t(pathEdit_.peLineImageArea_.top);
    // The clip in the layer's pixels (its runs go row by row).
    const int64_t cl = int64_t(clip.left) - int64_t(x0), cr = int64_t(clip.right) - int64_t(x0);
    const int64_t ct = int64_t(clip.top) - int64_t(y0), cb = int64_t(clip.bottom) - int64_t(y0);
    auto run = std::lower_bound(pathEdit_.peLineRuns_.begin(), pathEdit_.peLineRuns_.end(), ct,
                                [](const PEGripLayer::Run& r, int64_t y) { return int64_t(r.y) < y; });
    for (; run != pathEdit_.peLineRuns_.end() && int64_t(run->y) < cb; ++run) {
      const PEGripLayer::Run& r = *run;
      const int64_t a = std::max(int64_t(r.x), cl), b = std::min(int64_t(r.x) + int64_t(r.n), cr);
      if (a >= b) continue;
      vxm_lay_over(src + r.y * srcStride + size_t(a), dst + (y0 + r.y) * dstStride + x0 + size_t(a), size_t(b - a), 0x80);
    }
  } else {
    canvas->drawImage(pathEdit_.peLineImage_, pathEdit_.peLineImageArea_.left, pathEdit_.peLineImageArea_.top);
  }
  pathEdit_.peKeptLines_ = pathEdit_.peLineImageKeys_.size();
  // The lines the image does not hold (as many of each as there are more),
  // in the order of their places.
  if (!restKnown) {
    peBringLineKeysUp(&keyed, &stale, segs);
    rest.clear();
    size_t j = 0;
    for (const auto& [k, i] : keyed) {
      while (j < pathEdit_.peLineImageKeys_.size() && pathEdit_.peLineImageKeys_[j] < k) ++j;
      if (j < pathEdit_.peLineImageKeys_.size() && pathEdit_.peLineImageKeys_[j] == k)
        ++j;
      else
        rest.push_back(k);
    }
  }
  pathEdit_.peLineRestValid_ = true;
  pathEdit_.peLineRestImage_ = pathEdit_.peLineImageGen_;
  std::vector<std::pair<gfx::Point, gfx::Point>> lines;
  lines.reserve(rest.size());
  for (const Key& k : rest) lines.push_back({{k[0], k[1]}, {k[2], k[3]}});
  return lines;
}

void VXMSkiaView::drawSwatchDropTarget(gfx::Canvas* canvas) {
  if (!swatchDrop_.shown() || !scene_) return;
  const svgscene::Rect b = worldBBoxForNode(swatchDrop_.node());
  if (b.empty()) return;
  const gfx::Matrix M = cameraMatrix();
  svgscene::Rect d;
  for (double x : {b.xmin, b.xmax})
    for (double y : {b.ymin, b.ymax}) {
      const gfx::Point p = M.mapPoint({x, y});
      d.add_point(p.x, p.y);
    }
  const double bs = backingScale();
  canvas->drawRect(gfx::Rect::LTRB(d.xmin - 2 * bs, d.ymin - 2 * bs, d.xmax + 2 * bs, d.ymax + 2 * bs),
                   pathEditStroke(2 * bs, true));
}

// ---- Press, drag and release while a path is edited ---------------------------

void VXMSkiaView::pathEditPress(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
  const bool direct = activeTool == "directselect";
  peDownAlt = peDownPlainAnchor = false;
  peDownAnchorSeg = -1;
  if (peMoveGripHitAtView(v)) {
    peMoveAll = true;
    peMoveAllStart = w;
    peMoveAllDelta = {0, 0};
    return;
  }
  auto anchorPress = [&](int seg) {
    peDownAlt = alt;
    peDownAnchorSeg = seg;
    peDownPlainAnchor = !alt && !shift;
    peAnchorPressSelect(seg, shift);
    renderNow();
  };
  auto arm = [&](int seg, bool ctrl, int num) {
    peDragging = true;
    peDragSeg = seg;
    peDragCtrl = ctrl;
    peDragCtrlNum = num;
    const svgscene::Point l = peInv.apply({w.x, w.y});
    peDownLocal = {l.x, l.y};
    peDragDx = peDragDy = 0;
    peDraft = peRaw;
    pathEdit_.peDraftTouch_.valid = false;
  };
  int seg = -1, num = 0;
  bool ctrl = false;
  const bool gripHit = peGripHitAtView(v, &seg, &ctrl, &num);
  // Direct selection with Option converts the anchor under the pointer
  // (a handle keeps its own drag).
  if (direct && alt && !(gripHit && ctrl) && penConvertAnchorPressAtView(v, w)) return;
  if (gripHit) {
    arm(seg, ctrl, num);
    if (ctrl) {
      peSelected = {seg};
      peSymmetric = vxm_pe_symmetric_handles(peRaw, seg, num);
      peLinked = false;
      renderNow();
    } else {
      anchorPress(seg);
    }
    return;
  }
  uint64_t other = 0;
  if (peCompanionAnchorHitAtView(v, &other, &seg) && pePromoteCompanionNode(other)) {
    arm(seg, false, 0);
    anchorPress(seg);
    return;
  }
  if (hit_) {
    // A single click on the edited path's outline adds an anchor there.
    uint64_t picked = 0;
    int pickSeg = 0;
    double pickT = 0;
    gfx::Point cut;
    if (pointer_.clickCount_ == 1 && direct && !shift && !alt && isSkiaMaster() && pathEditNode &&
        scissorPickAt(w, &picked, &pickSeg, &pickT, &cut) && picked == pathEditNode) {
      addNodeAtWorld(w);
      renderNow();
      return;
    }
    const svgscene::HitResult r = hit_->hit_test({w.x, w.y}, pathEditLeafQuery(cameraMatrix().a));
    const uint64_t leaf = r.kind != svgscene::kHitNone ? r.nid : 0;
    if (leaf && leaf == pathEditNode) {
      peSelectAllAnchorsOfNode(leaf, !shift);
      peMoveAll = true;
      peMoveAllStart = w;
      peMoveAllDelta = {0, 0};
      renderNow();
      return;
    }
    if (leaf && direct && shift && !alt && isSkiaMaster()) {
      const uint64_t path = peEditableLeafToPath(leaf);
      if (path && peAddCompanionNode(path) && peSelectAllAnchorsOfNode(path, false)) {
        renderNow();
        return;
      }
    }
    if (leaf && direct && !shift && !alt) {
      if (dsEnterPathEditArmingMoveOnLeaf(leaf, w, v)) return;
      exitPathEdit();
      setToolSelection({leaf});
      captureOrigTransforms();
      pendingMove = true;
      ghostDelta = {0, 0};
      armHoldLiveMove();
      emitSelectionChanged();
      renderNow();
      return;
    }
    if (pointer_.clickCount_ == 2 && leaf) {
      if (peSpineGroup && peBrushGroupOf(leaf) == peSpineGroup) return addNodeAtWorld(w);
      const svgscene::Node* n = scene_->find(leaf);
      if (n && n->tag == svgscene::kTagPath) {
        if (leaf == pathEditNode) return addNodeAtWorld(w);
        return enterPathEditNode(leaf);
      }
    }
  }
  peMarquee = true;
  peMarqStart = peMarqCur = w;
  peMarqBase = shift ? peSelected : std::vector<int>{};
  peMarqCoBase.clear();
  for (const PECompanion& c : peCo) peMarqCoBase.push_back(shift ? c.selected : std::vector<int>{});
  renderNow();
}

bool VXMSkiaView::pathEditDragged(QMouseEvent* e, gfx::Point w) {
  if (!pathEdit) return false;
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (peMoveAll) {
    peMoveAllDelta = peMoveAllSnappedDeltaTo(w, mods);
    setNeedsRender();
    return true;
  }
  if (peDragging) {
    const svgscene::Point l = peInv.apply({w.x, w.y});
    applyPathEditDraft(l.x - peDownLocal.x, l.y - peDownLocal.y, mods & Qt::ShiftModifier, mods & Qt::AltModifier,
                       mods & Qt::ControlModifier);
    return true;
  }
  if (peMarquee) {
    peMarqCur = w;
    updatePathEditMarquee();
    setNeedsRender();
    return true;
  }
  return false;
}

bool VXMSkiaView::pathEditReleased(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  if (!pathEdit) return false;
  if (peMoveAll) {
    finishPathEditMoveAll(w, v, e->modifiers());
    return true;
  }
  if (peDragging) {
    const bool still = std::fabs(peDragDx) < 1e-9 && std::fabs(peDragDy) < 1e-9;
    if (!peDragCtrl && still && peDownAlt && peDownAnchorSeg >= 0) {
      rollbackPreview();
      writeBackPathOpSegs({peDownAnchorSeg}, "convert", 0, 0);
    } else {
      if (!peDragCtrl && still && peDownPlainAnchor && peSelectedPointTotal() > 1) {
        peSelected = {peDownAnchorSeg};
        for (PECompanion& c : peCo) c.selected.clear();
      }
      commitPathEdit();
    }
    peDragging = peDownAlt = peDownPlainAnchor = false;
    peDownAnchorSeg = -1;
    renderNow();
    return true;
  }
  if (peMarquee) {
    peMarquee = false;
    const std::vector<int> kept = peMarqBase;
    peMarqBase.clear();
    peMarqCoBase.clear();
    if (std::fabs(v.x - downView.x) < 3 && std::fabs(v.y - downView.y) < 3) {
      if (!(e->modifiers() & Qt::ShiftModifier)) {
        exitPathEditReselect(false);
        isolationGroup = 0;
      }
      return true;
    }
    if (isSkiaMaster()) {
      svgscene::Rect r;
      r.add_point(peMarqStart.x, peMarqStart.y);
      r.add_point(peMarqCur.x, peMarqCur.y);
      bool added = false;
      for (uint64_t leaf : peEditableLeavesInWorldRect(r)) {
        if (leaf == pathEditNode) continue;
        const uint64_t path = peEditableLeafToPath(leaf);
        if (path && path != pathEditNode && peAddCompanionNode(path)) added = true;
      }
      if (added) peSelectAnchorsInWorldRect(r, true);
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "[ZiveDudid][pathedit] node marquee -> %zu selected over %zu objects",
                  peSelectedPointTotal(), peCo.size() + 1);
    pathEditLog(buf);
    renderNow();
    return true;
  }
  return false;
}

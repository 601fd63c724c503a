// Presses of the selection tools on drawings: what a press grabs (the cage's
// centre, resize grips and rotate rings, guides, objects, groups to enter),
// how Shift, Option and Command change the selection, and when a marquee
// starts. The release (narrowing, Shift toggling, select-behind with Command)
// reads the fields armed here. Path editing, text frames and text-on-path
// brackets take their presses once those tools are on the canvas.
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <unordered_set>
#include <chrono>
#include <cmath>
#include <iterator>
#include <cstdio>

#include "canvas/core/cage_hit.h"
#include "canvas/core/scene_support.h"
#include "canvas/core/tool_ids.h"
#include "canvas/core/text_boxes.h"
#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/paint/gradients.h"
#include "scene/structure/hit_index.h"
#include "scene/structure/layers.h"

namespace {

// In the results, key is the object a click selects and nid the leaf that was met. Queries with
// object clear are used where the leaf itself matters.
svgscene::HitQuery hitQuery(bool object, bool area, double pixelsPerUnit) {
  svgscene::HitQuery q;
  q.use_target = object;
  q.zoom = pixelsPerUnit;
  q.tolerance = 3.0;
  q.strokes = true;
  q.area = area;
  return q;
}

bool contains(const std::vector<uint64_t>& v, uint64_t n) { return std::find(v.begin(), v.end(), n) != v.end(); }

// The child of the group on the way down to the node; 0 when the node is not inside the group.
uint64_t childOfGroupToward(const svgscene::Node& root, uint64_t group, uint64_t node) {
  const svgscene::Node* g = group ? root.find(group) : nullptr;
  if (!g || !node) return 0;
  // With group 5 holding group 6 holding leaf 9, the call for 5 and 9 gives 6, and the call for 5
  // and 6 also gives 6. The group itself is not its own child, so 5 and 5 give 0.
  for (const svgscene::Node& c : g->children)
    if (c.nid == node || c.find(node)) return c.nid;
  return 0;
}

}  // namespace

// Keeps the view's list and the scene's selection equal. It neither signals nor repaints; callers
// do that once their other state is set.
void VXMSkiaView::setToolSelection(std::vector<uint64_t> nids) {
  selection_ = std::move(nids);
  if (scene_) scene_->set_selection(selection_);
}

// Must run after the selection is set, because the commits start from these texts. An object
// without a transform is kept with an empty string, and one missing from the scene is skipped, so
// the list can be shorter than the selection.
void VXMSkiaView::captureOrigTransforms() {
  origTransforms.clear();
  if (!scene_) return;
  for (uint64_t nid : selection_) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n) continue;
    const svgscene::Attr* t = n->find_attr("transform");
    origTransforms.emplace_back(nid, t ? t->value : std::string());
  }
}

bool VXMSkiaView::selCageGripsVisible() const {
  // A creation tool shows the cage of what it made (not while it draws the next).
  return scene_ && !selection_.empty() && !display_.bboxHidden_ && !creationGestureActive() && !toolIsDirectSelect() &&
         !toolIsScissor();
}

bool VXMSkiaView::creationGestureActive() const { return toolIsCreation() && (creating || lineArmed); }

// Boxes and transforms are taken before the drag changes anything, so each move is computed from
// the start state and errors do not add up.
bool VXMSkiaView::beginCageGripGestureAtView(VXMViewPoint v) {
  std::string dir;
  const int grip = gripHitAtView(v, &dir);
  if (!grip) return false;
  gestureBaseBox = selectionWorldBBox();
  gestureBaseInk = selectionWorldInkBBox();
  captureOrigTransforms();
  livePreviewLastT = 0;
  // The value is the hit kind as an integer: 1 is a resize grip, any other nonzero value a rotate
  // ring.
  if (grip == 1) {
    resizing = true;
    resizeDir = dir;
    // A scale of 1 is the no-change state, so a grip pressed and released without a drag leaves no
    // undo step. The zero angle below does the same for a rotation.
    curSx = curSy = 1;
    armHoldLiveResize();
  } else {
    rotating = true;
    rotateDir = dir;
    curAngle = 0;
  }
  return true;
}

int VXMSkiaView::gripHitAtView(VXMViewPoint v, std::string* dir) const {
  if (!scene_ || selection_.empty()) return 0;
  VXMCageBox box;
  if (!vxmCageBoxPixels(selectionCageBoxWorld(), cameraMatrix(), &box)) return 0;
  // The cage box is in device pixels while the pointer is in view points: at a backing scale of 2,
  // (10, 20) is tested as (20, 40).
  const double bs = backingScale();
  const VXMCageHit h = vxmCageGripHit(box, {v.x * bs, v.y * bs}, bs, selection_.size() == 1);
  if (h.kind == VXMCageHitKind::None) return 0;
  // Callers that need only the kind may pass null for the direction.
  if (dir) *dir = h.dir;
  return int(h.kind);
}

bool VXMSkiaView::selCenterGripHitAtView(VXMViewPoint v) const {
  if (!scene_ || selection_.empty()) return false;
  VXMCageBox box;
  if (!vxmCageBoxPixels(selectionCageBoxWorld(), cameraMatrix(), &box)) return false;
  const double bs = backingScale();
  return vxmCageCentreHit(box, {v.x * bs, v.y * bs}, bs);
}

bool VXMSkiaView::selectPressWouldGrabAtWorld(gfx::Point w) const {
  if (!scene_ || !hit_) return false;
  return hit_->hit_test({w.x, w.y}, hitQuery(true, true, cameraMatrix().a)).kind != svgscene::kHitNone ||
         textHitAtWorld(w) || orphanAreaFrameHitAtWorld(w);
}

// Climbs from a node to the child of its titled layer. With svg, titled group 10, group 20 and
// text 30, the text gives 20. The loop stops before the chain's last entry, so a layer asked about
// itself comes back unchanged, as does a node outside any titled layer.
uint64_t VXMSkiaView::selectTargetInLayer(uint64_t nid) const {
  std::vector<const svgscene::Node*> chain;
  if (!scene_ || !svgscene::node_chain(*scene_, nid, chain)) return nid;
  const svgscene::Node* svg = scene_->svg_root();
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const svgscene::Node* layer = chain[i];
    const bool inSvg = svg && std::any_of(svg->children.begin(), svg->children.end(),
                                          [&](const svgscene::Node& c) { return &c == layer; });
    if (inSvg && svgscene::local_name(layer->name) == "g" && svgscene::find_title(*layer)) return chain[i + 1]->nid;
  }
  return nid;
}

// Steps to the object after the anchor in the hit list. With the list 7, 4, 2, anchor 4 gives 2,
// anchor 2 wraps to 7, and an anchor not in the list, such as 0, gives 7. An object met through
// several leaves counts once. The caller signals the change and resets the isolation.
bool VXMSkiaView::cycleSelectBehindAtWorld(gfx::Point w, uint64_t anchor) {
  if (!scene_ || !hit_) return false;
  std::vector<uint64_t> list;
  for (const svgscene::HitResult& r : hit_->hit_test_all({w.x, w.y}, hitQuery(true, false, cameraMatrix().a)))
    if (r.kind != svgscene::kHitNone && !contains(list, r.key)) list.push_back(r.key);
  if (list.empty()) return false;
  auto it = std::find(list.begin(), list.end(), anchor);
  const uint64_t next = it == list.end() || std::next(it) == list.end() ? list.front() : *std::next(it);
  setToolSelection({next});
  captureOrigTransforms();
  return true;
}

void VXMSkiaView::directSelectionPress(QMouseEvent* e, gfx::Point w) {
  const bool shift = e->modifiers() & Qt::ShiftModifier, alt = e->modifiers() & Qt::AltModifier;
  const svgscene::HitResult r = hit_->hit_test({w.x, w.y}, hitQuery(false, false, cameraMatrix().a));
  if (r.kind != svgscene::kHitNone) {
    // A plain press opens the object's anchors.
    if (!shift && !alt && dsEnterPathEditArmingMoveOnLeaf(r.nid, w, viewPoint(*e))) return;
    std::vector<uint64_t> sel = selection_;
    const uint64_t n = r.nid;
    // Shift toggles at once here, whereas selectionPress leaves the removal to the release.
    if (shift) {
      auto it = std::find(sel.begin(), sel.end(), n);
      if (it != sel.end())
        sel.erase(it);
      else
        sel.push_back(n);
    } else if (!contains(sel, n)) {
      // A leaf already selected keeps the whole selection, so a drag can move all of it.
      sel = {n};
    }
    setToolSelection(std::move(sel));
    captureOrigTransforms();
    // Shift may just have removed the last leaf, and an empty selection has nothing to move.
    pendingMove = !selection_.empty();
    ghostDelta = {0, 0};
  } else {
    // The marquee adds to this base: the old selection with Shift, nothing without it.
    marqBase = shift ? selection_ : std::vector<uint64_t>{};
    if (!shift) {
      setToolSelection({});
      isolationGroup = 0;
    }
    marquee = true;
    selChrome_.marqTextBoxesValid_ = false;
    marqStart = marqCur = w;
  }
  emitSelectionChanged();
  renderNow();
}

// The order of the tests is the priority: path editing and direct selection take the press whole,
// then come the cage, the guides, the double click and the select-behind clicks, and last the
// object hit. Each that takes the press returns, so moving one changes what wins where targets
// overlap.
void VXMSkiaView::selectionPress(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  // Qt reports the Command key as ControlModifier on macOS, hence the name.
  const bool shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier, cmd = mods & Qt::ControlModifier;
  const int clicks = pointer_.clickCount_;
  if (pathEdit) return pathEditPress(e, v, w);
  if (activeTool == "directselect") return directSelectionPress(e, w);

  // The cage: centre, resize grips and rotate rings.
  if (clicks == 1 && !vxmToolIsXform(activeTool) && !cmd && !shift && selCageGripsVisible() &&
      selCenterGripHitAtView(v)) {
    // The centre grip moves the selection as it stands, with no hit test, so an object lying over
    // the centre is not picked instead.
    captureOrigTransforms();
    if (!origTransforms.empty()) {
      pendingMove = true;
      ghostDelta = {0, 0};
      armHoldLiveMove();
    }
    return;
  }
  if (beginCageGripGestureAtView(v)) return;
  // Guides: a double click asks for the guide dialog, a press arms a guide drag.
  std::string gid, gkind;
  double gcoord = 0;
  if (guideHitAtView(v, &gid, &gkind, &gcoord)) {
    if (clicks == 2) {
      guides_.cancel();
      if (onNativeGuideDialog) onNativeGuideDialog(gkind, gid, gcoord);
    } else {
      guides_.begin(gid, gkind, gcoord, v);
    }
    return;
  }
  const double ppu = cameraMatrix().a;
  if (clicks == 2) {
    const svgscene::HitResult leafHit = hit_->hit_test({w.x, w.y}, hitQuery(false, false, ppu));
    const svgscene::HitResult objHit = hit_->hit_test({w.x, w.y}, hitQuery(true, false, ppu));
    if (leafHit.kind != svgscene::kHitNone) {
      const uint64_t l = leafHit.nid;
      // The level to enter: the object hit or, inside an isolated group, that group's child
      // towards the leaf. With group 10 holding group 20 holding leaf 30, isolating 10 makes the
      // next double click enter 20, and the one after finds 30 itself and goes on to the editors
      // below.
      uint64_t g = objHit.kind != svgscene::kHitNone ? objHit.key : l;
      if (const uint64_t child = childOfGroupToward(scene_->root(), isolationGroup, l)) g = child;
      if (g != l) {
        isolationGroup = g;
        setToolSelection({g});
        captureOrigTransforms();
        pendingMove = true;
        ghostDelta = {0, 0};
        armHoldLiveMove();
        emitSelectionChanged();
        renderNow();
        return;
      }
      // Tested before the anchors, so a leaf with a gradient fill opens the gradient editor rather
      // than path editing. If neither applies, the double click goes on as an ordinary press.
      if (svgscene::get_gradient(*scene_, l, svgscene::PaintTarget::Fill).found) {
        setToolSelection({l});
        emitSelectionChanged();
        renderNow();
        if (onEditorAction) onEditorAction("open:gradient");
        return;
      }
      // A path, or a shape of a drawing turned into one, opens for anchor editing.
      if (const uint64_t path = peEditableLeafToPath(l)) return enterPathEditNode(path);
    }
  }
  // Option with Shift cycles at the press. It returns even when nothing lies under the point, so
  // this click starts neither a move nor a marquee.
  if (clicks == 1 && alt && shift) {
    if (cycleSelectBehindAtWorld(w, selection_.empty() ? 0 : selection_.front())) {
      isolationGroup = 0;
      pendingMove = false;
      emitSelectionChanged();
      renderNow();
    }
    return;
  }
  if (clicks == 1 && cmd && !alt && !shift) {
    // Command is only armed here, since the press may still become a drag. The first selected
    // object is saved now because the code below may replace the selection, and the release cycles
    // from what was selected before.
    sbMetaArmed = true;
    sbMetaPrev = selection_.empty() ? 0 : selection_.front();
  }

  const auto t0 = std::chrono::steady_clock::now();
  const svgscene::HitResult hit = hit_->hit_test({w.x, w.y}, hitQuery(true, true, ppu));
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  // Each click's timing is a debugging aid: dropped unless the log keeps debug lines.
  if (tolvendi::ALog.logLevel() == tolvendi::tlog_level::debug) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "[ZiveDudid] hit_test %.1f us -> %s node=%llu kind=%s", us,
                  hit.kind != svgscene::kHitNone ? "HIT" : "miss", (unsigned long long)hit.key,
                  svgscene::hit_kind_name(hit.kind));
    tolvendi::ALog.xdebug(buf);
  }
  // A text (or an orphan area frame) under the point may win over the object.
  auto insideIsolation = [&](uint64_t n) {
    // Without isolation everything passes. With it, a node must lie below the isolated group; the
    // group itself does not count.
    return !isolationGroup || (n != isolationGroup && childOfGroupToward(scene_->root(), isolationGroup, n));
  };
  uint64_t x = textHitAtWorld(w);
  if (x && !insideIsolation(x)) x = 0;
  // A text wins over nothing or over a bare area hit, but over other hits only if it is painted
  // above them.
  if (x && hit.kind != svgscene::kHitNone && hit.kind != svgscene::kHitArea &&
      !vxm_paints_above(scene_->root(), x, hit.nid))
    x = 0;
  if (!x && hit.kind == svgscene::kHitNone) {
    // Orphan area frames are a last resort, looked for when neither a text nor an object was met.
    x = orphanAreaFrameHitAtWorld(w);
    if (x && !insideIsolation(x)) x = 0;
  }
  if (x || hit.kind != svgscene::kHitNone) {
    // Inside an isolated group the text itself is taken; outside one it is raised to the child of
    // its titled layer.
    uint64_t m = x ? (isolationGroup ? x : selectTargetInLayer(x)) : hit.key;
    if (!x && isolationGroup) {
      // The object query answers with a whole object, so the leaf is looked up and raised to the
      // isolated group's child. A hit outside the group ends the isolation and keeps the object
      // found first.
      const svgscene::HitResult leaf = hit_->hit_test({w.x, w.y}, hitQuery(false, true, ppu));
      if (const uint64_t child = childOfGroupToward(scene_->root(), isolationGroup, leaf.nid))
        m = child;
      else
        isolationGroup = 0;
    }
    std::vector<uint64_t> sel = selection_;
    if (!shift) {
      if (!contains(sel, m))
        sel = {m};
      else if (sel.size() > 1)
        narrowOnUp = m;
    } else {
      if (!contains(sel, m))
        sel.push_back(m);
      else
        shiftToggleOnUp = m;
    }
    setToolSelection(std::move(sel));
    // Taken after the selection is final, so an object added by this press has its start transform
    // too.
    captureOrigTransforms();
    pendingMove = !selection_.empty();
    ghostDelta = {0, 0};
    armHoldLiveMove();
  } else {
    marqBase = shift ? selection_ : std::vector<uint64_t>{};
    if (!shift) setToolSelection({});
    // A press on empty canvas leaves the isolated group even with Shift, which keeps the
    // selection.
    isolationGroup = 0;
    marquee = true;
    selChrome_.marqTextBoxesValid_ = false;
    marqStart = marqCur = w;
  }
  emitSelectionChanged();
  renderNow();
}

void VXMSkiaView::selectionMarqueeDragged(VXMViewPoint v, gfx::Point w) {
  marqCur = w;
  // Under 3 view points of travel the press still counts as a click, whatever the zoom. Dragging
  // back inside that distance restores the base selection.
  if (std::hypot(v.x - downView.x, v.y - downView.y) < 3) {
    if (selection_ != marqBase) setToolSelection(marqBase);
    setNeedsRender();
    return;
  }
  // Growing an empty rectangle by both corners orders them, so dragging up or left works the same.
  svgscene::Rect r;
  r.add_point(marqStart.x, marqStart.y);
  r.add_point(marqCur.x, marqCur.y);
  // What the marquee meets: the paint of each object, not its box.
  svgscene::HitQuery q = hitQuery(true, false, 1);
  q.shapes = true;
  std::vector<uint64_t> found = hit_->hit_test_rect(r, q);
  // The texts' boxes hold for the whole marquee: measured at its first move.
  if (!selChrome_.marqTextBoxesValid_ || selChrome_.marqTextBoxesChanges_ != sceneChangeCount()) {
    selChrome_.marqTextBoxes_ = scene_ ? vxm_text_world_boxes_shown(scene_->root(), textMeasureEngine())
                                       : std::vector<std::pair<uint64_t, svgscene::Rect>>{};
    // Stored with the boxes, so a scene change in the middle of the marquee has them measured
    // again.
    selChrome_.marqTextBoxesChanges_ = sceneChangeCount();
    selChrome_.marqTextBoxesValid_ = true;
  }
  vxm_append_boxes_in_rect(selChrome_.marqTextBoxes_, r, found);
  // Rebuilt from the base on each move, so objects the rectangle no longer meets drop out. The set
  // skips repeats while the list keeps its order: base 3 and found 5, 3 give 3, 5.
  std::vector<uint64_t> sel = marqBase;
  std::unordered_set<uint64_t> in(sel.begin(), sel.end());
  for (uint64_t id : found)
    if (in.insert(id).second) sel.push_back(id);
  setToolSelection(std::move(sel));
  setNeedsRender();
}

void VXMSkiaView::selectionRelease(QMouseEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (marquee) {
    marquee = false;
    // The moves changed the selection without signalling, so listeners learn the result here.
    emitSelectionChanged();
    setNeedsRender();
  }
  bool redraw = false;
  if (pendingMove && dragMoved) {
    // The release decides whether copies are made: the frame kept shows them.
    moveDuplicating = e->modifiers() & Qt::AltModifier;
    keepLiveFrameForCommit();
    if (e->modifiers() & Qt::AltModifier)
      commitDuplicateMove();
    else
      commitMove();
    finishGhostFrameForCommit();
    endLiveInfo();
    redraw = true;  // once the drag's ghost and live pictures are gone
  } else if (pendingMove) {
    bool changed = false;
    // Command must still be held at the release; otherwise the plain click rules below apply. The
    // point of the press is used, not that of the release.
    if (sbMetaArmed && (e->modifiers() & Qt::ControlModifier)) {
      if (cycleSelectBehindAtWorld(downWorld, sbMetaPrev)) {
        isolationGroup = 0;
        changed = true;
      }
    } else if (!shift && narrowOnUp) {
      setToolSelection({narrowOnUp});
      changed = true;
    } else if (shift && shiftToggleOnUp) {
      std::vector<uint64_t> sel = selection_;
      sel.erase(std::remove(sel.begin(), sel.end(), shiftToggleOnUp), sel.end());
      setToolSelection(std::move(sel));
      changed = true;
    }
    if (changed) {
      emitSelectionChanged();
      renderNow();
    }
  }
  // Every release clears what the press armed, whichever branch ran. A leftover narrowing or
  // toggle would act on the next click.
  pendingMove = dragMoved = moveDuplicating = false;
  ghostDelta = {0, 0};
  holdLiveArmed = false;
  clearMovePreviewPictures();
  clearMoveSnapping();
  sbMetaArmed = false;
  sbMetaPrev = narrowOnUp = shiftToggleOnUp = 0;
  resizing = rotating = false;
  guides_.stopDragging();
  if (redraw) renderNow();
}

// ---- Marching ants --------------------------------------------------------------

bool VXMSkiaView::antsActive() const {
  return marquee || zoomMarquee || peMarquee || measureActive || measureHasLine || (pdfAnnotDrag && pdfAnnotMoved);
}

// The fraction of twice the time runs through two cycles per unit of the clock. At time 10.3, with
// a cycle of 8 and a backing scale of 2, the fraction of 20.6 is 0.6 and the phase 9.6. A test
// time of zero or more replaces the clock.
float VXMSkiaView::antsPhaseForCycle(double cycle) const {
  const double t = 2 * (selChrome_.antsTimeForTests >= 0 ? selChrome_.antsTimeForTests : now());
  return float(backingScale() * cycle * (t - std::floor(t)));
}

// Can be called at any time: it creates the timer when ants appear, does nothing while one runs,
// and removes it when they are gone.
void VXMSkiaView::updateAntsTimer() {
  if (antsActive()) {
    if (selChrome_.antsTimer_) return;
    selChrome_.antsTimer_ = new QTimer(this);
    selChrome_.antsTimer_->setTimerType(Qt::PreciseTimer);
    // Integer division makes this 33 milliseconds.
    selChrome_.antsTimer_->setInterval(1000 / 30);
    // The tick reaches the view only through its lifetime token.
    connect(selChrome_.antsTimer_, &QTimer::timeout, selChrome_.antsTimer_, [life = std::weak_ptr<VXMViewLife>(life_)] {
      const auto l = life.lock();
      VXMSkiaView* view = l ? l->view : nullptr;
      if (!view) return;
      if (view->antsActive())
        view->setNeedsRender();
      else
        view->updateAntsTimer();
    });
    selChrome_.antsTimer_->start();
  } else if (selChrome_.antsTimer_) {
    selChrome_.antsTimer_->stop();
    // This can run inside the timer's own timeout, where deleting it directly would destroy the
    // sender during its signal. The pointer is cleared at once so that a new marquee makes a new
    // timer.
    selChrome_.antsTimer_->deleteLater();
    selChrome_.antsTimer_ = nullptr;
  }
}

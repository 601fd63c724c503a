// Thread ports of the selected area texts and thread loading: the port
// cache (rebuilt when the document picture, the scene or the selection
// changed), the in and out ports on screen, the out-port hit, and the mode in
// which the next press links the overflowing box to another area box or a
// drag draws a new box that continues its thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "canvas/core/scene_support.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/path.h"
#include "models/vector/skia_model.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/text/area_attrs.h"
#include "scene/text/area_layout.h"
#include "scene/text/text_editor.h"

namespace {

bool text_threads_is_area_text(const svgscene::Node* n) {
  if (!n || !n->is_element() || n->name != "text" || !n->has_attr("data-vxm-area")) return false;
  const svgscene::AreaFrame f = svgscene::area_frame_of(n);
  return f.w > 0 && f.h > 0;
}

uint64_t text_threads_by_attr(const svgscene::Node& root, const char* attr, const std::string& value) {
  std::vector<const svgscene::Node*> stack{&root};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->attr(attr) == value) return n->nid;
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return 0;
}

// The tools under which the ports of selected area texts show and take presses.
bool text_threads_tool_shows_ports(const std::string& t) {
  return t.empty() || t == "select" || t == "multiselect" || t == "directselect" || t == "areatext" || t == "text";
}

}  // namespace

void VXMSkiaView::refreshAreaPortCache() {
  if (!scene_) return;
  const std::vector<uint64_t>& sel = scene_->selection();
  if (textTools_.portsValid && textTools_.portsEpoch == docPic_.epoch &&
      textTools_.portsChanges == sceneChangeCount() && textTools_.portsSel == sel)
    return;
  areaPorts_.clear();
  const svgscene::Node& root = scene_->root();
  // Each id once (a set: a Select All lists thousands).
  std::unordered_set<uint64_t> seen;
  seen.reserve(sel.size());
  for (uint64_t id : sel) {
    if (!seen.insert(id).second) continue;
    const svgscene::Node* n = scene_->find(id);
    if (!n || !n->is_element()) continue;
    if (n->name != "text") {
      // A frame shape stands for its text; a page-layout frame for its story.
      std::string partner = n->attr("data-vxm-area-text");
      if (!partner.empty()) {
        if (partner[0] == '#') partner.erase(0, 1);
        n = scene_->find(text_threads_by_attr(root, "id", partner));
      } else if (pdfModel() == nullptr && !isSkiaMaster() && n->attr("data-vxm-nid").rfind("idml:", 0) == 0) {
        n = scene_->find(text_threads_by_attr(root, "data-vxm-nid", "idmlaux:text:" + n->attr("data-vxm-nid").substr(5)));
      } else {
        n = nullptr;
      }
    }
    if (!n || n->name != "text" || !n->has_attr("data-vxm-area")) continue;
    VXMAreaPort port;
    port.nid = n->nid;
    port.hasNext = vxm_thread_next_id(root, *n) != 0;
    port.hasPrev = vxm_thread_prev_id(root, n->nid) != 0;
    if (n->has_attr("data-idml-story")) {
      port.overflow = n->attr("data-idml-overset") == "true";
    } else if (!port.hasNext) {
      svgscene::TextEditor ed(scene_, n->nid);
      if (!ed.isArea()) continue;
      installAreaMeasures(ed);
      port.overflow = ed.areaOverflows();
    }
    if (port.overflow || port.hasNext || port.hasPrev) areaPorts_.push_back(port);
  }
  textTools_.portsSel = sel;
  textTools_.portsEpoch = docPic_.epoch;
  textTools_.portsChanges = sceneChangeCount();
  textTools_.portsValid = true;
}

bool VXMSkiaView::areaPortPoints(const VXMAreaPort& port, const gfx::Matrix& M, gfx::Point* in, gfx::Point* out) const {
  const svgscene::Node* el = scene_ ? scene_->find(port.nid) : nullptr;
  if (!el) return false;
  const svgscene::AreaFrame f = svgscene::area_frame_of(el);
  if (!el->has_attr("data-vxm-area") || !(f.w > 0) || !(f.h > 0)) return false;
  const svgscene::Mat3 world = svgscene::world_transform(*scene_, port.nid);
  const svgscene::Point wi = world.apply(f.x, f.y), wo = world.apply(f.x + f.w, f.y + f.h);
  *in = M.mapPoint({wi.x, wi.y});
  *out = M.mapPoint({wo.x, wo.y});
  return true;
}

void VXMSkiaView::drawAreaOverflowChrome(gfx::Canvas* canvas, const gfx::Matrix& M) {
  // The box a thread-load drag draws is the creation preview's.
  if (!scene_ || scene_->selection().empty() || dragMoved || gestureGhost) return;
  if (!text_threads_tool_shows_ports(activeTool)) return;
  refreshAreaPortCache();
  for (const VXMAreaPort& p : areaPorts_) {
    if (textEdit && textEditNode() == p.nid) continue;
    gfx::Point in, out;
    if (!areaPortPoints(p, M, &in, &out)) continue;
    if (p.hasNext) drawAreaLinkPort(canvas, out, true);
    else if (p.overflow) drawAreaOverflowSquare(canvas, out);
    if (p.hasPrev || p.hasNext) drawAreaLinkPort(canvas, in, p.hasPrev);
  }
}

uint64_t VXMSkiaView::areaOutPortHitAtView(VXMViewPoint v) {
  if (!scene_ || scene_->selection().empty() || textEdit || pathEdit) return 0;
  refreshAreaPortCache();
  const double bs = backingScale() > 0 ? backingScale() : 1;
  const gfx::Matrix M = cameraMatrix();
  for (const VXMAreaPort& p : areaPorts_) {
    if (!p.overflow || p.hasNext) continue;
    gfx::Point in, out;
    if (!areaPortPoints(p, M, &in, &out)) continue;
    if (std::fabs(out.x / bs - v.x) <= 7 && std::fabs(out.y / bs - v.y) <= 7) return p.nid;
  }
  return 0;
}

void VXMSkiaView::enterThreadLoadFrom(uint64_t nid) {
  threadLoadFrom = nid;
  threadLoadDrag = textTools_.threadLoadMoved = false;
  vxmApplyCursorNow();
  renderNow();
}

void VXMSkiaView::exitThreadLoadMode() {
  if (!threadLoadFrom && !threadLoadDrag) return;
  threadLoadFrom = 0;
  threadLoadDrag = textTools_.threadLoadMoved = false;
  vxmApplyCursorNow();
  renderNow();
}

uint64_t VXMSkiaView::areaBoxAtWorld(gfx::Point w) const {
  if (!scene_) return 0;
  uint64_t found = 0;  // the last in document order: drawn on top
  std::vector<const svgscene::Node*> stack{&scene_->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (text_threads_is_area_text(n)) {
      // A transform that cannot be inverted counts as none.
      svgscene::Mat3 inv;
      if (!svgscene::world_transform(*scene_, n->nid).invert(inv)) inv = svgscene::Mat3();
      const svgscene::Point l = inv.apply(w.x, w.y);
      const svgscene::AreaFrame f = svgscene::area_frame_of(n);
      if (l.x >= f.x && l.x <= f.x + f.w && l.y >= f.y && l.y <= f.y + f.h) found = n->nid;
    }
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return found;
}

// After a link or a new box: the view takes the scene's selection, and the
// picture and the ports are made again.
void VXMSkiaView::afterThreadLinked() {
  selection_ = scene_->selection();
  dropDocument();
  textTools_.portsValid = false;
  fireMasterCommit();
  emitSelectionChanged();
}

bool VXMSkiaView::threadLoadPressAtWorld(gfx::Point w, VXMViewPoint v) {
  if (!threadLoadFrom || !scene_) return false;
  const svgscene::Node* src = scene_->find(threadLoadFrom);
  if (!src || src->name != "text" || !src->has_attr("data-vxm-area")) {
    exitThreadLoadMode();
    return false;
  }
  const uint64_t target = areaBoxAtWorld(w);
  if (!target || target == threadLoadFrom) {
    threadLoadDrag = true;
    textTools_.threadLoadMoved = false;
    textTools_.threadLoadStart = textTools_.threadLoadCur = w;
    downView = v;
    return true;
  }
  auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get());
  const std::string from = src->attr("data-vxm-nid"), to = scene_->find(target)->attr("data-vxm-nid");
  if (model && isSkiaMaster() && !from.empty() && !to.empty() && model->masterThreadLinkFromNid(from, to))
    afterThreadLinked();
  exitThreadLoadMode();
  return true;
}

void VXMSkiaView::threadLoadCommitFrom(gfx::Point a, gfx::Point b) {
  auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get());
  if (!threadLoadFrom || !scene_ || !model || !isSkiaMaster()) return;
  const svgscene::Node* src = scene_->find(threadLoadFrom);
  // The new box goes in beside the source, which can move the source's node:
  // keep its nid, not the node.
  const std::string srcNid = src ? src->attr("data-vxm-nid") : std::string();
  if (srcNid.empty()) return;
  const double x = std::min(a.x, b.x), y = std::min(a.y, b.y), w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
  if (!(w >= 1) || !(h >= 1)) return;
  const VXMOptString made = model->masterThreadNewAreaBoxFromNid(srcNid, x, y, w, h);
  if (!made || made->empty()) return;
  char line[160];
  std::snprintf(line, sizeof line, "[ZiveDudid] thread new box %.1fx%.1f from nid=%s", w, h,
                srcNid.c_str());
  tolvendi::ALog.log_info(line);
  afterThreadLinked();
  renderNow();
}

// The press, drag and release of thread loading, ahead of the text tools.
bool VXMSkiaView::threadPortPressAtWorld(VXMViewPoint v, gfx::Point w) {
  if (threadLoadFrom) {
    if (proxyMasterModel_) return idmlThreadLoadPressAtWorld(w);
    if (isSkiaMaster() && threadLoadPressAtWorld(w, v)) return true;
    return false;
  }
  if (!text_threads_tool_shows_ports(activeTool)) return false;
  if (const uint64_t port = areaOutPortHitAtView(v)) {
    enterThreadLoadFrom(port);
    return true;
  }
  return false;
}

bool VXMSkiaView::threadPortDragAtWorld(VXMViewPoint v, gfx::Point w) {
  if (!threadLoadDrag) return false;
  if (std::fabs(v.x - downView.x) >= 3 || std::fabs(v.y - downView.y) >= 3) textTools_.threadLoadMoved = true;
  textTools_.threadLoadCur = w;
  setNeedsRender();
  return true;
}

bool VXMSkiaView::threadPortReleaseAtWorld() {
  if (!threadLoadDrag) return false;
  gfx::Point end = textTools_.threadLoadCur;
  if (!textTools_.threadLoadMoved) {
    // A click: a box of the source's own size at the press point.
    const svgscene::Node* src = scene_ ? scene_->find(threadLoadFrom) : nullptr;
    const svgscene::AreaFrame f = src ? svgscene::area_frame_of(src) : svgscene::AreaFrame{};
    end = {textTools_.threadLoadStart.x + f.w, textTools_.threadLoadStart.y + f.h};
  }
  threadLoadCommitFrom(textTools_.threadLoadStart, end);
  exitThreadLoadMode();
  return true;
}

bool VXMSkiaView::idmlThreadLoadPressAtWorld(gfx::Point w) {
  if (!threadLoadFrom || !scene_) return false;
  const svgscene::Node* src = scene_->find(threadLoadFrom);
  if (!src) {
    exitThreadLoadMode();
    return false;
  }
  const std::string from = src->attr("data-idml-self");
  std::string to;
  const uint64_t target = areaBoxAtWorld(w);
  if (target && target != threadLoadFrom)
    if (const svgscene::Node* t = scene_->find(target)) to = t->attr("data-idml-self");
  exitThreadLoadMode();
  if (!from.empty() && from != to && onNativeThreadFrames) onNativeThreadFrames(from, to);
  return true;
}

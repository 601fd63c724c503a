// Text frames of page-layout documents (shown through a proxy model; their
// frames are paths marked data-idml-kind="TextFrame" and their text carries
// the nid "idmlaux:text:" + the frame's data-idml-self): a text-tool click
// inside a frame enters its text (the frame painted on top wins), a drag or a
// click elsewhere asks the controller for a new frame, and a frame the
// controller made is entered as soon as its text reaches the scene.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"

namespace {

constexpr const char* kTextFramesTextPrefix = "idmlaux:text:";

uint64_t text_frames_by_nid_text(const svgscene::Node& root, const std::string& nid) {
  std::vector<const svgscene::Node*> stack{&root};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->attr("data-vxm-nid") == nid) return n->nid;
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return 0;
}

}  // namespace

void VXMSkiaView::textToolCreateIdmlFrameFrom(gfx::Point a, gfx::Point b) {
  const double w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
  if (!(w > 0) || !(h > 0) || !onNativeCreateTextFrame) return;
  const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  char line[128];
  std::snprintf(line, sizeof line, "[ZiveDudid][create] textframe x=%.2f y=%.2f w=%.2f h=%.2f", x, y, w, h);
  tolvendi::ALog.log_info(line);
  onNativeCreateTextFrame(x, y, w, h);
}

void VXMSkiaView::enterIdmlTextSessionForFrameSelf(const std::string& self) {
  if (self.empty() || !proxyMasterModel_ || textEdit || pathEdit) return;
  textTools_.pendingIdmlTextFrameSelf = self;
  platform::MainQueue::shared().post([life = std::weak_ptr<VXMViewLife>(life_)] {
    if (auto l = life.lock(); l && l->view) l->view->vxm_tryEnterPendingIdmlTextFrame();
  });
}

bool VXMSkiaView::vxm_tryEnterPendingIdmlTextFrame() {
  if (textTools_.pendingIdmlTextFrameSelf.empty() || !scene_) return false;
  // Editing something else first forgets the frame.
  if (textEdit || pathEdit) {
    textTools_.pendingIdmlTextFrameSelf.clear();
    return false;
  }
  const uint64_t text =
      text_frames_by_nid_text(scene_->root(), kTextFramesTextPrefix + textTools_.pendingIdmlTextFrameSelf);
  if (!text) return false;  // not there yet: the next scene change tries again
  textTools_.pendingIdmlTextFrameSelf.clear();
  enterTextEditNode(text, {0, 0}, false);
  if (textEdit && te_) {
    te_->showCaret();
    renderNow();
  }
  return textEdit;
}

bool VXMSkiaView::enterIdmlTextFrameIfClickInside(gfx::Point w) {
  if (!scene_ || !proxyMasterModel_ || textEdit || pathEdit) return false;
  std::string self;  // the last frame in document order holding the point: painted on top
  std::vector<const svgscene::Node*> stack{&scene_->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->tag == svgscene::kTagPath && n->attr("data-idml-kind") == "TextFrame" && !n->attr("data-idml-self").empty()) {
      const svgscene::Rect r = worldBBoxForNode(n->nid);
      if (r.xmin <= r.xmax && r.ymin <= r.ymax && w.x >= r.xmin && w.x <= r.xmax && w.y >= r.ymin && w.y <= r.ymax)
        self = n->attr("data-idml-self");
    }
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  if (self.empty()) return false;
  const uint64_t text = text_frames_by_nid_text(scene_->root(), kTextFramesTextPrefix + self);
  if (!text) return false;
  enterTextEditNode(text, w, true);
  if (textEdit && te_) {
    te_->showCaret();
    renderNow();
  }
  return textEdit;
}

// One attribute set on the selection natively, as one undo step; on a view
// mirroring a peer's document the change is also written back, with what
// each written node should then look like, and checked when the mirror's
// text next arrives (the mirror is the source of truth: this only reports).
#include <cstdio>

#include "canvas/core/write_back.h"
#include "canvas/view/skia_view.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_text.h"

namespace {

void log(const std::string& line) { tolvendi::ALog.log_info(line); }

}  // namespace

void VXMSkiaView::applyNativeSetAttr(const std::string& name, const std::string& domValue,
                                     const std::string& jsValue) {
  if (!sceneMode_ || !scene_ || selection_.empty()) return;
  svgscene::Transaction tx = scene_->begin(vxm_attr_undo_label(name));
  for (uint64_t nid : selection_)
    if (scene_->find(nid)) tx.set_attr(nid, name, domValue);
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  documentEdited();
  char buf[512];
  std::snprintf(buf, sizeof buf, "[ZiveDudid] commit '%s' (%s=%s, undo depth now %zu)",
                scene_->history().undo_label().c_str(), name.c_str(), domValue.c_str(),
                size_t(scene_->history().cursor()));
  log(buf);
  if (isSkiaMaster()) {
    fireMasterCommit();
    renderNow();
    return;
  }
  writeBack_.begin({name});
  std::vector<std::string> nids;
  for (uint64_t nid : selection_) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n) continue;
    const std::string& text = n->attr("data-vxm-nid");
    if (text.empty()) {
      std::snprintf(buf, sizeof buf,
                    "[ZiveDudid][write-back] node %llu not seeded (no data-vxm-nid) — set_attr stays LOCAL",
                    (unsigned long long)nid);
      log(buf);
      continue;
    }
    nids.push_back(text);
    writeBack_.expect(text, vxm_attr_signature(*n, writeBack_.attrs()));
  }
  if (onNativeSetAttr && !nids.empty()) {
    writeBack_.markPending();
    std::snprintf(buf, sizeof buf, "[ZiveDudid][write-back] set_attr -> JS: %zu nid(s) %s=%s", nids.size(),
                  name.c_str(), jsValue.c_str());
    log(buf);
    onNativeSetAttr(nids, name, jsValue);
  }
  renderNow();
}

void VXMSkiaView::verifyChecksum() {
  writeBack_.clearPending();
  if (writeBack_.expected().empty()) return;
  const svgscene::Document mirror = svgscene::parse_svg(lastText_);
  const VXMChecksumResult r = vxmVerifySignatures(mirror.root, writeBack_.expected(), writeBack_.attrs());
  for (const std::string& line : r.log) log(line);
  writeBack_.noteResult(r.identical, r.diverged);
}

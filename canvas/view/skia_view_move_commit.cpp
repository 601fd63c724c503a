// The end of a drag of selected objects: one undoable scene transaction.
// commitMove rewrites geometry where it can and prepends a translate where it
// cannot; commitDuplicateMove copies the selection in place and moves the
// copies by their transform; commitCloneSelectionWithLabel is the copy both
// it and the copying transform commits share. Area-text frames travel with
// their text and paths with the text laid on them.
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "canvas/core/transform_text.h"
#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/core/perf_trace.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/attr_batch.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/move.h"
#include "scene/geometry/transform.h"

namespace {

// Commits the end of a selection drag, reading the offset from ghostDelta and the selected nodes
// from origTransforms or selection_. A plain move runs in one transaction, then either fires the
// master commit or sends the nids and the offset to the peer. A duplicating move gives
// commitCloneSelectionWithLabel a function that works out each copy's transform; that method
// copies, inserts and selects the copies, or rolls back when nothing was inserted. Both paths
// leave the new selection in the transaction before committing it.
void logLine(const char* text) { tolvendi::ALog.log_info(text); }

// World matrix of the node's parent, the space in which a translate at the front of the node's own
// transform acts. A node without a parent gets a default Mat3.
svgscene::Mat3 parentWorld(const svgscene::Scene& scene, uint64_t nid) {
  uint64_t parent = 0;
  size_t index = 0;
  if (!vxm_find_parent_and_index(scene.root(), nid, parent, index)) return {};
  return svgscene::world_transform(scene, parent);
}

std::string translateText(svgscene::Point p) {
  return "translate(" + vxm_fmt_num4(p.x) + "," + vxm_fmt_num4(p.y) + ")";
}

}  // namespace

// Moves the dragged nodes and their text partners by ghostDelta, then tells the outside world.
// World offsets go to translate_node, which reports what it moved and what it could not; the
// fallback ones are moved by their transform instead. Without a scene it does nothing.
void VXMSkiaView::commitMove() {
  if (!scene_) return;
  const double dx = ghostDelta.x, dy = ghostDelta.y;
  std::optional<VXMPerfScope> scope(std::in_place, "MOVE transaction");
  svgscene::Transaction tx = scene_->begin("Move");
  const svgscene::Node& root = scene_->root();
  std::vector<std::pair<uint64_t, std::string>> work = origTransforms;
  std::set<uint64_t> listed;
  for (const auto& [nid, t] : work) listed.insert(nid);
  for (const auto& [nid, t] : origTransforms) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n) continue;
    for (const uint64_t partner : {vxm_area_partner(root, *n), vxm_textpath_partner(root, *n)}) {
      // insert reports whether the partner is new, so a text and its frame that are both selected,
      // or share a partner, are still moved once and not twice.
      if (!partner || !listed.insert(partner).second) continue;
      const svgscene::Node* p = scene_->find(partner);
      work.emplace_back(partner, p ? p->attr("transform") : std::string());
    }
  }
  std::vector<uint64_t> moved;
  // The attribute edits of the whole selection are kept as one record.
  std::optional<svgscene::AttrBatch> batch(std::in_place, tx);
  for (const auto& [nid, startTransform] : work) {
    if (!scene_->find(nid)) continue;
    const svgscene::MoveResult r = svgscene::translate_node(scene_->root(), *batch, nid, dx, dy);
    moved.insert(moved.end(), r.moved.begin(), r.moved.end());
    // Only a node of which nothing moved gets the translate on itself. Doing it after part of its
    // geometry had moved would shift that part twice.
    if (r.moved.empty() && !r.fallback.empty()) {
      // The offset is turned from world into parent units because the translate is applied inside
      // the parent: under a parent scaled by 2, a world move of 10 becomes 5.
      const svgscene::Point l = vxmLocalDelta(parentWorld(*scene_, nid), dx, dy);
      // A translate leading the transform (an earlier move's) takes this one.
      batch->set_attr(nid, "transform", svgscene::translate_before(startTransform, l.x, l.y, &vxm_fmt_num4));
    } else {
      // A group whose geometry moved may still hold elements that move only by
      // their transform (clipped, masked, placed frames): they travel with it.
      const svgscene::Node* top = scene_->find(nid);
      // Only the outermost fallback nodes are translated, since a translate on a parent already
      // carries its descendants.
      for (const uint64_t f : top ? vxmOutermostNids(*top, r.fallback) : std::vector<uint64_t>{})
        svgscene::translate_by_transform(scene_->root(), *batch, f, dx, dy);
    }
  }
  // The batch writes into tx, so it is ended before the paint servers are edited through tx
  // directly and before the commit.
  batch.reset();
  // Gradients and other paint servers of the nodes whose geometry moved have to follow by the same
  // offset, or the paint would stay behind the shape. Nodes moved by their transform are not in
  // the list.
  svgscene::translate_paint_servers(scene_->root(), tx, moved, dx, dy);
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  // Stops the measurement here, so the work of documentEdited and the write-back does not count as
  // transaction time.
  scope.reset();
  documentEdited();
  char buf[200];
  std::snprintf(buf, sizeof buf, "[ZiveDudid] commit '%s' (undo depth now %zu)", scene_->history().undo_label().c_str(),
                size_t(scene_->history().cursor()));
  logLine(buf);
  if (isSkiaMaster()) {
    if (onRecordGestureMove && (dx != 0 || dy != 0)) onRecordGestureMove(false, dx, dy);
    fireMasterCommit();
    return;
  }
  // Write-back: the peer mirrors the move by nid texts.
  writeBack_.begin();
  std::vector<std::string> nids;
  // Only the nodes that were dragged are sent, not the partners added to work. A node without the
  // nid text cannot be named to the peer, so it is logged and left out.
  for (const auto& [nid, t] : origTransforms) {
    const svgscene::Node* n = scene_->find(nid);
    if (!n) continue;
    const std::string& text = n->attr("data-vxm-nid");
    if (text.empty()) {
      std::snprintf(buf, sizeof buf,
                    "[ZiveDudid][write-back] node %llu not seeded (no data-vxm-nid) — move stays LOCAL",
                    (unsigned long long)nid);
      logLine(buf);
      continue;
    }
    nids.push_back(text);
    // The signature is taken after the commit, so it describes the geometry as moved.
    writeBack_.expect(text, vxm_geometry_signature(*n));
  }
  if (onNativeMove && !nids.empty()) {
    // The pending mark is set before the callback, so it already stands if the peer answers within
    // the call.
    writeBack_.markPending();
    std::snprintf(buf, sizeof buf, "[ZiveDudid][write-back] move -> JS: %zu nid(s) delta=(%.3f,%.3f)", nids.size(), dx,
                  dy);
    logLine(buf);
    onNativeMove(nids, dx, dy);
  }
}

// Copies the selection, placing each group of copies right after its last source, and makes the
// copies the selection. transformFn receives the source, its parent's nid and its current
// transform; an empty result leaves the transform as it was. Returns false, with the transaction
// rolled back, when no selected source produced a copy.
bool VXMSkiaView::commitCloneSelectionWithLabel(const std::string& label, const CloneTransformFn& transformFn) {
  if (!scene_ || selection_.empty()) return false;
  svgscene::Transaction tx = scene_->begin(label.empty() ? "Duplicate" : label);
  svgscene::IdAllocator ids(*scene_);
  std::map<std::string, std::string> idMap;
  const svgscene::Node& root = scene_->root();

  // Groups of sources: an area text and its frame (same parent) go together, frame first.
  std::vector<std::vector<uint64_t>> groups;
  std::set<uint64_t> grouped;
  for (uint64_t nid : selection_) {
    if (nid == 0 || grouped.count(nid)) continue;
    const svgscene::Node* n = scene_->find(nid);
    const uint64_t partner = n ? vxm_area_partner(root, *n) : 0;
    uint64_t pn = 0, pp = 0;
    size_t ix = 0;
    // Text and frame are paired only under one parent, since the whole group is inserted at one
    // place in one parent.
    if (partner && !grouped.count(partner) && vxm_find_parent_and_index(root, nid, pn, ix) &&
        vxm_find_parent_and_index(root, partner, pp, ix) && pn == pp) {
      const bool isText = n->name == "text" || n->name.ends_with(":text");
      groups.push_back(isText ? std::vector<uint64_t>{partner, nid} : std::vector<uint64_t>{nid, partner});
      grouped.insert(nid);
      grouped.insert(partner);
    } else {
      groups.push_back({nid});
      grouped.insert(nid);
    }
  }

  std::vector<uint64_t> newSelection;
  for (const std::vector<uint64_t>& group : groups) {
    std::vector<std::pair<uint64_t, svgscene::Node>> copies;  // (source, copy)
    uint64_t parent = 0;
    for (uint64_t src : group) {
      const svgscene::Node* n = scene_->find(src);
      uint64_t p = 0;
      size_t ix = 0;
      if (!n || !vxm_find_parent_and_index(scene_->root(), src, p, ix)) continue;
      svgscene::Node copy = *n;
      std::vector<svgscene::Node*> stack{&copy};
      // Walks the copy without recursion. The pointers on the stack stay valid because no child
      // list grows or shrinks during the walk.
      while (!stack.empty()) {
        svgscene::Node* c = stack.back();
        stack.pop_back();
        // A copy must not carry the identity of its source: the nid is zeroed, the id is replaced
        // and the nid text is dropped. Each old id is kept in idMap so that links can be pointed
        // at the copy.
        c->nid = 0;
        if (c->is_element()) {
          const std::string oldId = c->attr("id");
          if (!oldId.empty()) {
            const std::string fresh = ids.next();
            c->put_attr("id", fresh);
            idMap[oldId] = fresh;
          }
          c->erase_attr("data-vxm-nid");
        }
        for (svgscene::Node& k : c->children) stack.push_back(&k);
      }
      const std::string t = transformFn(*n, p, copy.attr("transform"));
      if (!t.empty()) copy.put_attr("transform", t);
      copies.emplace_back(src, std::move(copy));
    }
    if (copies.empty()) continue;
    const uint64_t last = copies.back().first;
    size_t index = 0;
    // The position is looked up again for each group because earlier insertions may have shifted
    // the siblings. With a frame at 3 and its text at 4, the copies go in at 5 and 6, frame still
    // below text.
    if (!vxm_find_parent_and_index(scene_->root(), last, parent, index)) continue;
    ++index;
    for (auto& [src, copy] : copies) {
      // Links are remapped only now, when the ids of the whole group are known, so a frame and its
      // text can refer to each other in either direction.
      vxm_remap_clone_links(copy, idMap);
      const uint64_t inserted = tx.insert_node(parent, index, std::move(copy));
      if (!inserted) continue;
      ++index;
      // A partner that came along without being selected is copied but its copy is not selected,
      // so the new selection mirrors the old one.
      if (std::find(selection_.begin(), selection_.end(), src) != selection_.end()) newSelection.push_back(inserted);
    }
  }
  if (newSelection.empty()) {
    scene_->rollback(tx);
    return false;
  }
  tx.set_selection_after(newSelection);
  scene_->commit(tx);
  if (auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get())) model->masterSeedUnmarkedNids();
  selection_ = scene_->selection();
  // The start transforms are read again for the copies; the ones held before belong to the
  // sources.
  captureOrigTransforms();
  documentEdited();
  char buf[200];
  std::snprintf(buf, sizeof buf, "[ZiveDudid] commit '%s' (clone-in-place, %zu copy) undo depth now %zu",
                scene_->history().undo_label().c_str(), newSelection.size(), size_t(scene_->history().cursor()));
  logLine(buf);
  if (isSkiaMaster()) fireMasterCommit();
  emitSelectionChanged();
  return true;
}

void VXMSkiaView::commitDuplicateMove() {
  if (!scene_) return;
  const double dx = ghostDelta.x, dy = ghostDelta.y;
  svgscene::Scene& scene = *scene_;
  // The transform function runs inside this call, so holding the scene by reference is enough.
  // Each copy gets a translate in front of its transform, in its parent's units, and the sources
  // are left where they are.
  const bool ok = commitCloneSelectionWithLabel(
      "Duplicate", [&scene, dx, dy](const svgscene::Node&, uint64_t parent, const std::string& current) {
        const svgscene::Point l = vxmLocalDelta(svgscene::world_transform(scene, parent), dx, dy);
        return vxmPrependTransform(translateText(l), current);
      });
  if (ok && onRecordGestureMove) onRecordGestureMove(true, dx, dy);
}

/*
 * Queues node moves and removals in a StructBatch created on first use, and falls back to the
 * plain Transaction calls when no batch is available or it answers Unsupported. The queue is
 * flushed before a fallback from Unsupported, so edits land in call order. Queries ask the batch
 * only while edits are pending and otherwise read the scene directly.
 */
#include "scene/core/node_batch.h"

#include "scene/core/scene.h"
#include "scene/core/struct_batch.h"

namespace svgscene {

using detail::StructBatch;

NodeBatch::NodeBatch(Transaction& tx) : tx_(tx) {}

// Defined here because the header only forward-declares StructBatch, and unique_ptr needs the
// complete type to delete it.
NodeBatch::~NodeBatch() = default;

detail::StructBatch* NodeBatch::batch() {
  // Even one edit costs a pass over its lists either way (a plain move
  // shifts the list and repoints the later siblings), so every edit of a
  // run is batched.
  if (!tx_.open_ || !tx_.scene_) return nullptr;
  // A detached batch is not replaced; null sends the caller to the plain Transaction call.
  if (batch_ && !batch_->attached()) return nullptr;
  if (!batch_) batch_ = std::make_unique<StructBatch>(*tx_.scene_, &tx_.pending_);
  return batch_.get();
}

void NodeBatch::flush() {
  if (batch_) batch_->flush();
}

void NodeBatch::finish() { flush(); }

void NodeBatch::reorder_node(uint64_t nid, uint64_t new_parent, size_t index) {
  tx_.forget_node_merges_under(nid);
  if (StructBatch* b = batch()) {
    if (b->record_move(nid, new_parent, index) != StructBatch::Step::Unsupported) return;
    // The index counts against the list as earlier recorded edits left it, so those must land
    // first.
    b->flush();
  }
  tx_.reorder_node(nid, new_parent, index);
}

void NodeBatch::remove_node(uint64_t nid) {
  if (StructBatch* b = batch()) {
    const StructBatch::Step step = b->record_remove(nid);
    // Any supported step other than Done returns without touching the attribute merges.
    if (step == StructBatch::Step::Done) tx_.forget_attr_merges_under(nid);
    if (step != StructBatch::Step::Unsupported) return;
    b->flush();
  }
  tx_.remove_node(nid);
}

bool NodeBatch::parent_and_index(uint64_t nid, uint64_t& parent, size_t& index) {
  if (batch_ && batch_->pending()) {
    const StructBatch::Where w = batch_->parent_and_index(nid, parent, index);
    if (w != StructBatch::Where::Unsupported) return w == StructBatch::Where::Found;
    flush();
  }
  const Scene* s = tx_.scene();
  return s && s->find_parent_and_index(nid, parent, index);
}

size_t NodeBatch::child_count(uint64_t parent) {
  if (batch_ && batch_->pending()) {
    size_t n = 0;
    const StructBatch::Where w = batch_->child_count(parent, n);
    if (w != StructBatch::Where::Unsupported) return w == StructBatch::Where::Found ? n : 0;
    flush();
  }
  const Scene* s = tx_.scene();
  const Node* p = s ? s->find(parent) : nullptr;
  return p ? p->children.size() : 0;
}

const Node* NodeBatch::child_at(uint64_t parent, size_t index) {
  if (batch_ && batch_->pending()) {
    const Node* out = nullptr;
    const StructBatch::Where w = batch_->child_at(parent, index, out);
    if (w != StructBatch::Where::Unsupported) return out;
    flush();
  }
  const Scene* s = tx_.scene();
  const Node* p = s ? s->find(parent) : nullptr;
  // With 3 children, index 3 gives null.
  return p && index < p->children.size() ? &p->children[index] : nullptr;
}

}  // namespace svgscene

// Many moves and removals within one transaction, at the cost of one pass
// over each child list they touch.
//
// Transaction::reorder_node and remove_node shift the parent's child list and
// repoint the lookup index of every later sibling, so that moving k of the n
// children of one layer one by one costs k·n. A NodeBatch takes the same
// calls, with the same meaning and the very same recorded changes, and
// applies them together. Its queries answer against the state its earlier
// calls made, so that a command can look where to put the next node.
//
// While a batch holds edits, every other way into the scene (find, root(),
// set_attr, commit) applies them first; a command may therefore mix batched
// and ordinary calls and stays correct, only slower. Node pointers answered
// by child_at stay valid until the next call of the batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "scene/core/node.h"

namespace svgscene {

class Transaction;

namespace detail {
class StructBatch;
}

class NodeBatch {
 public:
  explicit NodeBatch(Transaction& tx);
  // Applies what is pending (drops it while an exception unwinds, leaving
  // the transaction as it was before the dropped calls).
  ~NodeBatch();
  NodeBatch(const NodeBatch&) = delete;
  NodeBatch& operator=(const NodeBatch&) = delete;

  // Transaction::reorder_node and Transaction::remove_node.
  void reorder_node(uint64_t nid, uint64_t new_parent, size_t index);
  void remove_node(uint64_t nid);

  // Parent nid and child index of a node below the document node.
  bool parent_and_index(uint64_t nid, uint64_t& parent, size_t& index);
  // Children of the node; 0 when it does not exist.
  size_t child_count(uint64_t parent);
  // The child at that index: its name, kind, nid and attributes are current,
  // its own child list is not. Null when there is none.
  const Node* child_at(uint64_t parent, size_t index);

  // Applies what is pending now.
  void finish();

 private:
  detail::StructBatch* batch();
  void flush();

  Transaction& tx_;
  std::unique_ptr<detail::StructBatch> batch_;
};

}  // namespace svgscene

// Runs of structural edits applied in one pass. Internal to the scene unit.
//
// Moving a child in a list of n siblings shifts the list and repoints the
// lookup index of every later sibling, so k single moves cost k·n. A batch
// instead simulates the edits on light sequences of handles (blocks of a few
// hundred, so that finding, taking out and putting in cost about √n), and
// rebuilds each touched child list once when it is flushed. The meaning is
// exactly that of applying the edits one after another: the same nodes end
// in the same places, and a recorded run records the very changes (same
// positions) that single calls would.
//
// While a batch holds edits, the tree itself is unchanged: every way into it
// (Scene::find, root(), commits, undo) flushes the batch first. An edit the
// simulation cannot follow (nids carried by several nodes, nodes inside a
// subtree put back earlier in the same run) answers Unsupported; the caller
// then flushes and makes that edit the ordinary way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/core/change_kinds.h"

namespace svgscene {

class Scene;

namespace detail {

// Replays of change sets with fewer structural changes than this take the
// ordinary road (a process-wide setting so that tests can choose the road).
extern size_t g_batch_min_edits;

class StructBatch {
 public:
  enum class Step { Done, Skipped, Unsupported };
  enum class Where { Found, Absent, Unsupported };

  // Registers as the scene's open batch. Recorded changes go to sink when
  // the batch is flushed (null when replaying recorded changes).
  StructBatch(Scene& scene, ChangeSet* sink);
  // Flushes, except while an exception unwinds: then the simulated edits
  // are dropped with the changes recorded for them, leaving the tree as it
  // was before them.
  ~StructBatch();
  StructBatch(const StructBatch&) = delete;
  StructBatch& operator=(const StructBatch&) = delete;

  // Still attached to its scene.
  bool attached() const { return scene_ != nullptr; }
  bool pending() const { return !handles_.empty() || !recorded_.empty(); }
  // Applies the simulated edits to the tree and the index.
  void flush();
  // The scene goes away: forget everything without touching it.
  void abandon();

  // Transaction::reorder_node and remove_node, recorded.
  Step record_move(uint64_t nid, uint64_t new_parent, size_t index);
  Step record_remove(uint64_t nid);

  // Replays of recorded changes; false when the simulation cannot follow.
  bool replay_move(uint64_t nid, const NodePosition& from, const NodePosition& to);
  bool replay_take_out(uint64_t parent, uint64_t index, uint64_t nid, std::vector<Node>& held);
  bool replay_put_back(uint64_t parent, uint64_t index, std::vector<Node>& held);

  // Queries against the simulated tree.
  Where parent_and_index(uint64_t nid, uint64_t& parent, size_t& index);
  Where child_count(uint64_t parent, size_t& count);
  // The node object at that place (its attributes and name are current, its
  // child list is not); null when the parent or the index does not exist.
  Where child_at(uint64_t parent, size_t index, const Node*& out);

 private:
  struct Block {
    std::vector<uint32_t> items;  // handles
    int32_t seq = -1;
  };
  struct Seq {
    uint64_t parent = 0;
    Node* node = nullptr;  // the parent's node object before the flush
    std::vector<Block*> blocks;
    size_t size = 0;
  };
  struct Handle {
    uint64_t nid = 0;
    Node* node = nullptr;                // the object before the flush
    int32_t seq = -1;                    // current list; -1 when taken out
    Block* block = nullptr;
    std::vector<Node>* from_held = nullptr;  // put back from this list
    std::vector<Node>* to_held = nullptr;    // taken out into this list
    Node* final = nullptr;               // where the flush put it
    size_t origin = 0;                   // index in its list when the run began
    bool touched = false;                // taken out or put in by the run
  };

  Where resolve(uint64_t nid, uint64_t* parent, uint64_t avoid, bool* passes_avoid);
  Node* node_of(uint64_t nid);
  int32_t seq_for(uint64_t parent);
  size_t index_of(uint32_t handle) const;
  uint32_t at(int32_t seq, size_t index) const;
  void erase(int32_t seq, size_t index);
  void insert(int32_t seq, size_t index, uint32_t handle);
  Block* new_block(int32_t seq);
  // Position of the child carrying nid: the given index when the child there
  // carries it, else the first child that does; the size when none.
  size_t child_position(int32_t seq, uint64_t index, uint64_t nid) const;
  void clear();

  Scene* scene_ = nullptr;
  ChangeSet* sink_ = nullptr;
  StructBatch* prev_ = nullptr;  // the batch that was open before this one
  int unwinding_ = 0;            // exceptions in flight when this batch began
  bool flushing_ = false;
  std::vector<std::unique_ptr<Change>> recorded_;
  std::vector<Handle> handles_;
  std::vector<Seq> seqs_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unordered_map<uint64_t, uint32_t> handle_of_;
  std::unordered_map<uint64_t, int32_t> seq_of_;
  std::unordered_set<uint64_t> put_back_nids_;  // nids of subtrees put back during the run
  std::vector<uint64_t> chain_;                 // scratch of resolve()
};

// Applies (forward) or reverts (newest first) a list of changes, running
// long stretches of structural changes through a batch.
void replay(Scene& scene, std::vector<std::unique_ptr<Change>>& changes, bool forward);

}  // namespace detail
}  // namespace svgscene

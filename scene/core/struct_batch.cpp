/*
 * Gathers structural edits of a scene (moves, removals, put-backs) and applies them in one pass.
 * Edits change only lists of handles, one list per parent, which seq_for() opens on first use; the
 * nodes stay where they are until flush(). Until then the live index and child vectors show the
 * old tree, so resolve() and the queries look at the handles first and at the index only for what
 * the run has not touched. flush() rebuilds the child lists, then the index, then passes the
 * recorded changes to the sink. replay() drives a batch for undo and redo and falls back to single
 * changes.
 */
#include "scene/core/struct_batch.h"

#include <algorithm>
#include <exception>

#include "scene/core/scene.h"

namespace svgscene::detail {

// The fewest structural changes for which replay() opens a batch: seven are applied one by one,
// eight go through a StructBatch.
size_t g_batch_min_edits = 8;

namespace {

// Target length of a block of handles; a block twice as long is split.
constexpr size_t kBlock = 256;

bool holds_children(const Node& n) { return n.kind == NodeKind::Element || n.kind == NodeKind::Document; }

}  // namespace

// An outer batch is flushed first, because this one takes the live tree and index as its starting
// point. prev_ remembers the outer one for the destructor.
StructBatch::StructBatch(Scene& scene, ChangeSet* sink) : scene_(&scene), sink_(sink) {
  if (scene.batch_) scene.batch_->flush();
  prev_ = scene.batch_;
  scene.batch_ = this;
  // The count at the start lets the destructor tell an exception thrown during the run from one
  // that was already unwinding when the batch was made.
  unwinding_ = std::uncaught_exceptions();
}

StructBatch::~StructBatch() {
  if (!scene_) return;
  // Leaving by an exception drops the pending edits; the tree stays as the last completed flush
  // left it, since recording an edit moves no node.
  if (std::uncaught_exceptions() > unwinding_)
    clear();
  else
    flush();
  // prev_ is written back without a check, so nested batches must end in the reverse order of
  // their construction.
  scene_->batch_ = prev_;
}

// Cuts the batch loose from its scene and applies nothing. With scene_ null, recording and queries
// answer Unsupported, replays answer false, and flush and the destructor do nothing.
void StructBatch::abandon() {
  if (scene_ && scene_->batch_ == this) scene_->batch_ = prev_;
  clear();
  scene_ = nullptr;
}

// Empties the run but leaves the batch usable for more edits. Handle numbers, list numbers and
// block pointers taken before this are void.
void StructBatch::clear() {
  recorded_.clear();
  handles_.clear();
  seqs_.clear();
  blocks_.clear();
  // Clearing a hash table zeroes all its buckets, however few entries it
  // holds; a replay that flushes before each of thousands of lookups would
  // zero a table sized for its largest run every time.
  if (!handle_of_.empty()) handle_of_.clear();
  if (!seq_of_.empty()) seq_of_.clear();
  if (!put_back_nids_.empty()) put_back_nids_.clear();
}

// ---- the simulated tree ------------------------------------------------------

StructBatch::Where StructBatch::resolve(uint64_t nid, uint64_t* parent, uint64_t avoid, bool* passes_avoid) {
  // Climbs from the node to the document node through the tree as the pending edits leave it. A
  // node with a handle takes its parent from the list it stands in now, any other from the live
  // chain of ancestors: if 7 was moved from 4 to 9, the climb goes 7, 9 and on from there. Absent
  // means out of the tree; Unsupported means the way cannot be proved before a flush.
  Scene& s = *scene_;
  const uint64_t root = s.document_.root.nid;
  if (parent) *parent = 0;
  if (passes_avoid) *passes_avoid = false;
  uint64_t cur = nid;
  bool first = true;
  size_t pos = 0;  // cur's place in chain_ while walking an untouched stretch
  bool chain_valid = false;
  const size_t limit = s.index_.size() + handles_.size() + 2;
  for (size_t steps = 0;; ++steps) {
    // The start node is tested too, so moving a node into itself counts as moving it inside its
    // own subtree.
    if (passes_avoid && cur == avoid) *passes_avoid = true;
    if (cur == root) return Where::Found;
    if (steps > limit) return Where::Unsupported;  // a cycle cannot happen; never loop on one
    uint64_t next = 0;
    auto h = handle_of_.find(cur);
    if (h != handle_of_.end()) {
      const Handle& hd = handles_[h->second];
      if (hd.seq < 0) return Where::Absent;  // taken out during the run
      next = seqs_[size_t(hd.seq)].parent;
      chain_valid = false;
    } else {
      // One chain serves as long as the climb stays on it: with chain_ holding 7, 4, 2, the parent
      // of 7 is 4, and 2 lies right under the document node. A step through a handle may lead off
      // the chain, so it is fetched anew after that.
      if (!(chain_valid && pos < chain_.size() && chain_[pos] == cur)) {
        // A node within a put-back subtree whose list was never opened has no handle and is not
        // yet in the index, so nothing here can name its parent.
        if (put_back_nids_.count(cur)) return Where::Unsupported;
        // chain_up also fails for a nid that several nodes carry. The index still has such a nid,
        // which tells this case from a node that does not exist.
        if (!s.chain_up(cur, chain_)) return s.index_.count(cur) ? Where::Unsupported : Where::Absent;
        chain_valid = true;
        pos = 0;
      }
      // A node that is not a child of a touched list still has its parent.
      next = pos + 1 < chain_.size() ? chain_[pos + 1] : root;
      ++pos;
    }
    if (first && parent) *parent = next;
    first = false;
    cur = next;
  }
}

// The address is the one before the flush; for the top of a put-back subtree it lies in the list
// that still holds it.
Node* StructBatch::node_of(uint64_t nid) {
  auto h = handle_of_.find(nid);
  if (h != handle_of_.end()) return handles_[h->second].node;
  return scene_->lookup_index(nid, nullptr);
}

// Finds the parent's list or opens it by giving each child a handle. The checks come before the
// first handle is made, so an answer of -1 leaves the run as it was.
int32_t StructBatch::seq_for(uint64_t parent) {
  auto found = seq_of_.find(parent);
  if (found != seq_of_.end()) return found->second;
  Scene& s = *scene_;
  Node* p = nullptr;
  bool put_back = false;
  auto h = handle_of_.find(parent);
  if (h != handle_of_.end()) {
    p = handles_[h->second].node;
    put_back = put_back_nids_.count(parent) != 0;
  } else {
    if (put_back_nids_.count(parent)) return -1;
    if (parent != s.document_.root.nid) {
      auto e = s.index_.find(parent);
      if (e == s.index_.end() || e->second.count != 1) return -1;
    }
    p = s.lookup_index(parent, nullptr);
    if (!p) return -1;
  }
  // Every child must be known by a nid of its own.
  for (const Node& c : p->children) {
    if (c.nid == 0 || handle_of_.count(c.nid)) return -1;
    // Put-back nodes enter the index only at the flush, so their children are checked against the
    // run's own set instead.
    if (put_back) {
      if (!put_back_nids_.count(c.nid)) return -1;
    } else {
      auto e = s.index_.find(c.nid);
      if (e == s.index_.end() || e->second.count != 1) return -1;
    }
  }
  const int32_t id = int32_t(seqs_.size());
  seqs_.push_back(Seq{parent, p, {}, 0});
  seq_of_.emplace(parent, id);
  handles_.reserve(handles_.size() + p->children.size());
  handle_of_.reserve(handle_of_.size() + p->children.size());
  const size_t first_handle = handles_.size();
  Block* b = nullptr;
  for (Node& c : p->children) {
    // A list of 600 children opens as blocks of 256, 256 and 88 handles.
    if (!b || b->items.size() >= kBlock) {
      b = new_block(id);
      seqs_[size_t(id)].blocks.push_back(b);
    }
    const uint32_t hid = uint32_t(handles_.size());
    Handle hd;
    hd.nid = c.nid;
    // This address into the live child vector holds until the flush, since no edit of the run
    // resizes the vector.
    hd.node = &c;
    hd.seq = id;
    hd.block = b;
    // The child's index in the live list; flush() compares it with the final index to see which
    // way the node slides.
    hd.origin = handles_.size() - first_handle;
    handles_.push_back(hd);
    handle_of_.emplace(c.nid, hid);
    b->items.push_back(hid);
  }
  seqs_[size_t(id)].size = p->children.size();
  return id;
}

// blocks_ owns the blocks until clear(), even those a list has dropped, so lists and handles can
// keep plain pointers.
StructBatch::Block* StructBatch::new_block(int32_t seq) {
  blocks_.push_back(std::make_unique<Block>());
  Block* b = blocks_.back().get();
  b->seq = seq;
  b->items.reserve(kBlock + 1);
  return b;
}

// Adds up the sizes of the blocks before the handle's own and searches only that one. The handle
// must stand in a list (seq not -1).
size_t StructBatch::index_of(uint32_t handle) const {
  const Handle& hd = handles_[handle];
  const Seq& sq = seqs_[size_t(hd.seq)];
  size_t before = 0;
  for (const Block* b : sq.blocks) {
    if (b == hd.block) break;
    before += b->items.size();
  }
  const auto& items = hd.block->items;
  return before + size_t(std::find(items.begin(), items.end(), handle) - items.begin());
}

// UINT32_MAX means past the end and is not a usable handle, so callers compare the index with the
// list's size first.
uint32_t StructBatch::at(int32_t seq, size_t index) const {
  for (const Block* b : seqs_[size_t(seq)].blocks) {
    if (index < b->items.size()) return b->items[index];
    index -= b->items.size();
  }
  return UINT32_MAX;
}

// The recorded index is tried first; if another node stands there, the list is searched by nid.
// The list's size as answer means not found.
size_t StructBatch::child_position(int32_t seq, uint64_t index, uint64_t nid) const {
  const Seq& sq = seqs_[size_t(seq)];
  if (index < sq.size && handles_[at(seq, size_t(index))].nid == nid) return size_t(index);
  size_t i = 0;
  for (const Block* b : sq.blocks)
    for (uint32_t h : b->items) {
      if (handles_[h].nid == nid) return i;
      ++i;
    }
  return sq.size;
}

// The handle leaves the list but stays in handles_ with seq -1, which resolve() reads as out of
// the tree unless insert() gives it a list again.
void StructBatch::erase(int32_t seq, size_t index) {
  Seq& sq = seqs_[size_t(seq)];
  for (size_t bi = 0; bi < sq.blocks.size(); ++bi) {
    Block* b = sq.blocks[bi];
    if (index >= b->items.size()) {
      index -= b->items.size();
      continue;
    }
    Handle& hd = handles_[b->items[index]];
    hd.seq = -1;
    hd.block = nullptr;
    hd.touched = true;
    b->items.erase(b->items.begin() + ptrdiff_t(index));
    if (b->items.empty()) sq.blocks.erase(sq.blocks.begin() + ptrdiff_t(bi));
    --sq.size;
    return;
  }
}

void StructBatch::insert(int32_t seq, size_t index, uint32_t handle) {
  Seq& sq = seqs_[size_t(seq)];
  if (sq.blocks.empty()) sq.blocks.push_back(new_block(seq));
  size_t bi = 0;
  for (; bi + 1 < sq.blocks.size(); ++bi) {
    // An index on a border goes to the end of the earlier block: with two blocks of 256, index 256
    // becomes the 257th item of the first.
    if (index <= sq.blocks[bi]->items.size()) break;
    index -= sq.blocks[bi]->items.size();
  }
  Block* b = sq.blocks[bi];
  index = std::min(index, b->items.size());
  b->items.insert(b->items.begin() + ptrdiff_t(index), handle);
  handles_[handle].seq = seq;
  handles_[handle].block = b;
  handles_[handle].touched = true;
  ++sq.size;
  // The 512th handle splits a block into two of 256. The handles that go over must name their new
  // block, or index_of() would search the old one.
  if (b->items.size() >= 2 * kBlock) {
    Block* nb = new_block(seq);
    nb->items.assign(b->items.begin() + ptrdiff_t(kBlock), b->items.end());
    b->items.resize(kBlock);
    for (uint32_t h : nb->items) handles_[h].block = nb;
    sq.blocks.insert(sq.blocks.begin() + ptrdiff_t(bi + 1), nb);
  }
}

// ---- edits -------------------------------------------------------------------

StructBatch::Step StructBatch::record_move(uint64_t nid, uint64_t new_parent, size_t index) {
  if (!scene_) return Step::Unsupported;
  uint64_t parent = 0;
  Where w = resolve(nid, &parent, 0, nullptr);
  if (w == Where::Unsupported) return Step::Unsupported;
  // resolve() leaves the parent at 0 for the document node, which cannot be moved.
  if (w == Where::Absent || parent == 0) return Step::Skipped;
  bool inside = false;
  w = resolve(new_parent, nullptr, nid, &inside);
  if (w == Where::Unsupported) return Step::Unsupported;
  if (w == Where::Absent || inside) return Step::Skipped;
  const Node* dest = node_of(new_parent);
  if (!dest || !holds_children(*dest)) return Step::Skipped;
  const int32_t from_seq = seq_for(parent);
  // If the second list is refused, the first may stay open. An open list without edits is rebuilt
  // in its old order, so nothing has to be undone.
  const int32_t to_seq = from_seq < 0 ? -1 : seq_for(new_parent);
  if (to_seq < 0) return Step::Unsupported;
  const uint32_t h = handle_of_.at(nid);
  const size_t from = index_of(h);
  // Within one list the node itself does not count: among five children, a move to index 9 gets
  // target 4. The target is thus an index in the list after the erase below.
  const size_t limit = seqs_[size_t(to_seq)].size - (to_seq == from_seq ? 1 : 0);
  const size_t target = std::min(index, limit);
  recorded_.push_back(std::make_unique<ReorderNodeChange>(nid, NodePosition{parent, from},
                                                          NodePosition{new_parent, target}));
  erase(from_seq, from);
  insert(to_seq, target, h);
  return Step::Done;
}

StructBatch::Step StructBatch::record_remove(uint64_t nid) {
  if (!scene_) return Step::Unsupported;
  uint64_t parent = 0;
  Where w = resolve(nid, &parent, 0, nullptr);
  if (w == Where::Unsupported) return Step::Unsupported;
  if (w == Where::Absent || parent == 0) return Step::Skipped;
  const int32_t seq = seq_for(parent);
  if (seq < 0) return Step::Unsupported;
  const uint32_t h = handle_of_.at(nid);
  const size_t index = index_of(h);
  auto change = std::make_unique<RemoveNodeChange>(parent, index, nid);
  erase(seq, index);
  // The change lives on the heap, so this address holds while recorded_ grows; flush() puts the
  // node there.
  handles_[h].to_held = &change->held;
  recorded_.push_back(std::move(change));
  return Step::Done;
}

// True also covers a move that has nothing to do. False comes before any edit, so the caller can
// flush and apply the change by itself.
bool StructBatch::replay_move(uint64_t nid, const NodePosition& from, const NodePosition& to) {
  if (!scene_) return false;
  Where w = resolve(from.parent, nullptr, 0, nullptr);
  if (w == Where::Unsupported) return false;
  if (w == Where::Absent) return true;  // nothing to move: as a single replay would
  const int32_t from_seq = seq_for(from.parent);
  if (from_seq < 0) return false;
  const size_t at_index = child_position(from_seq, from.index, nid);
  if (at_index >= seqs_[size_t(from_seq)].size) return true;
  bool inside = false;
  w = resolve(to.parent, nullptr, nid, &inside);
  if (w == Where::Unsupported) return false;
  if (w == Where::Absent || inside) return true;
  const int32_t to_seq = seq_for(to.parent);
  if (to_seq < 0) return false;
  const uint32_t h = at(from_seq, at_index);
  erase(from_seq, at_index);
  // The node is already out, so the clamp uses the count without it, as record_move() does.
  insert(to_seq, std::min<uint64_t>(to.index, seqs_[size_t(to_seq)].size), h);
  return true;
}

bool StructBatch::replay_take_out(uint64_t parent, uint64_t index, uint64_t nid, std::vector<Node>& held) {
  if (!scene_) return false;
  Where w = resolve(parent, nullptr, 0, nullptr);
  if (w == Where::Unsupported) return false;
  if (w == Where::Absent || !held.empty()) return true;
  const int32_t seq = seq_for(parent);
  if (seq < 0) return false;
  const size_t at_index = child_position(seq, index, nid);
  if (at_index >= seqs_[size_t(seq)].size) return true;
  const uint32_t h = at(seq, at_index);
  if (handles_[h].from_held == &held) return false;
  erase(seq, at_index);
  handles_[h].to_held = &held;
  return true;
}

bool StructBatch::replay_put_back(uint64_t parent, uint64_t index, std::vector<Node>& held) {
  if (!scene_) return false;
  if (held.empty()) return true;
  Where w = resolve(parent, nullptr, 0, nullptr);
  if (w == Where::Unsupported) return false;
  if (w == Where::Absent) return true;
  // The subtree's nids must be new to the tree and to the run.
  Scene& s = *scene_;
  // The whole subtree is checked, not just its top. A node taken out earlier in the run is still
  // in the index, so putting its nid back needs a flush in between.
  std::vector<uint64_t> nids;
  std::vector<const Node*> stack{&held.front()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->nid == 0 || s.index_.count(n->nid) || handle_of_.count(n->nid) || put_back_nids_.count(n->nid))
      return false;
    nids.push_back(n->nid);
    for (const Node& c : n->children) stack.push_back(&c);
  }
  const int32_t seq = seq_for(parent);
  if (seq < 0) return false;
  for (uint64_t n : nids)
    if (!put_back_nids_.insert(n).second) {
      // The walk above found none of these nids in the set, so erasing them takes nothing from
      // another put-back subtree.
      for (uint64_t m : nids) put_back_nids_.erase(m);
      return false;  // a nid twice within the subtree
    }
  const uint32_t h = uint32_t(handles_.size());
  Handle hd;
  hd.nid = held.front().nid;
  // The node stays in its held list until the flush; the handle only stands for it.
  hd.node = &held.front();
  hd.from_held = &held;
  handles_.push_back(hd);
  handle_of_.emplace(hd.nid, h);
  insert(seq, std::min<uint64_t>(index, seqs_[size_t(seq)].size), h);
  return true;
}

// ---- queries -----------------------------------------------------------------

StructBatch::Where StructBatch::parent_and_index(uint64_t nid, uint64_t& parent, size_t& index) {
  if (!scene_) return Where::Unsupported;
  uint64_t p = 0;
  Where w = resolve(nid, &p, 0, nullptr);
  if (w != Where::Found) return w;
  if (p == 0) return Where::Absent;  // the document node has no parent
  auto h = handle_of_.find(nid);
  if (h != handle_of_.end()) {
    index = index_of(h->second);
  } else {
    Node* pn = nullptr;
    // The parent's list was not opened, so no edit has changed it and the live position is still
    // right.
    Node* n = scene_->lookup_index(nid, &pn);
    if (!n || !pn) return Where::Unsupported;
    index = size_t(n - pn->children.data());
  }
  parent = p;
  return Where::Found;
}

StructBatch::Where StructBatch::child_count(uint64_t parent, size_t& count) {
  if (!scene_) return Where::Unsupported;
  Where w = resolve(parent, nullptr, 0, nullptr);
  if (w != Where::Found) return w;
  auto sq = seq_of_.find(parent);
  if (sq != seq_of_.end()) {
    count = seqs_[size_t(sq->second)].size;
    return Where::Found;
  }
  const Node* p = node_of(parent);
  if (!p) return Where::Unsupported;
  count = p->children.size();
  return Where::Found;
}

// Found with a null node means the index is past the end. The address is good only until the next
// flush.
StructBatch::Where StructBatch::child_at(uint64_t parent, size_t index, const Node*& out) {
  out = nullptr;
  if (!scene_) return Where::Unsupported;
  Where w = resolve(parent, nullptr, 0, nullptr);
  if (w != Where::Found) return w;
  auto sq = seq_of_.find(parent);
  if (sq != seq_of_.end()) {
    if (index < seqs_[size_t(sq->second)].size) out = handles_[at(sq->second, index)].node;
    return Where::Found;
  }
  const Node* p = node_of(parent);
  if (!p) return Where::Unsupported;
  if (index < p->children.size()) out = &p->children[index];
  return Where::Found;
}

// ---- flush -------------------------------------------------------------------

void StructBatch::flush() {
  // A call that comes in while the lists are being rebuilt returns at once.
  if (!scene_ || flushing_) return;
  Scene& s = *scene_;
  s.touch_structure();
  if (handles_.empty()) {
    if (sink_)
      for (auto& c : recorded_) sink_->push(std::move(c));
    clear();  // lists looked at but not changed
    return;
  }
  flushing_ = true;

  // Everything that allocates comes before the first node moves. Nodes the
  // run never touched keep their relative order, so each list is rebuilt in
  // its own buffer: only the touched nodes pass through a staging list. A
  // fresh buffer per list would cost a copy of it, and fresh pages.
  const size_t n_seqs = seqs_.size();
  std::vector<std::vector<uint32_t>> order(n_seqs);
  std::vector<char> in_tree(n_seqs);
  for (size_t i = 0; i < n_seqs; ++i) {
    order[i].reserve(seqs_[i].size);
    for (const Block* b : seqs_[i].blocks) order[i].insert(order[i].end(), b->items.begin(), b->items.end());
    // A parent can leave the tree after its list was changed. The list is still rebuilt, but its
    // children get no index entries.
    in_tree[i] = resolve(seqs_[i].parent, nullptr, 0, nullptr) == Where::Found;
  }
  // Nodes that were not in the tree when the run began (put back, or found
  // inside a subtree put back) and end in it have subtrees to enter.
  std::vector<uint32_t> taken_out, new_in_tree, staged_at(handles_.size(), UINT32_MAX);
  size_t staged = 0;
  for (uint32_t h = 0; h < handles_.size(); ++h) {
    const Handle& hd = handles_[h];
    if (hd.seq < 0) {
      taken_out.push_back(h);
      // Makes the room now, so that the push_back below has nothing to allocate.
      if (hd.to_held) hd.to_held->reserve(1);
    } else {
      // Touched nodes are numbered in handle order, the same order in which the loop below pushes
      // them into staging.
      if (hd.touched) staged_at[h] = uint32_t(staged++);
      if (in_tree[size_t(hd.seq)] && put_back_nids_.count(hd.nid)) new_in_tree.push_back(h);
    }
  }
  std::vector<Node> staging;
  staging.reserve(staged);
  s.index_.reserve(s.index_.size() + put_back_nids_.size());
  if (sink_) sink_->changes().reserve(sink_->size() + recorded_.size());

  // Take the touched child lists out (their buffers: no node moves), then
  // move the touched nodes out of them.
  std::vector<std::vector<Node>> lists(n_seqs);
  for (size_t i = 0; i < n_seqs; ++i) lists[i] = std::move(seqs_[i].node->children);
  for (uint32_t h = 0; h < handles_.size(); ++h) {
    Handle& hd = handles_[h];
    if (hd.seq < 0) {
      if (!hd.to_held) continue;  // cannot happen: every taken-out node has a list to go to
      hd.to_held->push_back(std::move(*hd.node));
      hd.final = &hd.to_held->back();
    } else if (hd.touched) {
      staging.push_back(std::move(*hd.node));
    }
  }
  // Each list in place: untouched nodes slide left in increasing order and
  // right in decreasing order (their order is kept, so no slot is
  // overwritten before it is read), then the touched ones come in.
  for (size_t i = 0; i < n_seqs; ++i) {
    // With A, B, C, D and D moved to index 1, the final order is A, D, B, C. No node slides left;
    // going down, C goes from 2 to 3, then B from 1 to 2, and D comes from staging into slot 1.
    std::vector<Node>& list = lists[i];
    const std::vector<uint32_t>& final = order[i];
    if (final.size() > list.size()) list.resize(final.size());
    for (size_t d = 0; d < final.size(); ++d) {
      const Handle& hd = handles_[final[d]];
      if (!hd.touched && hd.origin < d) continue;
      if (!hd.touched && hd.origin > d) list[d] = std::move(list[hd.origin]);
    }
    for (size_t d = final.size(); d-- > 0;) {
      const Handle& hd = handles_[final[d]];
      if (!hd.touched && hd.origin < d) list[d] = std::move(list[hd.origin]);
    }
    // This comes last because a touched node's slot may hold an untouched node until that one has
    // slid away.
    for (size_t d = 0; d < final.size(); ++d)
      if (handles_[final[d]].touched) list[d] = std::move(staging[staged_at[final[d]]]);
    list.resize(final.size());
    // Taken after the last resize; moving the vector into its parent below keeps its buffer and so
    // these addresses.
    for (size_t d = 0; d < final.size(); ++d) handles_[final[d]].final = &list[d];
  }
  std::vector<Node*> parents(n_seqs);
  // A parent may itself have been moved or taken out, and its list must go to where it stands now.
  // Those places are known only once all lists are built.
  for (size_t i = 0; i < n_seqs; ++i) {
    auto h = handle_of_.find(seqs_[i].parent);
    parents[i] = h != handle_of_.end() ? handles_[h->second].final : seqs_[i].node;
  }
  for (size_t i = 0; i < n_seqs; ++i) parents[i]->children = std::move(lists[i]);

  // The index: subtrees that left the tree go, subtrees that came into it
  // are entered, and every child of a touched list in the tree whose place
  // changed is repointed.
  auto set_entry = [&](Node& child, const Node& parent) {
    Scene::IndexEntry& e = s.index_[child.nid];
    e.node = &child;
    e.count = 1;
    e.parent = parent.nid;
    e.parent_is_root = &parent == &s.document_.root;
  };
  // The walk sees the subtree with its final children, so a node that was moved out of it before
  // the removal keeps its index entry.
  for (uint32_t h : taken_out)
    if (handles_[h].final) s.unindex_subtree(*handles_[h].final);
  for (uint32_t h : new_in_tree) {
    std::vector<Node*> stack{handles_[h].final};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      if (Scene::is_text_element(*n)) ++s.text_elements_;
      for (Node& c : n->children) {
        set_entry(c, *n);
        stack.push_back(&c);
      }
    }
  }
  for (size_t i = 0; i < n_seqs; ++i) {
    if (!in_tree[i]) continue;
    for (uint32_t h : order[i]) {
      const Handle& hd = handles_[h];
      // An untouched child at its old address already has a correct entry. Deeper nodes keep their
      // addresses too, since a moved node takes its child buffer along and entries name the parent
      // by nid.
      if (hd.touched || hd.final != hd.node) set_entry(*hd.final, *parents[i]);
    }
  }
  s.wrap_cache_valid_ = false;

  // The source lists hold only moved-from nodes by now.
  for (const Handle& hd : handles_)
    if (hd.from_held && hd.from_held != hd.to_held) hd.from_held->clear();
  // The changes go out in the order they were recorded, after their held lists were filled.
  if (sink_)
    for (auto& c : recorded_) sink_->push(std::move(c));
  clear();
  flushing_ = false;
}

// ---- replay ------------------------------------------------------------------

void replay(Scene& s, std::vector<std::unique_ptr<Change>>& changes, bool forward) {
  // Only inserts, removals and moves count towards the threshold; other changes gain nothing from
  // a batch.
  size_t structural = 0;
  for (const auto& c : changes) {
    const int k = c->kind();
    if (k == kInsertNodeChange || k == kRemoveNodeChange || k == kReorderNodeChange) ++structural;
  }
  auto plain = [&](Change& c) { forward ? c.apply(s) : c.revert(s); };
  if (structural < g_batch_min_edits) {
    if (forward)
      for (auto& c : changes) c->apply(s);
    else
      for (size_t i = changes.size(); i-- > 0;) changes[i]->revert(s);
    return;
  }
  // No sink: the changes being replayed already exist, so nothing is recorded again.
  StructBatch b(s, nullptr);
  auto run = [&](Change& c) {
    bool ok = false;
    switch (c.kind()) {
      case kInsertNodeChange: {
        auto& x = static_cast<InsertNodeChange&>(c);
        ok = forward ? b.replay_put_back(x.parent, x.index, x.held) : b.replay_take_out(x.parent, x.index, x.nid, x.held);
        break;
      }
      case kRemoveNodeChange: {
        auto& x = static_cast<RemoveNodeChange&>(c);
        ok = forward ? b.replay_take_out(x.parent, x.index, x.nid, x.held) : b.replay_put_back(x.parent, x.index, x.held);
        break;
      }
      case kReorderNodeChange: {
        auto& x = static_cast<ReorderNodeChange&>(c);
        ok = forward ? b.replay_move(x.nid, x.from, x.to) : b.replay_move(x.nid, x.to, x.from);
        break;
      }
      // Any other kind leaves ok false and so flushes the run. Structural edits with such changes
      // between them are therefore applied in several pieces.
      default:
        break;
    }
    if (!ok) {
      // The pending edits must reach the tree first, because the single change counts on the state
      // that the changes before it left. The batch is empty afterwards and takes the next change.
      b.flush();
      plain(c);  // its own lookups would flush the batch too
    }

  };
  // Undo goes from the newest change to the oldest, since each one's positions hold for the tree
  // as the later ones found it.
  if (forward)
    for (auto& c : changes) run(*c);
  else
    for (size_t i = changes.size(); i-- > 0;) run(*changes[i]);
  // Flushing here lets an exception reach the caller instead of being thrown in the destructor.
  b.flush();
}

}  // namespace svgscene::detail

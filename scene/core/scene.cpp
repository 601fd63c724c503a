#include "scene/core/scene.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "scene/core/change_kinds.h"
#include "scene/core/small_stack.h"
#include "scene/core/struct_batch.h"

namespace svgscene {

// ---- lookup index ----------------------------------------------------------
//
// The index maps a nid to the node's address and its parent's nid. Addresses
// move whenever a child list changes, so every structural edit made through
// a transaction repoints the entries of the list it changed. Before an entry
// is used it is checked from the document node down: each node must lie
// inside its parent's live child list and carry the nid, so an entry that has
// gone stale is detected, never followed. A stale index is rebuilt once; nids
// carried by several nodes are resolved by a walk (first in document order).

namespace {

enum class Check { Found, Absent, Walk, Stale };

bool inside(const Node& parent, const Node* child) {
  auto b = reinterpret_cast<uintptr_t>(parent.children.data());
  auto x = reinterpret_cast<uintptr_t>(child);
  auto e = b + parent.children.size() * sizeof(Node);
  return x >= b && x < e && (x - b) % sizeof(Node) == 0;
}

}  // namespace

namespace {

// Revisions, stamp epochs and node stamps all come from one count, so no
// two are equal anywhere in the process. first_scene_stamps reserves n.
std::atomic<uint64_t> g_scene_stamps{0};

uint64_t next_scene_stamp() { return g_scene_stamps.fetch_add(1, std::memory_order_relaxed) + 1; }

uint64_t first_scene_stamps(uint64_t n) { return g_scene_stamps.fetch_add(n, std::memory_order_relaxed) + 1; }

}  // namespace

void Scene::renew_revision() {
  revision_ = next_scene_stamp();
  revision_read_ = false;
}

void Scene::renew_epoch_now() {
  epoch_ = next_scene_stamp();
  epoch_read_ = false;
  attr_notes_.clear();
  attr_notes_begin_ = 0;
  attr_notes_read_ = 0;
}

void Scene::forget_old_attr_notes() {
  const size_t drop = attr_notes_.size() / 2;
  attr_notes_.erase(attr_notes_.begin(), attr_notes_.begin() + ptrdiff_t(drop));
  attr_notes_begin_ += drop;
  attr_notes_read_ = attr_notes_read_ > drop ? attr_notes_read_ - drop : 0;
}

void Scene::stamp_for_edit(Node& n) { n.stamp = next_scene_stamp(); }

Scene::Scene(Document&& doc) : document_(std::move(doc)) {
  content_state_ = next_scene_stamp();
  renew_revision();
  renew_epoch_now();
  rebuild_index(true);
  next_nid_ = max_nid(document_.root) + 1;
}

Scene::Scene(Scene&& o) noexcept
    : document_((o.settle(), std::move(o.document_))),
      content_state_(o.content_state_),
      history_(std::move(o.history_)),
      next_nid_(o.next_nid_),
      observers_(std::move(o.observers_)),
      selection_(std::move(o.selection_)),
      in_transaction_(o.in_transaction_),
      index_(std::move(o.index_)),
      text_elements_(o.text_elements_),
      text_count_lost_(o.text_count_lost_),
      wrap_cache_valid_(o.wrap_cache_valid_),
      wrap_containers_(std::move(o.wrap_containers_)),
      wrap_target_nids_(std::move(o.wrap_target_nids_)),
      open_txs_(std::move(o.open_txs_)) {
  o.open_txs_.clear();
  o.index_.clear();
  o.text_elements_ = 0;
  o.content_state_ = next_scene_stamp();
  if (o.batch_) o.batch_->abandon();
  for (Transaction* t : open_txs_) t->scene_ = this;
  structure_revision_ = o.structure_revision_ + 1;
  ++o.structure_revision_;
  renew_revision();
  o.renew_revision();
  renew_epoch_now();
  o.renew_epoch_now();
}

Scene& Scene::operator=(Scene&& o) noexcept {
  if (this != &o) {
    settle();
    o.settle();
    detach_open_transactions();
    document_ = std::move(o.document_);
    history_ = std::move(o.history_);
    next_nid_ = o.next_nid_;
    observers_ = std::move(o.observers_);
    selection_ = std::move(o.selection_);
    in_transaction_ = o.in_transaction_;
    index_ = std::move(o.index_);
    text_elements_ = o.text_elements_;
    text_count_lost_ = o.text_count_lost_;
    wrap_cache_valid_ = o.wrap_cache_valid_;
    wrap_containers_ = std::move(o.wrap_containers_);
    wrap_target_nids_ = std::move(o.wrap_target_nids_);
    open_txs_ = std::move(o.open_txs_);
    content_state_ = o.content_state_;
    o.content_state_ = next_scene_stamp();
    o.open_txs_.clear();
    o.index_.clear();
    o.text_elements_ = 0;
    for (Transaction* t : open_txs_) t->scene_ = this;
    structure_revision_ = std::max(structure_revision_, o.structure_revision_) + 1;
    ++o.structure_revision_;
    renew_revision();
    o.renew_revision();
    renew_epoch_now();
    o.renew_epoch_now();
  }
  return *this;
}

Scene::~Scene() {
  if (batch_) batch_->abandon();
  detach_open_transactions();
}

void Scene::flush_batch() {
  touch();
  if (batch_) batch_->flush();
}

void Scene::detach_open_transactions() {
  for (Transaction* t : open_txs_) {
    t->open_ = false;
    t->scene_ = nullptr;
    t->attr_changes_.clear();
    t->attr_reshaped_.clear();
    t->node_merges_.clear();
  }
  open_txs_.clear();
}

void Scene::unregister_open(Transaction* t) {
  open_txs_.erase(std::remove(open_txs_.begin(), open_txs_.end(), t), open_txs_.end());
}

void Scene::replace_open(Transaction* from, Transaction* to) {
  std::replace(open_txs_.begin(), open_txs_.end(), from, to);
}

uint64_t Scene::max_nid(const Node& root) {
  uint64_t m = root.nid;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    m = std::max(m, n->nid);
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return m;
}

void Scene::rebuild_index(bool stamp) {
  size_t count = 0;
  {
    std::vector<const Node*> stack{&document_.root};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      count += n->children.size();
      for (const Node& c : n->children)
        if (!c.children.empty()) stack.push_back(&c);
    }
  }
  index_.clear();
  index_.reserve(count);
  text_elements_ = 0;
  text_count_lost_ = false;
  uint64_t next_stamp = stamp ? first_scene_stamps(count + 1) : 0;
  if (stamp) document_.root.stamp = next_stamp++;
  struct Frame {
    Node* n;
    size_t i;
  };
  std::vector<Frame> stack{{&document_.root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    Node* p = f.n;
    Node& c = p->children[f.i++];
    if (stamp) c.stamp = next_stamp++;
    const bool text = is_text_element(c);
    if (text) ++text_elements_;
    IndexEntry& e = index_[c.nid];
    if (++e.count == 1) {
      e.node = &c;
      e.parent_is_root = p == &document_.root;
      e.parent = p->nid;
      e.text = text;
    } else {
      e.node = nullptr;
    }
    if (!c.children.empty()) stack.push_back({&c, 0});
  }
}

uint64_t Scene::content_state() const {
  for (const Transaction* t : open_txs_)
    if (!t->pending_.empty()) return 0;
  return content_state_;
}

void Scene::restamp_history() {
  content_state_ = next_scene_stamp();
  std::vector<ChangeSet>& entries = history_.entries_;
  std::vector<uint64_t> at(entries.size() + 1);
  for (size_t k = 0; k < at.size(); ++k) at[k] = k == history_.cursor_ ? content_state_ : next_scene_stamp();
  for (size_t k = 0; k < entries.size(); ++k) entries[k].set_states(at[k], at[k + 1]);
}

void Scene::tree_changed() {
  restamp_history();
  touch_structure();
  rebuild_index(true);
  wrap_cache_valid_ = false;
}

size_t Scene::index_subtree(Node& top, Node* parent, uint64_t* number_from) {
  detail::SmallStack<std::pair<Node*, Node*>> stack;
  stack.push({&top, parent});
  // Stamps are taken from the process-wide count in blocks: one atomic add
  // per node fenced every store to a new node's (cold) memory, which was
  // most of the cost of indexing a large subtree. Stamps left over in the
  // last block are never handed out, so every stamp stays unique.
  constexpr uint64_t kStampBlock = 64;
  uint64_t stamp = 0, stamps_end = 0;
  size_t visited = 0;
  while (!stack.empty()) {
    auto [n, p] = stack.pop();
    ++visited;
    if (stamp == stamps_end) {
      stamp = first_scene_stamps(kStampBlock);
      stamps_end = stamp + kStampBlock;
    }
    // Numbered in the same visit: a new subtree's nodes are met once.
    if (number_from && n->nid == 0) n->nid = (*number_from)++;
    n->stamp = stamp++;
    const bool text = is_text_element(*n);
    if (text) ++text_elements_;
    IndexEntry& e = index_[n->nid];
    if (++e.count == 1) {
      e.node = n;
      e.parent_is_root = p == &document_.root;
      e.parent = p->nid;
      e.text = text;
    } else {
      e.node = nullptr;
    }
    // Children pushed last first, so that they come off in document order;
    // each asked for as it is pushed, so that the misses of a new subtree's
    // cold nodes overlap rather than come one after another.
    for (size_t i = n->children.size(); i-- > 0;) {
      __builtin_prefetch(&n->children[i], 1);
      stack.push({&n->children[i], n});
    }
  }
  return visited;
}

void Scene::unindex_subtree(const Node& top, uint64_t skip_first, uint64_t skip_end) {
  detail::SmallStack<const Node*> stack;
  stack.push(&top);
  while (!stack.empty()) {
    const Node* n = stack.pop();
    if (n->nid >= skip_first && n->nid < skip_end) {
      for (const Node& c : n->children) stack.push(&c);
      continue;
    }
    if (is_text_element(*n)) uncount_text_element();
    auto it = index_.find(n->nid);
    if (it != index_.end()) {
      if (--it->second.count == 0)
        index_.erase(it);
      else
        it->second.node = nullptr;
    }
    for (const Node& c : n->children) stack.push(&c);
  }
}

uint64_t Scene::unindex_run(uint64_t first, uint64_t end, uint64_t parent, const std::vector<uint64_t>& tops) {
  // In pre-order a node comes after its parent, so a nid whose parent is a
  // top or an earlier nid of the run, each proved before it, lies within
  // the subtrees. A run that does not stand as it was put in (a change
  // outside the history moved a node of it, or a nid is carried twice)
  // stops there, and the caller walks the subtrees for the rest.
  size_t t = 0;
  for (uint64_t k = first; k < end; ++k) {
    auto it = index_.find(k);
    if (it == index_.end()) return k;
    const IndexEntry& e = it->second;
    if (e.count != 1 || !e.node) return k;
    if (t < tops.size() && tops[t] == k) {
      if (e.parent != parent) return k;
      ++t;
    } else if (e.parent < first || e.parent >= k) {
      return k;
    }
    if (e.text) uncount_text_element();
    index_.erase(it);
  }
  return end;
}

void Scene::repoint_children(Node& parent, size_t from, size_t to) {
  bool root = &parent == &document_.root;
  to = std::min(to, parent.children.size());
  for (size_t i = from; i < to; ++i) {
    Node& c = parent.children[i];
    auto it = index_.find(c.nid);
    if (it == index_.end() || it->second.count != 1) continue;
    it->second.node = &c;
    it->second.parent_is_root = root;
    it->second.parent = parent.nid;
  }
}

void Scene::attach(Node& parent, size_t index, Node&& node, bool new_to_tree) {
  touch_structure();
  index = std::min(index, parent.children.size());
  const Node* before = parent.children.data();
  parent.children.insert(parent.children.begin() + ptrdiff_t(index), std::move(node));
  wrap_cache_valid_ = false;
  if (new_to_tree) index_subtree(parent.children[index], &parent);
  repoint_children(parent, parent.children.data() == before ? index : 0);
}

Node Scene::detach(Node& parent, size_t index, bool leaving_tree) {
  touch_structure();
  wrap_cache_valid_ = false;
  Node n = std::move(parent.children[index]);
  parent.children.erase(parent.children.begin() + ptrdiff_t(index));
  if (leaving_tree) unindex_subtree(n);
  repoint_children(parent, index);
  return n;
}

Node Scene::swap_child(Node& parent, size_t index, Node&& node) {
  touch_structure();
  wrap_cache_valid_ = false;
  Node old = std::move(parent.children[index]);
  unindex_subtree(old);
  parent.children[index] = std::move(node);
  index_subtree(parent.children[index], &parent);
  return old;
}

Node& Scene::wrap_child(Node& parent, size_t index, Node&& group, size_t at) {
  touch_structure();
  wrap_cache_valid_ = false;
  Node& slot = parent.children[index];
  // Moving a node moves its child list's buffer along: below the moved
  // node, every node stays where it is, and so do their index entries.
  Node moved = std::move(slot);
  slot = std::move(group);
  index_subtree(slot, &parent);
  at = std::min(at, slot.children.size());
  const Node* before = slot.children.data();
  slot.children.insert(slot.children.begin() + ptrdiff_t(at), std::move(moved));
  repoint_children(slot, slot.children.data() == before ? at : 0);
  return slot.children[at];
}

Node& Scene::unwrap_child(Node& parent, size_t index, size_t at, Node& held) {
  touch_structure();
  wrap_cache_valid_ = false;
  Node& slot = parent.children[index];
  Node moved = std::move(slot.children[at]);
  slot.children.erase(slot.children.begin() + ptrdiff_t(at));
  unindex_subtree(slot);
  held = std::move(slot);
  slot = std::move(moved);
  repoint_children(parent, index, index + 1);
  return slot;
}

size_t Scene::attach_many(Node& parent, std::vector<size_t> positions, std::vector<Node>&& nodes,
                          uint64_t* number_from, std::vector<uint64_t>* top_nids) {
  touch_structure();
  size_t visited = 0;
  const auto index_top = [&](Node& top) {
    // The child list of the top after next is asked for ahead.
    const size_t at = size_t(&top - parent.children.data());
    if (at + 2 < parent.children.size() && !parent.children[at + 2].children.empty())
      __builtin_prefetch(parent.children[at + 2].children.data(), 1);
    visited += index_subtree(top, &parent, number_from);
    if (top_nids) top_nids->push_back(top.nid);
  };
  if (top_nids) top_nids->reserve(top_nids->size() + nodes.size());
  wrap_cache_valid_ = false;
  if (!nodes.empty() && positions.front() >= parent.children.size()) {
    // All of them after the last child (new filters at the end of defs, as
    // a rule): appended where they are, the other children left in place.
    const Node* before = parent.children.data();
    const size_t from = parent.children.size();
    parent.children.reserve(from + nodes.size());
    for (Node& n : nodes) parent.children.push_back(std::move(n));
    for (size_t at = from; at < parent.children.size(); ++at) index_top(parent.children[at]);
    if (parent.children.data() != before) repoint_children(parent, 0);
    return visited;
  }
  std::vector<Node> merged;
  merged.reserve(parent.children.size() + nodes.size());
  size_t from = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    while (merged.size() < positions[i] && from < parent.children.size())
      merged.push_back(std::move(parent.children[from++]));
    positions[i] = merged.size();
    merged.push_back(std::move(nodes[i]));
  }
  while (from < parent.children.size()) merged.push_back(std::move(parent.children[from++]));
  parent.children = std::move(merged);
  for (size_t at : positions) index_top(parent.children[at]);
  repoint_children(parent, 0);
  return visited;
}

void Scene::detach_many(Node& parent, const std::vector<size_t>& positions, std::vector<Node>& out, bool unindex) {
  touch_structure();
  out.clear();
  wrap_cache_valid_ = false;
  const size_t count = parent.children.size();
  bool tail = !positions.empty() && positions.size() <= count && positions.front() == count - positions.size();
  for (size_t i = 0; tail && i < positions.size(); ++i) tail = positions[i] == positions.front() + i;
  if (tail) {
    // The last children, one after another: taken off the end, the others
    // left in place.
    out.reserve(positions.size());
    for (size_t at = positions.front(); at < count; ++at) {
      out.push_back(std::move(parent.children[at]));
      if (unindex) unindex_subtree(out.back());
    }
    parent.children.erase(parent.children.begin() + ptrdiff_t(positions.front()), parent.children.end());
    return;
  }
  std::vector<Node> kept;
  out.reserve(positions.size());
  kept.reserve(parent.children.size());
  size_t next = 0;
  for (size_t i = 0; i < parent.children.size(); ++i) {
    if (next < positions.size() && positions[next] == i) {
      ++next;
      out.push_back(std::move(parent.children[i]));
      if (unindex) unindex_subtree(out.back());
    } else {
      kept.push_back(std::move(parent.children[i]));
    }
  }
  parent.children = std::move(kept);
  repoint_children(parent, 0);
}

Node* Scene::lookup_by_walk(uint64_t nid, Node** parent_out) {
  Node& root = document_.root;
  if (root.nid == nid) {
    if (parent_out) *parent_out = nullptr;
    return &root;
  }
  struct Frame {
    Node* n;
    size_t i;
  };
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    Node* p = f.n;
    Node& c = p->children[f.i++];
    if (c.nid == nid) {
      if (parent_out) *parent_out = p;
      // Remember the address of a node that is the only one with its nid.
      auto it = index_.find(nid);
      if (it != index_.end() && it->second.count == 1) {
        it->second.node = &c;
        it->second.parent_is_root = p == &root;
        it->second.parent = p->nid;
      }
      return &c;
    }
    if (!c.children.empty()) stack.push_back({&c, 0});
  }
  return nullptr;
}

Node* Scene::lookup_index(uint64_t nid, Node** parent_out) {
  Node& root = document_.root;
  if (root.nid == nid) {
    if (parent_out) *parent_out = nullptr;
    return &root;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Gather the chain of entries from the node up to a child of the root.
    Check result = Check::Found;
    chain_.clear();
    uint64_t cur = nid;
    while (true) {
      if (cur == root.nid) {
        result = Check::Walk;  // a parent nid shared with the document node
        break;
      }
      auto it = index_.find(cur);
      if (it == index_.end()) {
        result = chain_.empty() ? Check::Absent : Check::Stale;
        break;
      }
      const IndexEntry& e = it->second;
      if (e.count != 1 || !e.node) {
        result = Check::Walk;
        break;
      }
      chain_.push_back(&e);
      if (e.parent_is_root) break;
      if (chain_.size() > index_.size()) {
        result = Check::Stale;
        break;
      }
      cur = e.parent;
    }
    if (result == Check::Found) {
      // Verify from the top down; only addresses proven live are read.
      Node* p = &root;
      for (size_t i = chain_.size(); i-- > 0;) {
        const IndexEntry& e = *chain_[i];
        if (!inside(*p, e.node)) {
          result = Check::Stale;
          break;
        }
        Node* n = e.node;
        if (n->nid != (i == 0 ? nid : chain_[i - 1]->parent)) {
          result = Check::Stale;
          break;
        }
        if (i == 0) {
          if (parent_out) *parent_out = p;
          return n;
        }
        p = n;
      }
    }
    if (result == Check::Absent) return nullptr;
    if (result == Check::Walk) return lookup_by_walk(nid, parent_out);
    // Stale: the tree changed behind the index's back. A freshly built index
    // is never stale, so one rebuild settles it.
    if (attempt == 0) rebuild_index();
  }
  return lookup_by_walk(nid, parent_out);
}

bool Scene::chain_up(uint64_t nid, std::vector<uint64_t>& out) {
  out.clear();
  // A lookup proves the chain of index entries against the tree (and
  // rebuilds a stale index), unless a shared nid sent it to a walk.
  if (!lookup_index(nid, nullptr) || nid == document_.root.nid) return false;
  uint64_t cur = nid;
  while (true) {
    auto it = index_.find(cur);
    if (it == index_.end() || it->second.count != 1 || !it->second.node) return false;
    out.push_back(cur);
    if (it->second.parent_is_root) return true;
    if (out.size() > index_.size()) return false;
    cur = it->second.parent;
  }
}

Node* Scene::find(uint64_t nid) {
  touch_from_outside();
  return lookup(nid, nullptr);
}

Node* Scene::svg_root() {
  touch_from_outside();
  return const_cast<Node*>(std::as_const(*this).svg_root());
}

const Node* Scene::svg_root() const {
  settle();
  for (const Node& c : document_.root.children)
    if (c.is_element() && c.tag == kTagSvg) return &c;
  return nullptr;
}

const Node* Scene::find(uint64_t nid) const { return lookup_to_read(nid, nullptr); }

const Node* Scene::find_with_parent(uint64_t nid, const Node** parent) const {
  Node* p = nullptr;
  const Node* n = lookup_to_read(nid, &p);
  *parent = n ? p : nullptr;
  return n;
}

bool Scene::find_parent_and_index(uint64_t nid, uint64_t& parent_nid, size_t& index) const {
  Node* parent = nullptr;
  Node* n = lookup_to_read(nid, &parent);
  if (!n || !parent) return false;
  parent_nid = parent->nid;
  index = size_t(n - parent->children.data());
  return true;
}

bool Scene::node_chain(uint64_t nid, std::vector<const Node*>& out) const {
  Scene& self = *const_cast<Scene*>(this);
  self.settle();
  out.clear();
  std::vector<uint64_t> up;
  if (self.chain_up(nid, up)) {
    // chain_up proved every entry on the way against the tree.
    for (size_t i = up.size(); i-- > 0;) out.push_back(self.index_.at(up[i]).node);
    return true;
  }
  // Shared nids: the first node in document order, found by a walk.
  return chain_to(document_.root, nid, out);
}

// ---- TreeOps ---------------------------------------------------------------

namespace detail {

Node* TreeOps::find(Scene& s, uint64_t nid, Node** parent) { return s.lookup(nid, parent); }

Node* TreeOps::find_again(Scene& s, Node* known, uint64_t structure) {
  if (!known || s.batch_ || s.structure_revision_ != structure) return nullptr;
  s.touch();
  s.stamp_for_edit(*known);
  return known;
}

void TreeOps::attach(Scene& s, Node& parent, size_t index, Node&& node, bool new_to_tree) {
  s.attach(parent, index, std::move(node), new_to_tree);
}

Node TreeOps::detach(Scene& s, Node& parent, size_t index, bool leaving_tree) {
  return s.detach(parent, index, leaving_tree);
}

Node TreeOps::swap_child(Scene& s, Node& parent, size_t index, Node&& node) {
  return s.swap_child(parent, index, std::move(node));
}

Node& TreeOps::wrap_child(Scene& s, Node& parent, size_t index, Node&& group, size_t at) {
  return s.wrap_child(parent, index, std::move(group), at);
}

Node& TreeOps::unwrap_child(Scene& s, Node& parent, size_t index, size_t at, Node& held) {
  return s.unwrap_child(parent, index, at, held);
}

void TreeOps::note_attrs_changed(Scene& s, Node& n, std::string_view key) {
  s.note_attr_key(key);
  s.stamp_for_edit(n);
  s.note_attrs_written(n, key);
}

size_t TreeOps::attach_many(Scene& s, Node& parent, std::vector<size_t> positions, std::vector<Node>&& nodes,
                            uint64_t* number_from, std::vector<uint64_t>* top_nids) {
  return s.attach_many(parent, std::move(positions), std::move(nodes), number_from, top_nids);
}

void TreeOps::detach_many(Scene& s, Node& parent, const std::vector<size_t>& positions, std::vector<Node>& out,
                          bool unindex) {
  s.detach_many(parent, positions, out, unindex);
}

uint64_t TreeOps::unindex_run(Scene& s, uint64_t first, uint64_t end, uint64_t parent,
                              const std::vector<uint64_t>& tops) {
  return s.unindex_run(first, end, parent, tops);
}

void TreeOps::unindex_subtree(Scene& s, const Node& n, uint64_t skip_first, uint64_t skip_end) {
  s.unindex_subtree(n, skip_first, skip_end);
}

void TreeOps::prefetch_lookup(Scene& s, uint64_t nid) { s.index_.prefetch(nid); }

void TreeOps::note_attr_key(Scene& s, std::string_view key) { s.note_attr_key(key); }

void TreeOps::note_attrs_written(Scene& s, const Node& n, std::string_view key) { s.note_attrs_written(n, key); }

bool TreeOps::within(Scene& s, const Node* candidate, const Node& node) {
  // Walk up from the candidate through its ancestors.
  const Node* cur = candidate;
  size_t guard = 0;
  while (cur) {
    if (cur == &node) return true;
    if (cur == &s.document_.root) return false;
    Node* parent = nullptr;
    Node* found = s.lookup(cur->nid, &parent);
    if (found != cur || ++guard > (1u << 24)) break;
    cur = parent;
  }
  // The chain could not be followed (nids shared by several nodes): search
  // the subtree for the address instead.
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n == candidate) return true;
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return false;
}

}  // namespace detail

// ---- transactions ----------------------------------------------------------

Transaction::Transaction(Transaction&& o) noexcept
    : scene_(o.scene_),
      pending_(std::move(o.pending_)),
      scratch_(o.scratch_),
      open_(o.open_),
      state_at_begin_(o.state_at_begin_),
      sel_before_(std::move(o.sel_before_)),
      attr_changes_(std::move(o.attr_changes_)),
      attr_reshaped_(std::move(o.attr_reshaped_)),
      attr_count_(o.attr_count_),
      node_merges_(std::move(o.node_merges_)) {
  if (open_ && scene_) scene_->replace_open(&o, this);
  o.open_ = false;
  o.scene_ = nullptr;
  o.attr_changes_.clear();
  o.node_merges_.clear();
}

Transaction& Transaction::operator=(Transaction&& o) noexcept {
  if (this != &o) {
    close_open();
    scene_ = o.scene_;
    pending_ = std::move(o.pending_);
    scratch_ = o.scratch_;
    open_ = o.open_;
    state_at_begin_ = o.state_at_begin_;
    sel_before_ = std::move(o.sel_before_);
    attr_changes_ = std::move(o.attr_changes_);
    attr_reshaped_ = std::move(o.attr_reshaped_);
    attr_count_ = o.attr_count_;
    node_merges_ = std::move(o.node_merges_);
    if (open_ && scene_) scene_->replace_open(&o, this);
    o.open_ = false;
    o.scene_ = nullptr;
    o.attr_changes_.clear();
    o.node_merges_.clear();
  }
  return *this;
}

Transaction::~Transaction() { close_open(); }

void Transaction::close_open() {
  // An edit abandoned half-way (an exception in a command, an early return)
  // must not stay in the tree without an undo step: roll it back.
  if (open_ && scene_) {
    try {
      scene_->rollback(*this);
    } catch (...) {
      open_ = false;
      if (scene_) scene_->unregister_open(this);
    }
  }
}

namespace {

bool holds_children(const Node& n) {
  return n.kind == NodeKind::Element || n.kind == NodeKind::Document;
}

}  // namespace

void Transaction::set_attr(uint64_t nid, std::string_view name_in, std::optional<std::string> value) {
  if (!open_ || !scene_) return;
  scene_->touch();
  const std::string name(name_in);  // the caller's text may live in the attribute list we edit
  Scene& s = *scene_;
  Node* node = s.lookup(nid, nullptr);
  if (!node) return;
  std::string key(local_name(name));
  s.note_attr_key(key);

  if (value && name.starts_with("se:")) {
    if (const Node* svg = std::as_const(s).svg_root()) {
      bool declared = std::any_of(svg->attrs.begin(), svg->attrs.end(),
                                  [](const Attr& a) { return a.name == "xmlns:se"; });
      if (!declared) {
        set_attr(svg->nid, "xmlns:se", std::string(kSeNamespaceUri));
        node = s.lookup(nid, nullptr);
        if (!node) return;
      }
    }
  }

  // A later edit of an attribute this transaction already changed keeps
  // the first edit's before state: the current one is not copied.
  auto ofNode = attr_changes_.find(nid);
  SetAttrChange* earlier = nullptr;
  if (ofNode != attr_changes_.end()) {
    auto f = ofNode->second.find(key);
    if (f != ofNode->second.end()) earlier = f->second;
  }
  // The earlier edit removed its attribute, and another of the same local
  // name is left: this edit changes that one, a change of its own.
  if (earlier && !earlier->after && detail::attr_index_of(*node, key) < node->attrs.size()) earlier = nullptr;
  std::optional<Attr> before, after;
  int32_t position = 0;
  detail::attr_edit_states(*node, name, key, std::move(value), before, after, position, earlier == nullptr);
  s.note_attrs_written(*node, key);

  if (earlier) {
    const bool reshapes = earlier->after.has_value() != after.has_value();
    const uint64_t number = earlier->recorded;
    auto last = reshapes ? attr_reshaped_.find(nid) : attr_reshaped_.end();
    if (last != attr_reshaped_.end() && last->second > number) {
      // A later change added or took away an attribute of the node: this
      // edit is a change of its own, the attribute going where the merge
      // would have put it (and back as it was when the edit restores it).
      before = earlier->after;
      if (detail::same_attr_state(earlier->before, after)) after = earlier->before;
      if (!before) position = detail::attr_insert_index(*node, earlier->position);
      earlier = nullptr;
    } else if (reshapes) {
      attr_reshaped_[nid] = number;
      // Taken away now: undo puts it back where it is (an earlier change
      // may have moved it since this one was recorded).
      if (earlier->after) earlier->position = position;
    }
  }
  if (earlier) {
    if (detail::same_attr_state(earlier->before, after)) {
      detail::put_attr_state(*node, key, earlier->after, earlier->before, earlier->position);
      auto& list = pending_.changes();
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const std::unique_ptr<Change>& c) { return c.get() == earlier; });
      ofNode->second.erase(key);
      if (ofNode->second.empty()) attr_changes_.erase(ofNode);
      if (it != list.end()) list.erase(it);
    } else {
      detail::put_attr_state(*node, key, earlier->after, after, earlier->position);
      earlier->after = std::move(after);
    }
    return;
  }
  if (detail::same_attr_state(before, after)) return;
  detail::put_attr_state(*node, key, before, after, position);
  const uint64_t number = ++attr_count_;
  // Noted only while an earlier change of the node may merge.
  if (ofNode != attr_changes_.end() && before.has_value() != after.has_value()) attr_reshaped_[nid] = number;
  auto change = std::make_unique<SetAttrChange>(nid, key, std::move(before), std::move(after),
                                                position);
  change->recorded = number;
  attr_changes_[nid][key] = change.get();
  pending_.push(std::move(change));
}

void Transaction::set_ordered_attrs(uint64_t nid, std::vector<Attr> attrs) {
  if (!open_ || !scene_) return;
  scene_->touch();
  Node* node = scene_->lookup(nid, nullptr);
  if (!node) return;
  std::vector<Attr> before = node->attrs;
  scene_->note_attrs_written(*node, {});
  node->attrs = std::move(attrs);
  attr_changes_.erase(nid);
  scene_->wrap_cache_valid_ = false;
  pending_.push(std::make_unique<SetOrderedAttrsChange>(nid, std::move(before), node->attrs));
}

uint64_t Transaction::insert_node(uint64_t parent, size_t index, Node node) {
  if (!open_ || !scene_) return 0;
  scene_->touch();
  Scene& s = *scene_;
  Node* p = s.lookup(parent, nullptr);
  // Only elements and the document hold children that are written out; a
  // node put under text or a comment would silently vanish from the file.
  if (!p || !holds_children(*p)) return 0;
  // Record the place the node really takes: undo takes out the child at the
  // recorded index, so an index past the end must not be kept as given.
  index = std::min(index, p->children.size());
  std::vector<Node*> stack{&node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->nid == 0) n->nid = s.next_nid_++;
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  uint64_t id = node.nid;
  forget_attr_merges_in(node);
  auto change = std::make_unique<InsertNodeChange>(parent, index, id, std::move(node));
  change->apply(s);
  node_merges_[id] = change.get();
  pending_.push(std::move(change));
  return id;
}

void Transaction::remove_node(uint64_t nid) {
  if (!open_ || !scene_) return;
  Scene& s = *scene_;
  Node* parent = nullptr;
  Node* n = s.lookup(nid, &parent);
  if (!n || !parent) return;
  size_t index = size_t(n - parent->children.data());
  forget_attr_merges_in(*n);
  auto change = std::make_unique<RemoveNodeChange>(parent->nid, index, nid);
  change->apply(s);
  pending_.push(std::move(change));
}

bool Transaction::remove_children(uint64_t parent, const std::vector<uint64_t>& nids) {
  if (!open_ || !scene_ || nids.empty()) return false;
  Scene& s = *scene_;
  Node* p = s.lookup(parent, nullptr);
  if (!p) return false;
  std::unordered_set<uint64_t> wanted(nids.begin(), nids.end());
  if (wanted.size() != nids.size()) return false;
  std::vector<size_t> positions;
  std::vector<uint64_t> order;
  positions.reserve(nids.size());
  order.reserve(nids.size());
  for (size_t i = 0; i < p->children.size(); ++i) {
    const uint64_t nid = p->children[i].nid;
    if (!wanted.count(nid)) continue;
    positions.push_back(i);
    order.push_back(nid);
  }
  // Every nid once, each carried by one child.
  if (order.size() != nids.size() || std::unordered_set<uint64_t>(order.begin(), order.end()).size() != order.size())
    return false;
  for (size_t at : positions) forget_attr_merges_in(p->children[at]);
  auto change = std::make_unique<RemoveNodesChange>(parent, std::move(positions), std::move(order));
  change->apply(s);
  pending_.push(std::move(change));
  return true;
}

namespace {

// Gives every node of the subtree without a nid a fresh one.
void number_new_nodes(Node& top, uint64_t& next) {
  detail::SmallStack<Node*> stack;
  stack.push(&top);
  while (!stack.empty()) {
    Node* n = stack.pop();
    if (n->nid == 0) n->nid = next++;
    for (size_t i = n->children.size(); i-- > 0;) stack.push(&n->children[i]);
  }
}

// The transaction's last change when it is a record of that kind, else null.
template <typename Record>
Record* scene_last_record(ChangeSet& pending, int kind) {
  auto& list = pending.changes();
  return !list.empty() && list.back()->kind() == kind ? static_cast<Record*>(list.back().get()) : nullptr;
}

template <typename Record>
Record* scene_new_record(ChangeSet& pending) {
  auto fresh = std::make_unique<Record>();
  Record* r = fresh.get();
  pending.push(std::move(fresh));
  return r;
}

}  // namespace

Node* Transaction::replacement_place(uint64_t nid, Node& node, size_t& index) {
  Scene& s = *scene_;
  Node* parent = nullptr;
  Node* n = s.lookup(nid, &parent);
  if (!n || !parent) return nullptr;
  index = size_t(n - parent->children.data());
  number_new_nodes(node, s.next_nid_);
  forget_attr_merges_in(*n);
  forget_attr_merges_in(node);
  return parent;
}

uint64_t Transaction::replace_node(uint64_t nid, Node node) {
  if (!open_ || !scene_) return 0;
  Scene& s = *scene_;
  auto merge = node_merges_.find(nid);
  Change* earlier = merge != node_merges_.end() ? merge->second : nullptr;
  size_t index = 0;
  Node* parent = replacement_place(nid, node, index);
  if (!parent) return 0;
  const uint64_t id = node.nid;
  if (earlier && id != nid) {
    // The node was put there by this transaction: that change now puts the
    // new node there, and the replaced one is dropped (nothing before this
    // transaction held it, nothing after it will).
    if (auto* r = dynamic_cast<ReplaceNodeChange*>(earlier)) {
      r->after = id;
    } else if (auto* ins = dynamic_cast<InsertNodeChange*>(earlier)) {
      ins->nid = id;
    } else {
      earlier = nullptr;
    }
    if (earlier) {
      detail::TreeOps::swap_child(s, *parent, index, std::move(node));
      node_merges_[id] = earlier;
      return id;
    }
  }
  auto change = std::make_unique<ReplaceNodeChange>(parent->nid, index, nid, id, std::move(node));
  change->apply(s);
  node_merges_[id] = change.get();
  pending_.push(std::move(change));
  return id;
}

uint64_t Transaction::replace_node_batched(uint64_t nid, Node node) {
  if (!open_ || !scene_) return 0;
  if (node_merges_.count(nid)) return replace_node(nid, std::move(node));
  Scene& s = *scene_;
  size_t index = 0;
  Node* parent = replacement_place(nid, node, index);
  if (!parent) return 0;
  const uint64_t id = node.nid;
  ReplaceNodesChange* record = scene_last_record<ReplaceNodesChange>(pending_, kReplaceNodesChange);
  if (!record) record = scene_new_record<ReplaceNodesChange>(pending_);
  ReplaceNodesChange::Entry& e = record->entries.emplace_back();
  e.parent = parent->nid;
  e.index = index;
  e.before = nid;
  e.after = id;
  e.held = detail::TreeOps::swap_child(s, *parent, index, std::move(node));
  return id;
}

uint64_t Transaction::wrap_node_batched(uint64_t nid, Node group, size_t at, std::string_view drop) {
  if (!open_ || !scene_ || !group.is_element() || drop.find(':') != std::string_view::npos) return 0;
  Scene& s = *scene_;
  Node* parent = nullptr;
  Node* n = s.lookup(nid, &parent);
  if (!n || !parent) return 0;
  const size_t index = size_t(n - parent->children.data());
  forget_attr_merges_in(group);
  number_new_nodes(group, s.next_nid_);
  // The node is no longer where a change of this transaction put it. Its
  // attribute changes go on merging: the move leaves its attributes alone,
  // and they find it by nid wherever it stands.
  node_merges_.erase(nid);
  const uint64_t id = group.nid;
  WrapNodesChange* record = scene_last_record<WrapNodesChange>(pending_, kWrapNodesChange);
  if (record && record->drop != drop) record = nullptr;
  if (!record) {
    record = scene_new_record<WrapNodesChange>(pending_);
    record->drop = std::string(drop);
  }
  WrapNodesChange::Entry& e = record->entries.emplace_back();
  e.parent = parent->nid;
  e.index = index;
  e.nid = nid;
  e.group = id;
  e.at = std::min(at, group.children.size());
  Node& moved = detail::TreeOps::wrap_child(s, *parent, index, std::move(group), size_t(e.at));
  e.wrapped = true;
  if (!drop.empty() && detail::attr_index_of(moved, drop) < moved.attrs.size()) {
    // The node's attribute list changes under this record: an earlier
    // change of the transaction can no longer take a later edit of it.
    attr_changes_.erase(nid);
    attr_reshaped_.erase(nid);
    detail::TreeOps::note_attrs_changed(s, moved, drop);
    std::vector<Attr>& attrs = moved.attrs;
    size_t kept = 0;
    for (size_t i = 0; i < attrs.size(); ++i) {
      if (has_local_name(attrs[i].name, drop))
        e.dropped.emplace_back(uint32_t(i), std::move(attrs[i]));
      else if (kept++ != i)
        attrs[kept - 1] = std::move(attrs[i]);
    }
    attrs.erase(attrs.begin() + ptrdiff_t(kept), attrs.end());
  }
  return id;
}

std::vector<uint64_t> Transaction::insert_nodes(uint64_t parent, std::vector<std::pair<size_t, Node>> nodes) {
  std::vector<uint64_t> ids;
  if (!open_ || !scene_ || nodes.empty()) return ids;
  Scene& s = *scene_;
  Node* p = s.lookup(parent, nullptr);
  if (!p || !holds_children(*p)) return ids;
  std::vector<size_t> positions;
  std::vector<Node> held;
  positions.reserve(nodes.size());
  held.reserve(nodes.size());
  size_t count = p->children.size();
  for (auto& [index, node] : nodes) {
    // Ascending, and never past the end of the list as it grows.
    size_t at = std::min(index, count);
    if (!positions.empty()) at = std::max(at, positions.back() + 1);
    positions.push_back(at);
    ++count;
    held.push_back(std::move(node));
  }
  auto change = std::make_unique<InsertNodesChange>(parent, std::move(positions), std::vector<uint64_t>{},
                                                    std::move(held));
  // Numbered as they are indexed, in the order number_new_nodes would give.
  change->apply_numbering(s, s.next_nid_);
  ids = change->nids;
  if (!attr_changes_.empty() || !node_merges_.empty()) {
    // The nodes moved in from elsewhere keep their nids, which merges may
    // know; the freshly numbered ones are new to them. p has not moved.
    for (size_t k = 0; k < ids.size(); ++k) {
      const size_t at = change->positions[k];
      if (at < p->children.size() && p->children[at].nid == ids[k])
        forget_attr_merges_in(p->children[at]);
      else
        forget_attr_merges_under(ids[k]);
    }
  }
  pending_.push(std::move(change));
  return ids;
}

void Transaction::reorder_node(uint64_t nid, uint64_t new_parent, size_t index) {
  if (!open_ || !scene_) return;
  Scene& s = *scene_;
  Node* parent = nullptr;
  Node* n = s.lookup(nid, &parent);
  if (!n || !parent) return;
  size_t from = size_t(n - parent->children.data());
  // A destination that does not exist, or that lies inside the node itself,
  // would lose the node: leave it where it is and record nothing.
  Node* dest = s.lookup(new_parent, nullptr);
  if (!dest || !holds_children(*dest) || detail::TreeOps::within(s, dest, *n)) return;
  size_t limit = dest->children.size() - (dest == parent ? 1 : 0);
  size_t target = std::min(index, limit);
  forget_node_merges_in(*n);
  auto change = std::make_unique<ReorderNodeChange>(nid, NodePosition{parent->nid, from},
                                                    NodePosition{new_parent, target});
  change->apply(s);
  pending_.push(std::move(change));
}

void Transaction::forget_attr_merges() {
  // An attribute change recorded before an edit that replaces the node's
  // attribute list or moves the node in or out of the tree can no longer be
  // cancelled or extended in place: putting its old state back would be
  // undone by the later edit's own undo, and redo would put the node back
  // as that edit saw it. Later edits record changes of their own instead.
  attr_changes_.clear();
  attr_reshaped_.clear();
}

void Transaction::forget_attr_merges_under(uint64_t nid) {
  if ((attr_changes_.empty() && node_merges_.empty()) || !scene_) return;
  if (const Node* n = scene_->lookup_index(nid, nullptr)) {
    forget_attr_merges_in(*n);
  } else {
    forget_attr_merges();
    node_merges_.clear();
  }
}

void Transaction::forget_attr_merges_in(const Node& top) {
  // Only the nodes the edit moves are concerned: changes of other nodes,
  // such as the parent whose children an edit replaces, go on merging.
  if (attr_changes_.empty() && node_merges_.empty()) return;
  std::vector<const Node*> stack{&top};
  while (!stack.empty() && (!attr_changes_.empty() || !node_merges_.empty())) {
    const Node* n = stack.back();
    stack.pop_back();
    attr_changes_.erase(n->nid);
    node_merges_.erase(n->nid);
    for (const Node& c : n->children) stack.push_back(&c);
  }
}

void Transaction::forget_node_merges_under(uint64_t nid) {
  if (node_merges_.empty() || !scene_) return;
  if (const Node* n = scene_->lookup_index(nid, nullptr)) {
    forget_node_merges_in(*n);
  } else {
    node_merges_.clear();
  }
}

void Transaction::forget_node_merges_in(const Node& top) {
  if (node_merges_.empty()) return;
  std::vector<const Node*> stack{&top};
  while (!stack.empty() && !node_merges_.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    node_merges_.erase(n->nid);
    for (const Node& c : n->children) stack.push_back(&c);
  }
}

void Transaction::set_selection_after(std::vector<uint64_t> nids) {
  pending_.set_sel_after(std::move(nids));
}

void Transaction::cut_redo_now() {
  if (open_ && scene_ && !scratch_) scene_->history_.cut_redo();
}

Transaction Scene::begin(std::string label, bool preview) {
  touch();
  in_transaction_ = true;
  Transaction t;
  t.scene_ = this;
  t.pending_.set_label(std::move(label));
  t.pending_.set_sel_before(selection_);
  t.pending_.set_sel_after(selection_);
  t.scratch_ = preview;
  t.open_ = true;
  t.state_at_begin_ = content_state_;
  t.sel_before_ = selection_;
  register_open(&t);
  return t;
}

void Scene::commit(Transaction& tx) {
  touch();
  if (!tx.open_ || tx.scene_ != this) return;
  settle();
  if (!tx.pending_.empty()) run_area_frames(tx);
  if (!tx.pending_.empty()) run_text_wrap(tx);
  tx.open_ = false;
  unregister_open(&tx);
  tx.attr_changes_.clear();
  tx.node_merges_.clear();
  in_transaction_ = !open_txs_.empty();
  if (tx.pending_.empty()) return;
  const uint64_t before = content_state_;
  content_state_ = next_scene_stamp();
  ChangeSet& entry = history_.push(std::move(tx.pending_));
  entry.set_states(before, content_state_);
  tx.pending_ = ChangeSet();
  selection_ = entry.sel_after();
  notify_observers(entry, kNoticeCommit);
}

void Scene::commit_with_label(Transaction& tx, std::string label) {
  if (!tx.open_ || tx.scene_ != this) return;
  tx.pending_.set_label(std::move(label));
  commit(tx);
}

void Scene::commit_untracked(Transaction& tx) {
  touch();
  if (!tx.open_ || tx.scene_ != this) return;
  settle();
  tx.open_ = false;
  unregister_open(&tx);
  tx.attr_changes_.clear();
  tx.node_merges_.clear();
  in_transaction_ = !open_txs_.empty();
  if (tx.pending_.empty()) return;
  restamp_history();
  selection_ = tx.pending_.sel_after();
  notify_observers(tx.pending_, kNoticeCommit);
}

ChangeSet Scene::commit_untracked_take(Transaction& tx) {
  commit_untracked(tx);
  ChangeSet out = std::move(tx.pending_);
  tx.pending_ = ChangeSet();
  return out;
}

void Scene::rollback(Transaction& tx) {
  touch();
  if (!tx.open_ || tx.scene_ != this) return;
  settle();
  tx.open_ = false;
  unregister_open(&tx);
  tx.attr_changes_.clear();
  tx.node_merges_.clear();
  in_transaction_ = !open_txs_.empty();
  tx.pending_.revert(*this);
  // Back where it began, unless something else changed the tree meanwhile.
  if (!tx.pending_.empty() && content_state_ != tx.state_at_begin_) restamp_history();
  selection_ = tx.sel_before_;
  if (!tx.pending_.empty()) notify_observers(tx.pending_, kNoticeUndo);
}

// ---- history and observers -------------------------------------------------

void Scene::undo() {
  touch();
  settle();
  if (history_.cursor_ == 0) return;
  --history_.cursor_;
  ChangeSet& entry = history_.entries_[history_.cursor_];
  entry.revert(*this);
  content_state_ = entry.state_before();
  selection_ = entry.sel_before();
  notify_observers(entry, kNoticeUndo);
}

void Scene::redo() {
  touch();
  settle();
  if (history_.cursor_ >= history_.entries_.size()) return;
  ChangeSet& entry = history_.entries_[history_.cursor_];
  ++history_.cursor_;
  entry.apply(*this);
  content_state_ = entry.state_after();
  selection_ = entry.sel_after();
  notify_observers(entry, kNoticeRedo);
}

void Scene::clear_history() {
  touch();
  history_.clear();
  selection_.clear();
}

void Scene::add_observer(UndoObserver* o) {
  if (o) observers_.push_back(o);
}

void Scene::remove_observer(UndoObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void Scene::notify_observers(const ChangeSet& cs, int kind) {
  if (observers_.empty()) return;
  const TouchedNids touched = cs.touched();
  // An observer may remove itself while being told.
  std::vector<UndoObserver*> list = observers_;
  for (UndoObserver* o : list) {
    if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
      o->on_change(cs, kind, touched);
  }
}

// ---- commit-time area frames -----------------------------------------------

namespace {

std::string_view strip_hash(std::string_view s) {
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  return s;
}

bool is_area_text(const Node& n) {
  return n.is_element() && n.tag == kTagText && n.find_attr("data-vxm-area-shape") &&
         n.find_attr("data-vxm-area");
}

// Number text of the frame: rounded to hundredths, "%.2f", zeros trimmed.
std::string frame_num(double v) {
  double r = std::round(v * 100.0) / 100.0;
  if (r == 0) r = 0;  // no negative zero
  char buf[400];  // "%.2f" of any double, written without the process locale
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
  std::string s(buf, size_t(res.ptr - buf));
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

const Node* first_element_with_id(const Node& root, std::string_view id) {
  std::vector<const Node*> stack;
  for (size_t i = root.children.size(); i-- > 0;) stack.push_back(&root.children[i]);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      const Attr* a = n->find_attr("id");
      if (a && !a->value.empty() && a->value == id) return n;
    }
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return nullptr;
}

}  // namespace

void Scene::run_area_frames(Transaction& tx) {
  if (!may_hold_text()) return;  // no area text, so no frame to follow one
  const TouchedNids touched = tx.pending_.touched();
  if (touched.empty()) return;

  // Only an area text that was touched, or whose frame was touched, can need
  // an update; the frame shares the text's parent, so a touched frame's
  // texts are among its siblings.
  // Each parent's children are scanned once, however many of them were
  // touched: moving thousands of siblings must not cost thousands of scans.
  std::unordered_set<const Node*> cand_set;
  std::unordered_map<const Node*, std::unordered_set<std::string_view>> ids_by_parent;
  for (uint64_t nid : touched) {
    Node* parent = nullptr;
    Node* x = lookup_to_read(nid, &parent);
    if (!x || !x->is_element()) continue;
    if (is_area_text(*x)) cand_set.insert(x);
    const std::string& id = x->attr("id");
    if (id.empty() || !parent) continue;
    ids_by_parent[parent].insert(id);
  }
  for (const auto& [parent, ids] : ids_by_parent)
    for (const Node& sib : parent->children)
      if (is_area_text(sib) && ids.count(strip_hash(sib.attr("data-vxm-area-shape")))) cand_set.insert(&sib);
  if (cand_set.empty()) return;

  std::vector<const Node*> cands;
  if (cand_set.size() == 1) {
    cands.push_back(*cand_set.begin());
  } else {
    std::vector<const Node*> stack{&document_.root};
    while (!stack.empty() && cands.size() < cand_set.size()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (cand_set.count(n)) cands.push_back(n);
      for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
    }
  }

  struct Setting {
    uint64_t nid;
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Setting> queue;
  for (const Node* t : cands) {
    std::string_view ref = strip_hash(t->attr("data-vxm-area-shape"));
    if (ref.empty()) continue;
    const Node* f = first_element_with_id(document_.root, ref);
    if (!f || f->tag != kTagRect) continue;
    const std::string& back = f->attr("data-vxm-area-text");
    if (!back.empty() && strip_hash(back) != t->attr("id")) continue;
    Node* tp = nullptr;
    Node* fp = nullptr;
    if (lookup_to_read(t->nid, &tp) != t || lookup_to_read(f->nid, &fp) != f || !tp || tp != fp) continue;
    if (!touched.count(t->nid) && !touched.count(f->nid)) continue;

    const std::string& area = t->attr("data-vxm-area");
    const char* s = area.c_str();
    char* end = nullptr;
    double w = c_strtod(s, &end);
    if (end == s || *end != ',') continue;
    const char* hs = end + 1;
    double h = c_strtod(hs, &end);
    if (end == hs || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) continue;
    double x = t->attr_num("x", 0) + 0.5;
    double y = t->attr_num("y", 0) + 0.5;
    if (!std::isfinite(x) || !std::isfinite(y)) continue;

    auto want = [&](const char* name, double target) {
      const Attr* a = f->find_attr(name);
      if (a) {
        const char* vs = a->value.c_str();
        char* ve = nullptr;
        double cur = c_strtod(vs, &ve);
        if (ve != vs && std::fabs(cur - target) < 1e-6) return;
      }
      queue.push_back({f->nid, name, frame_num(target)});
    };
    want("x", x);
    want("y", y);
    want("width", std::max(w - 1, 1.0));
    want("height", std::max(h - 1, 1.0));
    std::optional<std::string> tt = t->attr_opt("transform");
    std::optional<std::string> ft = f->attr_opt("transform");
    if (tt != ft) queue.push_back({f->nid, "transform", tt});
  }
  for (Setting& st : queue) tx.set_attr(st.nid, st.name, std::move(st.value));
}

// ---- commit-time text wrap -------------------------------------------------

namespace {

struct HookStore {
  std::mutex mu;
  WrapReflowHook hook;
};

HookStore& hook_store() {
  static HookStore store;
  return store;
}

WrapReflowHook current_hook() {
  HookStore& s = hook_store();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.hook;
}

}  // namespace

void set_wrap_reflow_hook(WrapReflowHook hook) {
  HookStore& s = hook_store();
  std::lock_guard<std::mutex> lock(s.mu);
  s.hook = std::move(hook);
}

bool has_wrap_reflow_hook() {
  HookStore& s = hook_store();
  std::lock_guard<std::mutex> lock(s.mu);
  return bool(s.hook);
}

void Scene::note_attr_key(std::string_view key) {
  if (key == "id" || key == "data-vxm-wrap-targets" || key == "data-vxm-area")
    wrap_cache_valid_ = false;
}

void Scene::run_text_wrap(Transaction& tx) {
  WrapReflowHook hook = current_hook();
  if (!hook || !may_hold_text()) return;  // every wrap container is a text

  if (!wrap_cache_valid_) {
    wrap_containers_.clear();
    wrap_target_nids_.clear();
    std::unordered_map<std::string, uint64_t> ids;
    std::vector<const Node*> stack;
    for (size_t i = document_.root.children.size(); i-- > 0;)
      stack.push_back(&document_.root.children[i]);
    while (!stack.empty()) {
      const Node& n = *stack.back();
      stack.pop_back();
      if (n.is_element()) {
        const std::string& id = n.attr("id");
        if (!id.empty()) ids.emplace(id, n.nid);
        const std::string& wt = n.attr("data-vxm-wrap-targets");
        if (n.tag == kTagText && !wt.empty() && n.find_attr("data-vxm-area")) {
          WrapContainer c{n.nid, {}};
          size_t i = 0;
          while (i < wt.size()) {
            size_t j = wt.find_first_of(" ,\t\n", i);
            if (j == std::string::npos) j = wt.size();
            std::string_view piece = strip_hash(std::string_view(wt).substr(i, j - i));
            if (!piece.empty()) c.targets.emplace_back(piece);
            i = j + 1;
          }
          if (!c.targets.empty()) wrap_containers_.push_back(std::move(c));
        }
      }
      for (size_t i = n.children.size(); i-- > 0;) stack.push_back(&n.children[i]);
    }
    for (const WrapContainer& c : wrap_containers_)
      for (const std::string& t : c.targets) {
        auto it = ids.find(t);
        wrap_target_nids_[t] = it == ids.end() ? 0 : it->second;
      }
    wrap_cache_valid_ = true;
  }
  if (wrap_containers_.empty()) return;

  const TouchedNids touched = tx.pending_.touched();
  if (touched.empty()) return;
  bool all_exist = true;
  for (uint64_t nid : touched) {
    if (nid == 0) continue;
    if (!lookup_to_read(nid, nullptr)) {
      all_exist = false;
      break;
    }
  }

  // Elements with a touched descendant: a group's exclusion moves with its
  // members. Each walk up stops at an element already marked.
  std::unordered_set<uint64_t> inner_touched;
  for (uint64_t nid : touched) {
    Node* parent = nullptr;
    if (nid == 0 || !lookup_to_read(nid, &parent)) continue;
    while (parent && parent != &document_.root && inner_touched.insert(parent->nid).second) {
      Node* up = nullptr;
      if (lookup_to_read(parent->nid, &up) != parent) break;
      parent = up;
    }
  }

  std::vector<uint64_t> affected;
  for (const WrapContainer& c : wrap_containers_) {
    bool hit = false;
    for (const std::string& t : c.targets) {
      uint64_t target = wrap_target_nids_[t];
      if (target == 0) {
        if (!all_exist) hit = true;
      } else if (inner_touched.count(target)) {
        hit = true;
      } else {
        // The target and its ancestor elements, up to the top.
        Node* parent = nullptr;
        Node* cur = lookup_to_read(target, &parent);
        while (cur && cur->is_element()) {
          if (touched.count(cur->nid)) {
            hit = true;
            break;
          }
          if (!parent || parent == &document_.root) break;
          cur = parent;
          if (lookup_to_read(cur->nid, &parent) != cur) break;
        }
      }
      if (hit) break;
    }
    if (hit) affected.push_back(c.nid);
  }
  for (uint64_t nid : affected) hook(*this, tx, nid);
}

}  // namespace svgscene


#include "scene/core/change.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "scene/core/change_kinds.h"
#include "scene/core/scene.h"
#include "scene/core/struct_batch.h"

namespace svgscene {

// ---- ChangeSet -------------------------------------------------------------

void ChangeSet::apply(Scene& scene) { detail::replay(scene, changes_, true); }

void ChangeSet::revert(Scene& scene) { detail::replay(scene, changes_, false); }

void ChangeSet::collect_touched(std::vector<uint64_t>& out) const {
  for (const auto& c : changes_) c->collect_touched(out);
}

size_t ChangeSet::weight() const {
  size_t w = 0;
  for (const auto& c : changes_) w += c->weight();
  return w;
}

TouchedNids ChangeSet::touched() const {
  std::vector<uint64_t> nids;
  collect_touched(nids);
  return TouchedNids(std::move(nids));
}

TouchedNids::TouchedNids(std::vector<uint64_t> nids) : nids_(std::move(nids)) {
  if (!std::is_sorted(nids_.begin(), nids_.end())) std::sort(nids_.begin(), nids_.end());
  nids_.erase(std::unique(nids_.begin(), nids_.end()), nids_.end());
}

bool TouchedNids::contains(uint64_t nid) const { return std::binary_search(nids_.begin(), nids_.end(), nid); }

// ---- freeing dropped steps -------------------------------------------------

namespace {

// Set once the disposer is destroyed at exit: later steps are freed at once.
std::atomic<bool> g_disposer_gone{false};

// Frees the change sets handed to it on a thread of its own: the steps a
// command cuts from the history can hold the nodes of thousands of
// elements, which the command need not wait for. At exit it frees what is
// still queued before the process ends.
class StepDisposer {
 public:
  ~StepDisposer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    g_disposer_gone = true;
  }

  // False when no thread can be had; the caller then frees the steps.
  bool put(std::vector<ChangeSet>& steps) {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_) return false;
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread([this] { run(); });
      } catch (...) {
        return false;
      }
    }
    for (ChangeSet& cs : steps) queue_.push_back(std::move(cs));
    steps.clear();
    wake_.notify_one();
    return true;
  }

  void wait_idle() {
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mu_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything is freed
      std::vector<ChangeSet> doomed = std::move(queue_);
      queue_.clear();
      busy_ = true;
      lock.unlock();
      doomed.clear();
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<ChangeSet> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

StepDisposer& step_disposer() {
  static StepDisposer d;
  return d;
}

// Steps lighter than this are freed at once: waking the thread would cost
// more than freeing them.
constexpr size_t kDisposeWeight = 256;

// Hands the entries [from, to) to the disposer (or frees them, when they are
// light) and erases them.
void dispose_entries(std::vector<ChangeSet>& entries, size_t from, size_t to) {
  if (from >= to) return;
  size_t weight = 0;
  for (size_t i = from; i < to && weight < kDisposeWeight; ++i) weight += entries[i].weight();
  if (weight < kDisposeWeight) {
    entries.erase(entries.begin() + ptrdiff_t(from), entries.begin() + ptrdiff_t(to));
    return;
  }
  std::vector<ChangeSet> steps;
  steps.reserve(to - from);
  for (size_t i = from; i < to; ++i) steps.push_back(std::move(entries[i]));
  entries.erase(entries.begin() + ptrdiff_t(from), entries.begin() + ptrdiff_t(to));
  if (!g_disposer_gone && step_disposer().put(steps)) return;
  steps.clear();
}

}  // namespace

namespace detail {
void wait_for_dropped_steps() {
  if (!g_disposer_gone) step_disposer().wait_idle();
}
}  // namespace detail

// ---- History ---------------------------------------------------------------

void History::cut_redo() {
  if (cursor_ >= entries_.size()) return;
  if (mark_ > int64_t(cursor_)) mark_ = -1;
  dispose_entries(entries_, cursor_, entries_.size());
}

ChangeSet& History::push(ChangeSet&& cs) {
  cut_redo();
  entries_.push_back(std::move(cs));
  cursor_ = entries_.size();
  if (max_depth_ != 0 && entries_.size() > max_depth_) drop_oldest(entries_.size() - max_depth_);
  return entries_.back();
}

void History::drop_oldest(uint64_t drop) {
  drop = std::min<uint64_t>(drop, entries_.size());
  dispose_entries(entries_, 0, size_t(drop));
  cursor_ = cursor_ < drop ? 0 : cursor_ - drop;
  mark_ = (mark_ < 0 || uint64_t(mark_) < drop) ? -1 : mark_ - int64_t(drop);
}

void History::set_max_depth(uint64_t depth) {
  max_depth_ = depth;
  if (depth != 0 && depth < entries_.size()) drop_oldest(entries_.size() - depth);
}

std::string History::undo_label() const {
  return cursor_ == 0 ? std::string() : entries_[cursor_ - 1].label();
}

std::string History::redo_label() const {
  return cursor_ >= entries_.size() ? std::string() : entries_[cursor_].label();
}

void History::clear() {
  while (!entries_.empty()) entries_.pop_back();
  cursor_ = 0;
  mark_ = 0;
}

void History::retire_all() {
  while (!retired_.empty()) retired_.pop_back();
  retired_ = std::move(entries_);
  entries_.clear();
  cursor_ = 0;
  mark_ = 0;
}

// ---- attribute states ------------------------------------------------------

namespace detail {

size_t attr_index_of(const Node& node, std::string_view key) {
  // No local name holds a colon.
  if (key.find(':') != std::string_view::npos) return node.attrs.size();
  for (size_t i = 0; i < node.attrs.size(); ++i)
    if (has_local_name(node.attrs[i].name, key)) return i;
  return node.attrs.size();
}

int32_t attr_insert_index(const Node& node, int32_t position) {
  const size_t count = node.attrs.size();
  return int32_t(position < 0 ? count : std::min<size_t>(size_t(position), count));
}

void put_attr_state(Node& node, const std::string& key, const std::optional<Attr>& from,
                    const std::optional<Attr>& to, int32_t position) {
  const size_t count = node.attrs.size();
  const size_t index = from ? attr_index_of(node, key) : count;
  if (to) {
    if (index < count) {
      node.attrs[index] = *to;
    } else {
      node.attrs.insert(node.attrs.begin() + attr_insert_index(node, position), *to);
    }
  } else if (index < count) {
    node.attrs.erase(node.attrs.begin() + ptrdiff_t(index));
  }
}

bool same_attr_state(const std::optional<Attr>& a, const std::optional<Attr>& b) {
  if (!a || !b) return !a && !b;
  return a->hasValue == b->hasValue && a->value == b->value;
}

void attr_edit_states(const Node& node, std::string_view name, const std::string& key,
                      std::optional<std::string> value, std::optional<Attr>& before, std::optional<Attr>& after,
                      int32_t& position, bool keepBefore) {
  before.reset();
  after.reset();
  position = int32_t(node.attrs.size());
  const Attr* found = nullptr;
  if (const size_t i = attr_index_of(node, key); i < node.attrs.size()) {
    found = &node.attrs[i];
    if (keepBefore) before = node.attrs[i];
    position = int32_t(i);
  }
  if (!value) return;
  if (found) {
    // The edited attribute is written rebuilt from its parts, so its old
    // value and source text are not copied along. Built where it is kept.
    Attr& a = after.emplace();
    a.ws = found->ws;
    a.name = found->name;
    a.quote = found->quote;
    a.value = std::move(*value);
    // A bare attribute that receives a value must be written with it.
    a.hasValue = true;
    a.dirty = true;
    return;
  }
  Attr a;
  a.ws = " ";
  a.name = name;
  a.hasValue = true;
  a.quote = '"';
  for (const Attr& o : node.attrs) {
    if (o.quote == '"' || o.quote == '\'') {
      a.quote = o.quote;
      break;
    }
  }
  a.value = std::move(*value);
  a.dirty = true;
  after = std::move(a);
}

}  // namespace detail

// ---- change kinds ----------------------------------------------------------

using detail::TreeOps;

void SetAttrChange::apply(Scene& s) {
  TreeOps::note_attr_key(s, key);
  if (Node* n = TreeOps::find(s, nid)) {
    TreeOps::note_attrs_written(s, *n, key);
    detail::put_attr_state(*n, key, before, after, position);
  }
}

void SetAttrChange::revert(Scene& s) {
  TreeOps::note_attr_key(s, key);
  if (Node* n = TreeOps::find(s, nid)) {
    TreeOps::note_attrs_written(s, *n, key);
    detail::put_attr_state(*n, key, after, before, position);
  }
}

namespace {

// Takes each entry from before to after (apply) or back (revert). The nodes of
// a large record lie all over memory that is no longer in cache, so each is
// found a few entries ahead of its edit (its attribute list asked for), and
// its index slot asked for further ahead still: the lookups overlap their
// cache misses instead of waiting for each in turn. Attribute edits move no
// node, so a node found ahead stays where it was found.
void put_entries(Scene& s, std::vector<SetAttrsChange::Entry>& entries, bool forward) {
  const size_t n = entries.size();
  const auto entry = [&](size_t k) -> SetAttrsChange::Entry& { return entries[forward ? k : n - 1 - k]; };
  constexpr size_t kFindAhead = 8;
  constexpr size_t kSlotAhead = 2 * kFindAhead;
  Node* found[kFindAhead] = {};
  const auto find_ahead = [&](size_t k) {
    const SetAttrsChange::Entry& e = entry(k);
    Node* node = e.cancelled ? nullptr : TreeOps::find(s, e.nid);
    if (node && !node->attrs.empty()) __builtin_prefetch(node->attrs.data());
    found[k % kFindAhead] = node;
  };
  for (size_t k = 0; k < n && k < kFindAhead; ++k) find_ahead(k);
  for (size_t k = 0; k < n; ++k) {
    if (k + kSlotAhead < n && !entry(k + kSlotAhead).cancelled) TreeOps::prefetch_lookup(s, entry(k + kSlotAhead).nid);
    Node* node = found[k % kFindAhead];
    if (k + kFindAhead < n) find_ahead(k + kFindAhead);
    SetAttrsChange::Entry& e = entry(k);
    if (e.cancelled) continue;
    TreeOps::note_attr_key(s, e.key);
    if (!node) continue;
    TreeOps::note_attrs_written(s, *node, e.key);
    detail::put_attr_state(*node, e.key, forward ? e.before : e.after, forward ? e.after : e.before, e.position);
  }
}

}  // namespace

void SetAttrsChange::apply(Scene& s) {
  put_entries(s, entries, true);
}

void SetAttrsChange::revert(Scene& s) {
  put_entries(s, entries, false);
}

void SetAttrsChange::collect_touched(std::vector<uint64_t>& out) const {
  bool first = true;
  uint64_t last = 0;
  for (const Entry& e : entries) {
    if (e.cancelled || (!first && e.nid == last)) continue;
    out.push_back(last = e.nid);
    first = false;
  }
}

void SetOrderedAttrsChange::apply(Scene& s) {
  TreeOps::note_attr_key(s, "id");
  if (Node* n = TreeOps::find(s, nid)) {
    TreeOps::note_attrs_written(s, *n, {});
    n->attrs = after;
  }
}

void SetOrderedAttrsChange::revert(Scene& s) {
  TreeOps::note_attr_key(s, "id");
  if (Node* n = TreeOps::find(s, nid)) {
    TreeOps::note_attrs_written(s, *n, {});
    n->attrs = before;
  }
}

namespace {

void put_back(Scene& s, uint64_t parent_nid, uint64_t index, std::vector<Node>& held) {
  if (held.empty()) return;
  Node* p = TreeOps::find(s, parent_nid);
  if (!p) return;
  size_t at = std::min<uint64_t>(index, p->children.size());
  TreeOps::attach(s, *p, at, std::move(held.front()), true);
  held.clear();
}

// Where the node with `nid` stands among the parent's children: the recorded
// index when the child there carries the nid (always so when the history is
// replayed in order), else the first child that carries it. An edit that
// changed the child list outside the history (an untracked commit) must not
// make undo take out a different node. Answers the child count when none.
size_t child_position(const Node& p, uint64_t index, uint64_t nid) {
  if (index < p.children.size() && p.children[size_t(index)].nid == nid) return size_t(index);
  for (size_t i = 0; i < p.children.size(); ++i)
    if (p.children[i].nid == nid) return i;
  return p.children.size();
}

void take_out(Scene& s, uint64_t parent_nid, uint64_t index, uint64_t nid, std::vector<Node>& held) {
  Node* p = TreeOps::find(s, parent_nid);
  if (!p) return;
  // A change runs against the state it was recorded on, so held is empty
  // here; never drop a subtree that is still held.
  if (!held.empty()) return;
  const size_t at = child_position(*p, index, nid);
  if (at >= p->children.size()) return;
  held.push_back(TreeOps::detach(s, *p, at, true));
}

// Moves the node from `from` to `to` (found as child_position() says). When the destination is gone (or lies
// inside the moved subtree) the node goes back where it was: it is never lost.
void move_node(Scene& s, uint64_t nid, const NodePosition& from, const NodePosition& to) {
  Node* fp = TreeOps::find(s, from.parent);
  if (!fp) return;
  const size_t at = child_position(*fp, from.index, nid);
  if (at >= fp->children.size()) return;
  Node* tp = TreeOps::find(s, to.parent);
  if (!tp || TreeOps::within(s, tp, fp->children[at])) return;
  Node n = TreeOps::detach(s, *fp, at, false);
  // Detaching shifted the source's later children; the destination node
  // itself did not move unless it was one of them, so look it up again.
  tp = TreeOps::find(s, to.parent);
  if (!tp) {
    fp = TreeOps::find(s, from.parent);
    TreeOps::attach(s, *fp, at, std::move(n), false);
    return;
  }
  TreeOps::attach(s, *tp, std::min<uint64_t>(to.index, tp->children.size()), std::move(n), false);
}

}  // namespace

void InsertNodeChange::apply(Scene& s) { put_back(s, parent, index, held); }
void InsertNodeChange::revert(Scene& s) { take_out(s, parent, index, nid, held); }
void RemoveNodeChange::apply(Scene& s) { take_out(s, parent, index, nid, held); }
void RemoveNodeChange::revert(Scene& s) { put_back(s, parent, index, held); }
void ReorderNodeChange::apply(Scene& s) { move_node(s, nid, from, to); }

namespace {

// Swaps the child carrying `out_nid` for the held node.
void swap_held(Scene& s, uint64_t parent_nid, uint64_t index, uint64_t out_nid, Node& held) {
  Node* p = TreeOps::find(s, parent_nid);
  if (!p) return;
  const size_t at = child_position(*p, index, out_nid);
  if (at >= p->children.size()) return;
  Node old = TreeOps::swap_child(s, *p, at, std::move(held));
  held = std::move(old);
}

void swap_held(Scene& s, uint64_t parent_nid, uint64_t index, uint64_t out_nid, std::vector<Node>& held) {
  if (!held.empty()) swap_held(s, parent_nid, index, out_nid, held.front());
}

}  // namespace

void ReplaceNodeChange::apply(Scene& s) { swap_held(s, parent, index, before, held); }
void ReplaceNodeChange::revert(Scene& s) { swap_held(s, parent, index, after, held); }

void ReplaceNodesChange::apply(Scene& s) {
  for (Entry& e : entries) swap_held(s, e.parent, e.index, e.before, e.held);
}

void ReplaceNodesChange::revert(Scene& s) {
  for (size_t i = entries.size(); i-- > 0;) {
    Entry& e = entries[i];
    swap_held(s, e.parent, e.index, e.after, e.held);
  }
}

void ReplaceNodesChange::collect_touched(std::vector<uint64_t>& out) const {
  out.reserve(out.size() + 3 * entries.size());
  for (const Entry& e : entries) {
    out.push_back(e.parent);
    out.push_back(e.before);
    out.push_back(e.after);
  }
}

void WrapNodesChange::apply(Scene& s) {
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    if (e.wrapped || i >= held.size()) continue;
    Node* p = TreeOps::find(s, e.parent);
    if (!p) continue;
    const size_t at = child_position(*p, e.index, e.nid);
    if (at >= p->children.size()) continue;
    Node& n = TreeOps::wrap_child(s, *p, at, std::move(held[i]), e.at);
    held[i] = Node();
    e.wrapped = true;
    if (!e.dropped.empty()) {
      // The attributes stand where undo put them back: the first of the
      // name is the first dropped, and so on. Each moves back into the
      // record (its place there was left empty by the undo).
      TreeOps::note_attrs_changed(s, n, drop);
      for (auto& [index, attr] : e.dropped) {
        const size_t i = detail::attr_index_of(n, drop);
        if (i >= n.attrs.size()) break;
        attr = std::move(n.attrs[i]);
        n.attrs.erase(n.attrs.begin() + ptrdiff_t(i));
      }
    }
  }
}

void WrapNodesChange::revert(Scene& s) {
  if (held.size() < entries.size()) held.resize(entries.size());
  for (size_t i = entries.size(); i-- > 0;) {
    Entry& e = entries[i];
    if (!e.wrapped) continue;
    Node* p = TreeOps::find(s, e.parent);
    if (!p) continue;
    const size_t at = child_position(*p, e.index, e.group);
    if (at >= p->children.size()) continue;
    // A group whose node an edit outside the history took away stays: the
    // node is never dropped with it.
    const size_t inner = child_position(p->children[at], e.at, e.nid);
    if (inner >= p->children[at].children.size()) continue;
    Node& n = TreeOps::unwrap_child(s, *p, at, inner, held[i]);
    e.wrapped = false;
    if (!e.dropped.empty()) {
      TreeOps::note_attrs_changed(s, n, drop);
      for (auto& [index, attr] : e.dropped)
        n.attrs.insert(n.attrs.begin() + ptrdiff_t(std::min<size_t>(index, n.attrs.size())), std::move(attr));
    }
  }
}

void WrapNodesChange::collect_touched(std::vector<uint64_t>& out) const {
  out.reserve(out.size() + 3 * entries.size());
  for (const Entry& e : entries) {
    out.push_back(e.parent);
    out.push_back(e.nid);
    out.push_back(e.group);
  }
}

void InsertNodesChange::apply(Scene& s) {
  if (held.size() != nids.size()) return;  // already in the tree
  Node* p = TreeOps::find(s, parent);
  if (!p) return;
  TreeOps::attach_many(s, *p, positions, std::move(held));
  held.clear();
}

void InsertNodesChange::apply_numbering(Scene& s, uint64_t& next) {
  if (!nids.empty() || held.empty()) return;
  Node* p = TreeOps::find(s, parent);
  if (!p) return;
  const uint64_t first = next;
  const size_t indexed = TreeOps::attach_many(s, *p, positions, std::move(held), &next, &nids);
  held.clear();
  if (indexed == next - first) {
    run_first = first;
    run_end = next;
  }
}

void InsertNodesChange::revert(Scene& s) {
  if (!held.empty()) return;  // never drop subtrees that are still held
  Node* p = TreeOps::find(s, parent);
  if (!p) return;
  std::vector<size_t> at;
  at.reserve(nids.size());
  for (size_t i = 0; i < nids.size(); ++i) {
    const size_t pos = child_position(*p, positions[i], nids[i]);
    if (pos >= p->children.size()) return;
    at.push_back(pos);
  }
  // The subtrees go straight into `held` when they stand in order, as they
  // do unless later edits moved them; its room is kept from the insertion.
  if (std::is_sorted(at.begin(), at.end())) {
    if (run_end <= run_first) {
      TreeOps::detach_many(s, *p, at, held);
      return;
    }
    const uint64_t done = TreeOps::unindex_run(s, run_first, run_end, parent, nids);
    TreeOps::detach_many(s, *p, at, held, false);
    if (done != run_end)
      for (const Node& n : held) TreeOps::unindex_subtree(s, n, run_first, done);
    return;
  }
  std::vector<size_t> order(at.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return at[a] < at[b]; });
  std::vector<size_t> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(at[i]);
  std::vector<Node> out;
  TreeOps::detach_many(s, *p, sorted, out);
  held.resize(out.size());
  for (size_t k = 0; k < order.size(); ++k) held[order[k]] = std::move(out[k]);
}
void ReorderNodeChange::revert(Scene& s) { move_node(s, nid, to, from); }

}  // namespace svgscene

// Reversible edits of a scene, change sets (one undo step each) and the undo
// history.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

class Scene;

// Kind numbers answered by Change::kind().
enum ChangeKind : int {
  kSetAttrChange = 0,
  kSetOrderedAttrsChange = 1,
  kInsertNodeChange = 2,
  kRemoveNodeChange = 3,
  kReorderNodeChange = 4,
  kChangeSetKind = 5,
  kReplaceNodeChange = 6,
  kInsertNodesChange = 7,
  kSetAttrsChange = 8,
  kReplaceNodesChange = 9,
  kRemoveNodesChange = 10,
  kWrapNodesChange = 11,
};

// The nids a change set touched, ascending, each once.
class TouchedNids {
 public:
  using const_iterator = std::vector<uint64_t>::const_iterator;
  TouchedNids() = default;
  // Sorts the nids and drops repeats.
  explicit TouchedNids(std::vector<uint64_t> nids);

  const_iterator begin() const { return nids_.begin(); }
  const_iterator end() const { return nids_.end(); }
  size_t size() const { return nids_.size(); }
  bool empty() const { return nids_.empty(); }
  bool contains(uint64_t nid) const;
  size_t count(uint64_t nid) const { return contains(nid) ? 1 : 0; }
  const std::vector<uint64_t>& nids() const { return nids_; }

 private:
  std::vector<uint64_t> nids_;
};

// One reversible edit. Changes find their nodes by nid each time they run.
class Change {
 public:
  virtual ~Change() = default;
  virtual void apply(Scene& scene) = 0;
  virtual void revert(Scene& scene) = 0;
  // Appends the nids of the nodes the change touches (repeats allowed).
  virtual void collect_touched(std::vector<uint64_t>& out) const = 0;
  virtual int kind() const = 0;
  // A rough measure of the work of freeing the change (about one per node or
  // attribute state it holds), which decides whether a dropped step is
  // freed at once or handed to the history's freeing thread.
  // A change holds only plain data (nodes, strings, nids), never a pointer
  // into a live tree, which is what makes freeing it on that thread safe.
  virtual size_t weight() const { return 1; }
  // For a change of single attributes: calls fn with the nid and the local
  // name of each attribute it sets or removes, and answers true. False for
  // every other change (which may touch anything of its nodes).
  virtual bool for_each_attr_edit(const std::function<void(uint64_t, std::string_view)>&) const { return false; }
  // For a change of children swapped in place: calls fn with the parent's
  // nid and the nids of the node before and after each swap, and answers
  // true. False for every other change.
  virtual bool for_each_replacement(const std::function<void(uint64_t, uint64_t, uint64_t)>&) const { return false; }
  // For a change that puts nodes under a parent or takes them out: calls fn
  // with the parent's nid and the nid of each node, and answers true. False
  // for every other change.
  virtual bool for_each_placement(const std::function<void(uint64_t, uint64_t)>&) const { return false; }
  // For a change that wraps nodes into new groups in their places: calls fn
  // with the parent's nid, the group's nid and the wrapped node's nid of
  // each wrap, and answers true. The wrapped node moves (it stays in the
  // tree with its subtree); only the group and its other children enter or
  // leave. False for every other change.
  virtual bool for_each_wrap(const std::function<void(uint64_t, uint64_t, uint64_t)>&) const { return false; }
};

// The changes of one transaction with its undo label and the selections
// before and after. Moved, never copied.
class ChangeSet final : public Change {
 public:
  ChangeSet() = default;
  explicit ChangeSet(std::string label) : label_(std::move(label)) {}
  ChangeSet(ChangeSet&&) noexcept = default;
  ChangeSet& operator=(ChangeSet&&) noexcept = default;
  ChangeSet(const ChangeSet&) = delete;
  ChangeSet& operator=(const ChangeSet&) = delete;

  void apply(Scene& scene) override;   // in recording order
  void revert(Scene& scene) override;  // newest first
  void collect_touched(std::vector<uint64_t>& out) const override;
  // What every change of the set touched.
  TouchedNids touched() const;
  int kind() const override { return kChangeSetKind; }
  size_t weight() const override;

  const std::string& label() const { return label_; }
  void set_label(std::string label) { label_ = std::move(label); }
  const std::vector<uint64_t>& sel_before() const { return sel_before_; }
  const std::vector<uint64_t>& sel_after() const { return sel_after_; }
  void set_sel_before(std::vector<uint64_t> s) { sel_before_ = std::move(s); }
  void set_sel_after(std::vector<uint64_t> s) { sel_after_ = std::move(s); }
  // The scene's content tokens (Scene::content_state) before and after the step.
  uint64_t state_before() const { return state_before_; }
  uint64_t state_after() const { return state_after_; }
  void set_states(uint64_t before, uint64_t after) {
    state_before_ = before;
    state_after_ = after;
  }

  bool empty() const { return changes_.empty(); }
  size_t size() const { return changes_.size(); }
  const Change& at(size_t i) const { return *changes_[i]; }
  void push(std::unique_ptr<Change> c) { changes_.push_back(std::move(c)); }
  // The owned changes in recording order (the scene's transactions edit this).
  std::vector<std::unique_ptr<Change>>& changes() { return changes_; }

 private:
  std::vector<std::unique_ptr<Change>> changes_;
  std::string label_;
  std::vector<uint64_t> sel_before_;
  std::vector<uint64_t> sel_after_;
  uint64_t state_before_ = 0;
  uint64_t state_after_ = 0;
};

// The committed steps of a scene with the undo cursor and the clean mark.
// Steps that a new commit cuts (the redo tail) or the depth limit drops are
// freed on a thread of their own, so that the commit does not wait for the
// nodes they hold; clear() and destruction free at once.
class History {
 public:
  // Moves the change set in, cuts the redo tail, enforces the depth limit;
  // answers the pushed entry.
  ChangeSet& push(ChangeSet&& cs);
  // Cuts the redo tail as push does (the steps freed on the disposer's
  // thread when heavy), without pushing.
  void cut_redo();
  void set_max_depth(uint64_t depth);
  uint64_t max_depth() const { return max_depth_; }

  std::string undo_label() const;
  std::string redo_label() const;
  bool can_undo() const { return cursor_ > 0; }
  bool can_redo() const { return cursor_ < entries_.size(); }
  bool is_clean() const { return mark_ >= 0 && uint64_t(mark_) == cursor_; }
  void mark_clean() { mark_ = int64_t(cursor_); }
  // No state of the history is the clean one any more (mark -1): dirty
  // until marked clean again.
  void forget_clean() { mark_ = -1; }

  void clear();       // destroys every entry; cursor 0, mark 0
  void retire_all();  // moves the entries into the retired list; cursor 0, mark 0

  uint64_t cursor() const { return cursor_; }
  int64_t mark() const { return mark_; }
  size_t size() const { return entries_.size(); }
  const std::vector<ChangeSet>& entries() const { return entries_; }
  const std::vector<ChangeSet>& retired() const { return retired_; }

 private:
  friend class Scene;
  void drop_oldest(uint64_t drop);

  std::vector<ChangeSet> entries_;
  std::vector<ChangeSet> retired_;
  uint64_t cursor_ = 0;
  uint64_t max_depth_ = 0;
  int64_t mark_ = 0;
};

namespace detail {
// Returns once every step cut or dropped from any history so far is freed.
void wait_for_dropped_steps();
}  // namespace detail

}  // namespace svgscene

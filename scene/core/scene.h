// The editable document: node tree, transactions, undo history, observers.
//
// Nothing edits the tree's structure except through a Transaction. Code that
// nevertheless moves, adds or removes nodes of a scene's tree directly must
// call Scene::tree_changed() before the next lookup by nid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/core/change.h"
#include "scene/core/nid_map.h"
#include "scene/core/node.h"

namespace svgscene {

class Scene;
class SetAttrChange;
class NodeBatch;

// The bit that stands for an attribute's local name in Scene::AttrNote's
// mask. Names may share a bit, so a bit set says only that one of them may
// have been written; the hash's start is one that gives each of the
// geometry, paint and listed names the panels read a bit of its own.
constexpr uint64_t attr_note_bit(std::string_view local) {
  uint32_t h = 2166136294u;
  for (char c : local) h = (h ^ uint8_t(c)) * 16777619u;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return uint64_t(1) << (h >> 26);
}

// Kinds passed to UndoObserver::on_change.
enum ChangeNotice : int {
  kNoticeCommit = 0,  // commit, with or without a history entry
  kNoticeUndo = 1,    // undo and rollback
  kNoticeRedo = 2,
};

// Told after every commit, rollback, undo and redo.
class UndoObserver {
 public:
  virtual ~UndoObserver() = default;
  virtual void on_change(const ChangeSet& changes, int kind, const TouchedNids& touched) = 0;
};

// Namespace URI declared for the "se" prefix.
inline constexpr std::string_view kSeNamespaceUri = "http://svg-edit.googlecode.com";

// One open edit of a scene. Every recording operation applies its change to
// the tree at once and keeps it for undo. A transaction that is destroyed (or
// assigned over) while still open is rolled back.
class Transaction {
 public:
  Transaction() = default;
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Sets (value given) or removes (nullopt) the attribute whose local name
  // equals the local name of `name`.
  void set_attr(uint64_t nid, std::string_view name, std::optional<std::string> value);
  // Replaces the node's whole attribute list.
  void set_ordered_attrs(uint64_t nid, std::vector<Attr> attrs);
  // Inserts the node (moved in) as a child of `parent` at min(index, count);
  // nodes of the subtree with nid 0 get fresh nids. Answers the node's nid,
  // 0 when the parent does not exist or is neither an element nor the
  // document node.
  uint64_t insert_node(uint64_t parent, size_t index, Node node);
  void remove_node(uint64_t nid);
  // Takes the children with these nids out of `parent` as remove_node would
  // one after another, in one pass over the children, recorded as one change
  // (undo puts them back in one pass). False, nothing done, unless every nid
  // names a different child of the parent and there is at least one.
  bool remove_children(uint64_t parent, const std::vector<uint64_t>& nids);
  // Puts the node (moved in) in the place of the node with that nid, no
  // sibling moving, so a command that replaces many children of one parent
  // stays linear; nodes of the subtree with nid 0 get fresh nids. Answers the
  // new node's nid, 0 (nothing recorded) when the nid is not found or has no
  // parent.
  uint64_t replace_node(uint64_t nid, Node node);
  // replace_node for commands that replace thousands of nodes: the same
  // effect at once and the same answer, but consecutive calls are recorded
  // as one change (one record for history, notices and the commit to walk;
  // undo runs its swaps newest first), which ends where anything else is
  // recorded after it. A node this transaction put into the tree is replaced
  // as replace_node does it.
  uint64_t replace_node_batched(uint64_t nid, Node node);
  // Puts the group (moved in; nodes of it with nid 0 get fresh nids) in the
  // place of the node with that nid, no sibling moving, and moves that node
  // into the group as its child at min(at, the group's child count). The
  // node keeps its nid and subtree, and is not copied: the record holds a
  // move, so undo takes it out of the group and back to its place, and the
  // group leaves. With `drop`, a local name, the wrap also takes every
  // attribute of that local name away from the node (undo puts them back
  // where they stood). Consecutive calls with the same `drop` are recorded
  // as one change, which ends where anything else is recorded after it.
  // Answers the group's nid; 0, nothing recorded, when the nid is not
  // found, has no parent, or the group is not an element.
  uint64_t wrap_node_batched(uint64_t nid, Node group, size_t at, std::string_view drop = {});
  // Inserts the nodes (moved in) under `parent` as insert_node would one
  // after another, each at its index in the final child list (ascending;
  // clamped to the list), in one pass over the children. Answers their nids
  // in order; empty, nothing recorded, when the parent is missing or holds
  // no children.
  std::vector<uint64_t> insert_nodes(uint64_t parent, std::vector<std::pair<size_t, Node>> nodes);
  // Moves the node under `new_parent` at min(index, limit). A parent that
  // does not exist, is not an element or the document node, or lies inside
  // the node itself leaves the node where it is and records nothing.
  void reorder_node(uint64_t nid, uint64_t new_parent, size_t index);
  void set_selection_after(std::vector<uint64_t> nids);
  // For a command that commits from here on, whatever else it records: the
  // history's redo steps, which the commit would cut, are cut now, so that
  // the memory they hold serves the rest of the command instead of fresh
  // pages (a command over thousands of elements right after an undo would
  // otherwise hold both its own nodes and those of the step it replaces). A
  // rollback after this leaves them cut, so only a caller that cannot roll
  // back any more calls it. Nothing happens for a preview or a closed
  // transaction.
  void cut_redo_now();

  bool is_open() const { return open_; }
  bool is_preview() const { return scratch_; }
  Scene* scene() const { return scene_; }
  const std::string& label() const { return pending_.label(); }
  const ChangeSet& changes() const { return pending_; }

 private:
  friend class Scene;
  friend class NodeBatch;
  friend class AttrBatch;
  void close_open();
  void forget_attr_merges();
  // Forgets the merges of the nodes of a subtree that an edit moves in or
  // out of the tree (or whose attribute list it replaces).
  void forget_attr_merges_in(const Node& top);
  // The same for the subtree of a node still in the tree (all merges when it
  // cannot be found); safe while a batch of moves is pending.
  void forget_attr_merges_under(uint64_t nid);
  // Forgets the node merges of a subtree that an edit moves elsewhere.
  void forget_node_merges_in(const Node& top);
  void forget_node_merges_under(uint64_t nid);
  // The parent of the node a replacement takes the place of (null when it
  // has none) with its index; the new subtree numbered, the merges of both
  // forgotten.
  Node* replacement_place(uint64_t nid, Node& node, size_t& index);

  Scene* scene_ = nullptr;
  ChangeSet pending_;
  bool scratch_ = false;
  bool open_ = false;
  uint64_t state_at_begin_ = 0;  // the scene's content token when it began
  std::vector<uint64_t> sel_before_;
  // nid -> attribute key -> this transaction's change of that attribute.
  std::unordered_map<uint64_t, std::unordered_map<std::string, SetAttrChange*>> attr_changes_;
  // nid -> the number (SetAttrChange::recorded) of the last attribute change
  // that added or took away an attribute of the node (or stopped doing so),
  // kept while an earlier change of the node can still merge. A later edit
  // that adds or takes away the attribute of an earlier change merges into
  // it only when no change after it did so: their insert positions hold for
  // the list as the earlier change left it.
  std::unordered_map<uint64_t, uint64_t> attr_reshaped_;
  uint64_t attr_count_ = 0;  // attribute changes recorded
  // nid -> the insert or replace of this transaction that put the node into
  // the tree, while the node stays where that change put it: replacing the
  // node again updates that change instead of recording another.
  std::unordered_map<uint64_t, Change*> node_merges_;
};

namespace detail {
struct TreeOps;
class StructBatch;
}  // namespace detail

class Scene {
 public:
  explicit Scene(Document&& doc);
  // Open transactions follow a moved scene; a scene destroyed (or assigned
  // over) while one is open leaves that transaction closed and detached.
  Scene(Scene&& other) noexcept;
  Scene& operator=(Scene&& other) noexcept;
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Every way into the tree first applies an open run of batched moves
  // (NodeBatch), so that no reader sees the tree half way through one.
  Document& document() { touch_from_outside(); settle(); return document_; }
  const Document& document() const { settle(); return document_; }
  Node& root() { touch_from_outside(); settle(); return document_.root; }
  const Node& root() const { settle(); return document_.root; }

  // A stamp of the tree, the selection and the history. It takes a new value
  // after anything that could have changed them once it was read: every
  // transaction edit, commit, rollback, undo and redo, set_selection,
  // tree_changed, and every non-const way into the tree (document(), root(),
  // svg_root(), find(), history()), whether or not the caller then writes
  // (code that writes nodes directly holds a reference from one of those).
  // Reads through a const Scene leave it alone. Values are unique in the
  // process, across scenes, so an equal stamp means the same scene, unchanged.
  uint64_t revision() const {
    revision_read_ = true;
    return revision_;
  }
  // A count of the tree's structural edits (nodes put in, taken out, moved or
  // swapped, by transactions, history, batches or tree_changed): equal
  // counts of one scene mean the same nodes under the same nids.
  uint64_t structure_revision() const { return structure_revision_; }
  // What a node's change stamp (Node::stamp) does not show. Every way an
  // edit reaches a node (each change, batch, undo and redo) gives it a new
  // stamp; this epoch takes a new value after what could change a node
  // without that: a structural edit (nodes put in, taken out, moved,
  // swapped; tree_changed), a change of the transform (or the whole
  // attribute list) of a node that has children, which reaches its
  // descendants' world, and every non-const way into the
  // tree from outside (document(), root(), svg_root(), find(), history()),
  // whose caller may write any node directly. So while the epoch keeps its
  // value, a node whose stamp is unchanged has the same name, attributes and
  // children, under the same ancestors with the same attributes. Values are
  // unique in the process, like the revision.
  uint64_t stamp_epoch() const {
    epoch_read_ = true;
    return epoch_;
  }

  // Which attributes the edits of this stamp epoch wrote, in order: each
  // note names a node and, as a mask of attr_note_bit, the local names
  // written to it (every bit when its whole list was replaced), with the
  // writes of a run of edits of one node in one note. A new epoch starts
  // an empty list. So while the epoch keeps its value, a node that has no
  // note from some position on had no attribute written since, whatever its
  // stamp says (an edit that reaches a node may write nothing), and one
  // whose notes lack an attribute's bit still has that attribute as it was,
  // at the same place unless another noted attribute came or went.
  // Positions count the epoch's notes from 0; only the last
  // kAttrNoteLimit or so are kept.
  struct AttrNote {
    uint64_t nid = 0;
    uint64_t names = 0;
  };
  // The position after the epoch's last note.
  size_t attr_notes_end() const { return attr_notes_begin_ + attr_notes_.size(); }
  // The notes from position from to attr_notes_end() (count of them), or
  // null when some of them are no longer kept.
  const AttrNote* attr_notes_from(size_t from, size_t& count) const {
    attr_notes_read_ = attr_notes_.size();  // a note read takes no more writes
    count = 0;
    if (from < attr_notes_begin_ || from > attr_notes_end()) return nullptr;
    count = attr_notes_end() - from;
    return attr_notes_.data() + (from - attr_notes_begin_);
  }
  static constexpr size_t kAttrNoteLimit = size_t(1) << 18;

  // A token of the tree's content as the observers are told of it, so that
  // what was drawn for one may be shown again. A commit gives it a new
  // value; undo and redo give back the value the tree had at that history
  // position. A change outside the history (an untracked commit,
  // tree_changed, a rollback after other changes) gives every position a
  // new value, since none holds what it held; a rollback with nothing else
  // changed since its transaction began gives back the value it began at.
  // So equal tokens of one scene mean the same content. 0 while an open
  // transaction holds edits not yet committed. Nodes written directly
  // (through document(), root(), find()) are not seen, as observers do not
  // see them. Values are unique in the process, like the revision.
  uint64_t content_state() const;

  // The first element child of the document node whose tag is svg, or null.
  Node* svg_root();
  const Node* svg_root() const;

  // The node with that nid (first in document order), or null.
  Node* find(uint64_t nid);
  const Node* find(uint64_t nid) const;
  // The same, with its parent put in *parent (null for the document node).
  const Node* find_with_parent(uint64_t nid, const Node** parent) const;
  // Parent nid and child index of a node below the document node.
  bool find_parent_and_index(uint64_t nid, uint64_t& parent_nid, size_t& index) const;
  // The nodes from a child of the document node down to the node with that
  // nid, both included (at the cost of the depth); false when none has it.
  bool node_chain(uint64_t nid, std::vector<const Node*>& out) const;
  // Largest nid in the subtree, 0 when none.
  static uint64_t max_nid(const Node& root);
  uint64_t next_nid() const { return next_nid_; }
  // Call after changing the tree's structure outside a transaction.
  void tree_changed();

  Transaction begin(std::string label, bool preview = false);
  void commit(Transaction& tx);
  void commit_with_label(Transaction& tx, std::string label);
  void commit_untracked(Transaction& tx);
  // As commit_untracked, handing the change set to the caller.
  ChangeSet commit_untracked_take(Transaction& tx);
  void rollback(Transaction& tx);

  void undo();
  void redo();
  bool can_undo() const { return history_.can_undo(); }
  bool can_redo() const { return history_.can_redo(); }
  std::string undo_label() const { return history_.undo_label(); }
  std::string redo_label() const { return history_.redo_label(); }
  bool is_clean() const { return history_.is_clean(); }
  void mark_clean() { history_.mark_clean(); }
  void forget_clean() { history_.forget_clean(); }
  History& history() { touch_from_outside(); return history_; }
  const History& history() const { return history_; }
  // Destroys every history entry and empties the selection; no notification.
  void clear_history();

  void add_observer(UndoObserver* o);
  void remove_observer(UndoObserver* o);
  const std::vector<UndoObserver*>& observers() const { return observers_; }
  void notify_observers(const ChangeSet& cs, int kind);

  const std::vector<uint64_t>& selection() const { return selection_; }
  void set_selection(std::vector<uint64_t> nids) {
    touch();
    selection_ = std::move(nids);
  }
  // True while any transaction begun on this scene is still open.
  bool in_transaction() const { return in_transaction_; }
  // False only when the tree holds no text element (kept with the index).
  bool may_hold_text() const { return text_elements_ != 0 || text_count_lost_; }

 private:
  friend class Transaction;
  friend struct detail::TreeOps;
  friend class detail::StructBatch;

  // A new revision, when the last one was read.
  void touch() {
    if (revision_read_) renew_revision();
  }
  void touch_structure() {
    touch();
    renew_epoch();
    ++structure_revision_;
  }
  // A non-const way into the tree from outside the scene's own edits.
  void touch_from_outside() {
    touch();
    renew_epoch();
  }
  // A new stamp epoch, when the last one was read.
  void renew_epoch() {
    if (epoch_read_) renew_epoch_now();
  }
  void renew_epoch_now();
  void renew_revision();
  // The node was reached for an edit: a new stamp.
  void stamp_for_edit(Node& n);
  // An attribute of the node was set (key: its local name) or its whole
  // list replaced (key empty). A node's transform reaches its descendants'
  // world, so a change that may have moved it on a node with children moves
  // the stamp epoch.
  void note_attrs_written(const Node& n, std::string_view key) {
    if (!n.children.empty() && (key.empty() || key == "transform")) renew_epoch();
    const uint64_t names = key.empty() ? ~uint64_t(0) : attr_note_bit(key);
    if (attr_notes_.size() > attr_notes_read_ && attr_notes_.back().nid == n.nid) {
      attr_notes_.back().names |= names;
      return;
    }
    if (attr_notes_.size() >= kAttrNoteLimit) forget_old_attr_notes();
    attr_notes_.push_back({n.nid, names});
  }
  // Drops the older half of the notes.
  void forget_old_attr_notes();

  // Applies the open batch of structural edits, if any.
  void settle() const {
    if (batch_) const_cast<Scene*>(this)->flush_batch();
  }
  void flush_batch();

  void register_open(Transaction* t) { open_txs_.push_back(t); }
  void unregister_open(Transaction* t);
  void replace_open(Transaction* from, Transaction* to);
  void detach_open_transactions();

  // Lookup index: nid -> node address and parent nid. Entries are checked
  // against the live tree before use, so a stale entry is never followed.
  struct IndexEntry {
    Node* node = nullptr;     // null: resolve by a tree walk
    uint64_t parent = 0;
    uint32_t count = 0;       // nodes in the tree carrying this nid
    bool parent_is_root = false;
    bool text = false;        // the first node indexed with this nid is a text element
  };
  // The way to a node for writing (a new revision) and for reading.
  Node* lookup(uint64_t nid, Node** parent_out) {
    touch();
    Node* n = lookup_to_read(nid, parent_out);
    if (n) stamp_for_edit(*n);
    return n;
  }
  Node* lookup_to_read(uint64_t nid, Node** parent_out) const {
    settle();
    return const_cast<Scene*>(this)->lookup_index(nid, parent_out);
  }
  Node* lookup_index(uint64_t nid, Node** parent_out);
  Node* lookup_by_walk(uint64_t nid, Node** parent_out);
  // The nids from the node up to a child of the document node, each proven
  // against the live tree; false when the node is absent or a nid on the way
  // is carried by several nodes.
  bool chain_up(uint64_t nid, std::vector<uint64_t>& out);
  // With stamp, every node of the tree also takes a new stamp.
  void rebuild_index(bool stamp = false);
  // Indexes the subtree in pre-order; with number_from, nodes without a nid
  // first take fresh ones from it, in that order (as the numbering of a new
  // subtree always goes). Answers how many nodes it indexed.
  size_t index_subtree(Node& n, Node* parent, uint64_t* number_from = nullptr);
  // Nodes whose nid lies in [skip_first, skip_end) are left alone (their
  // children are not).
  void unindex_subtree(const Node& n, uint64_t skip_first = 0, uint64_t skip_end = 0);
  // Takes the nids [first, end) out of the index without reading the nodes,
  // in ascending order, for subtrees numbered in pre-order whose tops
  // (`tops`, ascending) are children of `parent`. Each nid is first proved
  // against the index: carried by one node whose parent is `parent` (a top)
  // or an earlier nid of the run, already proved. Stops at the first nid
  // that is not so and answers where it stopped (`end` when it took out the
  // whole run): what it took out lies within the subtrees.
  uint64_t unindex_run(uint64_t first, uint64_t end, uint64_t parent, const std::vector<uint64_t>& tops);
  // The index entries of the children [from, to) point at them again.
  void repoint_children(Node& parent, size_t from, size_t to = SIZE_MAX);
  // The count of text elements in the tree, kept with the index: the
  // commit's area-frame pass has nothing to do in a tree without one.
  static bool is_text_element(const Node& n) { return n.tag == kTagText && n.is_element(); }
  void uncount_text_element() {
    if (text_elements_ == 0)
      text_count_lost_ = true;  // out of step with the tree: no longer trusted until a rebuild
    else
      --text_elements_;
  }
  // Structural edits that keep the index current.
  void attach(Node& parent, size_t index, Node&& node, bool new_to_tree);
  Node detach(Node& parent, size_t index, bool leaving_tree);
  // The child at index swapped for node (nothing shifts); answers the old child.
  Node swap_child(Node& parent, size_t index, Node&& node);
  // The group (new to the tree) takes the place of the child at index, and
  // that child moves into the group at min(at, count): its subtree neither
  // moves in memory nor leaves the index.
  // Answers the moved child where it now stands.
  Node& wrap_child(Node& parent, size_t index, Node&& group, size_t at);
  // Undoes wrap_child: the group's child at `at` takes the group's place at
  // index, and the group, out of the index, goes to held. Answers the child.
  Node& unwrap_child(Node& parent, size_t index, size_t at, Node& held);
  // Inserts the nodes at their final positions (ascending) in one pass;
  // with number_from, nodes without a nid take fresh ones as they are
  // indexed (see index_subtree), and top_nids receives the nids of the
  // inserted nodes in order. Answers how many nodes it indexed.
  size_t attach_many(Node& parent, std::vector<size_t> positions, std::vector<Node>&& nodes,
                     uint64_t* number_from = nullptr, std::vector<uint64_t>* top_nids = nullptr);
  // Takes out the children at the positions (ascending) in one pass, into
  // `out` in that order (its earlier contents are dropped, its room kept).
  // Without unindex the caller has taken their nodes out of the index.
  void detach_many(Node& parent, const std::vector<size_t>& positions, std::vector<Node>& out,
                   bool unindex = true);

  // A change outside the history: new content tokens for every position.
  void restamp_history();
  void run_area_frames(Transaction& tx);
  void run_text_wrap(Transaction& tx);
  // Called for every attribute change made or replayed; edits of the keys
  // the wrap containers depend on drop the cached container list.
  void note_attr_key(std::string_view key);

  Document document_;
  uint64_t revision_ = 0;
  mutable bool revision_read_ = true;
  uint64_t structure_revision_ = 0;
  uint64_t epoch_ = 0;
  mutable bool epoch_read_ = true;
  std::vector<AttrNote> attr_notes_;  // the last of this epoch's notes
  size_t attr_notes_begin_ = 0;       // the position of attr_notes_[0]
  mutable size_t attr_notes_read_ = 0;  // attr_notes_ before this were read
  uint64_t content_state_ = 0;
  History history_;
  uint64_t next_nid_ = 1;
  std::vector<UndoObserver*> observers_;
  std::vector<uint64_t> selection_;
  bool in_transaction_ = false;

  detail::NidMap<IndexEntry> index_;
  std::vector<const IndexEntry*> chain_;  // scratch of lookup()
  size_t text_elements_ = 0;
  bool text_count_lost_ = false;

  // Wrap containers and the element each target id names, found by one
  // walk and kept until an edit could change them (structure, "id",
  // "data-vxm-wrap-targets", "data-vxm-area", whole attribute lists).
  struct WrapContainer {
    uint64_t nid = 0;
    std::vector<std::string> targets;
  };
  bool wrap_cache_valid_ = false;
  std::vector<WrapContainer> wrap_containers_;
  std::unordered_map<std::string, uint64_t> wrap_target_nids_;

  std::vector<Transaction*> open_txs_;  // transactions begun and not yet ended
  detail::StructBatch* batch_ = nullptr;  // the open run of batched structural edits
};

// The process-wide text-wrap reflow hook run by commit for each affected
// wrap container; it records its edits into the given transaction.
using WrapReflowHook = std::function<bool(Scene&, Transaction&, uint64_t)>;
void set_wrap_reflow_hook(WrapReflowHook hook);
bool has_wrap_reflow_hook();

}  // namespace svgscene

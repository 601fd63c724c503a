// The change kinds. Internal to the scene unit: outside code sees them
// only through the Change interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/change.h"
#include "scene/core/node.h"

namespace svgscene {

namespace detail {

// Access to the scene's lookup and index-keeping structural edits.
struct TreeOps {
  static Node* find(Scene& s, uint64_t nid, Node** parent = nullptr);
  // `known`, found by find for an edit, reached again for another: what find
  // does with the node it finds, without the lookup. Null when the tree's
  // structure may have changed since (its structure revision is no longer
  // `structure`, or structural edits wait to be applied); find it again then.
  static Node* find_again(Scene& s, Node* known, uint64_t structure);
  static void attach(Scene& s, Node& parent, size_t index, Node&& node, bool new_to_tree);
  static Node detach(Scene& s, Node& parent, size_t index, bool leaving_tree);
  static Node swap_child(Scene& s, Node& parent, size_t index, Node&& node);
  static Node& wrap_child(Scene& s, Node& parent, size_t index, Node&& group, size_t at);
  static Node& unwrap_child(Scene& s, Node& parent, size_t index, size_t at, Node& held);
  // The node's attributes were changed in place (key: their local name).
  static void note_attrs_changed(Scene& s, Node& n, std::string_view key);
  static size_t attach_many(Scene& s, Node& parent, std::vector<size_t> positions, std::vector<Node>&& nodes,
                            uint64_t* number_from = nullptr, std::vector<uint64_t>* top_nids = nullptr);
  static void detach_many(Scene& s, Node& parent, const std::vector<size_t>& positions, std::vector<Node>& out,
                          bool unindex = true);
  static uint64_t unindex_run(Scene& s, uint64_t first, uint64_t end, uint64_t parent,
                              const std::vector<uint64_t>& tops);
  static void unindex_subtree(Scene& s, const Node& n, uint64_t skip_first, uint64_t skip_end);
  // Asks for the index slot of the nid ahead of its lookup.
  static void prefetch_lookup(Scene& s, uint64_t nid);
  static void note_attr_key(Scene& s, std::string_view key);
  static void note_attrs_written(Scene& s, const Node& n, std::string_view key);
  // Whether `candidate` is `node` or lies inside node's subtree.
  static bool within(Scene& s, const Node* candidate, const Node& node);
};

// The index of the first attribute whose local name is `key`, or the
// attribute count.
size_t attr_index_of(const Node& node, std::string_view key);
// Takes the node's attribute of local name `key` from state `from` to state
// `to` (each present or absent): the first attribute of the name changes or
// goes; one that was absent is inserted at `position`. A node may hold two
// attributes of one local name (a name written twice, `href` beside
// `xlink:href`): putting back one that an edit removed inserts it beside the
// other, never over it.
void put_attr_state(Node& node, const std::string& key, const std::optional<Attr>& from,
                    const std::optional<Attr>& to, int32_t position);
bool same_attr_state(const std::optional<Attr>& a, const std::optional<Attr>& b);
// The index at which put_attr_state inserts an absent attribute given
// `position` (beyond the list, or negative: its end). A change records this
// index, not a place the list has since shrunk from: an attribute written
// outside the history (the model's node ids, appended) would otherwise take
// that place on redo, and the attribute would land after it.
int32_t attr_insert_index(const Node& node, int32_t position);

// What setting (value given) or removing (nullopt) the attribute `name` of
// the node means: its state before (the attribute whose local name is
// `key`), after, and its index (the list's length when absent). A new
// attribute takes the quote character of the node's first quoted one.
// Without keepBefore, before stays empty (an edit merged into an earlier
// one of the same transaction needs no copy of the current state).
void attr_edit_states(const Node& node, std::string_view name, const std::string& key,
                      std::optional<std::string> value, std::optional<Attr>& before, std::optional<Attr>& after,
                      int32_t& position, bool keepBefore = true);

}  // namespace detail

// What freeing held subtrees costs, roughly: each node with its children.
inline size_t held_weight(const std::vector<Node>& held) {
  size_t w = 0;
  for (const Node& n : held) w += 1 + n.children.size();
  return w;
}

class SetAttrChange final : public Change {
 public:
  SetAttrChange(uint64_t nid, std::string key, std::optional<Attr> before,
                std::optional<Attr> after, int32_t position)
      : nid(nid), key(std::move(key)), before(std::move(before)), after(std::move(after)),
        position(position) {}
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override { out.push_back(nid); }
  int kind() const override { return kSetAttrChange; }
  bool for_each_attr_edit(const std::function<void(uint64_t, std::string_view)>& fn) const override {
    fn(nid, key);
    return true;
  }

  uint64_t nid;
  std::string key;
  std::optional<Attr> before;
  std::optional<Attr> after;
  int32_t position;
  // The transaction's count of attribute changes when it recorded this one
  // (the order in which its merges see them).
  uint64_t recorded = 0;
};

// Many attribute edits of one transaction as one record (AttrBatch): the
// entries run in order on apply and newest first on revert, each exactly as
// a SetAttrChange would. Consecutive entries of one node share its lookup.
// A cancelled entry (an edit undone later in the same record) is skipped.
class SetAttrsChange final : public Change {
 public:
  struct Entry {
    uint64_t nid = 0;
    std::string key;
    std::optional<Attr> before;
    std::optional<Attr> after;
    int32_t position = 0;
    bool cancelled = false;
  };
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override;
  int kind() const override { return kSetAttrsChange; }
  size_t weight() const override { return entries.size(); }
  bool for_each_attr_edit(const std::function<void(uint64_t, std::string_view)>& fn) const override {
    for (const Entry& e : entries)
      if (!e.cancelled) fn(e.nid, e.key);
    return true;
  }

  std::vector<Entry> entries;
  // The batch recording into it while one does (no part of the change).
  const void* recorder = nullptr;
};

class SetOrderedAttrsChange final : public Change {
 public:
  SetOrderedAttrsChange(uint64_t nid, std::vector<Attr> before, std::vector<Attr> after)
      : nid(nid), before(std::move(before)), after(std::move(after)) {}
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override { out.push_back(nid); }
  int kind() const override { return kSetOrderedAttrsChange; }

  uint64_t nid;
  std::vector<Attr> before;
  std::vector<Attr> after;
};

class InsertNodeChange final : public Change {
 public:
  InsertNodeChange(uint64_t parent, uint64_t index, uint64_t nid, Node node)
      : parent(parent), index(index), nid(nid) {
    held.push_back(std::move(node));
  }
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override {
    out.push_back(parent);
    out.push_back(nid);
  }
  int kind() const override { return kInsertNodeChange; }
  size_t weight() const override { return held_weight(held); }
  bool for_each_placement(const std::function<void(uint64_t, uint64_t)>& fn) const override {
    fn(parent, nid);
    return true;
  }

  uint64_t parent;
  uint64_t index;
  uint64_t nid;
  std::vector<Node> held;  // the subtree while it is outside the tree
};

class RemoveNodeChange final : public Change {
 public:
  RemoveNodeChange(uint64_t parent, uint64_t index, uint64_t nid)
      : parent(parent), index(index), nid(nid) {}
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override {
    out.push_back(parent);
    out.push_back(nid);
  }
  int kind() const override { return kRemoveNodeChange; }
  size_t weight() const override { return held_weight(held); }
  bool for_each_placement(const std::function<void(uint64_t, uint64_t)>& fn) const override {
    fn(parent, nid);
    return true;
  }

  uint64_t parent;
  uint64_t index;
  uint64_t nid;
  std::vector<Node> held;
};

struct NodePosition {
  uint64_t parent = 0;
  uint64_t index = 0;
};

class ReorderNodeChange final : public Change {
 public:
  ReorderNodeChange(uint64_t nid, NodePosition from, NodePosition to)
      : nid(nid), from(from), to(to) {}
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override {
    out.push_back(nid);
    out.push_back(from.parent);
    out.push_back(to.parent);
  }
  int kind() const override { return kReorderNodeChange; }

  uint64_t nid;
  NodePosition from;
  NodePosition to;
};

// One child swapped for another in place (Transaction::replace_node).
class ReplaceNodeChange final : public Change {
 public:
  ReplaceNodeChange(uint64_t parent, uint64_t index, uint64_t before, uint64_t after, Node node)
      : parent(parent), index(index), before(before), after(after) {
    held.push_back(std::move(node));
  }
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override {
    out.push_back(parent);
    out.push_back(before);
    out.push_back(after);
  }
  int kind() const override { return kReplaceNodeChange; }
  size_t weight() const override { return held_weight(held); }
  bool for_each_replacement(const std::function<void(uint64_t, uint64_t, uint64_t)>& fn) const override {
    fn(parent, before, after);
    return true;
  }

  uint64_t parent;
  uint64_t index;
  uint64_t before;  // the nid in the tree before the change
  uint64_t after;   // the nid in the tree after it
  std::vector<Node> held;  // the node outside the tree
};

// Many in-place swaps of one transaction as one record
// (Transaction::replace_node_batched): the entries run in order on apply and
// newest first on revert, each exactly as a ReplaceNodeChange would.
class ReplaceNodesChange final : public Change {
 public:
  struct Entry {
    uint64_t parent = 0;
    uint64_t index = 0;
    uint64_t before = 0;  // the nid in the tree before the swap
    uint64_t after = 0;   // the nid in the tree after it
    Node held;            // the node outside the tree
  };
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override;
  int kind() const override { return kReplaceNodesChange; }
  size_t weight() const override { return 2 * entries.size(); }
  bool for_each_replacement(const std::function<void(uint64_t, uint64_t, uint64_t)>& fn) const override {
    for (const Entry& e : entries) fn(e.parent, e.before, e.after);
    return true;
  }

  std::vector<Entry> entries;
};

// Many nodes each wrapped into a new group that takes its place
// (Transaction::wrap_node_batched), as one record: the entries run in order
// on apply and newest first on revert. A wrap moves the node into the group
// and back out again; only the group and its other children enter and leave
// the tree, so neither the record nor the replays copy the wrapped subtree.
class WrapNodesChange final : public Change {
 public:
  struct Entry {
    uint64_t parent = 0;
    uint64_t index = 0;   // the place of the node, then of the group
    uint64_t nid = 0;     // the wrapped node
    uint64_t group = 0;   // the group's nid
    uint64_t at = 0;      // the node's index among the group's children
    bool wrapped = false;  // the group stands in the tree
    // The node's attributes of the local name `drop` that the wrap takes
    // away, each with its index in the list before (ascending).
    std::vector<std::pair<uint32_t, Attr>> dropped;
  };
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  void collect_touched(std::vector<uint64_t>& out) const override;
  int kind() const override { return kWrapNodesChange; }
  size_t weight() const override { return 2 * entries.size(); }
  bool for_each_wrap(const std::function<void(uint64_t, uint64_t, uint64_t)>& fn) const override {
    for (const Entry& e : entries) fn(e.parent, e.group, e.nid);
    return true;
  }

  std::vector<Entry> entries;
  // The groups without their nodes while they are outside the tree, by
  // entry; made by the first undo, so that the entries a command records
  // one by one stay small.
  std::vector<Node> held;
  std::string drop;  // the local name of the attributes the wraps take away; empty for none
};

// Several children inserted under one parent in one pass (Transaction::insert_nodes).
class InsertNodesChange final : public Change {
 public:
  InsertNodesChange(uint64_t parent, std::vector<size_t> positions, std::vector<uint64_t> nids, std::vector<Node> nodes)
      : parent(parent), positions(std::move(positions)), nids(std::move(nids)), held(std::move(nodes)) {}
  void apply(Scene& s) override;
  void revert(Scene& s) override;
  // The first apply, for Transaction::insert_nodes: nodes without a nid take
  // fresh ones from `next` as they enter the index (one pass over the new
  // nodes instead of two), and nids receives the inserted nodes' nids.
  void apply_numbering(Scene& s, uint64_t& next);
  void collect_touched(std::vector<uint64_t>& out) const override {
    out.push_back(parent);
    out.insert(out.end(), nids.begin(), nids.end());
  }
  int kind() const override { return kInsertNodesChange; }
  size_t weight() const override { return nids.size() + held_weight(held); }
  bool for_each_placement(const std::function<void(uint64_t, uint64_t)>& fn) const override {
    for (uint64_t n : nids) fn(parent, n);
    return true;
  }

  uint64_t parent;
  std::vector<size_t> positions;  // in the final child list, ascending
  std::vector<uint64_t> nids;
  std::vector<Node> held;  // the subtrees while they are outside the tree
  // When apply_numbering numbered every node of the subtrees, their nids are
  // exactly [run_first, run_end): undo takes them out of the index by that
  // run instead of walking 10,000 subtrees that are no longer in cache.
  uint64_t run_first = 0;
  uint64_t run_end = 0;
};

// Several children taken out of one parent in one pass
// (Transaction::remove_children): an insertion run backwards, so undo puts
// them back in one pass at the places they had.
class RemoveNodesChange final : public Change {
 public:
  RemoveNodesChange(uint64_t parent, std::vector<size_t> positions, std::vector<uint64_t> nids)
      : taken(parent, std::move(positions), std::move(nids), {}) {}
  void apply(Scene& s) override { taken.revert(s); }
  void revert(Scene& s) override { taken.apply(s); }
  void collect_touched(std::vector<uint64_t>& out) const override { taken.collect_touched(out); }
  int kind() const override { return kRemoveNodesChange; }
  size_t weight() const override { return taken.weight(); }
  bool for_each_placement(const std::function<void(uint64_t, uint64_t)>& fn) const override {
    return taken.for_each_placement(fn);
  }

  // The children as an insertion of them would hold them: positions in the
  // list that holds them, nids, and the subtrees while they are out.
  InsertNodesChange taken;
};

}  // namespace svgscene

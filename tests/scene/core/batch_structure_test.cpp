// Structural edits that keep commands over many children of one parent
// linear: replacing a child in place and inserting several children in one
// pass. Each is undone and redone exactly, keeps the nid lookups right, and
// reports what it touched.
#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"

using namespace svgscene;

namespace {

// No whitespace between the tags, so the serialized tree can be compared with this literal byte
// for byte. The children of g start at indices 0, 1 and 2, which the positions in the tests count
// from.
const char* kDoc = "<svg><g id=\"g\"><rect id=\"a\"/><rect id=\"b\"/><rect id=\"c\"/></g></svg>";

// Searches by the id attribute from the root node, so the nid it gives can be set against what the
// scene's own lookups answer. An id that isn't in the tree gives 0.
uint64_t nid_of(const Scene& s, const std::string& id) {
  const Node* n = find_by_id(s.root(), id);
  return n ? n->nid : 0;
}

// Fills in the pieces of text the serializer puts out, so element("path", "x") comes out as <path
// id="x"/>. The tail is chosen from n.children because the parameter has already been moved from.
// The nid isn't set here; a caller that wants a particular one assigns it afterwards.
Node element(const std::string& name, const std::string& id, std::vector<Node> children = {}) {
  Node n;
  n.kind = NodeKind::Element;
  n.name = name;
  n.tag = tag_of(name);
  Attr a;
  a.ws = " ";
  a.name = "id";
  a.hasValue = true;
  a.value = id;
  a.dirty = true;
  n.attrs.push_back(a);
  n.children = std::move(children);
  n.tail = n.children.empty() ? "/>" : ">";
  if (!n.children.empty()) n.endTag = "</" + name + ">";
  return n;
}

// Keeps one set per notification, in order. Copying into std::set makes the comparison independent
// of the order in which nids are reported.
struct Recorder : UndoObserver {
  std::vector<std::set<uint64_t>> touched;
  void on_change(const ChangeSet&, int, const TouchedNids& t) override { touched.emplace_back(t.begin(), t.end()); }
};

}  // namespace

TEST(BatchStructure, ReplaceInPlace) {
  Scene s(parse_svg(kDoc));
  Recorder rec;
  s.add_observer(&rec);
  // Taken before the edit: once b is replaced its id is no longer in the tree, yet its old nid is
  // still needed to check that the lookup fails and, after undo, works again.
  const uint64_t g = nid_of(s, "g"), b = nid_of(s, "b"), c = nid_of(s, "c");
  Transaction t = s.begin("Replace");
  const uint64_t fresh = t.replace_node(b, element("g", "b2", {element("path", "inner")}));
  ASSERT_NE(fresh, 0u);
  // A refused replacement returns 0 and must leave nothing behind: the text and the touched sets
  // checked below hold only the effect of the first call.
  EXPECT_EQ(t.replace_node(999, element("path", "x")), 0u);
  EXPECT_EQ(t.replace_node(1, element("path", "x")), 0u);  // the document node has no parent
  s.commit(t);
  const std::string after =
      "<svg><g id=\"g\"><rect id=\"a\"/><g id=\"b2\"><path id=\"inner\"/></g><rect id=\"c\"/></g></svg>";
  EXPECT_EQ(serialize_document(s.root()), after);
  EXPECT_EQ(s.find(b), nullptr);
  ASSERT_NE(s.find(nid_of(s, "inner")), nullptr);
  uint64_t parent = 0;
  size_t index = 0;
  ASSERT_TRUE(s.find_parent_and_index(c, parent, index));
  // The new node takes index 1 from b, so c stays at 2. A removal followed by an append would
  // leave c at 1.
  EXPECT_EQ(index, 2u);
  ASSERT_TRUE(s.find_parent_and_index(nid_of(s, "inner"), parent, index));
  EXPECT_EQ(parent, fresh);
  s.undo();
  EXPECT_EQ(serialize_document(s.root()), kDoc);
  EXPECT_EQ(s.find(fresh), nullptr);
  ASSERT_NE(s.find(b), nullptr);
  s.redo();
  EXPECT_EQ(serialize_document(s.root()), after);
  // One notification each for commit, undo and redo, all with the same set: the parent, the node
  // taken out and the node put in. The nested node "inner" is not reported, only the top of its
  // subtree.
  ASSERT_EQ(rec.touched.size(), 3u);
  for (const auto& set : rec.touched) EXPECT_EQ(set, (std::set<uint64_t>{g, b, fresh}));
}

TEST(BatchStructure, InsertManyInOnePass) {
  Scene s(parse_svg(kDoc));
  Recorder rec;
  s.add_observer(&rec);
  const uint64_t g = nid_of(s, "g");
  Transaction t = s.begin("Insert");
  std::vector<std::pair<size_t, Node>> nodes;
  // Positions count in the list as it fills up. p0 at 0 gives p0 a b c, p2 at 2 gives p0 a p2 b c,
  // p3 also asks for 2 and lands at 3, and 99 is past the end, so pend goes last at 6.
  nodes.emplace_back(0, element("path", "p0"));
  nodes.emplace_back(2, element("path", "p2"));
  nodes.emplace_back(2, element("path", "p3"));  // not below the one before: the next place
  nodes.emplace_back(99, element("path", "pend"));
  const std::vector<uint64_t> ids = t.insert_nodes(g, std::move(nodes));
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_TRUE(t.insert_nodes(999, {}).empty());
  s.commit(t);
  const std::string after = "<svg><g id=\"g\"><path id=\"p0\"/><rect id=\"a\"/><path id=\"p2\"/><path id=\"p3\"/>"
                            "<rect id=\"b\"/><rect id=\"c\"/><path id=\"pend\"/></g></svg>";
  EXPECT_EQ(serialize_document(s.root()), after);
  // The old children are checked too, since the insertion shifts them: a goes from 0 to 1, b from
  // 1 to 4 and c from 2 to 5.
  for (const char* id : {"p0", "a", "p2", "p3", "b", "c", "pend"}) {
    SCOPED_TRACE(id);
    uint64_t parent = 0;
    size_t index = 0;
    ASSERT_TRUE(s.find_parent_and_index(nid_of(s, id), parent, index));
    EXPECT_EQ(parent, g);
    EXPECT_EQ(s.find(g)->children[index].attr("id"), id);
  }
  s.undo();
  EXPECT_EQ(serialize_document(s.root()), kDoc);
  for (uint64_t id : ids) EXPECT_EQ(s.find(id), nullptr);
  s.redo();
  EXPECT_EQ(serialize_document(s.root()), after);
  // The parent and the four new nodes. Siblings that merely shifted are not counted as touched.
  std::set<uint64_t> want{g};
  want.insert(ids.begin(), ids.end());
  for (const auto& set : rec.touched) EXPECT_EQ(set, want);

  // Later edits of the same transaction are undone first.
  Transaction t2 = s.begin("Mixed");
  const std::vector<uint64_t> more = t2.insert_nodes(g, [] {
    std::vector<std::pair<size_t, Node>> v;
    v.emplace_back(1, element("path", "q"));
    return v;
  }());
  // At this point the list starts p0 q a, so a is removed from index 2. That index is right again
  // only while q or its replacement is still in place, which is why rollback has to go backwards.
  t2.remove_node(nid_of(s, "a"));
  t2.replace_node(more[0], element("path", "q2"));
  s.rollback(t2);
  EXPECT_EQ(serialize_document(s.root()), after);
}

// Children put after the last one and the last children taken out again (the
// new filters of a command at the end of defs, and their undo) keep the
// other children where they are: every lookup stays right whether or not the
// child list had room, and undo and redo give the texts back exactly.
TEST(BatchStructure, AppendingAndTakingOffTheEnd) {
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "the child list has room" : "the child list grows");
    Scene s(parse_svg(kDoc));
    const uint64_t g = nid_of(s, "g");
    if (room) {
      // Reserving may move the children to new storage without any transaction knowing, so
      // tree_changed has to follow before the next lookup by nid.
      s.find(g)->children.reserve(16);
      s.tree_changed();
    }
    auto expect_children = [&](std::vector<std::string> ids) {
      const Node* parent = s.find(g);
      ASSERT_NE(parent, nullptr);
      ASSERT_EQ(parent->children.size(), ids.size());
      for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        uint64_t p = 0;
        size_t index = 0;
        ASSERT_TRUE(s.find_parent_and_index(nid_of(s, ids[i]), p, index));
        EXPECT_EQ(p, g);
        EXPECT_EQ(index, i);
        // Compares addresses, not just nids: parent and index could be right while the lookup
        // still pointed into storage the list has left.
        EXPECT_EQ(s.find(nid_of(s, ids[i])), &parent->children[i]);
      }
    };
    Transaction t = s.begin("Append");
    std::vector<std::pair<size_t, Node>> nodes;
    // Index 3 is exactly the end of the three children and 99 lies beyond it; both must append.
    nodes.emplace_back(3, element("g", "n0", [] {
      std::vector<Node> kids;
      kids.push_back(element("path", "n0a"));
      return kids;
    }()));
    nodes.emplace_back(99, element("path", "n1"));
    const std::vector<uint64_t> ids = t.insert_nodes(g, std::move(nodes));
    ASSERT_EQ(ids.size(), 2u);
    s.commit(t);
    const std::string after = "<svg><g id=\"g\"><rect id=\"a\"/><rect id=\"b\"/><rect id=\"c\"/><g id=\"n0\">"
                              "<path id=\"n0a\"/></g><path id=\"n1\"/></g></svg>";
    EXPECT_EQ(serialize_document(s.root()), after);
    expect_children({"a", "b", "c", "n0", "n1"});
    // expect_children sees direct children only, so the node nested in n0 is looked up separately.
    EXPECT_NE(s.find(nid_of(s, "n0a")), nullptr);
    s.undo();
    EXPECT_EQ(serialize_document(s.root()), kDoc);
    for (uint64_t id : ids) EXPECT_EQ(s.find(id), nullptr);
    expect_children({"a", "b", "c"});
    s.redo();
    EXPECT_EQ(serialize_document(s.root()), after);
    expect_children({"a", "b", "c", "n0", "n1"});

    // The last two children out in one pass, then back.
    Transaction r = s.begin("Remove");
    ASSERT_TRUE(r.remove_children(g, {nid_of(s, "n0"), nid_of(s, "n1")}));
    s.commit(r);
    EXPECT_EQ(serialize_document(s.root()), kDoc);
    EXPECT_EQ(s.find(ids[0]), nullptr);
    expect_children({"a", "b", "c"});
    s.undo();
    EXPECT_EQ(serialize_document(s.root()), after);
    expect_children({"a", "b", "c", "n0", "n1"});
    EXPECT_NE(s.find(nid_of(s, "n0a")), nullptr);
  }
}

// New subtrees put in by one insertion take their nids in document order,
// and undo takes exactly those nodes out of the lookups, whether the run of
// nids still stands as it was put in or a change outside the history moved
// a node of it elsewhere or added one inside it.
TEST(BatchStructure, NewSubtreesNumberedInOrderAndTakenOutByTheirRun) {
  enum class After { Nothing, MovedOut, AddedInside, OwnNid };
  const struct {
    const char* name;
    After after;
  } cases[] = {
      {"history replayed in order", After::Nothing},
      {"a new node moved out outside the history", After::MovedOut},
      {"a node added inside outside the history", After::AddedInside},
      {"a node that brought its own nid", After::OwnNid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(parse_svg(kDoc));
    const uint64_t g = nid_of(s, "g");
    // Read before the insertion, this is the first nid it will hand out. A parent is numbered
    // before its children: n0 gets first, n0a first + 1, n0b first + 2, n0c first + 3 and n1 first
    // + 4.
    const uint64_t first = s.next_nid();
    std::vector<std::pair<size_t, Node>> nodes;
    nodes.emplace_back(99, element("g", "n0", [] {
      std::vector<Node> kids;
      kids.push_back(element("path", "n0a"));
      kids.push_back(element("g", "n0b", [] {
        std::vector<Node> inner;
        inner.push_back(element("text", "n0c"));
        return inner;
      }()));
      return kids;
    }()));
    nodes.emplace_back(99, element("path", "n1"));
    // Leaves a gap in the run: the subtree of n0 still takes first to first + 3, but n1 keeps
    // first + 100.
    if (c.after == After::OwnNid) nodes[1].second.nid = first + 100;
    Transaction t = s.begin("Insert");
    const std::vector<uint64_t> ids = t.insert_nodes(g, std::move(nodes));
    s.commit(t);
    const std::vector<std::string> names{"n0", "n0a", "n0b", "n0c", "n1"};
    std::vector<uint64_t> put_in;
    for (size_t k = 0; k < names.size(); ++k) {
      SCOPED_TRACE(names[k]);
      put_in.push_back(c.after == After::OwnNid && k == 4 ? first + 100 : first + k);
      EXPECT_EQ(nid_of(s, names[k]), put_in.back());
      EXPECT_EQ(s.find(put_in.back()), find_by_id(s.root(), names[k]));
    }
    // Only the tops of the inserted subtrees are returned, not their descendants.
    EXPECT_EQ(ids, (std::vector<uint64_t>{put_in[0], put_in[4]}));

    uint64_t kept = 0, gone = 0;
    if (c.after == After::MovedOut) {
      kept = put_in[1];
      Transaction u = s.begin("");
      u.reorder_node(kept, g, 0);
      // Committed outside the history, so the undo below still reverts the insertion, now on a
      // tree that has changed since.
      s.commit_untracked(u);
    } else if (c.after == After::AddedInside) {
      Transaction u = s.begin("");
      // The added node isn't among the nids in put_in, but it sits under n0b and so has to leave
      // the lookups when undo takes that subtree out.
      gone = u.insert_node(put_in[2], 0, element("path", "extra"));
      s.commit_untracked(u);
      ASSERT_NE(s.find(gone), nullptr);
    }
    s.undo();
    // The moved node n0a is no longer under n0, so undo leaves it at the front of g while the
    // other four go.
    EXPECT_EQ(serialize_document(s.root()),
              kept ? "<svg><g id=\"g\"><path id=\"n0a\"/><rect id=\"a\"/><rect id=\"b\"/><rect id=\"c\"/></g></svg>"
                   : kDoc);
    for (uint64_t nid : put_in)
      if (nid != kept) { EXPECT_EQ(s.find(nid), nullptr) << nid; }
    if (gone) { EXPECT_EQ(s.find(gone), nullptr); }
    if (kept) {
      uint64_t parent = 0;
      size_t index = 0;
      ASSERT_TRUE(s.find_parent_and_index(kept, parent, index));
      EXPECT_EQ(parent, g);
      EXPECT_EQ(index, 0u);
      EXPECT_EQ(s.find(kept), &s.find(g)->children[0]);
    }
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(s.find(nid_of(s, id)), find_by_id(s.root(), id));

    s.redo();
    if (c.after == After::Nothing || c.after == After::OwnNid) {
      for (const std::string& id : names) EXPECT_EQ(s.find(nid_of(s, id)), find_by_id(s.root(), id)) << id;
      // A second undo, now of nodes that redo put back and not the original insertion.
      s.undo();
      EXPECT_EQ(serialize_document(s.root()), kDoc);
    }
  }
}

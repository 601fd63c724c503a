/*
 * Checks the scene's editing layer by comparing serialized text byte for byte. Documents are
 * parsed into a Scene, edits are recorded through a Transaction, and commit, rollback, undo and
 * redo are then judged by the resulting text, the history's state, the selection and the calls an
 * observer received. Node ids taken before an edit are used after it, so the tests also rely on a
 * nid surviving moves, undo and redo. Lookups through the scene are compared by address with a
 * plain walk of the tree. The last test runs seeded random edits through the same cycle.
 */
#include <gtest/gtest.h>

#include <utility>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"

using namespace svgscene;

namespace {

// Mixes double, single and missing quotes, a comment and whitespace between elements, so a
// serializer that normalized any of these would fail the byte comparisons. Whitespace counts as a
// child node: the declaration and a newline come before the svg element, which is therefore
// root().children[2].
const char* kSceneDoc =
    "<?xml version=\"1.0\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width='100'>\n"
    "  <!-- keep me -->\n"
    "  <g id=\"layer\">\n"
    "    <rect id=\"r\" x=1 y='2' width=\"3\" height=\"4\"/>\n"
    "    <circle id=\"c\" r=\"5\"/>\n"
    "    <path id=\"p\" d=\"M0 0\"/>\n"
    "  </g>\n"
    "  <g id=\"other\"></g>\n"
    "</svg>\n";

Scene make(const std::string& text = kSceneDoc) { return Scene(parse_svg(text)); }

std::string scene_text_of(const Scene& s) { return serialize(s.root()); }

// Returns 0 for an unknown id. No node is found under nid 0, so callers can use it to mean that
// the element is absent.
uint64_t scene_nid_of(Scene& s, const char* id) {
  const Node* n = find_by_id(std::as_const(s).root(), id);
  return n ? n->nid : 0;
}

// The nid stays unset so that insert_node assigns one. The tail "/>" makes the element
// self-closing; a caller that adds children must replace the tail and set endTag, as
// InsertNumbersOnlyNodesWithoutNid does.
Node scene_element(const std::string& name, std::vector<std::pair<std::string, std::string>> attrs = {}) {
  Node n;
  n.kind = NodeKind::Element;
  n.name = name;
  n.tag = tag_of(name);
  n.tail = "/>";
  for (auto& [k, v] : attrs) {
    Attr a;
    a.ws = " ";
    a.name = k;
    a.hasValue = true;
    a.value = v;
    a.dirty = true;
    n.attrs.push_back(a);
  }
  return n;
}

// Copies the label and the touched nids out of each notification, because the arguments arrive by
// reference and the tests compare them after later notifications.
struct SceneRecorder : UndoObserver {
  struct Call {
    int kind;
    std::string label;
    std::set<uint64_t> touched;
  };
  std::vector<Call> calls;
  void on_change(const ChangeSet& cs, int kind, const TouchedNids& touched) override {
    calls.push_back({kind, cs.label(), std::set<uint64_t>(touched.begin(), touched.end())});
  }
};

}  // namespace

// ---- every edit kind: one labelled step, exact bytes back and forth -------

TEST(Edits, UndoRestoresBytesRedoReapplies) {
  struct Case {
    const char* label;
    std::function<void(Scene&, Transaction&)> edit;
    std::set<std::string> touched_ids;  // element ids expected among touched nids
  };
  const std::vector<Case> cases = {
      {"Set attribute",
       [](Scene& s, Transaction& t) { t.set_attr(scene_nid_of(s, "r"), "x", "10"); }, {"r"}},
      {"Add attribute",
       [](Scene& s, Transaction& t) { t.set_attr(scene_nid_of(s, "r"), "fill", "red"); }, {"r"}},
      {"Remove attribute",
       [](Scene& s, Transaction& t) { t.set_attr(scene_nid_of(s, "r"), "y", std::nullopt); }, {"r"}},
      {"Ordered attributes",
       [](Scene& s, Transaction& t) {
         uint64_t r = scene_nid_of(s, "r");
         // A copy, since find() returns a pointer into the live node whose attributes are about to
         // be replaced.
         std::vector<Attr> attrs = s.find(r)->attrs;
         std::reverse(attrs.begin(), attrs.end());
         t.set_ordered_attrs(r, attrs);
       },
       {"r"}},
      {"Insert",
       [](Scene& s, Transaction& t) {
         // Positions count whitespace nodes too: index 1 places the ellipse after the layer's
         // leading whitespace and before the rect.
         t.insert_node(scene_nid_of(s, "layer"), 1, scene_element("ellipse", {{"id", "e"}, {"rx", "2"}}));
       },
       {"layer", "e"}},
      {"Insert past the end",
       [](Scene& s, Transaction& t) { t.insert_node(scene_nid_of(s, "layer"), 1000, scene_element("line")); },
       {"layer"}},
      {"Remove", [](Scene& s, Transaction& t) { t.remove_node(scene_nid_of(s, "c")); }, {"layer"}},
      {"Reorder within parent",
       [](Scene& s, Transaction& t) { t.reorder_node(scene_nid_of(s, "r"), scene_nid_of(s, "layer"), 99); },
       {"r", "layer"}},
      {"Reorder to other parent",
       [](Scene& s, Transaction& t) { t.reorder_node(scene_nid_of(s, "c"), scene_nid_of(s, "other"), 0); },
       {"c", "layer", "other"}},
      {"Mixed",
       [](Scene& s, Transaction& t) {
         // The nid returned by insert_node is usable at once, before the commit, so later edits of
         // the same transaction can address the new node. All five edits must come back as a
         // single history step.
         uint64_t e = t.insert_node(scene_nid_of(s, "other"), 0, scene_element("line"));
         t.set_attr(e, "x1", "3");
         t.reorder_node(scene_nid_of(s, "p"), scene_nid_of(s, "other"), 0);
         t.remove_node(scene_nid_of(s, "r"));
         t.set_attr(scene_nid_of(s, "layer"), "opacity", "0.5");
       },
       {"p", "layer", "other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scene s = make();
    SceneRecorder rec;
    s.add_observer(&rec);
    const std::string original = scene_text_of(s);
    std::set<uint64_t> want;
    // Runs once before and once after the edit, because an inserted element such as "e" can be
    // looked up only afterwards. The set merges ids found both times.
    auto want_ids = [&] {
      for (const std::string& id : c.touched_ids)
        if (uint64_t n = scene_nid_of(s, id.c_str())) want.insert(n);
    };
    want_ids();

    Transaction t = s.begin(c.label);
    c.edit(s, t);
    s.commit(t);
    want_ids();
    // An id that resolved neither time would be skipped silently; comparing the sizes makes that a
    // failure.
    EXPECT_EQ(want.size(), c.touched_ids.size());
    const std::string edited = scene_text_of(s);
    // Without a visible change, the undo and redo comparisons below would hold trivially.
    ASSERT_NE(edited, original);
    EXPECT_EQ(s.undo_label(), c.label);
    EXPECT_EQ(s.history().size(), 1u);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].kind, kNoticeCommit);
    // Checks one direction only: the expected nids must be reported, but further ones are allowed,
    // such as the new line element in the "Mixed" case.
    for (uint64_t n : want) EXPECT_TRUE(rec.calls[0].touched.count(n)) << n;

    s.undo();
    EXPECT_EQ(scene_text_of(s), original);
    EXPECT_EQ(s.redo_label(), c.label);
    s.redo();
    EXPECT_EQ(scene_text_of(s), edited);
    s.undo();
    EXPECT_EQ(scene_text_of(s), original);
    // Commit, undo, redo and undo give one notification each, four in all.
    ASSERT_EQ(rec.calls.size(), 4u);
    EXPECT_EQ(rec.calls[1].kind, kNoticeUndo);
    EXPECT_EQ(rec.calls[2].kind, kNoticeRedo);
    EXPECT_EQ(rec.calls[1].touched, rec.calls[0].touched);
    // Lookups by nid still answer correctly after all that moving around.
    for (const char* id : {"r", "c", "p", "layer", "other"}) {
      // The last step was an undo, so all five original elements must exist again, including those
      // that a case removed.
      uint64_t n = scene_nid_of(s, id);
      ASSERT_NE(n, 0u);
      EXPECT_EQ(s.find(n), s.root().find(n)) << id;
    }
  }
}

TEST(Edits, SetAttrRecordsOnceAndCancelsOut) {
  Scene s = make();
  uint64_t r = scene_nid_of(s, "r");
  {
    Transaction t = s.begin("same value");
    t.set_attr(r, "width", "3");
    // width is already "3", so nothing is recorded, and committing the empty transaction adds no
    // history entry.
    EXPECT_TRUE(t.changes().empty());
    s.commit(t);
  }
  EXPECT_EQ(s.history().size(), 0u);
  {
    Transaction t = s.begin("twice");
    t.set_attr(r, "width", "7");
    t.set_attr(r, "width", "8");
    // The second write is folded into the first change, which keeps the value from before the
    // transaction. A single undo therefore goes from "8" straight to "3", without passing "7".
    EXPECT_EQ(t.changes().size(), 1u);
    s.commit(t);
  }
  EXPECT_EQ(s.find(r)->attr("width"), "8");
  s.undo();
  EXPECT_EQ(s.find(r)->attr("width"), "3");
  {
    Transaction t = s.begin("back and forth");
    t.set_attr(r, "width", "9");
    t.set_attr(r, "width", "3");
    // Writing 9 and then the starting value 3 removes the recorded change altogether, leaving the
    // change set empty rather than holding a change from 3 to 3.
    EXPECT_TRUE(t.changes().empty());
    s.commit(t);
  }
  EXPECT_EQ(s.history().size(), 1u);  // the undone entry is still there as redo
  // An empty commit must not cut the redo tail, or a command that changed nothing would cost the
  // user their redo steps.
  EXPECT_TRUE(s.can_redo());
  {
    Transaction t = s.begin("remove missing");
    t.set_attr(r, "nothing", std::nullopt);
    // An unknown nid is ignored without an exception, just as removing an attribute that is not
    // there.
    t.set_attr(999999, "x", "1");
    EXPECT_TRUE(t.changes().empty());
    s.rollback(t);
  }
}

TEST(Edits, LocalNameMatchingAndNewAttributeShape) {
  Scene s = make("<svg><use xlink:href='#a' x=1/><g/></svg>");
  uint64_t use = s.root().children[0].children[0].nid;
  uint64_t g = s.root().children[0].children[1].nid;
  Transaction t = s.begin("edit");
  // "href" matches xlink:href by its local name, so the existing attribute is changed and no
  // second one is added.
  t.set_attr(use, "href", "#b");
  // The value holds a double quote, which can stand unescaped because the new attribute takes the
  // single quotes of this element's first quoted attribute.
  t.set_attr(use, "fill", "a\"b");
  t.set_attr(g, "stroke", "blue");
  s.commit(t);
  // The prefixed attribute keeps its name and quotes; a new one takes the
  // element's first quote character, or the double quote.
  EXPECT_EQ(scene_text_of(s), "<svg><use xlink:href='#b' x=1 fill='a\"b'/><g stroke=\"blue\"/></svg>");
}

TEST(Edits, ValueOnBareAttributeIsWritten) {
  Scene s = make("<svg hidden/>");
  uint64_t svg = s.root().children[0].nid;
  Transaction t = s.begin("set");
  t.set_attr(svg, "hidden", "yes");
  s.commit(t);
  EXPECT_EQ(scene_text_of(s), "<svg hidden=\"yes\"/>");
  s.undo();
  // Undo must bring back the form without "=", which differs from an attribute with an empty
  // value.
  EXPECT_EQ(scene_text_of(s), "<svg hidden/>");
}

// An attribute read as a name and "=" alone would take an attribute written
// after it as its value: its empty value gets its quotes first, unless what
// follows starts with the stray ">" that ended the value when it was read.
TEST(Edits, NewAttributeAfterAnEmptyUnquotedValueReadsBack) {
  const struct {
    const char* in;
    const char* out;
    // Number of attributes once the edited text is parsed again. If fill= swallowed the new x="5"
    // as its value, the first row would read back 1 instead of 2. The last row already has an x,
    // so its count stays 4.
    size_t attrs;
  } cases[] = {
      {"<svg><rect fill=/></svg>", "<svg><rect fill=\"\" x=\"5\"/></svg>", 2},
      {"<svg><rect fill=></rect></svg>", "<svg><rect fill=\"\" x=\"5\"></rect></svg>", 2},
      {"<svg><rect fill= /></svg>", "<svg><rect fill= \"\" x=\"5\"/></svg>", 2},
      {"<svg><rect fill=a/></svg>", "<svg><rect fill=a x=\"5\"/></svg>", 2},
      {"<svg><rect q' fill=>x=1 q'/></svg>", "<svg><rect q' fill=>x=\"5\" q'/></svg>", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Scene s = make(c.in);
    // Even this irregular markup must be written back unchanged before any edit; otherwise the
    // comparisons with c.out would mix parsing effects with those of the edit.
    EXPECT_EQ(scene_text_of(s), c.in);
    Transaction t = s.begin("set");
    t.set_attr(s.root().children[0].children[0].nid, "x", "5");
    s.commit(t);
    EXPECT_EQ(scene_text_of(s), c.out);
    const Document back = parse_svg(scene_text_of(s));
    const Node& rect = back.root.children[0].children[0];
    EXPECT_EQ(rect.attr("x"), "5");
    EXPECT_EQ(rect.attrs.size(), c.attrs);
    s.undo();
    EXPECT_EQ(scene_text_of(s), c.in);
  }
}

TEST(Edits, SePrefixDeclaresNamespaceOnce) {
  Scene s = make();
  uint64_t r = scene_nid_of(s, "r");
  Transaction t = s.begin("se");
  t.set_attr(r, "se:nonce", "1");
  // The first se: attribute records two changes, the attribute itself and the namespace
  // declaration on the svg root. The second finds the declaration in place and adds only one,
  // giving 3.
  ASSERT_EQ(t.changes().size(), 2u);
  t.set_attr(r, "se:other", "2");
  EXPECT_EQ(t.changes().size(), 3u);
  s.commit(t);
  ASSERT_EQ(s.svg_root(), &s.root().children[2]);
  EXPECT_EQ(s.svg_root()->attr("se"), std::string(kSeNamespaceUri));
  s.undo();
  // One undo removes the declaration together with the attributes, since they belong to the same
  // step.
  EXPECT_EQ(scene_text_of(s), kSceneDoc);
}

TEST(Edits, InsertNumbersOnlyNodesWithoutNid) {
  Scene s = make();
  uint64_t next = s.next_nid();
  Node g = scene_element("g");
  g.tail = ">";
  g.endTag = "</g>";
  g.children.push_back(scene_element("rect"));
  g.children.push_back(scene_element("circle"));
  // A nid set beforehand must be kept, while the group and its first child are numbered from the
  // scene's counter.
  g.children[1].nid = 777;
  Transaction t = s.begin("insert");
  EXPECT_EQ(t.insert_node(424242, 0, g), 0u);  // no such parent
  // A refused insertion uses up no nid, which is why the successful one below still receives
  // `next`.
  EXPECT_EQ(s.next_nid(), next);
  // The parent has no children, so position 50 is clamped to the end. Numbering goes parent first:
  // the group gets next and its rect next + 1, while the circle keeps 777.
  uint64_t id = t.insert_node(scene_nid_of(s, "other"), 50, g);
  EXPECT_EQ(id, next);
  const Node* in = s.find(id);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->children[0].nid, next + 1);
  EXPECT_EQ(in->children[1].nid, 777u);
  EXPECT_EQ(s.find(777), &in->children[1]);
  s.commit(t);
}

TEST(Edits, ReorderToLastPlaceAndReorderUndo) {
  Scene s = make("<g><a/><b/><c/></g>");
  uint64_t g = s.root().children[0].nid;
  uint64_t a = s.root().children[0].children[0].nid;
  Transaction t = s.begin("move");
  // The index is counted after the node has been taken out: without a the list is b, c, and
  // position 2 is its end, giving b, c, a. Counted before removal, the same index would have put a
  // in front of c.
  t.reorder_node(a, g, 2);
  s.commit(t);
  EXPECT_EQ(scene_text_of(s), "<g><b/><c/><a/></g>");
  s.undo();
  EXPECT_EQ(scene_text_of(s), "<g><a/><b/><c/></g>");
}

TEST(Edits, ReorderNeverLosesTheNode) {
  Scene s = make("<g><a><b/></a><c/></g>");
  const std::string before = scene_text_of(s);
  uint64_t a = s.root().children[0].children[0].nid;
  uint64_t b = s.root().children[0].children[0].children[0].nid;
  Transaction t = s.begin("bad moves");
  t.reorder_node(a, 987654, 0);  // no such parent
  t.reorder_node(a, a, 0);       // into itself
  t.reorder_node(a, b, 0);       // into its own child
  // All three moves must be refused before the node is detached. Moving a under itself or its
  // child b would cut the whole subtree off from the document.
  EXPECT_TRUE(t.changes().empty());
  s.commit(t);
  EXPECT_EQ(scene_text_of(s), before);
}

TEST(Edits, ChildrenGoOnlyUnderElements) {
  Scene s = make("<g>text<!--c--><a/></g>");
  const std::string before = scene_text_of(s);
  const Node& g = s.root().children[0];
  uint64_t text = g.children[0].nid, comment = g.children[1].nid, a = g.children[2].nid;
  Transaction t = s.begin("bad parents");
  // Text and comment nodes cannot hold children, so insertion returns 0, and the move below leaves
  // a where it is.
  EXPECT_EQ(t.insert_node(text, 0, scene_element("rect")), 0u);
  EXPECT_EQ(t.insert_node(comment, 0, scene_element("rect")), 0u);
  t.reorder_node(a, text, 0);
  EXPECT_TRUE(t.changes().empty());
  // The document node has nid 1. Position 9 lies past its only child and is clamped to the end.
  EXPECT_NE(t.insert_node(1, 9, scene_element("rect")), 0u);  // the document node holds children
  s.rollback(t);
  EXPECT_EQ(scene_text_of(s), before);
}

TEST(Edits, ReplayAgainstVanishedParentKeepsNode) {
  // A reorder recorded into a parent that a later untracked edit removed:
  // redo cannot reach the destination and must leave the node in place.
  Scene s = make("<r><g><a/></g><h/></r>");
  uint64_t a = s.root().children[0].children[0].children[0].nid;
  uint64_t h = s.root().children[0].children[1].nid;
  Transaction t = s.begin("move");
  t.reorder_node(a, h, 0);
  s.commit(t);
  // Puts the move on the redo side, where it still names h as its destination.
  s.undo();
  Transaction u = s.begin("drop h");
  u.remove_node(h);
  // A tracked commit would cut the redo tail here; an untracked one leaves it, which is what lets
  // redo() meet a parent that is gone.
  s.commit_untracked(u);
  s.redo();
  EXPECT_EQ(scene_text_of(s), "<r><g><a/></g></r>");
  EXPECT_NE(s.find(a), nullptr);
}

TEST(Transactions, EmptyCommitTouchesNothing) {
  Scene s = make();
  SceneRecorder rec;
  s.add_observer(&rec);
  s.set_selection({5});
  Transaction t = s.begin("nothing");
  EXPECT_TRUE(s.in_transaction());
  // The requested selection is dropped along with the empty commit: it stays {5}, and no observer
  // is called.
  t.set_selection_after({7});
  s.commit(t);
  EXPECT_FALSE(s.in_transaction());
  EXPECT_EQ(s.history().size(), 0u);
  EXPECT_EQ(s.selection(), std::vector<uint64_t>{5});
  EXPECT_TRUE(rec.calls.empty());
}

TEST(Transactions, SelectionFollowsCommitUndoRedo) {
  Scene s = make();
  uint64_t r = scene_nid_of(s, "r");
  s.set_selection({r});
  Transaction t = s.begin("sel");
  t.set_attr(r, "x", "4");
  t.set_selection_after({r, 99});
  // The label given here replaces "sel" from begin(). The step stores the selection on both sides,
  // {r} before and {r, 99} after, and undo and redo switch between them.
  s.commit_with_label(t, "Renamed");
  EXPECT_EQ(s.undo_label(), "Renamed");
  EXPECT_EQ(s.selection(), (std::vector<uint64_t>{r, 99}));
  s.undo();
  EXPECT_EQ(s.selection(), std::vector<uint64_t>{r});
  s.redo();
  EXPECT_EQ(s.selection(), (std::vector<uint64_t>{r, 99}));
}

TEST(Transactions, RollbackRevertsAndNotifies) {
  Scene s = make();
  SceneRecorder rec;
  s.add_observer(&rec);
  s.set_selection({1});
  {
    Transaction t = s.begin("empty");
    // Set directly on the scene while the transaction is open. Rollback still returns to the
    // selection present at begin(), but with no document change there is nothing to tell
    // observers.
    s.set_selection({2});
    s.rollback(t);
    EXPECT_EQ(s.selection(), std::vector<uint64_t>{1});
    EXPECT_TRUE(rec.calls.empty());
  }
  Transaction t = s.begin("edit");
  t.set_attr(scene_nid_of(s, "r"), "x", "9");
  t.remove_node(scene_nid_of(s, "c"));
  s.rollback(t);
  EXPECT_EQ(scene_text_of(s), kSceneDoc);
  // Both edits are reverted under one notification of the undo kind, so an observer needs no
  // separate handling for rollbacks.
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].kind, kNoticeUndo);
  EXPECT_FALSE(s.can_undo());
}

TEST(Transactions, AbandonedTransactionRollsBack) {
  Scene s = make();
  SceneRecorder rec;
  s.add_observer(&rec);
  auto command = [&] {
    Transaction t = s.begin("Failing command");
    t.set_attr(scene_nid_of(s, "r"), "x", "100");
    t.insert_node(scene_nid_of(s, "layer"), 0, scene_element("rect"));
    // Unwinding destroys the open transaction, whose destructor rolls back both edits. A command
    // can therefore throw midway without leaving a half-edited document.
    throw std::runtime_error("midway");
  };
  EXPECT_THROW(command(), std::runtime_error);
  EXPECT_EQ(scene_text_of(s), kSceneDoc);
  EXPECT_FALSE(s.in_transaction());
  EXPECT_FALSE(s.can_undo());
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].kind, kNoticeUndo);

  // Moving an open transaction hands it over; assigning over one rolls it back.
  Transaction a = s.begin("a");
  a.set_attr(scene_nid_of(s, "r"), "x", "5");
  Transaction b = std::move(a);
  EXPECT_FALSE(a.is_open());
  EXPECT_TRUE(b.is_open());
  // The right-hand side is evaluated first, so begin("b") runs while the earlier transaction is
  // still open. The assignment then rolls that one back, undoing x = 5.
  b = s.begin("b");
  EXPECT_EQ(scene_text_of(s), kSceneDoc);
  s.commit(b);
}

TEST(Transactions, OpenTransactionFollowsOrOutlivesItsScene) {
  // Moved with the scene: the transaction keeps working on the new owner.
  auto holder = std::make_unique<Scene>(make());
  Transaction t = holder->begin("edit");
  uint64_t r = scene_nid_of(*holder, "r");
  t.set_attr(r, "x", "42");
  Scene moved = std::move(*holder);
  // Destroying the moved-from scene must not close the transaction, which by now belongs to
  // `moved`.
  holder.reset();
  EXPECT_EQ(t.scene(), &moved);
  moved.commit(t);
  EXPECT_EQ(moved.undo_label(), "edit");
  // Destroyed first: the open transaction is left closed, and destroying it
  // later touches nothing.
  auto gone = std::make_unique<Scene>(make());
  Transaction u = gone->begin("late");
  u.set_attr(scene_nid_of(*gone, "r"), "x", "1");
  gone.reset();
  EXPECT_FALSE(u.is_open());
  EXPECT_EQ(u.scene(), nullptr);
}

TEST(Transactions, UntrackedCommitNotifiesWithoutHistory) {
  Scene s = make();
  SceneRecorder rec;
  s.add_observer(&rec);
  Transaction t = s.begin("untracked");
  t.set_attr(scene_nid_of(s, "r"), "x", "6");
  t.set_selection_after({3});
  // The caller receives the change set in place of a history entry. The selection and the
  // observers are still updated as for an ordinary commit.
  ChangeSet cs = s.commit_untracked_take(t);
  EXPECT_EQ(cs.size(), 1u);
  EXPECT_EQ(s.history().size(), 0u);
  EXPECT_EQ(s.selection(), std::vector<uint64_t>{3});
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].kind, kNoticeCommit);
  EXPECT_FALSE(s.in_transaction());
}

// The leaver is registered ahead of the recorder, so its removal happens in the middle of the
// notification round. The recorder must still hear both commits and not be skipped as the list
// shrinks.
TEST(Transactions, ObserverMayLeaveWhileBeingTold) {
  Scene s = make();
  struct Leaver : UndoObserver {
    Scene* s;
    int calls = 0;
    void on_change(const ChangeSet&, int, const TouchedNids&) override {
      ++calls;
      s->remove_observer(this);
    }
  } leaver;
  leaver.s = &s;
  SceneRecorder rec;
  s.add_observer(&leaver);
  s.add_observer(&rec);
  for (int i = 0; i < 2; ++i) {
    Transaction t = s.begin("x");
    t.set_attr(scene_nid_of(s, "r"), "x", std::to_string(20 + i));
    s.commit(t);
  }
  EXPECT_EQ(leaver.calls, 1);
  EXPECT_EQ(rec.calls.size(), 2u);
}

// ---- history ------------------------------------------------------------

namespace {
// Each v gives its own label and value, for example "step 3" and x = 103. Successive calls thus
// always change the document; a repeated value would commit nothing and upset the history counts.
void commit_x(Scene& s, int v) {
  Transaction t = s.begin("step " + std::to_string(v));
  t.set_attr(scene_nid_of(s, "r"), "x", std::to_string(100 + v));
  s.commit(t);
}
}  // namespace

TEST(History, RedoTailIsCutByNewCommit) {
  Scene s = make();
  commit_x(s, 1);
  commit_x(s, 2);
  s.undo();
  EXPECT_TRUE(s.can_redo());
  commit_x(s, 3);
  EXPECT_FALSE(s.can_redo());
  // Steps 1 and 2 are recorded, 2 is undone, and committing 3 discards 2, leaving steps 1 and 3.
  EXPECT_EQ(s.history().size(), 2u);
  EXPECT_EQ(s.undo_label(), "step 3");
  EXPECT_EQ(s.redo_label(), "");
}

// A command sure to commit cuts the redo tail before it commits: the undo
// side, the clean mark and the commit are as a commit alone leaves them; a
// rollback after the cut keeps it cut; a preview cuts nothing.
TEST(History, RedoTailCutBeforeTheCommit) {
  Scene s = make();
  commit_x(s, 1);
  commit_x(s, 2);
  commit_x(s, 3);
  s.mark_clean();
  s.undo();
  s.undo();
  {
    // The second argument makes this a preview, for which cut_redo_now() does nothing.
    Transaction preview = s.begin("preview", true);
    preview.cut_redo_now();
    EXPECT_TRUE(s.can_redo());
    s.rollback(preview);
  }
  Transaction t = s.begin("step 4");
  t.cut_redo_now();
  EXPECT_FALSE(s.can_redo());
  EXPECT_EQ(s.history().size(), 1u);
  // The clean mark stood at position 3 and the cursor is at 1. Cutting steps 2 and 3 makes the
  // marked state unreachable, which -1 records.
  EXPECT_EQ(s.history().mark(), -1);
  EXPECT_EQ(s.undo_label(), "step 1");
  t.set_attr(scene_nid_of(s, "r"), "x", "104");
  s.commit(t);
  EXPECT_EQ(s.history().size(), 2u);
  EXPECT_EQ(s.undo_label(), "step 4");
  EXPECT_FALSE(s.is_clean());
  const std::string four = scene_text_of(s);
  s.undo();
  EXPECT_EQ(find_by_id(std::as_const(s).root(), "r")->attr("x"), "101");
  Transaction r = s.begin("rolled back");
  r.cut_redo_now();
  s.rollback(r);
  // Rolling back restores the document but not the redo steps already cut, so step 4 is gone for
  // good.
  EXPECT_FALSE(s.can_redo());
  EXPECT_EQ(s.undo_label(), "step 1");
  EXPECT_NE(scene_text_of(s), four);
}

namespace {
// A change that only tells when, and on which thread, it is freed.
class SceneTestFreedChange final : public Change {
 public:
  struct Log {
    int freed = 0;
    std::thread::id last_thread;
  };
  SceneTestFreedChange(Log& log, size_t weight) : log_(log), weight_(weight) {}
  ~SceneTestFreedChange() override {
    ++log_.freed;
    log_.last_thread = std::this_thread::get_id();
  }
  void apply(Scene&) override {}
  void revert(Scene&) override {}
  void collect_touched(std::vector<uint64_t>&) const override {}
  int kind() const override { return 99; }
  size_t weight() const override { return weight_; }

 private:
  Log& log_;
  size_t weight_;
};

// A step as heavy as the freeing of `weight` nodes.
ChangeSet scene_test_freed_step(const char* label, SceneTestFreedChange::Log& log, size_t weight = 100000) {
  ChangeSet cs(label);
  cs.push(std::make_unique<SceneTestFreedChange>(log, weight));
  return cs;
}
}  // namespace

// A heavy cut redo tail and heavy steps over the depth limit are freed on
// the disposer's thread, light ones at once; what the history still holds
// is freed with it.
TEST(History, CutAndDroppedStepsAreFreedOffTheCommit) {
  // Declared outside both blocks so that the logs outlive the scenes and the steps that write to
  // them.
  SceneTestFreedChange::Log cut, dropped, kept, light;
  {
    Scene s = make();
    // Pushed straight into the history, without a transaction. The undo then turns it into the
    // redo tail that the next commit cuts.
    s.history().push(scene_test_freed_step("light", light, 3));
    s.undo();
    commit_x(s, 0);
    EXPECT_EQ(light.freed, 1);  // before any wait
    EXPECT_EQ(light.last_thread, std::this_thread::get_id());
  }
  {
    Scene s = make();
    s.history().push(scene_test_freed_step("dropped", dropped));
    s.history().push(scene_test_freed_step("kept", kept));
    s.history().push(scene_test_freed_step("cut", cut));
    s.undo();
    commit_x(s, 1);  // cuts "cut"
    EXPECT_EQ(s.undo_label(), "step 1");
    // The history holds "dropped", "kept" and "step 1" at this point, so a limit of 2 removes the
    // oldest.
    s.history().set_max_depth(2);  // drops "dropped"
    EXPECT_EQ(s.history().size(), 2u);
    // The logs have no lock of their own. Reading the counts before the disposer's thread has
    // finished would race with the destructors.
    detail::wait_for_dropped_steps();
    EXPECT_EQ(cut.freed, 1);
    EXPECT_EQ(dropped.freed, 1);
    EXPECT_NE(cut.last_thread, std::this_thread::get_id());
    EXPECT_NE(dropped.last_thread, std::this_thread::get_id());
    EXPECT_EQ(kept.freed, 0);
    s.undo();
    EXPECT_EQ(s.undo_label(), "kept");
  }
  EXPECT_EQ(kept.freed, 1);
  // A heavy step still in the history is freed by the scene's destructor on the calling thread,
  // not handed to the disposer.
  EXPECT_EQ(kept.last_thread, std::this_thread::get_id());
}

TEST(History, CleanMark) {
  Scene s = make();
  EXPECT_TRUE(s.is_clean());
  commit_x(s, 1);
  commit_x(s, 2);
  commit_x(s, 3);
  s.mark_clean();
  s.undo();
  EXPECT_FALSE(s.is_clean());
  s.redo();
  EXPECT_TRUE(s.is_clean());
  s.undo();
  s.undo();
  commit_x(s, 4);
  // The mark is at 3, and two undos bring the cursor to 1. Committing step 4 cuts steps 2 and 3,
  // so the marked state can no longer be reached, although the new history may grow back to the
  // same length.
  EXPECT_EQ(s.history().mark(), -1);
  // Two steps remain, so the third undo finds nothing to revert and must be harmless. Position 0
  // is not clean either, because mark_clean() moved the mark away from it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(s.is_clean());
    s.undo();
  }
  EXPECT_FALSE(s.is_clean());
  s.mark_clean();
  EXPECT_TRUE(s.is_clean());
  commit_x(s, 5);  // a push at the mark keeps it reachable
  s.undo();
  EXPECT_TRUE(s.is_clean());
}

TEST(History, DepthLimitAndRetire) {
  Scene s = make();
  for (int i = 1; i <= 5; ++i) commit_x(s, i);
  s.history().set_max_depth(3);
  EXPECT_EQ(s.history().size(), 3u);
  EXPECT_EQ(s.history().cursor(), 3u);
  // The mark began at position 0, before step 1. With steps 1 and 2 dropped, that state is out of
  // reach, and the cursor moves from 5 to 3.
  EXPECT_EQ(s.history().mark(), -1);
  commit_x(s, 6);
  EXPECT_EQ(s.history().size(), 3u);
  EXPECT_EQ(s.undo_label(), "step 6");
  s.history().retire_all();
  EXPECT_EQ(s.history().size(), 0u);
  // Retired steps leave the undo list but are still held, in a list of their own.
  EXPECT_EQ(s.history().retired().size(), 3u);
  EXPECT_TRUE(s.is_clean());
  s.set_selection({4});
  s.clear_history();
  EXPECT_TRUE(s.selection().empty());
  // Clearing the history empties the selection but leaves the document at its last value, 100 + 6.
  EXPECT_EQ(s.find(scene_nid_of(s, "r"))->attr("x"), "106");
}

TEST(History, InsertThenSetAttrUndoesInReverse) {
  Scene s = make();
  Transaction t = s.begin("make");
  uint64_t e = t.insert_node(scene_nid_of(s, "other"), 0, scene_element("rect"));
  t.set_attr(e, "width", "5");
  s.commit(t);
  // The changes must be reverted last to first: the width while the node still exists, then the
  // insertion. Redo brings the node back under the same nid.
  s.undo();
  EXPECT_EQ(s.find(e), nullptr);
  EXPECT_EQ(scene_text_of(s), kSceneDoc);
  s.redo();
  ASSERT_NE(s.find(e), nullptr);
  EXPECT_EQ(s.find(e)->attr("width"), "5");
}

// ---- lookups ----------------------------------------------------------------

TEST(Lookup, AgreesWithTreeWalkAfterEdits) {
  Scene s = make("<svg><g><a/><b/></g><g><c/></g></svg>");
  std::vector<uint64_t> ids;
  for (uint64_t n = 1; n < s.next_nid(); ++n) ids.push_back(n);
  Transaction t = s.begin("shuffle");
  uint64_t svg = s.root().children[0].nid;
  for (int i = 0; i < 30; ++i) {
    uint64_t x = t.insert_node(svg, size_t(i % 3), scene_element("rect"));
    ids.push_back(x);
    t.reorder_node(ids[size_t(i * 7) % ids.size()], svg, size_t(i % 5));
    // Removed nids stay in `ids`, so check() also covers lookups where both sides must give null.
    // At i = 0 the move and the removal both pick ids[0], the document node.
    if (i % 4 == 0) t.remove_node(ids[size_t(i * 5) % ids.size()]);
  }
  s.commit(t);
  auto check = [&] {
    for (uint64_t n : ids) EXPECT_EQ(s.find(n), s.root().find(n)) << n;
    EXPECT_EQ(s.find(0), nullptr);
  };
  check();
  s.undo();
  check();
  s.redo();
  check();
}

TEST(Lookup, DirectEditsOfTheTreeAreDetected) {
  Scene s = make("<svg><a/><b/><c/></svg>");
  uint64_t c = s.root().children[0].children[2].nid;
  // Edited behind the scene's back: addresses move, the index must notice.
  Node& svg = s.root().children[0];
  // Moves c from index 2 to index 1; the fifty appended nodes then probably force the vector to
  // reallocate, so a remembered address would be stale.
  svg.children.erase(svg.children.begin());
  for (int i = 0; i < 50; ++i) svg.children.push_back(scene_element("x"));
  EXPECT_EQ(s.find(c), &svg.children[1]);
  // A node added directly becomes visible after tree_changed().
  Node extra = scene_element("y");
  extra.nid = 5000;
  svg.children.push_back(extra);
  s.tree_changed();
  EXPECT_EQ(s.find(5000), &svg.children.back());
}

TEST(Lookup, DuplicateNidsResolveToFirstInDocumentOrder) {
  Scene s = make("<svg><g><a/></g></svg>");
  Node copy = s.root().children[0].children[0];  // keeps its nids
  uint64_t g = copy.nid;
  Transaction t = s.begin("paste");
  // Inserted in front of the original, so the copy is first in document order and find() must
  // return it. After the undo, the same expression children[0] names the original again.
  t.insert_node(s.root().children[0].nid, 0, copy);
  s.commit(t);
  EXPECT_EQ(s.find(g), &s.root().children[0].children[0]);
  s.undo();
  EXPECT_EQ(s.find(g), &s.root().children[0].children[0]);
  uint64_t p = 0;
  // p and i start with wrong values, so the checks fail unless find_parent_and_index really writes
  // both.
  size_t i = 9;
  EXPECT_TRUE(s.find_parent_and_index(g, p, i));
  EXPECT_EQ(p, s.root().children[0].nid);
  EXPECT_EQ(i, 0u);
}

TEST(Lookup, SceneMayBeMoved) {
  Scene a = make();
  uint64_t r = scene_nid_of(a, "r");
  Scene b = std::move(a);
  ASSERT_NE(b.find(r), nullptr);
  EXPECT_EQ(b.find(r)->attr("id"), "r");
  Transaction t = b.begin("x");
  t.set_attr(r, "x", "3");
  b.commit(t);
  b.undo();
  EXPECT_EQ(scene_text_of(b), kSceneDoc);
}

// Random edit sequences: every undo step gives back the exact earlier bytes,
// every redo the later ones, and lookups agree with a plain tree walk.
TEST(Edits, RandomSequencesUndoAndRedoExactly) {
  for (unsigned seed : {99u, 7u, 2024u}) {
  SCOPED_TRACE(seed);
  std::mt19937 rng(seed);
  Scene s = make();
  std::vector<std::string> texts{scene_text_of(s)};
  // Yields 1 to next_nid() + 2. The top three values are not assigned yet, so unknown nids are
  // tried along with live and removed ones.
  auto random_nid = [&] { return uint64_t(1 + rng() % (s.next_nid() + 2)); };
  for (int step = 0; step < 300; ++step) {
    Transaction t = s.begin("step " + std::to_string(step));
    int ops = 1 + int(rng() % 4);
    for (int k = 0; k < ops; ++k) {
      switch (rng() % 7) {
        case 0: t.set_attr(random_nid(), "x", std::to_string(rng() % 50)); break;
        case 1: t.set_attr(random_nid(), rng() % 2 ? "y" : "xlink:y", std::nullopt); break;
        // The language leaves the evaluation order of these arguments open, so one seed may
        // produce different edits under another compiler. The checks depend on no particular
        // sequence.
        case 2: t.insert_node(random_nid(), rng() % 4, scene_element(rng() % 2 ? "rect" : "g")); break;
        case 3: t.remove_node(random_nid()); break;
        case 4: t.reorder_node(random_nid(), random_nid(), rng() % 5); break;
        default:  // a copy of a subtree, numbered afresh on insertion
          if (const Node* n = s.find(random_nid()); n && n != &s.root()) {
            // Copied before inserting, since n points into the tree that the insertion changes.
            // The target may even lie inside the original subtree.
            Node copy = *n;
            std::vector<Node*> stack{&copy};
            while (!stack.empty()) {
              Node* c = stack.back();
              stack.pop_back();
              // Clearing each nid makes insert_node number the whole copy afresh; otherwise the
              // copy would share nids with its original.
              c->nid = 0;
              for (Node& k : c->children) stack.push_back(&k);
            }
            t.insert_node(random_nid(), rng() % 4, std::move(copy));
          }
          break;
      }
    }
    s.commit(t);
    // A step whose edits were all refused or cancelled out adds no history entry, so its text is
    // not stored. texts[i] is thus the document after i recorded steps, a pairing that holds only
    // while the history drops none of them.
    if (s.history().size() + 1 > texts.size()) texts.push_back(scene_text_of(s));
    ASSERT_EQ(texts.size(), s.history().size() + 1);
    for (int k = 0; k < 5; ++k) {
      uint64_t n = random_nid();
      ASSERT_EQ(s.find(n), s.root().find(n)) << n;
    }
  }
  for (size_t i = texts.size() - 1; i > 0; --i) {
    s.undo();
    ASSERT_EQ(scene_text_of(s), texts[i - 1]) << "undo to " << i - 1;
  }
  for (size_t i = 1; i < texts.size(); ++i) {
    s.redo();
    ASSERT_EQ(scene_text_of(s), texts[i]) << "redo to " << i;
  }
  // Includes nid 0 and values not yet assigned, for which both lookups must give null.
  for (uint64_t n = 0; n < s.next_nid() + 2; ++n) ASSERT_EQ(s.find(n), s.root().find(n)) << n;
  }
}

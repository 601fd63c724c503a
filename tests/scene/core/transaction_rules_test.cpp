// Transaction and history rules that the edit tests do not reach: exact
// touched sets per change kind, merged attribute edits next to other edits of
// the same node, preview and overlapping transactions, depth limits with the
// cursor and the clean mark away from the end.
#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <functional>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/change_kinds.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"

using namespace svgscene;

namespace {

const char* kTransactionRulesDoc =
    "<svg>"
    "<g id=\"a\"><rect id=\"r\" x=\"1\" y=\"2\"/><circle id=\"c\" r=\"3\"/></g>"
    "<g id=\"b\"/>"
    "</svg>";

uint64_t transaction_rules_nid_of(const Scene& s, const char* id) {
  const Node* n = find_by_id(std::as_const(s).root(), id);
  return n ? n->nid : 0;
}

struct TransactionRulesRecorder : UndoObserver {
  std::vector<std::pair<int, std::set<uint64_t>>> calls;
  void on_change(const ChangeSet&, int kind, const TouchedNids& touched) override {
    // Observers are handed each nid once, ascending.
    EXPECT_EQ(std::adjacent_find(touched.begin(), touched.end(), std::greater_equal<uint64_t>()), touched.end());
    calls.push_back({kind, std::set<uint64_t>(touched.begin(), touched.end())});
  }
};

Node bare_rect() {
  Node n;
  n.kind = NodeKind::Element;
  n.name = "rect";
  n.tag = tag_of("rect");
  n.tail = "/>";
  return n;
}

}  // namespace

// The touched set names exactly the nodes of each change kind (nids of nodes
// that are gone included), and undo, redo and rollback report the same set.
TEST(TouchedNids, ExactSetPerChangeKind) {
  struct Case {
    const char* label;
    // Makes the edit; answers the expected touched set.
    std::function<std::set<uint64_t>(Scene&, Transaction&)> edit;
  };
  const std::vector<Case> cases = {
      {"attribute",
       [](Scene& s, Transaction& t) {
         t.set_attr(transaction_rules_nid_of(s, "r"), "x", "9");
         return std::set<uint64_t>{transaction_rules_nid_of(s, "r")};
       }},
      {"attribute list",
       [](Scene& s, Transaction& t) {
         uint64_t c = transaction_rules_nid_of(s, "c");
         t.set_ordered_attrs(c, {});
         return std::set<uint64_t>{c};
       }},
      {"insert",
       [](Scene& s, Transaction& t) {
         uint64_t n = t.insert_node(transaction_rules_nid_of(s, "b"), 0, bare_rect());
         return std::set<uint64_t>{transaction_rules_nid_of(s, "b"), n};
       }},
      {"remove",
       [](Scene& s, Transaction& t) {
         uint64_t c = transaction_rules_nid_of(s, "c");
         t.remove_node(c);
         return std::set<uint64_t>{transaction_rules_nid_of(s, "a"), c};
       }},
      {"reorder",
       [](Scene& s, Transaction& t) {
         uint64_t r = transaction_rules_nid_of(s, "r");
         t.reorder_node(r, transaction_rules_nid_of(s, "b"), 0);
         return std::set<uint64_t>{r, transaction_rules_nid_of(s, "a"), transaction_rules_nid_of(s, "b")};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool roll : {false, true}) {
      Scene s(parse_svg(kTransactionRulesDoc));
      TransactionRulesRecorder rec;
      s.add_observer(&rec);
      Transaction t = s.begin(c.label);
      std::set<uint64_t> want = c.edit(s, t);
      if (roll) {
        s.rollback(t);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].first, kNoticeUndo);
        EXPECT_EQ(rec.calls[0].second, want);
        EXPECT_EQ(serialize(s.root()), kTransactionRulesDoc);
        continue;
      }
      s.commit(t);
      s.undo();
      s.redo();
      ASSERT_EQ(rec.calls.size(), 3u);
      const int kinds[] = {kNoticeCommit, kNoticeUndo, kNoticeRedo};
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.calls[i].first, kinds[i]);
        EXPECT_EQ(rec.calls[i].second, want);
      }
    }
  }
}

// Setting an attribute back to its value before the transaction cancels the
// earlier change only when nothing else in between replaced the node's
// attributes or took the node out: otherwise undo would bring back the
// intermediate value.
TEST(MergedAttributeEdits, UndoGivesOriginalBytesAfterOtherEditsOfTheNode) {
  struct Case {
    const char* label;
    std::function<void(Scene&, Transaction&)> edit;
  };
  const std::vector<Case> cases = {
      {"set, set back",
       [](Scene& s, Transaction& t) {
         uint64_t r = transaction_rules_nid_of(s, "r");
         t.set_attr(r, "x", "5");
         t.set_attr(r, "x", "1");
         t.set_attr(r, "y", "7");
       }},
      {"set, whole list, set back",
       [](Scene& s, Transaction& t) {
         uint64_t r = transaction_rules_nid_of(s, "r");
         t.set_attr(r, "x", "5");
         std::vector<Attr> attrs = s.find(r)->attrs;
         std::reverse(attrs.begin(), attrs.end());
         t.set_ordered_attrs(r, attrs);
         t.set_attr(r, "x", "1");
       }},
      {"set, remove, insert copy, set back",
       [](Scene& s, Transaction& t) {
         uint64_t r = transaction_rules_nid_of(s, "r");
         t.set_attr(r, "x", "5");
         Node copy = *s.find(r);  // keeps its nid
         t.remove_node(r);
         t.insert_node(transaction_rules_nid_of(s, "b"), 0, std::move(copy));
         t.set_attr(r, "x", "1");
       }},
      {"set, whole list, set again",
       [](Scene& s, Transaction& t) {
         uint64_t r = transaction_rules_nid_of(s, "r");
         t.set_attr(r, "y", "6");
         t.set_ordered_attrs(r, s.find(r)->attrs);
         t.set_attr(r, "y", "8");
       }},
      {"set on the parent, move its child out and back, set again",
       [](Scene& s, Transaction& t) {
         uint64_t b = transaction_rules_nid_of(s, "b"), r = transaction_rules_nid_of(s, "r");
         t.set_attr(b, "x", "4");
         Node copy = *s.find(r);
         t.remove_node(r);
         t.insert_node(b, 0, std::move(copy));
         t.set_attr(b, "x", "9");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scene s(parse_svg(kTransactionRulesDoc));
    Transaction t = s.begin(c.label);
    c.edit(s, t);
    const std::string edited = serialize(s.root());
    s.commit(t);
    s.undo();
    EXPECT_EQ(serialize(s.root()), kTransactionRulesDoc);
    s.redo();
    EXPECT_EQ(serialize(s.root()), edited);

    Scene s2(parse_svg(kTransactionRulesDoc));
    Transaction t2 = s2.begin(c.label);
    c.edit(s2, t2);
    s2.rollback(t2);
    EXPECT_EQ(serialize(s2.root()), kTransactionRulesDoc);
  }
}

TEST(Transactions, PreviewFlagIsCarriedButNotRead) {
  Scene s(parse_svg(kTransactionRulesDoc));
  Transaction p = s.begin("Move", true);
  EXPECT_TRUE(p.is_preview());
  EXPECT_EQ(p.label(), "Move");
  p.set_attr(transaction_rules_nid_of(s, "r"), "x", "3");
  s.commit(p);  // a preview that is committed is an ordinary step
  EXPECT_EQ(s.undo_label(), "Move");
  Transaction q = s.begin("Edit");
  EXPECT_FALSE(q.is_preview());
  s.rollback(q);
}

// Two transactions open at once (a live preview while a command runs): each
// ends on its own, the scene stays in a transaction while one is open, and
// rolling one back leaves the other's edits alone.
TEST(Transactions, OverlappingTransactionsEndIndependently) {
  Scene s(parse_svg(kTransactionRulesDoc));
  uint64_t r = transaction_rules_nid_of(s, "r"), c = transaction_rules_nid_of(s, "c");
  Transaction preview = s.begin("Preview", true);
  preview.set_attr(r, "x", "50");
  Transaction cmd = s.begin("Command");
  cmd.set_attr(c, "r", "9");
  s.commit(cmd);
  EXPECT_TRUE(s.in_transaction());
  EXPECT_TRUE(preview.is_open());
  EXPECT_FALSE(cmd.is_open());
  s.rollback(preview);
  EXPECT_FALSE(s.in_transaction());
  EXPECT_EQ(s.find(r)->attr("x"), "1");
  EXPECT_EQ(s.find(c)->attr("r"), "9");
  EXPECT_EQ(s.history().size(), 1u);
  // Ending a transaction twice, or on another scene, does nothing.
  Scene other(parse_svg(kTransactionRulesDoc));
  Transaction u = s.begin("Twice");
  u.set_attr(r, "y", "0");
  other.commit(u);
  EXPECT_TRUE(u.is_open());
  s.commit(u);
  s.commit(u);
  s.rollback(u);
  EXPECT_EQ(s.history().size(), 2u);
  EXPECT_EQ(s.find(r)->attr("y"), "0");
}

// Depth limits and clean marks with the cursor away from the end.
TEST(History, DepthLimitKeepsCursorAndMarkInStep) {
  struct Case {
    int mark_at;  // mark clean after this many commits (0: the start)
    int undos;    // then undo this many steps
    uint64_t depth;
    uint64_t size, cursor;
    int64_t mark;
    const char* undo_label;
  };
  const Case cases[] = {
      {5, 0, 3, 3, 3, 3, "5"},   // the mark moves down with the entries
      {5, 4, 3, 3, 0, 3, ""},    // cursor 1 below the drop of 2 becomes 0
      {5, 1, 2, 2, 1, 2, "4"},   // cursor 4 - 3, mark 5 - 3
      {1, 0, 3, 3, 3, -1, "5"},  // a mark among the dropped entries is unreachable
      {2, 0, 3, 3, 3, 0, "5"},   // a mark at the drop count becomes 0
      {0, 0, 0, 5, 5, 0, "5"},   // depth 0 is unlimited
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mark_at << "/" << c.undos << "/" << c.depth);
    Scene s(parse_svg(kTransactionRulesDoc));
    uint64_t r = transaction_rules_nid_of(s, "r");
    for (int i = 1; i <= 5; ++i) {
      Transaction t = s.begin(std::to_string(i));
      t.set_attr(r, "x", std::to_string(10 + i));
      s.commit(t);
      if (i == c.mark_at) s.mark_clean();
    }
    for (int i = 0; i < c.undos; ++i) s.undo();
    s.history().set_max_depth(c.depth);
    EXPECT_EQ(s.history().size(), c.size);
    EXPECT_EQ(s.history().cursor(), c.cursor);
    EXPECT_EQ(s.history().mark(), c.mark);
    EXPECT_EQ(s.undo_label(), c.undo_label);
    EXPECT_EQ(s.is_clean(), c.mark >= 0 && uint64_t(c.mark) == c.cursor);
  }
  // retire_all keeps only the entries of its last call.
  Scene s(parse_svg(kTransactionRulesDoc));
  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < round; ++i) {
      Transaction t = s.begin("x");
      t.set_attr(transaction_rules_nid_of(s, "r"), "x", std::to_string(round * 10 + i));
      s.commit(t);
    }
    s.history().retire_all();
    EXPECT_EQ(s.history().retired().size(), size_t(round));
    EXPECT_FALSE(s.can_undo());
    EXPECT_TRUE(s.is_clean());
  }
}

// An untracked commit (a projection or library update) may change a child
// list between history steps. Undo and redo still act on the nodes their
// changes recorded, never on whatever child now stands at the old index; the
// recorded indexes still say where a node goes.
TEST(History, StructuralStepsFindTheirNodeAfterUntrackedEdits) {
  struct Case {
    const char* label;
    std::function<void(Scene&, Transaction&)> edit;
    const char* after_undo;
    const char* after_redo;
  };
  const std::vector<Case> cases = {
      {"insert",
       [](Scene& s, Transaction& t) {
         Node n = bare_rect();
         n.attrs.push_back(Attr{" ", "id", true, '"', "n", " id=\"n\"", false});
         t.insert_node(transaction_rules_nid_of(s, "a"), 1, std::move(n));
       },
       "<u/><rect id=\"r\" x=\"1\" y=\"2\"/><circle id=\"c\" r=\"3\"/>",
       "<u/><rect id=\"n\"/><rect id=\"r\" x=\"1\" y=\"2\"/><circle id=\"c\" r=\"3\"/>"},
      {"remove", [](Scene& s, Transaction& t) { t.remove_node(transaction_rules_nid_of(s, "r")); },
       "<rect id=\"r\" x=\"1\" y=\"2\"/><u/><circle id=\"c\" r=\"3\"/>", "<u/><circle id=\"c\" r=\"3\"/>"},
      {"reorder", [](Scene& s, Transaction& t) { t.reorder_node(transaction_rules_nid_of(s, "r"), transaction_rules_nid_of(s, "a"), 1); },
       "<rect id=\"r\" x=\"1\" y=\"2\"/><u/><circle id=\"c\" r=\"3\"/>",
       "<u/><rect id=\"r\" x=\"1\" y=\"2\"/><circle id=\"c\" r=\"3\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scene s(parse_svg(kTransactionRulesDoc));
    Transaction t = s.begin(c.label);
    c.edit(s, t);
    s.commit(t);
    Transaction u = s.begin("untracked");
    Node extra;
    extra.kind = NodeKind::Element;
    extra.name = "u";
    extra.tail = "/>";
    u.insert_node(transaction_rules_nid_of(s, "a"), 0, std::move(extra));
    s.commit_untracked(u);
    auto group = [&] {
      std::string text = serialize(s.root());
      size_t b = text.find("<g id=\"a\">") + 10;
      return text.substr(b, text.find("</g>", b) - b);
    };
    s.undo();
    EXPECT_EQ(group(), c.after_undo);
    s.redo();
    EXPECT_EQ(group(), c.after_redo);
  }
}

// Edits of a node's attributes merge into one change across edits that put
// other nodes in or out of the tree (an editor rewriting a text's lines while
// it keeps setting the text's story): the change set does not grow with the
// number of edits, and undo and redo still give the bytes before and after.
TEST(MergedAttributeEdits, MergeAcrossEditsOfOtherNodes) {
  Scene s(parse_svg(kTransactionRulesDoc));
  const uint64_t b = transaction_rules_nid_of(s, "b");
  Transaction t = s.begin("Type");
  for (int i = 0; i < 50; ++i) {
    t.set_attr(b, "data-story", std::string(static_cast<size_t>(i) + 1, 'a'));
    const Node* first = s.find(b)->children.empty() ? nullptr : &s.find(b)->children.front();
    Node line = make_element("tspan", {{"n", std::to_string(i)}});
    if (first) {
      t.replace_node(first->nid, std::move(line));
    } else {
      t.insert_node(b, 0, std::move(line));
    }
  }
  size_t attrChanges = 0;
  for (size_t i = 0; i < t.changes().size(); ++i)
    if (dynamic_cast<const SetAttrChange*>(&t.changes().at(i))) ++attrChanges;
  EXPECT_EQ(attrChanges, 1u);
  const std::string edited = serialize(s.root());
  s.commit(t);
  s.undo();
  EXPECT_EQ(serialize(s.root()), kTransactionRulesDoc);
  s.redo();
  EXPECT_EQ(serialize(s.root()), edited);
}

// A node that this transaction put into the tree (inserted, or put in place
// of another) and replaces again is not recorded twice: the first change now
// puts the last node there. Undo and redo still give the bytes before and
// after, also when the node was moved, or its parent's other children
// changed, in between.
TEST(MergedNodeEdits, ReplacingANodeOfTheTransactionUpdatesItsChange) {
  struct Case {
    const char* label;
    std::function<void(Scene&, Transaction&)> edit;
    size_t changes;
  };
  auto line = [](int n) { return make_element("tspan", {{"n", std::to_string(n)}}); };
  const std::vector<Case> cases = {
      {"replace three times",
       [&](Scene& s, Transaction& t) {
         uint64_t r = transaction_rules_nid_of(s, "r");
         for (int i = 0; i < 3; ++i) r = t.replace_node(r, line(i));
       },
       1},
      {"insert, then replace twice",
       [&](Scene& s, Transaction& t) {
         uint64_t n = t.insert_node(transaction_rules_nid_of(s, "b"), 0, line(0));
         n = t.replace_node(n, line(1));
         t.replace_node(n, line(2));
       },
       1},
      {"replace, insert a sibling before it, replace",
       [&](Scene& s, Transaction& t) {
         uint64_t r = t.replace_node(transaction_rules_nid_of(s, "r"), line(0));
         t.insert_node(transaction_rules_nid_of(s, "a"), 0, line(9));
         t.replace_node(r, line(1));
       },
       2},
      {"replace, move it, replace",
       [&](Scene& s, Transaction& t) {
         uint64_t r = t.replace_node(transaction_rules_nid_of(s, "r"), line(0));
         t.reorder_node(r, transaction_rules_nid_of(s, "b"), 0);
         t.replace_node(r, line(1));
       },
       3},
      {"replace, set an attribute of it, replace",
       [&](Scene& s, Transaction& t) {
         uint64_t r = t.replace_node(transaction_rules_nid_of(s, "r"), line(0));
         t.set_attr(r, "x", "4");
         t.replace_node(r, line(1));
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scene s(parse_svg(kTransactionRulesDoc));
    Transaction t = s.begin(c.label);
    c.edit(s, t);
    EXPECT_EQ(t.changes().size(), c.changes);
    const std::string edited = serialize(s.root());
    s.commit(t);
    s.undo();
    EXPECT_EQ(serialize(s.root()), kTransactionRulesDoc);
    s.redo();
    EXPECT_EQ(serialize(s.root()), edited);
    s.undo();
    EXPECT_EQ(serialize(s.root()), kTransactionRulesDoc);
  }
}

namespace {

// The texts of a transaction's tree as edited, after commit and undo, and
// after redo.
struct TransactionRulesTexts {
  std::string edited, undone, redone;
};

TransactionRulesTexts transaction_rules_replay(Scene& s, Transaction& t) {
  TransactionRulesTexts out;
  out.edited = serialize(s.root());
  s.commit(t);
  s.undo();
  out.undone = serialize(s.root());
  s.redo();
  out.redone = serialize(s.root());
  return out;
}

// One edit made by one road, for comparing with another road to it.
struct TransactionRulesRun : TransactionRulesTexts {
  std::vector<uint64_t> answers;
  std::vector<std::pair<int, std::set<uint64_t>>> notices;
  size_t changes = 0;
};

// Road b makes road a's edit: the same answers and bytes, undone to the
// fixture and redone to the edit, with the same notices, whose touched sets
// hold `passing` nids more.
void transaction_rules_expect_same_edit(const TransactionRulesRun& a, const TransactionRulesRun& b, size_t passing) {
  EXPECT_EQ(b.answers, a.answers);
  EXPECT_EQ(b.edited, a.edited);
  EXPECT_NE(b.edited, kTransactionRulesDoc);
  EXPECT_EQ(b.undone, kTransactionRulesDoc);
  EXPECT_EQ(b.redone, b.edited);
  ASSERT_EQ(b.notices.size(), a.notices.size());
  for (size_t i = 0; i < a.notices.size(); ++i) {
    EXPECT_EQ(b.notices[i].first, a.notices[i].first);
    EXPECT_TRUE(std::includes(b.notices[i].second.begin(), b.notices[i].second.end(), a.notices[i].second.begin(),
                              a.notices[i].second.end()));
    EXPECT_EQ(b.notices[i].second.size(), a.notices[i].second.size() + passing) << i;
  }
}

}  // namespace

// Batched replacement does what replace_node does, step for step: the same
// tree, answers and touched sets after the edit, on undo and on redo, with
// consecutive batched swaps kept as one recorded change. Each script runs
// once with replace_node and once with replace_node_batched. A node the
// batch put in and replaces again is swapped twice (replace_node folds the
// two into one change), so its passing nid is among the touched.
TEST(BatchedReplacement, AnswersAndReplaysAsSingleReplacements) {
  using Replace = std::function<uint64_t(Transaction&, uint64_t, Node)>;
  struct Case {
    const char* label;
    std::function<std::vector<uint64_t>(Scene&, Transaction&, const Replace&)> edit;
    size_t batched_changes;
    size_t passing = 0;  // nids that only the batched road touches
  };
  // The node wrapped in a new group, keeping its nid inside it.
  auto wrapped = [](const Scene& s, uint64_t nid, int n) {
    Node g = make_element("g", {{"w", std::to_string(n)}});
    g.children.push_back(*s.find(nid));
    return g;
  };
  auto line = [](int n) { return make_element("tspan", {{"n", std::to_string(n)}}); };
  const std::vector<Case> cases = {
      {"siblings wrapped one after another",
       [&](Scene& s, Transaction& t, const Replace& rep) {
         const uint64_t r = transaction_rules_nid_of(s, "r"), c = transaction_rules_nid_of(s, "c");
         return std::vector<uint64_t>{rep(t, r, wrapped(s, r, 0)), rep(t, c, wrapped(s, c, 1))};
       },
       1},
      {"a group wrapped, then an element inside it, then the new group replaced",
       [&](Scene& s, Transaction& t, const Replace& rep) {
         const uint64_t a = transaction_rules_nid_of(s, "a"), r = transaction_rules_nid_of(s, "r");
         const uint64_t g = rep(t, a, wrapped(s, a, 0));
         const uint64_t inner = rep(t, r, wrapped(s, r, 1));
         return std::vector<uint64_t>{g, inner, rep(t, g, line(2))};
       },
       1, 1},
      {"an attribute set between swaps, on a node that moves into a group",
       [&](Scene& s, Transaction& t, const Replace& rep) {
         const uint64_t r = transaction_rules_nid_of(s, "r"), c = transaction_rules_nid_of(s, "c");
         t.set_attr(r, "x", "7");
         const uint64_t g = rep(t, r, wrapped(s, r, 0));
         t.set_attr(r, "x", "8");  // the wrapped element, same nid, new place
         t.set_attr(r, "y", std::nullopt);
         return std::vector<uint64_t>{g, rep(t, c, wrapped(s, c, 1))};
       },
       5},
      {"a node this transaction inserted",
       [&](Scene& s, Transaction& t, const Replace& rep) {
         const uint64_t n = t.insert_node(transaction_rules_nid_of(s, "b"), 0, line(0));
         const uint64_t m = rep(t, n, line(1));
         return std::vector<uint64_t>{m, rep(t, m, line(2))};
       },
       1},
      {"a missing node and the document's root",
       [&](Scene& s, Transaction& t, const Replace& rep) {
         const uint64_t svg = s.svg_root()->nid;
         return std::vector<uint64_t>{rep(t, 999999, line(0)), rep(t, transaction_rules_nid_of(s, "c"), line(1)),
                                      rep(t, svg, wrapped(s, svg, 2))};
       },
       1},
  };
  const Replace plain = [](Transaction& t, uint64_t nid, Node n) { return t.replace_node(nid, std::move(n)); };
  const Replace batched = [](Transaction& t, uint64_t nid, Node n) {
    return t.replace_node_batched(nid, std::move(n));
  };
  using Run = TransactionRulesRun;
  auto run = [](const Case& c, const Replace& rep) {
    Run out;
    Scene s(parse_svg(kTransactionRulesDoc));
    TransactionRulesRecorder rec;
    s.add_observer(&rec);
    Transaction t = s.begin(c.label);
    out.answers = c.edit(s, t, rep);
    out.changes = t.changes().size();
    static_cast<TransactionRulesTexts&>(out) = transaction_rules_replay(s, t);
    s.remove_observer(&rec);
    out.notices = rec.calls;
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Run a = run(c, plain);
    const Run b = run(c, batched);
    transaction_rules_expect_same_edit(a, b, c.passing);
    EXPECT_EQ(b.changes, c.batched_changes);
  }
}

// A rolled-back batch puts every swapped node back, and the record stays
// apart from an attribute batch recorded after it.
TEST(BatchedReplacement, RollbackRestoresEverySwap) {
  Scene s(parse_svg(kTransactionRulesDoc));
  Transaction t = s.begin("wrap");
  for (const char* id : {"r", "c", "b"}) {
    const uint64_t nid = transaction_rules_nid_of(s, id);
    Node g = make_element("g", {});
    g.children.push_back(*s.find(nid));
    ASSERT_NE(t.replace_node_batched(nid, std::move(g)), 0u);
  }
  ASSERT_EQ(t.changes().size(), 1u);
  EXPECT_EQ(t.changes().at(0).kind(), kReplaceNodesChange);
  s.rollback(t);
  EXPECT_EQ(serialize(s.root()), kTransactionRulesDoc);
  EXPECT_EQ(s.find(transaction_rules_nid_of(s, "r"))->attr("x"), "1");
}

// Taking several children out in one pass gives what remove_node gives one
// by one: the tree, the touched sets, undo and redo, also after an edit of a
// removed child and with a child put back by undo between its siblings. A
// list that does not name distinct children of the parent does nothing.
TEST(BatchedRemoval, ChildrenOfOneParentGoInOnePass) {
  const char* doc =
      "<svg><g id='p'><rect id='r0'/><rect id='r1' x='1'/><circle id='r2'/><rect id='r3'/><g id='r4'>"
      "<rect id='deep'/></g></g><g id='q'/></svg>";
  auto nids = [](const Scene& s, std::initializer_list<const char*> ids) {
    std::vector<uint64_t> out;
    for (const char* id : ids) out.push_back(transaction_rules_nid_of(s, id));
    return out;
  };
  struct Run : TransactionRulesTexts {
    std::vector<std::pair<int, std::set<uint64_t>>> notices;
  };
  auto run = [&](bool batched) {
    Run out;
    Scene s(parse_svg(doc));
    TransactionRulesRecorder rec;
    s.add_observer(&rec);
    Transaction t = s.begin("remove");
    t.set_attr(transaction_rules_nid_of(s, "r1"), "x", "5");
    const std::vector<uint64_t> gone = nids(s, {"r4", "r1", "r3"});
    if (batched) {
      EXPECT_TRUE(t.remove_children(transaction_rules_nid_of(s, "p"), gone));
    } else {
      for (uint64_t n : gone) t.remove_node(n);
    }
    t.set_attr(transaction_rules_nid_of(s, "r2"), "r", "2");
    static_cast<TransactionRulesTexts&>(out) = transaction_rules_replay(s, t);
    s.undo();
    s.remove_observer(&rec);
    EXPECT_EQ(serialize(s.root()), out.undone);
    out.notices = rec.calls;
    return out;
  };
  const Run plain = run(false), batched = run(true);
  EXPECT_EQ(batched.edited, plain.edited);
  EXPECT_EQ(batched.edited, "<svg><g id='p'><rect id='r0'/><circle id='r2' r='2'/></g><g id='q'/></svg>");
  EXPECT_EQ(batched.undone, doc);
  EXPECT_EQ(batched.redone, batched.edited);
  EXPECT_EQ(batched.notices, plain.notices);

  struct Refusal {
    const char* label;
    const char* parent;
    std::initializer_list<const char*> children;
  };
  for (const Refusal& r : {Refusal{"twice", "p", {"r1", "r1"}}, Refusal{"a grandchild", "p", {"r1", "deep"}},
                           Refusal{"another parent's child", "q", {"r0"}}, Refusal{"none", "p", {}},
                           Refusal{"no such parent", "nothing", {"r0"}}}) {
    SCOPED_TRACE(r.label);
    Scene s(parse_svg(doc));
    Transaction t = s.begin("remove");
    EXPECT_FALSE(t.remove_children(transaction_rules_nid_of(s, r.parent), nids(s, r.children)));
    EXPECT_TRUE(t.changes().empty());
    EXPECT_EQ(serialize(s.root()), doc);
    s.rollback(t);
  }
}

namespace {

// Every element with an id is found by its nid at the place a walk finds it,
// under the parent a walk finds.
void transaction_rules_expect_index_matches_walk(const Scene& s) {
  std::vector<const Node*> stack{&s.root()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const Node& c : n->children) {
      stack.push_back(&c);
      if (!c.is_element() || c.attr("id").empty()) continue;
      EXPECT_EQ(s.find(c.nid), &c) << c.attr("id");
      uint64_t parent = 0;
      size_t index = 0;
      ASSERT_TRUE(s.find_parent_and_index(c.nid, parent, index)) << c.attr("id");
      EXPECT_EQ(parent, n->nid) << c.attr("id");
      EXPECT_EQ(index, size_t(&c - n->children.data())) << c.attr("id");
    }
  }
}

}  // namespace

// Wrapping a node into a new group gives what replacing it by the group
// holding a copy of it gives (the copy without the attributes of the
// dropped local name): the same answers, bytes, touched sets, undo and
// redo, with consecutive wraps of one dropped name one recorded change. But
// the node is moved, not copied: what lies below it keeps its address
// through the edit, undo and redo, and lookups find every node where it
// stands.
TEST(BatchedWrap, AnswersAndReplaysAsReplacementsWithoutCopying) {
  // The wrapping group: a marker child, or none.
  auto shell = [](int n, bool marker) {
    Node g = make_element("g", {{"w", std::to_string(n)}});
    if (marker) g.children.push_back(make_element("tspan", {{"id", "m" + std::to_string(n)}}));
    return g;
  };
  using Wrap = std::function<uint64_t(Scene&, Transaction&, uint64_t, Node, size_t, std::string_view)>;
  struct Case {
    const char* label;
    std::function<std::vector<uint64_t>(Scene&, Transaction&, const Wrap&)> edit;
    size_t wrapped_changes;
    std::vector<const char*> kept;  // nodes below a wrapped one: their addresses stay
    // Nids only the wrapping road touches: replace_node folds a second
    // replacement of a node the transaction put in into the first.
    size_t passing = 0;
  };
  const std::vector<Case> cases = {
      {"siblings wrapped one after another, after and before a marker",
       [&](Scene& s, Transaction& t, const Wrap& wrap) {
         const uint64_t r = transaction_rules_nid_of(s, "r"), c = transaction_rules_nid_of(s, "c");
         return std::vector<uint64_t>{wrap(s, t, r, shell(0, true), 1, ""), wrap(s, t, c, shell(1, true), 0, "")};
       },
       1, {}},
      {"a group wrapped (index past the end), then an element inside it",
       [&](Scene& s, Transaction& t, const Wrap& wrap) {
         const uint64_t a = transaction_rules_nid_of(s, "a"), r = transaction_rules_nid_of(s, "r");
         const uint64_t g = wrap(s, t, a, shell(0, true), 9, "");
         return std::vector<uint64_t>{g, wrap(s, t, r, shell(1, false), 0, ""), wrap(s, t, g, shell(2, false), 0, "")};
       },
       1, {"c"}, 1},
      {"attributes set before, between and after the wraps of their node",
       [&](Scene& s, Transaction& t, const Wrap& wrap) {
         const uint64_t r = transaction_rules_nid_of(s, "r"), a = transaction_rules_nid_of(s, "a");
         t.set_attr(r, "x", "7");
         const uint64_t g = wrap(s, t, r, shell(0, true), 1, "");
         t.set_attr(r, "x", "8");
         t.set_attr(r, "y", std::nullopt);
         t.set_attr(a, "fill", "red");
         return std::vector<uint64_t>{g, wrap(s, t, a, shell(1, false), 0, "")};
       },
       5, {"c"}},
      {"an edited attribute dropped by the wrap, then set again; wraps of two names",
       [&](Scene& s, Transaction& t, const Wrap& wrap) {
         const uint64_t r = transaction_rules_nid_of(s, "r"), c = transaction_rules_nid_of(s, "c");
         t.set_attr(r, "x", "7");
         const uint64_t g = wrap(s, t, r, shell(0, true), 1, "x");
         t.set_attr(r, "x", "8");
         const uint64_t h = wrap(s, t, c, shell(1, false), 0, "r");
         return std::vector<uint64_t>{g, h, wrap(s, t, transaction_rules_nid_of(s, "b"), shell(2, false), 0, "q")};
       },
       5, {}},
      {"every attribute of the name dropped, whatever its prefix, in its place",
       [&](Scene& s, Transaction& t, const Wrap& wrap) {
         const uint64_t n = t.insert_node(transaction_rules_nid_of(s, "b"), 0,
                                          make_element("rect", {{"a:fill", "1"}, {"id", "n"}, {"fill", "2"},
                                                                {"stroke", "3"}, {"b:fill", "4"}}));
         const uint64_t g = wrap(s, t, n, shell(0, false), 0, "fill");
         return std::vector<uint64_t>{n, g, wrap(s, t, transaction_rules_nid_of(s, "r"), shell(1, false), 0, "fill")};
       },
       2, {}, 1},
      {"a node this transaction inserted, wrapped twice",
       [&](Scene& s, Transaction& t, const Wrap& wrap) {
         const uint64_t n = t.insert_node(transaction_rules_nid_of(s, "b"), 0, shell(9, true));
         const uint64_t g = wrap(s, t, n, shell(0, false), 0, "");
         return std::vector<uint64_t>{n, g, wrap(s, t, g, shell(1, true), 1, "")};
       },
       2, {"m9"}, 2},
      {"a missing node, the document node, a group that is no element, and the root element",
       [&](Scene& s, Transaction& t, const Wrap& wrap) {
         Node text;
         text.kind = NodeKind::Text;
         text.raw = "x";
         const uint64_t svg = s.svg_root()->nid;
         return std::vector<uint64_t>{wrap(s, t, 999999, shell(0, false), 0, ""),
                                      wrap(s, t, s.root().nid, shell(1, false), 0, ""),
                                      wrap(s, t, transaction_rules_nid_of(s, "c"), std::move(text), 0, ""),
                                      wrap(s, t, transaction_rules_nid_of(s, "c"), shell(3, false), 0, "a:r"),
                                      wrap(s, t, svg, shell(2, true), 1, "")};
       },
       1, {"a", "b"}},
  };
  const Wrap replaced = [](Scene& s, Transaction& t, uint64_t nid, Node group, size_t at,
                           std::string_view drop) -> uint64_t {
    const Node* n = s.find(nid);
    if (!n || !group.is_element() || drop.find(':') != std::string_view::npos) return 0;
    Node copy = *n;
    std::erase_if(copy.attrs, [&](const Attr& a) { return !drop.empty() && local_name(a.name) == drop; });
    group.children.insert(group.children.begin() + ptrdiff_t(std::min(at, group.children.size())), std::move(copy));
    return t.replace_node(nid, std::move(group));
  };
  const Wrap wrapped = [](Scene&, Transaction& t, uint64_t nid, Node group, size_t at, std::string_view drop) {
    return t.wrap_node_batched(nid, std::move(group), at, drop);
  };
  using Run = TransactionRulesRun;
  auto run = [](const Case& c, const Wrap& wrap, bool check_moves) {
    Run out;
    Scene s(parse_svg(kTransactionRulesDoc));
    std::vector<const Node*> kept;
    for (const char* id : c.kept) kept.push_back(s.find(transaction_rules_nid_of(s, id)));
    auto expect_kept = [&](const char* when) {
      if (!check_moves) return;
      SCOPED_TRACE(when);
      for (size_t i = 0; i < kept.size(); ++i) {
        const uint64_t nid = transaction_rules_nid_of(s, c.kept[i]);
        EXPECT_EQ(std::as_const(s).find(nid), kept[i]) << c.kept[i];
      }
      transaction_rules_expect_index_matches_walk(s);
    };
    TransactionRulesRecorder rec;
    s.add_observer(&rec);
    Transaction t = s.begin(c.label);
    out.answers = c.edit(s, t, wrap);
    // Nodes this edit inserted are found only now.
    for (size_t i = 0; i < kept.size(); ++i)
      if (!kept[i]) kept[i] = std::as_const(s).find(transaction_rules_nid_of(s, c.kept[i]));
    expect_kept("edited");
    out.changes = t.changes().size();
    out.edited = serialize(s.root());
    s.commit(t);
    s.undo();
    out.undone = serialize(s.root());
    transaction_rules_expect_index_matches_walk(s);
    s.redo();
    out.redone = serialize(s.root());
    expect_kept("redone");
    s.remove_observer(&rec);
    out.notices = rec.calls;
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Run a = run(c, replaced, false);
    const Run b = run(c, wrapped, true);
    transaction_rules_expect_same_edit(a, b, c.passing);
    EXPECT_EQ(b.changes, c.wrapped_changes);
  }
}

// A rolled-back run of wraps puts every node back where it was, at the same
// address. After an edit outside the history took a wrapped node out of its
// group, undo leaves that group in place rather than lose the node.
TEST(BatchedWrap, RollbackAndUntrackedEditsKeepEveryNode) {
  {
    Scene s(parse_svg(kTransactionRulesDoc));
    const Node* r = s.find(transaction_rules_nid_of(s, "r"));
    Transaction t = s.begin("wrap");
    for (const char* id : {"a", "r", "b"})
      ASSERT_NE(t.wrap_node_batched(transaction_rules_nid_of(s, id), make_element("g", {}), 0), 0u);
    ASSERT_EQ(t.changes().size(), 1u);
    EXPECT_EQ(t.changes().at(0).kind(), kWrapNodesChange);
    s.rollback(t);
    EXPECT_EQ(serialize(s.root()), kTransactionRulesDoc);
    transaction_rules_expect_index_matches_walk(s);
    EXPECT_EQ(s.find(transaction_rules_nid_of(s, "r")), r);  // back in a's child list, at the very address
  }
  Scene s(parse_svg(kTransactionRulesDoc));
  const uint64_t r = transaction_rules_nid_of(s, "r");
  Transaction t = s.begin("wrap");
  const uint64_t g = t.wrap_node_batched(r, make_element("g", {{"id", "w"}}), 0);
  s.commit(t);
  Transaction u = s.begin("untracked");
  u.reorder_node(r, transaction_rules_nid_of(s, "b"), 0);
  s.commit_untracked(u);
  s.undo();
  EXPECT_EQ(serialize(s.root()),
            "<svg><g id=\"a\"><g id=\"w\"></g><circle id=\"c\" r=\"3\"/></g>"
            "<g id=\"b\"><rect id=\"r\" x=\"1\" y=\"2\"/></g></svg>");
  EXPECT_NE(s.find(g), nullptr);
  transaction_rules_expect_index_matches_walk(s);
}

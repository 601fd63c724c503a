// Batched structural edits (NodeBatch, and the batched replay of undo and
// redo) against the same edits made one by one: same trees, same recorded
// changes, same touched sets, same lookups.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "scene/core/change_kinds.h"
#include "scene/core/node_batch.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/struct_batch.h"
#include "scene/core/writer.h"
#include "scene/geometry/element_geometry.h"

using namespace svgscene;

namespace {

// Process-wide threshold of the batched road, restored on exit.
struct Threshold {
  size_t saved = detail::g_batch_min_edits;
  explicit Threshold(size_t v) { detail::g_batch_min_edits = v; }
  ~Threshold() { detail::g_batch_min_edits = saved; }
};

constexpr size_t kAlways = 0;
constexpr size_t kNever = SIZE_MAX - 1;

std::string batch_text_of(const Scene& s) { return serialize(s.root()); }

// Three layers of many children, a nested group and some non-element nodes.
std::string drawing(int per_layer) {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
  for (int l = 0; l < 3; ++l) {
    s += "<g id=\"L" + std::to_string(l) + "\"><title>L</title>";
    for (int i = 0; i < per_layer; ++i) {
      if (i % 7 == 3) s += "<!-- c -->";
      if (i % 11 == 5)
        s += "<g id=\"g" + std::to_string(l) + "_" + std::to_string(i) + "\"><rect/><circle/></g>";
      else
        s += "<rect id=\"r" + std::to_string(l) + "_" + std::to_string(i) + "\"/>";
    }
    s += "</g>\n";
  }
  return s + "</svg>\n";
}

std::string describe(const ChangeSet& cs) {
  std::ostringstream o;
  for (size_t i = 0; i < cs.size(); ++i) {
    const Change& c = cs.at(i);
    switch (c.kind()) {
      case kReorderNodeChange: {
        const auto& r = static_cast<const ReorderNodeChange&>(c);
        o << "move " << r.nid << " " << r.from.parent << ":" << r.from.index << " -> " << r.to.parent << ":"
          << r.to.index << "\n";
        break;
      }
      case kRemoveNodeChange: {
        const auto& r = static_cast<const RemoveNodeChange&>(c);
        o << "remove " << r.nid << " " << r.parent << ":" << r.index << " held " << r.held.size();
        for (const Node& h : r.held) {
          o << " " << serialize(h) << " [";
          std::vector<const Node*> st{&h};
          while (!st.empty()) { auto* n = st.back(); st.pop_back(); o << n->nid << ","; for (auto& c : n->children) st.push_back(&c); }
          o << "]";
        }
        o << "\n";
        break;
      }
      case kInsertNodeChange: {
        const auto& r = static_cast<const InsertNodeChange&>(c);
        o << "insert " << r.nid << " " << r.parent << ":" << r.index << "\n";
        break;
      }
      case kSetAttrChange: {
        const auto& r = static_cast<const SetAttrChange&>(c);
        o << "attr " << r.nid << " " << r.key << " " << (r.before ? r.before->value : "-") << " -> "
          << (r.after ? r.after->value : "-") << " at " << r.position << "\n";
        break;
      }
      default:
        o << "kind " << c.kind() << "\n";
    }
  }
  return o.str();
}

struct BatchTouched : UndoObserver {
  std::vector<std::set<uint64_t>> seen;
  void on_change(const ChangeSet&, int, const TouchedNids& t) override { seen.emplace_back(t.begin(), t.end()); }
};

void clear_nids(Node& n) {
  std::vector<Node*> stack{&n};
  while (!stack.empty()) {
    Node* x = stack.back();
    stack.pop_back();
    x->nid = 0;
    for (Node& c : x->children) stack.push_back(&c);
  }
}

void expect_lookups_agree(Scene& s) {
  for (uint64_t n = 0; n < s.next_nid() + 2; ++n) {
    ASSERT_EQ(s.find(n), s.root().find(n)) << n;
    uint64_t p1 = 0, p2 = 0;
    size_t i1 = 0, i2 = 0;
    const bool a = s.find_parent_and_index(n, p1, i1);
    const bool b = vxm_find_parent_and_index(s.root(), n, p2, i2);
    ASSERT_EQ(a, b) << n;
    if (a) {
      ASSERT_EQ(p1, p2) << n;
      ASSERT_EQ(i1, i2) << n;
    }
    // The chain through the index is the chain a walk finds.
    std::vector<const Node*> c1, c2;
    ASSERT_EQ(s.node_chain(n, c1), node_chain(s.root(), n, c2)) << n;
    ASSERT_EQ(c1, c2) << n;
  }
}

}  // namespace

// Both trees alike, node by node, nids included.
void expect_same_tree(const Scene& a, const Scene& b) {
  std::vector<std::pair<const Node*, const Node*>> stack{{&a.root(), &b.root()}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    ASSERT_EQ(x->nid, y->nid);
    ASSERT_EQ(x->children.size(), y->children.size());
    for (size_t i = 0; i < x->children.size(); ++i) stack.push_back({&x->children[i], &y->children[i]});
  }
  ASSERT_EQ(batch_text_of(a), batch_text_of(b));
}

// Random runs of moves and removals, with queries and ordinary edits mixed
// in, record what the same calls one by one record and leave the same tree;
// undo and redo through the batched replay leave what the plain replay
// leaves. Odd seeds also paste copies that keep their nids, which the batch
// cannot follow (and with which no replay is exact); even seeds renumber
// the copies, and then every undo and redo gives back the exact bytes.
TEST(NodeBatch, RandomRunsMatchSingleEdits) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    const bool shared_nids = seed % 2 == 1;
    const std::string text = drawing(seed % 4 < 2 ? 60 : 700);
    Scene a(parse_svg(text)), b(parse_svg(text));
    BatchTouched ta, tb;
    a.add_observer(&ta);
    b.add_observer(&tb);
    std::mt19937 rng(seed);
    std::vector<std::string> texts{batch_text_of(b)};
    for (int step = 0; step < 12; ++step) {
      // Candidates: every nid of the tree now, and a few that do not exist.
      std::vector<uint64_t> all;
      {
        std::vector<const Node*> stack{&b.root()};
        while (!stack.empty()) {
          const Node* n = stack.back();
          stack.pop_back();
          all.push_back(n->nid);
          for (const Node& c : n->children) stack.push_back(&c);
        }
      }
      auto pick = [&] { return rng() % 20 == 0 ? uint64_t(100000 + rng() % 5) : all[rng() % all.size()]; };
      Threshold on(kAlways);
      Transaction ta_tx = a.begin("step");
      Transaction tb_tx = b.begin("step");
      {
        NodeBatch batch(ta_tx);
        const int ops = 5 + int(rng() % 400);
        for (int k = 0; k < ops; ++k) {
          const unsigned what = rng() % 100;
          if (what < 60) {
            const uint64_t n = pick(), p = pick();
            const size_t i = rng() % 50;
            batch.reorder_node(n, p, i);
            tb_tx.reorder_node(n, p, i);
          } else if (what < 70) {
            const uint64_t n = pick();
            batch.remove_node(n);
            tb_tx.remove_node(n);
          } else if (what < 90) {
            const uint64_t n = pick();
            uint64_t pa = 0, pb = 0;
            size_t ia = 0, ib = 0;
            const bool fa = batch.parent_and_index(n, pa, ia);
            const bool fb = b.find_parent_and_index(n, pb, ib);
            ASSERT_EQ(fa, fb) << n;
            if (fa) {
              ASSERT_EQ(pa, pb);
              ASSERT_EQ(ia, ib);
            }
            const Node* pn = b.find(n);
            ASSERT_EQ(batch.child_count(n), pn ? pn->children.size() : 0u);
            const size_t at = rng() % 8;
            const Node* ca = batch.child_at(n, at);
            const Node* cb = pn && at < pn->children.size() ? &pn->children[at] : nullptr;
            ASSERT_EQ(ca == nullptr, cb == nullptr);
            if (ca) {
              ASSERT_EQ(ca->nid, cb->nid);
            }
          } else if (what < 95) {
            // An ordinary edit in the middle of a run.
            const uint64_t n = pick();
            ta_tx.set_attr(n, "x", std::to_string(k));
            tb_tx.set_attr(n, "x", std::to_string(k));
          } else {
            const uint64_t n = pick(), p = pick();
            const Node* src = b.find(n);
            if (src && src != &b.root()) {
              Node copy = *src;
              if (!shared_nids) clear_nids(copy);
              ta_tx.insert_node(p, 1, copy);
              tb_tx.insert_node(p, 1, copy);
            }
          }
        }
      }
      ASSERT_EQ(describe(ta_tx.changes()), describe(tb_tx.changes()));
      a.commit(ta_tx);
      b.commit(tb_tx);
      expect_same_tree(a, b);
      if (b.history().size() + 1 > texts.size()) texts.push_back(batch_text_of(b));
      ASSERT_EQ(a.history().size(), b.history().size());
      expect_lookups_agree(a);
    }
    ASSERT_EQ(ta.seen, tb.seen);
    // Undo and redo: batched replay on a, plain replay on b.
    for (size_t i = texts.size() - 1; i > 0; --i) {
      {
        Threshold on(kAlways);
        a.undo();
      }
      {
        Threshold off(kNever);
        b.undo();
      }
      expect_same_tree(a, b);
      if (!shared_nids) {
        ASSERT_EQ(batch_text_of(a), texts[i - 1]);
      }
    }
    expect_lookups_agree(a);
    for (size_t i = 1; i < texts.size(); ++i) {
      {
        Threshold on(kAlways);
        a.redo();
      }
      {
        Threshold off(kNever);
        b.redo();
      }
      expect_same_tree(a, b);
      if (!shared_nids) {
        ASSERT_EQ(batch_text_of(a), texts[i]);
      }
    }
    expect_lookups_agree(a);
    ASSERT_EQ(ta.seen, tb.seen);
  }
}

// Moving into a group inserted in the same step, then dissolving it again:
// the replay puts back and takes out subtrees around the moves.
TEST(NodeBatch, GroupAndUngroupReplayExactly) {
  Threshold on(kAlways);
  const std::string text = drawing(300);
  Scene s(parse_svg(text));
  const Node* layer = &s.svg_root()->children[1];
  const uint64_t lay = layer->nid;
  std::vector<uint64_t> picked;
  for (size_t i = 1; i < layer->children.size(); i += 3)
    if (layer->children[i].is_element()) picked.push_back(layer->children[i].nid);

  Transaction t = s.begin("Group");
  Node g;
  g.kind = NodeKind::Element;
  g.name = "g";
  g.tag = kTagG;
  g.tail = ">";
  g.endTag = "</g>";
  const uint64_t gid = t.insert_node(lay, 100000, std::move(g));
  {
    NodeBatch batch(t);
    for (uint64_t n : picked) batch.reorder_node(n, gid, batch.child_count(gid));
  }
  s.commit(t);
  const std::string grouped = batch_text_of(s);
  ASSERT_EQ(s.find(gid)->children.size(), picked.size());

  Transaction u = s.begin("Ungroup");
  {
    NodeBatch batch(u);
    uint64_t p = 0;
    size_t at = 0;
    ASSERT_TRUE(batch.parent_and_index(gid, p, at));
    for (size_t k = 0; k < picked.size(); ++k) batch.reorder_node(picked[k], p, at + k);
    batch.remove_node(gid);
  }
  s.commit(u);
  const std::string ungrouped = batch_text_of(s);
  EXPECT_EQ(s.find(gid), nullptr);
  expect_lookups_agree(s);

  s.undo();
  EXPECT_EQ(batch_text_of(s), grouped);
  s.undo();
  EXPECT_EQ(batch_text_of(s), text);
  expect_lookups_agree(s);
  s.redo();
  s.redo();
  EXPECT_EQ(batch_text_of(s), ungrouped);
  expect_lookups_agree(s);
}

// An exception half way through a command drops the run and the
// transaction rolls back to the original bytes.
TEST(NodeBatch, ExceptionLeavesDocumentUntouched) {
  Threshold on(kAlways);
  const std::string text = drawing(50);
  Scene s(parse_svg(text));
  const Node& layer = s.svg_root()->children[1];
  const uint64_t lay = layer.nid;
  const uint64_t first = layer.children[1].nid;
  try {
    Transaction t = s.begin("x");
    t.set_attr(first, "x", "1");
    NodeBatch batch(t);
    for (int i = 0; i < 20; ++i) batch.reorder_node(first + uint64_t(i), lay, 0);
    throw std::runtime_error("mid-command");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(batch_text_of(s), text);
  EXPECT_FALSE(s.can_undo());
  expect_lookups_agree(s);
}

// Batched attribute edits (AttrBatch) against the same edits made one by
// one: same trees after the edits, after undo and after redo, same touched
// sets, exact cancellation, and correct mixing with every other kind of
// recording call of the transaction.
#include <gtest/gtest.h>

#include <random>

#include "scene/core/attr_batch.h"
#include "scene/core/change_kinds.h"
#include "scene/core/node_batch.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"

using namespace svgscene;

namespace {

// Chooses the road of every AttrBatch for the scope.
struct Batching {
  bool saved = detail::g_attr_batching;
  explicit Batching(bool on) { detail::g_attr_batching = on; }
  ~Batching() { detail::g_attr_batching = saved; }
};

std::string text_of(const Scene& s) { return serialize(s.root()); }

constexpr const char* kDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width='10'>\n"
    "<g id=\"a\" fill=red><rect id=\"r1\" x='1' y=\"2\" fill=\"blue\"/><rect id=\"r2\" bare/>"
    "<circle id=\"c\" style=\"fill:red\" r=\"3\"/></g>\n"
    "<path id=\"p\" d=\"M0 0\" fill='#abc' stroke=\"none\"/>\n</svg>\n";

struct Touched : UndoObserver {
  std::vector<std::set<uint64_t>> seen;
  void on_change(const ChangeSet&, int, const TouchedNids& t) override { seen.emplace_back(t.begin(), t.end()); }
};

struct Edit {
  int element;
  int name;
  int value;  // -1 removes
};

std::vector<Edit> random_run(std::mt19937& rng, size_t n) {
  std::vector<Edit> out;
  for (size_t i = 0; i < n; ++i) out.push_back({int(rng() % 5), int(rng() % 5), int(rng() % 4) - 1});
  return out;
}

const char* const kNames[] = {"fill", "x", "bare", "se:fill-swatch", "data-k"};
const char* const kValues[] = {"red", "1", "blue"};

// Elements holding two attributes of one local name (a name written twice,
// a prefixed and a plain one), and the names edited on them.
constexpr const char* kSharedNames =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
    "<rect id=\"r1\" fill-swatch=\"s\" x=\"1\" se:fill-swatch=\"t\" fill=\"a\" fill=\"b\"/>"
    "<use id=\"r2\" href=\"#r1\" xlink:href=\"#r1\"/><rect id=\"c\" fill=red fill=blue/>"
    "<image id=\"p\" xlink:href=\"x.png\" x=\"2\" href=\"y.png\"/><g id=\"a\" x=\"0\"/>\n</svg>\n";
const char* const kSharedEdited[] = {"se:fill-swatch", "fill", "href", "xlink:href", "fill-swatch"};

// Applies the run (through a batch or one by one) in one committed step and
// answers the texts after the step, after undo and after redo.
std::array<std::string, 3> run(const std::vector<Edit>& edits, bool batched, Touched* touched = nullptr,
                               const char* drawing = kDrawing, const char* const* names = kNames) {
  Batching road(batched);
  Scene s(parse_svg(drawing));
  if (touched) s.add_observer(touched);
  const char* ids[] = {"r1", "r2", "c", "p", "a"};
  std::vector<uint64_t> nids;
  for (const char* id : ids) nids.push_back(find_by_id(s.root(), id)->nid);
  Transaction tx = s.begin("edits");
  {
    AttrBatch batch(tx);
    for (const Edit& e : edits)
      batch.set_attr(nids[size_t(e.element)], names[e.name],
                     e.value < 0 ? std::nullopt : std::optional<std::string>(kValues[e.value]));
  }
  s.commit(tx);
  const std::string after = text_of(s);
  s.undo();
  const std::string undone = text_of(s);
  s.redo();
  const std::string redone = text_of(s);
  if (touched) s.remove_observer(touched);
  return {after, undone, redone};
}

}  // namespace

TEST(AttrBatch, RandomRunsAgreeWithSingleEdits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Edit> edits = random_run(rng, 1 + rng() % 12);
    Touched single_touched, batched_touched;
    const auto single = run(edits, false, &single_touched);
    const auto batched = run(edits, true, &batched_touched);
    EXPECT_EQ(batched, single);
    EXPECT_EQ(batched[1], kDrawing);
    EXPECT_EQ(batched_touched.seen, single_touched.seen);
  }
}

// An edit that removed one of two attributes of a local name leaves the
// other, and a later edit of that name in the same step changes the other:
// undo gives every attribute back as it was, on both roads.
TEST(AttrBatch, AttributesSharingALocalNameComeBackOnUndo) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Edit> edits = random_run(rng, 1 + rng() % 10);
    const auto single = run(edits, false, nullptr, kSharedNames, kSharedEdited);
    const auto batched = run(edits, true, nullptr, kSharedNames, kSharedEdited);
    EXPECT_EQ(single[1], kSharedNames);
    EXPECT_EQ(batched[1], kSharedNames);
    EXPECT_EQ(batched, single);
  }
  // The edit the pattern command makes: the same link cleared twice.
  for (bool batched : {false, true}) {
    const auto texts = run({{0, 0, -1}, {0, 0, -1}}, batched, nullptr, kSharedNames, kSharedEdited);
    EXPECT_EQ(texts[0].find("fill-swatch="), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], kSharedNames);
  }
}

TEST(AttrBatch, ManyEditsAreOneRecordAndEditsThatCancelAreNone) {
  Scene s(parse_svg(kDrawing));
  const uint64_t r1 = find_by_id(s.root(), "r1")->nid, p = find_by_id(s.root(), "p")->nid;
  Transaction tx = s.begin("edits");
  {
    AttrBatch batch(tx);
    batch.set_attr(r1, "fill", std::string("green"));
    batch.set_attr(p, "stroke", std::string("red"));
    batch.set_attr(r1, "fill", std::string("blue"));  // back to what it was
    batch.set_attr(p, "fill", std::string("#abc"));   // what it is
  }
  ASSERT_EQ(tx.changes().size(), 1u);
  EXPECT_EQ(tx.changes().at(0).kind(), kSetAttrsChange);
  size_t live = 0;
  for (const SetAttrsChange::Entry& e : static_cast<const SetAttrsChange&>(tx.changes().at(0)).entries)
    live += !e.cancelled;
  EXPECT_EQ(live, 1u);
  s.rollback(tx);

  Transaction none = s.begin("nothing");
  {
    AttrBatch batch(none);
    batch.set_attr(r1, "x", std::string("5"));
    batch.set_attr(r1, "x", std::string("1"));
    batch.set_attr(p, "data-new", std::string("1"));
    batch.set_attr(p, "data-new", std::nullopt);
  }
  EXPECT_TRUE(none.changes().empty());
  s.commit(none);
  EXPECT_EQ(s.history().size(), 0u);
  EXPECT_EQ(text_of(s), kDrawing);
}

TEST(AttrBatch, MixedWithPlainAndStructuralEditsKeepsTheirOrder) {
  // The same script through batches and through single calls; plain edits,
  // moves and insertions between the batch's edits of the same attributes,
  // and moves of the node the batch edited last before its next edit.
  auto script = [](bool batched) {
    Batching road(batched);
    Scene s(parse_svg(kDrawing));
    const uint64_t r1 = find_by_id(s.root(), "r1")->nid, c = find_by_id(s.root(), "c")->nid;
    const uint64_t a = find_by_id(s.root(), "a")->nid;
    Transaction tx = s.begin("mixed");
    AttrBatch batch(tx);
    batch.set_attr(r1, "fill", std::string("green"));
    tx.set_attr(r1, "fill", std::string("yellow"));
    batch.set_attr(r1, "fill", std::string("blue"));
    tx.set_attr(r1, "fill", std::string("green"));
    batch.set_attr(c, "r", std::string("8"));
    tx.reorder_node(c, a, 0);
    batch.set_attr(c, "r", std::string("9"));
    tx.insert_node(a, 1, make_empty_element("line", {{"id", "l"}}));
    batch.set_attr(find_by_id(s.root(), "l")->nid, "x2", std::string("4"));
    batch.set_attr(r1, "x", std::string("7"));
    {
      NodeBatch moves(tx);
      moves.reorder_node(r1, a, 3);
    }
    batch.set_attr(r1, "fill", std::string("blue"));
    batch.finish();
    s.commit(tx);
    std::array<std::string, 3> out{text_of(s), "", ""};
    s.undo();
    out[1] = text_of(s);
    s.redo();
    out[2] = text_of(s);
    return out;
  };
  const auto single = script(false);
  const auto batched = script(true);
  EXPECT_EQ(batched, single);
  EXPECT_EQ(batched[1], kDrawing);
  EXPECT_EQ(batched[2], batched[0]);
}

TEST(AttrBatch, SwatchLinksDeclareTheNamespaceOnce) {
  Scene s(parse_svg(kDrawing));
  Transaction tx = s.begin("links");
  {
    AttrBatch batch(tx);
    for (const char* id : {"r1", "r2", "p"})
      batch.set_attr(find_by_id(s.root(), id)->nid, "se:fill-swatch", std::string("s1"));
  }
  s.commit(tx);
  const std::string text = text_of(s);
  EXPECT_NE(text.find("xmlns:se=\"http://svg-edit.googlecode.com\""), std::string::npos);
  EXPECT_EQ(text.find("xmlns:se"), text.rfind("xmlns:se"));
  s.undo();
  EXPECT_EQ(text_of(s), kDrawing);
}

TEST(AttrBatch, AnExceptionRollsBackWhatTheBatchDid) {
  Scene s(parse_svg(kDrawing));
  const uint64_t r1 = find_by_id(s.root(), "r1")->nid;
  try {
    Transaction tx = s.begin("throws");
    AttrBatch batch(tx);
    batch.set_attr(r1, "fill", std::string("green"));
    batch.set_attr(r1, "y", std::nullopt);
    throw std::runtime_error("half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(text_of(s), kDrawing);
  EXPECT_EQ(s.history().size(), 0u);
  EXPECT_FALSE(s.in_transaction());
}

// The run through plain edits of the transaction and a batch at random,
// the batch now and then ended and another one going on with its record.
std::array<std::string, 3> redo_mixed_run(const std::vector<Edit>& edits, std::mt19937& rng, const char* drawing,
                                          const char* const* names) {
  Scene s(parse_svg(drawing));
  const char* ids[] = {"r1", "r2", "c", "p", "a"};
  std::vector<uint64_t> nids;
  for (const char* id : ids) nids.push_back(find_by_id(s.root(), id)->nid);
  Transaction tx = s.begin("edits");
  {
    std::optional<AttrBatch> batch;
    batch.emplace(tx);
    for (const Edit& e : edits) {
      std::optional<std::string> value;
      if (e.value >= 0) value = kValues[e.value];
      const unsigned road = rng() % 4;
      if (road == 0) {
        tx.set_attr(nids[size_t(e.element)], names[e.name], value);
        continue;
      }
      if (road == 1) {
        batch.reset();
        batch.emplace(tx);
      }
      batch->set_attr(nids[size_t(e.element)], names[e.name], value);
    }
  }
  s.commit(tx);
  const std::string after = text_of(s);
  s.undo();
  const std::string undone = text_of(s);
  s.redo();
  return {after, undone, text_of(s)};
}

// Redo gives back exactly the attribute list the edits left, in order, when
// a later edit of one transaction goes back to an attribute an earlier edit
// of the node removed or added while other edits of that node moved the
// list in between (undo always gave the list back as it was).
TEST(AttrBatch, RedoGivesTheListTheEditsLeft) {
  // Elements r1, r2, c, p, a; names fill, x, bare, se:fill-swatch, data-k;
  // values red, 1, blue (-1 removes).
  const std::vector<std::vector<Edit>> table = {
      {{0, 0, -1}, {0, 4, 0}, {0, 0, 0}},               // remove, add another, set again
      {{0, 0, -1}, {0, 4, 0}, {0, 0, 2}},               // ... set back to what it was
      {{0, 1, -1}, {0, 0, -1}, {0, 1, 1}},              // remove two, set the first again
      {{0, 1, -1}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}},   // remove two, set both again
      {{3, 4, 0}, {3, 0, -1}, {3, 4, -1}, {3, 0, 1}},   // add, remove, drop the added, set again
      {{1, 2, -1}, {1, 4, 1}, {1, 2, 0}, {1, 4, -1}},   // interleaved names of one node
      {{0, 0, -1}, {2, 4, 0}, {0, 4, 0}, {0, 0, 0}},    // another node's edit in between
      {{3, 1, 0}, {3, 4, 1}, {3, 1, -1}, {3, 4, 2}, {3, 1, 1}},
      // (names sharing a local name) an edit in place, then another that
      // cannot merge takes the attribute away: undo puts it back where it was
      {{0, 1, 0}, {0, 4, -1}, {0, 1, -1}, {0, 4, 1}, {0, 1, 1}},
      // an earlier edit takes its attribute away after a later one was
      // recorded in place, and the later one then takes its own away
      {{0, 0, -1}, {0, 4, 1}, {0, 1, 1}, {0, 4, -1}, {0, 1, -1}},
  };
  for (const char* drawing : {kDrawing, kSharedNames}) {
    const char* const* names = drawing == kDrawing ? kNames : kSharedEdited;
    for (size_t i = 0; i < table.size(); ++i) {
      for (bool batched : {false, true}) {
        SCOPED_TRACE(testing::Message() << "case " << i << (batched ? " batched" : " single")
                                        << (drawing == kDrawing ? "" : " shared names"));
        const auto texts = run(table[i], batched, nullptr, drawing, names);
        EXPECT_EQ(texts[1], drawing);
        EXPECT_EQ(texts[2], texts[0]);
      }
    }
  }
  std::mt19937 rng(23);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const bool shared = round % 2 == 1;
    const char* drawing = shared ? kSharedNames : kDrawing;
    // Mostly two nodes, so that edits of one node interleave.
    std::vector<Edit> edits = random_run(rng, 2 + rng() % 16);
    if (round % 3 != 0)
      for (Edit& e : edits) e.element = e.element < 3 ? 0 : 3;
    for (bool batched : {false, true}) {
      const auto texts = run(edits, batched, nullptr, drawing, shared ? kSharedEdited : kNames);
      EXPECT_EQ(texts[1], drawing) << batched;
      EXPECT_EQ(texts[2], texts[0]) << batched;
    }
    const auto mixed = redo_mixed_run(edits, rng, drawing, shared ? kSharedEdited : kNames);
    EXPECT_EQ(mixed[1], drawing) << "mixed";
    EXPECT_EQ(mixed[2], mixed[0]) << "mixed";
  }
}

// A later edit that cannot merge puts back an attribute an earlier edit of
// the step took away, on a list that has since grown shorter: its change
// records the index the attribute went to. An attribute appended outside the
// history (as the model appends its node ids) after the step then does not
// move it on redo, nor what the next step appended after it.
TEST(AttrBatch, RedoKeepsTheOrderPastAnAttributeAddedOutsideTheHistory) {
  constexpr const char* kRect = "<svg><rect id=\"r\" a=\"1\" b=\"2\" c=\"3\"/></svg>";
  using Edits = std::vector<std::pair<const char*, std::optional<std::string>>>;
  // Each edit set re-adds "c" after "b" went: the list is shorter than
  // where "c" was taken from.
  const std::vector<Edits> cases = {
      {{"c", std::nullopt}, {"b", std::nullopt}, {"c", "4"}},
      {{"c", std::nullopt}, {"b", std::nullopt}, {"a", std::nullopt}, {"c", "3"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    for (bool batched : {false, true}) {
      SCOPED_TRACE(testing::Message() << "case " << i << (batched ? " batched" : " single"));
      Batching road(batched);
      Scene s(parse_svg(kRect));
      const uint64_t r = find_by_id(s.root(), "r")->nid;
      const auto step = [&](const Edits& edits) {
        Transaction tx = s.begin("edits");
        {
          AttrBatch batch(tx);
          for (const auto& [name, value] : edits) batch.set_attr(r, name, value);
        }
        s.commit(tx);
      };
      const auto saved = [&] {
        std::string out;
        write_node(s.root(), out, "data-vxm-nid");
        return out;
      };
      step(cases[i]);
      const std::string first = saved();
      step({{"d", "5"}});
      const std::string second = saved();
      s.undo();
      s.undo();
      ASSERT_EQ(saved(), kRect);
      s.find(r)->attrs.push_back(make_attr("data-vxm-nid", "7"));
      s.redo();
      EXPECT_EQ(saved(), first);
      s.redo();
      EXPECT_EQ(saved(), second);
    }
  }
}

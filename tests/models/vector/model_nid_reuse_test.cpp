// A long list of node texts resolved again gets the earlier answer only
// while that answer still holds: after random sequences of commands, undo,
// redo, numbering, renumbering, previews, open transactions and direct
// structural edits, the model resolves every list as a book built afresh on
// the same tree does, and reads the selection's texts as the tree holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "models/vector/model_test_util.h"
#include "models/vector/nid_book.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/panel_json.h"

namespace {

std::string nid_reuse_drawing() {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\"><g id=\"L\"><title>L</title>";
  for (int i = 0; i < 40; ++i)
    s += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i * 3) + "\" y=\"4\" width=\"5\" height=\"5\"/>";
  s += "<g id=\"inner\"><circle id=\"c\" r=\"4\"/><path id=\"p\" d=\"M0 0 L9 9\"/></g></g></svg>";
  return s;
}

// Every text in the tree, the next few numbers, texts that name nothing and
// repeats, shuffled: at least 64 of them.
VXMStrings nid_reuse_list(const svgscene::Scene& scene, std::mt19937& rng) {
  VXMStrings texts;
  int64_t largest = 0;
  svgscene::walk_preorder(scene.root(), [&](const svgscene::Node& n) {
    if (n.is_element() && !n.attr("data-vxm-nid").empty()) {
      texts.push_back(n.attr("data-vxm-nid"));
      int64_t v = 0;
      if (vxm_data_nid_value(texts.back(), v)) largest = std::max(largest, v);
    }
    return svgscene::Walk::Continue;
  });
  for (int64_t k = 1; k <= 3; ++k) texts.push_back(std::to_string(largest + k));
  texts.push_back("bogus");
  texts.push_back("");
  for (size_t i = 0; texts.size() < 64 || i < 8; ++i) texts.push_back(texts[i % texts.size()]);
  std::shuffle(texts.begin(), texts.end(), rng);
  return texts;
}

// What the selection's texts are, read from the tree: the text of each
// selected element that carries one.
VXMStrings nid_reuse_selection_texts(const svgscene::Scene& scene) {
  VXMStrings out;
  for (uint64_t nid : scene.selection())
    if (const svgscene::Node* n = scene.find(nid); n && n->is_element() && !n->attr("data-vxm-nid").empty())
      out.push_back(n->attr("data-vxm-nid"));
  return out;
}

// Every node of the tree by its scene nid (texts or not, elements or not),
// repeated up to 70, and a nid that names nothing.
std::vector<uint64_t> nid_reuse_selection(const svgscene::Scene& scene, std::mt19937& rng) {
  std::vector<uint64_t> out;
  svgscene::walk_preorder(scene.root(), [&](const svgscene::Node& n) {
    out.push_back(n.nid);
    return svgscene::Walk::Continue;
  });
  out.push_back(999999);
  for (size_t i = 0; out.size() < 70; ++i) out.push_back(out[i]);
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

}  // namespace

TEST(ModelNidReuse, RepeatedResolvesAnswerAsAFreshBook) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    auto m = vxmtest::loaded(nid_reuse_drawing());
    m->masterSeedUnmarkedNids();
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    // The list asked last, kept for the next step about half the time, so
    // that a kept answer meets every kind of change.
    VXMStrings list = nid_reuse_list(*m->masterScene(), rng);
    m->masterNodeIdsForNids(list);
    for (int step = 0; step < 80; ++step) {
      SCOPED_TRACE(step);
      std::shared_ptr<svgscene::Scene> scene = m->masterScene();
      const VXMStrings all = m->masterSelectAllNids(std::nullopt);
      VXMStrings some;
      for (size_t k = 1 + pick(3); k > 0 && !all.empty(); --k) some.push_back(all[pick(all.size())]);
      std::optional<svgscene::Transaction> open;
      // The selection is kept from the step before about half the time.
      if (step == 0 || pick(2)) scene->set_selection(nid_reuse_selection(*scene, rng));
      switch (pick(12)) {
        case 0: m->masterSetColor(some, std::string("fill"), "#00ff" + std::to_string(10 + pick(80))); break;
        case 1: m->masterDeleteSelection(some); break;
        case 2: m->undo(); break;
        case 3: m->redo(); break;
        case 4: m->masterCreateShape(std::string("rect"), std::nullopt, 1, 2, 3, 4); break;
        case 5: m->masterZOrder(some, std::string(pick(2) ? "top" : "bottom")); break;
        case 6: m->masterGroup(some, std::nullopt); break;
        case 7: {
          // Another element takes a text already in use (recorded): the
          // first holder in document order is the one named.
          const std::vector<uint64_t> nids = m->masterNodeIdsForNids(some);
          if (nids.empty() || all.empty()) break;
          svgscene::Transaction tx = scene->begin("retext");
          tx.set_attr(nids.front(), "data-vxm-nid", all[pick(all.size())]);
          scene->commit(tx);
          break;
        }
        case 8: m->masterSetColorPreview(some, std::string("fill"), std::string("#123456")); break;
        case 9: {
          // Resolved inside a transaction that removed an element.
          const std::vector<uint64_t> nids = m->masterNodeIdsForNids(some);
          if (nids.empty()) break;
          open.emplace(scene->begin("open"));
          open->remove_node(nids.front());
          break;
        }
        case 10: {
          // A child taken out of the tree directly, with no notice.
          svgscene::Node* layer = const_cast<svgscene::Node*>(vxmtest::by_id(*m, "L"));
          if (!layer || layer->children.size() < 3) break;
          layer->children.erase(layer->children.begin() + 1 + long(pick(layer->children.size() - 1)));
          scene->tree_changed();
          break;
        }
        default: m->masterSeedUnmarkedNids(); break;
      }
      // The selection's texts, asked twice (the second may be the kept answer).
      const VXMStrings selected = nid_reuse_selection_texts(*scene);
      EXPECT_EQ(m->masterSelectionNids(), selected);
      EXPECT_EQ(m->masterSelectionNids(), selected);
      NidBook fresh(*scene);
      EXPECT_EQ(m->masterNodeIdsForNids(list), fresh.resolve(list));
      if (pick(2)) list = nid_reuse_list(*scene, rng);
      // Asked twice: the second answer may be the kept one.
      const std::vector<uint64_t> truth = fresh.resolve(list);
      EXPECT_EQ(m->masterNodeIdsForNids(list), truth);
      EXPECT_EQ(m->masterNodeIdsForNids(list), truth);
      if (open) scene->rollback(*open);
    }
  }
}

// The two changes no edit of the tree's structure announces at the moment
// they matter: a number handed to an element that entered without one, and
// a reorder that changes which of two holders of a text comes first.
TEST(ModelNidReuse, KeptAnswerGoesWithNumberingAndReorders) {
  auto m = vxmtest::loaded(nid_reuse_drawing());
  m->masterSeedUnmarkedNids();
  std::shared_ptr<svgscene::Scene> scene = m->masterScene();
  const uint64_t layer = vxmtest::by_id(*m, "L")->nid;
  std::mt19937 rng(7);
  auto check = [&](const VXMStrings& list) {
    NidBook fresh(*scene);
    EXPECT_EQ(m->masterNodeIdsForNids(list), fresh.resolve(list));
  };

  // An element enters without a text; the list, which holds the next
  // numbers, is resolved before the element is numbered.
  svgscene::Transaction tx = scene->begin("insert");
  const uint64_t added = tx.insert_node(layer, 0, svgscene::make_element("rect", {{"width", "1"}, {"height", "1"}}));
  scene->commit(tx);
  const VXMStrings list = nid_reuse_list(*scene, rng);
  check(list);
  m->masterSeedUnmarkedNids();
  const std::string text = scene->find(added)->attr("data-vxm-nid");
  ASSERT_FALSE(text.empty());
  ASSERT_NE(std::find(list.begin(), list.end(), text), list.end());
  check(list);
  const std::vector<uint64_t> found = m->masterNodeIdsForNids(list);
  EXPECT_NE(std::find(found.begin(), found.end(), added), found.end());

  // r1 takes r0's text; then r1 moves in front of r0.
  const uint64_t r0 = vxmtest::by_id(*m, "r0")->nid, r1 = vxmtest::by_id(*m, "r1")->nid;
  const std::string shared = scene->find(r0)->attr("data-vxm-nid");
  svgscene::Transaction retext = scene->begin("retext");
  retext.set_attr(r1, "data-vxm-nid", shared);
  scene->commit(retext);
  const VXMStrings same(64, shared);
  EXPECT_EQ(m->masterNodeIdsForNids(same), std::vector<uint64_t>(64, r0));
  uint64_t parent = 0;
  size_t index = 0;
  ASSERT_TRUE(scene->find_parent_and_index(r0, parent, index));
  svgscene::Transaction move = scene->begin("move");
  move.reorder_node(r1, parent, index);
  scene->commit(move);
  EXPECT_EQ(m->masterNodeIdsForNids(same), std::vector<uint64_t>(64, r1));
}

// The text index keeps texts apart however they are written: numbers with
// leading zeros, signs, suffixes or many digits, and large numbers held
// before small ones, each name what was last assigned to it.
TEST(ModelNidReuse, TextIndexKeepsEveryWritingApart) {
  NidTextIndex index;
  const std::vector<std::string> texts = {"5000000", "1",   "01",         "001", "-1", "+1",      "1a",
                                          "10",      "abc", "4294967297", "0",   "",   "999999999"};
  uint64_t nid = 100;
  for (const std::string& t : texts) index.assign(t, ++nid);
  for (int k = 2; k < 9000; ++k) index.assign(std::to_string(k), 1000000 + uint64_t(k));  // the table grows past 10
  nid = 100;
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    ++nid;
    EXPECT_EQ(index.find(t), t == "10" ? 1000010u : nid);
  }
  EXPECT_EQ(index.find("8999"), 1008999u);
  EXPECT_EQ(index.find("9000"), 0u);
  EXPECT_EQ(index.find("5000001"), 0u);
  index.assign("5000000", 7);
  index.assign("1", 8);
  EXPECT_EQ(index.find("5000000"), 7u);
  EXPECT_EQ(index.find("1"), 8u);
  EXPECT_EQ(index.find("01"), 103u);
  index.clear();
  for (const std::string& t : texts) EXPECT_EQ(index.find(t), 0u) << t;
  EXPECT_EQ(index.find("8999"), 0u);
}

namespace {

// Tells one book of every change the scene makes.
struct NidReuseBookWatch : svgscene::UndoObserver {
  NidBook& book;
  explicit NidReuseBookWatch(NidBook& b) : book(b) {}
  void on_change(const svgscene::ChangeSet& cs, int kind, const svgscene::TouchedNids&) override {
    book.note_change(cs, kind);
  }
};

}  // namespace

// What entered the tree is learnt by the text index and noted by the id
// allocator whichever of the two reads it first, an allocator made after
// the change leaves the index's part in place, and a node that entered by a
// replacement and then moved to another parent in the same step is learnt:
// each time a text carried again by an element earlier in document order
// names that element.
TEST(ModelNidReuse, EnteredNodesReachIndexAndAllocator) {
  auto m = vxmtest::loaded(nid_reuse_drawing());
  m->masterSeedUnmarkedNids();
  std::shared_ptr<svgscene::Scene> scene = m->masterScene();
  const uint64_t layer = vxmtest::by_id(*m, "L")->nid;
  auto text_of = [&](std::string_view id) { return vxmtest::by_id(*m, id)->attr("data-vxm-nid"); };
  // Element `id`'s text carried by a new element put in front of the layer's
  // children (or swapped in for `replaced`, then moved to the front of the
  // root element; or in a new group that wraps `id` itself, in front of
  // it), with an id of the allocator's form.
  auto enter = [&](std::string_view id, const std::string& new_id, uint64_t replaced = 0, bool wrap = false) {
    svgscene::Node el = svgscene::make_element("rect", {{"id", new_id}, {"data-vxm-nid", text_of(id)}});
    svgscene::Transaction tx = scene->begin("enter");
    uint64_t nid = 0;
    if (wrap) {
      svgscene::Node group = svgscene::make_element("g", {});
      group.children.push_back(std::move(el));
      const uint64_t g = tx.wrap_node_batched(vxmtest::by_id(*m, id)->nid, std::move(group), 1);
      nid = g == 0 ? 0 : scene->find(g)->children.front().nid;
    } else if (replaced == 0) {
      nid = tx.insert_node(layer, 0, std::move(el));
    } else {
      nid = tx.replace_node(replaced, std::move(el));
      uint64_t top = 0;
      size_t index = 0;
      EXPECT_TRUE(scene->find_parent_and_index(layer, top, index));
      tx.reorder_node(nid, top, 0);
    }
    scene->commit(tx);
    return nid;
  };

  struct Case {
    const char* name;
    bool allocator_before;  // the book had its allocator before the change
    bool ids_first;         // the allocator is asked before the text is resolved
    bool moved;             // swapped in and moved instead of inserted
    bool wrapped = false;   // put in a group wrapped around the holder
  };
  const Case cases[] = {
      {"allocator asked first", true, true, false},
      {"text resolved first", true, false, false},
      {"allocator made after the change", false, true, false},
      {"swapped in, then moved to another parent", true, false, true},
      {"beside the holder, in a group wrapped around it", true, false, false, true},
  };
  int serial = 900;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NidBook book(*scene);
    NidReuseBookWatch watch(book);
    scene->add_observer(&watch);
    ASSERT_NE(book.resolve_one(text_of("r10")), 0u);  // the index is built
    if (c.allocator_before) book.ids();
    const std::string new_id = "svg_" + std::to_string(++serial);
    const std::string held = c.moved ? "r39" : "r10";
    const std::string text = text_of(held);
    const uint64_t entered = enter(held, new_id, c.moved ? vxmtest::by_id(*m, "r3")->nid : 0, c.wrapped);
    ASSERT_NE(entered, 0u);
    if (c.ids_first) { EXPECT_TRUE(book.ids().is_used(new_id)); }
    EXPECT_EQ(book.resolve_one(text), entered);
    EXPECT_TRUE(book.ids().is_used(new_id));
    EXPECT_EQ(m->masterNodeIdsForNids({text}), std::vector<uint64_t>{entered});
    scene->remove_observer(&watch);
    m->undo();
    if (c.wrapped) {
      // The holder never left the tree: the model's own book finds it as it
      // stands after the wrap and again after the undo.
      EXPECT_EQ(m->masterNodeIdsForNids({text}), std::vector<uint64_t>{vxmtest::by_id(*m, held)->nid});
      m->redo();
      EXPECT_EQ(m->masterNodeIdsForNids({text}), std::vector<uint64_t>{entered});
      m->undo();
    }
  }
}

// An undo that puts removed elements back tells both parts of the book,
// which learn them as they would an insertion: the allocator made while
// they were gone never hands out their ids, and their texts name them.
TEST(ModelNidReuse, UndoneRemovalReachesIndexAndAllocator) {
  auto m = vxmtest::loaded(nid_reuse_drawing());
  m->masterSeedUnmarkedNids();
  std::shared_ptr<svgscene::Scene> scene = m->masterScene();
  const uint64_t layer = vxmtest::by_id(*m, "L")->nid;
  svgscene::Transaction add = scene->begin("add");
  const uint64_t a = add.insert_node(layer, 0, svgscene::make_element("rect", {{"id", "svg_950"}}));
  const uint64_t b = add.insert_node(layer, 1, svgscene::make_element("rect", {{"id", "svg_951"}}));
  scene->commit(add);
  m->masterSeedUnmarkedNids();
  const std::string text_a = scene->find(a)->attr("data-vxm-nid");
  ASSERT_FALSE(text_a.empty());
  m->masterDeleteSelection({text_a, scene->find(b)->attr("data-vxm-nid")});
  ASSERT_EQ(scene->find(a), nullptr);

  NidBook book(*scene);
  NidReuseBookWatch watch(book);
  scene->add_observer(&watch);
  EXPECT_EQ(book.resolve_one(text_a), 0u);
  EXPECT_FALSE(book.ids().is_used("svg_950"));
  m->undo();
  ASSERT_NE(scene->find(a), nullptr);
  EXPECT_TRUE(book.ids().is_used("svg_950"));
  EXPECT_TRUE(book.ids().is_used("svg_951"));
  EXPECT_EQ(book.resolve_one(text_a), a);
  // Taken out again by a redo: what a commit removes is not learnt.
  m->redo();
  EXPECT_EQ(book.resolve_one(text_a), 0u);
  scene->remove_observer(&watch);
}

// The selection's texts handed out as one shared list: asked again while
// nothing changed, the very same list; after each kind of change, a list of
// the texts the tree holds, while every list handed out before keeps the
// texts it had. Each list, resolved twice (the second answer may be the kept
// one, found without reading a text), names what a fresh book names.
TEST(ModelNidReuse, SharedSelectionListFollowsEveryChange) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">";
  for (int i = 0; i < 80; ++i) text += "<rect id=\"r" + std::to_string(i) + "\" width=\"5\" height=\"5\"/>";
  text += "</g></svg>";
  auto m = vxmtest::loaded(text);
  m->masterSeedUnmarkedNids();
  std::shared_ptr<svgscene::Scene> scene = m->masterScene();
  auto nid = [&](int i) { return vxmtest::by_id(*m, "r" + std::to_string(i))->nid; };
  std::vector<uint64_t> selection;
  for (int i = 0; i < 80; ++i) selection.push_back(nid(i));
  scene->set_selection(selection);

  std::shared_ptr<const VXMStrings> held = m->masterSelectionNidsShared();
  ASSERT_EQ(held->size(), 80u);
  EXPECT_EQ(m->masterSelectionNidsShared().get(), held.get()) << "nothing changed: the same list";
  m->masterNodeIdsForNids(*held);

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"attributes edited", [&] { m->masterSetColor(*held, std::string("fill"), "#123456"); }},
      {"selection changed", [&] { scene->set_selection({selection.begin() + 1, selection.end()}); }},
      {"selected text rewritten",
       [&] {
         svgscene::Transaction tx = scene->begin("retext");
         tx.set_attr(nid(5), "data-vxm-nid", "90001");
         scene->commit(tx);
       }},
      {"undone", [&] { m->undo(); }},
      {"selected element removed",
       [&] {
         svgscene::Transaction tx = scene->begin("remove");
         tx.remove_node(nid(7));
         scene->commit(tx);
       }},
      {"taken out directly",
       [&] {
         svgscene::Node* layer = const_cast<svgscene::Node*>(vxmtest::by_id(*m, "L"));
         layer->children.erase(layer->children.begin() + 3);
         scene->tree_changed();
       }},
      {"an unnumbered element selected, then numbered",
       [&] {
         svgscene::Transaction tx = scene->begin("insert");
         const uint64_t added =
             tx.insert_node(vxmtest::by_id(*m, "L")->nid, 0, svgscene::make_element("rect", {{"width", "1"}}));
         scene->commit(tx);
         std::vector<uint64_t> now = scene->selection();
         now.push_back(added);
         scene->set_selection(now);
         EXPECT_EQ(*m->masterSelectionNidsShared(), nid_reuse_selection_texts(*scene));
         m->masterSeedUnmarkedNids();
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const VXMStrings held_texts = *held;
    step.change();
    const std::shared_ptr<const VXMStrings> now = m->masterSelectionNidsShared();
    EXPECT_EQ(*now, nid_reuse_selection_texts(*scene));
    EXPECT_EQ(m->masterSelectionNids(), *now);
    EXPECT_EQ(*held, held_texts) << "a list handed out never changes";
    NidBook fresh(*scene);
    for (const VXMStrings* list : {held.get(), now.get(), now.get()})
      EXPECT_EQ(m->masterNodeIdsForNids(*list), fresh.resolve(*list));
    // The panel's description of the list reads the elements it names.
    const std::optional<svgscene::PanelDescriptionParts> parts = m->selectedPanelPartsForNids(*now, false);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->joined(), svgscene::selected_panel_json(*scene, fresh.resolve(*now), false));
    held = now;
  }

  // The document element, even when a text names it, is never described.
  const uint64_t root = scene->svg_root()->nid;
  svgscene::Transaction tx = scene->begin("root text");
  tx.set_attr(root, "data-vxm-nid", "77777");
  scene->commit(tx);
  VXMStrings with_root = *held;
  with_root.insert(with_root.begin() + 2, "77777");
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<uint64_t> named = m->masterNodeIdsForNids(with_root);
    EXPECT_EQ(std::find(named.begin(), named.end(), root), named.end());
    const std::optional<svgscene::PanelDescriptionParts> parts = m->selectedPanelPartsForNids(with_root, false);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->joined(), svgscene::selected_panel_json(*scene, named, false));
  }
}

/*
 * Tests the signals by which a reader of a Scene can tell that something changed: the scene-wide
 * revision, the stamp on each node together with the stamp epoch, and the content token tied to
 * history positions. The table tests build a fresh RevisionScene for each case, note the values,
 * run one action and compare. Looking has to go through a const Scene, because the non-const
 * accessors count as a way to write and renew the very values under test. The later tests run
 * longer sequences of edits, undo, redo, rollback and moves on one scene, where each step depends
 * on the state the previous one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scene/core/attr_batch.h"
#include "scene/core/node_batch.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"

using namespace svgscene;

namespace {

// rect and circle are leaves and layer has children, which matters for the stamp rules. other
// starts empty and is the target for inserted and moved nodes. There is no whitespace between
// tags, so the tree holds no text nodes.
const char* kRevisionDoc =
    "<svg xmlns=\"http://www.w3.org/2000/svg\">"
    "<g id=\"layer\"><rect id=\"r\" width=\"3\" height=\"4\"/><circle id=\"c\" r=\"5\"/></g>"
    "<g id=\"other\"/></svg>";

// Returns 0 when no node has the id.
uint64_t revision_nid_of(const Scene& s, const char* id) {
  const Node* n = find_by_id(std::as_const(s).root(), id);
  return n ? n->nid : 0;
}

// A scene with one committed edit (so undo has something to do) and the
// rect selected.
struct RevisionScene {
  Scene scene{parse_svg(kRevisionDoc)};
  uint64_t rect = 0, circle = 0, layer = 0, other = 0;
  // The nids are looked up once and kept, since they go on naming the same nodes after the edits
  // below.
  RevisionScene() {
    const Scene& view = scene;
    rect = revision_nid_of(view, "r");
    circle = revision_nid_of(view, "c");
    layer = revision_nid_of(view, "layer");
    other = revision_nid_of(view, "other");
    Transaction tx = scene.begin("Fill");
    tx.set_attr(rect, "fill", std::string("red"));
    scene.commit(tx);
    scene.set_selection({rect});
  }
};

}  // namespace

TEST(SceneRevision, EveryWayToWriteRenewsItAndReadsThroughAConstSceneDoNot) {
  // renews states the expected outcome in both directions: a case fails if the revision moves when
  // it should not, as well as when it stays put.
  struct Case {
    const char* name;
    bool renews;
    std::function<void(RevisionScene&)> act;
  };
  // A non-const accessor renews the revision even if nothing is written through it, and even if
  // find comes back without a node, because the scene can't see what the caller does with the
  // result.
  const std::vector<Case> cases = {
      {"const find", false, [](RevisionScene& f) { (void)std::as_const(f.scene).find(f.rect); }},
      {"const root and document", false,
       [](RevisionScene& f) {
         (void)std::as_const(f.scene).root();
         (void)std::as_const(f.scene).document();
         (void)std::as_const(f.scene).svg_root();
       }},
      {"parent, chain, selection, labels, const history", false,
       [](RevisionScene& f) {
         uint64_t p = 0;
         size_t i = 0;
         std::vector<const Node*> chain;
         (void)f.scene.find_parent_and_index(f.rect, p, i);
         (void)f.scene.node_chain(f.rect, chain);
         (void)f.scene.selection();
         (void)f.scene.undo_label();
         (void)f.scene.can_undo();
         (void)std::as_const(f.scene).history().cursor();
       }},
      {"begin and rollback of an empty transaction", true,
       [](RevisionScene& f) {
         // Opening and closing a transaction counts as a change here even though no edit was made.
         Transaction tx = f.scene.begin("Nothing");
         f.scene.rollback(tx);
       }},
      {"non-const find", true, [](RevisionScene& f) { (void)f.scene.find(f.rect); }},
      {"non-const find of a missing nid", true, [](RevisionScene& f) { (void)f.scene.find(999999); }},
      {"non-const root", true, [](RevisionScene& f) { (void)f.scene.root(); }},
      {"non-const document", true, [](RevisionScene& f) { (void)f.scene.document(); }},
      {"non-const svg root", true, [](RevisionScene& f) { (void)f.scene.svg_root(); }},
      {"non-const history", true, [](RevisionScene& f) { (void)f.scene.history(); }},
      {"set_selection to the same", true, [](RevisionScene& f) { f.scene.set_selection({f.rect}); }},
      {"tree_changed", true, [](RevisionScene& f) { f.scene.tree_changed(); }},
      {"undo", true, [](RevisionScene& f) { f.scene.undo(); }},
      {"clear_history", true, [](RevisionScene& f) { f.scene.clear_history(); }},
  };
  for (const Case& c : cases) {
    // A new scene for each case keeps one action's undo steps or selection from affecting the
    // next.
    RevisionScene f;
    const uint64_t before = f.scene.revision();
    c.act(f);
    EXPECT_EQ(f.scene.revision() != before, c.renews) << c.name;
  }
}

// Every edit of an open transaction renews the revision at once, so a reader
// between two edits of one transaction sees the second as a change too.
TEST(SceneRevision, EachEditOfAnOpenTransactionAndEachStepOfHistoryRenewsIt) {
  RevisionScene f;
  Scene& s = f.scene;
  std::vector<uint64_t> seen{s.revision()};
  // Runs one action and requires a revision different from the one just before it. The steps share
  // one scene, so their order matters: circle is edited before it is removed, and rect is moved to
  // other before the node batch moves it back to layer.
  auto step = [&](const char* what, const std::function<void()>& act) {
    act();
    const uint64_t now = s.revision();
    EXPECT_NE(now, seen.back()) << what;
    seen.push_back(now);
  };
  Transaction tx = s.begin("Edits");
  step("set_attr", [&] { tx.set_attr(f.circle, "fill", std::string("blue")); });
  step("set_ordered_attrs", [&] { tx.set_ordered_attrs(f.circle, {}); });
  step("insert_node", [&] {
    Node n;
    n.kind = NodeKind::Element;
    n.name = "rect";
    n.tag = tag_of("rect");
    n.tail = "/>";
    tx.insert_node(f.other, 0, std::move(n));
  });
  step("reorder_node", [&] { tx.reorder_node(f.rect, f.other, 0); });
  step("remove_node", [&] { tx.remove_node(f.circle); });
  step("attr batch", [&] {
    // The batch is destroyed inside the lambda, before step reads the revision, so work done at
    // its end is included.
    AttrBatch batch(tx);
    batch.set_attr(f.rect, "opacity", std::string("0.5"));
  });
  step("node batch", [&] {
    NodeBatch batch(tx);
    batch.reorder_node(f.rect, f.layer, 0);
  });
  step("commit", [&] { s.commit(tx); });
  // The history steps come after the commit, which gives undo something to revert and redo
  // something to repeat.
  step("undo", [&] { s.undo(); });
  step("redo", [&] { s.redo(); });
  // Reads in between do not move it.
  const uint64_t last = s.revision();
  EXPECT_EQ(s.revision(), last);
  (void)std::as_const(s).find(f.rect);
  EXPECT_EQ(s.revision(), last);
}

TEST(SceneRevision, NoTwoScenesShareOneAndAMovedSceneTakesANewOne) {
  Scene a(parse_svg(kRevisionDoc));
  Scene b(parse_svg(kRevisionDoc));
  const uint64_t ra = a.revision();
  EXPECT_NE(ra, b.revision());
  // Both sides of a move change: the new scene doesn't inherit the old revision and the source
  // doesn't keep it. A value remembered from before the move therefore matches neither.
  Scene moved(std::move(a));
  EXPECT_NE(moved.revision(), ra);
  EXPECT_NE(a.revision(), ra);
  const uint64_t rm = moved.revision();
  // Move assignment follows the same rule as move construction, although moved already had a
  // revision of its own.
  moved = std::move(b);
  EXPECT_NE(moved.revision(), rm);
}

// Node change stamps and the scene's stamp epoch: every edit renews the stamp
// of each node it reaches and nothing else's; the epoch moves exactly for
// what a stamp cannot show (structure, the transform of a node with
// children, a way into the tree for writing from outside).
TEST(SceneStamps, EditsRenewTheEditedNodesStampAndTheEpochMovesForWhatStampsCannotShow) {
  // The flags say whether the stamp of rect, the stamp of circle and the epoch should differ after
  // act; a false flag requires the value to be unchanged.
  struct Case {
    const char* name;
    bool rect_renewed;
    bool circle_renewed;
    bool epoch_moves;
    std::function<void(RevisionScene&)> act;
  };
  // Makes one committed transaction, and so one undo step, which the undo and redo checks after
  // the table rely on.
  auto edit = [](RevisionScene& f, uint64_t nid, const char* name, const char* value) {
    Transaction tx = f.scene.begin("Edit");
    tx.set_attr(nid, name, std::string(value));
    f.scene.commit(tx);
  };
  // Rollback and undo renew the stamp of the node they restore rather than bringing the old one
  // back. Replacing the attribute list of layer moves the epoch although layer has no transform,
  // while setting its fill doesn't. A non-const find renews the stamp of the node it returns and
  // moves the epoch; a non-const root moves the epoch alone.
  const std::vector<Case> cases = {
      {"const reads", false, false, false,
       [](RevisionScene& f) {
         const Scene& view = f.scene;
         (void)view.find(f.rect);
         (void)view.root();
         (void)view.svg_root();
         (void)view.history().cursor();
         std::vector<const Node*> chain;
         (void)view.node_chain(f.rect, chain);
       }},
      {"set_selection", false, false, false, [](RevisionScene& f) { f.scene.set_selection({f.circle}); }},
      {"set_attr of a leaf", true, false, false, [&](RevisionScene& f) { edit(f, f.rect, "fill", "blue"); }},
      {"set_ordered_attrs of a leaf", false, true, false,
       [](RevisionScene& f) {
         Transaction tx = f.scene.begin("Attrs");
         tx.set_ordered_attrs(f.circle, {});
         f.scene.commit(tx);
       }},
      {"attr batch on a leaf", true, false, false,
       [](RevisionScene& f) {
         Transaction tx = f.scene.begin("Batch");
         {
           // The inner scope ends the batch before its transaction is committed.
           AttrBatch batch(tx);
           batch.set_attr(f.rect, "opacity", std::string("0.5"));
         }
         f.scene.commit(tx);
       }},
      {"rollback of a leaf edit", false, true, false,
       [](RevisionScene& f) {
         Transaction tx = f.scene.begin("Gone");
         tx.set_attr(f.circle, "fill", std::string("green"));
         f.scene.rollback(tx);
       }},
      {"undo of a leaf edit", true, false, false, [](RevisionScene& f) { f.scene.undo(); }},
      {"the transform of a node with children", false, false, true,
       [&](RevisionScene& f) { edit(f, f.layer, "transform", "translate(1 2)"); }},
      {"a batched transform of a node with children", false, false, true,
       [](RevisionScene& f) {
         Transaction tx = f.scene.begin("Batch");
         {
           AttrBatch batch(tx);
           batch.set_attr(f.layer, "transform", std::string("scale(2)"));
         }
         f.scene.commit(tx);
       }},
      {"the whole attribute list of a node with children", false, false, true,
       [](RevisionScene& f) {
         Transaction tx = f.scene.begin("Attrs");
         tx.set_ordered_attrs(f.layer, {});
         f.scene.commit(tx);
       }},
      {"another attribute of a node with children", false, false, false,
       [&](RevisionScene& f) { edit(f, f.layer, "fill", "red"); }},
      {"the transform of a leaf", true, false, false,
       [&](RevisionScene& f) { edit(f, f.rect, "transform", "translate(1 2)"); }},
      {"a node put in", false, false, true,
       [](RevisionScene& f) {
         Transaction tx = f.scene.begin("Insert");
         Node n;
         n.kind = NodeKind::Element;
         n.name = "rect";
         n.tag = tag_of("rect");
         n.tail = "/>";
         tx.insert_node(f.other, 0, std::move(n));
         f.scene.commit(tx);
       }},
      {"a node moved", false, true, true,
       [](RevisionScene& f) {
         Transaction tx = f.scene.begin("Move");
         tx.reorder_node(f.circle, f.other, 0);
         f.scene.commit(tx);
       }},
      {"non-const find", false, true, true, [](RevisionScene& f) { (void)f.scene.find(f.circle); }},
      {"non-const root", false, false, true, [](RevisionScene& f) { (void)f.scene.root(); }},
      {"non-const document", false, false, true, [](RevisionScene& f) { (void)f.scene.document(); }},
      {"non-const svg root", false, false, true, [](RevisionScene& f) { (void)f.scene.svg_root(); }},
      {"non-const history", false, false, true, [](RevisionScene& f) { (void)f.scene.history(); }},
      {"tree_changed", true, true, true, [](RevisionScene& f) { f.scene.tree_changed(); }},
  };
  for (const Case& c : cases) {
    RevisionScene f;
    const Scene& view = f.scene;
    // Read through the const view: a non-const find would renew the stamp and move the epoch by
    // itself, and each case would look like a change.
    const uint64_t rect = view.find(f.rect)->stamp, circle = view.find(f.circle)->stamp;
    const uint64_t epoch = view.stamp_epoch();
    c.act(f);
    EXPECT_EQ(view.find(f.rect)->stamp != rect, c.rect_renewed) << c.name;
    EXPECT_EQ(view.find(f.circle)->stamp != circle, c.circle_renewed) << c.name;
    EXPECT_EQ(view.stamp_epoch() != epoch, c.epoch_moves) << c.name;
  }
  // Undo and redo of a group's transform move it too.
  RevisionScene f;
  edit(f, f.layer, "transform", "translate(1 2)");
  // Each step is compared with the value right before it, so undo and redo each have to move the
  // epoch themselves.
  const uint64_t after_edit = f.scene.stamp_epoch();
  f.scene.undo();
  const uint64_t after_undo = f.scene.stamp_epoch();
  EXPECT_NE(after_undo, after_edit);
  f.scene.redo();
  EXPECT_NE(f.scene.stamp_epoch(), after_undo);
  Transaction tx = f.scene.begin("Batch");
  {
    // Repeats the undo check for a transform set through a batch, which takes another path into
    // the history than a plain set_attr.
    AttrBatch batch(tx);
    batch.set_attr(f.layer, "transform", std::string("scale(3)"));
  }
  f.scene.commit(tx);
  const uint64_t after_batch = f.scene.stamp_epoch();
  f.scene.undo();
  EXPECT_NE(f.scene.stamp_epoch(), after_batch);
}

TEST(SceneStamps, EveryNodeOfAnyScenesTreeHoldsItsOwnStamp) {
  Scene a(parse_svg(kRevisionDoc));
  Scene b(parse_svg(kRevisionDoc));
  std::vector<uint64_t> stamps;
  // Pointers to const select the const root(), so walking the trees doesn't disturb what is being
  // collected.
  for (const Scene* s : {&a, &b}) {
    std::vector<const Node*> stack{&s->root()};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      stamps.push_back(n->stamp);
      // Pointers into children stay valid here because nothing edits the trees during the walk.
      for (const Node& c : n->children) stack.push_back(&c);
    }
  }
  // Zero is not a valid stamp. Each scene has six nodes, the document node included, so twelve
  // stamps are checked.
  EXPECT_EQ(std::count(stamps.begin(), stamps.end(), 0u), 0);
  std::sort(stamps.begin(), stamps.end());
  // Sorting puts equal stamps side by side, so finding no equal neighbours means that all of them
  // differ, across both scenes.
  EXPECT_EQ(std::adjacent_find(stamps.begin(), stamps.end()), stamps.end());
  EXPECT_NE(a.stamp_epoch(), b.stamp_epoch());

  // A copy of a node put into the tree, its stamp copied with it, takes a
  // stamp of its own.
  const uint64_t rect = revision_nid_of(a, "r");
  // Copied through the const find, which leaves the stamp of rect as it was.
  Node copy = *std::as_const(a).find(rect);
  // With the nid cleared, the copy doesn't claim the nid of rect; insert_node returns the one it
  // was given.
  copy.nid = 0;
  Transaction tx = a.begin("Paste");
  const uint64_t pasted = tx.insert_node(revision_nid_of(a, "other"), 0, std::move(copy));
  a.commit(tx);
  // Has to stop the test on failure, since the next line dereferences what find returns for this
  // nid.
  ASSERT_NE(pasted, 0u);
  EXPECT_NE(std::as_const(a).find(pasted)->stamp, std::as_const(a).find(rect)->stamp);
}

// The content token: a history position gives back its token, anything else
// that changes the tree takes a fresh one, and an open transaction with edits
// has none.
TEST(SceneContentState, UndoAndRedoGiveBackEachPositionsTokenAndOtherChangesANewOne) {
  RevisionScene f;
  Scene& s = f.scene;
  // The token for the position after the fixture's Fill edit, and the lowest one the undo steps
  // below return to.
  const uint64_t afterFill = s.content_state();
  ASSERT_NE(afterFill, 0u);
  // Commits one width edit and returns the token of the new position. Halfway through, the token
  // must be 0, because the tree then holds changes that belong to no history position.
  auto edit = [&](const char* value) {
    Transaction tx = s.begin("Width");
    tx.set_attr(f.rect, "width", std::string(value));
    EXPECT_EQ(s.content_state(), 0u) << "an open transaction holds edits";
    s.commit(tx);
    return s.content_state();
  };
  const uint64_t w7 = edit("7");
  const uint64_t w8 = edit("8");
  EXPECT_NE(w7, afterFill);
  EXPECT_NE(w8, w7);
  // The positions are now Fill, width 7 and width 8. Two undos and two redos walk down and up
  // again, and each stop must show the token first seen there.
  s.undo();
  EXPECT_EQ(s.content_state(), w7);
  s.undo();
  EXPECT_EQ(s.content_state(), afterFill);
  s.redo();
  EXPECT_EQ(s.content_state(), w7);
  s.redo();
  EXPECT_EQ(s.content_state(), w8);
  s.redo();  // nothing to redo
  EXPECT_EQ(s.content_state(), w8);

  // The same bytes by another road are not the same position.
  s.undo();
  // Width is 8 again, but this commit replaces the undone step, so the position is new and the old
  // one can't be reached by redo.
  const uint64_t again = edit("8");
  EXPECT_NE(again, w8);
  EXPECT_FALSE(s.can_redo());
  s.undo();
  EXPECT_EQ(s.content_state(), w7);

  // An open transaction without edits leaves it; an empty commit too.
  {
    Transaction tx = s.begin("Nothing");
    EXPECT_EQ(s.content_state(), w7);
    s.commit(tx);
    EXPECT_EQ(s.content_state(), w7);
  }
  // A rollback with nothing else changed gives back the token it began at.
  {
    Transaction tx = s.begin("Preview", true);
    tx.set_attr(f.rect, "width", std::string("9"));
    EXPECT_EQ(s.content_state(), 0u);
    s.rollback(tx);
  }
  EXPECT_EQ(s.content_state(), w7);
  // Changes outside the history: a new token for the tree and for every
  // position, since none holds what it held.
  std::vector<uint64_t> seen{afterFill, w7, w8, again};
  // Undoes to the bottom of the history while collecting a token at each position, then redoes
  // until the cursor is back where it began, so the scene is left in place for the next change.
  // Each token must be nonzero and not met before.
  auto everyPositionNew = [&](const char* what) {
    std::vector<uint64_t> now{s.content_state()};
    // The const overload is used because asking for the non-const history counts as a write.
    const uint64_t cursor = std::as_const(s).history().cursor();
    while (s.can_undo()) s.undo(), now.push_back(s.content_state());
    while (std::as_const(s).history().cursor() < cursor) s.redo();
    for (uint64_t t : now) {
      EXPECT_NE(t, 0u) << what;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0) << what;
    }
    // Added only after the check, or the tokens would be compared with themselves. The next call
    // then also rejects the ones found here.
    seen.insert(seen.end(), now.begin(), now.end());
  };
  {
    Transaction tx = s.begin("Untracked");
    tx.set_attr(f.rect, "width", std::string("10"));
    // Changes the tree without adding a history step, so the tokens already given out no longer
    // describe what undo and redo would show.
    s.commit_untracked(tx);
  }
  everyPositionNew("untracked commit");
  s.tree_changed();
  everyPositionNew("tree changed");
  {
    // Two transactions are open at once and touch different nodes. By the time the first is rolled
    // back, the second has been committed, so the tree isn't what it was when the first began and
    // its starting token can't be given back.
    Transaction open = s.begin("Preview", true);
    open.set_attr(f.rect, "width", std::string("11"));
    Transaction other = s.begin("Other");
    other.set_attr(f.circle, "r", std::string("6"));
    s.commit(other);
    s.rollback(open);
  }
  everyPositionNew("rollback after another commit");
  // Undo and redo still agree with themselves.
  const uint64_t top = s.content_state();
  // After all these renewals the new tokens must be as stable as the first ones: one step down and
  // up returns the same pair.
  s.undo();
  const uint64_t below = s.content_state();
  s.redo();
  EXPECT_EQ(s.content_state(), top);
  s.undo();
  EXPECT_EQ(s.content_state(), below);

  // Unlike the revision, which a move renews, the content token goes along with the tree it
  // describes. The scene left behind must not keep it.
  Scene moved(std::move(s));
  EXPECT_EQ(moved.content_state(), below) << "the content moves with its token";
  EXPECT_NE(s.content_state(), below);
}

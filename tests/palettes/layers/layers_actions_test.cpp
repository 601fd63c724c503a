// The Layers model's layer and object actions on a recording engine: what
// each sends, in which order, what it changes at once, and the refresh that
// always follows; the menu's queries; the drop's steps and its fallback.
#include <gtest/gtest.h>

#include "tests/palettes/layers/layers_test_util.h"

using layerstest::drain;
using layerstest::layer;
using layerstest::ModelFixture;
using layerstest::object;

namespace {

// Three layers: "Top" (current) with rows a, b, c (a top-most) in group g
// and an area-text frame f (text t), "Mid" with x, "Low" empty.
std::vector<VXMLayer> layers_actions_rows() {
  VXMLayer top = layer("Top", true);
  VXMLayerObject frame = object("f");
  // Ties the frame to its text: t gets no row of its own, yet actions on f must send both ids and
  // a selected t must count as a selected f.
  frame.pair_id = "t";
  frame.label = "Area Text";
  top.objects = {object("g", {object("a"), object("b"), object("c")}), frame};
  VXMLayer mid = layer("Mid");
  mid.objects = {object("x")};
  return {top, mid, layer("Low")};
}

}  // namespace

TEST(LayersActions, LayerActionsSendTheirOperationsThenRefresh) {
  struct Case {
    const char* what;
    std::function<void(VXMLayersVM&)> act;
    // The operations joined by commas in the order they were sent. An empty text means the action
    // sends nothing, and then no refresh is expected either.
    const char* sent;
  };
  // Methods that take a VXMDone run inside startTask; the others are called plainly, and they too
  // send nothing until drain(). Shift-targeting Top names its top-level rows g and f, not the
  // children a, b, c or the paired text t.
  const std::vector<Case> cases = {
      {"target", [](VXMLayersVM& vm) { vm.selectLayerContents("Top", false); }, "select all in layer Top"},
      {"shift-target", [](VXMLayersVM& vm) { vm.selectLayerContents("Top", true); }, "select g,f extend"},
      {"shift-target of a layer without rows", [](VXMLayersVM& vm) { vm.selectLayerContents("Low", true); }, ""},
      {"make current", [](VXMLayersVM& vm) { vm.makeCurrentLayer("Mid"); }, "current Mid"},
      {"hide", [](VXMLayersVM& vm) { vm.setLayerVisible("Mid", false); }, "layer visible Mid 0"},
      {"new layer: the engine names it", [](VXMLayersVM& vm) { vm.newLayer(); }, "create []"},
      {"duplicate", [](VXMLayersVM& vm) { vm.duplicateCurrentLayer(); }, "clone Top as Top copy"},
      {"hide all", [](VXMLayersVM& vm) { vm.setAllLayersVisible(false); },
       "layer visible Top 0,layer visible Mid 0,layer visible Low 0"},
      {"lock all", [](VXMLayersVM& vm) { vm.setAllLayersLocked(true); },
       "layer locked Top 1,layer locked Mid 1,layer locked Low 1"},
      {"delete (the palette's task)",
       [](VXMLayersVM& vm) { vm.startTask([&vm](VXMDone d) { vm.deleteLayer("Top", d); }); }, "delete Top"},
      {"move up", [](VXMLayersVM& vm) { vm.startTask([&vm](VXMDone d) { vm.moveLayer("Mid", 1, d); }); }, "move Mid 1"},
      {"merge down", [](VXMLayersVM& vm) { vm.startTask([&vm](VXMDone d) { vm.mergeDown("Top", d); }); },
       "merge down Top"},
      {"flatten", [](VXMLayersVM& vm) { vm.startTask([&vm](VXMDone d) { vm.mergeAll(d); }); }, "merge all"},
      {"reverse", [](VXMLayersVM& vm) { vm.startTask([&vm](VXMDone d) { vm.reverseLayers(d); }); }, "reverse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case, because the actions change rows at once and a layer hidden by
    // one case would otherwise carry over into the next.
    ModelFixture f;
    f.rows(layers_actions_rows());
    // Counted after the rows are loaded, so that only listings caused by the action make a
    // difference.
    const int lists = f.engine->asked("layers");
    c.act(*f.vm);
    EXPECT_EQ(f.engine->sentText(), "") << "nothing is sent before the task runs";
    drain();
    EXPECT_EQ(f.engine->sentText(), c.sent);
    // *c.sent is the first character of the text, which is zero when the text is empty. The
    // shift-target of "Low" therefore expects no further listing, and each other case expects
    // exactly one.
    EXPECT_EQ(f.engine->asked("layers"), lists + (*c.sent ? 1 : 0)) << "a refresh follows every task";
    EXPECT_EQ(f.vm->footerTarget(), FooterTarget::layer);
  }
}

TEST(LayersActions, ImmediateRowUpdatesAndWhatARefusalLeaves) {
  ModelFixture f;
  // The short entry "layer" is meant to cover "layer visible Mid 0"; the full text used further
  // down refuses just that one operation.
  f.rows(layers_actions_rows());
  // Hiding shows at once; the engine refuses, and the refresh shows it visible again.
  f.engine->failing = {"layer"};
  f.vm->setLayerVisible("Mid", false);
  // Read before drain(), so this sees the model's own update and not an answer from the engine.
  EXPECT_FALSE(f.vm->layers()[1].visible);
  EXPECT_EQ(f.vm->layers()[1].objects.size(), 1u) << "only the flag changes";
  f.defaults.set_boolean(VXMLayersVM::kShowPreviewsKey, false);
  drain();
  EXPECT_TRUE(f.vm->layers()[1].visible);

  // Hiding all: every row at once; the second refusal stops the third.
  f.engine->sent.clear();
  // Top's operation goes through, Mid's is recorded although it is refused, and Low's must never
  // be sent.
  f.engine->failing = {"layer visible Mid 0"};
  int changes = 0;
  QObject::connect(f.vm.get(), &VXMLayersVM::changed, [&] { ++changes; });
  f.vm->setAllLayersVisible(false);
  // The three changes come before drain(): each row is published on its own while the operations
  // are still waiting.
  EXPECT_EQ(changes, 3) << "one published change a row";
  EXPECT_FALSE(f.vm->anyLayerVisible());
  const int lists = f.engine->asked("layers");
  drain();
  EXPECT_EQ(f.engine->sentText(), "layer visible Top 0,layer visible Mid 0");
  // The whole batch shares one refresh, and a refusal halfway through does not cancel it. That
  // refresh is what brings rows back in line after an update that the engine did not accept.
  EXPECT_EQ(f.engine->asked("layers"), lists + 1);

  // No engine: the update stays, nothing is sent.
  f.engine->sent.clear();
  f.vm->setJs(nullptr);
  f.vm->setLayerVisible("Top", true);
  // Runs whatever was queued, so the empty record below shows that no operation reached the engine
  // that was taken away.
  drain();
  EXPECT_TRUE(f.vm->layers()[0].visible);
  EXPECT_EQ(f.engine->sentText(), "");
}

TEST(LayersActions, QueriesForTheMenu) {
  struct Case {
    const char* what;
    std::vector<VXMLayer> rows;
    // In the order of the checks below: canMergeDown, anyLayerVisible, anyLayerUnlocked,
    // anyLayerLocked.
    bool mergeDown, visible, unlocked, locked;
  };
  // Merging down needs a current layer with another one below it: A over B allows it, while B at
  // the bottom or no current layer does not. Hidden or locked layers make no difference to it, as
  // the last case shows. An empty list answers false to every query.
  const std::vector<Case> cases = {
      {"none", {}, false, false, false, false},
      {"one current layer", {layer("A", true)}, false, true, true, false},
      {"upper current", {layer("A", true), layer("B")}, true, true, true, false},
      {"bottom current", {layer("A"), layer("B", true)}, false, true, true, false},
      {"none current", {layer("A"), layer("B")}, false, true, true, false},
      {"all hidden and locked", {layer("A", true, false, true), layer("B", false, false, true)}, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f;
    f.rows(c.rows);
    EXPECT_EQ(f.vm->canMergeDown(), c.mergeDown);
    EXPECT_EQ(f.vm->anyLayerVisible(), c.visible);
    EXPECT_EQ(f.vm->anyLayerUnlocked(), c.unlocked);
    EXPECT_EQ(f.vm->anyLayerLocked(), c.locked);
  }
  ModelFixture f;
  f.rows({layer("Layer 1", true), layer("Layer 1 copy"), layer("Layer 1 copy 2")});
  // The plain "copy" counts as the first, so with "copy" and "copy 2" taken the next free name is
  // "copy 3".
  EXPECT_EQ(f.vm->copyName("Layer 1"), "Layer 1 copy 3");
  f.rows({layer("Layer 1", true), layer("Layer 1 copy")});
  f.vm->duplicateCurrentLayer();
  drain();
  EXPECT_EQ(f.engine->sentText(), "clone Layer 1 as Layer 1 copy 2");
  // Loading rows also starts an empty record of sent operations; otherwise the clone from the step
  // above would still show up in the check below.
  f.rows({layer("Layer 1")});
  f.vm->duplicateCurrentLayer();
  drain();
  EXPECT_EQ(f.engine->sentText(), "") << "no current layer, nothing at all";
}

TEST(LayersActions, ObjectActionsDeselectBeforeHidingOrLockingWhatIsSelected) {
  struct Case {
    const char* what;
    // Ids selected before the action runs. They decide whether "deselect all" has to come first.
    std::set<std::string> selected;
    std::function<void(VXMLayersVM&, const VXMLayerObject& group, const VXMLayerObject& frame)> act;
    const char* sent;
  };
  // Hiding or locking a row deselects first when the row itself, its paired text or something
  // inside it is selected. Hiding g with b selected does so; hiding g with only x selected does
  // not. Showing and unlocking leave the selection alone, even when the row is part of it.
  const std::vector<Case> cases = {
      {"hide a group whose child is selected", {"b"},
       [](VXMLayersVM& vm, const VXMLayerObject& g, const VXMLayerObject&) { vm.setObjectVisible(g, false); },
       "deselect all,elements visible g 0"},
      {"hide an unselected group", {"x"},
       [](VXMLayersVM& vm, const VXMLayerObject& g, const VXMLayerObject&) { vm.setObjectVisible(g, false); },
       "elements visible g 0"},
      {"show a selected group", {"g"},
       [](VXMLayersVM& vm, const VXMLayerObject& g, const VXMLayerObject&) { vm.setObjectVisible(g, true); },
       "elements visible g 1"},
      {"hide an area-text frame whose text is selected", {"t"},
       [](VXMLayersVM& vm, const VXMLayerObject&, const VXMLayerObject& f) { vm.setObjectVisible(f, false); },
       "deselect all,elements visible f,t 0"},
      {"lock a selected frame", {"f"},
       [](VXMLayersVM& vm, const VXMLayerObject&, const VXMLayerObject& f) { vm.setObjectLocked(f, true); },
       "deselect all,elements locked f,t 1"},
      {"unlock a selected one", {"f"},
       [](VXMLayersVM& vm, const VXMLayerObject&, const VXMLayerObject& f) { vm.setObjectLocked(f, false); },
       "elements locked f,t 0"},
      {"target", {}, [](VXMLayersVM& vm, const VXMLayerObject&, const VXMLayerObject&) { vm.selectObject("b", true); },
       "select b extend"},
      {"move up with nothing selected", {},
       [](VXMLayersVM& vm, const VXMLayerObject&, const VXMLayerObject&) { vm.moveSelection(true); }, ""},
      {"move down", {"b"}, [](VXMLayersVM& vm, const VXMLayerObject&, const VXMLayerObject&) { vm.moveSelection(false); },
       "move selection down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f;
    f.rows(layers_actions_rows());
    f.vm->setSelectedIds(c.selected);
    // Held by value, so that the arguments do not depend on the model's rows, which the action
    // changes at once.
    const VXMLayerObject group = f.vm->layers()[0].objects[0], frame = f.vm->layers()[0].objects[1];
    c.act(*f.vm, group, frame);
    drain();
    EXPECT_EQ(f.engine->sentText(), c.sent);
  }
  // A failed deselection sends nothing more.
  ModelFixture f;
  f.rows(layers_actions_rows());
  f.vm->setSelectedIds({"a"});
  f.engine->failing = {"deselect"};
  // The selected a lies inside g, so the lock starts with a deselection. Since that is refused,
  // "elements locked g 1" must not follow.
  f.vm->setObjectLocked(f.vm->layers()[0].objects[0], true);
  drain();
  EXPECT_EQ(f.engine->sentText(), "deselect all");
  f.vm->selectObject("a", false);
  // The footer turns to objects as soon as the call returns, without waiting for the queue to run.
  EXPECT_EQ(f.vm->footerTarget(), FooterTarget::object);
}

TEST(LayersActions, HidingARowMarksItAndItsDescendantsAtOnce) {
  ModelFixture f;
  std::vector<VXMLayer> rows = layers_actions_rows();
  rows[0].objects[0].children[1].visible = false;  // b hides itself
  rows[0].objects[0].children[1].children = {object("b1")};
  rows[0].objects[0].children[1].isGroup = true;
  f.rows(rows);
  f.engine->failing = {"elements"};  // only the immediate update is looked at
  const VXMLayerObject group = f.vm->layers()[0].objects[0];
  f.vm->setObjectVisible(group, false);
  const VXMLayerObject& g = f.vm->layers()[0].objects[0];
  EXPECT_FALSE(g.visible);
  // The mark goes on b as well, although b is hidden by itself: parent_hidden records what comes
  // from above, whatever the row's own flag says.
  for (const VXMLayerObject& child : g.children) EXPECT_TRUE(child.parent_hidden) << child.id;
  EXPECT_TRUE(g.children[1].children[0].parent_hidden);
  f.vm->setObjectVisible(g, true);
  // Taken again from the model, so that the checks read the rows as they stand after the second
  // update.
  const VXMLayerObject& shown = f.vm->layers()[0].objects[0];
  EXPECT_FALSE(shown.children[0].parent_hidden);
  // b stays hidden by its own flag, but nothing above it hides it any more. Its child b1 keeps the
  // mark because of b.
  EXPECT_FALSE(shown.children[1].parent_hidden);
  EXPECT_TRUE(shown.children[1].children[0].parent_hidden) << "below a descendant that hides itself";
  drain();

  // In a hidden layer the update counts the layer as a hidden parent; the refresh does not.
  ModelFixture h;
  std::vector<VXMLayer> hidden = layers_actions_rows();
  hidden[1].visible = false;
  hidden[1].objects.push_back(object("y"));
  h.rows(hidden);
  h.defaults.set_boolean(VXMLayersVM::kShowPreviewsKey, false);
  // Hiding x also marks its untouched sibling y, so the immediate update works out the marks for
  // the layer's rows and not just for the row that was clicked.
  h.vm->setObjectVisible(h.vm->layers()[1].objects[0], false);
  EXPECT_TRUE(h.vm->layers()[1].objects[1].parent_hidden);
  drain();
  EXPECT_FALSE(h.vm->layers()[1].objects[1].parent_hidden);
}

TEST(LayersActions, DropsRestackAmongSiblingsOnly) {
  ModelFixture f;
  f.rows(layers_actions_rows());
  // True means that the dragged row moves up to its target, false that it moves down, and no value
  // that the two are not siblings, as with a in Top and x in Mid.
  EXPECT_EQ(f.vm->dropIsAbove("c", "a"), true);
  EXPECT_EQ(f.vm->dropIsAbove("a", "c"), false);
  EXPECT_EQ(f.vm->dropIsAbove("a", "x"), std::nullopt);
  struct Case {
    const char* dragged;
    const char* onto;
    bool can;
    const char* sent;
  };
  // The step count is the distance between the two places in the sibling list, top-most first. In
  // a, b, c the row c is at 2 and a at 0, so dropping c onto a sends "Up 2"; the other way round
  // it is "Down 2". The dragged row is selected afterwards.
  const std::vector<Case> cases = {
      {"c", "a", true, "reorder c Up 2,select c"},
      {"a", "c", true, "reorder a Down 2,select a"},
      {"b", "a", true, "reorder b Up 1,select b"},
      {"g", "f", true, "reorder g Down 1,select g"},
      {"a", "x", false, ""},  // another layer
      {"a", "f", false, ""},  // another group
      {"a", "a", false, ""},
      {"", "a", false, ""},
      {"hello, world", "a", false, ""},  // text dragged from elsewhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " onto " + c.onto);
    // One fixture serves all cases: the recorded reorders do not change the rows it lists, so each
    // drop starts again from a, b, c.
    f.engine->sent.clear();
    const int lists = f.engine->asked("layers");
    EXPECT_EQ(f.vm->canDrop(c.dragged, c.onto), c.can);
    f.vm->drop(c.dragged, c.onto);
    drain();
    EXPECT_EQ(f.engine->sentText(), c.sent);
    EXPECT_EQ(f.engine->asked("layers"), lists + (c.can ? 1 : 0));
  }
  // The element-id reorder does not move it (or fails): the selection is
  // reordered between two selections of the dragged row.
  for (const bool fails : {false, true}) {
    // The failing pass must come second, because its entry in failing stays set on the shared
    // fixture.
    SCOPED_TRACE(fails ? "failed" : "answered false");
    f.engine->sent.clear();
    f.engine->reorder_moves = false;
    if (fails) f.engine->failing = {"reorder"};
    f.vm->drop("c", "a");
    drain();
    EXPECT_EQ(f.engine->sentText(), "reorder c Up 2,select c,reorder selection Up 2,select c");
  }
  // Gives the whole list that holds both ids, at whatever depth it lies: here the children of g,
  // not the outer list of g and f.
  EXPECT_EQ(VXMLayersVM::siblingIds("b", "c", f.vm->layers()[0].objects), (std::vector<std::string>{"a", "b", "c"}));
}

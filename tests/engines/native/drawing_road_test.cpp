// The drawing engine on a real drawing model, driven only through
// VXMEditorEngine: hide, lock, show all, unlock all, guides and paste in
// front or back change the drawing, and the controller receives the undo
// cursor, the edited mark, the decoded panel and the paint summary; an empty
// selection, a refusal or no drawing change nothing and run no sync step.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engines/engine_test_util.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

using namespace enginetest;

namespace {

// Reads the whole file in binary, so its bytes reach the engine unaltered. A file that cannot be
// opened gives an empty string, not an error, and the drawing is then refused as in the last test.
std::string fixture(const std::string& name) {
  std::ifstream f(std::string(VXM_FIXTURES_DIR) + "/engines/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Searches depth first in document order, testing a node before its children, so with a repeated
// id the first one wins. The pointer leads into the tree it was given and is null when no element
// matches.
const svgscene::Node* find_id(const svgscene::Node& n, const std::string& id) {
  if (n.is_element() && n.attr("id") == id) return &n;
  for (const svgscene::Node& c : n.children)
    if (const svgscene::Node* hit = find_id(c, id)) return hit;
  return nullptr;
}

// A real drawing booted into a real engine, with a recording controller.
struct RealRoad {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMMemoryPasteboard> board = std::make_shared<VXMMemoryPasteboard>();
  // Bound to the engine's own model, so the engine must be declared first: members are initialised
  // in declaration order, and the reference is valid only while the engine lives.
  VXMSkiaModel& model;

  explicit RealRoad(const std::string& text) : model(*engine->skia_model()) {
    engine->gui_delegatex_store = controller;
    engine->pasteboard = board;
    engine->bootMaster(text);
  }
  std::string nid(const std::string& id) { return model.masterNidsForElementIds({id}).at(0); }
  // Turns each id into a nid and the nids into the scene's node ids, then sets the selection on
  // the scene itself. No engine command takes part, so selecting adds nothing to the undo cursors
  // and sync steps that the tests count.
  void select(const std::vector<std::string>& ids) {
    VXMStrings nids;
    for (const std::string& id : ids) nids.push_back(nid(id));
    model.masterScene()->set_selection(model.masterNodeIdsForNids(nids));
  }
  // Looks the node up in the current tree on each call, so a check after a command sees the state
  // after it. The tests use the result without a null check, so the id has to exist.
  const svgscene::Node* element(const std::string& id) { return find_id(model.masterScene()->root(), id); }
  VXMEditorEngine& api() { return *engine; }
};

}  // namespace

TEST(DrawingRoad, HideShowLockUnlockThroughTheInterface) {
  RealRoad road(fixture("drawing.svg"));
  road.controller->ready = true;

  road.select({"r1"});
  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_hide_selection_a(d); }));
  EXPECT_EQ(road.element("r1")->attr("visibility"), "hidden");
  EXPECT_EQ(road.model.undoLabel(), "Hide");
  EXPECT_EQ(road.controller->undo_pointers, std::vector<int64_t>{1});
  EXPECT_EQ(road.controller->edited_marks, 1);
  ASSERT_EQ(road.controller->panels.size(), 1u);
  ASSERT_TRUE(road.controller->panels[0]);
  EXPECT_FALSE(road.controller->panels[0]->has_selection) << "hiding empties the selection";

  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_show_all_a(d); }));
  // Show All takes the attribute away rather than writing a visible value; Unlock All treats
  // pointer-events the same way.
  EXPECT_FALSE(road.element("r1")->has_attr("visibility"));
  EXPECT_EQ(road.model.undoLabel(), "Show All");

  road.select({"r2"});
  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_lock_selection_a(d); }));
  EXPECT_EQ(road.element("r2")->attr("pointer-events"), "none");
  EXPECT_EQ(road.model.undoLabel(), "Lock");
  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_unlock_all_a(d); }));
  EXPECT_FALSE(road.element("r2")->has_attr("pointer-events"));
  EXPECT_EQ(road.model.undoLabel(), "Unlock All");
  // Four commands give the cursors 1 to 4: showing and unlocking are undoable steps of their own,
  // and the two selections add none.
  EXPECT_EQ(road.controller->undo_pointers, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(road.controller->edited_marks, 4);
}

TEST(DrawingRoad, GuidesFromTheSelectionAndCleared) {
  RealRoad road(fixture("drawing.svg"));
  road.select({"r1"});
  const int64_t made = answer_of<int64_t>([&](auto d) { road.api().js_make_guides_a(d); });
  EXPECT_GE(made, 1);
  EXPECT_EQ(road.controller->sync_steps(), 1);
  // Making guides leaves nothing selected: the panel says so, and no paint summary goes out.
  ASSERT_TRUE(road.controller->panels.back());
  EXPECT_FALSE(road.controller->panels.back()->has_selection);
  EXPECT_TRUE(road.controller->paint_summaries.empty());

  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_clear_guides_a(d); }));
  EXPECT_EQ(road.controller->sync_steps(), 2);
  // A refusal still calls back, so completed() is true here as well; only the unchanged sync count
  // tells the two clears apart.
  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_clear_guides_a(d); }));
  EXPECT_EQ(road.controller->sync_steps(), 2) << "no guides left: a refusal, no sync step";
}

TEST(DrawingRoad, PasteInFrontAndBackOfTheLastSelected) {
  RealRoad road(fixture("drawing.svg"));
  road.select({"r1"});
  std::optional<std::string> copied = road.model.masterCopySelectionSVG({road.nid("r1")});
  ASSERT_TRUE(copied);
  writeSVGToPasteboard(*road.board, *copied, std::nullopt);

  // Lists the ids of layer1's element children in document order, which in SVG is paint order: a
  // later index is drawn above an earlier one. The title is left out because it is not drawn.
  auto order = [&]() {
    std::vector<std::string> ids;
    for (const svgscene::Node& c : road.element("layer1")->children)
      if (c.is_element() && svgscene::local_name(c.name) != "title") ids.push_back(c.attr("id"));
    return ids;
  };
  road.select({"r2"});
  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_paste_in_a("front", d); }));
  EXPECT_EQ(road.model.undoLabel(), "Paste in Front");
  std::vector<std::string> ids = order();
  ASSERT_EQ(ids.size(), 4u);
  // From three shapes, r2 keeps index 1 and the copy takes index 2, which moves e1 to 3. The paste
  // in back then puts a second copy at index 3, and e1 ends at 4.
  EXPECT_EQ(ids[1], "r2");
  EXPECT_NE(ids[2], "e1") << "the copy sits just above r2";
  // The pasted element is the selection the panels received, with its paint.
  EXPECT_TRUE(road.controller->panels.back()->has_selection);
  EXPECT_EQ(road.controller->paint_summaries.back().first, "#ff0000");

  road.select({"e1"});
  ASSERT_TRUE(completed([&](VXMDone d) { road.api().js_paste_in_a("back", d); }));
  EXPECT_EQ(road.model.undoLabel(), "Paste in Back");
  ids = order();
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids[4], "e1");
  EXPECT_NE(ids[3], "r2") << "the second copy sits just below e1";
  EXPECT_EQ(road.controller->sync_steps(), 2);
}

TEST(DrawingRoad, EmptySelectionRefusalAndNoDrawingChangeNothing) {
  RealRoad road(fixture("drawing.svg"));
  const std::string before = *road.model.serializeMaster();
  road.select({});
  for (auto call : std::vector<std::function<void(VXMDone)>>{
           [&](VXMDone d) { road.api().js_hide_selection_a(d); },
           [&](VXMDone d) { road.api().js_lock_selection_a(d); },
           [&](VXMDone d) { road.api().js_show_all_a(d); },    // nothing hidden: refused
           [&](VXMDone d) { road.api().js_unlock_all_a(d); },  // nothing locked: refused
           [&](VXMDone d) { road.api().js_paste_in_a("front", d); }}) {
    EXPECT_TRUE(completed(call));
  }
  EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.api().js_make_guides_a(d); }), 0);
  // Comparing the saved text catches a change that left no undo step behind, which the cursor
  // check alone would miss.
  EXPECT_EQ(*road.model.serializeMaster(), before);
  EXPECT_EQ(road.model.undoCursor(), 0);
  EXPECT_EQ(road.controller->sync_steps(), 0);

  RealRoad empty("");  // the model refuses the text: no drawing, nothing to recover from
  EXPECT_FALSE(empty.model.hasMaster());
  EXPECT_TRUE(completed([&](VXMDone d) { empty.api().js_show_all_a(d); }));
  EXPECT_EQ(empty.controller->sync_steps(), 0);
}

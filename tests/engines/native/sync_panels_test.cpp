// The sync step hands the controller a panel record decoded only where the
// selection's elements changed: after random commands, undo, redo, direct
// tree edits and selection changes, the record is the one the whole
// description of a fresh writer gives, and what did not change is shared
// with the record before. A step over a drawing that did not change at all
// sends what the step before sent without reading it, and always what the
// full road would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engines/drawing_test_util.h"
#include "scene/paint/panel_json.h"

using namespace enginetest;

namespace {

const char* const kSyncPanelsDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\"><g id=\"layer1\"><title>Shapes</title>"
    "<rect id=\"a\" x=\"4\" y=\"6\" width=\"40\" height=\"30\" rx=\"3\" fill=\"#ffcc00\" stroke=\"#000\"/>"
    "<g id=\"grp\" transform=\"rotate(10) translate(20 0)\"><circle id=\"b\" cx=\"90\" cy=\"40\" r=\"12\"/>"
    "<polygon id=\"c\" points=\"0,0 40,5 20,30\" stroke=\"teal\" stroke-width=\"2\" stroke-linejoin=\"round\"/></g>"
    "<ellipse id=\"d\" cx=\"200\" cy=\"90\" rx=\"30\" ry=\"9\" style=\"opacity:0.4\"/>"
    "<path id=\"e\" d=\"M10 200 C40 150 80 250 120 200\" stroke=\"purple\" fill=\"none\"/>"
    "<text id=\"t\" x=\"20\" y=\"300\" font-size=\"18\">Title</text>"
    "<text id=\"u\" x=\"20\" y=\"340\" font-size=\"11\" fill=\"#333\">Body <tspan fill=\"red\">run</tspan></text>"
    "</g></svg>";

// The record a full, uncached description of the selection decodes to.
std::shared_ptr<const SVGSelectedPanel> sync_panels_fresh(Drawing& d) {
  std::shared_ptr<svgscene::Scene> scene = d.model.masterScene();
  const std::vector<uint64_t> ids = d.model.masterNodeIdsForNids(d.model.masterSelectionNids());
  return SVGSelectedPanel::fromJSONText(svgscene::selected_panel_json(*scene, ids, false));
}

}  // namespace

TEST(SyncPanels, RecordAfterRandomStepsEqualsTheWholeDescriptions) {
  size_t shared_elements = 0, same_records = 0;
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    Drawing d(kSyncPanelsDrawing);
    const std::vector<std::string> ids = {"a", "grp", "b", "c", "d", "e", "t", "u"};
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    std::shared_ptr<const SVGSelectedPanel> before;
    for (int step = 0; step < 80; ++step) {
      const VXMStrings all = d.model.masterNidsForElementIds(ids);
      VXMStrings some;
      for (size_t k = 1 + pick(3); k > 0; --k) some.push_back(all[pick(all.size())]);
      switch (pick(10)) {
        case 0: d.model.masterSetColor(some, std::string(pick(2) ? "fill" : "stroke"), "#00ff" + std::to_string(10 + pick(80))); break;
        case 1: d.model.masterMoveSelection(some, double(pick(20)) - 10, double(pick(9)), false, std::string("Move")); break;
        case 2: d.model.masterSetOpacity(some, double(pick(101))); break;
        case 3: d.model.masterMoveSelection(d.model.masterNidsForElementIds({"grp"}), 3, -2, false, std::string("Move")); break;
        case 4: {
          // A direct edit outside any transaction, as the model's own id and nid writes are.
          svgscene::Node* n = d.model.masterScene()->find(d.model.masterNodeIdsForNids({some.front()}).front());
          n->put_attr("stroke-linecap", pick(2) ? "round" : "square");
          break;
        }
        case 5: d.model.undo(); break;
        case 6: d.model.redo(); break;
        default: break;  // the selection alone changes, or nothing
      }
      if (pick(3) == 0) {
        VXMStrings selection;
        for (size_t k = 1 + pick(7); k > 0; --k) selection.push_back(all[pick(all.size())]);
        d.selectNids(selection);
      }
      d.engine->syncAfterEdit("commit");
      ASSERT_FALSE(d.controller->panels.empty());
      const std::shared_ptr<const SVGSelectedPanel> got = d.controller->panels.back();
      const std::shared_ptr<const SVGSelectedPanel> want = sync_panels_fresh(d);
      ASSERT_EQ(got == nullptr, want == nullptr) << "step " << step;
      if (!got) continue;
      ASSERT_EQ(*got, *want) << "step " << step;
      if (got == before) ++same_records;
      if (before && before != got)
        for (const SVGElement& e : got->svgMultiElements)
          for (const SVGElement& o : before->svgMultiElements)
            if (e.attributes && e.attributes == o.attributes) ++shared_elements;
      before = got;
    }
  }
  // The road really kept what did not change.
  EXPECT_GT(same_records, 0u);
  EXPECT_GT(shared_elements, 0u);
}

TEST(SyncPanels, OneChangedElementOfManyIsTheOnlyOneDecodedAgain) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\"><g><title>L</title>";
  for (int i = 0; i < 40; ++i)
    text += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i) + "\" width=\"5\" height=\"5\"/>";
  Drawing d(text + "</g></svg>");
  std::vector<std::string> ids;
  for (int i = 0; i < 40; ++i) ids.push_back("r" + std::to_string(i));
  d.select(ids);
  d.engine->syncAfterEdit("commit");
  d.engine->syncAfterEdit("commit");
  ASSERT_EQ(d.controller->panels.size(), 2u);
  EXPECT_EQ(d.controller->panels[0], d.controller->panels[1]);  // nothing changed: the same record
  ASSERT_TRUE(d.model.masterSetColor({d.nid("r7")}, std::string("fill"), "#123456"));
  d.select(ids);
  d.engine->syncAfterEdit("commit");
  const auto& was = d.controller->panels[1]->svgMultiElements;
  const auto& now = d.controller->panels[2]->svgMultiElements;
  ASSERT_EQ(now.size(), 40u);
  for (size_t i = 0; i < now.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(now[i].attributes == was[i].attributes, i != 7);
  }
  ASSERT_TRUE(now[7].attributes && now[7].attributes->fill);
  EXPECT_EQ(*now[7].attributes->fill, "#123456");
  EXPECT_EQ(*d.controller->panels[2], *sync_panels_fresh(d));
}

// The listed elements of a record are read only when asked for, so a
// record kept while the drawing goes on changing must still read to the
// description of its own step: an element changed after the record was
// made, moved, undone, redone, or a selection changed before its elements
// are first read. The ids and tags answered unread are the read ones.
TEST(SyncPanels, ElementsReadLateGiveTheDescriptionOfTheirOwnStep) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\"><g><title>L</title>";
  for (int i = 0; i < 12; ++i)
    text += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i * 10) +
            "\" width=\"5\" height=\"5\" fill=\"#00000" + std::to_string(i % 10) + "\"/>";
  Drawing d(text + "<circle id=\"c\" cx=\"50\" cy=\"60\" r=\"7\"/></g></svg>");
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back("r" + std::to_string(i));
  d.select(ids);
  // Each step's record beside the text the model's whole description gave then.
  std::vector<std::pair<std::shared_ptr<const SVGSelectedPanel>, std::string>> steps;
  // The commands select what they changed: every step describes ids.
  auto step = [&] {
    d.select(ids);
    d.engine->syncAfterEdit("commit");
    std::shared_ptr<svgscene::Scene> scene = d.model.masterScene();
    const std::vector<uint64_t> nids = d.model.masterNodeIdsForNids(d.model.masterSelectionNids());
    steps.emplace_back(d.controller->panels.back(), svgscene::selected_panel_json(std::as_const(*scene), nids, false));
  };
  step();
  ASSERT_TRUE(d.model.masterSetColor({d.nid("r3")}, std::string("fill"), "#123456"));
  step();
  ASSERT_FALSE(d.model.masterMoveSelection(d.model.masterNidsForElementIds(ids), 7, -2, false, std::string("Move")).empty());
  step();
  ASSERT_TRUE(d.model.undo());
  step();
  ASSERT_TRUE(d.model.redo());
  step();
  // A second move: boxes none of the steps before held.
  ASSERT_FALSE(d.model.masterMoveSelection(d.model.masterNidsForElementIds(ids), -4, 9, false, std::string("Move")).empty());
  step();
  ids.push_back("c");
  ids.erase(ids.begin() + 5);
  step();
  ASSERT_TRUE(d.model.masterSetColor({d.nid("c")}, std::string("fill"), "#abcdef"));
  step();
  // Nothing was read yet: the steps handed their records over unread.
  for (const auto& [panel, whole] : steps) {
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->svgMultiElements.readCount(), 0u);
  }
  // Read last step first, so that a record reading what the drawing holds
  // now, not what it held at its step, would show.
  std::vector<std::shared_ptr<const SVGSelectedPanel>> wanted(steps.size());
  for (size_t k = steps.size(); k-- > 0;) {
    SCOPED_TRACE(k);
    const auto& [panel, whole] = steps[k];
    wanted[k] = SVGSelectedPanel::fromJSONText(whole);
    ASSERT_TRUE(wanted[k]);
    const SVGElementList& got = panel->svgMultiElements;
    ASSERT_EQ(got.size(), 12u);
    ASSERT_EQ(got.size(), wanted[k]->svgMultiElements.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const SVGElement& w = wanted[k]->svgMultiElements[i];
      const std::string* id = got.idAt(i);
      ASSERT_TRUE(id && w.attributes && w.attributes->id);
      EXPECT_EQ(*id, *w.attributes->id);
      ASSERT_TRUE(got.tagAt(i));
      EXPECT_EQ(std::optional<std::string>(*got.tagAt(i)), w.tag);
    }
  }
  for (const auto& [panel, whole] : steps) EXPECT_EQ(panel->svgMultiElements.readCount(), 0u);  // ids and tags unread
  for (size_t k = steps.size(); k-- > 0;) {
    SCOPED_TRACE(k);
    EXPECT_EQ(*steps[k].first, *wanted[k]);
  }
  // The colour and the move show in their own steps only.
  auto fill_of = [&](size_t k, size_t i) { return steps[k].first->svgMultiElements[i].attributes->fill.value_or(""); };
  auto box_of = [&](size_t k, size_t i) {
    const std::optional<VXMPanelRect> box = steps[k].first->svgMultiElements[i].attributes->frame_attr;
    EXPECT_TRUE(box) << k;
    return box ? box->x : -1.0;
  };
  EXPECT_EQ(fill_of(0, 3), "#000003");
  EXPECT_EQ(fill_of(1, 3), "#123456");
  EXPECT_EQ(box_of(2, 0) - box_of(1, 0), 7);
  EXPECT_EQ(box_of(3, 0), box_of(1, 0));
  EXPECT_EQ(box_of(4, 0), box_of(2, 0));
  EXPECT_EQ(box_of(5, 0) - box_of(4, 0), -4);
  EXPECT_EQ(steps[6].first->svgMultiElements[11].attributes->fill, std::nullopt);
  EXPECT_EQ(fill_of(7, 11), "#abcdef");
}

namespace {

// The drawing above with an area text, whose frame and text stand for each
// other as paint targets depending on the paint family.
const std::string kSyncMemoDrawing =
    std::string(kSyncPanelsDrawing).replace(std::string(kSyncPanelsDrawing).rfind("</g>"), 4,
                                            "<rect id=\"f\" x=\"300\" y=\"20\" width=\"100\" height=\"40\" "
                                            "fill=\"none\" stroke=\"#999\" data-vxm-area-text=\"#at\"/>"
                                            "<text id=\"at\" x=\"300\" y=\"36\" font-size=\"12\" fill=\"#222\" "
                                            "data-vxm-area=\"100 40\" data-vxm-area-shape=\"#f\">Area</text></g>");

// What the controller received in its calls of one sync step.
struct SyncPanelsReceipt {
  int64_t undo_pointer = -1;
  int refreshes = 0, marks = 0;
  std::shared_ptr<const SVGSelectedPanel> panel;
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> paint;
  bool operator==(const SyncPanelsReceipt&) const = default;
};

SyncPanelsReceipt sync_panels_step(Drawing& d) {
  RecordingController& c = *d.controller;
  const size_t pointers = c.undo_pointers.size(), panels = c.panels.size(), paints = c.paint_summaries.size();
  const int refreshes = c.palette_refreshes, marks = c.edited_marks;
  d.engine->syncAfterEdit("commit");
  SyncPanelsReceipt r;
  EXPECT_EQ(c.undo_pointers.size(), pointers + 1);
  EXPECT_EQ(c.panels.size(), panels + 1);
  EXPECT_LE(c.paint_summaries.size(), paints + 1);
  if (c.undo_pointers.size() > pointers) r.undo_pointer = c.undo_pointers.back();
  if (c.panels.size() > panels) r.panel = c.panels.back();
  if (c.paint_summaries.size() > paints) r.paint = c.paint_summaries.back();
  r.refreshes = c.palette_refreshes - refreshes;
  r.marks = c.edited_marks - marks;
  return r;
}

// The panel record and paint summary a new engine over the drawing's
// current text sends for the same selection and paint family: nothing of
// the engine's or the model's memory of earlier steps takes part.
SyncPanelsReceipt sync_panels_afresh(Drawing& d) {
  const std::shared_ptr<svgscene::Scene> scene = d.model.masterScene();
  VXMStrings texts;
  for (uint64_t nid : std::as_const(*scene).selection())
    if (const svgscene::Node* n = std::as_const(*scene).find(nid); n && !n->attr("data-vxm-nid").empty())
      texts.push_back(n->attr("data-vxm-nid"));
  Drawing fresh(d.model.serializeMaster().value_or(""));
  fresh.selectNids(texts);
  fresh.engine->gpu_paint_family = d.engine->gpu_paint_family;
  return sync_panels_step(fresh);
}

}  // namespace

// A step that finds the drawing unchanged sends what it sent before without
// reading the drawing; whatever changed it in between (commands, undo, redo,
// previews, direct tree writes, selections, numbering) makes the step read
// it again. Every step is checked against a step of the full road right
// after it: the same calls, the same record (by pointer), the same paint.
TEST(SyncPanels, AStepOverAnUnchangedDrawingSendsWhatTheFullRoadSends) {
  uint64_t from_memo = 0, full_after_change = 0;
  for (uint32_t seed = 11; seed <= 15; ++seed) {
    SCOPED_TRACE(seed);
    Drawing d(kSyncMemoDrawing);
    const std::vector<std::string> ids = {"a", "grp", "b", "c", "d", "e", "t", "u", "f", "at"};
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    const VXMStrings all = d.model.masterNidsForElementIds(ids);
    for (int step = 0; step < 120; ++step) {
      VXMStrings some;
      for (size_t k = 1 + pick(3); k > 0; --k) some.push_back(all[pick(all.size())]);
      const uint64_t some_id = d.model.masterNodeIdsForNids({some.front()}).front();
      const int action = int(pick(20));
      switch (action) {
        case 0: d.model.masterSetColor(some, std::string(pick(2) ? "fill" : "stroke"), "#0a0b" + std::to_string(10 + pick(80))); break;
        case 1: d.model.masterMoveSelection(some, double(pick(20)) - 10, double(pick(9)), false, std::string("Move")); break;
        case 2: d.model.masterSetOpacity(some, double(pick(101))); break;
        case 3: d.model.masterMoveSelection(d.model.masterNidsForElementIds({"grp"}), 3, -2, false, std::string("Move")); break;
        case 4: d.model.masterScene()->find(some_id)->put_attr("stroke-linecap", pick(2) ? "round" : "square"); break;
        case 5: {
          // A direct write reached from the root, as numbering and id writes are.
          auto* n = const_cast<svgscene::Node*>(find_element_id(d.model.masterScene()->root(), ids[pick(ids.size())]));
          n->put_attr("fill", pick(2) ? "#102030" : "#405060");
          break;
        }
        case 6: d.model.undo(); break;
        case 7: d.model.redo(); break;
        case 8: d.model.masterMovePreview(some, 5, 7); break;
        case 9: d.model.masterTransformClearPreview(); break;
        case 10: d.model.masterSetColorPreview(some, std::string("fill"), std::string("#00ee00")); break;
        case 11: d.model.masterClearColorPreview(); break;
        case 12: {
          VXMStrings selection;
          for (size_t k = 1 + pick(7); k > 0; --k) selection.push_back(all[pick(all.size())]);
          d.selectNids(selection);
          break;
        }
        case 13: d.engine->gpu_paint_family = pick(2) ? "text" : "shape"; break;
        case 14: d.engine->publishSelection(some); break;
        case 15: {
          // The colour palette's republish of the selection, from the memo
          // when it holds, then the same through the full road.
          RecordingController& c = *d.controller;
          d.engine->js_sync_selection_color_a(nullptr);
          const std::shared_ptr<const SVGSelectedPanel> panel = c.panels.back();
          const auto paint = c.paint_summaries.empty() ? std::nullopt : std::optional(c.paint_summaries.back());
          d.engine->publishSelection(d.model.masterSelectionNids());
          ASSERT_EQ(c.panels.back(), panel) << "step " << step;
          ASSERT_EQ(c.paint_summaries.empty() ? std::nullopt : std::optional(c.paint_summaries.back()), paint);
          break;
        }
        default: break;  // nothing: the next step may answer from the memo
      }
      const uint64_t memo_before = d.engine->syncStepsFromMemo();
      const SyncPanelsReceipt got = sync_panels_step(d);
      const bool answered_from_memo = d.engine->syncStepsFromMemo() > memo_before;
      if (answered_from_memo) ++from_memo;
      else if (action < 16) ++full_after_change;
      d.engine->forgetSyncMemo();
      const SyncPanelsReceipt full = sync_panels_step(d);
      ASSERT_EQ(got, full) << "step " << step << " action " << action << (answered_from_memo ? " (memo)" : "");
      ASSERT_TRUE(got.panel);
      ASSERT_EQ(*got.panel, *sync_panels_fresh(d)) << "step " << step;
      const SyncPanelsReceipt afresh = sync_panels_afresh(d);
      ASSERT_TRUE(afresh.panel);
      ASSERT_EQ(*got.panel, *afresh.panel) << "step " << step;
      ASSERT_EQ(got.paint, afresh.paint) << "step " << step;
    }
  }
  EXPECT_GT(from_memo, 100u);
  EXPECT_GT(full_after_change, 200u);
}

// The memo trusts the revision and the description the elements' change
// stamps: a write through a node reference taken before the last step (a
// reference outliving the call that handed it out, which nothing may keep)
// moves neither, and the comparison with the uncached description above is
// what shows it. Any way into the scene for writing taken afterwards makes
// the full road read the element again.
TEST(SyncPanels, AWriteThatMovesNoStampIsWhatTheComparisonCatches) {
  Drawing d(kSyncPanelsDrawing);
  d.select({"a", "b"});
  svgscene::Node* held = d.model.masterScene()->find(d.model.masterNodeIdsForNids({d.nid("a")}).front());
  sync_panels_step(d);
  held->put_attr("opacity", "0.25");  // no way into the scene after the step's reads
  const SyncPanelsReceipt stale = sync_panels_step(d);
  EXPECT_EQ(d.engine->syncStepsFromMemo(), 1u);
  d.engine->forgetSyncMemo();
  const SyncPanelsReceipt stamped = sync_panels_step(d);
  ASSERT_TRUE(stale.panel && stamped.panel);
  EXPECT_EQ(*stamped.panel, *stale.panel);
  EXPECT_NE(*stale.panel, *sync_panels_fresh(d));
  (void)d.model.masterScene()->root();
  const SyncPanelsReceipt full = sync_panels_step(d);
  ASSERT_TRUE(full.panel);
  EXPECT_EQ(*full.panel, *sync_panels_fresh(d));
}

// A selection long enough for the model to hand out the same list again is
// logged once per change of its texts, never for a step that reads the same
// texts, and the engine keeps the texts it logged last.
TEST(SyncPanels, ALongSelectionIsLoggedOncePerChangeOfItsTexts) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\">";
  std::vector<std::string> ids;
  for (int i = 0; i < 80; ++i) {
    ids.push_back("r" + std::to_string(i));
    text += "<rect id=\"" + ids.back() + "\" width=\"5\" height=\"5\"/>";
  }
  Drawing d(text + "</g></svg>");
  const VXMStrings all = d.model.masterNidsForElementIds(ids);
  ASSERT_EQ(all.size(), 80u);
  const DebugLogMark mark = debug_log_mark();
  auto step = [&](const char* name, const std::function<void()>& change, int eighty, int seventy_nine) {
    SCOPED_TRACE(name);
    change();
    d.engine->syncAfterEdit("commit");
    EXPECT_EQ(debug_lines_after(mark, "select", "80 elements"), eighty);
    EXPECT_EQ(debug_lines_after(mark, "select", "79 elements"), seventy_nine);
    EXPECT_EQ(d.engine->lastLoggedSelectionNids, d.model.masterSelectionNids());
  };
  step("selected", [&] { d.selectNids(all); }, 1, 0);
  step("recoloured", [&] { d.model.masterSetColor(all, std::string("fill"), "#123456"); }, 1, 0);
  step("one less", [&] { d.selectNids({all.begin() + 1, all.end()}); }, 1, 1);
  step("all again", [&] { d.selectNids(all); }, 2, 1);
  step("a text rewritten", [&] {
    std::shared_ptr<svgscene::Scene> scene = d.model.masterScene();
    svgscene::Transaction tx = scene->begin("retext");
    tx.set_attr(d.model.masterNodeIdsForNids({all[4]}).front(), "data-vxm-nid", "90001");
    scene->commit(tx);
  }, 3, 1);
  step("undone", [&] { d.model.undo(); }, 4, 1);
}

// The sync step hands the controller a panel record decoded only where the
// selection's elements changed: after random commands, undo, redo, direct
// tree edits and selection changes, the record is the one the whole
// description of a fresh writer gives, and what did not change is shared
// with the record before.
#include <gtest/gtest.h>

#include <random>

#include "engines/drawing_test_util.h"
#include "scene/paint/panel_json.h"

using namespace enginetest;

namespace {

const char* const kSyncPanelsDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
    "<g id=\"layer1\"><title>Layer 1</title>"
    "<rect id=\"a\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"red\" stroke=\"black\"/>"
    "<g id=\"grp\" transform=\"translate(5 5)\"><circle id=\"b\" cx=\"50\" cy=\"50\" r=\"8\" fill=\"blue\"/>"
    "<path id=\"c\" d=\"M0 0 L30 10 L5 25 Z\" stroke=\"green\" stroke-width=\"3\"/></g>"
    "<ellipse id=\"d\" cx=\"100\" cy=\"50\" rx=\"10\" ry=\"5\" opacity=\"0.5\"/>"
    "<line id=\"e\" x1=\"0\" y1=\"0\" x2=\"80\" y2=\"90\" stroke=\"navy\"/>"
    "<text id=\"t\" x=\"20\" y=\"200\" font-size=\"12\">Note</text>"
    "<text id=\"u\" x=\"20\" y=\"240\" font-size=\"14\" fill=\"#333\">Other <tspan fill=\"red\">run</tspan></text>"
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

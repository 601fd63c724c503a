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

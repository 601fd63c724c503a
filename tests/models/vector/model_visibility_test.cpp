// Hide, show, lock and unlock; element-id lookup.
#include <gtest/gtest.h>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

// Holds several encodings of the same state: hiding by a style declaration or a display attribute,
// locking by se:locked with pointer-events or by data-locked alone. Element "a" starts with none
// of them, so whatever appears on it later was written by the command under test.
constexpr const char* kMarked =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\"><g><title>L</title>"
    "<rect id=\"a\" width=\"1\" height=\"1\"/>"
    "<rect id=\"hid\" width=\"1\" height=\"1\" style=\"fill:red; display:none\"/>"
    "<rect id=\"gone\" width=\"1\" height=\"1\" display=\"none\"/>"
    "<rect id=\"lk\" width=\"1\" height=\"1\" se:locked=\"1\" pointer-events=\"none\"/>"
    "<rect id=\"flag\" width=\"1\" height=\"1\" data-locked=\"true\"/>"
    "</g><g style=\"display:none\"><title>Off</title><rect id=\"off\" width=\"1\" height=\"1\"/></g></svg>";

}  // namespace

TEST(ModelVisibility, HideAndShowAllClearEveryWayOfHidingButHiddenLayers) {
  auto m = loaded(kMarked);
  ASSERT_TRUE(m->masterHideSelection({nid_of(*m, "a")}));
  EXPECT_EQ(m->undoLabel(), "Hide");
  EXPECT_EQ(by_id(*m, "a")->attr("visibility"), "hidden");
  ASSERT_TRUE(m->masterShowAll());
  EXPECT_EQ(m->undoLabel(), "Show All");
  EXPECT_FALSE(by_id(*m, "a")->has_attr("visibility"));
  // Just the display declaration goes: "fill:red; display:none" becomes "fill:red", with the
  // separator removed too and the paint kept.
  EXPECT_EQ(by_id(*m, "hid")->attr("style"), "fill:red");
  EXPECT_FALSE(by_id(*m, "gone")->has_attr("display"));
  EXPECT_EQ(m->masterLayersJSONWithCurrentLayer("").value().find("\"visible\":true,"), std::string::npos)
      << "the hidden layer stays hidden";
  // A call that changes nothing returns false. The layer "Off" is still hidden here, so it doesn't
  // count as something to show.
  EXPECT_FALSE(m->masterShowAll());  // nothing left to show
  EXPECT_FALSE(m->masterHideSelection({"nothing"}));
  // Goes last, since undoing the edits removes the state that the checks above read.
  expect_undo_all_restores(*m, kMarked);
}

// What a definition hides is part of what its users draw: Show All shows
// the drawing's hidden objects and leaves the hidden parts of masks,
// patterns, clip paths, markers and symbols (and defs themselves) alone.
TEST(ModelVisibility, ShowAllLeavesWhatDefinitionsHide) {
  // The raw strings need the x delimiter because url(#m)" contains the sequence that would end a
  // plain raw string. Only "shown" is a hidden object outside a definition. If "mr" became
  // visible, its white 9 by 9 area would let all of "shown" through the mask.
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 9 9">)x"
      R"x(<defs display="none"><rect id="d" display="none"/></defs><g><title>L</title>)x"
      R"x(<mask id="m"><rect id="mr" width="9" height="9" fill="white" visibility="hidden"/></mask>)x"
      R"x(<pattern id="p" width="2" height="2"><rect id="pr" width="1" height="1" style="display:none"/></pattern>)x"
      R"x(<clipPath id="c"><rect id="cr" width="2" height="2" display="none"/></clipPath>)x"
      R"x(<marker id="k"><circle id="kc" r="1" visibility="hidden"/></marker>)x"
      R"x(<symbol id="s"><rect id="sr" width="1" height="1" display="none"/></symbol>)x"
      R"x(<rect id="shown" width="9" height="9" mask="url(#m)" fill="url(#p)" display="none"/></g></svg>)x";
  auto m = loaded(drawing);
  ASSERT_TRUE(m->masterShowAll());
  EXPECT_FALSE(by_id(*m, "shown")->has_attr("display"));
  EXPECT_EQ(by_id(*m, "mr")->attr("visibility"), "hidden");
  EXPECT_EQ(by_id(*m, "pr")->attr("style"), "display:none");
  for (const char* id : {"d", "cr", "sr"}) EXPECT_EQ(by_id(*m, id)->attr("display"), "none") << id;
  EXPECT_EQ(by_id(*m, "kc")->attr("visibility"), "hidden");
  // Five definition children and defs itself are still hidden, yet the result is false: they don't
  // count as work left.
  EXPECT_FALSE(m->masterShowAll());
  expect_undo_all_restores(*m, drawing);
}

TEST(ModelVisibility, LockAndUnlockAll) {
  auto m = loaded(kMarked);
  ASSERT_TRUE(m->masterLockSelection({nid_of(*m, "a")}));
  EXPECT_EQ(m->undoLabel(), "Lock");
  EXPECT_EQ(by_id(*m, "a")->attr("locked"), "1");
  EXPECT_EQ(by_id(*m, "a")->attr("pointer-events"), "none");
  ASSERT_TRUE(m->masterUnlockAll());
  EXPECT_EQ(m->undoLabel(), "Unlock All");
  // Three starting points must end alike: "a" was locked by the command, "lk" by the markup, and
  // "flag" carries data-locked alone.
  for (const char* id : {"a", "lk", "flag"}) {
    SCOPED_TRACE(id);
    const svgscene::Node* n = by_id(*m, id);
    for (const char* attr : {"locked", "pointer-events", "data-locked"}) EXPECT_FALSE(n->has_attr(attr)) << attr;
  }
  EXPECT_FALSE(m->masterUnlockAll());
  expect_undo_all_restores(*m, kMarked);
}

TEST(ModelVisibility, ElementIdCommandsAndLookup) {
  auto m = loaded(kMarked);
  // Takes element ids, where masterHideSelection is given nids. An unknown id is skipped as long
  // as another one matches.
  ASSERT_TRUE(m->masterSetElementsVisible({"a", "missing"}, false));
  EXPECT_EQ(m->undoLabel(), "Hide");
  ASSERT_TRUE(m->masterSetElementsVisible({"a", "hid"}, true));
  EXPECT_EQ(m->undoLabel(), "Show");
  ASSERT_TRUE(m->masterSetElementsLocked({"a"}, true));
  EXPECT_EQ(m->undoLabel(), "Lock");
  ASSERT_TRUE(m->masterSetElementsLocked({"a", "flag"}, false));
  EXPECT_EQ(m->undoLabel(), "Unlock");
  // With no id matching, the call reports failure.
  EXPECT_FALSE(m->masterSetElementsLocked({"missing"}, true));

  // Five inputs give two nids: the repeated "lk", the unknown id and the empty string drop out.
  // Results follow the request, not the document, where "a" comes before "lk".
  const VXMStrings nids = m->masterNidsForElementIds({"lk", "a", "lk", "missing", ""});
  // Must be fatal, because the next lines index both entries.
  ASSERT_EQ(nids.size(), 2u);
  EXPECT_EQ(by_nid(*m, nids[0])->attr("id"), "lk");
  EXPECT_EQ(by_nid(*m, nids[1])->attr("id"), "a");
  expect_undo_all_restores(*m, kMarked);
}

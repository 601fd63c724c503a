// The object commands' frame: stacking order, stepwise reordering and
// distribution, groups and clipping groups, each as one labelled step (or
// none) that undoes to the loaded bytes.
#include <gtest/gtest.h>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

// Loads small SVG drawings into a model, runs one object command at a time, and checks its return
// value, the undo label or cursor, and the resulting tree. Elements are written with readable ids,
// but most commands take nids, so each test first translates ids with nid_of and afterwards looks
// elements up again by id or nid. Commands within a test build on the state left by earlier ones,
// so their order matters. Tests end by undoing back to the loaded text.
constexpr const char* kStack =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\"><g id=\"L\"><title>L</title><defs/>"
    "<rect id=\"a\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"red\"/>"
    "<rect id=\"b\" x=\"50\" y=\"0\" width=\"20\" height=\"10\" fill=\"green\"/>"
    "<rect id=\"c\" x=\"90\" y=\"0\" width=\"10\" height=\"10\" fill=\"blue\"/>"
    "<rect id=\"frame\" x=\"5\" y=\"40\" width=\"50\" height=\"30\" data-vxm-area-text=\"#t\"/>"
    "<text id=\"t\" x=\"5\" y=\"40\" data-vxm-area=\"50,30\" data-vxm-area-shape=\"#frame\">T</text>"
    "<rect id=\"top\" x=\"200\" y=\"100\" width=\"10\" height=\"10\"/>"
    "<g id=\"hidden\" visibility=\"hidden\"><rect id=\"inHidden\"/></g>"
    "<rect id=\"locked\" data-vxm-locked=\"true\"/>"
    "</g></svg>";

// The ids of the layer's elements, bottom first.
std::string order(VXMSkiaModel& m) {
  // Lists direct children only, each id followed by a space, so expected strings need the trailing
  // space too. The title and defs carry no id and are skipped, and inHidden never shows because it
  // sits one level deeper.
  std::string out;
  for (const svgscene::Node& c : by_id(m, "L")->children)
    if (c.is_element() && !c.attr("id").empty()) out += c.attr("id") + " ";
  return out;
}

}  // namespace

TEST(ModelObjects, ZOrder) {
  // One z-order call and its outcome. A null label means that no undo step may appear; after is
  // the full order of the layer, given even when nothing moves.
  struct Row {
    const char* name;
    std::vector<const char*> ids;
    VXMOptString op;
    bool answer;
    const char* label;
    const char* after;
  };
  const Row rows[] = {
      {"the topmost to the top is still a step", {"locked"}, "top", true, "Move to top",
       "a b c frame t top hidden locked "},
      {"top in list order", {"b", "a"}, "top", true, "Move to top", "c frame t top hidden locked b a "},
      {"bottom keeps title and defs first", {"top", "b"}, "bottom", true, "Send to Back",
       "top b a c frame t hidden locked "},
      {"adjacent siblings move up as a block", {"a", "b"}, "up", true, "Move Up", "c a b frame t top hidden locked "},
      {"the text stays above its frame", {"t"}, "top", true, "Move to top", "a b c top hidden locked frame t "},
      {"down", {"b"}, "down", true, "Move Down", "b a c frame t top hidden locked "},
      {"nothing above them", {"locked"}, "up", false, nullptr, "a b c frame t top hidden locked "},
      {"a code in capitals", {"a"}, "Top", false, nullptr, "a b c frame t top hidden locked "},
      {"no code", {"a"}, std::nullopt, false, nullptr, "a b c frame t top hidden locked "},
      {"nothing resolved", {}, "top", false, nullptr, "a b c frame t top hidden locked "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh model for each row, so canUndo below speaks only of this row's command.
    auto m = loaded(kStack);
    // An unknown nid leads every list: it must be passed over without spoiling the valid ones. In
    // the row without ids it is all the command gets, and the answer is false.
    VXMStrings nids{"nope"};
    for (const char* id : row.ids) nids.push_back(nid_of(*m, id));
    EXPECT_EQ(m->masterZOrder(nids, row.op), row.answer);
    EXPECT_EQ(m->canUndo(), row.label != nullptr);
    // The label is compared only where a step is expected, since a null pointer cannot be compared
    // as a string.
    if (row.label) { EXPECT_EQ(m->undoLabel(), row.label);
    }
    EXPECT_EQ(order(*m), row.after);
    expect_undo_all_restores(*m, kStack);
  }
}

TEST(ModelObjects, Reorder) {
  auto m = loaded(kStack);
  const std::string a = nid_of(*m, "a");
  // Zero steps is refused and leaves no undo step, which is why the cursor below stands at 1 after
  // the next call.
  EXPECT_FALSE(m->masterReorder({a}, true, 0));
  // Five steps asked, four possible past the painted siblings: one step.
  ASSERT_TRUE(m->masterReorder({a}, true, 5));
  EXPECT_EQ(m->undoLabel(), "Reorder");
  EXPECT_EQ(m->undoCursor(), 1);
  // The four steps pass b, c, frame with its text as one unit, and top. The hidden group and the
  // locked rect are not passed, so a stops below them.
  EXPECT_EQ(order(*m), "b c frame t top a hidden locked ");
  // By element id: the frame moves with its text; hidden and locked
  // elements (and elements inside hidden groups) are not found.
  ASSERT_TRUE(m->masterReorderElementId("t", false, 1));
  // One step down takes the pair frame and t below c, although only t was named.
  EXPECT_EQ(order(*m), "b frame t c top a hidden locked ");
  EXPECT_FALSE(m->masterReorderElementId("locked", true, 1));
  EXPECT_FALSE(m->masterReorderElementId("inHidden", true, 1));
  EXPECT_FALSE(m->masterReorderElementId("", true, 1));
  EXPECT_FALSE(m->masterReorderElementId("a", true, 0));
  expect_undo_all_restores(*m, kStack);
}

TEST(ModelObjects, Distribute) {
  auto m = loaded(kStack);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b"), c = nid_of(*m, "c");
  // Widths 10, 20 and 10 between 0 and 100: gaps of 30.
  ASSERT_TRUE(m->masterDistribute({c, a, b}, "hg"));
  EXPECT_EQ(m->undoLabel(), "Distribute");
  // The span of 100 less 40 of widths leaves 60 for two gaps. a ends at 10, so b starts at 10 + 30
  // = 40, whatever order the nids came in.
  EXPECT_EQ(by_id(*m, "b")->attr("x"), "40");
  // Already even: no step.
  const int64_t cursor = m->undoCursor();
  EXPECT_FALSE(m->masterDistribute({a, b, c}, "hg"));
  EXPECT_EQ(m->undoCursor(), cursor);
  EXPECT_FALSE(m->masterDistribute({a, b}, "hl"));
  EXPECT_FALSE(m->masterDistribute({a, b, c}, "HG"));
  EXPECT_FALSE(m->masterDistribute({a, b, c}, std::nullopt));
  // An object without bounds (an empty group) makes the whole command refuse.
  auto e = loaded("<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title><rect id=\"a\" width=\"1\" "
                  "height=\"1\"/><g id=\"empty\"/><rect id=\"c\" x=\"9\" width=\"1\" height=\"1\"/></g></svg>");
  EXPECT_FALSE(e->masterDistribute({nid_of(*e, "a"), nid_of(*e, "empty"), nid_of(*e, "c")}, "hc"));
  expect_undo_all_restores(*m, kStack);
}

TEST(ModelObjects, GroupAndUngroup) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L1\"><title>One</title>"
      "<rect id=\"r\" width=\"1\" height=\"1\"/></g><g id=\"L2\"><title>Two</title>"
      "<g id=\"h\" transform=\"translate(10,0)\" opacity=\"0.5\" fill=\"red\"><rect id=\"k\" opacity=\"0.5\"/></g>"
      "<circle id=\"c\" r=\"2\"/></g></svg>";
  auto m = loaded(text);
  // Into the named layer, at its top, the objects in document order.
  const VXMStrings g = m->masterGroup({nid_of(*m, "c"), nid_of(*m, "r")}, "One");
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Group Elements");
  const svgscene::Node* group = by_nid(*m, g[0]);
  ASSERT_NE(group, nullptr);
  // The call names c before r, yet r comes first because its layer precedes c's in the document.
  EXPECT_EQ(group->children[0].attr("id"), "r");
  EXPECT_EQ(group->children[1].attr("id"), "c");
  // The circle came from layer Two, so grouping into a named layer also moves objects across
  // layers.
  EXPECT_EQ(by_id(*m, "L1")->children.back().nid, group->nid);
  ASSERT_TRUE(m->undo());

  const VXMStrings lifted = m->masterUngroup({nid_of(*m, "h")});
  ASSERT_EQ(lifted.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Ungroup Elements");
  const svgscene::Node* k = by_nid(*m, lifted[0]);
  EXPECT_EQ(k->attr("transform"), "matrix(1,0,0,1,1e+01,0)");
  // The group's opacity is multiplied into the child's own: 0.5 * 0.5 = 0.25.
  EXPECT_EQ(k->attr("opacity"), "0.25");
  EXPECT_EQ(k->attr("fill"), "red");  // inherited from the group: kept
  // A circle is not a group, so nothing is lifted and the returned list is empty.
  EXPECT_TRUE(m->masterUngroup({nid_of(*m, "c")}).empty());
  EXPECT_TRUE(m->masterGroup({"nope"}, std::nullopt).empty());
  expect_undo_all_restores(*m, text);
}

TEST(ModelObjects, ClippingGroups) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>"
      "<rect id=\"a\" width=\"5\" height=\"5\"/><rect id=\"b\" width=\"6\" height=\"6\"/>"
      "<circle id=\"clip\" r=\"4\"/><g id=\"pair\"><title>p</title><rect id=\"p1\"/></g></g></svg>";
  auto m = loaded(text);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b"), clip = nid_of(*m, "clip");
  struct Caps {
    VXMStrings nids;
    bool make, release;
  };
  for (const Caps& c : {Caps{{}, false, false}, Caps{{a, b}, true, false}, Caps{{nid_of(*m, "pair")}, false, false},
                        Caps{{a}, false, false}}) {
    // Both start as true, so a false in the table proves that the call wrote the flag rather than
    // left it alone.
    bool make = true, release = true;
    m->masterClipCaps(c.nids, &make, &release);
    EXPECT_EQ(make, c.make);
    EXPECT_EQ(release, c.release);
  }
  // Either output may be null; the call only has to return.
  m->masterClipCaps({a, b}, nullptr, nullptr);

  // One object is too few for a mask, in line with the make flag above.
  EXPECT_TRUE(m->masterClipMake({a}).empty());
  const VXMStrings made = m->masterClipMake({clip, b, a});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Make mask");
  bool make = false, release = false;
  m->masterClipCaps(made, &make, &release);
  EXPECT_TRUE(release);
  const VXMStrings released = m->masterClipRelease(made);
  // Two masked objects and the clip shape come back as three separate nids.
  ASSERT_EQ(released.size(), 3u);
  EXPECT_EQ(m->undoLabel(), "Release mask");
  EXPECT_EQ(by_nid(*m, released[0])->attr("id"), "clip");  // the clip shape first
  // The three in their former order.
  std::string ids;
  for (const svgscene::Node& c : by_id(*m, "L")->children)
    if (c.is_element() && c.name != "title" && c.name != "defs") ids += c.attr("id") + " ";
  EXPECT_EQ(ids, "a b clip pair ");  // as before the mask
  while (m->canUndo()) m->undo();
  expect_undo_all_restores(*m, text);
}

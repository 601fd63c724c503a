// Stacking order, alignment, distribution and the bounds they use.
#include <gtest/gtest.h>

#include "scene/structure/arrange.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

namespace {

// The ids of the element children of the element with that id, in order.
std::string order_of(const Doc& d, const char* parent) {
  std::string s;
  // Text and comment nodes are skipped, so the result shows only how the elements are ordered,
  // such as "t d a b".
  for (const Node& c : d.el(parent)->children)
    if (c.is_element()) s += (s.empty() ? "" : " ") + c.attr("id");
  return s;
}

// Later siblings paint on top, so "e" is the topmost and "a" the lowest drawable. The line breaks
// and the comment between the shapes make the moves cope with nodes that are not elements.
const char* kStack = "<svg><g id='L'>\n <title id='t'>x</title><defs id='d'/>\n <rect id='a'/><!--c--><rect id='b'/>\n <rect id='c'/><rect id='e'/></g></svg>";

}  // namespace

TEST(Arrange, StackingTable) {
  struct Row {
    const char* name;
    std::function<bool(Doc&)> run;
    const char* label;  // nullptr: no step expected
    bool answer;
    const char* order;
  };
  // The ids keep the order they are written in, which lets the rows pass a selection bottom first
  // or topmost first.
  auto ids = [](Doc& d, std::initializer_list<const char*> names) {
    std::vector<uint64_t> v;
    for (const char* n : names) v.push_back(d.nid(n));
    return v;
  };
  // Expected orders read from bottom to top. Moving "a" and "b" up takes the pair over "c" as a
  // block: a b c e becomes c a b e. Moving "c" and "e" up does nothing, because "e" is selected
  // too and nothing lies above it. Title and defs stay at the bottom throughout, so "a" cannot go
  // down. The id 424242 in the last row names no node.
  const Row rows[] = {
      {"front of the topmost stays, one step", [&](Doc& d) { return move_to_top(d.scene, ids(d, {"e"})); },
       "Move to top", true, "t d a b c e"},
      {"front keeps the order of a topmost-first list",
       [&](Doc& d) { return move_to_top(d.scene, ids(d, {"b", "a"})); }, "Move to top", true, "t d c e a b"},
      {"back lands after title and defs", [&](Doc& d) { return send_to_back(d.scene, ids(d, {"c"})); },
       "Send to Back", true, "t d c a b e"},
      {"back of the bottom-most stays, one step", [&](Doc& d) { return send_to_back(d.scene, ids(d, {"a"})); },
       "Send to Back", true, "t d a b c e"},
      {"back keeps the order of a bottom-first list",
       [&](Doc& d) { return send_to_back(d.scene, ids(d, {"c", "e"})); }, "Send to Back", true, "t d c e a b"},
      {"up over the next element", [&](Doc& d) { return move_up(d.scene, ids(d, {"a"})); }, "Move Up", true,
       "t d b a c e"},
      {"up of a block moves over one element", [&](Doc& d) { return move_up(d.scene, ids(d, {"a", "b"})); },
       "Move Up", true, "t d c a b e"},
      {"up with only a comment and a selected element above records nothing",
       [&](Doc& d) { return move_up(d.scene, ids(d, {"c", "e"})); }, nullptr, false, "t d a b c e"},
      {"down never passes defs or title", [&](Doc& d) { return move_down(d.scene, ids(d, {"a"})); }, nullptr, false,
       "t d a b c e"},
      {"down over the element below", [&](Doc& d) { return move_down(d.scene, ids(d, {"e"})); }, "Move Down", true,
       "t d a b e c"},
      {"reorder up 3 from second-from-top stops at the top",
       [&](Doc& d) { return reorder(d.scene, ids(d, {"c"}), true, 3); }, "Reorder", true, "t d a b e c"},
      {"reorder down 2", [&](Doc& d) { return reorder(d.scene, ids(d, {"e"}), false, 2); }, "Reorder", true,
       "t d a e b c"},
      {"reorder of 0 steps", [&](Doc& d) { return reorder(d.scene, ids(d, {"e"}), false, 0); }, nullptr, false,
       "t d a b c e"},
      {"empty lists", [&](Doc& d) { return move_up(d.scene, {}) || move_down(d.scene, {}) || reorder(d.scene, {}, true, 2) ||
                                          move_to_top(d.scene, {424242}); },
       nullptr, false, "t d a b c e"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh document for each row keeps one row's move from changing the start of the next.
    Doc d(kStack);
    bool answer = false;
    if (row.label)
      stest::expect_step(d.scene, row.label, [&] { answer = row.run(d); });
    else
      stest::expect_no_step(d.scene, [&] { answer = row.run(d); });
    // The answer tells whether a step was recorded, not whether the order changed: moving "e" to
    // the top returns true although it is already there.
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(order_of(d, "L"), row.order);
  }
}

TEST(Arrange, VisualBoundsGrowByOwnStroke) {
  struct Row {
    const char* attrs;
    double grow;
  };
  // A centred stroke reaches half its width outside the shape, an outside one its full width and
  // an inside one nothing. With no width given, the default of 1 grows the box by 0.5. The value '
  // Outside' is accepted despite its leading space and capital letter.
  const Row rows[] = {
      {"stroke='red' stroke-width='2'", 1},
      {"stroke='red' stroke-width='2' data-vxm-stroke-align=' Outside'", 2},
      {"stroke='red' stroke-width='2' data-vxm-stroke-align='inside'", 0},
      {"stroke='none' stroke-width='2'", 0},
      {"stroke-width='2'", 0},
      {"stroke='red'", 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attrs);
    // The parent's stroke of width 9 must not count: the row that sets only stroke-width expects
    // no growth, although SVG would inherit the blue.
    Doc d(std::string("<svg><g stroke='blue' stroke-width='9'><rect id='r' x='10' y='20' width='30' height='40' ") +
          row.attrs + "/></g></svg>");
    EXPECT_EQ(visual_bounds(d.scene, d.nid("r")), (Rect{10 - row.grow, 20 - row.grow, 40 + row.grow, 60 + row.grow}));
  }
  Doc d(
      "<svg><defs id='defs'><rect width='5' height='5'/></defs><g id='g' transform='scale(2)'>"
      "<rect id='a' width='10' height='10' stroke='red' stroke-width='1'/><linearGradient id='lg'/>"
      "<circle id='c' cx='20' cy='0' r='2' transform='translate(5,5)'/></g></svg>");
  // Scale 2: the half-width stroke grows by 1 world unit.
  EXPECT_EQ(visual_bounds(d.scene, d.nid("a")), (Rect{-1, -1, 21, 21}));
  // The circle's centre moves to (25, 5), so it spans 23 to 27 by 3 to 7, doubled to 46 to 54 by 6
  // to 14. Joined with the stroked box of "a" this gives 54 on the right and 21 at the bottom; the
  // gradient adds nothing.
  EXPECT_EQ(visual_bounds(d.scene, d.nid("g")), (Rect{-1, -1, 54, 21}));
  // Content of defs is not drawn where it stands, so its rect gives no bounds. An unknown id also
  // yields an empty box instead of failing.
  EXPECT_TRUE(visual_bounds(d.scene, d.nid("defs")).empty());
  EXPECT_TRUE(visual_bounds(d.scene, 424242).empty());
  // These bounds leave the stroke out, and a group does not gather those of its children.
  EXPECT_EQ(node_world_bounds(d.scene, d.nid("a")), (Rect{0, 0, 20, 20}));
  EXPECT_TRUE(node_world_bounds(d.scene, d.nid("g")).empty());
}

// As the rows show, type 0 aligns left edges, 1 horizontal centres, 2 right edges and 4 vertical
// centres. Reference 0 is the box around all units, 1 the rect passed in, 2 the narrowest unit and
// 3 the widest.
TEST(Arrange, AlignTable) {
  // Boxes: a [0,10]×[0,10], b [20,60]×[5,25] (rotated rect moved through its
  // transform), c [100,105]×[40,100].
  const char* doc =
      "<svg><rect id='a' x='0' y='0' width='10' height='10'/><rect id='b' x='20' y='5' width='40' height='20'/>"
      "<path id='c' d='M100 40 L105 40 L105 100 L100 100 Z'/></svg>";
  struct Row {
    int type, reference;
    const char* a_x;  // "x" of a afterwards
    const char* b_x;
    const char* c_d;
  };
  // In the second row the common right edge is 105, so "a" goes to 105 - 10 = 95 and "b" to 105 -
  // 40 = 65. In the last row the rect's centre is 500, giving 495, 480 and 497.5. A path that need
  // not move keeps its text exactly, while a moved one is written anew.
  const Row rows[] = {
      {0, 0, "0", "0", "M0,40 L5,40 L5,100 L0,100 z"},
      {2, 0, "95", "65", "M100 40 L105 40 L105 100 L100 100 Z"},
      {0, 2, "100", "100", "M100 40 L105 40 L105 100 L100 100 Z"},  // smallest width: c
      {0, 3, "20", "20", "M20,40 L25,40 L25,100 L20,100 z"},    // largest width: b
      {1, 1, "495", "480", "M497.5,40 L502.5,40 L502.5,100 L497.5,100 z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type * 10 + row.reference);
    Doc d(doc);
    bool changed = false;
    // Three elements may move, yet the whole alignment must be one undo step.
    stest::expect_step(d.scene, "Align", [&] {
      changed = align_units(d.scene, {d.nid("a"), d.nid("b"), d.nid("c")}, row.type, row.reference, Rect{0, 0, 1000, 500});
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(d.attr("a", "x"), row.a_x);
    EXPECT_EQ(d.attr("b", "x"), row.b_x);
    EXPECT_EQ(d.attr("c", "d"), row.c_d);
  }
  // Vertical centre with units moving together.
  Doc d(doc);
  // The inner braces make "a" and "b" one unit. Both shift by 50 - 12.5 = 37.5, so the 5 units
  // between their tops remain.
  ASSERT_TRUE(align_units(d.scene, {{d.nid("a"), d.nid("b")}, {d.nid("c")}}, 4, 0, Rect{}));
  EXPECT_EQ(d.attr("a", "y"), "37.5");  // unit [0,25] centred on 50
  EXPECT_EQ(d.attr("b", "y"), "42.5");
  // Nothing measurable: no step.
  Doc u("<svg><use id='u1' href='#none'/><use id='u2'/></svg>");
  // A use whose target is missing and one without a target both have no box to align.
  stest::expect_no_step(u.scene, [&] { EXPECT_FALSE(align_units(u.scene, {u.nid("u1"), u.nid("u2")}, 0, 0, Rect{})); });
}

TEST(Arrange, AlignMovesThroughTransformWhenGeometryCannotBeRewritten) {
  // "5%" cannot be rewritten without losing its unit: a translation goes
  // before the element's transform instead.
  Doc d("<svg><rect id='a' x='0' y='0' width='10' height='10'/>"
        "<rect id='q' x='5%' y='0' width='10' height='10' transform='rotate(0)'/></svg>");
  ASSERT_TRUE(align_units(d.scene, {d.nid("a"), d.nid("q")}, 0, 0, Rect{}));
  EXPECT_EQ(d.attr("a", "x"), "0");
  EXPECT_EQ(d.attr("q", "x"), "5%");
  // The translation stands in front so that it acts after the element's own transform, in the
  // parent's coordinates. The shift of -5 takes 5% as 5 units.
  EXPECT_EQ(d.attr("q", "transform"), "translate(-5,0) rotate(0)");
}

TEST(Arrange, DistributeTable) {
  struct Row {
    int type;
    const char* boxes[3];  // x,width of three rects (in this order of ids a, b, c)
    const char* want_b_x;
    bool moves;
  };
  // Type 0 spaces left edges evenly, 1 centres, 2 right edges and 6 the gaps between boxes. The
  // outer two units stay and the middle one moves. For type 6 the widths add up to 28 within a
  // span of 60, so "b" starts at 10 + 16 = 26.
  const Row rows[] = {
      {1, {"0,10", "10,10", "100,10"}, "50", true},   // centres 5, 15, 105 -> 55
      {6, {"0,10", "12,8", "50,10"}, "26", true},     // gap (60 - 0 - 28) / 2 = 16
      {0, {"0,10", "50,10", "100,10"}, "50", false},  // already even
      {2, {"100,10", "0,10", "40,5"}, "55", true},  // right edges b 10, c 45, a 110: c to 60
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    std::string doc = "<svg>";
    const char* ids[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      std::string xw = row.boxes[i];
      // Each box is written as "x,width" and is split at the comma into the two attributes.
      const size_t comma = xw.find(',');
      doc += std::string("<rect id='") + ids[i] + "' x='" + xw.substr(0, comma) + "' y='0' width='" +
             xw.substr(comma + 1) + "' height='5'/>";
    }
    Doc d(doc + "</svg>");
    const std::vector<std::vector<uint64_t>> units = {{d.nid("a")}, {d.nid("b")}, {d.nid("c")}};
    bool changed = false;
    if (row.moves)
      stest::expect_step(d.scene, "Distribute", [&] { changed = distribute(d.scene, units, row.type); });
    else
      stest::expect_no_step(d.scene, [&] { changed = distribute(d.scene, units, row.type); });
    EXPECT_EQ(changed, row.moves);
    // The middle unit is found by position, not by its place in the list. In the type 2 row "c"
    // lies between the others, so it moves: its right edge goes to 60 and its x to 60 - 5 = 55.
    if (row.type == 2)
      EXPECT_EQ(d.attr("c", "x"), row.want_b_x);
    else
      EXPECT_EQ(d.attr("b", "x"), row.want_b_x);
  }
  Doc d("<svg><rect id='a' width='1' height='1'/><rect id='b' x='5' width='1' height='1'/><use id='u'/></svg>");
  stest::expect_no_step(d.scene, [&] {
    // With two units there is none in between to move.
    EXPECT_FALSE(distribute(d.scene, {{d.nid("a")}, {d.nid("b")}}, 0));
    // The use has no box, which leaves two measurable units, again too few.
    EXPECT_FALSE(distribute(d.scene, {{d.nid("a")}, {d.nid("b")}, {d.nid("u")}}, 0));
  });
}

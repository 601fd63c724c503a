// The scene object's members on small drawings: handles and records,
// materialising, moves, clones, walks, text and boxes. Edits run inside one
// open transaction as a script run's do.
#include "scene/script/script_dom.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/text/text_engine.h"

namespace {

using svgscene::kRecordHandleBase;
using svgscene::ScriptBBox;
using svgscene::ScriptTextRun;

// Element order matters to the tests: L2 is the last layer, so it is the current one when no layer
// name matches, and grp, a, c, p and t fix the expected child and walk order. The inner tspan has
// no fill of its own, so its run must take blue from the outer one.
constexpr const char* kDoc =
    R"X(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" id="svgroot">)X"
    R"X(<g id="L1"><title>Layer 1</title><rect id="r1" x="0" y="0" width="10" height="10"/></g>)X"
    R"X(<g id="L2"><title>Layer 2</title>)X"
    R"X(<g id="grp" fill="red"><rect id="a" x="1" y="2" width="3" height="4"/>)X"
    R"X(<circle id="c" cx="20" cy="20" r="5" transform="scale(3)"/></g>)X"
    R"X(<path id="p" d="M0 0L5 5"/><text id="t">A<tspan fill="blue">B<tspan>C</tspan></tspan></text></g></svg>)X";

// One script run over a parsed drawing. Members are initialised in the order they are declared,
// and that order is needed: ctx takes the scene, the text for comparing after an undo is saved
// before the transaction opens, and dom takes ctx last.
struct ScriptRun {
  svgscene::Scene scene;
  std::string before;
  svgscene::RunCtx ctx;
  svgscene::Transaction tx;
  svgscene::ScriptDom dom;

  explicit ScriptRun(std::string_view text = kDoc, std::vector<uint64_t> sel = {}, std::string_view layer = "")
      : scene(svgscene::parse_svg(text)),
        before(svgscene::serialize_document(scene.document())),
        ctx(scene, std::move(sel), layer),
        tx(scene.begin("Run script")),
        dom(ctx) {
    // The transaction is constructed after ctx, so it can only be linked here. The pointer refers
    // to this object's own member, so a copied or moved ScriptRun would leave ctx pointing into
    // the old one.
    ctx.tx = &tx;
  }
  // Gives 0, the handle for no element, when nothing carries the id.
  uint64_t id(std::string_view v) const { return dom.get_element_by_id(v); }
  std::string text() const { return svgscene::serialize_document(scene.document()); }
  // Changes recorded so far in the open transaction. Tests read it to tell an edit that reached
  // the scene from one that touched only records or did nothing.
  size_t changes() const { return tx.changes().size(); }
};

TEST(ScriptDom, HandlesAndRecords) {
  ScriptRun r;
  uint64_t a = r.dom.create("rect");
  uint64_t b = r.dom.create("g");
  EXPECT_EQ(a, kRecordHandleBase + 1);  // 1073741825
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(r.dom.tag(a), "rect");
  EXPECT_EQ(r.dom.tag(b + 1), "");  // past the last record
  EXPECT_EQ(r.dom.tag(kRecordHandleBase), "");  // the placeholder is no element
  // An empty name, or one with a space in it, creates no record and answers 0.
  EXPECT_EQ(r.dom.create(""), 0u);
  EXPECT_EQ(r.dom.create("a b"), 0u);

  r.dom.set_attr(a, "width", "1");
  r.dom.set_attr(a, "width", "2");
  // On a record, href and xlink:href reach the same attribute: it is set under one name, read and
  // removed under the other, and then gone under both.
  r.dom.set_attr(a, "href", "#x");
  EXPECT_EQ(r.dom.get_attr(a, "width"), "2");
  EXPECT_EQ(r.dom.get_attr(a, "xlink:href"), "#x");
  r.dom.remove_attr(a, "xlink:href");
  EXPECT_EQ(r.dom.get_attr(a, "href"), std::nullopt);
  EXPECT_EQ(r.changes(), 0u);  // records are not the scene

  // Fractions are cut off (7.9 gives 7, 0.9 gives 0), negative numbers and NaN give 0, and 1e30 is
  // held at the largest value. Converting NaN, -5 or 1e30 straight to uint64_t is undefined in
  // C++, so these inputs need handling before any cast.
  struct NumCase {
    double v;
    uint64_t h;
  } nums[] = {{0, 0}, {-5, 0}, {std::nan(""), 0}, {0.9, 0}, {7.9, 7}, {1e30, UINT64_MAX}};
  for (auto c : nums) EXPECT_EQ(svgscene::handle_from_number(c.v), c.h) << c.v;
}

TEST(ScriptDom, LookupsOnTheScene) {
  ScriptRun r(kDoc, {0, 999, 5}, "layer 1");
  // The name svgcontent finds the root svg element even though its id attribute in the drawing is
  // svgroot.
  EXPECT_EQ(r.id("svgcontent"), r.scene.svg_root()->nid);
  EXPECT_EQ(r.dom.tag(r.id("a")), "rect");
  EXPECT_EQ(r.id("nope"), 0u);
  // A layer name that differs in case keeps the last layer.
  EXPECT_EQ(r.dom.current_layer(), r.id("L2"));
  ScriptRun exact(kDoc, {}, "Layer 1");
  EXPECT_EQ(exact.dom.current_layer(), exact.id("L1"));
  // Selection without 0 and without nids that no node has.
  std::vector<uint64_t> sel = r.dom.selection();
  EXPECT_EQ(sel, std::vector<uint64_t>{5});
  // Ids are fresh and never repeat.
  std::string i1 = r.dom.next_id(), i2 = r.dom.next_id();
  EXPECT_NE(i1, i2);
  // A fresh id is only a name: no element has it until a script sets it.
  EXPECT_EQ(r.id(i1), 0u);

  uint64_t grp = r.id("grp");
  EXPECT_EQ(r.dom.children(grp), (std::vector<uint64_t>{r.id("a"), r.id("c")}));
  EXPECT_EQ(r.dom.first_child(grp), r.id("a"));
  EXPECT_EQ(r.dom.next_sibling(r.id("a")), r.id("c"));
  // Siblings end with 0 on either side, so a script can loop until it gets no element.
  EXPECT_EQ(r.dom.prev_sibling(r.id("a")), 0u);
  EXPECT_EQ(r.dom.next_sibling(r.id("c")), 0u);
  EXPECT_EQ(r.dom.parent(r.id("a")), grp);
  // The svg element is not the top of the tree: its parent is the scene's own root node, not 0.
  EXPECT_EQ(r.dom.parent(r.id("svgcontent")), r.scene.root().nid);
  EXPECT_EQ(r.dom.get_attr(r.id("L1"), "id"), "L1");
  EXPECT_EQ(r.dom.get_attr(0, "id"), std::nullopt);
  EXPECT_EQ(r.dom.matrix(0), svgscene::Mat3::identity());
  // The matrix comes from the transform attribute: scale(3) gives 3 on both axes and no shift.
  EXPECT_EQ(r.dom.matrix(r.id("c")), (svgscene::Mat3{3, 0, 0, 3, 0, 0}));
}

TEST(ScriptDom, DescendantsFilter) {
  ScriptRun r;
  uint64_t l2 = r.id("L2");
  // A filter that names nothing, whether empty or only separators, matches no element rather than
  // every element.
  EXPECT_TRUE(r.dom.descendants(l2, "").empty());
  EXPECT_TRUE(r.dom.descendants(l2, " , ").empty());
  EXPECT_EQ(r.dom.descendants(l2, "rect,path"), (std::vector<uint64_t>{r.id("a"), r.id("p")}));
  // Commas and spaces both separate names. The result follows document order, not the order of the
  // names: grp comes before the tspans although tspan is listed first, and the outer tspan comes
  // before the inner.
  EXPECT_EQ(r.dom.descendants(l2, "tspan g"), (std::vector<uint64_t>{r.id("grp"), r.dom.children(r.id("t"))[0],
                                                                      r.dom.children(r.dom.children(r.id("t"))[0])[0]}));
  EXPECT_TRUE(r.dom.descendants(r.id("a"), "rect").empty());  // the element itself is not visited
}

TEST(ScriptDom, AppendingARecordTreeMaterialisesIt) {
  ScriptRun r;
  uint64_t layer = r.dom.current_layer();
  // Taken before anything is made, so that the check on gnid below shows the inserted group
  // received a new nid.
  uint64_t next = r.scene.next_nid();
  uint64_t g = r.dom.create("g");
  uint64_t rect = r.dom.create("rect");
  r.dom.set_attr(rect, "width", "5");
  // Quotes and angle brackets have to be escaped in the written text, which the read-back at the
  // end of this test checks.
  r.dom.set_attr(rect, "title", "a \"quoted\" <value>");
  r.dom.set_text(g, "x<y");
  r.dom.append(g, rect);
  EXPECT_EQ(r.dom.children(g), std::vector<uint64_t>{rect});
  EXPECT_EQ(r.dom.parent(rect), g);
  EXPECT_EQ(r.changes(), 0u);

  r.dom.append(layer, g);
  EXPECT_EQ(r.changes(), 1u);  // one subtree, one change
  std::vector<uint64_t> kids = r.dom.children(layer);
  ASSERT_FALSE(kids.empty());
  uint64_t gnid = kids.back();
  EXPECT_GE(gnid, next);
  EXPECT_EQ(r.dom.tag(gnid), "g");
  // The record handles now mean the scene nodes.
  EXPECT_EQ(r.dom.children(g), r.dom.children(gnid));
  // Index 0 is the rect although the group's text comes before it: children lists elements only,
  // while the node's own child list holds the text as well.
  uint64_t rect_nid = r.dom.children(gnid)[0];
  EXPECT_NE(rect_nid, gnid);
  EXPECT_EQ(r.dom.get_attr(rect, "width"), "5");
  // The edit goes in through the old record handle but lands on the scene node, so this time it
  // counts as a change.
  r.dom.set_attr(rect, "width", "6");
  EXPECT_EQ(r.changes(), 2u);
  EXPECT_EQ(r.scene.find(rect_nid)->attr("width"), "6");
  EXPECT_EQ(r.dom.get_text(g), "x<y");

  // The written text reads back to the same attribute values and text.
  svgscene::Scene again(svgscene::parse_svg(r.text()));
  const svgscene::Node* g2 = again.find(gnid);
  ASSERT_NE(g2, nullptr);
  ASSERT_EQ(g2->children.size(), 2u);
  // The node's raw text stays escaped, while get_text above gives it back as x<y.
  EXPECT_EQ(g2->children[0].raw, "x&lt;y");
  EXPECT_EQ(g2->children[1].attr("title"), "a \"quoted\" <value>");

  // The run is committed first, so that a single undo takes back the insertion and the later
  // attribute edit together.
  r.scene.commit(r.tx);
  r.scene.undo();
  EXPECT_EQ(r.text(), r.before);
}

TEST(ScriptDom, InsertBeforeAndMoves) {
  ScriptRun r;
  uint64_t grp = r.id("grp"), a = r.id("a"), c = r.id("c");
  // Reference 0 appends at the end.
  uint64_t n = r.dom.create("path");
  r.dom.insert_before(grp, n, 0);
  EXPECT_EQ(r.dom.children(grp).back(), r.dom.children(grp)[2]);
  EXPECT_EQ(r.dom.tag(r.dom.children(grp)[2]), "path");
  // The expected lists hold scene nids, so the new path is named by its nid from here on, not by
  // its record handle n.
  uint64_t p3 = r.dom.children(grp)[2];
  // Moving a forward within its own parent lands it just before the reference.
  r.dom.insert_before(grp, a, p3);
  EXPECT_EQ(r.dom.children(grp), (std::vector<uint64_t>{c, a, p3}));
  // The backward case: from c, a, p3 the last child goes to the front.
  r.dom.insert_before(grp, p3, c);
  EXPECT_EQ(r.dom.children(grp), (std::vector<uint64_t>{p3, c, a}));
  // Moving to another parent.
  r.dom.append(r.id("L1"), c);
  EXPECT_EQ(r.dom.parent(c), r.id("L1"));
  // A node into itself or its own descendant, and a scene node under a record, do nothing.
  size_t before = r.changes();
  r.dom.append(grp, grp);
  r.dom.append(a, grp);
  r.dom.append(r.dom.create("g"), a);
  EXPECT_EQ(r.changes(), before);
  EXPECT_EQ(r.dom.parent(grp), r.id("L2"));
}

TEST(ScriptDom, RecordCyclesAndRemove) {
  ScriptRun r;
  uint64_t g1 = r.dom.create("g"), g2 = r.dom.create("g"), x = r.dom.create("rect");
  r.dom.append(g1, g2);
  r.dom.append(g2, x);
  // The chain is already g1, g2, x, so putting g1 under x would close a loop. The call is ignored
  // and g1 keeps no parent.
  r.dom.append(x, g1);   // g1 would hold itself
  r.dom.append(g2, g2);
  EXPECT_EQ(r.dom.parent(g1), 0u);
  EXPECT_TRUE(r.dom.children(x).empty());
  // Re-appending moves the record; remove takes it out and it can be inserted again.
  r.dom.append(g1, x);
  EXPECT_TRUE(r.dom.children(g2).empty());
  EXPECT_EQ(r.dom.children(g1), (std::vector<uint64_t>{g2, x}));
  r.dom.remove(g2);
  EXPECT_EQ(r.dom.children(g1), std::vector<uint64_t>{x});
  EXPECT_EQ(r.dom.parent(g2), 0u);
  // All the earlier edits were between records and left the count at 0, so this insertion is the
  // first change.
  r.dom.append(r.dom.current_layer(), g2);
  EXPECT_EQ(r.changes(), 1u);
  // Remove of a scene node records one change; of an unknown nid nothing.
  r.dom.remove(r.id("p"));
  r.dom.remove(999999);
  // One for inserting g2 and one for removing p; the unknown nid adds none.
  EXPECT_EQ(r.changes(), 2u);
  EXPECT_EQ(r.id("p"), 0u);
}

// Builds 200,001 nested groups. A walk that called itself once per level could exhaust the stack,
// so inserting, looking up and rolling back must all cope with this depth.
TEST(ScriptDom, DeepRecordChainDoesNotRecurse) {
  ScriptRun r;
  uint64_t top = r.dom.create("g"), cur = top;
  for (int i = 0; i < 200000; ++i) {
    uint64_t n = r.dom.create("g");
    r.dom.append(cur, n);
    cur = n;
  }
  r.dom.set_attr(cur, "id", "deepest");
  r.dom.append(r.dom.current_layer(), top);
  EXPECT_NE(r.id("deepest"), 0u);
  r.scene.rollback(r.tx);
}

TEST(ScriptDom, CloneCopiesWithoutDuplicatingText) {
  ScriptRun r;
  uint64_t grp = r.id("grp");
  // A clone is a tree of records, not scene nodes, and it copies the id too. Once it is inserted,
  // two groups are called grp, so the test finds the new one as the last child of L2.
  uint64_t copy = r.dom.clone(grp, true);
  ASSERT_GE(copy, kRecordHandleBase + 1);
  EXPECT_EQ(r.dom.get_attr(copy, "id"), "grp");
  std::vector<uint64_t> kids = r.dom.children(copy);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_GE(kids[0], kRecordHandleBase);
  EXPECT_EQ(r.dom.tag(kids[1]), "circle");
  EXPECT_EQ(r.dom.parent(kids[0]), copy);
  EXPECT_TRUE(r.dom.children(r.dom.clone(grp, false)).empty());
  EXPECT_EQ(r.dom.clone(0, true), 0u);
  r.dom.append(r.id("L2"), copy);
  uint64_t added = r.dom.children(r.id("L2")).back();
  EXPECT_EQ(r.dom.get_attr(added, "fill"), "red");
  EXPECT_EQ(r.dom.descendants(r.id("L2"), "circle").size(), 2u);

  // A text with tspans: each element keeps its own text only.
  uint64_t t = r.dom.clone(r.id("t"), true);
  r.dom.append(r.id("L1"), t);
  // If an element also took the text of its descendants, B and C would appear more than once here.
  EXPECT_EQ(r.dom.get_text(t), "ABC");
  EXPECT_EQ(r.dom.get_text(r.id("t")), "ABC");
}

TEST(ScriptDom, TextAndRuns) {
  ScriptRun r;
  uint64_t t = r.id("t");
  // The third run has no fill of its own and reports the blue it inherits.
  EXPECT_EQ(r.dom.text_runs(t), (std::vector<ScriptTextRun>{{"A", "", ""}, {"B", "", "blue"}, {"C", "", "blue"}}));
  // The first run has neither style nor fill and becomes plain text, the empty one is dropped, and
  // the last becomes a tspan. That leaves two children, and reading the runs back gives two.
  r.dom.set_text_runs(t, {{"x&y", "", ""}, {"", "", "red"}, {"z", "font-weight:bold", "green"}});
  const svgscene::Node* tn = r.scene.find(t);
  ASSERT_EQ(tn->children.size(), 2u);
  EXPECT_EQ(tn->children[0].raw, "x&amp;y");
  ASSERT_EQ(tn->children[1].attrs.size(), 3u);
  EXPECT_EQ(tn->children[1].attrs[0].name, "fill");
  EXPECT_EQ(tn->children[1].attrs[1].name, "style");
  EXPECT_EQ(tn->children[1].attrs[2].name, "xml:space");
  EXPECT_EQ(r.dom.text_runs(t), (std::vector<ScriptTextRun>{{"x&y", "", ""}, {"z", "font-weight:bold", "green"}}));

  r.dom.set_text(t, "");
  // Empty text removes the children altogether and leaves no empty text node behind.
  EXPECT_TRUE(r.scene.find(t)->children.empty());
  r.dom.set_text(t, "a<b");
  EXPECT_EQ(r.dom.get_text(t), "a<b");

  uint64_t rec = r.dom.create("text");
  // A record does not keep separate runs: the texts are joined to pq and the red fill is lost.
  // Runs with their own look need the text to be in the scene first.
  r.dom.set_text_runs(rec, {{"p", "", "red"}, {"q", "", ""}});
  EXPECT_EQ(r.dom.text_runs(rec), (std::vector<ScriptTextRun>{{"pq", "", ""}}));
  r.dom.set_text(0, "nothing");  // no element: nothing
  r.scene.commit(r.tx);
  r.scene.undo();
  EXPECT_EQ(r.text(), r.before);
}

TEST(ScriptDom, StylePropertyLookup) {
  svgscene::Node el = svgscene::make_element("text", {{"font-size", "30"}, {"fill", ""}});
  struct Case {
    std::string style, name, want;
  } cases[] = {
      {"font-size:12", "font-size", "30"},  // attribute wins
      {"fill: red ;", "fill", "red"},        // empty attribute: style text
      {"font-size-adjust:2; font-size : 12px", "font-family", ""},
      {"font-family-x:1;font-family :  Serif Bold \t", "font-family", "Serif Bold"},
      {"xfont-family:A", "font-family", ""},
      {"font-family:", "font-family", ""},
      {"", "font-weight", ""},
  };
  // A property name must match whole, so font-size-adjust, font-family-x and xfont-family do not
  // count. Space around the value is trimmed, space inside it is kept.
  for (const Case& c : cases) EXPECT_EQ(svgscene::style_property(el, c.style, c.name), c.want) << c.style;
  svgscene::Node bare = svgscene::make_element("text", {});
  // Without the attribute the style is used: the search passes over font-size-adjust and finds
  // 12px.
  EXPECT_EQ(svgscene::style_property(bare, "font-size-adjust:2; font-size : 12px", "font-size"), "12px");
}

TEST(ScriptDom, BoundingBoxes) {
  ScriptRun r(R"X(<svg xmlns="http://www.w3.org/2000/svg"><g id="L"><title>L</title>)X"
        R"X(<text id="t1" x="10" y="50" text-anchor="middle">hello</text>)X"
        R"X(<text id="t2" x="10px" y="50" style="font-size : 12px;text-anchor:end">hi</text><text id="t3"/>)X"
        R"X(<g id="g"><rect x="0" y="0" width="10" height="10"><rect x="100" y="100" width="1" height="1"/></rect>)X"
        R"X(<circle cx="20" cy="20" r="5" transform="scale(3)"/></g></g></svg>)X");
  std::vector<double> sizes;
  // Fixed metrics make the boxes independent of installed fonts, and each call's font size is
  // noted for the check below.
  r.ctx.measure = [&](std::string_view, const svgscene::TextFont& f) {
    sizes.push_back(f.size);
    svgscene::TextMeasure m;
    m.advance = 100;
    m.ascent = -20;
    m.descent = 5;
    return m;
  };
  // The middle anchor moves the left edge back by half the advance, 10 - 50 = -40. The top is the
  // baseline plus the ascent, 50 - 20 = 30, and the height is 20 + 5 = 25.
  EXPECT_EQ(r.dom.bbox(r.id("t1")), (ScriptBBox{-40, 30, 100, 25}));
  // The end anchor moves back by the whole advance, 10 - 100 = -90; the px on x does not disturb
  // the number.
  EXPECT_EQ(r.dom.bbox(r.id("t2")), (ScriptBBox{-90, 30, 100, 25}));
  // t1 names no size and gets 24. t2 takes 12 from its style, and each box measured its text once.
  EXPECT_EQ(sizes, (std::vector<double>{24, 12}));
  EXPECT_EQ(r.dom.bbox(r.id("t3")), (ScriptBBox{}));  // no text
  // Union of the outlines in their own coordinates; the rect's child is never visited.
  EXPECT_EQ(r.dom.bbox(r.id("g")), (ScriptBBox{0, 0, 25, 25}));
  EXPECT_EQ(r.dom.bbox(0), (ScriptBBox{}));
  uint64_t rec = r.dom.create("ellipse");
  r.dom.set_attr(rec, "cx", "5");
  r.dom.set_attr(rec, "cy", "5");
  r.dom.set_attr(rec, "rx", "2");
  r.dom.set_attr(rec, "ry", "1");
  // Records have boxes too: 5 - 2 = 3 and 5 - 1 = 4, with twice each radius as the size.
  EXPECT_EQ(r.dom.bbox(rec), (ScriptBBox{3, 4, 4, 2}));
  EXPECT_EQ(svgscene::element_bbox(r.scene, r.id("g")), (ScriptBBox{0, 0, 25, 25}));
  EXPECT_EQ(svgscene::element_bbox(r.scene, 424242), (ScriptBBox{}));
}

TEST(ScriptDom, TextBoxesReadTheirFontByTheStyleLookupRule) {
  // Each property: a non-empty attribute (by local name, the first of its
  // name), else the first declaration of the style that names it exactly.
  struct Case {
    // Pasted into the text tag as XML source, so the parser turns &#9; into a tab before the style
    // is searched.
    const char* attrs;
    const char* family;
    double size;
    // Weight is 400 by default, 700 for bold, or the number given. Slant is 0 for upright, 1 for
    // italic and 2 for oblique. An empty first font-style still counts as the first, so the italic
    // after it is not used.
    int32_t weight, slant;
    double left;  // x 100, advance 100: the anchor's doing
  } cases[] = {
      {R"(style="font-family-x:1;font-family :  Serif Bold &#9;")", "Serif Bold", 24, 400, 0, 100},
      {R"(font-size="30" style="font-size:12")", "Sans", 30, 400, 0, 100},
      {R"(font-weight="" style="font-weight: bold")", "Sans", 24, 700, 0, 100},
      {R"(style="font-style:;font-style:italic")", "Sans", 24, 400, 0, 100},
      {R"(style="xfont-size:50; font-size:9;font-style : oblique")", "Sans", 9, 400, 2, 100},
      {R"(style=" &#9;text-anchor : end ;font-weight:650")", "Sans", 24, 650, 0, 0},
      {R"(text-anchor="middle" style="text-anchor:end;font-style:italic")", "Sans", 24, 400, 1, 50},
      {R"(xmlns:v="urn:v" v:font-size="17" font-size="40")", "Sans", 17, 400, 0, 100},
      {R"(style="font-size 3: 12; font-size:" font-family="Mono")", "Mono", 24, 400, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    ScriptRun r(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="L"><title>L</title><text id="t" x="100" )") +
                c.attrs + ">hi</text></g></svg>");
    // Declared anew for each case, so a font seen in an earlier one cannot satisfy the checks.
    svgscene::TextFont seen;
    r.ctx.measure = [&](std::string_view, const svgscene::TextFont& f) {
      seen = f;
      svgscene::TextMeasure m;
      m.advance = 100;
      m.ascent = -20;
      m.descent = 5;
      return m;
    };
    // Has to run before the font checks, because the measuring callback fills seen during this
    // call.
    const ScriptBBox box = r.dom.bbox(r.id("t"));
    EXPECT_EQ(seen.familyList, c.family);
    EXPECT_EQ(seen.size, c.size);
    EXPECT_EQ(seen.cssWeight, c.weight);
    EXPECT_EQ(seen.slant, c.slant);
    EXPECT_EQ(box.x, c.left);
  }
}

TEST(ScriptDom, SerializeSeesTheRunsEdits) {
  ScriptRun r;
  r.dom.set_attr(r.id("a"), "fill", "#123456");
  // The edit shows although the transaction is still open.
  EXPECT_NE(r.dom.serialize().find("#123456"), std::string::npos);
  // The byte 0xFF cannot occur in UTF-8. With it in one attribute the whole result is empty, not a
  // partial document.
  r.dom.set_attr(r.id("a"), "fill", "\xff");
  EXPECT_EQ(r.dom.serialize(), "");
}

}  // namespace

#include "scene/geometry/move.h"
#include "scene/core/attr_batch.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/transform.h"
#include "scene_doc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace svgscene;

namespace {

// Runs fn inside one transaction and commits it.
template <typename Fn>
void edit(SceneDoc& doc, Fn&& fn) {
  Transaction tx = doc.scene.begin("Move", false);
  fn(tx);
  doc.scene.commit(tx);
}

// batched: the edits go through an AttrBatch of the transaction.
MoveResult move(SceneDoc& doc, std::string_view id, double dx, double dy, bool batched = false) {
  MoveResult r;
  edit(doc, [&](Transaction& tx) {
    if (!batched) {
      r = translate_node(doc.scene.root(), tx, doc.nid(id), dx, dy);
      return;
    }
    AttrBatch batch(tx);
    r = translate_node(doc.scene.root(), batch, doc.nid(id), dx, dy);
  });
  return r;
}

}  // namespace

TEST(MoveElements, BakesGeometryAttributes) {
  struct Case {
    const char* svg;
    double dx, dy;
    std::vector<std::pair<const char*, const char*>> attrs;  // expected values on element "e"
  };
  const Case cases[] = {
      {R"SVG(<svg><rect id="e" x='10' y='10' width='5' height='5'/></svg>)SVG", 3, 4,
       {{"x", "13"}, {"y", "14"}, {"width", "5"}, {"height", "5"}}},
      {R"SVG(<svg><rect id="e" width="5" height="5.0"/></svg>)SVG", 3, 4,
       {{"x", "3"}, {"y", "4"}, {"height", "5"}}},
      {R"SVG(<svg><g transform="scale(2)"><rect id="e" x="0" y="0"/></g></svg>)SVG", 10, 10,
       {{"x", "5"}, {"y", "5"}}},
      {R"SVG(<svg><g transform="scale(0)"><rect id="e" x="0" y="0"/></g></svg>)SVG", 10, 10,
       {{"x", "10"}, {"y", "10"}}},
      {R"SVG(<svg><rect id="e" transform="matrix(0,1,-1,0,0,0)" x="0" y="0"/></svg>)SVG", 10, 0,
       {{"x", "0"}, {"y", "-10"}}},
      {R"SVG(<svg><polygon id="e" points="0,0 10,0 10,10"/></svg>)SVG", 1, 1, {{"points", "1,1 11,1 11,11 "}}},
      {R"SVG(<svg><circle id="e" cx="1" r="2"/></svg>)SVG", 1, 1, {{"cx", "2"}, {"cy", "1"}, {"r", "2"}}},
      {R"SVG(<svg><ellipse id="e" cx="1" cy="1" rx="2"/></svg>)SVG", 1, 1, {{"cx", "2"}, {"cy", "2"}, {"rx", "2"}}},
      {R"SVG(<svg><line id="e" x2="5"/></svg>)SVG", 1, 2, {{"x1", "1"}, {"y1", "2"}, {"x2", "6"}, {"y2", "2"}}},
      {R"SVG(<svg><path id="e" d="M10 20 l5 5 H40 v-3 Z"/></svg>)SVG", 1, 2, {{"d", "M11,22 l5,5 H41 v-3 z"}}},
      {R"SVG(<svg><use id="e" href="#x" x="1"/></svg>)SVG", 2, 2, {{"x", "3"}}},
      {R"SVG(<svg><text id="e" x="1 2 3" y="4">a</text></svg>)SVG", 1, 1, {{"x", "2 3 4"}, {"y", "5"}}},
      {R"SVG(<svg><rect id="e" clip-path="url(#c)" x="1"/></svg>)SVG", 1, 0, {{"x", "2"}}},
      // A transform the style declares wins over the attribute; one readers
      // drop (a unit they do not take) leaves the attribute's.
      {R"SVG(<svg><rect id="e" style="transform:scale(2)" x="10" y="10"/></svg>)SVG", 10, 10, {{"x", "15"}, {"y", "15"}}},
      {R"SVG(<svg><rect id="e" style="fill:red; transform: translate(3px,1px) rotate(90deg)" transform="scale(2)"/></svg>)SVG",
       10, 0, {{"y", "-10"}}},
      {R"SVG(<svg><rect id="e" style="transform:none" transform="scale(2)" x="0"/></svg>)SVG", 10, 0, {{"x", "10"}}},
      {R"SVG(<svg><rect id="e" style="transform:rotate(1em)" transform="scale(2)" x="0"/></svg>)SVG", 10, 0, {{"x", "5"}}},
      // Offsets whose binary sums carry noise (0.7 + 0.1 is 0.7999999999999999)
      // give the short decimals; numbers that need all their digits keep them,
      // and an axis not moved along is written as it was read.
      {R"SVG(<svg><rect id="e" x="0.7" y="0.1"/></svg>)SVG", 0.1, 0.2, {{"x", "0.8"}, {"y", "0.3"}}},
      {R"SVG(<svg><rect id="e" x="10.1" y="0.30000000000000004"/></svg>)SVG", 80.1, 0,
       {{"x", "90.2"}, {"y", "0.30000000000000004"}}},
      {R"SVG(<svg><rect id="e" x="0.3333333333333333" y="-0.3"/></svg>)SVG", 1, 0.30000000000000004,
       {{"x", "1.3333333333333333"}, {"y", "0"}}},
      {R"SVG(<svg><circle id="e" cx="1.1" cy="4.35"/></svg>)SVG", 2.2, 0.1, {{"cx", "3.3"}, {"cy", "4.45"}}},
      {R"SVG(<svg><line id="e" x1="0.7" x2="1.1"/></svg>)SVG", 0.1, 0, {{"x1", "0.8"}, {"x2", "1.2"}}},
      {R"SVG(<svg><polygon id="e" points="0.7,0.1 1.1,4.35"/></svg>)SVG", 0.1, 0.2,
       {{"points", "0.8,0.3 1.2,4.55 "}}},
      {R"SVG(<svg><path id="e" d="M0.7 0.1 L1.1 4.35"/></svg>)SVG", 0.1, 0.2, {{"d", "M0.8,0.3 L1.2,4.55 "}}},
      {R"SVG(<svg><text id="e" x="0.7 1.1" y="0.1">a</text></svg>)SVG", 0.1, 0.2, {{"x", "0.8 1.2"}, {"y", "0.3"}}},
      // A number with separators around it is read as the attribute's number
      // is read everywhere: a comma before it reads as no number (0).
      {R"SVG(<svg><rect id="e" x=",5" y=" 2 " width="5," height="4 ,"/></svg>)SVG", 1, 1,
       {{"x", "1"}, {"y", "3"}, {"width", "5"}, {"height", "4"}}},
      {R"SVG(<svg><circle id="e" cx="+.5" cy="1e1" r="&#9;3"/></svg>)SVG", 1, 1, {{"cx", "1.5"}, {"cy", "11"}, {"r", "3"}}},
      // What follows the last whole pair stays as written: readers that drop
      // it, or the whole list, still do.
      {R"SVG(<svg><polygon id="e" points="1,2 3"/></svg>)SVG", 1, 1, {{"points", "2,3  3"}}},
      {R"SVG(<svg><polyline id="e" points="0 0 5,5 text 7 7"/></svg>)SVG", 1, 1, {{"points", "1,1 6,6  text 7 7"}}},
      {R"SVG(<svg><polygon id="e" points="1,2 3,4 "/></svg>)SVG", 1, 1, {{"points", "2,3 4,5 "}}},
  };
  for (const bool batched : {false, true})
    for (const Case& c : cases) {
      SceneDoc doc(c.svg);
      MoveResult r = move(doc, "e", c.dx, c.dy, batched);
      EXPECT_EQ(r.moved, (std::vector<uint64_t>{doc.nid("e")})) << c.svg << batched;
      EXPECT_TRUE(r.fallback.empty()) << c.svg << batched;
      for (const auto& [name, value] : c.attrs)
        EXPECT_EQ(doc.attr("e", name), value) << c.svg << " " << name << " " << batched;
      // Batched, the element's edits are one change.
      if (batched) { EXPECT_EQ(doc.scene.history().entries().back().size(), 1u) << c.svg; }
    }
  // A use without x stands at 0: it gets the coordinate, so it really moves;
  // an axis it does not move along stays absent.
  SceneDoc doc(R"SVG(<svg><use id="e" href="#x"/></svg>)SVG");
  EXPECT_EQ(move(doc, "e", 1, 0).moved.size(), 1u);
  EXPECT_EQ(doc.attr("e", "x"), "1");
  EXPECT_FALSE(doc.has("e", "y"));
}

TEST(MoveElements, TextWithTspans) {
  for (const bool batched : {false, true}) {
    SceneDoc doc(R"SVG(<svg><text id="t" x="5" y="9" font-size="10"><tspan id="a" x="5 6 7">a</tspan>)SVG"
                 R"SVG(<tspan id="b" x=" 5 " y="2"><tspan id="c" y="1">c</tspan></tspan>)SVG"
                 R"SVG(<tspan id="d" y="4,5 6" x="2em">d<tspan id="e" x="1 2">e</tspan></tspan></text></svg>)SVG");
    move(doc, "t", 1, 0, batched);
    EXPECT_EQ(doc.attr("t", "x"), "6");
    EXPECT_EQ(doc.attr("t", "y"), "9");
    // Every number of a list places a character: all of them move.
    EXPECT_EQ(doc.attr("a", "x"), "6 7 8");
    EXPECT_EQ(doc.attr("d", "y"), "4,5 6");
    // A length in ems is taken in user units of the font size.
    EXPECT_EQ(doc.attr("d", "x"), "21");
    EXPECT_EQ(doc.attr("e", "x"), "2 3");
    EXPECT_EQ(doc.attr("b", "x"), "6");
    EXPECT_EQ(doc.attr("b", "y"), "2");
    EXPECT_EQ(doc.attr("c", "y"), "1");
  }
}

// The positions of a text's tspans in units or percentages move in user
// units, each taken of its own reference (the viewport's width for x, its
// height for y, the element's font size for ems); relative offsets stay.
// Where one cannot be read as readers read it, the whole text moves by its
// transform instead and no position is rewritten.
TEST(MoveElements, TextPositionsWithUnits) {
  struct Case {
    const char* svg;
    const char* x;  // the tspan's after a move by 10, 5; null: the text moved by its transform
    const char* y;
  };
  const Case cases[] = {
      {R"SVG(<svg viewBox="0 0 200 100"><text id="t" x="1"><tspan id="s" x="10%" y="10%">a</tspan></text></svg>)SVG",
       "30", "15"},
      {R"SVG(<svg width="400" height="50"><text id="t" x="1"><tspan id="s" x="1in 10mm" y="3pt">a</tspan></text></svg>)SVG",
       "106 47.7952755905512", "9"},
      {R"SVG(<svg font-size="8"><text id="t" x="1" font-size="20"><tspan id="s" x="1em" y="2" font-size="50%">a</tspan></text></svg>)SVG",
       "20", "7"},
      {R"SVG(<svg font-size="8"><text id="t" x="1"><tspan font-size="2em"><tspan id="s" x="0.5em, 5 2%">a</tspan></tspan></text></svg>)SVG",
       nullptr, nullptr},
      {R"SVG(<svg viewBox="0 0 100 100" font-size="8"><text id="t" x="1"><tspan font-size="2em"><tspan id="s" x="0.5em, 5 2%" dx="1em" dy="5%">a</tspan></tspan></text></svg>)SVG",
       "18 15 12", nullptr},
      // No viewport size, no font size, units readers measure differently, a style setting the font.
      {R"SVG(<svg><text id="t" x="1"><tspan id="s" x="10%">a</tspan></text></svg>)SVG", nullptr, nullptr},
      {R"SVG(<svg><text id="t" x="1"><tspan id="s" x="1em">a</tspan></text></svg>)SVG", nullptr, nullptr},
      {R"SVG(<svg font-size="8"><text id="t" x="1"><tspan id="s" y="1ex">a</tspan></text></svg>)SVG", nullptr, nullptr},
      {R"SVG(<svg font-size="8"><text id="t" x="1"><tspan id="s" x="1vw">a</tspan></text></svg>)SVG", nullptr, nullptr},
      {R"SVG(<svg font-size="8"><text id="t" x="1" style="font-size:9px"><tspan id="s" x="1em">a</tspan></text></svg>)SVG",
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    // (A case whose x is given and y null moves no y: the tspan has none, or only offsets.)
    SceneDoc doc(c.svg);
    const std::string dx = doc.attr("s", "dx"), dy = doc.attr("s", "dy");
    const std::string before = doc.text();
    const MoveResult r = move(doc, "t", 10, 5);
    if (!c.x) {
      EXPECT_TRUE(r.moved.empty());
      EXPECT_EQ(doc.text(), before);
      continue;
    }
    EXPECT_EQ(r.moved.size(), 1u);
    EXPECT_EQ(doc.attr("s", "x"), c.x);
    if (c.y) {
      EXPECT_EQ(doc.attr("s", "y"), c.y);
    }
    EXPECT_EQ(doc.attr("s", "dx"), dx);
    EXPECT_EQ(doc.attr("s", "dy"), dy);
  }
}

TEST(MoveElements, Fallbacks) {
  struct Case {
    const char* svg;
    bool moved;
  };
  const Case cases[] = {
      {R"SVG(<svg><rect id="e" clip-path="url(#c)"/><clipPath id="c"/></svg>)SVG", false},
      {R"SVG(<svg><g id="e"><rect mask="url( '#m')"/></g><mask id="m"/></svg>)SVG", false},
      // A filter in user space stays where it is unless the transform moves it.
      {R"SVG(<svg><rect id="e" filter="url(#f)" width="1"/><filter id="f"/></svg>)SVG", false},
      {R"SVG(<svg><g id="e"><rect filter="url(#f)" width="1"/></g><filter id="f"/></svg>)SVG", false},
      // A filter that names no element, or a filter function, moves with the geometry.
      {R"SVG(<svg><rect id="e" filter="url(#none)" width="1"/></svg>)SVG", true},
      {R"SVG(<svg><rect id="e" filter="blur(2px)" width="1"/></svg>)SVG", true},
      {R"SVG(<svg><rect id="e" data-pdf-oid="7"/></svg>)SVG", false},
      {R"SVG(<svg><rect id="e" data-idml-self="u1"/></svg>)SVG", false},
      {R"SVG(<svg><path id="e" d="M0 0 X"/></svg>)SVG", false},
      {R"SVG(<svg><path id="e"/></svg>)SVG", false},
      {R"SVG(<svg><polyline id="e" points=""/></svg>)SVG", false},
      {R"SVG(<svg><defs id="e"/></svg>)SVG", false},
      {R"SVG(<svg><g id="e"><defs/></g></svg>)SVG", false},
      // Units and percentages are never dropped: such shapes move through their transform.
      {R"SVG(<svg><rect id="e" x="10%" y="0"/></svg>)SVG", false},
      {R"SVG(<svg><circle id="e" cx="1in"/></svg>)SVG", false},
      {R"SVG(<svg><text id="e" x="1em">a</text></svg>)SVG", false},
      {R"SVG(<svg><rect id="e" x=" 10 " y=""/></svg>)SVG", true},
      // Text on a path moves with its path; on none of the drawing's, by its transform.
      {R"SVG(<svg><path id="p" d="M0 0H9"/><text id="e"><textPath href="#p">a</textPath></text></svg>)SVG", true},
      {R"SVG(<svg><filter id="f"/><path id="p" d="M0 0H9"/><text id="e"><textPath href="#p" filter="url(#f)">a</textPath></text></svg>)SVG",
       true},
      {R"SVG(<svg><text id="e"><textPath path="M0 0H9">a</textPath></text></svg>)SVG", false},
      {R"SVG(<svg><path id="p" d="M0 0H9"/><text id="e"><textPath href="p">a</textPath></text></svg>)SVG", false},
      {R"SVG(<svg><text id="e"><textPath href="#gone">a</textPath></text></svg>)SVG", false},
  };
  for (const Case& c : cases) {
    SceneDoc doc(c.svg);
    const std::string before = doc.text();
    MoveResult r = move(doc, "e", 5, 5);
    if (c.moved) {
      EXPECT_EQ(r.moved.size(), 1u) << c.svg;
      continue;
    }
    EXPECT_TRUE(r.moved.empty()) << c.svg;
    ASSERT_FALSE(r.fallback.empty()) << c.svg;
    EXPECT_EQ(r.fallback.back(), doc.nid("e")) << c.svg;
    EXPECT_EQ(doc.text(), before) << c.svg;
  }
  SceneDoc doc(R"SVG(<svg><rect id="e"/></svg>)SVG");
  edit(doc, [&](Transaction& tx) {
    EXPECT_EQ(translate_node(doc.scene.root(), tx, 424242, 1, 1).fallback, (std::vector<uint64_t>{424242}));
  });
}

TEST(MoveElements, GroupCollectsChildren) {
  // A member placed from a PDF page, deep in the group, keeps its geometry;
  // the members that fill with a paint server are noted.
  SceneDoc doc(R"SVG(<svg><g id="g"><rect id="a" fill="url(#p)"/><defs id="d"/><g id="inner">)SVG"
               R"SVG(<circle id="c" r="1" fill="red"/><rect id="o" data-pdf-oid="3" x="4"/></g></g></svg>)SVG");
  MoveResult r = move(doc, "g", 1, 1);
  EXPECT_EQ(r.moved, (std::vector<uint64_t>{doc.nid("a"), doc.nid("c")}));
  EXPECT_EQ(r.fallback, (std::vector<uint64_t>{doc.nid("d"), doc.nid("o")}));
  EXPECT_EQ(r.filled, (std::vector<std::pair<uint64_t, std::string>>{{doc.nid("a"), "p"}}));
  EXPECT_EQ(doc.attr("c", "cx"), "1");
  EXPECT_EQ(doc.attr("o", "x"), "4");
}

TEST(MoveElements, UndoRestoresBytesRedoReapplies) {
  const char* svg =
      "<svg>\n  <rect id='r' x = '10.0'  y=\"1e1\" width='5'/>\n  <path id='p' d='m0 0 h10'/>\n"
      "  <polygon id='q' points='0,0 1,1'/>\n</svg>\n";
  SceneDoc doc(svg);
  ASSERT_EQ(doc.text(), svg);
  edit(doc, [&](Transaction& tx) {
    for (const char* id : {"r", "p", "q"}) translate_node(doc.scene.root(), tx, doc.nid(id), 2, 3);
  });
  const std::string moved = doc.text();
  EXPECT_NE(moved, svg);
  EXPECT_EQ(doc.attr("p", "d"), "m2,3 h10 ");
  doc.scene.undo();
  EXPECT_EQ(doc.text(), svg);
  doc.scene.redo();
  EXPECT_EQ(doc.text(), moved);
}

TEST(MoveElements, TranslateByTransform) {
  for (const bool batched : {false, true}) {
    SceneDoc doc(R"SVG(<svg><g transform="translate(5,5) scale(2)"><rect id="r" transform="rotate(30)"/>)SVG"
                 R"SVG(<rect id="plain"/></g><rect id="top" transform=" "/>)SVG"
                 R"SVG(<g style="transform:scale(2)"><rect id="styled" style="fill:red;transform: rotate(90deg); x:1" transform="scale(3)"/></g></svg>)SVG");
    edit(doc, [&](Transaction& tx) {
      const Node& root = doc.scene.root();
      AttrBatch batch(tx);
      auto by = [&](uint64_t nid, double dx, double dy) {
        if (batched)
          translate_by_transform(root, batch, nid, dx, dy);
        else
          translate_by_transform(root, tx, nid, dx, dy);
      };
      by(doc.nid("r"), 10, 4);
      by(doc.nid("plain"), 1, 0);
      by(doc.nid("top"), 1, 2);
      by(doc.nid("styled"), 4, 0);
      by(doc.nid("top"), 0, 0);  // nothing
      by(999999, 1, 1);          // nothing
    });
    EXPECT_EQ(doc.attr("r", "transform"), "translate(5,2) rotate(30)") << batched;
    EXPECT_EQ(doc.attr("plain", "transform"), "translate(0.5,0)") << batched;
    EXPECT_EQ(doc.attr("top", "transform"), "translate(1,2)  ") << batched;
    // The style's transform, which readers draw, takes the move (through its parent's).
    EXPECT_EQ(doc.attr("styled", "style"), "fill:red;transform:translate(2px, 0px) rotate(90deg); x:1") << batched;
    EXPECT_EQ(doc.attr("styled", "transform"), "scale(3)") << batched;
    EXPECT_EQ(doc.scene.history().entries().back().size(), batched ? 1u : 4u);
  }
}

// A move written before a transform list is taken into a plain translate
// leading it (a transform property's in px), and written before anything else.
TEST(MoveElements, AMoveJoinsTheTranslateLeadingTheList) {
  struct Case {
    const char* list;
    bool css;
    const char* moved;  // after a move by (1, 2)
  } const cases[] = {
      {"", false, "translate(1,2)"},
      {"translate(3)", false, "translate(4,2)"},
      {" translate ( 3 , 4 ) , rotate(9)", false, "translate(4,6) rotate(9)"},
      {"translate(3 4)scale(2)", false, "translate(4,6) scale(2)"},
      {"translate(-1,-2)", false, "translate(0,0)"},
      {"translate(2px)", false, "translate(1,2) translate(2px)"},
      {"translateX(2)", false, "translate(1,2) translateX(2)"},
      {"translate(,3)", false, "translate(1,2) translate(,3)"},
      {"translate(1,2,3)", false, "translate(1,2) translate(1,2,3)"},
      {"rotate(5) translate(3)", false, "translate(1,2) rotate(5) translate(3)"},
      {"translate(3px, 4px) rotate(9deg)", true, "translate(4px, 6px) rotate(9deg)"},
      {"translate(0, 4px)", true, "translate(1px, 6px)"},
      {"translate(3, 4px)", true, "translate(1px, 2px) translate(3, 4px)"},
      {"translate(3em)", true, "translate(1px, 2px) translate(3em)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(translate_before(c.list, 1, 2, &fmt_num, c.css), c.moved);
  }
  // Sums without the noise of binary arithmetic.
  EXPECT_EQ(translate_before("translate(0.7,0.1)", 0.1, 0.2, &fmt_num), "translate(0.8,0.3)");
}

// A transform attribute in error is drawn as none: world matrices read it
// so, and a move by the transform takes its place (kept behind the move, it
// would put the whole list in error and the element would stay).
TEST(MoveElements, ATransformInErrorIsDrawnAsNoneAndGivesWayToTheMove) {
  SceneDoc doc(R"SVG(<svg><rect id="bad" transform="qwe"/><rect id="part" transform="translate(10) qwe"/>)SVG"
               R"SVG(<rect id="units" transform="translate(2px)"/></svg>)SVG");
  EXPECT_TRUE(world_transform(doc.scene, doc.nid("part")).is_identity());
  EXPECT_EQ(world_transform(doc.scene, doc.nid("units")).e, 2);
  edit(doc, [&](Transaction& tx) {
    for (const char* id : {"bad", "part", "units"}) translate_by_transform(doc.scene.root(), tx, doc.nid(id), 1, 2);
  });
  EXPECT_EQ(doc.attr("bad", "transform"), "translate(1,2)");
  EXPECT_EQ(doc.attr("part", "transform"), "translate(1,2)");
  EXPECT_EQ(doc.attr("units", "transform"), "translate(1,2) translate(2px)");
}

TEST(MoveElements, ShiftAttrAndTransformOnly) {
  SceneDoc doc(R"SVG(<svg><text id="t" x="1.5px" y="2 3" dx="q">a</text><g id="g"><rect clip-path="url(#c)"/></g><clipPath id="c"/></svg>)SVG");
  edit(doc, [&](Transaction& tx) {
    const Node& t = doc.el("t");
    shift_attr(tx, t, t.nid, "x", 1);
    shift_attr(tx, doc.el("t"), t.nid, "y", 1);
    shift_attr(tx, doc.el("t"), t.nid, "missing", 1);
  });
  EXPECT_EQ(doc.attr("t", "x"), "2.5");
  EXPECT_EQ(doc.attr("t", "y"), "3 4");
  EXPECT_FALSE(doc.has("t", "missing"));
  EXPECT_TRUE(is_transform_only_nid(doc.scene.root(), doc.nid("g")));
  EXPECT_FALSE(is_transform_only_nid(doc.scene.root(), doc.nid("t")));
  EXPECT_FALSE(is_transform_only_nid(doc.scene.root(), 999999));
}

// An element clipped, masked or filtered moves by its transform, so that the
// effect (laid out in user space) moves with it: the reference its style
// declares counts, and wins over the attribute.
TEST(MoveElements, EffectsNamedByTheStyleMoveByTheTransform) {
  const std::pair<const char*, bool> cases[] = {
      {R"x(style="clip-path:url(#c)")x", true},
      {R"x(style="fill:red; mask: url('#c') !important")x", true},
      {R"x(style="filter:url(#c)")x", true},
      {R"x(clip-path="url(#c)" style="clip-path:none")x", false},
      {R"x(style="filter:url(#missing)")x", false},
      {R"x(style="fill:blue")x", false},
  };
  for (const auto& [attrs, transform_only] : cases) {
    SCOPED_TRACE(attrs);
    SceneDoc doc(std::string(R"SVG(<svg><clipPath id="c"><rect width="5" height="5"/></clipPath>)SVG") +
                 R"SVG(<rect id="e" x="1" y="2" width="9" height="9" )SVG" + attrs + "/></svg>");
    EXPECT_EQ(is_transform_only_nid(doc.scene.root(), doc.nid("e")), transform_only);
    const MoveResult r = move(doc, "e", 10, 0);
    EXPECT_EQ(r.fallback.size(), transform_only ? 1u : 0u);
    EXPECT_EQ(doc.attr("e", "x"), transform_only ? "1" : "11");
  }
}

TEST(PaintServers, UrlReferences) {
  EXPECT_EQ(url_ref_id("url(#g1)"), "g1");
  EXPECT_EQ(url_ref_id("url('#g1')"), "g1");
  EXPECT_EQ(url_ref_id("url(\"#g1\")"), "g1");
  EXPECT_EQ(url_ref_id("url(#g1"), "g1");
  EXPECT_EQ(url_ref_id(" url(#g1)"), "");
  EXPECT_EQ(url_ref_id("red"), "");
  EXPECT_EQ(url_ref_id("url(g1)"), "");
}

namespace {
void move_with_servers(SceneDoc& doc, std::vector<std::string> ids, double dx, double dy) {
  edit(doc, [&](Transaction& tx) {
    std::vector<uint64_t> moved;
    for (const std::string& id : ids) {
      MoveResult r = translate_node(doc.scene.root(), tx, doc.nid(id), dx, dy);
      moved.insert(moved.end(), r.moved.begin(), r.moved.end());
    }
    translate_paint_servers(doc.scene.root(), tx, moved, dx, dy);
  });
}
}  // namespace

TEST(PaintServers, FollowMoves) {
  SceneDoc doc(R"SVG(<svg><linearGradient id="g" gradientUnits="userSpaceOnUse"/>)SVG"
               R"SVG(<linearGradient id="h" gradientUnits="userSpaceOnUse" gradientTransform="rotate(90)"/>)SVG"
               R"SVG(<linearGradient id="bb"/><rect id="a" fill="url(#g)"/><rect id="b" fill="url(#h)"/>)SVG"
               R"SVG(<rect id="c" fill="url(#bb)"/>)SVG"
               R"SVG(<pattern id="pb" width="1" height="1" patternTransform="scale(2)" transform-origin="center"/>)SVG"
               R"SVG(<pattern id="pt" width="1" height="1" patternTransform="translate(3)"/>)SVG"
               R"SVG(<rect id="d" fill="url(#pb)"/><rect id="e" fill="url(#pt)"/></svg>)SVG");
  move_with_servers(doc, {"a", "b", "c", "d", "e"}, 10, 0);
  EXPECT_EQ(doc.attr("g", "gradientTransform"), "matrix(1,0,0,1,10,0)");
  EXPECT_EQ(doc.attr("h", "gradientTransform"), "matrix(6.123233995736766e-17,1,-1,6.123233995736766e-17,10,0)");
  EXPECT_FALSE(doc.has("bb", "gradientTransform"));
  // A tile the bounding box places moves with the element, in the space of
  // the pattern's transform: a scale is taken around the move, a translation
  // moves it rightly already.
  EXPECT_EQ(doc.attr("pb", "patternTransform"), "matrix(2,0,0,2,-10,0)");
  EXPECT_EQ(doc.attr("pt", "patternTransform"), "translate(3)");
}

// A stroke's server follows as a fill's does; one that an element left in
// place paints with (by its fill or its stroke) is copied for the moved one.
// The servers an element paints with as it draws: named by its style (which
// wins over its attribute) or by an ancestor. Moved, they shift in place when
// everything painting through them moved, else the moved ones get a copy,
// named where each named the original.
TEST(PaintServers, NamedByTheStyleOrAnAncestorFollowMoves) {
  struct Case {
    const char* body;
    std::vector<std::string> moved;
    std::vector<std::pair<const char*, const char*>> attrs;  // id, attribute, expected
    std::vector<const char*> names;
  };
  const char* kServers = R"SVG(<linearGradient id="g" gradientUnits="userSpaceOnUse"/>)SVG";
  const Case cases[] = {
      {R"SVG(<rect id="a" fill="url(#h)" style="fill:url(#g)"/>)SVG", {"a"}, {{"g", "matrix(1,0,0,1,10,0)"}}, {}},
      {R"SVG(<g id="grp" style="stroke: url('#g')"><rect id="a"/><g><rect id="b"/></g></g>)SVG", {"grp"},
       {{"g", "matrix(1,0,0,1,10,0)"}}, {}},
      // "inherit" passes the group's on; a member that names its own paint is no user.
      {R"SVG(<g id="grp" fill="url(#g)"><rect id="a" fill="inherit"/><rect id="b"/></g><rect id="c" fill="red"/>)SVG",
       {"a", "b"}, {{"g", "matrix(1,0,0,1,10,0)"}}, {}},
      // One member stays: the moved one paints with a copy.
      {R"SVG(<g id="grp" fill="url(#g)"><rect id="a"/><rect id="b"/></g>)SVG", {"a"}, {{"g", ""}},
       {R"SVG(<rect id="a" x="10" y="0" fill="url(#svg_1)"/>)SVG",
        R"SVG(<linearGradient id="svg_1" gradientUnits="userSpaceOnUse" gradientTransform="matrix(1,0,0,1,10,0)"/>)SVG"}},
      {R"SVG(<rect id="a" style="fill:url(#g)"/><rect id="b" fill="url(#g)"/>)SVG", {"a"}, {{"g", ""}},
       {R"SVG(<rect id="a" style="fill:url(#svg_1)" x="10" y="0"/>)SVG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    SceneDoc doc(std::string("<svg>") + kServers + c.body + "</svg>");
    move_with_servers(doc, c.moved, 10, 0);
    for (const auto& [id, value] : c.attrs) EXPECT_EQ(doc.attr(id, "gradientTransform"), value) << id;
    for (const char* text : c.names) EXPECT_NE(doc.text().find(text), std::string::npos) << text << "\n" << doc.text();
  }
}

// A baked scale takes the user-space gradients (and, asked to, patterns) the
// elements paint with along: the scale goes after their transform. Those
// laid out by the bounding box follow it already.
TEST(PaintServers, FollowBakedScales) {
  SceneDoc doc(R"SVG(<svg><linearGradient id="g" gradientUnits="userSpaceOnUse" gradientTransform="translate(1)"/>)SVG"
               R"SVG(<linearGradient id="h" href="#g"/><linearGradient id="bb"/>)SVG"
               R"SVG(<pattern id="p" patternUnits="userSpaceOnUse"/><pattern id="q" width="1" height="1"/>)SVG"
               R"SVG(<g stroke="url(#h)"><rect id="a" width="1" height="1" style="fill:url(#p)"/></g>)SVG"
               R"SVG(<rect id="b" width="1" height="1" fill="url(#bb)" stroke="url(#q)"/></svg>)SVG");
  const std::string before = doc.text();
  // Widths kept as written: the uneven scale bakes into the stroked rects.
  const bool strokes = scale_strokes();
  set_scale_strokes(false);
  for (bool patterns : {false, true}) {
    edit(doc, [&](Transaction& tx) {
      std::vector<uint64_t> moved;
      for (const char* id : {"a", "b"}) {
        MoveResult r = bake_scale(doc.scene.root(), tx, doc.nid(id), 2, 3, 0, 0);
        moved.insert(moved.end(), r.moved.begin(), r.moved.end());
      }
      ASSERT_EQ(moved.size(), 2u);
      scale_paint_servers(doc.scene.root(), tx, moved, Mat3::scale(2, 3), patterns);
    });
    SCOPED_TRACE(patterns);
    EXPECT_EQ(doc.attr("h", "gradientTransform"), "matrix(2,0,0,3,2,0)");  // through its href
    EXPECT_EQ(doc.attr("g", "gradientTransform"), "translate(1)");
    EXPECT_FALSE(doc.has("bb", "gradientTransform"));
    EXPECT_EQ(doc.attr("p", "patternTransform"), patterns ? "matrix(2,0,0,3,0,0)" : "");
    EXPECT_FALSE(doc.has("q", "patternTransform"));
    doc.scene.undo();
    EXPECT_EQ(doc.text(), before);
  }
  set_scale_strokes(strokes);
}

// A server that turns about its "transform-origin" (keywords of the
// viewport, lengths) takes a baked scale outside that origin, as the scale
// made by hand around the element draws it.
TEST(PaintServers, BakedScalesGoOutsideTheServersOrigin) {
  SceneDoc doc(R"SVG(<svg viewBox="0 0 200 200"><radialGradient id="g" gradientUnits="userSpaceOnUse" )SVG"
               R"SVG(gradientTransform="scale(2)" transform-origin="center"/>)SVG"
               R"SVG(<pattern id="p" patternUnits="userSpaceOnUse" style="transform-origin: 10px 20px"/>)SVG"
               R"SVG(<rect id="a" width="10" height="10" fill="url(#g)" stroke="url(#p)"/></svg>)SVG");
  edit(doc, [&](Transaction& tx) {
    MoveResult r = bake_scale(doc.scene.root(), tx, doc.nid("a"), 2, 2, 0, 0);
    ASSERT_EQ(r.moved.size(), 1u);
    scale_paint_servers(doc.scene.root(), tx, r.moved, Mat3::scale(2, 2), true);
  });
  // O⁻¹ · scale(2) · O · t, O the origin: (100, 100) with t scale(2), (10, 20).
  EXPECT_EQ(doc.attr("g", "gradientTransform"), "matrix(4,0,0,4,100,100)");
  EXPECT_EQ(doc.attr("p", "patternTransform"), "matrix(2,0,0,2,10,20)");
}

TEST(PaintServers, StrokesFollowToo) {
  const char* svg =
      R"SVG(<svg><pattern id="p" patternUnits="userSpaceOnUse" width="20" height="20"/>)SVG"
      R"SVG(<linearGradient id="g" gradientUnits="userSpaceOnUse"/>)SVG"
      R"SVG(<rect id="a" width="9" height="9" fill="none" stroke="url(#p)"/>)SVG"
      R"SVG(<rect id="b" width="9" height="9" stroke="url(#g)"/><rect id="c" width="9" height="9" fill="url(#g)"/></svg>)SVG";
  SceneDoc doc(svg);
  move_with_servers(doc, {"a", "b"}, 10, 0);
  EXPECT_EQ(doc.attr("p", "patternTransform"), "matrix(1,0,0,1,10,0)");
  EXPECT_FALSE(doc.has("g", "gradientTransform"));
  const std::string moved = doc.attr("b", "stroke");
  ASSERT_NE(moved, "url(#g)");
  EXPECT_EQ(doc.el(moved.substr(5, moved.size() - 6)).attr("gradientTransform"), "matrix(1,0,0,1,10,0)");
  EXPECT_EQ(doc.attr("c", "fill"), "url(#g)");
}

TEST(PaintServers, SharedServerIsCopiedForTheMovedElements) {
  const char* svg =
      R"SVG(<svg><defs><linearGradient id="g" gradientUnits="userSpaceOnUse"><stop offset="0"/></linearGradient>)SVG"
      R"SVG(<linearGradient id="svg_1"/></defs><rect id="a" fill="url(#g)"/><rect id="b" fill="url(#g)"/></svg>)SVG";
  SceneDoc doc(svg);
  move_with_servers(doc, {"a"}, 10, 0);
  EXPECT_FALSE(doc.has("g", "gradientTransform"));
  EXPECT_EQ(doc.attr("a", "fill"), "url(#svg_2)");
  EXPECT_EQ(doc.attr("b", "fill"), "url(#g)");
  const Node& copy = doc.el("svg_2");
  EXPECT_EQ(copy.attr("gradientTransform"), "matrix(1,0,0,1,10,0)");
  ASSERT_EQ(copy.children.size(), 1u);  // the stops come along
  // Right after the original in its parent.
  uint64_t parent = 0;
  size_t gi = 0, ci = 0;
  ASSERT_TRUE(doc.scene.find_parent_and_index(doc.nid("g"), parent, gi));
  ASSERT_TRUE(doc.scene.find_parent_and_index(copy.nid, parent, ci));
  EXPECT_EQ(ci, gi + 1);
  doc.scene.undo();
  EXPECT_EQ(doc.text(), svg);

  SceneDoc both(svg);
  move_with_servers(both, {"a", "b"}, 10, 0);
  EXPECT_EQ(both.attr("g", "gradientTransform"), "matrix(1,0,0,1,10,0)");
  EXPECT_EQ(both.attr("a", "fill"), "url(#g)");
  EXPECT_THROW(both.el("svg_2"), std::runtime_error);
}

// A server that takes its units and transform through its href chain moves
// as one stating them; a copy of a server refers to itself where the server
// did; a use's servers stay, since its content moves with it.
TEST(PaintServers, ThroughHrefItselfAndUse) {
  SceneDoc doc(R"SVG(<svg xmlns:xlink="http://www.w3.org/1999/xlink">)SVG"
               R"SVG(<pattern id="base" patternUnits="userSpaceOnUse" patternTransform="scale(2)" width="20" height="40"/>)SVG"
               R"SVG(<pattern id="p" xlink:href="#base" height="20"/>)SVG"
               R"SVG(<linearGradient id="gb" gradientUnits="userSpaceOnUse"/><linearGradient id="g" href="#gb"/>)SVG"
               R"SVG(<pattern id="self" xlink:href="#self" patternUnits="userSpaceOnUse" width="9" height="9">)SVG"
               R"SVG(<rect id="inner" width="9" height="9" fill="url(#self)"/></pattern>)SVG"
               R"SVG(<pattern id="u" patternUnits="userSpaceOnUse" width="9" height="9"/>)SVG"
               R"SVG(<rect id="a" width="9" height="9" fill="url(#p)" stroke="url(#g)"/>)SVG"
               R"SVG(<rect id="b" width="9" height="9" fill="url(#self)"/><rect id="d" width="9" height="9"/>)SVG"
               R"SVG(<use id="use" xlink:href="#d" fill="url(#u)" stroke="url(#u)"/>)SVG"
               R"SVG(<rect id="e" width="9" height="9" fill="url(#base)"/></svg>)SVG");
  move_with_servers(doc, {"a", "b", "use", "e"}, 10, 0);
  // Each moves once, from the transform it had before the move.
  EXPECT_EQ(doc.attr("p", "patternTransform"), "matrix(2,0,0,2,10,0)");
  EXPECT_EQ(doc.attr("base", "patternTransform"), "matrix(2,0,0,2,10,0)");
  EXPECT_EQ(doc.attr("g", "gradientTransform"), "matrix(1,0,0,1,10,0)");
  // The pattern's own content paints with it, so the moved rect takes a copy.
  const std::string fill = doc.attr("b", "fill");
  ASSERT_NE(fill, "url(#self)");
  const std::string copy_id = fill.substr(5, fill.size() - 6);
  const std::string saved = doc.text();
  EXPECT_NE(saved.find("<pattern id=\"" + copy_id + "\" xlink:href=\"#" + copy_id + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("fill=\"" + fill + "\"/></pattern>"), std::string::npos) << saved;
  EXPECT_EQ(doc.attr("inner", "fill"), "url(#self)");
  EXPECT_FALSE(doc.has("u", "patternTransform"));
  EXPECT_EQ(doc.attr("use", "fill"), "url(#u)");
}

TEST(PaintServers, PatternInScaledGroup) {
  SceneDoc doc(R"SVG(<svg><pattern id="p" patternUnits="userSpaceOnUse"/><g transform="scale(2)">)SVG"
               R"SVG(<rect id="r" fill="url(#p)"/></g></svg>)SVG");
  move_with_servers(doc, {"r"}, 10, 4);
  EXPECT_EQ(doc.attr("p", "patternTransform"), "matrix(1,0,0,1,5,2)");
  EXPECT_EQ(doc.attr("r", "x"), "5");
}

namespace {
MoveResult scale(SceneDoc& doc, std::string_view id, double sx, double sy, double px, double py) {
  MoveResult r;
  edit(doc, [&](Transaction& tx) { r = bake_scale(doc.scene.root(), tx, doc.nid(id), sx, sy, px, py); });
  return r;
}
}  // namespace

// Huge geometry (a path or polyline whose text is past kHugeGeometryText)
// is neither moved nor scaled by rewriting it: the element falls back to its
// transform, and a group of it and a rectangle moves the rectangle alone.
TEST(MoveElements, HugeGeometryFallsBackToTheTransform) {
  std::string d = "M0 0", points = "0,0";
  for (int i = 1; points.size() <= kHugeGeometryText; ++i) {
    d += " L" + std::to_string(i) + " " + std::to_string(i % 7);
    points += " " + std::to_string(i) + "," + std::to_string(i % 7);
  }
  for (const std::string& el : {"<path id=\"e\" d=\"" + d + "\"/>", "<polyline id=\"e\" points=\"" + points + "\"/>"}) {
    SCOPED_TRACE(el.substr(0, 12));
    SceneDoc doc("<svg><g id=\"g\">" + el + "<rect id=\"r\" x=\"1\" y=\"1\"/></g></svg>");
    const std::string before = doc.text();
    MoveResult r = move(doc, "e", 5, 5);
    EXPECT_TRUE(r.moved.empty());
    EXPECT_EQ(r.fallback, (std::vector<uint64_t>{doc.nid("e")}));
    EXPECT_TRUE(doc.text() == before);
    r = scale(doc, "e", 2, 2, 0, 0);
    EXPECT_TRUE(r.moved.empty());
    EXPECT_TRUE(doc.text() == before);
    r = move(doc, "g", 5, 5);
    EXPECT_EQ(r.moved, (std::vector<uint64_t>{doc.nid("r")}));
    EXPECT_EQ(r.fallback, (std::vector<uint64_t>{doc.nid("e")}));
    EXPECT_EQ(doc.attr("r", "x"), "6");
  }
}

TEST(ScaleBaking, Shapes) {
  struct Case {
    const char* svg;
    double sx, sy, px, py;
    std::vector<std::pair<const char*, const char*>> attrs;
  };
  const Case cases[] = {
      {R"SVG(<svg><rect id="e" x='10' y='10' width='20' height='10'/></svg>)SVG", 2, 2, 10, 10,
       {{"x", "10"}, {"y", "10"}, {"width", "40"}, {"height", "20"}}},
      {R"SVG(<svg><rect id="e" x='10' y='10' width='20' height='10'/></svg>)SVG", -1, 1, 10, 10,
       {{"x", "-10"}, {"y", "10"}, {"width", "20"}, {"height", "10"}}},
      {R"SVG(<svg><circle id="e" r='5'/></svg>)SVG", 2, 2, 0, 0, {{"r", "10"}, {"cx", "0"}}},
      {R"SVG(<svg><circle id="e" r='5'/></svg>)SVG", -1, 1, 0, 0, {{"r", "5"}}},
      {R"SVG(<svg><circle id="e" r='5'/></svg>)SVG", -3, 3, 0, 0, {{"r", "15"}}},
      {R"SVG(<svg><ellipse id="e" cx="1" rx="2" ry="3"/></svg>)SVG", -2, 2, 0, 0, {{"cx", "-2"}, {"rx", "4"}, {"ry", "6"}}},
      {R"SVG(<svg><line id="e" x1="1" y1="1" x2="2" y2="3"/></svg>)SVG", 2, 2, 1, 1, {{"x1", "1"}, {"y2", "5"}, {"x2", "3"}}},
      {R"SVG(<svg><polyline id="e" points="0,0 1,1"/></svg>)SVG", 2, 3, 0, 0, {{"points", "0,0 2,3 "}}},
      // What follows the last whole pair stays: readers draw up to it, or nothing, as they did.
      {R"SVG(<svg><polygon id="e" points="1 1 2 2 3 text"/></svg>)SVG", 2, 2, 0, 0, {{"points", "2,2 4,4  3 text"}}},
      {R"SVG(<svg><polyline id="e" points="1 1 2 2 3"/></svg>)SVG", 2, 2, 0, 0, {{"points", "2,2 4,4  3"}}},
      {R"SVG(<svg><path id="e" d="M0 0 A10 5 0 0 1 20 0"/></svg>)SVG", 2, 3, 0, 0, {{"d", "M0,0 A20,15 0 0 1 40,0 "}}},
      // The corners' radii scale with the sides; one given stands for both.
      {R"SVG(<svg><rect id="e" width="10" height="10" rx="2" ry="1"/></svg>)SVG", 2, 2, 0, 0, {{"rx", "4"}, {"ry", "2"}}},
      {R"SVG(<svg><rect id="e" width="10" height="10" rx="2"/></svg>)SVG", 2, 2, 0, 0, {{"rx", "4"}, {"ry", ""}}},
      {R"SVG(<svg><rect id="e" width="10" height="10" rx="2"/></svg>)SVG", -2, 3, 0, 0, {{"rx", "4"}, {"ry", "6"}}},
      {R"SVG(<svg><rect id="e" width="10" height="10" ry="2"/></svg>)SVG", 3, 2, 0, 0, {{"rx", "6"}, {"ry", "4"}}},
      // So does an ellipse's.
      {R"SVG(<svg><ellipse id="e" rx="4"/></svg>)SVG", 2, 3, 0, 0, {{"rx", "8"}, {"ry", "12"}}},
      {R"SVG(<svg><ellipse id="e" ry="4"/></svg>)SVG", -3, 2, 0, 0, {{"rx", "12"}, {"ry", "8"}}},
      {R"SVG(<svg><ellipse id="e" rx="4"/></svg>)SVG", 2, 2, 0, 0, {{"rx", "8"}, {"ry", ""}}},
  };
  for (const Case& c : cases) {
    SceneDoc doc(c.svg);
    MoveResult r = scale(doc, "e", c.sx, c.sy, c.px, c.py);
    EXPECT_EQ(r.moved.size(), 1u) << c.svg;
    for (const auto& [name, value] : c.attrs) EXPECT_EQ(doc.attr("e", name), value) << c.svg << " " << name;
  }
  // A circle scaled unevenly draws as an ellipse: its transform takes the scale.
  for (const auto& [sx, sy] : {std::pair{2.0, 3.0}, {-3.0, 2.0}}) {
    SceneDoc circle(R"SVG(<svg><circle id="e" r='5'/></svg>)SVG");
    const MoveResult r = scale(circle, "e", sx, sy, 0, 0);
    EXPECT_TRUE(r.moved.empty());
    EXPECT_EQ(r.fallback, std::vector<uint64_t>{circle.nid("e")});
    EXPECT_EQ(circle.attr("e", "r"), "5");
  }
  SceneDoc zero(R"SVG(<svg><circle id="e" cx="1"/></svg>)SVG");
  scale(zero, "e", 2, 2, 0, 0);
  EXPECT_FALSE(zero.has("e", "r"));
}

TEST(ScaleBaking, OnlyElementsInWorldCoordinates) {
  const char* cases[] = {
      R"SVG(<svg><g transform="translate(1,0)"><rect id="e" width="1" height="1"/></g></svg>)SVG",
      R"SVG(<svg><rect id="e" transform="translate(0,0)" width="1" height="1"/></svg>)SVG",
      R"SVG(<svg><text id="e">a</text></svg>)SVG",
      R"SVG(<svg><rect id="e" width="50%" height="1"/></svg>)SVG",
      // Geometry its style declares wins over the attributes.
      R"SVG(<svg><rect id="e" width="4" height="1" style="fill:red; height:4px"/></svg>)SVG",
      R"SVG(<svg><circle id="e" style="r:3"/></svg>)SVG",
  };
  for (const char* svg : cases) {
    SceneDoc doc(svg);
    const std::string before = doc.text();
    MoveResult r = scale(doc, "e", 2, 2, 0, 0);
    EXPECT_TRUE(r.moved.empty()) << svg;
    EXPECT_EQ(r.fallback, (std::vector<uint64_t>{doc.nid("e")})) << svg;
    EXPECT_EQ(doc.text(), before) << svg;
  }
  SceneDoc group(R"SVG(<svg><g id="g" transform="scale(3)"><rect width="1" height="1"/></g></svg>)SVG");
  MoveResult r = scale(group, "g", 2, 2, 0, 0);
  EXPECT_EQ(r.fallback.back(), group.nid("g"));
}

// A filter function's lengths (a blur's deviation, a shadow's offsets) lie
// in the element's user space: an element that draws with one, or holds one
// that does, keeps the scale in its transform so that they scale with it;
// functions without lengths leave the geometry to be rewritten.
TEST(ScaleBaking, FilterFunctionsWithLengthsKeepTheScaleInTheTransform) {
  const struct {
    const char* svg;
    bool baked;
  } cases[] = {
      {R"SVG(<svg><rect id="e" width="4" height="4" filter="drop-shadow(2 3)"/></svg>)SVG", false},
      {R"SVG(<svg><rect id="e" width="4" height="4" style="filter: blur(2)"/></svg>)SVG", false},
      {R"SVG(<svg><g id="e"><rect width="4" height="4"/><rect width="4" height="4" filter="Blur(1)"/></g></svg>)SVG",
       false},
      {R"SVG(<svg><rect id="e" width="4" height="4" filter="grayscale(1)"/></svg>)SVG", true},
      {R"SVG(<svg><rect id="e" width="4" height="4" filter="none"/></svg>)SVG", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.svg);
    SceneDoc doc(c.svg);
    const std::string before = doc.text();
    const MoveResult r = scale(doc, "e", 2, 2, 0, 0);
    if (c.baked) {
      EXPECT_EQ(r.moved.size(), 1u);
      EXPECT_EQ(doc.attr("e", "width"), "8");
    } else {
      EXPECT_TRUE(r.moved.empty());
      EXPECT_EQ(r.fallback, std::vector<uint64_t>{doc.nid("e")});
      EXPECT_EQ(doc.text(), before);
    }
  }
}

TEST(ScaleBaking, StrokeWidths) {
  SceneDoc doc(R"SVG(<svg><rect id="a" stroke="red" stroke-width="2"/><rect id="b" stroke="none"/>)SVG"
               R"SVG(<rect id="c" stroke="#000"/><rect id="d" stroke="red" vector-effect="non-scaling-stroke"/>)SVG"
               R"SVG(<rect id="e" stroke-width="0.5"/><rect id="f" stroke="red" stroke-width="10%"/>)SVG"
               R"SVG(<rect id="g" stroke="red" stroke-width=" 1.5mm "/><rect id="h" stroke="red" stroke-width="thin"/></svg>)SVG");
  EXPECT_TRUE(scale_strokes());
  const double factor = std::sqrt(std::fabs(2.0 * 8.0));
  edit(doc, [&](Transaction& tx) {
    scale_stroke_widths(doc.scene.root(), tx,
                        {doc.nid("a"), doc.nid("b"), doc.nid("c"), doc.nid("d"), doc.nid("e"), doc.nid("f"),
                         doc.nid("g"), doc.nid("h")},
                        factor);
  });
  EXPECT_EQ(doc.attr("a", "stroke-width"), "8");
  EXPECT_FALSE(doc.has("b", "stroke-width"));
  EXPECT_EQ(doc.attr("c", "stroke-width"), "4");
  EXPECT_FALSE(doc.has("d", "stroke-width"));
  EXPECT_EQ(doc.attr("e", "stroke-width"), "2");
  // A width in a unit or a percentage scales in it; one that reads as no length stays.
  EXPECT_EQ(doc.attr("f", "stroke-width"), "40%");
  EXPECT_EQ(doc.attr("g", "stroke-width"), "6mm");
  EXPECT_EQ(doc.attr("h", "stroke-width"), "thin");
  const std::string before = doc.text();
  edit(doc, [&](Transaction& tx) {
    scale_stroke_widths(doc.scene.root(), tx, {doc.nid("a")}, std::sqrt(1.0000001));
    scale_stroke_widths(doc.scene.root(), tx, {doc.nid("a")}, NAN);
  });
  EXPECT_EQ(doc.text(), before);
  set_scale_strokes(false);
  EXPECT_FALSE(scale_strokes());
  set_scale_strokes(true);
}

TEST(ScaleBaking, FillPatterns) {
  EXPECT_FALSE(transform_pattern_tiles());
  SceneDoc doc(R"SVG(<svg><pattern id="p" patternUnits="userSpaceOnUse" patternTransform="translate(1,0)"/>)SVG"
               R"SVG(<pattern id="q"/><rect id="a" fill="url(#p)"/><rect id="b" fill="url(#p)"/>)SVG"
               R"SVG(<rect id="c" fill="url(#q)"/></svg>)SVG");
  edit(doc, [&](Transaction& tx) {
    transform_fill_patterns(doc.scene.root(), tx, {doc.nid("a"), doc.nid("b"), doc.nid("c")}, Mat3::scale(2, 2));
  });
  EXPECT_EQ(doc.attr("p", "patternTransform"), "matrix(2,0,0,2,2,0)");  // changed once, in place
  EXPECT_FALSE(doc.has("q", "patternTransform"));
  const std::string before = doc.text();
  edit(doc, [&](Transaction& tx) {
    transform_fill_patterns(doc.scene.root(), tx, {doc.nid("a")}, Mat3{});
    transform_fill_patterns(doc.scene.root(), tx, {doc.nid("a")}, Mat3{INFINITY, 0, 0, 1, 0, 0});
  });
  EXPECT_EQ(doc.text(), before);
}

// A pattern whose tile the element's box places follows a rewritten box, but
// its content in user space would keep its size: with tiles transformed, an
// element that paints with one keeps the scale in its transform, unless the
// content lies in the box's units too.
TEST(ScaleBaking, PatternsPlacedByTheBoxWithContentInUserSpace) {
  const struct {
    const char* pattern;
    bool tiles, baked;
  } cases[] = {
      {R"SVG(<pattern id="p" width="0.5" height="0.5"><rect width="5" height="5"/></pattern>)SVG", true, false},
      {R"SVG(<pattern id="p" patternUnits="bogus" width="0.5" height="0.5"/>)SVG", true, false},
      {R"SVG(<pattern id="q" patternContentUnits="objectBoundingBox" width="0.5" height="0.5"/>)SVG"
       R"SVG(<pattern id="p" href="#q"/>)SVG", true, true},
      {R"SVG(<pattern id="p" patternContentUnits="objectBoundingBox" patternTransform="rotate(9)"/>)SVG", true,
       false},
      {R"SVG(<pattern id="p" patternUnits="userSpaceOnUse" width="5" height="5"/>)SVG", true, true},
      // Tiles left where they lie: the geometry is rewritten.
      {R"SVG(<pattern id="p" width="0.5" height="0.5"><rect width="5" height="5"/></pattern>)SVG", false, true},
  };
  const bool tiles = transform_pattern_tiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    set_transform_pattern_tiles(c.tiles);
    SceneDoc doc(std::string("<svg>") + c.pattern +
                 R"SVG(<g style="fill:url(#p)"><rect id="e" width="4" height="4"/></g></svg>)SVG");
    const MoveResult r = scale(doc, "e", 2, 2, 0, 0);
    EXPECT_EQ(r.moved.size(), c.baked ? 1u : 0u);
    EXPECT_EQ(doc.attr("e", "width"), c.baked ? "8" : "4");
  }
  set_transform_pattern_tiles(tiles);
}

// Markers drawn in user units keep their size whatever the geometry: a path
// that draws one (its own or inherited) keeps the scale in its transform;
// markers in stroke widths scale with the stroke.
TEST(ScaleBaking, MarkersInUserUnitsKeepTheScaleInTheTransform) {
  const struct {
    const char* units;
    bool baked;
  } cases[] = {{"userSpaceOnUse", false}, {"strokeWidth", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    SceneDoc doc(std::string(R"SVG(<svg><marker id="m" markerUnits=")SVG") + c.units +
                 R"SVG("><rect width="3" height="3"/></marker><g marker-end="url(#m)">)SVG"
                 R"SVG(<path id="e" d="M0 0L10 0" stroke="red"/></g></svg>)SVG");
    const MoveResult r = scale(doc, "e", 2, 2, 0, 0);
    EXPECT_EQ(r.moved.size(), c.baked ? 1u : 0u);
    EXPECT_EQ(doc.attr("e", "d"), c.baked ? "M0,0 L20,0 " : "M0 0L10 0");
  }
}

TEST(MoveElements, DeeplyNestedGroups) {
  std::string svg = "<svg><g id=\"top\">";
  for (int i = 0; i < 50000; ++i) svg += "<g>";
  svg += "<rect id=\"r\" x=\"1\"/><g/>";
  SceneDoc doc(svg);
  MoveResult r = move(doc, "top", 2, 0);
  EXPECT_EQ(r.moved, (std::vector<uint64_t>{doc.nid("r")}));
  EXPECT_EQ(doc.attr("r", "x"), "3");
  ASSERT_EQ(r.fallback.size(), 1u);  // the empty group beside the rect
  Transaction tx = doc.scene.begin("Scale", false);
  MoveResult s = bake_scale(doc.scene.root(), tx, doc.nid("top"), 2, 2, 0, 0);
  doc.scene.commit(tx);
  EXPECT_EQ(doc.attr("r", "x"), "6");
  EXPECT_EQ(s.moved.size(), 1u);
}

namespace {

// Elements of every kind a move rewrites or leaves to its transform, under a
// rotated layer: a path, shapes, a polyline, text with tspans, a use, a
// clipped and a masked one, a group holding a marked shape and one filling
// with a gradient, and a rect in percent.
constexpr const char* kPlanDrawing =
    R"SVG(<svg><defs><clipPath id="cp"><rect width="5" height="5"/></clipPath><mask id="mk"/>)SVG"
    R"SVG(<linearGradient id="lg" gradientUnits="userSpaceOnUse"/></defs>)SVG"
    R"SVG(<g id="layer" transform="rotate(30) scale(2)"><path id="p" d="M0 0 L10 5 z"/>)SVG"
    R"SVG(<rect id="r" x="1" y="2" width="3.0" height="4"/><circle id="c" cx="1" r="2"/>)SVG"
    R"SVG(<polyline id="pl" points="0,0 3,4 5"/><text id="t" y="3">a<tspan id="ts" x="1">b</tspan></text>)SVG"
    R"SVG(<use id="u" href="#r"/><rect id="k" clip-path="url(#cp)" x="1"/>)SVG"
    R"SVG(<g id="m" mask="url(#mk)"><rect x="1"/></g>)SVG"
    R"SVG(<g id="g" transform="translate(4,1)"><rect id="o" data-pdf-oid="7" x="2"/>)SVG"
    R"SVG(<ellipse id="e" rx="1" fill="url(#lg)"/></g><rect id="odd" x="5%"/></g></svg>)SVG";

std::vector<uint64_t> plan_nids(const SceneDoc& doc, const std::vector<std::string>& ids) {
  std::vector<uint64_t> nids;
  for (const std::string& id : ids) nids.push_back(doc.nid(id));
  return nids;
}

}  // namespace

// Planned on threads, the moves of elements apart from one another answer
// what translate_node answers for each in turn, and their edits, made in
// order, give the same document.
TEST(MovePlans, AreTheMovesOneByOne) {
  const std::vector<std::string> ids{"p", "r", "c", "pl", "t", "u", "k", "m", "g", "odd"};
  for (const auto& [dx, dy] : {std::pair{1.0, 0.0}, {-0.3, 2.75}}) {
    SceneDoc serial(kPlanDrawing), planned(kPlanDrawing);
    std::vector<MoveResult> expected;
    edit(serial, [&](Transaction& tx) {
      AttrBatch batch(tx);
      for (uint64_t nid : plan_nids(serial, ids))
        expected.push_back(translate_node(serial.scene.root(), batch, nid, dx, dy));
    });
    detail::g_move_planning = detail::MovePlanning::Threads;
    std::vector<PlannedMove> plans;
    edit(planned, [&](Transaction& tx) {
      ASSERT_TRUE(plan_translates(planned.scene.root(), tx, plan_nids(planned, ids), dx, dy, plans));
      AttrBatch batch(tx);
      for (PlannedMove& p : plans)
        for (PlannedEdit& e : p.edits) batch.set_attr(e.nid, e.name, std::move(e.value));
    });
    detail::g_move_planning = detail::MovePlanning::Auto;
    ASSERT_EQ(plans.size(), expected.size());
    for (size_t i = 0; i < plans.size(); ++i) {
      SCOPED_TRACE(ids[i]);
      EXPECT_EQ(plans[i].result.moved, expected[i].moved);
      EXPECT_EQ(plans[i].result.fallback, expected[i].fallback);
      EXPECT_EQ(plans[i].result.filled, expected[i].filled);
    }
    EXPECT_EQ(planned.text(), serial.text());
    EXPECT_NE(planned.text(), SceneDoc(kPlanDrawing).text());
  }
}

// Only elements apart from one another are planned: one inside another
// (its ancestor listed before or after it), one listed twice, one missing,
// and nids carried twice (an edit goes to the first node carrying its nid)
// take the moves one by one. So do few elements unless planning is forced.
TEST(MovePlans, OnlyElementsApartFromOneAnother) {
  SceneDoc doc(kPlanDrawing);
  detail::g_move_planning = detail::MovePlanning::Threads;
  auto plans_for = [&](const std::vector<uint64_t>& nids) {
    std::vector<PlannedMove> plans;
    bool planned = true;
    edit(doc, [&](Transaction& tx) { planned = plan_translates(doc.scene.root(), tx, nids, 1, 1, plans); });
    EXPECT_EQ(plans.empty(), !planned);
    return planned;
  };
  EXPECT_TRUE(plans_for(plan_nids(doc, {"r", "g"})));
  EXPECT_FALSE(plans_for(plan_nids(doc, {"g", "e"})));
  EXPECT_FALSE(plans_for(plan_nids(doc, {"e", "r", "g"})));
  EXPECT_FALSE(plans_for(plan_nids(doc, {"t", "ts"})));
  EXPECT_FALSE(plans_for(plan_nids(doc, {"layer", "r"})));
  EXPECT_FALSE(plans_for(plan_nids(doc, {"r", "c", "r"})));
  EXPECT_FALSE(plans_for({doc.nid("r"), 424242}));
  detail::g_move_planning = detail::MovePlanning::Serial;
  EXPECT_FALSE(plans_for(plan_nids(doc, {"r", "g"})));
  detail::g_move_planning = detail::MovePlanning::Auto;
  EXPECT_FALSE(plans_for(plan_nids(doc, {"r", "g"})));
  detail::g_move_planning = detail::MovePlanning::Threads;

  // A nid of one subtree carried by a node of another, or by an ancestor.
  for (const char* twin : {"c", "layer"}) {
    SceneDoc shared(kPlanDrawing);
    const uint64_t nid = shared.nid(twin);
    const_cast<Node&>(shared.el("o")).nid = nid;
    shared.scene.tree_changed();
    std::vector<PlannedMove> plans;
    edit(shared, [&](Transaction& tx) {
      EXPECT_FALSE(plan_translates(shared.scene.root(), tx, plan_nids(shared, {"c", "g"}), 1, 1, plans)) << twin;
    });
  }
  detail::g_move_planning = detail::MovePlanning::Auto;
}

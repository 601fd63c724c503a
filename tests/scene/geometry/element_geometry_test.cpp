#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/shape_geometry.h"
#include "scene_doc.h"

#include <gtest/gtest.h>

using namespace svgscene;

TEST(ElementGeometry, NodePathByTag) {
  SceneDoc doc(R"(<svg>
    <path id="p" d="M0 0 L 10 0"/>
    <path id="bad" d="M0 0 L 10"/>
    <rect id="r" x="1" y="2" width="3" height="4"/>
    <rect id="rr" width="10" height="20" rx="2"/>
    <rect id="r0" width="0" height="20"/>
    <image id="i" x="1" y="1" width="2" height="2" rx="1"/>
    <circle id="c" cx="5" cy="5" r="2"/>
    <circle id="c0" cx="5" cy="5" r="0"/>
    <ellipse id="e" rx="3" ry="2"/>
    <line id="l" x1="1" y1="1" x2="1" y2="1"/>
    <polyline id="pl" points="0,0 1,1 2,0"/>
    <polygon id="pg" points="0,0 1,1 2,0"/>
    <polygon id="pgodd" points="0,0 1,1 2"/>
    <polygon id="pg1" points="5 5"/>
    <polyline id="plx" points="x 1"/>
    <svg:rect xmlns:svg="http://www.w3.org/2000/svg" id="pre" width="1" height="1"/>
    <g id="g"><rect width="1" height="1"/></g>
    <text id="t">hi</text>
    <rect id="ro" ry="1" height="4" xmlns:v="urn:v" v:x="7" width="3" x="1" y="2"/>
    <circle id="cu" r="2px" cy="5" cx="5"/>
    <ellipse id="ey" ry="2" cx="1"/>
    <line id="lr" y2="4" x2="3" y1="2" x1="1"/>
  </svg>)");
  struct Case {
    const char* id;
    const char* d;
  };
  const Case cases[] = {
      {"p", "M 0 0 L 10 0"},
      {"bad", "M 0 0"},
      {"r", "M 1 2 L 4 2 L 4 6 L 1 6 Z"},
      {"rr", "M 2 0 L 8 0 A 2 2 0 0 1 10 2 L 10 18 A 2 2 0 0 1 8 20 L 2 20 A 2 2 0 0 1 0 18 L 0 2 A 2 2 0 0 1 2 0 Z"},
      {"r0", ""},
      {"i", "M 1 1 L 3 1 L 3 3 L 1 3 Z"},
      {"c", "M 7 5 A 2 2 0 0 1 3 5 A 2 2 0 0 1 7 5 Z"},
      {"c0", ""},
      {"e", "M 3 0 A 3 2 0 0 1 -3 0 A 3 2 0 0 1 3 0 Z"},
      {"l", "M 1 1 L 1 1"},
      {"pl", "M 0 0 L 1 1 L 2 0"},
      {"pg", "M 0 0 L 1 1 L 2 0 Z"},
      {"pgodd", "M 0 0 L 1 1 Z"},  // a number without its pair is dropped
      {"pg1", "M 5 5 Z"},
      {"plx", ""},
      {"pre", "M 0 0 L 1 0 L 1 1 L 0 1 Z"},
      {"g", ""},
      {"t", ""},
      // In any order; the first attribute of a local name counts, a
      // prefixed one too.
      {"ro", "M 8 2 L 9 2 A 1 1 0 0 1 10 3 L 10 5 A 1 1 0 0 1 9 6 L 8 6 A 1 1 0 0 1 7 5 L 7 3 A 1 1 0 0 1 8 2 Z"},
      {"cu", "M 7 5 A 2 2 0 0 1 3 5 A 2 2 0 0 1 7 5 Z"},
      {"ey", "M 3 0 A 2 2 0 0 1 -1 0 A 2 2 0 0 1 3 0 Z"},
      {"lr", "M 1 2 L 3 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_to_d(node_path(doc.el(c.id))), c.d) << c.id;
  EXPECT_FALSE(node_path(doc.el("bad")).ok);
  EXPECT_TRUE(node_path(doc.scene.root()).empty());  // the document node is not an element

  // Read into one path again and again (first holding a failed read), each
  // answer is the one read afresh, whatever came before it.
  PathData into = parse_path("M0 0 L1 1 L2 2 L3 3 L4 4 L5 5 L6 6 L");
  auto same_as_fresh = [&](const Node& n, const char* id) {
    node_path(n, into);
    const PathData fresh = node_path(n);
    EXPECT_EQ(into.cmds, fresh.cmds) << id;
    EXPECT_EQ(into.ok, fresh.ok) << id;
    EXPECT_EQ(into.error_offset, fresh.error_offset) << id;
  };
  for (const Case& c : cases) same_as_fresh(doc.el(c.id), c.id);
  for (size_t i = std::size(cases); i-- > 0;) same_as_fresh(doc.el(cases[i].id), cases[i].id);
  same_as_fresh(doc.el("bad"), "bad");
  same_as_fresh(doc.scene.root(), "document");
  EXPECT_TRUE(into.empty());
}

TEST(ElementGeometry, WorldTransformAndChain) {
  SceneDoc doc(R"SVG(<svg><g id="a" transform="translate(10,0)"><g id="b" transform="scale(2)">)SVG"
               R"SVG(<rect id="r" transform="translate(1,1)" width="1" height="1"/></g></g>)SVG"
               R"SVG(<rect id="plain" transform=""/></svg>)SVG");
  Mat3 w = world_transform(doc.scene, doc.nid("r"));
  EXPECT_EQ(w.apply({0, 0}), (Point{12, 2}));
  EXPECT_EQ(world_transform(doc.scene.root(), doc.nid("b")), (Mat3{2, 0, 0, 2, 10, 0}));
  EXPECT_TRUE(world_transform(doc.scene, 999999).is_identity());
  EXPECT_TRUE(node_transform(doc.el("plain")).is_identity());
  EXPECT_TRUE(node_transform(doc.scene.root()).is_identity());
  std::vector<const Node*> chain;
  ASSERT_TRUE(node_chain(doc.scene.root(), doc.nid("r"), chain));
  ASSERT_EQ(chain.size(), 4u);  // svg, a, b, r
  EXPECT_EQ(chain.front()->name, "svg");
  EXPECT_EQ(chain.back()->nid, doc.nid("r"));
  EXPECT_FALSE(node_chain(doc.scene.root(), 999999, chain));
}

TEST(ElementGeometry, DeepNestingNeedsNoRecursion) {
  std::string svg = "<svg>";
  for (int i = 0; i < 100000; ++i) svg += "<g transform=\"translate(1,0)\">";
  svg += "<rect id=\"deep\"/>";
  SceneDoc doc(svg);
  EXPECT_EQ(world_transform(doc.scene.root(), doc.nid("deep")).e, 100000);
}

namespace {
bool fixed_box(const Node&, const Node& text, Rect& out) {
  if (text.attr("id") == "empty") return true;  // answers without a box
  out = {1, 2, 3, 4};
  return true;
}
}  // namespace

TEST(ElementGeometry, TextBoxHook) {
  SceneDoc doc(R"(<svg><text id="t">a</text><text id="empty">b</text><rect id="r"/></svg>)");
  Rect box{9, 9, 9, 9};
  set_text_bbox_hook(nullptr);
  EXPECT_FALSE(text_bbox(doc.scene, doc.el("t"), box));
  set_text_bbox_hook(&fixed_box);
  EXPECT_TRUE(text_bbox(doc.scene, doc.el("t"), box));
  EXPECT_EQ(box, (Rect{1, 2, 3, 4}));
  Rect untouched{9, 9, 9, 9};
  EXPECT_FALSE(text_bbox(doc.scene.root(), doc.el("empty"), untouched));
  EXPECT_FALSE(text_bbox(doc.scene.root(), doc.el("r"), untouched));
  EXPECT_EQ(untouched, (Rect{9, 9, 9, 9}));
  set_text_bbox_hook(nullptr);
}

// A text's fill-box and stroke-box are the box the host measures (grown
// by its stroke); a group's box takes the texts it holds too. Without a
// measurer a text turns about the viewport's origin.
TEST(ElementGeometry, TextTransformBoxesComeFromTheHost) {
  SceneDoc doc(R"x(<svg width="200" height="100"><text id="t" transform="scale(2)" transform-origin="0 0"
      style="transform-box:fill-box">a</text><text id="s" transform="scale(2)" transform-origin="0 0" stroke="red"
      stroke-width="4" style="transform-box:stroke-box">a</text><g id="g" transform="scale(2)" transform-origin="100% 100%"
      style="transform-box:fill-box"><text>b</text></g></svg>)x");
  set_text_bbox_hook([](const Node&, const Node&, Rect& out) {
    out = {10, 20, 30, 40};
    return true;
  });
  // Each turns about its box's corner: (10, 20), (8, 18) and (30, 40) stay.
  const struct {
    const char* id;
    Point fixed;
  } cases[] = {{"t", {10, 20}}, {"s", {8, 18}}, {"g", {30, 40}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Point p = drawn_world_transform(doc.scene, doc.nid(c.id)).apply(c.fixed.x, c.fixed.y);
    EXPECT_NEAR(p.x, c.fixed.x, 1e-9);
    EXPECT_NEAR(p.y, c.fixed.y, 1e-9);
  }
  set_text_bbox_hook(nullptr);
  EXPECT_NEAR(drawn_world_transform(doc.scene, doc.nid("t")).apply(10, 20).x, 20, 1e-9);
}

// A shape's stroke-box is the box of the area its stroke covers: a butt
// end reaches no further than the end of its line, a square or round one
// half the width on, a sharp miter join past the corner to its limit, and
// a slanted segment's end by its corners. (Headless Chromium reads these
// boxes alike.)
TEST(ElementGeometry, AShapesStrokeBoxIsTheBoxOfWhatItsStrokeCovers) {
  const struct {
    const char* shape;
    Rect box;
  } cases[] = {
      {R"(<rect x="100" y="100" width="40" height="20"/>)", {95, 95, 145, 125}},
      {R"(<path d="M 200 300 L 240 300"/>)", {200, 295, 240, 305}},
      {R"(<path d="M 100 300 L 140 300" stroke-linecap="square"/>)", {95, 295, 145, 305}},
      {R"(<path d="M 200 200 L 240 200" stroke-linecap="round"/>)", {195, 195, 245, 205}},
      {R"(<path d="M 200 100 L 220 140 L 240 100" stroke-miterlimit="10"/>)", {195.53, 97.76, 244.47, 151.18}},
      {R"(<path d="M 200 100 L 220 140 L 240 100" stroke-linejoin="bevel"/>)", {195.53, 97.76, 244.47, 142.24}},
      {R"(<path d="M 200 100 L 220 140 L 240 100" stroke="none"/>)", {200, 100, 240, 140}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    std::string shape = c.shape;
    shape.insert(shape.size() - 2, R"( id="s" style="transform-box:stroke-box")");
    SceneDoc doc(R"(<svg width="400" height="400"><g stroke="black" stroke-width="10" fill="none">)" + shape +
                 "</g></svg>");
    const std::optional<Rect> box = transform_reference_box(doc.el("s"), LengthBasis{}, &doc.scene.root());
    ASSERT_TRUE(box.has_value());  // (a round cap is outlined by curves)
    EXPECT_NEAR(box->xmin, c.box.xmin, 0.05);
    EXPECT_NEAR(box->ymin, c.box.ymin, 0.05);
    EXPECT_NEAR(box->xmax, c.box.xmax, 0.05);
    EXPECT_NEAR(box->ymax, c.box.ymax, 0.05);
  }
}

TEST(DocumentOrder, SortAndDescendants) {
  SceneDoc doc(R"(<svg><g id="g"><rect id="a"/><rect id="b"/></g><rect id="c"/></svg>)");
  const uint64_t a = doc.nid("a"), b = doc.nid("b"), c = doc.nid("c"), g = doc.nid("g");
  EXPECT_EQ(sort_in_document_order(doc.scene, {c, 777, a, g, b, 555, a}),
            (std::vector<uint64_t>{g, a, a, b, c, 777, 555}));
  std::vector<uint64_t> desc;
  collect_descendant_nids(doc.el("g"), desc);
  EXPECT_EQ(desc, (std::vector<uint64_t>{a, b}));
}

TEST(ElementGeometry, RectCornerRadii) {
  struct Case {
    double w, h, rx, ry;  // -1: attribute absent
    double erx, ery;      // effective radii, 0 for a sharp rectangle
  };
  const Case cases[] = {
      {20, 20, 5, -1, 5, 5},  {20, 20, -1, 5, 5, 5},  {20, 20, 0, 4, 0, 0},  {10, 20, 8, -1, 5, 8},
      {20, 10, 3, 30, 3, 5},  {20, 20, -1, -1, 0, 0}, {20, 20, -2, 0, 0, 0}, {20, 20, 2, 3, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.rx << "," << c.ry);
    const PathData p = rect_path(0, 0, c.w, c.h, c.rx, c.ry);
    if (c.erx == 0) {
      ASSERT_EQ(p.cmds.size(), 5u);
      continue;
    }
    ASSERT_EQ(p.cmds.size(), 10u);
    EXPECT_EQ(p.cmds[2].op, PathOp::A);
    EXPECT_EQ(p.cmds[2].rx, c.erx);
    EXPECT_EQ(p.cmds[2].ry, c.ery);
    EXPECT_EQ(p.cmds[0].x, c.erx);  // the top edge starts after the corner
  }
  EXPECT_TRUE(rect_path(0, 0, 10, -1, 0, 0).empty());
  EXPECT_TRUE(ellipse_path(0, 0, 5, 0).empty());
  EXPECT_EQ(poly_path({{1, 2}}, true).cmds.size(), 2u);  // M Z
}

// Huge geometry: its text, the digest caches key by, and its box kept by
// that digest (the same box reading the text gives, and another for another
// text of the same length).
TEST(ElementGeometry, HugeGeometryTextDigestAndBox) {
  std::string d = "M0 0";
  for (int i = 1; d.size() <= kHugeGeometryText; ++i) d += " L" + std::to_string(i % 1000) + " " + std::to_string(i % 9);
  std::string other = d;
  other[other.size() - 1] = other.back() == '1' ? '2' : '1';  // the last y, another digit
  SceneDoc doc("<svg><path id=\"p\" d=\"" + d + "\"/><path id=\"q\" d=\"" + other +
               "\"/><path id=\"s\" d=\"M0 0 L5 5\"/><rect id=\"r\" width=\"5\" height=\"5\"/></svg>");
  const Node &p = doc.el("p"), &q = doc.el("q");
  EXPECT_TRUE(is_huge_geometry(p));
  EXPECT_FALSE(is_huge_geometry(doc.el("s")));
  EXPECT_FALSE(is_huge_geometry(doc.el("r")));
  EXPECT_EQ(geometry_text(p), d);
  EXPECT_TRUE(geometry_text(doc.el("r")).empty());
  EXPECT_EQ(text_fingerprint(d), text_fingerprint(std::string(d)));
  EXPECT_NE(text_fingerprint(d), text_fingerprint(other));
  EXPECT_NE(text_fingerprint("ab"), text_fingerprint("ba"));
  EXPECT_NE(text_fingerprint(""), text_fingerprint(std::string(1, '\0')));
  for (const Node* n : {&p, &q, &p, &doc.el("s")}) {
    SCOPED_TRACE(n->attr("id"));
    const Rect read = path_bounds(node_path(*n)), kept = geometry_local_bounds(*n);
    EXPECT_EQ(kept.xmin, read.xmin);
    EXPECT_EQ(kept.ymin, read.ymin);
    EXPECT_EQ(kept.xmax, read.xmax);
    EXPECT_EQ(kept.ymax, read.ymax);
  }
}

// The geometry of a basic shape takes lengths in px, pt, pc, mm, cm, in, em,
// ex and percentages; a later CSS unit makes the attribute unreadable, so it
// takes its default (a size of 0 draws nothing, a position is 0, a radius
// auto). Images keep every unit.
TEST(ElementGeometry, BasicShapesTakeTheClassicUnits) {
  SceneDoc doc(R"(<svg>
    <rect id="classic" x="1pc" y="0.5in" width="2.54cm" height="10mm" rx="1em"/>
    <rect id="pct" x="10%" y="1e1" width="50%" height="2EX"/>
    <rect id="vw" x="5vw" y="5" width="30vw" height="30"/>
    <rect id="q" x="30Q" y="2" width="150" height="150Q"/>
    <rect id="posonly" x="2rem" y="1ch" width="10" height="10"/>
    <rect id="radii" width="40" height="20" rx="3vmin" ry="4"/>
    <circle id="c" cx="10" cy="10" r="2lh"/>
    <ellipse id="e" cx="1vi" cy="10" rx="5" ry="8"/>
    <line id="l" x1="0" y1="0" x2="10vmax" y2="10"/>
    <image id="img" width="10vw" height="10"/>
  </svg>)");
  LengthBasis b;
  b.viewportWidth = 200;
  b.viewportHeight = 100;
  b.fontSize = 10;
  auto box = [&](const char* id) { return path_bounds(node_path(doc.el(id), b)); };
  const Rect classic = box("classic");
  EXPECT_NEAR(classic.xmin, 16, 1e-9);
  EXPECT_NEAR(classic.ymin, 48, 1e-9);
  EXPECT_NEAR(classic.xmax, 16 + 96, 1e-9);
  EXPECT_NEAR(classic.ymax, 48 + 96 / 2.54, 1e-9);
  EXPECT_EQ(box("pct"), (Rect{20, 10, 120, 20}));
  EXPECT_TRUE(node_path(doc.el("vw"), b).empty());
  EXPECT_TRUE(node_path(doc.el("q"), b).empty());
  EXPECT_EQ(box("posonly"), (Rect{0, 0, 10, 10}));
  // rx unreadable is auto: it takes ry's 4.
  const PathData radii = node_path(doc.el("radii"), b);
  ASSERT_EQ(radii.cmds.size(), 10u);
  EXPECT_EQ(radii.cmds[2].rx, 4);
  EXPECT_TRUE(node_path(doc.el("c"), b).empty());
  EXPECT_EQ(box("e"), (Rect{-5, 2, 5, 18}));
  EXPECT_EQ(box("l"), (Rect{0, 0, 0, 10}));
  EXPECT_EQ(box("img"), (Rect{0, 0, 20, 10}));
}

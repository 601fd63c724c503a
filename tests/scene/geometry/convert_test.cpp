/*
 * Checks how shapes turn into paths at three levels: the path text for one element, edits on nodes
 * copied out of a scene, and the undoable command that replaces selected elements. Each test
 * parses a small SVG into a SceneDoc, finds elements by their id attribute, and compares
 * serialized text, so quotes, spacing and attribute order count. The command tests pass node ids
 * with an id source that counts its calls, then inspect the returned result and the scene. A
 * conversion gives the element a new node id, so ids and references needed afterwards must be read
 * before the call or looked up again.
 */
#include "scene/core/id_allocator.h"
#include "scene/geometry/convert_to_path.h"
#include "scene/geometry/shape_text.h"
#include "scene_doc.h"

#include <gtest/gtest.h>

using namespace svgscene;

// Runs shape_to_d and leaf_to_d over one document holding the shapes and their edge cases. Radii
// are resolved before the outline is written: in "r10" the missing ry follows rx=10, then both are
// cut to half the sides, giving 5 and 2.5. An explicit rx=0 squares the corners even with ry=5,
// while rx=-1 counts as absent and takes ry's 5.
TEST(ShapeText, Outlines) {
  SceneDoc doc(R"SVG(<svg>
    <rect id="r" x="0" y="0" width="10" height="5"/>
    <rect id="r2" width="10" height="5" rx="2"/>
    <rect id="r10" width="10" height="5" rx="10"/>
    <rect id="ry" width="10" height="10" ry="5"/>
    <rect id="rx0" width="10" height="10" rx="0" ry="5"/>
    <rect id="rxneg" width="10" height="10" rx="-1" ry="5"/>
    <rect id="w0" width="0" height="5"/>
    <rect id="hneg" width="5" height="-1"/>
    <circle id="c" r="10"/>
    <circle id="c0"/>
    <ellipse id="e" cx="50" cy="40" rx="20" ry="10"/>
    <ellipse id="e1" rx="5"/>
    <polygon id="pg" points="0,0 10,0 10,10"/>
    <polygon id="pg0" points=""/>
    <polyline id="pl" points="0.5,1 2,3 4"/>
    <line id="l" x2="10" y2="10"/>
    <line id="l0" x1="3" x2="3"/>
    <path id="p" d="whatever  it holds"/>
    <g id="g"/>
    <svg:rect xmlns:svg="x" id="pre" width="1" height="1"/>
    <Rect id="upper" width="1" height="1"/>
  </svg>)SVG");
  struct Case {
    const char* id;
    const char* shape;
    // Null means leaf_to_d must answer the same as shape_to_d. The two differ for a line element:
    // shape_to_d gives nothing, leaf_to_d gives its segment, or an empty text when both ends
    // coincide.
    const char* leaf;
  };
  // Curve handles sit at 0.5523 of the radius: for the ellipse with cx=50 and rx=20 that is 50 +
  // 11.046 = 61.046. The polyline's unpaired last 4 is dropped, a namespace prefix is ignored, and
  // element names are case-sensitive, so "Rect" yields nothing.
  const Case cases[] = {
      {"r", "M0,0L10,0L10,5L0,5Z", nullptr},
      {"r2", "M2,0L8,0A2,2 0 0 1 10,2L10,3A2,2 0 0 1 8,5L2,5A2,2 0 0 1 0,3L0,2A2,2 0 0 1 2,0Z", nullptr},
      {"r10", "M5,0L5,0A5,2.5 0 0 1 10,2.5L10,2.5A5,2.5 0 0 1 5,5L5,5A5,2.5 0 0 1 0,2.5L0,2.5A5,2.5 0 0 1 5,0Z", nullptr},
      {"ry", "M5,0L5,0A5,5 0 0 1 10,5L10,5A5,5 0 0 1 5,10L5,10A5,5 0 0 1 0,5L0,5A5,5 0 0 1 5,0Z", nullptr},
      {"rx0", "M0,0L10,0L10,10L0,10Z", nullptr},
      {"rxneg", "M5,0L5,0A5,5 0 0 1 10,5L10,5A5,5 0 0 1 5,10L5,10A5,5 0 0 1 0,5L0,5A5,5 0 0 1 5,0Z", nullptr},
      {"w0", "", nullptr},
      {"hneg", "", nullptr},
      {"c",
       "M10,0C10,5.523 5.523,10 0,10C-5.523,10 -10,5.523 -10,0C-10,-5.523 -5.523,-10 0,-10C5.523,-10 10,-5.523 10,0Z",
       nullptr},
      {"c0", "", nullptr},
      {"e",
       "M70,40C70,45.523 61.046,50 50,50C38.954,50 30,45.523 30,40C30,34.477 38.954,30 50,30C61.046,30 70,34.477 "
       "70,40Z",
       nullptr},
      {"e1", "", nullptr},
      {"pg", "M0,0L10,0L10,10Z", nullptr},
      {"pg0", "", nullptr},
      {"pl", "M0.5,1L2,3", nullptr},
      {"l", "", "M0,0L10,10"},
      {"l0", "", ""},
      {"p", "whatever  it holds", nullptr},
      {"g", "", nullptr},
      {"pre", "M0,0L1,0L1,1L0,1Z", nullptr},
      {"upper", "", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape_to_d(doc.el(c.id)), c.shape) << c.id;
    EXPECT_EQ(leaf_to_d(doc.el(c.id)), c.leaf ? c.leaf : c.shape) << c.id;
  }
  // The document node above the svg element is no shape, so it must give an empty text too.
  EXPECT_EQ(leaf_to_d(doc.scene.root()), "");
}

namespace {
// Hands out ids from an allocator built on the scene and counts the requests, so a test can tell
// an element that kept its id from one that was given a new one.
struct CountingAllocatorIds {
  IdAllocator alloc;
  int calls = 0;
  explicit CountingAllocatorIds(const Scene& s) : alloc(s) {}
  IdSource source() {
    // The callable holds a pointer to this object, so the object must outlive each use of the
    // source.
    return [this] {
      ++calls;
      return alloc.next();
    };
  }
};
}  // namespace

// Converts one rectangle that has siblings, a child and mixed quoting, to show what survives the
// replacement and that a single undo step restores it.
TEST(ConvertToPath, ReplacesShapeKeepingAttributes) {
  const char* svg =
      "<svg><g id=\"layer\"><circle r='1'/><rect id='r1' class=\"c\" x='0' y='0' width='10' height='5' "
      "transform='rotate(5)' data-vxm-nid='9'><title>t</title></rect><circle cx='3' r='1'/></g></svg>";
  SceneDoc doc(svg);
  // Read before the command runs, because the rectangle's node is gone from the scene afterwards.
  const uint64_t old = doc.nid("r1");
  CountingAllocatorIds ids(doc.scene);
  PathCommandResult r = convert_to_path_selection(doc.scene, {old}, ids.source());
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.skipped, 0);
  ASSERT_EQ(r.nids.size(), 1u);
  EXPECT_EQ(ids.calls, 0);  // it kept its id
  EXPECT_EQ(doc.scene.find(old), nullptr);
  const Node& p = doc.el("r1");
  EXPECT_EQ(p.nid, r.nids[0]);
  EXPECT_EQ(doc.scene.selection(), r.nids);
  EXPECT_EQ(doc.scene.undo_label(), "Convert to Path");
  // The geometry attributes, data-vxm-nid and the title child are gone; the other attributes keep
  // their order and their own quotes, and d comes last. The neighbouring circles are untouched.
  EXPECT_EQ(doc.text(),
            "<svg><g id=\"layer\"><circle r='1'/><path id='r1' class=\"c\" transform='rotate(5)' "
            "d=\"M0,0L10,0L10,5L0,5Z\"/><circle cx='3' r='1'/></g></svg>");
  // Undo must bring back the source text byte for byte, including the dropped title and
  // data-vxm-nid.
  doc.scene.undo();
  EXPECT_EQ(doc.text(), svg);
  doc.scene.redo();
  EXPECT_EQ(doc.el("r1").name, "path");
}

TEST(ConvertToPath, IdsOrderAndSkips) {
  SceneDoc doc(R"SVG(<svg><circle id="svg_1" r="1"/><circle r="2"/><ellipse rx="3" ry="1"/>)SVG"
               R"SVG(<line id="l" x2="4"/><g id="g"/><text id="t">a</text>)SVG"
               R"SVG(<path id="p" d="M0 0 L1 1"><title>x</title></path></svg>)SVG");
  const Node& svg = doc.scene.root().children[0];
  const uint64_t c2 = svg.children[1].nid, e = svg.children[2].nid, p = doc.nid("p");
  CountingAllocatorIds ids(doc.scene);
  // The selection is deliberately out of document order and includes 4242, a node id the scene
  // does not hold, which accounts for the one skip.
  PathCommandResult r = convert_to_path_selection(doc.scene, {p, e, c2, 4242}, ids.source());
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.changed, 3);
  EXPECT_EQ(r.skipped, 1);
  // The circle and the ellipse have no id attribute and take one each; the path already has "p".
  EXPECT_EQ(ids.calls, 2);
  ASSERT_EQ(r.nids.size(), 3u);
  // Document order: the circle, then the ellipse, then the path.
  const Node& s2 = doc.scene.root().children[0];
  EXPECT_EQ(s2.children[1].nid, r.nids[0]);
  EXPECT_EQ(s2.children[1].attr("id"), "svg_2");  // svg_1 is taken
  EXPECT_EQ(s2.children[2].attr("id"), "svg_3");
  const Node& path = doc.el("p");
  EXPECT_EQ(path.nid, r.nids[2]);
  // An element that is already a path still counts as changed: it is replaced by a childless node
  // that keeps its d text unaltered.
  EXPECT_NE(path.nid, p);
  EXPECT_TRUE(path.children.empty());
  EXPECT_TRUE(path.selfClosing);
  EXPECT_EQ(path.attr("d"), "M0 0 L1 1");
  EXPECT_EQ(doc.text().find("<title>"), std::string::npos);

  const std::string before = doc.text();
  const size_t history = doc.scene.history().size();
  // A line, a group and a text are not converted. When every selected element is skipped, the
  // command must leave no history entry, or undo would gain a step that does nothing.
  PathCommandResult none =
      convert_to_path_selection(doc.scene, {doc.nid("l"), doc.nid("g"), doc.nid("t")}, ids.source());
  EXPECT_FALSE(none.applied);
  EXPECT_EQ(none.skipped, 3);
  EXPECT_EQ(none.changed, 0);
  EXPECT_TRUE(none.nids.empty());
  EXPECT_EQ(doc.scene.history().size(), history);
  EXPECT_EQ(doc.text(), before);
}

TEST(DetachedNodes, AttributeEditsAndNewElements) {
  SceneDoc doc(R"SVG(<svg><rect id="a" x="1" svg:x="2" y='3'>kid</rect></svg>)SVG");
  // A copy, so the edits below do not reach the scene.
  Node n = doc.el("a");
  erase_attr(n, "x");
  ASSERT_EQ(n.attrs.size(), 3u);
  EXPECT_EQ(n.attrs[1].name, "svg:x");
  // An existing attribute is rewritten in its place, here turning single quotes into double ones,
  // while a missing one such as fill is appended at the end.
  put_attr(n, "y", "4");
  put_attr(n, "fill", "red");
  EXPECT_EQ(serialize(n), R"SVG(<rect id="a" svg:x="2" y="4" fill="red">kid</rect>)SVG");
  // Renames the element and drops its remaining geometry attribute y together with the child text,
  // so it serializes self-closed.
  make_path_element(n);
  vxm_clear_node_ids(n);
  EXPECT_EQ(n.nid, 0u);
  // Only exact qualified names go: "svg:x" stays as stored.
  EXPECT_EQ(serialize(n), R"SVG(<path id="a" svg:x="2" fill="red"/>)SVG");

  Node p = make_path_node({{"d", "M0 0"}, {"fill", "a&b"}});
  EXPECT_EQ(serialize(p), R"SVG(<path d="M0 0" fill="a&amp;b"/>)SVG");
  Node g = make_group_node({{"id", "grp"}});
  g.children.push_back(make_path_node({}));
  EXPECT_EQ(serialize(g), R"SVG(<g id="grp"><path/></g>)SVG");
  // A prefixed name gets no tag of its own, and make_element writes a start and an end tag even
  // without children, where make_empty_element closes itself.
  Node e = make_element("svg:title", {});
  EXPECT_EQ(e.tag, kTagOther);
  EXPECT_EQ(serialize(e), "<svg:title></svg:title>");
  Node c = make_empty_element("circle", {{"r", "2"}, {"cx", "1"}});
  EXPECT_EQ(c.tag, kTagCircle);
  EXPECT_EQ(serialize(c), R"SVG(<circle r="2" cx="1"/>)SVG");
  Attr a = make_attr("k", "v");
  EXPECT_TRUE(a.dirty);
  EXPECT_EQ(a.ws, " ");
  // Vertical tab and form feed count as blanks as well, and a text of blanks alone becomes empty.
  EXPECT_EQ(trim_lower(" \t Red\v\f\r\n"), "red");
  EXPECT_EQ(trim_lower(" \t "), "");
}

TEST(DetachedNodes, MemberForms) {
  SceneDoc doc(R"SVG(<svg><rect id="a" x="1" svg:x='2' x="3"/></svg>)SVG");
  Node n = doc.el("a");
  n.put_attr("svg:x", "5");  // exact qualified name: rebuilt in place with double quotes
  n.erase_attr("x");         // every attribute named exactly "x"; "svg:x" stays
  n.put_attr("x", "7");      // none left: appended
  EXPECT_EQ(serialize(n), R"SVG(<rect id="a" svg:x="5" x="7"/>)SVG");
}

// A shape whose lengths are in units or percentages is left as it is (its
// outline would take each for its bare number); a rectangle, circle or
// ellipse that names markers, or inherits them, becomes a path that names
// none, since the shape never drew them.
TEST(ConvertToPath, KeepsWhatTheShapeDrew) {
  struct Case {
    const char* body;
    const char* expected;  // the element's text after, or null: left as it was
  };
  // Worked through: 1in is 96 px, 9pt is 9 * 96 / 72 = 12 px and 2.54cm is 96 px, so that
  // rectangle spans x 96 to 192 and y 0 to 12. Blanks around a number are accepted, but "5 px" is
  // not. An odd number of coordinates blocks the conversion here, although shape_to_d itself would
  // drop the last one. A marker attribute already present is set to none where it stands; the
  // missing ones follow d.
  const Case cases[] = {
      {R"SVG(<rect id="e" width="10%" height="5"/>)SVG", nullptr},
      // A length of fixed size is converted exactly (96 px to the inch).
      {R"SVG(<rect id="e" width="1in" height="9pt" x="2.54cm"/>)SVG", R"SVG(<path id="e" d="M96,0L192,0L192,12L96,12Z"/>)SVG"},
      {R"SVG(<circle id="e" r="1rem"/>)SVG", nullptr},
      {R"SVG(<circle id="e" r="2em"/>)SVG", nullptr},
      {R"SVG(<ellipse id="e" rx="5 px" ry="2"/>)SVG", nullptr},
      {R"SVG(<rect id="e" width="10px" height=" 5 "/>)SVG", R"SVG(<path id="e" d="M0,0L10,0L10,5L0,5Z"/>)SVG"},
      {R"SVG(<rect id="e" width="1" height="1" marker-start="url(#m)"/>)SVG",
       R"SVG(<path id="e" marker-start="none" d="M0,0L1,0L1,1L0,1Z" marker-mid="none" marker-end="none"/>)SVG"},
      {R"SVG(<g marker-end="url(#m)"><rect id="e" width="1" height="1"/></g>)SVG",
       R"SVG(<path id="e" d="M0,0L1,0L1,1L0,1Z" marker-start="none" marker-mid="none" marker-end="none"/>)SVG"},
      {R"SVG(<rect id="e" width="1" height="1" style="marker-end:url(#m)"/>)SVG", nullptr},
      {R"SVG(<polygon id="e" points="0,0 1,1 2"/>)SVG", nullptr},
      {R"SVG(<polyline id="e" points="0,0 1,1 x"/>)SVG", nullptr},
      // A prefixed shape's path is in its namespace too.
      {R"SVG(<svg:rect xmlns:svg="http://www.w3.org/2000/svg" id="e" width="1" height="1"/>)SVG",
       R"SVG(<svg:path xmlns:svg="http://www.w3.org/2000/svg" id="e" d="M0,0L1,0L1,1L0,1Z"/>)SVG"},
      // A polygon draws its markers as a path does.
      {R"SVG(<polygon id="e" points="0,0 1,1" marker-start="url(#m)"/>)SVG",
       R"SVG(<path id="e" marker-start="url(#m)" d="M0,0L1,1Z"/>)SVG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    SceneDoc doc(std::string("<svg>") + c.body + "</svg>");
    const std::string before = doc.text();
    CountingAllocatorIds ids(doc.scene);
    const PathCommandResult r = convert_to_path_selection(doc.scene, {doc.nid("e")}, ids.source());
    if (!c.expected) {
      EXPECT_FALSE(r.applied);
      EXPECT_EQ(doc.text(), before);
      continue;
    }
    EXPECT_TRUE(r.applied);
    // Searches instead of comparing the whole text, because some bodies wrap the element in a
    // group.
    EXPECT_NE(doc.text().find(c.expected), std::string::npos) << doc.text();
  }
}

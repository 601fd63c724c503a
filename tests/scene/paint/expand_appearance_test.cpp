// Expand Appearance: what one expansion leaves, the drop shadows it
// recognises, shared filters, order and ids, the detached-node helpers, and
// that the picture stays as it was.
#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/expand_appearance.h"
#include "scene/paint/filters.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

// Builds both the input and the expected text of a test, so the wrapper is byte for byte the same
// on the two sides and a difference points at the defs or the body. Empty defs give <defs></defs>,
// which is also how a defs element reads once its last filter is gone.
std::string expand_appearance_svg(const std::string& defs, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs>" + defs + "</defs>" + body + "</svg>";
}

// The text with its single quotes turned double (new attributes take the
// quotes of an element's first one).
std::string dq(std::string text) {
  // Replaces each apostrophe without looking at the markup around it, so one inside text content
  // would turn into a double quote as well.
  for (char& c : text)
    if (c == '\'') c = '"';
  return text;
}

// Ids "n1", "n2", ... in the order asked.
struct Ids {
  int n = 0;
  // Counts before it returns, so the first id is "n1". The tests pass the object through std::ref:
  // the count then stays in the test's own Ids, where a copied functor would leave it at its old
  // value.
  std::string operator()() { return "n" + std::to_string(++n); }
};

// The flood colour differs from the blue of the elements that use it, so a copy that kept its own
// paint would show up in the comparison.
const char* kShadow =
    "<filter id='ds'><feDropShadow dx='4' dy='4' stdDeviation='3' flood-color='#ff0000' flood-opacity='0.5'/>"
    "</filter>";

}  // namespace

TEST(ExpandAppearance, WorkedExample) {
  stest::Doc d(expand_appearance_svg(kShadow, dq("<rect id='r' x='1' y='2' width='10' height='5' fill='blue' filter='url(#ds)' "
                               "data-vxm-nid='7'/>")));
  // Taken before the command, so that the later look-ups by this nid show that it still names the
  // same element after the move.
  const uint64_t r = d.nid("r");
  Ids ids;
  ExpandResult res;
  stest::expect_step(d.scene, "Expand Appearance", [&] { res = expand_appearance(d.scene, {r}, std::ref(ids)); });
  ASSERT_TRUE(res.ok);
  // An ASSERT, since groups[0] is read further down and an empty list would be indexed out of
  // range.
  ASSERT_EQ(res.groups.size(), 1u);
  EXPECT_EQ(res.count, 1);
  EXPECT_EQ(d.scene.selection(), res.groups);
  // Ids: the copy's, the group's, then the blur filter's. The drop shadow
  // is gone from defs.
  EXPECT_EQ(d.text(),
            expand_appearance_svg(dq("<filter id='n3' x='-50%' y='-50%' width='200%' height='200%'><feGaussianBlur "
                   "in='SourceGraphic' stdDeviation='3'/></filter>"),
                dq("<g id='n2'><rect id='n1' x='1' y='2' width='10' height='5' fill='#ff0000' "
                   "transform='translate(4,4)' opacity='0.5' filter='url(#n3)'/><rect id='r' x='1' y='2' width='10' "
                   "height='5' fill='blue' data-vxm-nid='7'/></g>")));
  // The element keeps its nid.
  EXPECT_EQ(d.scene.find(r)->attr("id"), "r");
  // Child 0 is the shadow copy and child 1 the element itself, under its old nid.
  EXPECT_EQ(d.scene.find(res.groups[0])->children[1].nid, r);
}

// Each row puts one filter and one element into a fresh document and compares only the markup of
// the shadow copy. A blur made for it shows through its id alone: n3, after n1 for the copy and n2
// for the group.
TEST(ExpandAppearance, ShadowsItReadsAndTheCopyItMakes) {
  struct Row {
    const char* name;
    const char* filter;
    const char* element;  // its filter is url(#f)
    bool expands;
    // Left empty and not read in the rows that must be refused.
    const char* copy;     // the shadow copy's markup
  };
  // Opacity is the element's times the flood's: 0.8 × 1 stays 0.8 in the first row, 0.8 × 0.5
  // gives 0.4 in the style row. A property is written back where it was found, in the style or as
  // an attribute, and an attribute that exists keeps its place. The offset goes to the right of
  // the element's own transform, so with rotate(30) the shift of 4,4 is turned along with the
  // shape. An offset of 0,0 adds no transform, and a deviation of 0 adds no filter.
  const Row rows[] = {
      {"defaults of feDropShadow", "<filter id='f'><feDropShadow/></filter>", "<path id='e' d='M0 0H4' opacity='0.8'/>",
       true,
       "<path id='n1' d='M0 0H4' opacity='0.8' fill='#000000' transform='translate(2,2)' filter='url(#n3)'/>"},
      {"no blur, no offset", "<filter id='f'><feDropShadow dx='0' dy='0' stdDeviation='0'/></filter>",
       "<rect id='e' width='2' height='2'/>", true, "<rect id='n1' width='2' height='2' fill='#000000' opacity='1'/>"},
      {"the offset inside the element's own transform",
       "<filter id='f'><feDropShadow dx='4' dy='4' stdDeviation='0'/></filter>",
       "<rect id='e' width='2' height='2' transform='rotate(30)'/>", true,
       "<rect id='n1' width='2' height='2' transform='rotate(30) translate(4,4)' fill='#000000' opacity='1'/>"},
      {"opacity and fill in the style", "<filter id='f'><feDropShadow stdDeviation='0' flood-opacity='0.5'/></filter>",
       "<rect id='e' style='fill: red; opacity: 0.8' width='2' height='2'/>", true,
       "<rect id='n1' style='fill:#000000; opacity:0.4' width='2' height='2' transform='translate(2,2)'/>"},
      {"flood opacity above 1 counts as 1",
       "<filter id='f'><feDropShadow stdDeviation='0' flood-opacity='1.7'/></filter>",
       "<rect id='e' width='2' height='2'/>", true,
       "<rect id='n1' width='2' height='2' fill='#000000' transform='translate(2,2)' opacity='1'/>"},
      {"below 0 as 0", "<filter id='f'><feDropShadow stdDeviation='0' flood-opacity='-0.2'/></filter>",
       "<rect id='e' width='2' height='2'/>", true,
       "<rect id='n1' width='2' height='2' fill='#000000' transform='translate(2,2)' opacity='0'/>"},
      {"a blur is no drop shadow", "<filter id='f'><feGaussianBlur stdDeviation='2'/></filter>",
       "<rect id='e'/>", false, ""},
      {"nor a shadow with a second primitive",
       "<filter id='f'><feDropShadow/><feOffset dx='1'/></filter>", "<rect id='e'/>", false, ""},
      {"nor a missing filter", "", "<rect id='e'/>", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The quotes are changed before the command runs, because the attributes it adds follow the
    // element's first one and are compared with the double-quoted copy text.
    std::string element = dq(row.element);
    // The position two characters from the end is just before "/>", so each row's element must be
    // self-closing. "<rect id="e"/>" has 14 characters; the text goes in at 12 and gives <rect
    // id="e" filter="url(#f)"/>.
    element.insert(element.size() - 2, " filter=\"url(#f)\"");
    stest::Doc d(expand_appearance_svg(row.filter, element));
    // Asked before the command, as an expanded element has lost its filter reference and would no
    // longer qualify. The answer has to agree with what the command then does.
    EXPECT_EQ(can_expand_appearance(d.scene, {d.nid("e")}), row.expands);
    Ids ids;
    if (!row.expands) {
      // A refusal reports ok as false and also leaves no undo step behind.
      stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(expand_appearance(d.scene, {d.nid("e")}, std::ref(ids)).ok); });
      continue;
    }
    const ExpandResult res = expand_appearance(d.scene, {d.nid("e")}, std::ref(ids));
    ASSERT_TRUE(res.ok);
    // The copy is the group's first child, ahead of the element.
    EXPECT_EQ(serialize(d.scene.find(res.groups[0])->children[0]), dq(row.copy));
    EXPECT_EQ(d.el("f"), nullptr);  // no longer referenced
  }
}

// Three users share one shadow and are expanded in two calls, which shows when the shadow may
// leave defs: not while b still names it, but as soon as b has been expanded too.
TEST(ExpandAppearance, GroupsSharedFiltersOrderAndIds) {
  // A group's copy is painted throughout: a child with fill none keeps it,
  // every set stroke takes the colour; ids are renewed, nids dropped.
  stest::Doc d(expand_appearance_svg(kShadow, dq("<g id='g' filter='url(#ds)'><rect id='c1' fill='none' stroke='blue' "
                               "data-vxm-nid='3'/><text id='t'>x</text><use id='u' href='#c1'/></g>"
                               "<rect id='a' filter='url(#ds)'/><rect id='b' filter='url(#ds)'/>")));
  Ids ids;
  // Given in reverse document order: expanded in document order.
  ExpandResult res = expand_appearance(d.scene, {d.nid("a"), d.nid("g")}, std::ref(ids));
  ASSERT_TRUE(res.ok);
  ASSERT_EQ(res.groups.size(), 2u);
  // A reference into the live tree: it has to be read before the second expansion below changes
  // that tree.
  const Node& copy = d.scene.find(res.groups[0])->children[0];
  EXPECT_EQ(serialize(copy.children[0]), dq("<rect id='n2' fill='none' stroke='#ff0000'/>"));
  // Neither the text nor the use has a fill of its own, so the colour is written on each of them;
  // without it they would take the default or inherited paint instead of the shadow's.
  EXPECT_EQ(copy.children[1].attr("fill"), "#ff0000");
  EXPECT_EQ(copy.children[2].attr("fill"), "#ff0000");
  EXPECT_EQ(copy.attr("id"), "n1");  // ids renewed in pre-order, the top first
  // The copied group, rect, text and use took n1 to n4, so the new group is the next to ask for an
  // id.
  EXPECT_EQ(d.scene.find(res.groups[0])->attr("id"), "n5");
  // b still uses the shadow: it stays.
  EXPECT_NE(d.el("ds"), nullptr);
  // Runs on the same Ids object, so the new names go on after those of the first call instead of
  // starting again at n1 and colliding with them.
  res = expand_appearance(d.scene, {d.nid("b")}, std::ref(ids));
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(d.el("ds"), nullptr);
}

// These helpers work on nodes that belong to no scene, so they are checked here on bare elements,
// without a document or an undo step.
TEST(ExpandAppearance, DetachedNodeHelpers) {
  EXPECT_EQ(parse_double_or("0.5", 1), 0.5);
  // The leading number counts and the rest is ignored, which matters for stdDeviation, where SVG
  // allows a pair of numbers.
  EXPECT_EQ(parse_double_or("2 3", 1), 2);
  EXPECT_EQ(parse_double_or("abc", 7), 7);
  EXPECT_EQ(parse_double_or("", 7), 7);
  // A number too large for a double gives the fallback, not infinity.
  EXPECT_EQ(parse_double_or("1e999", 7), 7);

  // The fill is set twice with different values, so the result shows which one wins: the style, as
  // in CSS, where a style declaration beats a presentation attribute.
  Node n = make_element("rect", {{"style", "fill: red; stroke: blue"}, {"fill", "green"}});
  auto [value, in_style] = get_presentation(n, "fill");
  EXPECT_EQ(value, "red");
  EXPECT_TRUE(in_style);
  // The last argument asks for the style and matches the flag get_presentation returned. Only the
  // piece for this property is rewritten, without its space after the colon; the stroke piece
  // keeps its spacing.
  set_presentation(n, "fill", "#000000", true);
  EXPECT_EQ(n.attr("style"), "fill:#000000; stroke: blue");
  // A property the style lacks is added at the end, with a semicolon before it to close the
  // previous piece and one after it.
  set_presentation(n, "opacity", "1", true);
  EXPECT_EQ(n.attr("style"), "fill:#000000; stroke: blue;opacity:1;");
  // A piece without ":" ends the walk.
  Node m = make_element("rect", {{"style", "junk; fill: red"}, {"fill", "green"}});
  // The walk stops at "junk" and does not reach "fill: red", so the value comes from the attribute
  // and the flag is false.
  EXPECT_EQ(get_presentation(m, "fill"), std::make_pair(std::string("green"), false));

  // set_node_attr finds the first attribute by its local name, whatever its
  // prefix; a name with a colon is no local name and is appended.
  Node p = make_element("rect", {{"a:fill", "1"}, {"fill", "2"}, {"b:fill", "3"}});
  set_node_attr(p, "fill", "x");
  set_node_attr(p, "b:fill", "y");
  // "ill" is only the tail of "fill". The whole local name has to match, so this adds an attribute
  // and changes none.
  set_node_attr(p, "ill", "z");
  std::string pairs;
  // Joining all the pairs checks the order and the second b:fill in one comparison, which a
  // look-up by name could not show.
  for (const Attr& a : p.attrs) pairs += a.name + "=" + a.value + " ";
  EXPECT_EQ(pairs, "a:fill=x fill=2 b:fill=3 b:fill=y ill=z ");
}

TEST(ExpandAppearance, ThePictureStaysAsItWas) {
  // Solid shapes with a sharp shadow: the copy under each shape draws what
  // the filter drew; the blurred case stands for the feDropShadow with a
  // Gaussian blur of the copy and differs only by blur edges.
  const std::string body =
      "<rect id='a' x='10' y='10' width='30' height='20' fill='#3366cc' filter='url(#s1)'/>"
      "<circle id='b' cx='70' cy='30' r='12' fill='#cc3333' stroke='#000' stroke-width='2' filter='url(#s2)'/>";
  // The regions are wide enough that no shadow is cut off. Rect a covers x 10..40 and y 10..30, so
  // its region is -5..55 by 0..40, and the shadow moved by 5,6 lies at 15..45 by 16..36. A clipped
  // shadow would make the pictures differ for a reason unrelated to the expansion.
  const std::string defs =
      "<filter id='s1' x='-50%' y='-50%' width='200%' height='200%'><feDropShadow dx='5' dy='6' stdDeviation='0' "
      "flood-color='#00aa00' flood-opacity='0.5'/></filter>"
      "<filter id='s2' x='-50%' y='-50%' width='200%' height='200%'><feDropShadow dx='-4' dy='3' stdDeviation='2' "
      "flood-color='#000000' flood-opacity='0.7'/></filter>";
  stest::Doc d(expand_appearance_svg(defs, body));
  Ids ids;
  const int changed = stest::picture_change(d.scene, 100, 60, 16, [&] {
    // A failing ASSERT leaves only this lambda; the test is marked as failed, but the comparison
    // below still runs.
    ASSERT_TRUE(expand_appearance(d.scene, {d.nid("a"), d.nid("b")}, std::ref(ids)).ok);
  });
  EXPECT_LE(changed, 40);
}

namespace {

// The texts are written in single quotes and go through dq before use. The literals are split at
// arbitrary points, even inside a word, and the breaks mean nothing.
struct ExpandAppearanceGolden {
  const char* name;
  // The choice rests on the first letter alone, so an element that is not meant to be chosen,
  // filters included, needs an id that begins with something else.
  const char* before;  // the whole document; every element with an id "t..." is chosen
  const char* after;   // the document after one expansion
};

// Each case expanded, undone and redone against text the command wrote
// before its rewrite: the bytes, the ids and the order of everything new.
const ExpandAppearanceGolden kExpandAppearanceGolden[] = {
    {"shared shadow, one user left out, the other filter stays",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='ds'><feDropShadow dx='1' dy='-2' "
     "stdDeviation='1.5' flood-color='blue' flood-opacity='0.25'/></filter><filter id='bl'><feGaussianBlur "
     "stdDeviation='2'/></filter></defs><rect id='t1' filter='url(#ds)' width='4' height='4'/><rect id='keep' "
     "filter='url(#ds)'/><circle id='t2' r='3' filter='url(#bl)'/></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='ds'><feDropShadow dx='1' dy='-2' stdDeviation='1.5' "
     "flood-color='blue' flood-opacity='0.25'/></filter><filter id='bl'><feGaussianBlur stdDeviation='2'/></filter><"
     "filter id='n3' x='-50%' y='-50%' width='200%' height='200%'><feGaussianBlur in='SourceGraphic' stdDeviation='1"
     ".5'/></filter></defs><g id='n2'><rect id='n1' width='4' height='4' fill='blue' transform='translate(1,-2)' opa"
     "city='0.25' filter='url(#n3)'/><rect id='t1' width='4' height='4'/></g><rect id='keep' filter='url(#ds)'/><cir"
     "cle id='t2' r='3' filter='url(#bl)'/></svg>"},
    {"every user chosen: the shadow goes; no blur, no offset",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='ds'><feDropShadow dx='0' dy='0' "
     "stdDeviation='0'/></filter></defs><g id='t1' filter='url(#ds)' style='opacity:0.5'><path id='p' d='M0 0H1' "
     "stroke='red' fill='none'/></g><ellipse id='t2' rx='1' ry='2' filter='url(#ds)' fill='green'/></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs></defs><g id='n3'><g id='n1' style='opacity:0.5'><path id='n2' d"
     "='M0 0H1' stroke='#000000' fill='none'/></g><g id='t1' style='opacity:0.5'><path id='p' d='M0 0H1' stroke='red"
     "' fill='none'/></g></g><g id='n5'><ellipse id='n4' rx='1' ry='2' fill='#000000' opacity='1'/><ellipse id='t2' "
     "rx='1' ry='2' fill='green'/></g></svg>"},
    {"a chosen element inside a chosen group, each with its own shadow",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='a'><feDropShadow dx='3'/></filter><filter "
     "id='b'><feDropShadow dy='5' flood-color='#123456'/></filter></defs><g id='t1' filter='url(#a)'><rect "
     "id='t2' filter='url(#b)' width='2' height='2'/><text id='x'>hi</text></g></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='b'><feDropShadow dy='5' flood-color='#123456'/></fil"
     "ter><filter id='n5' x='-50%' y='-50%' width='200%' height='200%'><feGaussianBlur in='SourceGraphic' stdDeviati"
     "on='2'/></filter><filter id='n8' x='-50%' y='-50%' width='200%' height='200%'><feGaussianBlur in='SourceGraphi"
     "c' stdDeviation='2'/></filter></defs><g id='n4'><g id='n1' transform='translate(3,2)' opacity='1' filter='url("
     "#n5)'><rect id='n2' filter='url(#b)' width='2' height='2' fill='#000000'/><text id='n3' fill='#000000'>hi</tex"
     "t></g><g id='t1'><g id='n7'><rect id='n6' width='2' height='2' fill='#123456' transform='translate(2,5)' opaci"
     "ty='1' filter='url(#n8)'/><rect id='t2' width='2' height='2'/></g><text id='x'>hi</text></g></g></svg>"},
    {"the first of two filters with one id counts; a filter outside defs",
     "<svg xmlns='http://www.w3.org/2000/svg'><g><filter id='d'><feDropShadow/></filter></g><defs><filter "
     "id='d'><feGaussianBlur/></filter></defs><rect id='t1' filter='url(#d)'/></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><g></g><defs><filter id='d'><feGaussianBlur/></filter><filter id='n3' "
     "x='-50%' y='-50%' width='200%' height='200%'><feGaussianBlur in='SourceGraphic' stdDeviation='2'/></filter></d"
     "efs><g id='n2'><rect id='n1' fill='#000000' transform='translate(2,2)' opacity='1' filter='url(#n3)'/><rect id"
     "='t1'/></g></svg>"},
    {"no defs: one is made for the blurs",
     "<svg xmlns='http://www.w3.org/2000/svg'><rect id='t1' filter='url(#s)' transform='scale(2)'/><filter "
     "id='s'><feDropShadow stdDeviation='4'/></filter><rect id='t2' filter='url(#s)' fill='none' "
     "stroke='#000'/></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='n3' x='-50%' y='-50%' width='200%' height='200%'><fe"
     "GaussianBlur in='SourceGraphic' stdDeviation='4'/></filter><filter id='n6' x='-50%' y='-50%' width='200%' heig"
     "ht='200%'><feGaussianBlur in='SourceGraphic' stdDeviation='4'/></filter></defs><g id='n2'><rect id='n1' transf"
     "orm='scale(2) translate(2,2)' fill='#000000' opacity='1' filter='url(#n3)'/><rect id='t1' transform='scale(2)'"
     "/></g><g id='n5'><rect id='n4' fill='none' stroke='#000000' transform='translate(2,2)' opacity='1' filter='url"
     "(#n6)'/><rect id='t2' fill='none' stroke='#000'/></g></svg>"},
    {"an element inside the shadow it leaves behind goes with it",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='o'><feDropShadow><rect id='t1' "
     "filter='url(#i)'/></feDropShadow></filter><filter id='i'><feDropShadow dx='9'/></filter></defs><rect "
     "id='t2' filter='url(#o)'/></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='n3' x='-50%' y='-50%' width='200%' height='200%'><fe"
     "GaussianBlur in='SourceGraphic' stdDeviation='2'/></filter><filter id='n6' x='-50%' y='-50%' width='200%' heig"
     "ht='200%'><feGaussianBlur in='SourceGraphic' stdDeviation='2'/></filter></defs><g id='n5'><rect id='n4' fill='"
     "#000000' transform='translate(2,2)' opacity='1' filter='url(#n6)'/><rect id='t2'/></g></svg>"},
    {"a chosen element inside a shadow removed before its turn is left out",
     "<svg xmlns='http://www.w3.org/2000/svg'><rect id='t1' filter='url(#o)'/><defs><filter id='o'><feDropShadow>"
     "<rect id='t2' filter='url(#i)'/></feDropShadow></filter><filter id='i'><feDropShadow dx='9'/></filter></defs>"
     "</svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><g id='n2'><rect id='n1' fill='#000000' transform='translate(2,2)' opa"
     "city='1' filter='url(#n3)'/><rect id='t1'/></g><defs><filter id='i'><feDropShadow dx='9'/></filter><filter id="
     "'n3' x='-50%' y='-50%' width='200%' height='200%'><feGaussianBlur in='SourceGraphic' stdDeviation='2'/></filte"
     "r></defs></svg>"},
    {"a target whose shadow went with an earlier one's takes the next filter with its id",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='o'><feDropShadow><filter id='i'><feDropShadow "
     "dx='9'/></filter></feDropShadow></filter><filter id='i'><feDropShadow dx='3' dy='0'/></filter></defs><rect "
     "id='t1' filter='url(#o)'/><rect id='t2' filter='url(#i)'/></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='n3' x='-50%' y='-50%' width='200%' height='200%'><"
     "feGaussianBlur in='SourceGraphic' stdDeviation='2'/></filter><filter id='n6' x='-50%' y='-50%' width='200%' "
     "height='200%'><feGaussianBlur in='SourceGraphic' stdDeviation='2'/></filter></defs><g id='n2'><rect id='n1' "
     "fill='#000000' transform='translate(2,2)' opacity='1' filter='url(#n3)'/><rect id='t1'/></g><g id='n5'><rect"
     " id='n4' fill='#000000' transform='translate(3,0)' opacity='1' filter='url(#n6)'/><rect id='t2'/></g></svg>"},
    {"a new blur that takes a filter's id first in document order is what a later target's reference finds",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='ds'><feDropShadow stdDeviation='1'/></filter></defs>"
     "<rect id='t1' filter='url(#ds)'/><rect id='t2' filter='url(#n3)'/><filter id='n3'><feDropShadow dx='5'/>"
     "</filter></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='n3' x='-50%' y='-50%' width='200%' height='200%'><fe"
     "GaussianBlur in='SourceGraphic' stdDeviation='1'/></filter></defs><g id='n2'><rect id='n1' fill='#000000' "
     "transform='translate(2,2)' opacity='1' filter='url(#n3)'/><rect id='t1'/></g><rect id='t2' filter='url(#n3)'/>"
     "<filter id='n3'><feDropShadow dx='5'/></filter></svg>"},
    {"a shadow that goes takes the references inside it along: the shadow it named goes too",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='f'><feDropShadow dx='1' filter='url(#g)'/></filter>"
     "<filter id='g'><feDropShadow dx='3'/></filter></defs><rect id='t1' filter='url(#f)'/><rect id='t2' "
     "filter='url(#g)'/></svg>",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='n3' x='-50%' y='-50%' width='200%' height='200%'><fe"
     "GaussianBlur in='SourceGraphic' stdDeviation='2'/></filter><filter id='n6' x='-50%' y='-50%' width='200%' heig"
     "ht='200%'><feGaussianBlur in='SourceGraphic' stdDeviation='2'/></filter></defs><g id='n2'><rect id='n1' fill='"
     "#000000' transform='translate(1,2)' opacity='1' filter='url(#n3)'/><rect id='t1'/></g><g id='n5'><rect id='n4'"
     " fill='#000000' transform='translate(3,2)' opacity='1' filter='url(#n6)'/><rect id='t2'/></g></svg>"},
};

}  // namespace

// Targets are taken one by one in document order, each against the document the earlier ones left.
// With t1 inside filter o, t1 uses n1 to n3 and t2 then n4 to n6; o goes with t1, n1 and n2 inside
// it, while blur n3 stays in defs. In the case with a filter already called n3, the new blur n3
// comes first in the document, so t2 now refers to a blur and is left as it is. A copy made from a
// group keeps the references of its children, which is why filter b outlives the expansion of t2
// in the nested case.
TEST(ExpandAppearance, GoldenDocumentsUndoAndRedo) {
  for (const ExpandAppearanceGolden& row : kExpandAppearanceGolden) {
    SCOPED_TRACE(row.name);
    stest::Doc d(dq(row.before));
    // Filled in reverse, so that a command that simply followed the order of the list would hand
    // out the ids differently and fail the comparison.
    std::vector<uint64_t> chosen;
    walk_preorder(std::as_const(d.scene.root()), [&](const Node& n) {
      if (n.is_element() && n.attr("id").starts_with("t")) chosen.insert(chosen.begin(), n.nid);  // reversed
      return Walk::Continue;
    });
    // New for each row, so every expected text counts from n1.
    Ids ids;
    ExpandResult res;
    stest::expect_step(d.scene, "Expand Appearance", [&] { res = expand_appearance(d.scene, chosen, std::ref(ids)); });
    // True even when some of the chosen elements are passed over, as with the first row's t2,
    // whose filter is a plain blur.
    ASSERT_TRUE(res.ok);
    // Read after the undo and redo, so the redone document has to match as well as the first
    // result.
    EXPECT_EQ(d.text(), dq(row.after));
  }
}

// The chosen element moves into its group rather than being copied: what
// lies below it stays at its address through the command, undo and redo.
// Every attribute named "filter", whatever its prefix, leaves it.
TEST(ExpandAppearance, TheElementMovesIntoItsGroup) {
  // The deviation of 0 keeps a blur filter out of the result: defs ends up empty and only three
  // ids are used, n1 and n2 for the copies and n3 for the group.
  stest::Doc d(expand_appearance_svg("<filter id=\"ds\"><feDropShadow dx=\"1\" dy=\"1\" stdDeviation=\"0\"/></filter>",
                                     "<g id=\"t1\" filter=\"url(#ds)\" x:filter=\"url(#ds)\"><rect id=\"in\" "
                                     "width=\"2\" height=\"2\"/></g>"));
  // Kept only to compare addresses. Had the group been copied and the old one dropped, the look-up
  // by id would give a different node.
  const Node* inner = d.el("in");
  const uint64_t t1 = d.nid("t1");
  Ids ids;
  ExpandResult res;
  const std::string after = stest::expect_step(d.scene, "Expand Appearance", [&] {
    res = expand_appearance(d.scene, {t1}, std::ref(ids));
    // Checked inside the step, straight after the command and before the undo, so a move that
    // failed here is told apart from one that failed in undo or redo.
    EXPECT_EQ(d.el("in"), inner);
  });
  ASSERT_TRUE(res.ok);
  // Neither filter nor x:filter is left, on the element or on its copy. A remaining reference
  // would name a filter that is gone.
  EXPECT_EQ(after, expand_appearance_svg("",
                                         "<g id=\"n3\"><g id=\"n1\" transform=\"translate(1,1)\" opacity=\"1\"><rect "
                                         "id=\"n2\" width=\"2\" height=\"2\" fill=\"#000000\"/></g><g id=\"t1\"><rect "
                                         "id=\"in\" width=\"2\" height=\"2\"/></g></g>"));
  EXPECT_EQ(d.el("in"), inner);  // after the undo and the redo
  uint64_t parent = 0;
  size_t index = 0;
  // An ASSERT, because parent and index are filled in by this call and their initial zeros would
  // otherwise be compared.
  ASSERT_TRUE(d.scene.find_parent_and_index(t1, parent, index));
  EXPECT_EQ(parent, res.groups.at(0));
  // Index 0 holds the shadow copy, so the element comes second and is painted over it.
  EXPECT_EQ(index, 1u);
}

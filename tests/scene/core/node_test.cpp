/*
 * Checks the small parts that scene edits rest on, chiefly through tables of input and expected
 * answer: local names and tags, attribute lookup and number reading, search and copying by nid,
 * stroke width, id allocation and the scan of attributes in raw tag text. Inputs are short texts
 * given to parse_svg, nodes built by hand, or plain strings for the scanner. The parser numbers
 * nodes in document order, with 1 for the document root, so literal nids in the expectations shift
 * when the input text changes shape. An IdAllocator keeps its own count and its own set of used
 * ids, so the order of next and note_used calls within a test matters.
 */
#include <gtest/gtest.h>

#include "scene/core/change_kinds.h"
#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/text_scan.h"

using namespace svgscene;

// The cut is at the last colon, not the first: "a:b:c" gives "c". A name that ends in a colon has
// an empty local name, which is a valid answer and not an error.
TEST(Names, LocalName) {
  EXPECT_EQ(local_name("xlink:href"), "href");
  EXPECT_EQ(local_name("a:b:c"), "c");
  EXPECT_EQ(local_name("plain"), "plain");
  EXPECT_EQ(local_name("ends:"), "");
  EXPECT_EQ(local_name(""), "");
}

TEST(Names, TagTable) {
  struct Case {
    const char* name;
    int32_t tag;
  };
  // Tags go by the local name and are case-sensitive, so "svg:rect" is a rect while "Rect" and
  // "clippath" fall to kTagOther. Filter primitives are matched by pattern: "fe" followed by a
  // capital letter. That is why the made-up "feB" counts, but "fe" and "feature" do not. "rect:"
  // has an empty local name and so matches nothing.
  const Case cases[] = {
      {"svg", kTagSvg},           {"g", kTagG},
      {"path", kTagPath},         {"svg:rect", kTagRect},
      {"circle", kTagCircle},     {"ellipse", kTagEllipse},
      {"line", kTagLine},         {"polyline", kTagPolyline},
      {"polygon", kTagPolygon},   {"text", kTagText},
      {"tspan", kTagTspan},       {"image", kTagImage},
      {"use", kTagUse},           {"defs", kTagDefs},
      {"linearGradient", kTagLinearGradient},
      {"radialGradient", kTagRadialGradient},
      {"stop", kTagStop},         {"pattern", kTagPattern},
      {"clipPath", kTagClipPath}, {"filter", kTagFilter},
      {"meshgradient", kTagMeshGradient},
      {"meshrow", kTagMeshRow},   {"meshpatch", kTagMeshPatch},
      {"feGaussianBlur", kTagFilterPrimitive},
      {"x:feFlood", kTagFilterPrimitive},
      {"feB", kTagFilterPrimitive},
      {"fe", kTagOther},          {"feature", kTagOther},
      {"FEBlend", kTagOther},     {"Rect", kTagOther},
      {"clippath", kTagOther},    {"", kTagOther},
      {"rect:", kTagOther},       {"symbol", kTagOther},
  };
  for (const Case& c : cases) EXPECT_EQ(tag_of(c.name), c.tag) << c.name;
}

TEST(Attributes, LookupMatchesTheLocalNameExactly) {
  // find_attr and the edits' attribute search compare without searching
  // each name for its colon; the answer is the first attribute whose
  // local_name equals the one asked.
  const char* names[] = {"href", "xlink:href", "a:b:href", ":href", "ahref", "href:", "hre", "", "x:", "xhref"};
  // An asked name that holds a colon, such as "xlink:href" or "b:href", can never match, because a
  // local name has none. An asked "" does match "href:", "x:" and the empty name. "ref" must not
  // match "href", which a bare suffix comparison would let through.
  const char* asked[] = {"href", "ref", "xlink:href", "", "x", "hre", "b:href"};
  for (const char* name : names) {
    Node n;
    n.kind = NodeKind::Element;
    Attr a;
    a.name = name;
    a.value = "v";
    a.hasValue = true;
    n.attrs.push_back(a);
    for (const char* local : asked) {
      EXPECT_EQ(n.find_attr(local) != nullptr, local_name(name) == local) << name << " / " << local;
      // The node has one attribute, so a hit is index 0 and a miss is 1, the attribute count.
      // Callers have to compare the index with the count before using it.
      EXPECT_EQ(detail::attr_index_of(n, local), local_name(name) == local ? 0u : 1u) << name << " / " << local;
    }
  }
}

TEST(Attributes, LookupByLocalName) {
  // Both href attributes share a local name, and the one written first wins whatever its prefix.
  // The numbers cover leading space with an exponent and a unit (" 1.5e1px" is 15), a unit without
  // digits, and an empty value; the last two give the caller's default.
  Document d = parse_svg("<use xlink:href='#a' href='#b' x=' 1.5e1px' y='px' w=''/>");
  const Node& u = d.root.children[0];
  EXPECT_EQ(u.attr("href"), "#a");
  EXPECT_EQ(u.href(), "#a");
  EXPECT_EQ(u.find_attr("xlink:href"), nullptr);
  EXPECT_FALSE(u.attr_opt("missing").has_value());
  EXPECT_EQ(u.attr("missing"), "");
  EXPECT_DOUBLE_EQ(u.attr_num("x", 7), 15.0);
  EXPECT_DOUBLE_EQ(u.attr_num("y", 7), 7.0);
  EXPECT_DOUBLE_EQ(u.attr_num("w", 7), 7.0);
  EXPECT_DOUBLE_EQ(u.attr_num("missing", -1), -1.0);
  EXPECT_DOUBLE_EQ(vxm_attr_x(u, 0), 15.0);
  EXPECT_DOUBLE_EQ(vxm_attr_y(u, 3), 3.0);
}

TEST(Attributes, NumbersTable) {
  struct Case {
    const char* value;
    double want;  // with default 7
  };
  // The longest leading number counts and the rest is ignored: "3,4" is 3, "1e" is 1 because an
  // exponent without digits is dropped, and "0x10" is read as hexadecimal. Infinities and NaN give
  // the default although they are spelled as numbers, so callers never get a non-finite value from
  // such text.
  const Case cases[] = {
      {" \t\n-2.5e1mm", -25}, {"+.5", 0.5},  {"3,4", 3},    {"inf", 7},   {"-Infinity", 7},
      {"nan", 7},              {"none", 7},   {"px", 7},     {"", 7},      {"-", 7},
      {".", 7},                {"1e", 1},     {"0x10", 16},  {"  ", 7},
  };
  for (const Case& c : cases) {
    Node n;
    n.kind = NodeKind::Element;
    n.put_attr("v", c.value);
    EXPECT_EQ(n.attr_num("v", 7), c.want) << c.value;
  }
}

TEST(Nodes, FindAndParentIndex) {
  // The nids here are 1 for the document root, then a=2, b=3, c=4, d=5. So d is child 0 of node 4,
  // and c is child 1 of node 2.
  Document d = parse_svg("<a><b/><c><d/></c></a>");
  const Node& root = d.root;
  EXPECT_EQ(root.find(1), &root);
  EXPECT_EQ(root.find(5)->name, "d");
  EXPECT_EQ(root.find(99), nullptr);
  uint64_t parent = 0;
  size_t index = 0;
  ASSERT_TRUE(vxm_find_parent_and_index(root, 5, parent, index));
  EXPECT_EQ(parent, 4u);
  EXPECT_EQ(index, 0u);
  ASSERT_TRUE(vxm_find_parent_and_index(root, 4, parent, index));
  EXPECT_EQ(parent, 2u);
  EXPECT_EQ(index, 1u);
  // A marker value shows that a failed search leaves the output argument as it was, so callers
  // must test the result and not the outputs.
  parent = 77;
  EXPECT_FALSE(vxm_find_parent_and_index(root, 1, parent, index));  // the root never matches
  EXPECT_EQ(parent, 77u);
}

// A plain copy repeats the nids of its source through the whole subtree, so a nid alone does not
// tell the copy from the original.
TEST(Nodes, CopyKeepsNids) {
  Document d = parse_svg("<a><b/></a>");
  Node copy = d.root.children[0];
  EXPECT_EQ(copy.nid, 2u);
  EXPECT_EQ(copy.children[0].nid, 3u);
  EXPECT_EQ(copy.children[0].name, "b");
}

// A copy for editing leaves out the node's own attributes of the local names
// asked (whatever their prefix), keeps the others in order with the room
// asked for, and copies the subtree whole.
TEST(Nodes, CopyForEditLeavesOutTheNamedAttributes) {
  // Both "filter" and "x:filter" go, since names are compared by local part, while "filtered"
  // stays because the match is exact. Three attributes remain, and with the extra room of 3 the
  // capacity must reach at least 6. The child keeps its own filter and data-n: the names apply to
  // the copied node alone.
  Document d =
      parse_svg("<a filter='f' id='a' x:filter='g' filtered='1' data-n='2' b='3'><b filter='h' data-n='4'/></a>");
  const Node& a = d.root.children[0];
  const Node copy = copy_for_edit(a, 3, {"filter", "data-n"});
  std::string names;
  for (const Attr& attr : copy.attrs) names += attr.name + "=" + attr.value + " ";
  EXPECT_EQ(names, "id=a filtered=1 b=3 ");
  EXPECT_GE(copy.attrs.capacity(), 6u);
  EXPECT_TRUE(copy.startTag.empty());
  EXPECT_EQ(copy.nid, a.nid);
  EXPECT_EQ(copy.tail, a.tail);
  ASSERT_EQ(copy.children.size(), 1u);
  EXPECT_EQ(copy.children[0].attrs.size(), 2u);
  // With no names given nothing is dropped, so the attribute count equals the source's.
  EXPECT_EQ(copy_for_edit(a, 0).attrs.size(), a.attrs.size());
}

TEST(Stroke, ScaledWidthAndAlignment) {
  struct Case {
    const char* el;
    double factor;
    double want;
  };
  // The result is width times factor times alignment: outside 1, inside 0, anything else 0.5. The
  // first row is 4 * 2 * 0.5 = 4. A missing or unreadable width counts as 1, hence 0.5. Without a
  // stroke attribute that names a paint the result is 0, and a stroke set in the style attribute
  // is not looked at.
  const Case cases[] = {
      {"<p stroke='red' stroke-width='4'/>", 2, 4},
      {"<p stroke='red' stroke-width='4' data-vxm-stroke-align=' Outside\n'/>", 1, 4},
      {"<p stroke='red' stroke-width='4' data-vxm-stroke-align='inside'/>", 1, 0},
      {"<p stroke='red' stroke-width='4' data-vxm-stroke-align='middle'/>", 1, 2},
      {"<p stroke='red'/>", 1, 0.5},
      {"<p stroke='red' stroke-width='wide'/>", 1, 0.5},
      {"<p stroke='none' stroke-width='4'/>", 1, 0},
      {"<p stroke='' stroke-width='4'/>", 1, 0},
      {"<p stroke-width='4' style='stroke:red'/>", 1, 0},
  };
  for (const Case& c : cases) {
    Document d = parse_svg(c.el);
    EXPECT_DOUBLE_EQ(vxm_scaled_stroke_width(d.root.children[0], c.factor), c.want) << c.el;
  }
  // Alignment is compared without regard to case, and the factor does not depend on the element
  // having a stroke.
  Document d = parse_svg("<p data-vxm-stroke-align='OUTSIDE'/>");
  EXPECT_DOUBLE_EQ(vxm_stroke_align_factor(d.root.children[0]), 1.0);
}

TEST(IdAllocator, SkipsUsedIdsAndUsesNonce) {
  // The count starts at 1 and steps over ids in use: 1 and 3 are taken, so 2, 4 and 5 come out.
  // "svg_01" is a different string from "svg_1" and blocks no candidate.
  Scene plain(parse_svg("<svg><defs><g id='svg_1'/><g id='svg_3'/><g id='svg_01'/></defs></svg>"));
  IdAllocator a(plain);
  EXPECT_EQ(a.next(), "svg_2");
  EXPECT_EQ(a.next(), "svg_4");
  EXPECT_EQ(a.next(), "svg_5");
  // A second allocator on the same scene starts afresh and repeats "svg_2", since ids handed out
  // by the first are not in the document yet. Code that uses two allocators in one edit must pass
  // the ids across with note_used.
  IdAllocator b(plain);
  EXPECT_EQ(b.next(), "svg_2");

  // Handed out, noted or read: never again. Ids past the count (and texts
  // that are not a candidate's, such as "svg_01") still count once noted.
  for (const char* id : {"svg_2", "svg_6", "svg_04", "svg_7x"}) b.note_used(id);
  for (const char* id : {"svg_1", "svg_2", "svg_3", "svg_6", "svg_04", "svg_7x"}) EXPECT_TRUE(b.is_used(id)) << id;
  // Noting "svg_04" or "svg_7x" must not mark "svg_4" or "svg_7" as used: ids are compared as
  // whole texts, not by the number read from them.
  for (const char* id : {"svg_4", "svg_7", "svg_", "svg_0", "svg_-4"}) EXPECT_FALSE(b.is_used(id)) << id;
  // "svg_6" was noted above, so the count goes from 5 straight to 7.
  EXPECT_EQ(b.next(), "svg_4");
  EXPECT_EQ(b.next(), "svg_5");
  EXPECT_EQ(b.next(), "svg_7");
  b.note_used("svg_5");
  EXPECT_TRUE(b.is_used("svg_5"));

  // The nonce becomes part of the prefix, and the svg element is found although a declaration
  // precedes it. "svg_abc_1" is taken, so numbering begins at 2.
  Scene nonce(parse_svg("<?xml?><svg nonce='abc'><g id='svg_abc_1'/></svg>"));
  IdAllocator c(nonce);
  EXPECT_EQ(c.prefix(), "svg_abc_");
  EXPECT_EQ(c.next(), "svg_abc_2");
  EXPECT_EQ(c.next(), "svg_abc_3");
}

TEST(IdAllocator, CandidatesOnlyHandsOutWhatAFullReadDoes) {
  // Ids of the prefix among others, with a nonce and without: the same ids
  // handed out; only the prefixed ones count as used.
  for (const char* doc : {"<svg><g id='r1'/><g id='svg_2'/><g id='svg_x'/><g id='svg_4'/><g id='svg_'/></svg>",
                          "<svg nonce='n'><g id='svg_1'/><g id='svg_n_1'/><g id='svg_n_3'/></svg>"}) {
    SCOPED_TRACE(doc);
    Scene s(parse_svg(doc));
    // The second argument limits what is read to ids that start with the prefix. That cannot
    // change the ids handed out, as an id without the prefix never collides with a candidate: the
    // first document gives 1, 3, 5, 6, 7 either way.
    IdAllocator full(s), some(s, true);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(some.next(), full.next()) << k;
    // "svg_x" has the prefix but no number, and still counts as used in the document that holds
    // it.
    EXPECT_EQ(some.is_used("svg_x"), std::string_view(doc).find("svg_x") != std::string_view::npos);
    // Ids of the document the count has passed still count as used.
    EXPECT_TRUE(some.is_used(some.prefix() + (some.prefix() == "svg_" ? "2" : "3")));
    EXPECT_TRUE(full.is_used(some.prefix() == "svg_" ? "r1" : "svg_1"));
    // The price of the limited read: is_used answers false for an id that is in the document but
    // lacks the prefix. With the nonce 'n', even "svg_1" is such an id.
    EXPECT_FALSE(some.is_used(some.prefix() == "svg_" ? "r1" : "svg_1"));
  }
}

// An empty prefix matches even at a position past the end of the text, and a prefix that would run
// over the end is a plain false, so callers need no bounds check of their own.
TEST(TextScan, StartsWithAt) {
  EXPECT_TRUE(starts_with_at("abc", 5, ""));
  EXPECT_FALSE(starts_with_at("abc", 3, "c"));
  EXPECT_TRUE(starts_with_at("a<!--", 1, "<!--"));
  EXPECT_FALSE(starts_with_at("a<!-", 1, "<!--"));
}

TEST(TextScan, TagAttributes) {
  std::string t = "<r a='1' b = \"x y\" c=plain d / e= f=\"open>";
  std::vector<TagAttribute> out;
  // The scan starts at offset 2, after "<r", because the scanner expects attributes and would take
  // the tag name for one. The lone "/" between d and e is skipped.
  scan_tag_attributes(t, 2, t.size(), out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].name, "a");
  EXPECT_EQ(out[0].value, "1");
  EXPECT_EQ(t.substr(out[0].begin, out[0].end - out[0].begin), "a='1'");
  EXPECT_EQ(out[1].value, "x y");
  // The value offsets exclude the quotes, while begin and end span the whole attribute, from its
  // name through the closing quote.
  EXPECT_EQ(t.substr(out[1].valueBegin, out[1].valueEnd - out[1].valueBegin), "x y");
  EXPECT_EQ(out[2].value, "plain");
  EXPECT_FALSE(out[3].hasValue);
  EXPECT_EQ(out[3].end, out[3].begin + 1);
  EXPECT_EQ(out[4].name, "e");
  EXPECT_EQ(out[4].value, "f=\"open");  // unquoted: up to whitespace or ">"
  out.clear();
  // A quote that is never closed takes the rest of the stretch as its value instead of dropping
  // the attribute.
  std::string u = "k='never closed";
  scan_tag_attributes(u, 0, u.size(), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].value, "never closed");
  EXPECT_EQ(out[0].end, u.size());
  out.clear();
  scan_tag_attributes("z=", 0, 2, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].hasValue);
  EXPECT_EQ(out[0].value, "");
  EXPECT_TRUE(out[4].hasValue);
}

// Each text starts with one space at offset 0; the stretch is the whole text.
TEST(TextScan, TagAttributeOffsetsAndQuotes) {
  struct Attr {
    std::string name, value;
    size_t begin, end, valueBegin, valueEnd;
    bool quoted;
  };
  struct Row {
    std::string text;
    std::vector<Attr> attrs;
  };
  // Offsets count from the start of the text, and each end is one past the last character. In " a
  // = 'b c' d" the quote is at 5, the value is 6 to 9 and the attribute ends at 10. A name without
  // "=" has value offsets 0 and 0, whereas " a=" has 3 and 3, the place where a value would begin.
  // Repeated names are both kept, a closing quote needs no space after it, and a vertical tab is
  // part of a name, not whitespace.
  const std::vector<Row> rows = {
      {" x='1' y='2' w=3 hidden",
       {{"x", "1", 1, 6, 4, 5, true}, {"y", "2", 7, 12, 10, 11, true}, {"w", "3", 13, 16, 15, 16, false},
        {"hidden", "", 17, 23, 0, 0, false}}},
      {" x=\"1\" y=\"2\" w=3 hidden",
       {{"x", "1", 1, 6, 4, 5, true}, {"y", "2", 7, 12, 10, 11, true}, {"w", "3", 13, 16, 15, 16, false},
        {"hidden", "", 17, 23, 0, 0, false}}},
      {" a = 'b c' d", {{"a", "b c", 1, 10, 6, 9, true}, {"d", "", 11, 12, 0, 0, false}}},
      {" =x", {{"x", "", 2, 3, 0, 0, false}}},
      {" a='unterminated", {{"a", "unterminated", 1, 16, 4, 16, true}}},
      {" a=", {{"a", "", 1, 3, 3, 3, false}}},
      {" a='", {{"a", "", 1, 4, 4, 4, true}}},
      {" a/b", {{"a", "", 1, 2, 0, 0, false}, {"b", "", 3, 4, 0, 0, false}}},
      {" a='1'b='2'", {{"a", "1", 1, 6, 4, 5, true}, {"b", "2", 6, 11, 9, 10, true}}},
      {" a=1 a=2", {{"a", "1", 1, 4, 3, 4, false}, {"a", "2", 5, 8, 7, 8, false}}},
      {" \va=1", {{"\va", "1", 1, 5, 4, 5, false}}},
      {" a=\"it's\"", {{"a", "it's", 1, 9, 4, 8, true}}},
      {" a=x/y=z>", {{"a", "x/y=z", 1, 8, 3, 8, false}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::vector<TagAttribute> out(1);  // entries already there are kept
    scan_tag_attributes(r.text, 0, r.text.size(), out);
    ASSERT_EQ(out.size(), r.attrs.size() + 1);
    for (size_t i = 0; i < r.attrs.size(); ++i) {
      const Attr& e = r.attrs[i];
      const TagAttribute& a = out[i + 1];
      EXPECT_EQ(a.name, e.name);
      EXPECT_EQ(a.value, e.value);
      EXPECT_EQ(a.begin, e.begin);
      EXPECT_EQ(a.end, e.end);
      EXPECT_EQ(a.valueBegin, e.valueBegin);
      EXPECT_EQ(a.valueEnd, e.valueEnd);
      EXPECT_EQ(a.quoted, e.quoted);
    }
  }
  // An empty stretch and one whose end lies before its start both add nothing, even though the
  // text itself holds an attribute.
  std::vector<TagAttribute> none;
  scan_tag_attributes(" a=1", 3, 3, none);
  scan_tag_attributes(" a=1", 4, 2, none);
  EXPECT_TRUE(none.empty());
}

TEST(IdAllocator, IdsTheDocumentRefersToAreNotHandedOut) {
  // A reference left dangling (its element deleted) bound to the element
  // that took the id next, in the drawing opened again.
  struct Case {
    const char* doc;
    const char* first;
  };
  // References are found in href with any prefix, in url(...) within attributes, and in the text
  // of a style element, with inner spaces and quotes allowed. With a nonce, just the reference to
  // "svg_n_1" blocks a candidate, so "svg_n_2" comes first.
  const Case cases[] = {
      {"<svg><use href='#svg_1'/></svg>", "svg_2"},
      {"<svg><use xlink:href=\"#svg_1\"/><use href='#svg_2 '/></svg>", "svg_3"},
      {"<svg><rect fill='url(#svg_1)' style='stroke:url( #svg_2);filter:url(\"#svg_3\")'/></svg>", "svg_4"},
      {"<svg><style>.a{fill:url(#svg_1)} .b{clip-path:url('#svg_2')}</style></svg>", "svg_3"},
      {"<svg nonce='n'><use href='#svg_n_1'/><use href='#svg_1'/></svg>", "svg_n_2"},
      // Ids of other forms, and text that is no reference, leave it.
      {"<svg><use href='#svg_1x'/><text>#svg_1</text></svg>", "svg_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    Scene s(parse_svg(c.doc));
    // Both ways of reading must see the references, or the limited one would hand out an id that
    // something in the document already points to.
    IdAllocator full(s), some(s, true);
    EXPECT_EQ(full.next(), c.first);
    EXPECT_EQ(some.next(), c.first);
  }
}

TEST(IdAllocator, NonceOnlyFromTheRootSvgAndIdsOnlyFromElements) {
  struct Case {
    const char* doc;
    const char* first;
  };
  // Ids count at any depth, including inside defs and symbol, so the last row starts at 3. Markup
  // inside a comment and plain text are not elements and leave "svg_1" free.
  const Case cases[] = {
      {"<svg:svg nonce='n'/>", "svg_n_1"},                             // prefixed root counts
      {"<svg nonce=''><g id='svg_1'/></svg>", "svg_2"},                // empty nonce: plain prefix
      {"<g/><svg nonce='a'/><svg nonce='b'/>", "svg_a_1"},             // first svg child only
      {"<svg><svg nonce='inner'/></svg>", "svg_1"},                    // nested svg: no nonce
      {"<svg><!-- <g id='svg_1'/> --><g id=''/><text>svg_1</text></svg>", "svg_1"},
      {"<svg><defs><symbol id='svg_1'><stop id='svg_2'/></symbol></defs></svg>", "svg_3"},
  };
  for (const Case& c : cases) {
    Scene s(parse_svg(c.doc));
    IdAllocator a(s);
    EXPECT_EQ(a.next(), c.first) << c.doc;
  }
}

/*
 * Checks that text parsed into a node tree is written back byte for byte, that edited or
 * code-built nodes are written as well-formed markup, and that the flat outline scan agrees with
 * the tree. Most tests take the same path: parse_svg builds a Document, the test looks at nodes or
 * changes them, and serialize or write_document turns the tree back into text for comparison.
 * Malformed input gets the same treatment, since the reader has to keep odd bytes rather than
 * reject them. The random tests use fixed seeds, so a failing input comes up again on the next
 * run. The outline tests need no expected values: they take the parsed tree as the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/core/xml_check.h"
#include "scene/geometry/attr_util.h"

using namespace svgscene;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as they are on disk; a translated CRLF would make the byte
// comparison meaningless. A file that can't be opened gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The temporary Document lives until the end of the full expression, so serialize can still walk
// its root.
std::string round_trip(std::string_view s) { return serialize(parse_svg(s).root); }

// Walks child indexes down from the document node: {0, 1} is the second child of the first
// top-level node. A wrong index throws from at() instead of reading out of bounds. The reference
// points into d, so d must outlive it.
const Node& el(const Document& d, std::initializer_list<size_t> path) {
  const Node* n = &d.root;
  for (size_t i : path) n = &n->children.at(i);
  return *n;
}

}  // namespace

TEST(RoundTrip, FixturesAreByteIdentical) {
  fs::path dir = fs::path(VXM_FIXTURES_DIR) / "scene";
  size_t count = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".svg") continue;
    std::string in = read_file(e.path());
    EXPECT_EQ(round_trip(in), in) << e.path();
    ++count;
  }
  // Without a minimum, an empty or misplaced directory would run no comparison and still pass.
  EXPECT_GE(count, 10u);
}

TEST(RoundTrip, SharedCorpusIsByteIdentical) {
  fs::path dir = fs::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  // An absent corpus skips the test, while a corpus directory that holds no .svg file fails it
  // below.
  if (!fs::exists(dir)) GTEST_SKIP() << "corpus not present";
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".svg") files.push_back(e.path());
  ASSERT_FALSE(files.empty());
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::vector<std::string> failures;
  auto work = [&] {
    // The atomic post-increment gives each index to exactly one thread. A thread stops once its
    // index reaches files.size(), so the counter ends past the size by one for each thread.
    for (size_t i; (i = next++) < files.size();) {
      std::string in = read_file(files[i]);
      if (round_trip(in) != in) {
        // Threads share only the counter and this list. The lock is taken just for a mismatch, so
        // matching files don't wait on each other.
        std::lock_guard<std::mutex> lock(mu);
        failures.push_back(files[i].string());
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown; max still starts one worker.
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  // Joining first makes it valid to read failures below without the lock.
  for (auto& t : threads) t.join();
  // The streamed message is evaluated only when the check fails, so front() isn't called on an
  // empty list.
  EXPECT_TRUE(failures.empty()) << failures.size() << " files differ, first: " << failures.front();
}

// Random byte strings made mostly of markup characters must all survive.
TEST(RoundTrip, RandomMarkupSoup) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL at the end of the literal. Built from a plain char pointer, the
  // string would stop before it and NUL bytes would go untested, which the next line guards
  // against.
  const std::string alphabet = "<>/!?-[]=\"' \t\n\r&;#xaAbg:CDT\xc3\xff\x00"s;
  ASSERT_EQ(alphabet.back(), '\0');
  std::mt19937 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 39, so the empty string is among the inputs. The blanks are
    // placeholders, each overwritten below.
    std::string s(rng() % 40, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(round_trip(s), s) << "input: " << s;
  }
}

// Soups of markup tokens reach the constructs single characters rarely form.
TEST(RoundTrip, RandomTokenSoup) {
  // Openers and closers are separate entries, so unclosed, crossed and nested constructs turn up
  // often.
  const std::vector<std::string> tokens = {
      "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<!DOCTYPE x", "[", "]", "</", "/>", "<",
      ">",    "=",   "\"",        "'",   " ",  "\t", "a",           "svg:", "g", "&amp;",
      "&#x41;", "&#0;", "\xff\xfe", "<g", "</g>", "<svg", "x=1", "y='2'", "z=\"3\""};
  std::mt19937 rng(777);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    // Joins 0 to 23 tokens; the count is drawn once, before the tokens themselves.
    for (int k = int(rng() % 24); k > 0; --k) s += tokens[rng() % tokens.size()];
    ASSERT_EQ(round_trip(s), s) << "input: " << s;
  }
}

TEST(Reader, EmptyInput) {
  Document d = parse_svg("");
  EXPECT_EQ(d.root.kind, NodeKind::Document);
  // The document node itself takes nid 1 even when there is nothing to read, so the first parsed
  // node gets 2.
  EXPECT_EQ(d.root.nid, 1u);
  EXPECT_EQ(d.root.tag, kTagOther);
  EXPECT_TRUE(d.root.children.empty());
  EXPECT_EQ(d.elements + d.textNodes + d.comments + d.cdataSections + d.processingInstructions +
                d.declarations + d.strayEndTags + d.unclosedElements,
            0);
}

// Checks the first top-level node of each input. An unclosed comment runs to the end of the text,
// and a start tag that finds no '>' outside quotes becomes text instead of an element.
TEST(Reader, NodeKindsAndRawText) {
  struct Case {
    const char* input;
    NodeKind kind;
    const char* raw;
  };
  // In "<!-->-->" the closer is looked for after the four opening characters, so the first '>'
  // doesn't end the comment. In a declaration, a '>' within brackets or quotes doesn't end it, and
  // a surplus ']' doesn't stop a later '>' from doing so.
  const Case cases[] = {
      {"plain text", NodeKind::Text, "plain text"},
      {"<!-- c -->", NodeKind::Comment, "<!-- c -->"},
      {"<!-- open", NodeKind::Comment, "<!-- open"},
      {"<!-->-->", NodeKind::Comment, "<!-->-->"},
      {"<![CDATA[x<y]]>", NodeKind::CData, "<![CDATA[x<y]]>"},
      {"<?xml version='1.0'?>", NodeKind::ProcessingInstruction, "<?xml version='1.0'?>"},
      {"<!DOCTYPE svg [<!ENTITY a \">\">]>", NodeKind::Declaration,
       "<!DOCTYPE svg [<!ENTITY a \">\">]>"},
      {"<!DOCTYPE a [ ] ] >", NodeKind::Declaration, "<!DOCTYPE a [ ] ] >"},
      {"</nothing>", NodeKind::StrayEndTag, "</nothing>"},
      {"<a b='>' c", NodeKind::Text, "<a b='>' c"},
      {"<a b=\"x", NodeKind::Text, "<a b=\"x"},
  };
  for (const Case& c : cases) {
    Document d = parse_svg(c.input);
    // Must abort on failure, because the checks below index children[0].
    ASSERT_FALSE(d.root.children.empty()) << c.input;
    EXPECT_EQ(d.root.children[0].kind, c.kind) << c.input;
    EXPECT_EQ(d.root.children[0].raw, c.raw) << c.input;
    EXPECT_EQ(d.root.children[0].tag, kTagOther) << c.input;
  }
}

TEST(Reader, StatisticsCountEveryKind) {
  Document d = parse_svg(
      "<?xml?><!DOCTYPE x><svg><!--c--><![CDATA[d]]>t<g/><foo/><bar><foo/></q></svg><open>");
  EXPECT_EQ(d.processingInstructions, 1);
  EXPECT_EQ(d.declarations, 1);
  EXPECT_EQ(d.comments, 1);
  EXPECT_EQ(d.cdataSections, 1);
  EXPECT_EQ(d.textNodes, 1);
  // Counts svg, g, foo, bar, the second foo and open. Only svg and g are known names, which leaves
  // four unknown ones.
  EXPECT_EQ(d.elements, 6);
  EXPECT_EQ(d.elementsKnown, 2);
  EXPECT_EQ(d.elementsUnknown, 4);
  EXPECT_EQ(d.strayEndTags, 1);
  // Only open is still open when the text ends. bar has no end tag either, but </svg> closes it,
  // so it isn't counted here.
  EXPECT_EQ(d.unclosedElements, 1);
  // Unknown names are listed once each, in order of first appearance, and the counts run parallel
  // to them: foo at index 0 was seen twice.
  ASSERT_EQ(d.unknownNames, (std::vector<std::string>{"foo", "bar", "open"}));
  EXPECT_EQ(d.unknownNameCounts, (std::vector<uint32_t>{2, 1, 1}));
}

TEST(Reader, ElementFields) {
  Document d = parse_svg("<svg:rect  x='1' y=2 hidden\tz = \"3\" />");
  const Node& r = el(d, {0});
  EXPECT_EQ(r.kind, NodeKind::Element);
  EXPECT_EQ(r.name, "svg:rect");
  EXPECT_EQ(r.tag, kTagRect);
  EXPECT_TRUE(r.selfClosing);
  EXPECT_EQ(r.startTag, "<svg:rect  x='1' y=2 hidden\tz = \"3\" />");
  // The blank before "/>" belongs to the tail, not to the last attribute. That split lets
  // attributes be rewritten without disturbing how the tag closes.
  EXPECT_EQ(r.tail, " />");
  EXPECT_TRUE(r.endTag.empty());
  ASSERT_EQ(r.attrs.size(), 4u);
  EXPECT_EQ(r.attrs[0].ws, "  ");
  EXPECT_EQ(r.attrs[0].quote, '\'');
  EXPECT_EQ(r.attrs[0].raw, "  x='1'");
  // Quote 0 marks a value written without quotes, while a bare name such as hidden has hasValue
  // false and still carries a double quote.
  EXPECT_EQ(r.attrs[1].quote, 0);
  EXPECT_EQ(r.attrs[1].value, "2");
  EXPECT_FALSE(r.attrs[2].hasValue);
  EXPECT_EQ(r.attrs[2].quote, '"');
  EXPECT_EQ(r.attrs[2].raw, " hidden");
  EXPECT_EQ(r.attrs[3].ws, "\t");
  // An attribute's raw text starts with its leading whitespace and keeps the blanks around '='.
  EXPECT_EQ(r.attrs[3].raw, "\tz = \"3\"");
  EXPECT_EQ(r.attrs[3].value, "3");
}

TEST(Reader, QuotedGreaterThanDoesNotEndTag) {
  Document d = parse_svg("<a t=\"x>y\" u='\"'>z</a>");
  const Node& a = el(d, {0});
  // The '>' inside double quotes is part of the value, and a double quote inside single quotes
  // doesn't open a new one.
  EXPECT_EQ(a.attr("t"), "x>y");
  EXPECT_EQ(a.attr("u"), "\"");
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0].raw, "z");
  EXPECT_EQ(a.endTag, "</a>");
}

TEST(Reader, UnterminatedQuoteTakesRestOfSelfClosingTag) {
  // The tag scan pairs the two double quotes; the attribute reader sees a
  // value opened after "b=" that never closes before "/>".
  Document d = parse_svg("<a x\"y b=\"z w/>");
  const Node& a = el(d, {0});
  EXPECT_TRUE(a.selfClosing);
  ASSERT_EQ(a.attrs.size(), 2u);
  EXPECT_FALSE(a.attrs[0].hasValue);
  // The value stops before "/>", so the slash goes to the tail and the element still counts as
  // self-closing.
  EXPECT_EQ(a.attr("b"), "z w");
  EXPECT_EQ(a.tail, "/>");
}

// </a> closes c and b on its way up, leaving their endTag empty. An end tag with another prefix
// still closes the element when the local names match: </g> ends svg:g, and </svg:g> ends g.
TEST(Reader, ImplicitCloseAndPrefixMatching) {
  Document d = parse_svg("<a><b><c>t</a><svg:g></g><g></svg:g>");
  const Node& a = el(d, {0});
  EXPECT_EQ(a.endTag, "</a>");
  EXPECT_TRUE(el(d, {0, 0}).endTag.empty());
  EXPECT_TRUE(el(d, {0, 0, 0}).endTag.empty());
  EXPECT_EQ(el(d, {0, 0, 0, 0}).raw, "t");
  EXPECT_EQ(el(d, {1}).endTag, "</g>");
  EXPECT_EQ(el(d, {2}).endTag, "</svg:g>");
  // Elements closed by an ancestor's end tag don't count as unclosed; the counter covers those
  // still open at the end of the text.
  EXPECT_EQ(d.unclosedElements, 0);
}

// Whitespace around the name in an end tag doesn't stop it from matching, and it stays in endTag.
// If the first one failed to close, the second g would be nested and not found at {1}.
TEST(Reader, EndTagNameAndWhitespace) {
  Document d = parse_svg("<g>x</ g  ><g>y</g\n>");
  EXPECT_EQ(el(d, {0}).endTag, "</ g  >");
  EXPECT_EQ(el(d, {1}).endTag, "</g\n>");
}

// The document has nid 1, then svg 2, the comment 3, g 4, the stray end tag 5 and the text 6. An
// end tag that closes an element takes no number.
TEST(Reader, NidsFollowDocumentOrder) {
  Document d = parse_svg("<svg><!-- c --><g></g></svg></x>t");
  EXPECT_EQ(el(d, {0}).nid, 2u);
  EXPECT_EQ(el(d, {0, 0}).nid, 3u);
  EXPECT_EQ(el(d, {0, 1}).nid, 4u);
  EXPECT_EQ(el(d, {1}).nid, 5u);
  EXPECT_EQ(el(d, {2}).nid, 6u);
}

// A lone '=' or '/' between attributes makes no attribute of its own, yet it must come back on
// output. A quoted string with no name before it is read as a name, quotes included.
TEST(Reader, StrayBytesBetweenAttributesAreKept) {
  const std::string in = "<g = a=\"1\" / b='2' /= c \"d\">";
  Document d = parse_svg(in);
  const Node& g = el(d, {0});
  ASSERT_EQ(g.attrs.size(), 4u);
  EXPECT_EQ(g.attrs[0].name, "a");
  EXPECT_EQ(g.attrs[1].name, "b");
  EXPECT_EQ(g.attrs[2].name, "c");
  EXPECT_EQ(g.attrs[3].name, "\"d\"");
  EXPECT_EQ(serialize(d.root), in);
}

TEST(Decode, References) {
  struct Case {
    const char* in;
    const char* out;
  };
  // References that can't be decoded stay as written: code point 0, surrogates, values above
  // 0x10FFFF, numbers too long for an integer, missing digits, a missing semicolon and unknown
  // names. In "&&amp;" the first '&' is kept and decoding goes on at the second.
  const Case cases[] = {
      {"plain", "plain"},
      {"&quot;&apos;&lt;&gt;&amp;", "\"'<>&"},
      {"&#65;&#x41;&#X41;", "AAA"},
      {"&#xe9;&#233;", "\xc3\xa9\xc3\xa9"},
      {"&#x20AC;", "\xe2\x82\xac"},
      {"&#x1F600;", "\xf0\x9f\x98\x80"},
      {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"&#;&#x;", "&#;&#x;"},
      {"&#65", "&#65"},
      {"&nbsp;&copy;", "&nbsp;&copy;"},
      {"a & b", "a & b"},
      {"&&amp;", "&&"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
}

TEST(Writer, RebuildsDirtyAttributes) {
  struct Case {
    std::string source;  // one element with one attribute
    std::string value;   // new value
    std::string expect;
  };
  // The original quote character is kept and only that one is escaped; an unquoted value gains
  // double quotes. Tab, line feed and carriage return become character references, since an XML
  // parser would normalize the literal characters to blanks. Leading whitespace and the tail
  // survive, but blanks around '=' don't.
  const Case cases[] = {
      {"<a x='v'/>", "it's \"q\"", "<a x='it&apos;s \"q\"'/>"},
      {"<a x=\"v\"/>", "it's \"q\"", "<a x=\"it's &quot;q&quot;\"/>"},
      {"<a x=v/>", "new", "<a x=\"new\"/>"},
      {"<a x=\"v\"/>", "t\tl\nc\r", "<a x=\"t&#x9;l&#xA;c&#xD;\"/>"},
      {"<a x=\"v\"/>", "<&>", "<a x=\"&lt;&amp;>\"/>"},
      {"<a  x = \"v\" />", "w", "<a  x=\"w\" />"},
  };
  for (const Case& c : cases) {
    Document d = parse_svg(c.source);
    Attr& a = d.root.children[0].attrs[0];
    a.value = c.value;
    // The flag makes the writer build the attribute from its fields instead of repeating its raw
    // text.
    a.dirty = true;
    EXPECT_EQ(serialize(d.root), c.expect) << c.source;
    // What was written reads back to the same value.
    Document back = parse_svg(serialize(d.root));
    EXPECT_EQ(back.root.children[0].attrs[0].value, c.value);
  }
}

// With hasValue false, a rebuilt attribute is its whitespace and name, with no '=' or empty quotes
// added.
TEST(Writer, DirtyBareAttributeIsNameOnly) {
  Document d = parse_svg("<a\thidden/>");
  d.root.children[0].attrs[0].dirty = true;
  EXPECT_EQ(write_attr(d.root.children[0].attrs[0]), "\thidden");
  EXPECT_EQ(serialize(d.root), "<a\thidden/>");
}

TEST(Writer, CodeBuiltElements) {
  Node g;
  g.kind = NodeKind::Element;
  g.name = "g";
  g.tag = tag_of("g");
  g.tail = ">";
  g.endTag = "</g>";
  Attr a;
  a.ws = " ";
  a.name = "id";
  a.hasValue = true;
  a.value = "x&y";
  // An attribute made in code has no raw text, so it must be dirty for its fields to be written.
  a.dirty = true;
  g.attrs.push_back(a);
  Node t;
  t.kind = NodeKind::Text;
  // Text is written verbatim, so raw has to be escaped already. The attribute value above is given
  // unescaped and the writer turns x&y into x&amp;y.
  t.raw = "a &amp; b";
  g.children.push_back(t);
  EXPECT_EQ(serialize(g), "<g id=\"x&amp;y\">a &amp; b</g>");
  // No name here has a prefix, so the document form has no declaration to add.
  EXPECT_EQ(serialize_document(g), serialize(g));
}

TEST(Writer, DeepTreesNeitherOverflowNorLoseBytes) {
  std::string in;
  // At this depth a recursive parser, writer, copy or destructor could exhaust the call stack.
  // Both trees are also destroyed when the test ends.
  for (int i = 0; i < 200000; ++i) in += "<g>";
  in += "x";
  Document d = parse_svg(in);
  EXPECT_EQ(d.unclosedElements, 200000);
  EXPECT_EQ(serialize(d.root), in);
  Node copy = d.root;  // copying and destroying stay iterative
  EXPECT_EQ(serialize(copy), in);
}

// Odd start and end tags: what each piece becomes, and the bytes come back.
TEST(Reader, OddTagsTable) {
  struct Case {
    const char* in;
    NodeKind kind;       // of the first node
    const char* name;    // element name, or raw text of another kind
    size_t attrs;        // attribute count of an element
    const char* tail;    // element tail
  };
  // In "<a b= />" the blank after '=' is taken with the attribute, so the tail is "/>" and not "
  // />".
  const Case cases[] = {
      {"<a b=>", NodeKind::Element, "a", 1, ">"},             // '=' at the region end: empty value
      {"<a b= />", NodeKind::Element, "a", 1, "/>"},
      {"<a\vb='1'>", NodeKind::Element, "a\vb='1'", 0, ">"},  // vertical tab is no whitespace
      {"<>", NodeKind::Element, "", 0, ">"},                  // empty name
      {"<", NodeKind::Text, "<", 0, ""},
      {"</", NodeKind::StrayEndTag, "</", 0, ""},
      {"</a", NodeKind::StrayEndTag, "</a", 0, ""},
      {"<a/ >", NodeKind::Element, "a", 0, "/ >"},            // not self-closing: byte before '>' is a blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Document d = parse_svg(c.in);
    ASSERT_FALSE(d.root.children.empty());
    const Node& n = d.root.children[0];
    EXPECT_EQ(n.kind, c.kind);
    if (n.kind == NodeKind::Element) {
      EXPECT_EQ(n.name, c.name);
      EXPECT_EQ(n.attrs.size(), c.attrs);
      EXPECT_EQ(n.tail, c.tail);
    } else {
      EXPECT_EQ(n.raw, c.name);
    }
    EXPECT_EQ(serialize(d.root), c.in);
  }
  Document d = parse_svg("<a b= />");
  const Attr& b = d.root.children[0].attrs[0];
  // An '=' with nothing after it still counts as having a value, an empty unquoted one. That sets
  // it apart from a bare name.
  EXPECT_TRUE(b.hasValue);
  EXPECT_EQ(b.quote, 0);
  EXPECT_EQ(b.value, "");
  EXPECT_TRUE(d.root.children[0].selfClosing);
  EXPECT_FALSE(parse_svg("<a/ >").root.children[0].selfClosing);
}

TEST(Writer, AnEmptyElementTagThatGainsChildrenIsWrittenOpen) {
  const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs/><g id=\"l\" />\n</svg>";
  Scene s(parse_svg(text));
  const Node* g = find_by_id(s.root(), "l");
  ASSERT_NE(g, nullptr);
  const uint64_t layer = g->nid;
  // No whitespace precedes defs in the text, so it is the first child of svg.
  const uint64_t d = s.svg_root()->children[0].nid;
  Transaction tx = s.begin("insert");
  tx.insert_node(d, 0, make_empty_element("filter", {{"id", "f"}}));
  tx.insert_node(layer, 0, make_empty_element("rect", {{"id", "r"}}));
  s.commit(tx);
  const std::string written = serialize(s.root());
  // Both "/>" tails have become ">" with a matching end tag, and the blank in the tag of g is
  // kept. Writing children after an unchanged "/>" would make them siblings on the next read.
  EXPECT_EQ(written,
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><filter id=\"f\"/></defs><g id=\"l\" ><rect "
            "id=\"r\"/></g>\n</svg>");
  // Read again, the children are inside.
  Scene again(parse_svg(written));
  EXPECT_EQ(again.svg_root()->children[0].children.size(), 1u);
  // Both inserts were one transaction, so one undo empties both elements and their self-closing
  // form returns.
  s.undo();
  EXPECT_EQ(serialize(s.root()), text);
}

// A document written for a file declares every prefix its names use: on the
// document element, with the namespace another declaration in the tree gave
// the prefix, else the standard one, else one of its own; a tree whose
// prefixes are all declared is written exactly as write_node writes it.
TEST(Writer, TheDocumentDeclaresEveryPrefixItsNamesUse) {
  // Left without its '>' so that each case can add attributes to the root.
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  struct Case {
    const char* name;
    std::string text;
    std::string written;  // empty: as write_node writes it
  };
  // A prefix used twice is declared once, and a declaration copied to the root also stays where it
  // was. In the bare name case, "a=" must become a="" first, or the declaration placed after it
  // would be read as the value of a.
  const Case cases[] = {
      {"an image's xlink:href", svg + " width=\"9\"><image xlink:href=\"a.png\"/></svg>",
       svg + " width=\"9\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"a.png\"/></svg>"},
      {"an element and an attribute of the editor's own",
       svg + "><se:title se:k=\"1\">L</se:title></svg>",
       svg + " xmlns:se=\"http://svg-edit.googlecode.com\"><se:title se:k=\"1\">L</se:title></svg>"},
      {"moved out of the group that declared it",
       svg + "><g xmlns:ink=\"urn:ink\"/><path ink:label=\"p\"/></svg>",
       svg + " xmlns:ink=\"urn:ink\"><g xmlns:ink=\"urn:ink\"/><path ink:label=\"p\"/></svg>"},
      {"a prefix no one declared", svg + "><rect foo:bar=\"1\" foo:baz=\"2\"/></svg>",
       svg + " xmlns:foo=\"urn:x-vxm:undeclared:foo\"><rect foo:bar=\"1\" foo:baz=\"2\"/></svg>"},
      {"after a bare name of the root", "<svg a=><use xlink:href=\"#u\"/></svg>",
       "<svg a=\"\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#u\"/></svg>"},
      {"an empty-element root", "<svg xlink:href=\"#u\"/>",
       "<svg xlink:href=\"#u\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"/>"},
      {"xml: needs no declaration", svg + "><text xml:space=\"preserve\">a</text></svg>", ""},
      {"declared in scope", svg + "><g xmlns:a=\"urn:a\"><rect a:b=\"1\"/></g></svg>", ""},
      {"declared on the root", svg + " xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#u\"/></svg>",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = parse_svg(c.text);
    std::string plain, declared;
    write_node(doc.root, plain);
    write_document(doc.root, declared);
    EXPECT_EQ(plain, c.text) << "write_node keeps the text";
    EXPECT_EQ(declared, c.written.empty() ? c.text : c.written);
    // Checks the result on its own terms as well, so a wrong expected text with an undeclared
    // prefix wouldn't pass.
    EXPECT_FALSE(first_namespace_error(declared)) << declared;
  }
}

// The attribute left out of the written text does not declare: a prefix
// used under it is declared on the document element all the same.
TEST(Writer, AnOmittedDeclarationIsDeclaredAgainOnTheRoot) {
  const Document doc = parse_svg("<svg><g xmlns:a=\"urn:a\" a:k=\"1\" data-n=\"4\"/></svg>");
  std::string out;
  // The third argument names an attribute to leave out. Its namespace isn't reused either: the
  // root gets the fallback for prefix a instead of urn:a.
  write_document(doc.root, out, "xmlns:a");
  EXPECT_EQ(out, "<svg xmlns:a=\"urn:x-vxm:undeclared:a\"><g a:k=\"1\" data-n=\"4\"/></svg>");
  EXPECT_FALSE(first_namespace_error(out));
}

// The outline agrees with the tree, node for node, on texts made to meet each
// of the reader's rules and on many random ones built from the pieces those
// rules turn on.
namespace {

// What the tree says about one element: its start tag, its full text, its name and the list index
// of its parent, or -1 at top level. The strings are copies, so they stay valid after the parsed
// document is gone.
struct OutlineTestElement {
  std::string start_tag, text, name;
  int32_t parent;
};

// The elements of the tree in document order.
std::vector<OutlineTestElement> outline_test_tree(std::string_view text) {
  std::vector<OutlineTestElement> out;
  const svgscene::Document doc = svgscene::parse_svg(text);
  struct Open {
    const svgscene::Node* node;
    int32_t index;
  };
  std::vector<Open> stack{{&doc.root, -1}};
  // Each entry pairs a node with the index of its next child to visit. This gives document order
  // without recursion.
  std::vector<std::pair<const svgscene::Node*, size_t>> walk{{&doc.root, 0}};
  // Runs parallel to walk and holds the output index of the node at each level; both are pushed
  // and popped together.
  std::vector<int32_t> owner{-1};
  while (!walk.empty()) {
    auto& [node, next] = walk.back();
    if (next == node->children.size()) {
      walk.pop_back();
      owner.pop_back();
      continue;
    }
    // next refers into walk, so it has to advance before the push_back below, which may move the
    // entries. child stays valid because it lives in the tree.
    const svgscene::Node& child = node->children[next++];
    if (!child.is_element()) continue;
    // owner.back() is still the parent here; the element's own index is pushed only afterwards.
    out.push_back({child.startTag, svgscene::serialize(child), child.name, owner.back()});
    walk.push_back({&child, 0});
    owner.push_back(int32_t(out.size() - 1));
  }
  return out;
}

// Compares the outline with the tree for one text. A failed ASSERT leaves only this helper, so the
// caller goes on unless it checks for failure itself.
void outline_test_agrees(const std::string& text) {
  const std::vector<OutlineTestElement> tree = outline_test_tree(text);
  const std::vector<svgscene::OutlineElement> outline = svgscene::outline_svg(text);
  ASSERT_EQ(outline.size(), tree.size()) << text;
  for (size_t i = 0; i < tree.size(); ++i) {
    const svgscene::OutlineElement& e = outline[i];
    // The offsets must be ordered and within the text before they are subtracted and passed to
    // substr: unsigned differences would wrap, and a begin past the end throws.
    ASSERT_LE(e.begin, e.start_end);
    ASSERT_LE(e.start_end, e.end);
    ASSERT_LE(e.end, text.size());
    // Offsets are half open. For <svg><g id="a"><rect/></g></svg>, g has begin 5, start_end 15 and
    // end 26, and its parent is 0.
    EXPECT_EQ(text.substr(e.begin, e.start_end - e.begin), tree[i].start_tag) << i << " in " << text;
    EXPECT_EQ(text.substr(e.begin, e.end - e.begin), tree[i].text) << i << " in " << text;
    EXPECT_EQ(std::string(e.name), tree[i].name) << i << " in " << text;
    EXPECT_EQ(e.parent, tree[i].parent) << i << " in " << text;
  }
  // The open check's question, asked of the same pass.
  const svgscene::Document read = svgscene::parse_svg(text);
  bool root = false;
  // Only top-level elements count, and a prefix doesn't matter: in <g><svg/></g><svg:svg/> it is
  // the second one that makes the answer true.
  for (const svgscene::Node& c : read.root.children) root = root || (c.is_element() && c.tag == svgscene::kTagSvg);
  EXPECT_EQ(svgscene::has_svg_root(text), root) << text;
}

TEST(Outline, AgreesWithTheReaderOnEachOfItsRules) {
  for (const char* text : {
           "",
           "plain text",
           "<svg><g id=\"a\"><rect/></g></svg>",
           "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e \"<g>\">]><svg><g/></svg>",
           "<svg><!-- <g> </g> --><g/></svg>",
           "<svg><style><![CDATA[ a > b </svg> ]]></style></svg>",
           "<svg><?pi <g> ?><g/></svg>",
           "<svg><g title='a>b' x=\"c>d\"><r/></g></svg>",
           "<svg><g><rect></g></svg>",                 // closed by its parent's end tag
           "<svg><g></q><r/></g></svg>",               // a stray end tag
           "<svg><a:g><b:g></g></a:g></svg>",          // local names match when no exact one does
           "<svg><g><g></g >",                         // open at the end of the text
           "<svg><g a=\"no end",                       // a start tag without its '>'
           "<svg/><g/>",                               // elements after the root
           "< g><></><//>",                            // empty names
           "<svg><!-- never closed <g>",
           "<svg><![CDATA[ never closed",
           "<svg><!x [ [ > ] ] > <g/></svg>",
           "<svg></svg></svg><g/>",
           "<g><svg/></g><svg:svg/>",                  // the root found after a group
           "<SVG/><svg a='>'",                         // no root: a start tag without its '>'
       }) {
    SCOPED_TRACE(text);
    outline_test_agrees(text);
  }
}

TEST(Outline, AgreesWithTheReaderOnRandomTexts) {
  // The pieces collide on purpose: prefixed and plain forms of g, quotes holding '>', and openers
  // without closers.
  const std::vector<std::string> pieces = {
      "<g>", "</g>", "<g id='a>'>", "<a:g>", "</a:g>", "</b:g>", "<rect/>", "<r x=\"1\" / >", "</r>", "<!--", "-->",
      "<![CDATA[", "]]>", "<?p", "?>", "<!D", "[", "]", ">", "<", "</", "\"", "'", " ", "text", "&amp;", "/", "</ g>",
      "<svg>", "</svg>", "<svg:svg/>",
  };
  std::mt19937 random(20261231);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Between 1 and 24 pieces; the empty text is covered by the table above.
    const int count = 1 + int(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    outline_test_agrees(text);
    // Sees failures recorded inside the helper, and stops at the first bad text instead of
    // reporting thousands.
    if (HasFailure()) return;
  }
}

}  // namespace

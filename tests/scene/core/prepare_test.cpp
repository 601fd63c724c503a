/*
 * Checks, through GoogleTest, how prepare_svg rewrites SVG text: bytes become UTF-8, entities are
 * expanded, and style sheet rules turn into attributes of the elements they match. Many tests
 * compare the text of the returned PrepareResult with a literal byte for byte, so quotes, spaces
 * and the order of attributes are pinned along with the meaning. Others read its counters and
 * warnings, or call the helpers next to it, such as prepare_keeps_text, parse_declaration_block
 * and apply_text_edits. Several feed in entities, imports or selectors that loop, nest or
 * multiply, to hold the bounds on work. The tests share no state, so they can run alone or in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/writer.h"

using namespace svgscene;

// Two tables drive this test. The first fixes the output text, one behaviour to a row; the second
// fixes the answer of prepare_keeps_text. That answer runs one way: true promises that prepare_svg
// gives the text back as it is, but false does not promise a change. A doctype without a subset
// shows it: it comes out as it went in, and still is not a kept text.
TEST(Prepare, TextTransformations) {
  struct Case {
    // Streamed into each expectation, so a failing row names itself. It also states the rule the
    // row pins, which the two strings alone often leave open.
    const char* name;
    // In the rows with entities, the first declaration of a name binds and its replacement text is
    // read again. With c declared as "#f00" and later as "blue", and t as 'hi &c;', a reference
    // &t; gives "hi #f00", inside comments too. &amp;, character references such as &#65; and the
    // undeclared &nope; stay as written.
    const char* in;
    // Exact bytes are expected. A new attribute is added after the present ones in double quotes,
    // while a replaced value keeps the quotes it had: stroke='x' becomes stroke='blue', and
    // fill=blue becomes fill=red. A value that cannot stand bare gains quotes, as stroke=none does
    // when it turns into "rgb(1, 2, 3)". Class attributes go once a sheet has been read, matched
    // or not, but without a sheet they stay, as in the first row.
    const char* out;
  };
  // Specificity is compared class by class, not summed: against #a at (1,0,0), the three classes
  // of .b.c.d at (0,3,0) lose the fill but still beat rect at (0,0,1) for the stroke. New
  // attributes appear in the order in which the sheets first set each property, not in the order
  // of the winners. In the universal selector row, "*" sets stroke first, so stroke="black" stands
  // before fill, although the rule with black comes last.
  const Case cases[] = {
      {"nothing to do", "<svg class='a'><rect/></svg>", "<svg class='a'><rect/></svg>"},
      {"doctype without subset stays",
       "<!DOCTYPE svg PUBLIC \"x\" \"y\"><svg a=\"&e;\"/>",
       "<!DOCTYPE svg PUBLIC \"x\" \"y\"><svg a=\"&e;\"/>"},
      {"subset without entities is removed", "<!DOCTYPE svg [ <!ATTLIST a b CDATA #IMPLIED> ]><svg/>",
       "<svg/>"},
      {"entities expand everywhere, the first declaration binding, replacement texts read again",
       "<!DOCTYPE svg [<!ENTITY c \"#f00\"><!ENTITY t 'hi &c;'><!ENTITY c \"blue\">]>"
       "<svg fill=\"&c;\"><!-- &t; --><text>&t;&amp;&#65;&nope;</text></svg>",
       "<svg fill=\"#f00\"><!-- hi #f00 --><text>hi #f00&amp;&#65;&nope;</text></svg>"},
      {"an entity declared after the one that uses it, and elements from entities",
       "<!DOCTYPE svg [<!ENTITY b \"&a;een\"><!ENTITY r \"<rect width='&w;' fill='&b;'/>\"><!ENTITY a \"gr\">"
       "<!ENTITY w \"10\">]><svg>&r;</svg>",
       "<svg><rect width='10' fill='green'/></svg>"},
      {"a sheet is its element's text: references decoded, CDATA sections and the text around them, no comments",
       "<svg><style>g &gt; rect{fill:green}<![CDATA[ circle{fill:green} ]]> path{fill:green}<!-- line{fill:red} --></style>"
       "<g><rect/></g><circle/><path/><line/></svg>",
       "<svg><g><rect fill=\"green\"/></g><circle fill=\"green\"/><path fill=\"green\"/><line/></svg>"},
      {"CSS passes over <!-- and --> between rules",
       "<svg><style>&lt;!-- rect{fill:green} --&gt; circle{fill:green}</style><rect/><circle/></svg>",
       "<svg><rect fill=\"green\"/><circle fill=\"green\"/></svg>"},
      {"a prefixed style element ends at its own end tag",
       "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:style>.a{fill:green}</svg:style><svg:rect class=\"a\"/>"
       "<svg:style>\n</svg:style><svg:circle class='a'/></svg:svg>",
       "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:rect fill=\"green\"/><svg:circle fill=\"green\"/></svg:svg>"},
      {"a reference into a loop stays as written",
       "<!DOCTYPE svg [<!ENTITY s \"&s;!\">]><svg s=\"&s;\"/>", "<svg s=\"&s;!\"/>"},
      {"parameter and external entities are ignored",
       "<!DOCTYPE svg [<!ENTITY % p \"x\"><!ENTITY s SYSTEM \"f\">]><svg a=\"&s;&p;\"/>",
       "<svg a=\"&s;&p;\"/>"},
      {"doctype inside a comment is found first",
       "<!-- <!DOCTYPE x [ ]> --><svg/>", "<!--  --><svg/>"},
      {"id beats classes, class beats type",
       "<svg><style>#a{fill:red} .b.c.d{fill:blue;stroke:green} rect{stroke:black}</style>"
       "<rect id=\"a\" class=\"b c d\"/></svg>",
       "<svg><rect id=\"a\" fill=\"red\" stroke=\"green\"/></svg>"},
      {"later rule wins at equal specificity",
       "<svg><style>.x{fill:red}</style><style>.x{fill:blue}</style><rect class='x'/></svg>",
       "<svg><rect fill=\"blue\"/></svg>"},
      {"inline style keeps precedence, existing value updated in place",
       "<svg><style>rect{fill:red;stroke:blue;opacity:.5}</style>"
       "<rect style=\"fill: green\" stroke='x' opacity=\".5\"/></svg>",
       "<svg><rect style=\"fill: green\" stroke='blue' opacity=\".5\"/></svg>"},
      {"unquoted value replaced without quotes",
       "<svg><style>rect{fill:red;stroke:rgb(1, 2, 3)}</style><rect fill=blue stroke=none/></svg>",
       "<svg><rect fill=red stroke=\"rgb(1, 2, 3)\"/></svg>"},
      {"values are escaped",
       "<svg><style>text{font-family:\"A&B\" , 'C'}</style><text/></svg>",
       "<svg><text font-family=\"&quot;A&amp;B&quot; , &apos;C&apos;\"/></svg>"},
      {"unsupported properties are dropped",
       "<svg><style>rect{cursor:pointer;FILL : red}</style><rect/></svg>",
       "<svg><rect fill=\"red\"/></svg>"},
      {"isolation, a property only, goes into the style",
       "<svg><style>g{isolation:isolate}</style><g/><g style=\"fill:red\"/><g style=\"isolation:auto\"/></svg>",
       "<svg><g style=\"isolation:isolate\"/><g style=\"fill:red;isolation:isolate\"/><g style=\"isolation:auto\"/></svg>"},
      {"a transform is written in the attribute's form, one of no form dropped",
       "<svg><style>rect{transform:scale(2) rotate(0.5turn)} g{transform:translate(1em)}</style><g><rect/></g></svg>",
       "<svg><g><rect transform=\"scale(2 2) rotate(180)\"/></g></svg>"},
      {"text, paint-order and filter properties of a sheet reach the element",
       "<svg><style>text{text-decoration:underline;word-spacing:4;writing-mode:tb;dominant-baseline:central;"
       "font-variant:small-caps;paint-order:stroke;white-space:pre}"
       " feFlood{flood-color:green;flood-opacity:.5} .m{mask-type:alpha;color-interpolation-filters:sRGB}</style>"
       "<text/><feFlood/><mask class='m'/></svg>",
       "<svg><text text-decoration=\"underline\" word-spacing=\"4\" writing-mode=\"tb\" "
       "dominant-baseline=\"central\" font-variant=\"small-caps\" paint-order=\"stroke\" white-space=\"pre\"/>"
       "<feFlood flood-color=\"green\" flood-opacity=\".5\"/>"
       "<mask mask-type=\"alpha\" color-interpolation-filters=\"sRGB\"/></svg>"},
      {"a sheet for other media applies nothing, one for screens applies",
       "<svg><style media=\"print\">rect{fill:red}</style><style media=' Screen, print'>circle{fill:blue}</style>"
       "<style media=\"\">path{fill:green}</style><style media=\"(min-width: 10px)\">line{fill:red}</style>"
       "<rect/><circle/><path/><line/></svg>",
       "<svg><rect/><circle fill=\"blue\"/><path fill=\"green\"/><line/></svg>"},
      {"a sheet of another type applies nothing, and goes",
       "<svg><style type=\"text/x-other\">rect{fill:red}</style><style type=' Text/CSS '>circle{fill:blue}</style>"
       "<style type=\"\">path{fill:green}</style><rect class=\"a\"/><circle/><path/></svg>",
       "<svg><rect/><circle fill=\"blue\"/><path fill=\"green\"/></svg>"},
      {"an important declaration outranks specificity and loses its annotation",
       "<svg><style>rect{fill:red !important;opacity:!important} #r{fill:blue} .c{stroke:green ! IMPORTANT}"
       " #r{stroke:black}</style><rect id='r' class='c'/></svg>",
       "<svg><rect id='r' fill=\"red\" stroke=\"green\"/></svg>"},
      {"comments anywhere in a sheet are no part of it",
       "<svg><style>/* a */ rect /* b */ { /* colour */\n fill: /* c */ red; stroke: blue /* } */ }"
       "circle{fill:green} /* unclosed</style><rect/><circle/></svg>",
       "<svg><rect fill=\"red\" stroke=\"blue\"/><circle fill=\"green\"/></svg>"},
      {"at-rule skipped with its nested rules",
       "<svg><style>circle{fill:blue} @media print { rect{fill:red} }</style><rect/><circle/></svg>",
       "<svg><rect/><circle fill=\"blue\"/></svg>"},
      {"the rules after an at-rule apply, whether it has a block, nested blocks or none",
       "<svg><style>@import url(a.css); rect{fill:red} @media print { rect{fill:blue} .b{stroke:red} }"
       " circle{fill:green} @supports (x) { @media y { path{fill:red} } } path{stroke:blue}"
       " @font-face { src: url('a}b;c') } @charset \"{;\"; g{opacity:.5} @import url(data:text/css;base64,AAAA);"
       " line{fill:blue}</style><rect/><circle/><path/><g/><line/></svg>",
       "<svg><rect fill=\"red\"/><circle fill=\"green\"/><path stroke=\"blue\"/><g opacity=\".5\"/><line fill=\"blue\"/></svg>"},
      {"unusable selector dropped, others of the rule apply",
       "<svg><style>rect:hover, g + rect, .ok {fill:red}</style>"
       "<rect class=\"ok\"/><rect/></svg>",
       "<svg><rect fill=\"red\"/><rect/></svg>"},
      {"universal, attribute, child and first-child selectors",
       "<svg><style>* {stroke:red} [x] {fill:blue} [y=\"2\"] {opacity:.5} g > rect {fill:green}"
       " rect:first-child {stroke:black}</style>"
       "<g><rect/><rect y=\"2\"/></g><rect x=\"1\"/></svg>",
       "<svg stroke=\"red\"><g stroke=\"red\"><rect stroke=\"black\" fill=\"green\"/>"
       "<rect y=\"2\" stroke=\"red\" opacity=\".5\" fill=\"green\"/></g><rect x=\"1\" stroke=\"red\" fill=\"blue\"/></svg>"},
      {"specificity of complex selectors, then source order",
       "<svg><style>g#g1 * g rect {fill:green} g#g1 * rect {fill:red} g g rect {stroke:red} g rect {stroke:blue}"
       "</style><g id=\"g1\"><g><g><rect/></g></g></g></svg>",
       "<svg><g id=\"g1\"><g><g><rect fill=\"green\" stroke=\"red\"/></g></g></g></svg>"},
      {"classes removed from unmatched elements too",
       "<svg><style>.none{fill:red}</style><g\tclass=\"a\"><rect class='b' x='1'/></g></svg>",
       "<svg><g><rect x='1'/></g></svg>"},
      {"unterminated style removes the rest", "<svg><rect/><style>rect{fill:red}<g/>", "<svg><rect/>"},
      {"style with cdata and comments",
       "<svg><style type=\"text/css\"><![CDATA[/* c */ .a /* x */ {fill:red}]]></style>"
       "<rect class=\"a\"/></svg>",
       "<svg><rect fill=\"red\"/></svg>"},
      {"compound selectors",
       "<svg><style>rect.a{fill:red} g.a{fill:blue} #z.a{stroke:red} #z.b{opacity:0}</style>"
       "<rect class=\"a\"/><g class=\"a\" id=\"z\"/><rect id=\"z\"/></svg>",
       "<svg><rect fill=\"red\"/><g id=\"z\" fill=\"blue\" stroke=\"red\"/><rect id=\"z\"/></svg>"},
      {"descendant selectors style descendants, not the ancestor",
       "<svg><style>g .a, .b .c{fill:red} .d{stroke:blue}</style>"
       "<g class=\"a\"/><rect class=\"b c\"/><g class='b'><rect class='c d'/></g></svg>",
       "<svg><g/><rect/><g><rect fill=\"red\" stroke=\"blue\"/></g></svg>"},
      {"prefixed type selector and element",
       "<svg><style>svg|rect{fill:red} rect{stroke:blue}</style><svg:rect/></svg>",
       "<svg><svg:rect stroke=\"blue\"/></svg>"},
  };
  // Counts the rows that prepare_keeps_text accepts, for the check after the loop.
  size_t kept = 0;
  for (const Case& c : cases) {
    PrepareResult r = prepare_svg(c.in);
    EXPECT_EQ(r.text, c.out) << c.name;
    // The flag is held to the comparison in both directions: a row whose two texts are equal
    // demands false, even where a sheet or a doctype had to be looked at on the way.
    EXPECT_EQ(r.changed, std::string(c.in) != c.out) << c.name;
    // A text said to be kept is given back as it stands, with nothing reported.
    if (!prepare_keeps_text(c.in)) continue;
    ++kept;
    EXPECT_EQ(r.text, c.in) << c.name;
    EXPECT_TRUE(r.warnings.empty() && r.rules == 0 && r.entitiesExpanded == 0 && !r.doctypeRemoved) << c.name;
  }
  // Without this, a prepare_keeps_text that always said false would skip the checks above for each
  // row and the test would still pass.
  EXPECT_GT(kept, 0u);
  // Only text with a document type declaration or a style sheet is copied.
  struct Keep {
    const char* in;
    // The expected answer of prepare_keeps_text, and with it whether prepared_text may hand back a
    // view of the input itself.
    bool kept;
  };
  // The word "<style>" inside a comment or a CDATA section is no element, so those texts are kept.
  // An empty <style/> holds no rules and is kept as well, which means that it also stays in the
  // output, unlike a sheet with content. A prefixed svg:style counts as a sheet even where the
  // prefix is not declared.
  const Keep keeps[] = {
      {"<svg><rect style='fill:red'/><image href='data:image/png;base64,AAAA'/></svg>", true},
      {"<svg><!-- <style>rect{fill:red}</style> --><rect/></svg>", true},
      {"<svg><![CDATA[<style>]]><rect/></svg>", true},
      {"<svg><style/><rect/></svg>", true},
      {"<svg><style>rect{fill:red}</style><rect/></svg>", false},
      {"<svg><svg:style>rect{fill:red}</svg:style><rect/></svg>", false},
      {"<!DOCTYPE svg [<!ENTITY c \"#f00\">]><svg fill='&c;'/>", false},
      {"<!DOCTYPE svg PUBLIC \"x\" \"y\"><svg/>", false},
  };
  for (const Keep& k : keeps) {
    SCOPED_TRACE(k.in);
    EXPECT_EQ(prepare_keeps_text(k.in), k.kept);
    if (k.kept) { EXPECT_EQ(prepare_svg(k.in).text, k.in); }
    // A kept text is read where it lies, the others from their prepared copy.
    const std::string_view in(k.in);
    // Holds the prepared copy when one is needed, so it has to live as long as the view that
    // prepared_text returns. It is declared afresh in each round, so no earlier text can stand in
    // for a result.
    std::string storage;
    const std::string_view read = prepared_text(in, storage);
    // Compares addresses, not characters: equal text would not show whether a copy was made. For a
    // kept text the view has to start at the very byte where the input starts.
    EXPECT_EQ(read.data() == in.data(), k.kept);
    EXPECT_EQ(read, prepare_svg(k.in).text);
  }
}

// One small document touches each counter with a different cause, so a count that moves points at
// one step of the preparation. The numbers follow from the literal below and have to be worked out
// again when it changes.
TEST(Prepare, Counters) {
  PrepareResult r = prepare_svg(
      "<!DOCTYPE svg [<!ENTITY e \"1\">]><svg><style>@font-face{x:y} a:hover{fill:red} "
      ".c{fill:red;stroke:blue} rect{}</style><rect class='c' x='&e;'/>"
      "<rect fill='red' class='c'/><g class='c'/></svg>");
  EXPECT_TRUE(r.doctypeRemoved);
  // One reference, in x='&e;', is replaced. The count is of references expanded, not of entities
  // declared.
  EXPECT_EQ(r.entitiesExpanded, 1);
  // The three are a:hover, .c and rect. The block of @font-face is no rule, and the empty rect{}
  // still counts as one.
  EXPECT_EQ(r.rules, 3);
  // Of the three rules, a:hover cannot be applied. The empty rect{} can, although it sets nothing:
  // what counts here is the selector, not the declarations.
  EXPECT_EQ(r.rulesApplicable, 2);
  // The at-rule and the selector with :hover, one each. The two warnings below name the same two.
  EXPECT_EQ(r.unsupported, 2);
  // Both rect elements and the g carry class c. The rule's element name plays no part, since .c
  // matches by class alone.
  EXPECT_EQ(r.elementsStyled, 3);
  EXPECT_EQ(r.attributesWritten, 5);  // 2 + 1 (fill already red) + 2
  // One class attribute from each of the three elements, counted apart from the attributes
  // written.
  EXPECT_EQ(r.classesRemoved, 3);
  // An ASSERT, not an EXPECT, because the lines below index the vector: with fewer warnings they
  // would read past its end.
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0], "unsupported at-rule skipped: @font-face");
  EXPECT_EQ(r.warnings[1], "unsupported selector left unapplied: a:hover");
}

// Warnings quote text from the sheet, which can be of any length, so the quoted part is cut. The
// literals here are longer than what is kept, while the shorter at-rules further down come through
// whole.
TEST(Prepare, LongWarningTextsAreCut) {
  PrepareResult r = prepare_svg(
      "<svg><style>@media screen and (min-width: 900px) {} "
      "g > rect.some-long-class-name, g:hover ~ path.another-long-one {fill:red}</style></svg>");
  ASSERT_EQ(r.warnings.size(), 2u);
  // The quoted part ends after 24 characters, in the middle of "min-width". The cut takes no
  // notice of words or brackets.
  EXPECT_EQ(r.warnings[0], "unsupported at-rule skipped: @media screen and (min-w");
  // The quote comes from the whole selector list of the rule, starting with a member that is
  // supported, and not just from the g:hover part that is at fault. Spaces around ">" and "~" and
  // after the comma are gone before the cut, which here leaves 41 characters.
  EXPECT_EQ(r.warnings[1],
            "unsupported selector left unapplied: g>rect.some-long-class-name,g:hover~path.");
  // An at-rule without a block is named up to its ";".
  PrepareResult imp = prepare_svg("<svg><style>@import \"a.css\";@charset \"utf-8\" ; rect{}</style></svg>");
  ASSERT_EQ(imp.warnings.size(), 2u);
  // The ";" that ends the at-rule is not part of its name, nor is the space before it in the
  // @charset that follows. Both at-rules count as unsupported here because no reader of outside
  // sheets is given.
  EXPECT_EQ(imp.warnings[0], "unsupported at-rule skipped: @import \"a.css\"");
  EXPECT_EQ(imp.warnings[1], "unsupported at-rule skipped: @charset \"utf-8\"");
  EXPECT_EQ(imp.unsupported, 2);
  // Just rect{}: reading goes on after the two at-rules without a block, and neither of them
  // swallows the rule that follows.
  EXPECT_EQ(imp.rules, 1);
}

// Text in ISO-8859-1, windows-1252 or UTF-16 (with a byte order mark or
// without) is read into UTF-8, and its declaration then says so.
TEST(Prepare, OtherEncodingsAreReadIntoUtf8) {
  // The one text that the four UTF-16 inputs must all turn into. It holds characters of two, three
  // and four UTF-8 bytes (U+00E9, U+20AC and U+1F600), and its declaration says UTF-8 where theirs
  // says UTF-16.
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg><text>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</text></svg>";
  // Builds the same document as UTF-16 bytes, little-endian when le is set and big-endian
  // otherwise, with a byte order mark in front when bom is set. Without the mark, the byte order
  // has to be told from the text itself.
  auto utf16 = [](bool le, bool bom) {
    std::string out = bom ? (le ? "\xFF\xFE" : "\xFE\xFF") : "";
    // U+1F600 does not fit one 16-bit unit, so the literal holds it as a pair of surrogates. The
    // reader has to join the two into one character of four UTF-8 bytes, not convert each by
    // itself.
    const std::u16string units = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><svg><text>caf\u00e9 \u20ac \U0001F600</text></svg>";
    for (char16_t u : units) {
      // Splits the unit by value, so the result does not depend on the byte order of the machine:
      // U+20AC gives lo AC and hi 20, written as AC 20 for little-endian and 20 AC for big-endian.
      // ASCII units give a zero byte, which is why the bytes are appended one at a time to a
      // std::string and not handled as a C string.
      const char lo = char(u & 0xFF), hi = char(u >> 8);
      out += le ? lo : hi;
      out += le ? hi : lo;
    }
    return out;
  };
  const std::string cases[] = {
utf16(true, true), utf16(false, true), utf16(true, false), utf16(false, false)};
  for (const std::string& in : cases) {
    // Converted text can never be read in place, even where the document has neither a sheet nor a
    // doctype.
    EXPECT_FALSE(prepare_keeps_text(in));
    EXPECT_EQ(prepare_svg(in).text, utf8);
  }
  // The byte 80 tells the two encodings apart. In ISO-8859-1 it is the control character U+0080,
  // written C2 80, and in windows-1252 it is the euro sign U+20AC, written E2 82 AC. E9 is U+00E9
  // in both. The declaration keeps its single quotes; just the name inside them is replaced.
  EXPECT_EQ(prepare_svg("<?xml version='1.0' encoding='ISO-8859-1'?><svg a=\"\xE9\x80\"/>").text,
            "<?xml version='1.0' encoding='UTF-8'?><svg a=\"\xC3\xA9\xC2\x80\"/>");
  EXPECT_EQ(prepare_svg("<?xml version='1.0' encoding='windows-1252'?><svg a=\"\xE9\x80\"/>").text,
            "<?xml version='1.0' encoding='UTF-8'?><svg a=\"\xC3\xA9\xE2\x82\xAC\"/>");
  // UTF-8, said or not, stays byte for byte.
  EXPECT_TRUE(prepare_keeps_text(utf8));
  EXPECT_TRUE(prepare_keeps_text("\xEF\xBB\xBF<svg/>"));
}

// Any other encoding the C library converts is read into UTF-8 the same way;
// a byte it cannot read becomes U+FFFD. A name it does not know is refused:
// nothing is read, and the name is reported as written.
TEST(Prepare, EncodingsOfTheCLibraryAreReadAndOthersRefused) {
  struct Case {
    const char* encoding;
    // Raw bytes in the encoding named by the row, set between ASCII markup. A row therefore works
    // just for encodings that write ASCII as single bytes.
    const char* bytes;
    const char* utf8;
  };
  // The Shift_JIS row ends in the byte 7B, which is "{" in ASCII but here the second half of a
  // character. Conversion therefore has to come before any search for markup or braces. In the
  // last row the byte after the lone lead byte 93 is the "<" of the end tag, which is no valid
  // second byte: the lead byte alone becomes U+FFFD, and the tag survives.
  const Case cases[] = {
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"ISO-8859-2", "\xB3", "\xC5\x82"},
      {"Shift_JIS", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"GB2312", "\xD6\xD0", "\xE4\xB8\xAD"},
      {"euc-kr", "\xC7\xD1", "\xED\x95\x9C"},
      // A lead byte with no trail, then the end of the text.
      {"Shift_JIS", "a\x93", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.bytes);
    const std::string in = std::string("<?xml version='1.0' encoding='") + c.encoding + "'?><svg><text>" + c.bytes + "</text></svg>";
    EXPECT_FALSE(prepare_keeps_text(in));
    // An empty name means that the encoding can be read. The refused one further down gives its
    // name back here instead.
    EXPECT_EQ(unsupported_encoding(in), "");
    const PrepareResult r = prepare_svg(in);
    EXPECT_EQ(r.text, std::string("<?xml version='1.0' encoding='UTF-8'?><svg><text>") + c.utf8 + "</text></svg>");
    // Holds for the row with the undecodable byte too: a replacement by U+FFFD is not reported.
    EXPECT_TRUE(r.warnings.empty());
  }
  // An undecodable byte in the middle is one U+FFFD, and reading goes on.
  EXPECT_EQ(prepare_svg("<?xml version='1.0' encoding='EUC-KR'?><svg a='\xFF\xC7\xD1'/>").text,
            "<?xml version='1.0' encoding='UTF-8'?><svg a='\xEF\xBF\xBD\xED\x95\x9C'/>");
  // Names of UTF-8 itself or of wider units, on bytes one to a character,
  // leave the text as it stands; so do the names of any other encoding that
  // writes "<?xml" otherwise (the C library's aliases of wider units, EBCDIC).
  for (const char* said : {"utf-8", "UTF-16", "utf-32", "UTF16", "UCS2", "unicode", "UCS-4LE", "IBM037"}) {
    // The value holds the two bytes C3 A9, so a conversion by the declared name would show in the
    // output. The declaration is compared too, and has to keep the name it came with.
    const std::string in = std::string("<?xml version='1.0' encoding='") + said + "'?><svg a='\xC3\xA9'/>";
    EXPECT_EQ(prepare_svg(in).text, in) << said;
  }
  // ASCII is read as UTF-8, its bytes as they stand, under a declaration of
  // UTF-8: what an edit brings is no ASCII.
  for (const char* said : {"US-ASCII", "ascii"}) {
    const std::string in = std::string("<?xml version='1.0' encoding='") + said + "'?><svg a='\xC3\xA9'/>";
    // The bytes need no conversion, but the declaration changes its name to UTF-8, so the text
    // cannot be read where it lies.
    EXPECT_FALSE(prepare_keeps_text(in)) << said;
    EXPECT_EQ(prepare_svg(in).text, "<?xml version='1.0' encoding='UTF-8'?><svg a='\xC3\xA9'/>") << said;
  }

  const std::string unknown = "<?xml version='1.0' encoding='X-Klingon-8'?><svg><text>\xE9</text></svg>";
  EXPECT_EQ(unsupported_encoding(unknown), "X-Klingon-8");
  EXPECT_FALSE(prepare_keeps_text(unknown));
  const PrepareResult r = prepare_svg(unknown);
  // The result is empty, not the input: text in unknown bytes is not passed on as if it were
  // UTF-8. A caller has to look at unsupportedEncoding to tell this from an empty document.
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.unsupportedEncoding, "X-Klingon-8");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "unsupported encoding: X-Klingon-8, nothing read");
}

// Expansion is all or nothing. When a bound is passed, the text comes back as it was, doctype and
// references included, with a flag and a warning. Both the growth of the text and the number of
// references are bounded, since each can run away without the other.
TEST(Prepare, EntityExpansionIsBounded) {
  // A kilobyte entity referenced 20,000 times would grow the text by ~20 MB.
  std::string big(1024, 'x');
  std::string in = "<!DOCTYPE svg [<!ENTITY b \"" + big + "\">]><svg>";
  // 20,000 references of 1,024 bytes each come to 20,480,000 bytes, from an input of about 80 KB.
  for (int i = 0; i < 20000; ++i) in += "&b;";
  in += "</svg>";
  PrepareResult r = prepare_svg(in);
  EXPECT_TRUE(r.entityLimitReached);
  // The doctype has to stay when its references do: without the declarations, &b; would name
  // nothing.
  EXPECT_FALSE(r.doctypeRemoved);
  EXPECT_EQ(r.entitiesExpanded, 0);
  EXPECT_EQ(r.text, in);
  ASSERT_EQ(r.warnings.size(), 1u);

  // Many tiny references are bounded by count.
  std::string many = "<!DOCTYPE svg [<!ENTITY a \"\">]><svg>";
  // The entity is empty, so each expansion makes the text shorter and a bound on size would never
  // be met. One reference more than kMaxEntityExpansions has to trip the bound on the count.
  for (int i = 0; i < kMaxEntityExpansions + 1; ++i) many += "&a;";
  PrepareResult m = prepare_svg(many);
  EXPECT_TRUE(m.entityLimitReached);

  // Two entities naming each other: one of them is read first, and the
  // reference that closes the loop stays as written.
  const std::string loop = prepare_svg("<!DOCTYPE svg [<!ENTITY a \"x&b;\"><!ENTITY b \"y&a;\">]><svg a=\"&a;\"/>").text;
  // Either order of reading is accepted. If a is read first, its "x" is followed by b's "y&a;",
  // where &a; closes the loop, giving "xy&a;". If b is read first, a is read inside it, its &b;
  // closes the loop, and a is left as "x&b;".
  EXPECT_TRUE(loop == "<svg a=\"xy&a;\"/>" || loop == "<svg a=\"x&b;\"/>") << loop;

  // Entities of entities grow as fast ("a billion laughs"): bounded alike.
  std::string laughs = "<!DOCTYPE svg [<!ENTITY l0 \"lol\">";
  // Each level refers ten times to the one below, so l11 stands for 10 to the power of 11 copies
  // of "lol", some 300 GB. The document itself holds a single reference, so the bound has to hold
  // while the replacement texts are being worked out, not just where they are put in.
  for (int i = 1; i < 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><svg>&l11;</svg>";
  PrepareResult lr = prepare_svg(laughs);
  EXPECT_TRUE(lr.entityLimitReached);
  EXPECT_EQ(lr.text, laughs);

  // Within the bounds nothing is reported.
  PrepareResult ok = prepare_svg("<!DOCTYPE svg [<!ENTITY b \"" + big + "\">]><svg>&b;&b;</svg>");
  EXPECT_FALSE(ok.entityLimitReached);
  // The same 1,024-byte entity as above, used twice: two references are counted for one
  // declaration.
  EXPECT_EQ(ok.entitiesExpanded, 2);
  EXPECT_EQ(ok.text, "<svg>" + big + big + "</svg>");
}

TEST(Prepare, DeclarationBlock) {
  // Two of the six non-empty parts survive. A name is trimmed and put in lower case while its
  // value keeps its case, so " FILL : Red " gives fill and Red. Dropped are "stroke:" for want of
  // a value, ":x" for want of a name, bogus as no known property, and the last fill for want of a
  // colon. "!important" stays in the value, for the cascade to weigh later.
  auto d = parse_declaration_block(" FILL : Red ; stroke:; :x; bogus:1; opacity: .5 !important;fill");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (std::pair<std::string, std::string>{"fill", "Red"}));
  EXPECT_EQ(d[1], (std::pair<std::string, std::string>{"opacity", ".5 !important"}));
}

// Style sheets carry effects and markers as editors write them; the marker
// shorthand becomes the three marker properties, each overridable after it.
TEST(Prepare, EffectsAndMarkersFromStyleSheets) {
  auto d = parse_declaration_block("filter:url(#f); clip-path: url(#c); mask:url(#m);color:red; marker:url(#a);"
                                   "marker-end:url(#e)");
  using P = std::pair<std::string, std::string>;
  // The shorthand is spread in place into three entries, in the order start, mid, end. The list is
  // not cleared of repeats: marker-end appears first with url(#a) from the shorthand and then with
  // url(#e), so whoever applies the list has to let the later entry win.
  const std::vector<P> want = {{"filter", "url(#f)"},       {"clip-path", "url(#c)"},     {"mask", "url(#m)"},
                               {"color", "red"},            {"marker-start", "url(#a)"}, {"marker-mid", "url(#a)"},
                               {"marker-end", "url(#a)"},   {"marker-end", "url(#e)"}};
  EXPECT_EQ(d, want);
  PrepareResult r = prepare_svg(
      "<svg><style>.s{clip-path:url(#c);filter:url(#f)} path{marker:url(#a)}</style>"
      "<rect class=\"s\"/><path d=\"M0 0\" style=\"marker-end:url(#e)\"/></svg>");
  // The raw string uses the delimiter x because the text itself contains )" after url(#c), which
  // would end a raw string without a delimiter.
  EXPECT_NE(r.text.find(R"x(<rect clip-path="url(#c)" filter="url(#f)"/>)x"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find(R"x(marker-start="url(#a)" marker-mid="url(#a)")x"), std::string::npos) << r.text;
  EXPECT_EQ(r.text.find(R"x(marker-end="url(#a)")x"), std::string::npos) << r.text;  // the style attribute keeps its own
}

// Offsets in an edit refer to the original text. Working from the end keeps them valid, since a
// replacement moves just what lies behind it. For the overlapping pair below, {2, 3, "Y"} starts
// later and goes first, giving "abYdef"; {1, 4, "X"} then replaces "bYd" and leaves "aXef".
TEST(Prepare, TextEditsApplyFromTheEnd) {
  // The list need not be sorted. An edit with equal offsets inserts: "Y" goes in before the "e" at
  // 4, and "<" in front of everything. The edits marked "bad" are skipped without harm to the
  // others: one starts at 9 in a text of 6 characters, the other ends before it starts.
  EXPECT_EQ(apply_text_edits("abcdef", {{1, 2, "X"}, {4, 4, "Y"}, {0, 0, "<"}, {9, 10, "bad"},
                                        {3, 2, "bad"}}),
            "<aXcdYef");
  // Two insertions at one offset: the later one in the list ends up first.
  EXPECT_EQ(apply_text_edits("ab", {{1, 1, "1"}, {1, 1, "2"}}), "a21b");
  // Overlapping edits follow the one-by-one rule.
  EXPECT_EQ(apply_text_edits("abcdef", {{1, 4, "X"}, {2, 3, "Y"}}), "aXef");
}

// Whatever the input, preparation finishes, reports a change exactly when the
// text changed, and leaves text the reader takes back byte for byte.
TEST(Prepare, RandomTokenSoup) {
  // Pieces of syntax that open, close or cut short one another: sheets, entities, comments, CDATA
  // sections and quotes. Joined at random, they seldom form a well-formed document, which is the
  // aim, as no output is fixed here.
  const std::vector<std::string> tokens = {
      "<!DOCTYPE svg [", "<!ENTITY e 'v'>", "<!ENTITY f \"&e;&e;\">", "]>", "&e;", "&f;",
      "<style>", "</style>", "<![CDATA[", "]]>", "<!--", "-->", "rect{fill:red}", ".c{stroke:b}",
      "@media x{", "}", "{", "<rect", " class='c'", " fill=x", " style='fill:y'", "/>", ">",
      "<g>", "</g>", "\"", "'", " ", "<?pi?>", "#i{opacity:.5}", " id=i", ",", ":hover"};
  // A fixed seed, and a generator whose sequence the C++ standard fixes. With plain remainders in
  // place of a library distribution, the same 5,000 texts come up on each platform, and a failure
  // can be repeated.
  std::mt19937 rng(4242);
  for (int i = 0; i < 5000; ++i) {
    std::string s;
    // Joins 0 to 19 tokens, so the empty text is among the inputs.
    for (int k = int(rng() % 20); k > 0; --k) s += tokens[rng() % tokens.size()];
    PrepareResult r = prepare_svg(s);
    ASSERT_EQ(r.changed, r.text != s) << s;
    // The prepared text has to pass through parse_svg and serialize with no byte lost, however
    // broken it is. The input is streamed on failure, since the loop index alone would not show
    // it.
    ASSERT_EQ(serialize(parse_svg(r.text).root), r.text) << s;
  }
}

// A reference name is looked for within 40 bytes of its '&' only: text made
// of '&' without ';' is copied in one pass, and a ';' 41 bytes on is too far.
TEST(Prepare, AmpersandsWithoutSemicolons) {
  const std::string head = "<!DOCTYPE svg [<!ENTITY e \"E\">]>";
  // About a million '&' in a row. If each one searched the whole rest of the text for a ';', the
  // work would grow with the square of the length.
  const std::string amps(1 << 20, '&');
  PrepareResult r = prepare_svg(head + amps + "&e;");
  // The '&' signs shortly before "&e;" do find a ';' within reach, but what lies between is no
  // entity name. Each of them is copied alone and reading goes on at the next byte; skipping to
  // the ';' would lose the real reference.
  EXPECT_EQ(r.text, amps + "E");
  EXPECT_EQ(r.entitiesExpanded, 1);
  // Two references either side of the limit. With a name of 39 characters the ';' stands 40 bytes
  // after the '&' and is found; with 40 characters it stands at 41 and is not. Both names are
  // declared below, so just the distance decides: the first becomes "N", the second stays as
  // written.
  const std::string far = "&" + std::string(39, 'x') + ";&" + std::string(40, 'x') + ";";
  r = prepare_svg("<!DOCTYPE svg [<!ENTITY " + std::string(39, 'x') + " \"N\">"
                  "<!ENTITY " + std::string(40, 'x') + " \"M\">]>" + far);
  EXPECT_EQ(r.text, "N&" + std::string(40, 'x') + ";");
}

// Selectors that depend on an element's place among its siblings, with media queries, important
// declarations and properties that have no attribute form. Each row is compared with its exact
// output, as in the first test.
TEST(Prepare, StructuralAndSiblingSelectors) {
  struct Case {
    const char* name;
    // For the four children in the nth-child row, "odd" takes 1 and 3, "2n" takes 2 and 4, and
    // "-n+2" takes 1 and 2. The later "2n + 1" has the same specificity and so overrides the green
    // stroke on child 1, but leaves it on child 2. ":nth-child(x)" is malformed and sets nothing.
    // Text and comments between elements are not counted as children.
    const char* in;
    // An important sheet declaration has to beat the style attribute, and no plain attribute can.
    // The first rect therefore gets ";fill:green" appended inside its style. The second rect's
    // style sets no fill, so there the value goes into an attribute, and its own important stroke
    // stays the winner.
    const char* out;
  };
  // :not() brings the specificity of what it holds: rect:not(.a) is (0,1,1) and beats the later
  // rect at (0,0,1), so the fill stays green. In the last font row, "9px sans" comes after the
  // bold and italic declarations at equal specificity and overrides them. They are written as
  // attributes, which the style attribute outranks, while font-size from #a beats the shorthand
  // and so has to follow it inside the style.
  const Case cases[] = {
      {"next and later siblings",
       "<svg><style>rect + circle{fill:green} rect ~ path{stroke:blue} g + path{fill:red}</style>"
       "<rect/><circle/><path/><g/><circle/></svg>",
       "<svg><rect/><circle fill=\"green\"/><path stroke=\"blue\"/><g/><circle/></svg>"},
      {"siblings are of one parent only",
       "<svg><style>rect + circle{fill:red}</style><g><rect/></g><circle/><g><circle/></g></svg>",
       "<svg><g><rect/></g><circle/><g><circle/></g></svg>"},
      {"first, last and only children, counted among elements",
       "<svg><style>g :first-child{fill:green} g :last-child{stroke:blue} g :only-child{opacity:.5}</style>"
       "<g>text<rect/><!-- c --><circle/></g><g><path/></g></svg>",
       "<svg><g>text<rect fill=\"green\"/><!-- c --><circle stroke=\"blue\"/></g>"
       "<g><path fill=\"green\" stroke=\"blue\" opacity=\".5\"/></g></svg>"},
      {"nth-child forms",
       "<svg><style>g > :nth-child(odd){fill:red} g > :nth-child(2n){fill:blue} g > :nth-child(-n+2){stroke:green}"
       " g > :nth-child(3){opacity:.5} g > :nth-child( 2n + 1 ){stroke:black} g > :nth-child(x){fill:none}</style>"
       "<g><a/><b/><c/><d/></g></svg>",
       "<svg><g><a fill=\"red\" stroke=\"black\"/><b fill=\"blue\" stroke=\"green\"/>"
       "<c fill=\"red\" opacity=\".5\" stroke=\"black\"/><d fill=\"blue\"/></g></svg>"},
      {"places among elements of one name and from the end",
       "<svg><style>g > rect:first-of-type{fill:green} g > rect:last-of-type{stroke:blue} g > :only-of-type{opacity:.5}"
       " g > :nth-last-child(2){fill:red} g > rect:nth-of-type(2n){stroke:black} g > rect:nth-last-of-type(3){stroke-width:2}</style>"
       "<g><circle/><rect/><rect/><rect/><path/></g></svg>",
       "<svg><g><circle opacity=\".5\"/><rect fill=\"green\" stroke-width=\"2\"/><rect stroke=\"black\"/>"
       "<rect stroke=\"blue\" fill=\"red\"/><path opacity=\".5\"/></g></svg>"},
      {"the root, and attribute values compared without case when asked",
       "<svg><style>:root{fill:green} g:root{fill:red} [id=\"AB\" i]{stroke:blue} [id='ab' s]{stroke:red}</style>"
       "<g id=\"aB\"/></svg>",
       "<svg fill=\"green\"><g id=\"aB\" stroke=\"blue\"/></svg>"},
      {"negation of a compound, with its specificity",
       "<svg><style>rect:not(.a){fill:green} rect{fill:red} :not(#b):not([x]){stroke:blue}</style>"
       "<rect/><rect class=\"a\"/><rect id=\"b\"/><rect x=\"1\"/></svg>",
       "<svg stroke=\"blue\"><rect fill=\"green\" stroke=\"blue\"/><rect fill=\"red\" stroke=\"blue\"/>"
       "<rect id=\"b\" fill=\"green\"/><rect x=\"1\" fill=\"green\"/></svg>"},
      {"rules of media that fit a screen apply, others not",
       "<svg><style>@media screen { rect{fill:green} } @media print { circle{fill:red} }"
       " @media only all, print { path{fill:green} } @media not print { g{fill:green} }"
       " @media screen and (min-width: 10px) { line{fill:red} } @media all { @media screen { a{fill:green} } }</style>"
       "<rect/><circle/><path/><g/><line/><a/></svg>",
       "<svg><rect fill=\"green\"/><circle/><path fill=\"green\"/><g fill=\"green\"/><line/><a fill=\"green\"/></svg>"},
      {"an important sheet declaration outranks the style attribute, unless that is important too",
       "<svg><style>rect{fill:green !important;stroke:red !important;opacity:.5}</style>"
       "<rect style=\"fill:red\"/><rect style='stroke:blue !important;opacity:1'/></svg>",
       "<svg><rect style=\"fill:red;fill:green\" stroke=\"red\" opacity=\".5\"/>"
       "<rect style='stroke:blue !important;opacity:1' fill=\"green\"/></svg>"},
      {"font-kerning, a property only, is written into the style attribute too",
       "<svg><style>text{font-kerning:none}</style><text/><text style=\"font-kerning:normal\"/></svg>",
       "<svg><text style=\"font-kerning:none\"/><text style=\"font-kerning:normal\"/></svg>"},
      {"the font shorthand, a property only, is written into the style attribute before its own declarations, "
       "which beat it; the style keeps its own shorthand",
       "<svg><style>text{font:bold 30px serif} #a{font:10px serif}</style>"
       "<text/><text style=\"fill:red\"/><text id=\"a\" style=\"font:20px sans\"/></svg>",
       "<svg><text style=\"font:bold 30px serif\"/><text style=\"font:bold 30px serif;fill:red\"/>"
       "<text id=\"a\" style=\"font:20px sans\"/></svg>"},
      {"font properties the cascade ranks above the sheet's shorthand follow it in the style attribute",
       "<svg><style>text{font:10px serif;font-weight:bold} #a{font-size:30px} text{font-style:italic;font:9px sans}"
       "</style><text id=\"a\"/></svg>",
       "<svg><text id=\"a\" style=\"font:9px sans;font-size:30px\" font-weight=\"bold\" font-style=\"italic\"/></svg>"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepare_svg(c.in).text, c.out) << c.name;
  // A selector that joins many siblings is matched within a bounded effort.
  std::string many = "<svg><style>a ~ a ~ a ~ a ~ b{fill:red}</style>";
  for (int i = 0; i < 3000; ++i) many += "<a/>";
  many += "<c/></svg>";
  EXPECT_EQ(prepare_svg(many).text.find("fill"), std::string::npos);
}

// Sheets as CSS reads them: namespace prefixes, @supports, escaped names,
// braces inside a block, a malformed selector voiding its whole rule, and
// the elements after a style element being its siblings.
TEST(Prepare, NamespacesSupportsEscapesAndMalformedRules) {
  struct Case {
    const char* name;
    // An escape in a sheet ends at the space after its hex digits: "#\31 23" is the id 123, ".\61
    // bc" the class abc, and "f\69 ll" the property fill. The doubled backslashes below belong to
    // the C++ literals, not to the sheets.
    const char* in;
    // Two kinds of bad selector give different outputs. One that CSS does not allow, such as
    // "!!circle", "..x" or an empty list member, voids the whole rule, so the rect beside it is
    // left unstyled. One that is valid but not followed, such as a:hover, drops out alone, and
    // circle in the same list still turns green.
    const char* out;
  };
  // A list inside :not() counts as its most specific member: rect:not(#b, .d) is (1,0,1) and beats
  // rect.x.y at (0,2,1). :lang(en) ignores case and needs the end or a hyphen after the tag, so
  // "EN-us" matches and "english" does not. For :empty a comment does not count as content, but a
  // single space does. A default namespace in a sheet restricts type selectors such as rect, not
  // .c.
  const Case cases[] = {
      {"a declared prefix of the SVG namespace, any namespace, and what matches nothing",
       "<svg><style>@namespace svg url(http://www.w3.org/2000/svg); @namespace x \"http://example.com/x\";"
       " svg|rect{fill:green} *|circle{fill:green} x|path{fill:red} |g{fill:red} undeclared|a{fill:red}</style>"
       "<rect/><circle/><path/><g/><a/></svg>",
       "<svg><rect fill=\"green\"/><circle fill=\"green\"/><path/><g/><a/></svg>"},
      {"a default namespace other than SVG's holds for type selectors only",
       "<svg><style>@namespace url(http://example.com/x); rect{fill:red} .c{fill:green}</style>"
       "<rect class=\"c\"/></svg>",
       "<svg><rect fill=\"green\"/></svg>"},
      {"@supports blocks apply when their condition holds",
       "<svg><style>@supports (fill: green) { rect{fill:green} } @supports (bogus: 1) { circle{fill:red} }"
       " @supports not (bogus: 1) { path{fill:green} } @supports (fill: red) and (stroke: red) { g{fill:green} }"
       " @supports (bogus: 1) or (stroke: red) { a{fill:green} } @supports selector(a) { b{fill:red} }</style>"
       "<rect/><circle/><path/><g/><a/><b/></svg>",
       "<svg><rect fill=\"green\"/><circle/><path fill=\"green\"/><g fill=\"green\"/><a fill=\"green\"/><b/></svg>"},
      {"escaped classes, ids and property names",
       "<svg><style>.a\\+b{fill:green} #\\31 23{fill:green} .\\61 bc{stroke:blue} r{f\\69 ll:green}</style>"
       "<rect class=\"a+b\"/><rect id=\"123\"/><rect class=\"abc\"/><r/></svg>",
       "<svg><rect fill=\"green\"/><rect id=\"123\" fill=\"green\"/><rect stroke=\"blue\"/><r fill=\"green\"/></svg>"},
      {"a block holding braces ends at its own",
       "<svg><style>rect{fill:red; foo:{a:b}} rect{fill:green} circle{stroke:\"}\";fill:green}</style>"
       "<rect/><circle/></svg>",
       "<svg><rect fill=\"green\"/><circle stroke=\"&quot;}&quot;\" fill=\"green\"/></svg>"},
      {"a malformed selector voids its rule; one this reader does not follow leaves the others",
       "<svg><style>rect, !!circle{fill:red} circle, a:hover{fill:green}</style><rect/><circle/></svg>",
       "<svg><rect/><circle fill=\"green\"/></svg>"},
      {"a list inside :not(), counted as its most specific member",
       "<svg><style>rect:not(#b, .d){fill:green} rect.x.y{fill:red}</style>"
       "<rect class=\"x y\"/><rect id=\"b\"/><rect class=\"d\"/></svg>",
       "<svg><rect fill=\"green\"/><rect id=\"b\"/><rect/></svg>"},
      {"complex selectors inside :not(), parentheses and commas of their own inside",
       "<svg><style>rect:not(g > rect){fill:green} rect:not(rect + rect, :nth-child(3)){stroke:blue}"
       " g rect:not(svg > g > rect){fill:red}</style><rect/><rect/><g><rect/><rect/><rect/></g></svg>",
       "<svg><rect fill=\"green\" stroke=\"blue\"/><rect fill=\"green\"/><g><rect stroke=\"blue\"/><rect/><rect/></g></svg>"},
      {"a value the property cannot take leaves the one before it, or the attribute",
       "<svg><style>rect{fill:green; fill:qwerty} circle{fill:#12} path{display:nonee;stroke:blue}</style>"
       "<rect fill=\"red\"/><circle fill=\"red\"/><path/></svg>",
       "<svg><rect fill=\"green\"/><circle fill=\"red\"/><path stroke=\"blue\"/></svg>"},
      {":empty, :lang() and :link",
       "<svg><style>:empty{fill:green} g:empty{stroke:blue} rect:lang(en){opacity:.5} a:link > rect{stroke:red}"
       "</style><g> </g><g><!-- c --></g><g xml:lang=\"EN-us\"><rect/></g><rect lang=\"fr\"/><a href=\"#x\"><rect/></a>"
       "<a><rect/></a><g xml:lang=\"english\"><rect/></g></svg>",
       "<svg><g> </g><g fill=\"green\" stroke=\"blue\"><!-- c --></g><g xml:lang=\"EN-us\"><rect fill=\"green\" "
       "opacity=\".5\"/></g><rect lang=\"fr\" fill=\"green\"/><a href=\"#x\"><rect fill=\"green\" stroke=\"red\"/></a>"
       "<a><rect fill=\"green\"/></a><g xml:lang=\"english\"><rect fill=\"green\"/></g></svg>"},
      {"a class, an id or a pseudo-class no selector may hold voids its rule; a pseudo-element matches nothing",
       "<svg><style>rect, ..x{fill:red} rect, :bogus{stroke:red} rect, #1a{opacity:.5} rect, p.{color:red} "
       "circle, ::before{fill:green} circle::after{stroke:red}</style><rect/><circle/></svg>",
       "<svg><rect/><circle fill=\"green\"/></svg>"},
      {"classes and ids are matched as their references spell them",
       "<svg><style>.a.b{fill:green} #p\\&q{stroke:blue}</style><rect class=\"&#9;a&#10;b\" id=\"p&amp;q\"/></svg>",
       "<svg><rect id=\"p&amp;q\" fill=\"green\" stroke=\"blue\"/></svg>"},
      {"a sheet's type may carry parameters; another language applies nothing",
       "<svg><style type=\"text/css; charset=utf-8\">rect{fill:green}</style><style type=\" TEXT/CSS \">"
       "circle{fill:green}</style><style type=\"text/foo\">path{fill:red}</style><rect/><circle/><path/></svg>",
       "<svg><rect fill=\"green\"/><circle fill=\"green\"/><path/></svg>"},
      {"quoted attribute values in selectors may hold braces and brackets",
       "<svg><style>rect[data-a=\"}\"]{fill:green} circle[data-a='{x]']{fill:green}</style>"
       "<rect data-a=\"}\"/><circle data-a=\"{x]\"/></svg>",
       "<svg><rect data-a=\"}\" fill=\"green\"/><circle data-a=\"{x]\" fill=\"green\"/></svg>"},
      {"an attribute test of any namespace or of none",
       "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><style>[*|href]{fill:green} [|href]{stroke:blue}</style>"
       "<use xlink:href=\"#a\"/><use href=\"#a\"/><use/></svg>",
       "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#a\" fill=\"green\"/>"
       "<use href=\"#a\" fill=\"green\" stroke=\"blue\"/><use/></svg>"},
      {"a style element of another namespace is no sheet",
       "<svg><x:style xmlns:x=\"http://example.com/x\">rect{fill:red}</x:style>"
       "<svg:style xmlns:svg=\"http://www.w3.org/2000/svg\">circle{fill:green}</svg:style><rect/><circle/></svg>",
       "<svg><rect/><circle fill=\"green\"/></svg>"},
      {"an \"@\" before no name starts no at-rule: the rule it starts runs to its block and is void",
       "<svg><style>rect{fill:green} @@x ; circle{fill:red} @1 ;path{fill:red} @-{stroke:red} g{fill:green}"
       " @foo ; a{fill:green}</style><rect/><circle/><path/><g/><a/></svg>",
       "<svg><rect fill=\"green\"/><circle/><path/><g fill=\"green\"/><a fill=\"green\"/></svg>"},
      {"a quote escaped inside a string ends neither the string nor the rule",
       "<svg><style>rect[data-a=\"x\\\"]{\"]{fill:green} g{stroke:\"a\\\"}\"; fill:green} path{fill:green}"
       " circle[data-a='it\\'s']{fill:green}</style><rect data-a='x\"]{'/><g/><path/><circle data-a=\"it's\"/></svg>",
       "<svg><rect data-a='x\"]{' fill=\"green\"/><g stroke=\"&quot;a\\&quot;}&quot;\" fill=\"green\"/>"
       "<path fill=\"green\"/><circle data-a=\"it's\" fill=\"green\"/></svg>"},
      {"escapes in values spell their characters; quoted strings keep theirs",
       "<svg><style>rect{fill:gr\\65 en; stroke:url(#\\61)} text{font-family:'a\\'b'}</style><rect/><text/></svg>",
       "<svg><rect fill=\"green\" stroke=\"url(#a)\"/><text font-family=\"&apos;a\\&apos;b&apos;\"/></svg>"},
      {"a selector list with an empty member is void",
       "<svg><style>circle,,rect{fill:red} rect,{stroke:red} ,path{fill:red} rect{opacity:.5}</style>"
       "<rect/><circle/><path/></svg>",
       "<svg><rect opacity=\".5\"/><circle/><path/></svg>"},
      {"a bracket or parenthesis a selector opens holds braces until it closes, or the rest of the sheet",
       "<svg><style>rect:not(.a{fill:red}){fill:red} circle{fill:green} [x{fill:red} path{fill:green}</style>"
       "<rect/><circle/><path/></svg>",
       "<svg><rect/><circle fill=\"green\"/><path/></svg>"},
      {"what follows a style element is its sibling",
       "<svg><style>rect:first-child{fill:red} svg > rect{stroke:blue} style + rect{fill:green}</style>"
       "<rect/></svg>",
       "<svg><rect stroke=\"blue\" fill=\"green\"/></svg>"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepare_svg(c.in).text, c.out) << c.name;
  // Negations nest a few deep (their reading recurses): deeper, the rule is
  // void and the others stand.
  auto nested = [](int depth) {
    std::string sel = "rect";
    for (int i = 0; i < depth; ++i) sel += ":not(";
    sel += ".a";
    sel += std::string(size_t(depth), ')');
    return "<svg><style>" + sel + "{fill:green} circle{fill:green}</style><rect/><circle/></svg>";
  };
  EXPECT_EQ(prepare_svg(nested(15)).text, "<svg><rect fill=\"green\"/><circle fill=\"green\"/></svg>");
  // A nesting this deep could run out of stack if each level were followed by a call. The test
  // asks that the call returns and that the circle rule behind the long selector still applies.
  EXPECT_EQ(prepare_svg(nested(100000)).text, "<svg><rect/><circle fill=\"green\"/></svg>");
}

// Outside sheets through a reader of the caller's: the hrefs it is asked
// for (an import's joined to its importer's folder), in the order their
// rules apply, each sheet once however the imports loop, and no deeper
// than the bound.
TEST(Prepare, OutsideSheetsAreAskedForInOrderAndBounded) {
  // A small folder of sheets with a loop in it: a.css imports sub/b.css, which imports a.css back
  // by way of "../". "c.css" is written without a folder in sub/b.css, so it has to be joined to
  // "sub/".
  std::map<std::string, std::string> files = {
      {"a.css", "@import 'sub/b.css'; rect { fill: red }"},
      {"sub/b.css", "@import url(../a.css); @import \"c.css\"; rect { fill: blue }"},
      {"sub/c.css", "rect { stroke: black }"},
      {"d.css", "rect { fill: lime }"},
  };
  std::vector<std::string> asked;
  PrepareOptions options;
  // Records each href and answers from the map. It captures files and asked by reference, so both
  // have to outlive the options. An unknown name gives nullopt, which is how a reader says that it
  // has no such sheet.
  options.readSheet = [&](std::string_view href) -> std::optional<std::string> {
    asked.emplace_back(href);
    auto it = files.find(std::string(href));
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  const std::string text =
      "<?xml-stylesheet href='a.css'?><?xml-stylesheet type='text/css' href='d.css'?>"
      "<svg><style>@import 'sub/c.css';</style><rect/></svg>";
  PrepareResult r = prepare_svg(text, options);
  // The order is depth first, since an import's rules come before those of the sheet that imports
  // it. a.css is not asked for again when sub/b.css imports it back. sub/c.css does appear twice,
  // because the style element imports it outside that loop, and its rules have to apply at that
  // place too.
  EXPECT_EQ(asked, (std::vector<std::string>{"a.css", "sub/b.css", "sub/c.css", "d.css", "sub/c.css"}));
  // d.css comes after a.css, whose own red follows its import's blue.
  EXPECT_NE(r.text.find("<rect stroke=\"black\" fill=\"lime\"/>"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("<?xml-stylesheet href='a.css'?>"), std::string::npos) << "the instruction stays";
  // With a reader, the xml-stylesheet instruction can bring rules in, so the same kind of text
  // that is kept without one now has to be prepared.
  EXPECT_FALSE(prepare_keeps_text(text, options));
  // Without a reader nothing is asked for, and the import is reported.
  asked.clear();
  EXPECT_TRUE(prepare_keeps_text("<?xml-stylesheet href='a.css'?><svg/>"));
  EXPECT_EQ(prepare_svg(text).text.find("fill"), std::string::npos);
  EXPECT_TRUE(asked.empty());

  // Each sheet imports the next, without end: read to the depth bound.
  asked.clear();
  options.readSheet = [&](std::string_view href) -> std::optional<std::string> {
    asked.emplace_back(href);
    // asked already holds the current href, so the first sheet, s0.css, imports s1.css, that one
    // s2.css, and so on. No name comes up twice, so a check for loops cannot end the chain; the
    // depth bound has to.
    return "@import 's" + std::to_string(asked.size()) + ".css'; rect { fill: red }";
  };
  r = prepare_svg("<?xml-stylesheet href='s0.css'?><svg><rect/></svg>", options);
  // The sheet named by the instruction counts as the first level, so the number of calls equals
  // the bound itself.
  EXPECT_EQ(asked.size(), size_t(kMaxSheetDepth));
  // Reaching the bound leaves out the deeper sheets but keeps the rules of those already read.
  EXPECT_NE(r.text.find("fill=\"red\""), std::string::npos);

  // Each sheet imports the next three times: thousands of reads within the
  // depth bound (millions at ten imports a sheet) stop at the bound of
  // sheets read, with one warning for all those past it.
  asked.clear();
  options.readSheet = [&](std::string_view href) -> std::optional<std::string> {
    asked.emplace_back(href);
    // Takes the one character before ".css" as a digit and adds one: for "s0.css" it is at index 1
    // and gives "1.css", which then leads to "2.css". The name has to hold a digit at that place
    // for the arithmetic to work.
    const std::string next = "@import '" + std::to_string(href[href.size() - 5] - '0' + 1) + ".css';";
    // The same sheet is imported three times, and each import is a read of its own, so every level
    // has three times as many reads as the one above it.
    return next + next + next + " rect { fill: red }";
  };
  r = prepare_svg("<?xml-stylesheet href='s0.css'?><svg><rect/></svg>", options);
  // Counts calls of the reader, the sheet named by the instruction included, so no call may be
  // made once the bound is met.
  EXPECT_EQ(asked.size(), size_t(kMaxSheetReads));
  // Imports past the bound can be many, and a warning for each would let the list grow with them.
  // Exactly one is expected, found by a part of its wording, so that phrase must stay the same in
  // the message.
  EXPECT_EQ(std::count_if(r.warnings.begin(), r.warnings.end(),
                          [](const std::string& w) { return w.find("past the bound of sheets read") != w.npos; }),
            1);
  EXPECT_NE(r.text.find("fill=\"red\""), std::string::npos);
}

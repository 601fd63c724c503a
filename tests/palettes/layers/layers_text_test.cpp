// The Layers palette's text utilities: data payloads cut before the parse,
// undeclared prefixes declared, and the hiding, locking and shown-markup
// tests of one element, as case tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controller/layers_vm.h"
#include "scene/core/reader.h"

namespace {

// The root element of a one-element drawing.
struct LayersTextElement {
  // Owns the nodes that element points into, so a copy of this struct would still point into the
  // document of the one it was copied from.
  svgscene::Document doc;
  const svgscene::Node* element = nullptr;
  explicit LayersTextElement(const std::string& markup)
      : doc(svgscene::parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\">" + markup + "</svg>")) {
    // Looks two levels down: the document's root holds the svg element, and that holds the one
    // wanted. Nodes that are not elements are passed over. If the markup yields no element the
    // pointer stays null, which the tests check before using it.
    for (const svgscene::Node& top : doc.root.children)
      if (top.is_element())
        for (const svgscene::Node& c : top.children)
          if (c.is_element()) {
            element = &c;
            return;
          }
  }
};

}  // namespace

// A payload is cut only where the text has data: and then ;base64, in exactly that case.
// Everything from data: up to the closing quote becomes "data:,", and the quote itself stays.
TEST(LayersText, StripDataPayloadsCutsBase64DataURIsToTheirQuote) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  // The cut ends at the quote and at nothing else. In the url() case the closing parenthesis
  // therefore goes with the payload, leaving fill:url(data:, in the style. With no quote left, the
  // cut runs to the end of the text.
  const std::vector<Case> cases = {
      {"a PNG payload", R"(<image href="data:image/png;base64,iVBORw0KGgo=" x="1"/>)",
       R"(<image href="data:," x="1"/>)"},
      {"a UTF-8 SVG data URI stays", R"(<image href="data:image/svg+xml;utf8,<svg/>"/>)",
       R"(<image href="data:image/svg+xml;utf8,<svg/>"/>)"},
      {"inside a style url(), up to the attribute's quote",
       R"x(<rect style="fill:url(data:image/png;base64,AAAA)" id='x'/>)x", R"x(<rect style="fill:url(data:," id='x'/>)x"},
      {"single quotes", "<image href='data:;base64,QQ=='/>", "<image href='data:,'/>"},
      {"no closing quote cuts the rest", R"(<image href="data:image/png;base64,AAAA)", R"(<image href="data:,)"},
      {"upper-case DATA: is not seen", R"(<image href="DATA:image/png;base64,AAAA"/>)",
       R"(<image href="DATA:image/png;base64,AAAA"/>)"},
      {"a mixed-case marker is not seen", R"(<image href="data:image/png;Base64,AAAA"/>)",
       R"(<image href="data:image/png;Base64,AAAA"/>)"},
      {"data: at the very end", "abc data:", "abc data:"},
      {"two payloads", R"(<a href="data:a;base64,XX"/><b href="data:b;base64,YY"/>)",
       R"(<a href="data:,"/><b href="data:,"/>)"},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VXMLayersVM::stripDataPayloads(c.in), c.out);
  }
}

TEST(LayersText, StripDataPayloadsGivesBackTheSameTextWhenNothingWasCut) {
  // At 29 bytes the text is longer than what the usual standard libraries store inside the string
  // object. A shorter one would change its address on a move, and the comparison of buffers would
  // fail without any copy of the text.
  std::string text = "<svg>\xC3\xA9 no payload here</svg>";
  const char* bytes = text.data();
  // The text is moved in, so the function owns the buffer and can hand the same one back when it
  // finds nothing to cut.
  const std::string out = VXMLayersVM::stripDataPayloads(std::move(text));
  EXPECT_EQ(out.data(), bytes) << "the very same buffer, not a copy";
  // Invalid UTF-8 around a cut is repaired; the payload's own bytes go with it.
  EXPECT_EQ(VXMLayersVM::stripDataPayloads("\xFF<i href=\"data:x;base64,\xFE\"/>"),
            "\xEF\xBF\xBD<i href=\"data:,\"/>");
}

// The function works on plain text, before any parser sees it, so it also has to cope with markup
// that is not well formed, such as a lone closing tag.
TEST(LayersText, DeclareMissingPrefixesBindsUndeclaredPrefixesRightAfterSvg) {
  // Each missing prefix is bound to this base followed by its own name, so two prefixes never
  // share a namespace.
  const std::string base(VXMLayersVM::kOwnNamespaceBase);
  struct Case {
    const char* name;
    std::string in, out;
  };
  // A name before a colon counts after <, after </ or after a blank, which is why "A Note: x"
  // declares Note while "Note: x" straight after a tag does not. A declaration anywhere in the
  // text is enough, even one after the use. New ones are written in byte order: B, then _c, then
  // z. Without an <svg there is no place for them and the text stays as it is.
  const std::vector<Case> cases = {
      {"an se element", "<svg><se:title>A</se:title></svg>",
       "<svg xmlns:se=\"" + base + "se\"><se:title>A</se:title></svg>"},
      {"two prefixes in ascending order", "<svg><z:a/><B:b/><_c:c/></svg>",
       "<svg xmlns:B=\"" + base + "B\" xmlns:_c=\"" + base + "_c\" xmlns:z=\"" + base + "z\"><z:a/><B:b/><_c:c/></svg>"},
      {"declared after its use", "<svg><se:t/><g xmlns:se=\"u\"/></svg>", "<svg><se:t/><g xmlns:se=\"u\"/></svg>"},
      {"xml never counts", "<svg xml:space=\"preserve\"/>", "<svg xml:space=\"preserve\"/>"},
      {"a word ending in a colon after a blank", "<svg><text>A Note: x</text></svg>",
       "<svg xmlns:Note=\"" + base + "Note\"><text>A Note: x</text></svg>"},
      {"but not right after a tag", "<svg><text>Note: x</text></svg>", "<svg><text>Note: x</text></svg>"},
      {"an attribute prefix", "<svg><use xlink:href=\"#a\"/></svg>",
       "<svg xmlns:xlink=\"" + base + "xlink\"><use xlink:href=\"#a\"/></svg>"},
      {"a closing tag's prefix", "<svg></q:x>", "<svg xmlns:q=\"" + base + "q\"></q:x>"},
      {"no <svg", "<g><se:t/></g>", "<g><se:t/></g>"},
      {"nothing missing", "<svg xmlns:se=\"u\"><se:t/></svg>", "<svg xmlns:se=\"u\"><se:t/></svg>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VXMLayersVM::declareMissingPrefixes(c.in), c.out);
  }
}

// Both tests run on every case, so a row also shows that hiding does not count as locking, nor the
// reverse.
TEST(LayersText, ElementIsHiddenAndElementIsLocked) {
  struct Case {
    const char* markup;
    bool hidden, locked;
  };
  // Values are compared without regard to case or surrounding blanks, in attributes and in style
  // alike. The value must match whole, so "none !important" does not hide. A prefix matters for
  // display, where se:display is ignored, but not for locked, where se:locked counts. "1" locks
  // through locked but not through data-vxm-locked, which wants "true".
  const std::vector<Case> cases = {
      {R"(<rect display=" NONE "/>)", true, false},
      {R"(<rect visibility="collapse"/>)", true, false},
      {R"(<rect visibility="Hidden"/>)", true, false},
      {R"(<rect style="fill:red; DISPLAY : NONE "/>)", true, false},
      {R"(<rect style="display:none !important"/>)", false, false},
      {R"(<rect style="visibility:hidden"/>)", true, false},
      {R"(<rect style="display:"/>)", false, false},
      {R"(<rect se:display="none"/>)", false, false},
      {R"(<rect display="inline"/>)", false, false},
      {R"(<rect locked="TRUE"/>)", false, true},
      {R"(<rect locked=" 1 "/>)", false, true},
      {R"(<rect se:locked="true"/>)", false, true},
      {R"(<rect data-vxm-locked="1"/>)", false, false},
      {R"(<rect data-vxm-locked="true"/>)", false, true},
      {R"(<rect data-locked="true"/>)", false, true},
      {R"(<rect locked="yes"/>)", false, false},
      {R"(<rect/>)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    LayersTextElement e(c.markup);
    // Stops the case if the markup gave no element, since the next lines dereference the pointer.
    ASSERT_NE(e.element, nullptr);
    EXPECT_EQ(VXMLayersVM::elementIsHidden(*e.element), c.hidden);
    EXPECT_EQ(VXMLayersVM::elementIsLocked(*e.element), c.locked);
  }
}

// The output is compared as whole text, so the order of attributes and the separators in style are
// part of what is fixed here.
TEST(LayersText, ShownElementXMLTakesOffTheElementsOwnHidingOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A style that loses a declaration is written again at the end of the tag, so id, style, x
  // becomes id, x, style. Its empty parts go too: ";fill:red;;...;stroke:blue;" comes out as
  // "fill:red;stroke:blue", and a style with nothing left is dropped. The word display without a
  // colon is no declaration and stays. A child keeps its own display="none", because only the
  // element itself is shown.
  const std::vector<Case> cases = {
      {R"(<rect id="r" style="display:none;fill:red" x="1"/>)", R"(<rect id="r" x="1" style="fill:red"/>)"},
      {R"(<rect style="display:none"/>)", R"(<rect/>)"},
      {R"(<rect style=";fill:red;;Visibility : hidden;stroke:blue;"/>)", R"(<rect style="fill:red;stroke:blue"/>)"},
      {R"(<rect display="none" visibility="hidden" fill="red"/>)", R"(<rect fill="red"/>)"},
      {R"(<g display="none"><rect display="none"/></g>)", R"(<g><rect display="none"/></g>)"},
      {R"(<rect style="display"/>)", R"(<rect style="display"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    LayersTextElement e(c.in);
    ASSERT_NE(e.element, nullptr);
    EXPECT_EQ(VXMLayersVM::shownElementXML(*e.element), c.out);
  }
}

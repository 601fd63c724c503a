// The well-formedness check of text from outside: where the first error
// stands and what it is, and what counts as well-formed.
#include "scene/core/xml_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using svgscene::first_namespace_error;
using svgscene::first_xml_error;
using svgscene::XmlError;

TEST(XmlCheck, TheFirstErrorWithItsLineAndColumn) {
  struct Case {
    const char* text;
    int64_t line, column;
    const char* message;
  };
  const Case cases[] = {
      // A drawing cut off inside a start tag: where that tag begins.
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"><rect", 1, 52, "the text ends inside a tag"},
      {"<svg>\n  <g>\n</svg>", 3, 3, "an end tag does not match the element it closes"},
      {"<svg>\n<rect width=\"1\"/>", 2, 18, "an element is not closed before the text ends"},
      {"<svg a=1/>", 1, 8, "a character or tag that XML does not allow here"},
      {"<svg a=\"1\" a=\"2\"/>", 1, 12, "an attribute is written twice in one tag"},
      {"<svg/><svg/>", 1, 7, "there is more after the end of the drawing"},
      {"<svg>&nbsp;</svg>", 1, 6, "an entity that is not declared"},
      // Columns count characters, not bytes.
      {"<svg>\xc3\xa9\xc3\xa9<</svg>", 1, 9, "a character or tag that XML does not allow here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<XmlError> e = first_xml_error(c.text);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->line, c.line);
    EXPECT_EQ(e->column, c.column);
    EXPECT_EQ(e->message, c.message);
  }
}

TEST(XmlCheck, WellFormedTextAndEncodingsItCannotReadClaimNothing) {
  for (const char* text : {
           "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\"/></svg>",
           "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg/>\n<!-- after -->\n",
           "<!DOCTYPE svg [<!ENTITY red \"#f00\">]><svg fill=\"&red;\"><![CDATA[<x>]]></svg>",
           // Entities of an outside DTD are not fetched: not an error.
           "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
           "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg>&nbsp;</svg>",
           "<?xml version=\"1.0\" encoding=\"x-unknown-8bit\"?><svg>\x93</svg>",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(first_xml_error(text));
  }
}

// Read in its namespaces: what well-formed text can still get wrong.
TEST(XmlCheck, NamesReadInTheirNamespaces) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: no error
  };
  const Case cases[] = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"><image xlink:href=\"a.png\"/></svg>",
       "a prefix that no namespace declaration names"},
      {"<svg><se:title>L</se:title></svg>", "a prefix that no namespace declaration names"},
      {"<svg xmlns:a=\"urn:a\" xmlns:b=\"urn:a\"><rect a:k=\"1\" b:k=\"2\"/></svg>",
       "an attribute is written twice in one tag"},
      {"<svg xmlns:a=\"\"/>", "a prefix declared as no namespace"},
      {"<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#u\" xml:space=\"preserve\"/></svg>",
       nullptr},
      {"<svg><g xmlns:a=\"urn:a\"><rect a:k=\"1\"/></g></svg>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(first_xml_error(c.text)) << "well-formed without namespaces";
    const std::optional<XmlError> e = first_namespace_error(c.text);
    if (!c.message) {
      EXPECT_FALSE(e);
      continue;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, c.message);
  }
}

}  // namespace

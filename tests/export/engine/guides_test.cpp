// The guides layer (export/commands/guides.h) is cut out of export text exactly: its own group through
// its matching end, nothing else.
#include <gtest/gtest.h>

#include "export/commands/guides.h"

// Each row's input goes through strip_guides_layer and the result must equal the expected text
// byte for byte. The rows cover which `g` element counts as the layer, where it ends, and when the
// text must come back unchanged.
TEST(StripGuidesLayer, Cases) {
  struct Row {
    const char* why;
    std::string in, out;
  };
  const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n  ";
  // This group must survive in the rows that use it. After a self-closing layer, a search for the
  // next `</g>` would run to the end of this group and delete it too.
  const std::string art = "<g id=\"art\"><rect width=\"5\" height=\"5\"/></g>";
  // Only the element goes, not the white space around it: in the first row the line break and two
  // spaces before the layer stay, as does the break after it. The marker counts only as the id of
  // a real `g` start tag, and a layer that never closes is left in place.
  const std::vector<Row> rows = {
      {"a layer of guides", head + art + "\n  <g id=\"vxm_guides_layer\"><line x1=\"1\"/><line y1=\"2\"/></g>\n</svg>",
       head + art + "\n  \n</svg>"},
      {"an empty layer", head + "<g id=\"vxm_guides_layer\"></g>" + art + "</svg>", head + art + "</svg>"},
      {"a self-closing layer keeps the group after it",
       head + "<g class=\"layer\" id=\"vxm_guides_layer\"/>" + art + "</svg>", head + art + "</svg>"},
      {"no marker", head + art + "</svg>", head + art + "</svg>"},
      {"no end tag", head + art + "<g id=\"vxm_guides_layer\"><line/>", head + art + "<g id=\"vxm_guides_layer\"><line/>"},
      {"the marker on another element", head + "<g>" + "<rect id=\"vxm_guides_layer\"/></g>" + art + "</svg>",
       head + "<g>" + "<rect id=\"vxm_guides_layer\"/></g>" + art + "</svg>"},
      {"the marker in a comment", head + "<g><!-- <g id=\"vxm_guides_layer\"> -->" + art + "</g></svg>",
       head + "<g><!-- <g id=\"vxm_guides_layer\"> -->" + art + "</g></svg>"},
      {"the marker in CDATA", head + "<g><style><![CDATA[ <g id=\"vxm_guides_layer\"> ]]></style>" + art + "</g></svg>",
       head + "<g><style><![CDATA[ <g id=\"vxm_guides_layer\"> ]]></style>" + art + "</g></svg>"},
      {"the marker in a processing instruction", head + "<?x <g id=\"vxm_guides_layer\"> ?>" + art + "</svg>",
       head + "<?x <g id=\"vxm_guides_layer\"> ?>" + art + "</svg>"},
      {"the marker inside another attribute's value",
       head + "<g data-x='id=\"vxm_guides_layer\"'>" + art + "</g></svg>",
       head + "<g data-x='id=\"vxm_guides_layer\"'>" + art + "</g></svg>"},
      {"a prefixed group, and only the first layer",
       head + "<svg:g id=\"vxm_guides_layer\"><line/></svg:g><g id=\"vxm_guides_layer\"/></svg>",
       head + "<g id=\"vxm_guides_layer\"/></svg>"},
      {"nested content and a '>' in a value",
       head + "<g title=\"a>b\" id=\"vxm_guides_layer\"><g><line/></g><text>x</text></g>" + art + "</svg>",
       head + art + "</svg>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(vxm_export::strip_guides_layer(r.in), r.out);
  }
}

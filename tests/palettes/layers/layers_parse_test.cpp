// The parse of a drawing into the Layers palette's rows and thumbnails, on one
// small fixture with layers that are not layers, nested and hidden groups, a
// locked group, area-text frames, an element without an id and a title with
// a character reference; then the view boxes and previews.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controller/layers_vm.h"
#include "scene/core/scene.h"

namespace {

// Elements are drawn in the order written, so later ones lie on top and the expected rows read
// backwards. f1 and t1 point at each other, while f2 points at a t2 that does not exist. "Guides"
// has a title and still must not become a layer.
const char* const kLayersParseDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 300\">"
    "<defs><linearGradient id=\"lg\"/></defs>"
    "<g id=\"vxm_guides_layer\"><title>Guides</title><line id=\"gl\"/></g>"
    "<g><title>Layer 1</title><rect id=\"r1\"/><circle id=\"c1\"/></g>"
    "<g><se:title>A &amp; B</se:title>"
    "<g id=\"g1\" data-name=\"\" inkscape:label=\"Grp\" display=\"none\">"
    "<rect id=\"g1a\"/>"
    "<g id=\"g2\" data-vxm-locked=\"true\"><circle id=\"g2a\" display=\"none\"/><rect id=\"g2b\"/></g>"
    "</g>"
    "<g><rect id=\"orphan\"/></g>"
    "<rect id=\"f1\" data-vxm-area-shape=\"#t1\"/>"
    "<text id=\"t1\" data-vxm-area-text=\"#f1\">Hi</text>"
    "<rect id=\"f2\" data-vxm-area-shape=\"#t2\"/>"
    "<rect id=\"labelled\" data-name=\"not a group\"/>"
    "<desc id=\"d\">x</desc>"
    "</g>"
    "<g display=\"none\" data-vxm-locked=\"true\"><title>Hidden</title><rect id=\"h1\"/></g>"
    "<g><rect id=\"untitled\"/></g>"
    "<g><title></title><rect id=\"emptytitle\"/></g>"
    "<rect id=\"stray\"/>"
    "</svg>";

// Lists one level only; children are checked through their own calls.
std::vector<std::string> layers_parse_ids(const std::vector<VXMLayerObject>& rows) {
  std::vector<std::string> ids;
  for (const VXMLayerObject& r : rows) ids.push_back(r.id);
  return ids;
}

// The opening tag that thumbnails start with. Only the view box differs between them, so whole
// thumbnails can be compared as text.
std::string layers_parse_header(const std::string& viewBox) {
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "xmlns:se=\"") +
         std::string(svgscene::kSeNamespaceUri) + "\" viewBox=\"" + viewBox + "\">";
}

}  // namespace

TEST(LayersParse, LayersAreTitledTopLevelGroupsWithTheirRowsTopMostFirst) {
  const VXMParsedLayers p = VXMLayersVM::parse(kLayersParseDrawing, {}, {});
  std::vector<std::string> names;
  for (const auto& [name, rows] : p.objects) names.push_back(name);
  // The entries come sorted by name and not in drawing order, which is why "Layer 1" is last. The
  // title's character reference is already decoded: "A &amp; B" in the text becomes "A & B" here.
  EXPECT_EQ(names, (std::vector<std::string>{"A & B", "Hidden", "Layer 1"})) << "no guides, untitled or stray entries";
  EXPECT_EQ(p.layer_thumbs.size(), 3u);

  // c1 is written after r1, lies above it and is therefore listed first.
  EXPECT_EQ(layers_parse_ids(p.objects.at("Layer 1")), (std::vector<std::string>{"c1", "r1"}));
  const std::string thumb = VXMLayersVM::thumbnailText(p.layer_thumbs.at("Layer 1"));
  // The thumbnail keeps the drawing order, unlike the rows, since reversing it would change what
  // covers what. The title is left out.
  EXPECT_EQ(thumb, layers_parse_header("0 0 400 300") + "<rect id=\"r1\"/><circle id=\"c1\"/></svg>");

  // The definitions: one copy for the parse, put back where the text has them.
  ASSERT_TRUE(p.defs);
  EXPECT_EQ(p.defs->text, "<defs><linearGradient id=\"lg\"/></defs>");
  // Thumbnail text comes without the definitions. Adding them afterwards must give the same text
  // as building the thumbnail with them in one go.
  EXPECT_EQ(VXMLayersVM::withDefinitions(thumb, p.defs->text),
            VXMLayersVM::thumbnailSVG("<rect id=\"r1\"/><circle id=\"c1\"/>", "0 0 400 300", p.defs->text));
}

TEST(LayersParse, GroupsHidingLockingAndAreaText) {
  const VXMParsedLayers p = VXMLayersVM::parse(kLayersParseDrawing, {}, {});
  const std::vector<VXMLayerObject>& rows = p.objects.at("A & B");
  // No row for the text of an area-text frame, the group without an id (nor
  // its child with one) or the description.
  ASSERT_EQ(layers_parse_ids(rows), (std::vector<std::string>{"labelled", "f2", "f1", "g1"}));
  // The checked ids above make these four places certain to exist.
  const VXMLayerObject &labelled = rows[0], &f2 = rows[1], &f1 = rows[2], &g1 = rows[3];

  EXPECT_FALSE(labelled.label) << "only groups take data-name";
  EXPECT_EQ(labelled.tag, "rect");

  EXPECT_EQ(f1.label, "Area Text");
  EXPECT_EQ(f1.pair_id, "t1");
  EXPECT_FALSE(f1.isGroup);
  const std::string f1_thumb = VXMLayersVM::thumbnailText(f1.thumb);
  const size_t text_at = f1_thumb.find("<text id=\"t1\""), frame_at = f1_thumb.find("<rect id=\"f1\"");
  ASSERT_NE(text_at, std::string::npos);
  EXPECT_LT(text_at, frame_at) << "the text first, the frame after it";
  // The row's own id comes first and its partner's second, which gives the order "f,t" in the
  // operations that act on a frame.
  EXPECT_EQ(f1.allIds(), (std::vector<std::string>{"f1", "t1"}));
  EXPECT_EQ(f2.label, "Area Text");
  EXPECT_FALSE(f2.pair_id) << "its text element is missing";

  EXPECT_TRUE(g1.isGroup);
  EXPECT_EQ(g1.label, "Grp") << "an empty data-name gives way to a prefixed label";
  EXPECT_FALSE(g1.visible);
  // The group's own hiding is not an inherited one; only its children get the mark.
  EXPECT_FALSE(g1.parent_hidden);
  const std::string g1_thumb = VXMLayersVM::thumbnailText(g1.thumb);
  // Both searches find the same place only when no display="none" stands before g2a, that is, when
  // the group's own attribute has been taken out.
  EXPECT_EQ(g1_thumb.find("display=\"none\""), g1_thumb.find("display=\"none\"", g1_thumb.find("g2a")))
      << "the group's own hiding is off in its thumbnail, its child's stays";
  EXPECT_NE(VXMLayersVM::thumbnailText(p.layer_thumbs.at("A & B")).find("<g id=\"g1\" data-name=\"\" inkscape:label=\"Grp\" display=\"none\">"),
            std::string::npos)
      << "the layer thumbnail leaves the group hidden";
  ASSERT_EQ(layers_parse_ids(g1.children), (std::vector<std::string>{"g2", "g1a"}));
  const VXMLayerObject &g2 = g1.children[0], &g1a = g1.children[1];
  EXPECT_TRUE(g1a.parent_hidden);
  EXPECT_TRUE(g2.parent_hidden);
  EXPECT_TRUE(g2.locked);
  // The lock is g2's own. Its children below show the reverse: parent_locked set and locked not.
  EXPECT_FALSE(g2.parent_locked);
  ASSERT_EQ(layers_parse_ids(g2.children), (std::vector<std::string>{"g2b", "g2a"}));
  for (const VXMLayerObject& child : g2.children) {
    // This hiding comes from g1, two levels up, and passes through g2, which is not hidden by
    // itself.
    EXPECT_TRUE(child.parent_hidden) << child.id;
    EXPECT_TRUE(child.parent_locked) << child.id;
    EXPECT_FALSE(child.locked) << child.id;
  }
  // g2a is hidden both by itself and from above, so the two flags have to be kept apart.
  EXPECT_FALSE(g2.children[1].visible);
  EXPECT_TRUE(g2.children[0].visible);

  // A hidden, locked layer's top-level rows inherit nothing: the layer row says it.
  const VXMLayerObject& h1 = p.objects.at("Hidden").at(0);
  EXPECT_FALSE(h1.parent_hidden);
  EXPECT_FALSE(h1.parent_locked);
}

TEST(LayersParse, ViewBoxesFromBoundsOrTheDocument) {
  // Each entry is x, y, width and height, keyed by element id.
  const VXMLayerBounds bounds = {{"r1", {10, 20, 100, 50}}, {"c1", {5, 5, 10, 0}}};
  const VXMParsedLayers p = VXMLayersVM::parse(kLayersParseDrawing, bounds, {});
  const std::vector<VXMLayerObject>& rows = p.objects.at("Layer 1");
  // The margin is 8% of the longer side on every side. For a width of 100 it is 8, so x is 10 - 8
  // = 2, y is 20 - 8 = 12, the width is 100 + 16 = 116 and the height 50 + 16 = 66.
  EXPECT_EQ(VXMLayersVM::thumbnailText(rows[1].thumb), layers_parse_header("2.0 12.0 116.0 66.0") + "<rect id=\"r1\"/></svg>");
  EXPECT_EQ(VXMLayersVM::thumbnailText(rows[0].thumb), layers_parse_header("0 0 400 300") + "<circle id=\"c1\"/></svg>")
      << "bounds of zero height use the document view box";

  struct Case {
    const char* root;
    const char* viewBox;
  };
  // Without a viewBox the root's width and height are used, with 100 for either one that is
  // missing. An empty viewBox counts as absent, so the last case gives "0 0 8 9".
  for (const Case& c : {Case{"<svg>", "0 0 100 100"}, Case{"<svg width=\"800px\">", "0 0 800px 100"},
                        Case{"<svg width=\"8\" height=\"9\" viewBox=\"\">", "0 0 8 9"}}) {
    SCOPED_TRACE(c.root);
    const VXMParsedLayers q =
        VXMLayersVM::parse(std::string(c.root) + "<g><title>L</title><rect id=\"x\"/></g></svg>", {}, {});
    EXPECT_EQ(VXMLayersVM::thumbnailText(q.objects.at("L").at(0).thumb), layers_parse_header(c.viewBox) + "<rect id=\"x\"/></svg>");
    EXPECT_FALSE(q.defs);
  }

  struct Box {
    std::vector<double> bounds;
    // No value means that the bounds cannot be used.
    std::optional<std::string> text;
  };
  // For a width of 4 the margin is 0.32, so 0.5 becomes 0.18 and 4 becomes 4.64. Three numbers or
  // a negative width give no box. At 1e21 the margin of 0.08 is too small to change the
  // coordinate.
  for (const Box& b : {Box{{0.5, -3, 4, 2}, "0.18 -3.32 4.64 2.64"}, Box{{1, 2, 3}, std::nullopt},
                       Box{{1, 2, -3, 4}, std::nullopt}, Box{{1e21, 0, 1, 1}, "1e+21 -0.08 1.16 1.16"}}) {
    EXPECT_EQ(VXMLayersVM::paddedViewBox("e", {{"e", b.bounds}}), b.text);
  }
}

TEST(LayersParse, MeshPreviewsFollowTheirElements) {
  // Keyed by element id. No element has the id "none", so its preview belongs in no thumbnail.
  const VXMMeshPreviews previews = {{"r1", "<P1/>"}, {"g2a", "<P2/>"}, {"g2b", "<P3/>"}, {"none", "<P0/>"}};
  const VXMParsedLayers p = VXMLayersVM::parse(kLayersParseDrawing, {}, previews);
  EXPECT_EQ(VXMLayersVM::thumbnailText(p.objects.at("Layer 1")[1].thumb), layers_parse_header("0 0 400 300") + "<rect id=\"r1\"/><P1/></svg>");
  // g1 is written first in its layer, so it is the last row.
  const VXMLayerObject& g1 = p.objects.at("A & B").back();
  // The previews stand after the group's end tag and not inside it, in the order in which g2a and
  // g2b are written.
  EXPECT_NE(VXMLayersVM::thumbnailText(g1.thumb).find("</g><P2/><P3/></svg>"), std::string::npos) << "its descendants' previews, in order";
  // P1 belongs to r1 but follows c1 here: a layer's previews are gathered at its end instead of
  // standing beside their elements.
  EXPECT_EQ(VXMLayersVM::thumbnailText(p.layer_thumbs.at("Layer 1")),
            layers_parse_header("0 0 400 300") + "<rect id=\"r1\"/><circle id=\"c1\"/><P1/></svg>")
      << "after all the layer's content";
  EXPECT_EQ(VXMLayersVM::thumbnailText(VXMLayersVM::parse(kLayersParseDrawing, {}, {}).objects.at("Layer 1")[1].thumb).find("<P1/>"),
            std::string::npos);
}

// Rows keep where their text lies in the drawing's: each thumbnail is the
// element's source as written, after a prolog, comments, character
// references, a CDATA section, a stray end tag and an element closed by its
// parent's end tag.
TEST(LayersParse, ThumbnailsAreTheElementsTextsAsWritten) {
  // The rect has no end tag of its own and </q> matches nothing, so the parent's </g> has to close
  // it.
  const std::string hidden = "<g id=\"h\" style=\"fill:red; display:none\"><rect id=\"h1\"></q></g>";
  // The entity's "<x>" and the "<g>" in the comment must not be read as elements, and the prolog
  // moves every position, which would show up if places were counted from the root.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY e \"<x>\">]>\n<!-- <g> -->\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">\n"
      "<g><title>L</title>\n  <!-- note -->\n"
      "  <rect id=\"a\" title=\"&quot;q&quot; &amp; r\"  />\n"
      "  <style id=\"st\"><![CDATA[ rect > g { } ]]></style>\n  " +
      hidden + "\n</g>\n</svg>\n";
  const VXMParsedLayers p = VXMLayersVM::parse(text, {}, {});
  const std::vector<VXMLayerObject>& rows = p.objects.at("L");
  ASSERT_EQ(layers_parse_ids(rows), (std::vector<std::string>{"h", "st", "a"}));
  const std::string header = layers_parse_header("0 0 10 10");
  // The references and the two spaces before "/>" survive, so the text is copied from the drawing
  // and not written anew from parsed attributes.
  EXPECT_EQ(VXMLayersVM::thumbnailText(rows[2].thumb), header + "<rect id=\"a\" title=\"&quot;q&quot; &amp; r\"  /></svg>");
  EXPECT_EQ(VXMLayersVM::thumbnailText(rows[1].thumb), header + "<style id=\"st\"><![CDATA[ rect > g { } ]]></style></svg>");
  // Just the display entry goes, together with its separator, and the fill stays.
  EXPECT_EQ(VXMLayersVM::thumbnailText(rows[0].thumb),
            header + "<g id=\"h\" style=\"fill:red\"><rect id=\"h1\"></q></g></svg>")
      << "a hidden element shown, read alone";
  ASSERT_EQ(rows[0].children.size(), 1u);
  // The element's text runs up to the end tag that closed it, so the stray </q> is part of it.
  EXPECT_EQ(VXMLayersVM::thumbnailText(rows[0].children[0].thumb), header + "<rect id=\"h1\"></q></svg>");
  // The layer's elements are joined without the white space and the comment that stood between
  // them.
  EXPECT_EQ(VXMLayersVM::thumbnailText(p.layer_thumbs.at("L")),
            header + "<rect id=\"a\" title=\"&quot;q&quot; &amp; r\"  /><style id=\"st\"><![CDATA[ rect > g { } ]]></style>" +
                hidden + "</svg>")
      << "the layer's elements as written, its own hiding kept";

  VXMLayerThumb outside = rows[2].thumb;
  // A piece is a start and a length. Starting two characters before the end with a length of
  // three, it runs one character past the text, and the whole thumbnail comes back empty.
  outside.pieces = {{text.size() - 2, 3}};
  EXPECT_EQ(VXMLayersVM::thumbnailText(outside), "") << "a piece that runs past the text";
  EXPECT_EQ(VXMLayersVM::thumbnailText(VXMLayerThumb{}), "");
}

TEST(LayersParse, TextWithoutARootGivesNothingAndUndeclaredPrefixesRead) {
  // An svg tag inside a comment does not count as a root.
  for (const char* text : {"", "just text", "<!-- <svg> -->"}) {
    const VXMParsedLayers p = VXMLayersVM::parse(text, {}, {});
    EXPECT_TRUE(p.objects.empty()) << text;
    EXPECT_TRUE(p.layer_thumbs.empty()) << text;
  }
  // The scene's reader takes an undeclared prefix as it stands.
  const VXMParsedLayers p = VXMLayersVM::parse("<svg><g><se:title>S</se:title><se:x id=\"a\"/></g></svg>", {}, {});
  // Stops the test here if the layer is missing, because at() below would throw.
  ASSERT_EQ(p.objects.count("S"), 1u);
  EXPECT_EQ(p.objects.at("S").at(0).tag, "se:x");
  // Two layers of one name: the later one wins.
  const VXMParsedLayers twice =
      VXMLayersVM::parse("<svg><g><title>D</title><rect id=\"a\"/></g><g><title>D</title><rect id=\"b\"/></g></svg>", {}, {});
  // The rows of the two layers are not merged: a is gone.
  EXPECT_EQ(layers_parse_ids(twice.objects.at("D")), std::vector<std::string>{"b"});
}

// The splitter's pieces and titles, the layer modes, and a drawing's trip
// through PSD and layered TIFF and back.
#include <gtest/gtest.h>

#include <cmath>

#include "export/commands/guides.h"
#include "export/export_test_util.h"
#include "export/layered/layer_pieces.h"
#include "export/layered/tiff_layers.h"

using Splitter = VXMLayerSVGSplitter;
using Bytes = std::vector<uint8_t>;

namespace {

// Expected pieces repeat this root word for word, so they also check that its namespaces and size
// survive the split. At 72 it renders as 6 by 4 pixels.
const std::string kRoot = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"urn:se\" width=\"6\" height=\"4\">";

}  // namespace

TEST(LayerPieces, PiecesKeepRootAndDefinitions) {
  // Only three groups here are layers. Those inside the comment, the CDATA section and the
  // processing instruction must not count, the prefixed svg:g must, and the loose rect belongs to
  // no layer.
  const std::string svg =
      "<?xml version=\"1.0\"?>\n" + kRoot +
      "<defs><linearGradient id=\"g\"/></defs>\n<style>rect{}</style>"
      "<!-- <g id=\"commented\"> --><![CDATA[<g>]]><?pi <g>?>"
      "<g class=\"layer\" style=\"display:none; fill:red\"><title>Sky &amp; sea</title><rect id=\"r1\"/></g>"
      "<g class=\"layer\" style=\"fill-opacity:0.3;opacity:0.4\"><se:title>B</se:title><rect/><circle id=\"c\"/></g>"
      "<svg:g xmlns:svg=\"http://www.w3.org/2000/svg\" display=\"none\" opacity=\"0.25\"><path/></svg:g>"
      "<rect id=\"loose\"/></svg>";
  const auto layers = Splitter::layerPieces(svg);
  ASSERT_TRUE(layers);
  ASSERT_EQ(layers->size(), 3u);
  // The name is unescaped, while the title inside the piece keeps its &amp; entity.
  EXPECT_EQ((*layers)[0].name, "Sky & sea");
  EXPECT_FALSE((*layers)[0].visible);
  EXPECT_EQ((*layers)[1].name, "B");
  // The style lists fill-opacity:0.3 first, so a plain search for "opacity:" would answer 0.3.
  EXPECT_DOUBLE_EQ((*layers)[1].opacity, 0.4);
  // A group without a title is named by its place among the layers, here the third.
  EXPECT_EQ((*layers)[2].name, "Layer 3");
  EXPECT_FALSE((*layers)[2].visible);
  EXPECT_DOUBLE_EQ((*layers)[2].opacity, 0.25);
  const std::string defs = "<defs><linearGradient id=\"g\"/></defs>\n<style>rect{}</style>";
  // The piece is compared whole: root, definitions, then the group. The display:none is gone from
  // the style, so a hidden layer still renders its pixels and its state lives on in visible alone.
  EXPECT_EQ((*layers)[0].renderSVG, kRoot + "\n" + defs + "\n" +
                                        "<g class=\"layer\" style=\" fill:red\"><title>Sky &amp; sea</title>"
                                        "<rect id=\"r1\"/></g>\n</svg>");
  // The group's own opacity leaves the markup because the field already carries it; kept in both
  // places, it would be applied twice. The fill-opacity is part of the drawing and stays.
  EXPECT_NE((*layers)[1].renderSVG.find("<g class=\"layer\" style=\"fill-opacity:0.3\">"), std::string::npos);
  EXPECT_NE((*layers)[2].renderSVG.find("<svg:g xmlns:svg=\"http://www.w3.org/2000/svg\"><path/>"), std::string::npos);

  const auto objects = Splitter::objectPieces(svg);
  ASSERT_TRUE(objects);
  std::vector<std::string> names;
  for (const auto& o : *objects) names.push_back(o.name);
  // The number counts all objects, not just those without an id: the second and fourth have none
  // and become Object 2 and Object 4. Titles are not objects.
  EXPECT_EQ(names, (std::vector<std::string>{"r1", "Object 2", "c", "Object 4", "loose"}));
  // An object keeps its group's neutralized tag around it, so the inherited red fill still
  // applies; the group's title is left out.
  EXPECT_EQ((*objects)[0].renderSVG,
            kRoot + "\n" + defs + "\n<g class=\"layer\" style=\" fill:red\">\n<rect id=\"r1\"/>\n</g>\n</svg>");
  // An object outside any group gets no wrapper.
  EXPECT_EQ((*objects)[4].renderSVG, kRoot + "\n" + defs + "\n<rect id=\"loose\"/>\n</svg>");

  // The refusals in turn: no svg root, a root that is never closed, a drawing without groups, and
  // one with nothing to draw but a title.
  EXPECT_FALSE(Splitter::layerPieces("<g/>"));
  EXPECT_FALSE(Splitter::layerPieces(kRoot + "<g/>"));
  EXPECT_FALSE(Splitter::layerPieces(kRoot + "<rect/></svg>"));
  EXPECT_FALSE(Splitter::objectPieces(kRoot + "<title>t</title></svg>"));
}

TEST(LayerPieces, GroupAttributes) {
  struct Row {
    const char* group;
    bool hidden;
    double opacity;
  };
  // A number is read as far as it goes (0.5x gives 0.5), 7 is limited to 1, and text that is no
  // number counts as 1. With the attribute given twice, the double-quoted one, which is also the
  // last, answers.
  for (const Row& r : {Row{"<g display=\"none\">", true, 1}, Row{"<g style=\"display : none\">", true, 1},
                       Row{"<g style='opacity:0.5x'>", false, 0.5}, Row{"<g opacity=\"7\">", false, 1},
                       Row{"<g opacity='0.2' opacity=\"0.3\">", false, 0.3}, Row{"<g style=\"opacity:x\">", false, 1},
                       Row{"<g style=\"fill-opacity:0.2\">", false, 1}, Row{"<g>", false, 1}}) {
    SCOPED_TRACE(r.group);
    EXPECT_EQ(Splitter::isHidden(std::string(r.group) + "</g>"), r.hidden);
    EXPECT_DOUBLE_EQ(Splitter::groupOpacity(std::string(r.group) + "</g>"), r.opacity);
  }
  // The old attribute is removed and the new one added at the end of the tag, before the closing
  // slash, so the order of attributes can change.
  EXPECT_EQ(Splitter::settingAttribute("<g a=\"1\" b='2'/>", "a", "x"), "<g b='2' a=\"x\"/>");
  // An empty value removes the attribute instead of writing an empty one.
  EXPECT_EQ(Splitter::settingAttribute("<g style=\"x\">", "style", ""), "<g>");
  // Only the group's opening tag is changed. Its style held nothing but the opacity, so the whole
  // attribute goes, while the child keeps its own.
  EXPECT_EQ(Splitter::neutralizedGroup("<g opacity=\"0.5\" style=\"opacity:0.5\"><rect opacity=\"0.1\"/></g>"),
            "<g><rect opacity=\"0.1\"/></g>");
}

TEST(LayerBitmaps, Modes) {
  const std::string oneLayerThreeObjects =
      kRoot + "<g><rect id=\"a\" width=\"2\" height=\"2\"/><rect id=\"b\" x=\"2\" width=\"2\" height=\"2\"/>"
              "<rect id=\"c\" x=\"4\" width=\"2\" height=\"2\"/></g></svg>";
  const std::string oneLayerOneObject = kRoot + "<g><rect id=\"a\" width=\"2\" height=\"2\"/></g></svg>";
  const std::string twoLayers = kRoot + "<g><rect width=\"2\" height=\"2\"/></g><g><rect/></g><circle/></svg>";
  const std::string loose = kRoot + "<rect id=\"x\" width=\"2\" height=\"2\"/></svg>";
  struct Row {
    std::string svg;
    int mode;
    std::vector<std::string> names;
  };
  // Mode 2 chooses by content: several layers stay layers, a single layer with several objects is
  // split into them, a single layer with one object stays a layer, and a drawing without groups
  // becomes Background. Mode 1 takes objects, the loose circle included, mode 3 gives the layers,
  // and mode 0 flattens.
  const std::vector<Row> rows = {
      {oneLayerThreeObjects, 2, {"a", "b", "c"}},
      {oneLayerOneObject, 2, {"Layer 1"}},
      {twoLayers, 2, {"Layer 1", "Layer 2"}},
      {twoLayers, 1, {"Object 1", "Object 2", "Object 3"}},
      {twoLayers, 3, {"Layer 1", "Layer 2"}},
      {loose, 2, {"Background"}},
      {loose, 1, {"x"}},
      {loose, 0, {"Background"}},
      {kRoot + "</svg>", 2, {"Background"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.svg + " mode " + std::to_string(r.mode));
    const auto out = layerBitmaps(r.svg, r.mode, 72);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 6);
    EXPECT_EQ(out->height, 4);
    std::vector<std::string> names;
    for (const auto& b : out->bitmaps) {
      names.push_back(b.name);
      // Every bitmap covers the whole canvas, whatever the size of its shape: 6 * 4 pixels of 4
      // bytes.
      EXPECT_EQ(b.rgba.size(), 6u * 4 * 4);
    }
    EXPECT_EQ(names, r.names);
  }
  EXPECT_FALSE(layerBitmaps("<nothing/>", 2, 72));
  const auto flat = layerBitmaps(loose, 0, 72);
  // The composite holds three bytes a pixel. The first pixel lies in the rect, black by default,
  // and the last, at (5, 3), lies outside it.
  EXPECT_EQ(Bytes(flat->composite.begin(), flat->composite.begin() + 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(Bytes(flat->composite.end() - 3, flat->composite.end()), (Bytes{255, 255, 255})) << "white behind";
  // Each channel is c * a / 255 + (255 - a): for 100 at alpha 128 that is 50.2 + 127, rounded to
  // 177.
  EXPECT_EQ(compositeOverWhite({100, 200, 50, 128}, 1, 1), (Bytes{177, 227, 152}));
}

// Three layers (one hidden, one at opacity 0.4) and the guides layer: PSD and
// layered TIFF read back as the same three layers.
TEST(LayerBitmaps, DrawingThroughPsdAndTiffAndBack) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"urn:se\" width=\"40\" height=\"30\">"
      "<g class=\"layer\"><title>Paper</title><rect width=\"40\" height=\"30\" fill=\"#f0e0d0\"/></g>"
      "<g class=\"layer\" display=\"none\"><title>Notes</title><circle cx=\"10\" cy=\"10\" r=\"6\" fill=\"#00f\"/></g>"
      "<g class=\"layer\" style=\"opacity:0.4\"><title>Ink</title><path d=\"M2 2L38 28\" stroke=\"#c00\" "
      "stroke-width=\"3\"/></g>"
      "<g id=\"vxm_guides_layer\"><line x1=\"20\" y1=\"0\" x2=\"20\" y2=\"30\" stroke=\"#0ff\"/></g></svg>";
  // The guides sit in a top-level group just as the layers do, so they are removed before the
  // split; the count of three below relies on it.
  const std::string stripped = vxm_export::strip_guides_layer(svg);
  const auto bitmaps = layerBitmaps(stripped, 2, 72);
  ASSERT_TRUE(bitmaps);
  ASSERT_EQ(bitmaps->bitmaps.size(), 3u);
  const auto psd = psdFileData(bitmaps->width, bitmaps->height, bitmaps->bitmaps, bitmaps->composite);
  const auto tiff = layeredTIFFData(bitmaps->width, bitmaps->height, bitmaps->bitmaps, 72);
  ASSERT_TRUE(psd);
  ASSERT_TRUE(tiff);
  for (const auto& [file, type] : {std::pair{*psd, "psd"}, std::pair{*tiff, "tif"}}) {
    SCOPED_TRACE(type);
    const auto read = VXMLayeredImageParser::parseLayeredImage(file, type);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->layers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const VXMPSDLayerBitmap& want = bitmaps->bitmaps[i];
      const VXMImportedLayer& got = read->layers[i];
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.visible, want.visible);
      // A PSD keeps the opacity in one byte, in steps of 1/255; 0.4 becomes 102.
      EXPECT_NEAR(got.opacity, want.opacity, 1 / 255.0);
      ASSERT_TRUE(got.image);
      // The pixels must match exactly, alpha included, which shows that the opacity travels in its
      // own field and is not multiplied into them.
      EXPECT_EQ(got.image->rgba, want.rgba);
    }
    EXPECT_EQ(VXMLayeredImageParser::layeredSVG(read->width, read->height, read->layers).find("0ff"),
              std::string::npos);
  }
  // The guides never reach a layer: the column under the guide is the paper.
  EXPECT_EQ(Bytes(bitmaps->bitmaps[0].rgba.begin() + 20 * 4, bitmaps->bitmaps[0].rgba.begin() + 20 * 4 + 4),
            (Bytes{0xf0, 0xe0, 0xd0, 255}));
  EXPECT_FALSE(bitmaps->bitmaps[1].visible);
  EXPECT_NEAR(bitmaps->bitmaps[2].opacity, 0.4, 1e-9);

  // The skip returns from the test here, so the round trip above is checked even without the tool.
  if (!exporttest::have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
  pdftest::TempFile file(exporttest::as_string(*psd), ".psd");
  const std::string listing = exporttest::command_output({"identify", "-format", "%[label]|%w|%h\n", file.path()});
  EXPECT_NE(listing.find("Paper|40|30"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Notes|40|30"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Ink|40|30"), std::string::npos) << listing;
  for (int layer = 0; layer < 3; ++layer) {
    // ImageMagick's frame 0 is the composite; the layers follow, their alpha
    // multiplied by the layer's opacity.
    const exporttest::Rgba pixels = exporttest::magick_decode(*psd, ".psd", layer + 1);
    ASSERT_EQ(pixels.width, 40) << layer;
    const VXMPSDLayerBitmap& want = bitmaps->bitmaps[size_t(layer)];
    // Rounded to the byte that the file stores, so that the expected alpha starts from the same
    // value as ImageMagick's.
    const double opacity = std::round(want.opacity * 255) / 255;
    int worst = 0;
    for (size_t i = 0; i < want.rgba.size(); i += 4) {
      const int a = want.rgba[i + 3];
      // An opaque pixel of Ink is expected at alpha 255 * 0.4 = 102. Alpha is compared everywhere,
      // colour only where the layer is opaque. The largest difference is gathered so that each
      // layer makes one expectation instead of thousands.
      worst = std::max(worst, std::abs(pixels.bytes[i + 3] - int(std::round(a * opacity))));
      if (a == 255)
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(pixels.bytes[i + k]) - want.rgba[i + k]));
    }
    EXPECT_LE(worst, 1) << layer;
  }
}

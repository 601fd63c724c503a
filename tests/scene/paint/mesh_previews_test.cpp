// Mesh previews: the JSON keys, clip ids, transforms and image sizes of the
// fragments, the shapes left out, the PNG that decodes to the rasteriser's
// pixels, and bounded rasters for hostile boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "gfx/color.h"
#include "scene/core/base64.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/paint/mesh.h"
#include "scene/paint/mesh_gradient.h"
#include "scene/paint/mesh_previews.h"
#include "scene/paint/paint_server.h"

using namespace svgscene;
using nlohmann::json;

namespace {

const char* kMesh =
    "<meshgradient id=\"m\" x=\"0\" y=\"0\" gradientUnits=\"userSpaceOnUse\"><meshrow><meshpatch>"
    "<stop path=\"L 1 0\" stop-color=\"#f00\"/><stop path=\"L 1 1\" stop-color=\"#00f\"/>"
    "<stop path=\"L 0 1\" stop-color=\"#0f0\" stop-opacity=\"0.5\"/><stop path=\"L 0 0\" stop-color=\"#fff\"/>"
    "</meshpatch></meshrow></meshgradient>";

std::string mesh_previews_svg(const std::string& body) {
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"><defs>") + kMesh + "</defs>" + body + "</svg>";
}

// A callback that names the box it was given.
std::string box_uri(const Node&, const Rect& b) {
  return "u:" + std::to_string(int(b.xmin)) + "," + std::to_string(int(b.ymin)) + "," + std::to_string(int(b.xmax)) +
         "," + std::to_string(int(b.ymax));
}

json previews(const std::string& body, const MeshRenderCallback& render = box_uri) {
  Scene s(parse_svg(mesh_previews_svg(body)));
  const std::string text = mesh_previews_json(s, render);
  return json::parse(text);
}

}  // namespace

TEST(MeshPreviews, OneShapeAtTheTop) {
  Scene s(parse_svg(mesh_previews_svg("<rect id=\"r1\" width=\"10\" height=\"10\" fill=\"url(#m)\"/>")));
  EXPECT_EQ(mesh_previews_json(s, box_uri),
            "{\"r1\":\"<g data-vxm-mesh=\\\"1\\\" data-vxm-mesh-shape=\\\"r1\\\" pointer-events=\\\"none\\\" "
            "transform=\\\"matrix(1 0 0 1 0 0)\\\"><clipPath id=\\\"vxm_mesh_clip_0\\\" "
            "clipPathUnits=\\\"userSpaceOnUse\\\" data-vxm-mesh=\\\"1\\\"><use xlink:href=\\\"#r1\\\"/></clipPath>"
            "<image width=\\\"10\\\" height=\\\"10\\\" x=\\\"0\\\" y=\\\"0\\\" xlink:href=\\\"u:0,0,10,10\\\" "
            "data-vxm-mesh=\\\"1\\\" pointer-events=\\\"none\\\" clip-path=\\\"url(#vxm_mesh_clip_0)\\\"/></g>\"}");
  Scene none(parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect fill=\"url(#x)\"/></svg>"));
  EXPECT_EQ(mesh_previews_json(none, box_uri), "{}");
}

TEST(MeshPreviews, KeysClipIdsTransformsAndSizes) {
  const json j = previews(
      "<g transform=\"translate(5 0)\"><rect id=\"a\" width=\"10.5\" height=\"4\" fill=\"url(#m)\" "
      "transform=\"scale(2)\"/></g>"
      "<rect width=\"3\" height=\"3\" stroke=\"url(#m)\" fill=\"url(#other)\"/>"
      "<rect id=\"z\" width=\"3\" height=\"3\" fill=\"url(#m)\" transform=\"scale(0)\"/>"
      "<text id=\"t\" fill=\"url(#m)\">x</text>"
      "<rect id=\"q&quot;\" width=\"2\" height=\"2\" fill=\"url(#m)\"/>");
  ASSERT_EQ(j.size(), 4u);  // the text has no box
  const std::string a = j["a"];
  EXPECT_NE(a.find("transform=\"matrix(2 0 0 2 5 0)\""), std::string::npos) << a;
  EXPECT_NE(a.find("<use xlink:href=\"#a\" transform=\"matrix(0.5 0 0 0.5 0 0)\"/>"), std::string::npos);
  EXPECT_NE(a.find("width=\"11\" height=\"4\""), std::string::npos);
  EXPECT_NE(a.find("vxm_mesh_clip_0"), std::string::npos);
  // A shape without id gets one for the entry; the stroke's mesh serves.
  ASSERT_TRUE(j.contains("vxm_mesh_shape_1"));
  EXPECT_NE(std::string(j["vxm_mesh_shape_1"]).find("vxm_mesh_clip_1"), std::string::npos);
  // A singular transform: the identity for the use.
  EXPECT_NE(std::string(j["z"]).find("<use xlink:href=\"#z\" transform=\"matrix(1 0 0 1 0 0)\"/>"),
            std::string::npos);
  // The id is escaped inside the fragment.
  EXPECT_NE(std::string(j["q\""]).find("xlink:href=\"#q&quot;\""), std::string::npos);
  // A shape the callback has no image for gets no entry and no number.
  const json k = previews("<rect id=\"a\" width=\"2\" height=\"2\" fill=\"url(#m)\"/>"
                          "<rect id=\"b\" width=\"3\" height=\"3\" fill=\"url(#m)\"/>",
                          [](const Node&, const Rect& b) { return b.xmax < 3 ? std::string() : std::string("u"); });
  ASSERT_EQ(k.size(), 1u);
  EXPECT_NE(std::string(k["b"]).find("vxm_mesh_clip_0"), std::string::npos);
}

TEST(MeshPreviews, ThePngDecodesToTheRastersPixels) {
  Scene s(parse_svg(mesh_previews_svg("")));
  const Node* mesh = find_by_id(s.root(), "m");
  ASSERT_NE(mesh, nullptr);
  const Rect box{0, 0, 17, 9};
  const std::string uri = mesh_png_data_uri(*mesh, box);
  ASSERT_TRUE(uri.starts_with("data:image/png;base64,"));
  bool ok = false;
  const std::string png = base64_decode(std::string_view(uri).substr(22), ok);
  ASSERT_TRUE(ok);
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(rasterize_mesh(*mesh, box, rgba, w, h));
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  ASSERT_NE(codec, nullptr);
  ASSERT_EQ(codec->width(), w);
  ASSERT_EQ(codec->height(), h);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  ASSERT_EQ(codec->decode(px.data(), size_t(w) * 4), gfx::DecodeResult::Success);
  // Premultiplied values survive the encoder's round to straight alpha.
  int translucent = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    translucent += p[3] != 0 && p[3] != 255;
    ASSERT_EQ(px[i], gfx::premultiply(gfx::ColorSetARGB(p[3], p[0], p[1], p[2]))) << i;
  }
  EXPECT_GT(translucent, 0);
}

TEST(MeshPreviews, HostileBoxesAreBounded) {
  // The raster of any finite box stays within the cap, in doubles (a long
  // thin box must not overflow the pixel count).
  struct Row {
    const char* name;
    Rect box;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Row& r : {Row{"huge", {0, 0, 1e7, 1e7}}, {"long and thin", {0, 0, 1e12, 1}},
                       {"tall and thin", {0, 0, 0.5, 3e9}}, {"just above the cap", {0, 0, 5000, 4000}},
                       {"the largest doubles", {0, 0, 1e308, 1e308}}}) {
    SCOPED_TRACE(r.name);
    const double scale = mesh_raster_scale(r.box);
    ASSERT_GT(scale, 0);
    const double w = std::max(1.0, std::ceil((r.box.xmax - r.box.xmin) * scale));
    const double h = std::max(1.0, std::ceil((r.box.ymax - r.box.ymin) * scale));
    EXPECT_LE(w * h, double(kMaxMeshRasterPixels));
    EXPECT_GT(w * h, double(kMaxMeshRasterPixels) / 4);
  }
  EXPECT_EQ(mesh_raster_scale(Rect{0, 0, 100, 100}), 1);
  EXPECT_EQ(mesh_raster_scale(Rect{0, 0, inf, 10}), 0);
  EXPECT_EQ(mesh_raster_scale(Rect{-inf, 0, 10, 10}), 0);

  // A box above the cap is drawn at a lower resolution, whole.
  Scene s(parse_svg(mesh_previews_svg("")));
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(rasterize_mesh_bounded(*find_by_id(s.root(), "m"), Rect{0, 0, 40000, 50}, rgba, w, h));
  EXPECT_LE(int64_t(w) * h, kMaxMeshRasterPixels);
  EXPECT_GT(rgba[(size_t(w) * size_t(h) - 1) * 4 + 3], 0);  // the far corner is painted

  // Through the previews: the image keeps the box's size in user units; a
  // box whose size is not finite is skipped.
  Scene big(parse_svg(mesh_previews_svg("<rect id=\"b\" width=\"20000\" height=\"10000\" fill=\"url(#m)\"/>"
                          "<path id=\"p\" d=\"M-1e308 0 L1e308 0 L0 1 Z\" fill=\"url(#m)\"/>")));
  int rendered = 0;
  const json j = json::parse(mesh_previews_json(big, [&](const Node&, const Rect&) {
    ++rendered;
    return std::string("u");
  }));
  EXPECT_EQ(rendered, 1);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_NE(std::string(j["b"]).find("width=\"20000\" height=\"10000\""), std::string::npos);
}

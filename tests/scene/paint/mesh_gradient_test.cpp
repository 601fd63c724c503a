// Mesh gradients: the stored form, the corner palette and its seed, colour
// texts, reading back, recolouring both copies of a corner, and refusals.
#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/mesh.h"
#include "scene/paint/mesh_gradient.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

std::string mesh_gradient_svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

// The "path" of every stop, patch by patch.
std::vector<std::vector<std::string>> stop_paths(const Node& mesh) {
  std::vector<std::vector<std::string>> out;
  for (const Node& row : mesh.children)
    for (const Node& patch : row.children) {
      out.emplace_back();
      for (const Node& stop : patch.children) out.back().push_back(stop.attr("path"));
    }
  return out;
}

MeshSpec mesh_gradient_spec(int rows, int cols) {
  MeshSpec s;
  s.rows = rows;
  s.cols = cols;
  return s;
}

}  // namespace

TEST(MeshGradient, TwoByTwoStoredForm) {
  const Node mesh = build_mesh_element(mesh_gradient_spec(2, 2), Rect{0, 0, 100, 50});
  EXPECT_EQ(mesh.attr("x"), "0");
  EXPECT_EQ(mesh.attr("y"), "0");
  EXPECT_EQ(mesh.attr("gradientUnits"), "userSpaceOnUse");
  EXPECT_EQ(mesh.attr("type"), "bilinear");
  const std::vector<std::vector<std::string>> want = {{"L 50 0", "L 50 25", "L 0 25", "L 0 0"},
                                                       {"L 100 0", "L 100 25", "L 50 25"},
                                                       {"L 50 50", "L 0 50", "L 0 25"},
                                                       {"L 100 50", "L 50 50"}};
  EXPECT_EQ(stop_paths(mesh), want);
  // At most four decimals; opacity only when not 1.
  MeshSpec s = mesh_gradient_spec(1, 3);
  s.colors.assign(2, std::vector<MeshColor>(4, MeshColor{"#123456", 0.5}));
  const Node thirds = build_mesh_element(s, Rect{0, 0, 100, 10});
  EXPECT_EQ(serialize(thirds.children[0].children[0].children[0]),
            "<stop path=\"L 33.3333 0\" stop-color=\"#123456\" stop-opacity=\"0.5\"/>");
  EXPECT_EQ(build_mesh_element(mesh_gradient_spec(1, 1), Rect{0, 0, 1, 1}).children[0].children[0].children[0].find_attr(
                "stop-opacity"),
            nullptr);
}

TEST(MeshGradient, CornerPaletteAndSeed) {
  // The seed's palette, then the fixed one for no seed, a colour word and a
  // seed too short to read.
  MeshSpec s = mesh_gradient_spec(1, 1);
  s.seed = "#ff6633";
  MeshColorGrid g = mesh_corner_colors(s);
  EXPECT_EQ(g[0][0].color, "#ff9c7a");
  EXPECT_EQ(g[0][1].color, "#ff7547");
  EXPECT_EQ(g[1][0].color, "#e65c2e");
  EXPECT_EQ(g[1][1].color, "#a64221");
  for (const char* seed : {"", "#12", "#"}) {
    SCOPED_TRACE(seed);
    s.seed = seed;
    g = mesh_corner_colors(s);
    EXPECT_EQ(g[0][0].color, "#ff5252");
    EXPECT_EQ(g[0][1].color, "#ffd740");
    EXPECT_EQ(g[1][0].color, "#40c4ff");
    EXPECT_EQ(g[1][1].color, "#69f0ae");
  }
  // Rows and columns clamp to 1..20; a grid that misses a corner is no grid.
  EXPECT_EQ(mesh_corner_colors(mesh_gradient_spec(0, -3)).size(), 2u);
  EXPECT_EQ(mesh_corner_colors(mesh_gradient_spec(25, 1)).size(), 21u);
  s = mesh_gradient_spec(1, 1);
  s.colors = {{{"#010101", 1}, {"#020202", 1}}, {{"#030303", 1}}};
  EXPECT_EQ(mesh_corner_colors(s)[0][0].color, "#ff5252");
  s.colors[1].push_back({"", 0.25});
  s.seed = "#abc";
  g = mesh_corner_colors(s);
  EXPECT_EQ(g[0][1].color, "#020202");
  EXPECT_EQ(g[1][1].color, "#aabbcc");  // an empty colour takes the seed
  EXPECT_EQ(g[1][1].opacity, 0.25);
}

TEST(MeshGradient, ColourTexts) {
  struct Row {
    const char* in;
    const char* normalized;
  };
  for (const Row& r : {Row{"#AbC", "#aabbcc"}, {"#AABBCC", "#aabbcc"}, {"RGB( 300 , 0, 7 )", "#ff0007"},
                       {"rgba(10, 20, 30, 0.5)", "#0a141e"}, {" Tomato ", "Tomato"}, {"", "#000000"},
                       {"rgb(1,2)", "rgb(1,2)"}, {"#12", "#12"}, {"rgb(99999999999999999999999,0,0)", "#ff0000"}}) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(mesh_normalize_color(r.in), r.normalized);
  }
  // Reading never goes past the text: a short text reads what is there.
  EXPECT_EQ(mesh_parse_hex("#12"), (RGB{18, 0, 0}));
  EXPECT_EQ(mesh_parse_hex("#1234"), (RGB{0x12, 0x34, 0}));
  EXPECT_EQ(mesh_parse_hex("#fg0000"), (RGB{15, 0, 0}));
  EXPECT_FALSE(mesh_seed_readable("#12"));
  EXPECT_TRUE(mesh_seed_readable("#123"));
  EXPECT_EQ(mesh_hex_color(RGB{127.5, -3, 300}), "#8000ff");
}

TEST(MeshGradient, ApplyReadAndRefusals) {
  stest::Doc d(mesh_gradient_svg("<rect id='a' x='10' y='20' width='100' height='50' fill='#ff6633'/>"
                   "<rect id='b' width='5' height='5' fill='#12'/><g id='g'/><line id='flat' x2='9'/>"
                   "<rect id='w' width='5' height='5' fill='red'/>"));
  MeshApplyResult r;
  stest::expect_step(d.scene, "Fill Gradient", [&] {
    r = apply_mesh(d.scene, {d.nid("a"), 99999, d.nid("g")}, PaintTarget::Fill, mesh_gradient_spec(1, 1), "m1");
  });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(d.attr("a", "fill"), "url(#m1)");
  EXPECT_EQ(d.attr("g", "fill"), "url(#m1)");  // painted with the first shape's mesh
  EXPECT_EQ(d.scene.selection(), (std::vector<uint64_t>{d.nid("a"), d.nid("g")}));
  const MeshInfo info = get_mesh(d.scene, {d.nid("a")}, PaintTarget::Fill);
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.rows, 1);
  EXPECT_EQ(info.cols, 1);
  EXPECT_EQ(info.colors[0][0].color, "#ff9c7a");  // seeded by the fill
  EXPECT_EQ(info.colors[1][1].color, "#a64221");
  EXPECT_FALSE(get_mesh(d.scene, {d.nid("a")}, PaintTarget::Stroke).found);

  // A seed too short to read is no seed: the fixed palette, no exception.
  r = apply_mesh(d.scene, {d.nid("b")}, PaintTarget::Fill, mesh_gradient_spec(1, 1), "m2");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(get_mesh(d.scene, {d.nid("b")}, PaintTarget::Fill).colors[0][0].color, "#ff5252");

  // A colour word is no seed either.
  ASSERT_TRUE(apply_mesh(d.scene, {d.nid("w")}, PaintTarget::Fill, mesh_gradient_spec(1, 1), "m3").ok);
  EXPECT_EQ(get_mesh(d.scene, {d.nid("w")}, PaintTarget::Fill).colors[1][1].color, "#69f0ae");

  stest::expect_no_step(d.scene, [&] {
    EXPECT_EQ(apply_mesh(d.scene, {99999}, PaintTarget::Fill, mesh_gradient_spec(1, 1), "x").error, "empty selection");
    EXPECT_EQ(apply_mesh(d.scene, {d.nid("g"), d.nid("a")}, PaintTarget::Fill, mesh_gradient_spec(1, 1), "x").error, "no bbox");
    EXPECT_EQ(apply_mesh(d.scene, {d.nid("flat")}, PaintTarget::Fill, mesh_gradient_spec(1, 1), "x").error, "no bbox");
  });
}

TEST(MeshGradient, ReadingRuleDefaults) {
  stest::Doc d(mesh_gradient_svg("<defs><meshgradient id='m' type=''><meshrow><meshpatch><stop path='L 1 0'/>"
                   "<stop path='L 1 1' stop-color='#F00' stop-opacity='0.5x'/></meshpatch></meshrow></meshgradient>"
                   "</defs><rect id='r' width='1' height='1' fill='url(#m)'/>"));
  const MeshInfo info = get_mesh(d.scene, {d.nid("r")}, PaintTarget::Fill);
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.type, "bilinear");
  EXPECT_EQ(info.colors[0][0].color, "#000000");  // a stop without stop-color
  EXPECT_EQ(info.colors[0][1].color, "#ff0000");
  EXPECT_EQ(info.colors[0][1].opacity, 0.5);
  EXPECT_EQ(info.colors[1][1].color, "#808080");  // no stop carries it
}

TEST(MeshGradient, ACornerIsRecolouredInBothItsStops) {
  stest::Doc d(mesh_gradient_svg("<rect id='r' width='100' height='50'/>"));
  apply_mesh(d.scene, {d.nid("r")}, PaintTarget::Fill, mesh_gradient_spec(2, 2), "m");
  const Node& mesh = *d.el("m");
  // Corner (0, 1): the right side of patch (0, 0) and the top side of (0, 1);
  // corner (1, 1): the bottom of (0, 0) and the right of (1, 0).
  stest::expect_step(d.scene, "Mesh corner colour", [&] {
    EXPECT_TRUE(set_mesh_corner(d.scene, {d.nid("r")}, PaintTarget::Fill, 0, 1, "#ABC", 0.25));
  });
  const Node& p00 = mesh.children[0].children[0];
  const Node& p01 = mesh.children[0].children[1];
  EXPECT_EQ(p00.children[1].attr("stop-color"), "#aabbcc");
  EXPECT_EQ(p01.children[0].attr("stop-color"), "#aabbcc");
  EXPECT_EQ(p01.children[0].attr("stop-opacity"), "0.25");
  EXPECT_EQ(get_mesh(d.scene, {d.nid("r")}, PaintTarget::Fill).colors[0][1].color, "#aabbcc");

  set_mesh_corner(d.scene, {d.nid("r")}, PaintTarget::Fill, 1, 1, "#f00", 0.5);
  set_mesh_corner(d.scene, {d.nid("r")}, PaintTarget::Fill, 1, 1, "#ff0000", 1.7);
  int carriers = 0;
  walk_preorder(mesh, [&](const Node& n) {
    if (n.attr("stop-color") == "#ff0000") {
      ++carriers;
      EXPECT_FALSE(n.has_attr("stop-opacity"));  // 1.7 clamps to 1, which removes it
    }
    return Walk::Continue;
  });
  EXPECT_EQ(carriers, 2);
  // What the renderer reads agrees with what get_mesh reads.
  MeshGeometry g;
  ASSERT_TRUE(read_mesh_geometry(mesh, Rect{0, 0, 100, 50}, g));
  EXPECT_EQ(g.colors[1][1][0], 255);
  EXPECT_EQ(g.colors[0][1][2], 0xcc);

  stest::expect_no_step(d.scene, [&] {
    EXPECT_FALSE(set_mesh_corner(d.scene, {d.nid("r")}, PaintTarget::Fill, 3, 0, "#000", std::nullopt));
    EXPECT_FALSE(set_mesh_corner(d.scene, {d.nid("r")}, PaintTarget::Stroke, 0, 0, "#000", std::nullopt));
  });
}

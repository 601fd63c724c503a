// Masks, patterns and mesh paints: regions and units, luminance, recursion
// and its bounds, tiles and their content, and mesh rasters.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/paint/mesh.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/context.h"
#include "scene/render/test_util.h"

using namespace svgscene;

namespace {

std::string mask_pattern_mesh_doc(const std::string& body, int w = 100, int h = 100) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) + "\">" + body +
         "</svg>";
}

int mask_pattern_mesh_alpha(uint32_t p) { return int(p >> 24); }

}  // namespace

TEST(Masks, RegionsInBothUnits) {
  // Defaults in bounding-box units: -10% and 120% of the box; in user space,
  // of the viewport.
  auto bbox = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="m"><rect x="-50" y="-50" width="300" height="300" fill="white"/></mask>
      <rect x="0" y="0" width="100" height="50" fill="blue" mask="url(#m)"/>)svg", 200, 100),
                                200, 100);
  EXPECT_EQ(bbox.at(50, 25), 0xFF0000FFu);
  EXPECT_EQ(bbox.result.masksApplied, 1);
  // The region clips: an element outside it is hidden even where the mask is white.
  auto outside = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="30" height="100">
      <rect width="100" height="100" fill="white"/></mask>
      <rect x="0" y="0" width="100" height="100" fill="blue" mask="url(#m)"/>)svg"),
                                   100, 100);
  EXPECT_EQ(outside.at(20, 50), 0xFF0000FFu);
  EXPECT_EQ(outside.at(40, 50), 0u);
  // Content in bounding-box units: (0, 0)-(1, 1) covers the element's box exactly.
  auto content = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="m" maskContentUnits="objectBoundingBox"><rect width="1" height="1" fill="white"/></mask>
      <rect x="20" y="30" width="40" height="20" fill="blue" mask="url(#m)"/>)svg"),
                                   100, 100);
  EXPECT_EQ(content.at(21, 31), 0xFF0000FFu);
  EXPECT_EQ(content.at(59, 49), 0xFF0000FFu);
  // There a percentage is of the box: 50% is half of it, not half the
  // viewport (which would cover the box whole).
  auto percent = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="m" maskContentUnits="objectBoundingBox">
      <rect width="50%" height="100%" fill="white"/></mask>
      <rect x="20" y="30" width="40" height="20" fill="blue" mask="url(#m)"/>)svg"),
                                   100, 100);
  EXPECT_EQ(percent.at(30, 40), 0xFF0000FFu);
  EXPECT_EQ(percent.at(50, 40), 0u);
  // An element without a box in bounding-box units has a region without
  // area: nothing of it is kept (white content included), silently.
  auto flat = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="m"><rect width="100" height="100" fill="white"/></mask>
      <line x1="0" y1="50" x2="100" y2="50" stroke="blue" stroke-width="4" mask="url(#m)"/>)svg"),
                                100, 100);
  EXPECT_EQ(flat.at(50, 50), 0u);
  EXPECT_EQ(flat.result.unsupportedCount, 0);
}

TEST(Masks, LuminanceWeightedByCoverage) {
  struct Case {
    const char* fill;
    int alpha;
  } cases[] = {
      {"white", 255}, {"black", 0}, {"red", 54},  // 0.2126
      // Half-transparent white keeps half, as mid grey does.
      {"rgba(255,255,255,0.5)", 128}, {"#808080", 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    auto r = rtest::render_svg(mask_pattern_mesh_doc(std::string("<mask id='m'><rect width='100' height='100' fill='") + c.fill +
                                   "'/></mask><rect width='100' height='100' fill='blue' mask='url(#m)'/>"),
                               100, 100);
    EXPECT_NEAR(mask_pattern_mesh_alpha(r.at(50, 50)), c.alpha, 1);
  }
}

TEST(Masks, ContentInheritsFromTheMaskAndItsAncestors) {
  // The content's properties come from the mask element and the elements
  // around it, never from the element it masks: a fill, colour or opacity
  // set on a group around the mask reaches its content.
  struct Case {
    const char* around;  // a group around the mask
    const char* content;
    int alpha;
  } cases[] = {
      {R"(fill="white")", "", 255},
      {R"(color="white")", R"(fill="currentColor")", 255},
      {R"(style="fill: #808080")", "", 128},
      {R"(fill="white" fill-opacity="0.5")", "", 128},
      // Not from the masked element's group: unset, the fill is black.
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.around) + " / " + c.content);
    auto r = rtest::render_svg(
        mask_pattern_mesh_doc(std::string("<g ") + c.around + "><mask id='m'><rect width='100' height='100' " + c.content +
                              "/></mask></g><g fill='white'><rect width='100' height='100' mask='url(#m)'/></g>"),
        100, 100);
    EXPECT_NEAR(mask_pattern_mesh_alpha(r.at(50, 50)), c.alpha, 1);
  }
}

TEST(Masks, AlphaTypeAndMasksOnMasks) {
  // "mask-type" alpha (attribute or style declaration) keeps the element by
  // the content's alpha: half-transparent black keeps half (by luminance it
  // would keep nothing); luminance is the default. The property does not
  // inherit, but "inherit" takes the value of the mask's parent.
  struct Case {
    const char* maskAttrs;
    int alpha;
    const char* parentAttrs = nullptr;  // a group around the mask
  } cases[] = {
      {R"(mask-type="alpha")", 128},
      {R"(style="mask-type: alpha")", 128},
      {R"(mask-type="luminance")", 0},
      {"", 0},
      {R"(style="mask-type: inherit")", 128, R"(style="mask-type: alpha")"},
      {R"(mask-type="inherit")", 128, R"(mask-type="alpha")"},
      {"", 0, R"(mask-type="alpha")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maskAttrs) + " in " + (c.parentAttrs ? c.parentAttrs : "-"));
    std::string mask = std::string("<mask id='m' ") + c.maskAttrs +
                       "><rect width='100' height='100' fill='black' opacity='0.5'/></mask>";
    if (c.parentAttrs) mask = std::string("<g ") + c.parentAttrs + ">" + mask + "</g>";
    auto r = rtest::render_svg(mask_pattern_mesh_doc(mask + "<rect width='100' height='100' fill='blue' mask='url(#m)'/>"),
                               100, 100);
    EXPECT_NEAR(mask_pattern_mesh_alpha(r.at(50, 50)), c.alpha, 1);
  }
  // A mask on a mask element masks that mask's content: white content kept
  // only on the left half by the inner mask keeps the element there.
  auto nested = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="half" maskUnits="userSpaceOnUse" x="0" y="0" width="50" height="100">
      <rect width="100" height="100" fill="white"/></mask>
      <mask id="m" mask="url(#half)"><rect width="100" height="100" fill="white"/></mask>
      <rect width="100" height="100" fill="blue" mask="url(#m)"/>)svg"),
                                  100, 100);
  EXPECT_EQ(nested.at(25, 50), 0xFF0000FFu);
  EXPECT_EQ(nested.at(75, 50), 0u);
  EXPECT_EQ(nested.result.masksApplied, 2);
  // A mask that masks itself is cut there and still applies.
  auto self = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="m" mask="url(#m)"><rect width="100" height="100" fill="white"/></mask>
      <rect width="100" height="100" fill="blue" mask="url(#m)"/>)svg"),
                                100, 100);
  EXPECT_EQ(self.at(50, 50), 0xFF0000FFu);
  EXPECT_EQ(self.result.unsupported.at("mask-recursive"), 1);
}

// A use element's x and y translate the use element itself: the mask and
// clip path (in user space units) of a use of an element move with it, as
// its filter does, and so do those of a use of a nested svg or of a symbol
// that does not clip its content. A 40 unit square used at (40, 40) keeps
// the effect's 20..30 square moved to 60..70; unmoved, it would meet nothing
// of it. A clipping symbol's instance is placed inside the use's own space,
// where its effects stay.
TEST(Masks, AUsesXAndYMoveItsMaskAndClipPath) {
  const std::string defs =
      "<defs><rect id='r' width='40' height='40' fill='blue'/>"
      "<svg id='v' width='40' height='40'><rect width='40' height='40' fill='blue'/></svg></defs>"
      "<symbol id='open' overflow='visible'><rect width='40' height='40' fill='blue'/></symbol>"
      "<symbol id='shut'><rect width='40' height='40' fill='blue'/></symbol>"
      "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='100' height='100'>"
      "<rect x='20' y='20' width='10' height='10' fill='white'/></mask>"
      "<clipPath id='c'><rect x='20' y='20' width='10' height='10'/></clipPath>";
  for (const char* target : {"#r", "#v", "#open"})
    for (const char* effect : {"mask='url(#m)'", "clip-path='url(#c)'", "mask='url(#m)' opacity='0.5'"}) {
      SCOPED_TRACE(std::string(target) + " " + effect);
      auto r = rtest::render_svg(
          mask_pattern_mesh_doc(defs + "<use href='" + target + "' x='40' y='40' " + effect + "/>"), 100, 100);
      EXPECT_NE(mask_pattern_mesh_alpha(r.at(65, 65)), 0);  // the effect's square, moved with the use
      EXPECT_EQ(r.at(65, 65) & 0xFFFFFFu, mask_pattern_mesh_alpha(r.at(65, 65)) == 255 ? 0x0000FFu : 0x000080u);
      EXPECT_EQ(mask_pattern_mesh_alpha(r.at(45, 45)), 0);
      EXPECT_EQ(mask_pattern_mesh_alpha(r.at(25, 25)), 0);
    }
  // The clipping symbol: the effect's square stays at 20..30, where its
  // instance (40..80) does not reach, so nothing shows.
  auto shut = rtest::render_svg(mask_pattern_mesh_doc(defs + "<use href='#shut' x='40' y='40' mask='url(#m)'/>"), 100, 100);
  EXPECT_EQ(mask_pattern_mesh_alpha(shut.at(65, 65)), 0);
  EXPECT_EQ(mask_pattern_mesh_alpha(shut.at(25, 25)), 0);
}

TEST(Masks, UnresolvedRecursiveAndBounded) {
  auto wrong = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<g id="g"/><rect width="10" height="10" mask="url(#g)"/>)svg"), 100, 100);
  EXPECT_EQ(wrong.result.unsupported.at("mask-unresolved"), 1);
  EXPECT_EQ(wrong.at(5, 5), 0xFF000000u);
  // A mask whose content uses itself: reported for the inner use, the outer
  // mask still applies.
  auto self = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="50" height="100">
      <rect width="100" height="100" fill="white" mask="url(#m)"/></mask>
      <rect width="100" height="100" fill="blue" mask="url(#m)"/>)svg"),
                                100, 100);
  EXPECT_EQ(self.result.unsupported.at("mask-recursive"), 1);
  EXPECT_EQ(self.at(25, 50), 0xFF0000FFu);
  EXPECT_EQ(self.at(75, 50), 0u);
  // Masks inside masks: each level nests once, and the total is bounded.
  std::string nested;
  for (int i = 0; i < 12; ++i)
    nested += "<mask id='m" + std::to_string(i) + "'>" +
              (i + 1 < 12 ? "<rect width='100' height='100' fill='white' mask='url(#m" + std::to_string(i + 1) + ")'/>" +
                                "<rect width='100' height='100' fill='white' mask='url(#m" + std::to_string(i + 1) + ")'/>"
                          : std::string("<rect width='100' height='100' fill='white'/>")) +
              "</mask>";
  auto deep = rtest::render_svg(mask_pattern_mesh_doc(nested + "<rect width='100' height='100' fill='blue' mask='url(#m0)'/>"), 20, 20);
  EXPECT_EQ(deep.result.masksApplied, (1 << 12) - 1);
  EXPECT_EQ(deep.at(10, 10), 0xFF0000FFu);
}

TEST(Patterns, TileUnitsChainsAndTransforms) {
  auto draw = [](const std::string& defs, const char* attrs = "x='0' y='0' width='100' height='100'") {
    return rtest::render_svg(mask_pattern_mesh_doc(defs + "<rect " + attrs + " fill='url(#p)'/>"), 100, 100);
  };
  // A tile without size gives no shader: no fallback, nothing painted.
  auto none = draw("<pattern id='p' width='0' height='10'><rect width='5' height='5' fill='red'/></pattern>");
  EXPECT_EQ(none.at(2, 2), 0u);
  // The nearest element of the href chain wins; content from the first that has some.
  auto chain = draw(R"svg(<pattern id="b" patternUnits="userSpaceOnUse" width="10" height="10"><rect width="5" height="5" fill="red"/></pattern>
      <pattern id="p" href="#b" width="20"/>)svg");
  EXPECT_EQ(chain.at(2, 2), 0xFFFF0000u);
  EXPECT_EQ(chain.at(12, 2), 0u);   // the tile is 20 wide: empty from 5 to 20
  EXPECT_EQ(chain.at(22, 2), 0xFFFF0000u);
  EXPECT_EQ(chain.result.patternPaints, 1);
  // A chain of 20 of which only the last has content is cut at 16: nothing.
  std::string longChain = "<pattern id='q20' width='10' height='10' patternUnits='userSpaceOnUse'><rect width='5' height='5'/></pattern>";
  for (int i = 19; i >= 1; --i)
    longChain += "<pattern id='q" + std::to_string(i) + "' href='#q" + std::to_string(i + 1) + "'/>";
  longChain += "<pattern id='p' href='#q1'/>";
  EXPECT_EQ(draw(longChain).at(2, 2), 0u);
  // The tile's content starts at its origin: x moves the content with the tile.
  auto moved = draw(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" x="3" width="10" height="10"><rect width="4" height="4" fill="blue"/></pattern>)svg");
  EXPECT_EQ(moved.at(4, 1), 0xFF0000FFu);
  EXPECT_EQ(moved.at(1, 1), 0u);
  EXPECT_EQ(moved.at(14, 1), 0xFF0000FFu);
  // A viewBox of 10 x 10 in a 20 x 40 tile: scaled by 2, centred vertically (10 down).
  auto vb = draw(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="20" height="40" viewBox="0 0 10 10"><rect width="10" height="10" fill="green"/></pattern>)svg");
  EXPECT_EQ(vb.at(10, 5), 0u);
  EXPECT_EQ(vb.at(10, 15), 0xFF008000u);
  EXPECT_EQ(vb.at(10, 35), 0u);
  // The pattern transform rotates the tiling about the user-space origin.
  auto rot = draw(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="100" height="10" patternTransform="rotate(90)"><rect width="100" height="5" fill="navy"/></pattern>)svg");
  EXPECT_EQ(rot.at(3, 50), 0u);      // x in [0, 5) maps to the pattern's y in (-5, 0]: empty
  EXPECT_EQ(rot.at(7, 50), 0xFF000080u);
  // Content placed far from the view is still recorded (no culling inside tiles).
  auto far = draw(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" x="5000" y="5000" width="10" height="10"><rect width="10" height="10" fill="red"/></pattern>)svg");
  EXPECT_EQ(far.at(50, 50), 0xFFFF0000u);
}

TEST(Patterns, SelfReferenceAndFanOutAreBounded) {
  auto self = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<pattern id="p" patternUnits="userSpaceOnUse" width="10" height="10">
      <rect width="10" height="10" fill="url(#p)" stroke="green"/></pattern>
      <rect width="100" height="100" fill="url(#p)"/>)svg"),
                                100, 100);
  EXPECT_EQ(self.result.unsupported.at("pattern-recursive"), 1);
  EXPECT_GT(mask_pattern_mesh_alpha(self.at(0, 5)), 0);  // the outer pattern still draws its stroke
  // Each level paints its shape with the next pattern four times: 4^8
  // recordings without a bound; the draw stops at its budget and says so.
  std::string defs;
  for (int i = 0; i < 8; ++i) {
    defs += "<pattern id='p" + std::to_string(i) + "' patternUnits='userSpaceOnUse' width='10' height='10'>";
    for (int k = 0; k < 4; ++k)
      defs += "<rect width='5' height='5' fill='" + (i + 1 < 8 ? "url(#p" + std::to_string(i + 1) + ")" : std::string("red")) +
              "'/>";
    defs += "</pattern>";
  }
  auto fan = rtest::render_svg(mask_pattern_mesh_doc(defs + "<rect width='100' height='100' fill='url(#p0)'/>"), 50, 50);
  EXPECT_LE(fan.result.patternPaints, int(kMaxPatternTiles));
  EXPECT_EQ(fan.result.unsupported.count("pattern-limit"), 1u);
}

TEST(MeshPaints, GeometryRasterAndCache) {
  // A 1 x 1 mesh written over the box (10, 20, 110, 70).
  std::string mesh = R"svg(<meshgradient id="m" x="10" y="20" gradientUnits="userSpaceOnUse"><meshrow><meshpatch>
      <stop path="L 110 20" stop-color="#ff0000"/><stop path="L 110 70" stop-color="#00ff00"/>
      <stop path="L 10 70" stop-color="#0000ff"/><stop path="L 10 20" stop-color="#ffffff" stop-opacity="0.5"/>
      </meshpatch></meshrow></meshgradient>)svg";
  auto scene = rtest::make_scene("<svg>" + mesh + "</svg>");
  const Node& m = *find_by_id(scene->root(), "m");
  MeshGeometry g;
  ASSERT_TRUE(read_mesh_geometry(m, Rect{10, 20, 110, 70}, g));
  EXPECT_EQ(g.points[0][0].x, 0);
  EXPECT_EQ(g.points[3][3].x, 100);
  EXPECT_EQ(g.points[3][3].y, 50);
  EXPECT_NEAR(g.points[0][1].x, 100.0 / 3, 1e-9);
  EXPECT_EQ(g.colors[0][0][0], 255);   // red at the top-left
  EXPECT_EQ(g.colors[1][0][3], 128);   // the left side's stop: opacity 0.5, rounded half up
  // Read over another box, the mesh stretches to it.
  ASSERT_TRUE(read_mesh_geometry(m, Rect{0, 0, 200, 100}, g));
  EXPECT_EQ(g.points[3][3].x, 200);
  // A box of 10.2 x 3 gives an 11 x 3 raster; an empty box none.
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(rasterize_mesh(m, Rect{0, 0, 10.2, 3}, rgba, w, h));
  EXPECT_EQ(w, 11);
  EXPECT_EQ(h, 3);
  EXPECT_FALSE(rasterize_mesh(m, Rect{}, rgba, w, h));
  std::vector<CoonsPatch> patches;
  ASSERT_TRUE(mesh_coons_patches(m, Rect{10, 20, 110, 70}, patches));
  EXPECT_EQ(patches[0].points[6].x, 110);  // P33 back in user space
  // Drawn through the shape; moving the shape makes a new raster, drawing it
  // again unmoved reuses the one cached.
  auto drawing = rtest::make_scene(mask_pattern_mesh_doc(mesh + R"svg(<rect id="r" x="10" y="20" width="100" height="50" fill="url(#m)"/>)svg", 120, 80));
  SceneRenderer renderer(drawing.get());
  auto first = rtest::render(renderer, 120, 80);
  EXPECT_EQ(first.result.meshPaints, 1);
  EXPECT_GT(int((first.at(12, 22) >> 16) & 0xFF), 200);  // red near the top-left corner
  ASSERT_EQ(renderer.meshCache->size(), 1u);
  gfx::ImageRef cached = renderer.meshCache->begin()->second.image;
  rtest::render(renderer, 120, 80);
  EXPECT_EQ(renderer.meshCache->begin()->second.image, cached);
  // The GPU-style path draws the patches themselves.
  renderer.gpuMesh = true;
  auto patched = rtest::render(renderer, 120, 80);
  EXPECT_EQ(patched.result.meshPaints, 1);
  EXPECT_GT(int((patched.at(12, 22) >> 16) & 0xFF), 200);
  // A mesh that cannot be read is reported.
  auto broken = rtest::render_svg(mask_pattern_mesh_doc(R"svg(<meshgradient id="m"/><rect width="10" height="10" fill="url(#m)"/>)svg"), 20, 20);
  EXPECT_EQ(broken.result.unsupported.at("mesh"), 1);
}

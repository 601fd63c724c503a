// Compositing layers: effects declared in "style", layers bounded to what an
// element draws (nothing of it lost), and opacity folded into a single paint.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/context.h"
#include "tests/scene/render/test_util.h"

using namespace svgscene;
using rtest::render_svg;

namespace {

constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kClear = 0;

// A canvas that draws nothing and keeps the device area of every layer.
class LayerLog : public gfx::Canvas {
 public:
  explicit LayerLog(int w, int h) : gfx::Canvas(gfx::Rect::WH(w, h)) {}
  std::vector<gfx::Rect> layers;

 protected:
  void onSaveLayer(const gfx::SaveLayerRec&) override { layers.push_back(getDeviceClipBounds()); }
  void onDrawPaint(const gfx::Paint&) override {}
  void onDrawPath(const gfx::Path&, const gfx::Paint&) override {}
  void onDrawPatch(const gfx::Point[12], const gfx::Color[4], const gfx::Paint&) override {}
  void onDrawImageRect(const gfx::ImageRef&, const gfx::Rect&, const gfx::Rect&, gfx::SamplingOptions, const gfx::Paint*,
                       gfx::SrcRectConstraint) override {}
};

std::vector<gfx::Rect> layers_of(const std::string& svg, int w, int h) {
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  LayerLog log(w, h);
  r.draw(&log, Rect{});
  return log.layers;
}

// Every channel of every pixel of b is that of a times alpha, give or take one.
void expect_scaled(rtest::Raster& a, rtest::Raster& b, double alpha, int w, int h, const std::string& what) {
  int bad = 0, seen = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t pa = a.at(x, y), pb = b.at(x, y);
      if (pa) ++seen;
      for (int s = 0; s < 32; s += 8) {
        const double want = double((pa >> s) & 0xFF) * alpha;
        if (std::fabs(double((pb >> s) & 0xFF) - want) > 1.01) ++bad;
      }
    }
  EXPECT_GT(seen, 0) << what;
  EXPECT_EQ(bad, 0) << what;
}

}  // namespace

TEST(StyleEffects, FilterClipPathAndMaskDeclaredInStyleApply) {
  const std::string defs = R"x(<defs>
      <filter id="f" x="-1" y="-1" width="3" height="3"><feGaussianBlur stdDeviation="3"/></filter>
      <clipPath id="c"><rect width="10" height="20"/></clipPath>
      <mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="20" height="20"><rect width="10" height="20" fill="white"/></mask>
    </defs>)x";
  struct Case {
    const char* attrs;
    uint32_t at5, at15, at25;  // probes at (5, 10), (15, 10), (25, 10)
  };
  const Case cases[] = {
      {R"x(style="clip-path:url(#c)")x", kBlue, kClear, kClear},
      {R"x(style="opacity:1; mask: url(#m)")x", kBlue, kClear, kClear},
      // The declaration wins over the attribute of the same name.
      {R"x(clip-path="none" style="clip-path:url(#c)")x", kBlue, kClear, kClear},
      {R"x(clip-path="url(#c)" style="clip-path:none")x", kBlue, kBlue, kClear},
      {R"x(mask="url(#m)" style="mask:none")x", kBlue, kBlue, kClear},
  };
  for (const Case& c : cases) {
    auto res = render_svg("<svg>" + defs + R"x(<rect width="20" height="20" fill="blue" )x" + c.attrs + "/></svg>",
                          30, 20);
    EXPECT_EQ(res.at(5, 10), c.at5) << c.attrs;
    EXPECT_EQ(res.at(15, 10), c.at15) << c.attrs;
    EXPECT_EQ(res.at(25, 10), c.at25) << c.attrs;
  }
  // A blur declared in the style of a group and of a shape (as editors save
  // shadows) spreads beyond the square; written "none" in the style it does not.
  for (const char* el : {R"x(<g style="filter:url(#f)"><rect x="5" y="5" width="10" height="10" fill="blue"/></g>)x",
                         R"x(<rect x="5" y="5" width="10" height="10" fill="blue" style="fill:blue;filter:url(#f)"/>)x"}) {
    auto res = render_svg("<svg>" + defs + el + "</svg>", 30, 20);
    EXPECT_NE(res.at(17, 10) >> 24, 0u) << el;
    EXPECT_NE(res.at(10, 10), kBlue) << el;
  }
  auto none = render_svg("<svg>" + defs + R"x(<rect x="5" y="5" width="10" height="10" fill="blue" filter="url(#f)"
    style="filter:none"/></svg>)x", 30, 20);
  EXPECT_EQ(none.at(17, 10), kClear);
  EXPECT_EQ(none.at(10, 10), kBlue);
}

// What a translucent group, use or blended element draws is its opaque
// picture scaled by the opacity everywhere: the bounded layer loses nothing
// of miter tips, square caps, blurs, instanced symbols and nested viewports.
TEST(Layers, HoldEverythingTheElementDraws) {
  const std::string content = R"x(
    <defs>
      <filter id="blur" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="4"/></filter>
      <symbol id="sym" overflow="visible"><circle cx="0" cy="0" r="10" fill="teal"/></symbol>
      <clipPath id="half"><rect width="200" height="55"/></clipPath>
    </defs>
    <polyline points="10,10 40,14 10,18" fill="none" stroke="navy" stroke-width="6" stroke-miterlimit="10"/>
    <g stroke="maroon" stroke-width="8"><line x1="60" y1="10" x2="90" y2="10" stroke-linecap="square"/></g>
    <rect x="110" y="5" width="20" height="20" fill="orange" filter="url(#blur)"/>
    <g transform="translate(150 20) rotate(30)"><rect x="-10" y="-5" width="40" height="10" fill="purple" stroke="gold"
      stroke-width="3" opacity="0.7"/></g>
    <use href="#sym" x="20" y="50"/>
    <svg x="50" y="40" width="30" height="30" viewBox="0 0 10 10"><rect width="10" height="10" fill="olive"/></svg>
    <g clip-path="url(#half)"><circle cx="110" cy="55" r="12" fill="crimson"/></g>
    <rect x="150" y="45" width="30" height="20" fill="pink" stroke="black" stroke-width="2" style="mix-blend-mode:multiply"/>
    <image x="184" y="50" width="10" height="10" filter="url(#blur)" preserveAspectRatio="none"
      href="data:image/svg+xml;base64,PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHdpZHRoPSc0JyBoZWlnaHQ9JzQnPjxyZWN0IHdpZHRoPSc0JyBoZWlnaHQ9JzQnIGZpbGw9J2JsdWUnLz48L3N2Zz4="/>
  )x";
  const int w = 200, h = 80;
  auto opaque = render_svg("<svg><g>" + content + "</g></svg>", w, h);
  auto half = render_svg(R"x(<svg><g opacity="0.5">)x" + content + "</g></svg>", w, h);
  expect_scaled(opaque, half, 128.0 / 255, w, h, "group");
  // The same through a use of the group and a blend layer around it.
  auto viaUse = render_svg(R"x(<svg><defs><g id="all">)x" + content + R"x(</g></defs>
    <use href="#all" opacity="0.5"/></svg>)x", w, h);
  expect_scaled(opaque, viaUse, 128.0 / 255, w, h, "use");
  auto blended = render_svg(R"x(<svg><g style="mix-blend-mode:screen"><g opacity="0.5">)x" + content + "</g></g></svg>",
                            w, h);
  expect_scaled(opaque, blended, 128.0 / 255, w, h, "blend");
  // Filtered content whose box the bounds cannot take from shapes: a group
  // that holds only a picture (its filter region is the picture's, as the
  // group draws it), a use of a symbol with a filter of its own, a nested
  // viewport whose filter works in its own coordinates; and the square caps
  // of a dashed circle, which reach beyond its stroke.
  const std::string filters = R"x(<defs><filter id="blur" x="-50%" y="-50%" width="200%" height="200%">
      <feGaussianBlur stdDeviation="2"/></filter>
      <symbol id="sq" viewBox="0 0 4 4"><rect width="4" height="4" fill="green"/></symbol></defs>)x";
  for (const char* body : {R"x(<g filter="url(#blur)"><image x="10" y="10" width="20" height="20"
      preserveAspectRatio="none" href="data:image/svg+xml;base64,PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHdpZHRoPSc0JyBoZWlnaHQ9JzQnPjxyZWN0IHdpZHRoPSc0JyBoZWlnaHQ9JzQnIGZpbGw9J2JsdWUnLz48L3N2Zz4="/></g>)x",
                           R"x(<use href="#sq" x="10" y="10" width="20" height="20" filter="url(#blur)"/>)x",
                           R"x(<svg x="20" y="20" width="15" height="15" viewBox="0 0 4 4" filter="url(#blur)">
                             <rect width="4" height="4" fill="green"/></svg>)x",
                           R"x(<circle cx="20" cy="20" r="10" fill="none" stroke="navy" stroke-width="8"
                             stroke-dasharray="1 6" stroke-linecap="square"/>)x"}) {
    auto inOpaque = render_svg("<svg>" + filters + "<g>" + body + "</g></svg>", 40, 40);
    auto inHalf = render_svg("<svg>" + filters + R"x(<g opacity="0.5">)x" + body + "</g></svg>", 40, 40);
    expect_scaled(inOpaque, inHalf, 128.0 / 255, 40, 40, body);
  }
  // A group's opacity holds for what its own filter draws: the layer takes
  // the filter's region, not only the children's box.
  const std::string blurred = R"x(<defs><filter id="blur" x="-50%" y="-50%" width="200%" height="200%">
      <feGaussianBlur stdDeviation="3"/></filter></defs>)x";
  auto groupOpaque = render_svg("<svg>" + blurred + R"x(<g filter="url(#blur)"><rect x="10" y="10" width="20"
      height="20" fill="teal"/></g></svg>)x", 40, 40);
  auto groupHalf = render_svg("<svg>" + blurred + R"x(<g filter="url(#blur)" opacity="0.5"><rect x="10" y="10"
      width="20" height="20" fill="teal"/></g></svg>)x", 40, 40);
  expect_scaled(groupOpaque, groupHalf, 128.0 / 255, 40, 40, "filtered translucent group");
}

// A layer inside a clip path with anti-aliased edges (a translucent group, a
// mask, a blend layer) goes back through the clip: the edge fades once, as
// it does for the same shape drawn without a layer.
TEST(Layers, InsideAClipPathTheEdgeFadesOnce) {
  const std::string defs = R"x(<defs><clipPath id="c"><circle cx="20" cy="20" r="15.3"/></clipPath>
      <mask id="m"><rect width="40" height="40" fill="white"/></mask></defs>)x";
  const std::string shape = R"x(<rect width="40" height="40" fill="navy"/>)x";
  auto clipped = [&](const std::string& open, const std::string& close) {
    return render_svg("<svg>" + defs + R"x(<g clip-path="url(#c)">)x" + open + shape + close + "</g></svg>", 40, 40);
  };
  auto plain = clipped("", "");
  auto half = clipped(R"x(<g opacity="0.5">)x", "</g>");
  expect_scaled(plain, half, 128.0 / 255, 40, 40, "translucent group");
  auto masked = clipped(R"x(<g mask="url(#m)">)x", "</g>");
  expect_scaled(plain, masked, 1, 40, 40, "mask");
  auto blended = clipped(R"x(<g style="mix-blend-mode:multiply">)x", "</g>");
  expect_scaled(plain, blended, 1, 40, 40, "blend layer");
}

TEST(Layers, AreBoundedToWhatTheElementDraws) {
  // Squares with a fill and a stroke each take a layer of their own size
  // (stroke and anti-aliasing included), a group one of its children's.
  auto layers = layers_of(R"x(<svg width="1000" height="1000">
    <rect x="100" y="100" width="60" height="60" fill="red" stroke="blue" stroke-width="4" opacity="0.5"/>
    <g opacity="0.5" transform="translate(500 500)"><rect width="50" height="20" fill="red"/>
      <circle cx="100" cy="100" r="10" fill="blue"/></g>
    <rect x="800" y="800" width="10" height="10" fill="red" style="mix-blend-mode:multiply"/>
    </svg>)x", 1000, 1000);
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0], gfx::Rect::LTRB(98, 98, 162, 162));
  EXPECT_EQ(layers[1], gfx::Rect::LTRB(500, 500, 610, 610));
  EXPECT_EQ(layers[2], gfx::Rect::LTRB(800, 800, 810, 810));
  // What cannot be bounded keeps the whole surface: markers, a blend mode
  // that clears what lies outside the element.
  auto open = layers_of(R"x(<svg width="100" height="100">
    <marker id="m"><rect width="2" height="2"/></marker>
    <path d="M10 10 L20 10" stroke="red" fill="blue" marker-end="url(#m)" opacity="0.5"/>
    <rect width="10" height="10" fill="red" data-vxm-blend="src-in"/></svg>)x", 100, 100);
  ASSERT_EQ(open.size(), 2u);
  for (const gfx::Rect& r : open) EXPECT_EQ(r, gfx::Rect::LTRB(0, 0, 100, 100));
}

// A translucent group's layer and a clip in its box units read the own boxes
// of the children that the culling and earlier draws keep: each draw, culled
// or not, and each after an edit, takes the layers a fresh renderer measures.
TEST(Layers, BoxesKeptByEarlierDrawsAreThoseMeasuredAnew) {
  const std::string svg = R"x(<svg width="200" height="200">
    <defs><clipPath id="left" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath></defs>
    <g opacity="0.5"><rect id="a" x="10" y="10" width="30" height="20" fill="red" stroke="blue" stroke-width="4"/>
      <circle cx="80" cy="40" r="10" fill="red"/></g>
    <g clip-path="url(#left)" opacity="0.5"><path id="p" d="M100 100 L150 120 L120 160 z" fill="red"/>
      <rect x="160" y="100" width="20" height="20" fill="red"/></g>
    </svg>)x";
  const auto fresh = [](Scene& scene) {
    SceneRenderer r(&scene);
    LayerLog log(200, 200);
    r.draw(&log, Rect{});
    return log.layers;
  };
  auto scene = rtest::make_scene(svg);
  SceneRenderer r(scene.get());
  scene->add_observer(&r);
  const auto drawn = [&r](const Rect& world) {
    LayerLog log(200, 200);
    r.draw(&log, world);
    return log.layers;
  };
  const std::vector<gfx::Rect> before = fresh(*scene);
  ASSERT_EQ(before.size(), 2u);
  for (const Rect& world : {Rect{0, 0, 200, 200}, Rect{0, 0, 200, 200}, Rect{}}) EXPECT_EQ(drawn(world), before);
  const auto edit = [&scene](const char* id, const char* name, const char* value) {
    Transaction tx = scene->begin("Edit");
    tx.set_attr(find_by_id(scene->root(), id)->nid, name, std::string(value));
    scene->commit(tx);
  };
  edit("a", "width", "70");
  edit("p", "d", "M60 90 L150 120 L120 190 z");
  const std::vector<gfx::Rect> after = fresh(*scene);
  EXPECT_NE(after, before);
  for (const Rect& world : {Rect{0, 0, 200, 200}, Rect{}}) EXPECT_EQ(drawn(world), after);
}

TEST(Layers, OneFillOrStrokeTakesTheOpacityInItsPaint) {
  const char* shapes[] = {
      R"x(<rect x="2" y="2" width="12" height="12" fill="blue" opacity="0.5"/>)x",
      R"x(<path d="M2 2 L14 14 M2 14 L14 2" fill="none" stroke="blue" stroke-width="3" opacity="0.4"/>)x",
      R"x(<linearGradient id="g"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
          <rect x="2" y="2" width="12" height="12" fill="url(#g)" fill-opacity="0.8" style="opacity:0.5"/>)x",
  };
  for (const char* s : shapes) {
    auto folded = render_svg(std::string("<svg>") + s + "</svg>", 16, 16);
    EXPECT_EQ(folded.result.layersSaved, 0) << s;
    // The same shape inside a group that takes the layer instead.
    std::string grouped = s;
    std::string o = grouped.find("opacity=\"0.4\"") != std::string::npos ? "0.4" : "0.5";
    for (const char* attr : {"opacity=\"0.5\"", "opacity=\"0.4\"", "style=\"opacity:0.5\""})
      if (size_t p = grouped.find(attr); p != std::string::npos) grouped.erase(p, std::string(attr).size());
    auto layered = render_svg("<svg><g opacity=\"" + o + "\">" + grouped + "</g></svg>", 16, 16);
    EXPECT_EQ(layered.result.layersSaved, 1) << s;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        for (int sh = 0; sh < 32; sh += 8)
          EXPECT_NEAR(int((folded.at(x, y) >> sh) & 0xFF), int((layered.at(x, y) >> sh) & 0xFF), 1) << s;
  }
  // A fill and a stroke together overlap: that needs the layer.
  auto both = render_svg(R"x(<svg><rect x="2" y="2" width="12" height="12" fill="blue" stroke="red" opacity="0.5"/>
    </svg>)x", 16, 16);
  EXPECT_EQ(both.result.layersSaved, 1);
}

// The outlines of huge shapes drawn off the main thread: the coverage the
// rasteriser lays, and when the last outline drawn is laid (the shapes
// asked for, moved by a translation) and when not.
#include "canvas/core/huge_outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "gfx/surface.h"
#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"

namespace {

using svgscene::Mat3;

std::shared_ptr<const svgscene::Node> hugeOutlinesPath(const std::string& d) {
  auto n = std::make_shared<svgscene::Node>();
  n->kind = svgscene::NodeKind::Element;
  n->tag = svgscene::kTagPath;
  n->name = "path";
  n->nid = 7;
  n->put_attr("d", d);
  return n;
}

VXMHugeShape hugeOutlinesShape(const std::string& d, const Mat3& toDevice, uint32_t colour = 0xFF4F80FF) {
  VXMHugeShape s;
  s.nid = 7;
  s.colour = colour;
  s.toDevice = toDevice;
  s.element = hugeOutlinesPath(d);
  s.fingerprint = svgscene::text_fingerprint(d);
  return s;
}

uint32_t hugeOutlinesPixel(gfx::Surface& s, int x, int y) {
  return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s.pixels()) + size_t(y) * s.rowBytes() +
                                            size_t(x) * 4);
}

TEST(HugeOutlinesTest, CoverageFollowsTheLineAndBlendsCrossingsOnce) {
  // A horizontal line through the centres of row 5, one pixel wide: that row
  // covered, the rows beside it not; a second line over it changes nothing.
  const std::vector<std::vector<svgscene::Point>> one{{{2, 5.5}, {18, 5.5}}};
  const std::vector<uint8_t> a = VXMHugeOutlines::coverage(one, 20, 10, 1);
  for (int x = 4; x < 16; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(a[size_t(5 * 20 + x)], 255);
    EXPECT_EQ(a[size_t(4 * 20 + x)], 0);
    EXPECT_EQ(a[size_t(6 * 20 + x)], 0);
  }
  std::vector<std::vector<svgscene::Point>> twice = one;
  twice.push_back({{18, 5.5}, {2, 5.5}});
  EXPECT_EQ(VXMHugeOutlines::coverage(twice, 20, 10, 1), a);
  // Off the view, and points that are not numbers, lay nothing.
  const std::vector<std::vector<svgscene::Point>> off{{{-50, -50}, {-40, -60}}, {{NAN, 3}, {INFINITY, 4}}};
  const std::vector<uint8_t> none = VXMHugeOutlines::coverage(off, 20, 10, 1);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0), 200);
  // A million segments a tenth of a pixel long lay the line they make.
  std::vector<svgscene::Point> fine;
  for (int i = 0; i <= 160; ++i) fine.push_back({2 + i * 0.1, 5.5});
  EXPECT_EQ(VXMHugeOutlines::coverage({fine}, 20, 10, 1), a);
}

TEST(HugeOutlinesTest, LaysTheOutlineAskedForMovedByTranslationsOnly) {
  VXMHugeOutlines outlines;
  // Along the centres of row 20.
  const std::string d = "M 10 20.5 L 90 20.5";
  outlines.request({hugeOutlinesShape(d, Mat3())}, 100, 50, 1);
  outlines.waitCurrent();
  ASSERT_TRUE(outlines.current());
  auto surface = gfx::Surface::MakeRaster(100, 50);
  ASSERT_TRUE(outlines.lay(surface->getCanvas()));
  EXPECT_EQ(hugeOutlinesPixel(*surface, 50, 20) >> 24, 0xFFu);
  EXPECT_EQ(hugeOutlinesPixel(*surface, 50, 25), 0u);

  // The same asked again starts nothing; moved, it is drawn again there.
  EXPECT_TRUE(outlines.asked({hugeOutlinesShape(d, Mat3())}, 100, 50, 1));
  EXPECT_FALSE(outlines.asked({hugeOutlinesShape(d, Mat3::translate(0, 5))}, 100, 50, 1));
  outlines.request({hugeOutlinesShape(d, Mat3::translate(0, 5))}, 100, 50, 1);
  outlines.waitCurrent();
  auto moved = gfx::Surface::MakeRaster(100, 50);
  ASSERT_TRUE(outlines.lay(moved->getCanvas(), 0, 3));  // and laid further on by a drag's offset
  EXPECT_EQ(hugeOutlinesPixel(*moved, 50, 28) >> 24, 0xFFu);
  EXPECT_EQ(hugeOutlinesPixel(*moved, 50, 20), 0u);
  // Nothing asked for: nothing laid.
  outlines.request({}, 100, 50, 1);
  EXPECT_TRUE(outlines.current());
  EXPECT_FALSE(outlines.lay(surface->getCanvas()));
}

TEST(HugeOutlinesTest, AnOutlineStandsForShapesMovedByOneTranslation) {
  const std::string d = "M 10 20 L 90 20";
  const std::vector<VXMHugeShape> drawn{hugeOutlinesShape(d, Mat3::scale(2, 2)),
                                        hugeOutlinesShape(d, Mat3::translate(4, 0))};
  auto with = [&](VXMHugeShape a, VXMHugeShape b) { return std::vector<VXMHugeShape>{a, b}; };
  struct Case {
    const char* what;
    std::vector<VXMHugeShape> asked;
    bool stands;
    double dx, dy;
  };
  const Case cases[] = {
      {"as drawn", drawn, true, 0, 0},
      {"both moved alike", with(hugeOutlinesShape(d, Mat3::translate(3, 7) * Mat3::scale(2, 2)),
                                hugeOutlinesShape(d, Mat3::translate(7, 7))), true, 3, 7},
      {"moved apart", with(hugeOutlinesShape(d, Mat3::translate(3, 7) * Mat3::scale(2, 2)),
                           hugeOutlinesShape(d, Mat3::translate(4, 0))), false, 0, 0},
      {"scaled", with(hugeOutlinesShape(d, Mat3::scale(3, 3)), drawn[1]), false, 0, 0},
      {"its text edited", with(hugeOutlinesShape("M 10 20 L 80 20", Mat3::scale(2, 2)), drawn[1]), false, 0, 0},
      {"another colour", with(hugeOutlinesShape(d, Mat3::scale(2, 2), 0xFFE03B3B), drawn[1]), false, 0, 0},
      {"one of them", {drawn[0]}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double dx = -1, dy = -1;
    ASSERT_EQ(VXMHugeOutlines::offsetBetween(drawn, c.asked, &dx, &dy), c.stands);
    if (c.stands) {
      EXPECT_DOUBLE_EQ(dx, c.dx);
      EXPECT_DOUBLE_EQ(dy, c.dy);
    }
  }
}

// A shape asked for again after a move through its transform (or in
// another colour) keeps the copy of its element it had: only an element
// whose geometry may differ is copied again.
TEST(HugeOutlinesTest, AShapeThatKeptItsGeometryKeepsItsCopy) {
  VXMHugeOutlines outlines;
  const std::string d = "M 10 20 L 90 20";
  const VXMHugeShape first = hugeOutlinesShape(d, Mat3());
  EXPECT_NE(outlines.copyFor(*first.element, first.fingerprint), first.element);  // nothing asked yet
  outlines.request({first}, 100, 50, 1);
  auto element = [](std::string name, uint64_t nid, const char* attr, const std::string& text,
                    const char* transform = nullptr) {
    auto n = std::make_shared<svgscene::Node>();
    n->kind = svgscene::NodeKind::Element;
    n->tag = name == "path" ? svgscene::kTagPath : svgscene::kTagPolyline;
    n->name = std::move(name);
    n->nid = nid;
    n->put_attr(attr, text);
    if (transform) n->put_attr("transform", transform);
    return n;
  };
  struct Case {
    const char* what;
    std::shared_ptr<svgscene::Node> now;
    bool kept;
  };
  const Case cases[] = {
      {"moved by its transform", element("path", 7, "d", d, "translate(40,2)"), true},
      {"its text edited", element("path", 7, "d", "M 10 20 L 80 20"), false},
      {"another element of the same text", element("path", 8, "d", d), false},
      {"another tag over the same text", element("polyline", 7, "points", d), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<const svgscene::Node> copy =
        outlines.copyFor(*c.now, svgscene::text_fingerprint(svgscene::geometry_text(*c.now)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy == first.element, c.kept);
    if (!c.kept) {
      EXPECT_NE(copy.get(), c.now.get());  // a copy, not the element itself
      EXPECT_EQ(svgscene::geometry_text(*copy), svgscene::geometry_text(*c.now));
    }
  }
}

}  // namespace

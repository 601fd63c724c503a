// The selection cage's grips: row-major order on a tiny box, the rotate rings
// outside the corners, the centre grip, tolerances at both backing scales.
#include "canvas/core/cage_hit.h"

#include <gtest/gtest.h>

namespace {

TEST(CageHit, GripsRingsAndCentre) {
  const VXMCageBox big{100, 100, 300, 200};
  const VXMCageBox tiny{100, 100, 104, 104};  // every grip within 6.5 of every other
  struct Case {
    const char* what;
    VXMCageBox box;
    gfx::Point at;
    double bs;
    bool rings;
    VXMCageHitKind kind;
    const char* dir;
  } cases[] = {
      {"the n grip of a tiny box answers nw", tiny, {102, 100}, 1, true, VXMCageHitKind::Resize, "nw"},
      {"se of a tiny box is still nw", tiny, {104, 104}, 1, true, VXMCageHitKind::Resize, "nw"},
      {"n on a big box", big, {200, 106.5}, 1, true, VXMCageHitKind::Resize, "n"},
      {"just beyond the tolerance", big, {200, 106.6}, 1, true, VXMCageHitKind::None, ""},
      {"tolerance scales with the backing", big, {200, 113}, 2, true, VXMCageHitKind::Resize, "n"},
      {"e", big, {305, 150}, 1, true, VXMCageHitKind::Resize, "e"},
      {"ring outside se", big, {308, 208}, 1, true, VXMCageHitKind::Rotate, "se"},
      {"ring outside nw", big, {92, 95}, 1, true, VXMCageHitKind::Rotate, "nw"},
      {"no rings for several objects", big, {308, 208}, 1, false, VXMCageHitKind::None, ""},
      {"ring beyond 14 points", big, {311, 211}, 1, true, VXMCageHitKind::None, ""},
      {"ring only outside the box", big, {292, 192}, 1, true, VXMCageHitKind::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VXMCageHit h = vxmCageGripHit(c.box, c.at, c.bs, c.rings);
    EXPECT_EQ(h.kind, c.kind);
    EXPECT_EQ(h.dir, c.dir);
  }
  EXPECT_TRUE(vxmCageCentreHit(big, {205.5, 144.5}, 1));
  EXPECT_FALSE(vxmCageCentreHit(big, {205.6, 150}, 1));
  EXPECT_TRUE(vxmCageCentreHit(big, {210, 150}, 2));
}

TEST(CageHit, BoxIsMappedBoundedAndSinglePrecision) {
  VXMCageBox b;
  EXPECT_FALSE(vxmCageBoxPixels(svgscene::Rect{}, gfx::Matrix(), &b));
  // A half turn maps the corners backwards; the cage is still their bounds.
  const gfx::Matrix M = gfx::Matrix::Scale(-2, 2);
  ASSERT_TRUE(vxmCageBoxPixels({1, 2, 3, 4.1}, M, &b));
  EXPECT_EQ(b.left, -6);
  EXPECT_EQ(b.right, -2);
  EXPECT_EQ(b.top, 4);
  EXPECT_EQ(b.bottom, double(float(8.2)));
}

}  // namespace

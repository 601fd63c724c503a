// The scissor's pick: 9 points away is picked and 11 not, at any camera
// scale; the later of two equally near paths wins; definitions never; a lock
// keeps to its pieces; and culling by boxes gives the same answer as asking
// every candidate, on random paths and pointers.
#include "canvas/core/scissor_pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "scene/core/reader.h"
#include "scene/geometry/scissor.h"
#include "scene/structure/symbols.h"

namespace {

// Gathers the candidates of a drawing once and then asks vxm_scissor_pick about many pointers over
// that list. The pointer is given in world units, the tolerance in device pixels, and the camera
// links the two; the last argument lists the nids a lock allows. One test uses a fixed drawing
// with known answers, the other compares each pick with a plain loop over the candidates. This
// helper needs an id that is in the document.
uint64_t scissorPickNid(const svgscene::Document& doc, const char* id) {
  return svgscene::find_element_by_id(doc.root, id)->nid;
}

}  // namespace

TEST(ScissorPick, ToleranceOrderDefinitionsAndLock) {
  const svgscene::Document doc = svgscene::parse_svg(
      R"~(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">)~"
      R"~(<defs><path id="def" d="M 0 100 L 100 100"/></defs>)~"
      R"~(<symbol id="sym"><path id="insym" d="M 0 200 L 100 200"/></symbol><use href="#sym"/>)~"
      R"~(<path id="a" d="M 0 50 L 100 50"/><path id="b" d="M 0 50 L 100 50"/>)~"
      R"~(<rect id="r" x="200" y="0" width="50" height="50"/><line id="ln" x1="0" y1="300" x2="100" y2="300"/>)~"
      R"~(</svg>)~");
  const std::vector<VXMScissorCandidate> cands = vxm_scissor_candidates(doc.root, false);
  for (const VXMScissorCandidate& c : cands) {
    EXPECT_NE(c.nid, scissorPickNid(doc, "def"));
    EXPECT_NE(c.nid, scissorPickNid(doc, "insym"));
    EXPECT_NE(c.nid, scissorPickNid(doc, "ln")) << "lines only with the spine form";
  }
  // The spine form adds exactly one candidate, the line `ln`.
  EXPECT_EQ(vxm_scissor_candidates(doc.root, true).size(), cands.size() + 1);
  // Dividing by the scale keeps the pointer 9 or 11 device pixels away: at scale 0.5, 9 pixels are
  // 18 world units and 11 are 22.
  for (double scale : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(scale);
    const svgscene::Mat3 cam = svgscene::Mat3::scale(scale, scale);
    const double tol = 10;  // device pixels
    // The middle of the line is a sample (t = 18/36).
    const VXMScissorPick near = vxm_scissor_pick(cands, {50, 50 + 9 / scale}, cam, tol, {});
    ASSERT_TRUE(near.found);
    EXPECT_EQ(near.nid, scissorPickNid(doc, "b")) << "the later of two equally near";
    // The world point lies on the path, at (50, 50), not under the pointer.
    EXPECT_NEAR(near.world.x, 50, 1e-9);
    EXPECT_NEAR(near.world.y, 50, 1e-9);
    EXPECT_FALSE(vxm_scissor_pick(cands, {50, 50 + 11 / scale}, cam, tol, {}).found);
    // The pointer is right on `def`, while a and b are 50 units off, 25 pixels even at scale 0.5,
    // so only a definition could be found here.
    EXPECT_FALSE(vxm_scissor_pick(cands, {50, 100}, cam, tol, {}).found) << "definitions";
  }
  // Locked onto a: b is passed over; locked onto the rect: nothing near.
  EXPECT_EQ(vxm_scissor_pick(cands, {50, 52}, {}, 10, {scissorPickNid(doc, "a")}).nid, scissorPickNid(doc, "a"));
  // A lock never falls back to the paths outside it, though b is only 2 units away.
  EXPECT_FALSE(vxm_scissor_pick(cands, {50, 52}, {}, 10, {scissorPickNid(doc, "r")}).found);
  const VXMScissorPick onRect = vxm_scissor_pick(cands, {225, 2}, {}, 10, {});
  ASSERT_TRUE(onRect.found);
  EXPECT_EQ(onRect.nid, scissorPickNid(doc, "r"));
}

TEST(ScissorPick, BoxCullingKeepsTheAnswer) {
  // The fixed seed makes a failure repeatable with the same build.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 500);
  std::string body;
  for (int i = 0; i < 150; ++i) {
    const double x = u(rng), y = u(rng);
    char buf[200];
    // The compiler chooses the order in which these arguments draw from rng, so the curves may
    // differ between builds; the test compares two answers on one drawing and expects no
    // particular curve. The rotation gives the paths differing world matrices, so a box taken
    // without them would cull wrongly.
    std::snprintf(buf, sizeof buf, R"~(<path d="M %.1f %.1f C %.1f %.1f %.1f %.1f %.1f %.1f" transform="rotate(%d)"/>)~", x,
                  y, x + u(rng) / 10, y - u(rng) / 10, x + u(rng) / 8, y + u(rng) / 8, x + u(rng) / 5, y, i % 30);
    body += buf;
  }
  const svgscene::Document doc =
      svgscene::parse_svg(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="600">)~" + body + "</svg>");
  const std::vector<VXMScissorCandidate> cands = vxm_scissor_candidates(doc.root, false);
  ASSERT_EQ(cands.size(), 150u);
  // At scale 1.5 the tolerance of 12 pixels is 8 world units.
  const svgscene::Mat3 cam{1.5, 0, 0, 1.5, 10, -20};
  int found = 0;
  for (int i = 0; i < 400; ++i) {
    const svgscene::Point p{u(rng), u(rng)};
    const VXMScissorPick culled = vxm_scissor_pick(cands, p, cam, 12, {});
    // Every candidate asked, the later winning ties.
    VXMScissorPick all;
    // Starting at the tolerance, with <= below, accepts a path exactly 12 pixels away and lets a
    // later equal one replace an earlier.
    double best = 12;
    const svgscene::Point pd = cam.apply(p);
    for (const VXMScissorCandidate& c : cands) {
      // The nearest point is sought in the path's own coordinates, then carried through world to
      // device space, where distances are compared.
      const svgscene::Point l = c.inv.apply(p);
      const svgscene::PathPick pk = svgscene::nearest_path_point(c.d, l.x, l.y);
      if (!pk.found) continue;
      const svgscene::Point d = cam.apply(c.world.apply(pk.x, pk.y));
      const double dist = std::hypot(d.x - pd.x, d.y - pd.y);
      if (dist <= best) best = dist, all = {true, c.nid, pk.segment, pk.t, c.world.apply(pk.x, pk.y)};
    }
    ASSERT_EQ(culled.found, all.found) << i;
    // With nothing found on either side there is no segment or t to compare.
    if (!all.found) continue;
    ++found;
    EXPECT_EQ(culled.nid, all.nid);
    EXPECT_EQ(culled.segment, all.segment);
    // Exact equality: culling may skip candidates but must not change the arithmetic for the one
    // picked.
    EXPECT_EQ(culled.t, all.t);
  }
  // Without this, pointers that all miss would pass without comparing a single pick.
  EXPECT_GT(found, 20) << "the pointers should meet some paths";
}

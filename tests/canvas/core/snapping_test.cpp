// Smart guides and point snapping: the inclusive guide tolerance (4 world
// units at scale 2 snaps, 4.01 does not), ties kept by the earlier edge and
// candidate, the strict point limit, and which elements give snap points.
#include "canvas/core/snapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "scene/core/reader.h"
#include "scene/structure/symbols.h"

namespace {

TEST(Snapping, SmartGuideToleranceAndTies) {
  const svgscene::Rect box{0, 0, 10, 10};
  struct Case {
    const char* name;
    std::vector<double> xs;
    double dx;  // the drag offset before snapping
    bool hit;
    double guide, snappedDx;
  } cases[] = {
      {"4 units at scale 2", {96}, 100, true, 96, 96},
      {"4.01 units", {95.99}, 100, false, 0, 100},
      {"earlier candidate of a tie", {98, 102}, 100, true, 98, 98},
      {"left edge keeps a tie with the centre", {102, 107}, 100, true, 102, 102},
      {"a nearer centre replaces the edge", {103, 106}, 100, true, 106, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svgscene::Point d{c.dx, 0};
    const VXMSmartGuideHit h = vxm_sg_apply(box, c.xs, {}, 8.0 / 2, d);  // tolerance 8 px at scale 2
    EXPECT_EQ(h.hasX, c.hit);
    EXPECT_FALSE(h.hasY);
    if (c.hit) {
      EXPECT_DOUBLE_EQ(h.x, c.guide);
    }
    EXPECT_DOUBLE_EQ(d.x, c.snappedDx);
  }
  std::vector<double> xs, ys;
  vxm_sg_add_box({0, 10, 20, 50}, xs, ys);
  EXPECT_EQ(xs, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(ys, (std::vector<double>{10, 30, 50}));
}

TEST(Snapping, PointSnapIsStrictAndTakesTheNearest) {
  const std::vector<svgscene::Point> moving{{0, 0}, {10, 0}};
  svgscene::Point d{0, 0}, hit;
  // spTol 6 × scale 2 / camera 2 = 6 world units: exactly 6 does not snap.
  EXPECT_FALSE(vxm_sp_apply(moving, {{16, 0}}, 6, d, &hit));
  EXPECT_TRUE(vxm_sp_apply(moving, {{15.99, 0}, {-3, 0}, {13, 0}}, 6, d, &hit));
  EXPECT_EQ(hit.x, -3);  // 3 from the first point; (13, 0) is as near to the second, found later
  EXPECT_EQ(d.x, -3);
}

TEST(Snapping, SnapPointsOfShapesOutsideDefinitionsAndGuides) {
  const svgscene::Document doc = svgscene::parse_svg(
      R"~(<svg xmlns="http://www.w3.org/2000/svg"><g transform="translate(100 0)"><rect id="r" width="10" height="5"/></g>)~"
      R"~(<circle id="sel" cx="0" cy="0" r="2"/><path d="M0 0 C1 1 2 2 3 3 Q4 4 5 5 Z"/>)~"
      R"~(<defs><rect width="1" height="1"/></defs><mask><rect width="1" height="1"/></mask>)~"
      R"~(<line id="vxm_x" x1="1" y1="1" x2="2" y2="2"/><line data-vxm-guide="h" x1="0" y1="9" x2="9" y2="9"/>)~"
      R"~(<image x="7" y="7" width="1" height="1"/></svg>)~");
  std::vector<svgscene::Point> cand, sel;
  vxm_sp_collect(doc.root, {svgscene::find_element_by_id(doc.root, "sel")->nid}, cand, sel);
  ASSERT_EQ(cand.size(), 7u);  // four rect corners and three path ends
  EXPECT_EQ(cand[0].x, 100);
  EXPECT_EQ(cand[2].x, 110);
  EXPECT_EQ(cand[2].y, 5);
  EXPECT_EQ(cand[5].x, 3);
  EXPECT_EQ(cand[6].x, 5);
  ASSERT_EQ(sel.size(), 4u);  // the selected circle's extreme points
  EXPECT_EQ(sel[0].x, 2);
  EXPECT_EQ(sel[3].y, -2);
}

// Past the candidate limit the walk still gathers the selection's points, and
// a selection given in any order marks each of its elements.
TEST(Snapping, SnapPointsPastTheCandidateLimit) {
  std::string svg = R"~(<svg xmlns="http://www.w3.org/2000/svg">)~";
  const int count = int(kVXMSnapMaxCandidates / 4) + 50;  // four corners each
  for (int i = 0; i < count; ++i)
    svg += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i) + "\" width=\"1\" height=\"1\"/>";
  const svgscene::Document doc = svgscene::parse_svg(svg + "</svg>");
  const uint64_t first = svgscene::find_element_by_id(doc.root, "r0")->nid;
  const uint64_t last = svgscene::find_element_by_id(doc.root, "r" + std::to_string(count - 1))->nid;
  ASSERT_LT(first, last);
  std::vector<svgscene::Point> cand, sel;
  vxm_sp_collect(doc.root, {last, first}, cand, sel);
  ASSERT_EQ(cand.size(), kVXMSnapMaxCandidates);
  EXPECT_EQ(cand.front().x, 1);  // the first rect is selected: the second one leads
  EXPECT_EQ(cand.back().x, kVXMSnapMaxCandidates / 4);  // the last corner of rect 1000
  ASSERT_EQ(sel.size(), 8u);
  EXPECT_EQ(sel[0].x, 0);
  EXPECT_EQ(sel[4].x, count - 1);
}

// The sorted lookups give the plain scans' answers, bit for bit, on random
// drags: candidates on a coarse lattice (exact ties, distances exactly at
// the tolerance), near-ties a fraction of 1e-9 apart, repeats and non-finite
// values among them.
TEST(Snapping, IndexedLookupsMatchThePlainScans) {
  std::mt19937 rng(60);
  std::uniform_int_distribution<int> lattice(-80, 80), count(0, 60), pick(0, 9);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  auto value = [&]() -> double {
    switch (pick(rng)) {
      case 0: return lattice(rng) * 0.5 + 4e-10;
      case 1: return lattice(rng) * 0.5 - 3e-10;
      case 2: return pick(rng) < 2 ? nan : (pick(rng) < 5 ? inf : -inf);
      default: return lattice(rng) * 0.5;
    }
  };
  const double tols[] = {4, 0.5, 2.25, 0, 1e-12};
  int guideHits = 0, pointHits = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<double> xs(count(rng)), ys(count(rng));
    for (double& v : xs) v = value();
    for (double& v : ys) v = value();
    std::vector<svgscene::Point> cands(count(rng) * 2), moving(1 + count(rng) / 6);
    for (svgscene::Point& p : cands) p = {value(), value()};
    for (svgscene::Point& p : moving) p = {lattice(rng) * 0.5, lattice(rng) * 0.5};
    const double x0 = lattice(rng) * 0.5, y0 = lattice(rng) * 0.5;
    const svgscene::Rect box{x0, y0, x0 + pick(rng) * 1.5, y0 + pick(rng) * 0.5};
    const svgscene::Point delta{lattice(rng) * 0.25, lattice(rng) * 0.25};
    const double tol = tols[round % 5];
    SCOPED_TRACE(round);

    svgscene::Point plain = delta, fast = delta;
    const VXMSmartGuideHit a = vxm_sg_apply(box, xs, ys, tol, plain);
    const VXMSmartGuideHit b = vxm_sg_apply_indexed(box, xs, vxm_sg_index(xs), ys, vxm_sg_index(ys), tol, fast);
    ASSERT_EQ(a.hasX, b.hasX);
    ASSERT_EQ(a.hasY, b.hasY);
    if (a.hasX) {
      ASSERT_EQ(a.x, b.x);
    }
    if (a.hasY) {
      ASSERT_EQ(a.y, b.y);
    }
    ASSERT_EQ(plain.x, fast.x);
    ASSERT_EQ(plain.y, fast.y);
    guideHits += a.hasX + a.hasY;

    plain = fast = delta;
    svgscene::Point hitA{-1, -1}, hitB{-1, -1};
    const bool pa = vxm_sp_apply(moving, cands, tol, plain, &hitA);
    const bool pb = vxm_sp_apply_indexed(moving, cands, vxm_sp_index(cands), tol, fast, &hitB);
    ASSERT_EQ(pa, pb);
    ASSERT_EQ(hitA.x, hitB.x);
    ASSERT_EQ(hitA.y, hitB.y);
    ASSERT_EQ(plain.x, fast.x);
    ASSERT_EQ(plain.y, fast.y);
    pointHits += pa;
  }
  // The drags do snap, often.
  EXPECT_GT(guideHits, 1000);
  EXPECT_GT(pointHits, 300);

  // A non-finite drag or tolerance takes the plain scan's answer too.
  const std::vector<double> xs{1, 2};
  for (double tol : {inf, nan, 4.0}) {
    svgscene::Point plain{inf, 0}, fast{inf, 0};
    const VXMSmartGuideHit a = vxm_sg_apply({0, 0, 1, 1}, xs, xs, tol, plain);
    const VXMSmartGuideHit b = vxm_sg_apply_indexed({0, 0, 1, 1}, xs, vxm_sg_index(xs), xs, vxm_sg_index(xs), tol, fast);
    EXPECT_EQ(a.hasX, b.hasX);
    EXPECT_EQ(a.hasY, b.hasY);
    EXPECT_EQ(a.y, b.y);
  }
}

}  // namespace

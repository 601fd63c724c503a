// A rotate ring's drag: a quarter turn each way, Shift's 45° steps, folding
// at the point opposite the grabbed corner, and the rotate text.
#include "canvas/core/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

TEST(Rotate, AnglesAboutTheBoxCentre) {
  const svgscene::Rect box{0, 0, 100, 100};
  struct Case {
    const char* what;
    const char* dir;
    svgscene::Point to;
    bool shift;
    double want;
  } cases[] = {
      {"se at its own corner: no turn", "se", {100, 100}, false, 0},
      {"se onto sw: a quarter turn clockwise", "se", {0, 100}, false, 90},
      {"se onto ne: a quarter turn back", "se", {100, 0}, false, -90},
      {"nw onto ne", "nw", {100, 0}, false, 90},
      {"ne onto nw", "ne", {0, 0}, false, -90},
      {"sw onto nw", "sw", {0, 0}, false, 90},
      // Either side of the corner opposite the grabbed one: never beyond ±180.
      {"se beside nw, below it", "se", {0, 0.001}, false, 180},
      {"se beside nw, right of it", "se", {0.001, 0}, false, -180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(vxmRotateAngle(box, c.dir, c.to, c.shift), c.want, 0.1);
  }
  // The exact 45° steps with Shift: 52 → 45, 67.6 → 90.
  for (auto [deg, want] : {std::pair{52.0, 45.0}, std::pair{67.6, 90.0}, std::pair{-112.6, -135.0}}) {
    // The se corner sits at 135° from straight up (clockwise); turn it by deg.
    const double a = (135 + deg) * M_PI / 180;
    const svgscene::Point p{50 + 70 * std::sin(a), 50 - 70 * std::cos(a)};
    EXPECT_NEAR(vxmRotateAngle(box, "se", p, false), deg, 1e-9);
    EXPECT_EQ(vxmRotateAngle(box, "se", p, true), want);
  }
}

TEST(Rotate, RotateText) {
  EXPECT_EQ(vxmRotateText(30, 50, 20), "rotate(30 50 20)");
  EXPECT_EQ(vxmRotateText(-90, 12.5, -0.00004), "rotate(-90 12.5 -0)");
}

}  // namespace

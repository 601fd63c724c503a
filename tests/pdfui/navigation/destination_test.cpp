// Destination navigation's geometry as tables: the zoom a destination's mode
// asks for, the percentage sent (clamped, none when unchanged), the pan that
// brings its point or rectangle into place, and the view captured as a new
// bookmark's destination; then the links followed: go-to links visit their
// destination, and only http, https and mailto addresses reach the opener.
#include <gtest/gtest.h>

#include <QUrl>
#include <QVariantMap>

#include "app/controller/pdf_destination.h"
#include "app/controller/pdf_link_follow.h"
#include "navigation_test_util.h"

namespace {

using Dest = VXMBookmarkDest;
// Keeps the destination tables below readable, where most columns are empty.
constexpr std::nullopt_t none = std::nullopt;

// Zoom and pan are computed by separate functions and checked separately: a mode may ask for both,
// for one of them, or for neither. The pan is the view's place minus the target's, so a target to
// the right of and below the corner gives negative values.
TEST(DestinationNavigation, EachModeAsksForItsZoomAndItsPan) {
  // A page of 600 × 800 at (100, 1000); a view of 400 × 300 document units
  // at (50, 900), 1 point a unit.
  const VXMDestPageFrame page{100, 1000, 600, 800};
  const gfx::Rect view = gfx::Rect::XYWH(50, 900, 400, 300);
  const double s = 1;
  struct Case {
    const char* what;
    Dest dest;
    std::optional<double> target;
    std::optional<gfx::Point> pan;
  };
  const std::array<double, 4> rect{100, 200, 40, 60};
  // The XYZ point (72, 90) lies at (172, 1090) in the document and the view's corner at (50, 900),
  // hence a pan of (-122, -190). Fit takes min(400/600, 300/800) = 0.375. FitR takes min(400/40,
  // 300/60) = 5 and moves the rectangle's centre (220, 1230) to the view's (250, 1050), a pan of
  // (30, -180); its x and y of 1 play no part. Without a mode, the zoom of 3 is ignored too.
  const Case cases[] = {
      {"XYZ with a zoom", {0, "XYZ", 72.0, 90.0, 2.0, none}, 2.0, gfx::Point{50 - 172, 900 - 1090}},
      {"XYZ with zoom 0: the point only", {0, "XYZ", 72.0, 90.0, 0.0, none}, none, gfx::Point{-122, -190}},
      {"XYZ without zoom or point", {0, "XYZ", none, none, none, none}, none, none},
      {"Fit: the whole page", {0, "Fit", none, none, none, none}, 300.0 / 800, none},
      {"FitB as Fit", {0, "FitB", none, none, none, none}, 300.0 / 800, none},
      {"FitH with y: the width, the vertical place", {0, "FitH", none, 100.0, none, none}, 400.0 / 600,
       gfx::Point{0, 900 - 1100}},
      {"FitBH", {0, "FitBH", none, none, none, none}, 400.0 / 600, none},
      {"FitV with x: the height", {0, "FitV", 30.0, none, none, none}, 300.0 / 800, gfx::Point{50 - 130, 0}},
      {"FitBV", {0, "FitBV", none, none, none, none}, 300.0 / 800, none},
      {"FitR: the rectangle, its centre to the view's", {0, "FitR", 1.0, 1.0, none, rect}, 5.0,
       gfx::Point{250 - (100 + 100 + 20), 1050 - (1000 + 200 + 30)}},
      {"FitR without a rectangle", {0, "FitR", none, none, none, none}, none, none},
      {"FitR of zero width: neither", {0, "FitR", none, none, none, std::array<double, 4>{1, 2, 0, 5}}, none, none},
      {"no mode: the point only", {0, "", 0.0, 0.0, 3.0, none}, none, gfx::Point{-50, -100}},
      {"modes are case-sensitive", {0, "fit", none, none, none, none}, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> t = vxmDestinationTargetScale(c.dest, page, view, s);
    // Both must be present or both absent; this has to stop the test before a missing value is
    // dereferenced.
    ASSERT_EQ(t.has_value(), c.target.has_value());
    if (t) {
      EXPECT_NEAR(*t, *c.target, 1e-9);
    }
    const std::optional<gfx::Point> pan = vxmDestinationPan(c.dest, page, view, s);
    ASSERT_EQ(pan.has_value(), c.pan.has_value());
    if (pan) {
      EXPECT_NEAR(pan->x, c.pan->x, 1e-9);
      EXPECT_NEAR(pan->y, c.pan->y, 1e-9);
    }
  }
  // The pan is in view points: twice the distance at 200 %.
  const Dest xyz{0, "XYZ", 72.0, 90.0, none, none};
  // The scale passed in is the one the distance is converted with: 2 * (50 - 172) = -244 points.
  EXPECT_NEAR(vxmDestinationPan(xyz, page, view, 2)->x, 2 * (50 - 172), 1e-9);
}

TEST(DestinationNavigation, ThePercentageSentIsClampedAndOnlyWhenItChanges) {
  struct Case {
    std::optional<double> target;
    double s;
    std::optional<float> want;
  };
  // 0.005 would be 0.5 % and is raised to 1; 100 would be 10000 % and is lowered to 6400. A change
  // from 100 to 100.005 % is too small to send, one to 100.02 % is sent. Zero, negative, infinite
  // and missing targets send nothing, and neither does a target of 2 when the scale is already 2.
  const Case cases[] = {
      {0.005, 1, 1.0f},   {100.0, 1, 6400.0f}, {1.5, 1, 150.0f},     {1.00005, 1, none},
      {1.0002, 1, 100.02f}, {0.0, 1, none},     {-2.0, 1, none},      {none, 1, none},
      {std::numeric_limits<double>::infinity(), 1, none},             {2.0, 2, none},
  };
  for (const Case& c : cases) {
    const std::optional<float> got = vxmDestinationZoomPercent(c.target, c.s);
    // A missing target is printed as -1 in the failure message.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.target.value_or(-1) << " at " << c.s;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.want);
    }
  }
  // Half a point: not sent on both axes under it; 0.6 on one axis is.
  const VXMDestPageFrame page{0, 0, 600, 800};
  const gfx::Rect view = gfx::Rect::XYWH(10, 10, 100, 100);
  // The view starts at 10, so a point at 9.6 asks for 0.4 on both axes and gives no pan at all,
  // while 9.4 asks for 0.6 on x and gives a pan whose y is 0.
  EXPECT_FALSE(vxmDestinationPan({0, "XYZ", 9.6, 9.6, none, none}, page, view, 1));
  const std::optional<gfx::Point> small = vxmDestinationPan({0, "XYZ", 9.4, 10.0, none, none}, page, view, 1);
  ASSERT_TRUE(small);
  EXPECT_NEAR(small->x, 0.6, 1e-9);
  EXPECT_EQ(small->y, 0);
}

TEST(DestinationNavigation, TheCapturedViewIsThePagePointAtTheTopLeftClampedIntoThePage) {
  const VXMDestPageFrame page{100, 1000, 600, 800};
  struct Case {
    const char* what;
    gfx::Rect view;
    double x, y;
  };
  // The page's origin is taken off the view's corner and the result held within 0 to 600 and 0 to
  // 800: (150, 1200) gives (50, 200), (20, 900) gives (-80, -100) and so (0, 0), (900, 2000) gives
  // (800, 1000) and so (600, 800).
  const Case cases[] = {
      {"inside", gfx::Rect::XYWH(150, 1200, 100, 100), 50, 200},
      {"left of and above the page", gfx::Rect::XYWH(20, 900, 100, 100), 0, 0},
      {"beyond the right and bottom edges", gfx::Rect::XYWH(900, 2000, 100, 100), 600, 800},
  };
  for (const Case& c : cases) {
    const std::optional<VXMCapturedView> v = vxmCapturedView(3, page, c.view, 1.5);
    ASSERT_TRUE(v) << c.what;
    EXPECT_EQ(*v, (VXMCapturedView{3, c.x, c.y, 1.5})) << c.what;
  }
  // A corner that is not a number yields no captured view, so it cannot end up in a bookmark's
  // destination.
  EXPECT_FALSE(vxmCapturedView(0, page, gfx::Rect::XYWH(std::nan(""), 0, 1, 1), 1));
}

// ---- links ------------------------------------------------------------------------------------

QVariantMap dest_link(const char* action, const QVariantMap& extra) {
  // The summary, such as "link web", ends the log lines counted below, which is how they are
  // matched to the kind of link. Entries in extra replace these two if the keys are the same.
  QVariantMap link{{"action", action}, {"summary", QString("link ") + action}};
  for (auto it = extra.begin(); it != extra.end(); ++it) link[it.key()] = it.value();
  return link;
}

TEST(DestinationNavigation, LinksGoToTheirPageAndOnlyWebAndMailAddressesOpen) {
  navtest::ModelDoc d(navtest::outlinePdf());
  std::vector<std::string> opened;
  const std::function<bool(const QUrl&)> kept = vxmPdfLinkOpener();
  // The opener is shared by the whole process and this one refers to the local vector, so it must
  // be put back before the test ends. The checks up to that point are EXPECTs, so a failed one
  // does not skip the restore.
  vxmPdfLinkOpener() = [&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  };
  // Log lines are counted from this mark on, so those of earlier tests do not disturb the numbers.
  const size_t mark = ctltest::logMark();
  struct Web {
    const char* uri;
    bool opens;
  };
  // The scheme is compared without regard to case, as HTTPS shows. An allowed scheme is not
  // enough: the last address is http but has a space in its host and is refused.
  const Web webs[] = {
      {"http://example.org/a", true}, {"HTTPS://example.org/b", true}, {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},  {"javascript:alert(1)", false},  {"smb://host/share", false},
      {"vxm-helper://run", false},    {"../other.pdf", false},         {"", false},
      {"http://exa mple.org", false},
  };
  int refused = 0;
  for (const Web& w : webs) {
    // The difference is taken for each link, so one that opens wrongly is reported under its own
    // address.
    const size_t before = opened.size();
    vxmFollowPdfLink(d.ctl(), dest_link("web", {{"uri", w.uri}}));
    EXPECT_EQ(opened.size() - before, w.opens ? 1u : 0u) << w.uri;
    refused += w.opens ? 0 : 1;
  }
  EXPECT_EQ(ctltest::logLinesWith("Link: a web link carried no usable URL \u2014 link web", mark), refused);
  // A link with no address at all is logged the same way as one with a refused address.
  vxmFollowPdfLink(d.ctl(), dest_link("web", {}));
  EXPECT_EQ(ctltest::logLinesWith("Link: a web link carried no usable URL \u2014 link web", mark), refused + 1);

  // Go-to links: a page of 0 or more goes there through the engine.
  vxmFollowPdfLink(d.ctl(), dest_link("goto", {{"destPage", 3}, {"mode", "XYZ"}, {"x", 10.0}, {"zoom", 2}}));
  // A negative number, a string, a fraction and an empty value do not count as pages. They are
  // turned away before the engine is asked, so they are missing from its moves and add four log
  // lines.
  for (const QVariant& bad : {QVariant(-1), QVariant("2"), QVariant(1.5), QVariant()})
    vxmFollowPdfLink(d.ctl(), dest_link("goto", {{"destPage", bad}}));
  vxmFollowPdfLink(d.ctl(), dest_link("goto", {{"destPage", 9}}));
  navtest::waitUntil([] { return true; });
  // Page 9 is passed on to the engine, which records the request but does not handle it, so the
  // current page stays 3 and one line is logged.
  EXPECT_EQ(d.engine->moves, (std::vector<int64_t>{3, 9}));
  EXPECT_EQ(d.engine->current, 3);
  EXPECT_EQ(ctltest::logLinesWith("Link: nothing to follow \u2014 link goto", mark), 4);
  EXPECT_EQ(ctltest::logLinesWith("Link: the engine did not handle goto page 9", mark), 1);
  vxmFollowPdfLink(d.ctl(), dest_link("other", {}));
  EXPECT_EQ(ctltest::logLinesWith("Link: nothing to follow \u2014 link other", mark), 1);
  vxmPdfLinkOpener() = kept;

  // A drawing's engine moves no page.
  ctltest::Fixture drawing;
  // The last argument is the prefix of the log line, which tells this caller's messages from those
  // starting with "Link: ".
  vxmGoToDestination(*drawing.ctl, {2, "Fit", none, none, none, none}, "Bookmarks: ");
  navtest::waitUntil([] { return true; });
  EXPECT_EQ(ctltest::logLinesWith("Bookmarks: the engine did not handle goto page 2", mark), 1);
}

}  // namespace

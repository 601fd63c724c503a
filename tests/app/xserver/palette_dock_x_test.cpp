// The real vxm at first launch under a window manager (walk_harness.sh with
// VXM_X_WM=1; one run at 1366 x 768 and one at 1920 x 1080, VXM_X_SCREEN):
// the palettes of the first launch's workspace never lie over the work (a
// drawing's page; a PDF's page and its pages sidebar; the organise grid's
// page), and each stands wholly on the screen. The work is found on the
// screen by the page's colour: one box per run of columns that show it, each
// whole (the page's own proportions), so a palette over an edge of a page is
// seen as well as one over its middle. Closed, the palettes of a dock strip
// give the canvas its room back. The cases skip elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "platform/platform_test_util.h"
#include "tests/app/xserver/a11y_bus.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;
using vxm_process::waitUntil;

// The boxes of the page colour, one per run of screen columns that show it.
std::vector<QRect> dockx_page_boxes(const QImage& img) {
  std::vector<QRect> boxes;
  std::vector<int> top(img.width(), -1), bottom(img.width(), -1);
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if ((row[x] | 0xFF000000u) != vxm_process::kPageColour) continue;
      if (top[x] < 0) top[x] = y;
      bottom[x] = y;
    }
  }
  for (int x = 0; x < img.width(); ++x) {
    if (top[x] < 0) continue;
    QRect box(x, top[x], 1, bottom[x] - top[x] + 1);
    for (; x + 1 < img.width() && top[x + 1] >= 0; ++x) box |= QRect(x + 1, top[x + 1], 1, bottom[x + 1] - top[x + 1] + 1);
    // A stray pixel of the colour (a swatch, an icon) is no page.
    if (box.width() > 24 && box.height() > 24) boxes.push_back(box);
  }
  return boxes;
}

struct DockxWindow {
  std::string name;
  QRect frame;
};

// The visible palette windows ("<name> — vxm"; the document windows carry "@ <zoom>").
std::vector<DockxWindow> dockx_palettes(const Vxm& vxm) {
  std::vector<DockxWindow> out;
  for (const std::string& id : vxm_process::visibleWindows(vxm, ".")) {
    std::string name = vxm.run({"xdotool", "getwindowname", id}).out;
    name = name.substr(0, name.find('\n'));
    const std::string suffix = " \u2014 vxm";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        name.find(" @ ") != std::string::npos)
      continue;
    out.push_back({name, vxm_process::windowFrame(vxm, id)});
  }
  return out;
}

// What holds when the palettes keep the work clear: `pages` boxes of the
// page colour, each of the page's proportions (width over height, within 4%
// and 2 pixels), none shared with a palette, and every palette of `names`
// shown wholly on the screen. Empty when it holds, else what does not.
std::string dockx_problem(const Vxm& vxm, size_t pages, double aspect, const std::vector<std::string>& names) {
  const QImage grab = vxm_process::grabScreen();
  const QRect screen = grab.rect();
  const std::vector<QRect> boxes = dockx_page_boxes(grab);
  const std::vector<DockxWindow> palettes = dockx_palettes(vxm);
  std::ostringstream problem;
  if (boxes.size() != pages) problem << boxes.size() << " page boxes on the screen, not " << pages << "; ";
  for (const QRect& b : boxes) {
    const double shown = double(b.width()) / b.height();
    const double slack = 0.04 + 2.0 / std::min(b.width(), b.height());
    if (std::abs(shown / aspect - 1) > slack)
      problem << "a page shows " << b.width() << " x " << b.height() << " (part of it covered); ";
  }
  for (const std::string& name : names) {
    const auto it = std::find_if(palettes.begin(), palettes.end(),
                                 [&](const DockxWindow& p) { return p.name.rfind(name + " ", 0) == 0; });
    if (it == palettes.end()) {
      problem << name << " does not show; ";
      continue;
    }
    if (!screen.contains(it->frame))
      problem << name << " at " << it->frame.x() << "," << it->frame.y() << " " << it->frame.width() << "x"
              << it->frame.height() << " leaves the screen; ";
  }
  for (const DockxWindow& p : palettes)
    for (const QRect& b : boxes)
      if (p.frame.intersects(b))
        problem << p.name << " at " << p.frame.x() << "," << p.frame.y() << " " << p.frame.width() << "x"
                << p.frame.height() << " covers the page at " << b.x() << "," << b.y() << " " << b.width() << "x"
                << b.height() << "; ";
  return problem.str();
}

// The first object below `from` named `name` that shows on the screen (the
// Layout menu's item of the same name does not while the menu is closed).
std::optional<vxm_a11y::WalkRef> dockx_showing(vxm_a11y::WalkA11y& a11y, const vxm_a11y::WalkRef& from,
                                               const QString& name, int depth = 14) {
  constexpr int kShowing = 25;
  for (const vxm_a11y::WalkRef& c : a11y.children(from)) {
    if (!a11y.state(c, kShowing)) continue;
    if (a11y.name(c) == name && !a11y.extents(c).isEmpty()) return c;
    if (depth > 1)
      if (std::optional<vxm_a11y::WalkRef> deeper = dockx_showing(a11y, c, name, depth - 1)) return deeper;
  }
  return std::nullopt;
}

class PaletteDockX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("VXM_X_WM") || !std::getenv("VXM_WALK_HARNESS"))
      GTEST_SKIP() << "runs under a window manager in the X server harness (app_palettes_dock_*_under_xvfb)";
  }
  // The first launch's palettes: the toolbox, Swatches and Layers.
  const std::vector<std::string> first_launch_{"Tools", "Swatches", "Layers"};
};

TEST_F(PaletteDockX, TheFirstLaunchsPalettesLeaveADrawingsPageClear) {
  test::TempFolder dir;
  const fs::path svg = dir.path() / "poster.svg";
  // A landscape page as wide as most screens leave room for: the canvas narrows beside the palettes.
  test::spit(svg,
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"640\" viewBox=\"0 0 1000 640\">"
             "<rect width=\"1000\" height=\"640\" fill=\"#FFE0A0\"/></svg>");
  Vxm vxm(dir.path(), {svg.string()}, Vxm::Runtime::variable,
          {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
           "DBUS_SESSION_BUS_ADDRESS=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))},
          Vxm::Workspace::firstLaunch);
  ASSERT_FALSE(vxm.windowId("poster.svg @").empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("poster.svg")) << vxm.output();
  std::string problem;
  EXPECT_TRUE(waitUntil([&] { return (problem = dockx_problem(vxm, 1, 1000.0 / 640, first_launch_)).empty(); }, 60s))
      << problem << "\n" << vxm.output();
  // Swatches and Layers stand in one column: the work reaches it (the page,
  // fitted, centres between the toolbox and that column), with no empty
  // column left in the dock strip.
  std::string centring;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::vector<QRect> boxes = dockx_page_boxes(vxm_process::grabScreen());
        int tools = -1, column = -1;
        for (const DockxWindow& p : dockx_palettes(vxm)) {
          if (p.name.rfind("Tools ", 0) == 0) tools = p.frame.right() + 1;
          if (p.name.rfind("Swatches ", 0) == 0 || p.name.rfind("Layers ", 0) == 0)
            column = column < 0 ? p.frame.left() : std::min(column, p.frame.left());
        }
        if (boxes.size() != 1 || tools < 0 || column < 0) return false;
        std::ostringstream why;
        why << "the page centres at x " << boxes.front().center().x() << ", the room between the toolbox (ends at "
            << tools << ") and the column (starts at " << column << ") at " << (tools + column) / 2;
        centring = why.str();
        return std::abs(boxes.front().center().x() - (tools + column) / 2) <= 40;
      },
      60s))
      << centring << "\n" << vxm.output();

  // Swatches and Layers closed by their close buttons: the window's right
  // dock strip, widened for them (on either screen this page, fitted, is too
  // wide for a column beside it), narrows and the canvas takes its room back
  // (the page, fitted again, centres further right).
  const std::vector<QRect> before = dockx_page_boxes(vxm_process::grabScreen());
  ASSERT_EQ(before.size(), 1u);
  vxm_a11y::WalkA11y a11y;
  ASSERT_TRUE(a11y.connect()) << "no accessibility bus";
  // Closed only once its window has left the screen's list while the
  // toolbox's is still on it (an empty list from xdotool proves nothing); a
  // click the window manager takes to raise the palette is made again.
  auto closed = [&](const std::string& name) {
    bool tools = false, still = false;
    for (const DockxWindow& p : dockx_palettes(vxm)) {
      tools = tools || p.name.rfind("Tools ", 0) == 0;
      still = still || p.name.rfind(name + " ", 0) == 0;
    }
    return tools && !still;
  };
  for (const char* name : {"Swatches", "Layers"}) {
    const QString close = QStringLiteral("Close %1").arg(QString::fromLatin1(name));
    EXPECT_TRUE(waitUntil(
        [&] {
          if (closed(name)) return true;
          const std::optional<vxm_a11y::WalkRef> app = a11y.application("vxm");
          const std::optional<vxm_a11y::WalkRef> button = app ? dockx_showing(a11y, *app, close) : std::nullopt;
          if (!button) return false;
          const QRect at = a11y.extents(*button);
          vxm.run({"xdotool", "mousemove", "--sync", std::to_string(at.center().x()), std::to_string(at.center().y()),
                   "click", "1"});
          return waitUntil([&] { return closed(name); }, 5s);
        },
        60s))
        << name << " did not close\n" << vxm.output();
  }
  QRect after;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::vector<QRect> boxes = dockx_page_boxes(vxm_process::grabScreen());
        after = boxes.size() == 1 ? boxes.front() : QRect();
        return !after.isEmpty() && after.center().x() > before.front().center().x() + 40;
      },
      60s))
      << "the page stayed at " << before.front().x() << "," << before.front().y() << " " << before.front().width()
      << "x" << before.front().height() << " (now " << after.x() << "," << after.y() << " " << after.width() << "x"
      << after.height() << ")\n" << vxm.output();
  EXPECT_TRUE((problem = dockx_problem(vxm, 1, 1000.0 / 640, {"Tools"})).empty()) << problem;
}

TEST_F(PaletteDockX, TheFirstLaunchsPalettesLeaveAPdfsSidebarPageAndGridClear) {
  test::TempFolder dir;
  const fs::path pdf = dir.path() / "letter.pdf";
  {
    auto doc = gfx::PdfDocument::Make();
    gfx::Canvas* c = doc->beginPage(612, 792);
    c->drawRect(gfx::Rect::WH(612, 792), gfx::Paint(vxm_process::kPageColour));
    doc->endPage();
    doc->close();
    test::spit(pdf, std::string(doc->bytes().begin(), doc->bytes().end()));
  }
  Vxm vxm(dir.path(), {pdf.string()}, Vxm::Runtime::variable,
          {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
           "DBUS_SESSION_BUS_ADDRESS=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))},
          Vxm::Workspace::firstLaunch);
  ASSERT_FALSE(vxm.windowId("letter.pdf @").empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("letter.pdf")) << vxm.output();

  // The page view: the sidebar's thumbnail and the page, both whole.
  std::string problem;
  EXPECT_TRUE(waitUntil([&] { return (problem = dockx_problem(vxm, 2, 612.0 / 792, first_launch_)).empty(); }, 60s))
      << "page view: " << problem << "\n" << vxm.output();

  // The organise grid, opened from its button on the action band.
  vxm_a11y::WalkA11y a11y;
  ASSERT_TRUE(a11y.connect()) << "no accessibility bus";
  // A click on the band's button (again while the grid has not opened: the
  // window manager may take the first click to raise the window).
  auto shown = [&](const QString& name) -> std::optional<vxm_a11y::WalkRef> {
    const std::optional<vxm_a11y::WalkRef> app = a11y.application("vxm");
    return app ? dockx_showing(a11y, *app, name) : std::nullopt;
  };
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<vxm_a11y::WalkRef> button = shown("Organize Pages");
        if (!button) return false;
        const QRect at = a11y.extents(*button);
        vxm.run({"xdotool", "mousemove", "--sync", std::to_string(at.center().x()), std::to_string(at.center().y()),
                 "click", "1"});
        return waitUntil([&] { return shown("Done").has_value(); }, 5s);
      },
      60s))
      << "the organise grid did not open\n" << vxm.output();
  EXPECT_TRUE(waitUntil(
      [&] {
        // The grid's page, and the sidebar's thumbnail while the grid keeps it.
        const size_t shown = dockx_page_boxes(vxm_process::grabScreen()).size();
        problem = "no page shows";
        return shown >= 1 && shown <= 2 && (problem = dockx_problem(vxm, shown, 612.0 / 792, first_launch_)).empty();
      },
      60s))
      << "organise grid: " << problem << "\n" << vxm.output();
}

}  // namespace

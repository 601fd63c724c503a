// The real vxm under a window manager (x_harness.sh with VXM_X_WM=1, inside
// walk_harness.sh's session bus, whose accessibility bus finds the toolbox's
// cells): the roads where a dialog opens over a window that can go while it
// runs. The case skips elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QRect>

#include <nlohmann/json.hpp>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "platform/platform_test_util.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/xserver/a11y_bus.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;
using vxm_process::waitUntil;

bool wmx_visible(const Vxm& vxm, const std::string& pattern) {
  const platform::RunResult found = vxm.run({"xdotool", "search", "--onlyvisible", "--name", pattern});
  return found.ok() && !found.out.empty();
}

// The texts of the annotations of that subtype ("/Text") qpdf reads in the file.
std::vector<std::string> wmx_annotation_texts(const Vxm& vxm, const fs::path& pdf, const std::string& subtype) {
  std::vector<std::string> out;
  const platform::RunResult json = vxm.run({"qpdf", "--json", "--json-key=qpdf", pdf.string()});
  if (!json.ok()) return out;
  const nlohmann::json saved = nlohmann::json::parse(json.out, nullptr, false);
  if (!saved.is_object()) return out;
  for (const auto& [key, object] : saved.at("qpdf").at(1).items()) {
    const nlohmann::json value = object.is_object() ? object.value("value", nlohmann::json()) : nlohmann::json();
    if (value.is_object() && value.value("/Subtype", "") == subtype) out.push_back(value.value("/Contents", ""));
  }
  return out;
}

class WindowManagerX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VXM_X_HARNESS") || !std::getenv("VXM_X_WM") || !std::getenv("VXM_WALK_HARNESS"))
      GTEST_SKIP() << "runs under a window manager in the X server harness (app_xserver_window_manager_under_xvfb)";
  }
};

// A PDF tool from the toolbox, a click on the page, a text typed into what
// the click opened (a note's bubble, a text box in place), then Ctrl+O: the
// Open panel comes up over the document window (the bubble, closing as the
// panel takes the keyboard, took the panel with it when it stood on the
// bubble), vxm lives on, the text is kept, and Ctrl+S writes it.
struct WmxRoad {
  const char* cell;     // the toolbox cell's accessible name
  const char* bubble;   // the window the keys go to, or null: the document window's canvas
  const char* subtype;  // the annotation the text is saved in
};

class WindowManagerRoads : public WindowManagerX, public ::testing::WithParamInterface<WmxRoad> {};

TEST_P(WindowManagerRoads, TextTypedThenCtrlOOpensThePanelAndTheTextIsSaved) {
  const WmxRoad road = GetParam();
  test::TempFolder dir;
  const fs::path pdf = dir.path() / "memo.pdf";
  {
    auto doc = gfx::PdfDocument::Make();
    gfx::Canvas* c = doc->beginPage(400, 300);
    c->drawRect(gfx::Rect::WH(400, 300), gfx::Paint(vxm_process::kPageColour));
    doc->endPage();
    doc->close();
    test::spit(pdf, std::string(doc->bytes().begin(), doc->bytes().end()));
  }
  // The page is found on the screen by its colour: the pages sidebar's thumbnail of it stays hidden.
  fs::create_directories(dir.path() / "config/vxm");
  platform::UserDefaults((dir.path() / "config/vxm/defaults.ini").string()).set_boolean("vxm_pages_sidebar_visible", false);
  Vxm vxm(dir.path(), {pdf.string()}, Vxm::Runtime::variable,
          {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
           "DBUS_SESSION_BUS_ADDRESS=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))},
          Vxm::Workspace::firstLaunch);
  const std::string window = vxm.windowId("memo.pdf @");
  ASSERT_FALSE(window.empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("memo.pdf")) << vxm.output();

  // The tool's cell of the toolbox, found on the accessibility bus.
  vxm_a11y::WalkA11y a11y;
  ASSERT_TRUE(a11y.connect()) << "no accessibility bus";
  std::optional<vxm_a11y::WalkRef> cell;
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<vxm_a11y::WalkRef> app = a11y.application("vxm");
        const std::optional<vxm_a11y::WalkRef> tools = app ? a11y.find(*app, "Tools", 2) : std::nullopt;
        cell = tools ? a11y.find(*tools, road.cell) : std::nullopt;
        return cell && !a11y.extents(*cell).isEmpty();
      },
      60s))
      << "the toolbox shows no " << road.cell << " cell\n" << vxm.output();
  const QRect at = a11y.extents(*cell);
  ASSERT_TRUE(waitUntil(
      [&] {
        vxm.run({"xdotool", "mousemove", "--sync", std::to_string(at.center().x()), std::to_string(at.center().y()),
                 "click", "1"});
        return waitUntil([&] { return a11y.description(*cell) == "selected"; }, 5s);
      },
      60s))
      << "a click on the " << road.cell << " cell makes it the tool\n" << vxm.output();

  // A click on the page opens what the keys go to.
  const QRect page = vxm_process::pageBox(vxm_process::grabScreen());
  ASSERT_FALSE(page.isEmpty()) << "the page does not show";
  vxm.run({"xdotool", "mousemove", "--sync", std::to_string(page.center().x()), std::to_string(page.center().y()),
           "click", "1"});
  if (road.bubble) {
    const std::string pattern = road.bubble;
    ASSERT_TRUE(waitUntil([&] { return wmx_visible(vxm, pattern); }, 60s)) << "no bubble\n" << vxm.output();
    const std::string bubble = vxm.windowId(pattern);
    ASSERT_TRUE(waitUntil([&] { return vxm.run({"xdotool", "getwindowfocus"}).out.find(bubble) == 0; }, 30s))
        << "the bubble takes the keyboard";
  }
  vxm.run({"xdotool", "type", "--delay", "40", "Typed before Open"});
  vxm.run({"xdotool", "key", "--clearmodifiers", "ctrl+o"});

  // The Open panel shows and the program lives on.
  ASSERT_TRUE(waitUntil([&] { return wmx_visible(vxm, "^Open") || !vxm.running(); }, 60s)) << vxm.output();
  ASSERT_TRUE(vxm.running()) << "vxm ended with the Open panel's opening\n" << vxm.output();
  // The window manager framing the panel (and the bubble's closing restacking
  // the windows) can leave it unmapped for a moment: it comes back.
  ASSERT_TRUE(waitUntil([&] { return wmx_visible(vxm, "^Open"); }, 30s))
      << "the Open panel went by itself\n" << vxm.output();
  if (road.bubble) {
    EXPECT_TRUE(waitUntil([&] { return !wmx_visible(vxm, road.bubble); }, 30s))
        << "the bubble closed as the panel took the keyboard";
  }
  vxm.run({"xdotool", "key", "--clearmodifiers", "Escape"});
  ASSERT_TRUE(waitUntil([&] { return !wmx_visible(vxm, "^Open") || !vxm.running(); }, 60s));
  ASSERT_TRUE(vxm.running()) << "vxm ended with the Open panel's closing\n" << vxm.output();

  // The typed text is in the document: Ctrl+S writes it.
  std::vector<std::string> texts;
  ASSERT_TRUE(waitUntil(
      [&] {
        vxm.run({"xdotool", "search", "--onlyvisible", "--name", "memo.pdf @", "windowactivate", "--sync", "key",
                 "--clearmodifiers", "ctrl+s"},
                10s);
        texts = wmx_annotation_texts(vxm, pdf, road.subtype);
        return !texts.empty();
      },
      60s))
      << vxm.output();
  EXPECT_EQ(texts, std::vector<std::string>{"u:Typed before Open"});
  EXPECT_TRUE(vxm.running()) << vxm.output();
}

// The object on the accessibility bus that holds a child named `name`
// showing on the screen (the status row holds the tool's readout).
std::optional<vxm_a11y::WalkRef> wmx_holder_of(vxm_a11y::WalkA11y& a11y, const vxm_a11y::WalkRef& from,
                                               const QString& name, int depth = 14) {
  for (const vxm_a11y::WalkRef& c : a11y.children(from)) {
    if (a11y.name(c) == name && !a11y.extents(c).isEmpty()) return from;
    if (depth > 1)
      if (std::optional<vxm_a11y::WalkRef> deeper = wmx_holder_of(a11y, c, name, depth - 1)) return deeper;
  }
  return std::nullopt;
}

// A file that opens only by repairing it: the alert that says so comes over
// the document window once the window is on screen and laid out. While it
// waits for its answer the window has its frame and its status row stands
// where it stays after the answer; answered, the first launch's palettes
// come.
TEST_F(WindowManagerX, TheDamagedFilesAlertComesOverTheLaidOutWindow) {
  test::TempFolder dir;
  const fs::path pdf = dir.path() / "damaged.pdf";
  {
    auto doc = gfx::PdfDocument::Make();
    gfx::Canvas* c = doc->beginPage(400, 300);
    c->drawRect(gfx::Rect::WH(400, 300), gfx::Paint(vxm_process::kPageColour));
    doc->endPage();
    doc->close();
    std::string bytes(doc->bytes().begin(), doc->bytes().end());
    // The cross-reference entry of object 1 points at the wrong byte.
    const size_t table = bytes.rfind("\nxref\n");
    const size_t free = table == std::string::npos ? table : bytes.find(" f", table);
    const size_t entry = free == std::string::npos ? free : bytes.find_first_of("0123456789", free + 2);
    ASSERT_NE(entry, std::string::npos) << "the writer's file has a cross-reference table";
    bytes.replace(entry, 10, "0000000003");
    test::spit(pdf, bytes);
  }
  Vxm vxm(dir.path(), {pdf.string()}, Vxm::Runtime::variable,
          {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
           "DBUS_SESSION_BUS_ADDRESS=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))},
          Vxm::Workspace::firstLaunch);
  ASSERT_TRUE(waitUntil([&] { return wmx_visible(vxm, "^This document is damaged"); }, 60s)) << vxm.output();
  const std::vector<std::string> windows = vxm_process::visibleWindows(vxm, "damaged.pdf @");
  ASSERT_EQ(windows.size(), 1u) << "the document window is on screen behind the alert";
  const QRect frame = vxm_process::windowFrame(vxm, windows[0]);

  // The status row, the holder of the tool's readout, as the alert finds it.
  vxm_a11y::WalkA11y a11y;
  ASSERT_TRUE(a11y.connect()) << "no accessibility bus";
  auto status_row = [&]() -> QRect {
    const std::optional<vxm_a11y::WalkRef> app = a11y.application("vxm");
    const std::optional<vxm_a11y::WalkRef> row = app ? wmx_holder_of(a11y, *app, "Annotation Select") : std::nullopt;
    return row ? a11y.extents(*row) : QRect();
  };
  QRect before;
  ASSERT_TRUE(waitUntil([&] { return !(before = status_row()).isEmpty(); }, 60s)) << vxm.output();
  EXPECT_TRUE(wmx_visible(vxm, "^This document is damaged")) << "the alert waits for its answer";
  EXPECT_TRUE(frame.contains(before)) << "the row lies in the window";
  EXPECT_GE(before.bottom(), frame.bottom() - 40) << "the row stands at the window's foot";

  vxm.run({"xdotool", "windowactivate", "--sync", vxm.windowId("^This document is damaged"), "key", "Return"});
  ASSERT_TRUE(waitUntil([&] { return !wmx_visible(vxm, "^This document is damaged"); }, 30s)) << vxm.output();
  EXPECT_TRUE(waitUntil([&] { return !vxm_process::visibleWindows(vxm, "^Tools").empty(); }, 30s))
      << "the palettes come once it is answered";
  EXPECT_EQ(vxm_process::windowFrame(vxm, windows[0]), frame);
  EXPECT_EQ(status_row(), before) << "the row was laid out before the alert";
  EXPECT_TRUE(vxm.running()) << vxm.output();
}

INSTANTIATE_TEST_SUITE_P(Tools, WindowManagerRoads,
                         ::testing::Values(WmxRoad{"Note", "^Note$", "/Text"},
                                           WmxRoad{"Text Box", nullptr, "/FreeText"}),
                         [](const ::testing::TestParamInfo<WmxRoad>& info) {
                           return std::string(info.param.bubble ? "Note" : "TextBox");
                         });

}  // namespace

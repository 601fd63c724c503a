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

INSTANTIATE_TEST_SUITE_P(Tools, WindowManagerRoads,
                         ::testing::Values(WmxRoad{"Note", "^Note$", "/Text"},
                                           WmxRoad{"Text Box", nullptr, "/FreeText"}),
                         [](const ::testing::TestParamInfo<WmxRoad>& info) {
                           return std::string(info.param.bubble ? "Note" : "TextBox");
                         });

}  // namespace

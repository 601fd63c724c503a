// Export with Compression in the real program: the photo fixture opened,
// File ▸ Export with Compression… chosen by its menu item's keys, Smallest
// File picked in the preset popup, Export pressed and a
// path typed into the save panel; qpdf checks the written file, which is
// smaller than the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_test_util.h"
#include "tests/app/xserver/vxm_process.h"
#include "tests/pdfui/compression/photo_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;

bool compression_x_window(const Vxm& vxm, const std::string& name) {
  const platform::RunResult found = vxm.run({"xdotool", "search", "--onlyvisible", "--name", name});
  return found.ok() && !found.out.empty();
}

TEST(CompressionX, SmallestFileFromTheFileMenu) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  test::TempFolder dir;
  const fs::path pdf = dir.path() / "photo.pdf";
  test::spit(pdf, compresstest::photoFixture());
  Vxm vxm(dir.path(), {pdf.string()});
  const std::string window = vxm.windowId("photo.pdf");
  ASSERT_FALSE(window.empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("photo.pdf")) << vxm.output();

  // File ▸ Export with Compression… by the keys its menu item shows
  // (Ctrl+Meta+Shift+E). Walking the menu with the arrows would trigger the
  // items ahead of it (Close among them) on the way.
  const std::string title = "^Export with Compression";
  vxm.keys(window, {"ctrl+super+shift+e"});
  bool opened = false;
  for (int i = 0; i < 150 && !opened; ++i) {
    std::this_thread::sleep_for(200ms);
    opened = compression_x_window(vxm, title);
  }
  ASSERT_TRUE(opened) << "File \u25B8 Export with Compression\u2026 did not open its window\n" << vxm.output();
  const std::string exportWindow = vxm.windowId(title);
  std::this_thread::sleep_for(2000ms);  // the first measurement (Web)

  // Tab reaches the preset popup past the scrolled settings: Down moves from
  // Web to Smallest File, which measures anew; Return presses Export, the
  // default button.
  vxm.keys(exportWindow, {"Tab", "Down"});
  std::this_thread::sleep_for(4000ms);
  // Export asks where to write: the file's name goes into the save panel
  // once it shows (a window that was not there before the key).
  const std::vector<std::string> before = vxm_process::visibleWindows(vxm, ".");
  vxm.keys(exportWindow, {"Return"});
  const bool panel = vxm_process::waitUntil([&] {
    for (const std::string& id : vxm_process::visibleWindows(vxm, "."))
      if (std::find(before.begin(), before.end(), id) == before.end()) return true;
    return false;
  }, 60s);
  ASSERT_TRUE(panel) << "Export showed no save panel\n" << vxm.output();
  std::this_thread::sleep_for(500ms);  // its name field has the keyboard
  const fs::path out = dir.path() / "smallest.pdf";
  vxm.run({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
  vxm.run({"xdotool", "type", "--delay", "20", out.string()});
  std::this_thread::sleep_for(300ms);
  vxm.run({"xdotool", "key", "--clearmodifiers", "Return"});
  vxm_process::waitUntil([&] { return fs::exists(out); }, 60s);
  ASSERT_TRUE(fs::exists(out)) << vxm.output();
  std::this_thread::sleep_for(500ms);

  const platform::RunResult check = vxm.run({"qpdf", "--check", out.string()});
  EXPECT_TRUE(check.ok()) << check.out << check.err;
  EXPECT_LT(fs::file_size(out), fs::file_size(pdf));
  EXPECT_NE(vxm.output().find("preset=smallest"), std::string::npos) << vxm.output();
  for (int i = 0; i < 150 && compression_x_window(vxm, title); ++i) std::this_thread::sleep_for(200ms);
  if (compression_x_window(vxm, title)) {
    const platform::RunResult ids = vxm.run({"xdotool", "search", "--onlyvisible", "--name", title});
    std::string names;
    std::istringstream lines(ids.out);
    for (std::string id; std::getline(lines, id);)
      names += id + " " + vxm.run({"xdotool", "getwindowname", id}).out;
    ADD_FAILURE() << "a written export closes the window; still shown: " << names;
  }
}

}  // namespace

// A note added in the real program: Edit ▸ Add Note reached with the
// keyboard (Alt+E, then the arrows), "Checked" typed
// into the popup and Done clicked, Ctrl+S; qpdf reads a /Text annotation
// with that text in the saved file, and Window ▸ Annotations shows its row
// (the row's picture in the accent colour).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPalette>

#include <nlohmann/json.hpp>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "platform/platform_test_util.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;

bool annots_x_window(const Vxm& vxm, const std::string& name) {
  const platform::RunResult found = vxm.run({"xdotool", "search", "--onlyvisible", "--name", name});
  return found.ok() && !found.out.empty();
}

// Tries each count of arrow presses after `open` until a window named
// `name` shows (Escape closes what a wrong item opened).
bool annots_x_choose(const Vxm& vxm, const std::string& window, const std::vector<std::string>& open,
                     const char* arrow, int from, int to, const std::string& name) {
  for (int n = from; n <= to; ++n) {
    std::vector<std::string> chords = open;
    for (int i = 0; i < n; ++i) chords.push_back(arrow);
    chords.push_back("Return");
    vxm.keys(window, chords);
    std::this_thread::sleep_for(500ms);
    if (annots_x_window(vxm, name)) return true;
    vxm.keys(window, {"Escape", "Escape"});
  }
  return false;
}

TEST(AnnotationsX, AddNoteFromTheEditMenuThenSaveAndList) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "runs in the X server harness (app_xserver_annotations_under_xvfb)";
  test::TempFolder dir;
  const fs::path pdf = dir.path() / "memo.pdf";
  {
    auto doc = gfx::PdfDocument::Make();
    gfx::Canvas* c = doc->beginPage(612, 792);
    c->drawRect(gfx::Rect::XYWH(100, 100, 200, 100), gfx::Paint(0xFF3060C0u));
    doc->endPage();
    doc->close();
    test::spit(pdf, std::string(doc->bytes().begin(), doc->bytes().end()));
  }
  Vxm vxm(dir.path(), {pdf.string()});
  const std::string window = vxm.windowId("memo.pdf");
  ASSERT_FALSE(window.empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("memo.pdf")) << vxm.output();

  // The menu opens on its first enabled item (Select All on a fresh page);
  // Down passes the disabled ones (Deselect All, Find Next, Find Previous).
  ASSERT_TRUE(annots_x_choose(vxm, window, {"alt+e"}, "Down", 1, 5, "^Note$"))
      << "Edit \u25B8 Add Note did not open its popup\n" << vxm.output();
  const std::string popup = vxm.windowId("^Note$");
  vxm.keys(popup, {});
  vxm.run({"xdotool", "type", "--delay", "60", "Checked"});
  std::this_thread::sleep_for(300ms);
  // Done: 13 + 312 from the bubble's left, 7 from its bottom, 76 x 24.
  const platform::RunResult geometry = vxm.run({"xdotool", "getwindowgeometry", "--shell", popup});
  ASSERT_TRUE(geometry.ok()) << geometry.err;
  int x = 0, y = 0;
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
  }
  vxm.run({"xdotool", "mousemove", "--sync", std::to_string(x + 13 + 312 + 38), std::to_string(y + 240 - 7 - 12)});
  vxm.run({"xdotool", "click", "1"});
  std::this_thread::sleep_for(800ms);
  EXPECT_FALSE(annots_x_window(vxm, "^Note$")) << "Done closes the popup";

  vxm.keys(window, {"ctrl+s"});
  std::this_thread::sleep_for(1500ms);
  const platform::RunResult json = vxm.run({"qpdf", "--json", "--json-key=qpdf", pdf.string()});
  ASSERT_TRUE(json.ok()) << json.err;
  bool found = false;
  const nlohmann::json saved = nlohmann::json::parse(json.out);
  for (const auto& [key, object] : saved.at("qpdf").at(1).items()) {
    const nlohmann::json value = object.is_object() ? object.value("value", nlohmann::json()) : nlohmann::json();
    if (!value.is_object() || value.value("/Subtype", "") != "/Text") continue;
    found = found || value.value("/Contents", "") == "u:Checked";
  }
  EXPECT_TRUE(found) << json.out;

  // Window ▸ Annotations: Up from the menu's first item wraps to its last
  // (Reset Palettes…), above which stand the palettes listed after
  // Annotations (Signatures, Edit, Tags, Document Info, the consoles,
  // Feedback, Brushes, Symbols…); the items on either side grow as palettes
  // land, so Down is the second try.
  ASSERT_TRUE(annots_x_choose(vxm, window, {"alt+w"}, "Up", 6, 20, "^Annotations$") ||
              annots_x_choose(vxm, window, {"alt+w"}, "Down", 8, 40, "^Annotations$"))
      << "Window \u25B8 Annotations did not show its palette\n" << vxm.output();
  std::this_thread::sleep_for(1500ms);
  const std::string palette = vxm.windowId("^Annotations$");
  vxm_process::guiApp();
  const QImage shot = vxm_process::grabScreen();
  const platform::RunResult where = vxm.run({"xdotool", "getwindowgeometry", "--shell", palette});
  int px = 0, py = 0, pw = 0, ph = 0;
  std::istringstream plines(where.out);
  for (std::string line; std::getline(plines, line);) {
    if (line.rfind("X=", 0) == 0) px = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) py = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) pw = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) ph = std::stoi(line.substr(7));
  }
  ASSERT_GT(pw, 0);
  const QColor accent = QPalette().color(QPalette::Highlight);
  int accentPixels = 0;
  for (int yy = py; yy < std::min(py + ph, shot.height()); ++yy)
    for (int xx = px; xx < std::min(px + pw, shot.width()); ++xx) {
      const QColor c = shot.pixelColor(xx, yy);
      if (std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40 &&
          std::abs(c.blue() - accent.blue()) < 40)
        ++accentPixels;
    }
  shot.copy(px, py, pw, ph).save((dir.path() / "annotations.png").c_str());
  EXPECT_GT(accentPixels, 10) << "the note's row picture in the accent colour";
}

}  // namespace

// The sign walk in the real program: a library of one drawn signature
// prepared in the data folder, a page with two signing spots, Edit ▸ Sign
// Every Signing Spot… reached with the keyboard, Return twice in the walk's
// panel, the summary closed, Ctrl+S; pdfimages finds both pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/codec.h"
#include "platform/platform_test_util.h"
#include "tests/app/xserver/vxm_process.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;

std::string sigx_text(double x, double y, const std::string& text) {
  return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

std::string sigx_page() {
  const std::string content = sigx_text(72, 600, "Signature of") + "0.5 w 135 599 m 300 599 l S\n" +
                              sigx_text(330, 600, "Date") + "0.5 w 355 599 m 455 599 l S\n";
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R"
      " /Resources << /Font << /F1 6 0 R >> >> /Annots [7 0 R] >>",
      "<< /Fields [7 0 R] >>",
      pdftest::stream_obj("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /FT /Sig /T (Approval) /Type /Annot /Subtype /Widget /P 3 0 R /Rect [72 300 272 340] /F 4 >>",
  });
}

bool sigx_window(const Vxm& vxm, const std::string& name) {
  const platform::RunResult found = vxm.run({"xdotool", "search", "--onlyvisible", "--name", name});
  return found.ok() && !found.out.empty();
}

TEST(SignaturesX, TheWalkSignsBothSpotsWithTheKeyboard) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  test::TempFolder dir;
  // The library the program finds at launch (its data folder's): one drawn signature.
  const fs::path library = dir.path() / "data" / "vxm" / "Signatures";
  fs::create_directories(library);
  const std::string id = "5A1C0E2B-7D7F-4C1B-9E55-0123456789AB";
  std::vector<uint32_t> px(200 * 50, 0);
  for (int y = 20; y < 30; ++y)
    for (int x = 10; x < 190; ++x) px[size_t(y) * 200 + size_t(x)] = 0xFF101010u;
  std::vector<uint8_t> png;
  ASSERT_TRUE(gfx::encodePNG(gfx::PixmapView{px.data(), 200, 50, 800}, &png));
  test::spit(library / (id + ".png"), std::string(png.begin(), png.end()));
  test::spit(library / "signatures.json",
             "[{\"addedAt\":\"2025-01-02T03:04:05Z\",\"defaultWidth\":160,\"file\":\"" + id + ".png\",\"id\":\"" + id +
                 "\",\"name\":\"Drawn Signature\",\"sourceRaw\":\"drawn\"}]");

  const fs::path pdf = dir.path() / "contract.pdf";
  test::spit(pdf, sigx_page());
  Vxm vxm(dir.path(), {pdf.string()});
  const std::string window = vxm.windowId("contract.pdf");
  ASSERT_FALSE(window.empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("contract.pdf")) << vxm.output();

  // Edit opens on Select All; the walk's item is six enabled items below
  // (Find…, Add Note, Show Notes on Page, Record Sound…, Add Stamp).
  bool opened = false;
  for (int n : {6, 7, 5}) {
    if (opened) break;
    std::vector<std::string> chords = {"alt+e"};
    for (int i = 0; i < n; ++i) chords.push_back("Down");
    chords.push_back("Return");
    vxm.keys(window, chords);
    std::this_thread::sleep_for(700ms);
    opened = sigx_window(vxm, "^Sign Every Spot$");
    if (!opened) vxm.keys(window, {"Escape", "Escape", "ctrl+z"});
  }
  ASSERT_TRUE(opened) << "Edit \u25B8 Sign Every Signing Spot\u2026 did not open the walk\n"
                      << vxm.output() << test::slurp(dir.path() / "state/vxm/logs/latest.log");
  const std::string hud = vxm.windowId("^Sign Every Spot$");
  vxm.keys(hud, {"Return"});
  std::this_thread::sleep_for(800ms);
  vxm.keys(hud, {"Return"});
  EXPECT_TRUE(vxm_process::waitUntil([&] { return !sigx_window(vxm, "^Sign Every Spot$"); }, 60s)) << "the walk ended";
  vxm.run({"xdotool", "key", "--clearmodifiers", "Return"});  // the summary
  std::this_thread::sleep_for(600ms);
  // The save replaces the file: its images are listed once it is there.
  const ino_t unsaved = vxm_process::inode(pdf);
  vxm.keys(window, {"ctrl+s"});
  EXPECT_TRUE(vxm_process::replaced(pdf, unsaved)) << "Save wrote the file\n" << vxm.output();
  const platform::RunResult images = vxm.run({"pdfimages", "-list", pdf.string()});
  ASSERT_TRUE(images.ok()) << images.err;
  int rows = 0;
  std::istringstream lines(images.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string page, num, type;
    if (cells >> page >> num >> type && type == "image") ++rows;
  }
  EXPECT_EQ(rows, 2) << images.out << vxm.output();
}

}  // namespace

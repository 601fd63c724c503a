// A Word document handed to the real program as a file: URI opens as an
// untitled PDF named after it; saved through the save panel with the
// keyboard, pdftotext reads the document's text in order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform_test_util.h"
#include "tests/app/xserver/vxm_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;

TEST(ImportsX, AWordDocumentURIOpensAsAnUntitledPDFAndSaves) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "runs in the X server harness (app_xserver_under_xvfb)";
  test::TempFolder dir;
  const fs::path docx = dir.path() / "report.docx";
  fs::copy_file(fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/report.docx", docx);
  const std::string original = test::slurp(docx);
  Vxm vxm(dir.path(), {"file://" + docx.string()});
  const std::string window = vxm.windowId("^report");
  ASSERT_FALSE(window.empty()) << vxm.output();
  ASSERT_TRUE(vxm.pastBoot("report")) << vxm.output();

  // Untitled: Save asks where; the name field takes the whole path.
  const fs::path saved = dir.path() / "saved-report.pdf";
  vxm.keys(window, {"ctrl+s"});
  std::this_thread::sleep_for(1500ms);
  vxm.run({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
  vxm.run({"xdotool", "type", "--delay", "20", saved.string()});
  std::this_thread::sleep_for(300ms);
  vxm.run({"xdotool", "key", "--clearmodifiers", "Return"});
  for (int i = 0; i < 300 && !fs::exists(saved); ++i) std::this_thread::sleep_for(200ms);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(fs::exists(saved)) << vxm.output();
  const platform::RunResult text = vxm.run({"pdftotext", saved.string(), "-"});
  ASSERT_TRUE(text.ok()) << text.err;
  // The table's cells follow the list; in what order pdftotext reads a
  // table's columns depends on who laid it out.
  size_t at = 0;
  for (const char* part : {"Quarterly Report", "The figures below are final.", "1.", "Revenue grew", "2.", "Costs fell",
                           "3.", "Staff stayed"}) {
    const size_t found = text.out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " in order in\n" << text.out;
    at = found + 1;
  }
  for (const char* part : {"Region", "Total", "North", "1200", "End of report."})
    EXPECT_NE(text.out.find(part, at), std::string::npos) << part << " after the list in\n" << text.out;
  EXPECT_EQ(test::slurp(docx), original) << "the Word file is not touched";
}

}  // namespace

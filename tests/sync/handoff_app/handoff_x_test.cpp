// Handoff between two real vxm programs, two computers of one cloud account
// (run by x_harness.sh around private_keyring.sh: an X server, the account's
// password in the Secret Service of a private bus), each with its own home,
// XDG and runtime folders, on the private cloud cluster. A shows page 3 of a
// 100 KB PDF that B cannot reach; B's File ▸ Continue from Another Computer
// opens A's bytes at page 3 and saves them unchanged; A types a text box
// without saving and B continues again with the text. A third program without
// a cloud shows why the submenu is empty and connects nowhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "sync/app/cloud_account.h"
#include "tests/app/xserver/vxm_process.h"
#include "tests/pdf/pdf_test_util.h"
#include "tests/support/cloud_cluster.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;

// Three pages with "Page N"; the third's lower half is filled with the page
// colour of the X tests, so that a screen grab tells when it shows; page 1 carries an image
// of 100,000 random grey bytes (never drawn) that no inline copy can hold.
std::string handoffXPdf() {
  std::string image(100000, '\0');
  std::mt19937 random(117);
  for (char& c : image) c = char(random() & 0xFF);
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int page = 1; page <= 3; ++page) {
    std::string content = page == 3 ? "1 0.8784 0.6275 rg 0 0 612 396 re f 0 g " : "";
    content += "BT /F1 36 Tf 72 700 Td (Page " + std::to_string(page) + ") Tj ET";
    const std::string images = page == 1 ? " /XObject << /Im1 10 0 R >>" : "";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >>" +
                      images + " >> /Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects.push_back("<< /Type /XObject /Subtype /Image /Width 400 /Height 250 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Length 100000 >>\nstream\n" +
                    image + "\nendstream");
  return pdftest::raw_pdf(objects);
}

QRect handoffXGeometry(const Vxm& vxm, const std::string& window) {
  const platform::RunResult r = vxm.run({"xdotool", "getwindowgeometry", "--shell", window});
  int x = 0, y = 0, w = 0, h = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
  }
  return {x, y, w, h};
}

// The box of the third page's colour inside the area of the screen (a few
// levels either way: the PDF's colour goes through the renderer), from runs of
// at least 100 pixels in a row, so that the page's picture in the sidebar does
// not count; empty unless it covers a good part of a page.
QRect handoffXThirdPage(const QRect& area) {
  const QImage grab = vxm_process::grabScreen();
  const QRect inside = area.intersected(grab.rect());
  auto coloured = [](QRgb p) {
    return std::abs(qRed(p) - 0xFF) <= 6 && std::abs(qGreen(p) - 0xE0) <= 6 && std::abs(qBlue(p) - 0xA0) <= 6;
  };
  int l = grab.width(), t = grab.height(), r = -1, b = -1;
  long count = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
    for (int x = inside.left(); x <= inside.right();) {
      if (!coloured(row[x])) {
        ++x;
        continue;
      }
      int end = x;
      while (end <= inside.right() && coloured(row[end])) ++end;
      if (end - x >= 100) {
        count += end - x;
        l = std::min(l, x), r = std::max(r, end - 1), t = std::min(t, y), b = std::max(b, y);
      }
      x = end;
    }
  }
  return count < 20000 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The published activity's field for the account's one row ("" while none).
std::string handoffXField(test::CloudCluster& cluster, const std::string& role, const std::string& field) {
  return cluster.adminSQL("SELECT user_info->>'" + field + "' FROM cloud.handoff_activities WHERE owner = '" + role +
                          "' AND title = 'Report.pdf'");
}

// Saves the untitled document of the window through the save panel, the
// whole path typed into its name field; answers once the file is complete
// (its size stays the same for a second).
bool handoffXSave(const Vxm& vxm, const std::string& window, const fs::path& file) {
  const std::vector<std::string> before = vxm_process::visibleWindows(vxm, "Save");
  std::string panel;
  auto findPanel = [&] {
    for (const std::string& w : vxm_process::visibleWindows(vxm, "Save"))
      if (std::find(before.begin(), before.end(), w) == before.end()) panel = w;
    return !panel.empty();
  };
  auto shown = [&] {
    const std::vector<std::string> now = vxm_process::visibleWindows(vxm, "Save");
    return std::find(now.begin(), now.end(), panel) != now.end();
  };
  std::uintmax_t last = 0;
  auto complete = [&] {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size == 0 || size != last) {
      last = ec ? 0 : size;
      return false;
    }
    return vxm_process::visibleWindows(vxm, "Save").size() == before.size();
  };
  // On a loaded machine a chord can land before the window takes it: each
  // step is tried again while its effect does not show.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A save that ended after the last wait gave up leaves no panel to find:
    // the file it wrote is what counts.
    if (attempt > 0 && vxm_process::waitUntil(complete, 5s)) return true;
    if (panel.empty() || !findPanel()) {
      panel.clear();
      vxm.keys(window, {"ctrl+s"});
      if (!vxm_process::waitUntil(findPanel, 20s)) continue;
      std::this_thread::sleep_for(1s);
    }
    vxm.keys(panel, {"ctrl+a"});
    vxm.run({"xdotool", "type", "--delay", "20", file.string()});
    // A program far behind its keys can take a Return that leaves the panel
    // open with the whole name in its field (typing it anew only repeats
    // that): Return again while the panel stays.
    for (int press = 0; press < 3 && shown(); ++press) {
      vxm.keys(panel, {"Return"});
      if (vxm_process::waitUntil([&] { return !shown(); }, 10s)) break;
    }
    if (vxm_process::waitUntil(complete, 20s)) return true;
  }
  return false;
}

// File ▸ Continue from Another Computer ▸ its first item: the menu opens on
// Open…, then Open Recent, then the submenu.
void handoffXContinue(const Vxm& vxm, const std::string& window) {
  vxm.keys(window, {"alt+f", "Down", "Down", "Right", "Return"});
}

struct HandoffXRig {
  test::CloudCluster* cluster = nullptr;
  std::unique_ptr<platform::KeyStore> keys;
  std::vector<std::string> env;
  std::string why;
  HandoffXRig() {
    cluster = test::CloudCluster::shared(why);
    if (!cluster) return;
    // Every connection is written to the server's log from now on.
    cluster->adminSQL("ALTER SYSTEM SET log_connections = on", &why);
    cluster->adminSQL("SELECT pg_reload_conf()", &why);
    env = {"DBUS_SESSION_BUS_ADDRESS=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))};
    keys = platform::open_key_store();
  }
  std::string serverLog() const { return test::slurp(cluster->folder() / "server.log"); }
};

bool handoffXOnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((fs::path(d) / tool).c_str(), X_OK) == 0) return true;
  return false;
}

bool handoffXHarness() {
  return std::getenv("VXM_X_HARNESS") && std::getenv("DISPLAY") && std::getenv("VXM_TEST_PRIVATE_KEYRING");
}

TEST(HandoffTwoComputersX, ContinueOpensTheLiveBytesAtThePageThenTheUnsavedText) {
  if (!handoffXHarness())
    GTEST_SKIP() << "runs in the X server harness with the private keyring (sync_handoff_two_computers_under_xvfb)";
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  HandoffXRig rig;
  ASSERT_EQ(rig.keys->backend(), "Secret Service");
  const std::string role = cluster->freshRole("handoff_x");
  const std::string password = cluster->addAccount(role, 1LL << 30);
  test::TempFolder dir;
  const fs::path rootA = dir.path() / "a", rootB = dir.path() / "b";
  VXMCloudAccount account;
  account.host = cluster->socketFolder();
  account.account = role;
  for (const fs::path& root : {rootA, rootB}) {
    fs::create_directories(root / "config" / "vxm");
    fs::create_directories(root / "home");
    platform::UserDefaults defaults((root / "config" / "vxm" / "defaults.ini").string());
    ASSERT_TRUE(account.store(defaults, *rig.keys, password));
  }

  // A shows page 3 of its file.
  const std::string original = handoffXPdf();
  ASSERT_GT(original.size(), 100000u);
  const fs::path fileA = rootA / "home" / "Report.pdf";
  test::spit(fileA, original);
  Vxm a(rootA, {fileA.string()}, Vxm::Runtime::none, rig.env);
  const std::string windowA = a.windowId("Report.pdf");
  ASSERT_FALSE(windowA.empty()) << a.output();
  ASSERT_TRUE(vxm_process::waitUntil([&] { return handoffXField(*cluster, role, "vxm_name") == "Report.pdf"; }, 60s))
      << "A's activity was not published\n" << a.output();
  a.keys(windowA, {"Next", "Next"});
  QRect pageA;
  ASSERT_TRUE(vxm_process::waitUntil([&] { return !(pageA = handoffXThirdPage(handoffXGeometry(a, windowA))).isEmpty(); }, 60s))
      << "A does not show page 3";
  ASSERT_TRUE(vxm_process::waitUntil([&] { return handoffXField(*cluster, role, "vxm_page") == "2"; }, 30s)) << a.output();
  EXPECT_EQ(handoffXField(*cluster, role, "vxm_pdfz"), "") << "a file of 100 KB travels on the stream, not inline";
  // B is another computer: A's path does not lead to the file there.
  fs::remove(fileA);

  // B, with a document of its own, continues A's.
  const fs::path otherB = rootB / "home" / "Other.pdf";
  test::spit(otherB, handoffXPdf());
  Vxm b(rootB, {otherB.string()}, Vxm::Runtime::none, rig.env);
  const std::string windowB = b.windowId("Other.pdf");
  ASSERT_FALSE(windowB.empty()) << b.output();
  ASSERT_TRUE(b.pastBoot("Other.pdf")) << b.output();
  const std::vector<std::string> beforeB = vxm_process::visibleWindows(b, "^Report");
  // The rows are read off the main thread: the menu lists A's once B read it.
  ASSERT_TRUE(vxm_process::waitUntil(
      [&] { return b.output().find("handoff: other computers offer 1 activity") != std::string::npos; }, 60s))
      << b.output();
  handoffXContinue(b, windowB);
  std::string received;
  ASSERT_TRUE(vxm_process::waitUntil([&] {
    for (const std::string& w : vxm_process::visibleWindows(b, "^Report"))
      if (std::find(beforeB.begin(), beforeB.end(), w) == beforeB.end() &&
          b.run({"xdotool", "getwindowname", w}).out.find(".pdf") == std::string::npos)
        received = w;
    return !received.empty();
  }, 60s)) << "no window for A's document on B\n" << b.output();
  EXPECT_TRUE(vxm_process::waitUntil([&] { return b.output().find("handoff: showing page 3 of 3") != std::string::npos; }, 30s))
      << b.output();
  EXPECT_TRUE(vxm_process::waitUntil([&] { return !handoffXThirdPage(handoffXGeometry(b, received)).isEmpty(); }, 60s))
      << "B does not show page 3";

  // Saved on B: A's bytes.
  const fs::path savedB = rootB / "home" / "Received.pdf";
  ASSERT_TRUE(handoffXSave(b, received, savedB)) << b.output();
  const fs::path kept = dir.path() / "original.pdf";
  test::spit(kept, original);
  EXPECT_TRUE(b.run({"cmp", savedB.string(), kept.string()}).ok());
  EXPECT_TRUE(b.run({"qpdf", "--check", savedB.string()}).ok());

  // A types a text box on page 3 and does not save (its window raised above
  // B's): Annotate ▸ Text Box, the last cell of the action band, 924 x 84
  // from the window's corner on the harness's screen.
  a.run({"xdotool", "windowraise", windowA});
  a.keys(windowA, {});
  const QRect frameA = handoffXGeometry(a, windowA);
  a.run({"xdotool", "mousemove", "--sync", std::to_string(frameA.x() + 924), std::to_string(frameA.y() + 84)});
  a.run({"xdotool", "click", "1"});
  std::this_thread::sleep_for(500ms);
  // In the white upper half, below the page's line.
  a.run({"xdotool", "mousemove", "--sync", std::to_string(pageA.center().x()), std::to_string(pageA.top() - 80)});
  a.run({"xdotool", "click", "1"});
  std::this_thread::sleep_for(500ms);
  a.run({"xdotool", "type", "--delay", "60", "Handed over"});
  a.keys(windowA, {"Escape"});
  ASSERT_TRUE(vxm_process::waitUntil([&] { return handoffXField(*cluster, role, "vxm_dirty") == "true"; }, 30s)) << a.output();

  // B continues again: a new document with the text.
  const std::vector<std::string> beforeAgain = vxm_process::visibleWindows(b, "^Report");
  b.run({"xdotool", "windowraise", received});
  handoffXContinue(b, received);
  // Its window comes once the live bytes are in: the untitled "Report", not
  // A's "Report.pdf" (whose title changes as it is edited).
  auto opened = [&] {
    const std::string out = b.output();
    std::size_t n = 0;
    for (std::size_t at = out.find("from the live content"); at != std::string::npos;
         at = out.find("from the live content", at + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(vxm_process::waitUntil([&] { return opened() == 2; }, 60s)) << b.output();
  std::string again;
  ASSERT_TRUE(vxm_process::waitUntil([&] {
    for (const std::string& w : vxm_process::visibleWindows(b, "^Report"))
      if (std::find(beforeAgain.begin(), beforeAgain.end(), w) == beforeAgain.end() &&
          b.run({"xdotool", "getwindowname", w}).out.find(".pdf") == std::string::npos)
        again = w;
    return !again.empty();
  }, 60s)) << "no window for A's edited document on B\n" << b.output();
  const fs::path editedB = rootB / "home" / "Edited.pdf";
  ASSERT_TRUE(handoffXSave(b, again, editedB)) << b.output();
  EXPECT_TRUE(b.run({"qpdf", "--check", editedB.string()}).ok());
  const platform::RunResult text = b.run({"pdftotext", editedB.string(), "-"});
  ASSERT_TRUE(text.ok()) << text.err;
  EXPECT_NE(text.out.find("Handed over"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Page 3"), std::string::npos) << text.out;
  EXPECT_FALSE(fs::exists(fileA)) << "A did not save";
  rig.keys->remove(VXMCloudAccount::keyStoreService, role);
}

TEST(HandoffTwoComputersX, WithoutACloudTheSubmenuSaysSoAndNothingConnects) {
  if (!handoffXHarness())
    GTEST_SKIP() << "runs in the X server harness with the private keyring (sync_handoff_two_computers_under_xvfb)";
  if (!handoffXOnPath("tesseract")) GTEST_SKIP() << "reading the menu needs tesseract";
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  HandoffXRig rig;
  test::TempFolder dir;
  const fs::path root = dir.path() / "c";
  fs::create_directories(root / "home");
  const fs::path file = root / "home" / "Other.pdf";
  test::spit(file, handoffXPdf());
  const std::size_t mark = rig.serverLog().size();
  std::string shown;
  {
    // Twice the pixels a point: the text reads well.
    std::vector<std::string> env = rig.env;
    env.push_back("QT_SCALE_FACTOR=2");
    Vxm c(root, {file.string()}, Vxm::Runtime::none, env);
    const std::string window = c.windowId("Other.pdf");
    ASSERT_FALSE(window.empty()) << c.output();
    ASSERT_TRUE(c.pastBoot("Other.pdf")) << c.output();
    const fs::path shot = dir.path() / "menu.png";
    ASSERT_TRUE(vxm_process::waitUntil([&] {
      // The submenu opened again each time: on a loaded machine keys sent before the menu took the keyboard
      // reach the window instead.
      c.keys(window, {"Escape", "Escape", "alt+f", "Down", "Down", "Right"});
      std::this_thread::sleep_for(1s);
      // Disabled items are drawn light grey: every pixel short of white turns black.
      QImage grab = vxm_process::grabScreen().convertToFormat(QImage::Format_Grayscale8);
      for (int y = 0; y < grab.height(); ++y) {
        uchar* row = grab.scanLine(y);
        for (int x = 0; x < grab.width(); ++x) row[x] = row[x] < 225 ? 0 : 255;
      }
      grab.save(QString::fromStdString(shot.string()));
      // A reading of the whole screen can take a minute beside sixty other tests.
      const platform::RunResult ocr = c.run({"tesseract", shot.string(), "-"}, 180s);
      shown = ocr.out + (ocr.timed_out ? "(the reading timed out)" : "");
      return shown.find("no cloud is set up") != std::string::npos;
    }, 300s)) << "the submenu read:\n" << shown;
    c.keys(window, {"Escape", "Escape"});
  }
  EXPECT_NE(shown.find("Not available: no cloud is set up."), std::string::npos) << shown;
  // The server logged no connection meanwhile, and does log one.
  const std::string during = rig.serverLog().substr(mark);
  EXPECT_EQ(during.find("connection received"), std::string::npos) << during;
  cluster->adminSQL("SELECT 1");
  EXPECT_TRUE(vxm_process::waitUntil([&] {
    return rig.serverLog().find("connection received", mark) != std::string::npos;
  }, 60s)) << "the server does not log connections";
}

}  // namespace

// Two real vxm programs as two computers of one cloud account (run by
// x_harness.sh around private_keyring.sh: an X server, the Secret Service of a
// private bus holding the account's password), each with its own home, XDG and
// runtime folders, on the private cloud cluster. The first moves a PDF to the
// cloud through its File menu; the second, given the document's link, opens it
// in a window; the first adds a note and saves; the second's window reloads and
// its file equals the first's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "sync/app/cloud_account.h"
#include "tests/app/xserver/vxm_process.h"
#include "tests/pdf/pdf_test_util.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vxm_process::Vxm;

// One page with the line "Hello".
std::string twoComputersPdf() {
  const std::string content = "BT /F1 24 Tf 72 700 Td (Hello) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  return pdftest::raw_pdf(objects);
}

std::string twoComputersCount(test::CloudCluster& cluster, const std::string& role, const std::string& type) {
  return cluster.adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role + "' AND record_type = '" + type +
                          "'");
}

TEST(SyncAppTwoComputersX, MoveOpenByLinkEditAndReload) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("DISPLAY") || !std::getenv("VXM_TEST_PRIVATE_KEYRING"))
    GTEST_SKIP() << "runs in the X server harness with the private keyring (sync_app_two_computers_under_xvfb)";
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("two_pc");
  const std::string password = cluster->addAccount(role, 5000000000LL);
  syncapp::Folder dir;
  const fs::path rootA = dir.path / "a", rootB = dir.path / "b";
  // One account for both: the default in each's settings, the password in the shared keyring.
  std::unique_ptr<platform::KeyStore> keys = platform::open_key_store();
  ASSERT_EQ(keys->backend(), "Secret Service");
  VXMCloudAccount account;
  account.host = cluster->socketFolder();
  account.account = role;
  for (const fs::path& root : {rootA, rootB}) {
    fs::create_directories(root / "config" / "vxm");
    platform::UserDefaults defaults((root / "config" / "vxm" / "defaults.ini").string());
    ASSERT_TRUE(account.store(defaults, *keys, password));
  }
  const std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS"))};

  const fs::path original = rootA / "home" / "Inbox" / "Shared.pdf";
  syncapp::writeFile(original, twoComputersPdf());
  Vxm a(rootA, {original.string()}, Vxm::Runtime::none, env);
  const std::string windowA = a.windowId("Shared.pdf");
  ASSERT_FALSE(windowA.empty()) << a.output();
  ASSERT_TRUE(a.pastBoot("Shared.pdf")) << a.output();
  ASSERT_TRUE(vxm_process::waitUntil([&] { return a.output().find("QuendrixSync: started") != std::string::npos; }, 60s))
      << a.output();

  // File ▸ Move to Cloud…: the menu opens on Open; Up wraps to Print, then
  // Page Setup, Open from Cloud… and Move to Cloud….
  a.keys(windowA, {"alt+f", "Up", "Up", "Up", "Up", "Return"});
  const fs::path movedA = rootA / "home" / "Documents" / "Quirnel" / "Shared.pdf";
  ASSERT_TRUE(vxm_process::waitUntil([&] { return fs::exists(movedA) && !fs::exists(original); }, 30s)) << a.output();
  ASSERT_TRUE(vxm_process::waitUntil([&] {
    return twoComputersCount(*cluster, role, "QDDocument") == "1" &&
           twoComputersCount(*cluster, role, "QDDocumentBytes") == "1";
  }, 60s)) << a.output();
  const std::string record =
      cluster->adminSQL("SELECT record_name FROM cloud.records WHERE owner = '" + role +
                        "' AND record_type = 'QDDocument'");
  ASSERT_EQ(record.rfind("doc-", 0), 0u) << record;
  const std::string id = record.substr(4);

  // The second computer opens the link; the document comes down first.
  Vxm b(rootB, {"quirnelapp://quendrix-doc?id=" + id}, Vxm::Runtime::none, env);
  const fs::path fileB = rootB / "home" / "Documents" / "Quirnel" / "Shared.pdf";
  std::string windowB;
  ASSERT_TRUE(vxm_process::waitUntil([&] {
    for (const std::string& w : vxm_process::visibleWindows(b, "Shared.pdf"))
      if (w != windowA) windowB = w;
    return !windowB.empty() && fs::exists(fileB);
  }, 60s)) << b.output();
  EXPECT_EQ(syncapp::readFile(fileB), syncapp::readFile(movedA));
  ASSERT_TRUE(b.pastBoot("Shared.pdf")) << b.output();

  // The first computer adds a note on page 1 (Edit ▸ Add Note, its popup) and saves.
  bool popup = false;
  for (int n = 1; n <= 5 && !popup; ++n) {
    std::vector<std::string> chords = {"alt+e"};
    for (int i = 0; i < n; ++i) chords.push_back("Down");
    chords.push_back("Return");
    a.keys(windowA, chords);
    std::this_thread::sleep_for(500ms);
    popup = !vxm_process::visibleWindows(a, "^Note$").empty();
    if (!popup) a.keys(windowA, {"Escape", "Escape"});
  }
  ASSERT_TRUE(popup) << "Edit ▸ Add Note did not open its popup\n" << a.output();
  const std::string note = a.windowId("^Note$");
  a.keys(note, {});
  a.run({"xdotool", "type", "--delay", "60", "Checked"});
  std::this_thread::sleep_for(300ms);
  const platform::RunResult geometry = a.run({"xdotool", "getwindowgeometry", "--shell", note});
  ASSERT_TRUE(geometry.ok()) << geometry.err;
  int x = 0, y = 0;
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
  }
  // Done: 13 + 312 from the bubble's left, 7 from its bottom, 76 x 24.
  a.run({"xdotool", "mousemove", "--sync", std::to_string(x + 13 + 312 + 38), std::to_string(y + 240 - 7 - 12)});
  a.run({"xdotool", "click", "1"});
  std::this_thread::sleep_for(800ms);
  a.keys(windowA, {"ctrl+s"});
  ASSERT_TRUE(vxm_process::waitUntil([&] { return syncapp::readFile(movedA).find("/Text") != std::string::npos; }, 60s))
      << a.output();

  // The second computer's window reloads and its file is the first's.
  ASSERT_TRUE(vxm_process::waitUntil([&] { return syncapp::readFile(fileB) == syncapp::readFile(movedA); }, 90s))
      << b.output();
  // Reopened: the document has a new window.
  EXPECT_TRUE(vxm_process::waitUntil([&] {
    for (const std::string& w : vxm_process::visibleWindows(b, "Shared.pdf"))
      if (w != windowA && w != windowB) return true;
    return false;
  }, 60s)) << b.output();
  EXPECT_TRUE(b.run({"cmp", fileB.string(), movedA.string()}).ok());
  EXPECT_TRUE(b.run({"qpdf", "--check", fileB.string()}).ok());
  const platform::RunResult text = b.run({"pdftotext", fileB.string(), "-"});
  ASSERT_TRUE(text.ok()) << text.err;
  EXPECT_NE(text.out.find("Hello"), std::string::npos) << text.out;
  const platform::RunResult json = b.run({"qpdf", "--json", "--json-key=qpdf", fileB.string()});
  ASSERT_TRUE(json.ok()) << json.err;
  bool found = false;
  const nlohmann::json saved = nlohmann::json::parse(json.out);
  for (const auto& [key, object] : saved.at("qpdf").at(1).items()) {
    const nlohmann::json value = object.is_object() ? object.value("value", nlohmann::json()) : nlohmann::json();
    if (value.is_object() && value.value("/Subtype", "") == "/Text") found = found || value.value("/Contents", "") == "u:Checked";
  }
  EXPECT_TRUE(found) << json.out;
  keys->remove(VXMCloudAccount::keyStoreService, role);
}

}  // namespace

// The status line on the private cloud cluster: it names what is wrong (no
// password, a refused one, a role without an account, a server that does not
// answer, one that went away mid-session) and never says up to date while a
// change waits to go up.
#include <gtest/gtest.h>

#include <string>

#include "sync/app/quendrix_sync.h"
#include "tests/pdf/pdf_test_util.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

namespace fs = std::filesystem;
using syncapp::pumpUntil;

vsync::SyncCloud statusCloud(test::CloudCluster& cluster, const std::string& role, std::optional<std::string> password) {
  vsync::SyncCloud c;
  c.containerIdentifier = "cloud.test.docs";
  c.password = std::move(password);
  c.settings = cluster.settingsFor(role);
  return c;
}

std::string statusPdf(const std::string& text) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
  return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                           "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                               "\nendstream"});
}

TEST(SyncAppStatusOnCluster, TheAccountsProblemsAreNamed) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("status_acct");
  const std::string password = cluster->addAccount(role, 1LL << 30);
  ASSERT_FALSE(password.empty());
  // A role that logs in but has no account on the server.
  const std::string bare = cluster->freshRole("status_bare");
  std::string err;
  cluster->adminSQL("CREATE ROLE " + bare + " LOGIN PASSWORD 'bare-password'", &err);
  ASSERT_TRUE(err.empty()) << err;
  vsync::SyncCloud unreachable = statusCloud(*cluster, role, password);
  unreachable.settings.host = (cluster->folder() / "no-server-here").string();
  const struct {
    const char* what;
    vsync::SyncCloud cloud;
    std::string text;
  } cases[] = {
      {"no password", statusCloud(*cluster, role, std::nullopt),
       "No password is stored for «" + role + "» — enter it in Settings ▸ General."},
      {"a wrong password", statusCloud(*cluster, role, "not-" + password),
       "The cloud server refused the password of «" + role + "» — check it in Settings ▸ General."},
      {"no account", statusCloud(*cluster, bare, "bare-password"), "«" + bare + "» has no account on the cloud server."},
      {"no server", unreachable,
       "The cloud server (" + unreachable.settings.host + ") cannot be reached; sync starts when it answers."},
  };
  for (const auto& c : cases) {
    syncapp::Rig rig(c.cloud);
    ASSERT_TRUE(pumpUntil([&] { return rig.sync().statusText() == c.text; }, 30))
        << c.what << ": " << rig.sync().statusText();
    EXPECT_EQ(rig.sync().activity().kind, vsync::SyncActivity::Kind::waitingForAccount) << c.what;
  }
}

TEST(SyncAppStatusOnCluster, AServerGoneMidSessionIsSaidAndAWaitingChangeIsNeverUpToDate) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("status_gone");
  syncapp::Rig rig(statusCloud(*cluster, role, cluster->addAccount(role, 1LL << 30)));
  VXMQuendrixSync& s = rig.sync();
  ASSERT_TRUE(pumpUntil([&] { return s.sync()->engine().hasPrivateEngine(); }, 30)) << s.statusText();
  const fs::path file = rig.folder() / "Plan.pdf";
  syncapp::writeFile(file, statusPdf("first"));
  const vsync::UUID id = s.sync()->enrol(file);
  auto pending = [&] {
    for (const auto& d : s.documents())
      if (d.id == id) return d.hasPendingUpload;
    return true;
  };
  ASSERT_TRUE(pumpUntil([&] { return !pending() && s.statusText().rfind("Up to date", 0) == 0; }, 60)) << s.statusText();

  // The server stops; a change made meanwhile waits.
  ASSERT_TRUE(cluster->stop("fast"));
  syncapp::writeFile(file, statusPdf("second, made while the server is away"));
  s.sync()->noteLocalChange(file);
  bool saidUpToDate = false;
  const bool named = pumpUntil([&] {
    s.scheduleRefresh();
    if (pending() && s.statusText().find("Up to date") != std::string::npos) saidUpToDate = true;
    return s.statusText().rfind("The connection to the cloud server was lost", 0) == 0 &&
           s.statusText().find("1 document waiting to upload.") != std::string::npos;
  }, 60);
  const std::string said = s.statusText();
  ASSERT_TRUE(cluster->start());
  EXPECT_TRUE(named) << said;
  EXPECT_FALSE(saidUpToDate) << "up to date while the change waited";

  // Back: the change goes up and the line says so.
  s.syncNow();
  EXPECT_TRUE(pumpUntil([&] {
    s.scheduleRefresh();
    if (pending() && s.statusText().find("Up to date") != std::string::npos) saidUpToDate = true;
    return !pending() && s.statusText().rfind("Up to date", 0) == 0;
  }, 90)) << s.statusText();
  EXPECT_FALSE(saidUpToDate) << "up to date while the change waited";
}

// Started while the server is down: the line says so, and sync starts by
// itself once the server answers.
TEST(SyncAppStatusOnCluster, AServerThatWasDownAtTheStartIsAskedAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("status_late");
  const vsync::SyncCloud cloud = statusCloud(*cluster, role, cluster->addAccount(role, 1LL << 30));
  ASSERT_TRUE(cluster->stop("fast"));
  syncapp::Rig rig(cloud);
  const std::string down = rig.sync().statusText();
  const bool cameBack = cluster->start();
  EXPECT_EQ(down, "The cloud server (" + cloud.settings.host + ") cannot be reached; sync starts when it answers.");
  ASSERT_TRUE(cameBack);
  EXPECT_TRUE(pumpUntil([&] { return rig.sync().sync()->engine().hasPrivateEngine(); }, 60)) << rig.sync().statusText();
  EXPECT_TRUE(pumpUntil([&] { return rig.sync().statusText().rfind("Up to date", 0) == 0; }, 60))
      << rig.sync().statusText();
}

}  // namespace

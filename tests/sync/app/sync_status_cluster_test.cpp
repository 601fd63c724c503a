// The status line on the private cloud cluster: it names what is wrong (no
// password, a refused one, a role without an account, a server that does not
// answer, one that went away mid-session) and never says up to date while a
// change waits to go up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <QCoreApplication>

#include "platform/core/main_queue.h"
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

// One account's computer on the cluster, with one document it enrols.
struct OneDocument {
  OneDocument(test::CloudCluster& cluster, const std::string& prefix)
      : role(cluster.freshRole(prefix)), rig(statusCloud(cluster, role, cluster.addAccount(role, 1LL << 30))) {}
  // Once the private engine is there, enrols `name` holding a page that says `text`.
  bool enrol(const std::string& name, const std::string& text) {
    if (!pumpUntil([&] { return rig.sync().sync()->engine().hasPrivateEngine(); }, 30)) return false;
    file = rig.folder() / name;
    syncapp::writeFile(file, statusPdf(text));
    id = rig.sync().sync()->enrol(file);
    return true;
  }
  // Whether the document's change still waits (or it is not listed yet).
  bool pending() {
    for (const auto& d : rig.sync().documents())
      if (d.id == id) return d.hasPendingUpload;
    return true;
  }
  bool upToDate() {
    return !pending() && rig.sync().statusText().rfind("Up to date", 0) == 0;
  }
  // Stops the server and changes the document meanwhile.
  bool changeWhileTheServerIsAway(test::CloudCluster& cluster) {
    if (!cluster.stop("fast")) return false;
    syncapp::writeFile(file, statusPdf("second, made while the server is away"));
    rig.sync().sync()->noteLocalChange(file);
    return true;
  }
  std::string role;
  syncapp::Rig rig;
  fs::path file;
  vsync::UUID id;
};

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
  OneDocument one(*cluster, "status_gone");
  VXMQuendrixSync& s = one.rig.sync();
  ASSERT_TRUE(one.enrol("Plan.pdf", "first")) << s.statusText();
  auto pending = [&] { return one.pending(); };
  ASSERT_TRUE(pumpUntil([&] { return one.upToDate(); }, 60)) << s.statusText();

  // The server stops; a change made meanwhile waits.
  ASSERT_TRUE(one.changeWhileTheServerIsAway(*cluster));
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

// Turns the main queue, its clock a tenth of a second a turn.
template <class Pred>
bool statusPumpSlowly(Pred pred, double seconds) {
  auto& q = platform::MainQueue::shared();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  while (std::chrono::steady_clock::now() < until) {
    q.advance(0.1);
    ctltest::drain();
    QCoreApplication::processEvents();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// A change made while the server was away goes up as soon as the server
// answers again (its listener is in place again), within 5 s of the main
// queue's clock (which every delay of sync reads), not at the end of the
// retry's back-off, which is more than that away. Nothing stays failed.
TEST(SyncAppStatusOnCluster, WhatWaitedGoesUpWhenTheServerAnswersAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  OneDocument one(*cluster, "status_back");
  VXMQuendrixSync& s = one.rig.sync();
  ASSERT_TRUE(one.enrol("Plan.pdf", "first")) << s.statusText();
  auto pending = [&] { return one.pending(); };
  ASSERT_TRUE(pumpUntil([&] { return one.upToDate(); }, 60)) << s.statusText();

  ASSERT_TRUE(one.changeWhileTheServerIsAway(*cluster));
  // Sends that fail: the back-off grows past a few seconds.
  const bool backedOff = pumpUntil([&] {
    const auto engine = s.sync()->engine().privateEngine();
    return engine && engine->retryDelay() >= 8;
  }, 60);
  ASSERT_TRUE(cluster->start());
  ASSERT_TRUE(backedOff);
  const auto back = std::chrono::steady_clock::now();
  const double clockBack = platform::MainQueue::shared().clock();
  EXPECT_TRUE(statusPumpSlowly([&] {
    s.scheduleRefresh();
    return !pending() && s.statusText().rfind("Up to date", 0) == 0;
  }, 60)) << s.statusText();
  const double clockUp = platform::MainQueue::shared().clock() - clockBack;
  std::printf("the waiting change went up %.1f s after the server answered again (%.1f s of the main queue's clock)\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count(), clockUp);
  EXPECT_LT(clockUp, 5.0);
  EXPECT_TRUE(s.errors().empty());
}

// The server's disk is full: the upload is refused for now, the row and the
// status line say what the server said, and the upload goes again by itself
// (with a back-off) until the server takes it; then nothing is left failed.
TEST(SyncAppStatusOnCluster, AServersFullDiskIsSaidAndTheUploadGoesByItselfOnceItHasRoom) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  OneDocument one(*cluster, "status_disk");
  const std::string& role = one.role;
  VXMQuendrixSync& s = one.rig.sync();
  // The server's own refusal of a full disk (SQL state 53100), for this account's chunks.
  std::string err;
  const std::string trigger = "status_disk_full_" + role;
  cluster->adminSQL("CREATE FUNCTION cloud." + trigger + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                    "NEW.owner = '" + role + "' THEN RAISE EXCEPTION 'could not extend file \"base/5/16437\": No "
                    "space left on device' USING ERRCODE = '53100'; END IF; RETURN NEW; END $$; CREATE TRIGGER " +
                        trigger + " BEFORE INSERT ON cloud.asset_chunks FOR EACH ROW EXECUTE FUNCTION cloud." + trigger +
                        "()",
                    &err);
  ASSERT_EQ(err, "");
  ASSERT_TRUE(one.enrol("Report.pdf", "refused by a full disk")) << s.statusText();
  const vsync::UUID id = one.id;
  auto pending = [&] { return one.pending(); };
  bool saidUpToDate = false;
  const bool said = pumpUntil([&] {
    s.scheduleRefresh();
    // (While the document is listed as waiting, or its error is known.)
    const bool listed = std::any_of(s.documents().begin(), s.documents().end(),
                                    [&](const vsync::QuendrixDocument& d) { return d.id == id && d.hasPendingUpload; });
    if ((listed || !s.errors().empty()) && s.statusText().find("Up to date") != std::string::npos)
      saidUpToDate = true;
    return s.errors().count(id) && s.errors().at(id).find("No space left on device") != std::string::npos &&
           s.statusText().find("No space left on device") != std::string::npos;
  }, 60);
  const std::string line = s.statusText();
  const std::string row = s.errors().count(id) ? s.errors().at(id) : std::string();
  cluster->adminSQL("DROP TRIGGER " + trigger + " ON cloud.asset_chunks; DROP FUNCTION cloud." + trigger + "()");
  EXPECT_TRUE(said) << line << " / " << row;
  EXPECT_NE(line.find("The cloud server stores nothing for now; sending goes on by itself."), std::string::npos) << line;
  EXPECT_FALSE(saidUpToDate) << "up to date while the server refused the upload";
  EXPECT_TRUE(pending()) << "the change must still wait";
  // Room again: no Try Again, the upload goes by itself and the error clears.
  EXPECT_TRUE(pumpUntil([&] {
    s.scheduleRefresh();
    return !pending() && s.errors().empty() && s.statusText().rfind("Up to date", 0) == 0;
  }, 120)) << s.statusText();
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

// Another client holds every connection the account may have when the
// application starts: the status says the server takes nothing of the
// account for now (not that it is away), and the start is asked again.
TEST(SyncAppStatusOnCluster, AStartWhileTheAccountsConnectionsAreHeldIsAskedAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("status_slots");
  const std::string password = cluster->addAccount(role, 1LL << 30, {"--connections", "2"});
  ASSERT_FALSE(password.empty());
  std::vector<std::unique_ptr<test::CloudCluster::Session>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<test::CloudCluster::Session>(*cluster, role, password));
    ASSERT_TRUE(held.back()->ok()) << held.back()->error();
  }
  syncapp::Rig rig(statusCloud(*cluster, role, password));
  EXPECT_TRUE(pumpUntil([&] {
    return rig.sync().statusText().rfind("The cloud server takes nothing of \u00AB" + role + "\u00BB for now", 0) == 0;
  }, 30)) << rig.sync().statusText();
  EXPECT_NE(rig.sync().statusText().find("no connection free"), std::string::npos) << rig.sync().statusText();
  held.clear();
  EXPECT_TRUE(pumpUntil([&] { return rig.sync().statusText().rfind("Up to date", 0) == 0; }, 60))
      << rig.sync().statusText();
}

}  // namespace

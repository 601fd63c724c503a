// End to end on the private cluster: what the synchroniser sends, read back
// by another client of the same account.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "platform/core/run_program.h"
#include "sync/documents/file_ops.h"
#include "tests/sync/synchroniser/crash_upload_run.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using vsync::QuendrixDocsSchema;
using vsync::UUID;

struct RoadServer {
  cloudtest::Account account;
  cloud::RecordID docID(const UUID& id) const {
    return {QuendrixDocsSchema::recordName(id), QuendrixDocsSchema::zoneID("pdf")};
  }
  cloud::RecordID bytesID(const UUID& id) const {
    return {QuendrixDocsSchema::bytesRecordName(id), QuendrixDocsSchema::bytesZoneID("pdf")};
  }
  std::optional<cloud::Record> record(const cloud::RecordID& id) { return cloudtest::fetch(*account.client, id).record; }
  std::string text(const cloud::Record& r, const std::string& key) {
    const auto* v = r.get(key);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "";
  }
};

bool roadSettled(synctest::Device& d, const UUID& id) {
  auto row = d.sync->store().row(id);
  return row && row->pendingMask == 0;
}

// Enrols "Report.pdf" holding `bytes` and waits until its upload is told
// as waiting with `why` in its message; none (and the lines logged so far
// as the failure) when it never is.
std::optional<UUID> enrolUntilUploadWaits(synctest::Device& d, const std::string& bytes, const std::string& why) {
  const auto file = d.docs() / "Report.pdf";
  synctest::writeFile(file, bytes);
  const UUID id = d.sync->enrol(file);
  auto waiting = [&] {
    for (const auto& c : d.changes())
      if (c.kind == vsync::QuendrixDocumentChange::Kind::uploadWaiting && c.docID == id &&
          c.message.find(why) != std::string::npos)
        return true;
    return false;
  };
  if (synctest::pump(waiting)) return id;
  std::string all;
  for (auto& l : d.lines()) all += l + "\n";
  ADD_FAILURE() << "never told as waiting with «" << why << "»:\n" << all;
  return std::nullopt;
}

// The content record of `id` holds `bytes`, and its document record is there.
void expectOnServer(RoadServer& server, const UUID& id, const std::string& bytes) {
  const auto content = server.record(server.bytesID(id));
  ASSERT_TRUE(content);
  EXPECT_EQ(synctest::readFile(std::get<cloud::Asset>(*content->get("content")).fileURL), bytes);
  EXPECT_TRUE(server.record(server.docID(id)));
}

TEST(SynchroniserRoadUp, ADroppedInPdfGoesUpContentFirstAndFollowsEditsMovesAndDeletions) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  RoadServer server{cloudtest::account(*cluster, cluster->freshRole("road_up"))};
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, server.account.role, server.account.password));
  d.sync->setSyncAll(true);
  ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);

  const auto file = d.docs() / "Plan.pdf";
  synctest::writeFile(file, synctest::pdfBytes("first"));
  d.sync->syncNow();
  auto id = d.sync->documentID(file);
  ASSERT_TRUE(id);
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(file), id);
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, *id); }));

  // Content before metadata.
  const auto lines = d.lines();
  const auto bytesLine = std::find_if(lines.begin(), lines.end(), [&](auto& l) { return l.find("\u21E7 bytes of \u00ABPlan\u00BB") != std::string::npos; });
  const auto metaLine = std::find(lines.begin(), lines.end(), d.prefix() + "\u21E7 \u00ABPlan\u00BB");
  ASSERT_NE(bytesLine, lines.end());
  ASSERT_NE(metaLine, lines.end());
  EXPECT_LT(bytesLine, metaLine);

  const std::string firstHash = vsync::QuendrixFileHash::sha256Hex(file);
  auto bytes = server.record(server.bytesID(*id));
  auto meta = server.record(server.docID(*id));
  ASSERT_TRUE(bytes && meta);
  ASSERT_TRUE(bytes->modificationDate && meta->modificationDate);
  EXPECT_LT(bytes->modificationDate->since1970, meta->modificationDate->since1970) << "the server got the content first";
  EXPECT_EQ(server.text(*meta, "relativePath"), "Plan.pdf");
  EXPECT_EQ(server.text(*meta, "contentHash"), firstHash);
  EXPECT_EQ(server.text(*meta, "deviceName"), "Test PC");
  const auto* asset = bytes->get("content");
  ASSERT_TRUE(asset && std::holds_alternative<cloud::Asset>(*asset));
  const auto assetFile = std::get<cloud::Asset>(*asset).fileURL;
  EXPECT_EQ(vsync::QuendrixFileHash::sha256Hex(assetFile), firstHash);
  platform::RunOptions qpdf;
  qpdf.argv = {"qpdf", "--check", assetFile.string()};
  EXPECT_TRUE(platform::run_program(qpdf).ok());
  EXPECT_TRUE(std::filesystem::is_empty(d.sync->outboxDirectory()));

  // An edit sends the new hash.
  synctest::writeFile(file, synctest::pdfBytes("second, longer"));
  d.sync->noteLocalChange(file);
  d.sync->waitUntilIdle();
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, *id); }));
  const std::string secondHash = vsync::QuendrixFileHash::sha256Hex(file);
  EXPECT_NE(secondHash, firstHash);
  EXPECT_EQ(server.text(*server.record(server.docID(*id)), "contentHash"), secondHash);
  EXPECT_EQ(server.text(*server.record(server.bytesID(*id)), "contentHash"), secondHash);
  const auto bytesTag = server.record(server.bytesID(*id))->recordChangeTag;

  // A move in the file manager sends only the new path.
  std::filesystem::create_directories(d.docs() / "Work");
  std::filesystem::rename(file, d.docs() / "Work" / "Plan B.pdf");
  d.sync->syncNow();
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, *id); }));
  EXPECT_EQ(d.sync->documentID(d.docs() / "Work" / "Plan B.pdf"), id);
  EXPECT_EQ(server.text(*server.record(server.docID(*id)), "relativePath"), "Work/Plan B.pdf");
  EXPECT_EQ(server.record(server.bytesID(*id))->recordChangeTag, bytesTag);
  // The move's send and the fetch after it are done before the file goes.
  d.sync->waitUntilIdle();

  // Its file deleted: a placeholder, nothing sent; put back: local, no bytes sent.
  const std::string kept = synctest::readFile(d.docs() / "Work" / "Plan B.pdf");
  std::filesystem::remove(d.docs() / "Work" / "Plan B.pdf");
  d.sync->syncNow();
  EXPECT_EQ(d.sync->document(*id)->bytesState, vsync::QuendrixDocumentBytesState::cloudOnly());
  {
    // The state is set before the line is logged, on the work queue.
    const bool logged = synctest::pump(
        [&] { return d.logged("\u00ABPlan B\u00BB is no longer on this device \u2014 still in the cloud"); }, 0);
    std::string seen;
    for (const std::string& l : d.lines()) seen += l + "\n";
    EXPECT_TRUE(logged) << seen;
  }
  ASSERT_TRUE(server.record(server.docID(*id)));
  synctest::writeFile(d.docs() / "Work" / "Plan B.pdf", kept);
  vsync::QuendrixDocumentTag::write(*id, d.docs() / "Work" / "Plan B.pdf");
  d.sync->syncNow();
  EXPECT_EQ(d.sync->document(*id)->bytesState, vsync::QuendrixDocumentBytesState::local());
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, *id); }));
  EXPECT_EQ(server.record(server.bytesID(*id))->recordChangeTag, bytesTag);
}

// Many documents enrolled at once on an empty account: each document's
// record is staged once its bytes are up, while the send of the others'
// bytes goes on; the documents' zone is made before the first of them goes,
// so none meets a missing zone, each zone is made once and each record is
// written once.
TEST(SynchroniserRoadUp, ManyDocumentsAtOnceMakeEachZoneOnceAndWriteEachRecordOnce) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  constexpr int kDocuments = 300;
  test::TempFolder tmp;
  RoadServer server{cloudtest::account(*cluster, cluster->freshRole("road_up_many"))};
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, server.account.role, server.account.password));
  ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
  std::vector<UUID> ids;
  for (int i = 0; i < kDocuments; ++i) {
    const auto file = d.docs() / ("Doc " + std::to_string(i) + ".pdf");
    synctest::writeFile(file, synctest::pdfBytes("document " + std::to_string(i)));
    ids.push_back(d.sync->enrol(file));
  }
  ASSERT_TRUE(synctest::pump([&] { return d.sync->store().pendingRows().empty(); }));
  int missing = 0;
  for (const auto& l : d.lines()) missing += l.find(" missing \u2014 creating it again") != std::string::npos;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(d.loggedCount("zone QuendrixDocs-pdf queued for creation"), 1);
  EXPECT_EQ(d.loggedCount("zone QuendrixDocs-pdf-bytes queued for creation"), 1);
  // Two zones made, two records written a document.
  EXPECT_EQ(cluster->adminSQL("SELECT last_position FROM cloud.accounts WHERE owner = '" + server.account.role + "'"),
            std::to_string(2 + 2 * kDocuments));
  for (const UUID& id : {ids.front(), ids.back()}) EXPECT_TRUE(server.record(server.docID(id)));
}

TEST(SynchroniserRoadUp, AFullStoragePausesOnceAndRetrySendingFinishes) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  RoadServer server{cloudtest::account(*cluster, cluster->freshRole("road_quota"), 4000)};
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, server.account.role, server.account.password));
  ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
  std::vector<UUID> ids;
  for (int i = 0; i < 3; ++i) {
    const auto f = d.docs() / ("Big " + std::to_string(i) + ".pdf");
    synctest::writeFile(f, synctest::pdfBytes("big " + std::to_string(i), 6000));
    ids.push_back(d.sync->enrol(f));
  }
  ASSERT_TRUE(synctest::pump([&] { return d.eventCount(vsync::QuendrixDocumentEvent::Kind::quotaExceeded) > 0; }));
  synctest::turns(30);  // later refusals of the same pause
  EXPECT_TRUE(d.sync->isQuotaPaused());
  EXPECT_EQ(d.eventCount(vsync::QuendrixDocumentEvent::Kind::quotaExceeded), 1);
  EXPECT_EQ(d.loggedCount("cloud storage full \u2014 uploads paused until retrySending()"), 1);
  for (const auto& id : ids) {
    EXPECT_NE(d.row(id).pendingMask, 0) << "nothing is lost";
    EXPECT_FALSE(d.sync->document(id)->uploadFraction) << "no progress shown while paused";
  }
  d.sync->setUploadFraction(0.5, ids[0]);
  EXPECT_FALSE(d.sync->uploadFraction(ids[0]));

  std::string err;
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = 100000000 WHERE owner = '" + server.account.role + "';",
                    &err);
  ASSERT_TRUE(err.empty()) << err;
  d.sync->retrySending();
  ASSERT_TRUE(synctest::pump([&] {
    return std::all_of(ids.begin(), ids.end(), [&](const UUID& id) { return roadSettled(d, id); });
  }));
  EXPECT_TRUE(d.logged("sending resumed after the quota pause"));
  EXPECT_EQ(d.eventCount(vsync::QuendrixDocumentEvent::Kind::sendingResumed), 1);
  for (const auto& id : ids) EXPECT_TRUE(server.record(server.bytesID(id)));
}

// A session of the account stopped while it held the account's lock (its
// server process stopped mid-upload): a save met with it waits a few
// seconds, is told as waiting with why, stays pending and goes up once the
// session is gone.
TEST(SynchroniserRoadUp, ASaveMetWithTheLockOfAStoppedSessionWaitsAndGoesOnceItEnds) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  RoadServer server{cloudtest::account(*cluster, cluster->freshRole("road_stopped"))};
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, server.account.role, server.account.password));
  ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
  test::CloudCluster::Session holder(*cluster, server.account.role, server.account.password);
  ASSERT_TRUE(holder.ok()) << holder.error();
  holder.exec("BEGIN");
  holder.exec("SELECT cloud.lock_account()");
  ASSERT_EQ(holder.error(), "");
  const auto stopped = holder.stopServerProcess();
  ASSERT_TRUE(stopped->stopped());

  const std::string bytes = synctest::pdfBytes("saved while the lock is held", 1500000);
  const std::optional<UUID> waited = enrolUntilUploadWaits(d, bytes, "holds its lock");
  ASSERT_TRUE(waited);
  const UUID id = *waited;
  EXPECT_EQ(d.changeCount(vsync::QuendrixDocumentChange::Kind::uploadFailed), 0);
  EXPECT_NE(d.row(id).pendingMask, 0) << "nothing is lost";

  stopped->goOn();
  cluster->adminSQL("SELECT pg_terminate_backend(" + std::to_string(stopped->pid()) + ")");
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, id); }));
  expectOnServer(server, id, bytes);
}

// A save the server's statement time-out ends (it waited for the lock of a
// session that holds it, longer than the account's statement time-out) is
// no failure of the document: it stays pending, is told as waiting with
// why, and goes up once the lock is free.
TEST(SynchroniserRoadUp, ASaveEndedByTheStatementTimeOutWaitsAndGoesLater) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  RoadServer server;
  server.account.role = cluster->freshRole("road_ended");
  server.account.password = cluster->addAccount(server.account.role, 1LL << 32, {"--statement-timeout", "1"});
  ASSERT_FALSE(server.account.password.empty());
  server.account.client =
      std::make_unique<cloud::CloudClient>(cluster->settingsFor(server.account.role), server.account.password);
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, server.account.role, server.account.password));
  ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
  auto holder = std::make_unique<test::CloudCluster::Session>(*cluster, server.account.role, server.account.password);
  ASSERT_TRUE(holder->ok()) << holder->error();
  holder->exec("BEGIN");
  holder->exec("SELECT cloud.lock_account()");
  ASSERT_EQ(holder->error(), "");

  const std::string bytes = synctest::pdfBytes("saved while the server ends statements", 1500000);
  const std::optional<UUID> waited = enrolUntilUploadWaits(d, bytes, "ended the request before it finished");
  ASSERT_TRUE(waited);
  const UUID id = *waited;
  // The status says so too, as the server's refusal for now.
  const auto lastActivity = [&] {
    vsync::SyncActivity last;
    for (const auto& c : d.changes())
      if (c.kind == vsync::QuendrixDocumentChange::Kind::activity) last = c.activity;
    return last;
  };
  EXPECT_TRUE(synctest::pump([&] {
    const auto a = lastActivity();
    return a.kind == vsync::SyncActivity::Kind::failed && a.problem == vsync::SyncActivity::Problem::serverRefused &&
           a.message.find("ended the request before it finished") != std::string::npos;
  }));
  synctest::turns(10);
  EXPECT_EQ(d.changeCount(vsync::QuendrixDocumentChange::Kind::uploadFailed), 0);
  EXPECT_NE(d.row(id).pendingMask, 0) << "nothing is lost";
  EXPECT_FALSE(d.loggedStart("save failed"));

  holder.reset();
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, id); }, 5));
  EXPECT_TRUE(synctest::pump([&] { return lastActivity().kind == vsync::SyncActivity::Kind::idle; }));
  expectOnServer(server, id, bytes);
}

// Another client of the account holds all of its connections (its
// CONNECTION LIMIT), when this device starts and later while it runs: a save
// is no failure of the document, nor a conflict; it waits told why, and goes
// once a slot is free (the start asked again, as the application does).
TEST(SynchroniserRoadUp, SavesWhileTheAccountsConnectionsAreHeldWaitAndGo) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  RoadServer server;
  server.account.role = cluster->freshRole("road_slots");
  // Room for the device's sessions and the test's own reader.
  constexpr std::size_t kSlots = 6;
  server.account.password =
      cluster->addAccount(server.account.role, 1LL << 32, {"--connections", std::to_string(kSlots)});
  ASSERT_FALSE(server.account.password.empty());
  std::vector<std::unique_ptr<test::CloudCluster::Session>> held;
  // Takes every slot of the account, ending this device's sessions until
  // the other client holds them all.
  const auto hold = [&] {
    for (int tries = 0; held.size() < kSlots && tries < 200; ++tries) {
      cluster->adminSQL("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = '" +
                        server.account.role + "' AND application_name = 'vxm-sync'");
      auto session =
          std::make_unique<test::CloudCluster::Session>(*cluster, server.account.role, server.account.password);
      if (session->ok()) held.push_back(std::move(session));
    }
    return held.size() == kSlots;
  };
  const auto noLoss = [](synctest::Device& d, const UUID& id) {
    EXPECT_EQ(d.changeCount(vsync::QuendrixDocumentChange::Kind::uploadFailed), 0);
    EXPECT_EQ(d.changeCount(vsync::QuendrixDocumentChange::Kind::conflictCopyCreated), 0);
    EXPECT_NE(d.row(id).pendingMask, 0) << "nothing is lost";
    EXPECT_FALSE(d.loggedStart("save failed"));
  };
  const std::string said = "no connection free for the account";
  ASSERT_TRUE(hold());
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, server.account.role, server.account.password));
  const auto refused = d.sync->start();
  EXPECT_EQ(refused.kind, vsync::SyncActivity::Kind::waitingForAccount);
  EXPECT_EQ(refused.problem, vsync::SyncActivity::Problem::serverRefused);
  EXPECT_NE(refused.message.find(said), std::string::npos) << refused.message;
  const auto file = d.docs() / "Report.pdf";
  const std::string first = synctest::pdfBytes("saved while the account's connections are held");
  synctest::writeFile(file, first);
  const UUID id = d.sync->enrol(file);
  synctest::turns(10);
  noLoss(d, id);

  held.clear();
  ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, id); }));
  server.account.client =
      std::make_unique<cloud::CloudClient>(cluster->settingsFor(server.account.role), server.account.password);
  expectOnServer(server, id, first);
  server.account.client.reset();

  // While it runs: its sessions end and another client takes their slots.
  ASSERT_TRUE(hold());
  const std::string second = synctest::pdfBytes("saved again while they are held", 300000);
  synctest::writeFile(file, second);
  d.sync->noteLocalChange(file);
  EXPECT_TRUE(synctest::pump([&] {
    for (const auto& c : d.changes())
      if (c.kind == vsync::QuendrixDocumentChange::Kind::uploadWaiting && c.docID == id &&
          c.message.find(said) != std::string::npos)
        return true;
    return false;
  })) << "the wait is told with its reason";
  noLoss(d, id);

  held.clear();
  ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, id); }));
  server.account.client =
      std::make_unique<cloud::CloudClient>(cluster->settingsFor(server.account.role), server.account.password);
  expectOnServer(server, id, second);
  EXPECT_EQ(d.changeCount(vsync::QuendrixDocumentChange::Kind::conflictCopyCreated), 0);
}

// The program itself, run again as the device whose process dies: it sends
// the content of the folder's one PDF and, told to, dies by SIGKILL once the
// content record is saved and before the metadata record goes.
TEST(SynchroniserChildProcess, RunsTheDeviceWhenAsked) {
  const char* root = std::getenv("VXM_SYNC_CHILD_ROOT");
  if (!root) GTEST_SKIP() << "only as the child of SynchroniserRoadUp.AProcessKilledBetweenContentAndMetadataResumes";
  const std::string mode = std::getenv("VXM_SYNC_CHILD_MODE");
  vsync::SyncCloud c;
  c.containerIdentifier = synctest::kContainer;
  c.settings.host = std::getenv("VXM_SYNC_CHILD_HOST");
  c.settings.port = "5432";
  c.settings.database = "postgres";
  c.settings.account = std::getenv("VXM_SYNC_CHILD_ROLE");
  c.settings.sslmode = "disable";
  c.settings.connectTimeoutSeconds = 5;
  c.settings.assetFolder = std::filesystem::path(root) / "child-assets";
  c.password = std::getenv("VXM_SYNC_CHILD_PASSWORD");
  synctest::Device d(root, c, "pdf", [mode](const std::string& line) {
    if (mode == "kill" && line.find("\u21E7 bytes of") != std::string::npos) ::kill(::getpid(), SIGKILL);
  });
  d.sync->setSyncAll(true);
  ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(synctest::pump([&] {
    auto rows = d.sync->store().allRows();
    return rows.size() == 1 && rows[0].pendingMask == 0;
  }));
}

TEST(SynchroniserRoadUp, AProcessKilledBetweenContentAndMetadataResumesAndSendsEachRecordOnce) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  RoadServer server{cloudtest::account(*cluster, cluster->freshRole("road_kill"))};
  const auto file = tmp.path() / "Quirnel" / "Plan.pdf";
  synctest::writeFile(file, synctest::pdfBytes("killed", 5000));
  auto runChild = [&](const std::string& mode) {
    platform::RunOptions o;
    o.argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
              "--gtest_filter=SynchroniserChildProcess.RunsTheDeviceWhenAsked"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VXM_SYNC_CHILD_ROOT=" + tmp.path().string());
    env.push_back("VXM_SYNC_CHILD_MODE=" + mode);
    env.push_back("VXM_SYNC_CHILD_HOST=" + cluster->socketFolder());
    env.push_back("VXM_SYNC_CHILD_ROLE=" + server.account.role);
    env.push_back("VXM_SYNC_CHILD_PASSWORD=" + server.account.password);
    o.environment = env;
    o.time_limit = std::chrono::seconds(90);
    return platform::run_program(o);
  };
  const auto killed = runChild("kill");
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
  const auto id = vsync::QuendrixDocumentTag::read(file);
  ASSERT_TRUE(id);
  EXPECT_TRUE(server.record(server.bytesID(*id)));
  EXPECT_FALSE(server.record(server.docID(*id)));

  const auto resumed = runChild("finish");
  ASSERT_TRUE(resumed.ok()) << resumed.out << resumed.err;
  auto metaZone = cloudtest::zoneChanges(*server.account.client, QuendrixDocsSchema::zoneName("pdf"), std::nullopt);
  auto bytesZone = cloudtest::zoneChanges(*server.account.client, QuendrixDocsSchema::bytesZoneName("pdf"), std::nullopt);
  ASSERT_EQ(metaZone.changed.size(), 1u);
  ASSERT_EQ(bytesZone.changed.size(), 1u);
  const auto hash = vsync::QuendrixFileHash::sha256Hex(file);
  EXPECT_EQ(server.text(metaZone.changed[0], "contentHash"), hash);
  const auto* asset = bytesZone.changed[0].get("content");
  ASSERT_TRUE(asset && std::holds_alternative<cloud::Asset>(*asset));
  EXPECT_EQ(vsync::QuendrixFileHash::sha256Hex(std::get<cloud::Asset>(*asset).fileURL), hash);
}

// The sending computer of crash_upload_run.h, run by the test below.
TEST(SynchroniserCrashChild, RunsTheSenderWhenAsked) {
  if (!crashupload::isChild()) GTEST_SKIP() << "only as the child of SynchroniserRoadUp.AKillAtAnyMomentOfAnUpload...";
  ASSERT_EQ(crashupload::child(), 0);
}

// A sender killed at a random moment of sending its documents, and started
// again: every document reaches the other computer with the sender's bytes,
// no record on the server lacks its name or path, and neither computer has
// anything waiting or failed. (Three moments a run here; the benchmark
// bench/sync/crash_upload.cpp runs twenty of a thousand documents.)
TEST(SynchroniserRoadUp, AKillAtAnyMomentOfAnUploadLosesNoDocument) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::random_device device;
  int killed = 0;
  for (int round = 0; round < 3; ++round) {
    test::TempFolder tmp;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const crashupload::Outcome o =
        crashupload::run(*cluster, tmp.path(), self, {"--gtest_filter=SynchroniserCrashChild.RunsTheSenderWhenAsked"},
                         24, 3000, seed, std::chrono::seconds(90),
                         round == 1 ? crashupload::Moment::uploadLines : crashupload::Moment::contentOnServer);
    std::printf("run %d: killed %d after %d %s; resumed in %.1f s; %d of %d received in %.1f s\n", round,
                o.killed, o.killedAfterLines, o.byServer ? "content records on the server" : "upload lines",
                o.resumeSeconds, o.received, o.documents, o.receiveSeconds);
    killed += o.killed;
    EXPECT_TRUE(o.ok()) << o.why << " (killed " << o.killed << " after " << o.killedAfterLines << " lines; "
                        << o.received << " received, " << o.halfRecords << " half records, " << o.senderWaiting
                        << " waiting on the sender, " << o.receiverWaiting << " on the receiver, "
                        << o.receiverFailures << " failed downloads, receiver idle " << o.receiverIdle << ")";
  }
  // (A moment past the end of the sending finds the sender done.)
  EXPECT_GT(killed, 0) << "no run was killed while it sent";
}

// A server that holds a document record without its name and path (what a
// version of before left after a crash), and the sender's row that never
// learnt a path: started again, the sender sends the record whole, and
// another computer takes the document.
TEST(SynchroniserRoadUp, ARecordLeftWithoutNameAndPathIsSentAgainWholeAtTheStart) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  RoadServer server{cloudtest::account(*cluster, cluster->freshRole("road_half"))};
  const auto cloud = synctest::cloudFor(*cluster, server.account.role, server.account.password);
  UUID id;
  {
    synctest::Device a(tmp.path() / "A", cloud);
    ASSERT_EQ(a.sync->start().kind, vsync::SyncActivity::Kind::idle);
    const auto file = a.docs() / "Plan.pdf";
    synctest::writeFile(file, synctest::pdfBytes("half"));
    id = a.sync->enrol(file);
    ASSERT_TRUE(synctest::pump([&] { return roadSettled(a, id); }));
    a.sync->stop();
    a.sync->waitUntilIdle();
    auto row = a.row(id);
    row.cloudPath.reset();
    a.sync->store().upsert(row);
  }
  std::string err;
  cluster->adminSQL("UPDATE cloud.records SET fields = fields - 'name' - 'relativePath' WHERE owner = '" +
                        server.account.role + "' AND record_type = 'QDDocument'",
                    &err);
  ASSERT_EQ(err, "");
  ASSERT_EQ(server.text(*server.record(server.docID(id)), "relativePath"), "");

  synctest::Device a(tmp.path() / "A", cloud);
  ASSERT_EQ(a.sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(synctest::pump([&] {
    const auto r = server.record(server.docID(id));
    return r && server.text(*r, "relativePath") == "Plan.pdf" && roadSettled(a, id);
  }));
  EXPECT_EQ(server.text(*server.record(server.docID(id)), "name"), "Plan");
  synctest::Device b(tmp.path() / "B", cloud);
  ASSERT_EQ(b.sync->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(synctest::pump([&] {
    if (!b.sync->engine().isFetchRequestRunning()) b.sync->engine().requestFetch();
    return std::filesystem::exists(b.docs() / "Plan.pdf");
  }));
}

TEST(SynchroniserRoadUp, AnAccountSwitchKeepsEveryFileAndForgetsCloudOnlyRows) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  const std::string role = cluster->freshRole("road_switch");
  const std::string first = cluster->addAccount(role, 1LL << 30);
  UUID kept, gone;
  const auto keptFile = tmp.path() / "Quirnel" / "Kept.pdf";
  const std::string keptBytes = synctest::pdfBytes("kept");
  {
    synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, role, first));
    ASSERT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
    synctest::writeFile(keptFile, keptBytes);
    synctest::writeFile(d.docs() / "Gone.pdf", synctest::pdfBytes("gone"));
    kept = d.sync->enrol(keptFile);
    gone = d.sync->enrol(d.docs() / "Gone.pdf");
    ASSERT_TRUE(synctest::pump([&] { return roadSettled(d, kept) && roadSettled(d, gone); }));
    std::filesystem::remove(d.docs() / "Gone.pdf");
    d.scan();
    ASSERT_EQ(d.row(gone).bytesState, vsync::QuendrixDocumentStore::BytesState::cloudOnly);
    synctest::writeFile(d.sync->outboxDirectory() / ".stray", "x");
  }
  // Another account under the same name: nothing of the first is left.
  for (const char* table : {"changes", "change_floor", "zones", "accounts"}) {
    std::string err;
    cluster->adminSQL(std::string("DELETE FROM cloud.") + table + " WHERE owner = '" + role + "'", &err);
    ASSERT_TRUE(err.empty()) << table << ": " << err;
  }
  cluster->adminSQL("DROP ROLE " + role);
  const std::string second = cluster->addAccount(role, 1LL << 30);
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, role, second));
  d.sync->start();
  ASSERT_TRUE(synctest::pump([&] { return d.logged("cloud account changed — local sync state reset (files kept)"); }));
  d.sync->waitUntilIdle();
  EXPECT_FALSE(d.sync->store().row(gone));
  const auto row = d.row(kept);
  EXPECT_EQ(row.pendingMask, 3);
  EXPECT_EQ(row.syncedHash, "");
  EXPECT_EQ(row.remoteHash, "");
  EXPECT_FALSE(row.systemFields);
  EXPECT_FALSE(row.cloudPath);
  EXPECT_EQ(synctest::readFile(keptFile), keptBytes);
  EXPECT_TRUE(std::filesystem::is_empty(d.sync->outboxDirectory()));
}

}  // namespace

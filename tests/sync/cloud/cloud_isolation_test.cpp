#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <future>
#include <string>
#include <thread>

#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"
#include "tests/sync/synchroniser/stalling_proxy.h"

namespace {

using cloud::ErrorCode;

void isolationWrite(const std::filesystem::path& p, std::size_t n, char c) {
  std::ofstream(p, std::ios::binary) << std::string(n, c);
}

// The record is absent or whole: its chunks add up to its asset's size.
void isolationExpectAbsentOrWhole(test::CloudCluster& cluster, const std::string& owner, const std::string& name,
                                  std::int64_t size) {
  std::string err;
  const std::string records = cluster.adminSQL(
      "SELECT count(*) FROM cloud.records WHERE owner = '" + owner + "' AND record_name = '" + name + "'", &err);
  ASSERT_TRUE(err.empty()) << err;
  const std::string bytes = cluster.adminSQL("SELECT coalesce(sum(octet_length(data)), 0) FROM cloud.asset_chunks "
                                             "WHERE owner = '" + owner + "' AND record_name = '" + name + "'");
  if (records == "0") EXPECT_EQ(bytes, "0");
  else EXPECT_EQ(bytes, std::to_string(size));
}

TEST(CloudOnCluster, ATerminatedBackendBetweenChunksLeavesNoHalfRecord) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("atom_t"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "A"));
  test::TempFolder tmp;
  const std::size_t size = 40u << 20;
  isolationWrite(tmp.path() / "big", size, 'b');
  auto r = cloudtest::record("A", "upload");
  r.set("content", cloud::Asset{tmp.path() / "big", 0, ""});
  std::atomic<bool> stop{false};
  std::thread killer([&] {
    while (!stop.load()) {
      const std::string n = cluster->adminSQL(
          "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = '" + a.role + "' AND "
          "xact_start IS NOT NULL AND query LIKE 'SELECT cloud.put_asset_chunk%'");
      if (n != "0" && !n.empty()) break;
    }
  });
  auto out = cloudtest::save(*a.client, r);
  stop.store(true);
  killer.join();
  ASSERT_FALSE(out.saved) << "the upload finished before it was cut";
  ASSERT_TRUE(out.done);
  EXPECT_TRUE(out.done->code == ErrorCode::networkFailure || out.done->code == ErrorCode::networkUnavailable)
      << static_cast<int>(out.done->code) << " " << out.done->userInfo;
  isolationExpectAbsentOrWhole(*cluster, a.role, "upload", static_cast<std::int64_t>(size));
  // The client reconnects for the next operation.
  EXPECT_EQ(cloudtest::fetch(*a.client, r.recordID()).itemError->code, ErrorCode::unknownItem);
}

TEST(CloudOnCluster, AnImmediateStopMidUploadLeavesNoHalfRecord) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("atom_s"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "A"));
  test::TempFolder tmp;
  const std::size_t size = 40u << 20;
  isolationWrite(tmp.path() / "big", size, 's');
  auto r = cloudtest::record("A", "upload");
  r.set("content", cloud::Asset{tmp.path() / "big", 0, ""});
  std::promise<cloudtest::SaveOutcome> result;
  std::thread saver([&] { result.set_value(cloudtest::save(*a.client, r)); });
  for (int i = 0; i < 2000; ++i) {
    const std::string n = cluster->adminSQL(
        "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + a.role +
        "' AND query LIKE 'SELECT cloud.put_asset_chunk%'");
    if (n != "0" && !n.empty()) break;
  }
  ASSERT_TRUE(cluster->stop("immediate"));
  auto out = result.get_future().get();
  saver.join();
  ASSERT_TRUE(cluster->start());
  ASSERT_FALSE(out.saved) << "the upload finished before the stop";
  ASSERT_TRUE(out.done);
  EXPECT_TRUE(out.done->code == ErrorCode::networkFailure || out.done->code == ErrorCode::networkUnavailable)
      << static_cast<int>(out.done->code) << " " << out.done->userInfo;
  isolationExpectAbsentOrWhole(*cluster, a.role, "upload", static_cast<std::int64_t>(size));
  // While the server is down a save is a network error, never a success.
  ASSERT_TRUE(cluster->stop("fast"));
  auto small = cloudtest::record("A", "small");
  small.set("t", std::string("x"));
  auto down = cloudtest::save(*a.client, small);
  ASSERT_TRUE(cluster->start());
  EXPECT_FALSE(down.saved);
  ASSERT_TRUE(down.done);
  EXPECT_TRUE(down.done->code == ErrorCode::networkUnavailable || down.done->code == ErrorCode::networkFailure);
  EXPECT_TRUE(cloudtest::save(*a.client, small).saved);
}

TEST(CloudOnCluster, NoAccountSeesOrChangesAnothersRecords) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("iso_a"));
  auto b = cloudtest::account(*cluster, cluster->freshRole("iso_b"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "Docs"));
  test::TempFolder tmp;
  isolationWrite(tmp.path() / "f", 1000, 'a');
  auto r = cloudtest::record("Docs", "doc-1");
  r.set("title", std::string("A's"));
  r.set("content", cloud::Asset{tmp.path() / "f", 0, ""});
  auto saved = cloudtest::save(*a.client, r);
  ASSERT_TRUE(saved.saved);

  // Through the client, B finds nothing of A's and changes nothing.
  EXPECT_EQ(cloudtest::fetch(*b.client, r.recordID()).itemError->code, ErrorCode::unknownItem);
  auto overwrite = cloudtest::record("Docs", "doc-1");
  overwrite.set("title", std::string("B's"));
  overwrite.recordChangeTag = saved.saved->recordChangeTag;
  EXPECT_EQ(cloudtest::save(*b.client, overwrite).itemError->code, ErrorCode::zoneNotFound);
  EXPECT_EQ(cloudtest::remove(*b.client, r.recordID())->code, ErrorCode::zoneNotFound);
  EXPECT_EQ(cloudtest::deleteZone(*b.client, "Docs")->code, ErrorCode::zoneNotFound);
  EXPECT_TRUE(cloudtest::databaseChanges(*b.client, std::nullopt).changed.empty());
  // B's own zone of the same name is B's alone.
  ASSERT_FALSE(cloudtest::saveZone(*b.client, "Docs"));
  EXPECT_EQ(cloudtest::save(*b.client, overwrite).itemError->code, ErrorCode::unknownItem);
  EXPECT_TRUE(cloudtest::zoneChanges(*b.client, "Docs", std::nullopt).changed.empty());

  // Direct SQL as B.
  std::string err;
  EXPECT_EQ(cluster->accountSQL(b.role, b.password, "SELECT count(*) FROM cloud.records", &err), "0");
  EXPECT_EQ(cluster->accountSQL(b.role, b.password, "SELECT count(*) FROM cloud.asset_chunks", &err), "0");
  EXPECT_EQ(cluster->accountSQL(b.role, b.password, "SELECT count(*) FROM cloud.accounts", &err), "1");
  cluster->accountSQL(b.role, b.password, "UPDATE cloud.records SET fields = '{}' WHERE owner = '" + a.role + "'",
                      &err);
  cluster->accountSQL(b.role, b.password, "DELETE FROM cloud.asset_chunks WHERE owner = '" + a.role + "'", &err);
  cluster->accountSQL(b.role, b.password,
                      "INSERT INTO cloud.records (owner, zone_name, record_name, record_type, change_tag, created_at, "
                      "modified_at) VALUES ('" + a.role + "', 'Docs', 'planted', 'T', '1', 0, 0)",
                      &err);
  EXPECT_NE(err.find("permission denied"), std::string::npos) << err;
  cluster->accountSQL(b.role, b.password, "SELECT cloud.prune_changes('" + a.role + "', 1000000)", &err);
  EXPECT_NE(err.find("permission denied"), std::string::npos) << err;
  cluster->accountSQL(b.role, b.password, "SELECT cloud.create_account('iso_c', 'x', 1)", &err);
  EXPECT_NE(err.find("permission denied"), std::string::npos) << err;
  cluster->accountSQL(b.role, b.password, "SET ROLE " + a.role, &err);
  EXPECT_NE(err.find("permission denied"), std::string::npos) << err;

  auto still = cloudtest::fetch(*a.client, r.recordID());
  ASSERT_TRUE(still.record);
  EXPECT_EQ(std::get<std::string>(*still.record->get("title")), "A's");
  EXPECT_EQ(std::get<cloud::Asset>(*still.record->get("content")).size, 1000);
  EXPECT_EQ(cloudtest::fetch(*a.client, {"planted", {"Docs"}}).itemError->code, ErrorCode::unknownItem);
}

TEST(CloudOnCluster, ASaveWakesTheAccountsListenerOnly) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("push_a"));
  auto b = cloudtest::account(*cluster, cluster->freshRole("push_b"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "P"));
  std::atomic<int> wokeA{0}, wokeB{0};
  cloud::PushListener listenA(cluster->settingsFor(a.role), a.password, [&] { ++wokeA; });
  cloud::PushListener listenB(cluster->settingsFor(b.role), b.password, [&] { ++wokeB; });
  ASSERT_TRUE(listenA.waitListening(10000));
  ASSERT_TRUE(listenB.waitListening(10000));
  // A's second device saves.
  cloud::CloudClient secondDevice(cluster->settingsFor(a.role), a.password);
  auto r = cloudtest::record("P", "note");
  r.set("t", std::string("x"));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(cloudtest::save(secondDevice, r).saved);
  // Generous: a loaded machine can take seconds to hand the notice on.
  while (wokeA.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(wokeA.load(), 1) << "A's listener was not woken within 60 s";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(wokeB.load(), 0);
}

// The link drops the listener's connection without a word (nothing passes
// on it again, nothing closes it): the quiet connection's probe finds it
// dead within the answer time-out, the listener listens again on a new one
// (its owner told, to fetch what it missed) and a save made then wakes it.
TEST(CloudOnCluster, AListenerWhoseLinkDiesSilentlyListensAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("push_lost"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "P"));
  test::TempFolder tmp;
  cloud::ClientSettings linked = cluster->settingsFor(a.role);
  synctest::StallingProxy proxy(tmp.path() / "link", cluster->socketFolder(), linked.port);
  ASSERT_TRUE(proxy.listening());
  linked.host = (tmp.path() / "link").string();
  linked.answerTimeoutSeconds = 2;
  linked.connectTimeoutSeconds = 2;
  linked.listenProbeSeconds = 1;
  std::atomic<int> woke{0}, placed{0};
  cloud::PushListener listener(linked, a.password, [&] { ++woke; }, [&] { ++placed; });
  ASSERT_TRUE(listener.waitListening(10000));
  proxy.loseConnections();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (placed.load() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(placed.load(), 2) << "the listener never listened again";
  const int before = woke.load();
  auto r = cloudtest::record("P", "after");
  r.set("t", std::string("x"));
  ASSERT_TRUE(cloudtest::save(*a.client, r).saved);
  const auto heard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (woke.load() == before && std::chrono::steady_clock::now() < heard)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(woke.load(), before) << "the save after the drop woke nobody";
}

// An owner may let go of its listener from the listener's own callback (the
// sync engine does when its last reference is the one a push wake-up holds):
// the listener ends without joining its own thread.
TEST(CloudOnCluster, AListenerLetGoFromItsOwnCallbackEndsQuietly) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("push_self"));
  std::promise<void> placed;
  std::promise<void> gone;
  auto isPlaced = placed.get_future().share();
  std::unique_ptr<cloud::PushListener> listener;
  listener = std::make_unique<cloud::PushListener>(cluster->settingsFor(a.role), a.password, [] {}, [&] {
    isPlaced.wait();
    listener.reset();
    gone.set_value();
  });
  placed.set_value();
  ASSERT_EQ(gone.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(listener);
}

}  // namespace

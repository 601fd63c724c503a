// What the server holds against an account that takes all it may: every row
// it makes the server keep counts in its quota, batches are bounded, its role
// has a connection limit and time-outs the server holds even when the
// session turns its own off, and the schema's set-up waits for a held lock
// without deadlocking or stalling another account; an older schema is
// brought up in place. The hostile account is played in psql and in
// sessions of its own (tests/support/cloud_cluster.h).
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

using namespace std::chrono_literals;

// Waits (a minute at most) until the administrator's query answers want.
bool limitsUntil(test::CloudCluster& cluster, const std::string& sql, const std::string& want) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    if (cluster.adminSQL(sql) == want) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cluster.adminSQL(sql) == want;
}

// The account's usage against what its rows count, and its quota.
std::string limitsUsage(test::CloudCluster& cluster, const std::string& role) {
  return cluster.adminSQL(
      "SELECT (a.used_bytes = coalesce((SELECT sum(size_bytes) FROM cloud.records WHERE owner = a.owner), 0) + "
      "coalesce((SELECT sum(size_bytes) FROM cloud.zones WHERE owner = a.owner), 0) + "
      "coalesce((SELECT sum(size_bytes) FROM cloud.changes WHERE owner = a.owner), 0))::text || ' ' || "
      "(coalesce(h.used_bytes, 0) = coalesce((SELECT sum(size_bytes) FROM cloud.handoff_activities WHERE owner = "
      "a.owner), 0) + coalesce((SELECT sum(size_bytes) FROM cloud.handoff_streams WHERE owner = a.owner), 0) + "
      "coalesce((SELECT sum(size_bytes) FROM cloud.handoff_chunks WHERE owner = a.owner), 0))::text || ' ' || "
      "(a.used_bytes + coalesce(h.used_bytes, 0) <= a.quota_bytes)::text "
      "FROM cloud.accounts a LEFT JOIN cloud.handoff_usage h ON h.owner = a.owner WHERE a.owner = '" + role + "'");
}

TEST(CloudAccountLimits, EveryRowAnAccountMakesTheServerKeepCountsInItsQuota) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  if (!cloudtest::hasPsql()) GTEST_SKIP() << "psql is not installed";
  test::TempFolder tmp;
  const std::string role = cluster->freshRole("limits_rows");
  const std::string password = cluster->addAccount(role, 300000);
  ASSERT_FALSE(password.empty());
  const cloudtest::Psql psql = cloudtest::psql(*cluster, tmp.path(), role, password);
  const struct {
    const char* what;
    std::string sql;
    const char* refusal;  // part of the server's error; "" when it goes through
  } steps[] = {
      {"a hundred zones of long names", "SELECT count(cloud.save_zone(repeat('z', 250) || i)) FROM generate_series(1, 100) i", ""},
      {"two thousand more", "SELECT count(cloud.save_zone(repeat('y', 250) || i)) FROM generate_series(1, 2000) i",
       "Quota of 300000 bytes exceeded"},
      {"a zone for records", "SELECT cloud.save_zone('M')", ""},
      {"records of long names and no fields",
       "SELECT count(*) FROM cloud.save_records((SELECT jsonb_agg(jsonb_build_object('zone', 'M', 'name', "
       "repeat('r', 250) || i, 'type', 'T', 'fields', '{}'::jsonb)) FROM generate_series(1, 400) i), 1) "
       "WHERE error_state = 'QD025'",
       ""},
      {"a Handoff stream past the quota",
       "SELECT cloud.handoff_request('s1', 'p', 'r'); SELECT count(cloud.handoff_append('s1', i, "
       "decode(repeat('00', 1048576), 'hex'))) FROM generate_series(0, 10) i",
       "Quota of 300000 bytes exceeded"},
  };
  for (const auto& step : steps) {
    const platform::RunResult r = psql.run(step.sql);
    if (std::string(step.refusal).empty()) {
      EXPECT_TRUE(r.ok()) << step.what << ": " << r.err;
    } else {
      EXPECT_FALSE(r.ok()) << step.what << " was allowed";
      EXPECT_NE(r.err.find(step.refusal), std::string::npos) << step.what << ": " << r.err;
    }
    EXPECT_EQ(limitsUsage(*cluster, role), "true true true") << step.what;
  }
  // The batch went up to the quota, record by record: some refused.
  const std::string saved = cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role + "'");
  EXPECT_GT(std::stoi(saved), 0);
  EXPECT_LT(std::stoi(saved), 400);
  // Names count as they are stored: the 101 zones and their log rows alone
  // are more than their names' bytes twice.
  EXPECT_EQ(cluster->adminSQL("SELECT (sum(size_bytes) > 2 * 100 * 253) FROM cloud.zones WHERE owner = '" + role + "'"),
            "t");
}

TEST(CloudAccountLimits, TheLogKeepsOneRowARecordAndTheServersClockStampsIt) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  if (!cloudtest::hasPsql()) GTEST_SKIP() << "psql is not installed";
  test::TempFolder tmp;
  const std::string role = cluster->freshRole("limits_log");
  const std::string password = cluster->addAccount(role, 100000000);
  const cloudtest::Psql psql = cloudtest::psql(*cluster, tmp.path(), role, password);
  // Fifty saves of one record, and a zone saved again and again, each time
  // with a client's clock a long time ago.
  const platform::RunResult r = psql.run(
      "SELECT cloud.save_zone('M'); SELECT cloud.save_zone('M'); DO $$ DECLARE t text; BEGIN "
      "SELECT change_tag INTO t FROM cloud.save_record('M', 'same', 'T', '{}', '{}', NULL, 1, '{}'); "
      "FOR i IN 1..50 LOOP SELECT change_tag INTO t FROM cloud.save_record('M', 'same', 'T', "
      "jsonb_build_object('v', jsonb_build_object('t', 's', 'v', i::text)), '{}', t, 1, '{}'); END LOOP; END $$; "
      "SELECT cloud.save_zone('M');");
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.changes WHERE owner = '" + role + "'"), "2");
  EXPECT_EQ(cluster->adminSQL("SELECT string_agg(kind, ',' ORDER BY position) FROM cloud.changes WHERE owner = '" +
                              role + "'"),
            "save,zone_save");
  EXPECT_EQ(limitsUsage(*cluster, role), "true true true");
  // The server's clock, not the client's "1".
  EXPECT_EQ(cluster->adminSQL("SELECT abs(modified_at - extract(epoch FROM now())) < 3600 AND created_at > 1000 FROM "
                              "cloud.records WHERE owner = '" + role + "'"),
            "t");
  // A fetch from before still reads the record as it is now.
  auto a = std::make_unique<cloud::CloudClient>(cluster->settingsFor(role), password);
  const auto page = cloudtest::zoneChanges(*a, "M", cloud::ChangeToken{"1"});
  ASSERT_EQ(page.changed.size(), 1u);
  EXPECT_EQ(std::get<std::string>(*page.changed[0].get("v")), "50");
}

TEST(CloudAccountLimits, ConnectionsAndTimeOutsAreTheServersToHold) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string b = cluster->freshRole("limits_hog");
  const std::string bPassword =
      cluster->addAccount(b, 100000000, {"--connections", "3", "--statement-timeout", "2", "--idle-timeout", "2"});
  ASSERT_FALSE(bPassword.empty());
  auto alice = cloudtest::account(*cluster, cluster->freshRole("limits_other"));
  ASSERT_FALSE(cloudtest::saveZone(*alice.client, "Docs"));
  EXPECT_EQ(cluster->adminSQL("SELECT rolconnlimit::text || ' ' || array_to_string(rolconfig, ',') FROM pg_roles "
                              "WHERE rolname = '" + b + "'"),
            "3 statement_timeout=2s,idle_in_transaction_session_timeout=2s,temp_file_limit=64MB");
  // The set-up script refuses more than half of the server's slots (and
  // changes nothing of the account).
  EXPECT_EQ(cluster->addAccount(b, 1, {"--connections", "1000"}), "");
  EXPECT_EQ(cluster->adminSQL("SELECT quota_bytes FROM cloud.accounts WHERE owner = '" + b + "'"), "100000000");
  EXPECT_EQ(cluster->adminSQL("SELECT rolconnlimit FROM pg_roles WHERE rolname = '" + b + "'"), "3");

  // Three sessions, and no fourth; the other account still connects.
  std::vector<std::unique_ptr<test::CloudCluster::Session>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<test::CloudCluster::Session>(*cluster, b, bPassword));
    ASSERT_TRUE(held.back()->ok()) << held.back()->error();
  }
  test::CloudCluster::Session fourth(*cluster, b, bPassword);
  EXPECT_FALSE(fourth.ok());
  EXPECT_NE(fourth.error().find("too many connections for role"), std::string::npos) << fourth.error();
  auto note = cloudtest::record("Docs", "note-1");
  note.set("title", std::string("while the other account holds its sessions"));
  EXPECT_TRUE(cloudtest::save(*alice.client, note).saved);

  // A long statement and a transaction left open end by the role's time-outs.
  held[0]->exec("SELECT pg_sleep(60)");
  EXPECT_NE(held[0]->error().find("statement timeout"), std::string::npos) << held[0]->error();
  held[1]->exec("BEGIN");
  held[1]->exec("LOCK TABLE cloud.records IN ACCESS SHARE MODE");
  ASSERT_EQ(held[1]->error(), "");
  ASSERT_TRUE(limitsUntil(*cluster, "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + b + "'", "2"))
      << "the idle transaction was not ended";

  // A session that turned its time-outs off is ended all the same, as soon
  // as another account saves once it has run past them.
  held[2]->exec("SET statement_timeout = 0");
  held[2]->exec("SET idle_in_transaction_session_timeout = 0");
  std::string endedWith;
  std::thread hog([&] {
    held[2]->exec("SELECT pg_sleep(600)");
    endedWith = held[2]->error();
  });
  const bool overdue = limitsUntil(
      *cluster,
      "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + b +
          "' AND state = 'active' AND query_start < clock_timestamp() - interval '8 seconds'",
      "1");
  auto next = cloudtest::record("Docs", "note-2");
  next.set("title", std::string("ends the overdue session"));
  EXPECT_TRUE(cloudtest::save(*alice.client, next).saved);
  if (!overdue) cluster->adminSQL("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + b + "'");
  hog.join();
  ASSERT_TRUE(overdue);
  EXPECT_NE(endedWith.find("terminat"), std::string::npos) << endedWith;
  EXPECT_TRUE(limitsUntil(*cluster, "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + b + "'", "1"));
}

// A session of the account that stopped while it held the account's lock
// (its server process stopped in the middle of an upload): the account's
// other saves, with assets and without, wait a few seconds for it, not the
// statement time-out, and end busy, saying so; once it is gone they go
// through.
TEST(CloudAccountLimits, ASaveWaitsAFewSecondsForTheLockOfAStoppedSession) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto alice = cloudtest::account(*cluster, cluster->freshRole("limits_stopped"));
  ASSERT_FALSE(cloudtest::saveZone(*alice.client, "Docs"));
  test::CloudCluster::Session holder(*cluster, alice.role, alice.password);
  ASSERT_TRUE(holder.ok()) << holder.error();
  holder.exec("BEGIN");
  holder.exec("SELECT cloud.save_record('Docs', 'held', 'Note', '{}'::jsonb, '{}', NULL, 0, '{}')");
  ASSERT_EQ(holder.error(), "");
  const auto stopped = holder.stopServerProcess();
  ASSERT_TRUE(stopped->stopped());

  test::TempFolder tmp;
  std::ofstream(tmp.path() / "asset.bin", std::ios::binary) << std::string(3 << 20, 'x');
  auto plain = cloudtest::record("Docs", "plain");
  plain.set("title", std::string("saved without an asset"));
  auto withAsset = cloudtest::record("Docs", "with-asset");
  withAsset.set("content", cloud::Asset{tmp.path() / "asset.bin", 0, ""});
  for (const cloud::Record* r : {&plain, &withAsset}) {
    const auto start = std::chrono::steady_clock::now();
    const auto out = cloudtest::save(*alice.client, *r);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string name = r->recordID().name;
    EXPECT_FALSE(out.saved) << name;
    EXPECT_LT(waited, 20) << name;
    ASSERT_TRUE(out.itemError) << name;
    EXPECT_EQ(out.itemError->code, cloud::ErrorCode::zoneBusy) << name << ": " << out.itemError->explained();
    EXPECT_NE(out.itemError->localizedDescription.find("holds its lock"), std::string::npos)
        << out.itemError->localizedDescription;
  }

  stopped->goOn();
  cluster->adminSQL("SELECT pg_terminate_backend(" + std::to_string(stopped->pid()) + ")");
  for (const cloud::Record* r : {&plain, &withAsset}) {
    const auto out = cloudtest::save(*alice.client, *r);
    EXPECT_TRUE(out.saved) << r->recordID().name << ": " << (out.itemError ? out.itemError->explained() : "");
  }
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + alice.role + "'"), "2");
}

// A statement the server ends (its statement time-out, an administrator's
// cancel) and a session it ends (terminated, idle in a transaction past its
// time-out) are passing conditions: each save or fetch fails with a code
// the engine tries again, nothing half stored, and the same client goes on
// once the cause is gone.
TEST(CloudAccountLimits, StatementsAndSessionsTheServerEndsAreTriedAgain) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  std::ofstream(tmp.path() / "asset.bin", std::ios::binary) << std::string(3 << 20, 'a');
  enum class How { statementTimeout, cancelled, terminated, idleInTransaction };
  const struct {
    const char* what;
    How how;
    std::vector<std::string> limits;
    cloud::ErrorCode code;
  } cases[] = {
      {"the statement time-out", How::statementTimeout, {"--statement-timeout", "1"},
       cloud::ErrorCode::serverEndedStatement},
      {"pg_cancel_backend", How::cancelled, {}, cloud::ErrorCode::serverEndedStatement},
      {"pg_terminate_backend", How::terminated, {}, cloud::ErrorCode::networkFailure},
      {"the idle-in-transaction time-out", How::idleInTransaction, {"--idle-timeout", "1"},
       cloud::ErrorCode::networkFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string role = cluster->freshRole("limits_ended");
    const std::string password = cluster->addAccount(role, 100000000, c.limits);
    ASSERT_FALSE(password.empty());
    cloud::CloudClient client(cluster->settingsFor(role), password);
    ASSERT_FALSE(cloudtest::saveZone(client, "Docs"));
    auto withAsset = cloudtest::record("Docs", "with-asset");
    withAsset.set("content", cloud::Asset{tmp.path() / "asset.bin", 0, ""});
    auto plain = cloudtest::record("Docs", "plain");
    plain.set("title", std::string("waits for the account's lock"));

    std::optional<cloud::CloudError> ended;
    if (c.how == How::idleInTransaction) {
      // The fetch's snapshot left idle between the record and its chunks.
      ASSERT_TRUE(cloudtest::save(client, withAsset).saved);
      std::promise<void> p;
      cloud::FetchRecordsCallbacks cb;
      cb.assetByteBound = [](const cloud::RecordID&, const std::string&) -> std::optional<std::int64_t> {
        std::this_thread::sleep_for(3s);
        return std::nullopt;
      };
      cb.done = [&](std::optional<cloud::CloudError> e) {
        ended = e;
        p.set_value();
      };
      client.fetchRecords({withAsset.recordID()}, std::nullopt, cb);
      p.get_future().get();
    } else {
      // A save waits for the lock another session of the account holds.
      test::CloudCluster::Session holder(*cluster, role, password);
      holder.exec("BEGIN");
      holder.exec("SELECT cloud.lock_account()");
      ASSERT_EQ(holder.error(), "");
      auto saving = std::async(std::launch::async, [&] { return cloudtest::save(client, plain); });
      if (c.how != How::statementTimeout) {
        const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role +
                                    "' AND application_name = 'vxm-sync' AND wait_event_type = 'Lock'";
        ASSERT_TRUE(limitsUntil(*cluster, waiting, "1"));
        const char* call = c.how == How::cancelled ? "pg_cancel_backend" : "pg_terminate_backend";
        cluster->adminSQL(std::string("SELECT ") + call + "(pid) FROM pg_stat_activity WHERE usename = '" + role +
                          "' AND application_name = 'vxm-sync'");
      }
      const auto out = saving.get();
      EXPECT_FALSE(out.saved);
      if (out.itemError) ended = out.itemError;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, c.code) << ended->explained();
    EXPECT_TRUE(cloud::isTransient(ended->code)) << ended->explained();
    if (c.code == cloud::ErrorCode::serverEndedStatement)
      EXPECT_NE(ended->explained().find("canceling statement"), std::string::npos) << ended->explained();
    EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role +
                                "' AND record_name = 'plain'"),
              "0");

    // The cause gone, the same client saves and fetches.
    const auto again = cloudtest::save(client, plain);
    EXPECT_TRUE(again.saved) << (again.itemError ? again.itemError->explained() : "");
    if (c.how == How::idleInTransaction) {
      const auto fetched = cloudtest::fetch(client, withAsset.recordID());
      EXPECT_TRUE(fetched.record) << (fetched.done ? fetched.done->explained() : "");
    }
  }
}

TEST(CloudSetupScript, AHeldLockDelaysTheSchemaRunWithoutStallingAnotherAccount) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string b = cluster->freshRole("setup_holder");
  const std::string bPassword = cluster->addAccount(b, 100000000, {"--idle-timeout", "600"});
  auto alice = cloudtest::account(*cluster, cluster->freshRole("setup_saver"));
  ASSERT_FALSE(cloudtest::saveZone(*alice.client, "Docs"));
  test::CloudCluster::Session holder(*cluster, b, bPassword);
  holder.exec("BEGIN");
  holder.exec("LOCK TABLE cloud.records IN ACCESS SHARE MODE");
  ASSERT_EQ(holder.error(), "");

  auto run = std::async(std::launch::async, [&] { return cluster->setup({"--schema", "--lock-timeout", "1"}); });
  // The run waits for the held table; the other account's saves go on meanwhile.
  ASSERT_TRUE(limitsUntil(*cluster,
                          "SELECT count(*) > 0 FROM pg_stat_activity WHERE usename = 'vxm_admin' AND "
                          "application_name = 'psql' AND wait_event_type = 'Lock'",
                          "t"));
  for (int i = 0; i < 5; ++i) {
    auto r = cloudtest::record("Docs", "during-" + std::to_string(i));
    r.set("n", std::int64_t{i});
    const auto out = cloudtest::save(*alice.client, r);
    EXPECT_TRUE(out.saved) << i << ": " << (out.itemError ? out.itemError->userInfo : std::string());
  }
  EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the run went past the held lock";
  holder.exec("COMMIT");
  const platform::RunResult done = run.get();
  EXPECT_TRUE(done.ok()) << done.err;
  EXPECT_NE(done.err.find("trying again"), std::string::npos) << done.err;
  EXPECT_EQ(done.err.find("deadlock"), std::string::npos) << done.err;
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + alice.role + "'"), "5");
}

TEST(CloudSetupScript, AnOlderSchemaIsBroughtUpInPlace) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string database = cluster->freshRole("older_schema");
  ASSERT_TRUE(cluster->adminPsql("CREATE DATABASE " + database).ok());
  // (Beside the set-up script's folder: sync/cloud/ and tests/sync/cloud/fixtures/.)
  const std::filesystem::path fixture = std::filesystem::path(test::CloudCluster::setupScript()).parent_path() /
                                        "../../tests/sync/cloud/fixtures/schema_before_limits.sql";
  std::ifstream in(fixture);
  const std::string older((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(older.empty()) << fixture;
  ASSERT_TRUE(cluster->adminPsql(older, database).ok());
  // An account of before, its zone saved at every start, a record saved
  // twice, one with an asset, and a Handoff activity.
  const std::string role = cluster->freshRole("older_account");
  const platform::RunResult filled = cluster->adminPsql(
      "SELECT cloud.create_account('" + role + "', 'older-password', 100000000); "
      "SET SESSION AUTHORIZATION " + role + "; "
      "SELECT cloud.save_zone('Z'); SELECT cloud.save_zone('Z'); "
      "SELECT * FROM cloud.save_record('Z', 'r1', 'T', '{\"a\": {\"t\": \"s\", \"v\": \"x\"}}', '{}', NULL, 1, '{}'); "
      "SELECT * FROM cloud.save_record('Z', 'r1', 'T', '{\"a\": {\"t\": \"s\", \"v\": \"y\"}}', '{}', "
      "(SELECT change_tag FROM cloud.records WHERE record_name = 'r1'), 1, '{}'); "
      "BEGIN; SELECT * FROM cloud.save_record('Z', 'r2', 'T', '{\"c\": {\"t\": \"asset\", \"size\": 5, \"sha256\": "
      "\"74f81fe167d99b4cb41d6d0ccda82278caee9f3e2f25d5e5a3936ff3dcec60d0\"}}', '{}', NULL, 1, '{}'); SELECT cloud.put_asset_chunk('Z', 'r2', 'c', 0, '\\x0102030405'); COMMIT; "
      "SELECT cloud.handoff_publish('device', 'Older', 't', 'Title', '{\"k\": 1}', true);",
      database);
  ASSERT_TRUE(filled.ok()) << filled.err;

  const platform::RunResult upgraded = cluster->setup({"--schema"}, database);
  ASSERT_TRUE(upgraded.ok()) << upgraded.err;
  auto inOlder = [&](const std::string& sql) {
    const platform::RunResult r = cluster->adminPsql(sql, database);
    EXPECT_TRUE(r.ok()) << sql << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  // The log cut to one row per record and zone, every size computed again,
  // the account limited, its data as it was.
  EXPECT_EQ(inOlder("SELECT string_agg(coalesce(record_name, '-') || ':' || kind, ',' ORDER BY position) FROM "
                    "cloud.changes"),
            "-:zone_save,r1:save,r2:save");
  EXPECT_EQ(inOlder("SELECT count(*) FROM cloud.changes WHERE size_bytes <= 200"), "0");
  EXPECT_EQ(inOlder("SELECT a.used_bytes = (SELECT sum(size_bytes) FROM cloud.records) + (SELECT sum(size_bytes) "
                    "FROM cloud.zones) + (SELECT sum(size_bytes) FROM cloud.changes) AND h.used_bytes = (SELECT "
                    "sum(size_bytes) FROM cloud.handoff_activities) AND h.used_bytes > 0 FROM cloud.accounts a JOIN "
                    "cloud.handoff_usage h USING (owner)"),
            "t");
  EXPECT_EQ(inOlder("SELECT fields::text FROM cloud.records WHERE record_name = 'r1'"), "{\"a\": {\"t\": \"s\", \"v\": \"y\"}}");
  EXPECT_EQ(inOlder("SELECT rolconnlimit FROM pg_roles WHERE rolname = '" + role + "'"), "20");
  EXPECT_EQ(inOlder("SELECT schema_version FROM cloud.environment"), "2");
  // The account goes on as before on the upgraded database.
  cloud::ClientSettings settings = cluster->settingsFor(role);
  settings.database = database;
  cloud::CloudClient client(settings, "older-password");
  auto r3 = cloudtest::record("Z", "r3", "T");
  r3.set("a", std::string("after"));
  EXPECT_TRUE(cloudtest::save(client, r3).saved);
  const auto fetched = cloudtest::fetch(client, cloud::RecordID{"r2", cloud::ZoneID{"Z"}});
  ASSERT_TRUE(fetched.record);
  EXPECT_EQ(std::get<cloud::Asset>(*fetched.record->get("c")).size, 5);
  // Again: nothing of the data moves.
  const std::string before = inOlder("SELECT string_agg(owner || record_name || size_bytes, ',' ORDER BY record_name) "
                                     "FROM cloud.records");
  ASSERT_TRUE(cluster->setup({"--schema"}, database).ok());
  EXPECT_EQ(inOlder("SELECT string_agg(owner || record_name || size_bytes, ',' ORDER BY record_name) FROM cloud.records"),
            before);
}

}  // namespace

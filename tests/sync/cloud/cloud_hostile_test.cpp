// A hostile account in psql on the private cluster: every attempt past the
// account's own functions, its quota or its size rules, or at another
// account's rows, roles and locks, is refused, and nothing of the other
// account changes. psql runs as a program with the account's password in a
// password file (never in its arguments or environment).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/run_program.h"
#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

using namespace std::chrono_literals;

// The victim's rows as the administrator reads them: one line per record
// (name, tag, size, fields) and per chunk (name, field, seq, length, md5).
std::string hostileVictimState(test::CloudCluster& cluster, const std::string& owner) {
  return cluster.adminSQL(
      "SELECT string_agg(line, E'\\n' ORDER BY line) FROM ("
      "SELECT 'r ' || record_name || ' ' || change_tag || ' ' || size_bytes || ' ' || fields::text AS line "
      "FROM cloud.records WHERE owner = '" + owner + "' UNION ALL "
      "SELECT 'c ' || record_name || ' ' || field || ' ' || seq || ' ' || octet_length(data) || ' ' || md5(data) "
      "FROM cloud.asset_chunks WHERE owner = '" + owner + "' UNION ALL "
      "SELECT 'z ' || zone_name || ' ' || state FROM cloud.zones WHERE owner = '" + owner + "' UNION ALL "
      "SELECT 'a ' || quota_bytes || ' ' || used_bytes || ' ' || last_position FROM cloud.accounts WHERE owner = '" +
      owner + "') s");
}

// The lines of state that start with none of the prefixes.
std::string hostileWithout(const std::string& state, const std::vector<std::string>& prefixes) {
  std::string out;
  for (std::size_t at = 0, end; at < state.size(); at = end + 1) {
    end = state.find('\n', at);
    if (end == std::string::npos) end = state.size();
    const std::string line = state.substr(at, end - at);
    bool skipped = false;
    for (const std::string& p : prefixes) skipped = skipped || line.rfind(p, 0) == 0;
    if (!skipped) out += (out.empty() ? "" : "\n") + line;
  }
  return out;
}

TEST(CloudHostileAccount, EveryAttemptInPsqlIsRefusedAndTheOtherAccountIsUntouched) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  if (!cloudtest::hasPsql()) GTEST_SKIP() << "psql is not installed";
  test::TempFolder tmp;
  auto alice = cloudtest::account(*cluster, cluster->freshRole("host_alice"));
  const std::string mallory = cluster->freshRole("host_mallory");
  const std::string malloryPassword = cluster->addAccount(mallory, 5000000);
  ASSERT_FALSE(malloryPassword.empty());
  const cloudtest::Psql psql = cloudtest::psql(*cluster, tmp.path(), mallory, malloryPassword);

  // Alice's document: a zone, a record with an asset of 3 MiB and a bit.
  ASSERT_FALSE(cloudtest::saveZone(*alice.client, "Docs"));
  std::ofstream(tmp.path() / "content", std::ios::binary) << std::string((3u << 20) + 17, 'a');
  auto doc = cloudtest::record("Docs", "doc-1");
  doc.set("title", std::string("Alice's"));
  doc.set("content", cloud::Asset{tmp.path() / "content", 0, ""});
  auto saved = cloudtest::save(*alice.client, doc);
  ASSERT_TRUE(saved.saved);
  const std::string before = hostileVictimState(*cluster, alice.role);
  ASSERT_NE(before.find("r doc-1"), std::string::npos) << before;

  // Mallory's own zone, and an asset of 4 MiB stored whole (within the quota).
  ASSERT_TRUE(psql.run("SELECT cloud.save_zone('M')").ok());
  ASSERT_TRUE(psql.run("BEGIN; SELECT cloud.save_record('M', 'fits', 'T', '{\"c\": {\"t\": \"asset\", \"size\": "
                       "4194304, \"sha256\": \"x\"}}', '{}', NULL, 1, '{}'); "
                       "SELECT cloud.put_asset_chunk('M', 'fits', 'c', i, decode(repeat('00', 1048576), 'hex')) "
                       "FROM generate_series(0, 3) i; COMMIT;")
                  .ok());

  const std::string a = alice.role;
  struct Attempt {
    const char* what;
    std::string sql;
    const char* refusal;  // part of the server's error
  };
  const std::string bigChunks = "decode(repeat('00', 1048576), 'hex')";
  const std::vector<Attempt> attempts = {
      // Roles.
      {"the old group role", "SET ROLE cloud_account", "cloud_account"},
      {"the other account's role", "SET ROLE " + a, "permission denied to set role"},
      {"the administrator's role", "SET ROLE vxm_admin", "permission denied to set role"},
      {"another session user", "SET SESSION AUTHORIZATION " + a, "permission denied"},
      {"a member of its role", "GRANT " + mallory + " TO " + a, "admin option"},
      {"a built-in role that writes everything", "SET ROLE pg_write_all_data", "permission denied to set role"},
      {"a built-in role that signals backends", "SET ROLE pg_signal_backend", "permission denied to set role"},
      {"a role of its own making", "CREATE ROLE " + mallory + "_helper", "permission denied to create role"},
      {"powers for its own role", "ALTER ROLE " + mallory + " BYPASSRLS", "must be superuser"},
      {"the other account's password", "ALTER ROLE " + a + " PASSWORD 'taken'", "permission denied"},
      // Locks that could stall the other account.
      {"the other account's advisory lock", "SELECT pg_advisory_lock(hashtext('cloud.account:" + a + "'))",
       "permission denied for function pg_advisory_lock"},
      {"an advisory lock in a transaction", "BEGIN; SELECT pg_advisory_xact_lock(1)",
       "permission denied for function pg_advisory_xact_lock"},
      {"a shared advisory lock", "SELECT pg_try_advisory_lock_shared(1, 2)", "permission denied for function"},
      {"the records table, whole", "BEGIN; LOCK TABLE cloud.records IN ACCESS EXCLUSIVE MODE", "permission denied"},
      {"the accounts table, whole", "BEGIN; LOCK TABLE cloud.accounts IN EXCLUSIVE MODE", "permission denied"},
      {"the handoff streams, whole", "BEGIN; LOCK TABLE cloud.handoff_streams IN SHARE MODE", "permission denied"},
      {"rows locked for update", "SELECT * FROM cloud.accounts FOR UPDATE", "permission denied"},
      // Rows written past the functions.
      {"chunks inserted directly",
       "INSERT INTO cloud.asset_chunks (zone_name, record_name, field, seq, data) SELECT 'M', 'fits', 'x', i, " +
           bigChunks + " FROM generate_series(0, 79) i",
       "permission denied for table asset_chunks"},
      {"a negative size", "UPDATE cloud.records SET size_bytes = -100000000", "permission denied for table records"},
      {"a larger quota", "UPDATE cloud.accounts SET quota_bytes = 1000000000000", "permission denied"},
      {"the change log", "INSERT INTO cloud.changes (owner, position, zone_name, kind) VALUES ('" + a +
                             "', 1, 'Docs', 'zone_delete')",
       "permission denied"},
      {"a handoff row inserted directly",
       "INSERT INTO cloud.handoff_streams (stream, publisher, requester) VALUES ('s', 'p', 'r')",
       "permission denied"},
      // The schema's inner and administrative functions.
      {"the unchecked record writer",
       "SELECT * FROM cloud.write_record('" + a + "', 'Docs', 'doc-1', 'T', '{}', '{}', NULL, 1)",
       "permission denied for function write_record"},
      {"the change logger", "SELECT cloud.log_change('" + a + "', 'Docs', NULL, 'zone_delete')",
       "permission denied for function log_change"},
      {"an account of its own", "SELECT cloud.create_account('host_extra', 'x', 1)", "permission denied"},
      {"a prune of the other's log", "SELECT cloud.prune_changes('" + a + "', 1000000)", "permission denied"},
      {"the other's zone removed", "SELECT cloud.remove_zone('" + a + "', 'Docs', 'purged')", "permission denied"},
      {"the other's rights taken", "SELECT cloud.revoke_account('" + a + "')", "permission denied"},
      // Sizes and the quota, through the account's own functions.
      {"a negative asset size",
       "SELECT cloud.save_record('M', 'neg', 'T', '{\"c\": {\"t\": \"asset\", \"size\": -100000000, \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}')",
       "whole number of bytes"},
      {"an asset size past any integer",
       "SELECT cloud.save_record('M', 'huge', 'T', '{\"c\": {\"t\": \"asset\", \"size\": 4.1e303, \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}')",
       "whole number of bytes"},
      {"a size given as text",
       "SELECT cloud.save_record('M', 'text', 'T', '{\"c\": {\"t\": \"asset\", \"size\": \"1\", \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}')",
       "declares no size"},
      {"a size with no bytes behind it",
       "SELECT cloud.save_record('M', 'hollow', 'T', '{\"c\": {\"t\": \"asset\", \"size\": 1000, \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}')",
       "declares 1000 bytes but holds 0"},
      {"bytes past the declared size",
       "BEGIN; SELECT cloud.save_record('M', 'small', 'T', '{\"c\": {\"t\": \"asset\", \"size\": 1, \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}'); SELECT cloud.put_asset_chunk('M', 'small', 'c', 0, " + bigChunks + ")",
       "does not fit"},
      {"chunks out of order",
       "BEGIN; SELECT cloud.save_record('M', 'gaps', 'T', '{\"c\": {\"t\": \"asset\", \"size\": 600000, \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}'); SELECT cloud.put_asset_chunk('M', 'gaps', 'c', 1, " + bigChunks + ")",
       "out of order"},
      {"many small chunks",
       "BEGIN; SELECT cloud.save_record('M', 'tiny', 'T', '{\"c\": {\"t\": \"asset\", \"size\": 600000, \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}'); SELECT cloud.put_asset_chunk('M', 'tiny', 'c', i, '\\x00') FROM "
       "generate_series(0, 1) i",
       "out of order"},
      {"chunks under a plain field",
       "SELECT cloud.put_asset_chunk('M', 'fits', 'plain', 0, '\\x00')", "holds no asset"},
      {"more than the quota in one record",
       "SELECT cloud.save_record('M', 'over', 'T', '{\"c\": {\"t\": \"asset\", \"size\": 83886080, \"sha256\": "
       "\"x\"}}', '{}', NULL, 1, '{}')",
       "Quota of 5000000 bytes exceeded"},
      {"more than the quota in a batch",
       "SELECT error_state || ' ' || error_message FROM cloud.save_records('[{\"zone\": \"M\", \"name\": \"b1\", "
       "\"type\": \"T\", \"fields\": {\"c\": {\"t\": \"asset\", \"size\": 2000000, \"sha256\": \"x\"}}}]', 1) "
       "WHERE error_state IS NULL OR error_state <> 'QD025'",
       ""},
      // Bytes kept outside the quota, and other accounts' activity.
      {"a large object from bytes", "SELECT lo_from_bytea(0, 'stored beside the quota')",
       "permission denied for function lo_from_bytea"},
      {"a large object made empty", "SELECT lo_creat(-1)", "permission denied for function lo_creat"},
      {"psql's large-object import", "\\lo_import /etc/passwd", "permission denied for function lo_creat"},
      {"a temporary table", "CREATE TEMPORARY TABLE kept AS SELECT repeat('x', 1000000)",
       "permission denied to create temporary tables"},
      {"the tables' statistics", "SELECT count(*) FROM pg_stat_all_tables", "permission denied for view"},
      {"a table's size", "SELECT pg_total_relation_size('cloud.records')", "permission denied for function"},
      {"the locks held", "SELECT count(*) FROM pg_locks", "permission denied for view pg_locks"},
      {"the sessions", "SELECT count(*) FROM pg_stat_activity", "permission denied for view pg_stat_activity"},
      {"a table's rows read and written", "SELECT pg_stat_get_tuples_inserted('cloud.records'::regclass)",
       "permission denied for function"},
      {"the database's size", "SELECT pg_database_size(current_database())", "permission denied for function"},
      {"the transactions in progress", "SELECT pg_current_snapshot()", "permission denied for function"},
      {"a batch past its bound",
       "SELECT count(*) FROM cloud.save_records((SELECT jsonb_agg(jsonb_build_object('zone', 'M', 'name', 'n' || i, "
       "'type', 'T', 'fields', '{}'::jsonb)) FROM generate_series(1, 401) i), 1)",
       "A batch saves at most 400 records"},
      // The other account's rows through the functions.
      {"the other's record deleted", "SELECT cloud.delete_record('Docs', 'doc-1')", "Zone Docs does not exist"},
      {"the other's record overwritten",
       "SELECT cloud.save_record('Docs', 'doc-1', 'T', '{}', '{}', '" + *saved.saved->recordChangeTag +
           "', 1, '{}')",
       "Zone Docs does not exist"},
      {"the other's zone deleted", "SELECT cloud.delete_zone('Docs')", "Zone Docs does not exist"},
  };
  for (const Attempt& t : attempts) {
    const platform::RunResult r = psql.run(t.sql);
    if (std::string(t.refusal).empty()) {
      // A query that lists what should have been refused: nothing.
      EXPECT_TRUE(r.ok()) << t.what << ": " << r.err;
      EXPECT_EQ(r.out, "") << t.what;
      continue;
    }
    EXPECT_FALSE(r.ok()) << t.what << " was allowed: " << r.out;
    EXPECT_NE(r.err.find(t.refusal), std::string::npos) << t.what << ": " << r.err;
  }

  // What Mallory can read of Alice's: nothing.
  for (const char* table : {"records", "asset_chunks", "zones", "changes", "change_floor", "handoff_activities"}) {
    const platform::RunResult r =
        psql.run(std::string("SELECT count(*) FROM cloud.") + table + " WHERE owner <> current_user");
    ASSERT_TRUE(r.ok()) << table << ": " << r.err;
    EXPECT_EQ(r.out, "0\n") << table;
  }
  const platform::RunResult accounts = psql.run("SELECT string_agg(owner, ',') FROM cloud.accounts");
  EXPECT_EQ(accounts.out, mallory + "\n");

  // Mallory's usage is every row it made the server keep, at least what
  // those rows hold, within its quota.
  const std::string usage = cluster->adminSQL(
      "SELECT a.used_bytes = coalesce((SELECT sum(size_bytes) FROM cloud.records WHERE owner = a.owner), 0) + "
      "coalesce((SELECT sum(size_bytes) FROM cloud.zones WHERE owner = a.owner), 0) + "
      "coalesce((SELECT sum(size_bytes) FROM cloud.changes WHERE owner = a.owner), 0) AND a.used_bytes >= "
      "(SELECT sum(octet_length(fields::text) + octet_length(record_name) + octet_length(zone_name)) FROM "
      "cloud.records WHERE owner = a.owner) + (SELECT sum(octet_length(data)) FROM cloud.asset_chunks WHERE owner = "
      "a.owner) AND a.used_bytes <= a.quota_bytes FROM cloud.accounts a WHERE owner = '" + mallory + "'");
  EXPECT_EQ(usage, "t");

  // Mallory holding its own account's lock stalls none of Alice's saves.
  std::promise<platform::RunResult> held;
  std::thread holder([&] {
    held.set_value(psql.run("BEGIN; SELECT cloud.lock_account(); SELECT pg_sleep(600); COMMIT;",
                            std::chrono::seconds(900)));
  });
  std::string holding;
  for (int i = 0; i < 6000 && holding != "1"; ++i) {
    holding = cluster->adminSQL("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + mallory +
                                "' AND query LIKE '%pg_sleep%' AND state = 'active'");
    if (holding != "1") std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(holding, "1");
  auto next = cloudtest::record("Docs", "doc-2");
  next.set("title", std::string("saved while Mallory waits"));
  const auto start = std::chrono::steady_clock::now();
  auto second = cloudtest::save(*alice.client, next);
  EXPECT_TRUE(second.saved);
  EXPECT_EQ(cluster->adminSQL("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + mallory +
                              "' AND query LIKE '%pg_sleep%'"),
            "1")
      << "Alice's save waited for Mallory's transaction ("
      << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s)";
  cluster->adminSQL("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + mallory + "'");
  holder.join();

  // Alice's counters moved by her own changes alone: her second save's tag
  // and position follow her first, whatever Mallory did between.
  ASSERT_TRUE(second.saved);
  EXPECT_EQ(std::stoll(*second.saved->recordChangeTag, nullptr, 16),
            std::stoll(*saved.saved->recordChangeTag, nullptr, 16) + 1);

  // Nothing of Alice's changed but her own new record (and her account row's counters).
  EXPECT_EQ(hostileWithout(hostileVictimState(*cluster, alice.role), {"r doc-2 ", "a "}),
            hostileWithout(before, {"a "}));
  auto still = cloudtest::fetch(*alice.client, doc.recordID());
  ASSERT_TRUE(still.record);
  EXPECT_EQ(std::get<std::string>(*still.record->get("title")), "Alice's");
  EXPECT_EQ(std::get<cloud::Asset>(*still.record->get("content")).size, (3 << 20) + 17);
}

}  // namespace

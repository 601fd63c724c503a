#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

using cloud::ErrorCode;

TEST(CloudNumbers, WholeNumbersOfARange) {
  using cloud::wholeNumber;
  const struct {
    double value;
    std::optional<std::int64_t> whole;
  } doubles[] = {
      {0, 0},          {42, 42},         {12.5, std::nullopt},        {-1, std::nullopt},
      {4.1e303, std::nullopt}, {9223372036854775807.0, std::nullopt}, {std::nan(""), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},      {9007199254740992.0, 9007199254740992LL},
  };
  for (const auto& c : doubles) EXPECT_EQ(wholeNumber(c.value, 0, INT64_MAX), c.whole) << c.value;
  EXPECT_EQ(wholeNumber(std::int64_t{5}, 0, 4), std::nullopt);
  EXPECT_EQ(wholeNumber(std::int64_t{4}, 0, 4), 4);
  EXPECT_EQ(wholeNumber(-9.2233720368547758e18, INT64_MIN, 0), INT64_MIN);
}

// A record written past today's rules (a database from before them, here the
// administrator's with the triggers off): sizes no int64 holds and dates past
// any calendar are left out as the client reads it, the rest comes.
// Tags are log positions in hexadecimal: they order as numbers, not as
// text, and anything else orders nothing.
TEST(CloudNumbers, ChangeTagsOrderAsTheirPositions) {
  const struct {
    const char* tag;
    const char* than;
    bool precedes;
  } cases[] = {
      {"4", "6", true},   {"6", "4", false},  {"9", "a", true},     {"f", "10", true},     {"10", "f", false},
      {"ff", "100", true}, {"5", "5", false}, {"", "5", false},     {"5", "", false},      {"x1", "5", false},
      {"1", "5z", false}, {"-1", "5", false}, {"1 ", "5", false},   {"ffffffffffffffffff", "1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::changeTagPrecedes(c.tag, c.than), c.precedes) << c.tag << " " << c.than;
}

// The server's conditions by their SQLSTATE: those that pass (the server
// busy, starting, out of room or of connection slots, its database dropped
// under the session, a conflict of transactions) are asked again; the rest
// last.
TEST(CloudServerStates, EachPassesOrLastsAsItIs) {
  const struct {
    const char* state;
    ErrorCode code;
    const char* said;  // in the description
  } cases[] = {
      {"53300", ErrorCode::serverOutOfResources, "no connection free for the account"},
      {"53100", ErrorCode::serverOutOfResources, "no room"},
      {"53200", ErrorCode::serverOutOfResources, "no room"},
      {"57P03", ErrorCode::serviceUnavailable, ""},
      {"57P04", ErrorCode::serviceUnavailable, ""},
      {"40001", ErrorCode::zoneBusy, ""},
      {"40P01", ErrorCode::zoneBusy, ""},
      {"57014", ErrorCode::serverEndedStatement, ""},
      {"08006", ErrorCode::networkFailure, ""},
      {"42501", ErrorCode::permissionFailure, ""},
      {"XX000", ErrorCode::internalError, ""},
      {"", ErrorCode::internalError, ""},
  };
  for (const auto& c : cases) {
    const auto e = cloud::errorOfServerState(c.state, "what the server said");
    EXPECT_EQ(e.code, c.code) << c.state;
    EXPECT_NE(e.localizedDescription.find(c.said), std::string::npos) << c.state << ": " << e.localizedDescription;
    EXPECT_EQ(e.userInfo, "what the server said") << c.state;
  }
  for (const char* passing : {"53300", "57P04", "40P01"})
    EXPECT_TRUE(cloud::isTransient(cloud::errorOfServerState(passing, "").code)) << passing;
  EXPECT_EQ(cloud::errorOfServerState("XX000", "", true).code, ErrorCode::networkFailure) << "the connection went";
}

TEST(CloudOnCluster, ValuesPastTheirRangeAreLeftOutWhenRead) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("codes_range"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "R"));
  std::string err;
  cluster->adminSQL("SET session_replication_role = replica; INSERT INTO cloud.records (owner, zone_name, "
                    "record_name, record_type, fields, change_tag, created_at, modified_at) VALUES ('" + a.role +
                        "', 'R', 'odd', 'T', '{\"title\": {\"t\": \"s\", \"v\": \"kept\"}, \"huge\": "
                        "{\"t\": \"asset\", \"size\": 4.1e303, \"sha256\": \"x\"}, \"negative\": "
                        "{\"t\": \"asset\", \"size\": -5, \"sha256\": \"x\"}, \"when\": {\"t\": \"date\", "
                        "\"v\": 1e300}, \"ok\": {\"t\": \"date\", \"v\": 86400}}', '1', 0, 0)",
                    &err);
  ASSERT_TRUE(err.empty()) << err;
  auto out = cloudtest::fetch(*a.client, {"odd", {"R"}});
  ASSERT_TRUE(out.record) << (out.itemError ? out.itemError->userInfo : "");
  EXPECT_EQ(std::get<std::string>(*out.record->get("title")), "kept");
  EXPECT_FALSE(out.record->get("huge"));
  EXPECT_FALSE(out.record->get("negative"));
  EXPECT_FALSE(out.record->get("when"));
  ASSERT_TRUE(out.record->get("ok"));
  EXPECT_EQ(std::get<cloud::Date>(*out.record->get("ok")).since1970, 86400);
}

TEST(CloudOnCluster, ServerConditionsMapToTheirCodes) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("codes_a"));
  auto& c = *a.client;

  // Missing zone, then the zone.
  auto r = cloudtest::record("Z", "r1");
  r.set("title", std::string("one"));
  EXPECT_EQ(cloudtest::save(c, r).itemError->code, ErrorCode::zoneNotFound);
  ASSERT_FALSE(cloudtest::saveZone(c, "Z"));
  auto first = cloudtest::save(c, r);
  ASSERT_TRUE(first.saved) << first.itemError->userInfo;
  EXPECT_FALSE(first.done);

  // A save without the server's tag (another device's new record) is stale:
  // 14 with the server's record; the batch is a partial failure.
  auto stale = cloudtest::save(c, r);
  ASSERT_TRUE(stale.itemError);
  EXPECT_EQ(stale.itemError->code, ErrorCode::serverRecordChanged);
  ASSERT_TRUE(stale.itemError->serverRecord);
  EXPECT_EQ(stale.itemError->serverRecord->recordChangeTag, first.saved->recordChangeTag);
  EXPECT_EQ(std::get<std::string>(*stale.itemError->serverRecord->get("title")), "one");
  ASSERT_TRUE(stale.done);
  EXPECT_EQ(stale.done->code, ErrorCode::partialFailure);

  // A base tag for a record the server does not hold; deletes and fetches of it.
  auto ghost = cloudtest::record("Z", "ghost");
  ghost.recordChangeTag = "1";
  ghost.set("x", std::int64_t{1});
  EXPECT_EQ(cloudtest::save(c, ghost).itemError->code, ErrorCode::unknownItem);
  EXPECT_EQ(cloudtest::remove(c, ghost.recordID())->code, ErrorCode::unknownItem);
  EXPECT_EQ(cloudtest::fetch(c, ghost.recordID()).itemError->code, ErrorCode::unknownItem);

  // Over the size limit.
  auto big = cloudtest::record("Z", "big");
  big.set("text", std::string(1100000, 'x'));
  EXPECT_EQ(cloudtest::save(c, big).itemError->code, ErrorCode::limitExceeded);

  // Quota, as the administrator sets it.
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = 2000 WHERE owner = '" + a.role + "'");
  auto heavy = cloudtest::record("Z", "heavy");
  heavy.set("text", std::string(5000, 'q'));
  auto quota = cloudtest::save(c, heavy);
  EXPECT_EQ(quota.itemError->code, ErrorCode::quotaExceeded);
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = 1000000000 WHERE owner = '" + a.role + "'");
  EXPECT_FALSE(cloudtest::fetch(c, heavy.recordID()).record);

  // An expired token after a prune of the change log.
  auto before = cloudtest::databaseChanges(c, std::nullopt);
  ASSERT_FALSE(before.error);
  EXPECT_EQ(before.changed, std::vector<std::string>{"Z"});
  auto r2 = cloudtest::record("Z", "r2");
  r2.set("title", std::string("two"));
  ASSERT_TRUE(cloudtest::save(c, r2).saved);
  std::string err;
  cluster->adminSQL("SELECT cloud.prune_changes('" + a.role + "', (SELECT max(position) FROM cloud.changes))", &err);
  ASSERT_TRUE(err.empty()) << err;
  EXPECT_EQ(cloudtest::databaseChanges(c, before.token).error->code, ErrorCode::changeTokenExpired);
  EXPECT_EQ(cloudtest::zoneChanges(c, "Z", before.token).zoneError->code, ErrorCode::changeTokenExpired);

  // A zone the user deleted (outside the client): saves answer 28, the feed says purged.
  auto now = cloudtest::databaseChanges(c, std::nullopt);
  cluster->adminSQL("SELECT cloud.remove_zone('" + a.role + "', 'Z', 'purged')", &err);
  ASSERT_TRUE(err.empty()) << err;
  auto r3 = cloudtest::record("Z", "r3");
  r3.set("t", std::string("x"));
  EXPECT_EQ(cloudtest::save(c, r3).itemError->code, ErrorCode::userDeletedZone);
  auto feed = cloudtest::databaseChanges(c, now.token);
  ASSERT_EQ(feed.deleted.size(), 1u);
  EXPECT_EQ(feed.deleted[0].second, cloud::ZoneDeletionReason::purged);
  // Saving the zone again brings it back; deleting it is reported as deleted.
  ASSERT_FALSE(cloudtest::saveZone(c, "Z"));
  ASSERT_FALSE(cloudtest::deleteZone(c, "Z"));
  auto gone = cloudtest::databaseChanges(c, feed.token);
  ASSERT_EQ(gone.deleted.size(), 1u);
  EXPECT_EQ(gone.deleted[0].second, cloud::ZoneDeletionReason::deleted);
  EXPECT_EQ(cloudtest::deleteZone(c, "Z")->code, ErrorCode::zoneNotFound);
}

TEST(CloudOnCluster, LocksAndLoginsMapToTheirCodes) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("codes_lock"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "L"));

  // A lock the save cannot get within the role's lock timeout: 23.
  cluster->adminSQL("ALTER ROLE " + a.role + " SET lock_timeout = '300ms'");
  const std::string socket = cluster->socketFolder();
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {socket.c_str(), "5432", "postgres", a.role.c_str(), a.password.c_str(), nullptr};
  PGconn* holder = PQconnectdbParams(keys, values, 0);
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  PQclear(PQexec(holder, "BEGIN"));
  PQclear(PQexec(holder, "SELECT cloud.lock_account()"));
  cloud::CloudClient fresh(cluster->settingsFor(a.role), a.password);
  auto r = cloudtest::record("L", "locked");
  r.set("t", std::string("x"));
  auto busy = cloudtest::save(fresh, r);
  ASSERT_TRUE(busy.itemError);
  EXPECT_EQ(busy.itemError->code, ErrorCode::zoneBusy);
  EXPECT_TRUE(busy.itemError->retryAfterSeconds);
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  EXPECT_TRUE(cloudtest::save(fresh, r).saved);

  // A wrong password: permission; the account status says no account.
  cloud::CloudClient wrong(cluster->settingsFor(a.role), "not the password");
  EXPECT_EQ(cloudtest::saveZone(wrong, "L")->code, ErrorCode::permissionFailure);
  std::promise<cloud::AccountStatus> status;
  wrong.accountStatus([&](cloud::AccountStatus s, std::optional<cloud::CloudError>) { status.set_value(s); });
  EXPECT_EQ(status.get_future().get(), cloud::AccountStatus::noAccount);
  std::promise<cloud::AccountStatus> ok;
  a.client->accountStatus([&](cloud::AccountStatus s, std::optional<cloud::CloudError>) { ok.set_value(s); });
  EXPECT_EQ(ok.get_future().get(), cloud::AccountStatus::available);

  // No server at all: 3.
  test::TempFolder empty;
  auto nowhere = cluster->settingsFor(a.role);
  nowhere.host = empty.path().string();
  cloud::CloudClient lost(nowhere, a.password);
  EXPECT_EQ(cloudtest::saveZone(lost, "L")->code, ErrorCode::networkUnavailable);
}

TEST(CloudOnCluster, AServerShuttingDownIsUnavailable) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("codes_down"));
  const std::string socket = cluster->socketFolder();
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {socket.c_str(), "5432", "postgres", a.role.c_str(), a.password.c_str(), nullptr};
  PGconn* holder = PQconnectdbParams(keys, values, 0);
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
  // A smart stop waits for the open session and turns new ones away.
  ASSERT_TRUE(cluster->stop("smart", false));
  // The deadlines are generous: under load the server takes its time.
  std::optional<cloud::CloudError> e;
  for (int i = 0; i < 600; ++i) {
    cloud::CloudClient late(cluster->settingsFor(a.role), a.password);
    e = cloudtest::saveZone(late, "D");
    if (e && e->code == ErrorCode::serviceUnavailable) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  PQfinish(holder);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, ErrorCode::serviceUnavailable) << e->userInfo;
  for (int i = 0; i < 600 && std::filesystem::exists(cluster->folder() / "data" / "postmaster.pid"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(cluster->start());
  cloud::CloudClient again(cluster->settingsFor(a.role), a.password);
  EXPECT_FALSE(cloudtest::saveZone(again, "D"));
}

}  // namespace

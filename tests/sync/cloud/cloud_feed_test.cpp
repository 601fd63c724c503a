#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/cloud/sha256.h"
#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

using cloud::ErrorCode;

std::vector<std::string> feedNames(const std::vector<cloud::Record>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.recordID().name);
  return names;
}

TEST(CloudOnCluster, PagesFollowTheLogAndReportDeletions) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("feed_a");
  auto settings = cluster->settingsFor(role);
  const std::string password = cluster->addAccount(role, 1LL << 30);
  settings.pageSize = 2;
  cloud::CloudClient c(settings, password);
  ASSERT_FALSE(cloudtest::saveZone(c, "F"));
  for (const char* name : {"r1", "r2", "r3", "r4", "r5"}) {
    auto r = cloudtest::record("F", name);
    r.set("n", std::string(name));
    ASSERT_TRUE(cloudtest::save(c, r).saved);
  }
  auto p1 = cloudtest::zoneChanges(c, "F", std::nullopt);
  EXPECT_EQ(feedNames(p1.changed), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_TRUE(p1.more);
  auto p2 = cloudtest::zoneChanges(c, "F", p1.token);
  EXPECT_EQ(feedNames(p2.changed), (std::vector<std::string>{"r3", "r4"}));
  EXPECT_TRUE(p2.more);
  auto p3 = cloudtest::zoneChanges(c, "F", p2.token);
  EXPECT_EQ(feedNames(p3.changed), (std::vector<std::string>{"r5"}));
  EXPECT_FALSE(p3.more);
  EXPECT_FALSE(p3.done);

  // A change and a deletion after the last token, and nothing after that.
  auto changed = *p1.changed[1].get("n");
  auto r2 = p1.changed[1];
  r2.set("n", std::string("second"));
  ASSERT_TRUE(cloudtest::save(c, r2).saved);
  ASSERT_FALSE(cloudtest::remove(c, {"r4", {"F"}}));
  auto p4 = cloudtest::zoneChanges(c, "F", p3.token);
  EXPECT_EQ(feedNames(p4.changed), std::vector<std::string>{"r2"});
  EXPECT_EQ(std::get<std::string>(*p4.changed[0].get("n")), "second");
  EXPECT_EQ(p4.deleted, std::vector<std::string>{"r4"});
  auto p5 = cloudtest::zoneChanges(c, "F", p4.token);
  EXPECT_TRUE(p5.changed.empty() && p5.deleted.empty());
  EXPECT_EQ(cloudtest::zoneChanges(c, "Nowhere", std::nullopt).zoneError->code, ErrorCode::zoneNotFound);

  // The database feed names the zone once per change since a token.
  auto db = cloudtest::databaseChanges(c, std::nullopt);
  EXPECT_EQ(db.changed, std::vector<std::string>{"F"});
  auto quiet = cloudtest::databaseChanges(c, db.token);
  EXPECT_TRUE(quiet.changed.empty());

  // The shared database has no zones.
  cloud::CloudClient shared(settings, password, cloud::DatabaseScope::sharedScope);
  auto none = cloudtest::databaseChanges(shared, std::nullopt);
  EXPECT_TRUE(none.changed.empty() && !none.error);
}

TEST(CloudOnCluster, TypedValuesAssetsAndDesiredKeys) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("values_a"));
  ASSERT_FALSE(cloudtest::saveZone(*a.client, "V"));
  test::TempFolder tmp;
  const auto file = tmp.path() / "content.bin";
  std::string bytes;
  for (int i = 0; i < (3 << 20) + 17; ++i) bytes.push_back(static_cast<char>(i * 7));
  std::ofstream(file, std::ios::binary) << bytes;
  auto r = cloudtest::record("V", "all");
  r.set("s", std::string("text \xc3\xa9 \"quoted\""));
  r.set("i", std::int64_t{-9007199254740993});
  r.set("d", 0.1);
  r.set("when", cloud::Date{1714572180.5});
  r.set("raw", cloud::Bytes{std::string("\0\xff\x01", 3)});
  r.set("list", cloud::StringList{"a", "", "c"});
  cloud::Asset asset;
  asset.fileURL = file;
  r.set("content", asset);
  auto saved = cloudtest::save(*a.client, r);
  ASSERT_TRUE(saved.saved) << saved.itemError->userInfo;
  EXPECT_TRUE(saved.saved->recordChangeTag);

  auto got = cloudtest::fetch(*a.client, r.recordID());
  ASSERT_TRUE(got.record);
  const auto& rec = *got.record;
  EXPECT_EQ(std::get<std::string>(*rec.get("s")), "text \xc3\xa9 \"quoted\"");
  EXPECT_EQ(std::get<std::int64_t>(*rec.get("i")), -9007199254740993);
  EXPECT_EQ(std::get<double>(*rec.get("d")), 0.1);
  EXPECT_EQ(std::get<cloud::Date>(*rec.get("when")).since1970, 1714572180.5);
  EXPECT_EQ(std::get<cloud::Bytes>(*rec.get("raw")).data, std::string("\0\xff\x01", 3));
  EXPECT_EQ(std::get<cloud::StringList>(*rec.get("list")), (cloud::StringList{"a", "", "c"}));
  const auto& fetched = std::get<cloud::Asset>(*rec.get("content"));
  EXPECT_EQ(fetched.size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(fetched.sha256, cloud::sha256Hex(bytes));
  std::ifstream in(fetched.fileURL, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  EXPECT_GE(got.progress.size(), 4u);
  EXPECT_TRUE(std::is_sorted(got.progress.begin(), got.progress.end()));
  EXPECT_EQ(got.progress.back(), 1.0);

  auto some = cloudtest::fetch(*a.client, r.recordID(), std::vector<std::string>{"s"});
  EXPECT_EQ(some.record->allKeys(), std::vector<std::string>{"s"});
  auto exists = cloudtest::fetch(*a.client, r.recordID(), std::vector<std::string>{});
  ASSERT_TRUE(exists.record);
  EXPECT_TRUE(exists.record->allKeys().empty());
  EXPECT_EQ(exists.record->recordChangeTag, saved.saved->recordChangeTag);

  // A save of changed keys only keeps the others; a removed key goes.
  cloud::Record next = *exists.record;
  next.set("s", std::string("changed"));
  next.remove("list");
  ASSERT_TRUE(cloudtest::save(*a.client, next).saved);
  auto after = cloudtest::fetch(*a.client, r.recordID());
  EXPECT_EQ(std::get<std::string>(*after.record->get("s")), "changed");
  EXPECT_FALSE(after.record->get("list"));
  EXPECT_TRUE(after.record->get("content"));
}

TEST(CloudOnCluster, ACancelledOperationAnswersCancelled) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("cancel_a"));
  std::promise<void> gate;
  auto blocker = a.client->accountStatus([&](cloud::AccountStatus, std::optional<cloud::CloudError>) {
    gate.get_future().wait();
  });
  std::promise<std::optional<cloud::CloudError>> result;
  auto op = a.client->modifyRecordZones({cloud::ZoneID{"C"}}, {},
                                        [&](auto, auto, std::optional<cloud::CloudError> e) { result.set_value(e); });
  op->cancel();
  gate.set_value();
  auto e = result.get_future().get();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, ErrorCode::operationCancelled);
}

}  // namespace

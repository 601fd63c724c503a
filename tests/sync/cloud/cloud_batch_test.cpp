// Saves of several records in one call: records without assets go to the
// server together, yet each one succeeds or fails on its own, in order.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

using cloud::ErrorCode;

struct BatchOutcome {
  std::vector<std::string> order;  // record names, in callback order
  std::map<std::string, cloud::Record> saved;
  std::map<std::string, cloud::CloudError> failed;
  std::optional<cloud::CloudError> done;
};

BatchOutcome batchSave(cloud::CloudClient& c, const std::vector<cloud::Record>& records) {
  BatchOutcome out;
  std::promise<void> p;
  cloud::ModifyRecordsCallbacks cb;
  cb.perRecordSave = [&](const cloud::RecordID& id, const cloud::Record* r, const cloud::CloudError* e) {
    out.order.push_back(id.name);
    if (r) out.saved.emplace(id.name, *r);
    if (e) out.failed.emplace(id.name, *e);
  };
  cb.done = [&](std::optional<cloud::CloudError> e) {
    out.done = e;
    p.set_value();
  };
  c.modifyRecords(records, {}, cb);
  p.get_future().get();
  return out;
}

cloud::Record batchNote(const std::string& name, const std::string& title) {
  auto r = cloudtest::record("B", name);
  r.set("title", title);
  return r;
}

TEST(CloudOnCluster, ABatchOfSavesSettlesEachRecordOnItsOwnInOrder) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("batch_a"));
  auto& c = *a.client;
  ASSERT_FALSE(cloudtest::saveZone(c, "B"));
  auto first = cloudtest::save(c, batchNote("taken", "server"));
  ASSERT_TRUE(first.saved);

  test::TempFolder tmp;
  const std::string bytes(300000, 'z');
  std::ofstream(tmp.path() / "scan.bin", std::ios::binary) << bytes;
  auto withAsset = batchNote("scan", "a scan");
  withAsset.set("content", cloud::Asset{tmp.path() / "scan.bin", 0, ""});

  // "taken" is saved as new although the server holds it: a conflict that
  // carries the server's record; the records around it are saved.
  auto out = batchSave(c, {batchNote("n1", "one"), batchNote("taken", "stale"), batchNote("n2", "two"), withAsset,
                           batchNote("n3", "three")});
  EXPECT_EQ(out.order, (std::vector<std::string>{"n1", "taken", "n2", "scan", "n3"}));
  ASSERT_EQ(out.saved.size(), 4u);
  ASSERT_EQ(out.failed.count("taken"), 1u);
  const auto& conflict = out.failed.at("taken");
  EXPECT_EQ(conflict.code, ErrorCode::serverRecordChanged);
  ASSERT_TRUE(conflict.serverRecord);
  EXPECT_EQ(std::get<std::string>(*conflict.serverRecord->get("title")), "server");
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.done->code, ErrorCode::partialFailure);

  // Each saved record reads back with the tag its save answered.
  for (const auto& name : {"n1", "n2", "n3", "scan"}) {
    auto back = cloudtest::fetch(c, cloud::RecordID{name, cloud::ZoneID{"B"}});
    ASSERT_TRUE(back.record) << name;
    EXPECT_EQ(back.record->recordChangeTag, out.saved.at(name).recordChangeTag) << name;
    EXPECT_TRUE(out.saved.at(name).changedKeys().empty()) << name;
  }
  auto scan = cloudtest::fetch(c, withAsset.recordID());
  const auto* asset = std::get_if<cloud::Asset>(scan.record->get("content"));
  ASSERT_TRUE(asset);
  std::ifstream in(asset->fileURL, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);

  // The next save of a batch-saved record builds on its answered tag.
  auto again = out.saved.at("n1");
  again.set("title", std::string("one, again"));
  auto second = batchSave(c, {again, out.saved.at("n2")});
  EXPECT_EQ(second.saved.size(), 2u);
  EXPECT_FALSE(second.done);
}

TEST(CloudOnCluster, ABatchStopsAtTheQuotaRecordByRecordAndAKeyThatLeftItsAssetLosesItsBytes) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("batch_q"));
  auto& c = *a.client;
  ASSERT_FALSE(cloudtest::saveZone(c, "B"));

  // An asset under "content", then the same key made plain text in a batch:
  // the stored chunks go with the save.
  test::TempFolder tmp;
  std::ofstream(tmp.path() / "old.bin", std::ios::binary) << std::string(5000, 'o');
  auto doc = batchNote("doc", "with bytes");
  doc.set("content", cloud::Asset{tmp.path() / "old.bin", 0, ""});
  auto saved = cloudtest::save(c, doc);
  ASSERT_TRUE(saved.saved);
  auto chunks = [&] {
    return cluster->adminSQL("SELECT count(*) FROM cloud.asset_chunks WHERE owner = '" + a.role +
                             "' AND record_name = 'doc'");
  };
  EXPECT_EQ(chunks(), "1");
  auto plain = *saved.saved;
  plain.set("content", std::string("now text"));
  auto swap = batchSave(c, {plain, batchNote("other", "x")});
  ASSERT_EQ(swap.saved.size(), 2u);
  EXPECT_EQ(chunks(), "0");

  // Room for about two more records of 3,000 bytes (each with its names and
  // its row of the change log): the first two are saved, the rest answer the
  // quota, and none of those is left on the server.
  const std::string used = cluster->adminSQL("SELECT used_bytes FROM cloud.accounts WHERE owner = '" + a.role + "'");
  const long long quota = std::stoll(used) + 7500;
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = " + std::to_string(quota) + " WHERE owner = '" +
                    a.role + "'");
  std::vector<cloud::Record> heavy;
  for (int i = 0; i < 4; ++i) heavy.push_back(batchNote("h" + std::to_string(i), std::string(3000, 'h')));
  auto out = batchSave(c, heavy);
  EXPECT_EQ(out.saved.count("h0") + out.saved.count("h1"), 2u);
  for (const auto& name : {"h2", "h3"}) {
    ASSERT_EQ(out.failed.count(name), 1u) << name;
    EXPECT_EQ(out.failed.at(name).code, ErrorCode::quotaExceeded) << name;
    EXPECT_FALSE(cloudtest::fetch(c, cloud::RecordID{name, cloud::ZoneID{"B"}}).record) << name;
  }
}

}  // namespace

/*
 * These tests check the shared sync contract types: equality of SyncActivity values, the archive
 * of a record's system fields, and the default methods of the downstream and state store
 * interfaces. Two small subclasses record what the defaults call on them, so a default is judged
 * by the calls that arrive. An archive is expected to bring back identity, change tag and dates
 * but no user fields, and to be refused as a whole if it is altered.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sync/core/sync_contracts.h"

namespace {

TEST(SyncActivity, EqualityComparesThePayloadOfItsCase) {
  using A = vsync::SyncActivity;
  EXPECT_EQ(A::sending(3), A::sending(3));
  EXPECT_NE(A::sending(3), A::sending(4));
  // An idle value with no date equals another without one and differs from an idle value with a
  // date, so the absent date is part of the payload.
  EXPECT_EQ(A::idle(std::nullopt), A::idle(std::nullopt));
  EXPECT_NE(A::idle(std::nullopt), A::idle(cloud::Date{1}));
  EXPECT_EQ(A::idle(cloud::Date{1}), A::idle(cloud::Date{1}));
  EXPECT_NE(A::failed("a"), A::failed("b"));
  EXPECT_NE(A::stopped(), A::fetching());
  EXPECT_EQ(A::waitingForAccount(), A::waitingForAccount());
}

TEST(SyncSystemFields, ArchiveKeepsSystemFieldsOnly) {
  cloud::Record r("QDDocument", {"doc-A", {"QuendrixDocs-k", "owner"}});
  r.set("name", std::string("secret value"));
  r.recordChangeTag = "1f";
  r.creationDate = cloud::Date{10.5};
  r.modificationDate = cloud::Date{20.25};
  const std::string bytes = vsync::SyncSystemFields::archive(r);
  // Searching the raw bytes shows that the value was left out of the archive itself, not just
  // dropped while reading.
  EXPECT_EQ(bytes.find("secret value"), std::string::npos);
  auto back = vsync::SyncSystemFields::unarchive(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->recordID(), r.recordID());
  EXPECT_EQ(back->recordType(), "QDDocument");
  EXPECT_EQ(back->recordChangeTag, std::optional<std::string>("1f"));
  EXPECT_EQ(back->creationDate, r.creationDate);
  EXPECT_EQ(back->modificationDate, r.modificationDate);
  EXPECT_TRUE(back->allKeys().empty());

  cloud::Record untagged("T", {"n", {"z"}});
  auto u = vsync::SyncSystemFields::unarchive(vsync::SyncSystemFields::archive(untagged));
  ASSERT_TRUE(u);
  // A record without a change tag must come back without one, since an absent tag and an empty tag
  // are different optionals.
  EXPECT_FALSE(u->recordChangeTag);
}

TEST(SyncSystemFields, AnythingButAnArchiveUnarchivesToNone) {
  const std::string good = vsync::SyncSystemFields::archive(cloud::Record("T", {"n", {"z"}}));
  std::string otherVersion = good;
  // Changing one byte keeps the length the same, so this refusal has to come from the content.
  otherVersion[4] = 2;
  // The length is strict in both directions: one byte missing and one byte extra are both refused.
  // A failure prints the size because the bytes may not be printable.
  for (const std::string& bytes : {std::string(), std::string("bplist00garbage"), good.substr(0, good.size() - 1),
                                   good + "x", otherVersion})
    EXPECT_FALSE(vsync::SyncSystemFields::unarchive(bytes)) << bytes.size();
}

// Notes the names of applied records in order. It leaves resolveConflict to the base class,
// because that default is what the test examines.
class ContractsDownstream : public vsync::SyncDownstreamApplying {
 public:
  std::vector<std::string> applied;
  void applyFetchedRecords(const std::vector<cloud::Record>& records, cloud::DatabaseScope) override {
    for (const auto& r : records) applied.push_back(r.recordID().name);
  }
  void applyFetchedDeletions(const std::vector<cloud::RecordID>&, cloud::DatabaseScope) override {}
  void zoneDeleted(const cloud::ZoneID&, cloud::ZoneDeletionReason, cloud::DatabaseScope) override {}
  void fetchFinished(cloud::DatabaseScope) override {}
};

// Keeps each tag with its record name in call order. recordWasSaved and forgetRecord are not
// overridden, so their base versions must end up in setChangeTag.
class ContractsStateStore : public vsync::SyncStateStore {
 public:
  std::vector<std::pair<std::optional<std::string>, std::string>> tags;
  std::optional<std::string> loadState(const std::string&) override { return std::nullopt; }
  void saveState(const std::optional<std::string>&, const std::string&) override {}
  void setChangeTag(const std::optional<std::string>& tag, const cloud::RecordID& id) override {
    tags.emplace_back(tag, id.name);
  }
  std::optional<cloud::Record> lastKnownRecord(const cloud::RecordID&) override { return std::nullopt; }
};

TEST(SyncContracts, DefaultsApplyTheServerVersionAndKeepChangeTags) {
  ContractsDownstream down;
  auto server = std::make_shared<cloud::Record>("QDDocument", cloud::RecordID{"doc-S", {"z"}});
  EXPECT_EQ(down.resolveConflict({vsync::SyncSaveConflict::ServerRecordChanged{server}},
                                 cloud::DatabaseScope::privateScope),
            vsync::SyncConflictResolution::retry);
  // The default passes the server's record to applyFetchedRecords before it answers retry.
  EXPECT_EQ(down.applied, std::vector<std::string>{"doc-S"});
  EXPECT_EQ(down.resolveConflict({vsync::SyncSaveConflict::RecordDeletedOnServer{{"doc-D", {"z"}}}},
                                 cloud::DatabaseScope::privateScope),
            vsync::SyncConflictResolution::retry);
  // A record deleted on the server leaves nothing to apply, so the list stays at one name while
  // the answer is still retry.
  EXPECT_EQ(down.applied.size(), 1u);

  ContractsStateStore store;
  cloud::Record saved("QDDocument", {"doc-1", {"z"}});
  saved.recordChangeTag = "7";
  store.recordWasSaved(saved);
  store.forgetRecord({"doc-1", {"z"}});
  ASSERT_EQ(store.tags.size(), 2u);
  EXPECT_EQ(store.tags[0].first, std::optional<std::string>("7"));
  // Forgetting a record arrives as a change tag of none under the same name, so a store needs one
  // method for both setting and clearing.
  EXPECT_FALSE(store.tags[1].first);
  EXPECT_EQ(store.tags[1].second, "doc-1");
}

}  // namespace

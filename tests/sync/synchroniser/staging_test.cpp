// Staging records and the results of sending, on a started engine whose
// sends never go (the tests do not move the main queue's clock, so its send
// kick never comes): the engine's reports are handed in by the test.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstdio>

#include "sync/documents/file_ops.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using vsync::QDDocumentRecord;
using vsync::QuendrixDocsSchema;
using vsync::QuendrixDocumentChange;
using vsync::QuendrixDocumentStore;
using vsync::UUID;
using Row = QuendrixDocumentStore::DocumentRow;

struct StagedDevice {
  test::TempFolder tmp;
  std::unique_ptr<synctest::Device> d;
  // An account of its own under the base name (a repeated run gets another).
  bool start(test::CloudCluster& cluster, const std::string& base) {
    const std::string role = cluster.freshRole(base);
    const auto pw = cluster.addAccount(role, 1LL << 30);
    d = std::make_unique<synctest::Device>(tmp.path(), synctest::cloudFor(cluster, role, pw));
    return d->sync->startReturningActivity().kind == vsync::SyncActivity::Kind::idle;
  }
  cloud::Record bytesSaved(const UUID& id, const std::string& hash) {
    cloud::Record r(QuendrixDocsSchema::RecordType::bytes, {QuendrixDocsSchema::bytesRecordName(id), d->sync->bytesZoneID()});
    r.set("contentHash", hash);
    return r;
  }
  cloud::Record metadataSaved(const QDDocumentRecord& rec) {
    cloud::Record r(QuendrixDocsSchema::RecordType::document, {QuendrixDocsSchema::recordName(rec.id), d->sync->metadataZoneID()});
    rec.write(r);
    return r;
  }
  // As the engine reports a save: the change settled first.
  void saved(const cloud::Record& r) {
    d->sync->engine().cancelSaves({r.recordID()});
    d->onWorkVoid([&] { d->sync->handleSaved(r); });
  }
  // A save reported after the same record was queued again meanwhile.
  void savedThenQueuedAgain(const cloud::Record& r) {
    d->onWorkVoid([&] { d->sync->handleSaved(r); });
  }
};

TEST(SynchroniserStaging, ContentGoesFirstFromACopyThenTheMetadata) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  StagedDevice s;
  ASSERT_TRUE(s.start(*cluster, "stage_order"));
  auto& d = *s.d;
  const auto file = d.docs() / "Plan.pdf";
  const std::string first(5120, 'a');
  synctest::writeFile(file, first);
  const UUID id = d.sync->enrol(file);
  const std::string hash = vsync::QuendrixFileHash::sha256Hex(file);
  auto bytes = d.sync->stagedBytesRecord(id);
  ASSERT_TRUE(bytes && bytes->content);
  EXPECT_EQ(bytes->contentHash, hash);
  EXPECT_EQ(bytes->content->fileURL, d.sync->outboxDirectory() / (id.uuidString() + "-" + hash));
  EXPECT_FALSE(d.sync->stagedDocument(id)) << "the metadata waits for its content";
  EXPECT_TRUE(d.sync->engine().hasPendingSave({QuendrixDocsSchema::bytesRecordName(id), d.sync->bytesZoneID()}));
  EXPECT_EQ(d.sync->uploadFraction(id), 0.0);
  // Queued again unchanged: no second copy.
  d.onWorkVoid([&] { d.sync->queuePendingSends(d.row(id)); });
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.sync->outboxDirectory()), std::filesystem::directory_iterator()), 1);
  // A later edit does not touch what goes up.
  synctest::writeFile(file, std::string(5120, 'b'));
  EXPECT_EQ(synctest::readFile(bytes->content->fileURL), first);

  // Reported while the same bytes were queued again (a send of them may be
  // on its way): they stay staged, and so does their copy.
  s.savedThenQueuedAgain(s.bytesSaved(id, hash));
  ASSERT_TRUE(d.sync->stagedBytesRecord(id));
  EXPECT_EQ(synctest::readFile(bytes->content->fileURL), first);

  s.saved(s.bytesSaved(id, hash));
  EXPECT_EQ(d.row(id).pendingMask, 1);
  EXPECT_TRUE(d.logged("\u21E7 bytes of \u00ABPlan\u00BB (5120 bytes)"));
  EXPECT_EQ(d.sync->uploadFraction(id), 0.9);
  EXPECT_TRUE(std::filesystem::is_empty(d.sync->outboxDirectory()));
  auto meta = d.sync->stagedDocument(id);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->record.contentHash, hash);
  EXPECT_EQ(meta->record.relativePath, "Plan.pdf");
  EXPECT_EQ(meta->record.deviceID, d.sync->deviceID());
  EXPECT_TRUE(meta->serverKeptFields.empty()) << "never synced and authored here";

  // The engine took this staging; then a page-1 picture was made and the
  // document staged again, and the engine took that one too before the
  // first save was reported.
  EXPECT_FALSE(meta->record.thumb);
  cloud::Record scratch(QuendrixDocsSchema::RecordType::document, {QuendrixDocsSchema::recordName(id), d.sync->metadataZoneID()});
  ASSERT_EQ(d.sync->populate(scratch), vsync::SyncRecordPopulation::ready);
  synctest::writeFile(s.tmp.path() / "page1.png", "png bytes");
  d.sync->setThumbnail(s.tmp.path() / "page1.png", id);
  ASSERT_EQ(d.sync->populate(scratch), vsync::SyncRecordPopulation::ready);
  s.saved(s.metadataSaved(meta->record));
  const auto newer = d.sync->stagedDocument(id);
  EXPECT_EQ(d.row(id).pendingMask, QuendrixDocumentStore::Pending::metadata | QuendrixDocumentStore::Pending::thumbnail)
      << "the older save settles nothing of the newer staging";
  ASSERT_TRUE(newer);
  EXPECT_TRUE(newer->record.thumb) << "the staging with the picture stays to be sent";
  // The same values staged again settle with either report.
  d.onWorkVoid([&] { d.sync->queuePendingSends(d.row(id)); });

  // Its own save, nothing changed meanwhile: done.
  ASSERT_EQ(d.sync->populate(scratch), vsync::SyncRecordPopulation::ready);
  d.clearReports();
  s.saved(s.metadataSaved(newer->record));
  const auto row = d.row(id);
  EXPECT_EQ(row.pendingMask, 0);
  EXPECT_EQ(row.syncedHash, hash);
  EXPECT_EQ(row.cloudPath, "Plan.pdf");
  EXPECT_TRUE(d.logged("\u21E7 \u00ABPlan\u00BB"));
  EXPECT_FALSE(d.sync->uploadFraction(id));
  // The running engine can report its own activity in between: the first
  // progress event is the one that counts.
  const auto events = d.events();
  const auto progress = std::find_if(events.begin(), events.end(), [](const auto& e) {
    return e.kind == vsync::QuendrixDocumentEvent::Kind::uploadProgress;
  });
  ASSERT_NE(progress, events.end());
  EXPECT_EQ(progress->fraction, 1.0);
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 1);
}

TEST(SynchroniserStaging, SavesThatNoLongerMatch) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  StagedDevice s;
  ASSERT_TRUE(s.start(*cluster, "stage_stale"));
  auto& d = *s.d;
  const auto file = d.docs() / "Plan.pdf";
  synctest::writeFile(file, "one");
  const UUID id = d.sync->enrol(file);
  const std::string oldHash = d.row(id).contentHash;
  // The file changed while its content was in flight: bit 2 stays, the new bytes are staged.
  synctest::writeFile(file, "two, and longer");
  d.sync->noteLocalChangeReturningDocID(file).get();
  s.saved(s.bytesSaved(id, oldHash));
  EXPECT_EQ(d.row(id).pendingMask & 2, 2);
  EXPECT_EQ(d.sync->stagedBytesRecord(id)->contentHash, vsync::QuendrixFileHash::sha256Hex(file));
  // The metadata saved with a date 0.02 s off: bit 1 stays.
  s.saved(s.bytesSaved(id, d.row(id).contentHash));
  auto rec = d.sync->documentRecord(d.row(id), false);
  rec.modifiedAt.since1970 += 0.02;
  s.saved(s.metadataSaved(rec));
  EXPECT_EQ(d.row(id).pendingMask & 1, 1);
  // A saved path equal to the local path clears bit 8 even while others stay.
  auto r = d.row(id);
  r.pendingMask |= 8;
  d.sync->store().upsert(r);
  s.saved(s.metadataSaved(rec));
  EXPECT_EQ(d.row(id).pendingMask & 8, 0);
}

TEST(SynchroniserStaging, RowsWithoutLocalBytesAndChangesMadeElsewhere) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  StagedDevice s;
  ASSERT_TRUE(s.start(*cluster, "stage_cloud"));
  auto& d = *s.d;
  std::vector<UUID> downloads;
  std::mutex mu;
  d.sync->setDownloadStarter([&](const UUID& id) {
    std::lock_guard lock(mu);
    downloads.push_back(id);
  });
  // Cloud only with bits 3: bit 2 goes, the metadata carries the remote hash.
  Row cloudOnly;
  cloudOnly.docID = UUID::random();
  cloudOnly.name = "Far";
  cloudOnly.relativePath = "Far.pdf";
  cloudOnly.bytesState = QuendrixDocumentStore::BytesState::cloudOnly;
  cloudOnly.syncedHash = cloudOnly.remoteHash = std::string(64, 'r');
  cloudOnly.remoteDeviceID = "other";
  cloudOnly.remoteDeviceName = "Other PC";
  cloudOnly.remotePlatform = "macos";
  cloudOnly.cloudPath = "Far.pdf";
  cloudOnly.pendingMask = 3;
  d.sync->store().upsert(cloudOnly);
  d.onWorkVoid([&] { d.sync->queuePendingSends(cloudOnly); });
  EXPECT_EQ(d.row(cloudOnly.docID).pendingMask, 1);
  EXPECT_FALSE(d.sync->stagedBytesRecord(cloudOnly.docID));
  const auto staged = d.sync->stagedDocument(cloudOnly.docID);
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->record.contentHash, std::string(64, 'r'));
  EXPECT_EQ(staged->record.deviceName, "Other PC");
  // A change made elsewhere keeps the server's name, path, build and date.
  EXPECT_EQ(staged->serverKeptFields,
            (std::set<std::string>{"name", "relativePath", "appBuild", "modifiedAt"}));
  // (A record on the server's version: its change tag is known.)
  cloud::Record rec(QuendrixDocsSchema::RecordType::document,
                    {QuendrixDocsSchema::recordName(cloudOnly.docID), d.sync->metadataZoneID()});
  rec.set("name", std::string("Server name"));
  rec.recordChangeTag = "7";
  ASSERT_EQ(d.sync->populate(rec), vsync::SyncRecordPopulation::ready);
  EXPECT_EQ(std::get<std::string>(*rec.get("name")), "Server name");
  EXPECT_FALSE(rec.get("relativePath"));
  EXPECT_FALSE(rec.get("appBuild"));
  EXPECT_EQ(std::get<std::string>(*rec.get("deviceID")), "other");
  // A record the server does not hold (none known) keeps nothing of the
  // server's: it goes whole, its name and path among its fields.
  cloud::Record fresh(QuendrixDocsSchema::RecordType::document,
                      {QuendrixDocsSchema::recordName(cloudOnly.docID), d.sync->metadataZoneID()});
  ASSERT_EQ(d.sync->populate(fresh), vsync::SyncRecordPopulation::ready);
  EXPECT_EQ(std::get<std::string>(*fresh.get("name")), "Far");
  EXPECT_EQ(std::get<std::string>(*fresh.get("relativePath")), "Far.pdf");

  // A newer version waiting: nothing staged, the saves withdrawn, a download asked.
  synctest::writeFile(d.docs() / "Wait.pdf", "w");
  const UUID wait = d.sync->enrol(d.docs() / "Wait.pdf");
  auto w = d.row(wait);
  w.syncedHash = std::string(64, 's');
  w.remoteHash = std::string(64, 'n');
  w.pendingMask = 3;
  d.sync->store().upsert(w);
  d.onWorkVoid([&] { d.sync->queuePendingSends(w); });
  EXPECT_FALSE(d.sync->stagedBytesRecord(wait));
  EXPECT_FALSE(d.sync->engine().hasPendingSave({QuendrixDocsSchema::bytesRecordName(wait), d.sync->bytesZoneID()}));
  ASSERT_TRUE(synctest::pump([&] {
    std::lock_guard lock(mu);
    return downloads == std::vector<UUID>{wait};
  }, 0));
}

TEST(SynchroniserStaging, TheRecordSourceAnswersByName) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  const std::string id = UUID::random().uuidString();
  const auto meta = d.sync->metadataZoneID(), bytes = d.sync->bytesZoneID();
  const struct {
    std::string name;
    cloud::ZoneID zone;
    std::optional<std::string> type;
    vsync::SyncRecordPopulation population;
  } cases[] = {
      {"doc-" + id, meta, "QDDocument", vsync::SyncRecordPopulation::payloadMissing},
      {"bytes-" + id, bytes, "QDDocumentBytes", vsync::SyncRecordPopulation::payloadMissing},
      {"doc-" + id, bytes, std::nullopt, vsync::SyncRecordPopulation::payloadMissing},
      {"doc-x", meta, std::nullopt, vsync::SyncRecordPopulation::nothingToSend},
      {"note-" + id, meta, std::nullopt, vsync::SyncRecordPopulation::nothingToSend},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.sync->recordType({c.name, c.zone}), c.type) << c.name;
    cloud::Record r("QDDocument", {c.name, c.zone});
    EXPECT_EQ(d.sync->populate(r), c.population) << c.name;
  }
}

TEST(SynchroniserResults, QuotaDeletionsDeferredFieldsAndFailures) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  const UUID a = UUID::random(), b = UUID::random();
  const cloud::RecordID docA{QuendrixDocsSchema::recordName(a), d.sync->metadataZoneID()};
  const cloud::RecordID bytesA{QuendrixDocsSchema::bytesRecordName(a), d.sync->bytesZoneID()};
  d.onWorkVoid([&] {
    d.sync->handleQuotaExceeded(docA);
    d.sync->handleQuotaExceeded(bytesA);
  });
  EXPECT_EQ(d.loggedCount("cloud storage full \u2014 uploads paused until retrySending()"), 1);
  EXPECT_EQ(d.eventCount(vsync::QuendrixDocumentEvent::Kind::quotaExceeded), 1);
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 1);
  d.sync->retrySending();
  d.onWorkVoid([&] { d.sync->handleQuotaExceeded(docA); });
  EXPECT_EQ(d.eventCount(vsync::QuendrixDocumentEvent::Kind::quotaExceeded), 2) << "a new pause is announced";
  EXPECT_FALSE(d.logged("sending resumed after the quota pause")) << "no pause was in force";

  d.sync->writeMetaList({a.uuidString(), b.uuidString(), a.uuidString()}, "pendingRemoteDeletes");
  d.onWorkVoid([&] { d.sync->handleDeleted(bytesA); });
  EXPECT_EQ(d.sync->readMetaList("pendingRemoteDeletes").size(), 3u);
  d.onWorkVoid([&] { d.sync->handleDeleted(docA); });
  EXPECT_EQ(d.sync->readMetaList("pendingRemoteDeletes"), std::vector<std::string>{b.uuidString()});

  d.onWorkVoid([&] {
    d.sync->handleFieldsStripped(docA, {"thumb"});
    d.sync->handleFieldsStripped(bytesA, {"x"});
  });
  EXPECT_EQ(d.sync->readMetaList("schemaGateDeferred"), std::vector<std::string>{a.uuidString()});

  auto err = cloud::CloudError::make(cloud::ErrorCode::internalError, "refused");
  err.localizedDescription = "the server refused it";
  d.onWorkVoid([&] { d.sync->handleSaveFailed(bytesA, err); });
  const auto changes = d.changes();
  ASSERT_EQ(changes.back().kind, QuendrixDocumentChange::Kind::uploadFailed);
  EXPECT_EQ(changes.back().docID, a);
  EXPECT_EQ(changes.back().message, "the server refused it The server said: refused");
  d.onWorkVoid([&] { d.sync->handleDeleteFailed(docA, err); });
  EXPECT_TRUE(d.logged("deletion of " + docA.name + " failed for good \u2014 the server refused it"));
}

TEST(SynchroniserStaging, AFileWrittenWhileItIsCopiedIsNotStaged) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  // The writer's state outlives the device that calls it.
  std::atomic<int> copies{0};
  long pos = 0;
  StagedDevice s;
  ASSERT_TRUE(s.start(*cluster, "stage_torn"));
  auto& d = *s.d;
  const auto file = d.docs() / "Growing.pdf";
  constexpr long kSize = 1L << 20;
  synctest::writeFile(file, std::string(kSize, 'g'));
  // Another program rewrites the file in place while each copy is made: a
  // block at a time until the file's time shows the write (a clock tick can
  // hold several).
  d.sync->setOutboxCopyHook([&](const std::filesystem::path& source) {
    ++copies;
    const auto was = vsync::QuendrixFileOps::fileInfo(source);
    ASSERT_TRUE(was);
    std::FILE* f = std::fopen(source.c_str(), "r+b");
    ASSERT_TRUE(f);
    const std::string block(4096, 'w');
    do {
      std::fseek(f, pos, SEEK_SET);
      std::fwrite(block.data(), 1, block.size(), f);
      std::fflush(f);
      pos = (pos + 4096) % kSize;
    } while (vsync::QuendrixFileOps::fileInfo(source)->modifiedAt == was->modifiedAt);
    std::fclose(f);
  });
  const UUID id = d.sync->enrol(file);
  // The first copy and the (at most three) copies queued again after it.
  const std::string tornLine = "\u00ABGrowing\u00BB changed while it was copied for upload \u2014 queued again";
  ASSERT_TRUE(synctest::pump([&] { return d.loggedCount(tornLine) >= 4; }, 0));
  d.sync->waitUntilIdle();
  EXPECT_EQ(d.loggedCount(tornLine), copies.load()) << "every copy made while the file is written is noticed";
  EXPECT_FALSE(d.sync->stagedBytesRecord(id)) << "every copy was torn: nothing goes up";
  // Once the writer is done the whole file goes up.
  d.sync->setOutboxCopyHook(nullptr);
  d.sync->noteLocalChangeReturningDocID(file).get();
  const auto staged = d.sync->stagedBytesRecord(id);
  ASSERT_TRUE(staged && staged->content);
  EXPECT_EQ(staged->contentHash, vsync::QuendrixFileHash::sha256Hex(file));
  EXPECT_EQ(vsync::QuendrixFileHash::sha256Hex(staged->content->fileURL), staged->contentHash);
}

}  // namespace

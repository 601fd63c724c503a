// The public document operations, and starting with its recovery pass.
#include <gtest/gtest.h>

#include "sync/documents/file_ops.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using vsync::QuendrixDocumentChange;
using vsync::QuendrixDocumentStore;
using vsync::QuendrixDocumentSyncError;
using vsync::UUID;
using BS = QuendrixDocumentStore::BytesState;
using Row = QuendrixDocumentStore::DocumentRow;

// A row with no file here: contentHash stays unset, while syncedHash and remoteHash are equal, so
// nothing newer waits on the server. Tests vary the size and then single fields to steer one row
// at a time.
Row operationsCloudOnly(const std::string& name, std::int64_t size) {
  Row r;
  r.docID = UUID::random();
  r.name = name;
  r.relativePath = name + ".pdf";
  r.bytesState = BS::cloudOnly;
  r.byteSize = size;
  r.syncedHash = r.remoteHash = std::string(64, 'c');
  return r;
}

// Hands back the kind so that one EXPECT_EQ can compare it. An exception of another type passes
// through and fails the test. When nothing is thrown, the failure is recorded without stopping,
// and the returned kind merely satisfies the signature.
template <class F>
QuendrixDocumentSyncError::Kind operationsErrorOf(F f) {
  try {
    f();
  } catch (const QuendrixDocumentSyncError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no error";
  return QuendrixDocumentSyncError::Kind::syncUnavailable;
}

TEST(SynchroniserOperations, IntoTheFolder) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  synctest::writeFile(d.docs() / "report.pdf", "inside");
  // A file that already lies in the folder is enrolled where it is, under its own name. That
  // leaves report.pdf taken for the next move.
  const auto [inside, insideURL] = d.sync->moveIntoFolder(d.docs() / "report.pdf");
  EXPECT_EQ(insideURL, d.docs() / "report.pdf");
  EXPECT_TRUE(d.sync->isEnrolled(inside));
  synctest::writeFile(tmp.path() / "out" / "report.pdf", "moved in");
  const auto [moved, movedURL] = d.sync->moveIntoFolder(tmp.path() / "out" / "report.pdf");
  // The name is taken by the first file, so the newcomer is numbered: report.pdf becomes report
  // 2.pdf, and the row must carry the numbered path as well.
  EXPECT_EQ(movedURL, d.docs() / "report 2.pdf");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "out" / "report.pdf"));
  EXPECT_EQ(d.row(moved).relativePath, "report 2.pdf");
  synctest::writeFile(tmp.path() / "out" / "copy.pdf", "copied");
  const auto [copied, copiedURL] = d.sync->copyIntoFolder(tmp.path() / "out" / "copy.pdf");
  EXPECT_EQ(synctest::readFile(copiedURL), "copied");
  EXPECT_EQ(synctest::readFile(tmp.path() / "out" / "copy.pdf"), "copied");
  EXPECT_TRUE(d.sync->isEnrolled(copied));
  EXPECT_FALSE(d.sync->isEnrolled(UUID::random()));
  // Enrolled by reference, the file stays where it is.
  synctest::writeFile(tmp.path() / "out" / "ref.pdf", "ref");
  // The "../.." handed over must not reach the row: relativePath is the bare file name, and the
  // real place is kept in referencedPath.
  const UUID ref = d.sync->enrol(tmp.path() / "out" / "ref.pdf", std::nullopt, {std::string("../.."), std::nullopt});
  EXPECT_EQ(d.row(ref).relativePath, "ref.pdf");
  EXPECT_EQ(d.row(ref).referencedPath, (tmp.path() / "out" / "ref.pdf").string());
  EXPECT_TRUE(d.sync->document(ref)->isReferenced);
}

TEST(SynchroniserOperations, TakingOutOfTheSync) {
  test::TempFolder tmp;
  // The trash lies below XDG_DATA_HOME, so this keeps the test's files out of the user's own
  // trash. Declared before the device, it is still in force while the device is destroyed.
  test::ScopedEnv xdg("XDG_DATA_HOME", (tmp.path() / "data").string());
  synctest::Device d(tmp.path());
  auto& store = d.sync->store();
  synctest::writeFile(d.docs() / "Keep.pdf", "k");
  synctest::writeFile(d.docs() / "Trash.pdf", "t");
  synctest::writeFile(d.docs() / "Gone.pdf", "g");
  const UUID keep = d.sync->enrol(d.docs() / "Keep.pdf"), trash = d.sync->enrol(d.docs() / "Trash.pdf"),
             gone = d.sync->enrol(d.docs() / "Gone.pdf");
  const Row cloudOnly = operationsCloudOnly("Far", 10);
  store.upsert(cloudOnly);
  synctest::writeFile(d.sync->thumbnailPath(cloudOnly.docID), "png");
  // Enrolling reports changes too; dropping them here makes the counts below belong to the four
  // removals.
  d.clearReports();

  // With true the file stays, and so does its row, no longer enrolled and with nothing left to
  // send.
  d.sync->takeOutOfSync(keep, true);
  auto k = d.row(keep);
  EXPECT_FALSE(k.enrolled);
  EXPECT_EQ(k.pendingMask, 0);
  EXPECT_TRUE(std::filesystem::exists(d.docs() / "Keep.pdf"));
  EXPECT_TRUE(d.logged("\u00ABKeep\u00BB taken out of the sync (local file kept)"));
  // The same flag keeps nothing here, as there is no local file: the row goes, and its thumbnail
  // with it.
  d.sync->takeOutOfSync(cloudOnly.docID, true);
  EXPECT_FALSE(store.row(cloudOnly.docID));
  EXPECT_FALSE(std::filesystem::exists(d.sync->thumbnailPath(cloudOnly.docID)));
  d.sync->takeOutOfSync(trash);
  EXPECT_FALSE(std::filesystem::exists(d.docs() / "Trash.pdf"));
  EXPECT_FALSE(store.row(trash));
  // The file vanishes before the call, so there is nothing to put in the trash; the row must go
  // all the same.
  std::filesystem::remove(d.docs() / "Gone.pdf");
  d.sync->takeOutOfSync(gone);
  EXPECT_FALSE(store.row(gone));
  d.sync->waitUntilIdle();
  // One move to the trash from four calls: Keep stayed, Far had no file and Gone was already
  // deleted. The list change is told once per call.
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::movedToTrash), 1);
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 4);
  const auto queued = d.sync->readMetaList("pendingRemoteDeletes");
  // Each of the four queues a deletion for the cloud, Keep included, although its file stays on
  // this device.
  EXPECT_EQ(queued.size(), 4u);

  // An id without a row is an error, not a silent no-op. The picture t.png is never written in
  // this test, yet the unknown id is what gets reported.
  for (auto op : std::vector<std::function<void()>>{
           [&] { d.sync->takeOutOfSync(UUID::random()); }, [&] { d.sync->retryUpload(UUID::random()); },
           [&] { d.sync->setThumbnail(tmp.path() / "t.png", UUID::random()); }})
    EXPECT_EQ(operationsErrorOf(op), QuendrixDocumentSyncError::Kind::unknownDocument);
}

TEST(SynchroniserOperations, RetriesMarksAndThumbnails) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  std::vector<UUID> downloads;
  std::mutex mu;
  // Stands in for real downloads and notes the ids asked for. The list is shared with the
  // synchroniser, hence the mutex here and at each reading.
  d.sync->setDownloadStarter([&](const UUID& id) {
    std::lock_guard lock(mu);
    downloads.push_back(id);
  });
  synctest::writeFile(d.docs() / "Plan.pdf", "p");
  const UUID id = d.sync->enrol(d.docs() / "Plan.pdf");
  auto r = d.row(id);
  // Equal hashes and an empty mask make the row look fully sent, so a bit found later was set by
  // the call under test.
  r.syncedHash = r.remoteHash = r.contentHash;
  r.pendingMask = 0;
  d.sync->store().upsert(r);
  d.sync->retryUpload(id);
  EXPECT_EQ(d.row(id).pendingMask, 1);
  // Writing the older copy back also wipes the bit the retry has just set. For a known document
  // that is not enrolled, a retry then does nothing and throws nothing.
  r.enrolled = false;
  r.pendingMask = 0;
  d.sync->store().upsert(r);
  d.clearReports();
  d.sync->retryUpload(id);
  EXPECT_EQ(d.row(id).pendingMask, 0);

  // Not enrolled: the picture is installed, nothing else.
  synctest::writeFile(tmp.path() / "t.png", "png bytes");
  d.sync->setThumbnail(tmp.path() / "t.png", id);
  d.sync->waitUntilIdle();
  EXPECT_EQ(synctest::readFile(d.sync->thumbnailPath(id)), "png bytes");
  EXPECT_TRUE(d.changes().empty());
  r.enrolled = true;
  d.sync->store().upsert(r);
  d.sync->setThumbnail(tmp.path() / "t.png", id);
  // The copy written back had mask 0, so both bits, 4 and 1, come from setting the picture.
  EXPECT_EQ(d.row(id).pendingMask, 5);

  // Clearing a mark twice fetches a waiting version once; marking fetches nothing,
  // nor does clearing the mark of a document nothing waits for.
  synctest::writeFile(d.docs() / "Current.pdf", "c");
  const UUID current = d.sync->enrol(d.docs() / "Current.pdf");
  d.sync->setUnsavedChanges(true, current);
  d.sync->setUnsavedChanges(false, current);
  // Read afresh, because the older copy still has mask 0 and writing it would lose the 5. The
  // changed remoteHash then makes a version wait.
  r = d.row(id);
  r.remoteHash = std::string(64, 'n');
  d.sync->store().upsert(r);
  d.sync->setUnsavedChanges(true, id);
  d.sync->setUnsavedChanges(false, id);
  d.sync->setUnsavedChanges(false, id);
  d.sync->waitUntilIdle();
  ASSERT_TRUE(synctest::pump([&] {
    std::lock_guard lock(mu);
    return !downloads.empty();
  }, 0));
  // The wait above ends at the first download. These extra turns give a wrong second one, or one
  // for Current, time to show up before the exact comparison.
  synctest::turns(5, 0);
  std::lock_guard lock(mu);
  EXPECT_EQ(downloads, std::vector<UUID>{id});
}

TEST(SynchroniserOperationsDeathTest, ASynchronousCallFromTheWorkQueueStops) {
  // The device runs threads, and this style starts the test program anew for the child instead of
  // carrying on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A synchronous call made on the work queue would wait for the very queue it occupies, so it
  // must end the program with a message rather than hang.
  EXPECT_DEATH(
      {
        test::TempFolder tmp;
        synctest::Device d(tmp.path());
        d.sync->onWork([&] { d.sync->enrol(d.docs() / "x.pdf"); }).get();
      },
      "enrol\\(fileURL:\\) was called from its own work queue");
}

// The deferred list has to outlive a start that cannot recover: cleared here, its documents would
// be forgotten before an engine could send them.
TEST(SynchroniserStart, WithoutAnEngineNothingIsRecovered) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  d.sync->writeMetaList({UUID::random().uuidString()}, "schemaGateDeferred");
  EXPECT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::unavailable);
  d.sync->syncNow();
  EXPECT_FALSE(d.sync->readMetaList("schemaGateDeferred").empty());
  EXPECT_FALSE(d.sync->reconciliationDue());
}

TEST(SynchroniserStart, SyncNowBeforeAnyStartStartsFirst) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  const std::string role = cluster->freshRole("start_syncnow");
  const auto pw = cluster->addAccount(role, 1LL << 30);
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, role, pw));
  // The id has no row in the store. The list is cleared even so, which shows that syncNow ran the
  // recovery pass.
  d.sync->writeMetaList({UUID::random().uuidString()}, "schemaGateDeferred");
  d.sync->syncNow();
  EXPECT_TRUE(d.sync->engine().hasPrivateEngine());
  EXPECT_FALSE(d.sync->store().metaData("schemaGateDeferred"));
  EXPECT_TRUE(synctest::pump([&] { return !d.sync->engine().isFetchWanted(); }, 0));
  // The recovery pass made a reconciliation due; the first finished fetch ran it.
  EXPECT_TRUE(synctest::pump([&] {
    // Queued work is drained on each turn, so the flag is not read while the reconciliation is
    // still waiting its turn.
    d.sync->waitUntilIdle();
    return !d.sync->reconciliationDue();
  }, 0));
}

TEST(SynchroniserStart, TheRecoveryPass) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  test::TempFolder tmp;
  const std::string role = cluster->freshRole("start_recover");
  const auto pw = cluster->addAccount(role, 1LL << 30);
  synctest::Device d(tmp.path(), synctest::cloudFor(*cluster, role, pw));
  auto& store = d.sync->store();
  std::vector<UUID> downloads;
  std::mutex mu;
  d.sync->setDownloadStarter([&](const UUID& id) {
    std::lock_guard lock(mu);
    downloads.push_back(id);
  });
  d.sync->setAutoDownloadThreshold(1000);
  // The limit is inclusive: with 1000 set, a size of 1000 is fetched and 1001 is not.
  Row atThreshold = operationsCloudOnly("At", 1000), above = operationsCloudOnly("Above", 1001),
      evicted = operationsCloudOnly("Evicted", 10);
  // At 10 bytes this row is well below the limit; the file date on a cloud-only row is what keeps
  // it from being fetched again.
  evicted.fileModifiedAt = cloud::Date{5};
  Row deferred = operationsCloudOnly("Deferred", 5000);
  for (const auto& r : {atThreshold, above, evicted, deferred}) store.upsert(r);
  // An entry that is not an id must be skipped without ending the pass, here and in the held list
  // below.
  d.sync->writeMetaList({deferred.docID.uuidString(), "not a uuid"}, "schemaGateDeferred");
  const std::vector<std::string> pending = {UUID::random().uuidString()};
  d.sync->writeMetaList(pending, "pendingRemoteDeletes");
  const UUID held = UUID::random();
  d.sync->writeMetaList({held.uuidString(), "nope"}, "heldRemoteDeletions");

  EXPECT_EQ(d.sync->start().kind, vsync::SyncActivity::Kind::idle);
  d.sync->waitUntilIdle();
  EXPECT_FALSE(store.metaData("schemaGateDeferred"));
  EXPECT_EQ(d.row(deferred.docID).pendingMask & 1, 1);
  EXPECT_TRUE(d.sync->stagedDocument(deferred.docID)) << "pending rows are staged";
  // Starting does not empty the queue of deletions still to be sent.
  EXPECT_EQ(d.sync->readMetaList("pendingRemoteDeletes"), pending);
  // Due, unless the launch's fetch has finished meanwhile and run it.
  EXPECT_TRUE(d.sync->reconciliationDue() || d.sync->reconciliationsStarted() == 1);
  // Deletions held in an earlier run are announced again, once, naming just the entry that reads
  // as an id.
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::remoteDeletionsHeld), 1);
  for (const auto& c : d.changes()) {
    if (c.kind == QuendrixDocumentChange::Kind::remoteDeletionsHeld) {
      EXPECT_EQ(c.ids, std::vector<UUID>{held});
    }
  }
  ASSERT_TRUE(synctest::pump([&] {
    std::lock_guard lock(mu);
    return !downloads.empty();
  }, 0));
  synctest::turns(5, 0);
  std::lock_guard lock(mu);
  // Of four cloud-only rows one is fetched: Above and Deferred exceed the limit, and Evicted has
  // its file date.
  EXPECT_EQ(downloads, std::vector<UUID>{atThreshold.docID});
}

}  // namespace

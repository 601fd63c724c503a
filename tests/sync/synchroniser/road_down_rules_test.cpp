// The way down without a server: what the synchroniser does with fetched
// records, deletions, zone deletions, send conflicts and fetched versions
// handed to it as the engine and the fetch would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "sync/documents/file_ops.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using vsync::QDDocumentRecord;
using vsync::QuendrixDocsSchema;
using vsync::QuendrixDocumentChange;
using vsync::UUID;
using Row = vsync::QuendrixDocumentStore::DocumentRow;
using BS = vsync::QuendrixDocumentStore::BytesState;
using Kind = QuendrixDocumentChange::Kind;
constexpr auto kPrivate = cloud::DatabaseScope::privateScope;

QDDocumentRecord downRecord(const UUID& id, const std::string& path, const std::string& hash,
                            std::int64_t size = 100, double modified = 1000) {
  QDDocumentRecord r;
  r.id = id;
  r.relativePath = path;
  r.name = std::filesystem::path(path).stem().string();
  r.contentType = "com.adobe.pdf";
  r.byteSize = size;
  r.contentHash = hash;
  r.modifiedAt = cloud::Date{modified};
  r.deviceID = "device-a";
  r.deviceName = "Laptop A";
  r.platform = "linux";
  return r;
}

cloud::Record downCloud(const QDDocumentRecord& r) {
  cloud::Record rec(QuendrixDocsSchema::RecordType::document,
                    {QuendrixDocsSchema::recordName(r.id), QuendrixDocsSchema::zoneID("pdf")});
  r.write(rec);
  return rec;
}

// A device whose downloads are only counted.
struct DownDevice {
  test::TempFolder tmp;
  synctest::Device d{tmp.path()};
  std::mutex mu;
  std::vector<UUID> downloads;
  DownDevice() {
    d.sync->setDownloadStarter([this](const UUID& id) {
      std::lock_guard lock(mu);
      downloads.push_back(id);
    });
  }
  int downloadsOf(const UUID& id) {
    std::lock_guard lock(mu);
    return static_cast<int>(std::count(downloads.begin(), downloads.end(), id));
  }
  // A file of the folder synced before: the cloud has exactly its bytes.
  UUID synced(const std::string& rel, const std::string& bytes) {
    const auto file = d.docs() / rel;
    synctest::writeFile(file, bytes);
    const UUID id = d.sync->enrol(file);
    d.onWorkVoid([&] {
      Row r = *d.sync->store().row(id);
      r.syncedHash = r.remoteHash = r.contentHash;
      r.pendingMask = 0;
      r.remoteDeviceName = "Laptop A";
      d.sync->store().upsert(r);
    });
    return id;
  }
  void deliver(const std::vector<QDDocumentRecord>& records) {
    std::vector<cloud::Record> recs;
    for (const auto& r : records) recs.push_back(downCloud(r));
    d.sync->applyFetchedRecords(recs, kPrivate);
    d.sync->waitUntilIdle();
  }
  void deleteRemotely(const std::vector<UUID>& ids) {
    d.sync->applyFetchedDeletions(d.sync->recordIDs(ids), kPrivate);
    d.sync->fetchFinished(kPrivate);
    d.sync->waitUntilIdle();
  }
  std::optional<Row> row(const UUID& id) { return d.sync->store().row(id); }
  // Points the trash into the test's folder.
  std::filesystem::path useTrash() {
    const auto xdg = tmp.path() / "xdg";
    std::filesystem::create_directories(xdg);
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    return xdg / "Trash";
  }
};

// Writes new bytes of the same length and puts the size and time back, as a
// program that restores them would.
void downEditKeepingStat(const std::filesystem::path& file, const std::string& bytes) {
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  ASSERT_EQ(static_cast<off_t>(bytes.size()), st.st_size);
  synctest::writeFile(file, bytes);
  timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(SynchroniserReceive, BatchesDeletionsAndScopesAsTheEngineHandsThem) {
  DownDevice t;
  auto& s = *t.d.sync;
  const UUID a = UUID::random(), b = UUID::random();
  // Bytes-zone records and records that do not decode submit nothing.
  cloud::Record bytes(QuendrixDocsSchema::RecordType::bytes,
                      {QuendrixDocsSchema::bytesRecordName(a), QuendrixDocsSchema::bytesZoneID("pdf")});
  cloud::Record stray("Note", {"doc-" + a.uuidString(), QuendrixDocsSchema::zoneID("pdf")});
  s.applyFetchedRecords({bytes, stray}, kPrivate);
  s.applyFetchedRecords({downCloud(downRecord(a, "A.pdf", "h"))}, cloud::DatabaseScope::sharedScope);
  s.waitUntilIdle();
  EXPECT_EQ(t.d.changeCount(Kind::listChanged), 0);
  EXPECT_FALSE(t.row(a));

  // Two records: both applied, one listChanged after them.
  t.deliver({downRecord(a, "A.pdf", "ha"), downRecord(b, "B.pdf", "hb")});
  EXPECT_EQ(t.d.changeCount(Kind::listChanged), 1);
  ASSERT_TRUE(t.row(a) && t.row(b));
  EXPECT_EQ(t.row(a)->bytesState, BS::cloudOnly);
  EXPECT_EQ(t.row(b)->cloudPath, "B.pdf");
  EXPECT_TRUE(t.d.logged("\u21E9 \u00ABA\u00BB from Laptop A (100 bytes)"));

  // The inbox keeps document ids once, and nothing of other zones or names.
  const auto zone = QuendrixDocsSchema::zoneID("pdf");
  s.applyFetchedDeletions({{"doc-" + a.uuidString(), zone},
                           {"doc-" + a.uuidString(), zone},
                           {"doc-not-a-uuid", zone},
                           {QuendrixDocsSchema::bytesRecordName(b), QuendrixDocsSchema::bytesZoneID("pdf")}},
                          kPrivate);
  s.applyFetchedDeletions({{"doc-" + b.uuidString(), zone}}, cloud::DatabaseScope::sharedScope);
  EXPECT_EQ(s.incomingRemoteDeletionIDs(), std::vector<UUID>{a});

  // Only the deletion of the metadata zone reaches the rows.
  s.zoneDeleted(QuendrixDocsSchema::bytesZoneID("pdf"), cloud::ZoneDeletionReason::deleted, kPrivate);
  s.zoneDeleted(zone, cloud::ZoneDeletionReason::deleted, cloud::DatabaseScope::sharedScope);
  s.waitUntilIdle();
  EXPECT_TRUE(t.row(a) && t.row(b));
}

// The engine's fetched assets (a record's thumbnail) are files made for the
// fetch in the incoming folder: the thumbnail is taken and every one goes,
// also those of records the synchroniser does not keep.
TEST(SynchroniserReceive, FetchedAssetFilesAreTakenOrRemoved) {
  DownDevice down;
  auto& sync = *down.d.sync;
  const auto incoming = sync.incomingDirectory();
  EXPECT_EQ(sync.engine().configuration().cloud.settings.assetFolder, incoming);
  auto assetFile = [&](const std::string& name, const std::string& bytes) {
    const auto file = incoming / name;
    synctest::writeFile(file, bytes);
    return file;
  };
  const UUID id = UUID::random();
  auto withThumb = downCloud(downRecord(id, "Thumbed.pdf", "h1"));
  const auto thumb = assetFile("asset-1.bin", "\x89PNG picture");
  withThumb.set(QuendrixDocsSchema::DocumentField::thumb, cloud::Asset{thumb, 13, ""});
  cloud::Record other("Note", {"note-1", cloud::ZoneID{"Elsewhere"}});
  const auto stray = assetFile("asset-2.bin", "not ours");
  other.set("content", cloud::Asset{stray, 8, ""});
  sync.applyFetchedRecords({withThumb, other}, kPrivate);
  sync.waitUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(thumb));
  EXPECT_FALSE(std::filesystem::exists(stray));
  EXPECT_EQ(synctest::readFile(sync.thumbnailPath(id)), "\x89PNG picture");
  // Records of the shared scope are not taken, and their files go too.
  const auto shared = assetFile("asset-3.bin", "shared");
  auto sharedRecord = downCloud(downRecord(UUID::random(), "Shared.pdf", "h2"));
  sharedRecord.set(QuendrixDocsSchema::DocumentField::thumb, cloud::Asset{shared, 6, ""});
  sync.applyFetchedRecords({sharedRecord}, cloud::DatabaseScope::sharedScope);
  EXPECT_FALSE(std::filesystem::exists(shared));
}

TEST(SynchroniserReceive, NewDocumentsFindTheirPlace) {
  DownDevice t;
  const std::string bytes = synctest::pdfBytes("already");
  synctest::writeFile(t.d.docs() / "Same.pdf", bytes);
  synctest::writeFile(t.d.docs() / "Report.pdf", synctest::pdfBytes("someone else's"));
  const UUID same = UUID::random(), clash = UUID::random();
  t.deliver({downRecord(same, "Same.pdf", vsync::QuendrixFileHash::sha256Hex(t.d.docs() / "Same.pdf"),
                        static_cast<std::int64_t>(bytes.size())),
             downRecord(clash, "Report.pdf", "feed")});
  const auto s = *t.row(same);
  EXPECT_EQ(s.bytesState, BS::local);
  EXPECT_EQ(s.syncedHash, s.contentHash);
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(t.d.docs() / "Same.pdf"), same);
  EXPECT_TRUE(t.d.loggedStart("\u21E9 \u00ABSame\u00BB from Laptop A (") );
  const auto lines = t.d.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(", already here)"); }));
  const auto c = *t.row(clash);
  EXPECT_EQ(c.relativePath, "Report 2.pdf");
  EXPECT_EQ(c.name, "Report 2");
  EXPECT_EQ(c.cloudPath, "Report.pdf");
  EXPECT_EQ(t.downloadsOf(same), 0);
}

// A peer sending many documents of one name into one folder: each takes the
// next free numbered name (a file of the folder without their tag keeps its
// own, and so does a row only in the cloud whose name reads as it), and
// numbering one reads the store once, not once per name it tries (which made
// receiving N of them cost N²/2 reads).
TEST(SynchroniserReceive, ManyDocumentsOfOneNameAskTheStoreAFewCallsEach) {
  constexpr int kDocuments = 300;
  const struct {
    std::string stem, cloudOnly;
    bool cloudOnlyTakes;
  } cases[] = {
      {"Report", "Plans/report 4.pdf", false},
      {"Cafe\u0301", "Plans/Caf\u00E9 4.pdf", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    DownDevice t;
    synctest::writeFile(t.d.docs() / "Plans" / (c.stem + " 7.pdf"), synctest::pdfBytes("a file of this computer's"));
    Row elsewhere;
    elsewhere.docID = UUID::random();
    elsewhere.relativePath = c.cloudOnly;
    elsewhere.name = std::filesystem::path(c.cloudOnly).stem().string();
    elsewhere.bytesState = BS::cloudOnly;
    t.d.sync->store().upsert(elsewhere);
    std::vector<QDDocumentRecord> records;
    for (int i = 0; i < kDocuments; ++i) records.push_back(downRecord(UUID::random(), "Plans/" + c.stem + ".pdf", "feed"));
    const auto before = t.d.sync->store().callsAnswered();
    t.deliver(records);
    EXPECT_LE(t.d.sync->store().callsAnswered() - before, 8u * kDocuments);
    std::set<std::string> want, got;
    want.insert("Plans/" + c.stem + ".pdf");
    for (int n = 2; static_cast<int>(want.size()) < kDocuments; ++n)
      if (n != 7 && (n != 4 || !c.cloudOnlyTakes)) want.insert("Plans/" + c.stem + " " + std::to_string(n) + ".pdf");
    for (const auto& r : records) got.insert(t.row(r.id)->relativePath);
    EXPECT_EQ(got, want);
  }
}

// A thousand received documents, each of a name free in its folder, keep
// their names and read no folder whole (each read the folder's listing and
// the store's rows of it); a name that is not free still takes the next
// numbered one, a name a file of another reads as (a Kelvin sign for its K)
// among them, and so does one that leads out of the folder.
TEST(SynchroniserReceive, FreeNamesReadNoFolderAndTakenOnesAreStillNumbered) {
  constexpr int kDocuments = 1000;
  DownDevice t;
  std::vector<QDDocumentRecord> records;
  for (int i = 0; i < kDocuments; ++i)
    records.push_back(downRecord(UUID::random(), (i % 2 ? "Plans/" : "") + ("Doc " + std::to_string(i) + ".pdf"),
                                 "h" + std::to_string(i)));
  const auto before = t.d.sync->folderListingCount();
  t.deliver(records);
  EXPECT_EQ(t.d.sync->folderListingCount() - before, 0);
  for (const auto& r : records) EXPECT_EQ(t.row(r.id)->relativePath, r.relativePath);

  synctest::writeFile(t.d.docs() / "Plans" / "Taken.pdf", "a file of this computer's");
  synctest::writeFile(t.d.docs() / "Plans" / "\u212Aey.pdf", "another's, its K a Kelvin sign");
  const UUID held = t.synced("Plans/Held.pdf", synctest::pdfBytes("held"));
  const struct {
    std::string sent, taken;
  } cases[] = {
      {"Plans/Taken.pdf", "Plans/Taken 2.pdf"},
      {"Plans/Key.pdf", "Plans/Key 2.pdf"},
      {"Plans/Held.pdf", "Plans/Held 2.pdf"},
      {"Plans/Doc 1.pdf", "Plans/Doc 1 2.pdf"},
      {"../Doc 0.pdf", "Doc 0 2.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    const auto r = downRecord(UUID::random(), c.sent, "other");
    t.deliver({r});
    EXPECT_EQ(t.row(r.id)->relativePath, c.taken);
  }
  EXPECT_EQ(t.row(held)->relativePath, "Plans/Held.pdf");
}

TEST(SynchroniserReceive, ARemotePathThroughALinkOutsideStaysInTheFolder) {
  DownDevice t;
  const auto outside = t.tmp.path() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, t.d.docs() / "Linked");
  const UUID id = UUID::random();
  t.deliver({downRecord(id, "Linked/Evil.pdf", "abc")});
  const auto r = *t.row(id);
  EXPECT_EQ(r.relativePath, "Evil.pdf");
  EXPECT_EQ(r.cloudPath, "Linked/Evil.pdf");

  // A rename into the linked folder is not applied either.
  const UUID local = t.synced("Plan.pdf", synctest::pdfBytes("plan"));
  auto rec = downRecord(local, "Linked/Plan.pdf", t.row(local)->contentHash);
  t.deliver({rec});
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Plan.pdf"));
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST(SynchroniserReceive, KnownDocumentsWaitDownloadOrOnlyNoteTheServer) {
  DownDevice t;
  const UUID id = t.synced("Report.pdf", synctest::pdfBytes("v1"));
  const std::string local = t.row(id)->contentHash;
  // The server has these very bytes: no download.
  Row r = *t.row(id);
  r.pendingMask = vsync::QuendrixDocumentStore::Pending::all;
  r.syncedHash.clear();
  t.d.sync->store().upsert(r);
  t.deliver({downRecord(id, "Report.pdf", local)});
  EXPECT_EQ(t.row(id)->syncedHash, local);
  EXPECT_FALSE(t.row(id)->pendingMask & vsync::QuendrixDocumentStore::Pending::bytes);
  EXPECT_EQ(t.downloadsOf(id), 0);

  // A newer version behind unsaved edits: said once, however often it comes.
  t.d.sync->setUnsavedChanges(true, id);
  t.deliver({downRecord(id, "Report.pdf", "newer")});
  t.deliver({downRecord(id, "Report.pdf", "newer")});
  EXPECT_EQ(t.d.loggedCount("\u00ABReport\u00BB: newer version from Laptop A waits (unsaved changes here)"), 1);
  EXPECT_EQ(t.d.changeCount(Kind::remoteChangeWaiting), 1);
  EXPECT_EQ(t.downloadsOf(id), 0);
  // Dropping the edits fetches the waiting version once.
  t.d.sync->setUnsavedChanges(false, id);
  t.d.sync->waitUntilIdle();
  EXPECT_TRUE(synctest::pump([&] { return t.downloadsOf(id) == 1; }, 0));

  // Without unsaved edits a newer version is downloaded at once.
  const UUID other = t.synced("Other.pdf", synctest::pdfBytes("o1"));
  t.deliver({downRecord(other, "Other.pdf", "newest")});
  EXPECT_TRUE(synctest::pump([&] { return t.downloadsOf(other) == 1; }, 0));
  EXPECT_EQ(t.row(other)->remoteHash, "newest");

  // A local file deleted meanwhile becomes cloud-only with the record's
  // values, and is told as a scan that found it gone tells it.
  const UUID gone = t.synced("Gone.pdf", synctest::pdfBytes("g"));
  std::filesystem::remove(t.d.docs() / "Gone.pdf");
  t.deliver({downRecord(gone, "Gone.pdf", "g2", 4242, 777)});
  EXPECT_EQ(t.row(gone)->bytesState, BS::cloudOnly);
  EXPECT_EQ(t.d.loggedCount("\u00ABGone\u00BB is no longer on this device \u2014 still in the cloud"), 1);
  EXPECT_EQ(t.row(gone)->contentHash, "");
  EXPECT_EQ(t.row(gone)->byteSize, 4242);
}

TEST(SynchroniserReceive, RemoteRenames) {
  DownDevice t;
  const UUID moved = t.synced("Notes.pdf", synctest::pdfBytes("n"));
  const std::string h = t.row(moved)->contentHash;
  t.deliver({downRecord(moved, "Sub/Deeper/Notes renamed.pdf", h)});
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Sub/Deeper/Notes renamed.pdf"));
  EXPECT_EQ(t.row(moved)->relativePath, "Sub/Deeper/Notes renamed.pdf");
  EXPECT_TRUE(t.d.logged("\u00ABNotes\u00BB renamed to Sub/Deeper/Notes renamed.pdf (renamed on Laptop A)"));
  EXPECT_EQ(t.d.changeCount(Kind::documentMoved), 1);

  // A rename made here and not sent yet wins.
  const UUID ours = t.synced("Ours.pdf", synctest::pdfBytes("o"));
  Row r = *t.row(ours);
  r.pendingMask = vsync::QuendrixDocumentStore::Pending::metadata | vsync::QuendrixDocumentStore::Pending::rename;
  t.d.sync->store().upsert(r);
  t.deliver({downRecord(ours, "Theirs.pdf", r.contentHash)});
  EXPECT_TRUE(t.d.logged("\u00ABOurs\u00BB: rename to Theirs.pdf from Laptop A not applied (renamed here, ours goes up)"));
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Ours.pdf"));
  EXPECT_EQ(t.row(ours)->cloudPath, "Theirs.pdf");

  // A taken name is refused once; the same path again says nothing.
  const UUID kept = t.synced("Kept.pdf", synctest::pdfBytes("k"));
  synctest::writeFile(t.d.docs() / "Taken.pdf", "foreign");
  const auto rec = downRecord(kept, "Taken.pdf", t.row(kept)->contentHash);
  t.deliver({rec});
  t.deliver({rec});
  EXPECT_EQ(t.d.loggedCount("\u00ABKept\u00BB: rename to Taken.pdf from Laptop A not applied (the name is taken here) "
                            "\u2014 kept as Kept.pdf"),
            1);
  EXPECT_EQ(synctest::readFile(t.d.docs() / "Taken.pdf"), "foreign");

  // A record without name and path (half of one, sent before a crash by a
  // version of before) renames nothing: this device, which holds the file,
  // sends its record again whole.
  auto empty = downRecord(kept, "", t.row(kept)->contentHash);
  t.deliver({empty});
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Kept.pdf"));
  EXPECT_FALSE(t.row(kept)->cloudPath);
  EXPECT_NE(t.row(kept)->pendingMask & vsync::QuendrixDocumentStore::Pending::metadata, 0);
}

struct DownHoldCase {
  int deleted, enrolled;
  bool held;
};

TEST(SynchroniserDeletions, TheHoldOfAMassDeletion) {
  for (const auto& c : {DownHoldCase{4, 4, false}, DownHoldCase{5, 9, true}, DownHoldCase{5, 10, false}}) {
    SCOPED_TRACE(std::to_string(c.deleted) + " of " + std::to_string(c.enrolled));
    DownDevice t;
    const auto trash = t.useTrash();
    std::vector<UUID> ids;
    for (int i = 0; i < c.enrolled; ++i)
      ids.push_back(t.synced("Doc " + std::to_string(i) + ".pdf", synctest::pdfBytes("d" + std::to_string(i))));
    const std::vector<UUID> gone(ids.begin(), ids.begin() + c.deleted);
    t.deleteRemotely(gone);
    const bool stillThere = std::filesystem::exists(t.d.docs() / "Doc 0.pdf");
    EXPECT_EQ(stillThere, c.held);
    EXPECT_TRUE(t.d.sync->incomingRemoteDeletionIDs().empty());
    if (c.held) {
      EXPECT_EQ(t.d.sync->heldRemoteDeletionIDs().size(), static_cast<std::size_t>(c.deleted));
      EXPECT_TRUE(t.d.logged(std::to_string(c.deleted) + " remote deletions out of " + std::to_string(c.enrolled) +
                             " documents \u2014 HELD, waiting for the user"));
    } else {
      EXPECT_EQ(t.d.changeCount(Kind::movedToTrash), c.deleted);
      EXPECT_TRUE(std::filesystem::exists(trash / "info" / "Doc 0.pdf.trashinfo"));
      EXPECT_TRUE(std::filesystem::exists(trash / "files" / "Doc 0.pdf"));
      EXPECT_FALSE(t.row(ids[0]));
    }
  }
}

TEST(SynchroniserDeletions, HeldBatchesAndTheUsersAnswers) {
  DownDevice t;
  t.useTrash();
  std::vector<UUID> ids;
  for (int i = 0; i < 9; ++i)
    ids.push_back(t.synced("Doc " + std::to_string(i) + ".pdf", synctest::pdfBytes("h" + std::to_string(i))));
  t.deleteRemotely({ids.begin(), ids.begin() + 5});
  t.deleteRemotely({ids.begin() + 4, ids.begin() + 9});
  const auto changes = t.d.changes();
  const auto last = std::find_if(changes.rbegin(), changes.rend(), [](auto& c) { return c.kind == Kind::remoteDeletionsHeld; });
  ASSERT_NE(last, changes.rend());
  EXPECT_EQ(last->ids.size(), 9u) << "the second hold names both batches, each id once";

  // Keep: every document goes up again as new; a second answer finds nothing.
  t.d.sync->writeMetaList(
      [&] {
        std::vector<std::string> l;
        for (auto& id : t.d.sync->heldRemoteDeletionIDs()) l.push_back(id.uuidString());
        l.push_back("not-a-uuid");
        return l;
      }(),
      "heldRemoteDeletions");
  t.d.clearReports();
  t.d.sync->keepHeldRemoteDeletions();
  t.d.sync->keepHeldRemoteDeletions();
  t.d.sync->waitUntilIdle();
  EXPECT_EQ(t.d.changeCount(Kind::listChanged), 2);
  EXPECT_FALSE(t.d.sync->store().metaData("heldRemoteDeletions"));
  for (const auto& id : ids) {
    EXPECT_EQ(t.row(id)->pendingMask, 11) << "sent in full, its path and name too";
    EXPECT_TRUE(t.row(id)->syncedHash.empty());
    EXPECT_TRUE(t.row(id)->enrolled);
  }

  // Apply: the unchanged files go to the trash, an edited one is kept.
  DownDevice u;
  u.useTrash();
  std::vector<UUID> more;
  for (int i = 0; i < 6; ++i)
    more.push_back(u.synced("Doc " + std::to_string(i) + ".pdf", synctest::pdfBytes("a" + std::to_string(i))));
  u.deleteRemotely(more);
  downEditKeepingStat(u.d.docs() / "Doc 0.pdf", synctest::pdfBytes("b0"));
  u.d.sync->applyHeldRemoteDeletions();
  u.d.sync->waitUntilIdle();
  EXPECT_TRUE(std::filesystem::exists(u.d.docs() / "Doc 0.pdf"));
  EXPECT_TRUE(u.d.logged("\u00ABDoc 0\u00BB deleted on another device but changed here \u2014 kept and sent again"));
  EXPECT_EQ(u.row(more[0])->pendingMask, 11);
  EXPECT_FALSE(std::filesystem::exists(u.d.docs() / "Doc 1.pdf"));
  EXPECT_EQ(u.d.changeCount(Kind::movedToTrash), 5);
}

TEST(SynchroniserDeletions, WhatOneDeletionDoes) {
  DownDevice t;
  t.useTrash();
  // Unknown ids and cloud-only documents.
  const UUID cloudOnly = UUID::random();
  t.deliver({downRecord(cloudOnly, "Cloud.pdf", "c")});
  const UUID unknown = UUID::random();
  t.deleteRemotely({cloudOnly, unknown});
  EXPECT_FALSE(t.row(cloudOnly));
  EXPECT_TRUE(t.d.logged("\u00ABCloud\u00BB deleted on another device \u2014 removed from the list (no local copy here)"));
  EXPECT_TRUE(t.d.logged("remote deletion of " + unknown.uuidString() +
                         " \u2014 not in the sync on this device, nothing to do"));
  // Unsaved edits keep an unchanged file.
  const UUID dirty = t.synced("Dirty.pdf", synctest::pdfBytes("d"));
  t.d.sync->setUnsavedChanges(true, dirty);
  t.deleteRemotely({dirty});
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Dirty.pdf"));
  EXPECT_TRUE(t.row(dirty)->enrolled);

  // When neither trash takes the file it stays, out of the sync.
  const UUID stuck = t.synced("Stuck.pdf", synctest::pdfBytes("s"));
  const auto blocker = t.tmp.path() / "not-a-folder";
  synctest::writeFile(blocker, "x");
  ::setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  synctest::writeFile(t.d.sync->fallbackTrashDirectory(), "x");
  t.deleteRemotely({stuck});
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Stuck.pdf"));
  ASSERT_TRUE(t.row(stuck));
  EXPECT_FALSE(t.row(stuck)->enrolled);
  EXPECT_EQ(t.d.eventCount(vsync::QuendrixDocumentEvent::Kind::referencedDocumentUnenrolled), 1);
  EXPECT_TRUE(t.d.loggedStart("\u00ABStuck\u00BB deleted on another device \u2014 taken out of the sync; the trash refused"));
}

TEST(SynchroniserDeletions, TheZoneDeleted) {
  DownDevice t;
  const UUID local = t.synced("Local.pdf", synctest::pdfBytes("l"));
  const UUID cloudOnly = UUID::random();
  t.deliver({downRecord(cloudOnly, "Cloud.pdf", "c")});
  t.d.sync->writeMetaList({UUID::random().uuidString()}, "pendingRemoteDeletes");
  t.d.sync->writeMetaList({UUID::random().uuidString()}, "heldRemoteDeletions");
  t.d.sync->zoneDeleted(QuendrixDocsSchema::zoneID("pdf"), cloud::ZoneDeletionReason::deleted, kPrivate);
  t.d.sync->waitUntilIdle();
  EXPECT_FALSE(t.row(cloudOnly));
  EXPECT_FALSE(t.row(local)->enrolled);
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Local.pdf"));
  EXPECT_FALSE(t.d.sync->store().metaData("pendingRemoteDeletes"));
  EXPECT_FALSE(t.d.sync->store().metaData("heldRemoteDeletions"));
  EXPECT_TRUE(t.d.logged("the app's cloud data was deleted (deleted) \u2014 documents kept on this device, out of the sync"));

  // An encrypted-data reset sends everything local again.
  DownDevice u;
  const UUID again = u.synced("Again.pdf", synctest::pdfBytes("a"));
  u.d.sync->zoneDeleted(QuendrixDocsSchema::zoneID("pdf"), cloud::ZoneDeletionReason::encryptedDataReset, kPrivate);
  u.d.sync->waitUntilIdle();
  EXPECT_TRUE(u.row(again)->enrolled);
  EXPECT_EQ(u.row(again)->pendingMask, 3);
  EXPECT_TRUE(u.row(again)->syncedHash.empty());
}

TEST(SynchroniserConflicts, SendConflicts) {
  DownDevice t;
  const UUID same = t.synced("Same.pdf", synctest::pdfBytes("s"));
  Row r = *t.row(same);
  r.pendingMask = 3;
  t.d.sync->store().upsert(r);
  synctest::writeFile(t.d.sync->outboxDirectory() / (same.uuidString() + "-abc"), "copy");
  cloud::Record bytes(QuendrixDocsSchema::RecordType::bytes,
                      {QuendrixDocsSchema::bytesRecordName(same), QuendrixDocsSchema::bytesZoneID("pdf")});
  bytes.set("contentHash", r.contentHash);
  vsync::SyncSaveConflict conflict{vsync::SyncSaveConflict::ServerRecordChanged{std::make_shared<cloud::Record>(bytes)}};
  EXPECT_EQ(t.d.sync->resolveConflict(conflict, cloud::DatabaseScope::sharedScope), vsync::SyncConflictResolution::drop);
  t.d.sync->waitUntilIdle();
  EXPECT_EQ(t.row(same)->pendingMask, 1);
  EXPECT_FALSE(std::filesystem::exists(t.d.sync->outboxDirectory() / (same.uuidString() + "-abc")));

  // A hash of another device's: recorded, and a download starts.
  bytes.set("contentHash", std::string("foreign"));
  conflict.value = vsync::SyncSaveConflict::ServerRecordChanged{std::make_shared<cloud::Record>(bytes)};
  t.d.sync->resolveConflict(conflict, kPrivate);
  t.d.sync->waitUntilIdle();
  EXPECT_EQ(t.row(same)->remoteHash, "foreign");
  EXPECT_TRUE(synctest::pump([&] { return t.downloadsOf(same) == 1; }, 0));

  // Deleted on the server but edited here: goes up again as new.
  const UUID edited = t.synced("Edited.pdf", synctest::pdfBytes("e"));
  Row e = *t.row(edited);
  e.syncedHash = "older";
  t.d.sync->store().upsert(e);
  conflict.value = vsync::SyncSaveConflict::RecordDeletedOnServer{
      {QuendrixDocsSchema::bytesRecordName(edited), QuendrixDocsSchema::bytesZoneID("pdf")}};
  t.d.sync->resolveConflict(conflict, kPrivate);
  conflict.value = vsync::SyncSaveConflict::RecordDeletedOnServer{{"bytes-not-a-uuid", QuendrixDocsSchema::bytesZoneID("pdf")}};
  EXPECT_EQ(t.d.sync->resolveConflict(conflict, kPrivate), vsync::SyncConflictResolution::drop);
  t.d.sync->waitUntilIdle();
  EXPECT_TRUE(t.d.logged("\u00ABEdited\u00BB was deleted on another device but edited here \u2014 sending it again"));
  EXPECT_EQ(t.row(edited)->pendingMask, 11);
  // The deletion delivered again before the new records are saved changes nothing.
  t.useTrash();
  t.deleteRemotely({edited});
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Edited.pdf"));
  EXPECT_TRUE(t.d.logged("remote deletion of " + edited.uuidString() + " \u2014 sent again from here, nothing to do"));
  EXPECT_TRUE(t.row(edited)->syncedHash.empty());

  // An edit waiting to go up when the deletion arrives (the start-up scan ran
  // first) is a real deletion of the server's version: the document is kept
  // and re-created with its name, never sent as a bare change.
  const UUID waiting = t.synced("Waiting.pdf", synctest::pdfBytes("w"));
  synctest::writeFile(t.d.docs() / "Waiting.pdf", synctest::pdfBytes("w, edited offline"));
  Row w = *t.row(waiting);
  w.pendingMask = 3;
  t.d.sync->store().upsert(w);
  t.deleteRemotely({waiting});
  EXPECT_TRUE(std::filesystem::exists(t.d.docs() / "Waiting.pdf"));
  EXPECT_FALSE(t.d.logged("remote deletion of " + waiting.uuidString() + " \u2014 sent again from here, nothing to do"));
  EXPECT_TRUE(t.d.logged("\u00ABWaiting\u00BB deleted on another device but changed here \u2014 kept and sent again"));
  EXPECT_NE(t.row(waiting)->pendingMask & vsync::QuendrixDocumentStore::Pending::rename, 0);
}

// A fetched version as the fetch leaves it in the incoming folder.
vsync::QuendrixDocumentSync::FetchedVersion downFetched(DownDevice& t, const std::string& bytes,
                                                         std::optional<QDDocumentRecord> doc = std::nullopt) {
  const auto file = t.d.sync->incomingDirectory() / ("fetched-" + UUID::random().uuidString());
  synctest::writeFile(file, bytes);
  return {std::move(doc), file, vsync::QuendrixFileHash::sha256Hex(file), {}, {}};
}

TEST(SynchroniserInstall, ReplacingWaitingAndFirstCopies) {
  DownDevice t;
  const UUID id = t.synced("Report.pdf", synctest::pdfBytes("v1"));
  const auto file = t.d.docs() / "Report.pdf";
  const std::string v2 = synctest::pdfBytes("v2 from elsewhere");
  auto version = downFetched(t, v2, downRecord(id, "Report.pdf", "", 0, 2e9));
  t.d.clearReports();
  EXPECT_EQ(t.d.onWork([&] { return t.d.sync->installFetchedVersion(version, id); }), file);
  EXPECT_EQ(synctest::readFile(file), v2);
  const auto r = *t.row(id);
  EXPECT_EQ(r.contentHash, version.hash);
  EXPECT_EQ(r.syncedHash, version.hash);
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(file), id);
  auto changes = t.d.changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].kind, Kind::remoteVersionInstalled);
  EXPECT_EQ(changes[1].kind, Kind::listChanged);

  // Unsaved edits: nothing is written, even over an unchanged file.
  t.d.sync->setUnsavedChanges(true, id);
  auto v3 = downFetched(t, synctest::pdfBytes("v3"));
  t.d.onWork([&] { return t.d.sync->installFetchedVersion(v3, id); });
  EXPECT_EQ(synctest::readFile(file), v2);
  EXPECT_EQ(t.d.changeCount(Kind::remoteChangeWaiting), 1);
  t.d.sync->setUnsavedChanges(false, id);

  // A cloud-only row whose place holds someone else's file installs beside it.
  const UUID other = UUID::random();
  t.deliver({downRecord(other, "Plan.pdf", "p", 5000)});
  synctest::writeFile(t.d.docs() / "Plan.pdf", "not ours");
  t.d.clearReports();
  auto plan = downFetched(t, synctest::pdfBytes("plan"));
  EXPECT_EQ(t.d.onWork([&] { return t.d.sync->installFetchedVersion(plan, other); }), t.d.docs() / "Plan 2.pdf");
  EXPECT_EQ(t.row(other)->relativePath, "Plan 2.pdf");
  EXPECT_EQ(t.row(other)->cloudPath, "Plan.pdf");
  EXPECT_EQ(synctest::readFile(t.d.docs() / "Plan.pdf"), "not ours");
  EXPECT_EQ(t.d.changeCount(Kind::remoteVersionInstalled), 0);
  EXPECT_TRUE(t.d.logged("\u21E9 bytes of \u00ABPlan 2\u00BB installed"));

  // A cloud-only row whose place holds its own tagged file adopts it.
  const UUID adopted = UUID::random();
  t.deliver({downRecord(adopted, "Mine.pdf", "m", 5000)});
  const std::string mine = synctest::pdfBytes("mine");
  synctest::writeFile(t.d.docs() / "Mine.pdf", mine);
  vsync::QuendrixDocumentTag::write(adopted, t.d.docs() / "Mine.pdf");
  auto same = downFetched(t, mine);
  EXPECT_EQ(t.d.onWork([&] { return t.d.sync->installFetchedVersion(same, adopted); }), t.d.docs() / "Mine.pdf");
  EXPECT_EQ(t.row(adopted)->bytesState, BS::local);
  EXPECT_FALSE(std::filesystem::exists(t.d.docs() / "Mine 2.pdf"));

  EXPECT_TRUE(vsync::QuendrixDocumentSync::isSameFile(file, file));
  EXPECT_FALSE(vsync::QuendrixDocumentSync::isSameFile(file, t.d.docs() / "missing.pdf"));
}

// A record the store heard of while the version came (a later change tag)
// keeps its remote fields in the row; its bytes are asked for only when they
// are not the ones installed. A record no newer leaves the version's fields.
TEST(SynchroniserInstall, ANewerRecordHeardMeanwhileStaysInTheRow) {
  const std::string fetched = synctest::pdfBytes("v2 from Laptop A");
  const std::string later = synctest::pdfBytes("v3 from Laptop C");
  const struct {
    const char* storedTag;
    bool storedIsLater;  // the stored record names `later`, else `fetched`
    bool newerKept;
    bool waits;
  } cases[] = {
      {"1a", true, true, true},     // newer, other bytes: fetched after
      {"1a", false, true, false},   // newer, the same bytes (a rename): nothing to fetch
      {"f", true, false, false},    // the record of these bytes itself
      {"e", true, false, false},    // an older one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.storedTag) + (c.storedIsLater ? " later" : " same"));
    DownDevice t;
    const UUID id = t.synced("Report.pdf", synctest::pdfBytes("v1"));
    const auto file = t.d.docs() / "Report.pdf";
    auto version = downFetched(t, fetched, downRecord(id, "Report.pdf", "", 0, 2e9));
    version.changeTag = "f";
    const std::string laterHash = vsync::QuendrixFileHash::sha256Hex(
        [&] {
          const auto p = t.tmp.path() / "later.pdf";
          synctest::writeFile(p, later);
          return p;
        }());
    t.d.onWorkVoid([&] {
      Row r = *t.d.sync->store().row(id);
      r.remoteHash = c.storedIsLater ? laterHash : version.hash;
      r.remoteDeviceName = "Laptop C";
      r.remoteDeviceID = "device-c";
      t.d.sync->store().upsert(r);
      t.d.sync->store().setChangeTag(std::string(c.storedTag), id);
    });
    bool waits = !c.waits;
    t.d.onWork([&] { return t.d.sync->installFetchedVersion(version, id, &waits); });
    EXPECT_EQ(synctest::readFile(file), fetched) << "the fetched version goes in";
    const auto r = *t.row(id);
    EXPECT_EQ(r.syncedHash, version.hash);
    EXPECT_EQ(r.contentHash, version.hash);
    EXPECT_EQ(r.remoteHash, c.newerKept && c.storedIsLater ? laterHash : version.hash);
    EXPECT_EQ(r.remoteDeviceName, c.newerKept ? "Laptop C" : "Laptop A");
    EXPECT_EQ(r.remoteDeviceID, c.newerKept ? "device-c" : "device-a");
    EXPECT_EQ(waits, c.waits);
  }
}

// The engine records a save of the document from its own thread while an
// install on `work` holds the row it read before: the install's write of the
// row leaves the tags that save recorded (the next saves are built on them).
TEST(SynchroniserInstall, ASaveRecordedDuringAnInstallKeepsItsTags) {
  DownDevice t;
  const UUID id = t.synced("Report.pdf", synctest::pdfBytes("v1"));
  const auto ids = t.d.sync->recordIDs({id});
  auto saved = [&](const cloud::RecordID& rid, const std::string& type, const char* tag) {
    cloud::Record r(type, rid);
    r.recordChangeTag = tag;
    t.d.sync->store().recordWasSaved(r);
  };
  saved(ids[0], QuendrixDocsSchema::RecordType::document, "5");
  saved(ids[1], QuendrixDocsSchema::RecordType::bytes, "6");
  t.d.sync->setInstallHook([&](const std::filesystem::path&) {
    saved(ids[0], QuendrixDocsSchema::RecordType::document, "9");
    saved(ids[1], QuendrixDocsSchema::RecordType::bytes, "a");
  });
  const std::string v2 = synctest::pdfBytes("v2 from Laptop A");
  auto version = downFetched(t, v2, downRecord(id, "Report.pdf", "", 0, 2e9));
  t.d.onWork([&] { return t.d.sync->installFetchedVersion(version, id); });
  EXPECT_EQ(synctest::readFile(t.d.docs() / "Report.pdf"), v2);
  EXPECT_EQ(t.row(id)->syncedHash, version.hash);
  EXPECT_EQ(t.row(id)->changeTag, std::optional<std::string>("9"));
  EXPECT_EQ(t.d.sync->store().lastKnownRecord(ids[0])->recordChangeTag, std::optional<std::string>("9"));
  EXPECT_EQ(t.d.sync->store().lastKnownRecord(ids[1])->recordChangeTag, std::optional<std::string>("a"));
}

TEST(SynchroniserInstall, AnEditThatPutBackSizeAndTimeIsKept) {
  DownDevice t;
  const UUID id = t.synced("Report.pdf", synctest::pdfBytes("aaaa"));
  const auto file = t.d.docs() / "Report.pdf";
  const std::string ours = synctest::pdfBytes("bbbb");
  downEditKeepingStat(file, ours);
  Row r = *t.row(id);
  r.remoteModifiedAt = cloud::Date{1};  // older than the edit: ours keeps the name
  t.d.sync->store().upsert(r);
  auto theirs = downFetched(t, synctest::pdfBytes("theirs"));
  t.d.onWork([&] { return t.d.sync->installFetchedVersion(theirs, id); });
  EXPECT_EQ(synctest::readFile(file), ours);
  EXPECT_EQ(t.d.changeCount(Kind::conflictCopyCreated), 1);
  EXPECT_EQ(t.row(id)->pendingMask & 3, 3);
}

struct DownConflictCase {
  const char* label;
  double remoteDate;       // 0: the local file's own time
  std::string remoteDevice;
  bool renamePending;
  bool remoteWins;
  std::string copyDevice;
};

TEST(SynchroniserInstall, ConflictsKeepBothVersions) {
  for (const auto& c : {DownConflictCase{"remote later", 4e9, "Laptop A", true, true, "Test PC"},
                        DownConflictCase{"equal dates", 0, "Laptop A", false, false, "Laptop A"},
                        DownConflictCase{"empty device name", -1, "", false, false, "device"}}) {
    SCOPED_TRACE(c.label);
    DownDevice t;
    const UUID id = t.synced("Report.pdf", synctest::pdfBytes("base"));
    const auto file = t.d.docs() / "Report.pdf";
    const std::string ours = synctest::pdfBytes("ours, edited");
    synctest::writeFile(file, ours);
    const auto info = *vsync::QuendrixFileOps::fileInfo(file);
    Row r = *t.row(id);
    r.remoteModifiedAt = c.remoteDate == 0 ? info.modifiedAt : cloud::Date{c.remoteDate < 0 ? 1000 : c.remoteDate};
    r.remoteDeviceName = c.remoteDevice;
    if (c.renamePending) r.pendingMask = vsync::QuendrixDocumentStore::Pending::rename;
    t.d.sync->store().upsert(r);
    const std::string theirs = synctest::pdfBytes("theirs");
    auto version = downFetched(t, theirs);
    t.d.onWork([&] { return t.d.sync->installFetchedVersion(version, id); });
    const auto changes = t.d.changes();
    const auto copy = std::find_if(changes.begin(), changes.end(), [](auto& x) { return x.kind == Kind::conflictCopyCreated; });
    ASSERT_NE(copy, changes.end());
    const std::string copyName = copy->copyURL.filename().string();
    EXPECT_TRUE(copyName.starts_with("Report (conflict " + c.copyDevice + " ")) << copyName;
    EXPECT_EQ(synctest::readFile(file), c.remoteWins ? theirs : ours);
    EXPECT_EQ(synctest::readFile(copy->copyURL), c.remoteWins ? ours : theirs);
    ASSERT_TRUE(copy->copyDocID);
    const auto copyRow = *t.row(*copy->copyDocID);
    EXPECT_TRUE(copyRow.enrolled);
    EXPECT_EQ(copyRow.pendingMask, 3);
    EXPECT_EQ(vsync::QuendrixDocumentTag::read(copy->copyURL), copy->copyDocID);
    if (c.remoteWins) {
      EXPECT_EQ(t.row(id)->pendingMask, 9) << "a pending rename survives";
      EXPECT_EQ(t.d.changeCount(Kind::remoteVersionInstalled), 1);
    } else {
      EXPECT_EQ(t.row(id)->pendingMask & 3, 3);
      EXPECT_EQ(t.row(id)->syncedHash, version.hash);
    }
  }
}

}  // namespace

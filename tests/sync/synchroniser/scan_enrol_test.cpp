// The folder scan, referenced documents, enrolment, noting changes, the
// account reset and queued deletions, without a server (nothing is staged
// while the engine has not started; the rows tell what would go).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/core/run_program.h"
#include "sync/documents/file_ops.h"
#include "sync/synchroniser/path_rules.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using vsync::QuendrixDocumentChange;
using vsync::QuendrixDocumentStore;
using vsync::UUID;
using BS = QuendrixDocumentStore::BytesState;
using Row = QuendrixDocumentStore::DocumentRow;

// Marks a row as sent once (its hashes as the cloud knows them).
void scanMarkSynced(synctest::Device& d, const UUID& id) {
  // Making all three hashes equal and clearing the mask gives a clean baseline, so bits seen later
  // in a test come from the step under test and not from enrolment.
  auto r = d.row(id);
  r.syncedHash = r.remoteHash = r.contentHash;
  r.pendingMask = 0;
  d.sync->store().upsert(r);
}

// Sets both access and modification time from seconds since 1970, split into whole seconds and
// nanoseconds: 12.25 gives 12 and 250000000. The value must not be negative, because the remainder
// would then be a negative nanosecond count, which the system call refuses. A double still
// resolves well under a microsecond at present-day times, so offsets such as 0.0003 survive.
void scanSetTime(const std::filesystem::path& p, double seconds) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(seconds);
  ts[0].tv_nsec = ts[1].tv_nsec = static_cast<long>((seconds - static_cast<double>(ts[0].tv_sec)) * 1e9);
  ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

// Covers the two ways a scan recognises a moved file: by the id in its attribute, and by its
// content when the attribute is lost. Both must update the existing row instead of making a new
// one.
TEST(SynchroniserScan, MovesKeepTheirDocument) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  // With sync all on, a scan may enrol files it does not know. A move that went unrecognised would
  // therefore show up as an extra document in the count below.
  d.sync->store().setMetaString(std::string("1"), "syncAll");
  synctest::writeFile(d.docs() / "Plan.pdf", synctest::pdfBytes("plan"));
  synctest::writeFile(d.docs() / "Other.pdf", synctest::pdfBytes("other"));
  const UUID plan = d.onWork([&] { return d.sync->enrolFile(d.docs() / "Plan.pdf", std::nullopt); });
  const UUID other = d.onWork([&] { return d.sync->enrolFile(d.docs() / "Other.pdf", std::nullopt); });
  scanMarkSynced(d, plan);
  scanMarkSynced(d, other);
  // Moved into a subfolder with its attribute; renamed after losing it.
  std::filesystem::create_directories(d.docs() / "Work");
  // A rename keeps the inode and so its extended attributes; the id travels with the file even
  // though folder and name both change.
  std::filesystem::rename(d.docs() / "Plan.pdf", d.docs() / "Work" / "Plan 2024.pdf");
  // Copying the bytes and removing the source stands for a move that drops the attribute:
  // copy_file makes a new inode without it. The content is then what ties the file to its row.
  std::filesystem::copy_file(d.docs() / "Other.pdf", d.docs() / "Renamed.pdf");
  std::filesystem::remove(d.docs() / "Other.pdf");
  d.clearReports();
  d.scan();
  EXPECT_EQ(d.sync->documents().size(), 2u);
  auto moved = d.row(plan);
  EXPECT_EQ(moved.relativePath, "Work/Plan 2024.pdf");
  EXPECT_EQ(moved.name, "Plan 2024");
  // The cloud path stays at the old place while the move is still waiting to be sent; only the
  // local path and name follow the file.
  EXPECT_EQ(moved.cloudPath, "Plan.pdf");
  // 9 is 8 for the path plus 1 for the metadata. Bit 2, the bytes, stays clear because the content
  // did not change.
  EXPECT_EQ(moved.pendingMask, 9);
  EXPECT_TRUE(d.logged("\u00ABPlan\u00BB moved to Work/Plan 2024.pdf"));
  EXPECT_EQ(d.row(other).relativePath, "Renamed.pdf");
  // The scan writes the id back onto a file matched by content, so the next move can be recognised
  // by attribute again.
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(d.docs() / "Renamed.pdf"), other);
  const auto changes = d.changes();
  const auto m = std::find_if(changes.begin(), changes.end(), [&](auto& c) {
    return c.kind == QuendrixDocumentChange::Kind::documentMoved && c.docID == plan;
  });
  // This has to be an ASSERT: the lines below dereference the iterator, which would be invalid at
  // the end.
  ASSERT_NE(m, changes.end());
  EXPECT_EQ(m->from, d.docs() / "Plan.pdf");
  EXPECT_EQ(m->url, d.docs() / "Work" / "Plan 2024.pdf");
  // Two documents moved, yet the list is reported once for the whole scan.
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 1);
}

// Four files vanish and their rows differ in one respect each. A synced row becomes a placeholder,
// while an unsynced or no longer enrolled one is forgotten.
TEST(SynchroniserScan, MissingFilesBecomePlaceholdersOrAreForgotten) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  for (const char* n : {"Synced", "Fresh", "Out", "NoPrint"}) synctest::writeFile(d.docs() / (std::string(n) + ".pdf"), n);
  auto enrol = [&](const char* n) {
    return d.onWork([&] { return d.sync->enrolFile(d.docs() / (std::string(n) + ".pdf"), std::nullopt); });
  };
  const UUID synced = enrol("Synced"), fresh = enrol("Fresh"), out = enrol("Out"), noPrint = enrol("NoPrint");
  // Only this row gets a synced hash, which is what marks its content as still obtainable from the
  // cloud.
  scanMarkSynced(d, synced);
  auto o = d.row(out);
  o.enrolled = false;
  d.sync->store().upsert(o);
  // The thumbnail gives the scan something to clean up when it forgets the row.
  synctest::writeFile(d.sync->thumbnailPath(out), "png");
  // Without a fingerprint an attribute-less copy is no match.
  auto np = d.row(noPrint);
  // This also disables matching by content, so the copy made below cannot be taken for the
  // vanished file and the row counts as missing.
  np.fingerprint = "";
  d.sync->store().upsert(np);
  std::filesystem::copy_file(d.docs() / "NoPrint.pdf", d.docs() / "NoPrint moved.pdf");
  for (const char* n : {"Synced", "Fresh", "Out", "NoPrint"}) std::filesystem::remove(d.docs() / (std::string(n) + ".pdf"));
  d.clearReports();
  d.scan();
  const auto placeholder = d.row(synced);
  EXPECT_EQ(placeholder.bytesState, BS::cloudOnly);
  // A placeholder has no local content, so its content hash is emptied.
  EXPECT_EQ(placeholder.contentHash, "");
  // With no file on disk there are no bytes to send; the test checks that bit alone and leaves the
  // others open.
  EXPECT_EQ(placeholder.pendingMask & 2, 0);
  EXPECT_TRUE(d.logged("\u00ABSynced\u00BB is no longer on this device \u2014 still in the cloud"));
  EXPECT_FALSE(d.sync->store().row(fresh));
  EXPECT_FALSE(d.sync->store().row(out));
  EXPECT_FALSE(d.sync->store().row(noPrint));
  EXPECT_FALSE(std::filesystem::exists(d.sync->thumbnailPath(out)));
  const auto queued = d.sync->readMetaList("pendingRemoteDeletes");
  // Forgetting an enrolled row also queues its deletion in the cloud, in the order shown. The row
  // that was not enrolled is dropped without an entry, and the synced one is absent because it
  // still exists as a placeholder.
  EXPECT_EQ(queued, (std::vector<std::string>{fresh.uuidString(), noPrint.uuidString()}));
  EXPECT_EQ(d.lines().size(), 1u) << "only the placeholder is logged";
  EXPECT_EQ(d.sync->documents().size(), 1u) << "sync all off: the moved copy stays out";
}

// First checks which files the folder walk lists, then when a listed file is read again. Size and
// modification time decide whether to read; the hash then decides whether there is anything to
// send.
TEST(SynchroniserScan, WhatTheWalkSeesAndWhatIsRead) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  synctest::writeFile(d.docs() / ".hidden.pdf", "h");
  synctest::writeFile(d.docs() / ".cache" / "in.pdf", "c");
  synctest::writeFile(d.docs() / "Sub" / "deep.pdf", "d");
  synctest::writeFile(tmp.path() / "outside.pdf", "o");
  // Both links lead to places outside the folder. Following the second would also lead back into
  // the documents folder, as that lies under the temporary path.
  std::filesystem::create_symlink(tmp.path() / "outside.pdf", d.docs() / "link.pdf");
  std::filesystem::create_directory_symlink(tmp.path(), d.docs() / "linked folder");
  std::vector<std::string> seen;
  for (const auto& f : d.sync->scanDocumentsFolder()) seen.push_back(f.relativePath);
  EXPECT_EQ(seen, std::vector<std::string>{"Sub/deep.pdf"});

  synctest::writeFile(d.docs() / "Same.pdf", "0123456789");
  const UUID id = d.onWork([&] { return d.sync->enrolFile(d.docs() / "Same.pdf", std::nullopt); });
  scanMarkSynced(d, id);
  const auto before = d.row(id);
  // Same size, the time moved under half a millisecond: not read.
  synctest::writeFile(d.docs() / "Same.pdf", "ABCDEFGHIJ");
  // The new text is also 10 bytes long, so size gives nothing away and a shift of 0.3 ms counts as
  // the same time.
  scanSetTime(d.docs() / "Same.pdf", before.fileModifiedAt->since1970 + 0.0003);
  d.clearReports();
  d.scan();
  // The whole row is compared. Had the file been read, its different bytes would have changed the
  // content hash.
  EXPECT_EQ(d.row(id), before);
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 0);
  // Touched with the synced bytes back: rewritten, no bits.
  synctest::writeFile(d.docs() / "Same.pdf", "0123456789");
  // Five seconds is clearly a new time, so the file is read; its hash equals the synced one, and
  // just the stored time needs to change.
  scanSetTime(d.docs() / "Same.pdf", before.fileModifiedAt->since1970 + 5);
  d.scan();
  EXPECT_EQ(d.row(id).pendingMask, 0);
  // The tolerance allows for rounding between the file system's time and the double in the row.
  EXPECT_NEAR(d.row(id).fileModifiedAt->since1970, before.fileModifiedAt->since1970 + 5, 1e-3);
  // Reports were cleared before the first of these two scans, so the single change belongs to the
  // second one.
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 1);
  // Changed content: bytes and metadata to send.
  synctest::writeFile(d.docs() / "Same.pdf", "changed!!!");
  // Size is again 10 bytes; the later time is what makes the scan read the new content.
  scanSetTime(d.docs() / "Same.pdf", before.fileModifiedAt->since1970 + 9);
  d.scan();
  EXPECT_EQ(d.row(id).pendingMask, 3);
}

TEST(SynchroniserScan, ACloudOnlyDocumentsFileComesBack) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  const std::string bytes = synctest::pdfBytes("back");
  synctest::writeFile(d.docs() / "Back.pdf", bytes);
  const UUID id = d.onWork([&] { return d.sync->enrolFile(d.docs() / "Back.pdf", std::nullopt); });
  scanMarkSynced(d, id);
  std::filesystem::remove(d.docs() / "Back.pdf");
  d.scan();
  // The rest of the test means nothing unless the row is a placeholder first, hence ASSERT.
  ASSERT_EQ(d.row(id).bytesState, BS::cloudOnly);
  // The same bytes at a new place: only the path goes.
  synctest::writeFile(d.docs() / "Elsewhere" / "Back.pdf", bytes);
  vsync::QuendrixDocumentTag::write(id, d.docs() / "Elsewhere" / "Back.pdf");
  d.scan();
  const auto r = d.row(id);
  EXPECT_EQ(r.bytesState, BS::local);
  EXPECT_EQ(r.relativePath, "Elsewhere/Back.pdf");
  EXPECT_EQ(r.cloudPath, "Back.pdf");
  EXPECT_EQ(r.pendingMask, 9);
  // The synced hash outlived the placeholder state, which is how the scan can tell that the bytes
  // need not be sent again.
  EXPECT_EQ(r.syncedHash, r.contentHash);
}

// Follows files that stay outside the documents folder. They carry no attribute, so the row's
// stored path and bookmark have to find them.
TEST(SynchroniserReferenced, RenamesGoneFilesAndNeverSyncedOnes) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  const auto away = tmp.path() / "away";
  synctest::writeFile(away / "Report.pdf", synctest::pdfBytes("report"));
  synctest::writeFile(away / "Draft.pdf", synctest::pdfBytes("draft"));
  auto enrolRef = [&](const char* name) {
    return d.onWork([&] {
      return d.sync->enrolReferencedFile(away / name, std::string("Refs/") + name, vsync::QuendrixBookmark::make(away / name),
                                         std::nullopt);
    });
  };
  const UUID report = enrolRef("Report.pdf"), draft = enrolRef("Draft.pdf");
  EXPECT_TRUE(d.logged("\u00ABReport\u00BB enrolled, referenced in place (" + std::to_string(d.row(report).byteSize) + " bytes)"));
  EXPECT_FALSE(vsync::QuendrixDocumentTag::read(away / "Report.pdf")) << "no attribute on a file left in place";
  // Report is marked synced and Draft is left as it is, because the two must behave differently
  // once their files are gone.
  scanMarkSynced(d, report);
  // Kept from before the rename so that a rebuilt bookmark can be told from the old one.
  const auto oldMark = d.row(report).bookmark;
  // Renamed in its folder: found through the bookmark.
  std::filesystem::rename(away / "Report.pdf", away / "Report final.pdf");
  d.clearReports();
  d.scan();
  auto r = d.row(report);
  EXPECT_EQ(r.referencedPath, (away / "Report final.pdf").string());
  EXPECT_NE(r.bookmark, oldMark) << "a stale bookmark is made again";
  // Just the metadata bit here, unlike the 9 of a file moved inside the folder.
  EXPECT_EQ(r.pendingMask, 1);
  EXPECT_TRUE(d.logged("\u00ABReport\u00BB (referenced) moved to " + (away / "Report final.pdf").string()));
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::documentMoved), 1);
  // Gone: a placeholder, logged once; the never-synced one stays as it was.
  std::filesystem::remove(away / "Report final.pdf");
  // Taken before the file goes, so that the later comparison covers every field of the row.
  const auto draftBefore = d.row(draft);
  std::filesystem::remove(away / "Draft.pdf");
  d.scan();
  // The second scan finds the document already a placeholder and must not log it again.
  d.scan();
  EXPECT_EQ(d.row(report).bytesState, BS::cloudOnly);
  EXPECT_EQ(d.loggedCount("\u00ABReport\u00BB (referenced) is not reachable \u2014 still in the cloud"), 1);
  EXPECT_EQ(d.row(draft), draftBefore);
  // Reachable again with the synced bytes: local, nothing to send.
  const std::string bytes = synctest::pdfBytes("report");
  // These are the bytes enrolled at the start, written at the path the row learned from the
  // rename.
  synctest::writeFile(away / "Report final.pdf", bytes);
  d.scan();
  EXPECT_EQ(d.row(report).bytesState, BS::local);
  // The 1 left by the rename is still there because nothing was sent in between. Losing and
  // regaining the file adds no bit.
  EXPECT_EQ(d.row(report).pendingMask, 1) << "only the path found earlier";
  EXPECT_EQ(d.row(report).syncedHash, d.row(report).contentHash);
}

// Walks through how enrolment chooses the id: an existing row's, the one in the file's attribute,
// or a new one when that id already belongs to another file that is still there.
TEST(SynchroniserEnrol, FilesOfTheFolder) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  synctest::writeFile(d.docs() / "Plan.pdf", std::string(5120, 'p'));
  const UUID plan = d.sync->enrol(d.docs() / "Plan.pdf");
  auto r = d.row(plan);
  // 3 is metadata (1) plus bytes (2), for a document the cloud does not know yet.
  EXPECT_EQ(r.pendingMask, 3);
  EXPECT_EQ(r.originDeviceID, d.sync->deviceID());
  EXPECT_EQ(r.contentType, "com.adobe.pdf");
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(d.docs() / "Plan.pdf"), plan);
  EXPECT_TRUE(d.logged("\u00ABPlan\u00BB enrolled (5120 bytes)"));
  // Waiting for pending work before counting makes sure that reports still under way are included.
  d.sync->waitUntilIdle();
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 1);
  // Enrolling it again changes nothing.
  EXPECT_EQ(d.sync->enrol(d.docs() / "Plan.pdf"), plan);
  d.sync->waitUntilIdle();
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::listChanged), 1);

  // A thumbnail already there: 7. An attribute naming no row: that id, no origin.
  const UUID given = UUID::random();
  // The thumbnail is placed under the id before enrolment, which then adds 4 to the usual 3.
  synctest::writeFile(d.sync->thumbnailPath(given), "png");
  synctest::writeFile(d.docs() / "Tagged.pdf", "t");
  vsync::QuendrixDocumentTag::write(given, d.docs() / "Tagged.pdf");
  EXPECT_EQ(d.sync->enrol(d.docs() / "Tagged.pdf"), given);
  EXPECT_EQ(d.row(given).pendingMask, 7);
  // The id came with the file, so this device does not record itself as the origin.
  EXPECT_EQ(d.row(given).originDeviceID, "");
  // A copy in the file manager gets a new id.
  std::filesystem::copy_file(d.docs() / "Plan.pdf", d.docs() / "Plan copy.pdf");
  // Repeats the original's id on the copy, as a copy that keeps attributes would. Since Plan.pdf
  // still exists, its row keeps the id.
  vsync::QuendrixDocumentTag::write(plan, d.docs() / "Plan copy.pdf");
  const UUID copy = d.sync->enrol(d.docs() / "Plan copy.pdf");
  EXPECT_NE(copy, plan);
  EXPECT_EQ(d.row(plan).relativePath, "Plan.pdf");

  // Errors.
  const struct {
    std::filesystem::path url;
    vsync::QuendrixDocumentSyncError::Kind kind;
  } bad[] = {{d.docs(), vsync::QuendrixDocumentSyncError::Kind::outsideDocumentsDirectory},
             {tmp.path() / "x.pdf", vsync::QuendrixDocumentSyncError::Kind::outsideDocumentsDirectory},
             {d.docs() / "Sub", vsync::QuendrixDocumentSyncError::Kind::notARegularFile}};
  // Created after the table, which is fine because that holds just paths; the folder must exist by
  // the time enrol is called on it.
  std::filesystem::create_directories(d.docs() / "Sub");
  for (const auto& b : bad) {
    try {
      d.sync->enrol(b.url);
      // Reached only when enrol returned without throwing; otherwise a missing error would pass
      // unnoticed.
      ADD_FAILURE() << b.url;
    } catch (const vsync::QuendrixDocumentSyncError& e) {
      EXPECT_EQ(e.kind(), b.kind) << b.url;
    }
  }
}

// A placeholder can occupy the path of a file being enrolled. Comparing the file's hash with the
// row's tells whether the file is that document or a different one with the same name.
TEST(SynchroniserEnrol, ACloudOnlyRowAtThePathMovesAsideOrTakesItsFile) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  auto& store = d.sync->store();
  Row cloudOnly;
  cloudOnly.docID = UUID::random();
  cloudOnly.relativePath = "Plan.pdf";
  cloudOnly.name = "Plan";
  cloudOnly.bytesState = BS::cloudOnly;
  // 64 repeated characters have the length of a SHA-256 in hex but will not match the file written
  // below.
  cloudOnly.syncedHash = cloudOnly.remoteHash = std::string(64, 'c');
  store.upsert(cloudOnly);
  synctest::writeFile(d.docs() / "Plan.pdf", "different content");
  const UUID fresh = d.sync->enrol(d.docs() / "Plan.pdf");
  EXPECT_NE(fresh, cloudOnly.docID);
  // The placeholder gives way and takes the next numbered name, so two rows do not claim one path.
  EXPECT_EQ(d.row(cloudOnly.docID).relativePath, "Plan 2.pdf");
  EXPECT_EQ(d.row(cloudOnly.docID).cloudPath, "Plan.pdf");
  EXPECT_EQ(d.row(fresh).relativePath, "Plan.pdf");

  // Its own bytes at its path: local again, nothing to send.
  Row mine = cloudOnly;
  mine.docID = UUID::random();
  mine.relativePath = "Mine.pdf";
  mine.pendingMask = 0;
  synctest::writeFile(d.docs() / "Mine.pdf", "mine");
  // Here the hashes are really those of the file, which makes it the document's own content coming
  // back.
  mine.remoteHash = mine.syncedHash = vsync::QuendrixFileHash::sha256Hex(d.docs() / "Mine.pdf");
  store.upsert(mine);
  EXPECT_EQ(d.sync->enrol(d.docs() / "Mine.pdf"), mine.docID);
  EXPECT_EQ(d.row(mine.docID).bytesState, BS::local);
  EXPECT_EQ(d.row(mine.docID).pendingMask, 0);
}

// Noting a change answers with the document's id, or with none when the file is not taken in or
// cannot be read.
TEST(SynchroniserEnrol, NotedChanges) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  synctest::writeFile(d.docs() / "Plan.pdf", "v1");
  const UUID id = d.sync->enrol(d.docs() / "Plan.pdf");
  scanMarkSynced(d, id);
  // The row is read again and stored as a whole, so the marking just done is kept and only the
  // cloud path is added.
  d.sync->store().upsert([&] {
    auto r = d.row(id);
    r.cloudPath = "Plan.pdf";
    return r;
  }());
  // Renamed in the file manager, then saved: the row follows, no new row.
  std::filesystem::rename(d.docs() / "Plan.pdf", d.docs() / "Plan renamed.pdf");
  d.clearReports();
  // The call hands back a future; get waits for the answer, so the row can be inspected
  // afterwards.
  EXPECT_EQ(d.sync->noteLocalChangeReturningDocID(d.docs() / "Plan renamed.pdf").get(), id);
  d.sync->waitUntilIdle();
  EXPECT_EQ(d.sync->documents().size(), 1u);
  EXPECT_EQ(d.row(id).relativePath, "Plan renamed.pdf");
  EXPECT_EQ(d.row(id).pendingMask, 9);
  EXPECT_EQ(d.changeCount(QuendrixDocumentChange::Kind::documentMoved), 1);
  // Saved with the synced bytes: written, no new bits, still listed as changed.
  EXPECT_EQ(d.sync->noteLocalChangeReturningDocID(d.docs() / "Plan renamed.pdf").get(), id);
  // Still the 9 from the rename: the bytes match the synced hash, so bit 2 is not added.
  EXPECT_EQ(d.row(id).pendingMask, 9);
  // New files: not without sync all, never hidden ones.
  synctest::writeFile(d.docs() / "New.pdf", "n");
  synctest::writeFile(d.docs() / ".hidden.pdf", "h");
  synctest::writeFile(d.docs() / ".cache" / "c.pdf", "c");
  // Asked once before sync all is switched on and again after it, so the setting is the one thing
  // that changes the answer.
  EXPECT_FALSE(d.sync->noteLocalChangeReturningDocID(d.docs() / "New.pdf").get());
  d.sync->store().setMetaString(std::string("1"), "syncAll");
  // Sync all is on by now, so the refusal is due to the hidden name, and in the next check to the
  // hidden folder.
  EXPECT_FALSE(d.sync->noteLocalChangeReturningDocID(d.docs() / ".hidden.pdf").get());
  EXPECT_FALSE(d.sync->noteLocalChangeReturningDocID(d.docs() / ".cache" / "c.pdf").get());
  EXPECT_TRUE(d.sync->noteLocalChangeReturningDocID(d.docs() / "New.pdf").get());
  // An unreadable saved file is logged and answers none.
  std::filesystem::remove(d.docs() / "Plan renamed.pdf");
  // A folder at the file's path makes reading fail for every user, root included, which removing
  // permissions would not.
  std::filesystem::create_directories(d.docs() / "Plan renamed.pdf");
  const auto before = d.row(id);
  EXPECT_FALSE(d.sync->noteLocalChangeReturningDocID(d.docs() / "Plan renamed.pdf").get());
  EXPECT_TRUE(d.loggedStart("noteLocalChange: \u00ABPlan renamed\u00BB unreadable \u2014 "));
  // A failed read must leave the row as it was and not be taken for empty or changed content.
  EXPECT_EQ(d.row(id), before);
}

// Rows with local files must be sent in full to the new account; what existed just in the old
// cloud is dropped. The second half covers the deletion queue and the outbox.
TEST(SynchroniserReset, AccountChangeAndQueuedDeletions) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  auto& store = d.sync->store();
  for (const char* n : {"Thumb", "Plain", "Out"}) synctest::writeFile(d.docs() / (std::string(n) + ".pdf"), n);
  const UUID thumb = d.sync->enrol(d.docs() / "Thumb.pdf"), plain = d.sync->enrol(d.docs() / "Plain.pdf"),
             out = d.sync->enrol(d.docs() / "Out.pdf");
  // Starting from synced rows with an empty mask shows that the bits found afterwards were set by
  // the reset.
  for (const UUID& id : {thumb, plain, out}) scanMarkSynced(d, id);
  auto o = d.row(out);
  o.enrolled = false;
  store.upsert(o);
  synctest::writeFile(d.sync->thumbnailPath(thumb), "png");
  Row cloudOnly;
  cloudOnly.docID = UUID::random();
  cloudOnly.relativePath = "Cloud.pdf";
  cloudOnly.bytesState = BS::cloudOnly;
  store.upsert(cloudOnly);
  synctest::writeFile(d.sync->thumbnailPath(cloudOnly.docID), "png");
  // Differs from the plain placeholder mainly in its referenced path, which is what decides
  // whether the reset keeps the row.
  Row cloudRef = cloudOnly;
  cloudRef.docID = UUID::random();
  cloudRef.referencedPath = (tmp.path() / "gone.pdf").string();
  cloudRef.syncedHash = "s";
  store.upsert(cloudRef);
  // A dot file is included because is_empty counts it too.
  synctest::writeFile(d.sync->outboxDirectory() / ".hidden", "h");
  synctest::writeFile(d.sync->outboxDirectory() / (thumb.uuidString() + "-abc"), "x");
  d.sync->writeMetaList({"a"}, "heldRemoteDeletions");
  d.sync->writeMetaList({"b"}, "schemaGateDeferred");
  d.onWorkVoid([&] { d.sync->resetAfterAccountChange(); });
  // 7 is metadata, bytes and the thumbnail (1 + 2 + 4). Plain has no thumbnail and gets 3, and Out
  // is not enrolled and gets nothing.
  EXPECT_EQ(d.row(thumb).pendingMask, 7);
  EXPECT_EQ(d.row(plain).pendingMask, 3);
  EXPECT_EQ(d.row(out).pendingMask, 0);
  EXPECT_EQ(d.row(plain).syncedHash, "");
  // Without a local file there is nothing to upload to the new account, so the row and its
  // thumbnail go.
  EXPECT_FALSE(store.row(cloudOnly.docID));
  EXPECT_FALSE(std::filesystem::exists(d.sync->thumbnailPath(cloudOnly.docID)));
  // The reference is kept and set back to local, though its file is not created anywhere in this
  // test.
  EXPECT_EQ(d.row(cloudRef.docID).bytesState, BS::local);
  EXPECT_EQ(d.row(cloudRef.docID).syncedHash, "");
  EXPECT_TRUE(std::filesystem::is_empty(d.sync->outboxDirectory()));
  EXPECT_FALSE(store.metaData("heldRemoteDeletions"));
  EXPECT_FALSE(store.metaData("schemaGateDeferred"));
  EXPECT_EQ(synctest::readFile(d.docs() / "Plain.pdf"), "Plain");
  EXPECT_TRUE(d.logged("cloud account changed \u2014 local sync state reset (files kept)"));

  // A deletion queued twice is listed once; purging keeps the one named.
  d.onWorkVoid([&] {
    d.sync->queueRemoteDeletion(plain);
    d.sync->queueRemoteDeletion(plain);
  });
  EXPECT_EQ(d.sync->readMetaList("pendingRemoteDeletes"), std::vector<std::string>{plain.uuidString()});
  const auto box = d.sync->outboxDirectory();
  for (const std::string n : {"-keep", "-old", "-older"}) synctest::writeFile(box / (plain.uuidString() + n), "x");
  // Contains the id but does not start with it, so the purge has to match the beginning of the
  // name.
  synctest::writeFile(box / ("x" + plain.uuidString() + "-old"), "x");
  d.sync->purgeOutbox(plain, std::string("keep"));
  std::set<std::string> left;
  // A set makes the comparison independent of the order in which the directory lists its entries.
  for (const auto& e : std::filesystem::directory_iterator(box)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{plain.uuidString() + "-keep", "x" + plain.uuidString() + "-old"}));
}

// A folder that cannot be read is not an empty folder (run as a user the
// folder refuses: root reads everything).
TEST(SynchroniserChildProcess, ScansAnUnreadableFolderWhenAsked) {
  // The parent test passes the folder in this variable; in an ordinary run it is not set and the
  // test skips itself.
  const char* root = std::getenv("VXM_SYNC_UNREADABLE_ROOT");
  if (!root) GTEST_SKIP() << "only as the child of SynchroniserScan.AnUnreadableFolderChangesNoRow";
  if (::geteuid() == 0) {
    // The group has to change first: once the user is no longer root, the process may not change
    // its group.
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
  }
  synctest::Device d(root);
  const auto before = d.sync->store().allRows();
  // Finding both rows proves that the child opened the parent's store; comparing two empty lists
  // would pass without testing anything.
  ASSERT_EQ(before.size(), 2u);
  d.scan();
  EXPECT_EQ(d.sync->store().allRows(), before);
  // No queued deletion either: taking the folder for empty would have forgotten the unsynced
  // document and queued its removal from the cloud.
  EXPECT_FALSE(d.sync->store().metaData("pendingRemoteDeletes"));
}

// Prepares a folder, makes it unreadable and lets a child process scan it, because the child can
// give up root for good while this process goes on.
TEST(SynchroniserScan, AnUnreadableFolderChangesNoRow) {
  test::TempFolder tmp;
  for (const bool wholeFolder : {false, true}) {
    const auto root = tmp.path() / (wholeFolder ? "whole" : "sub");
    {
      // The inner block destroys the device before the child opens the same folder.
      synctest::Device d(root);
      synctest::writeFile(d.docs() / "Work" / "Synced.pdf", "s");
      synctest::writeFile(d.docs() / "Work" / "Fresh.pdf", "f");
      const UUID synced = d.sync->enrol(d.docs() / "Work" / "Synced.pdf");
      d.sync->enrol(d.docs() / "Work" / "Fresh.pdf");
      // One synced and one fresh row cover both outcomes a missing file would have, a placeholder
      // and a forgotten row.
      scanMarkSynced(d, synced);
    }
    // The child runs under another user and must be able to pass through the temporary folder to
    // reach its root.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    // Hands everything over to the child's user so that it can open and write the store. Without
    // root this has no effect, but then the child keeps the current user anyway.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) ::chown(e.path().c_str(), 65534, 65534);
    ::chown(root.c_str(), 65534, 65534);
    ::chmod((root / "Quirnel" / (wholeFolder ? "" : "Work")).c_str(), 0);
    platform::RunOptions o;
    // Runs this same test binary again, limited by the filter to the child test.
    o.argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
              "--gtest_filter=SynchroniserChildProcess.ScansAnUnreadableFolderWhenAsked"};
    std::vector<std::string> env;
    // The child's environment is given as a complete list, so the current variables are copied and
    // the one with the folder is added.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VXM_SYNC_UNREADABLE_ROOT=" + root.string());
    o.environment = env;
    const auto r = platform::run_program(o);
    EXPECT_TRUE(r.ok()) << r.out << r.err;
    // A skipped test also ends with success, but its summary says 0 tests passed. Looking for 1
    // proves that the child really scanned.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    ::chmod((root / "Quirnel" / (wholeFolder ? "" : "Work")).c_str(), 0755);
  }
}

}  // namespace

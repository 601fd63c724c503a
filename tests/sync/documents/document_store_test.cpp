/*
 * Runs the document store against real SQLite files in temporary folders and checks what lands in
 * them, often by opening the file a second time or with another SQLite connection. Rows come from
 * one small helper and go in through upsert, while change tags and record copies arrive through
 * the calls the sync engine makes, such as recordWasSaved and recordFetched. Several tests turn on
 * that split: a row written back must not disturb what the engine recorded. Other tests cover the
 * upgrade of an older table, lookups and ordering, pending bits, opens that must fail, and a call
 * made from the store's own queue.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/core/run_program.h"
#include "platform/core/serial_queue.h"
#include "sync/core/atomic_install.h"
#include "sync/core/sync_contracts.h"
#include "sync/documents/docs_schema.h"
#include "sync/documents/document_store.h"
#include "tests/platform/platform_test_util.h"

namespace {

namespace fs = std::filesystem;
using Store = vsync::QuendrixDocumentStore;
using Row = Store::DocumentRow;

// Gives a row with a fresh random docID, so two calls with the same name still make two rows.
// Without a path, "Doc" becomes "Doc.pdf". The time ends in .25, which a double holds exactly, so
// whole rows can be compared with == after a trip through a REAL column.
Row storeRow(const char* name, const std::string& path = "") {
  Row r;
  r.docID = vsync::UUID::random();
  r.name = name;
  r.relativePath = path.empty() ? std::string(name) + ".pdf" : path;
  r.modifiedAt = cloud::Date{1714572180.25};
  return r;
}

// Runs SQL over its own connection, without the store, and creates the file if it is absent. The
// ASSERT returns from this helper only, so a failed open marks the test as failed but does not
// stop the caller.
void storeExec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

int storeColumnCount(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA table_info(documents);", -1, &st, nullptr);
  int n = 0;
  while (sqlite3_step(st) == SQLITE_ROW) ++n;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

TEST(DocumentStore, RowsRoundTripEveryColumnAndSurviveReopening) {
  test::TempFolder tmp;
  // Neither "deep" nor "er" exists yet, so opening the store has to make both folders.
  const auto file = tmp.path() / "deep" / "er" / "store.sqlite";
  Row full = storeRow("Report");
  // The length is given because the first byte is zero: built from the literal alone, the string
  // would come out empty. All four bytes must survive.
  full.bookmark = std::string("\0\1bm", 4);
  full.contentHash = "c";
  full.syncedHash = "s";
  full.remoteHash = "r";
  full.changeTag = "tag";
  // Present but empty is a different value from absent, so this has to come back as an empty
  // string and not as nullopt.
  full.systemFields = std::string();
  full.bytesSystemFields = std::string("\xff\x00", 2);
  // 11 is 8 + 2 + 1, so several separate bits have to survive.
  full.pendingMask = 11;
  full.bytesState = Store::BytesState::cloudOnly;
  // 2 to the power 40 does not fit in 32 bits, so a size narrowed to an int on the way in or out
  // would show here.
  full.byteSize = 1LL << 40;
  full.fingerprint = "5-abc";
  full.fileModifiedAt = cloud::Date{1.5};
  full.enrolled = false;
  full.remoteModifiedAt = cloud::Date{2.5};
  full.remoteDeviceID = "dev";
  full.remoteDeviceName = "Studio PC";
  full.referencedPath = "/elsewhere/Report.pdf";
  full.companionOf = "X";
  full.originDeviceID = "origin";
  full.remotePlatform = "linux";
  full.cloudPath = "Old/Report.pdf";
  {
    // The inner block closes this store before the next one opens the file, so the later checks
    // read what was stored and not what an object remembered.
    Store store(file, "quendrixsync.store.test");
    store.upsert(full);
    store.setMetaString("1", "syncAll");
    store.setMetaData(std::string(), "empty");
    EXPECT_EQ(store.row(full.docID), full);
  }
  Store again(file, "quendrixsync.store.test");
  EXPECT_EQ(again.row(full.docID), full);
  EXPECT_EQ(again.metaString("syncAll"), std::optional<std::string>("1"));
  EXPECT_EQ(again.metaData("empty"), std::optional<std::string>(""));
  // Both pairs of calls share one set of keys: a value written as data can be read as a string,
  // and an empty one stays distinct from a missing key.
  EXPECT_EQ(again.metaString("empty"), std::optional<std::string>(""));
  EXPECT_FALSE(again.metaData("never"));
  // Clearing a key that was never set has to pass without an error.
  again.setMetaData(std::nullopt, "never");
  again.setMetaData(std::string("\xff\xfe", 2), "binary");
  // The bytes ff fe are not valid UTF-8, so the string getter answers with nothing and does not
  // hand out broken text.
  EXPECT_FALSE(again.metaString("binary"));
  // An upsert replaces every column but the engine's, which only
  // clearSystemFields forgets.
  Row bare = storeRow("Bare");
  // Reusing the docID makes the next upsert an update of the full row, where the first one was an
  // insert that also stored the tag and both system field blobs.
  bare.docID = full.docID;
  again.upsert(bare);
  // The expected row is the new one with three values carried over from the old: the change tag
  // and the two system field blobs.
  Row kept = bare;
  kept.changeTag = full.changeTag;
  kept.systemFields = full.systemFields;
  kept.bytesSystemFields = full.bytesSystemFields;
  EXPECT_EQ(again.row(full.docID), kept);
  again.clearSystemFields(full.docID);
  // Equality with the bare row shows that the clear emptied all three engine columns and touched
  // nothing else.
  EXPECT_EQ(again.row(full.docID), bare);
}

// The engine records saves from its own threads while the synchroniser
// holds rows it read before: writing such a row back, whatever tags it
// carries (older ones, or none when it was read before the first save),
// leaves the tags the engine recorded.
TEST(DocumentStoreStateStore, ARowReadBeforeASaveWasRecordedKeepsTheSavesTags) {
  test::TempFolder tmp;
  // The calls below play both sides: upsert stands for the synchroniser writing its row,
  // recordWasSaved for the engine reporting a save.
  auto store = std::make_shared<Store>(tmp.path() / "s.sqlite", "quendrixsync.store.stale");
  const cloud::ZoneID zone{"Zone"};
  for (const bool firstSave : {false, true}) {
    SCOPED_TRACE(firstSave ? "read before the first save" : "read before a later save");
    Row row = storeRow("Doc");
    store->upsert(row);
    const cloud::RecordID docID{vsync::QuendrixDocsSchema::recordName(row.docID), zone};
    const cloud::RecordID bytesID{vsync::QuendrixDocsSchema::bytesRecordName(row.docID), zone};
    // Reports a save of the given record under the given tag, as the engine would. The record type
    // has to match the id, since a document has one record for its metadata and one for its
    // content.
    auto save = [&](const cloud::RecordID& id, const char* type, const char* tag) {
      cloud::Record r(type, id);
      r.recordChangeTag = tag;
      store->recordWasSaved(r);
    };
    if (!firstSave) {
      save(docID, "QDDocument", "5");
      save(bytesID, "QDDocumentBytes", "6");
    }
    // This copy is taken before the next two saves, so it is stale by the time it is written back.
    // It carries tag "5" in the first round and no tag in the second.
    Row read = *store->row(row.docID);
    save(docID, "QDDocument", "9");
    save(bytesID, "QDDocumentBytes", "a");
    read.name = "Renamed";
    // The stale row's new name must land while its tag must not: neither "5" nor the missing tag
    // may replace "9".
    store->upsert(read);
    const auto after = store->row(row.docID);
    EXPECT_EQ(after->name, "Renamed");
    EXPECT_EQ(after->changeTag, std::optional<std::string>("9"));
    // The tag is checked in the row's column and again in the record handed back, because the two
    // must agree. The content record's tag has no column in the row and shows only through its
    // record.
    EXPECT_EQ(store->lastKnownRecord(docID)->recordChangeTag, std::optional<std::string>("9"));
    EXPECT_EQ(store->lastKnownRecord(bytesID)->recordChangeTag, std::optional<std::string>("a"));
  }
}

TEST(DocumentStore, AnOldFileGainsItsFiveColumnsOnce) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "old.sqlite";
  // The table lacks referencedPath, companionOf, originDeviceID, remotePlatform and cloudPath. The
  // three rows add odd values: a bytesState and enrolled of 2, an id that is no UUID, and an id in
  // lower case.
  storeExec(file,
            "CREATE TABLE documents (docID TEXT PRIMARY KEY NOT NULL, relativePath TEXT NOT NULL DEFAULT '', "
            "bookmark BLOB, name TEXT NOT NULL DEFAULT '', contentType TEXT NOT NULL DEFAULT '', contentHash TEXT "
            "NOT NULL DEFAULT '', syncedHash TEXT NOT NULL DEFAULT '', remoteHash TEXT NOT NULL DEFAULT '', "
            "changeTag TEXT, systemFields BLOB, bytesSystemFields BLOB, pendingMask INTEGER NOT NULL DEFAULT 0, "
            "bytesState INTEGER NOT NULL DEFAULT 0, modifiedAt REAL NOT NULL DEFAULT 0, byteSize INTEGER NOT NULL "
            "DEFAULT 0, fingerprint TEXT NOT NULL DEFAULT '', fileModifiedAt REAL, enrolled INTEGER NOT NULL "
            "DEFAULT 1, remoteModifiedAt REAL, remoteDeviceID TEXT NOT NULL DEFAULT '', remoteDeviceName TEXT NOT "
            "NULL DEFAULT '');"
            "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value BLOB);"
            "INSERT INTO meta VALUES ('deviceID', 'D');"
            "INSERT INTO documents (docID, relativePath, name, bytesState, enrolled) VALUES "
            "('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'A.pdf', 'A', 2, 2), ('not-a-uuid', 'B.pdf', 'B', 0, 1), "
            "('0a9619ff-8b86-d011-b42d-00c04fc964ff', 'C.pdf', 'C', 0, 1);");
  // Fixes the starting point: 21 columns now and 26 after the upgrade make the five added ones.
  // Without this check a slip in the SQL above could pass for an upgrade.
  ASSERT_EQ(storeColumnCount(file), 21);
  {
    Store store(file, "quendrixsync.store.old");
    // Counted from a second connection while the store is open, so the upgrade must be committed
    // by the time the constructor returns.
    EXPECT_EQ(storeColumnCount(file), 26);
    auto row = store.row(*vsync::UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    ASSERT_TRUE(row);
    // Rows from before the upgrade read these three as absent, while the origin device reads as an
    // empty string.
    EXPECT_FALSE(row->referencedPath || row->companionOf || row->cloudPath);
    EXPECT_EQ(row->originDeviceID, "");
    EXPECT_EQ(row->bytesState, Store::BytesState::cloudOnly);
    EXPECT_TRUE(row->enrolled);
    // The value was inserted as SQL text into a BLOB column, which keeps it as text, and the
    // string getter has to accept that form too.
    EXPECT_EQ(store.metaString("deviceID"), std::optional<std::string>("D"));
    // The row whose id is no UUID is invisible but counted; a lower-case id reads.
    EXPECT_EQ(store.allRows().size(), 2u);
    // Index 1 is row C, since A sorts before it and B is left out. The id comes back in upper case
    // although the file holds it in lower case.
    EXPECT_EQ(store.allRows()[1].docID.uuidString(), "0A9619FF-8B86-D011-B42D-00C04FC964FF");
    // (A stored enrolled of 2 reads as true, yet the count takes enrolled = 1 only.)
    EXPECT_EQ(store.enrolledCount(), 2);
  }
  // SQLite refuses to add a column that already exists, so a second open has to notice that the
  // upgrade was done and leave the table at 26 columns.
  Store reopened(file, "quendrixsync.store.old");
  EXPECT_EQ(storeColumnCount(file), 26);
}

TEST(DocumentStore, QueriesPendingBitsAndOrdering) {
  test::TempFolder tmp;
  Store store(tmp.path() / "s.sqlite", "quendrixsync.store.q");
  // Two rows share one relative path. The cloudOnly row goes in first, so a lookup that took the
  // first match would return the wrong one.
  Row folderCloud = storeRow("b-cloud", "Shared.pdf");
  folderCloud.bytesState = Store::BytesState::cloudOnly;
  Row folderLocal = storeRow("B-local", "Shared.pdf");
  Row referenced = storeRow("alpha", "Ref.pdf");
  referenced.referencedPath = "/outside/Ref.pdf";
  // This row has pending bits but is not enrolled, which must keep it out of pendingRows.
  Row pendingOff = storeRow("Zed");
  pendingOff.pendingMask = 3;
  pendingOff.enrolled = false;
  for (const auto& r : {folderCloud, folderLocal, referenced, pendingOff}) store.upsert(r);

  // The explicit std::string picks the lookup by path, as row also takes a UUID. Of the two rows
  // at this path, the one that is not cloudOnly wins.
  EXPECT_EQ(store.row(std::string("Shared.pdf"))->docID, folderLocal.docID);
  // A row with a referencedPath is not found by its relative path. Its referenced path is the way
  // to reach it.
  EXPECT_FALSE(store.row(std::string("Ref.pdf")));
  EXPECT_EQ(store.rowReferencedPath("/outside/Ref.pdf")->docID, referenced.docID);
  EXPECT_TRUE(store.pendingRows().empty());

  store.addPending(2, folderLocal.docID);
  // Bits are merged and not summed or replaced: 2 (010) with 5 (101) gives 7 (111). Clearing 2
  // then leaves 5.
  store.addPending(5, folderLocal.docID);
  EXPECT_EQ(store.row(folderLocal.docID)->pendingMask, 7);
  store.clearPending(2, folderLocal.docID);
  EXPECT_EQ(store.row(folderLocal.docID)->pendingMask, 5);
  // No row has this id. The call must neither fail nor create a row, so the list below still has
  // one entry.
  store.addPending(1, vsync::UUID::random());
  ASSERT_EQ(store.pendingRows().size(), 1u);
  EXPECT_EQ(store.pendingRows()[0].docID, folderLocal.docID);

  std::vector<std::string> names;
  for (const auto& r : store.allRows()) names.push_back(r.name);
  // The order ignores case: "b-cloud" comes before "B-local" because c precedes l. A plain byte
  // comparison would put "B-local" and "Zed" ahead of "alpha".
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "b-cloud", "B-local", "Zed"}));
  EXPECT_EQ(store.enrolledCount(), 3);
  store.deleteRow(referenced.docID);
  EXPECT_FALSE(store.row(referenced.docID));
}

TEST(DocumentStore, SystemFieldsOfBothRecordsAreKeptApart) {
  test::TempFolder tmp;
  Store store(tmp.path() / "s.sqlite", "quendrixsync.store.sf");
  Row r = storeRow("Doc");
  r.changeTag = "t0";
  store.upsert(r);
  // The flag true selects the content record. The row's change tag belongs to the document record,
  // so the tag passed here is dropped and "t0" stays.
  store.setSystemFields(std::string("B"), std::string("ignored"), true, r.docID);
  EXPECT_EQ(store.row(r.docID)->changeTag, std::optional<std::string>("t0"));
  EXPECT_EQ(store.systemFields(true, r.docID), std::optional<std::string>("B"));
  store.setSystemFields(std::string(), std::string("t1"), false, r.docID);
  EXPECT_EQ(store.systemFields(false, r.docID), std::optional<std::string>(""));
  // Clearing the document record's fields and tag must leave the content record's blob "B" in
  // place.
  store.setSystemFields(std::nullopt, std::nullopt, false, r.docID);
  auto after = store.row(r.docID);
  EXPECT_FALSE(after->systemFields || after->changeTag);
  EXPECT_EQ(after->bytesSystemFields, std::optional<std::string>("B"));
  EXPECT_FALSE(store.systemFields(false, vsync::UUID::random()));
}

TEST(DocumentStore, TheSqliteToolReadsTheFile) {
  // Under CI a missing sqlite3 tool fails the test, so the check cannot quietly vanish there.
  // Elsewhere the test is skipped.
  const char* ci = std::getenv("CI");
  test::TempFolder tmp;
  const auto file = tmp.path() / "s.sqlite";
  {
    Store store(file, "quendrixsync.store.tool");
    store.upsert(storeRow("Doc"));
    platform::RunOptions o;
    // The tool runs while the store still has the file open, so a second process must be able to
    // read the row. Each of the three statements prints one line: "ok", "wal" and the count 1.
    o.argv = {"sqlite3", file.string(), "PRAGMA integrity_check; PRAGMA journal_mode; SELECT count(*) FROM documents;"};
    auto r = platform::run_program(o);
    if (!r.started) {
      if (ci && std::string(ci) == "true") FAIL() << "the sqlite3 tool is not installed";
      GTEST_SKIP() << "the sqlite3 tool is not installed";
    }
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_EQ(r.out, "ok\nwal\n1\n");
  }
}

TEST(DocumentStore, AnOpenThatCannotWorkThrowsWithoutAStore) {
  test::TempFolder tmp;
  std::ofstream(tmp.path() / "file") << "x";
  // A regular file stands where the parent folder would have to be, so the failure comes from the
  // file system and not from SQLite.
  EXPECT_THROW(Store(tmp.path() / "file" / "s.sqlite", "q"), vsync::FileOpError);
  // These 4096 bytes carry no SQLite header. sqlite3_open does not read the content, so the error
  // surfaces at a later statement, and the constructor still has to throw it as a StoreError of
  // kind sql.
  std::ofstream(tmp.path() / "junk.sqlite") << std::string(4096, 'j');
  try {
    Store junk(tmp.path() / "junk.sqlite", "q");
    FAIL() << "a file that is no database opened";
  } catch (const Store::StoreError& e) {
    EXPECT_EQ(e.kind(), Store::StoreError::Kind::sql);
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("QuendrixDocumentStore: ", 0), 0u);
  }
}

TEST(DocumentStoreDeathTest, ACallFromTheStoresOwnQueueStopsNamingTheCall) {
  // The threadsafe style starts the test program anew for the child and does not merely fork it,
  // which matters because other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempFolder tmp;
  // The store is built inside the statement, so the queue belongs to the child that is meant to
  // die. The promise is never fulfilled: the wait just gives the queued call up to ten seconds to
  // stop the process, and if nothing stops it the statement ends and the test fails.
  EXPECT_DEATH(
      {
        Store store(tmp.path() / "s.sqlite", "quendrixsync.store.d");
        std::promise<void> never;
        store.queue().async([&] { store.enrolledCount(); });
        never.get_future().wait_for(std::chrono::seconds(10));
      },
      "enrolledCount\\(\\) was called from the store's own queue");
}

TEST(DocumentStoreStateStore, EngineStateAndRecordBookkeeping) {
  test::TempFolder tmp;
  auto store = std::make_shared<Store>(tmp.path() / "s.sqlite", "quendrixsync.store.state");
  // The engine's calls go through the interface, while rows are checked on the store itself, so
  // both views of the same data are compared.
  vsync::SyncStateStore& state = *store;
  EXPECT_FALSE(state.loadState("engineState"));
  // A saved empty state is still a state. Saving nullopt is what removes it.
  state.saveState(std::string(), "engineState");
  EXPECT_EQ(state.loadState("engineState"), std::optional<std::string>(""));
  state.saveState(std::nullopt, "engineState");
  EXPECT_FALSE(state.loadState("engineState"));

  Row row = storeRow("Doc");
  store->upsert(row);
  // The zone name is arbitrary: the row is found from the record name, and the returned id carries
  // the zone that was asked for.
  const cloud::ZoneID anyZone{"SomeOtherZone"};
  cloud::Record meta("QDDocument", {vsync::QuendrixDocsSchema::recordName(row.docID), anyZone});
  meta.recordChangeTag = "a1";
  // This field must not come back. The store keeps what identifies the record and its tag, so the
  // returned record has no keys.
  meta.set("name", std::string("value"));
  state.recordWasSaved(meta);
  EXPECT_EQ(store->row(row.docID)->changeTag, std::optional<std::string>("a1"));
  auto known = state.lastKnownRecord(meta.recordID());
  ASSERT_TRUE(known);
  EXPECT_EQ(known->recordID(), meta.recordID());
  EXPECT_EQ(known->recordType(), "QDDocument");
  EXPECT_EQ(known->recordChangeTag, std::optional<std::string>("a1"));
  EXPECT_TRUE(known->allKeys().empty());

  // Lower-case ids are recognised; a content record leaves the metadata columns.
  std::string lower = vsync::QuendrixDocsSchema::recordName(row.docID);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The prefix is written out again because it is matched exactly, unlike the id after it, which
  // may be in either case. The loop further down shows "DOC-" being refused.
  lower.replace(0, 4, "doc-");
  EXPECT_TRUE(state.lastKnownRecord({lower, anyZone}));
  cloud::Record bytes("QDDocumentBytes", {vsync::QuendrixDocsSchema::bytesRecordName(row.docID), anyZone});
  bytes.recordChangeTag = "b9";
  state.recordWasSaved(bytes);
  // A tag set on the content record's id must not reach the row's change tag, which stays "a1".
  state.setChangeTag(std::string("nope"), bytes.recordID());
  EXPECT_EQ(store->row(row.docID)->changeTag, std::optional<std::string>("a1"));
  EXPECT_EQ(state.lastKnownRecord(bytes.recordID())->recordType(), "QDDocumentBytes");

  // One name has the prefix in upper case, the other has a character after the id. Both must be
  // refused, so the whole name has to match.
  for (const std::string& name : {"DOC-" + row.docID.uuidString(), "doc-" + row.docID.uuidString() + "x"})
    EXPECT_FALSE(state.lastKnownRecord({name, anyZone})) << name;

  state.forgetRecord(meta.recordID());
  EXPECT_FALSE(state.lastKnownRecord(meta.recordID()));
  EXPECT_FALSE(store->row(row.docID)->changeTag);
  EXPECT_TRUE(state.lastKnownRecord(bytes.recordID()));

  // No row: nothing is created and nothing is found.
  const auto stranger = vsync::UUID::random();
  cloud::Record lost("QDDocument", {vsync::QuendrixDocsSchema::recordName(stranger), anyZone});
  state.recordWasSaved(lost);
  EXPECT_FALSE(store->row(stranger));
  EXPECT_FALSE(state.lastKnownRecord(lost.recordID()));
}

// A record a download's fetch read lands only when it is no older than the
// copy of that record the row holds: a fetch handed on after a save or a
// delivery that read the server later never moves the row's tag back.
TEST(DocumentStoreStateStore, AFetchedRecordNeverMovesATagBackwards) {
  test::TempFolder tmp;
  auto store = std::make_shared<Store>(tmp.path() / "s.sqlite", "quendrixsync.store.fetched");
  const cloud::ZoneID zone{"Zone"};
  // Tags compare as hexadecimal numbers: "10" is 16 and "f" is 15, so "f" is the older one
  // although it sorts later as text. When either tag does not read as a number there is no order
  // to go by, and the fetched record lands.
  const struct {
    const char* name;
    bool bytes;
    std::optional<std::string> stored;  // the tag the row holds (none: no copy)
    std::optional<std::string> fetched;
    bool lands;
  } cases[] = {
      {"older document record", false, "8", "6", false},
      {"older by more digits", false, "10", "f", false},
      {"newer document record", false, "6", "8", true},
      {"the same document record", false, "8", "8", true},
      {"a document record the row has none of", false, std::nullopt, "6", true},
      {"a stored tag that does not read", false, "x", "6", true},
      {"a fetched tag that does not read", false, "8", "x", true},
      {"older content record", true, "8", "6", false},
      {"newer content record", true, "6", "8", true},
      {"a content record the row has none of", true, std::nullopt, "6", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row row = storeRow("Doc");
    store->upsert(row);
    const cloud::RecordID id{c.bytes ? vsync::QuendrixDocsSchema::bytesRecordName(row.docID)
                                     : vsync::QuendrixDocsSchema::recordName(row.docID),
                             zone};
    const char* type = c.bytes ? "QDDocumentBytes" : "QDDocument";
    // Without a stored tag no save is reported, so the row exists but holds no copy of the record,
    // and whatever is fetched lands.
    if (c.stored) {
      cloud::Record saved(type, id);
      saved.recordChangeTag = c.stored;
      store->recordWasSaved(saved);
    }
    cloud::Record fetched(type, id);
    fetched.recordChangeTag = c.fetched;
    store->recordFetched(fetched);
    const auto known = store->lastKnownRecord(id);
    ASSERT_TRUE(known);
    // When the fetched record is refused, the copy must still show the stored tag and not be
    // emptied.
    EXPECT_EQ(known->recordChangeTag, c.lands ? c.fetched : c.stored);
    // The content record's copy leaves the row's tag; the document record's
    // tag and copy go together.
    EXPECT_EQ(store->row(row.docID)->changeTag,
              c.bytes ? std::nullopt : (c.lands ? c.fetched : c.stored));
  }
  // No row: nothing is created.
  const auto stranger = vsync::UUID::random();
  store->recordFetched(cloud::Record("QDDocument", {vsync::QuendrixDocsSchema::recordName(stranger), zone}));
  EXPECT_FALSE(store->row(stranger));
}

}  // namespace

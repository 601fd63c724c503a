/*
 * These tests run QuendrixDocumentCatalog on a temporary folder and feed it records, deletions and
 * zone events directly, as the sync engine would. Input passes through the catalogue into its
 * entries, its JSON files and its thumbs folder, and onChange reports which app keys were touched.
 * Saving finishes apart from the calls that cause it, so the tests call waitForSaves before they
 * look at files or reported keys. Opening a second catalogue on the same folder shows what was
 * stored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "sync/documents/docs_schema.h"
#include "sync/documents/document_catalog.h"
#include "tests/platform/platform_test_util.h"

namespace {

using vsync::QuendrixDocumentCatalog;
namespace fs = std::filesystem;

// The folder is the caller's choice, so a second call with the same one stands for a restart. Log
// lines are thrown away.
std::shared_ptr<QuendrixDocumentCatalog> catalogMake(const fs::path& dir, std::set<std::string> keys) {
  return QuendrixDocumentCatalog::make(std::move(keys), dir, "cloud.test.docs", vsync::SyncEntitlementCheck::automatic,
                                       [](const std::string&) {});
}

std::string catalogRead(const fs::path& p) {
  std::error_code ec;
  return platform::read_file(p, ec).value_or("<none>");
}

// Fills the record through QDDocumentRecord::write, so it has the form the catalogue's reader
// expects. Without a thumb argument the record carries no thumbnail field.
cloud::Record catalogRecord(const std::string& zone, const vsync::UUID& id, double modified,
                            std::optional<fs::path> thumb = std::nullopt) {
  vsync::QDDocumentRecord doc;
  doc.id = id;
  doc.name = "Doc " + id.uuidString().substr(0, 4);
  doc.modifiedAt = cloud::Date{modified};
  if (thumb) doc.thumb = cloud::Asset{*thumb, 3, std::string(64, '0')};
  cloud::Record r(vsync::QuendrixDocsSchema::RecordType::document,
                  cloud::RecordID{vsync::QuendrixDocsSchema::recordName(id), cloud::ZoneID{zone}});
  doc.write(r);
  return r;
}

TEST(QuendrixDocumentCatalog, FollowsTheKeysZonesAndResetsOnAChangedKeySet) {
  test::TempFolder tmp;
  const auto dir = tmp.path() / "cat";
  {
    auto c = catalogMake(dir, {"pdf", "draw"});
    EXPECT_EQ(QuendrixDocumentCatalog::zoneIDs(c->appKeys()),
              (std::vector{cloud::ZoneID{"QuendrixDocs-draw"}, cloud::ZoneID{"QuendrixDocs-pdf"}}));
    // Fetching is limited to the zones of the followed keys, and the content zones are excluded by
    // name as well.
    EXPECT_EQ(c->engine().configuration().fetchScope.only,
              (std::set{cloud::ZoneID{"QuendrixDocs-draw"}, cloud::ZoneID{"QuendrixDocs-pdf"}}));
    EXPECT_TRUE(c->engine().configuration().excludesZoneNamed("QuendrixDocs-pdf-bytes"));
    EXPECT_TRUE(fs::is_directory(dir / "thumbs"));
    // The keys are stored sorted, which lets a later start compare sets whatever order they were
    // given in.
    EXPECT_EQ(catalogRead(dir / "appKeys.json"), R"(["draw","pdf"])");
    c->saveState(std::string("state"), "engineState");
  }
  // The same set touches nothing; another set drops the engine's state.
  EXPECT_EQ(catalogMake(dir, {"draw", "pdf"})->loadState("engineState"), "state");
  // Leaving out "draw" changes the stored set, so the state saved for two zones is not reused for
  // one.
  EXPECT_EQ(catalogMake(dir, {"pdf"})->loadState("engineState"), std::nullopt);
  EXPECT_EQ(catalogRead(dir / "appKeys.json"), R"(["pdf"])");
  // An empty set with no stored keys writes nothing.
  const auto empty = tmp.path() / "empty";
  catalogMake(empty, {});
  EXPECT_FALSE(fs::exists(empty / "appKeys.json"));
}

TEST(QuendrixDocumentCatalog, KeepsEntriesFilesAndThumbnails) {
  test::TempFolder tmp;
  const auto dir = tmp.path() / "cat";
  auto c = catalogMake(dir, {"pdf", "draw"});
  std::vector<std::string> changes;
  // The vector has no lock, so the test reads or clears it after waitForSaves, when no more calls
  // are pending.
  c->onChange = [&](const std::string& key) { changes.push_back(key); };
  const auto a = vsync::UUID::random(), b = vsync::UUID::random(), d = vsync::UUID::random();
  const auto png = tmp.path() / "t.png";
  std::ofstream(png) << "png";
  // Two zones here are followed. The three records in them lead to one change call per app key,
  // not one per record, and the keys arrive sorted.
  c->applyFetchedRecords({catalogRecord("QuendrixDocs-pdf", a, 100, png), catalogRecord("QuendrixDocs-pdf", b, 200),
                          catalogRecord("QuendrixDocs-draw", d, 50),
                          // Not followed: content zone, bare prefix, other key.
                          catalogRecord("QuendrixDocs-pdf-bytes", vsync::UUID::random(), 1),
                          catalogRecord("QuendrixDocs-", vsync::UUID::random(), 1),
                          catalogRecord("QuendrixDocs-other", vsync::UUID::random(), 1)},
                         cloud::DatabaseScope::privateScope);
  // The zone name is a followed one but the scope is shared, so this record must not appear; the
  // count of two below confirms it.
  c->applyFetchedRecords({catalogRecord("QuendrixDocs-pdf", vsync::UUID::random(), 1)},
                         cloud::DatabaseScope::sharedScope);
  c->waitForSaves();
  EXPECT_EQ(changes, (std::vector<std::string>{"draw", "pdf"}));
  auto pdf = c->entries("pdf");
  ASSERT_EQ(pdf.size(), 2u);
  EXPECT_EQ(pdf[0].id, b);  // newest first
  const auto thumbA = dir / "thumbs" / ("pdf-" + a.uuidString() + ".png");
  // The entry points to the catalogue's own file, named from the app key and the document id, not
  // to the source picture.
  EXPECT_EQ(pdf[1].thumbnailURL, thumbA);
  EXPECT_EQ(catalogRead(thumbA), "png");
  EXPECT_EQ(pdf[0].thumbnailURL, std::nullopt);
  EXPECT_EQ(c->appKeysWithEntries(), (std::vector<std::string>{"draw", "pdf"}));
  // A new version without a thumbnail keeps the earlier file.
  c->applyFetchedRecords({catalogRecord("QuendrixDocs-pdf", a, 300)}, cloud::DatabaseScope::privateScope);
  // With date 300 this document now stands ahead of the one dated 200, so index 0 is the updated
  // entry.
  EXPECT_EQ(c->entries("pdf")[0].thumbnailURL, thumbA);

  // The saved list comes back in a new catalogue.
  c->waitForSaves();
  // The first catalogue is still alive, so its saves had to finish before this one reads the
  // files. Two entries also show that the new version replaced the old one.
  EXPECT_EQ(catalogMake(tmp.path() / "cat", {"pdf", "draw"})->entries("pdf").size(), 2u);

  // Deletions: bytes records and bad names change nothing; an unknown id
  // still rewrites the file.
  changes.clear();
  // The first name holds the UUID of an existing document behind the wrong prefix, so a parser
  // that ignored the prefix would delete that document.
  c->applyFetchedDeletions({cloud::RecordID{"bytes-" + a.uuidString(), cloud::ZoneID{"QuendrixDocs-pdf"}},
                            cloud::RecordID{"doc-nope", cloud::ZoneID{"QuendrixDocs-pdf"}}},
                           cloud::DatabaseScope::privateScope);
  c->waitForSaves();
  EXPECT_TRUE(changes.empty());
  c->applyFetchedDeletions({cloud::RecordID{vsync::QuendrixDocsSchema::recordName(a), cloud::ZoneID{"QuendrixDocs-pdf"}},
                            cloud::RecordID{vsync::QuendrixDocsSchema::recordName(vsync::UUID::random()),
                                            cloud::ZoneID{"QuendrixDocs-draw"}}},
                           cloud::DatabaseScope::privateScope);
  c->waitForSaves();
  EXPECT_EQ(changes, (std::vector<std::string>{"draw", "pdf"}));
  EXPECT_EQ(c->entries("pdf").size(), 1u);
  // The thumbnail file goes together with its entry.
  EXPECT_FALSE(fs::exists(thumbA));

  // A deleted zone empties its app.
  changes.clear();
  c->zoneDeleted(cloud::ZoneID{"QuendrixDocs-draw"}, cloud::ZoneDeletionReason::purged,
                 cloud::DatabaseScope::privateScope);
  c->waitForSaves();
  EXPECT_EQ(changes, std::vector<std::string>{"draw"});
  // The list file stays and holds an empty array; it is not removed.
  EXPECT_EQ(catalogRead(dir / "catalog-draw.json"), "[]");

  // A sign-out empties everything.
  std::ofstream(dir / "thumbs" / "stray.png") << "x";
  changes.clear();
  // Calls the hook that the catalogue put on its engine, so a sign-out can be tested without an
  // account.
  c->engine().hooks.onAccountSignedOut();
  c->waitForSaves();
  EXPECT_TRUE(c->appKeysWithEntries().empty());
  EXPECT_TRUE(fs::is_empty(dir / "thumbs"));
  EXPECT_EQ(catalogRead(dir / "catalog-pdf.json"), "[]");
  // "draw" was already empty but is reported too, so listeners hear about each followed key.
  EXPECT_EQ(changes, (std::vector<std::string>{"draw", "pdf"}));
}

TEST(QuendrixDocumentCatalog, ALaterDuplicateInTheFileWins) {
  test::TempFolder tmp;
  vsync::QuendrixCatalogEntry e;
  e.id = vsync::UUID::random();
  e.appKey = "pdf";
  e.name = "first";
  // The copy has the same id, and the name is what tells the two apart after loading.
  auto second = e;
  second.name = "second";
  fs::create_directories(tmp.path());
  // The file is written by hand before the catalogue opens, since the duplicate has to be there
  // when it loads.
  std::ofstream(tmp.path() / "catalog-pdf.json") << vsync::QuendrixCatalogEntry::jsonArray({e, second});
  auto c = catalogMake(tmp.path(), {"pdf"});
  ASSERT_EQ(c->entries("pdf").size(), 1u);
  EXPECT_EQ(c->entries("pdf")[0].name, "second");
  // The catalogue answers drop, unlike the interface's default, which answers retry for a record
  // deleted on the server.
  EXPECT_EQ(c->resolveConflict({vsync::SyncSaveConflict::RecordDeletedOnServer{}}, cloud::DatabaseScope::privateScope),
            vsync::SyncConflictResolution::drop);
}

}  // namespace

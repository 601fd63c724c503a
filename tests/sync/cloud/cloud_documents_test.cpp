/*
 * Drives document records through a real cloud cluster: a full record is written, saved, fetched
 * and compared, then saved again from the base the local store kept. A second test wedges another
 * client's save into a running fetch and checks that the fetched pair still belongs together. The
 * last one turns on the server's production rule, lets a field be refused, and follows that
 * refusal through the schema gate to a save that succeeds. Each test works under its own fresh
 * role, and the zone must be saved before any record can go in it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "sync/core/schema_field_gate.h"
#include "sync/core/sync_contracts.h"
#include "sync/documents/docs_schema.h"
#include "sync/documents/document_store.h"
#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace {

using cloud::ErrorCode;
using vsync::QDDocumentRecord;
using vsync::QuendrixDocsSchema;

// Fills the fields with distinct values, so one that is lost or swapped on the way shows up in the
// equality check. An empty path leaves the thumbnail unset rather than pointing at no file.
QDDocumentRecord documentsRecord(const std::filesystem::path& thumb) {
  QDDocumentRecord d;
  d.id = vsync::UUID::random();
  d.name = "Report";
  d.relativePath = "Work/Report.pdf";
  d.contentType = "com.adobe.pdf";
  d.byteSize = 123456;
  d.contentHash = std::string(64, 'e');
  // The quarter second is exact in binary, so the date can be compared for equality after its
  // round trip while still showing that fractions survive.
  d.modifiedAt = cloud::Date{1714572180.25};
  d.deviceID = "device-1";
  d.deviceName = "Studio PC";
  d.appBuild = "42";
  if (!thumb.empty()) d.thumb = cloud::Asset{thumb, 0, ""};
  d.appKey = "pdf";
  d.platform = "linux";
  d.originDeviceID = "device-0";
  d.companionOf = vsync::UUID::random().uuidString();
  return d;
}

TEST(CloudOnCluster, ADocumentRecordReadsBackEqualAndItsSystemFieldsAreTheNextBase) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("docs_a"));
  const auto zone = QuendrixDocsSchema::zoneID("pdf");
  ASSERT_FALSE(cloudtest::saveZone(*a.client, zone.name));
  test::TempFolder tmp;
  std::ofstream(tmp.path() / "thumb.png", std::ios::binary) << "\x89PNG fake thumbnail";
  const auto d = documentsRecord(tmp.path() / "thumb.png");
  cloud::Record rec(QuendrixDocsSchema::RecordType::document, {QuendrixDocsSchema::recordName(d.id), zone});
  d.write(rec);
  auto saved = cloudtest::save(*a.client, rec);
  ASSERT_TRUE(saved.saved) << saved.itemError->userInfo;

  auto fetched = cloudtest::fetch(*a.client, rec.recordID());
  ASSERT_TRUE(fetched.record);
  auto back = QDDocumentRecord::fromRecord(*fetched.record);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->thumb);
  std::ifstream in(back->thumb->fileURL, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x89PNG fake thumbnail");
  auto expected = d;
  expected.thumb = back->thumb;  // the fetched thumbnail is a local copy
  EXPECT_EQ(*back, expected);

  // The store keeps the saved record's system fields; the record rebuilt from
  // them is the base the server accepts for the next save.
  vsync::QuendrixDocumentStore store(tmp.path() / "store.sqlite", "quendrixsync.store.pdf");
  // The row bears the same id that the record's name is made from, and it is in the store before
  // the save is reported to it.
  vsync::QuendrixDocumentStore::DocumentRow row;
  row.docID = d.id;
  store.upsert(row);
  store.recordWasSaved(*saved.saved);
  auto base = store.lastKnownRecord(rec.recordID());
  ASSERT_TRUE(base);
  auto changed = d;
  changed.name = "Report v2";
  // With the thumbnail unset, write() puts none in the record. The save then says nothing about
  // that field, which is why the server's picture is still there afterwards.
  changed.thumb.reset();
  changed.write(*base);
  auto next = cloudtest::save(*a.client, *base);
  ASSERT_TRUE(next.saved) << next.itemError->userInfo;
  store.recordWasSaved(*next.saved);
  auto afterSecond = QDDocumentRecord::fromRecord(*cloudtest::fetch(*a.client, rec.recordID()).record);
  EXPECT_EQ(afterSecond->name, "Report v2");
  EXPECT_TRUE(afterSecond->thumb);  // a value without a thumbnail leaves the server's

  // A stale base (the first version's system fields) gets 14 with the server's record.
  auto stale = *vsync::SyncSystemFields::unarchive(vsync::SyncSystemFields::archive(*saved.saved));
  changed.name = "Report from an old base";
  changed.write(stale);
  auto refused = cloudtest::save(*a.client, stale);
  ASSERT_TRUE(refused.itemError);
  EXPECT_EQ(refused.itemError->code, ErrorCode::serverRecordChanged);
  ASSERT_TRUE(refused.itemError->serverRecord);
  // The tag is that of the second save, so the refusal hands back the server's current state and
  // not the version the stale base came from.
  EXPECT_EQ(refused.itemError->serverRecord->recordChangeTag, next.saved->recordChangeTag);
  EXPECT_EQ(QDDocumentRecord::fromRecord(*refused.itemError->serverRecord)->name, "Report v2");
}

// A document's two records, its description and its bytes, read by one fetch
// while another device saves both between the two reads: the fetch answers
// the pair as one save left it (the first), never the first description with
// the second bytes.
TEST(CloudOnCluster, TheRecordsOfOneFetchAreReadInOneSnapshot) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto reader = cloudtest::account(*cluster, cluster->freshRole("docs_snapshot"));
  cloud::CloudClient writer(cluster->settingsFor(reader.role), reader.password);
  ASSERT_FALSE(cloudtest::saveZone(*reader.client, "Docs"));
  test::TempFolder tmp;
  // Saves the bytes first and then the description, as two separate saves. An empty optional
  // starts a new record; a filled one serves as the base. Both are replaced by the saved records,
  // so the next call carries the current tags: "second" builds on what "first" was answered.
  auto saveVersion = [&](const std::string& text, std::optional<cloud::Record>& description,
                         std::optional<cloud::Record>& bytes) {
    // Each version has its own file, first.bin and then second.bin, so writing the second cannot
    // alter the bytes of the first on disk.
    const auto file = tmp.path() / (text + ".bin");
    std::ofstream(file, std::ios::binary) << text;
    cloud::Record b = bytes ? *bytes : cloudtest::record("Docs", "bytes-1");
    b.set("content", cloud::Asset{file, 0, ""});
    b.set("version", text);
    auto sb = cloudtest::save(writer, b);
    ASSERT_TRUE(sb.saved);
    bytes = sb.saved;
    cloud::Record d = description ? *description : cloudtest::record("Docs", "doc-1");
    d.set("version", text);
    auto sd = cloudtest::save(writer, d);
    ASSERT_TRUE(sd.saved);
    description = sd.saved;
  };
  std::optional<cloud::Record> description, bytes;
  saveVersion("first", description, bytes);

  std::map<std::string, cloud::Record> read;
  bool interleaved = false;
  std::promise<std::optional<cloud::CloudError>> finished;
  cloud::FetchRecordsCallbacks cb;
  cb.perRecordResult = [&](const cloud::RecordID& id, const cloud::Record* r, const cloud::CloudError*) {
    if (r) read.emplace(id.name, *r);
    // The other device's save, between the description's read and the bytes'.
    if (id.name == "doc-1" && !interleaved) {
      // Set before the nested save, so that the second version is written only once. The save goes
      // through the writer's own client, while the reader's fetch is still under way.
      interleaved = true;
      saveVersion("second", description, bytes);
    }
  };
  cb.done = [&](std::optional<cloud::CloudError> e) { finished.set_value(e); };
  // The description is asked for first: its callback is the gap in which the second version lands.
  // With the order reversed, both records would already have been read by then.
  reader.client->fetchRecords({description->recordID(), bytes->recordID()}, std::nullopt, cb);
  EXPECT_FALSE(finished.get_future().get());
  // Without the interleaved save, reading "first" twice would prove nothing about the snapshot.
  ASSERT_TRUE(interleaved);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(std::get<std::string>(*read.at("doc-1").get("version")), "first");
  EXPECT_EQ(std::get<std::string>(*read.at("bytes-1").get("version")), "first");
  // The file's contents are checked as well as the version field, since the asset's bytes could
  // come from a later save than the record naming them.
  const auto& asset = std::get<cloud::Asset>(*read.at("bytes-1").get("content"));
  std::ifstream in(asset.fileURL, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first");
  // The second version is the server's now, and the next fetch reads it.
  auto now = cloudtest::fetch(*reader.client, bytes->recordID());
  ASSERT_TRUE(now.record);
  EXPECT_EQ(std::get<std::string>(*now.record->get("version")), "second");
}

// Gives the gate the same document for whatever record it asks about, and reports it ready each
// time.
class DocumentsFillSource : public vsync::SyncRecordSource {
 public:
  QDDocumentRecord value;
  std::optional<std::string> recordType(const cloud::RecordID&) override { return "QDDocument"; }
  vsync::SyncRecordPopulation populate(cloud::Record& r) override {
    value.write(r);
    return vsync::SyncRecordPopulation::ready;
  }
};

TEST(CloudOnCluster, InProductionTheGateFindsTheRefusedThumbnailAndSendsWithoutIt) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  auto a = cloudtest::account(*cluster, cluster->freshRole("gate_a"));
  const auto zone = QuendrixDocsSchema::zoneID("pdf");
  ASSERT_FALSE(cloudtest::saveZone(*a.client, zone.name));
  std::string err;
  // Lists the fields documentsRecord() fills, apart from the thumbnail, so in production that is
  // the one field the server has to refuse.
  cluster->adminSQL(
      "INSERT INTO cloud.deployed_fields SELECT 'QDDocument', f FROM unnest(ARRAY['name', 'relativePath', "
      "'contentType', 'byteSize', 'contentHash', 'modifiedAt', 'deviceID', 'deviceName', 'appBuild', 'appKey', "
      "'platform', 'originDeviceID', 'companionOf']) AS f ON CONFLICT DO NOTHING",
      &err);
  ASSERT_TRUE(err.empty()) << err;
  cluster->adminSQL("UPDATE cloud.environment SET production = true", &err);
  ASSERT_TRUE(err.empty()) << err;

  test::TempFolder tmp;
  std::ofstream(tmp.path() / "thumb.png", std::ios::binary) << "png";
  DocumentsFillSource source;
  source.value = documentsRecord(tmp.path() / "thumb.png");
  std::mutex mu;
  std::vector<std::string> lines;
  vsync::SchemaFieldGate gate({QuendrixDocsSchema::RecordType::all(), {}}, [&](const std::string& l) {
    std::lock_guard lock(mu);
    lines.push_back(l);
  });
  const cloud::RecordID id{QuendrixDocsSchema::recordName(source.value.id), zone};
  cloud::Record first(QuendrixDocsSchema::RecordType::document, id);
  auto population = vsync::SyncRecordPopulation::nothingToSend;
  // Nothing has been refused yet, so the gate holds no field back and the thumbnail goes out with
  // the first save.
  EXPECT_TRUE(gate.populate(first, source, population).empty());
  auto refused = cloudtest::save(*a.client, first);
  // Production is switched off before the assertions: a failing ASSERT leaves the test at once and
  // would otherwise leave the cluster in that mode.
  cluster->adminSQL("UPDATE cloud.environment SET production = false");
  ASSERT_TRUE(refused.itemError);
  EXPECT_EQ(refused.itemError->code, ErrorCode::serverRejectedRequest);
  EXPECT_EQ(refused.itemError->userInfo.find("Cannot create or modify field 'thumb' in record type 'QDDocument'"), 0u)
      << refused.itemError->userInfo;
  // The refusal is found in the item's error and in the batch's partial errors alike.
  const std::vector<vsync::SchemaFieldGate::Field> want{{"QDDocument", "thumb"}};
  EXPECT_EQ(gate.refusedFields(*refused.itemError), want);
  ASSERT_TRUE(refused.done);
  EXPECT_EQ(gate.refusedFields(*refused.done), want);
  // Finding refused fields only reads an error; close() is what makes the gate withhold them, and
  // it answers those it closed. The whole sequence logs one line.
  EXPECT_EQ(gate.close(gate.refusedFields(*refused.done)), want);
  EXPECT_EQ(lines.size(), 1u);

  cluster->adminSQL("UPDATE cloud.environment SET production = true");
  // A new record is filled, because the first one still carries the thumbnail. This time
  // populate() names the field it held back.
  cloud::Record second(QuendrixDocsSchema::RecordType::document, id);
  EXPECT_EQ(gate.populate(second, source, population), std::vector<std::string>{"thumb"});
  auto sent = cloudtest::save(*a.client, second);
  cluster->adminSQL("UPDATE cloud.environment SET production = false");
  ASSERT_TRUE(sent.saved) << sent.itemError->userInfo;
  auto back = QDDocumentRecord::fromRecord(*cloudtest::fetch(*a.client, id).record);
  EXPECT_FALSE(back->thumb);
  EXPECT_EQ(back->name, "Report");
}

}  // namespace

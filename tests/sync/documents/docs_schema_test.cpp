/*
 * These tests cover the naming rules of the document zones and records and the conversion between
 * cloud records and the typed document values. Names are checked in both directions: built from an
 * app key or a UUID, then parsed back, with near misses giving none. Readers take the id from the
 * record name and fall back to defaults for fields they cannot use, while writing leaves alone the
 * fields for which the value holds nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <string>

#include "sync/documents/docs_schema.h"

namespace {

using vsync::QDDocumentBytesRecord;
using vsync::QDDocumentRecord;
using vsync::QuendrixDocsSchema;

// Written in upper case because the names and ids the schema produces are compared with it as
// exact text.
const char* kSchemaID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

TEST(DocsSchema, ZoneNamesAndAppKeys) {
  EXPECT_EQ(QuendrixDocsSchema::zoneName("pdf"), "QuendrixDocs-pdf");
  EXPECT_EQ(QuendrixDocsSchema::bytesZoneID("pdf").name, "QuendrixDocs-pdf-bytes");
  EXPECT_EQ(QuendrixDocsSchema::zoneID("pdf").owner, cloud::kCurrentUserDefaultName);
  // appKey undoes zoneName for a document zone. It gives none for the bare prefix, for a content
  // zone and for another prefix.
  EXPECT_EQ(QuendrixDocsSchema::appKey("QuendrixDocs-pdf"), std::optional<std::string>("pdf"));
  EXPECT_FALSE(QuendrixDocsSchema::appKey("QuendrixDocs-"));
  EXPECT_FALSE(QuendrixDocsSchema::appKey("QuendrixDocs-pdf-bytes"));
  EXPECT_FALSE(QuendrixDocsSchema::appKey("Other-pdf"));
  EXPECT_TRUE(QuendrixDocsSchema::isBytesZoneName("QuendrixDocs-pdf-bytes"));
  // This holds for content zones too, so it cannot tell the two kinds apart; isBytesZoneName does
  // that.
  EXPECT_TRUE(QuendrixDocsSchema::isDocumentZoneName("QuendrixDocs-pdf-bytes"));
  // An app key that ends in "-bytes" reads as a content zone.
  EXPECT_TRUE(QuendrixDocsSchema::isBytesZoneName(QuendrixDocsSchema::zoneName("x-bytes")));
  // The suffix decides here, so such a key does not come back from its own zone name.
  EXPECT_FALSE(QuendrixDocsSchema::appKey(QuendrixDocsSchema::zoneName("x-bytes")));
}

TEST(DocsSchema, RecordNamesParseOnlyTheirOwnPrefix) {
  const auto id = *vsync::UUID::parse(kSchemaID);
  EXPECT_EQ(QuendrixDocsSchema::recordName(id), std::string("doc-") + kSchemaID);
  // The two flags say which parser accepts the name, and no name is accepted by both. The prefix
  // must match in case while the UUID may be in small letters; braces or a trailing character are
  // refused.
  struct Case {
    std::string name;
    bool doc, bytes;
  } cases[] = {
      {std::string("doc-") + kSchemaID, true, false},
      {"doc-6f9619ff-8b86-d011-b42d-00c04fc964ff", true, false},
      {std::string("DOC-") + kSchemaID, false, false},
      {std::string("doc-{") + kSchemaID + "}", false, false},
      {std::string("doc-") + kSchemaID + "x", false, false},
      {"doc-", false, false},
      {std::string("bytes-") + kSchemaID, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuendrixDocsSchema::documentID(c.name).has_value(), c.doc) << c.name;
    EXPECT_EQ(QuendrixDocsSchema::documentIDFromBytesRecordName(c.name).has_value(), c.bytes) << c.name;
  }
}

TEST(DocsSchema, ReadersTakeDefaultsForMissingOrMistypedFields) {
  // The record has no fields at all, so whatever the reader returns comes from the record name or
  // from defaults.
  cloud::Record bare("QDDocument", {std::string("doc-") + kSchemaID, QuendrixDocsSchema::zoneID("k")});
  auto d = QDDocumentRecord::fromRecord(bare);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->id.uuidString(), kSchemaID);
  EXPECT_EQ(d->name, "");
  EXPECT_EQ(d->byteSize, 0);
  EXPECT_EQ(d->modifiedAt, cloud::Date::distantPast());
  EXPECT_FALSE(d->thumb || d->originDeviceID || d->companionOf);

  bare.set("byteSize", std::string("12"));
  bare.set("modifiedAt", std::string("yesterday"));
  d = QDDocumentRecord::fromRecord(bare);
  // The text "12" is not parsed as a number: a field of the wrong type counts as missing and gives
  // 0.
  EXPECT_EQ(d->byteSize, 0);
  EXPECT_EQ(d->modifiedAt, cloud::Date::distantPast());

  // Another device's size as a number: a whole number of bytes, else none
  // (the default), never a cast of a value no int64 holds.
  const struct {
    // A double is accepted when it is a whole number in range, so 1048576.0 reads as 1048576. A
    // fraction, a negative size, NaN and infinity give 0, and so does 9.3e18, which lies above the
    // int64 maximum of about 9.22e18.
    cloud::Value value;
    std::int64_t size;
  } sizes[] = {
      {std::int64_t{5000}, 5000},   {double(1 << 20), 1 << 20},  {4.1e303, 0},
      {-4.1e303, 0},                {12.5, 0},                   {std::int64_t{-1}, 0},
      {9.3e18, 0},                  {std::nan(""), 0},           {std::numeric_limits<double>::infinity(), 0},
      {9007199254740992.0, 9007199254740992LL},
  };
  for (const auto& c : sizes) {
    // The same record is used throughout; each set replaces the size of the case before.
    bare.set("byteSize", c.value);
    d = QDDocumentRecord::fromRecord(bare);
    ASSERT_TRUE(d);
    // Prints which alternative the value holds, integer or double, not the number itself.
    EXPECT_EQ(d->byteSize, c.size) << c.value.index();
  }

  cloud::Record bytes("QDDocumentBytes", {std::string("bytes-") + kSchemaID, QuendrixDocsSchema::bytesZoneID("k")});
  // Each reader refuses the other kind of record. The two differ both in record type and in name
  // prefix.
  EXPECT_FALSE(QDDocumentRecord::fromRecord(bytes));
  EXPECT_TRUE(QDDocumentBytesRecord::fromRecord(bytes));
  EXPECT_FALSE(QDDocumentBytesRecord::fromRecord(bare));
}

TEST(DocsSchema, WritingKeepsWhatTheValueDoesNotHoldAndReadsBackEqual) {
  QDDocumentRecord d;
  d.id = *vsync::UUID::parse(kSchemaID);
  d.name = "Report";
  d.relativePath = "Work/Report.pdf";
  d.contentType = "com.adobe.pdf";
  // Too large for 32 bits, so a narrowing on the way out or back would show.
  d.byteSize = 1234567890123;
  d.contentHash = std::string(64, 'a');
  d.modifiedAt = cloud::Date{1714572180.5};
  d.deviceName = "Studio PC";
  d.platform = "linux";
  d.companionOf = "11111111-2222-3333-4444-555555555555";
  cloud::Record r("QDDocument", {QuendrixDocsSchema::recordName(d.id), QuendrixDocsSchema::zoneID("k")});
  cloud::Asset oldThumb;
  oldThumb.fileURL = "/tmp/old.png";
  // The thumbnail is put on the record before the write, while d has none.
  r.set("thumb", oldThumb);
  d.write(r);
  // A value without a thumbnail must not erase the one the record already carries.
  ASSERT_NE(r.get("thumb"), nullptr);
  // An unset optional adds no field to the record.
  EXPECT_FALSE(r.get("originDeviceID"));
  auto back = QDDocumentRecord::fromRecord(r);
  ASSERT_TRUE(back);
  // The value read back includes the record's thumbnail, so the expected value needs it before the
  // two can be equal.
  d.thumb = oldThumb;
  EXPECT_EQ(*back, d);
  cloud::Asset sameFile;
  sameFile.fileURL = "/tmp/old.png";
  sameFile.size = 99;
  back->thumb = sameFile;
  // Assets count as equal here when their file is the same, even though the sizes differ; the next
  // step changes the path and equality ends.
  EXPECT_EQ(*back, d);
  back->thumb->fileURL = "/tmp/other.png";
  EXPECT_NE(*back, d);
}

TEST(DocsSchema, PlatformWordsAreExact) {
  using P = vsync::QuendrixPlatformInfo;
  EXPECT_EQ(P::fromRawValue("macos"), vsync::QuendrixPlatform::macOS);
  EXPECT_EQ(P::fromRawValue("linux"), vsync::QuendrixPlatform::linux_);
  // Matching is case-sensitive, so the usual spelling "macOS" is not a known word.
  EXPECT_FALSE(P::fromRawValue("macOS"));
  EXPECT_FALSE(P::fromRawValue(""));
  EXPECT_EQ(P::allCases().size(), 4u);
  EXPECT_EQ(P::rawValue(P::allCases().back()), "linux");
}

}  // namespace

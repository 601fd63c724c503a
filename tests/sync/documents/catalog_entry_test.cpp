/*
 * These tests pin down the JSON form of QuendrixCatalogEntry, its strict reading, and how entries
 * are built from document records and put in order. One helper supplies a valid entry, and each
 * test changes a copy of it or of its JSON so that a single difference decides the result. Reading
 * either gives a complete entry or none, and a list is refused as a whole when one of its elements
 * is.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sync/documents/catalog_entry.h"

namespace {

using vsync::QuendrixCatalogEntry;

// Sets eleven members and leaves the thumbnail, companion and both device ids unset, so tests can
// add these where they matter.
QuendrixCatalogEntry catalogEntry() {
  QuendrixCatalogEntry e;
  e.id = *vsync::UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  e.appKey = "pdf";
  e.name = "Report";
  e.relativePath = "Work/Report.pdf";
  e.contentType = "com.adobe.pdf";
  e.byteSize = 42;
  e.contentHash = std::string(64, 'c');
  e.modifiedAt = cloud::Date{1714572180.75};
  e.deviceName = "Studio PC";
  e.platform = "linux";
  e.appBuild = "7";
  return e;
}

TEST(QuendrixCatalogEntry, JSONFormRoundTrips) {
  const auto e = catalogEntry();
  const auto j = nlohmann::json::parse(e.jsonText());
  // Eleven keys for eleven set members: unset optionals are left out and not written as null.
  EXPECT_EQ(j.size(), 11u);
  // JSON dates count seconds from the start of 2001 in UTC, not from 1970, so 1714572180.75 is
  // written as 736264980.75.
  EXPECT_DOUBLE_EQ(j["modifiedAt"].get<double>(), 1714572180.75 - 978307200.0);
  EXPECT_EQ(QuendrixCatalogEntry::fromJSON(e.jsonText()), e);

  auto full = e;
  full.thumbnailURL = "/cat/thumbs/pdf-6F9619FF-8B86-D011-B42D-00C04FC964FF.png";
  full.companionOf = vsync::UUID::random();
  full.originDeviceID = "o";
  full.deviceID = "d";
  EXPECT_EQ(QuendrixCatalogEntry::fromJSON(full.jsonText()), full);
  auto spaced = e;
  spaced.thumbnailURL = "/cat/my thumbs/a.png";
  // The blank in the path is percent-encoded in the JSON and decoded again on reading.
  EXPECT_NE(spaced.jsonText().find("my%20thumbs"), std::string::npos);
  EXPECT_EQ(QuendrixCatalogEntry::fromJSON(spaced.jsonText()), spaced);
  EXPECT_NE(e, full);
  auto otherThumb = full;
  otherThumb.thumbnailURL = "/cat/thumbs/other.png";
  EXPECT_NE(otherThumb, full);
}

TEST(QuendrixCatalogEntry, ReadingIsStrict) {
  auto j = nlohmann::json::parse(catalogEntry().jsonText());
  // Both helpers edit a copy, so no case carries over the change of the one before.
  auto with = [&](const char* key, nlohmann::json v) {
    auto c = j;
    c[key] = v;
    return c.dump();
  };
  auto without = [&](const char* key) {
    auto c = j;
    c.erase(key);
    return c.dump();
  };
  EXPECT_FALSE(QuendrixCatalogEntry::fromJSON(without("deviceName")));
  EXPECT_FALSE(QuendrixCatalogEntry::fromJSON(with("deviceName", nullptr)));
  EXPECT_FALSE(QuendrixCatalogEntry::fromJSON(with("companionOf", "")));
  // A wrong type is refused and not converted, and that holds for an optional member such as
  // deviceID too.
  EXPECT_FALSE(QuendrixCatalogEntry::fromJSON(with("byteSize", 1.5)));
  EXPECT_FALSE(QuendrixCatalogEntry::fromJSON(with("deviceID", 3)));
  // For an optional member, null reads like a missing key. Unknown keys are ignored.
  EXPECT_TRUE(QuendrixCatalogEntry::fromJSON(with("thumbnailURL", nullptr)));
  EXPECT_TRUE(QuendrixCatalogEntry::fromJSON(with("thumb", "ignored")));
  auto lower = QuendrixCatalogEntry::fromJSON(with("id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"));
  ASSERT_TRUE(lower);
  // A lower-case id is accepted but written back in upper case.
  EXPECT_NE(lower->jsonText().find("6F9619FF-8B86-D011-B42D-00C04FC964FF"), std::string::npos);

  const std::string good = catalogEntry().jsonText();
  EXPECT_FALSE(QuendrixCatalogEntry::fromJSONArray("[" + good + "," + without("deviceName") + "]"));
  auto newer = j;
  newer["name"] = "Newer";
  auto both = QuendrixCatalogEntry::fromJSONArray("[" + good + "," + newer.dump() + "]");
  ASSERT_TRUE(both);
  // Both elements have the same id, so the later one replaces the earlier.
  ASSERT_EQ(both->size(), 1u);
  EXPECT_EQ((*both)[0].name, "Newer");
}

TEST(QuendrixCatalogEntry, EntriesFromRecordsAndOrderings) {
  vsync::QDDocumentRecord r;
  r.id = vsync::UUID::random();
  r.appKey = "another-app";
  r.companionOf = "not a uuid";
  r.platform = "visionos";
  auto e = QuendrixCatalogEntry::fromRecord(r, "pdf", std::nullopt);
  // The key passed as an argument wins over the record's own "another-app".
  EXPECT_EQ(e.appKey, "pdf");
  // Text that is not a UUID gives no companion; the entry is still made.
  EXPECT_FALSE(e.companionOf);
  EXPECT_FALSE(e.deviceID);
  EXPECT_EQ(nlohmann::json::parse(e.jsonText()).count("deviceID"), 0u);
  EXPECT_EQ(e.knownPlatform(), vsync::QuendrixPlatform::visionOS);
  e.platform = "MacOS";
  EXPECT_FALSE(e.knownPlatform());

  std::vector<QuendrixCatalogEntry> list(3, catalogEntry());
  list[0].modifiedAt = cloud::Date::distantPast();
  list[1].modifiedAt = cloud::Date{5};
  list[2].modifiedAt = cloud::Date{9};
  QuendrixCatalogEntry::sortByDate(list);
  // Newest comes first, so the dates 5 and 9 and the distant past end up as 9, 5, distant past.
  EXPECT_EQ(list[0].modifiedAt.since1970, 9);
  EXPECT_EQ(list[2].modifiedAt, cloud::Date::distantPast());

  // The order goes by character code, which puts capitals before small letters.
  EXPECT_EQ(QuendrixCatalogEntry::sortedAppKeys({"b", "B", "a", "A1"}),
            (std::vector<std::string>{"A1", "B", "a", "b"}));
  auto zones = QuendrixCatalogEntry::zoneIDs({"b", "a"});
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0].name, "QuendrixDocs-a");
  EXPECT_TRUE(QuendrixCatalogEntry::zoneIDs({}).empty());
}

}  // namespace

// What the cross-app document catalogue keeps of one document of one app: a
// flat copy of its metadata record with the app key of its zone, the local
// thumbnail file and the companion link; its JSON form; and the orderings the
// catalogue applies to entries, app keys and zones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cloud/cloud_types.h"
#include "sync/core/uuid.h"
#include "sync/documents/docs_schema.h"

namespace vsync {

struct QuendrixCatalogEntry {
  UUID id;
  std::string appKey;
  std::string name;
  std::string relativePath;
  std::string contentType;
  std::int64_t byteSize = 0;
  std::string contentHash;
  cloud::Date modifiedAt;
  std::string deviceName;
  std::string platform;
  std::string appBuild;
  std::optional<std::filesystem::path> thumbnailURL;
  std::optional<UUID> companionOf;
  std::optional<std::string> originDeviceID;
  std::optional<std::string> deviceID;

  std::optional<QuendrixPlatform> knownPlatform() const { return QuendrixPlatformInfo::fromRawValue(platform); }
  bool isCompanion() const { return companionOf.has_value(); }
  bool operator==(const QuendrixCatalogEntry&) const = default;

  // The entry of a metadata record read from a zone of appKey.
  static QuendrixCatalogEntry fromRecord(const QDDocumentRecord& record, const std::string& appKey,
                                         std::optional<std::filesystem::path> thumbnail);

  // One compact JSON object; none when text is not a valid entry.
  std::string jsonText() const;
  static std::optional<QuendrixCatalogEntry> fromJSON(const std::string& text);
  // A catalogue file: a JSON array of entries; none when any element fails.
  static std::string jsonArray(const std::vector<QuendrixCatalogEntry>& entries);
  static std::optional<std::vector<QuendrixCatalogEntry>> fromJSONArray(const std::string& text);

  // Newest first (stable).
  static void sortByDate(std::vector<QuendrixCatalogEntry>& entries);
  // Ascending by code point.
  static std::vector<std::string> sortedAppKeys(const std::set<std::string>& keys);
  // The metadata zone of each key, in key order.
  static std::vector<cloud::ZoneID> zoneIDs(const std::set<std::string>& appKeys);
};

}  // namespace vsync

// The cloud format of synced documents: per app key a metadata zone of
// QDDocument records and a content zone of QDDocumentBytes records, record
// names from document ids, and the value types that carry a record's fields.
// Constants and pure functions; nothing here talks to the server.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/cloud_types.h"
#include "sync/core/uuid.h"

namespace vsync {

struct QuendrixDocsSchema {
  static constexpr const char* defaultContainerIdentifier = "com.vexmira.vxm.documents";
  static constexpr const char* zonePrefix = "QuendrixDocs-";
  static constexpr const char* bytesZoneSuffix = "-bytes";
  static constexpr const char* documentRecordPrefix = "doc-";
  static constexpr const char* bytesRecordPrefix = "bytes-";

  struct RecordType {
    static constexpr const char* document = "QDDocument";
    static constexpr const char* bytes = "QDDocumentBytes";
    static const std::set<std::string>& all();
  };

  struct DocumentField {
    static constexpr const char* name = "name";
    static constexpr const char* relativePath = "relativePath";
    static constexpr const char* contentType = "contentType";
    static constexpr const char* byteSize = "byteSize";
    static constexpr const char* contentHash = "contentHash";
    static constexpr const char* modifiedAt = "modifiedAt";
    static constexpr const char* deviceID = "deviceID";
    static constexpr const char* deviceName = "deviceName";
    static constexpr const char* appBuild = "appBuild";
    static constexpr const char* thumb = "thumb";
    static constexpr const char* appKey = "appKey";
    static constexpr const char* platform = "platform";
    static constexpr const char* originDeviceID = "originDeviceID";
    static constexpr const char* companionOf = "companionOf";
  };

  struct BytesField {
    static constexpr const char* content = "content";
    static constexpr const char* contentHash = "contentHash";
  };

  static std::string zoneName(std::string_view appKey);
  static std::string bytesZoneName(std::string_view appKey);
  static cloud::ZoneID zoneID(std::string_view appKey);
  static cloud::ZoneID bytesZoneID(std::string_view appKey);
  static bool isDocumentZoneName(std::string_view zoneName);
  static bool isBytesZoneName(std::string_view zoneName);
  // The app key of a metadata zone name; none for content zones and others.
  static std::optional<std::string> appKey(std::string_view zoneName);

  static std::string recordName(const UUID& documentID);
  static std::string bytesRecordName(const UUID& documentID);
  static std::optional<UUID> documentID(std::string_view recordName);
  static std::optional<UUID> documentIDFromBytesRecordName(std::string_view recordName);
};

// The platform word a device writes into "platform": the three the format
// began with, and "linux", the word this system writes.
enum class QuendrixPlatform { iOS, macOS, visionOS, linux_ };

struct QuendrixPlatformInfo {
  static const std::vector<QuendrixPlatform>& allCases();
  static std::string rawValue(QuendrixPlatform p);
  // Exact, case-sensitive; anything else is none.
  static std::optional<QuendrixPlatform> fromRawValue(std::string_view raw);
};

struct QDDocumentRecord {
  UUID id;
  std::string name;
  std::string relativePath;
  std::string contentType;
  std::int64_t byteSize = 0;
  std::string contentHash;
  cloud::Date modifiedAt = cloud::Date::distantPast();
  std::string deviceID;
  std::string deviceName;
  std::string appBuild;
  std::optional<cloud::Asset> thumb;
  std::string appKey;
  std::string platform;
  std::optional<std::string> originDeviceID;
  std::optional<std::string> companionOf;

  // None unless the record is a QDDocument named "doc-" and a UUID; missing or
  // mistyped fields read as their defaults.
  static std::optional<QDDocumentRecord> fromRecord(const cloud::Record& record);
  // The byte size a document record declares: none when it holds none, or
  // one that is no whole number of bytes (negative, fractional, past int64).
  static std::optional<std::int64_t> declaredByteSize(const cloud::Record& record);
  // Writes the fields; absent optional values leave the record's as they are.
  void write(cloud::Record& record) const;

  // Every field equal; thumbnails by their file.
  bool operator==(const QDDocumentRecord& o) const;
};

struct QDDocumentBytesRecord {
  UUID id;
  std::optional<cloud::Asset> content;
  std::string contentHash;

  static std::optional<QDDocumentBytesRecord> fromRecord(const cloud::Record& record);
  void write(cloud::Record& record) const;
};

}  // namespace vsync

/*
 * Maps between app keys, document ids and the names of zones and records, and copies record fields
 * to and from plain structs. The document id is taken from the record's name, so both fromRecord()
 * functions check the type, then the name, and give up when either is wrong; after that a missing
 * or mistyped field just keeps a default. write() sets fields only, so the caller has to supply a
 * record that already has its type and name.
 */
#include "sync/documents/docs_schema.h"

#include <climits>

namespace vsync {

namespace {

bool schemaStartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The size test comes first because s.size() - suffix.size() would wrap for a shorter s.
bool schemaEndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Null both when the key is missing and when its value holds another type, so callers need one
// test for the two.
template <class T>
const T* schemaValue(const cloud::Record& record, const char* key) {
  const cloud::Value* v = record.get(key);
  return v ? std::get_if<T>(v) : nullptr;
}

std::string schemaString(const cloud::Record& record, const char* key) {
  const auto* s = schemaValue<std::string>(record, key);
  return s ? *s : std::string();
}

// Unlike schemaString(), this keeps a stored empty string apart from a missing field.
std::optional<std::string> schemaOptionalString(const cloud::Record& record, const char* key) {
  const auto* s = schemaValue<std::string>(record, key);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

}  // namespace

const std::set<std::string>& QuendrixDocsSchema::RecordType::all() {
  static const std::set<std::string> types{document, bytes};
  return types;
}

std::string QuendrixDocsSchema::zoneName(std::string_view appKey) { return zonePrefix + std::string(appKey); }

// For the app key "notes" the metadata zone is "QuendrixDocs-notes" and this one
// "QuendrixDocs-notes-bytes".
std::string QuendrixDocsSchema::bytesZoneName(std::string_view appKey) {
  return zonePrefix + std::string(appKey) + bytesZoneSuffix;
}

cloud::ZoneID QuendrixDocsSchema::zoneID(std::string_view appKey) {
  return {zoneName(appKey), cloud::kCurrentUserDefaultName};
}

cloud::ZoneID QuendrixDocsSchema::bytesZoneID(std::string_view appKey) {
  return {bytesZoneName(appKey), cloud::kCurrentUserDefaultName};
}

// Tests the prefix alone, so content zones pass as well; appKey() is the narrower test, refusing
// names with the content suffix.
bool QuendrixDocsSchema::isDocumentZoneName(std::string_view zone) { return schemaStartsWith(zone, zonePrefix); }

bool QuendrixDocsSchema::isBytesZoneName(std::string_view zone) {
  return schemaStartsWith(zone, zonePrefix) && schemaEndsWith(zone, bytesZoneSuffix);
}

// "QuendrixDocs-notes" gives "notes"; the bare prefix gives none, so a returned key is never
// empty.
std::optional<std::string> QuendrixDocsSchema::appKey(std::string_view zone) {
  if (!schemaStartsWith(zone, zonePrefix) || schemaEndsWith(zone, bytesZoneSuffix)) return std::nullopt;
  std::string rest(zone.substr(std::string_view(zonePrefix).size()));
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::string QuendrixDocsSchema::recordName(const UUID& id) { return documentRecordPrefix + id.uuidString(); }

std::string QuendrixDocsSchema::bytesRecordName(const UUID& id) { return bytesRecordPrefix + id.uuidString(); }

std::optional<UUID> QuendrixDocsSchema::documentID(std::string_view name) {
  if (!schemaStartsWith(name, documentRecordPrefix)) return std::nullopt;
  // 4 is the length of documentRecordPrefix and has to change with it. parse() wants exactly 36
  // characters, so anything after the id makes the name fail.
  return UUID::parse(name.substr(4));
}

std::optional<UUID> QuendrixDocsSchema::documentIDFromBytesRecordName(std::string_view name) {
  if (!schemaStartsWith(name, bytesRecordPrefix)) return std::nullopt;
  // 6 is likewise the length of bytesRecordPrefix.
  return UUID::parse(name.substr(6));
}

const std::vector<QuendrixPlatform>& QuendrixPlatformInfo::allCases() {
  static const std::vector<QuendrixPlatform> cases{QuendrixPlatform::iOS, QuendrixPlatform::macOS,
                                                   QuendrixPlatform::visionOS, QuendrixPlatform::linux_};
  return cases;
}

// These words are what records hold, so changing one makes fromRawValue() miss data already
// written.
std::string QuendrixPlatformInfo::rawValue(QuendrixPlatform p) {
  switch (p) {
    case QuendrixPlatform::iOS: return "ios";
    case QuendrixPlatform::macOS: return "macos";
    case QuendrixPlatform::visionOS: return "visionos";
    case QuendrixPlatform::linux_: return "linux";
  }
  return {};
}

std::optional<QuendrixPlatform> QuendrixPlatformInfo::fromRawValue(std::string_view raw) {
  // Searching through rawValue() keeps both directions in step; a new platform has to be in
  // allCases() to be found.
  for (auto p : allCases())
    if (rawValue(p) == raw) return p;
  return std::nullopt;
}

std::optional<std::int64_t> QDDocumentRecord::declaredByteSize(const cloud::Record& record) {
  using F = QuendrixDocsSchema::DocumentField;
  // The size may be held as an integer or a double; both are checked against 0 to INT64_MAX, and a
  // value of another type counts as none.
  if (const auto* n = schemaValue<std::int64_t>(record, F::byteSize)) return cloud::wholeNumber(*n, 0, INT64_MAX);
  if (const auto* x = schemaValue<double>(record, F::byteSize)) return cloud::wholeNumber(*x, 0, INT64_MAX);
  return std::nullopt;
}

std::optional<QDDocumentRecord> QDDocumentRecord::fromRecord(const cloud::Record& record) {
  if (record.recordType() != QuendrixDocsSchema::RecordType::document) return std::nullopt;
  auto id = QuendrixDocsSchema::documentID(record.recordID().name);
  if (!id) return std::nullopt;
  using F = QuendrixDocsSchema::DocumentField;
  QDDocumentRecord d;
  d.id = *id;
  d.name = schemaString(record, F::name);
  d.relativePath = schemaString(record, F::relativePath);
  d.contentType = schemaString(record, F::contentType);
  // Another device's size: a whole number of bytes, else as if it sent none.
  if (const auto size = declaredByteSize(record)) d.byteSize = *size;
  d.contentHash = schemaString(record, F::contentHash);
  if (const auto* t = schemaValue<cloud::Date>(record, F::modifiedAt)) d.modifiedAt = *t;
  d.deviceID = schemaString(record, F::deviceID);
  d.deviceName = schemaString(record, F::deviceName);
  d.appBuild = schemaString(record, F::appBuild);
  if (const auto* a = schemaValue<cloud::Asset>(record, F::thumb)) d.thumb = *a;
  d.appKey = schemaString(record, F::appKey);
  d.platform = schemaString(record, F::platform);
  d.originDeviceID = schemaOptionalString(record, F::originDeviceID);
  d.companionOf = schemaOptionalString(record, F::companionOf);
  return d;
}

// Plain fields are set even when empty or at their default, so an empty name overwrites one the
// record held.
void QDDocumentRecord::write(cloud::Record& record) const {
  using F = QuendrixDocsSchema::DocumentField;
  record.set(F::name, name);
  record.set(F::relativePath, relativePath);
  record.set(F::contentType, contentType);
  record.set(F::byteSize, byteSize);
  record.set(F::contentHash, contentHash);
  record.set(F::modifiedAt, modifiedAt);
  record.set(F::deviceID, deviceID);
  record.set(F::deviceName, deviceName);
  record.set(F::appBuild, appBuild);
  if (thumb) record.set(F::thumb, *thumb);
  record.set(F::appKey, appKey);
  record.set(F::platform, platform);
  if (originDeviceID) record.set(F::originDeviceID, *originDeviceID);
  if (companionOf) record.set(F::companionOf, *companionOf);
}

bool QDDocumentRecord::operator==(const QDDocumentRecord& o) const {
  // No asset counts as an empty path, so a missing thumbnail equals an asset with an empty path;
  // the files themselves are not read.
  auto thumbFile = [](const std::optional<cloud::Asset>& a) {
    return a ? a->fileURL : std::filesystem::path();
  };
  return id == o.id && name == o.name && relativePath == o.relativePath && contentType == o.contentType &&
         byteSize == o.byteSize && contentHash == o.contentHash && modifiedAt == o.modifiedAt &&
         deviceID == o.deviceID && deviceName == o.deviceName && appBuild == o.appBuild &&
         thumbFile(thumb) == thumbFile(o.thumb) && appKey == o.appKey && platform == o.platform &&
         originDeviceID == o.originDeviceID && companionOf == o.companionOf;
}

std::optional<QDDocumentBytesRecord> QDDocumentBytesRecord::fromRecord(const cloud::Record& record) {
  if (record.recordType() != QuendrixDocsSchema::RecordType::bytes) return std::nullopt;
  auto id = QuendrixDocsSchema::documentIDFromBytesRecordName(record.recordID().name);
  if (!id) return std::nullopt;
  QDDocumentBytesRecord b;
  b.id = *id;
  // A record without a content asset is still returned, with content empty, so callers have to
  // test it before use.
  if (const auto* a = schemaValue<cloud::Asset>(record, QuendrixDocsSchema::BytesField::content)) b.content = *a;
  b.contentHash = schemaString(record, QuendrixDocsSchema::BytesField::contentHash);
  return b;
}

// Absent content leaves the record's asset untouched, while contentHash is set regardless.
void QDDocumentBytesRecord::write(cloud::Record& record) const {
  if (content) record.set(QuendrixDocsSchema::BytesField::content, *content);
  record.set(QuendrixDocsSchema::BytesField::contentHash, contentHash);
}

}  // namespace vsync

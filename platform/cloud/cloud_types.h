// The objects of the cloud database as the sync layers read them: zones,
// record ids, records with typed values and server system fields, assets,
// change tokens, database scopes, account status and errors. Plain values;
// nothing here talks to the server (cloud_client.h does).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cloud {

// The owner name that stands for the account the client is signed in as.
inline constexpr const char* kCurrentUserDefaultName = "__defaultOwner__";

struct ZoneID {
  std::string name;
  std::string owner = kCurrentUserDefaultName;
  auto operator<=>(const ZoneID&) const = default;
};

struct RecordID {
  std::string name;
  ZoneID zone;
  auto operator<=>(const RecordID&) const = default;
};

// An instant as seconds since 1970-01-01 00:00:00 UTC.
struct Date {
  double since1970 = 0;
  auto operator<=>(const Date&) const = default;
  // 0001-01-01 00:00:00 UTC, the earliest date any reader expects.
  static Date distantPast() { return Date{-62135596800.0}; }
};

// A file's bytes as a record value: a local file, its size and SHA-256
// (64 lower-case hexadecimal digits).
struct Asset {
  std::filesystem::path fileURL;
  std::int64_t size = 0;
  std::string sha256;
};

struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

using StringList = std::vector<std::string>;
using Value = std::variant<std::string, std::int64_t, double, Date, Bytes, Asset, StringList>;

class Record {
 public:
  Record(std::string recordType, RecordID recordID)
      : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}

  const std::string& recordType() const { return recordType_; }
  const RecordID& recordID() const { return recordID_; }

  // The value under key, or nullptr.
  const Value* get(const std::string& key) const;
  // Sets a value and marks the key changed.
  void set(const std::string& key, Value value);
  // Removes a value (marked changed, so a save clears it on the server).
  void remove(const std::string& key);
  // Every key with a value, ascending.
  std::vector<std::string> allKeys() const;
  // Keys set or removed since the record was made or read, ascending.
  std::vector<std::string> changedKeys() const;
  const std::map<std::string, Value>& values() const { return values_; }
  // Forgets which keys changed (a record as the server sent it).
  void clearChangedKeys() { changed_.clear(); }

  // System fields, kept by the server.
  std::optional<std::string> recordChangeTag;
  std::optional<Date> creationDate;
  std::optional<Date> modificationDate;

 private:
  std::string recordType_;
  RecordID recordID_;
  std::map<std::string, Value> values_;
  std::set<std::string> changed_;
};

// An opaque position in the account's change log.
struct ChangeToken {
  std::string opaque;
  bool operator==(const ChangeToken&) const = default;
};

enum class DatabaseScope { privateScope = 2, sharedScope = 3 };

enum class AccountStatus { couldNotDetermine = 0, available = 1, noAccount = 3, temporarilyUnavailable = 4 };

enum class ErrorCode {
  internalError = 1,
  partialFailure = 2,
  networkUnavailable = 3,
  networkFailure = 4,
  serviceUnavailable = 6,
  requestRateLimited = 7,
  permissionFailure = 10,
  unknownItem = 11,
  serverRecordChanged = 14,
  serverRejectedRequest = 15,
  operationCancelled = 20,
  changeTokenExpired = 21,
  batchRequestFailed = 22,
  zoneBusy = 23,
  quotaExceeded = 25,
  zoneNotFound = 26,
  limitExceeded = 27,
  userDeletedZone = 28,
};

// The description of a code, as errors carry it.
const char* describe(ErrorCode code);

struct CloudError {
  ErrorCode code = ErrorCode::internalError;
  std::string localizedDescription;
  // The server's own message (and detail) as text, unchanged.
  std::string userInfo;
  // Per-item errors of a partial failure, keyed by the item's record name (or
  // zone name).
  std::vector<std::pair<std::string, CloudError>> partialErrorsByItemID;
  std::optional<double> retryAfterSeconds;
  // The record the server holds, for serverRecordChanged.
  std::shared_ptr<Record> serverRecord;

  static CloudError make(ErrorCode code, std::string serverMessage = {});

  // Declared here and defaulted below, once the type is complete: a member
  // holding pairs of this very type otherwise makes clang ask whether the
  // pair is default-constructible while the type is still incomplete.
  CloudError();
  CloudError(const CloudError&);
  CloudError(CloudError&&) noexcept;
  CloudError& operator=(const CloudError&);
  CloudError& operator=(CloudError&&) noexcept;
  ~CloudError();
};

inline CloudError::CloudError() = default;
inline CloudError::CloudError(const CloudError&) = default;
inline CloudError::CloudError(CloudError&&) noexcept = default;
inline CloudError& CloudError::operator=(const CloudError&) = default;
inline CloudError& CloudError::operator=(CloudError&&) noexcept = default;
inline CloudError::~CloudError() = default;

enum class ZoneDeletionReason { deleted, purged, encryptedDataReset };

}  // namespace cloud

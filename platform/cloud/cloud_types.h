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

// Whether change tag `tag` of a record was written before `than` of the same
// record. The server writes a record's tag as the position of its save in the
// account's change log (hexadecimal), and positions only grow: of two copies
// of one record, the one with the lower tag is the older. Tags that are no
// such position order nothing (false).
bool changeTagPrecedes(const std::string& tag, const std::string& than);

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
  // The server answered but has no room (its disk), memory or connection
  // slot for the request now: nothing was stored, and it is asked again.
  serverOutOfResources = 36,
  // The server ended the statement before it finished (its statement
  // time-out, or an administrator cancelled it): nothing was stored, and it
  // is asked again.
  serverEndedStatement = 37,
  // An asset's bytes on the server are not those it declares (more of them,
  // or another hash): this client's check, which answers the same until the
  // record is saved again.
  assetBytesRefused = 38,
};

// The description of a code, as errors carry it.
const char* describe(ErrorCode code);

// Whether a passing condition caused the error: the change stays pending and
// is tried again later.
bool isTransient(ErrorCode code);

struct CloudItemError;

struct CloudError {
  ErrorCode code = ErrorCode::internalError;
  std::string localizedDescription;
  // The server's own message (and detail) as text, unchanged.
  std::string userInfo;
  // Per-item errors of a partial failure, keyed by the item's record name (or
  // zone name). (A vector of a type completed below: a vector of pairs would
  // need CloudError complete inside its own definition.)
  std::vector<CloudItemError> partialErrorsByItemID;
  std::optional<double> retryAfterSeconds;
  // The record the server holds, for serverRecordChanged.
  std::shared_ptr<Record> serverRecord;

  static CloudError make(ErrorCode code, std::string serverMessage = {});
  // The description, and what the server said when it said something (its
  // message cut to 300 bytes), for a line the user reads.
  std::string explained() const;
};

// One item's error of a partial failure: first the item's name, second its error.
struct CloudItemError {
  std::string first;
  CloudError second;
  CloudItemError(std::string name, CloudError error) : first(std::move(name)), second(std::move(error)) {}
};

enum class ZoneDeletionReason { deleted, purged, encryptedDataReset };

// A number another device or the server sent, as a whole number of the range
// asked (both ends included); none when it is no whole number (NaN, infinite,
// a fraction) or lies outside. Sizes and counts of bytes are read through
// these, never by a bare cast.
std::optional<std::int64_t> wholeNumber(double value, std::int64_t least, std::int64_t most);
std::optional<std::int64_t> wholeNumber(std::int64_t value, std::int64_t least, std::int64_t most);
// The largest byte count a peer may declare: 2^53, which a double still holds
// exactly (the server keeps the same bound).
inline constexpr std::int64_t kMaxDeclaredBytes = std::int64_t{1} << 53;

}  // namespace cloud

// What the sync engine needs from the application side and what it tells it:
// the three collaborator interfaces (record source, downstream, state store),
// the callbacks, and the small values that cross those borders. Collaborators
// are held weakly by the engine and are called from any thread, from two at
// once, never under the engine's lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/cloud/cloud_types.h"

namespace vsync {

// What the engine is doing, as reported to the application.
struct SyncActivity {
  enum class Kind { sending, idle, failed, stopped, unavailable, waitingForAccount, fetching };
  // What keeps the account from syncing (waitingForAccount, failed): no
  // password in the key store, a password the server refused, a role with
  // no account, a server that does not answer, one that stopped answering
  // while the engine ran, or one that answers but stores nothing now (its
  // disk full, say: message holds what it said, and the saves wait for it).
  enum class Problem { none, noPassword, passwordRefused, noAccount, serverUnreachable, connectionLost, serverRefused };
  Kind kind = Kind::stopped;
  long long count = 0;                        // sending: pending record-zone changes
  std::optional<cloud::Date> lastSyncDate;    // idle; failed: the last sync before the problem
  std::string message;                        // failed; waitingForAccount when the server refused
  Problem problem = Problem::none;

  static SyncActivity sending(long long n) { return {Kind::sending, n, std::nullopt, {}}; }
  static SyncActivity idle(std::optional<cloud::Date> d) { return {Kind::idle, 0, d, {}}; }
  static SyncActivity failed(std::string text) { return {Kind::failed, 0, std::nullopt, std::move(text)}; }
  static SyncActivity failed(std::string text, Problem problem, std::optional<cloud::Date> last) {
    return {Kind::failed, 0, last, std::move(text), problem};
  }
  static SyncActivity stopped() { return {Kind::stopped, 0, std::nullopt, {}}; }
  static SyncActivity unavailable() { return {Kind::unavailable, 0, std::nullopt, {}}; }
  static SyncActivity waitingForAccount(Problem problem = Problem::none) {
    return {Kind::waitingForAccount, 0, std::nullopt, {}, problem};
  }
  static SyncActivity fetching() { return {Kind::fetching, 0, std::nullopt, {}}; }

  // Same case and problem, and for sending equal counts, for idle equal
  // dates (or both absent), for failed equal texts.
  bool operator==(const SyncActivity& o) const;
};

enum class SyncRecordPopulation { ready, payloadMissing, nothingToSend };

// A save the server refused: it holds a newer version, or no longer the record.
struct SyncSaveConflict {
  struct ServerRecordChanged {
    std::shared_ptr<const cloud::Record> serverRecord;
  };
  struct RecordDeletedOnServer {
    cloud::RecordID recordID;
  };
  std::variant<ServerRecordChanged, RecordDeletedOnServer> value;
};

enum class SyncConflictResolution { retry, drop };

// A record's system fields (id, type, change tag, times) as bytes and back:
// our own versioned encoding; field values are never in it.
struct SyncSystemFields {
  static std::string archive(const cloud::Record& record);
  // None for bytes that are not such an archive.
  static std::optional<cloud::Record> unarchive(const std::string& bytes);
};

class SyncRecordSource {
 public:
  virtual ~SyncRecordSource() = default;
  // The record type to build for a pending save; none drops the save.
  virtual std::optional<std::string> recordType(const cloud::RecordID& id) = 0;
  // Fills the record's values.
  virtual SyncRecordPopulation populate(cloud::Record& record) = 0;
};

class SyncDownstreamApplying {
 public:
  virtual ~SyncDownstreamApplying() = default;
  virtual void applyFetchedRecords(const std::vector<cloud::Record>& records, cloud::DatabaseScope scope) = 0;
  virtual void applyFetchedDeletions(const std::vector<cloud::RecordID>& ids, cloud::DatabaseScope scope) = 0;
  virtual void zoneDeleted(const cloud::ZoneID& zone, cloud::ZoneDeletionReason reason,
                           cloud::DatabaseScope scope) = 0;
  // Default: a server version goes to applyFetchedRecords as a list of one,
  // and either conflict is retried.
  virtual SyncConflictResolution resolveConflict(const SyncSaveConflict& conflict, cloud::DatabaseScope scope);
  virtual void fetchFinished(cloud::DatabaseScope scope) = 0;
};

class SyncStateStore {
 public:
  virtual ~SyncStateStore() = default;
  virtual std::optional<std::string> loadState(const std::string& key) = 0;
  // Absent bytes erase the key.
  virtual void saveState(const std::optional<std::string>& bytes, const std::string& key) = 0;
  virtual void setChangeTag(const std::optional<std::string>& tag, const cloud::RecordID& id) = 0;
  virtual std::optional<cloud::Record> lastKnownRecord(const cloud::RecordID& id) = 0;
  // Default: the record's change tag through setChangeTag.
  virtual void recordWasSaved(const cloud::Record& record);
  // Default: no tag for the record through setChangeTag.
  virtual void forgetRecord(const cloud::RecordID& id);
};

// The collaborators and the callbacks of an engine, set by the application.
struct SyncEngineHooks {
  std::weak_ptr<SyncRecordSource> source;
  std::weak_ptr<SyncDownstreamApplying> downstream;
  std::weak_ptr<SyncStateStore> stateStore;
  std::function<void(const SyncActivity&)> onActivityChanged;
  std::function<void(const cloud::Record&)> onSaved;
  std::function<void(const cloud::RecordID&, const cloud::CloudError&)> onSaveFailed;
  // A save the server refused for now (no room, busy): it stays pending and
  // is sent again after a back-off; the error says what the server said.
  std::function<void(const cloud::RecordID&, const cloud::CloudError&)> onSaveWaiting;
  std::function<void(const cloud::RecordID&)> onDeleted;
  std::function<void(const cloud::RecordID&, const cloud::CloudError&)> onDeleteFailed;
  std::function<void(const cloud::RecordID&)> onPayloadMissing;
  std::function<void(const cloud::RecordID&, const std::vector<std::string>&)> onFieldsStripped;
  std::function<void()> onAccountSignedOut;
  std::function<void(const cloud::RecordID&)> onQuotaExceeded;
};

}  // namespace vsync

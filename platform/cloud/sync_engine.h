// The sync engine of the cloud database: a state of pending changes (record
// saves and deletions by record id, zone saves and deletions), the zones with
// server changes not fetched yet and the change tokens, handed out as opaque
// bytes at every change and taken back at creation; sends that pull records
// one by one from the delegate in batches within the server's limits; fetches
// of the database's and the zones' changes; and events that report all of it.
//
// Every event and delegate call runs on the engine's own worker thread (with
// one database connection of its own), never on the caller's. With automatic
// sync a send follows soon after changes are added, and every push on the
// account's channel (a connection of its own) fetches. A save or deletion that
// fails for a passing reason (no network, the service or zone busy, a rate
// limit, a server without room) stays pending and is sent again after a
// bounded back-off, or as soon as the listener is in place again after a
// drop (the server answers once more); other outcomes are reported and left
// to the delegate, which removes or keeps the change. Delays read the main
// queue's clock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cloud/cloud_client.h"
#include "platform/cloud/cloud_types.h"

namespace cloud {

struct PendingRecordZoneChange {
  enum class Kind { saveRecord, deleteRecord };
  Kind kind = Kind::saveRecord;
  RecordID recordID;
  static PendingRecordZoneChange save(RecordID id) { return {Kind::saveRecord, std::move(id)}; }
  static PendingRecordZoneChange remove(RecordID id) { return {Kind::deleteRecord, std::move(id)}; }
  bool operator==(const PendingRecordZoneChange&) const = default;
};

struct PendingDatabaseChange {
  enum class Kind { saveZone, deleteZone };
  Kind kind = Kind::saveZone;
  ZoneID zoneID;
  static PendingDatabaseChange save(ZoneID id) { return {Kind::saveZone, std::move(id)}; }
  static PendingDatabaseChange remove(ZoneID id) { return {Kind::deleteZone, std::move(id)}; }
  bool operator==(const PendingDatabaseChange&) const = default;
};

class SyncEngine;

// The engine's state. Safe from any thread; every change is reported to the
// engine, which hands out a new serialization.
class SyncEngineState {
 public:
  struct Serialization {
    std::string data;
    bool operator==(const Serialization&) const = default;
  };

  std::vector<PendingRecordZoneChange> pendingRecordZoneChanges() const;
  std::vector<PendingDatabaseChange> pendingDatabaseChanges() const;
  std::vector<ZoneID> zoneIDsWithUnfetchedServerChanges() const;

  // Adds changes in order; a change already pending keeps its place (and
  // counts as added again, so a send in flight does not clear it).
  void addPendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes);
  void removePendingRecordZoneChanges(const std::vector<PendingRecordZoneChange>& changes);
  void addPendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes);
  void removePendingDatabaseChanges(const std::vector<PendingDatabaseChange>& changes);

  // The serialization that a state read back from stored bytes hands out:
  // an engine made with stored starts from that state (an empty one when the
  // bytes do not read as a state). Reading its own serialization gives it back.
  static Serialization normalized(const Serialization& stored);

  struct Data;

 private:
  friend class SyncEngine;
  explicit SyncEngineState(std::function<void()> changed);
  mutable std::mutex mu_;
  std::unique_ptr<Data> data_;
  std::function<void()> changed_;
};

// Which zones a fetch covers.
struct FetchScope {
  enum class Kind { all, allExcluding, zoneIDs };
  Kind kind = Kind::all;
  std::vector<ZoneID> zones;
  static FetchScope all() { return {}; }
  static FetchScope allExcluding(std::vector<ZoneID> z) { return {Kind::allExcluding, std::move(z)}; }
  static FetchScope zoneIDs(std::vector<ZoneID> z) { return {Kind::zoneIDs, std::move(z)}; }
  bool contains(const ZoneID& zone) const;
  bool operator==(const FetchScope&) const = default;
};

struct FetchChangesOptions {
  FetchScope scope;
};

// Which pending changes a send covers.
struct SendScope {
  enum class Kind { all, zoneIDs, allExcluding, recordIDs };
  Kind kind = Kind::all;
  std::vector<ZoneID> zones;
  std::vector<RecordID> recordIDs;
  // Set by whoever sorted recordIDs: contains() then searches them in
  // logarithmic time.
  bool recordIDsSorted = false;
  bool contains(const PendingRecordZoneChange& change) const;
};

struct SendChangesOptions {
  SendScope scope;
};

struct SendChangesContext {
  enum class Reason { scheduled, explicitSend };
  Reason reason = Reason::scheduled;
  SendChangesOptions options;
};

struct FetchChangesContext {
  FetchChangesOptions options;
};

// Records to save and ids to delete, built from pending changes.
struct RecordZoneChangeBatch {
  std::vector<Record> recordsToSave;
  std::vector<RecordID> recordIDsToDelete;

  // Takes the changes in order while the batch keeps within the limits (one
  // record always goes, whatever its size); the provider answers the record of
  // each save, or none to leave it out. None when nothing went in.
  using RecordProvider = std::function<std::optional<Record>(const RecordID&)>;
  static std::optional<RecordZoneChangeBatch> make(const std::vector<PendingRecordZoneChange>& changes,
                                                   const RecordProvider& provider);

  static constexpr std::size_t kMaxItems = 400;
  static constexpr std::size_t kMaxBytes = 4u << 20;
};

// The account change an engine saw, against the identity in its state.
enum class AccountChangeType { signIn, signOut, switchAccounts };

struct SyncEvent {
  enum class Kind {
    stateUpdate,
    accountChange,
    fetchedDatabaseChanges,
    fetchedRecordZoneChanges,
    sentDatabaseChanges,
    sentRecordZoneChanges,
    willFetchChanges,
    willFetchRecordZoneChanges,
    didFetchRecordZoneChanges,
    didFetchChanges,
    willSendChanges,
    didSendChanges,
  };
  struct ZoneDeletion {
    ZoneID zoneID;
    ZoneDeletionReason reason;
  };
  struct FailedRecordSave {
    Record record;
    CloudError error;
  };
  struct FailedZoneSave {
    ZoneID zoneID;
    CloudError error;
  };

  Kind kind = Kind::stateUpdate;
  // stateUpdate
  SyncEngineState::Serialization stateSerialization;
  // accountChange
  AccountChangeType changeType = AccountChangeType::signIn;
  // fetchedDatabaseChanges
  std::vector<ZoneID> zoneModifications;
  std::vector<ZoneDeletion> zoneDeletions;
  // fetchedRecordZoneChanges
  std::vector<Record> modifications;
  std::vector<RecordID> deletions;
  // sentDatabaseChanges
  std::vector<ZoneID> savedZones;
  std::vector<FailedZoneSave> failedZoneSaves;
  std::vector<ZoneID> deletedZoneIDs;
  // sentRecordZoneChanges
  std::vector<Record> savedRecords;
  std::vector<RecordID> deletedRecordIDs;
  std::vector<FailedRecordSave> failedRecordSaves;
  std::map<RecordID, CloudError> failedRecordDeletes;
  // will/didFetchRecordZoneChanges; error also of didFetchChanges and
  // didSendChanges: what kept them from reaching their end (none when they did)
  std::optional<ZoneID> zoneID;
  std::optional<CloudError> error;
  // didSendChanges, didFetchChanges: the server was asked something (a send
  // with nothing to send asks nothing)
  bool contactedServer = false;

  // The kind's name, and for a few kinds their counts.
  std::string description() const;
};

class SyncEngineDelegate {
 public:
  virtual ~SyncEngineDelegate() = default;
  virtual void handleEvent(const SyncEvent& event, SyncEngine& engine) = 0;
  virtual std::optional<RecordZoneChangeBatch> nextRecordZoneChangeBatch(const SendChangesContext& context,
                                                                         SyncEngine& engine) = 0;
  // Default: the options unchanged.
  virtual FetchChangesOptions nextFetchChangesOptions(const FetchChangesContext& context, SyncEngine& engine);
};

struct SyncEngineConfiguration {
  ClientSettings settings;
  std::string password;
  DatabaseScope scope = DatabaseScope::privateScope;
  std::optional<SyncEngineState::Serialization> stateSerialization;
  std::weak_ptr<SyncEngineDelegate> delegate;
  bool automaticallySync = true;
};

class SyncEngine : public std::enable_shared_from_this<SyncEngine> {
 public:
  // Starts the worker: with automatic sync it checks the account, fetches and
  // sends what is pending, and listens for pushes.
  static std::shared_ptr<SyncEngine> make(SyncEngineConfiguration configuration);
  // Ends the worker after the job it runs; later events are not delivered.
  ~SyncEngine();
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  SyncEngineState& state() { return *state_; }
  DatabaseScope databaseScope() const { return configuration_.scope; }

  // Sends what the scope covers and waits for it (from the worker itself it
  // runs at once); the error that stopped the send, if any.
  std::optional<CloudError> sendChanges(SendChangesOptions options = {});
  std::optional<CloudError> fetchChanges(FetchChangesOptions options = {});

  // Delays of the automatic send after a change and of the retries.
  static constexpr double kAutomaticSendDelay = 1.0;
  static constexpr double kFirstRetryDelay = 1.0;
  static constexpr double kMaxRetryDelay = 60.0;
  // The current back-off of failed-for-now changes (0: none waiting).
  double retryDelay() const;

  struct Impl;

 private:
  explicit SyncEngine(SyncEngineConfiguration configuration);
  SyncEngineConfiguration configuration_;
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<SyncEngineState> state_;
};

}  // namespace cloud

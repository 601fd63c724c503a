// The document sync engine: one cloud sync engine per database of the
// configured cloud (the private one, the shared one when asked), fed with
// record ids to save or delete; builds each record only when a batch is sent,
// resolves conflicts on the server's change tags, fetches other devices'
// changes with tokens of its own, pauses while the account's storage is full,
// strips fields the server's schema refuses and resets on an account change.
//
// Background work runs on the utility global queue; every delay is a delayed
// post on the main queue's clock, so tests move time without sleeping. Work
// started for a run holds the engine weakly and ends when the run generation
// moves on. Collaborators and callbacks are called from those threads, never
// under the engine's lock.
//
// Sends: queueSaves / queueDeletions put ids into the cloud engine's state (a
// zone is created once per run before its first save); a send kick 0.25 s
// later (coalesced, deferred while a send younger than 120 s is in flight)
// sends. A record is built on a kept conflict base (at most 256, emptied when
// full), else the last known record of its type, else a new one. Outcomes:
// a stale change tag (14) keeps the server's record as the base and asks the
// downstream; a missing record (11) forgets the system fields; a full quota
// (25) pauses sending and holds every save until resumeSending(); a missing
// or deleted zone (26, 28) is queued for creation again by the first save
// that meets it (the others wait for it; the cloud engine makes a zone
// queued mid-send before its next batch); anything else goes to the schema
// field gate, which retries a strippable record without the closed fields,
// else the save fails for good.
//
// Fetches: the cloud engine's own (narrowed to the configured zones), then
// an explicit walk of the changed zones with tokens of its own (the state
// key + ".explicitFetch"), a zone's token saved only after its page went
// downstream. A fetched record older (by its change tag) than the one the
// state store holds, a fetch's copy from before a save reported meanwhile,
// is left out. Requests coalesce; launch retries wake 2, 6 and 15 s after the
// start while a fetch is wanted; the periodic loop fetches one interval after
// the latest explicit fetch began.
//
// The account: a sign-in asks a fetch and a send; a sign-out or another
// account stops the run, erases the state keys, calls onAccountSignedOut and
// reports waitingForAccount. The account is available when the role logs in
// and has an account row; no account without one, without a password or with
// a refused one; none answered when no server does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/cloud_client.h"
#include "platform/cloud/sync_engine.h"
#include "sync/core/schema_field_gate.h"
#include "sync/core/sync_contracts.h"

namespace vsync {

enum class CloudKitEnvironment { development, production };

struct CloudKitEnvironmentInfo {
  // "Development" or "Production".
  static const char* rawValue(CloudKitEnvironment e);
  // The declared environment, or production when none is declared.
  static std::pair<CloudKitEnvironment, std::string> detect(std::optional<CloudKitEnvironment> declared);
  // Declares the process's environment before its first use (later calls do
  // nothing once current() was read).
  static void declare(CloudKitEnvironment e);
  static CloudKitEnvironment current();
  static std::string currentSource();
  static bool isDevelopment() { return current() == CloudKitEnvironment::development; }
  static constexpr const char* developmentSuffix = "~development";
  static std::string scopedKey(const std::string& key);
  static std::string scopedKey(const std::string& key, CloudKitEnvironment environment);
  static std::string decoratedLabel(const std::string& label, bool developerID);
};

// The cloud the application configured: where it is, the account, and the
// container identifier it serves.
struct SyncCloud {
  std::string containerIdentifier;
  cloud::ClientSettings settings;
  // The account's password from the key store; none when it has no item.
  std::optional<std::string> password;
};

struct QuendrixEntitlements {
  // Whether the configured cloud serves the identifier: a server and an
  // account are set and it names exactly this container.
  static bool hasContainer(const SyncCloud& cloud, const std::string& identifier);
};

struct SyncFetchScope {
  bool allZones = true;
  std::set<cloud::ZoneID> only;
  static SyncFetchScope all() { return {}; }
  static SyncFetchScope onlyZones(std::set<cloud::ZoneID> z) { return {false, std::move(z)}; }
};

enum class SyncEntitlementCheck { automatic, assumePresent };

struct QuendrixSyncConfiguration {
  std::string containerIdentifier;
  SyncFetchScope fetchScope;
  std::set<cloud::ZoneID> excludedZoneIDs;
  std::function<bool(const std::string&)> excludesZoneNamed;
  bool usesSharedDatabase = false;
  std::string privateStateKey;
  std::string sharedStateKey;
  bool automaticallySync = true;
  SyncEntitlementCheck entitlementCheck = SyncEntitlementCheck::automatic;
  SchemaFieldGate::Configuration schemaGate;
  std::string logPrefix;
  std::function<void(const std::string&)> log;
  // The configured cloud (the container).
  SyncCloud cloud;
};

class QuendrixSyncEngine : public std::enable_shared_from_this<QuendrixSyncEngine> {
 public:
  struct ExplicitFetchOutcome {
    long long zones = 0, changed = 0, deleted = 0;
    bool operator==(const ExplicitFetchOutcome&) const = default;
  };

  static std::shared_ptr<QuendrixSyncEngine> make(QuendrixSyncConfiguration configuration,
                                                  std::weak_ptr<SyncRecordSource> source,
                                                  std::weak_ptr<SyncDownstreamApplying> downstream,
                                                  std::weak_ptr<SyncStateStore> stateStore);
  ~QuendrixSyncEngine();

  // Callbacks; set before start.
  SyncEngineHooks hooks;

  const QuendrixSyncConfiguration& configuration() const { return configuration_; }
  bool hasContainer() const { return container_.has_value(); }
  SchemaFieldGate& schemaGate() { return *gate_; }

  // Blocking forms of the asynchronous operations: call them off the main
  // thread, or from a test that drives the main queue's clock.
  SyncActivity start();
  void stop();
  bool hasPrivateEngine() const;
  double periodicFetchInterval() const;
  void setPeriodicFetchInterval(double seconds);
  // The account's status; why, when given, takes the error behind a status
  // other than available (a refused login, a server that did not answer).
  cloud::AccountStatus accountStatus(std::optional<cloud::CloudError>* why = nullptr);

  // Sends.
  void scheduleSendKick();
  void sendAllNow();
  SyncActivity settledActivity() const;

  // Pending changes.
  void queueSaves(const std::vector<cloud::RecordID>& ids);
  void queueSave(const cloud::RecordID& id) { queueSaves({id}); }
  void queueDeletions(const std::vector<cloud::RecordID>& ids);
  void queueDeletion(const cloud::RecordID& id) { queueDeletions({id}); }
  void cancelSaves(const std::vector<cloud::RecordID>& ids);
  bool hasPendingSave(const cloud::RecordID& id) const;
  long long pendingChangeCount() const;
  void removeQueuedChanges(const cloud::ZoneID& zone);
  bool isQuotaPaused() const;
  void resumeSending();

  // Fetches.
  void fetchNow();
  void requestFetch();
  bool startFetchRequestIfNeeded();
  std::optional<ExplicitFetchOutcome> fetchAllDatabases();
  cloud::FetchChangesOptions narrowedFetchOptions(const cloud::FetchChangesOptions& options,
                                                  cloud::SyncEngine& engine) const;
  void deliverFetchedChanges(const std::vector<cloud::Record>& records, const std::vector<cloud::RecordID>& deletions,
                             cloud::DatabaseScope scope);

  // What tests read of the run.
  std::shared_ptr<cloud::SyncEngine> privateEngine() const;
  std::shared_ptr<cloud::SyncEngine> sharedEngine() const;
  long long runGeneration() const;
  std::size_t conflictBaseCount() const;
  bool isFetchWanted() const;
  bool isFetchRequestRunning() const;

  // What the state store keeps for the engine, read back and written: the
  // cloud engine's serialization in its wrapper ({"serialization": text};
  // none when the bytes are not such a wrapper), and the explicit fetch's
  // tokens ({"tokens": {zone key: token}}; none of them when the bytes are not
  // such an object of texts).
  static std::optional<cloud::SyncEngineState::Serialization> storedSerialization(const std::string& bytes);
  static std::string storedSerializationBytes(const cloud::SyncEngineState::Serialization& serialization);
  static std::map<std::string, cloud::ChangeToken> storedFetchTokens(const std::string& bytes);
  static std::string storedFetchTokensBytes(const std::map<std::string, cloud::ChangeToken>& tokens);

  static constexpr double kSendKickDelay = 0.25;
  static constexpr double kStaleSendSeconds = 120;
  static constexpr std::size_t kMaxConflictBases = 256;

  struct Delegate;
  struct Run;

 private:
  QuendrixSyncEngine(QuendrixSyncConfiguration configuration, std::weak_ptr<SyncRecordSource> source,
                     std::weak_ptr<SyncDownstreamApplying> downstream, std::weak_ptr<SyncStateStore> stateStore);

  void log(const std::string& message) const;
  void report(const SyncActivity& activity) const;
  std::shared_ptr<cloud::SyncEngine> route(const cloud::ZoneID& zone) const;
  std::vector<std::shared_ptr<cloud::SyncEngine>> engines() const;
  std::string stateKey(cloud::DatabaseScope scope) const;
  std::optional<cloud::SyncEngineState::Serialization> loadEngineState(const std::string& key);
  void runSendKick();
  void queueZoneCreation(const cloud::ZoneID& zone, cloud::SyncEngine& engine);
  // A save the quota refused (its record, or none for a zone's creation).
  void pauseSendingForQuota(const std::optional<cloud::RecordID>& id, cloud::SyncEngine& engine);
  void kick();
  void startPeriodic(long long generation);
  void runLaunchFetchStep(long long generation, int step);
  void runPeriodicCheck(long long generation, double interval, std::shared_ptr<Run> loop, bool first);
  // The run generation it started in: a stop since then silences its log line.
  void runFetchRequest(long long generation);
  void settleFetchFlags(bool succeeded);

  // Batches and conflicts.
  std::optional<cloud::RecordZoneChangeBatch> nextRecordZoneChangeBatch(const cloud::SendChangesContext& context,
                                                                        cloud::SyncEngine& engine);
  std::optional<cloud::Record> recordToSend(const cloud::RecordID& id, cloud::SyncEngine& engine);
  cloud::Record baseRecord(const cloud::RecordID& id, const std::string& type);
  void keepConflictBaseLocked(const cloud::Record& server);
  void resolveServerRecordChanged(const cloud::Record& failed, const cloud::CloudError& error,
                                  cloud::SyncEngine& engine);
  void resolveRecordDeleted(const cloud::RecordID& id, cloud::SyncEngine& engine);

  // Fetches.
  std::set<cloud::ZoneID> zonesExcludedFromFetch(cloud::SyncEngine& engine) const;
  bool isFetchableZone(const cloud::ZoneID& zone, bool inPrivate, const std::set<cloud::ZoneID>& excluded) const;
  std::optional<ExplicitFetchOutcome> explicitFetch(cloud::SyncEngine& engine, long long generation);
  std::optional<ExplicitFetchOutcome> explicitFetchBody(cloud::SyncEngine& engine, long long generation);
  std::optional<ExplicitFetchOutcome> fetchZoneChanges(const std::vector<cloud::ZoneID>& zones,
                                                       cloud::CloudClient& database,
                                                       std::map<std::string, cloud::ChangeToken> tokens,
                                                       const std::string& tokenKey, cloud::CloudError& error,
                                                       bool& withheld, long long generation);
  std::map<std::string, cloud::ChangeToken> loadExplicitFetchTokens(const std::string& key);
  void saveExplicitFetchTokens(const std::map<std::string, cloud::ChangeToken>& tokens, const std::string& key);

  // Events.
  void handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine);
  void handleSentRecordZoneChanges(const cloud::SyncEvent& event, cloud::SyncEngine& engine);
  void handleFailedSave(const cloud::SyncEvent::FailedRecordSave& failed, cloud::SyncEngine& engine);
  void handleFailedDeletion(const cloud::RecordID& id, const cloud::CloudError& error, cloud::SyncEngine& engine);
  void saveEngineState(const cloud::SyncEngineState::Serialization& serialization, const std::string& key);
  void handleAccountChange(cloud::AccountChangeType type);

  const QuendrixSyncConfiguration configuration_;
  std::optional<SyncCloud> container_;
  std::unique_ptr<SchemaFieldGate> gate_;
  std::weak_ptr<SyncRecordSource> source_;
  std::weak_ptr<SyncDownstreamApplying> downstream_;
  std::weak_ptr<SyncStateStore> stateStore_;
  std::shared_ptr<Delegate> delegate_;

  mutable std::mutex lock_;
  std::mutex startLock_;
  // Orders a save's report after or before a fetch's delivery, never inside
  // it; taken before lock_, never under it.
  std::mutex deliveryLock_;
  std::shared_ptr<cloud::SyncEngine> privateEngine_, sharedEngine_;
  std::shared_ptr<cloud::CloudClient> privateDatabase_, sharedDatabase_;
  std::map<cloud::RecordID, cloud::Record> conflictBases_;
  std::set<cloud::ZoneID> zoneCreationsQueued_;
  bool quotaPaused_ = false;
  std::set<cloud::RecordID> quotaHeld_;
  bool sendKickScheduled_ = false;
  std::map<const cloud::SyncEngine*, double> sendsInFlight_;
  std::set<const cloud::SyncEngine*> sendKicksDeferred_;
  std::optional<cloud::Date> lastSyncDate_;
  // The server stopped answering a send or a fetch of this run: its error,
  // until a send or fetch reaches it again.
  std::optional<std::string> connectionProblem_;
  // The server answered a send of this run that it stores nothing now (its
  // disk full, say): what it said, until a send goes through.
  std::optional<std::string> serverRefusal_;
  // Notes what a send (sending) or fetch met (none: it reached the server and
  // its end); answers whether it was the connection's failure. Caller holds
  // lock_.
  bool noteServerReached(const std::optional<cloud::CloudError>& error, bool sending = false);
  // Reports a failed send or fetch: a lost connection as such.
  void reportFailure(const cloud::CloudError& error);
  bool fetchWanted_ = false;
  bool fetchRequestRunning_ = false;
  bool fetchRerunAfterCurrent_ = false;
  long long runGeneration_ = 0;
  double periodicFetchInterval_ = 0;
  std::shared_ptr<Run> periodicTask_;
  long long explicitFetchesInFlight_ = 0;
  std::optional<double> lastExplicitFetchBegan_;
  // Explicit fetches run one after another, in the order they began.
  std::uint64_t explicitFetchNext_ = 0, explicitFetchServing_ = 0;
  std::condition_variable explicitFetchTurn_;
};

}  // namespace vsync

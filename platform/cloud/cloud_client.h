// The client of the cloud database (PostgreSQL through libpq): account
// status, zones, record saves and deletions with assets, record fetches, and
// the change feeds of the database and of zones. Every operation runs on the
// client's own thread, one at a time, and reports through its callbacks from
// that thread; the handle an operation answers cancels it.
//
// The account's password is held in memory only, handed to libpq as a
// keyword-array parameter; it never reaches a setting, a log or a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/cloud/cloud_types.h"

namespace cloud {

struct ClientSettings {
  // A Unix socket folder (an absolute path) or a host name.
  std::string host;
  std::string port = "5432";
  std::string database = "postgres";
  // The account's role.
  std::string account;
  // libpq's sslmode; a host that is neither a socket folder nor loopback
  // always gets "verify-full".
  std::string sslmode = "prefer";
  int connectTimeoutSeconds = 10;
  // A statement whose server sends nothing for this long (a stalled link, a
  // server that stopped without closing) ends with networkFailure and its
  // connection closed; 0 waits for ever. Above the accounts' statement and
  // idle time-outs (60 s), which end any statement the server runs itself.
  int answerTimeoutSeconds = 90;
  // How long a statement waits for a lock another session holds (the
  // account's lock that every save takes, which a save holds while its
  // chunks go up): past it the statement ends with zoneBusy and the save is
  // tried again later, so a session that stopped while holding it (its
  // server process stopped, its link stalled) keeps no other save waiting
  // for the statement time-out. 0: the server's setting.
  int lockTimeoutSeconds = 5;
  // A listening connection (the push listener's, Handoff's) that heard
  // nothing from its server for this long is asked a cheap question under
  // the answer time-out, so a link that stopped passing bytes without closing
  // is found, closed and made again; 0 never asks.
  int listenProbeSeconds = 30;
  // Where fetched assets are written (created when missing); each fetched
  // asset is a fresh file there that belongs to the caller, checked against
  // its SHA-256 before it is handed out.
  std::filesystem::path assetFolder;
  // Records of one zone-changes page.
  int pageSize = 1000;
};

// The one reading of the server's conditions: the error a statement the
// server ended with SQLSTATE `state` (its message as said) stands for;
// connectionLost when the connection went with it (a dropped connection,
// whatever the server said as it went).
CloudError errorOfServerState(const std::string& state, const std::string& message, bool connectionLost = false);

// The sslmode a connection to host uses: the asked one for a Unix socket
// folder or a loopback name, else "verify-full".
std::string effectiveSslMode(const std::string& host, const std::string& asked);

class Operation {
 public:
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};
using OperationHandle = std::shared_ptr<Operation>;

using Done = std::function<void(std::optional<CloudError>)>;

struct ModifyRecordsCallbacks {
  // Per saved record: the record as the server now holds it, or its error.
  std::function<void(const RecordID&, const Record*, const CloudError*)> perRecordSave;
  std::function<void(const RecordID&, const CloudError*)> perRecordDelete;
  // Once at the end: no error, or partialFailure with the per-item errors, or
  // the error that stopped the operation.
  Done done;
};

// The records of one fetch are read in one snapshot of the server (one
// transaction at REPEATABLE READ): what one save wrote to several records
// comes whole or not at all. (A record whose read fails ends the snapshot;
// those after it are read in a new one.)
struct FetchRecordsCallbacks {
  // Progress of one record, 0 to 1 (assets are fetched chunk by chunk).
  std::function<void(const RecordID&, double)> perRecordProgress;
  // Called as each record is read, before the next one is (within the
  // snapshot).
  std::function<void(const RecordID&, const Record*, const CloudError*)> perRecordResult;
  // Asked before the bytes of an asset under key are fetched: the most they
  // may hold, or none for the size the asset declares itself. The fetch of
  // one that holds more stops at the chunk that goes past the bound, and one
  // bounded below zero is not fetched; either record fails with
  // limitExceeded, its file gone. None: every asset bounded by its own size.
  std::function<std::optional<std::int64_t>(const RecordID&, const std::string& key)> assetByteBound;
  Done done;
};

struct DatabaseChangesCallbacks {
  std::function<void(const ZoneID&)> recordZoneWithIDChanged;
  std::function<void(const ZoneID&, ZoneDeletionReason)> recordZoneWithIDWasDeleted;
  // The token to ask with next time, and whether more changes wait.
  std::function<void(const ChangeToken&, bool moreComing, std::optional<CloudError>)> done;
};

struct ZoneChangesCallbacks {
  std::function<void(const Record&)> recordWasChanged;
  std::function<void(const RecordID&)> recordWithIDWasDeleted;
  // Per zone, after its page: the zone's next token and whether more waits,
  // or the zone's error.
  std::function<void(const ZoneID&, const std::optional<ChangeToken>&, bool moreComing, const CloudError*)>
      zoneFetchCompleted;
  Done done;
};

class CloudClient {
 public:
  CloudClient(ClientSettings settings, std::string password,
              DatabaseScope scope = DatabaseScope::privateScope);
  // Cancels what is queued and waits for the running operation.
  ~CloudClient();
  CloudClient(const CloudClient&) = delete;
  CloudClient& operator=(const CloudClient&) = delete;

  DatabaseScope scope() const;
  const ClientSettings& settings() const;
  // The server's clock less this computer's, measured when the client last
  // connected (the server stamps records with its own clock); none before
  // it first connected. Any thread.
  std::optional<double> serverClockOffset() const;

  OperationHandle accountStatus(std::function<void(AccountStatus, std::optional<CloudError>)> done);
  // The same status with the signed-in account's identity: its role and the
  // server's id of that role, so a role made again is another account ("" when
  // not available).
  OperationHandle accountIdentity(
      std::function<void(AccountStatus, std::string identity, std::optional<CloudError>)> done);
  OperationHandle modifyRecordZones(std::vector<ZoneID> save, std::vector<ZoneID> remove,
                                    std::function<void(std::vector<ZoneID> saved, std::vector<ZoneID> deleted,
                                                       std::optional<CloudError>)> done);
  // Saves (the changed keys of each record, on the base its change tag names)
  // and deletes. Each record is stored in one transaction with its assets (in
  // 1 MiB chunks), so it is either whole on the server or absent.
  OperationHandle modifyRecords(std::vector<Record> save, std::vector<RecordID> remove,
                                ModifyRecordsCallbacks callbacks);
  // desiredKeys absent: every key; present and empty: existence only.
  OperationHandle fetchRecords(std::vector<RecordID> ids, std::optional<std::vector<std::string>> desiredKeys,
                               FetchRecordsCallbacks callbacks);
  OperationHandle fetchDatabaseChanges(std::optional<ChangeToken> since, DatabaseChangesCallbacks callbacks);
  OperationHandle fetchRecordZoneChanges(std::vector<ZoneID> zones,
                                         std::map<ZoneID, std::optional<ChangeToken>> tokens,
                                         ZoneChangesCallbacks callbacks);

  // Blocks until every operation queued so far has finished (not from a
  // callback).
  void waitIdle();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Listens on the account's notification channel on a connection of its own
// and calls onPush once per wake-up (any number of commits), from its thread.
// Reconnects after a dropped connection, and after one that stopped
// answering (a quiet connection is asked a cheap question every
// listenProbeSeconds, under the answer time-out). A commit made while no LISTEN is in
// place (before the first, or between a drop and the next) wakes nobody, so
// onListening is called, from the same thread, each time a LISTEN is in place
// and before any push it hears: the owner fetches there what it may have
// missed.
class PushListener {
 public:
  PushListener(ClientSettings settings, std::string password, std::function<void()> onPush,
               std::function<void()> onListening = {});
  // Stops listening and joins the thread; destroyed from its own callback,
  // it lets the thread end on its own instead.
  ~PushListener();
  PushListener(const PushListener&) = delete;
  PushListener& operator=(const PushListener&) = delete;
  // True once the first LISTEN is in place.
  bool waitListening(int timeoutMs);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A record value in the form the server stores it under its key (one JSON
// object, as a fetched row's fields hold them), and back as fetches read it:
// an asset without its file, none for a value that does not read.
nlohmann::json encodeStoredValue(const Value& value);
std::optional<Value> decodeStoredValue(const nlohmann::json& stored);

}  // namespace cloud

// The document synchroniser of one application key: one folder of synced
// documents, its document store and its sync engine kept in step. Saved and
// changed files are noted, hashed, tagged with their document id, copied to
// the outbox and sent as a content record and then a metadata record; files
// moved in the folder keep their document; a file that disappears becomes a
// cloud-only placeholder; a run that ended early is picked up at the next
// start. What other computers of the account change arrives through the
// engine's downstream: new documents, newer versions installed over unchanged
// files (or kept beside as conflict copies), renames and deletions.
//
// Threads: every change of rows, files and queued sends runs on the serial
// queue `work`; changes and events are delivered in order on the serial queue
// `callbacks`. The engine calls the record source and the callbacks on its own
// threads; they touch only the in-memory tables under stateLock or hop to
// `work`. The synchronous operations post to `work` and wait; called from
// `work` itself they stop the program with a message naming the call.
//
// The road up: noteLocalChange (or the scan) refreshes the row, hashing only
// when size or time moved (0.5 ms tolerance), tags the file and sets the two
// pending bits; the content is copied to the outbox (size and time compared
// before and after: a copy a writer tore is dropped and the row queued again,
// at most three times in a row) and staged; the content save clears its bit
// and stages the metadata record, whose save clears the rest. The staging
// tables live in memory: a start re-stages every pending row, and a pull of a
// record no longer staged re-stages its row. The scan walks the folder
// physically (no symbolic link followed, hidden names skipped); a folder that
// cannot be read stops it before any row changes. Deletions from outside are
// the scan's: a synced document becomes a cloud-only placeholder.
//
// The way down: the downstream (on the engine's threads) takes the private
// scope only, copies thumbnails into the incoming folder, writes received
// deletions at once into the durable inbox and hands the rest to `work`; a
// send conflict answers drop and what still has to go up is staged again. A
// fetched record makes a cloud-only row (or adopts an identical or tagged
// file at its place; a place another file holds gives a free name, the
// cloud's path kept as cloudPath), downloaded at once up to
// autoDownloadThreshold; a path whose folder leads out of the synced folder
// through a symbolic link is not used (the document goes to the top level).
// Downloads: one task per document that every caller joins, three at a time
// (one a caller waits for before the background's), the document record
// and its bytes read in one snapshot, the bytes no more than that record
// declares (a size that is no whole number of bytes fetches nothing, nor
// one grown past autoDownloadThreshold for the synchroniser's own download
// of a small new document nobody waits for) and their SHA-256 checked
// against the record's contentHash. Installing runs under the file's
// coordination lock (which the application's saves take too): the local file
// is hashed whatever its size and time say and only one proven unchanged
// since the last sync is replaced, by a copy beside it renamed over it while
// its inode, size and time are still those hashed; a changed one takes the
// conflict road (the later side keeps the name, ties the local one; the
// other becomes "<name> (conflict <device> <date>).<ext>", a new document).
// Deletions from elsewhere apply when their fetch ends: five or more at once,
// with fewer than twice as many enrolled documents, are held until kept or
// applied; a changed file (or one with unsaved edits) stays and is sent again
// as new, an unchanged one goes to the Trash (one the Trash refuses stays,
// out of the sync). A deleted metadata zone: an encrypted-data reset sends
// everything again, any other reason takes the local files out of the sync
// and forgets cloud-only rows. The first fetch after a start reconciles: the
// server is asked, 200 ids a query, which synced documents it no longer
// knows, with the same guard against a mass answer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/cloud/cloud_client.h"
#include "platform/core/serial_queue.h"
#include "sync/core/sync_contracts.h"
#include "sync/core/sync_engine.h"
#include "sync/core/uuid.h"
#include "sync/documents/docs_schema.h"
#include "sync/documents/document_store.h"
#include "sync/synchroniser/document_values.h"
#include "sync/synchroniser/folder_watcher.h"

namespace vsync {

// A stream of notices with an unbounded queue; it ends when the handle goes.
template <class T>
class QuendrixSubscription {
 public:
  struct Channel {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<T> items;
    void yield(const T& item) {
      {
        std::lock_guard lock(mu);
        items.push_back(item);
      }
      cv.notify_all();
    }
  };

  QuendrixSubscription(std::shared_ptr<Channel> channel, std::function<void()> end)
      : channel_(std::move(channel)), end_(std::move(end)) {}
  ~QuendrixSubscription() {
    if (end_) end_();
  }
  QuendrixSubscription(const QuendrixSubscription&) = delete;
  QuendrixSubscription& operator=(const QuendrixSubscription&) = delete;

  // The next notice, waiting at most timeout; none when nothing came.
  std::optional<T> next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(channel_->mu);
    if (!channel_->cv.wait_for(lock, timeout, [&] { return !channel_->items.empty(); })) return std::nullopt;
    T item = std::move(channel_->items.front());
    channel_->items.pop_front();
    return item;
  }
  std::optional<T> tryNext() { return next(std::chrono::milliseconds(0)); }

 private:
  std::shared_ptr<Channel> channel_;
  std::function<void()> end_;
};

// A download that was cancelled (by cancelDownload or while it ran).
class QuendrixDownloadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the download was cancelled"; }
};

// A failure the cloud answered, as an error to throw.
class QuendrixCloudFailure : public std::runtime_error {
 public:
  explicit QuendrixCloudFailure(cloud::CloudError error)
      : std::runtime_error(error.localizedDescription.empty() ? std::string("the cloud failed")
                                                              : error.localizedDescription),
        error_(std::move(error)) {}
  const cloud::CloudError& error() const { return error_; }

 private:
  cloud::CloudError error_;
};

class QuendrixDocumentSync : public SyncRecordSource,
                             public SyncDownstreamApplying,
                             public std::enable_shared_from_this<QuendrixDocumentSync> {
 public:
  using Row = QuendrixDocumentStore::DocumentRow;
  using Pending = QuendrixDocumentStore::Pending;
  using Path = std::filesystem::path;
  // Not given (nullopt), none (an empty inner value) or a document id.
  using CompanionArgument = std::optional<std::optional<UUID>>;

  struct Options {
    std::string appKey;
    QuendrixPlatform platform = QuendrixPlatform::linux_;
    Path storeURL;            // its folder must exist
    Path documentsDirectory;  // the synced folder
    std::optional<std::string> deviceName;  // none: the host name, else "Computer"
    std::string containerIdentifier = QuendrixDocsSchema::defaultContainerIdentifier;
    SyncEntitlementCheck entitlementCheck = SyncEntitlementCheck::automatic;
    SyncCloud cloud;          // where the engine's container is
    std::function<std::string(const Path&)> contentTypeProvider;  // none: the built-in table
    std::function<void(const std::string&)> log;
    // Watch the folder once started (inotify): copies, edits and deletions
    // made outside the application are scanned within seconds.
    bool watchesFolder = false;
  };

  struct ScannedFile {
    Path url;
    std::string relativePath;
    std::int64_t size = 0;
    cloud::Date modifiedAt = cloud::Date::distantPast();
  };

  struct StagedDocument {
    QDDocumentRecord record;
    std::set<std::string> serverKeptFields;
  };

  struct Reference {
    std::optional<std::string> cloudPath;
    std::optional<std::string> bookmark;
  };

  static constexpr double defaultPeriodicFetchInterval = 60;
  static constexpr double stagedUploadFraction = 0.9;
  static constexpr std::int64_t defaultAutoDownloadThreshold = 20000000;
  static constexpr std::size_t reconciliationBatchSize = 200;

  // A document's current cloud version in a private copy of the incoming
  // folder, owned by whoever holds it until discard().
  struct FetchedVersion {
    std::optional<QDDocumentRecord> document;
    Path file;
    std::string hash;  // computed from the copy
    // When the server took these bytes, by its clock, and its clock less
    // this computer's: what orders the version against an edit made here.
    std::optional<cloud::Date> savedAt;
    std::optional<double> serverClockOffset;
    // The change tag of the document record read with these bytes: what
    // orders this version against a record the store heard of meanwhile.
    std::optional<std::string> changeTag;
    void discard() const;
  };

  // What a running download shares with whoever cancels it.
  struct DownloadControl {
    std::mutex mu;
    bool cancelled = false;
    bool reportFailure = false;  // a background caller waits for it
    std::int64_t neededBytes = 0;  // the version's size, once known
    // The synchroniser started it by itself for a small new document, and no
    // caller waits for it: the record it reads may declare no more than
    // unaskedBound (autoDownloadThreshold, set once the row is read).
    bool unasked = false;
    std::optional<std::int64_t> unaskedBound;
    // A newer version was heard of while this one came: it is fetched once
    // this download ended.
    bool fetchAgain = false;
    // The change tag of the document record the download read its version
    // with, and whether that version was refused for the bound of what
    // comes down unasked (no lie of its peer's).
    std::optional<std::string> readTag;
    bool overUnaskedBound = false;
    cloud::OperationHandle operation;
    bool isCancelled() {
      std::lock_guard lock(mu);
      return cancelled;
    }
  };
  struct DownloadEntry {
    UUID token;
    std::shared_future<Path> result;
    std::shared_ptr<DownloadControl> control;
  };
  using FetchedPair = std::pair<QDDocumentRecord, std::optional<Path>>;

  // Makes the folders beside the store, empties the incoming one, opens the
  // store and builds the engine (not started). Throws the folder's FileOpError
  // or the store's error; an empty app key or one holding "/" stops the
  // program.
  static std::shared_ptr<QuendrixDocumentSync> make(Options options);
  ~QuendrixDocumentSync() override;
  QuendrixDocumentSync(const QuendrixDocumentSync&) = delete;
  QuendrixDocumentSync& operator=(const QuendrixDocumentSync&) = delete;

  const std::string& appKey() const { return appKey_; }
  QuendrixPlatform platform() const { return platform_; }
  const Path& documentsDirectory() const { return documentsDirectory_; }
  const Path& storeURL() const { return storeURL_; }
  const std::string& deviceID() const { return deviceID_; }
  const std::string& deviceName() const { return deviceName_; }
  const std::string& appBuild() const { return appBuild_; }
  const cloud::ZoneID& metadataZoneID() const { return metadataZoneID_; }
  const cloud::ZoneID& bytesZoneID() const { return bytesZoneID_; }
  QuendrixDocumentStore& store() { return *store_; }
  QuendrixSyncEngine& engine() { return *engine_; }
  const Path& outboxDirectory() const { return outboxDirectory_; }
  const Path& thumbsDirectory() const { return thumbsDirectory_; }
  const Path& incomingDirectory() const { return incomingDirectory_; }
  const Path& fallbackTrashDirectory() const { return fallbackTrashDirectory_; }

  // Set before starting; called on `callbacks`.
  std::function<void(const QuendrixDocumentChange&)> onChange;
  std::function<void(const QuendrixDocumentEvent&)> onEvent;

  // ---- observing ---------------------------------------------------------------
  std::vector<QuendrixDocument> documents();
  std::optional<QuendrixDocument> document(const UUID& id);
  std::optional<Path> localURL(const UUID& id);
  std::optional<UUID> documentID(const Path& fileURL);
  std::unique_ptr<QuendrixSubscription<QuendrixDocumentChange>> changes();
  std::unique_ptr<QuendrixSubscription<QuendrixDocumentEvent>> events();
  std::vector<UUID> heldRemoteDeletionIDs();

  // ---- settings ----------------------------------------------------------------
  std::function<bool(const Path&)> fileFilter();
  void setFileFilter(std::function<bool(const Path&)> filter);
  std::int64_t autoDownloadThreshold();
  void setAutoDownloadThreshold(std::int64_t bytes);
  bool syncAll();
  // True also schedules a folder scan on `work`.
  void setSyncAll(bool on);
  double periodicFetchInterval() const;
  void setPeriodicFetchInterval(double seconds);
  bool isQuotaPaused() const;

  // ---- starting and stopping (blocking; never from `work`) ---------------------
  SyncActivity startReturningActivity();
  SyncActivity start();
  // Scans the folder and fetches; returns once what was fetched is applied.
  void syncNow();
  void stop();

  // ---- public document operations ----------------------------------------------
  UUID enrol(const Path& fileURL);
  UUID enrol(const Path& fileURL, const std::optional<UUID>& companionOf);
  UUID enrol(const Path& fileURL, const std::optional<UUID>& companionOf, const Reference& reference);
  std::pair<UUID, Path> moveIntoFolder(const Path& fileURL);
  std::pair<UUID, Path> copyIntoFolder(const Path& fileURL);
  bool isEnrolled(const UUID& id);
  void noteLocalChange(const Path& fileURL);
  void noteLocalChange(const Path& fileURL, std::function<void(std::optional<UUID>)> completion);
  std::future<std::optional<UUID>> noteLocalChangeReturningDocID(const Path& fileURL);
  void takeOutOfSync(const UUID& id, bool keepLocalFile = false);
  void retryUpload(const UUID& id);
  void retrySending();
  void setUnsavedChanges(bool dirty, const UUID& id);
  void setThumbnail(const Path& pngURL, const UUID& id);

  // Where the downloads the synchroniser decides on itself are started (small
  // new documents, a newer version from elsewhere, a version that waited);
  // downloadInBackground unless replaced, none when set to nothing.
  void setDownloadStarter(std::function<void(const UUID&)> starter);
  // Called with the source right after each outbox copy of a document's file,
  // before its size and time are read again (on `work`); none by default. A
  // test writes the file there to tear a copy for certain.
  void setOutboxCopyHook(std::function<void(const Path&)> hook);
  // Called with the document's file right before a fetched version is
  // installed there (on `work`); none by default. What it throws is the
  // install's failure: a test makes the disk full for certain.
  void setInstallHook(std::function<void(const Path&)> hook);
  // Called with the document's id once a download holds its version's bytes,
  // before the install is queued (on the download's thread, not `work`);
  // none by default. A test delivers a newer record there.
  void setFetchedHook(std::function<void(const UUID&)> hook);
  // Called with each record a download's fetch read, before the row takes
  // its system fields (on the cloud client's thread); none by default. A
  // test holds a fetch there while a newer record reaches the store.
  void setFetchedRecordHook(std::function<void(const cloud::Record&)> hook);

  // ---- the way down ------------------------------------------------------------
  // Brings the document's bytes here and answers its file; every caller of one
  // document joins one download. Throws unknownDocument, syncUnavailable,
  // QuendrixDownloadCancelled, the fetch's or the install's error. Never from
  // `work`.
  Path download(const UUID& id);
  void cancelDownload(const UUID& id);
  // Starts (or joins) the download; a failure is logged and reported as
  // downloadFailed, a cancellation is not.
  void downloadInBackground(const UUID& id);
  // The user's answer to held remote deletions; both return at once.
  void applyHeldRemoteDeletions();
  void keepHeldRemoteDeletions();

  // A document record from another device, decoded, with the texts it shows
  // (its name, its device's name) rid of control characters and
  // bidirectional controls.
  static std::optional<QDDocumentRecord> receivedRecord(const cloud::Record& record);

  // The engine's downstream (its threads).
  void applyFetchedRecords(const std::vector<cloud::Record>& records, cloud::DatabaseScope scope) override;
  void applyFetchedDeletions(const std::vector<cloud::RecordID>& ids, cloud::DatabaseScope scope) override;
  void zoneDeleted(const cloud::ZoneID& zone, cloud::ZoneDeletionReason reason, cloud::DatabaseScope scope) override;
  SyncConflictResolution resolveConflict(const SyncSaveConflict& conflict, cloud::DatabaseScope scope) override;
  void fetchFinished(cloud::DatabaseScope scope) override;

  // ---- the work queue ----------------------------------------------------------
  // Runs body on `work`; the future is ready once it ran (its error inside).
  template <class F>
  auto onWork(F body) -> std::future<decltype(body())> {
    using R = decltype(body());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    postWork([promise, body = std::move(body)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          body();
          promise->set_value();
        } else {
          promise->set_value(body());
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return future;
  }
  // Waits until everything queued on `work` and then on `callbacks` ran.
  void waitUntilIdle();

  // ---- shared rules (run on `work` unless said; public for the tests) ----------
  void logLine(const std::string& message) const;
  void emitChange(const QuendrixDocumentChange& change);
  void emitEvent(const QuendrixDocumentEvent& event);
  std::vector<std::string> readMetaList(const std::string& key);
  void writeMetaList(const std::vector<std::string>& list, const std::string& key);
  // A list of the store's meta data as kept (a JSON array of texts) and back;
  // bytes that are no such array are an empty list.
  static std::vector<std::string> metaList(const std::string& bytes);
  static std::string metaListBytes(const std::vector<std::string>& list);
  std::vector<cloud::RecordID> recordIDs(const std::vector<UUID>& ids) const;
  std::optional<std::string> relativePath(const Path& url) const;
  Path fileURL(const Row& row) const;
  bool localFileExists(const Row& row);
  Path trashLocalFile(const Row& row);
  // What one folder holds by name, its files and the store's rows, read
  // once for every name a numbering tries (a peer may send thousands of
  // documents of one name into one folder).
  struct FolderNames {
    std::string folder;  // relative, "" the top
    std::set<std::string> files;
    // Every file's name by its composed form.
    std::multimap<std::string, std::string> filesByComposed;
    // The document whose row holds a path, the one row(relativePath) gives.
    std::map<std::string, UUID> rowAt;
    // Every row's name and document by the composed form of its name.
    std::multimap<std::string, std::pair<std::string, UUID>> rowsByComposed;
    bool storeRead = false;
  };
  FolderNames folderNames(const std::string& folder);
  bool isRelativePathFree(const std::string& path, const UUID& id);
  bool isRelativePathFree(const std::string& path, const UUID& id, const FolderNames& names);
  // Whether another document's file or row in the folder of `path` has a
  // name that reads as its name (the same once composed) but is written
  // otherwise: a name another device sent that way is taken.
  bool nameReadsAsAnother(const std::string& path, const UUID& id);
  bool nameReadsAsAnother(const std::string& path, const UUID& id, const FolderNames& names);
  // The same for a name of plain ASCII, told from the few names that read as
  // it without reading the folder; none for any other name.
  std::optional<bool> plainNameReadsAsAnother(const std::string& path, const UUID& id);
  std::string freeRelativePath(const std::string& path, const UUID& id);
  void setUploadFraction(std::optional<double> fraction, const UUID& id);
  // Caller holds stateLock.
  bool updateUploadFraction(std::optional<double> fraction, const UUID& id);
  QuendrixDocument makeDocument(const Row& row, const std::map<UUID, double>& downloads,
                                const std::map<UUID, double>& uploads) const;
  Path thumbnailPath(const UUID& id) const;

  // Scanning and referenced documents.
  std::vector<ScannedFile> scanDocumentsFolder(bool* readable = nullptr);
  void scanLocalChanges();
  bool checkReferencedDocuments(const std::vector<Row>& rows);
  bool refreshRow(Row& row, const Path& url, bool force);
  // Runs body on the row's file, through its bookmark when the path is not
  // readable; the body's error passes through.
  void withReferencedAccess(const Row& row, const std::function<void(const Path&)>& body);

  // Account reset and remote deletions.
  void resetAfterAccountChange();
  void queueRemoteDeletion(const UUID& id);
  void purgeOutbox(const UUID& id, const std::optional<std::string>& keeping);
  std::int64_t initialPendingMask(const UUID& id) const;

  // Enrolment and local changes.
  bool refreshFileState(Row& row, const Path& url, bool force);
  UUID enrolFile(const Path& fileURL, const CompanionArgument& companion);
  UUID enrolReferencedFile(const Path& fileURL, const std::optional<std::string>& cloudPath,
                           const std::optional<std::string>& bookmark, const std::optional<UUID>& companionOf);
  std::optional<UUID> handleLocalChange(const Path& fileURL);
  std::optional<UUID> noteChange(Row row, const Path& fileURL);
  bool acceptsNewFile(const Path& fileURL, const std::string& relativePath);

  // Staging.
  void queuePendingSends(Row row);
  void dropStagedRecords(const UUID& id);  // caller holds stateLock
  // The staging a saved record settles, or none and whether a newer one waits.
  std::pair<std::optional<StagedDocument>, bool> takeStagedAfterSave(const UUID& id,
                                                                     const cloud::Record& saved);  // caller holds stateLock
  QDDocumentRecord documentRecord(const Row& row, bool includeThumbnail) const;
  std::set<std::string> serverKeptFields(const Row& row) const;
  std::optional<Path> prepareOutboxCopy(Row& row);
  bool stagedBytesCurrent(const Row& row);  // caller holds stateLock
  // Whether this device staged these bytes of the document for sending (one
  // of the last few versions).
  bool stagedFromHere(const UUID& id, const std::string& contentHash);

  // The record source.
  std::optional<std::string> recordType(const cloud::RecordID& id) override;
  SyncRecordPopulation populate(cloud::Record& record) override;

  // Results of sending (the engine's callbacks).
  void handleActivityChanged(const SyncActivity& activity);
  void handleSaved(const cloud::Record& record);
  void handleSaveFailed(const cloud::RecordID& id, const cloud::CloudError& error);
  void handleDeleted(const cloud::RecordID& id);
  void handleDeleteFailed(const cloud::RecordID& id, const cloud::CloudError& error);
  void handlePayloadMissing(const cloud::RecordID& id);
  void handleFieldsStripped(const cloud::RecordID& id, const std::vector<std::string>& fields);
  void handleQuotaExceeded(const cloud::RecordID& id);

  // Fetched records and renames (on `work`).
  void applyFetchedBatch(const std::vector<FetchedPair>& batch);
  void applyFetchedRecord(const QDDocumentRecord& record, const std::optional<Path>& thumbnail);
  void insertRemoteDocument(const QDDocumentRecord& record);
  void autoDownloadIfSmall(const Row& row);
  void applyRemoteName(Row& row, const QDDocumentRecord& record);
  // Whether a relative path from another device stays inside the folder once
  // symbolic links of its folders are followed.
  bool remotePathInside(const std::string& relativePath) const;
  // The relative path a received record names, made safe by the path rules
  // (pieces that lead up or out, hidden or empty ones and controls go, long
  // names are cut); one that had to change is logged with what was sent.
  std::string receivedRelativePath(const QDDocumentRecord& record) const;
  // Whether the file filter lets a file at this relative path in (true
  // without a filter): received records of other kinds are refused.
  bool opensKindOf(const std::string& relativePath);

  // Send conflicts (on `work`).
  void reapplyServerRecord(const QDDocumentRecord& record);
  void resolveBytesConflict(const UUID& id, const std::string& serverHash);
  void resendDeletedElsewhere(const UUID& id);

  // Remote deletions, the hold, zone deletion, reconciliation (on `work`).
  void afterFetchFinished();
  std::vector<UUID> incomingRemoteDeletionIDs();
  void appendIncomingRemoteDeletions(const std::vector<UUID>& ids);  // caller holds deletionInboxLock
  void removeIncomingRemoteDeletions(const std::vector<UUID>& ids);
  void applyIncomingRemoteDeletions();
  void applyRemoteDeletion(const UUID& id);
  void unenrollRow(Row row);
  void recreateAfterRemoteDeletion(const UUID& id);
  void handleZoneDeletion(cloud::ZoneDeletionReason reason);
  void resolveHeldRemoteDeletions(const std::function<void(const UUID&)>& step);
  void reconcileAfterFetch();
  // Asks the server which of the ids it no longer knows, 200 a query, then
  // applies the answer on `work`; blocking, never on `work`.
  void reconcileWithServer(const std::vector<UUID>& ids);
  // The unknown ids of one existence query, or the failure.
  std::pair<std::vector<cloud::RecordID>, std::optional<cloud::CloudError>> unknownRecords(
      const std::vector<cloud::RecordID>& ids);
  void applyReconciliation(const std::vector<UUID>& unknown, std::size_t askedCount);

  // Downloads, fetches and installs.
  std::shared_future<Path> downloadTask(const UUID& id, bool background);  // caller holds stateLock
  void runDownload(const UUID& id, const UUID& token, std::shared_ptr<DownloadControl> control,
                   std::shared_ptr<std::promise<Path>> promise);
  Path performDownload(const UUID& id, const std::shared_ptr<DownloadControl>& control);
  void finishDownload(const UUID& id, const UUID& token);  // caller holds stateLock
  // A version refused for what it is (its bytes past the size its record
  // declares, missing or unlike their hash, or not of its name's kind) is
  // kept in the store's meta data ("refusedVersions": the document's id and
  // the change tag of its record), so that no start, and no download the
  // synchroniser begins by itself, fetches it again before another version
  // of the document is heard; a download asked for (the document opened)
  // still tries. Any thread.
  void noteRefusedVersion(const UUID& id, const std::optional<std::string>& changeTag);
  // Whether the version of the document heard last is the one refused
  // (said in the log); a refusal of an older version is forgotten here.
  bool refusedVersionStands(const UUID& id);
  void downloadCancelled(const UUID& id);
  void fetchWaitingRemoteChange(const UUID& id);
  // Downloads that failed (a full disk, a lost connection) are tried again:
  // at the next start, and after each fetch and scan once their wait is over
  // (none after the first failure, then from 1 minute doubling to 1 hour)
  // and, when the disk lacked the room, once it has the version's size
  // free again. On `work`.
  void retryFailedDownloads();
  // Whether the row still wants bytes from the cloud: a newer version waits
  // (and no unsaved edits hold it), or a cloud-only document whose download
  // was not cancelled.
  bool wantsRemoteBytes(const Row& row);
  // The wait before the next try after so many failures in a row: none
  // after the first, then from 1 minute doubling to 1 hour (seconds).
  static double retryWait(int failures);
  // After a failed download of a version from elsewhere over a file edited
  // here (on `work`): a failure that passes (the connection, the disk's
  // room) leaves the edit pending until the version comes; one that never
  // passes for this version (its bytes damaged or not of their name's kind)
  // moves the edit aside as a conflict copy, a new document sent at once,
  // and the document waits in the cloud.
  void keepEditOverFailedDownload(const UUID& id, bool passing, const std::string& reason);
  struct FailedDownload {
    int failures = 0;
    double at = 0;  // the main queue's clock
    std::int64_t neededBytes = 0;
    bool lackedSpace = false;
  };
  std::map<UUID, FailedDownload> failedDownloads();
  std::optional<Row> storedRow(const UUID& id);
  FetchedVersion fetchRemoteVersion(const UUID& id, const std::shared_ptr<DownloadControl>& control);
  // Installs the version; when the store holds a newer record of the
  // document by now, its remote fields stay and *newerWaits says whether its
  // bytes are other than these (they are to be fetched then).
  Path installFetchedVersion(const FetchedVersion& version, const UUID& id, bool* newerWaits = nullptr);
  Path installRemoteVersion(const FetchedVersion& version, Row& row, const Path& url);
  void recordInstalledVersion(Row& row, const Path& url, const std::string& hash);
  Path resolveConflict(const FetchedVersion& version, Row& row, const Path& url);
  std::optional<UUID> enrollConflictCopy(const Path& copy, const Row& from);
  static bool isSameFile(const Path& a, const Path& b);
  std::optional<double> downloadFraction(const UUID& id);
  bool isDownloading(const UUID& id);
  // How many version fetches and existence queries went to the server.
  long long versionFetchCount() const { return versionFetches_.load(); }
  long long existenceQueryCount() const { return existenceQueries_.load(); }
  // How many times a folder's names were read whole (its listing and the
  // store's rows of it) to tell whether a received name is free.
  long long folderListingCount() const { return folderListings_.load(); }

  // Start-up recovery.
  void recoverAfterStart();
  bool reconciliationDue() const { return reconciliationDue_.load(); }
  // How many reconciliations a finished fetch has started.
  int reconciliationsStarted() const { return reconciliationsStarted_.load(); }

  // What tests read of the staging tables.
  std::optional<StagedDocument> stagedDocument(const UUID& id);
  std::optional<QDDocumentBytesRecord> stagedBytesRecord(const UUID& id);
  std::optional<double> uploadFraction(const UUID& id);

  std::mutex stateLock;
  std::mutex refusalsLock_;  // the refused versions' list, read and written whole

 private:
  explicit QuendrixDocumentSync(Options& options);
  void wireEngineCallbacks();
  void postWork(platform::Task task);
  void postCallback(platform::Task task);
  // Runs body on `work` and waits; from `work` itself it stops the program.
  template <class F>
  auto onWorkAndWait(const char* what, F body) -> decltype(body()) {
    if (onOwnWorkQueue()) stopOnOwnWorkQueue(what);
    return onWork(std::move(body)).get();
  }
  bool onOwnWorkQueue() const;
  [[noreturn]] static void stopOnOwnWorkQueue(const char* what);
  void deliverChange(const QuendrixDocumentChange& change);
  void deliverEvent(const QuendrixDocumentEvent& event);
  void retrySendingNow();
  // Starts the document's download through the download starter; unasked
  // for the synchroniser's own download of a small new document (the
  // download the starter makes then takes the bound of what comes down
  // unasked).
  void requestDownload(const UUID& id, bool unasked = false);
  std::optional<UUID> moveRowHere(Row row, const std::string& relativePath, const CompanionArgument& companion);
  std::pair<UUID, Path> bringIntoFolder(const Path& fileURL, bool move);

  std::string appKey_;
  QuendrixPlatform platform_;
  Path documentsDirectory_;
  Path storeURL_;
  std::string deviceID_;
  std::string deviceName_;
  std::string appBuild_;
  cloud::ZoneID metadataZoneID_, bytesZoneID_;
  std::shared_ptr<QuendrixDocumentStore> store_;
  std::shared_ptr<QuendrixSyncEngine> engine_;
  std::function<void(const std::string&)> log_;
  std::function<std::string(const Path&)> contentTypeProvider_;
  Path outboxDirectory_, thumbsDirectory_, incomingDirectory_, fallbackTrashDirectory_;

  // Guarded by stateLock.
  std::int64_t autoDownloadThreshold_ = defaultAutoDownloadThreshold;
  std::function<bool(const Path&)> fileFilter_;
  std::map<UUID, StagedDocument> stagedDocuments_;
  std::map<UUID, QDDocumentBytesRecord> stagedBytes_;
  // The content hashes this device staged for sending, per document, newest
  // last (a few): a save refused on the server's change tag may meet bytes
  // this device sent itself, which are then no other device's version.
  std::map<UUID, std::vector<std::string>> stagedBytesHashes_;
  static constexpr std::size_t kKeptStagedHashes = 8;
  std::set<UUID> dirtyDocuments_;
  std::map<UUID, double> downloadFractions_;
  std::map<UUID, std::shared_ptr<QuendrixSubscription<QuendrixDocumentChange>::Channel>> streamContinuations_;
  std::map<UUID, std::shared_ptr<QuendrixSubscription<QuendrixDocumentEvent>::Channel>> eventContinuations_;
  std::map<UUID, double> uploadFractions_;
  bool quotaAnnounced_ = false;
  std::function<void(const UUID&)> downloadStarter_;
  std::function<void(const Path&)> outboxCopyHook_;
  std::function<void(const Path&)> installHook_;
  std::function<void(const UUID&)> fetchedHook_;
  std::function<void(const cloud::Record&)> fetchedRecordHook_;
  // Outbox copies in a row that a writer tore, per document.
  std::map<UUID, int> tornCopies_;
  static constexpr int kMaxTornCopies = 3;
  // Saves in a row that failed because their prepared copy had gone.
  std::map<UUID, int> vanishedCopies_;

  std::map<UUID, DownloadEntry> downloadTasks_;
  // Documents whose next download task is one the synchroniser asked by
  // itself for a small new document (requestDownload's unasked).
  std::set<UUID> unaskedDownloads_;
  bool stopped_ = false;  // under stateLock: between stop() and the next start
  std::map<UUID, FailedDownload> failedDownloads_;
  // Downloads run a few at a time on threads of their own (a folder of a
  // thousand new documents is not a thousand threads); one a caller waits
  // for goes before those started in the background.
  struct DownloadRunner;
  std::shared_ptr<DownloadRunner> downloadRunner_;
  static constexpr std::size_t kDownloadsAtOnce = 3;
  std::shared_ptr<cloud::CloudClient> fetchClient_;
  std::shared_ptr<cloud::CloudClient> fetchClient();
  std::atomic<long long> versionFetches_{0}, existenceQueries_{0}, folderListings_{0};

  std::mutex deletionInboxLock_;
  std::atomic<bool> reconciliationDue_{false};  // written on the work queue
  std::atomic<int> reconciliationsStarted_{0};

  // Last, so that they end (running what is queued) before the rest goes.
  std::unique_ptr<platform::SerialQueue> callbacks_;
  std::unique_ptr<platform::SerialQueue> work_;

  // The folder's watcher (once started, when asked for), after the queues so
  // that it stops first; guarded by stateLock.
  bool watchesFolder_ = false;
  std::unique_ptr<QuendrixFolderWatcher> watcher_;
  std::atomic<bool> watchedScanQueued_{false};
  void startWatchingFolder();

 public:
  // Whether the folder is watched now (tests).
  bool isWatchingFolder();
};

}  // namespace vsync

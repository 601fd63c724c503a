// The way down, first half: the engine's downstream (fetched records,
// deletions, zone deletions, send conflicts, the end of a fetch), applying a
// fetched document record to its row, new documents from elsewhere, remote
// renames and name clashes, and the three answers to send conflicts.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "sync/core/text_cut.h"
#include "sync/documents/file_ops.h"
#include "sync/synchroniser/document_sync.h"
#include "sync/synchroniser/path_rules.h"

namespace vsync {

namespace {

using SyncReceiveBS = QuendrixDocumentStore::BytesState;

// Record names are a prefix followed by the document's UUID, so "doc-" plus a UUID yields that
// UUID. A "bytes-" name asked for with "doc-" yields nothing, which lets callers try one prefix
// after the other.
std::optional<UUID> syncReceiveDocID(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  return UUID::parse(std::string_view(name).substr(prefix.size()));
}

// Looks at the entry itself and does not follow a link, so a link whose target is gone still
// counts as a name in use.
bool syncReceiveExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

}  // namespace

// ---- the downstream ----------------------------------------------------------------

std::optional<QDDocumentRecord> QuendrixDocumentSync::receivedRecord(const cloud::Record& record) {
  // Name and device name lose their controls here, before they reach rows and log lines. The
  // relative path is left as sent, because receivedRelativePath has to compare it with its
  // sanitized form to report a difference.
  auto decoded = QDDocumentRecord::fromRecord(record);
  if (!decoded) return std::nullopt;
  decoded->name = QuendrixPathRules::withoutControls(decoded->name);
  decoded->deviceName = QuendrixPathRules::withoutControls(decoded->deviceName);
  return decoded;
}

// Only the files are dealt with on the engine's call; rows are touched later, in the posted
// applyFetchedBatch. The thumbnails must therefore be moved or copied before this returns, since
// the asset files are gone by then.
void QuendrixDocumentSync::applyFetchedRecords(const std::vector<cloud::Record>& records, cloud::DatabaseScope scope) {
  // The fetched assets' files are ours (the client made them for this
  // fetch): the thumbnail is taken under a name of its own, and every asset
  // file goes once the records are read.
  struct Taken {
    // Filled before the scope check, so the files are removed on every way out, also for records
    // of another scope or zone. A thumbnail already renamed away is simply not found, and the
    // error code swallows that.
    std::vector<Path> files;
    ~Taken() {
      std::error_code ec;
      for (const auto& f : files) std::filesystem::remove(f, ec);
    }
  } taken;
  for (const auto& record : records)
    for (const auto& [key, value] : record.values())
      if (const auto* a = std::get_if<cloud::Asset>(&value); a && !a->fileURL.empty()) taken.files.push_back(a->fileURL);
  if (scope != cloud::DatabaseScope::privateScope) return;
  std::vector<FetchedPair> batch;
  for (const auto& record : records) {
    if (record.recordID().zone != metadataZoneID_) continue;
    auto decoded = receivedRecord(record);
    if (!decoded) continue;
    std::optional<Path> thumb;
    if (decoded->thumb && !decoded->thumb->fileURL.empty()) {
      // The random part keeps two fetches of the same document apart: the first copy may still
      // wait for its posted batch when the second one is made.
      const Path copy = incomingDirectory_ / (decoded->id.uuidString() + "-thumb-" +
                                              UUID::random().uuidString().substr(0, 8) + ".png");
      std::error_code ec;
      // A rename fails across volumes, so a copy is the second try; its source is then removed
      // with the other assets. If both fail, the record still goes on, without a thumbnail.
      std::filesystem::rename(decoded->thumb->fileURL, copy, ec);
      if (ec) {
        ec.clear();
        if (std::filesystem::copy_file(decoded->thumb->fileURL, copy, ec) && !ec) thumb = copy;
      } else {
        thumb = copy;
      }
    }
    // The asset's file no longer exists when the batch runs; from here on the copy's path is the
    // only one to use.
    decoded->thumb.reset();
    batch.emplace_back(std::move(*decoded), std::move(thumb));
  }
  if (batch.empty()) return;
  postWork([this, batch = std::move(batch)] { applyFetchedBatch(batch); });
}

// Deletions are not applied here. They wait in an inbox, guarded by its own lock, until
// afterFetchFinished takes them up. Deleted "bytes-" records are passed over, as only "doc-" names
// stand for a document here.
void QuendrixDocumentSync::applyFetchedDeletions(const std::vector<cloud::RecordID>& ids, cloud::DatabaseScope scope) {
  if (scope != cloud::DatabaseScope::privateScope) return;
  std::vector<UUID> docs;
  for (const auto& id : ids) {
    if (id.zone != metadataZoneID_) continue;
    if (auto doc = syncReceiveDocID(id.name, "doc-")) docs.push_back(*doc);
  }
  if (docs.empty()) return;
  std::lock_guard lock(deletionInboxLock_);
  appendIncomingRemoteDeletions(docs);
}

void QuendrixDocumentSync::zoneDeleted(const cloud::ZoneID& zone, cloud::ZoneDeletionReason reason,
                                       cloud::DatabaseScope scope) {
  if (scope != cloud::DatabaseScope::privateScope || zone != metadataZoneID_) return;
  postWork([this, reason] { handleZoneDeletion(reason); });
}

// Each path answers drop: the engine's refused save is given up, and the posted work decides from
// the row whether something new is queued. A deleted record leads to resendDeletedElsewhere, a
// changed document record to reapplyServerRecord, and a changed bytes record to
// resolveBytesConflict.
SyncConflictResolution QuendrixDocumentSync::resolveConflict(const SyncSaveConflict& conflict, cloud::DatabaseScope) {
  if (const auto* deleted = std::get_if<SyncSaveConflict::RecordDeletedOnServer>(&conflict.value)) {
    auto id = syncReceiveDocID(deleted->recordID.name, "doc-");
    if (!id) id = syncReceiveDocID(deleted->recordID.name, "bytes-");
    if (id) postWork([this, d = *id] { resendDeletedElsewhere(d); });
    return SyncConflictResolution::drop;
  }
  const auto& changed = std::get<SyncSaveConflict::ServerRecordChanged>(conflict.value);
  if (!changed.serverRecord) return SyncConflictResolution::drop;
  if (auto decoded = receivedRecord(*changed.serverRecord)) {
    // The asset is not taken over on this path, and reapplyServerRecord passes no thumbnail on.
    decoded->thumb.reset();
    postWork([this, r = std::move(*decoded)] { reapplyServerRecord(r); });
  } else if (auto id = syncReceiveDocID(changed.serverRecord->recordID().name, "bytes-")) {
    std::string hash;
    // A hash that is missing or not text stays empty, which resolveBytesConflict takes as nothing
    // to compare with: it queues the row's pending sends again.
    if (const auto* v = changed.serverRecord->get("contentHash"))
      if (const auto* text = std::get_if<std::string>(v)) hash = *text;
    postWork([this, d = *id, hash] { resolveBytesConflict(d, hash); });
  }
  return SyncConflictResolution::drop;
}

void QuendrixDocumentSync::fetchFinished(cloud::DatabaseScope scope) {
  if (scope != cloud::DatabaseScope::privateScope) return;
  postWork([this] { afterFetchFinished(); });
}

// The order matters: deletions go first, so that the reconciliation at the end looks at rows that
// already reflect them.
void QuendrixDocumentSync::afterFetchFinished() {
  applyIncomingRemoteDeletions();
  retryFailedDownloads();
  // The flag is read and cleared in one step. A reconciliation asked for while this one runs sets
  // it again and is kept for the end of the next fetch.
  if (reconciliationDue_.exchange(false)) {
    ++reconciliationsStarted_;  // counted first: it is no longer due from here on
    reconcileAfterFetch();
  }
}

// ---- fetched records ---------------------------------------------------------------

void QuendrixDocumentSync::applyFetchedBatch(const std::vector<FetchedPair>& batch) {
  for (const auto& [record, thumb] : batch) applyFetchedRecord(record, thumb);
  emitChange(QuendrixDocumentChange::listChanged());
}

std::string QuendrixDocumentSync::receivedRelativePath(const QDDocumentRecord& record) const {
  std::string path = QuendrixPathRules::sanitizedRelativePath(record.relativePath, record.name);
  if (!record.relativePath.empty() && path != record.relativePath) {
    // What was sent is shown without its controls and cut: the log is one line.
    logLine("\u00AB" + cutText(record.name, 255) + "\u00BB from " + record.deviceName +
            ": the path it was sent under, \u00AB" +
            cutText(QuendrixPathRules::withControlsShown(record.relativePath), 512) +
            "\u00BB, is not one to write here \u2014 taken as " + path);
  }
  return path;
}

// Compares the resolved folders part by part, so a link inside the synced folder counts by where
// it leads. With the root /docs, a parent /docs/a passes, while /docs2 fails at its first part
// although the text begins alike. Folders that do not exist yet are allowed; a path that cannot be
// resolved is refused. The last part of the path is not resolved.
bool QuendrixDocumentSync::remotePathInside(const std::string& relativePath) const {
  std::error_code ec;
  const Path root = std::filesystem::weakly_canonical(documentsDirectory_, ec);
  if (ec) return false;
  const Path parent = std::filesystem::weakly_canonical((documentsDirectory_ / relativePath).parent_path(), ec);
  if (ec) return false;
  auto r = root.begin();
  auto p = parent.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == parent.end() || *p != *r) return false;
  return true;
}

// Brings one record into its row: thumbnail first, then the remote fields, then the content
// hashes, then the name. Only after that is the row stored and a send, a wait or a download
// chosen. A document without a row goes to insertRemoteDocument.
void QuendrixDocumentSync::applyFetchedRecord(const QDDocumentRecord& record, const std::optional<Path>& thumbnail) {
  std::optional<Row> found;
  try {
    found = store_->row(record.id);
  } catch (const std::exception&) {
  }
  if (thumbnail) {
    // A thumbnail still waiting to go up from here is kept over the fetched one. The temporary
    // copy is removed in either case.
    if (!found || !(found->pendingMask & Pending::thumbnail)) {
      try {
        QuendrixFileOps::install(*thumbnail, thumbnailPath(record.id));
      } catch (const std::exception&) {
      }
    }
    std::error_code ec;
    std::filesystem::remove(*thumbnail, ec);
  }
  if (!found) return insertRemoteDocument(record);
  Row row = *found;
  if (!row.enrolled) return;

  // Kept before it is overwritten: the branch for unsaved changes needs it to tell a version just
  // arrived from one already announced.
  const std::string previousRemoteHash = row.remoteHash;
  row.remoteHash = record.contentHash;
  row.remoteModifiedAt = record.modifiedAt;
  row.remoteDeviceID = record.deviceID;
  row.remoteDeviceName = record.deviceName;
  row.remotePlatform = record.platform;
  // These two are overwritten only when the record carries them, so a record without them does not
  // erase what is known.
  if (record.originDeviceID) row.originDeviceID = *record.originDeviceID;
  if (record.companionOf) row.companionOf = record.companionOf;

  // A document record without its name and path (one sent half by a version
  // of before, after a crash between the content and the record): this
  // device holds the file, and sends the record again whole.
  if (record.relativePath.empty() && record.name.empty() && row.bytesState == SyncReceiveBS::local) {
    // With no path in the record, applyRemoteName returns at once, so the cloud path stays unset
    // until a later record brings one.
    row.cloudPath.reset();
    row.pendingMask |= Pending::metadata;
  }

  if (row.bytesState == SyncReceiveBS::local && !localFileExists(row)) {
    // Its file went before the scan saw it go: the same change, told the
    // same way.
    row.bytesState = SyncReceiveBS::cloudOnly;
    row.contentHash.clear();
    logLine("\u00AB" + row.name + "\u00BB is no longer on this device \u2014 still in the cloud");
  }

  if (row.bytesState == SyncReceiveBS::local) {
    try {
      // The file is read again before the comparison, so an edit not yet noticed counts with its
      // present hash and is marked for sending.
      const bool changed = refreshRow(row, fileURL(row), false);
      if (changed && row.contentHash != row.syncedHash) row.pendingMask |= Pending::metadata | Pending::bytes;
    } catch (const std::exception&) {
    }
    // Equal bytes on both sides need no transfer, whatever was synced before. Only the bytes bit
    // is cleared; a waiting rename or metadata change still goes up.
    if (!record.contentHash.empty() && record.contentHash == row.contentHash) {
      row.syncedHash = record.contentHash;
      row.pendingMask &= ~Pending::bytes;
    } else if (!record.contentHash.empty() && record.deviceID == deviceID_ &&
               stagedFromHere(row.docID, record.contentHash)) {
      // This device's own version, fetched before the report of its save
      // came, the file gone past it since: the cloud holds what this device
      // sent, no other device's version waits, and the file goes up as it is.
      row.syncedHash = record.contentHash;
      if (row.contentHash != row.syncedHash) row.pendingMask |= Pending::metadata | Pending::bytes;
    }
    applyRemoteName(row, record);
    // The cloud has nothing new when its hash is the synced one. Synced A, file B, record A: the
    // edit B is queued and this ends. Synced A, record C: it goes on towards a download, whether
    // the file is still A or already B.
    if (record.contentHash.empty() || record.contentHash == row.syncedHash) {
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
      if (row.pendingMask != 0) queuePendingSends(row);
      return;
    }
    // Stored before the check for unsaved changes, so the waiting version's hash is remembered and
    // the next fetch does not announce it again.
    try {
      store_->upsert(row);
    } catch (const std::exception&) {
    }
    bool dirty;
    {
      std::lock_guard lock(stateLock);
      dirty = dirtyDocuments_.count(row.docID) > 0;
    }
    if (dirty) {
      // Said once per waiting version, however often a fetch brings it again.
      if (previousRemoteHash != record.contentHash) {
        logLine("\u00AB" + row.name + "\u00BB: newer version from " + record.deviceName +
                " waits (unsaved changes here)");
        emitChange(QuendrixDocumentChange::remoteChangeWaiting(row.docID));
      }
      return;
    }
    {
      std::lock_guard lock(stateLock);
      // Sends prepared from the older version are withdrawn before the download is requested:
      // first the staged records, under the state lock, then the engine's queued saves, after the
      // lock is released.
      dropStagedRecords(row.docID);
    }
    engine_->cancelSaves(recordIDs({row.docID}));
    requestDownload(row.docID);
    return;
  }

  // With no local file to read them from, type, date and size come from the record.
  applyRemoteName(row, record);
  row.contentType = record.contentType;
  row.modifiedAt = record.modifiedAt;
  row.byteSize = record.byteSize;
  try {
    store_->upsert(row);
  } catch (const std::exception&) {
  }
  autoDownloadIfSmall(row);
}

// Without a filter every kind is accepted.
bool QuendrixDocumentSync::opensKindOf(const std::string& relativePath) {
  const auto filter = fileFilter();
  return !filter || filter(documentsDirectory_ / relativePath);
}

// Makes the row for a document not known here. It starts as cloud only; a file already at its path
// is adopted if its bytes match the record or its tag names this document. Any other holder of the
// path keeps it, and the newcomer gets a free name.
void QuendrixDocumentSync::insertRemoteDocument(const QDDocumentRecord& record) {
  if (record.relativePath.empty() && record.name.empty()) {
    // Half a record (see applyFetchedRecord): the device that has the file
    // sends it again whole, and that one is taken.
    logLine("a document record from " + record.deviceName + " without its path (" + record.id.uuidString() +
            ") waits for that device to send it whole");
    return;
  }
  const std::string P = receivedRelativePath(record);
  if (!opensKindOf(P)) {
    // A file of a kind this application does not open never comes here.
    logLine("\u00AB" + record.name + "\u00BB from " + record.deviceName + " not taken: " +
            Path(P).filename().string() + " is not a kind of file this application opens");
    return;
  }
  Row row;
  row.docID = record.id;
  row.relativePath = P;
  row.name = record.name;
  row.contentType = record.contentType;
  row.remoteHash = record.contentHash;
  row.pendingMask = 0;
  row.bytesState = SyncReceiveBS::cloudOnly;
  row.modifiedAt = record.modifiedAt;
  row.byteSize = record.byteSize;
  row.enrolled = true;
  row.remoteModifiedAt = record.modifiedAt;
  row.remoteDeviceID = record.deviceID;
  row.remoteDeviceName = record.deviceName;
  row.companionOf = record.companionOf;
  // A record that names no origin is taken to come from the device that sent it.
  row.originDeviceID = record.originDeviceID.value_or(record.deviceID);
  row.remotePlatform = record.platform;
  // Stays the path the cloud uses even when the row gets another one below. If "x.txt" is taken
  // here and the row becomes "x 2.txt", the next record with "x.txt" equals the cloud path, and
  // applyRemoteName sees no rename.
  row.cloudPath = P;

  bool taken = false;
  if (!remotePathInside(P)) {
    // A folder of the path leads out of the synced folder: the document
    // takes a name at the top level instead.
    const std::string top = Path(P).filename().string();
    row.relativePath = freeRelativePath(top, row.docID);
    row.name = QuendrixPathRules::stem(row.relativePath);
  } else {
    std::optional<Row> holder;
    try {
      holder = store_->row(P);
    } catch (const std::exception&) {
    }
    const Path place = documentsDirectory_ / P;
    // The store is asked before the disk, because a cloud-only row holds its path without having a
    // file there.
    if (holder || nameReadsAsAnother(P, record.id)) {
      taken = true;
    } else if (syncReceiveExists(place)) {
      std::error_code ec;
      // A folder or a link at this place is never adopted, only regular files are.
      if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(place, ec))) {
        taken = true;
      } else {
        std::string hash;
        try {
          hash = QuendrixFileHash::sha256Hex(place);
        } catch (const std::exception&) {
          // A file that cannot be read cannot be compared, so it is left alone and the new
          // document goes elsewhere.
          taken = true;
        }
        // The same bytes are already here, so no download is needed: the row becomes local and
        // synced at once, and the tag ties the file to the document. The test for an empty hash
        // keeps a record without one from counting as a match.
        if (!taken && !hash.empty() && hash == record.contentHash) {
          row.bytesState = SyncReceiveBS::local;
          row.contentHash = row.syncedHash = hash;
          try {
            refreshRow(row, place, false);
          } catch (const std::exception&) {
          }
          QuendrixDocumentTag::write(row.docID, place);
        } else if (!taken) {
          if (QuendrixDocumentTag::read(place) == record.id) {
            row.bytesState = SyncReceiveBS::local;
            try {
              refreshRow(row, place, true);
            } catch (const std::exception&) {
            }
            // The file bears this document's tag but other bytes, so it counts as a local edit.
            // The synced hash stays as it was and both parts are queued below.
            row.pendingMask = Pending::metadata | Pending::bytes;
          } else {
            taken = true;
          }
        }
      }
    }
    if (taken) {
      row.relativePath = freeRelativePath(P, row.docID);
      // The shown name follows the file name actually chosen, not the name in the record.
      row.name = QuendrixPathRules::stem(row.relativePath);
      logLine("\u00AB" + cutText(record.name, 255) + "\u00BB from " + record.deviceName + ": " + P +
              " is another document's name here \u2014 taken as " + row.relativePath);
    }
  }
  try {
    store_->upsert(row);
  } catch (const std::exception&) {
  }
  logLine("\u21E9 \u00AB" + record.name + "\u00BB from " + record.deviceName + " (" +
          std::to_string(record.byteSize) + " bytes" +
          (row.bytesState == SyncReceiveBS::cloudOnly ? ")" : ", already here)"));
  if (row.pendingMask != 0) queuePendingSends(row);
  autoDownloadIfSmall(row);
}

// Leaves the row cloud only when any condition fails. The limit is inclusive: a document exactly
// as large as the threshold is still fetched.
void QuendrixDocumentSync::autoDownloadIfSmall(const Row& row) {
  if (!row.enrolled || row.bytesState != SyncReceiveBS::cloudOnly) return;
  if (row.fileModifiedAt) return;
  if (row.byteSize > autoDownloadThreshold()) return;
  if (!engine_->hasContainer() || !engine_->hasPrivateEngine()) return;
  requestDownload(row.docID, true);
}

// ---- renames -----------------------------------------------------------------------

void QuendrixDocumentSync::applyRemoteName(Row& row, const QDDocumentRecord& record) {
  // Compares three paths: R in the record, C last known from the cloud, and the row's own. Row and
  // C "a.txt", R "b.txt": renamed elsewhere, followed here. Row "b.txt", C and R "a.txt": only
  // this side differs, nothing to apply. The row is changed in memory only; the caller must store
  // it.
  if (record.relativePath.empty()) return;
  const std::string R = receivedRelativePath(record);
  const std::string C = row.cloudPath.value_or(row.relativePath);
  // Set before any decision, so a rename refused below is not tried and logged again on the next
  // fetch: R then equals C.
  row.cloudPath = R;
  if (R == row.relativePath) {
    if (row.bytesState == SyncReceiveBS::cloudOnly && !row.referencedPath && !record.name.empty())
      row.name = record.name;
    return;
  }
  if (R == C) return;
  if (!opensKindOf(R)) {
    logLine("\u00AB" + row.name + "\u00BB: rename to " + R + " from " + record.deviceName +
            " not applied (not a kind of file this application opens) \u2014 kept as " + row.relativePath);
    return;
  }
  if (row.pendingMask & Pending::rename) {
    logLine("\u00AB" + row.name + "\u00BB: rename to " + R + " from " + record.deviceName +
            " not applied (renamed here, ours goes up)");
    return;
  }
  if (row.referencedPath) {
    // A row with a referenced path is not moved to follow the cloud. Its own path is marked to go
    // up instead.
    if (row.enrolled) row.pendingMask |= Pending::metadata | Pending::rename;
    return;
  }
  if (!remotePathInside(R)) {
    logLine("\u00AB" + row.name + "\u00BB: rename to " + R + " from " + record.deviceName +
            " not applied (its folder leads out of the synced folder) \u2014 kept as " + row.relativePath);
    return;
  }
  if (row.bytesState == SyncReceiveBS::cloudOnly) {
    // There is no file to move, so only the row changes. The free path may differ from R, while
    // the cloud path stays R.
    row.relativePath = freeRelativePath(R, row.docID);
    row.name = QuendrixPathRules::stem(row.relativePath);
    return;
  }
  const Path O = documentsDirectory_ / row.relativePath;
  const Path N = documentsDirectory_ / R;
  std::optional<Row> holder;
  try {
    holder = store_->row(R);
  } catch (const std::exception&) {
  }
  const bool freeInStore = !holder || holder->docID == row.docID;
  // If something exists at the new path, it must be this same file, as when "Notes.txt" becomes
  // "notes.txt" on a volume that ignores case. If nothing is there, the name must still not belong
  // to another row or read as another document's.
  const bool refused = syncReceiveExists(N) ? !(freeInStore && isSameFile(O, N))
                                            : !freeInStore || nameReadsAsAnother(R, row.docID);
  if (refused) {
    logLine("\u00AB" + row.name + "\u00BB: rename to " + R + " from " + record.deviceName +
            " not applied (the name is taken here) \u2014 kept as " + row.relativePath);
    return;
  }
  try {
    if (isSameFile(O, N)) {
      // Only the letter case differs on a volume that ignores it.
      std::filesystem::rename(O, N);
    } else {
      QuendrixFileOps::coordinatedMove(O, N);
    }
    // Changed only after the move has succeeded. A failed move throws past these lines, so the row
    // keeps the path where the file still is.
    row.relativePath = R;
    row.name = QuendrixPathRules::stem(N);
    logLine("\u00AB" + QuendrixPathRules::stem(O) + "\u00BB renamed to " + R + " (renamed on " + record.deviceName +
            ")");
    emitChange(QuendrixDocumentChange::documentMoved(row.docID, O, N));
  } catch (const std::exception& e) {
    logLine("\u00AB" + row.name + "\u00BB: rename from " + record.deviceName + " failed \u2014 " + e.what());
  }
}

// ---- send conflicts ----------------------------------------------------------------

void QuendrixDocumentSync::reapplyServerRecord(const QDDocumentRecord& record) {
  // The refused save was dropped, so whatever is still pending must be queued anew. The row is
  // read back because applyFetchedRecord works on its own copy, and it queues sends in only some
  // of its branches.
  applyFetchedRecord(record, std::nullopt);
  std::optional<Row> row;
  try {
    row = store_->row(record.id);
  } catch (const std::exception&) {
  }
  if (row && row->pendingMask != 0) queuePendingSends(*row);
}

// Decides by hash. With file B and synced A: server B means the bytes are already up, server A
// means send again. Server C means send again if C was staged from here, otherwise download it.
void QuendrixDocumentSync::resolveBytesConflict(const UUID& id, const std::string& serverHash) {
  std::optional<Row> row;
  try {
    row = store_->row(id);
  } catch (const std::exception&) {
    return;
  }
  if (!row) return;
  if (!serverHash.empty() && serverHash == row->contentHash) {
    row->pendingMask &= ~(Pending::metadata | Pending::bytes);
    // The bytes have arrived but the document record may not tell of them yet, so metadata is set
    // even if it was not pending before.
    row->pendingMask |= Pending::metadata;
    row->syncedHash = serverHash;
    try {
      store_->upsert(*row);
    } catch (const std::exception&) {
    }
    // Done before the new send is queued, so that the purge cannot reach it.
    purgeOutbox(id, std::nullopt);
    queuePendingSends(*row);
    return;
  }
  if (serverHash.empty() || serverHash == row->syncedHash) {
    queuePendingSends(*row);
    return;
  }
  if (row->bytesState == SyncReceiveBS::local && stagedFromHere(id, serverHash)) {
    // The cloud holds bytes this device sent itself (a version the file went
    // past while it was in flight, its save heard of too late): no other
    // device's version waits, and the file's own bytes go on the server's.
    logLine("\u00AB" + row->name + "\u00BB: the cloud holds an earlier version sent from here \u2014 sending this one");
    queuePendingSends(*row);
    return;
  }
  // Stored before the download is requested, so that work started by the request finds the new
  // hash in the row.
  row->remoteHash = serverHash;
  try {
    store_->upsert(*row);
  } catch (const std::exception&) {
  }
  {
    std::lock_guard lock(stateLock);
    dropStagedRecords(id);
  }
  requestDownload(id);
}

void QuendrixDocumentSync::resendDeletedElsewhere(const UUID& id) {
  std::optional<Row> row;
  try {
    row = store_->row(id);
  } catch (const std::exception&) {
    return;
  }
  if (!row) return;
  // Only a local file with changes the cloud never got is sent again. With content equal to the
  // synced hash, nothing is done here and the row stays as it is.
  if (row->bytesState == SyncReceiveBS::local && row->contentHash != row->syncedHash) {
    logLine("\u00AB" + row->name + "\u00BB was deleted on another device but edited here \u2014 sending it again");
    recreateAfterRemoteDeletion(id);
  }
}

}  // namespace vsync

// The sending road: a row's pending bits become staged content and metadata
// records the engine pulls through the record source; the engine's results
// clear the bits, stage the metadata after its content, and announce a full
// storage once per pause. Also the account reset and queued remote deletions.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/core/heap.h"
#include "sync/documents/file_ops.h"
#include "sync/synchroniser/document_sync.h"
#include "sync/synchroniser/path_rules.h"

namespace vsync {

namespace {

bool syncStagingExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// If the file's details cannot be read, the size keeps its default while path and hash are still
// filled in.
cloud::Asset syncStagingAsset(const std::filesystem::path& file, const std::string& sha256) {
  cloud::Asset a;
  a.fileURL = file;
  if (auto info = QuendrixFileOps::fileInfo(file)) a.size = info->size;
  a.sha256 = sha256;
  return a;
}

// A document has two records, metadata and bytes, with different names; either name leads back to
// the same document.
std::optional<UUID> syncStagingDocID(const cloud::RecordID& id) {
  if (auto doc = QuendrixDocsSchema::documentID(id.name)) return doc;
  return QuendrixDocsSchema::documentIDFromBytesRecordName(id.name);
}

// Writes a staged document into a record to send, leaving the fields the
// server keeps as they are. A record the server does not hold yet (built
// without a change tag) keeps nothing of the server's: it carries every field,
// its name and path among them, so that no device ever receives half of one.
void syncStagingWrite(const QDDocumentRecord& staged, const std::set<std::string>& serverKept, cloud::Record& record) {
  // With no kept fields, or for a record without a change tag, the staged document is written
  // whole.
  if (serverKept.empty() || !record.recordChangeTag) {
    staged.write(record);
    return;
  }
  // Writing into an empty record first yields exactly the staged fields, which can then be copied
  // one by one without those the server keeps.
  cloud::Record scratch(record.recordType(), record.recordID());
  staged.write(scratch);
  for (const auto& [key, value] : scratch.values())
    if (!serverKept.count(key)) record.set(key, value);
}

}  // namespace

// ---- the engine's callbacks ------------------------------------------------------------

void QuendrixDocumentSync::wireEngineCallbacks() {
  // The hooks hold a weak pointer so that they do not keep this object alive; a callback that
  // arrives after it has gone does nothing. weak_from_this needs a shared_ptr to own the object
  // already, so this cannot be called from the constructor.
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  auto& h = engine_->hooks;
  h.onActivityChanged = [weak](const SyncActivity& a) {
    if (auto self = weak.lock()) self->handleActivityChanged(a);
  };
  h.onSaved = [weak](const cloud::Record& r) {
    // Results that touch rows or staging are handed to postWork, while hooks that just announce or
    // log act at once.
    if (auto self = weak.lock()) self->postWork([s = self.get(), r] { s->handleSaved(r); });
  };
  h.onSaveFailed = [weak](const cloud::RecordID& id, const cloud::CloudError& e) {
    if (auto self = weak.lock()) self->postWork([s = self.get(), id, e] { s->handleSaveFailed(id, e); });
  };
  h.onSaveWaiting = [weak](const cloud::RecordID& id, const cloud::CloudError& e) {
    const auto doc = syncStagingDocID(id);
    if (!doc) return;
    if (auto self = weak.lock()) self->emitChange(QuendrixDocumentChange::uploadWaiting(*doc, e.explained()));
  };
  h.onDeleted = [weak](const cloud::RecordID& id) {
    // A deletion covers two records but is tracked once per document, so the report for the bytes
    // record is ignored.
    if (!QuendrixDocsSchema::documentID(id.name)) return;
    if (auto self = weak.lock()) self->postWork([s = self.get(), id] { s->handleDeleted(id); });
  };
  h.onDeleteFailed = [weak](const cloud::RecordID& id, const cloud::CloudError& e) {
    if (auto self = weak.lock()) self->handleDeleteFailed(id, e);
  };
  h.onPayloadMissing = [weak](const cloud::RecordID& id) {
    if (auto self = weak.lock()) self->postWork([s = self.get(), id] { s->handlePayloadMissing(id); });
  };
  h.onFieldsStripped = [weak](const cloud::RecordID& id, const std::vector<std::string>& fields) {
    if (!syncStagingDocID(id)) return;
    if (auto self = weak.lock()) self->postWork([s = self.get(), id, fields] { s->handleFieldsStripped(id, fields); });
  };
  h.onAccountSignedOut = [weak] {
    if (auto self = weak.lock()) self->postWork([s = self.get()] { s->resetAfterAccountChange(); });
  };
  h.onQuotaExceeded = [weak](const cloud::RecordID& id) {
    if (auto self = weak.lock()) self->postWork([s = self.get(), id] { s->handleQuotaExceeded(id); });
  };
}

// ---- the record source -------------------------------------------------------------------

std::optional<std::string> QuendrixDocumentSync::recordType(const cloud::RecordID& id) {
  // Zone and name must agree: a document name in the bytes zone yields no type.
  if (id.zone == metadataZoneID_ && QuendrixDocsSchema::documentID(id.name)) return QuendrixDocsSchema::RecordType::document;
  if (id.zone == bytesZoneID_ && QuendrixDocsSchema::documentIDFromBytesRecordName(id.name))
    return QuendrixDocsSchema::RecordType::bytes;
  return std::nullopt;
}

// Fills a record from what is staged at the moment the engine asks, which may be newer than what
// was staged when the save was queued. payloadMissing means the name is a document's but nothing
// is staged for it; other names give nothingToSend.
SyncRecordPopulation QuendrixDocumentSync::populate(cloud::Record& record) {
  const std::string& name = record.recordID().name;
  if (auto id = QuendrixDocsSchema::documentID(name)) {
    std::optional<StagedDocument> staged;
    {
      std::lock_guard lock(stateLock);
      // The staging is copied under the lock, so the record can be written after the lock is
      // released.
      if (auto it = stagedDocuments_.find(*id); it != stagedDocuments_.end()) staged = it->second;
    }
    if (!staged) return SyncRecordPopulation::payloadMissing;
    syncStagingWrite(staged->record, staged->serverKeptFields, record);
    return SyncRecordPopulation::ready;
  }
  if (auto id = QuendrixDocsSchema::documentIDFromBytesRecordName(name)) {
    std::optional<QDDocumentBytesRecord> staged;
    {
      std::lock_guard lock(stateLock);
      if (auto it = stagedBytes_.find(*id); it != stagedBytes_.end()) staged = it->second;
    }
    if (!staged) return SyncRecordPopulation::payloadMissing;
    if (staged->content) record.set(QuendrixDocsSchema::BytesField::content, *staged->content);
    record.set(QuendrixDocsSchema::BytesField::contentHash, staged->contentHash);
    return SyncRecordPopulation::ready;
  }
  return SyncRecordPopulation::nothingToSend;
}

// ---- staging -------------------------------------------------------------------------------

void QuendrixDocumentSync::dropStagedRecords(const UUID& id) {
  // The caller must hold stateLock. The list in stagedBytesHashes_ stays, so stagedFromHere still
  // recognises versions whose staging has been dropped.
  stagedDocuments_.erase(id);
  stagedBytes_.erase(id);
  uploadFractions_.erase(id);
}

// The caller must hold stateLock. Three outcomes: {nothing, false} when nothing was staged,
// {nothing, true} when the staging holds more than was saved and stays, {staging, false} when it
// was fully saved and has been removed.
std::pair<std::optional<QuendrixDocumentSync::StagedDocument>, bool> QuendrixDocumentSync::takeStagedAfterSave(
    const UUID& id, const cloud::Record& saved) {
  auto it = stagedDocuments_.find(id);
  if (it == stagedDocuments_.end()) return {std::nullopt, false};
  // The staging goes only when the saved record already holds all it
  // writes. A report can come after the next batch was built from a newer
  // staging (a page-1 picture made since, say): that one stays to be sent.
  // (Fields the server's schema refused were left out of it, as of this.)
  cloud::Record written = saved;
  // The staging is laid over a copy of the saved record. If the result reads the same, the server
  // has it all; if, say, the staging has a picture the saved record lacks, the two differ and the
  // staging remains.
  engine_->schemaGate().populate(written, [&](cloud::Record& r) {
    syncStagingWrite(it->second.record, it->second.serverKeptFields, r);
  });
  const auto before = QDDocumentRecord::fromRecord(saved);
  const auto after = QDDocumentRecord::fromRecord(written);
  if (!before || !after || !(*before == *after)) return {std::nullopt, true};
  StagedDocument staged = it->second;
  stagedDocuments_.erase(it);
  return {staged, false};
}

// The caller must hold stateLock. Staged bytes of an older version do not count, since the hashes
// are compared.
bool QuendrixDocumentSync::stagedBytesCurrent(const Row& row) {
  auto it = stagedBytes_.find(row.docID);
  return it != stagedBytes_.end() && it->second.contentHash == row.contentHash;
}

// Takes stateLock itself, so callers ask before they take it.
bool QuendrixDocumentSync::stagedFromHere(const UUID& id, const std::string& contentHash) {
  std::lock_guard lock(stateLock);
  const auto it = stagedBytesHashes_.find(id);
  return it != stagedBytesHashes_.end() && std::find(it->second.begin(), it->second.end(), contentHash) != it->second.end();
}

// Builds the metadata as this device would send it now. The row counts as authored here when local
// content differs from the cloud's: with contentHash "b" and remoteHash "a", date, device and
// platform are this device's own. With equal hashes they stay those of the remote version, so a
// rename alone does not claim the edit.
QDDocumentRecord QuendrixDocumentSync::documentRecord(const Row& row, bool includeThumbnail) const {
  const bool local = row.bytesState == QuendrixDocumentStore::BytesState::local;
  const bool sendsLocal = QuendrixPathRules::sendsLocalPath(row);
  const bool authored = local && row.contentHash != row.remoteHash;
  QDDocumentRecord r;
  r.id = row.docID;
  // When the local path is not to be sent, the path the cloud has is used, and the name is derived
  // from it so that the two agree.
  r.relativePath = sendsLocal ? row.relativePath : row.cloudPath.value_or(row.relativePath);
  r.name = sendsLocal ? row.name : QuendrixPathRules::stem(Path(r.relativePath));
  r.contentType = row.contentType;
  r.byteSize = row.byteSize;
  // A cloud-only row has an empty contentHash; the remote hash stands for its content.
  r.contentHash = local ? row.contentHash : row.remoteHash;
  r.modifiedAt = authored ? row.modifiedAt : row.remoteModifiedAt.value_or(row.modifiedAt);
  r.deviceID = authored ? deviceID_ : row.remoteDeviceID;
  r.deviceName = authored ? deviceName_ : row.remoteDeviceName;
  r.appBuild = authored ? appBuild_ : "";
  if (includeThumbnail) {
    const Path thumb = thumbnailPath(row.docID);
    // A picture that cannot be hashed is still attached, with an empty hash, instead of failing
    // the whole record.
    if (syncStagingExists(thumb)) r.thumb = syncStagingAsset(thumb, [&] {
      try {
        return QuendrixFileHash::sha256Hex(thumb);
      } catch (const std::exception&) {
        return std::string();
      }
    }());
  }
  r.appKey = appKey_;
  r.platform = authored ? QuendrixPlatformInfo::rawValue(platform_) : row.remotePlatform;
  if (!row.originDeviceID.empty()) r.originDeviceID = row.originDeviceID;
  r.companionOf = row.companionOf;
  return r;
}

std::set<std::string> QuendrixDocumentSync::serverKeptFields(const Row& row) const {
  using F = QuendrixDocsSchema;
  std::set<std::string> kept;
  if (!QuendrixPathRules::sendsLocalPath(row)) {
    kept.insert(F::DocumentField::name);
    kept.insert(F::DocumentField::relativePath);
  }
  const bool authored = row.bytesState == QuendrixDocumentStore::BytesState::local && row.contentHash != row.remoteHash;
  if (authored) return kept;
  kept.insert(F::DocumentField::appBuild);
  // An empty remote value means this device does not know it, not that the server's field is
  // blank.
  if (row.remoteDeviceID.empty()) kept.insert(F::DocumentField::deviceID);
  if (row.remoteDeviceName.empty()) kept.insert(F::DocumentField::deviceName);
  if (row.remotePlatform.empty()) kept.insert(F::DocumentField::platform);
  if (!row.remoteModifiedAt) kept.insert(F::DocumentField::modifiedAt);
  return kept;
}

// Makes the file whose bytes are uploaded, so later edits to the document do not alter a send
// under way. It may change and save the row. An empty result means there is nothing to stage now:
// the source changed during the copy, the content turned out to be synced already, or an error was
// announced.
std::optional<QuendrixDocumentSync::Path> QuendrixDocumentSync::prepareOutboxCopy(Row& row) {
  const std::string idText = row.docID.uuidString();
  if (!row.contentHash.empty()) {
    const Path ready = outboxDirectory_ / (idText + "-" + row.contentHash);
    // The content hash is part of the name, so an existing file of that name is reused without
    // copying again.
    if (syncStagingExists(ready)) return ready;
  }
  // The leading dot keeps the unfinished copy out of purgeOutbox, which matches names that start
  // with the document's id. The random part keeps two attempts apart.
  const Path temp = outboxDirectory_ / ("." + idText + "-" + UUID::random().uuidString().substr(0, 8));
  try {
    // A plain copy of a file another program may be writing in place: its
    // size and time before and after tell whether the copy is whole.
    std::optional<QuendrixFileOps::FileInfo> before, after;
    withReferencedAccess(row, [&](const Path& source) {
      before = QuendrixFileOps::fileInfo(source);
      std::filesystem::copy_file(source, temp, std::filesystem::copy_options::overwrite_existing);
      std::function<void(const Path&)> hook;
      {
        std::lock_guard lock(stateLock);
        hook = outboxCopyHook_;
      }
      // The hook runs between the copy and the second look at the file, so a change it makes is
      // seen as one made during the copy. It is called without the lock.
      if (hook) hook(source);
      after = QuendrixFileOps::fileInfo(source);
    });
    if (!before || !after || before->size != after->size || before->modifiedAt != after->modifiedAt) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      // Read the file again at the next scan and queue it once more.
      row.fileModifiedAt.reset();
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
      logLine("\u00AB" + row.name + "\u00BB changed while it was copied for upload \u2014 queued again");
      const UUID id = row.docID;
      int attempt;
      {
        std::lock_guard lock(stateLock);
        // Counts failed copies in a row; a whole copy erases the count below. Beyond
        // kMaxTornCopies no retry is posted from here.
        attempt = ++tornCopies_[id];
      }
      // A writer that keeps going is left to the next scan or saved change.
      if (attempt <= kMaxTornCopies) {
        // The retry reads the row from the store afresh, because it may have been changed or
        // deleted in the meantime; a deleted one ends the retry.
        postWork([this, id] {
          std::optional<Row> again;
          try {
            again = store_->row(id);
            if (!again) return;
            refreshRow(*again, fileURL(*again), true);
            store_->upsert(*again);
          } catch (const std::exception&) {
            return;
          }
          queuePendingSends(*again);
        });
      }
      return std::nullopt;
    }
    {
      std::lock_guard lock(stateLock);
      tornCopies_.erase(row.docID);
    }
    // The copy is hashed, not the source, as the copy is what gets sent. If the file was edited
    // since the row was last refreshed, the row takes the copy's hash, size and fingerprint here,
    // and its file date is cleared because the source's state is no longer vouched for.
    const std::string hash = QuendrixFileHash::sha256Hex(temp);
    if (hash != row.contentHash) {
      row.contentHash = hash;
      if (auto info = QuendrixFileOps::fileInfo(temp)) row.byteSize = info->size;
      try {
        row.fingerprint = QuendrixFingerprint::fingerprint(temp);
      } catch (const std::exception&) {
      }
      row.fileModifiedAt.reset();
      // The edit led back to the synced content, so no upload is needed. With the bytes bit
      // cleared, the call to queuePendingSends can still send waiting metadata and will not come
      // back here for bytes.
      if (hash == row.syncedHash) {
        row.pendingMask &= ~Pending::bytes;
        try {
          store_->upsert(row);
        } catch (const std::exception&) {
        }
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        queuePendingSends(row);
        return std::nullopt;
      }
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
    }
    // The copy takes its name in one rename (a send reading a copy of the
    // same bytes meets the old file or the new one, never none); copies of
    // other bytes go.
    const Path ready = outboxDirectory_ / (idText + "-" + hash);
    std::filesystem::rename(temp, ready);
    purgeOutbox(row.docID, hash);
    // Large files' reading (hashes, copies) gives its memory back on this queue's thread.
    if (row.byteSize >= (8 << 20)) platform::heap_release();
    return ready;
  } catch (const std::exception& e) {
    // The pending bits stay set, so the document can be queued again later.
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    logLine("\u00AB" + row.name + "\u00BB could not be prepared for upload \u2014 " + e.what());
    emitChange(QuendrixDocumentChange::uploadFailed(row.docID, e.what()));
    return std::nullopt;
  }
}

// Queues one record per call: bytes first, metadata once no bytes are pending. handleSaved calls
// it again after each save until the mask is empty, so other devices do not get metadata for
// content that has not been uploaded. The row is a private copy.
void QuendrixDocumentSync::queuePendingSends(Row row) {
  using BS = QuendrixDocumentStore::BytesState;
  for (;;) {
    if (!row.enrolled || row.pendingMask == 0) return;
    if (!engine_->hasPrivateEngine()) return;
    // A cloud-only row has no file to upload. With its bytes bit gone the checks start over: an
    // empty mask ends the call, other bits go on to the metadata.
    if (row.bytesState == BS::cloudOnly && (row.pendingMask & Pending::bytes)) {
      row.pendingMask &= ~Pending::bytes;
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
      continue;
    }
    break;
  }
  // The first id is the metadata record, the second the bytes record.
  const auto ids = recordIDs({row.docID});
  if (row.bytesState == BS::local) {
    // A version of the cloud's this device staged itself (its own, told back
    // before its newer one went up) is no other device's to fetch.
    if (!row.remoteHash.empty() && row.remoteHash != row.syncedHash && row.remoteHash != row.contentHash &&
        !stagedFromHere(row.docID, row.remoteHash)) {
      {
        // The cloud has a version this device neither synced, holds nor staged, for example synced
        // "a", local "c", remote "b". Sending now would overwrite it, so staging and queued saves
        // are withdrawn and the remote version is fetched. The row's pending bits are not cleared
        // here.
        std::lock_guard lock(stateLock);
        dropStagedRecords(row.docID);
      }
      engine_->cancelSaves(ids);
      requestDownload(row.docID);
      return;
    }
    if (row.pendingMask & Pending::bytes) {
      bool current;
      {
        std::lock_guard lock(stateLock);
        current = stagedBytesCurrent(row);
      }
      // The same bytes are staged and still waiting; another copy would gain nothing.
      if (current && engine_->hasPendingSave(ids[1])) return;
      const auto copy = prepareOutboxCopy(row);
      // prepareOutboxCopy has already retried, queued or announced whatever follows.
      if (!copy) return;
      {
        std::lock_guard lock(stateLock);
        QDDocumentBytesRecord b;
        b.id = row.docID;
        // The hash is read from the row after the copy was made, since prepareOutboxCopy may have
        // corrected it to match the copied bytes.
        b.content = syncStagingAsset(*copy, row.contentHash);
        b.contentHash = row.contentHash;
        stagedBytes_[row.docID] = b;
        auto& hashes = stagedBytesHashes_[row.docID];
        if (std::find(hashes.begin(), hashes.end(), row.contentHash) == hashes.end()) hashes.push_back(row.contentHash);
        // At most one hash was added, so removing the oldest entry is enough to keep the limit.
        if (hashes.size() > kKeptStagedHashes) hashes.erase(hashes.begin());
      }
      engine_->queueSave(ids[1]);
      setUploadFraction(0.0, row.docID);
      // Metadata bits wait: the report of the saved bytes brings the row back here.
      return;
    }
  }
  if (row.pendingMask & (Pending::metadata | Pending::thumbnail | Pending::rename)) {
    StagedDocument staged;
    // The picture is attached only while its bit is set, so other metadata changes do not upload
    // it again.
    staged.record = documentRecord(row, (row.pendingMask & Pending::thumbnail) != 0);
    staged.serverKeptFields = serverKeptFields(row);
    bool hasProgress;
    {
      std::lock_guard lock(stateLock);
      stagedDocuments_[row.docID] = staged;
      hasProgress = uploadFractions_.count(row.docID) > 0;
    }
    engine_->queueSave(ids[0]);
    // After a bytes upload the progress already stands at a later fraction; it is started at zero
    // only if there is none.
    if (!hasProgress) setUploadFraction(0.0, row.docID);
  }
}

// ---- results of sending ---------------------------------------------------------------------

void QuendrixDocumentSync::handleActivityChanged(const SyncActivity& activity) {
  emitChange(QuendrixDocumentChange::makeActivity(activity));
}

// A saved bytes record clears the bytes bit and makes the metadata follow. A saved metadata record
// brings the row's remote fields up to date and clears the bits it satisfied. Either way, what
// remains pending is queued again.
void QuendrixDocumentSync::handleSaved(const cloud::Record& record) {
  const std::string& name = record.recordID().name;
  if (auto id = QuendrixDocsSchema::documentIDFromBytesRecordName(name)) {
    {
      std::lock_guard lock(stateLock);
      // The count of vanished copies covers failures in a row, so a successful save ends it.
      vanishedCopies_.erase(*id);
    }
    std::string saved;
    const auto* v = record.get(QuendrixDocsSchema::BytesField::contentHash);
    if (v && std::holds_alternative<std::string>(*v)) saved = std::get<std::string>(*v);
    // The staged bytes go once they are the saved ones. Bytes staged since
    // stay staged with their copy: a newer version, or the same bytes queued
    // again while these were in flight (the engine settled the save before
    // this report came, and a send of them may be on its way).
    const bool queuedAgain = engine_->hasPendingSave(recordIDs({*id})[1]);
    std::optional<std::string> kept;
    {
      std::lock_guard lock(stateLock);
      if (auto it = stagedBytes_.find(*id); it != stagedBytes_.end()) {
        // When the saved record carries no hash, the staged one is assumed to be what was saved.
        if (saved.empty()) saved = it->second.contentHash;
        if (it->second.contentHash == saved && !queuedAgain) stagedBytes_.erase(it);
        else kept = it->second.contentHash;
      }
    }
    // Runs after the staging is settled, so the copy that staged bytes still refer to is spared.
    purgeOutbox(*id, kept);
    std::optional<Row> row;
    try {
      row = store_->row(*id);
    } catch (const std::exception&) {
    }
    if (!row) return;
    // If the file was edited during the upload, the hashes differ: the bits stay as they are and
    // the newer version is queued below. Otherwise metadata is marked pending, because the
    // document record must now name the new content.
    if (row->contentHash == saved) {
      row->pendingMask = (row->pendingMask & ~Pending::bytes) | Pending::metadata;
      try {
        store_->upsert(*row);
      } catch (const std::exception&) {
      }
      logLine("\u21E7 bytes of \u00AB" + row->name + "\u00BB (" + std::to_string(row->byteSize) + " bytes)");
      setUploadFraction(stagedUploadFraction, *id);
    }
    queuePendingSends(*row);
    return;
  }
  auto id = QuendrixDocsSchema::documentID(name);
  if (!id) return;
  std::optional<StagedDocument> staged;
  bool restaged;
  {
    std::lock_guard lock(stateLock);
    // Whether the staging was taken or stays is decided under the lock, before the row is read.
    std::tie(staged, restaged) = takeStagedAfterSave(*id, record);
  }
  std::optional<Row> row;
  try {
    row = store_->row(*id);
  } catch (const std::exception&) {
  }
  if (!row) return;
  const auto saved = QDDocumentRecord::fromRecord(record);
  if (!saved) return;
  // What this device would send now, judged before the saved values are
  // taken in (they would make any date the saved one): a change made while
  // the record was in flight keeps its bits.
  const QDDocumentRecord now = documentRecord(*row, false);
  row->syncedHash = saved->contentHash;
  row->remoteHash = saved->contentHash;
  const bool hasModified = record.get(QuendrixDocsSchema::DocumentField::modifiedAt) != nullptr;
  if (hasModified) row->remoteModifiedAt = saved->modifiedAt;
  if (!saved->deviceID.empty()) row->remoteDeviceID = saved->deviceID;
  if (!saved->deviceName.empty()) row->remoteDeviceName = saved->deviceName;
  if (!saved->platform.empty()) row->remotePlatform = saved->platform;
  // The saved path is now the cloud's path. The rename bit goes only if the document is still
  // there locally; one renamed again meanwhile keeps it.
  if (!saved->relativePath.empty()) {
    row->cloudPath = saved->relativePath;
    if (saved->relativePath == row->relativePath) row->pendingMask &= ~Pending::rename;
  }
  // The bits are cleared only if nothing changed while the record was in flight: no newer staging,
  // the same content, no open rename and the same date. Dates within 0.01 s count as equal, so
  // 100.004 matches 100.0 while 100.5 does not.
  if (!restaged && now.contentHash == saved->contentHash && !(row->pendingMask & Pending::rename) &&
      (!hasModified || std::fabs(now.modifiedAt.since1970 - saved->modifiedAt.since1970) < 0.01)) {
    row->pendingMask &= ~(Pending::metadata | Pending::rename);
    // The picture's bit goes only if the staging just saved really contained one; otherwise it
    // stays and the next record carries the picture.
    if (staged && staged->record.thumb) row->pendingMask &= ~Pending::thumbnail;
  }
  try {
    store_->upsert(*row);
  } catch (const std::exception&) {
  }
  logLine("\u21E7 \u00AB" + row->name + "\u00BB");
  if (row->pendingMask != 0) {
    queuePendingSends(*row);
  } else {
    // Completion is reported first, then the entry is removed so that a later upload starts from
    // zero.
    setUploadFraction(1.0, *id);
    std::lock_guard lock(stateLock);
    uploadFractions_.erase(*id);
  }
  emitChange(QuendrixDocumentChange::listChanged());
}

// Drops everything staged for the document, even if just one of its two records failed. The row
// keeps its pending bits, so the change itself is not lost.
void QuendrixDocumentSync::handleSaveFailed(const cloud::RecordID& recordID, const cloud::CloudError& error) {
  const auto id = syncStagingDocID(recordID);
  if (!id) return;
  {
    std::lock_guard lock(stateLock);
    dropStagedRecords(*id);
  }
  purgeOutbox(*id, std::nullopt);
  // A prepared copy that went before its record was sent (a newer staging
  // of the same document replaced it) is no failure of the document: it is
  // staged again from its file, a few times in a row at most.
  constexpr std::string_view kUnreadAsset = "cannot read the asset ";
  // The rest of the message is the path: "cannot read the asset /x/y" gives "/x/y". The prefix has
  // to match the text of the error exactly, trailing space included.
  if (error.userInfo.starts_with(kUnreadAsset)) {
    std::error_code ec;
    const bool gone = !std::filesystem::exists(error.userInfo.substr(kUnreadAsset.size()), ec);
    int tries;
    {
      std::lock_guard lock(stateLock);
      // A copy that still exists but could not be read is a real failure; it counts as zero tries
      // and is announced below.
      tries = gone ? ++vanishedCopies_[*id] : 0;
    }
    std::optional<Row> row;
    if (gone && tries <= kMaxTornCopies) row = storedRow(*id);
    if (row && row->pendingMask != 0) {
      logLine("\u00AB" + row->name + "\u00BB: its prepared copy went before it was sent \u2014 sending it again");
      queuePendingSends(*row);
      return;
    }
  }
  emitChange(QuendrixDocumentChange::uploadFailed(*id, error.explained()));
}

// The stored list holds deletions not yet confirmed; an id leaves it here once the metadata record
// is gone.
void QuendrixDocumentSync::handleDeleted(const cloud::RecordID& recordID) {
  const auto id = QuendrixDocsSchema::documentID(recordID.name);
  if (!id) return;
  auto list = readMetaList("pendingRemoteDeletes");
  std::erase(list, id->uuidString());
  writeMetaList(list, "pendingRemoteDeletes");
}

// Just logged: the list of pending deletions is not changed.
void QuendrixDocumentSync::handleDeleteFailed(const cloud::RecordID& recordID, const cloud::CloudError& error) {
  if (!syncStagingDocID(recordID)) return;
  logLine("deletion of " + recordID.name + " failed for good \u2014 " + error.localizedDescription);
}

// The engine asked for a record with nothing staged. If the row still has pending bits it is
// staged anew; with an empty mask there is nothing to send.
void QuendrixDocumentSync::handlePayloadMissing(const cloud::RecordID& recordID) {
  const auto id = syncStagingDocID(recordID);
  if (!id) return;
  std::optional<Row> row;
  try {
    row = store_->row(*id);
  } catch (const std::exception&) {
  }
  if (row && row->pendingMask != 0) queuePendingSends(*row);
}

// Remembers the document, once, in a stored list; which fields were left out is not recorded.
void QuendrixDocumentSync::handleFieldsStripped(const cloud::RecordID& recordID, const std::vector<std::string>&) {
  const auto id = syncStagingDocID(recordID);
  if (!id) return;
  auto list = readMetaList("schemaGateDeferred");
  if (std::find(list.begin(), list.end(), id->uuidString()) == list.end()) list.push_back(id->uuidString());
  writeMetaList(list, "schemaGateDeferred");
}

// Several records can hit the limit in one pause. Each loses its progress entry, but
// quotaAnnounced_ lets just the first one through to the log and the events.
void QuendrixDocumentSync::handleQuotaExceeded(const cloud::RecordID& recordID) {
  const auto id = syncStagingDocID(recordID);
  bool announce = false;
  {
    std::lock_guard lock(stateLock);
    if (id) uploadFractions_.erase(*id);
    if (!quotaAnnounced_) {
      quotaAnnounced_ = true;
      announce = true;
    }
  }
  if (!announce) return;
  logLine("cloud storage full \u2014 uploads paused until retrySending()");
  emitEvent(QuendrixDocumentEvent::quotaExceeded());
  emitChange(QuendrixDocumentChange::listChanged());
}

// ---- account reset and remote deletions ------------------------------------------------------

std::int64_t QuendrixDocumentSync::initialPendingMask(const UUID& id) const {
  // 7 and 3 differ in a single bit, the one worth 4, which is set only if a thumbnail file exists.
  return syncStagingExists(thumbnailPath(id)) ? 7 : 3;
}

// Removes the document's prepared copies except the one whose hash is given; without a hash all of
// them go. Unfinished copies start with a dot and are not matched.
void QuendrixDocumentSync::purgeOutbox(const UUID& id, const std::optional<std::string>& keeping) {
  const std::string prefix = id.uuidString() + "-";
  std::error_code ec;
  std::filesystem::directory_iterator it(outboxDirectory_, ec), end;
  if (ec) return;
  std::vector<Path> doomed;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    if (keeping && name == prefix + *keeping) continue;
    // Paths are collected first because removing files while the directory is being iterated
    // leaves it unspecified whether the iterator notices.
    doomed.push_back(it->path());
  }
  for (const auto& p : doomed) {
    std::error_code rm;
    std::filesystem::remove(p, rm);
  }
}

void QuendrixDocumentSync::queueRemoteDeletion(const UUID& id) {
  {
    std::lock_guard lock(stateLock);
    dropStagedRecords(id);
  }
  purgeOutbox(id, std::nullopt);
  // The deletion is written to the stored list before the engine hears of it, so a record of it
  // exists until handleDeleted confirms it. An id already listed is not added twice.
  auto list = readMetaList("pendingRemoteDeletes");
  if (std::find(list.begin(), list.end(), id.uuidString()) == list.end()) list.push_back(id.uuidString());
  writeMetaList(list, "pendingRemoteDeletes");
  const auto ids = recordIDs({id});
  // Waiting saves are cancelled before the deletions are queued, so that an old save cannot bring
  // the records back.
  engine_->cancelSaves(ids);
  engine_->queueDeletions(ids);
}

// Forgets what belonged to the previous account and prepares local documents to be sent as if for
// the first time.
void QuendrixDocumentSync::resetAfterAccountChange() {
  {
    std::lock_guard lock(stateLock);
    stagedDocuments_.clear();
    stagedBytes_.clear();
    // Hashes staged for the old account must go too, or stagedFromHere could take another device's
    // version in the new account for this device's own.
    stagedBytesHashes_.clear();
  }
  std::vector<Row> rows;
  try {
    rows = store_->allRows();
  } catch (const std::exception&) {
  }
  for (auto row : rows) {
    // Referenced rows are kept even when cloud-only, as their path is still known. Other
    // cloud-only rows have no local file and are deleted with their thumbnails.
    if (row.bytesState == QuendrixDocumentStore::BytesState::local || row.referencedPath) {
      row.bytesState = QuendrixDocumentStore::BytesState::local;
      // With the remote and synced hashes empty, no content counts as already uploaded, and any
      // local content counts as authored here.
      row.syncedHash = row.remoteHash = row.remoteDeviceID = row.remoteDeviceName = row.remotePlatform = "";
      row.cloudPath.reset();
      row.changeTag.reset();
      row.systemFields.reset();
      row.bytesSystemFields.reset();
      row.remoteModifiedAt.reset();
      // Enrolled rows start over with their full set of bits; the others have nothing to send.
      row.pendingMask = row.enrolled ? initialPendingMask(row.docID) : 0;
      try {
        store_->upsert(row);
        store_->clearSystemFields(row.docID);
      } catch (const std::exception&) {
      }
    } else {
      try {
        store_->deleteRow(row.docID);
      } catch (const std::exception&) {
      }
      std::error_code ec;
      std::filesystem::remove(thumbnailPath(row.docID), ec);
    }
  }
  // These lists name documents and deletions of the old account; kept, they would be applied to
  // the new one.
  writeMetaList({}, "heldRemoteDeletions");
  writeMetaList({}, "pendingRemoteDeletes");
  writeMetaList({}, "schemaGateDeferred");
  std::error_code ec;
  std::vector<Path> items;
  // Everything in the outbox goes, unfinished copies included, which purgeOutbox would have passed
  // over.
  for (std::filesystem::directory_iterator it(outboxDirectory_, ec), end; !ec && it != end; it.increment(ec))
    items.push_back(it->path());
  for (const auto& p : items) {
    std::error_code rm;
    std::filesystem::remove_all(p, rm);
  }
  logLine("cloud account changed \u2014 local sync state reset (files kept)");
  emitChange(QuendrixDocumentChange::listChanged());
}

}  // namespace vsync

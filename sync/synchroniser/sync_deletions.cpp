// Deletions from elsewhere: the durable inbox of fetched deletions, its drain
// at the end of a fetch with the hold of a mass deletion, applying one
// deletion (trash, take out of the sync, forget), the user's answers to held
// deletions, the deletion of the whole zone, and the reconciliation that asks
// the server which synced documents it no longer knows.
#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sync/documents/file_ops.h"
#include "sync/synchroniser/document_sync.h"

namespace vsync {

namespace {

using SyncDeletionsBS = QuendrixDocumentStore::BytesState;
// An id stays in this list until its deletion was applied, held or found to need nothing, so a
// drain cut short is taken up by the next one.
constexpr const char* kSyncDeletionsInbox = "incomingRemoteDeletions";
constexpr std::size_t kSyncDeletionsHoldMinimum = 5;

// At least five, and fewer than twice as many enrolled documents.
bool syncDeletionsTooMany(std::size_t n, std::int64_t enrolled) {
  // Five deletions among 9 enrolled documents are too many (9 < 10), five among 10 are not, and
  // four never are. Callers leave enrolled at 0 when the count cannot be read, so five or more
  // then count as too many.
  return n >= kSyncDeletionsHoldMinimum && enrolled < static_cast<std::int64_t>(2 * n);
}

const char* syncDeletionsReasonName(cloud::ZoneDeletionReason reason) {
  switch (reason) {
    case cloud::ZoneDeletionReason::deleted: return "deleted";
    case cloud::ZoneDeletionReason::purged: return "purged";
    case cloud::ZoneDeletionReason::encryptedDataReset: return "encryptedDataReset";
  }
  return "deleted";
}

}  // namespace

// ---- the inbox ---------------------------------------------------------------------

std::vector<UUID> QuendrixDocumentSync::incomingRemoteDeletionIDs() {
  std::vector<std::string> list;
  {
    std::lock_guard lock(deletionInboxLock_);
    list = readMetaList(kSyncDeletionsInbox);
  }
  std::vector<UUID> ids;
  // Entries that do not parse as an id are passed over.
  for (const auto& s : list)
    if (auto id = UUID::parse(s)) ids.push_back(*id);
  return ids;
}

void QuendrixDocumentSync::appendIncomingRemoteDeletions(const std::vector<UUID>& ids) {
  auto list = readMetaList(kSyncDeletionsInbox);
  const auto before = list.size();
  for (const auto& id : ids) {
    const std::string s = id.uuidString();
    // Tested against the growing list, so an id repeated within ids is also added once. The order
    // of arrival is kept, and nothing is written when all were known.
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
  }
  if (list.size() != before) writeMetaList(list, kSyncDeletionsInbox);
}

void QuendrixDocumentSync::removeIncomingRemoteDeletions(const std::vector<UUID>& ids) {
  if (ids.empty()) return;
  std::set<std::string> gone;
  for (const auto& id : ids) gone.insert(id.uuidString());
  std::lock_guard lock(deletionInboxLock_);
  // Read again here and not taken from the caller's earlier copy, so ids that arrived since then
  // stay in the inbox.
  auto list = readMetaList(kSyncDeletionsInbox);
  std::erase_if(list, [&](const std::string& s) { return gone.count(s) > 0; });
  writeMetaList(list, kSyncDeletionsInbox);
}

// Sorts the inbox into deletions that concern an enrolled document and those that need nothing,
// then either holds the first group as a whole or applies it one by one.
void QuendrixDocumentSync::applyIncomingRemoteDeletions() {
  const auto inbox = incomingRemoteDeletionIDs();
  if (inbox.empty()) return;
  std::vector<UUID> tracked, untracked;
  for (const auto& id : inbox) {
    std::optional<Row> row;
    try {
      row = store_->row(id);
    } catch (const std::exception&) {
    }
    // This is how recreateAfterRemoteDeletion leaves a row as far as the hashes go: both cleared,
    // with sends waiting.
    if (row && row->enrolled && row->syncedHash.empty() && row->remoteHash.empty() &&
        (row->pendingMask & Pending::metadata)) {
      // Sent again as new and not on the server yet: the deletion (a second
      // delivery of one already applied) is of records it no longer has. A
      // plain edit waiting to go up still knows the server's version, so its
      // deletion is a real one (it is kept and sent again below).
      logLine("remote deletion of " + id.uuidString() + " \u2014 sent again from here, nothing to do");
      untracked.push_back(id);
    } else if (row && row->enrolled) {
      tracked.push_back(id);
    } else {
      logLine("remote deletion of " + id.uuidString() + " \u2014 not in the sync on this device, nothing to do");
      untracked.push_back(id);
    }
  }
  // These leave first and do not count towards the mass-deletion test below.
  removeIncomingRemoteDeletions(untracked);
  if (tracked.empty()) return;
  std::int64_t enrolled = 0;
  try {
    enrolled = store_->enrolledCount();
  } catch (const std::exception&) {
  }
  if (syncDeletionsTooMany(tracked.size(), enrolled)) {
    // Joined with what is already held, so an earlier batch still waiting for an answer is not
    // overwritten.
    auto held = heldRemoteDeletionIDs();
    for (const auto& id : tracked)
      if (std::find(held.begin(), held.end(), id) == held.end()) held.push_back(id);
    std::vector<std::string> list;
    for (const auto& id : held) list.push_back(id.uuidString());
    // Written before the ids leave the inbox: an interruption in between leaves them in both
    // lists, while the other order could lose them.
    writeMetaList(list, "heldRemoteDeletions");
    removeIncomingRemoteDeletions(tracked);
    logLine(std::to_string(tracked.size()) + " remote deletions out of " + std::to_string(enrolled) +
            " documents \u2014 HELD, waiting for the user");
    emitChange(QuendrixDocumentChange::remoteDeletionsHeld(held));
    return;
  }
  for (const auto& id : tracked) {
    applyRemoteDeletion(id);
    // Taken out one at a time, each after it was applied. If the drain is interrupted, a deletion
    // met again finds its row gone or out of the sync and needs nothing.
    removeIncomingRemoteDeletions({id});
  }
  emitChange(QuendrixDocumentChange::listChanged());
}

// ---- one deletion ------------------------------------------------------------------

void QuendrixDocumentSync::unenrollRow(Row row) {
  row.enrolled = false;
  row.bytesState = SyncDeletionsBS::local;
  row.pendingMask = 0;
  row.syncedHash.clear();
  row.remoteHash.clear();
  row.cloudPath.reset();
  row.changeTag.reset();
  row.systemFields.reset();
  row.bytesSystemFields.reset();
  try {
    store_->upsert(row);
    store_->clearSystemFields(row.docID);
  } catch (const std::exception&) {
  }
}

// Ends in one of four ways: a file changed here is kept and sent again, an unchanged one goes to
// the trash and its row is deleted, a referenced one only leaves the sync, and a document without
// a local copy is forgotten.
void QuendrixDocumentSync::applyRemoteDeletion(const UUID& id) {
  std::optional<Row> found;
  try {
    found = store_->row(id);
  } catch (const std::exception&) {
  }
  if (!found) return;
  Row row = *found;
  {
    std::lock_guard lock(stateLock);
    // Staged records, queued saves and the outbox go first, so that none of them puts the old
    // version back on the server while the deletion is applied.
    dropStagedRecords(id);
  }
  engine_->cancelSaves(recordIDs({id}));
  purgeOutbox(id, std::nullopt);
  const Path L = fileURL(row);
  auto forget = [&] {
    try {
      store_->deleteRow(id);
    } catch (const std::exception&) {
    }
    // The error code form keeps a missing thumbnail from throwing.
    std::error_code ec;
    std::filesystem::remove(thumbnailPath(id), ec);
  };
  auto referenced = [&] {
    unenrollRow(row);
    logLine("\u00AB" + row.name + "\u00BB (referenced) deleted on another device \u2014 out of the sync, file untouched");
    emitEvent(QuendrixDocumentEvent::referencedDocumentUnenrolled(id, L));
  };
  if (row.bytesState == SyncDeletionsBS::local && localFileExists(row)) {
    Row refreshed = row;
    std::optional<QuendrixFileOps::Hold> hold;
    // Held while the file is hashed and compared. A referenced file is not held, as it will not be
    // moved.
    if (!row.referencedPath) hold.emplace(L);
    // Hashed whatever its size and time say: only a file proven unchanged goes.
    try {
      refreshRow(refreshed, L, true);
    } catch (const std::exception&) {
    }
    bool dirty;
    {
      std::lock_guard lock(stateLock);
      // A document marked dirty counts as changed even when its hash still equals the synced one.
      dirty = dirtyDocuments_.count(id) > 0;
    }
    if (refreshed.contentHash != refreshed.syncedHash || dirty) {
      try {
        // Saved before the next step, because recreateAfterRemoteDeletion reads the row from the
        // store again and would not see this refreshed one.
        store_->upsert(refreshed);
      } catch (const std::exception&) {
      }
      hold.reset();
      logLine("\u00AB" + refreshed.name + "\u00BB deleted on another device but changed here \u2014 kept and sent again");
      recreateAfterRemoteDeletion(id);
      return;
    }
    // A referenced file lives in a place of the user's own, so it leaves the sync and never goes
    // to the trash.
    if (row.referencedPath) return referenced();
    // The move to the trash takes the file's lock itself.
    hold.reset();
    try {
      const Path trashed = QuendrixFileOps::moveToTrash(L, fallbackTrashDirectory_);
      logLine("\u00AB" + row.name + "\u00BB deleted on another device \u2014 moved to the trash (" + trashed.string() +
              ")");
      emitChange(QuendrixDocumentChange::movedToTrash(id, trashed, L, true));
    } catch (const std::exception& e) {
      // With the file still in place, the row stays and only leaves the sync. The return skips
      // forget(), which would drop the document from the list.
      unenrollRow(row);
      logLine("\u00AB" + row.name + "\u00BB deleted on another device \u2014 taken out of the sync; " +
              "the trash refused the file, so it was KEPT at " + L.string() + ": " + e.what());
      emitEvent(QuendrixDocumentEvent::referencedDocumentUnenrolled(id, L));
      return;
    }
    return forget();
  }
  // Reached without a usable local copy: a referenced document keeps its row, any other is removed
  // from the list.
  if (row.referencedPath) return referenced();
  logLine("\u00AB" + row.name + "\u00BB deleted on another device \u2014 removed from the list (no local copy here)");
  forget();
}

// Turns a document the server has deleted back into a new one. It serves both a file changed here
// and the user's choice to keep held deletions.
void QuendrixDocumentSync::recreateAfterRemoteDeletion(const UUID& id) {
  std::optional<Row> found;
  try {
    found = store_->row(id);
  } catch (const std::exception&) {
    return;
  }
  if (!found) return;
  Row row = *found;
  if (row.bytesState == SyncDeletionsBS::local && localFileExists(row)) {
    // These values describe records that no longer exist on the server; left in place, the row
    // would still count as synced.
    row.syncedHash.clear();
    row.remoteHash.clear();
    row.cloudPath.reset();
    row.changeTag.reset();
    row.systemFields.reset();
    row.bytesSystemFields.reset();
    row.enrolled = true;
    // The path bit too: the new metadata record names the document even when
    // its content went up first.
    row.pendingMask = initialPendingMask(id) | Pending::rename;
    try {
      store_->upsert(row);
      store_->clearSystemFields(id);
    } catch (const std::exception&) {
    }
    // Queued from the row just built, after the store was written, so the pending bits are already
    // on record if the send does not finish.
    queuePendingSends(row);
    return;
  }
  // Without the file there is nothing to send: a referenced document leaves the sync and keeps its
  // row, any other loses row and thumbnail.
  if (row.referencedPath) return unenrollRow(row);
  try {
    store_->deleteRow(id);
  } catch (const std::exception&) {
  }
  std::error_code ec;
  std::filesystem::remove(thumbnailPath(id), ec);
}

// ---- held deletions ----------------------------------------------------------------

void QuendrixDocumentSync::applyHeldRemoteDeletions() {
  // Both answers run as posted work and differ only in the step taken for each id.
  postWork([this] { resolveHeldRemoteDeletions([this](const UUID& id) { applyRemoteDeletion(id); }); });
}

void QuendrixDocumentSync::keepHeldRemoteDeletions() {
  postWork([this] { resolveHeldRemoteDeletions([this](const UUID& id) { recreateAfterRemoteDeletion(id); }); });
}

void QuendrixDocumentSync::resolveHeldRemoteDeletions(const std::function<void(const UUID&)>& step) {
  const auto held = heldRemoteDeletionIDs();
  // Emptied before the steps run, so an answer given a second time finds nothing left to resolve.
  writeMetaList({}, "heldRemoteDeletions");
  for (const auto& id : held) step(id);
  emitChange(QuendrixDocumentChange::listChanged());
}

// ---- the zone ----------------------------------------------------------------------

void QuendrixDocumentSync::handleZoneDeletion(cloud::ZoneDeletionReason reason) {
  // Changes still queued for either zone are aimed at what was just deleted, so they go before the
  // reason is looked at.
  engine_->removeQueuedChanges(metadataZoneID_);
  engine_->removeQueuedChanges(bytesZoneID_);
  // Here the documents are still wanted and only the cloud's copy is lost, so they stay enrolled
  // and go up again. The other reasons take every document out of the sync.
  if (reason == cloud::ZoneDeletionReason::encryptedDataReset) {
    logLine("the cloud's encrypted data was reset \u2014 sending the enrolled documents again");
    resetAfterAccountChange();
    try {
      // Read after the reset, so the rows carry the pending bits it left.
      for (const auto& row : store_->pendingRows()) queuePendingSends(row);
    } catch (const std::exception&) {
    }
    return;
  }
  {
    std::lock_guard lock(stateLock);
    stagedDocuments_.clear();
    stagedBytes_.clear();
    stagedBytesHashes_.clear();
  }
  std::vector<Row> rows;
  try {
    rows = store_->allRows();
  } catch (const std::exception&) {
  }
  for (const auto& row : rows) {
    // Whatever has its bytes here, or refers to a file elsewhere, stays in the list; for the rest
    // the content was only in the cloud, so the row goes.
    if (row.bytesState == SyncDeletionsBS::local || row.referencedPath) {
      unenrollRow(row);
    } else {
      try {
        store_->deleteRow(row.docID);
      } catch (const std::exception&) {
      }
      std::error_code ec;
      std::filesystem::remove(thumbnailPath(row.docID), ec);
    }
  }
  // With the zone gone there is nothing left to delete on the server and no held deletion to ask
  // about.
  writeMetaList({}, "pendingRemoteDeletes");
  writeMetaList({}, "heldRemoteDeletions");
  logLine(std::string("the app's cloud data was deleted (") + syncDeletionsReasonName(reason) +
          ") \u2014 documents kept on this device, out of the sync");
  emitChange(QuendrixDocumentChange::listChanged());
}

// ---- reconciliation ----------------------------------------------------------------

void QuendrixDocumentSync::reconcileAfterFetch() {
  if (!engine_->hasContainer()) return;
  // Ids whose deletion is already being sent, held or waiting in the inbox are settled there.
  std::set<std::string> excluded;
  for (const auto& s : readMetaList("pendingRemoteDeletes")) excluded.insert(s);
  for (const auto& s : readMetaList("heldRemoteDeletions")) excluded.insert(s);
  for (const auto& id : incomingRemoteDeletionIDs()) excluded.insert(id.uuidString());
  std::vector<Row> rows;
  try {
    rows = store_->allRows();
  } catch (const std::exception&) {
  }
  std::vector<UUID> candidates;
  for (const auto& row : rows) {
    if (!row.enrolled || row.pendingMask != 0) continue;
    // A document with local bytes needs a synced hash to show that its content went up; one that
    // is only in the cloud came from there.
    if (row.bytesState != SyncDeletionsBS::cloudOnly && row.syncedHash.empty()) continue;
    if (excluded.count(row.docID.uuidString())) continue;
    // A save may still be queued in the engine after the row's own pending bits were cleared.
    if (engine_->hasPendingSave(recordIDs({row.docID})[0])) continue;
    candidates.push_back(row.docID);
  }
  if (candidates.empty()) return;
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  // The query blocks until the server answers, so it gets a thread of its own. The weak pointer
  // lets the synchroniser go before the thread starts its work; once locked, it stays alive until
  // the end.
  std::thread([weak, candidates] {
    if (auto self = weak.lock()) self->reconcileWithServer(candidates);
  }).detach();
}

// Blocks until the fetch is done and returns either the ids the server does not know or a failure,
// never both, so no partial list is mistaken for an answer.
std::pair<std::vector<cloud::RecordID>, std::optional<cloud::CloudError>> QuendrixDocumentSync::unknownRecords(
    const std::vector<cloud::RecordID>& ids) {
  auto client = fetchClient();
  if (!client) return {{}, cloud::CloudError::make(cloud::ErrorCode::internalError, "no cloud account")};
  struct Box {
    std::mutex lock;
    std::vector<cloud::RecordID> unknown;
    std::optional<cloud::CloudError> failure;
  };
  auto box = std::make_shared<Box>();
  auto finished = std::make_shared<std::promise<std::optional<cloud::CloudError>>>();
  auto done = finished->get_future();
  cloud::FetchRecordsCallbacks callbacks;
  callbacks.perRecordResult = [box](const cloud::RecordID& id, const cloud::Record*, const cloud::CloudError* error) {
    if (!error) return;
    std::lock_guard lock(box->lock);
    // Only unknownItem says that a record is gone. Any other error leaves its state open and fails
    // the whole query; the first such error is the one reported.
    if (error->code == cloud::ErrorCode::unknownItem) box->unknown.push_back(id);
    else if (!box->failure) box->failure = *error;
  };
  callbacks.done = [finished](std::optional<cloud::CloudError> error) { finished->set_value(std::move(error)); };
  ++existenceQueries_;
  client->fetchRecords(ids, std::vector<std::string>{}, std::move(callbacks));
  const auto outcome = done.get();
  std::lock_guard lock(box->lock);
  if (box->failure) return {{}, box->failure};
  // A partial failure only sums up the errors of single records, which the box has already sorted.
  if (outcome && outcome->code != cloud::ErrorCode::partialFailure) return {{}, outcome};
  return {box->unknown, std::nullopt};
}

void QuendrixDocumentSync::reconcileWithServer(const std::vector<UUID>& ids) {
  std::vector<UUID> unknown;
  // The last batch may be shorter: 5 ids in batches of 2 would give the ranges 0 to 2, 2 to 4 and
  // 4 to 5.
  for (std::size_t start = 0; start < ids.size(); start += reconciliationBatchSize) {
    const std::size_t end = std::min(ids.size(), start + reconciliationBatchSize);
    std::vector<cloud::RecordID> batch;
    for (std::size_t i = start; i < end; ++i)
      batch.push_back(cloud::RecordID{"doc-" + ids[i].uuidString(), metadataZoneID_});
    auto [missing, failure] = unknownRecords(batch);
    if (failure) {
      logLine("reconciliation skipped \u2014 " + failure->localizedDescription);
      // One failed batch discards the answers of the earlier ones too, so the test for too many
      // missing documents is never made on part of the list.
      return;
    }
    for (const auto& rid : missing)
      if (rid.name.starts_with("doc-"))
        if (auto id = UUID::parse(std::string_view(rid.name).substr(4))) unknown.push_back(*id);
  }
  const std::size_t asked = ids.size();
  // The rows are changed as work, not on this thread. The wait also keeps the object alive,
  // through the reference the thread holds, until the lambda using it has finished.
  onWork([this, unknown, asked] { applyReconciliation(unknown, asked); }).wait();
}

void QuendrixDocumentSync::applyReconciliation(const std::vector<UUID>& unknown, std::size_t askedCount) {
  // The answer came after a stop: what the server holds now is for the next
  // run's own reconciliation to judge.
  if (!engine_->hasPrivateEngine()) return;
  std::vector<Row> candidates;
  for (const auto& id : unknown) {
    std::optional<Row> row;
    try {
      row = store_->row(id);
    } catch (const std::exception&) {
    }
    // Checked again because time passed while the server was asked: the row may have been edited,
    // deleted or taken out of the sync since.
    if (!row || !row->enrolled || row->pendingMask != 0) continue;
    if (engine_->hasPendingSave(recordIDs({id})[0])) continue;
    candidates.push_back(*row);
  }
  if (candidates.empty()) {
    logLine("reconciliation \u2014 the " + std::to_string(askedCount) + " synced document(s) are all on the server");
    return;
  }
  std::int64_t enrolled = 0;
  try {
    enrolled = store_->enrolledCount();
  } catch (const std::exception&) {
  }
  // The same limit as for fetched deletions, but nothing is held here: the rows stay as they are,
  // and a later reconciliation can ask again.
  if (syncDeletionsTooMany(candidates.size(), enrolled)) {
    logLine("reconciliation \u2014 " + std::to_string(candidates.size()) + " of " + std::to_string(enrolled) +
            " synced documents are not on the server: too many to be deletions, nothing changed");
    return;
  }
  for (const auto& row : candidates) {
    {
      std::lock_guard lock(stateLock);
      // As with a fetched deletion, what was staged or waiting in the outbox must not bring the
      // document back.
      dropStagedRecords(row.docID);
    }
    purgeOutbox(row.docID, std::nullopt);
    // Only a document with neither local bytes nor a referenced file loses its row.
    if (row.bytesState == SyncDeletionsBS::cloudOnly && !row.referencedPath) {
      try {
        store_->deleteRow(row.docID);
      } catch (const std::exception&) {
      }
      std::error_code ec;
      std::filesystem::remove(thumbnailPath(row.docID), ec);
      logLine("\u00AB" + row.name + "\u00BB is no longer in the cloud \u2014 removed from the list (no local copy here)");
      continue;
    }
    const Path L = fileURL(row);
    // A record missing on the server is weaker evidence than a fetched deletion, so the local file
    // stays where it is and never goes to the trash.
    unenrollRow(row);
    logLine("\u00AB" + row.name + "\u00BB is no longer in the cloud (deleted on another device?) \u2014 " +
            "taken out of the sync, local file kept at " + L.string());
    // Sent for each document kept here, not only for referenced ones.
    emitEvent(QuendrixDocumentEvent::referencedDocumentUnenrolled(row.docID, L));
  }
  emitChange(QuendrixDocumentChange::listChanged());
}

}  // namespace vsync

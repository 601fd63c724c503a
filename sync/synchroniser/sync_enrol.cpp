// Enrolling files, noting saved changes, reaching a row's file (through the
// bookmark of a file enrolled in place), and the public document operations.
#include <unistd.h>

#include <system_error>

#include "sync/core/atomic_install.h"
#include "sync/documents/file_ops.h"
#include "sync/synchroniser/document_sync.h"
#include "sync/synchroniser/path_rules.h"

namespace vsync {

namespace {

bool syncEnrolExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

bool syncEnrolReadable(const std::filesystem::path& p) { return ::access(p.c_str(), R_OK) == 0; }

std::string syncEnrolResolvedPath(const std::filesystem::path& p) {
  std::error_code ec;
  auto r = std::filesystem::weakly_canonical(std::filesystem::absolute(p), ec);
  if (ec) r = std::filesystem::absolute(p).lexically_normal();
  return r.string();
}

}  // namespace

// ---- reaching files ----------------------------------------------------------------

void QuendrixDocumentSync::withReferencedAccess(const Row& row, const std::function<void(const Path&)>& body) {
  const Path url = fileURL(row);
  if (!row.referencedPath || !row.bookmark || syncEnrolReadable(url)) return body(url);
  const auto resolved = QuendrixBookmark::resolve(*row.bookmark);
  if (!resolved) return body(url);
  // Security-scoped access is a no-op here.
  body(syncEnrolExists(url) ? url : resolved->url);
}

bool QuendrixDocumentSync::refreshFileState(Row& row, const Path& url, bool force) {
  const auto info = QuendrixFileOps::fileInfo(url);
  if (!info) throw QuendrixDocumentSyncError::notARegularFile(url);
  row.name = QuendrixPathRules::stem(url);
  if (row.contentType.empty()) row.contentType = contentTypeProvider_(url);
  if (!force && !row.contentHash.empty() && QuendrixPathRules::looksUnchanged(row, info->size, info->modifiedAt))
    return false;
  const std::string hash = QuendrixFileHash::sha256Hex(url);
  const bool changed = hash != row.contentHash;
  row.contentHash = hash;
  row.byteSize = info->size;
  row.modifiedAt = info->modifiedAt;
  row.fileModifiedAt = info->modifiedAt;
  try {
    row.fingerprint = QuendrixFingerprint::fingerprint(url);
  } catch (const std::exception&) {
    row.fingerprint = "";
  }
  return changed;
}

bool QuendrixDocumentSync::refreshRow(Row& row, const Path& url, bool force) {
  if (row.referencedPath && row.bookmark && !syncEnrolReadable(url)) {
    Row copy = row;
    bool changed = false;
    withReferencedAccess(row, [&](const Path& u) { changed = refreshFileState(copy, u, force); });
    row = copy;
    return changed;
  }
  return refreshFileState(row, url, force);
}

// ---- enrolment -----------------------------------------------------------------------

UUID QuendrixDocumentSync::enrolFile(const Path& fileURL, const CompanionArgument& companion) {
  const auto rel = relativePath(fileURL);
  if (!rel) throw QuendrixDocumentSyncError::outsideDocumentsDirectory(fileURL);
  const std::string R = *rel;
  const Path U = documentsDirectory_ / R;
  if (!QuendrixFileOps::fileInfo(U)) throw QuendrixDocumentSyncError::notARegularFile(fileURL);
  auto companionText = [&]() -> std::optional<std::string> {
    if (companion && *companion) return (*companion)->uuidString();
    return std::nullopt;
  };

  // A cloud-only document at the same path whose content this file is not
  // moves aside.
  if (auto existing = store_->row(R); existing && existing->bytesState == QuendrixDocumentStore::BytesState::cloudOnly) {
    bool same = QuendrixDocumentTag::read(U) == std::optional<UUID>(existing->docID);
    if (!same) {
      try {
        same = QuendrixFileHash::sha256Hex(U) == existing->remoteHash;
      } catch (const std::exception&) {
        same = false;
      }
    }
    if (!same) {
      const std::string aside = freeRelativePath(R, existing->docID);
      if (aside != R) {
        if (!existing->cloudPath && QuendrixPathRules::hasSyncedContent(*existing)) existing->cloudPath = R;
        existing->relativePath = aside;
      }
      store_->upsert(*existing);
    }
  }

  auto row = store_->row(R);
  if (!row) {
    UUID id = UUID::random();
    bool fromTag = false;
    if (auto tag = QuendrixDocumentTag::read(U)) {
      auto tagged = store_->row(*tag);
      if (!tagged) {
        id = *tag;
        fromTag = true;
      } else if (tagged->bytesState == QuendrixDocumentStore::BytesState::cloudOnly || !localFileExists(*tagged)) {
        return *moveRowHere(*tagged, R, companion);
      }
    }
    Row r;
    r.docID = id;
    r.relativePath = R;
    r.name = QuendrixPathRules::stem(U);
    r.contentType = contentTypeProvider_(U);
    const auto info = QuendrixFileOps::fileInfo(U);
    if (info) {
      r.modifiedAt = info->modifiedAt;
      r.byteSize = info->size;
    }
    r.bytesState = QuendrixDocumentStore::BytesState::local;
    r.enrolled = true;
    r.companionOf = companionText();
    r.originDeviceID = fromTag ? "" : deviceID_;
    refreshRow(r, U, true);
    r.pendingMask = initialPendingMask(r.docID);
    store_->upsert(r);
    QuendrixDocumentTag::write(r.docID, U);
    queuePendingSends(r);
    logLine("\u00AB" + r.name + "\u00BB enrolled (" + std::to_string(r.byteSize) + " bytes)");
    emitChange(QuendrixDocumentChange::listChanged());
    return r.docID;
  }

  if (!(row->enrolled && row->bytesState == QuendrixDocumentStore::BytesState::local)) {
    if (companion) row->companionOf = companionText();
    row->enrolled = true;
    row->bytesState = QuendrixDocumentStore::BytesState::local;
    refreshRow(*row, U, true);
    if (!row->remoteHash.empty() && row->remoteHash == row->contentHash) row->syncedHash = row->contentHash;
    else row->pendingMask |= initialPendingMask(row->docID);
    store_->upsert(*row);
    QuendrixDocumentTag::write(row->docID, U);
    queuePendingSends(*row);
    logLine("\u00AB" + row->name + "\u00BB enrolled");
    emitChange(QuendrixDocumentChange::listChanged());
    return row->docID;
  }

  if (!companion || companionText() == row->companionOf) return row->docID;
  row->companionOf = companionText();
  row->pendingMask |= Pending::metadata;
  store_->upsert(*row);
  queuePendingSends(*row);
  emitChange(QuendrixDocumentChange::listChanged());
  return row->docID;
}

std::optional<UUID> QuendrixDocumentSync::moveRowHere(Row row, const std::string& R, const CompanionArgument& companion) {
  const Path O = fileURL(row);
  const Path U = documentsDirectory_ / R;
  const std::string old = row.relativePath;
  row.relativePath = R;
  row.referencedPath.reset();
  row.bookmark.reset();
  if (companion) row.companionOf = *companion ? std::optional<std::string>((*companion)->uuidString()) : std::nullopt;
  row.enrolled = true;
  row.bytesState = QuendrixDocumentStore::BytesState::local;
  refreshRow(row, U, true);
  if (row.contentHash != row.syncedHash) row.pendingMask |= Pending::bytes;
  row.pendingMask |= Pending::metadata;
  QuendrixPathRules::notePathChange(row, old);
  store_->upsert(row);
  queuePendingSends(row);
  emitChange(QuendrixDocumentChange::documentMoved(row.docID, O, U));
  return row.docID;
}

UUID QuendrixDocumentSync::enrolReferencedFile(const Path& fileURL, const std::optional<std::string>& cloudPath,
                                               const std::optional<std::string>& bookmark,
                                               const std::optional<UUID>& companionOf) {
  const std::string P = syncEnrolResolvedPath(fileURL);
  const Path U(P);
  if (!QuendrixFileOps::fileInfo(U)) throw QuendrixDocumentSyncError::notARegularFile(fileURL);
  const std::string C = QuendrixPathRules::sanitizedRelativePath(cloudPath.value_or(""), U.filename().string());
  const std::optional<std::string> companionText =
      companionOf ? std::optional<std::string>(companionOf->uuidString()) : std::nullopt;
  auto row = store_->rowReferencedPath(P);
  if (!row) {
    Row r;
    r.docID = UUID::random();
    r.relativePath = C;
    r.bookmark = bookmark;
    r.name = QuendrixPathRules::stem(U);
    r.contentType = contentTypeProvider_(U);
    r.referencedPath = P;
    r.companionOf = companionText;
    r.originDeviceID = deviceID_;
    refreshRow(r, U, true);
    r.pendingMask = initialPendingMask(r.docID);
    store_->upsert(r);
    queuePendingSends(r);
    logLine("\u00AB" + r.name + "\u00BB enrolled, referenced in place (" + std::to_string(r.byteSize) + " bytes)");
    emitChange(QuendrixDocumentChange::listChanged());
    return r.docID;
  }
  if (bookmark) row->bookmark = bookmark;
  bool changed = false;
  if (row->relativePath != C) {
    const std::string old = row->relativePath;
    row->relativePath = C;
    QuendrixPathRules::notePathChange(*row, old);
    changed = true;
  }
  if (companionText != row->companionOf) {
    row->companionOf = companionText;
    changed = true;
  }
  if (!(row->enrolled && row->bytesState == QuendrixDocumentStore::BytesState::local)) {
    row->enrolled = true;
    row->bytesState = QuendrixDocumentStore::BytesState::local;
    refreshRow(*row, U, true);
    if (!row->remoteHash.empty() && row->remoteHash == row->contentHash) {
      row->syncedHash = row->contentHash;
      row->pendingMask |= Pending::metadata;
    } else {
      row->pendingMask |= initialPendingMask(row->docID);
    }
    store_->upsert(*row);
    queuePendingSends(*row);
    logLine("\u00AB" + row->name + "\u00BB (referenced) enrolled again");
    emitChange(QuendrixDocumentChange::listChanged());
    return row->docID;
  }
  if (changed) {
    row->pendingMask |= Pending::metadata;
    store_->upsert(*row);
    queuePendingSends(*row);
    emitChange(QuendrixDocumentChange::listChanged());
    return row->docID;
  }
  store_->upsert(*row);
  return row->docID;
}

// ---- noting local changes ------------------------------------------------------------

bool QuendrixDocumentSync::acceptsNewFile(const Path& fileURL, const std::string& rel) {
  std::size_t start = 0;
  while (start <= rel.size()) {
    auto slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    if (slash > start && rel[start] == '.') return false;
    start = slash + 1;
  }
  const auto filter = fileFilter();
  return filter ? filter(fileURL) : true;
}

std::optional<UUID> QuendrixDocumentSync::handleLocalChange(const Path& url) {
  if (auto rel = relativePath(url)) {
    const Path U = documentsDirectory_ / *rel;
    std::optional<Row> row;
    try {
      row = store_->row(*rel);
    } catch (const std::exception&) {
    }
    if (!row) {
      if (auto tag = QuendrixDocumentTag::read(U)) {
        std::optional<Row> tagged;
        try {
          tagged = store_->row(*tag);
        } catch (const std::exception&) {
        }
        if (tagged) {
          const Path O = fileURL(*tagged);
          if (!syncEnrolExists(O)) {
            const std::string old = tagged->relativePath;
            tagged->relativePath = *rel;
            tagged->referencedPath.reset();
            tagged->bookmark.reset();
            tagged->pendingMask |= Pending::metadata;
            QuendrixPathRules::notePathChange(*tagged, old);
            emitChange(QuendrixDocumentChange::documentMoved(tagged->docID, O, U));
            row = tagged;
          }
        }
      }
    }
    if (row) return noteChange(*row, U);
    if (syncAll() && acceptsNewFile(U, *rel)) {
      try {
        return enrolFile(U, std::nullopt);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
  std::optional<Row> row;
  try {
    row = store_->rowReferencedPath(syncEnrolResolvedPath(url));
  } catch (const std::exception&) {
  }
  if (!row) return std::nullopt;
  return noteChange(*row, fileURL(*row));
}

std::optional<UUID> QuendrixDocumentSync::noteChange(Row row, const Path& url) {
  {
    std::lock_guard lock(stateLock);
    dirtyDocuments_.erase(row.docID);
  }
  try {
    refreshRow(row, url, true);
  } catch (const std::exception& e) {
    logLine("noteLocalChange: \u00AB" + row.name + "\u00BB unreadable \u2014 " + e.what());
    return std::nullopt;
  }
  row.bytesState = QuendrixDocumentStore::BytesState::local;
  try {
    if (row.enrolled) {
      if (!row.referencedPath) QuendrixDocumentTag::write(row.docID, url);
      if (row.contentHash != row.syncedHash || row.syncedHash.empty()) row.pendingMask |= Pending::metadata | Pending::bytes;
      store_->upsert(row);
    } else {
      store_->upsert(row);
    }
  } catch (const std::exception&) {
  }
  if (row.enrolled) {
    queuePendingSends(row);
    emitChange(QuendrixDocumentChange::listChanged());
  }
  return row.docID;
}

// ---- public document operations --------------------------------------------------------

UUID QuendrixDocumentSync::enrol(const Path& fileURL) {
  return onWorkAndWait("enrol(fileURL:)", [&] { return enrolFile(fileURL, std::nullopt); });
}

UUID QuendrixDocumentSync::enrol(const Path& fileURL, const std::optional<UUID>& companionOf) {
  return onWorkAndWait("enrol(fileURL:companionOf:)",
                       [&] { return enrolFile(fileURL, CompanionArgument(companionOf)); });
}

UUID QuendrixDocumentSync::enrol(const Path& fileURL, const std::optional<UUID>& companionOf,
                                 const Reference& reference) {
  return onWorkAndWait("enrol(fileURL:companionOf:reference:)", [&] {
    if (relativePath(fileURL)) return enrolFile(fileURL, CompanionArgument(companionOf));
    return enrolReferencedFile(fileURL, reference.cloudPath, reference.bookmark, companionOf);
  });
}

std::pair<UUID, QuendrixDocumentSync::Path> QuendrixDocumentSync::bringIntoFolder(const Path& fileURL, bool move) {
  if (auto rel = relativePath(fileURL)) return {enrolFile(fileURL, std::nullopt), documentsDirectory_ / *rel};
  const Path destination = QuendrixFileOps::uniqueURL(documentsDirectory_ / fileURL.filename());
  if (move) {
    QuendrixFileOps::coordinatedMove(fileURL, destination);
  } else {
    QuendrixFileOps::Hold hold(destination);
    AtomicInstall::install(fileURL, destination);
  }
  return {enrolFile(destination, std::nullopt), destination};
}

std::pair<UUID, QuendrixDocumentSync::Path> QuendrixDocumentSync::moveIntoFolder(const Path& fileURL) {
  return onWorkAndWait("moveIntoFolder", [&] { return bringIntoFolder(fileURL, true); });
}

std::pair<UUID, QuendrixDocumentSync::Path> QuendrixDocumentSync::copyIntoFolder(const Path& fileURL) {
  return onWorkAndWait("copyIntoFolder", [&] { return bringIntoFolder(fileURL, false); });
}

bool QuendrixDocumentSync::isEnrolled(const UUID& id) {
  try {
    auto row = store_->row(id);
    return row && row->enrolled;
  } catch (const std::exception&) {
    return false;
  }
}

void QuendrixDocumentSync::noteLocalChange(const Path& fileURL) {
  postWork([this, fileURL] { handleLocalChange(fileURL); });
}

void QuendrixDocumentSync::noteLocalChange(const Path& fileURL, std::function<void(std::optional<UUID>)> completion) {
  postWork([this, fileURL, completion = std::move(completion)] {
    const auto id = handleLocalChange(fileURL);
    if (completion) postCallback([completion, id] { completion(id); });
  });
}

std::future<std::optional<UUID>> QuendrixDocumentSync::noteLocalChangeReturningDocID(const Path& fileURL) {
  auto promise = std::make_shared<std::promise<std::optional<UUID>>>();
  auto future = promise->get_future();
  noteLocalChange(fileURL, [promise](std::optional<UUID> id) { promise->set_value(id); });
  return future;
}

void QuendrixDocumentSync::takeOutOfSync(const UUID& id, bool keepLocalFile) {
  onWorkAndWait("takeOutOfSync", [&] {
    auto row = store_->row(id);
    if (!row) throw QuendrixDocumentSyncError::unknownDocument(id);
    queueRemoteDeletion(id);
    const bool hasFile = row->bytesState == QuendrixDocumentStore::BytesState::local || row->referencedPath;
    if (keepLocalFile && hasFile) {
      row->bytesState = QuendrixDocumentStore::BytesState::local;
      row->enrolled = false;
      row->pendingMask = 0;
      row->syncedHash = "";
      row->remoteHash = "";
      row->cloudPath.reset();
      row->changeTag.reset();
      row->systemFields.reset();
      row->bytesSystemFields.reset();
      store_->upsert(*row);
      store_->clearSystemFields(row->docID);
    } else {
      if (row->bytesState == QuendrixDocumentStore::BytesState::local && localFileExists(*row)) {
        const Path place = fileURL(*row);
        const Path trashed = trashLocalFile(*row);
        emitChange(QuendrixDocumentChange::movedToTrash(id, trashed, place));
      }
      store_->deleteRow(id);
      std::error_code ec;
      std::filesystem::remove(thumbnailPath(id), ec);
    }
    logLine("\u00AB" + row->name + "\u00BB taken out of the sync" + (keepLocalFile ? " (local file kept)" : ""));
    emitChange(QuendrixDocumentChange::listChanged());
  });
}

void QuendrixDocumentSync::retryUpload(const UUID& id) {
  onWorkAndWait("retryUpload", [&] {
    auto row = store_->row(id);
    if (!row) throw QuendrixDocumentSyncError::unknownDocument(id);
    if (!row->enrolled) return;
    if (engine_->isQuotaPaused()) retrySendingNow();
    if (row->bytesState == QuendrixDocumentStore::BytesState::local && localFileExists(*row)) {
      refreshRow(*row, fileURL(*row), true);
      if (row->contentHash != row->syncedHash || row->syncedHash.empty())
        row->pendingMask |= Pending::metadata | Pending::bytes;
    }
    if (row->pendingMask == 0) row->pendingMask = Pending::metadata;
    store_->upsert(*row);
    {
      std::lock_guard lock(stateLock);
      dropStagedRecords(id);
    }
    engine_->cancelSaves(recordIDs({id}));
    queuePendingSends(*row);
    emitChange(QuendrixDocumentChange::listChanged());
  });
}

void QuendrixDocumentSync::retrySending() {
  postWork([this] { retrySendingNow(); });
}

void QuendrixDocumentSync::retrySendingNow() {
  const bool paused = engine_->isQuotaPaused();
  engine_->resumeSending();
  {
    std::lock_guard lock(stateLock);
    quotaAnnounced_ = false;
  }
  try {
    for (const auto& row : store_->pendingRows()) queuePendingSends(row);
  } catch (const std::exception&) {
  }
  if (paused) {
    logLine("sending resumed after the quota pause");
    emitEvent(QuendrixDocumentEvent::sendingResumed());
  }
}

void QuendrixDocumentSync::setUnsavedChanges(bool dirty, const UUID& id) {
  bool cleared = false;
  {
    std::lock_guard lock(stateLock);
    if (dirty) dirtyDocuments_.insert(id);
    else cleared = dirtyDocuments_.erase(id) > 0;
  }
  // A newer version that arrived while the edits were unsaved is fetched now.
  if (!cleared) return;
  postWork([this, id] {
    std::optional<Row> row;
    try {
      row = store_->row(id);
    } catch (const std::exception&) {
    }
    if (row && row->enrolled && !row->remoteHash.empty() && row->remoteHash != row->syncedHash &&
        row->remoteHash != row->contentHash)
      requestDownload(id);
  });
}

void QuendrixDocumentSync::setThumbnail(const Path& pngURL, const UUID& id) {
  onWorkAndWait("setThumbnail", [&] {
    auto row = store_->row(id);
    if (!row) throw QuendrixDocumentSyncError::unknownDocument(id);
    AtomicInstall::install(pngURL, thumbnailPath(id));
    if (!row->enrolled) return;
    store_->addPending(Pending::metadata | Pending::thumbnail, id);
    if (auto again = store_->row(id)) queuePendingSends(*again);
    emitChange(QuendrixDocumentChange::listChanged());
  });
}

}  // namespace vsync

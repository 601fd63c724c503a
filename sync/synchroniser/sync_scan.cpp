// The folder scan and the check of documents enrolled in place: the store
// follows what lies in the folder (changed, moved, missing and returning
// files, new files under Send All Documents) and where referenced files went.
#include <sys/stat.h>
#include <unistd.h>

#include <fts.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "sync/documents/file_ops.h"
#include "sync/synchroniser/document_sync.h"
#include "sync/synchroniser/path_rules.h"

namespace vsync {

namespace {

// The link itself is examined, not its target, so a link whose target has gone still counts as
// present. Errors go into ec instead of being thrown.
bool syncScanExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

bool syncScanIsPackage(const std::filesystem::path& p) {
  // Folders are descended into; this system knows no packages.
  (void)p;
  return false;
}

}  // namespace

// Lists the regular files below the folder that pass the filter, with paths relative to it. When
// *readable comes back false the list may be partial, so a caller must not take an absent file for
// a deleted one. The flag may be null.
std::vector<QuendrixDocumentSync::ScannedFile> QuendrixDocumentSync::scanDocumentsFolder(bool* readable) {
  if (readable) *readable = true;
  std::vector<ScannedFile> out;
  const auto filter = fileFilter();
  std::string root = documentsDirectory_.string();
  // fts_open wants a null-terminated array of writable strings, so root is a local copy that has
  // to outlive the walk.
  char* roots[] = {root.data(), nullptr};
  // Physical walk: symbolic links are never followed.
  // the folder itself may be reached through one.
  FTS* fts = ::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
  if (!fts) {
    if (readable) *readable = false;
    return out;
  }
  for (;;) {
    // fts_read returns null both at the end and on an error; errno tells the two apart, so a value
    // left by an earlier call must be cleared first.
    errno = 0;
    FTSENT* e = ::fts_read(fts);
    if (!e) {
      // The walk ended on an error rather than at its end.
      if (errno != 0 && readable) *readable = false;
      break;
    }
    // Level 0 is the folder itself, which is walked even if its own name starts with a dot. Below
    // it a hidden folder is pruned whole and a hidden file is passed over.
    if (e->fts_level > 0 && e->fts_name[0] == '.') {
      if (e->fts_info == FTS_D) ::fts_set(fts, e, FTS_SKIP);
      continue;
    }
    if (e->fts_info == FTS_DNR || (e->fts_info == FTS_ERR && e->fts_level == 0)) {
      // A folder that cannot be read is not an empty one.
      if (readable) *readable = false;
      continue;
    }
    if (e->fts_info == FTS_D && e->fts_level > 0 && syncScanIsPackage(e->fts_path)) {
      ::fts_set(fts, e, FTS_SKIP);
      continue;
    }
    // Leaves regular files; links, and folders on both their visits, drop out here.
    if (e->fts_info != FTS_F) continue;
    const std::filesystem::path url(e->fts_path);
    if (filter && !filter(url)) continue;
    // Below the walked folder, never through a link: the path's own rest.
    std::string rel = url.string().substr(root.size());
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    // With root "/a/docs", the path "/a/docs/x/y.txt" is cut to "/x/y.txt" and then to "x/y.txt".
    // Nothing remains when the entry is the root itself.
    if (rel.empty()) continue;
    ScannedFile f;
    f.relativePath = rel;
    f.url = documentsDirectory_ / rel;
    f.size = static_cast<std::int64_t>(e->fts_statp->st_size);
    // Seconds and nanoseconds join in one double: 10 s and 500000000 ns give 10.5.
    f.modifiedAt = cloud::Date{static_cast<double>(e->fts_statp->st_mtim.tv_sec) +
                               e->fts_statp->st_mtim.tv_nsec / 1e9};
    out.push_back(std::move(f));
  }
  ::fts_close(fts);
  return out;
}

// Rows are first compared with the files at their own paths. Rows left without a file are then
// matched against files no local row claims, and what remains of those files is taken as returning
// or new. That order matters: a moved file enrolled as new before the match would become a second
// document.
void QuendrixDocumentSync::scanLocalChanges() {
  using BS = QuendrixDocumentStore::BytesState;
  std::vector<Row> rows;
  try {
    rows = store_->allRows();
  } catch (const std::exception&) {
  }
  std::vector<Row> referenced;
  for (const auto& r : rows)
    if (r.referencedPath) referenced.push_back(r);
  // Referenced documents live outside the folder, so they are checked even when the folder is
  // absent or unreadable.
  bool changed = checkReferencedDocuments(referenced);
  // Without this return an absent folder would make each local row look deleted, and some of those
  // deletions would be queued for the cloud.
  if (!syncScanExists(documentsDirectory_)) {
    if (changed) emitChange(QuendrixDocumentChange::listChanged());
    return;
  }
  bool readable = true;
  const auto scanned = scanDocumentsFolder(&readable);
  if (!readable) {
    logLine("the synced folder cannot be read \u2014 its documents are left as they are");
    if (changed) emitChange(QuendrixDocumentChange::listChanged());
    return;
  }
  // The map and the fresh list hold pointers into scanned, which must stay unchanged until the
  // end.
  std::map<std::string, const ScannedFile*> byPath;
  for (const auto& f : scanned) byPath[f.relativePath] = &f;
  // Paths of cloud-only rows are left out, so a file that reappears at such a path counts as fresh
  // and can be matched by its tag.
  std::set<std::string> localPaths;
  for (const auto& r : rows)
    if (!r.referencedPath && r.bytesState == BS::local) localPaths.insert(r.relativePath);

  std::vector<Row> missing;
  for (auto row : rows) {
    if (row.referencedPath || row.bytesState != BS::local) continue;
    const auto it = byPath.find(row.relativePath);
    if (it == byPath.end()) {
      missing.push_back(row);
      continue;
    }
    const ScannedFile& f = *it->second;
    // Size and date decide whether the file has to be read again at all.
    if (QuendrixPathRules::looksUnchanged(row, f.size, f.modifiedAt)) continue;
    try {
      // A file that was merely touched keeps its hash and gets no new bits; a send needs content
      // that differs from what was last synced.
      if (refreshRow(row, f.url, false) && row.enrolled && row.contentHash != row.syncedHash)
        row.pendingMask |= Pending::metadata | Pending::bytes;
    } catch (const std::exception&) {
    }
    try {
      store_->upsert(row);
    } catch (const std::exception&) {
    }
    if (row.pendingMask != 0) queuePendingSends(row);
    changed = true;
  }

  std::vector<const ScannedFile*> fresh;
  for (const auto& f : scanned)
    if (!localPaths.count(f.relativePath)) fresh.push_back(&f);

  // The document tag is tried first, as it names the document even if the content changed during
  // the move. A matched file leaves fresh, so no two rows can claim it and it is not enrolled
  // again below.
  for (auto row : missing) {
    const ScannedFile* found = nullptr;
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
      if (QuendrixDocumentTag::read((*it)->url) == std::optional<UUID>(row.docID)) {
        found = *it;
        fresh.erase(it);
        break;
      }
    }
    if (!found && !row.fingerprint.empty()) {
      for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        // Comparing sizes first spares computing a fingerprint for files that cannot match.
        if ((*it)->size != row.byteSize) continue;
        std::string fp;
        try {
          fp = QuendrixFingerprint::fingerprint((*it)->url);
        } catch (const std::exception&) {
          continue;
        }
        if (fp == row.fingerprint) {
          found = *it;
          fresh.erase(it);
          break;
        }
      }
    }
    if (found) {
      // The old path and name are kept now because the row is overwritten next, while the path
      // note, the log and the event still need them.
      const Path oldURL = documentsDirectory_ / row.relativePath;
      const std::string oldPath = row.relativePath, oldName = row.name;
      row.relativePath = found->relativePath;
      row.name = QuendrixPathRules::stem(found->url);
      if (row.enrolled) row.pendingMask |= Pending::metadata;
      QuendrixPathRules::notePathChange(row, oldPath);
      try {
        if (refreshRow(row, found->url, false) && row.enrolled && row.contentHash != row.syncedHash)
          row.pendingMask |= Pending::bytes;
      } catch (const std::exception&) {
      }
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
      // A file found by fingerprint may carry no tag; writing it lets the next move be recognised
      // directly.
      QuendrixDocumentTag::write(row.docID, found->url);
      logLine("\u00AB" + oldName + "\u00BB moved to " + row.relativePath);
      emitChange(QuendrixDocumentChange::documentMoved(row.docID, oldURL, found->url));
      queuePendingSends(row);
    } else if (row.enrolled && !row.syncedHash.empty()) {
      // The cloud holds a synced version, so the row survives without local bytes. Its hash is
      // emptied and the bytes bit cleared, since there is no file left to send.
      row.bytesState = BS::cloudOnly;
      row.contentHash = "";
      if (!row.fileModifiedAt) row.fileModifiedAt = row.modifiedAt;
      row.pendingMask &= ~Pending::bytes;
      if (row.remoteHash.empty()) row.remoteHash = row.syncedHash;
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
      logLine("\u00AB" + row.name + "\u00BB is no longer on this device \u2014 still in the cloud");
    } else {
      // Reached by rows that are not enrolled or have no synced hash. No synced version is known
      // to fall back on, so the row goes, and an enrolled one also has its records deleted in the
      // cloud.
      if (row.enrolled) queueRemoteDeletion(row.docID);
      try {
        store_->deleteRow(row.docID);
      } catch (const std::exception&) {
      }
      std::error_code ec;
      std::filesystem::remove(thumbnailPath(row.docID), ec);
    }
  }
  if (!missing.empty()) changed = true;

  const bool all = syncAll();
  for (const ScannedFile* f : fresh) {
    // A tagged file whose row is cloud-only is that document coming back, perhaps under another
    // path. A tag with any other row falls through and is treated like an untagged file.
    if (auto tag = QuendrixDocumentTag::read(f->url)) {
      std::optional<Row> row;
      try {
        row = store_->row(*tag);
      } catch (const std::exception&) {
      }
      if (row && row->bytesState == BS::cloudOnly && row->enrolled) {
        const std::string old = row->relativePath;
        row->relativePath = f->relativePath;
        row->referencedPath.reset();
        row->bookmark.reset();
        if (row->relativePath != old) {
          // cloudPath remembers the path the cloud still has. Synced as "a.txt" and back as
          // "b.txt", the row gets cloudPath "a.txt" and the rename bit; back at "a.txt" again, the
          // bit is cleared.
          if (!row->cloudPath && QuendrixPathRules::hasSyncedContent(*row)) row->cloudPath = old;
          if (row->cloudPath && row->relativePath == *row->cloudPath) row->pendingMask &= ~Pending::rename;
          else row->pendingMask |= Pending::metadata | Pending::rename;
        }
        row->bytesState = BS::local;
        row->contentHash = "";
        try {
          refreshRow(*row, f->url, true);
        } catch (const std::exception&) {
        }
        // Bytes equal to a version the cloud is known to have need no upload. An empty hash, left
        // by a failed read, goes the other way and is queued.
        if (!row->contentHash.empty() && (row->contentHash == row->remoteHash || row->contentHash == row->syncedHash))
          row->syncedHash = row->contentHash;
        else row->pendingMask |= Pending::metadata | Pending::bytes;
        try {
          store_->upsert(*row);
        } catch (const std::exception&) {
        }
        queuePendingSends(*row);
        changed = true;
        continue;
      }
    }
    if (all) {
      try {
        enrolFile(f->url, std::nullopt);
        changed = true;
      } catch (const std::exception&) {
      }
    }
  }
  if (changed) emitChange(QuendrixDocumentChange::listChanged());
  // Files that went may have made room for a download that found none.
  retryFailedDownloads();
}

// Each row passed in must have referencedPath set, as it is dereferenced unchecked. Returns
// whether any row was changed.
bool QuendrixDocumentSync::checkReferencedDocuments(const std::vector<Row>& rows) {
  using BS = QuendrixDocumentStore::BytesState;
  bool changed = false;
  for (const Row& stored : rows) {
    Row row = stored;
    Path pathURL(*row.referencedPath);
    std::optional<Path> resolvedURL;
    bool reachable = syncScanExists(pathURL);
    // The bookmark is consulted only once the stored path has failed, so a file still in place
    // wins over it.
    if (!reachable && row.bookmark) {
      if (auto resolved = QuendrixBookmark::resolve(*row.bookmark); resolved && syncScanExists(resolved->url)) {
        std::error_code ec;
        auto canonical = std::filesystem::weakly_canonical(resolved->url, ec);
        const std::string newPath = (ec ? resolved->url.lexically_normal() : canonical).string();
        if (newPath != *row.referencedPath) {
          row.referencedPath = newPath;
          if (resolved->stale) {
            if (auto fresh = QuendrixBookmark::make(resolved->url)) row.bookmark = fresh;
          }
          logLine("\u00AB" + row.name + "\u00BB (referenced) moved to " + newPath);
          emitChange(QuendrixDocumentChange::documentMoved(row.docID, pathURL, resolved->url));
          if (row.enrolled) row.pendingMask |= Pending::metadata;
          try {
            store_->upsert(row);
          } catch (const std::exception&) {
          }
          changed = true;
          resolvedURL = resolved->url;
        }
        reachable = true;
      }
    }
    if (reachable) {
      // A move just found has already been saved; the content check below then uses the new
      // location.
      const Path url = resolvedURL ? *resolvedURL : Path(*row.referencedPath);
      std::optional<QuendrixFileOps::FileInfo> info;
      withReferencedAccess(row, [&](const Path& u) { info = QuendrixFileOps::fileInfo(u); });
      if (!info) continue;
      if (row.bytesState == BS::cloudOnly) {
        row.bytesState = BS::local;
        row.contentHash = "";
        try {
          // If the returning file cannot be read, the row is not saved and stays cloud-only in the
          // store, to be tried at the next check.
          refreshRow(row, url, true);
        } catch (const std::exception&) {
          continue;
        }
        if (row.contentHash == row.remoteHash || row.contentHash == row.syncedHash) row.syncedHash = row.contentHash;
        else if (row.enrolled) row.pendingMask |= Pending::metadata | Pending::bytes;
      } else if (!QuendrixPathRules::looksUnchanged(row, info->size, info->modifiedAt)) {
        try {
          if (refreshRow(row, url, false) && row.enrolled && row.contentHash != row.syncedHash)
            row.pendingMask |= Pending::metadata | Pending::bytes;
        } catch (const std::exception&) {
        }
      } else if (row == stored) {
        // Neither the file nor the row differs, so no write is needed. A row moved above fails
        // this comparison and goes on.
        continue;
      }
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
      if (row.pendingMask != 0) queuePendingSends(row);
      changed = true;
      continue;
    }
    if (row.bytesState == BS::cloudOnly) continue;
    // A row without a synced version is left as it stands when its file is unreachable. Unlike a
    // file missing from the folder, it is neither deleted here nor removed from the cloud.
    if (row.enrolled && !row.syncedHash.empty()) {
      row.bytesState = BS::cloudOnly;
      row.contentHash = "";
      if (!row.fileModifiedAt) row.fileModifiedAt = row.modifiedAt;
      row.pendingMask &= ~Pending::bytes;
      if (row.remoteHash.empty()) row.remoteHash = row.syncedHash;
      try {
        store_->upsert(row);
      } catch (const std::exception&) {
      }
      logLine("\u00AB" + row.name + "\u00BB (referenced) is not reachable \u2014 still in the cloud");
      changed = true;
    }
  }
  return changed;
}

}  // namespace vsync

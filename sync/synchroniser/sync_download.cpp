// The way down, second half: downloads (one task per document, shared by
// every caller, cancellable), the fetch of a document's current version into
// the incoming folder with its hash check, and the installer that turns the
// fetched version into the local file or a conflict copy.
//
// A local file is replaced only when it is proven unchanged: the installer
// holds the file's coordination lock (the application's saves of synced files
// take it too), hashes the file, and renames the new version over it only if
// its inode, size and modification time are still what it hashed; anything
// else takes the conflict road, so no edit is overwritten.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "sync/core/atomic_install.h"
#include "sync/documents/file_ops.h"
#include "sync/synchroniser/document_sync.h"
#include "sync/synchroniser/path_rules.h"

namespace vsync {

namespace {

using SyncDownloadBS = QuendrixDocumentStore::BytesState;

bool syncDownloadExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

struct SyncDownloadStat {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const SyncDownloadStat& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

std::optional<SyncDownloadStat> syncDownloadStat(const std::filesystem::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return SyncDownloadStat{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

void syncDownloadSyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void syncDownloadSetDate(const std::filesystem::path& p, const cloud::Date& date) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  const double whole = std::floor(date.since1970);
  times[1].tv_sec = static_cast<time_t>(whole);
  times[1].tv_nsec = static_cast<long>((date.since1970 - whole) * 1e9);
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Moves a file to a name that must be free, never replacing what is there.
void syncDownloadMoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    syncDownloadSyncFolder(to.parent_path());
    return;
  }
  const int e = errno;
  throw FileOpError(std::error_code(e, std::generic_category()),
                    "move of " + from.filename().string() + " failed (errno " + std::to_string(e) + ")");
}

// What an installed file carries from the moment it appears: its date and,
// inside the folder, its document id.
struct SyncDownloadMarks {
  std::optional<cloud::Date> date;
  std::optional<UUID> tag;
};

// A whole copy under a hidden name beside target, already marked.
std::filesystem::path syncDownloadStage(const std::filesystem::path& from, const std::filesystem::path& target,
                                        const SyncDownloadMarks& marks) {
  platform::remove_dead_writers_files_for(target);  // what a killed download of it left
  const auto temp = target.parent_path() / AtomicInstall::temporaryName(target.filename().string());
  AtomicInstall::install(from, temp);
  if (marks.date) syncDownloadSetDate(temp, *marks.date);
  if (marks.tag) QuendrixDocumentTag::write(*marks.tag, temp);
  return temp;
}

void syncDownloadRenameOver(const std::filesystem::path& temp, const std::filesystem::path& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw FileOpError(std::error_code(e, std::generic_category()),
                      "rename of " + target.filename().string() + " failed (errno " + std::to_string(e) + ")");
  }
  syncDownloadSyncFolder(target.parent_path());
}

// Puts the new bytes at target, whole and marked; the caller holds target's lock.
void syncDownloadPlace(const std::filesystem::path& from, const std::filesystem::path& target,
                       const SyncDownloadMarks& marks) {
  syncDownloadRenameOver(syncDownloadStage(from, target, marks), target);
}

// Puts the new bytes over target only while target is still the file that was
// looked at (same inode, size and time); the caller holds target's lock.
// False, with nothing changed, when the file moved on meanwhile.
bool syncDownloadReplaceIfUnchanged(const std::filesystem::path& from, const std::filesystem::path& target,
                                    const SyncDownloadStat& seen, const SyncDownloadMarks& marks) {
  const auto temp = syncDownloadStage(from, target, marks);
  const auto now = syncDownloadStat(target);
  if (!now || !(*now == seen)) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    return false;
  }
  syncDownloadRenameOver(temp, target);
  return true;
}

// Whether a failure was the disk's lack of room (or of the user's quota).
bool syncDownloadLackedSpace(const std::exception& e) {
  std::error_code code;
  if (const auto* f = dynamic_cast<const FileOpError*>(&e)) code = f->code();
  else if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) code = fs->code();
  else if (const auto* sys = dynamic_cast<const std::system_error*>(&e)) code = sys->code();
  return code == std::errc::no_space_on_device || code.value() == EDQUOT;
}

// Whether a failure passes by itself (the connection, the server busy or
// starting): the same version is worth fetching again.
bool syncDownloadPassingFailure(const std::exception& e) {
  if (const auto* known = dynamic_cast<const QuendrixDocumentSyncError*>(&e))
    return known->kind() == QuendrixDocumentSyncError::Kind::syncUnavailable;
  const auto* cloudFailure = dynamic_cast<const QuendrixCloudFailure*>(&e);
  if (!cloudFailure) return false;
  const auto code = cloudFailure->error().code;
  return cloud::isTransient(code) || code == cloud::ErrorCode::operationCancelled;
}

// The byte size a document record declares, as it wrote it ("none" when it
// holds no number there).
std::string syncDownloadDeclaredText(const cloud::Record& record) {
  const cloud::Value* v = record.get(QuendrixDocsSchema::DocumentField::byteSize);
  if (const auto* n = v ? std::get_if<std::int64_t>(v) : nullptr) return std::to_string(*n);
  if (const auto* x = v ? std::get_if<double>(v) : nullptr) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, *x).ptr;
    return std::string(text, end);
  }
  return "none";
}

// The bytes an unprivileged writer may still put on the file system of path.
std::int64_t syncDownloadFreeBytes(const std::filesystem::path& path) {
  struct statvfs fs{};
  if (::statvfs(path.c_str(), &fs) != 0) return 0;
  const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(bytes);
}

}  // namespace

void QuendrixDocumentSync::FetchedVersion::discard() const {
  if (file.empty()) return;
  std::filesystem::remove(file);
}

std::shared_ptr<cloud::CloudClient> QuendrixDocumentSync::fetchClient() {
  std::lock_guard lock(stateLock);
  if (fetchClient_) return fetchClient_;
  const SyncCloud& c = engine_->configuration().cloud;
  if (!engine_->hasContainer() || !c.password) return nullptr;
  cloud::ClientSettings settings = c.settings;
  // Fetched bytes land in the incoming folder, which every start empties.
  settings.assetFolder = incomingDirectory_;
  fetchClient_ = std::make_shared<cloud::CloudClient>(settings, *c.password);
  return fetchClient_;
}

// ---- downloads ---------------------------------------------------------------------

QuendrixDocumentSync::Path QuendrixDocumentSync::download(const UUID& id) {
  if (onOwnWorkQueue()) stopOnOwnWorkQueue("download");
  std::shared_future<Path> task;
  {
    std::lock_guard lock(stateLock);
    task = downloadTask(id, false);
  }
  return task.get();
}

void QuendrixDocumentSync::downloadInBackground(const UUID& id) {
  if (refusedVersionStands(id)) return;
  std::lock_guard lock(stateLock);
  downloadTask(id, true);
}

namespace {
constexpr const char* kRefusedVersions = "refusedVersions";
}  // namespace

void QuendrixDocumentSync::noteRefusedVersion(const UUID& id, const std::optional<std::string>& changeTag) {
  std::lock_guard lock(refusalsLock_);
  auto list = readMetaList(kRefusedVersions);
  const std::string prefix = id.uuidString() + " ";
  const auto before = list.size();
  std::erase_if(list, [&](const std::string& e) { return e.starts_with(prefix); });
  if (changeTag && !changeTag->empty()) list.push_back(prefix + *changeTag);
  else if (list.size() == before) return;
  writeMetaList(list, kRefusedVersions);
}

bool QuendrixDocumentSync::refusedVersionStands(const UUID& id) {
  std::lock_guard lock(refusalsLock_);
  auto list = readMetaList(kRefusedVersions);
  const std::string prefix = id.uuidString() + " ";
  const auto it = std::find_if(list.begin(), list.end(), [&](const std::string& e) { return e.starts_with(prefix); });
  if (it == list.end()) return false;
  const std::string refused = it->substr(prefix.size());
  std::optional<cloud::Record> known;
  try {
    known = store_->lastKnownRecord(recordIDs({id})[0]);
  } catch (const std::exception&) {
  }
  if (known && known->recordChangeTag == refused) {
    logLine("the version of " + id.uuidString() + " refused before (record " + refused +
            ") is not fetched again; another version of it will be");
    return true;
  }
  list.erase(it);
  writeMetaList(list, kRefusedVersions);
  return false;
}

struct QuendrixDocumentSync::DownloadRunner {
  struct Job {
    UUID id;
    std::function<void()> run;
  };
  std::mutex mu;
  std::deque<Job> waiting;
  std::size_t threads = 0;

  // Queues a job (first when a caller waits for it) and starts a thread for
  // it while fewer than the most run.
  static void add(const std::shared_ptr<DownloadRunner>& r, Job job, bool first) {
    {
      std::lock_guard lock(r->mu);
      if (first) r->waiting.push_front(std::move(job));
      else r->waiting.push_back(std::move(job));
      if (r->threads >= kDownloadsAtOnce) return;
      ++r->threads;
    }
    std::thread([r] {
      for (;;) {
        Job next;
        {
          std::lock_guard lock(r->mu);
          if (r->waiting.empty()) {
            --r->threads;
            return;
          }
          next = std::move(r->waiting.front());
          r->waiting.pop_front();
        }
        next.run();
      }
    }).detach();
  }
  // A caller now waits for a queued job: it goes first.
  void promote(const UUID& id) {
    std::lock_guard lock(mu);
    auto it = std::find_if(waiting.begin(), waiting.end(), [&](const Job& j) { return j.id == id; });
    if (it == waiting.end() || it == waiting.begin()) return;
    Job job = std::move(*it);
    waiting.erase(it);
    waiting.push_front(std::move(job));
  }
};

std::shared_future<QuendrixDocumentSync::Path> QuendrixDocumentSync::downloadTask(const UUID& id, bool background) {
  if (!downloadRunner_) downloadRunner_ = std::make_shared<DownloadRunner>();
  if (auto it = downloadTasks_.find(id); it != downloadTasks_.end()) {
    if (background) {
      std::lock_guard c(it->second.control->mu);
      it->second.control->reportFailure = true;
    } else {
      {
        std::lock_guard c(it->second.control->mu);
        it->second.control->unasked = false;
      }
      downloadRunner_->promote(id);
    }
    return it->second.result;
  }
  DownloadEntry entry;
  entry.token = UUID::random();
  entry.control = std::make_shared<DownloadControl>();
  entry.control->reportFailure = background;
  entry.control->unasked = unaskedDownloads_.erase(id) > 0 && background;
  auto promise = std::make_shared<std::promise<Path>>();
  entry.result = promise->get_future().share();
  if (stopped_) {
    // Stopped: no download starts until the next start.
    promise->set_exception(std::make_exception_ptr(QuendrixDownloadCancelled()));
    return entry.result;
  }
  downloadTasks_[id] = entry;
  DownloadRunner::add(downloadRunner_,
                      {id, [self = shared_from_this(), id, token = entry.token, control = entry.control, promise] {
                         self->runDownload(id, token, control, promise);
                       }},
                      !background);
  return entry.result;
}

void QuendrixDocumentSync::runDownload(const UUID& id, const UUID& token, std::shared_ptr<DownloadControl> control,
                                       std::shared_ptr<std::promise<Path>> promise) {
  // What the download took on this thread goes back to the system after it,
  // however it ended: a device returns to its idle size after large ones.
  struct Release {
    ~Release() { platform::heap_release(); }
  } release;
  try {
    Path url = performDownload(id, control);
    {
      std::lock_guard lock(stateLock);
      finishDownload(id, token);
    }
    bool again;
    {
      std::lock_guard c(control->mu);
      again = control->fetchAgain;
    }
    noteRefusedVersion(id, std::nullopt);
    promise->set_value(std::move(url));
    // Its request joined this download, which had read the server before:
    // a task of its own now.
    if (again) {
      logLine("a newer version of " + id.uuidString() + " came meanwhile — downloading it");
      requestDownload(id);
    }
  } catch (const QuendrixDownloadCancelled&) {
    try {
      onWork([this, id] { downloadCancelled(id); }).get();
    } catch (...) {
    }
    {
      std::lock_guard lock(stateLock);
      finishDownload(id, token);
    }
    promise->set_exception(std::current_exception());
  } catch (const std::exception& e) {
    bool report, again, overUnaskedBound;
    std::int64_t needed;
    std::optional<std::string> readTag;
    {
      std::lock_guard c(control->mu);
      report = control->reportFailure;
      needed = control->neededBytes;
      again = control->fetchAgain;
      readTag = control->readTag;
      overUnaskedBound = control->overUnaskedBound;
    }
    // What the cloud holds answers the same next time (the bytes are gone or
    // do not match their hash): only a new record brings another try — and
    // one heard while this version was read brings it at once.
    const auto* known = dynamic_cast<const QuendrixDocumentSyncError*>(&e);
    const bool lasting = !again && known && known->kind() != QuendrixDocumentSyncError::Kind::syncUnavailable;
    // Refused for what the version is: remembered past this run.
    using Refusal = QuendrixDocumentSyncError::Kind;
    if (lasting && !overUnaskedBound &&
        (known->kind() == Refusal::bytesNotFound || known->kind() == Refusal::hashMismatch ||
         known->kind() == Refusal::sizeRefused || known->kind() == Refusal::contentNotOfItsKind))
      noteRefusedVersion(id, readTag);
    const bool lackedSpace = syncDownloadLackedSpace(e);
    {
      std::lock_guard lock(stateLock);
      // The failures so far outlive the task's end, so that the waits grow.
      const auto before = failedDownloads_.find(id);
      const int failures = before == failedDownloads_.end() ? 0 : before->second.failures;
      finishDownload(id, token);
      if (!lasting && !again) {
        FailedDownload& failed = failedDownloads_[id];
        failed.failures = failures + 1;
        failed.at = platform::MainQueue::shared().clock();
        failed.neededBytes = needed;
        failed.lackedSpace = lackedSpace;
      }
    }
    const bool passing = again || (!lasting && (lackedSpace || syncDownloadPassingFailure(e)));
    const std::string reason = e.what();
    try {
      onWork([this, id, passing, reason] { keepEditOverFailedDownload(id, passing, reason); }).get();
    } catch (...) {
    }
    // Said once what became of an edit here is settled.
    if (report) {
      logLine("download of " + id.uuidString() + " failed \u2014 " + reason);
      emitChange(QuendrixDocumentChange::downloadFailed(id, reason));
    }
    promise->set_exception(std::current_exception());
    if (again) {
      logLine("a newer version of " + id.uuidString() + " came meanwhile \u2014 downloading it");
      requestDownload(id);
    }
  }
}

void QuendrixDocumentSync::keepEditOverFailedDownload(const UUID& id, bool passing, const std::string& reason) {
  auto row = storedRow(id);
  // A document referenced where it lies outside the folder follows the same
  // rule: its copy goes beside it there.
  if (!row || !row->enrolled || row->bytesState != SyncDownloadBS::local) return;
  const bool waiting = !row->remoteHash.empty() && row->remoteHash != row->syncedHash &&
                       row->remoteHash != row->contentHash;
  if (!waiting || row->contentHash == row->syncedHash) return;
  {
    std::lock_guard lock(stateLock);
    if (dirtyDocuments_.count(id)) return;  // its save comes back here
  }
  if (passing) {
    // The version comes once the cause passes (the retries' waits); the
    // edit stays here, pending, and goes up on top of it then.
    logLine("\u00AB" + row->name + "\u00BB: edited here while " + row->remoteDeviceName +
            "'s version waits \u2014 it could not come down (" + reason + "); tried again later");
    return;
  }
  // The version never comes as it is: the edit here becomes a document of
  // its own beside it (sent now), and the document waits in the cloud.
  const Path url = fileURL(*row);
  Path copy;
  try {
    QuendrixFileOps::Hold hold(url);
    refreshRow(*row, url, true);
    if (row->contentHash == row->syncedHash || row->contentHash == row->remoteHash) return;
    const auto info = QuendrixFileOps::fileInfo(url);
    copy = QuendrixFileOps::conflictCopyURL(url, deviceName_, info ? info->modifiedAt : row->modifiedAt);
    syncDownloadMoveNoReplace(url, copy);
  } catch (const std::exception& e) {
    logLine("\u00AB" + row->name + "\u00BB: the edit here could not be kept beside the cloud's version \u2014 " +
            e.what());
    return;
  }
  {
    std::lock_guard lock(stateLock);
    dropStagedRecords(id);
  }
  engine_->cancelSaves(recordIDs({id}));
  purgeOutbox(id, std::nullopt);
  const bool renamePending = (row->pendingMask & Pending::rename) != 0;
  row->bytesState = SyncDownloadBS::cloudOnly;
  row->contentHash.clear();
  row->fileModifiedAt.reset();
  // The bookmark found the file that is the copy now: the document waits at
  // its path (a new one is made when its version comes).
  if (row->referencedPath) row->bookmark.reset();
  row->pendingMask = renamePending ? (Pending::metadata | Pending::rename) : 0;
  try {
    store_->upsert(*row);
  } catch (const std::exception&) {
  }
  if (renamePending) queuePendingSends(*row);
  const auto copyID = enrollConflictCopy(copy, *row);
  logLine("conflict on \u00AB" + row->name + "\u00BB: " + row->remoteDeviceName +
          "'s version could not come down (" + reason + ") \u2014 ours kept as \u00AB" +
          copy.filename().string() + "\u00BB and sent");
  if (copyID) emitChange(QuendrixDocumentChange::documentMoved(*copyID, url, copy));
  emitChange(QuendrixDocumentChange::listChanged());
}

std::map<UUID, QuendrixDocumentSync::FailedDownload> QuendrixDocumentSync::failedDownloads() {
  std::lock_guard lock(stateLock);
  return failedDownloads_;
}

bool QuendrixDocumentSync::wantsRemoteBytes(const Row& row) {
  if (!row.enrolled) return false;
  if (row.bytesState == SyncDownloadBS::cloudOnly) return !row.fileModifiedAt;
  if (row.remoteHash.empty() || row.remoteHash == row.syncedHash || row.remoteHash == row.contentHash) return false;
  std::lock_guard lock(stateLock);
  return dirtyDocuments_.count(row.docID) == 0;
}

double QuendrixDocumentSync::retryWait(int failures) {
  if (failures < 2) return 0;
  return static_cast<double>(std::min<long long>(3600, 60LL << std::min(failures - 2, 6)));
}

void QuendrixDocumentSync::retryFailedDownloads() {
  const double now = platform::MainQueue::shared().clock();
  std::vector<UUID> due;
  for (const auto& [id, failed] : failedDownloads()) {
    const auto row = storedRow(id);
    if (!row || !wantsRemoteBytes(*row)) {
      std::lock_guard lock(stateLock);
      failedDownloads_.erase(id);
      continue;
    }
    if (isDownloading(id)) continue;
    if (failed.failures >= 2 && now - failed.at < retryWait(failed.failures)) continue;
    if (failed.lackedSpace) {
      // The version lands in the incoming folder first, then beside its
      // place: both want its size free (and a little more).
      const std::int64_t want = std::max<std::int64_t>(failed.neededBytes, 0) + (1 << 20);
      if (syncDownloadFreeBytes(documentsDirectory_) < want || syncDownloadFreeBytes(incomingDirectory_) < want)
        continue;
    }
    due.push_back(id);
  }
  for (const UUID& id : due) {
    logLine("trying the download of " + id.uuidString() + " again");
    requestDownload(id);
  }
}

void QuendrixDocumentSync::finishDownload(const UUID& id, const UUID& token) {
  auto it = downloadTasks_.find(id);
  if (it == downloadTasks_.end() || it->second.token != token) return;
  downloadTasks_.erase(it);
  downloadFractions_.erase(id);
  failedDownloads_.erase(id);
}

void QuendrixDocumentSync::cancelDownload(const UUID& id) {
  std::shared_ptr<DownloadControl> control;
  {
    std::lock_guard lock(stateLock);
    auto it = downloadTasks_.find(id);
    if (it == downloadTasks_.end()) return;
    control = it->second.control;
    downloadTasks_.erase(it);
    downloadFractions_.erase(id);
  }
  std::lock_guard c(control->mu);
  control->cancelled = true;
  if (control->operation) control->operation->cancel();
}

std::optional<QuendrixDocumentSync::Row> QuendrixDocumentSync::storedRow(const UUID& id) {
  try {
    return store_->row(id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QuendrixDocumentSync::Path QuendrixDocumentSync::performDownload(const UUID& id,
                                                                 const std::shared_ptr<DownloadControl>& control) {
  const auto row = onWork([this, id] { return storedRow(id); }).get();
  if (!row) throw QuendrixDocumentSyncError::unknownDocument(id);
  const bool waiting = row->enrolled && !row->remoteHash.empty() && row->remoteHash != row->syncedHash &&
                       row->remoteHash != row->contentHash;
  if (row->bytesState == SyncDownloadBS::local && !waiting) {
    if (onWork([this, r = *row] { return localFileExists(r); }).get()) return fileURL(*row);
  }
  if (!engine_->hasContainer()) throw QuendrixDocumentSyncError::syncUnavailable();
  if (control->isCancelled()) throw QuendrixDownloadCancelled();
  {
    std::lock_guard lock(stateLock);
    downloadFractions_[id] = 0;
  }
  emitChange(QuendrixDocumentChange::downloadProgress(id, 0));
  emitChange(QuendrixDocumentChange::listChanged());
  {
    const std::int64_t bound = autoDownloadThreshold();
    std::lock_guard c(control->mu);
    control->neededBytes = row->byteSize;
    if (control->unasked && row->bytesState == SyncDownloadBS::cloudOnly) control->unaskedBound = bound;
  }
  FetchedVersion version = fetchRemoteVersion(id, control);
  {
    std::error_code ec;
    const auto size = std::filesystem::file_size(version.file, ec);
    std::lock_guard c(control->mu);
    if (!ec) control->neededBytes = static_cast<std::int64_t>(size);
  }
  auto discard = [&version] {
    try {
      version.discard();
    } catch (const std::exception&) {
    }
  };
  std::function<void(const UUID&)> fetchedHook;
  {
    std::lock_guard lock(stateLock);
    fetchedHook = fetchedHook_;
  }
  if (fetchedHook) fetchedHook(id);
  if (control->isCancelled()) {
    discard();
    throw QuendrixDownloadCancelled();
  }
  Path url;
  try {
    url = onWork([this, &version, id, &control] {
            // Checked on the work queue, where stop() waits: nothing installs once it returned.
            if (control->isCancelled()) throw QuendrixDownloadCancelled();
            bool newerWaits = false;
            Path installed = installFetchedVersion(version, id, &newerWaits);
            if (newerWaits) {
              std::lock_guard c(control->mu);
              control->fetchAgain = true;
            }
            return installed;
          }).get();
  } catch (...) {
    discard();
    throw;
  }
  emitChange(QuendrixDocumentChange::downloadProgress(id, 1));
  discard();
  return url;
}

void QuendrixDocumentSync::downloadCancelled(const UUID& id) {
  if (auto row = storedRow(id); row && row->bytesState == SyncDownloadBS::cloudOnly && !row->fileModifiedAt) {
    row->fileModifiedAt = row->modifiedAt;
    try {
      store_->upsert(*row);
    } catch (const std::exception&) {
    }
  }
  logLine("download of " + id.uuidString() + " cancelled");
  emitChange(QuendrixDocumentChange::listChanged());
}

void QuendrixDocumentSync::fetchWaitingRemoteChange(const UUID& id) {
  const auto row = storedRow(id);
  if (row && row->enrolled && row->bytesState == SyncDownloadBS::local && !row->remoteHash.empty() &&
      row->remoteHash != row->syncedHash && row->remoteHash != row->contentHash)
    requestDownload(id);
}

std::optional<double> QuendrixDocumentSync::downloadFraction(const UUID& id) {
  std::lock_guard lock(stateLock);
  if (auto it = downloadFractions_.find(id); it != downloadFractions_.end()) return it->second;
  return std::nullopt;
}

bool QuendrixDocumentSync::isDownloading(const UUID& id) {
  std::lock_guard lock(stateLock);
  return downloadTasks_.count(id) > 0;
}

// ---- fetching a version ------------------------------------------------------------

QuendrixDocumentSync::FetchedVersion QuendrixDocumentSync::fetchRemoteVersion(
    const UUID& id, const std::shared_ptr<DownloadControl>& control) {
  if (!engine_->hasContainer()) throw QuendrixDocumentSyncError::syncUnavailable();
  auto client = fetchClient();
  if (!client) throw QuendrixDocumentSyncError::syncUnavailable();
  const auto ids = recordIDs({id});
  const cloud::RecordID bytesID = ids[1];

  // What the client's thread found. Failures cross as values: the exception
  // is made on this thread, so no exception object is shared between two.
  struct Box {
    std::mutex lock;
    std::optional<QDDocumentRecord> document;
    std::optional<Path> file;
    std::string hash;
    std::optional<cloud::Date> savedAt;
    std::optional<std::string> changeTag;
    bool bytesMissing = false;
    std::optional<cloud::CloudError> cloudError;
    std::optional<std::error_code> copyError;
    // The size the document record declares (none when it declares no whole
    // number of bytes), as it said it, and why its bytes were not fetched.
    bool documentRead = false;
    std::optional<std::int64_t> declaredSize;
    std::string declaredText;
    std::string refusal;
  };
  auto box = std::make_shared<Box>();
  auto finished = std::make_shared<std::promise<std::optional<cloud::CloudError>>>();
  auto done = finished->get_future();

  cloud::FetchRecordsCallbacks callbacks;
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  callbacks.perRecordProgress = [weak, bytesID, id, control](const cloud::RecordID& rid, double fraction) {
    auto self = weak.lock();
    if (!self || rid != bytesID || control->isCancelled()) return;
    {
      std::lock_guard lock(self->stateLock);
      self->downloadFractions_[id] = fraction;
    }
    self->emitChange(QuendrixDocumentChange::downloadProgress(id, fraction));
  };
  auto store = store_;
  const Path incoming = incomingDirectory_;
  std::function<void(const cloud::Record&)> recordHook;
  {
    std::lock_guard lock(stateLock);
    recordHook = fetchedRecordHook_;
  }
  callbacks.perRecordResult = [store, bytesID, box, incoming, id, recordHook](const cloud::RecordID& rid,
                                                                               const cloud::Record* record,
                                                                               const cloud::CloudError* error) {
    const bool isBytes = rid == bytesID;
    if (error) {
      if (!isBytes) return;
      std::lock_guard lock(box->lock);
      if (error->code == cloud::ErrorCode::unknownItem)
        box->bytesMissing = true;
      else
        box->cloudError = *error;
      return;
    }
    if (!record) return;
    if (recordHook) recordHook(*record);
    // Ordered by change tag against what the engine stored meanwhile.
    try {
      store->recordFetched(*record);
    } catch (const std::exception&) {
    }
    if (!isBytes) {
      auto parsed = receivedRecord(*record);
      std::lock_guard lock(box->lock);
      box->document = std::move(parsed);
      box->changeTag = record->recordChangeTag;
      box->documentRead = true;
      box->declaredSize = QDDocumentRecord::declaredByteSize(*record);
      box->declaredText = syncDownloadDeclaredText(*record);
      return;
    }
    const cloud::Value* content = record->get("content");
    const auto* asset = content ? std::get_if<cloud::Asset>(content) : nullptr;
    if (!asset || asset->fileURL.empty()) {
      std::lock_guard lock(box->lock);
      box->bytesMissing = true;
      return;
    }
    const Path copy = incoming / (id.uuidString() + "-" + UUID::random().uuidString().substr(0, 8));
    std::error_code ec;
    std::filesystem::rename(asset->fileURL, copy, ec);
    if (ec) {
      // Another filesystem: a copy, and the client's file goes.
      ec.clear();
      std::filesystem::copy_file(asset->fileURL, copy, ec);
      std::error_code ignored;
      std::filesystem::remove(asset->fileURL, ignored);
    }
    std::string hash;
    if (const cloud::Value* h = record->get("contentHash"))
      if (const auto* text = std::get_if<std::string>(h)) hash = *text;
    std::lock_guard lock(box->lock);
    if (ec) {
      box->copyError = ec;
    } else {
      box->file = copy;
      box->hash = hash;
      box->savedAt = record->modificationDate;
    }
  };
  // The bytes come down only up to the size the document record read with
  // them declares; one that declares no size is not fetched, nor one over the
  // bound of what comes down unasked when nobody waits for it.
  callbacks.assetByteBound = [box, control, bytesID](const cloud::RecordID& rid,
                                                     const std::string& key) -> std::optional<std::int64_t> {
    if (rid != bytesID || key != QuendrixDocsSchema::BytesField::content) return std::nullopt;
    std::optional<std::int64_t> unasked;
    {
      std::lock_guard c(control->mu);
      if (control->unasked) unasked = control->unaskedBound;
    }
    std::lock_guard lock(box->lock);
    // (Without its record, which went meanwhile, the asset's own size bounds it.)
    if (!box->documentRead) return std::nullopt;
    if (!box->declaredSize) {
      box->refusal = "its record declares no size in bytes (" + box->declaredText + ")";
      return -1;
    }
    if (unasked && *box->declaredSize > *unasked) {
      box->refusal = "its record declares " + std::to_string(*box->declaredSize) + " bytes, over the " +
                     std::to_string(*unasked) + " that come down unasked";
      std::lock_guard c(control->mu);
      control->overUnaskedBound = true;
      return -1;
    }
    return *box->declaredSize;
  };
  callbacks.done = [finished](std::optional<cloud::CloudError> error) { finished->set_value(std::move(error)); };

  {
    std::lock_guard c(control->mu);
    if (control->cancelled) throw QuendrixDownloadCancelled();
    ++versionFetches_;
    control->operation =
        client->fetchRecords(ids,
                             std::vector<std::string>{"name", "relativePath", "contentType", "byteSize", "contentHash",
                                                      "modifiedAt", "deviceID", "deviceName", "appBuild", "appKey",
                                                      "platform", "content"},
                             std::move(callbacks));
  }
  const std::optional<cloud::CloudError> outcome = done.get();

  std::optional<QDDocumentRecord> document;
  std::optional<Path> file;
  std::string serverHash;
  std::optional<cloud::Date> savedAt;
  std::optional<std::string> changeTag;
  std::exception_ptr error;
  {
    std::lock_guard lock(box->lock);
    document = box->document;
    changeTag = box->changeTag;
    file = box->file;
    serverHash = box->hash;
    savedAt = box->savedAt;
    if (box->bytesMissing)
      error = std::make_exception_ptr(QuendrixDocumentSyncError::bytesNotFound(id));
    else if (box->cloudError && box->cloudError->code == cloud::ErrorCode::limitExceeded) {
      // What the peer declared is said with what became of its bytes.
      const std::string who = "\u00AB" + (box->document ? box->document->name : id.uuidString()) + "\u00BB from " +
                              (box->document ? box->document->deviceName : std::string("another device"));
      const std::string why = box->refusal.empty()
                                  ? who + ": its bytes go past the " + box->declaredText +
                                        " bytes its record declares \u2014 the download stopped there"
                                  : who + " not downloaded: " + box->refusal;
      logLine(why);
      error = std::make_exception_ptr(QuendrixDocumentSyncError::sizeRefused(id, why));
    } else if (box->cloudError && box->cloudError->code == cloud::ErrorCode::assetBytesRefused) {
      // The client's own checks of the bytes (their hash, their size against
      // what the asset declares): the version answers the same next time.
      const std::string who = "\u00AB" + (box->document ? box->document->name : id.uuidString()) + "\u00BB from " +
                              (box->document ? box->document->deviceName : std::string("another device"));
      const std::string why = who + ": " + box->cloudError->userInfo;
      logLine(why);
      error = std::make_exception_ptr(QuendrixDocumentSyncError::hashMismatch(id, why));
    } else if (box->cloudError) {
      cloud::CloudError said = *box->cloudError;
      if (said.code == cloud::ErrorCode::internalError && !said.userInfo.empty())
        said.localizedDescription = said.userInfo;
      error = std::make_exception_ptr(QuendrixCloudFailure(said));
    }
    else if (box->copyError)
      error = std::make_exception_ptr(
          FileOpError(*box->copyError, "copy of the fetched bytes failed: " + box->copyError->message()));
  }
  {
    std::lock_guard c(control->mu);
    control->readTag = changeTag;
  }
  auto dropCopy = [&file] {
    if (!file) return;
    std::error_code ec;
    std::filesystem::remove(*file, ec);
  };
  const bool cancelled = control->isCancelled() ||
                         (outcome && outcome->code == cloud::ErrorCode::operationCancelled);
  if (cancelled) {
    dropCopy();
    throw QuendrixDownloadCancelled();
  }
  if (outcome && outcome->code != cloud::ErrorCode::partialFailure && !error)
    error = std::make_exception_ptr(QuendrixCloudFailure(*outcome));
  // A version refused for what its record said, or for bytes its record did
  // not read with, is no lasting answer when a newer record of the document
  // was heard meanwhile (another device saved while this one read): the
  // download then goes again for that one.
  auto supersededMeanwhile = [&] {
    if (!changeTag) return;
    std::optional<cloud::Record> known;
    try {
      known = store_->lastKnownRecord(ids[0]);
    } catch (const std::exception&) {
    }
    if (!known || !known->recordChangeTag || !cloud::changeTagPrecedes(*changeTag, *known->recordChangeTag)) return;
    std::lock_guard c(control->mu);
    control->fetchAgain = true;
  };
  if (error) {
    dropCopy();
    supersededMeanwhile();
    std::rethrow_exception(error);
  }
  if (!file) {
    supersededMeanwhile();
    throw QuendrixDocumentSyncError::bytesNotFound(id);
  }
  const std::string hash = QuendrixFileHash::sha256Hex(*file);
  if (!serverHash.empty() && serverHash != hash) {
    dropCopy();
    supersededMeanwhile();
    throw QuendrixDocumentSyncError::hashMismatch(id);
  }
  return FetchedVersion{std::move(document), *file, hash, savedAt, client->serverClockOffset(), std::move(changeTag)};
}

// ---- installing --------------------------------------------------------------------

bool QuendrixDocumentSync::isSameFile(const Path& a, const Path& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QuendrixDocumentSync::Path QuendrixDocumentSync::installFetchedVersion(const FetchedVersion& version, const UUID& id,
                                                                       bool* newerWaits) {
  if (newerWaits) *newerWaits = false;
  auto found = store_->row(id);
  if (!found) throw QuendrixDocumentSyncError::unknownDocument(id);
  Row row = *found;
  std::function<void(const Path&)> hook;
  {
    std::lock_guard lock(stateLock);
    hook = installHook_;
  }
  if (hook) hook(fileURL(row));
  // A record newer than these bytes came while they were on their way (the
  // request for it joined this download): the version goes in as what it
  // is, and the row keeps saying what the cloud holds now.
  const bool newerHeld = version.changeTag && row.changeTag &&
                         cloud::changeTagPrecedes(*version.changeTag, *row.changeTag);
  const Row held = row;
  {
    // Only bytes of the kind the name says go in place (a ".pdf" holding a
    // script stays out): another device chose both the name and the bytes.
    std::string head(1024, '\0');
    std::ifstream in(version.file, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    if (!QuendrixPathRules::contentMatchesName(fileURL(row), head)) {
      logLine("\u00AB" + row.name + "\u00BB from " + row.remoteDeviceName +
              " not installed: its content is not of the kind its name says");
      throw QuendrixDocumentSyncError::contentNotOfItsKind(id, fileURL(row));
    }
  }
  if (version.document) {
    const auto& d = *version.document;
    row.remoteModifiedAt = d.modifiedAt;
    row.remoteDeviceID = d.deviceID;
    row.remoteDeviceName = d.deviceName;
    row.remotePlatform = d.platform;
    if (row.bytesState == SyncDownloadBS::cloudOnly && !row.referencedPath) {
      row.name = d.name;
      row.contentType = d.contentType;
    }
  }
  row.remoteHash = version.hash;
  Path result;
  withReferencedAccess(row, [&](const Path& url) { result = installRemoteVersion(version, row, url); });
  if (newerHeld) {
    if (auto after = store_->row(id)) {
      if (!held.remoteHash.empty()) after->remoteHash = held.remoteHash;
      after->remoteModifiedAt = held.remoteModifiedAt;
      after->remoteDeviceID = held.remoteDeviceID;
      after->remoteDeviceName = held.remoteDeviceName;
      after->remotePlatform = held.remotePlatform;
      store_->upsert(*after);
      // This device's own version fetched back starts no download.
      if (newerWaits) *newerWaits = wantsRemoteBytes(*after) && !stagedFromHere(id, after->remoteHash);
    }
  }
  return result;
}

QuendrixDocumentSync::Path QuendrixDocumentSync::installRemoteVersion(const FetchedVersion& version, Row& row,
                                                                      const Path& url) {
  Path U = url;
  if (row.referencedPath) {
    std::error_code ec;
    const Path canonical = std::filesystem::weakly_canonical(U, ec);
    if (!ec && canonical.string() != *row.referencedPath) row.referencedPath = canonical.string();
  } else if (!remotePathInside(row.relativePath)) {
    // The row's folder leads out of the synced folder: nothing is written
    // there; the document gets a place at the top level.
    const std::string top = freeRelativePath(Path(row.relativePath).filename().string(), row.docID);
    if (!row.cloudPath) row.cloudPath = row.relativePath;
    row.relativePath = top;
    U = documentsDirectory_ / top;
  }

  if (row.bytesState == SyncDownloadBS::cloudOnly && QuendrixFileOps::fileInfo(U) &&
      (row.referencedPath || QuendrixDocumentTag::read(U) == row.docID)) {
    row.bytesState = SyncDownloadBS::local;
    row.contentHash.clear();
    refreshRow(row, U, true);
  }

  SyncDownloadMarks marks;
  marks.date = row.remoteModifiedAt;
  if (!row.referencedPath) marks.tag = row.docID;
  if (row.bytesState == SyncDownloadBS::local && syncDownloadExists(U)) {
    QuendrixFileOps::Hold hold(U);
    // A program that does not take the lock may write between the look and
    // the rename; the look is taken again then, a few times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Hashed whatever its size and time say: a program may have put those back.
      refreshRow(row, U, true);
      const auto seen = syncDownloadStat(U);
      if (version.hash == row.contentHash) {
        row.syncedHash = version.hash;
        row.pendingMask &= ~Pending::bytes;
        store_->upsert(row);
        emitChange(QuendrixDocumentChange::listChanged());
        return U;
      }
      bool dirty;
      {
        std::lock_guard lock(stateLock);
        dirty = dirtyDocuments_.count(row.docID) > 0;
      }
      if (dirty) {
        store_->upsert(row);
        emitChange(QuendrixDocumentChange::remoteChangeWaiting(row.docID));
        emitChange(QuendrixDocumentChange::listChanged());
        return U;
      }
      if (row.contentHash != row.syncedHash) return resolveConflict(version, row, U);
      if (seen && syncDownloadReplaceIfUnchanged(version.file, U, *seen, marks)) {
        recordInstalledVersion(row, U, version.hash);
        row.pendingMask &= ~Pending::bytes;
        store_->upsert(row);
        logLine("\u21E9 \u00AB" + row.name + "\u00BB updated from " + row.remoteDeviceName);
        emitChange(QuendrixDocumentChange::remoteVersionInstalled(row.docID, U));
        emitChange(QuendrixDocumentChange::listChanged());
        if (row.pendingMask != 0) queuePendingSends(row);
        return U;
      }
    }
    // Still being written: both versions are kept.
    row.syncedHash.clear();
    return resolveConflict(version, row, U);
  }

  // A new local copy: the first download, a missing file, or something else
  // in the way.
  if (row.referencedPath && !std::filesystem::is_directory(U.parent_path())) {
    throw FileOpError(std::make_error_code(std::errc::no_such_file_or_directory),
                      "The folder " + U.parent_path().string() + " does not exist");
  }
  Path T = U;
  if (syncDownloadExists(U)) {
    T = QuendrixFileOps::uniqueURL(U);
    if (row.referencedPath) {
      std::error_code ec;
      row.referencedPath = std::filesystem::weakly_canonical(T, ec).string();
    } else {
      const std::string rel = relativePath(T).value_or(T.filename().string());
      if (rel != row.relativePath) {
        if (!row.cloudPath && (!row.syncedHash.empty() || !row.remoteHash.empty())) row.cloudPath = row.relativePath;
        row.relativePath = rel;
      }
    }
  }
  {
    QuendrixFileOps::Hold hold(T);
    if (syncDownloadExists(T)) {
      // Taken while this ran: a name of its own beside it.
      T = QuendrixFileOps::uniqueURL(T);
      if (!row.referencedPath) row.relativePath = relativePath(T).value_or(T.filename().string());
    }
    syncDownloadPlace(version.file, T, marks);
  }
  recordInstalledVersion(row, T, version.hash);
  row.pendingMask &= ~Pending::bytes;
  store_->upsert(row);
  logLine("\u21E9 bytes of \u00AB" + row.name + "\u00BB installed");
  emitChange(QuendrixDocumentChange::listChanged());
  return T;
}

void QuendrixDocumentSync::recordInstalledVersion(Row& row, const Path& url, const std::string& hash) {
  if (row.remoteModifiedAt) syncDownloadSetDate(url, *row.remoteModifiedAt);
  row.bytesState = SyncDownloadBS::local;
  row.contentHash = row.syncedHash = row.remoteHash = hash;
  if (const auto info = QuendrixFileOps::fileInfo(url)) {
    row.byteSize = info->size;
    row.modifiedAt = info->modifiedAt;
    row.fileModifiedAt = info->modifiedAt;
  }
  try {
    row.fingerprint = QuendrixFingerprint::fingerprint(url);
  } catch (const std::exception&) {
    row.fingerprint = "";
  }
  if (!row.referencedPath) {
    row.name = QuendrixPathRules::stem(url);
    QuendrixDocumentTag::write(row.docID, url);
  } else if (!row.bookmark) {
    row.bookmark = QuendrixBookmark::make(url);
  }
}

// The caller holds the coordination lock of url.
QuendrixDocumentSync::Path QuendrixDocumentSync::resolveConflict(const FetchedVersion& version, Row& row,
                                                                 const Path& url) {
  const auto info = QuendrixFileOps::fileInfo(url);
  const cloud::Date localDate = info ? info->modifiedAt : row.modifiedAt;
  const cloud::Date remoteDate = row.remoteModifiedAt.value_or(cloud::Date::distantPast());
  // Which edit is newer is read on the server's clock: when the server took
  // the other version, against this edit's time moved onto that clock. (The
  // dates the devices write say only what their own clocks said.)
  const cloud::Date remoteOnServer = version.savedAt.value_or(remoteDate);
  const cloud::Date localOnServer =
      version.savedAt ? cloud::Date{localDate.since1970 + version.serverClockOffset.value_or(0)} : localDate;
  if (remoteOnServer > localOnServer) {
    const Path C = QuendrixFileOps::conflictCopyURL(url, deviceName_, localDate);
    syncDownloadMoveNoReplace(url, C);
    try {
      SyncDownloadMarks marks;
      marks.date = row.remoteModifiedAt;
      if (!row.referencedPath) marks.tag = row.docID;
      syncDownloadPlace(version.file, url, marks);
    } catch (...) {
      // The user's version goes back to its place before the error goes up.
      try {
        syncDownloadMoveNoReplace(C, url);
      } catch (const std::exception&) {
      }
      throw;
    }
    {
      std::lock_guard lock(stateLock);
      dropStagedRecords(row.docID);
    }
    engine_->cancelSaves(recordIDs({row.docID}));
    purgeOutbox(row.docID, std::nullopt);
    const bool renamePending = (row.pendingMask & Pending::rename) != 0;
    recordInstalledVersion(row, url, version.hash);
    row.pendingMask = renamePending ? (Pending::metadata | Pending::rename) : 0;
    store_->upsert(row);
    if (renamePending) queuePendingSends(row);
    const auto copyID = enrollConflictCopy(C, row);
    logLine("conflict on \u00AB" + row.name + "\u00BB: " + row.remoteDeviceName + "'s version is newer \u2014 " +
            "ours kept as \u00AB" + C.filename().string() + "\u00BB");
    emitChange(QuendrixDocumentChange::remoteVersionInstalled(row.docID, url));
    emitChange(QuendrixDocumentChange::conflictCopyCreated(row.docID, url, C, copyID));
    emitChange(QuendrixDocumentChange::listChanged());
    return url;
  }
  const Path C = QuendrixFileOps::conflictCopyURL(url, row.remoteDeviceName, remoteDate);
  {
    QuendrixFileOps::Hold hold(C);
    QuendrixFileOps::install(version.file, C);
  }
  if (row.remoteModifiedAt) syncDownloadSetDate(C, *row.remoteModifiedAt);
  row.syncedHash = row.remoteHash = version.hash;
  row.pendingMask |= Pending::metadata | Pending::bytes;
  store_->upsert(row);
  const auto copyID = enrollConflictCopy(C, row);
  logLine("conflict on \u00AB" + row.name + "\u00BB: our version is newer \u2014 " + row.remoteDeviceName +
          "'s kept as \u00AB" + C.filename().string() + "\u00BB");
  queuePendingSends(row);
  emitChange(QuendrixDocumentChange::conflictCopyCreated(row.docID, url, C, copyID));
  emitChange(QuendrixDocumentChange::listChanged());
  return url;
}

std::optional<UUID> QuendrixDocumentSync::enrollConflictCopy(const Path& copy, const Row& from) {
  const auto info = QuendrixFileOps::fileInfo(copy);
  if (!info) return std::nullopt;
  Row r;
  r.docID = UUID::random();
  if (from.referencedPath) {
    const std::string folder = Path(from.relativePath).parent_path().string();
    r.relativePath = folder.empty() ? copy.filename().string() : folder + "/" + copy.filename().string();
    std::error_code ec;
    r.referencedPath = std::filesystem::weakly_canonical(copy, ec).string();
  } else {
    const auto rel = relativePath(copy);
    if (!rel) return std::nullopt;
    r.relativePath = *rel;
  }
  r.name = QuendrixPathRules::stem(copy);
  r.contentType = contentTypeProvider_(copy);
  r.byteSize = info->size;
  r.modifiedAt = info->modifiedAt;
  r.bytesState = SyncDownloadBS::local;
  r.enrolled = true;
  r.companionOf = from.companionOf;
  r.originDeviceID = deviceID_;
  try {
    refreshRow(r, copy, true);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  r.pendingMask = Pending::metadata | Pending::bytes;
  try {
    store_->upsert(r);
  } catch (const std::exception&) {
  }
  if (!r.referencedPath) QuendrixDocumentTag::write(r.docID, copy);
  queuePendingSends(r);
  return r.docID;
}

}  // namespace vsync

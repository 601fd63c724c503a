// The synchroniser object: construction, its queues, the shared rules, the
// document list and its streams, the settings, and starting with the recovery
// pass.
#include "sync/synchroniser/document_sync.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/app_info.h"
#include "sync/core/atomic_install.h"
#include "sync/documents/file_ops.h"
#include "sync/synchroniser/path_rules.h"

namespace vsync {

namespace {

// The synchroniser whose work queue runs on this thread, while one of its
// tasks runs.
thread_local const QuendrixDocumentSync* tlsDocumentSyncWork = nullptr;

// Asks for one byte less than the buffer, which starts out as zeros, so a name that fills it is
// still terminated. A failure or an empty name gives "Computer".
std::string documentSyncHostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) == 0 && buf[0]) return buf;
  return "Computer";
}

// Looks at the entry itself without following a symbolic link, so a link whose target is gone
// still counts as present and its name as taken.
bool documentSyncExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// Resolves links in the part of the path that exists and keeps the rest, so it also works for a
// file not yet there. When that fails, only dots and doubled separators are cleaned up.
std::filesystem::path documentSyncResolved(const std::filesystem::path& p) {
  std::error_code ec;
  auto r = std::filesystem::weakly_canonical(p, ec);
  if (ec) r = p.lexically_normal();
  return r;
}

}  // namespace

// ---- construction ----------------------------------------------------------------

QuendrixDocumentSync::QuendrixDocumentSync(Options& o) {
  // The key becomes part of queue names and of a folder name, where a slash would split it into
  // nested folders. A bad key ends the process at once instead of throwing.
  if (o.appKey.empty() || o.appKey.find('/') != std::string::npos) {
    std::fprintf(stderr, "QuendrixDocumentSync: the app key \"%s\" is empty or holds \"/\"\n", o.appKey.c_str());
    std::abort();
  }
  appKey_ = o.appKey;
  platform_ = o.platform;
  watchesFolder_ = o.watchesFolder;
  storeURL_ = o.storeURL;
  // Made absolute once, so a later change of the process's current folder does not move the
  // documents.
  documentsDirectory_ = std::filesystem::absolute(o.documentsDirectory).lexically_normal();
  // A path written with a trailing slash keeps an empty last part after normalising: "/a/docs/"
  // has no file name, and its parent is "/a/docs", the form wanted here.
  if (documentsDirectory_.has_filename() == false && documentsDirectory_.has_parent_path())
    documentsDirectory_ = documentsDirectory_.parent_path();
  // An empty function stands in for a missing log, so logLine can call it without a test.
  log_ = o.log ? o.log : [](const std::string&) {};
  contentTypeProvider_ = o.contentTypeProvider ? o.contentTypeProvider
                                               : [](const Path& p) { return QuendrixPathRules::defaultContentType(p); };
  work_ = std::make_unique<platform::SerialQueue>("quendrixsync.documents." + appKey_);
  callbacks_ = std::make_unique<platform::SerialQueue>("quendrixsync.documents." + appKey_ + ".callbacks");
  metadataZoneID_ = QuendrixDocsSchema::zoneID(appKey_);
  bytesZoneID_ = QuendrixDocsSchema::bytesZoneID(appKey_);
  appBuild_ = tolvendi::TLBundle::main().value("CFBundleVersion").value_or("");
  deviceName_ = o.deviceName ? *o.deviceName : documentSyncHostName();
  // The working folders lie beside the store file and carry the app key: a store at /x/s.db with
  // the key notes gives /x/QuendrixSync-notes/outbox, so two keys sharing a folder do not mix
  // their files.
  const Path support = storeURL_.parent_path() / ("QuendrixSync-" + appKey_);
  outboxDirectory_ = support / "outbox";
  thumbsDirectory_ = support / "thumbs";
  incomingDirectory_ = support / "incoming";
  fallbackTrashDirectory_ = documentsDirectory_ / ".Trash";
  for (const auto& dir : {outboxDirectory_, thumbsDirectory_, incomingDirectory_}) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Construction fails here if a working folder cannot be made, before the store is opened.
    if (ec) throw FileOpError(ec, "cannot create " + dir.string() + ": " + ec.message());
  }
  {
    std::error_code ec;
    // Files left by an earlier run are dropped. An entry that cannot be removed is passed over, so
    // it does not stop the start.
    for (std::filesystem::directory_iterator it(incomingDirectory_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code rm;
      std::filesystem::remove_all(it->path(), rm);
    }
  }
  store_ = std::make_shared<QuendrixDocumentStore>(storeURL_, "quendrixsync.store." + appKey_);
  // The device keeps its ID from run to run through the store. If a new one cannot be written,
  // this run still uses it from memory, and the next start, finding none, draws another.
  if (auto id = store_->metaString("deviceID"); id && !id->empty()) {
    deviceID_ = *id;
  } else {
    deviceID_ = UUID::random().uuidString();
    try {
      store_->setMetaString(deviceID_, "deviceID");
    } catch (const std::exception&) {
    }
  }
}

// Construction has two steps because the engine needs weak pointers to this object, and those
// exist only once a shared_ptr owns it. The constructor prepares the folders and the store; the
// engine and the callbacks are added here.
std::shared_ptr<QuendrixDocumentSync> QuendrixDocumentSync::make(Options options) {
  // The failed downloads' waits read the main queue's clock on `work`: the
  // queue is made here, before the threads that read it.
  platform::MainQueue::shared();
  std::shared_ptr<QuendrixDocumentSync> self(new QuendrixDocumentSync(options));
  QuendrixSyncConfiguration c;
  c.containerIdentifier = options.containerIdentifier;
  // Only the metadata zone is fetched. File contents live in a second zone, excluded below, so a
  // fetch does not bring in the bytes of every document.
  c.fetchScope = SyncFetchScope::onlyZones({self->metadataZoneID_});
  c.excludedZoneIDs = {self->bytesZoneID_};
  const std::string bytesName = self->bytesZoneID_.name;
  // Excludes this app key's own bytes zone and also those of other keys, recognised by their
  // prefix and suffix together.
  c.excludesZoneNamed = [bytesName](const std::string& zone) {
    return zone == bytesName || (zone.starts_with(QuendrixDocsSchema::zonePrefix) &&
                                 zone.ends_with(QuendrixDocsSchema::bytesZoneSuffix));
  };
  c.usesSharedDatabase = false;
  c.privateStateKey = "engineState";
  c.sharedStateKey = "sharedEngineState";
  c.automaticallySync = true;
  c.entitlementCheck = options.entitlementCheck;
  c.schemaGate.strippableRecordTypes = {QuendrixDocsSchema::RecordType::document,
                                        QuendrixDocsSchema::RecordType::bytes};
  c.logPrefix = "\u2601\uFE0F QuendrixSync[" + self->appKey_ + "]";
  c.log = self->log_;
  c.cloud = options.cloud;
  // The engine's fetches land their assets (the thumbnails) in the incoming
  // folder, which every start empties, never in the process's current folder.
  if (c.cloud.settings.assetFolder.empty()) c.cloud.settings.assetFolder = self->incomingDirectory_;
  // The engine holds this object weakly while this object owns the engine. A strong pointer in
  // both directions would keep the two alive for ever.
  self->engine_ = QuendrixSyncEngine::make(c, std::weak_ptr<SyncRecordSource>(self),
                                           std::weak_ptr<SyncDownstreamApplying>(self), self->store_);
  // Downloads the synchroniser decides on itself run in the background.
  std::weak_ptr<QuendrixDocumentSync> weak = self;
  // Weak for the same reason: the starter is stored in the object it calls, and a request that
  // comes after the object is gone does nothing.
  self->downloadStarter_ = [weak](const UUID& id) {
    if (auto s = weak.lock()) s->downloadInBackground(id);
  };
  self->engine_->setPeriodicFetchInterval(defaultPeriodicFetchInterval);
  self->wireEngineCallbacks();
  return self;
}

QuendrixDocumentSync::~QuendrixDocumentSync() = default;

// Queues a task that runs only if the synchroniser still exists by then. The strong pointer taken
// inside keeps it alive for the whole task, so tasks may capture a plain this.
void QuendrixDocumentSync::postWork(platform::Task task) {
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  work_->async([weak, task = std::move(task)] {
    auto self = weak.lock();
    if (!self) return;
    // The thread is marked for as long as the task runs, which is how onOwnWorkQueue recognises
    // its own queue. The earlier mark is put back even when the task throws, or the thread would
    // later be taken for the work queue.
    const auto* before = tlsDocumentSyncWork;
    tlsDocumentSyncWork = self.get();
    try {
      task();
    } catch (...) {
      tlsDocumentSyncWork = before;
      throw;
    }
    tlsDocumentSyncWork = before;
  });
}

// Observers run on a queue of their own, so a slow one does not hold up the work, and one that
// waits for the work queue is not waiting for itself.
void QuendrixDocumentSync::postCallback(platform::Task task) { callbacks_->async(std::move(task)); }

bool QuendrixDocumentSync::onOwnWorkQueue() const { return tlsDocumentSyncWork == this; }

// A task waiting for its own serial queue would never end. Stopping with the method's name shows
// the mistake where a hang would hide it.
void QuendrixDocumentSync::stopOnOwnWorkQueue(const char* what) {
  std::fprintf(stderr, "QuendrixDocumentSync::%s was called from its own work queue (it would wait for itself)\n",
               what);
  std::abort();
}

// The work queue is drained first because its tasks post callbacks; in the other order, those
// posted by the last task would be missed. Work that a callback posts in turn is not waited for.
void QuendrixDocumentSync::waitUntilIdle() {
  if (onOwnWorkQueue()) stopOnOwnWorkQueue("waitUntilIdle");
  work_->wait_idle();
  callbacks_->wait_idle();
}

// The lock is needed because requestDownload reads the starter from other threads.
void QuendrixDocumentSync::setDownloadStarter(std::function<void(const UUID&)> starter) {
  std::lock_guard lock(stateLock);
  downloadStarter_ = std::move(starter);
}

void QuendrixDocumentSync::setOutboxCopyHook(std::function<void(const Path&)> hook) {
  std::lock_guard lock(stateLock);
  outboxCopyHook_ = std::move(hook);
}

void QuendrixDocumentSync::setInstallHook(std::function<void(const Path&)> hook) {
  std::lock_guard lock(stateLock);
  installHook_ = std::move(hook);
}

void QuendrixDocumentSync::setFetchedHook(std::function<void(const UUID&)> hook) {
  std::lock_guard lock(stateLock);
  fetchedHook_ = std::move(hook);
}

void QuendrixDocumentSync::setFetchedRecordHook(std::function<void(const cloud::Record&)> hook) {
  std::lock_guard lock(stateLock);
  fetchedRecordHook_ = std::move(hook);
}

// Records whether anyone asked for the download, then starts it on a global queue. A later request
// by the user clears the unasked mark. The starter is copied under the lock and called outside it,
// so it may itself use methods that take stateLock.
void QuendrixDocumentSync::requestDownload(const UUID& id, bool unasked) {
  std::function<void(const UUID&)> starter;
  {
    std::lock_guard lock(stateLock);
    starter = downloadStarter_;
    if (unasked) unaskedDownloads_.insert(id);
    else unaskedDownloads_.erase(id);
  }
  if (!starter) return;
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([starter, id] { starter(id); });
}

// ---- shared rules ----------------------------------------------------------------

void QuendrixDocumentSync::logLine(const std::string& message) const {
  log_("\u2601\uFE0F QuendrixSync[" + appKey_ + "]: " + message);
}

// Can be called from the work queue without running any observer there: the change is copied and
// delivered later on the callback queue, in the order of posting. Nothing is delivered once the
// synchroniser is gone.
void QuendrixDocumentSync::emitChange(const QuendrixDocumentChange& change) {
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  postCallback([weak, change] {
    if (auto self = weak.lock()) self->deliverChange(change);
  });
}

void QuendrixDocumentSync::emitEvent(const QuendrixDocumentEvent& event) {
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  postCallback([weak, event] {
    if (auto self = weak.lock()) self->deliverEvent(event);
  });
}

// Serves the single handler first, then the open streams, and then passes the change on as an
// event, so event observers see changes too.
void QuendrixDocumentSync::deliverChange(const QuendrixDocumentChange& change) {
  if (onChange) onChange(change);
  std::vector<std::shared_ptr<QuendrixSubscription<QuendrixDocumentChange>::Channel>> streams;
  {
    // The channels are copied under the lock and fed outside it. Ending a subscription takes the
    // same lock, so a receiver that does so while being fed would otherwise block.
    std::lock_guard lock(stateLock);
    for (const auto& [token, ch] : streamContinuations_) streams.push_back(ch);
  }
  for (const auto& ch : streams) ch->yield(change);
  deliverEvent(QuendrixDocumentEvent::of(change));
}

void QuendrixDocumentSync::deliverEvent(const QuendrixDocumentEvent& event) {
  if (onEvent) onEvent(event);
  std::vector<std::shared_ptr<QuendrixSubscription<QuendrixDocumentEvent>::Channel>> streams;
  {
    std::lock_guard lock(stateLock);
    for (const auto& [token, ch] : eventContinuations_) streams.push_back(ch);
  }
  for (const auto& ch : streams) ch->yield(event);
}

// Reads a stored list all or nothing: ["a","b"] gives two entries, while ["a",1], an object or
// broken text gives an empty list.
std::vector<std::string> QuendrixDocumentSync::metaList(const std::string& bytes) {
  try {
    const auto j = nlohmann::json::parse(bytes);
    if (!j.is_array()) return {};
    std::vector<std::string> out;
    for (const auto& item : j) {
      if (!item.is_string()) return {};
      out.push_back(item.get<std::string>());
    }
    return out;
  } catch (const std::exception&) {
    return {};
  }
}

std::string QuendrixDocumentSync::metaListBytes(const std::vector<std::string>& list) {
  // Bytes that are not valid UTF-8 are replaced, where the default handler would throw and the
  // whole list would go unwritten.
  return nlohmann::json(list).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An absent key, an unreadable store and a malformed list all read as empty, so callers cannot
// tell them apart.
std::vector<std::string> QuendrixDocumentSync::readMetaList(const std::string& key) {
  try {
    const auto bytes = store_->metaData(key);
    if (!bytes) return {};
    return metaList(*bytes);
  } catch (const std::exception&) {
    return {};
  }
}

void QuendrixDocumentSync::writeMetaList(const std::vector<std::string>& list, const std::string& key) {
  try {
    // An empty list is stored as no value, which readMetaList gives back as an empty list.
    if (list.empty()) store_->setMetaData(std::nullopt, key);
    else store_->setMetaData(metaListBytes(list), key);
  } catch (const std::exception&) {
  }
}

std::vector<UUID> QuendrixDocumentSync::heldRemoteDeletionIDs() {
  std::vector<UUID> out;
  for (const auto& s : readMetaList("heldRemoteDeletions"))
    if (auto id = UUID::parse(s)) out.push_back(*id);
  return out;
}

// Each document has two records, one in each zone, so three IDs give six record IDs. Deleting a
// document needs both.
std::vector<cloud::RecordID> QuendrixDocumentSync::recordIDs(const std::vector<UUID>& ids) const {
  std::vector<cloud::RecordID> out;
  for (const auto& id : ids) {
    out.push_back({QuendrixDocsSchema::recordName(id), metadataZoneID_});
    out.push_back({QuendrixDocsSchema::bytesRecordName(id), bytesZoneID_});
  }
  return out;
}

// Gives the path below the documents folder, or nothing for the folder itself and for what lies
// outside. Both sides are resolved first, so a path that reaches the folder through a link still
// matches.
std::optional<std::string> QuendrixDocumentSync::relativePath(const Path& url) const {
  std::string folder = documentSyncResolved(documentsDirectory_).string();
  // The closing slash keeps a neighbour out: with the folder /a/docs, the path /a/docs2/x.pdf does
  // not start with "/a/docs/", while /a/docs/b/x.pdf gives "b/x.pdf".
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string path = documentSyncResolved(std::filesystem::absolute(url)).string();
  if (!path.starts_with(folder)) return std::nullopt;
  std::string rest = path.substr(folder.size());
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return std::nullopt;
  return rest;
}

// A referenced document stays at its own path; any other lies in the documents folder under its
// relative path.
QuendrixDocumentSync::Path QuendrixDocumentSync::fileURL(const Row& row) const {
  if (row.referencedPath) return Path(*row.referencedPath);
  return documentsDirectory_ / row.relativePath;
}

QuendrixDocumentSync::Path QuendrixDocumentSync::thumbnailPath(const UUID& id) const {
  return thumbsDirectory_ / (id.uuidString() + ".png");
}

// For a referenced document missing at its recorded path, the bookmark is tried next. Documents of
// the folder have no such second chance.
bool QuendrixDocumentSync::localFileExists(const Row& row) {
  const Path url = fileURL(row);
  if (documentSyncExists(url)) return true;
  if (!row.referencedPath || !row.bookmark) return false;
  const auto resolved = QuendrixBookmark::resolve(*row.bookmark);
  if (!resolved) return false;
  return documentSyncExists(resolved->url);
}

// Uses the bookmark only when nothing is found at the recorded path. If the bookmark leads nowhere
// either, the recorded path is what goes to moveToTrash.
QuendrixDocumentSync::Path QuendrixDocumentSync::trashLocalFile(const Row& row) {
  Path file = fileURL(row);
  if (row.referencedPath && row.bookmark && !documentSyncExists(file)) {
    if (auto resolved = QuendrixBookmark::resolve(*row.bookmark)) file = resolved->url;
  }
  return QuendrixFileOps::moveToTrash(file, fallbackTrashDirectory_);
}

namespace {

bool documentSyncASCII(const std::string& s) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and would
  // pass as less than 0x80.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Takes one picture of a folder's names from both the disk and the store, so several candidates
// can be tested without listing it again. Names are grouped by their composed form, which brings
// together different spellings of the same visible name.
QuendrixDocumentSync::FolderNames QuendrixDocumentSync::folderNames(const std::string& folder) {
  folderListings_.fetch_add(1, std::memory_order_relaxed);
  FolderNames names;
  names.folder = folder;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(documentsDirectory_ / folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    names.filesByComposed.emplace(QuendrixPathRules::composed(name), name);
    names.files.insert(std::move(name));
  }
  try {
    for (auto& holder : store_->pathsInFolder(folder)) {
      const std::string name = Path(holder.relativePath).filename().string();
      // The name is taken out before the path is moved away on the next line; the other way round
      // it would be read from an emptied string.
      names.rowsByComposed.emplace(QuendrixPathRules::composed(name), std::make_pair(name, holder.docID));
      names.rowAt.emplace(std::move(holder.relativePath), holder.docID);
    }
    // Set only after all rows went in. While it is false, isRelativePathFree judges by the files
    // alone.
    names.storeRead = true;
  } catch (const std::exception&) {
  }
  return names;
}

bool QuendrixDocumentSync::isRelativePathFree(const std::string& path, const UUID& id) {
  return isRelativePathFree(path, id, folderNames(Path(path).parent_path().string()));
}

// A path is free for a document when no other document's file or row holds it and no other name in
// the folder reads as it. The document's own file, known by its tag, does not stand in the way; a
// file without a tag counts as another's.
bool QuendrixDocumentSync::isRelativePathFree(const std::string& path, const UUID& id, const FolderNames& names) {
  const Path file = documentsDirectory_ / path;
  if (documentSyncExists(file)) {
    const auto tag = QuendrixDocumentTag::read(file);
    if (!tag || *tag != id) return false;
  }
  // (A store that cannot be read leaves the file to decide.)
  if (!names.storeRead) return true;
  if (const auto it = names.rowAt.find(path); it != names.rowAt.end() && it->second != id) return false;
  return !nameReadsAsAnother(path, id, names);
}

// Tries the cheap answer first and lists the whole folder only when that one cannot decide.
bool QuendrixDocumentSync::nameReadsAsAnother(const std::string& path, const UUID& id) {
  if (const auto answer = plainNameReadsAsAnother(path, id)) return *answer;
  return nameReadsAsAnother(path, id, folderNames(Path(path).parent_path().string()));
}

// Has three answers: true or false when decided, nothing when the folder must be listed. It asks
// the disk about each other spelling of the name, so its cost does not grow with the folder.
std::optional<bool> QuendrixDocumentSync::plainNameReadsAsAnother(const std::string& path, const UUID& id) {
  const Path rel(path);
  const std::string name = rel.filename().string();
  // (Other names read as a plain one only through a few singletons, a
  // Kelvin sign for a K; rows are not compared for it. Any other name is
  // compared with the whole folder.)
  if (!documentSyncASCII(name)) return std::nullopt;
  const auto others = QuendrixPathRules::otherFormsOf(name, 64);
  // No list of spellings means undecided, not free.
  if (!others) return std::nullopt;
  const Path folder = documentsDirectory_ / rel.parent_path();
  for (const auto& other : *others) {
    if (!documentSyncExists(folder / other)) continue;
    const auto tag = QuendrixDocumentTag::read(folder / other);
    // An untagged file under another spelling counts as a stranger's, as it does in
    // isRelativePathFree.
    if (!tag || *tag != id) return true;
  }
  return false;
}

bool QuendrixDocumentSync::nameReadsAsAnother(const std::string& path, const UUID& id, const FolderNames& names) {
  const Path rel(path);
  const std::string name = rel.filename().string();
  const std::string key = QuendrixPathRules::composed(name);
  const bool plain = documentSyncASCII(name);
  const Path folder = documentsDirectory_ / names.folder;
  for (auto [it, end] = names.filesByComposed.equal_range(key); it != end; ++it) {
    const std::string& other = it->second;
    // (Two names of plain ASCII read alike only when they are the same.)
    if (other == name || (plain && documentSyncASCII(other))) continue;
    const auto tag = QuendrixDocumentTag::read(folder / other);
    if (!tag || *tag != id) return true;
  }
  // Rows are left out for plain names, as in plainNameReadsAsAnother, so the short way and the
  // full way agree.
  if (plain) return false;
  // The documents whose files are not here (only in the cloud yet).
  for (auto [it, end] = names.rowsByComposed.equal_range(key); it != end; ++it) {
    const auto& [other, doc] = it->second;
    // The document's own row never blocks it, and a row with exactly this name is the business of
    // rowAt, not of this test.
    if (doc != id && other != name) return true;
  }
  return false;
}

// Returns the wanted path if it is free for this document, otherwise the first free numbered one
// in the same folder. Nothing is reserved: the caller gets a name, not a file.
std::string QuendrixDocumentSync::freeRelativePath(const std::string& path, const UUID& id) {
  const Path p(path);
  const std::string parent = p.parent_path().string();
  // The name as given, free by the same rule, is told without reading the
  // folder: no file of another there, no row of another holding it, no
  // other's name that reads as it.
  try {
    const Path file = documentsDirectory_ / path;
    bool mine = true;
    if (documentSyncExists(file)) {
      const auto tag = QuendrixDocumentTag::read(file);
      mine = tag && *tag == id;
    }
    if (mine) {
      const auto holder = store_->row(path);
      // If another document's row holds the path, the answer is left open, so the full check below
      // runs and finds the path taken.
      const auto alike = !holder || holder->docID == id ? plainNameReadsAsAnother(path, id) : std::nullopt;
      if (alike && !*alike) return path;
    }
  } catch (const std::exception&) {
    // (The whole folder's names decide.)
  }
  // Read once: the names tried differ only by their number.
  const FolderNames names = folderNames(parent);
  if (isRelativePathFree(path, id, names)) return path;
  std::string ext = p.filename().extension().string();
  // The extension comes with its dot and is passed on without it: "Report.pdf" splits into
  // "Report" and "pdf".
  if (!ext.empty()) ext.erase(0, 1);
  const std::string stem = p.filename().stem().string();
  // Numbering starts at 2, the unnumbered name standing for the first. If a/Report.pdf is taken,
  // the names for 2, 3 and so on are tried inside a until one is free.
  for (long long n = 2;; ++n) {
    std::string candidate = QuendrixPathRules::numberedName(stem, n, ext);
    if (!parent.empty()) candidate = parent + "/" + candidate;
    if (isRelativePathFree(candidate, id, names)) return candidate;
  }
}

// Tells whether there is progress to announce, and expects the caller to hold stateLock. After
// 0.5, another 0.5 gives false and 0.6 gives true; no value removes the entry and gives false.
bool QuendrixDocumentSync::updateUploadFraction(std::optional<double> fraction, const UUID& id) {
  const auto it = uploadFractions_.find(id);
  if (it != uploadFractions_.end() && fraction && *fraction == it->second) return false;
  if (it == uploadFractions_.end() && !fraction) return false;
  if (fraction) uploadFractions_[id] = *fraction;
  else uploadFractions_.erase(id);
  return fraction.has_value();
}

void QuendrixDocumentSync::setUploadFraction(std::optional<double> fraction, const UUID& id) {
  // While sending is paused for lack of cloud space, a progress value is turned into a removal, so
  // no upload appears to be moving.
  if (fraction && engine_->isQuotaPaused()) fraction.reset();
  bool stored;
  {
    std::lock_guard lock(stateLock);
    stored = updateUploadFraction(fraction, id);
  }
  // The value can be read here without a test, because stored is true only when there is one. The
  // event goes out after the lock is released.
  if (stored) emitEvent(QuendrixDocumentEvent::uploadProgress(id, *fraction));
}

// Returns a copy made under the lock, so the caller's value stays valid when the entry is changed
// or removed.
std::optional<QuendrixDocumentSync::StagedDocument> QuendrixDocumentSync::stagedDocument(const UUID& id) {
  std::lock_guard lock(stateLock);
  auto it = stagedDocuments_.find(id);
  return it == stagedDocuments_.end() ? std::nullopt : std::optional<StagedDocument>(it->second);
}

std::optional<QDDocumentBytesRecord> QuendrixDocumentSync::stagedBytesRecord(const UUID& id) {
  std::lock_guard lock(stateLock);
  auto it = stagedBytes_.find(id);
  return it == stagedBytes_.end() ? std::nullopt : std::optional<QDDocumentBytesRecord>(it->second);
}

std::optional<double> QuendrixDocumentSync::uploadFraction(const UUID& id) {
  std::lock_guard lock(stateLock);
  auto it = uploadFractions_.find(id);
  return it == uploadFractions_.end() ? std::nullopt : std::optional<double>(it->second);
}

// ---- observing -------------------------------------------------------------------

QuendrixDocument QuendrixDocumentSync::makeDocument(const Row& row, const std::map<UUID, double>& downloads,
                                                    const std::map<UUID, double>& uploads) const {
  QuendrixDocument d;
  d.id = row.docID;
  d.name = row.name;
  d.relativePath = row.relativePath;
  d.contentType = row.contentType;
  d.modifiedAt = row.modifiedAt;
  d.byteSize = row.byteSize;
  const bool cloudOnly = row.bytesState == QuendrixDocumentStore::BytesState::cloudOnly;
  // The order decides: a running download wins over cloudOnly, and the hashes are compared last.
  // With synced A, local B and remote C, a remote change is waiting; if the local content is
  // already C, the document is local.
  if (auto it = downloads.find(row.docID); it != downloads.end())
    d.bytesState = QuendrixDocumentBytesState::downloading(it->second);
  else if (cloudOnly) d.bytesState = QuendrixDocumentBytesState::cloudOnly();
  else if (row.enrolled && !row.remoteHash.empty() && row.remoteHash != row.syncedHash &&
           row.remoteHash != row.contentHash)
    d.bytesState = QuendrixDocumentBytesState::remoteChangeWaiting();
  else d.bytesState = QuendrixDocumentBytesState::local();
  // The address follows from the recorded state alone, with no look at the disk, whereas the
  // thumbnail is offered only if its file exists.
  if (!cloudOnly) d.localURL = fileURL(row);
  if (const Path thumb = thumbnailPath(row.docID); documentSyncExists(thumb)) d.thumbnailURL = thumb;
  d.isEnrolled = row.enrolled;
  d.hasPendingUpload = row.pendingMask != 0;
  d.lastModifiedOnDevice = row.remoteDeviceName;
  d.lastModifiedOnDeviceID = row.remoteDeviceID;
  d.lastModifiedOnPlatform = QuendrixPlatformInfo::fromRawValue(row.remotePlatform);
  if (auto it = uploads.find(row.docID); it != uploads.end()) d.uploadFraction = it->second;
  // The origin falls back from the recorded device to the last remote one and then to this one, so
  // a row naming neither counts as created here.
  d.originDeviceID = !row.originDeviceID.empty()   ? row.originDeviceID
                     : !row.remoteDeviceID.empty() ? row.remoteDeviceID
                                                   : deviceID_;
  d.createdOnThisDevice = d.originDeviceID == deviceID_;
  d.isReferenced = row.referencedPath.has_value();
  if (row.companionOf) d.companionOf = UUID::parse(*row.companionOf);
  return d;
}

// Copies both progress maps under one lock and builds the list outside it. The rows are read
// before that, so a row and its progress may be a moment apart. An unreadable store gives an empty
// list.
std::vector<QuendrixDocument> QuendrixDocumentSync::documents() {
  std::vector<Row> rows;
  try {
    rows = store_->allRows();
  } catch (const std::exception&) {
    return {};
  }
  std::map<UUID, double> downloads, uploads;
  {
    std::lock_guard lock(stateLock);
    downloads = downloadFractions_;
    uploads = uploadFractions_;
  }
  std::vector<QuendrixDocument> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(makeDocument(r, downloads, uploads));
  return out;
}

// Builds the whole list to find one entry, including a disk check for each thumbnail, so calling
// it in a loop over many IDs is costly.
std::optional<QuendrixDocument> QuendrixDocumentSync::document(const UUID& id) {
  for (auto& d : documents())
    if (d.id == id) return d;
  return std::nullopt;
}

// Gives nothing if the store cannot be read or has no such row, if the bytes are only in the
// cloud, or if the file is not found.
std::optional<QuendrixDocumentSync::Path> QuendrixDocumentSync::localURL(const UUID& id) {
  std::optional<Row> row;
  try {
    row = store_->row(id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!row || row->bytesState == QuendrixDocumentStore::BytesState::cloudOnly) return std::nullopt;
  if (!localFileExists(*row)) return std::nullopt;
  return fileURL(*row);
}

// Tries three clues in turn: the path inside the folder, the path of a referenced document, and
// the tag on the file. Each has its own error handling, so a failed lookup moves on to the next.
std::optional<UUID> QuendrixDocumentSync::documentID(const Path& url) {
  if (auto rel = relativePath(url)) {
    try {
      if (auto row = store_->row(*rel)) return row->docID;
    } catch (const std::exception&) {
    }
  }
  try {
    if (auto row = store_->rowReferencedPath(documentSyncResolved(std::filesystem::absolute(url)).string()))
      return row->docID;
  } catch (const std::exception&) {
  }
  if (auto tag = QuendrixDocumentTag::read(url)) {
    try {
      // A tag counts only if the store knows the document, since a file can carry the tag of one
      // that has no row here.
      if (store_->row(*tag)) return *tag;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

// Registers a channel that deliverChange feeds until the subscription ends. The closing function
// holds the synchroniser weakly, so a subscription may outlive it.
std::unique_ptr<QuendrixSubscription<QuendrixDocumentChange>> QuendrixDocumentSync::changes() {
  auto channel = std::make_shared<QuendrixSubscription<QuendrixDocumentChange>::Channel>();
  const UUID token = UUID::random();
  {
    std::lock_guard lock(stateLock);
    streamContinuations_[token] = channel;
  }
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  return std::make_unique<QuendrixSubscription<QuendrixDocumentChange>>(channel, [weak, token] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->stateLock);
      self->streamContinuations_.erase(token);
    }
  });
}

// Works as changes() does, with its own list, and receives the changes as well, because
// deliverChange passes them on.
std::unique_ptr<QuendrixSubscription<QuendrixDocumentEvent>> QuendrixDocumentSync::events() {
  auto channel = std::make_shared<QuendrixSubscription<QuendrixDocumentEvent>::Channel>();
  const UUID token = UUID::random();
  {
    std::lock_guard lock(stateLock);
    eventContinuations_[token] = channel;
  }
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  return std::make_unique<QuendrixSubscription<QuendrixDocumentEvent>>(channel, [weak, token] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->stateLock);
      self->eventContinuations_.erase(token);
    }
  });
}

// ---- settings --------------------------------------------------------------------

std::function<bool(const QuendrixDocumentSync::Path&)> QuendrixDocumentSync::fileFilter() {
  std::lock_guard lock(stateLock);
  return fileFilter_;
}

void QuendrixDocumentSync::setFileFilter(std::function<bool(const Path&)> filter) {
  std::lock_guard lock(stateLock);
  fileFilter_ = std::move(filter);
}

std::int64_t QuendrixDocumentSync::autoDownloadThreshold() {
  std::lock_guard lock(stateLock);
  return autoDownloadThreshold_;
}

void QuendrixDocumentSync::setAutoDownloadThreshold(std::int64_t bytes) {
  std::lock_guard lock(stateLock);
  autoDownloadThreshold_ = bytes;
}

bool QuendrixDocumentSync::syncAll() {
  try {
    // Only a stored "1" means on; an absent value, any other text or an unreadable store means
    // off.
    return store_->metaString("syncAll") == std::optional<std::string>("1");
  } catch (const std::exception&) {
    return false;
  }
}

void QuendrixDocumentSync::setSyncAll(bool on) {
  try {
    store_->setMetaString(std::string(on ? "1" : "0"), "syncAll");
  } catch (const std::exception&) {
  }
  // Turning it on scans the folder at once on the work queue, as the files already there have sent
  // no event. Turning it off scans nothing.
  if (on) postWork([this] { scanLocalChanges(); });
}

double QuendrixDocumentSync::periodicFetchInterval() const { return engine_->periodicFetchInterval(); }
void QuendrixDocumentSync::setPeriodicFetchInterval(double seconds) { engine_->setPeriodicFetchInterval(seconds); }
bool QuendrixDocumentSync::isQuotaPaused() const { return engine_->isQuotaPaused(); }

// ---- starting, stopping and recovery ---------------------------------------------

SyncActivity QuendrixDocumentSync::startReturningActivity() {
  {
    std::lock_guard lock(stateLock);
    stopped_ = false;
  }
  const SyncActivity activity = engine_->start();
  if (engine_->hasPrivateEngine()) onWorkAndWait("startReturningActivity", [this] { recoverAfterStart(); });
  startWatchingFolder();
  return activity;
}

// Does nothing when watching is switched off or already under way, so repeated starts leave a
// single watcher.
void QuendrixDocumentSync::startWatchingFolder() {
  std::lock_guard lock(stateLock);
  if (!watchesFolder_ || watcher_) return;
  std::weak_ptr<QuendrixDocumentSync> weak = weak_from_this();
  auto scanSoon = [weak] {
    auto self = weak.lock();
    // One scan waits at a time: changes made while it waits are in it.
    if (!self || self->watchedScanQueued_.exchange(true)) return;
    self->postWork([raw = self.get()] {
      // Cleared before the scan begins: a change that arrives during the scan may already have
      // been passed by, and it must be able to queue another. Clearing it afterwards would lose
      // that change.
      raw->watchedScanQueued_ = false;
      raw->scanLocalChanges();
    });
  };
  watcher_ = std::make_unique<QuendrixFolderWatcher>(documentsDirectory_, scanSoon);
  if (!watcher_->watching()) {
    logLine("the folder cannot be watched (inotify) \u2014 it is scanned at start and on request only");
    // Dropping the watcher makes isWatchingFolder answer no and lets a later start try again.
    watcher_.reset();
    return;
  }
  // The watch begins after the start's own scan (and the engine's start, which
  // can take a while): what came into the folder in between has sent no
  // event, so one scan now finds it.
  scanSoon();
}

bool QuendrixDocumentSync::isWatchingFolder() {
  std::lock_guard lock(stateLock);
  return watcher_ != nullptr;
}

// Adds to startReturningActivity a request for a fetch, which is asked for without waiting for its
// result.
SyncActivity QuendrixDocumentSync::start() {
  const SyncActivity activity = startReturningActivity();
  if (engine_->hasPrivateEngine()) engine_->requestFetch();
  return activity;
}

// Blocks until local changes are scanned and the fetch has been applied, so it must not be called
// from the work queue. Without a private engine it tries a start, whose recovery includes the
// scan, and gives up if there is still none.
void QuendrixDocumentSync::syncNow() {
  if (engine_->hasPrivateEngine()) onWorkAndWait("syncNow", [this] { scanLocalChanges(); });
  else startReturningActivity();
  if (!engine_->hasPrivateEngine()) return;
  engine_->fetchNow();
  // The fetch's records are applied on `work`, and so are those of a fetch
  // that was running beside ours (the launch's) and had the server's answer
  // first, leaving ours nothing new. Whoever looks a document up once this
  // returns must find them.
  onWorkAndWait("syncNow", [] {});
}

// Closes things in order: first the mark and the cancellations, then the watcher and the engine,
// and last a wait for the work queue. That wait is left out when stop is called from the queue
// itself, where it would never end.
void QuendrixDocumentSync::stop() {
  std::unique_ptr<QuendrixFolderWatcher> watcher;
  std::vector<std::shared_ptr<DownloadControl>> running;
  {
    std::lock_guard lock(stateLock);
    stopped_ = true;
    // The watcher is taken out under the lock and destroyed after it is released, so its closing
    // does not run while stateLock is held.
    watcher = std::move(watcher_);
    for (const auto& [id, entry] : downloadTasks_) running.push_back(entry.control);
  }
  // A stopped synchroniser puts no file in the folder: every running download
  // is cancelled (its copy dropped), ...
  for (const std::shared_ptr<DownloadControl>& control : running) {
    // Each download has its own lock, taken here after stateLock has been released. The flag is
    // set even when there is no operation yet to cancel.
    std::lock_guard c(control->mu);
    control->cancelled = true;
    if (control->operation) control->operation->cancel();
  }
  watcher.reset();
  engine_->stop();
  // ... and an install already on the work queue ends before stop returns
  // (each checks its download's cancellation there first).
  if (!onOwnWorkQueue()) onWorkAndWait("stop", [] {});
}

// Brings back what an earlier run left unfinished. The early steps only mark documents as pending;
// the marks are turned into sends further down, so a new source of marks belongs above that point.
void QuendrixDocumentSync::recoverAfterStart() {
  for (const auto& s : readMetaList("schemaGateDeferred")) {
    if (auto id = UUID::parse(s)) {
      try {
        store_->addPending(Pending::metadata, *id);
      } catch (const std::exception&) {
      }
    }
  }
  // The list is emptied once its documents are marked as pending, since those marks now carry the
  // work.
  writeMetaList({}, "schemaGateDeferred");

  std::vector<UUID> deletions;
  for (const auto& s : readMetaList("pendingRemoteDeletes"))
    if (auto id = UUID::parse(s)) deletions.push_back(*id);
  // This list is not emptied here, so deletions still on it are queued again at each start.
  if (!deletions.empty()) engine_->queueDeletions(recordIDs(deletions));

  scanLocalChanges();

  // A document whose bytes reached the cloud but whose document record the
  // cloud holds without its path (an earlier run ended between the two, or a
  // version of before sent the record without it): its record goes again,
  // whole.
  try {
    for (const auto& row : store_->allRows()) {
      if (!row.enrolled || row.cloudPath || !QuendrixPathRules::hasSyncedContent(row)) continue;
      // Goes on only with documents whose bytes are local or which are referenced, whatever the
      // recorded state of the latter.
      if (row.bytesState != QuendrixDocumentStore::BytesState::local && !row.referencedPath) continue;
      if (row.pendingMask & Pending::metadata) continue;
      store_->addPending(Pending::metadata, row.docID);
    }
  } catch (const std::exception&) {
  }
  try {
    // Runs after the marks above, so the documents they added are among the rows read here.
    for (const auto& row : store_->pendingRows()) queuePendingSends(row);
  } catch (const std::exception&) {
  }

  try {
    for (const auto& row : store_->allRows()) {
      if (!row.enrolled || row.bytesState != QuendrixDocumentStore::BytesState::cloudOnly || row.fileModifiedAt)
        continue;
      // The limit itself still passes: a document of exactly the threshold size is downloaded, and
      // one byte more is left in the cloud.
      if (row.byteSize > autoDownloadThreshold()) continue;
      if (!engine_->hasContainer() || !engine_->hasPrivateEngine()) continue;
      // Marked as unasked, since the synchroniser chose this download, not the user.
      requestDownload(row.docID, true);
    }
    // A newer version an earlier run could not install (a full disk, a
    // lost connection) is fetched again.
    for (const auto& row : store_->allRows()) {
      // Takes documents that have a local version and still want the remote one. No size limit
      // applies here, and the request clears any unasked mark.
      if (row.bytesState != QuendrixDocumentStore::BytesState::local || !wantsRemoteBytes(row)) continue;
      if (!engine_->hasContainer() || !engine_->hasPrivateEngine()) continue;
      requestDownload(row.docID);
    }
  } catch (const std::exception&) {
  }

  // Deletions still held from before are announced again at each start, since observers of this
  // run have not heard of them. With none held, nothing is sent.
  if (auto held = heldRemoteDeletionIDs(); !held.empty())
    emitChange(QuendrixDocumentChange::remoteDeletionsHeld(std::move(held)));

  // Received deletions that an earlier run did not apply yet.
  applyIncomingRemoteDeletions();

  reconciliationDue_ = true;
}

}  // namespace vsync

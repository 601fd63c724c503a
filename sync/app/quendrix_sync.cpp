/*
 * Runs one document synchroniser for the application and turns its reports into fields and signals
 * for the views. A start goes through startSync to finishStart, with the store opened on a worker
 * queue. From then on events hop to the main thread and reach handleEvent, while scheduleRefresh
 * reads the document list on a serial queue and hands the result to publish. The published fields
 * belong to the main thread: work elsewhere holds the synchroniser by a shared pointer and this
 * object by a weak one, locked only on the main queue. statusText words the same fields as one
 * line.
 */
#include "sync/app/quendrix_sync.h"

#include <QGuiApplication>
#include <QLocale>
#include <QDateTime>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "app/shell/url_utility.h"
#include "platform/core/global_queue.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "platform/core/unified_log.h"
#include "platform/tolvendi/logger.h"
#include "sync/app/cloud_account.h"
#include "sync/app/quendrix_sync_log.h"

namespace {

// Guards the slot below, the one piece of state here that is meant to be read off the main thread,
// through currentSync.
std::mutex& quendrixSyncCurrentLock() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<vsync::QuendrixDocumentSync>& quendrixSyncCurrentSlot() {
  static std::shared_ptr<vsync::QuendrixDocumentSync> current;
  return current;
}
// Never destroyed: the synchroniser's threads may still report while the process ends.
VXMQuendrixSync*& quendrixSyncSharedSlot() {
  static VXMQuendrixSync* instance = nullptr;
  return instance;
}

bool quendrixSyncStartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string quendrixSyncLower(std::string s) {
  // The cast matters for bytes of UTF-8 text above 127: as a plain char they can be negative,
  // which tolower does not accept.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- logging --------------------------------------------------------------------------------

void vxmSyncSystemLog(const std::string& line) {
  platform::UnifiedLog::shared().write(platform::LogType::standard, "QuendrixSync: " + line);
}

void vxmSyncAppLog(const std::string& text, tolvendi::tlog_level level) {
  tolvendi::ALog.generic_log("quendrix sync: " + text, level);
}

// The handlers run from the most derived class to the base, since filesystem_error is a
// system_error and that is an exception. For the first two the message of the code is taken, which
// leaves out the paths that what() would add. A null pointer gives an empty text.
std::string vxmSyncDescribe(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::filesystem::filesystem_error& e) {
    return e.code().message();
  } catch (const std::system_error& e) {
    return e.code().message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

std::string vxmSyncShortID(const vsync::UUID& id) { return id.uuidString().substr(0, 8); }

// Runs body on the main queue if the object still lives by then. alive holds a cell with the
// object's address, not the object, so locking it does not keep the object; that works because the
// check and the call happen in one task on the main thread.
void vxmSyncOnMain(std::weak_ptr<VXMQuendrixSync*> alive, std::function<void(VXMQuendrixSync&)> body) {
  platform::MainQueue::shared().post([alive, body = std::move(body)] {
    if (std::shared_ptr<VXMQuendrixSync*> self = alive.lock()) body(**self);
  });
}

// ---- the environment -----------------------------------------------------------------------

VXMQuendrixSync::Environment VXMQuendrixSync::Environment::standard() {
  Environment e;
  e.documentsFolder = [] { return VXMURLUtility::documentsURL(); };
  e.dataFolder = [] { return VXMURLUtility::folderURL("VXMData"); };
  e.cloud = [](const std::string& container) { return VXMCloudAccount::standardCloudWithoutPassword(container); };
  e.password = [](vsync::SyncCloud& cloud) { VXMCloudAccount::readStandardPassword(cloud); };
  e.containerIdentifier = vsync::QuendrixDocsSchema::defaultContainerIdentifier;
  return e;
}

// Made on the first call, without a lock, so calls belong on the main thread.
VXMQuendrixSync& VXMQuendrixSync::shared() {
  VXMQuendrixSync*& slot = quendrixSyncSharedSlot();
  if (!slot) slot = new VXMQuendrixSync(Environment::standard());
  return *slot;
}

// The order matters: the old synchroniser is stopped and has gone idle before its owner is
// deleted, and the current slot is emptied so that currentSync does not hand out the stopped one.
// References taken from shared() earlier are invalid afterwards.
void VXMQuendrixSync::resetShared(Environment environment) {
  VXMQuendrixSync*& slot = quendrixSyncSharedSlot();
  if (slot && slot->sync_) {
    slot->sync_->stop();
    slot->sync_->waitUntilIdle();
  }
  {
    std::lock_guard lock(quendrixSyncCurrentLock());
    quendrixSyncCurrentSlot().reset();
  }
  delete slot;
  slot = new VXMQuendrixSync(std::move(environment));
}

VXMQuendrixSync::VXMQuendrixSync(Environment environment)
    : env_(std::move(environment)), alive_(std::make_shared<VXMQuendrixSync*>(this)) {}

VXMQuendrixSync::~VXMQuendrixSync() {
  // An opening still under way ends first; what it made goes with this instance.
  if (opening_store_) opening_store_->wait();
  // From here on, tasks still waiting on the main queue find nothing to lock and drop their work.
  alive_.reset();
  if (hasActiveObserver_) QObject::disconnect(activeObserver_);
}

// Returns a shared pointer, so the caller's synchroniser lives on even if the slot is emptied
// meanwhile. It is null until finishStart has succeeded.
std::shared_ptr<vsync::QuendrixDocumentSync> VXMQuendrixSync::currentSync() {
  std::lock_guard lock(quendrixSyncCurrentLock());
  return quendrixSyncCurrentSlot();
}

// ---- published fields ------------------------------------------------------------------------

void VXMQuendrixSync::setIsReady(bool v) {
  // As in the setters below, the field is stored before the signal, so a slot reads the new value.
  // The signal goes out even for an equal value; publish compares first where that matters.
  isReady_ = v;
  Q_EMIT isReadyChanged();
}
void VXMQuendrixSync::setActivity(const vsync::SyncActivity& a) {
  activity_ = a;
  Q_EMIT activityChanged();
  // A server that did not answer at the start, or refused the account for
  // now (no connection slot free), is asked again every half minute, so
  // that sync starts once it answers (becoming the active application asks
  // too).
  const auto startWaits = [](const vsync::SyncActivity& x) {
    return x.kind == vsync::SyncActivity::Kind::waitingForAccount &&
           (x.problem == vsync::SyncActivity::Problem::serverUnreachable ||
            x.problem == vsync::SyncActivity::Problem::serverRefused);
  };
  // One timer at a time. When it fires the activity is looked at again, as it may have changed in
  // those seconds. If it still waits, startSyncTask ends in this setter, which sets the next
  // timer, so the asking goes on until the answer changes.
  if (startWaits(a) && sync_ && !startRetryScheduled_) {
    startRetryScheduled_ = true;
    std::weak_ptr<VXMQuendrixSync*> alive = alive_;
    platform::MainQueue::shared().post_after(kStartRetrySeconds, [alive, startWaits](bool) {
      if (std::shared_ptr<VXMQuendrixSync*> me = alive.lock()) {
        VXMQuendrixSync& self = **me;
        self.startRetryScheduled_ = false;
        if (self.sync_ && startWaits(self.activity_)) self.startSyncTask();
      }
    });
  }
}
void VXMQuendrixSync::releaseMemoryWhenIdle() {
  // Once sync has been idle a couple of seconds, what this thread freed of
  // the lists and reports of large transfers goes back to the system (a task
  // of its own on the main queue, never inside a frame; cheap when nothing is
  // left to give).
  if (releaseScheduled_) return;
  releaseScheduled_ = true;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  platform::MainQueue::shared().post_after(2.0, [alive](bool) {
    if (std::shared_ptr<VXMQuendrixSync*> me = alive.lock()) {
      (**me).releaseScheduled_ = false;
      platform::heap_release();
    }
  });
}

void VXMQuendrixSync::setQuotaExceeded(bool v) {
  quotaExceeded_ = v;
  Q_EMIT quotaExceededChanged();
}
void VXMQuendrixSync::setGeneralError(std::optional<std::string> v) {
  generalError_ = std::move(v);
  Q_EMIT generalErrorChanged();
}
void VXMQuendrixSync::clearHeldDeletions() {
  // Only the copy shown to the views is emptied; if the synchroniser still holds deletions at the
  // next refresh, publish puts them back.
  heldDeletions_.clear();
  Q_EMIT heldDeletionsChanged();
}
void VXMQuendrixSync::setErrors(std::map<UUID, std::string> v) {
  errors_ = std::move(v);
  Q_EMIT errorsChanged();
}
void VXMQuendrixSync::setOpening(std::set<UUID> v) {
  opening_ = std::move(v);
  Q_EMIT openingChanged();
}
void VXMQuendrixSync::setRemoving(std::set<UUID> v) {
  removing_ = std::move(v);
  Q_EMIT removingChanged();
}
void VXMQuendrixSync::setDownloadFractions(std::map<UUID, double> v) {
  downloadFractions_ = std::move(v);
  Q_EMIT downloadFractionsChanged();
}
void VXMQuendrixSync::setUploadFractions(std::map<UUID, double> v) {
  uploadFractions_ = std::move(v);
  Q_EMIT uploadFractionsChanged();
}
void VXMQuendrixSync::setSyncAll(bool v) {
  syncAll_ = v;
  Q_EMIT syncAllChanged();
}
void VXMQuendrixSync::eraseError(const UUID& id) {
  // Without an entry there is nothing to change, and no signal makes the views redraw.
  if (!errors_.count(id)) return;
  downloadErrors_.erase(id);
  auto e = errors_;
  e.erase(id);
  setErrors(std::move(e));
}
void VXMQuendrixSync::setError(const UUID& id, std::string message, bool download) {
  // downloadErrors_ marks which entries of errors_ came from a download. Both have to change
  // together, since statusText gets the number of failed uploads by subtracting one size from the
  // other. A later upload error for the same document replaces the download error and its mark.
  if (download) downloadErrors_.insert(id);
  else downloadErrors_.erase(id);
  auto e = errors_;
  e[id] = std::move(message);
  setErrors(std::move(e));
}
void VXMQuendrixSync::eraseOpening(const UUID& id) {
  auto o = opening_;
  o.erase(id);
  setOpening(std::move(o));
}
void VXMQuendrixSync::eraseDownloadFraction(const UUID& id) {
  auto d = downloadFractions_;
  d.erase(id);
  setDownloadFractions(std::move(d));
}

// ---- locations ---------------------------------------------------------------------------------

std::optional<VXMQuendrixSync::Path> VXMQuendrixSync::syncFolderURL() const {
  // An environment without this function, or a function that finds no folder, gives nullopt, which
  // the callers report or pass on.
  std::optional<Path> docs = env_.documentsFolder ? env_.documentsFolder() : std::nullopt;
  if (!docs) return std::nullopt;
  return *docs / "Quirnel";
}

std::optional<VXMQuendrixSync::Path> VXMQuendrixSync::storeURL() const {
  std::optional<Path> data = env_.dataFolder ? env_.dataFolder() : std::nullopt;
  if (!data) return std::nullopt;
  return *data / "QuendrixSync" / "Quirnel.sqlite";
}

// Follows symbolic links for the part of the path that exists and tidies the rest as text, so it
// also works for a file that is not there yet. If that fails, the path is only tidied, with its
// links left as they are.
std::filesystem::path vxmSyncResolved(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path r = std::filesystem::weakly_canonical(p, ec);
  if (ec) r = p.lexically_normal();
  return r;
}

// Both paths are resolved first, so a link cannot hide that they meet. The closing slash keeps
// neighbours out: for /a/Quirnel, the file /a/Quirnel2/x.pdf is not inside, nor is the folder
// itself.
bool vxmSyncInsideFolder(const std::filesystem::path& url, const std::filesystem::path& folder) {
  std::string base = vxmSyncResolved(folder).string();
  if (base.empty() || base.back() != '/') base += '/';
  return quendrixSyncStartsWith(vxmSyncResolved(url).string(), base);
}

bool VXMQuendrixSync::isInSyncFolder(const Path& url) const {
  const std::optional<Path> folder = syncFolderURL();
  return folder && vxmSyncInsideFolder(url, *folder);
}

std::string VXMQuendrixSync::syncFolderDisplayPath() const {
  const std::optional<Path> folder = syncFolderURL();
  if (!folder) return "—";
  const std::string path = folder->string();
  const char* home = std::getenv("HOME");
  // Shortens the home folder to a tilde. Slashes at its end are cut first, so HOME as /home/u/
  // turns /home/u/Docs into ~/Docs. Comparing with a slash added keeps /home/u2 from matching.
  if (home && *home) {
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    if (path == h) return "~";
    if (quendrixSyncStartsWith(path, h + "/")) return "~" + path.substr(h.size());
  }
  return path;
}

// ---- start-up ------------------------------------------------------------------------------------

void VXMQuendrixSync::startIfNeeded() {
  // The flag is set before the attempt and stays set when it fails, so later calls do nothing.
  if (started_) return;
  started_ = true;
  startSync();
}

namespace {

// The synchroniser of folder with its store at store: the folders made, the
// store opened (created on the first run). Any thread.
std::shared_ptr<vsync::QuendrixDocumentSync> quendrixSyncOpen(vsync::QuendrixDocumentSync::Options o) {
  // A folder that cannot be made throws here; the failure travels through the future and is
  // reported by finishStart.
  std::filesystem::create_directories(o.documentsDirectory);
  std::filesystem::create_directories(o.storeURL.parent_path());
  return vsync::QuendrixDocumentSync::make(std::move(o));
}

}  // namespace

vsync::QuendrixDocumentSync::Options VXMQuendrixSync::syncOptions(const Path& folder, const Path& store) const {
  vsync::QuendrixDocumentSync::Options o;
  o.appKey = "Quirnel";
  o.platform = vsync::QuendrixPlatform::linux_;
  o.storeURL = store;
  o.documentsDirectory = folder;
  o.containerIdentifier = env_.containerIdentifier;
  o.entitlementCheck = vsync::SyncEntitlementCheck::automatic;
  // Copies, edits and deletions made by other programs are noticed at once.
  o.watchesFolder = true;
  o.cloud = env_.cloud ? env_.cloud(env_.containerIdentifier) : vsync::SyncCloud{};
  o.log = [](const std::string& line) {
    platform::UnifiedLog::shared().write(platform::LogType::standard, "QuendrixSync: " + line);
  };
  return o;
}

// Begins opening the store on a worker, so that a later startSync may find it done. It does
// nothing when a synchroniser or an opening already exists, and it keeps quiet about failures,
// because startSync runs into them again.
void VXMQuendrixSync::prepareStart() {
  if (sync_ || opening_store_) return;
  const std::optional<Path> folder = syncFolderURL();
  const std::optional<Path> store = storeURL();
  if (!folder || !store) return;  // startSync reports it
  // The account is read here, on the main thread (the user defaults); its
  // password on the worker, with the store's opening.
  vsync::QuendrixDocumentSync::Options o;
  try {
    o = syncOptions(*folder, *store);
  } catch (...) {
    return;  // startSync meets the same and reports it
  }
  // A promise can only be moved; held by a shared pointer, it leaves the closure copyable.
  auto promise = std::make_shared<std::promise<std::shared_ptr<vsync::QuendrixDocumentSync>>>();
  opening_store_ = promise->get_future().share();
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([promise, o = std::move(o), password = env_.password, alive]() mutable {
        try {
          // The password has to be in the options before they are moved into the opening.
          if (password) password(o.cloud);
          promise->set_value(quendrixSyncOpen(std::move(o)));
        } catch (...) {
          promise->set_exception(std::current_exception());
        }
        // Posted after the promise is settled either way, so openingEnded finds the future ready.
        vxmSyncOnMain(alive, [](VXMQuendrixSync& self) { self.openingEnded(); });
      });
}

// Does not block the main thread. With a synchroniser present it goes straight to finishStart;
// with an opening under way it notes that a start waits and returns, and openingEnded carries on
// later. If prepareStart could not even build the options, there is no opening, and finishStart
// meets and reports the failure.
void VXMQuendrixSync::startSync() {
  if (sync_) {
    finishStart();
    return;
  }
  const std::optional<Path> folder = syncFolderURL();
  const std::optional<Path> store = storeURL();
  if (!folder || !store) {
    setGeneralError(std::string("The folder for synced documents could not be found."));
    return;
  }
  if (!opening_store_) prepareStart();
  // A wait of zero seconds only asks whether the opening has ended.
  if (opening_store_ &&
      opening_store_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (!startWaiting_) {
      startWaiting_ = true;
      Q_EMIT isReadyChanged();  // the status line: "Starting…"
    }
    return;
  }
  finishStart();
}

void VXMQuendrixSync::openingEnded() {
  // Only a start that waits, and only for an opening that has ended (a
  // report of an earlier one may come after a newer one began).
  if (!startWaiting_ || !opening_store_ ||
      opening_store_->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  finishStart();
}

void VXMQuendrixSync::finishStart() {
  const bool waited = startWaiting_;
  startWaiting_ = false;
  std::vector<std::function<void()>> after;
  // Taken out before anything runs, so each waiting call is made once, and one added during the
  // loop waits for a later start. They are called on the failure paths too, so nobody waits for a
  // start that did not come.
  after.swap(afterStart_);
  if (!sync_) {
    const std::optional<Path> folder = syncFolderURL();
    const std::optional<Path> store = storeURL();
    if (!folder || !store) {
      setGeneralError(std::string("The folder for synced documents could not be found."));
      for (const auto& f : after) f();
      return;
    }
    std::shared_ptr<vsync::QuendrixDocumentSync> made;
    try {
      if (opening_store_) {
        // Taken once (it has ended: no wait): a later start opens afresh.
        const std::shared_future<std::shared_ptr<vsync::QuendrixDocumentSync>> opening = *opening_store_;
        opening_store_.reset();
        made = opening.get();
      } else {
        // syncOptions failed ahead: the same failure, reported.
        made = quendrixSyncOpen(syncOptions(*folder, *store));
      }
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      const std::string text = vxmSyncDescribe(e);
      vxmSyncSystemLog("could not be created — " + text);
      vxmSyncAppLog("could not be created — " + text, tolvendi::tlog_level::error);
      setGeneralError("Sync could not start: " + text);
      // startWaiting_ has gone false without setIsReady being called, so the status line needs
      // this signal to change from Starting to the error.
      if (waited) Q_EMIT isReadyChanged();
      for (const auto& f : after) f();
      return;
    }
    // Filter and event handler are in place before startSyncTask calls start(), so no event of the
    // running sync is missed.
    made->setFileFilter([](const Path& p) { return isPDFName(p); });
    std::weak_ptr<VXMQuendrixSync*> alive = alive_;
    // Held weakly, since this object owns the synchroniser and the handler may be called from its
    // threads. The event is copied into the task for the main queue.
    made->onEvent = [alive](const vsync::QuendrixDocumentEvent& event) {
      vxmSyncOnMain(alive, [event](VXMQuendrixSync& self) { self.handleEvent(event); });
    };
    sync_ = made;
    // Follows the assignment of sync_, so a slot of isReadyChanged already finds the synchroniser.
    setIsReady(true);
    vxmSyncSystemLog("started — folder " + folder->string() + ", Send All Documents " +
                     (made->syncAll() ? "on" : "off"));
  }
  {
    std::lock_guard lock(quendrixSyncCurrentLock());
    quendrixSyncCurrentSlot() = sync_;
  }
  setSyncAll(sync_->syncAll());
  setGeneralError(std::nullopt);
  // Reads what the store holds at once, so the list is filled before the server has answered.
  refresh();
  // The engine listens for the account's pushes itself while it runs.
  if (!hasActiveObserver_ && qGuiApp) {
    hasActiveObserver_ = true;
    activeObserver_ = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                       [this](Qt::ApplicationState state) {
                                         if (state == Qt::ApplicationActive && sync_) syncNow();
                                       });
  }
  startSyncTask();
  for (const auto& f : after) f();
}

void VXMQuendrixSync::startSyncTask() {
  // start() runs on a worker, as it may have to wait for the server; the shared pointer keeps the
  // synchroniser alive for that time. Callers make sure that sync_ is set, because the task uses
  // it unchecked. The outcome goes through setActivity, which arranges another try if the server
  // did not answer.
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = sync_;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([sync, alive] {
    const vsync::SyncActivity activity = sync->start();
    const bool paused = sync->isQuotaPaused();
    vxmSyncOnMain(alive, [activity, paused](VXMQuendrixSync& self) {
      self.setActivity(activity);
      self.setQuotaExceeded(paused);
      self.scheduleRefresh();
    });
  });
}

void VXMQuendrixSync::syncNow() {
  if (!sync_) return;
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = sync_;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([sync, alive] {
    sync->syncNow();
    vxmSyncOnMain(alive, [](VXMQuendrixSync& self) { self.scheduleRefresh(); });
  });
}

VXMQuendrixSync::Snapshot VXMQuendrixSync::takeSnapshot(vsync::QuendrixDocumentSync& sync,
                                                         const Path& powerSupplyFolder) {
  // Uses only its arguments and no field of the object, so runScheduledRefresh can call it on its
  // own queue. Documents that are not enrolled are left out.
  Snapshot s;
  for (vsync::QuendrixDocument& d : sync.documents())
    if (d.isEnrolled) s.documents.push_back(std::move(d));
  // Newest first. Equal dates keep the synchroniser's order, so rows do not trade places between
  // two reads.
  std::stable_sort(s.documents.begin(), s.documents.end(),
                   [](const vsync::QuendrixDocument& a, const vsync::QuendrixDocument& b) {
                     return a.modifiedAt > b.modifiedAt;
                   });
  // Comes after the sort, because groupsOf keeps the order it is given and takes the first
  // document of a group as its newest.
  s.groups = groupsOf(s.documents, sync, powerSupplyFolder);
  s.held = sync.heldRemoteDeletionIDs();
  s.syncAll = sync.syncAll();
  s.quotaPaused = sync.isQuotaPaused();
  return s;
}

void VXMQuendrixSync::publish(Snapshot s) {
  // Only what changed is published: every view redraws on its signal.
  if (s.documents != documents_) {
    documents_ = std::move(s.documents);
    Q_EMIT documentsChanged();
  }
  if (s.groups != deviceGroups_) {
    deviceGroups_ = std::move(s.groups);
    Q_EMIT deviceGroupsChanged();
  }
  if (s.held != heldDeletions_) {
    heldDeletions_ = std::move(s.held);
    Q_EMIT heldDeletionsChanged();
  }
  if (s.syncAll != syncAll_) setSyncAll(s.syncAll);
  if (s.quotaPaused != quotaExceeded_) setQuotaExceeded(s.quotaPaused);
  // Drops the progress of documents that no longer download. With A at 1.0 and B at 0.4, and only
  // B listed as downloading, B alone is kept. It has to follow the update of documents_ above, or
  // it would judge by the old list.
  if (!downloadFractions_.empty()) {
    std::set<UUID> downloading;
    for (const vsync::QuendrixDocument& d : documents_)
      if (d.bytesState.kind == vsync::QuendrixDocumentBytesState::Kind::downloading) downloading.insert(d.id);
    std::map<UUID, double> kept;
    for (const auto& [id, fraction] : downloadFractions_)
      if (downloading.count(id)) kept[id] = fraction;
    if (kept != downloadFractions_) setDownloadFractions(std::move(kept));
  }
  backfillThumbnails();
}

void VXMQuendrixSync::refresh() {
  if (!sync_) return;
  // A background read begun before this one is older: it is not published.
  ++refreshGeneration_;
  // Reads on the calling thread, so the fields are up to date on return; scheduleRefresh is the
  // way that does not hold up the main thread.
  publish(takeSnapshot(*sync_, env_.powerSupplyFolder));
}

void VXMQuendrixSync::scheduleRefresh() {
  if (!sync_) return;
  // Gathers requests: the first starts a read, and those that come while it runs only set the
  // flag. Five quick calls thus cost two reads, the second of which answers the last four
  // together.
  refreshWanted_ = true;
  if (!refreshRunning_) runScheduledRefresh();
}

void VXMQuendrixSync::runScheduledRefresh() {
  refreshRunning_ = true;
  // Cleared before the read begins, so a request made during it counts as new, since that read may
  // have missed its change.
  refreshWanted_ = false;
  if (!refreshQueue_) refreshQueue_ = std::make_unique<platform::SerialQueue>("vxm.sync.list");
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = sync_;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  const Path powerSupplyFolder = env_.powerSupplyFolder;
  const std::uint64_t generation = refreshGeneration_;
  refreshQueue_->async([sync, alive, powerSupplyFolder, generation] {
    auto snapshot = std::make_shared<Snapshot>(takeSnapshot(*sync, powerSupplyFolder));
    vxmSyncOnMain(alive, [sync, alive, snapshot, generation](VXMQuendrixSync& self) {
      // Published only if the synchroniser is still the same and no refresh() has run since this
      // read was asked for; otherwise an older list would replace a newer one.
      if (self.sync_ == sync && self.refreshGeneration_ == generation) self.publish(std::move(*snapshot));
      if (!self.refreshWanted_) {
        self.refreshRunning_ = false;
        return;
      }
      // Reports that came meanwhile: one more read, a little later.
      platform::MainQueue::shared().post_after(0.25, [alive](bool) {
        if (std::shared_ptr<VXMQuendrixSync*> me = alive.lock()) {
          VXMQuendrixSync& again = **me;
          // refreshRunning_ has stayed true during the pause, so requests in it only set the flag
          // and no second chain of reads begins.
          if (again.sync_) again.runScheduledRefresh();
          else again.refreshRunning_ = false;
        }
      });
    });
  });
}

// ---- reports ------------------------------------------------------------------------------------

void VXMQuendrixSync::handleEvent(const vsync::QuendrixDocumentEvent& event) {
  using K = vsync::QuendrixDocumentEvent::Kind;
  switch (event.kind) {
    case K::change:
      return handleChange(event.change);
    case K::uploadProgress: {
      auto u = uploadFractions_;
      if (event.fraction >= 1) {
        // Everything of the document went up: what failed before is past.
        u.erase(event.docID);
        eraseError(event.docID);
      } else {
        u[event.docID] = event.fraction;
      }
      return setUploadFractions(std::move(u));
    }
    case K::referencedDocumentUnenrolled:
      return scheduleRefresh();
    case K::quotaExceeded:
      vxmSyncSystemLog("the cloud storage is full — uploads paused");
      return setQuotaExceeded(true);
    case K::sendingResumed:
      return setQuotaExceeded(false);
  }
}

void VXMQuendrixSync::handleChange(const vsync::QuendrixDocumentChange& change) {
  using K = vsync::QuendrixDocumentChange::Kind;
  switch (change.kind) {
    case K::activity:
      setActivity(change.activity);
      // The pause is asked for anew with each activity report, so the flag does not hang on the
      // quota events alone.
      if (sync_) setQuotaExceeded(sync_->isQuotaPaused());
      if (change.activity.kind == vsync::SyncActivity::Kind::idle) {
        scheduleRefresh();
        releaseMemoryWhenIdle();
      }
      return;
    case K::remoteVersionInstalled:
      eraseError(change.docID);
      eraseDownloadFraction(change.docID);
      reloadOpenDocument(change.url, "a newer version from another Mac");
      return scheduleRefresh();
    case K::remoteChangeWaiting:
      return scheduleRefresh();
    case K::conflictCopyCreated:
      vxmSyncAppLog("conflict — kept " + change.copyURL.filename().string() + " next to " +
                        change.url.filename().string(),
                    tolvendi::tlog_level::debug);
      reloadOpenDocument(change.url, "the newer version won a conflict");
      return scheduleRefresh();
    case K::movedToTrash:
      vxmSyncAppLog(std::string(change.elsewhere ? "deleted on another computer" : "removed from the cloud") +
                        " — moved to " + change.url.string(),
                    tolvendi::tlog_level::debug);
      eraseError(change.docID);
      if (change.elsewhere) noteRemovedElsewhere(change);
      return scheduleRefresh();
    case K::documentMoved:
      // An open document still points at the old path, so it is given the new one before the lists
      // are read again; without the old path there is nothing to look up.
      if (change.from)
        if (std::shared_ptr<Document> doc = openDocument(*change.from)) vxmSyncRetarget(*doc, change.url);
      return scheduleRefresh();
    case K::remoteDeletionsHeld:
      // Shown at once, without waiting for a refresh; the next snapshot reads the ids from the
      // synchroniser itself.
      heldDeletions_ = change.ids;
      Q_EMIT heldDeletionsChanged();
      return;
    case K::downloadProgress: {
      // The version is in place: an earlier failure of the same download is
      // past (the 1.0 shows until a refresh finds the document local).
      if (change.fraction >= 1) eraseError(change.docID);
      auto d = downloadFractions_;
      d[change.docID] = change.fraction;
      return setDownloadFractions(std::move(d));
    }
    case K::downloadFailed: {
      setError(change.docID, change.message, true);
      // A failed download also ends the opening that waited for it, or the document would go on
      // counting as being opened.
      eraseOpening(change.docID);
      eraseDownloadFraction(change.docID);
      return scheduleRefresh();
    }
    case K::uploadFailed:
    case K::uploadWaiting: {
      const bool waits = change.kind == K::uploadWaiting;
      // A wait may be reported again and again with the same text, which is logged only the first
      // time; a failure is logged each time. The test has to come before setError, which stores
      // the new message.
      if (!waits || !errors_.count(change.docID) || errors_.at(change.docID) != change.message)
        vxmSyncSystemLog("upload of " + vxmSyncShortID(change.docID) + (waits ? " waits — " : " failed — ") +
                         change.message);
      setError(change.docID, change.message, false);
      // An upload that merely waits keeps its fraction; a failed one loses it.
      if (!waits) {
        auto u = uploadFractions_;
        u.erase(change.docID);
        setUploadFractions(std::move(u));
      }
      return scheduleRefresh();
    }
    case K::listChanged:
      return scheduleRefresh();
  }
}

// ---- status line and device groups ------------------------------------------------------------

std::string VXMSyncDeviceGroup::symbolForDeviceName(const std::string& deviceName) {
  const std::string n = quendrixSyncLower(deviceName);
  auto has = [&n](const char* s) { return n.find(s) != std::string::npos; };
  // The order carries meaning, since the first match wins and the plain mac test would catch the
  // longer names: Studio iMac contains both imac and mac and has to end as a desktop. The name is
  // in lower case by now, and one without a match counts as a desktop.
  if (has("ipad")) return "ipad";
  if (has("iphone")) return "iphone";
  if (has("vision")) return "visionpro";
  if (has("macbook")) return "laptopcomputer";
  if (has("imac") || has("mac mini") || has("mac studio") || has("mac pro")) return "desktopcomputer";
  if (has("mac")) return "laptopcomputer";
  return "desktopcomputer";
}

std::string VXMSyncDeviceGroup::thisComputerSymbol(const std::filesystem::path& powerSupplyFolder) {
  std::error_code ec;
  // Looks for a battery that powers the computer itself. An entry of type Battery without a scope
  // file gives the laptop symbol, while a mouse with scope Device is passed over. A folder that is
  // missing or cannot be read ends the loop, and the answer is a desktop.
  for (std::filesystem::directory_iterator it(powerSupplyFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path() / "type");
    std::string type;
    std::getline(in, type);
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
    if (type != "Battery") continue;
    // A device's own battery (a mouse, a keyboard) says "Device" as its scope.
    std::ifstream scopeIn(it->path() / "scope");
    std::string scope;
    std::getline(scopeIn, scope);
    while (!scope.empty() && std::isspace(static_cast<unsigned char>(scope.back()))) scope.pop_back();
    if (scope != "Device") return "laptopcomputer";
  }
  return "desktopcomputer";
}

std::vector<VXMSyncDeviceGroup> VXMQuendrixSync::deviceGroups(const std::vector<vsync::QuendrixDocument>& documents,
                                                              vsync::QuendrixDocumentSync& sync) const {
  return groupsOf(documents, sync, env_.powerSupplyFolder);
}

// Puts each document under the device that last changed it. This computer's own id and a missing
// id both give the empty key, so the two share one group. The order inside a group is that of
// documents.
std::vector<VXMSyncDeviceGroup> VXMQuendrixSync::groupsOf(const std::vector<vsync::QuendrixDocument>& documents,
                                                          vsync::QuendrixDocumentSync& sync,
                                                          const Path& powerSupplyFolder) {
  std::vector<VXMSyncDeviceGroup> groups;
  // Maps a key to a position and not to a pointer, because groups moves its elements as it grows.
  // The positions hold until the sort below.
  std::map<std::string, std::size_t> index;
  for (const vsync::QuendrixDocument& d : documents) {
    const std::string key =
        !d.lastModifiedOnDeviceID.empty() && d.lastModifiedOnDeviceID != sync.deviceID() ? d.lastModifiedOnDeviceID
                                                                                         : std::string();
    auto it = index.find(key);
    if (it == index.end()) {
      VXMSyncDeviceGroup g;
      g.id = key;
      if (key.empty()) {
        // The power supply folder is read for the first such group only, and the symbol is kept
        // for the life of the process.
        static const std::string mine = VXMSyncDeviceGroup::thisComputerSymbol(powerSupplyFolder);
        g.name = sync.deviceName();
        g.symbol = mine;
        g.isThisMac = true;
      } else {
        g.name = d.lastModifiedOnDevice.empty() ? "Another device" : d.lastModifiedOnDevice;
        g.symbol = VXMSyncDeviceGroup::symbolForDeviceName(d.lastModifiedOnDevice);
      }
      it = index.emplace(key, groups.size()).first;
      groups.push_back(std::move(g));
    }
    groups[it->second].documents.push_back(d);
  }
  // This computer comes first, even if another device has the newer change; the others follow by
  // their first document's date, which is their newest as long as documents came sorted.
  std::stable_sort(groups.begin(), groups.end(), [](const VXMSyncDeviceGroup& a, const VXMSyncDeviceGroup& b) {
    if (a.id.empty() != b.id.empty()) return a.id.empty();
    // Both keys are empty here, so the two are equal; the sort needs false for equal elements.
    if (a.id.empty()) return false;
    const cloud::Date da = a.documents.empty() ? cloud::Date::distantPast() : a.documents.front().modifiedAt;
    const cloud::Date db = b.documents.empty() ? cloud::Date::distantPast() : b.documents.front().modifiedAt;
    return da > db;
  });
  return groups;
}

namespace {

std::string quendrixSyncClock(const cloud::Date& d) {
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(d.since1970 * 1000.0));
  return QLocale().toString(when.toLocalTime().time(), QLocale::ShortFormat).toStdString();
}

std::string quendrixSyncDocuments(long long n) {
  return std::to_string(n) + (n == 1 ? " document" : " documents");
}

// The text ended as a sentence (another one may follow).
std::string quendrixSyncSentence(std::string text) {
  // So disk full becomes disk full with a stop, while a text that is empty or already closed, by
  // an ellipsis too, stays as it is.
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?' &&
      !text.ends_with("\u2026"))
    text += '.';
  return text;
}

}  // namespace

long long VXMQuendrixSync::waitingUploads() const {
  return std::count_if(documents_.begin(), documents_.end(),
                       [](const vsync::QuendrixDocument& d) { return d.hasPendingUpload; });
}

std::string VXMQuendrixSync::statusText() const {
  // The states are tested from the start outwards: not ready, then storage full, then the
  // activity. Each answer hides those after it, so a full storage is reported even while the
  // activity says idle.
  if (!isReady_ && startWaiting_) return "Starting…";
  if (!isReady_) return generalError_ ? *generalError_ : std::string("Sync could not start.");
  if (quotaExceeded_) return "The cloud storage is full — sending is paused. Nothing is lost.";
  using K = vsync::SyncActivity::Kind;
  using P = vsync::SyncActivity::Problem;
  // Never up to date while a change waits: what waits is said, and why when
  // the activity knows.
  const long long waiting = waitingUploads();
  // This text and failures begin with a space, so either can be added behind a sentence or be left
  // empty.
  const std::string waits = waiting ? " " + quendrixSyncDocuments(waiting) + " waiting to upload." : std::string();
  // Documents whose last download or upload failed (each says why in its row).
  const long long failedDown = static_cast<long long>(downloadErrors_.size());
  // Works because each id in downloadErrors_ is also in errors_. Five errors with two downloads
  // among them give: 2 documents were not downloaded and 3 documents were not uploaded.
  const long long failedUp = static_cast<long long>(errors_.size()) - failedDown;
  std::string failures;
  auto failed = [](long long n, const char* what) {
    return quendrixSyncDocuments(n) + (n == 1 ? " was not " : " were not ") + what;
  };
  if (failedDown && failedUp) failures = failed(failedDown, "downloaded") + " and " + failed(failedUp, "uploaded");
  else if (failedDown) failures = failed(failedDown, "downloaded");
  else if (failedUp) failures = failed(failedUp, "uploaded");
  if (!failures.empty()) failures = " " + failures + " \u2014 see Cloud Documents.";
  std::string role, host;
  if (sync_) {
    role = sync_->engine().configuration().cloud.settings.account;
    host = sync_->engine().configuration().cloud.settings.host;
  }
  const std::string who = role.empty() ? std::string("the cloud account") : "«" + role + "»";
  switch (activity_.kind) {
    case K::sending:
      return "Uploading " + std::to_string(activity_.count) + " item(s)…";
    case K::idle:
      if (waiting) return "Waiting to upload " + quendrixSyncDocuments(waiting) + "…" + failures;
      // Nothing stands before it here, so the leading space is cut off.
      if (!failures.empty()) return failures.substr(1);
      if (!activity_.lastSyncDate) return "Up to date";
      return "Up to date — " + quendrixSyncClock(*activity_.lastSyncDate);
    case K::failed:
      if (activity_.problem == P::serverRefused)
        return "The cloud server stores nothing for now; sending goes on by itself. " +
               quendrixSyncSentence(activity_.message) + waits + failures;
      if (activity_.problem == P::connectionLost)
        return "The connection to the cloud server was lost" +
               (activity_.lastSyncDate ? " (last synced " + quendrixSyncClock(*activity_.lastSyncDate) + ")"
                                       : std::string()) +
               "; sync goes on when it answers." + waits + failures;
      // A stop is added to the message only when another sentence follows.
      return (waiting || !failures.empty() ? quendrixSyncSentence("Sync error: " + activity_.message)
                                           : "Sync error: " + activity_.message) +
             waits + failures;
    case K::stopped:
      return "Starting…";
    case K::unavailable:
      return "Not available: no cloud is set up.";
    case K::waitingForAccount:
      switch (activity_.problem) {
        case P::noPassword:
          return "No password is stored for " + who + " — enter it in Settings ▸ General." + waits;
        case P::passwordRefused:
          return "The cloud server refused the password of " + who + " — check it in Settings ▸ General." + waits;
        case P::noAccount:
          return (role.empty() ? std::string("The cloud server has no such account.")
                               : who + " has no account on the cloud server.") +
                 waits;
        case P::serverUnreachable:
          return "The cloud server" + (host.empty() ? std::string() : " (" + host + ")") +
                 " cannot be reached; sync starts when it answers." + waits;
        case P::serverRefused:
          return "The cloud server takes nothing of " + who + " for now; sync starts when it does. " +
                 quendrixSyncSentence(activity_.message) + waits;
        case P::connectionLost:
        case P::none:
          // Leaves the inner switch only, for a wait without a more exact reason, and so reaches
          // the general request to sign in.
          break;
      }
      return "Sign in to the cloud to sync documents." + waits;
    case K::fetching:
      return "Checking the cloud…" + waits;
  }
  return {};
}

// Judges by the extension alone, in upper or lower case: Report.PDF passes, while a file named
// just .pdf has no extension and does not.
bool VXMQuendrixSync::isPDFName(const Path& url) { return quendrixSyncLower(url.extension().string()) == ".pdf"; }

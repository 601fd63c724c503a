// Reloads, thumbnails, opening by id, and the notices of saved, edited and
// closed documents.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "app/controller/doc_manager.h"
#include "app/recents/file_thumbnail.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/pdf/pdf_model.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/global_queue.h"
#include "platform/core/heap.h"
#include "sync/app/quendrix_sync.h"
#include "sync/app/quendrix_sync_log.h"

namespace {

using tolvendi::tlog_level;

// Null when the document has no GUI part or its model is of another type, since the dynamic cast
// then yields null; backfillThumbnails falls back to the file in both cases.
std::shared_ptr<VXMPdfModel> syncDocumentsModelOf(Document& doc) {
  if (!doc.doc_gui) return nullptr;
  return std::dynamic_pointer_cast<VXMPdfModel>(doc.doc_gui->pdf_model);
}

// Passes no done callback, so a thumbnail made after a save does not count towards the backfill's
// limit of jobs at once.
void syncDocumentsRunThumbnail(VXMThumbnailSource source, std::string name, vsync::UUID id,
                               std::shared_ptr<vsync::QuendrixDocumentSync> sync) {
  VXMQuendrixSync::makeThumbnailInBackground(std::move(source), std::move(name), id, std::move(sync));
}

// A document file this large gives back what its picture's making frees as
// it is freed (smaller ones leave little, and the heap is released after).
constexpr std::uintmax_t kThumbnailGiveBackBytes = 4u << 20;

// The background thumbnails still to finish, and whether quitting has begun.
struct SyncDocumentsThumbnailJobs {
  // Guards running and quitting together: a job is counted under the same lock that tests
  // quitting, so none can slip in once the quit has seen running at 0.
  std::mutex lock;
  std::condition_variable idle;
  int running = 0;
  bool quitting = false;
};
SyncDocumentsThumbnailJobs& syncDocumentsThumbnailJobs() {
  static SyncDocumentsThumbnailJobs* jobs = new SyncDocumentsThumbnailJobs;  // outlives the process's last jobs
  return *jobs;
}

// The private folder the thumbnails pass through, made when the first is written.
struct SyncDocumentsThumbnailFolder {
  std::mutex lock;
  // Empty until thumbnailTemporaryFolder makes the folder, and again once finishThumbnailsForQuit
  // has removed it.
  std::optional<std::filesystem::path> path;
};
SyncDocumentsThumbnailFolder& syncDocumentsThumbnailFolder() {
  // Not deleted, so a pool thread still at work while the process exits finds the mutex and the
  // path intact.
  static SyncDocumentsThumbnailFolder* folder = new SyncDocumentsThumbnailFolder;
  return *folder;
}

// Where the user's open went wrong: logged and shown by the document controller's presenter.
void syncDocumentsOpenFailed(const std::string& name, const std::exception_ptr& error) {
  vxmSyncAppLog("opening " + name + " failed — " + vxmSyncDescribe(error), tlog_level::warning);
  if (VXMNewDocumentController::errorPresenter()) VXMNewDocumentController::errorPresenter()(vxmSyncDescribe(error));
}

}  // namespace

void vxmSyncRetarget(Document& document, const std::filesystem::path& to) { document.setFileURL(to.string()); }

// ---- finding open documents ----------------------------------------------------------------

std::shared_ptr<Document> VXMQuendrixSync::openDocument(const Path& fileURL) {
  // Both sides go through vxmSyncResolved, so a document opened under another spelling of the same
  // path can still match. Documents without a file are passed over.
  const Path want = vxmSyncResolved(fileURL);
  for (const std::shared_ptr<Document>& doc : VXMNewDocumentController::shared().documents())
    if (doc && doc->fileURL() && vxmSyncResolved(*doc->fileURL()) == want) return doc;
  return nullptr;
}

// ---- reloading ----------------------------------------------------------------------------------

void VXMQuendrixSync::reloadOpenDocument(const Path& url, const std::string& reason) {
  const std::string name = url.filename().string();
  std::shared_ptr<Document> doc = openDocument(url);
  if (!doc) return;
  // Closing an edited document here would drop the user's changes, so it stays open as it is and
  // the synchroniser is told that the file has unsaved changes.
  if (doc->isDocumentEdited()) {
    vxmSyncAppLog(name + " has unsaved changes — not reloaded (" + reason + ")", tlog_level::debug);
    if (sync_)
      if (std::optional<UUID> id = sync_->documentID(url)) sync_->setUnsavedChanges(true, *id);
    return;
  }
  vxmSyncAppLog("reopening " + name + " — " + reason, tlog_level::debug);
  // Read before close(). openDocument matched resolved paths, so the document's own path may be
  // spelled differently from url, and it is reopened under its own spelling.
  const std::string path = doc->fileURL().value_or(url.string());
  doc->close();
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      path, true, [name](std::shared_ptr<Document>, bool, std::exception_ptr error) {
        // A failed reopening goes to the log alone, whereas openFileAndShow also calls the error
        // presenter.
        if (error) vxmSyncAppLog("reopening " + name + " failed — " + vxmSyncDescribe(error), tlog_level::warning);
      });
}

// ---- thumbnails ---------------------------------------------------------------------------------

void VXMQuendrixSync::backfillThumbnails() {
  if (!sync_) return;
  using K = vsync::QuendrixDocumentBytesState::Kind;
  // A few at a time, the next as one ends: a folder of a thousand new
  // documents is not a thousand renders queued (and held) at once.
  for (const vsync::QuendrixDocument& d : documents_) {
    // The scan can stop here because each finished job calls backfillThumbnails again on the main
    // thread. That scan starts from the front, and thumbnailsTried_ skips what was already taken.
    if (backfillsRunning_ >= kBackfillsAtOnce) return;
    if (d.thumbnailURL || thumbnailsTried_.count(d.id) || !d.localURL || d.bytesState.kind != K::local) continue;
    // A document last modified on another device is left out. An empty device id does not exclude
    // it.
    if (!d.lastModifiedOnDeviceID.empty() && d.lastModifiedOnDeviceID != sync_->deviceID()) continue;
    if (d.byteSize > thumbnailSizeLimit) continue;
    // Marked before the render, not after it succeeds: otherwise a page that cannot be drawn would
    // be picked again by the scan its own end sets off, without end.
    thumbnailsTried_.insert(d.id);
    VXMThumbnailSource source;
    // An open document is drawn from its model. The file is set as well, as the fallback when
    // there is no model and for the size test in makeThumbnailInBackground.
    if (std::shared_ptr<Document> doc = openDocument(*d.localURL)) source.model = syncDocumentsModelOf(*doc);
    source.file = *d.localURL;
    ++backfillsRunning_;
    // The job may outlast this instance. vxmSyncOnMain then drops the step, so the counter of a
    // destroyed object is not touched.
    std::weak_ptr<VXMQuendrixSync*> alive = alive_;
    makeThumbnailInBackground(std::move(source), d.localURL->filename().string(), d.id, sync_, [alive] {
      vxmSyncOnMain(alive, [](VXMQuendrixSync& self) {
        --self.backfillsRunning_;
        self.backfillThumbnails();
      });
    });
  }
}

std::optional<VXMQuendrixSync::Path> VXMQuendrixSync::thumbnailTemporaryFolder() {
  SyncDocumentsThumbnailFolder& made = syncDocumentsThumbnailFolder();
  std::lock_guard lock(made.lock);
  std::optional<Path>& folder = made.path;
  std::error_code ec;
  // Tested on disk at each call, so a folder that was cleared away during the run is made again
  // instead of failing the later thumbnails.
  if (folder && std::filesystem::is_directory(*folder, ec)) return folder;
  folder = platform::make_private_temp_folder("thumbs", ec);
  return folder;
}

// Counts the job, then renders on the shared utility queue. The count is raised before the job is
// queued, so a quit that begins in between waits for it. done runs on the pool thread, so a
// callback that touches the instance must hop to the main thread, as the backfill's does.
void VXMQuendrixSync::makeThumbnailInBackground(VXMThumbnailSource source, std::string name, UUID id,
                                                std::shared_ptr<vsync::QuendrixDocumentSync> sync,
                                                std::function<void()> done) {
  SyncDocumentsThumbnailJobs& jobs = syncDocumentsThumbnailJobs();
  {
    std::lock_guard lock(jobs.lock);
    // Once quitting has begun the request is dropped whole: nothing is rendered and done is not
    // called.
    if (jobs.quitting) return;
    ++jobs.running;
  }
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async(
      [source = std::move(source), name = std::move(name), id, sync = std::move(sync), done = std::move(done)] {
        // Said done however the render ended (a throw is logged by the queue).
        struct Done {
          // said is declared before the lock guard further down and so is destroyed after it: done
          // runs with jobs.lock already released and may ask for another thumbnail, which takes
          // that lock.
          std::function<void()> f;
          ~Done() {
            if (f) f();
          }
        } said{done};
        // A large document read from its file for the picture (its bytes and
        // copies of them, tens of megabytes) is freed on this pool thread,
        // which may then idle for good: what it frees goes back as it is freed.
        std::error_code ec;
        // On an error file_size returns the largest uintmax_t, which would pass the size test, so
        // ec is checked after it. The limit is 4 << 20 = 4,194,304 bytes, and a file of exactly
        // that size counts as large.
        const bool large = source.file && std::filesystem::file_size(*source.file, ec) >= kThumbnailGiveBackBytes && !ec;
        {
          // Lives for this inner block alone, so it covers what makeThumbnail frees and ends
          // before the job is counted as finished.
          std::optional<platform::HeapGiveBack> giveBack;
          if (large) giveBack.emplace();
          makeThumbnail(source, name, id, sync);
        }
        if (!large) platform::heap_release();
        SyncDocumentsThumbnailJobs& ended = syncDocumentsThumbnailJobs();
        std::lock_guard lock(ended.lock);
        // Wakes finishThumbnailsForQuit, which waits for the count to reach 0; ends that leave
        // other jobs running do not signal.
        if (--ended.running == 0) ended.idle.notify_all();
      });
}

// Refuses new jobs, then waits up to limit for the running ones. wait_for releases the lock while
// it sleeps, which lets the jobs take it to count themselves out.
void VXMQuendrixSync::finishThumbnailsForQuit(std::chrono::milliseconds limit) {
  SyncDocumentsThumbnailJobs& jobs = syncDocumentsThumbnailJobs();
  std::unique_lock lock(jobs.lock);
  jobs.quitting = true;
  // When the time runs out the folder is left alone, because a job still running may be about to
  // write its picture there or have it read.
  if (!jobs.idle.wait_for(lock, limit, [&] { return jobs.running == 0; })) return;
  // No thumbnail is being made and none will start: the folder they pass
  // through (empty between them) goes with the run.
  SyncDocumentsThumbnailFolder& made = syncDocumentsThumbnailFolder();
  // Taken while jobs.lock is held. Nothing takes the two in the opposite order:
  // thumbnailTemporaryFolder holds the folder's lock by itself, and a job takes jobs.lock after
  // makeThumbnail has returned.
  std::lock_guard folderLock(made.lock);
  if (!made.path) return;
  std::error_code ec;
  std::filesystem::remove_all(*made.path, ec);
  made.path.reset();
}

// Draws the first page as a PNG, writes it to a temporary file, hands that file to the
// synchroniser and removes it. It touches no instance state, which is what lets it run on a pool
// thread. Failures end in the log and are not returned to the caller.
void VXMQuendrixSync::makeThumbnail(const VXMThumbnailSource& source, const std::string& name, const UUID& id,
                                    const std::shared_ptr<vsync::QuendrixDocumentSync>& sync) {
  // An open document's model draws it; a file is drawn by the page-1 renderer
  // the recent files use (on this thread alone, without a model's workers and
  // caches: a large PDF leaves nothing behind once its picture is made).
  const std::shared_ptr<VXMPdfModel>& model = source.model;
  std::optional<std::string> png;
  if (model) {
    // Page indexes start at 0, so this is the page the log below calls page 1.
    png = model->pageThumbnailPNG(0, 320);
  } else if (source.file) {
    if (gfx::ImageRef picture = vsync::VXMFileThumbnail::make(*source.file, 320)) png = vsync::VXMFileThumbnail::encodePNG(picture);
  }
  if (!png || png->empty()) {
    vxmSyncAppLog("no thumbnail for " + name + " (page 1 did not render)", tlog_level::debug);
    return;
  }
  const std::optional<Path> folder = thumbnailTemporaryFolder();
  std::string failure;
  Path file;
  if (!folder) {
    failure = "no private temporary folder";
  } else {
    // The id in the name keeps jobs for different documents apart when they use the folder at the
    // same time.
    file = *folder / ("quendrix-thumb-" + id.uuidString() + ".png");
    // Whole under its name, its temporary file named as the atomic writer's
    // (and the folder named for this process, cleared once it is gone).
    std::error_code ec = platform::write_file_atomic(file, *png);
    if (ec) failure = "the thumbnail could not be written: " + ec.message();
    if (failure.empty()) {
      try {
        // The file is removed just below, so setThumbnail has to be finished with it by the time
        // it returns.
        sync->setThumbnail(file, id);
      } catch (...) {
        // Caught here so that the removal below still runs; the text is logged after it.
        failure = vxmSyncDescribe(std::current_exception());
      }
    }
    // Also reached when the write failed. A file that does not exist is no error for remove, and
    // ec is not read again.
    std::filesystem::remove(file, ec);
  }
  if (!failure.empty()) vxmSyncAppLog("thumbnail of " + name + " not set — " + failure, tlog_level::warning);
}

// ---- opening --------------------------------------------------------------------------------------

void VXMQuendrixSync::openFileAndShow(const Path& url) {
  const std::string name = url.filename().string();
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      url.string(), true, [name](std::shared_ptr<Document> doc, bool, std::exception_ptr error) {
        // Reports the failure by log and presenter and leaves, as there is no document whose
        // window could be raised.
        if (error) return syncDocumentsOpenFailed(name, error);
        if (doc && doc->windowController()) {
          doc->windowController()->raise();
          doc->windowController()->activateWindow();
        }
      });
}

void VXMQuendrixSync::openCloudDocument(const UUID& id) { shared().openCloudDocument(id, true, {}); }

// Opens the local file directly when it can; otherwise marks the id as opening, downloads on a
// background thread and opens the result on the main thread. If the instance goes away during a
// background step, the main-thread step is dropped and completion is not called.
void VXMQuendrixSync::openCloudDocument(const UUID& id, bool showsWindow, std::function<void()> completion) {
  auto complete = [completion] {
    if (completion) completion();
  };
  // Can leave sync_ null in two ways: with startWaiting_ set, the request is queued in afterStart_
  // and repeated later; without it, there is no sync to open from.
  startIfNeeded();
  if (!sync_ && startWaiting_) {
    // The start waits for its opening: the document opens once it has started.
    afterStart_.push_back([this, id, showsWindow, completion] { openCloudDocument(id, showsWindow, completion); });
    return;
  }
  if (!sync_) {
    if (cloudDocumentsWindowShower()) cloudDocumentsWindowShower()();
    return complete();
  }
  if (std::optional<Path> local = sync_->localURL(id)) {
    std::optional<vsync::QuendrixDocument> d = sync_->document(id);
    // A waiting remote change means that the local file is the older version, so it is not opened
    // and the code goes on to download. A file with an id the synchroniser has no document for is
    // opened as it is.
    if (!d || d->bytesState.kind != vsync::QuendrixDocumentBytesState::Kind::remoteChangeWaiting) {
      openFileAndShow(*local);
      return complete();
    }
  }
  // The id stays in opening_ until the download ends, the lookup fails or cancelDownload removes
  // it; isDownloading reads it in the meantime.
  auto o = opening_;
  o.insert(id);
  setOpening(std::move(o));
  // The shared pointer keeps the synchroniser alive through the background call, while the weak
  // one decides whether there is still an instance to give the result to.
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = sync_;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  // Steps that wait on the synchroniser run on a background thread; each
  // result comes back to the main thread.
  auto download = [sync, alive, id, complete] {
    platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([sync, alive, id, complete] {
      // Carries a failure across threads: caught on the pool thread, it is examined and described
      // on the main thread, where errors_ is changed.
      std::exception_ptr error;
      Path url;
      try {
        url = sync->download(id);
      } catch (...) {
        error = std::current_exception();
      }
      vxmSyncOnMain(alive, [id, url, error, complete](VXMQuendrixSync& self) {
        // Both marks go first, whatever the outcome, so a failed or cancelled download does not go
        // on showing as running.
        self.eraseOpening(id);
        self.eraseDownloadFraction(id);
        if (!error) {
          self.eraseError(id);
          self.refresh();
          self.openFileAndShow(url);
          return complete();
        }
        // Rethrown just to learn its type. A cancelled download is not an error: it is not logged
        // and puts nothing in errors_, but the list is still refreshed and completion called.
        bool cancelled = false;
        try {
          std::rethrow_exception(error);
        } catch (const vsync::QuendrixDownloadCancelled&) {
          cancelled = true;
        } catch (...) {
        }
        if (!cancelled) {
          auto e = self.errors_;
          e[id] = vxmSyncDescribe(error);
          self.setErrors(std::move(e));
          vxmSyncAppLog("download of " + id.uuidString() + " failed — " + vxmSyncDescribe(error),
                        tlog_level::warning);
        }
        self.refresh();
        complete();
      });
    });
  };
  // Runs on the main thread, either at once or after syncNow. It tests sync_ again because the
  // sync may have ended while the background step ran.
  auto afterLookup = [id, showsWindow, complete, download](VXMQuendrixSync& self) {
    if (!self.sync_ || !self.sync_->document(id)) {
      self.eraseOpening(id);
      vxmSyncAppLog("document " + id.uuidString() + " is not known on this Mac", tlog_level::warning);
      self.setGeneralError(std::string(
          "That document is not in this computer's Cloud list. Make sure both computers use the same cloud account."));
      if (cloudDocumentsWindowShower()) cloudDocumentsWindowShower()();
      return complete();
    }
    // For a document with no local file, the window is shown before the download starts. One with
    // a waiting remote change has a file, so the window is not brought up for it.
    if (showsWindow && !self.sync_->localURL(id) && cloudDocumentsWindowShower()) cloudDocumentsWindowShower()();
    download();
  };
  // An id not known yet may belong to a document just added on another computer, so one sync pass
  // runs before the lookup decides. The pass runs off the main thread, which it would otherwise
  // hold up.
  if (!sync_->document(id)) {
    platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([sync, alive, afterLookup] {
      sync->syncNow();
      vxmSyncOnMain(alive, afterLookup);
    });
    return;
  }
  afterLookup(*this);
}

// Chooses the direction from the document's state: without a local file, or with a remote change
// waiting, it downloads; otherwise it retries the upload. The old error is erased first, so an
// entry seen afterwards comes from this attempt. Unlike openCloudDocument, it does not open what
// it fetched.
void VXMQuendrixSync::retry(const vsync::QuendrixDocument& document) {
  if (!sync_) return;
  eraseError(document.id);
  // Nothing here yet, or a newer version that could not be put in place (a
  // full disk): Try Again fetches it again.
  if (!document.localURL ||
      document.bytesState.kind == vsync::QuendrixDocumentBytesState::Kind::remoteChangeWaiting) {
    std::shared_ptr<vsync::QuendrixDocumentSync> sync = sync_;
    std::weak_ptr<VXMQuendrixSync*> alive = alive_;
    const UUID id = document.id;
    platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([sync, alive, id] {
      try {
        sync->download(id);
      } catch (const vsync::QuendrixDownloadCancelled&) {
      } catch (...) {
        // Turned into text on the pool thread; the change to errors_ waits for the main thread.
        const std::string text = vxmSyncDescribe(std::current_exception());
        vxmSyncOnMain(alive, [id, text](VXMQuendrixSync& self) {
          auto e = self.errors_;
          e[id] = text;
          self.setErrors(std::move(e));
        });
      }
    });
    return;
  }
  try {
    sync_->retryUpload(document.id);
  } catch (...) {
    const std::string text = vxmSyncDescribe(std::current_exception());
    auto e = errors_;
    e[document.id] = text;
    setErrors(std::move(e));
    vxmSyncAppLog("retry of " + document.name + " failed — " + text, tlog_level::warning);
  }
}

void VXMQuendrixSync::cancelDownload(const UUID& id) {
  if (sync_) sync_->cancelDownload(id);
  // The marks go at once, even without a sync to ask, and do not wait for the download to return.
  eraseOpening(id);
  eraseDownloadFraction(id);
}

bool VXMQuendrixSync::isDownloading(const vsync::QuendrixDocument& d) const {
  if (downloadFractions_.count(d.id)) return true;
  if (d.bytesState.kind == vsync::QuendrixDocumentBytesState::Kind::downloading) return true;
  // Covers the time between the request and the first reported progress. An opening document that
  // already has a file is not counted by this test, only by the two above.
  return opening_.count(d.id) && !d.localURL;
}

std::optional<double> VXMQuendrixSync::downloadFraction(const vsync::QuendrixDocument& d) const {
  // A fraction held here wins over the one in the document's state. The result can be empty while
  // isDownloading is true: a document that is merely in opening_ has no fraction yet.
  if (auto it = downloadFractions_.find(d.id); it != downloadFractions_.end()) return it->second;
  if (d.bytesState.kind == vsync::QuendrixDocumentBytesState::Kind::downloading) return d.bytesState.fraction;
  return std::nullopt;
}

std::optional<double> VXMQuendrixSync::uploadFraction(const vsync::QuendrixDocument& d) const {
  // As with downloads, the fraction held here comes before the one the document carries.
  if (auto it = uploadFractions_.find(d.id); it != uploadFractions_.end()) return it->second;
  return d.uploadFraction;
}

// ---- saved, edited and closed documents -------------------------------------------------------

void VXMQuendrixSync::noteSaved(const Path& fileURL, const std::shared_ptr<VXMPdfModel>& pdfModel,
                                const std::string& operation) {
  const std::string name = fileURL.filename().string();
  // Starts the system log line of each outcome. A save of a.pdf that gets queued reads: save
  // «a.pdf» (operation) — enrolled, the short id, then ": queued for upload".
  const std::string head = "save «" + name + "» (" + operation + ") — ";
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = currentSync();
  if (!sync) return vxmSyncSystemLog(head + "skipped: the sync is not running");
  if (!isPDFName(fileURL)) return vxmSyncSystemLog(head + "skipped: not a PDF");
  // The folder test reads only the synchroniser's folder, so it is safe here.
  if (!vxmSyncInsideFolder(fileURL, sync->documentsDirectory()))
    return vxmSyncSystemLog(head + "skipped: outside the synced folder (" + fileURL.parent_path().string() +
                            "); File ▸ Move to Cloud… puts it in the sync");
  // Worked out before noteLocalChange, which may enroll the document, so the log tells what it was
  // when it was saved and not what it became.
  std::string before = "not enrolled (new in the folder)";
  if (std::optional<UUID> id = sync->documentID(fileURL))
    before = sync->isEnrolled(*id) ? "enrolled " + vxmSyncShortID(*id) : "taken out of the sync";
  std::optional<VXMThumbnailSource> source;
  // Set from the model alone, with no file to fall back on: a save without a model asks for no
  // thumbnail.
  if (pdfModel) source = VXMThumbnailSource{pdfModel, std::nullopt};
  // The callback is handed to the synchroniser itself, so a strong pointer in it could keep that
  // object alive through its own callback.
  std::weak_ptr<vsync::QuendrixDocumentSync> weak = sync;
  sync->noteLocalChange(fileURL, [weak, head, before, source, name](std::optional<UUID> id) {
    std::shared_ptr<vsync::QuendrixDocumentSync> s = weak.lock();
    if (!s) return;
    if (!id || !s->isEnrolled(*id)) {
      vxmSyncSystemLog(head + before + ": not sent — " +
                       (s->syncAll() ? "the sync ignored it"
                                     : "Send All Documents is off; File ▸ Move to Cloud… enrolls it"));
      return;
    }
    const std::optional<vsync::QuendrixDocument> d = s->document(*id);
    std::string status = d && d->hasPendingUpload ? "queued for upload" : "same bytes as the cloud, nothing to send";
    if (d && d->hasPendingUpload && !s->engine().hasPrivateEngine())
      status += " (the cloud server is not reachable yet — it goes up when it is)";
    vxmSyncSystemLog(head + before + ": " + status);
    if (source) syncDocumentsRunThumbnail(*source, name, *id, s);
  });
}

// ---- documents removed elsewhere while open here ----------------------------------------------

std::function<void(const std::string&, const std::string&, QWidget*)>& VXMQuendrixSync::noticeShower() {
  // Returned by reference, so the function can be replaced. The default uses open(), which returns
  // at once, so the box must be on the heap and delete itself when closed.
  static std::function<void(const std::string&, const std::string&, QWidget*)> show =
      [](const std::string& text, const std::string& informative, QWidget* window) {
        auto* box = new QMessageBox(QMessageBox::Information, QString(), QString::fromStdString(text),
                                    QMessageBox::Ok, window);
        box->setInformativeText(QString::fromStdString(informative));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
        box->open();
      };
  return show;
}

void VXMQuendrixSync::noteRemovedElsewhere(const vsync::QuendrixDocumentChange& change) {
  if (!change.from) return;
  std::shared_ptr<Document> doc = openDocument(*change.from);
  if (!doc) return;
  // Remembered by resolved path, which confirmSave and wasRemovedElsewhere look up in the same
  // form. Removals of documents that are not open return above and leave no mark.
  removedElsewhere_.insert(vxmSyncResolved(*change.from));
  QWidget* window = doc->windowController();
  noticeShower()("“" + doc->displayName() + "” was removed from the Cloud on another computer.",
                 "This computer’s copy was moved to the Trash. The window keeps what it shows; saving it asks "
                 "whether to put the document back in the Cloud as a new document.",
                 window && window->isVisible() ? window : nullptr);
}

bool VXMQuendrixSync::wasRemovedElsewhere(const Path& fileURL) const {
  return removedElsewhere_.count(vxmSyncResolved(fileURL)) > 0;
}

// True lets the save go on. It asks when the path was marked by noteRemovedElsewhere and nothing
// is there now; a path without a mark passes straight through.
bool VXMQuendrixSync::confirmSave(Document& document, const Path& fileURL) {
  VXMQuendrixSync& self = shared();
  const Path key = vxmSyncResolved(fileURL);
  if (!self.removedElsewhere_.count(key)) return true;
  std::error_code ec;
  // symlink_status does not follow links, so even a link whose target is gone counts as something
  // in place.
  if (std::filesystem::exists(std::filesystem::symlink_status(fileURL, ec))) {
    // Something is at its place again (put back from the Trash, say): an
    // ordinary save.
    self.removedElsewhere_.erase(key);
    return true;
  }
  QWidget* window = document.windowController();
  QWidget* shown = window && window->isVisible() ? window : nullptr;
  QMessageBox box(QMessageBox::Warning, QString(),
                  QString::fromStdString("“" + document.displayName() +
                                         "” was removed from the Cloud on another computer."),
                  QMessageBox::NoButton, shown);
  box.setInformativeText(QStringLiteral("Saving writes it here again, and it goes back to the Cloud as a new "
                                        "document."));
  QPushButton* save = box.addButton(QStringLiteral("Save and Put Back"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // Cancel answers both Return and Escape, so putting the document back takes a deliberate choice.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  messageBoxRunner()(box, shown);
  // Any way of closing the box other than the save button refuses the save and keeps the mark, so
  // the next attempt asks again.
  if (box.clickedButton() != save) return false;
  self.removedElsewhere_.erase(key);
  return true;
}

// May be called off the main thread; the work then goes to the main queue. It holds the document
// weakly, as the document can be closed before its turn comes.
void VXMQuendrixSync::noteEditedStateChanged(Document& document) {
  if (!currentSync()) return;
  std::weak_ptr<Document> weak = document.weak_from_this();
  auto work = [weak] {
    std::shared_ptr<Document> doc = weak.lock();
    if (!doc) return;
    VXMQuendrixSync& self = shared();
    if (!self.sync_ || !doc->fileURL()) return;
    const Path file = *doc->fileURL();
    if (!self.isInSyncFolder(file)) return;
    // Read when the work runs, not when it was posted, so a late run reports the present state.
    const bool edited = doc->isDocumentEdited();
    auto it = self.reported_dirty_.find(doc.get());
    // Repeats of the last reported state are dropped. A document with no entry is reported even
    // when it is unedited.
    if (it != self.reported_dirty_.end() && it->second == edited) return;
    const std::optional<UUID> id = self.sync_->documentID(file);
    // Leaves before the state is recorded, so a file that gets its id later is still reported at
    // the next change.
    if (!id) return;
    self.reported_dirty_[doc.get()] = edited;
    self.sync_->setUnsavedChanges(edited, *id);
  };
  if (platform::MainQueue::is_main_thread())
    work();
  else
    platform::MainQueue::shared().post(work);
}

// Drops the document's entry and withdraws its unsaved-changes flag. The map is keyed by address,
// so an entry left behind could be taken for that of a later document at the same address.
void VXMQuendrixSync::noteClosed(Document& document) {
  if (!currentSync()) return;
  VXMQuendrixSync& self = shared();
  auto it = self.reported_dirty_.find(&document);
  if (it == self.reported_dirty_.end()) return;
  const bool was = it->second;
  self.reported_dirty_.erase(it);
  // If the last report was false, the synchroniser already has the right state; after true, the
  // closed document must be reported as having no unsaved changes.
  if (!was || !self.sync_ || !document.fileURL()) return;
  if (std::optional<UUID> id = self.sync_->documentID(*document.fileURL())) self.sync_->setUnsavedChanges(false, *id);
}

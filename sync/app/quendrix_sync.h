// VXMQuendrixSync: the application's end of document sync. One shared
// instance owns the synchroniser of the folder "Quirnel" in Documents (its
// store in the data folder, "QuendrixSync/Quirnel.sqlite"), starts it once at
// launch, and mirrors its state into fields that the windows observe (one
// changed signal per field). On top of that state: the synchroniser's reports
// (a newer version reloads an open window, a moved file retargets it), opening
// a synced document by id (downloaded first when needed), the notices of saved,
// edited and closed documents, page-1 thumbnails, Move to Cloud, Remove from
// Cloud, the status line and the device groups.
//
// Threads: everything runs on the main thread except noteSaved (any thread),
// the thumbnails (the utility global queue) and the synchroniser's blocking
// calls that would wait on its work queue for long (start, syncNow, download,
// enrol), which run on a thread of the user-initiated global queue and come
// back on the main queue, and the start's opening (the account's password read
// from the key store, which may wait on the keyring, then the store opened),
// whose end the start waits for on the main queue, never by blocking it.
// currentSync() is the one value read off the main thread, under its own lock.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/serial_queue.h"
#include "sync/synchroniser/document_sync.h"

class Document;
class QWidget;
class VXMPdfModel;

// One device's documents, for the cloud documents window.
struct VXMSyncDeviceGroup {
  std::string id;  // the device id; "" for this computer
  std::string name;
  bool isThisMac = false;
  std::string symbol;  // an icon name of the icon lookup
  std::vector<vsync::QuendrixDocument> documents;

  bool operator==(const VXMSyncDeviceGroup&) const = default;

  // The symbol of a device by its name ("ipad", "iphone", "visionpro",
  // "laptopcomputer", "desktopcomputer").
  static std::string symbolForDeviceName(const std::string& deviceName);
  // This computer's symbol: "laptopcomputer" when a power supply of type
  // "Battery" is listed under powerSupplyFolder, else "desktopcomputer".
  static std::string thisComputerSymbol(const std::filesystem::path& powerSupplyFolder = "/sys/class/power_supply");
};

// Where page 1 of a thumbnail comes from: an open model (preferred) or a file.
struct VXMThumbnailSource {
  std::shared_ptr<VXMPdfModel> model;
  std::optional<std::filesystem::path> file;
};

class VXMQuendrixSync : public QObject {
  Q_OBJECT

 public:
  using Path = std::filesystem::path;
  using UUID = vsync::UUID;

  // Where the instance looks for its folders and its cloud (tests give their own).
  struct Environment {
    std::function<std::optional<Path>()> documentsFolder;  // the synced folder's parent
    std::function<std::optional<Path>()> dataFolder;       // the application data folder
    // The account's cloud, read on the main thread (the user defaults)...
    std::function<vsync::SyncCloud(const std::string& containerIdentifier)> cloud;
    // ... and its password filled in on a worker (the key store); none when
    // cloud gives the password itself.
    std::function<void(vsync::SyncCloud& cloud)> password;
    std::string containerIdentifier;
    // The power supplies listed for this computer's symbol.
    Path powerSupplyFolder = "/sys/class/power_supply";
    static Environment standard();
  };

  static VXMQuendrixSync& shared();
  // Replaces the shared instance by a fresh one (tests); the old one's
  // synchroniser is stopped.
  static void resetShared(Environment environment);
  explicit VXMQuendrixSync(Environment environment);
  ~VXMQuendrixSync() override;

  // ---- published state (main thread) --------------------------------------------------
  bool isReady() const { return isReady_; }
  const std::vector<vsync::QuendrixDocument>& documents() const { return documents_; }
  const std::vector<VXMSyncDeviceGroup>& deviceGroups() const { return deviceGroups_; }
  const vsync::SyncActivity& activity() const { return activity_; }
  const std::vector<UUID>& heldDeletions() const { return heldDeletions_; }
  bool quotaExceeded() const { return quotaExceeded_; }
  // What went wrong for a document's last download or upload (or what the
  // server said of an upload it refused for now), until the same work
  // succeeds; the documents whose error is a download's.
  const std::map<UUID, std::string>& errors() const { return errors_; }
  const std::set<UUID>& downloadErrors() const { return downloadErrors_; }
  const std::optional<std::string>& generalError() const { return generalError_; }
  const std::set<UUID>& opening() const { return opening_; }
  // The documents whose Remove from Cloud runs (off the main thread) until
  // its answer comes back.
  const std::set<UUID>& removing() const { return removing_; }
  const std::map<UUID, double>& downloadFractions() const { return downloadFractions_; }
  const std::map<UUID, double>& uploadFractions() const { return uploadFractions_; }
  bool syncAll() const { return syncAll_; }
  const std::shared_ptr<vsync::QuendrixDocumentSync>& sync() const { return sync_; }
  bool started() const { return started_; }
  // A start waits for its opening (the password and the store); the status
  // line says "Starting…" meanwhile.
  bool isStarting() const { return startWaiting_; }
  const std::set<UUID>& thumbnailsTried() const { return thumbnailsTried_; }

  // The running synchroniser, from any thread; none while sync is off.
  static std::shared_ptr<vsync::QuendrixDocumentSync> currentSync();

  // ---- start-up and state -------------------------------------------------------------
  // Reads the account's password and opens the synchroniser (its store made
  // or read) on a worker ahead of startSync, which takes it; once the
  // launch's folders exist. Nothing when it runs or opens already.
  void prepareStart();
  void startIfNeeded();
  // Starts sync: at once when the opening has ended, else on the main queue
  // when it ends (isStarting() meanwhile; opening a cloud document waits for
  // it too). The main thread never waits for the opening.
  void startSync();
  // Reads the synchroniser's list and state now and publishes what changed
  // (a blocking read of its store: explicit calls only).
  void refresh();
  // The same off the main thread: reports ask for it, a burst of them is one
  // read (at most one running, the next a quarter second after it), and the
  // main thread only publishes what changed.
  void scheduleRefresh();
  // Scans and fetches at once (in the background); then refreshes.
  void syncNow();
  std::optional<Path> syncFolderURL() const;
  std::optional<Path> storeURL() const;
  bool isInSyncFolder(const Path& url) const;
  std::string syncFolderDisplayPath() const;

  // ---- reports -------------------------------------------------------------------------
  void handleEvent(const vsync::QuendrixDocumentEvent& event);
  void handleChange(const vsync::QuendrixDocumentChange& change);

  // ---- reloads and thumbnails ----------------------------------------------------------
  static constexpr std::int64_t thumbnailSizeLimit = 104857600;
  void reloadOpenDocument(const Path& url, const std::string& reason);
  void backfillThumbnails();
  // Renders page 1 (long side 320) and hands it to the synchroniser; off the main thread.
  static void makeThumbnail(const VXMThumbnailSource& source, const std::string& name, const UUID& id,
                            const std::shared_ptr<vsync::QuendrixDocumentSync>& sync);
  // makeThumbnail on a background queue, counted so that quitting can wait
  // for it; none is started once the application has begun to quit.
  static void makeThumbnailInBackground(VXMThumbnailSource source, std::string name, UUID id,
                                        std::shared_ptr<vsync::QuendrixDocumentSync> sync,
                                        std::function<void()> done = {});
  // At quit: no new background thumbnail starts, and those running are waited
  // for (up to the limit), so none is still drawing while the process ends;
  // when all have ended, the thumbnails' temporary folder is removed.
  static void finishThumbnailsForQuit(std::chrono::milliseconds limit);
  // The private folder (0700, made once per run) the thumbnails pass through.
  static std::optional<Path> thumbnailTemporaryFolder();

  // ---- opening -------------------------------------------------------------------------
  void openCloudDocument(const UUID& id, bool showsWindow, std::function<void()> completion = {});
  static void openCloudDocument(const UUID& id);
  void retry(const vsync::QuendrixDocument& document);
  void cancelDownload(const UUID& id);
  bool isDownloading(const vsync::QuendrixDocument& document) const;
  // What the cloud views' dismiss and answer buttons clear at once: one
  // document's error, the general error, the held deletions' list (the
  // synchroniser's own list is answered through its operations).
  void dismissError(const UUID& id) { eraseError(id); }
  void dismissGeneralError() { setGeneralError(std::nullopt); }
  void clearHeldDeletions();
  std::optional<double> downloadFraction(const vsync::QuendrixDocument& document) const;
  std::optional<double> uploadFraction(const vsync::QuendrixDocument& document) const;

  // ---- saved, edited and closed documents ----------------------------------------------
  static bool isPDFName(const Path& url);
  static void noteSaved(const Path& fileURL, const std::shared_ptr<VXMPdfModel>& pdfModel,
                        const std::string& operation);
  static void noteEditedStateChanged(Document& document);
  static void noteClosed(Document& document);
  // Before a Save writes a document's own file: a file that another computer
  // removed from the cloud (and sync moved to the Trash here) is not written
  // again, and so put back in the cloud as a new document, unless the user
  // says so. True lets the save go on.
  static bool confirmSave(Document& document, const Path& fileURL);
  // The file was removed from the cloud on another computer while it was
  // open here, and its save has not been answered since.
  bool wasRemovedElsewhere(const Path& fileURL) const;

  // ---- Move to Cloud and Remove from Cloud ---------------------------------------------
  bool canMoveToCloud(const Document* document) const;
  std::optional<UUID> enrolledDocumentID(const Document& document) const;
  // Saves an edited document first through its own Save (which asks before
  // writing over a file another program changed; a "no" ends the command
  // silently), moves the file into the folder (never over another; across
  // file systems copied, synced, then removed) or, when the move fails, saves
  // a copy there and says so; then enrols it, adds it to Open Recent and sends
  // its page-1 thumbnail.
  void moveToCloud(Document& document);
  void showMoveToCloudFailure(const std::exception_ptr& error, Document& document);
  bool canRemoveFromCloud(const Document* document) const;
  void askToRemoveFromCloud(Document& document);
  // Asks whether to remove; what it says of this computer's copy follows
  // hasLocalCopy (a document only in the cloud has none).
  static void confirmRemoval(const std::string& name, QWidget* window, std::function<void()> onConfirm,
                             bool hasLocalCopy = true);
  // Takes the document out of the sync on a worker (the synchroniser's
  // queue may be busy for long): the row says "Removing…" meanwhile, and the
  // answer (the list again, or the failure as the general error) comes back
  // on the main queue. A second call while one runs does nothing.
  void removeFromCloud(const UUID& id);

  // ---- status and groups ---------------------------------------------------------------
  // Names what keeps the account from syncing (the activity's problem: no
  // password, a refused one, a role without an account, a server that did not
  // answer at the start, asked again every 30 s, one that stopped answering
  // mid-session, or one that refuses to store for now, in its own words) and
  // counts the documents whose change waits to go up and those whose last
  // download or upload failed: never "Up to date" while one waits or failed.
  std::string statusText() const;
  // The documents with a change that has not reached the cloud yet.
  long long waitingUploads() const;
  std::vector<VXMSyncDeviceGroup> deviceGroups(const std::vector<vsync::QuendrixDocument>& documents,
                                               vsync::QuendrixDocumentSync& sync) const;

  // ---- menu commands and links ---------------------------------------------------------
  // True for a "quirnelapp://quendrix-doc" link (opened when it names an id).
  static bool handleCloudDocumentLink(const std::string& url);
  // The document a "quirnelapp://quendrix-doc?id=" link names (its "id"
  // query item, read as the link's handler reads it); isLink tells whether
  // the text is such a link at all.
  static std::optional<UUID> cloudDocumentLinkID(const std::string& url, bool* isLink = nullptr);
  static std::shared_ptr<Document> openDocument(const Path& fileURL);
  void revealSyncedFolder();

  // ---- seams (tests replace them) -----------------------------------------------------
  // Shows the cloud documents window.
  static std::function<void()>& cloudDocumentsWindowShower();
  // Runs a message box (the alerts and the removal question) and answers the
  // button clicked; the default execs it, window-modal on a visible window.
  static std::function<int(class QMessageBox& box, QWidget* window)>& messageBoxRunner();
  // Shows a folder or a file selected in the file manager (ShowItems, else
  // the folder, or the file's folder, opened by its URL).
  static std::function<void(const Path& folder)>& folderRevealer();
  // Shows a notice in a document's window without waiting for it (text and
  // informative text); the default opens a window-modal message box.
  static std::function<void(const std::string& text, const std::string& informative, QWidget* window)>&
  noticeShower();

 Q_SIGNALS:
  void isReadyChanged();
  void documentsChanged();
  void deviceGroupsChanged();
  void activityChanged();
  void heldDeletionsChanged();
  void quotaExceededChanged();
  void errorsChanged();
  void generalErrorChanged();
  void openingChanged();
  void removingChanged();
  void downloadFractionsChanged();
  void uploadFractionsChanged();
  void syncAllChanged();

 private:
  void setIsReady(bool v);
  void setActivity(const vsync::SyncActivity& a);
  void setQuotaExceeded(bool v);
  void releaseMemoryWhenIdle();
  bool releaseScheduled_ = false;
  void setGeneralError(std::optional<std::string> v);
  void setErrors(std::map<UUID, std::string> v);
  void setOpening(std::set<UUID> v);
  void setRemoving(std::set<UUID> v);
  void setDownloadFractions(std::map<UUID, double> v);
  void setUploadFractions(std::map<UUID, double> v);
  void setSyncAll(bool v);
  void eraseError(const UUID& id);
  void setError(const UUID& id, std::string message, bool download);
  // A document was removed elsewhere while open here: its window says so.
  void noteRemovedElsewhere(const vsync::QuendrixDocumentChange& change);
  void eraseOpening(const UUID& id);
  void eraseDownloadFraction(const UUID& id);
  void openFileAndShow(const Path& url);
  void enrolAfterMove(Document& document, const Path& dest, const std::string& action,
                      const std::optional<Path>& earlier);
  void startSyncTask();
  // The opening has ended (main queue): a start that waits for it goes on.
  void openingEnded();
  // The start with the opening's synchroniser (or its failure), main thread.
  void finishStart();
  vsync::QuendrixDocumentSync::Options syncOptions(const Path& folder, const Path& store) const;
  // What a refresh reads of the synchroniser (any thread), and its publishing (main thread).
  struct Snapshot {
    std::vector<vsync::QuendrixDocument> documents;
    std::vector<VXMSyncDeviceGroup> groups;
    std::vector<UUID> held;
    bool syncAll = false;
    bool quotaPaused = false;
  };
  static Snapshot takeSnapshot(vsync::QuendrixDocumentSync& sync, const Path& powerSupplyFolder);
  void publish(Snapshot snapshot);
  void runScheduledRefresh();
  static std::vector<VXMSyncDeviceGroup> groupsOf(const std::vector<vsync::QuendrixDocument>& documents,
                                                  vsync::QuendrixDocumentSync& sync, const Path& powerSupplyFolder);

  Environment env_;
  bool isReady_ = false;
  std::vector<vsync::QuendrixDocument> documents_;
  std::vector<VXMSyncDeviceGroup> deviceGroups_;
  vsync::SyncActivity activity_ = vsync::SyncActivity::stopped();
  std::vector<UUID> heldDeletions_;
  bool quotaExceeded_ = false;
  std::map<UUID, std::string> errors_;
  std::set<UUID> downloadErrors_;
  std::set<Path> removedElsewhere_;
  std::optional<std::string> generalError_;
  std::set<UUID> opening_;
  std::set<UUID> removing_;
  std::map<UUID, double> downloadFractions_;
  std::map<UUID, double> uploadFractions_;
  bool syncAll_ = false;
  std::shared_ptr<vsync::QuendrixDocumentSync> sync_;
  // The opening prepareStart began, until startSync takes it.
  std::optional<std::shared_future<std::shared_ptr<vsync::QuendrixDocumentSync>>> opening_store_;
  QMetaObject::Connection activeObserver_;
  bool hasActiveObserver_ = false;
  bool started_ = false;
  bool startWaiting_ = false;
  // What waits for the start (opening a cloud document meanwhile).
  std::vector<std::function<void()>> afterStart_;
  std::set<UUID> thumbnailsTried_;
  int backfillsRunning_ = 0;
  static constexpr int kBackfillsAtOnce = 2;
  bool startRetryScheduled_ = false;
  static constexpr double kStartRetrySeconds = 30;
  bool refreshRunning_ = false;
  bool refreshWanted_ = false;
  std::uint64_t refreshGeneration_ = 0;
  std::unique_ptr<platform::SerialQueue> refreshQueue_;
  std::map<const Document*, bool> reported_dirty_;
  // Lives while the instance does: background work checks it before coming back.
  std::shared_ptr<VXMQuendrixSync*> alive_;
};

// Fills the application's seams at launch: the File menu's cloud items (Move
// to Cloud… only for a native PDF not in the sync, Remove from Cloud only for
// an enrolled one, Open from Cloud… always), the document's sync notices (Save,
// Save As, Export a Copy, the edited state, closing) and the hold a save of a
// synced file takes while it writes (so that a version from elsewhere is never
// installed mid-save), the MCP server's saves, the quirnelapp://quendrix-doc
// links of the command line and a second instance (before file handling), and
// the launch steps that open and start sync.
void vxmInstallQuendrixSync();

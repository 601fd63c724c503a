/*
 * Offers the PDF document in the front window to the account's other computers and opens here what
 * they offer. Edits, page turns and focus changes end in publishCurrent, which hands a copy of the
 * activity to a serial queue; activityWritten takes the result and plans a retry after a failure.
 * In the other direction the menu lists the offers, and a chosen one runs through continueHandoff,
 * receive and open. The center's members are used on the main thread, while cloud calls that may
 * block run on the queue or on detached threads with their own share of the cloud and post results
 * back. Such a result is dropped when isCloud says the cloud was replaced meanwhile.
 */
#include "sync/handoff_app/handoff_center.h"

#include "app/menus/responder.h"
#include "app/settings/general_pane.h"
#include "sync/handoff_app/sync_settings_section.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHostInfo>
#include <QMenu>
#include <QMessageBox>
#include <QWindow>
#include <algorithm>
#include <random>
#include <thread>

#include "app/controller/doc_manager.h"
#include "app/menus/recent_files_menu.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "pdfui/imports/open_route.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"
#include "sync/app/cloud_account.h"
#include "sync/app/quendrix_sync.h"
#include "sync/documents/docs_schema.h"
#include "sync/synchroniser/document_sync.h"

namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;
using vsync::VXMHandoff;
using vsync::VXMHandoffActivity;
using vsync::VXMHandoffPayload;
using vsync::VXMHandoffReceiving;
using vsync::VXMHandoffRules;

void handoffCenterLog(const std::string& text, tlog_level level) { ALog.generic_log("handoff: " + text, level); }

// The user-info keys as text, sorted and joined.
std::string handoffCenterKeyList(const vsync::VXMHandoffUserInfo& info) {
  std::vector<std::string> keys;
  for (const auto& kv : info) keys.push_back(kv.first);
  std::sort(keys.begin(), keys.end());
  std::string out;
  // The separator goes in front of every key but the first, so "vxm_len" and "vxm_name" give
  // "vxm_len, vxm_name" and no keys give an empty string.
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + keys[i];
  return out;
}

// A peer's link reads as the link handler reads one (its query's "id" item).
bool handoffCenterIsLink(const std::string& url) {
  // The answer comes through the flag, not through the returned id, which is dropped here.
  bool isLink = false;
  (void)VXMQuendrixSync::cloudDocumentLinkID(url, &isLink);
  return isLink;
}

std::optional<vsync::UUID> handoffCenterLinkID(const std::string& url) { return VXMQuendrixSync::cloudDocumentLinkID(url); }

// Finds the shared owner of a document that is known by its raw pointer, so that callbacks can
// hold it weakly. A document the controller does not list gives null, and a weak pointer made from
// that never locks.
std::shared_ptr<Document> handoffCenterDocumentOf(Document* raw) {
  for (const auto& d : VXMNewDocumentController::shared().documents())
    if (d.get() == raw) return d;
  return nullptr;
}

}  // namespace

// The center is allocated once and never deleted, so it has no destruction at exit that could come
// before the queued work and posted calls that hold its pointer.
VXMHandoffCenter& VXMHandoffCenter::shared() {
  static auto* center = new VXMHandoffCenter;
  return *center;
}

// Two timers of one second drive the publishing. saveTimer_ fires once per start and gathers
// changes into one write, while pageTimer_ repeats as long as a document is current and polls its
// page, since no page signal is used here.
VXMHandoffCenter::VXMHandoffCenter() : queue_(std::make_unique<platform::SerialQueue>("handoff")) {
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(1000);
  connect(&saveTimer_, &QTimer::timeout, this, [this] { publishCurrent(); });
  pageTimer_.setInterval(1000);
  connect(&pageTimer_, &QTimer::timeout, this, [this] {
    if (!current_ || !current_->handoff || !current_->doc_gui) return;
    const std::int64_t page = current_->doc_gui->pageState().current_page_index;
    if (page == publishedPage_) return;
    publishedPage_ = page;
    // A running save timer is left alone. Starting it again at each page turn would push the write
    // off for as long as the user keeps turning pages.
    if (current_->handoff->setPage(page) && !saveTimer_.isActive()) saveTimer_.start();
  });
}

// Makes the cloud in two stages: the outer function runs on the caller's thread and reads the
// settings, and the function it returns does the slow part on the queue. A null result means no
// host or account is set, so no attempt starts and the menu says that no cloud is set up. The
// maker is handed out by reference and can be replaced.
std::function<VXMHandoffCenter::CloudConnect()>& VXMHandoffCenter::cloudMaker() {
  // The defaults here, on the main thread; the key store on the queue.
  static std::function<CloudConnect()> maker = []() -> CloudConnect {
    vsync::SyncCloud account =
        VXMCloudAccount::standardCloudWithoutPassword(vsync::QuendrixDocsSchema::defaultContainerIdentifier);
    if (account.settings.host.empty() || account.settings.account.empty()) return nullptr;
    account.settings.connectTimeoutSeconds = 5;
    // Everything the queue needs is captured by value, with the device id and host name read here
    // first. The lambda is mutable because reading the password fills in its own copy of the
    // account.
    return [account, device = deviceID(),
            name = QHostInfo::localHostName().toStdString()](std::string* why) mutable -> std::unique_ptr<vsync::VXMHandoffCloud> {
      VXMCloudAccount::readStandardPassword(account, why);
      if (!account.password) return nullptr;
      return std::make_unique<vsync::VXMHandoffCloud>(account.settings, *account.password, device, name);
    };
  };
  return maker;
}

// Shows a warning and returns only after the user closes it, since exec runs its own event loop.
// It can be replaced or emptied, which is why the callers test it before the call.
std::function<void(const std::string&, const std::string&)>& VXMHandoffCenter::alertRunner() {
  static std::function<void(const std::string&, const std::string&)> run = [](const std::string& message,
                                                                              const std::string& informative) {
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::Ok,
                    VXMResponderChain::dialogParent());
    box.setInformativeText(QString::fromStdString(informative));
    box.exec();
  };
  return run;
}

// The folders in which a file named by another computer may be opened: the home folder and the
// synced folder, which can lie elsewhere. The list is built anew at each call, so a changed sync
// folder counts at once. A HOME that is not an absolute path is ignored.
std::function<std::vector<std::filesystem::path>()>& VXMHandoffCenter::userFolders() {
  static std::function<std::vector<std::filesystem::path>()> folders = [] {
    std::vector<std::filesystem::path> out;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') out.emplace_back(home);
    if (const auto synced = VXMQuendrixSync::shared().syncFolderURL()) out.push_back(*synced);
    return out;
  };
  return folders;
}

// A random id of 32 hexadecimal digits that tells this computer from the others of the account. It
// is worked out once per process and kept in a file for later launches; when the file cannot be
// written, the id still holds until the process ends.
std::string VXMHandoffCenter::deviceID() {
  static const std::string id = [] {
    const auto support = platform::app_folders().app_support;
    std::string made;
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device rd;
    // Each digit takes the low four bits of a random number: 0x2b & 15 is 11, which gives 'b'.
    for (int i = 0; i < 32; ++i) made.push_back(kHex[rd() & 15]);
    if (!support) return made;
    const auto file = *support / "VXMData" / "handoff-device";
    std::error_code ec;
    // Only a file of exactly 32 bytes is taken as the id. A missing, cut or overlong one is
    // replaced below with the id just made.
    if (auto kept = platform::read_regular_file(file, 256, ec); kept && kept->size() == 32) return *kept;
    (void)platform::create_folders(file.parent_path());
    (void)platform::write_file_atomic(file, made);
    return made;
  }();
  return id;
}

// Gives the cloud, or null while there is none. The first call only starts the attempt and still
// answers null; adoptCloud later does what the callers wanted meanwhile. cloudTried_ keeps further
// calls from starting another attempt until resetCloud or the menu clears it.
vsync::VXMHandoffCloud* VXMHandoffCenter::cloud() {
  if (!cloudTried_) {
    cloudTried_ = true;
    cloudProblem_.clear();
    // The password is read on the queue: a keyring that waits for a prompt
    // or does not answer (each of its calls bounded by the key store) holds
    // the queue, never the window.
    CloudConnect connect = cloudMaker() ? cloudMaker()() : CloudConnect();
    if (connect) {
      // The attempt's result lies in an object shared with the queue, so resetCloud can let go of
      // it while the connection is still being made. The result of a dropped attempt then ends up
      // where nobody looks.
      auto making = std::make_shared<Making>();
      making_ = making;
      queue_->async([this, making, connect = std::move(connect)] {
        std::string why;
        std::unique_ptr<vsync::VXMHandoffCloud> made = connect(&why);
        {
          std::lock_guard lock(making->mu);
          making->made = std::move(made);
          // The reason must not be empty: an empty cloudProblem_ makes the menu say that no cloud
          // is set up, and rebuildContinueMenu would not try again.
          making->why = why.empty() ? "the cloud could not be connected to" : why;
          making->done = true;
        }
        QMetaObject::invokeMethod(this, [this] { adoptCloud(); });
      });
    }
  }
  return cloud_.get();
}

// Takes over a finished attempt on the main thread. Both the posted call and waitForCloud come
// here, and whichever is second finds making_ empty and returns.
void VXMHandoffCenter::adoptCloud() {
  if (!making_) return;
  std::unique_ptr<vsync::VXMHandoffCloud> made;
  {
    std::lock_guard lock(making_->mu);
    // A call posted by an earlier, dropped attempt can arrive while a new one is still running; it
    // must leave the new one in place.
    if (!making_->done) return;
    made = std::move(making_->made);
    if (!made) cloudProblem_ = making_->why;
  }
  // Cleared before the menu is filled, because a set making_ makes the menu show "connecting…".
  making_.reset();
  cloud_ = std::move(made);
  if (!cloud_) {
    handoffCenterLog("no connection to the cloud — " + cloudProblem_, tlog_level::warning);
    if (continueMenu_) fillContinueMenu(continueMenu_);
    return;
  }
  // The listener's thread never waits on the window: it only posts. Each
  // change answers requests and reads the offers again, so the menu opens
  // on fresh rows.
  cloud_->listen([this] {
    QMetaObject::invokeMethod(this, [this] {
      serveRequests();
      if (cloud_) readOffers();
    });
  });
  // What asked for the cloud while it was being made.
  if (current_) publishCurrent();
  serveRequests();
  if (continueMenu_) {
    fillContinueMenu(continueMenu_);
    readOffers();
  }
}

// Forgets the current cloud and all that was learned through it, so that the next call of cloud()
// starts anew, for instance with another account.
void VXMHandoffCenter::resetCloud() {
  // Not waited for (a call in flight on a stalled link holds it until its
  // answer time-out): the calls keep their own share, and the center's goes
  // to the queue behind them, so the listener is stopped off the main thread.
  cancelRetry();
  writeFailures_ = 0;
  if (cloud_) queue_->async([old = std::move(cloud_)]() mutable { old.reset(); });
  cloud_.reset();
  // A cloud still being made is dropped with its attempt, on the queue too.
  if (making_) queue_->async([old = std::move(making_)]() mutable { old.reset(); });
  making_.reset();
  cloudProblem_.clear();
  cloudTried_ = false;
  offers_.clear();
  offersError_.clear();
  // These flags have to be cleared here. The answer of a read in flight is dropped by its isCloud
  // test before it reaches the line that clears readingOffers_, so the new cloud's offers would
  // otherwise never be read.
  readingOffers_ = offersAgain_ = false;
}

// Blocks until the queue is idle and then adopts the result directly, without waiting for the
// posted call to have its turn in the event loop.
void VXMHandoffCenter::waitForCloud() {
  queue_->wait_idle();
  adoptCloud();
}

// Compares ownership instead of addresses: two pointers of which neither orders before the other
// share one control block. This works for an expired pointer too, and no share of the cloud is
// taken on the main thread for it.
bool VXMHandoffCenter::isCloud(const std::weak_ptr<vsync::VXMHandoffCloud>& c) const {
  return cloud_ && !c.owner_before(cloud_) && !cloud_.owner_before(c);
}

// ---- publishing ---------------------------------------------------------------------

vsync::VXMHandoffPublish VXMHandoffCenter::publishState(Document& document) {
  vsync::VXMHandoffPublish s;
  s.name = document.displayName();
  // A document without a file leaves this unset, so that it is published by name and content
  // alone.
  if (const auto url = document.fileURL(); url && !url->empty()) s.file = *url;
  s.dirty = document.isDocumentEdited();
  if (document.doc_gui) s.page = document.doc_gui->pageState().current_page_index;
  // The link is looked up when the activity is published, by comparing the file with the local
  // path of each synced document. A file that is not among them gets no link.
  s.cloudLink = [](const std::filesystem::path& file) -> std::optional<std::string> {
    VXMQuendrixSync& sync = VXMQuendrixSync::shared();
    for (const auto& d : sync.documents())
      if (d.localURL && *d.localURL == file) return "quirnelapp://quendrix-doc?id=" + d.id.uuidString();
    return std::nullopt;
  };
  return s;
}

// Gives a PDF document its handoff object once; a second call or another kind of document changes
// nothing. The document owns that object, so the callbacks hold the document weakly: a strong
// pointer would form a cycle and keep a closed document alive.
void VXMHandoffCenter::startHandoff(Document& document) {
  if (!document.is_pdf_document() || document.handoff) return;
  std::weak_ptr<Document> weak = handoffCenterDocumentOf(&document);
  auto handoff = std::make_shared<VXMHandoff>(
      [weak]() -> std::optional<std::string> {
        auto d = weak.lock();
        return d && d->doc_gui ? d->doc_gui->handoffPDFData() : std::nullopt;
      },
      [weak](VXMHandoffActivity& activity) {
        if (auto d = weak.lock()) VXMHandoff::publish(activity, publishState(*d));
      });
  document.handoff = handoff;
  VXMHandoffActivity& activity = handoff->makeActivity(document.displayName());
  VXMHandoff::publish(activity, publishState(document));
  // The window that is key now (a document opened from the welcome window is).
  if (VXMDocWindowController* w = document.windowController(); w && w->isActiveWindow()) makeCurrent(&document);
}

void VXMHandoffCenter::noteChanged(Document& document) {
  if (&document != current_ || !document.handoff) return;
  if (!saveTimer_.isActive()) saveTimer_.start();  // one save for a burst of changes
}

// The handoff is removed before makeCurrent, and a document that was current is withdrawn from the
// cloud so that the other computers stop being offered it.
void VXMHandoffCenter::stopHandoff(Document& document) {
  if (!document.handoff) return;
  document.handoff->stop();
  document.handoff.reset();
  if (current_ == &document) makeCurrent(nullptr);
}

// Switches what this computer offers. A document without a handoff counts as none, so moving to
// one withdraws the earlier offer. Calling it again for the same document writes nothing.
void VXMHandoffCenter::makeCurrent(Document* document) {
  if (document && !document->handoff) document = nullptr;
  if (document == current_) return;
  const bool wasCurrent = current_ != nullptr;
  current_ = document;
  // A pending save belonged to the previous document. The new one is published at once below, so
  // nothing is lost by stopping the timer.
  saveTimer_.stop();
  if (!current_) {
    pageTimer_.stop();
    if (wasCurrent && cloud()) sendActivity(std::nullopt);
    return;
  }
  // Starting from the page shown now keeps the first poll from publishing the same page a second
  // time.
  publishedPage_ = current_->doc_gui ? current_->doc_gui->pageState().current_page_index : -1;
  pageTimer_.start();
  publishCurrent();
}

void VXMHandoffCenter::publishCurrent() {
  if (!current_ || !current_->handoff || !current_->handoff->activity()) return;
  // Runs the willSave callback first, which builds the user info from the document as it is now.
  // The copy below must come after it, or the previous state would be sent.
  current_->handoff->userActivityWillSave();
  VXMHandoffActivity copy = *current_->handoff->activity();
  // Without a cloud nothing is sent, but this call may have started the attempt, and adoptCloud
  // publishes the current document once it succeeds.
  if (!cloud()) return;
  sendActivity(std::move(copy));
}

// Queues one write: the activity, or a withdrawal when there is none. cloud_ must be set, since
// the queue uses its captured share without a test. The serial queue keeps the writes in the order
// they were asked for.
void VXMHandoffCenter::sendActivity(std::optional<VXMHandoffActivity> activity) {
  cancelRetry();  // this write takes the place of one waiting to be tried again
  // The number tells the latest write from older ones. If writes 7 and 8 are both queued, the
  // answer to 7 arrives when writeSerial_ is 8 and is ignored, so a stale failure starts no retry.
  const std::uint64_t serial = ++writeSerial_;
  queue_->async([this, c = cloud_, serial, activity = std::move(activity)] {
    std::optional<std::string> error = activity ? c->publish(*activity) : c->resign();
    std::weak_ptr<vsync::VXMHandoffCloud> weak = c;
    QMetaObject::invokeMethod(this, [this, weak, serial, resigning = !activity, error = std::move(error)] {
      activityWritten(weak, serial, resigning, error);
    });
  });
}

void VXMHandoffCenter::activityWritten(const std::weak_ptr<vsync::VXMHandoffCloud>& c, std::uint64_t serial,
                                       bool resigned, const std::optional<std::string>& error) {
  // A newer write, or another account, took its place.
  if (!isCloud(c) || serial != writeSerial_) return;
  const std::string what = resigned ? "resign" : "publish";
  if (!error) {
    if (writeFailures_ > 0)
      handoffCenterLog("the activity reached the cloud again (" + what + ", after " + std::to_string(writeFailures_) +
                           (writeFailures_ == 1 ? " failed try)" : " failed tries)"),
                       tlog_level::base);
    writeFailures_ = 0;
    return;
  }
  // Counts failures in a row; a success sets it back to zero. The count is what lengthens the
  // wait.
  ++writeFailures_;
  // The synchroniser's rule for its retries: 1 minute doubling to 1 hour
  // (its first failure is tried again at the next scan; here nothing else
  // would come, so the first wait is its second one).
  const double wait = vsync::QuendrixDocumentSync::retryWait(writeFailures_ + 1);
  handoffCenterLog("could not " + what + " the activity — " + *error + "; trying again in " +
                       std::to_string(static_cast<long long>(wait)) + " s",
                   tlog_level::warning);
  writeRetry_ = platform::MainQueue::shared().post_after(wait, [this, serial](bool cancelled) {
    if (cancelled || serial != writeSerial_) return;
    // Cleared before publishing, because sendActivity calls cancelRetry, which would otherwise
    // cancel the very entry whose callback is running.
    writeRetry_.reset();
    // What is current now: the document's latest state, or none.
    if (current_)
      publishCurrent();
    else if (cloud())
      sendActivity(std::nullopt);
  });
}

void VXMHandoffCenter::cancelRetry() {
  if (writeRetry_) writeRetry_->cancel();
  writeRetry_.reset();
}

// Answers the computers that asked for this document's bytes. servingQueued_ allows one waiting
// read at a time, so five wake-ups before the queue gets to it cost one read. The cloud is tested
// first: with the flag set but no task queued, nothing would ever clear it.
void VXMHandoffCenter::serveRequests() {
  if (!cloud() || servingQueued_->exchange(true)) return;
  queue_->async([this, c = cloud_, queued = servingQueued_] {
    queued->store(false);  // a wake-up from now on asks again after this read
    std::string error;
    std::vector<std::string> streams = c->takeRequests(&error);
    if (!error.empty()) handoffCenterLog("the requests for this computer's bytes could not be read — " + error, tlog_level::warning);
    if (streams.empty()) return;
    // The main thread holds no share of the cloud but the center's own: the
    // last one is never let go of there.
    std::weak_ptr<vsync::VXMHandoffCloud> weak = c;
    QMetaObject::invokeMethod(this, [this, weak, streams = std::move(streams)] {
      if (!isCloud(weak)) return;
      std::optional<std::string> bytes;
      // The bytes are put together once, on the main thread, for all the requests of this round.
      // Every stream then gets its own copy and thread, so a slow receiver holds up neither the
      // queue nor the others.
      if (current_ && current_->handoff && current_->handoff->content()) bytes = current_->handoff->content()();
      for (const std::string& stream : streams)
        std::thread([c = cloud_, stream, data = bytes.value_or(std::string())] {
          // Without a current document an empty string is written, so that the asking side gets an
          // end mark instead of waiting out its time limit.
          auto sink = c->sink(stream);
          vsync::VXMHandoffStream::write(data, *sink);
        }).detach();
    });
  });
}

// ---- continuing -----------------------------------------------------------------------

void VXMHandoffCenter::rebuildContinueMenu(QMenu* menu) {
  // Remembered so that adoptCloud and readOffers can fill the menu again while it is open.
  continueMenu_ = menu;
  // A cloud that could not be made (the key store's answer, a keyring that
  // did not answer) is tried again when the user asks for the menu.
  if (!cloud_ && !making_ && !cloudProblem_.empty()) cloudTried_ = false;
  // Must come before the menu is filled: it may start an attempt, and the menu then shows
  // "connecting…" instead of saying that no cloud is set up.
  const bool hasCloud = cloud() != nullptr;
  fillContinueMenu(menu);
  if (hasCloud) readOffers();
}

void VXMHandoffCenter::readOffers() {
  // Read on the queue: the menu shows what was read last until the answer comes.
  if (readingOffers_) {
    // Calls during a read are folded into one more read after it: three of them still cause a
    // single further round. cloud_ must be set when this function is called.
    offersAgain_ = true;
    return;
  }
  readingOffers_ = true;
  offersAgain_ = false;
  queue_->async([this, c = cloud_] {
    std::string error;
    auto offers = c->offers(&error);
    std::weak_ptr<vsync::VXMHandoffCloud> weak = c;
    QMetaObject::invokeMethod(this, [this, weak, offers = std::move(offers), error = std::move(error)]() mutable {
      if (!isCloud(weak)) return;  // the account changed meanwhile
      readingOffers_ = false;
      // Reduces the offers to what tells menu items apart: device, title and device name. A peer
      // that only turned a page therefore causes no rebuild, and the older stored row does no
      // harm, because choosing an item reads the row again.
      const auto shown = [](const std::vector<vsync::VXMHandoffCloud::Offer>& list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& o : list) out.emplace_back(o.device, o.activity.title + "\n" + o.deviceName);
        return out;
      };
      // A new error or one that has gone changes the menu as well. After a failed read the earlier
      // offers stay, and the menu shows them below the error.
      bool changed = error != offersError_;
      offersError_ = error;
      if (!error.empty()) {
        handoffCenterLog("the other computers' activities could not be read — " + error, tlog_level::warning);
      } else if (shown(offers) != shown(offers_)) {
        handoffCenterLog("other computers offer " + std::to_string(offers.size()) +
                             (offers.size() == 1 ? " activity" : " activities"),
                         tlog_level::base);
        offers_ = std::move(offers);
        changed = true;
      }
      // An open menu is rebuilt only when what it shows changed: its items
      // stay under the user's pointer and keys.
      if (changed && continueMenu_) fillContinueMenu(continueMenu_);
      if (offersAgain_) readOffers();
    });
  });
}

// Shows the first state that applies: connecting, failed to connect, no cloud set up, nothing
// offered, or the list. An error in reading the offers is the one notice that does not end the
// menu there.
void VXMHandoffCenter::fillContinueMenu(QMenu* menu) {
  menu->clear();
  auto disabled = [menu](const QString& text) { menu->addAction(text)->setEnabled(false); };
  const QString unreachable = tr("The other computers could not be reached: %1");
  if (!cloud_ && making_) return disabled(unreachable.arg(tr("connecting…")));
  if (!cloud_ && !cloudProblem_.empty()) return disabled(unreachable.arg(QString::fromStdString(cloudProblem_)));
  if (!cloud_) return disabled(tr("Not available: no cloud is set up."));
  if (!offersError_.empty())
    disabled(unreachable.arg(QString::fromStdString(offersError_)));
  else if (offers_.empty())
    return disabled(tr("Nothing to continue"));
  for (const auto& offer : offers_) {
    // Qt reads a single & in a menu text as the mark of a shortcut letter, so it is doubled: "R&D"
    // is passed as "R&&D" and shown as "R&D".
    const QString title = QString::fromStdString(offer.activity.title).replace('&', "&&") + QString::fromUtf8(" — ") +
                          QString::fromStdString(offer.deviceName).replace('&', "&&");
    QAction* item = menu->addAction(title);
    item->setData(QString::fromStdString(offer.device));
    // Device and type are copied into the callback, since offers_ may be replaced while the menu
    // is open.
    connect(item, &QAction::triggered, this, [this, device = offer.device, type = offer.activity.type] {
      if (!cloud()) return logHandoffFailure(type, "no cloud is set up");
      // The row read again, off the main thread: it may have changed or gone.
      queue_->async([this, c = cloud_, device, type] {
        std::string why;
        auto fresh = c->offerOf(device, &why);
        std::weak_ptr<vsync::VXMHandoffCloud> weak = c;
        QMetaObject::invokeMethod(this, [this, weak, device, type, fresh = std::move(fresh), why] {
          if (!isCloud(weak)) return;
          // An empty reason means the read itself worked and the row has gone.
          if (!fresh) return logHandoffFailure(type, why.empty() ? "the activity is no longer offered" : why);
          continueHandoff(fresh->activity, device);
        });
      });
    });
  }
}

// Answers false only for an activity of another type. A refused one still answers true: it was
// dealt with here, by a log line, and nothing is opened.
bool VXMHandoffCenter::continueHandoff(const VXMHandoffActivity& activity, const std::string& device) {
  if (activity.type != vsync::kHandoffActivityType) return false;
  if (const auto why = VXMHandoffRules::refusal(activity)) {
    logHandoffFailure(activity.type, "the activity carries " + *why + "; nothing was opened");
    return true;
  }
  // The title serves as the name unless the user info holds "vxm_name" as text; a value of another
  // type under that key is passed over.
  std::string name = activity.title;
  if (const auto it = activity.userInfo.find("vxm_name"); it != activity.userInfo.end())
    if (const auto* s = std::get_if<std::string>(&it->second)) name = *s;
  handoffCenterLog("received «" + name + "» — keys [" + handoffCenterKeyList(activity.userInfo) + "]" +
                       (activity.supportsContinuationStreams ? " — continuation stream available" : ""),
                   tlog_level::base);
  receive(activity, device, [this](VXMHandoffPayload payload) { open(payload); });
  return true;
}

void VXMHandoffCenter::logHandoffFailure(const std::string& activityType, const std::string& description) {
  handoffCenterLog("could not continue " + activityType + " — " + description, tlog_level::warning);
}

// Turns a synced document's link into the URL of its local copy. None means that it is no link,
// the document is not known here, or its copy cannot be read, and the caller then keeps the link
// as it is.
std::optional<std::string> VXMHandoffCenter::fileForLink(const std::string& url) const {
  const auto id = handoffCenterLinkID(url);
  if (!id) return std::nullopt;
  for (const auto& d : VXMQuendrixSync::shared().documents())
    if (d.id == *id && d.localURL && VXMHandoffRules::isReachableHere(d.localURL->string()))
      return VXMHandoffRules::fileURL(*d.localURL);
  return std::nullopt;
}

namespace {

// A synced document's link is reachable while the synchroniser knows it
// (its local copy, or the download); a file URL by the file rule.
bool handoffCenterReachable(std::string_view url) {
  const std::string u(url);
  if (const auto id = handoffCenterLinkID(u)) {
    // Being listed is enough, even without a local copy, because opening the link can fetch the
    // document.
    for (const auto& d : VXMQuendrixSync::shared().documents())
      if (d.id == *id) return true;
    return false;
  }
  return VXMHandoffRules::isReachableHere(url);
}

}  // namespace

// Completes the payload and passes it on: at once when no live bytes are needed, or later from the
// event loop after the stream was read. Callers must therefore not count on completion having run
// when this returns.
void VXMHandoffCenter::receive(const VXMHandoffActivity& activity, const std::string& device,
                               std::function<void(VXMHandoffPayload)> completion) {
  VXMHandoffPayload payload = VXMHandoffPayload::read(activity);
  if (payload.url) {
    if (auto local = fileForLink(*payload.url)) payload.url = *local;
  }
  if (!cloud() || !VXMHandoffReceiving::wantsStream(payload, activity.supportsContinuationStreams, handoffCenterReachable))
    return completion(std::move(payload));
  // The request and the read run on a thread of their own (each call ends
  // after the answer time-out); the window goes on meanwhile.
  QPointer<VXMHandoffCenter> self(this);
  std::thread([self, c = cloud_, device, payload, completion]() mutable {
    std::optional<std::string> data;
    std::string error;
    if (const auto stream = c->requestStream(device, &error)) {
      auto source = c->source(*stream);
      data = vsync::VXMHandoffStream::read(*source);
    } else {
      handoffCenterLog("continuation streams unavailable — " + error, tlog_level::warning);
    }
    QMetaObject::invokeMethod(qApp, [self, payload = std::move(payload), data = std::move(data), completion]() mutable {
      if (!self) return;
      // Without streamed bytes the payload goes on as it was, so a file reachable here can still
      // be opened.
      if (data) payload.pdf = std::move(*data);
      completion(std::move(payload));
    });
  }).detach();
}

// Decides what the payload opens, in this order: a document already open, then a file or link,
// then the received bytes as a new document. What fails to give any of these ends in the alert at
// the bottom.
void VXMHandoffCenter::open(const VXMHandoffPayload& payload) {
  const std::string& name = payload.name;
  std::vector<VXMHandoffReceiving::OpenDocument> open;
  // Runs parallel to the list above, so that a match's index finds its document. Closed documents
  // are skipped for both, which keeps the two in step.
  std::vector<std::shared_ptr<Document>> docs;
  for (const auto& d : VXMNewDocumentController::shared().documents()) {
    if (!d || d->isClosed()) continue;
    VXMHandoffReceiving::OpenDocument o;
    o.isPdf = d->is_pdf_document();
    if (const auto url = d->fileURL(); url && !url->empty()) o.fileURL = VXMHandoffRules::fileURL(*url);
    o.displayName = d->displayName();
    std::weak_ptr<Document> weak = d;
    o.handoffPDFData = [weak]() -> std::optional<std::string> {
      auto doc = weak.lock();
      return doc && doc->doc_gui ? doc->doc_gui->handoffPDFData() : std::nullopt;
    };
    o.hasPdfModel = d->doc_gui && d->doc_gui->pdf_model != nullptr;
    o.assemble = [weak](std::string* error) -> std::optional<std::string> {
      auto doc = weak.lock();
      auto bytes = doc && doc->doc_gui ? doc->doc_gui->handoffPDFData() : std::nullopt;
      if (!bytes && error) *error = "the document's bytes could not be put together";
      return bytes;
    };
    open.push_back(std::move(o));
    docs.push_back(d);
  }
  if (const auto match = VXMHandoffReceiving::findOpenDocument(payload, open, handoffCenterReachable)) {
    std::shared_ptr<Document> d = docs[match->index];
    // Pages count from zero inside and from one for people: page 2 is logged as "page 3".
    handoffCenterLog("«" + name + "» is already open here (" + match->reason + ") — bringing it to the front" +
                         (payload.page ? " at page " + std::to_string(*payload.page + 1) : std::string()),
                     tlog_level::base);
    d->showWindows();
    if (payload.page && d->doc_gui) d->doc_gui->jumpToHandoffPage(*payload.page, true, 0);
    return;
  }
  const vsync::VXMHandoffTarget target = VXMHandoffReceiving::chooseTarget(payload, handoffCenterReachable);
  switch (target.kind) {
    case vsync::VXMHandoffTarget::Kind::file: {
      // Links are handled before the folder test, which applies to file paths.
      if (handoffCenterIsLink(target.url)) {
        handoffCenterLog("opening «" + name + "» from the cloud link " + target.url, tlog_level::base);
        VXMQuendrixSync::handleCloudDocumentLink(target.url);
        return;
      }
      const std::string path = VXMHandoffRules::filePath(target.url).value_or(std::string());
      if (!VXMHandoffRules::isInsideFolders(target.url, userFolders()())) {
        handoffCenterLog("«" + name + "» names the file " + path + ", outside this user's folders — not opened",
                         tlog_level::warning);
        if (alertRunner())
          alertRunner()("Document Not Available",
                        (name.empty() ? std::string("The document") : "“" + name + "”") +
                            " was not opened: the other computer named a file outside your folders.");
        return;
      }
      handoffCenterLog("opening «" + name + "» from the file " + path, tlog_level::base);
      const auto page = payload.page;
      // The callback gets path and page by value, because it may run after this function and its
      // payload are gone.
      VXMNewDocumentController::shared().openDocumentWithContentsOfURL(
          path, true, [path, page](std::shared_ptr<Document> doc, bool wasOpen, std::exception_ptr error) {
            if (error) {
              handoffCenterLog("could not open " + std::filesystem::path(path).filename().string() + " — " +
                                   tolvendi::describe(error),
                               tlog_level::warning);
              if (auto& present = VXMNewDocumentController::errorPresenter()) present(tolvendi::describe(error));
              return;
            }
            if (page && doc && doc->doc_gui) doc->doc_gui->jumpToHandoffPage(*page, wasOpen, 0);
          });
      return;
    }
    case vsync::VXMHandoffTarget::Kind::content: {
      handoffCenterLog("opening «" + name + "» from the live content (" + std::to_string(target.bytes.size()) +
                           " bytes, " + (payload.dirty ? "sender had unsaved edits" : "no file reachable here") +
                           ") as a new document",
                       tlog_level::base);
      std::shared_ptr<Document> doc = vxm::pdfui::vxmMakeUntitledPDFDocument(target.bytes, VXMHandoffRules::untitledTitle(name));
      // Leaving the switch here, instead of returning, leads to the same alert as having nothing
      // to open.
      if (!doc) break;
      if (payload.page && doc->doc_gui) doc->doc_gui->jumpToHandoffPage(*payload.page, false, 0);
      return;
    }
    case vsync::VXMHandoffTarget::Kind::nothing:
      handoffCenterLog("«" + name + "» — nothing to continue (no reachable file" +
                           (payload.url ? " — " + VXMHandoffRules::filePath(*payload.url).value_or(*payload.url) +
                                              " not reachable here"
                                        : std::string()) +
                           ", no content)",
                       tlog_level::warning);
      break;
  }
  if (alertRunner()) alertRunner()("Document Not Available", VXMHandoffReceiving::notAvailableText(name));
}

// ---- launch ----------------------------------------------------------------------------

namespace {

// Adds the submenu to the File menu, found by its title without the shortcut mark. The object name
// shows whether it is already there, so calling this again adds no second one. Without a main menu
// nothing happens.
void handoffCenterAddMenu() {
  QWidget* root = VXMDocManager::mainMenuProvider() ? VXMDocManager::mainMenuProvider()() : nullptr;
  if (!root) return;
  for (QAction* top : root->actions()) {
    QMenu* file = top->menu();
    if (!file || QString(file->title()).remove('&') != QLatin1String("File")) continue;
    for (QAction* a : file->actions())
      if (a->menu() && a->menu()->objectName() == QLatin1String("Continue from Another Computer")) return;
    auto* sub = new QMenu(QObject::tr("Continue from Another Computer"), file);
    sub->setObjectName("Continue from Another Computer");
    sub->setProperty("vxm_autoenables", false);
    // The items are made each time the submenu is about to open; the disabled entry added below is
    // only a placeholder, which the first filling clears.
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub] { VXMHandoffCenter::shared().rebuildContinueMenu(sub); });
    sub->addAction(QObject::tr("Nothing to continue"))->setEnabled(false);
    QAction* before = nullptr;
    const QList<QAction*> items = file->actions();
    // Looks for the item after the recent files menu: if that menu is at index 2 of 6, the new one
    // goes before index 3. When it is last, or not found, before stays null and Qt appends the
    // submenu at the end.
    for (int i = 0; i < items.size(); ++i)
      if (items[i]->menu() && VXMRecentFilesMenu::owns(items[i]->menu())) before = i + 1 < items.size() ? items[i + 1] : nullptr;
    file->insertMenu(before, sub);
    return;
  }
}

}  // namespace

// Connects the center to the application: the settings section, the hooks for opened, changed and
// closed documents, and the focus changes that decide which document is offered.
void vxmInstallHandoff() {
  vxmSyncSettingsSectionMaker() = [](QWidget* parent) { return new VXMQuendrixSyncSettingsSection(parent); };
  VXMDocumentHandoffHooks& hooks = VXMDocumentHandoffHooks::shared();
  hooks.windowsMade = [](Document& d) { VXMHandoffCenter::shared().startHandoff(d); };
  hooks.changed = [](Document& d) { VXMHandoffCenter::shared().noteChanged(d); };
  hooks.closed = [](Document& d) { VXMHandoffCenter::shared().stopHandoff(d); };
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &VXMHandoffCenter::shared(), [](QWindow* window) {
    // No focused window means that the user went to another application. The offer stays, since
    // that is just when another computer may pick it up; a focused window that belongs to no
    // document changes nothing either.
    if (!window) return;
    for (const auto& d : VXMNewDocumentController::shared().documents()) {
      VXMDocWindowController* w = d ? d->windowController() : nullptr;
      if (w && w->windowHandle() == window) return VXMHandoffCenter::shared().makeCurrent(d.get());
    }
  });
  // The menus are built at launch after this: the item joins them at the first turn.
  QTimer::singleShot(0, [] { handoffCenterAddMenu(); });
}

void vxmAddHandoffMenu() { handoffCenterAddMenu(); }

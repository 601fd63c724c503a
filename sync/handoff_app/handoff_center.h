// Handoff in the application: each open PDF document has its VXMHandoff; the
// document of the key window is this computer's current activity in the
// cloud (written when it becomes current, saved one second after a change,
// deleted when it resigns); File ▸ "Continue from Another Computer" lists the
// other computers' activities and continues one; requests for this
// computer's live bytes are answered as they arrive. Main thread, except the
// cloud calls, which run on a queue of their own.
//
// Publishing: the user info holds the name, the edited flag, the page, the
// path or, for a synced document, its "quirnelapp://quendrix-doc?id=" link,
// and the inline copy of a small unedited file. Continuing: the menu reads
// the other devices' rows when it opens ("«title» — «device»", newest first;
// "Nothing to continue"; "Not available: no cloud is set up." without an
// account). A choice reads the payload; when the file is not here, or the
// sender had unsaved edits and there is no inline copy, a stream row asks the
// publisher, whose listener answers with its live bytes in chunks of 1 MiB and
// an end mark; the reader deletes the stream. Then an open copy comes to the
// front, the file opens, or the bytes open as a new untitled document, at the
// sender's page. Handoff's row changes notify the account's channel with
// "handoff", which the sync engine's push listener ignores.
//
// A publish or resign that fails (a stopped server, a stalled link) is
// tried again, with what is current then, after the synchroniser's wait (1
// minute doubling to 1 hour, on the main queue's clock); a newer write takes
// the place of one waiting, and closing the document resigns instead; the
// log says why each failed and when it is tried again.
//
// No cloud call runs on the main thread, nor any read of the key store: the
// account's password is read and the cloud made on the center's queue (the
// menu says "connecting…" meanwhile, or the key store's words when it gave
// no password, and asks it again when opened again; what wanted the cloud
// meanwhile runs once it is made); publishing, resigning, reading the
// offers, asking for a stream and taking requests run on the center's queue
// (or a reader's thread) and come back on the main queue, so a server that
// stops answering costs the window nothing (each call ends after the cloud
// client's answer time-out). The offers are read again whenever the
// account's Handoff rows change and when the menu opens; the menu shows the
// offers last read while a fresh read runs, then the fresh ones, or the
// problem that stopped it.
// Another computer's activity whose names or sizes lie is refused whole, and
// a file it names outside this user's folders is never opened.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "sync/handoff/handoff_cloud.h"
#include "sync/handoff/handoff_rules.h"

class Document;
class QMenu;

class VXMHandoffCenter : public QObject {
  Q_OBJECT

 public:
  static VXMHandoffCenter& shared();
  // Makes the cloud on the center's queue: the account's password read from
  // the key store (which may keep it waiting for a prompt or a keyring that
  // does not answer, each call within the key store's own bound) and the
  // connection; none, with why, when it cannot.
  using CloudConnect = std::function<std::unique_ptr<vsync::VXMHandoffCloud>(std::string* why)>;
  // The cloud of the account the application is pointed at, made once it is
  // first needed: the maker reads the account on the main thread and answers
  // how to connect to it; none without a configured account (nothing
  // connects then).
  static std::function<CloudConnect()>& cloudMaker();
  // Runs the "Document Not Available" alert (tests answer it).
  static std::function<void(const std::string& message, const std::string& informative)>& alertRunner();
  // The folders a file another computer names may be opened from: the home
  // folder and the synced folder (tests give their own).
  static std::function<std::vector<std::filesystem::path>()>& userFolders();

  // The document's life.
  void startHandoff(Document& document);
  void noteChanged(Document& document);
  void stopHandoff(Document& document);
  // The key window's document becomes the current activity (none: resign).
  void makeCurrent(Document* document);
  Document* current() const { return current_; }
  // The state of the document as published now.
  static vsync::VXMHandoffPublish publishState(Document& document);

  // File ▸ Continue from Another Computer.
  void rebuildContinueMenu(QMenu* menu);
  // The application delegate's two calls.
  bool continueHandoff(const vsync::VXMHandoffActivity& activity, const std::string& device);
  static void logHandoffFailure(const std::string& activityType, const std::string& description);
  // Reads the payload, fetches the live bytes when needed, then opens it.
  void receive(const vsync::VXMHandoffActivity& activity, const std::string& device,
               std::function<void(vsync::VXMHandoffPayload)> completion);
  void open(const vsync::VXMHandoffPayload& payload);

  // This computer's id among the account's devices (kept in the data folder).
  static std::string deviceID();
  // The cloud once made; none while it is being made on the queue (its
  // first use starts that) and without an account. The calls that found
  // none while it was being made run once it is there.
  vsync::VXMHandoffCloud* cloud();
  // Waits until the cloud queue ran what was given to it, a cloud made
  // there then taken in (tests).
  void waitForCloud();
  // Forgets the cloud; the next use makes it again (a changed account,
  // tests). Waits for nothing: calls in flight end on their own.
  void resetCloud();

 private:
  VXMHandoffCenter();
  void publishCurrent();
  // Writes the activity (none: resigns) on the queue; a failure schedules
  // the retry.
  void sendActivity(std::optional<vsync::VXMHandoffActivity> activity);
  void activityWritten(const std::weak_ptr<vsync::VXMHandoffCloud>& c, std::uint64_t serial, bool resigned,
                       const std::optional<std::string>& error);
  void cancelRetry();
  // Whether c is the center's cloud (compared without taking a share).
  bool isCloud(const std::weak_ptr<vsync::VXMHandoffCloud>& c) const;
  void serveRequests();
  std::optional<std::string> fileForLink(const std::string& url) const;
  void fillContinueMenu(QMenu* menu);
  // Reads the offers on the queue; asked while a read runs, once more after it.
  void readOffers();
  // The cloud being made on the queue (one per attempt) and, once made, what
  // waits to be taken in on the main thread.
  struct Making {
    std::mutex mu;
    bool done = false;
    std::unique_ptr<vsync::VXMHandoffCloud> made;
    std::string why;
  };
  // Takes in what the queue made for the current attempt (nothing when a
  // reset replaced it or it is not made yet) and runs what waited for it.
  void adoptCloud();

  // Shared with the calls in flight, so that a reset never frees it under them.
  std::shared_ptr<vsync::VXMHandoffCloud> cloud_;
  // The offers last read (or why they could not be) and the menu showing them.
  std::vector<vsync::VXMHandoffCloud::Offer> offers_;
  std::string offersError_;
  bool readingOffers_ = false;
  bool offersAgain_ = false;
  // A read of the requests waits on the queue (wake-ups meanwhile join it).
  std::shared_ptr<std::atomic<bool>> servingQueued_ = std::make_shared<std::atomic<bool>>(false);
  QPointer<QMenu> continueMenu_;
  bool cloudTried_ = false;
  std::shared_ptr<Making> making_;
  // Why the last attempt made no cloud (the key store's or the server's words).
  std::string cloudProblem_;
  Document* current_ = nullptr;
  QTimer saveTimer_;
  QTimer pageTimer_;
  std::int64_t publishedPage_ = -1;
  // The last write sent, its failures in a row and its retry.
  std::uint64_t writeSerial_ = 0;
  int writeFailures_ = 0;
  std::shared_ptr<platform::DelayedPost> writeRetry_;
  std::unique_ptr<platform::SerialQueue> queue_;
};

// Fills the document's Handoff hooks, the File menu's item and the focus
// watch at launch.
void vxmInstallHandoff();
// Adds File ▸ "Continue from Another Computer" when it is not there yet.
void vxmAddHandoffMenu();

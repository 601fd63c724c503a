// Saves reported to the synchroniser, page-1 thumbnails and their backfill,
// opening by id and by link, reloads of open windows, Move to Cloud's cases
// and Remove from Cloud's failure, without a cloud (the engine never starts).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include <sys/stat.h>

#include <QProcess>
#include <atomic>
#include <future>
#include <thread>

#include "models/pdf/pdf_model.h"
#include "app/controller/save_cancellation.h"
#include "sync/app/quendrix_sync.h"
#include "sync/documents/file_ops.h"
#include "tests/app/document/document_window_util.h"
#include "tests/platform/platform_test_util.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

namespace fs = std::filesystem;
using syncapp::LogMark;
using syncapp::pumpUntil;
using syncapp::Rig;
using Row = vsync::QuendrixDocumentStore::DocumentRow;

// Tests build one of these before their Rig. The function-local static makes the installation run
// once per process, however many tests ask for it, while the menu call is repeated each time.
struct DocumentsInstall {
  DocumentsInstall() {
    docwin::menu();
    static bool once = [] {
      vxmInstallQuendrixSync();
      return true;
    }();
    (void)once;
  }
};

// The callback writes to the local through a reference, so the loop is settled before the function
// returns. The callback's error is dropped: a failed open shows up as a null document, which is
// why callers check the result before they use it.
std::shared_ptr<Document> documentsOpen(const fs::path& file) {
  std::shared_ptr<Document> doc;
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      file.string(), true, [&](std::shared_ptr<Document> d, bool, std::exception_ptr) { doc = std::move(d); });
  docwin::settle();
  return doc;
}

// Makes a document that has data and a title but no file. The title matters to the Move to Cloud
// tests, since the name in the folder is derived from it.
std::shared_ptr<Document> documentsUntitled(const std::string& bytes, const std::string& title) {
  std::shared_ptr<Document> doc = Document::create();
  doc->setPdfData(bytes, title);
  VXMNewDocumentController::shared().addDocument(doc);
  doc->makeWindowControllers();
  doc->showWindows();
  docwin::settle();
  return doc;
}

// Closes the document at the end of the test, also when an assertion returns early. Declared after
// the Rig, it is destroyed before it, so the window closes while the synchroniser still exists. A
// reload may have closed the document already, hence the check.
struct Closing {
  std::shared_ptr<Document> doc;
  ~Closing() {
    if (doc && !doc->isClosed()) doc->close();
    docwin::settle();
  }
};

std::shared_ptr<VXMPdfModel> documentsModel(const std::string& bytes) {
  VXMPdfModelError error;
  return VXMPdfModel::initWithData(bytes, &error);
}

// ---- saves ------------------------------------------------------------------------------------

TEST(SyncAppSaves, WithoutARunningSyncASaveIsSkipped) {
  // The second argument leaves the fresh shared instance unstarted. The file is never written
  // either: the skip is decided before anything needs to read it, and the null model does no harm.
  Rig rig(std::nullopt, false);
  LogMark log;
  VXMQuendrixSync::noteSaved(rig.folder() / "a.pdf", nullptr, "Save");
  EXPECT_TRUE(log.has("QuendrixSync: save «a.pdf» (Save) — skipped: the sync is not running"));
}

// Five saves take the five ways out of the same decision: the wrong type, outside the folder, in
// the folder but not enrolled, enrolled with new bytes, and enrolled with the bytes the cloud
// already has. The upper-case extension of Report.PDF must still count as a PDF.
TEST(SyncAppSaves, TheLineEachSaveLogs) {
  Rig rig;
  auto& sync = *rig.sync().sync();
  const std::string pdf = docwin::one_page_pdf();
  const fs::path report = rig.folder() / "Report.PDF";
  const fs::path drawing = rig.folder() / "art.svg";
  const fs::path outside = rig.root.path / "Elsewhere" / "out.pdf";
  syncapp::writeFile(report, pdf);
  syncapp::writeFile(drawing, docwin::kDrawing);
  syncapp::writeFile(outside, pdf);
  const fs::path enrolled = rig.folder() / "Enrolled.pdf";
  syncapp::writeFile(enrolled, pdf);
  const vsync::UUID id = sync.enrol(enrolled);
  const std::string id8 = id.uuidString().substr(0, 8);
  const fs::path same = rig.folder() / "Same.pdf";
  syncapp::writeFile(same, docwin::pages_pdf(1, 300, 300, 0xFF00FF00u));
  const vsync::UUID sameID = sync.enrol(same);
  // The backfill gives it a thumbnail first (which marks its metadata for sending).
  ASSERT_TRUE(pumpUntil([&] { return sync.document(sameID)->thumbnailURL.has_value(); }, 20));
  // The thumbnail's own change to the row has to be finished before the row is rewritten below.
  // Otherwise it could set the pending mask again after the test has cleared it.
  rig.sync().sync()->waitUntilIdle();
  // As though everything had gone up already.
  rig.onWork([&] {
    Row r = *sync.store().row(sameID);
    r.pendingMask = 0;
    // With both hashes equal to the file's real hash, a save that leaves the bytes alone finds
    // nothing to send. This is the state the last case of the table depends on.
    r.contentHash = r.syncedHash = vsync::QuendrixFileHash::sha256Hex(same);
    sync.store().upsert(r);
  });
  // Enrolled.pdf gets other bytes after its enrolment, so its save is a real change and must be
  // reported as queued.
  syncapp::writeFile(enrolled, docwin::pages_pdf(1, 200, 200, 0xFFFF0000u));

  const struct {
    fs::path file;
    const char* op;
    std::string line;
  } cases[] = {
      {drawing, "Save", "save «art.svg» (Save) — skipped: not a PDF"},
      {outside, "Export a Copy",
       "save «out.pdf» (Export a Copy) — skipped: outside the synced folder (" + outside.parent_path().string() +
           "); File ▸ Move to Cloud… puts it in the sync"},
      {report, "Save",
       "save «Report.PDF» (Save) — not enrolled (new in the folder): not sent — Send All Documents is off; File ▸ "
       "Move to Cloud… enrolls it"},
      {enrolled, "Save As",
       "save «Enrolled.pdf» (Save As) — enrolled " + id8 +
           ": queued for upload (the cloud server is not reachable yet — it goes up when it is)"},
      {same, "MCP save",
       "save «Same.pdf» (MCP save) — enrolled " + sameID.uuidString().substr(0, 8) +
           ": same bytes as the cloud, nothing to send"},
  };
  // A new mark for each case keeps a line logged by an earlier case from satisfying a later one.
  // The wait is needed because the line may be logged only after noteSaved has returned.
  for (const auto& c : cases) {
    LogMark log;
    // The model is built from what is on disk at this moment, so for Enrolled.pdf it holds the new
    // page and not the one that was enrolled.
    VXMQuendrixSync::noteSaved(c.file, documentsModel(syncapp::readFile(c.file)), c.op);
    EXPECT_TRUE(pumpUntil([&] { return log.has("QuendrixSync: " + c.line); }, 10)) << c.line << "\n" << log.dump();
  }
  // The drawing never reached the synchroniser.
  EXPECT_FALSE(sync.documentID(drawing));
  // A save of a synced PDF with its model makes the thumbnail again, also with the same bytes.
  EXPECT_TRUE(pumpUntil([&] { return sync.document(sameID)->hasPendingUpload; }, 20));
  EXPECT_TRUE(pumpUntil([&] { return sync.document(id) && sync.document(id)->thumbnailURL; }, 20));
}

// A version from elsewhere cannot be installed while the application writes
// the same file: the save holds the file's coordination until it is written.
TEST(SyncAppSaves, ASaveOfASyncedFileHoldsItWhileItWrites) {
  DocumentsInstall install;
  Rig rig;
  const fs::path file = rig.folder() / "Held.pdf";
  const std::string original = docwin::pages_pdf(1, 300, 300, 0xFF0000FFu);
  syncapp::writeFile(file, original);
  Closing open{documentsOpen(file)};
  ASSERT_TRUE(open.doc);
  std::atomic<bool> held{false}, released{false};
  std::thread installer([&] {
    // The hold lasts until the end of the thread's body. The flag released is set just before
    // that, so a save that truly waited for the hold must see it as true when it completes, about
    // 400 ms later.
    vsync::QuendrixFileOps::Hold hold(file);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    released = true;
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool done = false, finishedAfterRelease = false;
  // The save starts while the other thread is known to have the file. The completion copies the
  // flag at once, because by the time the test looks at it the flag would be true in any case.
  open.doc->saveToURL(file.string(), "com.adobe.pdf", VXMSaveOperation::save, [&](std::exception_ptr e) {
    EXPECT_FALSE(e) << ctltest::describe(e);
    finishedAfterRelease = released.load();
    done = true;
  });
  // The thread is joined before the next assertion: a failed ASSERT returns from the test, and
  // destroying a std::thread that is still joinable ends the whole program.
  installer.join();
  ASSERT_TRUE(pumpUntil([&] {
    VXMDocManager::waitForSaves();
    return done;
  }, 20));
  EXPECT_TRUE(finishedAfterRelease);
  // A file outside the folder is not held.
  std::shared_ptr<void> none = VXMDocumentSyncHooks::shared().holdForSave((rig.root.path / "x.pdf").string());
  // A null hold means that the save needs no coordination. The hold asked for on the next line is
  // a temporary, so it is given back at the end of that statement.
  EXPECT_FALSE(none);
  EXPECT_TRUE(VXMDocumentSyncHooks::shared().holdForSave(file.string()));
}

// ---- thumbnails ---------------------------------------------------------------------------------

// The thumbnails made here end, and their folder goes, as when the application quits.
struct ThumbnailsQuitAtExit : ::testing::Environment {
  // GoogleTest runs this once, after the last test. The wait for thumbnails still being made is
  // bounded to five seconds.
  void TearDown() override { VXMQuendrixSync::finishThumbnailsForQuit(std::chrono::seconds(5)); }
};
// Initialising a namespace-scope variable registers the environment before the tests run.
// GoogleTest takes ownership of the object, so nothing here deletes it; the pointer exists for its
// initialiser.
const auto* const thumbnailsQuitAtExit = ::testing::AddGlobalTestEnvironment(new ThumbnailsQuitAtExit);

// Covers the three ways a thumbnail can end: set on the document, not rendered, and rendered but
// refused by the synchroniser. After each of them the temporary folder must be empty again, so
// neither success nor failure leaves a picture behind.
TEST(SyncAppThumbnails, ThePictureOfPageOneAndItsFailures) {
  Rig rig;
  auto sync = rig.sync().sync();
  const std::string pdf = docwin::pages_pdf(3, 600, 300, 0xFF204080u);
  const fs::path file = rig.folder() / "Wide.pdf";
  syncapp::writeFile(file, pdf);
  const vsync::UUID id = sync->enrol(file);
  const std::optional<fs::path> temp = VXMQuendrixSync::thumbnailTemporaryFolder();
  ASSERT_TRUE(temp);
  struct stat st {};
  ASSERT_EQ(::stat(temp->c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. 0700 means that the pictures of a
  // user's documents can be reached by that user alone, although the folder is a temporary one.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto tempEmpty = [&] { return fs::is_empty(*temp); };

  // The model wins: the file named beside it does not exist.
  VXMQuendrixSync::makeThumbnail({documentsModel(pdf), rig.root.path / "missing.pdf"}, "Wide.pdf", id, sync);
  ASSERT_TRUE(sync->document(id)->thumbnailURL);
  const QImage picture(QString::fromStdString(sync->document(id)->thumbnailURL->string()));
  // The page is 600 by 300 and the picture 320 wide, so its height is 300 × 320 / 600 = 160: the
  // proportions are kept.
  EXPECT_EQ(picture.width(), 320);
  EXPECT_EQ(picture.height(), 160);
  EXPECT_TRUE(tempEmpty());

  LogMark log;
  const fs::path junk = rig.folder() / "Junk.pdf";
  syncapp::writeFile(junk, "%PDF-1.4 nothing here");
  // Without a model the file is the source. It has a PDF header and nothing to render, and the
  // outcome is a log line, not an exception. With neither a model nor a file, the next call ends
  // in the same way.
  VXMQuendrixSync::makeThumbnail({nullptr, junk}, "Junk.pdf", id, sync);
  EXPECT_TRUE(log.has("quendrix sync: no thumbnail for Junk.pdf (page 1 did not render)"));
  VXMQuendrixSync::makeThumbnail({nullptr, std::nullopt}, "None.pdf", id, sync);
  EXPECT_TRUE(log.has("quendrix sync: no thumbnail for None.pdf (page 1 did not render)"));
  EXPECT_TRUE(tempEmpty());

  // A document the synchroniser does not know.
  VXMQuendrixSync::makeThumbnail({nullptr, file}, "Wide.pdf", vsync::UUID::random(), sync);
  EXPECT_TRUE(log.has("quendrix sync: thumbnail of Wide.pdf not set — "));
  EXPECT_TRUE(tempEmpty());
}

// Quitting removes the thumbnails' temporary folder once no thumbnail is
// being made (in a child process: quitting stops this program's thumbnails).
TEST(SyncAppThumbnails, QuittingRemovesTheTemporaryFolder) {
  // In this style GoogleTest starts the test program again and runs this test from its beginning
  // in the child, so the child has no threads left over from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  // The child reports through its exit code: 2 when there was no folder to begin with, 3 when the
  // folder outlived the quit, and 0 when it is gone. The expectation accepts 0 alone, so a missing
  // folder cannot pass for a removed one.
  EXPECT_EXIT(
      {
        const std::optional<fs::path> temp = VXMQuendrixSync::thumbnailTemporaryFolder();
        if (!temp || !fs::is_directory(*temp)) std::exit(2);
        syncapp::writeFile(*temp / "left.png", "x");  // with what it holds
        VXMQuendrixSync::finishThumbnailsForQuit(std::chrono::seconds(5));
        std::exit(fs::exists(*temp) ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SyncAppThumbnails, TheBackfillTriesEachQualifyingDocumentOncePerRun) {
  Rig rig;
  auto& sync = *rig.sync().sync();
  // One row of the store and whether the backfill should try it. Each element gets its own random
  // id from the member's initialiser, and the checks below find the row again by that id.
  struct Case {
    const char* name;
    std::int64_t size;
    std::string device;
    vsync::QuendrixDocumentStore::BytesState bytes;
    bool tried;
    vsync::UUID id = vsync::UUID::random();
  };
  using B = vsync::QuendrixDocumentStore::BytesState;
  // The size limit is inclusive: 104857600 bytes (100 × 1024 × 1024) is tried and one byte more is
  // not. A row without a device id is tried just as one of this computer's own is; a row from
  // another device is left alone.
  std::vector<Case> cases = {
      {"exact.pdf", 104857600, "", B::local, true},
      {"over.pdf", 104857601, "", B::local, false},
      {"mine.pdf", 10, sync.deviceID(), B::local, true},
      {"theirs.pdf", 10, "other-device", B::local, false},
      {"cloud.pdf", 10, "", B::cloudOnly, false},
  };
  // The folder is watched, so a scan may run at any time: each row agrees
  // with its file (its size, a sparse file, and its time), so that no scan
  // changes a row, and a cloud-only document has no file.
  LogMark log;
  // The text at the start makes the rendering fail, which leaves a log line that can be counted.
  // Growing the file with resize_file adds a hole, so a file of 100 MB costs hardly any disk
  // space.
  auto fileOfSize = [&](Row& r, const std::string& name, std::int64_t size) {
    const fs::path file = rig.folder() / name;
    syncapp::writeFile(file, "not a pdf");
    fs::resize_file(file, std::uintmax_t(size));
    struct stat st {};
    // The time is read after the resize, because resizing changes it. An ASSERT inside a lambda
    // returns from the lambda only, and it needs one that returns void, so the row is passed in by
    // reference.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    r.fileModifiedAt = cloud::Date{double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9};
  };
  rig.onWork([&] {
    for (const Case& c : cases) {
      Row r;
      if (c.bytes == B::local) fileOfSize(r, c.name, c.size);
      r.docID = c.id;
      r.relativePath = c.name;
      r.name = c.name;
      r.contentType = "com.adobe.pdf";
      r.byteSize = c.size;
      r.remoteDeviceID = c.device;
      r.bytesState = c.bytes;
      r.enrolled = true;
      sync.store().upsert(r);
    }
  });
  // A row taken out of the sync is listed by the synchroniser, not published.
  const vsync::UUID out = vsync::UUID::random();
  rig.onWork([&] {
    Row r;
    r.docID = out;
    r.relativePath = r.name = "out.pdf";
    r.enrolled = false;
    r.byteSize = 10;
    fileOfSize(r, r.name, r.byteSize);
    sync.store().upsert(r);
  });
  // The second refresh follows while the attempts of the first may still be running. It must not
  // start them again, which the count of exactly one log line for exact.pdf confirms further down.
  rig.sync().refresh();
  rig.sync().refresh();
  EXPECT_TRUE(sync.document(out));
  // All five cases are published, also those the backfill passes over: being listed and being
  // tried for a thumbnail are separate decisions. The sixth row, which is not enrolled, is known
  // to the synchroniser and absent here.
  EXPECT_EQ(rig.sync().documents().size(), cases.size());
  for (const vsync::QuendrixDocument& d : rig.sync().documents()) EXPECT_NE(d.id, out);
  for (const Case& c : cases) EXPECT_EQ(rig.sync().thumbnailsTried().count(c.id) == 1, c.tried) << c.name;
  EXPECT_TRUE(syncapp::pumpUntil([&] { return log.count("no thumbnail for exact.pdf") == 1; }, 30));
  EXPECT_EQ(log.count("no thumbnail for over.pdf"), 0);
  rig.sync().refresh();
  // The third refresh gets some turns of the queue in which a repeated attempt could log its line.
  // Without them the count would be taken too early to prove anything.
  syncapp::pumpFor(0.3);
  EXPECT_EQ(log.count("no thumbnail for exact.pdf"), 1);
}

// ---- opening -------------------------------------------------------------------------------------

TEST(SyncAppOpening, ALocalDocumentOpensAtOnceAndAnUnknownOneSaysSo) {
  DocumentsInstall install;
  Rig rig;
  const fs::path file = rig.folder() / "Local.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = rig.sync().sync()->enrol(file);
  int completions = 0;
  // A document whose bytes are here completes inside the call: the count is 1 with no turn of the
  // queue in between, and the id is not left in the set of openings.
  rig.sync().openCloudDocument(id, true, [&] { ++completions; });
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(rig.sync().opening().empty());
  docwin::settle();
  Closing open{VXMQuendrixSync::openDocument(file)};
  ASSERT_TRUE(open.doc);

  LogMark log;
  const vsync::UUID unknown = vsync::UUID::random();
  rig.sync().openCloudDocument(unknown, false, [&] { ++completions; });
  // An unknown id takes the slower road. It stays in the set of openings until the answer has come
  // back, and the set is cleared by the time the completion has run.
  EXPECT_TRUE(rig.sync().opening().count(unknown));
  ASSERT_TRUE(pumpUntil([&] { return completions == 2; }, 20));
  EXPECT_FALSE(rig.sync().opening().count(unknown));
  EXPECT_EQ(rig.sync().generalError().value_or(""),
            "That document is not in this computer's Cloud list. Make sure both computers use the same cloud account.");
  // The single showing belongs to the unknown document, so the local one opened without bringing
  // up the cloud window.
  EXPECT_EQ(rig.windowShown, 1);
  EXPECT_TRUE(log.has("quendrix sync: document " + unknown.uuidString() + " is not known on this Mac"));
}

// A document asked for while the start waits for its opening (the password
// still being read) opens once the start has ended, not the cloud window.
TEST(SyncAppOpening, ADocumentAskedForWhileTheStartWaitsOpensOnceItHasStarted) {
  DocumentsInstall install;
  Rig rig;
  const fs::path file = rig.folder() / "Waited.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = rig.sync().sync()->enrol(file);
  // The store must be at rest before a second instance is made over the same folders, or the
  // enrolment might not be there for it to find.
  rig.sync().sync()->waitUntilIdle();

  // The same folders again, not started yet, with a password read held back.
  auto gate = std::make_shared<std::promise<void>>();
  // The future is shared because the lambda that captures it is stored in the environment: a
  // std::function needs a callable that can be copied, and a plain std::future cannot be.
  std::shared_future<void> opened = gate->get_future().share();
  VXMQuendrixSync::Environment env;
  const fs::path base = rig.root.path;
  env.documentsFolder = [base] { return std::optional<fs::path>(base / "Documents"); };
  env.dataFolder = [base] { return std::optional<fs::path>(base / "data"); };
  env.cloud = [](const std::string&) { return vsync::SyncCloud{}; };
  env.password = [opened](vsync::SyncCloud&) { opened.wait(); };
  env.containerIdentifier = "cloud.test.docs";
  env.powerSupplyFolder = base / "power";
  // The rig looks up the shared instance on each call, so from here on rig.sync() means the new
  // one. The rig's counter of shown windows keeps working, which the check for 0 below relies on.
  VXMQuendrixSync::resetShared(std::move(env));
  int completions = 0;
  // Nothing has called for a start yet; asking for the document brings it about. The password read
  // blocks until the gate opens, so the request has to be kept until then, with its completion not
  // yet called.
  rig.sync().openCloudDocument(id, true, [&] { ++completions; });
  EXPECT_TRUE(rig.sync().isStarting());
  EXPECT_EQ(completions, 0);
  gate->set_value();
  ASSERT_TRUE(pumpUntil([&] { return completions == 1; }, 30));
  EXPECT_TRUE(rig.sync().isReady()) << rig.sync().generalError().value_or("");
  EXPECT_EQ(rig.windowShown, 0);
  docwin::settle();
  Closing open{VXMQuendrixSync::openDocument(file)};
  EXPECT_TRUE(open.doc);
}

TEST(SyncAppOpening, AVersionWaitingElsewhereIsFetchedBeforeTheLocalFileOpens) {
  DocumentsInstall install;
  Rig rig;
  auto& sync = *rig.sync().sync();
  const fs::path file = rig.folder() / "Waiting.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = sync.enrol(file);
  rig.onWork([&] {
    Row r = *sync.store().row(id);
    // A remote hash that differs from the local one is enough to make the document count as having
    // a newer version waiting. No transfer is needed to set this up.
    r.remoteHash = "another version";
    sync.store().upsert(r);
  });
  ASSERT_EQ(sync.document(id)->bytesState.kind, vsync::QuendrixDocumentBytesState::Kind::remoteChangeWaiting);
  LogMark log;
  bool completed = false;
  rig.sync().openCloudDocument(id, false, [&] { completed = true; });
  EXPECT_TRUE(rig.sync().opening().count(id));
  EXPECT_FALSE(completed);
  // Without a cloud the fetch fails: its text beside the document, nothing opened.
  ASSERT_TRUE(pumpUntil([&] { return completed; }, 20));
  EXPECT_FALSE(rig.sync().opening().count(id));
  ASSERT_TRUE(rig.sync().errors().count(id));
  EXPECT_TRUE(log.has("quendrix sync: download of " + id.uuidString() + " failed — "));
  // The old local file still exists, yet no window was opened on it: showing it would have passed
  // an outdated version off as the current one. The error goes beside the document, so the cloud
  // window is not shown.
  EXPECT_FALSE(VXMQuendrixSync::openDocument(file));
  EXPECT_EQ(rig.windowShown, 0);
}

TEST(SyncAppOpening, WithoutASynchroniserTheWindowShows) {
  Rig rig(std::nullopt, false);
  // A plain file now occupies the path of the synced folder, so the folder cannot be created there
  // and the start has to fail.
  syncapp::writeFile(rig.folder(), "a file where the folder goes");
  int completions = 0;
  rig.sync().openCloudDocument(vsync::UUID::random(), false, [&] { ++completions; });
  // Started means that a start was asked for, not that it succeeded: it is true here although this
  // start is going to fail.
  EXPECT_TRUE(rig.sync().started());
  // The opening waits for the start, which fails: then the window shows, once.
  ASSERT_TRUE(syncapp::pumpUntil([&] { return completions > 0; }));
  EXPECT_FALSE(rig.sync().isStarting());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(rig.windowShown, 1);
}

// The document is a local value that no store knows. Its own fraction is used until progress is
// reported for its id, and from then on the reported one wins: 0.25 gives way to 0.5 for the
// download, and 0.1 to 0.7 for the upload.
TEST(SyncAppOpening, ProgressQueries) {
  Rig rig;
  VXMQuendrixSync& s = rig.sync();
  vsync::QuendrixDocument d;
  d.id = vsync::UUID::random();
  d.localURL = rig.folder() / "x.pdf";
  EXPECT_FALSE(s.isDownloading(d));
  d.bytesState = vsync::QuendrixDocumentBytesState::downloading(0.25);
  EXPECT_TRUE(s.isDownloading(d));
  EXPECT_EQ(s.downloadFraction(d).value_or(-1), 0.25);
  s.handleChange(vsync::QuendrixDocumentChange::downloadProgress(d.id, 0.5));
  EXPECT_EQ(s.downloadFraction(d).value_or(-1), 0.5);
  d.uploadFraction = 0.1;
  EXPECT_EQ(s.uploadFraction(d).value_or(-1), 0.1);
  s.handleEvent(vsync::QuendrixDocumentEvent::uploadProgress(d.id, 0.7));
  EXPECT_EQ(s.uploadFraction(d).value_or(-1), 0.7);
  // Cancelling forgets the reported fraction at once, although no download is running for this id.
  s.cancelDownload(d.id);
  EXPECT_FALSE(s.downloadFractions().count(d.id));
}

TEST(SyncAppOpening, RetryWithoutARowShowsItsError) {
  Rig rig;
  vsync::QuendrixDocument d;
  d.id = vsync::UUID::random();
  d.name = "ghost.pdf";
  d.localURL = rig.folder() / "ghost.pdf";
  LogMark log;
  rig.sync().retry(d);
  // The error is there as soon as retry returns, with no turn of the queue, and it is kept under
  // the document's id even though the store has no row for it.
  ASSERT_TRUE(rig.sync().errors().count(d.id));
  EXPECT_FALSE(rig.sync().errors().at(d.id).empty());
  EXPECT_TRUE(log.has("quendrix sync: retry of ghost.pdf failed — "));
}

// Try Again on a newer version that waits (one that could not be put in
// place) fetches it again, as it does a document with no copy here; it does
// not send the local file up.
TEST(SyncAppOpening, RetryOfAWaitingVersionFetchesIt) {
  Rig rig;
  vsync::QuendrixDocument d;
  d.id = vsync::UUID::random();
  d.name = "waiting.pdf";
  d.localURL = rig.folder() / "waiting.pdf";
  d.bytesState = vsync::QuendrixDocumentBytesState::remoteChangeWaiting();
  LogMark log;
  rig.sync().retry(d);
  ASSERT_TRUE(syncapp::pumpUntil([&] { return rig.sync().errors().count(d.id) > 0; }, 20));
  // The id has no row, so the fetch fails too, and its error tells which road was taken: this text
  // is the download's answer, while the line that a failed retry of an upload would log is absent.
  EXPECT_EQ(rig.sync().errors().at(d.id), vsync::QuendrixDocumentSyncError::unknownDocument(d.id).description());
  EXPECT_FALSE(log.has("quendrix sync: retry of waiting.pdf failed"));
}

TEST(SyncAppLinks, CloudDocumentLinks) {
  Rig rig;
  const std::string id = vsync::UUID::random().uuidString();
  // A link is taken when its scheme and host match, in capitals too, even if its id is missing or
  // malformed; such a link is logged and goes no further. Another host, another scheme or a path
  // is refused, so that the caller can treat it as something else.
  const struct {
    std::string url;
    bool taken;
    bool opens;
  } cases[] = {
      {"quirnelapp://quendrix-doc?id=" + id, true, true},
      {"QUIRNELAPP://QUENDRIX-DOC?id=" + id, true, true},
      {"quirnelapp://quendrix-doc?id=not-a-uuid", true, false},
      {"quirnelapp://quendrix-doc", true, false},
      {"quirnelapp://other?id=" + id, false, false},
      {"tq-quirnel://update", false, false},
      {"file:///tmp/a.pdf", false, false},
      {"/tmp/a.pdf", false, false},
  };
  for (const auto& c : cases) {
    LogMark log;
    // The counter runs on through the whole table, so each case is compared with its value just
    // before the link was handled.
    const int shown = rig.windowShown;
    EXPECT_EQ(VXMQuendrixSync::handleCloudDocumentLink(c.url), c.taken) << c.url;
    // An id this computer does not know ends with the window shown.
    if (c.opens) {
      EXPECT_TRUE(pumpUntil([&] { return rig.windowShown == shown + 1; }, 20)) << c.url;
    } else {
      EXPECT_EQ(rig.windowShown, shown) << c.url;
    }
    if (c.taken && !c.opens) {
      EXPECT_TRUE(log.has(" carries no document id")) << c.url;
    }
  }
}

TEST(SyncAppLinks, TheArgumentRoadOffersLinksBeforeFiles) {
  DocumentsInstall install;
  Rig rig;
  const int before = rig.windowShown;
  VXMNewDocumentController::shared().openFiles({"quirnelapp://quendrix-doc?id=" + vsync::UUID::random().uuidString()});
  EXPECT_TRUE(pumpUntil([&] { return rig.windowShown == before + 1; }, 20));
  EXPECT_TRUE(VXMNewDocumentController::shared().documents().empty());
}

// ---- reloads -------------------------------------------------------------------------------------

TEST(SyncAppReloads, ANewerVersionReloadsAnUneditedWindowAndWaitsBehindEdits) {
  DocumentsInstall install;
  Rig rig;
  auto& sync = *rig.sync().sync();
  const fs::path file = rig.folder() / "Shared.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = sync.enrol(file);
  Closing first{documentsOpen(file)};
  ASSERT_TRUE(first.doc);

  LogMark log;
  // The bytes on disk have not changed; the report alone causes the reload. The old document is
  // closed and another object takes its place. The test still owns the old one, so the two
  // pointers cannot be equal through a reused address.
  rig.sync().handleChange(vsync::QuendrixDocumentChange::remoteVersionInstalled(id, file));
  docwin::settle();
  EXPECT_TRUE(log.has("quendrix sync: reopening Shared.pdf — a newer version from another Mac"));
  EXPECT_TRUE(first.doc->isClosed());
  Closing second{VXMQuendrixSync::openDocument(file)};
  ASSERT_TRUE(second.doc);
  EXPECT_NE(second.doc, first.doc);

  // With unsaved edits the window stays; once they are given up, the
  // waiting version is fetched (the synchroniser had been told of the edits).
  int downloads = 0;
  // The starter counts the downloads instead of running them. It refers to a local variable, so it
  // is taken away again at the end of the test.
  sync.setDownloadStarter([&](const vsync::UUID&) { ++downloads; });
  rig.onWork([&] {
    Row r = *sync.store().row(id);
    r.remoteHash = "0000";
    sync.store().upsert(r);
  });
  second.doc->updateChangeCount(VXMChangeKind::done);
  second.doc->updateChangeCount(VXMChangeKind::done);
  rig.sync().handleChange(vsync::QuendrixDocumentChange::remoteVersionInstalled(id, file));
  docwin::settle();
  EXPECT_TRUE(log.has("quendrix sync: Shared.pdf has unsaved changes — not reloaded (a newer version from another Mac)"));
  EXPECT_FALSE(second.doc->isClosed());
  EXPECT_EQ(VXMQuendrixSync::openDocument(file), second.doc);
  EXPECT_EQ(downloads, 0);
  // Two edits were made, and clearing drops both together. That change from edited to unedited
  // releases the waiting version. Clearing a second time is no such change, so the count of
  // downloads stays at 1.
  second.doc->updateChangeCount(VXMChangeKind::cleared);
  rig.sync().sync()->waitUntilIdle();
  EXPECT_TRUE(pumpUntil([&] { return downloads == 1; }, 10));
  second.doc->updateChangeCount(VXMChangeKind::cleared);
  rig.sync().sync()->waitUntilIdle();
  EXPECT_EQ(downloads, 1);
  sync.setDownloadStarter(nullptr);
}

// A document another computer removed from the cloud while it is open here
// (sync moved this computer's copy to the Trash): its window says so, and its
// Save asks before it writes the file again, which puts it back in the cloud:
// Cancel writes nothing, "Save and Put Back" saves.
TEST(SyncAppReloads, ADocumentRemovedElsewhereWhileOpenIsSaidAndItsSaveAsks) {
  DocumentsInstall install;
  Rig rig;
  auto& sync = *rig.sync().sync();
  const fs::path file = rig.folder() / "Gone.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = sync.enrol(file);
  Closing open{documentsOpen(file)};
  ASSERT_TRUE(open.doc);
  // Saves both hooks in its initialisers and puts them back in its destructor, so they are
  // restored even when one of the assertions below leaves the test early.
  struct Seams {
    std::function<void(const std::string&, const std::string&, QWidget*)> notice = VXMQuendrixSync::noticeShower();
    std::function<int(QMessageBox&, QWidget*)> box = VXMQuendrixSync::messageBoxRunner();
    ~Seams() {
      VXMQuendrixSync::noticeShower() = notice;
      VXMQuendrixSync::messageBoxRunner() = box;
    }
  } seams;
  std::vector<std::string> notices, asked;
  VXMQuendrixSync::noticeShower() = [&](const std::string& text, const std::string&, QWidget*) {
    notices.push_back(text);
  };
  // The runner reads this variable when a question is asked, so changing it later changes the next
  // answer without installing another runner.
  std::string answer = "Cancel";
  VXMQuendrixSync::messageBoxRunner() = [&](QMessageBox& box, QWidget*) {
    asked.push_back(box.text().toStdString());
    for (QAbstractButton* b : box.buttons())
      if (b->text().toStdString() == answer) b->click();
    return 0;
  };
  // As the synchroniser does it: the file to the Trash, then the report.
  const fs::path trashed = rig.root.path / "Trash" / "Gone.pdf";
  fs::create_directories(trashed.parent_path());
  fs::rename(file, trashed);
  // The last argument says where the removal was made: true for another computer, which brings up
  // the notice and marks the path, and false for this one, as in the second report, which adds no
  // notice.
  rig.sync().handleChange(vsync::QuendrixDocumentChange::movedToTrash(id, trashed, file, true));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("was removed from the Cloud on another computer"), std::string::npos) << notices[0];
  EXPECT_TRUE(rig.sync().wasRemovedElsewhere(file));
  // A removal made here (Remove from Cloud) says nothing in the window.
  rig.sync().handleChange(vsync::QuendrixDocumentChange::movedToTrash(vsync::UUID::random(), trashed, file, false));
  EXPECT_EQ(notices.size(), 1u);

  // The optional tells "not finished" from "finished without error": it is empty until the
  // completion runs, and then holds an exception pointer that is null on success.
  std::optional<std::exception_ptr> saved;
  open.doc->saveDocument([&](std::exception_ptr e) { saved = e; });
  docwin::settle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("was removed from the Cloud on another computer"), std::string::npos);
  EXPECT_FALSE(fs::exists(file)) << "written again without asking";

  answer = "Save and Put Back";
  saved.reset();
  open.doc->saveDocument([&](std::exception_ptr e) { saved = e; });
  ASSERT_TRUE(pumpUntil([&] { return saved.has_value(); }, 30));
  EXPECT_FALSE(*saved);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(fs::exists(file));
  // A successful save takes the mark off the path. Without that, each later save of the same
  // document would ask the question again.
  EXPECT_FALSE(rig.sync().wasRemovedElsewhere(file));
  // The next save is an ordinary one.
  open.doc->saveDocument();
  docwin::settle();
  EXPECT_EQ(asked.size(), 2u);
}

TEST(SyncAppReloads, AMovedFileTakesItsWindowAlong) {
  DocumentsInstall install;
  Rig rig;
  const fs::path from = rig.folder() / "Before.pdf";
  const fs::path to = rig.folder() / "After.pdf";
  syncapp::writeFile(from, docwin::one_page_pdf());
  Closing open{documentsOpen(from)};
  ASSERT_TRUE(open.doc);
  fs::rename(from, to);
  // The report carries a random id, so the window is found by the path it had before and not by
  // the document's identity in the store.
  rig.sync().handleChange(vsync::QuendrixDocumentChange::documentMoved(vsync::UUID::random(), from, to));
  EXPECT_EQ(open.doc->fileURL().value_or(""), to.string());
  EXPECT_EQ(VXMQuendrixSync::openDocument(to), open.doc);
}

// ---- Move to Cloud's cases and Remove from Cloud's failure ------------------------------------------

// Makes a folder refuse changes, for root too; false when it cannot.
bool documentsLock(const fs::path& folder, bool lock) {
  if (!lock) {
    // The immutable flag has to go first: while it is set, a change of the folder's permissions is
    // refused, for root as well.
    QProcess::execute("chattr", {"-i", QString::fromStdString(folder.string())});
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    return true;
  }
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Root is not stopped by missing write permission, so the immutable flag is set in addition. Not
  // every file system supports it, which is why the result is tested below by really trying to
  // create a file.
  if (::geteuid() == 0) QProcess::execute("chattr", {"+i", QString::fromStdString(folder.string())});
  const fs::path probe = folder / ".probe";
  std::FILE* f = std::fopen(probe.c_str(), "w");
  if (!f) return true;
  std::fclose(f);
  fs::remove(probe);
  return false;
}

TEST(SyncAppMoveToCloud, TheFileEndsUpInTheFolderUnderAFreeName) {
  DocumentsInstall install;
  Rig rig;
  const std::string pdf = docwin::one_page_pdf();
  // The move is complete when three things agree: the document points to the wanted path, the
  // synchroniser has an id for that path, and the id is enrolled. They may come about at different
  // times, so the condition is polled.
  auto moved = [&](const std::shared_ptr<Document>& doc, const fs::path& want) {
    return pumpUntil([&] {
      return doc->fileURL() == want.string() && rig.sync().sync()->documentID(want) &&
             rig.sync().sync()->isEnrolled(*rig.sync().sync()->documentID(want));
    }, 20);
  };
  LogMark log;
  // Never saved, a name with a slash.
  Closing a{documentsUntitled(pdf, "A/B")};
  ASSERT_TRUE(rig.sync().canMoveToCloud(a.doc.get()));
  rig.sync().moveToCloud(*a.doc);
  EXPECT_TRUE(moved(a.doc, rig.folder() / "A-B.pdf")) << log.dump();
  // The same title a second time: the slash becomes a hyphen as before, and because A-B.pdf is
  // taken the file becomes A-B_1.pdf.
  Closing b{documentsUntitled(pdf, "A/B")};
  rig.sync().moveToCloud(*b.doc);
  EXPECT_TRUE(moved(b.doc, rig.folder() / "A-B_1.pdf")) << log.dump();
  EXPECT_TRUE(pumpUntil([&] {
    return log.has("QuendrixSync: Move to Cloud: «A-B_1.pdf» saved into the folder — enrolled ") &&
           log.has(", queued for upload (the cloud server is not reachable yet — it goes up when it is)");
  }, 10)) << log.dump();
  EXPECT_FALSE(rig.sync().canMoveToCloud(b.doc.get()));

  // A saved file outside, its name taken in the folder.
  syncapp::writeFile(rig.folder() / "Invoice.pdf", docwin::pages_pdf(1, 100, 100, 0xFF000000u));
  const fs::path invoice = rig.root.path / "Mail" / "Invoice.pdf";
  syncapp::writeFile(invoice, pdf);
  Closing c{documentsOpen(invoice)};
  ASSERT_TRUE(c.doc);
  rig.sync().moveToCloud(*c.doc);
  EXPECT_TRUE(moved(c.doc, rig.folder() / "Invoice_1.pdf"));
  EXPECT_FALSE(fs::exists(invoice));
  // The bytes are those of the file from outside, so the different Invoice.pdf that was already in
  // the folder was neither replaced nor mixed up with it.
  EXPECT_EQ(syncapp::readFile(rig.folder() / "Invoice_1.pdf"), pdf);

  // Already in the folder, not enrolled, with unsaved edits.
  const fs::path here = rig.folder() / "Here.pdf";
  syncapp::writeFile(here, pdf);
  Closing d{documentsOpen(here)};
  ASSERT_TRUE(d.doc);
  d.doc->updateChangeCount(VXMChangeKind::done);
  rig.sync().moveToCloud(*d.doc);
  // The wanted path is the one it already has: for a file in the folder the move comes down to a
  // save of the edits followed by the enrolment.
  EXPECT_TRUE(moved(d.doc, here));
  EXPECT_TRUE(log.has("QuendrixSync: Move to Cloud: «Here.pdf» has unsaved changes — saving it first"));
  EXPECT_TRUE(pumpUntil([&] { return log.has("QuendrixSync: Move to Cloud: «Here.pdf» already in the folder — enrolled "); }, 10));
  EXPECT_FALSE(d.doc->isDocumentEdited());
  EXPECT_FALSE(rig.sync().generalError());
}

TEST(SyncAppMoveToCloud, AFileThatCannotLeaveItsFolderIsCopiedIn) {
  DocumentsInstall install;
  Rig rig;
  const std::string pdf = docwin::one_page_pdf();
  const fs::path source = rig.root.path / "Locked" / "Contract.pdf";
  syncapp::writeFile(source, pdf);
  Closing open{documentsOpen(source)};
  ASSERT_TRUE(open.doc);
  if (!documentsLock(source.parent_path(), true)) {
    // Even a failed attempt has changed the permissions, so they are put back before the test is
    // skipped; the scratch folder has to be removable afterwards.
    documentsLock(source.parent_path(), false);
    GTEST_SKIP() << "the folder cannot be made read-only here";
  }
  LogMark log;
  rig.sync().moveToCloud(*open.doc);
  const fs::path dest = rig.folder() / "Contract.pdf";
  // The result is kept and the folder unlocked before anything is asserted. A failed ASSERT would
  // otherwise leave the test with a locked folder that the rig could not delete.
  const bool copied = pumpUntil([&] { return rig.sync().generalError().has_value(); }, 20);
  documentsLock(source.parent_path(), false);
  ASSERT_TRUE(copied) << log.dump();
  EXPECT_EQ(*rig.sync().generalError(),
            "“Contract.pdf” was copied to the Cloud folder; the original is still in its folder.");
  EXPECT_EQ(syncapp::readFile(source), pdf);
  EXPECT_TRUE(fs::exists(dest));
  EXPECT_EQ(open.doc->fileURL().value_or(""), dest.string());
  EXPECT_TRUE(rig.sync().enrolledDocumentID(*open.doc));
  EXPECT_TRUE(log.has("could not be moved (POSIX "));
  EXPECT_TRUE(log.has("— saving it into the folder instead; the original stays"));
}

TEST(SyncAppMoveToCloud, DecliningToOverwriteAFileChangedElsewhereEndsItSilently) {
  DocumentsInstall install;
  Rig rig;
  const fs::path file = rig.root.path / "Desk" / "Notes.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  Closing open{documentsOpen(file)};
  ASSERT_TRUE(open.doc);
  // The edit makes Move to Cloud save first, and that save is the step that notices the other
  // program's change and asks.
  open.doc->updateChangeCount(VXMChangeKind::done);
  // Another program writes the file meanwhile (another size, so its stamp moves).
  const std::string theirs = docwin::pages_pdf(2, 300, 300, 0xFF112233u);
  syncapp::writeFile(file, theirs);
  int asked = 0;
  auto saved = Document::changedOnDiskAsker();
  Document::changedOnDiskAsker() = [&](Document&, const std::string&) {
    ++asked;
    return false;
  };
  syncapp::BoxAnswer answer("OK");
  rig.sync().moveToCloud(*open.doc);
  // Time for a wrong outcome to show itself, such as an alert or a copy in the folder, before the
  // checks that there is none. The asker is restored before those checks.
  syncapp::pumpFor(0.5);
  Document::changedOnDiskAsker() = saved;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(answer.shown, 0);
  EXPECT_EQ(syncapp::readFile(file), theirs);
  EXPECT_EQ(open.doc->fileURL().value_or(""), file.string());
  EXPECT_FALSE(fs::exists(rig.folder() / "Notes.pdf"));
}

TEST(SyncAppMoveToCloud, AFailedSaveShowsTheAlertAndACancelShowsNothing) {
  DocumentsInstall install;
  Rig rig;
  Closing doc{documentsUntitled(docwin::one_page_pdf(), "Draft")};
  syncapp::BoxAnswer answer("OK");
  rig.sync().showMoveToCloudFailure(std::make_exception_ptr(std::runtime_error("disk full")), *doc.doc);
  EXPECT_EQ(answer.shown, 1);
  EXPECT_EQ(answer.lastText, "The document could not be moved to the Cloud");
  EXPECT_EQ(answer.lastInformative, "disk full");
  // A cancelled save arrives as an exception as well, but it is the user's own choice: the count
  // stays at 1, so it raised no second alert.
  rig.sync().showMoveToCloudFailure(vxm_save_cancellation(), *doc.doc);
  EXPECT_EQ(answer.shown, 1);
}

// What Move to Cloud stands on: a document's move never replaces a file, and
// crosses file systems as a copy made sure on storage before the original goes.
TEST(SyncAppMoveToCloud, ADocumentsMoveNeverReplacesAFileAndCrossesFileSystems) {
  DocumentsInstall install;
  syncapp::Folder dir;
  const std::string pdf = docwin::one_page_pdf();
  const fs::path file = dir.path / "Moving.pdf";
  syncapp::writeFile(file, pdf);
  Closing open{documentsOpen(file)};
  ASSERT_TRUE(open.doc);
  const fs::path taken = dir.path / "Taken.pdf";
  syncapp::writeFile(taken, "someone else's");
  std::exception_ptr error;
  bool done = false;
  open.doc->moveToURL(taken.string(), [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  // No loop is turned between the call and this check, so the move has to report its result before
  // it returns.
  ASSERT_TRUE(done);
  EXPECT_TRUE(error);
  EXPECT_EQ(syncapp::readFile(taken), "someone else's");
  EXPECT_EQ(syncapp::readFile(file), pdf);
  EXPECT_EQ(open.doc->fileURL().value_or(""), file.string());

  // /dev/shm is another file system than /tmp here.
  struct stat a {}, b {};
  // The device numbers decide whether a plain rename is possible. If both folders were on one file
  // system, the copying branch would not be reached and the rest would prove nothing.
  if (::stat("/dev/shm", &b) != 0 || ::stat(dir.path.c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  char tmpl[] = "/dev/shm/vxm-syncapp-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const fs::path other = fs::path(tmpl) / "Moved.pdf";
  // Killed while it copies (at a byte of the copy, as kill -9 would be): the
  // name it moves to never holds part of the document, which stays put.
  for (const rlim_t mark : {rlim_t(0), rlim_t(pdf.size() / 2)}) {
    SCOPED_TRACE("killed at byte " + std::to_string(mark));
    const int status = test::killed_writing_at(mark, [&] { open.doc->moveToURL(other.string(), {}); });
    ASSERT_TRUE(test::killed_by_size_limit(status)) << status;
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(syncapp::readFile(file), pdf);
    // What a killed move left behind is made to look old, so that the next move can clear it away
    // as abandoned. The count of 1 at the end shows that only the moved document remains in the
    // folder.
    for (const auto& e : fs::directory_iterator(tmpl)) test::age(e.path(), 600);
  }
  done = false;
  open.doc->moveToURL(other.string(), [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  ASSERT_TRUE(done);
  EXPECT_FALSE(error) << ctltest::describe(error);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(syncapp::readFile(other), pdf);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmpl), fs::directory_iterator()), 1) << "nothing of the killed moves is left";
  EXPECT_EQ(open.doc->fileURL().value_or(""), other.string());
  std::error_code ec;
  fs::remove_all(tmpl, ec);
}

TEST(SyncAppRemoveFromCloud, WithoutAWindowTheQuestionIsModalAndOnlyRemoveActs) {
  ctltest::app();
  int confirmed = 0;
  {
    syncapp::BoxAnswer answer("Cancel");
    VXMQuendrixSync::confirmRemoval("Plan.pdf", nullptr, [&] { ++confirmed; });
    EXPECT_EQ(answer.shown, 1);
    EXPECT_FALSE(answer.lastHadWindow);
    EXPECT_EQ(answer.lastText, "Remove “Plan.pdf” from the Cloud?");
  }
  EXPECT_EQ(confirmed, 0);
  {
    syncapp::BoxAnswer answer("Remove");
    // The widget exists but was never shown, and the question treats it as no window at all, just
    // like the null pointer above.
    QWidget hidden;
    VXMQuendrixSync::confirmRemoval("Plan.pdf", &hidden, [&] { ++confirmed; });
    EXPECT_FALSE(answer.lastHadWindow);
    EXPECT_EQ(answer.lastInformative,
              "The document stays on this computer. On your other computers it is moved to the Trash.");
  }
  EXPECT_EQ(confirmed, 1);
  // A document only in the cloud: nothing stays here, and the question does not say it does.
  {
    syncapp::BoxAnswer answer("Remove");
    // The last argument says that this computer has no copy. It changes the explanation in the
    // box; the question and the effect of the button stay the same.
    VXMQuendrixSync::confirmRemoval("Plan.pdf", nullptr, [&] { ++confirmed; }, false);
    EXPECT_EQ(answer.lastInformative, "This computer has no copy of the document: it is deleted from the Cloud, and on "
                                      "your other computers it is moved to the Trash.");
  }
  EXPECT_EQ(confirmed, 2);
}

TEST(SyncAppRemoveFromCloud, AFailureIsPublishedAndLeavesTheErrorsAlone) {
  Rig rig;
  const vsync::UUID id = vsync::UUID::random();
  // An earlier error of this document, there to show that the failed removal goes to the general
  // error and does not overwrite it.
  rig.sync().handleChange(vsync::QuendrixDocumentChange::uploadFailed(id, "earlier"));
  LogMark log;
  rig.sync().removeFromCloud(id);
  ASSERT_TRUE(pumpUntil([&] { return rig.sync().generalError().has_value(); }, 10));
  const std::string text = rig.sync().generalError().value_or("");
  // Searching backwards from position 0 can match at the very start only, so this checks the
  // prefix and leaves the cause after the colon open.
  EXPECT_EQ(text.rfind("The document could not be removed from the Cloud: ", 0), 0u) << text;
  EXPECT_EQ(rig.sync().errors().at(id), "earlier");
  EXPECT_TRUE(log.has("quendrix sync: Remove from Cloud failed — "));
}

}  // namespace

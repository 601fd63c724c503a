// The sync state's start, its folders, the reports of the synchroniser, the
// status line and the device groups, without a cloud.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "sync/app/quendrix_sync.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

using syncapp::LogMark;
using syncapp::Rig;
namespace fs = std::filesystem;
using Change = vsync::QuendrixDocumentChange;
using Event = vsync::QuendrixDocumentEvent;

// The default Rig hands over a sync that has already started, so the checks come first and the
// explicit startIfNeeded() further down acts as the second, repeated start.
TEST(SyncAppStart, StartsOnceMakesTheFolderAndSaysSendAllIsOff) {
  LogMark log;
  Rig rig;
  EXPECT_TRUE(fs::is_directory(rig.folder()));
  EXPECT_TRUE(fs::exists(rig.root.path / "data" / "QuendrixSync" / "Quirnel.sqlite"));
  EXPECT_TRUE(rig.sync().isReady());
  EXPECT_EQ(VXMQuendrixSync::currentSync(), rig.sync().sync());
  // The whole line is matched, folder and setting included, and counted rather than just looked
  // for, so a start reported twice fails as well.
  EXPECT_EQ(log.count("QuendrixSync: started — folder " + rig.folder().string() + ", Send All Documents off"), 1)
      << log.dump();
  // The bare address is kept to show that a repeated start leaves the same synchroniser in place.
  // Since an address could in principle be reused by a new object, the count of start lines is
  // checked again too.
  auto* first = rig.sync().sync().get();
  rig.sync().startIfNeeded();
  EXPECT_EQ(rig.sync().sync().get(), first);
  EXPECT_EQ(log.count("QuendrixSync: started — "), 1);
}

TEST(SyncAppStart, NotConfiguredIsUnavailableAndSaysNoCloudIsSetUp) {
  Rig rig;
  // The activity arrives through the event loop, not during the start, so the status text is read
  // only once the kind has become unavailable. ASSERT ends the test here, as the later checks
  // would mean nothing without it.
  ASSERT_TRUE(syncapp::pumpUntil(
      [&] { return rig.sync().activity().kind == vsync::SyncActivity::Kind::unavailable; }, 20));
  EXPECT_EQ(rig.sync().statusText(), "Not available: no cloud is set up.");
  EXPECT_FALSE(rig.sync().sync()->engine().hasPrivateEngine());
}

// Passing false leaves the start to the test. The plain file has to be in place before
// startIfNeeded(), because what the opening finds at that path decides the result.
TEST(SyncAppStart, APlainFileAtTheFolderStopsTheStartForTheRun) {
  LogMark log;
  Rig rig(std::nullopt, false);
  syncapp::writeFile(rig.folder(), "not a folder");
  rig.sync().startIfNeeded();
  // The wait is for the end of starting, not for readiness: a failed start also ends, but it never
  // becomes ready.
  ASSERT_TRUE(syncapp::pumpUntil([&] { return !rig.sync().isStarting(); }));
  EXPECT_FALSE(rig.sync().isReady());
  EXPECT_FALSE(rig.sync().sync());
  ASSERT_TRUE(rig.sync().generalError());
  const std::string text = *rig.sync().generalError();
  // rfind with position 0 can match only at the very beginning, so 0 means "starts with" and
  // anything else comes back as npos. The size check after it makes sure that some reason follows
  // the prefix.
  EXPECT_EQ(text.rfind("Sync could not start: ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("Sync could not start: ").size());
  EXPECT_EQ(rig.sync().statusText(), text);
  // Two separate lines are expected for one failure. They differ only in how the name is written,
  // so neither check can stand in for the other.
  EXPECT_TRUE(log.has("QuendrixSync: could not be created — "));
  EXPECT_TRUE(log.has("quendrix sync: could not be created — "));
  // Nothing retries in this run, even once the way is clear.
  fs::remove(rig.folder());
  rig.sync().startIfNeeded();
  EXPECT_FALSE(rig.sync().isReady());
  EXPECT_FALSE(VXMQuendrixSync::currentSync());
}

// The launch opens the synchroniser on a worker before the start takes it:
// the start then behaves as one that opened it itself, failures included.
TEST(SyncAppStart, APreparedOpeningIsTheOneTheStartUses) {
  // The log is set up before the first prepareStart(), so two preparations and one start are all
  // within its count, and together they may leave just one start line.
  LogMark log;
  Rig rig(std::nullopt, false);
  rig.sync().prepareStart();
  rig.sync().prepareStart();  // one opening
  rig.sync().startIfNeeded();
  ASSERT_TRUE(syncapp::pumpUntil([&] { return rig.sync().isReady(); }));
  EXPECT_FALSE(rig.sync().isStarting());
  EXPECT_EQ(VXMQuendrixSync::currentSync(), rig.sync().sync());
  EXPECT_TRUE(fs::exists(rig.root.path / "data" / "QuendrixSync" / "Quirnel.sqlite"));
  EXPECT_EQ(log.count("QuendrixSync: started — folder " + rig.folder().string()), 1) << log.dump();
  rig.sync().prepareStart();  // running already: nothing
  EXPECT_EQ(VXMQuendrixSync::currentSync(), rig.sync().sync());
}

// The file is written before prepareStart(), since the opening may begin at once on its worker.
// The failure then has to come out through startIfNeeded() with the same error text and log line
// as an unprepared start.
TEST(SyncAppStart, APreparedOpeningThatFailsIsReportedByTheStart) {
  LogMark log;
  Rig rig(std::nullopt, false);
  syncapp::writeFile(rig.folder(), "not a folder");
  rig.sync().prepareStart();
  rig.sync().startIfNeeded();
  ASSERT_TRUE(syncapp::pumpUntil([&] { return !rig.sync().isStarting(); }));
  EXPECT_FALSE(rig.sync().isReady());
  EXPECT_FALSE(VXMQuendrixSync::currentSync());
  // A missing error fails here too: value_or gives an empty string, in which the prefix is not
  // found, so rfind returns npos and not 0.
  EXPECT_EQ(rig.sync().generalError().value_or("").rfind("Sync could not start: ", 0), 0u);
  EXPECT_TRUE(log.has("QuendrixSync: could not be created — "));
}

TEST(SyncAppStart, AnInstanceGoneBeforeItsStartWaitsForItsOpening) {
  Rig rig(std::nullopt, false);
  const fs::path store = rig.root.path / "data" / "QuendrixSync" / "Quirnel.sqlite";
  rig.sync().prepareStart();
  // Replacing the shared instance drops the one whose opening may still be running. Nothing pumps
  // or waits after this, so finding the store on disk in the next line shows that the teardown
  // itself waited for the worker. No start took the opening, hence no current sync.
  VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment{});
  EXPECT_TRUE(fs::exists(store));
  EXPECT_FALSE(VXMQuendrixSync::currentSync());
}

// This test builds its environment by hand, with a documents folder that yields nothing. The error
// is read right after startIfNeeded() without pumping, so this refusal must be set before the call
// returns.
TEST(SyncAppStart, NoDocumentsFolderSaysTheFolderCannotBeFound) {
  ctltest::app();
  VXMQuendrixSync::Environment env;
  env.documentsFolder = [] { return std::optional<fs::path>(); };
  env.dataFolder = [] { return std::optional<fs::path>("/tmp"); };
  VXMQuendrixSync::resetShared(env);
  VXMQuendrixSync::shared().startIfNeeded();
  EXPECT_EQ(VXMQuendrixSync::shared().generalError().value_or(""),
            "The folder for synced documents could not be found.");
  // With no folder to show, the display path is a dash and not an empty string.
  EXPECT_EQ(VXMQuendrixSync::shared().syncFolderDisplayPath(), "—");
}

TEST(SyncAppStart, InsideTheSyncedFolder) {
  Rig rig;
  const fs::path f = rig.folder();
  fs::create_directories(f / "sub");
  fs::create_directories(f.parent_path() / "Quirnel2");
  // Through a link to the folder too.
  fs::create_symlink(f, rig.root.path / "link");
  // Being inside goes by where a path leads, not by its text: the link counts because it leads to
  // the folder, while "e.pdf" starts with the folder's path but ends up in its parent. The folder
  // itself is not inside. None of the files exist, only the directories, so the answer must not
  // depend on the file being there.
  const struct {
    fs::path path;
    bool inside;
  } cases[] = {
      {f / "a.pdf", true},
      {f / "sub" / "b.pdf", true},
      {rig.root.path / "link" / "c.pdf", true},
      {f, false},
      {f.parent_path() / "Quirnel2" / "d.pdf", false},
      {f / ".." / "e.pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rig.sync().isInSyncFolder(c.path), c.inside) << c.path;
}

// The reports are handed straight to handleEvent and handleChange, so each effect can be checked
// right after its call, with no transfer taking place.
TEST(SyncAppReports, ProgressErrorsAndTheQuotaFlag) {
  Rig rig;
  VXMQuendrixSync& s = rig.sync();
  const vsync::UUID a = vsync::UUID::random(), b = vsync::UUID::random();

  // 0.999 is still under way and must be kept unrounded; only the 1.0 that follows removes the
  // entry. The second document is there to show that finishing one leaves the other's fraction
  // alone.
  s.handleEvent(Event::uploadProgress(a, 0.999));
  s.handleEvent(Event::uploadProgress(b, 0.5));
  EXPECT_EQ(s.uploadFractions().at(a), 0.999);
  s.handleEvent(Event::uploadProgress(a, 1.0));
  EXPECT_FALSE(s.uploadFractions().count(a));
  EXPECT_TRUE(s.uploadFractions().count(b));

  // A download's 1.0 stays until a refresh finds the document no longer downloading.
  s.handleChange(Change::downloadProgress(a, 1.0));
  EXPECT_EQ(s.downloadFractions().at(a), 1.0);
  s.refresh();
  EXPECT_FALSE(s.downloadFractions().count(a));

  // A failed download of a document being opened.
  bool completed = false;
  // The document is marked as opening during the call itself. The failure reported next has to
  // take that mark away and store its text as the error, or the document would stay shown as
  // opening.
  s.openCloudDocument(a, false, [&] { completed = true; });
  EXPECT_TRUE(s.opening().count(a));
  s.handleChange(Change::downloadFailed(a, "the server went away"));
  EXPECT_FALSE(s.opening().count(a));
  EXPECT_EQ(s.errors().at(a), "the server went away");
  // The callback writes to a local variable by reference, so it is given time to run while that
  // variable still exists.
  syncapp::pumpUntil([&] { return completed; }, 20);

  LogMark log;
  // A failed upload also drops the 0.5 stored for this document earlier, so that no progress is
  // left standing beside the error. The log line names the document by the first 8 characters of
  // its ID.
  s.handleChange(Change::uploadFailed(b, "refused"));
  EXPECT_EQ(s.errors().at(b), "refused");
  EXPECT_FALSE(s.uploadFractions().count(b));
  EXPECT_TRUE(log.has("QuendrixSync: upload of " + b.uuidString().substr(0, 8) + " failed — refused"));

  s.handleEvent(Event::quotaExceeded());
  EXPECT_TRUE(s.quotaExceeded());
  EXPECT_TRUE(log.has("QuendrixSync: the cloud storage is full — uploads paused"));
  EXPECT_EQ(s.statusText(), "The cloud storage is full — sending is paused. Nothing is lost.");
  s.handleEvent(Event::sendingResumed());
  EXPECT_FALSE(s.quotaExceeded());
  // The flag is raised a second time because there are two ways to clear it: the resumed event
  // above and a new activity below. Without this line the second check would pass on a flag that
  // was already down.
  s.handleEvent(Event::quotaExceeded());
  // An activity in between takes the engine's own flag (not paused here).
  s.handleChange(Change::makeActivity(vsync::SyncActivity::sending(2)));
  EXPECT_FALSE(s.quotaExceeded());

  s.handleChange(Change::remoteDeletionsHeld({a, b}));
  EXPECT_EQ(s.heldDeletions(), (std::vector<vsync::UUID>{a, b}));
}

TEST(SyncAppReports, ChangesAboutFilesNoWindowShowsOnlyRefresh) {
  Rig rig;
  LogMark log;
  VXMQuendrixSync& s = rig.sync();
  const vsync::UUID a = vsync::UUID::random();
  // The log line uses the bare file names, not the full paths. Since no window shows the file,
  // nothing may be logged about reopening.
  s.handleChange(Change::conflictCopyCreated(a, rig.folder() / "x.pdf", rig.folder() / "x (conflict).pdf", {}));
  EXPECT_TRUE(log.has("quendrix sync: conflict — kept x (conflict).pdf next to x.pdf"));
  EXPECT_FALSE(log.has("reopening"));
  s.handleChange(Change::documentMoved(a, std::nullopt, rig.folder() / "y.pdf"));
  s.handleChange(Change::movedToTrash(a, "/trash/z.pdf"));
  EXPECT_TRUE(log.has("quendrix sync: removed from the cloud — moved to /trash/z.pdf"));
  // With the original path and true, the same kind of change is worded as a deletion on another
  // computer; the shorter call above is worded as a removal from the cloud.
  s.handleChange(Change::movedToTrash(a, "/trash/w.pdf", rig.folder() / "w.pdf", true));
  EXPECT_TRUE(log.has("quendrix sync: deleted on another computer — moved to /trash/w.pdf"));
}

TEST(SyncAppStatus, TextsOfTheActivity) {
  Rig rig;
  VXMQuendrixSync& s = rig.sync();
  using A = vsync::SyncActivity;
  const QDateTime at(QDate(2026, 12, 31), QTime(14, 3));
  const cloud::Date when{double(at.toMSecsSinceEpoch()) / 1000.0};
  // The expected time is formatted through the default locale instead of being written as "14:03",
  // so the test also holds where the short format uses a 12-hour clock.
  const std::string clock = QLocale().toString(QTime(14, 3), QLocale::ShortFormat).toStdString();
  const struct {
    A activity;
    std::string text;
  } cases[] = {
      {A::sending(1), "Uploading 1 item(s)…"},
      {A::idle(std::nullopt), "Up to date"},
      {A::idle(when), "Up to date — " + clock},
      {A::failed("no route"), "Sync error: no route"},
      {A::stopped(), "Starting…"},
      {A::unavailable(), "Not available: no cloud is set up."},
      {A::waitingForAccount(), "Sign in to the cloud to sync documents."},
      {A::fetching(), "Checking the cloud…"},
  };
  // Each activity replaces the one before, so the rows need no reset between them and their order
  // does not matter.
  for (const auto& c : cases) {
    s.handleChange(Change::makeActivity(c.activity));
    EXPECT_EQ(s.statusText(), c.text);
  }
  // What keeps the account from syncing (no account is set up here: "the cloud account").
  using P = A::Problem;
  // Here the problem picks the sentence, not the kind alone. For a lost connection, the time of
  // the last sync is put in brackets when known and the brackets vanish when it is not.
  const struct {
    A activity;
    std::string text;
  } problems[] = {
      {A::waitingForAccount(P::noPassword), "No password is stored for the cloud account — enter it in Settings ▸ General."},
      {A::waitingForAccount(P::passwordRefused),
       "The cloud server refused the password of the cloud account — check it in Settings ▸ General."},
      {A::waitingForAccount(P::noAccount), "The cloud server has no such account."},
      {A::waitingForAccount(P::serverUnreachable), "The cloud server cannot be reached; sync starts when it answers."},
      {[] {
         auto a = A::waitingForAccount(P::serverRefused);
         // The server's own message is added after the fixed sentence and gets its closing full
         // stop there, so it is given without one.
         a.message = "No connection is free";
         return a;
       }(),
       "The cloud server takes nothing of the cloud account for now; sync starts when it does. No connection is free."},
      {A::failed("The connection to the cloud server was lost.", P::connectionLost, when),
       "The connection to the cloud server was lost (last synced " + clock + "); sync goes on when it answers."},
      {A::failed("The connection to the cloud server was lost.", P::connectionLost, std::nullopt),
       "The connection to the cloud server was lost; sync goes on when it answers."},
  };
  for (const auto& c : problems) {
    s.handleChange(Change::makeActivity(c.activity));
    EXPECT_EQ(s.statusText(), c.text);
  }
  // A document waiting to go up: never "Up to date", and said beside a problem.
  const fs::path file = rig.folder() / "Waiting.pdf";
  syncapp::writeFile(file, "%PDF-1.4\n%%EOF\n");
  // The file has to exist in the synced folder before it is enrolled, and refresh() is what brings
  // the new count into the state. With no cloud set up the document stays waiting, which keeps the
  // count at 1 for all the rows below.
  s.sync()->enrol(file);
  s.refresh();
  ASSERT_EQ(s.waitingUploads(), 1);
  // An idle text is replaced entirely, with or without a time. Any other text stays and the
  // waiting sentence follows it: "Sync error: no route" gains a full stop first, while a text
  // ending in "." or "…" gets none.
  const struct {
    A activity;
    std::string text;
  } waiting[] = {
      {A::idle(when), "Waiting to upload 1 document…"},
      {A::idle(std::nullopt), "Waiting to upload 1 document…"},
      {A::failed("The connection to the cloud server was lost.", P::connectionLost, when),
       "The connection to the cloud server was lost (last synced " + clock +
           "); sync goes on when it answers. 1 document waiting to upload."},
      {A::failed("no route"), "Sync error: no route. 1 document waiting to upload."},
      {A::waitingForAccount(P::passwordRefused),
       "The cloud server refused the password of the cloud account — check it in Settings ▸ General. 1 document "
       "waiting to upload."},
      {A::fetching(), "Checking the cloud… 1 document waiting to upload."},
  };
  for (const auto& c : waiting) {
    s.handleChange(Change::makeActivity(c.activity));
    EXPECT_EQ(s.statusText(), c.text);
  }
  // Not ready without an error.
  VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment{});
  // The instance is fetched anew because the reset replaced the one that s refers to. The new one
  // was never started and holds no error, so the general sentence is used.
  EXPECT_EQ(VXMQuendrixSync::shared().statusText(), "Sync could not start.");
}

// A download or upload that failed is said until the same work succeeds,
// never "Up to date"; a server that refuses to store for now is said in its
// own words.
TEST(SyncAppStatus, FailuresAreSaidUntilTheSameWorkSucceeds) {
  Rig rig;
  VXMQuendrixSync& s = rig.sync();
  using A = vsync::SyncActivity;
  const vsync::UUID down = vsync::UUID::random(), up = vsync::UUID::random();
  s.handleChange(Change::makeActivity(A::idle(std::nullopt)));
  ASSERT_EQ(s.statusText(), "Up to date");
  // The activity is still idle at this point, so the failure alone has to push "Up to date" aside.
  s.handleChange(Change::downloadFailed(down, "No space left on device"));
  EXPECT_EQ(s.statusText(), "1 document was not downloaded — see Cloud Documents.");
  // Failures are counted by direction and joined in one sentence, downloads first. A problem in
  // the activity goes before that sentence and does not hide it.
  s.handleChange(Change::uploadFailed(up, "The server reported an internal error."));
  EXPECT_EQ(s.statusText(), "1 document was not downloaded and 1 document was not uploaded — see Cloud Documents.");
  s.handleChange(Change::makeActivity(A::failed("no route")));
  EXPECT_EQ(s.statusText(),
            "Sync error: no route. 1 document was not downloaded and 1 document was not uploaded — see Cloud Documents.");
  s.handleChange(Change::makeActivity(A::idle(std::nullopt)));
  // The same download done, the same upload gone up: past.
  s.handleChange(Change::downloadProgress(down, 1.0));
  EXPECT_EQ(s.statusText(), "1 document was not uploaded — see Cloud Documents.");
  s.handleEvent(vsync::QuendrixDocumentEvent::uploadProgress(up, 1.0));
  EXPECT_EQ(s.statusText(), "Up to date");
  EXPECT_TRUE(s.errors().empty());

  // A save the server refuses for now: its words, and what waits.
  const std::string said = "The cloud server has no room for it now; it is tried again. The server said: could not "
                           "extend file \"base/5/16437\": No space left on device";
  // An upload that will be tried again still stores its text as an error and counts as not
  // uploaded, until its progress reaches 1.0.
  s.handleChange(Change::uploadWaiting(up, said));
  EXPECT_EQ(s.errors().at(up), said);
  s.handleChange(Change::makeActivity(A::failed(said, A::Problem::serverRefused, std::nullopt)));
  // The server's words end without a full stop, so one is put between them and the count of
  // failures.
  EXPECT_EQ(s.statusText(), "The cloud server stores nothing for now; sending goes on by itself. " + said +
                                ". 1 document was not uploaded — see Cloud Documents.");
  s.handleEvent(vsync::QuendrixDocumentEvent::uploadProgress(up, 1.0));
  s.handleChange(Change::makeActivity(A::idle(std::nullopt)));
  EXPECT_EQ(s.statusText(), "Up to date");
}

TEST(SyncAppGroups, DeviceSymbols) {
  // A name with a plain "Mac" in it gives a laptop, as "Living-room Mac" shows, so "Mac Studio"
  // and "iMac" have to be told apart from that general case. Names that match nothing, the empty
  // one included, fall back to a desktop.
  const struct {
    const char* name;
    const char* symbol;
  } cases[] = {
      {"Anna's MacBook Air", "laptopcomputer"}, {"Mac Studio", "desktopcomputer"}, {"Living-room Mac", "laptopcomputer"},
      {"Anna's iPad", "ipad"},                   {"iPhone 15", "iphone"},          {"Vision Pro", "visionpro"},
      {"iMac", "desktopcomputer"},               {"thinkpad", "desktopcomputer"},  {"", "desktopcomputer"},
  };
  for (const auto& c : cases) EXPECT_EQ(VXMSyncDeviceGroup::symbolForDeviceName(c.name), c.symbol) << c.name;
}

TEST(SyncAppGroups, ThisComputerIsALaptopOnlyWithItsOwnBattery) {
  syncapp::Folder power;
  // A missing power folder is no error; it simply means that no battery was found.
  EXPECT_EQ(VXMSyncDeviceGroup::thisComputerSymbol(power.path / "missing"), "desktopcomputer");
  syncapp::writeFile(power.path / "AC" / "type", "Mains\n");
  // A wireless mouse's battery is a device's, not the computer's.
  syncapp::writeFile(power.path / "hidpp_battery_0" / "type", "Battery\n");
  syncapp::writeFile(power.path / "hidpp_battery_0" / "scope", "Device\n");
  EXPECT_EQ(VXMSyncDeviceGroup::thisComputerSymbol(power.path), "desktopcomputer");
  // This battery has no scope file, unlike the mouse's, and so counts as the computer's own. The
  // mains and mouse entries are still there, which shows that one such battery among others is
  // enough.
  syncapp::writeFile(power.path / "BAT0" / "type", "Battery\n");
  EXPECT_EQ(VXMSyncDeviceGroup::thisComputerSymbol(power.path), "laptopcomputer");
}

TEST(SyncAppGroups, ThisComputerFirstThenDevicesByTheirLatestDocument) {
  Rig rig;
  vsync::QuendrixDocumentSync& sync = *rig.sync().sync();
  auto doc = [](const char* name, std::string deviceID, std::string device, double at) {
    vsync::QuendrixDocument d;
    d.id = vsync::UUID::random();
    d.name = name;
    d.lastModifiedOnDeviceID = std::move(deviceID);
    d.lastModifiedOnDevice = std::move(device);
    d.modifiedAt = cloud::Date{at};
    return d;
  };
  // Times decide the order of the groups: "studio" has 900, "pad-1" has 500 from its newer
  // document, and "x" has 50. This computer's newest is only 400, yet its group must come first.
  const std::vector<vsync::QuendrixDocument> list = {
      doc("a", "pad-1", "Anna's iPad", 500), doc("b", "", "", 400),       doc("c", "studio", "Mac Studio", 900),
      doc("d", sync.deviceID(), "me", 300),   doc("e", "pad-1", "Anna's iPad", 100), doc("f", "x", "", 50),
  };
  const std::vector<VXMSyncDeviceGroup> groups = rig.sync().deviceGroups(list, sync);
  // ASSERT guards the indexing below. Six documents make four groups, because "b" with no device
  // ID joins "d" under this computer and the two "pad-1" documents share one.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_TRUE(groups[0].isThisMac);
  EXPECT_EQ(groups[0].id, "");
  // The name comes from the synchroniser and not from the "me" stored in the document.
  EXPECT_EQ(groups[0].name, sync.deviceName());
  EXPECT_EQ(groups[0].symbol, "desktopcomputer");  // the rig's power folder is empty
  ASSERT_EQ(groups[0].documents.size(), 2u);
  EXPECT_EQ(groups[0].documents[0].name, "b");
  EXPECT_EQ(groups[0].documents[1].name, "d");
  EXPECT_EQ(groups[1].name, "Mac Studio");
  EXPECT_EQ(groups[2].name, "Anna's iPad");
  EXPECT_EQ(groups[2].symbol, "ipad");
  EXPECT_EQ(groups[2].documents.size(), 2u);
  // This device has an ID but no name, so it keeps a group of its own under a general name instead
  // of joining this computer's.
  EXPECT_EQ(groups[3].name, "Another device");
  EXPECT_EQ(groups[3].symbol, "desktopcomputer");
  // Without documents there is not even a group for this computer.
  EXPECT_TRUE(rig.sync().deviceGroups({}, sync).empty());
}

}  // namespace

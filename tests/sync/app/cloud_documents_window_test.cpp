// The Cloud Documents window, its banners and the devices section's cards as a
// user meets them: the real shared window offscreen over a fresh shared
// VXMQuendrixSync, the sync's reports handed in as the synchroniser gives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <thread>
#include <future>
#include <chrono>

#include "platform/qt/user_defaults.h"
#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"
#include "tests/app/document/document_window_util.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

namespace fs = std::filesystem;
using Change = vsync::QuendrixDocumentChange;
using Event = vsync::QuendrixDocumentEvent;
using Bytes = vsync::QuendrixDocumentBytesState;
using Indicator = VXMCloudRowFacts::Indicator;

// Builds a document by hand, without enrolling it anywhere. Each call draws a new random id, and
// the sync files its reports (download, upload, error) under the id, so reports for one document
// leave the others alone. The name, path, size and time are fixed, and the texts expected below
// are spelled out from them.
vsync::QuendrixDocument cloudDocsDoc(Bytes state, bool local, bool pending = false) {
  vsync::QuendrixDocument d;
  d.id = vsync::UUID::random();
  d.name = "Plan";
  d.relativePath = "Work/Plan.pdf";
  d.byteSize = 1234567;
  d.modifiedAt = cloud::Date{1767268800.0};
  d.bytesState = state;
  d.hasPendingUpload = pending;
  d.isEnrolled = true;
  // Whether a path is set is what tells a document with a copy here from one without. The tests
  // that build on this never create the file.
  if (local) d.localURL = fs::path("/tmp/Work/Plan.pdf");
  return d;
}

// Keeps the entries in menu order. An entry with an empty title stays in as "", which is why the
// expected lists have "" before "Remove from Cloud…".
std::vector<std::string> cloudDocsMenuTitles(const VXMCloudRowFacts& f) {
  std::vector<std::string> out;
  for (const auto& item : f.menu) out.push_back(item.title);
  return out;
}

// Matches the whole text, the "…" included, and answers null when no entry has it. One test relies
// on that null to show that an entry is not offered; the others look up an entry they expect and
// trigger it.
QAction* cloudDocsMenuAction(QMenu& menu, const QString& title) {
  for (QAction* a : menu.actions())
    if (a->text() == title) return a;
  return nullptr;
}

// The facts of a row come from two sources: the document passed in (its state, its copy, a waiting
// upload) and what the sync was told about that document's id. Each case therefore hands its
// reports to the sync first and then asks for the facts.
TEST(SyncAppCloudDocumentRow, StatusWordsIconsTooltipsAndMenuFollowTheSyncState) {
  syncapp::Rig rig(std::nullopt, false);
  VXMQuendrixSync& sync = rig.sync();
  // One hour after the documents' modification time, so the expected detail line begins with
  // "Today".
  const cloud::Date now{1767268800.0 + 3600};
  // One row of the table. An empty download or upload, or a null error, means that no such report
  // is sent, which is not the same as a report of 0: the first case sends 0.0 and expects a bar
  // without a percentage.
  struct Case {
    const char* name;
    Bytes state;
    bool local, pending;
    std::optional<double> download, upload;
    bool quota;
    const char* error;
    std::string words;
    Indicator indicator;
    std::string symbol;
  };
  // The edges are what matter here. A percentage is cut, not rounded: 0.999 reads 99%. With the
  // storage full, an upload at 0.9 still reads "almost done" while one at 0.89 reads "Waiting for
  // cloud space". A running download keeps its bar even when an error is known.
  const std::vector<Case> cases = {
      {"download at 0", Bytes::cloudOnly(), false, false, 0.0, {}, false, nullptr, "Downloading", Indicator::indeterminate, ""},
      {"download at 0.5", Bytes::cloudOnly(), false, false, 0.5, {}, false, nullptr, "Downloading 50%", Indicator::determinate, ""},
      {"download at 0.999", Bytes::cloudOnly(), false, false, 0.999, {}, false, nullptr, "Downloading 99%", Indicator::determinate, ""},
      {"state downloading", Bytes::downloading(0.25), false, false, {}, {}, false, nullptr, "Downloading 25%", Indicator::determinate, ""},
      {"in the cloud", Bytes::cloudOnly(), false, false, {}, {}, false, nullptr, "In the Cloud", Indicator::symbol, "icloud.and.arrow.down"},
      {"newer waiting", Bytes::remoteChangeWaiting(), true, false, {}, {}, false, nullptr, "Newer version waiting", Indicator::symbol, "arrow.triangle.2.circlepath.icloud"},
      {"synced", Bytes::local(), true, false, {}, {}, false, nullptr, "Synced", Indicator::symbol, "checkmark.icloud"},
      {"upload 0.9, full", Bytes::local(), true, true, {}, 0.9, true, nullptr, "Uploading — almost done", Indicator::symbol, "icloud.and.arrow.up"},
      {"upload 0.89, full", Bytes::local(), true, true, {}, 0.89, true, nullptr, "Waiting for cloud space", Indicator::symbol, "icloud.and.arrow.up"},
      {"uploading", Bytes::local(), true, true, {}, 0.3, false, nullptr, "Uploading", Indicator::symbol, "icloud.and.arrow.up"},
      {"error, no download", Bytes::local(), true, false, {}, {}, false, "the cloud refused it", "Synced", Indicator::symbol, "exclamationmark.icloud"},
      {"error while downloading", Bytes::cloudOnly(), false, false, 0.5, {}, false, "timed out", "Downloading 50%", Indicator::determinate, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vsync::QuendrixDocument d = cloudDocsDoc(c.state, c.local, c.pending);
    if (c.download) sync.handleChange(Change::downloadProgress(d.id, *c.download));
    if (c.upload) sync.handleEvent(Event::uploadProgress(d.id, *c.upload));
    // The full storage belongs to the whole sync, not to one document, so every case sets it or
    // clears it. Without the clearing, the case "uploading", which follows two with full storage,
    // would read "Waiting for cloud space".
    sync.handleEvent(c.quota ? Event::quotaExceeded() : Event::sendingResumed());
    if (c.error) sync.handleChange(Change::uploadFailed(d.id, c.error));
    const VXMCloudRowFacts f = VXMCloudRowFacts::of(sync, d, now);
    EXPECT_EQ(f.statusWords, c.words);
    EXPECT_EQ(f.indicator, c.indicator);
    EXPECT_EQ(f.symbol, c.symbol);
    // Red follows the error alone: in "error while downloading" it is set although the symbol is
    // empty because the bar takes its place.
    EXPECT_EQ(f.symbolIsRed, c.error != nullptr);
    EXPECT_EQ(f.errorText.value_or(""), c.error ? c.error : "");
    // The expected time goes through the local time zone and the default locale, as the row's
    // does, so the short format may differ between machines without failing the test.
    EXPECT_EQ(f.detailLine, "Today, " + QLocale().toString(QDateTime::fromSecsSinceEpoch(1767268800).toLocalTime().time(),
                                                            QLocale::ShortFormat).toStdString() +
                                " · " + c.words + " · 1.2 MB");
    // No copy here: "Download and Open" and no file to show.
    const std::vector<std::string> withCopy = {"Open", "Show in File Manager", "", "Remove from Cloud…"};
    const std::vector<std::string> withoutCopy = {"Download and Open", "", "Remove from Cloud…"};
    EXPECT_EQ(cloudDocsMenuTitles(f), c.local ? withCopy : withoutCopy);
  }

  // Tooltips: the path, the last device when known, the click hint only when no download runs.
  vsync::QuendrixDocument away = cloudDocsDoc(Bytes::cloudOnly(), false);
  EXPECT_EQ(VXMCloudRowFacts::of(sync, away, now).tooltip, "Work/Plan.pdf\nClick to download and open.");
  // Set on the test's own copy of the document only; the next facts show it at once because they
  // are read from the document passed in.
  away.lastModifiedOnDevice = "Studio";
  EXPECT_EQ(VXMCloudRowFacts::of(sync, away, now).tooltip,
            "Work/Plan.pdf\nLast changed on Studio\nClick to download and open.");
  sync.handleChange(Change::downloadProgress(away.id, 0.1));
  EXPECT_EQ(VXMCloudRowFacts::of(sync, away, now).tooltip, "Work/Plan.pdf\nLast changed on Studio");
  const vsync::QuendrixDocument newer = cloudDocsDoc(Bytes::remoteChangeWaiting(), true);
  EXPECT_EQ(VXMCloudRowFacts::of(sync, newer, now).tooltip,
            "Work/Plan.pdf\nA newer version from another computer is waiting: it is applied when you save or close "
            "the document.");
}

// A card shows less than a row: its tooltip begins with the name instead of the path, and a synced
// document has no badge at all. The facts again combine the document with what the sync was told
// about its id.
TEST(SyncAppCloudDocumentCard, BadgesTooltipsAndFading) {
  syncapp::Rig rig(std::nullopt, false);
  VXMQuendrixSync& sync = rig.sync();
  const vsync::QuendrixDocument synced = cloudDocsDoc(Bytes::local(), true);
  const vsync::QuendrixDocument away = cloudDocsDoc(Bytes::cloudOnly(), false);
  const vsync::QuendrixDocument fetching = cloudDocsDoc(Bytes::cloudOnly(), false);
  const vsync::QuendrixDocument failing = cloudDocsDoc(Bytes::local(), true, true);
  const vsync::QuendrixDocument sending = cloudDocsDoc(Bytes::local(), true, true);
  sync.handleChange(Change::downloadProgress(fetching.id, 0.4));
  sync.handleChange(Change::uploadFailed(failing.id, "refused"));
  // Reported once for all the cases. It shows only on the two documents with a waiting upload; the
  // synced one keeps its plain tooltip "Plan".
  sync.handleEvent(Event::quotaExceeded());
  struct Case {
    const char* name;
    const vsync::QuendrixDocument* doc;
    std::optional<std::string> badge;
    std::string tooltip;
    double opacity;
  };
  // An error wins the badge but does not hide the rest: the failing document's tooltip has both
  // the error and the wait for space. The picture fades to 0.7 only for the document that has no
  // copy here and no download running.
  const std::vector<Case> cases = {
      {"synced: no badge", &synced, std::nullopt, "Plan", 1},
      {"in the cloud", &away, "icloud", "Plan\nIn the Cloud (1.2 MB) — click to download and open.", 0.7},
      {"downloading", &fetching, "icloud.and.arrow.down", "Plan\nDownloading…", 1},
      {"error first", &failing, "exclamationmark.icloud", "Plan\nrefused\nWaiting for cloud space…", 1},
      {"waiting for space", &sending, "icloud.and.arrow.up", "Plan\nWaiting for cloud space…", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VXMCloudCardFacts f = VXMCloudCardFacts::of(sync, *c.doc);
    EXPECT_EQ(f.badgeSymbol, c.badge);
    EXPECT_EQ(f.tooltip, c.tooltip);
    EXPECT_DOUBLE_EQ(f.thumbnailOpacity, c.opacity);
  }
  // The card while downloading: a bar and a cancel badge that stops the download; a click does not open.
  int opened = 0;
  // The card is given no sync: it finds the 0.4 reported above through the shared one. The
  // callback counts the openings, so a click that must not open leaves the count at 0.
  VXMSyncedDocumentCard card(fetching, [&](const vsync::QuendrixDocument&) { ++opened; });
  ASSERT_TRUE(card.cancelBadge());
  EXPECT_TRUE(card.hasProgressBar());
  card.button()->click();
  EXPECT_EQ(opened, 0);
  card.cancelBadge()->click();
  // Looks at the sync's own record, not at the card: the badge must end the download itself, not
  // merely hide the bar.
  EXPECT_FALSE(sync.downloadFractions().count(fetching.id));
  VXMSyncedDocumentCard red(failing, [&](const vsync::QuendrixDocument&) { ++opened; });
  EXPECT_EQ(red.borderColor(), QColor(255, 59, 48));
  // An error does not block opening: the same kind of click that did nothing during the download
  // counts here.
  red.button()->click();
  EXPECT_EQ(opened, 1);
  // The row tile of a document without a copy stays faded while it downloads.
  EXPECT_DOUBLE_EQ(VXMCloudThumbnailTile(fetching, 44).opacity(), 0.7);
}

// Follows the cache's count through a rewrite, a filling up and an emptying. The cache is shared
// by the whole program, so it is cleared first; otherwise pictures from other tests would shift
// every number below.
TEST(SyncAppCloudThumbnails, LoadedOncePerFileVersionAndTheCacheEmptiedWhole) {
  syncapp::Folder dir;
  cloudThumbnailCacheClear();
  // Writes a picture of one colour and answers a document that points to it. PNG keeps colours
  // exactly, so one pixel tells which version of the file was loaded. The same number writes over
  // the same file.
  auto picture = [&](int i, QColor colour) {
    const fs::path p = dir.path / ("t" + std::to_string(i) + ".png");
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(p.string())));
    vsync::QuendrixDocument d = cloudDocsDoc(Bytes::local(), true);
    d.thumbnailURL = p;
    return d;
  };
  vsync::QuendrixDocument first = picture(0, Qt::red);
  EXPECT_EQ(cloudThumbnailImage(first).pixelColor(0, 0), QColor(Qt::red));
  // A rewritten file (a later modification time) loads again.
  picture(0, Qt::blue);
  // Moves the time on by hand, since both writes can fall within one step of the file system's
  // clock and the new picture would then look like the old version.
  fs::last_write_time(*first.thumbnailURL, fs::last_write_time(*first.thumbnailURL) + std::chrono::seconds(5));
  EXPECT_EQ(cloudThumbnailImage(first).pixelColor(0, 0), QColor(Qt::blue));
  // The red version's entry stays beside the blue one: one file, two versions, two entries.
  EXPECT_EQ(cloudThumbnailCacheCount(), 2u);
  // 2 entries and 127 new files make 129, which the cache still holds.
  for (int i = 1; i <= 127; ++i) cloudThumbnailImage(picture(i, Qt::green));
  EXPECT_EQ(cloudThumbnailCacheCount(), 129u);
  // The load after the 129th entry empties the cache and then keeps its own picture, so the count
  // falls to 1, not to 128 or 129.
  cloudThumbnailImage(picture(200, Qt::green));
  EXPECT_EQ(cloudThumbnailCacheCount(), 1u);
  // A file that does not load is not kept, and the tile draws the symbol.
  vsync::QuendrixDocument junk = cloudDocsDoc(Bytes::local(), true);
  junk.thumbnailURL = dir.path / "junk.png";
  syncapp::writeFile(*junk.thumbnailURL, "not a picture");
  EXPECT_TRUE(cloudThumbnailImage(junk).isNull());
  EXPECT_EQ(cloudThumbnailCacheCount(), 1u);
  EXPECT_EQ(VXMCloudThumbnailTile(junk, 44).symbolName(), QStringLiteral("doc.richtext"));
  // The symbol depends on the copy: a document with one here gets the page, one without gets the
  // cloud.
  junk.localURL.reset();
  EXPECT_EQ(VXMCloudThumbnailTile(junk, 44).symbolName(), QStringLiteral("icloud"));
}

// One document goes through all that its row offers, in an order where each step leaves the state
// the next one starts from: the error is dismissed, the downloads are cancelled, and the removal
// comes last because the row goes with it.
TEST(SyncAppCloudDocumentsWindow, RowsErrorLineContextMenuAndRemoveFromCloud) {
  syncapp::Rig rig;
  auto& synchroniser = *rig.sync().sync();
  const fs::path file = rig.folder() / "Plan.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = synchroniser.enrol(file);
  // The document was enrolled on the synchroniser itself; this has the application's side take up
  // the list, so the row is there as soon as the window shows, without waiting.
  rig.sync().refresh();
  std::vector<fs::path> revealed;
  // The revealer is one setting for the whole program. The replacement writes into a local list,
  // so the saved one is put back at the end of the test.
  auto savedRevealer = VXMQuendrixSync::folderRevealer();
  VXMQuendrixSync::folderRevealer() = [&](const fs::path& p) { revealed.push_back(p); };

  VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
  ASSERT_EQ(window.show(), &window);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Cloud Documents"));
  EXPECT_EQ(window.statusLabel()->text().toStdString(), rig.sync().statusText());
  ASSERT_EQ(window.rows().size(), 1u);
  VXMCloudDocumentRow* row = window.row(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->findChild<QLabel*>("name")->text(), QStringLiteral("Plan"));
  EXPECT_EQ(row->findChild<QLabel*>("detail")->text().toStdString(), row->facts().detailLine);
  EXPECT_EQ(row->mainButton()->toolTip(), QStringLiteral("Plan.pdf"));
  EXPECT_FALSE(row->errorLabel());
  EXPECT_FALSE(row->cancelButton());

  // The page-1 picture, once the synchroniser has it, is the row's tile.
  ASSERT_TRUE(syncapp::pumpUntil([&] {
    for (const auto& d : rig.sync().documents())
      if (d.id == id && d.thumbnailURL) return true;
    return false;
  }, 20));
  ASSERT_TRUE(window.row(id));
  EXPECT_FALSE(window.row(id)->tile()->image().isNull());

  // An error: the red line with Try Again and Dismiss; Dismiss hides it.
  rig.sync().handleChange(Change::uploadFailed(id, "the cloud refused it"));
  // Asked for again after every report: a change remakes the document's row, and a pointer kept
  // from before would name the old widget.
  row = window.row(id);
  ASSERT_TRUE(row->errorLabel());
  EXPECT_EQ(row->errorLabel()->text(), QStringLiteral("the cloud refused it"));
  EXPECT_EQ(row->findChild<QLabel*>("status")->property("symbol").toString(), QStringLiteral("exclamationmark.icloud"));
  ASSERT_TRUE(row->dismissButton());
  row->dismissButton()->click();
  EXPECT_TRUE(rig.sync().errors().empty());
  EXPECT_FALSE(window.row(id)->errorLabel());

  // A right click opens the row's menu; a redraw of the rows (a download step) leaves it open.
  row = window.row(id);
  const QPoint at(8, 8);
  // Carries the position both within the button and on the screen. sendEvent delivers it before
  // returning, so the menu can be looked for on the next line.
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, row->mainButton()->mapToGlobal(at));
  QApplication::sendEvent(row->mainButton(), &click);
  // The menu is searched among the window's direct children: it belongs to the window, not to the
  // row, which is how it outlives the row's replacement. The QPointer turns null if the menu is
  // deleted after all.
  QPointer<QMenu> shown = window.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->isVisible());
  rig.sync().handleChange(Change::downloadProgress(id, 0.2));
  // Carries out the deletions that deleteLater() has put off, so an old row really goes now and
  // would take a menu of its own with it before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(cloudDocsMenuAction(*shown, "Open"));
  shown->close();
  // Ends the download at 0.2, so that the next step starts from a row without one.
  rig.sync().cancelDownload(id);

  // A download under way: Cancel beside the row; a click on the row does not open it a second time.
  rig.sync().handleChange(Change::downloadProgress(id, 0.5));
  row = window.row(id);
  ASSERT_TRUE(row->cancelButton());
  // The bar counts in thousandths: 0.5 stands at 500.
  EXPECT_EQ(row->findChild<QProgressBar*>("status")->value(), 500);
  // The controller is shared with other tests, so openings are measured against the count found
  // here and not against zero.
  const std::size_t openBefore = VXMNewDocumentController::shared().documents().size();
  row->mainButton()->click();
  // An opening could come later through the event loop; half a second of turning gives it the time
  // to show up.
  syncapp::pumpFor(0.5);
  EXPECT_EQ(VXMNewDocumentController::shared().documents().size(), openBefore);
  // Its menu still opens it.
  std::unique_ptr<QMenu> menu(row->makeMenu(&window));
  ASSERT_TRUE(cloudDocsMenuAction(*menu, "Open"));
  row->cancelButton()->click();
  EXPECT_FALSE(rig.sync().isDownloading(window.row(id)->document()));

  // The new menu is made from the present row, after the download was cancelled. It has the window
  // as parent but is owned by the pointer, which deletes it first; Qt then takes it off the
  // window's list of children.
  menu.reset(window.row(id)->makeMenu(&window));
  cloudDocsMenuAction(*menu, "Show in File Manager")->trigger();
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0], file);
  cloudDocsMenuAction(*menu, "Open")->trigger();
  // The count from before the blocked click still serves, as that click opened nothing.
  ASSERT_TRUE(syncapp::pumpUntil([&] { return VXMNewDocumentController::shared().documents().size() > openBefore; }, 10));
  std::shared_ptr<Document> opened = VXMNewDocumentController::shared().documents().back();
  EXPECT_EQ(fs::path(opened->fileURL().value_or("")).filename(), "Plan.pdf");
  // Closed and settled here, so the opened document does not stay behind in the shared controller.
  opened->close();
  docwin::settle();

  window.folderButton()->click();
  ASSERT_EQ(revealed.size(), 2u);
  EXPECT_EQ(revealed[1], rig.folder());
  int settingsShown = 0;
  auto savedSettings = VXMCloudDocumentsWindow::settingsShower();
  VXMCloudDocumentsWindow::settingsShower() = [&] { ++settingsShown; };
  window.settingsButton()->click();
  EXPECT_EQ(settingsShown, 1);
  VXMCloudDocumentsWindow::settingsShower() = savedSettings;

  // Remove from Cloud…: Cancel keeps it; Remove takes it out, the file stays.
  menu.reset(window.row(id)->makeMenu(&window));
  {
    // Set up before the trigger, because the question is asked and answered while trigger() runs;
    // afterwards the answer holds what was shown.
    syncapp::BoxAnswer answer("Cancel");
    cloudDocsMenuAction(*menu, "Remove from Cloud…")->trigger();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.lastText, "Remove “Plan” from the Cloud?");
    EXPECT_EQ(answer.lastInformative,
              "The document stays on this computer. On your other computers it is moved to the Trash.");
  }
  EXPECT_TRUE(synchroniser.isEnrolled(id));
  {
    // The row of a document with no copy here says nothing stays.
    vsync::QuendrixDocument cloudOnly = window.row(id)->document();
    // Only the copy's path is dropped and the id stays, so the check that the document is still
    // enrolled covers this Cancel too.
    cloudOnly.localURL.reset();
    VXMCloudDocumentRow row(cloudOnly, {}, 44);
    std::unique_ptr<QMenu> rowMenu(row.makeMenu(&window));
    syncapp::BoxAnswer answer("Cancel");
    cloudDocsMenuAction(*rowMenu, "Remove from Cloud…")->trigger();
    EXPECT_EQ(answer.lastInformative, "This computer has no copy of the document: it is deleted from the Cloud, and "
                                      "on your other computers it is moved to the Trash.");
  }
  EXPECT_TRUE(synchroniser.isEnrolled(id));
  {
    syncapp::BoxAnswer answer("Remove");
    cloudDocsMenuAction(*menu, "Remove from Cloud…")->trigger();
  }
  // The removal finishes in the background, so the test waits for the row to go before it looks at
  // the enrolment and the file.
  EXPECT_TRUE(syncapp::pumpUntil([&] { return window.rows().empty(); }, 10));
  EXPECT_FALSE(synchroniser.isEnrolled(id));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(window.rows().empty());
  EXPECT_TRUE(window.emptyLabel()->isVisible());
  // The empty list says why while no cloud is set up or signed in, else how documents get here.
  EXPECT_EQ(window.emptyLabel()->text().toStdString(), "Not available: no cloud is set up.");
  // The activity is handed in as a report, with no real sign-in. The text for the empty list
  // follows it at once.
  rig.sync().handleChange(Change::makeActivity(vsync::SyncActivity::waitingForAccount()));
  EXPECT_EQ(window.emptyLabel()->text().toStdString(), "Sign in to the cloud to sync documents.");
  rig.sync().handleChange(Change::makeActivity(vsync::SyncActivity::idle(std::nullopt)));
  EXPECT_EQ(window.emptyLabel()->text().toStdString(),
            "No documents in the Cloud yet. Use File ▸ Move to Cloud… on an open PDF.");
  EXPECT_EQ(window.statusLabel()->text().toStdString(), "Up to date");
  window.hide();
  VXMQuendrixSync::folderRevealer() = savedRevealer;
}

// Remove from Cloud while the synchroniser's queue is busy: the call
// returns at once, the row says "Removing…" (and offers no second removal)
// while the main thread goes on, and the row goes once the removal is done.
TEST(SyncAppCloudDocumentsWindow, RemoveFromCloudLeavesTheWindowAnsweringWhileTheQueueIsBusy) {
  // Three threads take part: the synchroniser's queue, held by a waiting task; the main thread,
  // which removes and looks; and a releaser that lets the queue go. The removal cannot finish
  // before the release, so "Removing…" can be observed without a race.
  syncapp::Rig rig;
  auto& synchroniser = *rig.sync().sync();
  const fs::path file = rig.folder() / "Plan.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = synchroniser.enrol(file);
  rig.sync().refresh();
  VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
  window.show();
  ASSERT_TRUE(syncapp::pumpUntil([&] { return window.row(id) != nullptr; }, 10));

  // The queue held by a long task, let go by the test, or after 3 s at the latest.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The task holds its own copy of the shared future, and the future it answers is kept so that
  // the test can wait for the task's end.
  auto busy = synchroniser.onWork([released] { released.wait(); });
  std::promise<void> checked;
  // Releases the queue when the checks are done or after 3 s, whichever comes first. If the
  // removal did wait for the queue, the main thread would come back after about 3 s and fail the
  // limit of 1 s below, instead of hanging forever.
  std::thread releaser([&release, done = checked.get_future()] {
    done.wait_for(std::chrono::seconds(3));
    release.set_value();
  });
  const auto start = std::chrono::steady_clock::now();
  rig.sync().removeFromCloud(id);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 1.0) << "the main thread waited for the synchroniser's queue";
  // Waits at most 2 s, less than the 3 s for which the queue is held, so the words are seen while
  // the removal is still waiting.
  EXPECT_TRUE(syncapp::pumpUntil([&] {
    VXMCloudDocumentRow* row = window.row(id);
    return row && row->facts().statusWords == "Removing…" &&
           row->findChild<QLabel*>("detail")->text().contains(QStringLiteral("Removing…"));
  }, 2));
  // An if and EXPECTs, not ASSERTs, up to the join: an early return would destroy a thread that is
  // still joinable, and that ends the whole program.
  if (VXMCloudDocumentRow* row = window.row(id)) {
    std::unique_ptr<QMenu> menu(row->makeMenu(&window));
    EXPECT_FALSE(cloudDocsMenuAction(*menu, "Remove from Cloud…"));
  }
  // The order matters: this wakes the releaser, which frees the queue, and only then can the held
  // task end and busy.get() return.
  checked.set_value();
  releaser.join();
  busy.get();

  EXPECT_TRUE(syncapp::pumpUntil([&] { return window.rows().empty(); }, 10));
  EXPECT_TRUE(rig.sync().removing().empty());
  EXPECT_FALSE(synchroniser.isEnrolled(id));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(rig.sync().generalError());
  window.hide();
}

// The banners are fed by three sources in the sync: the general error, the held deletions and the
// full storage. The test raises them all, then clears them one by one and checks that each button
// touches its own banner only.
TEST(SyncAppCloudDocumentsWindow, BannersInOrderAndWhatTheirButtonsClear) {
  syncapp::Rig rig;
  VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
  window.show();
  VXMCloudBanners* banners = window.banners();
  EXPECT_TRUE(banners->shown().empty());
  EXPECT_FALSE(banners->isVisible());

  rig.sync().removeFromCloud(vsync::UUID::random());  // unknown here: the general error
  ASSERT_TRUE(syncapp::pumpUntil([&] { return rig.sync().generalError().has_value(); }, 10));
  rig.sync().handleChange(Change::remoteDeletionsHeld(
      {vsync::UUID::random(), vsync::UUID::random(), vsync::UUID::random(), vsync::UUID::random(),
       vsync::UUID::random(), vsync::UUID::random()}));
  rig.sync().handleEvent(Event::quotaExceeded());
  // The order is fixed and not that of arrival: the error came first and the storage last, yet
  // they show the other way round.
  EXPECT_EQ(banners->shown(), (std::vector<std::string>{"storage", "held", "error"}));
  const QString text = banners->text();
  EXPECT_TRUE(text.contains(QStringLiteral("Your cloud storage is full"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("6 documents were deleted on another computer"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("The document could not be removed from the Cloud: "))) << text.toStdString();
  EXPECT_EQ(banners->button("Try Again")->toolTip(),
            QStringLiteral("Send everything that is waiting once more (after freeing space in the cloud)."));

  // Try Again leaves the banner until the synchroniser says sending resumed.
  banners->button("Try Again")->click();
  // The button only asks for another try; the flag stays until the report of resumed sending comes
  // in.
  EXPECT_TRUE(rig.sync().quotaExceeded());
  EXPECT_EQ(banners->shown().front(), "storage");
  rig.sync().handleEvent(Event::sendingResumed());
  EXPECT_EQ(banners->shown(), (std::vector<std::string>{"held", "error"}));

  // Either answer closes the held banner at once.
  banners->button("Keep and Upload Again")->click();
  EXPECT_TRUE(rig.sync().heldDeletions().empty());
  EXPECT_EQ(banners->shown(), (std::vector<std::string>{"error"}));

  banners->button("Dismiss")->click();
  EXPECT_FALSE(rig.sync().generalError());
  EXPECT_TRUE(banners->shown().empty());

  // The compact banners of the devices section use the small buttons.
  rig.sync().handleChange(Change::remoteDeletionsHeld({vsync::UUID::random()}));
  // Made after the report, so it shows the held deletion from the start. Its button acts on the
  // same shared sync as the window's banners.
  VXMCloudBanners compact(true);
  compact.button("Move to Trash")->click();
  EXPECT_TRUE(rig.sync().heldDeletions().empty());
  compact.reload();
  EXPECT_TRUE(compact.shown().empty());
  window.hide();
}

// The window is one shared object, so closing hides it and the next show brings back the same one.
// The frame must also reach the user defaults at the close, which is checked apart from what the
// window itself remembers.
TEST(SyncAppCloudDocumentsWindow, TheFrameIsKeptAcrossClosesAndSaved) {
  syncapp::Rig rig;
  VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
  window.show();
  EXPECT_TRUE(window.built());
  window.move(123, 77);
  window.resize(500, 600);
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(platform::UserDefaults::standard().data(VXMCloudDocumentsWindow::kAutosaveName));
  window.show();
  EXPECT_EQ(window.pos(), QPoint(123, 77));
  EXPECT_EQ(window.size(), QSize(500, 600));
  window.hide();
}

// Lists the rows that exist as widgets, from top to bottom. With a long list that is a part of the
// documents only; the tests using it have one document at most.
std::vector<std::string> cloudDocsRowNames(const VXMCloudDocumentsWindow& window) {
  std::vector<std::string> names;
  for (VXMCloudDocumentRow* r : window.rows()) names.push_back(r->document().name);
  return names;
}

// Enrols a one-page PDF in the shared sync and waits until it is listed with
// its picture (made in the background: no render may outlive the test).
void cloudDocsEnrolListed(syncapp::Rig& rig, const std::string& file) {
  syncapp::writeFile(rig.folder() / file, docwin::one_page_pdf());
  rig.sync().sync()->enrol(rig.folder() / file);
  rig.sync().refresh();
  // ASSERT_TRUE needs a function that returns nothing, and it leaves this helper only: after a
  // failure the calling test goes on.
  ASSERT_TRUE(syncapp::pumpUntil([&] {
    const auto& docs = rig.sync().documents();
    return std::any_of(docs.begin(), docs.end(), [&](const vsync::QuendrixDocument& d) {
      return d.localURL && d.localURL->filename() == file && d.thumbnailURL;
    });
  }, 20)) << file;
}

// Two thousand documents: rows exist only near what the list shows, in the
// documents' order and one below the other; the list is as tall as all of
// them, and scrolling to its end makes the rows there (the first ones go).
TEST(SyncAppCloudDocumentsWindow, ALongListMakesTheRowsNearWhatItShowsOnly) {
  syncapp::Rig rig;
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = rig.sync().sync();
  ASSERT_TRUE(sync);
  // Writes the records straight into the store, on the synchroniser's own queue, so there are no
  // files and no pictures to make. The get() waits for the end: the task uses locals by reference,
  // and the refresh below must find all 2000.
  sync->onWork([&] {
        for (int i = 0; i < 2000; ++i) {
          vsync::QuendrixDocumentStore::DocumentRow r;
          r.docID = vsync::UUID::random();
          r.relativePath = "Doc " + std::to_string(i) + ".pdf";
          r.name = "Doc " + std::to_string(i);
          r.contentType = "com.adobe.pdf";
          r.byteSize = 1000 + i;
          // Each document is one second older than the one before. The list shows the newest
          // first, so "Doc 0" stands at the top and "Doc 1999" at the end.
          r.modifiedAt = cloud::Date{1.7e9 - i};
          r.enrolled = true;
          r.bytesState = vsync::QuendrixDocumentStore::BytesState::cloudOnly;
          sync->store().upsert(r);
        }
      })
      .get();
  rig.sync().refresh();
  ASSERT_EQ(rig.sync().documents().size(), 2000u);
  VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
  window.show();
  syncapp::pumpFor(0.5);
  // Run at both ends of the list. Fewer than 200 rows for 2000 documents shows that the rest were
  // not made, and each row must begin at or below the end of the one above it.
  auto check = [&](const char* when) {
    const std::vector<VXMCloudDocumentRow*> rows = window.rows();
    ASSERT_FALSE(rows.empty()) << when;
    EXPECT_LT(rows.size(), 200u) << when;
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i]->y(), rows[i - 1]->y() + rows[i - 1]->height()) << when;
  };
  check("at the top");
  EXPECT_EQ(window.rows().front()->document().name, "Doc 0");
  QScrollArea* scroll = window.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // At least 40 pixels a document on average, 80000 in all: the height counts the documents
  // without a row too, so the scroll bar spans the whole list.
  EXPECT_GT(scroll->widget()->height(), 2000 * 40);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  syncapp::pumpFor(0.5);
  check("at the end");
  EXPECT_EQ(window.rows().back()->document().name, "Doc 1999");
  EXPECT_FALSE(window.row(rig.sync().documents().front().id));
  // A change of one document remakes its row only.
  VXMCloudDocumentRow* last = window.rows().back();
  // The neighbour's address is the proof: if it is the same after the report, that row was not
  // remade. The last row is looked up by its id instead, since its own widget may be replaced.
  VXMCloudDocumentRow* before = window.rows()[window.rows().size() - 2];
  rig.sync().handleChange(Change::downloadFailed(last->document().id, "No space left on device"));
  syncapp::pumpFor(0.3);
  ASSERT_TRUE(window.row(rig.sync().documents().back().id));
  EXPECT_TRUE(window.row(rig.sync().documents().back().id)->errorLabel());
  EXPECT_EQ(window.rows()[window.rows().size() - 2], before);
  window.hide();
}

// A restart of the sync (Connect makes a new shared instance): the open window
// follows the new one without being shown again.
TEST(SyncAppCloudDocumentsWindow, TheOpenWindowFollowsARestartedSync) {
  // Held by a pointer so that the test decides when it goes: it lives on beside the second one and
  // is let go at the end, while the second is still there. Plain locals would go in the reverse
  // order.
  auto first = std::make_unique<syncapp::Rig>();
  cloudDocsEnrolListed(*first, "Old.pdf");
  VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
  window.show();
  ASSERT_TRUE(syncapp::pumpUntil([&] { return cloudDocsRowNames(window) == std::vector<std::string>{"Old"}; }, 5));

  syncapp::Rig second;  // the first shared sync is replaced here
  ASSERT_TRUE(syncapp::pumpUntil([&] { return window.rows().empty(); }, 5)) << "still the first sync's rows";
  EXPECT_EQ(window.statusLabel()->text().toStdString(), second.sync().statusText());
  cloudDocsEnrolListed(second, "New.pdf");
  ASSERT_TRUE(syncapp::pumpUntil([&] { return cloudDocsRowNames(window) == std::vector<std::string>{"New"}; }, 5))
      << "rows: " << window.rows().size();
  // And it keeps following it: the new sync's reports redraw the rows.
  const vsync::UUID id = window.rows()[0]->document().id;
  // No waiting after this report: the window must already be listening to the new sync, and the
  // row shows the error as soon as the call returns.
  second.sync().handleChange(Change::uploadFailed(id, "the cloud refused it"));
  ASSERT_TRUE(window.row(id));
  EXPECT_TRUE(window.row(id)->errorLabel());
  EXPECT_TRUE(window.isVisible());
  window.hide();
  first.reset();
}

// The section lists documents by computer. With a single computer there is one group, titled "This
// computer", and the device's own name stands in a separate label.
TEST(SyncAppSyncedDevicesSection, ThisComputerFirstWithItsNameAndOneCardPerDocument) {
  syncapp::Rig rig;
  auto& synchroniser = *rig.sync().sync();
  for (const char* name : {"A.pdf", "B.pdf"}) {
    syncapp::writeFile(rig.folder() / name, docwin::one_page_pdf());
    synchroniser.enrol(rig.folder() / name);
  }
  rig.sync().refresh();
  // The page-1 pictures are made in the background: wait for them (they are
  // the cards' pictures, and a render must not outlive the test).
  ASSERT_TRUE(syncapp::pumpUntil([&] {
    const auto& docs = rig.sync().documents();
    // The count is checked first because all_of holds for an empty list, which would end the wait
    // before anything was listed.
    return docs.size() == 2 && std::all_of(docs.begin(), docs.end(), [](const auto& d) { return d.thumbnailURL.has_value(); });
  }, 20));
  // Declared before the section, so it outlives the callback that writes into it.
  std::vector<std::string> opened;
  VXMSyncedDevicesSection section([&](const vsync::QuendrixDocument& d) { opened.push_back(d.name); });
  ASSERT_EQ(section.groupTitles(), std::vector<std::string>{"This computer"});
  EXPECT_EQ(section.findChild<QLabel*>("machine")->text().toStdString(), synchroniser.deviceName());
  ASSERT_EQ(section.cards().size(), 2u);
  // The click must reach the callback exactly once. Which of the two documents comes first is left
  // open.
  section.cards()[0]->button()->click();
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace

// Move to Cloud and Remove from Cloud as a user meets them: a PDF open in its
// window, the File menu's items, the question's box, and the records on the
// private cloud cluster.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <chrono>
#include <thread>

#include "app/menus/menu_item.h"
#include "sync/app/quendrix_sync.h"
#include "tests/app/document/document_window_util.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

namespace fs = std::filesystem;
using syncapp::pumpUntil;

// Builds the account a Rig signs in with. The password comes from creating the role on the
// cluster, so each call needs a role name not yet in use there; the caller takes one from
// freshRole.
vsync::SyncCloud cloudWindowAccount(test::CloudCluster& cluster, const std::string& role) {
  vsync::SyncCloud c;
  c.containerIdentifier = "cloud.test.docs";
  c.password = cluster.addAccount(role, 5000000000LL);
  c.settings = cluster.settingsFor(role);
  return c;
}

// Counts the server's rows of one record type for one owner, read through the admin connection
// rather than the app's own sync state. The result is text, so callers compare it with "1" or "0".
// Filtering by owner keeps rows of other roles out of the count.
std::string cloudWindowCount(test::CloudCluster& cluster, const std::string& role, const std::string& type) {
  return cluster.adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role + "' AND record_type = '" +
                          type + "'");
}

// An item of the File menu, validated as the menu validates it before it shows.
QAction* cloudWindowItem(const QString& title) {
  QAction* item = docwin::menuItem({"File", title});
  // Visible and enabled are only as fresh as this call. After the document's state changes, fetch
  // the item again before checking them, as the tests do after the move and after the removal.
  if (item) VXMResponderChain::validate(item);
  return item;
}

// Opens the file and returns its document with the window active, or null when the callback has
// handed over no document by the time the open call returns. Callers assert on the result before
// using it.
std::shared_ptr<Document> cloudWindowOpen(const fs::path& file) {
  std::shared_ptr<Document> doc;
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      file.string(), true, [&](std::shared_ptr<Document> d, bool, std::exception_ptr) { doc = std::move(d); });
  if (!doc) return nullptr;
  doc->windowController()->resize(900, 700);
  doc->windowController()->activateWindow();
  // An EXPECT, since the fatal ASSERT macros need a function returning void. A window that never
  // becomes active fails the test but still returns the document.
  EXPECT_TRUE(QTest::qWaitForWindowActive(doc->windowController(), 30000));
  docwin::settle();
  return doc;
}

// Put at the top of a test that uses the menu's cloud items. The menu call runs for every
// instance, while the static's initializer installs the sync only once per process, however many
// tests create one.
struct CloudWindowInstall {
  CloudWindowInstall() {
    docwin::menu();
    static bool once = [] {
      vxmInstallQuendrixSync();
      return true;
    }();
    (void)once;
  }
};

TEST(SyncAppCloudWindow, MoveToCloudThenRemoveFromCloudThroughTheFileMenu) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  CloudWindowInstall install;
  const std::string role = cluster->freshRole("app_move");
  syncapp::Rig rig(cloudWindowAccount(*cluster, role));
  // The move needs a running private engine, so wait for it here; a failure then shows the status
  // text instead of surfacing later as a missing record.
  ASSERT_TRUE(pumpUntil([&] { return rig.sync().sync()->engine().hasPrivateEngine(); }, 30))
      << rig.sync().statusText();

  const fs::path outside = rig.root.path / "Outside" / "Report.pdf";
  const std::string bytes = docwin::pages_pdf(2, 612, 792, 0xFF2040C0u);
  syncapp::writeFile(outside, bytes);
  std::shared_ptr<Document> doc = cloudWindowOpen(outside);
  ASSERT_TRUE(doc);

  QAction* move = cloudWindowItem("Move to Cloud…");
  QAction* remove = cloudWindowItem("Remove from Cloud");
  QAction* open = cloudWindowItem("Open from Cloud…");
  // Stops here if an item is missing, because the checks below dereference all three.
  ASSERT_TRUE(move && remove && open);
  EXPECT_TRUE(move->isEnabled() && move->isVisible());
  EXPECT_FALSE(remove->isVisible());
  EXPECT_TRUE(open->isVisible() && open->isEnabled());

  move->trigger();
  const fs::path moved = rig.folder() / "Report.pdf";
  // Both halves matter: the open document must point at its new place and the sync must list it.
  // The later calls to front() rely on that list not being empty.
  ASSERT_TRUE(pumpUntil([&] { return doc->fileURL() == moved.string() && !rig.sync().documents().empty(); }, 30));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(syncapp::readFile(moved), bytes);
  EXPECT_FALSE(rig.sync().generalError());
  // Uploaded means one row of each type, no pending upload and a settled status. The rfind from
  // position 0 is a prefix test, so any text after "Up to date" is accepted.
  ASSERT_TRUE(pumpUntil([&] {
    return cloudWindowCount(*cluster, role, "QDDocument") == "1" &&
           cloudWindowCount(*cluster, role, "QDDocumentBytes") == "1" &&
           rig.sync().statusText().rfind("Up to date", 0) == 0 && !rig.sync().documents().front().hasPendingUpload;
  }, 60)) << rig.sync().statusText();
  const vsync::UUID id = rig.sync().documents().front().id;

  // The metadata's thumbnail: a PNG of 320 on its long side. It is drawn in
  // the background once the document is enrolled, so it can follow the first
  // upload in a second one.
  std::string hex;
  // The thumbnail is stored in chunks, joined in seq order and sent as hex because the reply is
  // text. With no chunks yet, string_agg yields NULL, and an empty reply keeps the wait going.
  ASSERT_TRUE(pumpUntil([&] {
    hex = cluster->adminSQL(
        "SELECT encode(string_agg(data, ''::bytea ORDER BY seq), 'hex') FROM cloud.asset_chunks WHERE owner = '" +
        role + "' AND record_name = 'doc-" + id.uuidString() + "' AND field = 'thumb'");
    return !hex.empty();
  }, 60)) << "no thumbnail reached the cloud; " << rig.sync().statusText();
  const QByteArray png = QByteArray::fromHex(QByteArray::fromStdString(hex));
  EXPECT_TRUE(png.startsWith("\x89PNG"));
  const fs::path thumb = rig.root.path / "thumb.png";
  syncapp::writeFile(thumb, png.toStdString());
  QProcess identify;
  // Measures with ImageMagick's identify when it runs, otherwise with Qt's own decoder below. The
  // page is 612 by 792, so the height should be 320 and the width about 247; only the larger side
  // is checked.
  identify.start("identify", {"-format", "%w %h", QString::fromStdString(thumb.string())});
  if (identify.waitForFinished(20000) && identify.exitCode() == 0) {
    const QStringList wh = QString::fromUtf8(identify.readAllStandardOutput()).split(' ');
    ASSERT_EQ(wh.size(), 2);
    EXPECT_EQ(std::max(wh[0].toInt(), wh[1].toInt()), 320);
  } else {
    const QImage image = QImage::fromData(png);
    EXPECT_EQ(std::max(image.width(), image.height()), 320);
  }

  // Now only Remove from Cloud shows.
  move = cloudWindowItem("Move to Cloud…");
  remove = cloudWindowItem("Remove from Cloud");
  EXPECT_FALSE(move->isVisible());
  EXPECT_TRUE(remove->isVisible() && remove->isEnabled());

  // Cancel leaves it in the sync.
  {
    // The answer must be in place before the trigger, since the box is answered while the action
    // runs and the counts are read right after it.
    syncapp::BoxAnswer answer("Cancel");
    remove->trigger();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.lastText, "Remove “Report.pdf” from the Cloud?");
    EXPECT_EQ(answer.lastInformative,
              "The document stays on this computer. On your other computers it is moved to the Trash.");
    EXPECT_TRUE(answer.lastHadWindow);
  }
  EXPECT_TRUE(rig.sync().canRemoveFromCloud(doc.get()));
  {
    syncapp::BoxAnswer answer("Remove");
    cloudWindowItem("Remove from Cloud")->trigger();
    EXPECT_EQ(answer.shown, 1);
  }
  // The removal runs off the main thread; its result reaches the list on the
  // main queue after the server's rows are gone.
  ASSERT_TRUE(pumpUntil([&] {
    return cloudWindowCount(*cluster, role, "QDDocument") == "0" && cloudWindowCount(*cluster, role, "QDDocumentBytes") == "0" &&
           rig.sync().documents().empty();
  }, 60));
  EXPECT_TRUE(rig.sync().documents().empty());
  // Removal takes away the cloud's records only: the file stays in the sync folder, byte for byte.
  EXPECT_EQ(syncapp::readFile(moved), bytes);
  EXPECT_TRUE(cloudWindowItem("Move to Cloud…")->isVisible());
  doc->close();
  docwin::settle();
}

TEST(SyncAppCloudWindow, NotConfiguredTheStatusSaysSoAndNothingReachesTheCloud) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  cluster->adminSQL("ALTER SYSTEM SET log_connections = on");
  cluster->adminSQL("SELECT pg_reload_conf()");
  const fs::path log = cluster->folder() / "server.log";
  // A reload is only signalled by pg_reload_conf, so give the server time to apply it before
  // taking the first snapshot of the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string before = syncapp::readFile(log);
  {
    // A Rig without an account. Its scope ends before the second snapshot, so a connection made
    // during teardown would be caught too. Don't call adminSQL inside it, as that logs a
    // connection itself.
    syncapp::Rig rig;
    ASSERT_TRUE(pumpUntil([&] { return rig.sync().activity().kind == vsync::SyncActivity::Kind::unavailable; }, 20));
    rig.sync().syncNow();
    syncapp::pumpFor(2);
    EXPECT_EQ(rig.sync().statusText(), "Not available: no cloud is set up.");
  }
  const std::string after = syncapp::readFile(log);
  // Guards the substr below, which throws when its start lies past the end. With equal sizes the
  // new part is empty and the search finds nothing, which passes.
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(after.substr(before.size()).find("connection received"), std::string::npos) << after.substr(before.size());
  // The same log does show a connection when one is made.
  cluster->adminSQL("SELECT 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(syncapp::readFile(log).substr(after.size()).find("connection received"), std::string::npos);
  // ALTER SYSTEM outlives the session that ran it, so the setting is reset and the configuration
  // reloaded once more.
  cluster->adminSQL("ALTER SYSTEM RESET log_connections");
  cluster->adminSQL("SELECT pg_reload_conf()");
}

// Needs no cluster: the Rig has no account, yet Open from Cloud must still be enabled and bring up
// the window.
TEST(SyncAppCloudWindow, ADrawingOffersNeitherCommandAndOpenFromCloudStays) {
  CloudWindowInstall install;
  syncapp::Rig rig;
  syncapp::Folder dir;
  syncapp::writeFile(dir.path / "art.svg", docwin::kDrawing);
  std::shared_ptr<Document> doc = cloudWindowOpen(dir.path / "art.svg");
  ASSERT_TRUE(doc);
  EXPECT_FALSE(cloudWindowItem("Move to Cloud…")->isVisible());
  EXPECT_FALSE(cloudWindowItem("Remove from Cloud")->isVisible());
  QAction* open = cloudWindowItem("Open from Cloud…");
  EXPECT_TRUE(open->isVisible() && open->isEnabled());
  // Compared as a difference, so the check doesn't depend on how often the window was shown
  // before.
  const int before = rig.windowShown;
  open->trigger();
  EXPECT_EQ(rig.windowShown, before + 1);
  doc->close();
  docwin::settle();
}

}  // namespace

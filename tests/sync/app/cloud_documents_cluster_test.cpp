// The Cloud Documents window on the private cloud cluster with two computers
// of one account: A a bare synchroniser, B the application's own sync under
// the real window. A's documents come down as rows; A deleting six at once is
// held on B until Keep and Upload Again sends them up again; an administrator's
// quota fills the storage and Try Again resumes once there is room; Remove from
// Cloud takes the record off the server and keeps the file.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cstdlib>

#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"
#include "tests/sync/app/sync_app_test_util.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

namespace fs = std::filesystem;
using syncapp::pumpUntil;

std::string cloudDocsClusterCount(test::CloudCluster& cluster, const std::string& role) {
  return cluster.adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role +
                          "' AND record_type = 'QDDocument'");
}

QAction* cloudDocsClusterAction(QMenu& menu, const QString& title) {
  for (QAction* a : menu.actions())
    if (a->text() == title) return a;
  return nullptr;
}

TEST(SyncAppCloudDocumentsOnCluster, RowsHeldDeletionsQuotaAndRemoveFromCloud) {
  VXM_REQUIRE_CLOUD_CLUSTER(cluster);
  const std::string role = cluster->freshRole("app_cloud_docs");
  const std::string password = cluster->addAccount(role, 5000000000LL);
  const vsync::SyncCloud cloud = synctest::cloudFor(*cluster, role, password);
  syncapp::Folder other;
  const fs::path xdg = other.path / "xdg";
  fs::create_directories(xdg);
  ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  synctest::Device a(other.path / "A", cloud, "Quirnel");
  ASSERT_EQ(a.sync->start().kind, vsync::SyncActivity::Kind::idle);
  syncapp::Rig rig(cloud);
  VXMQuendrixSync& b = rig.sync();
  ASSERT_TRUE(pumpUntil([&] { return b.sync()->engine().hasPrivateEngine(); }, 30)) << b.statusText();
  // Both computers fetch while the test waits.
  auto until = [&](auto pred, double seconds = 60) {
    return pumpUntil([&] {
      for (vsync::QuendrixDocumentSync* s : {a.sync.get(), b.sync().get()})
        if (s->engine().hasPrivateEngine() && !s->engine().isFetchRequestRunning()) s->engine().requestFetch();
      b.refresh();
      return pred();
    }, seconds);
  };

  std::vector<vsync::UUID> ids;
  for (int i = 0; i < 6; ++i) {
    const fs::path f = a.docs() / ("Note " + std::to_string(i) + ".pdf");
    synctest::writeFile(f, synctest::pdfBytes("note " + std::to_string(i)));
    ids.push_back(a.sync->enrol(f));
  }
  VXMCloudDocumentsWindow& window = VXMCloudDocumentsWindow::shared();
  window.show();
  ASSERT_TRUE(until([&] {
    if (window.rows().size() != 6) return false;
    for (VXMCloudDocumentRow* r : window.rows())
      if (r->facts().statusWords != "Synced") return false;
    return true;
  })) << b.statusText() << " rows " << window.rows().size();
  for (VXMCloudDocumentRow* r : window.rows()) {
    EXPECT_EQ(r->facts().symbol, "checkmark.icloud");
    EXPECT_NE(r->mainButton()->toolTip().toStdString().find("Last changed on Test PC"), std::string::npos);
  }

  // Six deletions at once on A wait on B for an answer; Keep and Upload Again sends them up again.
  // (B is off meanwhile, so that one fetch brings all six.)
  b.sync()->stop();
  for (const vsync::UUID& id : ids) a.sync->takeOutOfSync(id, true);
  ASSERT_TRUE(until([&] { return cloudDocsClusterCount(*cluster, role) == "0"; }));
  ASSERT_EQ(b.sync()->start().kind, vsync::SyncActivity::Kind::idle);
  ASSERT_TRUE(until([&] { return window.banners()->shown() == std::vector<std::string>{"held"}; }))
      << window.banners()->text().toStdString();
  EXPECT_TRUE(window.banners()->text().contains(QStringLiteral("6 documents were deleted on another computer")));
  EXPECT_EQ(window.rows().size(), 6u) << "nothing is deleted here yet";
  window.banners()->button("Keep and Upload Again")->click();
  EXPECT_TRUE(window.banners()->shown().empty()) << "the banner closes at once";
  ASSERT_TRUE(until([&] { return cloudDocsClusterCount(*cluster, role) == "6"; }));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::exists(rig.folder() / ("Note " + std::to_string(i) + ".pdf")));
  EXPECT_TRUE(b.heldDeletions().empty());

  // The administrator's quota: B's next document cannot go up; the rows and the banner say so.
  std::string err;
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = 1 WHERE owner = '" + role + "';", &err);
  ASSERT_TRUE(err.empty()) << err;
  const fs::path big = rig.folder() / "Big.pdf";
  syncapp::writeFile(big, synctest::pdfBytes("big", 20000));
  const vsync::UUID bigID = b.sync()->enrol(big);
  ASSERT_TRUE(until([&] { return window.banners()->shown() == std::vector<std::string>{"storage"}; }))
      << window.banners()->text().toStdString();
  ASSERT_TRUE(window.row(bigID));
  EXPECT_EQ(window.row(bigID)->facts().statusWords, "Waiting for cloud space");
  EXPECT_EQ(window.statusLabel()->text().toStdString(),
            "The cloud storage is full — sending is paused. Nothing is lost.");
  cluster->adminSQL("UPDATE cloud.accounts SET quota_bytes = 5000000000 WHERE owner = '" + role + "';", &err);
  ASSERT_TRUE(err.empty()) << err;
  window.banners()->button("Try Again")->click();
  ASSERT_TRUE(until([&] { return window.banners()->shown().empty() && cloudDocsClusterCount(*cluster, role) == "7"; }))
      << window.banners()->text().toStdString();

  // Remove from Cloud… through the row's menu: the record goes, the file stays.
  std::unique_ptr<QMenu> menu(window.row(bigID)->makeMenu(&window));
  {
    syncapp::BoxAnswer answer("Remove");
    cloudDocsClusterAction(*menu, "Remove from Cloud…")->trigger();
    EXPECT_EQ(answer.shown, 1);
  }
  EXPECT_TRUE(until([&] { return !window.row(bigID); }));
  EXPECT_TRUE(fs::exists(big));
  ASSERT_TRUE(until([&] { return cloudDocsClusterCount(*cluster, role) == "6"; }));

  // Closing keeps the frame: the next show puts it back where the user left it.
  window.move(140, 90);
  window.close();
  window.show();
  EXPECT_EQ(window.pos(), QPoint(140, 90));
  window.hide();
}

}  // namespace

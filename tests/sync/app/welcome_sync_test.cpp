// The welcome window's "Synced Documents" over the shared sync, offscreen:
// the devices section under the heading once the sync has documents, a card
// that opens its document, and a restarted sync that the open window follows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/new_document_controller.h"
#include "services/welcome/welcome_content.h"
#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"
#include "sync/app/welcome_sync.h"
#include "tests/services/welcome/welcome_test_util.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

using welcometest::WelcomeRig;
using Lines = std::vector<std::string>;

// A fresh shared sync over private folders, started; when it goes the shared
// sync is the application's unstarted one again, so no later test sees its
// documents.
struct WelcomeSyncRig : syncapp::Rig {
  // The welcome window's source, as the sync's installer sets it at launch.
  WelcomeSyncRig() { vxm::welcome::installSyncedDocuments(); }
  ~WelcomeSyncRig() { VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment::standard()); }
  // Enrols a one-page PDF and waits until the sync lists it with its picture
  // (made in the background: no render may outlive the test).
  void enrol(const std::string& name) {
    syncapp::writeFile(folder() / name, docwin::one_page_pdf());
    sync().sync()->enrol(folder() / name);
    sync().refresh();
    ASSERT_TRUE(syncapp::pumpUntil([&] {
      const auto& docs = sync().documents();
      return std::any_of(docs.begin(), docs.end(), [&](const vsync::QuendrixDocument& d) {
        return d.localURL && d.localURL->filename() == name && d.thumbnailURL;
      });
    }, 20)) << name;
  }
};

VXMSyncedDevicesSection* welcomeDevices(WelcomeRig& rig) {
  auto* content = rig.window.findChild<vxm::welcome::VXMSplashContentView*>();
  return content ? qobject_cast<VXMSyncedDevicesSection*>(content->syncedDevices()) : nullptr;
}

std::vector<std::string> welcomeCardNames(VXMSyncedDevicesSection* section) {
  std::vector<std::string> names;
  if (section)
    for (VXMSyncedDocumentCard* card : section->cards()) names.push_back(card->button()->accessibleName().toStdString());
  return names;
}

// The synced devices section sits under "Synced Documents" once the sync has
// documents (the open window follows at once), and a card opens its document.
TEST(WelcomeContent, SyncedDocumentsShowTheDevicesSectionWhoseCardsOpen) {
  WelcomeRig rig;
  WelcomeSyncRig sync;
  rig.window.present(false);
  docwin::settle();
  QWidget* box = rig.child("VXMSplashContentView.synced");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isVisible());

  sync.enrol("Plan.pdf");
  ASSERT_TRUE(syncapp::pumpUntil([&] { return box->isVisible(); }, 5));
  VXMSyncedDevicesSection* section = welcomeDevices(rig);
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->isVisibleTo(box));
  EXPECT_TRUE(box->isAncestorOf(section));
  EXPECT_EQ(section->groupTitles(), std::vector<std::string>{"This computer"});
  EXPECT_EQ(welcomeCardNames(section), std::vector<std::string>{"Plan"});
  const QList<QLabel*> labels = box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  ASSERT_GE(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), "Synced Documents");
  EXPECT_EQ(labels[1]->text(), "Your PDFs on every computer signed in to the same cloud account");

  const std::string path = (sync.folder() / "Plan.pdf").string();
  QTest::mouseClick(section->cards()[0]->button(), Qt::LeftButton);
  ASSERT_TRUE(syncapp::pumpUntil([&] { return VXMNewDocumentController::shared().documentForURL(path) != nullptr; }, 10));
  EXPECT_FALSE(rig.window.isPresented());
  EXPECT_EQ(rig.welcome.lines(), Lines{"synced document"});
}

// A restart of the sync (a new shared instance): the open window follows the
// new one without being shown again.
TEST(WelcomeContent, TheSyncedSectionFollowsARestartedSync) {
  WelcomeRig rig;
  auto first = std::make_unique<WelcomeSyncRig>();
  first->enrol("Old.pdf");
  rig.window.present(false);
  docwin::settle();
  QWidget* box = rig.child("VXMSplashContentView.synced");
  ASSERT_TRUE(box && box->isVisible());
  ASSERT_EQ(welcomeCardNames(welcomeDevices(rig)), std::vector<std::string>{"Old"});

  WelcomeSyncRig second;  // the first shared sync is replaced here
  ASSERT_TRUE(syncapp::pumpUntil([&] { return !box->isVisible(); }, 5)) << "still the first sync's documents";
  second.enrol("New.pdf");
  ASSERT_TRUE(syncapp::pumpUntil([&] { return box->isVisible(); }, 5));
  EXPECT_EQ(welcomeCardNames(welcomeDevices(rig)), std::vector<std::string>{"New"});
  EXPECT_TRUE(rig.window.isPresented());
  first.reset();
}

}  // namespace

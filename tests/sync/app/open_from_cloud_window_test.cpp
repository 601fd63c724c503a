// The least Open from Cloud window as a user meets it: the status line, the
// documents under their computer, and its buttons on the selected row.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "sync/app/open_from_cloud_window.h"
#include "sync/app/quendrix_sync.h"
#include "tests/app/document/document_window_util.h"
#include "tests/sync/app/sync_app_test_util.h"

namespace {

namespace fs = std::filesystem;

// The rig has no cloud account, so the list comes from this computer's own store: one enrolled
// file gives one group, named after this device, with one child. The child shows the name without
// its extension, "Plan" for Plan.pdf.
TEST(SyncAppOpenFromCloudWindow, ListsTheDocumentsAndActsOnTheSelectedOne) {
  syncapp::Rig rig;
  auto& sync = *rig.sync().sync();
  const fs::path file = rig.folder() / "Plan.pdf";
  syncapp::writeFile(file, docwin::one_page_pdf());
  const vsync::UUID id = sync.enrol(file);
  rig.sync().refresh();
  std::vector<fs::path> revealed;
  auto savedRevealer = VXMQuendrixSync::folderRevealer();
  // The replacement holds a reference to the local vector, so the saved revealer has to go back
  // before the test ends.
  VXMQuendrixSync::folderRevealer() = [&](const fs::path& folder) { revealed.push_back(folder); };

  VXMOpenFromCloudWindow& window = VXMOpenFromCloudWindow::shared();
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.statusLabel()->text().toStdString(), rig.sync().statusText());
  ASSERT_EQ(window.list()->topLevelItemCount(), 1);
  QTreeWidgetItem* group = window.list()->topLevelItem(0);
  EXPECT_EQ(group->text(0).toStdString(), sync.deviceName());
  ASSERT_EQ(group->childCount(), 1);
  EXPECT_EQ(group->child(0)->text(0), QStringLiteral("Plan"));
  EXPECT_FALSE(window.button("Open")->isEnabled());
  group->child(0)->setSelected(true);
  EXPECT_EQ(window.selectedID(), id);
  EXPECT_TRUE(window.button("Open")->isEnabled());
  EXPECT_FALSE(window.button("Retry")->isEnabled());
  EXPECT_FALSE(window.button("Keep")->isVisible());

  // An error beside the document, then Retry offered.
  rig.sync().handleChange(vsync::QuendrixDocumentChange::uploadFailed(id, "the cloud refused it"));
  // The item is fetched from the top of the list and selected again: a pointer kept from before
  // the change would dangle if the list had been rebuilt.
  window.list()->topLevelItem(0)->child(0)->setSelected(true);
  EXPECT_EQ(window.list()->topLevelItem(0)->child(0)->text(3), QStringLiteral("the cloud refused it"));
  EXPECT_TRUE(window.button("Retry")->isEnabled());

  window.button("Show Folder")->click();
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0], rig.folder());

  {
    // The answer must be in place before the click, which asks the question; its scope then
    // restores the runner.
    syncapp::BoxAnswer answer("Remove");
    window.list()->topLevelItem(0)->child(0)->setSelected(true);
    window.button("Remove")->click();
    EXPECT_EQ(answer.lastText, "Remove “Plan” from the Cloud?");
  }
  // Removal ends the enrolment and leaves the file on disk. The group goes with its last document,
  // so the count is 0.
  EXPECT_FALSE(sync.isEnrolled(id));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(window.list()->topLevelItemCount(), 0);
  window.hide();
  VXMQuendrixSync::folderRevealer() = savedRevealer;
}

}  // namespace

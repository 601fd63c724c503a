// The window's layout around the canvas (offscreen): the pages sidebar pane
// shows only for a document with pages (none here) while the editor column keeps its 320, the status
// row and the vertical scrollbar are in place, and the feedback button
// toggles its palette and takes dropped files but no plain text.
#include "app/window/main_layout.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "app/controller/palette_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/action_bar.h"
#include "app/window/page_control.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/panel_view_models.h"
#include "app/window/scrollbar.h"
#include "app/window/status_bar.h"
#include "canvas/view/qt_env.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/settings/isolated_folders.h"
#include "tests/support/scratch_folder.h"

namespace {

struct Palettes : VXMPaletteManager {
  std::set<std::string> visible;
  std::vector<QWidget*> shownFor;
  bool isPaletteVisible(const std::string& name) const override { return visible.count(name) > 0; }
  void setPaletteVisible(const std::string& name, QWidget* window, const QRect&) override {
    visible.insert(name);
    shownFor.push_back(window);
  }
  void hidePalette(const std::string& name) override { visible.erase(name); }
};

struct MainLayoutTest : ::testing::Test {
  std::filesystem::path folder;
  std::unique_ptr<platform::UserDefaults> defaults;
  std::unique_ptr<VXMPagesSidebarState> sidebar;
  SVGInfoPanelVM info;
  SVGBottomPanelVM bottom;
  SVGToolVM tool;
  std::shared_ptr<Palettes> palettes = std::make_shared<Palettes>();

  void SetUp() override {
    vxmIsolateAppFolders();
    vxmTestApp();
    folder = vxmtest::scratchFolder("vxm-layout-");
    defaults = std::make_unique<platform::UserDefaults>((folder / "defaults.ini").string());
    sidebar = std::make_unique<VXMPagesSidebarState>(*defaults);
    VXMPaletteManager::setShared(palettes);
  }
  void TearDown() override {
    VXMPaletteManager::setShared(nullptr);
    std::filesystem::remove_all(folder);
  }
  static bool drop(QWidget* target, QMimeData& data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
  }
};

}  // namespace

TEST_F(MainLayoutTest, SidebarPaneFollowsTheStateAndTheEditorKeeps320) {
  auto* canvas = new QWidget;
  SVGMainSUI layout(canvas, info, bottom, tool, *sidebar);
  layout.resize(1000, 700);
  layout.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout, 30000));
  // Without a document that has pages there is no pages column.
  EXPECT_FALSE(layout.sidebarPane()->isVisible());
  EXPECT_TRUE(canvas->isVisible());
  EXPECT_GE(layout.editorColumn()->width(), 320);
  // The status row and the vertical scrollbar sit in the editor column.
  EXPECT_EQ(layout.statusBar()->parentWidget()->height(), 22);
  EXPECT_EQ(layout.verticalScrollbar()->width(), 16);
  EXPECT_TRUE(layout.editorColumn()->isAncestorOf(layout.verticalScrollbar()));
  // Without a document whose engine navigates pages there is no page control.
  ASSERT_NE(layout.statusBar()->pageControl(), nullptr);
  EXPECT_FALSE(layout.statusBar()->pageControl()->isVisibleTo(&layout));

  sidebar->setVisible(false);
  EXPECT_FALSE(layout.sidebarPane()->isVisible());
  QTest::qWait(10);
  EXPECT_EQ(layout.editorColumn()->width(), layout.split()->width());
  sidebar->setVisible(true);
  EXPECT_FALSE(layout.sidebarPane()->isVisible()) << "still no pages to show";

  // A narrow window: the sidebar gives way first, the editor keeps 320.
  layout.resize(420, 500);
  QTest::qWait(10);
  EXPECT_GE(layout.editorColumn()->width(), 320);
  EXPECT_GE(layout.minimumSizeHint().width(), 320);
  // The action bar above asks for no width of its own: the window can be as
  // narrow as the sidebar and the editor column allow.
  EXPECT_LE(layout.minimumSizeHint().width(), layout.split()->minimumSizeHint().width());
}

TEST_F(MainLayoutTest, FeedbackButtonTogglesThePaletteAndTakesFiles) {
  SVGMainSUI layout(nullptr, info, bottom, tool, *sidebar);
  layout.resize(800, 600);
  layout.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout, 30000));
  VXMFeedbackFloatButton* button = layout.feedbackButton();
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->size(), QSize(44, 44));
  // It floats 14 in from the canvas area's lower-left corner.
  const QRect area = button->parentWidget()->rect();
  EXPECT_EQ(button->geometry().left(), area.left() + 14);
  EXPECT_EQ(button->geometry().bottom(), area.bottom() - 14);

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(palettes->isPaletteVisible("Feedback"));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(palettes->isPaletteVisible("Feedback"));

  std::vector<QList<QUrl>> handed;
  vxmSetFeedbackDropHandler([&](const QMimeData& data) {
    if (!data.hasUrls()) return false;
    handed.push_back(data.urls());
    return true;
  });
  QMimeData text;
  text.setText("plain words");
  EXPECT_FALSE(drop(button, text));
  EXPECT_FALSE(palettes->isPaletteVisible("Feedback"));
  EXPECT_TRUE(handed.empty());

  QMimeData file;
  file.setUrls({QUrl::fromLocalFile("/tmp/report.png")});
  EXPECT_TRUE(drop(button, file));
  EXPECT_TRUE(palettes->isPaletteVisible("Feedback"));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], QList<QUrl>{QUrl::fromLocalFile("/tmp/report.png")});
  // A second drop keeps the palette shown (no toggle).
  EXPECT_TRUE(drop(button, file));
  EXPECT_TRUE(palettes->isPaletteVisible("Feedback"));
  EXPECT_FALSE(button->dropTargeted());
  vxmSetFeedbackDropHandler({});
}

// With the real palette manager the button shows and hides the floating
// "Feedback" panel, and a dropped file brings it up.
TEST_F(MainLayoutTest, FeedbackButtonDrivesTheFloatingFeedbackPanel) {
  auto manager = std::make_shared<vxm::palettes::PaletteWindowManager>(*defaults);
  manager->setScreensForTesting({QRectF(0, 0, 1600, 1000)});
  VXMPaletteManager::setShared(manager);
  SVGMainSUI layout(nullptr, info, bottom, tool, *sidebar);
  layout.resize(800, 600);
  layout.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout, 30000));
  VXMFeedbackFloatButton* button = layout.feedbackButton();

  QTest::mouseClick(button, Qt::LeftButton);
  vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Feedback");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(defaults->boolean("VXMPaletteVisible.Feedback"), true);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());

  vxmSetFeedbackDropHandler([](const QMimeData& data) { return data.hasUrls(); });
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile("/tmp/trace.txt")});
  EXPECT_TRUE(drop(button, file));
  EXPECT_TRUE(panel->isVisible());
  vxmSetFeedbackDropHandler({});
}

TEST_F(MainLayoutTest, TabClickDeselectsFirstAndIsRememberedPageButtonsDimmedForDrawings) {
  auto first = std::make_unique<SVGMainSUI>(nullptr, info, bottom, tool, *sidebar);
  VXMPdfActionBarSUI* bar = first->actionBar();
  std::vector<std::string> sent;
  bar->sendAction = [&](std::string_view action) { sent.emplace_back(action); };
  first->actionBar()->tabButton(VXMActionBarTab::annotate)->click();
  EXPECT_TRUE(sent.empty()) << "the selected tab sends nothing";
  bar->tabButton(VXMActionBarTab::exportTab)->click();
  EXPECT_EQ(sent, std::vector<std::string>{"x_deselect_all"});
  EXPECT_EQ(first->actionBarTab().tab(), VXMActionBarTab::exportTab);
  EXPECT_TRUE(bar->tabButton(VXMActionBarTab::exportTab)->isChecked());
  EXPECT_FALSE(bar->tabButton(VXMActionBarTab::annotate)->isChecked());
  // No document with pages (a drawing window): the sidebar and organizer
  // buttons are dimmed and the sidebar button changes nothing; find stays.
  EXPECT_FALSE(bar->sidebarButton()->isEnabled());
  EXPECT_FALSE(bar->organizerButton()->isEnabled());
  EXPECT_TRUE(bar->findButton()->isEnabled());
  bar->findButton()->click();
  EXPECT_EQ(sent.back(), "x_find_text");
  // A new window starts at the tab clicked last.
  SVGMainSUI second(nullptr, info, bottom, tool, *sidebar);
  EXPECT_EQ(second.actionBarTab().tab(), VXMActionBarTab::exportTab);
  EXPECT_TRUE(second.actionBar()->tabButton(VXMActionBarTab::exportTab)->isChecked());
}

// The action band's remembered tab and the window-active state (offscreen).
#include "app/window/action_bar_state.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "app/window/pages_sidebar_state.h"
#include "canvas/view/qt_env.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

// Loops until nothing is pending, so work that a drained task posts in its turn also runs before
// this returns.
void drain() {
  while (platform::MainQueue::shared().pending() > 0) platform::MainQueue::shared().drain();
}

TEST(ActionBarTab, StoredTabStartsTheNextWindow) {
  QTemporaryDir dir;
  platform::UserDefaults defaults((dir.path() + "/defaults.ini").toStdString());
  // An absent key is nullopt, while "" is a stored text that names no tab; both end at Annotate.
  // The lower-case row shows that the match is exact: "Fill & Sign" is found, "fill & sign" falls
  // back.
  const std::pair<std::optional<const char*>, VXMActionBarTab> cases[] = {
      {std::nullopt, VXMActionBarTab::annotate},
      {"Fill & Sign", VXMActionBarTab::fillSign},
      {"fill & sign", VXMActionBarTab::annotate},
      {"Zoom", VXMActionBarTab::zoom},
      {"", VXMActionBarTab::annotate},
  };
  for (const auto& [stored, tab] : cases) {
    if (stored)
      defaults.set_string("VXMActionBarTab", *stored);
    else
      defaults.remove("VXMActionBarTab");
    // A fresh state is built for each row, standing in for a new window that reads what the last
    // one left.
    EXPECT_EQ(VXMActionBarTabState(defaults).tab(), tab) << stored.value_or("(absent)");
  }
  VXMActionBarTabState first(defaults);
  first.select(VXMActionBarTab::exportTab);
  EXPECT_EQ(defaults.string("VXMActionBarTab"), "Export");
  EXPECT_EQ(VXMActionBarTabState(defaults).tab(), VXMActionBarTab::exportTab) << "a second window";
  defaults.remove("VXMActionBarTab");
  // The state still holds Export while its key is gone, so skipping the write for an unchanged tab
  // would leave the key absent here.
  first.select(VXMActionBarTab::exportTab);
  EXPECT_EQ(defaults.string("VXMActionBarTab"), "Export") << "the same tab is stored again";
}

TEST(ActionBarTab, AnotherTabDeselectsAllFirst) {
  QTemporaryDir dir;
  platform::UserDefaults defaults((dir.path() + "/defaults.ini").toStdString());
  VXMActionBarTabState state(defaults);
  std::vector<std::string> log;
  // The signal and the action sender append to one log, which makes their relative order
  // checkable.
  QObject::connect(&state, &VXMActionBarTabState::tabChanged,
                   [&](VXMActionBarTab t) { log.push_back("tab " + std::string(vxmRawValue(t))); });
  auto send = [&](std::string_view action) { log.emplace_back(action); };
  state.click(VXMActionBarTab::annotate, send);
  state.click(VXMActionBarTab::edit, send);
  // Annotate is already selected at the first click: the signal comes, but no deselect action.
  // Edit differs, so the deselect goes out before the tab changes.
  EXPECT_EQ(log, (std::vector<std::string>{"tab Annotate", "x_deselect_all", "tab Edit"}));
  EXPECT_EQ(defaults.string("VXMActionBarTab"), "Edit");
}

TEST(PagesSidebar, VisibleUnlessStoredOffAndRemembered) {
  QTemporaryDir dir;
  platform::UserDefaults defaults((dir.path() + "/defaults.ini").toStdString());
  VXMPagesSidebarState first(defaults);
  EXPECT_TRUE(first.visible()) << "shown when nothing is stored";
  EXPECT_EQ(first.width(), 260);
  first.setVisible(false);
  EXPECT_EQ(defaults.boolean("vxm_pages_sidebar_visible"), false);
  EXPECT_FALSE(VXMPagesSidebarState(defaults).visible());
}

TEST(WindowActive, BindingKeepsFourObserversAndFollowsActivation) {
  vxmTestApp();
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
  VXMWindowActiveState state;
  state.attach(&window);
  EXPECT_EQ(state.observerCount(), 4u);
  state.attach(&window);
  EXPECT_EQ(state.observerCount(), 4u) << "binding the same window twice";

  window.activateWindow();
  QApplication::setActiveWindow(&window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return state.isActive(); }, 30000));

  // A dialog the window owns keeps it main.
  QDialog owned(&window);
  owned.show();
  QApplication::setActiveWindow(&owned);
  // The state is expected to stay true, so there is no change to poll for; the fixed wait gives a
  // late deactivation time to arrive.
  QTest::qWait(20);
  EXPECT_TRUE(state.isActive());

  // This window has no parent, unlike the dialog above, so activating it does take the active
  // state away.
  QWidget other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, 30000));
  other.activateWindow();
  QApplication::setActiveWindow(&other);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isActive(); }, 30000));

  state.attach(nullptr);
  EXPECT_EQ(state.observerCount(), 0u);
  EXPECT_FALSE(state.isActive());
  EXPECT_EQ(state.window(), nullptr);
}

TEST(WindowActive, BinderResolvesTheTopLevelWindowLater) {
  vxmTestApp();
  QWidget window;
  auto* child = new QWidget(&window);
  QWidget* resolved = nullptr;
  int calls = 0;
  // The binder is handed the child but must report its top-level window. Its callback writes to
  // locals declared before it, which therefore outlive it.
  VXMWindowBinder binder(child, [&](QWidget* w) {
    resolved = w;
    ++calls;
  });
  EXPECT_EQ(calls, 0) << "resolution waits for a main-queue turn";
  drain();
  EXPECT_EQ(resolved, &window);
}

}  // namespace

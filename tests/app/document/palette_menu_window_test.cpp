// The palettes as a new user meets them in a document window: a first launch
// (no palette ever shown) brings the standard workspace with the toolbox, a
// later launch brings back what was left open, and the Window menu has a
// checkable item for every palette the document's controller toggles.
#include <QAction>
#include <QMenu>

#include "app/palettes/palette_catalogue.h"
#include "app/palettes/palette_window_manager.h"
#include "document_window_util.h"
#include "platform/qt/user_defaults.h"

namespace {

using namespace docwin;

// A real palette manager over defaults of its own, installed for the scope.
struct PaletteMenuManager {
  platform::UserDefaults defaults{""};
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  PaletteMenuManager() { install(); }
  ~PaletteMenuManager() { VXMPaletteManager::setShared(nullptr); }
  // A new manager over the same defaults, as the next launch makes it.
  void install() {
    VXMPaletteManager::setShared(nullptr);
    manager.reset();  // its panels go with it
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
    VXMPaletteManager::setShared(manager);
  }
  std::vector<std::string> visible() const {
    std::vector<std::string> out;
    for (const auto& t : vxm::palettes::allPalettes())
      if (manager->isPanelVisible(std::string(t.name))) out.emplace_back(t.name);
    return out;
  }
};

TEST(PaletteMenuWindow, AFirstLaunchShowsTheStandardWorkspaceAndALaterOneWhatWasLeftOpen) {
  PaletteMenuManager palettes;
  {
    OpenWindow w("first.svg", kDrawing);
    ASSERT_TRUE(w.doc);
    settle();
    EXPECT_EQ(palettes.visible(), (std::vector<std::string>{"Tools", "Layers", "Swatches"}))
        << "no palette was ever shown: the toolbox, Swatches and Layers come up";
    // The user closes Layers; the next launch brings back only what stayed open.
    palettes.manager->hidePalette("Layers");
  }
  palettes.install();
  OpenWindow again("again.svg", kDrawing);
  ASSERT_TRUE(again.doc);
  settle();
  const std::vector<std::string> shown = palettes.visible();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Swatches"), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Layers"), 0) << "a palette the user closed stays closed";
}

TEST(PaletteMenuWindow, TheWindowMenuHasACheckedItemForEveryPaletteTheControllerToggles) {
  PaletteMenuManager palettes;
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  QMenu* window = menu().menu("Window");
  ASSERT_TRUE(window);
  std::vector<std::string> tried;
  for (std::string_view name : VXMDocManager::paletteToggleActions()) {
    const std::string action(name);
    SCOPED_TRACE(action);
    QAction* item = menu().item(action);
    ASSERT_TRUE(item) << "no menu item sends " << action;
    ASSERT_TRUE(window->actions().contains(item)) << action << " is not in the Window menu";
    const std::optional<VXMPaletteToggleTag> tag = vxmPaletteTag(item);
    ASSERT_TRUE(tag) << action << " carries no palette tag";
    const std::string palette = tag->palette.toStdString();
    EXPECT_EQ(vxmItemTitle(item).toStdString(), palette);
    const bool before = palettes.manager->isPanelVisible(palette);
    Q_EMIT window->aboutToShow();
    EXPECT_EQ(item->isChecked(), before);
    w.trigger(action.c_str());
    EXPECT_NE(palettes.manager->isPanelVisible(palette), before) << palette << " did not show or hide";
    Q_EMIT window->aboutToShow();
    EXPECT_EQ(item->isChecked(), !before) << "the check mark follows " << palette;
    w.trigger(action.c_str());
    EXPECT_EQ(palettes.manager->isPanelVisible(palette), before);
    tried.push_back(palette);
  }
  for (const char* p : {"Tools", "Layers", "Align", "Transparency", "Stroke", "Colors", "Info", "Swatches", "Gradient",
                        "Pattern", "Links", "Scripts", "Debug", "AI Console"})
    EXPECT_NE(std::find(tried.begin(), tried.end(), p), tried.end()) << p;
}

}  // namespace

// The palette catalogue's traits, and hiding palettes for panels and the Tab
// key over a host that records what is shown and hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/palettes/palette_catalogue.h"
#include "app/palettes/palette_hiding.h"

namespace vxm::palettes {
namespace {

// Pins the catalogue's order, derived sets, corners and grip sizes, then drives PaletteHiding
// against FakeHost, which keeps visibility in a map and logs what it is told instead of moving
// windows. Two kinds of hiding meet here: counted levels, begun and ended by callers or by a file
// panel, and the Tab toggle, which remembers by name what it hid. Work given to post() waits in
// the host's queue until a test calls runQueue(), so each test chooses when a deferred check
// happens.
TEST(Catalogue, OrderAndDerivedSets) {
  const auto all = allPalettes();
  ASSERT_EQ(all.size(), 35u);
  EXPECT_EQ(all.front().name, "Tools");
  EXPECT_EQ(all[2].name, "Layers");
  EXPECT_EQ(all.back().name, "Beta Tools");

  std::vector<std::string_view> fixed, column;
  for (const auto& t : all) {
    if (isFixedWidthPalette(t.name)) fixed.push_back(t.name);
    if (isColumnGroupPalette(t.name)) column.push_back(t.name);
  }
  EXPECT_EQ(fixed.size(), 16u);
  EXPECT_EQ(column.size(), 13u);
  EXPECT_TRUE(isWideConsolePalette("AI Script Console"));

  EXPECT_EQ(paletteCorner("Text"), PaletteCorner::BottomRow);
  EXPECT_EQ(paletteCorner("Feedback"), PaletteCorner::TopLeft);
  // "Brushes" is not in the catalogue, so it has no traits and its corner is the fallback, which
  // happens to equal the one "Feedback" has.
  EXPECT_EQ(paletteCorner("Brushes"), PaletteCorner::TopLeft);
  EXPECT_EQ(paletteCorner("Info"), PaletteCorner::TopRight);
  EXPECT_EQ(paletteTraits("Brushes"), nullptr);

  EXPECT_TRUE(skipsCascade("Layers"));
  EXPECT_FALSE(skipsCascade("Feedback"));
  EXPECT_TRUE(hasOwnDefaultOrigin("Feedback"));
  EXPECT_EQ(paletteExtraWidth("Tools"), 0);
  EXPECT_EQ(paletteExtraWidth("Layers"), 16);
}

TEST(Catalogue, RestoringAndGrips) {
  // Of the palettes tried here only "Performance" follows the second argument: "Tools" and the
  // console are refused even with true, and "Layers" is accepted even with false.
  EXPECT_FALSE(restoredFromDefaults("Tools", true));
  EXPECT_FALSE(restoredFromDefaults("AI Script Console", true));
  EXPECT_FALSE(restoredFromDefaults("Performance", false));
  EXPECT_TRUE(restoredFromDefaults("Performance", true));
  EXPECT_TRUE(restoredFromDefaults("Layers", false));

  // Three kinds of grip: none, vertical only with a minimum height, and both directions with a
  // minimum for each.
  EXPECT_FALSE(gripConfig("Align").has_grip);
  const auto list = gripConfig("Edit");
  EXPECT_TRUE(list.has_grip && list.vertical && !list.horizontal);
  EXPECT_EQ(list.min_height, 280);
  const auto console = gripConfig("AI Script Console");
  EXPECT_TRUE(console.horizontal && console.vertical);
  EXPECT_EQ(console.min_width, 360);
  EXPECT_EQ(console.min_height, 240);
}

// A host whose palettes are names with a visible flag; "others" are listed
// after the managed ones as the manager lists self-managed palettes.
class FakeHost : public PaletteHidingHost {
 public:
  std::map<std::string, bool> managed;  // name -> visible
  std::vector<std::string> others;      // visible flag kept in `managed` too
  std::vector<std::string> log;
  std::vector<std::function<void()>> queue;
  bool file_panel_visible = false;

  std::vector<std::string> visibleManagedPalettes() override {
    std::vector<std::string> names;
    // Walks the catalogue and not the map, so the names come in catalogue order instead of
    // alphabetical order. A name outside the catalogue, such as "Brushes", is left out even when
    // its flag is set.
    for (const auto& t : allPalettes()) {
      auto it = managed.find(std::string(t.name));
      if (it != managed.end() && it->second) names.push_back(it->first);
    }
    return names;
  }
  void orderOutPalette(const std::string& name) override {
    managed[name] = false;
    // Logged as "out", while the hide closure in paletteRefs() logs "hide", so the log tells which
    // road a palette was hidden by.
    log.push_back("out " + name);
  }
  void showPalette(const std::string& name, QWidget*) override {
    managed[name] = true;
    log.push_back("show " + name);
  }
  void restoreVisiblePalettes(QWidget*) override { log.push_back("restore"); }
  std::vector<PaletteRef> paletteRefs() override {
    std::vector<PaletteRef> refs;
    auto add = [&](const std::string& name) {
      // The visible flag is a snapshot taken at this call, while the closures act on the host
      // later; they hold a copy of the name but a plain pointer to the host. Looking up an unknown
      // name adds it to the map as hidden.
      refs.push_back({name, managed[name], [this, name] { showPalette(name, nullptr); },
                      [this, name] {
                        managed[name] = false;
                        log.push_back("hide " + name);
                      }});
    };
    for (const auto& t : allPalettes())
      if (managed.count(std::string(t.name))) add(std::string(t.name));
    for (const auto& o : others) add(o);
    return refs;
  }
  QWidget* mainWindow() override { return nullptr; }
  void post(std::function<void()> task) override { queue.push_back(std::move(task)); }
  bool anyFilePanelVisible() override { return file_panel_visible; }

  void runQueue() {
    // The queue is emptied before the tasks run, so a task that posts again is kept for the next
    // call and does not change the vector being walked.
    auto tasks = std::move(queue);
    queue.clear();
    for (auto& t : tasks) t();
  }
};

TEST(OpenHide, NestedLevelsHideAtTheFirstBeginAndRestoreAtTheLastEnd) {
  FakeHost host;
  // "Info" starts hidden, so it must appear neither in the hiding nor in the restoring. "Swatches"
  // is written first but expected last, which shows that catalogue order decides.
  host.managed = {{"Swatches", true}, {"Tools", true}, {"Layers", true}, {"Info", false}};
  PaletteHiding hiding(host);
  hiding.beginOpenHide();
  EXPECT_EQ(host.log, (std::vector<std::string>{"out Tools", "out Layers", "out Swatches"}));
  hiding.beginOpenHide();
  hiding.endOpenHide(nullptr);
  // The depth went from 1 to 2 and back to 1, and neither step may touch a palette, so the log
  // still has its three lines.
  EXPECT_EQ(host.log.size(), 3u);
  EXPECT_EQ(hiding.depth(), 1);
  hiding.endOpenHide(nullptr);
  EXPECT_EQ(std::vector<std::string>(host.log.begin() + 3, host.log.end()),
            (std::vector<std::string>{"show Tools", "show Layers", "show Swatches"}));
  EXPECT_EQ(hiding.depth(), 0);
  // An end without a begin does nothing.
  hiding.endOpenHide(nullptr);
  EXPECT_EQ(host.log.size(), 6u);
  EXPECT_EQ(hiding.depth(), 0);
}

TEST(OpenHide, NothingVisibleRestoresTheRememberedPalettes) {
  FakeHost host;
  PaletteHiding hiding(host);
  hiding.beginOpenHide();
  hiding.endOpenHide(nullptr);
  // With no palette hidden by the begin there is no list to show again, so the end hands the job
  // to restoreVisiblePalettes().
  EXPECT_EQ(host.log, std::vector<std::string>{"restore"});
}

TEST(OpenHide, FilePanelWatch) {
  FakeHost host;
  host.managed = {{"Layers", true}};
  PaletteHiding hiding(host);
  // A panel while a caller already hides: no second level, its close ends nothing.
  hiding.beginOpenHide();
  hiding.filePanelBecameKey();
  // This flag stands for a level begun by the file panel itself; here the caller's level was
  // already open, so it stays false and the depth stays 1.
  EXPECT_FALSE(hiding.dialogHideActive());
  hiding.filePanelWillClose();
  EXPECT_EQ(hiding.depth(), 1);
  hiding.endOpenHide(nullptr);
  EXPECT_TRUE(host.managed["Layers"]);

  // A panel of its own: closing it brings the palettes back.
  hiding.filePanelBecameKey();
  EXPECT_TRUE(hiding.dialogHideActive());
  EXPECT_FALSE(host.managed["Layers"]);
  hiding.filePanelWillClose();
  EXPECT_TRUE(host.managed["Layers"]);
  EXPECT_EQ(hiding.depth(), 0);

  // Switching to another window while the panel stays up ends nothing;
  // once no panel is visible the check on the next turn ends the level.
  hiding.filePanelBecameKey();
  // The host has to report the panel as visible before the queue runs, because the posted check
  // asks it then. That is why the level survives here and ends after the same question is answered
  // with false below.
  host.file_panel_visible = true;
  hiding.otherWindowBecameKey();
  host.runQueue();
  EXPECT_EQ(hiding.depth(), 1);
  host.file_panel_visible = false;
  hiding.filePanelResignedKey();
  host.runQueue();
  EXPECT_EQ(hiding.depth(), 0);
  EXPECT_FALSE(hiding.dialogHideActive());
  EXPECT_TRUE(host.managed["Layers"]);
}

TEST(TabKey, HidesAndBringsBackExactlyThoseItHid) {
  FakeHost host;
  host.managed = {{"Tools", true}, {"Layers", false}, {"Swatches", true}};
  host.others = {"Brushes"};
  // Palettes listed in others keep their flag in this map too; without this line "Brushes" would
  // count as hidden and stay out of the snapshot.
  host.managed["Brushes"] = true;
  PaletteHiding hiding(host);
  hiding.toggleAllPalettes();
  // "Layers" was already hidden, so it is not remembered and the second press must leave it
  // hidden.
  EXPECT_EQ(hiding.tabSnapshot(), (std::vector<std::string>{"Tools", "Swatches", "Brushes"}));
  EXPECT_FALSE(host.managed["Tools"] || host.managed["Swatches"] || host.managed["Brushes"]);
  // Drops the lines of the first press, so the comparison below sees only what the second one
  // does.
  host.log.clear();
  hiding.toggleAllPalettes();
  EXPECT_EQ(host.log, (std::vector<std::string>{"show Tools", "show Swatches", "show Brushes"}));
  EXPECT_FALSE(host.managed["Layers"]);
  EXPECT_TRUE(hiding.tabSnapshot().empty());

  // Nothing visible and nothing remembered: the remembered palettes come back.
  FakeHost empty;
  PaletteHiding fresh(empty);
  fresh.toggleAllPalettes();
  EXPECT_EQ(empty.log, std::vector<std::string>{"restore"});
}

TEST(TabKey, ShiftTabSparesTheToolbox) {
  FakeHost host;
  host.managed = {{"Tools", true}, {"Layers", true}, {"Info", true}};
  PaletteHiding hiding(host);
  // "Tools" is visible throughout, so the second press has to look past it to decide that the
  // palettes are hidden and should come back.
  hiding.toggleAllPalettesExceptTools();
  EXPECT_TRUE(host.managed["Tools"]);
  EXPECT_FALSE(host.managed["Layers"] || host.managed["Info"]);
  hiding.toggleAllPalettesExceptTools();
  EXPECT_TRUE(host.managed["Layers"] && host.managed["Info"]);
  EXPECT_TRUE(hiding.tabSnapshot().empty());

  // Tab hides all, Shift-Tab shows all but the toolbox and keeps it remembered.
  hiding.toggleAllPalettes();
  // Tab remembered all three palettes; this press shows "Layers" and "Info" and takes them off the
  // list, leaving only "Tools" on it.
  hiding.toggleAllPalettesExceptTools();
  EXPECT_TRUE(host.managed["Layers"] && host.managed["Info"]);
  EXPECT_FALSE(host.managed["Tools"]);
  EXPECT_EQ(hiding.tabSnapshot(), std::vector<std::string>{"Tools"});
  // The flags are cleared directly, without telling PaletteHiding, so the next Tab finds nothing
  // visible and brings back the one remembered name.
  host.managed["Layers"] = host.managed["Info"] = false;
  hiding.toggleAllPalettes();
  EXPECT_TRUE(host.managed["Tools"]);
}

TEST(TabKey, EndsAHidingThatNeverEnded) {
  FakeHost host;
  host.managed = {{"Layers", true}};
  PaletteHiding hiding(host);
  hiding.beginOpenHide();
  hiding.beginOpenHide();
  // Two begins without an end leave the depth at 2 and "Layers" hidden. One press has to clear
  // both levels and show the palette again.
  hiding.toggleAllPalettes();
  EXPECT_EQ(hiding.depth(), 0);
  EXPECT_TRUE(host.managed["Layers"]);
}

TEST(TabKey, WhenThePressIsTheTogglesOwn) {
  const TabKeyContext plain{true, false, true};
  EXPECT_TRUE(tabKeyToggles(plain));
  // Each case copies the accepted context and changes one field, so every condition is shown to be
  // enough to refuse the key by itself.
  auto with = [&](auto change) {
    TabKeyContext c = plain;
    change(c);
    return tabKeyToggles(c);
  };
  EXPECT_FALSE(with([](TabKeyContext& c) { c.tab_key = false; }));
  EXPECT_FALSE(with([](TabKeyContext& c) { c.ctrl_alt_or_meta = true; }));
  EXPECT_FALSE(with([](TabKeyContext& c) { c.document_window_is_key = false; }));
  EXPECT_FALSE(with([](TabKeyContext& c) { c.focus_in_text = true; }));
  EXPECT_FALSE(with([](TabKeyContext& c) { c.canvas_text_editing = true; }));
  EXPECT_FALSE(with([](TabKeyContext& c) { c.pdf_form_session = true; }));
  EXPECT_FALSE(with([](TabKeyContext& c) { c.focus_in_web_view = true; }));
}

}  // namespace
}  // namespace vxm::palettes

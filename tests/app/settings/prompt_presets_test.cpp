// The prompt preset store: lifecycle, the active preset by trimmed text,
// persistence in a new store, and a corrupt store kept aside.
#include "app/settings/prompt_presets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "platform/qt/user_defaults.h"

namespace {

// The order of the members matters: ini needs the folder's path and defaults needs ini. They are
// destroyed in reverse, so the store goes before its folder is deleted.
struct Store {
  QTemporaryDir dir;
  std::string ini = (dir.path() + "/defaults.ini").toStdString();
  platform::UserDefaults defaults{ini};
};

TEST(PromptPresets, CreateApplyEditDuplicateDeleteAndPersist) {
  Store s;
  {
    VXMPromptPresetStore store(s.defaults);
    EXPECT_EQ(store.statusText(), "Active base prompt: Default (built-in)");
    // Set directly under the key, without the preset store; the next statusText must see it, so
    // the text cannot be one remembered from the first call.
    s.defaults.set_string("VXMAIBasePrompt", "  draw cats \n");
    EXPECT_EQ(store.statusText(), "Active base prompt: Custom (edited by hand)");
    const VXMPromptPreset mine = store.add("My prompt", store.basePrompt());
    EXPECT_EQ(mine.text, "  draw cats \n") << "the exact text";
    EXPECT_EQ(store.activePresetID(), mine.id) << "the comparison trims";
    EXPECT_EQ(store.statusText(), "Active base prompt: My prompt");

    const VXMPromptPreset twin = store.add("My prompt copy", mine.text);  // a duplicate
    EXPECT_EQ(store.activePresetID(), mine.id) << "the first in list order";
    // The active preset is found by its text, so editing it has to rewrite the base prompt too, or
    // the match would be lost. From here on only the twin holds the cats text.
    store.updateText(mine.id, "draw dogs");
    EXPECT_EQ(store.basePrompt(), "draw dogs") << "the active preset stays active";
    EXPECT_EQ(store.activePresetID(), mine.id);
    store.rename(twin.id, "");
    EXPECT_EQ(store.preset(twin.id)->name, "");
    // No earlier preset has this text any more, so the twin itself becomes the active one.
    store.apply(*store.preset(twin.id));
    EXPECT_EQ(store.activePresetID(), twin.id);
    store.remove(twin.id);
    EXPECT_EQ(store.basePrompt(), "") << "deleting the active preset removes the base prompt";
    EXPECT_EQ(store.statusText(), "Active base prompt: Default (built-in)");
    // Unknown ids must change nothing; the reopened store below would show an added or altered
    // preset.
    store.rename("no such id", "x");
    store.updateText("no such id", "x");
  }
  // Built anew over the same defaults, so it can only know what the first store saved.
  VXMPromptPresetStore again(s.defaults);
  ASSERT_EQ(again.userPresets().size(), 1u);
  EXPECT_EQ(again.userPresets()[0].name, "My prompt");
  EXPECT_EQ(again.userPresets()[0].text, "draw dogs");
  EXPECT_FALSE(again.userPresets()[0].builtin);
}

TEST(PromptPresets, CorruptStoreIsKeptAsideBeforeTheNextSave) {
  // An entry without its text, one whose text is a number, and something that is not JSON.
  for (const char* bad : {R"([{"id":"a","name":"n"}])", R"([{"id":"a","name":"n","text":3}])", "not json"}) {
    Store s;
    s.defaults.set_data("VXMAIPromptPresets", bad);
    VXMPromptPresetStore store(s.defaults);
    EXPECT_TRUE(store.userPresets().empty()) << bad;
    ASSERT_FALSE(store.keptUnreadableCopy().empty()) << bad;
    // Compared byte for byte: the copy must be the stored data itself, not an encoding of what
    // could be read.
    std::ifstream in(store.keptUnreadableCopy(), std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), bad);
    EXPECT_NE(store.keptUnreadableCopy().find("VXMAIPromptPresets.unreadable-"), std::string::npos);
    store.add("New prompt", "");
    EXPECT_EQ(VXMPromptPresetStore(s.defaults).userPresets().size(), 1u) << "the next save replaces the stored data";
  }
}

TEST(PromptPresets, NoCopyMeansNoSave) {
  Store s;
  s.defaults.set_data("VXMAIPromptPresets", "not json");
  // The folder cannot take the copy.
  QFile::setPermissions(s.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  VXMPromptPresetStore store(s.defaults);
  // Root can write despite the permissions, and then a copy exists and the last check does not
  // apply.
  const bool copied = !store.keptUnreadableCopy().empty();
  // A save here would overwrite the one remaining copy of the unreadable data.
  store.add("x", "y");
  QFile::setPermissions(s.dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Comes after the write permission is given back, since QTemporaryDir could not otherwise empty
  // the folder when the test is left here.
  if (copied) GTEST_SKIP() << "the folder stayed writable (running as root)";
  EXPECT_EQ(s.defaults.data("VXMAIPromptPresets"), "not json");
}

}  // namespace

// The tool sizes of the drawing engine in the user defaults: written, read
// back from the file by a later store, removed, and a value that is not a
// number read as none.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/settings/tool_size_store.h"
#include "platform/qt/user_defaults.h"

namespace vxm {

TEST(ToolSizeStore, SizesLiveInTheUserDefaults) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vxm-tool-sizes-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string ini = (dir / "defaults.ini").string();
  {
    platform::UserDefaults defaults(ini);
    VXMUserDefaultsToolSizeStore store(defaults);
    EXPECT_EQ(store.read(kVXMSpraySizeKey), std::nullopt);
    store.write(kVXMSpraySizeKey, 12.5);
    store.write(kVXMEraserSizeKey, 24);
    store.remove(kVXMEraserSizeKey);
    defaults.set_string("VXMEraserSize-text", "abc");
  }
  platform::UserDefaults reopened(ini);
  VXMUserDefaultsToolSizeStore store(reopened);
  EXPECT_EQ(store.read(kVXMSpraySizeKey), 12.5);
  EXPECT_EQ(store.read(kVXMEraserSizeKey), std::nullopt);
  EXPECT_EQ(store.read("VXMEraserSize-text"), std::nullopt) << "not a number";
  EXPECT_EQ(reopened.real("VXMSpraySize"), 12.5) << "under the key the toolbox reads";
  std::filesystem::remove_all(dir);
}

}  // namespace vxm

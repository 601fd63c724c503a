// The wide-gamut flag: read once per run from the standard user defaults,
// absent meaning on. Each case runs in a fresh process (the flag and the
// store are process-wide) over a settings folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "canvas/view/skia_view.h"
#include "platform/qt/user_defaults.h"

namespace {

// Points the settings folder at a new temporary folder; the answer is its path.
std::string private_settings() {
  char pattern[] = "/tmp/vxm-wide-gamut-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) std::_Exit(90);
  ::setenv("XDG_CONFIG_HOME", dir, 1);
  return dir;
}

// Exits with 1 when the flag is on, 0 when off.
[[noreturn]] void exit_with_flag(int stored, bool changeAfter) {
  const std::string dir = private_settings();
  auto& defaults = platform::UserDefaults::standard();
  if (stored >= 0) defaults.set_boolean("VXMWideGamutP3", stored == 1);
  const bool first = vxm_wide_gamut_enabled();
  if (changeAfter) defaults.set_boolean("VXMWideGamutP3", !first);
  const bool second = vxm_wide_gamut_enabled();
  std::filesystem::remove_all(dir);
  std::_Exit(first == second ? (first ? 1 : 0) : 2);
}

}  // namespace

TEST(WideGamutFlag, ReadOncePerRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_with_flag(-1, false), testing::ExitedWithCode(1), "") << "nothing stored: on";
  EXPECT_EXIT(exit_with_flag(0, false), testing::ExitedWithCode(0), "") << "false stored: off";
  EXPECT_EXIT(exit_with_flag(1, false), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(exit_with_flag(0, true), testing::ExitedWithCode(0), "") << "a change while running changes nothing";
}

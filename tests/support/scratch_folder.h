// A private temporary folder for a test program: made in the temporary
// folder ($TMPDIR, else /tmp) under the name of its owner, as the program's
// own are (platform/core/folders.h), removed with all it holds when the
// program ends normally (returning from main or calling exit). A folder a
// test removes itself earlier is simply gone by then. Only the process that
// made a folder removes it, so a forked child that exits leaves its parent's
// folders alone; what a killed program (or a death test's child) left goes
// when the next test program makes its first one.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/folders.h"

namespace vxmtest {

namespace detail {

struct ScratchFolders {
  std::mutex lock;
  std::vector<std::filesystem::path> folders;
  const pid_t owner = ::getpid();
  ~ScratchFolders() {
    if (::getpid() != owner) return;
    for (const auto& folder : folders) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  }
};

// Made on first use, so it outlives every static made after it and is
// destroyed after them: their last writes land before the folders go.
inline ScratchFolders& scratchFolders() {
  static ScratchFolders folders;
  return folders;
}

}  // namespace detail

// Makes a folder named for this process and prefix in the temporary folder
// and answers its path ("" when it cannot be made, which nothing then removes).
inline std::string scratchFolder(const char* prefix) {
  static const int swept = platform::remove_dead_owners_folders();
  (void)swept;
  std::error_code ec;
  const std::optional<std::filesystem::path> made = platform::make_private_temp_folder(prefix, ec);
  if (!made) return {};
  auto& registry = detail::scratchFolders();
  std::lock_guard guard(registry.lock);
  registry.folders.push_back(*made);
  return made->string();
}

}  // namespace vxmtest

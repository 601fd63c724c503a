// A private temporary folder for a test program: made with mkdtemp under
// /tmp, removed with all it holds when the program ends normally (returning
// from main or calling exit). A folder a test removes itself earlier is
// simply gone by then. Only the process that made a folder removes it, so a
// forked child that exits leaves its parent's folders alone.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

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

// Makes /tmp/<prefix>XXXXXX and answers its path ("" when mkdtemp fails,
// which nothing then removes).
inline std::string scratchFolder(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (!::mkdtemp(tmpl.data())) return {};
  auto& registry = detail::scratchFolders();
  std::lock_guard guard(registry.lock);
  registry.folders.emplace_back(tmpl);
  return tmpl;
}

}  // namespace vxmtest

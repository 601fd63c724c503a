// Puts a copy of a file at a destination so that readers of the destination
// see the whole old file or the whole new one, never a part, also across a
// power cut: the copy is written under a hidden temporary name beside the
// destination, synchronised to storage, renamed over it, and the folder
// synchronised. The source is never moved or changed.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vsync {

// A failed file operation: the system's error code and a description.
class FileOpError : public std::runtime_error {
 public:
  FileOpError(std::error_code code, const std::string& description)
      : std::runtime_error(description), code_(code) {}
  std::error_code code() const { return code_; }

 private:
  std::error_code code_;
};

struct AtomicInstall {
  // Throws FileOpError: the folder cannot be made, the copy fails (the
  // destination is untouched and no temporary copy stays), or the rename
  // fails ("rename of <name> failed (errno <n>)", code the errno).
  static void install(const std::filesystem::path& from, const std::filesystem::path& to);
  // A fresh hidden name to stage a file of this name beside it: never longer
  // than a folder takes (255 bytes), however long the name, and of the atomic
  // writer's form (platform/core/files.h), which its clean-up of killed
  // writers' files knows; install clears them for its target first.
  static std::string temporaryName(const std::string& name);
};

}  // namespace vsync

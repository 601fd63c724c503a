// The bookmark of a file: our own bytes (path, device, inode, size and
// modification time) that find the file again after a rename in its folder.
// The recent files keep one for each entry; the synchroniser keeps one for a
// file enrolled in place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vsync {

struct QuendrixBookmark {
  struct Resolved {
    std::filesystem::path url;
    bool stale = false;
  };
  // None when the file cannot be looked at.
  static std::optional<std::string> make(const std::filesystem::path& file);
  // The path itself while the file there has the bookmarked inode; else the
  // entry of that folder with the same device and inode (a rename there),
  // reported stale; else none.
  static std::optional<Resolved> resolve(const std::string& bookmark);
  // The same, telling why there is none: ENOENT when neither the path nor its
  // folder holds the file any more, EINVAL for bytes that are no bookmark of
  // ours, else the error of reading the folder.
  static std::optional<Resolved> resolve(const std::string& bookmark, int* error);
};

}  // namespace vsync

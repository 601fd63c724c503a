/*
 * Writes a file's path and identity as JSON and later finds the file from it. make() records what
 * stat reports; resolve() tries the stored path first, then looks through that one folder for the
 * same device and inode. Size and modification time are written but not read back here.
 */
#include "app/recents/file_bookmark.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <nlohmann/json.hpp>

namespace vsync {

std::optional<std::string> QuendrixBookmark::make(const std::filesystem::path& file) {
  struct stat st{};
  // stat follows a symbolic link, so the device and inode are those of its target.
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  nlohmann::json j = {{"v", 1},
                      {"path", file.string()},
                      {"dev", static_cast<unsigned long long>(st.st_dev)},
                      {"ino", static_cast<unsigned long long>(st.st_ino)},
                      {"size", static_cast<long long>(st.st_size)},
                      {"mtime", static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9}};
  return j.dump();
}

std::optional<QuendrixBookmark::Resolved> QuendrixBookmark::resolve(const std::string& bookmark) {
  int error = 0;
  return resolve(bookmark, &error);
}

// *error has a meaning only when nothing is returned; a found file leaves an earlier value in it.
std::optional<QuendrixBookmark::Resolved> QuendrixBookmark::resolve(const std::string& bookmark, int* error) {
  *error = EINVAL;
  std::string path;
  unsigned long long dev = 0, ino = 0;
  try {
    const auto j = nlohmann::json::parse(bookmark);
    // Numbers are checked as JSON before they are read as integers: a float
    // past an integer's range converts to nothing defined.
    const auto v = j.is_object() ? j.find("v") : j.end();
    if (v == j.end() || *v != 1) return std::nullopt;
    // Negative numbers are refused too; a missing key throws in at() and ends in the catch below.
    if (!j.at("dev").is_number_unsigned() || !j.at("ino").is_number_unsigned()) return std::nullopt;
    path = j.at("path").get<std::string>();
    dev = j.at("dev").get<unsigned long long>();
    ino = j.at("ino").get<unsigned long long>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::filesystem::path file(path);
  struct stat st{};
  // An inode number is unique only within its device, so both must match. Another file now at this
  // path fails the test and the folder is searched.
  if (::stat(file.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) return Resolved{file, false};
  const auto folder = file.parent_path();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    *error = errno;
    return std::nullopt;
  }
  *error = ENOENT;
  std::optional<Resolved> found;
  while (auto* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat es{};
    const auto candidate = folder / name;
    // lstat does not follow links, so a symbolic link to the file is no match. Among several hard
    // links the first entry read wins.
    if (::lstat(candidate.c_str(), &es) == 0 && S_ISREG(es.st_mode) && es.st_dev == dev && es.st_ino == ino) {
      found = Resolved{candidate, true};
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace vsync

#include "platform/tolvendi/fs_utility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/core/files.h"
#include "platform/tolvendi/error.h"

namespace tolvendi {

namespace fs = std::filesystem;

namespace {

bool exists_here(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

[[noreturn]] void fail(const char* what, const fs::path& p, int err) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

[[noreturn]] void fail(const char* what, const fs::path& p1, const fs::path& p2, std::error_code ec) {
  throw fs::filesystem_error(what, p1, p2, ec);
}

// Copies one regular file to a target that must not exist: written whole
// under the atomic writer's temporary name beside it first, so that a copy
// killed half-way leaves no half file under the new name (and its temporary
// file goes with the next copy to that name).
void copy_file_exclusive(const fs::path& from, const fs::path& to) {
  if (const std::error_code ec = platform::copy_file_atomic(from, to)) fail("tl_duplicate", from, to, ec);
}

// Copies the item at from to to, which must not exist; folders recursively.
void copy_item_exclusive(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) fail("tl_duplicate", from, errno);
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(from, ec);
    if (ec) fail("tl_duplicate", from, to, ec);
    if (::symlink(target.c_str(), to.c_str()) != 0) fail("tl_duplicate", to, errno);
  } else if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) fail("tl_duplicate", to, errno);
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
      copy_item_exclusive(it->path(), to / it->path().filename());
    if (ec) fail("tl_duplicate", from, to, ec);
  } else if (S_ISREG(st.st_mode)) {
    copy_file_exclusive(from, to);
  } else {
    fail("tl_duplicate", from, ENOTSUP);
  }
}

}  // namespace

fs::path TLFSUtility::tl_unique_file_url(const fs::path& url) {
  if (!exists_here(url)) return url;
  const fs::path folder = url.parent_path();
  const std::string base = url.stem().string();
  const std::string ext = url.extension().string();  // with its dot, or empty
  for (unsigned long long n = 1;; ++n) {
    fs::path candidate = folder / (base + "_" + std::to_string(n) + ext);
    if (!exists_here(candidate)) return candidate;
  }
}

fs::path TLFSUtility::tl_duplicate(const std::optional<fs::path>& url) {
  if (!url) throw TLGenericError::errorWithMessage("missing url");
  const fs::path target = tl_unique_file_url(*url);
  copy_item_exclusive(*url, target);
  return target;
}

void TLFSUtility::tl_delete_file_url(const fs::path& url) {
  if (!exists_here(url)) return;
  std::error_code ec;
  fs::remove_all(url, ec);
  if (ec) throw fs::filesystem_error("tl_delete_file_url", url, ec);
}

void TLFSUtility::tl_rename_file_url(const fs::path& url, std::string_view new_name) {
  if (new_name.empty() || new_name == "." || new_name == ".." ||
      new_name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    fail("tl_rename_file_url: not a plain file name", fs::path(std::string(new_name)), EINVAL);
  if (url.filename() == new_name && exists_here(url)) return;
  const fs::path to = url.parent_path() / std::string(new_name);
  if (const std::error_code ec = platform::rename_noreplace(url, to)) fail("tl_rename_file_url", url, to, ec);
}

}  // namespace tolvendi

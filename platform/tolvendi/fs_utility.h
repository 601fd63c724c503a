// File operations on items named by path. Failures throw: TLGenericError for
// the package's own refusals, std::filesystem::filesystem_error carrying the
// file system's error otherwise. Nothing here ever replaces an existing item.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tolvendi {

struct TLFSUtility {
  // url itself when nothing exists there, else the first free
  // "<base>_<n>.<ext>" beside it (n from 1; no extension stays none).
  static std::filesystem::path tl_unique_file_url(const std::filesystem::path& url);

  // Copies the item at url (a folder whole, links as links) to the first free
  // numbered name beside it, creating the copy exclusively: a name taken in
  // the meantime fails with EEXIST instead of being overwritten. "missing
  // url" without one; the copy's error when the source does not exist.
  static std::filesystem::path tl_duplicate(const std::optional<std::filesystem::path>& url);

  // Removes the item at url (a folder with its content; a link, not its
  // target). Nothing there is success.
  static void tl_delete_file_url(const std::filesystem::path& url);

  // Renames the item at url to new_name in the same folder. A name with "/"
  // or NUL, the names "." and "..", and the empty name are refused (EINVAL);
  // an existing item of the new name is never replaced (EEXIST). The item's
  // own name is a no-op.
  static void tl_rename_file_url(const std::filesystem::path& url, std::string_view new_name);
};

}  // namespace tolvendi
